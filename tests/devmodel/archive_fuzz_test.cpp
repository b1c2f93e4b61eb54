// Truncated, mutated and hostile archive files: the reader never crashes, and a failed
// read leaves no sections behind.
#include "archive_test_util.h"
#include "devmodel/vyarchive.h"

#include <gtest/gtest.h>

#include <random>

using namespace archivetest;

namespace {

std::string MakeSample(bool crypt)
{
    CVyArchive a;
    a.m_bEscape = 1;
    a.m_bDataCrypt = crypt ? 1 : 0;
    for (int s = 0; s < 4; ++s) {
        a.OpenSection("\\Sec" + std::to_string(s));
        a.PutString("Name", "Device \xC3\xA4 " + std::to_string(s));
        a.PutString("Long", std::string(150, static_cast<char>('a' + s)) + " ");
        std::vector<uint8_t> bytes(70 + s);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + s);
        a.PutBinary("Image", bytes.data(), bytes.size());
        a.PutLong("node", s);
    }
    const auto path = TempDir() / "sample.arc";
    EXPECT_TRUE(a.Write(path.c_str()));
    return ReadAll(path);
}

// Reads the bytes as an archive; a failure must leave no section and no current section.
void ReadChecked(const std::string& bytes, const std::filesystem::path& path)
{
    WriteAll(path, bytes);
    CVyArchive a;
    a.m_bEscape = 1;
    const bool ok = a.Read(path.c_str());
    if (!ok) {
        ASSERT_EQ(a.GetSectionCount(), 0u);
    }
    ASSERT_EQ(a.GetCurrentSection(), nullptr);
    // Whatever was read must be usable and writable.
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        ASSERT_TRUE(a.EnterSection(a.GetSectionPath(s)));
        std::string k, v;
        while (a.GetNextEntry(k, v)) {
            std::string text;
            a.GetString(k, text);
            uint8_t buf[64];
            size_t len = 0;
            a.GetBinary(k, buf, sizeof buf, len);
            ASSERT_LE(len, 0x3FFFFu);
        }
    }
    // The text a write would put on disk (the disk write itself, with its flushes, is
    // tested elsewhere; here it would only cost time per input).
    std::string out;
    a.WriteToText(out, path.filename().string());
}

TEST(ArchiveFuzz, TruncatedFilesNeverCrash)
{
    const auto dir = TempDir();
    for (int crypt = 0; crypt < 2; ++crypt) {
        const std::string sample = MakeSample(crypt != 0);
        for (size_t len = 0; len <= sample.size(); len += 1 + len / 97)
            ReadChecked(sample.substr(0, len), dir / "cut.arc");
        // Cut inside the first binary block: the read fails and leaves nothing.
        const size_t row = sample.find(crypt ? "\r\n\r\n" : "Image#0020");
        CVyArchive a;
        WriteAll(dir / "cut.arc", sample.substr(0, row + 3));
        if (!crypt) {
            EXPECT_FALSE(a.Read((dir / "cut.arc").c_str()));
            EXPECT_EQ(a.GetSectionCount(), 0u);
        }
    }
}

TEST(ArchiveFuzz, MutatedFilesNeverCrash)
{
    const auto dir = TempDir();
    std::mt19937 rng(1234);
    const char interesting[] = {'#', '$', '=', '[', ']', ';', '\\', '\n', '\r', '\0', ' ', 'F', '0', '9', '\xFF'};
    for (int crypt = 0; crypt < 2; ++crypt) {
        const std::string sample = MakeSample(crypt != 0);
        for (int n = 0; n < 600; ++n) {
            std::string m = sample;
            const int edits = 1 + static_cast<int>(rng() % 6);
            for (int e = 0; e < edits; ++e) {
                const size_t pos = rng() % m.size();
                switch (rng() % 4) {
                case 0:
                    m[pos] = static_cast<char>(rng());
                    break;
                case 1:
                    m[pos] = interesting[rng() % sizeof interesting];
                    break;
                case 2:
                    m.erase(pos, 1 + rng() % 20);
                    break;
                default:
                    m.insert(pos, std::string(1 + rng() % 3, interesting[rng() % sizeof interesting]));
                    break;
                }
                if (m.empty())
                    m = "x";
            }
            ReadChecked(m, dir / "mut.arc");
        }
    }
}

TEST(ArchiveFuzz, HostileBlocksAreRejectedOrBounded)
{
    const auto dir = TempDir();
    const std::string head = Header("h.arc") + "[\\S]\r\n";
    const std::string cases[] = {
        "B=#2097152;32\r\nB#1FFFFF=01020304\r\n", // row at the very end, running past it
        "B=#16;32\r\nB#FFFFFFFFFFFFFFFF=00\r\n",  // offset that would wrap
        "B=#16;32\r\nB#0008=" + std::string(10000, 'A') + "\r\n",
        "B=#-5;32\r\n",
        "B=#99999999999999999999;32\r\n",
        "T=$499\r\n" + std::string(498 * 8, 'x') + "\r\n",
        "T=$-1\r\n",
        "B=#1;32\r\nB#=01\r\n",
        "B=#1;32\r\n#0000=01\r\n",
        "=#1;32\r\n#0000=01\r\n",
        "=$1\r\n$1=x\r\n",
        std::string(100000, '[') + "\r\n",
        std::string("K=\0hidden\r\n", 11),
    };
    for (const auto& body : cases)
        ReadChecked(head + body, dir / "hostile.arc");

    // The empty key is a key like any other: its rows must use it too.
    CVyArchive a;
    WriteAll(dir / "empty.arc", head + "=#1;32\r\n#0000=7F\r\n");
    ASSERT_TRUE(a.Read((dir / "empty.arc").c_str()));
    ASSERT_TRUE(a.EnterSection("\\S"));
    uint8_t b = 0;
    size_t len = 0;
    ASSERT_TRUE(a.GetBinary("", &b, 1, len));
    EXPECT_EQ(b, 0x7F);
}

} // namespace
