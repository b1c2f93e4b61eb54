// CParamSet: opening, enumeration of the entries, device identity, reference copy and the
// synchronisation with the device-library server.
#include "devmodel/paramset.h"

#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/coreprompts.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/identityblock.h"
#include "devmodel/textlibraries.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/plccoupling.h"
#include "platform/progresssink.h"
#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

namespace {

using callproto::kTextField;
constexpr size_t kOrderCodeField = callproto::kIdentOrderCodeField; // an order-code text in the data area
// Message and string ids of the engineering import.
constexpr unsigned kStrEdgFilter1 = 62483;
constexpr unsigned kStrEdgFilter2 = 62201;
constexpr unsigned kStrProFilter = 62759;
// The PLC project of a new Qv108: use the running tool's project, save it first, saving
// failed, exporting failed.
constexpr unsigned kMsgUseRunningPlcProject = 62216;
constexpr unsigned kMsgSavePlcProject = 62218;
constexpr unsigned kMsgPlcSaveFailed = 62851;
constexpr unsigned kMsgNoPlcTool = 63353;
// How long the running tool may take to save its project.
constexpr int kPlcSaveWaitMs = 10000;

CParamSet::FunctionBlockImporter g_importer = nullptr;
bool g_bServerGuard = true;
bool g_bEntryLists = true;

std::string Lower(const std::string& s)
{
    return platform::ToLowerAscii(s);
}

// Has the running tool save its project; true once its title shows it saved.
bool SaveRunningPlcProject(const std::string& project)
{
    if (!plc::SaveCoDeSysProject())
        return false;
    // Saved once the tool's title no longer marks the project modified.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlcSaveWaitMs);
    for (;;) {
        std::string path;
        bool bModified = true;
        if (!plc::GetCoDeSysProject(path, bModified) || path != project)
            return false;
        if (!bModified)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The registered PLC tool. The tool registers itself in the settings file (plctool
// --register), which this process read at its start: when the registration is not known,
// the file is read again, so that a tool registered since is found without a restart. The
// file is read again only when nothing of this process waits to be saved into it.
bool FindRegisteredPlcTool(std::string& tool)
{
    if (plc::FindCoDeSysExe(tool))
        return true;
    CRegistry& settings = CRegistry::Instance();
    if (!settings.Flush())
        return false;
    settings.Reload();
    return plc::FindCoDeSysExe(tool);
}

// A new Qv108's blocks from a PLC project: the running tool's (asked) or a ".pro" file
// chosen, exported through the PLC tool and imported.
bool OpenPlcProject(CParamSet& set, CCorePrompts& prompts)
{
    // The tool is looked up first: the running tool's project is found through it too.
    std::string tool;
    const bool bTool = FindRegisteredPlcTool(tool);
    // The project open in the running PLC tool, when the person takes it; saved first
    // when it is modified and the person wants that.
    std::string project;
    bool bModified = false;
    if (plc::GetCoDeSysProject(project, bModified) &&
        prompts.AskMessage(kMsgUseRunningPlcProject, CCorePrompts::kYesNo) == CCorePrompts::kIdYes) {
        if (bModified &&
            prompts.AskMessage(kMsgSavePlcProject, CCorePrompts::kYesNo) == CCorePrompts::kIdYes &&
            !SaveRunningPlcProject(project)) {
            prompts.AskMessage(kMsgPlcSaveFailed, CCorePrompts::kOk);
            return false;
        }
    } else {
        project.clear();
        CLocString filter;
        filter.LoadRes(kStrProFilter);
        const std::string last = devopt::CoDeSysProject().empty() ? devopt::ImportFile() : devopt::CoDeSysProject();
        const std::string folder = std::filesystem::path(last).parent_path().string();
        if (!prompts.ChooseOpenFile(filter, ".pro", folder, project) || project.empty())
            return false;
    }
    // Without a registered PLC tool nothing can read the project: say so and how to
    // register the one shipped beside the program.
    if (!bTool && !FindRegisteredPlcTool(tool)) {
        CLocString text;
        text.FormatRes(kMsgNoPlcTool, (platform::ProgramDir() / "plctool").string());
        prompts.AskText(text, CCorePrompts::kOk);
        return false;
    }
    // The tool exports the project into a temporary file, which the server then loads. A
    // failure names that file and its cause.
    std::string exportFile;
    std::error_code ec;
    int nError = 0;
    if (!plc::MakeTempFileName(exportFile)) {
        // No file could be made in the private temporary folder: it is named, or the reason
        // it was refused is given.
        nError = errno;
        std::string why;
        const std::string folder = plc::TempFolder(&why);
        prompts.AskText(folder.empty() && !why.empty() ? why : FileNotWrittenText(folder, nError),
                        CCorePrompts::kOk | CCorePrompts::kIconWarning);
        return false;
    }
    if (!plc::ExportCoDeSysProject(project, exportFile, plc::kBatchTimeoutMs, &nError)) {
        std::filesystem::remove(exportFile, ec);
        prompts.AskText(FileNotWrittenText(exportFile, nError), CCorePrompts::kOk | CCorePrompts::kIconWarning);
        return false;
    }
    const bool ok = g_importer && g_importer(set, nullptr, exportFile);
    std::filesystem::remove(exportFile, ec);
    if (!ok)
        return false;
    // Remembered only once the project has been imported.
    devopt::SetCoDeSysProject(project);
    devopt::SetImportFile(project);
    return true;
}

} // namespace

void CParamSet::SetFunctionBlockImporter(FunctionBlockImporter importer)
{
    g_importer = importer;
}

CParamSet::CParamSet()
{
    m_tCreated = std::time(nullptr);
    m_tChanged = m_tCreated;
}

CParamSet::~CParamSet()
{
    Close();
}

void CParamSet::Clear()
{
    ++m_nEntryGeneration;
    m_mapByName.clear();
    m_mapById.clear();
    m_Entries.clear();
    m_pValueBlock.clear();
    m_nValueBlockLen = 0;
    m_pDiagBlock.clear();
    m_nDiagLen = 0;
    m_bHasDiag = 0;
    m_pExtScreens.clear();
    m_pSupScreens.clear();
}

void CParamSet::Close()
{
    m_bServerOpened = false;
    ResetLink();
    Clear();
}

void CParamSet::ResetLink()
{
    // Goodbye and every handle closed: the set counts as unconnected; the entries keep
    // pointing at the same link.
    m_Server.Reset();
}

void CParamSet::Fail()
{
    // A failed open leaves nothing behind: no entries, no tree, no connection.
    Close();
    m_DescTree.RemoveAll();
}

void CParamSet::ReportProgress(int pos)
{
    // The progress window moves its bar and keeps itself painted (its SetPos dispatches a
    // message); without a window shown nothing is dispatched, so that no command runs in
    // the middle of the set's work.
    if (m_pProgress)
        m_pProgress->SetPos(pos);
}

// ---- opening and building ---------------------------------------------------------------------

bool CParamSet::Open(CVyArchive* pArchive)
{
    Fail();
    m_Device.ResolveSupportFiles();
    if (m_Device.m_strDevServer.empty() || !std::filesystem::exists(m_Device.m_strDevServer)) {
        Fail();
        return false;
    }
    if (!m_Server.Connect(kServerName, m_Device.m_strDevServer, kServerStartTimeoutMs) || m_Server.IsBroken()) {
        Fail();
        return false;
    }
    // A server that registered but does not answer is no server: the language call
    // (sent again by every enumeration) must come back.
    m_Server.Call(ECallFn::SetLanguage, g_language.GetIndex());
    if (m_Server.IsBroken()) {
        Fail();
        return false;
    }
    const int type = m_Device.m_nType;
    if (type == TYPE_QV98 || type == TYPE_QV108) {
        if (!OpenFunctionBlockEngineering(pArchive)) {
            m_Device.m_nOpVersion = 0;
            Fail();
            return false;
        }
    } else if (m_Device.m_strDescFile.empty() || !m_DescTree.Read(m_Device.m_strDescFile.c_str())) {
        Fail();
        return false;
    }
    if (!m_Server.IsConnected() || m_Server.IsBroken()) {
        Fail();
        return false;
    }
    m_bServerOpened = true;
    return true;
}

bool CParamSet::OpenFunctionBlockEngineering(CVyArchive* pArchive)
{
    if (pArchive) {
        if (!m_Device.ReadFromArchive(*pArchive))
            return false;
        return g_importer && g_importer(*this, pArchive, std::string());
    }
    CCorePrompts* prompts = GetCorePrompts();
    if (!prompts)
        return false;
    if (m_Device.m_nType == TYPE_QV108)
        return OpenPlcProject(*this, *prompts);
    CLocString filter, second;
    filter.LoadRes(kStrEdgFilter1);
    second.LoadRes(kStrEdgFilter2);
    filter += second;
    const std::string folder = std::filesystem::path(devopt::ImportFile()).parent_path().string();
    std::string path;
    if (!prompts->ChooseOpenFile(filter, ".edg", folder, path) || path.empty())
        return false;
    // The folder of the next choice is the last file that imported.
    if (!g_importer || !g_importer(*this, nullptr, path))
        return false;
    devopt::SetImportFile(path);
    return true;
}

bool CParamSet::LoadEntries()
{
    Clear();
    if (!m_Server.IsConnected())
        return false;
    auto ex = m_Server.Lock();
    ex.PutText(0, "");
    if (ex.Call(ECallFn::LoadDescription, m_Device.m_nOpVersion) != 0) {
        Clear();
        return false;
    }
    ex.Call(ECallFn::SetLanguage, g_language.GetIndex());
    m_iChannel = ex.Call(ECallFn::ChannelCount, 0);
    ex.Call(ECallFn::IdRange, 0);
    m_nMinId = ex.GetI32(4);
    m_nMaxId = ex.GetI32(8);

    const uint32_t counts = static_cast<uint32_t>(ex.Call(ECallFn::StartEnumeration, 0));
    const int total = static_cast<int>(counts & 0xFFFF) + std::max(m_iChannel, 0) * static_cast<int>(counts >> 16);
    if (m_pProgress)
        m_pProgress->SetRange(0, total, 1);
    int n = 0;
    // The entries come in lists with their type words and name texts; a server without
    // the list is walked entry by entry.
    bool bListed = false;
    if (g_bEntryLists) {
        const int listed = LoadEntryLists(n);
        if (listed < 0) {
            Clear();
            return false;
        }
        bListed = listed > 0;
    }
    // A server that gives an entry again walks in a circle: no set comes of it.
    std::set<std::pair<int32_t, std::string>> walked;
    while (!bListed && ex.Call(ECallFn::NextEntry, 0) == 0 && m_Entries.size() < kMaxEntries) {
        const int32_t id = ex.GetI32(0);
        const std::string text = platform::Cp1252ToUtf8(ex.GetText(4, kTextField));
        if (!walked.emplace(id, text).second) {
            Clear();
            return false;
        }
        ReportProgress(++n);
        AddEntry(text, id);
        if (m_Server.IsBroken())
            break;
    }
    if (m_Server.IsBroken()) {
        // The server went away in the middle: no half-filled set.
        Clear();
        return false;
    }

    m_nValueBlockLen = std::clamp<int>(ex.Call(ECallFn::BlockLength, 0), 0, static_cast<int>(CServerLink::kDataSize));
    if (m_nValueBlockLen > 0)
        m_pValueBlock.assign(static_cast<size_t>(m_nValueBlockLen), 0);
    m_iChannel = 1;
    m_nDiagLen = std::clamp<int>(ex.Call(ECallFn::ImageLength, 0), 0, static_cast<int>(CServerLink::kDataSize));
    if (m_nDiagLen > 0)
        m_pDiagBlock.assign(static_cast<size_t>(m_nDiagLen), 0);
    if (m_Device.m_bIsHlm) {
        m_nScreenCount = 50;
        m_pExtScreens.assign(50, 0);
        m_pSupScreens.assign(50, 0);
    }
    return true;
}

int CParamSet::LoadEntryLists(int& n)
{
    namespace cp = callproto;
    auto ex = m_Server.Lock();
    std::vector<uint8_t> area(cp::kDataSize);
    // The records given so far: a server that gives one again walks in a circle, and
    // what it listed is no whole list.
    std::set<std::pair<int32_t, std::string>> listed;
    auto firstTime = [&](int32_t id, const std::string& text) { return listed.emplace(id, text).second; };
    for (;;) {
        const int32_t given = ex.Call(ECallFn::EntryList, 0);
        if (m_Server.IsBroken())
            return -1;
        if (given == cp::kEntryListNoRoom) {
            // The next record does not fit the area: that entry comes by itself, and the
            // lists go on after it.
            if (ex.Call(ECallFn::NextEntry, 0) != 0 || m_Server.IsBroken())
                return -1;
            const int32_t id = ex.GetI32(0);
            const std::string text = platform::Cp1252ToUtf8(ex.GetText(4, kTextField));
            if (!firstTime(id, text))
                return -1;
            if (m_Entries.size() >= kMaxEntries)
                return n;
            ReportProgress(++n);
            AddEntry(text, id);
            continue;
        }
        // No lists on this server: before any entry the walk follows; after some the
        // list broke off, and the set would be short.
        if (given < 0)
            return n == 0 ? 0 : -1;
        if (given == 0)
            return n;
        ex.GetBytes(0, area.data(), area.size());
        // Every record is checked against the area: a broken answer ends the set.
        size_t at = 0;
        auto u16 = [&](size_t off) {
            uint16_t v;
            std::memcpy(&v, area.data() + off, 2);
            return static_cast<size_t>(v);
        };
        for (int32_t k = 0; k < given; ++k) {
            if (at + cp::kEntryListHead > area.size())
                return -1;
            int32_t id;
            uint32_t typeWord;
            std::memcpy(&id, area.data() + at + cp::kEntryListId, 4);
            std::memcpy(&typeWord, area.data() + at + cp::kEntryListTypeWord, 4);
            const size_t textLen = u16(at + cp::kEntryListTextLength);
            const size_t nameLen = u16(at + cp::kEntryListNameLength);
            const size_t descLen = u16(at + cp::kEntryListDescriptionLength);
            at += cp::kEntryListHead;
            if (textLen >= kTextField || nameLen >= kTextField || descLen >= kTextField ||
                at + textLen + nameLen + descLen > area.size())
                return -1;
            auto text = [&](size_t len) {
                std::string t =
                    platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(area.data() + at), len));
                at += len;
                return t;
            };
            SKnownEntry known;
            const std::string entryText = text(textLen);
            if (!firstTime(id, entryText))
                return -1;
            known.nTypeWord = typeWord;
            known.strName = text(nameLen);
            known.strDescription = text(descLen);
            if (m_Entries.size() >= kMaxEntries)
                return n;
            ReportProgress(++n);
            AddEntryWith(entryText, id, &known);
        }
    }
}

CParamEntry* CParamSet::AddEntry(const std::string& serverText, int32_t id)
{
    return AddEntryWith(serverText, id, nullptr);
}

CParamEntry* CParamSet::AddEntryWith(const std::string& serverText, int32_t id, SKnownEntry* pKnown)
{
    const std::string name = serverText.substr(0, serverText.find('|'));
    const std::string key = Lower(name);
    // Names are unique ignoring case; a repeated name from the server is dropped.
    if (name.empty() || m_mapByName.count(key))
        return nullptr;
    auto entry = std::make_unique<CParamEntry>();
    CParamEntry* e = entry.get();
    if (pKnown)
        e->InitKnown(&m_Server, name, id, m_Device.m_bIsQv800Or98 != 0, pKnown->nTypeWord, std::move(pKnown->strName),
                     std::move(pKnown->strDescription));
    else
        e->Init(&m_Server, name, id, m_Device.m_bIsQv800Or98 != 0);
    const int type = m_Device.m_nType;
    e->m_nDefaultDecimals =
        static_cast<int16_t>((type == TYPE_N280 || type == TYPE_HLM4 || (type >= 1011 && type <= 1998)) ? 4 : 3);
    e->m_bStandard = m_Device.m_bIsStandard;
    e->m_bQv98 = m_Device.m_bIsQv98;
    e->m_bQv108 = m_Device.m_bIsQv108;
    if (m_Device.m_bIsQv108 && e->m_bSignal) {
        e->m_bTransfer = 1;
        e->m_bSave = 1;
    }
    if (m_Device.m_bIsQv98 || m_Device.m_bIsQv108)
        e->m_wBlock = static_cast<uint16_t>(GetFunctionBlockNo(id));
    m_Entries.push_back(std::move(entry));
    m_mapByName[key] = e;
    ++m_nEntryGeneration;
    if (!e->m_bTreeNode)
        m_mapById[id] = e;
    if (!m_Device.m_bIsQv800Or98) {
        const int32_t reg = e->m_wRegister;
        if (reg == 94 || (reg >= m_nMinId && reg <= m_nMaxId))
            e->m_bTransfer = 0;
    } else if (((static_cast<uint32_t>(id) >> 16) & 0xFF) == 0xFF)
        e->m_bTransfer = 0;
    return e;
}

void CParamSet::SendIdentityBlock(CServerLink::CExchange& ex) const
{
    const callproto::IdentityBlock block =
        callproto::PackDeviceIdentity(m_Device, callproto::EIdentityReader::DeviceLibrary);
    ex.PutBytes(0, block.data(), block.size());
    ex.Call(ECallFn::TakeIdentity, 0);
}

void CParamSet::SendDeviceIdentity(const CDeviceType& device, bool bReload)
{
    if (&device != &m_Device) {
        // A descriptor copy leaves the support-file paths behind; the server in use
        // stays the one this set opened.
        const CDeviceType previous = m_Device;
        m_Device = device;
        KeepSupportFiles(previous);
    }
    const CDeviceType& d = m_Device;
    // A lost server has no channel count to give: the set keeps its own.
    if (!IsServerLost()) {
        auto ex = m_Server.Lock();
        SendIdentityBlock(ex);
        if (bReload) {
            ex.PutText(0, "");
            ex.Call(ECallFn::LoadDescription, d.m_nOpVersion);
        } else
            ex.Call(ECallFn::AdoptIdentityOrImage, 0);
        const int channels = d.m_bIsSintaModule ? 1 : ex.Call(ECallFn::ChannelCount, 0);
        if (!IsServerLost() && (bReload || channels != m_iChannel)) {
            m_iChannel = channels;
            if (CParamEntry* e = FindEntry("ConF_othr_MaxUsedChannels")) {
                e->m_nValue = channels;
                e->m_bUndefined = 0;
                e->Write();
            }
        }
    }

    // Setpoint programs.
    if (d.m_nType == TYPE_QV40 || d.m_nType == TYPE_QV45) {
        m_nProgCount = 1;
        m_nSegCount = 4;
    } else if (d.m_bHasProgrammer) {
        if (d.m_nType == TYPE_QV94) {
            m_nProgCount = d.m_nOpVersion == 1 ? 8 : 16;
            m_nSegCount = d.m_nOpVersion == 1 ? 32 : 16;
        } else {
            m_nProgCount = d.m_nSwOption == 2 ? 16 : 8;
            m_nSegCount = 16;
        }
    } else {
        m_nProgCount = 0;
        m_nSegCount = 0;
    }

    m_nScreenCount = d.m_bIsHlm ? 50 : d.m_bIsStandard ? 8 : 0;
    m_pExtScreens.resize(static_cast<size_t>(m_nScreenCount), 0);
    m_pSupScreens.resize(static_cast<size_t>(m_nScreenCount), 0);
    m_nTableSixRows = d.m_bIsOrsolanModular ? 21 : 0;

    // Reference slots.
    m_nExtRefCount = 0;
    if (d.m_bIsOrsolanModular && !d.m_bHasFieldbusData) {
        if (d.m_bIsWko) {
            m_nBusRefCount = 120;
            m_nIndexRefCount = 3;
            m_nExtRefCount = 4;
        } else if (d.m_bIsDov) {
            m_nBusRefCount = 0;
            m_nIndexRefCount = 0;
        } else {
            m_nBusRefCount = 120;
            m_nIndexRefCount = 32;
        }
    } else {
        m_nIndexRefCount = 0;
        if (d.m_bIsSintaLine)
            m_nBusRefCount = 15;
        else if (d.m_bIsQv98)
            m_nBusRefCount = 8;
        else if (d.m_bHasFieldbusData)
            m_nBusRefCount = d.m_bIsQv800 ? 64 : 57;
        else
            m_nBusRefCount = 0;
    }
}

void CParamSet::CopyStructure(const CParamSet& other)
{
    ++m_nEntryGeneration;
    m_mapByName.clear();
    m_mapById.clear();
    m_Entries.clear();
    for (const auto& src : other.m_Entries) {
        auto entry = std::make_unique<CParamEntry>();
        entry->m_nId = src->m_nId;
        entry->m_wRegister = src->m_wRegister;
        entry->m_wBlock = src->m_wBlock;
        entry->m_strEntryName = src->m_strEntryName;
        entry->m_strDisplayName = src->m_strDisplayName;
        entry->m_strDescription = src->m_strDescription;
        CParamEntry* e = entry.get();
        m_Entries.push_back(std::move(entry));
        m_mapByName[Lower(src->m_strEntryName)] = e;
        if (!src->m_bTreeNode)
            m_mapById[src->m_nId] = e;
    }
    m_iChannel = other.m_iChannel;
    m_nValueBlockLen = other.m_nValueBlockLen;
    m_pValueBlock.assign(static_cast<size_t>(std::max(other.m_nValueBlockLen, 0)), 0);
    if (!other.m_pExtScreens.empty() || !other.m_pSupScreens.empty()) {
        m_pExtScreens.assign(static_cast<size_t>(m_nScreenCount), 0);
        m_pSupScreens.assign(static_cast<size_t>(m_nScreenCount), 0);
    }
    m_Device = other.m_Device;
    m_Device.ResolveSupportFiles();
    m_DescTree.RemoveAll();
    if (!m_Device.m_strDescFile.empty())
        m_DescTree.Read(m_Device.m_strDescFile.c_str());
}

void CParamSet::KeepSupportFiles(const CDeviceType& from)
{
    if (from.m_nType != m_Device.m_nType)
        return;
    m_Device.m_strDevServer = from.m_strDevServer;
    m_Device.m_strSimServer = from.m_strSimServer;
    m_Device.m_strDescFile = from.m_strDescFile;
    m_Device.m_strPanelLib = from.m_strPanelLib;
    m_Device.m_strHelpFile = from.m_strHelpFile;
    m_Device.m_strEddiFile = from.m_strEddiFile;
}

void CParamSet::CopyValues(const CParamSet& other)
{
    const size_t n = std::min(m_Entries.size(), other.m_Entries.size());
    for (size_t i = 0; i < n; ++i)
        m_Entries[i]->CopyFrom(*other.m_Entries[i]);
    m_nValueBlockLen = other.m_nValueBlockLen;
    m_pValueBlock = other.m_pValueBlock;
    m_iChannel = other.m_iChannel;
    m_nProgCount = other.m_nProgCount;
    m_nSegCount = other.m_nSegCount;
    {
        const CDeviceType previous = m_Device;
        m_Device = other.m_Device;
        KeepSupportFiles(previous);
    }
    m_strName = other.m_strName;
    m_strVersion = other.m_strVersion;
    m_strUser = other.m_strUser;
    m_tCreated = other.m_tCreated;
    m_tChanged = other.m_tChanged;
    m_strDescription = other.m_strDescription;
    m_nScreenCount = other.m_nScreenCount;
    m_pExtScreens = other.m_pExtScreens;
    m_pSupScreens = other.m_pSupScreens;
}

bool CParamSet::IsEqual(const CParamSet& other) const
{
    if (m_Entries.size() != other.m_Entries.size())
        return false;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i]->IsEqual(*other.m_Entries[i]))
            return false;
    return true;
}

// ---- synchronisation with the server -------------------------------------------------------

bool CParamSet::WantsToolEntry(const CParamEntry& e) const
{
    if (platform::EqualsNoCase(e.m_strEntryName, "ConF_ohnE_VisibleMaskSinta"))
        return false;
    return !(m_bSkipToolEntries && platform::StartsWithNoCase(e.m_strEntryName, "ConF_Tool_"));
}

bool CParamSet::CopyValueBlock()
{
    auto ex = m_Server.Lock();
    const int len = std::clamp<int>(ex.Call(ECallFn::BlockLength, 0), 0, static_cast<int>(CServerLink::kDataSize));
    ex.Call(ECallFn::PackBlock, 0);
    if (m_Server.IsBroken())
        return false;
    m_nValueBlockLen = len;
    m_pValueBlock.assign(static_cast<size_t>(len), 0);
    if (len > 0)
        ex.GetBytes(0, m_pValueBlock.data(), static_cast<size_t>(len));
    return true;
}

bool CParamSet::WriteEntries(const std::vector<CParamEntry*>& entries)
{
    namespace cp = callproto;
    auto ex = m_Server.Lock();
    size_t next = 0; // the first entry not written yet
    if (g_bEntryLists) {
        std::vector<uint8_t> records;
        std::vector<CParamEntry*> alone;
        while (next < entries.size()) {
            records.clear();
            size_t end = next;
            uint8_t record[cp::kWriteListRecord];
            // A text goes by itself at its place in the order.
            while (end < entries.size() && records.size() < cp::kWriteListRecord * cp::kValueListMax &&
                   entries[end]->PutWriteRecord(record)) {
                records.insert(records.end(), record, record + sizeof record);
                ++end;
            }
            if (end > next) {
                const auto count = static_cast<int32_t>(end - next);
                ex.PutI32(0, count);
                ex.PutBytes(4, records.data(), records.size());
                const int32_t taken = ex.Call(ECallFn::WriteValueList, 0);
                if (m_Server.IsBroken())
                    return false;
                if (taken != count)
                    break; // no lists on this server: the rest entry by entry
                next = end;
            }
            if (next < entries.size() && next == end) {
                if (!entries[next]->Write() && m_Server.IsBroken())
                    return false;
                ++next;
            }
        }
    }
    for (; next < entries.size(); ++next)
        if (!entries[next]->Write() && m_Server.IsBroken())
            return false;
    return !m_Server.IsBroken();
}

void CParamSet::SetEntryLists(bool bOn)
{
    g_bEntryLists = bOn;
}

bool CParamSet::EntryListsOn()
{
    return g_bEntryLists;
}

bool CParamSet::StoreValues()
{
    if (IsServerLost())
        return false;
    auto ex = m_Server.Lock();
    std::vector<CParamEntry*> stored;
    stored.reserve(m_Entries.size());
    for (const auto& e : m_Entries)
        if (e->m_bActive && WantsToolEntry(*e))
            stored.push_back(e.get());
    if (!WriteEntries(stored))
        return false;
    ex.Call(ECallFn::BlockAddress, 0);
    return CopyValueBlock() && Recalculate();
}

void CParamSet::TakeValues(SValueState& state) const
{
    state.entries.clear();
    state.bTaken = g_bServerGuard;
    if (!state.bTaken)
        return;
    state.entries.reserve(m_Entries.size());
    for (const auto& e : m_Entries)
        state.entries.push_back({e->m_nValue, e->m_fValue, e->m_bUndefined, e->m_nAttributes, e->m_strValue});
    state.block = m_pValueBlock;
    state.nBlockLen = m_nValueBlockLen;
}

void CParamSet::PutValues(SValueState& state)
{
    if (!state.bTaken)
        return;
    const size_t n = std::min(state.entries.size(), m_Entries.size());
    for (size_t i = 0; i < n; ++i) {
        CParamEntry& e = *m_Entries[i];
        SEntryValues& v = state.entries[i];
        e.m_nValue = v.nValue;
        e.m_fValue = v.fValue;
        e.m_bUndefined = v.bUndefined;
        e.m_nAttributes = v.nAttributes;
        e.m_strValue = std::move(v.strValue);
    }
    m_pValueBlock = std::move(state.block);
    m_nValueBlockLen = state.nBlockLen;
}

int CParamSet::RefreshFromServer(bool bAnnounce)
{
    if (IsServerLost())
        return -1;
    auto ex = m_Server.Lock();
    if (bAnnounce) {
        ex.PutText(0, "");
        ex.Call(ECallFn::LoadDescription, m_Device.m_nOpVersion);
        ex.Call(ECallFn::SetLanguage, g_language.GetIndex());
        if (m_Server.IsBroken())
            return -1;
    }
    // A server that goes away in the middle leaves nothing half-read.
    SValueState before;
    TakeValues(before);
    if (m_pProgress)
        m_pProgress->SetRange(0, static_cast<int>(m_Entries.size()), 1);
    // The values come in lists of many entries a call; what a list does not give is read
    // entry by entry, in the order of the entries.
    std::vector<char> listed;
    if (!ReadValueLists(listed)) {
        PutValues(before);
        return -1;
    }
    int n = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        CParamEntry& e = *m_Entries[i];
        if (e.m_bActive && !listed[i] && !e.Read() && m_Server.IsBroken()) {
            PutValues(before);
            return -1;
        }
        ReportProgress(++n);
    }
    if (!CopyValueBlock()) {
        PutValues(before);
        return -1;
    }
    return m_nValueBlockLen;
}

bool CParamSet::ReadValueLists(std::vector<char>& listed)
{
    listed.assign(m_Entries.size(), 0);
    auto ex = m_Server.Lock();
    std::vector<size_t> batch;
    batch.reserve(static_cast<size_t>(callproto::kValueListMax));
    std::vector<uint8_t> records;
    for (size_t i = 0; i <= m_Entries.size(); ++i) {
        if (i < m_Entries.size() && m_Entries[i]->m_bActive && m_Entries[i]->CanReadFromList())
            batch.push_back(i);
        const bool full = batch.size() == static_cast<size_t>(callproto::kValueListMax);
        if (!full && !(i == m_Entries.size() && !batch.empty()))
            continue;
        const auto count = static_cast<int32_t>(batch.size());
        ex.PutI32(0, count);
        for (size_t k = 0; k < batch.size(); ++k)
            ex.PutI32(4 + 4 * k, m_Entries[batch[k]]->m_nId);
        const int32_t result = ex.Call(ECallFn::ReadValueList, 0);
        if (m_Server.IsBroken())
            return false;
        // A server without the list is read entry by entry.
        if (result != count)
            return true;
        records.resize(callproto::kValueListRecord * batch.size());
        ex.GetBytes(0, records.data(), records.size());
        for (size_t k = 0; k < batch.size(); ++k) {
            const uint8_t* r = records.data() + callproto::kValueListRecord * k;
            int32_t status = -1;
            std::memcpy(&status, r, 4);
            if (status != 0)
                continue;
            m_Entries[batch[k]]->TakeFromList(r);
            listed[batch[k]] = 1;
        }
        batch.clear();
    }
    return true;
}

bool CParamSet::Recalculate()
{
    auto ex = m_Server.Lock();
    ex.Call(ECallFn::RecalcDevice, 0);
    for (int i = 0; i < m_iChannel && !m_Server.IsBroken(); ++i)
        ex.Call(ECallFn::RecalcNextChannel, 0);
    // A call to a server that has ended breaks the link: no further check is needed.
    return !m_Server.IsBroken();
}

void CParamSet::SetServerGuard(bool bOn)
{
    g_bServerGuard = bOn;
}

bool CParamSet::IsServerLost()
{
    if (!m_bServerOpened || !g_bServerGuard)
        return false;
    return !m_Server.CheckServer();
}

bool CParamSet::Reconnect()
{
    if (!m_bServerOpened)
        return false;
    const size_t expected = m_Entries.size();
    ResetLink();
    m_Device.ResolveSupportFiles();
    if (m_Device.m_strDevServer.empty() ||
        !m_Server.Connect(kServerName, m_Device.m_strDevServer, kServerStartTimeoutMs) || m_Server.IsBroken())
        return false;
    {
        // The steps of opening a stored device: identity, the description, identity again.
        auto ex = m_Server.Lock();
        ex.Call(ECallFn::SetLanguage, g_language.GetIndex());
        SendIdentityBlock(ex);
        ex.Call(ECallFn::AdoptIdentityOrImage, 0);
        ex.PutText(0, "");
        if (ex.Call(ECallFn::LoadDescription, m_Device.m_nOpVersion) != 0)
            return false;
        ex.Call(ECallFn::SetLanguage, g_language.GetIndex());
        // The new server must describe the same entries, in the same order (names that
        // the set left out when it was built are passed over here too).
        ex.Call(ECallFn::StartEnumeration, 0);
        std::unordered_map<std::string, bool> seen;
        size_t n = 0;
        while (n < kMaxEntries && ex.Call(ECallFn::NextEntry, 0) == 0) {
            const int32_t id = ex.GetI32(0);
            const std::string text = platform::Cp1252ToUtf8(ex.GetText(4, kTextField));
            const std::string name = text.substr(0, text.find('|'));
            if (name.empty() || !seen.emplace(Lower(name), true).second)
                continue;
            if (n >= expected || m_Entries[n]->m_nId != id || m_Entries[n]->m_strEntryName != name)
                return false;
            ++n;
        }
        if (n != expected || m_Server.IsBroken())
            return false;
        SendIdentityBlock(ex);
        ex.Call(ECallFn::AdoptIdentityOrImage, 0);
        if (m_Server.IsBroken())
            return false;
    }
    // The set's own values go into the new server; nothing is read back from it.
    return StoreValues();
}

std::string CParamSet::GetSupportName() const
{
    CDeviceType texts = m_Device;
    texts.UpdateTexts(false);
    const std::string type = texts.m_strDisplayTexts[DT_TYPE];
    const std::string file = m_Device.m_strDevServer.empty()
                                 ? std::string()
                                 : std::filesystem::path(m_Device.m_strDevServer).filename().string();
    if (type.empty())
        return file;
    return file.empty() ? type : type + " (" + file + ")";
}

bool CParamSet::QueryNameText(const std::string& name, std::string& text)
{
    auto ex = m_Server.Lock();
    if (ex.IsConnected()) {
        ex.PutText(0, platform::Utf8ToCp1252(name), kTextField);
        if (ex.Call(ECallFn::QueryText, 0) == 0) {
            text = platform::Cp1252ToUtf8(ex.GetText(kTextField, kTextField));
            return true;
        }
    }
    std::vector<char> buffer(static_cast<size_t>(kSymbolTextSize), '\0');
    const std::string symbol = platform::Utf8ToCp1252(name);
    const bool found = SymbolToText(symbol.c_str(), buffer.data()) == 0;
    buffer.back() = '\0';
    text = platform::Cp1252ToUtf8(buffer.data());
    return found;
}

std::string CParamSet::NormaliseOrderCode(const std::string& code)
{
    if (code.rfind("JR58", 0) == 0 || code.rfind("SN40", 0) == 0)
        return code;
    std::string out = "xx45-1xx-2x000-000";
    for (size_t i : {0u, 1u, 2u, 3u, 10u})
        if (i < code.size())
            out[i] = code[i];
    if (code.size() > 7)
        out[7] = static_cast<char>(code[7] | 1);
    return out;
}

int32_t CParamSet::SendOrderCode(const std::string& orderCode)
{
    auto ex = m_Server.Lock();
    ex.Clear(0, 4 + kOrderCodeField);
    ex.PutText(4, platform::Utf8ToCp1252(NormaliseOrderCode(orderCode)), kOrderCodeField);
    return ex.Call(ECallFn::ModuleHwType, 0);
}

bool CParamSet::GetOptionText(int optionCode, std::string& text)
{
    auto ex = m_Server.Lock();
    if (!ex.IsConnected()) {
        text.clear();
        return false;
    }
    ex.Call(ECallFn::OptionText, optionCode);
    text = platform::Cp1252ToUtf8(ex.GetText(0, kTextField));
    return text != "unbekannt";
}
