// CProjectCore: reading and writing the project file, and the project password.
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "appcore/versiontext.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "project/batchfile.h"
#include "project/projectcore.h"
#include "project/projectids.h"
#include "project/runtimehold.h"

#include <cerrno>
#include <filesystem>

namespace {

constexpr const char* kDevicesSection = "\\Devices";
constexpr const char* kFirstDeviceSection = "\\SingleEngineering";
// The commands whose progress windows these are (reading names File Open, writing Save).
constexpr unsigned kCmdFileOpen = 57601;
constexpr unsigned kCmdFileSave = 57603;
// The subsection of a device's section that its simulation loads from and saves into.
constexpr const char* kSimulationSection = "Simulation";

bool IsSectionOrBelow(const std::string& path, const std::string& section)
{
    if (path.size() < section.size() || !platform::StartsWithNoCase(path, section))
        return false;
    return path.size() == section.size() || path[section.size()] == '\\';
}

std::string FormatWithPath(unsigned nId, const std::string& path)
{
    CLocString text;
    text.FormatRes(nId, path);
    return text;
}

// Parks a slot that was loaded without its runtime objects from the archive section the
// caller has entered: the parked text is what a save of the open slot writes, the
// simulation's part taken from that section as it stands. A simulation would have loaded
// that part and handed it back; for a slot parked at once none is started.
void ParkLoadedSlot(CProjectDevice& slot, CVyArchive& arc)
{
    if (slot.m_nState != CProjectDevice::kOpen || !slot.GetParamSet())
        return;
    const std::string base = arc.GetCurrentPath();
    const bool bSimulation = CRuntimeHold::MakesSimulation(slot.GetParamSet()->m_Device);
    CVyArchive& parked = slot.m_arcParked;
    parked.RemoveAll();
    parked.OpenSection(CProjectDevice::kParkedSection);
    slot.Save(parked);
    if (bSimulation) {
        const std::string from = base + "\\" + kSimulationSection;
        const std::string to = std::string(CProjectDevice::kParkedSection) + "\\" + kSimulationSection;
        for (size_t s = 0; s < arc.GetSectionCount(); ++s) {
            const std::string& path = arc.GetSectionPath(s);
            if (!IsSectionOrBelow(path, from))
                continue;
            parked.OpenSection(to + path.substr(from.size()));
            arc.GetSection(s)->CopyInto(*parked.GetCurrentSection());
        }
        arc.EnterSection(base);
    }
    parked.PackSections();
    slot.Release();
    slot.m_nState = CProjectDevice::kParked;
}

} // namespace

std::string CProjectCore::SectionOf(int i)
{
    return i == 0 ? kFirstDeviceSection : "\\Device." + std::to_string(i);
}

bool CProjectCore::ReadProject(const std::string& path)
{
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    sink.SetInfo(LoadResString(IDS_PROGRESS_LOADING));
    ShowProjectProgress(kCmdFileOpen);

    CVyArchive arc;
    arc.m_bEscape = 1;
    if (!arc.Read(path.c_str())) {
        sink.Close();
        if (const int nError = arc.GetReadError(); nError != 0 && nError != ENOENT) {
            // Refused before it was read (not a regular file, too large, someone else's
            // link in a shared folder) or unreadable: named with the reason.
            const std::string text = FileNotReadText(path, nError, platform::kProjectFileLimit);
            if (g_appState.m_bBatchMode) {
                // The batch log gets it; a quiet run's message (no box) also its stderr.
                sink.AppendLog(text + "\n");
                if (g_appState.m_bQuiet)
                    ShowProjectText(text);
                else
                    g_appState.m_messageLog.push_back(text);
            } else if (!g_appState.m_bQuiet) {
                ShowProjectText(text);
            }
            return false;
        }
        if (g_appState.m_bBatchMode) {
            sink.AppendLog(FormatWithPath(IDP_FILE_CANNOT_OPEN, path) + "\n");
            return false;
        }
        switch (IsBatchFile(path)) {
        case -1:
            if (!g_appState.m_bQuiet)
                ShowProjectText(FormatWithPath(IDP_FILE_CANNOT_OPEN, path));
            break;
        case 1:
            g_appState.m_bBatchMode = true;
            g_appState.m_bBatchAutoClose = false; // a batch started from File Open stays open
            g_appState.m_strBatchFile = path;
            StartBatch();
            break;
        default:
            ShowProjectMessage(IDP_PROJECT_WRONG_FORMAT);
            break;
        }
        return false;
    }
    // Every project file this program writes ends with a line end: a file whose last
    // line has none was cut short, and its values after the cut would take defaults.
    if (arc.IsCutShort()) {
        sink.Close();
        const std::string text = FormatResOrId(IDP_PROJECT_CUT_SHORT, {path}, " " + path);
        if (g_appState.m_bBatchMode) {
            sink.AppendLog(text + "\n");
            g_appState.m_messageLog.push_back(text);
        } else
            ShowProjectText(text, CCorePrompts::kOk | CCorePrompts::kIconWarning);
        return false;
    }
    auto refuse = [&]() {
        RemoveAllDevices();
        sink.Close();
        ShowProjectMessage(IDP_PROJECT_WRONG_FORMAT);
        return false;
    };
    if (arc.m_strFileType != kFileType && arc.m_strFileType != kOlderFileType)
        return refuse();
    if (std::filesystem::path(path).extension() != ".vkd") {
        g_options.m_strLastFile = path;
        g_appState.m_strPresetPath = "";
    }

    // The count comes from the file: read wide, and a negative count or one that names
    // more devices than the file holds sections for refuses the file.
    long count = 0;
    if (arc.EnterSection(kDevicesSection) && arc.GetLong("Count", count) &&
        (count < 0 || static_cast<unsigned long>(count) >= arc.GetSectionCount()))
        return refuse();
    const int n = static_cast<int>(count) + 1;

    // Every device saves its descriptor's defaults to the settings: written once, when
    // the open is over.
    CRegistry::CBatch settings(CRegistry::Instance());
    for (int i = 0; i < n; ++i) {
        if (n >= 2)
            sink.SetCounter(i + 1, n);
        if (!arc.EnterSection(SectionOf(i)))
            return refuse();
        // A slot past the open list is parked at once: it is built and checked by its
        // server, but its simulation, connection and engine would only be made to be
        // deleted again.
        const bool bParkAtOnce = i >= static_cast<int>(kOpenListSize);
        auto pSlot = std::make_unique<CProjectDevice>();
        bool bLoaded = false;
        if (bParkAtOnce) {
            CRuntimeHold hold;
            bLoaded = pSlot->Load(arc);
        } else {
            bLoaded = pSlot->Load(arc);
        }
        if (!bLoaded) {
            // Load has shown why.
            RemoveAllDevices();
            sink.Close();
            return false;
        }
        CProjectDevice* pAdded = pSlot.get();
        AppendDevice(std::move(pSlot));
        if (bParkAtOnce) {
            arc.EnterSection(SectionOf(i));
            ParkLoadedSlot(*pAdded, arc);
        } else if (i >= 1) {
            PutInFront(pAdded);
        }
    }
    sink.Close();
    if (!CheckProjectPassword(GetDevice(0)->GetParamSet())) {
        RemoveAllDevices();
        return false;
    }
    SetCurrentDevice(0);
    return true;
}

bool CProjectCore::CheckServers()
{
    for (const auto& pSlot : m_arrDevices)
        if (pSlot && lostserver::StopForLostServer(pSlot->GetParamSet()))
            return false;
    return true;
}

bool CProjectCore::SaveProject(const std::string& path, int index)
{
    const int n = GetDeviceCount();
    // A save dispatched while a slot is rebuilt would write half a device.
    if (index < -1 || index >= n || IsRebuildingDevice())
        return false;
    // A slot whose server is gone cannot give its values: the file stays as it was.
    if (!CheckServers())
        return false;
    CVyArchive arc;
    arc.m_nFileVersion = kFileVersion;
    GetModuleVersionText(nullptr, &arc.m_strToolVersion, true);
    arc.m_strFileType = kFileType;
    const bool bProtected =
        m_pParamSet && (m_pParamSet->m_Device.m_nType == TYPE_QV98 || m_pParamSet->m_Device.m_nType == TYPE_QV108);
    arc.m_bDataCrypt = bProtected;
    arc.m_bCheckSum = bProtected;
    arc.m_bEscape = 1;
    if (index == -1) {
        arc.OpenSection(kDevicesSection);
        arc.PutLong("Count", n - 1);
    }

    platform::CProgressSink& sink = platform::GetProgressSink(0);
    ShowProjectProgress(kCmdFileSave);
    CProjectDevice* pFailed = nullptr;
    if (index == -1) {
        for (int i = 0; i < n && !pFailed; ++i) {
            if (n > 1)
                sink.SetCounter(i + 1, n);
            arc.OpenSection(SectionOf(i));
            if (!m_arrDevices[static_cast<size_t>(i)]->Save(arc))
                pFailed = m_arrDevices[static_cast<size_t>(i)].get();
        }
    } else {
        arc.OpenSection(kFirstDeviceSection);
        if (!m_arrDevices[static_cast<size_t>(index)]->Save(arc))
            pFailed = m_arrDevices[static_cast<size_t>(index)].get();
    }
    sink.Close();
    if (pFailed) {
        // The server of that slot went away while it was written: nothing is written.
        if (CParamSet* pSet = pFailed->GetParamSet())
            lostserver::ReportLostServer(*pSet);
        OnProjectWritten();
        return false;
    }

    // An empty path puts the archive on the clipboard (a module's engineering).
    const bool ok = arc.Write(path.empty() ? nullptr : path.c_str());
    if (!ok && path.empty())
        ShowProjectMessage(IDP_PROJECT_NOT_SAVED);
    else if (!ok)
        ShowProjectText(ProjectNotSavedText(path, arc.GetWriteError()), CCorePrompts::kOk | CCorePrompts::kIconWarning);
    OnProjectWritten();
    return ok;
}

bool CProjectCore::CheckProjectPassword(CParamSet* pSet)
{
    if (!pSet || !g_appState.m_bOpenAsTemplate || pSet->m_strProjectPassword.empty())
        return true;
    std::string code;
    if (!EnterProjectPassword(code))
        return false;
    if (pSet->CheckProjectPassword(code))
        return true;
    ShowProjectMessage(IDP_WRONG_PROJECT_PASSWORD);
    return false;
}
