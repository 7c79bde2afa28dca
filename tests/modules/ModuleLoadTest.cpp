// The built module files loaded into this process the way the host loads them: what each
// announces at load time, the host API it accepts, and the registration through its entry.
#include "c4dtoa_api.h"

#include "Host.h"
#include "LoadedModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace
{

using aurilex_host::Host;
using aurilex_host::LoadedModule;
using testing::ElementsAre;
using testing::IsEmpty;

// The message id that asks the module's entry to register itself with the manager named in a
// C4DtoAModuleRegistration.
constexpr int32_t kRegisterModules = 1033567;

struct ModuleCase
{
    const char* name;
    const char* path;
    // The lowest host API the module's entry accepts. Load sets the host to it, and the entry test
    // also tries one below it.
    int32_t lowestApi;
};

// gtest finds this by argument-dependent lookup and uses it in listings and failure messages;
// without it a case would be shown as raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os)
{
    *os << c.name;
}

const ModuleCase kR21{"R21", MODULE_R21, aurilex_host::kApiR21};
const ModuleCase kR19{"R19", MODULE_R19, aurilex_host::kApiR19};

/// A host at the module's lowest API, the module loaded into it, and a module manager of the
/// loading side. The manager goes before the module: the modules it keeps have their code there.
class LoadedModuleTest : public testing::Test
{
protected:
    void Load(const ModuleCase& c)
    {
        host.SetApi(c.lowestApi);
        std::string error;
        module = LoadedModule::Load(c.path, &error);
        ASSERT_NE(module, nullptr) << error;
    }

    // Members are destroyed in reverse order of declaration: first the manager, then the module,
    // then the host whose table the module was given. Keep this order when adding members.
    Host host;
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<ModuleManager> manager = std::make_unique<ModuleManager>();
};

TEST_F(LoadedModuleTest, R21ModuleAnnouncesItsIdAndTheTwoFrameworksItNeeds)
{
    Load(kR21);

    ASSERT_TRUE(module->HasModuleRecord());
    EXPECT_EQ(module->ModuleId(), "net.talvane.aurilex.arnoldtranslator");
    // ElementsAre compares number and order too, so a third dependency or a swapped pair fails the
    // test.
    EXPECT_THAT(module->Dependencies(),
                ElementsAre("net.maxon.c4d.cinema.framework", "net.maxon.core.framework"));
    EXPECT_TRUE(module->HasYieldDelegate());
}

TEST_F(LoadedModuleTest, R19ModuleCarriesNoFrameworkRecords)
{
    Load(kR19);

    EXPECT_FALSE(module->HasModuleRecord());
    EXPECT_FALSE(module->HasYieldDelegate());
    EXPECT_EQ(module->FindSymbol("g_maxon"), nullptr);
    EXPECT_EQ(module->FindSymbol("g_CpuYieldDelegate"), nullptr);
}

class EachModuleTest : public LoadedModuleTest, public testing::WithParamInterface<ModuleCase>
{
};

TEST_P(EachModuleTest, EntryAcceptsItsOwnLowestHostApiAndNothingBelow)
{
    Load(GetParam());

    // The refused call comes first and on the same loaded module, which shows that a refusal
    // leaves it able to initialise once the host's API is high enough.
    host.SetApi(GetParam().lowestApi - 1);
    EXPECT_EQ(module->Initialise(host.Table(), "/plugins/aurilex"), -3);
    host.SetApi(GetParam().lowestApi);
    EXPECT_EQ(module->Initialise(host.Table(), "/plugins/aurilex"), 1);
    EXPECT_EQ(module->End(), 1);
}

TEST_P(EachModuleTest, RegistersThroughItsEntryAndTranslatesHairObjects)
{
    Load(GetParam());
    ASSERT_EQ(module->Initialise(host.Table(), "/plugins/aurilex"), 1);
    ASSERT_EQ(module->Start(), 1);
    // Nothing has been printed up to here, so the console lines compared below all stem from the
    // messages in between.
    EXPECT_THAT(host.ConsoleLines(), IsEmpty());

    // With version 13 the message returns 1, yet the manager stays empty and the console gets the
    // incompatibility line.
    C4DtoAModuleRegistration record{manager.get(), 13};
    EXPECT_EQ(module->Message(kRegisterModules, &record), 1);
    EXPECT_EQ(manager->GetModuleCount(), 0);
    // With version 14 the module is added although the message returns -1, the same result as for
    // the two ids that follow. The result alone does not tell a registration, so the test counts
    // the manager's modules.
    record.apiVersion = 14;
    EXPECT_EQ(module->Message(kRegisterModules, &record), -1);
    EXPECT_EQ(module->Message(kRegisterModules + 1, nullptr), -1);
    EXPECT_EQ(module->Message(aurilex_host::kApiVersionQuery, nullptr), -1);

    EXPECT_THAT(host.ConsoleLines(),
                ElementsAre("Aurilex Arnold Translator loaded",
                            "[c4dtoa] c4dtoa_apitest module is incompatible (API version is 13, "
                            "current is 14)",
                            "Aurilex Arnold Translator loaded",
                            "Aurilex Arnold Translator unloaded"));
    ASSERT_EQ(manager->GetModuleCount(), 1);
    EXPECT_EQ(manager->GetModule(0)->GetName(), "c4dtoa_apitest");
    // The path is the one handed to Initialise above.
    EXPECT_EQ(manager->GetModule(0)->GetPluginPath(), "/plugins/aurilex");

    RenderContext context;
    BaseList2D* hair = host.AddHairObject({}, {}, "Hair").AsList();
    BaseList2D* cube = host.AddObject(Opolygon, "Cube").AsList();
    // CreateTranslator returns a raw pointer that the test has to own. For the cube further down
    // it returns null, so there is nothing to free.
    std::unique_ptr<AbstractTranslator> translator(manager->CreateTranslator(hair, &context));
    ASSERT_NE(translator, nullptr);
    EXPECT_STREQ(translator->GetTypeName(), "AurilexHairTranslator");
    EXPECT_EQ(manager->CreateTranslator(cube, &context), nullptr);

    // Everything with code in the module goes before it is unloaded.
    translator.reset();
    manager.reset();
    EXPECT_EQ(module->End(), 1);
}

// The case name ends the test's name, as in
// Flavours/EachModuleTest.EntryAcceptsItsOwnLowestHostApiAndNothingBelow/R19, so names must differ
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flavours, EachModuleTest, testing::Values(kR21, kR19),
                         [](const testing::TestParamInfo<ModuleCase>& info)
                         { return std::string(info.param.name); });

} // namespace
