// The edition flags and device switches that the device descriptor reads: one place
// between the descriptor and the options object of the application.
#pragma once

#include <array>

namespace devopt {

// Number of device switches of the options object ("Dev" keys, member order).
constexpr int kDeviceSwitchCount = 58;

// The values the application hands over at start-up and after every change of
// edition, marker files or device switches.
struct SDeviceOptionValues
{
    bool bEditionBrisa = false;
    bool bEditionCoriel = false;
    bool bEditionPardell = false;
    bool bEditionVkm400 = false;
    bool bEditionTx38 = false;
    bool bEditionExpert = false;
    bool bCustomerVariant = false;
    std::array<bool, kDeviceSwitchCount> devSwitches{};
};
void SetDeviceOptionValues(const SDeviceOptionValues& values);
SDeviceOptionValues GetDeviceOptionValues();

bool EditionBrisa();
bool EditionCoriel();
bool EditionPardell();
bool EditionVkm400();
bool EditionTx38();
bool EditionExpert();
// The customer-variant marker file is present.
bool CustomerVariant();
// The device switch with that index (member order of the options object); false
// for an index outside the list.
bool DeviceSwitch(int index);

} // namespace devopt
