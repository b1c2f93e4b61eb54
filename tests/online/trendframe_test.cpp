// The trend frame, document and settings dialog in the program's main window
// (offscreen): placement name, title, clearing, the settings dialog and what it writes
// back, opening trend files from the main frame's command, and a frame closing while a
// worker feeds its recorder.
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "appcore/appstate.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/answermodal.h"
#include "common/dialogtexts.h"
#include "common/optionsguard.h"
#include "common/waituntil.h"
#include "devmodel/coreprompts.h"
#include "devmodel/textfile.h"
#include "online/trenddoc.h"
#include "online/trendframe.h"
#include "online/trendgrafview.h"
#include "online/trendrecorder.h"
#include "online/trendsettingsdlg.h"
#include "online/trendtextview.h"
#include "platform/messages.h"
#include "trendblocks.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/gridcellinfo.h"
#include "ui/propertygrid.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Answers the program's prompts from preset fields and records what was asked, so that a test can
// run a command to its end without a user. A test sets the fields before the command and reads the
// records after it.
class CPrompts : public CCorePrompts
{
public:
    // The ids are kept in the order asked, so comparing the whole vector also proves that no other
    // message came up.
    int AskMessage(unsigned nMessageId, unsigned) override
    {
        m_ids.push_back(nMessageId);
        return m_nAnswer;
    }
    // An empty m_strOpenPath acts as a cancelled choice: the path is handed over empty and the
    // result is false.
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        path = m_strOpenPath;
        return !path.empty();
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
    // The proposed name is recorded before the answer is formed, so it can be checked even where
    // the empty save path cancels.
    bool ChooseSaveFile(const std::string&, const std::string&, const std::string& proposed, std::string& path) override
    {
        m_strProposed = proposed;
        path = m_strSavePath;
        return !path.empty();
    }
    // No by default: a test that wants a question confirmed has to say so first.
    int m_nAnswer = kIdNo;
    std::string m_strSavePath, m_strProposed;
    std::vector<unsigned> m_ids;
    std::vector<std::string> m_texts;
    std::string m_strOpenPath;
};

// While the answer lives, runs fn on the settings dialog that the next modal run shows,
// then presses OK.
std::unique_ptr<testutil::AnswerModal<CTrendSettingsDlg>> OnNextDialog(std::function<void(CTrendSettingsDlg&)> fn)
{
    // fn is captured by value, because the callback runs after this function has returned. A
    // failed ASSERT inside fn leaves fn alone, so accept still ends the modal run and the test
    // does not hang.
    return std::make_unique<testutil::AnswerModal<CTrendSettingsDlg>>([fn](CTrendSettingsDlg& dlg) {
        fn(dlg);
        dlg.accept();
    });
}

// The application's recent-file list, as far as documents reach it.
class CRecentFilesApp : public CWinApp
{
public:
    // Records the path and passes nothing on to the base class, so an empty m_added proves that no
    // document tried to join the list.
    void AddToRecentFileList(const std::string& path) override { m_added.push_back(path); }
    std::vector<std::string> m_added;
};

// Builds a shown main window with the trend command registered and a temporary folder of its own
// for each test. Frames, recorders and prompts refer to each other by plain pointers, so the order
// in TearDown matters.
class TrendFrame : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    void SetUp() override
    {
        // The tests compare titles and cell texts in English, so the English resources are loaded
        // before any window is created.
        SetResourceModule(dialogtest::LoadLanguage('E'));
        SetCorePrompts(&m_prompts);
        g_appState.m_bClosing = false;
        m_pApp = std::make_unique<CRecentFilesApp>();
        m_pMain = new CMainFrame;
        ASSERT_TRUE(m_pMain->Create(137));
        m_pApp->m_pMainWnd = m_pMain;
        CTrendDoc::RegisterCommand(*m_pMain); // as the program does
        m_pMain->ShowWindow(SW_SHOW);
        m_pMain->resize(1100, 700);
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vaskora-trend-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // The loop runs over a copy, because closing a document takes it out of the template's own
        // list.
        for (CDocument* pDoc : std::vector<CDocument*>(CTrendDoc::Template().GetDocuments()))
            pDoc->OnCloseDocument();
        // Whatever the closing has posted is delivered while the main window still exists.
        QApplication::processEvents();
        m_pMain->DestroyWindow();
        // The application must not keep a pointer to the window that the next line deletes.
        m_pApp->m_pMainWnd = nullptr;
        delete m_pMain;
        m_pApp.reset();
        QApplication::processEvents();
        // The recorders go after the frames and the main window, since an open frame holds the
        // plain pointer given to SetRecorder.
        m_recorders.clear();
        // m_prompts is a member of the fixture, so the global pointer to it is withdrawn before
        // the fixture ends.
        SetCorePrompts(nullptr);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        // Checked last, when documents and recorders are gone: a block still listed here would be
        // one that its recorder did not give back.
        EXPECT_TRUE(OwnTrendBlocks().empty());
    }

    // Creates a recorder with two analog channels and one digital one, then feeds it by calling
    // Cycle once per sample. samples is the length of the buffer and stored the number of cycles
    // run, so the defaults leave 100 of 7200 places used. The reference stays valid until
    // TearDown.
    CTrendRecorder& Recorder(int samples = 7200, int stored = 100)
    {
        m_recorders.push_back(std::make_unique<CTrendRecorder>());
        CTrendRecorder& r = *m_recorders.back();
        // The channels, length and cycle are filled in before Create. A test that changes such a
        // setting later calls Destroy and Create again, as the ring test does with m_bInfinite.
        r.m_nAnalog = 2;
        r.m_nDigital = 1;
        r.m_nLength = samples;
        r.m_strCycleList = "1000;2000";
        r.m_nCycle = 1000;
        r.m_nPeriod = 1000;
        r.m_bAnalogVisible[0] = r.m_bAnalogVisible[1] = 1;
        r.m_strAnalogName[0] = "Temp";
        r.m_strAnalogName[1] = "Setpoint";
        r.m_strDigitalName[0] = "Out 1";
        EXPECT_TRUE(r.Create());
        for (int i = 0; i < stored; ++i) {
            // A ramp from 0 to 59 that starts again, a constant 30, and a digital signal that
            // changes every ten samples. For i = 75 that gives 15, 30 and 7 % 2 = 1.
            r.m_fAnalog[0] = static_cast<float>(i % 60);
            r.m_fAnalog[1] = 30;
            r.m_bDigital[0] = static_cast<uint8_t>(i / 10 % 2);
            r.Cycle(true, true);
        }
        return r;
    }
    // A live trend frame as the project document opens it.
    CTrendFrame* OpenLive(CTrendRecorder& r, int index, const char* section, int type = 21)
    {
        // The title given here forms the second half of the frame's own, as in "Trend Channel 3 -
        // Plant.vkt".
        auto* pDoc = new CDocument;
        pDoc->SetTitle("Plant.vkt");
        // The frame is created through its class name, so this also fails when CTrendFrame is not
        // registered under that name.
        const CRuntimeClass* pClass = CRuntimeClass::FromName("CTrendFrame");
        EXPECT_NE(pClass, nullptr);
        auto* pFrame = dynamic_cast<CTrendFrame*>(pClass->CreateObject());
        // The index counts from 0 and -1 means none: index 2 gives the section the ending ".3" and
        // the title "Channel 3". It is set before CreateFrame, together with the device fields
        // that the title draws on.
        pFrame->SetRecorderInfo(index, r.m_strCycleList.c_str(), section);
        pFrame->m_nDeviceType = type;
        pFrame->m_nDeviceNumber = 2;
        pFrame->m_bLiveSettings = true;
        EXPECT_TRUE(pFrame->CreateFrame(pDoc, CTrendFrame::kResource));
        pFrame->ShowFrame(SW_SHOW);
        // Attaching the recorder makes the frame its owner: r.m_pOwner then holds the frame's
        // target id, which tells the recorder where to post new samples.
        pFrame->SetRecorder(&r);
        QApplication::processEvents();
        return pFrame;
    }
    // Writes a recording of 240 samples to the test's folder and returns its path. The recorder
    // behind it stays in m_recorders, apart from the one a document later fills from the file.
    std::string WriteTrendFile(const char* name, const char* firstChannel = nullptr)
    {
        CTrendRecorder& r = Recorder(600, 240);
        if (firstChannel) {
            // The name is changed in the locked block itself, from which the file is written.
            // snprintf cuts a name that is too long for the field and still ends it with a zero.
            if (VyTrendBlock* b = r.Lock())
                std::snprintf(b->analog[0].name, sizeof b->analog[0].name, "%s", firstChannel);
            r.Unlock();
        }
        const std::string path = (m_dir / name).string();
        CTextFile f;
        EXPECT_TRUE(f.Open(path.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        EXPECT_TRUE(r.WriteFile(f));
        f.Close();
        return path;
    }
    // Reads the number of stored samples under the lock. Without a block it gives -1, which keeps
    // a missing block apart from an empty recording with 0.
    static int Stored(CTrendRecorder& r)
    {
        const VyTrendBlock* b = r.Lock();
        const int n = b ? b->stored : -1;
        r.Unlock();
        return n;
    }

    CPrompts m_prompts;
    std::unique_ptr<CRecentFilesApp> m_pApp;
    CMainFrame* m_pMain = nullptr;
    // Held through pointers, because a growing vector moves its elements while tests and frames
    // keep the address of a recorder.
    std::vector<std::unique_ptr<CTrendRecorder>> m_recorders;
    fs::path m_dir;
};

TEST_F(TrendFrame, AChannelTrendKeepsItsPlaceUnderTheSectionWithTheChannelNumber)
{
    CTrendRecorder& r = Recorder();
    CTrendFrame* f = OpenLive(r, 2, "Trend.Dev.HLM");
    // Index 2 appears as 3, since the stored place counts channels from 1.
    EXPECT_EQ(f->m_strSection, "Trend.Dev.HLM.3");
    EXPECT_EQ(f->GetFrameName(), "Trend.Dev.HLM.3");
    EXPECT_EQ(f->objectName().toStdString(), CTrendFrame::kClassName);
    EXPECT_EQ(f->windowTitle().toStdString(), "Trend Channel 3 - Plant.vkt");
    ASSERT_TRUE(f->m_pGrafView && f->m_pTextView);
    EXPECT_EQ(f->m_pGrafView->m_pRecorder, &r);
    EXPECT_EQ(f->m_pTextView->m_pGrafView, f->m_pGrafView.data());
    EXPECT_EQ(r.m_pOwner, f->GetTargetId());
    dialogtest::SaveScreenshot(*m_pMain, "trend_frame");

    // Without an index: the section itself and the device number in the title.
    CTrendRecorder& r2 = Recorder();
    CTrendFrame* g = OpenLive(r2, -1, "Trend.Dev.QV40");
    EXPECT_EQ(g->GetFrameName(), "Trend.Dev.QV40");
    EXPECT_EQ(g->windowTitle().toStdString(), "Trend (Device 2) - Plant.vkt");
    f->CloseFrame();
    g->CloseFrame();
    QApplication::processEvents();
    // An owner of 0 means that no frame is attached any more; closing has to clear it, as the
    // recorder outlives its frame.
    EXPECT_EQ(r.m_pOwner, 0u);
    EXPECT_EQ(r2.m_pOwner, 0u);
}

TEST_F(TrendFrame, SamplesReachTheGraphAsPostsToTheFrame)
{
    CTrendRecorder& r = Recorder(7200, 10);
    CTrendFrame* f = OpenLive(r, -1, "Trend.Dev.QV40");
    ASSERT_TRUE(f->m_pGrafView);
    // The count before the new sample is the base for the comparison at the end.
    const size_t before = f->m_pGrafView->m_sampleX.size();
    r.m_fAnalog[0] = 55;
    r.Cycle(true, true); // posts WM_TREND_NOTIFY with wParam 1
    VyTrendBlock* b = r.Lock();
    // Still 1, because no events have run since Cycle and the posted message is waiting. The lock
    // is given back before the events run, since handling the post changes the same block.
    EXPECT_EQ(b->newSamples, 1);
    r.Unlock();
    QApplication::processEvents();
    b = r.Lock();
    EXPECT_EQ(b->newSamples, 0); // drawn by the incremental update
    r.Unlock();
    // After a redraw the graph must hold exactly one more sample, so the incremental update has
    // neither lost nor doubled it.
    f->m_pGrafView->Redraw();
    EXPECT_EQ(f->m_pGrafView->m_sampleX.size(), before + 1);
    f->CloseFrame();
}

// Mended: the value panel went blank after Window > Tile and stayed so. After a resize of
// the frame and after a tile the panel shows the cursor's time and values again, as the
// same texts in the same pixels of the channels' colours.
TEST_F(TrendFrame, TheValuePanelShowsTheCursorsValuesAfterAResizeAndATile)
{
    CTrendRecorder& r = Recorder(7200, 100);
    // A COLORREF keeps red in its lowest byte, so this is a red of 192 without green or blue.
    const uint32_t crFirst = 0x0000C0;
    if (VyTrendBlock* b = r.Lock())
        b->analog[0].color = crFirst;
    r.Unlock();
    CTrendFrame* f = OpenLive(r, -1, "Trend.Dev.QV40");
    ASSERT_TRUE(f->m_pTextView && f->m_pGrafView);
    f->resize(800, 450);
    CTrendTextView& panel = *f->m_pTextView;
    // What one drawing of the panel showed, taken both from the texts it noted and from the pixels
    // it left in its back buffer.
    struct Shown
    {
        QString time;
        std::vector<QString> values;
        int coloured = 0; // pixels of the first channel's colour (its name and value)
    };
    // Only exact matches are counted, so pixels that blend the letters' edges with the background
    // are left out.
    const QRgb colour = ColorRefToQColor(crFirst).rgb();
    // Lets the layout settle, draws the panel and returns what that drawing showed. It then spoils
    // the noted texts, so the next call can match only if the panel has really drawn again.
    auto shown = [&] {
        // Several rounds, because handling one event can post another, as a resize does with the
        // layout and painting that follow.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        panel.repaint();
        Shown s;
        s.time = panel.m_strShownTime;
        s.values = panel.m_shownValues;
        // Without a back buffer the count stays 0, which the check on the first drawing refuses.
        if (const QImage* pImage = panel.GetBackBuffer())
            for (int y = 0; y < pImage->height(); ++y)
                for (int x = 0; x < pImage->width(); ++x)
                    s.coloured += pImage->pixel(x, y) == colour;
        // What a later drawing shows must be drawn again, not left from this one.
        panel.m_strShownTime = "stale";
        panel.m_shownValues.assign(1, "stale");
        return s;
    };
    const int panelWidth = panel.width();
    const Shown before = shown();
    ASSERT_FALSE(before.time.isEmpty());
    ASSERT_EQ(before.values.size(), 2u);
    // The second channel holds 30 in every sample, so this text does not depend on where the
    // cursor stands.
    EXPECT_EQ(before.values[1].trimmed(), "30.000");
    // With no coloured pixel at the start, the later comparisons would also pass for a blank
    // panel.
    ASSERT_GT(before.coloured, 0);
    auto expectSame = [&](const Shown& after) {
        EXPECT_EQ(after.time, before.time);
        EXPECT_EQ(after.values, before.values);
        EXPECT_EQ(after.coloured, before.coloured);
        // The graph takes the change of the frame's width: a narrowed panel would cut the
        // values off at its edge.
        EXPECT_EQ(panel.width(), panelWidth);
    };
    {
        SCOPED_TRACE("resize");
        f->resize(640, 380);
        expectSame(shown());
    }
    {
        // As narrow as a tile beside another window in a small main window.
        SCOPED_TRACE("narrow");
        f->resize(420, 380);
        expectSame(shown());
    }
    {
        SCOPED_TRACE("tile");
        // A second frame gives the tile commands something to share the window with, so the first
        // frame really changes its size.
        CTrendRecorder& r2 = Recorder(7200, 10);
        CTrendFrame* g = OpenLive(r2, 0, "Trend.Dev.HLM");
        ASSERT_TRUE(m_pMain->ExecuteCommand(ID_WINDOW_TILE_HORZ));
        expectSame(shown());
        ASSERT_TRUE(m_pMain->ExecuteCommand(ID_WINDOW_TILE_VERT));
        expectSame(shown());
        dialogtest::SaveScreenshot(*m_pMain, "trend_frames_tiled");
        g->CloseFrame();
    }
    f->CloseFrame();
}

TEST_F(TrendFrame, ClearAsksAndNoKeepsTheSamples)
{
    CTrendRecorder& r = Recorder();
    CTrendFrame* f = OpenLive(r, 0, "Trend.Dev.HLM");
    m_prompts.m_nAnswer = CCorePrompts::kIdNo;
    ASSERT_TRUE(f->OnCmdMsg(CTrendFrame::ID_TREND_CLEAR, ECmdCode::Command, nullptr));
    // One question and no second one. The samples stay, because the preset answer was No.
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{62921});
    EXPECT_EQ(Stored(r), 100);
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    // Called directly this time. With Yes as the answer the same question leads to an empty
    // recording.
    f->OnClear();
    EXPECT_EQ(Stored(r), 0);
    f->CloseFrame();
}

TEST_F(TrendFrame, MenuMergesFollowTheDeviceType)
{
    struct Case
    {
        int type;
        // The submenus expected at positions 2, 3 and 6 of the merge list; the other positions are
        // the same for all types. Type 5 therefore expects 5, 5, 2, 1, 0, 0, 1.
        int view, device, help;
    } cases[] = {{5, 2, 1, 1},  {10, 1, 0, 2}, {27, 4, 3, 1}, {13, 2, 1, 0}, {14, 3, 2, 0}, {19, 3, 2, 0},
                 {21, 4, 3, 0}, {44, 4, 3, 0}, {25, 1, 0, 0}, {26, 1, 0, 0}, {3, 1, 0, 0}};
    for (const Case& c : cases) {
        const auto merges = CTrendFrame::MenuMerges(c.type);
        ASSERT_EQ(merges.size(), 7u);
        const unsigned menus[7] = {383, 381, 385, 380, 382, 387, 384};
        const int subs[7] = {5, 5, c.view, c.device, 0, 0, c.help};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(merges[static_cast<size_t>(i)].nWhere, i);
            EXPECT_EQ(merges[static_cast<size_t>(i)].nMenu, menus[i]) << c.type;
            EXPECT_EQ(merges[static_cast<size_t>(i)].nSub, subs[i]) << c.type << " position " << i;
        }
    }
    // With this option set, type 3 gets help submenu 1, where the table above expects 0.
    g_options.m_bEditionTx38 = true;
    EXPECT_EQ(CTrendFrame::MenuMerges(3)[6].nSub, 1);
    g_options.m_bEditionTx38 = false;
}

TEST(TrendSettings, CycleChoicesShowTheBufferLength)
{
    // The length in minutes is the cycle in milliseconds times the samples, divided by 60000: 1000
    // * 7200 / 60000 = 120.
    EXPECT_EQ(CTrendSettingsDlg::CycleText(1000, 7200), "1 s   (120 min)");
    EXPECT_EQ(CTrendSettingsDlg::CycleText(2000, 7200), "2 s   (240 min)");
    EXPECT_EQ(CTrendSettingsDlg::CycleText(500, 7200), "500 ms   (60 min)");
    // The cycle is shown rounded to whole seconds, but the length comes from the exact value: 1500
    // * 600 / 60000 = 15, where the shown 2 s would give 20.
    EXPECT_EQ(CTrendSettingsDlg::CycleText(1500, 600), "2 s   (15 min)");
}

TEST_F(TrendFrame, SettingsDialogWritesNamesRangesAndScalesBack)
{
    CTrendRecorder& r = Recorder();
    CTrendFrame* f = OpenLive(r, 1, "Trend.Dev.HLM");
    m_prompts.m_nAnswer = CCorePrompts::kIdYes;
    // The answer has to stay alive in a variable, because it works only while it exists and
    // OnSettings further down runs the dialog.
    const auto answer = OnNextDialog([](CTrendSettingsDlg& d) {
        CVSFlexGridX& g = *d.GetGrid();
        // A heading row, two analog channels and one digital channel.
        EXPECT_EQ(g.GetRows(), 4);
        EXPECT_EQ(g.GetTextMatrix(1, 0), "a1: Temp");
        EXPECT_EQ(g.GetTextMatrix(3, 0), "d1: Out 1");
        // Column 4 is the minimum of the scale, which a digital channel does not have.
        EXPECT_FALSE(g.IsCellEditable(3, 4));
        // The cycle list of the recorder, with the buffer length.
        CPropertyGrid& p = *d.GetPropertyGrid();
        // Two choices, one for each entry of the recorder's list "1000;2000".
        EXPECT_EQ(p.GetListCount(d.m_nCycleRow, 1), 2);
        EXPECT_TRUE(p.IsCellEditable(d.m_nCycleRow, 1));
        g.SetTextMatrix(1, 2, "");                      // emptied: takes the long name
        g.SetTextMatrix(1, 4, "50");                    // minimum
        g.SetTextMatrix(1, 5, "20");                    // maximum below the minimum
        g.SetTextMatrix(2, 2, "Soll");                  // a new name
        // The selection is one above the channel's index, with 0 for no channel. So 0 arrives in
        // the block as ScaleLeft -1, and 2 in the next line as ScaleRight 1.
        p.SetListSelection(d.m_nLeftRow, 1, 0, false);  // "---"
        p.SetListSelection(d.m_nRightRow, 1, 2, false); // the second channel
        // The cycle is chosen by its value in milliseconds and not by its place in the list, which
        // has just two entries.
        p.SetListSelection(d.m_nCycleRow, 1, 2000, false);
    });
    f->OnSettings();
    const VyTrendBlock* b = r.Lock();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->analog[0].name, "Temp");
    EXPECT_FLOAT_EQ(b->analog[0].scaleMin, 50.0f);
    // A maximum of 20 below the minimum of 50 is not taken over. It is set just above the minimum,
    // to 50.01, so the scale keeps a height greater than zero.
    EXPECT_FLOAT_EQ(b->analog[0].scaleMax, 50.01f);
    EXPECT_STREQ(b->analog[1].name, "Soll");
    EXPECT_EQ(b->ScaleLeft, -1);
    EXPECT_EQ(b->ScaleRight, 1);
    EXPECT_EQ(b->changed, 1);
    EXPECT_EQ(b->cycle, 2000u);
    r.Unlock();
    // The new cycle has to reach both the shared block and the recorder's own field.
    EXPECT_EQ(r.m_nCycle, 2000u);
    // With an index the frame asks whether to apply to all channels.
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>{62910});
    // The frame does not change other channels itself. It leaves the request in the recorder:
    // pending says that there is one, and the answer Yes makes it count for all channels.
    EXPECT_TRUE(r.m_bApplyPending);
    EXPECT_TRUE(r.m_bApplyToAll);
    f->CloseFrame();
}

// Mended: the settings showed "Colou", "Minimur" and "Continuou". In English and in German
// neither the channel grid nor the property grid cuts a cell's text.
TEST_F(TrendFrame, SettingsGridsCutNoTextInEitherLanguage)
{
    CTrendRecorder& r = Recorder();
    CTrendFrame* f = OpenLive(r, -1, "Trend.Dev.QV40");
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(std::string("language ") + letter);
        SetResourceModule(dialogtest::LoadLanguage(letter));
        // Counts the grids looked at. The checks run inside the dialog's callback, so without this
        // the test would also pass if no dialog came up or an ASSERT ended the callback early.
        int checked = 0;
        const auto answer = OnNextDialog([&](CTrendSettingsDlg& d) {
            // Both pointers are cast to the common base class, because the list in a range loop
            // needs elements of one type.
            for (const CVSFlexGridX* g : {static_cast<const CVSFlexGridX*>(d.GetGrid()),
                                          static_cast<const CVSFlexGridX*>(d.GetPropertyGrid())}) {
                ASSERT_GT(g->GetRows(), 1);
                std::vector<std::string> cut;
                for (const auto& [row, col] : g->ElidedCells())
                    cut.push_back(std::to_string(row) + "/" + std::to_string(col) + ": " + g->GetTextMatrix(row, col));
                // Comparing with an empty list, rather than checking a count, prints the row,
                // column and text of each cut cell on failure.
                EXPECT_EQ(cut, std::vector<std::string>());
                ++checked;
            }
            dialogtest::SaveScreenshot(d, QStringLiteral("trend_settings_") + letter);
        });
        f->OnSettings();
        EXPECT_EQ(checked, 2);
    }
    SetResourceModule(dialogtest::LoadLanguage('E'));
    f->CloseFrame();
}

TEST_F(TrendFrame, RingSwitchedOnForAFullRecorderClearsIt)
{
    // Starts empty and is created again below, so that the block is built with the ring switched
    // off.
    CTrendRecorder& r = Recorder(20, 0);
    r.m_bInfinite = 0;
    r.Destroy();
    ASSERT_TRUE(r.Create());
    // 25 cycles for 20 places: without the ring the recorder fills up and reports itself complete.
    for (int i = 0; i < 25; ++i)
        r.Cycle(true, true);
    ASSERT_TRUE(r.m_bComplete);
    CTrendFrame* f = OpenLive(r, -1, "Trend.Dev.QV40");
    const auto answer = OnNextDialog([](CTrendSettingsDlg& d) {
        EXPECT_EQ(d.m_bInfinite, 0);
        d.GetPropertyGrid()->SetListSelection(d.m_nRingRow, 1, 1, false);
    });
    f->OnSettings();
    // Switching the ring on for a complete recording drops the 20 samples, so that recording
    // starts from an empty buffer.
    EXPECT_EQ(Stored(r), 0);
    EXPECT_EQ(r.m_bInfinite, 1);
    EXPECT_TRUE(m_prompts.m_ids.empty()); // no index: nothing asked
    f->CloseFrame();
}

TEST_F(TrendFrame, MainWindowOpensTrendFilesReadOnlyInSettings)
{
    const std::string path = WriteTrendFile("Boiler run.vkt");
    m_prompts.m_strOpenPath = path;
    // The command goes through the main window as a menu choice would. RegisterCommand in SetUp
    // connects it, and the prompts supply the path in place of a file dialog.
    ASSERT_TRUE(m_pMain->OnCmdMsg(CTrendDoc::kOpenCommand, ECmdCode::Command, nullptr));
    QApplication::processEvents();
    ASSERT_EQ(CTrendDoc::Template().GetDocuments().size(), 1u);
    auto* pDoc = dynamic_cast<CTrendDoc*>(CTrendDoc::Template().GetDocuments().front());
    ASSERT_NE(pDoc, nullptr);
    auto* f = dynamic_cast<CTrendFrame*>(pDoc->GetFrames().at(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle().toStdString(), "Boiler run.vkt");
    // The recorder is part of the document here, so the frame must not use it after the document
    // is gone.
    EXPECT_EQ(f->m_pRecorder, &pDoc->m_recorder);
    EXPECT_FALSE(pDoc->m_recorder.m_bLive);
    EXPECT_EQ(Stored(pDoc->m_recorder), 240);
    EXPECT_TRUE(m_prompts.m_texts.empty());
    // Trend files never join the recent files.
    EXPECT_TRUE(m_pApp->m_added.empty());
    // Saving is not offered.
    CCmdUI save(ID_FILE_SAVE);
    // The Update code asks only for the state of the command. The document has to answer it, so
    // the result is true, and the answer is that saving is disabled.
    ASSERT_TRUE(pDoc->OnCmdMsg(ID_FILE_SAVE, ECmdCode::Update, &save));
    EXPECT_FALSE(save.m_bEnabled);
    dialogtest::SaveScreenshot(*m_pMain, "trend_file_frame");

    // Settings of a file trend: cycle, ring and time mode are shown but fixed, and the
    // frame never asks to apply them elsewhere.
    const auto answer = OnNextDialog([](CTrendSettingsDlg& d) {
        CPropertyGrid& p = *d.GetPropertyGrid();
        EXPECT_FALSE(p.IsCellEditable(d.m_nCycleRow, 1));
        EXPECT_FALSE(p.IsCellEditable(d.m_nRingRow, 1));
        EXPECT_FALSE(p.IsCellEditable(d.m_nTimeRow, 1));
        // The scale selection stays open: how a file's trend is displayed may be changed, but not
        // how it was recorded.
        EXPECT_TRUE(p.IsCellEditable(d.m_nLeftRow, 1));
        d.GetGrid()->SetTextMatrix(1, 2, "Water");
    });
    f->OnSettings();
    const VyTrendBlock* b = pDoc->m_recorder.Lock();
    EXPECT_STREQ(b->analog[0].name, "Water");
    pDoc->m_recorder.Unlock();
    EXPECT_TRUE(m_prompts.m_ids.empty());
    EXPECT_FALSE(pDoc->m_recorder.m_bApplyPending);
}

// Mended: a trend file's value panel opened about 100 pixels wide, too narrow for any
// value. It opens as wide as the frame asks (200 pixels), wider where its names and values
// need more, and shows a value for every channel.
TEST_F(TrendFrame, AFileTrendsValuePanelShowsItsValues)
{
    // A short name that fits into the asked width, and sixteen of the widest letters, which do
    // not.
    const struct
    {
        const char* channel;
        bool wider; // the texts need more than the asked width
    } cases[] = {{"Temp", false}, {"WWWWWWWWWWWWWWWW", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        m_prompts.m_strOpenPath = WriteTrendFile((std::string(c.channel) + ".vkt").c_str(), c.channel);
        ASSERT_TRUE(m_pMain->OnCmdMsg(CTrendDoc::kOpenCommand, ECmdCode::Command, nullptr));
        QApplication::processEvents();
        // Exactly one in both rounds, as each round closes its document at the end.
        ASSERT_EQ(CTrendDoc::Template().GetDocuments().size(), 1u);
        CDocument* pDoc = CTrendDoc::Template().GetDocuments().front();
        auto* f = dynamic_cast<CTrendFrame*>(pDoc->GetFrames().at(0));
        ASSERT_NE(f, nullptr);
        CTrendTextView& panel = *f->m_pTextView;
        EXPECT_EQ(panel.m_nAskedWidth, 200);
        // The panel widens once it has been laid out (a hang guard only).
        EXPECT_TRUE(testutil::WaitUntil(
            [&] {
                QApplication::processEvents();
                return panel.m_bFitted;
            },
            std::chrono::seconds(20)));
        panel.repaint();
        QApplication::processEvents();
        // Checked first, since a needed width of 0 would make the comparisons below pass without
        // proving anything.
        ASSERT_GT(panel.NeededWidth(), 0);
        EXPECT_GE(panel.width(), 200);
        EXPECT_GE(panel.width(), panel.NeededWidth());
        // Works in both directions. Together with the check for at least 200 it holds the short
        // name to exactly 200 pixels and demands more for the long one.
        EXPECT_EQ(panel.width() > 200, c.wider) << panel.width() << " for " << panel.NeededWidth();
        EXPECT_GT(f->m_pGrafView->width(), panel.width()) << "the graph keeps the most room";
        ASSERT_EQ(panel.m_shownValues.size(), 2u);
        for (const QString& v : panel.m_shownValues)
            EXPECT_FALSE(v.trimmed().isEmpty());
        dialogtest::SaveScreenshot(*m_pMain, QStringLiteral("trend_file_panel_") + (c.wider ? "wide" : "asked"));
        pDoc->OnCloseDocument();
        QApplication::processEvents();
    }
}

TEST_F(TrendFrame, AMalformedFileOpensNothingSilentlyAndAnUnreadableOneSaysSo)
{
    const std::string bad = (m_dir / "notes.csv").string();
    {
        // The inner block ends the file object before the command opens the same file.
        CTextFile f;
        ASSERT_TRUE(f.Open(bad.c_str(), CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
        f.WriteText("some text\nthat is no trend\n");
    }
    m_prompts.m_strOpenPath = bad;
    m_pMain->OnCmdMsg(CTrendDoc::kOpenCommand, ECmdCode::Command, nullptr);
    QApplication::processEvents();
    // A readable file that holds no trend leaves neither a document nor a message behind.
    EXPECT_TRUE(CTrendDoc::Template().GetDocuments().empty());
    EXPECT_TRUE(m_prompts.m_texts.empty());
    EXPECT_TRUE(m_prompts.m_ids.empty());

    // A file that cannot be opened (its folder is gone since it was chosen).
    const std::string locked = (m_dir / "gone" / "run.vkt").string();
    m_prompts.m_strOpenPath = locked;
    m_pMain->OnCmdMsg(CTrendDoc::kOpenCommand, ECmdCode::Command, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(CTrendDoc::Template().GetDocuments().empty());
    ASSERT_EQ(m_prompts.m_texts.size(), 1u);
    // The message has to name the file that could not be opened.
    EXPECT_NE(m_prompts.m_texts[0].find(locked), std::string::npos);
    // Neither attempt touched the recent files.
    EXPECT_TRUE(m_pApp->m_added.empty());
}

TEST_F(TrendFrame, AFrameClosingWhileAWorkerFeedsItsRecorderIsLeftAlone)
{
    CTrendRecorder& r = Recorder(7200, 10);
    // Atomic, because the test thread writes it while the worker reads it.
    std::atomic<bool> stop{false};
    // The worker uses r and stop by reference, so it has to be joined before this test ends and
    // TearDown frees the recorder.
    std::thread worker([&] {
        while (!stop) {
            r.m_fAnalog[0] = 1; // the worker's own values
            r.Cycle(true, true);
            // A pause far shorter than opening a frame takes, so samples keep arriving while each
            // of the five frames opens, draws and closes.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 5; ++round) {
        CTrendFrame* f = OpenLive(r, -1, "Trend.Dev.QV40");
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        f->CloseFrame();
        // The owner is cleared as soon as CloseFrame returns, before any events run, although the
        // worker is still feeding.
        EXPECT_EQ(r.m_pOwner, 0u);
        // Delivers what the worker posted to the frame before it closed; such late messages must
        // do no harm.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    stop = true;
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(r.m_pOwner, 0u);
}

} // namespace

namespace {

// Runs a shell command and returns its standard output. If the command cannot run, the text is
// empty, and checks that search it then fail.
std::string RunText(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // Reads in pieces until nothing is left, so the output may be longer than the buffer.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(TrendFrame, PrintToPdfHasTheProgramLineAndTheBracketedTitleAboveTheChart)
{
    CTrendRecorder& r = Recorder(600, 300);
    CTrendFrame* f = OpenLive(r, 2, "Trend.Dev.HLM");
    ASSERT_TRUE(f->m_pGrafView);
    const fs::path pdf = m_dir / "trend.pdf";
    // With a file name set, the graph prints into that file, which the test then reads back.
    f->m_pGrafView->m_strPrintFile = pdf.string();
    // The print command is meant for the graph, so the graph is made the active view first.
    f->SetActiveView(f->m_pGrafView);
    ASSERT_TRUE(f->OnCmdMsg(ID_FILE_PRINT, ECmdCode::Command, nullptr));
    ASSERT_TRUE(fs::exists(pdf));
    // With -layout the text keeps the arrangement of the page, and the final dash sends it to
    // standard output. An earlier position in the text therefore stands for a higher place on the
    // page.
    const std::string text = RunText("pdftotext -layout '" + pdf.string() + "' -");
    std::smatch line;
    // The time of printing differs with each run, so the line is matched by its form: the
    // program's name, a date and a time.
    ASSERT_TRUE(
        std::regex_search(text, line, std::regex("VyTrend +[0-9]+-[A-Z]{3}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << text;
    const size_t program = static_cast<size_t>(line.position(0));
    const size_t title = text.find("[Trend Channel 3 - Plant.vkt]");
    const size_t name = text.find("Setpoint");
    ASSERT_NE(program, std::string::npos) << text;
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_LT(program, title);
    // The panel and the chart below them: the channel names and the scale.
    ASSERT_NE(name, std::string::npos) << text;
    EXPECT_LT(title, name);
    EXPECT_NE(text.find("[Temp]"), std::string::npos);
    EXPECT_NE(text.find("Out 1"), std::string::npos);
    // A picture to look at.
    RunText("pdftoppm -png -r 60 -singlefile '" + pdf.string() +
            "' '" + std::string(VASKORA_TEST_BUILD_DIR) + "/screenshots/trend_print'");
    f->CloseFrame();
}

// The CSV export (command 32989) of a recording larger than the disk takes: the write
// fails (here the process may write no file beyond 4 KB, as on a nearly full disk), the
// message says so, and the file chosen keeps its old bytes with nothing left beside it.
// With room again the export writes the whole recording.
TEST_F(TrendFrame, AFailedCsvExportKeepsTheOldFileWholeAndLeavesNothingBeside)
{
    // 3000 samples make the export several times larger than the limit set below, so writing
    // breaks off partway.
    CTrendRecorder& r = Recorder(7200, 3000);
    CTrendFrame* pFrame = OpenLive(r, 2, "Trend.Dev.HLM");
    ASSERT_NE(pFrame, nullptr);
    const fs::path file = m_dir / "Plant.csv";
    const std::string old = "an older export\r\n";
    // The unnamed stream closes at the end of this statement, so the old bytes are in the file
    // before the export starts.
    std::ofstream(file, std::ios::binary) << old;
    m_prompts.m_strSavePath = file.string();
    // Reads in binary mode, so line ends are compared byte for byte.
    const auto readBytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto filesInDir = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        return names;
    };

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead, and the program can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // EXPECT and not ASSERT, so that a failure here still reaches the lines that put back the
    // limit and the signal handler, which apply to the whole process.
    EXPECT_TRUE(pFrame->OnCmdMsg(CTrendFrame::ID_TREND_EXPORT, ECmdCode::Command, nullptr));
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Comes after the limit is restored; the other way round, a write in between could still end
    // the process.
    std::signal(SIGXFSZ, oldHandler);

    // The .vkt at the end of the frame's title is replaced by .csv, not followed by it.
    EXPECT_EQ(m_prompts.m_strProposed, "Trend Channel 3 - Plant.csv") << "the title with .csv";
    // The failure is reported with the file and the system's cause (the file size limit).
    EXPECT_TRUE(m_prompts.m_ids.empty());
    ASSERT_EQ(m_prompts.m_texts.size(), 1u) << "the failure is reported";
    EXPECT_NE(m_prompts.m_texts[0].find(file.string()), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_NE(m_prompts.m_texts[0].find(std::strerror(EFBIG)), std::string::npos) << m_prompts.m_texts[0];
    EXPECT_EQ(readBytes(), old) << "the old file keeps its bytes";
    // The folder holds the chosen file alone, so no partly written file remains from the failed
    // export.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"Plant.csv"}) << "nothing is left beside it";

    // The records are emptied so that the checks below concern the second export alone.
    m_prompts.m_ids.clear();
    m_prompts.m_texts.clear();
    ASSERT_TRUE(pFrame->OnCmdMsg(CTrendFrame::ID_TREND_EXPORT, ECmdCode::Command, nullptr));
    EXPECT_TRUE(m_prompts.m_ids.empty());
    EXPECT_TRUE(m_prompts.m_texts.empty());
    CTextFile expected;
    // Without a path the file is kept in memory, where MemoryData gives its bytes.
    expected.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
    ASSERT_TRUE(r.WriteFile(expected));
    // More than 16384 bytes, which confirms that the limit of 4096 really cut the first export
    // short.
    EXPECT_GT(expected.MemoryData().size(), 4096u * 4);
    // The recorder got no samples in between, so the exported file and this fresh writing must
    // agree in every byte.
    EXPECT_EQ(readBytes(), expected.MemoryData());
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"Plant.csv"});
}

} // namespace
