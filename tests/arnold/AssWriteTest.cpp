/*
 * Writes small scenes to temporary .ass files and checks the text. Write creates the file and
 * returns its contents; Parse splits that text into nodes and uses Tokenize to cut the lines into
 * values, so a test can look up a parameter wherever it stands. Many floats are turned back with
 * strtof and compared as bits, which shows that printing lost nothing. One test compares the
 * complete text instead and pins down order, indentation and quoting. Files made through Write are
 * removed when the fixture is destroyed.
 */
#include "ArnoldLayerFixture.h"

#include "BitCompare.h"
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using arnold_layer_test::ArnoldLayerTest;

using aurilex_test::Bits;

// Binary mode keeps the line ends as they are in the file, so texts can be compared byte for byte.
// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A parsed node: its type and, per parameter line, the name and the value tokens (array values
// on the lines that follow included). "declare" lines are kept as entries named "declare".
struct AssNode
{
    std::string type;
    // Pairs in file order and not a map, since tests check the order and a name such as "declare"
    // may occur more than once.
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;

    // Returns the values of the first entry with this name, or null. The pointer leads into
    // entries, so it is valid while the node lives and stays unchanged.
    const std::vector<std::string>* Find(const std::string& name) const
    {
        for (const auto& e : entries)
        {
            if (e.first == name)
            {
                return &e.second;
            }
        }
        return nullptr;
    }
    // Position among the entries, for checks of order. An absent name gives -1, which is less than
    // any real position, so presence needs a check of its own.
    int IndexOf(const std::string& name) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].first == name)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// Splits at spaces but keeps a quoted part whole, with its quotes: the line name "mesh 1" gives
// the two tokens name and "mesh 1".
std::vector<std::string> Tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ')
        {
            ++i;
            continue;
        }
        size_t end = i;
        if (line[i] == '"')
        {
            // The search starts at i + 1 to step over the opening quote. Without a closing one the
            // token runs to the end of the line.
            end = line.find('"', i + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        }
        else
        {
            while (end < line.size() && line[end] != ' ')
            {
                ++end;
            }
        }
        tokens.push_back(line.substr(i, end - i));
        // Both branches leave end beyond i, so the loop moves forward with each token.
        i = end;
    }
    return tokens;
}

// Tells lines apart by their indentation: none starts a node, one space starts a parameter, two
// spaces add values to the latest parameter. The text must have the writer's layout, because
// back() needs a node, and for values also a parameter, to exist already.
std::vector<AssNode> Parse(const std::string& text)
{
    std::vector<AssNode> nodes;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // Dropping empty lines here also makes the look at line[0] further down valid.
        if (line.empty() || line.rfind("###", 0) == 0 || line == "{" || line == "}")
        {
            continue;
        }
        // Has to come before the one-space case, which a line with two spaces would match as well.
        // A line " num_points 1 1 UINT" followed by "  2" ends up as one entry with the values 1,
        // 1, UINT and 2.
        if (line.rfind("  ", 0) == 0)
        {
            auto& values = nodes.back().entries.back().second;
            for (const std::string& t : Tokenize(line))
            {
                values.push_back(t);
            }
        }
        else if (line[0] == ' ')
        {
            std::vector<std::string> tokens = Tokenize(line);
            const std::string name = tokens.front();
            tokens.erase(tokens.begin());
            nodes.back().entries.emplace_back(name, tokens);
        }
        else
        {
            nodes.push_back(AssNode{line, {}});
        }
    }
    return nodes;
}

class AssWriteTest : public ArnoldLayerTest
{
protected:
    ~AssWriteTest() override
    {
        // GoogleTest destroys the fixture after a failed assertion too, so the files go away in
        // that case as well.
        for (const std::string& p : paths_)
        {
            std::remove(p.c_str());
        }
    }

    // The path holds the test's name and a running number, so a second write in the same test does
    // not overwrite the first.
    std::string Write(const AtUniverse* universe, int mask = AI_NODE_ALL)
    {
        const std::string path = ::testing::TempDir() + "arnold_layer_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 std::to_string(paths_.size()) + ".ass";
        // Recorded before the write, so that a file left by a failed write is removed too.
        paths_.push_back(path);
        // An ASSERT is not possible here, since it returns without a value and this function
        // returns a string.
        EXPECT_EQ(AiASSWrite(universe, path.c_str(), mask), AI_SUCCESS);
        return ReadFile(path);
    }

    std::vector<std::string> paths_;
};

// Floats whose shortest decimal forms differ from their 9-digit forms, and the edges of the type.
const float kHardFloats[] = {0.1f,        -0.0f,
                             1e-40f, // subnormal
                             FLT_MIN,     FLT_MAX,      -FLT_MAX,
                             1.0f / 3.0f, 16777216.0f,  std::nextafter(1.0f, 2.0f),
                             3.14159274f, -123456.789f, 2.5e-7f};
constexpr uint32_t kHardCount = sizeof(kHardFloats) / sizeof(kHardFloats[0]);

TEST_F(AssWriteTest, CurvesNodeReadsBackToTheSameBits)
{
    AtNode* node = MakeCurves("hair_shape");
    // curve_id is user data and not built into curves, so it has to be declared before an array
    // can be set on it.
    AiNodeDeclare(node, AtString("curve_id"), "uniform UINT");
    AiNodeSetStr(node, AtString("basis"), AtString("catmull-rom"));
    AiNodeSetStr(node, AtString("mode"), AtString("thick"));
    AiNodeSetFlt(node, AtString("min_pixel_width"), 0.1f);

    // An INT array goes in, yet the file must say UINT, because num_points takes such an array
    // over as uint.
    AtArray* counts = AiArrayAllocate(2, 1, AI_TYPE_INT);
    AiArraySetInt(counts, 0, 6);
    AiArraySetInt(counts, 1, 6);
    AtArray* points = AiArrayAllocate(12, 1, AI_TYPE_VECTOR);
    // The offsets 0, 1 and 5 with wrap-around put each of the twelve hard values once into x, once
    // into y and once into z. Point 11 gets the entries 11, 0 and 4.
    for (uint32_t i = 0; i < 12; ++i)
    {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        AiArraySetVec(points, i,
                      (AtVector{kHardFloats[i % kHardCount], kHardFloats[(i + 1) % kHardCount],
                                kHardFloats[(i + 5) % kHardCount]}));
    }
    AtArray* radius = AiArrayAllocate(kHardCount, 1, AI_TYPE_FLOAT);
    for (uint32_t i = 0; i < kHardCount; ++i)
    {
        AiArraySetFlt(radius, i, kHardFloats[i]);
    }
    AtArray* ids = AiArrayAllocate(2, 1, AI_TYPE_UINT);
    AiArraySetInt(ids, 0, 0);
    AiArraySetInt(ids, 1, 1);
    // From here on the node owns the arrays, so the test does not destroy them and can still read
    // points below.
    AiNodeSetArray(node, AtString("num_points"), counts);
    AiNodeSetArray(node, AtString("points"), points);
    AiNodeSetArray(node, AtString("radius"), radius);
    AiNodeSetArray(node, AtString("curve_id"), ids);
    ASSERT_TRUE(log_.messages.empty());

    const std::vector<AssNode> nodes = Parse(Write(universe_));
    ASSERT_EQ(nodes.size(), 1u);
    const AssNode& n = nodes[0];
    EXPECT_EQ(n.type, "curves");
    ASSERT_NE(n.Find("name"), nullptr);
    // A name without spaces is written bare, while the enum texts below carry quotes.
    EXPECT_EQ(*n.Find("name"), std::vector<std::string>{"hair_shape"});
    EXPECT_EQ(*n.Find("basis"), std::vector<std::string>{"\"catmull-rom\""});
    EXPECT_EQ(*n.Find("mode"), std::vector<std::string>{"\"thick\""});
    ASSERT_EQ(n.Find("min_pixel_width")->size(), 1u);
    // Any spelling passes that leads back to the same float. Bits are stricter than ==, which
    // would take 0 for -0.0 in the arrays below.
    EXPECT_EQ(Bits(std::strtof(n.Find("min_pixel_width")->at(0).c_str(), nullptr)), Bits(0.1f));
    EXPECT_EQ(*n.Find("num_points"), (std::vector<std::string>{"2", "1", "UINT", "6", "6"}));

    const std::vector<std::string>& p = *n.Find("points");
    // Three head tokens for count, keys and type, then 12 x 3 numbers.
    ASSERT_EQ(p.size(), 3u + 36u);
    EXPECT_EQ((std::vector<std::string>(p.begin(), p.begin() + 3)),
              (std::vector<std::string>{"12", "1", "VECTOR"}));
    for (uint32_t i = 0; i < 12; ++i)
    {
        // Point i starts at token 3 + 3 * i, so point 11 fills the tokens 36 to 38.
        const AtVector v = AiArrayGetVec(points, i);
        EXPECT_EQ(Bits(std::strtof(p[3 + 3 * i].c_str(), nullptr)), Bits(v.x)) << i;
        EXPECT_EQ(Bits(std::strtof(p[4 + 3 * i].c_str(), nullptr)), Bits(v.y)) << i;
        EXPECT_EQ(Bits(std::strtof(p[5 + 3 * i].c_str(), nullptr)), Bits(v.z)) << i;
    }
    const std::vector<std::string>& r = *n.Find("radius");
    ASSERT_EQ(r.size(), 3u + kHardCount);
    EXPECT_EQ(r[2], "FLOAT");
    for (uint32_t i = 0; i < kHardCount; ++i)
    {
        EXPECT_EQ(Bits(std::strtof(r[3 + i].c_str(), nullptr)), Bits(kHardFloats[i])) << r[3 + i];
    }

    // Needed before the order check at the end: IndexOf would give -1 for a missing declaration,
    // and -1 is less than any position.
    ASSERT_NE(n.Find("declare"), nullptr);
    EXPECT_EQ(*n.Find("declare"), (std::vector<std::string>{"curve_id", "uniform", "UINT"}));
    EXPECT_EQ(*n.Find("curve_id"), (std::vector<std::string>{"2", "1", "UINT", "0", "1"}));
    EXPECT_LT(n.IndexOf("declare"), n.IndexOf("curve_id"));
}

TEST_F(AssWriteTest, OutputIsTheKnownTextForASmallScene)
{
    AtNode* curves = MakeCurves("hair");
    // basis is set first but expected after points, so the file does not follow the order of the
    // set calls. Parameters left alone, such as mode and radius, do not appear.
    AiNodeSetStr(curves, AtString("basis"), AtString("linear"));
    AtArray* counts = AiArrayAllocate(1, 1, AI_TYPE_UINT);
    AiArraySetUInt(counts, 0, 2);
    AiNodeSetArray(curves, AtString("num_points"), counts);
    AtArray* points = AiArrayAllocate(2, 1, AI_TYPE_VECTOR);
    AiArraySetVec(points, 0, (AtVector{0, 0, 0}));
    AiArraySetVec(points, 1, (AtVector{0.5f, 1, -2}));
    AiNodeSetArray(curves, AtString("points"), points);
    AiNodeSetByte(curves, AtString("visibility"), 1);
    AiNodeDeclare(curves, AtString("tag"), "constant STRING");
    // The inner quotes must come out with a backslash before each of them.
    AiNodeSetStr(curves, AtString("tag"), AtString("say \"hi\""));

    // The space in this name makes the writer quote it, unlike hair above.
    AtNode* mesh = AiNode(universe_, AtString("polymesh"), AtString("mesh 1"));
    AiNodeSetBool(mesh, AtString("smoothing"), true);
    AiNodeSetBool(mesh, AtString("opaque"), false);

    EXPECT_EQ(Write(universe_), "### Arnold scene source\n"
                                "### written by AiASSWrite\n"
                                "\n"
                                "curves\n"
                                "{\n"
                                " name hair\n"
                                " num_points 1 1 UINT\n"
                                "  2\n"
                                " points 2 1 VECTOR\n"
                                "  0 0 0\n"
                                "  0.5 1 -2\n"
                                " basis \"linear\"\n"
                                " visibility 1\n"
                                " declare tag constant STRING\n"
                                " tag \"say \\\"hi\\\"\"\n"
                                "}\n"
                                "\n"
                                "polymesh\n"
                                "{\n"
                                " name \"mesh 1\"\n"
                                " smoothing on\n"
                                " opaque off\n"
                                "}\n");
}

TEST_F(AssWriteTest, NodeParameterIsWrittenAsTheNodeName)
{
    AtNode* options = AiNode(universe_, AtString("options"), AtString("options"));
    AtNode* camera = AiNode(universe_, AtString("persp_camera"), AtString("main_cam"));
    AiNodeSetPtr(options, AtString("camera"), camera);
    AiNodeSetInt(options, AtString("AA_samples"), 3);
    const std::vector<AssNode> nodes = Parse(Write(universe_));
    ASSERT_EQ(nodes.size(), 2u);
    // options was created first and so is nodes[0]. The pointer to the camera appears as its bare
    // name.
    EXPECT_EQ(*nodes[0].Find("camera"), std::vector<std::string>{"main_cam"});
    EXPECT_EQ(*nodes[0].Find("AA_samples"), std::vector<std::string>{"3"});
}

TEST_F(AssWriteTest, MotionKeysAndMatricesAreWrittenKeyByKey)
{
    AtNode* node = MakeCurves("moving");
    // One element with two keys, so the flat indices 0 and 1 mean the same matrix at two keys.
    AtArray* matrix = AiArrayAllocate(1, 2, AI_TYPE_MATRIX);
    AtMatrix m = AiM4Identity();
    AiArraySetMtx(matrix, 0, m);
    m.data[3][0] = 0.1f;
    AiArraySetMtx(matrix, 1, m);
    AiNodeSetArray(node, AtString("matrix"), matrix);
    AtArray* points = AiArrayAllocate(1, 2, AI_TYPE_VECTOR);
    AiArraySetVec(points, 0, (AtVector{1, 2, 3}));
    AiArraySetVec(points, 1, (AtVector{4, 5, 6}));
    AiNodeSetArray(node, AtString("points"), points);

    // Copied out of the result, since the vector from Parse is a temporary and a reference into it
    // would dangle.
    const AssNode n = Parse(Write(universe_))[0];
    const std::vector<std::string>& mtx = *n.Find("matrix");
    ASSERT_EQ(mtx.size(), 3u + 32u);
    EXPECT_EQ((std::vector<std::string>(mtx.begin(), mtx.begin() + 3)),
              (std::vector<std::string>{"1", "2", "MATRIX"}));
    // Skips 3 head tokens and the 16 values of key 0, then 3 x 4 = 12 values to reach row 3,
    // column 0. The text is 0.1f with nine significant digits, enough to tell any two floats
    // apart.
    EXPECT_EQ(mtx[3 + 16 + 12], "0.100000001");
    EXPECT_EQ(*n.Find("points"),
              (std::vector<std::string>{"1", "2", "VECTOR", "1", "2", "3", "4", "5", "6"}));
}

TEST_F(AssWriteTest, UnwrittenElementsShowAsNaN)
{
    AtNode* node = MakeCurves("partial");
    AtArray* radius = AiArrayAllocate(2, 1, AI_TYPE_FLOAT);
    AiArraySetFlt(radius, 0, 1.0f);
    AiNodeSetArray(node, AtString("radius"), radius);
    const std::vector<AssNode> nodes = Parse(Write(universe_));
    const std::vector<std::string>& r = *nodes[0].Find("radius");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3], "1");
    // Element 1 was never set, so its fill pattern reaches the file. The test asks for a NaN and
    // not for one spelling of it.
    EXPECT_TRUE(std::isnan(std::strtof(r[4].c_str(), nullptr))) << r[4];
}

TEST_F(AssWriteTest, NodesAppearInCreationOrderAndTheMaskSelectsThem)
{
    MakeCurves("first");
    AiNode(universe_, AtString("persp_camera"), AtString("camera"));
    AiNode(universe_, AtString("polymesh"), AtString("third"));
    AtNode* renamed = MakeCurves("fourth");
    // The new name would come first in the alphabet, yet the node must keep its fourth place.
    AiNodeSetStr(renamed, AtString("name"), AtString("a_renamed"));

    std::vector<std::string> all;
    for (const AssNode& n : Parse(Write(universe_)))
    {
        all.push_back(n.Find("name")->at(0));
    }
    EXPECT_EQ(all, (std::vector<std::string>{"first", "camera", "third", "a_renamed"}));

    std::vector<std::string> shapes;
    // A camera is no shape, so the mask drops it while the others keep their order.
    for (const AssNode& n : Parse(Write(universe_, AI_NODE_SHAPE)))
    {
        shapes.push_back(n.Find("name")->at(0));
    }
    EXPECT_EQ(shapes, (std::vector<std::string>{"first", "third", "a_renamed"}));
}

TEST_F(AssWriteTest, TheSameSceneGivesTheSameBytes)
{
    auto build = [](AtUniverse* u)
    {
        AtNode* node = AiNode(u, AtString("curves"), AtString("hair"));
        AiNodeDeclare(node, AtString("curve_id"), "uniform UINT");
        AtArray* ids = AiArrayAllocate(40, 1, AI_TYPE_UINT);
        for (uint32_t i = 0; i < 40; ++i)
        {
            AiArraySetUInt(ids, i, i * 7919u);
        }
        AiNodeSetArray(node, AtString("curve_id"), ids);
        AiNodeSetFlt(node, AtString("min_pixel_width"), 0.3f);
    };
    AtUniverse* other = AiUniverse();
    build(universe_);
    build(other);
    const std::string first = Write(universe_);
    // Compares a repeated write of one universe, then a second universe built by the same calls.
    // Output that depended on addresses or on the time would differ.
    EXPECT_EQ(Write(universe_), first);
    EXPECT_EQ(Write(other), first);
    // Without this, empty results would count as equal and pass.
    EXPECT_EQ(first.rfind("###", 0), 0u);
    AiUniverseDestroy(other);
}

TEST_F(AssWriteTest, UnwritableFileIsAnErrorAnswer)
{
    MakeCurves();
    // Called directly, because Write would count the failure status as a failed test.
    EXPECT_NE(AiASSWrite(universe_, "/nonexistent-dir/scene.ass"), AI_SUCCESS);
    const auto errors = log_.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/nonexistent-dir/scene.ass"), std::string::npos) << errors[0];
}

} // namespace
