// Hairs whose answers disagree between the set-up and the motion step, through either build: the
// curves node each leaves must still be one a renderer can take.

#include "ModuleRunFixture.h"
#include "ScopedArrayByteLimit.h"

#include <gmock/gmock.h>

#include <cmath>
#include <tuple>

namespace e2e
{
namespace
{

using aurilex_host_app::LineSource;
using ::testing::ElementsAreArray;

/// A hair "Hair" of four strands of six points, strand s along y at x = s + 1, in `mode`, with
/// the given faults and updates.
std::string FourStrands(int mode, const std::string& faults, const std::string& updates = "[]")
{
    // Strand 0 comes out as [[1, 0, 0], [1, 1, 0], ... [1, 5, 0]]. Starting x at 1 and not 0
    // matters: a collapsed curve lies at x = 0, so no real strand can be mistaken for one.
    std::string strands;
    for (int s = 0; s < 4; ++s)
    {
        strands += s == 0 ? "[" : ", [";
        for (int j = 0; j < 6; ++j)
        {
            strands +=
                (j == 0 ? "[" : ", [") + std::to_string(s + 1) + ", " + std::to_string(j) + ", 0]";
        }
        strands += "]";
    }
    return R"({"objects": [{"type": "hair", "name": "Hair", "arnoldTag": {"mode": )" +
           std::to_string(mode) + R"(}, "hair": {"strands": [)" + strands + R"(]}, "faults": )" +
           faults + R"(}], "updates": )" + updates + "}";
}

struct InconsistentCase
{
    const char* name;
    // JSON object for the hair's "faults". "singlePointCounts" pairs a strand index with the count
    // answered at set-up, "bulkPointCounts" with the one answered in the motion step.
    const char* faults;
    const char* updates;
    // Limit in force during the first export only; the cases with 0 expect no allocation to fail.
    uint64_t arrayByteLimit;
    std::vector<std::string> errors; // the module's Arnold errors, in order
};

void PrintTo(const InconsistentCase& value, std::ostream* out)
{
    *out << value.name;
}

// Expected once even when the whole set-up was refused and all four strands lack a curve: only the
// first such strand is reported.
const char* const kStrand0LeftOut = "[Aurilex] Strand 0 has 6 points in this step but no curve; "
                                    "strands left out at set-up stay out";
// The sum is 2147483647 for strand 1 plus 3 * 6 for the others, 2147483665. It no longer fits a
// signed 32-bit integer, so the message is right only if the counts are added in a wider or
// unsigned type.
const char* const kImpossibleCount =
    "[Aurilex] The hair's strands count 2147483665 points, more than its 24 vertices; the curves "
    "are not set up";

// The expected texts follow from four strands of 6 points, 24 vertices in all. Counting strand 2
// as 8 gives 6 + 6 + 8 + 6 = 26, which is refused. The allocation case asks for 4 * (6 + 2) = 32
// vectors of 12 bytes, 384 bytes against a limit of 100.
const InconsistentCase kInconsistentCases[] = {
    {"Agreeing", "{}", "[]", 0, {}},
    {"RefusedAtSetupAnsweredAtStep",
     R"({"singlePointCounts": [[1, 2]]})",
     "[]",
     0,
     {"[Aurilex] Strand 1 has 6 points in this step but no curve; strands left out at set-up "
      "stay out"}},
    {"ShrinksAtStep",
     R"({"bulkPointCounts": [[1, 4]]})",
     "[]",
     0,
     {"[Aurilex] Strand 1 has 4 points in this step but 6 in its curve; curves keep the point "
      "counts they were set up with"}},
    {"GrowsPastItsPointsAtStep",
     R"({"bulkPointCounts": [[1, 9]]})",
     "[]",
     0,
     {"[Aurilex] Strand 1 has 9 points in this step but 6 in its curve; curves keep the point "
      "counts they were set up with"}},
    {"DropsToNoPointsAtStep",
     R"({"bulkPointCounts": [[1, 0]]})",
     "[]",
     0,
     {"[Aurilex] Strand 1 has 0 points in this step but 6 in its curve; curves keep the point "
      "counts they were set up with"}},
    {"BelowTheMinimumAtStepOnly",
     R"({"bulkPointCounts": [[1, 3]]})",
     "[]",
     0,
     {"[Aurilex] Strand 1 has 3 points in this step but 6 in its curve; curves keep the point "
      "counts they were set up with"}},
    {"CountedLargerAtSetup",
     R"({"singlePointCounts": [[2, 8]]})",
     "[]",
     0,
     {"[Aurilex] The hair's strands count 26 points, more than its 24 vertices; the curves are "
      "not set up",
      kStrand0LeftOut}},
    {"ImpossibleCountAtSetup",
     R"({"singlePointCounts": [[1, 2147483647]]})",
     "[]",
     0,
     {kImpossibleCount, kStrand0LeftOut}},
    {"ImpossibleCountInAnUpdate",
     "{}",
     R"([{"object": "Hair", "containsNewInterfaceHairData": 1,
          "faults": {"singlePointCounts": [[1, 2147483647]]}}])",
     0,
     {kImpossibleCount, kStrand0LeftOut}},
    {"ArraysCannotBeAllocated",
     "{}",
     "[]",
     100,
     {"AiArrayAllocate: out of memory for 32 elements x 1 keys of VECTOR",
      "[Aurilex] Arnold could not allocate the arrays of 4 curves with 32 points; the curves are "
      "not set up",
      kStrand0LeftOut}},
};

class InconsistentHair
    : public ::testing::TestWithParam<std::tuple<Build, InconsistentCase, int /* mode */>>
{
};

// Needed beside the comparison of x, which already fails for NaN or infinity there but says
// nothing about y and z.
bool Finite(const AtVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_P(InconsistentHair, LeavesCurvesThatAddUpAreFiniteAndShowTheirOwnStrand)
{
    const auto& [build, c, mode] = GetParam();
    const aurilex_host_app::SceneDesc scene = Scene(FourStrands(mode, c.faults, c.updates));
    std::unique_ptr<aurilex_host_app::HostSession> session;
    {
        // The inner scope ends the limit right after the first export, so the updates and the
        // reads below run without it. The session is declared outside in order to outlive it.
        aurilex_test::ScopedArrayByteLimit limit(c.arrayByteLimit);
        session = ExportedSession(build, scene);
    }
    ASSERT_NE(session, nullptr);
    // The export above plays no updates, so they are applied here, in scene order. For the cases
    // with "[]" the loop does nothing.
    for (const aurilex_host_app::UpdateDesc& update : scene.updates)
    {
        std::string error;
        ASSERT_TRUE(session->Update(update, &error)) << error;
    }

    std::vector<std::string> errors;
    for (const aurilex_host_app::TranscriptLine& line : session->Lines().Lines())
    {
        if (line.source == LineSource::Arnold && line.severity == AI_SEVERITY_ERROR)
            errors.push_back(line.text);
    }
    // Compares the full list in order, so an extra, missing or repeated error fails the case too.
    EXPECT_THAT(errors, ElementsAreArray(c.errors));

    const AtNode* curves = FindNode(*session, "/Hair");
    ASSERT_NE(curves, nullptr);
    const std::vector<unsigned> numPoints = UInts(curves, "num_points");
    const std::vector<unsigned> curveIds = UInts(curves, "curve_id");
    const std::vector<AtVector> points = Vectors(curves, "points");
    const std::vector<float> radii = Floats(curves, "radius");
    ASSERT_EQ(curveIds.size(), numPoints.size());
    // Two cursors, because the arrays advance at different rates: a curve of 8 points uses 8 slots
    // but only 6 radii.
    size_t slot = 0;
    size_t radius = 0;
    for (size_t k = 0; k < numPoints.size(); ++k)
    {
        SCOPED_TRACE("curve " + std::to_string(k));
        // A strand needs at least 4 points and gets 2 added ends. This check must come first: it
        // keeps the unsigned numPoints[k] - 2 below from wrapping, and with the two bounds checks
        // it guarantees that radii[radius] exists.
        ASSERT_GE(numPoints[k], 4u + 2u);
        ASSERT_LE(slot + numPoints[k], points.size());
        ASSERT_LE(radius + numPoints[k] - 2, radii.size());
        // A collapsed curve sits at the origin with radius 0; any other shows its strand only.
        const bool collapsed = radii[radius] == 0.0f;
        for (unsigned j = 0; j < numPoints[k]; ++j, ++slot)
        {
            // The id, not the position k, names the strand: once a strand is left out, the curves
            // after it move up. A curve with id 2 must have x = 3 wherever it stands. The loop
            // covers the added end points as well.
            const float x = collapsed ? 0.0f : static_cast<float>(curveIds[k] + 1);
            EXPECT_EQ(points[slot].x, x) << "slot " << j;
            EXPECT_TRUE(Finite(points[slot])) << "slot " << j;
        }
        // Written as j + 2 < count so that nothing is subtracted from an unsigned value. The
        // strands carry no widths; their visible curves are expected to have radius 0.5.
        for (unsigned j = 0; j + 2 < numPoints[k]; ++j, ++radius)
            EXPECT_EQ(radii[radius], collapsed ? 0.0f : 0.5f) << "radius " << j;
    }
    // The cursors must end exactly at the array sizes, so no elements are left that belong to no
    // curve. With no curves at all, this demands empty arrays.
    EXPECT_EQ(slot, points.size());
    EXPECT_EQ(radius, radii.size());
    if (mode == 2)
    {
        const std::vector<AtVector> orientations = Vectors(curves, "orientations");
        // Oriented curves need one orientation per control point, added ends included, unlike the
        // radii.
        EXPECT_EQ(orientations.size(), points.size());
        for (const AtVector& v : orientations)
            EXPECT_TRUE(Finite(v));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, InconsistentHair,
                         ::testing::Combine(::testing::ValuesIn(kBuilds),
                                            ::testing::ValuesIn(kInconsistentCases),
                                            ::testing::Values(0, 2)),
                         [](const auto& info)
                         {
                             // Gives names such as "R21ShrinksAtStepOriented". All three parts are
                             // needed to keep the names unique across builds, cases and modes.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name +
                                    (std::get<2>(info.param) == 2 ? "Oriented" : "Ribbon");
                         });

} // namespace
} // namespace e2e
