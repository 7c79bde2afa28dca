// A module with the smallest hooks that show the entry at work across a real load.

#include "c4d.h"

namespace
{
constexpr Int32 kPrintMessage = 99;
} // namespace

#if defined(C4D_SDK_R21)
namespace
{
const Char* const kDependencies[] = {"net.maxon.c4d.cinema.framework", "net.maxon.core.framework"};
const maxon::ModuleRegistration kRegistration("net.aurilex.test.module", kDependencies, 2);

String Line(const Char* text)
{
    return maxon::String(text);
}
} // namespace
#else
namespace
{
String Line(const Char* text)
{
    String line;
    line.SetCString(text);
    return line;
}
} // namespace
#endif

Bool PluginStart()
{
    GePrint(Line("start"));
    return true;
}

void PluginEnd()
{
    GePrint(Line("end"));
}

Bool PluginMessage(Int32 id, void* data)
{
    if (id != kPrintMessage)
        return false;
    GePrint(Line(static_cast<const Char*>(data)));
    return true;
}
