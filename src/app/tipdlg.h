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

    // The tip file of the interface language ('G' German, else English) in the program
    // folder: "tipg.txt", or "tipe.txt" for English where it is installed.
    static std::filesystem::path TipFile(char language);
    // The setting of the file's next position in section "Tip": "FilePos", for the
    // English file "FilePosE".
    static const char* PositionKey(const std::filesystem::path& file);
    // Reads the tip at the file's position (the first one after the last), stores the
    // position behind it and returns true; false, nothing changed, when the file cannot
    // be read.
    static bool ReadNextTip(const std::filesystem::path& file, std::string& tip);

    // Shows the next tip in the text control.
    void OnNextTip();

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override { OnCancel(); }
};
