/*
 * Tests user data declared on curves nodes: which declaration texts parse, what category and types
 * result, and how values are then set and read with the ordinary parameter calls. Two
 * parameterized suites cover parsing, with a fresh universe for each case, while the
 * ArnoldLayerTest cases cover repeated names, built-in names, scope per node and stored values.
 * The captured log is part of the expected result, because some refusals log an error and others
 * are silent.
 */
#include "ArnoldLayerFixture.h"

#include <cstring>
#include <string>

namespace
{
using arnold_layer_test::ArnoldLayerTest;
using arnold_layer_test::LogCapture;

// One accepted text and its expected result. For array data, type is AI_TYPE_ARRAY and arrayType
// holds the element type, so "uniform UINT" gives ARRAY and UINT; for a single value arrayType is
// AI_TYPE_NONE, so "constant FLOAT" gives FLOAT and NONE.
struct DeclarationCase
{
    const char* name;
    const char* declaration;
    int category;
    uint8_t type;
    uint8_t arrayType;
};

// The member order matters: log_ is constructed before universe_, and the destructor body destroys
// the universe while log_ still exists, so the capture outlives the universe at both ends.
class DeclarationTest : public ::testing::TestWithParam<DeclarationCase>
{
protected:
    ~DeclarationTest() override { AiUniverseDestroy(universe_); }
    LogCapture log_;
    AtUniverse* universe_ = AiUniverse();
};

TEST_P(DeclarationTest, DeclaresUserDataOfTheCategoryAndType)
{
    const DeclarationCase& c = GetParam();
    AtNode* node = AiNode(universe_, AtString("curves"), AtString("hair"));
    ASSERT_TRUE(AiNodeDeclare(node, AtString("data"), c.declaration));
    const AtUserParamEntry* e = AiNodeLookUpUserParameter(node, AtString("data"));
    // An assertion that stops the test, since the getters below are handed this entry.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(AiUserParamGetName(e), AtString("data"));
    EXPECT_EQ(AiUserParamGetCategory(e), c.category);
    EXPECT_EQ(AiUserParamGetType(e), c.type);
    EXPECT_EQ(AiUserParamGetArrayType(e), c.arrayType);
    // Checks every captured message, not just errors: a valid declaration must log nothing at all.
    EXPECT_TRUE(log_.messages.empty());
}

// Uniform, varying and indexed data are arrays even without the word ARRAY, whereas constant data
// is one only when ARRAY is written. The last row shows that leading, repeated and trailing spaces
// are ignored.
const DeclarationCase kDeclarations[] = {
    {"UniformUInt", "uniform UINT", AI_USERDEF_UNIFORM, AI_TYPE_ARRAY, AI_TYPE_UINT},
    {"VaryingVector", "varying VECTOR", AI_USERDEF_VARYING, AI_TYPE_ARRAY, AI_TYPE_VECTOR},
    {"IndexedVector2", "indexed VECTOR2", AI_USERDEF_INDEXED, AI_TYPE_ARRAY, AI_TYPE_VECTOR2},
    {"ConstantFloat", "constant FLOAT", AI_USERDEF_CONSTANT, AI_TYPE_FLOAT, AI_TYPE_NONE},
    {"ConstantString", "constant STRING", AI_USERDEF_CONSTANT, AI_TYPE_STRING, AI_TYPE_NONE},
    {"ConstantMatrix", "constant MATRIX", AI_USERDEF_CONSTANT, AI_TYPE_MATRIX, AI_TYPE_NONE},
    {"ConstantArrayInt", "constant ARRAY INT", AI_USERDEF_CONSTANT, AI_TYPE_ARRAY, AI_TYPE_INT},
    {"UniformArrayRgb", "uniform ARRAY RGB", AI_USERDEF_UNIFORM, AI_TYPE_ARRAY, AI_TYPE_RGB},
    {"ExtraSpaces", "  constant   BOOL ", AI_USERDEF_CONSTANT, AI_TYPE_BOOLEAN, AI_TYPE_NONE},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the name field is used rather than the declaration text with its spaces.
INSTANTIATE_TEST_SUITE_P(Declarations, DeclarationTest, ::testing::ValuesIn(kDeclarations),
                         [](const ::testing::TestParamInfo<DeclarationCase>& info)
                         { return std::string(info.param.name); });

class UnparsableDeclarationTest : public ::testing::TestWithParam<const char*>
{
protected:
    ~UnparsableDeclarationTest() override { AiUniverseDestroy(universe_); }
    LogCapture log_;
    AtUniverse* universe_ = AiUniverse();
};

// Unlike a repeated name, a text that cannot be parsed logs exactly one error, and that error must
// mention the user data's name.
TEST_P(UnparsableDeclarationTest, IsRefusedWithAnErrorAndDeclaresNothing)
{
    AtNode* node = AiNode(universe_, AtString("curves"), AtString("hair"));
    EXPECT_FALSE(AiNodeDeclare(node, AtString("data"), GetParam()));
    EXPECT_EQ(AiNodeLookUpUserParameter(node, AtString("data")), nullptr);
    const auto errors = log_.Errors();
    // Stops here on a wrong count, because the next line indexes errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("data"), std::string::npos) << errors[0];
    // Nothing half-declared: a valid declaration of the name still succeeds.
    EXPECT_TRUE(AiNodeDeclare(node, AtString("data"), "uniform UINT"));
}

// Covers empty text, a missing type or category, ARRAY with no element type, an unknown category
// or type, a trailing extra word, and ARRAY placed after the element type instead of before it.
INSTANTIATE_TEST_SUITE_P(Declarations, UnparsableDeclarationTest,
                         ::testing::Values("", "uniform", "UINT", "uniform ARRAY", "sometimes UINT",
                                           "uniform UINT extra", "constant ARRAY",
                                           "uniform QUATERNION", "constant INT ARRAY"));

// The name alone decides: both the identical and the differing second declaration return false.
// The refusal is silent, and the entry still describes the first one, an array of UINT.
TEST_F(ArnoldLayerTest, DeclaringANameTwiceIsRefusedAndKeepsTheFirstDeclaration)
{
    AtNode* node = MakeCurves();
    EXPECT_TRUE(AiNodeDeclare(node, AtString("curve_id"), "uniform UINT"));
    EXPECT_FALSE(AiNodeDeclare(node, AtString("curve_id"), "uniform UINT"));
    EXPECT_FALSE(AiNodeDeclare(node, AtString("curve_id"), "constant FLOAT"));
    const AtUserParamEntry* e = AiNodeLookUpUserParameter(node, AtString("curve_id"));
    EXPECT_EQ(AiUserParamGetType(e), AI_TYPE_ARRAY);
    EXPECT_EQ(AiUserParamGetArrayType(e), AI_TYPE_UINT);
    EXPECT_TRUE(log_.Errors().empty());
}

// No user parameter may appear beside the built-in one, and radius must still resolve to the
// node's own float array afterwards.
TEST_F(ArnoldLayerTest, DeclaringABuiltInParameterNameIsRefused)
{
    AtNode* node = MakeCurves();
    EXPECT_FALSE(AiNodeDeclare(node, AtString("radius"), "uniform FLOAT"));
    EXPECT_FALSE(AiNodeDeclare(node, AtString("name"), "constant STRING"));
    EXPECT_EQ(AiNodeLookUpUserParameter(node, AtString("radius")), nullptr);
    EXPECT_EQ(AiArrayGetType(AiNodeGetArray(node, AtString("radius"))), AI_TYPE_FLOAT);
}

TEST_F(ArnoldLayerTest, DeclarationBelongsToItsNodeOnly)
{
    AtNode* a = MakeCurves("a");
    AtNode* b = MakeCurves("b");
    EXPECT_TRUE(AiNodeDeclare(a, AtString("curve_id"), "uniform UINT"));
    EXPECT_EQ(AiNodeLookUpUserParameter(b, AtString("curve_id")), nullptr);
    // Would be refused as a repeat if the declaration on the first node had reached this one.
    EXPECT_TRUE(AiNodeDeclare(b, AtString("curve_id"), "uniform UINT"));
}

TEST_F(ArnoldLayerTest, ConstantUserDataIsSetAndReadLikeAParameter)
{
    AtNode* node = MakeCurves();
    AiNodeDeclare(node, AtString("width"), "constant FLOAT");
    AiNodeDeclare(node, AtString("tag"), "constant STRING");
    AiNodeDeclare(node, AtString("flip"), "constant BOOL");
    AiNodeDeclare(node, AtString("offset"), "constant VECTOR");
    AiNodeDeclare(node, AtString("xform"), "constant MATRIX");
    AiNodeDeclare(node, AtString("count"), "constant INT");

    // A declared constant FLOAT reads as zero before any value is set.
    EXPECT_EQ(AiNodeGetFlt(node, AtString("width")), 0.0f);
    AiNodeSetFlt(node, AtString("width"), 0.125f);
    AiNodeSetStr(node, AtString("tag"), AtString("fur"));
    AiNodeSetBool(node, AtString("flip"), true);
    AiNodeSetVec(node, AtString("offset"), 1, 2, 3);
    AtMatrix m = AiM4Identity();
    // Moves the matrix away from identity, so a getter that merely returned identity would fail
    // the byte comparison below.
    m.data[3][0] = 7;
    AiNodeSetMatrix(node, AtString("xform"), m);
    AiNodeSetInt(node, AtString("count"), -4);

    EXPECT_EQ(AiNodeGetFlt(node, AtString("width")), 0.125f);
    EXPECT_EQ(AiNodeGetStr(node, AtString("tag")), AtString("fur"));
    EXPECT_TRUE(AiNodeGetBool(node, AtString("flip")));
    EXPECT_EQ(AiNodeGetVec(node, AtString("offset")).z, 3.0f);
    const AtMatrix got = AiNodeGetMatrix(node, AtString("xform"));
    EXPECT_EQ(std::memcmp(&got, &m, sizeof(m)), 0);
    EXPECT_EQ(AiNodeGetInt(node, AtString("count")), -4);
    // Has to come before the deliberate type mismatch below, which adds an error to the same log.
    EXPECT_TRUE(log_.messages.empty());

    // An integer setter on FLOAT data converts nothing: it logs one error and the stored 0.125
    // survives.
    AiNodeSetInt(node, AtString("width"), 1);
    EXPECT_EQ(log_.Errors().size(), 1u);
    EXPECT_EQ(AiNodeGetFlt(node, AtString("width")), 0.125f);
}

TEST_F(ArnoldLayerTest, ArrayUserDataTakesAnArrayOfItsTypeAndOwnsIt)
{
    AtNode* node = MakeCurves();
    AiNodeDeclare(node, AtString("curve_id"), "uniform UINT");
    // Declaring array data creates no array; the getter returns null until one is set.
    EXPECT_EQ(AiNodeGetArray(node, AtString("curve_id")), nullptr);

    AtArray* ids = AiArrayAllocate(3, 1, AI_TYPE_UINT);
    for (uint32_t i = 0; i < 3; ++i)
    {
        AiArraySetInt(ids, i, static_cast<int>(i));
    }
    AiNodeSetArray(node, AtString("curve_id"), ids);
    // The node holds this very array, not a copy, so the test must not destroy ids after handing
    // it over.
    EXPECT_EQ(AiNodeGetArray(node, AtString("curve_id")), ids);
    EXPECT_EQ(AiArrayGetUInt(ids, 2), 2u);

    // Replacing it frees the first (leak-checked in the sanitizer build).
    AiNodeSetArray(node, AtString("curve_id"), AiArrayAllocate(1, 1, AI_TYPE_UINT));
    // The old ids pointer is dangling by now, so the new array is reached through the node.
    EXPECT_EQ(AiArrayGetNumElements(AiNodeGetArray(node, AtString("curve_id"))), 1u);

    AiNodeSetFlt(node, AtString("curve_id"), 1.0f);
    EXPECT_EQ(log_.Errors().size(), 1u);
}

} // namespace
