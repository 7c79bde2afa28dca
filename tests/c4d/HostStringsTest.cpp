// The host core's text handling and its table entries for strings, used directly (no SDK).

#include "CaseName.h"
#include "Host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace
{

using aurilex_host::DecodeUtf8;
using aurilex_host::Host;

// Holds the input bytes and the decoded text expected from them. For an invalid case `chars` stays
// empty and is not looked at. PrintTo is found through the argument's type, so a failing test is
// reported by its name and not by raw bytes.
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool valid;
    std::u32string chars;
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case>
{
};

// Checks both directions: the decoder must accept exactly the valid cases, and encoding what it
// accepted must give back the same bytes.
TEST_P(Utf8Decoding, AcceptsOnlyStrictUtf8)
{
    const auto decoded = DecodeUtf8(GetParam().bytes);
    // Compares the verdict first and stops on a mismatch, so the text checks below run only for a
    // case that was meant to decode.
    ASSERT_EQ(decoded.has_value(), GetParam().valid);
    if (decoded)
    {
        EXPECT_EQ(*decoded, GetParam().chars);
        EXPECT_EQ(aurilex_host::EncodeUtf8(*decoded), GetParam().bytes);
    }
}

// The refused cases each break a different rule. C0 80 spells U+0000 in two bytes and E0 80 AF
// spells U+002F in three, both longer than needed. ED A0 80 would be U+D800, a surrogate, and F4
// 90 80 80 would be 0x110000, one past the highest character. EmbeddedNul passes its length of 3,
// because a plain literal would end at the nul.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Decoding,
    ::testing::Values(Utf8Case{"Empty", "", true, U""}, Utf8Case{"Ascii", "Hair", true, U"Hair"},
                      Utf8Case{"TwoBytes", "\xC3\xA9", true, U"\u00E9"},
                      Utf8Case{"ThreeBytes", "\xE2\x82\xAC", true, U"\u20AC"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x92\x87", true, U"\U0001F487"},
                      Utf8Case{"HighestCharacter", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
                      Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true,
                               std::u32string(U"a\0b", 3)},
                      Utf8Case{"LoneLatin1Byte", "\xE9", false, U""},
                      Utf8Case{"StrayContinuation", "a\x80", false, U""},
                      Utf8Case{"TruncatedSequence", "\xE2\x82", false, U""},
                      Utf8Case{"OverlongNul", "\xC0\x80", false, U""},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false, U""},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false, U""},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", false, U""},
                      Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", false, U""}),
    aurilex_test::CaseName());

// The hash multiplies by 31 and adds the next byte as a signed value. The byte 0xE9 is 233, which
// counts as 233 - 256 = -23, so "a\xE9" gives 97 * 31 - 23 = 2984. Reading bytes as unsigned would
// change the key of each text with bytes above 0x7F.
TEST(ClassicKeyHash, MatchesTheKnownKeysAndCountsHighBytesAsNegative)
{
    EXPECT_EQ(aurilex_host::ClassicKeyHash("IInterfaceProvider"), 1087457537);
    EXPECT_EQ(aurilex_host::ClassicKeyHash("ContainsNewInterfaceHairData"), 1894870564);
    EXPECT_EQ(aurilex_host::ClassicKeyHash(""), 0);
    EXPECT_EQ(aurilex_host::ClassicKeyHash("\xE9"), -23);
    EXPECT_EQ(aurilex_host::ClassicKeyHash("a\xE9"), 97 * 31 - 23);
}

TEST(HostHash, IsSixtyFourBitFnv1aOverTheCharacters)
{
    // Without characters the result is the FNV-1a start value itself.
    EXPECT_EQ(aurilex_host::HashChars(U""), 14695981039346656037ull);
    EXPECT_EQ(aurilex_host::HashChars(U"a"), 0xaf63dc4c8601ec8cull);
    // U+00E9 and U+01E9 share the low byte E9, so a hash that narrowed characters to bytes would
    // give both the same value.
    EXPECT_NE(aurilex_host::HashChars(U"\u00E9"), aurilex_host::HashChars(U"\u01E9"));
}

// The key scheme depends on the host's current API number, not on the one it was built with: 20999
// still gives the classic key, and kApiR21 switches to the 64-bit hash.
TEST(NamedDataKey, FollowsTheHostsApi)
{
    Host host(aurilex_host::kApiR19);
    EXPECT_EQ(host.NamedDataKey("IInterfaceProvider"), 1087457537);
    host.SetApi(20999);
    EXPECT_EQ(host.NamedDataKey("ContainsNewInterfaceHairData"), 1894870564);
    host.SetApi(aurilex_host::kApiR21);
    // Only the low 32 bits of the hash form the key. They are cut out as unsigned first and then
    // read as signed, so the key can be negative.
    EXPECT_EQ(host.NamedDataKey("IInterfaceProvider"),
              static_cast<int32_t>(
                  static_cast<uint32_t>(aurilex_host::HashChars(U"IInterfaceProvider"))));
}

// Each test calls the host through its function table and must free what it creates, since the
// tear-down expects both counters back at zero.
class HostStringTable : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(m_host.LiveStrings(), 0);
        EXPECT_EQ(m_host.LiveAllocations(), 0);
    }

    std::string CopyOut(const HostString* text, int32_t encoding)
    {
        char* bytes = m_table.StringGetCStringCopy(text, encoding);
        if (bytes == nullptr)
            return "<none>";
        std::string answer = bytes;
        m_table.MemFree(bytes);
        return answer;
    }

    // Declared before `m_table`, whose initialiser already calls into the host.
    Host m_host;
    const C4D_HostTable& m_table = *m_host.Table();
};

TEST_F(HostStringTable, XbitCopyKeepsTheLow8BitsOfEachCharacter)
{
    // Six bytes make three characters: U+00E9 from two bytes, U+20AC from three, and the
    // exclamation mark.
    HostString* text = m_table.StringFromUtf8("\xC3\xA9\xE2\x82\xAC!", 6);
    ASSERT_NE(text, nullptr);
    // Encoding 0 cuts U+20AC down to AC, so the copy loses information; encoding 1 gives the
    // original UTF-8 back.
    EXPECT_EQ(CopyOut(text, 0), "\xE9\xAC!");
    EXPECT_EQ(CopyOut(text, 1), "\xC3\xA9\xE2\x82\xAC!");
    m_table.StringFree(text);
}

TEST_F(HostStringTable, ClassicStringsTakeOneCharacterPerByte)
{
    // A count of -1 reads up to the nul, while the count of 2 further down stops after the first
    // two bytes.
    HostString* text = m_table.StringFromCString("\xE9t\xE9", -1, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->chars, U"\u00E9t\u00E9");
    HostString* part = m_table.StringFromCString("\xE9t\xE9", 2, 0);
    EXPECT_EQ(part->chars, U"\u00E9t");
    // A lone E9 is not UTF-8, so encoding 1 builds no string and there is nothing to free.
    EXPECT_EQ(m_table.StringFromCString("\xE9", -1, 1), nullptr);
    m_table.StringFree(text);
    m_table.StringFree(part);
}

TEST_F(HostStringTable, InjectedFailuresHitTheNextCreationsOnly)
{
    // One counter serves all three ways to create a string: the two failures are used up by
    // different table entries, and StringCopy draws on it as well.
    m_host.FailNextStringCreations(2);
    EXPECT_EQ(m_table.StringFromUtf8("a", 1), nullptr);
    EXPECT_EQ(m_table.StringFromCString("a", -1, 0), nullptr);
    HostString* third = m_table.StringFromUtf8("a", 1);
    ASSERT_NE(third, nullptr);
    m_host.FailNextStringCreations(1);
    EXPECT_EQ(m_table.StringCopy(third), nullptr);
    HostString* copy = m_table.StringCopy(third);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->chars, U"a");
    m_table.StringFree(third);
    m_table.StringFree(copy);
}

TEST_F(HostStringTable, CStringCopyIsNullWithoutCharactersOrWhenSwitchedToFail)
{
    HostString* empty = m_table.StringFromUtf8("", 0);
    HostString* text = m_table.StringFromUtf8("Hair", 4);
    // An empty string and a null string both give a null copy, so a caller can't tell them apart
    // by the result.
    EXPECT_EQ(CopyOut(empty, 0), "<none>");
    EXPECT_EQ(CopyOut(nullptr, 0), "<none>");
    m_host.SetCStringCopiesFail(true);
    EXPECT_EQ(CopyOut(text, 0), "<none>");
    m_host.SetCStringCopiesFail(false);
    EXPECT_EQ(CopyOut(text, 0), "Hair");
    m_table.StringFree(empty);
    m_table.StringFree(text);
}

TEST_F(HostStringTable, DefaultStringCanBeSwitchedOff)
{
    // This string is not freed here although the tear-down expects no live strings, so the host
    // must not count it as one.
    const HostString* fallback = m_table.StringDefault();
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->chars.empty());
    m_host.SetDefaultStringAvailable(false);
    EXPECT_EQ(m_table.StringDefault(), nullptr);
}

TEST(HostLifetime, TableEntriesAnswerZeroValuesWithoutAHost)
{
    C4D_HostTable table;
    {
        Host host;
        // The table is copied by value, so its entries can still be called after the host they
        // came from is gone.
        table = *host.Table();
        EXPECT_EQ(Host::Current(), &host);
    }
    EXPECT_EQ(Host::Current(), nullptr);
    EXPECT_EQ(table.StringFromUtf8("a", 1), nullptr);
    EXPECT_EQ(table.StringDefault(), nullptr);
    int version = 3;
    EXPECT_FALSE(table.PluginMessage(1034766, &version));
    // An unanswered message must leave the caller's value as it was.
    EXPECT_EQ(version, 3);
    table.ConsolePrint(nullptr);
}

} // namespace
