// COperationViewSinta: the operation view of the Sinta line devices (types 22, 23, 24,
// 42, 43, 48 and 50): the compact controllers' rows as each type has them, in the
// precision the device's decimal-point setting gives. The indicators show their effective,
// lowest and highest values with the resets, tare, hold and the calibration switches; the
// line controller (24) its controller rows and tuning. Types 48 and 50 keep every scaling
// value a calibration writes in the project set too, and mark the project modified.
//
// COperationViewHlm: the operation view of the Hlm devices: the compact controllers'
// standard rows without the loop-alarm lamp, the program group and the second and third
// input sections.
//
// GUI thread only; as COperationViewQvx1.
#pragma once

#include "online/onlineimage.h"
#include "online/operationviewqvx1.h"

struct CImageHlm;

class COperationViewSinta : public COperationViewQvx1
{
    DECLARE_DYNCREATE(COperationViewSinta)
public:
    static constexpr const char* kProfileKey = "Grid.OperationSinta";
    enum : unsigned {
        IDS_OUTPUT_VALUE = 62674,
        IDS_ANALOG_VALUE = 62675,
        IDS_INPUT3_VALUE = 62644,
        IDS_FUNCTION = 62645,
        IDS_RESET_INTEGRAL = 62698,
        IDS_ZERO = 63014,
        IDS_CAL_TEST = 63113,
    };

    COperationViewSinta();
    ~COperationViewSinta() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;
    // The document's update notifications do not repaint the view.
    void OnUpdate(CView* pSender, intptr_t lHint) override;

    // The value kind of the precision setting "ConF_othr_dP".
    static int PrecisionKind(int nDecimals);

    void ResetInputCorrection(int i) override;
    void TakeCorrectionPoint1(int i, float m, float t) override;
    void TakeCorrectionPoint2(int i, float m, float t) override;

private:
    // Types 48 and 50: a scaling value written to the device is kept in the project set.
    void WriteScaling(int i, const char* name, float value);
    bool KeepsCalibration() const;
    void ZeroAfterPoint();
};

class COperationViewHlm : public COperationView
{
    DECLARE_DYNCREATE(COperationViewHlm)
public:
    static constexpr const char* kProfileKey = "Grid.OperationHlm";

    COperationViewHlm();
    ~COperationViewHlm() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // Input correction of input 1 (as the compact controllers').
    void ResetInputCorrection();
    void TakeCorrectionPoint1(float m, float t);
    void TakeCorrectionPoint2(float m, float t);

    int FindCaptionRow(unsigned nTextId) const;
    int GetLastRow() const { return m_nLastRow; }
    // The rows' captions in order (groups included).
    std::vector<unsigned> Captions() const;

    // The derived state the correction rows follow while no engine image is there (the
    // rows then show the engine's display state).
    CDisplayRecord m_display{};
    // The output row takes typed values: manual operation allowed and on.
    uint8_t m_bManualAllowed = 0;

protected:
    void PrepareRefresh() override;

private:
    CImageHlm* Image() const;
    CDisplayRecord& Display();
    // Rows shown from values the view derives at each refresh.
    int16_t m_nLamp[3] = {};
    int16_t m_nTuneCode1 = 0, m_nTuneCode2 = 0, m_nOptState = 0;
    static void OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned nType);

    std::vector<std::pair<int, unsigned>> m_captions;
    int m_nLastRow = 0;
    int m_nCorrRow = 0;
};
