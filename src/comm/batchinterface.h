// The interface settings a batch line asks for.
// Pure function; any thread (the caller owns the record it fills).
#pragma once

class CBatchLine;
class CInterfaceSettings;

// Fills the line's port, parity, baud rate, address, IP address, TCP port and the two
// download switches into `settings`, always from the rear port. The line has passed its
// checks, so the numbers fit their fields.
void ApplyBatchLine(const CBatchLine& line, CInterfaceSettings& settings);
