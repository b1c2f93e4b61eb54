// A request to stop the transfer that runs at its next block boundary. A quiet batch run
// told to end (a signal) must not leave a device half-written in its configuration mode:
// while a whole-set transfer runs, the end is asked for here; the transfer sees it
// between two requests, stops sending, lets the device leave the configuration mode
// without a reset and closes its line; the run then ends.
//
// Any thread, and a signal handler (the request and the look are lock-free atomics), may
// ask and look; the transfers run on the GUI thread. A transfer marks its run with a
// CTransferRun on its stack. The request stays until ClearTransferStop (the run ends with
// it).
#pragma once

namespace platform {

// True while a whole-set transfer runs (a CTransferRun lives).
bool IsTransferRunning();
// Asks the running transfer to stop; nSignal (above 0) is what asked. The first request
// is kept.
void RequestTransferStop(int nSignal);
// The signal of the request, 0 when none is pending.
int TransferStopSignal();
inline bool IsTransferStopRequested()
{
    return TransferStopSignal() != 0;
}
void ClearTransferStop();
// A transfer stopped for the request (it saw it at a block boundary): whoever ends the run
// lets the transfer's caller say what became of the device first.
void MarkTransferStopped();
bool WasTransferStopped();
// The stop ended a write before it sent anything to the device (its open, its
// identification, or before its first block): the caller says only that.
void MarkStoppedBeforeSending();
bool WasStoppedBeforeSending();
// Whether a signal asks a running transfer to stop (a quiet batch run sets it): the
// signal handler asks at once, since a transfer that does not pump messages would not see
// the signal before its end.
void SetStopOnSignal(bool bStop);
bool IsStopOnSignal();

// Marks a whole-set transfer on the caller's stack; nests.
class CTransferRun
{
public:
    CTransferRun();
    ~CTransferRun();
    CTransferRun(const CTransferRun&) = delete;
    CTransferRun& operator=(const CTransferRun&) = delete;
};

} // namespace platform
