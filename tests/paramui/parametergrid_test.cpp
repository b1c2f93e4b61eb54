// The parameter grid dialog on a Q90S parameter set served by the real device-library
// server: the rows of a section, typed values through the data table's parser (times,
// strings), the quick-configuration question, and the window placement.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/dialogtexts.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/parameterdialog.h"
#include "platform/codepage.h"
#include "shippedset.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

// Works a parameter dialog the way a user would: a test opens it on one section, puts text or a
// list choice into a cell, reports the edit through OnCellEdited and reads the stored value back
// from the server. Options, device support and language are set up once for the suite, while the
// parameter set and the prompts object are new for each test. The prompts object stands in for
// message boxes: it records each question and returns a preset answer, so no test waits for a
// user.
class CAnsweringPrompts : public CCorePrompts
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
    int answer = kIdNo;
    // Message id first, button flags second, in the order the questions came.
    std::vector<std::pair<unsigned, unsigned>> asked;
};

class ParameterGridTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        SetResourceModule(dialogtest::LoadLanguage('E'));
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void SetUp() override
    {
        // Installed before the set is opened, so a question raised during opening also lands in
        // m_prompts.
        SetCorePrompts(&m_prompts);
        // A fatal failure inside OpenShipped leaves only that function; this wrapper ends SetUp
        // too, and the test body is then not run.
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(m_set, paramtest::ShippedDevice(TYPE_QV90)));
    }
    // The global pointer must be cleared while m_prompts still exists; the fixture's members are
    // destroyed after TearDown.
    void TearDown() override { SetCorePrompts(nullptr); }

    // Section, set and help id are assigned before Create, which builds the dialog from them. The
    // dialog keeps a plain pointer to m_set, so it must not outlive the fixture. Create is checked
    // with EXPECT because a fatal assertion needs a function returning void.
    std::unique_ptr<CParameterDialog> Open(const char* section)
    {
        auto dlg = std::make_unique<CParameterDialog>();
        dlg->m_strSection = section;
        dlg->m_pParamSet = &m_set;
        dlg->m_nHelpId = 1040;
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    // Matches by entry pointer, not by the text shown. Heading rows have a null entry, so without
    // the test of e an unknown name would match the first heading instead of giving -1.
    int RowOf(CParameterGrid& g, const char* name)
    {
        const CParamEntry* e = m_set.FindEntry(name);
        for (int r = 0; r < g.GetRows(); ++r)
            if (e && g.RowEntry(r) == e)
                return r;
        return -1;
    }
    void Type(CParameterGrid& g, const char* name, const std::string& text)
    {
        const int r = RowOf(g, name);
        // Greater than 0 rejects both -1 for a missing row and row 0, the header. A failure here
        // leaves only Type; the calling test goes on.
        ASSERT_GT(r, 0) << name;
        ASSERT_TRUE(g.IsCellEditable(r, CParameterGrid::kValueCol)) << name;
        g.SetTextMatrix(r, CParameterGrid::kValueCol, text);
        g.OnCellEdited(r, CParameterGrid::kValueCol, GCT_TEXT);
    }
    CParamEntry::CRawValue Server(const char* name)
    {
        CParamEntry::CRawValue raw;
        EXPECT_TRUE(m_set.FindEntry(name)->ReadRaw(raw)) << name;
        return raw;
    }

    CAnsweringPrompts m_prompts;
    CParamSet m_set;
};

// The server's number carries a float as its 32-bit pattern, so it is copied bit by bit, not
// converted: 0x42820000 becomes 65.0, where a cast would give 1115815936.
float AsFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TEST_F(ParameterGridTest, RowsOfASectionWithTitleHeadingsAndColumns)
{
    auto dlg = Open("CONF_INP");
    CParameterGrid& g = dlg->GetGrid();
    dialogtest::ExpectTextsInEveryLanguage(*dlg);
    ASSERT_EQ(g.GetFixedRows(), 1);
    EXPECT_EQ(g.GetTextMatrix(0, CParameterGrid::kValueCol), "Value");
    // Title, sensor, decimal point, unit, heading "input 2", its function.
    ASSERT_EQ(g.GetRows(), 7);
    std::string title;
    ASSERT_TRUE(m_set.GetNodeTitle("CONF_INP", title));
    // Only the part of the title before '|' is shown. Without a '|', find gives npos and substr
    // keeps the whole title.
    EXPECT_EQ(g.GetTextMatrix(1, 1), title.substr(0, title.find('|')));
    EXPECT_TRUE(g.GetMergeRow(1));
    EXPECT_EQ(RowOf(g, "ConF_InP1_SEnS"), 2);
    EXPECT_EQ(RowOf(g, "ConF_InP2_FnC"), 6);
    EXPECT_TRUE(g.GetMergeRow(5));
    EXPECT_EQ(g.RowEntry(5), nullptr);
    // Hidden columns 0, 3, 4; no off or limits column for enumerations alone.
    for (int c : {0, 3, 4, 6, 7})
        EXPECT_TRUE(g.GetColHidden(c)) << c;
    for (int c : {1, 2, 5})
        EXPECT_FALSE(g.GetColHidden(c)) << c;
    // The decimal point is not available for a thermocouple: grey, value invisible, locked.
    const int dp = RowOf(g, "ConF_InP1_dP");
    EXPECT_FALSE(g.IsCellEditable(dp, CParameterGrid::kValueCol));
    EXPECT_EQ(g.GetCellBackColor(dp, CParameterGrid::kValueCol), kSysColorWindow);
    EXPECT_EQ(g.GetCellType(2, CParameterGrid::kValueCol), static_cast<unsigned>(GCT_LIST));
    // Pale yellow marks the cell that can be edited, against the plain window colour of the locked
    // one above.
    EXPECT_EQ(g.GetCellBackColor(2, CParameterGrid::kValueCol), RGBColor(255, 255, 192));

    // Choosing a sensor of the list writes and recalculates: the decimal point opens.
    g.SetListSelection(2, CParameterGrid::kValueCol, 10, false);
    g.OnCellEdited(2, CParameterGrid::kValueCol, GCT_LIST);
    EXPECT_EQ(static_cast<int16_t>(Server("ConF_InP1_SEnS").nNumber), 10);
    // dp was looked up before the sensor changed, so this also relies on the row keeping its
    // place.
    EXPECT_TRUE(g.IsCellEditable(dp, CParameterGrid::kValueCol));
    dlg->show();
    // Lets the pending show and layout events run before positions are read.
    QApplication::processEvents();
    // The buttons sit below the grid, inside the window.
    QWidget* ok = dlg->GetDlgItem(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_GT(ok->geometry().top(), g.geometry().bottom()) << g.geometry().bottom();
    EXPECT_LE(ok->geometry().bottom(), dlg->height());
    dialogtest::SaveScreenshot(*dlg, "parameterdialog_conf_inp");
}

TEST_F(ParameterGridTest, TypedValuesGoThroughTheDataTablesParser)
{
    auto para = Open("PARA_CNTR");
    CParameterGrid& g = para->GetGrid();
    // A time: "1:5" is one hour and five minutes.
    Type(g, "PArA_Cntr_Ramp", "1:5");
    // 1 x 60 + 5 = 65, kept as a float in minutes; the single digit 5 means five minutes, not
    // fifty.
    EXPECT_FLOAT_EQ(AsFloat(Server("PArA_Cntr_Ramp").nNumber), 65.0f);
    Type(g, "PArA_Cntr_Ramp", "1:30");
    EXPECT_FLOAT_EQ(AsFloat(Server("PArA_Cntr_Ramp").nNumber), 90.0f);
    // Fixed point, off and the limits column.
    Type(g, "PArA_Cntr_Cy", "12,34");
    // The comma is taken as the decimal separator and one decimal is kept: 12.34 becomes 12.3,
    // stored as the integer 123.
    EXPECT_EQ(static_cast<int16_t>(Server("PArA_Cntr_Cy").nNumber), 123);
    EXPECT_FALSE(g.GetColHidden(CParameterGrid::kLimitsCol));
    EXPECT_FALSE(g.GetColHidden(CParameterGrid::kOffCol)) << "the integral time may be off";
    Type(g, "PArA_Cntr_ti", "off");
    EXPECT_TRUE(m_set.FindEntry("PArA_Cntr_ti")->m_bUndefined);
    // The check in the off column means the value is in use, so it is clear when the parameter is
    // off. The server then holds -32000.
    EXPECT_FALSE(g.GetCellCheck(RowOf(g, "PArA_Cntr_ti"), CParameterGrid::kOffCol));
    EXPECT_FLOAT_EQ(AsFloat(Server("PArA_Cntr_ti").nNumber), -32000.0f);
    // Out of limits: red text.
    Type(g, "PArA_Cntr_Pb", "5000");
    const int pb = RowOf(g, "PArA_Cntr_Pb");
    EXPECT_EQ(g.item(pb, CParameterGrid::kValueCol)->data(CVSFlexGridX::RoleForeColor).toUInt(), RGBColor(255, 0, 0));

    // A ten-character text in a sixteen-byte string: padded to its size, not cut to 8.
    auto othr = Open("CONF_OTHR");
    CParameterGrid& o = othr->GetGrid();
    Type(o, "ConF_othr_Name", "Kiln zone4");
    // Ten characters and six spaces make the full sixteen.
    EXPECT_EQ(Server("ConF_othr_Name").strText, "Kiln zone4      ");
    Type(o, "ConF_othr_Name", "A name longer than sixteen");
    EXPECT_EQ(Server("ConF_othr_Name").strText, "A name longer th");
}

TEST_F(ParameterGridTest, QuickConfigurationIsAskedAndNoLeavesItOff)
{
    auto dlg = Open("CONF_OTHR");
    CParameterGrid& g = dlg->GetGrid();
    const int r = RowOf(g, "ConF_qUIC_QuicConf");
    ASSERT_GT(r, 0);
    m_prompts.answer = CCorePrompts::kIdNo;
    g.SetListSelection(r, CParameterGrid::kValueCol, 1, false);
    g.OnCellEdited(r, CParameterGrid::kValueCol, GCT_LIST);
    // Fatal, because asked[0] is read next and must exist.
    ASSERT_EQ(m_prompts.asked.size(), 1u);
    EXPECT_EQ(m_prompts.asked[0].first, CParameterGrid::kMsgQuickConfig);
    EXPECT_EQ(m_prompts.asked[0].second, CCorePrompts::kYesNo | CCorePrompts::kDefButton2);
    EXPECT_EQ(static_cast<int16_t>(Server("ConF_qUIC_QuicConf").nNumber), 0);
    // No also has to put the list back from the chosen 1 to 0, so that the cell agrees with the
    // server.
    EXPECT_EQ(g.GetListSelection(r, CParameterGrid::kValueCol), 0u);
    EXPECT_TRUE(g.IsCellEditable(RowOf(g, "ConF_othr_Addr"), CParameterGrid::kValueCol));

    // Yes switches it on and locks the other configuration values.
    m_prompts.answer = CCorePrompts::kIdYes;
    // The choice is made again because the refusal reset it.
    g.SetListSelection(r, CParameterGrid::kValueCol, 1, false);
    g.OnCellEdited(r, CParameterGrid::kValueCol, GCT_LIST);
    EXPECT_EQ(static_cast<int16_t>(Server("ConF_qUIC_QuicConf").nNumber), 1);
    EXPECT_FALSE(g.IsCellEditable(RowOf(g, "ConF_othr_Addr"), CParameterGrid::kValueCol));
    // The switch itself stays editable while it locks the others, so it can be turned off again.
    EXPECT_TRUE(g.IsCellEditable(r, CParameterGrid::kValueCol));
}

TEST_F(ParameterGridTest, PlacementAndHelpAreKept)
{
    unsigned helped = 0;
    SetDialogHelpHandler([&](unsigned topic) {
        helped = topic;
        return true;
    });
    QRect placed;
    {
        // This dialog is destroyed at the end of the block, before the second is created, so the
        // second can take its placement only from what was saved.
        auto dlg = Open("CONF_INP");
        dlg->show();
        // A placement wholly inside the test screen (800 x 600), which a dialog keeps.
        dlg->setGeometry(40, 120, 710, 380);
        // Read back instead of repeating the numbers, in case the window adjusted them.
        placed = dlg->geometry();
        emit dlg->GetGrid().ParentCommand(9); // F1 in the grid
        EXPECT_EQ(helped, 1040u);
        dlg->EndDialog(IDOK);
    }
    auto again = Open("CONF_INP");
    // The second dialog is never shown, so its placement must already be restored when Create
    // returns.
    EXPECT_EQ(again->geometry().size(), placed.size());
    EXPECT_EQ(again->geometry().topLeft(), placed.topLeft());
    // The handler holds a reference to the local helped and must be removed before the test
    // returns.
    SetDialogHelpHandler(nullptr);
}
