/*
 * Drives the Arnold translator base classes against an in-process host and a real Arnold universe,
 * and checks what ends up on the Arnold nodes. A translator is built on a host object and a render
 * context, SyncArnoldNode gives it a node, PrepareMotionKeys sizes the matrix array and writes the
 * tag parameters, and ExportMotionStep fills in one step. Around that, update bits gather in a
 * word, BeginExport turns them into the flags of the running export, and StoreState ends it and
 * sets the baseline for the next DetectChanges. Generators make no node by default and instead
 * hand the objects of their cache to a registry. The tests share one fixture that supplies the
 * universe and collects Arnold's errors.
 */
#include "c4dtoa_api.h"

#include "InProcessHost.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace
{

using aurilex_host::InProcessHost;
using aurilex_host::Node;

/// A shape translator of the kind a module writes on the geometry base.
class ShapeTranslator : public AbstractGeometryTranslator
{
public:
    // The type text is kept as a pointer and not copied, so it must outlive the translator; the
    // tests pass literals or table entries.
    ShapeTranslator(BaseList2D* node, RenderContext* context, const char* type = "polymesh")
        : AbstractGeometryTranslator(node, context), m_type(type)
    {
    }
    const char* GetArnoldNodeType() override { return m_type; }

private:
    const char* m_type;
};

/// A generator that makes a node of its own through the first base's creation, as a generator
/// with a shape of its own does.
class ShapeGeneratorTranslator : public ObjectGeneratorTranslator
{
public:
    using ObjectGeneratorTranslator::ObjectGeneratorTranslator;
    // Both overrides are needed. The name alone is not enough, because the generator base's
    // creation makes nothing even for a named type; the second override goes back to the creation
    // that does.
    const char* GetArnoldNodeType() override { return "polymesh"; }
    void CreateArnoldNode() override { AbstractTranslator::CreateArnoldNode(); }
};

/// A generator that names a type but keeps the generator base's creation.
class TypedGeneratorTranslator : public ObjectGeneratorTranslator
{
public:
    using ObjectGeneratorTranslator::ObjectGeneratorTranslator;
    // Counterpart of the class above without the creation override, used to show that a type name
    // by itself yields no node.
    const char* GetArnoldNodeType() override { return "polymesh"; }
};

// The signature is the one Arnold's message callback requires. The user pointer is the fixture's
// error list, given at registration.
void CollectArnoldErrors(int, int severity, const char* text, AtParamValueMap*, void* user)
{
    // The callback is registered for every kind of message, so warnings and information are
    // dropped here and an empty list means no errors.
    if (severity == AI_SEVERITY_ERROR)
    {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    }
}

/// An in-process host, a universe for the render context, and Arnold's errors captured.
class TranslatorTest : public testing::Test
{
protected:
    TranslatorTest()
    {
        // The universe is already made by its member initialiser when this body runs. It has to be
        // in the context before a translator creates a node.
        context.SetUniverse(universe);
        callback = AiMsgRegisterCallback(&CollectArnoldErrors, AI_LOG_ALL, &arnoldErrors);
    }
    ~TranslatorTest() override
    {
        // The callback writes into arnoldErrors, so it is removed while that member still exists
        // and before destroying the universe can log anything more. Translators are locals of the
        // test bodies and are gone by now.
        AiMsgDeregisterCallback(callback);
        AiUniverseDestroy(universe);
    }

    int CountNodes() const
    {
        int count = 0;
        // The mask limits the count to shapes, so nodes of other kinds in the universe do not
        // disturb it. The iterator belongs to the caller and is destroyed below.
        AtNodeIterator* it = AiUniverseGetNodeIterator(universe, AI_NODE_SHAPE);
        while (AiNodeIteratorGetNext(it) != nullptr)
        {
            ++count;
        }
        AiNodeIteratorDestroy(it);
        return count;
    }

    // Members are constructed in this order and destroyed in reverse, so the host and its nodes
    // outlive the context and the members of derived fixtures.
    InProcessHost host;
    AtUniverse* universe = AiUniverse();
    RenderContext context;
    std::vector<std::string> arnoldErrors;
    unsigned callback = 0;
};

// -- Type names --------------------------------------------------------------------------------

TEST_F(TranslatorTest, TypeNamesListTheBasesFirstAndTheLastAddedIsCurrent)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ObjectGeneratorTranslator translator(object.AsList(), &context);
    EXPECT_STREQ(translator.GetTypeName(), "ObjectGeneratorTranslator");

    // The buffer is overwritten after the call to show that AddTypeName copies the text: a kept
    // pointer would no longer read as the added name.
    std::string name = "AurilexHairTranslator";
    translator.AddTypeName(name.c_str());
    name = "overwritten";

    // The list runs from the base class to the most derived name, and GetTypeName answers its last
    // entry.
    EXPECT_EQ(translator.GetTypeNames(),
              (std::vector<std::string>{"AbstractGeometryTranslator", "ObjectGeneratorTranslator",
                                        "AurilexHairTranslator"}));
    EXPECT_STREQ(translator.GetTypeName(), "AurilexHairTranslator");
    EXPECT_EQ(translator.GetC4DNode(), object.AsList());
    EXPECT_EQ(translator.GetC4DObject(), object.AsObject());
}

// -- Node creation and naming ------------------------------------------------------------------

TEST_F(TranslatorTest, CreatesANodeOfTheNamedTypeNamedByTheObjectPath)
{
    Node& parent = host.AddObject(Onull, "Parent");
    Node& child = parent.AddChild(Opolygon, "Child");
    ShapeTranslator translator(child.AsList(), &context);

    translator.CreateArnoldNode();

    AtNode* node = translator.GetArnoldNode();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(AiNodeEntryGetName(AiNodeGetNodeEntry(node)), "polymesh");
    // The name is built from the object names from the top of the hierarchy down, each with a
    // slash in front.
    EXPECT_STREQ(AiNodeGetName(node), "/Parent/Child");
    EXPECT_EQ(AiNodeGetUniverse(node), universe);
}

TEST_F(TranslatorTest, TakenPathNamesGetACountingSuffix)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator first(object.AsList(), &context);
    // All three translators stand for the same object and so want the same name. The first gets
    // the plain path, the later ones the next free number: "/Cube", "/Cube_1", "/Cube_2".
    ShapeTranslator second(object.AsList(), &context);
    ShapeTranslator third(object.AsList(), &context);

    first.CreateArnoldNode();
    second.CreateArnoldNode();
    third.CreateArnoldNode();

    EXPECT_STREQ(AiNodeGetName(first.GetArnoldNode()), "/Cube");
    EXPECT_STREQ(AiNodeGetName(second.GetArnoldNode()), "/Cube_1");
    EXPECT_STREQ(AiNodeGetName(third.GetArnoldNode()), "/Cube_2");
    // Finding a free name must not make Arnold report a clash on the way.
    EXPECT_TRUE(arnoldErrors.empty());
}

TEST_F(TranslatorTest, ExplicitNameReplacesThePathName)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator translator(object.AsList(), &context);
    // The explicit name has to be set before creation, which is when the node is named; it is used
    // as given, without a path or slash.
    translator.SetArnoldNodeName("hair_shape");

    translator.CreateArnoldNode();

    ASSERT_NE(translator.GetArnoldNode(), nullptr);
    EXPECT_STREQ(AiNodeGetName(translator.GetArnoldNode()), "hair_shape");
}

TEST_F(TranslatorTest, EmptyTypeCreatesNoNode)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    // An empty type name is the sign for "no node", so creation returns quietly and leaves the
    // node pointer null.
    ShapeTranslator translator(object.AsList(), &context, "");

    translator.CreateArnoldNode();

    EXPECT_EQ(translator.GetArnoldNode(), nullptr);
    EXPECT_EQ(CountNodes(), 0);
}

TEST_F(TranslatorTest, GeneratorBaseCreatesNothingEvenForANamedType)
{
    Node& object = host.AddObject(Opolygon, "Generator");
    ObjectGeneratorTranslator plain(object.AsList(), &context);
    TypedGeneratorTranslator typed(object.AsList(), &context);

    EXPECT_STREQ(plain.GetArnoldNodeType(), "");
    plain.SyncArnoldNode();
    // SyncArnoldNode goes through the virtual creation, which the generator base keeps empty. The
    // type name of the second translator is therefore never turned into a node.
    typed.SyncArnoldNode();

    EXPECT_EQ(plain.GetArnoldNode(), nullptr);
    EXPECT_EQ(typed.GetArnoldNode(), nullptr);
    EXPECT_EQ(CountNodes(), 0);
}

TEST_F(TranslatorTest, GeneratorCanCreateThroughTheFirstBase)
{
    Node& object = host.AddObject(Opolygon, "Generator");
    ShapeGeneratorTranslator translator(object.AsList(), &context);

    translator.SyncArnoldNode();

    ASSERT_NE(translator.GetArnoldNode(), nullptr);
    EXPECT_STREQ(AiNodeGetName(translator.GetArnoldNode()), "/Generator");
}

TEST_F(TranslatorTest, SyncCreatesTheNodeOnceAndKeepsIt)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator translator(object.AsList(), &context);

    translator.SyncArnoldNode();
    AtNode* node = translator.GetArnoldNode();
    translator.SyncArnoldNode();
    // A direct call to the creation is also without effect once a node exists; otherwise the count
    // would be 2 and the pointer would change.
    translator.CreateArnoldNode();

    EXPECT_NE(node, nullptr);
    EXPECT_EQ(translator.GetArnoldNode(), node);
    EXPECT_EQ(CountNodes(), 1);
}

// -- Update word and export flags --------------------------------------------------------------

TEST_F(TranslatorTest, NewTranslatorIsExportedInFullOnceAndStoreStateEndsTheExport)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ObjectGeneratorTranslator translator(object.AsList(), &context);
    // Pending bits and the flags of the running export are two separate values. Both start full,
    // so a translator counts as wholly changed even before its first BeginExport.
    EXPECT_EQ(translator.GetUpdateWord(), C4DTOA_UPDATE_ALL);
    EXPECT_EQ(translator.GetExportFlags(), C4DTOA_UPDATE_ALL);

    translator.BeginExport();
    EXPECT_EQ(translator.GetExportFlags(), C4DTOA_UPDATE_ALL);
    // BeginExport moves the pending word into the export flags and empties it, so bits added while
    // an export runs are kept for the next one.
    EXPECT_EQ(translator.GetUpdateWord(), 0u);

    translator.StoreState();
    EXPECT_EQ(translator.GetExportFlags(), 0u);

    // Traced from here: the word is MATRIX and the flags are 0; BeginExport makes the flags MATRIX
    // and the word 0. Nothing of the first full export is left over.
    translator.AddUpdateBits(C4DTOA_UPDATE_MATRIX);
    translator.BeginExport();
    EXPECT_EQ(translator.GetExportFlags(), C4DTOA_UPDATE_MATRIX);
    EXPECT_EQ(translator.GetUpdateWord(), 0u);
}

struct ChangeCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they change through the object.
    void (*change)(Node& object);
    UInt32 expected;
};

// GoogleTest finds this function by argument lookup and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectChangesTest : public TranslatorTest, public testing::WithParamInterface<ChangeCase>
{
};

// The first vector is the position, the other three are the unit axes: a move by 1 along x without
// rotation.
const Matrix kMoved{{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

TEST_P(DetectChangesTest, SetsTheBitsOfWhatChangedSinceStoreState)
{
    const ChangeCase& c = GetParam();
    Node& object = host.AddObject(Opolygon, "Generator");
    ObjectGeneratorTranslator translator(object.AsList(), &context);
    // This pair uses up the full update a new translator starts with and records the object's
    // present state. Without it each case would report all bits, whatever was changed.
    translator.BeginExport();
    translator.StoreState();

    c.change(object);
    translator.DetectChanges();

    EXPECT_EQ(translator.GetUpdateWord(), c.expected);
    // The detected bits must also arrive unchanged as the flags of the next export.
    translator.BeginExport();
    EXPECT_EQ(translator.GetExportFlags(), c.expected);
}

// Each source of change has its own bit: the transform gives MATRIX, a new cache gives DATA, and a
// container value gives PARAMETERS. Setting an equal matrix again counts as no change.
const ChangeCase kChangeCases[] = {
    {"Nothing", [](Node&) {}, 0u},
    {"MatrixMoved", [](Node& o) { o.SetMg(kMoved); }, C4DTOA_UPDATE_MATRIX},
    {"MatrixSetToTheSameValue", [](Node& o) { o.SetMg(o.Mg()); }, 0u},
    {"CacheRebuilt", [](Node& o) { o.SetCache(std::make_unique<Node>(Opolygon)); },
     C4DTOA_UPDATE_DATA},
    {"DataChanged", [](Node& o) { o.SetInt32(1000, 1); }, C4DTOA_UPDATE_PARAMETERS},
    {"EverythingChanged",
     [](Node& o)
     {
         o.SetMg(kMoved);
         o.SetCache(std::make_unique<Node>(Opolygon));
         o.SetInt32(1000, 1);
     },
     C4DTOA_UPDATE_MATRIX | C4DTOA_UPDATE_DATA | C4DTOA_UPDATE_PARAMETERS},
};

// The generated test names come from the table, so each name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Changes, DetectChangesTest, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info)
                         { return std::string(info.param.name); });

TEST_F(TranslatorTest, StoreStateMakesTheNextDetectionStartAfresh)
{
    Node& object = host.AddObject(Opolygon, "Generator");
    ObjectGeneratorTranslator translator(object.AsList(), &context);
    translator.BeginExport();
    translator.StoreState();
    // One full round of change, detection, export and storing. The second detection then finds
    // nothing, which holds only if StoreState replaced the stored state with the moved one.
    object.SetMg(kMoved);
    translator.DetectChanges();
    translator.BeginExport();
    translator.StoreState();

    translator.DetectChanges();

    EXPECT_EQ(translator.GetUpdateWord(), 0u);
}

// -- Motion keys and the per-step export --------------------------------------------------------

Matrix Translated(double x, double y, double z)
{
    return Matrix{{x, y, z}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
}

TEST_F(TranslatorTest, MatrixKeysFollowTheStepsAndNeverGoPastTheArray)
{
    context.SetTransformMotionBlur(true);
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator translator(object.AsList(), &context);
    translator.SyncArnoldNode();

    // The node must exist before its keys are prepared, since the matrix array belongs to it.
    translator.PrepareMotionKeys(3);
    AtArray* matrices = AiNodeGetArray(translator.GetArnoldNode(), AtString("matrix"));
    ASSERT_EQ(AiArrayGetNumKeys(matrices), 3);
    // Five steps are sent to an array of three keys. Steps 3 and 4 must be dropped without an
    // Arnold error for writing past the end.
    for (Int32 step = 0; step < 5; ++step)
    {
        object.SetMg(Translated(step, 0.0, 0.0));
        translator.ExportMotionStep(step);
    }

    for (uint32_t key = 0; key < 3; ++key)
    {
        // Row 3 of an Arnold matrix holds the translation. Each step moved the object by its own
        // number, so key 2 must read 2 and a shifted or overwritten key would show.
        EXPECT_EQ(AiArrayGetMtx(matrices, key).data[3][0], static_cast<float>(key));
    }
    EXPECT_TRUE(arnoldErrors.empty()) << arnoldErrors.front();
}

TEST_F(TranslatorTest, WithoutTransformMotionBlurOneMatrixKeyTakesStepZero)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator translator(object.AsList(), &context);
    translator.SyncArnoldNode();

    // Three steps are asked for, but transform motion blur is off by default in the context, so
    // the array gets a single key.
    translator.PrepareMotionKeys(3);
    AtArray* matrices = AiNodeGetArray(translator.GetArnoldNode(), AtString("matrix"));
    ASSERT_EQ(AiArrayGetNumKeys(matrices), 1);
    for (Int32 step = 0; step < 3; ++step)
    {
        // The positions are 5, 6 and 7. Reading 5 at the end proves that steps 1 and 2 left the
        // only key alone.
        object.SetMg(Translated(step + 5.0, 0.0, 0.0));
        translator.ExportMotionStep(step);
    }

    EXPECT_EQ(AiArrayGetMtx(matrices, 0).data[3][0], 5.0f);
    EXPECT_TRUE(arnoldErrors.empty()) << arnoldErrors.front();
}

TEST_F(TranslatorTest, MatrixKeyIsTheTransformInArnoldSpace)
{
    // A scale other than 1 shows where it applies: the position (1, 2, 3) becomes (2, 4, -6),
    // while the axis rows keep their unit length.
    context.SetSceneScale(2.0);
    Node& object = host.AddObject(Opolygon, "Cube");
    // Turned a quarter about y: x axis to -z, z axis to x; moved to (1, 2, 3).
    object.SetMg(Matrix{{1.0, 2.0, 3.0}, {0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}});
    ShapeTranslator translator(object.AsList(), &context);
    translator.SyncArnoldNode();
    translator.PrepareMotionKeys(1);
    translator.ExportMotionStep(0);

    const AtMatrix m =
        AiArrayGetMtx(AiNodeGetArray(translator.GetArnoldNode(), AtString("matrix")), 0);
    // Conjugated with the z flip: axis z components and the whole z axis change sign; the
    // translation is scaled and flipped like a point.
    const float expected[4][4] = {{0.0f, 0.0f, 1.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {-1.0f, 0.0f, 0.0f, 0.0f},
                                  {2.0f, 4.0f, -6.0f, 1.0f}};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // Exact comparison works because all values are whole numbers, and a zero whose sign
            // was flipped still compares equal to 0.
            EXPECT_EQ(m.data[row][column], expected[row][column]) << row << "," << column;
        }
    }
}

TEST_F(TranslatorTest, StepZeroSetsAStableIdFromTheNodeName)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    ShapeTranslator first(object.AsList(), &context);
    first.SetArnoldNodeName("shape_a");
    ShapeTranslator other(object.AsList(), &context);
    other.SetArnoldNodeName("shape_b");
    // The second universe lets another node carry the name "shape_a" at the same time, so equal
    // ids can be traced to the name and not to the node or its universe.
    AtUniverse* second = AiUniverse();
    RenderContext secondContext;
    secondContext.SetUniverse(second);
    ShapeTranslator again(object.AsList(), &secondContext);
    again.SetArnoldNodeName("shape_a");

    for (ShapeTranslator* t : {&first, &other, &again})
    {
        t->SyncArnoldNode();
        t->PrepareMotionKeys(1);
        t->ExportMotionStep(0);
    }

    // All three translators stand for one object. Ids that differ between "shape_a" and "shape_b"
    // therefore cannot come from the object, and 0 would mean that no id was set.
    const unsigned id = AiNodeGetUInt(first.GetArnoldNode(), AtString("id"));
    EXPECT_NE(id, 0u);
    EXPECT_EQ(AiNodeGetUInt(again.GetArnoldNode(), AtString("id")), id);
    EXPECT_NE(AiNodeGetUInt(other.GetArnoldNode(), AtString("id")), id);
    // Destroying the universe destroys its nodes, so this waits until the last id is read.
    AiUniverseDestroy(second);
}

struct VisibilityCase
{
    const char* name;
    Int32 renderMode;
    uint8_t expected;
};

void PrintTo(const VisibilityCase& c, std::ostream* os)
{
    *os << c.name;
}

class VisibilityTest : public TranslatorTest, public testing::WithParamInterface<VisibilityCase>
{
};

TEST_P(VisibilityTest, OnlyAnObjectSwitchedOffForRenderingIsHidden)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    // The mode is set before the export, since the node's visibility is taken from the object when
    // it is exported.
    object.SetRenderMode(GetParam().renderMode);
    ShapeTranslator translator(object.AsList(), &context);
    translator.SyncArnoldNode();
    translator.PrepareMotionKeys(1);
    translator.ExportMotionStep(0);

    EXPECT_EQ(AiNodeGetByte(translator.GetArnoldNode(), AtString("visibility")),
              GetParam().expected);
}

// Visibility is a bit mask over ray types: 0 hides the shape from all of them and 255 shows it to
// all. The undefined mode must count as visible.
const VisibilityCase kVisibilityCases[] = {
    {"Off", MODE_OFF, 0},
    {"On", MODE_ON, 255},
    {"Undefined", MODE_UNDEF, 255},
};

INSTANTIATE_TEST_SUITE_P(RenderModes, VisibilityTest, testing::ValuesIn(kVisibilityCases),
                         [](const testing::TestParamInfo<VisibilityCase>& info)
                         { return std::string(info.param.name); });

// -- Arnold tag data ---------------------------------------------------------------------------

TEST_F(TranslatorTest, TagDataIsTheArnoldTagsContainerForANamedType)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    object.AddTag(C4DTOA_ARNOLD_TAG).SetInt32(1957433168, 2);
    ShapeTranslator shape(object.AsList(), &context);
    // Both translators look at the same tagged object, so the different answers come only from the
    // generator's empty type name.
    ObjectGeneratorTranslator generator(object.AsList(), &context);

    BaseContainer* data = shape.GetArnoldTagData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetInt32(1957433168), 2);
    // No node type named: no tag data.
    EXPECT_EQ(generator.GetArnoldTagData(), nullptr);
}

TEST_F(TranslatorTest, NoTagDataWithoutAnArnoldTag)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    // A tag with a neighbouring id is present, so the lookup has to match the type and not just
    // take the first tag.
    object.AddTag(C4DTOA_ARNOLD_TAG + 1);
    ShapeTranslator shape(object.AsList(), &context);

    EXPECT_EQ(shape.GetArnoldTagData(), nullptr);
}

// -- Arnold tag parameters ---------------------------------------------------------------------

/// A node parameter read back as text: enums and texts as they are, numbers in decimal, booleans
/// as true/false.
std::string ParameterText(const AtNode* node, const char* param)
{
    const AtString name(param);
    std::ostringstream text;
    // The type comes from Arnold's own node entry, so the right getter is chosen for each
    // parameter and the table need not state it.
    switch (AiParamGetType(AiNodeEntryLookUpParameter(AiNodeGetNodeEntry(node), name)))
    {
    case AI_TYPE_STRING:
    case AI_TYPE_ENUM:
        return AiNodeGetStr(node, name).c_str();
    case AI_TYPE_FLOAT:
        // Default stream formatting fixes the form of the expected texts: 0.75 prints as "0.75"
        // and one millionth as "1e-06".
        text << AiNodeGetFlt(node, name);
        break;
    case AI_TYPE_BYTE:
        // Without the cast a byte would be written as a character instead of a number.
        text << static_cast<int>(AiNodeGetByte(node, name));
        break;
    case AI_TYPE_UINT:
        text << AiNodeGetUInt(node, name);
        break;
    case AI_TYPE_BOOLEAN:
        text << (AiNodeGetBool(node, name) ? "true" : "false");
        break;
    default:
        // No table entry expects this text, so a parameter of an unhandled type makes its case
        // fail rather than pass by chance.
        text << "?";
    }
    return text.str();
}

using TagValue = std::variant<Int32, double, std::u32string>;

void SetTagValue(Node& tag, Int32 id, const TagValue& value)
{
    // The variant's alternative decides which kind the tag's container stores. With three
    // alternatives, the final branch can only be the text.
    if (const Int32* i = std::get_if<Int32>(&value))
        tag.SetInt32(id, *i);
    else if (const double* f = std::get_if<double>(&value))
        tag.SetFloat(id, *f);
    else
        tag.SetString(id, std::get<std::u32string>(value));
}

struct TagParameterCase
{
    const char* name;
    const char* nodeType;
    Int32 id;
    // The kind matters as much as the value: an integer stored for the float "ray_bias" is ignored
    // and the default stays. Table entries therefore write Int32{...} to pick the integer
    // alternative.
    TagValue value;
    const char* param;
    // The text ParameterText gives after the export. For values that are left alone this is the
    // node's value from before, such as 255 for a byte offered 256, or 4294967295 where the
    // integer -1 keeps its bits in an unsigned.
    const char* expected;
    // Set only where Arnold itself is expected to refuse the value; values the translator skips
    // must leave the error list empty.
    bool arnoldError;
};

void PrintTo(const TagParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

class TagParameterTest : public TranslatorTest, public testing::WithParamInterface<TagParameterCase>
{
};

TEST_P(TagParameterTest, ReachTheNodeUnderTheIdOfTheirTypeAndName)
{
    const TagParameterCase& c = GetParam();
    Node& object = host.AddObject(Opolygon, "Cube");
    SetTagValue(object.AddTag(C4DTOA_ARNOLD_TAG), c.id, c.value);
    ShapeTranslator translator(object.AsList(), &context, c.nodeType);
    translator.SyncArnoldNode();

    // The tag's values reach the node here, before any step is exported. No BeginExport is needed,
    // because a new translator's export flags are already full.
    translator.PrepareMotionKeys(1);

    EXPECT_EQ(ParameterText(translator.GetArnoldNode(), c.param), c.expected);
    // Exactly one error is required for a refused value, so a second attempt to write it would
    // fail the case too.
    EXPECT_EQ(arnoldErrors.size(), c.arnoldError ? 1u : 0u);
}

// The ids are the absolute values of the djb2 hashes of "<type>.<parameter>" as signed 32-bit
// numbers, worked out apart from the layer; the first three are the ids that the hair translator
// reads.
const TagParameterCase kTagParameterCases[] = {
    {"FloatSetsAFloat", "curves", 2116934257, 0.75, "min_pixel_width", "0.75", false},
    {"IntegerSetsAnEnumByIndex", "curves", 1957433168, Int32{2}, "mode", "oriented", false},
    {"TextSetsAnEnumByValue", "curves", 184316771, U"b-spline", "basis", "b-spline", false},
    // djb2 of "curves.visibility" is positive as a signed number, so its id is the hash itself.
    {"IdOfAPositiveHashIsTheHash", "curves", 1678587539, Int32{3}, "visibility", "3", false},
    {"IntegerSetsABoolean", "curves", 1261575210, Int32{0}, "opaque", "false", false},
    {"IntegerKeepsItsBitsInAnUnsigned", "curves", 1516625176, Int32{-1}, "id", "4294967295", false},
    {"ParameterOfAnotherType", "polymesh", 408131505, Int32{0}, "opaque", "false", false},
    {"ByteOutsideItsRangeIsLeftAlone", "curves", 1678587539, Int32{256}, "visibility", "255",
     false},
    {"ValueOfAnotherKindIsLeftAlone", "curves", 1734481547, Int32{1}, "ray_bias", "1e-06", false},
    {"NameIsLeftAlone", "curves", 1957412180, U"renamed", "name", "/Cube", false},
    {"EnumIndexOutsideItsValuesIsRefusedByArnold", "curves", 1957433168, Int32{3}, "mode", "ribbon",
     true},
};

INSTANTIATE_TEST_SUITE_P(Tags, TagParameterTest, testing::ValuesIn(kTagParameterCases),
                         [](const testing::TestParamInfo<TagParameterCase>& info)
                         { return std::string(info.param.name); });

TEST_F(TranslatorTest, TagParametersAreWrittenOnlyWhenTheExportIsForData)
{
    Node& object = host.AddObject(Opolygon, "Cube");
    Node& tag = object.AddTag(C4DTOA_ARNOLD_TAG);
    tag.SetString(184316771, U"b-spline");
    ShapeTranslator translator(object.AsList(), &context, "curves");
    // The first export is full and writes "b-spline". StoreState then clears the flags, so the
    // loop below starts with nothing pending.
    translator.BeginExport();
    translator.SyncArnoldNode();
    translator.PrepareMotionKeys(1);
    translator.StoreState();
    AtNode* node = translator.GetArnoldNode();
    ASSERT_EQ(ParameterText(node, "basis"), "b-spline");

    tag.SetString(184316771, U"linear");
    // The order matters: the matrix pass must come first and leave the old "b-spline" in place
    // although the tag already says "linear". After the parameter pass the node would hold
    // "linear" and the matrix check would prove nothing.
    for (UInt32 flags : {C4DTOA_UPDATE_MATRIX, C4DTOA_UPDATE_PARAMETERS})
    {
        translator.AddUpdateBits(flags);
        translator.BeginExport();
        translator.PrepareMotionKeys(1);
        // Ends the pass, so that the flags of the matrix export do not count for the next one.
        translator.StoreState();
        EXPECT_EQ(ParameterText(node, "basis"),
                  flags == C4DTOA_UPDATE_MATRIX ? "b-spline" : "linear");
    }
}

// -- Generated children ------------------------------------------------------------------------

/// Translates every object but nulls, and records what it was asked.
class RecordingRegistry : public TranslatorRegistry
{
public:
    explicit RecordingRegistry(RenderContext* context) : m_context(context) {}

    AbstractTranslator* FindOrCreateTranslator(BaseObject* object) override
    {
        // The name is noted before the null check, so objects that get no translator still show up
        // in the list.
        asked.push_back(Node::From(object)->Name());
        if (Node::From(object)->Type() == Onull)
        {
            return nullptr;
        }
        // The first request for an object creates an empty slot, which is filled through this
        // reference; later requests return the same translator. The registry owns it and callers
        // only borrow the pointer.
        std::unique_ptr<ShapeTranslator>& translator = m_translators[object];
        if (!translator)
        {
            translator = std::make_unique<ShapeTranslator>(object, m_context);
        }
        return translator.get();
    }

    void RecordDependency(AbstractTranslator* dependent, AbstractTranslator* dependency) override
    {
        // The dependent is kept as a pointer to compare identity, the dependency as its object's
        // name so that expected lists can be written as text.
        dependencies.emplace_back(dependent, Node::From(dependency->GetC4DObject())->Name());
    }

    std::vector<std::string> asked;
    std::vector<std::pair<AbstractTranslator*, std::string>> dependencies;

private:
    RenderContext* m_context;
    std::map<BaseObject*, std::unique_ptr<ShapeTranslator>> m_translators;
};

class CacheChildrenTest : public TranslatorTest
{
protected:
    CacheChildrenTest() : registry(&context)
    {
        // The translator member is already constructed when the registry is set, so it has to take
        // the registry from the context at export time rather than in its constructor.
        context.SetTranslatorRegistry(&registry);
        auto root = std::make_unique<Node>(Onull, "Group");
        root->AddChild(Opolygon, "A");
        // AddChild returns the new child, so B1 hangs below B and the cache has three levels:
        // Group, then A and B, then B1.
        root->AddChild(Opolygon, "B").AddChild(Opolygon, "B1");
        generator.SetCache(std::move(root));
    }

    // The order of these members counts: the generator needs the host of the base fixture, and the
    // translator needs the generator.
    RecordingRegistry registry;
    Node& generator = host.AddObject(Opolygon, "Generator");
    ObjectGeneratorTranslator translator{generator.AsList(), &context};
};

TEST_F(CacheChildrenTest, EveryCacheObjectIsAskedDepthFirstAndTranslatedOnesBecomeDependencies)
{
    translator.ExportCacheChildren();

    // The group is a null and gets no translator, yet its children are still visited. Depth first
    // means that B1 follows its parent B.
    EXPECT_EQ(registry.asked, (std::vector<std::string>{"Group", "A", "B", "B1"}));
    using Dependency = std::pair<AbstractTranslator*, std::string>;
    // Four objects are asked for but only three become dependencies, because a null answer from
    // the registry is not recorded.
    EXPECT_EQ(
        registry.dependencies,
        (std::vector<Dependency>{{&translator, "A"}, {&translator, "B"}, {&translator, "B1"}}));
}

TEST_F(CacheChildrenTest, DisabledGeneratorExportsNoChildren)
{
    // Switching the generator's deform mode off stops the export before the registry is asked at
    // all, although the cache is still there.
    generator.SetDeformMode(false);

    translator.ExportCacheChildren();

    EXPECT_TRUE(registry.asked.empty());
    EXPECT_TRUE(registry.dependencies.empty());
}

TEST_F(CacheChildrenTest, RebuiltCacheReplacesTheChildList)
{
    translator.ExportCacheChildren();
    registry.asked.clear();

    translator.ExportCacheChildren();
    // An unchanged cache gives the same four requests again. If the child list were added to
    // instead of replaced, names would appear twice.
    EXPECT_EQ(registry.asked, (std::vector<std::string>{"Group", "A", "B", "B1"}));
    registry.asked.clear();

    // The new cache is a single polygon object that is itself the root, so it is both the only one
    // asked and the only child left in the list.
    generator.SetCache(std::make_unique<Node>(Opolygon, "Rebuilt"));
    translator.ExportCacheChildren();
    EXPECT_EQ(registry.asked, std::vector<std::string>{"Rebuilt"});
    ASSERT_EQ(translator.GetCacheChildren().size(), 1u);
}

TEST_F(CacheChildrenTest, GeneratorWithoutCacheExportsNothing)
{
    // A null cache is a normal state for a generator: the export returns with an empty child list
    // and makes no requests.
    generator.SetCache(nullptr);

    translator.ExportCacheChildren();

    EXPECT_TRUE(registry.asked.empty());
    EXPECT_TRUE(translator.GetCacheChildren().empty());
}

} // namespace
