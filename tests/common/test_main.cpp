// Test entry point: gives every test process its own configuration folder (removed at
// its end) and the program folder, and starts a QApplication on the offscreen platform
// for GUI tests, with its runtime folder inside the configuration folder. The window
// records and the temporary folder are the process's own too: tests run side by side,
// and one that counts the PLC tool's windows or the files of the private temporary
// folder must not see another's.
#include "common/testpaths.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef VASKORA_TEST_GUI
#include <QApplication>
#endif

namespace {

std::string MakeConfigDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vaskora-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string configDir = MakeConfigDir();
    if (!configDir.empty())
        setenv("VASKORA_CONFIG_DIR", configDir.c_str(), 1);
    setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    if (!configDir.empty()) {
        const std::string windowDir = configDir + "/windows";
        const std::string tempDir = configDir + "/tmp";
        if (mkdir(tempDir.c_str(), 0700) == 0)
            setenv("TMPDIR", tempDir.c_str(), 1);
        setenv("VASKORA_WINDOW_DIR", windowDir.c_str(), 1);
    }
    ::testing::InitGoogleMock(&argc, argv);
#ifdef VASKORA_TEST_GUI
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Without a runtime folder Qt makes /tmp/runtime-<user> and leaves it there.
    if (!configDir.empty() && !getenv("XDG_RUNTIME_DIR")) {
        const std::string runtimeDir = configDir + "/runtime";
        if (mkdir(runtimeDir.c_str(), 0700) == 0)
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
#else
    const int rc = RUN_ALL_TESTS();
#endif
    if (!configDir.empty() && !getenv("VASKORA_KEEP_TEST_CONFIG")) {
        std::error_code ec;
        std::filesystem::remove_all(configDir, ec);
    }
    return rc;
}
