// The bit-field and copy-channel dialogs: what a person sees and does in them, with the
// Npx multi-channel controller served by its real device-library server.
#include "appcore/language.h"
#include "appcore/options.h"
#include "common/cuttexts.h"
#include "common/dialogtexts.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "paramui/bitfielddlg.h"
#include "paramui/copychanneldlg.h"
#include "shippedset.h"
#include "ui/datacombobox.h"
#include "ui/vsflexgridx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

QPoint CellCentre(CVSFlexGridX* grid, int r, int c)
{
    return grid->visualRect(grid->model()->index(r, c)).center();
}

// A person's click on a cell of the grid.
void ClickCell(CVSFlexGridX* grid, int r, int c)
{
    const QPoint pos = CellCentre(grid, r, c);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent ev(type, QPointF(pos), QPointF(grid->viewport()->mapToGlobal(pos)), Qt::LeftButton,
                       type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(),
                       Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &ev);
    }
}

// The ticked boxes, 1-based as the grid numbers them.
std::vector<int> Ticked(const CBitFieldDlg& dlg)
{
    std::vector<int> boxes;
    for (int c = 0; c < dlg.GetDigits(); ++c)
        if (dlg.GetGrid()->GetCellCheck(1, c)) {
            boxes.push_back(c + 1);
            EXPECT_TRUE(dlg.GetPosition(c)) << "box " << c + 1;
        }
    return boxes;
}

class ParamDialogsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport()) << "no device support in the program folder";
        SetResourceModule(dialogtest::LoadLanguage('E'));
        // The server's texts in the language of the dialogs.
        ASSERT_TRUE(g_language.Init({"/language=english"}));
    }

    // An open Npx set with its identity sent and its values read from the server.
    void OpenNpx(CParamSet& set)
    {
        const CDeviceType d = paramtest::ShippedDevice(TYPE_NPX);
        ASSERT_NE(d.m_nOpVersion, 0) << "the Npx support is installed";
        ASSERT_NO_FATAL_FAILURE(paramtest::OpenShipped(set, d));
    }

    static void WriteValue(CParamSet& set, const std::string& name, float value)
    {
        CParamEntry* e = set.FindEntry(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_TRUE(set.SetValue(name, value));
        e->Write();
    }

    // The value as the server holds it.
    static CParamEntry::CRawValue ServerValue(CParamSet& set, const std::string& name)
    {
        CParamEntry::CRawValue raw;
        const CParamEntry* e = set.FindEntry(name);
        EXPECT_NE(e, nullptr) << name;
        if (e) {
            EXPECT_TRUE(e->ReadRaw(raw)) << name;
        }
        return raw;
    }

    static std::vector<int> ListData(QListWidget* list)
    {
        std::vector<int> data;
        for (int i = 0; i < list->count(); ++i)
            data.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return data;
    }
};

// ---- bit field ---------------------------------------------------------------------------------

TEST_F(ParamDialogsTest, BitFieldShowsAndChangesPositions)
{
    const struct
    {
        bool decimal;
        int digits;
        int value;
        std::vector<int> ticked; // boxes shown ticked
        std::vector<int> clicks; // boxes the person clicks
        int result;              // value after OK
    } cases[] = {
        {false, 4, 5, {1, 3}, {2}, 7},
        {false, 4, 5, {1, 3}, {1, 3, 4}, 8},
        {true, 3, 101, {1, 3}, {}, 101},
        {true, 3, 120, {1, 2}, {}, 110}, // a digit above 1 counts as set
        {true, 3, 101, {1, 3}, {2}, 111},
        // Positions above the shown ones keep their value.
        {false, 4, 0x35, {1, 3}, {2}, 0x37},
        {false, 16, 0x10000 | 0x8001, {1, 16}, {16}, 0x10001},
        {true, 3, 12101, {1, 3}, {1}, 12001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.decimal ? "decimal " : "bits ") + std::to_string(c.digits) + " value " +
                     std::to_string(c.value));
        CBitFieldDlg dlg;
        dlg.m_bDecimal = c.decimal;
        dlg.SetDigits(c.digits);
        dlg.m_nValue = c.value;
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        QApplication::processEvents();
        for (int col = 0; col < CBitFieldDlg::kMaxDigits; ++col)
            EXPECT_EQ(dlg.GetGrid()->GetColHidden(col), col >= c.digits) << "column " << col;
        EXPECT_EQ(dlg.GetGrid()->GetTextMatrix(0, c.digits - 1), std::to_string(c.digits));
        EXPECT_EQ(Ticked(dlg), c.ticked);
        for (const int box : c.clicks)
            ClickCell(dlg.GetGrid(), 1, box - 1);
        dlg.accept();
        EXPECT_EQ(dlg.GetResult(), IDOK);
        EXPECT_EQ(dlg.m_nValue, c.result);
    }

    // Cancel leaves the value as it was.
    CBitFieldDlg dlg;
    dlg.SetDigits(4);
    dlg.m_nValue = 5;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QApplication::processEvents();
    ClickCell(dlg.GetGrid(), 1, 1);
    EXPECT_EQ(Ticked(dlg), (std::vector<int>{1, 2, 3}));
    dlg.reject();
    EXPECT_EQ(dlg.GetResult(), IDCANCEL);
    EXPECT_EQ(dlg.m_nValue, 5);
}

// Every count of positions, binary and decimal, in English and in German: the position
// numbers stand whole over their boxes, and the grid shows every position.
TEST_F(ParamDialogsTest, BitFieldPositionsAreWholeAndInView)
{
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(letter);
        SetResourceModule(dialogtest::LoadLanguage(letter));
        for (const bool decimal : {false, true})
            for (int digits = 1; digits <= (decimal ? 8 : CBitFieldDlg::kMaxDigits); ++digits) {
                SCOPED_TRACE((decimal ? "decimal " : "bits ") + std::to_string(digits));
                CBitFieldDlg dlg;
                dlg.m_bDecimal = decimal;
                dlg.SetDigits(digits);
                dlg.m_nValue = 1;
                ASSERT_TRUE(dlg.Create());
                dlg.show();
                QApplication::processEvents();
                CVSFlexGridX* g = dlg.GetGrid();
                EXPECT_EQ(testutil::CutCells(*g), std::vector<std::string>());
                const QRect last = g->visualRect(g->model()->index(0, digits - 1));
                EXPECT_LE(last.right(), g->viewport()->width() - 1) << "the last position in view";
            }
    }
    SetResourceModule(dialogtest::LoadLanguage('E'));
}

// The number of positions never exceeds what the grid shows, nor, in decimal mode, what
// a float holds exactly.
TEST_F(ParamDialogsTest, BitFieldDigitCountIsBounded)
{
    const struct
    {
        double maximum;
        int decimal;
        int binary;
    } cases[] = {
        {111, 3, 7},           {1, 1, 1}, {9, 1, 4},  {10, 2, 4}, {255, 3, 8}, {65535, 5, 16}, {1e12, 8, 16},
        {2147483647.0, 8, 16}, {0, 0, 0}, {-5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBitFieldDlg::DecimalDigitsOf(c.maximum), c.decimal) << c.maximum;
        EXPECT_EQ(CBitFieldDlg::BinaryDigitsOf(static_cast<int32_t>(std::min(c.maximum, 2147483647.0))), c.binary)
            << c.maximum;
    }
    CBitFieldDlg dlg;
    for (const auto& [decimal, asked, kept] :
         std::vector<std::tuple<bool, int, int>>{{false, 40, 16}, {false, -3, 0}, {true, 40, 8}, {true, 12, 8}}) {
        dlg.m_bDecimal = decimal;
        dlg.SetDigits(asked);
        EXPECT_EQ(dlg.GetDigits(), kept) << asked;
    }
    // A count given in bit mode is bounded again when the dialog opens in decimal mode.
    dlg.m_bDecimal = false;
    dlg.SetDigits(16);
    dlg.m_bDecimal = true;
    dlg.m_nValue = 11111111;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetDigits(), 8);
    EXPECT_EQ(Ticked(dlg), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Opened for entries of the served family: the float bit field of the Npx (maximum 111)
// in decimal digits; OK stores the value, which reaches the server.
TEST_F(ParamDialogsTest, BitFieldOfServedEntries)
{
    CParamSet set;
    OpenNpx(set);
    CParamEntry* e = set.FindEntry("ConF_othr_OutMask");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->m_bBitField);
    ASSERT_TRUE(e->m_bFloat);
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e->GetLimits(fMin, fMax, bOff);
    e->m_fValue = 101.0f;

    CBitFieldDlg dlg(*e);
    EXPECT_TRUE(dlg.m_bDecimal);
    EXPECT_EQ(dlg.GetDigits(), CBitFieldDlg::DecimalDigitsOf(fMax));
    EXPECT_EQ(dlg.GetDigits(), 3) << "maximum " << fMax;
    std::string name, description;
    e->GetNameTexts(name, description);
    EXPECT_FALSE(description.empty());
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle().toStdString(), description);
    EXPECT_EQ(Ticked(dlg), (std::vector<int>{1, 3}));
    ClickCell(dlg.GetGrid(), 1, 1);
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "bitfield_npx_E"));
    dlg.accept();
    dlg.StoreInto(*e);
    e->Write();
    const CParamEntry::CRawValue raw = ServerValue(set, "ConF_othr_OutMask");
    float f = 0;
    std::memcpy(&f, &raw.nNumber, 4);
    EXPECT_EQ(f, 111.0f);
}

// An integer bit field (the Qv90's locked levels, maximum 255) shows its bits; the bits
// the dialog does not change stay, and OK's value reaches the server.
TEST_F(ParamDialogsTest, BitFieldOfAnIntegerEntry)
{
    CParamSet set;
    set.m_Device = paramtest::ShippedDevice(TYPE_QV90);
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    set.SendDeviceIdentity(set.m_Device, true);
    set.RefreshFromServer(false);
    CParamEntry* e = set.FindEntry("ConF_othr_LockMask");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->m_bBitField && !e->m_bFloat);
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e->GetLimits(fMin, fMax, bOff);
    e->m_nValue = 0x81;

    CBitFieldDlg dlg(*e);
    EXPECT_FALSE(dlg.m_bDecimal);
    EXPECT_EQ(dlg.GetDigits(), CBitFieldDlg::BinaryDigitsOf(static_cast<int32_t>(fMax)));
    ASSERT_EQ(dlg.GetDigits(), 8) << "maximum " << fMax;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(Ticked(dlg), (std::vector<int>{1, 8}));
    ClickCell(dlg.GetGrid(), 1, 3);
    ClickCell(dlg.GetGrid(), 1, 7);
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "bitfield_qv90_E"));
    dlg.accept();
    EXPECT_EQ(dlg.m_nValue, 0x09);
    dlg.StoreInto(*e);
    e->Write();
    CParamEntry::CRawValue raw;
    ASSERT_TRUE(e->ReadRaw(raw));
    EXPECT_EQ(raw.nNumber, 0x09);
}

TEST_F(ParamDialogsTest, BitFieldTexts)
{
    CBitFieldDlg dlg;
    dlg.SetDigits(8);
    ASSERT_TRUE(dlg.Create());
    dialogtest::ExpectTextsInEveryLanguage(dlg);
}

// ---- copy channel ------------------------------------------------------------------------------

TEST_F(ParamDialogsTest, CopyChannelOffersUsedChannelsAndChannelGroups)
{
    CParamSet set;
    OpenNpx(set);
    WriteValue(set, "ConF_othr_MaxUsedChannels", 3);
    ASSERT_EQ(set.GetUsedChannels(), 3);

    CCopyChannelDlg dlg(2, &set);
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QApplication::processEvents();

    CDataComboBox* source = dlg.GetSourceList();
    ASSERT_EQ(source->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(source->itemData(i).toInt(), i + 1);
        EXPECT_EQ(source->itemText(i).toStdString(), "Channel " + std::to_string(i + 1));
    }
    EXPECT_EQ(source->GetSelData(), 2);
    EXPECT_EQ(ListData(dlg.GetTargetList()), (std::vector<int>{1, 3}));

    // Groups: the items of CONFIG and PARA whose sections are per channel, titled by the
    // long part of their title; the device section of CONFIG is not one of them.
    CVyArchive& tree = set.m_DescTree;
    std::set<std::string> offered;
    size_t nChannelItems = 0;
    for (const char* root : {"CONFIG", "PARA"}) {
        ASSERT_TRUE(tree.EnterSection(root));
        std::vector<std::string> items;
        std::string key, value;
        while (tree.GetNextItem(key, value, "item"))
            items.push_back(value);
        for (const std::string& item : items) {
            ASSERT_TRUE(tree.EnterSection(item));
            int16_t channel = 0;
            std::string title, text;
            tree.GetString("title", title);
            ASSERT_TRUE(set.QueryNameText(title, text)) << title;
            const std::string long_ = text.substr(text.find('|') + 1);
            if (tree.GetShort("channel", channel) && channel > 0) {
                ++nChannelItems;
                offered.insert(long_);
            } else {
                for (QListWidget* list : {dlg.GetConfigList(), dlg.GetParamList()})
                    EXPECT_TRUE(list->findItems(QString::fromStdString(long_), Qt::MatchExactly).isEmpty())
                        << item << " has no channel and is not offered";
            }
        }
    }
    ASSERT_GE(nChannelItems, 2u);
    EXPECT_EQ(static_cast<size_t>(dlg.GetConfigList()->count() + dlg.GetParamList()->count()), nChannelItems);
    EXPECT_EQ(dlg.m_nGroups, static_cast<int>(nChannelItems));
    for (QListWidget* list : {dlg.GetConfigList(), dlg.GetParamList()})
        for (int i = 0; i < list->count(); ++i)
            EXPECT_TRUE(offered.count(list->item(i)->text().toStdString())) << list->item(i)->text().toStdString();
    EXPECT_EQ(dlg.m_arrNames.size(), dlg.m_arrGroupOf.size());
    EXPECT_EQ(std::count(dlg.m_arrNames.begin(), dlg.m_arrNames.end(), "ConF_Chan_SEnS"), 1);

    // OK only with a target and a group.
    EXPECT_FALSE(dlg.IsOkEnabled());
    dlg.GetConfigList()->item(0)->setSelected(true);
    EXPECT_FALSE(dlg.IsOkEnabled()) << "a group without a target";
    dlg.GetTargetList()->item(1)->setSelected(true);
    EXPECT_TRUE(dlg.IsOkEnabled());
    dlg.GetConfigList()->item(0)->setSelected(false);
    EXPECT_FALSE(dlg.IsOkEnabled()) << "a target without a group";
    dlg.GetParamList()->item(0)->setSelected(true);
    EXPECT_TRUE(dlg.IsOkEnabled());
    // A refused OK leaves the dialog open.
    dlg.GetTargetList()->item(1)->setSelected(false);
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());

    // Another source: the targets are rebuilt without it.
    source->setCurrentIndex(0);
    EXPECT_EQ(ListData(dlg.GetTargetList()), (std::vector<int>{2, 3}));
    EXPECT_FALSE(dlg.IsOkEnabled()) << "the target selection went with the old list";
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "copychannel_npx_E"));
    dialogtest::ExpectTextsInEveryLanguage(dlg);
    SetResourceModule(dialogtest::LoadLanguage('G'));
    ApplyDialogTexts(&dlg, CCopyChannelDlg::IDD_COPY_CHANNEL);
    EXPECT_TRUE(dialogtest::SaveScreenshot(dlg, "copychannel_npx_G"));
    SetResourceModule(dialogtest::LoadLanguage('E'));

    // Help: hidden without help, else topic 1039.
    EXPECT_TRUE(dlg.GetDlgItem(IDHELP)->isHidden());
    std::vector<unsigned> topics;
    SetDialogHelpHandler([&topics](unsigned topic) {
        topics.push_back(topic);
        return true;
    });
    {
        CCopyChannelDlg helped(1, &set);
        ASSERT_TRUE(helped.Create());
        EXPECT_FALSE(helped.GetDlgItem(IDHELP)->isHidden());
        static_cast<QPushButton*>(helped.GetDlgItem(IDHELP))->click();
    }
    SetDialogHelpHandler(nullptr);
    EXPECT_EQ(topics, (std::vector<unsigned>{1039}));

    // Two used channels: one target.
    WriteValue(set, "ConF_othr_MaxUsedChannels", 2);
    CCopyChannelDlg two(1, &set);
    ASSERT_TRUE(two.Create());
    EXPECT_EQ(two.GetSourceList()->count(), 2);
    EXPECT_EQ(ListData(two.GetTargetList()), (std::vector<int>{2}));
}

// Copying the input configuration and the setpoints of channel 1 to channel 2: the server
// then holds equal values in both channels, the other groups and channels unchanged.
TEST_F(ParamDialogsTest, CopyChannelCopiesSelectedGroupsOnTheServer)
{
    CParamSet set;
    OpenNpx(set);
    WriteValue(set, "ConF_othr_MaxUsedChannels", 3);
    // Channel 1: a current sensor with one decimal, a setpoint and controller type of its
    // own; the recalculation makes the decimal point available and widens the setpoint.
    WriteValue(set, "ConF_Chan_SEnS.1", 10);
    set.Recalculate();
    set.PackValues(false);
    WriteValue(set, "ConF_Chan_dP.1", 1);
    set.Recalculate();
    set.PackValues(false);
    WriteValue(set, "PArA_Chan_SP1.1", 1234.5f);
    WriteValue(set, "ConF_Chan_CtrlType.1", 1);
    WriteValue(set, "PArA_Chan_AL1.1", 77.0f);
    set.Recalculate();
    set.PackValues(false);

    const char* const copied[] = {"ConF_Chan_SEnS", "ConF_Chan_dP", "PArA_Chan_SP1"};
    const char* const kept[] = {"ConF_Chan_CtrlType", "PArA_Chan_AL1"};
    for (const char* name : copied)
        ASSERT_NE(ServerValue(set, std::string(name) + ".1").nNumber,
                  ServerValue(set, std::string(name) + ".2").nNumber)
            << name << " differs before the copy";
    std::vector<int32_t> keptBefore, thirdBefore;
    for (const char* name : kept)
        keptBefore.push_back(ServerValue(set, std::string(name) + ".2").nNumber);
    for (const char* name : copied)
        thirdBefore.push_back(ServerValue(set, std::string(name) + ".3").nNumber);

    CCopyChannelDlg dlg(1, &set);
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    // The groups holding the input configuration and the setpoints.
    auto selectGroupOf = [&](QListWidget* list, const char* name) {
        const auto at = std::find(dlg.m_arrNames.begin(), dlg.m_arrNames.end(), name);
        ASSERT_NE(at, dlg.m_arrNames.end()) << name;
        const int group = dlg.m_arrGroupOf[static_cast<size_t>(at - dlg.m_arrNames.begin())];
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == group)
                list->item(i)->setSelected(true);
    };
    selectGroupOf(dlg.GetConfigList(), "ConF_Chan_SEnS");
    selectGroupOf(dlg.GetParamList(), "PArA_Chan_SP1");
    ASSERT_EQ(dlg.GetConfigList()->selectedItems().size() + dlg.GetParamList()->selectedItems().size(), 2);
    const std::vector<int> targets = ListData(dlg.GetTargetList());
    ASSERT_EQ(targets, (std::vector<int>{2, 3}));
    dlg.GetTargetList()->item(0)->setSelected(true);
    ASSERT_TRUE(dlg.IsOkEnabled());
    dlg.accept();
    EXPECT_EQ(dlg.GetResult(), IDOK);

    for (const char* name : copied)
        EXPECT_EQ(ServerValue(set, std::string(name) + ".2").nNumber,
                  ServerValue(set, std::string(name) + ".1").nNumber)
            << name;
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_Chan_SP1.2")), 1234.5f);
    EXPECT_TRUE(set.FindEntry("ConF_Chan_dP.2")->IsAvailable()) << "recalculated after the copy";
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_EQ(ServerValue(set, std::string(kept[i]) + ".2").nNumber, keptBefore[i]) << kept[i] << " not selected";
    for (size_t i = 0; i < std::size(copied); ++i)
        EXPECT_EQ(ServerValue(set, std::string(copied[i]) + ".3").nNumber, thirdBefore[i]) << "channel 3 not selected";
}

} // namespace
