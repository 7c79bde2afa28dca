// Interactive updates through either build: the hair's change flag, a switch of the output mode
// between two exports, and a moved object.

#include "ModuleRunFixture.h"

#include "SceneBuilder.h"

#include <gmock/gmock.h>

namespace e2e
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the same cases once for each entry of kBuilds. A case exports a whole scene through
// Exported, sends single changes to that live session through Apply, and then checks both the
// names Apply answers and the nodes the session holds.
class Update : public ModuleRun
{
protected:
    /// Applies `json` (one update) and answers the names of the objects exported again.
    std::vector<std::string> Apply(aurilex_host_app::HostSession& session, const std::string& json)
    {
        // The update is parsed as part of a whole scene text, so a bare hair object goes in front
        // of it. Only updates[0] is used, so `json` must be exactly one complete object.
        const aurilex_host_app::SceneDesc withUpdate =
            Scene(R"({"objects": [{"type": "hair", "name": "Hair"}], "updates": [)" + json + "]}");
        std::string error;
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that answers a vector.
        EXPECT_TRUE(session.Update(withUpdate.updates.at(0), &error)) << error;
        std::vector<std::string> names;
        for (BaseObject* object : session.C4DtoA().LastExported())
            names.push_back(aurilex_host::Node::From(object)->Name());
        return names;
    }
};

// The strand's 4 points show up as 6 in num_points, because the exporter doubles both ends of a
// non-linear curve. "Generated" is the hair's cache and becomes a node only while the generator
// output is on.
constexpr const char* kTwoObjects = R"({"objects": [
    {"type": "hair", "name": "Hair",
     "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]},
     "cache": {"type": "polygon", "name": "Generated", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
               "polygons": [[0, 1, 2]]}},
    {"type": "polygon", "name": "Ground", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
     "polygons": [[0, 1, 2]]}]})";

TEST_P(Update, ChangeFlagFiveExportsTheHairAgainAndZeroDoesNot)
{
    auto session = Exported(kTwoObjects);
    ASSERT_NE(session, nullptr);

    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "containsNewInterfaceHairData": 5,
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0], [0, 4, 0]]]}})"),
                ElementsAre("Hair"));
    EXPECT_THAT(UInts(FindNode(*session, "/Hair"), "num_points"), ElementsAre(7u));

    // The six points sent here would give 8. The count staying at 7 shows that with the flag at 0
    // the new strands do not reach the node.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "containsNewInterfaceHairData": 0,
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0], [0, 4, 0], [0, 5, 0]]]}})"),
                IsEmpty());
    EXPECT_THAT(UInts(FindNode(*session, "/Hair"), "num_points"), ElementsAre(7u));
}

TEST_P(Update, MovedObjectGetsItsNewTransformButKeepsItsCurves)
{
    auto session = Exported(kTwoObjects);
    ASSERT_NE(session, nullptr);

    // New strands without the change flag: the hair plug-in has not told of them.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "matrix": {"off": [0, 7, 0]},
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0], [0, 4, 0]]]}})"),
                ElementsAre("Hair"));

    AtNode* curves = FindNode(*session, "/Hair");
    // Row 3 of an Arnold matrix holds the translation, so [3][1] is the y offset of 7.
    EXPECT_EQ(AiArrayGetMtx(AiNodeGetArray(curves, AtString("matrix")), 0).data[3][1], 7.0f);
    // The five-point strand sent along with the move would have given 7.
    EXPECT_THAT(UInts(curves, "num_points"), ElementsAre(6u));
}

TEST_P(Update, SwitchToGeneratorOutputReplacesTheCurvesWithTheGeneratedMesh)
{
    auto session = Exported(kTwoObjects);
    ASSERT_NE(session, nullptr);
    EXPECT_THAT(NodeList(*session), ElementsAre("curves /Hair", "polymesh /Ground"));

    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "generatorOutput": true})"),
                ElementsAre("Hair", "Generated"));
    // The list is ordered: the mesh made by the update comes after Ground, which was there before
    // it.
    EXPECT_THAT(NodeList(*session), ElementsAre("polymesh /Ground", "polymesh /Generated"));
    EXPECT_THAT(
        session->C4DtoA().TranslatorOf(session->GetHost().FirstObject()->AsObject())->GetTypeName(),
        ::testing::StrEq("AurilexHairTranslator"));

    // And back: the curves return, and the generated mesh that nothing reaches any more goes.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "generatorOutput": false})"),
                ElementsAre("Hair"));
    // The curves come back behind Ground, not in their first place, so the order differs from the
    // first export.
    EXPECT_THAT(NodeList(*session), ElementsAre("polymesh /Ground", "curves /Hair"));
    EXPECT_THAT(UInts(FindNode(*session, "/Hair"), "num_points"), ElementsAre(6u));
}

TEST_P(Update, GeneratorExportedAgainKeepsTheChildrenItReachesAgain)
{
    auto session = Exported(R"({"objects": [{"type": "hair", "name": "Hair",
        "generatorOutput": true, "cache": {"type": "null", "name": "Group", "children": [
            {"type": "polygon", "name": "A", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
             "polygons": [[0, 1, 2]]},
            {"type": "polygon", "name": "B", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
             "polygons": [[0, 1, 2]]}]}}]})");
    ASSERT_NE(session, nullptr);
    ASSERT_THAT(NodeList(*session), ElementsAre("polymesh /Group/A", "polymesh /Group/B"));

    // The children have not changed, so only the generator is exported; they stay as they are.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "containsNewInterfaceHairData": 1})"),
                ElementsAre("Hair"));
    // The repeat matters: children kept by one update must still count as reached in the next one.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "containsNewInterfaceHairData": 1})"),
                ElementsAre("Hair"));
    EXPECT_THAT(NodeList(*session), ElementsAre("polymesh /Group/A", "polymesh /Group/B"));
    // The count must stay at three through both updates, so no child is dropped or registered a
    // second time.
    EXPECT_EQ(session->C4DtoA().TranslatedObjects().size(), 3u);
}

TEST_P(Update, TagChangeSetsTheCurvesUpAgainWithTheNewMode)
{
    auto session = Exported(kTwoObjects);
    ASSERT_NE(session, nullptr);

    // Mode 1 is the second entry of CurveModeNames, "thick". The tag alone brings the export
    // about, without the hair's change flag.
    EXPECT_THAT(Apply(*session, R"({"object": "Hair", "arnoldTag": {"mode": 1}})"),
                ElementsAre("Hair"));
    EXPECT_STREQ(AiNodeGetStr(FindNode(*session, "/Hair"), AtString("mode")).c_str(), "thick");
}

INSTANTIATE_TEST_SUITE_P(Builds, Update, ::testing::ValuesIn(kBuilds), BuildName);

} // namespace
} // namespace e2e
