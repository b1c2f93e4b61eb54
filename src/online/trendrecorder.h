// CTrendRecorder: the sample store of one recorded channel set behind a trend block.
// Its owner writes the set-up and the current values, calls Cycle once per sample
// period (from any one thread), and is notified by posts to its message target that
// are made after the recorder's lock is released.
//
// Cycle, Reset, Lock/Unlock, the copies and the file calls take the recorder's recursive
// mutex (m_mutex); the simulation's worker and the engines' pass handlers (GUI thread)
// call Cycle, and the trend windows read the samples under Lock/Unlock. The public
// set-up fields are the owner's to write before Create; they are read without the lock.
// The recorder owns its trend block (m_hTrend, released by Destroy); m_pBlock and
// m_pChannelData point into that block and are valid only while it is locked. m_pOwner
// keeps its name but holds the owner window's message-target id, not a pointer, so a
// window that is gone is never touched. The m_b fields are int 0 or 1 (m_bDigital:
// uint8_t).
#pragma once

#include "online/vytrend.h"
#include "platform/messages.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CTextFile;
class CVyArchive;

class CTrendRecorder
{
public:
    CTrendRecorder();
    virtual ~CTrendRecorder();
    CTrendRecorder(const CTrendRecorder&) = delete;
    CTrendRecorder& operator=(const CTrendRecorder&) = delete;

    // Set-up and state (the owner writes them before Create).
    // The window notified: named as a pointer, held as its message-target id (0: none).
    platform::TargetId m_pOwner = 0;
    int m_bOverflowNotified = 0;
    int m_bComplete = 0;
    int m_bLive = 1;
    int m_nLength = 7200;
    unsigned int m_nCycle = 100;
    int m_nPeriod = 100;
    int m_bInfinite = 1;
    int m_bAbsTime = 0;
    int m_bChangeTime = 1;
    int m_nScaleLeft = -1;
    int m_nScaleRight = 0;
    std::string m_strCycleList;
    int m_bViewSwitch[4] = {1, 1, 1, 1};
    int m_nAnalog = 8;
    int m_nDigital = 16;
    std::string m_strAnalogName[8]; // UTF-8; stored in the block as code page 1252
    std::string m_strDigitalName[16];
    uint32_t m_crAnalog[8] = {};
    uint32_t m_crDigital[16] = {};
    int m_bAnalogVisible[8] = {};
    int m_bDigitalVisible[16] = {};
    std::string m_strTitle = "-";
    std::string m_strSection;
    std::string m_strText1;
    std::string m_strText2 = "Settings.Trend";
    int m_nExtValue = 0;
    int m_nWindowWidth = static_cast<int>(0x80000000u);
    int m_nWindowHeight = static_cast<int>(0x80000000u);
    int m_nSpan = 100;
    float m_fAnalog[8] = {};
    float m_fAnalogMin[8] = {};
    float m_fAnalogMax[8];
    uint8_t m_bDigital[16] = {};
    int m_bApplyPending = 0;
    int m_bApplyToAll = 0;
    VYTREND_HANDLE m_hTrend = 0;
    int m_bBusy = 0;
    VyTrendBlock* m_pBlock = nullptr;
    std::unique_ptr<VyTrendChannelConfig> m_pConfigCopy;
    unsigned int m_nAccumulated = 0;
    int m_nLanguage = 0;
    uint8_t* m_pChannelData[24] = {};

    bool Create();
    void Destroy();
    // Sets the window that is notified (0: none). Once it returns, no notification that
    // a concurrent Cycle sends goes to the previous owner any more.
    void SetOwner(platform::TargetId owner);
    void Cycle(bool valid, bool forced);
    void Reset();
    // Locks the recorder and its block (null without a block; the recorder stays
    // locked until Unlock either way).
    VyTrendBlock* Lock();
    void Unlock();
    // Lock for a scope: the block (or null) while it lives, Unlock when it ends, on every
    // path, whether Lock gave a block or not.
    class CScopedLock
    {
    public:
        explicit CScopedLock(CTrendRecorder& recorder) : m_recorder(recorder), m_pBlock(recorder.Lock()) {}
        ~CScopedLock() { m_recorder.Unlock(); }
        CScopedLock(const CScopedLock&) = delete;
        CScopedLock& operator=(const CScopedLock&) = delete;
        VyTrendBlock* Block() const { return m_pBlock; }

    private:
        CTrendRecorder& m_recorder;
        VyTrendBlock* m_pBlock;
    };
    void BindBuffers();
    float GetAnalogValue(int channel, int position, bool absolute) const;
    int GetDigitalValue(int channel, int position, bool absolute) const;
    bool CopyFrom(CTrendRecorder& other);
    bool SetCycle(unsigned int cycle);
    void LoadSettings();
    void SaveSettings();
    void CopyChannelConfig(CTrendRecorder& other);
    bool LoadFromProject(CVyArchive& archive, int index);
    bool SaveToProject(CVyArchive& archive, int index);

    // Trend text file.
    bool WriteFile(CTextFile& file);
    // Writes the trend text file (WriteFile) to `path` as a whole: the bytes go to a
    // temporary file that replaces the target only when all of them are on disk. On any
    // failure (no block, a full disk, a folder that cannot be written) the old file keeps
    // its bytes and nothing is left beside it. The CSV export writes through it.
    bool SaveFile(const std::string& path, int* pError = nullptr);
    bool ReadFile(CTextFile& file);
    bool ImportCsv(CTextFile& file);
    bool ImportControlRecord(CTextFile& file);

    // The cycle list ReadFile starts from.
    static const char* const kFileCycleList;

private:
    // Checks m_nCycle against the cycle list (falls back to its first entry, 0 -> 100).
    void CheckCycleAgainstList(bool writeBack);
    void BuildConfig(VyTrendChannelConfig& config, VyTrendConfigEx& ex) const;
    bool ReadChannelConfig(VyTrendChannelConfig& config, VyTrendConfigEx* ex);
    void PostToOwner(uint32_t msg, uintptr_t wParam);
    // Reading of the trend text file and the two foreign formats.
    bool ReadTrendFile(CTextFile& file);

    int m_nLockDepth = 0;
    // The layout the channel pointers were bound to (a block that another program fills
    // may change its header: readers never index beyond this layout).
    const uint8_t* m_pBoundBase = nullptr;
    int m_nBoundSamples = 0;
    int m_nBoundAnalog = 0;
    int m_nBoundDigital = 0;

    mutable std::recursive_mutex m_mutex;
    std::chrono::steady_clock::time_point m_stopwatch;
};
