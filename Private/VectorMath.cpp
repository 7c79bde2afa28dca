#include "VectorMath.h"

#include <cmath>

namespace Talvane::Aurilex
{

Matrix3& Matrix3::SetIdentity()
{
    Fill(0.0f);
    for (uint32_t i = 0; i < 3; ++i)
    {
        Element(i, i) = 1.0f;
    }
    return *this;
}

Matrix3& Matrix3::Fill(float value)
{
    for (Vector3& row : rows)
    {
        row.Fill(value);
    }
    return *this;
}

Matrix3& Matrix3::ScaleInPlace(float s)
{
    for (Vector3& row : rows)
    {
        row.ScaleInPlace(s);
    }
    return *this;
}

Matrix3& Matrix3::AddInPlace(const Matrix3& m)
{
    for (uint32_t r = 0; r < 3; ++r)
    {
        rows[r].x = rows[r].x + m.rows[r].x;
        rows[r].y = rows[r].y + m.rows[r].y;
        rows[r].z = rows[r].z + m.rows[r].z;
    }
    return *this;
}

Vector3 MatrixTimesVector(const Matrix3& M, const Vector3& v)
{
    Vector3 result;
    for (uint32_t c = 0; c < 3; ++c)
    {
        // From +0.0, rows in order 0, 1, 2: a -0.0 sum of products comes back as +0.0.
        float sum = 0.0f;
        sum = sum + M.rows[0].Component(c) * v.x;
        sum = sum + M.rows[1].Component(c) * v.y;
        sum = sum + M.rows[2].Component(c) * v.z;
        result.Component(c) = sum;
    }
    return result;
}

Matrix3 MatrixTimesMatrix(const Matrix3& A, const Matrix3& B)
{
    // Row r of B*A is row r of B carried through A; sharing MatrixTimesVector keeps the two
    // products equal to the bit.
    Matrix3 result;
    for (uint32_t r = 0; r < 3; ++r)
    {
        result.rows[r] = MatrixTimesVector(A, B.rows[r]);
    }
    return result;
}

Matrix3 MatrixTimesScalar(const Matrix3& M, float s)
{
    Matrix3 result;
    for (uint32_t r = 0; r < 3; ++r)
    {
        result.rows[r] = Vector3(M.rows[r].x * s, M.rows[r].y * s, M.rows[r].z * s);
    }
    return result;
}

Matrix3 ScalarTimesMatrix(float s, const Matrix3& M)
{
    return MatrixTimesScalar(M, s);
}

Matrix3 MatrixSum(const Matrix3& A, const Matrix3& B)
{
    Matrix3 result = A;
    return result.AddInPlace(B);
}

Vector3 RotateAboutAxis(const Vector3& v, const Vector3& axis, float angle)
{
    Matrix3 k;
    k.rows[0] = Vector3(0.0f, -axis.z, axis.y);
    k.rows[1] = Vector3(axis.z, 0.0f, -axis.x);
    k.rows[2] = Vector3(-axis.y, axis.x, 0.0f);

    // The float overloads: the single-precision sine and cosine, not double ones rounded.
    const float f = 1.0f - std::cos(angle);
    const Matrix3 q = MatrixTimesScalar(MatrixTimesMatrix(k, k), f);
    const Matrix3 s = MatrixTimesScalar(k, std::sin(angle));

    Matrix3 t;
    t.SetIdentity();
    // (I + S) + Q, in this order.
    t = MatrixSum(MatrixSum(t, s), q);
    // T is applied transposed (v as a row vector), which turns a unit axis clockwise.
    return MatrixTimesVector(t, v);
}

} // namespace Talvane::Aurilex
