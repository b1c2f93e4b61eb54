// The application object of the doc/view layer: the last stop of command routing,
// owner of the document templates and the main frame pointer.
//
// GUI thread only. The application owns the document templates; m_pMainWnd borrows the
// main frame, which the program's application object makes and deletes (it clears this
// pointer then).
#pragma once

#include "ui/cmdtarget.h"
#include "ui/doctemplate.h"

#include <memory>
#include <string>
#include <vector>

class CDocument;
class CMDIFrameWnd;
class CMultiDocTemplate;

// Standard command ids of the framework.
enum : unsigned {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    AFX_IDS_IDLEMESSAGE = 57345,
    AFX_IDW_PANE_FIRST = 59648,
    AFX_IDW_TOOLBAR = 59392,
    AFX_IDW_STATUS_BAR = 59393,
};

class CWinApp : public CCmdTarget
{
public:
    // One application object at a time; it registers itself.
    CWinApp();
    ~CWinApp() override;

    static CWinApp* Instance();

    // The main window (set by start-up); may be null.
    CMDIFrameWnd* m_pMainWnd = nullptr;

    // Takes ownership.
    void AddDocTemplate(CMultiDocTemplate* pTemplate);
    std::vector<CMultiDocTemplate*> GetDocTemplates() const;

    // File New with the first template (the new document prepared by PrepareNewDocument).
    virtual void OnFileNew();
    // What File New gives the new document before it builds itself; none here.
    virtual CMultiDocTemplate::NewDocumentSetup PrepareNewDocument() { return nullptr; }
    // File New with the first template, the new document prepared by `setup` before it
    // builds itself; null when nothing was opened (or the open project refused to close).
    CDocument* NewDocument(const CMultiDocTemplate::NewDocumentSetup& setup);
    // File Open: a file of the first template's type, chosen through the registered file
    // choice, opened with OpenDocumentFile.
    virtual void OnFileOpen();
    // Opens a file with the first template; null when it failed or the open project
    // refused to close.
    virtual CDocument* OpenDocumentFile(const char* pszPath);
    // In single-project mode: asks every open document to save its changes and closes
    // them; false when one refuses (it stays open). Always true otherwise.
    bool CanCloseProject();
    // At most one project is open at a time.
    bool m_bSingleProject = false;
    // Asks every document to save; false when one refuses.
    bool SaveAllModified();
    // Closes every document of every template; false when a document refused to close
    // (it and the ones not reached yet stay open).
    bool CloseAllDocuments();
    // A document was opened or saved under this path; the base keeps no list.
    virtual void AddToRecentFileList(const std::string& path) { (void)path; }

private:
    std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
};

CWinApp* AfxGetApp();
CMDIFrameWnd* AfxGetMainWnd();
