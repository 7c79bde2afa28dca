/*
 * Tests string interning: equal texts share one character pointer whichever buffer they came from,
 * different texts do not, and null or empty text gives the empty string. Handles are compared both
 * as AtString values and as the raw pointers AiCreateAtStringData_private returns, in the last
 * test across eight threads.
 */
#include <ai.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(AtStringTest, EqualTextsShareOneHandle)
{
    // Assembled at run time so its buffer is distinct from the literal's; equal pointers below can
    // then only come from interning, not from merged literals.
    std::string built = "catmull";
    built += "-rom";
    const AtString a("catmull-rom");
    const AtString b(built.c_str());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_STREQ(a.c_str(), "catmull-rom");
    EXPECT_EQ(a.length(), 11u);
    EXPECT_EQ(AiCreateAtStringData_private(built.c_str()), a.c_str());
}

TEST(AtStringTest, DifferentTextsGiveDifferentHandles)
{
    EXPECT_NE(AtString("linear"), AtString("Linear"));
    EXPECT_NE(AtString("linear"), AtString("linear "));
}

TEST(AtStringTest, NullAndEmptyTextAreTheEmptyString)
{
    EXPECT_EQ(AiCreateAtStringData_private(nullptr), nullptr);
    const AtString empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, AtString(""));
    EXPECT_EQ(empty, AtString(nullptr));
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_FALSE(AtString("x").empty());
}

TEST(AtStringTest, ConcurrentInterningGivesOneHandlePerText)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 500;
    std::vector<std::vector<const char*>> handles(kThreads, std::vector<const char*>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &handles]
            {
                for (int i = 0; i < kTexts; ++i)
                {
                    const std::string text = "concurrent_" + std::to_string(i);
                    // Each thread writes only its own row, allocated beforehand, so the results
                    // need no lock while all threads race on the same texts.
                    handles[t][i] = AiCreateAtStringData_private(text.c_str());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int i = 0; i < kTexts; ++i)
    {
        const std::string text = "concurrent_" + std::to_string(i);
        for (int t = 0; t < kThreads; ++t)
        {
            ASSERT_EQ(handles[t][i], handles[0][i]) << text;
        }
        ASSERT_STREQ(handles[0][i], text.c_str());
    }
}

} // namespace
