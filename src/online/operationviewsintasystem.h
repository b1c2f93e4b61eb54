// COperationViewSintaSystem: the operation view of the Sinta couplers: one section per
// module, as the device-library server describes the module: its name and number, its
// eight status bits, a row per input value and a write-only row per output value.
//
// GUI thread only; as COperationView. Attach rebuilds the engine's read lists for the
// modules it shows: a polling engine is stopped first (its worker joined) and started
// again afterwards, so the worker never reads lists that are being rebuilt. Rows are
// declared only for the modules and values the engine's image holds.
#pragma once

#include "online/operationview.h"

#include <string>
#include <vector>

class COperationViewSintaSystem : public COperationView
{
    DECLARE_DYNCREATE(COperationViewSintaSystem)
public:
    static constexpr const char* kProfileKey = "Grid.OperationSintaSystem";
    static constexpr int kValueCol = 2;
    static constexpr int32_t kFloatModule = 1280;
    enum : unsigned { IDS_INPUT_N = 62692, IDS_STATUS = 62693, IDS_OUTPUT_N = 62694 };

    // A module as the server describes it.
    struct SModule
    {
        int nNumber = 0;
        int32_t nKind = 0;
        int nInputs = 0;
        int nOutputs = 0;
        uint32_t dwOutAddress = 0;
    };

    COperationViewSintaSystem();
    ~COperationViewSintaSystem() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    int GetLastRow() const { return m_nLastRow; }
    // The group row of each module shown, in order.
    const std::vector<int>& GetModuleRows() const { return m_moduleRows; }

private:
    bool FetchModule(int nModule, SModule& m);
    std::string ModuleName(int nHwType);

    std::vector<int> m_moduleRows;
    int m_nLastRow = 0;
};
