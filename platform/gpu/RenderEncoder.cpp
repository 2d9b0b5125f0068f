/*
 * Turns the calls of one render pass into immediate OpenGL commands aimed at a drawable's
 * framebuffer. The constructor decides once whether the pass is valid, and every setter and draw
 * then returns early on an invalid pass or when no context is current. Setters change GL binding
 * state directly, so each must run before the draw that relies on it, and a draw also needs a
 * pipeline set first. Ending the pass, explicitly or through the destructor, undoes the program,
 * texture, sampler and viewport bindings.
 */
#include "platform/gpu/RenderEncoder.h"

#include <cmath>
#include <numbers>

#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/GPUDevice.h"
#include "platform/gpu/ShaderLibrary.h"

namespace zv::platform {

// Keeps plain pointers to the device and the drawable. The drawable must outlive the encoder,
// because ending the pass reads its viewport again.
RenderEncoder::RenderEncoder(GPUDevice* device, const RenderPassDescriptor& pass)
    : device_(device), drawable_(pass.colorAttachment) {
    auto* gl = currentGL();
    if (!device_ || !drawable_ || !gl) return;
    valid_ = true;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, drawable_->framebuffer);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_CULL_FACE);
    // The scissor test also limits glClear, so it has to be off before the clear below; a leftover
    // scissor box would leave part of the target uncleared.
    gl->glDisable(GL_SCISSOR_TEST);
    if (pass.loadAction == LoadAction::clear) {
        gl->glClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2],
                         pass.clearColor[3]);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    // glClear ignores the viewport: a drawable that covers only part of its framebuffer still has
    // the whole framebuffer cleared.
    const Rect& vp = drawable_->viewport;
    gl->glViewport(vp.x, vp.y, vp.width, vp.height);
    // A core profile context draws only with a vertex array bound; it also holds the attribute and
    // index buffer bindings made later in the pass.
    gl->glBindVertexArray(device_->vertexArray());
}

RenderEncoder::~RenderEncoder() { endEncoding(); }

void RenderEncoder::pushDebugGroup(const std::string&) { ++debugDepth_; }
void RenderEncoder::popDebugGroup() {
    if (debugDepth_ > 0) --debugDepth_;
}

void RenderEncoder::setRenderPipelineState(const RenderPipeline& pipeline) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    pipeline_ = &pipeline;
    gl->glUseProgram(pipeline.program);
    // The uniform is stored in the program, which other passes may share, so it is set again at
    // each bind, after glUseProgram. A location of -1 means the program lacks it.
    if (pipeline.boundsRotationLocation >= 0) {
        // The content turns clockwise by minus the bounds rotation; clip space has y up.
        const double phi = -drawable_->boundsRotationDegrees * std::numbers::pi / 180.0;
        const float c = float(std::cos(phi)), s = float(std::sin(phi));
        // For 90 degrees, phi is -90, c = 0 and s = -1, so the columns are (0, 1) and (-1, 0): a
        // point at the right edge (1, 0) moves to the top (0, 1).
        const GLfloat m[4] = {c, -s, s, c};  // columns
        gl->glUniformMatrix2fv(pipeline.boundsRotationLocation, 1, GL_FALSE, m);
    }
}

void RenderEncoder::setFragmentSamplerState(uint32_t sampler, int) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    // One sampler serves every plane unit.
    for (GLuint unit = 0; unit < 3; ++unit) gl->glBindSampler(unit, sampler);
}

void RenderEncoder::setFragmentTexture(const Texture& texture, int index) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    gl->glActiveTexture(GLenum(GL_TEXTURE0 + index));
    gl->glBindTexture(GL_TEXTURE_2D, texture.name());
    gl->glActiveTexture(GL_TEXTURE0);
}

void RenderEncoder::setFragmentLookupTexture(uint32_t texture, int unit) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    // No sampler object here: the texture's own linear filtering and edge clamp apply.
    gl->glBindSampler(GLuint(unit), 0);
    gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl->glBindTexture(GL_TEXTURE_1D, texture);
    gl->glActiveTexture(GL_TEXTURE0);
    // Records the unit in the first free slot, or stops at the slot already holding it, so units
    // 3, 4, 5, 3 leave {3, 4, 5, -1}.
    for (int& slot : lookupUnits_)
        if (slot < 0 || slot == unit) {
            slot = unit;
            break;
        }
}

void RenderEncoder::setFragmentBuffer(const DeviceBuffer& buffer, size_t offset, int index) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    const GLuint binding = index == 0   ? ShaderLibrary::kColorMatrixBinding
                           : index == 1 ? ShaderLibrary::kColorOffsetBinding
                                        : ShaderLibrary::kToneMappingBinding;
    // The range runs from the offset to the buffer's end. The offset must lie below the length and
    // meet GL's uniform buffer offset alignment.
    gl->glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer.name(), GLintptr(offset),
                          GLsizeiptr(buffer.length() - offset));
}

void RenderEncoder::setVertexBuffer(const DeviceBuffer& buffer, size_t offset, int index) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    if (index == 2) {
        gl->glBindBufferRange(GL_UNIFORM_BUFFER, ShaderLibrary::kSphereMatrixBinding, buffer.name(),
                              GLintptr(offset), GLsizeiptr(buffer.length() - offset));
        return;
    }
    const bool position = index == 0;
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer.name());
    gl->glEnableVertexAttribArray(GLuint(index));
    // The attribute captures the buffer bound at this moment, which is why GL_ARRAY_BUFFER can be
    // unbound right after. The last argument is a byte offset, not an address.
    gl->glVertexAttribPointer(
        GLuint(index),
        position ? RenderPipeline::kPositionComponents : RenderPipeline::kTexCoordComponents,
        GL_FLOAT, GL_FALSE,
        position ? RenderPipeline::kPositionStride : RenderPipeline::kTexCoordStride,
        reinterpret_cast<const void*>(offset));
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void RenderEncoder::setVertexBytes(const void* bytes, size_t length, int index) {
    DeviceBuffer* scratch = device_ ? device_->scratchUniformBuffer() : nullptr;
    if (!valid_ || !scratch) return;
    scratch->replace(bytes, length);
    setVertexBuffer(*scratch, 0, index);
}

void RenderEncoder::setFragmentBytes(const void* bytes, size_t length, int index) {
    DeviceBuffer* scratch = device_ ? device_->fragmentScratchUniformBuffer() : nullptr;
    if (!valid_ || !scratch) return;
    scratch->replace(bytes, length);
    setFragmentBuffer(*scratch, 0, index);
}

void RenderEncoder::setFrontFacingWinding(Winding winding) {
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    gl->glFrontFace(winding == Winding::clockwise ? GL_CW : GL_CCW);
}

void RenderEncoder::setViewport(double x, double y, double width, double height) {
    auto* gl = currentGL();
    if (!valid_ || !gl || drawable_->width <= 0 || drawable_->height <= 0) return;
    const Rect& vp = drawable_->viewport;
    const double sx = vp.width / drawable_->width;
    const double sy = vp.height / drawable_->height;
    // GL counts y from the bottom, hence the flip. With an 800x600 drawable on a 1600x1200
    // viewport at (0, 0), the top-left quarter (0, 0, 400, 300) becomes (0, 600, 800, 600).
    gl->glViewport(vp.x + int(std::lround(x * sx)),
                   vp.y + int(std::lround((drawable_->height - y - height) * sy)),
                   int(std::lround(width * sx)), int(std::lround(height * sy)));
}

void RenderEncoder::drawIndexedPrimitives(PrimitiveType type, int indexCount,
                                          const DeviceBuffer& indices, size_t indexOffset) {
    auto* gl = currentGL();
    if (!valid_ || !gl || !pipeline_) return;
    // Indices are 16-bit and indexOffset counts bytes, so starting at the sixth index means an
    // offset of 10.
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.name());
    gl->glDrawElements(type == PrimitiveType::triangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES,
                       indexCount, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(indexOffset));
    ++drawCount_;
}

void RenderEncoder::endEncoding() {
    if (ended_) return;
    // Set first so that the destructor does nothing after an explicit call.
    ended_ = true;
    auto* gl = currentGL();
    if (!valid_ || !gl) return;
    // Unbinding the vertex array first keeps later buffer and attribute calls by other code from
    // altering the device's array.
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    for (GLuint unit = 0; unit < 3; ++unit) {
        gl->glBindSampler(unit, 0);
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    for (int unit : lookupUnits_) {
        if (unit < 0) continue;
        gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl->glBindTexture(GL_TEXTURE_1D, 0);
    }
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glFrontFace(GL_CCW);
    const Rect& vp = drawable_->viewport;
    gl->glViewport(vp.x, vp.y, vp.width, vp.height);
}

}  // namespace zv::platform
