// The one rule of quiet runs for windows: no modal window opens. Every message box,
// file choice and modal dialog of the program asks here before it is shown; in quiet
// mode the text goes to the message log (the batch log at the end of a batch run) and to
// stderr, and the caller takes its batch answer (the default button of a message, the
// Cancel of a dialog or file choice) instead of waiting for a click nobody can give.
// A modal dialog reached in a quiet run is a fault of the path that reached it: a debug
// build stops there (message boxes are answered by design and do not stop it).
//
// GUI thread only (the message log is the GUI thread's).
#pragma once

#include <string>
#include <vector>

namespace quietgate {

enum class EKind { Message, FileChoice, Dialog };

// True when the window must not be shown (quiet mode): `text` (the message, or what the
// window is for) has been logged and written to stderr. False otherwise; nothing happens.
bool Refuse(EKind kind, const std::string& text);
// How many windows were refused since the start (or the last Reset); tests read it.
int RefusedCount();
// The texts refused since the last Reset, in order.
const std::vector<std::string>& RefusedTexts();
void Reset();
// Tests that check the refusal of a dialog switch the debug stop off.
void SetDebugStop(bool bStop);

} // namespace quietgate
