// CVyArchive: the archive text format: writing, reading, the checksum and the peek at
// the clipboard.
#include "devmodel/vyarchive.h"

#include "devmodel/arctext.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/crc.h"
#include "devmodel/scramble.h"
#include "devmodel/textfile.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::string_view kTag = "[VyArcHdr]";
constexpr std::string_view kHashCode = "\\043";
constexpr size_t kPeekBytes = 1024;

// Splits at the first "=": the key stripped at both ends, the value at its end only.
void SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        key = platform::Trim(line);
        value = {};
        return;
    }
    key = platform::Trim(line.substr(0, eq));
    value = platform::TrimRight(line.substr(eq + 1));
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

void CrcText(uint32_t& crc, std::string_view utf8)
{
    const std::string bytes = ArcToFile(utf8);
    crc = CrcUpdate(crc, bytes.data(), static_cast<int>(bytes.size()));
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

// A line feed inside a path, key or text written as it stands would end its line early
// and let the rest read back as lines of their own: such an archive is not written.
bool HoldsLineFeed(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

// Writes one body line (scrambled when asked) and its line end.
void PutLine(CTextFile& file, std::string& line, bool crypt)
{
    if (crypt)
        ScrambleArchiveText(line);
    line += '\n';
    file.Write(line.data(), line.size());
}

// Logged put i of a section in the form a put holds it (a leading "#" as "\043"), so it
// is written as the value it was.
const CVyArcSection::CValue& LogItem(const CVyArcSection& sec, size_t i, CVyArcSection::CValue& item)
{
    const std::string& given = sec.GetLogValue(i);
    item.text = !given.empty() && given.front() == '#' ? std::string(kHashCode) + given.substr(1) : given;
    return item;
}

} // namespace

uint32_t CVyArchive::CalcCheckSum() const
{
    uint32_t crc = 0xFFFFFFFFu;
    CrcText(crc, m_strFileType);
    AppendLe32(crc, static_cast<uint32_t>(m_nFileVersion));
    CrcText(crc, m_strToolVersion);
    CrcText(crc, m_strFileName);
    CrcText(crc, m_strFileDate);
    AppendLe32(crc, static_cast<uint32_t>(m_bDataCrypt));
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        CrcText(crc, m_Paths[s]);
        const CVyArcSection& sec = *m_Sections[s];
        for (size_t i = 0; i < sec.GetCount(); ++i) {
            const CVyArcSection::CValue& v = sec.GetEntry(i);
            if (v.IsBinary())
                crc = CrcUpdate(crc, v.block->data(), static_cast<int>(v.block->size()));
            else
                CrcText(crc, v.text);
        }
    }
    return crc;
}

// ---------------------------------------------------------------------------------------
// Writing

bool CVyArchive::WriteHeader(CTextFile& file)
{
    std::string h;
    h.reserve(256);
    h += kTag;
    h += "\nFileType=" + ArcToFile(m_strFileType);
    h += "\nFileVersion=" + platform::FormatLong(m_nFileVersion);
    h += "\nToolVersion=" + ArcToFile(m_strToolVersion);
    h += "\nFileName=" + ArcToFile(m_strFileName);
    h += "\nFileDate=" + ArcToFile(m_strFileDate);
    h += "\nCheckSum=" + platform::FormatLong(m_nCheckSum);
    h += "\nDataCrypt=" + platform::FormatLong(m_bDataCrypt);
    h += "\n\n";
    return file.Write(h.data(), h.size());
}

bool CVyArchive::WriteSections(CTextFile& file)
{
    const bool crypt = m_bDataCrypt != 0;
    std::string line;
    line.reserve(256);
    for (size_t s = 0; s < m_Sections.size(); ++s) {
        if (HoldsLineFeed(m_Paths[s]))
            return false;
        line = "[" + ArcToFile(m_Paths[s]) + "]";
        PutLine(file, line, crypt);
        CVyArcSection& sec = *m_Sections[s];
        sec.RewindEntries();
        // With the item-log switch every logged put goes out, repeated keys included.
        const bool items = m_bWriteItemLog != 0;
        const size_t count = items ? sec.GetLogCount() : sec.GetCount();
        CVyArcSection::CValue item;
        for (size_t i = 0; i < count; ++i) {
            const std::string key = ArcToFile(items ? sec.GetLogName(i) : sec.GetName(i));
            if (HoldsLineFeed(key))
                return false;
            const CVyArcSection::CValue& v = items ? LogItem(sec, i, item) : sec.GetEntry(i);
            if (v.IsBinary()) {
                const std::vector<uint8_t>& block = *v.block;
                line = key + "=#" + std::to_string(block.size()) + ";32";
                PutLine(file, line, crypt);
                static const char kHex[] = "0123456789ABCDEF";
                for (size_t off = 0; off < block.size(); off += 32) {
                    line = key + "#" + platform::FormatHex(off, 4) + "=";
                    const size_t end = std::min(block.size(), off + 32);
                    for (size_t b = off; b < end; ++b) {
                        line += kHex[block[b] >> 4];
                        line += kHex[block[b] & 15];
                    }
                    PutLine(file, line, crypt);
                }
                continue;
            }
            std::string text;
            if (m_bEscape && v.bFileForm) {
                text = ArcToFile(v.text); // read with escaping on: still escaped
            } else if (m_bEscape) {
                // A held "\043" is itself the escape of "#": it is written as it stands.
                if (v.text.compare(0, kHashCode.size(), kHashCode) == 0)
                    text = std::string(kHashCode) + ArcEscapeText(std::string_view(v.text).substr(kHashCode.size()));
                else
                    text = ArcEscapeText(v.text);
            } else {
                text = ArcToFile(v.text);
            }
            if (HoldsLineFeed(text))
                return false;
            // A short text beginning with "$" would read as a long-text header: it goes
            // out as a long text of one chunk, which every reader takes back as it is.
            if (text.size() <= kChunkLength && (text.empty() || text.front() != '$')) {
                line = key + "=" + text;
                PutLine(file, line, crypt);
                continue;
            }
            const size_t chunks = (text.size() + kChunkLength - 1) / kChunkLength;
            if (chunks > static_cast<size_t>(kMaxLongTextChunks))
                return false;
            line = key + "=$" + std::to_string(chunks);
            PutLine(file, line, crypt);
            for (size_t c = 0; c < chunks; ++c) {
                std::string chunk = text.substr(c * kChunkLength, kChunkLength);
                if (chunk.back() == ' ')
                    chunk.replace(chunk.size() - 1, 1, "\\040");
                if (chunk.front() == ' ')
                    chunk.replace(0, 1, "\\040");
                line = key + "$" + std::to_string(c + 1) + "=" + chunk;
                PutLine(file, line, crypt);
            }
        }
        file.Write("\n", 1);
    }
    return true;
}

void CVyArchive::SetWriteHeader(const std::string& fileName)
{
    m_strFileName = fileName;
    if (!m_bKeepFileDate || m_strFileDate.empty())
        m_strFileDate = NowText();
    m_nCheckSum = m_bCheckSum ? CalcCheckSum() : 0;
}

bool CVyArchive::WriteToText(std::string& out, const std::string& fileName)
{
    SetWriteHeader(fileName);
    CTextFile mem;
    mem.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
    if (!WriteHeader(mem) || !WriteSections(mem))
        return false;
    out = mem.MemoryData();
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

    // The file is written beside the target and renamed over it, so a failed write
    // never leaves a half-written archive in its place.
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path temp = target.string() + ".tmp~" + std::to_string(::getpid());
    CTextFile file;
    if (!file.Open(temp.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText))
        return restore();
    SetWriteHeader(target.filename().string());
    const bool ok = WriteHeader(file) && WriteSections(file) && file.Flush() && !file.WriteFailed();
    file.Close();
    std::error_code ec;
    if (ok) {
        // A file that is replaced keeps its access rights.
        const fs::file_status old = fs::status(target, ec);
        if (!ec && fs::exists(old))
            fs::permissions(temp, old.permissions(), ec);
        ec.clear();
        fs::rename(temp, target, ec);
    }
    if (!ok || ec) {
        fs::remove(temp, ec);
        return restore();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Reading

bool CVyArchive::Read(const char* path)
{
    CTextFile file;
    if (path) {
        if (!file.Open(path, CTextFile::modeRead | CTextFile::typeText))
            return false;
        return ReadFrom(file, false);
    }
    CClipboardHelper clip;
    size_t size = 0;
    const char* data = clip.GetData(kClipboardFormat, &size);
    if (!data)
        return false;
    file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
    file.SetMemoryData(platform::Utf8ToCp1252(std::string_view(data, size)));
    clip.ReleaseData();
    return ReadFrom(file, true);
}

bool CVyArchive::ReadFromText(const std::string& text)
{
    CTextFile file;
    file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
    file.SetMemoryData(text);
    return ReadFrom(file, false);
}

bool CVyArchive::ReadFrom(CTextFile& file, bool bClipboard)
{
    RemoveAll();
    char tag[kTag.size()];
    if (file.Read(tag, sizeof tag) != sizeof tag || std::string_view(tag, sizeof tag) != kTag)
        return false;
    std::string line;
    file.ReadString(line); // the rest of the tag line
    ResetHeader();

    bool sawCrypt = false;
    std::string_view key, value;
    while (file.ReadString(line)) {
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

    const bool ok = ReadBody(file);
    file.Close();
    if (!ok)
        RemoveAll();
    m_pCurSection = nullptr;
    m_strCurPath.clear();
    m_Stack.clear();
    return ok;
}

bool CVyArchive::ReadBody(CTextFile& file)
{
    const bool crypt = m_bDataCrypt != 0;
    std::string line, row, keyBuf, valueBuf;
    std::string_view key, value, rkey, rvalue;
    auto nextLine = [&](std::string& out) {
        if (!file.ReadString(out))
            return false;
        if (crypt)
            ScrambleArchiveText(out);
        return true;
    };

    while (nextLine(line)) {
        const std::string_view l = platform::Trim(line);
        if (l.empty() || l.front() == ';')
            continue;
        if (l.front() == '[') {
            std::string_view path = l.substr(1);
            if (!path.empty() && path.back() == ']')
                path.remove_suffix(1);
            OpenSection(ArcFromFile(path));
            continue;
        }
        SplitKeyValue(l, key, value);
        // key views line, which stays as it is while the rows of a block or long text
        // are read into row.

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
            while (decoded < total) {
                if (!nextLine(row))
                    return false;
                SplitKeyValue(row, rkey, rvalue);
                const size_t hash = rkey.find('#');
                if (hash == std::string_view::npos || rkey.substr(0, hash) != key)
                    return false;
                size_t offset = 0;
                if (!ParseHexOffset(rkey.substr(hash + 1), offset) || offset >= total)
                    return false;
                for (size_t p = 0; p + 1 < rvalue.size() && decoded < total; p += 2) {
                    const int hi = platform::HexDigitValue(rvalue[p]), lo = platform::HexDigitValue(rvalue[p + 1]);
                    if (hi < 0 || lo < 0)
                        return false;
                    if (offset >= total)
                        break; // the row runs past the block: the rest is cut
                    block[offset++] = static_cast<uint8_t>(hi * 16 + lo);
                    ++decoded;
                }
            }
            if (m_pCurSection) {
                const std::string name = ArcFromFile(key);
                m_pCurSection->PutValue(name, value, false);
                m_pCurSection->PutBlock(name, std::move(block));
            }
            continue;
        }

        if (!value.empty() && value.front() == '$') {
            long long count = 0;
            if (!ParseCount(value.substr(1), count) || count < 1 || count > kMaxLongTextChunks)
                return false;
            std::string text;
            for (long long c = 0; c < count; ++c) {
                if (!nextLine(row))
                    return false;
                SplitKeyValue(row, rkey, rvalue);
                const size_t dollar = rkey.find('$');
                if (dollar == std::string_view::npos || rkey.substr(0, dollar) != key)
                    return false;
                text += rvalue;
            }
            if (m_pCurSection)
                m_pCurSection->PutValue(ArcFromFileView(key, keyBuf), ArcFromFileView(text, valueBuf), true,
                                        m_bEscape != 0);
            continue;
        }

        if (m_pCurSection)
            m_pCurSection->PutValue(ArcFromFileView(key, keyBuf), ArcFromFileView(value, valueBuf), true,
                                    m_bEscape != 0);
    }
    return true;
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
