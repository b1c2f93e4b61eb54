// The archive text format: byte-exact writing, reading rules and failures, checksum,
// scrambling and the clipboard.
#include "archive_test_util.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/crc.h"
#include "devmodel/scramble.h"
#include "devmodel/textfile.h"
#include "devmodel/valueparse.h"
#include "devmodel/vyarchive.h"
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <utility>
#include <vector>

using namespace archivetest;

namespace {

// Writes the archive to a file and returns the bytes after the header's empty line.
std::string WriteBody(CVyArchive& a, const char* name = "t.arc")
{
    const auto path = TempDir() / name;
    EXPECT_TRUE(a.Write(path.c_str()));
    const std::string all = ReadAll(path);
    // The first empty line ends the header, so skipping the four bytes of the two line ends leaves
    // the result starting at the first section line. The file stays in TempDir(), and several
    // tests open it again under the same name to check the way back.
    const size_t end = all.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    return all.substr(end + 4);
}

// Returns Read's own result instead of asserting it, so that the tables of broken inputs can
// expect a failure. The archive object may already hold sections; what Read does with them is part
// of what the callers check.
bool ReadText(CVyArchive& a, const std::string& bytes, const char* name = "in.arc")
{
    const auto path = TempDir() / name;
    WriteAll(path, bytes);
    return a.Read(path.c_str());
}

TEST(ArchiveWrite, ArchiveWithoutSectionsIsTheHeaderOnly)
{
    CVyArchive a;
    a.m_strFileType = "Vaskora ProjectFile";
    a.m_nFileVersion = 3;
    a.m_strToolVersion = "2.4.1";
    const auto path = TempDir() / "Empty.vpf";
    // The time of writing cannot be known in advance, so it is bracketed by two clock readings.
    // The date text has whole seconds, and the second of slack on either side below keeps a
    // rounding difference from failing the test.
    const time_t before = std::time(nullptr);
    ASSERT_TRUE(a.Write(path.c_str()));
    const time_t after = std::time(nullptr);

    EXPECT_EQ(a.m_strFileName, "Empty.vpf");
    ASSERT_TRUE(std::regex_match(a.m_strFileDate, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")))
        << a.m_strFileDate;
    time_t written = 0;
    ParseDateTime(&written, a.m_strFileDate.c_str());
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, after + 1);

    // Write leaves the stamped date and the bare file name in the object, which is why the
    // expected header can be built from a.m_strFileDate. The checksum line is still there with the
    // switch off, as 0, and the header ends with an empty line even when no section follows.
    const std::string expected = "[VyArcHdr]\r\nFileType=Vaskora ProjectFile\r\nFileVersion=3\r\nToolVersion=2.4.1\r\n"
                                 "FileName=Empty.vpf\r\nFileDate=" +
                                 a.m_strFileDate + "\r\nCheckSum=0\r\nDataCrypt=0\r\n\r\n";
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(ArchiveWrite, EntryLinesAreByteExact)
{
    CVyArchive a;
    a.m_bEscape = 1;
    a.OpenSection("\\Devices");
    // 64 bytes is the longest text that goes out on one line. One byte more turns the entry into a
    // long text: a line with the chunk count (K=$2) and then the chunks K$1 with 64 bytes and K$2
    // with the remaining one.
    const std::string v64(64, 'a');
    const std::string v65 = std::string(64, 'b') + "c";
    std::string bin(33, '\0');
    for (int i = 0; i < 33; ++i)
        bin[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 1); // 01 08 0F ... DA E1
    a.PutString("Short", v64);
    a.PutString("K", v65);
    a.PutBinary("Bin", bin.data(), bin.size());
    a.PutString("Esc", "a\tb\\c\xC3\xA4"); // UTF-8 a-umlaut is byte 0xE4 in the file
    // A value that starts with "#" is how a binary block announces itself, so the first character
    // of a plain text must be written as octal 043. The "1" after it is the text's own second
    // character.
    a.PutString("Hash", "#1");
    a.OpenSection("\\Empty");

    // The binary entry starts with its length and row width (33 bytes, 32 a row), and each row is
    // keyed by its offset in hex: row 0020 starts at byte 32 and holds the last byte, 32 * 7 + 1 =
    // 225 = E1. The a-umlaut is byte E4, which is 344 in octal. A section without entries still
    // gets its path line and an empty line.
    const std::string expected = "[\\Devices]\r\n"
                                 "Short=" +
                                 v64 +
                                 "\r\n"
                                 "K=$2\r\nK$1=" +
                                 std::string(64, 'b') +
                                 "\r\nK$2=c\r\n"
                                 "Bin=#33;32\r\n"
                                 "Bin#0000=01080F161D242B323940474E555C636A71787F868D949BA2A9B0B7BEC5CCD3DA\r\n"
                                 "Bin#0020=E1\r\n"
                                 "Esc=a\\tb\\\\c\\344\r\n"
                                 "Hash=\\0431\r\n"
                                 "\r\n[\\Empty]\r\n\r\n";
    EXPECT_EQ(WriteBody(a), expected);
}

TEST(ArchiveWrite, WithoutEscapingTextsGoOutAsCodePage1252)
{
    CVyArchive a;
    // The UTF-8 pairs C3 B6 and C3 9F become the single bytes F6 and DF, and E2 82 AC becomes 80.
    // The literal is split before the "e" because a hex escape would otherwise take that letter as
    // one more digit.
    a.OpenSection("\\S");
    a.PutString("Name", "Gr\xC3\xB6\xC3\x9F"
                        "e \xE2\x82\xAC");
    // The leading "#" is protected even with the escape switch off, since the reader would
    // otherwise take the value for the start of a binary block.
    a.PutString("Hash", "#x");
    EXPECT_EQ(WriteBody(a), "[\\S]\r\nName=Gr\xF6\xDF"
                            "e \x80\r\nHash=\\043x\r\n\r\n");
}

TEST(ArchiveWrite, LongTextChunkEdgesAreProtectedAndReadBack)
{
    CVyArchive a;
    a.m_bEscape = 1;
    a.OpenSection("\\S");
    // The text is built so that the cut after 64 characters falls right behind a blank: chunk 1 is
    // a blank, 62 x and a blank, chunk 2 is "tail" and a blank. The reader cuts blanks at the end
    // of a line, so a bare blank there would be lost; as \040 it survives.
    const std::string text = " " + std::string(62, 'x') + " " + "tail ";
    a.PutString("T", text);
    const std::string body = WriteBody(a);
    EXPECT_NE(body.find("T$1=\\040" + std::string(62, 'x') + "\\040\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("T$2=tail\\040\r\n"), std::string::npos) << body;

    CVyArchive b;
    b.m_bEscape = 1;
    ASSERT_TRUE(b.Read((TempDir() / "t.arc").c_str()));
    // The section was opened as "\S" and the key put as "T"; looking both up in the other case
    // shows that lookups ignore it.
    ASSERT_TRUE(b.EnterSection("\\s"));
    std::string back;
    ASSERT_TRUE(b.GetString("t", back));
    EXPECT_EQ(back, text);
}

TEST(ArchiveWrite, TextsBeginningWithDollarReadBack)
{
    for (int escape = 0; escape < 2; ++escape) {
        CVyArchive a;
        a.m_bEscape = escape;
        a.OpenSection("\\S");
        // Written as it stands, "Price=$12" would read back as the first line of a long text with
        // twelve chunks. The writer has to keep the two apart whether escaping is on or off, hence
        // the loop over both settings.
        a.PutString("Price", "$12");
        a.PutString("Empty", "");
        WriteBody(a);
        CVyArchive b;
        b.m_bEscape = escape;
        ASSERT_TRUE(b.Read((TempDir() / "t.arc").c_str())) << escape;
        ASSERT_TRUE(b.EnterSection("\\S"));
        std::string v;
        ASSERT_TRUE(b.GetString("Price", v));
        EXPECT_EQ(v, "$12");
        ASSERT_TRUE(b.GetString("Empty", v));
        EXPECT_EQ(v, "");
    }
}

TEST(ArchiveWrite, ItemLogKeepsRepeatedKeysAndAGivenDate)
{
    CVyArchive a;
    // With the item log on, the file is written from the sequence of the Put calls, so a key put
    // twice gives two lines in the order of the calls. That is what the two "node" entries and the
    // three "value" entries rely on.
    a.m_bWriteItemLog = 1;
    a.m_bKeepFileDate = 1;
    a.m_strFileDate = "01.12.2026 00:00:00";
    a.OpenSection("Root.Data");
    a.PutString("title", "IDS_TREE");
    a.PutString("node", "CONF");
    a.PutString("node", "PARA");
    a.OpenSection("CONF");
    a.PutString("value", "#1");
    a.PutString("value", "$2");
    a.PutString("Value", std::string(64, 'x') + "y");
    a.PutString("text", "Gr\xC3\xBC\xC3\x9F"
                        "e");
    a.PutBinary("bin", "ab", 2); // not logged: not written in this form
    a.OpenSection("PARA");
    const std::string body = WriteBody(a, "MTTEST01.vkm");
    // "$2" goes out as a long text of a single chunk (value=$1, then value$1=$2), so that the
    // reader does not take it for a chunk count. "Value" keeps its own spelling, and its 65
    // characters need two chunks.
    EXPECT_EQ(body, "[Root.Data]\r\ntitle=IDS_TREE\r\nnode=CONF\r\nnode=PARA\r\n\r\n"
                    "[CONF]\r\nvalue=\\0431\r\nvalue=$1\r\nvalue$1=$2\r\nValue=$2\r\nValue$1=" +
                        std::string(64, 'x') +
                        "\r\nValue$2=y\r\ntext=Gr\xFC\xDF"
                        "e\r\n\r\n"
                        "[PARA]\r\n\r\n");
    EXPECT_EQ(a.m_strFileDate, "01.12.2026 00:00:00");

    CVyArchive b;
    ASSERT_TRUE(b.Read((TempDir() / "MTTEST01.vkm").c_str()));
    EXPECT_EQ(b.m_strFileDate, "01.12.2026 00:00:00");
    EXPECT_EQ(b.m_strFileName, "MTTEST01.vkm");
    // What GetNextItem must give back: the items in file order, repeated keys included, with
    // escapes decoded and chunks joined. Looking up by key could not show this, because one key
    // stands for several entries here.
    const struct
    {
        const char* section;
        std::vector<std::pair<std::string, std::string>> items;
    } expected[] = {
        {"Root.Data", {{"title", "IDS_TREE"}, {"node", "CONF"}, {"node", "PARA"}}},
        {"CONF",
         {{"value", "#1"},
          {"value", "$2"},
          {"Value", std::string(64, 'x') + "y"},
          {"text", "Gr\xC3\xBC\xC3\x9F"
                   "e"}}},
        {"PARA", {}},
    };
    ASSERT_EQ(b.GetSectionCount(), 3u);
    for (const auto& e : expected) {
        ASSERT_TRUE(b.EnterSection(e.section)) << e.section;
        std::vector<std::pair<std::string, std::string>> items;
        std::string key, value;
        while (b.GetNextItem(key, value))
            items.emplace_back(key, value);
        EXPECT_EQ(items, e.items) << e.section;
    }

    // Without the date switch, or without a date, the time of writing is stamped.
    for (const auto& [keep, date] : {std::pair{0, "01.12.2026 00:00:00"}, std::pair{1, ""}}) {
        // The two rounds each leave out one half of the condition: first a date without the
        // switch, then the switch without a date. In both the given date must not be what ends up
        // in the header.
        CVyArchive c;
        c.m_bKeepFileDate = keep;
        c.m_strFileDate = date;
        WriteBody(c);
        EXPECT_NE(c.m_strFileDate, "01.12.2026 00:00:00");
        EXPECT_TRUE(std::regex_match(c.m_strFileDate, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")))
            << c.m_strFileDate;
    }
}

TEST(ArchiveWrite, TooLongTextFailsAndKeepsTheOldFile)
{
    const auto path = TempDir() / "keep.arc";
    WriteAll(path, "old content");
    CVyArchive a;
    a.OpenSection("\\S");
    // The chunk count may be at most 499, so the longest text is 499 * 64 = 31936 characters. This
    // one is a single character longer and would need chunk 500. Write must then fail without
    // touching the file on disk or the name held in the object.
    a.PutString("Huge", std::string(499 * 64 + 1, 'z'));
    a.m_strFileName = "before";
    EXPECT_FALSE(a.Write(path.c_str()));
    EXPECT_EQ(ReadAll(path), "old content");
    EXPECT_EQ(a.m_strFileName, "before");

    CVyArchive b;
    b.OpenSection("\\S");
    // Exactly 499 full chunks, the largest text that still fits; it must be accepted and come back
    // with its full length.
    b.PutString("Big", std::string(499 * 64, 'z'));
    ASSERT_TRUE(b.Write(path.c_str()));
    CVyArchive c;
    ASSERT_TRUE(c.Read(path.c_str()));
    ASSERT_TRUE(c.EnterSection("\\S"));
    std::string v;
    ASSERT_TRUE(c.GetString("Big", v));
    EXPECT_EQ(v.size(), 499u * 64u);
}

TEST(ArchiveWrite, LineFeedOutsideAnEscapedTextFailsAndKeepsTheOldFile)
{
    // Written as it stands, a line feed would plant the rest as sections and keys.
    const auto path = TempDir() / "lf.arc";
    struct Case
    {
        const char* path;
        const char* key;
        std::string text;
        int escape;
    };
    // The first two cases put the line feed into a text with escaping off, once short and once as
    // a long text. The last two put it into a key and a section path with escaping on: escaping
    // covers the texts alone, so there the write must fail whatever the switch says.
    const Case cases[] = {
        {"\\S", "K", "one\n[\\Planted]\nEvil=1", 0},
        {"\\S", "K", std::string(100, 'x') + "\n[\\Planted]", 0}, // long text
        {"\\S", "K\n[\\Planted]", "v", 1},
        {"\\S\n[\\Planted]", "K", "v", 1},
    };
    for (const Case& c : cases) {
        WriteAll(path, "old content");
        CVyArchive a;
        a.m_bEscape = c.escape;
        a.OpenSection(c.path);
        a.PutString(c.key, c.text);
        EXPECT_FALSE(a.Write(path.c_str())) << c.key << " / " << c.text;
        EXPECT_EQ(ReadAll(path), "old content");
        // Writing to memory applies the same rule as writing to a file.
        std::string text;
        EXPECT_FALSE(a.WriteToText(text, "mem.arc"));
    }

    // With escaping on, a text with line feeds goes out escaped and comes back whole.
    CVyArchive a;
    a.m_bEscape = 1;
    a.OpenSection("\\S");
    a.PutString("K", "one\n[\\Planted]\nEvil=1");
    ASSERT_TRUE(a.Write(path.c_str()));
    CVyArchive b;
    b.m_bEscape = 1;
    ASSERT_TRUE(b.Read(path.c_str()));
    // The bracketed line must have stayed part of the value. If it had reached the file as a line
    // of its own, the reader would have made a section of it.
    EXPECT_FALSE(b.EnterSection("\\Planted"));
    ASSERT_TRUE(b.EnterSection("\\S"));
    std::string v;
    ASSERT_TRUE(b.GetString("K", v));
    EXPECT_EQ(v, "one\n[\\Planted]\nEvil=1");
}

TEST(ArchiveWrite, UnwritableTargetFailsWithHeaderUnchanged)
{
    CVyArchive a;
    a.OpenSection("\\S");
    a.m_strFileName = "orig";
    a.m_strFileDate = "01.01.2000 00:00:00";
    // The folders "no" and "no/such" do not exist, and Write is expected not to create them. The
    // name and date must be those from before the call, so a failed save does not leave the object
    // describing a file that was never written.
    EXPECT_FALSE(a.Write((TempDir() / "no" / "such" / "dir.arc").c_str()));
    EXPECT_EQ(a.m_strFileName, "orig");
    EXPECT_EQ(a.m_strFileDate, "01.01.2000 00:00:00");
}

TEST(ArchiveRead, LinesAreStrippedAndRemarksSkipped)
{
    // Each line stands for one reading rule. An entry before the first section is dropped. Blanks
    // around a key go, those after "=" belong to the value, and those at the end of the line are
    // cut. A remark may be indented. Blanks inside the brackets are part of the path, a path
    // without its closing bracket is accepted, and a line without "=" is a key with an empty
    // value.
    const std::string body = "Orphan=dropped\r\n"
                             "[\\A]\r\n"
                             "  Key  =  lead kept, tail cut   \r\n"
                             "   ; a remark = with equals\r\n"
                             "      \r\n"
                             "; another\r\n"
                             "[ \\B x ]\r\n"
                             "NoEquals\r\n"
                             "[\\C\r\n"
                             "Esc=tab\\tx\r\n";
    CVyArchive a;
    ASSERT_TRUE(ReadText(a, Header("in.arc") + body));
    ASSERT_EQ(a.GetSectionCount(), 3u);
    EXPECT_EQ(a.GetSectionPath(0), "\\A");
    EXPECT_EQ(a.GetSectionPath(1), " \\B x ");
    EXPECT_EQ(a.GetSectionPath(2), "\\C");
    // Reading leaves no section current, so a caller has to enter one before fetching values.
    EXPECT_EQ(a.GetCurrentSection(), nullptr);
    EXPECT_EQ(a.GetCurrentPath(), "");
    EXPECT_EQ(a.m_strFileDate, "01.02.2024 10:11:12");

    ASSERT_TRUE(a.EnterSection("\\a"));
    std::string v;
    ASSERT_TRUE(a.GetString("KEY", v));
    EXPECT_EQ(v, "  lead kept, tail cut");
    EXPECT_EQ(a.GetCurrentSection()->GetCount(), 1u);
    ASSERT_TRUE(a.EnterSection(" \\b X "));
    ASSERT_TRUE(a.GetString("NoEquals", v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(a.EnterSection("\\C"));
    ASSERT_TRUE(a.GetString("Esc", v));
    EXPECT_EQ(v, "tab\\tx"); // escape switch off: held as read
    // Escapes are decoded when a text is fetched, not while the file is read. The same entry
    // therefore gives a different result once the switch is on, and the switch has to be set
    // before GetString.
    a.m_bEscape = 1;
    ASSERT_TRUE(a.GetString("Esc", v));
    EXPECT_EQ(v, "tab\tx");
}

TEST(ArchiveRead, EscapedValuesComeBackAsPut)
{
    CVyArchive a;
    a.m_bEscape = 1;
    a.OpenSection("\\S");
    // Values that a careless encoder or decoder would change: a backslash followed by "t" must not
    // become a tab, and the characters \043 must not become "#". The 200 backslashes are also long
    // enough to be split into chunks.
    const std::string values[] = {"back\\tslash", "#hash",
                                  "##",           "x\\043",
                                  "quote\"'?",    "\xC3\xA4\xC3\xB6\xE2\x82\xAC",
                                  "ctl\x01\x7F",  "  lead",
                                  "$5",           std::string(200, '\\')};
    for (size_t i = 0; i < std::size(values); ++i)
        a.PutString("V" + std::to_string(i), values[i]);
    // Given back as put before the file is written, also after the section was packed.
    for (const bool packed : {false, true}) {
        if (packed) {
            // Packing and unpacking a section must leave its texts as they were, with no second
            // round of escaping or decoding.
            a.GetCurrentSection()->Pack();
            a.GetCurrentSection()->Unpack();
        }
        for (size_t i = 0; i < std::size(values); ++i) {
            std::string v;
            ASSERT_TRUE(a.GetString("V" + std::to_string(i), v));
            EXPECT_EQ(v, values[i]) << i << (packed ? " packed" : "");
        }
    }
    WriteBody(a);
    CVyArchive b;
    b.m_bEscape = 1;
    ASSERT_TRUE(b.Read((TempDir() / "t.arc").c_str()));
    ASSERT_TRUE(b.EnterSection("\\S"));
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string v;
        ASSERT_TRUE(b.GetString("V" + std::to_string(i), v));
        EXPECT_EQ(v, values[i]) << i;
    }
}

TEST(ArchiveRead, BinaryBlocksAndTheirLimits)
{
    // "B=#3;32" announces 3 bytes, and the rows fill them by offset until the length is reached.
    // With length 2, row 0001=2233 stores only 22, and row 0000=11 completes the block. Bytes past
    // the length are dropped, but a row that starts at or beyond it is an error. Offset FFFFFFFF
    // is there because adding the row's two bytes wraps around in 32 bits. Unlike lookups, rows
    // must repeat the key in exactly the same case. 2097153 is 2 * 1024 * 1024 + 1.
    const struct
    {
        const char* name;
        std::string rows;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"plain", "B=#3;32\r\nB#0000=0A0B0C\r\n", true, "\x0A\x0B\x0C"},
        {"extra pairs end the block", "B=#2;32\r\nB#0000=0A0B0C0D\r\nNext=1\r\n", true, "\x0A\x0B"},
        {"odd digit ignored", "B=#2;32\r\nB#0000=0A0\r\nB#0001=0B\r\n", true, "\x0A\x0B"},
        {"rows in any order", "B=#2;32\r\nB#0001=22\r\nB#0000=11\r\n", true, "\x11\x22"},
        {"row cut at the end", "B=#2;32\r\nB#0001=2233\r\nB#0000=11\r\n", true, "\x11\x22"},
        {"key case differs", "B=#1;32\r\nb#0000=01\r\n", false, ""},
        {"other key", "B=#1;32\r\nC#0000=01\r\n", false, ""},
        {"not hex", "B=#1;32\r\nB#0000=0G\r\n", false, ""},
        {"offset beyond length", "B=#2;32\r\nB#0002=01\r\n", false, ""},
        {"huge offset", "B=#2;32\r\nB#FFFFFFFF=0102\r\n", false, ""},
        {"offset not hex", "B=#2;32\r\nB#zz=0102\r\n", false, ""},
        {"length zero", "B=#0;32\r\n", false, ""},
        {"length too big", "B=#2097153;32\r\n", false, ""},
        {"no row width", "B=#2\r\n", false, ""},
        {"ends inside block", "B=#4;32\r\nB#0000=0102\r\n", false, ""},
    };
    for (const auto& c : cases) {
        CVyArchive a;
        const bool ok = ReadText(a, Header("in.arc") + "[\\S]\r\nFirst=1\r\n" + c.rows);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok) {
            // One bad block discards the whole content, including the good entry "First" that was
            // read before it.
            EXPECT_EQ(a.GetSectionCount(), 0u) << c.name;
            continue;
        }
        ASSERT_TRUE(a.EnterSection("\\S"));
        char buf[8] = {};
        // Starts at a value none of the cases can produce, so a GetBinary that does not set the
        // length is noticed.
        size_t len = 99;
        ASSERT_TRUE(a.GetBinary("B", buf, sizeof buf, len)) << c.name;
        EXPECT_EQ(std::string(buf, len), c.bytes) << c.name;
        std::string key, value;
        std::vector<std::string> log;
        while (a.GetNextItem(key, value))
            log.push_back(key + "=" + value);
        // Item 0 is "First=1" and item 1 is the block. Walking the items reports a block by the
        // text of its first line, starting with "#", and not by its bytes.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1].substr(0, 3), "B=#") << c.name;
    }
}

TEST(ArchiveRead, LongTextsAndTheirLimits)
{
    // The chunks are joined in the order of their lines; the number in T$7 is not used. Counts
    // from 1 to 499 are valid, so 0 and 500 fail. In the tab case the \011 at the end of chunk 1
    // becomes a tab, while the one at the start of chunk 2 stays as four characters: at the front
    // only \040 is decoded.
    const struct
    {
        const char* name;
        std::string lines;
        bool ok;
        std::string text;
    } cases[] = {
        {"joined", "T=$2\r\nT$1=abc\r\nT$2=def\r\n", true, "abcdef"},
        {"index ignored", "T=$2\r\nT$7=abc\r\nT$1=def\r\n", true, "abcdef"},
        // Without escaping, the reader itself decodes what the writer escapes at chunk edges.
        {"edge blanks decoded", "T=$1\r\nT$1=\\040ab\\040\r\n", true, " ab "},
        {"edge tab decoded", "T=$2\r\nT$1=a\\011\r\nT$2=\\011b\r\n", true, "a\t\\011b"},
        {"count zero", "T=$0\r\n", false, ""},
        {"count 500", "T=$500\r\n", false, ""},
        {"count not a number", "T=$x\r\n", false, ""},
        {"other key", "T=$1\r\nU$1=abc\r\n", false, ""},
        {"key case differs", "T=$1\r\nt$1=abc\r\n", false, ""},
        {"ends inside", "T=$2\r\nT$1=abc\r\n", false, ""},
    };
    for (const auto& c : cases) {
        CVyArchive a;
        const bool ok = ReadText(a, Header("in.arc") + "[\\S]\r\n" + c.lines);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok) {
            EXPECT_EQ(a.GetSectionCount(), 0u) << c.name;
            continue;
        }
        ASSERT_TRUE(a.EnterSection("\\S"));
        std::string v;
        ASSERT_TRUE(a.GetString("T", v));
        EXPECT_EQ(v, c.text) << c.name;
    }
}

TEST(ArchiveRead, HeaderFailures)
{
    CVyArchive a;
    a.m_strFileType = "mine";
    a.OpenSection("\\Keep");
    // The tag differs from the right one in the case of a single letter, so it is compared
    // exactly, unlike section paths and keys.
    EXPECT_FALSE(ReadText(a, "[VyArcHdR]\r\nFileType=x\r\nDataCrypt=0\r\n\r\n[\\S]\r\n"));
    EXPECT_EQ(a.m_strFileType, "mine"); // wrong tag: header untouched
    EXPECT_EQ(a.GetSectionCount(), 0u); // sections are gone

    a.OpenSection("\\Keep");
    // The data ends before the DataCrypt line, so the header is incomplete and the read fails.
    EXPECT_FALSE(ReadText(a, "[VyArcHdr]\r\nFileType=x\r\nFileVersion=2\r\n"));
    EXPECT_EQ(a.GetSectionCount(), 0u);
    EXPECT_FALSE(ReadText(a, "[VyArc"));
    EXPECT_FALSE(ReadText(a, ""));

    a.OpenSection("\\Keep");
    EXPECT_FALSE(a.Read((TempDir() / "missing.arc").c_str()));
    EXPECT_EQ(a.GetSectionCount(), 1u); // open failure: archive unchanged

    // A header may end right after DataCrypt, without an empty line or sections. Text behind the
    // tag and unknown keys such as "Other" are skipped, a number stops at its first non-digit (7x
    // gives 7), and a field that is not given, here ToolVersion, becomes "unknown". The checksum
    // is the largest 32-bit value, which a signed conversion would not hold.
    ASSERT_TRUE(ReadText(a, "[VyArcHdr] rest ignored\r\nFileType = Tree "
                            "\r\nFileVersion=7x\r\nOther=1\r\nCheckSum=4294967295\r\nDataCrypt=0\r\n"));
    EXPECT_EQ(a.m_strFileType, " Tree"); // blanks after "=" belong to the value
    EXPECT_EQ(a.m_nFileVersion, 7);
    EXPECT_EQ(a.m_nCheckSum, 4294967295u);
    EXPECT_EQ(a.m_strToolVersion, "unknown");
}

TEST(ArchiveChecksum, CrcOfAbc)
{
    EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, "abc", 3), 0xA6FFBCB0u);
    // No bytes leave the running value as it is, so empty fields add nothing when a sum is built
    // up piece by piece.
    EXPECT_EQ(CrcUpdate(0x12345678u, "", 0), 0x12345678u);
}

TEST(ArchiveChecksum, CoversValuesPathsNameAndDateButNotKeys)
{
    // Name and date are set to fixed values because both enter the sum; with them pinned, two
    // archives made here differ only in the arguments.
    auto make = [](const char* key, const char* value, const char* path) {
        auto a = std::make_unique<CVyArchive>();
        a->m_strFileName = "a.vpf";
        a->m_strFileDate = "01.01.2020 00:00:00";
        a->OpenSection(path);
        a->PutString(key, value);
        const char bin[3] = {1, 2, 3};
        a->PutBinary("Bin", bin, 3);
        return a;
    };
    const uint32_t base = make("Key", "Value", "\\P")->CalcCheckSum();
    // From 0xFFFFFFFF through CrcUpdate: "unknown", the version 1 as four bytes (low
    // first), "unknown", "a.vpf", the date, the crypt flag 0 as four bytes, the path, "Value"
    // and the bytes 1 2 3.
    EXPECT_EQ(base, 0x0A4891DEu);
    EXPECT_EQ(make("OtherKey", "Value", "\\P")->CalcCheckSum(), base);
    EXPECT_NE(make("Key", "Value2", "\\P")->CalcCheckSum(), base);
    EXPECT_NE(make("Key", "Value", "\\Q")->CalcCheckSum(), base);
    auto named = make("Key", "Value", "\\P");
    named->m_strFileName = "b.vpf";
    EXPECT_NE(named->CalcCheckSum(), base);
    auto dated = make("Key", "Value", "\\P");
    dated->m_strFileDate = "01.01.2020 00:00:01";
    EXPECT_NE(dated->CalcCheckSum(), base);
    auto bin = make("Key", "Value", "\\P");
    const char other[3] = {1, 2, 4};
    bin->PutBinary("Bin", other, 3);
    EXPECT_NE(bin->CalcCheckSum(), base);
}

TEST(ArchiveChecksum, WrittenWhenSwitchedOnAndKeptOnRead)
{
    CVyArchive a;
    a.m_bCheckSum = 1;
    a.OpenSection("\\S");
    a.PutString("K", "V");
    const auto path = TempDir() / "sum.arc";
    ASSERT_TRUE(a.Write(path.c_str()));
    // The sum covers the file name and date, so the two agree only because Write leaves in the
    // object the very name and date it put into the file.
    EXPECT_EQ(a.m_nCheckSum, a.CalcCheckSum());
    EXPECT_NE(ReadAll(path).find("\r\nCheckSum=" + std::to_string(a.m_nCheckSum) + "\r\n"), std::string::npos);
    CVyArchive b;
    ASSERT_TRUE(b.Read(path.c_str()));
    EXPECT_EQ(b.m_nCheckSum, a.m_nCheckSum);
    // Computed anew from what was read: name, date, paths and values must all have come back
    // unchanged for this to match.
    EXPECT_EQ(b.CalcCheckSum(), a.m_nCheckSum);
}

TEST(ArchiveScramble, IsItsOwnInverseAndNeverMakesLineEnds)
{
    // A fixed seed gives the same 2000 lines on each run, so a failure can be repeated. Lengths
    // run from 0 to 299.
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        std::string line(rng() % 300, '\0');
        for (char& c : line) {
            unsigned b;
            // The bytes 0, 10 and 13 cannot occur inside a line, so they are drawn again. The
            // scrambled line must not contain them either, as it is stored between ordinary line
            // ends and would otherwise be cut there.
            do
                b = rng() & 0xFF;
            while (b == 0 || b == 10 || b == 13);
            c = static_cast<char>(b);
        }
        std::string s = line;
        ScrambleArchiveText(s);
        for (const char c : s)
            ASSERT_TRUE(c != 0 && c != '\n' && c != '\r');
        ScrambleArchiveText(s);
        ASSERT_EQ(s, line);
    }
    // The table is part of the file format: a known line must keep its scrambled form.
    std::string known = "Key=Value 0123456789";
    ScrambleArchiveText(known);
    std::string hex;
    for (const char c : known) {
        char h[3];
        // Goes through unsigned char because a negative char would be widened to an int and print
        // as eight digits instead of two.
        std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(c));
        hex += h;
    }
    EXPECT_EQ(hex, "6BF79BBF1C47FAA53D845A31D06F9E49F67B0827");
}

TEST(ArchiveScramble, ScrambledFileHasPlainHeaderAndReadsBackIdentical)
{
    auto fill = [](CVyArchive& a) {
        a.m_bEscape = 1;
        a.OpenSection("\\Devices");
        a.PutString("Name", "Regler \xC3\xA4 1");
        // The text has 155 characters and ends in a blank, so it takes three chunks, the last with
        // a protected edge. The 70 bytes of the image below take three rows (32, 32 and 6). Both
        // kinds of entry that span several lines are thus scrambled.
        a.PutString("Long", std::string(150, 'L') + " end ");
        std::string bin(70, '\0');
        for (size_t i = 0; i < bin.size(); ++i)
            bin[i] = static_cast<char>(i * 37);
        a.PutBinary("Image", bin.data(), bin.size());
        a.OpenSection("\\Devices\\Sub");
        a.PutLong("Count", 10);
        a.OpenSection("\\Empty");
    };
    CVyArchive plain, crypt;
    fill(plain);
    fill(crypt);
    crypt.m_bDataCrypt = 1;
    const auto dir = TempDir();
    ASSERT_TRUE(plain.Write((dir / "p.arc").c_str()));
    ASSERT_TRUE(crypt.Write((dir / "c.arc").c_str()));
    const std::string p = ReadAll(dir / "p.arc");
    const std::string c = ReadAll(dir / "c.arc");
    const size_t ph = p.find("\r\n\r\n") + 4, ch = c.find("\r\n\r\n") + 4;
    EXPECT_NE(c.find("\r\nDataCrypt=1\r\n\r\n"), std::string::npos);
    // Compared only up to FileName, since the name, the date and the crypt flag after it are not
    // the same in the two files.
    EXPECT_EQ(c.substr(0, c.find("FileName=")),
              "[VyArcHdr]\r\nFileType=unknown\r\nFileVersion=1\r\nToolVersion=unknown\r\n");

    // Body: same line structure, empty lines stay empty, no CR/LF/NUL inside any line.
    std::vector<std::string> plines, clines;
    auto split = [](const std::string& body, std::vector<std::string>& out) {
        size_t pos = 0;
        while (pos < body.size()) {
            const size_t e = body.find("\r\n", pos);
            // A fatal assertion inside the lambda leaves just the lambda; the comparison of the
            // line counts after the calls catches a list that was cut short.
            ASSERT_NE(e, std::string::npos);
            out.push_back(body.substr(pos, e - pos));
            pos = e + 2;
        }
    };
    split(p.substr(ph), plines);
    split(c.substr(ch), clines);
    ASSERT_EQ(plines.size(), clines.size());
    for (size_t i = 0; i < plines.size(); ++i) {
        EXPECT_EQ(plines[i].empty(), clines[i].empty()) << i;
        // The length is given explicitly because the set contains a zero byte, at which a plain
        // literal would end.
        EXPECT_EQ(clines[i].find_first_of(std::string("\r\n\0", 3)), std::string::npos) << i;
        if (!plines[i].empty()) {
            EXPECT_NE(plines[i], clines[i]) << i;
        }
        std::string back = clines[i];
        ScrambleArchiveText(back);
        EXPECT_EQ(back, plines[i]) << i;
    }

    CVyArchive a, b;
    ASSERT_TRUE(a.Read((dir / "p.arc").c_str()));
    // No switch is set on b beforehand: Read takes the scrambling from the DataCrypt line of the
    // file and sets m_bDataCrypt from it.
    ASSERT_TRUE(b.Read((dir / "c.arc").c_str()));
    EXPECT_EQ(b.m_bDataCrypt, 1);
    ASSERT_EQ(a.GetSectionCount(), b.GetSectionCount());
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        EXPECT_EQ(a.GetSectionPath(s), b.GetSectionPath(s));
        const CVyArcSection& x = *a.GetSection(s);
        const CVyArcSection& y = *b.GetSection(s);
        ASSERT_EQ(x.GetCount(), y.GetCount());
        for (size_t i = 0; i < x.GetCount(); ++i) {
            EXPECT_EQ(x.GetName(i), y.GetName(i));
            EXPECT_EQ(x.GetEntry(i).text, y.GetEntry(i).text);
            EXPECT_EQ(x.GetEntry(i).IsBinary(), y.GetEntry(i).IsBinary());
            if (x.GetEntry(i).IsBinary()) {
                // Compares what the two pointers refer to, since each archive has its own block.
                EXPECT_EQ(*x.GetEntry(i).block, *y.GetEntry(i).block);
            }
        }
    }
}

TEST(ArchiveClipboard, WriteReadAndPeek)
{
    platform::SetClipboard(nullptr);
    CVyArchive a;
    a.m_strFileType = "Vaskora Devices";
    a.OpenSection("\\Copy");
    a.PutString("Name", "\xC3\xA4rger");
    ASSERT_TRUE(a.Write(nullptr));
    // A null path means the clipboard, and this fixed name goes into the header in place of a file
    // name. It is the mark by which reading and peeking recognise a clipboard copy.
    EXPECT_EQ(a.m_strFileName, "<CLIPBOARD>");

    std::string date;
    // The file type is matched without regard to case, and a null type accepts any archive.
    // Peeking can also hand out the date, without the caller having to read the archive.
    EXPECT_TRUE(CVyArchive::PeekClipboard("vaskora devices", &date));
    EXPECT_EQ(date, a.m_strFileDate);
    EXPECT_TRUE(CVyArchive::PeekClipboard(nullptr, nullptr));
    EXPECT_FALSE(CVyArchive::PeekClipboard("Other", nullptr));

    CVyArchive b;
    ASSERT_TRUE(b.Read(nullptr));
    ASSERT_TRUE(b.EnterSection("\\Copy"));
    std::string v;
    ASSERT_TRUE(b.GetString("Name", v));
    EXPECT_EQ(v, "\xC3\xA4rger");

    // An archive on the clipboard that names a file is not a clipboard copy.
    platform::Clipboard()->SetData(CVyArchive::kClipboardFormat, Header("file.vpf") + "[\\S]\r\n");
    EXPECT_FALSE(CVyArchive::PeekClipboard(nullptr, nullptr));
    EXPECT_FALSE(b.Read(nullptr));
    platform::Clipboard()->Clear();
    EXPECT_FALSE(CVyArchive::PeekClipboard(nullptr, nullptr));
    EXPECT_FALSE(b.Read(nullptr));
}

TEST(TextFile, TextModeWritesCrLfAndReadStringDropsLineEnds)
{
    CTextFile f;
    ASSERT_TRUE(f.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText));
    ASSERT_TRUE(f.WriteText("one\ntwo\r\n\nthree"));
    // In text mode each line feed gets a carriage return, even if one already stands before it, so
    // "two\r\n" becomes "two\r\r\n". ReadString removes one pair of line end characters, which is
    // why "two\r" comes back with one carriage return left.
    EXPECT_EQ(f.MemoryData(), "one\r\ntwo\r\r\n\r\nthree");
    f.Seek(0, CTextFile::begin);
    std::string line;
    std::vector<std::string> lines;
    while (f.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\r", "", "three"}));

    CTextFile g;
    ASSERT_TRUE(g.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite));
    // The length 7 is needed to keep the zero byte and what follows it in the string. The file is
    // opened without typeText here, so the bytes are stored as they are.
    const std::string raw = std::string("a\0b\nc\r\n", 7) + std::string(5000, 'x') + "\n";
    g.Write(raw.data(), raw.size());
    EXPECT_EQ(g.GetLength(), raw.size());
    g.Seek(0, CTextFile::begin);
    ASSERT_TRUE(g.ReadString(line));
    EXPECT_EQ(line, "a"); // a zero byte ends the text
    // The "b" behind the zero byte is gone: the first call consumed its line up to the line feed
    // although it returned only the part before the zero.
    ASSERT_TRUE(g.ReadString(line));
    EXPECT_EQ(line, "c");
    ASSERT_TRUE(g.ReadString(line));
    EXPECT_EQ(line, std::string(5000, 'x')); // longer than the read buffer
    EXPECT_FALSE(g.ReadString(line));
    size_t len = 0;
    const char* bytes = g.DetachBuffer(&len);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, len), raw);
    g.Close();
    EXPECT_EQ(g.GetLength(), raw.size()); // memory content survives Close

    // Positions follow what the line reader handed out, not what it buffered.
    for (const bool memory : {true, false}) {
        CTextFile h;
        const auto file = TempDir() / "seek.txt";
        ASSERT_TRUE(h.Open(memory ? nullptr : file.c_str(), CTextFile::modeCreate | CTextFile::modeReadWrite));
        h.WriteText("first\nsecond\nthird\n");
        h.Seek(0, CTextFile::begin);
        ASSERT_TRUE(h.ReadString(line));
        // "first" and its line feed are 6 bytes. A reader that fetches a whole buffer ahead must
        // still report this place, or the write below would land at the wrong one.
        EXPECT_EQ(h.Seek(0, CTextFile::current), 6) << memory;
        ASSERT_TRUE(h.ReadString(line));
        EXPECT_EQ(line, "second");
        // Goes to offset 13, just behind "second" and its line feed, and overwrites "third" in
        // place. The file stays 19 bytes long, so seeking 6 back from the end reaches the same
        // offset.
        h.WriteText("THIRD");
        h.Seek(-6, CTextFile::end);
        ASSERT_TRUE(h.ReadString(line));
        EXPECT_EQ(line, "THIRD") << memory;
        ASSERT_TRUE(h.SetLength(5));
        EXPECT_EQ(h.GetLength(), 5u);
        h.Seek(0, CTextFile::begin);
        char buf[16] = {};
        EXPECT_EQ(h.Read(buf, sizeof buf), 5u);
        EXPECT_EQ(std::string(buf, 5), "first");
    }

    CTextFile disk;
    const auto path = TempDir() / "f.txt";
    ASSERT_TRUE(disk.Open(path.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    // There is a buffer to hand out only for a file in memory; for one on disk the result is null.
    EXPECT_EQ(disk.DetachBuffer(), nullptr);
    disk.WriteText("x\ny\n");
    disk.Close();
    EXPECT_EQ(ReadAll(path), "x\r\ny\r\n");
    EXPECT_FALSE(disk.Open((TempDir() / "none" / "f.txt").c_str(), CTextFile::modeRead));
}

} // namespace

namespace {

TEST(ArchiveClipboard, WriteFailsWhileTheClipboardIsHeld)
{
    platform::SetClipboard(nullptr);
    CVyArchive a;
    a.OpenSection("\\S");
    // A second user holds the clipboard open, which makes both writing and peeking fail. The
    // archive's name must stay empty, so that it is not marked as a clipboard copy that was never
    // made; once the holder closes, the same object can be written.
    CClipboardHelper other;
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(a.Write(nullptr));
    EXPECT_EQ(a.m_strFileName, "");
    EXPECT_FALSE(CVyArchive::PeekClipboard(nullptr, nullptr));
    other.Close();
    EXPECT_TRUE(a.Write(nullptr));
}

} // namespace
