// Modules loaded from files and driven through their entry, with the host core behind the table.

#include "LoadedModule.h"
#include "CaseName.h"
#include "Host.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

using aurilex_host::Host;
using aurilex_host::LoadedModule;

TEST(LoadedModule, MissingFileGivesAnErrorNamingTheFile)
{
    std::string error;
    EXPECT_EQ(LoadedModule::Load("/nonexistent/AurilexArnoldTranslator.xdl64", &error), nullptr);
    EXPECT_NE(error.find("cannot load module /nonexistent/AurilexArnoldTranslator.xdl64: "),
              std::string::npos)
        << error;
    // The reason given by the system's loader has to be carried into the error, not just the path.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(LoadedModule, LibraryWithoutEntryIsRefused)
{
    std::string error;
    // The C math library loads without trouble but has no c4d_main, so this gets past the loading
    // step and fails at the search for the entry.
    EXPECT_EQ(LoadedModule::Load("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("module libm.so.6 has no entry c4d_main"), std::string::npos) << error;
}

TEST(LoadedModule, R21ModuleAnnouncesItselfAndGetsAYieldCallback)
{
    std::string error;
    const auto module = LoadedModule::Load(TEST_MODULE_R21, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(module->HasModuleRecord());
    EXPECT_EQ(module->ModuleId(), "net.aurilex.test.module");
    // The id and both dependencies, in this order, are the ones TestModule.cpp passes to its
    // ModuleRegistration.
    EXPECT_EQ(module->Dependencies(), (std::vector<std::string>{"net.maxon.c4d.cinema.framework",
                                                                "net.maxon.core.framework"}));
    EXPECT_TRUE(module->HasYieldDelegate());
}

// TestModule.cpp registers nothing in this flavour. The accessors then answer an empty id and an
// empty list, so HasModuleRecord is what tells "no record" from a record.
TEST(LoadedModule, R19ModuleExportsTheEntryAlone)
{
    std::string error;
    const auto module = LoadedModule::Load(TEST_MODULE_R19, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_FALSE(module->HasModuleRecord());
    EXPECT_FALSE(module->HasYieldDelegate());
    EXPECT_EQ(module->ModuleId(), "");
    EXPECT_TRUE(module->Dependencies().empty());
}

// `api` is the lowest host version the module accepts: the lifecycle test runs exactly at it, the
// refusal test one below.
struct ModuleCase
{
    const char* name;
    const char* path;
    int32_t api;
    friend void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }
};

class ModuleLifecycle : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P(ModuleLifecycle, EntryReachesTheHooksAndTheHostSeesTheirOutput)
{
    Host host(GetParam().api);
    std::string error;
    const auto module = LoadedModule::Load(GetParam().path, &error);
    ASSERT_NE(module, nullptr) << error;

    // The host table is handed over here, before the hooks that print through it are called.
    ASSERT_EQ(module->Initialise(host.Table(), GetParam().path), 1);
    EXPECT_EQ(module->Start(), 1);
    char text[] = "hello from the module";
    EXPECT_EQ(module->Message(99, text), 1);
    // TestModule.cpp handles only message 99, so 98 comes back as -1 and adds no console line.
    EXPECT_EQ(module->Message(98, text), -1);
    EXPECT_EQ(module->Call(C4DPL_INIT_VERSION), 5);
    EXPECT_EQ(module->End(), 1);

    // One line each from the start hook, message 99 and the end hook, in the order of the calls.
    EXPECT_EQ(host.ConsoleLines(),
              (std::vector<std::string>{"start", "hello from the module", "end"}));
    EXPECT_EQ(host.ResourceInits(), 1);
    // End has to release the resource that Initialise set up, exactly once.
    EXPECT_EQ(host.ResourceFrees(), 1);
    EXPECT_EQ(host.ResourcePath(), GetParam().path);
    EXPECT_EQ(host.LiveStrings(), 0);
}

TEST_P(ModuleLifecycle, HostBelowTheModulesFloorIsRefused)
{
    // 20999 for the R21 module and 19052 for the R19 one.
    Host host(GetParam().api - 1);
    std::string error;
    const auto module = LoadedModule::Load(GetParam().path, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->Initialise(host.Table(), GetParam().path), -3);
    // The version is checked before the resource is set up, so a refused module leaves nothing
    // behind to free.
    EXPECT_EQ(host.ResourceInits(), 0);
}

TEST_P(ModuleLifecycle, OnlyTheEntryAndFrameworkRecordsAreVisible)
{
    std::string error;
    const auto module = LoadedModule::Load(GetParam().path, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(module->FindSymbol("c4d_main"), nullptr);
    // The SDK layer inside stays hidden.
    EXPECT_EQ(module->FindSymbol("_Z16InstallHostTablePK13C4D_HostTable"), nullptr);
    // Mangled names encode the signature. If PluginStart or InstallHostTable changes its
    // parameters, the strings here must change too, or the lookups give null whatever the
    // visibility.
    EXPECT_EQ(module->FindSymbol("_Z11PluginStartv"), nullptr);
}

// Runs the whole set for both flavours, each paired with its own floor version.
INSTANTIATE_TEST_SUITE_P(Flavours, ModuleLifecycle,
                         ::testing::Values(ModuleCase{"R21", TEST_MODULE_R21, 21000},
                                           ModuleCase{"R19", TEST_MODULE_R19, 19053}),
                         aurilex_test::CaseName());

} // namespace
