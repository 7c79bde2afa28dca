/*
 * Checks how a hair object's interfaces are found through named-data messages: how the request key
 * is made, which failing step is reported and who owns the result. Each test sets up nodes in an
 * in-process host, calls the plug-in on them and then reads what the host recorded, such as
 * messages, value records and log lines. The calls come in three layers: QueryNamedData sends one
 * keyed message, the Find functions give an interface or an error text, and the translator's
 * getters log that text and return the bare pointer. Keys are made differently in the two
 * flavours, so some tests exist in just one of them.
 */
#include "AurilexHairTranslator.h"
#include "HairInterfaceLookup.h"

#include "CaseName.h"
#include "InProcessHost.h"
#include "PluginLogLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using aurilex_host::HairObject;
using aurilex_host::InProcessHost;
using aurilex_host::Node;

/// An in-process host of the build's flavour, with the lines the plug-in's log wrote.
class LookupTest : public testing::Test
{
protected:
    std::vector<std::string> LogLines() const { return aurilex_test::PluginLogLines(host); }

    /// The keys of the named-data messages that reached nodes.
    std::vector<int32_t> SentKeys() const
    {
        // Keys are kept in the order of sending and with repeats, so the size of the result also
        // counts the queries.
        std::vector<int32_t> keys;
        for (const aurilex_host::NodeMessageRecord& record : host.NodeMessages())
        {
            if (record.id == MSG_NAMEDDATA)
            {
                keys.push_back(record.key);
            }
        }
        return keys;
    }

    void ExpectEveryValueRecordReleased() const
    {
        // Equal counts mean that each value record set up was also freed. Call this only when the
        // test's own GeData objects are gone, or they count as not freed.
        EXPECT_EQ(host.GeDataInits(), host.GeDataFrees());
    }

    InProcessHost host;
};

// -- Named-data keys ---------------------------------------------------------------------------

TEST_F(LookupTest, QueryKeysTheRequestTheWayTheHairObjectExpects)
{
    // AddObject returns the base node. The cast is valid because the object is created as a
    // HairObject in this very statement.
    HairObject& hair = static_cast<HairObject&>(
        host.AddObject(std::make_unique<HairObject>(aurilex_standin::HairDesc{})));
    for (const char* key : {NamedDataInterfaceProvider, NamedDataContainsNewHair})
    {
        // Declared inside the loop, so that both values are freed before the counts are compared
        // at the end.
        GeData value;
        EXPECT_TRUE(QueryNamedData(hair.AsList(), key, value)) << key;
    }
    const std::vector<int32_t> expected{host.NamedDataKey(NamedDataInterfaceProvider),
                                        host.NamedDataKey(NamedDataContainsNewHair)};
    EXPECT_EQ(SentKeys(), expected);
#if defined(C4D_SDK_R19)
    // The host's own key function supplied the expected values above. In R19 the numbers are fixed
    // as well, so a change made to both sides alike would still show.
    EXPECT_EQ(SentKeys(), (std::vector<int32_t>{1087457537, 1894870564}));
#endif
    ExpectEveryValueRecordReleased();
}

TEST_F(LookupTest, ClassicKeyTakesBytesAsSigned)
{
    EXPECT_EQ(HashNamedDataKey("IInterfaceProvider"), 1087457537);
    EXPECT_EQ(HashNamedDataKey("ContainsNewInterfaceHairData"), 1894870564);
    EXPECT_EQ(HashNamedDataKey(""), 0);
    // E9 is 233 unsigned and 233 - 256 = -23 signed. The next case shows the step from one byte to
    // the next: 'a' is 97, times 31 is 3007, and adding -23 gives 2984. With unsigned bytes it
    // would be 3240.
    EXPECT_EQ(HashNamedDataKey("\xE9"), -23);
    EXPECT_EQ(HashNamedDataKey("a\xE9"), 97 * 31 - 23);
}

TEST_F(LookupTest, UnansweredQueryAnswersFalse)
{
    Node& node = host.AddObject(Opolygon, "Cube");
    GeData value;
    // False means that nobody answered, not that nothing was sent: the cube did get one message.
    EXPECT_FALSE(QueryNamedData(node.AsList(), NamedDataInterfaceProvider, value));
    EXPECT_EQ(SentKeys().size(), 1u);
}

#if defined(C4D_SDK_R19)

TEST_F(LookupTest, KeyByteAboveSevenBitsIsSentAsNegative)
{
    Node& node = host.AddObject(Opolygon, "Cube");
    GeData value;
    // The negative value must reach the node unchanged, as the object compares against a key made
    // the same way.
    QueryNamedData(node.AsList(), "\xE9", value);
    EXPECT_EQ(SentKeys(), std::vector<int32_t>{-23});
}

struct NoTextCase
{
    const char* name;
    const char* key;
    std::function<void(aurilex_host::Host&)> fault;
    friend void PrintTo(const NoTextCase& c, std::ostream* os) { *os << c.name; }
};

class NoKeyTextTest : public LookupTest, public testing::WithParamInterface<NoTextCase>
{
};

TEST_P(NoKeyTextTest, SendsNoMessageAndAnswersFalse)
{
    HairObject& hair = static_cast<HairObject&>(
        host.AddObject(std::make_unique<HairObject>(aurilex_standin::HairDesc{})));
    // The fault is set after the object exists, right before the query, so it hits the key's text
    // and not the set-up.
    GetParam().fault(host);
    GeData value;

    EXPECT_FALSE(QueryNamedData(hair.AsList(), GetParam().key, value));

    EXPECT_TRUE(SentKeys().empty());
    // The early way out must also give back whatever was already built for the key.
    EXPECT_EQ(host.LiveStrings(), 0);
    EXPECT_EQ(host.LiveAllocations(), 0);
}

// Three ways to end up without a text for the key: it has none to begin with, the host string
// cannot be created, or the string exists but its characters cannot be copied out.
const NoTextCase kNoTextCases[] = {
    {"EmptyKey", "", [](aurilex_host::Host&) {}},
    {"StringNotBuilt", NamedDataInterfaceProvider,
     [](aurilex_host::Host& h) { h.FailNextStringCreations(1); }},
    {"TextNotCopied", NamedDataInterfaceProvider,
     [](aurilex_host::Host& h) { h.SetCStringCopiesFail(true); }},
};

INSTANTIATE_TEST_SUITE_P(Keys, NoKeyTextTest, testing::ValuesIn(kNoTextCases),
                         aurilex_test::CaseName());

TEST_F(LookupTest, KeyWithoutTextFailsTheLookUpAsNoProvider)
{
    HairObject& hair = static_cast<HairObject&>(
        host.AddObject(std::make_unique<HairObject>(aurilex_standin::HairDesc{})));
    // This switch stays on until it is turned off, so it covers both look-ups below;
    // FailNextStringCreations would have to be armed for each.
    host.SetCStringCopiesFail(true);
    EXPECT_EQ(FindHairInterface(hair.AsList()).error, "Error retrieving Hair Interface");
    EXPECT_EQ(FindDistributionMeshInterface(hair.AsList()).error,
              "Error retrieving Distribution Mesh Interface");
    ExpectEveryValueRecordReleased();
}

#else

TEST_F(LookupTest, UnbuiltKeyStringIsSentAsTheDefaultStringsHash)
{
    Node& node = host.AddObject(Opolygon, "Cube");
    GeData value;
    // The failure is used up by one query, so it is armed again for the second. The first query
    // falls back to the host's default string, the second finds that missing too and sends 0.
    // Unlike in R19, a message goes out both times.
    host.FailNextStringCreations(1);
    QueryNamedData(node.AsList(), NamedDataInterfaceProvider, value);
    host.SetDefaultStringAvailable(false);
    host.FailNextStringCreations(1);
    QueryNamedData(node.AsList(), NamedDataInterfaceProvider, value);

    // Keeps the low 32 bits of the hash and reads them as signed, which is the form in which the
    // key appears in the message.
    const auto defaultKey = static_cast<int32_t>(
        static_cast<uint32_t>(aurilex_host::HashChars(host.DefaultString()->chars)));
    EXPECT_EQ(SentKeys(), (std::vector<int32_t>{defaultKey, 0}));
    EXPECT_EQ(host.LiveStrings(), 0);
}

#endif

// -- Find: failure texts and their precedence ---------------------------------------------------

struct FindCase
{
    const char* name;
    /// Makes the node to look at (null for none).
    std::function<BaseList2D*(aurilex_host::Host&)> make;
    const char* hairError;
    const char* meshError;
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

// The host takes over the object; the reference returned lets a case change its behaviour before
// the look-up runs.
HairObject& AddHair(aurilex_host::Host& host, aurilex_standin::HairFaults faults = {})
{
    return static_cast<HairObject&>(host.AddObject(
        std::make_unique<HairObject>(aurilex_standin::HairDesc{}, std::move(faults))));
}

class FindTest : public LookupTest, public testing::WithParamInterface<FindCase>
{
};

TEST_P(FindTest, HairLookUpReportsTheFirstFailingStep)
{
    // The node is made inside the test, so the two look-ups of a case each get a fresh node in a
    // fresh host.
    BaseList2D* node = GetParam().make(host);
    const HairInterfaceResult result = FindHairInterface(node);
    EXPECT_EQ(result.error, GetParam().hairError);
    // An interface and an error text exclude each other: a result carries exactly one of them.
    EXPECT_EQ(result.interface == nullptr, result.error != "");
    ExpectEveryValueRecordReleased();
}

TEST_P(FindTest, DistributionMeshLookUpReportsTheFirstFailingStep)
{
    BaseList2D* node = GetParam().make(host);
    const DistributionMeshInterfaceResult result = FindDistributionMeshInterface(node);
    EXPECT_EQ(result.error, GetParam().meshError);
    EXPECT_EQ(result.interface == nullptr, result.error != "");
    ExpectEveryValueRecordReleased();
}

// A refused node gets the same text from both look-ups, while a missing provider is worded after
// the interface that was wanted.
constexpr const char* kSelect = "Select an Aurilex Hair Object";
constexpr const char* kNoHairProvider = "Error retrieving Hair Interface";
constexpr const char* kNoMeshProvider = "Error retrieving Distribution Mesh Interface";

const FindCase kFindCases[] = {
    {"NullNode", [](aurilex_host::Host&) -> BaseList2D* { return nullptr; }, kSelect, kSelect},
    {"NotAHairObject", [](aurilex_host::Host& h) { return h.AddObject(Opolygon, "Cube").AsList(); },
     kSelect, kSelect},
    // The type test comes first: a node that would hand out a provider is still refused.
    {"NotAHairObjectThatAnswersNamedData",
     [](aurilex_host::Host& h)
     {
         Node& node = h.AddObject(Opolygon, "Cube");
         node.SetMessageHandler(
             [](int32_t, void* data)
             {
                 // Static, because the request receives just a pointer to this object's provider,
                 // which has to stay valid after the handler returns.
                 static aurilex_standin::StandInHair standIn;
                 auto* request = static_cast<NamedDataRequest*>(data);
                 aurilex_host::SetGeDataPointer(request->value, standIn.Provider());
                 return true;
             });
         return node.AsList();
     },
     kSelect, kSelect},
    {"DerivedFromTheHairType",
     [](aurilex_host::Host& h)
     {
         Node& node = h.AddObject(Opolygon, "Cube");
         // The added base type gets the cube past the type test, so derived types are accepted. It
         // then fails one step later, as nothing in it answers named data.
         node.AddBaseType(AURILEX_HAIR_OBJECT);
         return node.AsList();
     },
     kNoHairProvider, kNoMeshProvider},
    {"NamedDataNotAnswered",
     [](aurilex_host::Host& h)
     {
         HairObject& hair = AddHair(h);
         hair.SetAnswersNamedData(false);
         return hair.AsList();
     },
     kNoHairProvider, kNoMeshProvider},
    {"AnsweredWithoutProvider",
     [](aurilex_host::Host& h)
     {
         HairObject& hair = AddHair(h);
         // Here the message is answered, but the value carries no provider. The look-ups report
         // this with the same text as an unanswered message.
         hair.SetAnswersWithoutProvider(true);
         return hair.AsList();
     },
     kNoHairProvider, kNoMeshProvider},
    // A provider that fails is reported before any interface is asked for.
    {"NoProviderAndNoInterfaces",
     [](aurilex_host::Host& h)
     {
         aurilex_standin::HairFaults faults;
         faults.noHairInterface = true;
         faults.noDistributionMesh = true;
         HairObject& hair = AddHair(h, faults);
         hair.SetAnswersNamedData(false);
         return hair.AsList();
     },
     kNoHairProvider, kNoMeshProvider},
    {"ProviderWithoutHair",
     [](aurilex_host::Host& h)
     {
         aurilex_standin::HairFaults faults;
         // Each look-up depends on its own interface alone: without the hair interface the mesh is
         // still found, and the next case shows the reverse.
         faults.noHairInterface = true;
         return AddHair(h, faults).AsList();
     },
     "No Hair found", ""},
    {"ProviderWithoutDistributionMesh",
     [](aurilex_host::Host& h)
     {
         aurilex_standin::HairFaults faults;
         faults.noDistributionMesh = true;
         return AddHair(h, faults).AsList();
     },
     "", "No Distribution Mesh found"},
    {"Complete", [](aurilex_host::Host& h) { return AddHair(h).AsList(); }, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Nodes, FindTest, testing::ValuesIn(kFindCases), aurilex_test::CaseName());

TEST_F(LookupTest, NodeOfAnotherTypeIsNotAskedForNamedData)
{
    Node& node = host.AddObject(Opolygon, "Cube");
    // The results are dropped on purpose; what counts is that the type test ends the look-up
    // before any message is sent.
    FindHairInterface(node.AsList());
    FindDistributionMeshInterface(node.AsList());
    EXPECT_TRUE(host.NodeMessages().empty());
}

TEST_F(LookupTest, SuccessfulResultHoldsTheOnlyReferenceToTheStandInsInterface)
{
    HairObject& hair = AddHair(host);
    {
        // The inner scope ends the result's life, so that the release can be checked after it.
        HairInterfaceResult result = FindHairInterface(hair.AsList());
        ASSERT_NE(result.interface, nullptr);
        EXPECT_EQ(result.interface.get(), hair.Hair().Hair());
        // A count of 1 shows that the look-up kept no copy, so dropping the result is enough to
        // release the interface.
        EXPECT_EQ(result.interface.use_count(), 1);
        EXPECT_TRUE(hair.Hair().Releases().empty());
    }
    // One release, made with the same pair of interface and record that the provider handed out.
    ASSERT_EQ(hair.Hair().Releases().size(), 1u);
    EXPECT_EQ(hair.Hair().Releases()[0].interface, hair.Hair().Hair());
    EXPECT_EQ(hair.Hair().Releases()[0].deleter, hair.Hair().HairDeleter());
}

TEST_F(LookupTest, EachLookUpAsksTheObjectAnew)
{
    HairObject& hair = AddHair(host);
    // Two look-ups on one object send two messages and use two value records: neither the provider
    // nor the first result is kept for the second.
    FindHairInterface(hair.AsList());
    FindDistributionMeshInterface(hair.AsList());
    EXPECT_EQ(SentKeys().size(), 2u);
    ExpectEveryValueRecordReleased();
    EXPECT_EQ(host.GeDataInits(), 2);
}

// -- Getters -----------------------------------------------------------------------------------

TEST_F(LookupTest, GettersOfANullNodeLogAndAskNothing)
{
    // FindHairInterface answers a null node with the "Select" text. The getters turn null away
    // before that, so no line is logged and no value record is made.
    EXPECT_EQ(AurilexHairTranslator::GetHairInterface(nullptr), nullptr);
    EXPECT_EQ(AurilexHairTranslator::GetDistributionMeshInterface(nullptr), nullptr);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(host.GeDataInits(), 0);
}

TEST_F(LookupTest, GettersLogTheReasonOfAFailedLookUp)
{
    Node& node = host.AddObject(Opolygon, "Cube");

    // Each getter writes one line of its own, with the look-up's error text inside the brackets.
    EXPECT_EQ(AurilexHairTranslator::GetHairInterface(node.AsList()), nullptr);
    EXPECT_EQ(AurilexHairTranslator::GetDistributionMeshInterface(node.AsList()), nullptr);

    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "--- Aurilex: ArnoldTranslator: Hair Interface error [Select an Aurilex Hair "
                  "Object]",
                  "--- Aurilex: ArnoldTranslator: Distribution Mesh Interface error [Select an "
                  "Aurilex Hair Object]"}));
}

TEST_F(LookupTest, MissingDistributionMeshIsLoggedWhileTheHairIsHandedOut)
{
    aurilex_standin::HairFaults faults;
    faults.noDistributionMesh = true;
    HairObject& hair = AddHair(host, faults);

    // The strands are still held while the mesh look-up fails, which shows that the failure does
    // not affect an interface already handed out.
    const std::shared_ptr<IHairData> strands =
        AurilexHairTranslator::GetHairInterface(hair.AsList());
    const std::shared_ptr<IDistributionMesh> mesh =
        AurilexHairTranslator::GetDistributionMeshInterface(hair.AsList());

    EXPECT_EQ(strands.get(), hair.Hair().Hair());
    // The getter passes its ownership on, so the caller's pointer is the sole owner.
    EXPECT_EQ(strands.use_count(), 1);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"--- Aurilex: ArnoldTranslator: Distribution "
                                                   "Mesh Interface error [No Distribution Mesh "
                                                   "found]"});
}

TEST_F(LookupTest, SuccessfulGettersLogNothing)
{
    HairObject& hair = AddHair(host);

    // Both interfaces are held at the same time here, each with its own owner, although they come
    // from one provider.
    const auto strands = AurilexHairTranslator::GetHairInterface(hair.AsList());
    const auto mesh = AurilexHairTranslator::GetDistributionMeshInterface(hair.AsList());

    EXPECT_EQ(strands.get(), hair.Hair().Hair());
    EXPECT_EQ(mesh.get(), hair.Hair().DistributionMesh());
    EXPECT_EQ(mesh.use_count(), 1);
    EXPECT_TRUE(LogLines().empty());
}

} // namespace
