// CMainFrame: the program's main window. It owns the one toolbar, exchanged for the
// toolbar of the current device's family, and the status bar; sets the window title;
// answers the private messages of the project document and the child frames; and
// shows the readme once after start-up when the settings ask for it.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The
// application object makes the main frame and deletes it at the end.
#pragma once

#include <memory>

#include "appcore/ownstrings.h"
#include "ui/mdiframewndx.h"

#include <cstdint>
#include <string>

class QLabel;
class QStatusBar;
class QToolBar;

// Edition choices of the main frame (set from the application title at start-up).
struct CFrameEdition
{
    bool m_bArdomat = false;
    bool m_bHalvex = false;
    bool m_bTavu = true; // this build's title selects the Tavu edition
    bool m_bCoriel = false;
    bool m_bBrisa = false;
    bool m_bVkm400 = false;
    std::string m_strDeviceName1; // shown in the title while a frame is active (VKM-400)

    // The choices of the edition flags that start-up set in the options object.
    static CFrameEdition FromOptions();
};

enum : unsigned {
    ID_VIEW_OPTIONS = 32969,
    ID_HELP_CONTENTS = 32895,
    ID_HELP_README = 32905,
    ID_OPEN_TREND_FILE = 32984,
    ID_CLOSE_ACTIVE_CHILD = 33038,
    IDS_CLOSE_PROJECT = 62202,
    ID_GO_OFFLINE = 32786,
    WM_FILE_NEW_DIRECT = 0x7E9,
};

// Says that the settings could not be written, naming the file and the reason: on
// stderr and, unless bQuiet, in a message box. Says it once until a save succeeds
// again; false when the last save succeeded or the failure has been said before.
bool ReportSettingsNotSaved(bool bQuiet);

class QSocketNotifier;
namespace platform {
class CWindowEndpoint;
}

class CMainFrame : public CMDIFrameWndX
{
public:
    // The class of the main window's record.
    static constexpr const char* kWindowClass = "VaskoraMainFrame";

    explicit CMainFrame(const CFrameEdition& edition = CFrameEdition());
    ~CMainFrame() override;

    // Loads menu nIDResource, the first toolbar and the status bar; false on failure.
    bool Create(unsigned nIDResource);

    // The toolbar resource for a device type code in an edition (first matching rule).
    static unsigned SelectToolBar(int nTypeCode, const CFrameEdition& edition);

    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    void OnUpdateFrameTitle(bool bAddToTitle) override;
    // The language popup (placeholder 32908 first) lists the installed languages; the
    // recent-file items stand where the first of them stands in the template.
    void OnInitMenuPopup(QMenu* pMenu) override;

    QToolBar* GetToolBar() const { return m_pToolBar; }
    unsigned GetToolBarId() const { return m_nToolBarId; }
    QStatusBar* GetStatusBarWnd() const { return m_pStatusBar; }

    // The simulation's status-bar pane from the command route (the current project's
    // document answers it); run on a timer.
    void UpdateSimulationPane();
    static constexpr int kPaneUpdateMs = 250;

    // While held (a quiet batch run, whose projects come and go with every line), a new
    // title is not written to the window's record; the release writes the title the
    // frame was given last, once, when it differs from the record's.
    void HoldRecordTitle(bool bHold);

    // Starts the one-shot timer that shows the readme when "Settings"/"ReadMe" is 1.
    void StartReadmeTimer(int nMilliseconds = 2000);
    void OnReadmeTimer();

protected:
    // Exchanges the toolbar for the one of the type code; -1 when it cannot be loaded.
    intptr_t OnRefreshData(int nTypeCode);
    // The screen position beside a toolbar button (x low word, y high word).
    intptr_t OnGetButtonPos(unsigned nCmdId);
    // May the project close: 0 yes, -1 no. Without a project document the answer is 0.
    virtual intptr_t OnQueryCloseProject();
    // The close request: windows that relayout on resize see the program closing.
    void OnClose() override;

private:
    // The main window's record for other programs of the user (a batch job's controller,
    // the PLC tool coupling): published at Create, its title kept with the frame's.
    void PublishWindowRecord();
    void OnRecordMessage();
    void WriteRecordTitle(const std::string& title);

    CFrameEdition m_edition;
    std::unique_ptr<platform::CWindowEndpoint> m_pRecord;
    QSocketNotifier* m_pRecordNotifier = nullptr;
    // The title the record holds, and the one the frame was given last.
    std::string m_strRecordTitle, m_strFrameTitle;
    bool m_bRecordHeld = false;
    QToolBar* m_pToolBar = nullptr;
    unsigned m_nToolBarId = 0;
    QStatusBar* m_pStatusBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pSimulationPane = nullptr;
};
