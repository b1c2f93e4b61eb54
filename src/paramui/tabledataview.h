// CTableDataView: the table in which the user reads and edits the values of one node of
// the description tree: name, description, value, off switch and limits per entry. Every
// change is written to the device-library server, recalculated where the entry asks for
// it, and every row is repainted from the entries afterwards.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "devmodel/entrylistsink.h"
#include "paramui/tableview.h"

// The list cell of a grid as an entry fills it (the data table, the parameter grid
// dialog).
class CGridListSink : public CEntryListSink
{
public:
    explicit CGridListSink(CVSFlexGridX& grid) : m_grid(grid) {}
    void ClearList(int row, int column) override { m_grid.ClearList(row, column); }
    void AddListItem(int row, int column, const std::string& text, int32_t data) override
    {
        m_grid.AddListItem(row, column, static_cast<uint32_t>(data), text);
    }
    void SelectListItem(int row, int column, int32_t data) override
    {
        m_grid.SetListSelection(row, column, static_cast<uint32_t>(data), false);
    }

private:
    CVSFlexGridX& m_grid;
};

class CTableDataView : public CTableView
{
    DECLARE_DYNCREATE(CTableDataView)
public:
    static constexpr unsigned kCmdCopyChannel = 57634;
    static constexpr unsigned kHelpId = 1031;
    static constexpr unsigned kMsgQuickConfig = 62944;
    static constexpr unsigned kMsgChannelCopied = 62211;
    // Status text for typed text in which no number starts.
    static constexpr unsigned kMsgEnterNumber = 61713;
    // Status text for a value taken but outside its limits ("%s": the limits).
    static constexpr unsigned kMsgOutsideLimits = 63352;
    static constexpr const char* kQuickConfig = "ConF_qUIC_QuicConf";

    CTableDataView();

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    bool ShowNode(const std::string& node) override;
    bool SetChannel(int nChannel) override;

    // The grid's cell call-back: a cell of an entry was edited, clicked or chosen.
    void OnGridCellEdited(int nRow, int nCol, unsigned nType);
    // Repaints every row from the entries.
    void Refresh();
    // Typed text that holds no number: a beep and the status text kMsgEnterNumber.
    static void RefuseTypedText();
    // After an edit that was taken: the status line names the limits when the value lies
    // outside them, and otherwise loses the texts the edits put there.
    static void ReportEditTaken(CParamEntry& entry);
    // A new selection: the status line loses the texts the edits put there.
    static void ClearEditStatus();
    // The value lies outside its limits (an entry that is off never does).
    static bool IsOutsideLimits(CParamEntry& entry);
    // Copies groups of the current channel to other channels (the copy-channel dialog).
    void OnCopyChannel();

    const std::string& GetShownNode() const { return m_strShownNode; }

    bool m_bGridReady = false;
    std::string m_strShownNode;
    bool m_bOffColumn = false;
    bool m_bLimitsColumn = false;

private:
    void PaintRow(CParamEntry& entry, int nRow, int c);
    void AfterEntryEdit(CParamEntry& entry);
    // The set's server is gone: the rows show no values and take no edits.
    void ShowServerLost();
    // Tells that the server is gone, offers to start it again, and repaints.
    void ReportServerLost();

    struct SEditWas
    {
        int32_t nValue = 0;
        float fValue = 0;
        int16_t bUndefined = 0;
        std::string strValue;
    };
    SEditWas m_editWas;
    bool m_bServerLostShown = false;

public:
    // Writes an edited entry to the server with what an edit brings along: the quick
    // configuration question and lock, recalculation and read-back of dependent values.
    // False when the server went away (the caller takes the edit back).
    static bool WriteEntryEdit(CParamSet& set, CParamEntry& entry);

private:
    void LayoutGrid();
};
