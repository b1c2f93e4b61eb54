// The family simulations: each fixes its channel count and cycle period, sets up the
// channel trend recorders from the family's channel records, records every cycle and
// keeps the simulated device's EEPROM and the plant-library parameters in the project.
//
// Threads as for CSimulation: the start step runs on the GUI thread, OnCycle and the
// recording on the simulation's worker, the project storage on the GUI thread under the
// simulation's lock.
#pragma once

#include "sim/simulation.h"

#include <cstdint>
#include <string>
#include <vector>

// One family's recorder set-up: the channels and where each takes its value from.
struct SSimTrendSetup
{
    // Sources of an analog value: record blocks 0..6 (value Uk), or the floats below.
    enum ESource : int { kF32 = 7, kF36 = 8, kF258 = 9 };
    // Ranges: record block 0..6 (Lk..Hk), kRangeDeviation (+-5 % of channel 0's range),
    // kRangeFixed (the initial range stays).
    enum ERange : int { kRangeDeviation = -1, kRangeFixed = -2 };
    struct SAnalog
    {
        unsigned textId;
        int source;
        int range;
        float low;
        float high;
        uint32_t colour = 0xFFFFFFFF; // none: the scheme's colour for channels 0..2
        bool hidden = false;
    };
    struct SDigital
    {
        unsigned textId;
        int byte;
        bool compareTwo; // 1 when the byte equals 2
    };
    std::string section;
    std::vector<SAnalog> analog;
    std::vector<SDigital> digital;
    bool schemeR = false;
    const char* cycleList = "";
    int span = 20;
    int visibleDigital = 3;
};

// The families' shared steps.
class CSimulationFamily : public CSimulation
{
public:
    enum class EArchive { A, B, C, D, E };
    bool LoadFromProject(CVyArchive& ar) override;
    bool SaveToProject(CVyArchive& ar) override;
    // The set-up of recorder i (valid after the start step).
    const SSimTrendSetup* GetTrendSetup(int i) const;
    bool IsTrend20() const { return m_bTrend20; }

protected:
    CSimulationFamily(int channels, unsigned period, EArchive load, EArchive save);
    void OnCycle() override;
    // Sets recorder i up and creates it; cycleMs and periodMs as the recorder takes them.
    void SetupRecorder(int i, const SSimTrendSetup& setup, const char* title, unsigned cycleMs, int periodMs);
    // Records recorder i from channel record `record`; in 20 ms mode once per sub-sample.
    void Record(int i, int record, bool bPerSubSample);
    virtual void RecordAll() {}

    std::vector<SSimTrendSetup> m_setups;
    EArchive m_eLoad;
    EArchive m_eSave;
};

class CSimulationQvx1 : public CSimulationFamily
{
public:
    CSimulationQvx1();
    // The worker ends before any part of the object goes.
    ~CSimulationQvx1() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};

class CSimulationHLM : public CSimulationFamily
{
public:
    CSimulationHLM();
    // The worker ends before any part of the object goes.
    ~CSimulationHLM() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};

class CSimulationIrv : public CSimulationFamily
{
public:
    CSimulationIrv();
    // The worker ends before any part of the object goes.
    ~CSimulationIrv() override { Shutdown(); }
};

class CSimulationSinta : public CSimulationFamily
{
public:
    CSimulationSinta();
    // The worker ends before any part of the object goes.
    ~CSimulationSinta() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};

class CSimulationQv800 : public CSimulationFamily
{
public:
    CSimulationQv800();
    // The worker ends before any part of the object goes.
    ~CSimulationQv800() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};

class CSimulationMrx : public CSimulationFamily
{
public:
    CSimulationMrx();
    // The worker ends before any part of the object goes.
    ~CSimulationMrx() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};

class CSimulationNpx : public CSimulationFamily
{
public:
    CSimulationNpx();
    // The worker ends before any part of the object goes.
    ~CSimulationNpx() override { Shutdown(); }

protected:
    void OnStart() override;
    void RecordAll() override;
};
