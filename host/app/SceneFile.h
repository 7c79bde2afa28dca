#pragma once
/// @file
/// The scene that the host program plays: hair, polygon and plain objects with their parameters,
/// Arnold tags, generator caches and the stand-in hair's failure switches, the render settings of
/// the integration, and a list of interactive updates. Read from a JSON scene file (format in the
/// README, "Scene files") or taken from the built-in sample.

#include "HostNode.h"
#include "StandInHair.h"
#include "c4d_host_table.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace aurilex_host_app
{

/// The integration's Arnold tag parameters of the curves node.
constexpr int32_t kTagMinPixelWidth = 2116934257;
constexpr int32_t kTagMode = 1957433168;
/// The hair object's generator output switch.
constexpr int32_t kGeneratorOutputParameter = 2505;

/// A node's data container content by id: integers, floats and texts (UTF-8). An id holds one
/// value, as in the host's containers: each setter drops what the id held before, of any kind.
struct ParameterSet
{
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, double> floats;
    std::map<int32_t, std::string> strings;

    void SetInt32(int32_t id, int32_t value);
    void SetFloat(int32_t id, double value);
    void SetString(int32_t id, std::string value);

private:
    void Drop(int32_t id);
};

/// One object of the scene and what hangs below it.
struct ObjectDesc
{
    /// The host node type: aurilex_host::kHairObjectType, Opolygon, Onull or any other id.
    int32_t type = Onull;
    std::string name;
    Matrix matrix{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    /// False: switched off (the host's deform mode).
    bool enabled = true;
    /// MODE_ON, MODE_OFF or MODE_UNDEF.
    int32_t renderMode = MODE_UNDEF;
    ParameterSet parameters;
    /// The integration's Arnold tag; none when absent.
    std::optional<ParameterSet> arnoldTag;

    /// Hair objects only.
    aurilex_standin::HairDesc hair;
    aurilex_standin::HairFaults faults;
    int32_t containsNewInterfaceHairData = 0;
    /// Off, the object does not answer node message 23 at all.
    bool answersNamedData = true;
    /// On, "IInterfaceProvider" is answered without a provider.
    bool answersWithoutProvider = false;

    /// Polygon objects only.
    aurilex_host::PolygonData polygon;

    /// Children in the object hierarchy; they are scene objects of their own.
    std::vector<ObjectDesc> children;
    /// The generator cache (what the object generates): none, or one root object, which may
    /// carry the generated objects as its children.
    std::vector<ObjectDesc> cache;
};

/// One interactive update: changes to one object, after which the integration looks for changes
/// and exports again what changed.
struct UpdateDesc
{
    /// The object's path: names from the top of the hierarchy, separated by '/'.
    std::string object;
    std::optional<Matrix> matrix;
    /// Set on the object's own container (counts as a data change).
    ParameterSet parameters;
    /// Set on the Arnold tag, which is added when missing; counts as a data change of the object.
    std::optional<ParameterSet> arnoldTag;
    std::optional<int32_t> containsNewInterfaceHairData;
    /// Replaces the stand-in hair's strands; the hair plug-in tells such a change only through
    /// "ContainsNewInterfaceHairData".
    std::optional<aurilex_standin::HairDesc> hair;
    std::optional<aurilex_standin::HairFaults> faults;
};

/// A whole scene with the settings of its render.
struct SceneDesc
{
    /// Scene units per Arnold unit.
    double sceneScale = 1.0;
    /// The key count handed to PrepareMotionKeys and the number of motion steps exported.
    int32_t motionKeys = 1;
    int32_t motionSteps = 1;
    bool transformMotionBlur = false;
    /// The host API the function table reports; none: told by the module file's extension.
    std::optional<int32_t> hostApi;
    /// The integration's answer to the API-version query (message 1034766).
    int32_t c4dtoaApiVersion = 14;
    /// The API versions of the registration messages (1033567) sent, in order.
    std::vector<int32_t> registrations{14};
    std::vector<ObjectDesc> objects;
    std::vector<UpdateDesc> updates;
};

/// Reads a scene from JSON text. `origin` names the text in error messages (a file name). On
/// bad input answers none and sets `error` to "<origin>: <where>: <what is wrong>".
std::optional<SceneDesc> ParseScene(const std::string& text, const std::string& origin,
                                    std::string* error);

/// Reads the scene file `path`; none, with `error` naming the file and the fault, when it cannot
/// be read or is not a valid scene.
std::optional<SceneDesc> LoadSceneFile(const std::string& path, std::string* error);

} // namespace aurilex_host_app
