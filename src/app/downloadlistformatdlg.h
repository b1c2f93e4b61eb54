// CDownloadListFormatDlg: the choice of the download-list export format. The caller sets
// which entries are offered and the preselected format, and reads the chosen one after OK.
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/dialog.h"

class CDataComboBox;

enum : unsigned { IDD_DOWNLOAD_LIST_FORMAT = 245 };
enum : int {
    IDC_DOWNLOAD_LIST_FORMAT_COMBO = 1164,
    IDC_DOWNLOAD_LIST_FORMAT_LABEL = 4001,
};

class CDownloadListFormatDlg : public CDialog
{
public:
    explicit CDownloadListFormatDlg(QWidget* pParent = nullptr);

    CDataComboBox* m_combo = nullptr;
    int m_nFormat = 0; // in: preselected, out: chosen (-1 also when none is selected)
    // The entries offered: formats 0, 1, 2, 3 and -1 (XML parameter description).
    bool m_bEntry0 = false;
    bool m_bEntry1 = true;
    bool m_bEntry2 = true;
    bool m_bEntry3 = true;
    bool m_bEntryXml = true;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
