// CWindowSettings: the object every frame holds to save and restore its placement
// ("WindowPos.<name>" in section "WindowSettings"), its visibility, and its optional
// static splitter with the views in its panes. Also the placement helpers of plain
// windows (SaveWindowPos / RestoreWindowPos).
//
// GUI thread only. It borrows its frame (m_pFrame, the frame that holds this object) and
// the splitter it made in that frame (m_pSplitter, a child of the frame).
#pragma once

#include "ui/view.h"
#include "ui/windowplacement.h"

#include <string>

class QWidget;
class CPersistSplitterWnd;

class CWindowSettings
{
public:
    explicit CWindowSettings(const char* pszName = "");
    virtual ~CWindowSettings();

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    bool IsVisible() const { return m_bVisible; }
    bool IsFirstShow() const { return m_bFirstShow; }

    // Writes the placement under "WindowPos.<name>" (nothing before the first show).
    void SavePlacement(QWidget* pFrame);
    // On the first show only: applies the stored placement; a frame numbered above 1
    // keeps its own (cascaded) position and takes only the stored size.
    void RestorePlacement(QWidget* pFrame, bool bShow, unsigned nStatus, int nFrameNumber);
    void SaveVisible(QWidget* pFrame);
    // Sets the visible flag; true also shows and activates the frame.
    void SetVisible(QWidget* pFrame, bool bVisible);
    void InitialUpdate(QWidget* pFrame, CDocument* pDoc);

    bool CreateSplitter(QWidget* pFrame, int nRows, int nCols);
    CPersistSplitterWnd* GetSplitter() const { return m_pSplitter; }
    QWidget* GetPane(int nRow, int nCol) const;
    // Creates the view of a pane, or replaces the view that is there.
    bool CreateView(const CRuntimeClass* pViewClass, CCreateContext* pContext, int nRow, int nCol, int cx, int cy);

private:
    bool m_bVisible = true;
    std::string m_strName;
    QWidget* m_pFrame = nullptr;
    CPersistSplitterWnd* m_pSplitter = nullptr;
    CCreateContext m_context;
    bool m_bFirstShow = true;
};

// Frames whose settings name a splitter inside them takes (the MDI child base and
// the plain frame base).
class CSettingsFrame
{
public:
    virtual ~CSettingsFrame() = default;
    virtual CWindowSettings& GetWindowSettings() = 0;
};

// The placement of a frame window (child frame or top-level window) and its inverse;
// SetWindowPlacement applies the rectangle only, never the show command.
bool GetWindowPlacement(QWidget* pWnd, WINDOWPLACEMENT& wp);
void SetWindowPlacement(QWidget* pWnd, const WINDOWPLACEMENT& wp);
// Shows a frame window with a show command (child frames and main frames report their
// show step; other widgets are simply shown).
void ShowFrameWindow(QWidget* pWnd, int nCmdShow);

// Plain windows (dialogs): "WindowPos.<name>" = left, top, width, height.
bool SaveWindowPos(QWidget* pWnd, const char* pszName);
bool RestoreWindowPos(QWidget* pWnd, const char* pszName);
