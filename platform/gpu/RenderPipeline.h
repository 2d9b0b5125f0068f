#pragma once
#include <cstdint>
#include <string>

#include "platform/gpu/GPUFormats.h"

namespace zv::platform {

// What a pipeline is made of: the two shader functions and the colour format it writes.
struct RenderPipelineDescriptor {
    std::string vertexFunction;
    std::string fragmentFunction;
    ColorFormat colorFormat = ColorFormat::bgra8Unorm;
    friend bool operator<(const RenderPipelineDescriptor& a, const RenderPipelineDescriptor& b) {
        if (a.vertexFunction != b.vertexFunction) return a.vertexFunction < b.vertexFunction;
        if (a.fragmentFunction != b.fragmentFunction)
            return a.fragmentFunction < b.fragmentFunction;
        return a.colorFormat < b.colorFormat;
    }
};

// A linked program with the fixed vertex layout: attribute 0 = four floats from vertex buffer 0
// (stride 16), attribute 1 = two floats from vertex buffer 1 (stride 8).
struct RenderPipeline {
    static constexpr int kPositionComponents = 4;
    static constexpr int kPositionStride = 16;
    static constexpr int kTexCoordComponents = 2;
    static constexpr int kTexCoordStride = 8;

    RenderPipelineDescriptor descriptor;
    uint32_t program = 0;
    int32_t boundsRotationLocation = -1;
};

}  // namespace zv::platform
