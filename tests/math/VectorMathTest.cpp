/*
 * Pins the single-precision results of the vector and matrix functions bit by bit, including the
 * sign of zeros, the order in which products are summed, and what NaN, infinity and overflow turn
 * into. Single TEST bodies cover construction, memory layout, matrix products and in-place
 * operations. Functions with many edge inputs use tables instead: a case struct holds inputs and
 * expected result, an INSTANTIATE_TEST_SUITE_P list feeds it in, and one TEST_P body checks each
 * entry through GetParam. Tests share constants but no mutable state, so they may run in any
 * order. Many expected values hold only if products are rounded before they are added, so a build
 * that fuses them can fail here.
 */
#include "FloatBits.h"

#include <cstring>

namespace Talvane::Aurilex
{
namespace
{

using Testing::Bits;
using Testing::Identity3;
using Testing::kInf;
using Testing::kNaN;
using Testing::MatrixFromRows;
using Testing::SameFloat;
using Testing::SameMatrix;
using Testing::SameVector;

// Names each table entry after its own name field instead of an index, for any case struct that
// has one. GoogleTest accepts only letters, digits and underscores here, and a name may not repeat
// within a suite.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Construction, layout and access

TEST(Vector3Construction, OneFloatFillsAllThreeAndThreeFloatsKeepTheirOrder)
{
    // Filling with -0.0 rather than 0.0 means that a component left at a default +0.0 would show
    // up by its sign.
    EXPECT_TRUE(SameVector(Vector3(-0.0f, -0.0f, -0.0f), Vector3(-0.0f)));
    const Vector3 v(1.0f, -0.0f, kInf);
    EXPECT_TRUE(SameFloat(1.0f, GetX(v)));
    EXPECT_TRUE(SameFloat(-0.0f, GetY(v)));
    EXPECT_TRUE(SameFloat(kInf, GetZ(v)));
}

TEST(Vector3Construction, ConstantsArePositiveZeroAndUnitX)
{
    // The sign matters to callers: adding -0.0 to +0.0 gives +0.0, so a sum started from Zero()
    // never ends as -0.0 when its terms are all zeros.
    EXPECT_TRUE(SameVector(Vector3(0.0f, 0.0f, 0.0f), Vector3::Zero()));
    EXPECT_TRUE(SameVector(Vector3(1.0f, 0.0f, 0.0f), Vector3::UnitX()));
}

TEST(Vector3Access, ComponentsAndReferencesAddressXYZInOrder)
{
    Vector3 v(1.0f, 2.0f, 3.0f);
    // Mixes indexed and named access on purpose: x is set to 4 by index and then raised to 5 by
    // RefX, y is replaced by 5, and z goes from 3 to 4. Both routes must reach the same storage
    // for the checks below to hold.
    v.Component(0) = 4.0f;
    v.RefY() = 5.0f;
    v.RefZ() += 1.0f;
    v.RefX() += 1.0f;
    const Vector3& c = v;
    EXPECT_TRUE(SameFloat(5.0f, c.Component(0)));
    EXPECT_TRUE(SameFloat(5.0f, c.Component(1)));
    EXPECT_TRUE(SameFloat(4.0f, c.Component(2)));
}

TEST(Vector3Layout, PackedArrayReadsAsConsecutiveFloats)
{
    const float raw[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    Vector3 points[2];
    // Copies 24 bytes over both vectors, so the second one reads 4, 5, 6 only if a Vector3 is
    // exactly three floats with no padding. With a fourth, padding float it would start at 5.
    std::memcpy(points, raw, sizeof raw);
    EXPECT_TRUE(SameVector(Vector3(4.0f, 5.0f, 6.0f), points[1]));
}

TEST(Matrix3Construction, OneFloatFillsAllNineElementsNotTheDiagonal)
{
    // Guards against reading Matrix3(s) as s times the identity, a common convention elsewhere:
    // the off-diagonal elements must be 2 as well.
    const Matrix3 m(2.0f);
    for (uint32_t j = 0; j < 3; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(SameFloat(2.0f, m.Element(i, j))) << i << "," << j;
        }
    }
}

TEST(Matrix3Access, ElementTakesColumnThenRowAtFloat3JPlusI)
{
    Matrix3 m;
    for (uint32_t j = 0; j < 3; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            // The value encodes its own position, so a swap of the indices cannot go unnoticed:
            // column 2 of row 1 holds 12 and must be found at raw[3 * 1 + 2], that is raw[5],
            // while column 1 of row 2 holds 21 at raw[7].
            m.Element(i, j) = static_cast<float>(10 * j + i);
        }
    }
    float raw[9];
    std::memcpy(raw, &m, sizeof raw);
    for (uint32_t j = 0; j < 3; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(SameFloat(static_cast<float>(10 * j + i), raw[3 * j + i]));
        }
    }
}

TEST(Matrix3Access, RowIsAWritableViewInsideTheMatrix)
{
    Matrix3 m(0.0f);
    // Writes through the row and reads back through Element: z of row 1 is column 2, row 1. If Row
    // returned a copy, the element would still be 0.
    m.Row(1).RefZ() = 7.0f;
    m.Row(2) = Vector3(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(SameFloat(7.0f, m.Element(2, 1)));
    EXPECT_TRUE(SameFloat(1.0f, m.Element(0, 2)));
    const Matrix3& c = m;
    // Equal addresses show that the const and the non-const access both refer to the matrix
    // itself, not to a temporary.
    EXPECT_EQ(&c.Row(2), &m.Row(2));
    EXPECT_TRUE(SameVector(Vector3(1.0f, 2.0f, 3.0f), c.Row(2)));
}

// Matrix3 in-place operations

TEST(Matrix3InPlace, SetIdentityOverwritesEveryElementWithPositiveZeros)
{
    // Starting from NaN exposes any element that SetIdentity skips, and also any zero made by
    // multiplying the old value, since NaN * 0 is NaN.
    Matrix3 m(kNaN);
    m.SetIdentity();
    EXPECT_TRUE(
        SameMatrix(MatrixFromRows({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), m));
}

TEST(Matrix3InPlace, FillScaleAndAddWorkElementByElement)
{
    Matrix3 m(kNaN);
    m.Fill(-0.0f);
    EXPECT_TRUE(SameMatrix(Matrix3(-0.0f), m));

    Matrix3 a = MatrixFromRows({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f});
    a.ScaleInPlace(-2.0f);
    EXPECT_TRUE(SameMatrix(
        MatrixFromRows({-2.0f, -4.0f, -6.0f}, {-8.0f, -10.0f, -12.0f}, {-14.0f, -16.0f, -18.0f}),
        a));
    // The added diagonal cancels the scaled one exactly (-2 + 2, -10 + 10, -18 + 18). A sum of
    // opposite values is +0.0 in the default rounding mode, so the expected zeros are positive.
    a.AddInPlace(MatrixFromRows({2.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 18.0f}));
    EXPECT_TRUE(SameMatrix(
        MatrixFromRows({0.0f, -4.0f, -6.0f}, {-8.0f, 0.0f, -12.0f}, {-14.0f, -16.0f, 0.0f}), a));
}

// Vector products and differences

struct BinaryVectorCase
{
    const char* name;
    Vector3 a;
    Vector3 b;
    Vector3 expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure; without it the struct would be dumped as raw bytes. The other case structs have one for
// the same reason.
void PrintTo(const BinaryVectorCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrossTest : public ::testing::TestWithParam<BinaryVectorCase>
{
};

// Components follow the usual right-handed formula, each a difference of two products. For (1, 2,
// 3) and (4, 5, 6): x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3.
TEST_P(CrossTest, RoundsEachProductBeforeTheDifference)
{
    const BinaryVectorCase& c = GetParam();
    EXPECT_TRUE(SameVector(c.expected, Cross(c.a, c.b)));
}

// (1 + 2^-12)^2 is not a float: a fused product-difference would leave 2^-24 instead of 0.
constexpr float kOnePlus = 1.0f + 1.0f / 4096.0f;

// The last case tells the two kinds of zero apart: y is 1*0 - (-0*0) = 0 - (-0) = +0, while z is
// -0*1 - 0*0 = -0 - 0 = -0. Adding a +0 anywhere in the sum would lose the sign of z.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossTest,
    ::testing::ValuesIn(std::vector<BinaryVectorCase>{
        {"XCrossYIsZ", {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {"YCrossXIsMinusZ", {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {"GeneralCase", {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {-3.0f, 6.0f, -3.0f}},
        {"ParallelUnroundableProductsCancelExactly",
         {kOnePlus, kOnePlus, kOnePlus},
         {kOnePlus, kOnePlus, kOnePlus},
         {0.0f, 0.0f, 0.0f}},
        {"NegativeZeroProductsGivePositiveZeroDifference",
         {-0.0f, 0.0f, 1.0f},
         {0.0f, 1.0f, 0.0f},
         {-1.0f, 0.0f, -0.0f}},
    }),
    CaseName<BinaryVectorCase>);

struct DotCase
{
    const char* name;
    Vector3 a;
    Vector3 b;
    float expected;
};

void PrintTo(const DotCase& c, std::ostream* os)
{
    *os << c.name;
}

class DotTest : public ::testing::TestWithParam<DotCase>
{
};

// Both argument orders must give the same bits. That holds because each product commutes, and the
// products are still added in the order x, y, z.
TEST_P(DotTest, SumsFromPositiveZeroInXYZOrder)
{
    const DotCase& c = GetParam();
    EXPECT_TRUE(SameFloat(c.expected, Dot(c.a, c.b)));
    EXPECT_TRUE(SameFloat(c.expected, Dot(c.b, c.a)));
}

// In the first case all three products are -0. Adding them to each other alone would give -0, so
// the expected +0 proves that the sum starts at +0. The plain case is 4 - 10 + 18 = 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, DotTest,
    ::testing::ValuesIn(std::vector<DotCase>{
        {"NegativeZeroProductsSumToPositiveZero", {-1.0f, -1.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
        {"Plain", {1.0f, 2.0f, 3.0f}, {4.0f, -5.0f, 6.0f}, 12.0f},
        // 1e8 + 1 rounds back to 1e8 before -1e8 is added; another order would keep the 1.
        {"AddsXThenYThenZ", {1e8f, 1.0f, -1e8f}, {1.0f, 1.0f, 1.0f}, 0.0f},
        {"InfinityTimesZeroIsNaN", {kInf, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, kNaN},
    }),
    CaseName<DotCase>);

// The second argument is taken from the first: 1 - 4 = -3. Also, -0 - 0 stays -0 while 0 - 0 is
// +0, so the result may not pass through a sum started at +0.
TEST(VectorDifference, SubtractsComponentWiseKeepingSignedZeros)
{
    EXPECT_TRUE(
        SameVector(Vector3(-0.0f, 0.0f, -3.0f),
                   VectorDifference(Vector3(-0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 4.0f))));
}

// Matrix products

const Matrix3 kCounting =
    MatrixFromRows({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f});

// The result is v.x * row 0 + v.y * row 1 + v.z * row 2. A unit vector therefore picks out a row;
// with the matrix transposed, unit x would give the column (1, 4, 7) instead of (1, 2, 3).
TEST(MatrixTimesVector, TreatsTheVectorAsARowVectorTimesTheMatrix)
{
    EXPECT_TRUE(SameVector(Vector3(1.0f, 2.0f, 3.0f),
                           MatrixTimesVector(kCounting, Vector3(1.0f, 0.0f, 0.0f))));
    EXPECT_TRUE(SameVector(Vector3(4.0f, 5.0f, 6.0f),
                           MatrixTimesVector(kCounting, Vector3(0.0f, 1.0f, 0.0f))));
    // 1 * row 0 + 2 * row 1 - 1 * row 2.
    EXPECT_TRUE(SameVector(Vector3(2.0f, 4.0f, 6.0f),
                           MatrixTimesVector(kCounting, Vector3(1.0f, 2.0f, -1.0f))));
}

TEST(MatrixTimesVector, ReturnsRowZeroForUnitXWithNegativeZerosMadePositive)
{
    // Rows 1 and 2 are all -0, so their products with 0 are -0 too and cannot turn row 0's -0
    // positive. Only the +0 that the sum starts from does that.
    const Matrix3 m =
        MatrixFromRows({-0.0f, 2.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f});
    EXPECT_TRUE(
        SameVector(Vector3(0.0f, 2.0f, 0.0f), MatrixTimesVector(m, Vector3(1.0f, 0.0f, 0.0f))));
}

TEST(MatrixTimesMatrix, AppliesTheSecondArgumentFirst)
{
    // A shears x into y; B swaps rows 0 and 1. The product is B * A: B's rows carried through A.
    const Matrix3 a = MatrixFromRows({1.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    const Matrix3 b = MatrixFromRows({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    // The order of the arguments is easy to get wrong. Taken the other way round, row 0 would be 1
    // * (0, 1, 0) + 2 * (1, 0, 0) = (2, 1, 0) instead of (0, 1, 0).
    const Matrix3 product = MatrixTimesMatrix(a, b);
    EXPECT_TRUE(SameMatrix(
        MatrixFromRows({0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), product));
    // Ties the two functions together: each row of the product must carry the same bits as that
    // row of b put through MatrixTimesVector, so a change to the summing in one has to be made in
    // the other.
    for (uint32_t r = 0; r < 3; ++r)
    {
        EXPECT_TRUE(SameVector(MatrixTimesVector(a, b.Row(r)), product.Row(r)));
    }
}

// Multiplying by the identity is therefore not a bitwise copy: every element is a sum begun at +0,
// which keeps non-zero values exactly but drops the sign of a zero.
TEST(MatrixTimesMatrix, IdentityOnEitherSideGivesTheOtherWithNegativeZerosMadePositive)
{
    const Matrix3 withZeros =
        MatrixFromRows({-0.0f, 2.0f, 3.0f}, {4.0f, -0.0f, 6.0f}, {7.0f, 8.0f, -0.0f});
    const Matrix3 expected =
        MatrixFromRows({0.0f, 2.0f, 3.0f}, {4.0f, 0.0f, 6.0f}, {7.0f, 8.0f, 0.0f});
    EXPECT_TRUE(SameMatrix(expected, MatrixTimesMatrix(withZeros, Identity3())));
    EXPECT_TRUE(SameMatrix(expected, MatrixTimesMatrix(Identity3(), withZeros)));
}

// Products of mixed magnitude and sign whose three-term sums round differently in every other
// order. The expected bits were worked out apart from this code: in exact rational arithmetic,
// each product and each sum rounded to single precision (nearest, ties to even) before the next,
// summed from +0.0 over rows 0, 1, 2; a C program built with -ffp-contract=off agreed. Summed from
// row 2 back to row 0, every element below would land one or two units in the last place away.
const Matrix3 kMixedMagnitudes =
    MatrixFromRows({-1.4f, -7.7f, 0.073f}, {-8700.0f, -12.0f, -0.097f}, {-65.0f, 13.0f, -4300.0f});

// Orders 0, 1, 2 and 1, 0, 2 agree because adding the first product to +0 is exact and the first
// rounded sum then has the same two terms either way.
TEST(MatrixTimesVector, AddsTheRowsFromPositiveZeroInRowOrder)
{
    // Reversed: (3657.32007, 307.730011, -108789.664). Rows 0, 2, 1 change the last two
    // components, so any order other than 0, 1, 2 (or 1, 0, 2, which rounds the same) shows.
    EXPECT_TRUE(SameVector(Vector3(3657.31982f, 307.72998f, -108789.672f),
                           MatrixTimesVector(kMixedMagnitudes, Vector3(3.7f, -0.61f, 25.3f))));
}

TEST(MatrixTimesMatrix, AddsEachElementsProductsInRowOrder)
{
    // Row 0 is the vector of the test above, so row 0 of the expected product repeats that test's
    // result. The other two rows add sums that also round differently when reversed.
    const Matrix3 b =
        MatrixFromRows({3.7f, -0.61f, 25.3f}, {-0.13f, 0.021f, -1.8f}, {7.0f, 0.23f, -38.0f});
    // Reversed: rows (3657.32007, 307.730011, -108789.664), (-65.5179977, -22.651001,
    // 7739.98877) and (459.200012, -550.660034, 163400.5).
    EXPECT_TRUE(SameMatrix(MatrixFromRows({3657.31982f, 307.72998f, -108789.672f},
                                          {-65.5179901f, -22.6509991f, 7739.98828f},
                                          {459.199951f, -550.659973f, 163400.484f}),
                           MatrixTimesMatrix(kMixedMagnitudes, b)));
}

TEST(MatrixScalarAndSum, WorkElementByElementInEitherArgumentOrder)
{
    const Matrix3 scaled = MatrixTimesScalar(kCounting, -0.5f);
    EXPECT_TRUE(SameMatrix(
        MatrixFromRows({-0.5f, -1.0f, -1.5f}, {-2.0f, -2.5f, -3.0f}, {-3.5f, -4.0f, -4.5f}),
        scaled));
    EXPECT_TRUE(SameMatrix(scaled, ScalarTimesMatrix(-0.5f, kCounting)));
    // Every element of kCounting is positive, so the sign of the zero factor alone decides the
    // sign of the result. A -0 factor must give -0, which shows that scaling, unlike the matrix
    // products, adds nothing to +0.
    EXPECT_TRUE(SameMatrix(Matrix3(0.0f), MatrixTimesScalar(kCounting, 0.0f)));
    EXPECT_TRUE(SameMatrix(Matrix3(-0.0f), ScalarTimesMatrix(-0.0f, kCounting)));

    EXPECT_TRUE(
        SameMatrix(MatrixFromRows({0.5f, 1.0f, 1.5f}, {2.0f, 2.5f, 3.0f}, {3.5f, 4.0f, 4.5f}),
                   MatrixSum(kCounting, scaled)));
    // In a sum of zeros, -0 + 0 is +0, in contrast to the scaling above.
    EXPECT_TRUE(SameMatrix(Matrix3(0.0f), MatrixSum(Matrix3(-0.0f), Matrix3(0.0f))));
}

// NearlyEqual

struct NearlyEqualCase
{
    const char* name;
    float a;
    float b;
    float tolerance;
    bool expected;
};

void PrintTo(const NearlyEqualCase& c, std::ostream* os)
{
    *os << c.name;
}

class NearlyEqualTest : public ::testing::TestWithParam<NearlyEqualCase>
{
};

TEST_P(NearlyEqualTest, IsTrueOnlyStrictlyInsideTheTolerance)
{
    const NearlyEqualCase& c = GetParam();
    EXPECT_EQ(c.expected, NearlyEqual(c.a, c.b, c.tolerance));
}

// The difference must lie strictly between minus and plus the tolerance. 1.0001f is really 1 + 839
// * 2^-23, about 1.000166e-4 above 1, so it falls outside 1e-4, while 0.75 - 1 = -0.25 lies inside
// 0.5. A zero tolerance rejects even equal values. Equal infinities are rejected because inf - inf
// is NaN, and comparisons with NaN are false.
INSTANTIATE_TEST_SUITE_P(Cases, NearlyEqualTest,
                         ::testing::ValuesIn(std::vector<NearlyEqualCase>{
                             {"HalfTheToleranceAbove", 1.00005f, 1.0f, 1e-4f, true},
                             {"SingleDifferenceJustAboveTolerance", 1.0001f, 1.0f, 1e-4f, false},
                             {"DifferenceEqualToToleranceIsOutside", 1.5f, 1.0f, 0.5f, false},
                             {"DifferenceEqualToMinusToleranceIsOutside", 0.5f, 1.0f, 0.5f, false},
                             {"JustInsideBelow", 0.75f, 1.0f, 0.5f, true},
                             {"ZeroToleranceIsAlwaysFalse", 1.0f, 1.0f, 0.0f, false},
                             {"NegativeToleranceIsFalse", 1.0f, 1.0f, -1.0f, false},
                             {"NaNValueIsFalse", kNaN, 1.0f, 1.0f, false},
                             {"NaNToleranceIsFalse", 1.0f, 1.0f, kNaN, false},
                             {"InfiniteToleranceHoldsFiniteValues", 1e30f, -1e30f, kInf, true},
                             {"EqualInfinitiesDifferByNaN", kInf, kInf, kInf, false},
                         }),
                         CaseName<NearlyEqualCase>);

// RotateAboutAxis

struct RotateCase
{
    const char* name;
    Vector3 v;
    // Used as given, not normalised: its length changes the result, so a caller who wants a pure
    // rotation must pass a unit vector.
    Vector3 axis;
    float angle;
    Vector3 expected;
};

void PrintTo(const RotateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RotateAboutAxisTest : public ::testing::TestWithParam<RotateCase>
{
};

TEST_P(RotateAboutAxisTest, GivesTheExactBits)
{
    const RotateCase& c = GetParam();
    EXPECT_TRUE(SameVector(c.expected, RotateAboutAxis(c.v, c.axis, c.angle)));
}

// The float nearest to pi/2, in radians. It is not exact: its cosine is about -4.4e-8, which is
// too small to move 1 - cos away from 1 in single precision, so the quarter-turn cases can expect
// whole numbers.
constexpr float kQuarterTurn = 1.5707964f;

INSTANTIATE_TEST_SUITE_P(
    Cases, RotateAboutAxisTest,
    ::testing::ValuesIn(std::vector<RotateCase>{
        {"PositiveAngleTurnsClockwiseAboutTheAxisTip",
         {1.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 1.0f},
         kQuarterTurn,
         {0.0f, -1.0f, 0.0f}},
        {"NegativeQuarterTurnTakesYToMinusX",
         {0.0f, 1.0f, 0.0f},
         {0.0f, 0.0f, 1.0f},
         -kQuarterTurn,
         {-1.0f, 0.0f, 0.0f}},
        {"AxisLengthIsNotTakenOut",
         {1.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 2.0f},
         kQuarterTurn,
         {-3.0f, -2.0f, 0.0f}},
        {"ZeroAngleKeepsVExceptNegativeZero",
         {-0.0f, 2.0f, -3.0f},
         {0.3f, 0.4f, 0.5f},
         0.0f,
         {0.0f, 2.0f, -3.0f}},
        {"ZeroAxisIsTheIdentity",
         {1.0f, -0.0f, 5.0f},
         {0.0f, 0.0f, 0.0f},
         2.5f,
         {1.0f, 0.0f, 5.0f}},
        {"VectorAlongTheAxisIsUnchanged",
         {0.0f, 0.0f, 1.0f},
         {0.0f, 0.0f, 1.0f},
         1.0f,
         {0.0f, 0.0f, 1.0f}},
        // At this angle the platform's sine is 1 and 1 - cos rounds to 1, so T = (I + K) + K * K.
        // Each sum of K * K holds a zero product and cannot depend on its order; the final
        // product does. Worked out like the matrix products above (reversed it would give
        // (-46.5888519, 0.814560533, 3.72304058)).
        {"FinalProductAddsTheRowsInOrder",
         {0.29f, 0.57f, -0.53f},
         {-0.69f, 8.6f, -8.1f},
         kQuarterTurn,
         {-46.5888557f, 0.814559937f, 3.72304153f}},
        {"NaNAngleGivesNaN", {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, kNaN, Vector3(kNaN)},
        {"InfiniteAngleGivesNaN", {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, kInf, Vector3(kNaN)},
    }),
    CaseName<RotateCase>);

TEST(RotateAboutAxis, LeavesItsArgumentsUnchanged)
{
    const Vector3 v(1.0f, 0.0f, 0.0f);
    const Vector3 axis(0.0f, 0.0f, 1.0f);
    Vector3 result = RotateAboutAxis(v, axis, kQuarterTurn);
    EXPECT_TRUE(SameVector(Vector3(1.0f, 0.0f, 0.0f), v));
    EXPECT_TRUE(SameVector(Vector3(0.0f, 0.0f, 1.0f), axis));
    // The caller may feed a result back as its own input.
    result = RotateAboutAxis(result, axis, kQuarterTurn);
    // Two clockwise quarter turns make a half turn: (1, 0, 0) goes to (0, -1, 0) and then to (-1,
    // 0, 0).
    EXPECT_TRUE(SameVector(Vector3(-1.0f, 0.0f, 0.0f), result));
}

// Lengths and normalisation

struct LengthCase
{
    const char* name;
    Vector3 v;
    float lengthSquared;
    float length;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class LengthTest : public ::testing::TestWithParam<LengthCase>
{
};

// The squares are summed as floats, so the length inherits their limits: 1e20 squared exceeds the
// largest float and the length is infinite although 1e20 itself is representable, and three
// components of 1e-30 have length 0.
TEST_P(LengthTest, SquaresSumInSingleAndRootIsRoundedFromDouble)
{
    const LengthCase& c = GetParam();
    EXPECT_TRUE(SameFloat(c.lengthSquared, c.v.LengthSquared()));
    EXPECT_TRUE(SameFloat(c.length, c.v.Length()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthTest,
    ::testing::ValuesIn(std::vector<LengthCase>{
        {"ThreeFourFive", {3.0f, 0.0f, -4.0f}, 25.0f, 5.0f},
        {"NegativeZerosGivePositiveZero", {-0.0f, -0.0f, -0.0f}, 0.0f, 0.0f},
        {"TwoIsRoundedOnce", {1.0f, 1.0f, 0.0f}, 2.0f, 1.41421354f},
        {"SquareOverflowIsInfinite", {1e20f, 0.0f, 0.0f}, kInf, kInf},
        {"SquareUnderflowIsZero", {1e-30f, 1e-30f, 1e-30f}, 0.0f, 0.0f},
        {"NaNComponentIsNaN", {0.0f, kNaN, 0.0f}, kNaN, kNaN},
        // 1e8 + 4 ties back to 1e8 twice; adding 4 + 4 first would reach 100000008.
        {"AddsSquaresXThenYThenZ", {1e4f, 2.0f, 2.0f}, 1e8f, 10000.0f},
    }),
    CaseName<LengthCase>);

struct SetLengthCase
{
    const char* name;
    Vector3 v;
    float length;
    Vector3 expected;
};

void PrintTo(const SetLengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetLengthTest : public ::testing::TestWithParam<SetLengthCase>
{
};

// A usable vector is scaled by length over its own length: (3, 0, 4) has length 5, so 10 gives
// factor 2 and (6, 0, 8). A vector of zero or infinite length is replaced by unit x first, so its
// direction is lost. The factor also reaches zero components, hence the -0 results for negative
// lengths.
TEST_P(SetLengthTest, ScalesByOneFactorOrStartsFromUnitX)
{
    const SetLengthCase& c = GetParam();
    Vector3 v = c.v;
    Vector3& returned = v.SetLength(c.length);
    // Comparing addresses makes sure the call returns the vector itself, so that chained calls act
    // on it and not on a copy.
    EXPECT_EQ(&v, &returned);
    EXPECT_TRUE(SameVector(c.expected, v));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetLengthTest,
    ::testing::ValuesIn(std::vector<SetLengthCase>{
        {"ScalesToTheLength", {3.0f, 0.0f, 4.0f}, 10.0f, {6.0f, 0.0f, 8.0f}},
        {"ZeroVectorBecomesLengthAlongXWithSignedZeros",
         {0.0f, 0.0f, 0.0f},
         -2.0f,
         {-2.0f, -0.0f, -0.0f}},
        {"NegativeLengthReverses", {3.0f, 0.0f, 4.0f}, -5.0f, {-3.0f, -0.0f, -4.0f}},
        {"InfiniteLengthVectorStartsFromUnitX", {kInf, 1.0f, 0.0f}, 3.0f, {3.0f, 0.0f, 0.0f}},
        {"NaNLengthGivesNaN", {3.0f, 0.0f, 4.0f}, kNaN, Vector3(kNaN)},
        {"NaNLengthOnZeroVectorGivesNaN", {0.0f, 0.0f, 0.0f}, kNaN, Vector3(kNaN)},
    }),
    CaseName<SetLengthCase>);

// Shared by the tests of Normalize and of PerpendicularUnit, which both map one vector to one
// vector.
struct NormalizeCase
{
    const char* name;
    Vector3 v;
    Vector3 expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(NormalizeTest, MultipliesByTheReciprocalOfTheLength)
{
    const NormalizeCase& c = GetParam();
    // A const copy, so Normalized must be callable on a const vector and must leave it as it was;
    // Normalize then has to produce the same bits in place.
    const Vector3 original = c.v;
    EXPECT_TRUE(SameVector(c.expected, original.Normalized()));
    EXPECT_TRUE(SameVector(c.v, original));
    Vector3 v = c.v;
    Vector3& returned = v.Normalize();
    EXPECT_EQ(&v, &returned);
    EXPECT_TRUE(SameVector(c.expected, v));
}

// Zero and infinite lengths fall back to unit x whatever the direction was: an infinite y
// component still gives x. Callers therefore never get a zero vector back, but cannot tell a
// fallback from a true result. NaN does not trigger the fallback and spreads to all components.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::ValuesIn(std::vector<NormalizeCase>{
        {"ZeroBecomesUnitX", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"NegativeZeroBecomesUnitX", {-0.0f, -0.0f, -0.0f}, {1.0f, 0.0f, 0.0f}},
        {"OverflowingSquareBecomesUnitX", {1e20f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"InfiniteComponentBecomesUnitX", {0.0f, -kInf, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"NaNComponentMakesAllNaN", {kNaN, 0.0f, 0.0f}, Vector3(kNaN)},
        {"ThreeZeroFour", {3.0f, 0.0f, 4.0f}, {0.600000024f, 0.0f, 0.800000012f}},
        // 6 / sqrt(37) would be 0.986393869: the reciprocal is rounded first.
        {"ReciprocalNotDivision", {0.0f, 1.0f, 6.0f}, {0.0f, 0.164398983f, 0.986393929f}},
        {"UnitStaysUnit", {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
    }),
    CaseName<NormalizeCase>);

class PerpendicularUnitTest : public ::testing::TestWithParam<NormalizeCase>
{
};

// The result is (-y, x, 0) normalised: (6, -1, 5) becomes (1, 6, 0) / sqrt(37), about (0.164,
// 0.986, 0). It is perpendicular to the whole input, since its z is 0.
TEST_P(PerpendicularUnitTest, TurnsTheXYProjectionAQuarterCounterClockwise)
{
    const NormalizeCase& c = GetParam();
    EXPECT_TRUE(SameVector(c.expected, PerpendicularUnit(c.v)));
}

// The float nearest 0.001 is just above the double 0.001; the next float down is below it.
const float kNearestMilli = 0.001f;
const float kBelowMilli = std::nextafter(0.001f, 0.0f);

// The fallback to unit x depends on |x| + |y|: 0.0004 + 0.0005 = 0.0009 is below a thousandth and
// falls back, while 0.001f on one axis does not. After a fallback the result need not be
// perpendicular to the input. NaN in x is not below the limit, so it goes through and makes the
// result NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerpendicularUnitTest,
    ::testing::ValuesIn(std::vector<NormalizeCase>{
        {"XGivesNegativeZeroAndY", {1.0f, 0.0f, 0.0f}, {-0.0f, 1.0f, 0.0f}},
        {"YGivesMinusX", {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"ZIsNotRead", {6.0f, -1.0f, 5.0f}, {0.164398983f, 0.986393929f, 0.0f}},
        {"ShortProjectionGivesUnitX", {0.0004f, 0.0005f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {"SumAtNearestFloatToThousandthOnYKeepsPerpendicular",
         {0.0f, kNearestMilli, 1.0f},
         {-1.0f, 0.0f, 0.0f}},
        {"SumAtNearestFloatToThousandthOnXKeepsPerpendicular",
         {kNearestMilli, 0.0f, 0.0f},
         {-0.0f, 1.0f, 0.0f}},
        {"SumJustBelowThousandthGivesUnitX", {kBelowMilli, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"NaNInZOnlyIsIgnored", {0.0f, 0.0f, kNaN}, {1.0f, 0.0f, 0.0f}},
        {"NaNInXMakesAllNaN", {kNaN, 0.0f, 0.0f}, Vector3(kNaN)},
        {"OverflowingProjectionGivesUnitX", {3e38f, 3e38f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    }),
    CaseName<NormalizeCase>);

// Vector3 in-place arithmetic

TEST(Vector3InPlace, FillScaleAndSubtractReturnTheVector)
{
    Vector3 v(kNaN);
    EXPECT_EQ(&v, &v.Fill(-0.0f));
    EXPECT_TRUE(SameVector(Vector3(-0.0f), v));
    v = Vector3(1.0f, -2.0f, 0.0f);
    EXPECT_EQ(&v, &v.ScaleInPlace(-3.0f));
    EXPECT_TRUE(SameVector(Vector3(-3.0f, 6.0f, -0.0f), v));
    // Follows the signs of zero through two steps: scaling by -3 turned z from +0 into -0, and -0
    // - 0 keeps it, whereas x becomes -3 - (-3) = +0.
    EXPECT_EQ(&v, &v.SubtractInPlace(Vector3(-3.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(SameVector(Vector3(0.0f, 5.0f, -0.0f), v));
}

TEST(Vector3InPlace, DivideMakesThreeDivisionsNotAReciprocalProduct)
{
    // 5 * (1/3) would round to 1.66666675, 7 * (1/3) and 10 * (1/3) to ...349.
    Vector3 v(5.0f, 7.0f, 10.0f);
    EXPECT_EQ(&v, &v.DivideInPlace(3.0f));
    EXPECT_TRUE(SameVector(Vector3(1.66666663f, 2.33333325f, 3.33333325f), v));
}

// Division has no fallback, unlike Normalize and SetLength: the IEEE results are passed on, with 0
// / 0 giving NaN, so a caller that may hold a zero divisor has to test for it first.
TEST(Vector3InPlace, DivideByZeroGivesInfinitiesAndNaN)
{
    Vector3 v(1.0f, -1.0f, 0.0f);
    v.DivideInPlace(0.0f);
    EXPECT_TRUE(SameVector(Vector3(kInf, -kInf, kNaN), v));
}

} // namespace
} // namespace Talvane::Aurilex
