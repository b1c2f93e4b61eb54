// CVaskoraDoc: the exports and imports of auxiliary files of the current device (the
// linearisation table, the coupler's data map) and the stored PLC engineering file.
#include "project/vaskoradoc.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "project/couplermap.h"
#include "project/linearisation.h"
#include "project/projectids.h"
#include "ui/accesscodedlg.h"
#include "ui/cmdtarget.h"
#include "ui/mdichildwnd.h"
#include "ui/mdiframewnd.h"
#include "ui/menutemplate.h"
#include "ui/textentrydlg.h"
#include "ui/waitcursor.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QGuiApplication>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace {

// Writes an export beside its file and renames it over the file once it is on the disk
// whole: a failed write keeps the old file and leaves nothing beside it. The folder must
// exist. 0, or why the file was not written (an error number for FileNotWrittenText).
int WriteExportFile(const std::string& path, std::string_view data)
{
    platform::CAtomicFile out;
    if (out.Open(path) && out.Write(data) && out.Commit())
        return 0;
    return out.GetError() != 0 ? out.GetError() : EIO;
}

// The box of an export that was not written: the file and the system's cause.
void ShowNotWritten(const std::string& path, int nError)
{
    ShowProjectText(FileNotWrittenText(path, nError), CCorePrompts::kOk | CCorePrompts::kIconWarning);
}

enum : unsigned {
    ID_IMPORT_LINEARISATION = 32902,
    ID_EXPORT_LINEARISATION = 32881,
    IDS_FILTER_LINEARISATION = 62555,
    IDS_FILTER_ALL = 62201,
    IDP_FILE_NOT_OPENED = 62556,
    IDP_LINEARISATION_READ = 62861,
    ID_EXPORT_COUPLER_MAP = 33041,
    IDS_FILTER_CSV = 62912,
    ID_FILE_SAVE_CMD = 57603,
    ID_FILE_SAVE_AS_CMD = 57604,
    IDP_STORE_DEVICE_PASSWORD = 62205,
    IDP_STORE_TEMPLATE_PASSWORD = 62206,
    IDP_TEMPLATE_EXISTS = 62208,
    IDS_DEVICE_PASSWORD_TITLE = 62737,
    IDS_TEMPLATE_PASSWORD_TITLE = 62738,
    IDP_PLC_FILE_SAVED = 62874,
    IDP_ACCESS_CODE_WRONG = 62950,
};

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kPasswordDeviceKey = "PasswordDevice";
constexpr const char* kPasswordTemplateKey = "PasswordTemplate";
// The remembered default button of a question: Yes, or No (the second button).
constexpr int kDefaultYes = 0;
constexpr int kDefaultNo = 256;

// A name typed for a file of the template folder: one plain file name, no folder part.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// A QV108 takes its password over Modbus as a number for the access-code register: one
// to four digits once the padding blanks are gone.
bool IsModbusAccessCode(std::string code)
{
    code.erase(code.find_last_not_of(' ') + 1);
    if (code.empty() || code.size() > 4)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A Yes/No question whose default button is remembered under the key: the answer given
// becomes the next default. True for Yes.
bool AskRemembered(unsigned nQuestion, const char* key, int nDefault)
{
    CRegistry& reg = CRegistry::Instance();
    const int def = reg.GetProfileInt(kSettingsSection, key, nDefault);
    const unsigned buttons = CCorePrompts::kYesNo | (def == kDefaultNo ? CCorePrompts::kDefButton2 : 0u);
    const bool bYes = ShowProjectMessage(nQuestion, buttons) == CCorePrompts::kIdYes;
    reg.WriteProfileInt(kSettingsSection, key, bYes ? kDefaultYes : kDefaultNo);
    return bYes;
}

// The password dialog with its confirmation field; false on Cancel. The code comes back
// blank-padded to 16 characters.
bool AskConfirmedPassword(unsigned nTitleId, std::string& code)
{
    CAccessCodeDlg dlg(AfxGetMainWnd(), IDD_ACCESS_CODE_CONFIRM);
    dlg.m_nMode = CAccessCodeDlg::kModePassword;
    dlg.m_nTitleId = nTitleId;
    if (dlg.DoModal() != IDOK)
        return false;
    code = dlg.m_strCode;
    return true;
}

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
    OnCommand(ID_SAVE_PLC_TEMPLATE_16, [this] { SavePlcTemplate(16); });
    OnUpdateCommand(ID_SAVE_PLC_TEMPLATE_16, [this](CCmdUI& ui) {
        ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsQv98 && g_appState.m_bOpenAsTemplate);
    });
    OnCommand(ID_SAVE_PLC_TEMPLATE_40, [this] { SavePlcTemplate(40); });
    OnUpdateCommand(ID_SAVE_PLC_TEMPLATE_40, [this](CCmdUI& ui) {
        ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsQv108 && g_appState.m_bOpenAsTemplate);
    });
    // A PLC engineering project is kept as a stored PLC file where the menu offers that
    // command, else as a project file: never left without a way to keep it.
    for (unsigned nId : {ID_FILE_SAVE_CMD, ID_FILE_SAVE_AS_CMD})
        OnUpdateCommand(nId, [this](CCmdUI& ui) { ui.Enable(SaveAsProjectFileAllowed()); });
}

unsigned CVaskoraDoc::PlcFileCommand() const
{
    if (!m_pParamSet)
        return 0;
    if (m_pParamSet->m_Device.m_bIsQv98)
        return ID_SAVE_PLC_TEMPLATE_16;
    if (m_pParamSet->m_Device.m_bIsQv108)
        return ID_SAVE_PLC_TEMPLATE_40;
    return 0;
}

bool CVaskoraDoc::PlcFileCommandShown() const
{
    const unsigned nId = PlcFileCommand();
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    if (nId == 0 || !pMain)
        return false;
    // The menu bar shows the active window's menu, else the main window's own.
    const CMDIChildWnd* pChild = pMain->MDIGetActive();
    const CMenuTemplate& menu = pChild && !pChild->GetMenu().IsEmpty() ? pChild->GetMenu() : pMain->GetOwnMenu();
    return menu.FindCommand(nId) != nullptr;
}

bool CVaskoraDoc::SaveAsProjectFileAllowed() const
{
    return !g_appState.m_bOpenAsTemplate || !PlcFileCommandShown();
}

int CVaskoraDoc::SavePlcTemplate(int type)
{
    if ((type != 16 && type != 40) || !m_pParamSet)
        return 0;
    namespace fs = std::filesystem;
    // 1. The name, until it is new or the user takes the existing file.
    QString proposal = QString::fromStdString(fs::path(g_options.m_strImportFile).stem().string());
    fs::path path;
    for (;;) {
        CTextEntryDlg dlg(AfxGetMainWnd());
        dlg.m_strText = proposal;
        if (dlg.DoModal() != IDOK)
            return 0;
        proposal = dlg.m_strText.trimmed();
        const std::string name = proposal.toStdString();
        if (!IsPlainFileName(name)) {
            QApplication::beep();
            continue;
        }
        std::error_code ec;
        fs::create_directories(g_options.m_strTemplateDir, ec);
        path = fs::path(g_options.m_strTemplateDir) / (name + ".vkd");
        if (!fs::exists(fs::symlink_status(path, ec)))
            break;
        QApplication::beep();
        CLocString question;
        question.FormatRes(IDP_TEMPLATE_EXISTS, name);
        if (ShowProjectText(question, CCorePrompts::kYesNo) == CCorePrompts::kIdYes)
            break;
    }
    // 2. The device password (sent to the device by the transfers) and the template
    // password (asked when the file is opened as a template).
    std::string device, templ;
    const CDeviceType& d = m_pParamSet->m_Device;
    if ((d.m_bIsQv98 || d.m_bIsQv108) && AskRemembered(IDP_STORE_DEVICE_PASSWORD, kPasswordDeviceKey, kDefaultYes)) {
        for (;;) {
            if (!AskConfirmedPassword(IDS_DEVICE_PASSWORD_TITLE, device))
                return 0;
            if (!d.m_bIsQv108 || IsModbusAccessCode(device))
                break;
            ShowProjectMessage(IDP_ACCESS_CODE_WRONG);
        }
    }
    if (AskRemembered(IDP_STORE_TEMPLATE_PASSWORD, kPasswordTemplateKey, kDefaultNo) &&
        !AskConfirmedPassword(IDS_TEMPLATE_PASSWORD_TITLE, templ))
        templ.clear();
    // 3. Written as a stored PLC file; the project keeps its title.
    m_pParamSet->m_strDevicePassword = device;
    m_pParamSet->m_strProjectPassword = templ;
    m_pParamSet->m_bIsVkdFile = 1;
    const std::string title = GetTitle();
    SetPathName(path.string());
    const bool bSaved = OnSaveDocument(path.string());
    m_pParamSet->m_bIsVkdFile = 0;
    SetTitle(title);
    if (bSaved) {
        CLocString text;
        text.FormatRes(IDP_PLC_FILE_SAVED, path.string());
        ShowProjectText(text);
    }
    UpdateAllViews(nullptr);
    return bSaved ? 1 : 0;
}

void CVaskoraDoc::OnImportLinearisation()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseOpenFile(ResText(IDS_FILTER_LINEARISATION) + ResText(IDS_FILTER_ALL), "csv", "", path))
        return;
    platform::CRegularFileStream in(path, platform::kImportFileLimit);
    if (!in) {
        if (platform::IsRefusedPath(in.Error()))
            ShowProjectText(FileNotReadText(path, in.Error(), platform::kImportFileLimit));
        else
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
    ShowProjectMessage(bRead ? unsigned{IDP_LINEARISATION_READ} : unsigned{IDP_PROJECT_WRONG_FORMAT});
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
    CWaitCursor wait;
    std::ostringstream out;
    ExportLinearisation(*m_pParamSet, out, UserDecimalSeparator());
    if (const int nError = WriteExportFile(path, out.str()))
        ShowNotWritten(path, nError);
}

void CVaskoraDoc::OnExportCouplerMap()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_CSV), "csv", ProposedFileName(".csv"), path))
        return;
    CWaitCursor wait;
    std::ostringstream out;
    ExportCouplerMap(*m_pParamSet, out);
    if (const int nError = WriteExportFile(path, out.str()))
        ShowNotWritten(path, nError);
}
