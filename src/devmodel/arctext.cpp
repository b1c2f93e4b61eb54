// The archive's text edge between UTF-8 and escaped code page 1252.
#include "devmodel/arctext.h"

#include "appcore/locstring.h"
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The escape of every byte: empty for a byte that stands for itself (the rules of
// CLocString::Escape).
struct CEscapeTable
{
    // Four chars per byte value, starting at c * 4. The escapes carry no terminator, so they must
    // be appended with the count in length.
    std::array<char, 256 * 4> text{};
    // 0 for a byte that stands for itself, 2 for a named escape, 4 for an octal one.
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

// Length of the run of bytes at p that stand for themselves in escaped text (printable
// ASCII other than backslash, quotes and question mark).
size_t PlainRun(const char* p, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\'),
                  quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\''), question = _mm_set1_epi8('?');
    // Only full blocks of 16 are loaded, so nothing is read past n.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed compare: bytes from 128 on count as negative, so "below blank" takes them too.
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, quote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, apostrophe), _mm_cmpeq_epi8(v, question))));
        // Bit k of the mask belongs to byte k, so the lowest set bit is the first byte to escape:
        // mask 0x28 ends the run at i + 3. The mask is not zero here, which __builtin_ctz
        // requires.
        if (const int mask = _mm_movemask_epi8(bad))
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // Takes the last bytes, fewer than 16, or the whole text without SSE2. The vector test above
    // and the table must agree on which bytes are plain.
    while (i < n && kEscapes.length[static_cast<unsigned char>(p[i])] == 0)
        ++i;
    return i;
}

// Appends 1252 bytes with their escapes.
void AppendEscapedBytes(std::string& out, std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t run = PlainRun(bytes.data() + i, bytes.size() - i);
        out.append(bytes.data() + i, run);
        i += run;
        if (i == bytes.size())
            break;
        // PlainRun stopped at this byte, so it has an escape. Consuming it moves the loop on even
        // when the run was empty.
        const auto c = static_cast<unsigned char>(bytes[i++]);
        out.append(&kEscapes.text[c * 4], kEscapes.length[c]);
    }
}

// UTF-8 -> 1252 for texts whose non-ASCII characters all lie in U+00A0..U+00FF (the
// Latin-1 letters, which keep their number in 1252); false for anything else.
bool Latin1ToFile(std::string_view utf8, std::string& out)
{
    out.clear();
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // Lead bytes C2 and C3 cover U+0080 to U+00FF. Any other lead, or one at the very end of
        // the text, goes to the full conversion. On false, out may hold a part of the text, which
        // the callers overwrite.
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= utf8.size())
            return false;
        const auto c = static_cast<unsigned char>(utf8[i + 1]);
        if ((c & 0xC0) != 0x80)
            return false;
        // C3 A4 gives (3 << 6) | 0x24 = 0xE4, the letter's byte in 1252.
        const unsigned cp = ((b & 0x1Fu) << 6) | (c & 0x3Fu);
        // U+0080 to U+009F do not keep their number: 1252 uses most of those bytes for other
        // characters, 0x80 for the euro sign.
        if (cp < 0xA0)
            return false;
        out += static_cast<char>(cp);
        ++i;
    }
    return true;
}

std::string ToFile(std::string_view utf8)
{
    std::string out;
    if (!Latin1ToFile(utf8, out))
        out = platform::Utf8ToCp1252(utf8);
    return out;
}

} // namespace

bool ArcIsAscii(std::string_view text)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* p = text.data();
    size_t n = text.size();
    // Collects the bits of the whole text and tests the high ones once at the end, instead of
    // branching on each block.
    uint64_t any = 0;
    for (; n >= 32; p += 32, n -= 32) {
        uint64_t w[4];
        // memcpy reads the words without requiring the text to be aligned.
        std::memcpy(w, p, 32);
        any |= (w[0] | w[1]) | (w[2] | w[3]);
    }
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        any |= w;
    }
    // The remaining bytes, fewer than 8, land in the lowest byte of any, whose top bit kHigh
    // covers as well.
    for (; n > 0; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & kHigh) == 0;
}

std::string ArcToFile(std::string_view utf8)
{
    return ArcIsAscii(utf8) ? std::string(utf8) : ToFile(utf8);
}

std::string_view ArcToFileView(std::string_view utf8, std::string& buffer)
{
    // Here buffer stays untouched and the result lives only as long as the caller's text. In the
    // other case it lives until buffer is changed or destroyed.
    if (ArcIsAscii(utf8))
        return utf8;
    if (!Latin1ToFile(utf8, buffer))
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
    // Moves the string out of the CLocString base instead of copying it.
    return std::move(static_cast<std::string&>(s));
}

void ArcAppendEscaped(std::string& out, std::string_view utf8)
{
    size_t i = 0;
    while (i < utf8.size()) {
        // PlainRun also stops at bytes from 128 on, so a raw UTF-8 byte is never copied into the
        // escaped output.
        const size_t run = PlainRun(utf8.data() + i, utf8.size() - i);
        out.append(utf8.data() + i, run);
        i += run;
        if (i == utf8.size())
            break;
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            // UTF-8 from here on: its 1252 bytes, escaped.
            AppendEscapedBytes(out, ToFile(utf8.substr(i)));
            return;
        }
        out.append(&kEscapes.text[c * 4], kEscapes.length[c]);
        ++i;
    }
}

size_t ArcEscapeTo(char* out, std::string_view utf8)
{
    char* const start = out;
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        const size_t run = PlainRun(p, static_cast<size_t>(end - p));
        std::memcpy(out, p, run);
        out += run;
        p += run;
        if (p == end)
            break;
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // A Latin-1 letter keeps its number in 1252; any other character takes the
            // full conversion of the rest of the text.
            const auto next = p + 1 < end ? static_cast<unsigned char>(p[1]) : 0u;
            const unsigned cp = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
            if ((c != 0xC2 && c != 0xC3) || (next & 0xC0) != 0x80 || cp < 0xA0) {
                // Converts all that is left, so the loop ends after it. What came before has
                // already been written.
                const std::string bytes = platform::Utf8ToCp1252(std::string_view(p, static_cast<size_t>(end - p)));
                for (const char b : bytes) {
                    const auto u = static_cast<unsigned char>(b);
                    if (kEscapes.length[u] == 0) {
                        *out++ = b;
                    } else {
                        std::memcpy(out, &kEscapes.text[u * 4], kEscapes.length[u]);
                        out += kEscapes.length[u];
                    }
                }
                break;
            }
            // c is now the 1252 byte and p skips the lead byte; the increment at the end of the
            // loop skips the second. C3 A4 thus becomes \344, four bytes written for two read.
            c = static_cast<unsigned char>(cp);
            ++p;
        }
        std::memcpy(out, &kEscapes.text[c * 4], kEscapes.length[c]);
        out += kEscapes.length[c];
        ++p;
    }
    return static_cast<size_t>(out - start);
}

std::string ArcUnescapeText(std::string_view utf8)
{
    // Goes to 1252 before decoding because an escape yields a 1252 byte: \344 becomes 0xE4, which
    // ArcFromFile then turns into C3 A4. Decoded straight into UTF-8, that lone byte would be
    // malformed.
    CLocString s(ArcToFile(utf8));
    s.Unescape();
    return ArcFromFile(s);
}
