// CMDIFrameWndX: the base of the main frame. It keeps its placement under
// "WindowPos.MainFrame" (restored on the first show, saved when destroyed), applies
// its window class name, and handles Window New and the tiling commands. Palette
// notifications are not needed with true colour and are left out.
//
// GUI thread only.
#pragma once

#include "ui/mdiframewnd.h"
#include "ui/windowsettings.h"

#include <string>

// Tiling flags of the MDI client.
enum : int { MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1 };

class CMDIFrameWndX : public CMDIFrameWnd
{
public:
    CMDIFrameWndX();
    ~CMDIFrameWndX() override;

    void SetWindowClassName(const char* pszName) { m_strClassName = pszName ? pszName : ""; }
    const std::string& GetWindowClassName() const { return m_strClassName; }
    CWindowSettings& GetWindowSettings() { return m_settings; }

    // Applies the window class name (as the widget's object name).
    virtual bool PreCreateWindow();

    // A new frame for the active document, shown at once.
    void OnWindowNew();
    // Tiles the visible child frames: MDITILE_VERTICAL side by side, MDITILE_HORIZONTAL
    // one below the other.
    void MDITile(int nFlags);
    void MDICascade();

protected:
    void OnShowWindow(bool bShow, unsigned nStatus) override;
    void OnDestroy() override;

private:
    std::string m_strClassName;
    CWindowSettings m_settings;
};

// The same placement memory for a plain (non-MDI) main window.
class CFrameWndX : public QMainWindow, public CSettingsFrame
{
public:
    CFrameWndX();
    CWindowSettings& GetWindowSettings() override { return m_settings; }
    // Shows the window; the first show restores the stored placement.
    void ShowWindow(int nCmdShow);

private:
    CWindowSettings m_settings;
};
