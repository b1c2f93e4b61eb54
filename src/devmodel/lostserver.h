// What a person is told when the device-library server of a parameter set has gone
// away, and the offer to start it again with the set's own values.
// GUI thread (it asks through the core prompts and writes to the progress log). The set
// is borrowed for the call.
#pragma once

#include <string>

class CParamSet;

namespace lostserver {

enum : unsigned {
    IDS_SERVER_LOST = 63250,          // the device support %s has ended; nothing was done
    IDS_ASK_RESTART_SERVER = 63251,   // start it again with the project's values?
    IDS_SERVER_NOT_RESTARTED = 63252, // the device support %s could not be started again
    IDS_SERVER_LOST_VIEW = 63253,     // parameter windows: the device support %s was lost
    // A write whose server ended while it ran: nothing had been sent; part of the project
    // (%s: what was sent) may be in the device; everything had been sent (%s).
    IDS_SERVER_LOST_NOTHING_SENT = 63465,
    IDS_SERVER_LOST_PART_SENT = 63466,
    IDS_SERVER_LOST_ALL_SENT = 63467,
};

enum class ESent { Nothing, Part, All };

// The message of a lost server, naming the set's device support.
std::string LostText(const CParamSet& set);
// The final line of a write whose server ended while it ran: what reached the device
// (sentText: the count of what was sent, for Part and All).
std::string LostWriteText(const CParamSet& set, ESent sent, const std::string& sentText);
// What a parameter window shows in place of values while the set's server is gone.
std::string LostViewText(const CParamSet& set);
// Shows that the set's server is gone (a message box, and a line in the progress log)
// and offers to start it again; with Yes the set reconnects (CParamSet::Reconnect). In
// batch mode nothing is asked. True when the set has its server again.
bool ReportLostServer(CParamSet& set);
// The same with the text that says what happened (LostWriteText, say) in place of
// LostText.
bool ReportLostServer(CParamSet& set, const std::string& lost);
// When the set's server is lost: reports it as above and gives true (the caller stops).
// False while the server is there.
bool StopForLostServer(CParamSet* pSet);

} // namespace lostserver
