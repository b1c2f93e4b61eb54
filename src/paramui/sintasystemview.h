// CSintaSystemView: the module table of a Sinta system (right pane of the Sinta wizard's
// first tab): a palette of the module types the category tree's node offers, a toolbar
// that inserts, deletes and moves modules and carries a module's engineering through a
// file or the clipboard, and the table of the coupler and its 62 module slots. The table
// keeps the coupler's module parameters and the document's device list in step: device d
// is the d-th filled slot, so a table with gaps (a project read from a device) maps
// slots to devices by that rule.
//
// The palette, toolbar and title row are the system table's (CSystemTableView).
//
// GUI thread only. m_pParamSet borrows the coupler's set from the document; the view lets go of it when
// the document no longer holds it.
#pragma once

#include "paramui/systemtableview.h"
#include "project/sintamodulelist.h"

#include <string>
#include <vector>

class CVaskoraDoc;
class CVyArchive;

class CSintaSystemView : public CSystemTableView
{
    DECLARE_DYNCREATE(CSintaSystemView)
public:
    enum : unsigned { IDD_SINTA_SYSTEM = 287 };
    static constexpr unsigned kModuleTableId = kSystemTableId;
    static constexpr unsigned kCmdInsert = 32869;
    static constexpr unsigned kCmdDelete = 32874;
    static constexpr unsigned kCmdMoveUp = 32875;
    static constexpr unsigned kCmdMoveDown = 32873;
    static constexpr unsigned kCmdLoad = 32966;
    static constexpr unsigned kCmdSave = 32965;
    static constexpr unsigned kCmdCopy = 32964;
    static constexpr unsigned kCmdPaste = 32968;
    static constexpr unsigned kToolbar = 411;
    static constexpr unsigned kModuleTitles = 62530;
    static constexpr unsigned kMsgDelete = 62204;
    static constexpr unsigned kMsgUnknownModule = 63168;
    static constexpr unsigned kMsgApply = 62942;
    static constexpr unsigned kMsgApply2 = 62943;
    static constexpr unsigned kFileFilter = 62209;
    static constexpr unsigned kFileFilterBrisa = 63110;
    static constexpr unsigned kFileFilterAll = 62201;
    static constexpr unsigned kFileName = 62579;
    static constexpr unsigned kFileNameBrisa = 63034;
    static constexpr unsigned kProgressTemplate = 264;
    static constexpr unsigned kProgressText = 62763;
    static constexpr COLORREF kModuleBack = RGBColor(255, 255, 192);
    static constexpr int kModuleSlots = 62;
    static constexpr const char* kFileType = "Vaskora ProjectFile";

    CSintaSystemView();
    ~CSintaSystemView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    void FillModuleRows();
    void OnInsertModule();
    void OnDeleteModules();
    void OnMoveModulesUp();
    void OnMoveModulesDown();
    void OnLoadEngineering();
    void OnSaveEngineering();
    void OnCopyEngineering();
    void OnPasteEngineering();
    void UpdateInsertButton();
    void UpdateEditButtons();
    void UpdatePasteButton();
    void UpdateModuleCount();
    void CollectSelection();
    // The device of the one selected module, 0 for the coupler row as current row, -1
    // otherwise.
    int GetSelectedModule();
    void ClearClipboardMark();
    // Overwrites the selected modules with the engineering in the archive's current
    // section, when the user agrees.
    void ApplyEngineering(CVyArchive& arc);

    // The device that shows slot s (0 when the slot is empty).
    int DeviceOfSlot(int s) const;
    int SlotType(int s) const;
    // The selected module slots, and selecting them (for commands and tests).
    std::vector<int> SelectedSlots() const;
    void SelectSlots(const std::vector<int>& picked);

    int m_nFirstModuleRow = 2;
    int m_nSlotCount = kModuleSlots + 1;
    int m_nUsedCount = 1;
    int m_nLastUsedRow = 2;
    std::vector<int> m_arrSelected;
    int m_nCopiedModule = 0;
    std::string m_strCopiedDate;

protected:
    void AddPaletteValue(const std::string& node, const std::string& value,
                         const std::function<int()>& addRow) override;
    void OnPaletteFilled() override;

private:
    CVaskoraDoc* Doc() const;
    void SetupModuleGrid();
    void OnModuleCellEdited(int nRow, int nCol, unsigned nType);
    // The edit buttons and row marks from the slots' types (index: slot).
    void UpdateEditButtons(const std::vector<int>& types);
    int ModuleCount() const;
    int LastFilledSlot() const;

    // What the row colours were last painted for: the number of rows (-1: all rows are
    // painted again), the row marked as copied (-1: none) and the rows whose function-key
    // cell is a list.
    int m_nPaintedRows = -1;
    int m_nPaintedMark = -1;
    std::vector<bool> m_rowHasList;
    CSintaTypeTexts m_typeTexts;
};
