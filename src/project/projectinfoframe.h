// CProjectInfoFrame and CProjectInfoView: the project information of the current
// device's parameter set (name, user, version, description, creation and change dates)
// in a form that writes every edit back at once.
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set, given when the document opens the frame.
#pragma once

#include "ui/mdichildwndx.h"
#include "ui/view.h"

#include <vector>

class CParamSet;
class QLineEdit;
class QPlainTextEdit;

enum : unsigned { IDD_PROJECT_INFO = 268 };
enum : int {
    IDC_INFO_CREATED = 1151,
    IDC_INFO_CHANGED = 1152,
    IDC_INFO_DESCRIPTION = 1154,
    IDC_INFO_CLOSE = 1136,
    IDC_INFO_NAME = 1250,
    IDC_INFO_USER = 1589,
    IDC_INFO_VERSION = 1599,
};

class CProjectInfoFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CProjectInfoFrame)
public:
    static constexpr const char* kFrameName = "ProjectInfo";
    static constexpr const char* kClassName = "WndCls:Vaskora:ProjectInfoFrame";
    static constexpr unsigned kTitleId = 62889;
    static constexpr unsigned kDeviceTitleId = 62884;
    static constexpr unsigned kFrameIcon = 353;

    // One menu merge: the popup at nWhere takes the items of submenu nSub of menu nMenu.
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
    };
    // The merges of the window of a device of type nType (editions and the type-40
    // support from the options).
    static std::vector<SMerge> MenuMerges(int nType);

    CProjectInfoFrame();
    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;

    // The parameter set shown (set by the document after creation).
    CParamSet* m_pParamSet = nullptr;
};

class CProjectInfoView : public CView
{
    DECLARE_DYNCREATE(CProjectInfoView)
public:
    static constexpr unsigned kHelpTopic = 1030;
    static constexpr unsigned kCmdHelp = 32895;

    CProjectInfoView();
    void OnInitialUpdate() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pVersion = nullptr;
    QLineEdit* m_pCreated = nullptr;
    QLineEdit* m_pChanged = nullptr;
    QPlainTextEdit* m_pDescription = nullptr;

private:
    CParamSet* ParamSet() const;
    // Shows the set's values (the description only with bDescription).
    void Reload(bool bDescription);
    // A control changed: its text goes into the set and the document is modified.
    void TakeEdits();
    bool m_bLoading = false;
};
