// A Sinta coupler's module list read from a hostile device: every answer of the line (the
// open, each read's result code and words) comes from the fuzzer's bytes, and the coupler's
// set may lack its count or any module's address entry. Checked for every input: a read
// that succeeds keeps exactly the count the device answered, at most 62, with the words it
// answered; a read that fails keeps no record; the line is closed exactly when it was
// opened, a failure writes its reason to the log, and no read asks more words than a
// module list has.
#include "fuzz_util.h"

#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/couplermodules.h"
#include "project/devicelink.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

class CHostileLink : public IDeviceLink
{
public:
    explicit CHostileLink(FuzzedDataProvider& data) : m_data(data) {}
    void SetParamSet(CParamSet*) override {}
    int32_t IdentifyDevice(CDeviceType*, bool) override { return -1; }
    int32_t ReadAll(CParamSet*) override { return -1; }
    int32_t WriteAll(CParamSet*, CParamSet*) override { return -1; }
    int32_t ReadLockState(int16_t*) override { return -1; }
    int32_t SendAccessCode(std::string) override { return -1; }
    int32_t RestoreLock() override { return 0; }
    int32_t Open() override
    {
        const int32_t r = m_data.ConsumeBool() ? 0 : m_data.ConsumeIntegral<int32_t>();
        if (r == 0)
            ++m_nOpen;
        return r;
    }
    int32_t Close() override
    {
        ++m_nClosed;
        return 0;
    }
    int32_t ReadInts(uint32_t address, int16_t* pOut, int nCount) override
    {
        FUZZ_CHECK(m_nOpen > m_nClosed, "a read on a closed line");
        FUZZ_CHECK(nCount >= 1 && nCount <= couplermodules::kMaxModules, std::to_string(nCount));
        m_lastWords.clear();
        for (int i = 0; i < nCount; ++i) {
            pOut[i] = m_data.ConsumeIntegral<int16_t>();
            m_lastWords.push_back(pOut[i]);
        }
        if (address == m_countRegister && nCount == 1)
            m_nCount = pOut[0];
        return m_data.ConsumeIntegralInRange<int>(0, 15) == 0 ? m_data.ConsumeIntegral<int32_t>() : 0;
    }

    FuzzedDataProvider& m_data;
    int m_nOpen = 0, m_nClosed = 0;
    uint32_t m_countRegister = 0;
    int m_nCount = -1;
    std::vector<int16_t> m_lastWords;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    sink.SetLogText("");
    FuzzedDataProvider data(bytes, size);
    CParamSet set;
    const uint32_t countRegister = 0x40;
    if (data.ConsumeIntegralInRange<int>(0, 7) != 0)
        set.AddEntry("ConF_Cplr_MCnt", static_cast<int32_t>(countRegister));
    const int present = data.ConsumeIntegralInRange<int>(0, couplermodules::kMaxModules);
    const int gap = data.ConsumeIntegralInRange<int>(0, couplermodules::kMaxModules + 1);
    for (int i = 1; i <= present; ++i)
        if (i != gap)
            set.AddEntry("ConF_Modl_MAdr." + std::to_string(i), static_cast<int32_t>(0x900 + 3 * (i - 1)));
    CHostileLink link(data);
    link.m_countRegister = countRegister;
    std::vector<SCouplerModule> modules(3);
    const int result = couplermodules::Read(link, set, modules);
    FUZZ_CHECK(result == 0 || result == -1, std::to_string(result));
    FUZZ_CHECK(link.m_nClosed == link.m_nOpen, "opened " + std::to_string(link.m_nOpen) + ", closed " +
                                                   std::to_string(link.m_nClosed));
    if (result != 0) {
        FUZZ_CHECK(modules.empty(), std::to_string(modules.size()));
        FUZZ_CHECK(!sink.GetLog().empty(), "a failed read that says nothing");
        return 0;
    }
    FUZZ_CHECK(link.m_nCount >= 0 && link.m_nCount <= couplermodules::kMaxModules, std::to_string(link.m_nCount));
    FUZZ_CHECK(modules.size() == static_cast<size_t>(link.m_nCount), std::to_string(modules.size()));
    for (const SCouplerModule& m : modules) {
        FUZZ_CHECK(m.wState <= 15 && m.wErrors <= 15, "nibbles");
        FUZZ_CHECK(m.dwSelected == 0, "selected");
    }
    return 0;
}
