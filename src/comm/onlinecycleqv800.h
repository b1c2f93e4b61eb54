// COnlineCycleQv800: the online engine of the multi-channel controllers that speak ISO
// 1745. Every block address is an ISO 1745 code whose top byte is the channel number. Its
// passes read per channel the controller status, the controller, setpoint and alarm blocks;
// the pass handler derives per channel the process value, the deviation in percent of the
// setpoint range, the two scaled outputs, the function flags and the limit states, and
// feeds the channel's trend recorder and CSV logger.
//
// Threads as for COnlineCycle: lists built while stopped (GUI thread), the pass handler
// on the GUI thread.
#pragma once

#include "comm/onlinecycle.h"
#include "online/onlineimage.h"

#include <string>

class COnlineCycleQv800 : public COnlineCycle
{
public:
    static constexpr unsigned IDS_TREND_TITLE = 62923;
    // Block codes of a channel (the channel number goes into the top byte).
    static constexpr uint32_t kStatus = 0x5B0003;
    static constexpr uint32_t kState = 8195;
    static constexpr uint32_t kStateWord = 0x2643;
    static constexpr uint32_t kStatusWord = 0x802;
    static constexpr uint32_t kCntr = 0x5B1003;
    static constexpr uint32_t kSetp = 0x5B5003;
    static constexpr uint32_t kParams = 0x5B5782;
    static constexpr uint32_t kValue5B41 = 0x5B5B41;
    static constexpr uint32_t kValue5AC1 = 0x5B5AC1;
    static constexpr uint32_t kAlarm = 0x2E0003;
    static constexpr uint32_t kValue700343 = 0x700343;

    COnlineCycleQv800();
    ~COnlineCycleQv800() override;

    void BuildReadLists() override;
    CImageQv800* GetImage() { return Image<CImageQv800>(); }
    CImageQv800* GetImageQv800() override { return GetImage(); }
    int Channels() const { return m_nChannels; }

    // The address of a block code on a channel.
    static uint32_t Code(int channel, uint32_t code) { return static_cast<uint32_t>(channel) << 24 | code; }
    // The trend section of a channel.
    static std::string TrendSection(int type, int channel);
    // Limit display state: off (the entry absent or switched off), the alarm's state when
    // its bit is set, else OK.
    static uint8_t LimitState(bool present, double value, bool alarm, uint8_t alarmState);

protected:
    void OnCycleDone(uintptr_t wParam) override;

private:
    int Type() const;
    // A channel's setting ("<key>.<channel>") from the device image, else from the set.
    bool HasRef(const char* key, int channel) const;
    double Ref(const char* key, int channel) const;
    void AddBits(int offset, uint16_t firstMask, int count, uint8_t* targets);

    int m_nChannels = 0;
    struct CScale
    {
        float inL = 0, ouL = 0, inH = 1, ouH = 1;
        bool valid = false;
    };
    CScale m_scale[onlineimage::kMaxChannels];
};
