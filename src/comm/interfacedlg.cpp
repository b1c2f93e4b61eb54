// The interface dialog.
#include "comm/interfacedlg.h"

#include "appcore/ipaddress.h"
#include "appcore/locstring.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"
#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum : unsigned {
    IDS_WRITE_CAPTION = 62856,
    IDS_READ_CAPTION = 62857,
    IDS_CONNECT_CAPTION = 62855,
    IDS_BAD_IP = 62948,
};

constexpr COLORREF kEditableBack = 0xC0FFFF;

// Captions of the rows (0: none).
constexpr unsigned kCaptions[CInterfaceSetup::kRows] = {62226, 62230, 0,     62236, 62237, 62225, 62238,
                                                        62232, 62222, 62480, 62470, 62467, 62478, 62475,
                                                        62473, 62474, 62221, 62231, 62542, 62754};

std::string Res(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return s;
}

int Number(const std::string& text, int fallback)
{
    long long n = 0;
    return platform::ParseLong(text, n) ? static_cast<int>(n) : fallback;
}

} // namespace

CInterfaceDlg::CInterfaceDlg(QWidget* pParent) : CDialog(IDD_INTERFACE, pParent)
{
    SetHelpTopic(kHelpTopic);
}

void CInterfaceDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_grid = AddControl(new CVSFlexGridX(this), IDC_INTERFACE_GRID);
    m_grid->setMinimumSize(440, 330);
    pLayout->addWidget(m_grid, 1);
    auto* pRadios = new QHBoxLayout;
    m_pDownload = AddRadio(IDC_INTERFACE_DOWNLOAD);
    m_pUpload = AddRadio(IDC_INTERFACE_UPLOAD);
    pRadios->addWidget(m_pDownload);
    pRadios->addWidget(m_pUpload);
    pRadios->addStretch(1);
    pLayout->addLayout(pRadios);
    m_pScan = AddCheck(IDC_INTERFACE_SCAN);
    m_pComPara = AddCheck(IDC_INTERFACE_COMPARA);
    m_pXcorr = AddCheck(IDC_INTERFACE_XCORR);
    m_pDiagnose = AddCheck(IDC_INTERFACE_DIAGNOSE);
    for (QCheckBox* p : {m_pScan, m_pComPara, m_pXcorr, m_pDiagnose})
        pLayout->addWidget(p);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    connect(m_pDownload, &QRadioButton::toggled, this, [this] { ShowDirection(); });
    connect(m_pScan, &QCheckBox::toggled, this, [this](bool on) {
        if (m_setup.m_pCurrent)
            m_setup.m_pCurrent->m_bScanPorts = on ? 1 : 0;
        FillGrid();
    });
}

bool CInterfaceDlg::OnInitDialog()
{
    HideHelpButton(this);
    m_setup.LoadSettings(m_device);
    setWindowTitle(QString::fromStdString(Res(m_bWriteMode  ? IDS_WRITE_CAPTION
                                              : m_bReadMode ? IDS_READ_CAPTION
                                                            : IDS_CONNECT_CAPTION)));
    if (m_bWriteMode)
        m_nDirection = 0;
    if (m_bReadMode)
        m_nDirection = 1;
    m_pUpload->setEnabled(!m_bWriteMode);
    m_pDownload->setEnabled(!m_bReadMode);
    (m_nDirection == 0 ? m_pDownload : m_pUpload)->setChecked(true);
    m_pScan->setChecked(m_setup.m_pCurrent->m_bScanPorts != 0);
    ShowDirection();
    FillGrid();
    return true;
}

void CInterfaceDlg::ShowDirection()
{
    const bool download = m_pDownload->isChecked();
    const bool hlm = m_device.m_bIsHlm != 0;
    const int type = m_device.m_nType;
    const bool coupler = type == 1000 || type == 1001 || type == 1003 || type == 1004;
    m_pDiagnose->setVisible(!download && m_bShowDiagnose);
    m_pDiagnose->setChecked(!download && m_setup.m_pCurrent && m_setup.m_pCurrent->m_bDiagnose);
    m_pComPara->setVisible(download && !coupler && !hlm);
    m_pXcorr->setVisible(download && !hlm);
    const bool fixedCom = m_setup.m_nFamily != 0;
    m_pComPara->setEnabled(!fixedCom);
    m_pComPara->setChecked(download && (fixedCom || (m_setup.m_pCurrent && m_setup.m_pCurrent->m_bDownloadComPara)));
    m_pXcorr->setChecked(download && m_setup.m_pCurrent && m_setup.m_pCurrent->m_bDownloadXcorrPara);
}

void CInterfaceDlg::FillGrid()
{
    CInterfaceSettings& r = *m_setup.m_pCurrent;
    m_grid->SetRedraw(false);
    m_grid->SetCols(2);
    m_grid->SetRows(CInterfaceSetup::kRows);
    m_grid->SetFixedRows(0);
    m_grid->SetFixedCols(1);
    m_grid->SetColWidths("2350,1800");
    for (int row = 0; row < CInterfaceSetup::kRows; ++row) {
        if (kCaptions[row])
            m_grid->SetCellTextRes(row, 0, kCaptions[row]);
        m_grid->SetCellType(row, 1, GCT_TEXT);
        m_grid->ClearList(row, 1);
    }
    auto list = [&](int row, std::initializer_list<std::pair<uint32_t, unsigned>> items, uint32_t sel) {
        m_grid->SetCellType(row, 1, GCT_LIST);
        for (const auto& [id, text] : items)
            m_grid->AddListItemRes(row, 1, id, text);
        m_grid->SetListSelection(row, 1, sel, true);
    };
    list(CInterfaceSetup::ROW_FAMILY, {{0, 62227}, {2, 62228}}, static_cast<uint32_t>(m_setup.m_nFamily));
    list(CInterfaceSetup::ROW_INTERFACE,
         {{1, m_setup.m_nFamily == 2 ? 62239u
              : m_device.m_bIsHlm    ? 62398u
                                     : 62229u},
          {0, 62223}},
         static_cast<uint32_t>(m_setup.m_bFront));
    m_grid->SetCellType(CInterfaceSetup::ROW_PORT, 1, GCT_LIST);
    std::vector<CSerialPortInfo> scanned;
    const bool scan = r.m_bScanPorts != 0;
    if (scan)
        EnumSerialPorts(scanned, false);
    for (const auto& [id, text] : m_setup.BuildPortList(scan ? &scanned : nullptr))
        m_grid->AddListItem(CInterfaceSetup::ROW_PORT, 1, static_cast<uint32_t>(id), text);
    m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, static_cast<uint32_t>(r.m_nPort), true);
    m_grid->SetCellText(CInterfaceSetup::ROW_STARTBITS, 1, "1");
    m_grid->SetCellText(CInterfaceSetup::ROW_DATABITS, 1, m_setup.m_nFamily == 2 ? "7" : "8");
    m_grid->SetCellText(CInterfaceSetup::ROW_STOPBITS, 1, "1");
    list(CInterfaceSetup::ROW_PARITY, {{0, 62234}, {2, 62233}, {1, 62235}}, static_cast<uint32_t>(r.m_nParity));
    m_grid->SetCellType(CInterfaceSetup::ROW_BAUD, 1, GCT_LIST);
    for (uint32_t baud : {2400u, 4800u, 9600u, 19200u, 38400u})
        m_grid->AddListItem(CInterfaceSetup::ROW_BAUD, 1, baud, std::to_string(baud));
    m_grid->SetListSelection(CInterfaceSetup::ROW_BAUD, 1, static_cast<uint32_t>(r.m_lBaudrate), true);
    // The card rows of a PROFIBUS port (filled from its slot when the port is chosen).
    const int port = r.m_nPort;
    const CCardSlot& card =
        m_setup.m_cards[(port >= PORT_PROFIBUS_FIRST && port <= PORT_PROFIBUS_LAST) ? port - PORT_PROFIBUS_FIRST : 0];
    list(CInterfaceSetup::ROW_CARD_COMPANY, {{1, 62481}, {2, 62482}}, static_cast<uint32_t>(card.nCompany));
    list(CInterfaceSetup::ROW_CARD_BYTEORDER, {{1, 62471}, {2, 62472}}, static_cast<uint32_t>(card.nByteOrder));
    list(CInterfaceSetup::ROW_CARD_FORMAT, {{1, 62468}, {2, 62469}}, static_cast<uint32_t>(card.nFormat));
    m_grid->SetCellText(CInterfaceSetup::ROW_CARD_OPC, 1, card.strOpcServer);
    list(CInterfaceSetup::ROW_CARD_DPVARIANT, {{1, 62476}, {2, 62477}}, static_cast<uint32_t>(card.nDpVariant));
    m_grid->SetCellText(CInterfaceSetup::ROW_CARD_TYPE, 1, card.strCardType);
    m_grid->SetCellText(CInterfaceSetup::ROW_CARD_WAIT, 1, std::to_string(card.nWaitAfterAdd));
    m_grid->SetCellText(CInterfaceSetup::ROW_ADDRESS, 1, std::to_string(static_cast<uint16_t>(r.m_nAddress)));
    m_grid->SetCellText(CInterfaceSetup::ROW_MODULE, 1, std::to_string(r.m_nModuleIndex));
    CIpAddress ip;
    ip.SetPacked(r.m_dwIpAddress);
    m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, ip.Format());
    m_grid->SetCellText(CInterfaceSetup::ROW_TCPPORT, 1, std::to_string(r.m_nPortAddress));
    m_grid->SetCellCallback([this](int row, int, unsigned, void*) { OnGridChanged(row); }, nullptr);
    m_grid->SetRedraw(true);
    Refresh();
}

int CInterfaceDlg::GetPort()
{
    return static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_PORT, 1));
}

void CInterfaceDlg::Refresh()
{
    const int port = GetPort();
    m_setup.Refresh(port);
    const CInterfaceSettings& r = *m_setup.m_pCurrent;
    if (!m_setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS])
        m_grid->SetCellText(CInterfaceSetup::ROW_ADDRESS, 1, "0");
    m_grid->SetListSelection(CInterfaceSetup::ROW_PARITY, 1, static_cast<uint32_t>(r.m_nParity), true);
    m_grid->SetListSelection(CInterfaceSetup::ROW_BAUD, 1, static_cast<uint32_t>(r.m_lBaudrate), true);
    for (int row = 0; row < CInterfaceSetup::kRows; ++row) {
        m_grid->SetRowHidden(row, !m_setup.m_bRowVisible[row]);
        const bool editable = m_setup.m_bRowEditable[row];
        m_grid->SetCellEditable(row, 1, editable);
        m_grid->SetCellBackColor(row, 1, editable ? kEditableBack : 0xFFFFFF);
    }
}

void CInterfaceDlg::OnGridChanged(int nRow)
{
    CInterfaceSettings& r = *m_setup.m_pCurrent;
    if (nRow == CInterfaceSetup::ROW_FAMILY || nRow == CInterfaceSetup::ROW_INTERFACE) {
        m_setup.m_nFamily = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_FAMILY, 1));
        m_setup.m_bFront = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_INTERFACE, 1));
        m_setup.SelectCurrent();
        FillGrid();
        return;
    }
    r.m_nPort = static_cast<int16_t>(GetPort());
    r.m_nParity = static_cast<int16_t>(m_grid->GetListSelection(CInterfaceSetup::ROW_PARITY, 1));
    r.m_lBaudrate = static_cast<int32_t>(m_grid->GetListSelection(CInterfaceSetup::ROW_BAUD, 1));
    r.m_nPortAddress =
        static_cast<uint16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_TCPPORT, 1), r.m_nPortAddress));
    if (m_setup.m_bSystemBus)
        r.m_nModuleIndex =
            static_cast<int16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_MODULE, 1), r.m_nModuleIndex));
    if (nRow == CInterfaceSetup::ROW_ADDRESS)
        r.m_nAddress =
            static_cast<int16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), r.m_nAddress));
    Refresh();
}

void CInterfaceDlg::FocusRow(int nRow)
{
    m_grid->setFocus();
    m_grid->setCurrentCell(nRow, 1);
}

void CInterfaceDlg::OnOK()
{
    m_grid->CommitEdit();
    CInterfaceSettings& r = *m_setup.m_pCurrent;
    const int port = GetPort();
    const int address = Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), -1);
    if (m_setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS]) {
        int low = 0, high = 0;
        if (const unsigned message = m_setup.CheckAddress(address, port, low, high)) {
            CLocString text;
            text.FormatResList(message, {low, high});
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskText(text, CCorePrompts::kOk);
            FocusRow(CInterfaceSetup::ROW_ADDRESS);
            return;
        }
    }
    if (m_setup.m_bRowEditable[CInterfaceSetup::ROW_IPADDRESS]) {
        CIpAddress ip;
        if (ip.Parse(m_grid->GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1).c_str()) != 0) {
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskMessage(IDS_BAD_IP, CCorePrompts::kOk);
            FocusRow(CInterfaceSetup::ROW_IPADDRESS);
            return;
        }
        r.m_dwIpAddress = ip.GetPacked();
    }
    r.m_nPort = static_cast<int16_t>(port);
    r.m_nDatabits = static_cast<int16_t>(m_setup.m_nFamily == 2 ? 7 : 8);
    if (port == PORT_ETHERNET)
        r.m_nAddress = static_cast<int16_t>(!m_pParamSet                                             ? 0
                                            : m_device.m_bIsOrsolanModular                           ? 2
                                            : (m_device.m_nType >= 1000 && m_device.m_nType <= 1004) ? 0
                                                                                                     : r.m_nAddress);
    else
        r.m_nAddress = static_cast<int16_t>(m_setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS] ? address : 0);
    r.m_nModuleIndex = static_cast<int16_t>(m_setup.m_bSystemBus ? r.m_nModuleIndex : -1);
    r.m_bFront = m_setup.m_bFront;
    r.m_bDownloadComPara = m_pComPara->isChecked() ? 1 : 0;
    r.m_bDownloadXcorrPara = m_pXcorr->isChecked() ? 1 : 0;
    r.m_bDiagnose = m_pDiagnose->isChecked() ? 1 : 0;
    r.m_bScanPorts = m_pScan->isChecked() ? 1 : 0;
    m_nDirection = m_pDownload->isChecked() ? 0 : 1;
    m_setup.SaveSettings();
    if (port >= PORT_PROFIBUS_FIRST && port <= PORT_PROFIBUS_LAST) {
        CCardSlot& card = m_setup.m_cards[port - PORT_PROFIBUS_FIRST];
        card.nCompany = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_COMPANY, 1));
        card.nByteOrder = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_BYTEORDER, 1));
        card.nFormat = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_FORMAT, 1));
        card.nDpVariant = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_DPVARIANT, 1));
        card.strOpcServer = m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_OPC, 1);
        card.strCardType = m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_TYPE, 1);
        card.nWaitAfterAdd = Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_WAIT, 1), card.nWaitAfterAdd);
        CInterfaceSetup::SaveCard(port - PORT_PROFIBUS_FIRST + 1, card);
    }
    m_result = r;
    CDialog::OnOK();
}
