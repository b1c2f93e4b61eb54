// CDeviceCompareDlg: the project's device type beside the connected device's when they
// differ, with the question whether to adapt the project (Yes/No) or an information only
// (Cancel). The caller sets the message and both descriptors.
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The grid
// borrows the two descriptors the dialog holds.
#pragma once

#include "devmodel/devicetype.h"
#include "project/deviceselectgrid.h"
#include "ui/dialog.h"

#include <string>

enum : unsigned { IDD_DEVICE_COMPARE = 239 };
enum : int { IDC_DEVICE_COMPARE_MESSAGE = 1246, IDC_DEVICE_COMPARE_GRID = 1166 };

class CDeviceCompareDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1075;

    explicit CDeviceCompareDlg(QWidget* pParent = nullptr);

    std::string m_strMessage;
    bool m_bQuestion = true;
    CDeviceType m_project;
    CDeviceType m_device;
    CDeviceSelectGrid* m_grid = nullptr;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
};
