// The output assignment window of a modular project in the program's main window
// (offscreen), opened by the document's window command: rows from the set, moving a
// selected block up with its twelve values read back from the server, the forcing
// addresses, and that unassigned outputs cannot be selected.
#include <QDialog>

#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "appcore/uilibrary.h"
#include "common/dialogtexts.h"
#include "paramui/lumooutputframe.h"
#include "paramui/lumosystem.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/doctemplate.h"

#include <QApplication>
#include <QFontMetrics>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace projecttest;

namespace {

class LumoOutputFrame : public MainWindowTest
{
protected:
    LumoOutputFrame() { m_cLanguage = 'E'; }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1000, 700);
        m_pDoc = dynamic_cast<CVaskoraDoc*>(m_pTemplate->OpenNewDocument(CVaskoraDoc::ForNewProject(Device(TYPE_MRX))));
        ASSERT_NE(m_pDoc, nullptr);
        ASSERT_NE(m_pDoc->m_pParamSet, nullptr);
        m_pSet = m_pDoc->m_pParamSet;
        QApplication::processEvents();
    }
    CLumoOutputView* Open()
    {
        m_pDoc->OnCmdMsg(CVaskoraDoc::ID_WINDOW_LUMO_OUTPUTS, ECmdCode::Command, nullptr);
        QApplication::processEvents();
        auto* f = dynamic_cast<CLumoOutputFrame*>(m_pDoc->m_pLumoOutputFrame);
        EXPECT_NE(f, nullptr);
        return f ? f->m_pOutputView : nullptr;
    }
    // Output n on the module in slot 2 (a kind with digital outputs), with signal v.
    void Assign(int n, int v)
    {
        std::string name;
        int index = 0;
        const float values[4] = {2, static_cast<float>((n - 1) % 8 + 1), static_cast<float>(v), 1};
        for (int k = 0; k < 4; ++k) {
            CLumoSystem::OutputParam(n, k, name, index);
            ASSERT_TRUE(m_pSet->SetValue(name, values[k], index)) << name;
        }
    }
    int Raw(int n, int k)
    {
        std::string name;
        int index = 0;
        CLumoSystem::OutputParam(n, k, name, index);
        CParamEntry* e = m_pSet->FindEntry(name, index);
        CParamEntry::CRawValue raw;
        EXPECT_TRUE(e && e->ReadRaw(raw));
        if (e && e->m_bFloat) {
            float f = 0;
            std::memcpy(&f, &raw.nNumber, 4);
            return static_cast<int>(f);
        }
        return raw.nNumber;
    }
    // Outputs of every kind of the module in slot 2 assigned, the window opened: no cell's
    // text is cut at its column's width.
    void ExpectNoCellCut()
    {
        CLumoSystem sys(m_pSet);
        ASSERT_TRUE(sys.Fill());
        for (const auto& [kind, text] : m_pSet->FindEntry(sys.Slot(2)->strName)->EnumItems()) {
            std::array<int, 4> w{};
            if (kind != 0 && sys.KindCounts(kind, w) && w[3] != 0 && w[0] == 0 && w[1] == 0) {
                ASSERT_TRUE(m_pSet->SetValueById(sys.Slot(2)->nId, static_cast<float>(kind)));
                break;
            }
        }
        for (int n = 1; n <= 8; ++n)
            Assign(n, n);
        CLumoOutputView* v = Open();
        ASSERT_NE(v, nullptr);
        int filled = 0;
        for (int r = 1; r < v->m_grid.GetRows(); ++r)
            filled += v->m_grid.GetTextMatrix(r, 2).empty() ? 0 : 1;
        EXPECT_GE(filled, 8);
        std::vector<std::string> cut;
        for (const auto& [r, c] : v->m_grid.ElidedCells())
            cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + v->m_grid.GetTextMatrix(r, c));
        EXPECT_EQ(cut, std::vector<std::string>());
    }
    CVaskoraDoc* m_pDoc = nullptr;
    CParamSet* m_pSet = nullptr;
};

// Mended: signal and module texts were cut in their cells.
TEST_F(LumoOutputFrame, NoCellTextIsCut)
{
    ExpectNoCellCut();
}

TEST_F(LumoOutputFrame, MovingOutputsFiveAndSixUpLeavesTheFormerFourthAtSix)
{
    // A digital-output module in slot 2.
    CLumoSystem sys(m_pSet);
    ASSERT_TRUE(sys.Fill());
    int doKind = 0;
    for (const auto& [kind, text] : m_pSet->FindEntry(sys.Slot(2)->strName)->EnumItems()) {
        std::array<int, 4> w{};
        if (kind != 0 && sys.KindCounts(kind, w) && w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] != 0 && !doKind)
            doKind = kind;
    }
    ASSERT_NE(doKind, 0);
    ASSERT_TRUE(m_pSet->SetValueById(sys.Slot(2)->nId, static_cast<float>(doKind)));
    Assign(4, 1);
    Assign(5, 2);
    Assign(6, 3);
    // Every other item of the twelve carries its output's number.
    for (int n : {4, 5, 6})
        for (int k = 4; k < CLumoSystem::kOutputParams; ++k) {
            std::string name;
            int index = 0;
            CLumoSystem::OutputParam(n, k, name, index);
            const float v = k == 7 ? static_cast<float>(10 * n) : static_cast<float>(n % 2);
            ASSERT_TRUE(m_pSet->SetValue(name, k >= 9 ? static_cast<float>(n) : v, index)) << name;
        }
    CLumoOutputView* v = Open();
    ASSERT_NE(v, nullptr);
    CVSFlexGridX& g = v->m_grid;
    EXPECT_EQ(g.GetRows(), 61);
    EXPECT_EQ(g.GetTextMatrix(1, 0), "1");
    EXPECT_EQ(g.GetCellData(5, 0), 1u);
    EXPECT_EQ(g.GetTextMatrix(7, 1), "-");
    EXPECT_EQ(g.GetCellData(7, 0), 0u);
    EXPECT_EQ(g.GetTextMatrix(7, 3), "-");
    // An unassigned output cannot be selected.
    g.SelectRow(7, false);
    v->UpdateMoveButtons();
    EXPECT_FALSE(g.IsRowSelected(7));
    EXPECT_FALSE(v->m_bCanMoveUp);
    g.SelectRow(5, false);
    g.SelectRow(6, true);
    v->UpdateMoveButtons();
    EXPECT_TRUE(v->m_bCanMoveUp);
    EXPECT_TRUE(v->m_bCanMoveDown);
    int was[7][CLumoSystem::kOutputParams] = {};
    for (int n : {4, 5, 6})
        for (int k = 0; k < CLumoSystem::kOutputParams; ++k)
            was[n][k] = Raw(n, k);
    v->OnMoveOutputUp();
    const int from[7] = {0, 0, 0, 0, 5, 6, 4};
    for (int n : {4, 5, 6})
        for (int k = 0; k < CLumoSystem::kOutputParams; ++k)
            EXPECT_EQ(Raw(n, k), was[from[n]][k]) << "output " << n << " item " << k;
    EXPECT_TRUE(g.IsRowSelected(4));
    EXPECT_TRUE(g.IsRowSelected(5));
    EXPECT_FALSE(g.IsRowSelected(6));
    EXPECT_TRUE(m_pDoc->IsModified());
    // The rows were refilled: the signal of output 6 is the former output 4's.
    std::string module4, signal4;
    bool digital = false;
    m_pSet->GetOutputAssignment(6, module4, signal4, digital);
    EXPECT_EQ(g.GetTextMatrix(6, 1), signal4);
    if (const char* shot = std::getenv("VASKORA_SHOT_DIR")) {
        QApplication::processEvents();
        m_pFrame->grab().save(QString::fromUtf8(shot) + "/lumooutputs.png");
    }
}

TEST_F(LumoOutputFrame, SwitchingOutputSeventeenShowsTheGroupEntryAndBitZero)
{
    CLumoSystem sys(m_pSet);
    ASSERT_TRUE(sys.Fill());
    for (const auto& [kind, text] : m_pSet->FindEntry(sys.Slot(2)->strName)->EnumItems()) {
        std::array<int, 4> w{};
        if (kind != 0 && sys.KindCounts(kind, w) && w[3] != 0 && w[0] == 0 && w[1] == 0) {
            ASSERT_TRUE(m_pSet->SetValueById(sys.Slot(2)->nId, static_cast<float>(kind)));
            break;
        }
    }
    Assign(17, 1);
    CLumoOutputView* v = Open();
    ASSERT_NE(v, nullptr);
    const int number = static_cast<int>(m_pSet->GetEntryId("Signal_Visual_ForcDigAus17_32") & 0xFFFF);
    ASSERT_NE(number, 0);
    EXPECT_EQ(v->m_grid.GetTextMatrix(17, 3), std::to_string(number) + "#00");
    EXPECT_NE(v->m_grid.GetTextMatrix(17, 2), "-");
}

// The window in German: the column titles and the signal and module texts of an
// assigned output are German (the server's device texts too); a screenshot.
class LumoOutputFrameGerman : public LumoOutputFrame
{
protected:
    LumoOutputFrameGerman() { m_cLanguage = 'G'; }
};

TEST_F(LumoOutputFrameGerman, NoCellTextIsCut)
{
    ExpectNoCellCut();
}

TEST_F(LumoOutputFrameGerman, ShowsTheGermanTitlesAndDeviceTexts)
{
    CLumoSystem sys(m_pSet);
    ASSERT_TRUE(sys.Fill());
    for (const auto& [kind, text] : m_pSet->FindEntry(sys.Slot(2)->strName)->EnumItems()) {
        std::array<int, 4> w{};
        if (kind != 0 && sys.KindCounts(kind, w) && w[3] != 0 && w[0] == 0 && w[1] == 0) {
            ASSERT_TRUE(m_pSet->SetValueById(sys.Slot(2)->nId, static_cast<float>(kind)));
            break;
        }
    }
    Assign(1, 1);
    Assign(17, 2);
    CLumoOutputView* v = Open();
    ASSERT_NE(v, nullptr);
    const QStringList titles = QString::fromStdString(LoadResString(62531)).split('|');
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles[3].toStdString(), "Forcing-Adresse");
    // Each title fits its column whole: the given widths are the least a column gets.
    const QFontMetrics metrics(v->m_grid.font());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(v->m_grid.GetTextMatrix(0, c), titles[c].toStdString());
        EXPECT_LE(metrics.horizontalAdvance(titles[c]) + 4, v->m_grid.columnWidth(c)) << titles[c].toStdString();
    }
    std::string module, signal;
    bool digital = false;
    m_pSet->GetOutputAssignment(1, module, signal, digital);
    EXPECT_EQ(v->m_grid.GetTextMatrix(1, 1), signal);
    EXPECT_EQ(v->m_grid.GetTextMatrix(1, 2), module);
    const auto english = dialogtest::LoadLanguage('E');
    ASSERT_TRUE(english);
    const std::string englishTitle = english->GetString(62895).value_or("");
    EXPECT_FALSE(m_pDoc->m_pLumoOutputFrame->windowTitle().contains(
        QString::fromStdString(englishTitle.substr(0, englishTitle.find('%')))));
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(*m_pFrame, "lumooutputs_G"));
}

} // namespace
