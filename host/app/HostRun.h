#pragma once
/// @file
/// The host program's whole run: scene, module, registration, export, updates, .ass file.

#include "SceneFile.h"
#include "Transcript.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace aurilex_host_app
{

/// What to run.
struct RunRequest
{
    std::string modulePath;
    /// None: the built-in sample scene.
    std::optional<std::string> scenePath;
    /// Where the .ass file goes; none: no file.
    std::optional<std::string> outputPath;
    /// Override the host API (else the scene's, else told by the module file's extension).
    std::optional<int32_t> hostApi;
    /// Override the integration's API version (else the scene's, else 14).
    std::optional<int32_t> c4dtoaApiVersion;
    /// Set, transcript lines are written there as they come.
    std::ostream* echo = nullptr;
};

/// How a run ended.
struct RunResult
{
    /// 0 on success, 1 when the scene, the module or the output failed.
    int exitCode = 0;
    /// What failed, naming the file; empty on success.
    std::string error;
    std::vector<TranscriptLine> lines;
};

/// The host API that a module file's extension tells: 21000 for ".xdl64" (R21), 19053 for
/// ".cdl64" (R19); none for any other.
std::optional<int32_t> HostApiForModule(const std::string& modulePath);

/// Runs the module over the scene: loads the scene, opens a session, registers (once per version
/// in the scene's list), exports, runs the updates, writes the .ass file and closes.
RunResult RunHost(const RunRequest& request);

} // namespace aurilex_host_app
