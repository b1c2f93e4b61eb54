// Project file: any bytes as a project file, read by the document's reading loop with the
// real device-library servers of the build's program folder (one server started per
// device). A project that is accepted saves, and the saved file reads back with the same
// devices and the same values.
#include "fuzz_util.h"

#include "appcore/appstate.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "devmodel/supporttable.h"
#include "devmodel/vyarchive.h"
#include "platform/paths.h"
#include "project/projectcore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;

// Inputs larger than this, or naming more devices, are passed over: every device starts
// a server, and the run has to stay within its time.
constexpr size_t kMaxInput = 256 * 1024;
constexpr long kMaxDevices = 3;

// The installed server version of a type in the program folder.
int InstalledVersion(int type, int version)
{
    const supporttable::SSupportStems* s = supporttable::FindStems(type);
    if (!s || !s->pszDevServer || !s->pszDesc)
        return 0;
    const fs::path bin = fuzzutil::BinDir();
    for (int v = version ? version : 16; v >= (version ? version : 1); --v) {
        const std::string vv = (v < 10 ? "0" : "") + std::to_string(v);
        if (fs::exists(bin / ("DT" + std::string(s->pszDevServer) + vv + ".vkl")) &&
            fs::exists(bin / ("MT" + std::string(s->pszDesc) + vv + ".vkm")))
            return v;
    }
    return 0;
}

// What a project holds, device by device: the descriptor's type and version and every
// entry's value, as one text to compare.
std::string Contents(const CProjectCore& project)
{
    std::string text;
    for (int i = 0; i < project.GetDeviceCount(); ++i) {
        CProjectDevice* pSlot = project.GetDevice(i);
        pSlot->SetOpen(true);
        const CParamSet* pSet = pSlot->GetParamSet();
        if (!pSet) {
            text += "device " + std::to_string(i) + " not created\n";
            continue;
        }
        text += "device " + std::to_string(pSet->m_Device.m_nType) + " " + std::to_string(pSet->m_Device.m_nOpVersion) +
                " " + pSet->m_Device.m_strHwCode + "\n";
        for (const auto& e : pSet->m_Entries) {
            if (!e->m_bSave || e->m_bTreeNode)
                continue;
            uint32_t bits = 0;
            std::memcpy(&bits, &e->m_fValue, 4);
            text += e->m_strEntryName + "=" + std::to_string(e->m_nValue) + "/" + std::to_string(bits) + "/" +
                    std::to_string(e->m_bUndefined) + "/" + e->m_strValue + "\n";
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The servers this target starts keep their family in memory until they end, on
    // purpose: their exit is no leak of this target's (read only by the children).
    std::string childAsan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    childAsan += childAsan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    setenv("ASAN_OPTIONS", childAsan.c_str(), 1);
    setenv("VASKORA_PROGRAM_DIR", fuzzutil::BinDir().c_str(), 1);
    setenv("VASKORA_CONFIG_DIR", fuzzutil::ScratchDir().c_str(), 1);
    g_options.m_devSwitches.fill(true);
    g_appState.m_bQuiet = true;
    // The fuzz build has no help files, which the edition's detection looks for too: the
    // servers and descriptions in the folder decide.
    CDeviceType::DetectDeviceSupport();
    CDeviceType::SetSupportVersionLookup(InstalledVersion);
    SetResourceModule(CUiLibrary::Load(fuzzutil::BinDir() / "Hullan2E.so"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = fuzzutil::ScratchDir() / "input.vkt";
    const fs::path saved = fuzzutil::ScratchDir() / "saved.vkt";
    if (!fuzzutil::WriteFile(file, bytes))
        return 0;
    {
        // Only the device count is looked at here; the document reads the file itself.
        CVyArchive arc;
        arc.m_bEscape = 1;
        long count = 0;
        if (arc.Read(file.c_str()) && arc.EnterSection("\\Devices") && arc.GetLong("Count", count) &&
            count >= kMaxDevices)
            return 0;
    }
    g_appState.m_bOpenAsTemplate = false;
    g_appState.m_bBatchMode = false;

    CProjectCore project;
    if (!project.ReadProject(file.string()))
        return 0;
    FUZZ_CHECK(project.GetDeviceCount() >= 1, "an accepted project has a device");
    std::error_code ec;
    fs::remove(saved, ec);
    FUZZ_CHECK(project.SaveProject(saved.string(), -1), "an accepted project saves");
    const std::string written = Contents(project);

    CProjectCore back;
    FUZZ_CHECK(back.ReadProject(saved.string()), "a saved project reads back");
    FUZZ_CHECK(back.GetDeviceCount() == project.GetDeviceCount(), "the same number of devices");
    const std::string read = Contents(back);
    FUZZ_CHECK(read == written, "the same devices and values:\n" + written + "---- read back\n" + read);
    return 0;
}
