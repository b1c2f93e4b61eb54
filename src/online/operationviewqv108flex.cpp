// COperationViewQv108Flex: the rows of the function-block controllers' operation view.
#include "online/operationviewqv108flex.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "online/operationviewqvx1.h"
#include "project/onlineengine.h"

#include <algorithm>

// Fills an operation view whose rows are not fixed in code but planned from the parameter entries
// of the attached device. Attach works out which image slots the engine already uses, lets
// flexrows::Plan turn the entries into separator, group and value rows, and then builds one grid
// row for each of them. Value cells are given raw addresses into the engine's image, so that image
// must stay in place while the cells are in use.
IMPLEMENT_DYNCREATE(COperationViewQv108Flex)

COperationViewQv108Flex::COperationViewQv108Flex() : COperationView(IDD_OPERATION_VIEW) {}

COperationViewQv108Flex::~COperationViewQv108Flex() = default;

void COperationViewQv108Flex::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    SetupGrid(COperationViewQvx1::kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, COperationViewQvx1::IDS_HEADER, false);
    m_grid.SetColHidden(1, true);
    m_grid.SetRows(1);
    // Without an engine, an image or a shown set, m_rows stays empty and the grid keeps just its
    // header row, so the row loop below never touches a null img.
    CImageFb* img = pOnline ? pOnline->GetImageFb() : nullptr;
    m_pNextFloat = img ? img->m_fFloats : nullptr;
    m_pNextWord = img ? reinterpret_cast<int16_t*>(img->m_fWords) : nullptr;
    m_nLastGroupRow = 0;
    m_nLastRow = 0;
    m_rows.clear();
    if (img && pShownSet) {
        flexrows::SInput in;
        // The value entries of the set the engine reads for (the project's), the titles'
        // texts from the shown set.
        in.pValueSet = pProjectSet ? pProjectSet : pShownSet;
        in.pTextSet = pShownSet;
        in.nFloatSlots = onlineimage::kFbFloats;
        in.nWordSlots = onlineimage::kFbWords;
        in.strGeneral = LoadResString(IDS_GENERAL);
        // Each signal on the slot the engine's lists read it into; what the engine does not
        // read goes behind the slots it uses.
        in.slotOf = [pOnline](const CParamEntry& e, bool& isFloat, int& slot) {
            return pOnline->FindValueSlot(e.m_nId, &isFloat, &slot);
        };
        // Finds the first slot behind those in use, separately for floats and words: if the
        // highest float slot the engine reads is 5, nFloatStart becomes 6. Without this, an entry
        // the engine does not read could be planned onto a slot that carries a live value.
        for (const auto& p : in.pValueSet->m_Entries) {
            bool isFloat = false;
            int slot = 0;
            if (pOnline->FindValueSlot(p->m_nId, &isFloat, &slot))
                (isFloat ? in.nFloatStart : in.nWordStart) = std::max(isFloat ? in.nFloatStart : in.nWordStart, slot + 1);
        }
        int floats = 0, words = 0;
        m_rows = flexrows::Plan(in, &floats, &words);
        m_pNextFloat = img->m_fFloats + floats;
        m_pNextWord = reinterpret_cast<int16_t*>(img->m_fWords) + words;
    }
    // One more than the plan, because row 0 is the header; plan entry 0 therefore lands in grid
    // row 1.
    m_grid.SetRows(static_cast<int>(m_rows.size()) + 1);
    int row = 0;
    for (const flexrows::SRow& r : m_rows) {
        ++row;
        switch (r.type) {
        case flexrows::SRow::SEPARATOR:
            m_grid.SetCellTextRange(row, 0, m_grid.GetCols() - 1, " ");
            break;
        case flexrows::SRow::GROUP:
            m_grid.SetGroupRow(row, r.nLevel, r.strText.c_str(), r.strText.c_str(), false, true);
            m_grid.SetCellFont(row, 0, nullptr, true);
            m_nLastGroupRow = row;
            break;
        case flexrows::SRow::VALUE: {
            m_grid.SetCellText(row, 0, r.strText);
            // The word area is cast before the slot is added, so nSlot counts 16-bit words and not
            // elements of m_fWords.
            void* value = r.bFloat ? static_cast<void*>(img->m_fFloats + r.nSlot)
                                   : static_cast<void*>(reinterpret_cast<int16_t*>(img->m_fWords) + r.nSlot);
            COperationItem* item = AddItem(value, nullptr, nullptr, r.bEditable ? 1 : 0, r.dwAddress, r.nKind);
            const unsigned cell = r.nKind == opformat::KIND_CHECK  ? GCT_CHECK
                                  : r.nKind == opformat::KIND_LIST ? GCT_LIST
                                                                   : GCT_TEXT;
            SetItem(row, kValueCol, item, cell);
            if (r.nKind == opformat::KIND_LIST && r.pEntry)
                FillEntryList(row, kValueCol, r.pEntry->m_strEntryName.c_str());
            break;
        }
        }
    }
    m_nLastRow = row;
    // Comes after the loop because an outline state can only be applied to group rows that exist.
    m_grid.LoadOutlineState();
    m_grid.SetRedraw(true);
    m_grid.resize(size());
}
