// The module entry's action table, as the host drives it.

#include "CaseName.h"
#include "Host.h"

#include "c4d.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The floors written out, not taken from the SDK, so that a wrong constant there shows.
#if defined(C4D_SDK_R21)
constexpr int32_t kFloor = 21000;
#else
constexpr int32_t kFloor = 19053;
#endif

// Records what the plugin hooks at the end of the file receive and sets what they answer. It is
// reached through a global because the hooks are free functions with no access to the fixture.
struct HookCalls
{
    int starts = 0;
    int ends = 0;
    std::vector<std::pair<Int32, void*>> messages;
    bool startAnswer = true;
    bool messageAnswer = true;
};
HookCalls g_hooks;

// The entry takes its arguments as pointers even where they carry plain integers, such as a
// message id.
void* AsArgument(uintptr_t bits)
{
    return reinterpret_cast<void*>(bits);
}

// The entry's initialisation count and host table outlive a single test. m_open mirrors the
// accepted initialisations so that TearDown can undo exactly that many; one left over would make
// the next test's first Init skip its checks.
class EntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hooks = HookCalls{};
        InstallHostTable(nullptr);
    }

    void TearDown() override
    {
        // Every test leaves the entry as it found it: not initialised, no table.
        while (m_open > 0)
            End();
        InstallHostTable(nullptr);
    }

    int32_t Init(C4D_HostTable* table, const char* path)
    {
        const int32_t answer = c4d_main(C4DPL_INIT_SYS, table, nullptr, const_cast<char*>(path));
        // Only an accepted call is counted, since a refused one leaves nothing for an end to undo.
        if (answer == 1)
            ++m_open;
        return answer;
    }

    int32_t Init(int32_t api, const char* path = "/plugins/aurilex")
    {
        m_host.SetApi(api);
        return Init(m_host.Table(), path);
    }

    // Only for use after an accepted Init, as it lowers m_open unconditionally. The test that ends
    // without initialising calls c4d_main directly for that reason.
    int32_t End()
    {
        --m_open;
        return c4d_main(C4DPL_END, nullptr, nullptr, nullptr);
    }

    aurilex_host::Host m_host{kFloor};
    int m_open = 0;
};

// An answer of 1 means accepted and -3 refused.
struct ApiCase
{
    const char* name;
    int32_t api;
    int32_t answer;
    // GoogleTest finds this by argument lookup and prints the case name instead of the struct's
    // raw bytes.
    friend void PrintTo(const ApiCase& c, std::ostream* os) { *os << c.name; }
};

class FirstInitialisation : public EntryTest, public ::testing::WithParamInterface<ApiCase>
{
};

TEST_P(FirstInitialisation, AcceptsTheHostApiFromTheFloorOn)
{
    EXPECT_EQ(Init(GetParam().api), GetParam().answer);
}

// The floor itself is accepted: with a floor of 21000, 21000 answers 1 and 20999 answers -3.
INSTANTIATE_TEST_SUITE_P(HostApis, FirstInitialisation,
                         ::testing::Values(ApiCase{"ExactlyTheFloor", kFloor, 1},
                                           ApiCase{"OneBelowTheFloor", kFloor - 1, -3},
                                           ApiCase{"Zero", 0, -3}, ApiCase{"Negative", -21000, -3},
                                           ApiCase{"WellAbove", 26000, 1}),
                         aurilex_test::CaseName());

TEST_F(EntryTest, AcceptedInitialisationKeepsTableAndACopyOfThePathAndAsksForResources)
{
    char path[] = "/plugins/aurilex";
    ASSERT_EQ(Init(kFloor, path), 1);
    EXPECT_EQ(GetHostTable(), m_host.Table());
    ASSERT_NE(GetPluginPath(), nullptr);
    EXPECT_NE(GetPluginPath(), path);
    // Overwrites the caller's buffer but leaves its terminator, so the stored path can only stay
    // intact if it is a separate copy.
    std::memset(path, 'x', sizeof path - 1);
    EXPECT_STREQ(GetPluginPath(), "/plugins/aurilex");
    EXPECT_EQ(m_host.ResourceInits(), 1);
    EXPECT_EQ(m_host.ResourcePath(), "/plugins/aurilex");
}

TEST_F(EntryTest, RefusedInitialisationKeepsNothingAndTheNextOneTestsAgain)
{
    ASSERT_EQ(Init(kFloor - 1), -3);
    EXPECT_EQ(GetHostTable(), nullptr);
    EXPECT_EQ(GetPluginPath(), nullptr);
    EXPECT_EQ(m_host.ResourceInits(), 0);

    // A second refusal proves the first was not counted; a counted one would make this call answer
    // 1 without testing the API.
    EXPECT_EQ(Init(kFloor - 1), -3);
    EXPECT_EQ(Init(kFloor), 1);
    EXPECT_EQ(GetHostTable(), m_host.Table());
}

TEST_F(EntryTest, MissingPluginPathIsRefused)
{
    EXPECT_EQ(Init(kFloor, nullptr), -3);
    EXPECT_EQ(GetHostTable(), nullptr);
    EXPECT_EQ(m_host.ResourceInits(), 0);
    EXPECT_EQ(Init(kFloor), 1);
}

TEST_F(EntryTest, LaterInitialisationAnswersOneWithoutTestsAndKeepsTheFirstTable)
{
    ASSERT_EQ(Init(kFloor), 1);
    // This table's API is far below the floor and the path passed with it is null. Either would be
    // refused on a first initialisation, so an answer of 1 shows that neither is examined.
    C4D_HostTable tooOld{};
    tooOld.api = 1;
    EXPECT_EQ(Init(&tooOld, nullptr), 1);
    EXPECT_EQ(GetHostTable(), m_host.Table());
    EXPECT_STREQ(GetPluginPath(), "/plugins/aurilex");
    EXPECT_EQ(m_host.ResourceInits(), 1);
}

TEST_F(EntryTest, OnlyTheLastEndRunsTheEndHookAndReleasesPathAndResources)
{
    ASSERT_EQ(Init(kFloor), 1);
    ASSERT_EQ(Init(kFloor), 1);

    // Two initialisations need two ends. The first end still answers 1 but must leave the hook,
    // the resources and the path alone.
    EXPECT_EQ(End(), 1);
    EXPECT_EQ(g_hooks.ends, 0);
    EXPECT_EQ(m_host.ResourceFrees(), 0);
    EXPECT_NE(GetPluginPath(), nullptr);

    EXPECT_EQ(End(), 1);
    EXPECT_EQ(g_hooks.ends, 1);
    EXPECT_EQ(m_host.ResourceFrees(), 1);
    EXPECT_EQ(GetPluginPath(), nullptr);
}

TEST_F(EntryTest, EndWithoutInitialisationDoesNothing)
{
    EXPECT_EQ(c4d_main(C4DPL_END, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(g_hooks.ends, 0);
    EXPECT_EQ(m_host.ResourceFrees(), 0);
    // And the count did not go below zero: one initialisation is undone by one end.
    ASSERT_EQ(Init(kFloor), 1);
    End();
    EXPECT_EQ(g_hooks.ends, 1);
}

// The hook's Bool becomes the entry's answer, true giving 1 and false giving -1. No initialisation
// is needed beforehand.
TEST_F(EntryTest, StartAnswersTheStartHook)
{
    EXPECT_EQ(c4d_main(C4DPL_START, nullptr, nullptr, nullptr), 1);
    g_hooks.startAnswer = false;
    EXPECT_EQ(c4d_main(C4DPL_START, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(g_hooks.starts, 2);
}

struct ActionCase
{
    const char* name;
    int32_t action;
    int32_t answer;
    friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class OtherActions : public EntryTest, public ::testing::WithParamInterface<ActionCase>
{
};

TEST_P(OtherActions, AnswerWithoutCallingAHook)
{
    // Distinct non-null arguments that are not real addresses; the checks below show that none of
    // them is kept as the host table or passed to a hook.
    EXPECT_EQ(c4d_main(GetParam().action, AsArgument(7), AsArgument(8), AsArgument(9)),
              GetParam().answer);
    EXPECT_EQ(g_hooks.starts, 0);
    EXPECT_EQ(g_hooks.ends, 0);
    EXPECT_TRUE(g_hooks.messages.empty());
    EXPECT_EQ(GetHostTable(), nullptr);
}

// Action 4 has its own answer, 5, while the unknown numbers on either side, zero and negatives
// answer -1.
INSTANTIATE_TEST_SUITE_P(Actions, OtherActions,
                         ::testing::Values(ActionCase{"Four", 4, 5}, ActionCase{"Zero", 0, -1},
                                           ActionCase{"Five", 5, -1}, ActionCase{"Seven", 7, -1},
                                           ActionCase{"Negative", -1, -1}),
                         aurilex_test::CaseName());

TEST_F(EntryTest, MessagePassesTheLow32BitsOfP1AndTheData)
{
    int data = 0;
    // The high half of the first argument must be dropped: 0xABCD00000000 + 1033567 reaches the
    // hook as 1033567.
    EXPECT_EQ(c4d_main(C4DPL_MESSAGE, AsArgument(0xABCD00000000ull + 1033567), &data, nullptr), 1);
    // The low 32 bits are all ones, which read as a signed Int32 give -1, so the id is not widened
    // or clamped.
    EXPECT_EQ(c4d_main(C4DPL_MESSAGE, AsArgument(0x1FFFFFFFFull), nullptr, nullptr), 1);
    ASSERT_EQ(g_hooks.messages.size(), 2u);
    EXPECT_EQ(g_hooks.messages[0].first, 1033567);
    EXPECT_EQ(g_hooks.messages[0].second, &data);
    EXPECT_EQ(g_hooks.messages[1].first, -1);
}

TEST_F(EntryTest, MessageAnswersMinusOneWhenTheHookAnswersFalse)
{
    g_hooks.messageAnswer = false;
    EXPECT_EQ(c4d_main(C4DPL_MESSAGE, AsArgument(1033568), nullptr, nullptr), -1);
}

} // namespace

// The three hooks sit outside the unnamed namespace because the entry links to them by name;
// inside it they would have internal linkage and stay invisible to c4d_main.
Bool PluginStart()
{
    ++g_hooks.starts;
    return g_hooks.startAnswer;
}

void PluginEnd()
{
    ++g_hooks.ends;
}

// Appends in call order, which lets a test match each message by index.
Bool PluginMessage(Int32 id, void* data)
{
    g_hooks.messages.emplace_back(id, data);
    return g_hooks.messageAnswer;
}
