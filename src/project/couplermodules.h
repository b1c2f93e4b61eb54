// The modules that sit on a Sinta coupler's bus, as the coupler reports them: one record
// per module in bus order (record k belongs to slot k + 1), read over the coupler slot's
// connection. The module list of the identify command and of the module transfers.
#pragma once

#include <cstdint>
#include <vector>

class CParamSet;
class IDeviceLink;

struct SCouplerModule
{
    uint16_t wBlock = 0;      // first word of the module's address block on the coupler
    uint16_t wHwType = 0;     // hardware type code
    uint16_t wBusAddress = 0; // bus address
    uint16_t wState = 0;      // high nibble of the status word's low byte
    uint16_t wErrors = 0;     // low nibble of it (bits 1, 2, 4, 8)
    uint32_t dwSelected = 0;  // chosen for a transfer
};

namespace couplermodules {

// The most modules a coupler holds.
inline constexpr int kMaxModules = 62;

// Reads the list: the count at "ConF_Cplr_MCnt", the three words at "ConF_Modl_MAdr" of
// each module, the status words from register 1. 0 when read; -1 when the line cannot be
// opened (log line 62496), the set lacks the count or a module's address entry (a log line
// naming the entry), the count lies outside 0 to 62 (a log line with the count read) or a
// read fails (the driver's error code in the log): the line is closed then and `modules`
// left empty. Every failure writes exactly one log line.
int Read(IDeviceLink& link, const CParamSet& coupler, std::vector<SCouplerModule>& modules);

} // namespace couplermodules
