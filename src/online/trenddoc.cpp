// The trend document and the main frame's command that opens trend files.
#include "online/trenddoc.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/textfile.h"
#include "online/trendframe.h"
#include "online/trendgrafview.h"
#include "platform/regularfile.h"
#include "ui/doctemplate.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <exception>
#include <memory>

// Reads a trend text file into the document's own recorder and shows it in trend frames. The main
// frame's command asks for a path and passes it to OpenTrendFile, which goes through the shared
// template; OnOpenDocument then parses the file and hands the recorder to the document's frames.
// The frames get only a pointer, so the recorder must stay in place while they use it.
IMPLEMENT_DYNCREATE(CTrendDoc)

CTrendDoc::CTrendDoc()
{
    // Both save commands are disabled, and their empty handlers do nothing if one is still
    // invoked.
    OnUpdateCommand(ID_FILE_SAVE, [](CCmdUI& ui) { ui.Enable(false); });
    OnUpdateCommand(ID_FILE_SAVE_AS, [](CCmdUI& ui) { ui.Enable(false); });
    OnCommand(ID_FILE_SAVE, [] {});
    OnCommand(ID_FILE_SAVE_AS, [] {});
}

bool CTrendDoc::OnOpenDocument(const std::string& path)
{
    CTextFile file;
    if (!file.Open(path.c_str(), CTextFile::modeRead | CTextFile::typeText)) {
        CLocString text;
        // A path refused by the platform check gets a text with the reason; other open errors get
        // the general message.
        if (platform::IsRefusedPath(file.GetError()))
            text.assign(FileNotReadText(path, file.GetError(), platform::kImportFileLimit));
        else
            text.FormatRes(kCannotOpen, path.c_str());
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskText(text, CCorePrompts::kOk);
        return false;
    }
    bool ok = false;
    // An exception while reading is reported to the user, unlike a plain false result.
    try {
        ok = m_recorder.ReadFile(file);
    } catch (const std::exception&) {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskMessage(kReadError, CCorePrompts::kOk);
        return false;
    }
    if (!ok) // a file of another format: nothing is shown, and nothing said
        return false;
    m_recorder.m_strCycleList = std::to_string(m_recorder.m_nCycle);
    // The recorder is handed over only after reading succeeded, so the frames never receive a
    // half-read one from here.
    for (CMDIChildWnd* pFrame : GetFrames())
        if (auto* pTrend = dynamic_cast<CTrendFrame*>(pFrame)) {
            pTrend->SetRecorder(&m_recorder);
            if (pTrend->m_pGrafView)
                pTrend->m_pGrafView->update();
        }
    return true;
}

CMultiDocTemplate& CTrendDoc::Template()
{
    // Created on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static auto* s_pTemplate = new CMultiDocTemplate(kResource, RUNTIME_CLASS(CTrendDoc), RUNTIME_CLASS(CTrendFrame),
                                                     RUNTIME_CLASS(CTrendGrafView));
    return *s_pTemplate;
}

CDocument* CTrendDoc::OpenTrendFile(const std::string& path)
{
    return Template().OpenDocumentFile(path.c_str(), true);
}

void CTrendDoc::OnOpenTrendFile()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    std::string path;
    if (!pPrompts || !pPrompts->ChooseOpenFile(LoadResString(kFilter), ".csv", "", path))
        return;
    OpenTrendFile(path);
}

void CTrendDoc::RegisterCommand(CMDIFrameWnd& mainFrame)
{
    mainFrame.OnCommand(kOpenCommand, [] { OnOpenTrendFile(); });
}
