// The operation views of the multi-channel controllers: one grid column per control
// channel. COperationViewNpx (the eight-channel Npx), COperationViewMrx (the Orsolan
// modular system) and COperationViewSps (its soft controller) share COperationViewChannels:
// rows declared once per channel column, the commands for all channels in column 1, the
// self-tuning start of a whole tuning group through the group selector and (Mrx) the
// input correction of several channels at once through their apply-to ticks.
//
// GUI thread only; as COperationView. The rows point into the engine's multi-channel image
// (IOnlineEngine::GetImageMulti); a channel beyond the image's records gets no cells. The
// values the engine keeps in another width than a cell reads (lamp states, tuning codes)
// are copied into the view's own per-channel buffer under the data lock before a refresh.
#pragma once

#include "online/operationview.h"

#include <string>
#include <utility>
#include <vector>

struct CImageMulti;
struct CMultiChannel;

class COperationViewChannels : public COperationView
{
public:
    // The captions of the rows.
    enum : unsigned {
        IDS_CHANNEL = 62210,
        IDS_DEVICE = 62213,
        IDS_OVERVIEW = 62676,
        IDS_PROCESS_VALUE = 62721,
        IDS_SETPOINT = 62720,
        IDS_SETPOINT_EFFECTIVE = 62718,
        IDS_DEVIATION = 62733,
        IDS_OUTPUT = 62734,
        IDS_AUTO_MANUAL = 62669,
        IDS_SETPOINT2 = 62717,
        IDS_CONTROLLER_OFF = 62640,
        IDS_OUTPUT2 = 62735,
        IDS_BOOST = 62639,
        IDS_STATUS1 = 62653,
        IDS_STATUS2 = 62637,
        IDS_ALL_AUTO = 62638,
        IDS_ALL_OFF = 62672,
        IDS_GUIDED = 62701,
        IDS_GUIDED_TEXT0 = 62852,
        IDS_ALARM = 62629,
        IDS_LIMIT1 = 62630,
        IDS_LIMIT2 = 62631,
        IDS_LIMIT3 = 62632,
        IDS_LPAL = 62668,
        IDS_HEAT_LAMP = 62655,
        IDS_HEAT_ALARM = 62706,
        IDS_HEAT_CURRENT = 62657,
        IDS_HEAT_STATUS = 62704,
        IDS_HEAT_DEVICE_LAMP = 62703,
        IDS_HC_TRIGGER = 62656,
        IDS_COLLECTIVE = 62648,
        IDS_ALARM_RESET = 62636,
        IDS_TUNE = 62710,
        IDS_GROUP_NONE = 62705,
        IDS_GROUP_NPX = 62647,
        IDS_GROUP1 = 62649,
        IDS_TUNE_START = 62707,
        IDS_TUNING = 62678,
        IDS_OPT_STATE = 62711,
        IDS_PARSET = 62677,
        IDS_TUNE_RESULT1 = 62700,
        IDS_TUNE_PB1 = 62713,
        IDS_TUNE_TI1 = 62715,
        IDS_TUNE_RESULT2 = 62699,
        IDS_TUNE_PB2 = 62712,
        IDS_TUNE_TI2 = 62714,
        IDS_TUNE_CODES = 62931,
        IDS_OPT_CODES = 62933,
        IDS_CORRECTION = 62722,
        IDS_PHYSICAL = 62732,
        IDS_APPLY_TO = 62729,
        IDS_POINT1_VALUE = 62730,
        IDS_TAKE_POINT1 = 62726,
        IDS_POINT2_VALUE = 62731,
        IDS_TAKE_POINT2 = 62727,
        IDS_RESET_CORR = 62728,
    };
    static constexpr COLORREF kBarColor = RGBColor(0, 128, 0);
    // The reset of the multi-channel correction: the input span 0 to 100 taken as it is.
    static constexpr float kCorrHigh = 100.0f;
    static constexpr int kCollectiveAlarms = 6;

    ~COperationViewChannels() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // The commands for all channels (16-bit writes for channels 1 to the used ones, then
    // the 500 ms wait).
    void AllChannelsAutoOn();
    void AllChannelsOff();
    void AllChannelsAlarmReset();
    void HcLimitTrigger();

    // The row of a caption's first use (0 when no such row was declared).
    int FindCaptionRow(unsigned nTextId) const;
    int GetLastRow() const { return m_nLastRow; }
    // The channel columns that have cells (channels 1 to this count).
    int CellChannels() const { return m_nCellChannels; }

    // Per channel: the values the cells read in their own widths, and the bytes the view
    // itself keeps for a channel (its self-tuning start and parameter-set selection).
    struct SChannel
    {
        int16_t nLamp[6] = {}; // limits 1 to 3, loop alarm, heating-current state and alarm
        uint8_t bHeatShown = 0;
        uint8_t bTuneStart = 0;
        uint8_t bTuneStartOff = 1;
        uint8_t bTuning = 0;
        int16_t nTuneCode1 = 0, nTuneCode2 = 0, nOptState = 0;
        int16_t nParSet = 0;
        bool bParSetTaken = false;
        int16_t nOhk = 0;
    };
    std::vector<SChannel> m_channels;
    int16_t m_nCollective[kCollectiveAlarms] = {};

protected:
    enum EFamily { NPX, MRX, SPS };
    COperationViewChannels(EFamily family, const char* pszWidths, const char* pszProfileKey);

    CImageMulti* Image() const;
    uint8_t* ChannelGroupFlag(int nChannel) override;
    uint8_t* GroupStartByte() override;
    void PrepareRefresh() override;

private:
    struct SRowBuilder;
    void DeclareOverview(SRowBuilder& b);
    void DeclareAlarm(SRowBuilder& b);
    void DeclareTune(SRowBuilder& b);
    void DeclareCorrection(SRowBuilder& b);
    // A 16-bit write per used channel of the key (".<channel>"), then the wait.
    void WriteAllChannels(std::initializer_list<std::pair<const char*, int16_t>> writes);
    void WaitAfterGroupWrite();
    // Channel (1-based) of a grid column, 0 for none.
    int ChannelOfColumn(int nCol) const;
    // The columns an action in column nCol applies to: itself, and with its apply-to box
    // ticked every column whose box is ticked.
    std::vector<int> ApplicableColumns(int nCol) const;
    void TakePoint(int nRow, int nCol, int nMeasuredAbove, const char* pszIn, const char* pszOut);

    static void OnGroupButton(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTuneStart(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnPointValue(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned nType);

    EFamily m_family;
    const char* m_pszWidths;
    const char* m_pszProfileKey;
    int m_nCellChannels = 0;
    int m_nLastRow = 0;
    int m_nCorrGroupRow = 0;
    std::vector<std::pair<int, unsigned>> m_captions; // row, text id
    std::vector<std::pair<int, void (COperationViewChannels::*)()>> m_buttons;
    std::string m_strOhkKey;
};

class COperationViewNpx : public COperationViewChannels
{
    DECLARE_DYNCREATE(COperationViewNpx)
public:
    COperationViewNpx();
};

class COperationViewMrx : public COperationViewChannels
{
    DECLARE_DYNCREATE(COperationViewMrx)
public:
    COperationViewMrx();
};

class COperationViewSps : public COperationViewChannels
{
    DECLARE_DYNCREATE(COperationViewSps)
public:
    COperationViewSps();
};
