// The parameter set of a shipped device, for the tests of the parameter windows: the
// device of a type in its installed operating version with its default order code, and
// the set opened on its server as a new project opens it (entries, identity, values).
#pragma once

#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"

#include <gtest/gtest.h>

namespace paramtest {

// The device of that type with its default order code; a bus of 0 or more is set
// before the family flags are derived.
inline CDeviceType ShippedDevice(int type, int bus = -1)
{
    return testutil::ShippedDevice(type, bus);
}

// Opens `set` for the device on its server, with its entries, the identity sent, the
// values read and the availability worked out (call under ASSERT_NO_FATAL_FAILURE).
inline void OpenShipped(CParamSet& set, const CDeviceType& device)
{
    set.m_Device = device;
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    set.SendDeviceIdentity(set.m_Device, true);
    set.RefreshFromServer(false);
    set.UpdateAvailability();
}

} // namespace paramtest
