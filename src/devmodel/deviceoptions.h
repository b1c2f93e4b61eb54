// The edition flags and device switches that the device descriptor reads from the
// options object (g_options), in one place.
#pragma once

namespace devopt {

bool EditionBrisa();
bool EditionCoriel();
bool EditionPardell();
bool EditionVkm400();
bool EditionTx38();
// The customer-variant marker file is present.
bool CustomerVariant();
// The device switch with that index (EDevSwitch of the options object); false for
// an index outside the list.
bool DeviceSwitch(int index);

} // namespace devopt
