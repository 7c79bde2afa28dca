#include "main.h"

#include <cstdarg>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Console print and log

namespace
{
// Every text the module writes goes through one buffer of this size: 1023 characters and the NUL.
constexpr size_t kTextBufferSize = 1024;

/// The host string that a console or log line is written as.
String HostText(const Char* text)
{
#if defined(C4D_SDK_R21)
    maxon::String line(text);
    // A line the host cannot decode still shows, as an empty one.
    if (!line.IsPopulated())
        line = maxon::String("");
    return line;
#else
    String line;
    line.SetCString(text, -1, STRINGENCODING::XBIT);
    return line;
#endif
}
} // namespace

void PrintToConsole(const Char* format, ...)
{
    Char buffer[kTextBufferSize] = {};
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // On a formatter error the buffer holds whatever was formatted before it; keep it bounded.
    if (written < 0)
        buffer[sizeof buffer - 1] = '\0';
    GePrint(HostText(buffer));
}

void LogMessage(const Char* format, ...)
{
    if (format == nullptr)
        return;

    Char joined[kTextBufferSize] = {};
    // The caller's format goes in unexpanded behind the prefix.
    std::snprintf(joined, sizeof joined, "--- Aurilex: %s", format);

    Char line[kTextBufferSize] = {};
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
    // The joined format is the caller's format behind a fixed prefix that holds no conversion, so
    // the caller's arguments still match it; the format attribute checks them at the call.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(line, sizeof line, joined, args);
#pragma GCC diagnostic pop
    va_end(args);
    if (written < 0)
    {
        CriticalStop();
        line[sizeof line - 1] = '\0';
    }

#if defined(C4D_SDK_R21)
    maxon::Loggers::Default().Write(maxon::TARGETAUDIENCE::ALL, HostText(line),
                                    MAXON_SOURCE_LOCATION, maxon::WRITEMETA::DEFAULT);
#else
    GePrint(HostText(line));
#endif
}

#if defined(C4D_SDK_R21)
void LogString(const maxon::String& text)
{
    maxon::Loggers::Default().Write(maxon::TARGETAUDIENCE::ALL, text, MAXON_SOURCE_LOCATION,
                                    maxon::WRITEMETA::DEFAULT);
}
#endif

std::string ToStdString(const String& text)
{
    std::string result;
    Char* copy = text.GetCStringCopy(STRINGENCODING::XBIT);
    if (copy == nullptr)
        return result;
    result = copy;
    DeleteMem(copy);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Hooks and registration
