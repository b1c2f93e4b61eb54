// CModbusPortDlg and CProgramDirectoryDlg: the dialogs of the program-transfer port. The
// first asks for the line, address and network settings before a program transfer or a
// data-logger upload; the second shows the device's 64 program slots for choosing the
// program to read, the slot to write, or for deleting programs.
//
// GUI thread only; both live on the caller's stack. m_pDirectory borrows the caller's
// slot entries for the dialog's modal life.
#pragma once

#include "comm/interfacesettings.h"
#include "program/programport.h"
#include "ui/dialog.h"

#include <string>
#include <utility>
#include <vector>

class CVSFlexGridX;
class QCheckBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;

enum : unsigned { IDD_MODBUS_PORT = 421, IDD_PROGRAM_DIRECTORY = 422 };
enum : int {
    IDC_MODBUSPORT_GRID = 1166,
    IDC_MODBUSPORT_SCAN = 1670,
    IDC_MODBUSPORT_STATIC1 = 307,
    IDC_MODBUSPORT_STATIC2 = 319,
    IDC_MODBUSPORT_PROGRAM = 1157,
    IDC_MODBUSPORT_LOGGER = 1587,
    IDC_PROGDIR_GRID = 1166,
    IDC_PROGDIR_DELETE = 3,
    IDC_PROGDIR_DELETE_ALL = 4,
    IDC_PROGDIR_STATUS = 1654,
    IDC_PROGDIR_STATIC = 1669,
};

// The rows of the port dialog's table and what the port decides about them (Qt-free
// logic beside the dialog).
struct CModbusPortRows
{
    enum : int {
        ROW_INTERFACE = 0,
        ROW_EMPTY = 1,
        ROW_PORT = 2,
        ROW_PARITY = 3,
        ROW_STARTBITS = 4,
        ROW_DATABITS = 5,
        ROW_STOPBITS = 6,
        ROW_BAUD = 7,
        ROW_ADDRESS = 8,
        ROW_IPADDRESS = 9,
        ROW_TCPPORT = 10,
        kRows = 11,
    };
    bool visible[kRows] = {};
    bool editable[kRows] = {};

    // The states for a port; fixed values go into the record.
    void Decide(int nPort, CModbusPortSettings& record);
    // The list text of a scanned port's friendly name and its port number.
    static std::pair<int, std::string> PortEntry(const std::string& friendlyName);
    // The port list: the scanned ports (null: COM1 to COM8), then "Simulation" and Ethernet.
    static std::vector<std::pair<int, std::string>> PortList(const std::vector<std::string>* pScanned);
};

class CModbusPortDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1072;
    static constexpr int kMinAddress = 1;
    static constexpr int kMaxAddress = 247;

    explicit CModbusPortDlg(QWidget* pParent = nullptr);

    // Set by the caller from its mode (0 program transfer, 1 data logger).
    static constexpr int kModeProgram = 0;
    static constexpr int kModeLogger = 1;
    int m_bProgramMode = 0;
    int m_bLoggerMode = 0;
    // The caption's string id when the caller titles the dialog for its command (0: the
    // mode's caption).
    unsigned m_nCaptionId = 0;
    int m_nFront = 1;
    CModbusPortSettings m_front, m_bus;
    CModbusPortSettings* m_pCurrent = &m_front;
    std::string m_strIp;
    int m_nPurpose = 0;
    CVSFlexGridX* m_grid = nullptr;
    CModbusPortRows m_rows;

    // The mode as the callers give it.
    void SetMode(int nMode);
    int GetPort();
    // A grid edit of a row, as the grid reports it.
    void OnGridChanged(int nRow);

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGrid();
    void FillPortList();
    void Refresh();
    void FocusRow(int nRow);

    QCheckBox* m_pScan = nullptr;
    QRadioButton* m_pProgram = nullptr;
    QRadioButton* m_pLogger = nullptr;
    bool m_bSwitched = false; // the interface row was changed once
};

class CProgramDirectoryDlg : public CDialog
{
public:
    static constexpr int kSlots = CProgramPort::kSlots;

    explicit CProgramDirectoryDlg(QWidget* pParent = nullptr);

    // Set by the caller before the dialog runs.
    CProgramSlot* m_pDirectory = nullptr;
    int m_nMode = 0; // 1 read, 2 write, other manage
    short m_nStatus = 0;
    // The dialog's state.
    short m_nSelected = 0;
    short m_nUsed = 0;
    int m_nResult = 0;
    CVSFlexGridX* m_grid = nullptr;

    // The grid's selection changed (the grid's signal).
    void OnSelectionChanged();
    void OnDeleteOne();
    void OnDeleteAll();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGrid();
    void UpdateButtons();
    // Deletes (one slot, or all when nSlot < 0) behind the progress window and reads the
    // directory again.
    void RunDelete(int nSlot);

    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pDeleteAll = nullptr;
    QLineEdit* m_pStatus = nullptr;
    QLabel* m_pStatic = nullptr;
    bool m_bFilling = false;
};
