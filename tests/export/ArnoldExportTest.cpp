// The curves exporter: what it sets up on the node, what one motion step writes, what it asks of
// the hair and in which order, and how it stays inside the arrays whatever the hair answers.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BitCompare.h"
#include "ScopedArrayByteLimit.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ai.h>

#include "ArnoldExport.h"
#include "StandInHair.h"

namespace
{

using aurilex_standin::HairDesc;
using aurilex_standin::HairFaults;
using aurilex_standin::StandInHair;
using aurilex_standin::StrandDesc;
using aurilex_standin::TextureChannelDesc;
using Talvane::Aurilex::ArnoldExport;
using Talvane::Aurilex::CurveBasisNames;
using Talvane::Aurilex::CurveModeNames;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Basis and mode travel as indices into CurveBasisNames and CurveModeNames, so these numbers must
// follow the order of those tables: basis 0 is "linear" and 1 is "catmull-rom".
constexpr int32_t Linear = 0;
constexpr int32_t CatmullRom = 1;
// Mode 1, "thick", has no constant here; the one test that needs it passes the plain 1.
constexpr int32_t Ribbon = 0;
constexpr int32_t Oriented = 2;

// The tests compare whole log lines, so these texts must match the exporter's to the letter. One
// such line is expected in the step for each strand that is too short in both set-up and step.
const char* const MinimumLinearMessage =
    "[Aurilex] A minimum of 2 curve points is required for linear basis!";
const char* const MinimumNonLinearMessage =
    "[Aurilex] A minimum of 4 curve points is required for non-linear basis!";

using aurilex_test::Bits;
using aurilex_test::BitVector;

// Expected vectors are built from three floats through one helper, so that hand-written values and
// values read from an Arnold array end up in the same comparable type.
BitVector Bv(float x, float y, float z)
{
    return BitVector{x, y, z};
}
// The point as the plain conversion writes it.
BitVector Scaled(const Vector3& p, float scale)
{
    // Each component is multiplied once in single precision, as the exporter's plain conversion
    // does, so the result can be compared exactly and needs no tolerance.
    return BitVector{p.x * scale, p.y * scale, p.z * scale};
}

struct Message
{
    int severity;
    std::string text;
};

// One universe and everything Arnold logs while it lives.
class ArnoldSession
{
public:
    // The callback is registered in the body, when messages_ has already been constructed, because
    // Capture may append to it as soon as Arnold logs something.
    ArnoldSession() : universe_(AiUniverse())
    {
        callback_ = AiMsgRegisterCallback(&ArnoldSession::Capture, AI_LOG_ALL, this);
    }
    // The callback goes first: Arnold holds a pointer to this object until then, and whatever it
    // logs while the universe is torn down is no longer recorded.
    ~ArnoldSession()
    {
        AiMsgDeregisterCallback(callback_);
        AiUniverseDestroy(universe_);
    }
    // A copy would destroy the same universe and deregister the same callback a second time, and
    // Arnold would still report to the original object.
    ArnoldSession(const ArnoldSession&) = delete;
    ArnoldSession& operator=(const ArnoldSession&) = delete;

    // The node belongs to the session's universe and dies with it, so a test must not use it after
    // the session has ended.
    AtNode* NewNode(const char* type = "curves")
    {
        return AiNode(universe_, AtString(type), AtString());
    }
    // Matches one severity exactly and keeps the order of logging, which the tests rely on when
    // they compare whole lists of messages.
    std::vector<std::string> Texts(int severity) const
    {
        std::vector<std::string> texts;
        for (const Message& message : messages_)
        {
            if (message.severity == severity)
            {
                texts.push_back(message.text);
            }
        }
        return texts;
    }
    std::vector<std::string> Errors() const { return Texts(AI_SEVERITY_ERROR); }
    std::vector<std::string> Warnings() const { return Texts(AI_SEVERITY_WARNING); }
    // Counts every severity, so a test can show that a step was entirely silent and not merely
    // free of errors.
    size_t MessageCount() const { return messages_.size(); }
    void ClearMessages() { messages_.clear(); }

private:
    // Arnold takes a plain function, so this one is static and finds its session through the user
    // pointer given at registration. The text is copied into a std::string and so outlives the
    // call.
    static void Capture(int, int severity, const char* text, AtParamValueMap*, void* user)
    {
        static_cast<ArnoldSession*>(user)->messages_.push_back({severity, text});
    }

    AtUniverse* universe_;
    unsigned callback_ = 0;
    std::vector<Message> messages_;
};

// Reads the array flat over elements times keys: the elements of key 0 come first, then those of
// key 1. The readers below that multiply by the key count use the same order.
std::vector<int> Ints(const AtArray* array)
{
    std::vector<int> values;
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
    {
        values.push_back(AiArrayGetInt(array, i));
    }
    return values;
}

std::vector<unsigned> UInts(const AtArray* array)
{
    std::vector<unsigned> values;
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
    {
        values.push_back(AiArrayGetUInt(array, i));
    }
    return values;
}

// Returns the bit patterns, so a difference in the last bit fails a comparison, and a NaN that was
// left in a slot compares as an ordinary number instead of being unequal to itself.
std::vector<uint32_t> FloatBits(const AtArray* array)
{
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
    {
        values.push_back(Bits(AiArrayGetFlt(array, i)));
    }
    return values;
}

std::vector<BitVector> Vectors(const AtArray* array)
{
    std::vector<BitVector> values;
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
    {
        const AtVector v = AiArrayGetVec(array, i);
        values.push_back(Bv(v.x, v.y, v.z));
    }
    return values;
}

// Reads the first key alone, unlike the readers above, and puts 0 in z so that the result can be
// compared with what Uvs builds.
std::vector<BitVector> Vector2s(const AtArray* array)
{
    std::vector<BitVector> values;
    for (uint32_t i = 0; i < AiArrayGetNumElements(array); ++i)
    {
        const AtVector2 v = AiArrayGetVec2(array, i);
        values.push_back(Bv(v.x, v.y, 0.0f));
    }
    return values;
}

// Elements that nobody wrote still hold the allocator's NaN poison.
bool HoldsPoison(const AtArray* array)
{
    // Any NaN counts, whether left over from allocation or computed, so a false result means that
    // every slot was written with something other than NaN. An empty array gives false.
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
    {
        // A float is widened to a vector with two zeros so that one test serves both kinds.
        // Anything that isn't a float array is read as vectors, so pass nothing but FLOAT and
        // VECTOR arrays.
        const AtVector v = AiArrayGetType(array) == AI_TYPE_FLOAT
                               ? AtVector{AiArrayGetFlt(array, i), 0.0f, 0.0f}
                               : AiArrayGetVec(array, i);
        if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z))
        {
            return true;
        }
    }
    return false;
}

// Point j of strand s: distinct per strand and point, never two equal neighbours.
Vector3 SamplePoint(uint32_t s, uint32_t j)
{
    // For example, strand 1, point 2 is (1.5, 3, -1 + 1) = (1.5, 3, 0). Neighbours differ by 1.5
    // in y, so every segment has a length and a direction, and z grows quadratically, which bends
    // the strand.
    const auto fs = static_cast<float>(s);
    const auto fj = static_cast<float>(j);
    return Vector3(fs + 0.5f, 1.5f * fj, -0.25f * fj * fj + fs);
}

// A count of 0 gives a strand without points, which the layout cases use.
StrandDesc SampleStrand(uint32_t s, uint32_t pointCount)
{
    StrandDesc strand;
    for (uint32_t j = 0; j < pointCount; ++j)
    {
        strand.points.push_back(SamplePoint(s, j));
    }
    return strand;
}

// Strand s gets counts[s] points, so {4, 5} makes a hair of 9 points. No frames, rotations or
// widths are set, which is why tests built on it expect the default radius of half the scale.
HairDesc SampleHair(const std::vector<uint32_t>& counts)
{
    HairDesc desc;
    for (uint32_t s = 0; s < counts.size(); ++s)
    {
        desc.strands.push_back(SampleStrand(s, counts[s]));
    }
    return desc;
}

// The exporter with its node, as the translator drives it.
class ExportFixture : public testing::Test
{
protected:
    // The exporter reads the hair again in each step, so the StandInHair must live until the last
    // Step, or be replaced by another Bind or by null first.
    void Bind(StandInHair& standIn)
    {
        exporter.SetHairInterface(standIn.Hair());
        exporter.SetDistributionMeshInterface(standIn.DistributionMesh());
    }
    // The exporter takes its settings by pointer, where null means "not given". This helper gives
    // all three; tests of missing settings call SetupCurvesNode directly.
    void Setup(int32_t basis, int32_t mode, float minPixelWidth = 0.5f)
    {
        exporter.SetupCurvesNode(node, &basis, &minPixelWidth, &mode);
    }
    void Step(int32_t step = 0, float scale = 1.0f)
    {
        // Attaching before each step makes the exporter take its array pointers from the node
        // again, so a step works on what the node holds now and not on what an earlier set-up
        // remembered.
        exporter.AttachCurvesNode(node);
        exporter.ExportCurvesStep(step, scale);
    }
    AtArray* Array(const char* name) const { return AiNodeGetArray(node, AtString(name)); }
    std::string Str(const char* name) const { return AiNodeGetStr(node, AtString(name)).c_str(); }
    // The orientations that set-up and step 0 give one oriented Catmull-Rom strand without frame
    // or rotation, whose up vector is therefore (0, 1, 0).
    std::vector<BitVector> OrientationsOf(const std::vector<Vector3>& points)
    {
        // One strand with nothing but points: without a frame or rotation the chain of
        // orientations starts from a known up vector, and the result depends on the points alone.
        HairDesc desc;
        desc.strands.resize(1);
        desc.strands[0].points = points;
        StandInHair standIn(desc);
        Bind(standIn);
        Setup(CatmullRom, Oriented);
        Step();
        // The hair is a local of this function while the exporter belongs to the fixture, so both
        // pointers are cleared before the hair goes away. The orientations can still be read, as
        // they are in the node's array.
        exporter.SetHairInterface(nullptr);
        exporter.SetDistributionMeshInterface(nullptr);
        return Vectors(Array("orientations"));
    }

    // The order of these members matters: the node is created from the session, and as members are
    // destroyed in reverse order, the exporter goes before the universe that holds its node and
    // arrays.
    ArnoldSession session;
    AtNode* node = session.NewNode();
    ArnoldExport exporter;
};

// --- Strand layouts through set-up and step -------------------------------------------------

struct LayoutCase
{
    const char* name;
    int32_t basis;
    int32_t mode;
    // Points per strand as the hair holds them, with strand s at index s, including strands that
    // the exporter will reject.
    std::vector<uint32_t> counts;
    std::vector<uint32_t> failingCounts; // strands whose point count query answers false
    std::vector<uint32_t> keptStrands;   // what the node must hold, in order
    // Compared with every error since the session began, so a case also fails when set-up itself
    // logs an error.
    std::vector<std::string> stepErrors;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in a
// failure instead of its raw bytes.
void PrintTo(const LayoutCase& layout, std::ostream* os)
{
    *os << layout.name;
}

// Traced for CatmullRomOrientedWithShortStrandsAround: of the counts {1, 6, 0, 4, 2}, strands 1
// and 3 reach the minimum of 4. The node then holds num_points {8, 6}, curve_id {1, 3}, 14 points
// and 10 radii, and the step logs one minimum message for each of the other three strands. The
// cases place rejected strands before, between and after kept ones, so an offset that forgets to
// skip a rejected strand shows up as shifted points.
const LayoutCase LayoutCases[] = {
    {"LinearTwoAndThreePoints", Linear, Ribbon, {2, 3}, {}, {0, 1}, {}},
    {"LinearOnePointStrandInTheMiddle",
     Linear,
     Ribbon,
     {2, 1, 3},
     {},
     {0, 2},
     {MinimumLinearMessage}},
    {"LinearStaysUnorientedInOrientedMode", Linear, Oriented, {2, 4}, {}, {0, 1}, {}},
    {"CatmullRomFourPoints", CatmullRom, Ribbon, {4}, {}, {0}, {}},
    {"CatmullRomThreePointStrandInTheMiddle",
     CatmullRom,
     Ribbon,
     {4, 3, 5},
     {},
     {0, 2},
     {MinimumNonLinearMessage}},
    {"CatmullRomOrientedWithShortStrandsAround",
     CatmullRom,
     Oriented,
     {1, 6, 0, 4, 2},
     {},
     {1, 3},
     {MinimumNonLinearMessage, MinimumNonLinearMessage, MinimumNonLinearMessage}},
    {"FailedCountQueryInTheMiddle",
     CatmullRom,
     Oriented,
     {4, 5, 4},
     {1},
     {0, 2},
     {MinimumNonLinearMessage}},
    {"NoStrands", CatmullRom, Oriented, {}, {}, {}, {}},
};

class StrandLayout : public ExportFixture, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P(StrandLayout, NodeHoldsTheKeptStrandsAndTheStepFillsEverySlot)
{
    const LayoutCase& layout = GetParam();
    HairFaults faults;
    // A strand whose count query fails is expected to be treated like a short one: no curve, and
    // the minimum message in the step.
    faults.pointCountFails.insert(layout.failingCounts.begin(), layout.failingCounts.end());
    StandInHair standIn(SampleHair(layout.counts), faults);
    Bind(standIn);
    Setup(layout.basis, layout.mode);
    // A scale other than 1 makes a point or radius that misses its multiplication differ from the
    // expected value.
    const float scale = 2.0f;
    Step(0, scale);

    const bool linear = layout.basis == Linear;
    std::vector<int> numPoints;
    std::vector<unsigned> curveIds;
    std::vector<BitVector> points;
    for (uint32_t s : layout.keptStrands)
    {
        const uint32_t c = layout.counts[s];
        // A Catmull-Rom curve repeats its first and last point, as the basis doesn't draw the
        // outermost segments. A strand of 4 points therefore takes 6 slots, while a linear one
        // takes as many slots as it has points.
        numPoints.push_back(static_cast<int>(c + (linear ? 0 : 2)));
        // The id is the strand's index in the hair and not the curve's position on the node: with
        // the counts {4, 3, 5} the two curves have the ids 0 and 2.
        curveIds.push_back(s);
        if (!linear)
        {
            points.push_back(Scaled(SamplePoint(s, 0), scale));
        }
        for (uint32_t j = 0; j < c; ++j)
        {
            points.push_back(Scaled(SamplePoint(s, j), scale));
        }
        if (!linear)
        {
            // Repeats the last point. Pushing a reference to the vector's own element is allowed
            // even when the push makes it grow.
            points.push_back(points.back());
        }
    }
    // Radii are counted per hair point, without the repeated end points: {4, 3, 5} gives 13 points
    // but 9 radii.
    size_t hairPoints = 0;
    for (uint32_t s : layout.keptStrands)
    {
        hairPoints += layout.counts[s];
    }

    EXPECT_THAT(Ints(Array("num_points")), ElementsAreArray(numPoints));
    EXPECT_THAT(UInts(Array("curve_id")), ElementsAreArray(curveIds));
    EXPECT_THAT(Vectors(Array("points")), ElementsAreArray(points));
    EXPECT_THAT(FloatBits(Array("radius")),
                ElementsAreArray(std::vector<uint32_t>(hairPoints, Bits(0.5f * scale))));
    EXPECT_EQ(session.Errors(), layout.stepErrors);
    EXPECT_EQ(Str("basis"), linear ? "linear" : "catmull-rom");

    const bool oriented = layout.mode == Oriented && !linear;
    // A linear curve gets no orientations even when the mode asks for them. This is an assertion
    // that stops the test, because the block below reads the array.
    ASSERT_EQ(exporter.OrientationsArray() != nullptr, oriented);
    if (oriented)
    {
        // Unlike the radii, orientations have one entry for each slot of the points array, the
        // repeated ends included.
        EXPECT_EQ(AiArrayGetNumElements(exporter.OrientationsArray()), points.size());
        EXPECT_FALSE(HoldsPoison(exporter.OrientationsArray()));
    }
    EXPECT_FALSE(HoldsPoison(Array("points")));
    EXPECT_FALSE(HoldsPoison(Array("radius")));
}

// GoogleTest takes letters, digits and underscores in a test name and needs each to be unique,
// which is why the case names are single words.
INSTANTIATE_TEST_SUITE_P(Export, StrandLayout, testing::ValuesIn(LayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info)
                         { return info.param.name; });

// --- Set-up details -------------------------------------------------------------------------

TEST(CurveNameTables, HoldTheBasisAndModeTexts)
{
    // The order is the contract here: callers pass an index, so a reordered table would silently
    // change the meaning of every stored basis and mode.
    EXPECT_THAT(CurveBasisNames, ElementsAre("linear", "catmull-rom"));
    EXPECT_THAT(CurveModeNames, ElementsAre("ribbon", "thick", "oriented"));
}

TEST_F(ExportFixture, SetupDeclaresCurveIdAndSetsEveryGivenValue)
{
    StandInHair standIn(SampleHair({4}));
    Bind(standIn);
    Setup(CatmullRom, 1, 0.25f);
    EXPECT_EQ(Str("basis"), "catmull-rom");
    EXPECT_EQ(Str("mode"), "thick");
    EXPECT_EQ(Bits(AiNodeGetFlt(node, AtString("min_pixel_width"))), Bits(0.25f));
    // curve_id isn't a built-in parameter of the curves node, so set-up must declare it before it
    // can attach the array. Uniform gives one value per curve.
    const AtUserParamEntry* curveId = AiNodeLookUpUserParameter(node, AtString("curve_id"));
    ASSERT_NE(curveId, nullptr);
    EXPECT_EQ(AiUserParamGetCategory(curveId), AI_USERDEF_UNIFORM);
    EXPECT_EQ(AiUserParamGetArrayType(curveId), AI_TYPE_UINT);
    // In "thick" mode there is no orientations array, so the step can tell from the null pointer
    // that it has no frames to write.
    EXPECT_EQ(exporter.OrientationsArray(), nullptr);
    EXPECT_THAT(session.Texts(AI_SEVERITY_INFO), ElementsAre("[Aurilex] Export Hair Shape"));
    EXPECT_THAT(session.Errors(), IsEmpty());
}

TEST_F(ExportFixture, ArraysHaveTheirTypesAndKeyCounts)
{
    StandInHair standIn(SampleHair({4, 5}));
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    struct Expected
    {
        const char* name;
        uint8_t type;
        uint32_t elements;
    };
    // With strands of 4 and 5 points, the 13 is (4 + 2) + (5 + 2) slots for points and
    // orientations, and the 9 is 4 + 5 radii.
    for (const Expected& e :
         {Expected{"num_points", AI_TYPE_UINT, 2}, Expected{"curve_id", AI_TYPE_UINT, 2},
          Expected{"points", AI_TYPE_VECTOR, 13}, Expected{"radius", AI_TYPE_FLOAT, 9},
          Expected{"orientations", AI_TYPE_VECTOR, 13}})
    {
        SCOPED_TRACE(e.name);
        const AtArray* array = Array(e.name);
        EXPECT_EQ(AiArrayGetType(array), e.type);
        EXPECT_EQ(AiArrayGetNumElements(array), e.elements);
        // A default-constructed exporter has a single motion key.
        EXPECT_EQ(AiArrayGetNumKeys(array), 1u);
    }
    // The exporter holds the node's own arrays and no copies, so what a step writes is on the node
    // at once.
    EXPECT_EQ(exporter.PointsArray(), Array("points"));
    EXPECT_EQ(exporter.RadiusArray(), Array("radius"));
    EXPECT_EQ(exporter.OrientationsArray(), Array("orientations"));
}

TEST_F(ExportFixture, WithoutGivenValuesTheNodesPresentBasisAndModeDecide)
{
    StandInHair standIn(SampleHair({4}));
    Bind(standIn);
    // "b-spline" isn't in the exporter's table, but it is a valid value of the node. It counts as
    // non-linear, so the 4 points become 6 below.
    AiNodeSetStr(node, AtString("basis"), AtString("b-spline"));
    AiNodeSetStr(node, AtString("mode"), AtString("oriented"));
    exporter.SetupCurvesNode(node, nullptr, nullptr, nullptr);
    EXPECT_THAT(Ints(Array("num_points")), ElementsAre(6));
    ASSERT_NE(exporter.OrientationsArray(), nullptr);
    EXPECT_EQ(AiArrayGetNumElements(exporter.OrientationsArray()), 6u);
    // No width was given, so the node keeps the value it had.
    EXPECT_EQ(Bits(AiNodeGetFlt(node, AtString("min_pixel_width"))), Bits(0.0f));
}

// Each case has one index outside its table and one inside, to show that a bad value doesn't stop
// the good one from being set.
struct BadIndexCase
{
    const char* name;
    int32_t basis;
    int32_t mode;
    const char* warning;
};

void PrintTo(const BadIndexCase& c, std::ostream* os)
{
    *os << c.name;
}

const BadIndexCase BadIndexCases[] = {
    {"BasisTwo", 2, Ribbon,
     "[Aurilex] Curve basis index 2 is outside 0 to 1; \"basis\" keeps its value"},
    {"BasisMinusOne", -1, Ribbon,
     "[Aurilex] Curve basis index -1 is outside 0 to 1; \"basis\" keeps its value"},
    {"ModeThree", CatmullRom, 3,
     "[Aurilex] Curve mode index 3 is outside 0 to 2; \"mode\" keeps its value"},
    {"ModeLowest", CatmullRom, INT_MIN,
     "[Aurilex] Curve mode index -2147483648 is outside 0 to 2; \"mode\" keeps its value"},
};

class OutOfTableIndex : public ExportFixture, public testing::WithParamInterface<BadIndexCase>
{
};

TEST_P(OutOfTableIndex, IsWarnedAboutAndLeavesTheNodesValue)
{
    StandInHair standIn(SampleHair({4}));
    Bind(standIn);
    // Both parameters are preset to values that the cases' valid indices don't produce, so a kept
    // value and a written one can be told apart.
    AiNodeSetStr(node, AtString("basis"), AtString("b-spline"));
    AiNodeSetStr(node, AtString("mode"), AtString("oriented"));
    Setup(GetParam().basis, GetParam().mode);
    EXPECT_THAT(session.Warnings(), ElementsAre(GetParam().warning));
    EXPECT_THAT(session.Errors(), IsEmpty());
    // For BasisTwo, "basis" stays "b-spline" while the valid mode 0 still turns "oriented" into
    // "ribbon". For ModeThree it is the other way round: "catmull-rom" is written and "oriented"
    // stays.
    EXPECT_EQ(Str("basis"), GetParam().basis == CatmullRom ? "catmull-rom" : "b-spline");
    EXPECT_EQ(Str("mode"), GetParam().mode == Ribbon ? "ribbon" : "oriented");
}

INSTANTIATE_TEST_SUITE_P(Setup, OutOfTableIndex, testing::ValuesIn(BadIndexCases),
                         [](const testing::TestParamInfo<BadIndexCase>& info)
                         { return info.param.name; });

TEST_F(ExportFixture, BasisAndModeTestsAnswerFalseWithoutText)
{
    // A polymesh has neither a basis nor a mode parameter, so both questions must come out false
    // there, just as for a null node.
    AtNode* polymesh = session.NewNode("polymesh");
    EXPECT_FALSE(exporter.IsLinearBasis(nullptr));
    EXPECT_FALSE(exporter.IsOrientedMode(nullptr));
    EXPECT_FALSE(exporter.IsLinearBasis(polymesh));
    EXPECT_FALSE(exporter.IsOrientedMode(polymesh));
    AiNodeSetStr(node, AtString("basis"), AtString("linear"));
    AiNodeSetStr(node, AtString("mode"), AtString("oriented"));
    EXPECT_TRUE(exporter.IsLinearBasis(node));
    EXPECT_TRUE(exporter.IsOrientedMode(node));
}

TEST_F(ExportFixture, ASecondSetupReplacesTheArraysButLeavesEarlierOrientations)
{
    StandInHair standIn(SampleHair({4}));
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    AtArray* firstOrientations = exporter.OrientationsArray();
    // The second set-up isn't oriented. The exporter must let go of its pointer, although the
    // array from the first set-up is still attached to the node.
    Setup(CatmullRom, Ribbon);
    EXPECT_EQ(exporter.OrientationsArray(), nullptr);
    EXPECT_EQ(Array("orientations"), firstOrientations);
    // Attaching must not pick up the leftover array either: the node's present mode decides, not
    // whether an orientations array exists.
    exporter.AttachCurvesNode(node);
    EXPECT_EQ(exporter.OrientationsArray(), nullptr);
    EXPECT_EQ(exporter.PointsArray(), Array("points"));
}

// --- Texture coordinates --------------------------------------------------------------------

struct TextureCase
{
    const char* name;
    std::vector<uint32_t> counts;
    std::vector<TextureChannelDesc> channels;
    // When set, the hair reports this number of channels whatever the list above holds, which is
    // how a case gets the answer -1.
    std::optional<int32_t> channelCountOverride;
    bool expectUvs;
    std::vector<BitVector> uvs;
    std::vector<std::string> hairCalls; // the texture part of the set-up's calls
};

void PrintTo(const TextureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The index can be read back from the x value: entry 6 is (1.5, 0.75). For a per-vertex channel,
// count must cover the points of rejected strands too. The z is not zero by default, though the
// exported coordinates have no place for it.
TextureChannelDesc Channel(bool perVertex, uint32_t count, float z = 9.0f)
{
    TextureChannelDesc channel;
    channel.perVertex = perVertex;
    for (uint32_t i = 0; i < count; ++i)
    {
        channel.coordinates.push_back(Vector3(0.25f * static_cast<float>(i), 0.75f, z));
    }
    return channel;
}

// Builds the expected coordinates from the indices of the channel entries that should survive, in
// the order of the node.
std::vector<BitVector> Uvs(std::initializer_list<uint32_t> indices)
{
    std::vector<BitVector> uvs;
    for (uint32_t i : indices)
    {
        uvs.push_back(Bv(0.25f * static_cast<float>(i), 0.75f, 0.0f));
    }
    return uvs;
}

// With the counts {4, 2, 4} strand 1 is rejected. A per-vertex channel then loses entries 4 and 5,
// and strand 2 goes on at entry 6; a per-strand channel loses entry 1 and keeps 0 and 2. The
// coordinates are still fetched for the whole hair in one call, whose last argument is 1 for
// per-vertex and 0 for per-strand.
const TextureCase TextureCases[] = {
    {"PerPointDropsZ",
     {4, 5},
     {Channel(true, 9)},
     {},
     true,
     Uvs({0, 1, 2, 3, 4, 5, 6, 7, 8}),
     {"GetTextureChannelCount()", "IsTextureChannelPerVertex(0)",
      "GetTextureCoordinates(0, 0, 9, 1)"}},
    {"PerPointSkipsARejectedStrandsCoordinates",
     {4, 2, 4},
     {Channel(true, 10)},
     {},
     true,
     Uvs({0, 1, 2, 3, 6, 7, 8, 9}),
     {"GetTextureChannelCount()", "IsTextureChannelPerVertex(0)",
      "GetTextureCoordinates(0, 0, 10, 1)"}},
    {"PerStrandKeepsTheKeptStrandsEntries",
     {4, 2, 4},
     {Channel(false, 3)},
     {},
     true,
     Uvs({0, 2}),
     {"GetTextureChannelCount()", "IsTextureChannelPerVertex(0)",
      "GetTextureCoordinates(0, 0, 3, 0)"}},
    {"ThreeChannelsReadOnlyTheFirst",
     {4},
     {Channel(false, 1), Channel(true, 4), Channel(true, 4)},
     {},
     true,
     Uvs({0}),
     {"GetTextureChannelCount()", "IsTextureChannelPerVertex(0)",
      "GetTextureCoordinates(0, 0, 1, 0)"}},
    {"PerStrandWithoutStrandsAttachesAnEmptyArray",
     {},
     {Channel(false, 0)},
     {},
     true,
     {},
     {"GetTextureChannelCount()", "IsTextureChannelPerVertex(0)",
      "GetTextureCoordinates(0, 0, 0, 0)"}},
    {"NoChannels", {4}, {}, {}, false, {}, {"GetTextureChannelCount()"}},
    {"NegativeChannelCount", {4}, {Channel(false, 1)}, -1, false, {}, {"GetTextureChannelCount()"}},
};

class TextureCoordinates : public ExportFixture, public testing::WithParamInterface<TextureCase>
{
};

TEST_P(TextureCoordinates, LandInUvsForTheKeptStrands)
{
    const TextureCase& c = GetParam();
    HairDesc desc = SampleHair(c.counts);
    desc.textureChannels = c.channels;
    HairFaults faults;
    faults.textureChannelCountOverride = c.channelCountOverride;
    StandInHair standIn(desc, faults);
    Bind(standIn);
    // There is no step in this test: texture coordinates are the work of set-up alone.
    Setup(CatmullRom, Ribbon);

    const std::vector<std::string> calls = standIn.CallTexts();
    const size_t setupCalls = 2 + c.counts.size(); // counts, then one count query per strand
    // Stops the test if fewer calls were recorded, since the iterator arithmetic below would
    // otherwise run past the end of the list.
    ASSERT_GE(calls.size(), setupCalls);
    EXPECT_THAT(
        std::vector<std::string>(calls.begin() + static_cast<ptrdiff_t>(setupCalls), calls.end()),
        ElementsAreArray(c.hairCalls));
    const AtArray* uvs = Array("uvs");
    if (c.expectUvs)
    {
        // The node's uvs are two-component vectors, so the type itself shows that z was dropped.
        EXPECT_EQ(AiArrayGetType(uvs), AI_TYPE_VECTOR2);
        EXPECT_THAT(Vector2s(uvs), ElementsAreArray(c.uvs));
    }
    else
    {
        EXPECT_EQ(AiArrayGetNumElements(uvs), 0u); // the node's default, untouched
    }
    // Holds for the counts {4, 2, 4} as well, because a strand that is too short is reported by
    // the step and not by set-up.
    EXPECT_THAT(session.Errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Setup, TextureCoordinates, testing::ValuesIn(TextureCases),
                         [](const testing::TestParamInfo<TextureCase>& info)
                         { return info.param.name; });

// --- One motion step ------------------------------------------------------------------------

TEST_F(ExportFixture, PlainConversionOnlyScales)
{
    AtVector out{0.0f, 0.0f, 0.0f};
    exporter.ConvertPoint(Vector3(1.0f, -2.0f, 3.0f), out, 2.0f);
    EXPECT_EQ(Bv(out.x, out.y, out.z), Bv(2.0f, -4.0f, 6.0f));
    // The large value stays finite at 1e31, and the negative zero must keep its sign through the
    // multiplication.
    exporter.ConvertPoint(Vector3(0.1f, 1e30f, -0.0f), out, 10.0f);
    EXPECT_EQ(Bv(out.x, out.y, out.z), Bv(0.1f * 10.0f, 1e30f * 10.0f, -0.0f));
}

// A bent strand whose orientation frames were worked out by hand: every direction is an axis, so
// each frame's X axis is exact.
TEST_F(ExportFixture, OrientationsFollowTheChainOfFramesAlongTheStrand)
{
    // Four points give six orientations because the ends are repeated. Each is Cross(up,
    // direction): for the first, (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The segments are 2, 3 and 4
    // long, so a direction that isn't normalised would show.
    const std::vector<BitVector> orientations =
        OrientationsOf({Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 3), Vector3(2, 4, 3)});
    // up (0, 1, 0); directions +x, +x, +z (up now (-0, 1, 0), so X (1, 0, -0)), +y (parallel to
    // up: the perpendicular (-1, 0, 0)), then +y from the previous point with up (0, -0, 1).
    EXPECT_THAT(orientations, ElementsAre(Bv(0, 0, -1), Bv(0, 0, -1), Bv(1, 0, -0.0f), Bv(-1, 0, 0),
                                          Bv(-1, 0, 0), Bv(-1, 0, 0)));
    EXPECT_THAT(session.Errors(), IsEmpty());
}

// Directions along no axis, so that every bit rests on the single-precision rules: the direction
// is multiplied by the reciprocal of its length, X is divided by its length, and each frame takes
// the previous frame's Y axis as up. Worked out operation by operation from those rules.
TEST_F(ExportFixture, OrientationsOfABentStrandMatchTheirWorkedOutBits)
{
    // Directions (0, 1, 6), (3, 0, 4), (0, 4, 3); the last point looks back along (0, 4, 3).
    const std::vector<BitVector> orientations =
        OrientationsOf({Vector3(1, 2, 3), Vector3(1, 3, 9), Vector3(4, 3, 13), Vector3(4, 7, 16)});
    // Up (0, 1, 0): the repeated first point gets X (1, 0, 0), Y (0, 0.986393929, -0.164398983),
    // and with that Y as up the first point X (1, -0, 0). The last two points share a direction,
    // yet differ in the last bit, as each starts from the Y axis before it; the repeated last
    // point copies the last.
    EXPECT_THAT(orientations, ElementsAre(Bv(1, 0, 0), Bv(1, -0.0f, 0),
                                          Bv(0.796029747f, -0.0995037183f, -0.597022355f),
                                          Bv(0.992465258f, -0.0735159516f, 0.0980212614f),
                                          Bv(0.992465317f, -0.0735159516f, 0.0980212688f),
                                          Bv(0.992465317f, -0.0735159516f, 0.0980212688f)));
}

// An empty frame or rotation means that the hair has none; the two flags make a query fail
// although the hair says it has the data.
struct UpVectorCase
{
    const char* name;
    std::optional<Xform3> frame;
    std::optional<float> rotation;
    bool frameFails;
    bool rotationFails;
    BitVector firstOrientation; // of a strand along +z
};

void PrintTo(const UpVectorCase& c, std::ostream* os)
{
    *os << c.name;
}

// A quarter turn about z that points the Y axis along +x, so Cross(up, +z) becomes (0, -1, 0). The
// translation is there to show that the frame's position has no influence on the up vector.
Xform3 TiltedFrame()
{
    Xform3 frame = Xform3::Identity();
    frame.axisY = Vector3(1.0f, 0.0f, 0.0f);
    frame.axisX = Vector3(0.0f, -1.0f, 0.0f);
    frame.translation = Vector3(5.0f, 5.0f, 5.0f);
    return frame;
}

// X = Cross(up, (0, 0, 1)) = (up.y, -up.x, 0) for a unit up in the XY plane.
const UpVectorCase UpVectorCases[] = {
    {"NeitherFrameNorRotation", {}, {}, false, false, Bv(1, 0, 0)},
    {"FramesYAxis", TiltedFrame(), {}, false, false, Bv(0, -1, 0)},
    {"FailedFrameIsTheIdentity", TiltedFrame(), {}, true, false, Bv(1, 0, 0)},
    {"QuarterTurnKeepsTheYAxis", {}, 1.5707964f, false, false, Bv(1, 0, 0)},
    {"ZeroRotationTurnsYClockwise", {}, 0.0f, false, false, Bv(0, 1, -0.0f)},
    {"FailedRotationCountsAsZero", {}, 0.5f, false, true, Bv(0, 1, -0.0f)},
    {"FrameWithQuarterTurn", TiltedFrame(), 1.5707964f, false, false, Bv(0, -1, 0)},
};

class UpVector : public ExportFixture, public testing::WithParamInterface<UpVectorCase>
{
};

TEST_P(UpVector, ComesFromTheStrandFrameAndRotation)
{
    const UpVectorCase& c = GetParam();
    HairDesc desc;
    StrandDesc strand;
    // The strand runs along +z while every up vector of the cases lies in the XY plane, so the two
    // are never parallel and the cross product has a full length.
    strand.points = {Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 2), Vector3(0, 0, 3)};
    // When the frame can't be read, the expected up vector is the identity's Y axis (0, 1, 0), the
    // same as for a hair without frames.
    strand.frame = c.frame;
    // No rotation and a rotation of 0 are different things: without one, up is (0, 1, 0), while 0
    // gives (-1, 0, 0) and so the orientation (0, 1, -0). A quarter turn of 1.5707964 leads back
    // to the frame's own Y axis. A failed query counts as 0 and therefore gives (0, 1, -0) too,
    // even though the case holds 0.5.
    strand.rotation = c.rotation;
    desc.strands = {strand};
    desc.hasFrames = c.frame.has_value();
    desc.hasRotations = c.rotation.has_value();
    HairFaults faults;
    if (c.frameFails)
    {
        faults.frameFails = {0};
    }
    if (c.rotationFails)
    {
        faults.rotationFails = {0};
    }
    StandInHair standIn(desc, faults);
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    Step();
    const std::vector<BitVector> orientations = Vectors(exporter.OrientationsArray());
    ASSERT_EQ(orientations.size(), 6u);
    // The first slot is enough, since its X axis comes directly from the initial up vector; later
    // slots take theirs from the frame before.
    EXPECT_EQ(orientations[0], c.firstOrientation);
}

INSTANTIATE_TEST_SUITE_P(Step, UpVector, testing::ValuesIn(UpVectorCases),
                         [](const testing::TestParamInfo<UpVectorCase>& info)
                         { return info.param.name; });

TEST_F(ExportFixture, RadiiAreWidthTimesScaleOrHalfTheScale)
{
    HairDesc desc = SampleHair({4, 4});
    // Strand 0 has its own widths and strand 1 has none, though the hair as a whole claims to have
    // them. A width of 0 must stay a radius of 0 and not fall back to the default.
    desc.strands[0].widths = {0.2f, 0.4f, 1.0f, 0.0f};
    desc.hasWidths = true;
    StandInHair standIn(desc);
    Bind(standIn);
    Setup(CatmullRom, Ribbon);
    Step(0, 10.0f);
    // Strand 1 has no widths of its own, so the hair's width query fails: its radii are those of
    // a hair without widths, not strand 0's widths left in the buffer.
    EXPECT_THAT(FloatBits(Array("radius")),
                ElementsAre(Bits(2.0f), Bits(0.4f * 10.0f), Bits(10.0f), Bits(0.0f), Bits(5.0f),
                            Bits(5.0f), Bits(5.0f), Bits(5.0f)));

    // A hair that reports no widths at all gives the same 0.5 * 10 = 5 as a strand whose widths
    // can't be read.
    HairDesc plain = SampleHair({4});
    StandInHair withoutWidths(plain);
    Bind(withoutWidths);
    Setup(CatmullRom, Ribbon);
    Step(0, 10.0f);
    EXPECT_THAT(FloatBits(Array("radius")),
                ElementsAre(Bits(5.0f), Bits(5.0f), Bits(5.0f), Bits(5.0f)));
}

TEST_F(ExportFixture, ScaleMovesPointsAndRadiiButNotOrientations)
{
    StandInHair standIn(SampleHair({5}));
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    Step(0, 1.0f);
    const std::vector<BitVector> points1 = Vectors(Array("points"));
    const std::vector<uint32_t> radii1 = FloatBits(Array("radius"));
    const std::vector<BitVector> orientations1 = Vectors(Array("orientations"));
    // A second step on the same key overwrites it without a new set-up, so the values read above
    // had to be copied first.
    Step(0, 100.0f);
    EXPECT_NE(Vectors(Array("points")), points1);
    EXPECT_NE(FloatBits(Array("radius")), radii1);
    EXPECT_EQ(Vectors(Array("orientations")), orientations1);
    // Slot 3 holds point 2, because slot 0 repeats point 0. Unscaled it is (0.5, 3, -1), so (50,
    // 300, -100) is expected here.
    EXPECT_EQ(Vectors(Array("points"))[3], Scaled(SamplePoint(0, 2), 100.0f));
}

// The Cinema 4D flavour negates z; the step must send every point, and only points, through it.
class ZFlippingExport : public ArnoldExport
{
public:
    void ConvertPoint(const Vector3& in, AtVector& out, float scale) override
    {
        // The count shows that no written point bypasses the override and that no orientation goes
        // through it, which the values alone would not prove as clearly.
        ++conversions;
        // The sign changes after the scaling, so the result is bit for bit the negated plain
        // result and the test can compare without a tolerance.
        out = AtVector{in.x * scale, in.y * scale, -(in.z * scale)};
    }
    int conversions = 0;
};

TEST(DerivedConversion, ConvertsEveryWrittenPointAndNoOrientation)
{
    ArnoldSession session;
    AtNode* node = session.NewNode();
    StandInHair standIn(SampleHair({4, 5}));
    ZFlippingExport flipping;
    ArnoldExport plain;
    int32_t basis = CatmullRom;
    int32_t mode = Oriented;
    for (ArnoldExport* e :
         {static_cast<ArnoldExport*>(&plain), static_cast<ArnoldExport*>(&flipping)})
    {
        e->SetHairInterface(standIn.Hair());
    }
    // The plain exporter sets the node up and writes first. Both exporters share the node and its
    // arrays, so these results are copied out before the other one overwrites them.
    plain.SetupCurvesNode(node, &basis, nullptr, &mode);
    plain.ExportCurvesStep(0, 3.0f);
    const std::vector<BitVector> plainPoints = Vectors(plain.PointsArray());
    const std::vector<BitVector> plainOrientations = Vectors(plain.OrientationsArray());

    // This exporter never ran a set-up: attaching is enough for it to find the arrays that another
    // exporter created.
    flipping.AttachCurvesNode(node);
    flipping.ExportCurvesStep(0, 3.0f);
    // Strands of 4 and 5 points fill 6 + 7 = 13 slots, and the repeated end points are converted
    // as well.
    EXPECT_EQ(flipping.conversions, 13);
    const std::vector<BitVector> flippedPoints = Vectors(flipping.PointsArray());
    ASSERT_EQ(flippedPoints.size(), plainPoints.size());
    for (size_t i = 0; i < plainPoints.size(); ++i)
    {
        EXPECT_EQ(flippedPoints[i], Bv(plainPoints[i].x, plainPoints[i].y, -plainPoints[i].z));
    }
    EXPECT_EQ(Vectors(flipping.OrientationsArray()), plainOrientations);
}

// --- What the exporter asks of the hair -----------------------------------------------------

TEST_F(ExportFixture, SetupAsksCountsThenOneCountPerStrandThenTextures)
{
    HairDesc desc = SampleHair({4, 5});
    desc.textureChannels = {Channel(true, 9)};
    StandInHair standIn(desc);
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    // Set-up asks for the point counts one strand at a time, whereas the step fetches them in one
    // call. The 9 coordinates requested at the end are the 4 + 5 points of the hair.
    EXPECT_THAT(standIn.CallTexts(),
                ElementsAre("GetStrandCount()", "GetVertexCount()", "GetStrandPointCounts(0, 1)",
                            "GetStrandPointCounts(1, 1)", "GetTextureChannelCount()",
                            "IsTextureChannelPerVertex(0)", "GetTextureCoordinates(0, 0, 9, 1)"));
}

TEST_F(ExportFixture, StepPreparesOnceBeforeReadingAndAsksPerStrandInOrder)
{
    HairDesc desc = SampleHair({4, 4});
    desc.hasFrames = true;
    desc.hasRotations = true;
    desc.hasWidths = true;
    for (StrandDesc& strand : desc.strands)
    {
        strand.frame = Xform3::Identity();
        strand.rotation = 0.25f;
        strand.widths.assign(4, 0.1f);
    }
    StandInHair standIn(desc);
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    // Forgets the calls made by set-up, so that the list below belongs to the step alone.
    standIn.ClearCalls();
    Step();
    // Both strands ask the same questions in the same order. The widths are addressed by the
    // strand's first vertex, hence GetWidths(4, 4) for strand 1, while points are addressed by
    // strand and index. The single-point reads after the bulk read of 4 points supply the ends and
    // neighbours from which the directions are formed.
    const std::vector<std::string> perStrand[2] = {
        {"HasStrandFrames()", "GetStrandFrames(0, 1)", "HasStrandRotations()",
         "GetStrandValues(6, 0, 1, 0)", "GetStrandPoints(0, 0, 1, 1)",
         "GetStrandPoints(0, 1, 1, 1)", "HasWidths()", "GetWidths(0, 4)",
         "GetStrandPoints(0, 0, 4, 1)", "GetStrandPoints(0, 1, 1, 1)",
         "GetStrandPoints(0, 2, 1, 1)", "GetStrandPoints(0, 3, 1, 1)",
         "GetStrandPoints(0, 2, 1, 1)", "GetStrandPoints(0, 3, 1, 1)"},
        {"HasStrandFrames()", "GetStrandFrames(1, 1)", "HasStrandRotations()",
         "GetStrandValues(6, 1, 1, 0)", "GetStrandPoints(1, 0, 1, 1)",
         "GetStrandPoints(1, 1, 1, 1)", "HasWidths()", "GetWidths(4, 4)",
         "GetStrandPoints(1, 0, 4, 1)", "GetStrandPoints(1, 1, 1, 1)",
         "GetStrandPoints(1, 2, 1, 1)", "GetStrandPoints(1, 3, 1, 1)",
         "GetStrandPoints(1, 2, 1, 1)", "GetStrandPoints(1, 3, 1, 1)"},
    };
    // The counts and first vertices are read before the hair is prepared, and preparation must
    // come before any frame, rotation, width or point is read. It happens once per step, not once
    // per strand.
    std::vector<std::string> expected = {"GetStrandCount()", "GetStrandFirstVertices(0, 2)",
                                         "GetStrandPointCounts(0, 2)",
                                         "PrepareStrandData(7, 1, 0, mesh)", "GetVertexCount()"};
    for (const auto& calls : perStrand)
    {
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    EXPECT_THAT(standIn.CallTexts(), ElementsAreArray(expected));
}

TEST_F(ExportFixture, LinearRibbonStepReadsNoEndOrNeighbourPoints)
{
    StandInHair standIn(SampleHair({2}));
    Bind(standIn);
    // Without a distribution mesh the step still prepares the hair and passes null, as the
    // expected call shows.
    exporter.SetDistributionMeshInterface(nullptr);
    Setup(Linear, Ribbon);
    standIn.ClearCalls();
    Step();
    // One bulk read delivers both points. A linear curve has no repeated ends and needs no
    // directions, so none of the single-point reads of the oriented step appear, yet frames and
    // rotations are still asked about.
    EXPECT_THAT(standIn.CallTexts(),
                ElementsAre("GetStrandCount()", "GetStrandFirstVertices(0, 1)",
                            "GetStrandPointCounts(0, 1)", "PrepareStrandData(7, 1, 0, null)",
                            "GetVertexCount()", "HasStrandFrames()", "HasStrandRotations()",
                            "HasWidths()", "GetStrandPoints(0, 0, 2, 1)"));
}

TEST_F(ExportFixture, StepOverNoStrandsStillPreparesAndCounts)
{
    // A default StandInHair has no strands, so the per-strand part of the step doesn't run, and
    // the calls around it must cope with a count of 0.
    StandInHair standIn;
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    standIn.ClearCalls();
    Step();
    EXPECT_THAT(standIn.CallTexts(),
                ElementsAre("GetStrandCount()", "GetStrandFirstVertices(0, 0)",
                            "GetStrandPointCounts(0, 0)", "PrepareStrandData(7, 1, 0, mesh)",
                            "GetVertexCount()"));
    EXPECT_THAT(session.Errors(), IsEmpty());
}

// --- Steps that address nothing -------------------------------------------------------------

TEST_F(ExportFixture, StepOutsideTheArraysKeysOrWithoutHairDoesNothing)
{
    StandInHair standIn(SampleHair({4}));
    Bind(standIn);
    Setup(CatmullRom, Oriented);
    standIn.ClearCalls();
    session.ClearMessages();
    // The exporter has one key, so step 0 is the only valid one. The list covers the first step
    // past the end, negative steps and both extremes of the type.
    for (int32_t step : {1, 2, -1, INT_MIN, INT_MAX})
    {
        Step(step);
    }
    // Step 0 would be valid, so here it is the missing hair alone that must keep the step from
    // doing anything.
    exporter.SetHairInterface(nullptr);
    Step(0);
    EXPECT_THAT(standIn.CallTexts(), IsEmpty());
    EXPECT_EQ(session.MessageCount(), 0u);
    // Set-up allocates the points but doesn't fill them, so the poison still being there proves
    // that no step wrote to them.
    EXPECT_TRUE(HoldsPoison(Array("points")));
}

TEST(MotionKeys, EachStepFillsItsOwnKeyOfPointsAndOrientations)
{
    ArnoldSession session;
    AtNode* node = session.NewNode();
    StandInHair standIn(SampleHair({4, 5}));
    ArnoldExport exporter(2);
    exporter.SetHairInterface(standIn.Hair());
    int32_t basis = CatmullRom;
    int32_t mode = Oriented;
    exporter.SetupCurvesNode(node, &basis, nullptr, &mode);
    ASSERT_EQ(AiArrayGetNumKeys(exporter.PointsArray()), 2u);
    ASSERT_EQ(AiArrayGetNumKeys(exporter.OrientationsArray()), 2u);
    // Radii have a single key however many motion keys the points have.
    EXPECT_EQ(AiArrayGetNumKeys(exporter.RadiusArray()), 1u);

    // The second key is written first, so a step that ignored its index and began at the start of
    // the array would be caught.
    exporter.ExportCurvesStep(1, 2.0f);
    std::vector<BitVector> points = Vectors(exporter.PointsArray());
    // Two keys of 13 points each. The test stops here on a mismatch, because it reads element 13
    // below.
    ASSERT_EQ(points.size(), 26u);
    EXPECT_TRUE(std::isnan(points[0].x));   // key 0 not written yet
    EXPECT_FALSE(std::isnan(points[13].x)); // key 1 starts after one key's 13 points
    EXPECT_EQ(points[13], Scaled(SamplePoint(0, 0), 2.0f));
    exporter.ExportCurvesStep(0, 1.0f);
    // Step 2 lies beyond the two keys and must neither write nor log anything that counts as an
    // error.
    exporter.ExportCurvesStep(2, 1.0f);
    EXPECT_FALSE(HoldsPoison(exporter.PointsArray()));
    EXPECT_FALSE(HoldsPoison(exporter.OrientationsArray()));
    EXPECT_THAT(session.Errors(), IsEmpty());
}

// --- Hairs whose answers disagree -----------------------------------------------------------

// A curve as the node must hold it after the steps: the strand it shows, the hair points it was
// set up with, and how many of them the strand's own points fill (the rest repeat its last
// point); 0 for a collapsed curve (every point at the origin, radius 0).
struct FilledCurve
{
    uint32_t strand;
    uint32_t setupPoints;
    // Traced for {1, 6, 4}, strand 1 shrunk from 6 to 4 points: the 8 slots hold p0, p0, p1, p2,
    // p3, p3, p3, p3. The curve keeps its length, and its tail rests on the last point that was
    // delivered.
    uint32_t delivered;
};

struct DisagreementCase
{
    const char* name;
    HairFaults faults;
    bool exportedBefore; // an export with agreeing answers comes first
    // The cases that expect their arrays to be allocated use 0 here.
    uint64_t arrayByteLimit;
    bool nanPoint; // strand 1's third point has a NaN
    // Empty when set-up is refused: the node must then hold empty arrays, even if an earlier
    // export had filled them.
    std::vector<FilledCurve> curves;
    std::vector<std::string> setupErrors;
    std::vector<std::string> stepErrors; // of each step
};

void PrintTo(const DisagreementCase& c, std::ostream* os)
{
    *os << c.name;
}

using CountLies = std::vector<std::pair<uint32_t, int32_t>>;

// The two lists lie to different callers: "single" changes the answer to set-up, which asks strand
// by strand, and "bulk" the answer to the step, which asks for all strands at once. A count given
// in one list alone makes set-up and step disagree.
HairFaults Lies(CountLies single, CountLies bulk, std::optional<uint32_t> vertexCount = {})
{
    HairFaults faults;
    faults.singlePointCounts = std::move(single);
    faults.bulkPointCounts = std::move(bulk);
    faults.vertexCountOverride = vertexCount;
    return faults;
}

// Indexing by the strand works because all four strands are kept here, so strand and position
// agree. A case that loses a strand lists its curves itself.
std::vector<FilledCurve> FourCurvesWith(FilledCurve changed)
{
    std::vector<FilledCurve> curves = {{0, 6, 6}, {1, 6, 6}, {2, 6, 6}, {3, 6, 6}};
    curves[changed.strand] = changed;
    return curves;
}

// Expected once per step and not once per strand: where set-up refused the whole hair, the cases
// list this message for strand 0 alone although four strands are without a curve.
std::string LeftOut(uint32_t strand, int32_t stepCount)
{
    return "[Aurilex] Strand " + std::to_string(strand) + " has " + std::to_string(stepCount) +
           " points in this step but no curve; strands left out at set-up stay out";
}

// Covers a strand that changed in either direction. It is also what a strand reports that falls
// below the minimum in the step: 3 points against 6 give this text and not the minimum message.
std::string Changed(uint32_t strand, int32_t stepCount, uint32_t setupCount)
{
    return "[Aurilex] Strand " + std::to_string(strand) + " has " + std::to_string(stepCount) +
           " points in this step but " + std::to_string(setupCount) +
           " in its curve; curves keep the point counts they were set up with";
}

// Four strands of six points, 24 vertices.
const DisagreementCase DisagreementCases[] = {
    {"Agreeing", {}, false, 0, false, FourCurvesWith({0, 6, 6}), {}, {}},
    {"RefusedAtSetupAnsweredAtStep",
     Lies({{1, 2}}, {}),
     false,
     0,
     false,
     {{0, 6, 6}, {2, 6, 6}, {3, 6, 6}},
     {},
     {LeftOut(1, 6)}},
    {"ShrinksAtStep",
     Lies({}, {{1, 4}}),
     false,
     0,
     false,
     FourCurvesWith({1, 6, 4}),
     {},
     {Changed(1, 4, 6)}},
    {"GrowsPastItsPointsAtStep",
     Lies({}, {{1, 9}}),
     false,
     0,
     false,
     FourCurvesWith({1, 6, 6}),
     {},
     {Changed(1, 9, 6)}},
    {"DropsToNoPointsAtStep",
     Lies({}, {{1, 0}}),
     false,
     0,
     false,
     FourCurvesWith({1, 6, 0}),
     {},
     {Changed(1, 0, 6)}},
    {"BelowTheMinimumAtStepOnly",
     Lies({}, {{1, 3}}),
     false,
     0,
     false,
     FourCurvesWith({1, 6, 0}),
     {},
     {Changed(1, 3, 6)}},
    {"CountedLargerAtSetup",
     Lies({{2, 8}}, {}),
     false,
     0,
     false,
     {},
     {"[Aurilex] The hair's strands count 26 points, more than its 24 vertices; the curves are "
      "not set up"},
     {LeftOut(0, 6)}},
    {"CountedLargerAtSetupWithTheVerticesToMatch",
     Lies({{2, 8}}, {}, 26),
     false,
     0,
     false,
     FourCurvesWith({2, 8, 6}),
     {},
     {Changed(2, 6, 8)}},
    {"CountsMorePointsThanItDelivers",
     Lies({{1, 8}}, {{1, 8}}, 26),
     false,
     0,
     false,
     FourCurvesWith({1, 8, 0}),
     {},
     {"[Aurilex] Strand 1 does not deliver the 8 points it counts; its curve is collapsed"}},
    {"ImpossibleCountAtSetup",
     Lies({{1, INT32_MAX}}, {}),
     false,
     0,
     false,
     {},
     {"[Aurilex] The hair's strands count 2147483665 points, more than its 24 vertices; the "
      "curves are not set up"},
     {LeftOut(0, 6)}},
    {"ImpossibleCountInAnUpdate",
     Lies({{1, INT32_MAX}}, {}),
     true,
     0,
     false,
     {},
     {"[Aurilex] The hair's strands count 2147483665 points, more than its 24 vertices; the "
      "curves are not set up"},
     {LeftOut(0, 6)}},
    {"ArraysCannotBeAllocated",
     {},
     true,
     100,
     false,
     {},
     {"AiArrayAllocate: out of memory for 32 elements x 1 keys of VECTOR",
      "[Aurilex] Arnold could not allocate the arrays of 4 curves with 32 points; the curves are "
      "not set up"},
     {LeftOut(0, 6)}},
    {"NanPoint",
     {},
     false,
     0,
     true,
     FourCurvesWith({1, 6, 0}),
     {},
     {"[Aurilex] Strand 1 gives values that are not finite; its curve is collapsed"}},
};

class Disagreement
    : public ExportFixture,
      public testing::WithParamInterface<std::tuple<DisagreementCase, int32_t /* mode */>>
{
};

// Whatever the hair answers, the node stays one that a renderer can take: its curves add up to
// the arrays beside them, every slot is written and finite, and a curve shows its own strand.
TEST_P(Disagreement, LeavesEveryCurveWholeFiniteAndItsOwn)
{
    // Worked numbers for the refusals: 6 + 6 + 8 + 6 = 26 points exceed 24 vertices, and INT32_MAX
    // + 18 = 2147483665 no longer fits a signed 32-bit sum. When the hair also reports 26
    // vertices, the count of 8 is accepted, and the mismatch comes out in the step.
    const auto& [c, mode] = GetParam();
    const float scale = 2.0f;
    HairDesc desc = SampleHair({6, 6, 6, 6});
    if (c.nanPoint)
    {
        // One bad component spoils the whole strand: the case expects strand 1 to collapse and not
        // just its third point.
        desc.strands[1].points[2].x = std::nanf("");
    }
    StandInHair standIn(desc);
    Bind(standIn);
    if (c.exportedBefore)
    {
        // An export with agreeing answers fills the node first, so a refused update has old curves
        // that it must not leave behind. Its messages are dropped to keep the expected lists
        // short.
        Setup(CatmullRom, mode);
        Step(0, scale);
        session.ClearMessages();
    }
    standIn.Faults() = c.faults;
    {
        // The limit covers set-up alone and is lifted before the steps. With 100 bytes the 32
        // points of three floats, 384 bytes, don't fit.
        aurilex_test::ScopedArrayByteLimit limit(c.arrayByteLimit);
        Setup(CatmullRom, mode);
    }
    Step(0, scale);
    // The second step must log the same errors again and leave the same arrays, so nothing may
    // depend on what the first one wrote.
    Step(0, scale);

    std::vector<std::string> errors = c.setupErrors;
    errors.insert(errors.end(), c.stepErrors.begin(), c.stepErrors.end());
    errors.insert(errors.end(), c.stepErrors.begin(), c.stepErrors.end());
    EXPECT_EQ(session.Errors(), errors);

    std::vector<int> numPoints;
    std::vector<unsigned> curveIds;
    std::vector<BitVector> points;
    std::vector<uint32_t> radii;
    for (const FilledCurve& curve : c.curves)
    {
        numPoints.push_back(static_cast<int>(curve.setupPoints + 2));
        curveIds.push_back(curve.strand);
        const uint32_t d = curve.delivered;
        // The test for 0 keeps d - 1 from wrapping around in unsigned arithmetic; for a collapsed
        // curve this value isn't used.
        const BitVector last = Scaled(SamplePoint(curve.strand, d == 0 ? 0 : d - 1), scale);
        for (uint32_t slot = 0; slot < curve.setupPoints + 2; ++slot)
        {
            // Slots 0 and 1 both show point 0. The last slot asks for an index equal to the set-up
            // count, which is at least d, and so falls through to the last delivered point.
            const uint32_t j = slot == 0 ? 0 : slot - 1;
            points.push_back(d == 0  ? Bv(0, 0, 0)
                             : j < d ? Scaled(SamplePoint(curve.strand, j), scale)
                                     : last);
        }
        // There is one radius per set-up point, without the two end slots. A collapsed curve has
        // radius 0, so it stays in the arrays but has no thickness.
        radii.insert(radii.end(), curve.setupPoints, Bits(d == 0 ? 0.0f : 0.5f * scale));
    }
    EXPECT_THAT(Ints(Array("num_points")), ElementsAreArray(numPoints));
    EXPECT_THAT(UInts(Array("curve_id")), ElementsAreArray(curveIds));
    EXPECT_THAT(Vectors(Array("points")), ElementsAreArray(points));
    EXPECT_THAT(FloatBits(Array("radius")), ElementsAreArray(radii));
    if (mode == Oriented)
    {
        const std::vector<BitVector> orientations = Vectors(Array("orientations"));
        ASSERT_EQ(orientations.size(), points.size());
        for (const BitVector& v : orientations)
        {
            // The directions themselves are covered by the orientation tests above. What matters
            // here is that a collapsed curve or a tail of equal points, which have no direction of
            // their own, still gets finite values.
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Step, Disagreement,
                         testing::Combine(testing::ValuesIn(DisagreementCases),
                                          testing::Values(Ribbon, Oriented)),
                         [](const testing::TestParamInfo<Disagreement::ParamType>& info)
                         {
                             // Each case runs in both modes, so the mode is added to keep the test
                             // names unique.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Oriented ? "Oriented" : "Ribbon");
                         });

TEST_F(ExportFixture, CurvesBeyondArnoldsElementCountAreNotSetUp)
{
    HairFaults faults;
    // 2^32 - 1 points in all, as many as the vertex count, but 2^32 + 2 with the end points.
    faults.singlePointCounts = {{0, INT32_MAX}, {1, INT32_MAX}, {2, 1}};
    // The vertex count is raised to match the points exactly, so the check against the vertices
    // passes and the limit on array elements is what refuses the hair.
    faults.vertexCountOverride = UINT32_MAX;
    StandInHair standIn(SampleHair({4, 4, 4}), faults);
    Bind(standIn);
    // Strand 2, with its single point, is below the minimum, which leaves two curves: 2 *
    // (2147483647 + 2) = 4294967298 points, 3 more than a 32-bit element count can express.
    Setup(CatmullRom, Oriented);
    EXPECT_THAT(session.Errors(),
                ElementsAre("[Aurilex] The hair's 2 curves need 4294967298 points in each of 1 "
                            "motion keys, more than the 4294967295 elements an Arnold array "
                            "holds; the curves are not set up"));
    // A refused set-up leaves every array empty, so that the curve counts and the data beside them
    // still agree.
    for (const char* name : {"num_points", "curve_id", "points", "radius", "orientations"})
    {
        EXPECT_EQ(AiArrayGetNumElements(Array(name)), 0u) << name;
    }
    // The exporter points at the node's empty arrays and not at earlier ones, so its view and the
    // node's stay the same after a refusal.
    EXPECT_EQ(exporter.PointsArray(), Array("points"));
    EXPECT_EQ(exporter.OrientationsArray(), Array("orientations"));
}

} // namespace
