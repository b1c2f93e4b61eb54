// The profile editor as a user meets it (offscreen): the frame with its commands, file
// dialogs and questions, the grids, the chart and the printout written as PDF.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "program/profile.h"
#include "program/profileframe.h"
#include "program/profilegraphview.h"
#include "program/profilegridview.h"
#include "program/profileitems.h"
#include "ui/dialog.h"
#include "ui/document.h"
#include "ui/mdiframewndx.h"
#include "ui/printsetup.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Answers of the file dialogs and message boxes, in order, with what was asked.
class CScriptedPrompts : public CCorePrompts
{
public:
    // Records the message id and answers OK at once, so no test waits on a box that nobody would
    // close. Messages leave m_answers alone; AskText is what takes the scripted answers.
    int AskMessage(unsigned nId, unsigned) override
    {
        m_messages.push_back(nId);
        return kIdOk;
    }
    int AskText(const std::string& text, unsigned) override
    {
        // The question is recorded before an answer is looked up, so a test can check it even when
        // nothing was scripted. With m_answers empty the reply is Cancel.
        m_texts.push_back(text);
        if (m_answers.empty())
            return kIdCancel;
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    bool ChooseOpenFile(const std::string& filter, const std::string&, const std::string&, std::string& path) override
    {
        m_filters.push_back(filter);
        return Next(path);
    }
    bool ChooseSaveFile(const std::string& filter, const std::string&, const std::string& proposed,
                        std::string& path) override
    {
        m_filters.push_back(filter);
        m_proposed.push_back(proposed);
        return Next(path);
    }
    // Shared by both file dialogs. It counts the dialog even when it ends as cancelled. False
    // means Cancel and comes about in two ways: no path is left, or the next scripted path is
    // empty. The empty one is used up, so a test can place a cancel between two chosen files.
    bool Next(std::string& path)
    {
        ++m_nFileDialogs;
        if (m_paths.empty())
            return false;
        path = m_paths.front();
        m_paths.pop_front();
        return !path.empty();
    }
    std::deque<std::string> m_paths;
    std::deque<int> m_answers;
    std::vector<unsigned> m_messages;
    std::vector<std::string> m_texts, m_filters, m_proposed;
    int m_nFileDialogs = 0;
};

// Runs a command through the shell and returns what it wrote to standard output. If the command
// cannot be started the result is empty. Callers put paths in single quotes, so a path must not
// contain one.
std::string RunText(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n;
        // The length is passed on with each block, because the last block is usually shorter than
        // the buffer and the data has no closing null.
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
            out.append(buf.data(), n);
        pclose(f);
    }
    return out;
}

int PdfPages(const fs::path& pdf)
{
    const std::string info = RunText("pdfinfo '" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    // The 6 skips the characters of "Pages:", and atoi skips the blanks that follow, so "Pages:
    // 2" gives 2. With no such line, for example when the file is not there, the result is -1,
    // which fails the page checks of the tests.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const fs::path& pdf, int nPage)
{
    const std::string n = std::to_string(nPage);
    // Giving the same number as first and last page picks out one page, and the closing "-" sends
    // the text to standard output. The -layout option keeps a printed row on one text line, which
    // the tests that search for line ends rely on.
    return RunText("pdftotext -layout -f " + n + " -l " + n + " '" + pdf.string() + "' -");
}

// The words of a page of a PDF file with their boxes (points from the page's top).
struct SPdfWord
{
    double yMin, yMax;
    std::string text;
};
// Takes the words from the -bbox output with a regular expression that captures yMin, yMax and the
// text. The y values grow downwards, so a larger one is lower on the page. The text is not
// unescaped: an ampersand stays as it is written in the HTML.
std::vector<SPdfWord> PageWords(const fs::path& pdf, int nPage)
{
    const std::string n = std::to_string(nPage);
    const std::string html = RunText("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf.string() + "' -");
    // Static, so the expression is compiled once for the many pages that are read. The x values
    // are matched but not captured, since the checks compare heights alone.
    static const std::regex word(
        R"re(<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<SPdfWord> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    return words;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "\n\n" is
    // found twice in "\n\n\n". The long printout test needs this to count its blank lines.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Builds the application, the main frame, a document and the profile frame anew for each test.
// Tests then act through command ids and grid cells, and m_prompts answers whatever the editor
// asks. No profile exists until command 33049 or 33050 has run.
class ProfileEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The letter completes the file name, so 'E' loads Hullan2E.so from the program's folder.
        // ProfileEditorGerman changes the letter in its constructor, which runs before SetUp reads
        // it here.
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / (std::string("Hullan2") + m_cLanguage + ".so")));
        ASSERT_TRUE(GetResourceModule());
        // Installed before any window is made, so questions go to the script from the start.
        SetCorePrompts(&m_prompts);
        m_pApp = std::make_unique<CWinApp>();
        m_pMain = new CMDIFrameWndX;
        m_pMain->LoadFrame(137);
        m_pMain->resize(1200, 800);
        m_pApp->m_pMainWnd = m_pMain;
        m_pMain->ShowWindow(SW_SHOW);
        m_pDoc = new CDocument;
        // TearDown deletes the document itself, so it must not also be deleted when its last frame
        // closes.
        m_pDoc->m_bAutoDelete = false;
        m_pDoc->SetTitle("Plant 1");
        // The frame is created by its class name through the runtime class table. A null here
        // means that no class is registered under that name.
        const CRuntimeClass* pClass = CRuntimeClass::FromName("CProfileFrame");
        ASSERT_NE(pClass, nullptr);
        m_pFrame = dynamic_cast<CProfileFrame*>(pClass->CreateObject());
        ASSERT_NE(m_pFrame, nullptr);
        // Hands the frame the address of m_pFrame. From then on a null m_pFrame stands for a frame
        // that is gone: TearDown checks for it, and the save test uses it to see that Cancel kept
        // the frame.
        m_pFrame->SetOwnerRef(reinterpret_cast<CMDIChildWndX**>(&m_pFrame));
        ASSERT_TRUE(m_pFrame->CreateFrame(m_pDoc, 349));
        m_pFrame->ShowWindow(SW_SHOWMAXIMIZED);
        QApplication::processEvents();
        // The environment variable must be set, since a path cannot be made from a null pointer.
        // TearDown leaves the files in this folder, and the save test expects it to be empty, so
        // that test needs a folder in which nothing has been saved yet.
        m_dir = fs::path(getenv("VASKORA_CONFIG_DIR")) / "profiles";
        fs::create_directories(m_dir);
        // Printouts stay in the build folder to be looked at.
        m_out = fs::path(VASKORA_TEST_BUILD_DIR) / "printouts";
        fs::create_directories(m_out);
    }
    void TearDown() override
    {
        // Clears the flag so that a profile changed by the test does not count as unsaved when the
        // windows are destroyed.
        if (m_pFrame && m_pFrame->GetProfile())
            m_pFrame->GetProfile()->m_bModified = false;
        // The order matters: the windows go before the document they refer to, and the prompts and
        // the resource module stay in place until the pending events have run, as closing windows
        // may still need them.
        m_pMain->DestroyWindow();
        m_pApp->m_pMainWnd = nullptr;
        delete m_pMain;
        delete m_pDoc;
        m_pApp.reset();
        QApplication::processEvents();
        SetCorePrompts(nullptr);
        SetResourceModule(nullptr);
    }
    // Asks for the state of a command by sending an update request through the frame, without
    // running the command.
    bool Enabled(unsigned nId)
    {
        CCmdUI ui(nId);
        DoCmdUpdate(*m_pFrame, ui);
        return ui.m_bEnabled;
    }
    void Command(unsigned nId) { m_pFrame->OnCmdMsg(nId, ECmdCode::Command, nullptr); }
    // A new profile of one segment, an hour up to 100, drawn in the chart.
    CProfileGraphView& ChartOfOneHour()
    {
        // The new profile comes first, because Profile() has nothing to return before it. One
        // inserted segment gives two in all, as the end segment follows it. The values are written
        // straight into the profile, so Refresh has to bring the grids up to date, and repaint
        // draws at once, so callers can read the ranges.
        Command(33049);
        Profile().InsertSegments(0, 1);
        Profile().GetSegment(0)->m_nDuration = 3600;
        Profile().GetSegment(0)->m_fTarget = 100;
        Grids().Refresh();
        CProfileGraphView& chart = *m_pFrame->GetGraphView();
        chart.repaint();
        return chart;
    }
    CProfileGridView& Grids() { return *m_pFrame->GetGridView(); }
    char m_cLanguage = 'E'; // the user interface's language library
    CProfileParaGrid& Para() { return Grids().m_wndParaGrid; }
    CProfileSegmGrid& Segm() { return Grids().m_wndSegmGrid; }
    // Dereferences the frame's current profile, so a test must have created or opened one. Opening
    // another file replaces the object, and references taken earlier then no longer belong to the
    // shown profile.
    CProfile& Profile() { return *m_pFrame->GetProfile(); }
    // The grid row bound to a value.
    static int RowOf(CProfileItemGrid& grid, const void* pValue)
    {
        // Rows are found by the address of the bound value, not by its content, so callers must
        // pass the member of the live profile itself and not a copy. Row 0 is the header and is
        // skipped; -1 means that no row is bound to the value.
        for (int r = 1; r <= grid.GetItemRows().GetCount(); ++r)
            if (grid.GetItemRows().GetItem(r)->pValue == pValue)
                return r;
        return -1;
    }
    // Types a text into a value cell through the in-place editor, as a user does.
    static void Type(CProfileItemGrid& grid, const void* pValue, const QString& text)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The row is checked
        // first so that no editor is opened on row -1.
        const int row = RowOf(grid, pValue);
        ASSERT_GT(row, 0);
        ASSERT_TRUE(grid.EditCell(row, 1));
        auto* editor = qobject_cast<QLineEdit*>(grid.GetEditor());
        // The in-place editor may be the line edit itself or a widget that holds one, so the
        // second case looks among its children.
        if (!editor)
            editor = grid.GetEditor() ? grid.GetEditor()->findChild<QLineEdit*>() : nullptr;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // Setting the text alone stores nothing in the profile; the commit does. The events are
        // then run so that whatever was queued by the change is done before the test looks.
        grid.CommitEdit();
        QApplication::processEvents();
    }
    // Chooses a list entry of a value cell (what the drop-down does).
    static void Choose(CProfileItemGrid& grid, const void* pValue, int nValue)
    {
        const int row = RowOf(grid, pValue);
        ASSERT_GT(row, 0);
        // Two steps: the entry is put into the cell, then the change is reported for that row. The
        // tests check the profile and the visible rows right after the second step.
        grid.SetListSelection(row, 1, static_cast<uint32_t>(nValue), false);
        grid.OnItemChanged(row);
    }
    static bool Shown(CProfileItemGrid& grid, const void* pValue)
    {
        const int row = RowOf(grid, pValue);
        // The table itself hides what the grid's flag says (no group is collapsed here).
        EXPECT_EQ(grid.GetRowHidden(row), grid.isRowHidden(row)) << row;
        // A value that is bound to no row gives false, the same answer as a hidden row.
        return row > 0 && !grid.isRowHidden(row);
    }

    // The script and the record of what was asked. Tests fill m_paths and m_answers before the
    // command that will use them.
    CScriptedPrompts m_prompts;
    std::unique_ptr<CWinApp> m_pApp;
    CMDIFrameWndX* m_pMain = nullptr;
    CDocument* m_pDoc = nullptr;
    // Not deleted by the fixture: the frame goes with the main window. The document and the main
    // frame are deleted in TearDown.
    CProfileFrame* m_pFrame = nullptr;
    fs::path m_dir;
    fs::path m_out;
};

} // namespace

TEST_F(ProfileEditor, WithoutAProfileOnlyNewOpenAndHelpAreOffered)
{
    EXPECT_EQ(m_pFrame->windowTitle().toStdString(), LoadResString(IDS_PROFILE_TITLE));
    // 33051 is Save and 33052 is Print, as the later tests use them; neither has anything to work
    // on without a profile.
    for (unsigned id : {33051u, 33061u, 33052u, 33060u, 32976u})
        EXPECT_FALSE(Enabled(id)) << id;
    // 33049 makes a new profile, 33050 opens one from a file and 32895 is Help, so these make
    // sense on an empty frame.
    for (unsigned id : {33049u, 33050u, 32895u})
        EXPECT_TRUE(Enabled(id)) << id;
    ASSERT_NE(m_pFrame->m_pViewCombo, nullptr);
    EXPECT_FALSE(m_pFrame->m_pViewCombo->isEnabled());
    EXPECT_EQ(m_pFrame->m_pViewCombo->count(), 2);
    // Help opens topic 1040.
    unsigned topic = 0;
    // The handler takes the place of the real help and keeps a reference to the local topic. It
    // must be removed before the test ends, or a later help call would write to a variable that is
    // gone.
    SetDialogHelpHandler([&](unsigned t) {
        topic = t;
        return true;
    });
    Command(32895);
    SetDialogHelpHandler(nullptr);
    EXPECT_EQ(topic, 1040u);
    // The frame's menus merge the editor's submenus.
    EXPECT_EQ(CProfileFrame::MenuMerges().size(), 7u);
}

TEST_F(ProfileEditor, SaveOfANewProfileAsksForANameAndCancelWritesNothing)
{
    Command(33049);
    ASSERT_NE(m_pFrame->GetProfile(), nullptr);
    EXPECT_TRUE(Enabled(33051));
    EXPECT_TRUE(m_pFrame->m_pViewCombo->isEnabled());
    // The title holds two names: "Profile1" is the proposed file name, and "Profile 1" in brackets
    // is the name stored in the profile. The end of this test shows that saving changes the first
    // and leaves the second.
    EXPECT_EQ(m_pFrame->windowTitle().toStdString(), LoadResString(IDS_PROFILE_TITLE) + " - Profile1 [Profile 1]");
    // Set by hand so that a cancelled save can be told from a real one: the flag must still be
    // true afterwards.
    Profile().m_bModified = true;
    // Save without a file name opens Save as; cancelled, nothing is written.
    Command(33051);
    // No path was scripted, so the dialog is counted and ends as cancelled.
    EXPECT_EQ(m_prompts.m_nFileDialogs, 1);
    EXPECT_EQ(m_prompts.m_proposed.back(), "Profile1");
    EXPECT_EQ(m_prompts.m_filters.back(), LoadResString(63053) + LoadResString(62201));
    EXPECT_TRUE(Profile().m_bModified);
    EXPECT_TRUE(fs::is_empty(m_dir));
    // Closing asks; Cancel keeps the frame, and the next close asks again.
    m_prompts.m_answers = {CCorePrompts::kIdCancel};
    m_pFrame->close();
    QApplication::processEvents();
    ASSERT_NE(m_pFrame, nullptr);
    EXPECT_TRUE(m_pFrame->IsWindow());
    // One question so far: Save itself asked none, it went straight to the file dialog.
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    EXPECT_NE(m_prompts.m_texts[0].find("Profile1"), std::string::npos);
    m_prompts.m_answers = {CCorePrompts::kIdCancel};
    m_pFrame->close();
    EXPECT_EQ(m_prompts.m_texts.size(), 2u);
    // Yes saves through Save as; a rejected name shows 63103 and the dialog again.
    m_prompts.m_answers = {CCorePrompts::kIdYes};
    // Three tries. "my prof" has a blank and "PROFILE12" has nine characters, and both are
    // refused. "AB_(1)-2" has eight characters with an underscore, brackets and a hyphen; it is
    // accepted and gets the extension .pfl added.
    m_prompts.m_paths = {(m_dir / "my prof.pfl").string(), (m_dir / "PROFILE12.pfl").string(),
                         (m_dir / "AB_(1)-2").string()};
    EXPECT_TRUE(m_pFrame->SaveModified());
    EXPECT_EQ(m_prompts.m_messages, (std::vector<unsigned>{63103, 63103}));
    EXPECT_TRUE(fs::exists(m_dir / "AB_(1)-2.pfl"));
    EXPECT_FALSE(Profile().m_bModified);
    EXPECT_EQ(m_pFrame->windowTitle().toStdString(), LoadResString(IDS_PROFILE_TITLE) + " - AB_(1)-2.pfl [Profile 1]");
    // Now Save writes to the file without asking.
    const int dialogs = m_prompts.m_nFileDialogs;
    Profile().m_bModified = true;
    Command(33051);
    EXPECT_EQ(m_prompts.m_nFileDialogs, dialogs);
    EXPECT_FALSE(Profile().m_bModified);
}

TEST_F(ProfileEditor, AFileThatDoesNotLoadKeepsTheShownProfile)
{
    Command(33049);
    Profile().SetName("Shown");
    // Used for comparing addresses, not for access, because the profile behind it may be deleted
    // once the good file has replaced it.
    CProfile* pShown = m_pFrame->GetProfile();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the open command reads it.
    std::ofstream(m_dir / "bad.pfl") << "[VyArcHdr]\r\nFileVersion=2\r\n\r\n[\\SingleEngineering\\ProjectInfo]\r\n"
                                        "NumberOfTracks=4\r\n\r\n";
    m_prompts.m_paths = {(m_dir / "bad.pfl").string()};
    Command(33050);
    EXPECT_EQ(m_prompts.m_messages, (std::vector<unsigned>{63119}));
    EXPECT_EQ(m_pFrame->GetProfile(), pShown);
    EXPECT_STREQ(Profile().m_szName, "Shown");

    // A good file replaces it; the grids show it.
    CProfile good;
    good.SetName("Kiln");
    good.InsertSegments(0, 2);
    good.GetSegment(0)->m_nDuration = 7200;
    good.GetSegment(0)->m_fTarget = 250;
    // The upper-case extension checks that a name such as GOOD.PFL can be saved and opened just
    // like a lower-case one.
    ASSERT_TRUE(good.Save((m_dir / "GOOD.PFL").string()));
    m_prompts.m_paths = {(m_dir / "GOOD.PFL").string()};
    Command(33050);
    // The comparison relies on the new profile being built while the old one still exists;
    // otherwise both could get the same address.
    ASSERT_NE(m_pFrame->GetProfile(), pShown);
    EXPECT_STREQ(Profile().m_szName, "Kiln");
    EXPECT_EQ(Para().GetTextMatrix(RowOf(Para(), Profile().m_szName), 1), "Kiln");
    EXPECT_EQ(Segm().GetTextMatrix(RowOf(Segm(), &Profile().GetSegment(0)->m_nDuration), 1), "02:00:00");
    // One row is taken off for the header. Two inserted segments and the end segment make three
    // blocks of kRowsPerSegment rows.
    EXPECT_EQ(Segm().GetRows() - 1, 3 * kRowsPerSegment);
}

TEST_F(ProfileEditor, GridsStoreClampAndShowWhatIsTyped)
{
    Command(33049);
    Profile().InsertSegments(0, 3);
    Grids().Refresh();
    CProfileSegment& first = *Profile().GetSegment(0);
    // A number without colons is read as hours. 500 hours are 1800000 seconds, above the limit of
    // 99:59:59, which is 99 * 3600 + 59 * 60 + 59 = 359999, so the limit is stored.
    Type(Segm(), &first.m_nDuration, "500");
    EXPECT_EQ(first.m_nDuration, 359999);
    EXPECT_EQ(Segm().GetTextMatrix(RowOf(Segm(), &first.m_nDuration), 1), "99:59:59");
    EXPECT_TRUE(Profile().m_bModified);
    // The other end of the range: a duration of zero is raised to one second.
    Type(Segm(), &first.m_nDuration, "0:0:0");
    EXPECT_EQ(first.m_nDuration, 1);
    EXPECT_EQ(Segm().GetTextMatrix(RowOf(Segm(), &first.m_nDuration), 1), "00:00:01");
    // Start time (start mode 1): 1:30 stores 5400 and shows 01:30.
    Choose(Para(), &Profile().m_nStart, 1);
    Type(Para(), &Profile().m_nStartTime1, "1:30");
    EXPECT_EQ(Profile().m_nStartTime1, 5400);
    EXPECT_EQ(Para().GetTextMatrix(RowOf(Para(), &Profile().m_nStartTime1), 1), "01:30");
    // A 25-character name with "#": cut to 16, "#" made "_", blanks kept; the title follows.
    Type(Para(), Profile().m_szName, "Kiln #2 cooling slow ramp");
    EXPECT_STREQ(Profile().m_szName, "Kiln _2 cooling ");
    EXPECT_NE(m_pFrame->windowTitle().toStdString().find("[Kiln _2 cooling ]"), std::string::npos);
}

TEST_F(ProfileEditor, RowsFollowStartModeTracksAndSegmentTypes)
{
    Command(33049);
    Profile().InsertSegments(0, 4);
    Grids().Refresh();
    CProfile& p = Profile();
    EXPECT_FALSE(Shown(Para(), &p.m_nStartTime1));
    // Mode 2 shows the start day and m_nStartTime2, mode 1 shows m_nStartTime1; the rows of the
    // other mode must be hidden each time.
    Choose(Para(), &p.m_nStart, 2);
    EXPECT_FALSE(Shown(Para(), &p.m_nStartTime1));
    EXPECT_TRUE(Shown(Para(), &p.m_nStartDay));
    EXPECT_TRUE(Shown(Para(), &p.m_nStartTime2));
    Choose(Para(), &p.m_nStart, 1);
    EXPECT_TRUE(Shown(Para(), &p.m_nStartTime1));
    EXPECT_FALSE(Shown(Para(), &p.m_nStartTime2));
    // One track hides the track-2 rows of every segment; two show them for ramps.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Shown(Segm(), &p.GetSegment(i)->m_fInfoB2)) << i;
    Choose(Para(), &p.m_nTracks, 2);
    // The track count is chosen in the parameter grid, while the rows that depend on it are in the
    // segment grid, which is brought up to date here before its rows are checked.
    Segm().FillValues();
    EXPECT_TRUE(Shown(Segm(), &p.GetSegment(0)->m_fInfoB2));
    // Loops: type 5 for segment 4 with segment 2 a loop returns to segment 3.
    Choose(Segm(), &p.GetSegment(1)->m_nSegmentType, 5);
    EXPECT_EQ(p.GetSegment(1)->m_nLoopSegment, 1);
    Choose(Segm(), &p.GetSegment(3)->m_nSegmentType, 5);
    EXPECT_EQ(p.GetSegment(3)->m_nLoopSegment, 3);
    // Segment 1 lies before the loop in segment 2, so a loop from segment 4 back to it would
    // enclose that other loop. The typed 1 is not accepted and the target stays at 3, the first
    // segment after the inner loop.
    Type(Segm(), &p.GetSegment(3)->m_nLoopSegment, "1");
    EXPECT_EQ(p.GetSegment(3)->m_nLoopSegment, 3);
    // A loop has a count in place of a duration, so the two rows change places when the type
    // changes.
    EXPECT_TRUE(Shown(Segm(), &p.GetSegment(3)->m_nLoopCount));
    EXPECT_FALSE(Shown(Segm(), &p.GetSegment(3)->m_nDuration));
    // A loop as the first segment becomes a ramp.
    Choose(Segm(), &p.GetSegment(0)->m_nSegmentType, 5);
    EXPECT_EQ(p.GetSegment(0)->m_nSegmentType, 0);
    // The first segment offers no loop; the others do.
    EXPECT_EQ(Segm().GetItemRows().Find(&p.GetSegment(0)->m_nSegmentType)->nList, unsigned(IDS_PROFILE_TYPES_FIRST));
    EXPECT_EQ(Segm().GetItemRows().Find(&p.GetSegment(1)->m_nSegmentType)->nList, unsigned(IDS_PROFILE_TYPES));
}

TEST_F(ProfileEditor, InsertDeleteAndTheEndSegment)
{
    Command(33049);
    Profile().InsertSegments(0, 2);
    Profile().GetSegment(1)->m_nSegmentType = 3;
    Grids().Refresh();
    Grids().SetViewMode(2);
    QApplication::processEvents();
    // Insert at the first segment: a ramp.
    Segm().setCurrentCell(HeadingRowOf(0, kRowsPerSegment) + 2, 1);
    CCmdUI ui(CProfileGridView::kCmdInsertSegment);
    DoCmdUpdate(Grids(), ui);
    EXPECT_TRUE(ui.m_bEnabled);
    Grids().OnCmdMsg(CProfileGridView::kCmdInsertSegment, ECmdCode::Command, nullptr);
    // Two inserted, the end segment and the new one make four. The types are now ramp, ramp, type
    // 3 and end.
    ASSERT_EQ(Profile().GetSegmentCount(), 4);
    EXPECT_EQ(Profile().GetSegment(0)->m_nSegmentType, 0);
    EXPECT_EQ(Segm().GetRows() - 1, 4 * kRowsPerSegment);
    EXPECT_EQ(Segm().GetTextMatrix(HeadingRowOf(3, kRowsPerSegment), 0), SegmentHeading(4));
    // The end segment cannot be deleted; another can.
    Segm().setCurrentCell(HeadingRowOf(3, kRowsPerSegment) + 1, 1);
    Grids().OnCmdMsg(CProfileGridView::kCmdDeleteSegment, ECmdCode::Command, nullptr);
    EXPECT_EQ(Profile().GetSegmentCount(), 4);
    // Index 2 is the segment of type 3. Without it there remain two ramps and the end segment,
    // which moves up to index 2 and is the one changed below.
    Segm().setCurrentCell(HeadingRowOf(2, kRowsPerSegment) + 1, 1);
    Grids().OnCmdMsg(CProfileGridView::kCmdDeleteSegment, ECmdCode::Command, nullptr);
    EXPECT_EQ(Profile().GetSegmentCount(), 3);
    EXPECT_EQ(Segm().GetRows() - 1, 3 * kRowsPerSegment);
    // Making the last segment a ramp appends an end segment with its rows.
    Choose(Segm(), &Profile().GetSegment(2)->m_nSegmentType, 0);
    ASSERT_EQ(Profile().GetSegmentCount(), 4);
    EXPECT_EQ(Profile().GetSegment(3)->m_nSegmentType, 7);
    EXPECT_EQ(Segm().GetRows() - 1, 4 * kRowsPerSegment);
    // Flags 0 and 3 print as "1 0 0 1 0 ".
    Profile().GetSegment(0)->m_abEvent[0] = 1;
    Profile().GetSegment(0)->m_abEvent[3] = 1;
    ASSERT_TRUE(Grids().CollectPrintLines());
    const auto& lines = Profile().m_astrSegmLines;
    // The print lines are kept in the profile as label and value with a tab between them. The
    // blank after the last flag is part of the value.
    EXPECT_NE(std::find(lines.begin(), lines.end(), LoadResString(IDS_PROFILE_EVENTS) + "\t1 0 0 1 0 "), lines.end());
}

TEST(ProfileSegmGrid, EventsBeforeTheFirstBuildAreIgnored)
{
    CProfileSegmGrid grid;
    grid.SetCols(2);
    grid.SetRows(30);
    CProfileGraphView chart;
    grid.SetGraphView(&chart);
    // The grid has rows but has not been built from a profile, so the block size is still 0. A row
    // cannot be turned into a segment number by dividing by it, so the calls below must return
    // before they try.
    EXPECT_EQ(grid.m_nRowsPerSegment, 0);
    grid.setCurrentCell(12, 1); // event 2 with no segment rows yet
    // -1 means that no segment is current; moving the cell must not have passed a number to the
    // chart.
    EXPECT_EQ(chart.GetCurrentSegment(), -1);
    grid.OnItemChanged(5);
    EXPECT_FALSE(grid.InsertSegment());
    EXPECT_FALSE(grid.DeleteSegment());
}

TEST_F(ProfileEditor, ChartOfANewProfileAndOfARamp)
{
    Command(33049);
    CProfileGraphView& chart = *m_pFrame->GetGraphView();
    chart.BuildModel(false);
    ASSERT_NE(chart.GetValuePlot(), nullptr);
    const SPlotRanges& r = chart.GetValuePlot()->GetRanges();
    // Times are in milliseconds with a margin of 5 % on both sides. An empty profile is drawn over
    // 20 s, so the margin is 1000 ms and the range runs from -1000 to 21000.
    EXPECT_EQ(r.nFullStart, -1000);
    EXPECT_EQ(r.nFullEnd, 21000);
    EXPECT_FLOAT_EQ(static_cast<float>(r.curves[0].fFullMin), -1.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(r.curves[0].fFullMax), 1.105f);

    Profile().InsertSegments(0, 1);
    Profile().GetSegment(0)->m_nDuration = 3600;
    Profile().GetSegment(0)->m_fTarget = 100;
    Grids().Refresh();
    chart.repaint();
    const CGraphPlot& plot = *chart.GetValuePlot();
    // The same margin for an hour: 5 % of 3600000 ms is 180000 ms, which gives -180000 to 3780000.
    EXPECT_EQ(plot.GetRanges().nFullStart, -180000);
    EXPECT_EQ(plot.GetRanges().nFullEnd, 3780000);
    // The track-1 line from (0 s, 0) to (3600 s, 100): navy along the way.
    const QImage& s = plot.GetSurface();
    for (double f : {0.1, 0.5, 0.9}) {
        // Both coordinates come from the same fraction of the ramp: at 0.5 the time is 1800000 ms
        // and the value 50.
        const int x = static_cast<int>(plot.XOf(static_cast<int64_t>(f * 3600000)));
        const int y = static_cast<int>(plot.YOf(1, f * 100));
        // The colour must match exactly, but the row may be off by rounding, so two pixels above
        // and below are searched as well.
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            found = s.pixelColor(x, y + dy) == QColor(0, 0, 0xC0);
        EXPECT_TRUE(found) << f;
    }
    // Type 1 from 0 to 50 at 100 per hour lasts 1800 s.
    Profile().GetSegment(0)->m_nSegmentType = 1;
    Profile().GetSegment(0)->m_fRate = 100;
    Profile().GetSegment(0)->m_fTarget = 50;
    chart.repaint();
    EXPECT_EQ(chart.GetModel().points[0].nEndTime, 1800);
}

TEST_F(ProfileEditor, ChartZoomScrollAndZoomOut)
{
    CProfileGraphView& chart = ChartOfOneHour();
    CGraphPlot& plot = *chart.GetValuePlot();
    const QRect pr = plot.GetRect();
    ASSERT_GT(pr.width(), 100);
    ASSERT_GT(pr.height(), 100);
    const SPlotRanges full = plot.GetRanges();
    // Asks the chart itself and not the frame, as the command belongs to the chart.
    auto zoomOutEnabled = [&] {
        CCmdUI ui(CProfileGraphView::kCmdZoomOut);
        DoCmdUpdate(chart, ui);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(zoomOutEnabled());
    // A drag 1 pixel high changes nothing.
    chart.ZoomTo(QRect(pr.left() + 10, pr.top() + 10, 50, 1));
    EXPECT_EQ(plot.GetRanges().nStart, full.nStart);
    EXPECT_EQ(plot.GetRanges().curves[0].fMax, full.curves[0].fMax);
    // A rectangle over the whole height narrows only the times: zoom out stays off.
    chart.ZoomTo(QRect(pr.left() + pr.width() / 4, pr.top() - 5, pr.width() / 2, pr.height() + 10));
    EXPECT_GT(chart.GetValuePlot()->GetRanges().nStart, full.nStart);
    // The event plot lies over the same times, so it has to follow each change of the value plot's
    // time range.
    EXPECT_EQ(chart.GetEventPlot()->GetRanges().nStart, chart.GetValuePlot()->GetRanges().nStart);
    EXPECT_FALSE(zoomOutEnabled());
    // A line scroll moves the visible times by 5 % of their width.
    const SPlotRanges before = chart.GetValuePlot()->GetRanges();
    chart.OnScroll(0, CScrollMapping::kLineDown, 0);
    const SPlotRanges after = chart.GetValuePlot()->GetRanges();
    const double width = static_cast<double>(before.nEnd - before.nStart);
    // The times are whole milliseconds, so a difference of up to 2 is allowed for rounding.
    EXPECT_NEAR(static_cast<double>(after.nStart - before.nStart), width * 0.05, 2);
    EXPECT_TRUE(chart.GetHScroll().GetBar()->isEnabled());
    // Values zoom; beyond a factor 1000 the zoom is refused.
    chart.ZoomTo(QRect(pr.left() + 5, pr.top() + pr.height() / 4, pr.width() - 10, pr.height() / 2));
    EXPECT_TRUE(zoomOutEnabled());
    // Each pass keeps about a third of the visible height. Starting near 2, the factor would go 6,
    // 18, 54, 162, 486 and then 1458, which is past 1000. That pass and the ones after it must
    // leave the zoom as it was, hence the bounds of 100 and 1000 below.
    for (int k = 0; k < 20; ++k)
        chart.ZoomTo(QRect(pr.left() + 5, pr.top() + 10, pr.width() - 10, pr.height() / 3));
    EXPECT_LE(chart.GetValuePlot()->GetRanges().fZoom, 1000.0);
    EXPECT_GT(chart.GetValuePlot()->GetRanges().fZoom, 100.0);
    // One command leads back to the full times and values, however many zooms came before it.
    chart.OnCmdMsg(CProfileGraphView::kCmdZoomOut, ECmdCode::Command, nullptr);
    EXPECT_FALSE(zoomOutEnabled());
    EXPECT_EQ(chart.GetValuePlot()->GetRanges().nStart, full.nStart);
    EXPECT_EQ(chart.GetValuePlot()->GetRanges().nEnd, full.nEnd);

    // The same with the mouse: press, drag over the upper half, release.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), chart.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    };
    const QPoint from(pr.left() + 10, pr.top() + 10), to(pr.right() - 10, pr.top() + pr.height() / 2);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    chart.repaint(); // the chart stays under the band
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_TRUE(zoomOutEnabled());
    // The band covers the upper half, so the lowest visible value must have risen above the full
    // minimum.
    EXPECT_GT(chart.GetValuePlot()->GetRanges().curves[0].fMin, full.curves[0].fFullMin);
    EXPECT_GT(chart.GetValuePlot()->GetRanges().nStart, full.nStart);
}

TEST_F(ProfileEditor, Screenshot)
{
    Command(33049);
    CProfile& p = Profile();
    p.SetName("Kiln firing");
    p.m_nTracks = 2;
    p.InsertSegments(0, 5);
    const float targets[] = {600, 600, 1050, 1050, 200};
    const int types[] = {0, 3, 1, 3, 0};
    for (int i = 0; i < 5; ++i) {
        CProfileSegment& s = *p.GetSegment(i);
        s.m_nSegmentType = types[i];
        s.m_nDuration = 3600 * (i + 1);
        s.m_fRate = 150;
        s.m_fTarget = targets[i];
        s.m_fInfoB2 = targets[i] / 2;
        s.m_abEvent[i % 5] = 1;
        // Written after the line above, so this decides event 0: it is set for the first three
        // segments and cleared for the others.
        s.m_abEvent[0] = i < 3;
    }
    Grids().Refresh();
    Grids().SetViewMode(2);
    // The selector is set separately so that the picture shows the same view as the grids.
    m_pFrame->m_pViewCombo->SelectByData(2, false);
    // A cell inside the third segment's block, so the chart has to mark index 2, which is checked
    // at the end.
    Segm().setCurrentCell(HeadingRowOf(2, kRowsPerSegment) + 1, 1);
    QApplication::processEvents();
    m_pMain->repaint();
    const QImage shot = m_pMain->grab().toImage();
    const fs::path out = fs::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
    fs::create_directories(out);
    ASSERT_TRUE(shot.save(QString::fromStdString((out / "profile_editor.png").string())));
    EXPECT_EQ(m_pFrame->GetGraphView()->GetCurrentSegment(), 2);
}

TEST_F(ProfileEditor, PrintoutOnA4)
{
    Command(33049);
    CProfile& p = Profile();
    p.SetName("Print test");
    p.InsertSegments(0, 2);
    p.GetSegment(0)->m_nDuration = 3600;
    p.GetSegment(0)->m_fTarget = 100;
    p.GetSegment(1)->m_nSegmentType = 3;
    p.GetSegment(1)->m_nDuration = 1800;
    Grids().Refresh();
    const fs::path portrait = m_out / "profile_portrait.pdf";
    // With a file name set here the printout is written as a PDF file to that path.
    Grids().m_strPrintFile = portrait.string();
    Command(33052);
    ASSERT_TRUE(fs::exists(portrait));
    EXPECT_EQ(PdfPages(portrait), 2);
    const std::string one = PageText(portrait, 1), two = PageText(portrait, 2);
    EXPECT_NE(one.find(LoadResString(IDS_PROFILE_PARAMETERS)), std::string::npos) << one;
    EXPECT_NE(one.find("Print test"), std::string::npos);
    EXPECT_NE(one.find(LoadResString(128)), std::string::npos);
    EXPECT_NE(one.find("Page 1 of 2"), std::string::npos) << one;
    // The segment headings belong to the second page; page 1 holds the parameters and the chart.
    EXPECT_EQ(one.find(SegmentHeading(1)), std::string::npos);
    EXPECT_NE(two.find(LoadResString(IDS_PROFILE_SEGMENTS)), std::string::npos);
    EXPECT_NE(two.find(SegmentHeading(3)), std::string::npos) << two;
    EXPECT_NE(two.find("Page 2 of 2"), std::string::npos);
    EXPECT_NE(two.find("01:00:00"), std::string::npos);
    EXPECT_EQ(Grids().m_printer.m_nPageWidth, 9071);
    EXPECT_EQ(Grids().m_printer.m_nPageHeight, 14570);
    // The chart is on page 1: rendered, the page has the navy curve.
    RunText("pdftoppm -r 100 -f 1 -l 1 -png '" + portrait.string() + "' '" + (m_out / "profile_portrait").string() +
            "'");
    QImage page(QString::fromStdString((m_out / "profile_portrait-1.png").string()));
    ASSERT_FALSE(page.isNull());
    int navy = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Edges and scaling mix the line's colour with the background, so any pixel counts
            // whose blue is more than 60 above both red and green. Greys and black have equal
            // parts and do not count. The comparison adds 0 or 1.
            navy += c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
        }
    EXPECT_GT(navy, 20);

    // Landscape: the chart gets a page of its own.
    const fs::path landscape = m_out / "profile_landscape.pdf";
    Grids().m_strPrintFile = landscape.string();
    Grids().m_printOrientation = QPageLayout::Landscape;
    Command(33052);
    EXPECT_EQ(PdfPages(landscape), 3);
    EXPECT_NE(PageText(landscape, 3).find("Page 3 of 3"), std::string::npos);
    EXPECT_EQ(PageText(landscape, 2).find(LoadResString(IDS_PROFILE_PARAMETERS)), std::string::npos);
}

// After File > Print Setup with another paper or orientation, every page keeps its rows
// above its footer: no word of the printout lies below the footer's top but the footer's
// own (date and time, "Page n of m"), on A4, A5 and Letter, portrait and landscape.
TEST_F(ProfileEditor, EveryRowStaysAboveTheFooterOnEveryPageSize)
{
    Command(33049);
    CProfile& p = Profile();
    p.SetName("Paper sizes");
    p.InsertSegments(0, 12);
    Grids().Refresh();
    ASSERT_TRUE(Grids().CollectPrintLines());
    // More header lines than an A5 page in landscape holds.
    for (int i = 1; i <= 24; ++i)
        p.m_astrParaLines.push_back("Note" + std::to_string(i) + "\tvalue" + std::to_string(i));
    const struct
    {
        const char* name;
        QPageSize::PageSizeId id;
    } papers[] = {{"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}};
    for (const auto& paper : papers)
        for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            const std::string where =
                std::string(paper.name) + (orientation == QPageLayout::Landscape ? "_landscape" : "_portrait");
            SCOPED_TRACE(where);
            // The print setup is one object shared by the whole program, so the paper chosen here
            // would stay in force for later tests if it were not reset at the end.
            CPrintSetup::Instance().SetPageLayout(
                QPageLayout(QPageSize(paper.id), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
            const fs::path pdf = m_out / ("profile_" + where + ".pdf");
            Grids().m_strPrintFile = pdf.string();
            Grids().m_printOrientation = orientation;
            m_pFrame->GetGraphView()->RenderForPrint();
            Grids().OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr);
            const int pages = PdfPages(pdf);
            // Also stops the test when the file could not be read, as PdfPages then returns -1.
            ASSERT_GE(pages, 2);
            // The printer's date text is split at blanks because the PDF is read back word by
            // word. Words are recognised as the footer's by their text, not by their position.
            std::istringstream date(Grids().m_printer.m_strDate);
            std::vector<std::string> footerWords{std::istream_iterator<std::string>(date), {}};
            footerWords.push_back("Page");
            footerWords.push_back("of");
            footerWords.push_back(std::to_string(pages));
            for (int n = 1; n <= pages; ++n) {
                const std::vector<SPdfWord> words = PageWords(pdf, n);
                std::vector<std::string> own = footerWords;
                own.push_back(std::to_string(n));
                // The footer's top: the highest of its "Page" words (the footer's line).
                double footerTop = 1e9;
                for (const SPdfWord& w : words)
                    if (w.text == "Page")
                        footerTop = std::min(footerTop, w.yMin);
                ASSERT_LT(footerTop, 1e9) << "no footer on page " << n;
                for (const SPdfWord& w : words) {
                    if (std::find(own.begin(), own.end(), w.text) == own.end()) {
                        // yMax is the lower edge of a word, so the whole word has to end above the
                        // footer's upper edge.
                        EXPECT_LT(w.yMax, footerTop) << "\"" << w.text << "\" on page " << n << " reaches the footer";
                    }
                }
            }
            // Leaves the loop over the orientations, so after a failure the remaining papers are
            // printed in portrait at most.
            if (HasFailure())
                break;
        }
    CPrintSetup::Instance().Reset();
}

TEST_F(ProfileEditor, PrintoutMovesHeadingsOnAndPrintsAmpersandsOnce)
{
    Command(33049);
    CProfile& p = Profile();
    p.InsertSegments(0, 30);
    Grids().Refresh();
    ASSERT_TRUE(Grids().CollectPrintLines());
    // A drawing routine may take an ampersand as a mark for an access key. A single one must
    // neither vanish nor be doubled, and a double one must not shrink to one.
    p.m_astrParaLines.push_back("R&D\tA && B");
    const fs::path pdf = m_out / "profile_long.pdf";
    Grids().m_strPrintFile = pdf.string();
    m_pFrame->GetGraphView()->RenderForPrint();
    Grids().OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr);
    const int pages = PdfPages(pdf);
    ASSERT_GT(pages, 3);
    const std::string first = PageText(pdf, 1);
    EXPECT_NE(first.find("R&D"), std::string::npos) << first;
    EXPECT_NE(first.find("A && B"), std::string::npos);
    EXPECT_EQ(first.find("R&&D"), std::string::npos);
    // Every page of segments ends with at least five rows below its last heading.
    for (int n = 2; n <= pages; ++n) {
        const std::string text = PageText(pdf, n);
        EXPECT_NE(text.find("Page " + std::to_string(n) + " of " + std::to_string(pages)), std::string::npos);
        size_t last = std::string::npos;
        // Thirty inserted segments and the end segment make 31 possible headings. The one found
        // furthest down the page is kept.
        for (int s = 1; s <= 31; ++s) {
            // The line end is part of the search, because a short heading could otherwise be found
            // at the start of a longer one, as 1 in 10.
            const size_t at = text.find(SegmentHeading(s) + "\n");
            if (at != std::string::npos && (last == std::string::npos || at > last))
                last = at;
        }
        ASSERT_NE(last, std::string::npos) << n;
        const std::string after = text.substr(last);
        // Line ends less double line ends gives the number of lines with text. For
        // "H\na\nb\n\nF\n" that is 5 - 1 = 4: H, a, b and F.
        EXPECT_GE(Count(after, "\n") - Count(after, "\n\n"), 5u) << text;
    }
}

namespace {

// The zoom-out button is the trend window's "whole recording" command: in the profile
// editor its tip and prompt speak of the profile, it is enabled as the command is and it
// shows the whole profile again.
TEST_F(ProfileEditor, TheZoomOutButtonShowsAndSaysTheWholeProfile)
{
    CProfileGraphView& chart = ChartOfOneHour();
    const SPlotRanges full = chart.GetValuePlot()->GetRanges();
    QAction* pButton = nullptr;
    // The button is looked up by the command id that its action carries as data, so the test does
    // not depend on which toolbar it is in or where.
    for (QToolBar* pBar : m_pFrame->findChildren<QToolBar*>())
        for (QAction* pAction : pBar->actions())
            if (!pAction->isSeparator() && pAction->data().toUInt() == CProfileGraphView::kCmdZoomOut)
                pButton = pAction;
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->toolTip(), QStringLiteral("Whole Profile"));
    EXPECT_EQ(pButton->statusTip(), QStringLiteral("Show the whole profile"));
    // The buttons take their state from the commands during an update, so one is run before each
    // look at isEnabled.
    m_pMain->UpdateCmdUI();
    EXPECT_FALSE(pButton->isEnabled()) << "nothing zoomed";
    const QRect pr = chart.GetValuePlot()->GetRect();
    chart.ZoomTo(QRect(pr.left() + 5, pr.top() + pr.height() / 4, pr.width() - 10, pr.height() / 2));
    m_pMain->UpdateCmdUI();
    EXPECT_TRUE(pButton->isEnabled());
    pButton->trigger();
    QApplication::processEvents();
    EXPECT_EQ(chart.GetValuePlot()->GetRanges().nStart, full.nStart);
    EXPECT_EQ(chart.GetValuePlot()->GetRanges().curves[0].fMax, full.curves[0].fMax);
}

// Runs the same set-up with the library Hullan2G.so, whose texts may need other column widths than
// the English ones.
class ProfileEditorGerman : public ProfileEditor
{
protected:
    ProfileEditorGerman() { m_cLanguage = 'G'; }
};

// Mended: the Time column showed "00:" and the track headers "ack". A profile of two
// tracks and five segments of every kind, in both views: neither grid cuts a cell's text.
void ExpectProfileGridsCutNoText(CProfileGridView& grids, CProfile& p, CVSFlexGridX& para, CVSFlexGridX& segm)
{
    p.SetName("Kiln firing with a long name");
    p.m_nTracks = 2;
    p.InsertSegments(0, 5);
    for (int i = 0; i < 5; ++i) {
        CProfileSegment& s = *p.GetSegment(i);
        // Gives the types 0, 1, 2, 3 and 0 again, so the rows of four kinds of segment appear.
        s.m_nSegmentType = i % 4;
        // 99 hours and 59 minutes, shown with two digits in each part, to fill the time cells as
        // far as the format goes.
        s.m_nDuration = 3600 * 99 + 59 * 60;
        s.m_fRate = 1500.5f;
        s.m_fTarget = 1050.25f;
        s.m_abEvent[i % 5] = 1;
    }
    grids.Refresh();
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        grids.SetViewMode(mode);
        QApplication::processEvents();
        for (const CVSFlexGridX* g : {&para, &segm}) {
            // The cut cells are collected as row/column with their text, so a failure lists them
            // by name instead of giving just a number.
            std::vector<std::string> cut;
            for (const auto& [r, c] : g->ElidedCells())
                cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g->GetTextMatrix(r, c));
            EXPECT_EQ(cut, std::vector<std::string>());
        }
    }
    // Makes sure the segment grid had rows to check; an empty grid would cut nothing and pass.
    EXPECT_GT(segm.GetRows(), 5);
}

TEST_F(ProfileEditor, NoCellTextIsCut)
{
    Command(33049);
    ExpectProfileGridsCutNoText(Grids(), Profile(), Para(), Segm());
}

TEST_F(ProfileEditorGerman, NoCellTextIsCut)
{
    Command(33049);
    ExpectProfileGridsCutNoText(Grids(), Profile(), Para(), Segm());
}

} // namespace
