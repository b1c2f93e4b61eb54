// CProjectCore: adding, removing and moving device slots, and keeping the slots of a
// Sinta system in step with its coupler's module table.
#include "devmodel/paramset.h"
#include "project/projectcore.h"
#include "project/sintamodulelist.h"

#include <algorithm>

namespace {

constexpr const char* kModuleCodeEntry = "ConF_Modl_HWTp";
constexpr const char* kModuleVersionEntry = "ConF_Modl_Aend";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The occupied positions of the coupler's module table.
std::vector<CProjectCore::SModuleEntry> ReadModuleTable(const CParamSet& coupler)
{
    std::vector<CProjectCore::SModuleEntry> table;
    for (int i = 1; i <= CProjectCore::kModulePositions; ++i) {
        const auto code = static_cast<int32_t>(coupler.GetValue(kModuleCodeEntry, i));
        if (code != 0)
            table.push_back({i, code, static_cast<int>(coupler.GetValue(kModuleVersionEntry, i))});
    }
    return table;
}

} // namespace

void CProjectCore::AddDevice(const CDeviceType& type)
{
    auto pSlot = std::make_unique<CProjectDevice>();
    pSlot->m_devType = type;
    AppendDevice(std::move(pSlot));
}

void CProjectCore::RemoveDevice(int i)
{
    // The main device carries the project; only modules are removed.
    if (i <= 0 || i >= GetDeviceCount())
        return;
    DeleteDevice(i);
}

void CProjectCore::SwapDevices(int a, int b)
{
    // Slot 0 stays where it is: it is the main device and is never parked.
    if (a <= 0 || b <= 0 || a >= GetDeviceCount() || b >= GetDeviceCount() || a == b)
        return;
    std::swap(m_arrDevices[static_cast<size_t>(a)], m_arrDevices[static_cast<size_t>(b)]);
    if (static_cast<size_t>(std::max(a, b)) < m_arrDescriptions.size())
        std::swap(m_arrDescriptions[static_cast<size_t>(a)], m_arrDescriptions[static_cast<size_t>(b)]);
    // The current device moved with its slot.
    if (m_nDevice == a)
        SetCurrentDevice(b);
    else if (m_nDevice == b)
        SetCurrentDevice(a);
}

bool CProjectCore::ModuleTableMatches(const std::vector<SModuleEntry>& table,
                                      const std::vector<std::pair<int32_t, int>>& slots)
{
    // A rebuild drops the empty positions, so the k-th occupied position is slot k: a
    // table with gaps that matches its slots so must not rebuild them again.
    size_t k = 0;
    for (const SModuleEntry& e : table) {
        if (e.nCode == 0)
            continue;
        ++k;
        if (k >= slots.size())
            return false;
        const auto& slot = slots[k];
        if (slot.first != e.nCode || slot.second != e.nOpVersion)
            return false;
    }
    return true;
}

CDeviceType CProjectCore::MakeModuleDevice(const std::string& orderCode, int opVersion)
{
    CDeviceType type;
    type.m_strHwCode = orderCode;
    type.m_nOpVersion = opVersion;
    // The first releases of these lines are served as version 2.
    if (opVersion < 2 &&
        (StartsWith(orderCode, "FY35") || StartsWith(orderCode, "FY45") || StartsWith(orderCode, "QV45")))
        type.m_nOpVersion = 2;
    type.SetFromOrderCode(false);
    type.BuildOrderCode(true);
    type.UpdateFamilyFlags();
    type.UpdateTexts(false);
    return type;
}

void CProjectCore::SyncModuleDevices()
{
    if (!m_pParamSet)
        return;
    if (!IsSintaCouplerType(m_pParamSet->m_Device.m_nType)) {
        const CProjectDevice* pFirst = GetDevice(0);
        if (GetDeviceCount() > 1 && pFirst && !IsSintaCouplerType(pFirst->m_devType.m_nType))
            while (GetDeviceCount() > 1)
                DeleteDevice(GetDeviceCount() - 1);
        return;
    }
    CParamSet* pCoupler = m_pMainParamSet;
    if (!pCoupler)
        return;
    const std::vector<SModuleEntry> table = ReadModuleTable(*pCoupler);
    std::vector<std::pair<int32_t, int>> slots;
    for (int i = 0; i < GetDeviceCount(); ++i) {
        const CDeviceType& type = GetDevice(i)->m_devType;
        slots.emplace_back(i == 0 ? 0 : pCoupler->SendOrderCode(type.m_strHwCode), type.m_nOpVersion);
    }
    if (ModuleTableMatches(table, slots))
        return;
    while (GetDeviceCount() > 1)
        DeleteDevice(GetDeviceCount() - 1);
    for (const SModuleEntry& e : table) {
        std::string code;
        SintaModuleOrderCode(*pCoupler, e.nCode, code);
        AddDevice(MakeModuleDevice(code, e.nOpVersion));
    }
}

void CProjectCore::UpdateModuleEntry(const CDeviceType& type)
{
    if (!m_pMainParamSet || !IsSintaCouplerType(m_pMainParamSet->m_Device.m_nType) || m_nDevice <= 0)
        return;
    m_pMainParamSet->SetValue(kModuleCodeEntry, static_cast<float>(m_pMainParamSet->SendOrderCode(type.m_strHwCode)),
                              m_nDevice);
    m_pMainParamSet->SetValue(kModuleVersionEntry, static_cast<float>(type.m_nOpVersion), m_nDevice);
}
