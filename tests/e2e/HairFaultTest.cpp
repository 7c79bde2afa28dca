// The stand-in hair's failure switches, end to end through either build: missing interfaces,
// a hair object that does not answer, providers without deleters, queries that fail per strand.

#include "ModuleRunFixture.h"

#include <gmock/gmock.h>

namespace e2e
{
namespace
{

using aurilex_standin::ReleasedInterface;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

/// A hair object "Hair" of two four-point strands with the given faults, exported with two
/// motion steps.
std::string FaultyHair(const std::string& faults)
{
    // The faults are given as a JSON object and pasted in as they are, so "{}" means a hair
    // without faults. With two steps an export makes three calls that need the hair: the key
    // preparation and the steps.
    return R"({"motion": {"keys": 1, "steps": 2}, "objects": [{"type": "hair", "name": "Hair",
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]],
                             [[1, 0, 0], [1, 1, 0], [1, 2, 0], [1, 3, 0]]]},
        "faults": )" +
           faults + "}]}";
}

/// A way for the hair interface to be missing, and the reason the module logs.
struct MissingHairCase
{
    const char* name;
    // A JSON object for FaultyHair, holding the one switch that makes the interface unavailable.
    const char* faults;
    const char* logLine;
};

void PrintTo(const MissingHairCase& value, std::ostream* out)
{
    *out << value.name;
}

class MissingHair : public ::testing::TestWithParam<std::tuple<Build, MissingHairCase>>
{
};

TEST_P(MissingHair, EveryCallThatNeedsTheHairLogsOneLineAndTheNodeStaysEmpty)
{
    const auto& [build, hairCase] = GetParam();
    auto session = ExportedSession(build, Scene(FaultyHair(hairCase.faults)));
    ASSERT_NE(session, nullptr);

    // PrepareMotionKeys and both motion steps.
    EXPECT_THAT(PluginLog(*session, build),
                ElementsAre(hairCase.logLine, hairCase.logLine, hairCase.logLine));
    AtNode* curves = FindNode(*session, "/Hair");
    ASSERT_NE(curves, nullptr);
    // The node is created before the hair is needed, so it exists even here; it just has no
    // strands.
    EXPECT_THAT(UInts(curves, "num_points"), IsEmpty());
}

// The last two cases share a log line: an unanswered message and an answer without a provider look
// the same in the log. A hair that lacks the interface altogether has its own text.
const MissingHairCase kMissingHairCases[] = {
    {"NoHairInterface", R"({"noHairInterface": true})",
     "--- Aurilex: ArnoldTranslator: Hair Interface error [No Hair found]"},
    {"NoAnswerToMessage23", R"({"answersNamedData": false})",
     "--- Aurilex: ArnoldTranslator: Hair Interface error [Error retrieving Hair Interface]"},
    {"AnswerWithoutProvider", R"({"answersWithoutProvider": true})",
     "--- Aurilex: ArnoldTranslator: Hair Interface error [Error retrieving Hair Interface]"},
};

// The test name joins the build name and the case name, so a failure shows both.
INSTANTIATE_TEST_SUITE_P(
    Builds, MissingHair,
    ::testing::Combine(::testing::ValuesIn(kBuilds), ::testing::ValuesIn(kMissingHairCases)),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

class HairFault : public ModuleRun
{
};

// The first export logs three lines. Moving the object afterwards adds one, for the key
// preparation; the motion steps of a matrix-only update do not ask for the hair, so the total is 4
// and not 6.
TEST_P(HairFault, MissingHairIsLoggedByAMatrixOnlyUpdateOnlyWhilePreparingKeys)
{
    auto session = Exported(FaultyHair(R"({"noHairInterface": true})"));
    ASSERT_NE(session, nullptr);
    ASSERT_THAT(PluginLog(*session), SizeIs(3));

    aurilex_host_app::UpdateDesc move;
    move.object = "Hair";
    // The offset comes first, so this moves the hair to y = 1 and leaves its axes unturned. No
    // strand data changes.
    move.matrix = Matrix{{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::string error;
    ASSERT_TRUE(session->Update(move, &error)) << error;

    EXPECT_THAT(PluginLog(*session), SizeIs(4));
}

TEST_P(HairFault, MissingDistributionMeshIsLoggedAndTheNodeIsFilledAllTheSame)
{
    auto session = Exported(FaultyHair(R"({"noDistributionMesh": true})"));
    ASSERT_NE(session, nullptr);

    // The same line is expected three times because the mesh is looked up anew in the preparation
    // and in each of the two steps.
    const std::string line = "--- Aurilex: ArnoldTranslator: Distribution Mesh Interface error "
                             "[No Distribution Mesh found]";
    EXPECT_THAT(PluginLog(*session), ElementsAre(line, line, line));
    AtNode* curves = FindNode(*session, "/Hair");
    EXPECT_THAT(UInts(curves, "num_points"), ElementsAre(6u, 6u));
    // Strand one fills points 0 to 5, and point 6 is the repeated start of strand two. Point 7 is
    // that strand's own first point, at x = 1.
    EXPECT_EQ(Vectors(curves, "points")[7].x, 1.0f);
    // The hair's per-step preparation got no mesh.
    aurilex_host::HairObject* hair = HairNamed(*session, "Hair");
    ASSERT_NE(hair, nullptr);
    // The null at the end of the recorded call is the absent mesh, so the hair is prepared without
    // one instead of being skipped.
    EXPECT_THAT(hair->Hair().CallTexts(),
                Contains(AllOf(StartsWith("PrepareStrandData("), EndsWith(", null)"))));
}

TEST_P(HairFault, EachCallReleasesTheDistributionMeshBeforeTheHair)
{
    auto session = Exported(FaultyHair("{}"));
    ASSERT_NE(session, nullptr);
    aurilex_host::HairObject* hair = HairNamed(*session, "Hair");
    ASSERT_NE(hair, nullptr);

    // The release records are split into an order, compared as a whole below, and a deleter,
    // checked for each record. An interface passed to the other one's deleter would fail even if
    // the order were right.
    std::vector<ReleasedInterface> order;
    for (const aurilex_standin::ReleaseRecord& release : hair->Hair().Releases())
    {
        order.push_back(release.which);
        EXPECT_EQ(release.deleter, release.which == ReleasedInterface::Hair
                                       ? hair->Hair().HairDeleter()
                                       : hair->Hair().DistributionMeshDeleter());
    }
    // PrepareMotionKeys, then the two motion steps.
    EXPECT_THAT(order, ElementsAre(ReleasedInterface::DistributionMesh, ReleasedInterface::Hair,
                                   ReleasedInterface::DistributionMesh, ReleasedInterface::Hair,
                                   ReleasedInterface::DistributionMesh, ReleasedInterface::Hair));
}

// A provider that offers no deleter is a valid answer. The interface is used as usual, nothing is
// released or logged, and the curves come out complete.
TEST_P(HairFault, ProviderWithoutDeleterIsReleasedByNobodyAndTheNodeIsFilled)
{
    auto session = Exported(FaultyHair(R"({"noDeleter": true})"));
    ASSERT_NE(session, nullptr);
    aurilex_host::HairObject* hair = HairNamed(*session, "Hair");
    ASSERT_NE(hair, nullptr);

    EXPECT_THAT(hair->Hair().Releases(), IsEmpty());
    EXPECT_THAT(UInts(FindNode(*session, "/Hair"), "num_points"), ElementsAre(6u, 6u));
    EXPECT_THAT(PluginLog(*session), IsEmpty());
}

TEST_P(HairFault, StrandWhosePointCountIsNotAnsweredIsLeftOut)
{
    // The number is a strand index: the first strand, at x = 0, does not answer for its point
    // count.
    auto session = Exported(FaultyHair(R"({"pointCountFails": [0]})"));
    ASSERT_NE(session, nullptr);

    AtNode* curves = FindNode(*session, "/Hair");
    // The failed strand leaves no entry at all, not even a zero count, so one count of 6 remains.
    EXPECT_THAT(UInts(curves, "num_points"), ElementsAre(6u));
    const std::vector<AtVector> points = Vectors(curves, "points");
    ASSERT_THAT(points, SizeIs(6));
    // The first and last points are sampled. Both lie at x = 1, so the remaining points are those
    // of the second strand and nothing of the first was written ahead of them.
    const std::vector<float> xs{points[0].x, points[5].x};
    EXPECT_THAT(xs, Each(1.0f));
}

// Runs each of these fault tests against each build, so both must log and recover in the same way.
INSTANTIATE_TEST_SUITE_P(Builds, HairFault, ::testing::ValuesIn(kBuilds), BuildName);

} // namespace
} // namespace e2e
