// CSintaModuleList: the modules that sit on the bus of a Sinta coupler, read from the
// device through the coupler's slot: per module the three words of its address block
// (first word, hardware type, bus address) and the two nibbles of its status word.
// Record k belongs to module slot k + 1. SintaModuleTypeText gives the text a table shows
// for a hardware type code.
//
// Not thread-safe: used by the GUI thread during one transfer. m_pDevice is borrowed from
// the project for the read; the list owns its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CParamSet;
class CProjectDevice;

#pragma pack(push, 1)
struct SSintaModuleRecord
{
    uint16_t nBlock = 0;    // first word of the address block (not shown)
    uint16_t nType = 0;     // hardware type code
    uint16_t nAddress = 0;  // bus address
    uint16_t nState = 0;    // high nibble of the status word's low byte
    uint16_t nErrors = 0;   // low nibble of the status word's low byte
    uint32_t nSelected = 0; // set by the module selection
};
#pragma pack(pop)
static_assert(sizeof(SSintaModuleRecord) == 14);

class CSintaModuleList
{
public:
    // Resource texts of the read.
    static constexpr unsigned kMsgOpenFailed = 62496;
    static constexpr unsigned kMsgReadFailed = 62495;
    // The most modules a coupler carries.
    static constexpr int kMaxModules = 62;

    CSintaModuleList() = default;
    virtual ~CSintaModuleList() = default;

    // Reads the list from the coupler of m_pDevice: 0 when read, -1 when not (the line
    // does not open, the count entry is missing, the count is outside 0..62, a module's
    // address entry is missing or a read fails). A failed read keeps no records and says
    // why in the progress log.
    int ReadFromDevice();

    CProjectDevice* m_pDevice = nullptr;
    std::vector<SSintaModuleRecord> m_arrModules;
};

// The module type text of hardware type code h: the order code the server gives for it,
// the customer's code in the Brisa edition, and "SN 4" with the code's characters 10 and
// 11 and ": " in front of codes beginning "SN40". Empty for 0. bRebuild: the code goes
// through a descriptor first (decoded, rebuilt keeping the digits the decoding does not
// cover), as the system table shows it.
std::string SintaModuleTypeText(CParamSet& set, int h, bool bRebuild);
