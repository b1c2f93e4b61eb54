// CVyArchive: the archive text format: writing, reading, the checksum and the peek at
// the clipboard.
#include "devmodel/vyarchive.h"

#include "devmodel/arctext.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/crc.h"
#include "devmodel/scramble.h"
#include "devmodel/textfile.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/regularfile.h"
#include "platform/textutil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::string_view kTag = "[VyArcHdr]";
constexpr std::string_view kHashCode = "\\043";
constexpr std::string_view kEdgeBlank = "\\040";
constexpr size_t kPeekBytes = 1024;
constexpr size_t kRowBytes = 32;

// Splits at the first "=": the key stripped at both ends, the value at its end only.
void SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const char* first = line.data();
    const char* const end = first + line.size();
    const char* eq = first;
    while (eq < end && *eq != '=')
        ++eq;
    const char* last = eq;
    while (first < last && platform::IsWhiteSpace(*first))
        ++first;
    while (last > first && platform::IsWhiteSpace(last[-1]))
        --last;
    key = std::string_view(first, static_cast<size_t>(last - first));
    if (eq == end) {
        value = {};
        return;
    }
    const char* stop = end;
    while (stop > eq + 1 && platform::IsWhiteSpace(stop[-1]))
        --stop;
    value = std::string_view(eq + 1, static_cast<size_t>(stop - (eq + 1)));
}

// Whether a row of a block or long text belongs to the key: its key is the key followed
// by the mark ("#" or "$"), the first mark in it (so a key that holds the mark has no
// rows). rest is what follows the mark.
bool IsRowOf(std::string_view rowKey, std::string_view key, bool bKeyHasMark, char mark, std::string_view& rest)
{
    if (bKeyHasMark || rowKey.size() <= key.size() || rowKey[key.size()] != mark ||
        (!key.empty() && std::memcmp(rowKey.data(), key.data(), key.size()) != 0))
        return false;
    rest = rowKey.substr(key.size() + 1);
    return true;
}

// Leading integer of a header value (like atoi): garbage after it is ignored, none gives 0.
long long LeadingNumber(std::string_view s)
{
    s = platform::Trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long long v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool ParseHexOffset(std::string_view s, size_t& out)
{
    s = platform::Trim(s);
    if (s.empty() || s.size() > 8)
        return false;
    size_t v = 0;
    for (const char c : s) {
        const int d = platform::HexDigitValue(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<size_t>(d);
    }
    out = v;
    return true;
}

bool ParseCount(std::string_view s, long long& out)
{
    s = platform::Trim(s);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void AppendLe32(uint32_t& crc, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
                                static_cast<unsigned char>((v >> 16) & 0xFF),
                                static_cast<unsigned char>((v >> 24) & 0xFF)};
    crc = CrcUpdate(crc, b, 4);
}

// The checksum over a text's 1252 bytes (an ASCII text is its own 1252 form); buffer
// takes the 1252 form of another text.
void CrcText(uint32_t& crc, std::string_view utf8, std::string& buffer)
{
    bool ascii = true;
    const uint32_t next = CrcUpdateAscii(crc, utf8.data(), utf8.size(), &ascii);
    if (ascii) {
        crc = next;
        return;
    }
    const std::string_view bytes = ArcToFileView(utf8, buffer);
    crc = CrcUpdateAscii(crc, bytes.data(), bytes.size(), nullptr);
}

std::string NowText()
{
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// ---------------------------------------------------------------------------------------
// What the reader gives back as written

// A line feed inside a path, key or text written as it stands would end its line early
// and let the rest read back as lines of their own; a zero byte ends the line for the
// reader.
bool HoldsLineFeedOrZero(std::string_view text)
{
    return !text.empty() &&
           (std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\0', text.size()));
}

// A key reads back as written without a line feed, zero byte or "=", without white
// space at its ends and without a first character that makes its line a section line
// or a remark.
bool KeyReadsBack(std::string_view key)
{
    if (key.empty())
        return true;
    if (platform::IsWhiteSpace(key.front()) || platform::IsWhiteSpace(key.back()) || key.front() == '[' ||
        key.front() == ';')
        return false;
    for (const char c : key)
        if (c == '=' || c == '\n' || c == '\0')
            return false;
    return true;
}

// A name held in UTF-8 with a character that code page 1252 lacks is written with a
// stand-in and would read back as another name. `file` is `utf8` as it goes to the file.
bool NameSurvivesCodePage(std::string_view utf8, std::string_view file)
{
    return file.data() == utf8.data() || ArcFromFile(file) == utf8;
}

// A section path reads back when it holds no line feed or zero byte and does not read
// as a path relative to the section before it.
bool PathReadsBack(std::string_view path)
{
    return !HoldsLineFeedOrZero(path) && path != ".." && path.substr(0, 2) != ".\\";
}

// White space at the edge of a long text's chunk would be lost to the reader, which
// strips the end of every line: it travels as its octal escape.
bool IsEdgeWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The white space character that the four characters escape as a chunk's last
// character, or 0.
char EndMarker(std::string_view four)
{
    if (four.size() != 4 || four[0] != '\\')
        return 0;
    int v = 0;
    for (size_t i = 1; i < 4; ++i) {
        if (four[i] < '0' || four[i] > '7')
            return 0;
        v = v * 8 + (four[i] - '0');
    }
    return v < 256 && IsEdgeWhite(static_cast<char>(v)) ? static_cast<char>(v) : 0;
}

// True when a chunk edge that gets escaped follows a backslash of a text kept in its
// escaped file form: the escape would then join that backslash.
bool EdgeFollowsBackslash(std::string_view text, size_t chunk)
{
    for (size_t p = 0; p < text.size(); p += chunk) {
        const size_t last = std::min(text.size(), p + chunk) - 1;
        if (text[p] == ' ' && p > 0 && text[p - 1] == '\\')
            return true;
        if (last > p && IsEdgeWhite(text[last]) && text[last - 1] == '\\')
            return true;
    }
    return false;
}

constexpr std::array<char, 512> MakeHexPairs()
{
    std::array<char, 512> t{};
    const char* hex = "0123456789ABCDEF";
    for (size_t b = 0; b < 256; ++b) {
        t[2 * b] = hex[b >> 4];
        t[2 * b + 1] = hex[b & 15];
    }
    return t;
}

constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

// Archive text going out: written through a cursor into one buffer that grows ahead of
// the writing (without being cleared first).
class CTextOut
{
public:
    explicit CTextOut(size_t expected) : m_nCapacity(std::max<size_t>(expected, 4096))
    {
        m_pBuf.reset(new char[m_nCapacity]);
    }
    // Hands the buffer and the length of its text over.
    void Release(std::unique_ptr<char[]>& buf, size_t& size)
    {
        buf = std::move(m_pBuf);
        size = m_n;
        m_n = m_nCapacity = 0;
    }

    size_t Size() const { return m_n; }
    void Put(char c)
    {
        if (m_n == m_nCapacity)
            Grow(1);
        m_pBuf[m_n++] = c;
    }
    void Put(std::string_view t)
    {
        if (m_nCapacity - m_n < t.size())
            Grow(t.size());
        Copy(m_pBuf.get() + m_n, t.data(), t.size());
        m_n += t.size();
    }
    void PutDecimal(size_t v)
    {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        Put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    }
    // "%0<digits>X"
    void PutHex(size_t v, int digits)
    {
        static const char kHex[] = "0123456789ABCDEF";
        char buf[20];
        size_t n = 0;
        do {
            buf[sizeof buf - 1 - n++] = kHex[v & 15];
            v >>= 4;
        } while (v != 0 || n < static_cast<size_t>(digits));
        Put(std::string_view(buf + sizeof buf - n, n));
    }
    // The bytes as upper-case hex pairs.
    void PutHexBytes(const uint8_t* data, size_t n)
    {
        if (m_nCapacity - m_n < 2 * n)
            Grow(2 * n);
        char* d = m_pBuf.get() + m_n;
        for (size_t i = 0; i < n; ++i, d += 2)
            std::memcpy(d, &kHexPairs[2 * data[i]], 2);
        m_n += 2 * n;
    }
    // Ends the line that began at start: scrambled when asked, then the line end.
    void EndLine(size_t start, bool crypt)
    {
        if (crypt)
            ScrambleArchiveText(m_pBuf.get() + start, m_n - start);
        Put(std::string_view("\r\n", 2));
    }

private:
    // Most keys and values are short: they are copied without a call.
    static void Copy(char* d, const char* s, size_t n)
    {
        if (n >= 8 && n <= 16) {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n > 0 && n < 4) {
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        } else if (n > 16) {
            std::memcpy(d, s, n);
        }
    }

    void Grow(size_t need)
    {
        const size_t capacity = std::max(m_nCapacity * 2, m_n + need);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        std::memcpy(bigger.get(), m_pBuf.get(), m_n);
        m_pBuf = std::move(bigger);
        m_nCapacity = capacity;
    }

    std::unique_ptr<char[]> m_pBuf;
    size_t m_nCapacity = 0;
    size_t m_n = 0;
};

// A buffer that is reused for one text after the other.
class CScratch
{
public:
    // Room for n bytes; what the buffer held before is gone.
    char* Claim(size_t n)
    {
        if (n > m_nCapacity) {
            m_nCapacity = std::max(n, 2 * m_nCapacity);
            m_pBuf = std::make_unique_for_overwrite<char[]>(m_nCapacity);
        }
        return m_pBuf.get();
    }

private:
    std::unique_ptr<char[]> m_pBuf;
    size_t m_nCapacity = 0;
};

// A binary block: "<key>=#<len>;32" and its rows "<key>#<offset>=<hex>".
bool AppendBlock(CTextOut& out, std::string_view key, const std::vector<uint8_t>& block, bool crypt)
{
    if (key.find('#') != std::string_view::npos || block.empty() || block.size() > CVyArchive::kMaxReadBinary)
        return false;
    size_t start = out.Size();
    out.Put(key);
    out.Put("=#");
    out.PutDecimal(block.size());
    out.Put(";32");
    out.EndLine(start, crypt);
    for (size_t off = 0; off < block.size(); off += kRowBytes) {
        start = out.Size();
        out.Put(key);
        out.Put('#');
        out.PutHex(off, 4);
        out.Put('=');
        out.PutHexBytes(block.data() + off, std::min(block.size() - off, kRowBytes));
        out.EndLine(start, crypt);
    }
    return true;
}

// A text of more than one chunk: "<key>=$<n>" and the chunks "<key>$<i>=<chunk>", white
// space at a chunk's edges as its octal escape. False when it needs more chunks than
// the reader takes, or (escapeOff) when a chunk edge already reads as such an escape.
bool AppendLongText(CTextOut& out, std::string_view key, std::string_view text, bool escapeOff, bool crypt)
{
    const size_t chunks = (text.size() + CVyArchive::kChunkLength - 1) / CVyArchive::kChunkLength;
    if (chunks > static_cast<size_t>(CVyArchive::kMaxLongTextChunks) || key.find('$') != std::string_view::npos)
        return false;
    size_t start = out.Size();
    out.Put(key);
    out.Put("=$");
    out.PutDecimal(chunks);
    out.EndLine(start, crypt);
    for (size_t c = 0; c < chunks; ++c) {
        std::string_view chunk = text.substr(c * CVyArchive::kChunkLength, CVyArchive::kChunkLength);
        start = out.Size();
        out.Put(key);
        out.Put('$');
        out.PutDecimal(c + 1);
        out.Put('=');
        if (chunk.front() == ' ') {
            out.Put(kEdgeBlank);
            chunk.remove_prefix(1);
        } else if (escapeOff && chunk.substr(0, kEdgeBlank.size()) == kEdgeBlank) {
            return false;
        }
        if (!chunk.empty() && IsEdgeWhite(chunk.back())) {
            const auto b = static_cast<unsigned char>(chunk.back());
            const char code[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                                  static_cast<char>('0' + (b & 7))};
            out.Put(chunk.substr(0, chunk.size() - 1));
            out.Put(std::string_view(code, 4));
        } else {
            if (escapeOff && chunk.size() >= 4 && EndMarker(chunk.substr(chunk.size() - 4)))
                return false;
            out.Put(chunk);
        }
        out.EndLine(start, crypt);
    }
    return true;
}

// Whether the bytes hold a zero byte, and whether they are all ASCII, in one pass.
void ScanBytes(const char* p, size_t n, bool& bZeros, bool& bAscii)
{
    size_t i = 0;
    int zeroMask = 0, highMask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i zeros = zero, any = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        any = _mm_or_si128(any, v);
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
    }
    zeroMask = _mm_movemask_epi8(zeros);
    highMask = _mm_movemask_epi8(any);
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        zeroMask |= c == 0;
        highMask |= c & 0x80;
    }
    bZeros = zeroMask != 0;
    bAscii = highMask == 0;
}

// Logged put i of a section in the form a put holds it (a leading "#" as "\043"), so it
// is written as the value it was; buffer holds a text that needs the change.
const CVyArcSection::CValue& LogItem(const CVyArcSection& sec, size_t i, CVyArcSection::CValue& item,
                                     std::string& buffer)
{
    const std::string_view given = sec.GetLogValue(i);
    if (!given.empty() && given.front() == '#') {
        buffer.assign(kHashCode);
        buffer.append(given.substr(1));
        item.text = buffer;
    } else {
        item.text = given;
    }
    return item;
}

} // namespace

// Lines of archive text held in one buffer, as CTextFile::ReadString hands them out:
// without the line feed and a carriage return before it, cut at a zero byte.
struct CVyArchive::CLineReader
{
    char* begin; // the whole text, which the sections may view
    char* pos;
    char* end;
    bool bZeros = false; // the text holds zero bytes: every line is checked for one
    bool bAscii = true;  // no byte of the text is above 127

    CLineReader(char* text, char* first, char* stop) : begin(text), pos(first), end(stop)
    {
        ScanBytes(first, static_cast<size_t>(stop - first), bZeros, bAscii);
    }

    bool Next(char*& text, size_t& length)
    {
        if (pos >= end)
            return false;
        char* start = pos;
        char* lf = static_cast<char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
        char* stop = lf ? lf : end;
        pos = lf ? lf + 1 : end;
        text = start;
        if (bZeros) {
            if (const void* zero = std::memchr(start, '\0', static_cast<size_t>(stop - start))) {
                length = static_cast<size_t>(static_cast<const char*>(zero) - start);
                return true;
            }
        }
        if (lf && stop > start && stop[-1] == '\r')
            --stop;
        length = static_cast<size_t>(stop - start);
        return true;
    }

    bool Next(std::string_view& text)
    {
        char* p = nullptr;
        size_t n = 0;
        if (!Next(p, n))
            return false;
        text = std::string_view(p, n);
        return true;
    }

    // True when the bytes lie in the text (they then stay as they are while the
    // archive keeps the text).
    bool Holds(std::string_view bytes) const
    {
        const auto p = reinterpret_cast<uintptr_t>(bytes.data());
        return p >= reinterpret_cast<uintptr_t>(begin) && p + bytes.size() <= reinterpret_cast<uintptr_t>(end);
    }
};

uint32_t CVyArchive::CalcCheckSum() const
{
    std::string buffer;
    uint32_t crc = 0xFFFFFFFFu;
    CrcText(crc, m_strFileType, buffer);
    AppendLe32(crc, static_cast<uint32_t>(m_nFileVersion));
    CrcText(crc, m_strToolVersion, buffer);
    CrcText(crc, m_strFileName, buffer);
    CrcText(crc, m_strFileDate, buffer);
    AppendLe32(crc, static_cast<uint32_t>(m_bDataCrypt));
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        CrcText(crc, m_Paths[s], buffer);
        const CVyArcSection& sec = *m_Sections[s];
        for (size_t i = 0; i < sec.GetCount(); ++i) {
            const CVyArcSection::CValue& v = sec.GetEntry(i);
            if (v.IsBinary())
                crc = CrcUpdate(crc, v.block->data(), static_cast<int>(v.block->size()));
            else
                CrcText(crc, v.text, buffer);
        }
    }
    return crc;
}

// ---------------------------------------------------------------------------------------
// Writing

size_t CVyArchive::EstimateTextSize() const
{
    size_t n = 512;
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        n += m_Paths[s].size() + 6;
        const CVyArcSection& sec = *m_Sections[s];
        for (size_t i = 0; i < sec.GetCount(); ++i) {
            const size_t key = sec.GetName(i).size();
            const CVyArcSection::CValue& v = sec.GetEntry(i);
            if (v.IsBinary()) {
                const size_t len = v.block->size();
                n += key + 24 + (len / kRowBytes + 1) * (key + 12) + 2 * len;
            } else {
                const size_t len = v.text.size();
                n += key + 4 + len + len / 8;
                if (len > kChunkLength)
                    n += (len / kChunkLength + 1) * (key + 16);
            }
        }
    }
    return n;
}

bool CVyArchive::WriteHeader(std::string& out) const
{
    for (const std::string* text : {&m_strFileType, &m_strToolVersion, &m_strFileName, &m_strFileDate})
        if (HoldsLineFeedOrZero(*text))
            return false;
    out += kTag;
    out += "\r\nFileType=";
    out += ArcToFile(m_strFileType);
    out += "\r\nFileVersion=";
    out += platform::FormatLong(m_nFileVersion);
    out += "\r\nToolVersion=";
    out += ArcToFile(m_strToolVersion);
    out += "\r\nFileName=";
    out += ArcToFile(m_strFileName);
    out += "\r\nFileDate=";
    out += ArcToFile(m_strFileDate);
    out += "\r\nCheckSum=";
    out += platform::FormatLong(m_nCheckSum);
    out += "\r\nDataCrypt=";
    out += platform::FormatLong(m_bDataCrypt);
    out += "\r\n\r\n";
    return true;
}

bool CVyArchive::WriteSections(std::unique_ptr<char[]>& text, size_t& size)
{
    const bool crypt = m_bDataCrypt != 0;
    const bool escape = m_bEscape != 0;
    std::string keyBuf, valueBuf, itemBuf;
    CScratch escaped;
    CTextOut out(EstimateTextSize());
    bool ok = true;
    for (size_t s = 0; ok && s < m_Sections.size(); ++s) {
        const std::string_view path = ArcToFileView(m_Paths[s], keyBuf);
        if (!PathReadsBack(path) || !NameSurvivesCodePage(m_Paths[s], path)) {
            ok = false;
            break;
        }
        size_t start = out.Size();
        out.Put('[');
        out.Put(path);
        out.Put(']');
        out.EndLine(start, crypt);
        CVyArcSection& sec = *m_Sections[s];
        sec.RewindEntries();
        // With the item-log switch every logged put goes out, repeated keys included.
        const bool items = m_bWriteItemLog != 0;
        const size_t count = items ? sec.GetLogCount() : sec.GetCount();
        CVyArcSection::CValue item;
        for (size_t i = 0; ok && i < count; ++i) {
            const std::string_view name = items ? sec.GetLogName(i) : sec.GetName(i);
            const std::string_view key = ArcToFileView(name, keyBuf);
            const CVyArcSection::CValue& v = items ? LogItem(sec, i, item, itemBuf) : sec.GetEntry(i);
            if (!KeyReadsBack(key) || !NameSurvivesCodePage(name, key)) {
                ok = false;
                break;
            }
            if (v.IsBinary()) {
                ok = AppendBlock(out, key, *v.block, crypt);
                continue;
            }
            std::string_view value;
            if (escape && !v.bFileForm) {
                // A held "\043" is itself the escape of "#": it is written as it stands.
                std::string_view held = v.text;
                const bool hashCode = held.substr(0, kHashCode.size()) == kHashCode;
                if (hashCode)
                    held.remove_prefix(kHashCode.size());
                char* p = escaped.Claim(kHashCode.size() + 4 * held.size());
                size_t n = 0;
                if (hashCode) {
                    std::memcpy(p, kHashCode.data(), kHashCode.size());
                    n = kHashCode.size();
                }
                n += ArcEscapeTo(p + n, held);
                value = std::string_view(p, n);
            } else {
                // Unescaped, or read with escaping on and still in its escaped form.
                value = ArcToFileView(v.text, valueBuf);
                if (HoldsLineFeedOrZero(value)) {
                    ok = false;
                    break;
                }
            }
            // A text beginning with "#" would read as a binary block.
            if (!value.empty() && value.front() == '#') {
                ok = false;
                break;
            }
            // A short text beginning with "$" would read as a long-text header: it goes
            // out as a long text of one chunk, which every reader takes back as it is.
            if (value.size() <= kChunkLength && (value.empty() || value.front() != '$')) {
                start = out.Size();
                out.Put(key);
                out.Put('=');
                out.Put(value);
                out.EndLine(start, crypt);
                continue;
            }
            if (escape && v.bFileForm && EdgeFollowsBackslash(value, kChunkLength)) {
                // A stray backslash of a text read from a file would join the escape of
                // the chunk edge: the text goes out in its plain escaped form.
                valueBuf = ArcEscapeText(ArcUnescapeText(v.text));
                value = valueBuf;
            }
            ok = AppendLongText(out, key, value, !escape, crypt);
        }
        out.Put(std::string_view("\r\n", 2));
    }
    out.Release(text, size);
    return ok;
}

bool CVyArchive::BuildText(const std::string& fileName, std::string& header, std::unique_ptr<char[]>& body,
                           size_t& size)
{
    m_strFileName = fileName;
    if (!m_bKeepFileDate || m_strFileDate.empty())
        m_strFileDate = NowText();
    m_nCheckSum = m_bCheckSum ? CalcCheckSum() : 0;
    return WriteHeader(header) && WriteSections(body, size);
}

bool CVyArchive::WriteToText(std::string& out, const std::string& fileName)
{
    std::string header;
    std::unique_ptr<char[]> body;
    size_t size = 0;
    if (!BuildText(fileName, header, body, size))
        return false;
    out.reserve(header.size() + size);
    out.assign(header);
    out.append(body.get(), size);
    return true;
}

bool CVyArchive::Write(const char* path)
{
    const std::string oldName = m_strFileName, oldDate = m_strFileDate;
    const uint32_t oldSum = m_nCheckSum;
    auto restore = [&]() {
        m_strFileName = oldName;
        m_strFileDate = oldDate;
        m_nCheckSum = oldSum;
        return false;
    };

    if (!path) {
        std::string text;
        if (!WriteToText(text, kClipboardName))
            return restore();
        const std::string utf8 = platform::Cp1252ToUtf8(text);
        CClipboardHelper clip;
        if (!clip.SetData(kClipboardFormat, utf8.c_str(), utf8.size()))
            return restore();
        return true;
    }

    // The file is written beside the target and renamed over it, so a failed or
    // interrupted write never leaves a half-written archive in its place.
    // A path that is a link writes the file it names; anything but a regular file is
    // refused.
    const std::filesystem::path target(path);
    platform::CAtomicFile file;
    m_nWriteError = 0;
    if (!file.Open(target)) {
        m_nWriteError = file.GetError() != 0 ? file.GetError() : EIO;
        return restore();
    }
    std::string header;
    std::unique_ptr<char[]> body;
    size_t size = 0;
    // The "FileName" line names the file as the user gave it.
    if (!BuildText(target.filename().string(), header, body, size)) {
        file.Abandon();
        m_nWriteError = EINVAL;
        return restore();
    }
    if (!file.Write(header) || !file.Write(body.get(), size) || !file.Commit()) {
        m_nWriteError = file.GetError() != 0 ? file.GetError() : EIO;
        file.Abandon();
        return restore();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Reading

bool CVyArchive::Read(const char* path)
{
    if (path) {
        std::unique_ptr<char[]> buf;
        size_t size = 0;
        // A regular file only, of a size a project may have: a FIFO or a device would
        // wait or never end.
        m_nReadError = platform::ReadRegularFile(path, platform::kProjectFileLimit, buf, size, 1);
        if (m_nReadError != 0)
            return false;
        return ReadFrom(std::move(buf), size, false);
    }
    CClipboardHelper clip;
    size_t size = 0;
    const char* data = clip.GetData(kClipboardFormat, &size);
    if (!data)
        return false;
    const std::string text = platform::Utf8ToCp1252(std::string_view(data, size));
    clip.ReleaseData();
    return ReadFromText(text, true);
}

bool CVyArchive::ReadFromText(const std::string& text)
{
    return ReadFromText(text, false);
}

bool CVyArchive::ReadFromText(std::string_view text, bool bClipboard)
{
    std::unique_ptr<char[]> buf(new char[text.size() + 1]);
    if (!text.empty())
        std::memcpy(buf.get(), text.data(), text.size());
    return ReadFrom(std::move(buf), text.size(), bClipboard);
}

bool CVyArchive::ReadFrom(std::unique_ptr<char[]> text, size_t size, bool bClipboard)
{
    RemoveAll();
    char* data = text.get();
    m_bCutShort = size > 0 && data[size - 1] != '\n';
    if (size < kTag.size() || std::string_view(data, kTag.size()) != kTag)
        return false;
    CLineReader lines(data, data + kTag.size(), data + size);
    std::string_view line;
    lines.Next(line); // the rest of the tag line
    ResetHeader();

    bool sawCrypt = false;
    std::string_view key, value;
    while (lines.Next(line)) {
        SplitKeyValue(line, key, value);
        if (key == "FileType")
            m_strFileType = ArcFromFile(value);
        else if (key == "ToolVersion")
            m_strToolVersion = ArcFromFile(value);
        else if (key == "FileName")
            m_strFileName = ArcFromFile(value);
        else if (key == "FileDate")
            m_strFileDate = ArcFromFile(value);
        else if (key == "FileVersion")
            m_nFileVersion = static_cast<int>(LeadingNumber(value));
        else if (key == "CheckSum")
            m_nCheckSum = static_cast<uint32_t>(LeadingNumber(value));
        else if (key == "DataCrypt") {
            m_bDataCrypt = static_cast<int>(LeadingNumber(value));
            sawCrypt = true;
            break;
        }
    }
    if (!sawCrypt)
        return false;
    if (bClipboard && m_strFileName != kClipboardName)
        return false;

    // The sections view the text: it stays with them.
    const bool ok = ReadBody(lines);
    if (ok)
        m_ReadTexts.push_back(std::move(text));
    else
        RemoveAll();
    m_pCurSection = nullptr;
    m_strCurPath.clear();
    m_Stack.clear();
    return ok;
}

namespace {

// One put of a section as the reader found it: key and value in their file form (views
// into the text), or a block.
struct CReadPut
{
    enum EKind { Text, Block };
    EKind kind = Text;
    std::string_view key;
    std::string_view value; // the text, or a block's marker "#<length>;<width>"
    size_t nBlock = 0;
};

} // namespace

bool CVyArchive::ReadBody(CLineReader& lines)
{
    const bool crypt = m_bDataCrypt != 0;
    const bool escapeOff = m_bEscape == 0;
    // Text without bytes above 127 is the same in 1252 and UTF-8: a plain file is checked
    // once as a whole, scrambled lines one by one.
    const bool ascii = !crypt && lines.bAscii;
    std::string keyBuf, valueBuf;
    auto fromFile = [ascii](std::string_view s, std::string& buffer) { return ascii ? s : ArcFromFileView(s, buffer); };
    auto nextLine = [&](std::string_view& out) {
        char* p = nullptr;
        size_t n = 0;
        if (!lines.Next(p, n))
            return false;
        if (crypt)
            ScrambleArchiveText(p, n);
        out = std::string_view(p, n);
        return true;
    };

    // A section's lines are read first, then its puts made at once: the section's lists
    // are then sized once, and the reader's lists serve every section.
    std::vector<CReadPut> puts;
    std::vector<std::vector<uint8_t>> blocks;
    // What the section will store: the "#<length>" of blocks and long texts that begin
    // with "#" (held with "\043"). Keys and texts converted to UTF-8 are stored as well;
    // the store grows for them.
    size_t storeBytes = 0;
    auto putAll = [&]() {
        CVyArcSection& sec = *m_pCurSection;
        sec.Reserve(puts.size(), storeBytes);
        for (const CReadPut& put : puts) {
            // In a plain ASCII file keys and texts stay views into the text.
            const std::string_view name = fromFile(put.key, keyBuf);
            const unsigned keepKey = ascii || lines.Holds(name) ? CVyArcSection::kKeepKey : 0u;
            switch (put.kind) {
            case CReadPut::Text: {
                const std::string_view held = fromFile(put.value, valueBuf);
                sec.PutValue(name, held, true, !escapeOff,
                             keepKey | (ascii || lines.Holds(held) ? CVyArcSection::kKeepText : 0u));
                break;
            }
            case CReadPut::Block:
                sec.PutFileBlock(name, put.value, std::move(blocks[put.nBlock]), keepKey | CVyArcSection::kKeepText);
                break;
            }
        }
    };

    std::string_view line, row, key, value, rkey, rvalue;
    for (;;) {
        puts.clear();
        blocks.clear();
        storeBytes = 0;
        std::string_view path;
        bool sectionFollows = false;
        while (nextLine(line)) {
            const std::string_view l = platform::Trim(line);
            if (l.empty() || l.front() == ';')
                continue;
            if (l.front() == '[') {
                path = l.substr(1);
                if (!path.empty() && path.back() == ']')
                    path.remove_suffix(1);
                sectionFollows = true;
                break;
            }
            SplitKeyValue(l, key, value);
            // key views its line in the buffer, which stays as it is while the rows of a
            // block or long text are read.

            if (!value.empty() && value.front() == '#') {
                // Binary block: "#<length>;<row width>", then rows "<key>#<offset>=<hex>".
                const std::string_view sizes = value.substr(1);
                const size_t semi = sizes.find(';');
                long long len = 0, width = 0;
                if (semi == std::string_view::npos || !ParseCount(sizes.substr(0, semi), len) ||
                    !ParseCount(sizes.substr(semi + 1), width))
                    return false;
                if (len < 1 || len > static_cast<long long>(kMaxReadBinary))
                    return false;
                const auto total = static_cast<size_t>(len);
                std::vector<uint8_t> block(total, 0);
                size_t decoded = 0;
                const bool keyHasMark = key.find('#') != std::string_view::npos;
                std::string_view at;
                while (decoded < total) {
                    if (!nextLine(row))
                        return false;
                    SplitKeyValue(row, rkey, rvalue);
                    if (!IsRowOf(rkey, key, keyHasMark, '#', at))
                        return false;
                    size_t offset = 0;
                    if (!ParseHexOffset(at, offset) || offset >= total)
                        return false;
                    // Hex pairs up to the end of the row, of what is left to decode, or of
                    // the block; a row that runs past the block has its next pair checked
                    // and the rest cut.
                    const size_t pairs = rvalue.size() / 2;
                    const size_t n = std::min({pairs, total - decoded, total - offset});
                    for (size_t k = 0; k < n; ++k) {
                        const int hi = platform::HexDigitValue(rvalue[2 * k]);
                        const int lo = platform::HexDigitValue(rvalue[2 * k + 1]);
                        if ((hi | lo) < 0)
                            return false;
                        block[offset + k] = static_cast<uint8_t>(hi * 16 + lo);
                    }
                    offset += n;
                    decoded += n;
                    if (n < pairs && decoded < total &&
                        (platform::HexDigitValue(rvalue[2 * n]) | platform::HexDigitValue(rvalue[2 * n + 1])) < 0)
                        return false;
                }
                blocks.push_back(std::move(block));
                puts.push_back({CReadPut::Block, key, value, blocks.size() - 1});
                storeBytes += 24;
                continue;
            }

            if (!value.empty() && value.front() == '$') {
                long long count = 0;
                if (!ParseCount(value.substr(1), count) || count < 1 || count > kMaxLongTextChunks)
                    return false;
                // The chunks are joined in place: each is moved to the end of the text so
                // far, which starts where the first chunk stands (the text is never
                // longer than its chunks, and what it covers has been read).
                char* text = nullptr;
                size_t length = 0;
                auto append = [&](std::string_view bytes) {
                    if (!bytes.empty())
                        std::memmove(text + length, bytes.data(), bytes.size());
                    length += bytes.size();
                };
                const bool keyHasMark = key.find('$') != std::string_view::npos;
                std::string_view number;
                for (long long c = 0; c < count; ++c) {
                    if (!nextLine(row))
                        return false;
                    SplitKeyValue(row, rkey, rvalue);
                    if (!IsRowOf(rkey, key, keyHasMark, '$', number))
                        return false;
                    if (!text && !rvalue.empty())
                        text = const_cast<char*>(rvalue.data()); // the text is ours to change
                    if (escapeOff) {
                        // Without escaping nothing else decodes the chunk edges' escapes.
                        if (rvalue.substr(0, kEdgeBlank.size()) == kEdgeBlank) {
                            append(" ");
                            rvalue.remove_prefix(kEdgeBlank.size());
                        }
                        if (rvalue.size() >= 4) {
                            if (const char white = EndMarker(rvalue.substr(rvalue.size() - 4))) {
                                append(rvalue.substr(0, rvalue.size() - 4));
                                append(std::string_view(&white, 1));
                                continue;
                            }
                        }
                    }
                    append(rvalue);
                }
                const std::string_view joined(text, length);
                puts.push_back({CReadPut::Text, key, joined});
                if (length > 0 && text[0] == '#')
                    storeBytes += length + 3;
                continue;
            }

            puts.push_back({CReadPut::Text, key, value});
        }
        if (m_pCurSection)
            putAll();
        if (!sectionFollows)
            return true;
        OpenSection(fromFile(path, keyBuf));
    }
}

// ---------------------------------------------------------------------------------------
// Clipboard peek

bool CVyArchive::PeekClipboard(const char* fileType, std::string* date)
{
    CClipboardHelper clip;
    size_t size = 0;
    const char* data = clip.GetData(kClipboardFormat, &size);
    if (!data)
        return false;
    const std::string head = platform::Utf8ToCp1252(std::string_view(data, std::min(size, kPeekBytes)));
    clip.ReleaseData();
    if (head.size() < kTag.size() || !platform::EqualsNoCase(std::string_view(head).substr(0, kTag.size()), kTag))
        return false;
    CTextFile mem;
    mem.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
    mem.SetMemoryData(head);
    bool isClipboard = false;
    std::string line;
    std::string_view key, value;
    while (mem.ReadString(line)) {
        SplitKeyValue(line, key, value);
        if (platform::EqualsNoCase(key, "FileName")) {
            if (platform::EqualsNoCase(value, kClipboardName))
                isClipboard = true;
        } else if (platform::EqualsNoCase(key, "FileType")) {
            if (fileType && !platform::EqualsNoCase(ArcFromFile(value), fileType))
                return false;
        } else if (platform::EqualsNoCase(key, "FileDate")) {
            if (date)
                *date = ArcFromFile(value);
            return isClipboard;
        } else if (platform::EqualsNoCase(key, "DataCrypt")) {
            return false;
        }
    }
    return false;
}
