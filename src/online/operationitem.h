// COperationItem: one value cell of an operation or diagnosis view: where its value lies
// in the online engine's data image, when it is shown and editable, what kind of value it
// is and where an edit goes (a device address or an edit call-back).
//
// A plain record of the GUI thread; the view that made it owns it. The pointers point
// into the engine's data image (or another live buffer) and are borrowed: the engine
// outlives the view's frame.
#pragma once

#include <cstdint>
#include <string>

class COperationView;

struct COperationItem
{
    // Replaces the default write-back of the item: (view, row, column, grid cell type).
    using EditCallback = void (*)(COperationView* pView, int nRow, int nCol, unsigned nType);

    uint32_t m_dwAddress = 0;     // entry id of the written key; 0: no default write-back
    void* m_pValue = nullptr;     // the value; its type follows from the kind; null: never filled
    uint8_t* m_pValid = nullptr;  // when set and 0: the cell is shown empty
    uint8_t* m_pEnable = nullptr; // editability flag
    int32_t m_nEnableSense = 0;   // with m_pEnable: editable when the byte is non-zero (non-zero sense)
                                  // or zero (0); without: the fixed editable state
    uint16_t m_nKind = 0;         // opformat::EKind
    EditCallback m_pfnEdit = nullptr;

    // What the view last put into the cell, so that a refresh touches only what changed;
    // an edit of the cell forgets it.
    struct SShown
    {
        bool bValid = false;
        bool bEditable = false;
        bool bBlank = false; // emptied by its validity flag: the value is shown afresh once valid
        uint32_t nBack = 0;
        uint32_t nState = 0; // check state, list id or lamp colour
        double dBar = 0;
        uint32_t nRaw = 0; // the value's bytes behind a text, so an unchanged value is not formatted again
        std::string strText;
    };
    SShown m_shown;

    // Whether the cell takes edits now (kind 16 follows the group rule instead).
    bool IsEditable() const
    {
        if (!m_pEnable)
            return m_nEnableSense != 0;
        return m_nEnableSense != 0 ? *m_pEnable != 0 : *m_pEnable == 0;
    }
};
