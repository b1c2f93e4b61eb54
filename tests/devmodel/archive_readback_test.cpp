// Archives read back as written: what the writer cannot give back through the reader it
// refuses, white space at the edges of long-text chunks survives, random archives that
// are written read back equal; and the fast paths of escaping, checksum and scrambler
// give what the plain rules give.
#include "archive_test_util.h"
#include "devmodel/arctext.h"
#include "devmodel/crc.h"
#include "devmodel/scramble.h"
#include "devmodel/vyarchive.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <regex>

using namespace archivetest;

namespace {

// The text without the date of writing and the checksum, which covers the date.
std::string WithoutDate(const std::string& text)
{
    return std::regex_replace(text, std::regex("FileDate=[^\r]*\r\nCheckSum=[^\r]*\r\n"), "FileDate=\r\nCheckSum=\r\n");
}

TEST(ArchiveWrite, WhatWouldNotReadBackIsRefusedAndTheOldFileKept)
{
    struct Case
    {
        const char* name;
        std::function<void(CVyArchive&)> fill;
    };
    const std::string longText(100, 'x');
    const uint8_t bytes[3] = {1, 2, 3};
    const Case cases[] = {
        // The rows of a long text and of a block are told from their key by the first
        // "$" and "#" in it.
        {"key with $ and a long text", [&](CVyArchive& a) { a.PutString("a$b", longText); }},
        {"key with $ and a text beginning with $", [&](CVyArchive& a) { a.PutString("a$b", "$5"); }},
        {"key with # and a binary value", [&](CVyArchive& a) { a.PutBinary("a#b", bytes, 3); }},
        {"key with =", [&](CVyArchive& a) { a.PutString("a=b", "v"); }},
        {"key beginning with [", [&](CVyArchive& a) { a.PutString("[a", "v"); }},
        {"key beginning with ;", [&](CVyArchive& a) { a.PutString(";a", "v"); }},
        {"key with a blank at its end", [&](CVyArchive& a) { a.PutString("a ", "v"); }},
        {"key with a tab at its start", [&](CVyArchive& a) { a.PutString("\ta", "v"); }},
        {"key with a zero byte", [&](CVyArchive& a) { a.PutString(std::string("a\0b", 3), "v"); }},
        // Keys and paths are stored in code page 1252; one holding a character outside
        // it would come back as another key.
        {"key with a character outside code page 1252", [&](CVyArchive& a) { a.PutString("Key\xCB\xB4X", "v"); }},
        {"path with a character outside code page 1252", [&](CVyArchive& a) { a.OpenSection("\\\xCE\xA9"); }},
        {"text with a zero byte", [&](CVyArchive& a) { a.PutString("k", std::string("a\0b", 3)); }},
        {"text held with a leading #", [&](CVyArchive& a) { a.PutRawString("k", "#12;32"); }},
        {"path ..",
         [&](CVyArchive& a) {
             a.OpenSection("NoBackslash");
             a.OpenSection("..");
         }},
        {"path with a zero byte", [&](CVyArchive& a) { a.OpenSection(std::string("\\a\0b", 4)); }},
        // Without escaping, the reader decodes these four characters at a chunk edge.
        {"chunk beginning like an edge escape",
         [&](CVyArchive& a) { a.PutString("k", std::string(64, 'x') + "\\040" + std::string(10, 'y')); }},
        {"chunk ending like an edge escape",
         [&](CVyArchive& a) { a.PutString("k", std::string(60, 'x') + "\\011" + std::string(10, 'y')); }},
        {"header text with a line feed", [&](CVyArchive& a) { a.m_strToolVersion = "1.0\n[\\Planted]"; }},
    };
    const auto path = TempDir() / "refused.arc";
    for (const Case& c : cases) {
        WriteAll(path, "old content");
        CVyArchive a;
        a.OpenSection("\\S");
        a.PutString("Before", "kept");
        c.fill(a);
        EXPECT_FALSE(a.Write(path.c_str())) << c.name;
        EXPECT_EQ(ReadAll(path), "old content") << c.name;
        std::string text;
        EXPECT_FALSE(a.WriteToText(text, "mem.arc")) << c.name;
    }

    // The same characters where the reader takes them back.
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutString("a$b", "short");
    a.PutString("a#b", longText);
    a.PutBinary("a$c", bytes, 3);
    a.PutString("k", std::string(64, 'x') + "\\012" + std::string(10, 'y'));
    ASSERT_TRUE(a.Write(path.c_str()));
    CVyArchive b;
    ASSERT_TRUE(b.Read(path.c_str()));
    ASSERT_TRUE(b.EnterSection("\\S"));
    std::string v;
    ASSERT_TRUE(b.GetString("a$b", v));
    EXPECT_EQ(v, "short");
    ASSERT_TRUE(b.GetString("a#b", v));
    EXPECT_EQ(v, longText);
    uint8_t back[3] = {};
    size_t len = 0;
    ASSERT_TRUE(b.GetBinary("a$c", back, sizeof back, len));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), len), "\x01\x02\x03");
    ASSERT_TRUE(b.GetString("k", v));
    EXPECT_EQ(v, std::string(64, 'x') + "\\012" + std::string(10, 'y'));
}

TEST(ArchiveWrite, WhiteSpaceAtChunkEdgesReadsBack)
{
    const char whites[] = {' ', '\t', '\v', '\f', '\r'};
    const auto path = TempDir() / "edges.arc";
    for (int escape = 0; escape < 2; ++escape) {
        for (const char w : whites) {
            const std::string x(63, 'x');
            const std::string texts[] = {
                x + w + "tail",                      // last character of the first chunk
                x + "y" + w + "tail",                // first character of the second chunk
                x + "yy" + std::string(62, 'z') + w, // last character of the text
                x + w + w + w,                       // both edges of the last chunk
                std::string(200, w),                 // nothing but white space
            };
            CVyArchive a;
            a.m_bEscape = escape;
            a.OpenSection("\\S");
            for (size_t i = 0; i < std::size(texts); ++i)
                a.PutString("T" + std::to_string(i), texts[i]);
            ASSERT_TRUE(a.Write(path.c_str())) << escape << " " << int(w);
            CVyArchive b;
            b.m_bEscape = escape;
            ASSERT_TRUE(b.Read(path.c_str()));
            ASSERT_TRUE(b.EnterSection("\\S"));
            for (size_t i = 0; i < std::size(texts); ++i) {
                std::string v;
                ASSERT_TRUE(b.GetString("T" + std::to_string(i), v));
                EXPECT_EQ(v, texts[i]) << "escape " << escape << ", character " << int(w) << ", text " << i;
            }
        }
    }
}

TEST(ArchiveWrite, TextReadWithAStrayBackslashKeepsItsMeaningInChunks)
{
    // Escaped text from another writer may hold a backslash that starts no escape (it
    // stays a backslash). Cut into chunks, the escape of an edge blank after it must not
    // join it.
    const std::string lines[] = {
        "T=" + std::string(63, 'a') + "\\ b",       // blank first in the second chunk
        "T=" + std::string(62, 'a') + "\\ zz",      // blank last in the first chunk
        "T=" + std::string(62, 'a') + "\\\\ zz",    // an escaped backslash before it
        "T=" + std::string(62, 'a') + "\\\t\\ zzz", // a raw tab, then the stray one
    };
    const auto path = TempDir() / "stray.arc";
    for (const std::string& line : lines) {
        WriteAll(path, Header("stray.arc") + "[\\S]\r\n" + line + "\r\n");
        CVyArchive a;
        a.m_bEscape = 1;
        ASSERT_TRUE(a.Read(path.c_str()));
        ASSERT_TRUE(a.EnterSection("\\S"));
        std::string first;
        ASSERT_TRUE(a.GetString("T", first));
        ASSERT_TRUE(a.Write(path.c_str()));
        CVyArchive b;
        b.m_bEscape = 1;
        ASSERT_TRUE(b.Read(path.c_str()));
        ASSERT_TRUE(b.EnterSection("\\S"));
        std::string v;
        ASSERT_TRUE(b.GetString("T", v));
        EXPECT_EQ(v, first) << line;
    }
}

// Random archives: sections, keys and values of every kind, with the odd character the
// writer has to escape, protect or refuse.
class CRandomArchive
{
public:
    explicit CRandomArchive(uint32_t seed) : m_rng(seed) {}

    struct CEntry
    {
        std::string key;
        std::string text;
        std::vector<uint8_t> bytes; // a binary value when not empty
    };
    struct CSection
    {
        std::string path;
        std::vector<CEntry> entries;
    };

    // Fills the archive; what was put, by section, comes back in sections.
    void Fill(CVyArchive& a, std::vector<CSection>& sections)
    {
        sections.clear();
        const int count = 1 + Below(4);
        for (int s = 0; s < count; ++s) {
            std::string path = Chance(2) ? ".." : "\\" + Name(1 + Below(12));
            a.OpenSection(path);
            path = a.GetCurrentPath();
            auto found = std::find_if(sections.begin(), sections.end(),
                                      [&](const CSection& x) { return platform::EqualsNoCase(x.path, path); });
            if (found == sections.end()) {
                sections.push_back({path, {}});
                found = sections.end() - 1;
            }
            const int keys = Below(8);
            for (int k = 0; k < keys; ++k) {
                CEntry e;
                e.key = Name(Below(10));
                const int kind = Below(10);
                if (kind == 0) {
                    e.bytes.resize(1 + static_cast<size_t>(Below(80)));
                    for (auto& b : e.bytes)
                        b = static_cast<uint8_t>(m_rng());
                    a.PutBinary(e.key, e.bytes.data(), e.bytes.size());
                } else {
                    e.text = Text(kind <= 2 ? 65 + Below(300) : Below(50), a.m_bEscape != 0);
                    a.PutString(e.key, e.text);
                }
                auto same = std::find_if(found->entries.begin(), found->entries.end(),
                                         [&](const CEntry& x) { return platform::EqualsNoCase(x.key, e.key); });
                if (same == found->entries.end()) {
                    found->entries.push_back(e);
                } else {
                    same->text = e.text;
                    same->bytes = e.bytes;
                }
            }
        }
    }

private:
    int Below(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    // A 1252 character as UTF-8: mostly letters and digits, now and then one of the
    // characters the format treats specially.
    std::string Char(bool name)
    {
        static const std::string kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:-_()";
        static const std::string kSpecial = "\\\"'?#$=[];\t\v\f\r\x01\x7F";
        if (!Chance(name ? 2 : 6))
            return std::string(1, kPlain[static_cast<size_t>(Below(static_cast<int>(kPlain.size())))]);
        if (Chance(30))
            return platform::Cp1252ToUtf8(std::string(1, static_cast<char>(0x80 + Below(128))));
        return std::string(1, kSpecial[static_cast<size_t>(Below(static_cast<int>(kSpecial.size())))]);
    }

    std::string Name(int length)
    {
        std::string s;
        for (int i = 0; i < length; ++i)
            s += Char(true);
        if (Chance(1)) // refused
            s.insert(static_cast<size_t>(Below(static_cast<int>(s.size()) + 1)), "\n");
        return s;
    }

    std::string Text(int length, bool escape)
    {
        std::vector<std::string> chars;
        for (int i = 0; i < length; ++i)
            chars.push_back(Char(false));
        if (Chance(5))
            chars.insert(chars.begin() + Below(static_cast<int>(chars.size()) + 1), "\\040");
        if (Chance(2)) // written escaped, or refused
            chars.insert(chars.begin() + Below(static_cast<int>(chars.size()) + 1), "\n");
        std::string s;
        for (const std::string& c : chars)
            s += c;
        // Not what the tests look at: a text of one line loses white space at its end
        // (fixed-length texts are padded again after reading), and a text beginning with
        // "\043" is the stored form of one beginning with "#".
        if (s.size() <= CVyArchive::kChunkLength) {
            const std::string lost = escape ? " " : " \t\v\f\r";
            while (!s.empty() && lost.find(s.back()) != std::string::npos)
                s.pop_back();
        }
        if (s.compare(0, 4, "\\043") == 0)
            s[0] = 'x';
        return s;
    }

    std::mt19937 m_rng;
};

TEST(ArchiveRoundTrip, RandomArchivesThatAreWrittenReadBackEqual)
{
    int written = 0;
    constexpr int kArchives = 800;
    for (int n = 0; n < kArchives; ++n) {
        CRandomArchive gen(static_cast<uint32_t>(1000 + n));
        CVyArchive a;
        a.m_bEscape = n % 2;
        a.m_bDataCrypt = (n / 2) % 2;
        a.m_bCheckSum = 1;
        std::vector<CRandomArchive::CSection> put;
        gen.Fill(a, put);
        std::string first;
        if (!a.WriteToText(first, "random.arc"))
            continue;
        ++written;

        CVyArchive b;
        b.m_bEscape = a.m_bEscape;
        b.m_bCheckSum = 1;
        ASSERT_TRUE(b.ReadFromText(first)) << "archive " << n;
        // Read with escaping on, texts are held escaped, and the checksum covers held texts.
        if (!a.m_bEscape) {
            EXPECT_EQ(b.m_nCheckSum, b.CalcCheckSum()) << "archive " << n;
        }
        ASSERT_EQ(b.GetSectionCount(), put.size()) << "archive " << n;
        for (size_t s = 0; s < put.size(); ++s) {
            EXPECT_EQ(b.GetSectionPath(s), put[s].path) << "archive " << n;
            const CVyArcSection& sec = *b.GetSection(s);
            ASSERT_EQ(sec.GetCount(), put[s].entries.size()) << "archive " << n << ", section " << s;
            ASSERT_TRUE(b.EnterSection(b.GetSectionPath(s)));
            for (size_t i = 0; i < put[s].entries.size(); ++i) {
                const auto& e = put[s].entries[i];
                EXPECT_EQ(sec.GetName(i), e.key) << "archive " << n;
                if (!e.bytes.empty()) {
                    std::vector<uint8_t> bytes(e.bytes.size() + 1);
                    size_t len = 0;
                    ASSERT_TRUE(b.GetBinary(e.key, bytes.data(), bytes.size(), len)) << "archive " << n;
                    bytes.resize(len);
                    EXPECT_EQ(bytes, e.bytes) << "archive " << n << ", key " << e.key;
                } else {
                    std::string v;
                    ASSERT_TRUE(b.GetString(e.key, v)) << "archive " << n;
                    EXPECT_EQ(v, e.text) << "archive " << n << ", key " << e.key;
                }
            }
        }
        // What was read is written again byte for byte (with escaping on, edge escapes
        // stay in the held text and may move to other chunks).
        std::string second;
        ASSERT_TRUE(b.WriteToText(second, "random.arc")) << "archive " << n;
        if (!a.m_bEscape) {
            EXPECT_EQ(WithoutDate(second), WithoutDate(first)) << "archive " << n;
        }
    }
    // Most archives hold nothing the writer refuses, some do.
    EXPECT_GT(written, kArchives / 2);
    EXPECT_LT(written, kArchives * 9 / 10);

    // And through a file.
    CRandomArchive gen(7);
    CVyArchive a;
    std::vector<CRandomArchive::CSection> put;
    do {
        a.RemoveAll();
        gen.Fill(a, put);
    } while (!a.Write((TempDir() / "random.arc").c_str()));
    std::string text;
    ASSERT_TRUE(a.WriteToText(text, "random.arc"));
    EXPECT_EQ(WithoutDate(ReadAll(TempDir() / "random.arc")), WithoutDate(text));
}

TEST(ArcText, EscapingAppendsWhatTheEscapeRulesGive)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 3000; ++n) {
        std::string bytes(rng() % 90, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 4 ? 32 + rng() % 95 : rng());
        const std::string utf8 = platform::Cp1252ToUtf8(bytes);
        std::string out = "prefix";
        ArcAppendEscaped(out, utf8);
        ASSERT_EQ(out, "prefix" + ArcEscapeText(utf8)) << n;
        std::string direct(4 * utf8.size(), '\0');
        direct.resize(ArcEscapeTo(direct.data(), utf8));
        ASSERT_EQ(direct, ArcEscapeText(utf8)) << n;
        ASSERT_EQ(ArcToFile(utf8), bytes);
        ASSERT_EQ(ArcUnescapeText(ArcEscapeText(utf8)), utf8);
    }
    // Text that is not valid UTF-8, characters outside code page 1252, the controls
    // U+0080 to U+009F and 1252 letters outside Latin-1 are escaped as the conversion
    // reads them.
    for (const std::string text : {"a\xC3(b\xFF", "\xC3\xBC\xC3", "x\xC2\x85y", "\xE2\x82\xAC 5 \xC3\xA4",
                                   "\xE4\xB8\xAD\xC3\xBC", "\xF0\x9F\x98\x80!"}) {
        std::string out;
        ArcAppendEscaped(out, text);
        EXPECT_EQ(out, ArcEscapeText(text));
        std::string direct(4 * text.size(), '\0');
        direct.resize(ArcEscapeTo(direct.data(), text));
        EXPECT_EQ(direct, ArcEscapeText(text));
    }
}

// The header of a large archive carries the checksum of what was written (file name and
// date included), and the text reads back to it.
TEST(ArchiveChecksum, ALargeArchiveCarriesTheChecksumOfWhatIsWritten)
{
    CVyArchive a;
    a.m_bEscape = 1;
    a.m_bCheckSum = 1;
    const uint8_t bytes[40] = {1, 2, 3, 250};
    for (int s = 0; s < 40; ++s) {
        a.OpenSection("\\Devices\\Device" + std::to_string(s));
        for (int k = 0; k < 150; ++k)
            a.PutString("K" + std::to_string(k), "K\xC3\xBChlung " + std::to_string(s * k) + std::string(k % 90, 'x'));
        a.PutBinary("Image", bytes, sizeof bytes);
    }
    std::string text;
    ASSERT_TRUE(a.WriteToText(text, "large.arc"));
    const uint32_t sum = a.CalcCheckSum();
    EXPECT_EQ(a.m_nCheckSum, sum);
    EXPECT_NE(text.find("\r\nCheckSum=" + std::to_string(sum) + "\r\n"), std::string::npos);
    CVyArchive b;
    b.m_bEscape = 1;
    ASSERT_TRUE(b.ReadFromText(text));
    EXPECT_EQ(b.m_nCheckSum, sum);
    ASSERT_EQ(b.GetSectionCount(), 40u);
    ASSERT_TRUE(b.EnterSection("\\Devices\\Device39"));
    std::string value;
    ASSERT_TRUE(b.GetString("K149", value));
    EXPECT_EQ(value, "K\xC3\xBChlung " + std::to_string(39 * 149) + std::string(149 % 90, 'x'));
}

TEST(ArchiveChecksum, EightBytesAtATimeGiveWhatTheByteStepGives)
{
    // The byte step: crc = (crc >> 8) ^ ~T[(crc ^ b) & 0xFF], T the reflected CRC-32 table.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    std::mt19937 rng(11);
    for (int n = 0; n < 500; ++n) {
        std::string data(rng() % 300, '\0');
        for (char& c : data)
            c = static_cast<char>(rng());
        uint32_t expected = rng();
        const uint32_t start = expected;
        for (const char c : data)
            expected = (expected >> 8) ^ ~table[(expected ^ static_cast<unsigned char>(c)) & 0xFFu];
        ASSERT_EQ(CrcUpdate(start, data.data(), static_cast<int>(data.size())), expected) << n;
        bool ascii = false;
        ASSERT_EQ(CrcUpdateAscii(start, data.data(), data.size(), &ascii), expected) << n;
        ASSERT_EQ(ascii, ArcIsAscii(data));
    }
}

TEST(ArchiveScramble, LinesOfEveryLengthKeepTheirScrambledForm)
{
    // The scrambled form is part of the file format; these values come from the
    // scrambler that wrote the files before (64-bit FNV-1a of the scrambled line).
    const struct
    {
        size_t length;
        uint64_t hash;
    } known[] = {
        {1, 0x44BCC7D473CC4DADull},     {7, 0x70750B25DCDFE430ull},    {8, 0x7AABB3AC44904568ull},
        {9, 0x2BF550D7AF332BA5ull},     {15, 0x8429322E0E0B7DD1ull},   {16, 0xFEE4D98F41D6D567ull},
        {17, 0x9DA028C08D14E267ull},    {63, 0xF8F64459B2201528ull},   {64, 0x288CD73957659FDBull},
        {65, 0x77C4D7A7A4303F6Aull},    {126, 0xBA7DFEB8DB3B001Bull},  {127, 0x46795D44BD9C5FB9ull},
        {128, 0x0889628CCBAAF8C1ull},   {500, 0xBFBD5153AF891AB2ull},  {4031, 0x381700DE9537A244ull},
        {4032, 0x9FA8A73BA8C06471ull},  {4033, 0xE9703C5232CB9437ull}, {5000, 0xD5A69B3A8476749Eull},
        {70000, 0xB20B451B5B6F8E63ull},
    };
    for (const auto& k : known) {
        std::string s(k.length, '\0');
        uint32_t x = 12345 + static_cast<uint32_t>(k.length);
        for (char& c : s) {
            do {
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 16);
            } while (c == 0 || c == '\n' || c == '\r');
        }
        const std::string plain = s;
        ScrambleArchiveText(s);
        uint64_t h = 1469598103934665603ull;
        for (const unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        EXPECT_EQ(h, k.hash) << k.length;
        ScrambleArchiveText(s);
        EXPECT_EQ(s, plain) << k.length;
    }
}

} // namespace
