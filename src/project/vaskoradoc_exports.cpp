// CVaskoraDoc: the exports and imports of auxiliary files of the current device (the
// linearisation table).
#include "project/vaskoradoc.h"

#include "appcore/locstring.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "project/couplermap.h"
#include "project/linearisation.h"
#include "project/projectids.h"
#include "ui/cmdtarget.h"

#include <QApplication>
#include <QGuiApplication>

#include <cctype>
#include <fstream>

namespace {

enum : unsigned {
    ID_IMPORT_LINEARISATION = 32902,
    ID_EXPORT_LINEARISATION = 32881,
    IDS_FILTER_LINEARISATION = 62555,
    IDS_FILTER_ALL = 62201,
    IDP_FILE_NOT_OPENED = 62556,
    IDP_LINEARISATION_READ = 62861,
    IDP_FILE_NOT_CREATED = 62515,
    ID_EXPORT_COUPLER_MAP = 33041,
    IDS_FILTER_CSV = 62912,
};

std::string ResText(unsigned nId)
{
    CLocString s;
    s.LoadRes(nId);
    return s;
}

// The wait cursor while a file is read or written.
class CWaitCursor
{
public:
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

std::string CVaskoraDoc::ProposedFileName(const std::string& extension) const
{
    std::string name = GetPathName().empty() ? GetTitle() : GetPathName();
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".vkt")
            name.resize(name.size() - 4);
    }
    return name + extension;
}

void CVaskoraDoc::RegisterExportCommands()
{
    auto standard = [this](CCmdUI& ui) { ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsStandard); };
    OnCommand(ID_IMPORT_LINEARISATION, [this] { OnImportLinearisation(); });
    OnUpdateCommand(ID_IMPORT_LINEARISATION, standard);
    OnCommand(ID_EXPORT_LINEARISATION, [this] { OnExportLinearisation(); });
    OnUpdateCommand(ID_EXPORT_LINEARISATION, standard);
    OnCommand(ID_EXPORT_COUPLER_MAP, [this] { OnExportCouplerMap(); });
    OnUpdateCommand(ID_EXPORT_COUPLER_MAP, [this](CCmdUI& ui) {
        ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsSintaModule && m_bOnline);
    });
}

void CVaskoraDoc::OnImportLinearisation()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseOpenFile(ResText(IDS_FILTER_LINEARISATION) + ResText(IDS_FILTER_ALL), "csv", "", path))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ShowProjectMessage(IDP_FILE_NOT_OPENED);
        return;
    }
    bool bRead = false;
    {
        CWaitCursor wait;
        bRead = ImportLinearisation(*m_pParamSet, in);
    }
    if (bRead)
        SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    ShowProjectMessage(bRead ? IDP_LINEARISATION_READ : IDP_PROJECT_WRONG_FORMAT);
}

void CVaskoraDoc::OnExportLinearisation()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_LINEARISATION) + ResText(IDS_FILTER_ALL), "csv",
                                  ProposedFileName(".csv"), path))
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        ShowProjectMessage(IDP_FILE_NOT_CREATED);
        return;
    }
    CWaitCursor wait;
    ExportLinearisation(*m_pParamSet, out, UserDecimalSeparator());
    out.close();
    if (!out)
        ShowProjectMessage(IDP_FILE_NOT_CREATED);
}

void CVaskoraDoc::OnExportCouplerMap()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_CSV), "csv", ProposedFileName(".csv"), path))
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        ShowProjectMessage(IDP_FILE_NOT_CREATED);
        return;
    }
    CWaitCursor wait;
    ExportCouplerMap(*m_pParamSet, out);
    out.close();
    if (!out)
        ShowProjectMessage(IDP_FILE_NOT_CREATED);
}
