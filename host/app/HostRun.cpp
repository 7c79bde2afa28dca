/*
 * Carries out one run of the host program and gathers its outcome in a RunResult. RunHost settles
 * the scene and the host API first, then drives a HostSession through registration, scene
 * building, export, updates and the optional file. The first failure sets exit code 1 and keeps
 * later work from starting. Once a session is open, it is closed before its transcript is
 * collected.
 */
#include "HostRun.h"

#include "HostSession.h"
#include "SampleScene.h"

#include <filesystem>

namespace aurilex_host_app
{

// The comparison is case-sensitive and sees only the last extension: "hair.xdl64.bak" yields
// ".bak" and so no API.
std::optional<int32_t> HostApiForModule(const std::string& modulePath)
{
    const std::string extension = std::filesystem::path(modulePath).extension().string();
    if (extension == ".xdl64")
        return aurilex_host::kApiR21;
    if (extension == ".cdl64")
        return aurilex_host::kApiR19;
    return std::nullopt;
}

RunResult RunHost(const RunRequest& request)
{
    RunResult result;
    // For failures before a session is available; the result then carries no transcript lines.
    auto fail = [&result](std::string error)
    {
        result.exitCode = 1;
        result.error = std::move(error);
        return result;
    };

    SceneDesc scene;
    if (request.scenePath)
    {
        std::string error;
        std::optional<SceneDesc> loaded = LoadSceneFile(*request.scenePath, &error);
        if (!loaded)
            return fail(error);
        scene = std::move(*loaded);
    }
    else
    {
        scene = SampleScene();
    }

    SessionConfig config;
    config.modulePath = request.modulePath;
    config.echo = request.echo;
    // The request wins over the scene, and the scene over the extension: 21000 in the request
    // holds even for a .cdl64 module.
    if (request.hostApi)
        config.hostApi = *request.hostApi;
    else if (scene.hostApi)
        config.hostApi = *scene.hostApi;
    else if (std::optional<int32_t> api = HostApiForModule(request.modulePath))
        config.hostApi = *api;
    else
        return fail("cannot tell the host API of module " + request.modulePath +
                    " from its extension (.xdl64: R21, .cdl64: R19); give --host-api");
    config.c4dtoaApiVersion = request.c4dtoaApiVersion.value_or(scene.c4dtoaApiVersion);

    std::string error;
    std::unique_ptr<HostSession> session = HostSession::Open(config, &error);
    if (session == nullptr)
        return fail(error);

    // The module was loaded but did not answer 1 to its initialisation. This is a failed run, yet
    // it has a transcript worth returning.
    if (!session->Running())
    {
        error = "module " + request.modulePath + " refused the host: c4d_main answered " +
                std::to_string(session->InitResult()) + " to the initialisation with host API " +
                std::to_string(config.hostApi);
        session->Close();
        result.lines = session->Lines().Lines();
        result.exitCode = 1;
        result.error = error;
        return result;
    }

    // Registration comes before the export, which works with the modules registered by then. The
    // answers go to the transcript and do not affect the exit code.
    for (int32_t version : scene.registrations)
        session->Register(version);
    session->BuildScene(scene);
    session->Export();
    // Stops at the first update that fails; the message counts updates from 1.
    for (size_t i = 0; i < scene.updates.size() && result.exitCode == 0; ++i)
    {
        if (!session->Update(scene.updates[i], &error))
        {
            result.exitCode = 1;
            result.error = "update " + std::to_string(i + 1) + ": " + error;
        }
    }
    if (request.outputPath && result.exitCode == 0)
    {
        if (session->WriteAss(*request.outputPath, &error))
        {
            session->Lines().Note("wrote the Arnold scene to " + *request.outputPath);
        }
        else
        {
            result.exitCode = 1;
            result.error = error;
        }
    }
    // Closing adds the notes on the module's end and unloading, so the lines are fetched
    // afterwards.
    session->Close();
    result.lines = session->Lines().Lines();
    return result;
}

} // namespace aurilex_host_app
