// Qt's print support is loaded on first use: neither the program file nor a process of the
// views maps it until the first print, preview or page set-up, which load the module
// beside the program (libVaskoraPrint.so). A printout into a named PDF file needs no
// module. A module that cannot be loaded is said in a message, with the loader's reason.
//
// This test program links the views but not Qt's print support. The cases run in this
// order in one process too: the missing module first (a loaded module stays loaded).
#include "common/answermodal.h"
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "ui/printdc.h"
#include "ui/printinfo.h"
#include "ui/printsetup.h"
#include "ui/printsupport.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Whether a mapped file of this process has the text in its name.
bool Mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

constexpr char kQtPrintSupport[] = "libQt6PrintSupport";

std::string RunText(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

// A view of one page, "Page n", into the PDF file it names (none: the print dialog's).
class COnePageView : public CView
{
public:
    COnePageView() { EnablePrinting(); }
    bool OnPreparePrinting(CPrintInfo* pInfo) override
    {
        pInfo->SetMaxPage(1);
        pInfo->m_strOutputFile = m_strOutput;
        return DoPreparePrinting(pInfo);
    }
    void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo) override
    {
        pDC->GetPainter()->drawText(1000, 1000, QStringLiteral("Page %1").arg(pInfo->m_nCurPage));
        ++m_nPrinted;
    }
    std::string m_strOutput;
    int m_nPrinted = 0;
};

// The messages asked; every save-file choice is cancelled.
class CTextPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nId, unsigned) override
    {
        m_texts.push_back("#" + std::to_string(nId));
        return kIdOk;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    std::vector<std::string> m_texts;
};

// The program folder of the process pointed elsewhere while it lives.
class CProgramDirElsewhere
{
public:
    explicit CProgramDirElsewhere(const fs::path& dir) : m_old(platform::ProgramDir())
    {
        ::setenv("VASKORA_PROGRAM_DIR", dir.c_str(), 1);
    }
    ~CProgramDirElsewhere() { ::setenv("VASKORA_PROGRAM_DIR", m_old.c_str(), 1); }

private:
    fs::path m_old;
};

} // namespace

// The program file does not link Qt's print support; its module lies beside it.
TEST(PrintSupportModule, TheProgramDoesNotLinkQtsPrintSupport)
{
    const fs::path program = fs::path(VASKORA_TEST_BIN_DIR) / "Orvandel";
    ASSERT_TRUE(fs::exists(program));
    const std::string libraries = RunText("ldd '" + program.string() + "'");
    ASSERT_NE(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("PrintSupport"), std::string::npos) << libraries;
    EXPECT_TRUE(fs::exists(fs::path(VASKORA_TEST_BIN_DIR) / kPrintSupportModule));
}

// Without the module (a program folder without it) print, preview and page set-up each say
// that printing is not possible, and why; nothing is printed, nothing crashes. A printout
// into a named PDF file is written all the same.
TEST(PrintSupportModule, AMissingModuleIsSaidAndAPdfFileStillWritten)
{
    ASSERT_EQ(LoadedPrintSupport(), nullptr) << "the module is loaded already";
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    ASSERT_NE(GetResourceModule(), nullptr);
    // A folder of this run's own: two runs at once (two builds) keep apart.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path empty = folder.path().toStdString();
    CTextPrompts prompts;
    SetCorePrompts(&prompts);
    CWinApp app;
    COnePageView view;
    {
        CProgramDirElsewhere elsewhere(empty);
        struct SCommand
        {
            const char* name;
            std::function<void()> run;
        };
        const SCommand commands[] = {
            {"print", [&] { view.OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr); }},
            {"preview", [&] { view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, ECmdCode::Command, nullptr); }},
            {"page set-up", [&] { app.OnCmdMsg(ID_FILE_PRINT_SETUP, ECmdCode::Command, nullptr); }},
        };
        for (const SCommand& command : commands) {
            prompts.m_texts.clear();
            // No dialog may come up: one that did is closed and counted.
            int nDialogs = 0;
            testutil::AnswerModal<QDialog> any(
                [&](QDialog& dialog) {
                    ++nDialogs;
                    dialog.reject();
                },
                testutil::EAnswer::Each);
            command.run();
            EXPECT_EQ(nDialogs, 0) << command.name;
            ASSERT_EQ(prompts.m_texts.size(), 1u) << command.name;
            const std::string& text = prompts.m_texts.front();
            EXPECT_EQ(text.rfind("Printing is not possible: the program's print module cannot be loaded (", 0), 0u)
                << text;
            EXPECT_NE(text.find((empty / kPrintSupportModule).string()), std::string::npos)
                << "the loader's reason names the file: " << text;
            EXPECT_NE(text.find("Please reinstall the program."), std::string::npos) << text;
        }
        EXPECT_EQ(view.m_nPrinted, 0);
        EXPECT_FALSE(CPrintSetup::Instance().HasChoice());

        const fs::path pdf = empty / "named.pdf";
        prompts.m_texts.clear();
        view.m_strOutput = pdf.string();
        view.OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr);
        EXPECT_TRUE(prompts.m_texts.empty()) << prompts.m_texts.front();
        EXPECT_EQ(view.m_nPrinted, 1);
        EXPECT_NE(RunText("pdftotext '" + pdf.string() + "' -").find("Page 1"), std::string::npos);
    }
    EXPECT_EQ(LoadedPrintSupport(), nullptr);
    EXPECT_FALSE(Mapped(kQtPrintSupport));
    SetCorePrompts(nullptr);
    SetResourceModule(nullptr);
}

// A process of the views maps Qt's print support first when a preview needs it; the page
// set-up then runs on the same module.
TEST(PrintSupportModule, TheFirstPreviewLoadsIt)
{
    CWinApp app;
    COnePageView view;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path pdf = fs::path(folder.path().toStdString()) / "named.pdf";
    view.m_strOutput = pdf.string();
    view.OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr);
    EXPECT_EQ(view.m_nPrinted, 1);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(Mapped(kQtPrintSupport)) << "the start and a printout into a named PDF file do not load it";
    EXPECT_FALSE(Mapped(kPrintSupportModule));

    view.m_strOutput.clear();
    bool bPreview = false;
    {
        testutil::AnswerModal<QDialog> preview([&](QDialog& dialog) {
            bPreview = dialog.objectName() == QStringLiteral("PrintPreview");
            if (const char* dir = std::getenv("VASKORA_SCREENSHOT_DIR"))
                dialog.grab().save(QString::fromLatin1(dir) + "/printsupport_preview.png");
            dialog.close();
        });
        view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, ECmdCode::Command, nullptr);
    }
    EXPECT_TRUE(bPreview);
    EXPECT_GE(view.m_nPrinted, 2) << "the preview drew the page";
    EXPECT_TRUE(Mapped(kQtPrintSupport));
    EXPECT_TRUE(Mapped(kPrintSupportModule));
    ASSERT_NE(LoadedPrintSupport(), nullptr);

    bool bSetup = false;
    {
        testutil::AnswerModal<QDialog> setup([&](QDialog& dialog) {
            bSetup = dialog.objectName() == QStringLiteral("PrintSetup");
            dialog.reject();
        });
        app.OnCmdMsg(ID_FILE_PRINT_SETUP, ECmdCode::Command, nullptr);
    }
    EXPECT_TRUE(bSetup);
}
