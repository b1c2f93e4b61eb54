// Registers the device communication with the project document at start: the connection
// factory (Modbus for every family that does not speak ISO 1745), the current connection
// and the loader of a device's interface settings; binds the Modbus access library.
// GUI thread, at start-up. The connections it makes are owned by the project slots;
// g_pConnection only borrows the current one and is cleared when that one goes.
#pragma once

// Returns false when the Modbus access library could not be bound (connections then fail
// to open and say why).
bool InstallCommunication();
