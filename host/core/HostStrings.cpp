/*
 * Converts between UTF-8 or 8-bit bytes and UTF-32 characters, and computes the host's two string
 * hashes. DecodeUtf8 rejects faulty input as a whole while EncodeUtf8 substitutes single
 * characters, so whatever decodes also encodes back to the same bytes. HashChars runs over decoded
 * characters and ClassicKeyHash over raw bytes, so their results are not interchangeable. The
 * functions share no state.
 */
#include "HostStrings.h"

namespace aurilex_host
{

std::optional<std::u32string> DecodeUtf8(std::string_view bytes)
{
    std::u32string chars;
    chars.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size())
    {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        int extra = 0;
        char32_t value = 0;
        // The smallest value that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
        // and is refused as overlong.
        char32_t lowest = 0;
        if (lead < 0x80)
        {
            value = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            value = lead & 0x1F;
            lowest = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            value = lead & 0x0F;
            lowest = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            value = lead & 0x07;
            lowest = 0x10000;
        }
        else
        {
            return std::nullopt;
        }
        // The loop condition keeps at below size, so the subtraction cannot wrap. The check has to
        // precede the loop below, which reads extra bytes past the lead.
        if (bytes.size() - at - 1 < static_cast<size_t>(extra))
            return std::nullopt;
        for (int i = 1; i <= extra; ++i)
        {
            const auto next = static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds six bits: for E2 82 AC the value runs 0x2, 0x82, 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        chars.push_back(value);
        at += static_cast<size_t>(extra) + 1;
    }
    return chars;
}

std::string EncodeUtf8(std::u32string_view chars)
{
    std::string bytes;
    bytes.reserve(chars.size());
    for (char32_t c : chars)
    {
        // Replacing before the length is chosen lets U+FFFD take the three-byte branch, as EF BF
        // BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80)
        {
            bytes.push_back(static_cast<char>(c));
        }
        else if (c < 0x800)
        {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

std::u32string DecodeXbit(std::string_view bytes)
{
    std::u32string chars;
    chars.reserve(bytes.size());
    // Without the cast to unsigned char, a platform with signed char would widen byte 0xE9 to
    // 0xFFFFFFE9 instead of 0xE9.
    for (char byte : bytes)
        chars.push_back(static_cast<unsigned char>(byte));
    return chars;
}

uint64_t HashChars(std::u32string_view chars)
{
    uint64_t hash = 14695981039346656037ull;
    for (char32_t c : chars)
    {
        // Mixes in the whole code point at once, so U+00E9 is one step here, not the two its UTF-8
        // bytes would take. For ASCII text the result equals the bytewise hash.
        hash ^= static_cast<uint64_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

int32_t ClassicKeyHash(std::string_view bytes)
{
    // Unsigned arithmetic wraps at 32 bits as the classic key does; the bytes count signed.
    uint32_t hash = 0;
    // "ab" gives 97 * 31 + 98 = 3105. A lone byte 0xE9 counts as -23, so its key is -23.
    for (char byte : bytes)
        hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
    return static_cast<int32_t>(hash);
}

std::string TextOf(const HostString* text)
{
    return text != nullptr ? EncodeUtf8(text->chars) : std::string();
}

} // namespace aurilex_host
