// The hair translator driven the way the integration drives it, on the in-memory host: the mode
// switch, what reaches the curves node, the export flags, the point conversion, change detection,
// interface failures and the order in which interfaces go back.
#include "AurilexHairTranslator.h"
#include "HairInterfaceLookup.h"

#include "CaseName.h"
#include "InProcessHost.h"
#include "PluginLogLines.h"

#include "BitCompare.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using aurilex_host::HairObject;
using aurilex_host::InProcessHost;
using aurilex_host::Node;
using aurilex_standin::HairDesc;
using aurilex_standin::HairFaults;
using aurilex_standin::ReleasedInterface;
using aurilex_standin::StrandDesc;
using Talvane::Aurilex::Vector3;
using testing::ElementsAre;
using testing::IsEmpty;

// This id is set on the hair object itself, while the two below are set on its C4DTOA_ARNOLD_TAG
// tag. A test that writes one to the wrong node would only exercise the defaults.
constexpr Int32 kGeneratorModeParameter = 2505;
constexpr Int32 kMinPixelWidthParameter = 2116934257;
constexpr Int32 kModeParameter = 1957433168;

// Both constants hold the complete line, prefix included, because LogLines returns whole texts and
// the tests compare them for equality.
const char* const kHairMissingLine =
    "--- Aurilex: ArnoldTranslator: Hair Interface error [No Hair found]";
const char* const kMeshMissingLine =
    "--- Aurilex: ArnoldTranslator: Distribution Mesh Interface error [No Distribution Mesh found]";

using aurilex_test::Bits;
/// A point compared by the bits of its components, so that -0.0 and 0.0 differ.
using BitPoint = aurilex_test::BitVector;

/// One strand of four points: the fewest the Catmull-Rom basis takes.
HairDesc
OneStrand(std::vector<Vector3> points = {
              {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 0.0f}, {9.0f, 13.0f, 6.0f}, {7.0f, 8.0f, 9.0f}})
{
    // Other tests lean on the default points: the second has z 0, which shows as -0.0 once
    // negated, and the third has 9 and 13, which expose how a scale of 0.1 is rounded. Changing
    // them means changing the expected values there too.
    HairDesc desc;
    desc.strands.push_back(StrandDesc{std::move(points), {}, std::nullopt, std::nullopt});
    return desc;
}

/// Does nothing but note which generated objects it was offered.
class RecordingRegistry : public TranslatorRegistry
{
public:
    AbstractTranslator* FindOrCreateTranslator(BaseObject* object) override
    {
        // The name is noted before the null answer, so an offer counts even though no translator
        // comes of it.
        asked.push_back(Node::From(object)->Name());
        return nullptr;
    }
    void RecordDependency(AbstractTranslator*, AbstractTranslator*) override {}

    // Offers stay in order and repeats are kept, so a second export of the same child shows up as
    // a second "Generated".
    std::vector<std::string> asked;
};

/// A hair object that notes what a curves node holds whenever it is asked for its interface
/// provider, which is the first thing the translator's own work does in either motion operation.
class WatchedHair : public HairObject
{
public:
    // A snapshot holds copies, since the same node attributes are overwritten later in the same
    // call.
    struct Seen
    {
        std::string basis;
        unsigned id;
        /// The y translation of the node's first matrix key.
        float matrixY;
    };

    // The object supplies its own strand because it does not pass through AddHair. For the same
    // reason it has no generated child.
    WatchedHair() : HairObject(OneStrand(), {}, "Hair") {}

    // While this is null, requests are not recorded. A test sets it once the node exists, which
    // keeps anything asked during BeginExport and SyncArnoldNode out of `seen`.
    const AtNode* watched = nullptr;
    std::vector<Seen> seen;

protected:
    bool Message(int32_t id, void* data) override
    {
        // The cast is made for whatever message arrives, but the pointer is read only after the id
        // has matched MSG_NAMEDDATA. Keep the id test first in the condition, because other
        // messages may carry data of another type.
        const auto* request = static_cast<const aurilex_host::NamedDataRequestRecord*>(data);
        if (id == MSG_NAMEDDATA && request != nullptr && watched != nullptr &&
            request->key ==
                aurilex_host::Host::Current()->NamedDataKey(aurilex_host::kInterfaceProviderKey))
        {
            // Row 3 of the Arnold matrix is the translation and column 1 its y, so an object
            // offset of {0, 5, 0} is read as 5. Key 0 must already exist here, which holds only if
            // the base attached the matrix before this request.
            seen.push_back(
                {AiNodeGetStr(watched, AtString("basis")).c_str(),
                 AiNodeGetUInt(watched, AtString("id")),
                 AiArrayGetMtx(AiNodeGetArray(watched, AtString("matrix")), 0).data[3][1]});
        }
        // The request still goes on to the base class after the snapshot, so the translator gets
        // its normal answer and the export continues as with a plain hair object.
        return HairObject::Message(id, data);
    }
};

/// A hair object on the in-process host, a universe for its render context, and a translator of
/// the object made the way the factory makes it.
class TranslatorTest : public testing::Test
{
protected:
    TranslatorTest()
    {
        // The context is completed here because the tests hand its address to the translators they
        // build. Those are locals of the test body, so they are gone before the context and
        // registry are destroyed.
        context.SetUniverse(universe);
        context.SetTranslatorRegistry(&registry);
    }
    // This runs after the test body's translators have ended, but before the members are
    // destroyed, so the host is still there while the universe and its nodes go.
    ~TranslatorTest() override { AiUniverseDestroy(universe); }

    HairObject& AddHair(const HairDesc& desc = OneStrand(), HairFaults faults = {})
    {
        // The interface faults are fixed when the object is made, so a test has to choose them
        // before calling this.
        HairObject& hair = host.AddHairObject(desc, std::move(faults), "Hair");
        // A generated object for the generator base to offer, so that its export shows.
        hair.SetCache(std::make_unique<Node>(Opolygon, "Generated"));
        return hair;
    }

    /// One export as the integration runs it.
    static void Export(AbstractTranslator& translator, Int32 keyCount = 1)
    {
        // The order matters: BeginExport settles the flags that the motion operations consult, the
        // sync makes the node they write to, and PrepareMotionKeys comes before the steps that
        // fill the keys. With keyCount 3 the steps run as 0, 1 and 2.
        translator.BeginExport();
        translator.SyncArnoldNode();
        translator.PrepareMotionKeys(keyCount);
        for (Int32 step = 0; step < keyCount; ++step)
        {
            translator.ExportMotionStep(step);
        }
        // This closes the export, so that changes made afterwards are seen by DetectChanges as new
        // ones.
        translator.StoreState();
    }

    /// Ends the translator's first full export, so that the next one carries only `flags`.
    static void StartExportWith(AbstractTranslator& translator, UInt32 flags)
    {
        // An empty first round uses up the initial full export. The bits have to be added before
        // the second BeginExport, which turns them into that export's flags; FlagTest asserts this
        // result before relying on it. No node is created here, so a caller without one still has
        // to sync.
        translator.BeginExport();
        translator.StoreState();
        translator.AddUpdateBits(flags);
        translator.BeginExport();
    }

    std::vector<std::string> LogLines() const { return aurilex_test::PluginLogLines(host); }

    static std::vector<std::string> InterfaceRequests(HairObject& hair)
    {
        // Names come out in the order requested and build up over calls. A test that wants one
        // operation's requests alone clears the recorded calls first.
        std::vector<std::string> names;
        for (const aurilex_standin::RecordedCall& call : hair.Hair().Calls())
        {
            if (call.operation == "GetInterface")
            {
                names.push_back(call.text);
            }
        }
        return names;
    }

    static size_t CountCalls(HairObject& hair, const char* operation)
    {
        size_t count = 0;
        for (const aurilex_standin::RecordedCall& call : hair.Hair().Calls())
        {
            count += call.operation == operation ? 1 : 0;
        }
        return count;
    }

    static std::vector<ReleasedInterface> Releases(HairObject& hair)
    {
        // The list covers the hair's whole life so far: one motion operation that takes both
        // interfaces adds two entries, a second one makes four.
        std::vector<ReleasedInterface> which;
        for (const aurilex_standin::ReleaseRecord& release : hair.Hair().Releases())
        {
            which.push_back(release.which);
        }
        return which;
    }

    static AtArray* Array(const AtNode* node, const char* name)
    {
        // The lookup result is passed on as it is, and the helpers below read from it directly, so
        // the name must be an array parameter of the node.
        return AiNodeGetArray(node, AtString(name));
    }

    /// Elements of the node's array `name`; a curves node starts with empty arrays.
    static uint32_t Elements(const AtNode* node, const char* name)
    {
        return AiArrayGetNumElements(Array(node, name));
    }

    /// The shape id that the base writes at step 0; 0 until it did.
    static unsigned Id(const AtNode* node) { return AiNodeGetUInt(node, AtString("id")); }

    static std::string Str(const AtNode* node, const char* name)
    {
        return AiNodeGetStr(node, AtString(name)).c_str();
    }

    static BitPoint Point(const AtNode* node, uint32_t index)
    {
        // The index counts stored points, not strand points: index 1 is the first point of a
        // four-point strand, because index 0 holds its repeated start.
        const AtVector v = AiArrayGetVec(Array(node, "points"), index);
        return BitPoint{v.x, v.y, v.z};
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // universe, registry and context and outlasts them.
    InProcessHost host;
    AtUniverse* universe = AiUniverse();
    RecordingRegistry registry;
    RenderContext context;
};

// -- Type names --------------------------------------------------------------------------------

TEST_F(TranslatorTest, TypeNamesEndWithTheHairTranslatorAfterTheBases)
{
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);

    // The comparison covers order and length, so a base class that is missing, repeated or named
    // after the derived class fails here.
    EXPECT_EQ(translator.GetTypeNames(),
              (std::vector<std::string>{"AbstractGeometryTranslator", "ObjectGeneratorTranslator",
                                        "AurilexHairTranslator"}));
    EXPECT_STREQ(translator.GetTypeName(), "AurilexHairTranslator");
}

// -- Curves or generator mode ------------------------------------------------------------------

struct ModeCase
{
    const char* name;
    // An empty value means the parameter is never set on the object, which is a different case
    // from setting it to 0.
    std::optional<Int32> parameter;
    bool generator;
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class ModeTest : public TranslatorTest, public testing::WithParamInterface<ModeCase>
{
};

// Three calls have to agree on the mode: the node type, the node creation and the export of
// children. A disagreement would give the hair both a curves node and generated geometry, or
// neither.
TEST_P(ModeTest, ParameterChoosesBetweenACurvesNodeAndTheGeneratedChildren)
{
    HairObject& hair = AddHair();
    if (GetParam().parameter)
    {
        hair.SetInt32(kGeneratorModeParameter, *GetParam().parameter);
    }
    AurilexHairTranslator translator(hair.AsList(), &context);

    EXPECT_STREQ(translator.GetArnoldNodeType(), GetParam().generator ? "" : "curves");
    translator.CreateArnoldNode();
    translator.ExportCacheChildren();

    if (GetParam().generator)
    {
        EXPECT_EQ(translator.GetArnoldNode(), nullptr);
        EXPECT_THAT(registry.asked, ElementsAre("Generated"));
    }
    else
    {
        ASSERT_NE(translator.GetArnoldNode(), nullptr);
        EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(translator.GetArnoldNode())), "curves");
        EXPECT_STREQ(AiNodeGetName(translator.GetArnoldNode()), "/Hair");
        EXPECT_THAT(registry.asked, IsEmpty());
    }
}

// Only zero or an absent parameter selects curves. The -1 row rules out a test for values above
// zero, which would send negative settings to the wrong mode.
const ModeCase kModeCases[] = {
    {"Absent", std::nullopt, false},
    {"Zero", 0, false},
    {"One", 1, true},
    {"Negative", -1, true},
};

INSTANTIATE_TEST_SUITE_P(Parameter2505, ModeTest, testing::ValuesIn(kModeCases),
                         aurilex_test::CaseName());

TEST_F(TranslatorTest, GeneratorModeLeavesTheMotionOperationsWithoutANodeDoingNothing)
{
    HairObject& hair = AddHair();
    hair.SetInt32(kGeneratorModeParameter, 1);
    AurilexHairTranslator translator(hair.AsList(), &context);
    // Cleared after the parameter is set and the translator built, so the empty list expected
    // below speaks for the export alone.
    host.ClearNodeMessages();

    Export(translator);

    EXPECT_EQ(translator.GetArnoldNode(), nullptr);
    // No recorded call means that the hair was not even looked up, which is stricter than finding
    // no curves written.
    EXPECT_THAT(hair.Hair().Calls(), IsEmpty());
    EXPECT_THAT(host.NodeMessages(), IsEmpty());
    EXPECT_THAT(LogLines(), IsEmpty());
}

// One translator is kept through all three settings. A mode remembered from construction or from
// the first call would pass the opening checks and fail after the first switch.
TEST_F(TranslatorTest, ModeChangeBetweenCallsTakesEffectAtTheNextCall)
{
    HairObject& hair = AddHair();
    hair.SetInt32(kGeneratorModeParameter, 1);
    AurilexHairTranslator translator(hair.AsList(), &context);
    EXPECT_STREQ(translator.GetArnoldNodeType(), "");
    translator.CreateArnoldNode();
    EXPECT_EQ(translator.GetArnoldNode(), nullptr);
    translator.ExportCacheChildren();
    EXPECT_THAT(registry.asked, ElementsAre("Generated"));

    hair.SetInt32(kGeneratorModeParameter, 0);
    EXPECT_STREQ(translator.GetArnoldNodeType(), "curves");
    // The list keeps its single entry from the earlier generator call, which shows that curves
    // mode offered no child.
    translator.ExportCacheChildren();
    EXPECT_THAT(registry.asked, ElementsAre("Generated"));
    translator.CreateArnoldNode();
    ASSERT_NE(translator.GetArnoldNode(), nullptr);

    hair.SetInt32(kGeneratorModeParameter, 1);
    EXPECT_STREQ(translator.GetArnoldNodeType(), "");
    translator.ExportCacheChildren();
    EXPECT_THAT(registry.asked, ElementsAre("Generated", "Generated"));
}

TEST_F(TranslatorTest, WithoutAHostNodeNothingReachesTheHost)
{
    // With no object there is no parameter to read, and the translator falls back to curves mode.
    // A node is therefore still created, and the motion operations have to cope with having a node
    // but no hair.
    AurilexHairTranslator translator(nullptr, &context);
    host.ClearNodeMessages();

    EXPECT_STREQ(translator.GetArnoldNodeType(), "curves");
    translator.SetArnoldNodeName("orphan");
    Export(translator);
    translator.DetectChanges();

    ASSERT_NE(translator.GetArnoldNode(), nullptr);
    // Not even the base's part ran: no id, no curves.
    EXPECT_EQ(Id(translator.GetArnoldNode()), 0u);
    EXPECT_EQ(Elements(translator.GetArnoldNode(), "points"), 0u);
    EXPECT_THAT(host.NodeMessages(), IsEmpty());
    // Equal counts show that whatever GeData was initialised was also freed; they hold as well if
    // none was made.
    EXPECT_EQ(host.GeDataInits(), host.GeDataFrees());
}

// -- Curves node set-up ------------------------------------------------------------------------

struct TagCase
{
    const char* name;
    bool tag;
    // The tag takes a double while the node holds a float, so the expected value is the narrowed
    // one: 0.1 must arrive as 0.1f, bit for bit.
    std::optional<double> minPixelWidth;
    std::optional<Int32> mode;
    float expectedMinPixelWidth;
    const char* expectedMode;
    friend void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }
};

class TagTest : public TranslatorTest, public testing::WithParamInterface<TagCase>
{
};

TEST_P(TagTest, CurvesNodeGetsCatmullRomAndTheTagsModeAndMinimumPixelWidth)
{
    const TagCase& c = GetParam();
    HairObject& hair = AddHair();
    if (c.tag)
    {
        Node& tag = hair.AddTag(C4DTOA_ARNOLD_TAG);
        if (c.minPixelWidth)
        {
            tag.SetFloat(kMinPixelWidthParameter, *c.minPixelWidth);
        }
        if (c.mode)
        {
            tag.SetInt32(kModeParameter, *c.mode);
        }
    }
    AurilexHairTranslator translator(hair.AsList(), &context);
    // The node is made ahead of the export so that it can be given wrong values first. Export
    // syncs again, and the checks rely on that keeping this same node.
    translator.SyncArnoldNode();
    AtNode* node = translator.GetArnoldNode();
    ASSERT_NE(node, nullptr);
    // Values the set-up must overwrite, so that "0 without a tag" cannot pass as "left alone".
    AiNodeSetStr(node, AtString("basis"), AtString("linear"));
    // This starting value is also the expected result of the ModeOutsideTheTable row: mode 3
    // changes nothing, so "thick" remains.
    AiNodeSetStr(node, AtString("mode"), AtString("thick"));
    AiNodeSetFlt(node, AtString("min_pixel_width"), 7.0f);

    Export(translator);

    EXPECT_EQ(Str(node, "basis"), "catmull-rom");
    EXPECT_EQ(Str(node, "mode"), c.expectedMode);
    EXPECT_EQ(Bits(AiNodeGetFlt(node, AtString("min_pixel_width"))), Bits(c.expectedMinPixelWidth));
    EXPECT_NE(Elements(node, "points"), 0u);
}

// With no tag, or a tag without values, the result is width 0 and "ribbon". Mode 1 gives "thick"
// and mode 2 "oriented".
const TagCase kTagCases[] = {
    {"NoTag", false, std::nullopt, std::nullopt, 0.0f, "ribbon"},
    {"TagWithoutValues", true, std::nullopt, std::nullopt, 0.0f, "ribbon"},
    {"OrientedTag", true, 0.1, 2, 0.1f, "oriented"},
    {"ThickTag", true, 0.5, 1, 0.5f, "thick"},
    // Handed on unchanged; the exporter leaves the node's mode as it was.
    {"ModeOutsideTheTable", true, 0.25, 3, 0.25f, "thick"},
};

INSTANTIATE_TEST_SUITE_P(ArnoldTag, TagTest, testing::ValuesIn(kTagCases),
                         aurilex_test::CaseName());

TEST_F(TranslatorTest, BasePartOfEachMotionOperationIsDoneBeforeTheHairIsAskedFor)
{
    // The downcast is valid because the object added on this line is a WatchedHair. The plain
    // AddHair helper would not record snapshots.
    auto& hair = static_cast<WatchedHair&>(host.AddObject(std::make_unique<WatchedHair>()));
    hair.SetMg(Matrix{{0.0, 5.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    // The tag's basis differs from the translator's own "catmull-rom", so the snapshot can tell
    // which of the two had been written when the hair was asked.
    hair.AddTag(C4DTOA_ARNOLD_TAG).SetString(184316771, U"b-spline");
    AurilexHairTranslator translator(hair.AsList(), &context);
    translator.BeginExport();
    translator.SyncArnoldNode();
    AtNode* node = translator.GetArnoldNode();
    ASSERT_NE(node, nullptr);
    // Set only after the sync, so the first snapshot belongs to PrepareMotionKeys.
    hair.watched = node;

    translator.PrepareMotionKeys(1);
    ASSERT_FALSE(hair.seen.empty());
    // The base had attached the object's matrix and written the tag's basis; the translator's
    // basis came after it.
    EXPECT_EQ(hair.seen.front().matrixY, 5.0f);
    EXPECT_EQ(hair.seen.front().basis, "b-spline");
    EXPECT_EQ(Str(node, "basis"), "catmull-rom");

    hair.seen.clear();
    // The offset moves from 5 to 7 so that a matrix key left over from the preparation cannot pass
    // for the one written by the step.
    hair.SetMg(Matrix{{0.0, 7.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    translator.ExportMotionStep(0);
    ASSERT_FALSE(hair.seen.empty());
    // The base had written the step's shape id and matrix key.
    EXPECT_NE(hair.seen.front().id, 0u);
    EXPECT_EQ(hair.seen.front().matrixY, 7.0f);
}

TEST_F(TranslatorTest, CurvesHoldOneKeyWhateverTheKeyCountAndLaterStepsWriteNothing)
{
    // Without this the matrix would have no reason to carry several keys. Its three keys beside
    // the single key of the points show that the key count did reach the node.
    context.SetTransformMotionBlur(true);
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);

    Export(translator, 3);

    AtNode* node = translator.GetArnoldNode();
    EXPECT_EQ(AiArrayGetNumKeys(Array(node, "matrix")), 3);
    EXPECT_EQ(AiArrayGetNumKeys(Array(node, "points")), 1);
    EXPECT_EQ(Point(node, 1), (BitPoint{1.0f, 2.0f, -3.0f}));
    // Every step looks the hair up, but only step 0 has a key to fill.
    EXPECT_EQ(CountCalls(hair, "PrepareStrandData"), 1u);
}

// -- Export flags ------------------------------------------------------------------------------

struct FlagCase
{
    const char* name;
    UInt32 flags;
    // True means that the curves are set up in the preparation and filled at step 0; false means
    // that only the base's part of the step runs.
    bool exportsData;
    friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};

class FlagTest : public TranslatorTest, public testing::WithParamInterface<FlagCase>
{
};

TEST_P(FlagTest, OnlyDataOrParameterChangesSetUpAndFillTheCurves)
{
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);
    StartExportWith(translator, GetParam().flags);
    // Checks the precondition: a leftover bit from the first full export could make a matrix-only
    // row export the curves.
    ASSERT_EQ(translator.GetExportFlags(), GetParam().flags);
    translator.SyncArnoldNode();
    AtNode* node = translator.GetArnoldNode();

    translator.PrepareMotionKeys(1);
    // The look-up happens whatever the flags say.
    EXPECT_THAT(InterfaceRequests(hair), ElementsAre("outputHair", "distributionMesh"));
    EXPECT_EQ(Elements(node, "points") != 0, GetParam().exportsData);

    // Drops the preparation's look-up from the record, so that the lists below show what the step
    // requested by itself.
    hair.Hair().ClearCalls();
    translator.ExportMotionStep(0);
    // The base's part in every case.
    EXPECT_NE(Id(node), 0u);
    if (GetParam().exportsData)
    {
        EXPECT_THAT(InterfaceRequests(hair), ElementsAre("outputHair", "distributionMesh"));
        EXPECT_EQ(Point(node, 1), (BitPoint{1.0f, 2.0f, -3.0f}));
    }
    else
    {
        EXPECT_THAT(hair.Hair().Calls(), IsEmpty());
    }
}

// Either the data or the parameter bit is enough, and a matrix bit beside it does not suppress the
// export. Matrix and material bits alone, or together, leave the curves empty.
const FlagCase kFlagCases[] = {
    {"MatrixOnly", C4DTOA_UPDATE_MATRIX, false},
    {"MaterialOnly", C4DTOA_UPDATE_MATERIAL, false},
    {"MatrixAndMaterial", C4DTOA_UPDATE_MATRIX | C4DTOA_UPDATE_MATERIAL, false},
    {"Data", C4DTOA_UPDATE_DATA, true},
    {"Parameters", C4DTOA_UPDATE_PARAMETERS, true},
    {"MatrixAndData", C4DTOA_UPDATE_MATRIX | C4DTOA_UPDATE_DATA, true},
};

INSTANTIATE_TEST_SUITE_P(ExportFlags, FlagTest, testing::ValuesIn(kFlagCases),
                         aurilex_test::CaseName());

// -- Points in Arnold space --------------------------------------------------------------------

/// What the conversion must give for one component: the scale as its nearest float, widened,
/// multiplied in double precision, and narrowed.
float Converted(float component, float scale)
{
    // A scale of 1 hands the component back without any arithmetic, so its bits are kept.
    if (static_cast<double>(scale) == 1.0)
    {
        return component;
    }
    // With scale 0.1 the nearest float is about 0.10000000149. Nine times that is about
    // 0.9000000134, just past the midpoint between two floats, so it narrows to 0.9000000358.
    // Multiplying by the double 0.1 would narrow to 0.8999999762.
    return static_cast<float>(static_cast<double>(component) * static_cast<double>(scale));
}

struct ScaleCase
{
    const char* name;
    double sceneScale;
    friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

class ScaleTest : public TranslatorTest, public testing::WithParamInterface<ScaleCase>
{
};

TEST_P(ScaleTest, PointsAreScaledByTheNearestFloatOfTheSceneScaleWithZNegated)
{
    // The scale is set before the translator is built, so the test does not depend on when the
    // translator reads it.
    context.SetSceneScale(GetParam().sceneScale);
    const std::vector<Vector3> points{
        {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 0.0f}, {9.0f, 13.0f, 6.0f}, {7.0f, 8.0f, 9.0f}};
    HairObject& hair = AddHair(OneStrand(points));
    AurilexHairTranslator translator(hair.AsList(), &context);

    Export(translator);

    const float scale = static_cast<float>(GetParam().sceneScale);
    AtNode* node = translator.GetArnoldNode();
    // Catmull-Rom: the strand's points lie at 1 .. 4, between the repeated end points.
    for (uint32_t i = 0; i < points.size(); ++i)
    {
        const Vector3& p = points[i];
        // The sign is applied after the conversion, which also turns a z of 0 into -0.0; the
        // bitwise comparison would notice a lost sign.
        EXPECT_EQ(Point(node, i + 1),
                  (BitPoint{Converted(p.x, scale), Converted(p.y, scale), -Converted(p.z, scale)}))
            << "point " << i;
    }
}

// 1 and 2 are exact as floats, so only the 0.1 row can reveal a scale that was left in double
// precision.
const ScaleCase kScaleCases[] = {
    {"Unit", 1.0},
    {"Two", 2.0},
    {"OneTenth", 0.1},
};

INSTANTIATE_TEST_SUITE_P(SceneScale, ScaleTest, testing::ValuesIn(kScaleCases),
                         aurilex_test::CaseName());

TEST_F(TranslatorTest, UnitScaleKeepsThePointAndGivesZeroZAsNegativeZero)
{
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);

    Export(translator);

    EXPECT_EQ(Point(translator.GetArnoldNode(), 1), (BitPoint{1.0f, 2.0f, -3.0f}));
    // An ordinary float comparison treats 0.0 and -0.0 as equal. BitPoint is what makes this line
    // depend on z really being negated.
    EXPECT_EQ(Point(translator.GetArnoldNode(), 2), (BitPoint{4.0f, 5.0f, -0.0f}));
}

TEST_F(TranslatorTest, DoubleScaleIsNarrowedBeforeItIsApplied)
{
    context.SetSceneScale(0.1);
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);

    Export(translator);

    // 9 and 13 are components where the float nearest 0.1 and 0.1 itself round apart.
    const BitPoint p = Point(translator.GetArnoldNode(), 3);
    EXPECT_EQ(p, (BitPoint{0.9000000357627869f, 1.3000000715255737f, -0.6000000238418579f}));
    // These two checks guard the example itself: they prove that 9 and 13 do separate the two ways
    // of rounding, so the expected point above cannot be met by both.
    EXPECT_NE(Bits(p.x), Bits(static_cast<float>(9.0 * 0.1)));
    EXPECT_NE(Bits(p.y), Bits(static_cast<float>(13.0 * 0.1)));
}

// -- Change detection --------------------------------------------------------------------------

struct ChangeFlagCase
{
    const char* name;
    // When false, the hair object leaves the named data request unanswered, and the value in
    // `flag` must then have no effect.
    bool answers;
    Int32 flag;
    bool generator;
    UInt32 expected;
    friend void PrintTo(const ChangeFlagCase& c, std::ostream* os) { *os << c.name; }
};

class ChangeFlagTest : public TranslatorTest, public testing::WithParamInterface<ChangeFlagCase>
{
};

TEST_P(ChangeFlagTest, NonZeroNewHairDataAddsTheDataBitAndKeepsTheOthers)
{
    const ChangeFlagCase& c = GetParam();
    HairObject& hair = AddHair();
    if (c.generator)
    {
        hair.SetInt32(kGeneratorModeParameter, 1);
    }
    AurilexHairTranslator translator(hair.AsList(), &context);
    Export(translator);
    // A bit unrelated to the hair is set beforehand, so that an update word which is overwritten
    // instead of added to would lose it. The export before this has already ended the initial full
    // update.
    translator.AddUpdateBits(C4DTOA_UPDATE_MATERIAL);
    hair.SetAnswersNamedData(c.answers);
    hair.Hair().SetContainsNewInterfaceHairData(c.flag);
    host.ClearNodeMessages();

    translator.DetectChanges();

    EXPECT_EQ(translator.GetUpdateWord(), c.expected);
    // Exactly one request is sent, in either mode and whether or not it is answered. The messages
    // were cleared just before, so those of the export do not count.
    ASSERT_EQ(host.NodeMessages().size(), 1u);
    EXPECT_EQ(host.NodeMessages()[0].key, host.NamedDataKey("ContainsNewInterfaceHairData"));
    EXPECT_EQ(host.GeDataInits(), host.GeDataFrees());
}

// 5 and -1 both add the data bit, so neither a comparison with 1 nor a test for positive values
// would do. Generator mode gets the bit as well, although it has no curves node to fill.
const ChangeFlagCase kChangeFlagCases[] = {
    {"AnsweredFive", true, 5, false, C4DTOA_UPDATE_MATERIAL | C4DTOA_UPDATE_DATA},
    {"AnsweredMinusOne", true, -1, false, C4DTOA_UPDATE_MATERIAL | C4DTOA_UPDATE_DATA},
    {"AnsweredZero", true, 0, false, C4DTOA_UPDATE_MATERIAL},
    {"NotAnswered", false, 5, false, C4DTOA_UPDATE_MATERIAL},
    {"AnsweredFiveInGeneratorMode", true, 5, true, C4DTOA_UPDATE_MATERIAL | C4DTOA_UPDATE_DATA},
};

INSTANTIATE_TEST_SUITE_P(NewHairData, ChangeFlagTest, testing::ValuesIn(kChangeFlagCases),
                         aurilex_test::CaseName());

TEST_F(TranslatorTest, BaseChangesStandBesideTheHairFlag)
{
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);
    Export(translator);
    // Only the offset changes, by 1 along x, which is enough for the base to report a matrix
    // change next to the hair's own data change.
    hair.SetMg(Matrix{{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    hair.Hair().SetContainsNewInterfaceHairData(1);

    translator.DetectChanges();

    EXPECT_EQ(translator.GetUpdateWord(), C4DTOA_UPDATE_MATRIX | C4DTOA_UPDATE_DATA);
}

// -- Interface failures and releases -----------------------------------------------------------

TEST_F(TranslatorTest, MissingDistributionMeshIsLoggedAndTheCurvesAreStillFilled)
{
    HairFaults faults;
    faults.noDistributionMesh = true;
    HairObject& hair = AddHair(OneStrand(), faults);
    AurilexHairTranslator translator(hair.AsList(), &context);

    // The steps of Export are written out here so that the log can be read between the preparation
    // and the motion step.
    translator.BeginExport();
    translator.SyncArnoldNode();
    translator.PrepareMotionKeys(1);
    EXPECT_THAT(LogLines(), ElementsAre(kMeshMissingLine));
    translator.ExportMotionStep(0);

    // The log is not cleared in between, so the second line is the one from the step: each of the
    // two operations looks the mesh up and reports it missing.
    EXPECT_THAT(LogLines(), ElementsAre(kMeshMissingLine, kMeshMissingLine));
    EXPECT_EQ(Point(translator.GetArnoldNode(), 1), (BitPoint{1.0f, 2.0f, -3.0f}));
    // The hair's per-step preparation got a null mesh (recorded as 0).
    bool prepared = false;
    for (const aurilex_standin::RecordedCall& call : hair.Hair().Calls())
    {
        if (call.operation == "PrepareStrandData")
        {
            prepared = true;
            EXPECT_EQ(call.arguments.back(), 0);
        }
    }
    // Without this flag the test would pass if PrepareStrandData were never called, because the
    // loop would then check nothing.
    EXPECT_TRUE(prepared);
}

struct HairMissingCase
{
    const char* name;
    UInt32 flags;
    // The number of missing-hair lines expected from PrepareMotionKeys; the next field is the same
    // for the one motion step that follows.
    size_t prepareLines;
    size_t stepLines;
    friend void PrintTo(const HairMissingCase& c, std::ostream* os) { *os << c.name; }
};

class HairMissingTest : public TranslatorTest, public testing::WithParamInterface<HairMissingCase>
{
};

TEST_P(HairMissingTest, EachLookUpLogsOnceAndTheNodeKeepsWhatTheBaseWrote)
{
    HairFaults faults;
    faults.noHairInterface = true;
    HairObject& hair = AddHair(OneStrand(), faults);
    AurilexHairTranslator translator(hair.AsList(), &context);
    StartExportWith(translator, GetParam().flags);
    translator.SyncArnoldNode();

    translator.PrepareMotionKeys(1);
    // Builds a vector of that many copies of the line, so a count of 0 stands for an empty log.
    EXPECT_EQ(LogLines(), std::vector<std::string>(GetParam().prepareLines, kHairMissingLine));
    // The distribution mesh is not even asked for.
    EXPECT_THAT(InterfaceRequests(hair), ElementsAre("outputHair"));
    host.ClearOutputs();

    translator.ExportMotionStep(0);
    // The step looks the hair up only when data or parameters are exported. The matrix-only row
    // therefore expects one line from the preparation and none here.
    EXPECT_EQ(LogLines(), std::vector<std::string>(GetParam().stepLines, kHairMissingLine));

    AtNode* node = translator.GetArnoldNode();
    // The id proves that the base's part of the step ran despite the failure, while the empty
    // arrays show that no curves were started.
    EXPECT_NE(Id(node), 0u);
    EXPECT_EQ(Elements(node, "points"), 0u);
    EXPECT_EQ(Elements(node, "num_points"), 0u);
}

const HairMissingCase kHairMissingCases[] = {
    {"DataExport", C4DTOA_UPDATE_DATA, 1, 1},
    {"MatrixOnlyExport", C4DTOA_UPDATE_MATRIX, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(NoHairInterface, HairMissingTest, testing::ValuesIn(kHairMissingCases),
                         aurilex_test::CaseName());

TEST_F(TranslatorTest, DistributionMeshGoesBackBeforeTheHairAtTheEndOfEachCall)
{
    HairObject& hair = AddHair();
    AurilexHairTranslator translator(hair.AsList(), &context);
    translator.BeginExport();
    translator.SyncArnoldNode();

    translator.PrepareMotionKeys(1);
    // The order is part of the check. The interfaces are already back when the call returns, so
    // nothing is held from the preparation to the step.
    EXPECT_THAT(Releases(hair),
                ElementsAre(ReleasedInterface::DistributionMesh, ReleasedInterface::Hair));

    translator.ExportMotionStep(0);
    EXPECT_THAT(Releases(hair),
                ElementsAre(ReleasedInterface::DistributionMesh, ReleasedInterface::Hair,
                            ReleasedInterface::DistributionMesh, ReleasedInterface::Hair));

    // Flags without data: Prepare still takes and gives back both, the step takes none.
    StartExportWith(translator, C4DTOA_UPDATE_MATRIX);
    translator.PrepareMotionKeys(1);
    translator.ExportMotionStep(0);
    // Four releases come from the first export and two from this preparation, 4 + 2 = 6. A step
    // that took the interfaces without data to export would make it 8.
    EXPECT_EQ(Releases(hair).size(), 6u);
    EXPECT_EQ(Releases(hair)[4], ReleasedInterface::DistributionMesh);
    EXPECT_EQ(Releases(hair)[5], ReleasedInterface::Hair);
}

} // namespace
