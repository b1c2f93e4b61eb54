// Quiet runs: modal windows refused, their texts logged.
#include "ui/quietgate.h"

#include "appcore/appstate.h"

#include <cassert>
#include <cstdio>

namespace quietgate {
namespace {

std::vector<std::string> g_refused;
bool g_bDebugStop = true;

const char* KindText(EKind kind)
{
    switch (kind) {
    case EKind::Message:
        return "";
    case EKind::FileChoice:
        return "file choice not shown: ";
    case EKind::Dialog:
        return "dialog not shown: ";
    }
    return "";
}

} // namespace

bool Refuse(EKind kind, const std::string& text)
{
    if (!g_appState.m_bQuiet)
        return false;
    const std::string line = KindText(kind) + text;
    g_refused.push_back(line);
    g_appState.m_messageLog.push_back(line);
    std::fprintf(stderr, "Orvandel: %s\n", line.c_str());
    std::fflush(stderr);
    // A path that runs in quiet mode opens no dialog: it takes the batch answer itself.
    assert(kind != EKind::Dialog || !g_bDebugStop);
    return true;
}

int RefusedCount()
{
    return static_cast<int>(g_refused.size());
}

const std::vector<std::string>& RefusedTexts()
{
    return g_refused;
}

void Reset()
{
    g_refused.clear();
}

void SetDebugStop(bool bStop)
{
    g_bDebugStop = bStop;
}

} // namespace quietgate
