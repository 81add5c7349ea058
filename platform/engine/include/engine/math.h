// Small vector, quaternion, matrix and colour types used by transforms and field descriptions.
// Angles in degrees; Euler angles apply Z, then X, then Y (left-handed, Y up).
#pragma once

#include <array>
#include <cmath>

namespace engine {

// Value types for geometry and colour: small structs of floats, copied freely, whose simple
// arithmetic is inline while the heavier operations are only declared here. Positions and
// directions are Vector3, rotations are Quaternion, and TRS takes a translation, a rotation and a
// scale to build a Matrix4x4 that can then be applied to points or to vectors. The types own
// nothing and share no state, so each result depends on its operands alone. The == operators
// compare exactly; computed values are better compared through Approximately, which takes a
// tolerance.
struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    // Exact float comparison: 0 equals -0, and a vector holding a NaN is unequal even to itself.
    friend constexpr bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
    float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
    // Divides without testing s, so a zero divisor gives infinities or NaN in the result instead
    // of an error.
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vector3 a, Vector3 b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    // Built on operator+ with b taken by value, so adding a vector to itself (v += v) reads the
    // old components throughout.
    Vector3& operator+=(Vector3 b) { return *this = *this + b; }
    Vector3& operator-=(Vector3 b) { return *this = *this - b; }
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    Vector3 Normalized() const;
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    // Multiplies component by component: (1, 2, 3) and (2, 0, 1) give (2, 0, 3).
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters: Right with Up gives z = 1 * 1 - 0 * 0, that is Forward, while Up with Right
    // gives the opposite vector.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(Vector4 a, Vector4 b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

struct Color {
    // Alpha starts at 1, so a default colour is opaque black and equals Black(), not Clear().
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    friend constexpr bool operator==(Color x, Color y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // Hue, saturation and value each in [0, 1]; hue 1 wraps to red. hdr keeps values above 1.
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);
    // Alpha has no output here, so a caller that converts to HSV and back must carry rgb.a across
    // itself.
    static void RGBToHSV(Color rgb, float& h, float& s, float& v);
    static Color Lerp(Color a, Color b, float t);
};

struct Quaternion {
    // w starts at 1 so that a default quaternion is the identity; four zeros would not describe a
    // rotation.
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Compares components, so q and -q are unequal here although they rotate alike; Approximately
    // treats them as the same.
    friend constexpr bool operator==(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    // Rotation by Euler angles in degrees (Z first, then X, then Y).
    static Quaternion Euler(Vector3 degrees);
    // The arguments stay in x, y, z order even though the rotations are applied Z, X, Y.
    static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    static float Angle(Quaternion a, Quaternion b);  // degrees between two rotations
    // For unit quaternions a result near 1 or near -1 both mean nearly the same rotation, because
    // q and -q are equivalent.
    static float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Euler angles in degrees, each in [0, 360).
    Vector3 EulerAngles() const;
    Quaternion Inverse() const;
    Quaternion Normalized() const;
    friend Quaternion operator*(Quaternion a, Quaternion b);
    friend Vector3 operator*(Quaternion q, Vector3 v);
};

// Column-major 4x4 matrix; m[c][r].
struct Matrix4x4 {
    // The braces zero every element, so a default matrix is all zeros and not the identity; start
    // from Identity() when building a transform up.
    std::array<std::array<float, 4>, 4> m{};

    static Matrix4x4 Identity();
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // Takes the row first, as in written maths, and swaps the indices for the column-major
    // storage: (0, 3) reads m[3][0], the x translation.
    float operator()(int row, int col) const { return m[col][row]; }
    float& operator()(int row, int col) { return m[col][row]; }
    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    Vector3 MultiplyPoint(Vector3 p) const;   // affine (ignores projective row)
    Vector3 MultiplyVector(Vector3 v) const;  // rotation and scale only
    Matrix4x4 Inverse() const;                // general inverse; zero matrix when singular
    // The translation is the first three rows of the last column.
    Vector3 GetPosition() const { return {m[3][0], m[3][1], m[3][2]}; }
};

// True when the values differ by at most eps in every component.
bool Approximately(float a, float b, float eps = 1e-5f);
// The default tolerance is ten times wider than the one for single floats.
bool Approximately(Vector3 a, Vector3 b, float eps = 1e-4f);
// Same rotation (q and -q are the same rotation).
bool Approximately(Quaternion a, Quaternion b, float eps = 1e-6f);

}  // namespace engine
