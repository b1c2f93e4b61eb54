// COnlineCycleMulti: what the engines of the multi-channel controllers (Npx, the Orsolan
// modular system and its soft controller) share: one channel record of CImageMulti, one
// trend recorder and one CSV logger per channel, the lists of a channel's setpoint by
// interface and tuning values, and the pass handler that derives each channel's display
// state, feeds its recorder and logger and broadcasts the refresh.
//
// Threads as for COnlineCycle: the pass handler, the recorders' Cycle and the CSV lines
// run on the GUI thread; the views copy the channel records under the data lock.
#pragma once

#include "comm/onlinecycle.h"
#include "online/onlineimage.h"

class COnlineCycleMulti : public COnlineCycle
{
public:
    static constexpr unsigned IDS_TREND_TITLE = 62923;
    // Channels of one status group, values of the tuning block.
    static constexpr int kGroupChannels = 8;
    static constexpr int kTuneValues = 8;

    ~COnlineCycleMulti() override;

    CImageMulti* GetImage() { return Image<CImageMulti>(); }
    CImageMulti* GetImageMulti() override { return GetImage(); }
    // The channels the engine polls (at most the image's).
    int Channels() const { return m_nChannels; }
    // Analog and digital channels of each recorder, and the CSV columns.
    int RecorderAnalog() const { return m_nAnalog; }
    int RecorderDigital() const { return m_nDigital; }

    // The analog values a channel's recorder shows, in recorder order: setpoint, process
    // value, output, deviation, and (six channels) deviation in percent and tuning output.
    static void RecorderValues(const CMultiChannel& c, float* out, int count);

    // A linear input scaling; an empty input span gives the low output.
    struct CScale
    {
        float inL = 0, ouL = 0, inH = 1, ouH = 1;
    };
    static float LinearScale(float x, const CScale& s);

protected:
    COnlineCycleMulti();

    int Type() const;
    int OpVersion() const;
    // Device address of a signal, "key.index" for an index above 0 (0 when absent).
    uint32_t Addr(const char* key, int index = 0) const;
    bool Has(const char* key, int index = 0) const;
    // A setting of the channel from the device image, else from the parameter set; 0 when
    // neither holds it.
    double Ref(const char* key, int index = 0) const;

    // Clears the lists, the simulation's blocks and (unless keepDisplay) the display state.
    void BeginLists(bool bClearDisplay);
    // Sets up and creates recorder ch (0-based) with the family's section and cycle list.
    void SetupRecorder(int ch, const char* sectionFormat, const char* cycleList, int analog, int digital);
    // Appends the status bits of value `offset` of the current block.
    void AddStatusBits(int16_t offset, int bits, CMultiChannel& c);
    bool AddWordBlock(bool high, uint32_t address, int count, int16_t* targets);
    bool AddFloatBlock(bool high, uint32_t address, int count, float* targets);
    // Round-robin: the channel's setpoint by interface (1 float) and tuning block (8 values);
    // a count of 0 reads nothing (the channel is off).
    void AddChannelBlocks(int ch, bool bActive);
    // High: the alarm words (two channels per word) into m_wStatusAlarms.
    void AddAlarmWords(const char* key, int count);

    // The handler's per-channel derivations common to the families (under the data lock):
    // process value, deviation and its percent, controller-function, group and tuning flags.
    void DeriveCommon(CMultiChannel& c, int channel);
    // The channel's alarm bit fields (limits 1 to 3, loop alarm, heating current) and the
    // limit display states from the channel's limit functions.
    void DeriveAlarms(CMultiChannel& c, int channel);
    // The family's own derivations of channel `channel` (1-based), under the data lock.
    virtual void DeriveChannel(CMultiChannel& c, int channel) = 0;
    // The digital values of a channel's recorder.
    virtual void DigitalValues(const CMultiChannel& c, uint8_t* out) const;

    void OnCycleDone(uintptr_t wParam) override;

    int m_nChannels = 0;
    int m_nAnalog = 4;
    int m_nDigital = 12;
};
