// CVaskoraDoc: the further commands of the document: the download list and the XML
// description of the current device, the export into the PLC project of a QV108, the
// display logo and a data file sent to an Hlm device, and the project sent by mail.
#include "project/vaskoradoc.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "appcore/waiting.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "devmodel/mapimail.h"
#include "devmodel/paramset.h"
#include "devmodel/textfile.h"
#include "devmodel/xmlwriter.h"
#include "platform/atomicfile.h"
#include "platform/plccoupling.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "project/projectids.h"
#include "ui/cmdtarget.h"
#include "ui/waitcursor.h"
#include "ui/winapp.h"

#include <QCursor>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <filesystem>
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

namespace fs = std::filesystem;

enum : unsigned {
    IDS_DOWNLOAD_HEADER = 62511,          // a = 0
    IDS_DOWNLOAD_HEADER_WKO = 62512,      // a = 2
    IDS_DOWNLOAD_HEADER_ETHERNET = 62513, // a = 1 or 3
    IDS_DOWNLOAD_HEADER_DOV = 62514,      // a = 4
    IDS_FILTER_CSV = 62912,
    IDS_FILTER_XML = 62952,
    IDP_XML_NOT_WRITTEN = 63390, // the XML file %s could not be written: %s
    IDS_FILTER_DATA_FILE = 63044,
    IDP_DATA_FILE_NOT_OPENED = 62557,
    IDP_DATA_FILE_SHORT = 62556,
    IDP_NOT_A_STORED_FILE = 62501,
    IDS_WRITING = 62856,
    IDS_FILTER_PLC_PROJECT = 62759,
    IDP_PLC_EXPORT_FAILED = 62851,
    IDP_PLC_EXPORTED = 62215,
    IDP_PLC_RELOAD_FAILED = 62217,
    IDP_SAVE_PLC_PROJECT = 62218,
    IDP_EXPORT_INTO_LAST_PLC_PROJECT = 62219,
    IDP_MAIL_FAILED = 61706,
};

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kEthernetTypeKey = "EthernetTyp";
constexpr const char* kDownloadFormatKey = "ExportDownloadListFormat";
// What a data file is called in the message about a file that is too large.
constexpr const char* kDataFileKind = "Kelda";
// The running PLC tool's save: the pause after it, and how long its project may take to
// show itself saved.
constexpr uint32_t kPlcSavePauseMs = 1000;
constexpr uint32_t kPlcSaveWaitMs = 10000;

CVaskoraDoc::SCommandDialogs& Dialogs()
{
    static CVaskoraDoc::SCommandDialogs dialogs;
    return dialogs;
}

// The network kind of the download list of a device that is no Ethernet device.
int NetworkKindOfType(int type)
{
    switch (type) {
    case TYPE_MRX_E:
        return 1;
    case TYPE_WKO:
        return 2;
    case TYPE_DOV:
        return 4;
    default:
        return 0;
    }
}

unsigned DownloadHeader(int a)
{
    switch (a) {
    case 1:
    case 3:
        return IDS_DOWNLOAD_HEADER_ETHERNET;
    case 2:
        return IDS_DOWNLOAD_HEADER_WKO;
    case 4:
        return IDS_DOWNLOAD_HEADER_DOV;
    default:
        return IDS_DOWNLOAD_HEADER;
    }
}

// A temporary file that is removed when it goes out of scope.
class CTempFile
{
public:
    ~CTempFile()
    {
        if (!m_strPath.empty()) {
            std::error_code ec;
            fs::remove(m_strPath, ec);
        }
    }
    bool Make() { return plc::MakeTempFileName(m_strPath); }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

// Has the running PLC tool save its project and waits until its title shows it saved.
bool SaveRunningPlcProject(const std::string& project)
{
    if (!plc::SaveCoDeSysProject())
        return false;
    bool bSaved = false;
    WaitPumpingUntil(kPlcSaveWaitMs, [&] {
        std::string path;
        bool bModified = true;
        if (!plc::GetCoDeSysProject(path, bModified) || path != project)
            return true; // gone or another project: not saved
        bSaved = !bModified;
        return bSaved;
    });
    if (bSaved)
        WaitPumping(kPlcSavePauseMs, true);
    return bSaved;
}

} // namespace

void CVaskoraDoc::SetCommandDialogs(SCommandDialogs dialogs)
{
    Dialogs() = std::move(dialogs);
}

void CVaskoraDoc::RegisterFurtherCommands()
{
    OnCommand(ID_EXPORT_DOWNLOAD_LIST, [this] { OnExportDownloadList(); });
    OnUpdateCommand(ID_EXPORT_DOWNLOAD_LIST, [this](CCmdUI& ui) {
        const CDeviceType* d = m_pParamSet ? &m_pParamSet->m_Device : nullptr;
        ui.Enable(d && !d->m_bIsQv800 && !d->m_bIsQv98 && !d->m_bIsQv108);
    });
    OnCommand(ID_EXPORT_XML, [this] { OnExportXml(); });
    OnUpdateCommand(ID_EXPORT_XML, [this](CCmdUI& ui) {
        const CDeviceType* d = m_pParamSet ? &m_pParamSet->m_Device : nullptr;
        ui.Enable(d && !d->m_bIsQv800 && !d->m_bIsQv108);
    });
    OnCommand(ID_EXPORT_PLC_PROJECT, [this] { OnExportCoDeSys(); });
    OnUpdateCommand(ID_EXPORT_PLC_PROJECT, [this](CCmdUI& ui) {
        ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsQv108 && g_appState.m_bOpenAsTemplate);
    });
    auto hlmOffline = [this](CCmdUI& ui) { ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bIsHlm && !m_bOnline); };
    OnCommand(ID_SEND_DISPLAY_LOGO, [this] { OnSendDisplayLogo(); });
    OnUpdateCommand(ID_SEND_DISPLAY_LOGO, hlmOffline);
    OnCommand(ID_SEND_DATA_FILE, [this] { OnSendDataFile(); });
    OnUpdateCommand(ID_SEND_DATA_FILE, hlmOffline);
    // Mail is offered while there is a mail client to hand it to.
    OnCommand(ID_FILE_SEND_MAIL, [this] { OnFileSendMail(); });
    OnUpdateCommand(ID_FILE_SEND_MAIL, [](CCmdUI& ui) { ui.Enable(CMapiMail().IsAvailable()); });
}

// ---- download list and XML ------------------------------------------------------------------

void CVaskoraDoc::OnExportDownloadList()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    CRegistry& reg = CRegistry::Instance();
    const CDeviceType& d = m_pParamSet->m_Device;
    const int type = d.m_nType;
    // 1. The network kind; an Ethernet bus of the modular controllers is asked.
    int a = NetworkKindOfType(type);
    if ((type == TYPE_MRX || type == TYPE_RWBX) && m_pParamSet->FindEntry("ConF_othr_FeldbusTyp") &&
        static_cast<int>(m_pParamSet->GetValue("ConF_othr_FeldbusTyp")) == 2) {
        int nEthernet = reg.GetProfileInt(kSettingsSection, kEthernetTypeKey, 0);
        if (!Dialogs().ethernetType || !Dialogs().ethernetType(nEthernet))
            return;
        reg.WriteProfileInt(kSettingsSection, kEthernetTypeKey, nEthernet);
        a = nEthernet == 1 ? 3 : 0;
    }
    // 2. The format: the integer areas the device has, always the XML description.
    int format = reg.GetProfileInt(kSettingsSection, kDownloadFormatKey, 1);
    if (type == TYPE_MRX_E || type == TYPE_DOV) {
        format = 1;
    } else {
        std::array<bool, 5> offered{};
        offered[4] = true;
        if (type == TYPE_WKO) {
            offered[1] = true;
        } else {
            offered[0] = true;
            offered[1] = d.m_wLayout[LW_INT_AREA_BASE1] != 0;
            offered[2] = d.m_wLayout[LW_INT_AREA_BASE2] != 0;
            offered[3] = d.m_wLayout[LW_INT_AREA_BASE3] != 0;
        }
        if (!Dialogs().downloadListFormat || !Dialogs().downloadListFormat(offered, format))
            return;
    }
    reg.WriteProfileInt(kSettingsSection, kDownloadFormatKey, format);
    // 3. The file.
    std::string path;
    if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_CSV), "csv", ProposedFileName(".csv"), path) || path.empty())
        return;
    // 4. The header and the list, gathered in memory and written beside the file, which
    // they replace only once they are on the disk whole.
    int nError = 0;
    {
        CWaitCursor wait;
        CTextFile file;
        const std::string header = ResText(DownloadHeader(a)) + "\n";
        if (file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText) &&
            file.Write(header.data(), header.size()) && m_pParamSet->ExportTransferList(file, format, a))
            nError = WriteExportFile(path, file.MemoryData());
        else
            nError = ENOMEM; // the list could not be made in memory
    }
    if (nError != 0)
        ShowNotWritten(path, nError);
}

void CVaskoraDoc::OnExportXml()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_XML), "xml", ProposedFileName(".xml"), path) || path.empty())
        return;
    bool bWritten = false;
    int nError = 0;
    {
        CWaitCursor wait;
        bWritten = m_pParamSet->ExportXml(path.c_str());
        nError = bWritten ? 0 : CXmlWriter::LastError();
    }
    // A lost server has been reported by the export itself; a file that could not be
    // written is named with the system's cause.
    if (!bWritten && !m_pParamSet->IsServerLost())
        ShowProjectText(FormatResOrId(IDP_XML_NOT_WRITTEN, {path, FileErrorText(nError)}, " " + path),
                        CCorePrompts::kOk | CCorePrompts::kIconWarning);
}

// ---- data blocks of the Hlm devices -------------------------------------------------------------

int CVaskoraDoc::SendDataBlock(int nBlockArg, int nBlock, const std::vector<uint8_t>& data, int nChunk,
                               bool bHideParams)
{
    if (!m_pParamSet || !m_pConnection)
        return -1;
    m_pConnection->SetParamSet(m_pParamSet);
    if (!RunInterfaceDialog(bHideParams ? EInterfaceMode::WriteData : EInterfaceMode::Write))
        return -1;
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    sink.SetTitle(ResText(IDS_WRITING));
    sink.SetInfo(std::string());
    sink.Show(IDD_TRANSFER_PROGRESS);
    sink.SetBarActive(true);
    const int32_t address = m_pParamSet->m_Server.Call(ECallFn::BlockAddress, nBlockArg);
    const int32_t result = m_pConnection->WriteDataBlock(nBlock, static_cast<uint32_t>(address), data.data(),
                                                         static_cast<int>(data.size()), nChunk);
    sink.EnableOk(true);
    return result;
}

void CVaskoraDoc::OnSendDisplayLogo()
{
    if (!m_pParamSet || !Dialogs().displayLogo)
        return;
    std::vector<uint8_t> logo;
    if (!Dialogs().displayLogo(logo) || logo.size() != static_cast<size_t>(kLogoBytes))
        return;
    SendDataBlock(kLogoBlockArg, kLogoBlock, logo, kLogoChunk, true);
}

void CVaskoraDoc::OnSendDataFile()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    std::string path;
    if (!pPrompts->ChooseOpenFile(ResText(IDS_FILTER_DATA_FILE), "bin", "*.bin", path) || path.empty())
        return;
    // A regular file only, looked at before it is opened (platform/regularfile.h); its
    // size is checked below.
    platform::CRegularFileStream in(path, UINTMAX_MAX);
    std::error_code ec;
    if (!in) {
        if (platform::IsRefusedPath(in.Error()))
            ShowProjectText(FileNotReadText(path, in.Error()));
        else
            ShowProjectMessage(IDP_DATA_FILE_NOT_OPENED);
        return;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        ShowProjectMessage(IDP_DATA_FILE_NOT_OPENED);
        return;
    }
    if (size > static_cast<uintmax_t>(kMaxDataFileBytes)) {
        CLocString text;
        text.FormatRes(IDP_NOT_A_STORED_FILE, std::string(kDataFileKind));
        ShowProjectText(text);
        return;
    }
    // Read whole; a file that shrank meanwhile is reported. An odd length gets one zero
    // byte, since the device takes words.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (static_cast<uintmax_t>(in.gcount()) != size) {
        ShowProjectMessage(IDP_DATA_FILE_SHORT);
        return;
    }
    if (data.size() % 2 != 0)
        data.push_back(0);
    SendDataBlock(kDataFileBlockArg, kDataFileBlock, data, kDataFileChunk, false);
}

// ---- the PLC project -----------------------------------------------------------------------

void CVaskoraDoc::OnExportCoDeSys()
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!m_pParamSet || !pPrompts)
        return;
    // The server writes the project's blocks into a temporary file.
    CTempFile temp;
    bool bExported = temp.Make();
    if (bExported) {
        auto ex = m_pParamSet->m_Server.Lock();
        // Non-zero: written (0 and the link's "no answer" -1 are failures).
        bExported = ex.PutText(0, temp.Path()) && ex.Call(ECallFn::WritePlcExport, 0) > 0;
    }
    if (!bExported) {
        ShowProjectMessage(IDP_PLC_EXPORT_FAILED);
        return;
    }
    // The last PLC project, or one chosen.
    const std::string last = g_options.m_strCoDeSysProject;
    std::string target;
    bool bAsk = true;
    if (!last.empty()) {
        CLocString question;
        question.FormatRes(IDP_EXPORT_INTO_LAST_PLC_PROJECT, last);
        if (ShowProjectText(question, CCorePrompts::kYesNo) == CCorePrompts::kIdYes) {
            target = last;
            bAsk = false;
            // The running tool with exactly that project open and modified saves it first.
            std::string open;
            bool bModified = false;
            if (plc::GetCoDeSysProject(open, bModified) && open == last && bModified) {
                if (ShowProjectMessage(IDP_SAVE_PLC_PROJECT, CCorePrompts::kYesNo) == CCorePrompts::kIdYes) {
                    if (!SaveRunningPlcProject(last)) {
                        ShowProjectMessage(IDP_PLC_EXPORT_FAILED);
                        return;
                    }
                } else {
                    bAsk = true;
                }
            }
        }
    }
    if (bAsk) {
        std::string name;
        if (!last.empty()) {
            name = fs::path(last).stem().string();
        } else {
            name = GetTitle();
            if (name.size() >= 4) {
                std::string tail = name.substr(name.size() - 4);
                for (char& c : tail)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (tail == ".vkt")
                    name.resize(name.size() - 4);
            }
        }
        std::string chosen;
        if (!pPrompts->ChooseSaveFile(ResText(IDS_FILTER_PLC_PROJECT), "pro", name + ".pro", chosen) || chosen.empty())
            return;
        target = chosen;
    }
    // The tool imports the export into the project; a running tool with it open reads it again.
    bool bImported = false;
    {
        CWaitCursor wait;
        bImported = plc::ImportIntoCoDeSysProject(target, temp.Path(), plc::kBatchTimeoutMs);
    }
    if (!bImported) {
        ShowProjectMessage(IDP_PLC_EXPORT_FAILED);
        return;
    }
    std::string open;
    bool bModified = false;
    if (plc::GetCoDeSysProject(open, bModified) && open == target && !plc::ReloadCoDeSysProject()) {
        CLocString text;
        text.FormatRes(IDP_PLC_RELOAD_FAILED, target);
        ShowProjectText(text);
    }
    ShowProjectMessage(IDP_PLC_EXPORTED);
    g_options.m_strCoDeSysProject = target;
}

// ---- mail -----------------------------------------------------------------------------------

void CVaskoraDoc::OnFileSendMail()
{
    SendMail();
}

bool CVaskoraDoc::SendMail()
{
    const std::string title = GetTitle();
    const std::string path = GetPathName();
    const std::string lastFile = g_options.m_strLastFile;
    bool bReady = true;
    if (g_appState.m_bOpenAsTemplate && m_pParamSet) {
        // A PLC engineering project goes as its stored PLC file.
        const int type = m_pParamSet->m_Device.m_nType;
        if (type == TYPE_QV98 || type == TYPE_QV108)
            bReady = SavePlcTemplate(type == TYPE_QV98 ? 16 : 40) != 0;
    }
    bool bSent = false;
    if (bReady) {
        // The project file is attached; one never saved, or changed since, goes as a copy
        // written for the mail into the private temporary folder, and the project keeps
        // its path and modified state.
        std::string attachment = GetPathName();
        std::string copy;
        if (attachment.empty() || IsModified()) {
            const bool bModified = IsModified();
            const std::string keepPath = GetPathName();
            const std::string folder = plc::TempFolder();
            std::string name = fs::path(title).filename().string();
            if (name.empty() || name == "." || name == "..")
                name = "Project";
            // The receiver knows the file by its extension.
            if (fs::path(name).extension().empty())
                name += ".vkt";
            attachment.clear();
            if (!folder.empty() && OnSaveDocument((fs::path(folder) / name).string()))
                attachment = copy = (fs::path(folder) / name).string();
            SetPathName(keepPath);
            SetModifiedFlag(bModified);
        }
        if (!attachment.empty()) {
            CMapiMail mail;
            bSent = mail.Send("", title, "", attachment.c_str(), true) == 0;
        }
        // The client has its own copy inside the message.
        if (!copy.empty()) {
            std::error_code ec;
            fs::remove(copy, ec);
        }
        if (!bSent)
            ShowProjectMessage(IDP_MAIL_FAILED);
    }
    SetPathName(path);
    if (!path.empty())
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(path);
    SetTitle(title);
    g_options.m_strLastFile = lastFile;
    return bSent;
}
