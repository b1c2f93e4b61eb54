// CSintaModuleList: the module list of a Sinta coupler.
#include "project/sintamodulelist.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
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
    if (bRebuild) {
        CDeviceType type;
        type.m_strHwCode = code;
        type.SetFromOrderCode(false);
        type.BuildOrderCode(true);
        code = std::move(type.m_strHwCode);
    }
    if (g_options.m_bEditionBrisa)
        CDeviceType::ToCustomerOrderCode(code);
    if (code.rfind("SN40", 0) == 0 && code.size() >= 12)
        return "SN 4" + code.substr(10, 2) + ": " + code;
    return code;
}
