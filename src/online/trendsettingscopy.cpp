// Copying a live trend's settings to the other recorders of the device.
#include "online/trendsettingscopy.h"

#include "online/trendrecorder.h"

#include <algorithm>
#include <cstddef>

namespace {

// Hands one recorder's settings to the others in two passes: the first scan finds a recorder with
// a pending request, the second walks the channels and copies from it. At turns a channel past the
// end of a span into null, so both passes can run over spans of different length.
CTrendRecorder* At(std::span<CTrendRecorder* const> recorders, size_t channel)
{
    return channel < recorders.size() ? recorders[channel] : nullptr;
}

} // namespace

CTrendRecorder* CopyTrendSettings(std::span<CTrendRecorder* const> engine, std::span<CTrendRecorder* const> simulation,
                                  int nChannels)
{
    const size_t searched = std::max(engine.size(), simulation.size());
    CTrendRecorder* pSource = nullptr;
    size_t sourceChannel = 0;
    bool bSourceIsEngine = true;
    for (size_t ch = 0; ch < searched && !pSource; ++ch) {
        for (const bool bEngine : {true, false}) {
            CTrendRecorder* r = At(bEngine ? engine : simulation, ch);
            if (r && r->m_bApplyPending) {
                pSource = r;
                sourceChannel = ch;
                bSourceIsEngine = bEngine;
                break;
            }
        }
    }
    if (!pSource)
        return nullptr;
    // Cleared before the copying, so the next call does not find this request again; when several
    // are pending, each call serves one.
    pSource->m_bApplyPending = 0;
    const bool bAll = pSource->m_bApplyToAll != 0;
    const unsigned int cycle = pSource->m_nCycle;
    // The sign of nChannels is tested before the cast, as a negative count would become a huge
    // size_t.
    for (size_t ch = 0; nChannels > 0 && ch < static_cast<size_t>(nChannels); ++ch) {
        if (!bAll && ch != sourceChannel)
            continue;
        for (const bool bEngine : {true, false}) {
            CTrendRecorder* r = At(bEngine ? engine : simulation, ch);
            if (!r || r == pSource)
                continue;
            r->CopyChannelConfig(*pSource);
            if (bEngine == bSourceIsEngine)
                r->SetCycle(cycle);
            r->SaveSettings();
        }
    }
    return pSource;
}
