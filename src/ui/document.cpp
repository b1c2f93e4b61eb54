// Documents: views, frames, titles and closing.
#include "ui/document.h"

#include "ui/doctemplate.h"
#include "ui/mdichildwnd.h"
#include "ui/view.h"

#include <algorithm>

CDocument::CDocument() = default;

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
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

bool CDocument::RemoveView(CView* pView)
{
    const auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return false;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    if (m_views.empty() && m_bAutoDelete && !m_bClosing) {
        OnCloseDocument();
        return true;
    }
    return false;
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

bool CDocument::SaveModified()
{
    return true;
}

bool CDocument::CanCloseFrame(CMDIChildWnd* pFrame)
{
    const auto frames = GetFrames();
    for (CMDIChildWnd* pOther : frames)
        if (pOther != pFrame)
            return true; // another frame keeps the document open
    return !m_bModified || SaveModified();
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
    delete this;
}

void CDocument::UpdateFrameCounts()
{
    for (CMDIChildWnd* pFrame : GetFrames())
        pFrame->OnUpdateFrameTitle(true);
}
