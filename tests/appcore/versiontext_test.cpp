// Version marker reading and the version text.
#include "common/testpaths.h"
#include "appcore/versiontext.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own under the temp directory, with the process id in its name so
// that test programs running side by side do not share files. The folder goes with all its
// contents in TearDown, so tests can leave their files where they are.
class VersionTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vaskora-version-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A file with `before` filler bytes, the marker, and `after` filler bytes.
    fs::path MakeFile(const char* name, uint16_t major, uint16_t minor, uint16_t build, uint16_t revision,
                      size_t before = 100, size_t after = 100)
    {
        std::string data(before, '\x90');
        data += VersionMarkerMagic();
        // The four numbers follow the magic directly as 16-bit values, low byte first, in the
        // order major, minor, build, revision. A build of 300 (0x012C) is written as 2C 01.
        for (const uint16_t v : {major, minor, build, revision}) {
            data += static_cast<char>(v & 0xFF);
            data += static_cast<char>(v >> 8);
        }
        data.append(after, '\0');
        const fs::path file = m_dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned.
        std::ofstream(file, std::ios::binary) << data;
        return file;
    }

    fs::path m_dir;
};

} // namespace

TEST_F(VersionTextTest, TextForms)
{
    struct Row
    {
        uint16_t major, minor, build, revision;
        bool threePart;
        const char* text;
        uint32_t packed;
    };
    const Row rows[] = {
        {2, 0, 100, 1, false, "2.0 SR1", 0x02006401},      {2, 0, 100, 1, true, "2.0.100", 0x02006401},
        {2, 0, 100, 0, false, "2.0.100 Beta", 0x02006400}, {2, 0, 100, 0, true, "2.0.100 Beta", 0x02006400},
        {4, 1, 300, 12, false, "4.1 SR12", 0x0401FF0C},
    };
    for (const auto& r : rows) {
        const fs::path file = MakeFile("Lib.so", r.major, r.minor, r.build, r.revision);
        std::string text;
        EXPECT_EQ(GetFileVersionText(file, &text, r.threePart), r.packed);
        EXPECT_EQ(text, r.text);
    }
}

TEST_F(VersionTextTest, ServiceReleaseFileBesideTheBinary)
{
    const fs::path file = MakeFile("Orvandel", 2, 0, 100, 1);
    // The file is found by the binary's name with .dat in place of its extension, and its
    // ServiceRelease entry takes the place of the SR1 made from revision 1.
    ASSERT_TRUE(platform::WritePrivateProfileString("Version", "ServiceRelease", "SP2", m_dir / "Orvandel.dat"));
    std::string text;
    GetFileVersionText(file, &text, false);
    EXPECT_EQ(text, "2.0 SP2");
    const fs::path lib = MakeFile("Hullan2G.so", 2, 0, 100, 1);
    // An entry of 300 characters comes back cut to 255, which the expected text below counts
    // without the leading "2.0 ".
    ASSERT_TRUE(platform::WritePrivateProfileString("Version", "ServiceRelease", std::string(300, 'x'),
                                                    m_dir / "Hullan2G.dat"));
    GetFileVersionText(lib, &text, false);
    EXPECT_EQ(text, "2.0 " + std::string(255, 'x'));
}

TEST_F(VersionTextTest, NoMarkerGivesZeroAndAnEmptyText)
{
    // The text starts with old content in order to show that a failed read clears it and does not
    // just leave it alone.
    std::string text = "old";
    const fs::path plain = m_dir / "plain.bin";
    std::ofstream(plain, std::ios::binary) << std::string(5000, 'V');
    EXPECT_EQ(GetFileVersionText(plain, &text, false), 0u);
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_EQ(GetFileVersionText(m_dir / "missing.so", &text, false), 0u);
    EXPECT_EQ(text, "");
    // A magic cut off by the end of the file.
    const std::string magic = VersionMarkerMagic();
    // One byte follows the magic where the four numbers need eight, so the marker is incomplete
    // and counts as none.
    std::ofstream(m_dir / "cut.bin", std::ios::binary) << magic << "\x02";
    EXPECT_EQ(GetFileVersionText(m_dir / "cut.bin", &text, false), 0u);
    // A folder given as the file is a failed read like a missing file: 0 and no exception.
    EXPECT_EQ(GetFileVersionText(m_dir, &text, false), 0u);
}

TEST_F(VersionTextTest, MarkerAcrossTheReadChunks)
{
    // The reader works in 1 MiB chunks: place the marker across the boundaries.
    for (const size_t before : {size_t(1 << 20) - 7, size_t(1 << 20) - 18, size_t(1 << 20), size_t(3 << 20) + 1}) {
        // The filler length is the offset of the marker: 7 bytes before the first boundary splits
        // it, exactly 1 MiB puts it at the start of the second chunk, and 3 MiB + 1 puts it one
        // byte into the fourth.
        const fs::path file = MakeFile("big.bin", 3, 2, 1, 9, before, 10);
        const auto v = ReadFileVersion(file);
        ASSERT_TRUE(v) << before;
        // Major and revision are the first and last numbers of the marker, so a read that stops at
        // a chunk end or shifts the bytes shows in one of them.
        EXPECT_EQ(v->major, 3);
        EXPECT_EQ(v->revision, 9);
    }
}

TEST(VersionMarker, BuiltBinariesCarryTheirVersion)
{
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    std::string text;
    for (const char* lib : {"Hullan2G.so", "Hullan2E.so"}) {
        EXPECT_EQ(GetFileVersionText(bin / lib, &text, false), 0x02006401u) << lib;
        EXPECT_EQ(text, "2.0 SR1") << lib;
    }
    // A device-server binary built here carries major version 4.
    const auto server = ReadFileVersion(std::string(VASKORA_TEST_TOOL_DIR) + "/version_probe_server");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->major, 4);
    // This test program carries the product version: the program's own text.
    EXPECT_EQ(GetModuleVersionText(nullptr, &text, false), 0x02006401u);
    EXPECT_EQ(text, "2.0 SR1");
#ifdef VASKORA_TEST_HAS_ORVANDEL
    EXPECT_EQ(GetFileVersionText(bin / "Orvandel", &text, true), 0x02006401u);
    EXPECT_EQ(text, "2.0.100");
#endif
}

// The marker is taken from the marker section of a built binary; a binary whose section
// table is damaged or whose section lost its marker is scanned instead, and a damaged
// table never reads outside the file.
TEST_F(VersionTextTest, MarkerSectionAndDamagedElfTables)
{
    std::ifstream in(std::string(VASKORA_TEST_TOOL_DIR) + "/version_probe_server", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cases below write into the 64-byte ELF header, up to offset 0x3D, so the image has to be
    // longer than that.
    ASSERT_GT(image.size(), 64u);
    const std::string magic = VersionMarkerMagic();
    const size_t at = image.find(magic);
    ASSERT_NE(at, std::string::npos);
    // Writes a 64-bit value low byte first, as a little-endian ELF file stores it. At 0x28 the
    // header keeps the file offset of the section table, and at 0x3C the number of its entries.
    auto put64 = [](std::string& s, size_t off, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            s[off + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
        uint16_t major; // 0: no version
    };
    // With the table damaged the marker itself is untouched, so the scan still finds major 4. An
    // offset 10 bytes before the end leaves no room for a 64-byte entry, and one of 2^64 - 9 plus
    // 64 wraps round to 55, which would look like a place inside the file.
    const std::vector<Case> cases = {
        {"intact", [](std::string&) {}, 4},
        {"section table past the end", [&](std::string& s) { put64(s, 0x28, s.size() - 10); }, 4},
        {"section table offset wraps", [&](std::string& s) { put64(s, 0x28, ~uint64_t(0) - 8); }, 4},
        {"no section headers", [](std::string& s) { s[0x3C] = s[0x3D] = 0; }, 4},
        {"marker moved out of its section",
         [&](std::string& s) {
             // The replacement is as long as the magic, so all offsets in the image stay valid and
             // only the marker is lost.
             s.replace(at, magic.size(), std::string(magic.size(), 'x'));
             s.append(magic + std::string("\x07\x00\x01\x00\x02\x00\x03\x00", 8));
         },
         7},
        {"no marker anywhere", [&](std::string& s) { s.replace(at, magic.size(), std::string(magic.size(), 'x')); }, 0},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so no damage carries over to the next one.
        std::string copy = image;
        c.damage(copy);
        const fs::path file = m_dir / "server.bin";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << copy;
        const auto v = ReadFileVersion(file);
        if (c.major == 0) {
            EXPECT_FALSE(v) << c.what;
            continue;
        }
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(v->major, c.major) << c.what;
    }
}
