// COnlineCycleNpx: the online engine of the Npx multi-channel controllers, always eight
// channels. Its passes read the two controller status blocks of four channels each, the
// alarm words and the heating-current block of the device, and per channel (on the
// channel's page) the tuning values, the setpoint by interface and the boost state.
//
// Threads as for COnlineCycle: lists built while stopped (GUI thread), the pass handler
// on the GUI thread.
#pragma once

#include "comm/onlinecyclemulti.h"

class COnlineCycleNpx : public COnlineCycleMulti
{
public:
    static constexpr int kChannels = 8;
    static constexpr int kStatusFloats = 32; // four channels of eight values
    // Values below this are shown as 0.
    static constexpr float kLowestShown = -99999.0f;

    COnlineCycleNpx();
    ~COnlineCycleNpx() override;

    void BuildReadLists() override;

protected:
    void DeriveChannel(CMultiChannel& c, int channel) override;
    void DigitalValues(const CMultiChannel& c, uint8_t* out) const override;

private:
    void AddStatusBlock(const char* key, int firstChannel);
};
