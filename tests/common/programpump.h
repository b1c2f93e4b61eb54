// The program's pump hook for the life of a test fixture: waits, the progress window and
// the parameter set dispatch Qt's events as they do in the program, so that windows and
// timers run in the middle of long work here too.
#pragma once

#include "platform/pump.h"
#include "ui/progressdlg.h"

class CProgramPump
{
public:
    CProgramPump() { CProgressDlg::InstallPumpHook(); }
    ~CProgramPump() { platform::ClearPumpHook(); }
    CProgramPump(const CProgramPump&) = delete;
    CProgramPump& operator=(const CProgramPump&) = delete;
};
