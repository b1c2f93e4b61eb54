// Documents: views, frames, titles and closing.
#include "ui/document.h"

#include "devmodel/coreprompts.h"
#include "ui/doctemplate.h"
#include "ui/mdiframewnd.h"
#include "ui/mdichildwnd.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <algorithm>
#include <filesystem>

CDocument::CDocument()
{
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(nullptr); });
}

CDocument::~CDocument()
{
    for (CView* pView : m_views)
        pView->m_pDocument = nullptr;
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
    const bool bGoes = m_views.empty() && m_bAutoDelete && !m_bClosing;
    OnChangedViewList();
    return bGoes;
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && m_bAutoDelete && !m_bClosing)
        OnCloseDocument();
}

std::vector<CMDIChildWnd*> CDocument::GetFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    for (CView* pView : m_views) {
        CMDIChildWnd* pFrame = pView->GetParentFrame();
        if (pFrame && pFrame->IsWindow() && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    return frames;
}

void CDocument::UpdateAllViews(CView* pSender, intptr_t lHint)
{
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
    m_strPathName = path;
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const std::string&)
{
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
            if (!ext.empty())
                filter = m_pDocTemplate->GetDocString(3) + "|*" + ext + "|";
        }
        std::string proposed = m_strPathName;
        if (proposed.empty()) {
            proposed = m_strTitle;
            if (!ext.empty() && std::filesystem::path(proposed).extension() != ext)
                proposed += ext;
        }
        CCorePrompts* pPrompts = GetCorePrompts();
        if (!pPrompts || !pPrompts->ChooseSaveFile(filter, ext, proposed, path) || path.empty())
            return false;
        if (!ext.empty() && std::filesystem::path(path).extension().empty())
            path += ext;
    }
    if (!OnSaveDocument(path))
        return false;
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
    if (m_bConfirmReplace && !m_strPathName.empty() && std::filesystem::exists(m_strPathName, ec))
        return DoSave(nullptr);
    return DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str());
}

void CDocument::OnFileClose()
{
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
    return !IsModified() || SaveModified();
}

void CDocument::OnCloseDocument()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    for (CMDIChildWnd* pFrame : GetFrames())
        pFrame->DestroyWindow();
    // Views without a frame (none in practice) just let go of the document.
    for (CView* pView : m_views)
        pView->m_pDocument = nullptr;
    m_views.clear();
    DeleteContents();
    delete this;
}

void CDocument::UpdateFrameCounts()
{
    for (CMDIChildWnd* pFrame : GetFrames())
        pFrame->OnUpdateFrameTitle(true);
}
