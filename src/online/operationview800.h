// COperationView800: the operation view of the Qv800 multi-channel controllers (types
// 13, 14 and 19): one grid column per channel with the process value, the setpoint, the
// output and the switches, the limit lamps, the device status, the self-tuning with its
// group selector and the correction section whose actions apply to every ticked channel.
// Type 19 shows only the process values, the alarm lamps and the correction section.
//
// GUI thread only; as COperationView. Values the engine keeps in another width than a
// cell reads (lamp states, result codes, the device's status bits) are copied into the
// view's own buffer under the data lock before each refresh. Rows are declared only for
// the channels the engine's image holds.
#pragma once

#include "online/operationview.h"

#include <array>
#include <vector>

struct CImageQv800;

class COperationView800 : public COperationView
{
    DECLARE_DYNCREATE(COperationView800)
public:
    enum : unsigned {
        IDS_CHANNEL = 62210,
        IDS_COLUMN1 = 62213,
        IDS_OVERVIEW = 62676,
        IDS_PROCESS_VALUE = 62721,
        IDS_SETPOINT = 62720,
        IDS_SETPOINT_EFFECTIVE = 62718,
        IDS_DEVIATION = 62733,
        IDS_OUTPUT = 62734,
        IDS_AUTO_MANUAL = 62669,
        IDS_SETPOINT2 = 62717,
        IDS_CONTROLLER_OFF = 62640,
        IDS_STATUS1 = 62653,
        IDS_STATUS2 = 62637,
        IDS_ALL_AUTO = 62638,
        IDS_ALL_OFF = 62672,
        IDS_ALARM = 62629,
        IDS_LIMIT_LL = 62667,
        IDS_LIMIT_L = 62664,
        IDS_LIMIT_H = 62654,
        IDS_LIMIT_HH = 62658,
        IDS_LPAL = 62668,
        IDS_LAMP_FURTHER = 62655,
        IDS_HEAT_CURRENT = 62657,
        IDS_DEVICE_STATUS1 = 62633,
        IDS_DEVICE_STATUS2 = 62634,
        IDS_DEVICE_STATUS3 = 62635,
        IDS_DEVICE_STATUS4 = 62702,
        IDS_DEVICE_STATUS5 = 62703,
        IDS_DEVICE_STATUS6 = 62665,
        IDS_DEVICE_STATUS7 = 62643,
        IDS_TUNE = 62710,
        IDS_GROUP_NONE = 62705,
        IDS_GROUP_1 = 62647,
        IDS_TUNE_START = 62707,
        IDS_TUNING = 62678,
        IDS_OPT_STATE = 62711,
        IDS_OPTIMISE = 62679,
        IDS_PARSET = 62677,
        IDS_TUNE_RESULT1 = 62700,
        IDS_TUNE_PB1 = 62713,
        IDS_TUNE_TI1 = 62715,
        IDS_TUNE_RESULT2 = 62699,
        IDS_TUNE_PB2 = 62712,
        IDS_TUNE_TI2 = 62714,
        IDS_OPT_CODES = 62933,
        IDS_TUNE_CODES = 62932,
        IDS_CORRECTION = 62722,
        IDS_PHYSICAL = 62732,
        IDS_APPLY_TO = 62729,
        IDS_POINT1_VALUE = 62730,
        IDS_TAKE_POINT1 = 62726,
        IDS_POINT2_VALUE = 62731,
        IDS_TAKE_POINT2 = 62727,
        IDS_RESET_CORR = 62728,
    };
    static constexpr const char* kProfile800 = "Grid.Operation800";
    static constexpr const char* kProfile816 = "Grid.Operation816";
    static constexpr const char* kWidths800 = "2100,700,1200,...";
    static constexpr const char* kWidths816 = "2100,700,1000,...";
    static constexpr COLORREF kBarColor = RGBColor(0, 128, 0);
    static constexpr float kCorrHigh = 100.0f;
    // Rows of the correction section below its group row.
    enum : int {
        CORR_PHYSICAL = 1,
        CORR_PROCESS = 2,
        CORR_APPLY = 3,
        CORR_POINT1 = 4,
        CORR_TAKE1 = 5,
        CORR_POINT2 = 6,
        CORR_TAKE2 = 7,
        CORR_RESET = 8
    };

    COperationView800();
    ~COperationView800() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // The write address of "par_popt" of a channel: a type-14 device on a real port takes
    // it with bits 6 and 8 to 11 cleared and bit 7 set.
    static uint32_t OptimiseAddress(uint32_t dwEntryId, int nType, bool bRealDevice);

    // The group commands of column 1: queued writes for every used channel, then the wait.
    void AllChannelsAutoOn();
    void AllChannelsOff();

    // The channel columns an action of the correction section in column nCol applies to:
    // the column itself and, when its apply-to box is ticked, every ticked column.
    std::vector<int> ApplicableColumns(int nCorrGroupRow, int nCol) const;

    int FindCaptionRow(unsigned nTextId) const;
    int GetLastRow() const { return m_nLastRow; }
    int GetCorrectionRow() const { return m_nCorrRow; }
    // Channels with rows (at most those of the image).
    int GetChannels() const { return m_nChannels; }

    struct SShadow
    {
        int16_t nLamp[6] = {}; // four limits, the heating-current alarm, the further lamp
        int16_t nOptState = 0;
        int16_t nTuneCode1 = 0, nTuneCode2 = 0;
        int16_t nOptimise = 0, nParSet = 0;
        uint8_t bTuneIdle = 1; // the tuning bit is 0
    };
    std::array<SShadow, 30> m_shadow{};
    // The device's status bytes (column 1).
    uint8_t m_bDeviceStatus[7] = {};

protected:
    uint8_t* ChannelGroupFlag(int nChannel) override;
    uint8_t* GroupStartByte() override;
    void PrepareRefresh() override;

private:
    CImageQv800* Image() const;
    int NextRow(unsigned nText);
    void Group(unsigned nText, const char* key, bool bCollapsed);
    void Separator();
    void WriteAll(const char* key, int16_t value);
    void DeclareRows();
    void Correction(int type);

    static void OnSetpoint(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnAllAuto(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnAllOff(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnPointValue(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned nType);
    void TakePoint(int nRow, int nCol, int nMeasuredAbove, const char* inKey, const char* outKey);

    std::vector<std::pair<int, unsigned>> m_captions;
    int m_nRow = 0;
    int m_nLastRow = 0;
    int m_nCorrRow = 0;
    int m_nChannels = 0;
    int m_nType = 0;
};
