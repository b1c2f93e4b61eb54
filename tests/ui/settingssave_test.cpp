// The save timer of the settings store on the GUI side: a burst of window-settings
// changes is one write, made when the timer fires; a change from a worker thread starts
// the timer too; stopping the timer writes what waits at once.
#include "common/waituntil.h"
#include "platform/registry.h"
#include "ui/settingssavetimer.h"
#include "ui/windowplacement.h"
#include "ui/windowsettings.h"

#include "common/savecounter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SettingsSaveTimer, ABurstOfWindowSettingsIsOneWriteWhenTheTimerFires)
{
    CRegistry& reg = CRegistry::Instance();
    reg.Reload();
    ASSERT_TRUE(reg.Save());
    testutil::CSaveCounter saves(reg.GetFilePath());
    ASSERT_TRUE(saves.Ok());
    CSettingsSaveTimer saver;

    // A dialog dragged across the screen, a frame shown and hidden.
    QWidget dialog;
    CWindowSettings settings("Frame");
    QWidget frame;
    for (int i = 0; i < 20; ++i) {
        dialog.setGeometry(10 + i, 20 + i, 300, 200);
        ASSERT_TRUE(SaveWindowPos(&dialog, "ParameterDialog"));
        frame.setVisible(i % 2 == 0);
        settings.SaveVisible(&frame);
    }
    EXPECT_TRUE(saver.IsPending());
    EXPECT_TRUE(reg.HasUnsavedChanges());
    EXPECT_EQ(saves.Take(), 0);

    ASSERT_TRUE(testutil::WaitUntil([&] { return !saver.IsPending(); }));
    EXPECT_EQ(saves.Take(), 1);
    EXPECT_FALSE(reg.HasUnsavedChanges());
    const std::string text = FileText(reg.GetFilePath());
    EXPECT_NE(text.find("\"WindowPos.ParameterDialog\"=\"29,39,300,200\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"WindowVisible.Frame\"=dword:00000000"), std::string::npos) << text;

    // A change made by a worker thread starts the timer through the GUI thread.
    std::thread worker([&reg] { reg.WriteProfileString("Settings", "ConnectionSource", "worker"); });
    worker.join();
    ASSERT_TRUE(testutil::WaitUntil([&] { return saves.Take() == 1; }));
    EXPECT_NE(FileText(reg.GetFilePath()).find("\"ConnectionSource\"=\"worker\""), std::string::npos);
    EXPECT_FALSE(saver.IsPending());

    // The end: what waits is written at once, and from then on every change is.
    ASSERT_TRUE(SaveWindowPos(&dialog, "Options"));
    EXPECT_TRUE(saver.IsPending());
    EXPECT_TRUE(saver.Stop());
    EXPECT_FALSE(saver.IsPending());
    EXPECT_EQ(saves.Take(), 1);
    EXPECT_NE(FileText(reg.GetFilePath()).find("\"WindowPos.Options\"=\"29,39,300,200\""), std::string::npos);
    ASSERT_TRUE(reg.WriteProfileInt("Options", "Startup", 1));
    EXPECT_EQ(saves.Take(), 1);
}

} // namespace
