// CParamSet transfer list: which entries take part in a transfer, the block list the
// drivers write, the program-only selection and the download list.
#include "devmodel/deviceoptions.h"
#include "devmodel/paramset.h"
#include "devmodel/vyarcsection.h"
#include "platform/paths.h"

#include <cstdio>
#include <set>

namespace {

// Decides which entries a transfer or export carries. BuildTransferList sets m_bTransfer by device
// type and the enable flags by edition, then fetches the drivers' block list; for a download,
// ApplyDownloadExclusions adjusts the enable flags last. ExportTransferList goes through
// PrepareExport, which does all this with the communication parameters on, and then collects the
// entries that are still transferable. The flags live in the entries and stay as an export left
// them until the list is built again.
std::string Formatted(const char* pattern, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

// Switches the communication parameters on for one export and back afterwards.
class CCommParamsOn
{
public:
    CCommParamsOn() : m_nSaved(g_transferOptions.m_bCommParams) { g_transferOptions.m_bCommParams = 1; }
    // Puts back the saved value rather than 0, since the option is global and may have been on
    // before.
    ~CCommParamsOn() { g_transferOptions.m_bCommParams = m_nSaved; }

private:
    int m_nSaved;
};

} // namespace

void CParamSet::BuildTransferList(bool bForDownload)
{
    const CDeviceType& d = m_Device;
    for (const auto& p : m_Entries) {
        CParamEntry& e = *p;
        // Ids up to 0xFFFF keep the flag they had. Above that, 0x12000 is transferred, while
        // 0x90000 needs software option 2. Through the unsigned cast a negative id counts as a
        // very large one.
        if (d.m_bHasProgrammer && static_cast<uint32_t>(e.m_nId) > 0xFFFF)
            e.m_bTransfer = static_cast<uint32_t>(e.m_nId) < 0x90000 || d.m_nSwOption == 2;
        if (d.m_bIsQv800) {
            e.ReadType();
            if (e.m_bSignal || platform::StartsWithNoCase(e.m_strEntryName, "c902_32_") ||
                platform::StartsWithNoCase(e.m_strEntryName, "c903_"))
                e.m_bTransfer = 0;
        }
        if (d.m_bIsQv98 || d.m_bIsQv108) {
            if (e.m_bTreeNode || e.m_nAttributes == 0) {
                e.m_bTransfer = 0;
            } else {
                const int block = e.m_wBlock;
                // The first matching type decides: signal, then string, then configuration, else
                // parameter. A string entry of block 12 is transferred only if both Tree_FB12_0
                // and Tree_Text_FB12_0 are available.
                const char* category = e.m_bSignal   ? "Tree_SIGN_FB%d_0"
                                       : e.m_bString ? "Tree_Text_FB%d_0"
                                       : e.m_bConfig ? "Tree_ConF_FB%d_0"
                                                     : "Tree_PArA_FB%d_0";
                e.m_bTransfer =
                    IsEntryAvailable(Formatted("Tree_FB%d_0", block)) && IsEntryAvailable(Formatted(category, block));
            }
        }
    }
    if (devopt::EditionHalvexEdit()) {
        SelectProgramOnly();
    } else {
        // Also undoes the exclusions an earlier download or program selection left in the flags.
        for (const auto& e : m_Entries)
            e->m_bTransferEnabled = e->m_bSaveEnabled = 1;
    }

    CTransferList::CBlockOptions o;
    o.bProgramOnlyEdition = devopt::EditionHalvexEdit();
    o.bProgramWithParams = devopt::ProgramWithParams();
    o.bProgramOnly = devopt::ProgramOnly();
    o.bForDownload = bForDownload;
    o.nCurProgram = m_nCurProgram;
    // Built from the server and these options alone; the exclusions below change entry flags and
    // leave this list as it is.
    m_TransferBlocks = CTransferList::BuildBlocks(m_Server, o);

    if (bForDownload)
        ApplyDownloadExclusions();
}

void CParamSet::ApplyDownloadExclusions()
{
    const bool comm = g_transferOptions.m_bCommParams != 0;
    const bool corrections = g_transferOptions.m_bInputCorrections != 0;
    auto xkorr = [this](const std::string& name) { return GetValue(name); };
    for (const auto& p : m_Entries) {
        CParamEntry& e = *p;
        // This can only take a communication parameter out, never bring back one that was already
        // disabled.
        if (CTransferList::IsCommParam(m_Device, e.m_strEntryName))
            e.m_bTransferEnabled = e.m_bTransferEnabled && comm;
        // Availability is asked only where the rule needs it (a server call per entry).
        const bool available =
            m_Device.m_bIsStandard && platform::StartsWithNoCase(e.m_strEntryName, "PArA_InP") && e.IsAvailable();
        e.m_bTransferEnabled = CTransferList::InputCorrectionRule(m_Device, e.m_strEntryName, e.m_bTransferEnabled != 0,
                                                                  available, corrections, xkorr);
    }
}

void CParamSet::SelectProgramOnly()
{
    const int current = static_cast<int>(GetValue("PArA_ProG_ProgNo"));
    std::set<std::string> names;
    CDescTree walk(m_DescTree);
    // If the section is absent, the name set stays empty and the loop below disables each entry.
    if (walk.Start(devopt::ProgramWithParams() ? "root.prog" : "root.prog_nopara")) {
        std::string key, value;
        while (walk.NextTreeItem(key, value, "value|evalue"))
            names.insert(platform::ToLowerAscii(value));
    }
    LogTreeFaults(walk);
    for (const auto& p : m_Entries) {
        CParamEntry& e = *p;
        const bool in = names.count(platform::ToLowerAscii(e.m_strEntryName)) > 0;
        e.m_bSaveEnabled = e.m_bTransferEnabled = in;
        if (!devopt::ProgramOnly())
            continue;
        int number = 0;
        // Reads the number after the first dot. With program 2 current, a name ending in .3 is
        // left out of the transfer but still saved; .2, .0 and names without a number stay in.
        if (in && std::sscanf(e.m_strEntryName.c_str(), "%*[^.].%d", &number) == 1 && number != 0 && number != current)
            e.m_bTransferEnabled = 0;
        // The program number is saved even if the tree section does not list it; its transfer flag
        // is left alone.
        if (platform::ToLowerAscii(e.m_strEntryName) == "para_prog_progno")
            e.m_bSaveEnabled = 1;
    }
}

bool CParamSet::FormatAddress(int format, uint32_t address, int width, std::string& text)
{
    return CTransferList::FormatAddress(&m_Server, format, address, width, text);
}

void CParamSet::PrepareExport()
{
    {
        // The option must stay on until BuildTransferList returns, because the exclusions read it
        // there.
        CCommParamsOn on;
        BuildTransferList(true);
    }
    m_Device.SetProtocolLayout();
}

bool CParamSet::ExportTransferList(CTextFile& file, int format, int area)
{
    // Has to come first: it sets the flags that choose the items and the protocol layout in
    // m_Device, which the writer is given.
    PrepareExport();
    std::vector<CDownloadItem> items;
    for (const auto& p : m_Entries) {
        const CParamEntry& e = *p;
        if (!e.IsTransferable(true))
            continue;
        CDownloadItem item;
        item.strName = e.m_strEntryName;
        item.nId = e.m_nId;
        item.wRegister = e.m_wRegister;
        item.nSize = e.m_nSize;
        item.bFloat = e.m_bFloat;
        item.bString = e.m_bString;
        item.bUndefined = e.m_bUndefined != 0;
        item.nValue = e.m_nValue;
        item.fValue = e.m_fValue;
        item.strValue = e.m_strValue;
        items.push_back(std::move(item));
    }
    return CTransferList::WriteDownloadList(file, &m_Server, m_Device, format, area, items);
}
