// The start-up check of the installed device support.
// GUI thread, at start-up.
#pragma once

// Finds the installed device support (CDeviceType::DetectDeviceSupport). When there is
// none, the program's own text of message 63111 goes into the message log of g_options
// and false is returned: the caller shows it and does not start.
bool InitDeviceSupport();
