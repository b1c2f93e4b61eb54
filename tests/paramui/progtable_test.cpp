// The program editor of a Q90P project in the program's main window (offscreen): the way
// to it from the Window menu, the program list, the segment grid with its computed
// gradient column, typed times, cut, copy and paste of segment rows, and the preview graph.
#include "common/testpaths.h"
#include "app/mainframe.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/clipboardhelper.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "online/trendgrafview.h"
#include "paramui/progframe.h"
#include "paramui/progtable.h"
#include "platform/clipboard.h"
#include "platform/paths.h"
#include "program/progsegments.h"
#include "project/mainwindowtest.h"
#include "project/vaskoradoc.h"
#include "ui/winapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QImage>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace projecttest;

namespace {

void Pump()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

std::vector<std::string> Split(const std::string& text, const std::string& sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            return out;
        start = pos + sep.size();
    }
}

class ProgEditor : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pFrame->resize(1200, 800);
        platform::SetClipboard(std::make_shared<platform::CMemoryClipboard>());
    }
    void TearDown() override
    {
        platform::SetClipboard(nullptr);
        MainWindowTest::TearDown();
    }
    // A Q90P project with 16 programs and its program editor opened by the Window menu's
    // program command.
    CProgFrame* OpenEditor()
    {
        CDeviceType d = Device(TYPE_QV90P);
        d.m_nSwOption = 2;
        d.UpdateFamilyFlags();
        m_pDoc = NewProject(d);
        EXPECT_NE(m_pDoc, nullptr);
        if (!m_pDoc)
            return nullptr;
        EXPECT_TRUE(IsEnabled(CVaskoraDoc::ID_WINDOW_PROGRAM));
        EXPECT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROGRAM));
        Pump();
        auto* pFrame = dynamic_cast<CProgFrame*>(m_pDoc->m_pProgFrame);
        EXPECT_NE(pFrame, nullptr);
        return pFrame;
    }
    CParamSet& Set() { return *m_pDoc->m_pParamSet; }
    std::string Key(const char* prefix, int s, int p) { return CProgramKeys::SegmentKey(prefix, s, p); }
    // Program p with segment s at setpoint 10 x s, time s minutes, type 2, tracks s & 15.
    void FillProgram(int p)
    {
        for (int s = 1; s <= 16; ++s) {
            ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SP", s, p), 10.0f * s));
            ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_Pt", s, p), static_cast<float>(s)));
            ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SegTyp", s, p), 2));
            ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_Spuren", s, p), static_cast<float>(s & 15)));
        }
    }
    double Value(const char* prefix, int s, int p) { return Set().GetValue(Key(prefix, s, p)); }

    CVaskoraDoc* m_pDoc = nullptr;
};

} // namespace

// Window > Program opens the editor on a Q90P: the table and the graph panes by name,
// the program list with the program-parameter item first and one "%02d: name" item per
// program, and the first refresh selecting the item after the program-parameter item.
TEST_F(ProgEditor, WindowMenuOpensTheEditorWithTheProgramList)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->m_pParamSet, m_pDoc->m_pParamSet);
    auto* pTable = dynamic_cast<CProgTable*>(CMDIChildWndX::FindNamedView(f->widget(), "Table"));
    ASSERT_NE(pTable, nullptr);
    EXPECT_NE(dynamic_cast<CTrendGrafView*>(CMDIChildWndX::FindNamedView(f->widget(), "Graf")), nullptr);
    ASSERT_NE(f->m_pList, nullptr);
    ASSERT_EQ(f->m_pList->count(), 17);
    EXPECT_EQ(f->m_pList->itemData(0).toInt(), 0);
    EXPECT_EQ(f->m_pList->itemText(0).toStdString(), "Configuration and parameters");
    EXPECT_EQ(f->m_pList->itemText(3).toStdString(), "03: ") << "a program without a name";
    EXPECT_EQ(f->m_pList->itemData(16).toInt(), 16);
    EXPECT_FALSE(f->m_bFirstRefresh);
    EXPECT_EQ(f->m_pList->currentIndex(), 1);
    EXPECT_EQ(pTable->m_nProgram, 1);
    // A second command brings the same frame back, and the menu shows it checked.
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROGRAM));
    Pump();
    EXPECT_EQ(m_pDoc->m_pProgFrame, f);
    QAction* pAction = Action(CVaskoraDoc::ID_WINDOW_PROGRAM);
    ASSERT_NE(pAction, nullptr);
    EXPECT_TRUE(pAction->isChecked());

    // Choosing the program-parameter item shows only the parameter grid.
    f->m_pList->setCurrentIndex(0);
    f->OnSelectProgram();
    EXPECT_EQ(pTable->m_nProgram, 0);
    EXPECT_EQ(pTable->m_segGrid.height(), 0);
    EXPECT_GT(pTable->m_paraGrid.GetRows(), 1);
    // The document's program message shows a program without moving the list.
    f->SendMessage(platform::WM_SELECT_PROGRAM, 5, 0);
    EXPECT_EQ(pTable->m_nProgram, 5);
    EXPECT_EQ(f->m_pList->currentIndex(), 0);

    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    ASSERT_NO_FATAL_FAILURE(FillProgram(5));
    m_pDoc->UpdateAllViews(nullptr, 0);
    Pump();
    EXPECT_TRUE(m_pFrame->grab().toImage().save(dir + "/progedit_from_menu.png"));
}

// The cells of a grid whose text is cut at its column's width, as "row/column: text".
static std::vector<std::string> CutCells(const CVSFlexGridX& g)
{
    std::vector<std::string> cut;
    for (const auto& [r, c] : g.ElidedCells())
        cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g.GetTextMatrix(r, c));
    return cut;
}

// Mended: the Time column showed "00:" and the track headers "ack". A filled program and
// the program parameters, in the language of the fixture: no cell text is cut.
static void ExpectEditorCutsNoText(CProgFrame* f)
{
    ASSERT_NE(f, nullptr);
    auto* pTable = dynamic_cast<CProgTable*>(CMDIChildWndX::FindNamedView(f->widget(), "Table"));
    ASSERT_NE(pTable, nullptr);
    for (const int item : {0, 5}) {
        SCOPED_TRACE(item);
        f->m_pList->setCurrentIndex(item);
        f->OnSelectProgram();
        Pump();
        CVSFlexGridX& g = item == 0 ? pTable->m_paraGrid : pTable->m_segGrid;
        ASSERT_GT(g.GetRows(), 2);
        EXPECT_EQ(CutCells(g), std::vector<std::string>());
    }
}

// The shipped Q97 (type 47): at operating version 4 it has no programs and the Window
// menu offers no program editor; from version 5 on the editor opens from the menu on its
// carbon programs (16 segments a program; 8 programs, 16 with the program option), the
// carbon level and the temperature as the second setpoint, the gradient column hidden.
TEST_F(ProgEditor, ShippedQ97HasCarbonProgramsFromVersionFive)
{
    {
        CDeviceType d = Device(TYPE_QV97);
        d.m_nOpVersion = 4;
        d.UpdateFamilyFlags();
        ASSERT_EQ(CDeviceType::FindSupportVersion(TYPE_QV97, 4), 4);
        CVaskoraDoc* pDoc = NewProject(d);
        ASSERT_NE(pDoc, nullptr);
        EXPECT_EQ(pDoc->m_pParamSet->m_nProgCount, 0);
        EXPECT_EQ(pDoc->m_pParamSet->FindEntry(Key("PArA_ProG_SegTyp_Carbon", 1, 1)), nullptr);
        EXPECT_FALSE(IsEnabled(CVaskoraDoc::ID_WINDOW_PROGRAM)) << "version 4 has no programs";
    }
    CDeviceType d = Device(TYPE_QV97);
    d.m_nOpVersion = 5;
    d.m_nSwOption = 2;
    d.UpdateFamilyFlags();
    m_pDoc = NewProject(d);
    ASSERT_NE(m_pDoc, nullptr);
    EXPECT_EQ(Set().m_nProgCount, 16);
    EXPECT_EQ(Set().m_nSegCount, 16);
    ASSERT_TRUE(IsEnabled(CVaskoraDoc::ID_WINDOW_PROGRAM));
    ASSERT_TRUE(m_pFrame->ExecuteCommand(CVaskoraDoc::ID_WINDOW_PROGRAM));
    Pump();
    auto* f = dynamic_cast<CProgFrame*>(m_pDoc->m_pProgFrame);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->m_pList, nullptr);
    EXPECT_EQ(f->m_pList->itemData(f->m_pList->count() - 1).toInt(), 16);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_keys.m_strKeySP, "PArA_ProG_SP_Carbon");

    ASSERT_TRUE(Set().SetValue("Signal_SEtP_SetpInterface", 0));
    for (int s = 1; s <= 4; ++s) {
        ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SegTyp_Carbon", s, 3), 2));
        ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SP_Carbon", s, 3), 0.2f * s));
        ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_TempSp", s, 3), 820.0f + 10 * s));
        ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_Pt_Carbon", s, 3), 15.0f * s));
        ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SpurenCarbon", s, 3), static_cast<float>(s & 15)));
    }
    ASSERT_TRUE(t->ShowNode("3"));
    CVSFlexGridX& g = t->m_segGrid;
    ASSERT_EQ(g.GetRows(), 16 + 2);
    EXPECT_FALSE(g.GetColHidden(3));
    EXPECT_TRUE(g.GetColHidden(5));
    EXPECT_EQ(g.GetTextMatrix(0, 2), "Carbon level");
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(3, 2)), Set().FindEntry(Key("PArA_ProG_SP_Carbon", 2, 3)));
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(3, 3)), Set().FindEntry(Key("PArA_ProG_TempSp", 2, 3)));
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(1, 6)), Set().FindEntry("PArA_ProG_SpurenResetCarbon", 3));
    EXPECT_EQ(g.GetCellType(4, 7), static_cast<unsigned>(GCT_CHECK)) << "segment 3's tracks";
    EXPECT_EQ(t->m_graph.m_nVariant, 2);
    EXPECT_FLOAT_EQ(t->m_graph.m_fSetpoint[2], 0.4f);
    EXPECT_FLOAT_EQ(t->m_graph.m_fValue2[2], 840.0f);
    // A typed temperature goes to the device server under its carbon key and comes back.
    g.SetTextMatrix(4, 3, "905");
    t->OnSegCellChanged(4, 3, GCT_TEXT);
    CParamEntry* pTemp = Set().FindEntry(Key("PArA_ProG_TempSp", 3, 3));
    ASSERT_NE(pTemp, nullptr);
    pTemp->m_fValue = 0;
    ASSERT_TRUE(pTemp->Read());
    EXPECT_FLOAT_EQ(pTemp->m_fValue, 905.0f);
    EXPECT_TRUE(m_pDoc->IsModified());

    const QString dir = QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    f->m_pList->setCurrentIndex(f->m_pList->findData(3));
    f->OnSelectProgram();
    Pump();
    EXPECT_TRUE(m_pFrame->grab().toImage().save(dir + "/progedit_q97_v5.png"));
}

// The column the device does not store: a setpoint change of 10 over a time of 5
// minutes is a gradient of 120 per hour; over a time of 0 the cap 9999. The grid shows
// the segments in use, the track-reset row and, for a Q90P, hides the second setpoint.
TEST_F(ProgEditor, GradientIsComputedFromTheTime)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Set().SetValue("Signal_SEtP_SetpInterface", 0));
    ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SP", 1, 2), 10));
    ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_Pt", 1, 2), 5));
    ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_SP", 2, 2), 20));
    ASSERT_TRUE(Set().SetValue(Key("PArA_ProG_Pt", 2, 2), 0));
    ASSERT_TRUE(t->ShowNode("2"));
    CVSFlexGridX& g = t->m_segGrid;
    ASSERT_EQ(g.GetRows(), 16 + 2);
    EXPECT_EQ(g.GetTextMatrix(2, 0), "1");
    EXPECT_FLOAT_EQ(g.GetCellFloat(2, 5), 120.0f);
    EXPECT_FLOAT_EQ(g.GetCellFloat(3, 5), 9999.0f);
    EXPECT_FALSE(g.IsCellEditable(2, 5)) << "a computed gradient is not edited";
    EXPECT_EQ(g.GetCellData(2, 5), 0u) << "the computed cell keeps no entry";
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(2, 4)), Set().FindEntry(Key("PArA_ProG_Pt", 1, 2)));
    EXPECT_TRUE(g.GetColHidden(3));
    EXPECT_FALSE(g.GetColHidden(5));
    // The track-reset row carries the program's reset entry in its check cells.
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(1, 6)), Set().FindEntry("PArA_ProG_SpurenReset", 2));
    EXPECT_EQ(g.GetCellType(1, 6), static_cast<unsigned>(GCT_CHECK));
    // The graph: the start point and one point per segment.
    EXPECT_EQ(t->m_graph.m_nPoints, 17);
    EXPECT_FLOAT_EQ(t->m_graph.m_fSetpoint[1], 10.0f);
    EXPECT_FLOAT_EQ(t->m_graph.m_fTime[1], 5.0f);
}

// Typed times in a segment's time cell go through the one parser of the tables: "2:45"
// is 165 minutes, "2,5" 2 h 50 min (170), "2:5" 125; every edit is written and refilled.
TEST_F(ProgEditor, TypedTimesAreHoursAndMinutes)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->ShowNode("3"));
    const std::pair<const char*, double> cases[] = {{"2:45", 165}, {"2,5", 170}, {"2:5", 125}, {"150 ", 150}};
    for (const auto& [text, minutes] : cases) {
        m_pDoc->SetModifiedFlag(false);
        t->m_segGrid.SetTextMatrix(4, 4, text);
        t->OnSegCellChanged(4, 4, GCT_TEXT);
        EXPECT_DOUBLE_EQ(Value("PArA_ProG_Pt", 3, 3), minutes) << text;
        EXPECT_TRUE(m_pDoc->IsModified()) << text;
    }
    // A track check cell sets its bit; the type list takes the chosen type.
    t->m_segGrid.SetCellCheck(4, 8, true);
    t->OnSegCellChanged(4, 8, GCT_CHECK);
    EXPECT_EQ(Value("PArA_ProG_Spuren", 3, 3), 4);
    t->m_segGrid.SetListSelection(4, 1, 3, false);
    t->OnSegCellChanged(4, 1, GCT_LIST);
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 3, 3), 3);
}

// Cut of rows 3 and 4 (segments 2 and 3 of 16): slots 4 to 16 move up two, slot 15
// becomes the end type; a selection from the track-reset row starts at segment 1.
TEST_F(ProgEditor, CutMovesTheFollowingSegmentsUp)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    ASSERT_NO_FATAL_FAILURE(FillProgram(4));
    ASSERT_TRUE(t->ShowNode("4"));
    t->m_segGrid.SelectRow(3, false);
    t->m_segGrid.SelectRow(4, true);
    int first = 0, last = 0;
    ASSERT_TRUE(t->GetSelectedRows(first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 4);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdCut, ECmdCode::Command, nullptr));
    EXPECT_EQ(Value("PArA_ProG_SP", 1, 4), 10);
    for (int s = 2; s <= 14; ++s) {
        EXPECT_EQ(Value("PArA_ProG_SP", s, 4), 10.0 * (s + 2)) << s;
        EXPECT_EQ(Value("PArA_ProG_Pt", s, 4), s + 2) << s;
    }
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 15, 4), 8);
    EXPECT_TRUE(m_pDoc->IsModified());
    // The cut rows went to the clipboard first.
    const auto data = platform::Clipboard()->GetData(CProgTable::kTextFormat);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(Split(*data, "\r\n").size(), 4u) << "header, two rows, and the empty rest";

    // Rows 1 to 2: the track-reset row is no segment; only segment 1 goes.
    ASSERT_NO_FATAL_FAILURE(FillProgram(4));
    m_pDoc->UpdateAllViews(nullptr, 0);
    t->m_segGrid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->m_segGrid.selectionModel()->select(
        QItemSelection(t->m_segGrid.model()->index(1, 0), t->m_segGrid.model()->index(2, 9)),
        QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdCut, ECmdCode::Command, nullptr));
    EXPECT_EQ(Value("PArA_ProG_SP", 1, 4), 20) << "segment 2 first";
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 16, 4), 8) << "one segment cut, never two";
    EXPECT_EQ(Value("PArA_ProG_SegTyp", 15, 4), 2);
}

// Copy of rows 2 and 3 gives the header line, which starts with a TAB, and two lines of
// 10 fields; paste is offered only for such a text and inserts the rows before the
// selected one.
TEST_F(ProgEditor, CopyAndPasteSegmentRows)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    ASSERT_NO_FATAL_FAILURE(FillProgram(6));
    ASSERT_TRUE(t->ShowNode("6"));
    t->m_segGrid.SelectRow(2, false);
    t->m_segGrid.SelectRow(3, true);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdCopy, ECmdCode::Command, nullptr));
    const auto data = platform::Clipboard()->GetData(CProgTable::kTextFormat);
    ASSERT_TRUE(data.has_value());
    std::vector<std::string> lines = Split(*data, "\r\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "");
    lines.pop_back();
    EXPECT_EQ(lines[0][0], '\t');
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto fields = Split(lines[i], "\t");
        ASSERT_EQ(fields.size(), 10u) << lines[i];
        EXPECT_EQ(fields[0], std::to_string(i));
        EXPECT_EQ(fields[6], (i & 1) ? "1" : "0") << "track 1 of segment " << i;
    }
    CCmdUI paste(CProgTable::kCmdPaste);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdPaste, ECmdCode::Update, &paste));
    EXPECT_TRUE(paste.m_bEnabled);

    // Pasted before segment 5: segments 5.. move down two, the copied rows land at 5, 6.
    t->m_segGrid.SelectRow(6, false);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdPaste, ECmdCode::Command, nullptr));
    EXPECT_EQ(Value("PArA_ProG_SP", 5, 6), 10);
    EXPECT_EQ(Value("PArA_ProG_SP", 6, 6), 20);
    EXPECT_EQ(Value("PArA_ProG_Pt", 6, 6), 2);
    EXPECT_EQ(Value("PArA_ProG_Spuren", 5, 6), 1);
    EXPECT_EQ(Value("PArA_ProG_SP", 7, 6), 50);
    EXPECT_EQ(Value("PArA_ProG_SP", 16, 6), 140);

    // Text of another kind is not offered.
    platform::Clipboard()->SetData(CProgTable::kTextFormat, "1\t2\t3\r\n");
    CCmdUI refused(CProgTable::kCmdPaste);
    ASSERT_TRUE(t->OnCmdMsg(CProgTable::kCmdPaste, ECmdCode::Update, &refused));
    EXPECT_FALSE(refused.m_bEnabled);
}

// The segments in use end at the first unavailable type entry: the grid and the graph
// hold only those, with the start point from the setpoint interface.
TEST_F(ProgEditor, GraphHoldsTheStartPointAndTheSegmentsInUse)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NE(f, nullptr);
    CProgTable* t = f->GetTable();
    ASSERT_NE(t, nullptr);
    ASSERT_NO_FATAL_FAILURE(FillProgram(7));
    ASSERT_TRUE(Set().SetValue("Signal_SEtP_SetpInterface", 25));
    ASSERT_TRUE(t->ShowNode("7"));
    EXPECT_EQ(t->CountSegments(), 16);
    ASSERT_EQ(t->m_graph.m_nPoints, 17);
    EXPECT_FLOAT_EQ(t->m_graph.m_fSetpoint[0], 25.0f);
    EXPECT_EQ(t->m_graph.m_nType[0], 2);
    for (int s = 1; s <= 16; ++s) {
        EXPECT_FLOAT_EQ(t->m_graph.m_fSetpoint[static_cast<size_t>(s)], 10.0f * s) << s;
        EXPECT_EQ(t->m_graph.m_nTracks[static_cast<size_t>(s)], s & 15) << s;
    }
    EXPECT_GT(t->m_graph.GetSampleCount(), 1000);
    auto* pView = dynamic_cast<CTrendGrafView*>(CMDIChildWndX::FindNamedView(f->widget(), "Graf"));
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->m_pRecorder, &t->m_graph.m_recorder);
    EXPECT_TRUE(pView->m_bProgramGraph);
    // The curve is drawn in the view (the setpoint's green), not only stored.
    const QImage shown = pView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int green = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            green += shown.pixel(x, y) == qRgb(0, 128, 0);
    EXPECT_GT(green, 50) << "curve pixels in the graph view";
    // Showing nothing blanks the graph.
    ASSERT_TRUE(t->ShowNode(""));
    EXPECT_EQ(t->m_graph.m_nPoints, 0);
}

namespace {

// The program table on a parameter set of a fixture family, served by a copy of the
// device server named after the fixture's stem; no document, so every edit refills the
// table itself.
class ProgFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    void Open(const char* fixture, const char* server, int nType, int nVersion)
    {
        const std::string source = std::string(VASKORA_TEST_DATA_DIR) + "/program/" + fixture;
        m_dir = std::filesystem::temp_directory_path() / ("vaskora-progfix-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::copy_file(platform::ProgramDir() / "DTQ90S03.vkl", m_dir / server,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(setenv("VASKORA_DEVSERVER_FAMILY", source.c_str(), 1), 0);
        CDeviceType& d = m_set.m_Device;
        d.m_nType = nType;
        d.m_nOpVersion = nVersion;
        d.UpdateFamilyFlags();
        ASSERT_TRUE(m_set.m_Server.Connect("DevLib", m_dir / server, 10000));
        ASSERT_TRUE(m_set.LoadEntries());
        unsetenv("VASKORA_DEVSERVER_FAMILY");
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        m_set.UpdateAvailability();
        m_table.m_pParamSet = &m_set;
        m_table.resize(900, 700);
    }
    std::string Key(const std::string& prefix, int s, int p) { return CProgramKeys::SegmentKey(prefix, s, p); }

    std::filesystem::path m_dir;
    CParamSet m_set;
    CProgTable m_table;
};

float Sample(CTrendRecorder& r, int channel, int position)
{
    CTrendRecorder::CScopedLock lock(r);
    r.BindBuffers();
    return r.GetAnalogValue(channel, position, true);
}

} // namespace

// Type 10 at version 1 has 32 segment slots, one more than the graph's 32 points of old:
// all 32 segments are shown and drawn, the time computed from the gradient per minute.
TEST_F(ProgFixture, ThirtyTwoSegmentsAreAllDrawn)
{
    ASSERT_NO_FATAL_FAILURE(Open("prog32.fam", "DTPGT01.vkl", 10, 1));
    ASSERT_EQ(m_set.m_nSegCount, 32);
    ASSERT_EQ(m_set.m_nProgCount, 8);
    for (int s = 1; s <= 32; ++s) {
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_SegTyp", s, 2), 2));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_SP", s, 2), 10.0f * s));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_Pt", s, 2), 5));
    }
    ASSERT_TRUE(m_table.ShowNode("2"));
    EXPECT_EQ(m_table.CountSegments(), 32);
    CVSFlexGridX& g = m_table.m_segGrid;
    ASSERT_EQ(g.GetRows(), 34);
    EXPECT_EQ(g.GetTextMatrix(33, 0), "32");
    // A change of 10 at 5 per minute takes 2 minutes (type 10: no hours).
    EXPECT_EQ(g.GetTextMatrix(33, 4), "00:02");
    EXPECT_EQ(g.GetCellData(33, 4), 0u);
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(33, 5)), m_set.FindEntry(Key("PArA_ProG_Pt", 32, 2)));
    ASSERT_EQ(m_table.m_graph.m_nPoints, 33);
    EXPECT_FLOAT_EQ(m_table.m_graph.m_fSetpoint[32], 320.0f);
    EXPECT_FLOAT_EQ(m_table.m_graph.m_fTime[32], 2.0f);
    // The last sample lies on the ramp of segment 32, past segment 31's setpoint.
    ASSERT_TRUE(m_table.m_graph.Build());
    const int n = m_table.m_graph.GetSampleCount();
    EXPECT_GT(Sample(m_table.m_graph.m_recorder, 0, n - 1), 310.0f);
}

// Device type 47 edits its programs under the carbon keys: the carbon level and the
// temperature as the second setpoint (column 3 shown), the gradient column hidden, two
// analog curves in the graph.
TEST_F(ProgFixture, CarbonProgramsUseTheCarbonKeys)
{
    ASSERT_NO_FATAL_FAILURE(Open("carbon.fam", "DTPGC05.vkl", 47, 5));
    ASSERT_TRUE(m_set.m_Device.m_bHasProgrammer);
    ASSERT_EQ(m_set.m_nSegCount, 16);
    for (int s = 1; s <= 3; ++s) {
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_SegTyp_Carbon", s, 4), 1));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_SP_Carbon", s, 4), 0.25f * s));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_TempSp", s, 4), 800.0f + s));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_Pt_Carbon", s, 4), 30));
        ASSERT_TRUE(m_set.SetValue(Key("PArA_ProG_SpurenCarbon", s, 4), 2));
    }
    ASSERT_TRUE(m_table.ShowNode("4"));
    CVSFlexGridX& g = m_table.m_segGrid;
    EXPECT_FALSE(g.GetColHidden(3));
    EXPECT_TRUE(g.GetColHidden(5));
    EXPECT_EQ(g.GetTextMatrix(0, 2), "Carbon level");
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(3, 3)), m_set.FindEntry(Key("PArA_ProG_TempSp", 2, 4)));
    EXPECT_EQ(reinterpret_cast<CParamEntry*>(g.GetCellData(1, 6)), m_set.FindEntry("PArA_ProG_SpurenResetCarbon", 4));
    EXPECT_EQ(m_table.m_graph.m_nVariant, 2);
    ASSERT_EQ(m_table.m_graph.m_nPoints, 17);
    EXPECT_FLOAT_EQ(m_table.m_graph.m_fSetpoint[2], 0.5f);
    EXPECT_FLOAT_EQ(m_table.m_graph.m_fValue2[2], 802.0f);
    EXPECT_EQ(m_table.m_graph.m_nTracks[3], 2);
    // A typed temperature is written under its carbon key.
    g.SetTextMatrix(3, 3, "850");
    m_table.OnSegCellChanged(3, 3, GCT_TEXT);
    EXPECT_EQ(m_set.GetValue(Key("PArA_ProG_TempSp", 2, 4)), 850);
    EXPECT_FLOAT_EQ(m_table.m_graph.m_fValue2[2], 850.0f) << "the table refilled";
}

namespace {

class ProgEditorGerman : public ProgEditor
{
protected:
    ProgEditorGerman() { m_cLanguage = 'G'; }
};

TEST_F(ProgEditor, NoCellTextIsCut)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NO_FATAL_FAILURE(FillProgram(5));
    m_pDoc->UpdateAllViews(nullptr, 0);
    ExpectEditorCutsNoText(f);
}

TEST_F(ProgEditorGerman, NoCellTextIsCut)
{
    CProgFrame* f = OpenEditor();
    ASSERT_NO_FATAL_FAILURE(FillProgram(5));
    m_pDoc->UpdateAllViews(nullptr, 0);
    ExpectEditorCutsNoText(f);
    QDir().mkpath(QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots"));
    m_pFrame->grab().save(QString::fromUtf8(VASKORA_TEST_BUILD_DIR) + QStringLiteral("/screenshots/progedit_G.png"));
}

} // namespace
