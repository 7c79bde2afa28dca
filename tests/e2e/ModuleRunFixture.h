#pragma once
// A loaded module of either build in a host session, and small readers of the Arnold nodes it
// made.

#include "HostSession.h"
#include "SceneFile.h"

#include "ai.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e
{

/// One build of the module.
struct Build
{
    const char* name;
    const char* path;
    /// The host API the build is loaded with, its lowest.
    int32_t hostApi;
    /// R21 writes its prefixed log to the default logger, R19 to the console.
    bool logsToLogger;
};

inline const Build kBuilds[] = {
    {"R21", AURILEX_MODULE_R21, 21000, true},
    {"R19", AURILEX_MODULE_R19, 19053, false},
};

/// Test output names the build, not the bytes of the record.
inline void PrintTo(const Build& build, std::ostream* out)
{
    *out << build.name;
}

inline std::string BuildName(const ::testing::TestParamInfo<Build>& info)
{
    return info.param.name;
}

/// Reads a scene written in the test; a broken one fails the test.
inline aurilex_host_app::SceneDesc Scene(const std::string& json)
{
    std::string error;
    std::optional<aurilex_host_app::SceneDesc> scene =
        aurilex_host_app::ParseScene(json, "test scene", &error);
    EXPECT_TRUE(scene.has_value()) << error;
    return scene ? *scene : aurilex_host_app::SceneDesc{};
}

/// A session of `build`, initialised and, when the module accepts the host, started; the host
/// API is the build's lowest unless given. Null, with the test failed, when the module cannot be
/// loaded.
inline std::unique_ptr<aurilex_host_app::HostSession>
OpenSession(const Build& build, int32_t c4dtoaApi = 14, std::optional<int32_t> hostApi = {})
{
    aurilex_host_app::SessionConfig config;
    config.modulePath = build.path;
    config.hostApi = hostApi.value_or(build.hostApi);
    config.c4dtoaApiVersion = c4dtoaApi;
    std::string error;
    auto session = aurilex_host_app::HostSession::Open(config, &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
}

/// A session of `build` that registered as the scene says, built the scene and exported it once.
inline std::unique_ptr<aurilex_host_app::HostSession>
ExportedSession(const Build& build, const aurilex_host_app::SceneDesc& scene)
{
    auto session = OpenSession(build, scene.c4dtoaApiVersion);
    if (session == nullptr)
        return session;
    for (int32_t version : scene.registrations)
        session->Register(version);
    session->BuildScene(scene);
    session->Export();
    return session;
}

/// The module's prefixed log lines ("--- Aurilex: ..."), wherever `build` writes them.
inline std::vector<std::string> PluginLog(aurilex_host_app::HostSession& session,
                                          const Build& build)
{
    using aurilex_host_app::LineSource;
    std::vector<std::string> lines;
    for (const std::string& text :
         session.Lines().Texts(build.logsToLogger ? LineSource::Logger : LineSource::Console))
    {
        if (text.rfind("--- Aurilex: ", 0) == 0)
            lines.push_back(text);
    }
    return lines;
}

/// The fixture of the tests that run once per build.
class ModuleRun : public ::testing::TestWithParam<Build>
{
protected:
    std::unique_ptr<aurilex_host_app::HostSession> Open(int32_t c4dtoaApi = 14,
                                                        std::optional<int32_t> hostApi = {})
    {
        return OpenSession(GetParam(), c4dtoaApi, hostApi);
    }

    std::unique_ptr<aurilex_host_app::HostSession>
    Exported(const aurilex_host_app::SceneDesc& scene)
    {
        return ExportedSession(GetParam(), scene);
    }

    std::unique_ptr<aurilex_host_app::HostSession> Exported(const std::string& json)
    {
        return Exported(Scene(json));
    }

    std::vector<std::string> PluginLog(aurilex_host_app::HostSession& session)
    {
        return e2e::PluginLog(session, GetParam());
    }
};

inline AtNode* FindNode(const aurilex_host_app::HostSession& session, const char* name)
{
    return AiNodeLookUpByName(session.Universe(), AtString(name));
}

inline std::string NodeType(const AtNode* node)
{
    const char* name = AiNodeEntryGetName(AiNodeGetNodeEntry(node));
    return name != nullptr ? name : "";
}

/// The types of the universe's nodes with their names, in creation order ("curves /Hair").
inline std::vector<std::string> NodeList(const aurilex_host_app::HostSession& session)
{
    std::vector<std::string> nodes;
    AtNodeIterator* it = AiUniverseGetNodeIterator(session.Universe());
    while (!AiNodeIteratorFinished(it))
    {
        AtNode* node = AiNodeIteratorGetNext(it);
        nodes.push_back(NodeType(node) + " " + AiNodeGetName(node));
    }
    AiNodeIteratorDestroy(it);
    return nodes;
}

/// Every element of the node's array `param`, all keys, read with the array getter `get`.
template <typename T>
std::vector<T> ArrayElements(const AtNode* node, const char* param,
                             T (*get)(const AtArray*, uint32_t, const char*, int))
{
    std::vector<T> values;
    AtArray* array = AiNodeGetArray(node, AtString(param));
    for (uint32_t i = 0; i < AiArrayGetNumElements(array) * AiArrayGetNumKeys(array); ++i)
        values.push_back(get(array, i, __AI_FILE__, __AI_LINE__));
    return values;
}

inline std::vector<AtVector> Vectors(const AtNode* node, const char* param)
{
    return ArrayElements(node, param, &AiArrayGetVecFunc);
}

inline std::vector<float> Floats(const AtNode* node, const char* param)
{
    return ArrayElements(node, param, &AiArrayGetFltFunc);
}

inline std::vector<unsigned> UInts(const AtNode* node, const char* param)
{
    return ArrayElements(node, param, &AiArrayGetUIntFunc);
}

/// The hair object named `name` among the host's top-level objects; null when there is none.
inline aurilex_host::HairObject* HairNamed(aurilex_host_app::HostSession& session,
                                           const std::string& name)
{
    for (const auto& object : session.GetHost().Objects())
    {
        if (object->Name() == name)
            return dynamic_cast<aurilex_host::HairObject*>(object.get());
    }
    return nullptr;
}

} // namespace e2e
