// Saves of archives and XML exports under faults: a link planted at a temporary's name,
// the flush to disk, a save killed at random moments, a file that cannot grow and a full
// file system.
#include "archive_test_util.h"
#include "common/fsynccount.h"
#include "common/savefaults.h"
#include "devmodel/vyarchive.h"
#include "devmodel/xmlwriter.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sys/resource.h>

using namespace archivetest;
using savefaults::FilesIn;
using savefaults::ReadBytes;
namespace fs = std::filesystem;

namespace {

// Saves killed per kind of save.
constexpr int kKillRounds = 80;

// Blanks the value of the FileDate header line, so that two saves of the same content compare
// equal although they were made at different seconds. "FileDate=01.02.2024 10:11:12" becomes
// "FileDate=". The pattern needs the line breaks on both sides and these exact digit groups; text
// without such a line comes back unchanged.
std::string WithoutDate(const std::string& text)
{
    return std::regex_replace(text, std::regex("\r\nFileDate=\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"),
                              "\r\nFileDate=\r\n");
}

// An archive of some 150 KB whose section "\Marker" holds the given text.
void FillArchive(CVyArchive& a, const std::string& marker)
{
    a.RemoveAll();
    a.m_bEscape = 1;
    // 40 sections of 50 values with 50 characters each make 100,000 bytes of values alone, which
    // is what lets the kill test demand more than 100,000 bytes.
    for (int s = 0; s < 40; ++s) {
        a.OpenSection("\\Devices\\Device" + std::to_string(s));
        for (int k = 0; k < 50; ++k)
            a.PutString("P" + std::to_string(k), std::string(50, static_cast<char>('a' + (s + k) % 26)));
    }
    // The marker goes in last, so archives filled with different markers share their device
    // sections, and a file cut short matches neither of them.
    a.OpenSection("\\Marker");
    a.PutString("Text", marker);
}

// An XML export of some 150 KB that ends in the given marker text.
bool WriteXml(const fs::path& file, const std::string& marker)
{
    CXmlWriter* w = CXmlWriter::Open(file.c_str());
    if (!w)
        return false;
    CXmlWriter::BeginElement(w, "Device", "");
    // 2000 texts of 50 characters come to 100,000 bytes before any markup, well over the 64 KB
    // limit and the 16 KB of free space used below.
    for (int i = 0; i < 2000; ++i) {
        CXmlWriter::BeginElement(w, "Parameter", std::string(50, static_cast<char>('a' + i % 26)).c_str());
        CXmlWriter::AddAttribute(w, "Index", std::to_string(i).c_str());
        CXmlWriter::EndElement(w);
    }
    // "Device" and "Marker" get no EndElement, so Close is called with both still open. Results of
    // the single calls are not looked at; a failed write shows only in what Close returns.
    CXmlWriter::BeginElement(w, "Marker", marker.c_str());
    return CXmlWriter::Close(w) == 0;
}

TEST(ArchiveWrite, LinkPlantedAtATemporaryNameIsNotFollowed)
{
    const fs::path dir = TempDir();
    const fs::path target = dir / "project.vpf";
    const fs::path victim = dir / "victim.txt";
    WriteAll(victim, "precious");
    // The names a temporary of this process could have had before.
    const std::string pid = std::to_string(::getpid());
    // The process id belongs in the names because Write runs in this same process. A save that
    // opened either name and followed the link would overwrite victim.txt.
    fs::create_symlink(victim, dir / ("project.vpf.tmp~" + pid));
    fs::create_symlink(victim, dir / (".project.vpf.tmp~" + pid));
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutString("K", "archive");
    ASSERT_TRUE(a.Write(target.c_str()));
    EXPECT_EQ(ReadAll(victim), "precious");
    // Renaming a planted link onto the target would leave a link here, even if the content read
    // through it looked right.
    EXPECT_FALSE(fs::is_symlink(target));
    CVyArchive b;
    ASSERT_TRUE(b.Read(target.c_str()));
    ASSERT_TRUE(b.EnterSection("\\S"));
    std::string v;
    ASSERT_TRUE(b.GetString("K", v));
    EXPECT_EQ(v, "archive");
}

TEST(ArchiveWrite, SaveFlushesFileAndFolder)
{
    CVyArchive a;
    a.OpenSection("\\S");
    a.PutString("K", "v");
    fsynccount::Reset();
    ASSERT_TRUE(a.Write((TempDir() / "flushed.arc").c_str()));
    EXPECT_GE(fsynccount::g_files.load(), 1);
    EXPECT_GE(fsynccount::g_folders.load(), 1);
    // Counted afresh, so the flushes of the archive save cannot satisfy the checks on the export.
    fsynccount::Reset();
    ASSERT_TRUE(WriteXml(TempDir() / "flushed.xml", "m"));
    EXPECT_GE(fsynccount::g_files.load(), 1);
    EXPECT_GE(fsynccount::g_folders.load(), 1);
}

TEST(XmlWriter, ExportThatCannotBeWrittenKeepsTheOldFile)
{
    // In a child whose files may not grow beyond 64 KB, as on a disk that fills up.
    const fs::path file = TempDir() / "export.xml";
    CXmlWriter* w = CXmlWriter::Open(file.c_str());
    ASSERT_NE(w, nullptr);
    CXmlWriter::BeginElement(w, "Old", "export");
    ASSERT_EQ(CXmlWriter::Close(w), 0);
    const std::string old = ReadBytes(file);

    // The size limit and the ignored signal apply to the child alone, so the parent can go on
    // writing files. The child leaves through _exit, which skips the exit handlers inherited from
    // the test program, and returns 1 if the export claimed success.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // By default SIGXFSZ would end the process at the limit. With the signal ignored, the
        // write that passes 65,536 bytes fails with an error instead, and the export has to handle
        // it.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteXml(file, "new") ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export reported success";
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FilesIn(file.parent_path()), std::vector<std::string>{"export.xml"});
}

TEST(SaveKilled, ArchiveIsOldOrNewAndNoTemporaryStays)
{
    const fs::path dir = TempDir();
    const fs::path file = dir / "big.vpf";
    const std::string markers[2] = {std::string(2000, 'A'), std::string(2000, 'B')};
    CVyArchive archives[2];
    FillArchive(archives[0], markers[0]);
    FillArchive(archives[1], markers[1]);
    ASSERT_TRUE(archives[0].Write(file.c_str()));
    const std::string a = WithoutDate(ReadBytes(file));
    // This save does two jobs: it measures how long a complete save takes, for KillRounds, and it
    // leaves the second reference content in the file.
    const double seconds = savefaults::Seconds([&] { ASSERT_TRUE(archives[1].Write(file.c_str())); });
    const std::string b = WithoutDate(ReadBytes(file));
    ASSERT_NE(a, b);
    // Shows that WithoutDate found the date line. Otherwise the changing date alone would make
    // later comparisons fail.
    ASSERT_NE(b.find("\r\nFileDate=\r\n"), std::string::npos);
    ASSERT_GT(b.size(), 100000u);

    // An even i writes the 'A' archive and an odd one the 'B' archive. After a round the file may
    // hold either content, but it must be one of them completely.
    savefaults::KillRounds(
        kKillRounds, 43, seconds, [&](int i) { archives[i % 2].Write(file.c_str()); },
        [&](int round) {
            const std::string now = WithoutDate(ReadBytes(file));
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": a file of " << now.size() << " bytes";
        });
    // The folder is checked only after one more undisturbed save, so temporaries left by killed
    // saves must be gone by then.
    ASSERT_TRUE(archives[1].Write(file.c_str()));
    EXPECT_EQ(WithoutDate(ReadBytes(file)), b);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"big.vpf"});
}

TEST(SaveKilled, XmlExportIsOldOrNewAndNoTemporaryStays)
{
    const fs::path dir = TempDir();
    const fs::path file = dir / "big.xml";
    const std::string markers[2] = {std::string(2000, 'A'), std::string(2000, 'B')};
    ASSERT_TRUE(WriteXml(file, markers[0]));
    const std::string a = ReadBytes(file);
    // An ASSERT inside the lambda leaves only the lambda, not the test; the comparison of a and b
    // below still catches an export that changed nothing.
    const double seconds = savefaults::Seconds([&] { ASSERT_TRUE(WriteXml(file, markers[1])); });
    const std::string b = ReadBytes(file);
    ASSERT_NE(a, b);
    ASSERT_GT(b.size(), 100000u);

    savefaults::KillRounds(
        kKillRounds, 43, seconds, [&](int i) { WriteXml(file, markers[i % 2]); },
        [&](int round) {
            // Compared byte for byte without removing a date, so the export must give identical
            // bytes for the same marker.
            const std::string now = ReadBytes(file);
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": a file of " << now.size() << " bytes";
        });
    ASSERT_TRUE(WriteXml(file, markers[1]));
    EXPECT_EQ(ReadBytes(file), b);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"big.xml"});
}

TEST(DiskFull, ArchiveAndXmlExportFailAndKeepTheOldFile)
{
    std::vector<std::string> failures;
    savefaults::RunOnSmallTmpfs(
        TempDir() / "full", 256 * 1024,
        [](const fs::path& dir) {
            std::vector<std::string> f;
            // Records a failure and carries on, so one run reports every broken expectation. The
            // texts become test failures only in the loop at the end.
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok)
                    f.push_back(what);
            };
            const fs::path arc = dir / "full.vpf", xml = dir / "full.xml";
            CVyArchive small, big;
            small.OpenSection("\\S");
            small.PutString("K", "old");
            FillArchive(big, "new");
            expect(small.Write(arc.c_str()), "the first archive save failed");
            expect(WriteXml(xml, "old"), "the first export failed");
            const std::string oldArc = ReadBytes(arc), oldXml = ReadBytes(xml);

            // A disk with no byte left, and one with less room than the save needs.
            for (const size_t room : {size_t{0}, size_t{16 * 1024}}) {
                const std::string tag = " (" + std::to_string(room) + " bytes free)";
                savefaults::FillDisk(dir / "filler", room);
                expect(!big.Write(arc.c_str()), "an archive save reported success" + tag);
                expect(ReadBytes(arc) == oldArc, "the archive changed" + tag);
                expect(!WriteXml(xml, "new"), "an export reported success" + tag);
                expect(ReadBytes(xml) == oldXml, "the export changed" + tag);
                expect(FilesIn(dir) == std::vector<std::string>{"filler", "full.vpf", "full.xml"},
                       "a temporary file was left" + tag);
                // Frees the space again, so that the second pass can set its own amount of room.
                fs::remove(dir / "filler");
            }
            return f;
        },
        failures);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
