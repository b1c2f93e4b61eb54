// CTipDlg: the modeless tip of the day. Each "next tip" reads the line of the tip file
// at the stored position and moves the position behind it, from the start again after
// the last line. The object deletes itself when its window closes.
// GUI thread only. Its window deletes it when closed; the application only watches it
// through a QPointer (m_pTipDlg).
#pragma once

#include "ui/dialog.h"

#include <filesystem>
#include <string>

enum : unsigned { IDD_TIP = 290 };
enum : int {
    IDC_TIP_SHOW_AT_START = 1107,
    IDC_TIP_NEXT = 1252,
    IDC_TIP_TEXT = 1386,
};

class CTipDlg : public CDialog
{
public:
    explicit CTipDlg(QWidget* pParent = nullptr);

    // The tip file: "tipg.txt" in the program folder.
    static std::filesystem::path TipFile();
    // Reads the tip at "Tip"/"FilePos" (the first one after the last), stores the position
    // behind it and returns true; false, nothing changed, when the file cannot be read.
    static bool ReadNextTip(const std::filesystem::path& file, std::string& tip);

    // Shows the next tip in the text control.
    void OnNextTip();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override { OnCancel(); }
};
