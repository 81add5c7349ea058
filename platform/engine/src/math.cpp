// Vector, quaternion and matrix operations.
#include "engine/math.h"

#include <algorithm>

namespace engine {
namespace {
// Holds the rotation, matrix and comparison code behind the engine's vector types. Callers pass
// and receive angles in degrees, and radians appear only inside these functions. Matrices act on
// column vectors: RotationRows fills the 3x3 part, TRS puts translation in column 3, and in a
// product the right-hand factor is applied first. The quaternion product follows the same order,
// so Euler, EulerAngles and TRS agree on what a rotation means.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// Brings an angle into 0 up to but not including 360. fmod keeps the sign of its input, so -90
// stays -90 and then becomes 270.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative such as -0.000001 rounds to exactly 360 when 360 is added; this turns it
    // into 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

// 3x3 rotation matrix of a unit quaternion, r[row][col].
void RotationRows(Quaternion q, float r[3][3]) {
    // The formulas hold for unit length only, so both callers normalize first. For 90 degrees
    // about y, y = w = 0.7071, which gives r[0][2] = 1 and r[2][0] = -1.
    float x = q.x, y = q.y, z = q.z, w = q.w;
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - z * w);
    r[0][2] = 2 * (x * z + y * w);
    r[1][0] = 2 * (x * y + z * w);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - x * w);
    r[2][0] = 2 * (x * z - y * w);
    r[2][1] = 2 * (y * z + x * w);
    r[2][2] = 1 - 2 * (x * x + y * y);
}
}  // namespace

// Vectors no longer than 1e-12 give a default Vector3 instead of being divided by almost nothing.
// A NaN length fails the comparison and goes the same way.
Vector3 Vector3::Normalized() const {
    float m = Magnitude();
    return m > 1e-12f ? *this / m : Vector3{};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    // A quaternion holds half the angle, because rotating a vector applies it twice: 90 degrees
    // gives sin 45 = cos 45 = 0.7071.
    float half = degrees * kDegToRad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// The right-hand factor acts first, so a vector turns about z, then x, then y. EulerAngles undoes
// exactly this order; change both together.
Quaternion Quaternion::Euler(Vector3 d) {
    return AngleAxis(d.y, Vector3::Up()) * AngleAxis(d.x, Vector3::Right()) *
           AngleAxis(d.z, Vector3::Forward());
}

Vector3 Quaternion::EulerAngles() const {
    float r[3][3];
    RotationRows(Normalized(), r);
    // For the y-x-z order r[1][2] is -sin(x). Rounding can push it slightly past 1, where asin
    // would return NaN.
    float sx = std::clamp(-r[1][2], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Away from x = +-90 degrees, cos(x) is a common factor in both atan2 arguments and cancels
    // out.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(r[0][2], r[2][2]);
        z = std::atan2(r[1][0], r[1][1]);
    } else {
        // Within about 0.26 degrees of straight up or down, y and z turn about nearly the same
        // axis and cannot be told apart. The whole turn goes to y, and z is set to 0.
        y = std::atan2(-r[2][0], r[0][0]);
        z = 0;
    }
    // Results are never negative, so a tilt of -30 reads back as 330.
    return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped; the result then
    // lies between 0 and 180 degrees.
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRadToDeg;
}

// Conjugate divided by the squared length, which makes it correct for quaternions that are not
// unit length too. An all-zero quaternion gives identity.
Quaternion Quaternion::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n <= 0) return Identity();
    return {-x / n, -y / n, -z / n, w / n};
}

Quaternion Quaternion::Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < 1e-12f) return Identity();
    return {x / n, y / n, z / n, w / n};
}

// Hamilton product: the result applies b first, then a, so swapping the operands changes the
// rotation.
Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Gives the same result as q * v * inverse(q) with two cross products. It does not normalize, so q
// must be unit length. With 90 degrees about y and v = (0, 0, 1), t is (1.414, 0, 0) and the sum
// is (1, 0, 0).
Vector3 operator*(Quaternion q, Vector3 v) {
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

Matrix4x4 Matrix4x4::Identity() {
    Matrix4x4 r;
    // Only the diagonal is written, so the other cells must already be zero in a new Matrix4x4.
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    float r[3][3];
    RotationRows(q.Normalized(), r);
    Matrix4x4 out;
    const float sc[3] = {s.x, s.y, s.z};
    // Scaling each column by its own axis means a point is scaled first, then rotated, then moved.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out(row, col) = r[row][col] * sc[col];
    out(0, 3) = t.x;
    out(1, 3) = t.y;
    out(2, 3) = t.z;
    out(3, 3) = 1;
    return out;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

// Treats p as having w = 1 and ignores the bottom row, so it suits TRS-style matrices but does no
// perspective divide.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out column 3, so directions are not moved by translation, though scale still changes
// their length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor expansion on a flat row-major copy.
    float a[16], inv[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) a[row * 4 + col] = (*this)(row, col);
    // inv collects the transposed cofactors; the division by the determinant comes last.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the source times column 0 of inv is the determinant, so no further cofactors are
    // needed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // A near-singular matrix gives back the default matrix, not an inverse. The limit is absolute:
    // a uniform scale of 1e-7 has determinant 1e-21 and already counts as singular.
    if (std::fabs(det) < 1e-20f) return r;
    float f = 1.0f / det;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = inv[row * 4 + col] * f;
    return r;
}

bool Approximately(float a, float b, float eps) {
    return std::fabs(a - b) <= eps;
}

bool Approximately(Vector3 a, Vector3 b, float eps) {
    return Approximately(a.x, b.x, eps) && Approximately(a.y, b.y, eps) &&
           Approximately(a.z, b.z, eps);
}

bool Approximately(Quaternion a, Quaternion b, float eps) {
    // The dot product is the cosine of half the angle between them, so eps is not an angle: 0.0001
    // accepts about 1.6 degrees. The absolute value makes q and -q equal.
    return std::fabs(Quaternion::Dot(a.Normalized(), b.Normalized())) >= 1.0f - eps;
}

}  // namespace engine
