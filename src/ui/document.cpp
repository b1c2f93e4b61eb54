// Documents: views, frames, titles and closing.
#include "ui/document.h"

#include "devmodel/coreprompts.h"
#include "ui/doctemplate.h"
#include "ui/mdiframewnd.h"
#include "ui/mdichildwnd.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <unordered_map>

namespace {
// The documents that exist, each with a serial number: a close posted for later finds
// out whether its document is still there (and not another one at the same address).
std::unordered_map<const CDocument*, uint64_t>& LiveDocuments()
{
    // Made at first use, so it exists before the first document registers, whatever the order of
    // static initialisation.
    static std::unordered_map<const CDocument*, uint64_t> docs;
    return docs;
}
// Starts at 1, so the 0 that the map's operator[] gives a new entry is never a document's serial.
uint64_t g_nNextSerial = 1;
} // namespace

CDocument::CDocument()
{
    LiveDocuments()[this] = g_nNextSerial++;
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(nullptr); });
}

CDocument::~CDocument()
{
    LiveDocuments().erase(this);
    for (CView* pView : m_views)
        pView->m_pDocument = nullptr;
    // The template lists the document without owning it and would otherwise keep a dangling
    // pointer.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title)
{
    m_strTitle = title;
    UpdateFrameCounts();
    // The main window's title names the active child's document, this one perhaps.
    if (CMDIFrameWnd* pMain = AfxGetMainWnd(); pMain && !pMain->IsDestroyed())
        pMain->OnUpdateFrameTitle(true);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    // Runs before the new link is set, because RemoveView clears the view's document pointer. If
    // this was the other document's last view, that document may close and delete itself here.
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_views.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

bool CDocument::RemoveView(CView* pView)
{
    const auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return false;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    // Worked out before the call below, which may delete this document; no member may be read
    // after it. The condition has to stay the same as the one in OnChangedViewList.
    const bool bGoes = m_views.empty() && m_bAutoDelete && !m_bClosing && !IsHeld();
    OnChangedViewList();
    return bGoes;
}

void CDocument::OnChangedViewList()
{
    // A held document decides when its hold ends (it may have views again by then).
    if (m_views.empty() && m_bAutoDelete && !m_bClosing && !IsHeld())
        OnCloseDocument();
}

bool CDocument::IsAlive(const CDocument* pDoc)
{
    // Only the address is compared, never followed, so pDoc may point to a deleted document.
    return pDoc && LiveDocuments().count(pDoc) != 0;
}

bool CDocument::DeferCloseWhileHeld()
{
    if (!IsHeld())
        return false;
    m_bCloseWhenReleased = true;
    return true;
}

CDocument::CHold::CHold(CDocument& doc) : m_doc(doc)
{
    ++m_doc.m_nHolds;
}

CDocument::CHold::~CHold()
{
    // Holds nest; only the end of the outermost one decides about closing.
    if (--m_doc.m_nHolds > 0)
        return;
    // OnChangedViewList did nothing while the document was held, so the loss of the last view is
    // caught up here.
    const bool bLostViews = m_doc.m_views.empty() && m_doc.m_bAutoDelete && !m_doc.m_bClosing;
    if (!m_doc.m_bCloseWhenReleased && !bLostViews)
        return;
    m_doc.m_bCloseWhenReleased = false;
    // The operation's callers are still on the stack: the close runs after them.
    CDocument* pDoc = &m_doc;
    const uint64_t nSerial = LiveDocuments()[pDoc];
    QTimer::singleShot(0, QCoreApplication::instance(), [pDoc, nSerial] {
        // The lookup comes before any use of pDoc, which may be deleted by now: when no frame
        // could be made, the template's Open deletes the document right after its hold ends.
        const auto it = LiveDocuments().find(pDoc);
        if (it != LiveDocuments().end() && it->second == nSerial && !pDoc->IsHeld())
            pDoc->OnCloseDocument();
    });
}

std::vector<CMDIChildWnd*> CDocument::GetFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    for (CView* pView : m_views) {
        CMDIChildWnd* pFrame = pView->GetParentFrame();
        // Several views can share one frame, which is listed once; views without a frame or with
        // one that has no window add nothing.
        if (pFrame && pFrame->IsWindow() && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    return frames;
}

void CDocument::UpdateAllViews(CView* pSender, intptr_t lHint)
{
    // A copy is walked, so an OnUpdate that adds or removes views does not invalidate the loop.
    const auto views = m_views;
    for (CView* pView : views)
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint);
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    m_bModified = false;
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    // The base reads no file and does not call DeleteContents; loading is left to overrides.
    m_strPathName = path;
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const std::string&)
{
    // False makes DoSave stop before it changes the path, the title or the recent files.
    return false;
}

void CDocument::DeleteContents() {}

bool CDocument::SaveModified()
{
    return true;
}

bool CDocument::DoSave(const char* pszPath, bool bReplace)
{
    std::string path = pszPath ? pszPath : "";
    if (path.empty()) {
        // The template's file type: "<filter name>\n<extension>" in its strings 3 and 4.
        std::string filter, ext;
        if (m_pDocTemplate) {
            ext = m_pDocTemplate->GetDocString(4);
            // With the strings "Text files" and ".txt" this gives "Text files|*.txt|".
            if (!ext.empty())
                filter = m_pDocTemplate->GetDocString(3) + "|*" + ext + "|";
        }
        std::string proposed = m_strPathName;
        if (proposed.empty()) {
            proposed = GetProposedFileName();
            // "Untitled 1" becomes "Untitled 1.txt", and "report.v2" becomes "report.v2.txt",
            // since ".v2" is not the template's extension.
            if (!ext.empty() && std::filesystem::path(proposed).extension() != ext)
                proposed += ext;
        }
        CCorePrompts* pPrompts = GetCorePrompts();
        // A cancelled choice, an empty path or no registered prompts end the save with nothing
        // written.
        if (!pPrompts || !pPrompts->ChooseSaveFile(filter, ext, proposed, path) || path.empty())
            return false;
        // Only a name without an extension gets one; a chosen "notes.bak" stays as it is.
        if (!ext.empty() && std::filesystem::path(path).extension().empty())
            path += ext;
    }
    if (!OnSaveDocument(path))
        return false;
    // Without bReplace only a copy is written: the document keeps its path and title.
    if (bReplace) {
        m_strPathName = path;
        m_bConfirmReplace = false;
        SetTitle(std::filesystem::path(path).filename().string());
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(path);
    }
    return true;
}

bool CDocument::DoFileSave()
{
    std::error_code ec;
    // The error_code overload does not throw; if the check itself fails it counts as not existing,
    // and the save goes straight to the path.
    if (m_bConfirmReplace && !m_strPathName.empty() && std::filesystem::exists(m_strPathName, ec))
        return DoSave(nullptr);
    return DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str());
}

void CDocument::OnFileClose()
{
    // SaveModified is asked whatever IsModified says; false leaves the document open.
    if (!SaveModified())
        return;
    OnCloseDocument();
}

bool CDocument::CanCloseFrame(CMDIChildWnd* pFrame)
{
    const auto frames = GetFrames();
    for (CMDIChildWnd* pOther : frames)
        if (pOther != pFrame)
            return true; // another frame keeps the document open
    // pFrame is the last frame here, and an unmodified document closes without a question.
    return !IsModified() || SaveModified();
}

void CDocument::OnCloseDocument()
{
    if (m_bClosing || DeferCloseWhileHeld())
        return;
    // Set before the frames go: their views leave through RemoveView, and losing the last one
    // would otherwise start a second close.
    m_bClosing = true;
    for (CMDIChildWnd* pFrame : GetFrames())
        pFrame->DestroyWindow();
    // Views without a frame (none in practice) just let go of the document.
    for (CView* pView : m_views)
        pView->m_pDocument = nullptr;
    m_views.clear();
    // Called before the delete, since a virtual call from the base destructor would no longer
    // reach an override.
    DeleteContents();
    // The document must have been made with new, and callers must not touch it after this returns.
    delete this;
}

void CDocument::UpdateFrameCounts()
{
    for (CMDIChildWnd* pFrame : GetFrames())
        pFrame->OnUpdateFrameTitle(true);
}
