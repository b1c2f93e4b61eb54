// Keeps the program's options (g_options) and its run state (g_appState) as a test found
// them: the guard copies both when it is made and puts the copies back when it goes out
// of scope, so a test that sets an edition flag, a device switch or the batch mode and
// then returns early from a failed ASSERT leaves nothing set for the tests after it.
#pragma once

#include "appcore/appstate.h"
#include "appcore/options.h"

namespace testutil {

class COptionsGuard
{
public:
    COptionsGuard() : m_options(g_options), m_appState(g_appState) {}
    ~COptionsGuard()
    {
        g_options = m_options;
        g_appState = m_appState;
    }
    COptionsGuard(const COptionsGuard&) = delete;
    COptionsGuard& operator=(const COptionsGuard&) = delete;

private:
    COptions m_options;
    CAppState m_appState;
};

} // namespace testutil
