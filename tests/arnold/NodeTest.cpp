/*
 * Tests the node functions of the Arnold layer: creation, naming and lookup, iteration, built-in
 * parameters and their defaults, refused sets, and the ownership of arrays. The shared fixture
 * supplies a universe, a log capture and a helper that makes curves nodes; the tests act on these
 * and then check the node's state and often the log. One table lists expected parameter types, and
 * another pairs a bad setter call with a check that the old value survived. An accepted array
 * belongs to the node from then on, so the tests destroy by hand the arrays that were refused.
 */
#include "ArnoldLayerFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using arnold_layer_test::ArnoldLayerTest;

// Lets the error checks look for the node or parameter name without fixing the full wording of the
// message.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(ArnoldLayerTest, NodeIsCreatedNamedAndFoundByName)
{
    AtNode* node = MakeCurves("hair1");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(AiNodeGetName(node), "hair1");
    EXPECT_EQ(AiNodeGetUniverse(node), universe_);
    EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(node)), "curves");
    EXPECT_TRUE(AiNodeIs(node, AtString("curves")));
    EXPECT_FALSE(AiNodeIs(node, AtString("polymesh")));
    EXPECT_EQ(AiNodeEntryGetType(AiNodeGetNodeEntry(node)), AI_NODE_SHAPE);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("hair1")), node);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("hair2")), nullptr);
    // The failed lookup and the negative type test above are ordinary answers, so they must not
    // log anything.
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(ArnoldLayerTest, UniversesKeepTheirNodesApart)
{
    AtUniverse* other = AiUniverse();
    AtNode* node = AiNode(other, AtString("curves"), AtString("hair1"));
    // The name exists in the other universe only, so this lookup must miss although the text
    // matches.
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("hair1")), nullptr);
    EXPECT_EQ(AiNodeLookUpByName(other, AtString("hair1")), node);
    // Takes its node along, so the node is not destroyed separately.
    AiUniverseDestroy(other);
}

TEST_F(ArnoldLayerTest, UnknownNodeTypeIsAnErrorAndGivesNoNode)
{
    EXPECT_EQ(AiNode(universe_, AtString("hair_curves"), AtString("x")), nullptr);
    const auto errors = log_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "hair_curves")) << errors[0];
    // The failed creation must not leave the requested name behind in the lookup.
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("x")), nullptr);
}

TEST_F(ArnoldLayerTest, SettingTheNameParameterRenamesTheNode)
{
    AtNode* node = MakeCurves("before");
    // The name is an ordinary string parameter, but setting it must also move the node in the name
    // lookup: the new name finds it and the old one no longer does.
    AiNodeSetStr(node, AtString("name"), AtString("after"));
    EXPECT_STREQ(AiNodeGetName(node), "after");
    EXPECT_EQ(AiNodeGetStr(node, AtString("name")), AtString("after"));
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("after")), node);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("before")), nullptr);
}

TEST_F(ArnoldLayerTest, DestroyedNodeIsNoLongerFound)
{
    AtNode* node = MakeCurves("gone");
    // The node owns this array once it is set, so destroying the node has to release it as well.
    AiNodeSetArray(node, AtString("radius"), AiArrayAllocate(3, 1, AI_TYPE_FLOAT));
    EXPECT_TRUE(AiNodeDestroy(node));
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("gone")), nullptr);
    // Null is answered with false; it is not a node that could be destroyed.
    EXPECT_FALSE(AiNodeDestroy(nullptr));
}

TEST_F(ArnoldLayerTest, OfNodesSharingANameTheEarliestMadeIsFoundWithinItsParent)
{
    AtNode* first = MakeCurves("twin");
    AtNode* second = MakeCurves("twin");
    // The fourth argument is the parent. This node shares the name but lives in the scope of
    // `second`, so it competes with neither of the other two.
    AtNode* child = AiNode(universe_, AtString("curves"), AtString("twin"), second);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin")), first);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin"), second), child);

    // Renamed away and back, the first keeps its place by when it was made.
    AiNodeSetStr(first, AtString("name"), AtString("away"));
    // While the first node is called \"away\", the second is the earliest one left with the name.
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin")), second);
    AiNodeSetStr(first, AtString("name"), AtString("twin"));
    // A lookup that ordered nodes by their latest renaming would answer `second` here.
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin")), first);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("away")), nullptr);

    AiNodeDestroy(first);
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin")), second);
    // Once this node gives up the name, the child alone still carries it, and a lookup without a
    // parent does not reach into another node's scope.
    AiNodeSetStr(second, AtString("name"), AtString(""));
    EXPECT_EQ(AiNodeLookUpByName(universe_, AtString("twin")), nullptr);
}

TEST_F(ArnoldLayerTest, IteratorVisitsNodesInCreationOrderWithinTheMask)
{
    AtNode* a = MakeCurves("a");
    AtNode* cam = AiNode(universe_, AtString("persp_camera"), AtString("cam"));
    AtNode* b = AiNode(universe_, AtString("polymesh"), AtString("b"));
    AtNode* c = MakeCurves("c");

    std::vector<AtNode*> all;
    AtNodeIterator* it = AiUniverseGetNodeIterator(universe_, AI_NODE_ALL);
    // This loop asks for the end before each step, while the second loop below relies on the null
    // that follows the last node. Both styles must visit the nodes correctly.
    while (!AiNodeIteratorFinished(it))
    {
        all.push_back(AiNodeIteratorGetNext(it));
    }
    AiNodeIteratorDestroy(it);
    // The camera stands between the shapes, so the nodes come in creation order across types, not
    // grouped by type.
    EXPECT_EQ(all, (std::vector<AtNode*>{a, cam, b, c}));

    std::vector<AtNode*> shapes;
    it = AiUniverseGetNodeIterator(universe_, AI_NODE_SHAPE);
    while (AtNode* n = AiNodeIteratorGetNext(it))
    {
        shapes.push_back(n);
    }
    AiNodeIteratorDestroy(it);
    // The SHAPE mask drops the camera but keeps the polymesh, and the order of the rest is
    // unchanged.
    EXPECT_EQ(shapes, (std::vector<AtNode*>{a, b, c}));
}

// Built-in parameters as the renderer declares them.
struct ParamCase
{
    const char* entry;
    const char* param;
    uint8_t type;
    // Element type of an ARRAY parameter. For other types it is AI_TYPE_NONE and the test does not
    // look at it.
    uint8_t subtype;
};

// No universe is needed: parameters are described by the node entry, which is looked up by type
// name without creating a node.
class BuiltInParameterTest : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(BuiltInParameterTest, HasTheRenderersType)
{
    const ParamCase& c = GetParam();
    const AtParamEntry* p =
        AiNodeEntryLookUpParameter(AiNodeEntryLookUp(AtString(c.entry)), AtString(c.param));
    // An assertion, so a parameter that is not found ends the test before its type is read.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AiParamGetType(p), c.type);
    if (c.type == AI_TYPE_ARRAY)
    {
        EXPECT_EQ(AiParamGetSubType(p), c.subtype);
    }
}

// A selection, not the full parameter list. The listing test below reuses the curves rows, so a
// row added here is checked there too.
const ParamCase kParams[] = {
    {"curves", "name", AI_TYPE_STRING, AI_TYPE_NONE},
    {"curves", "basis", AI_TYPE_ENUM, AI_TYPE_NONE},
    {"curves", "mode", AI_TYPE_ENUM, AI_TYPE_NONE},
    {"curves", "min_pixel_width", AI_TYPE_FLOAT, AI_TYPE_NONE},
    {"curves", "num_points", AI_TYPE_ARRAY, AI_TYPE_UINT},
    {"curves", "points", AI_TYPE_ARRAY, AI_TYPE_VECTOR},
    {"curves", "orientations", AI_TYPE_ARRAY, AI_TYPE_VECTOR},
    {"curves", "radius", AI_TYPE_ARRAY, AI_TYPE_FLOAT},
    {"curves", "uvs", AI_TYPE_ARRAY, AI_TYPE_VECTOR2},
    {"curves", "matrix", AI_TYPE_ARRAY, AI_TYPE_MATRIX},
    {"curves", "visibility", AI_TYPE_BYTE, AI_TYPE_NONE},
    {"curves", "id", AI_TYPE_UINT, AI_TYPE_NONE},
    {"polymesh", "nsides", AI_TYPE_ARRAY, AI_TYPE_UINT},
    {"polymesh", "vidxs", AI_TYPE_ARRAY, AI_TYPE_UINT},
    {"polymesh", "vlist", AI_TYPE_ARRAY, AI_TYPE_VECTOR},
    {"polymesh", "matrix", AI_TYPE_ARRAY, AI_TYPE_MATRIX},
    {"polymesh", "visibility", AI_TYPE_BYTE, AI_TYPE_NONE},
    {"polymesh", "id", AI_TYPE_UINT, AI_TYPE_NONE},
};

// Joins entry and parameter into names such as \"curves_num_points\". The entry is needed because
// both node types have, for example, \"matrix\" and \"id\".
INSTANTIATE_TEST_SUITE_P(Entries, BuiltInParameterTest, ::testing::ValuesIn(kParams),
                         [](const ::testing::TestParamInfo<ParamCase>& info)
                         { return std::string(info.param.entry) + "_" + info.param.param; });

TEST(NodeEntryParameters, AreListedByIndexInDeclarationOrderFromName)
{
    const AtNodeEntry* curves = AiNodeEntryLookUp(AtString("curves"));
    const int count = AiNodeEntryGetNumParams(curves);
    // Guards the slice of the first three names further down, which would otherwise run past the
    // end of a short list.
    ASSERT_GT(count, 3);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        const AtParamEntry* param = AiNodeEntryGetParameter(curves, i);
        ASSERT_NE(param, nullptr) << i;
        // Access by index and by name must lead to the same entry object, not merely to an equal
        // description.
        EXPECT_EQ(param, AiNodeEntryLookUpParameter(curves, AiParamGetName(param)));
        names.push_back(AiParamGetName(param).c_str());
    }
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"name", "num_points", "points"}));
    for (const ParamCase& c : kParams)
    {
        if (std::string(c.entry) == "curves")
        {
            // Exactly once: a count of 0 means the listing left the parameter out, and 2 that it
            // repeats it.
            EXPECT_EQ(std::count(names.begin(), names.end(), c.param), 1) << c.param;
        }
    }
    // Valid indexes run from 0 to count - 1, so `count` and -1 are the nearest invalid ones on
    // either side.
    EXPECT_EQ(AiNodeEntryGetParameter(curves, count), nullptr);
    EXPECT_EQ(AiNodeEntryGetParameter(curves, -1), nullptr);
    EXPECT_EQ(AiNodeEntryGetNumParams(nullptr), 0);
    EXPECT_EQ(AiNodeEntryGetParameter(nullptr, 0), nullptr);
}

TEST_F(ArnoldLayerTest, CurvesStartWithTheRenderersDefaults)
{
    AtNode* node = MakeCurves();
    EXPECT_STREQ(AiNodeGetStr(node, AtString("basis")).c_str(), "bezier");
    EXPECT_STREQ(AiNodeGetStr(node, AtString("mode")).c_str(), "ribbon");
    EXPECT_EQ(AiNodeGetFlt(node, AtString("min_pixel_width")), 0.0f);
    EXPECT_EQ(AiNodeGetByte(node, AtString("visibility")), 255);
    EXPECT_EQ(AiNodeGetUInt(node, AtString("id")), 0u);

    // Unlike the arrays checked below, the matrix does not start empty: it holds one identity
    // matrix with one key.
    AtArray* matrix = AiNodeGetArray(node, AtString("matrix"));
    ASSERT_EQ(AiArrayGetNumElements(matrix), 1u);
    ASSERT_EQ(AiArrayGetNumKeys(matrix), 1u);
    const AtMatrix m = AiArrayGetMtx(matrix, 0);
    const AtMatrix identity = AiM4Identity();
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0);

    for (const char* name : {"num_points", "points", "radius", "orientations", "uvs"})
    {
        AtArray* a = AiNodeGetArray(node, AtString(name));
        // An array parameter that was never set still answers an array, just an empty one, so its
        // counts can be read without a null test.
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(AiArrayGetNumElements(a), 0u) << name;
    }
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(ArnoldLayerTest, EnumTakesEachOfItsValuesByTextAndByIndex)
{
    AtNode* node = MakeCurves();
    // The order matters, because each text's position is the index expected from the integer
    // getter: \"bezier\" is 0 and \"linear\" is 3.
    const char* bases[] = {"bezier", "b-spline", "catmull-rom", "linear"};
    for (int i = 0; i < 4; ++i)
    {
        AiNodeSetStr(node, AtString("basis"), AtString(bases[i]));
        EXPECT_STREQ(AiNodeGetStr(node, AtString("basis")).c_str(), bases[i]);
        EXPECT_EQ(AiNodeGetInt(node, AtString("basis")), i);
    }
    // The opposite direction: set by index and read back as text.
    AiNodeSetInt(node, AtString("mode"), 2);
    EXPECT_STREQ(AiNodeGetStr(node, AtString("mode")).c_str(), "oriented");
    EXPECT_TRUE(log_.messages.empty());
}

// A setter call that the node must refuse, and a check that the parameter kept its value.
struct RefusedSetCase
{
    const char* name;
    // Must provoke exactly one error. Any preparation done inside, such as declaring user data,
    // therefore has to succeed without an error.
    std::function<void(AtNode*)> set;
    const char* param; // named in the error
    // Runs after the errors were fetched, so messages from its own reads do not disturb the count.
    std::function<bool(const AtNode*)> unchanged;
};

// The base fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedSetterTest : public ArnoldLayerTest,
                          public ::testing::WithParamInterface<RefusedSetCase>
{
};

TEST_P(RefusedSetterTest, IsAnErrorNamingNodeAndParameterAndChangesNothing)
{
    const RefusedSetCase& c = GetParam();
    AtNode* node = MakeCurves("hair7");
    // Both values differ from the defaults (\"bezier\" and 0), so a refused set that resets the
    // parameter is caught as well as one that overwrites it.
    AiNodeSetStr(node, AtString("basis"), AtString("catmull-rom"));
    AiNodeSetFlt(node, AtString("min_pixel_width"), 0.5f);

    c.set(node);

    const auto errors = log_.Errors();
    // Exactly one error, which also rules out a second report of the same refusal; the checks
    // below read its text.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contains(errors[0], "hair7")) << errors[0];
    EXPECT_TRUE(Contains(errors[0], c.param)) << errors[0];
    EXPECT_TRUE(c.unchanged(node));
}

bool BasisIsCatmullRom(const AtNode* node)
{
    return AiNodeGetStr(node, AtString("basis")) == AtString("catmull-rom");
}

bool WidthIsHalf(const AtNode* node)
{
    // 0.5 has an exact float representation, so direct comparison is reliable.
    return AiNodeGetFlt(node, AtString("min_pixel_width")) == 0.5f;
}

// The cases sit close to valid calls: \"Linear\" differs from \"linear\" only in case, and index 4
// is one past the last basis, 3. The others show that no value is converted between types, not
// even int to float or int to UINT. For an unknown parameter the error must repeat the name
// exactly as the caller gave it.
const RefusedSetCase kRefusedSets[] = {
    {"EnumTextNotAValue", [](AtNode* n) { AiNodeSetStr(n, AtString("basis"), AtString("Linear")); },
     "basis", BasisIsCatmullRom},
    {"EnumIndexOutOfRange", [](AtNode* n) { AiNodeSetInt(n, AtString("basis"), 4); }, "basis",
     BasisIsCatmullRom},
    {"FloatIntoEnum", [](AtNode* n) { AiNodeSetFlt(n, AtString("basis"), 1.0f); }, "basis",
     BasisIsCatmullRom},
    {"IntIntoFloat", [](AtNode* n) { AiNodeSetInt(n, AtString("min_pixel_width"), 3); },
     "min_pixel_width", WidthIsHalf},
    {"StringIntoFloat",
     [](AtNode* n) { AiNodeSetStr(n, AtString("min_pixel_width"), AtString("1")); },
     "min_pixel_width", WidthIsHalf},
    {"UIntIntoByte", [](AtNode* n) { AiNodeSetUInt(n, AtString("visibility"), 1u); }, "visibility",
     [](const AtNode* n) { return AiNodeGetByte(n, AtString("visibility")) == 255; }},
    {"IntIntoUInt", [](AtNode* n) { AiNodeSetInt(n, AtString("id"), 5); }, "id",
     [](const AtNode* n) { return AiNodeGetUInt(n, AtString("id")) == 0u; }},
    {"UnknownParameter", [](AtNode* n) { AiNodeSetFlt(n, AtString("min_pixel_widht"), 1.0f); },
     "min_pixel_widht", WidthIsHalf},
    {"ArrayIntoFloat",
     [](AtNode* n)
     {
         AtArray* a = AiArrayAllocate(1, 1, AI_TYPE_FLOAT);
         AiNodeSetArray(n, AtString("min_pixel_width"), a);
         AiArrayDestroy(a); // refused, so still the caller's
     },
     "min_pixel_width", WidthIsHalf},
    {"FloatArrayIntoPoints",
     [](AtNode* n)
     {
         // FLOAT elements do not suit a VECTOR parameter. The check afterwards finds the node's
         // original empty VECTOR array still in place.
         AtArray* a = AiArrayAllocate(3, 1, AI_TYPE_FLOAT);
         AiNodeSetArray(n, AtString("points"), a);
         AiArrayDestroy(a);
     },
     "points",
     [](const AtNode* n)
     {
         const AtArray* a = AiNodeGetArray(n, AtString("points"));
         return AiArrayGetType(a) == AI_TYPE_VECTOR && AiArrayGetNumElements(a) == 0;
     }},
    {"IntArrayIntoUIntUserData",
     [](AtNode* n)
     {
         // The built-in \"num_points\" accepts an INT array for UINT, but user data declared as
         // UINT does not. Declared data without a value answers a null array, and that must still
         // be so after the refusal.
         AiNodeDeclare(n, AtString("curve_id"), "uniform UINT");
         AtArray* a = AiArrayAllocate(3, 1, AI_TYPE_INT);
         AiNodeSetArray(n, AtString("curve_id"), a);
         AiArrayDestroy(a);
     },
     "curve_id",
     [](const AtNode* n) { return AiNodeGetArray(n, AtString("curve_id")) == nullptr; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSetterTest, ::testing::ValuesIn(kRefusedSets),
                         [](const ::testing::TestParamInfo<RefusedSetCase>& info)
                         { return std::string(info.param.name); });

TEST_F(ArnoldLayerTest, ReadingAMissingParameterAnswersZeroWithAWarning)
{
    AtNode* node = MakeCurves();
    // Each of the four reads fails for a different reason: an unknown name, an enum read as a
    // float, a parameter that belongs to polymesh, and a null node. Each gives one warning and a
    // zero, empty or null answer, but no error.
    EXPECT_TRUE(AiNodeGetStr(node, AtString("shader_name")).empty());
    EXPECT_EQ(AiNodeGetFlt(node, AtString("basis")), 0.0f);
    EXPECT_EQ(AiNodeGetArray(node, AtString("vlist")), nullptr);
    EXPECT_EQ(AiNodeGetInt(nullptr, AtString("id")), 0);
    EXPECT_EQ(log_.Warnings().size(), 4u);
    EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(ArnoldLayerTest, NumPointsTakesAnIntArrayAsUIntWithTheSameBits)
{
    AtNode* node = MakeCurves();
    AtArray* counts = AiArrayAllocate(2, 1, AI_TYPE_INT);
    AiArraySetInt(counts, 0, 6);
    // A negative count shows that the bits are kept: -1 must read back as 0xFFFFFFFF, neither
    // clamped nor rejected.
    AiArraySetInt(counts, 1, -1);
    AiNodeSetArray(node, AtString("num_points"), counts);

    AtArray* held = AiNodeGetArray(node, AtString("num_points"));
    // The same array object, so the type code is changed in place and the caller's own pointer now
    // refers to a UINT array.
    EXPECT_EQ(held, counts);
    EXPECT_EQ(AiArrayGetType(held), AI_TYPE_UINT);
    EXPECT_EQ(AiArrayGetUInt(held, 0), 6u);
    EXPECT_EQ(AiArrayGetUInt(held, 1), 0xFFFFFFFFu);
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(ArnoldLayerTest, ReplacingAnArrayFreesTheOldOneAndKeepsTheNew)
{
    // The sanitizer build reports the old arrays if they leak.
    AtNode* node = MakeCurves();
    // The first round replaces the default empty array, and the later rounds replace arrays set by
    // the test.
    for (int round = 0; round < 3; ++round)
    {
        AtArray* radius = AiArrayAllocate(4, 1, AI_TYPE_FLOAT);
        AiArraySetFlt(radius, 3, static_cast<float>(round));
        AiNodeSetArray(node, AtString("radius"), radius);
        EXPECT_EQ(AiNodeGetArray(node, AtString("radius")), radius);
    }
    AtArray* matrix = AiArrayAllocate(1, 2, AI_TYPE_MATRIX);
    AiArraySetMtx(matrix, 0, AiM4Identity());
    AiArraySetMtx(matrix, 1, AiM4Identity());
    AiNodeSetArray(node, AtString("matrix"), matrix);
    EXPECT_EQ(AiArrayGetNumKeys(AiNodeGetArray(node, AtString("matrix"))), 2u);
    // The last round stored 2 in this element, and setting the matrix in between must not have
    // touched the radius.
    EXPECT_EQ(AiArrayGetFlt(AiNodeGetArray(node, AtString("radius")), 3), 2.0f);
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(ArnoldLayerTest, HandingBackTheAttachedArrayKeepsIt)
{
    AtNode* node = MakeCurves();
    AtArray* points = AiArrayAllocate(2, 1, AI_TYPE_VECTOR);
    AiNodeSetArray(node, AtString("points"), points);
    // The setter receives the array it already holds. Freeing the old array before storing the new
    // one would leave the node with freed memory.
    AiNodeSetArray(node, AtString("points"), AiNodeGetArray(node, AtString("points")));

    // Freed memory here would be a use after free under the sanitizer build.
    EXPECT_TRUE(AiArraySetVec(points, 1, (AtVector{1, 2, 3})));
    EXPECT_EQ(AiNodeGetArray(node, AtString("points")), points);
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(ArnoldLayerTest, AnArrayOwnedByANodeIsRefusedElsewhereAndCannotBeDestroyed)
{
    AtNode* a = MakeCurves("a");
    AtNode* b = MakeCurves("b");
    AtArray* points = AiArrayAllocate(2, 1, AI_TYPE_VECTOR);
    AiNodeSetArray(a, AtString("points"), points);

    // Three refusals follow in order: the array is offered to another node, then to another
    // parameter of its own node, and then destroyed by the caller. With two owners it would later
    // be freed twice.
    AiNodeSetArray(b, AtString("points"), points);
    AiNodeSetArray(a, AtString("orientations"), points);
    AiArrayDestroy(points);

    const auto errors = log_.Errors();
    ASSERT_EQ(errors.size(), 3u);
    // The message names the current owner, node 'a', not the node that was offered the array.
    EXPECT_TRUE(Contains(errors[0], "belongs to node 'a'")) << errors[0];
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(b, AtString("points"))), 0u);
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(a, AtString("orientations"))), 0u);
    // After the refused destroy, the owner still holds the array with both elements.
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(a, AtString("points"))), 2u);
}

TEST_F(ArnoldLayerTest, NullArrayIsRefused)
{
    AtNode* node = MakeCurves();
    // The default empty array. Comparing this pointer afterwards shows that it was neither removed
    // nor replaced.
    AtArray* before = AiNodeGetArray(node, AtString("points"));
    AiNodeSetArray(node, AtString("points"), nullptr);
    EXPECT_EQ(log_.Errors().size(), 1u);
    EXPECT_EQ(AiNodeGetArray(node, AtString("points")), before);
}

TEST_F(ArnoldLayerTest, NodeParameterForgetsADestroyedNode)
{
    AtNode* options = AiNode(universe_, AtString("options"), AtString("options"));
    AtNode* camera = AiNode(universe_, AtString("persp_camera"), AtString("cam"));
    AiNodeSetPtr(options, AtString("camera"), camera);
    EXPECT_EQ(AiNodeGetPtr(options, AtString("camera")), camera);
    AiNodeDestroy(camera);
    // The reference must be cleared when its target is destroyed, or the options node would hand
    // out a dangling pointer. Reading the cleared value is normal and logs nothing.
    EXPECT_EQ(AiNodeGetPtr(options, AtString("camera")), nullptr);
    EXPECT_TRUE(log_.messages.empty());
}

TEST(UniverseTest, DestroyingTheUniverseFreesItsNodesAndTheirArrays)
{
    // Checked by the leak detector of the sanitizer build.
    AtUniverse* universe = AiUniverse();
    for (int i = 0; i < 4; ++i)
    {
        // The nodes get no name and are not kept or destroyed one by one; the universe alone is
        // responsible for them.
        AtNode* node = AiNode(universe, AtString("curves"));
        AiNodeDeclare(node, AtString("curve_id"), "uniform UINT");
        // User data has to be declared before an array can be set. The array has no other owner,
        // so it is freed only if the universe releases its nodes' user data along with the
        // built-in parameters.
        AiNodeSetArray(node, AtString("curve_id"), AiArrayAllocate(2, 1, AI_TYPE_UINT));
        AiNodeSetArray(node, AtString("points"), AiArrayAllocate(8, 2, AI_TYPE_VECTOR));
    }
    AiUniverseDestroy(universe);
}

TEST(UniverseTest, DefaultUniverseServesNullUniverseArguments)
{
    // Opens the session whose default universe stands in for the null arguments below. AiEnd
    // closes it again, and the node must not be used after that.
    AiBegin();
    AtNode* node = AiNode(nullptr, AtString("polymesh"), AtString("mesh"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(AiNodeLookUpByName(nullptr, AtString("mesh")), node);
    AiEnd();
}

} // namespace
