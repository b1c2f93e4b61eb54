// The device chooser of multi-device project files.
#include "project/devicechooserdlg.h"

#include "appcore/locstring.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"
#include "ui/vsflexgridx.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lets the user pick one device of an archive and hands back its index and section path.
// LoadDevices fills m_devices through ListDevices, runs the dialog and turns m_nResult into a
// path. Inside the dialog, OnInitDialog shows the list, OnCurrentRow keeps m_nResult in step with
// the current row, and OnOK refuses to close while it is -1.
constexpr unsigned kHeaderText = 62530;
constexpr const char* kFirstSection = "\\SingleEngineering";

std::string DeviceSection(int i)
{
    // Index 0 is the section without a number; index 2 gives "\Device.2".
    return i == 0 ? std::string(kFirstSection) : "\\Device." + std::to_string(i);
}

} // namespace

CDeviceChooserDlg::CDeviceChooserDlg(QWidget* pParent) : CDialog(IDD_DEVICE_CHOOSER, pParent) {}

void CDeviceChooserDlg::ListDevices(CVyArchive& ar, bool bSkipFirst)
{
    m_bSkipFirst = bSkipFirst;
    m_devices.clear();
    int16_t count = 0;
    if (!ar.EnterSection("\\Devices") || !ar.GetShort("Count", count) || count <= 0)
        return;
    // The numbered sections run from 1 to count inclusive, so a count of 2 without skipping tries
    // 0, 1 and 2.
    for (int i = bSkipFirst ? 1 : 0; i <= count; ++i) {
        if (!ar.EnterSection(DeviceSection(i)))
            continue;
        std::string code;
        if (!ar.GetString("DeviceCode", code))
            continue;
        CDeviceType device;
        device.m_strHwCode = code;
        device.SetFromOrderCode(false);
        device.UpdateFamilyFlags();
        device.UpdateTexts(devopt::EditionBrisa());
        m_devices.emplace_back(i, device.m_strDisplayTexts[DT_TYPE]);
    }
}

int CDeviceChooserDlg::LoadDevices(CVyArchive& ar, std::string& path, bool bSkipFirst)
{
    // Set before the first return, so the caller has a usable section even when nothing is listed
    // or the user cancels.
    path = kFirstSection;
    int16_t count = 0;
    if (!ar.EnterSection("\\Devices") || !ar.GetShort("Count", count) || count <= 0)
        return 0;
    ListDevices(ar, bSkipFirst);
    if (DoModal() != IDOK)
        return -1;
    if (m_nResult > 0)
        path = DeviceSection(m_nResult);
    return m_nResult;
}

void CDeviceChooserDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CVSFlexGridX(this), IDC_DEVICE_CHOOSER_GRID);
    m_grid->setMinimumSize(360, 220);
    pLayout->addWidget(m_grid, 1);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL}));
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnCurrentRow(row); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnOK(); });
}

bool CDeviceChooserDlg::OnInitDialog()
{
    m_grid->SetCols(2);
    m_grid->SetRows(static_cast<int>(m_devices.size()) + 1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    m_grid->SetColWidths("380,1000");
    // The type column takes the rest of the width: type names are long.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    CLocString header;
    header.LoadRes(kHeaderText);
    const std::string text = header;
    const size_t tab = text.find('|');
    m_grid->SetTextMatrix(0, 0, tab == std::string::npos ? text : text.substr(0, tab));
    m_grid->SetTextMatrix(0, 1, tab == std::string::npos ? std::string() : text.substr(tab + 1));
    for (size_t k = 0; k < m_devices.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        m_grid->SetTextMatrix(row, 0, std::to_string(m_devices[k].first));
        // The row keeps the device's own index, because missing devices leave gaps: with devices 1
        // and 3 listed, row 2 stands for device 3.
        m_grid->SetCellData(row, 0, static_cast<uintptr_t>(m_devices[k].first));
        m_grid->SetTextMatrix(row, 1, m_devices[k].second);
    }
    // Reset after the fill, so a row change reported while filling does not count as a choice.
    m_nResult = -1;
    if (QWidget* pOk = GetDlgItem(IDOK))
        pOk->setEnabled(false);
    return true;
}

void CDeviceChooserDlg::OnCurrentRow(int nRow)
{
    // Row 0 is the header and Qt reports -1 for no current cell; both give -1. Result 0 is a real
    // choice.
    m_nResult =
        nRow >= 1 && nRow <= static_cast<int>(m_devices.size()) ? static_cast<int>(m_grid->GetCellData(nRow, 0)) : -1;
    if (QWidget* pOk = GetDlgItem(IDOK))
        pOk->setEnabled(m_nResult >= 0);
}

void CDeviceChooserDlg::OnOK()
{
    // A double click arrives here without passing the OK button, so its disabled state does not
    // protect this path.
    if (m_nResult < 0)
        return;
    CDialog::OnOK();
}
