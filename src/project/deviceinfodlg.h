// CDeviceInfoDlg: the identity of a connected device (type, options, software code,
// serial number, version) after an identification, read-only. The caller sets the
// descriptor and, for a Sinta coupler, the module list read from it: then the dialog
// shows its second form with the modules below the device.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set for the dialog's modal life; the grid borrows the
// dialog's descriptor.
#pragma once

#include "devmodel/devicetype.h"
#include "project/deviceselectgrid.h"
#include "ui/dialog.h"

class CParamSet;
class CSintaModuleGrid;
class CSintaModuleList;

enum : unsigned { IDD_DEVICE_INFO = 237, IDD_DEVICE_INFO_MODULES = 238 };
enum : int { IDC_DEVICE_INFO_GRID = 1166, IDC_DEVICE_INFO_MODULES = 1170 };

class CDeviceInfoDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1071;

    explicit CDeviceInfoDlg(QWidget* pParent = nullptr);

    // Makes the identify command of every project show this dialog.
    static void RegisterAsDeviceInfo();
    // The modal loop, in the form with the module grid when a module list is attached.
    int DoModal();

    CDeviceType m_device;
    CParamSet* m_pParamSet = nullptr;
    CSintaModuleList* m_pModuleList = nullptr;
    CDeviceSelectGrid* m_grid = nullptr;
    CSintaModuleGrid* m_moduleGrid = nullptr;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
};
