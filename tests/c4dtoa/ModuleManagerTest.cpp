/*
 * Checks how ModuleManager takes in modules, owns them and asks them for translators, against an
 * in-process host. Adding a module sends the host a version query, and the answer decides whether
 * the module is kept or deleted at once. Kept modules live until the manager is destroyed, which a
 * module that counts its own destruction makes visible. The factory tests then let several modules
 * compete for a node and record which of them were asked, and in what order.
 */
#include "c4dtoa_api.h"

#include "InProcessHost.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace
{

using aurilex_host::InProcessHost;

/// A module that counts its destruction, so that ownership can be seen.
class CountedModule : public Module
{
public:
    // The counter belongs to the test and has to outlive the module, because the destructor writes
    // to it.
    CountedModule(const char* name, int* deletions) : Module(String(name)), m_deletions(deletions)
    {
    }
    ~CountedModule() override { ++*m_deletions; }

private:
    int* m_deletions;
};

// Both members outlive a manager created in a test body, whose modules add to `deletions` as they
// are destroyed.
class ModuleManagerTest : public testing::Test
{
protected:
    InProcessHost host;
    int deletions = 0;
};

TEST_F(ModuleManagerTest, ModuleStartsWithItsNameVersionFourteenAndNoFactory)
{
    Module module(String("c4dtoa_apitest"));
    EXPECT_EQ(module.GetName(), "c4dtoa_apitest");
    EXPECT_EQ(module.GetApiVersion(), 14);
    EXPECT_EQ(module.GetTranslatorFactory(), nullptr);
    // In-process there is no plug-in path, and so no description path below it.
    EXPECT_EQ(module.GetPluginPath(), "");
    EXPECT_EQ(module.GetDescriptionPath(), "");
}

TEST_F(ModuleManagerTest, AddModuleAsksForTheApiVersionWithFourteenPreset)
{
    std::vector<std::pair<int32_t, int32_t>> queries;
    host.SetPluginMessageHandler(
        [&](int32_t id, void* data)
        {
            // Reads what the caller put into the variable before the query, then returns false
            // without writing an answer.
            queries.emplace_back(id, *static_cast<int32_t*>(data));
            return false;
        });
    ModuleManager manager;
    // The manager takes over the pointer, so the test doesn't delete it.
    manager.AddModule(new CountedModule("c4dtoa_apitest", &deletions));

    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].first, 1034766);
    EXPECT_EQ(queries[0].second, 14);
    // Nobody wrote a version: the preset stands and the module is kept.
    EXPECT_EQ(manager.GetModuleCount(), 1);
    EXPECT_TRUE(host.ConsoleLines().empty());
}

// `current` is the version the host reports. The modules here have version 14, so both an older
// and a newer answer must lead to refusal.
struct VersionCase
{
    const char* name;
    int32_t current;
    bool kept;
};

void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the existing fixture with the parameter interface, which is what TEST_P needs when the
// base is a plain fixture.
class ModuleVersionTest : public ModuleManagerTest, public testing::WithParamInterface<VersionCase>
{
};

TEST_P(ModuleVersionTest, KeepsOnlyAModuleOfTheCurrentVersion)
{
    const VersionCase& c = GetParam();
    host.SetIntegrationApiVersion(c.current);
    {
        ModuleManager manager;
        manager.AddModule(new CountedModule("c4dtoa_apitest", &deletions));
        if (c.kept)
        {
            EXPECT_EQ(manager.GetModuleCount(), 1);
            EXPECT_EQ(deletions, 0);
            EXPECT_TRUE(host.ConsoleLines().empty());
        }
        else
        {
            EXPECT_EQ(manager.GetModuleCount(), 0);
            // Refused modules are deleted at once, not kept until the manager goes.
            EXPECT_EQ(deletions, 1);
            EXPECT_EQ(host.ConsoleLines(),
                      std::vector<std::string>{
                          "[c4dtoa] Module c4dtoa_apitest is incompatible (API version is 14, "
                          "current is " +
                          std::to_string(c.current) + ")"});
        }
    }
    // One deletion in either case: a kept module goes with the manager, and a refused one must not
    // be deleted a second time.
    EXPECT_EQ(deletions, 1);
}

const VersionCase kVersionCases[] = {
    {"Current", 14, true},
    {"Older", 13, false},
    {"Newer", 15, false},
};

INSTANTIATE_TEST_SUITE_P(Versions, ModuleVersionTest, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& info)
                         { return std::string(info.param.name); });

TEST_F(ModuleManagerTest, ManagerDeletesEveryKeptModuleWhenDestroyed)
{
    {
        ModuleManager manager;
        manager.AddModule(new CountedModule("first", &deletions));
        manager.AddModule(new CountedModule("second", &deletions));
        ASSERT_EQ(manager.GetModuleCount(), 2);
        EXPECT_EQ(manager.GetModule(0)->GetName(), "first");
        EXPECT_EQ(manager.GetModule(1)->GetName(), "second");
        // With two modules the valid indices are 0 and 1; one past the end and -1 both give null.
        EXPECT_EQ(manager.GetModule(2), nullptr);
        EXPECT_EQ(manager.GetModule(-1), nullptr);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 2);
}

TEST_F(ModuleManagerTest, NullModuleIsIgnoredWithoutAQuery)
{
    ModuleManager manager;
    manager.AddModule(nullptr);
    EXPECT_EQ(manager.GetModuleCount(), 0);
    // The null check comes before the version query, so the host sees no message at all.
    EXPECT_TRUE(host.PluginMessages().empty());
}

// Factories are plain functions, so what they see is recorded in globals.
std::vector<char> g_factoryCalls;
// Node and context of the latest factory call. Unlike the list of calls they are not cleared
// between tests, so they mean something only after a call in the same test.
BaseList2D* g_factoryNode = nullptr;
RenderContext* g_factoryContext = nullptr;

// The tag and the answer are template arguments, so each combination is a separate plain function
// that can be passed as a factory without captured state.
template <char Tag, bool Answers>
AbstractTranslator* RecordingFactory(BaseList2D* node, RenderContext* context)
{
    // Recorded before the decision, so that a factory which declines still shows up in the list.
    g_factoryCalls.push_back(Tag);
    g_factoryNode = node;
    g_factoryContext = context;
    if (!Answers)
    {
        return nullptr;
    }
    auto* translator = new AbstractTranslator(node, context);
    // The tag becomes the type name, which lets a test see which factory built the translator.
    translator->AddTypeName(std::string(1, Tag).c_str());
    return translator;
}

class TranslatorFactoryTest : public ModuleManagerTest
{
protected:
    void SetUp() override { g_factoryCalls.clear(); }

    void Add(TranslatorFactory factory)
    {
        auto* module = new CountedModule("module", &deletions);
        // Set before the module is handed over, since AddModule deletes a module it refuses and
        // the pointer would then be dangling.
        module->SetTranslatorFactory(factory);
        manager.AddModule(module);
    }

    // Belongs to the derived class and is therefore destroyed before the base's host and
    // `deletions`, which the modules still use while they go.
    ModuleManager manager;
    RenderContext context;
};

// 'a' is asked and declines, the module without a factory is skipped, and 'b' answers. 'c' could
// answer too but is not asked, so the recorded calls are just 'a' and 'b'.
TEST_F(TranslatorFactoryTest, FirstAnsweringFactoryInRegistrationOrderWins)
{
    Add(&RecordingFactory<'a', false>);
    Add(nullptr);
    Add(&RecordingFactory<'b', true>);
    Add(&RecordingFactory<'c', true>);
    aurilex_host::Node& node = host.AddObject(Opolygon, "Cube");

    // The caller owns the translator, so it is put into a unique_ptr right away.
    std::unique_ptr<AbstractTranslator> translator(
        manager.CreateTranslator(node.AsList(), &context));

    ASSERT_NE(translator, nullptr);
    EXPECT_STREQ(translator->GetTypeName(), "b");
    EXPECT_EQ(g_factoryCalls, (std::vector<char>{'a', 'b'}));
    EXPECT_EQ(g_factoryNode, node.AsList());
    EXPECT_EQ(g_factoryContext, &context);
}

TEST_F(TranslatorFactoryTest, NoTranslatorWhenEveryFactoryDeclines)
{
    Add(&RecordingFactory<'a', false>);
    Add(&RecordingFactory<'b', false>);
    aurilex_host::Node& node = host.AddObject(Onull, "Group");

    EXPECT_EQ(manager.CreateTranslator(node.AsList(), &context), nullptr);
    // Both were asked before the manager gave up and answered null.
    EXPECT_EQ(g_factoryCalls, (std::vector<char>{'a', 'b'}));
}

} // namespace
