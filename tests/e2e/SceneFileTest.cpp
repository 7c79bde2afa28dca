// Scene files: what reaches the scene description, and the errors for files that cannot be
// played.

#include "SceneFile.h"
#include "SampleScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using aurilex_host_app::ParseScene;
using aurilex_host_app::SceneDesc;
using ::testing::ElementsAre;
using ::testing::Pair;

// A failed parse marks the test as failed but still returns an empty scene, so callers check
// objects.size() with ASSERT before they index into it.
SceneDesc Parsed(const std::string& json)
{
    std::string error;
    std::optional<SceneDesc> scene = ParseScene(json, "scene.json", &error);
    EXPECT_TRUE(scene.has_value()) << error;
    return scene ? *scene : SceneDesc{};
}

// The parameter is the number as text, so that its exact digits reach the parser without being
// rounded by the C++ compiler first.
class FloatText : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FloatText, EveryHairFloatIsTheNearestFloatOfTheDoubleWritten)
{
    // The same text goes into five places: a point, a width, the rotation, a frame axis and a
    // texture coordinate. One of them converted differently from the others would show up here.
    const std::string n = GetParam();
    const SceneDesc scene = Parsed(R"({"objects": [{"type": "hair", "hair": {
        "strands": [{"points": [[)" +
                                   n + R"(, 0, 0]], "widths": [)" + n + R"(],
                     "rotation": )" +
                                   n + R"(, "frame": [[)" + n + R"(, 0, 0], [0, 1, 0], [0, 0, 1],
                     [0, 0, 0]]}],
        "textureChannels": [{"coordinates": [[0, )" +
                                   n + R"(, 0]]}]}}]})");
    ASSERT_EQ(scene.objects.size(), 1u);

    // Two roundings on purpose, text to double and then double to float; strtof would round once
    // and can differ. For example, 16777217 is exact as a double but lies half-way between two
    // floats, and the tie goes to the even one, 16777216.
    const float expected = static_cast<float>(std::strtod(n.c_str(), nullptr));
    const aurilex_standin::HairDesc& hair = scene.objects[0].hair;
    EXPECT_EQ(hair.strands[0].points[0].x, expected);
    EXPECT_EQ(hair.strands[0].widths[0], expected);
    // Rotation and frame are optional in a strand, hence the dereference; both are present because
    // the scene above writes them.
    EXPECT_EQ(*hair.strands[0].rotation, expected);
    EXPECT_EQ(hair.strands[0].frame->axisX.x, expected);
    EXPECT_EQ(hair.textureChannels[0].coordinates[0].y, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, FloatText,
                         ::testing::Values("0.1", "16777217", "-2.5e-3",
                                           // Just above half-way between 1 and the next float:
                                           // as a double it is exactly half-way, and the tie
                                           // goes to 1.
                                           "1.00000005960464477539062500000001"));

TEST(SceneFile, DoubleRoundingOfAHalfWayTextGivesTheEvenFloat)
{
    const SceneDesc scene = Parsed(
        R"({"objects": [{"type": "hair", "hair": {"strands": [[[1.00000005960464477539062500000001, 0, 0]]]}}]})");
    ASSERT_EQ(scene.objects.size(), 1u);
    // Checks against a literal, so it does not depend on strtod as the parameterised test does.
    // Rounding the text straight to float would give the next float above 1, about 1.00000012.
    EXPECT_EQ(scene.objects[0].hair.strands[0].points[0].x, 1.0f);
}

TEST(SceneFile, HairHasWhatItsStrandsCarryUnlessTold)
{
    const SceneDesc scene = Parsed(R"({"objects": [
        {"type": "hair", "hair": {"strands": [{"points": [[0, 0, 0]], "widths": [1]},
                                              {"points": [[0, 0, 0]], "rotation": 0}]}},
        {"type": "hair", "hair": {"hasWidths": false, "hasFrames": true, "distributionMesh": false,
                                  "strands": [{"points": [[0, 0, 0]], "widths": [1]}]}}]})");
    ASSERT_EQ(scene.objects.size(), 2u);
    // Nothing is stated here, so the flags follow the strands. One strand carrying an item is
    // enough: only the first has widths and only the second a rotation. A rotation of 0 still
    // counts as carried. The distribution mesh is present by default.
    const aurilex_standin::HairDesc& carried = scene.objects[0].hair;
    EXPECT_TRUE(carried.hasWidths);
    EXPECT_FALSE(carried.hasFrames);
    EXPECT_TRUE(carried.hasRotations);
    EXPECT_TRUE(carried.hasDistributionMesh);
    // Stated flags win in both directions: widths are off although a strand has them, and frames
    // are on although none does.
    const aurilex_standin::HairDesc& told = scene.objects[1].hair;
    EXPECT_FALSE(told.hasWidths);
    EXPECT_TRUE(told.hasFrames);
    EXPECT_FALSE(told.hasDistributionMesh);
}

TEST(SceneFile, SwitchesTagAndParametersBecomeTheirIds)
{
    const SceneDesc scene = Parsed(R"({"objects": [{"type": "hair", "generatorOutput": true,
        "parameters": {"100": 3, "101": 1.5, "-7": 2.0},
        "arnoldTag": {"mode": 2, "minPixelWidth": 0.1,
                      "parameters": {"5": 1, "184316771": "bezier", "1957433168": "thick"}}}]})");
    ASSERT_EQ(scene.objects.size(), 1u);
    const aurilex_host_app::ObjectDesc& hair = scene.objects[0];
    // The "generatorOutput" switch ends up as integer parameter 2505 with value 1, beside the
    // parameters given by id. The pairs are expected in ascending id order, not in the order
    // written.
    EXPECT_THAT(hair.parameters.ints, ElementsAre(Pair(100, 3), Pair(2505, 1)));
    // A number written with a fraction or exponent is a float parameter, whatever its value.
    EXPECT_THAT(hair.parameters.floats, ElementsAre(Pair(-7, 2.0), Pair(101, 1.5)));
    ASSERT_TRUE(hair.arnoldTag.has_value());
    // "mode" is stored under 1957433168, the same id to which the scene also gives the text
    // "thick". The integer 2 remains and the text must be gone from the strings below.
    EXPECT_THAT(hair.arnoldTag->ints, ElementsAre(Pair(5, 1), Pair(1957433168, 2)));
    // The host keeps float parameters as doubles: the tag's width is the double written.
    EXPECT_THAT(hair.arnoldTag->floats, ElementsAre(Pair(2116934257, 0.1)));
    // A string is a text parameter; an id holds one value, and "mode" replaces the text there.
    EXPECT_THAT(hair.arnoldTag->strings, ElementsAre(Pair(184316771, "bezier")));
}

TEST(SceneFile, TriangleIsStoredWithItsLastCornerRepeated)
{
    const SceneDesc scene = Parsed(R"({"objects": [{"type": "polygon",
        "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
        "polygons": [[0, 1, 2], [0, 1, 2, 3]]}]})");
    ASSERT_EQ(scene.objects.size(), 1u);
    // Polygons are stored flat with four corners each, so polygon i starts at index 4 * i. The
    // triangle 0, 1, 2 becomes 0, 1, 2, 2, and code that reads the list can tell it from a quad by
    // its equal last two corners.
    EXPECT_THAT(scene.objects[0].polygon.polygons, ElementsAre(0, 1, 2, 2, 0, 1, 2, 3));
}

TEST(SceneFile, FaultsReachTheStandInAndTheObjectsAnswers)
{
    const SceneDesc scene = Parsed(R"({"objects": [{"type": "hair", "faults": {
        "noHairInterface": true, "noDeleter": true, "pointCountFails": [2, 0],
        "bulkPointCounts": [[1, -4]], "answersNamedData": false}}]})");
    ASSERT_EQ(scene.objects.size(), 1u);
    const aurilex_host_app::ObjectDesc& hair = scene.objects[0];
    EXPECT_TRUE(hair.faults.noHairInterface);
    // Not mentioned in the scene, so it keeps its default; one fault does not switch on another.
    EXPECT_FALSE(hair.faults.noDistributionMesh);
    EXPECT_TRUE(hair.faults.noDeleter);
    // Written as [2, 0] but expected in ascending order.
    EXPECT_THAT(hair.faults.pointCountFails, ElementsAre(0u, 2u));
    // A negative count is accepted and kept as it is, since a fault has to be able to give answers
    // that no real hair would.
    EXPECT_THAT(hair.faults.bulkPointCounts, ElementsAre(Pair(1u, -4)));
    // Written among the faults but kept on the object itself, not in its faults record.
    EXPECT_FALSE(hair.answersNamedData);
    EXPECT_FALSE(hair.answersWithoutProvider);
}

TEST(SceneFile, SampleSceneIsAValidSceneFile)
{
    std::string error;
    const std::optional<SceneDesc> scene =
        ParseScene(aurilex_host_app::SampleSceneJson(), "sample", &error);
    ASSERT_TRUE(scene.has_value()) << error;
    // Counts top-level objects only; children and caches are held inside their parents.
    EXPECT_EQ(scene->objects.size(), 3u);
    EXPECT_EQ(scene->updates.size(), 1u);
}

/// A scene that cannot be played and the whole error for it.
struct BadScene
{
    const char* name;
    const char* json;
    // Compared as a whole, so a change of wording, path or quoted value in the parser's messages
    // has to be made here too.
    const char* error;
};

void PrintTo(const BadScene& value, std::ostream* out)
{
    *out << value.name;
}

class BadSceneText : public ::testing::TestWithParam<BadScene>
{
};

TEST_P(BadSceneText, IsRefusedWithTheFileThePlaceAndTheRule)
{
    // The parser must both return nothing and fill in the error; checking only one would let a
    // half-reported failure pass.
    std::string error;
    EXPECT_FALSE(ParseScene(GetParam().json, "scene.json", &error).has_value());
    EXPECT_EQ(error, GetParam().error);
}

// Messages run from the source name through the path to the rule and the value found. The path
// follows the form used in the scene: a strand written as an object gives strands[0].points[0],
// one written as a bare array gives strands[0][0][0]. The number 1e39 fits a double but not a
// float, whose largest value is about 3.4e38, and 4294967296 is 2^32, past the 32-bit integers.
const BadScene kBadScenes[] = {
    {"NotAnObject", "[]", "scene.json: expected an object, got []"},
    {"UnknownKey", R"({"objects": [{"type": "hair", "strands": []}]})",
     "scene.json: objects[0]: unknown key \"strands\""},
    {"MissingType", R"({"objects": [{"name": "x"}]})", "scene.json: objects[0]: missing \"type\""},
    {"UnknownTypeName", R"({"objects": [{"type": "cube"}]})",
     "scene.json: objects[0].type: expected \"hair\", \"polygon\", \"null\" or a type id, got "
     "\"cube\""},
    {"PointOfTwo",
     R"({"objects": [{"type": "hair", "hair": {"strands": [{"points": [[1, 2]]}]}}]})",
     "scene.json: objects[0].hair.strands[0].points[0]: expected an array of 3 numbers, got [1,2]"},
    {"FloatOutOfRange", R"({"objects": [{"type": "hair", "hair": {"strands": [[[1e39, 0, 0]]]}}]})",
     "scene.json: objects[0].hair.strands[0][0][0]: expected a number within the 32-bit float "
     "range, got 1e+39"},
    {"IndexPastThePoints",
     R"({"objects": [{"type": "polygon", "points": [[0, 0, 0]], "polygons": [[0, 0, 1]]}]})",
     "scene.json: objects[0].polygons[0][2]: point index 1 is past the 1 points"},
    {"HairOnPolygon", R"({"objects": [{"type": "polygon", "hair": {}}]})",
     "scene.json: objects[0].hair: only hair objects have this"},
    {"ParameterIdNotANumber", R"({"objects": [{"type": "null", "parameters": {"x1": 1}}]})",
     "scene.json: objects[0].parameters: parameter id \"x1\" is not a 32-bit integer"},
    {"IntParameterTooLarge", R"({"objects": [{"type": "null", "parameters": {"1": 4294967296}}]})",
     "scene.json: objects[0].parameters[\"1\"]: expected an integer from -2147483648 to "
     "2147483647, got 4294967296"},
    {"ParameterNotAScalar", R"({"objects": [{"type": "null", "parameters": {"1": [1]}}]})",
     "scene.json: objects[0].parameters[\"1\"]: expected a number, true, false or a string, got "
     "[1]"},
    {"NoMotionKeys", R"({"motion": {"keys": 0}})",
     "scene.json: motion.keys: expected an integer from 1 to 255, got 0"},
    {"ScaleNotPositive", R"({"sceneScale": 0})",
     "scene.json: sceneScale: expected a positive number, got 0"},
    {"UpdateOfUnknownObject", R"({"objects": [{"type": "hair"}], "updates": [{"object": "Har"}]})",
     "scene.json: updates[0].object: no object \"Har\" in the scene"},
    {"HairUpdateOfPolygon",
     R"({"objects": [{"type": "polygon", "name": "P"}],
         "updates": [{"object": "P", "containsNewInterfaceHairData": 1}]})",
     "scene.json: updates[0]: \"P\" is not a hair object, but the update changes its hair"},
    {"ChildPathOfUpdate",
     R"({"objects": [{"type": "null", "name": "G", "children": [{"type": "hair", "name": "H"}]}],
         "updates": [{"object": "G/X"}]})",
     "scene.json: updates[0].object: no object \"G/X\" in the scene"},
};

// The case names become part of the test names, so they must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Scenes, BadSceneText, ::testing::ValuesIn(kBadScenes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneFile, MalformedJsonIsRefusedWithThePlaceOfTheFault)
{
    std::string error;
    EXPECT_FALSE(ParseScene("{\n  \"objects\": [}\n", "scene.json", &error).has_value());
    // Only the start and the position are checked, because the text between them is not ours to
    // fix word for word.
    EXPECT_THAT(error, ::testing::StartsWith("scene.json: not valid JSON: "));
    // The second line is two spaces, "objects" in quotes (columns 3 to 11), a colon, a space and
    // "[" in column 14, so the stray "}" is in column 15.
    EXPECT_THAT(error, ::testing::HasSubstr("line 2, column 15"));
}

TEST(SceneFile, NumberBeyondTheDoubleRangeIsRefusedAsNotValidJson)
{
    std::string error;
    EXPECT_FALSE(ParseScene(R"({"sceneScale": 1e400})", "scene.json", &error).has_value());
    // The largest double is about 1.8e308, so 1e400 is refused while the JSON is being read,
    // before any rule on "sceneScale" such as the one against 0 can apply.
    EXPECT_THAT(error, ::testing::StartsWith("scene.json: not valid JSON: "));
    EXPECT_THAT(error, ::testing::HasSubstr("1e400"));
}

/// A top-level hair object with a chain of `caches` generator caches below it: the document
/// nests 3 + `caches` levels deep (itself, "objects", the top-level object, then each cache).
std::string CacheChain(int caches)
{
    // Leaves the top-level object open. Each pass opens one more object inside it, so the end
    // needs one brace per cache, and then "}]}" closes the top-level object, the array and the
    // document.
    std::string text = R"({"objects": [{"type": "hair", "generatorOutput": true)";
    for (int i = 0; i < caches; ++i)
        text += R"(, "cache": {"type": "hair", "generatorOutput": true)";
    return text + std::string(static_cast<size_t>(caches), '}') + "}]}";
}

int CacheDepth(const SceneDesc& scene)
{
    int depth = 0;
    // Follows the first entry of each cache until one is empty, and so counts caches without the
    // top-level object. An empty scene makes at(0) throw instead of reading past the end.
    for (const auto* object = &scene.objects.at(0); !object->cache.empty();
         object = &object->cache.front())
        ++depth;
    return depth;
}

TEST(SceneFile, NestingIsReadUpToTheLimitAndRefusedBeyondIt)
{
    // 3 + 253 = 256 levels is the deepest document accepted; one cache more makes 257. Counting
    // the caches shows that the whole chain was read and not cut short.
    EXPECT_EQ(CacheDepth(Parsed(CacheChain(253))), 253);

    std::string error;
    EXPECT_FALSE(ParseScene(CacheChain(254), "scene.json", &error).has_value());
    EXPECT_EQ(error, "scene.json: arrays and objects nest more than 256 levels deep");
}

TEST(SceneFile, DeeplyNestedValueWhereAStringBelongsIsRefusedWithoutRunningOutOfStack)
{
    // Once a crash: the message about the misplaced value showed it by recursing through it.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    // The brackets balance, so the text is well-formed JSON and only its depth and place are
    // wrong. The error names the depth, not the missing string, which shows that the nesting limit
    // is applied before the type of "name" is looked at.
    EXPECT_FALSE(ParseScene(R"({"objects": [{"type": "hair", "name": )" + nested + "}]}",
                            "scene.json", &error)
                     .has_value());
    EXPECT_EQ(error, "scene.json: arrays and objects nest more than 256 levels deep");
}

TEST(SceneFile, UnreadableFileIsNamed)
{
    std::string error;
    EXPECT_FALSE(aurilex_host_app::LoadSceneFile("/nonexistent/scene.json", &error).has_value());
    EXPECT_EQ(error, "/nonexistent/scene.json: cannot open the scene file");
    // The same error string is used again, so the exact comparison also shows that the message is
    // replaced, not appended. A directory has its own message because it exists, and "cannot open"
    // would mislead.
    EXPECT_FALSE(aurilex_host_app::LoadSceneFile("/", &error).has_value());
    EXPECT_EQ(error, "/: is a directory, not a scene file");
}

} // namespace
