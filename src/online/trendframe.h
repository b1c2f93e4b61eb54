// CTrendFrame: the child window that shows one trend recorder: the value panel on the
// left, the trend graph on the right, a toolbar and a communication status bar. Live
// trends are opened by the project document on the recorders of its online engine or
// simulation; trend files get a CTrendDoc. The recorder notifies the frame by posts.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pRecorder
// borrows the recorder it shows: one of an online engine or a simulation of the project,
// or a CTrendDoc's; the frame lets go of it in OnFrameDestroy. The recorder posts its
// notifications to the frame from whichever thread records; they are handled here.
// m_pGrafView and m_pTextView keep their names but are QPointers to the frame's two pane
// views (null once a view is gone).
#pragma once

#include "project/projectframe.h"
#include "ui/mdichildwndx.h"

#include <QPointer>

#include <string>
#include <vector>

class CCommStatusBar;
class CComboToolBar;
class CTrendGrafView;
class CTrendRecorder;
class CTrendTextView;

class CTrendFrame : public CMDIChildWndX, public CLiveTrendHook
{
    DECLARE_DYNCREATE(CTrendFrame)
public:
    static constexpr const char* kClassName = "WndCls:Vaskora:TrendFrame";
    static constexpr unsigned kResource = 367;
    static constexpr unsigned kToolBar = 412;
    static constexpr unsigned kIcon = 368;
    static constexpr unsigned kTitle = 62893;
    static constexpr unsigned kTitleChannel = 62894;
    static constexpr unsigned kTitleDevice = 62884;
    static constexpr unsigned kAskClear = 62921;
    static constexpr unsigned kAskApplyAll = 62910;
    static constexpr unsigned kHelpTopic = 1078;
    enum : unsigned {
        ID_TREND_SETTINGS = 32985,
        ID_TREND_APPLY = 32986,
        ID_TREND_CLEAR = 32988,
        ID_TREND_EXPORT = 32989,
        ID_HELP = 32895,
    };

    // The menu merges of a device type: (position, menu resource, submenu).
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
    };
    static std::vector<SMerge> MenuMerges(int nDeviceType);
    // Gives the project document the copy of a trend's settings that Apply Trend Settings
    // runs (at start-up).
    static void RegisterAsSettingsCopier();

    CTrendFrame();
    ~CTrendFrame() override;

    void SetRecorderInfo(int nIndex, const char* pszCycles, const char* pszSection);
    void SetLiveRecorderInfo(int nIndex, const CTrendRecorder& recorder) override;
    // A live trend of the device: its type picks the menus, a positive number is shown.
    void SetLiveDevice(int nDeviceType, int nDeviceNumber) override;
    void SetRecorder(CTrendRecorder* pRecorder) override;

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    void OnFrameDestroy() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    void OnSettings();
    void OnClear();
    void OnExportCsv();
    // The recorder was read from a file.
    bool IsFileTrend() const;

    CTrendRecorder* m_pRecorder = nullptr;
    int m_nDeviceType = 0;
    int m_nDeviceNumber = 0;
    bool m_bLiveSettings = false;
    int m_nRecorderIndex = -1;
    std::string m_strCycleList;
    std::string m_strSection;
    CComboToolBar* m_pToolBar = nullptr;
    CCommStatusBar* m_pStatusBar = nullptr;
    // The two pane views: named as pointers, held as QPointers (null once a view is gone).
    QPointer<CTrendGrafView> m_pGrafView;
    QPointer<CTrendTextView> m_pTextView;
};
