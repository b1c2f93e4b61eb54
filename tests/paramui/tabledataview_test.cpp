// The data table on a Q90S parameter set served by the real device-library server: rows,
// colours, typed text, the configuration switch and its recalculation, quick
// configuration, tooltips and help topics.
#include "common/testpaths.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/waituntil.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramset.h"
#include "paramui/tabledataview.h"
#include "platform/paths.h"
#include "shippedset.h"
#include "ui/dialog.h"
#include "ui/helpwindow.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStatusBar>
#include <QTextBrowser>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using paramtest::ShippedDevice;

// Answers every question with a fixed button and keeps what was asked.
class CRecordingPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned nMessageId, unsigned nButtons) override
    {
        asked.emplace_back(nMessageId, nButtons);
        return answer;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    int AskText(const std::string& text, unsigned) override
    {
        texts.push_back(text);
        return answer;
    }
    int answer = kIdNo;
    std::vector<std::pair<unsigned, unsigned>> asked;
    std::vector<std::string> texts;
};

class TableDataViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
    }
    void SetUp() override
    {
        SetCorePrompts(&m_prompts);
        g_options.m_bTooltipsParameter = true;
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, ShippedDevice(TYPE_QV90)));
        m_view = std::make_unique<CTableDataView>();
        m_view->m_pParamSet = &m_set;
        m_view->resize(900, 400);
        m_view->OnInitialUpdate();
    }
    void TearDown() override
    {
        m_view.reset();
        SetCorePrompts(nullptr);
        g_options.m_bTooltipsParameter = true;
    }

    // The row whose value cell carries the entry; -1 when none.
    int RowOf(const char* name)
    {
        CParamEntry* e = m_set.FindEntry(name);
        for (int r = 0; r < m_view->m_grid.GetRows(); ++r)
            if (e && m_view->m_grid.GetCellData(r, 2) == reinterpret_cast<uintptr_t>(e))
                return r;
        return -1;
    }
    // Types the text into the value cell of the entry, as the grid reports an edit.
    void Type(const char* section, const char* name, const std::string& text)
    {
        ASSERT_TRUE(m_view->ShowNode(section));
        const int r = RowOf(name);
        ASSERT_GT(r, 1) << name;
        m_view->m_grid.SetTextMatrix(r, 2, text);
        m_view->OnGridCellEdited(r, 2, GCT_TEXT);
    }
    // The entry as the server holds it now.
    CParamEntry& FromServer(const char* name)
    {
        CParamEntry* e = m_set.FindEntry(name);
        e->m_nValue = 4711;
        e->m_fValue = 4711.0f;
        e->m_strValue = "local";
        e->m_bUndefined = 0;
        e->Read();
        return *e;
    }
    void Choose(const char* name, int value)
    {
        const int r = RowOf(name);
        ASSERT_GT(r, 1) << name;
        m_view->m_grid.SetListSelection(r, 2, static_cast<uint32_t>(value), false);
        ASSERT_EQ(m_view->m_grid.GetListSelection(r, 2), static_cast<uint32_t>(value));
        m_view->OnGridCellEdited(r, 2, GCT_LIST);
    }

    CRecordingPrompts m_prompts;
    CParamSet m_set;
    std::unique_ptr<CTableDataView> m_view;
};

// The text colour set on a cell (the grid keeps it in its fore-colour role).
COLORREF Fore(const CVSFlexGridX& g, int r, int c)
{
    const QTableWidgetItem* it = g.item(r, c);
    return it ? it->data(CVSFlexGridX::RoleForeColor).toUInt() : 0;
}

bool Bold(const CVSFlexGridX& g, int r, int c)
{
    const QTableWidgetItem* it = g.item(r, c);
    return it && it->font().bold();
}

void SaveShot(QWidget& w, const char* name)
{
    const std::filesystem::path dir = std::filesystem::path(VASKORA_TEST_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    w.show();
    w.grab().save(QString::fromStdString((dir / name).string()));
}

} // namespace

TEST_F(TableDataViewTest, ConfigurationInputRowsAndTheSensorSwitch)
{
    CVSFlexGridX& g = m_view->m_grid;
    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    // Header from the server's name text, configuration widths.
    std::string header;
    ASSERT_TRUE(m_set.QueryNameText("IDS_HEADER_DATA_CONF", header));
    EXPECT_EQ(g.GetTextMatrix(0, 0) + "|" + g.GetTextMatrix(0, 1) + "|" + g.GetTextMatrix(0, 2) + "|" +
                  g.GetTextMatrix(0, 3) + "|" + g.GetTextMatrix(0, 4),
              header);
    // The off column's 360 twips cut its header: it is as wide as its texts need.
    const int widths[] = {600, 2800, 2700, 360, 1100};
    for (int c = 0; c < 5; ++c)
        if (c == 3) {
            EXPECT_GE(g.GetColWidth(c), widths[c]) << "column " << c;
        } else {
            EXPECT_NEAR(g.GetColWidth(c), widths[c], 20) << "column " << c;
        }
    EXPECT_TRUE(g.ElidedCells().empty());
    EXPECT_FALSE(m_view->m_bChannelNode);

    // Rows: title, sensor, decimal point, unit, heading, input-2 function.
    ASSERT_EQ(g.GetRows(), 7);
    EXPECT_EQ(RowOf("ConF_InP1_SEnS"), 2);
    const int dp = RowOf("ConF_InP1_dP");
    const int unit = RowOf("ConF_InP1_Unit");
    ASSERT_EQ(dp, 3);
    ASSERT_EQ(unit, 4);
    std::string input2;
    ASSERT_TRUE(m_set.QueryNameText("IDS_TREE_INPUT2", input2));
    EXPECT_NE(input2.find(g.GetTextMatrix(5, 0)), std::string::npos) << "heading row " << g.GetTextMatrix(5, 0);
    EXPECT_TRUE(g.GetMergeRow(5));
    EXPECT_EQ(g.GetCellData(5, 2), 0u);

    // Sensor below 10: the decimal point is not available.
    ASSERT_LT(m_set.GetValue("ConF_InP1_SEnS"), 10);
    EXPECT_EQ(g.GetTextMatrix(dp, 2), "");
    EXPECT_FALSE(g.IsCellEditable(dp, 2));
    EXPECT_EQ(g.GetCellBackColor(dp, 2), kSysColorWindow);
    EXPECT_TRUE(g.IsCellEditable(unit, 2));
    EXPECT_EQ(g.GetCellBackColor(unit, 2), CTableView::kEditBack);
    std::string limitsBefore;
    m_set.FindEntry("PArA_InP1_SPHi")->FormatLimits(limitsBefore, '.');
    EXPECT_EQ(limitsBefore, "-200.0...850.0");
    SaveShot(*m_view, "datatable_q90s_conf_inp.png");

    // Sensor 10: written, recalculated, repainted.
    Choose("ConF_InP1_SEnS", 10);
    EXPECT_EQ(FromServer("ConF_InP1_SEnS").m_nValue, 10);
    EXPECT_TRUE(g.IsCellEditable(dp, 2));
    EXPECT_EQ(g.GetCellBackColor(dp, 2), CTableView::kEditBack);
    EXPECT_NE(g.GetTextMatrix(dp, 2), "");
    EXPECT_FALSE(g.IsCellEditable(unit, 2));
    EXPECT_EQ(Fore(g, unit, 0), CTableView::kSysColorGrayText);
    ASSERT_TRUE(m_view->ShowNode("PARA_INP"));
    const int hi = RowOf("PArA_InP1_SPHi");
    ASSERT_GT(hi, 1);
    EXPECT_EQ(g.GetTextMatrix(hi, 4), "-1999...9999") << "new limits of the set-point high limit";
}

TEST_F(TableDataViewTest, OutOfLimitsIsRedAndBoldButOffNever)
{
    CVSFlexGridX& g = m_view->m_grid;
    CParamEntry* sp = m_set.FindEntry("PArA_SetP_SP1");
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    sp->GetLimits(fMin, fMax, bOff);
    ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
    const int r = RowOf("PArA_SetP_SP1");
    struct Case
    {
        float value;
        bool red;
    };
    for (const Case& c : {Case{fMax, false}, Case{fMin, false}, Case{fMax + 1, true}, Case{fMin - 1, true}}) {
        SCOPED_TRACE(c.value);
        sp->m_fValue = c.value;
        m_view->Refresh();
        EXPECT_EQ(Fore(g, r, 2), c.red ? CTableView::kOutOfLimits : kSysColorWindowText);
        EXPECT_EQ(g.GetCellBackColor(r, 2), CTableView::kEditBack);
        EXPECT_EQ(Bold(g, r, 2), c.red);
    }
    // An alarm that is off is never out of limits, whatever its value.
    ASSERT_TRUE(m_view->ShowNode("PARA_ALRM"));
    CParamEntry* al = m_set.FindEntry("PArA_Alrm_AL1");
    al->m_bUndefined = 1;
    al->m_fValue = -32000.0f;
    m_view->Refresh();
    const int ra = RowOf("PArA_Alrm_AL1");
    EXPECT_EQ(Fore(g, ra, 2), kSysColorWindowText);
    EXPECT_FALSE(g.GetCellCheck(ra, 3)) << "the off box shows the off state";
    EXPECT_FALSE(g.GetColHidden(3)) << "the off column shows when a row has an off box";
}

TEST_F(TableDataViewTest, TypedTextGoesThroughTheCallBackToTheServer)
{
    struct Row
    {
        const char* section;
        const char* name;
        const char* typed;
        double value; // float value, or integer value
        bool undefined;
    };
    const Row rows[] = {
        {"PARA_SETP", "PArA_SetP_SP1", "12,5", 12.5, false},
        {"PARA_ALRM", "PArA_Alrm_AL1", "-32000", 0, true},
        {"PARA_ALRM", "PArA_Alrm_AL1", "99,9", 99.9, false},
        {"PARA_CNTR", "PArA_Cntr_Ramp", "2:05", 125, false},
        {"PARA_CNTR", "PArA_Cntr_Ramp", "0:0:120", 2, false},
        {"PARA_CNTR", "PArA_Cntr_Cy", "3276,8", 32767, false},
        {"CONF_OTHR", "ConF_othr_Addr", "17", 17, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " <- " + r.typed);
        Type(r.section, r.name, r.typed);
        CParamEntry& e = FromServer(r.name);
        EXPECT_EQ(e.m_bUndefined != 0, r.undefined);
        if (!r.undefined) {
            if (e.m_bFloat || e.m_bTime)
                EXPECT_NEAR(e.m_fValue, r.value, 1e-4);
            else
                EXPECT_EQ(e.m_nValue, static_cast<int32_t>(r.value));
        }
    }
    // The clamped fixed-point value lies above its maximum: red.
    Type("PARA_CNTR", "PArA_Cntr_Cy", "3276,8");
    EXPECT_EQ(Fore(m_view->m_grid, RowOf("PArA_Cntr_Cy"), 2), CTableView::kOutOfLimits);
    // Strings are padded to their size.
    Type("CONF_OTHR", "ConF_othr_Name", "ab");
    EXPECT_EQ(FromServer("ConF_othr_Name").m_strValue, "ab" + std::string(14, ' '));
}

// Mended: text without a number stored 0 and the person's value was lost. Such text
// changes nothing on the server, the cell shows the value again, and the main window's
// status line asks for a number (with a beep); a leading number still counts ("12abc",
// "1e"), a comma is a decimal point, and a number beyond the limits is kept and shown red.
TEST_F(TableDataViewTest, TypedTextWithoutANumberChangesNothing)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    CWinApp app;
    CMDIFrameWnd main;
    auto* pStatus = new QStatusBar(&main);
    main.setStatusBar(pStatus);
    app.m_pMainWnd = &main;
    const std::string askNumber = LoadResString(CTableDataView::kMsgEnterNumber);
    ASSERT_FALSE(askNumber.empty());

    struct Row
    {
        const char* section;
        const char* name;
        const char* typed;
        bool refused;
        double value; // stored (float or integer value); unused when refused
        bool red;
    };
    const Row rows[] = {
        // float
        {"PARA_SETP", "PArA_SetP_SP1", "abc", true, 0, false},
        {"PARA_SETP", "PArA_SetP_SP1", "", true, 0, false},
        {"PARA_SETP", "PArA_SetP_SP1", "-", true, 0, false},
        {"PARA_SETP", "PArA_SetP_SP1", "OFF", true, 0, false}, // the entry allows no off
        {"PARA_SETP", "PArA_SetP_SP1", "1e", false, 1, false},
        {"PARA_SETP", "PArA_SetP_SP1", "12abc", false, 12, false},
        {"PARA_SETP", "PArA_SetP_SP1", "45,5", false, 45.5, false},
        {"PARA_SETP", "PArA_SetP_SP1", "5000", false, 5000, true},
        // fixed point (one decimal)
        {"PARA_CNTR", "PArA_Cntr_Cy", "abc", true, 0, false},
        {"PARA_CNTR", "PArA_Cntr_Cy", "-", true, 0, false},
        {"PARA_CNTR", "PArA_Cntr_Cy", "OFF", true, 0, false},
        {"PARA_CNTR", "PArA_Cntr_Cy", "12abc", false, 120, false},
        {"PARA_CNTR", "PArA_Cntr_Cy", "45,5", false, 455, false},
        // integer
        {"CONF_OTHR", "ConF_othr_Addr", "abc", true, 0, false},
        {"CONF_OTHR", "ConF_othr_Addr", "", true, 0, false},
        {"CONF_OTHR", "ConF_othr_Addr", "OFF", true, 0, false},
        {"CONF_OTHR", "ConF_othr_Addr", "12abc", false, 12, false},
        {"CONF_OTHR", "ConF_othr_Addr", "45,5", false, 45, false},
        // time
        {"PARA_CNTR", "PArA_Cntr_Ramp", "abc", true, 0, false},
        {"PARA_CNTR", "PArA_Cntr_Ramp", "-", true, 0, false},
        {"PARA_CNTR", "PArA_Cntr_Ramp", "1e", false, 1, false},
        {"PARA_CNTR", "PArA_Cntr_Ramp", "12abc", false, 12, false},
        // bit field
        {"CONF_OTHR", "ConF_othr_LockMask", "abc", true, 0, false},
        {"CONF_OTHR", "ConF_othr_LockMask", "", true, 0, false},
        {"CONF_OTHR", "ConF_othr_LockMask", "101", false, 0b101, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " <- \"" + r.typed + "\"");
        ASSERT_TRUE(m_view->ShowNode(r.section));
        const int row = RowOf(r.name);
        ASSERT_GT(row, 1);
        // A value of its own on the server, shown in the cell.
        CParamEntry& e = *m_set.FindEntry(r.name);
        e.m_nValue = e.m_bBitField ? 0b11 : 7;
        e.m_fValue = 7.0f;
        e.m_bUndefined = 0;
        e.Write();
        m_view->Refresh();
        const std::string shownBefore = m_view->m_grid.GetTextMatrix(row, 2);
        const CParamEntry& before = FromServer(r.name);
        const int32_t nBefore = before.m_nValue;
        const float fBefore = before.m_fValue;
        pStatus->clearMessage();

        Type(r.section, r.name, r.typed);
        const CParamEntry& after = FromServer(r.name);
        if (r.refused) {
            EXPECT_EQ(after.m_nValue, nBefore) << "no write reached the server";
            EXPECT_EQ(after.m_fValue, fBefore) << "no write reached the server";
            EXPECT_EQ(after.m_bUndefined, 0);
            EXPECT_EQ(m_view->m_grid.GetTextMatrix(row, 2), shownBefore) << "the cell shows the value again";
            EXPECT_EQ(pStatus->currentMessage().toStdString(), askNumber);
        } else {
            if (after.m_bFloat || after.m_bTime)
                EXPECT_NEAR(after.m_fValue, r.value, 1e-4);
            else
                EXPECT_EQ(after.m_nValue, static_cast<int32_t>(r.value));
            if (r.red) {
                EXPECT_NE(pStatus->currentMessage().toStdString().find(m_view->m_grid.GetTextMatrix(row, 4)),
                          std::string::npos)
                    << "the status line names the limits";
            } else {
                EXPECT_TRUE(pStatus->currentMessage().isEmpty());
            }
            EXPECT_EQ(Fore(m_view->m_grid, row, 2), r.red ? CTableView::kOutOfLimits : kSysColorWindowText);
        }
    }
    app.m_pMainWnd = nullptr;
    SetResourceModule(nullptr);
}

// Mended: "Please enter a number." stayed on the status line after later valid edits and
// after another category was chosen. A value taken clears it, a value beyond the limits is
// kept (red) and the status line names the limits, and a new category clears both texts,
// while a text someone else put on the status line stays.
TEST_F(TableDataViewTest, TheStatusLineFollowsTheLastEditAndTheSelection)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    CWinApp app;
    CMDIFrameWnd main;
    auto* pStatus = new QStatusBar(&main);
    main.setStatusBar(pStatus);
    app.m_pMainWnd = &main;
    const QString askNumber = QString::fromStdString(LoadResString(CTableDataView::kMsgEnterNumber));
    const int row = [&] {
        EXPECT_TRUE(m_view->ShowNode("PARA_SETP"));
        return RowOf("PArA_SetP_SP1");
    }();
    ASSERT_GT(row, 1);
    const std::string limits = m_view->m_grid.GetTextMatrix(row, 4);
    ASSERT_FALSE(limits.empty());
    struct Step
    {
        const char* section; // the category chosen before the step; null: stays
        const char* typed;   // null: only the category changes
        const char* status;  // null: the refusal; "": empty; "L": names the limits
    };
    const Step steps[] = {
        {nullptr, "abc", nullptr},  {nullptr, "12", ""},        {nullptr, "abc", nullptr},
        {nullptr, "5000", "L"},     {nullptr, "13", ""},        {nullptr, "x", nullptr},
        {"PARA_CNTR", nullptr, ""}, {"PARA_SETP", "5000", "L"}, {"PARA_ALRM", nullptr, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.section ? s.section : "-") + " / " + (s.typed ? s.typed : "-"));
        if (s.section) {
            ASSERT_TRUE(m_view->ShowNode(s.section));
        }
        if (s.typed)
            Type("PARA_SETP", "PArA_SetP_SP1", s.typed);
        const QString shown = pStatus->currentMessage();
        if (!s.status) {
            EXPECT_EQ(shown, askNumber);
        } else if (*s.status == 'L') {
            EXPECT_TRUE(shown.contains(QString::fromStdString(limits))) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
        }
    }
    // Another's text is left alone.
    pStatus->showMessage(QStringLiteral("Ready"));
    ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
    Type("PARA_SETP", "PArA_SetP_SP1", "12");
    EXPECT_EQ(pStatus->currentMessage(), QStringLiteral("Ready"));
    app.m_pMainWnd = nullptr;
    SetResourceModule(nullptr);
}

TEST_F(TableDataViewTest, QuickConfigurationAsksAndLocksTheConfiguration)
{
    CVSFlexGridX& g = m_view->m_grid;
    ASSERT_TRUE(m_view->ShowNode("CONF_OTHR"));
    m_prompts.answer = CCorePrompts::kIdNo;
    Choose(CTableDataView::kQuickConfig, 1);
    ASSERT_EQ(m_prompts.asked.size(), 1u);
    EXPECT_EQ(m_prompts.asked[0].first, CTableDataView::kMsgQuickConfig);
    EXPECT_EQ(m_prompts.asked[0].second, CCorePrompts::kYesNo | CCorePrompts::kDefButton2) << "No is the default";
    EXPECT_EQ(FromServer(CTableDataView::kQuickConfig).m_nValue, 0);
    EXPECT_TRUE(g.IsCellEditable(RowOf("ConF_othr_Addr"), 2));

    m_prompts.answer = CCorePrompts::kIdYes;
    Choose(CTableDataView::kQuickConfig, 1);
    EXPECT_EQ(FromServer(CTableDataView::kQuickConfig).m_nValue, 1);
    EXPECT_FALSE(g.IsCellEditable(RowOf("ConF_othr_Addr"), 2)) << "configuration locked";
    EXPECT_NE(g.GetTextMatrix(RowOf("ConF_othr_Addr"), 2), "") << "locked rows keep their text";
    EXPECT_TRUE(g.IsCellEditable(RowOf(CTableDataView::kQuickConfig), 2)) << "the switch itself stays";
    ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
    EXPECT_TRUE(g.IsCellEditable(RowOf("PArA_SetP_SP1"), 2)) << "parameters stay editable";

    // Switching it off again asks nothing and unlocks.
    ASSERT_TRUE(m_view->ShowNode("CONF_OTHR"));
    Choose(CTableDataView::kQuickConfig, 0);
    EXPECT_EQ(m_prompts.asked.size(), 2u);
    EXPECT_TRUE(g.IsCellEditable(RowOf("ConF_othr_Addr"), 2));
}

TEST_F(TableDataViewTest, TooltipsAndHelpTopics)
{
    ASSERT_TRUE(m_view->ShowNode("PARA_SETP"));
    const int r = RowOf("PArA_SetP_SP1");
    std::string unit;
    m_set.FindEntry("PArA_SetP_SP1")->GetValueTexts(&unit, nullptr);
    ASSERT_FALSE(unit.empty());
    std::string tip;
    m_view->OnGridToolTip(r, 0, &tip);
    EXPECT_EQ(tip, unit);
    m_view->OnGridToolTip(r, 1, &tip);
    EXPECT_EQ(tip, unit);
    tip = "stale";
    m_view->OnGridToolTip(r, 2, &tip);
    EXPECT_EQ(tip, "") << "a number's value cell has no tip";
    tip = "stale";
    m_view->OnGridToolTip(1, 0, &tip);
    EXPECT_EQ(tip, "stale") << "the title row carries no entry";

    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    const int s = RowOf("ConF_InP1_SEnS");
    std::string valueText;
    m_set.FindEntry("ConF_InP1_SEnS")->GetValueTexts(nullptr, &valueText);
    ASSERT_FALSE(valueText.empty());
    m_view->OnGridToolTip(s, 2, &tip);
    EXPECT_EQ(tip, valueText);

    g_options.m_bTooltipsParameter = false;
    tip = "none";
    m_view->OnGridToolTip(s, 0, &tip);
    EXPECT_EQ(tip, "none");

    m_view->m_grid.SetRow(s);
    EXPECT_EQ(m_view->ContextHelpTopic(), "value_ConF_InP1_SEnS");
    m_view->m_grid.SetRow(1);
    EXPECT_EQ(m_view->ContextHelpTopic(), "_Contents");
}

// The device help command (32896) on the Q90S's proportional band row opens the help
// window on that parameter's page of the shipped device help, with the limits the device
// support gives the entry; on the title row the device help's contents.
TEST_F(TableDataViewTest, DeviceHelpOnAParameterRowOpensItsPage)
{
    CDeviceType::SetDeviceHelpViewer(
        [](const std::string& file, const std::string& topic) { return CHelpWindow::Open(file, topic); });
    ASSERT_TRUE(m_set.m_Device.HasDeviceHelp());
    ASSERT_TRUE(m_view->ShowNode("PARA_CNTR"));
    const int r = RowOf("PArA_Cntr_Pb");
    ASSERT_GT(r, 1);
    m_view->m_grid.SetRow(r);
    ASSERT_TRUE(m_view->OnCmdMsg(CTableView::kCmdContextHelp, ECmdCode::Command, nullptr));
    CHelpWindow* w = CHelpWindow::Instance();
    ASSERT_NE(w, nullptr) << "the help window opens";
    EXPECT_EQ(w->File(), m_set.m_Device.m_strHelpFile);
    EXPECT_EQ(w->PageUrl().fileName(), "PArA_Cntr_Pb.html");
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    const CParamEntry* e = m_set.FindEntry("PArA_Cntr_Pb");
    e->GetLimits(fMin, fMax, bOff);
    const int dec = e->GetDecimals();
    const QString range = QString::number(fMin, 'f', dec) + QString::fromUtf8(" … ") + QString::number(fMax, 'f', dec);
    EXPECT_TRUE(w->Browser()->toPlainText().contains(range)) << range.toStdString() << "\n"
                                                             << w->Browser()->toPlainText().toStdString();
    EXPECT_TRUE(w->StatusText().isEmpty());

    m_view->m_grid.SetRow(1);
    ASSERT_TRUE(m_view->OnCmdMsg(CTableView::kCmdContextHelp, ECmdCode::Command, nullptr));
    EXPECT_EQ(w->PageUrl().fileName(), "_Contents.html") << "the data table names no node";
    CHelpWindow::CloseInstance();
    CDeviceType::SetDeviceHelpViewer(nullptr);
}

// The device help command is enabled where the family has device help and help is
// shown at all; a family without device help (no help file name, or a family the
// program gives none) has it disabled.
TEST_F(TableDataViewTest, DeviceHelpCommandFollowsTheFamilysHelp)
{
    auto enabled = [this] {
        CCmdUI ui(CTableView::kCmdContextHelp);
        EXPECT_TRUE(m_view->OnCmdMsg(CTableView::kCmdContextHelp, ECmdCode::Update, &ui));
        return ui.m_bEnabled;
    };
    SetDialogHelpHandler([](unsigned) { return true; });
    EXPECT_TRUE(enabled());
    const std::string file = m_set.m_Device.m_strHelpFile;
    m_set.m_Device.m_strHelpFile.clear();
    EXPECT_FALSE(enabled()) << "no help file name";
    m_set.m_Device.m_strHelpFile = file;
    m_set.m_Device.m_bIsHlm = 1;
    EXPECT_FALSE(enabled()) << "a family without device help";
    m_set.m_Device.m_bIsHlm = 0;
    SetDialogHelpHandler(nullptr);
    EXPECT_FALSE(enabled()) << "an edition without help";
}

// Copy channel (57634): offered on a channel's table of a device with more than one used
// channel, not on a device-wide table and not on a one-channel device.
TEST_F(TableDataViewTest, CopyChannelIsOfferedOnChannelTablesOfMultiChannelDevices)
{
    auto enabled = [](CTableDataView& view) {
        CCmdUI ui(CTableDataView::kCmdCopyChannel);
        EXPECT_TRUE(view.OnCmdMsg(CTableDataView::kCmdCopyChannel, ECmdCode::Update, &ui));
        return ui.m_bEnabled;
    };
    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    EXPECT_FALSE(enabled(*m_view)) << "a one-channel device";

    CParamSet npx;
    npx.m_Device = ShippedDevice(TYPE_NPX);
    ASSERT_TRUE(npx.Open(nullptr));
    ASSERT_TRUE(npx.LoadEntries());
    npx.SendDeviceIdentity(npx.m_Device, true);
    npx.RefreshFromServer(false);
    npx.UpdateAvailability();
    ASSERT_GT(npx.GetUsedChannels(), 1);
    CTableDataView view;
    view.m_pParamSet = &npx;
    view.OnInitialUpdate();
    ASSERT_TRUE(view.ShowNode("NPX_CONF_INP"));
    EXPECT_TRUE(view.m_bChannelNode);
    EXPECT_TRUE(enabled(view));
    ASSERT_TRUE(view.ShowNode("NPX_CONF_OTHR"));
    EXPECT_FALSE(enabled(view)) << "a table of the whole device";
}

// The device-library server killed while the table shows a node: an edit is not taken
// (the entry keeps its value), the person is told which device support ended, and the
// table says so in place of values and limits. Started again, the rows come back with
// the set's own values.
TEST_F(TableDataViewTest, ALostServerTakesNoEditAndTheTableShowsTheLossInPlaceOfValues)
{
    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    CVSFlexGridX& g = m_view->m_grid;
    const int sensor = RowOf("ConF_InP1_SEnS");
    ASSERT_GT(sensor, 1);
    CParamEntry& e = *m_set.FindEntry("ConF_InP1_SEnS");
    const int32_t before = e.m_nValue;
    ASSERT_NE(before, 10);
    const std::string shown = g.GetTextMatrix(sensor, 2);
    ASSERT_FALSE(shown.empty());

    ASSERT_EQ(::kill(m_set.m_Server.GetServerPid(), SIGKILL), 0);
    testutil::WaitUntil([&] { return m_set.IsServerLost(); });
    ASSERT_TRUE(m_set.IsServerLost());
    m_prompts.answer = CCorePrompts::kIdNo;
    Choose("ConF_InP1_SEnS", 10);
    EXPECT_EQ(e.m_nValue, before) << "the edit is not taken";
    ASSERT_EQ(m_prompts.texts.size(), 1u);
    EXPECT_NE(m_prompts.texts[0].find(lostserver::LostText(m_set)), std::string::npos) << m_prompts.texts[0];
    EXPECT_EQ(g.GetTextMatrix(1, 0), lostserver::LostViewText(m_set));
    EXPECT_FALSE(g.IsCellEditable(sensor, 2));
    EXPECT_EQ(g.GetTextMatrix(sensor, 2), "");

    // Another node while the server is gone: names, no values, no limits.
    ASSERT_TRUE(m_view->ShowNode("PARA_INP"));
    const int hi = RowOf("PArA_InP1_SPHi");
    ASSERT_GT(hi, 1);
    EXPECT_EQ(g.GetTextMatrix(hi, 0), m_set.FindEntry("PArA_InP1_SPHi")->m_strDisplayName);
    EXPECT_EQ(g.GetTextMatrix(hi, 2), "");
    EXPECT_FALSE(g.IsCellEditable(hi, 2));
    EXPECT_TRUE(g.GetColHidden(4)) << "no limits of a server that is gone";
    SaveShot(*m_view, "datatable_q90s_server_lost.png");

    ASSERT_TRUE(m_set.Reconnect());
    m_view->Refresh();
    EXPECT_NE(g.GetTextMatrix(1, 0), lostserver::LostViewText(m_set));
    EXPECT_TRUE(g.IsCellEditable(hi, 2));
    EXPECT_EQ(g.GetTextMatrix(hi, 4), "-200.0...850.0");
    ASSERT_TRUE(m_view->ShowNode("CONF_INP"));
    EXPECT_EQ(g.GetTextMatrix(sensor, 2), shown) << "the set's own value";
    Choose("ConF_InP1_SEnS", 10);
    EXPECT_EQ(FromServer("ConF_InP1_SEnS").m_nValue, 10) << "edits are taken again";
}

namespace {

// The cells of a grid whose text is cut, as "row/column: text".
std::vector<std::string> CutTexts(const CVSFlexGridX& g)
{
    std::vector<std::string> cut;
    for (const auto& [r, c] : g.ElidedCells())
        cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g.GetTextMatrix(r, c));
    return cut;
}

} // namespace

// Mended: the limits column ("-200.0...85(") and long names and descriptions were cut
// at the widths the table starts with. Every node of the description tree of the shipped
// families, in English and in German, shows every cell's text whole.
TEST(DataTableColumns, NoCellTextIsCutInEitherLanguage)
{
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    const int types[] = {TYPE_QV90, TYPE_QV90S, TYPE_QV50, TYPE_NPX, TYPE_QV800, TYPE_MRX, TYPE_HLM4};
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(g_language.Init({std::string("/language=") + language}));
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() /
                                           (std::string(language) == "german" ? "Hullan2G.so" : "Hullan2E.so")));
        for (int type : types) {
            SCOPED_TRACE(type);
            CParamSet set;
            ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, ShippedDevice(type)));
            CTableDataView view;
            view.m_pParamSet = &set;
            view.resize(900, 400);
            view.OnInitialUpdate();
            int nShown = 0;
            for (size_t i = 0; i < set.m_DescTree.GetSectionCount(); ++i) {
                const std::string node = set.m_DescTree.GetSectionPath(i);
                ASSERT_TRUE(view.ShowNode(node));
                nShown += view.m_grid.GetRows() > 2 ? 1 : 0;
                EXPECT_EQ(CutTexts(view.m_grid), std::vector<std::string>()) << node;
            }
            EXPECT_GT(nShown, 0) << "no node with entries";
        }
    }
    ASSERT_TRUE(g_language.Init({"/language=english"}));
    SetResourceModule(nullptr);
}

// The tables of a Qv108 function block (configuration, parameters, the block's texts and
// its signals) take their column headings from the family's own texts in German and in
// English; none shows the "???" of a text the device support lacks.
TEST(TableDataViewHeadings, FunctionBlockTablesHaveTheirHeadingsInGermanAndEnglish)
{
    g_options.m_devSwitches.fill(true);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    CParamSet set;
    ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, ShippedDevice(TYPE_QV108F)));
    CTableDataView view;
    view.m_pParamSet = &set;
    view.resize(900, 400);
    view.OnInitialUpdate();
    CVSFlexGridX& g = view.m_grid;
    const struct
    {
        int index; // the server's language
        const char* name;
    } languages[] = {{0, "German"}, {1, "English"}};
    const struct
    {
        const char* node;
        const char* header;
    } tables[] = {{"CONF_FB1", "CONF"}, {"PARA_FB1", "PARA"}, {"TEXT_FB1", "TEXT"}, {"SIGN_FB1", "SIGN"}};
    for (const auto& l : languages) {
        set.m_Server.Call(ECallFn::SetLanguage, l.index);
        for (const auto& t : tables) {
            SCOPED_TRACE(std::string(l.name) + " " + t.node);
            std::string text;
            ASSERT_TRUE(set.QueryNameText(std::string("IDS_HEADER_DATA_") + t.header, text)) << "no heading text";
            ASSERT_TRUE(view.ShowNode(t.node));
            std::string shown;
            for (int c = 0; c < g.GetCols(); ++c) {
                EXPECT_EQ(g.GetTextMatrix(0, c).rfind("???", 0), std::string::npos) << g.GetTextMatrix(0, c);
                shown += (c ? "|" : "") + g.GetTextMatrix(0, c);
            }
            EXPECT_EQ(shown, text);
        }
    }
    // The two languages differ in their headings: each came from its own list.
    set.m_Server.Call(ECallFn::SetLanguage, 0);
    std::string german, english;
    ASSERT_TRUE(set.QueryNameText("IDS_HEADER_DATA_TEXT", german));
    set.m_Server.Call(ECallFn::SetLanguage, 1);
    ASSERT_TRUE(set.QueryNameText("IDS_HEADER_DATA_TEXT", english));
    EXPECT_NE(german, english);
}
