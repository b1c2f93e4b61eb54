// CBrandDlg: asked once, at the first start: which device brands the user works with.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

enum : unsigned { IDD_BRAND = 428 };
enum : int {
    IDC_BRAND_JVK = 1664,
    IDC_BRAND_VUDA = 1665,
    IDC_BRAND_TAVU = 1666,
};

class CBrandDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1023;

    explicit CBrandDlg(QWidget* pParent = nullptr);

    bool m_bVuda = false;
    bool m_bJvk = true;
    bool m_bTavu = false;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
