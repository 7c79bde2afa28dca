#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Talvane::Aurilex
{

/// Three single-precision floats x, y, z and nothing else; packed arrays of it are the hair
/// interface's point layout. Every operation rounds each product, sum and quotient to single
/// precision before the next step, so results are the same to the bit on every build.
struct Vector3
{
    float x;
    float y;
    float z;

    /// Sets no component: a list of Vector3 sized by count is not cleared.
    Vector3() = default;
    /// (s, s, s).
    explicit Vector3(float s) : x(s), y(s), z(s) {}
    /// (x, y, z).
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    /// ((0 + x*x) + y*y) + z*z in single precision; equal to Dot(*this, *this).
    float LengthSquared() const;
    /// The square root of LengthSquared() taken in double precision and rounded to single.
    float Length() const;
    /// Scales to the given length by one factor length / Length(); a vector of zero or infinite
    /// length first becomes (1, 0, 0), so it ends as (length, 0 * length, 0 * length). A NaN
    /// component or length makes all three components NaN.
    Vector3& SetLength(float length);
    /// SetLength(1): multiplies by the single-precision reciprocal of the length (not three
    /// divisions); zero or infinite length gives exactly (1, 0, 0).
    Vector3& Normalize() { return SetLength(1.0f); }
    /// A copy normalised by Normalize().
    Vector3 Normalized() const
    {
        Vector3 copy = *this;
        return copy.Normalize();
    }

    /// x = y = z = value.
    Vector3& Fill(float value)
    {
        x = value;
        y = value;
        z = value;
        return *this;
    }
    /// Each component becomes s * component.
    Vector3& ScaleInPlace(float s)
    {
        x = s * x;
        y = s * y;
        z = s * z;
        return *this;
    }
    /// Each component becomes component - the one of v.
    Vector3& SubtractInPlace(const Vector3& v)
    {
        x = x - v.x;
        y = y - v.y;
        z = z - v.z;
        return *this;
    }
    /// Three divisions by s (not a product with 1 / s); s = 0 gives IEEE infinities or NaN.
    Vector3& DivideInPlace(float s)
    {
        x = x / s;
        y = y / s;
        z = z / s;
        return *this;
    }

    /// Component i (0 x, 1 y, 2 z). An index above 2 asserts in debug builds; in release
    /// builds it addresses z.
    float& Component(uint32_t i)
    {
        assert(i < 3 && "Vector3 component index out of range");
        return i == 0 ? x : (i == 1 ? y : z);
    }
    /// Value of component i; the index rule of the reference form applies.
    float Component(uint32_t i) const
    {
        assert(i < 3 && "Vector3 component index out of range");
        return i == 0 ? x : (i == 1 ? y : z);
    }
    /// References to x, y and z.
    float& RefX() { return x; }
    float& RefY() { return y; }
    float& RefZ() { return z; }

    /// (1, 0, 0).
    static Vector3 UnitX() { return Vector3(1.0f, 0.0f, 0.0f); }
    /// (+0, +0, +0).
    static Vector3 Zero() { return Vector3(0.0f, 0.0f, 0.0f); }
};

static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");
static_assert(std::is_standard_layout_v<Vector3>, "Vector3 is read as raw floats");
static_assert(std::is_trivially_default_constructible_v<Vector3>,
              "a Vector3 made without values sets nothing");
static_assert(std::is_trivially_copyable_v<Vector3>, "Vector3 is copied as raw floats");

/// v.x, v.y, v.z.
inline float GetX(const Vector3& v)
{
    return v.x;
}
inline float GetY(const Vector3& v)
{
    return v.y;
}
inline float GetZ(const Vector3& v)
{
    return v.z;
}

/// (a.x - b.x, a.y - b.y, a.z - b.z).
inline Vector3 VectorDifference(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

/// a x b; each product is rounded before the difference.
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

/// ((0 + a.x*b.x) + a.y*b.y) + a.z*b.z: the sum starts from +0.0, so it is never -0.0 unless a
/// product sum rounds there.
inline float Dot(const Vector3& a, const Vector3& b)
{
    float sum = 0.0f;
    sum = sum + a.x * b.x;
    sum = sum + a.y * b.y;
    sum = sum + a.z * b.z;
    return sum;
}

inline float Vector3::LengthSquared() const
{
    // Dot(*this, *this) without its leading 0 + x*x: a square is never -0.0, so adding +0.0 to it
    // changes no bit, and the frame chain is one addition shorter.
    return (x * x + y * y) + z * z;
}

inline float Vector3::Length() const
{
    // The double square root of a widened float, rounded once, is the correctly rounded single
    // square root; the library's float sqrt need not be on every platform.
    return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared())));
}

inline Vector3& Vector3::SetLength(float length)
{
    const float l = Length();
    float k;
    // A NaN length counts as usable, so the factor and all components become NaN. The length is
    // a square root, never negative, so +infinity is the only infinity to test for; one compare
    // less than isinf keeps Normalize small enough for a caller's helpers to inline it.
    if (!(l == 0.0f || l == std::numeric_limits<float>::infinity()))
    {
        k = length / l;
    }
    else
    {
        x = 1.0f;
        y = 0.0f;
        z = 0.0f;
        k = length;
    }
    x = k * x;
    y = k * y;
    z = k * z;
    return *this;
}

/// The unit vector a quarter turn counter-clockwise (seen from +Z) from v's projection on the
/// XY plane: (-v.y, v.x, 0) normalised; (1, 0, 0) when |v.x| + |v.y| < 0.001. v.z is not read.
inline Vector3 PerpendicularUnit(const Vector3& v)
{
    // Negation is an exact sign flip: a y of +0 gives -0 in x.
    Vector3 p(-v.y, v.x, 0.0f);
    const float a = std::fabs(v.x) + std::fabs(v.y);
    // The bound is the double nearest 0.001, compared after widening the single sum; a NaN sum
    // is not less and keeps its NaN through Normalize.
    if (static_cast<double>(a) < 0.001)
    {
        p = Vector3(1.0f, 0.0f, 0.0f);
    }
    return p.Normalize();
}

/// Nine single-precision floats stored row after row: row r is a Vector3 of the floats 3r to
/// 3r + 2.
struct Matrix3
{
    Vector3 rows[3];

    /// Sets no element.
    Matrix3() = default;
    /// All nine elements s (not s times the identity).
    explicit Matrix3(float s) : rows{Vector3(s), Vector3(s), Vector3(s)} {}

    /// Row r inside this matrix (writes go to the matrix). r above 2 asserts in debug builds;
    /// in release builds it addresses row 2.
    Vector3& Row(uint32_t r)
    {
        assert(r < 3 && "Matrix3 row index out of range");
        return rows[r < 3 ? r : 2];
    }
    /// Row r, read only; the index rule of the writable form applies.
    const Vector3& Row(uint32_t r) const
    {
        assert(r < 3 && "Matrix3 row index out of range");
        return rows[r < 3 ? r : 2];
    }

    /// All nine elements +0.0, then 1.0 on the diagonal.
    Matrix3& SetIdentity();
    /// All nine elements value.
    Matrix3& Fill(float value);
    /// Each element becomes s * element.
    Matrix3& ScaleInPlace(float s);
    /// Each element becomes element + the element of m at the same position.
    Matrix3& AddInPlace(const Matrix3& m);

    /// Column i of row j: the float at 3j + i. Indices above 2 assert in debug builds.
    float& Element(uint32_t i, uint32_t j) { return Row(j).Component(i); }
    /// Value of column i of row j; the index rule of the reference form applies.
    float Element(uint32_t i, uint32_t j) const { return Row(j).Component(i); }
};

static_assert(sizeof(Matrix3) == 36, "Matrix3 is nine packed floats");
static_assert(std::is_standard_layout_v<Matrix3>, "Matrix3 is read as raw floats");
static_assert(std::is_trivially_default_constructible_v<Matrix3>,
              "a Matrix3 made without values sets nothing");

/// v taken as a row vector times M: component c = ((0 + M[0][c]*v.x) + M[1][c]*v.y) +
/// M[2][c]*v.z. For a matrix whose rows are a frame's axes it carries local coordinates out.
Vector3 MatrixTimesVector(const Matrix3& M, const Vector3& v);
/// The product B*A: row r of the result is MatrixTimesVector(A, row r of B), bit for bit, so B
/// acts first, then A.
Matrix3 MatrixTimesMatrix(const Matrix3& A, const Matrix3& B);
/// Each element M[r][c] * s.
Matrix3 MatrixTimesScalar(const Matrix3& M, float s);
/// The same matrix as MatrixTimesScalar(M, s).
Matrix3 ScalarTimesMatrix(float s, const Matrix3& M);
/// Each element A[r][c] + B[r][c].
Matrix3 MatrixSum(const Matrix3& A, const Matrix3& B);

/// True exactly when -tolerance < a - b < tolerance (a - b in single precision, both bounds
/// strict); false for a negative or zero tolerance and for any NaN.
inline bool NearlyEqual(float a, float b, float tolerance)
{
    if (tolerance < 0.0f)
    {
        return false;
    }
    const float d = a - b;
    return d > -tolerance && tolerance > d;
}

/// v times the transpose of I + sin(angle)*K + (1 - cos(angle))*K*K, K the cross-product matrix
/// of axis as given (not normalised). For a unit axis this turns v clockwise about it (seen from
/// the tip of axis) by angle in radians; a longer axis scales the sine and cosine terms.
Vector3 RotateAboutAxis(const Vector3& v, const Vector3& axis, float angle);

} // namespace Talvane::Aurilex
