#pragma once
// Where the plug-in's log lines land in this flavour: the host's default logger in R21, the
// console in R19. Header only, so that it is compiled in the flavour of the test that uses it.

#include "Host.h"

#include "c4d.h"

#include <string>
#include <vector>

namespace aurilex_test
{

/// The texts of the lines that LogMessage wrote to `host`, in order.
inline std::vector<std::string> PluginLogLines(const aurilex_host::Host& host)
{
#if defined(C4D_SDK_R21)
    std::vector<std::string> lines;
    for (const aurilex_host::Output& output : host.LoggerLines())
    {
        lines.push_back(output.text);
    }
    return lines;
#else
    return host.ConsoleLines();
#endif
}

} // namespace aurilex_test
