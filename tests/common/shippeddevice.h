// The descriptor of a shipped device of a type, at its first installed version and with
// its default order code, as the tests open it. A value; any thread.
#pragma once

#include "devmodel/devicetype.h"

namespace testutil {

// A bus of 0 or more is set before the family flags are derived the second time.
inline CDeviceType ShippedDevice(int type, int bus = -1)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    if (bus >= 0)
        d.m_nBus = bus;
    d.UpdateFamilyFlags();
    return d;
}

} // namespace testutil
