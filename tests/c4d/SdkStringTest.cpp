// Host strings and the other SDK calls that need no scene, in-process against the host core.

#include "InProcessHost.h"

#include "c4d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using aurilex_host::Host;
using aurilex_host::InProcessHost;

// Takes the table away before the test, since the installed table is shared by the whole process
// and could remain from another test.
class SdkWithoutHostTable : public ::testing::Test
{
protected:
    void SetUp() override { InstallHostTable(nullptr); }
};

TEST_F(SdkWithoutHostTable, EveryCallAnswersAZeroValue)
{
    GeData record;
    EXPECT_EQ(record.GetPointer(DA_VOID), nullptr);
    EXPECT_EQ(record.GetInt32(), 0);
    int query = 3;
    EXPECT_FALSE(GePluginMessage(1034766, &query));
    // The query fails and the preset 3 must survive, so a caller can tell that nobody answered.
    EXPECT_EQ(query, 3);
    // These two return nothing; the test only needs them to come back without a host.
    CriticalStop();
    GePrint(String());

    // A node pointer that never reaches a host.
    alignas(16) char storage[64] = {};
    // Zeroed bytes take the place of a node. This works only as long as the calls find the table
    // missing before they look at the object.
    auto* object = reinterpret_cast<PolygonObject*>(storage);
    EXPECT_EQ(object->GetType(), 0);
    // False even for type 0, although GetType has just answered 0.
    EXPECT_FALSE(object->IsInstanceOf(0));
    EXPECT_EQ(object->GetDataInstance(), nullptr);
    EXPECT_FALSE(object->Message(MSG_NAMEDDATA, nullptr));
    EXPECT_EQ(object->GetDown(), nullptr);
    EXPECT_EQ(object->GetCache(), nullptr);
    EXPECT_EQ(object->GetTag(1), nullptr);
    EXPECT_EQ(object->GetDirty(DIRTYFLAGS_DATA), 0u);
    EXPECT_EQ(object->GetPointR(), nullptr);
    EXPECT_EQ(object->GetPolygonCount(), 0);
    EXPECT_EQ(object->GetMg().v1.x, 0.0);
    EXPECT_EQ(object->GetName().Handle(), nullptr);

#if defined(C4D_SDK_R21)
    const maxon::String text("IInterfaceProvider");
    EXPECT_FALSE(text.IsPopulated());
    EXPECT_EQ(text.GetHashCode(), 0u);
    EXPECT_EQ(text.GetCStringCopy(), nullptr);
    maxon::Loggers::Default().Write(maxon::TARGETAUDIENCE::ALL, text, MAXON_SOURCE_LOCATION);
#else
    String text;
    text.SetCString("IInterfaceProvider");
    // Setting the text fails silently, so the missing handle is the only sign of it.
    EXPECT_EQ(text.Handle(), nullptr);
    EXPECT_EQ(text.GetCStringCopy(), nullptr);
#endif
}

// Strings made in a test body are destroyed before TearDown runs, so a count above zero there
// means a handle or buffer was not given back.
class SdkStrings : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Every string and copy the SDK made went back to the host.
        EXPECT_EQ(m_host.LiveStrings(), 0);
        EXPECT_EQ(m_host.LiveAllocations(), 0);
    }

    std::string CopyOut(const String& text)
    {
        Char* copy = text.GetCStringCopy(STRINGENCODING::XBIT);
        if (copy == nullptr)
            return "<none>";
        std::string bytes = copy;
        DeleteMem(copy);
        // DeleteMem also sets the caller's pointer to null.
        EXPECT_EQ(copy, nullptr);
        return bytes;
    }

    InProcessHost m_host;
};

#if defined(C4D_SDK_R21)

TEST_F(SdkStrings, DecodedStringHashesAsTheHostKeysNamedData)
{
    const maxon::String key("IInterfaceProvider");
    ASSERT_TRUE(key.IsPopulated());
    // Makes the host key by the 64-bit hash; its key is then the low 32 bits of what the SDK
    // string reports.
    m_host.SetApi(aurilex_host::kApiR21);
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(key.GetHashCode())),
              m_host.NamedDataKey("IInterfaceProvider"));
    EXPECT_NE(key.GetHashCode(), maxon::String("ContainsNewInterfaceHairData").GetHashCode());
}

// An unset string borrows the host's default string for its hash. Once that is switched off it
// gives 0, while a string built from "" has a handle of its own and still gives the hash of no
// characters.
TEST_F(SdkStrings, UnsetStringHashesAsTheDefaultStringOrZeroWithoutOne)
{
    const maxon::String unset;
    const maxon::String empty("");
    ASSERT_TRUE(empty.IsPopulated());
    EXPECT_EQ(unset.GetHashCode(), empty.GetHashCode());

    m_host.SetDefaultStringAvailable(false);
    EXPECT_EQ(unset.GetHashCode(), 0u);
    EXPECT_EQ(empty.GetHashCode(), aurilex_host::HashChars(U""));
}

TEST_F(SdkStrings, StringTheHostCannotBuildStaysUnset)
{
    // C3 opens a two-byte sequence that doesn't continue, so the host refuses to build the string.
    EXPECT_FALSE(maxon::String("\xC3").IsPopulated());
    EXPECT_FALSE(maxon::String(nullptr).IsPopulated());
    m_host.FailNextStringCreations(1);
    const maxon::String failed("IInterfaceProvider");
    EXPECT_FALSE(failed.IsPopulated());
    // A failed string hashes like an unset one, so the hash doesn't reveal the failure;
    // IsPopulated does.
    EXPECT_EQ(failed.GetHashCode(), maxon::String().GetHashCode());
    EXPECT_TRUE(maxon::String("IInterfaceProvider").IsPopulated());
}

TEST_F(SdkStrings, CopiesAreIndependentHostStrings)
{
    maxon::String original("H\xC3\xA4r");
    maxon::String copy(original);
    EXPECT_NE(copy.Handle(), original.Handle());
    // Gives up the original's host string. The copy has its own handle and must keep its text.
    original = maxon::String();
    EXPECT_FALSE(original.IsPopulated());
    // XBIT keeps the low 8 bits of each character: U+00E4 is the byte 0xE4.
    EXPECT_EQ(CopyOut(copy), "H\xE4r");
    // Assigning a string to itself must not free the handle before it has been copied.
    copy = copy;
    EXPECT_EQ(CopyOut(copy), "H\xE4r");
}

#else

TEST_F(SdkStrings, ByteE9RoundTripsThroughAClassicString)
{
    String text;
    // XBIT takes each byte as one character, so E9, which is not valid UTF-8 on its own, is
    // accepted and comes back unchanged.
    text.SetCString("\xE9", -1, STRINGENCODING::XBIT);
    ASSERT_NE(text.Handle(), nullptr);
    EXPECT_EQ(CopyOut(text), "\xE9");
}

TEST_F(SdkStrings, ClassicStringTakesCountBytesOrUpToTheNul)
{
    String text;
    text.SetCString("Hairline", 4);
    EXPECT_EQ(CopyOut(text), "Hair");
    // Setting a new text has to free the earlier host string, or the tear-down would count it as
    // live.
    text.SetCString("Hairline");
    EXPECT_EQ(CopyOut(text), "Hairline");
    String copy(text);
    // Null clears the string; the copy made before keeps its own text.
    text.SetCString(nullptr);
    EXPECT_EQ(text.Handle(), nullptr);
    EXPECT_EQ(CopyOut(copy), "Hairline");
}

#endif

TEST_F(SdkStrings, StringWithoutCharactersCopiesToNothing)
{
#if defined(C4D_SDK_R21)
    const maxon::String empty("");
#else
    String empty;
    empty.SetCString("");
#endif
    // A built but empty string and one without a handle give the same null copy.
    EXPECT_EQ(CopyOut(empty), "<none>");
    EXPECT_EQ(CopyOut(String()), "<none>");
}

TEST_F(SdkStrings, FailingCopyAnswersNothing)
{
#if defined(C4D_SDK_R21)
    const maxon::String text("Hair");
#else
    String text;
    text.SetCString("Hair");
#endif
    // The switch affects only the copying: the string itself stays intact and can be read once it
    // is off again.
    m_host.SetCStringCopiesFail(true);
    EXPECT_EQ(CopyOut(text), "<none>");
    m_host.SetCStringCopiesFail(false);
    EXPECT_EQ(CopyOut(text), "Hair");
}

} // namespace
