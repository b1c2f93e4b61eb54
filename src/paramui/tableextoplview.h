// CTableExtoplView: the level-assignment table. It edits the ordered lists of parameter
// references of a device: the extended operating level and the display values, the
// fieldbus read and write lists, the fieldbus group lists, the process-data lists of the
// Wko modules and the two screen lists of the Hlm family. The upper grid shows the
// parameters of the category chosen in the tree, the lower grid the slots of the list of
// the table kind; the toolbar between them adds, deletes and moves slots.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "paramui/tableview.h"
#include "ui/dlgtoolbarctrl.h"

#include <cstdint>
#include <string>
#include <vector>

class CTableExtoplView : public CTableView
{
    DECLARE_DYNCREATE(CTableExtoplView)
public:
    static constexpr unsigned kCmdAdd = 32869;
    static constexpr unsigned kCmdDisplay1 = 32870;
    static constexpr unsigned kCmdDisplay2 = 32871;
    static constexpr unsigned kCmdDisplay3 = 32872;
    static constexpr unsigned kCmdMoveDown = 32873;
    static constexpr unsigned kCmdDelete = 32874;
    static constexpr unsigned kCmdMoveUp = 32875;
    static constexpr unsigned kToolbar = 399;
    static constexpr unsigned kUpperGrid = 1166;
    static constexpr unsigned kLowerGrid = 1168;
    static constexpr unsigned kIdAbsolute = 62249;
    static constexpr unsigned kIdRelative = 62248;
    static constexpr int kIdModeCol = 5;
    // Slot ids whose low word lies above this are special entries, never module ids.
    static constexpr uint32_t kSpecialIdLow = 65520;
    static constexpr const char* kUndefinedEntry = "Date nicht definiert";

    CTableExtoplView();

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    bool ShowNode(const std::string& node) override;
    bool SetChannel(int nChannel) override;
    bool SetTableKind(int nKind) override;

    // The list (reference kind) a table kind edits; 2 for kinds without one.
    static int ListOfKind(int nKind);
    // The number of slots of a kind's list for the shown device.
    int ListLengthOfKind(int nKind) const;

    // The lower grid from the slots; the layout; the two button-state passes.
    void FillList();
    void Layout();
    void UpdateButtonsA();
    void UpdateButtonsB();
    bool IsButtonEnabled(unsigned nCmd) const;
    bool IsButtonHidden(unsigned nCmd) const;

    // The toolbar commands.
    void OnCommand(unsigned nCmd);
    void OnSetDisplay(int nSlot);
    void OnAdd();
    void OnDelete();
    void OnMove(bool bUp);
    // The grids' cell call-backs.
    void OnUpperCellEdited(int nRow, int nCol, unsigned nType);
    void OnListCellEdited(int nRow, int nCol, unsigned nType);
    // Switches the id of a slot between absolute and module-relative form; false (and
    // nothing written) when the switched id would not be a module id that converts back.
    bool SwitchIdMode(int nSlot, int nMode);

    // The entry id held by a slot of the edited list (0 empty, -1 no slot entry).
    int32_t GetSlot(int nSlot);
    void SetSlot(int nSlot, int32_t id);
    // Lower-grid row of a slot, and the slot of a row (-1 for headings).
    int SlotRow(int nSlot) const { return m_nListRowOffset + nSlot; }
    int RowSlot(int nRow) const;
    // The title the Hlm screen rows show for an entry ("???" when none).
    std::string HlmEntryTitle(const std::string& entryName);

    int m_nListRowOffset = 1;
    int m_nListLen = 64;
    int m_nUsedSlots = 0;
    int m_nLastUsedRow = 0;
    int m_nTableKind = 3;
    int m_nListNo = 2;
    CVSFlexGridX m_gridList;
    int m_nEntryCol = 0;
    bool m_bFirstUpdate = true;
    CDlgToolBarCtrl m_toolbar;

private:
    bool IsHlm() const;
    bool IsWko() const;
    std::vector<int32_t> ReadSlots();
    void WriteSlots(const std::vector<int32_t>& ids);
    void SetupLowerColumns();
    void EndCommand(int nScrollRow);
    void SelectionChanged();
    std::vector<int> SelectedRows(const CVSFlexGridX& grid) const;
    // The signal-source columns of the upper grid are shown.
    bool m_bSourceCols = false;
    bool m_bInButtons = false;
    bool m_bBlocking = false;
};
