// CDeviceChooserDlg: picks one device of a multi-device project file (its section path),
// listing the devices by number and type.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <string>
#include <utility>
#include <vector>

class CVyArchive;
class CVSFlexGridX;

enum : unsigned { IDD_DEVICE_CHOOSER = 250 };
enum : int { IDC_DEVICE_CHOOSER_GRID = 1166 };

class CDeviceChooserDlg : public CDialog
{
public:
    explicit CDeviceChooserDlg(QWidget* pParent = nullptr);

    // Lists the devices of the archive and runs the dialog. Returns the chosen device's
    // index (0 without further devices, -1 when cancelled); `path` is the chosen device's
    // section. A device the count names but the file lacks is left out.
    int LoadDevices(CVyArchive& ar, std::string& path, bool bSkipFirst);
    // The listing alone (number and type text of every device found).
    void ListDevices(CVyArchive& ar, bool bSkipFirst);

    bool m_bSkipFirst = true;
    int m_nResult = -1;
    std::vector<std::pair<int, std::string>> m_devices;
    CVSFlexGridX* m_grid = nullptr;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnCurrentRow(int nRow);
};
