// CTextEntryDlg: a modal single-line text entry; the caller puts the proposed text into
// m_strText and reads the entered one after OK.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

enum : unsigned { IDD_TEXT_ENTRY = 260 };
enum : int { IDC_TEXT_ENTRY_EDIT = 1250 };

class CTextEntryDlg : public CDialog
{
public:
    static constexpr int kMaxChars = 80;

    explicit CTextEntryDlg(QWidget* pParent = nullptr);

    QString m_strText;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
