/*
 * Decides what a device's printout may contain, from its parameter set and the options.
 * OfferedSections tests the device traits in a fixed order, which becomes the order of the list,
 * and packs an index and a string id into each entry. The functions keep no state between calls.
 */
#include "program/printsections.h"

#include "appcore/options.h"
#include "devmodel/paramset.h"

#include <cstdio>
#include <cstdlib>

namespace printsect {

bool IsCouplerType(int nType)
{
    return nType == 1000 || nType == 1001 || nType == 1003 || nType == 1004;
}

std::vector<uint32_t> OfferedSections(CParamSet& set)
{
    const CDeviceType& d = set.m_Device;
    const int channels = set.m_iChannel;
    std::vector<uint32_t> out;
    out.push_back(MakeId(kDevicePage, 0));
    if (channels == 1 && !IsCouplerType(d.m_nType))
        out.push_back(MakeId(kConfiguration, 0));
    if (channels != 1) {
        out.push_back(MakeId(kGeneralPart, 0));
        for (int c = 1; c <= channels; ++c)
            if (!d.m_bIsOrsolanModular || set.GetValue("ConF_Cntr_Zykluszeit", c) != 0)
                out.push_back(MakeId(kChannel, c));
    }
    // The index has only the upper 16 bits of an id, hence the limit of 0xFFFF; program 3 becomes
    // 3 << 16 | 62778.
    if (d.m_bHasProgrammer)
        for (int p = 1; p <= set.m_nProgCount && p <= 0xFFFF; ++p)
            out.push_back(MakeId(kProgram, p));
    if (d.m_bIsStandard)
        out.push_back(MakeId(kLevelLists, 0));
    if (d.m_bIsHlm)
        out.push_back(MakeId(kScreenLists, 0));
    if (d.m_bIsOrsolanModular) {
        out.push_back(MakeId(kAlarmAssignment, 0));
        out.push_back(MakeId(kOutputAssignment, 0));
    }
    if (d.m_bIsOrsolanModular || IsCouplerType(d.m_nType))
        out.push_back(MakeId(kModuleList, 0));
    if (d.m_bIsOrsolanModular)
        out.push_back(MakeId(kModuleIo, 0));
    // The two sections that use this flag exclude each other through m_bIsWko, so a device gets at
    // most one of them.
    const bool busData = (d.m_bHasFieldbusData && !d.m_bIsSintaModule) || d.m_bIsOrsolanModular ||
                         (d.m_bIsSintaLine && d.m_nBus == 2);
    if (d.m_nType != 27 && busData && d.m_bIsWko)
        out.push_back(MakeId(kFieldbusWko, 0));
    if (d.m_nType != 27 && busData && !d.m_bIsWko && !d.m_bIsDov)
        out.push_back(MakeId(kFieldbus, 0));
    if (channels == 1 && d.m_nType != 16 && d.m_nType != 40 && !IsCouplerType(d.m_nType))
        out.push_back(MakeId(kConnectors, 0));
    return out;
}

std::string RootSection(const COptions& options, int nCurProgram)
{
    char buf[64];
    if (!options.m_bEditionHalvexEdit)
        return "root.data";
    if (options.m_bProgramOnly) {
        std::snprintf(buf, sizeof buf, options.m_bProgramWithParams ? "root.prog_%d" : "root.prog_nopara_%d",
                      nCurProgram);
        return buf;
    }
    return "root.prog_nopara";
}

int ProgramOfSection(const std::string& name)
{
    if (name.empty())
        return 0;
    // For "PRG_PROG3" the last two characters "G3" convert to 0, so the last one alone is tried
    // and gives 3.
    const std::string last2 = name.size() >= 2 ? name.substr(name.size() - 2) : name;
    int n = std::atoi(last2.c_str());
    if (n == 0)
        n = std::atoi(name.substr(name.size() - 1).c_str());
    return n;
}

} // namespace printsect
