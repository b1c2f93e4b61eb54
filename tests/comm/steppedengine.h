// An online engine driven pass by pass on the stepped clock of the engine tests, for the
// tests that run it against the emulator: the engine waits on the clock between passes
// and runs the next pass only when the test lets it, so the test knows exactly how many
// passes ran, and that none runs after going offline.
#pragma once

#include "common/waituntil.h"
#include "onlinecycletest.h"

#include <functional>

namespace enginetest {

// Lets the engine's worker run one pass after another until `done` holds, at most
// `passes` of them; true when it held. The worker is in a wait of the clock before and
// after each pass.
inline bool RunPassesUntil(CStepClock& clock, const std::function<bool()>& done, int passes = 20)
{
    for (int i = 0; i < passes; ++i) {
        if (done())
            return true;
        if (!testutil::WaitUntil([&] { return clock.Entered() > 0; }))
            return false; // the worker never came to its first wait
        const int entered = clock.Entered();
        clock.Release(1);
        if (!testutil::WaitUntil([&] { return clock.Entered() > entered; }))
            return done();
    }
    return done();
}

// After going offline: passes released on the clock run nowhere, the count of the
// clock's waits stays where the worker left it across pumped intervals.
inline bool NoPassAfterOffline(CStepClock& clock)
{
    const int entered = clock.Entered();
    clock.Release(10);
    return testutil::StaysAt([&] { return static_cast<long>(clock.Entered()); }) && clock.Entered() == entered;
}

} // namespace enginetest
