// The process-data map of a Sinta coupler as CSV: a header line, the system status and
// one line per module with its name, data kind, input and output part, from the modules
// the device-library server reports (function 218) and their order-code texts.
// Pure function over a parameter set and a stream; the caller's thread.
#pragma once

#include <iosfwd>

class CParamSet;

// Writes the map; nothing at all when the coupler has no modules ("ConF_Cplr_MCnt" 0).
// A module the server does not report is left out.
void ExportCouplerMap(CParamSet& set, std::ostream& out);
