// The application object: templates, File New, Exit, closing all documents.
#include "ui/winapp.h"

#include "devmodel/coreprompts.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdiframewnd.h"
#include "ui/printsetup.h"

#include <algorithm>

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp()
{
    g_pApp = this;
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnUpdateCommand(ID_FILE_NEW, [this](CCmdUI& ui) { ui.Enable(!m_templates.empty()); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnUpdateCommand(ID_FILE_OPEN, [this](CCmdUI& ui) { ui.Enable(!m_templates.empty()); });
    // The printer set-up: its choice serves every later print and preview.
    OnCommand(ID_FILE_PRINT_SETUP, [this] { CPrintSetup::Instance().DoModal(m_pMainWnd); });
    OnCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd)
            m_pMainWnd->close();
    });
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* CWinApp::Instance()
{
    return g_pApp;
}

void CWinApp::AddDocTemplate(CMultiDocTemplate* pTemplate)
{
    if (pTemplate)
        m_templates.emplace_back(pTemplate);
}

std::vector<CMultiDocTemplate*> CWinApp::GetDocTemplates() const
{
    std::vector<CMultiDocTemplate*> out;
    for (const auto& t : m_templates)
        out.push_back(t.get());
    return out;
}

void CWinApp::OnFileNew()
{
    NewDocument(PrepareNewDocument());
}

CDocument* CWinApp::NewDocument(const CMultiDocTemplate::NewDocumentSetup& setup)
{
    if (m_templates.empty() || !CanCloseProject())
        return nullptr;
    return m_templates.front()->OpenNewDocument(setup, true);
}

void CWinApp::OnFileOpen()
{
    if (m_templates.empty())
        return;
    CMultiDocTemplate* pTemplate = m_templates.front().get();
    const std::string ext = pTemplate->GetDocString(4);
    std::string filter;
    if (!ext.empty())
        filter = pTemplate->GetDocString(3) + "|*" + ext + "|";
    CCorePrompts* pPrompts = GetCorePrompts();
    std::string path;
    if (!pPrompts || !pPrompts->ChooseOpenFile(filter, ext, std::string(), path) || path.empty())
        return;
    OpenDocumentFile(path.c_str());
}

CDocument* CWinApp::OpenDocumentFile(const char* pszPath)
{
    if (m_templates.empty() || !CanCloseProject())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(pszPath, true);
}

bool CWinApp::CanCloseProject()
{
    if (!m_bSingleProject)
        return true;
    if (!SaveAllModified())
        return false;
    return CloseAllDocuments();
}

bool CWinApp::SaveAllModified()
{
    // A save shows its progress window, which dispatches messages: the lists may change
    // meanwhile, so each document is looked up again before it is asked.
    for (const auto& t : m_templates) {
        const std::vector<CDocument*> docs = t->GetDocuments();
        for (CDocument* pDoc : docs) {
            const auto& now = t->GetDocuments();
            if (std::find(now.begin(), now.end(), pDoc) == now.end())
                continue;
            if (pDoc->IsModified() && !pDoc->SaveModified())
                return false;
        }
    }
    return true;
}

bool CWinApp::CloseAllDocuments()
{
    for (const auto& t : m_templates) {
        // Closing removes the document from the list (a held one closes after its
        // operation).
        const std::vector<CDocument*> docs = t->GetDocuments();
        for (CDocument* pDoc : docs) {
            if (!CDocument::IsAlive(pDoc))
                continue;
            pDoc->OnCloseDocument();
            // A document that refused (a question of its own answered Cancel) stays.
            if (CDocument::IsAlive(pDoc) && !pDoc->IsHeld())
                return false;
        }
    }
    return true;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CMDIFrameWnd* AfxGetMainWnd()
{
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}
