#pragma once
// 4x4 float matrices stored by columns (m[column][row]), as the shaders read them.
#include <array>

namespace zv {

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix4 {
    std::array<std::array<float, 4>, 4> m{};  // m[column][row]

    static Matrix4 identity();
    // Right-handed perspective; clip depth from -1 to 1.
    static Matrix4 perspective(float fovyRadians, float aspect, float nearZ, float farZ);
    static Matrix4 lookAt(Vector3 eye, Vector3 target, Vector3 up);
    // Right-handed rotations about the x and y axes.
    static Matrix4 rotationX(float radians);
    static Matrix4 rotationY(float radians);

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b);
    friend bool operator==(const Matrix4&, const Matrix4&) = default;
    const float* data() const { return &m[0][0]; }
};

}  // namespace zv
