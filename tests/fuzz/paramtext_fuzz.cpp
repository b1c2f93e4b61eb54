// Typed text of every entry kind: the entries of the shipped Qv90 programmer and Sinta
// devices (their library served in-process over the call channel), and entries made
// by hand with any combination of kind flags. Whatever a person types, parsing never
// crashes, and a value within the entry's limits shows as a text that reads back as the
// same value.
#include "fuzz_util.h"

#include "devlib_driver.h"
#include "inproc_server.h"

#include "devmodel/paramentry.h"
#include "devmodel/serverlink.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct SDevice
{
    std::unique_ptr<CDevLibrary> library;
    CInProcServer server;
    CServerLink link;
    std::vector<std::unique_ptr<CParamEntry>> entries;
};

std::vector<std::unique_ptr<SDevice>>& Devices()
{
    static std::vector<std::unique_ptr<SDevice>> devices;
    return devices;
}

void OpenDevices()
{
    ::setenv(CServerLink::kAttachEnv, "1", 1);
    int n = 0;
    for (const auto& f : fuzzdev::ShippedFamilies()) {
        auto dev = std::make_unique<SDevice>();
        dev->library = std::make_unique<CDevLibrary>(f->family, fuzzdev::Texts(), f->version);
        const std::string name = "FuzzText" + std::to_string(::getpid()) + "x" + std::to_string(n++);
        FUZZ_CHECK(dev->server.Start(name, *dev->library), "cannot host the library " + name);
        FUZZ_CHECK(dev->link.Connect(name, "/nonexistent", 2000), "cannot attach to " + name);
        FUZZ_CHECK(dev->link.Call(ECallFn::LoadDescription, f->version) == 0, "version not loaded");
        dev->link.Call(ECallFn::RecalcDevice, 0);
        std::vector<std::pair<std::string, int32_t>> list;
        {
            auto ex = dev->link.Lock();
            ex.Call(ECallFn::StartEnumeration, 0);
            while (ex.Call(ECallFn::NextEntry, 0) == 0)
                list.emplace_back(ex.GetText(4), ex.GetI32(0));
        }
        for (const auto& [entryName, id] : list) {
            auto e = std::make_unique<CParamEntry>();
            e->Init(&dev->link, entryName, id, false);
            e->m_bStandard = 1;
            e->Read();
            dev->entries.push_back(std::move(e));
        }
        Devices().push_back(std::move(dev));
    }
}

// The value fields ParseText sets, to start every input from the same entry.
struct SValue
{
    int32_t n;
    float f;
    int16_t undefined;
    std::string s;
};
SValue Keep(const CParamEntry& e)
{
    return {e.m_nValue, e.m_fValue, e.m_bUndefined, e.m_strValue};
}
void Restore(CParamEntry& e, const SValue& v)
{
    e.m_nValue = v.n;
    e.m_fValue = v.f;
    e.m_bUndefined = v.undefined;
    e.m_strValue = v.s;
}

// Whether the parsed value lies within the entry's limits (a value outside them is
// refused by the range check before it is used).
bool WithinLimits(const CParamEntry& e)
{
    if (e.m_bString || e.m_bEnum || e.m_bUndefined)
        return true;
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    e.GetLimits(fMin, fMax, bOff);
    if (fMin == 0 && fMax == 0)
        return true;
    double v = e.m_bFloat ? e.m_fValue : e.m_nValue;
    if (e.m_bFixed) {
        v = e.m_nValue;
        for (int i = e.GetDecimals(); i > 0; --i)
            v /= 10;
    }
    return v >= fMin && v <= fMax;
}

void Check(CParamEntry& e, const std::string& text)
{
    const SValue old = Keep(e);
    const bool parsed = e.ParseText(text);
    std::string shown;
    // A string cut to its size after a tab ends in that tab, which typing trims: not
    // a text a person types into a name.
    const bool tabbedString = e.m_bString && text.find('\t') != std::string::npos;
    if (parsed && !tabbedString && WithinLimits(e) && e.FormatValue(shown, '.')) {
        FUZZ_CHECK(e.ParseText(shown), e.m_strEntryName + ": the shown value '" + shown + "' does not parse");
        std::string again;
        e.FormatValue(again, '.');
        FUZZ_CHECK(again == shown, e.m_strEntryName + ": typed '" + text + "' shows '" + shown +
                                       "', which typed again shows '" + again + "'");
    }
    std::string limits;
    e.FormatLimits(limits, ',');
    Restore(e, old);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    OpenDevices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto& devices = Devices();
    const size_t pick = in.ConsumeIntegral<uint16_t>();
    if (in.ConsumeBool()) {
        // An entry of a shipped device.
        SDevice& dev = *devices[pick % devices.size()];
        CParamEntry& e = *dev.entries[(pick / devices.size()) % dev.entries.size()];
        Check(e, in.ConsumeRemainingBytesAsString());
        return 0;
    }
    // An entry made by hand, without a server: any kind, size and flags.
    CParamEntry e;
    e.Init(nullptr, in.ConsumeBool() ? "PArA_Fuzz" : "Tree_Fuzz", 1, false);
    e.m_nSize = in.ConsumeIntegralInRange(-2, 300);
    e.m_bFloat = in.ConsumeBool();
    e.m_bEnum = in.ConsumeBool();
    e.m_bTime = in.ConsumeBool();
    e.m_bBitField = in.ConsumeBool();
    e.m_bString = in.ConsumeBool();
    e.m_bFixed = in.ConsumeBool();
    e.m_bQv98 = in.ConsumeBool();
    e.m_bNoRegister = in.ConsumeBool();
    e.m_nDefaultDecimals = in.ConsumeIntegralInRange<int16_t>(-1, 9);
    e.m_nValue = in.ConsumeIntegral<int32_t>();
    e.m_fValue = in.ConsumeFloatingPoint<float>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    e.ParseText(text);
    std::string shown;
    e.FormatValue(shown, in.ConsumeBool() ? ',' : '.');
    e.FormatLimits(shown, '.');
    return 0;
}
