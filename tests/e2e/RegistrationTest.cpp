// Loading, registration and unloading of both builds, as the host and its integration do them.

#include "ModuleRunFixture.h"

#include "HostNode.h"

#include <gmock/gmock.h>

namespace e2e
{
namespace
{

using aurilex_host_app::LineSource;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Printed once per registration, not once per load: two registrations give two of these lines.
constexpr const char* kLoaded = "Aurilex Arnold Translator loaded";
constexpr const char* kUnloaded = "Aurilex Arnold Translator unloaded";

// Adds nothing to ModuleRun; it gives these tests a suite name of their own, so that they can be
// instantiated for the builds separately.
class Registration : public ModuleRun
{
};

TEST_P(Registration, VersionMismatchPrintsTheLoadedLineThenTheMismatchAndRegistersNothing)
{
    auto session = Open();
    ASSERT_NE(session, nullptr);

    // The module itself turns down version 13, as it is built for 14, and says so with 1. Compare
    // the -1 it answers after a registration it went through with.
    EXPECT_EQ(session->Register(13), 1);

    // The loaded line comes first even here, so it tells that registration was reached, not that
    // it succeeded.
    EXPECT_THAT(session->Lines().Texts(LineSource::Console),
                ElementsAre(kLoaded, "[c4dtoa] c4dtoa_apitest module is incompatible (API version "
                                     "is 13, current is 14)"));
    EXPECT_EQ(session->C4DtoA().Manager()->GetModuleCount(), 0);
}

TEST_P(Registration, EveryRegistrationHandsOverOneModuleAndTheFirstTranslates)
{
    // The same version is registered twice on purpose: the module does not guard against
    // repetition, and the manager ends up with two entries of the same name.
    auto session = Exported(R"({"c4dtoa": {"registrations": [14, 14]},
                                "objects": [{"type": "hair", "name": "Hair"}]})");
    ASSERT_NE(session, nullptr);

    ModuleManager* manager = session->C4DtoA().Manager();
    ASSERT_EQ(manager->GetModuleCount(), 2);
    EXPECT_EQ(manager->GetModule(0)->GetName(), "c4dtoa_apitest");
    EXPECT_EQ(manager->GetModule(1)->GetName(), "c4dtoa_apitest");
    EXPECT_EQ(manager->GetModule(0)->GetApiVersion(), 14);
    // One loaded line for each of the two registrations.
    EXPECT_THAT(session->Lines().Texts(LineSource::Console), ElementsAre(kLoaded, kLoaded));
    // One translator per object, whichever module made it.
    EXPECT_EQ(session->C4DtoA().TranslatedObjects().size(), 1u);
}

TEST_P(Registration, IntegrationOfAnotherVersionRefusesTheModule)
{
    // The reverse of the mismatch test: the module is content with 14, and it is the integration,
    // opened as version 13, that objects.
    auto session = Open(/*c4dtoaApi=*/13);
    ASSERT_NE(session, nullptr);

    // The module cannot see the refusal: it answers as after any registration.
    EXPECT_EQ(session->Register(14), -1);

    // The wording and the two numbers differ from the module's own complaint, which names 13 as
    // the version and 14 as the current one; this line comes from the integration.
    EXPECT_THAT(session->Lines().Texts(LineSource::Console),
                ElementsAre(kLoaded, "[c4dtoa] Module c4dtoa_apitest is incompatible (API version "
                                     "is 14, current is 13)"));
    // The refusal shows only here and on the console, since the answer above does not reveal it.
    EXPECT_EQ(session->C4DtoA().Manager()->GetModuleCount(), 0);
}

TEST_P(Registration, FactoryTranslatesOnlyHairObjectsAndPolygonsFallToTheHost)
{
    // Besides hair there is one object of each kind the factory must leave alone: another numeric
    // type, a null with hair below it, and a polygon mesh.
    auto session = Exported(R"({"objects": [
        {"type": "hair", "name": "Hair"},
        {"type": 1050341, "name": "Neighbour type"},
        {"type": "null", "name": "Group", "children": [{"type": "hair", "name": "Child hair"}]},
        {"type": "polygon", "name": "Mesh", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
         "polygons": [[0, 1, 2]]}
    ]})");
    ASSERT_NE(session, nullptr);

    std::vector<std::string> translated;
    for (BaseObject* object : session->C4DtoA().TranslatedObjects())
    {
        // The integration deals in the SDK's object pointers; Node::From leads back to the host's
        // own object, which knows the name.
        translated.push_back(aurilex_host::Node::From(object)->Name() + ": " +
                             session->C4DtoA().TranslatorOf(object)->GetTypeName());
    }
    // The order is that of a depth-first walk, so the child hair precedes the mesh that follows
    // its parent. The null and the unknown type are missing because neither side offers a
    // translator for them.
    EXPECT_THAT(translated,
                ElementsAre("Hair: AurilexHairTranslator", "Child hair: AurilexHairTranslator",
                            "Mesh: PolygonTranslator"));
    const BaseObject* hair = session->C4DtoA().TranslatedObjects().front();
    // The chain runs from the base class to the most derived one, which must be last for the
    // translator to be known by its own name.
    EXPECT_THAT(session->C4DtoA().TranslatorOf(hair)->GetTypeNames(),
                ElementsAre("AbstractGeometryTranslator", "ObjectGeneratorTranslator",
                            "AurilexHairTranslator"));
    // Nodes are named by the object's path, so the null still appears as "/Group" although it has
    // no node.
    EXPECT_THAT(NodeList(*session),
                ElementsAre("curves /Hair", "curves /Group/Child hair", "polymesh /Mesh"));
}

TEST_P(Registration, UnloadNoticeComesAfterTheRenderAndBeforeTheEnd)
{
    auto session = Exported(R"({"objects": [{"type": "hair", "name": "Hair",
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]}}]})");
    ASSERT_NE(session, nullptr);

    // Close ends and unloads the module but leaves the session object alive, so its transcript,
    // integration and universe can still be examined below.
    session->Close();

    EXPECT_THAT(session->Lines().Texts(LineSource::Console), ElementsAre(kLoaded, kUnloaded));
    const std::vector<aurilex_host_app::TranscriptLine> lines = session->Lines().Lines();
    // The sizes are unsigned: with fewer than three lines the subtractions below would wrap round
    // and index far outside the vector.
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end, because the number of lines before them is not what this test is
    // about. The notice has to precede the end answer, as the module can print only while it is
    // still loaded.
    EXPECT_EQ(lines[lines.size() - 3].Format(), std::string("[console] ") + kUnloaded);
    EXPECT_EQ(lines[lines.size() - 2].Format(), "[host] c4d_main end answered 1");
    EXPECT_EQ(lines[lines.size() - 1].Format(), "[host] module unloaded");
    EXPECT_EQ(session->C4DtoA().Manager(), nullptr);
    EXPECT_TRUE(session->C4DtoA().TranslatedObjects().empty());
    // The translators' nodes stay for the render that follows.
    EXPECT_THAT(NodeList(*session), ElementsAre("curves /Hair"));
}

TEST_P(Registration, ModuleAnnouncesItsFrameworkRecordOnlyInTheR21Build)
{
    auto session = Open();
    ASSERT_NE(session, nullptr);

    const std::vector<std::string> notes = session->Lines().Texts(LineSource::Host);
    // Guards notes[1]; the record's note is the second one the host writes.
    ASSERT_GE(notes.size(), 2u);
    // The flag serves here to tell the builds apart: it is true for R21 and false for R19.
    if (GetParam().logsToLogger)
    {
        EXPECT_EQ(notes[1], "module id net.talvane.aurilex.arnoldtranslator, dependencies: "
                            "net.maxon.c4d.cinema.framework, net.maxon.core.framework");
    }
    else
    {
        EXPECT_EQ(notes[1], "the module carries no framework module record");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Registration, ::testing::ValuesIn(kBuilds), BuildName);

/// The host API relative to the build's floor, and c4d_main's answer to the initialisation.
struct ApiFloorCase
{
    const char* name;
    // Added to the build's own lowest version, so one table serves both builds: -1 means 20999 for
    // R21 and 19052 for R19.
    int32_t offset;
    // 1 when the module accepts the host, -3 when it refuses it.
    int32_t answer;
};

void PrintTo(const ApiFloorCase& value, std::ostream* out)
{
    *out << value.name;
}

class ApiFloor : public ::testing::TestWithParam<std::tuple<Build, ApiFloorCase>>
{
};

TEST_P(ApiFloor, InitialisationAnswersMinusThreeBelowTheBuildsLowestHostApi)
{
    const auto& [build, floorCase] = GetParam();
    // The explicit host API replaces the default, which would always be the lowest accepted one.
    auto session = OpenSession(build, 14, build.hostApi + floorCase.offset);
    // A refusal is not a load failure: the session exists either way, and the answer is read from
    // it.
    ASSERT_NE(session, nullptr);

    EXPECT_EQ(session->InitResult(), floorCase.answer);
    EXPECT_EQ(session->Running(), floorCase.answer == 1);
    // 0 stands for a start that never took place.
    EXPECT_EQ(session->StartResult(), floorCase.answer == 1 ? 1 : 0);
    // Closed before the console is checked, so the check also covers an unload notice from a
    // module that was refused.
    session->Close();
    // A refused module was never started, so it prints nothing at all.
    if (floorCase.answer != 1)
    {
        EXPECT_THAT(session->Lines().Texts(LineSource::Console), IsEmpty());
    }
}

const ApiFloorCase kApiFloorCases[] = {
    {"OneBelow", -1, -3},
    {"Exactly", 0, 1},
};

// Two builds times two cases give four tests, with names joined from both parts, such as
// R21OneBelow.
INSTANTIATE_TEST_SUITE_P(
    Builds, ApiFloor,
    ::testing::Combine(::testing::ValuesIn(kBuilds), ::testing::ValuesIn(kApiFloorCases)),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

} // namespace
} // namespace e2e
