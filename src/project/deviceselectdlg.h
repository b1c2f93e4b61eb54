// CDeviceSelectDlg: the choice of a device type and its hardware options before a
// device is created or its type is changed. The caller copies its descriptor into
// m_device and reads it back after OK.
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The grid
// borrows the dialog's descriptor.
#pragma once

#include "devmodel/devicetype.h"
#include "project/deviceselectgrid.h"
#include "ui/dialog.h"

enum : unsigned { IDD_DEVICE_SELECT = 240 };
enum : int { IDC_DEVICE_SELECT_GRID = 1166 };

class CDeviceSelectDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1027;

    explicit CDeviceSelectDlg(QWidget* pParent = nullptr);

    CDeviceSelectGrid* m_grid = nullptr;
    CDeviceType m_device;
    bool m_bFixedType = false;
    int m_nPresetType = -1;
    // The descriptor stands for a module inside a Sinta system (the module table's insert).
    bool m_bModuleMode = false;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
