// Shared helpers of the device descriptor tests: edition and switch set-up.
#pragma once

#include "devmodel/deviceoptions.h"

#include <gtest/gtest.h>

struct SEditions
{
    bool brisa = false, coriel = false, pardell = false, vkm400 = false, tx38 = false;
    bool customerVariant = false;
    bool allSwitches = true;
};

inline void ApplyEditions(const SEditions& e)
{
    devopt::SDeviceOptionValues v;
    v.bEditionBrisa = e.brisa;
    v.bEditionCoriel = e.coriel;
    v.bEditionPardell = e.pardell;
    v.bEditionVkm400 = e.vkm400;
    v.bEditionTx38 = e.tx38;
    v.bCustomerVariant = e.customerVariant;
    v.devSwitches.fill(e.allSwitches);
    devopt::SetDeviceOptionValues(v);
}

// Every test starts in the standard edition with every device switched on.
class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { ApplyEditions({}); }
    void TearDown() override { ApplyEditions({}); }
};
