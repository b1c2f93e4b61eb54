// COperationView: the mechanism every operation view and the diagnosis table share: a
// grid whose rows are captions and whose columns are the device's channels, row items
// that point into the online engine's data image, a refresh of the visible cells on each
// engine broadcast and a write-back that turns a cell edit into a write queued for the
// engine's worker. A family view only declares its rows (Attach).
//
// GUI thread only. The view owns its items and the grid; the engine and the sets are
// borrowed (COnlineView). The image is read under the engine's data lock; edits only
// append to the engine's write queue.
#pragma once

#include "online/onlineview.h"
#include "online/operationitem.h"
#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <memory>
#include <string>
#include <vector>

class COperationView : public COnlineView
{
public:
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr unsigned kHelpTopic = 1076;
    static constexpr COLORREF kEditBack = RGBColor(255, 255, 192);
    static constexpr COLORREF kFailBack = RGBColor(255, 0, 0);
    static constexpr COLORREF kLampColors[4] = {RGBColor(0, 255, 0), RGBColor(0, 0, 255), RGBColor(255, 0, 0),
                                                RGBColor(0, 0, 0)};
    // The command pulse's wait.
    static constexpr uint32_t kPulseMs = 500;

    explicit COperationView(unsigned nTemplateId);
    ~COperationView() override;

    // The base set-up: sets, grid, rows and channel columns.
    void Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet) override;

    // A new item; the caller makes it the cell's user data (SetItem does both).
    COperationItem* AddItem(void* pValue, uint8_t* pValid, uint8_t* pEnable, int nEnableSense, uint32_t dwAddress,
                            int nKind);
    COperationItem* AddItem(void* pValue, uint8_t* pValid, uint8_t* pEnable, int nEnableSense,
                            COperationItem::EditCallback pfnEdit, int nKind);
    // Puts the item into a cell with its grid cell type.
    void SetItem(int nRow, int nCol, COperationItem* pItem, unsigned nCellType);
    COperationItem* GetItem(int nRow, int nCol);

    // A list cell from a "|"-separated string: "----" first, then one item per field.
    void AddEnumTexts(int nRow, int nCol, unsigned nStringId);
    // A list cell with the enumeration texts of an entry of the shown set. Always true.
    bool FillEntryList(int nRow, int nCol, const char* pszKey);
    // The entry's availability flag in the device's configuration; null without the entry.
    uint8_t* FindEnabledFlag(const char* pszKey, int nIndex);
    // The entry id of a key of the shown set (0 without it).
    uint32_t EntryId(const char* pszKey, int nIndex = 0) const;
    bool HasEntry(const char* pszKey) const;
    void UpdateChannelColumns();

    static void FormatTime(std::string& text, float minutes);

    // The engine's broadcast (0x7EA).
    void OnOnlineData();
    // The grid's cell call-back.
    void OnCellEdit(int nRow, int nCol, unsigned nType);

    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    int m_nGroupRow = -1;
    int m_nGroupCol = -1;
    bool m_bSkipRefresh = true;
    CVSFlexGridX m_grid;
    std::vector<std::unique_ptr<COperationItem>> m_items;
    int m_nShownChannels = 0;

protected:
    // The set-up steps the family views share: the edit call-back, widths and profile.
    void SetupGrid(const char* pszWidths, const char* pszProfileKey);
    // Ends the row declaration: outline state, rows cut, drawing on.
    void FinishRows(int nLastRow);
    // Shows one cell from its item; returns whether it is editable now (g: group id).
    bool ShowCell(int nRow, int nCol, COperationItem& item, uint32_t g);
    // The group-membership flag of a channel (0-based) and the group-start byte of the
    // engine's image; null when the engine has none.
    virtual uint8_t* ChannelGroupFlag(int nChannel);
    virtual uint8_t* GroupStartByte();
    // Before the cells of a refresh are shown, under the engine's data lock.
    virtual void PrepareRefresh() {}

private:
    // The cells SetItem filled, in declaration order (rows ascending).
    struct SCell
    {
        int nRow;
        int nCol;
        COperationItem* pItem;
    };
    std::vector<SCell> m_cells;

    void WriteBack(int nRow, int nCol, COperationItem& item);
    void Pulse(uint32_t dwAddress);
};
