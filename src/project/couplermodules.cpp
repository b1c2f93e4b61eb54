// Reading a Sinta coupler's module list.
#include "project/couplermodules.h"

#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/deviceerror.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/devicelink.h"

#include <string>

namespace {

constexpr unsigned kOpenFailedText = 62496;  // the interface cannot be opened
constexpr unsigned kDeviceErrorText = 62489; // device error %d
constexpr unsigned kBadCountText = 63310;     // the coupler reports %d modules
constexpr unsigned kMissingEntryText = 63311; // the coupler's parameters lack the entry %s
constexpr const char* kCountEntry = "ConF_Cplr_MCnt";
constexpr const char* kAddressEntry = "ConF_Modl_MAdr";
constexpr uint32_t kStatusRegister = 1;

void Log(unsigned nId, std::initializer_list<CFormatArg> args)
{
    platform::GetProgressSink(0).AppendLog(FormatResOrId(nId, args) + "\n");
}

uint32_t RegisterOf(const CParamSet& set, const char* name, int index)
{
    return static_cast<uint32_t>(set.GetEntryId(name, index)) & 0xFFFFu;
}

} // namespace

namespace couplermodules {

int Read(IDeviceLink& link, const CParamSet& coupler, std::vector<SCouplerModule>& modules)
{
    modules.clear();
    if (link.Open() != 0) {
        Log(kOpenFailedText, {});
        return -1;
    }
    // Every failure says why in one log line, closes the line and keeps no records.
    auto failLine = [&](const std::string& line) {
        platform::GetProgressSink(0).AppendLog(line + "\n");
        modules.clear();
        link.Close();
        return -1;
    };
    auto fail = [&](unsigned nId, std::initializer_list<CFormatArg> args) { return failLine(FormatResOrId(nId, args)); };
    auto failRead = [&](int32_t code) { return failLine(DeviceErrorText(kDeviceErrorText, code)); };
    if (!coupler.FindEntry(kCountEntry))
        return fail(kMissingEntryText, {kCountEntry});
    int16_t count = 0;
    if (const int32_t r = link.ReadInts(RegisterOf(coupler, kCountEntry, 0), &count, 1); r != 0)
        return failRead(r);
    // The count comes from the device: anything outside a coupler's range is refused.
    if (count < 0 || count > kMaxModules)
        return fail(kBadCountText, {static_cast<int>(count)});
    modules.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        // Record k belongs to slot k + 1: a module without its address entry cannot be
        // skipped without shifting every later record onto another slot.
        if (!coupler.FindEntry(kAddressEntry, i))
            return fail(kMissingEntryText, {std::string(kAddressEntry) + "." + std::to_string(i)});
        int16_t words[3] = {};
        if (const int32_t r = link.ReadInts(RegisterOf(coupler, kAddressEntry, i), words, 3); r != 0)
            return failRead(r);
        SCouplerModule m;
        m.wBlock = static_cast<uint16_t>(words[0]);
        m.wHwType = static_cast<uint16_t>(words[1]);
        m.wBusAddress = static_cast<uint16_t>(words[2]);
        modules.push_back(m);
    }
    if (count > 0) {
        int16_t status[kMaxModules] = {};
        if (const int32_t r = link.ReadInts(kStatusRegister, status, count); r != 0)
            return failRead(r);
        for (int j = 0; j < count; ++j) {
            const auto low = static_cast<uint16_t>(static_cast<uint16_t>(status[j]) & 0xFFu);
            modules[static_cast<size_t>(j)].wState = static_cast<uint16_t>(low >> 4);
            modules[static_cast<size_t>(j)].wErrors = static_cast<uint16_t>(low & 0x0Fu);
        }
    }
    link.Close();
    return 0;
}

} // namespace couplermodules
