// The document of the doc/view layer: data shown by one or more views in one or more
// child frames. It is a command target on the route view -> frame -> document, and
// carries the file commands Close, Save and Save As: a save asks for a path through the
// registered file choice when the document has none (or for Save As) and writes through
// OnSaveDocument, which derived documents implement.
//
// GUI thread only. The document lists its views without owning them (the views belong to
// their frames and leave the list when they go); m_pDocTemplate borrows the template
// that opened it, which the application keeps. A CHold borrows its document for its
// scope.
#pragma once

#include "ui/cmdtarget.h"

#include <cstdint>
#include <string>
#include <vector>

class CView;
class CMDIChildWnd;
class CMultiDocTemplate;

class CDocument : public CCmdTarget
{
public:
    CDocument();
    ~CDocument() override;

    const std::string& GetTitle() const { return m_strTitle; }
    // Sets the title and refreshes the titles of the document's frames.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }
    CMultiDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

    // Views in the order they were added.
    const std::vector<CView*>& GetViews() const { return m_views; }
    void AddView(CView* pView);
    // Removes the view; when it was the last one and m_bAutoDelete is set the document
    // closes itself (and is deleted, see OnChangedViewList). Returns true when the
    // document is gone.
    bool RemoveView(CView* pView);
    // After a view was added or removed: the base closes the document when its last view
    // went and m_bAutoDelete is set. Overrides call the base last.
    virtual void OnChangedViewList();
    // The child frames of the document's views, each once, in view order.
    std::vector<CMDIChildWnd*> GetFrames() const;
    void UpdateAllViews(CView* pSender, intptr_t lHint = 0);

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document to the file; the base has nothing to write (false).
    virtual bool OnSaveDocument(const std::string& path);
    // Empties the document's data (before new, open and close); the base holds none.
    virtual void DeleteContents();
    // Asks to save changes; true lets the close go on. The base asks nothing.
    virtual bool SaveModified();
    // Saves to pszPath, or to a path chosen through the file choice when it is null;
    // with bReplace the document takes the path and its file name as title.
    bool DoSave(const char* pszPath, bool bReplace = true);
    // The name the file choice proposes for a document without a path (the template's
    // extension is added): the base takes the title.
    virtual std::string GetProposedFileName() const { return m_strTitle; }
    // Save: to the document's path, or Save As when it has none.
    bool DoFileSave();
    // Close: asks to save changes, then closes.
    void OnFileClose();
    // True when pFrame may close (asks SaveModified before the last frame goes).
    virtual bool CanCloseFrame(CMDIChildWnd* pFrame);
    // Destroys every frame of the document and deletes it.
    virtual void OnCloseDocument();
    // Refreshes the frame titles after frames were added, hidden or removed.
    virtual void UpdateFrameCounts();

    // While one of the document's own operations runs (building it, changing its device,
    // saving), messages are dispatched: frames may close meanwhile. A hold keeps the
    // document until the operation has returned; a close asked for meanwhile, or the loss
    // of its last view, closes it after the current message.
    class CHold
    {
    public:
        explicit CHold(CDocument& doc);
        ~CHold();
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

    private:
        CDocument& m_doc;
    };
    bool IsHeld() const { return m_nHolds > 0; }
    // True (and the close remembered) when the document is held: the caller stops its
    // close, which runs once the hold has ended.
    bool DeferCloseWhileHeld();
    // The document still exists (it is not deleted yet).
    static bool IsAlive(const CDocument* pDoc);

    bool m_bAutoDelete = true;
    // The path was proposed, not chosen: the first save asks for the file (the file
    // choice confirms replacing) when a file of that path exists already.
    bool m_bConfirmReplace = false;

private:
    friend class CMultiDocTemplate;
    std::string m_strTitle;
    std::string m_strPathName;
    CMultiDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_views;
    bool m_bModified = false;
    bool m_bClosing = false;
    int m_nHolds = 0;
    bool m_bCloseWhenReleased = false;
};
