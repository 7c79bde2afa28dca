#pragma once
/// @file
/// The module's entry unit: the text output of the module (console print and log) and, beside
/// it, the hooks and the registration with the integration.

#include "c4d.h"

#include <string>

/// Prints the printf-style expansion of `format` as one console line, without prefix. At most
/// 1023 characters are printed; the rest of a longer text is cut off.
void PrintToConsole(const Char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes "--- Aurilex: " followed by the printf-style expansion of `format`, cut after 1023
/// characters in all, to the host's default logger (R21 build) or the console (R19 build). A null
/// format writes nothing. When the formatter fails, the host receives the SDK's critical "Stop"
/// report and the line is written all the same.
void LogMessage(const Char* format, ...) __attribute__((format(printf, 1, 2)));

#if defined(C4D_SDK_R21)
/// Writes `text` unchanged to the host's default logger.
void LogString(const maxon::String& text);
#endif

/// The host string as 8-bit text (XBIT: the low 8 bits of each character); "" when the string
/// has no characters or the host could not copy it.
std::string ToStdString(const String& text);

class AbstractTranslator;
class RenderContext;

/// The start hook: registers nothing with the host and answers true.
Bool OnPluginStart();

/// The end hook: does nothing.
void OnPluginEnd();

/// The message hook. `C4DTOA_MSG_REGISTER_MODULES` (data: the integration's registration record,
/// read during the call only): prints the loaded line; with API version 14 hands one new module
/// "c4dtoa_apitest" carrying `CreateHairTranslator` to the record's manager and answers false,
/// with any other version prints the incompatibility line and answers true. `C4DTOA_MSG_UNLOAD`
/// prints the unloaded line and answers false. Every other id answers false, its data untouched.
Bool OnPluginMessage(Int32 id, void* data);

/// A new hair translator of `node` in `context` when the node's own type is the hair object
/// (1050340, no type-membership test); null for any other node or a null one. The caller owns
/// the translator.
AbstractTranslator* CreateHairTranslator(BaseList2D* node, RenderContext* context);
