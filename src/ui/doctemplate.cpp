// Document templates: documents and frames created by class name.
#include "ui/doctemplate.h"

#include "appcore/uilibrary.h"
#include "ui/document.h"
#include "ui/mdichildwnd.h"
#include "ui/mdiframewnd.h"
#include "ui/view.h"
#include "ui/winapp.h"

#include <QPointer>

#include <algorithm>

CMultiDocTemplate::CMultiDocTemplate(unsigned nIDResource, const CRuntimeClass* pDocClass,
                                     const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    for (CDocument* pDoc : m_docs)
        pDoc->m_pDocTemplate = nullptr;
}

const CMenuTemplate& CMultiDocTemplate::GetSharedMenu()
{
    if (!m_bMenuLoaded) {
        m_menu.Load(m_nIDResource);
        m_bMenuLoaded = true;
    }
    return m_menu;
}

std::string CMultiDocTemplate::GetDocString(int n) const
{
    const std::string text = LoadResString(m_nIDResource);
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

CDocument* CMultiDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CCmdTarget* pObject = m_pDocClass->CreateObject();
    auto* pDoc = dynamic_cast<CDocument*>(pObject);
    if (!pDoc) {
        delete pObject;
        return nullptr;
    }
    AddDocument(pDoc);
    return pDoc;
}

CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument* pDoc, CMDIChildWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CCmdTarget* pObject = m_pFrameClass->CreateObject();
    auto* pFrame = dynamic_cast<CMDIChildWnd*>(pObject);
    if (!pFrame) {
        delete pObject;
        return nullptr;
    }
    if (!pFrame->LoadFrame(m_nIDResource, 0, AfxGetMainWnd(), &context))
        return nullptr; // a failed frame deletes itself
    return pFrame;
}

void CMultiDocTemplate::InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, bool bMakeVisible)
{
    if (pFrame)
        pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDoc)
{
    std::string name = GetDocString(1);
    if (name.empty())
        name = "Untitled";
    pDoc->SetTitle(name + " " + std::to_string(++m_nUntitledCount));
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* pszPath, bool bMakeVisible)
{
    if (!pszPath || !*pszPath)
        return OpenNewDocument(nullptr, bMakeVisible);
    return Open(pszPath, nullptr, bMakeVisible);
}

CDocument* CMultiDocTemplate::OpenNewDocument(const NewDocumentSetup& setup, bool bMakeVisible)
{
    return Open(nullptr, setup, bMakeVisible);
}

CDocument* CMultiDocTemplate::Open(const char* pszPath, const NewDocumentSetup& setup, bool bMakeVisible)
{
    CDocument* pDoc = CreateNewDocument();
    if (!pDoc)
        return nullptr;
    QPointer<CMDIChildWnd> pFrame;
    bool bFrameMade = false;
    bool ok = false;
    {
        // The document stays while it is built: a failed frame must not take it with it,
        // nor must frames that close while the building dispatches messages (the progress
        // window), nor a close asked for meanwhile.
        const CDocument::CHold hold(*pDoc);
        pFrame = CreateNewFrame(pDoc, nullptr);
        bFrameMade = pFrame != nullptr;
        if (bFrameMade) {
            if (!pszPath || !*pszPath) {
                SetDefaultTitle(pDoc);
                if (setup)
                    setup(*pDoc);
                ok = pDoc->OnNewDocument();
            } else {
                ok = pDoc->OnOpenDocument(pszPath);
                if (ok) {
                    std::string title = pszPath;
                    const size_t slash = title.find_last_of('/');
                    if (slash != std::string::npos)
                        title.erase(0, slash + 1);
                    pDoc->SetTitle(title);
                }
            }
        }
    }
    if (!bFrameMade) {
        delete pDoc;
        return nullptr;
    }
    // A failed build, or every window of the document closed while it was built: the
    // document closes and is not shown.
    if (!ok || pDoc->GetFrames().empty()) {
        pDoc->OnCloseDocument();
        return nullptr;
    }
    // The frame made here may have gone, or be about to go (the document replaced it by
    // windows of its own); only a frame that stays gets its initial update.
    if (pFrame && pFrame->IsWindow() && !pFrame->IsClosing())
        InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    if (!pDoc || std::find(m_docs.begin(), m_docs.end(), pDoc) != m_docs.end())
        return;
    m_docs.push_back(pDoc);
    pDoc->m_pDocTemplate = this;
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), pDoc), m_docs.end());
    if (pDoc && pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}
