// COperationViewQvx1: the operation view of the compact single-loop controllers and of
// every device type no other family view claims: one channel column with the measured
// values, setpoint, output, switches, limit lamps, tuning, the program state and an
// input-correction section per input. Device types 4 and 20 have reduced row sets.
//
// GUI thread only; as COperationView. The values the engine keeps in another width than
// a cell reads (tuning and program result codes, lamp states, the program times in
// minutes) are copied into the view's own buffer under the data lock before each refresh.
#pragma once

#include "online/operationformat.h"
#include "online/operationview.h"

struct CImageQvx1;

class COperationViewQvx1 : public COperationView
{
    DECLARE_DYNCREATE(COperationViewQvx1)
public:
    // The captions of the rows.
    enum : unsigned {
        IDS_HEADER = 62524,
        IDS_OVERVIEW = 62676,
        IDS_PROCESS_VALUE = 62721,
        IDS_INPUT1 = 62661,
        IDS_INPUT2 = 62662,
        IDS_INPUT3 = 62663,
        IDS_SETPOINT = 62720,
        IDS_SETPOINT_EFFECTIVE = 62718,
        IDS_DEVIATION = 62733,
        IDS_OUTPUT = 62734,
        IDS_TEMP_PROGRAM = 63165,
        IDS_AUTO_MANUAL = 62669,
        IDS_SETPOINT2 = 62717,
        IDS_SETPOINT_EXT = 62719,
        IDS_CONTROLLER_OFF = 62640,
        IDS_BOOST = 62639,
        IDS_OUTPUT2 = 62735,
        IDS_ALARM = 62666,
        IDS_LIMIT1 = 62630,
        IDS_LIMIT2 = 62631,
        IDS_LIMIT3 = 62632,
        IDS_LPAL = 62668,
        IDS_ALARM_RESET = 62636,
        IDS_TUNE = 62710,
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
        IDS_PROG = 62680,
        IDS_PROG_RUN = 62687,
        IDS_PROG_ACTIVE = 62684,
        IDS_PROG_RESET = 62683,
        IDS_PROG_END = 62681,
        IDS_PROG_SETPOINT = 62686,
        IDS_PROG_NUMBER = 62682,
        IDS_PROG_SEGMENT = 62685,
        IDS_PROG_TIME1 = 62688,
        IDS_PROG_TIME2 = 62689,
        IDS_PROG_TIME3 = 62690,
        IDS_PROG_TIME4 = 62691,
        IDS_CORR1 = 62723,
        IDS_CORR2 = 62724,
        IDS_CORR3 = 62725,
        IDS_PHYSICAL = 62732,
        IDS_POINT1_VALUE = 62730,
        IDS_TAKE_POINT1 = 62726,
        IDS_POINT2_VALUE = 62731,
        IDS_TAKE_POINT2 = 62727,
        IDS_RESET_CORR = 62728,
        // Type 20.
        IDS_EFFECTIVE = 62642,
        IDS_MINIMUM = 62671,
        IDS_MAXIMUM = 62670,
        IDS_RESET_MINMAX = 62697,
        IDS_TARE = 62709,
        IDS_HOLD = 62659,
        IDS_CONTROLLER = 62695,
        IDS_SETPOINT_INTERFACE = 62716,
    };
    static constexpr const char* kProfileKey = "Grid.OperationQvx1";
    static constexpr const char* kColWidths = "2100,100,1200";
    static constexpr COLORREF kBarColor = RGBColor(0, 128, 0);
    static constexpr float kCorrHigh = 10.0f;
    static constexpr int kValueCol = 2;

    COperationViewQvx1();
    ~COperationViewQvx1() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // Input correction of input i (0-based): queued float writes of the scaling values.
    virtual void ResetInputCorrection(int i);
    virtual void TakeCorrectionPoint1(int i, float m, float t);
    virtual void TakeCorrectionPoint2(int i, float m, float t);

    // The row of a caption's first use (0 when no such row was declared).
    int FindCaptionRow(unsigned nTextId) const;
    int GetLastRow() const { return m_nLastRow; }

    // Values the cells read in their own widths.
    struct SShadow
    {
        int16_t nTuneCode1 = 0, nTuneCode2 = 0, nOptState = 0;
        int16_t nProg6 = 0, nProg7 = 0;
        int16_t nLamp[4] = {};
        int16_t nParSet = 0;
        uint8_t bManualAllowed = 0;
        uint8_t bTuneStartOff = 1; // tuning status bit 1 is 0
        float fProgTime[4] = {};
        int16_t nPrgRunStop = 0;
        uint8_t bPrgRun = 0;
    };
    SShadow m_shadow;

protected:
    // The line views built on these rows (COperationViewSinta, COperationViewJornik).
    explicit COperationViewQvx1(unsigned nTemplateId);
    struct SRowBuilder;
    // The correction section of input i with the value rows' kind.
    void DeclareCorrection(SRowBuilder& b, int i, int nValueKind = 13);
    // The self-tuning section (with the optimisation state where the entry exists, when
    // asked) and its closing separator; the program section with its setpoint row's kind.
    void DeclareTune(SRowBuilder& b, bool bOptState);
    void DeclareProgram(SRowBuilder& b, int nSetpointKind);
    void PrepareRefresh() override;
    CImageQvx1* Image() const;

private:
    void DeclareStandard(SRowBuilder& b);
    void DeclareType4(SRowBuilder& b);
    void DeclareType20(SRowBuilder& b);
    // The call-backs of the take-point and reset rows.
    static void OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned nType);
    // The input of a correction row (its section's index), -1 when none.
    int CorrectionInput(int nRow) const;

protected:
    std::vector<std::pair<int, unsigned>> m_captions; // row, text id
    std::vector<std::pair<int, int>> m_corrRows;      // first row of a section, input
    int m_nLastRow = 0;

private:
    double m_dProgTimeScale = 1.0;
};

// Declares rows one after another from row 1.
struct COperationViewQvx1::SRowBuilder
{
    COperationViewQvx1& v;
    int row = 0;

    void Group(unsigned nText, const char* key, bool bCollapsed)
    {
        ++row;
        v.m_grid.SetGroupRowRes(row, 0, nText, key, bCollapsed, true);
        v.m_grid.SetCellFont(row, 0, nullptr, true);
        v.m_captions.emplace_back(row, nText);
    }
    void Separator()
    {
        ++row;
        v.m_grid.SetCellTextRange(row, 0, v.m_grid.GetCols() - 1, " ");
    }
    // A value row: caption, item and cell type.
    COperationItem* Value(unsigned nText, unsigned nType, void* pValue, int nKind, uint32_t dwAddress = 0,
                          uint8_t* pEnable = nullptr, int nSense = 0, uint8_t* pValid = nullptr)
    {
        ++row;
        v.m_grid.SetCellTextRes(row, 0, nText);
        v.m_captions.emplace_back(row, nText);
        COperationItem* item = v.AddItem(pValue, pValid, pEnable, nSense, dwAddress, nKind);
        v.SetItem(row, COperationViewQvx1::kValueCol, item, nType);
        return item;
    }
    COperationItem* Callback(unsigned nText, void* pValue, COperationItem::EditCallback pfn, uint8_t* pEnable)
    {
        ++row;
        v.m_grid.SetCellTextRes(row, 0, nText);
        v.m_captions.emplace_back(row, nText);
        COperationItem* item = v.AddItem(pValue, nullptr, pEnable, 1, pfn, opformat::KIND_CHECK);
        v.SetItem(row, COperationViewQvx1::kValueCol, item, GCT_CHECK);
        return item;
    }
};
