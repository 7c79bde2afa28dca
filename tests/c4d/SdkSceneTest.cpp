// Scene access, value records, named data, messages and captured output: the SDK classes on the
// host core's nodes, in-process.

#include "InProcessHost.h"

#include "c4d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using aurilex_host::HairObject;
using aurilex_host::InProcessHost;
using aurilex_host::NamedDataRequestRecord;
using aurilex_host::Node;
using aurilex_host::OutputSource;

// Each test gets its own fixture object and so its own host, which means counters, message logs
// and captured output start from empty and tests cannot see each other's nodes.
class SdkScene : public ::testing::Test
{
protected:
    InProcessHost m_host;
};

TEST_F(SdkScene, HierarchyTagsAndCacheAreReachedThroughTheObject)
{
    Node& root = m_host.AddObject(Onull, "root");
    Node& second = m_host.AddObject(Onull, "second");
    Node& childA = root.AddChild(Opolygon, "a");
    Node& childB = root.AddChild(Onull, "b");
    Node& tag = root.AddTag(1033600);
    // The host node takes ownership of the cache and hands back a plain pointer, which is used
    // below to add to the cache and compare handles.
    Node* cache = root.SetCache(std::make_unique<Node>(Onull, "cache"));
    Node& cacheChild = cache->AddChild(Opolygon, "generated");

    BaseObject* op = root.AsObject();
    EXPECT_EQ(op->GetUp(), nullptr);
    // Top-level objects are siblings in the order they were added, so the first links to the
    // second and neither has a parent.
    EXPECT_EQ(op->GetNext(), second.AsObject());
    EXPECT_EQ(second.AsObject()->GetNext(), nullptr);
    EXPECT_EQ(op->GetDown(), childA.AsObject());
    EXPECT_EQ(childA.AsObject()->GetNext(), childB.AsObject());
    EXPECT_EQ(childB.AsObject()->GetUp(), op);
    EXPECT_EQ(op->GetTag(1033600), tag.AsTag());
    EXPECT_EQ(op->GetTag(1), nullptr);
    EXPECT_EQ(op->GetCache(), cache->AsObject());
    // A cache root is reached through GetCache alone: it reports no parent, although its own
    // children link up and down as usual.
    EXPECT_EQ(cache->AsObject()->GetUp(), nullptr);
    EXPECT_EQ(cache->AsObject()->GetDown(), cacheChild.AsObject());
    EXPECT_EQ(childA.AsObject()->GetCache(), nullptr);
}

TEST_F(SdkScene, TypeMembershipCoversOwnAndBaseTypes)
{
    HairObject& hair = m_host.AddHairObject();
    // The base type is added by hand; 5140 is neither the object's own type nor added, so the last
    // check must fail to match.
    hair.AddBaseType(5100);
    BaseList2D* node = hair.AsList();
    EXPECT_EQ(node->GetType(), 1050340);
    EXPECT_TRUE(node->IsInstanceOf(1050340));
    EXPECT_TRUE(node->IsInstanceOf(5100));
    EXPECT_FALSE(node->IsInstanceOf(5140));
}

TEST_F(SdkScene, ContainerAnswersStoredValuesOrThePreset)
{
    Node& tag = m_host.AddObject(Onull).AddTag(1033600);
    tag.SetInt32(1957433168, 2);
    tag.SetFloat(2116934257, 0.25);
    const BaseContainer* data = tag.AsTag()->GetDataInstance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetInt32(1957433168), 2);
    // The id does hold a value, but a float. The container does not convert between kinds, so the
    // integer read returns the preset -7 rather than 0 or a rounded number.
    EXPECT_EQ(data->GetInt32(2116934257, -7), -7);
    EXPECT_EQ(data->GetFloat(2116934257), 0.25);
    EXPECT_EQ(data->GetFloat(1957433168, 1.5), 1.5);
}

/// The string's characters as 8-bit text; "" for none.
std::string Text(const String& text)
{
    // GetCStringCopy hands over a buffer that the caller must give back through DeleteMem, so the
    // text is copied into a std::string before the release.
    Char* copy = text.GetCStringCopy(STRINGENCODING::XBIT);
    const std::string result = copy != nullptr ? copy : "";
    DeleteMem(copy);
    return result;
}

TEST_F(SdkScene, ContainerTellsWhatKindEachIdHoldsAndAnswersTexts)
{
    Node& tag = m_host.AddObject(Onull).AddTag(1033600);
    tag.SetString(184316771, U"bezier");
    tag.SetFloat(7, 0.5);
    // One value per id: the integer replaces the float.
    tag.SetInt32(7, 3);
    const BaseContainer* data = tag.AsTag()->GetDataInstance();
    ASSERT_NE(data, nullptr);

    EXPECT_EQ(data->GetType(184316771), DA_STRING);
    EXPECT_EQ(data->GetType(7), DA_LONG);
    EXPECT_EQ(data->GetType(8), DA_NIL);
    // After the replacement id 7 holds only the integer 3, so the old 0.5 is gone and the float
    // read falls back to its preset.
    EXPECT_EQ(data->GetFloat(7, -1.0), -1.0);
    EXPECT_EQ(data->GetInt32(184316771, -1), -1);
    {
#if defined(C4D_SDK_R21)
        const String preset("none");
#else
        String preset;
        preset.SetCString("none");
#endif
        // The host strings made here are destroyed at the closing brace of this inner scope.
        // Without the scope they would still be alive when LiveStrings is checked.
        EXPECT_EQ(Text(data->GetString(184316771)), "bezier");
        EXPECT_EQ(Text(data->GetString(7, preset)), "none");
    }
    // Every host string made for a text went back.
    EXPECT_EQ(m_host.LiveStrings(), 0);
}

TEST_F(SdkScene, DirtyCountersGrowWithEachChangeTheHostMakes)
{
    Node& node = m_host.AddObject(Onull);
    BaseObject* op = node.AsObject();
    const UInt32 all = DIRTYFLAGS_MATRIX | DIRTYFLAGS_DATA | DIRTYFLAGS_CACHE;
    // The sum before any change is kept as a baseline, so the last comparison does not depend on
    // what creating the node already counted.
    const UInt32 before = op->GetDirty(all);

    node.SetMg(Matrix{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS_MATRIX), 1u);
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS_DATA), 0u);
    node.SetInt32(2505, 1);
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS_DATA), 1u);
    // Setting a null cache on a node that had none still counts as a cache change.
    node.SetCache(nullptr);
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS_CACHE), 1u);
    // A combined mask answers the sum of the selected counters: one matrix, one data and one cache
    // change make the baseline plus 3.
    EXPECT_EQ(op->GetDirty(all), before + 3);
    EXPECT_EQ(op->GetMg().off.y, 2.0);
}

TEST_F(SdkScene, ObjectModesAndPolygonsReadBack)
{
    // The first list holds the points, the second the four indices of one polygon. A triangle
    // repeats its third index, so 0, 1, 2, 2 is one polygon and index 3 reads 2.
    Node& node = m_host.AddObject(aurilex_host::MakePolygonObject(
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2}}, "triangle"));
    node.SetRenderMode(MODE_OFF);
    node.SetDeformMode(false);
    // The cast is valid only because this node was made by MakePolygonObject; the handle is typed
    // as its base object.
    auto* polygon = reinterpret_cast<PolygonObject*>(node.AsObject());
    EXPECT_EQ(polygon->GetRenderMode(), MODE_OFF);
    EXPECT_FALSE(polygon->GetDeformMode());
    ASSERT_EQ(polygon->GetPointCount(), 3);
    EXPECT_EQ(polygon->GetPointR()[1].x, 1.0);
    ASSERT_EQ(polygon->GetPolygonCount(), 1);
    EXPECT_EQ(polygon->GetPolygonR()[3], 2);
    // A node whose render mode was never set reports the undefined mode, not on or off.
    EXPECT_EQ(m_host.AddObject(Onull).AsObject()->GetRenderMode(), MODE_UNDEF);
}

TEST_F(SdkScene, NodeNameComesBackAsAHostString)
{
    // The host takes names as UTF-8, and the 8-bit copy has one byte per character: the two bytes
    // C3 A4 come back as the single byte E4.
    Node& node = m_host.AddObject(Onull, "H\xC3\xA4r");
    const String name = node.AsList()->GetName();
    Char* bytes = name.GetCStringCopy(STRINGENCODING::XBIT);
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "H\xE4r");
    DeleteMem(bytes);
}

TEST_F(SdkScene, ValueRecordReadsOnlyTheKindItHolds)
{
    int target = 0;
    {
        // The inner scope ends the life of both records before the final count of frees.
        GeData pointer;
        EXPECT_EQ(pointer.GetPointer(DA_VOID), nullptr);
        aurilex_host::SetGeDataPointer(&pointer, &target);
        EXPECT_EQ(pointer.GetPointer(DA_VOID), &target);
        // A pointer is answered only when asked for under the kind the record holds; other kinds
        // give null, and an integer read gives 0.
        EXPECT_EQ(pointer.GetPointer(DA_NIL), nullptr);
        EXPECT_EQ(pointer.GetPointer(DA_LONG), nullptr);
        EXPECT_EQ(pointer.GetInt32(), 0);

        GeData integer;
        aurilex_host::SetGeDataInt32(&integer, -5);
        EXPECT_EQ(integer.GetInt32(), -5);
        EXPECT_EQ(integer.GetPointer(DA_VOID), nullptr);
        // Two records were constructed and two initialisations counted, so storing a value in an
        // existing record does not count as another one.
        EXPECT_EQ(m_host.GeDataInits(), 2);
        EXPECT_EQ(m_host.GeDataFrees(), 0);
    }
    EXPECT_EQ(m_host.GeDataFrees(), 2);
}

// Named data, keyed as the SDK flavour under test keys it.
int32_t KeyOf(const char* text)
{
#if defined(C4D_SDK_R21)
    // Going through uint32_t keeps the low 32 bits of the hash, which are then read as a signed
    // key.
    return static_cast<int32_t>(static_cast<uint32_t>(maxon::String(text).GetHashCode()));
#else
    // The classic keys written out: the host must answer exactly these.
    return std::string(text) == "IInterfaceProvider" ? 1087457537 : 1894870564;
#endif
}

// The base fixture is constructed first, so the host already exists when the hair object is added.
// The reference is to a node that the host keeps.
class NamedData : public SdkScene
{
protected:
    bool Query(const char* key, GeData& value)
    {
        // The answer is written through the pointer in the request, so value must outlive the
        // call; the request itself is needed only during it. In the classic branch KeyOf turns
        // every text other than "IInterfaceProvider" into the second key.
        NamedDataRequestRecord request{KeyOf(key), 0, &value};
        return m_hair.AsList()->Message(MSG_NAMEDDATA, &request);
    }

    HairObject& m_hair = m_host.AddHairObject();
};

TEST_F(NamedData, HairObjectAnswersItsProviderAndChangeFlag)
{
    m_hair.Hair().SetContainsNewInterfaceHairData(3);
    GeData provider;
    ASSERT_TRUE(Query("IInterfaceProvider", provider));
    EXPECT_EQ(provider.GetPointer(DA_VOID), m_hair.Hair().Provider());
    GeData flag;
    ASSERT_TRUE(Query("ContainsNewInterfaceHairData", flag));
    // The flag travels as an integer and keeps its value: 3 comes back as 3, not as 1.
    EXPECT_EQ(flag.GetInt32(), 3);

    // The host logs node messages in call order, each with its target, id, key and whether it was
    // answered.
    const auto messages = m_host.NodeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].node, &m_hair);
    EXPECT_EQ(messages[0].id, MSG_NAMEDDATA);
    EXPECT_EQ(messages[0].key, KeyOf("IInterfaceProvider"));
    EXPECT_TRUE(messages[0].handled);
    EXPECT_EQ(messages[1].key, KeyOf("ContainsNewInterfaceHairData"));
}

TEST_F(NamedData, KeysOfTheOtherHostGenerationAreNotAnswered)
{
    // The same texts keyed as a module of the other generation would key them.
#if defined(C4D_SDK_R21)
    m_host.SetApi(aurilex_host::kApiR19);
#else
    // KeyOf is fixed when the test is compiled, while the host's generation is switched at run
    // time, so the two now disagree about the keys.
    m_host.SetApi(aurilex_host::kApiR21);
#endif
    GeData value;
    EXPECT_FALSE(Query("IInterfaceProvider", value));
    EXPECT_FALSE(Query("ContainsNewInterfaceHairData", value));
    EXPECT_EQ(value.GetPointer(DA_VOID), nullptr);
}

TEST_F(NamedData, SwitchedOffHairObjectAnswersNothing)
{
    m_hair.SetAnswersNamedData(false);
    GeData value;
    EXPECT_FALSE(Query("IInterfaceProvider", value));
    // An unanswered message is still logged, only marked as not handled.
    EXPECT_FALSE(m_host.NodeMessages().back().handled);
}

TEST_F(NamedData, HairObjectCanAnswerWithoutAProvider)
{
    m_hair.SetAnswersWithoutProvider(true);
    GeData value;
    // Message reports true although the record carries no pointer, so success alone does not tell
    // that a provider arrived.
    EXPECT_TRUE(Query("IInterfaceProvider", value));
    EXPECT_EQ(value.GetPointer(DA_VOID), nullptr);
}

TEST_F(NamedData, PlainNodesAnswerOnlyThroughTheirHandler)
{
    Node& node = m_host.AddObject(Onull);
    int seen = 0;
    // Without a handler the node answers false, even for null data. Once a handler is set, its
    // return value becomes the result of Message.
    EXPECT_FALSE(node.AsList()->Message(MSG_NAMEDDATA, nullptr));
    node.SetMessageHandler(
        [&seen](int32_t id, void*)
        {
            seen = id;
            return true;
        });
    EXPECT_TRUE(node.AsList()->Message(42, nullptr));
    EXPECT_EQ(seen, 42);
}

TEST_F(SdkScene, IntegrationVersionQueryIsAnsweredByDefault)
{
    Int32 version = 0;
    EXPECT_TRUE(GePluginMessage(1034766, &version));
    EXPECT_EQ(version, 14);
    m_host.SetIntegrationApiVersion(13);
    EXPECT_TRUE(GePluginMessage(1034766, &version));
    EXPECT_EQ(version, 13);
    // An id the default handler does not know gives false, yet it is logged like the answered
    // ones, with the caller's data pointer as passed.
    EXPECT_FALSE(GePluginMessage(1033567, &version));

    const auto messages = m_host.PluginMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].id, 1033567);
    EXPECT_EQ(messages[2].data, &version);
}

TEST_F(SdkScene, PluginMessageHandlerReplacesTheDefaultUntilCleared)
{
    // The handler takes over completely: the version query now fails and version stays 0, because
    // the default answer is not tried afterwards.
    m_host.SetPluginMessageHandler([](int32_t id, void*) { return id == 7; });
    Int32 version = 0;
    EXPECT_FALSE(GePluginMessage(1034766, &version));
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(GePluginMessage(7, nullptr));
    // An empty function removes the handler and brings the default answer of 14 back.
    m_host.SetPluginMessageHandler({});
    EXPECT_TRUE(GePluginMessage(1034766, &version));
    EXPECT_EQ(version, 14);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The length is compared first because the subtraction is unsigned and would wrap around for a
    // text shorter than the tail. Only the tail of a path is checked, since its directories depend
    // on the build.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SdkScene, OutputIsCapturedInOrderWithItsSource)
{
#if defined(C4D_SDK_R21)
    GePrint(maxon::String("console"));
    // The declaration of logLine must stay directly below this line: it subtracts 1 from its own
    // line number to get this one, so anything put between them breaks the line check.
    const maxon::SourceLocation here = MAXON_SOURCE_LOCATION;
    const int logLine = __LINE__ - 1;
    maxon::Loggers::Default().Write(maxon::TARGETAUDIENCE::USERS, maxon::String("logged"), here,
                                    maxon::WRITEMETA::NONE);
#else
    String console;
    console.SetCString("console");
    GePrint(console);
#endif
    CriticalStop();
    GePrint(String());

    const auto outputs = m_host.Outputs();
#if defined(C4D_SDK_R21)
    // The logger entry exists only in this flavour, so the critical stop is at index 2 of four
    // entries here and at index 1 of three in the other.
    ASSERT_EQ(outputs.size(), 4u);
    const auto& logged = outputs[1];
    EXPECT_EQ(logged.source, OutputSource::Logger);
    EXPECT_EQ(logged.text, "logged");
    EXPECT_EQ(logged.loggerId, "net.maxon.core.logger.default");
    EXPECT_EQ(logged.audience, 8);
    EXPECT_EQ(logged.meta, 0);
    EXPECT_TRUE(EndsWith(logged.file, "SdkSceneTest.cpp")) << logged.file;
    EXPECT_EQ(logged.line, logLine);
    const auto& stop = outputs[2];
#else
    ASSERT_EQ(outputs.size(), 3u);
    const auto& stop = outputs[1];
#endif
    EXPECT_EQ(outputs.front().source, OutputSource::Console);
    EXPECT_EQ(outputs.front().text, "console");
    EXPECT_EQ(stop.source, OutputSource::Critical);
    EXPECT_EQ(stop.text, "Stop");
    // The recorded location is inside the SDK's own source, not at the call above, so the line is
    // only required to be positive.
    EXPECT_TRUE(EndsWith(stop.file, "c4d_sdk.cpp")) << stop.file;
    EXPECT_GT(stop.line, 0);
    EXPECT_EQ(outputs.back().source, OutputSource::Console);
    EXPECT_EQ(outputs.back().text, "");
    // Only console output counts as console lines; logger and critical entries are left out, and
    // printing an empty string still adds an empty line.
    EXPECT_EQ(m_host.ConsoleLines(), (std::vector<std::string>{"console", ""}));
}

} // namespace
