// CInterfaceDlg: the choice of how a device is reached before a transfer, an
// identification or going online: family, front or bus interface, port, line settings,
// device address, module index, Ethernet address, fieldbus cards, and the options of the
// transfer. The decisions are CInterfaceSetup's; this is its window.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the set of the device being transferred, for the dialog's modal life.
#pragma once

#include "comm/interfacesetup.h"
#include "ui/dialog.h"

#include <map>
#include <string>

class CParamSet;
class CVSFlexGridX;
class QCheckBox;
class QComboBox;
class QRadioButton;

enum : unsigned { IDD_INTERFACE = 230 };
enum : int {
    IDC_INTERFACE_GRID = 1166,
    IDC_INTERFACE_SCAN = 1670,
    IDC_INTERFACE_XCORR = 1620,
    IDC_INTERFACE_COMPARA = 1146,
    IDC_INTERFACE_DIAGNOSE = 1145,
    IDC_INTERFACE_DOWNLOAD = 1157,
    IDC_INTERFACE_UPLOAD = 1587,
    IDC_INTERFACE_PROGRAM = 1327,
};

class CInterfaceDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1072;

    explicit CInterfaceDlg(QWidget* pParent = nullptr);

    // Set by the caller before the dialog runs.
    CParamSet* m_pParamSet = nullptr;
    CDeviceType m_device;
    bool m_bWriteMode = false;
    bool m_bReadMode = false;
    bool m_bShowDiagnose = false;
    bool m_bHideComPara = false;
    bool m_bHideXcorrPara = false;
    int m_nDirection = 0; // 0 download, 1 upload
    // The settings and the chosen record after OK.
    CInterfaceSetup m_setup;
    CInterfaceSettings m_result;
    CVSFlexGridX* m_grid = nullptr;

    // The port selected in the grid.
    int GetPort();
    // The rows as the setup decides them for the selected port.
    void Refresh();
    // A grid edit of a row, as the grid reports it.
    void OnGridChanged(int nRow);

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGrid();
    // The card rows from the slot of a PROFIBUS port, and back into it.
    void FillCardRows(int nPort);
    void TakeCardRows(int nPort);
    void ShowDirection();
    void FocusRow(int nRow);
    // The card rows' lists from the card list file; the slot's own choice stays listed.
    void FillCardLists(const CCardSlot& card);

    QCheckBox* m_pScan = nullptr;
    QCheckBox* m_pXcorr = nullptr;
    QCheckBox* m_pComPara = nullptr;
    QCheckBox* m_pDiagnose = nullptr;
    QRadioButton* m_pDownload = nullptr;
    QRadioButton* m_pUpload = nullptr;
    QComboBox* m_pProgram = nullptr;
    COptionBoxes m_boxes;
    // The address text typed for each record while the dialog is open, valid or not, so
    // that switching the interface back shows it again.
    std::map<const CInterfaceSettings*, std::string> m_typedIp;
};
