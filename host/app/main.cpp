// The host program: plays the host application with its Arnold integration and the hair plug-in
// around a translator module.

#include "CommandLine.h"
#include "HostRun.h"
#include "SampleScene.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace aurilex_host_app;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(arguments, &error);
    if (!line)
    {
        std::cerr << "aurilex_host: " << error << "\n\n" << Usage();
        return 2;
    }
    if (line->help)
    {
        std::cout << Usage();
        return 0;
    }
    if (line->printSampleScene)
    {
        std::cout << SampleSceneJson();
        return 0;
    }

    line->request.echo = &std::cout;
    try
    {
        const RunResult result = RunHost(line->request);
        if (result.exitCode != 0)
            std::cerr << "aurilex_host: " << result.error << '\n';
        return result.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        // A scene too large for this machine: said plainly rather than as an abort.
        std::cerr << "aurilex_host: out of memory while running "
                  << line->request.scenePath.value_or("the sample scene") << '\n';
        return 1;
    }
}
