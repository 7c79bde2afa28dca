/*
 * Turns JSON scene text into a SceneDesc, or refuses it with one message that says where the fault
 * lies. LoadSceneFile reads the bytes and hands them to ParseScene, which parses them, bounds the
 * nesting and lets ReadScene walk the document from the top. The readers below ReadScene take a
 * JSON value together with its path, such as objects[0].hair, and either return the finished piece
 * or throw SceneError. Optional members that are absent leave the defaults of the description
 * structs. Updates are checked against the objects only after both have been read.
 */
#include "SceneFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace aurilex_host_app
{

namespace
{

using nlohmann::json;
using Talvane::Aurilex::Vector3;
using Talvane::Aurilex::Xform3;

/// A fault in the scene, with where it lies; only thrown inside this file and caught at its two
/// entries.
class SceneError : public std::runtime_error
{
public:
    // An empty `where` stands for the document itself, so the message then carries no location
    // prefix.
    SceneError(const std::string& where, const std::string& what)
        : std::runtime_error(where.empty() ? what : where + ": " + what)
    {
    }
};

/// What was found, short enough for a message.
std::string Shown(const json& value)
{
    // Serializes the whole value before cutting it, which recurses through nested values;
    // CheckNesting has bounded that depth before a reader can get here.
    std::string text = value.dump();
    constexpr size_t kMax = 60;
    if (text.size() > kMax)
        text = text.substr(0, kMax) + "...";
    return text;
}

// Extends a path by a member name: "motion" and "keys" give "motion.keys", while at the top level,
// where the path is empty, the key stands alone.
std::string Member(const std::string& path, const char* key)
{
    return path.empty() ? key : path + "." + key;
}

// Extends a path by a zero-based index: "objects" and 2 give "objects[2]".
std::string Element(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// Being noreturn, it can end a function that returns a value, as in ReadRenderMode, and code after
// a failed check can rely on the check having held.
[[noreturn]] void Expected(const std::string& path, const std::string& what, const json& got)
{
    throw SceneError(path, "expected " + what + ", got " + Shown(got));
}

// Checks for keys outside `known` but not for missing ones, so a misspelt optional key is reported
// instead of silently leaving a default. A reader that learns a new key must also add it to its
// list here, or scenes using it are refused.
void RequireObject(const json& value, const std::string& path,
                   std::initializer_list<const char*> known)
{
    if (!value.is_object())
        Expected(path, "an object", value);
    for (const auto& item : value.items())
    {
        bool found = false;
        for (const char* key : known)
            found = found || item.key() == key;
        if (!found)
            throw SceneError(path, "unknown key \"" + item.key() + "\"");
    }
}

// Must come before a value is indexed as an array: nlohmann::json throws its own type_error for a
// wrong type, and ParseScene's catch around the readers takes SceneError only.
const json& RequireArray(const json& value, const std::string& path)
{
    if (!value.is_array())
        Expected(path, "an array", value);
    return value;
}

/// The member `key`, or null when absent.
const json* Find(const json& object, const char* key)
{
    // The pointer leads into the parsed document and is valid only as long as that lives. A member
    // written as null is present, not absent, so it reaches the type check of its reader and is
    // refused there.
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// Takes integer and floating-point literals alike, so 2 and 2.0 both read as 2.0.
double Number(const json& value, const std::string& path)
{
    if (!value.is_number())
        Expected(path, "a number", value);
    const double number = value.get<double>();
    if (!std::isfinite(number))
        Expected(path, "a finite number", value);
    return number;
}

/// The hair receives the nearest 32-bit float of the double that the text reads as.
float Float32(const json& value, const std::string& path)
{
    // The range is tested while the value is still a double, because converting a double outside
    // the float range is undefined behaviour. 1e39 is refused, as the largest float is about
    // 3.4e38; 0.1 passes and is rounded to the nearest float.
    const double number = Number(value, path);
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        Expected(path, "a number within the 32-bit float range", value);
    return static_cast<float>(number);
}

// Reads an integer within lowest to highest, both included. The type of the literal decides, not
// its value: 3 is accepted, 3.0 is a floating-point number and is refused.
int64_t Integer(const json& value, const std::string& path, int64_t lowest, int64_t highest)
{
    if (!value.is_number_integer())
        Expected(path, "an integer", value);
    // Literals above the int64_t maximum are held as unsigned and would wrap in the conversion
    // below: 18446744073709551615 would become -1 and pass the range check of Int32.
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        Expected(path,
                 "an integer from " + std::to_string(lowest) + " to " + std::to_string(highest),
                 value);
    const int64_t number = value.get<int64_t>();
    if (number < lowest || number > highest)
        Expected(path,
                 "an integer from " + std::to_string(lowest) + " to " + std::to_string(highest),
                 value);
    return number;
}

int32_t Int32(const json& value, const std::string& path)
{
    // The cast cannot lose anything, since Integer has already confined the number to the 32-bit
    // range.
    return static_cast<int32_t>(Integer(value, path, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
}

uint32_t UInt32(const json& value, const std::string& path)
{
    // The upper limit, 4294967295, fits int64_t, so the signed range check in Integer covers the
    // full unsigned range. Negative numbers are refused instead of wrapping.
    return static_cast<uint32_t>(Integer(value, path, 0, std::numeric_limits<uint32_t>::max()));
}

// Only the literals true and false count; 0 and 1 are refused, unlike in ReadParameters, where
// true and 1 end up as the same parameter value.
bool Bool(const json& value, const std::string& path)
{
    if (!value.is_boolean())
        Expected(path, "true or false", value);
    return value.get<bool>();
}

std::string Text(const json& value, const std::string& path)
{
    if (!value.is_string())
        Expected(path, "a string", value);
    return value.get<std::string>();
}

// Checks only the shape. The type of each element is left to the caller, whose message can then
// name the element, such as points[4][1].
const json& Triple(const json& value, const std::string& path)
{
    if (!value.is_array() || value.size() != 3)
        Expected(path, "an array of 3 numbers", value);
    return value;
}

// Single precision, with the range check of Float32 on each component; used for the hair's points,
// frames and texture coordinates.
Vector3 Vec3f(const json& value, const std::string& path)
{
    const json& xyz = Triple(value, path);
    return Vector3(Float32(xyz[0], Element(path, 0)), Float32(xyz[1], Element(path, 1)),
                   Float32(xyz[2], Element(path, 2)));
}

// Keeps full double precision; used for the matrices and polygon points, which the host side holds
// as doubles.
Vector Vec3d(const json& value, const std::string& path)
{
    const json& xyz = Triple(value, path);
    return Vector{Number(xyz[0], Element(path, 0)), Number(xyz[1], Element(path, 1)),
                  Number(xyz[2], Element(path, 2))};
}

std::vector<Vector3> Vec3fList(const json& value, const std::string& path)
{
    // The type check comes before the size is used and the elements are indexed. An empty array is
    // accepted and gives an empty list.
    std::vector<Vector3> list;
    RequireArray(value, path);
    list.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        list.push_back(Vec3f(value[i], Element(path, i)));
    return list;
}

// Order and repetition are lost: [3, 1, 3] gives the strands 1 and 3. The indices are not compared
// with the number of strands.
std::set<uint32_t> StrandSet(const json& value, const std::string& path)
{
    std::set<uint32_t> strands;
    RequireArray(value, path);
    for (size_t i = 0; i < value.size(); ++i)
        strands.insert(UInt32(value[i], Element(path, i)));
    return strands;
}

// Reads pairs of strand index and count, keeping their order and any repeated strands. The count
// is signed, so [[0, 5], [2, -1]] is accepted and gives (0, 5) and (2, -1).
std::vector<std::pair<uint32_t, int32_t>> CountList(const json& value, const std::string& path)
{
    std::vector<std::pair<uint32_t, int32_t>> counts;
    RequireArray(value, path);
    for (size_t i = 0; i < value.size(); ++i)
    {
        const std::string at = Element(path, i);
        if (!value[i].is_array() || value[i].size() != 2)
            Expected(at, "a pair [strand, count]", value[i]);
        counts.emplace_back(UInt32(value[i][0], Element(at, 0)),
                            Int32(value[i][1], Element(at, 1)));
    }
    return counts;
}

Matrix ReadMatrix(const json& value, const std::string& path)
{
    RequireObject(value, path, {"off", "v1", "v2", "v3"});
    // Starts from the identity, so each member that is absent keeps its neutral value: {"off": [0,
    // 10, 0]} is a pure move by 10 along y, and an empty object is the identity.
    Matrix m{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (const json* off = Find(value, "off"))
        m.off = Vec3d(*off, Member(path, "off"));
    if (const json* v1 = Find(value, "v1"))
        m.v1 = Vec3d(*v1, Member(path, "v1"));
    if (const json* v2 = Find(value, "v2"))
        m.v2 = Vec3d(*v2, Member(path, "v2"));
    if (const json* v3 = Find(value, "v3"))
        m.v3 = Vec3d(*v3, Member(path, "v3"));
    return m;
}

/// Integer literals (and true/false, as 1/0) become 32-bit integer parameters, numbers with a
/// fraction or exponent float parameters (as the host keeps them: doubles), strings texts.
void ReadParameters(const json& value, const std::string& path, ParameterSet& into)
{
    // JSON keys are strings, so the numeric parameter ids arrive as text and are converted one by
    // one. Values are added to `into`, replacing what it already holds under the same id.
    if (!value.is_object())
        Expected(path, "an object of parameter ids", value);
    for (const auto& item : value.items())
    {
        const std::string at = path + "[\"" + item.key() + "\"]";
        size_t used = 0;
        long long id = 0;
        // stoll throws both for text without a number and for one beyond long long. Either case
        // leaves `used` at 0, which the check below turns into a SceneError with the path.
        try
        {
            id = std::stoll(item.key(), &used);
        }
        catch (const std::exception&)
        {
            used = 0;
        }
        // `used` is how many characters stoll consumed, so "12x" fails with 2 of 3. The test for 0
        // is needed on its own, because an empty key has size 0 and would otherwise pass as id 0.
        if (used == 0 || used != item.key().size() || id < std::numeric_limits<int32_t>::min() ||
            id > std::numeric_limits<int32_t>::max())
            throw SceneError(path, "parameter id \"" + item.key() + "\" is not a 32-bit integer");
        const auto key = static_cast<int32_t>(id);
        // The integer test has to precede is_number, which is true for integers as well. So 1 is
        // stored as an integer and 1.0 as a float, and an integer beyond 32 bits is an error; it
        // does not fall back to a float.
        if (item.value().is_number_integer())
            into.SetInt32(key, Int32(item.value(), at));
        else if (item.value().is_boolean())
            into.SetInt32(key, item.value().get<bool>() ? 1 : 0);
        else if (item.value().is_string())
            into.SetString(key, item.value().get<std::string>());
        else if (item.value().is_number())
            into.SetFloat(key, Number(item.value(), at));
        else
            Expected(at, "a number, true, false or a string", item.value());
    }
}

ParameterSet ReadArnoldTag(const json& value, const std::string& path)
{
    RequireObject(value, path, {"mode", "minPixelWidth", "parameters"});
    ParameterSet tag;
    if (const json* parameters = Find(value, "parameters"))
        ReadParameters(*parameters, Member(path, "parameters"), tag);
    // The named members are applied after "parameters", so they win when both set the same id,
    // even if the earlier value had another type.
    if (const json* mode = Find(value, "mode"))
        tag.SetInt32(kTagMode, Int32(*mode, Member(path, "mode")));
    if (const json* width = Find(value, "minPixelWidth"))
        tag.SetFloat(kTagMinPixelWidth, Number(*width, Member(path, "minPixelWidth")));
    return tag;
}

// Takes four rows of three numbers, the translation last. The axes are stored as given, neither
// normalized nor checked for being perpendicular.
Xform3 ReadFrame(const json& value, const std::string& path)
{
    if (!value.is_array() || value.size() != 4)
        Expected(path, "4 rows [x axis, y axis, z axis, translation]", value);
    Xform3 frame;
    frame.axisX = Vec3f(value[0], Element(path, 0));
    frame.axisY = Vec3f(value[1], Element(path, 1));
    frame.axisZ = Vec3f(value[2], Element(path, 2));
    frame.translation = Vec3f(value[3], Element(path, 3));
    return frame;
}

aurilex_standin::StrandDesc ReadStrand(const json& value, const std::string& path)
{
    aurilex_standin::StrandDesc strand;
    // A bare list of points is a strand without anything else.
    if (value.is_array())
    {
        // This form sets no widths, frame or rotation, so ReadHair does not count such a strand as
        // carrying any of them.
        strand.points = Vec3fList(value, path);
        return strand;
    }
    RequireObject(value, path, {"points", "widths", "frame", "rotation"});
    // All members are optional here, the points too, and the number of widths is not compared with
    // the number of points. A scene can therefore describe strands whose data do not match.
    if (const json* points = Find(value, "points"))
        strand.points = Vec3fList(*points, Member(path, "points"));
    if (const json* widths = Find(value, "widths"))
    {
        const std::string at = Member(path, "widths");
        RequireArray(*widths, at);
        for (size_t i = 0; i < widths->size(); ++i)
            strand.widths.push_back(Float32((*widths)[i], Element(at, i)));
    }
    if (const json* frame = Find(value, "frame"))
        strand.frame = ReadFrame(*frame, Member(path, "frame"));
    if (const json* rotation = Find(value, "rotation"))
        strand.rotation = Float32(*rotation, Member(path, "rotation"));
    return strand;
}

// `containsNew` receives the value of "containsNewInterfaceHairData" and is left alone when the
// key is absent. Passing null forbids the key, as ReadUpdate does, because an update has that key
// beside "hair" and not inside it.
aurilex_standin::HairDesc ReadHair(const json& value, const std::string& path, int32_t* containsNew)
{
    RequireObject(value, path,
                  {"strands", "hasWidths", "hasFrames", "hasRotations", "textureChannels",
                   "distributionMesh", "containsNewInterfaceHairData"});
    aurilex_standin::HairDesc hair;
    if (const json* strands = Find(value, "strands"))
    {
        const std::string at = Member(path, "strands");
        RequireArray(*strands, at);
        for (size_t i = 0; i < strands->size(); ++i)
            hair.strands.push_back(ReadStrand((*strands)[i], Element(at, i)));
    }
    // Unless told otherwise the hair has what its strands carry.
    for (const aurilex_standin::StrandDesc& strand : hair.strands)
    {
        // The flags can only switch on in this loop: a single strand with widths among ten makes
        // hasWidths true for the whole hair.
        hair.hasWidths = hair.hasWidths || !strand.widths.empty();
        hair.hasFrames = hair.hasFrames || strand.frame.has_value();
        hair.hasRotations = hair.hasRotations || strand.rotation.has_value();
    }
    // Explicit flags are read after the loop so that they override it in both directions.
    // "hasWidths": false leaves the widths in the strands but has the hair claim none, and true
    // claims widths that no strand carries.
    if (const json* flag = Find(value, "hasWidths"))
        hair.hasWidths = Bool(*flag, Member(path, "hasWidths"));
    if (const json* flag = Find(value, "hasFrames"))
        hair.hasFrames = Bool(*flag, Member(path, "hasFrames"));
    if (const json* flag = Find(value, "hasRotations"))
        hair.hasRotations = Bool(*flag, Member(path, "hasRotations"));
    if (const json* channels = Find(value, "textureChannels"))
    {
        const std::string at = Member(path, "textureChannels");
        RequireArray(*channels, at);
        for (size_t i = 0; i < channels->size(); ++i)
        {
            const std::string channelAt = Element(at, i);
            const json& channel = (*channels)[i];
            RequireObject(channel, channelAt, {"perVertex", "coordinates"});
            // A fresh description for each channel, so a channel without "perVertex" or
            // "coordinates" gets the struct's defaults and nothing from the channel before it.
            aurilex_standin::TextureChannelDesc desc;
            if (const json* perVertex = Find(channel, "perVertex"))
                desc.perVertex = Bool(*perVertex, Member(channelAt, "perVertex"));
            if (const json* coordinates = Find(channel, "coordinates"))
                desc.coordinates = Vec3fList(*coordinates, Member(channelAt, "coordinates"));
            hair.textureChannels.push_back(std::move(desc));
        }
    }
    if (const json* mesh = Find(value, "distributionMesh"))
        hair.hasDistributionMesh = Bool(*mesh, Member(path, "distributionMesh"));
    if (const json* flag = Find(value, "containsNewInterfaceHairData"))
    {
        const std::string at = Member(path, "containsNewInterfaceHairData");
        // The key is refused instead of being ignored, so that a flag put in the wrong place does
        // not go unnoticed.
        if (containsNew == nullptr)
            throw SceneError(at, "not allowed here");
        *containsNew = Int32(*flag, at);
    }
    return hair;
}

// Carries two answers out of ReadFaults that are written in the "faults" object but stored in
// ObjectDesc, not in HairFaults. The defaults here apply when "faults" is present without these
// keys.
struct NamedDataAnswers
{
    bool answersNamedData = true;
    bool answersWithoutProvider = false;
};

// Reads the deviations from normal behaviour that the hair should show. Overrides and strand
// indices are checked for type and range only, not against the actual hair, since disagreeing with
// it is their use. With `answers` null, as for updates, the two named-data keys are refused.
aurilex_standin::HairFaults ReadFaults(const json& value, const std::string& path,
                                       NamedDataAnswers* answers)
{
    RequireObject(value, path,
                  {"noHairInterface", "noDistributionMesh", "noDeleter", "pointCountFails",
                   "frameFails", "rotationFails", "strandCountOverride", "vertexCountOverride",
                   "textureChannelCountOverride", "singlePointCounts", "bulkPointCounts",
                   "answersNamedData", "answersWithoutProvider"});
    aurilex_standin::HairFaults faults;
    if (const json* flag = Find(value, "noHairInterface"))
        faults.noHairInterface = Bool(*flag, Member(path, "noHairInterface"));
    if (const json* flag = Find(value, "noDistributionMesh"))
        faults.noDistributionMesh = Bool(*flag, Member(path, "noDistributionMesh"));
    if (const json* flag = Find(value, "noDeleter"))
        faults.noDeleter = Bool(*flag, Member(path, "noDeleter"));
    if (const json* strands = Find(value, "pointCountFails"))
        faults.pointCountFails = StrandSet(*strands, Member(path, "pointCountFails"));
    if (const json* strands = Find(value, "frameFails"))
        faults.frameFails = StrandSet(*strands, Member(path, "frameFails"));
    if (const json* strands = Find(value, "rotationFails"))
        faults.rotationFails = StrandSet(*strands, Member(path, "rotationFails"));
    if (const json* count = Find(value, "strandCountOverride"))
        faults.strandCountOverride = UInt32(*count, Member(path, "strandCountOverride"));
    if (const json* count = Find(value, "vertexCountOverride"))
        faults.vertexCountOverride = UInt32(*count, Member(path, "vertexCountOverride"));
    if (const json* count = Find(value, "textureChannelCountOverride"))
        faults.textureChannelCountOverride =
            Int32(*count, Member(path, "textureChannelCountOverride"));
    if (const json* counts = Find(value, "singlePointCounts"))
        faults.singlePointCounts = CountList(*counts, Member(path, "singlePointCounts"));
    if (const json* counts = Find(value, "bulkPointCounts"))
        faults.bulkPointCounts = CountList(*counts, Member(path, "bulkPointCounts"));
    for (const char* key : {"answersNamedData", "answersWithoutProvider"})
    {
        const json* flag = Find(value, key);
        // Skipping absent keys before looking at `answers` lets an update carry "faults" as long
        // as it uses neither of the two keys.
        if (flag == nullptr)
            continue;
        const std::string at = Member(path, key);
        if (answers == nullptr)
            throw SceneError(at, "not allowed here");
        (std::string(key) == "answersNamedData" ? answers->answersNamedData
                                                : answers->answersWithoutProvider) =
            Bool(*flag, at);
    }
    return faults;
}

// Takes one of three names or a raw type id. An unlisted name is an error, but a number is
// accepted without a check that the host knows the type.
int32_t ReadObjectType(const json& value, const std::string& path)
{
    if (value.is_string())
    {
        const std::string name = value.get<std::string>();
        if (name == "hair")
            return aurilex_host::kHairObjectType;
        if (name == "polygon")
            return Opolygon;
        if (name == "null")
            return Onull;
        Expected(path, "\"hair\", \"polygon\", \"null\" or a type id", value);
    }
    return Int32(value, path);
}

// Any type other than hair and polygon, including an arbitrary type id, is called "Null". The name
// matters beyond display, as updates find their object by it.
const char* DefaultName(int32_t type)
{
    if (type == aurilex_host::kHairObjectType)
        return "Hair";
    if (type == Opolygon)
        return "Polygon";
    return "Null";
}

int32_t ReadRenderMode(const json& value, const std::string& path)
{
    // A value that is not a string matches none of the modes below, so it ends in the same
    // message, which shows the value as written.
    const std::string mode = value.is_string() ? value.get<std::string>() : std::string();
    if (mode == "on")
        return MODE_ON;
    if (mode == "off")
        return MODE_OFF;
    if (mode == "undef")
        return MODE_UNDEF;
    Expected(path, "\"on\", \"off\" or \"undef\"", value);
}

// Receives the whole object, because "points" and "polygons" are members of the object itself and
// not of a nested one.
aurilex_host::PolygonData ReadPolygons(const json& object, const std::string& path)
{
    aurilex_host::PolygonData data;
    // The points have to be read first, whatever their order in the file, since the polygon
    // indices are checked against their number. Polygons without any points thus fail at their
    // first index.
    if (const json* points = Find(object, "points"))
    {
        const std::string at = Member(path, "points");
        RequireArray(*points, at);
        for (size_t i = 0; i < points->size(); ++i)
            data.points.push_back(Vec3d((*points)[i], Element(at, i)));
    }
    if (const json* polygons = Find(object, "polygons"))
    {
        const std::string at = Member(path, "polygons");
        RequireArray(*polygons, at);
        for (size_t i = 0; i < polygons->size(); ++i)
        {
            const std::string polygonAt = Element(at, i);
            const json& polygon = (*polygons)[i];
            if (!polygon.is_array() || (polygon.size() != 3 && polygon.size() != 4))
                Expected(polygonAt, "3 or 4 point indices", polygon);
            int32_t indices[4] = {};
            for (size_t k = 0; k < polygon.size(); ++k)
            {
                const std::string indexAt = Element(polygonAt, k);
                // The lower bound of 0 makes the cast to size_t below sound, and the upper bound
                // makes the one to int32_t lossless.
                const int64_t index =
                    Integer(polygon[k], indexAt, 0, std::numeric_limits<int32_t>::max());
                // Valid indices end one before the count: with 4 points, 3 is accepted and 4 is
                // refused.
                if (static_cast<size_t>(index) >= data.points.size())
                    throw SceneError(indexAt, "point index " + std::to_string(index) +
                                                  " is past the " +
                                                  std::to_string(data.points.size()) + " points");
                indices[k] = static_cast<int32_t>(index);
            }
            // The host stores a triangle as a quadrangle whose last two corners coincide.
            if (polygon.size() == 3)
                indices[3] = indices[2];
            // The indices are stored flat, four per polygon, so polygon n starts at 4 * n. A
            // triangle [0, 1, 2] is appended as 0, 1, 2, 2, which keeps that stride.
            data.polygons.insert(data.polygons.end(), indices, indices + 4);
        }
    }
    return data;
}

// Reads one object and, by recursion, its children and cache. The type is settled first, because
// the default name and the set of permitted members depend on it.
ObjectDesc ReadObject(const json& value, const std::string& path)
{
    RequireObject(value, path,
                  {"type", "name", "matrix", "enabled", "renderMode", "parameters",
                   "generatorOutput", "arnoldTag", "hair", "faults", "points", "polygons",
                   "children", "cache"});
    ObjectDesc object;
    if (const json* type = Find(value, "type"))
        object.type = ReadObjectType(*type, Member(path, "type"));
    else
        throw SceneError(path, "missing \"type\"");
    const bool isHair = object.type == aurilex_host::kHairObjectType;
    const bool isPolygon = object.type == Opolygon;

    // Set before "name" is looked up, so an unnamed object can still be addressed by an update,
    // for example as "Hair".
    object.name = DefaultName(object.type);
    if (const json* name = Find(value, "name"))
        object.name = Text(*name, Member(path, "name"));
    if (const json* matrix = Find(value, "matrix"))
        object.matrix = ReadMatrix(*matrix, Member(path, "matrix"));
    if (const json* enabled = Find(value, "enabled"))
        object.enabled = Bool(*enabled, Member(path, "enabled"));
    if (const json* mode = Find(value, "renderMode"))
        object.renderMode = ReadRenderMode(*mode, Member(path, "renderMode"));
    if (const json* parameters = Find(value, "parameters"))
        ReadParameters(*parameters, Member(path, "parameters"), object.parameters);
    if (const json* tag = Find(value, "arnoldTag"))
        object.arnoldTag = ReadArnoldTag(*tag, Member(path, "arnoldTag"));

    // RequireObject accepts the keys of every object type; these two loops narrow them down.
    // Without them, hair data on a polygon would be stored, and points on a hair object dropped,
    // with no message.
    for (const char* key : {"generatorOutput", "hair", "faults"})
    {
        if (!isHair && Find(value, key) != nullptr)
            throw SceneError(Member(path, key), "only hair objects have this");
    }
    for (const char* key : {"points", "polygons"})
    {
        if (!isPolygon && Find(value, key) != nullptr)
            throw SceneError(Member(path, key), "only polygon objects have this");
    }
    // A shorthand for a parameter, applied after "parameters" so that it wins over the same id
    // given there.
    if (const json* generator = Find(value, "generatorOutput"))
        object.parameters.SetInt32(kGeneratorOutputParameter,
                                   Bool(*generator, Member(path, "generatorOutput")) ? 1 : 0);
    if (const json* hair = Find(value, "hair"))
        object.hair = ReadHair(*hair, Member(path, "hair"), &object.containsNewInterfaceHairData);
    if (const json* faults = Find(value, "faults"))
    {
        // The answers are copied to the object only when "faults" is present; otherwise the object
        // keeps its own defaults.
        NamedDataAnswers answers;
        object.faults = ReadFaults(*faults, Member(path, "faults"), &answers);
        object.answersNamedData = answers.answersNamedData;
        object.answersWithoutProvider = answers.answersWithoutProvider;
    }
    // Runs for each polygon object, even one with neither points nor polygons, which then gets
    // empty polygon data.
    if (isPolygon)
        object.polygon = ReadPolygons(value, path);

    // The recursion is bounded by CheckNesting, which runs before any reader. A child costs two
    // levels of nesting, its array and its object, and a cache costs one.
    if (const json* children = Find(value, "children"))
    {
        const std::string at = Member(path, "children");
        RequireArray(*children, at);
        for (size_t i = 0; i < children->size(); ++i)
            object.children.push_back(ReadObject((*children)[i], Element(at, i)));
    }
    // The scene gives at most one cache object, though it is kept in a list. Updates cannot
    // address it, as FindObjectDesc descends through children only.
    if (const json* cache = Find(value, "cache"))
        object.cache.push_back(ReadObject(*cache, Member(path, "cache")));
    return object;
}

// Reads one change to an existing object. Whether the object exists and may take the change is not
// known here; CheckUpdateTargets decides that once the whole scene is read.
UpdateDesc ReadUpdate(const json& value, const std::string& path)
{
    RequireObject(value, path,
                  {"object", "matrix", "parameters", "generatorOutput", "arnoldTag",
                   "containsNewInterfaceHairData", "hair", "faults"});
    UpdateDesc update;
    if (const json* object = Find(value, "object"))
        update.object = Text(*object, Member(path, "object"));
    else
        throw SceneError(path, "missing \"object\"");
    if (const json* matrix = Find(value, "matrix"))
        update.matrix = ReadMatrix(*matrix, Member(path, "matrix"));
    if (const json* parameters = Find(value, "parameters"))
        ReadParameters(*parameters, Member(path, "parameters"), update.parameters);
    // As in ReadObject, applied after "parameters" so that the named member wins.
    if (const json* generator = Find(value, "generatorOutput"))
        update.parameters.SetInt32(kGeneratorOutputParameter,
                                   Bool(*generator, Member(path, "generatorOutput")) ? 1 : 0);
    if (const json* tag = Find(value, "arnoldTag"))
        update.arnoldTag = ReadArnoldTag(*tag, Member(path, "arnoldTag"));
    if (const json* flag = Find(value, "containsNewInterfaceHairData"))
        update.containsNewInterfaceHairData =
            Int32(*flag, Member(path, "containsNewInterfaceHairData"));
    // Null forbids the nested "containsNewInterfaceHairData", so the member read above is the only
    // source of that value in an update.
    if (const json* hair = Find(value, "hair"))
        update.hair = ReadHair(*hair, Member(path, "hair"), nullptr);
    if (const json* faults = Find(value, "faults"))
        update.faults = ReadFaults(*faults, Member(path, "faults"), nullptr);
    return update;
}

/// The object at `path` (names from the top, separated by '/') among `objects`; null if none.
const ObjectDesc* FindObjectDesc(const std::vector<ObjectDesc>& objects, const std::string& path)
{
    // Without a slash, find gives npos and substr then takes the whole path as the name.
    // "Root/Hair" splits into "Root", matched here, and "Hair", looked up among its children.
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (const ObjectDesc& object : objects)
    {
        // Only the first sibling with a matching name is followed. If two siblings are called "A"
        // and only the second has a child "B", "A/B" finds nothing.
        if (object.name != first)
            continue;
        if (slash == std::string::npos)
            return &object;
        return FindObjectDesc(object.children, path.substr(slash + 1));
    }
    return nullptr;
}

/// Every update must name an object of the scene, and only hair objects take hair changes.
void CheckUpdateTargets(const SceneDesc& scene)
{
    for (size_t i = 0; i < scene.updates.size(); ++i)
    {
        const UpdateDesc& update = scene.updates[i];
        const std::string at = Element("updates", i);
        const ObjectDesc* object = FindObjectDesc(scene.objects, update.object);
        if (object == nullptr)
            throw SceneError(Member(at, "object"),
                             "no object \"" + update.object + "\" in the scene");
        // Parameters do not count as hair changes, and neither does "generatorOutput", which is
        // stored as one. An update with only these, a matrix or a tag may target an object of any
        // type.
        const bool changesHair =
            update.containsNewInterfaceHairData || update.hair || update.faults;
        if (changesHair && object->type != aurilex_host::kHairObjectType)
            throw SceneError(at, "\"" + update.object +
                                     "\" is not a hair object, but the update changes its hair");
    }
}

/// How deep values may nest: far deeper than a scene needs, and shallow enough that reading,
/// building and exporting the objects, which recurse through children and caches, and showing a
/// value in a message stay far from the end of the stack.
constexpr size_t kMaxNesting = 256;

/// Throws when arrays and objects nest deeper than kMaxNesting. Walks without recursion and
/// keeps one frame per open level only, however long the arrays are.
void CheckNesting(const json& document)
{
    // One open array or object and the position of its next unvisited element. `open` holds the
    // chain from the document down to the current container, so its size is the current depth.
    struct Frame
    {
        const json* container;
        json::const_iterator next;
    };
    std::vector<Frame> open;
    // A document that is a bare number or string has nothing to walk and passes here; ReadScene
    // then refuses it for not being an object.
    if (document.is_structured())
        open.push_back({&document, document.cbegin()});
    while (!open.empty())
    {
        Frame& top = open.back();
        if (top.next == top.container->cend())
        {
            open.pop_back();
            continue;
        }
        // The iterator is advanced before the push below, since growing `open` may move its frames
        // and leave `top` dangling. `child` refers into the document and is unaffected.
        const json& child = *top.next++;
        if (!child.is_structured())
            continue;
        // Tested before the push, with `open` holding the levels already entered: 256 nested
        // arrays pass, and the 257th throws.
        if (open.size() == kMaxNesting)
            throw SceneError("", "arrays and objects nest more than " +
                                     std::to_string(kMaxNesting) + " levels deep");
        open.push_back({&child, child.cbegin()});
    }
}

// The document's own path is empty, so faults directly in it are reported without a location, and
// member paths start with the bare key, such as "objects[0]".
SceneDesc ReadScene(const json& value)
{
    RequireObject(value, "", {"sceneScale", "motion", "hostApi", "c4dtoa", "objects", "updates"});
    SceneDesc scene;
    if (const json* scale = Find(value, "sceneScale"))
    {
        scene.sceneScale = Number(*scale, "sceneScale");
        // Refuses zero as well as negative scales; Number has already refused anything that is not
        // finite.
        if (!(scene.sceneScale > 0.0))
            Expected("sceneScale", "a positive number", *scale);
    }
    if (const json* motion = Find(value, "motion"))
    {
        RequireObject(*motion, "motion", {"keys", "steps", "transformMotionBlur"});
        // The two ranges differ at the bottom: at least one key is required, while 0 steps is
        // allowed. Both end at 255.
        if (const json* keys = Find(*motion, "keys"))
            scene.motionKeys = static_cast<int32_t>(Integer(*keys, "motion.keys", 1, 255));
        if (const json* steps = Find(*motion, "steps"))
            scene.motionSteps = static_cast<int32_t>(Integer(*steps, "motion.steps", 0, 255));
        if (const json* blur = Find(*motion, "transformMotionBlur"))
            scene.transformMotionBlur = Bool(*blur, "motion.transformMotionBlur");
    }
    if (const json* api = Find(value, "hostApi"))
        scene.hostApi = Int32(*api, "hostApi");
    if (const json* c4dtoa = Find(value, "c4dtoa"))
    {
        RequireObject(*c4dtoa, "c4dtoa", {"apiVersion", "registrations"});
        if (const json* version = Find(*c4dtoa, "apiVersion"))
            scene.c4dtoaApiVersion = Int32(*version, "c4dtoa.apiVersion");
        if (const json* registrations = Find(*c4dtoa, "registrations"))
        {
            RequireArray(*registrations, "c4dtoa.registrations");
            // A given list replaces the default registrations instead of adding to them, so an
            // empty array means none at all, while leaving the key out keeps the defaults.
            scene.registrations.clear();
            for (size_t i = 0; i < registrations->size(); ++i)
                scene.registrations.push_back(
                    Int32((*registrations)[i], Element("c4dtoa.registrations", i)));
        }
    }
    if (const json* objects = Find(value, "objects"))
    {
        RequireArray(*objects, "objects");
        for (size_t i = 0; i < objects->size(); ++i)
            scene.objects.push_back(ReadObject((*objects)[i], Element("objects", i)));
    }
    if (const json* updates = Find(value, "updates"))
    {
        RequireArray(*updates, "updates");
        for (size_t i = 0; i < updates->size(); ++i)
            scene.updates.push_back(ReadUpdate((*updates)[i], Element("updates", i)));
    }
    // Comes last because it needs all objects, so "updates" may stand before "objects" in the
    // file.
    CheckUpdateTargets(scene);
    return scene;
}

} // namespace

// Dropping the id first keeps the invariant shared by the three setters: an id has a value in at
// most one of the maps. Setting 5 as a float and then as an integer leaves only the integer.
void ParameterSet::SetInt32(int32_t id, int32_t value)
{
    Drop(id);
    ints[id] = value;
}

void ParameterSet::SetFloat(int32_t id, double value)
{
    Drop(id);
    floats[id] = value;
}

// Takes the text by value and moves it into the map, so a caller passing a temporary pays for no
// extra copy.
void ParameterSet::SetString(int32_t id, std::string value)
{
    Drop(id);
    strings[id] = std::move(value);
}

// Erases from all three maps, as the id's former type is not known; erasing an id that is not
// there does nothing.
void ParameterSet::Drop(int32_t id)
{
    ints.erase(id);
    floats.erase(id);
    strings.erase(id);
}

// `origin` only labels the messages, typically with the file path. `error` may be null, and it is
// written on failure only, so a caller should go by the returned optional and not by the text.
std::optional<SceneDesc> ParseScene(const std::string& text, const std::string& origin,
                                    std::string* error)
{
    json document;
    try
    {
        document = json::parse(text);
    }
    catch (const json::exception& e)
    {
        // Syntax errors, and numbers too large for a double (out_of_range).
        if (error != nullptr)
            *error = origin + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
    try
    {
        // Has to run before ReadScene, which recurses through children and caches and may
        // serialize a value for a message; both rely on the depth being bounded.
        CheckNesting(document);
        return ReadScene(document);
    }
    catch (const SceneError& e)
    {
        if (error != nullptr)
            *error = origin + ": " + e.what();
        return std::nullopt;
    }
}

std::optional<SceneDesc> LoadSceneFile(const std::string& path, std::string* error)
{
    // Selects the overload that does not throw. If the path cannot be examined, for example
    // because it does not exist, the result is false and the attempt to open it reports the
    // failure.
    std::error_code ignored;
    // Needed because on some systems a directory can be opened as a stream and fails only when
    // read, which would lead to a misleading message.
    if (std::filesystem::is_directory(path, ignored))
    {
        if (error != nullptr)
            *error = path + ": is a directory, not a scene file";
        return std::nullopt;
    }
    // Binary mode passes the bytes on unchanged, so the positions in JSON syntax messages match
    // the file on every platform.
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        if (error != nullptr)
            *error = path + ": cannot open the scene file";
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
    {
        if (error != nullptr)
            *error = path + ": cannot read the scene file";
        return std::nullopt;
    }
    // An empty file gets this far and is reported by ParseScene as invalid JSON. The path doubles
    // as the origin, so all messages of this function start with it.
    return ParseScene(content.str(), path, error);
}

} // namespace aurilex_host_app
