/*
 * Runs a table of vectors through ConvertVectorToArnold and compares the float results with
 * expected values bit by bit. Each case gives the input in double precision, a scale, and whether
 * Z changes its sign. Comparing bits matters because 0.0f and -0.0f are equal as numbers, yet the
 * flip is expected to turn one into the other. It also catches a result that is one rounding step
 * off.
 */
#include "c4dtoa_api.h"

#include "BitCompare.h"
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>

namespace
{

using aurilex_test::Bits;

// One input with its expected output. With scale 2 and the flip, {1, 2, 3} becomes {2, 4, -6}: all
// components are scaled, only Z is negated.
struct ConversionCase
{
    const char* name;
    Vector in;
    Float scale;
    Bool flipZ;
    AtVector expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConvertVectorToArnoldTest : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConvertVectorToArnoldTest, GivesTheExpectedBits)
{
    const ConversionCase& c = GetParam();
    AtVector out{};
    ConvertVectorToArnold(c.in, out, c.scale, c.flipZ);
    EXPECT_EQ(Bits(out.x), Bits(c.expected.x));
    EXPECT_EQ(Bits(out.y), Bits(c.expected.y));
    EXPECT_EQ(Bits(out.z), Bits(c.expected.z));
}

// A scale that arrives as a float, widened, is applied as that float's exact value: 0.3 and
// 12345.678 times the float nearest 0.1 round to other floats than times the double 0.1.
const ConversionCase kCases[] = {
    {"UnitScaleOnlyNarrows", {1.0, 2.0, 3.0}, 1.0, true, {1.0f, 2.0f, -3.0f}},
    {"UnitScaleRoundsToNearestFloat", {0.1, -0.7, 1e-3}, 1.0, true, {0.1f, -0.7f, -1e-3f}},
    {"ZeroZBecomesNegativeZero", {1.0, 2.0, 0.0}, 1.0, true, {1.0f, 2.0f, -0.0f}},
    {"NegativeZeroZBecomesPositiveZero", {0.0, 0.0, -0.0}, 1.0, true, {0.0f, 0.0f, 0.0f}},
    {"ScaleTwoMultipliesEveryComponent", {1.0, 2.0, 3.0}, 2.0, true, {2.0f, 4.0f, -6.0f}},
    {"ScaledZeroZStillFlips", {1.0, 2.0, 0.0}, 2.0, true, {2.0f, 4.0f, -0.0f}},
    {"WidenedFloatScaleMultipliesInDouble",
     {0.3, 12345.678, 0.3},
     static_cast<double>(0.1f),
     true,
     {0x1.eb852p-6f, 0x1.34a458p+10f, -0x1.eb852p-6f}},
    {"WithoutFlipZKeepsTheSign", {1.0, 2.0, 3.0}, 1.0, false, {1.0f, 2.0f, 3.0f}},
    {"WithoutFlipScaled", {1.0, -2.0, 3.0}, 0.5, false, {0.5f, -1.0f, 1.5f}},
};

// Names each run after its case, so the names must be unique and use only characters that are
// valid in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertVectorToArnoldTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConversionCase>& info)
                         { return std::string(info.param.name); });

} // namespace
