#include "platform/gpu/ShaderLibrary.h"

#include <cstring>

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
layout(std140) uniform SphereMatrix { mat4 modelViewProjection; };
uniform mat2 boundsRotation;
out vec2 vTexCoord;
void main() {
    vec4 p = modelViewProjection * position;
    gl_Position = vec4(boundsRotation * p.xy, p.zw);
    vTexCoord = texCoord;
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
    gl->glUseProgram(program);
    const char* samplers[] = {"texture0", "texture1", "texture2"};
    for (int unit = 0; unit < 3; ++unit) {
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
