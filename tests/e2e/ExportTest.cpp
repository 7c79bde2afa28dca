// One export of a scene through either build: curves or generator output, the Arnold tag, the
// scene scale and the motion keys.

#include "ModuleRunFixture.h"

#include <gmock/gmock.h>

#include <cmath>

namespace e2e
{
namespace
{

using ::testing::ElementsAre;

// Takes Exported() from ModuleRun and adds nothing; its own name lets the suite be instantiated
// separately, so that every test here runs once per entry of kBuilds.
class Export : public ModuleRun
{
};

/// A hair object of two four-point strands with a generated mesh in its cache; `generator`
/// switches it to generator output.
std::string HairWithCache(bool generator)
{
    // The strands stay in both variants and only the flag changes, so a missing curves node in
    // generator mode is due to the flag and not to an empty hair. The flag is spliced in as a bare
    // JSON literal, without quotes.
    return std::string(R"({"objects": [{"type": "hair", "name": "Hair", "generatorOutput": )") +
           (generator ? "true" : "false") + R"(,
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]],
                             [[1, 0, 0], [1, 1, 0], [1, 2, 0], [1, 3, 0]]]},
        "cache": {"type": "null", "name": "Generated", "children": [
            {"type": "polygon", "name": "Quad", "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0],
             [0, 1, 0]], "polygons": [[0, 1, 2, 3]]},
            {"type": "polygon", "name": "Triangle", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
             "polygons": [[0, 1, 2]]}]}}]})";
}

TEST_P(Export, CurvesModeMakesOneCurvesNodeAndLeavesTheCacheAlone)
{
    auto session = Exported(HairWithCache(false));
    ASSERT_NE(session, nullptr);

    // The list is matched whole, so a mesh exported from the cache by mistake would fail here as
    // an extra entry.
    EXPECT_THAT(NodeList(*session), ElementsAre("curves /Hair"));
    AtNode* curves = FindNode(*session, "/Hair");
    // Each strand of 4 points becomes a curve of 6, because a Catmull-Rom curve does not reach its
    // first and last control points and needs one more at each end. Two strands give the 12 points
    // checked below.
    EXPECT_THAT(UInts(curves, "num_points"), ElementsAre(6u, 6u));
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("basis")).c_str(), "catmull-rom");
    EXPECT_EQ(Vectors(curves, "points").size(), 12u);
}

TEST_P(Export, GeneratorModeExportsTheCacheAsPolymeshNodesAndNoCurves)
{
    auto session = Exported(HairWithCache(true));
    ASSERT_NE(session, nullptr);

    // The cache's null groups only; the meshes below it are named along the cache's path.
    EXPECT_THAT(NodeList(*session),
                ElementsAre("polymesh /Generated/Quad", "polymesh /Generated/Triangle"));
    AtNode* quad = FindNode(*session, "/Generated/Quad");
    EXPECT_THAT(UInts(quad, "nsides"), ElementsAre(4u));
    EXPECT_THAT(UInts(quad, "vidxs"), ElementsAre(0u, 1u, 2u, 3u));
    AtNode* triangle = FindNode(*session, "/Generated/Triangle");
    // The scene description stores a triangle as four corners with the last one repeated (0, 1, 2,
    // 2). The node must get three sides and three indices, so the repeated corner has to be
    // dropped on the way.
    EXPECT_THAT(UInts(triangle, "nsides"), ElementsAre(3u));
    EXPECT_THAT(UInts(triangle, "vidxs"), ElementsAre(0u, 1u, 2u));
}

/// The hair's Arnold tag and what the curves node gets from it.
struct TagCase
{
    const char* name;
    // Spliced between the object's name and its "hair" key, so it is either empty or a whole
    // "arnoldTag" member with its trailing comma.
    const char* tagJson;
    const char* mode;
    float minPixelWidth;
    // Whether the node is expected to have a non-empty "orientations" array.
    bool orientations;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const TagCase& value, std::ostream* out)
{
    *out << value.name;
}

// The parameter is a tuple, so this cannot derive from ModuleRun, whose parameter is a Build
// alone; the test calls ExportedSession with the build itself.
class ArnoldTag : public ::testing::TestWithParam<std::tuple<Build, TagCase>>
{
};

TEST_P(ArnoldTag, CurvesModeAndMinimumPixelWidthComeFromTheTag)
{
    const auto& [build, tagCase] = GetParam();
    auto session = ExportedSession(
        build, Scene(std::string(R"({"objects": [{"type": "hair", "name": "Hair", )") +
                     tagCase.tagJson + R"(
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]}}]})"));
    ASSERT_NE(session, nullptr);

    AtNode* curves = FindNode(*session, "/Hair");
    ASSERT_NE(curves, nullptr);
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("mode")).c_str(), tagCase.mode);
    // Exact comparison holds because 0 and 0.25 are both represented exactly as floats.
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("min_pixel_width")), tagCase.minPixelWidth);
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("basis")).c_str(), "catmull-rom");
    EXPECT_EQ(Vectors(curves, "orientations").empty(), !tagCase.orientations);
}

const TagCase kTagCases[] = {
    {"NoTag", "", "ribbon", 0.0f, false},
    {"Mode2", R"("arnoldTag": {"mode": 2, "minPixelWidth": 0.25},)", "oriented", 0.25f, true},
};

// Two builds times two cases give four tests, named by joining both names, such as "R21NoTag" and
// "R19Mode2".
INSTANTIATE_TEST_SUITE_P(
    Builds, ArnoldTag,
    ::testing::Combine(::testing::ValuesIn(kBuilds), ::testing::ValuesIn(kTagCases)),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

TEST_P(Export, TagParametersReachTheCurvesBeforeTheTranslatorSetsItsOwn)
{
    // The tag's basis differs from the translator's; its ray bias is not the translator's.
    auto session = Exported(R"({"objects": [{"type": "hair", "name": "Hair",
        "arnoldTag": {"mode": 1, "parameters": {"184316771": "bezier", "1734481547": 0.5}},
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]}}]})");
    ASSERT_NE(session, nullptr);

    AtNode* curves = FindNode(*session, "/Hair");
    ASSERT_NE(curves, nullptr);
    // This value can only come from the tag, so it shows that the tag's parameters were applied at
    // all. Without it, the basis check below would also pass if they were ignored.
    EXPECT_EQ(AiNodeGetFlt(curves, AtString("ray_bias")), 0.5f);
    // The integration wrote the tag's "bezier" first, so the translator's basis stands.
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("basis")).c_str(), "catmull-rom");
    EXPECT_STREQ(AiNodeGetStr(curves, AtString("mode")).c_str(), "thick");
}

TEST_P(Export, UnitSceneScaleOnlyFlipsZAndGivesNegativeZero)
{
    auto session = Exported(R"({"sceneScale": 1.0, "objects": [{"type": "hair", "name": "Hair",
        "hair": {"strands": [{"points": [[1, 2, 0], [1, 2, 3], [0.1, 0, 0], [0, 0, 0]],
                              "widths": [0.25, 0.25, 0.25, 0.25]}]}}]})");
    ASSERT_NE(session, nullptr);

    // Vectors reads the array flat. With one strand of 4 points, index 0 is the added end point,
    // indices 1 to 4 are the strand's own points and index 5 is the other added end.
    const std::vector<AtVector> points = Vectors(FindNode(*session, "/Hair"), "points");
    ASSERT_EQ(points.size(), 6u);
    // points[0] repeats the first point.
    EXPECT_EQ(points[1].x, 1.0f);
    EXPECT_EQ(points[1].y, 2.0f);
    EXPECT_EQ(points[1].z, 0.0f);
    // The comparison above cannot see the sign, since 0.0f == -0.0f is true. Negating z turns the
    // input 0 into -0, and only signbit tells the two apart.
    EXPECT_TRUE(std::signbit(points[1].z));
    EXPECT_EQ(points[2].z, -3.0f);
    // 0.1 has no exact float, so this equality also shows that a scale of 1 leaves the rounded
    // value untouched.
    EXPECT_EQ(points[3].x, 0.1f);
    // Radii are given for the strand's own points only: 4 values against 6 points. The width 0.25
    // arrives as radius 0.25, not halved.
    EXPECT_THAT(Floats(FindNode(*session, "/Hair"), "radius"),
                ElementsAre(0.25f, 0.25f, 0.25f, 0.25f));
}

TEST_P(Export, SceneScaleTwoScalesPointsRadiiAndMeshes)
{
    auto session = Exported(R"({"sceneScale": 2.0, "objects": [
        {"type": "hair", "name": "Hair",
         "hair": {"strands": [{"points": [[1, 2, 0], [1, 2, 3], [0, 0, 0], [0, 0, 0]],
                               "widths": [0.25, 0.25, 0.25, 0.25]}]}},
        {"type": "polygon", "name": "Mesh", "points": [[1, 2, 3], [0, 0, 0], [0, 1, 0]],
         "polygons": [[0, 1, 2]]}]})");
    ASSERT_NE(session, nullptr);

    const std::vector<AtVector> points = Vectors(FindNode(*session, "/Hair"), "points");
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[1].x, 2.0f);
    EXPECT_EQ(points[1].y, 4.0f);
    EXPECT_TRUE(std::signbit(points[1].z));
    // Input point 1 has z = 3; doubled and flipped it is -6. Radii are scaled but have no sign to
    // flip: 0.25 becomes 0.5.
    EXPECT_EQ(points[2].z, -6.0f);
    EXPECT_THAT(Floats(FindNode(*session, "/Hair"), "radius"), ElementsAre(0.5f, 0.5f, 0.5f, 0.5f));
    // A mesh gets no added end points, so vlist[0] is the first input point, (1, 2, 3), which
    // becomes (2, 4, -6).
    const std::vector<AtVector> vlist = Vectors(FindNode(*session, "/Mesh"), "vlist");
    ASSERT_EQ(vlist.size(), 3u);
    EXPECT_EQ(vlist[0].x, 2.0f);
    EXPECT_EQ(vlist[0].y, 4.0f);
    EXPECT_EQ(vlist[0].z, -6.0f);
}

TEST_P(Export, MotionKeysReachTheMatrixWhileTheCurvesKeepOneKey)
{
    auto session = Exported(R"({"motion": {"keys": 3, "steps": 3, "transformMotionBlur": true},
        "objects": [{"type": "hair", "name": "Hair", "matrix": {"off": [0, 5, 0]},
        "hair": {"strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]}}]})");
    ASSERT_NE(session, nullptr);

    AtNode* curves = FindNode(*session, "/Hair");
    EXPECT_EQ(AiArrayGetNumKeys(AiNodeGetArray(curves, AtString("matrix"))), 3);
    // The array holds one matrix per key, so the key serves as the element index. The object does
    // not move, so each key must repeat the same y offset, found in row 3 of the matrix.
    for (uint32_t key = 0; key < 3; ++key)
        EXPECT_EQ(AiArrayGetMtx(AiNodeGetArray(curves, AtString("matrix")), key).data[3][1], 5.0f);
    EXPECT_EQ(AiArrayGetNumKeys(AiNodeGetArray(curves, AtString("points"))), 1);
    // Vectors reads all keys, so 6 means 6 points times one key; points written for three keys
    // would give 18.
    EXPECT_EQ(Vectors(curves, "points").size(), 6u);
    EXPECT_THAT(NodeList(*session), ElementsAre("curves /Hair"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Export, ::testing::ValuesIn(kBuilds), BuildName);

} // namespace
} // namespace e2e
