// Shared helpers of the device descriptor tests: edition and switch set-up.
#pragma once

#include "appcore/options.h"
#include "common/optionsguard.h"

#include <gtest/gtest.h>

struct SEditions
{
    bool brisa = false, coriel = false, pardell = false, vkm400 = false, tx38 = false;
    bool customerVariant = false;
    bool allSwitches = true;
};

inline void ApplyEditions(const SEditions& e)
{
    g_options.m_bEditionBrisa = e.brisa;
    g_options.m_bEditionCoriel = e.coriel;
    g_options.m_bEditionPardell = e.pardell;
    g_options.m_bEditionVkm400 = e.vkm400;
    g_options.m_bEditionTx38 = e.tx38;
    g_options.m_bEditionExpert = false;
    g_options.m_bCustomerVariant = e.customerVariant;
    g_options.m_devSwitches.fill(e.allSwitches);
}

// Every test starts in the standard edition with every device switched on.
class DeviceTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    void SetUp() override { ApplyEditions({}); }
    void TearDown() override { ApplyEditions({}); }
};
