// CProfileFrame: the MDI child window of the setpoint profile editor: the grids on the
// left, the chart on the right, a toolbar with the view list; it owns the current
// profile and files it as ".pfl" files, prints it and asks before unsaved changes go.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The frame
// owns the current profile (m_pProfile); its views and grids borrow it and are given the
// new one whenever it is replaced.
#pragma once

#include "project/unsavedworkhook.h"
#include "ui/combotoolbar.h"
#include "ui/mdichildwndx.h"

#include <memory>
#include <string>

class CProfile;
class CProgramPort;
class CProgramSlot;
class CProfileGraphView;
class CProfileGridView;

class CProfileFrame : public CMDIChildWndX, public CUnsavedWorkHook
{
    DECLARE_DYNCREATE(CProfileFrame)
public:
    enum : unsigned {
        ID_PROFILE_NEW = 33049,
        ID_PROFILE_OPEN = 33050,
        ID_PROFILE_SAVE = 33051,
        ID_PROFILE_PRINT = 33052,
        ID_PROFILE_PREVIEW = 33060,
        ID_PROFILE_SAVE_AS = 33061,
        ID_PROFILE_VIEW_LIST = 32976,
        ID_PROFILE_UPLOAD = 33057,
        ID_PROFILE_DOWNLOAD = 33058,
        ID_PROFILE_DIRECTORY = 33059,
        ID_HELP_TOPICS = 32895,
    };
    static constexpr unsigned kToolbar = 427;
    static constexpr unsigned kIcon = 350;
    static constexpr unsigned kHelpTopic = 1040;
    static constexpr unsigned kAskSave = 61699;
    static constexpr unsigned kAllFiles = 62201;
    // Prompt and tip of the zoom-out button: the whole profile.
    static constexpr unsigned IDS_PROFILE_WHOLE = 63379;

    CProfileFrame();
    ~CProfileFrame() override;

    // Asks whether to save a modified profile (a cell edit still open counts); false
    // means stop. Also the project's question before it closes.
    bool SaveModified() override;
    // The title's mark of a profile with unsaved changes.
    static constexpr const char* kModifiedMark = " *";
    // The menu merges: (position, menu resource, submenu).
    struct SMerge
    {
        int nWhere;
        unsigned nMenu;
        int nSub;
    };
    static std::vector<SMerge> MenuMerges();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    int OnFrameCreate(CCreateContext* pContext) override;
    // The chart's zoom-out reaches the chart whichever of the two views is active.
    bool OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI) override;
    void OnFrameClose() override;
    void OnFrameDestroy() override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;

    void OnNew();
    void OnOpen();
    bool OnSave();
    bool OnSaveAs();
    void OnPrint(bool bPreview);
    // Program transfers with the device (profileframe_transfer.cpp).
    void OnDownload();
    void OnUpload();
    void OnDirectory();
    // The port dialog and the progress window before a transfer (mode 0 download, 1 upload
    // and directory); false when the user cancelled.
    // The port dialog, then the progress window captioned with nTitleId, its title line
    // naming the command (nCommand's prompt).
    bool PortSetup(unsigned nTitleId, unsigned nCommand);
    // The device's directory read and shown in the dialog's mode (0 look, 1 upload, 2
    // download), as the dialog leaves it in pDirectory (kSlots slots); the slot chosen, or -1 when the
    // directory could not be read, the dialog was cancelled or only looked at.
    int RunDirectory(int nMode, CProgramSlot* pDirectory);
    // The profile into a program slot, and a program slot into the profile.
    bool DeviceWrite(short program, CProfile& profile);
    bool DeviceRead(short program, CProfile& profile);
    CProgramPort* GetPort() const { return m_pPort.get(); }

    CProfile* GetProfile() const { return m_pProfile.get(); }
    CProfileGridView* GetGridView() const { return m_pGridView; }
    CProfileGraphView* GetGraphView() const { return m_pGraphView; }
    CComboToolBar* m_pToolBar = nullptr;
    CDataComboBox* m_pViewCombo = nullptr;

private:
    void SetCurrentProfile(std::unique_ptr<CProfile> pProfile);
    void UseOwnZoomOutTexts();
    std::string FileFilter() const;

    std::unique_ptr<CProfile> m_pProfile;
    std::unique_ptr<CProgramPort> m_pPort;
    // The user let the profile go as the frame closes: asked once, not again while the
    // frame and its project go.
    bool m_bDropAgreed = false;
    CProfileGridView* m_pGridView = nullptr;
    CProfileGraphView* m_pGraphView = nullptr;
};
