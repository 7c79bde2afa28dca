#pragma once
/// @file
/// The host's text: what a HostString holds, and the conversions and hashes the host applies.

#include "c4d_host_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A host string: a sequence of Unicode characters. Modules only hold pointers to it.
struct HostString
{
    std::u32string chars;
};

namespace aurilex_host
{

/// The characters of strict UTF-8 `bytes`; none when the bytes are not valid UTF-8 (stray or
/// missing continuation bytes, overlong forms, surrogates, values above U+10FFFF).
std::optional<std::u32string> DecodeUtf8(std::string_view bytes);

/// UTF-8 of `chars`. Characters that no UTF-8 can hold become U+FFFD.
std::string EncodeUtf8(std::u32string_view chars);

/// One character per byte (the byte's value), as classic strings read 8-bit text with XBIT.
std::u32string DecodeXbit(std::string_view bytes);

/// The host's string hash: 64-bit FNV-1a over the characters' code points, each taken as one
/// 32-bit unit. Deterministic across runs and builds.
uint64_t HashChars(std::u32string_view chars);

/// The classic-API key of a text: h = h * 31 + c over its bytes as signed 8-bit values, from 0,
/// wrapping at 32 bits.
int32_t ClassicKeyHash(std::string_view bytes);

/// The characters of `text` as UTF-8; "" for null.
std::string TextOf(const HostString* text);

} // namespace aurilex_host
