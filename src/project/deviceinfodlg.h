// CDeviceInfoDlg: the identity of a connected device (type, options, software code,
// serial number, version) after an identification, read-only. The caller sets the
// descriptor.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set for the dialog's modal life; the grid borrows the
// dialog's descriptor.
#pragma once

#include "devmodel/devicetype.h"
#include "project/deviceselectgrid.h"
#include "ui/dialog.h"

class CParamSet;

enum : unsigned { IDD_DEVICE_INFO = 237 };
enum : int { IDC_DEVICE_INFO_GRID = 1166 };

class CDeviceInfoDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1071;

    explicit CDeviceInfoDlg(QWidget* pParent = nullptr);

    // Makes the identify command of every project show this dialog.
    static void RegisterAsDeviceInfo();

    CDeviceType m_device;
    CParamSet* m_pParamSet = nullptr;
    CDeviceSelectGrid* m_grid = nullptr;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
};
