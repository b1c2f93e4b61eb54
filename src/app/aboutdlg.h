// CAboutDlg: the program's About box: the edition's template, the version line, and the
// way to the problem report.
// GUI thread only. It borrows the options (m_options, g_options), which outlive every
// dialog.
#pragma once

#include "ui/dialog.h"

#include <string>

class COptions;

// One template per edition (the same controls, each its own caption and texts).
enum : unsigned {
    IDD_ABOUT = 209,
    IDD_ABOUT_CORIEL = 210,
    IDD_ABOUT_BRISA = 211,
    IDD_ABOUT_ARDOMAT = 212,
    IDD_ABOUT_HALVEX = 213,
    IDD_ABOUT_HALVEX_EDIT = 214,
    IDD_ABOUT_EXPERT = 215,
    IDD_ABOUT_TAVU = 216,
    IDD_ABOUT_VKM400 = 417,
    IDD_ABOUT_TX38 = 429,
    IDD_ABOUT_PARDELL = 433,
};
enum : int {
    IDC_ABOUT_TEXT = 1104,
    IDC_ABOUT_PROBLEM_REPORT = 1325,
    IDC_ABOUT_VERSION = 1599,
};

class CAboutDlg : public CDialog
{
public:
    explicit CAboutDlg(const COptions& options, QWidget* pParent = nullptr);

    // The template of the edition (first matching edition in a fixed order).
    static unsigned TemplateFor(const COptions& options);

    // Runs the About box; its problem-report button closes it and runs the problem
    // report. Returns the About box's result.
    static int Run(const COptions& options, QWidget* pParent);

    // The file whose version is shown; empty: the program's own.
    std::string m_strVersionFile;

protected:
    void CreateControls() override;
    bool OnInitDialog() override;

private:
    const COptions& m_options;
};
