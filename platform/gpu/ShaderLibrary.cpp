#include "platform/gpu/ShaderLibrary.h"

#include <cstring>
#include <string>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

namespace {

// Positions and texture coordinates pass through; clip space is then turned by the view's
// bounds rotation.
const char* kMapTexture = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texCoord;
uniform mat2 boundsRotation;
out vec2 vTexCoord;
void main() {
    gl_Position = vec4(boundsRotation * position.xy, position.zw);
    vTexCoord = texCoord;
}
)";

const char* kMapSphereTexture = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texCoord;
layout(std140) uniform SphereMatrix {
    mat4 modelViewProjection;
    vec4 eyeRect;  // the eye's part of the picture: offset (xy) and scale (zw)
};
uniform mat2 boundsRotation;
out vec2 vTexCoord;
void main() {
    vec4 p = modelViewProjection * position;
    gl_Position = vec4(boundsRotation * p.xy, p.zw);
    vTexCoord = eyeRect.xy + texCoord * eyeRect.zw;
}
)";

const char* kDisplayTexture = R"(#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D texture0;
void main() {
    fragColor = vec4(texture(texture0, vTexCoord).rgb, 1.0);
}
)";

// RGB = matrix * (Y'CbCr + offset); the matrix is stored by columns (Y', Cb, Cr).
const char* kDisplayNV12Texture = R"(#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
layout(std140) uniform ColorConversion { mat3 colorMatrix; };
layout(std140) uniform ColorOffset { vec3 colorOffset; };
uniform sampler2D texture0;
uniform sampler2D texture1;
void main() {
    vec3 ycbcr = vec3(texture(texture0, vTexCoord).r, texture(texture1, vTexCoord).rg);
    fragColor = vec4(colorMatrix * (ycbcr + colorOffset), 1.0);
}
)";

const char* kDisplayYUVTexture = R"(#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
layout(std140) uniform ColorConversion { mat3 colorMatrix; };
layout(std140) uniform ColorOffset { vec3 colorOffset; };
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
void main() {
    vec3 ycbcr = vec3(texture(texture0, vTexCoord).r, texture(texture1, vTexCoord).r,
                      texture(texture2, vTexCoord).r);
    fragColor = vec4(colorMatrix * (ycbcr + colorOffset), 1.0);
}
)";

// HDR pictures drawn for an ordinary (SDR) screen. The Y'CbCr → R'G'B' step has its matrix and
// offset in the ToneMapping block (exact for the picture's bit depth); then, per pixel: the
// stream's transfer to display light in nits and its declared primaries to BT.709 in linear light
// (PQ: the ST 2084 EOTF, then the primaries; HLG: the inverse OETF, the primaries, then the
// BT.2100 OOTF of a 1000-nit display), a soft compression of what still lies outside BT.709
// (chroma scaled towards the pixel's luminance, so hue holds), the BT.2390 EETF from the source
// peak to reference white applied to the largest component (and the others scaled with it, again
// keeping hue), and the BT.1886 encoding of a screen whose white is reference white.
// The transfer, HLG's OOTF gain and the EETF's scale come from lookup tables (made by the
// renderer for the block's transfer and peak): each of them takes two to four powers and a
// branch, where a filtered fetch costs a software rasteriser about two powers. The HLG functions
// are built with HLG defined: only they apply the OOTF.
const char* kToneMapFunctions = R"(
layout(std140) uniform ToneMapping {
    mat3 yCbCrToRGB;          // exact for the picture's depth and sample packing
    vec3 yCbCrOffset;
    mat3 toDisplayPrimaries;  // linear source RGB → linear BT.709
    vec4 toneParameters;      // transfer (1 PQ, 2 HLG), source peak, reference white, knee (nits)
    vec4 eetfParameters;      // source peak in PQ, maxLum, KS
};
uniform sampler1D lightCurve;   // signal → light
uniform sampler1D ootfCurve;    // HLG's OOTF gain at sqrt(Ys)
uniform sampler1D scaleCurve;   // the tone scale at peak / source peak
const float kCurveEntries = float(TONE_CURVE_ENTRIES);

float curve(sampler1D table, float x) {
    return texture(table, x * ((kCurveEntries - 1.0) / kCurveEntries) + 0.5 / kCurveEntries).r;
}

// Colours outside BT.709 move towards the grey of their luminance along a straight line (which
// keeps their hue): saturation s = (Y - min) / Y is 1 on the gamut's edge; above the threshold
// it is compressed smoothly so that s = kLimit (beyond BT.2020's blue primary) lands on the edge.
vec3 compressGamut(vec3 rgb) {
    const float kThreshold = 0.8, kLimit = 2.3;
    const float kScale = (kLimit - kThreshold) * (1.0 - kThreshold) / (kLimit - 1.0);
    float y = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
    if (y <= 0.0) return vec3(0.0);
    float s = (y - min(rgb.r, min(rgb.g, rgb.b))) / y;
    if (s <= kThreshold) return rgb;
    float over = (s - kThreshold) / kScale;
    float compressed = kThreshold + kScale * over / (1.0 + over);
    return max(vec3(y) + (rgb - vec3(y)) * (compressed / s), 0.0);
}

vec3 toneMap(vec3 ycbcr) {
    vec3 signal = yCbCrToRGB * (ycbcr + yCbCrOffset);
    vec3 light = vec3(curve(lightCurve, signal.r), curve(lightCurve, signal.g),
                      curve(lightCurve, signal.b));
    vec3 nits = toDisplayPrimaries * light;
#ifdef HLG
    // The OOTF on the luminance (BT.709's of the converted light is the stream's own: both meet
    // in XYZ).
    nits *= curve(ootfCurve, sqrt(max(dot(nits, vec3(0.2126, 0.7152, 0.0722)), 0.0)));
#endif
    vec3 rgb = compressGamut(nits);
    float peak = max(rgb.r, max(rgb.g, rgb.b));
    // Above the source peak the EETF gives reference white: the scale is 1 / peak there, and
    // below it never more.
    float scale = peak > 0.0 ? min(curve(scaleCurve, peak / toneParameters.y), 1.0 / peak) : 0.0;
    // The screen's encoding stays a power: one costs a software rasteriser less than a fetch.
    return pow(clamp(rgb * scale, 0.0, 1.0), vec3(1.0 / 2.4));
}
)";

const char* kDisplayNV12ToneMapped = R"(
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D texture1;
void main() {
    vec3 ycbcr = vec3(texture(texture0, vTexCoord).r, texture(texture1, vTexCoord).rg);
    fragColor = vec4(toneMap(ycbcr), 1.0);
}
)";

const char* kDisplayYUVToneMapped = R"(
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
void main() {
    vec3 ycbcr = vec3(texture(texture0, vTexCoord).r, texture(texture1, vTexCoord).r,
                      texture(texture2, vTexCoord).r);
    fragColor = vec4(toneMap(ycbcr), 1.0);
}
)";

// The tone-mapped functions are assembled once per transfer: version line, the curve table's
// size, the transfer, the shared functions, main.
const char* toneMappedSource(bool biPlanar, bool hlg) {
    auto assemble = [](const char* body, bool withHLG) {
        return "#version 330 core\n#define TONE_CURVE_ENTRIES " +
               std::to_string(ShaderLibrary::kToneCurveEntries) + "\n" +
               (withHLG ? "#define HLG 1\n" : "") + kToneMapFunctions + body;
    };
    static const std::string sources[2][2] = {
        {assemble(kDisplayYUVToneMapped, false), assemble(kDisplayYUVToneMapped, true)},
        {assemble(kDisplayNV12ToneMapped, false), assemble(kDisplayNV12ToneMapped, true)}};
    return sources[biPlanar][hlg].c_str();
}

bool isVertexFunction(const std::string& name) {
    return name == "mapTexture" || name == "mapSphereTexture";
}

}  // namespace

const char* ShaderLibrary::source(const std::string& functionName) {
    if (functionName == "mapTexture") return kMapTexture;
    if (functionName == "mapSphereTexture") return kMapSphereTexture;
    if (functionName == "displayTexture") return kDisplayTexture;
    if (functionName == "displayNV12Texture") return kDisplayNV12Texture;
    if (functionName == "displayYUVTexture") return kDisplayYUVTexture;
    if (functionName == "displayNV12ToneMappedPQ") return toneMappedSource(true, false);
    if (functionName == "displayNV12ToneMappedHLG") return toneMappedSource(true, true);
    if (functionName == "displayYUVToneMappedPQ") return toneMappedSource(false, false);
    if (functionName == "displayYUVToneMappedHLG") return toneMappedSource(false, true);
    return nullptr;
}

ShaderLibrary::~ShaderLibrary() {
    // The GL names die with their share group; delete them only while one of its contexts is
    // current (a library outliving its context must not touch GL).
    auto* gl = currentGL();
    if (!gl) return;
    for (auto& [key, program] : programs_) gl->glDeleteProgram(program);
    for (auto& [key, shader] : shaders_) gl->glDeleteShader(shader);
}

namespace {
// Puts what GL says of a failed shader or program into *log, after the name of what failed.
template <typename ReadLog>
void noteFailure(std::string* log, const std::string& what, ReadLog readLog) {
    if (!log) return;
    char buffer[2048] = {};
    readLog(GLsizei(sizeof buffer), buffer);
    *log = what + ": " + buffer;
}
}  // namespace

uint32_t ShaderLibrary::compile(const std::string& name, bool vertex, std::string* log) {
    if (auto it = shaders_.find(name); it != shaders_.end()) return it->second;
    auto* gl = currentGL();
    const char* text = source(name);
    if (!gl || !text || isVertexFunction(name) != vertex) {
        if (log)
            *log =
                gl ? "no " + std::string(vertex ? "vertex" : "fragment") + " function named " + name
                   : "no current OpenGL 3.3 context";
        return 0;
    }
    GLuint shader = gl->glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        noteFailure(log, name, [&](GLsizei size, char* buffer) {
            gl->glGetShaderInfoLog(shader, size, nullptr, buffer);
        });
        gl->glDeleteShader(shader);
        return 0;
    }
    shaders_[name] = shader;
    return shader;
}

uint32_t ShaderLibrary::program(const std::string& vertexFunction,
                                const std::string& fragmentFunction, std::string* log) {
    auto key = std::make_pair(vertexFunction, fragmentFunction);
    if (auto it = programs_.find(key); it != programs_.end()) return it->second;
    GLuint vs = compile(vertexFunction, true, log);
    GLuint fs = vs ? compile(fragmentFunction, false, log) : 0;
    auto* gl = currentGL();
    if (!vs || !fs || !gl) return 0;
    GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, vs);
    gl->glAttachShader(program, fs);
    gl->glLinkProgram(program);
    GLint ok = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        noteFailure(log, vertexFunction + "/" + fragmentFunction, [&](GLsizei size, char* buffer) {
            gl->glGetProgramInfoLog(program, size, nullptr, buffer);
        });
        gl->glDeleteProgram(program);
        return 0;
    }
    // GLSL 3.30 has no layout(binding): fix block bindings and sampler units once after linking.
    auto bindBlock = [&](const char* block, GLuint binding) {
        GLuint index = gl->glGetUniformBlockIndex(program, block);
        if (index != GL_INVALID_INDEX) gl->glUniformBlockBinding(program, index, binding);
    };
    bindBlock("ColorConversion", kColorMatrixBinding);
    bindBlock("ColorOffset", kColorOffsetBinding);
    bindBlock("SphereMatrix", kSphereMatrixBinding);
    bindBlock("ToneMapping", kToneMappingBinding);
    gl->glUseProgram(program);
    const char* samplers[] = {"texture0",   "texture1",  "texture2",
                              "lightCurve", "ootfCurve", "scaleCurve"};
    for (int unit = 0; unit < 6; ++unit) {
        GLint location = gl->glGetUniformLocation(program, samplers[unit]);
        if (location >= 0) gl->glUniform1i(location, unit);
    }
    const GLfloat identity[4] = {1, 0, 0, 1};
    GLint rotation = gl->glGetUniformLocation(program, "boundsRotation");
    if (rotation >= 0) gl->glUniformMatrix2fv(rotation, 1, GL_FALSE, identity);
    gl->glUseProgram(0);
    programs_[key] = program;
    return program;
}

}  // namespace zv::platform
