// The readme viewers: each shows the release notes of its language from the program
// folder, in its window and from the installed program.
#include "common/testpaths.h"
#include "common/scopedenv.h"
#include "platform/process.h"
#include "readme/readmewindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ELanguage = CReadmeWindow::ELanguage;

struct SViewer
{
    ELanguage language;
    const char* name;
    const char* close;
};

void PrintTo(const SViewer& v, std::ostream* os)
{
    *os << v.name;
}

class ReadmeViewer : public ::testing::TestWithParam<SViewer>
{
};

// The headings of the installed notes, without their marks.
std::vector<std::string> Headings(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("#", 0) == 0)
            out.push_back(line.substr(line.find_first_not_of("# ")));
    return out;
}

// What the program prints; its exit status in *pStatus.
std::string Output(const fs::path& program, const std::string& args, int* pStatus)
{
    const std::string command = "'" + program.string() + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string text;
    char buf[1024];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    *pStatus = pclose(pipe);
    return text;
}

TEST_P(ReadmeViewer, WindowShowsTheNotesOfItsLanguage)
{
    const SViewer& v = GetParam();
    const fs::path file = CReadmeWindow::NotesFile(VASKORA_TEST_BIN_DIR, v.language);
    EXPECT_EQ(file, fs::path(VASKORA_TEST_BIN_DIR) / (std::string(v.name) + ".md"));
    const std::vector<std::string> headings = Headings(file);
    ASSERT_GE(headings.size(), 3u) << file;

    CReadmeWindow window(v.language, file);
    EXPECT_EQ(window.windowTitle().toStdString(), v.name);
    EXPECT_TRUE(window.HasNotes());
    EXPECT_TRUE(window.GetView()->isReadOnly());
    EXPECT_EQ(window.GetCloseButton()->text().toStdString(), v.close);
    const std::string text = window.Text().toStdString();
    for (const std::string& heading : headings)
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_EQ(text.find("## "), std::string::npos) << "the marks are not shown";
    window.show();
    EXPECT_TRUE(window.isVisible());
    window.GetCloseButton()->click();
    EXPECT_FALSE(window.isVisible());
}

// The window is as tall as the notes (up to most of the screen): shown, it needs no
// scrolling unless the notes are taller than that, and then it starts at the top.
TEST_P(ReadmeViewer, WindowFitsTheNotesAndStartsAtTheTop)
{
    const SViewer& v = GetParam();
    CReadmeWindow window(v.language, CReadmeWindow::NotesFile(VASKORA_TEST_BIN_DIR, v.language));
    window.show();
    QCoreApplication::processEvents();
    const int cap = window.screen()->availableGeometry().height() * 85 / 100;
    const QScrollBar* bar = window.GetView()->verticalScrollBar();
    EXPECT_LE(window.height(), std::max(200, cap));
    EXPECT_TRUE(bar->maximum() == 0 || window.height() == cap) << bar->maximum() << " " << window.height();
    EXPECT_EQ(bar->value(), 0);
}

// Mended: the window opened where the window manager put it, partly below the screen.
// It comes up centred in the available part of the screen and wholly inside it, with room
// for the window manager's frame.
TEST_P(ReadmeViewer, WindowOpensCentredWhollyInsideTheScreen)
{
    const SViewer& v = GetParam();
    CReadmeWindow window(v.language, CReadmeWindow::NotesFile(VASKORA_TEST_BIN_DIR, v.language));
    const QRect area = window.screen()->availableGeometry();
    const QRect placed(window.pos(), window.size());
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                       << placed.height();
    // Centred across (the frame it leaves room for is as thin on either side), and not
    // at the top (it leaves room for a title bar above it).
    EXPECT_LE(std::abs((placed.left() - area.left()) - (area.right() - placed.right())), 8);
    EXPECT_GT(placed.top(), area.top());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

TEST_P(ReadmeViewer, WindowSaysSoWhenTheNotesAreMissing)
{
    const SViewer& v = GetParam();
    const fs::path missing = fs::path(VASKORA_TEST_BIN_DIR) / "no such folder" / "notes.md";
    CReadmeWindow window(v.language, missing);
    EXPECT_FALSE(window.HasNotes());
    EXPECT_NE(window.Text().toStdString().find(missing.string()), std::string::npos);
}

// The installed program finds its notes beside it and prints them with --text.
TEST_P(ReadmeViewer, InstalledProgramShowsItsNotes)
{
    const SViewer& v = GetParam();
    const fs::path program = fs::path(VASKORA_TEST_BIN_DIR) / v.name;
    ASSERT_TRUE(fs::exists(program)) << program;
    CScopedEnv dir("VASKORA_PROGRAM_DIR", nullptr);
    int status = -1;
    const std::string text = Output(program, "--text", &status);
    EXPECT_EQ(status, 0) << text;
    for (const std::string& heading : Headings(program.string() + ".md"))
        EXPECT_NE(text.find(heading), std::string::npos) << heading << "\n" << text;
    EXPECT_NE(Output(program, "--bad", &status).find("usage"), std::string::npos);
    EXPECT_NE(status, 0);

    // Started as the program starts it, the viewer stays up with its window.
    platform::CChildProcess viewer;
    ASSERT_TRUE(viewer.Start(program));
    EXPECT_FALSE(viewer.WaitExit(1500)) << "the viewer ended by itself, status " << viewer.ExitStatus();
    ::kill(viewer.Pid(), SIGTERM);
    EXPECT_TRUE(viewer.WaitExit(10000));
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadmeViewer,
                         ::testing::Values(SViewer{ELanguage::English, "Readme", "Close"},
                                           SViewer{ELanguage::German, "Liesmich", "Schließen"}),
                         [](const ::testing::TestParamInfo<SViewer>& info) { return std::string(info.param.name); });

} // namespace
