#pragma once
// The shader library: GLSL programs for the vertex functions "mapTexture" and
// "mapSphereTexture" and the fragment functions "displayTexture", "displayNV12Texture" and
// "displayYUVTexture", and the HDR-to-SDR variants of the last two for each HDR transfer,
// "displayNV12ToneMappedPQ", "displayNV12ToneMappedHLG", "displayYUVToneMappedPQ" and
// "displayYUVToneMappedHLG". Bindings:
//   vertex attribute 0: position (vec4) from vertex buffer 0; attribute 1: texcoord (vec2) from
//   vertex buffer 1; uniform block binding 2: the sphere's 4x4 matrix and the eye's texture
//   rectangle (80 bytes);
//   fragment uniform block binding 0: colour matrix (std140 mat3, 48 bytes); binding 1: offset
//   (vec3 padded to 16 bytes); binding 3: tone mapping (std140: Y'CbCr mat3 and offset, the
//   primaries' mat3, two vec4 of the curve's parameters: 144 bytes), which the
//   tone-mapped functions read instead of bindings 0 and 1; plane textures at units 0-2; the
//   tone-mapped functions' curve tables (1-D textures of one float channel: "lightCurve",
//   "ootfCurve", "scaleCurve") at units 3-5.
// Every program also has `boundsRotation`, a 2x2 rotation of clip space: the
// view's bounds rotation (identity unless the player rotates the view).
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace zv::platform {

class ShaderLibrary {
  public:
    // Uniform block bindings shared by every program.
    static constexpr uint32_t kColorMatrixBinding = 0;
    static constexpr uint32_t kColorOffsetBinding = 1;
    static constexpr uint32_t kSphereMatrixBinding = 2;
    static constexpr uint32_t kToneMappingBinding = 3;
    // Texture unit of the first of the tone-mapped functions' curve tables (the others follow),
    // and their length in texels.
    static constexpr int kToneCurvesUnit = 3;
    static constexpr int kToneCurveEntries = 4096;

    // The GLSL source of a named function, or null for an unknown name.
    static const char* source(const std::string& functionName);

    ShaderLibrary() = default;
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // A linked program of the two functions in the current context (made once per pair). 0, with
    // the compiler's or linker's log in `log`, when a function is unknown or does not build.
    uint32_t program(const std::string& vertexFunction, const std::string& fragmentFunction,
                     std::string* log = nullptr);

  private:
    uint32_t compile(const std::string& name, bool vertex, std::string* log);
    std::map<std::string, uint32_t> shaders_;
    std::map<std::pair<std::string, std::string>, uint32_t> programs_;
};

}  // namespace zv::platform
