/*
 * Refills or deletes a GL buffer through the current context, and leaves it alone when there is
 * none.
 */
#include "platform/gpu/DeviceBuffer.h"

#include <algorithm>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

DeviceBuffer::~DeviceBuffer() {
    if (auto* gl = currentGL()) gl->glDeleteBuffers(1, &name_);
}

void DeviceBuffer::replace(const void* bytes, size_t length) {
    auto* gl = currentGL();
    if (!gl) return;
    // This target leaves the vertex and index bindings untouched.
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    gl->glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(std::min(length, length_)), bytes);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

}  // namespace zv::platform
