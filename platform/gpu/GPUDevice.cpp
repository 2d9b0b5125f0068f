/*
 * Keeps one set of GL objects per context share group and makes each of them the first time it is
 * asked for. current() finds the device from the context that is current on the calling thread,
 * and the methods reach GL through currentGL(), so a context of the same group has to be current
 * while they run. A request looks for a stored object first and builds one only on a miss. A
 * buffer, pipeline or table set that could not be made is not stored, so the next request tries
 * again.
 */
#include "platform/gpu/GPUDevice.h"

#include <QObject>
#include <QOpenGLContext>
#include <algorithm>
#include <vector>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

namespace {
// Devices by share group; a group's device goes when the group goes. Never destroyed itself:
// contexts that outlive static destruction still erase their group's entry on the way out.
std::map<QOpenGLContextGroup*, std::unique_ptr<GPUDevice>>& devices() {
    static auto* map = new std::map<QOpenGLContextGroup*, std::unique_ptr<GPUDevice>>();
    return *map;
}
// The sphere's block: its model-view-projection matrix (16 floats) and the eye's texture
// rectangle (4 floats).
constexpr size_t kScratchBytes = 80;
// The tone-mapping block: two std140 mat3 and three vec4.
constexpr size_t kFragmentScratchBytes = 144;
}  // namespace

GPUDevice* GPUDevice::current() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !currentGL()) return nullptr;
    // A context that shares with no other still has a group of its own, so it gets a device too.
    QOpenGLContextGroup* group = context->shareGroup();
    auto& map = devices();
    auto it = map.find(group);
    if (it != map.end()) return it->second.get();
    // The constructor is private, which rules out std::make_unique; the map takes ownership on the
    // next line.
    auto* device = new GPUDevice();
    map.emplace(group, std::unique_ptr<GPUDevice>(device));
    // The group is already being destroyed when this runs, so its pointer serves only as a key.
    // Erasing the entry destroys the device, and pointers from current() end with it.
    QObject::connect(group, &QObject::destroyed, [group] { devices().erase(group); });
    return device;
}

GPUDevice::~GPUDevice() {
    auto* gl = currentGL();
    if (!gl) return;
    if (sampler_) gl->glDeleteSamplers(1, &sampler_);
    for (auto& [key, textures] : lookupTextures_)
        gl->glDeleteTextures(GLsizei(textures.size()), textures.data());
}

std::shared_ptr<DeviceBuffer> GPUDevice::makeBuffer(const void* bytes, size_t length,
                                                    std::string label) {
    auto* gl = currentGL();
    if (!gl || length == 0) return nullptr;
    GLuint name = 0;
    gl->glGenBuffers(1, &name);
    if (!name) return nullptr;
    // This binding point takes no part in drawing. Binding an index buffer target here instead
    // would change the vertex array that is bound.
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // glBufferData with a null pointer leaves the contents undefined, so zeroes are uploaded. The
    // vector has to live until that call has copied them.
    std::vector<char> zeroes;
    if (!bytes) {
        zeroes.assign(length, 0);
        bytes = zeroes.data();
    }
    gl->glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), bytes, GL_STATIC_DRAW);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return std::make_shared<DeviceBuffer>(name, length, std::move(label));
}

std::shared_ptr<DeviceBuffer> GPUDevice::ownedBuffer(const void* owner, int slot, const void* bytes,
                                                     size_t length, const char* label) {
    // The owner is only an address to compare, never read through. On a hit the bytes, length and
    // label are ignored: the first contents stay until someone calls replace().
    auto key = std::make_pair(owner, slot);
    if (auto it = owned_.find(key); it != owned_.end()) return it->second;
    auto buffer = makeBuffer(bytes, length, label);
    if (buffer) owned_[key] = buffer;
    return buffer;
}

std::shared_ptr<RenderPipeline> GPUDevice::makeRenderPipeline(
    const RenderPipelineDescriptor& descriptor, std::string* log) {
    // On a hit the log is left untouched.
    if (auto it = pipelines_.find(descriptor); it != pipelines_.end()) return it->second;
    uint32_t program =
        library_.program(descriptor.vertexFunction, descriptor.fragmentFunction, log);
    auto* gl = currentGL();
    if (!program || !gl) return nullptr;
    auto pipeline = std::make_shared<RenderPipeline>();
    pipeline->descriptor = descriptor;
    pipeline->program = program;
    // The location is -1 when the program has no active uniform of that name; GL ignores values
    // set at -1.
    pipeline->boundsRotationLocation = gl->glGetUniformLocation(program, "boundsRotation");
    pipelines_[descriptor] = pipeline;
    return pipeline;
}

uint32_t GPUDevice::linearSampler() {
    auto* gl = currentGL();
    if (sampler_ || !gl) return sampler_;
    gl->glGenSamplers(1, &sampler_);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler_;
}

const std::vector<uint32_t>& GPUDevice::lookupTextures(uint64_t key, int texels, int count,
                                                       const std::function<void(float*)>& fill) {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::vector<uint32_t> none;
    // The key alone decides a hit, so different texels, count or fill need a different key.
    if (auto it = lookupTextures_.find(key); it != lookupTextures_.end()) return it->second;
    auto* gl = currentGL();
    if (!gl || texels <= 0 || count <= 0) return none;
    std::vector<float> data(size_t(texels) * size_t(count));
    fill(data.data());
    std::vector<uint32_t> names(static_cast<size_t>(count));
    gl->glGenTextures(GLsizei(count), names.data());
    if (std::find(names.begin(), names.end(), 0u) != names.end()) return none;
    // The caller's 1-D texture on the active unit is put back after the uploads.
    GLint bound = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Texture i starts at float i * texels: with 256 texels each, the third one reads from float
    // 512.
    for (size_t i = 0; i < names.size(); ++i) {
        gl->glBindTexture(GL_TEXTURE_1D, names[i]);
        gl->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
        gl->glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, texels, 0, GL_RED, GL_FLOAT,
                         data.data() + i * size_t(texels));
    }
    gl->glBindTexture(GL_TEXTURE_1D, GLuint(bound));
    // Map entries do not move when others are added, so references handed out earlier stay valid.
    return lookupTextures_[key] = std::move(names);
}

uint32_t GPUDevice::vertexArray() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    auto* gl = currentGL();
    if (!context || !gl) return 0;
    // The core profile draws nothing without a bound vertex array, hence one for each context that
    // asks.
    if (auto it = vertexArrays_.find(context); it != vertexArrays_.end()) return it->second;
    GLuint vao = 0;
    gl->glGenVertexArrays(1, &vao);
    vertexArrays_[context] = vao;
    // The name dies with the context; forget it so a later context at the same address gets
    // its own.
    // The group is the connection's receiver: once it (and with it this device) is gone, the
    // connection is too.
    QObject::connect(context, &QObject::destroyed, context->shareGroup(),
                     [this, context] { vertexArrays_.erase(context); });
    return vao;
}

DeviceBuffer* GPUDevice::scratchUniformBuffer() {
    // Every caller shares this one buffer, so its contents last only until the next replace(). The
    // device keeps ownership of the returned pointer.
    if (!scratch_) scratch_ = makeBuffer(nullptr, kScratchBytes, "modelViewProjectionMatrix");
    return scratch_.get();
}

DeviceBuffer* GPUDevice::fragmentScratchUniformBuffer() {
    if (!fragmentScratch_)
        fragmentScratch_ = makeBuffer(nullptr, kFragmentScratchBytes, "toneMapping");
    return fragmentScratch_.get();
}

void GPUDevice::commitAndWait() {
    if (auto* gl = currentGL()) gl->glFinish();
}

void GPUDevice::commit() {
    if (auto* gl = currentGL()) gl->glFlush();
}

}  // namespace zv::platform
