#pragma once
// Conversions between 8-bit text and the flavour's host strings, kept out of the public header so
// that no class of the layer depends on the host string type.

#include "c4d.h"

#include <string>

namespace c4dtoa_detail
{

/// A host string of `text` (UTF-8 decoding in R21, encoding XBIT in R19).
String MakeHostString(const char* text);

/// The host string as 8-bit text; "" when it has no characters or no copy could be made.
std::string ToStdString(const String& text);

/// Prints `format` expanded with its arguments on the host console.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace c4dtoa_detail
