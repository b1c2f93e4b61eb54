// UTF-8 decoding and encoding and the code page 1252 table.
#include "platform/codepage.h"

#include <cstdint>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80..0x9F; the other bytes equal their code point.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Does not check cp: a surrogate would be encoded as it stands, so callers pass only table entries
// and byte values. Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns false (and advances by one byte)
// for a malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp)
{
    // Reads text[i] unchecked: the caller ensures that i is inside the text.
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        // A continuation byte (0x80..0xBF) or 0xF8 and above cannot start a sequence.
        ++i;
        return false;
    }
    if (i + len > text.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Steps over the lead byte only, so that the byte which broke the sequence is decoded
            // afresh: C3 41 fails once and then yields 'A'.
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. C0 80 decodes to 0, below the
    // 0x80 of two bytes, and is refused as overlong.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        // A run of ASCII goes over as it is, in one piece.
        size_t end = i;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        out.append(text.data() + i, end - i);
        if (end == text.size())
            break;
        const auto b = static_cast<unsigned char>(text[end]);
        // Only 0x80..0x9F differ from their code point: byte 0x80 is entry 0, which is 0x20AC.
        // From 0xA0 up the byte is the code point.
        if (b < 0xA0)
            AppendUtf8(out, kHigh[b - 0x80]);
        else
            AppendUtf8(out, b);
        i = end + 1;
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(text, i, cp)) {
            // DecodeUtf8 has moved i on by one byte, so the loop always advances. A broken
            // sequence can give several replacements: E2 82 at the end of the text gives two, one
            // for each byte.
            out += replacement;
            continue;
        }
        // 0x80..0x9F are left to the table search, because only the five controls listed there
        // have a byte; U+0080 becomes the replacement.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = replacement;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == cp) {
                // The index gives the byte back: 0x2122 is entry 25, so it becomes 0x99.
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    // Empty text is valid, since the loop finds nothing to refuse.
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(text, i, cp))
            return false;
    }
    return true;
}

} // namespace platform
