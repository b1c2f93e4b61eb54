// The interface dialog.
#include "comm/interfacedlg.h"

#include "appcore/ipaddress.h"
#include "appcore/locstring.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"
#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum : unsigned {
    IDS_WRITE_CAPTION = 62856,
    IDS_READ_CAPTION = 62857,
    IDS_CONNECT_CAPTION = 62855,
    IDS_BAD_IP = 62948,
    IDS_NO_OPC_SERVER = 62479,
    IDS_PROGRAM_NUMBER = 62766,
};

// Read in ShowDirection to preselect a program and written back by OnOK with the program picked.
constexpr const char* kProgramEntry = "PArA_ProG_ProgNo";
// The help topic of the address and IPv4 refusals.
constexpr unsigned kAddressHelpContext = 61714;

// COLORREF keeps red in the lowest byte, so this is red 0xFF, green 0xFF, blue 0xC0: a pale
// yellow.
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

// Text that does not parse as a number yields the fallback. Passing the stored value as fallback
// keeps it after a bad entry; OnOK passes -1 instead.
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
    m_pProgram = AddControl(new QComboBox(this), IDC_INTERFACE_PROGRAM);
    pLayout->addWidget(m_pProgram);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    // The two radio buttons exclude each other, so a change of direction shows up as a toggle of
    // this one.
    connect(m_pDownload, &QRadioButton::toggled, this, [this] { ShowDirection(); });
    // F1 in the grid opens the dialog's help.
    connect(m_grid, &CVSFlexGridX::ParentCommand, this, [](unsigned nCommand) {
        if (nCommand == 9)
            ShowHelp(kHelpTopic);
    });
    // The flag goes into the record before the refill, because FillGrid reads it there to decide
    // whether to enumerate the serial ports.
    connect(m_pScan, &QCheckBox::toggled, this, [this](bool on) {
        if (m_setup.m_pCurrent)
            m_setup.m_pCurrent->m_bScanPorts = on ? 1 : 0;
        FillGrid();
    });
}

// Settings are loaded first: the lines below and FillGrid work on m_setup.m_pCurrent. With neither
// mode set, the m_nDirection the dialog was opened with decides which radio button starts checked.
bool CInterfaceDlg::OnInitDialog()
{
    HideHelpButton(this);
    m_setup.LoadSettings(m_device);
    setWindowTitle(QString::fromStdString(Res(m_bWriteMode  ? IDS_WRITE_CAPTION
                                              : m_bReadMode ? IDS_READ_CAPTION
                                                            : IDS_CONNECT_CAPTION)));
    // Direction 0 is download and 1 is upload, the same coding OnOK stores on leaving.
    if (m_bWriteMode)
        m_nDirection = 0;
    if (m_bReadMode)
        m_nDirection = 1;
    m_pUpload->setEnabled(!m_bWriteMode);
    m_pDownload->setEnabled(!m_bReadMode);
    (m_nDirection == 0 ? m_pDownload : m_pUpload)->setChecked(true);
    m_pScan->setChecked(m_setup.m_pCurrent->m_bScanPorts != 0);
    // Called explicitly because toggled fires only on a change: if upload is preselected and
    // download was already off, no signal arrives. The same holds for FillGrid and an unchanged
    // scan box.
    ShowDirection();
    FillGrid();
    return true;
}

// Lets m_setup decide how the option boxes look for the chosen direction, then copies that into
// the widgets. The result stays in m_boxes, which OnOK updates and saves. Runs again on a change
// of direction, so ticks made before are replaced by the decided state.
void CInterfaceDlg::ShowDirection()
{
    m_boxes = m_setup.DecideOptionBoxes(m_pDownload->isChecked(), m_bShowDiagnose, m_bHideComPara, m_bHideXcorrPara);
    const std::pair<QCheckBox*, const COptionBox*> boxes[] = {
        {m_pComPara, &m_boxes.comPara}, {m_pXcorr, &m_boxes.xcorr}, {m_pDiagnose, &m_boxes.diagnose}};
    for (const auto& [pBox, pState] : boxes) {
        pBox->setVisible(pState->bVisible);
        pBox->setEnabled(pState->bEnabled);
        pBox->setChecked(pState->bChecked);
    }
    // The program that a program-only transfer takes.
    m_pProgram->clear();
    m_pProgram->setVisible(m_boxes.bProgramChoice && m_pParamSet);
    if (m_boxes.bProgramChoice && m_pParamSet) {
        // The item data holds the program number, counted from 1, so OnOK can store it without
        // working it out from the list position.
        for (int n = 1; n <= m_pParamSet->m_nProgCount; ++n) {
            CLocString text;
            text.FormatResList(IDS_PROGRAM_NUMBER, {n});
            m_pProgram->addItem(QString::fromStdString(text), n);
        }
        const int current = static_cast<int>(m_pParamSet->GetValue(kProgramEntry));
        // findData returns -1 for a number not in the list. With three programs and a stored 7,
        // max(0, -1) gives index 0, which is program 1.
        m_pProgram->setCurrentIndex(std::max(0, m_pProgram->findData(current)));
    }
}

// Rebuilds the grid from the current record. Needed again when the record changes or port scanning
// is switched, since both alter list contents. Refresh at the end sets which rows are shown and
// editable.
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
        // Back to an empty text cell first: this function runs repeatedly, and list entries from
        // the previous fill would otherwise remain beside the new ones.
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
    // The caption of choice 1 depends on the device. Family 2 is tested first, so it gets 62239
    // even if m_bIsHlm is set.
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
    // A null pointer says that no scan was made, which differs from a scan that found nothing and
    // passes an empty vector.
    for (const auto& [id, text] : m_setup.BuildPortList(scan ? &scanned : nullptr))
        m_grid->AddListItem(CInterfaceSetup::ROW_PORT, 1, static_cast<uint32_t>(id), text);
    m_grid->SetListSelection(CInterfaceSetup::ROW_PORT, 1, static_cast<uint32_t>(r.m_nPort), true);
    m_grid->SetCellText(CInterfaceSetup::ROW_STARTBITS, 1, "1");
    // Family 2 uses 7 data bits, the others 8. The cell is just display; OnOK applies the same
    // rule to the record, so change both together.
    m_grid->SetCellText(CInterfaceSetup::ROW_DATABITS, 1, m_setup.m_nFamily == 2 ? "7" : "8");
    m_grid->SetCellText(CInterfaceSetup::ROW_STOPBITS, 1, "1");
    // The ids are stored, not the positions: the second entry has id 2 and the third id 1.
    list(CInterfaceSetup::ROW_PARITY, {{0, 62234}, {2, 62233}, {1, 62235}}, static_cast<uint32_t>(r.m_nParity));
    m_grid->SetCellType(CInterfaceSetup::ROW_BAUD, 1, GCT_LIST);
    for (uint32_t baud : {2400u, 4800u, 9600u, 19200u, 38400u})
        m_grid->AddListItem(CInterfaceSetup::ROW_BAUD, 1, baud, std::to_string(baud));
    m_grid->SetListSelection(CInterfaceSetup::ROW_BAUD, 1, static_cast<uint32_t>(r.m_lBaudrate), true);
    FillCardRows(r.m_nPort);
    // The record holds a signed 16-bit number. The cast shows the upper half as positive: a stored
    // -25536 appears as 40000.
    m_grid->SetCellText(CInterfaceSetup::ROW_ADDRESS, 1, std::to_string(static_cast<uint16_t>(r.m_nAddress)));
    m_grid->SetCellText(CInterfaceSetup::ROW_MODULE, 1, std::to_string(r.m_nModuleIndex));
    CIpAddress ip;
    ip.SetPacked(r.m_dwIpAddress);
    // Text typed earlier for this record wins over the stored address, so an unfinished or invalid
    // entry survives a refill, for example after switching to another interface and back.
    const auto typed = m_typedIp.find(&r);
    m_grid->SetCellText(CInterfaceSetup::ROW_IPADDRESS, 1, typed != m_typedIp.end() ? typed->second : ip.Format());
    m_grid->SetCellText(CInterfaceSetup::ROW_TCPPORT, 1, std::to_string(r.m_nPortAddress));
    m_grid->SetCellCallback([this](int row, int, unsigned, void*) { OnGridChanged(row); }, nullptr);
    m_grid->SetRedraw(true);
    Refresh();
}

namespace {

// Both ends belong to the range. A port that passes can be turned into an index of m_cards by
// subtracting PORT_PROFIBUS_FIRST.
bool IsProfibusPort(int port)
{
    return port >= PORT_PROFIBUS_FIRST && port <= PORT_PROFIBUS_LAST;
}

} // namespace

// Shows the card settings of the given port: PORT_PROFIBUS_FIRST maps to slot 0, the next port to
// slot 1. For other ports slot 0 serves as filler. The lists are cleared here too, because a port
// change calls this without a full FillGrid.
void CInterfaceDlg::FillCardRows(int nPort)
{
    auto list = [&](int row, std::initializer_list<std::pair<uint32_t, unsigned>> items, uint32_t sel) {
        m_grid->SetCellType(row, 1, GCT_LIST);
        m_grid->ClearList(row, 1);
        for (const auto& [id, text] : items)
            m_grid->AddListItemRes(row, 1, id, text);
        m_grid->SetListSelection(row, 1, sel, true);
    };
    const CCardSlot& card = m_setup.m_cards[IsProfibusPort(nPort) ? nPort - PORT_PROFIBUS_FIRST : 0];
    list(CInterfaceSetup::ROW_CARD_COMPANY, {{1, 62481}, {2, 62482}}, static_cast<uint32_t>(card.nCompany));
    list(CInterfaceSetup::ROW_CARD_BYTEORDER, {{1, 62471}, {2, 62472}}, static_cast<uint32_t>(card.nByteOrder));
    list(CInterfaceSetup::ROW_CARD_FORMAT, {{1, 62468}, {2, 62469}}, static_cast<uint32_t>(card.nFormat));
    list(CInterfaceSetup::ROW_CARD_DPVARIANT, {{1, 62476}, {2, 62477}}, static_cast<uint32_t>(card.nDpVariant));
    FillCardLists(card);
    m_grid->SetCellText(CInterfaceSetup::ROW_CARD_WAIT, 1, std::to_string(card.nWaitAfterAdd));
}

// The reverse of FillCardRows: copies the card rows into the slot of nPort. The rows must already
// show that port's card. Other ports are turned away, as the rows then show slot 0 merely as
// filler.
void CInterfaceDlg::TakeCardRows(int nPort)
{
    if (!IsProfibusPort(nPort))
        return;
    CCardSlot& card = m_setup.m_cards[nPort - PORT_PROFIBUS_FIRST];
    card.nCompany = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_COMPANY, 1));
    card.nByteOrder = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_BYTEORDER, 1));
    card.nFormat = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_FORMAT, 1));
    card.nDpVariant = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_DPVARIANT, 1));
    // Id 0 is the entry for no server. It is stored as an empty string, not as its translated
    // caption, and FillCardLists turns an empty string back into id 0.
    card.strOpcServer = m_grid->GetListSelection(CInterfaceSetup::ROW_CARD_OPC, 1) == 0
                            ? std::string()
                            : m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_OPC, 1);
    card.strCardType = m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_TYPE, 1);
    card.nWaitAfterAdd = Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_CARD_WAIT, 1), card.nWaitAfterAdd);
}

// Fills the OPC server and card type lists from the card list file and selects the entries whose
// text equals the stored choice. The match is by text because the slot keeps strings, not ids.
void CInterfaceDlg::FillCardLists(const CCardSlot& card)
{
    const std::filesystem::path file = CInterfaceSetup::CardListFile();
    auto fill = [&](int row, std::vector<std::pair<int, std::string>> items, const std::string& chosen, bool none) {
        m_grid->SetCellType(row, 1, GCT_LIST);
        m_grid->ClearList(row, 1);
        if (none)
            m_grid->AddListItemRes(row, 1, 0, IDS_NO_OPC_SERVER);
        // Selection if nothing was chosen yet: the no-server entry where there is one, otherwise
        // id 1.
        uint32_t selected = none ? 0 : 1;
        // An empty choice counts as listed, so that no blank entry is appended below.
        bool listed = chosen.empty();
        for (const auto& [id, text] : items)
            if (text == chosen) {
                selected = static_cast<uint32_t>(id);
                listed = true;
            }
        // A choice stored before the list file changed is kept, not lost.
        if (!listed) {
            // The new id follows the count: with three entries the choice becomes id 4, and the
            // size after the append, also 4, selects it. This relies on the ids from the file
            // running from 1 without gaps.
            items.emplace_back(static_cast<int>(items.size()) + 1, chosen);
            selected = static_cast<uint32_t>(items.size());
        }
        for (const auto& [id, text] : items)
            m_grid->AddListItem(row, 1, static_cast<uint32_t>(id), text);
        m_grid->SetListSelection(row, 1, selected, true);
    };
    fill(CInterfaceSetup::ROW_CARD_OPC, CInterfaceSetup::ListFromIni(CInterfaceSetup::kOpcSection, file),
         card.strOpcServer, true);
    fill(CInterfaceSetup::ROW_CARD_TYPE, CInterfaceSetup::ListFromIni(CInterfaceSetup::kCardTypeSection, file),
         card.strCardType, false);
}

// The list ids of this row are the port numbers themselves. The grid is asked rather than the
// record, which may still hold the previous port while a change is handled.
int CInterfaceDlg::GetPort()
{
    return static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_PORT, 1));
}

// Has m_setup work out the row flags for the selected port, then applies them to the grid. Parity
// and baud rate are shown again from the record so that the cells agree with it after that call.
void CInterfaceDlg::Refresh()
{
    const int port = GetPort();
    m_setup.Refresh(port);
    const CInterfaceSettings& r = *m_setup.m_pCurrent;
    // A locked address is displayed as 0, but the record keeps its value here, so the number is
    // not lost merely by passing through such a port.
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

// Carries an edit from the grid into the current record, then refreshes the rows that depend on
// it.
void CInterfaceDlg::OnGridChanged(int nRow)
{
    CInterfaceSettings& r = *m_setup.m_pCurrent;
    // These two rows choose which record is current. After SelectCurrent the reference r may point
    // to the former record, so the grid is refilled and nothing more is written through r.
    if (nRow == CInterfaceSetup::ROW_FAMILY || nRow == CInterfaceSetup::ROW_INTERFACE) {
        m_setup.m_nFamily = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_FAMILY, 1));
        m_setup.m_bFront = static_cast<int>(m_grid->GetListSelection(CInterfaceSetup::ROW_INTERFACE, 1));
        m_setup.SelectCurrent();
        FillGrid();
        return;
    }
    const int port = GetPort();
    // On a port change the card rows still show the previous port's card. They are loaded for the
    // new port; taking them would copy the old card's values into the new slot.
    if (nRow == CInterfaceSetup::ROW_PORT)
        FillCardRows(port);
    else
        TakeCardRows(port);
    r.m_nPort = static_cast<int16_t>(port);
    r.m_nParity = static_cast<int16_t>(m_grid->GetListSelection(CInterfaceSetup::ROW_PARITY, 1));
    r.m_lBaudrate = static_cast<int32_t>(m_grid->GetListSelection(CInterfaceSetup::ROW_BAUD, 1));
    r.m_nPortAddress =
        static_cast<uint16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_TCPPORT, 1), r.m_nPortAddress));
    if (m_setup.m_bSystemBus)
        r.m_nModuleIndex =
            static_cast<int16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_MODULE, 1), r.m_nModuleIndex));
    // Taken just when its own row was edited: Refresh puts "0" into a locked address cell, and
    // reading that after another edit would overwrite the stored address.
    if (nRow == CInterfaceSetup::ROW_ADDRESS)
        r.m_nAddress =
            static_cast<int16_t>(Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), r.m_nAddress));
    if (nRow == CInterfaceSetup::ROW_IPADDRESS) {
        // The text stays with its record as typed; OK checks it.
        const std::string text = m_grid->GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1);
        // Keyed by the record's address in memory, so the records must stay where they are while
        // the dialog is in use.
        m_typedIp[&r] = text;
        CIpAddress ip;
        // Parse returns 0 on success. With invalid text the record keeps its last valid address.
        if (ip.Parse(text.c_str()) == 0)
            r.m_dwIpAddress = ip.GetPacked();
    }
    Refresh();
}

void CInterfaceDlg::FocusRow(int nRow)
{
    m_grid->setFocus();
    m_grid->setCurrentCell(nRow, 1);
}

// Checks address and IP address first; a refusal returns with the dialog still open and the faulty
// row focused. After that the record is completed, saved and copied to m_result.
void CInterfaceDlg::OnOK()
{
    // Text still in an open cell editor has to reach the grid before the checks below read it.
    m_grid->CommitEdit();
    CInterfaceSettings& r = *m_setup.m_pCurrent;
    const int port = GetPort();
    // Text that is no number becomes -1 and goes to CheckAddress in that form, instead of quietly
    // falling back to the stored address.
    const int address = Number(m_grid->GetTextMatrix(CInterfaceSetup::ROW_ADDRESS, 1), -1);
    if (m_setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS]) {
        int low = 0, high = 0;
        // A nonzero result is the id of the refusal text, into which the limits low and high are
        // inserted.
        if (const unsigned message = m_setup.CheckAddress(address, port, low, high)) {
            QApplication::beep();
            CLocString text;
            text.FormatResList(message, {low, high});
            // Without a prompts object no message appears, but the entry is still refused.
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskWarning(text, kAddressHelpContext);
            FocusRow(CInterfaceSetup::ROW_ADDRESS);
            return;
        }
    }
    if (m_setup.m_bRowEditable[CInterfaceSetup::ROW_IPADDRESS]) {
        CIpAddress ip;
        if (ip.Parse(m_grid->GetTextMatrix(CInterfaceSetup::ROW_IPADDRESS, 1).c_str()) != 0) {
            QApplication::beep();
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskWarning(ResText(IDS_BAD_IP), kAddressHelpContext);
            FocusRow(CInterfaceSetup::ROW_IPADDRESS);
            return;
        }
        r.m_dwIpAddress = ip.GetPacked();
    }
    r.m_nPort = static_cast<int16_t>(port);
    r.m_nDatabits = static_cast<int16_t>(m_setup.m_nFamily == 2 ? 7 : 8);
    // Over Ethernet the address follows from the device, not from the cell: 0 without a parameter
    // set, 2 for a modular device, 0 for types 1000 to 1004, otherwise the record's own value. On
    // other ports a locked address is stored as 0.
    if (port == PORT_ETHERNET)
        r.m_nAddress = static_cast<int16_t>(!m_pParamSet                                             ? 0
                                            : m_device.m_bIsOrsolanModular                           ? 2
                                            : (m_device.m_nType >= 1000 && m_device.m_nType <= 1004) ? 0
                                                                                                     : r.m_nAddress);
    else
        r.m_nAddress = static_cast<int16_t>(m_setup.m_bRowEditable[CInterfaceSetup::ROW_ADDRESS] ? address : 0);
    // Without a system bus the index is stored as -1, whatever the record held before.
    r.m_nModuleIndex = static_cast<int16_t>(m_setup.m_bSystemBus ? r.m_nModuleIndex : -1);
    r.m_bFront = m_setup.m_bFront;
    r.m_bDownloadComPara = m_pComPara->isChecked() ? 1 : 0;
    r.m_bDownloadXcorrPara = m_pXcorr->isChecked() ? 1 : 0;
    r.m_bDiagnose = m_pDiagnose->isChecked() ? 1 : 0;
    r.m_bScanPorts = m_pScan->isChecked() ? 1 : 0;
    m_nDirection = m_pDownload->isChecked() ? 0 : 1;
    m_setup.SaveSettings();
    // The combo box is hidden unless ShowDirection offered a program choice, and its index is -1
    // when the list is empty. In both cases the parameter set stays untouched.
    if (!m_pProgram->isHidden() && m_pParamSet && m_pProgram->currentIndex() >= 0)
        m_pParamSet->SetValue(kProgramEntry, static_cast<float>(m_pProgram->currentData().toInt()));
    // m_boxes still holds the state decided by ShowDirection, so the user's ticks are copied in
    // before the choices are saved.
    m_boxes.comPara.bChecked = m_pComPara->isChecked();
    m_boxes.xcorr.bChecked = m_pXcorr->isChecked();
    CInterfaceSetup::SaveOptionChoices(m_boxes);
    if (IsProfibusPort(port)) {
        TakeCardRows(port);
        const CCardSlot& card = m_setup.m_cards[port - PORT_PROFIBUS_FIRST];
        // SaveCard gets a number counted from 1, while m_cards counts from 0: the first Profibus
        // port uses slot 0 and is saved as card 1.
        CInterfaceSetup::SaveCard(port - PORT_PROFIBUS_FIRST + 1, card);
    }
    // Copied last, when the port, address and option fields have their final values; a refused or
    // cancelled dialog does not get here.
    m_result = r;
    CDialog::OnOK();
}
