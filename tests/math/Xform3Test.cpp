/*
 * Pins the memory layout of Xform3, its accessors and setters, and the exact bits that
 * FrameFromDirection returns. Expected frames are built row by row with Frame and compared by
 * SameFrame, which names the row that differs. The direction cases cover three outcomes: axes
 * built from up, axes built from a fallback when up gives no usable cross product, and the
 * identity when the direction is not close to unit length. The last tests cover arguments taken
 * from the frame being assigned, unchanged inputs and index asserts.
 */
#include "FloatBits.h"

#include <cstddef>
#include <cstring>

namespace Talvane::Aurilex
{
namespace
{

using Testing::kInf;
using Testing::kNaN;
using Testing::SameFloat;
using Testing::SameVector;

::testing::AssertionResult SameFrame(const Xform3& expected, const Xform3& actual)
{
    const Vector3* e[4] = {&expected.axisX, &expected.axisY, &expected.axisZ,
                           &expected.translation};
    const Vector3* a[4] = {&actual.axisX, &actual.axisY, &actual.axisZ, &actual.translation};
    // Must keep the order of e and a, so that names[r] is the row that failed.
    const char* names[4] = {"X axis", "Y axis", "Z axis", "translation"};
    for (int r = 0; r < 4; ++r)
    {
        ::testing::AssertionResult result = SameVector(*e[r], *a[r]);
        if (!result)
        {
            return result << " of the " << names[r];
        }
    }
    return ::testing::AssertionSuccess();
}

Xform3 Frame(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t)
{
    Xform3 frame;
    frame.axisX = x;
    frame.axisY = y;
    frame.axisZ = z;
    frame.translation = t;
    return frame;
}

// Also the expected result for a rejected direction: its translation is zero, so the origin passed
// in is dropped as well.
const Xform3 kIdentity =
    Frame({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});

// Layout and access

TEST(Xform3Layout, RowsAreXYZAxesThenTranslationPacked)
{
    EXPECT_EQ(0u, offsetof(Xform3, axisX));
    EXPECT_EQ(12u, offsetof(Xform3, axisY));
    EXPECT_EQ(24u, offsetof(Xform3, axisZ));
    EXPECT_EQ(36u, offsetof(Xform3, translation));

    // The hair plug-in hands over packed arrays of twelve floats per frame.
    float raw[24];
    for (int k = 0; k < 24; ++k)
    {
        raw[k] = static_cast<float>(k);
    }
    // Frame 1 starts at float 12, so its axes hold 12 to 20 and its translation 21 to 23. That
    // works only if an Xform3 is 48 bytes with no padding.
    Xform3 frames[2];
    std::memcpy(frames, raw, sizeof raw);
    EXPECT_TRUE(SameFrame(Frame({12.0f, 13.0f, 14.0f}, {15.0f, 16.0f, 17.0f}, {18.0f, 19.0f, 20.0f},
                                {21.0f, 22.0f, 23.0f}),
                          frames[1]));
}

TEST(Xform3Access, ElementIsComponentIOfRowJ)
{
    Xform3 frame;
    for (uint32_t j = 0; j < 4; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            // Row 3 is the translation: Element(0, 3) holds 30 and must sit at raw[9].
            frame.Element(i, j) = static_cast<float>(10 * j + i);
        }
    }
    float raw[12];
    std::memcpy(raw, &frame, sizeof raw);
    const Xform3& c = frame;
    for (uint32_t j = 0; j < 4; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(SameFloat(static_cast<float>(10 * j + i), raw[3 * j + i]));
            EXPECT_TRUE(SameFloat(static_cast<float>(10 * j + i), c.Element(i, j)));
        }
    }
}

TEST(Xform3Access, AxesAreReferencesToTheFirstThreeRows)
{
    Xform3 frame = Xform3::Identity();
    frame.AxisY().RefX() = 5.0f;
    frame.AxisZ() = Vector3(7.0f, 8.0f, 9.0f);
    frame.AxisX().RefZ() = -0.0f;
    const Xform3& c = frame;
    EXPECT_EQ(&frame.axisX, &c.AxisX());
    EXPECT_TRUE(SameVector(Vector3(1.0f, 0.0f, -0.0f), c.AxisX()));
    EXPECT_TRUE(SameVector(Vector3(5.0f, 1.0f, 0.0f), c.AxisY()));
    EXPECT_TRUE(SameVector(Vector3(7.0f, 8.0f, 9.0f), c.AxisZ()));
}

TEST(Xform3InPlace, SetIdentityOverwritesEverythingAndSetTranslationOnlyRowThree)
{
    // NaN axes and a -0 translation both differ in bits from the identity, so a row that
    // SetIdentity skipped would show.
    Xform3 frame = Frame(Vector3(kNaN), Vector3(kNaN), Vector3(kNaN), Vector3(-0.0f));
    EXPECT_EQ(&frame, &frame.SetIdentity());
    EXPECT_TRUE(SameFrame(kIdentity, frame));
    EXPECT_TRUE(SameFrame(kIdentity, Xform3::Identity()));

    // A Y axis that is not the identity's shows that SetTranslation leaves the axes as they are.
    frame.axisY = Vector3(0.0f, 2.0f, 0.0f);
    EXPECT_EQ(&frame, &frame.SetTranslation(Vector3(1.0f, -0.0f, 3.0f)));
    EXPECT_TRUE(SameFrame(
        Frame({1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, -0.0f, 3.0f}),
        frame));
}

// FrameFromDirection

struct FrameCase
{
    const char* name;
    Vector3 direction;
    Vector3 up;
    Xform3 expected;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameFromDirectionTest : public ::testing::TestWithParam<FrameCase>
{
};

// No component is zero, so an accepted frame, which carries this origin, cannot be confused with
// the identity.
const Vector3 kOrigin(1.0f, 2.0f, 3.0f);

TEST_P(FrameFromDirectionTest, GivesTheExactBits)
{
    const FrameCase& c = GetParam();
    EXPECT_TRUE(SameFrame(c.expected, FrameFromDirection(kOrigin, c.direction, c.up)));
}

const float kTenMicro = 1e-5f;
// With direction (1, 0, 0) and up (0, u, 0), Cross(up, d) is (0, 0, -u), so u alone sets the
// length that is held against the bound.
const float kBelowTenMicro = std::nextafter(1e-5f, 0.0f);

// Accepted rows fit X = Cross(up, d) / length, Y = Cross(d, X) and Z = d. For d (1, 0, 0) and up
// (0, -6, 1) the cross product is (-0, 1, 6), so X is that over sqrt(37) and Y is (0, -X.z, X.y).
// When the cross product is shorter than 1e-5, X equals PerpendicularUnit(d) instead. NaN in the
// direction leads to the identity, but NaN in up reaches the X and Y axes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFromDirectionTest,
    ::testing::ValuesIn(std::vector<FrameCase>{
        {"ZWithUpYIsTheIdentityAxes",
         {0.0f, 0.0f, 1.0f},
         {0.0f, 1.0f, 0.0f},
         Frame({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, kOrigin)},
        // Normalize of the same cross product (-0, 1, 6) would give z 0.986393929.
        {"XAxisIsDividedByItsLength",
         {1.0f, 0.0f, 0.0f},
         {0.0f, -6.0f, 1.0f},
         Frame({-0.0f, 0.164398983f, 0.986393869f}, {0.0f, -0.986393869f, 0.164398983f},
               {1.0f, 0.0f, 0.0f}, kOrigin)},
        {"UpAlongDirectionFallsBackToPerpendicular",
         {0.0f, 0.0f, 1.0f},
         {0.0f, 0.0f, 1.0f},
         Frame({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, kOrigin)},
        {"ZeroUpFallsBackToPerpendicular",
         {0.0f, 0.0f, 1.0f},
         {0.0f, 0.0f, 0.0f},
         Frame({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, kOrigin)},
        {"UpAgainstMinusZ",
         {0.0f, 0.0f, -1.0f},
         {0.0f, 0.0f, 5.0f},
         Frame({1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, kOrigin)},
        {"UpAlongYGivesMinusXAndNegativeZero",
         {0.0f, 1.0f, 0.0f},
         {0.0f, 1.0f, 0.0f},
         Frame({-1.0f, 0.0f, 0.0f}, {0.0f, -0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kOrigin)},
        // Cross(up, d) has length exactly 1e-5f here: not below the bound, so it is divided.
        {"CrossLengthAtBoundIsDivided",
         {1.0f, 0.0f, 0.0f},
         {0.0f, kTenMicro, 0.0f},
         Frame({0.0f, 0.0f, -1.0f}, {-0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, kOrigin)},
        {"CrossLengthBelowBoundUsesPerpendicular",
         {1.0f, 0.0f, 0.0f},
         {0.0f, kBelowTenMicro, 0.0f},
         Frame({-0.0f, 1.0f, 0.0f}, {0.0f, -0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, kOrigin)},
        // Squared length 1.0000999 is inside the tolerance; d is kept as it is.
        {"SlightlyLongDirectionPassesUnrenormalised",
         {0.0f, 0.0f, 1.00004995f},
         {0.0f, 1.0f, 0.0f},
         Frame({1.0f, 0.0f, 0.0f}, {0.0f, 1.00004995f, 0.0f}, {0.0f, 0.0f, 1.00004995f}, kOrigin)},
        // Squared length 0.999899983 is just outside.
        {"SlightlyShortDirectionGivesIdentity",
         {0.0f, 0.0f, 0.999949992f},
         {0.0f, 1.0f, 0.0f},
         kIdentity},
        {"LongDirectionGivesIdentity", {0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, kIdentity},
        {"ZeroDirectionGivesIdentity", {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kIdentity},
        {"NaNDirectionGivesIdentity", {0.0f, kNaN, 1.0f}, {0.0f, 1.0f, 0.0f}, kIdentity},
        {"NaNUpGivesNaNAxes",
         {0.0f, 0.0f, 1.0f},
         {kNaN, 0.0f, 0.0f},
         Frame(Vector3(kNaN), Vector3(kNaN), {0.0f, 0.0f, 1.0f}, kOrigin)},
        // The cross product's squared length overflows: dividing by infinity gives zeros.
        {"InfiniteCrossLengthGivesZeroAxes",
         {0.0f, 0.0f, 1.0f},
         {0.0f, 1e30f, 0.0f},
         Frame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, kOrigin)},
    }),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Both values come from the cross product (-0, 1, 6). They are neighbouring floats, so using
// Normalize inside FrameFromDirection would change its results by one step.
TEST(FrameFromDirection, DividesWhereNormalizeMultipliesByTheReciprocal)
{
    const Vector3 d(1.0f, 0.0f, 0.0f);
    const Vector3 up(0.0f, -6.0f, 1.0f);
    const Vector3 normalised = Cross(up, d).Normalized();
    const Xform3 frame = FrameFromDirection(kOrigin, d, up);
    EXPECT_TRUE(SameFloat(0.986393929f, normalised.z));
    EXPECT_TRUE(SameFloat(0.986393869f, frame.axisX.z));
}

TEST(FrameFromDirection, AcceptsRowsOfTheFrameThatReceivesTheResult)
{
    // The exporter passes the Y axis of its current frame as up and assigns the result to that
    // frame; direction and origin may come from it too.
    Xform3 frame =
        FrameFromDirection(kOrigin, Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, -6.0f, 1.0f));
    // A separate copy, so that expected below is computed from a row that the assignment cannot
    // touch.
    const Xform3 before = frame;

    // 0.36 + 0.64 is close enough to 1 to be accepted. A rejected direction would make both
    // results the identity, and the comparison would show nothing.
    const Vector3 nextDirection(0.0f, 0.6f, 0.8f);
    const Xform3 expected = FrameFromDirection(kOrigin, nextDirection, before.axisY);
    frame = FrameFromDirection(kOrigin, nextDirection, frame.axisY);
    EXPECT_TRUE(SameFrame(expected, frame));

    // Has to be computed before the assignment below, which overwrites the three rows used as
    // input.
    const Xform3 expectedSelf = FrameFromDirection(frame.translation, frame.axisZ, frame.axisY);
    frame = FrameFromDirection(frame.translation, frame.axisZ, frame.axisY);
    EXPECT_TRUE(SameFrame(expectedSelf, frame));
}

TEST(FrameFromDirection, LeavesItsArgumentsUnchanged)
{
    const Vector3 origin = kOrigin;
    const Vector3 d(1.0f, 0.0f, 0.0f);
    const Vector3 up(0.0f, -6.0f, 1.0f);
    FrameFromDirection(origin, d, up);
    EXPECT_TRUE(SameVector(kOrigin, origin));
    EXPECT_TRUE(SameVector(Vector3(1.0f, 0.0f, 0.0f), d));
    EXPECT_TRUE(SameVector(Vector3(0.0f, -6.0f, 1.0f), up));
}

// Each index is the first one out of range: 3 for components and Matrix3 rows, 4 for Xform3 rows,
// where row 3 is the translation. In debug builds the macro runs the statement in a child process,
// so the abort does not end the test run. gtest runs suites whose names end in DeathTest before
// the others.
TEST(IndexRangeDeathTest, OutOfRangeIndicesAssertInDebugBuilds)
{
    Vector3 v(1.0f, 2.0f, 3.0f);
    Matrix3 m(0.0f);
    Xform3 frame = Xform3::Identity();
    EXPECT_DEBUG_DEATH(v.Component(3) = 0.0f, "component index out of range");
    EXPECT_DEBUG_DEATH(m.Row(3).RefX() = 0.0f, "row index out of range");
    EXPECT_DEBUG_DEATH(m.Element(3, 0) = 0.0f, "component index out of range");
    EXPECT_DEBUG_DEATH(frame.Element(0, 4) = 0.0f, "row index out of range");
}

} // namespace
} // namespace Talvane::Aurilex
