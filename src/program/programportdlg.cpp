// The program-transfer port's dialogs.
#include "program/programportdlg.h"

#include "appcore/ipaddress.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "comm/serialports.h"
#include "devmodel/coreprompts.h"
#include "platform/numtext.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace {

enum : unsigned {
    IDS_CONNECT_CAPTION = 62855,
    IDS_PROGRAM_CAPTION = 62856,
    IDS_LOGGER_CAPTION = 62857,
    IDS_ADDRESS_RANGE = 61715,
    IDS_BAD_IP = 62948,
    // The help topic of the address and IPv4 refusals.
    kAddressHelpContext = 61714,
    IDS_FRONT_SERVICE = 62398,
    IDS_FRONT = 62229,
    IDS_BUS = 62223,
    IDS_ETHERNET = 62224,
    IDS_ETHERNET_VARIANT = 62220,
    IDS_DIR_HEADER = 63114,
    IDS_PLEASE_WAIT = 62559,
    IDS_DELETE_ALL_TITLE = 63142,
    IDS_DELETE_ALL_FAILED = 63143,
    IDS_DELETE_TITLE = 63144,
    IDS_DELETE_FAILED = 63145,
    IDS_ASK_DELETE_ALL = 63146,
    IDS_ASK_DELETE = 63147,
};
constexpr unsigned kProgressTemplate = 265;
// A COLORREF keeps red in the lowest byte, so this is red FF, green FF, blue C0: a pale yellow
// that marks the cells the user can change.
constexpr COLORREF kEditableBack = 0xC0FFFF;
// The value "Front" directly under this key says which interface was last used; the settings of
// the two interfaces lie in the two subkeys below, so each keeps its own port, line and address.
constexpr const char* kSection = "Settings\\ModbusRTU";
constexpr const char* kFrontSection = "Settings\\ModbusRTU\\Front";
constexpr const char* kBusSection = "Settings\\ModbusRTU\\Bus";

// Indexed by grid row, so the order must follow the row constants. FillGrid skips a 0, which
// leaves the caption cell of that row without text.
constexpr unsigned kCaptions[CModbusPortRows::kRows] = {62230, 0,     62236, 62232, 62237, 62225,
                                                        62238, 62222, 62221, 62542, 62754};

// Text that does not parse gives the fallback instead of an error. Callers use this in two ways:
// OnGridChanged passes the present value so that bad input changes nothing, OnOK passes -1 so that
// bad input fails its range check.
int Number(const std::string& text, int fallback)
{
    long long n = 0;
    return platform::ParseLong(text, n) ? static_cast<int>(n) : fallback;
}

// The ports with a line of their own (the Ethernet ports hide the line rows instead).
bool IsSerial(int port)
{
    return port != PORT_SIMULATION && port != PORT_RELAY && !(port >= PORT_PROFIBUS_FIRST && port <= PORT_PROFIBUS_LAST);
}

// Converts Qt's window colour to the byte order of COLORREF, red lowest and blue highest: (240,
// 200, 100) becomes 0x64C8F0. Refresh paints the locked cells with it so that they blend into the
// dialog.
COLORREF DialogBack(const QWidget* w)
{
    const QColor c = w->palette().color(QPalette::Window);
    return static_cast<COLORREF>(c.red() | c.green() << 8 | c.blue() << 16);
}

// The highest byte is printed first, so 0x01020304 yields its parts in the order 1, 2, 3, 4. The
// longest result is 15 characters and fits the buffer with its terminator.
std::string FormatIp(uint32_t packed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(packed >> 24 & 0xFF),
                  static_cast<int>(packed >> 16 & 0xFF), static_cast<int>(packed >> 8 & 0xFF),
                  static_cast<int>(packed & 0xFF));
    return text;
}

} // namespace

// ---- the rows --------------------------------------------------------------------------

void CModbusPortRows::Decide(int p, CModbusPortSettings& r)
{
    // Both Ethernet ports swap the line rows for the IP address and TCP port rows. They differ in
    // the device address: the plain one hides that row and fixes the address at 1, the variant
    // leaves it to the user.
    const bool ethernet = p == PORT_ETHERNET || p == PORT_ETHERNET_VARIANT;
    // Everything starts visible and locked; the lines that follow only name the departures, so a
    // new row is shown read-only until it is given a rule here.
    std::fill(std::begin(visible), std::end(visible), true);
    // The row between the interface and the port holds nothing: never shown.
    visible[ROW_EMPTY] = false;
    std::fill(std::begin(editable), std::end(editable), false);
    editable[ROW_INTERFACE] = true;
    editable[ROW_PORT] = true;
    editable[ROW_PARITY] = IsSerial(p);
    editable[ROW_BAUD] = p != PORT_SIMULATION && p != PORT_RELAY;
    editable[ROW_IPADDRESS] = ethernet;
    editable[ROW_TCPPORT] = ethernet;
    // Relies on the row constants: every row numbered from parity to baud rate counts as a line
    // row and disappears for Ethernet. A row inserted between them would be hidden too.
    for (int row = ROW_PARITY; row <= ROW_BAUD; ++row)
        visible[row] = !ethernet;
    // The simulation is reached at its relay address: no address of the user's.
    editable[ROW_ADDRESS] = p != PORT_ETHERNET && p != PORT_SIMULATION;
    visible[ROW_ADDRESS] = p != PORT_ETHERNET && p != PORT_SIMULATION;
    visible[ROW_IPADDRESS] = ethernet;
    visible[ROW_TCPPORT] = ethernet;
    // From here on the record itself is changed, not just the display. Choosing one of these ports
    // overwrites the parity or baud rate set before, and going back to a serial port does not
    // restore it.
    if (p == PORT_SIMULATION || p == PORT_RELAY || (p >= PORT_PROFIBUS_FIRST && p <= PORT_PROFIBUS_LAST))
        r.m_nParity = 0;
    if (p == PORT_SIMULATION || p == PORT_RELAY)
        r.m_lBaudrate = 19200;
    if (p == PORT_ETHERNET)
        r.m_nAddress = 1;
}

// Splits a port's display name into the number stored as port code and the text shown in the list.
// "USB Serial Port (COM5)" gives 5 and "COM5 (USB)"; a plain "COM3" gives 3 and "COM3".
std::pair<int, std::string> CModbusPortRows::PortEntry(const std::string& friendlyName)
{
    // The text in the first brackets, or the whole name.
    std::string text = friendlyName;
    const size_t open = friendlyName.find('(');
    if (open != std::string::npos) {
        const size_t close = friendlyName.find(')', open + 1);
        // With no closing bracket the rest of the name is taken. Empty brackets leave the text at
        // the whole name.
        const std::string inner = friendlyName.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                                             : close - open - 1);
        if (!inner.empty())
            text = inner;
    }
    // The USB search runs on a lower-case copy of the full name, because the word usually stands
    // outside the brackets that were cut away above. The unsigned char parameter matters: tolower
    // is undefined for negative values.
    std::string lower = friendlyName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    int number = 0;
    // The match is case-sensitive and must begin the text; a name of another form gets number 1.
    if (std::sscanf(text.c_str(), "COM%d", &number) != 1)
        number = 1;
    if (lower.find("usb") != std::string::npos)
        text += " (USB)";
    return {number, text};
}

// A null pointer means no scan was asked for and offers COM1 to COM8. A scan that found nothing is
// a different case: the list is then empty but not null, and only the three fixed entries below
// are offered.
std::vector<std::pair<int, std::string>> CModbusPortRows::PortList(const std::vector<std::string>* pScanned)
{
    std::vector<std::pair<int, std::string>> ports;
    if (pScanned) {
        for (const std::string& name : *pScanned)
            ports.push_back(PortEntry(name));
    } else {
        for (int n = 1; n <= 8; ++n)
            ports.emplace_back(n, "COM" + std::to_string(n));
    }
    // The project's own simulation (the port reaches it through the relay at address 98).
    ports.emplace_back(PORT_SIMULATION, "Simulation");
    ports.emplace_back(PORT_ETHERNET, LoadResString(IDS_ETHERNET));
    ports.emplace_back(PORT_ETHERNET_VARIANT, LoadResString(IDS_ETHERNET_VARIANT));
    return ports;
}

// ---- the port dialog ---------------------------------------------------------------------

CModbusPortDlg::CModbusPortDlg(QWidget* pParent) : CDialog(IDD_MODBUS_PORT, pParent)
{
    SetHelpTopic(kHelpTopic);
}

// 0 ties the dialog to program transfer, 1 to the logger, and another value leaves the choice to
// the radio buttons. OnInitDialog reads both flags, so the mode has to be set before the dialog is
// initialised.
void CModbusPortDlg::SetMode(int nMode)
{
    m_bProgramMode = nMode == 0 ? 1 : 0;
    m_bLoggerMode = nMode == 1 ? 1 : 0;
}

void CModbusPortDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(AddStatic(IDC_MODBUSPORT_STATIC1));
    m_grid = AddControl(new CVSFlexGridX(this), IDC_MODBUSPORT_GRID);
    m_grid->setMinimumSize(420, 260);
    pLayout->addWidget(m_grid, 1);
    m_pScan = AddCheck(IDC_MODBUSPORT_SCAN);
    pLayout->addWidget(m_pScan);
    pLayout->addWidget(AddStatic(IDC_MODBUSPORT_STATIC2));
    auto* pRadios = new QHBoxLayout;
    m_pProgram = AddRadio(IDC_MODBUSPORT_PROGRAM);
    m_pLogger = AddRadio(IDC_MODBUSPORT_LOGGER);
    pRadios->addWidget(m_pProgram);
    pRadios->addWidget(m_pLogger);
    pRadios->addStretch(1);
    pLayout->addLayout(pRadios);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    connect(m_grid, &CVSFlexGridX::ParentCommand, this, [](unsigned nCommand) {
        if (nCommand == 9)
            ShowHelp(kHelpTopic);
    });
    // Refilling clears the port list, so the selected port is read first and selected again
    // afterwards. The closing OnGridChanged then stores the port in the record and updates the
    // rows that depend on it.
    connect(m_pScan, &QCheckBox::toggled, this, [this](bool on) {
        m_pCurrent->m_bScanPorts = on ? 1 : 0;
        const int previous = GetPort();
        FillPortList();
        m_grid->SetListSelection(CModbusPortRows::ROW_PORT, 1, static_cast<uint32_t>(previous), true);
        OnGridChanged(CModbusPortRows::ROW_PORT);
    });
}

// Loads both interface records, not just the one in use, so that the user can switch between them
// without another registry read. m_pCurrent must point to one of them before the grid is filled,
// since FillGrid, Refresh and the handlers all work through it.
bool CModbusPortDlg::OnInitDialog()
{
    HideHelpButton(this);
    CRegistry& reg = CRegistry::Instance();
    m_nFront = reg.GetProfileInt(kSection, "Front", 1) != 0 ? 1 : 0;
    m_front = CModbusPortSettings();
    m_front.m_bFront = 1;
    m_front.m_nAddress = 1;
    m_front.Load(kFrontSection);
    // Set after Load so that a stored value cannot replace it: the port always runs with 8 data
    // bits and 1 stop bit, and the grid shows these as fixed text.
    m_front.m_nDatabits = 8;
    m_front.m_nStopbits = 1;
    m_bus = CModbusPortSettings();
    m_bus.m_bFront = 0;
    m_bus.m_nAddress = 1;
    m_bus.Load(kBusSection);
    m_bus.m_nDatabits = 8;
    m_bus.m_nStopbits = 1;
    // An address the port cannot take (0, which the interface dialog keeps for the front
    // interface and Ethernet, shares these settings) is not offered: the project's
    // interface address, else 1.
    for (CModbusPortSettings* pRecord : {&m_front, &m_bus}) {
        // "Simulation" saved as the relay's port code by earlier versions: the same entry.
        if (pRecord->m_nPort == PORT_RELAY)
            pRecord->m_nPort = PORT_SIMULATION;
        if (pRecord->m_nAddress < kMinAddress || pRecord->m_nAddress > kMaxAddress) {
            const int nProject = g_InterfaceSettings.m_nAddress;
            pRecord->m_nAddress =
                static_cast<int16_t>(nProject >= kMinAddress && nProject <= kMaxAddress ? nProject : 1);
        }
    }
    m_pCurrent = m_nFront ? &m_front : &m_bus;
    // The IP address is held as text while the dialog is open, so that unfinished input can be
    // shown again as typed. OnOK parses it into the packed form.
    m_strIp = FormatIp(m_pCurrent->m_dwIpAddress);
    // A caption id set by the caller wins over the mode's own caption.
    const unsigned caption = m_nCaptionId != 0 ? m_nCaptionId
                             : m_bProgramMode  ? IDS_PROGRAM_CAPTION
                             : m_bLoggerMode   ? IDS_LOGGER_CAPTION
                                               : IDS_CONNECT_CAPTION;
    setWindowTitle(QString::fromStdString(LoadResString(caption)));
    // A fixed mode checks its own radio button and disables the other one. Without a mode both
    // stay enabled and OnOK takes the purpose from them.
    if (m_bProgramMode) {
        m_pLogger->setEnabled(false);
        m_pProgram->setChecked(true);
        m_nPurpose = 0;
    } else if (m_bLoggerMode) {
        m_pProgram->setEnabled(false);
        m_pLogger->setChecked(true);
        m_nPurpose = 1;
    }
    {
        // The grid has no rows yet. Without the blocker the toggled handler would run here, fill
        // the port list and store cells that do not exist into the record just loaded.
        const QSignalBlocker block(m_pScan);
        m_pScan->setChecked(m_pCurrent->m_bScanPorts != 0);
    }
    FillGrid();
    return true;
}

// Builds the port list according to the current record's scan flag. The item ids are the port
// codes themselves, which is why GetPort can return the list selection unchanged. Clearing the
// list does not preserve the selection; callers set it again.
void CModbusPortDlg::FillPortList()
{
    m_grid->SetCellType(CModbusPortRows::ROW_PORT, 1, GCT_LIST);
    m_grid->ClearList(CModbusPortRows::ROW_PORT, 1);
    std::vector<std::string> names;
    const bool scan = m_pCurrent->m_bScanPorts != 0;
    if (scan) {
        std::vector<CSerialPortInfo> found;
        // If the enumeration fails, the names stay empty and the list holds just the simulation
        // and Ethernet entries.
        if (EnumSerialPorts(found, false))
            for (const CSerialPortInfo& p : found)
                names.push_back(p.strFriendlyName.empty() ? p.strPortName : p.strFriendlyName);
    }
    for (const auto& [id, text] : CModbusPortRows::PortList(scan ? &names : nullptr))
        m_grid->AddListItem(CModbusPortRows::ROW_PORT, 1, static_cast<uint32_t>(id), text);
}

void CModbusPortDlg::FillGrid()
{
    const CModbusPortSettings& r = *m_pCurrent;
    m_grid->SetRedraw(false);
    // The callback is taken off during the fill and set again at the end, so that no cell set here
    // can reach OnGridChanged, which would copy half-filled cells back into the record.
    m_grid->SetCellCallback(nullptr, nullptr);
    m_grid->SetCols(2);
    m_grid->SetRows(CModbusPortRows::kRows);
    m_grid->SetFixedRows(0);
    m_grid->SetFixedCols(1);
    m_grid->SetColWidths("2350,1800");
    for (int row = 0; row < CModbusPortRows::kRows; ++row) {
        if (kCaptions[row])
            m_grid->SetCellTextRes(row, 0, kCaptions[row]);
        m_grid->SetCellType(row, 1, GCT_TEXT);
        m_grid->ClearList(row, 1);
    }
    // Makes a cell a list, adds its items and only then selects, since the selection names one of
    // the item ids.
    auto list = [&](int row, std::initializer_list<std::pair<uint32_t, unsigned>> items, uint32_t sel) {
        m_grid->SetCellType(row, 1, GCT_LIST);
        for (const auto& [id, text] : items)
            m_grid->AddListItemRes(row, 1, id, text);
        m_grid->SetListSelection(row, 1, sel, true);
    };
    // The front interface carries its service caption until the user first changes the interface;
    // OnGridChanged sets the flag before it refills the grid.
    list(CModbusPortRows::ROW_INTERFACE, {{1, m_bSwitched ? IDS_FRONT : IDS_FRONT_SERVICE}, {0, IDS_BUS}},
         static_cast<uint32_t>(m_nFront));
    FillPortList();
    m_grid->SetListSelection(CModbusPortRows::ROW_PORT, 1, static_cast<uint32_t>(r.m_nPort), true);
    list(CModbusPortRows::ROW_PARITY, {{0, 62234}, {2, 62233}, {1, 62235}}, static_cast<uint32_t>(r.m_nParity));
    m_grid->SetCellText(CModbusPortRows::ROW_STARTBITS, 1, "1");
    m_grid->SetCellText(CModbusPortRows::ROW_DATABITS, 1, "8");
    m_grid->SetCellText(CModbusPortRows::ROW_STOPBITS, 1, "1");
    m_grid->SetCellType(CModbusPortRows::ROW_BAUD, 1, GCT_LIST);
    for (uint32_t baud : {2400u, 4800u, 9600u, 19200u, 38400u})
        m_grid->AddListItem(CModbusPortRows::ROW_BAUD, 1, baud, std::to_string(baud));
    m_grid->SetListSelection(CModbusPortRows::ROW_BAUD, 1, static_cast<uint32_t>(r.m_lBaudrate), true);
    char address[16];
    // The cast to uint16_t keeps a stored negative number from being printed with a sign or
    // widened: -1 would show as 65535.
    std::snprintf(address, sizeof address, "%u", static_cast<unsigned>(static_cast<uint16_t>(r.m_nAddress)));
    m_grid->SetCellText(CModbusPortRows::ROW_ADDRESS, 1, address);
    m_grid->SetCellText(CModbusPortRows::ROW_IPADDRESS, 1, m_strIp);
    m_grid->SetCellText(CModbusPortRows::ROW_TCPPORT, 1, std::to_string(r.m_nPortAddress));
    m_grid->SetCellCallback([this](int row, int, unsigned, void*) { OnGridChanged(row); }, nullptr);
    m_grid->SetRedraw(true);
    Refresh();
}

// Reads the grid, not the record, so it can be ahead of m_nPort until OnGridChanged or OnOK stores
// it.
int CModbusPortDlg::GetPort()
{
    return static_cast<int>(m_grid->GetListSelection(CModbusPortRows::ROW_PORT, 1));
}

// Applies the rules of the selected port to the record first, then brings the cells in line with
// it. The order matters: Decide may have forced parity, baud rate or address, and the cells must
// show the forced values because OnGridChanged reads them back.
void CModbusPortDlg::Refresh()
{
    CModbusPortSettings& r = *m_pCurrent;
    const int port = GetPort();
    m_rows.Decide(port, r);
    // Fixed values show in their cells.
    m_grid->SetListSelection(CModbusPortRows::ROW_PARITY, 1, static_cast<uint32_t>(r.m_nParity), true);
    m_grid->SetListSelection(CModbusPortRows::ROW_BAUD, 1, static_cast<uint32_t>(r.m_lBaudrate), true);
    // The hidden address cell must agree with the forced address of 1, because OnOK takes the
    // address from the cell and not from the record.
    if (port == PORT_ETHERNET)
        m_grid->SetCellText(CModbusPortRows::ROW_ADDRESS, 1, "1");
    const COLORREF back = DialogBack(this);
    for (int row = 0; row < CModbusPortRows::kRows; ++row) {
        m_grid->SetRowHidden(row, !m_rows.visible[row]);
        m_grid->SetCellEditable(row, 1, m_rows.editable[row]);
        m_grid->SetCellBackColor(row, 1, m_rows.editable[row] ? kEditableBack : back);
    }
}

// Carries an edit from the grid into the current record, then lets Refresh adapt the other rows. A
// change of interface is handled apart: it must not copy the cells, which still show the former
// interface, into the newly chosen record.
void CModbusPortDlg::OnGridChanged(int nRow)
{
    CModbusPortSettings& r = *m_pCurrent;
    m_nFront = static_cast<int>(m_grid->GetListSelection(CModbusPortRows::ROW_INTERFACE, 1));
    if (nRow == CModbusPortRows::ROW_INTERFACE) {
        // The other record becomes current and fills the table.
        m_pCurrent = m_nFront ? &m_front : &m_bus;
        m_strIp = FormatIp(m_pCurrent->m_dwIpAddress);
        m_bSwitched = true;
        const QSignalBlocker block(m_pScan);
        m_pScan->setChecked(m_pCurrent->m_bScanPorts != 0);
        FillGrid();
        return;
    }
    r.m_nPort = static_cast<int16_t>(GetPort());
    r.m_nParity = static_cast<int16_t>(m_grid->GetListSelection(CModbusPortRows::ROW_PARITY, 1));
    r.m_lBaudrate = static_cast<int32_t>(m_grid->GetListSelection(CModbusPortRows::ROW_BAUD, 1));
    // The address is taken over only when its own row changed, so a change elsewhere leaves the
    // stored one alone. Text that is not a number keeps the former address; the range is checked
    // in OnOK.
    if (nRow == CModbusPortRows::ROW_ADDRESS)
        r.m_nAddress =
            static_cast<int16_t>(Number(m_grid->GetTextMatrix(CModbusPortRows::ROW_ADDRESS, 1), r.m_nAddress));
    m_strIp = m_grid->GetTextMatrix(CModbusPortRows::ROW_IPADDRESS, 1);
    r.m_nPortAddress =
        static_cast<uint16_t>(Number(m_grid->GetTextMatrix(CModbusPortRows::ROW_TCPPORT, 1), r.m_nPortAddress));
    Refresh();
}

void CModbusPortDlg::FocusRow(int nRow)
{
    m_grid->setFocus();
    m_grid->setCurrentCell(nRow, 1);
}

// Checks everything before anything is saved: a refused address or IP beeps, warns, puts the focus
// on the cell and leaves the dialog open with the registry untouched.
void CModbusPortDlg::OnOK()
{
    // Must come first, so that a value still being typed in a cell is part of the text read below.
    m_grid->CommitEdit();
    CModbusPortSettings& r = *m_pCurrent;
    // The fallback -1 lies below the permitted range, so empty or non-numeric text is refused by
    // the same test as a number out of range. Ports that lock the address row skip the test.
    const int address = Number(m_grid->GetTextMatrix(CModbusPortRows::ROW_ADDRESS, 1), -1);
    if (m_rows.editable[CModbusPortRows::ROW_ADDRESS] && (address < kMinAddress || address > kMaxAddress)) {
        QApplication::beep();
        CLocString text;
        text.FormatRes(IDS_ADDRESS_RANGE, kMinAddress, kMaxAddress);
        if (CCorePrompts* prompts = GetCorePrompts())
            prompts->AskWarning(text, kAddressHelpContext);
        FocusRow(CModbusPortRows::ROW_ADDRESS);
        return;
    }
    if (m_rows.editable[CModbusPortRows::ROW_IPADDRESS]) {
        CIpAddress ip;
        if (ip.Parse(m_grid->GetTextMatrix(CModbusPortRows::ROW_IPADDRESS, 1).c_str()) != 0) {
            QApplication::beep();
            if (CCorePrompts* prompts = GetCorePrompts())
                prompts->AskWarning(ResText(IDS_BAD_IP), kAddressHelpContext);
            FocusRow(CModbusPortRows::ROW_IPADDRESS);
            return;
        }
        r.m_dwIpAddress = ip.GetPacked();
    }
    r.m_nPort = static_cast<int16_t>(GetPort());
    r.m_nAddress = static_cast<int16_t>(address);
    r.m_bFront = m_nFront;
    r.m_bScanPorts = m_pScan->isChecked() ? 1 : 0;
    m_nPurpose = m_pLogger->isChecked() ? 1 : 0;
    CRegistry::Instance().WriteProfileInt(kSection, "Front", m_nFront);
    // Both records are written, because the user may have edited one interface before switching to
    // the other.
    m_front.Save(kFrontSection);
    m_bus.Save(kBusSection);
    CDialog::OnOK();
}

// ---- the directory dialog ------------------------------------------------------------------

CProgramDirectoryDlg::CProgramDirectoryDlg(QWidget* pParent) : CDialog(IDD_PROGRAM_DIRECTORY, pParent) {}

void CProgramDirectoryDlg::CreateControls()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pStatic = AddStatic(IDC_PROGDIR_STATIC);
    pLayout->addWidget(m_pStatic);
    m_grid = AddControl(new CVSFlexGridX(this), IDC_PROGDIR_GRID);
    m_grid->setMinimumSize(360, 320);
    pLayout->addWidget(m_grid, 1);
    auto* pStatusRow = new QHBoxLayout;
    m_pStatus = AddEdit(IDC_PROGDIR_STATUS, 8);
    m_pStatus->setReadOnly(true);
    m_pStatus->setMaximumWidth(80);
    pStatusRow->addWidget(AddStatic(4001, m_pStatus));
    pStatusRow->addWidget(m_pStatus);
    pStatusRow->addStretch(1);
    m_pDelete = AddButton(IDC_PROGDIR_DELETE);
    m_pDeleteAll = AddButton(IDC_PROGDIR_DELETE_ALL);
    pStatusRow->addWidget(m_pDelete);
    pStatusRow->addWidget(m_pDeleteAll);
    pLayout->addLayout(pStatusRow);
    pLayout->addLayout(CreateButtonRow({IDOK, IDCANCEL, IDHELP}));
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDeleteOne(); });
    connect(m_pDeleteAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    // A double click counts as OK only while that button could be pressed. When a program has to
    // be picked, double-clicking an empty slot therefore does nothing, as OnSelectionChanged has
    // dropped the selection and disabled OK.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (auto* ok = GetItem<QPushButton>(IDOK); ok && ok->isEnabled() && !ok->isHidden())
            OnOK();
    });
    connect(m_grid, &CVSFlexGridX::ParentCommand, this, [this](unsigned nCommand) {
        if (nCommand == 9)
            ShowHelp(GetHelpTopic());
    });
}

// Mode 1 picks a slot that holds a program, mode 2 picks any slot, and other values manage the
// directory with the delete buttons. m_pDirectory must already point to kSlots entries, because
// FillGrid reads them here.
bool CProgramDirectoryDlg::OnInitDialog()
{
    HideHelpButton(this);
    auto* ok = GetItem<QPushButton>(IDOK);
    auto* cancel = GetItem<QPushButton>(IDCANCEL);
    unsigned okText = 63106, caption = 63109, text = 0;
    if (m_nMode == 1) {
        okText = 63104;
        caption = 63107;
        text = 63154;
        SetHelpTopic(1041);
    } else if (m_nMode == 2) {
        okText = 63105;
        caption = 63108;
        text = 63155;
        SetHelpTopic(1042);
    } else {
        SetHelpTopic(1043);
    }
    setWindowTitle(QString::fromStdString(LoadResString(caption)));
    ok->setText(QString::fromStdString(LoadResString(okText)));
    if (m_nMode == 1 || m_nMode == 2) {
        m_pStatic->setText(QString::fromStdString(LoadResString(text)));
        m_pDelete->hide();
        m_pDeleteAll->hide();
    } else {
        // Managing needs no Cancel: each deletion is carried out on the device as soon as it is
        // confirmed, so closing the dialog has nothing to undo.
        cancel->hide();
        m_pStatic->hide();
    }
    FillGrid();
    return true;
}

// Rebuilds the list from m_pDirectory and drops the selection. Row 0 is the header, so slot i
// stands in row i + 1: slot 5 is in row 6. m_bFilling keeps the selection signals raised meanwhile
// from reaching the buttons half-way through.
void CProgramDirectoryDlg::FillGrid()
{
    m_bFilling = true;
    m_grid->SetRedraw(false);
    m_grid->SetCols(2);
    m_grid->SetRows(kSlots + 1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    m_grid->SetColWidths("300,2000");
    m_grid->SetRowTextsRes(0, 0, IDS_DIR_HEADER, false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_nUsed = 0;
    for (int i = 0; i < kSlots; ++i) {
        const CProgramSlot& slot = m_pDirectory[i];
        m_grid->SetCellText(i + 1, 0, std::to_string(i));
        m_grid->SetCellText(i + 1, 1, slot.m_strName);
        m_grid->SetCellData(i + 1, 1, slot.m_nFlag);
        m_grid->SetCellEditable(i + 1, 0, false);
        m_grid->SetCellEditable(i + 1, 1, false);
        // Adding the flags counts the programs, since a used slot has 1 and an empty one 0. The
        // 255 of an unread slot must be left out: flags 1, 0, 255, 1 give 2.
        m_nUsed = static_cast<short>(m_nUsed + (slot.m_nFlag == 255 ? 0 : slot.m_nFlag));
    }
    m_grid->SetRedraw(true);
    m_grid->clearSelection();
    m_nSelected = 0;
    m_pStatus->setText(QString::number(m_nStatus));
    m_bFilling = false;
    UpdateButtons();
}

// Replaces the user's selection with an acceptable one. Mode 2 accepts every slot, the other modes
// only slots with flag 1; if the clicked slot is empty there, nothing stays selected and
// m_nSelected becomes 0.
void CProgramDirectoryDlg::OnSelectionChanged()
{
    if (m_bFilling)
        return;
    // The first acceptable row among those now selected.
    int chosen = 0;
    for (int row = 1; row <= kSlots && chosen == 0; ++row) {
        if (!m_grid->IsRowSelected(row))
            continue;
        const bool used = m_pDirectory[row - 1].m_nFlag == 1;
        if (m_nMode == 2 || used)
            chosen = row;
    }
    // Clearing and selecting raise the selection signal again; the flag makes those nested calls
    // return at once instead of recursing.
    m_bFilling = true;
    m_grid->clearSelection();
    if (chosen > 0)
        m_grid->SelectRow(chosen, false);
    m_bFilling = false;
    m_nSelected = static_cast<short>(chosen);
    UpdateButtons();
}

// When a slot is to be picked, OK waits for a selection. When managing, OK merely closes and is
// always enabled, while deleting one needs a selected row and deleting all needs at least one
// program.
void CProgramDirectoryDlg::UpdateButtons()
{
    auto* ok = GetItem<QPushButton>(IDOK);
    const bool manage = m_nMode != 1 && m_nMode != 2;
    if (manage) {
        ok->setEnabled(true);
        m_pDelete->setEnabled(m_nSelected > 0 && m_nUsed > 0);
        m_pDeleteAll->setEnabled(m_nUsed > 0);
    } else {
        ok->setEnabled(m_nSelected > 0);
    }
}

void CProgramDirectoryDlg::OnOK()
{
    // Turns the grid row back into the slot number, row 6 into slot 5. No selection also gives 0,
    // so the result tells a slot only in modes 1 and 2, where OK requires a selection.
    m_nResult = m_nSelected > 0 ? m_nSelected - 1 : 0;
    CDialog::OnOK();
}

void CProgramDirectoryDlg::OnDeleteOne()
{
    // m_nSelected is a row number with 0 for none, so without a selection this is -1. It has to
    // stop here, because RunDelete takes -1 as the order to delete every program.
    const int slot = m_nSelected - 1;
    if (slot < 0)
        return;
    CLocString question;
    question.FormatRes(IDS_ASK_DELETE, slot);
    CCorePrompts* prompts = GetCorePrompts();
    // Without a prompt service the question cannot be asked, and that counts as a no.
    if (!prompts || prompts->AskText(question, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return;
    RunDelete(slot);
}

void CProgramDirectoryDlg::OnDeleteAll()
{
    CCorePrompts* prompts = GetCorePrompts();
    if (!prompts || prompts->AskMessage(IDS_ASK_DELETE_ALL, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return;
    RunDelete(-1);
}

// Deletes one slot, or all of them for a negative number, then reads the directory again and
// refills the list. The reread also follows a failure, so the list comes from the device rather
// than from an assumption about what was deleted.
void CProgramDirectoryDlg::RunDelete(int nSlot)
{
    // The second progress sink is the one CProgramPort writes its messages to, so the window is
    // set up before the port is used and the port's own error texts appear in it.
    platform::CProgressSink& sink = platform::GetProgressSink(1);
    CLocString title;
    if (nSlot >= 0)
        title.FormatRes(IDS_DELETE_TITLE, nSlot);
    else
        title.LoadRes(IDS_DELETE_ALL_TITLE);
    sink.SetCaption(title);
    sink.SetInfo(LoadResString(IDS_PLEASE_WAIT));
    sink.Show(kProgressTemplate);
    sink.SetBarActive(true);
    sink.SetRange(0, 100, 1);
    sink.SetPos(0);
    WaitPumping(500, true);
    auto port = std::make_unique<CProgramPort>();
    // No Open is needed around these calls, as each mailbox operation opens and closes the port
    // itself. Both a device error (1) and a line failure (-1) count as failed below.
    const int result = nSlot >= 0 ? port->DeleteProgram(static_cast<short>(nSlot)) : port->DeleteAllPrograms();
    if (result != 0) {
        CLocString failed;
        if (nSlot >= 0)
            failed.FormatRes(IDS_DELETE_FAILED, nSlot);
        else
            failed.LoadRes(IDS_DELETE_ALL_FAILED);
        sink.AppendLog(failed + "\n");
        sink.SetPos(50);
        sink.EnableOk(true);
    }
    // Starts from the status shown so far, so that the old value stays if the read does not
    // deliver a new one.
    short status = m_nStatus;
    port->ReadDirectory(&status);
    m_nStatus = status;
    // A new port starts with every slot at flag 255 and without a name, so a slot the read did not
    // fill appears blank and is not counted. The copy must precede FillGrid, which reads
    // m_pDirectory, and the release of the port that owns the source array.
    std::copy(port->GetDirectory(), port->GetDirectory() + kSlots, m_pDirectory);
    port.reset();
    FillGrid();
    if (m_nUsed == 0) {
        m_pDelete->setEnabled(false);
        m_pDeleteAll->setEnabled(false);
    }
    sink.SetPos(100);
    WaitPumping(500, true);
    sink.Close();
}
