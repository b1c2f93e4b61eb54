// Keeps the program's options (g_options) as a test found them: the guard copies them when
// it is made and puts the copy back when it goes out of scope, so a test that sets an
// edition flag or a device switch and then returns early from a failed ASSERT leaves
// nothing set for the tests after it.
#pragma once

#include "appcore/options.h"

namespace testutil {

class COptionsGuard
{
public:
    COptionsGuard() : m_saved(g_options) {}
    ~COptionsGuard() { g_options = m_saved; }
    COptionsGuard(const COptionsGuard&) = delete;
    COptionsGuard& operator=(const COptionsGuard&) = delete;

private:
    COptions m_saved;
};

} // namespace testutil
