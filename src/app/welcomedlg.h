// CWelcomeDlg: asks at start-up what to do: open a project, open the last one, start a
// new one (from the device selection, by the wizard, or as an empty function-block
// project when that template is used).
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

enum : unsigned {
    IDD_WELCOME = 295,
    IDD_WELCOME_40 = 310,
    IDS_WELCOME_CAPTION = 62897,
};
enum : int {
    IDC_WELCOME_OPEN = 1256,
    IDC_WELCOME_LAST = 1257,
    IDC_WELCOME_NEW = 1258,
    IDC_WELCOME_WIZARD = 1195,
    IDC_WELCOME_WIZARD_TEXT = 1603,
    IDC_WELCOME_NEW_40 = 1259,
};

class CWelcomeDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1024;

    explicit CWelcomeDlg(unsigned nTemplate = IDD_WELCOME, QWidget* pParent = nullptr);

    // Template 310 also offers the new function-block project.
    void SetTemplate(unsigned nTemplate);

    // 0 File Open, 1 the last project, 2 File New, 3 by the wizard, 4 new type-40 project.
    int m_nChoice = -1;
    bool m_bLastFile = false;
    bool m_bOffer40 = false;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    static constexpr int kRadioIds[5] = {IDC_WELCOME_OPEN, IDC_WELCOME_LAST, IDC_WELCOME_NEW, IDC_WELCOME_WIZARD,
                                         IDC_WELCOME_NEW_40};
};
