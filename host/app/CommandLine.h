#pragma once
/// @file
/// The host program's command line.

#include "HostRun.h"

#include <optional>
#include <string>
#include <vector>

namespace aurilex_host_app
{

/// What the command line asks for.
struct CommandLine
{
    RunRequest request;
    /// --help: print the usage and stop.
    bool help = false;
    /// --print-sample-scene: print the built-in sample scene as a scene file and stop.
    bool printSampleScene = false;
};

/// Reads the arguments after the program name. None, with `error`, for an unknown option, a
/// missing or malformed value, or no --module where one is needed.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string* error);

/// The usage text.
std::string Usage();

} // namespace aurilex_host_app
