// COnlineCycleSinta: the online engine of the Sinta line controllers, one channel. It
// reads the function values of its type (a controller type reads the controller blocks of
// the compact controllers), error words, the change flag, the device's internal words and
// counters; the handler sets the function flags, writes the CSV columns of its type and
// asks about parameters changed at the device like the compact controllers.
//
// Threads as for COnlineCycle: the pass handler runs on the GUI thread.
#pragma once

#include "comm/onlinecycleqvx1.h"

class COnlineCycleSinta : public COnlineCycleQvx1
{
public:
    COnlineCycleSinta();
    ~COnlineCycleSinta() override;

    void BuildReadLists() override;

    // The trend section of a type, and the CSV column counts.
    static const char* TrendSection(int type);
    static void CsvColumns(int type, int& analog, int& digital);
    // The configuration entry that switches limit 1 on: the FY45 keeps it under the name
    // its older tool's ".edw" files set (an on/off switch), the rest of the line under the
    // limit function of the compact controllers.
    static const char* Limit1FunctionKey(int type);
    // The inputs with a correction setting: input 1's ("ConF_InP1_Corr") on every type of
    // the line; their further inputs have none.
    static constexpr int kCorrectedInputs = 1;

protected:
    void OnCycleDone(uintptr_t wParam) override;
};
