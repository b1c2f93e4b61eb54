// The archive's text edge between UTF-8 and escaped code page 1252.
#include "devmodel/arctext.h"

#include "appcore/locstring.h"
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The escape of every byte: empty for a byte that stands for itself (the rules of
// CLocString::Escape).
struct CEscapeTable
{
    std::array<char, 256 * 4> text{};
    std::array<uint8_t, 256> length{};

    constexpr CEscapeTable()
    {
        for (unsigned c = 0; c < 256; ++c) {
            char* t = &text[c * 4];
            const char* named = nullptr;
            switch (c) {
            case 7:
                named = "a";
                break;
            case 8:
                named = "b";
                break;
            case 9:
                named = "t";
                break;
            case 10:
                named = "n";
                break;
            case 11:
                named = "v";
                break;
            case 12:
                named = "f";
                break;
            case 13:
                named = "r";
                break;
            case '\\':
                named = "\\";
                break;
            case '"':
                named = "\"";
                break;
            case '\'':
                named = "'";
                break;
            case '?':
                named = "?";
                break;
            default:
                break;
            }
            if (named) {
                t[0] = '\\';
                t[1] = named[0];
                length[c] = 2;
            } else if (c < 32 || c >= 127) {
                t[0] = '\\';
                t[1] = static_cast<char>('0' + (c >> 6));
                t[2] = static_cast<char>('0' + ((c >> 3) & 7));
                t[3] = static_cast<char>('0' + (c & 7));
                length[c] = 4;
            }
        }
    }
};

constexpr CEscapeTable kEscapes;

void AppendEscapedBytes(std::string& out, std::string_view bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    const char* run = p;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const unsigned n = kEscapes.length[c];
        if (n == 0)
            continue;
        out.append(run, static_cast<size_t>(p - run));
        out.append(&kEscapes.text[c * 4], n);
        run = p + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
}

} // namespace

bool ArcIsAscii(std::string_view text)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* p = text.data();
    size_t n = text.size();
    uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        any |= w;
    }
    for (; n > 0; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & kHigh) == 0;
}

std::string ArcToFile(std::string_view utf8)
{
    return ArcIsAscii(utf8) ? std::string(utf8) : platform::Utf8ToCp1252(utf8);
}

std::string_view ArcToFileView(std::string_view utf8, std::string& buffer)
{
    if (ArcIsAscii(utf8))
        return utf8;
    buffer = platform::Utf8ToCp1252(utf8);
    return buffer;
}

std::string ArcFromFile(std::string_view cp1252)
{
    return ArcIsAscii(cp1252) ? std::string(cp1252) : platform::Cp1252ToUtf8(cp1252);
}

std::string_view ArcFromFileView(std::string_view cp1252, std::string& buffer)
{
    if (ArcIsAscii(cp1252))
        return cp1252;
    buffer = platform::Cp1252ToUtf8(cp1252);
    return buffer;
}

std::string ArcEscapeText(std::string_view utf8)
{
    CLocString s(ArcToFile(utf8));
    s.Escape();
    return std::move(static_cast<std::string&>(s));
}

void ArcAppendEscaped(std::string& out, std::string_view utf8)
{
    if (ArcIsAscii(utf8))
        AppendEscapedBytes(out, utf8);
    else
        AppendEscapedBytes(out, platform::Utf8ToCp1252(utf8));
}

std::string ArcUnescapeText(std::string_view utf8)
{
    CLocString s(ArcToFile(utf8));
    s.Unescape();
    return ArcFromFile(s);
}
