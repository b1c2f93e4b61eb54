// The device-type selection dialog and grid against the shipped device support: the
// offered types, the defaults of a chosen type, every change saved at once, the order
// code typed by hand, the Sinta coupler's bus, the compare form, and File New.
#include "common/dialogtexts.h"
#include "appcore/uilibrary.h"
#include "devmodel/modeltable.h"
#include "platform/registry.h"
#include "project/deviceselectdlg.h"
#include "projecttest.h"

#include <QApplication>

#include <set>

using namespace projecttest;

namespace {

class DeviceSelect : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m_switches = g_options.m_devSwitches;
        g_options.m_bEditionTavu = true;
        g_options.m_bStandardEdition = false;
    }
    void TearDown() override
    {
        g_options.m_devSwitches = m_switches;
        g_options.m_bEditionTavu = false;
        g_options.m_bStandardEdition = true;
        CDeviceType::SetSupportVersionLookup(nullptr);
        ProjectTest::SetUpTestSuite();
        ProjectTest::TearDown();
    }
    // The dialog built for the descriptor, without running it.
    std::unique_ptr<CDeviceSelectDlg> Build(const CDeviceType& device, int preset = -1, bool fixed = false)
    {
        auto dlg = std::make_unique<CDeviceSelectDlg>();
        dlg->m_device = device;
        dlg->m_nPresetType = preset;
        dlg->m_bFixedType = fixed;
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    // The user picks a list item in column 1.
    static void Choose(CDeviceSelectGrid& grid, int row, int code)
    {
        grid.SetListSelection(row, 1, static_cast<uint32_t>(code), false);
        grid.OnCellChanged(row, 1);
    }
    static int Saved(int type, const char* key)
    {
        return CRegistry::Instance().GetProfileInt("Devices\\DeviceType." + std::to_string(type), key, -100);
    }
    std::array<bool, DEV_SWITCH_COUNT> m_switches{};
};

TEST_F(DeviceSelect, WithEverySwitchOffTheFirstInstalledTypeOfTheEditionIsOffered)
{
    g_options.m_devSwitches.fill(false);
    int first = -1;
    for (int type : {TYPE_FY35, TYPE_QV90, TYPE_QV90P})
        if (first < 0 && CDeviceType::FindSupportVersion(type, 0) != 0)
            first = type;
    ASSERT_GE(first, 0) << "the edition's families are shipped";
    auto dlg = Build(Device(TYPE_QV90));
    CDeviceSelectGrid& grid = *dlg->m_grid;
    const int row = grid.GetTypeRow();
    ASSERT_EQ(grid.GetListCount(row, 1), 1);
    EXPECT_EQ(static_cast<int>(grid.GetListSelection(row, 1)), first);
    EXPECT_EQ(dlg->m_device.m_nType, first);

    // A preset type is offered beside the switched-on ones.
    g_options.m_devSwitches[DEV_QV90] = true;
    auto dlg2 = Build(Device(TYPE_QV90), TYPE_QV90P);
    EXPECT_EQ(dlg2->m_grid->GetListCount(dlg2->m_grid->GetTypeRow(), 1), 2);
}

// The standard edition offers the Qv108F (opened through its description file) on the
// family's version-less support; the Qv108 only with a stored PLC file to start from.
TEST_F(DeviceSelect, TheStandardEditionOffersTheQv108FButNotTheQv108WithoutAPlcFile)
{
    g_options.m_bEditionTavu = false;
    g_options.m_bStandardEdition = true;
    g_options.m_devSwitches.fill(true);
    CDeviceType::SetSupportVersionLookup(nullptr);
    ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    ASSERT_EQ(CDeviceType::FindSupportVersion(TYPE_QV108F, 0), 1);
    auto dlg = Build(Device(TYPE_QV90));
    CDeviceSelectGrid& grid = *dlg->m_grid;
    const int row = grid.GetTypeRow();
    CGridCellInfo* cell = grid.GetCellRecord(row, 1);
    ASSERT_NE(cell, nullptr);
    std::set<uint32_t> offered;
    for (const auto& [code, text] : cell->GetListItems())
        offered.insert(code);
    EXPECT_TRUE(offered.count(TYPE_QV108F));
    EXPECT_TRUE(offered.count(TYPE_HLM4));
    EXPECT_FALSE(offered.count(TYPE_QV108)) << "no stored PLC file";
    Choose(grid, row, TYPE_QV108F);
    EXPECT_EQ(dlg->m_device.m_nType, TYPE_QV108F);
    EXPECT_EQ(dlg->m_device.m_nOpVersion, 1);
    EXPECT_TRUE(dlg->m_device.m_bIsQv108);
    EXPECT_TRUE(dlg->m_device.m_bOnlineSupported);
}

TEST_F(DeviceSelect, ChangesAreSavedAtOnceAndATypeBringsItsDefaults)
{
    g_options.m_devSwitches.fill(true);
    // The saved choice of the QV90P: with interface 1.
    CDeviceType saved = Device(TYPE_QV90P);
    saved.m_nBus = 1;
    saved.BuildOrderCode(true);
    saved.SaveDefaults();

    auto dlg = Build(Device(TYPE_QV90));
    CDeviceSelectGrid& grid = *dlg->m_grid;
    ASSERT_EQ(dlg->m_device.m_nType, TYPE_QV90);
    Choose(grid, grid.GetTypeRow(), TYPE_QV90P);
    EXPECT_EQ(dlg->m_device.m_nType, TYPE_QV90P);
    EXPECT_EQ(dlg->m_device.m_nBus, 1);
    EXPECT_EQ(grid.GetListSelection(grid.GetBusRow(), 1), 1u);

    // Another interface reaches the profile at once, also when the dialog is cancelled.
    const int bus = grid.GetListCount(grid.GetBusRow(), 1) > 2 ? 2 : 0;
    Choose(grid, grid.GetBusRow(), bus);
    EXPECT_EQ(Saved(TYPE_QV90P, "Bus"), bus);
    EXPECT_EQ(CRegistry::Instance().GetProfileString("Devices\\DeviceType.3", "HwCode", ""), dlg->m_device.m_strHwCode);
    dlg->reject();
    EXPECT_EQ(dlg->GetResult(), IDCANCEL);
    EXPECT_EQ(Saved(TYPE_QV90P, "Bus"), bus);
    // The order-code cell shows the rebuilt code.
    EXPECT_EQ(grid.GetTextMatrix(grid.GetOrderCodeRow(), 1), dlg->m_device.m_strHwCode);
}

TEST_F(DeviceSelect, ShortOrderCodeIsPaddedWithZerosAndDecoded)
{
    g_options.m_devSwitches.fill(true);
    auto dlg = Build(Device(TYPE_QV90));
    CDeviceSelectGrid& grid = *dlg->m_grid;
    const int row = grid.GetOrderCodeRow();
    ASSERT_GT(row, 0);
    EXPECT_TRUE(grid.IsCellEditable(row, 1));
    grid.SetTextMatrix(row, 1, "QV9P");
    grid.OnCellChanged(row, 1);
    EXPECT_EQ(dlg->m_device.m_nType, TYPE_QV90P);
    EXPECT_EQ(dlg->m_device.m_strHwCode.size(), 18u);
    EXPECT_EQ(dlg->m_device.m_strHwCode.substr(0, 4), "QV9P");
    EXPECT_EQ(grid.GetListSelection(grid.GetTypeRow(), 1), static_cast<uint32_t>(TYPE_QV90P));
    EXPECT_EQ(grid.GetTextMatrix(row, 1), dlg->m_device.m_strHwCode);
}

TEST_F(DeviceSelect, CouplerBusThreeIsTypeThousandThreeShownAsThousand)
{
    // The coupler support is taken as installed; every other family as shipped.
    CDeviceType::SetSupportVersionLookup([](int type, int version) {
        if (IsSintaCouplerType(type))
            return version == 0 || version == 1 ? 1 : 0;
        return InstalledServerVersion(type, version);
    });
    g_options.m_devSwitches.fill(true);
    CDeviceType coupler;
    coupler.m_nType = TYPE_SN40_C2;
    coupler.m_nOpVersion = 1;
    coupler.UpdateFamilyFlags();
    coupler.SetDefaultOrderCode();
    coupler.SetFromOrderCode(true);
    coupler.m_nSwOption = 1;
    // The type of an existing coupler changes with its options only.
    auto dlg = Build(coupler, TYPE_SN40_C2, true);
    CDeviceSelectGrid& grid = *dlg->m_grid;
    ASSERT_EQ(grid.GetListSelection(grid.GetTypeRow(), 1), static_cast<uint32_t>(TYPE_SN40_C2));
    Choose(grid, grid.GetBusRow(), 3);
    EXPECT_EQ(dlg->m_device.m_nType, TYPE_SN40_C3);
    EXPECT_EQ(dlg->m_device.m_nSwOption, 0);
    EXPECT_EQ(grid.GetListSelection(grid.GetTypeRow(), 1), static_cast<uint32_t>(TYPE_SN40_C2));
    Choose(grid, grid.GetBusRow(), 1);
    EXPECT_EQ(dlg->m_device.m_nType, TYPE_SN40_C1);
}

// The catalogue offers the sub-types that a bus option selects (the four Sinta couplers, the
// MRX and its E, Wko and Dov forms) as types of their own: the one picked is the one the
// device gets, the type row keeps naming it, and the next selection starts from it.
TEST_F(DeviceSelect, ASubTypePickedIsKeptNamedAndPreselectedNextTime)
{
    g_options.m_bEditionTavu = false;
    g_options.m_bStandardEdition = true;
    g_options.m_devSwitches.fill(true);
    CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
    const int cases[] = {TYPE_SN40_C1, TYPE_SN40_C2, TYPE_SN40_C3, TYPE_SN40_C4,
                         TYPE_MRX,     TYPE_MRX_E,   TYPE_WKO,     TYPE_DOV};
    for (int picked : cases) {
        SCOPED_TRACE(picked);
        ASSERT_NE(CDeviceType::FindSupportVersion(picked, 0), 0) << "shipped";
        auto dlg = Build(Device(TYPE_QV90));
        CDeviceSelectGrid& grid = *dlg->m_grid;
        Choose(grid, grid.GetTypeRow(), picked);
        EXPECT_EQ(dlg->m_device.m_nType, picked);
        EXPECT_EQ(grid.GetListSelection(grid.GetTypeRow(), 1), static_cast<uint32_t>(picked));
        const std::string typeText = LoadResString(modeltable::FindModel(picked)->nNameId);
        EXPECT_EQ(grid.GetTextMatrix(grid.GetTypeRow(), 1), typeText);
        dlg->accept();
        EXPECT_EQ(dlg->m_device.m_nType, picked);
        CDeviceType decoded = dlg->m_device;
        decoded.SetFromOrderCode(false);
        EXPECT_EQ(decoded.m_nType, picked) << "the order code is the type's: " << dlg->m_device.m_strHwCode;

        // File New the next time: the last choice, as the application loads it.
        CDeviceType next;
        next.LoadDefaults(-1);
        auto again = Build(next);
        EXPECT_EQ(again->m_device.m_nType, picked);
        EXPECT_EQ(again->m_grid->GetListSelection(again->m_grid->GetTypeRow(), 1), static_cast<uint32_t>(picked));
    }
}

TEST_F(DeviceSelect, CompareFormColoursDifferencesAboveTheIdentityRows)
{
    g_options.m_devSwitches.fill(true);
    CDeviceType a = Device(TYPE_QV90);
    CDeviceType b = a;
    b.m_nBus = 1;
    b.BuildOrderCode(true);
    a.m_strSerial = "1111";
    b.m_strSerial = "2222";
    CDeviceSelectGrid grid;
    grid.Setup(0, nullptr);
    grid.m_bEditable = false;
    grid.m_bShowIdentity[0] = grid.m_bShowIdentity[1] = true;
    grid.m_pDevice = &a;
    grid.m_pCompareDevice = &b;
    grid.Refresh(false);
    const int bus = grid.GetBusRow();
    EXPECT_NE(grid.GetTextMatrix(bus, 1), grid.GetTextMatrix(bus, 2));
    auto fore = [&](int r, int c) { return grid.item(r, c)->data(CVSFlexGridX::RoleForeColor).toUInt(); };
    EXPECT_EQ(fore(bus, 1), CDeviceSelectGrid::kDifferentColor);
    EXPECT_EQ(fore(bus, 2), CDeviceSelectGrid::kDifferentColor);
    EXPECT_EQ(fore(grid.GetTypeRow(), 1), CDeviceSelectGrid::kEqualColor);
    // The serial numbers differ, but an identity row is never red.
    const int id = grid.GetIdentityRow();
    EXPECT_NE(grid.GetTextMatrix(id, 1), grid.GetTextMatrix(id, 2));
    EXPECT_EQ(fore(id, 2), CDeviceSelectGrid::kEqualColor);

    // A compared type without support: "???" everywhere but in the order code.
    CDeviceType none;
    none.m_nType = TYPE_QV75;
    none.m_strHwCode = "QV75-000-00000-000";
    grid.m_pCompareDevice = &none;
    grid.Refresh(false);
    EXPECT_EQ(grid.GetTextMatrix(grid.GetBusRow(), 2), "???");
    EXPECT_EQ(grid.GetTextMatrix(grid.GetTypeRow(), 2), "???");
    EXPECT_NE(grid.GetTextMatrix(grid.GetOrderCodeRow(), 2), "???");
}

TEST_F(DeviceSelect, TextsInEveryLanguageAndScreenshot)
{
    g_options.m_devSwitches.fill(true);
    auto dlg = Build(Device(TYPE_QV90));
    dialogtest::ExpectTextsInEveryLanguage(*dlg);
    dlg->resize(640, 480);
    dlg->show();
    QApplication::processEvents();
    EXPECT_TRUE(dialogtest::SaveScreenshot(*dlg, "device_select_E"));
    // Rows without a field for the QV 90 are hidden; the bus row shows.
    EXPECT_FALSE(dlg->m_grid->GetRowHidden(dlg->m_grid->GetBusRow()));
    EXPECT_TRUE(dlg->m_grid->GetRowHidden(dlg->m_grid->GetTypeRow() + 3)); // hardware option
}

// Mended: the first column showed "Operating versi" and "Software versio". Built for each
// family in English and in German, the grid cuts no cell's text at its column's width.
TEST_F(DeviceSelect, NoCellTextIsCutInEitherLanguage)
{
    g_options.m_devSwitches.fill(true);
    const int types[] = {TYPE_QV90, TYPE_QV90S, TYPE_QV50, TYPE_NPX, TYPE_QV800, TYPE_MRX, TYPE_HLM4};
    for (const char letter : {'E', 'G'}) {
        SCOPED_TRACE(std::string("language ") + letter);
        ASSERT_TRUE(g_language.Init({letter == 'G' ? "/language=german" : "/language=english"}));
        SetResourceModule(dialogtest::LoadLanguage(letter));
        for (const int type : types) {
            SCOPED_TRACE(type);
            auto dlg = Build(Device(type));
            dlg->resize(640, 480);
            dlg->show();
            QApplication::processEvents();
            const CDeviceSelectGrid& g = *dlg->m_grid;
            int shown = 0;
            for (int r = 0; r < g.GetRows(); ++r)
                shown += !g.GetRowHidden(r) && !g.GetTextMatrix(r, 0).empty() ? 1 : 0;
            EXPECT_GT(shown, 3);
            std::vector<std::string> cut;
            for (const auto& [r, c] : g.ElidedCells())
                cut.push_back(std::to_string(r) + "/" + std::to_string(c) + ": " + g.GetTextMatrix(r, c));
            EXPECT_EQ(cut, std::vector<std::string>());
            if (type == TYPE_QV90)
                dialogtest::SaveScreenshot(*dlg, QStringLiteral("device_select_columns_") + letter);
        }
    }
    ASSERT_TRUE(g_language.Init({"/language=english"}));
    SetResourceModule(dialogtest::LoadLanguage('E'));
}

} // namespace
