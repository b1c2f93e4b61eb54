// The emulator's control port is reachable by every local user: the command that reads a
// file (the data logger's ring) reads only regular files inside the folder given with
// --files, by their real path, and none at all without that folder.
#include "emulatorprocess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The command's answer is "ok", or an error whose text holds `reason`.
struct FileCase
{
    const char* name; // the file named in the command; "@" stands for the folder for files
    const char* reason;
};

class EmulatorFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VASKORA_CONFIG_DIR")) /
                 ("emulatorfiles-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        m_files = m_root / "files";
        m_outside = m_root / "outside";
        fs::create_directories(m_files / "sub");
        fs::create_directories(m_outside);
        Write(m_files / "ring.bin", "\x04\x29\x45\x37");
        Write(m_files / "sub" / "ring.bin", "\x04\x29");
        Write(m_outside / "secret.txt", "secret of another user\n");
        fs::create_symlink(m_files / "ring.bin", m_files / "inside-link");
        fs::create_symlink(m_outside / "secret.txt", m_files / "outside-link");
        fs::create_symlink(m_outside, m_files / "outside-folder");
        fs::create_symlink(m_files / "outside-link", m_files / "chain");
        ASSERT_EQ(::mkfifo((m_files / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        m_emulator.Stop();
        fs::remove_all(m_root);
    }
    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Answer(const std::string& file)
    {
        return m_emulator.Control("logger 1 " + file + " 0 4").back();
    }

    fs::path m_root, m_files, m_outside;
    CEmulatorProcess m_emulator;
};

TEST_F(EmulatorFiles, OnlyRegularFilesInsideTheFolderForFilesAreRead)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp", "--files", m_files.string()})) << m_emulator.Error();
    const FileCase cases[] = {
        {"@/ring.bin", nullptr},
        {"ring.bin", nullptr}, // relative: inside the folder
        {"sub/ring.bin", nullptr},
        {"@/sub/../ring.bin", nullptr},
        {"@/inside-link", nullptr},
        {"@/../outside/secret.txt", "is not inside the folder for files"},
        {"../outside/secret.txt", "is not inside the folder for files"},
        {"@/outside-link", "is not inside the folder for files"},
        {"@/chain", "is not inside the folder for files"},
        {"@/outside-folder/secret.txt", "is not inside the folder for files"},
        {"/etc/passwd", "is not inside the folder for files"},
        {"@/fifo", "is not a regular file"},
        {"@/sub", "is not a regular file"},
        {"@/missing.bin", "cannot read"},
    };
    for (const FileCase& c : cases) {
        std::string name = c.name;
        if (name[0] == '@')
            name = m_files.string() + name.substr(1);
        const std::string answer = Answer(name);
        if (!c.reason)
            EXPECT_EQ(answer, "ok") << name;
        else
            EXPECT_EQ(answer.rfind("error ", 0) == 0 && answer.find(c.reason) != std::string::npos, true)
                << name << ": " << answer;
    }
    // The folder given through a link is the folder it names.
    m_emulator.Stop();
    fs::create_symlink(m_files, m_root / "files-link");
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp", "--files", (m_root / "files-link").string()}))
        << m_emulator.Error();
    EXPECT_EQ(Answer((m_files / "ring.bin").string()), "ok");
    EXPECT_NE(Answer((m_root / "files-link" / "outside-link").string()).find("is not inside"), std::string::npos);
}

TEST_F(EmulatorFiles, WithoutAFolderForFilesNoFileIsRead)
{
    ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM", "--tcp"})) << m_emulator.Error();
    for (const fs::path& file : {m_files / "ring.bin", m_outside / "secret.txt"}) {
        const std::string answer = Answer(file.string());
        EXPECT_NE(answer.find("error no folder for files"), std::string::npos) << file << ": " << answer;
    }
    // A start command is held to the same rule: the emulator does not start.
    EXPECT_FALSE(m_emulator.Start({"--unit", "1:HLM", "--tcp", "--exec", "logger 1 " + (m_files / "ring.bin").string() + " 0 4"}));
    // A folder for files that is none.
    for (const fs::path& folder : {m_files / "ring.bin", m_root / "missing"}) {
        EXPECT_FALSE(m_emulator.Start({"--unit", "1:HLM", "--tcp", "--files", folder.string()})) << folder;
        EXPECT_NE(m_emulator.Error().find("not a folder"), std::string::npos) << m_emulator.Error();
    }
}

} // namespace
