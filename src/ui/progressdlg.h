// CProgressDlg: the modeless progress and log window of long operations on the GUI
// thread (caption, title line, info line, "n / m" counter, progress bar, log, OK). While
// it is open its parent window is disabled; its own setters pump messages so that the
// program stays alive. The two global instances are the program's progress sinks:
// g_progressDlg (device connections, transfers, batch) and g_progressDlg2 (program port,
// data-logger upload, port enumeration). Their windows exist only between Show and
// close, always after the application object, so the objects may be globals.
//
// GUI thread only: its setters pump messages, and core code reports through it only from
// the GUI thread; PostLog alone may be called from any thread. m_pWnd and m_pParent keep
// their names as pointers but are QPointers: null once the window they point to is gone.
#pragma once

#include "appcore/locstring.h"
#include "platform/progresssink.h"

#include <QColor>
#include <QPointer>

#include <chrono>
#include <memory>
#include <string>

class QDialog;
class QWidget;

// Control ids of the progress templates (264, 265).
enum : int {
    IDC_PROGRESS_BAR = 1328,
    IDC_PROGRESS_TITLE = 1549,
    IDC_PROGRESS_LOG = 1246,
    IDC_PROGRESS_INFO = 1487,
    IDC_PROGRESS_COUNTER = 1570,
    IDC_PROGRESS_OK = 1,
};

class CProgressDlg : public platform::CProgressSink
{
public:
    CProgressDlg();
    ~CProgressDlg() override;
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // Opens the window from template 264 or 265 over pParent (null: the main window).
    // On an open dialog only empties the counter and returns false.
    bool Show(unsigned nTemplateId, QWidget* pParent);
    bool Show(unsigned nTemplateId) override { return Show(nTemplateId, nullptr); }
    // Destroys the window (the parent is enabled again when it was before Show).
    void Close() override;
    bool IsOpen() const override { return !m_pWnd.isNull(); }
    QDialog* GetWindow() const { return m_pWnd.data(); }

    void SetCaption(const std::string& text) override { m_strCaption = text; }
    void SetTitle(const std::string& text) override { m_strTitle = text; }
    // The info line is also put on an open window at once: a caller says there how the
    // operation ended, with the bar and the log left as they are.
    void SetInfo(const std::string& text) override;
    void SetRange(int nMin, int nMax, int nStep) override;
    // Stores the position; an active bar shows it and one pending message is dispatched
    // for the first position of a range, for its end, and otherwise at most every 50 ms.
    void SetPos(int nPos) override;
    int StepIt() override;
    bool SetBarActive(bool bActive) override;
    void SetCounter(int n, int nTotal) override;
    void AppendLog(const std::string& text) override;
    void AppendLogRes(unsigned nId) override;
    // From another thread the text is queued to the GUI thread and appended there.
    void PostLog(const std::string& text) override;
    void SetLogText(const std::string& text) override;
    void SetLogTextRes(unsigned nId);
    void EnableOk(bool bEnable) override;
    void SetOkCaption(const std::string& text) override;
    std::string GetLastMessage() const override { return m_strLastMessage; }
    // The log control's text; empty while no window is open.
    std::string GetLogText() const;
    // Puts caption, title, info and colours on the window and the bar back to the minimum.
    void Refresh() override;

    int GetPos() const { return m_nPos; }
    int GetResult() const { return m_nResult; }

    // Dispatches every pending message of the thread.
    static void PumpMessages();
    // Quiet mode creates the window hidden; batch mode skips the pumping at Show.
    static void SetQuietMode(bool bQuiet);
    static void SetBatchMode(bool bBatch);
    // Installs the GUI pump hook (waits and progress windows dispatch Qt's events).
    static void InstallPumpHook();
    // Installs the pump hook and registers both globals as the program's sinks.
    static void InstallGlobalSinks();

    // Public texts, set by callers before Show or Refresh.
    std::string m_strCaption;
    CLocString m_strTitle;
    CLocString m_strInfo;
    std::string m_strOkCaption = "OK";
    std::string m_strLastMessage;
    QColor m_crLogText; // invalid = the system's window-text colour
    QColor m_crLogBack; // invalid = the system's window colour

private:
    friend class CProgressWnd;
    void OnWindowDestroyed();
    void OnShownAgain();
    void OnMinimized();
    void OnButton(int nResult);

    // Named as pointers, held as QPointers: null once the window is gone.
    QPointer<QDialog> m_pWnd;
    QPointer<QWidget> m_pParent;
    bool m_bParentWasEnabled = false;
    int m_nMin = 0, m_nMax = 100, m_nStep = 1;
    int m_nPos = 0;
    int m_nLastStepPos = 0;
    bool m_bBarActive = true;
    // When SetPos last moved the bar and dispatched (none yet since the last Refresh).
    static constexpr int kShowIntervalMs = 50;
    bool m_bPosShown = false;
    std::chrono::steady_clock::time_point m_tPosShown;
    int m_nResult = 0;
    // Lives as long as the object: a text posted from another thread is dropped once it
    // is gone.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};

extern CProgressDlg g_progressDlg;
extern CProgressDlg g_progressDlg2;
