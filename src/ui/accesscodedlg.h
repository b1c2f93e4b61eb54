// CAccessCodeDlg: asks for a device or project password (masked, filled up to 16
// characters), a numeric access code (at most four digits) or a plain text, optionally
// twice with the confirmation template.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

#include <string>

enum : unsigned { IDD_ACCESS_CODE = 271, IDD_ACCESS_CODE_CONFIRM = 305 };
enum : int { IDC_ACCESS_CODE = 1319, IDC_ACCESS_CODE_CONFIRM = 1320, IDC_ACCESS_CODE_INFO = 1321 };

class CAccessCodeDlg : public CDialog
{
public:
    static constexpr unsigned kHelpTopic = 1073;
    static constexpr int kMaxChars = 16;
    static constexpr int kCodeDigits = 4;
    // m_nMode: password, numeric code; any other value is plain text.
    static constexpr int kModePassword = 0;
    static constexpr int kModeNumeric = 1;

    explicit CAccessCodeDlg(QWidget* pParent = nullptr, unsigned nTemplateId = IDD_ACCESS_CODE);

    std::string m_strInfo;
    std::string m_strCode;
    std::string m_strConfirm;
    int m_nMode = kModeNumeric;
    bool m_bConfirm = false;
    // Window title by string id (62739 by default).
    unsigned m_nTitleId = 62739;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // Numeric mode: at most four characters and no character other than a digit.
    void FilterDigits(int nId);
    void SetInfo(const std::string& text);
};
