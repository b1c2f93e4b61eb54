// CTemplateSelectDlg: chooses the stored PLC file of the template folder that a new
// function-block project starts from.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <string>
#include <vector>

class CDataComboBox;

enum : unsigned { IDD_TEMPLATE_SELECT = 308, IDS_NO_TEMPLATE = 62543 };
enum : int { IDC_TEMPLATE_COMBO = 1385 };

class CTemplateSelectDlg : public CDialog
{
public:
    explicit CTemplateSelectDlg(int nType, QWidget* pParent = nullptr);

    int m_nType;
    int m_nChosen = -1;
    std::string m_strPath;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CDataComboBox* m_pCombo = nullptr;
    std::vector<std::string> m_files;
};
