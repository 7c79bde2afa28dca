/*
 * Turns the program's arguments into a CommandLine and supplies the usage text. ParseCommandLine
 * walks the arguments once from left to right, fills the run request as it goes and gives up at
 * the first mistake with a message. ReadInt32 checks the values of the two numeric options.
 * Whether a module was named is decided only after the walk, so options may come in any order.
 */
#include "CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace aurilex_host_app
{

namespace
{
// Accepts a decimal number only if it uses up the whole text and fits 32 bits: "21000" passes,
// "21000x" and "2147483648" do not.
std::optional<int32_t> ReadInt32(const std::string& text)
{
    // strtoll would stop at once on an empty text, with end on the terminator, and the result
    // would look like a valid 0.
    if (text.empty())
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise count against this number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}
} // namespace

// The fallbacks described for the two API options are carried out in RunHost; a change there has
// to be repeated here.
std::string Usage()
{
    return "usage: aurilex_host --module FILE [--scene FILE] [--output FILE.ass]\n"
           "                    [--host-api N] [--c4dtoa-api N]\n"
           "       aurilex_host --print-sample-scene | --help\n"
           "\n"
           "Loads a translator module (.xdl64: R21 host, .cdl64: R19 host) as the host and its\n"
           "Arnold integration do, exports the scene (the built-in sample without --scene),\n"
           "runs its updates and writes the Arnold scene as an .ass file. Prints what the\n"
           "module and Arnold said, each line marked with where it came from.\n"
           "\n"
           "  --module FILE        the module file to load\n"
           "  --scene FILE         a JSON scene file (see the README, \"Scene files\")\n"
           "  --output FILE        where to write the .ass file\n"
           "  --host-api N         the host API the host reports (else the scene's, else told\n"
           "                       by the module's extension)\n"
           "  --c4dtoa-api N       the integration's API version (else the scene's, else 14)\n"
           "  --print-sample-scene print the built-in sample scene as a scene file\n";
}

// Writes to error only on failure, and error may be null. An option given twice keeps its last
// value. --help does not end the walk, so an unknown option after it still fails.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string* error)
{
    CommandLine line;
    auto fail = [error](std::string text) -> std::optional<CommandLine>
    {
        if (error != nullptr)
            *error = std::move(text);
        return std::nullopt;
    };
    bool haveModule = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h")
        {
            line.help = true;
            continue;
        }
        if (option == "--print-sample-scene")
        {
            line.printSampleScene = true;
            continue;
        }
        const bool takesValue = option == "--module" || option == "--scene" ||
                                option == "--output" || option == "--host-api" ||
                                option == "--c4dtoa-api";
        // Tested before the value is looked for, so an unknown option at the end is reported as
        // unknown and not as lacking a value.
        if (!takesValue)
            return fail("unknown option " + option);
        if (i + 1 >= arguments.size())
            return fail(option + " needs a value");
        // Steps over the value, which is taken as it stands even if it starts with a dash;
        // negative numbers depend on that.
        const std::string& value = arguments[++i];
        if (option == "--module")
        {
            line.request.modulePath = value;
            haveModule = true;
        }
        else if (option == "--scene")
        {
            line.request.scenePath = value;
        }
        else if (option == "--output")
        {
            line.request.outputPath = value;
        }
        else
        {
            // Only --host-api and --c4dtoa-api are left at this point.
            const std::optional<int32_t> number = ReadInt32(value);
            if (!number)
                return fail(option + " needs a 32-bit integer, got \"" + value + "\"");
            (option == "--host-api" ? line.request.hostApi : line.request.c4dtoaApiVersion) =
                number;
        }
    }
    if (!haveModule && !line.help && !line.printSampleScene)
        return fail("no --module given");
    return line;
}

} // namespace aurilex_host_app
