// Edition flags and device switches as the device descriptor sees them.
#include "devmodel/deviceoptions.h"

#include <mutex>

namespace devopt {

namespace {

std::mutex g_mutex;
SDeviceOptionValues g_values;

SDeviceOptionValues Current()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_values;
}

} // namespace

void SetDeviceOptionValues(const SDeviceOptionValues& values)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_values = values;
}

SDeviceOptionValues GetDeviceOptionValues() { return Current(); }

bool EditionBrisa() { return Current().bEditionBrisa; }
bool EditionCoriel() { return Current().bEditionCoriel; }
bool EditionPardell() { return Current().bEditionPardell; }
bool EditionVkm400() { return Current().bEditionVkm400; }
bool EditionTx38() { return Current().bEditionTx38; }
bool EditionExpert() { return Current().bEditionExpert; }
bool CustomerVariant() { return Current().bCustomerVariant; }

bool DeviceSwitch(int index)
{
    if (index < 0 || index >= kDeviceSwitchCount)
        return false;
    return Current().devSwitches[static_cast<size_t>(index)];
}

} // namespace devopt
