// CSintaModuleList: the module list of a Sinta coupler.
#include "project/sintamodulelist.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "project/devicelink.h"
#include "project/projectdevice.h"

int CSintaModuleList::ReadFromDevice()
{
    m_arrModules.clear();
    IDeviceLink* pLink = m_pDevice ? m_pDevice->GetConnection() : nullptr;
    CParamSet* pSet = m_pDevice ? m_pDevice->GetParamSet() : nullptr;
    if (!pLink || !pSet)
        return -1;
    return couplermodules::Read(*pLink, *pSet, m_arrModules);
}

bool SintaModuleOrderCode(CParamSet& set, int h, std::string& code)
{
    if (!set.GetOptionText(h, code))
        return false;
    if (g_options.m_bEditionBrisa)
        CDeviceType::ToCustomerOrderCode(code);
    return true;
}

std::string SintaModuleTypeText(CParamSet& set, int h, bool bRebuild)
{
    if (h == 0)
        return {};
    std::string code;
    SintaModuleOrderCode(set, h, code);
    return SintaModuleTypeTextOfCode(std::move(code), bRebuild);
}

std::string SintaModuleTypeTextOfCode(std::string code, bool bRebuild)
{
    CDeviceType type;
    type.m_strHwCode = code;
    type.SetFromOrderCode(false);
    if (bRebuild) {
        type.BuildOrderCode(true);
        code = type.m_strHwCode;
    }
    if (g_options.m_bEditionBrisa)
        CDeviceType::ToCustomerOrderCode(code);
    if (code.rfind("SN40", 0) == 0 && code.size() >= 12) {
        // A module is named by its type (the digits at 10 and 11 do not tell the modules
        // of one group apart); a code of no known module keeps the short form.
        if (IsSintaModuleType(type.m_nType) && !IsSintaCouplerType(type.m_nType)) {
            type.UpdateFamilyFlags();
            type.UpdateTexts(false);
            if (!type.m_strDisplayTexts[0].empty())
                return type.m_strDisplayTexts[0] + ": " + code;
        }
        return "SN 4" + code.substr(10, 2) + ": " + code;
    }
    return code;
}

std::string CSintaTypeTexts::Of(CParamSet& set, int h)
{
    if (h == 0)
        return {};
    std::string code;
    SintaModuleOrderCode(set, h, code);
    // The decoding reads the edition: texts of another edition are dropped.
    const unsigned editions = (devopt::EditionBrisa() ? 1u : 0u) | (devopt::EditionCoriel() ? 2u : 0u) |
                              (devopt::EditionPardell() ? 4u : 0u) | (devopt::EditionVkm400() ? 8u : 0u) |
                              (devopt::EditionTx38() ? 16u : 0u) | (devopt::CustomerVariant() ? 32u : 0u);
    constexpr size_t kKept = 64; // more codes than a coupler has module types
    if (editions != m_nEditions || m_texts.size() >= kKept) {
        m_texts.clear();
        m_nEditions = editions;
    }
    if (const auto known = m_texts.find(code); known != m_texts.end())
        return known->second;
    std::string text = SintaModuleTypeTextOfCode(code, true);
    m_texts.emplace(std::move(code), text);
    return text;
}
