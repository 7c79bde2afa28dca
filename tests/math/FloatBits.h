/*
 * Bit-exact gtest comparisons and matrix builders for the math tests. Floats are compared by
 * pattern, so 0.0f and -0.0f differ and no tolerance hides a change in rounding. A matrix is
 * compared row by row and a row component by component, and the message gains the index of the
 * place that failed on its way up.
 */
#pragma once

#include "BitCompare.h"
#include "VectorMath.h"
#include "Xform3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Talvane::Aurilex::Testing
{

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

using aurilex_test::Bits;

/// Same bit pattern; an expected NaN accepts any NaN, since the payload is the platform's.
inline ::testing::AssertionResult SameFloat(float expected, float actual)
{
    if (std::isnan(expected) ? std::isnan(actual) : Bits(expected) == Bits(actual))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected " << expected << " (0x" << std::hex << Bits(expected) << "), got "
           << std::dec << actual << " (0x" << std::hex << Bits(actual) << ")";
}

inline ::testing::AssertionResult SameVector(const Vector3& expected, const Vector3& actual)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        ::testing::AssertionResult r = SameFloat(expected.Component(i), actual.Component(i));
        if (!r)
        {
            // Stopping at the first mismatch keeps the message to one component: 0 is x, 1 is y
            // and 2 is z.
            return r << " in component " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameMatrix(const Matrix3& expected, const Matrix3& actual)
{
    for (uint32_t r = 0; r < 3; ++r)
    {
        ::testing::AssertionResult result = SameVector(expected.Row(r), actual.Row(r));
        if (!result)
        {
            return result << " of row " << r;
        }
    }
    return ::testing::AssertionSuccess();
}

inline Matrix3 MatrixFromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2)
{
    // The three assignments cover all nine elements, so whatever the default constructor leaves in
    // m never shows.
    Matrix3 m;
    m.Row(0) = r0;
    m.Row(1) = r1;
    m.Row(2) = r2;
    return m;
}

inline Matrix3 Identity3()
{
    Matrix3 m;
    return m.SetIdentity();
}

} // namespace Talvane::Aurilex::Testing
