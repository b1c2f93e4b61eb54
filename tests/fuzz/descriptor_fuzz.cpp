// Device descriptor: the "Device..." keys of a project section (any values, any file
// version, any edition) and order codes of any text, through decoding, building, the
// partner codes and the display texts. A descriptor read from a project this program
// wrote reads back as the same descriptor.
#include "fuzz_util.h"

#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

void SetEditions(FuzzedDataProvider& in)
{
    const uint8_t bits = in.ConsumeIntegral<uint8_t>();
    g_options.m_bEditionBrisa = bits & 1;
    g_options.m_bEditionCoriel = (bits >> 1) & 1;
    g_options.m_bEditionPardell = (bits >> 2) & 1;
    g_options.m_bEditionVkm400 = (bits >> 3) & 1;
    g_options.m_bEditionTx38 = (bits >> 4) & 1;
    g_options.m_bCustomerVariant = (bits >> 5) & 1;
    g_options.m_bEditionExpert = false;
    g_options.m_devSwitches.fill(((bits >> 6) & 1) == 0);
}

std::string Fields(const CDeviceType& d)
{
    std::string f = d.m_strHwCode + " type " + std::to_string(d.m_nType) + " conn " + std::to_string(d.m_nConnector) +
                    " power " + std::to_string(d.m_nPower) + " bus " + std::to_string(d.m_nBus) + " opt " +
                    std::to_string(d.m_nOption) + " swopt " + std::to_string(d.m_nSwOption) + " opver " +
                    std::to_string(d.m_nOpVersion);
    // The Hlm types keep their output and input codes as nibbles (m_nOutput and m_nInput
    // are only their packed form in the file).
    if (d.m_bIsHlm)
        for (int v : {d.m_nHlmOut2, d.m_nHlmOut3, d.m_nHlmOut4, d.m_nHlmIn1, d.m_nHlmIn2, d.m_nHlmIn3})
            f += " " + std::to_string(v);
    else
        f += " in " + std::to_string(d.m_nInput) + " out " + std::to_string(d.m_nOutput);
    return f;
}

void FromArchive(FuzzedDataProvider& in)
{
    CVyArchive a;
    a.m_nFileVersion = in.ConsumeIntegralInRange(0, 4);
    a.OpenSection("Device");
    for (const char* key : {"DeviceCode", "DeviceType", "DeviceConnector", "DevicePower", "DeviceBus", "DeviceInput",
                            "DeviceOutput", "DeviceOption", "DeviceSwOption", "DeviceOpVersion"})
        if (in.ConsumeBool())
            a.PutString(key, in.ConsumeRandomLengthString(24));
    if (in.ConsumeBool()) {
        a.OpenSection("Device\\Entries");
        a.PutString("ConF_Tool_Ausgangsvariante", in.ConsumeRandomLengthString(12));
        a.PutString("ConF_Tool_Optionsmodul", in.ConsumeRandomLengthString(12));
    }
    a.EnterSection("Device");
    CDeviceType d;
    d.m_nType = in.ConsumeIntegralInRange(0, 100);
    d.m_strHwCode = in.ConsumeRandomLengthString(24);
    d.ReadFromArchive(a);

    // Written as this program writes a project and read back: the order code is built
    // anew from the fields, which brings values outside the code's choices to one of
    // them. A descriptor read from a file this program wrote stays as it is.
    const auto roundTrip = [](const CDeviceType& from) {
        CVyArchive b;
        b.m_nFileVersion = 3;
        b.OpenSection("Device");
        CDeviceType copy(from);
        copy.WriteToArchive(b);
        b.EnterSection("Device");
        CDeviceType back;
        back.ReadFromArchive(b);
        return back;
    };
    const CDeviceType once = roundTrip(d);
    const CDeviceType twice = roundTrip(once);
    FUZZ_CHECK(Fields(twice) == Fields(once), "saved again: " + Fields(twice) + "\nsaved once:  " + Fields(once));
}

void FromOrderCode(FuzzedDataProvider& in)
{
    CDeviceType d;
    d.m_nType = in.ConsumeIntegralInRange(-1, 100);
    d.m_bModuleContext = in.ConsumeIntegralInRange(0, 7) == 0;
    const bool keepType = in.ConsumeBool(), keepDigits = in.ConsumeBool();
    d.m_strHwCode = in.ConsumeRandomLengthString(40);
    d.SetFromOrderCode(keepType);
    d.UpdateFamilyFlags();
    d.UpdateFeatureFlags();
    d.BuildOrderCode(keepDigits);
    d.UpdateTexts(in.ConsumeBool());
    d.SetProtocolLayout();
    std::string raw;
    CDeviceType::FormatRawOrderCode(raw, d.m_strHwCode);

    std::string code = in.ConsumeRemainingBytesAsString();
    for (auto fn : {CDeviceType::ToOemOrderCode, CDeviceType::FromOemOrderCode, CDeviceType::ToArticleNumber,
                    CDeviceType::FromArticleNumber, CDeviceType::ToZphOrderCode, CDeviceType::FromZphOrderCode,
                    CDeviceType::ToCustomerOrderCode, CDeviceType::FromCustomerOrderCode}) {
        std::string c = code;
        fn(c);
    }
    CDeviceType::FormatRawOrderCode(raw, code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    SetEditions(in);
    if (in.ConsumeBool())
        FromArchive(in);
    else
        FromOrderCode(in);
    return 0;
}
