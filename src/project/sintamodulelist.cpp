// CSintaModuleList: the module list of a Sinta coupler.
#include "project/sintamodulelist.h"

#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/devicelink.h"
#include "project/projectdevice.h"

#include <cstdio>

namespace {

constexpr const char* kCountEntry = "ConF_Cplr_MCnt";
constexpr const char* kAddressEntry = "ConF_Modl_MAdr";
constexpr uint32_t kStatusAddress = 1;

void LogReadFailure(uint32_t address, int32_t code)
{
    const std::string format = LoadResString(CSintaModuleList::kMsgReadFailed);
    char text[256];
    std::snprintf(text, sizeof text, format.empty() ? "Register %d could not be read (error %d)." : format.c_str(),
                  static_cast<int>(address & 0xFFFF), static_cast<int>(code));
    platform::GetProgressSink(0).AppendLog(std::string(text) + "\n");
}

} // namespace

int CSintaModuleList::ReadFromDevice()
{
    m_arrModules.clear();
    IDeviceLink* pLink = m_pDevice ? m_pDevice->GetConnection() : nullptr;
    CParamSet* pSet = m_pDevice ? m_pDevice->GetParamSet() : nullptr;
    if (!pLink || !pSet || pLink->Open() != 0) {
        platform::GetProgressSink(0).AppendLogRes(kMsgOpenFailed);
        return -1;
    }
    // Whatever goes wrong below, the line is closed and no record stays.
    auto fail = [&] {
        pLink->Close();
        m_arrModules.clear();
        return -1;
    };
    const CParamEntry* pCount = pSet->FindEntry(kCountEntry);
    if (!pCount)
        return fail();
    const uint32_t countAddress = static_cast<uint32_t>(pCount->m_nId) & 0xFFFF;
    int16_t count = 0;
    if (const int32_t r = pLink->ReadInts(countAddress, &count, 1); r != 0) {
        LogReadFailure(countAddress, r);
        return fail();
    }
    // A count the coupler cannot carry is a broken answer, not a list.
    if (count < 0 || count > kMaxModules) {
        LogReadFailure(countAddress, count);
        return fail();
    }
    m_arrModules.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        // Record k stays module k + 1: a missing address entry fails the read instead of
        // shifting the later modules onto other slots.
        const CParamEntry* pAddress = pSet->FindEntry(kAddressEntry, i);
        if (!pAddress)
            return fail();
        const uint32_t address = static_cast<uint32_t>(pAddress->m_nId) & 0xFFFF;
        int16_t words[3] = {};
        if (const int32_t r = pLink->ReadInts(address, words, 3); r != 0) {
            LogReadFailure(address, r);
            return fail();
        }
        SSintaModuleRecord rec;
        rec.nBlock = static_cast<uint16_t>(words[0]);
        rec.nType = static_cast<uint16_t>(words[1]);
        rec.nAddress = static_cast<uint16_t>(words[2]);
        m_arrModules.push_back(rec);
    }
    if (count > 0) {
        int16_t status[kMaxModules] = {};
        if (const int32_t r = pLink->ReadInts(kStatusAddress, status, count); r != 0) {
            LogReadFailure(kStatusAddress, r);
            return fail();
        }
        for (int j = 0; j < count; ++j) {
            const auto low = static_cast<uint16_t>(static_cast<uint16_t>(status[j]) & 0xFF);
            m_arrModules[static_cast<size_t>(j)].nState = static_cast<uint16_t>(low >> 4);
            m_arrModules[static_cast<size_t>(j)].nErrors = static_cast<uint16_t>(low & 0x0F);
        }
    }
    pLink->Close();
    return 0;
}

std::string SintaModuleTypeText(CParamSet& set, int h, bool bRebuild)
{
    if (h == 0)
        return {};
    std::string code;
    set.GetOptionText(h, code);
    if (bRebuild) {
        CDeviceType type;
        type.m_strHwCode = code;
        type.SetFromOrderCode(false);
        type.BuildOrderCode(true);
        type.UpdateTexts(false);
        code = type.m_strHwCode;
    }
    if (g_options.m_bEditionBrisa)
        CDeviceType::ToCustomerOrderCode(code);
    if (code.rfind("SN40", 0) == 0 && code.size() >= 12)
        return "SN 4" + code.substr(10, 2) + ": " + code;
    return code;
}
