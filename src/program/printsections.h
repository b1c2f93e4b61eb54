// The sections of a device's project printout: identifiers (index << 16 | string id), the
// sections a device offers in the order the selection lists them, the root section of the
// description tree by edition, and the program number of a program section's name.
// Pure functions over the parameter set and the options; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CParamSet;
class COptions;

namespace printsect {

// String ids naming the sections (their titles in the selection list).
enum : unsigned {
    kConnectors = 62768,
    kFieldbus = 62769,
    kConfiguration = 62770,
    kChannel = 62771,
    kGeneralPart = 62772,
    kModuleIo = 62773,
    kAlarmAssignment = 62774,
    kLevelLists = 62775,
    kOutputAssignment = 62776,
    kFieldbusWko = 62777,
    kProgram = 62778,
    kDevicePage = 62779,
    kModuleList = 62780,
    kScreenLists = 63047,
};

constexpr uint32_t MakeId(unsigned nStringId, int nIndex)
{
    return (static_cast<uint32_t>(nIndex) << 16) | (nStringId & 0xFFFF);
}
constexpr unsigned StringOf(uint32_t id) { return id & 0xFFFF; }
constexpr int IndexOf(uint32_t id) { return static_cast<int>(id >> 16); }

// The sections the device of the set offers, in the order the selection shows them.
std::vector<uint32_t> OfferedSections(CParamSet& set);
// The description-tree section the configuration passes start from.
std::string RootSection(const COptions& options, int nCurProgram);
// The program a program section's name stands for: the value of its last two characters,
// or, when that is 0, of its last character ("PRG_PROG12" 12, "PRG_PROG3" 3).
int ProgramOfSection(const std::string& name);
// Whether device type t is one of the coupler types 1000, 1001, 1003, 1004.
bool IsCouplerType(int nType);

} // namespace printsect
