#include "main.h"

#include "AurilexHairTranslator.h"
#include "HairInterfaceLookup.h"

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
    const maxon::String text = HostText(line);
    // The location macro takes the line it stands on, so it stays on the line where the call
    // begins: that is the line the logger entry names.
    maxon::Loggers::Default().Write(maxon::TARGETAUDIENCE::ALL, text, MAXON_SOURCE_LOCATION,
                                    maxon::WRITEMETA::DEFAULT);
#else
    GePrint(HostText(line));
#endif
}

#if defined(C4D_SDK_R21)
void LogString(const maxon::String& text)
{
    // As in LogMessage: the location macro on the call's first line.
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

namespace
{
constexpr const Char* kModuleName = "c4dtoa_apitest";

/// The module name as the flavour's host string.
String ModuleNameString()
{
#if defined(C4D_SDK_R21)
    return maxon::String(kModuleName);
#else
    String name;
    name.SetCString(kModuleName, -1, STRINGENCODING::XBIT);
    return name;
#endif
}

/// Answers the integration's registration message: true when the versions differ and nothing was
/// registered, false once one module has been handed over.
Bool RegisterModules(const C4DtoAModuleRegistration& registration)
{
    PrintToConsole("Aurilex Arnold Translator loaded");

    ModuleManager* manager = registration.manager;
    const Int32 apiVersion = registration.apiVersion;
    if (apiVersion != C4DTOA_API_VERSION)
    {
        PrintToConsole("[c4dtoa] %s module is incompatible (API version is %d, current is %d)",
                       kModuleName, apiVersion, C4DTOA_API_VERSION);
        return true;
    }

    Module* module = nullptr;
    {
        const String name = ModuleNameString();
        module = new Module(name);
    }
    module->SetTranslatorFactory(CreateHairTranslator);
    // From here the manager owns the module, kept or refused.
    manager->AddModule(module);
    return false;
}
} // namespace

Bool OnPluginStart()
{
    return true;
}

void OnPluginEnd() {}

Bool OnPluginMessage(Int32 id, void* data)
{
    switch (id)
    {
    case C4DTOA_MSG_REGISTER_MODULES:
        return RegisterModules(*static_cast<const C4DtoAModuleRegistration*>(data));
    case C4DTOA_MSG_UNLOAD:
        PrintToConsole("Aurilex Arnold Translator unloaded");
        return false;
    default:
        return false;
    }
}

AbstractTranslator* CreateHairTranslator(BaseList2D* node, RenderContext* context)
{
    if (node == nullptr || node->GetType() != AURILEX_HAIR_OBJECT)
    {
        return nullptr;
    }
    return new AurilexHairTranslator(node, context);
}

// The SDK's entry calls these names; the hooks above carry the plug-in's own.
Bool PluginStart()
{
    return OnPluginStart();
}

void PluginEnd()
{
    OnPluginEnd();
}

Bool PluginMessage(Int32 id, void* data)
{
    return OnPluginMessage(id, data);
}
