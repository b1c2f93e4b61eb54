// COnlineCycleMrx and COnlineCycleMrx2: the online engines of the Orsolan modular system
// and of its soft controller, one record, recorder and CSV logger per channel. Their
// passes read the status of each group of eight channels ("Signal_Visual_CntrStatus" at
// index 1, 9, 17 and 25, seven values per channel) and per channel the setpoint by
// interface and the tuning values; the modular system reads only the span of a group's
// channels that have a cycle time, and besides the alarm words, the guided signal, the
// heating currents, the output signals, the physical input value of each channel and the
// state of the heating-current measurement, which permits a new request while it is 0.
//
// Threads as for COnlineCycle: lists built while stopped (GUI thread), the pass handler
// on the GUI thread; the worker fills the image under the data lock.
#pragma once

#include "comm/onlinecyclemulti.h"

class COnlineCycleMrx : public COnlineCycleMulti
{
public:
    static constexpr int kStatusValues = 7; // per channel
    static constexpr int kGroupFirst[4] = {1, 9, 17, 25};
    // Names of the two further analog channels from operating version 5 on.
    static constexpr unsigned IDS_DEV_PERCENT = 63035;
    static constexpr unsigned IDS_TUNE_OUTPUT = 63036;

    COnlineCycleMrx();
    ~COnlineCycleMrx() override;

    void BuildReadLists() override;

    // Whether channel ch (1-based) has a cycle time.
    bool IsActive(int ch) const;

protected:
    // Soft controller: every channel of a group, no further blocks.
    explicit COnlineCycleMrx(bool bSoft);
    void DeriveChannel(CMultiChannel& c, int channel) override;
    void DigitalValues(const CMultiChannel& c, uint8_t* out) const override;

    void AddGroup(int first);
    void SetupRecorders();

    bool m_bSoft = false;
    CScale m_scale[onlineimage::kMaxChannels];
};

class COnlineCycleMrx2 : public COnlineCycleMrx
{
public:
    COnlineCycleMrx2();
    ~COnlineCycleMrx2() override;
};
