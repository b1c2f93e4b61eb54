// CSintaModuleList: the modules that sit on the bus of a Sinta coupler, read from the
// device through the coupler's slot: per module the three words of its address block
// (first word, hardware type, bus address) and the two nibbles of its status word.
// Record k belongs to module slot k + 1. SintaModuleTypeText gives the text a table shows
// for a hardware type code.
//
// Not thread-safe: used by the GUI thread during one transfer. m_pDevice is borrowed from
// the project for the read; the list owns its records.
#pragma once

#include "project/couplermodules.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CParamSet;
class CProjectDevice;

// A module record: the coupler's answer for one module and its selected flag.
using SSintaModuleRecord = SCouplerModule;

class CSintaModuleList
{
public:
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
// the customer's code in the Brisa edition, and in front of codes beginning "SN40" the
// module's type name and ": " (a code of no known module: "SN 4" with the code's
// characters 10 and 11 and ": "). Empty for 0. bRebuild: the code goes
// through a descriptor first (decoded, rebuilt keeping the digits the decoding does not
// cover), as the system table shows it.
std::string SintaModuleTypeText(CParamSet& set, int h, bool bRebuild);
// The same text for an order code as SintaModuleOrderCode gives it.
std::string SintaModuleTypeTextOfCode(std::string code, bool bRebuild);

// The rebuilt type texts (SintaModuleTypeText with bRebuild) of a table filled again and
// again: the server is asked for each type's order code every time, and a code it answered
// before, in the same edition, is not decoded again.
class CSintaTypeTexts
{
public:
    std::string Of(CParamSet& set, int h);

private:
    std::map<std::string, std::string, std::less<>> m_texts; // order code -> type text
    unsigned m_nEditions = 0;                                // the edition flags of m_texts
};
// The order code of a coupler's module type as this edition writes it: the server answers
// the maker's form, which the customer's edition turns into its own before the code is
// decoded (false: the server does not know the type).
bool SintaModuleOrderCode(CParamSet& set, int h, std::string& code);
