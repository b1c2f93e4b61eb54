// COperationViewQv108Flex: the operation view of the function-block controllers: the
// value entries of the device's description tree, grouped by its visible nodes, each row
// on its float or word slot of the engine's image (the slots follow the tree's order).
//
// GUI thread only; as COperationView. The rows come from flexrows::Plan, which keeps
// every row inside the image's value areas.
#pragma once

#include "online/flexrows.h"
#include "online/operationview.h"

class COperationViewQv108Flex : public COperationView
{
    DECLARE_DYNCREATE(COperationViewQv108Flex)
public:
    static constexpr const char* kProfileKey = "Grid.OperationQv108Flex";
    static constexpr unsigned IDS_GENERAL = 62252;
    static constexpr int kValueCol = 2;

    COperationViewQv108Flex();
    ~COperationViewQv108Flex() override;

    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // The rows as planned (row n of the grid is entry n - 1).
    const std::vector<flexrows::SRow>& GetRows() const { return m_rows; }
    int GetLastRow() const { return m_nLastRow; }

    // The next free slots while rows are declared, the last group row and the last row.
    float* m_pNextFloat = nullptr;
    int16_t* m_pNextWord = nullptr;
    int m_nLastGroupRow = 0;
    int m_nLastRow = 0;

private:
    std::vector<flexrows::SRow> m_rows;
};
