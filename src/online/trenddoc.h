// CTrendDoc: the document of a trend text file opened from the main window: it owns the
// recorder that the file is read into, shown in a trend frame. Trend files are opened
// through a template of their own and never join the recent-file list.
// GUI thread only. The document owns the recorder read from the file (m_recorder); its
// trend frame borrows it and the document outlives its frames.
#pragma once

#include "online/trendrecorder.h"
#include "ui/document.h"

class CMDIFrameWnd;
class CMultiDocTemplate;

class CTrendDoc : public CDocument
{
    DECLARE_DYNCREATE(CTrendDoc)
public:
    static constexpr unsigned kResource = 367;
    static constexpr unsigned kOpenCommand = 32984;
    static constexpr unsigned kCannotOpen = 61733;
    static constexpr unsigned kReadError = 32892;
    static constexpr unsigned kFilter = 62912;

    CTrendDoc();
    bool OnOpenDocument(const std::string& path) override;
    void SetModifiedFlag(bool bModified = true) override { m_bStoredModified = bModified; }

    CTrendRecorder m_recorder;
    bool m_bStoredModified = false;

    // The template of recorded trends (document, trend frame, graph view).
    static CMultiDocTemplate& Template();
    // Opens a trend file through the template, made visible; null when it failed.
    static CDocument* OpenTrendFile(const std::string& path);
    // The main frame's command: the open dialog, then OpenTrendFile.
    static void OnOpenTrendFile();
    // Gives the main frame the command.
    static void RegisterCommand(CMDIFrameWnd& mainFrame);
};
