/*
 * Converts between host strings and 8-bit text, and prints formatted lines through that
 * conversion.
 */
#include "HostText.h"

#include <cstdarg>
#include <cstdio>

namespace c4dtoa_detail
{

String MakeHostString(const char* text)
{
#if defined(C4D_SDK_R21)
    return String(text);
#else
    String result;
    result.SetCString(text, -1, STRINGENCODING::XBIT);
    return result;
#endif
}

std::string ToStdString(const String& text)
{
    std::string result;
    Char* copy = text.GetCStringCopy(STRINGENCODING::XBIT);
    if (copy != nullptr)
    {
        result = copy;
        // The copy is the caller's to free, once result holds the characters.
        DeleteMem(copy);
    }
    return result;
}

void PrintLine(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Output beyond 1023 characters is cut off to leave room for the terminator.
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0)
    {
        line[0] = '\0';
    }
    GePrint(MakeHostString(line));
}

} // namespace c4dtoa_detail
