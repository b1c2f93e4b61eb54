// COperationViewJornik: the operation view of the Jornik modules (the customer variant of
// the four-input Sinta module): a result row and a correction section per enabled input.
// Every correction is bracketed by writes of 1 to the device's mode and command registers
// (layout words 4 and 5) and writes the module's 16-bit field and physical limits or its
// offset, scaled by the decimals of the entry written.
//
// GUI thread only; as COperationView. The point values and the take-point commands are
// the view's own; the correction flags are the engine's (it sets them again each pass).
#pragma once

#include "online/onlineimage.h"
#include "online/operationview.h"

#include <vector>

class COperationViewJornik : public COperationView
{
    DECLARE_DYNCREATE(COperationViewJornik)
public:
    static constexpr const char* kProfileKey = "Grid.OperationSinta";
    static constexpr int kValueCol = 2;
    enum : unsigned { IDS_INPUT4 = 63181, IDS_CORR4 = 63180 };

    COperationViewJornik();
    ~COperationViewJornik() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;
    // The document's update notifications do not repaint the view.
    void OnUpdate(CView* pSender, intptr_t lHint) override;

    // The value kind of the decimals of the first input's field minimum.
    static int PrecisionKind(int nDecimals);

    // Correction of input n (1 to 4).
    void ResetCorrection(int n);
    void TakePoint1(int n, float m, float t);
    void TakePoint2(int n, float m, float t);

    int FindCaptionRow(unsigned nTextId) const;
    int FindGroupRow(const char* key) const;
    int GetLastRow() const { return m_nLastRow; }
    const std::vector<int>& GetInputs() const { return m_inputs; }

    // The values only the view writes, per input.
    float m_fPoint[onlineimage::kMaxInputs][2] = {};
    uint8_t m_bPointCmd[onlineimage::kMaxInputs][3] = {};

private:
    CImageModule* Image() const;
    int Decimals(const char* key, int n) const;
    void Bracket(bool bBegin);
    void WriteScaled(const char* key, int n, double value);
    static void OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned nType);
    static void OnReset(COperationView* pView, int nRow, int nCol, unsigned nType);
    int InputOfRow(int nRow) const;

    std::vector<int> m_inputs; // the enabled inputs (1 to 4)
    std::vector<std::pair<int, unsigned>> m_captions;
    std::vector<std::pair<int, std::string>> m_groups;
    std::vector<std::pair<int, int>> m_corrRows; // group row, input
    int m_nLastRow = 0;
};
