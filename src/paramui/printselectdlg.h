// CPrintSelectDlg: the choice of the sections of a project printout: a multiple-selection
// list of the sections the device offers, preselected from the last choice (profile
// section "PrintSelect", "Item.<identifier>", missing counts as selected); OK is enabled
// while at least one section is selected. m_aSections: the offered sections in, the
// chosen ones out (after OK).
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <cstdint>
#include <vector>

class QListWidget;
class QPushButton;

enum : unsigned { IDD_PRINT_SELECT = 262 };
enum : int {
    IDC_PRINT_SELECT_LIST = 1338,
    IDC_PRINT_SELECT_LABEL = 4001,
};

class CPrintSelectDlg : public CDialog
{
public:
    explicit CPrintSelectDlg(QWidget* pParent = nullptr);

    static std::string ProfileKey(uint32_t id);
    void OnSelChange();

    QListWidget* m_list = nullptr;
    std::vector<uint32_t> m_aSections;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
