// The module's hooks in-process: what the registration message prints and hands to the manager,
// the unload notice, messages that are not the module's, and the translator factory.
#include "AurilexHairTranslator.h"
#include "HairInterfaceLookup.h"
#include "main.h"

#include "InProcessHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using aurilex_host::InProcessHost;
using aurilex_host::Node;
using testing::ElementsAre;
using testing::IsEmpty;

// Expected first on every registration message, mismatched versions included, so it says nothing
// about whether a module was handed over.
const char* const kLoadedLine = "Aurilex Arnold Translator loaded";

// Calls the module's entry points directly. The host records what they print and send, and the
// manager holds what they register, so each test checks an answer, the console and the module
// count side by side.
class RegistrationTest : public testing::Test
{
protected:
    // The record lives only for this call, so nothing may keep its address. The result is the
    // hook's own answer, not a success flag: it is false when the module was registered and true
    // when the version did not match. Callers need the module count to tell what happened.
    Bool Register(Int32 apiVersion)
    {
        C4DtoAModuleRegistration record{&manager, apiVersion};
        return OnPluginMessage(C4DTOA_MSG_REGISTER_MODULES, &record);
    }

    // Keeps the order in which the host recorded the messages and drops everything but the ids.
    std::vector<Int32> SentPluginMessages() const
    {
        std::vector<Int32> ids;
        for (const aurilex_host::PluginMessageRecord& message : host.PluginMessages())
        {
            ids.push_back(message.id);
        }
        return ids;
    }

    InProcessHost host;
    ModuleManager manager;
};

TEST_F(RegistrationTest, StartAnswersTrueAndEndDoesNothingVisible)
{
    EXPECT_TRUE(OnPluginStart());
    OnPluginEnd();

    EXPECT_THAT(host.Outputs(), IsEmpty());
    EXPECT_THAT(host.PluginMessages(), IsEmpty());
}

TEST_F(RegistrationTest, MatchingVersionHandsOverOneModuleWithTheHairFactory)
{
    EXPECT_FALSE(Register(14));

    EXPECT_THAT(host.ConsoleLines(), ElementsAre(kLoadedLine));
    // An assertion that stops the test, because GetModule(0) is dereferenced right below.
    ASSERT_EQ(manager.GetModuleCount(), 1);
    const Module* module = manager.GetModule(0);
    EXPECT_EQ(module->GetName(), "c4dtoa_apitest");
    EXPECT_EQ(module->GetApiVersion(), 14);
    // Compares function addresses: the module must carry this very factory, not one that behaves
    // alike.
    EXPECT_EQ(module->GetTranslatorFactory(), &CreateHairTranslator);
    // The manager asked the running integration for its version.
    EXPECT_THAT(SentPluginMessages(), ElementsAre(1034766));
    // Must be back at zero while the module is still registered, so whatever host strings the
    // message needed were given up before it returned.
    EXPECT_EQ(host.LiveStrings(), 0);
}

TEST_F(RegistrationTest, EveryMatchingMessageHandsOverOneMoreModule)
{
    EXPECT_FALSE(Register(14));
    EXPECT_FALSE(Register(14));

    EXPECT_THAT(host.ConsoleLines(), ElementsAre(kLoadedLine, kLoadedLine));
    ASSERT_EQ(manager.GetModuleCount(), 2);
    // Nothing filters duplicates: the same name and version twice gives two separate module
    // objects.
    EXPECT_NE(manager.GetModule(0), manager.GetModule(1));
    EXPECT_EQ(manager.GetModule(1)->GetName(), "c4dtoa_apitest");
    EXPECT_EQ(manager.GetModule(1)->GetTranslatorFactory(), &CreateHairTranslator);
}

/// Test names may hold no '-': a negative id or version is named "Minus" and its magnitude.
std::string SignedName(const testing::TestParamInfo<Int32>& info)
{
    // Version 15 becomes "15" and -14 becomes "Minus14", so the two signs cannot give the same
    // test name.
    return info.param < 0 ? "Minus" + std::to_string(-info.param) : std::to_string(info.param);
}

class MismatchedVersionTest : public RegistrationTest, public testing::WithParamInterface<Int32>
{
};

TEST_P(MismatchedVersionTest, PrintsBothLinesRegistersNothingAndAnswersTrue)
{
    const Int32 version = GetParam();

    EXPECT_TRUE(Register(version));

    EXPECT_THAT(host.ConsoleLines(),
                ElementsAre(kLoadedLine, "[c4dtoa] c4dtoa_apitest module is incompatible (API "
                                         "version is " +
                                             std::to_string(version) + ", current is 14)"));
    EXPECT_EQ(manager.GetModuleCount(), 0);
    // The matching case sends 1034766 from the manager. None here means the module compared the
    // version itself and stopped before the manager was involved.
    EXPECT_THAT(host.PluginMessages(), IsEmpty());
    EXPECT_EQ(host.LiveStrings(), 0);
}

// 13 and 15 lie directly beside the accepted 14, and -14 would slip through a comparison of
// magnitudes.
INSTANTIATE_TEST_SUITE_P(Versions, MismatchedVersionTest, testing::Values(13, 15, 0, -14),
                         SignedName);

TEST_F(RegistrationTest, ManagerRefusesTheModuleWhenTheRunningIntegrationReportsAnother)
{
    // The record still says 14, so the module's own check passes. The manager then learns 15 from
    // the integration and refuses, which gives a differently worded line and leaves the hook's
    // answer at false.
    host.SetIntegrationApiVersion(15);

    EXPECT_FALSE(Register(14));

    EXPECT_THAT(host.ConsoleLines(),
                ElementsAre(kLoadedLine, "[c4dtoa] Module c4dtoa_apitest is incompatible (API "
                                         "version is 14, current is 15)"));
    EXPECT_EQ(manager.GetModuleCount(), 0);
}

TEST_F(RegistrationTest, UnloadNoticeOnlyPrintsAndLeavesTheModuleRegistered)
{
    Register(14);
    // Drops the loaded line, so that the check below sees only what the unload notice prints.
    host.ClearOutputs();

    // The notice is the id after the registration message. It comes without a record, so its
    // handling must not read the data pointer.
    EXPECT_FALSE(OnPluginMessage(C4DTOA_MSG_REGISTER_MODULES + 1, nullptr));

    EXPECT_THAT(host.ConsoleLines(), ElementsAre("Aurilex Arnold Translator unloaded"));
    EXPECT_EQ(manager.GetModuleCount(), 1);
}

class OtherMessageTest : public RegistrationTest, public testing::WithParamInterface<Int32>
{
};

TEST_P(OtherMessageTest, AnswersFalseWithoutTouchingItsData)
{
    std::array<uint8_t, 32> guard;
    // A fixed pattern in place of a real record: a write of any other value into these 32 bytes
    // shows in the comparison.
    guard.fill(0xA5);
    const std::array<uint8_t, 32> before = guard;

    EXPECT_FALSE(OnPluginMessage(GetParam(), guard.data()));

    EXPECT_EQ(guard, before);
    EXPECT_THAT(host.Outputs(), IsEmpty());
    EXPECT_THAT(host.PluginMessages(), IsEmpty());
    EXPECT_EQ(manager.GetModuleCount(), 0);
}

// 1034766 is the id that the manager itself sends while registering; coming in as a message, it
// must mean nothing to the module.
INSTANTIATE_TEST_SUITE_P(Ids, OtherMessageTest,
                         testing::Values(1034766, 1033566, 1033569, 0, -1, 1050340), SignedName);

// -- The factory -------------------------------------------------------------------------------

class FactoryTest : public RegistrationTest
{
protected:
    // Left without a universe or registry, since these tests only create translators and never
    // export with them.
    RenderContext context;
};

TEST_F(FactoryTest, HairObjectGetsANewHairTranslatorOnEveryCall)
{
    Node& hair = host.AddHairObject({}, {}, "Hair");

    // The caller owns what the factory returns, hence the unique_ptr around each raw pointer.
    std::unique_ptr<AbstractTranslator> first(CreateHairTranslator(hair.AsList(), &context));
    std::unique_ptr<AbstractTranslator> second(CreateHairTranslator(hair.AsList(), &context));

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<AurilexHairTranslator*>(first.get()), nullptr);
    EXPECT_STREQ(first->GetTypeName(), "AurilexHairTranslator");
    EXPECT_EQ(first->GetC4DNode(), hair.AsList());
    EXPECT_EQ(first->GetRenderContext(), &context);
}

TEST_F(FactoryTest, OnlyTheHairObjectsOwnTypeIsTranslated)
{
    Node& polygon = host.AddObject(Opolygon, "Cube");
    // Derived from the hair object, but of a type of its own: not this module's.
    Node& derived = host.AddObject(AURILEX_HAIR_OBJECT + 1, "Derived");
    derived.AddBaseType(AURILEX_HAIR_OBJECT);
    // Makes sure the object really counts as an instance of the hair type. Otherwise the null
    // result below would not show that the factory goes by the exact type.
    ASSERT_TRUE(derived.IsInstanceOf(AURILEX_HAIR_OBJECT));

    EXPECT_EQ(CreateHairTranslator(polygon.AsList(), &context), nullptr);
    EXPECT_EQ(CreateHairTranslator(derived.AsList(), &context), nullptr);
    EXPECT_EQ(CreateHairTranslator(nullptr, &context), nullptr);
}

TEST_F(FactoryTest, RegisteredModuleTranslatesHairObjectsOnly)
{
    Register(14);
    Node& hair = host.AddHairObject({}, {}, "Hair");
    Node& polygon = host.AddObject(Opolygon, "Cube");

    // Goes through the manager instead of calling the factory, so the pointer stored at
    // registration is what gets used.
    std::unique_ptr<AbstractTranslator> translator(
        manager.CreateTranslator(hair.AsList(), &context));

    ASSERT_NE(translator, nullptr);
    EXPECT_STREQ(translator->GetTypeName(), "AurilexHairTranslator");
    EXPECT_EQ(manager.CreateTranslator(polygon.AsList(), &context), nullptr);
}

} // namespace
