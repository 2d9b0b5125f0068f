/*
 * Builds camera, projection and rotation matrices and multiplies them. They act on column vectors,
 * so in a * b the right factor is applied first. lookAt() turns the viewing direction onto
 * negative z, which is the side perspective() projects.
 */
#include "video/Matrix4.h"

#include <cmath>

namespace zv {

namespace {
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, which avoids a division by zero.
Vector3 normalize(Vector3 v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}
}  // namespace

Matrix4 Matrix4::identity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

Matrix4 Matrix4::perspective(float fovyRadians, float aspect, float nearZ, float farZ) {
    const float ys = 1 / std::tan(fovyRadians * 0.5f);
    const float xs = ys / aspect;
    const float zs = (farZ + nearZ) / (nearZ - farZ);
    Matrix4 r;
    r.m[0] = {xs, 0, 0, 0};
    r.m[1] = {0, ys, 0, 0};
    // The -1 puts -z into w for the perspective divide. With nearZ 1 and farZ 3, zs is -2 and the
    // offset below is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    r.m[2] = {0, 0, zs, -1};
    r.m[3] = {0, 0, 2 * farZ * nearZ / (nearZ - farZ), 0};
    return r;
}

Matrix4 Matrix4::lookAt(Vector3 eye, Vector3 target, Vector3 up) {
    const Vector3 f = normalize(sub(eye, target));
    const Vector3 s = normalize(cross(up, f));
    // Perpendicular unit vectors give a unit result, so u is not normalized; an up parallel to f
    // leaves s and u zero.
    const Vector3 u = cross(f, s);
    Matrix4 r;
    r.m[0] = {s.x, u.x, f.x, 0};
    r.m[1] = {s.y, u.y, f.y, 0};
    r.m[2] = {s.z, u.z, f.z, 0};
    r.m[3] = {-dot(s, eye), -dot(u, eye), -dot(f, eye), 1};
    return r;
}

Matrix4 Matrix4::rotationX(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix4 r = identity();
    r.m[1] = {0, c, s, 0};
    r.m[2] = {0, -s, c, 0};
    return r;
}

Matrix4 Matrix4::rotationY(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix4 r = identity();
    r.m[0] = {c, 0, -s, 0};
    r.m[2] = {s, 0, c, 0};
    return r;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // Column c of the result is a applied to column c of b.
            for (int k = 0; k < 4; ++k) sum += a.m[k][row] * b.m[c][k];
            r.m[c][row] = sum;
        }
    return r;
}

}  // namespace zv
