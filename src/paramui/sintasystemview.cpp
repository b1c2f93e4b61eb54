// CSintaSystemView: palette, toolbar and module table of a Sinta system.
#include "paramui/sintasystemview.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/serverlink.h"
#include "devmodel/vyarchive.h"
#include "paramui/tabledataview.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/progresssink.h"
#include "project/devicechooserdlg.h"
#include "project/deviceselectdlg.h"
#include "project/projectdevice.h"
#include "project/sintamodulelist.h"
#include "project/vaskoradoc.h"
#include "ui/dlgitem.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <unordered_map>

// Shows the coupler and its module slots as a table beside a palette of module types, and lets the
// user insert, delete, reorder, save, load, copy and paste modules. The slot entries of the
// parameter set hold the layout: the editing handlers change them and then call FillModuleRows,
// which rebuilds the rows and refreshes the buttons. Slots can have gaps while the document
// numbers its devices without gaps, so DeviceOfSlot translates between the two, and an edit that
// changes the order of the filled slots must change the device list to match. The slot last copied
// is remembered with the date of its clipboard archive, and the mark on its row holds only while
// both still agree.
IMPLEMENT_DYNCREATE(CSintaSystemView)

namespace {

// Names of entries in the parameter set. The count is read without an index; the others are read
// per slot, with slots counted from 1.
constexpr const char* kCountEntry = "ConF_Cplr_MCnt";
constexpr const char* kTypeEntry = "ConF_Modl_HWTp";
constexpr const char* kAddressEntry = "ConF_Modl_MAdr";
constexpr const char* kVersionEntry = "ConF_Modl_Aend";
constexpr const char* kKeyEntry = "PArA_Modl_FKen";
constexpr const char* kSingleSection = "\\SingleEngineering";
// Counted in bytes, so a text with multi-byte characters is cut to fewer than 30 characters.
constexpr size_t kDescriptionLength = 30;

// Ties the wait cursor to a scope, so an early return, such as the one for an unknown order code
// in OnInsertModule, still restores it. Qt stacks override cursors, so a set without its restore
// would leave the wait cursor on.
struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

std::string FirstChars(const std::string& text)
{
    if (text.size() <= kDescriptionLength)
        return text;
    // Never inside a UTF-8 sequence.
    size_t n = kDescriptionLength;
    // text[n] is the first byte to be cut off. If it has the form 10xxxxxx the cut would split a
    // character, so n moves back to the lead byte. With a two-byte character in bytes 29 and 30, n
    // goes from 30 to 29 and the whole character is left out.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// The clipboard's project archive and its date (false without one).
bool ClipboardArchive(std::string* pDate)
{
    return CVyArchive::PeekClipboard(CSintaSystemView::kFileType, pDate);
}

} // namespace

CSintaSystemView::CSintaSystemView()
{
    CTableView::OnCommand(kCmdInsert, [this] { OnInsertModule(); });
    CTableView::OnCommand(kCmdDelete, [this] { OnDeleteModules(); });
    CTableView::OnCommand(kCmdMoveUp, [this] { OnMoveModulesUp(); });
    CTableView::OnCommand(kCmdMoveDown, [this] { OnMoveModulesDown(); });
    CTableView::OnCommand(kCmdLoad, [this] { OnLoadEngineering(); });
    CTableView::OnCommand(kCmdSave, [this] { OnSaveEngineering(); });
    CTableView::OnCommand(kCmdCopy, [this] { OnCopyEngineering(); });
    CTableView::OnCommand(kCmdPaste, [this] { OnPasteEngineering(); });
}

CSintaSystemView::~CSintaSystemView() = default;

// Null when the view has no document or one of another class, so the handlers test the result
// before use.
CVaskoraDoc* CSintaSystemView::Doc() const
{
    return dynamic_cast<CVaskoraDoc*>(GetDocument());
}

void CSintaSystemView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    // The wiring is done once: OnInitialUpdate may run again, and a second connect would make each
    // signal call its handler twice.
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        SetupPalette();
        // The callback carries its context as a plain pointer, so the lambda captures nothing and
        // gets the view back through pData.
        m_gridSystem.SetCellCallback(
            [](int nRow, int nCol, unsigned nType, void* pData) {
                static_cast<CSintaSystemView*>(pData)->OnModuleCellEdited(nRow, nCol, nType);
            },
            this);
        connect(m_grid.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { UpdateInsertButton(); });
        // The same capacity test as in UpdateInsertButton. m_nUsedCount includes the coupler, so
        // with 10 slots and 10 in use 11 <= 10 fails and the double click does nothing.
        connect(&m_grid, &QAbstractItemView::doubleClicked, this, [this] {
            if (m_nUsedCount + 1 <= m_nSlotCount)
                OnInsertModule();
        });
        connect(m_gridSystem.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { UpdateEditButtons(); });
        connect(&m_gridSystem, &QAbstractItemView::doubleClicked, this, [this] {
            // 0 opens the coupler and a positive number a module; -1, for no clear single choice,
            // is ignored.
            const int d = GetSelectedModule();
            if (CVaskoraDoc* pDoc = Doc(); pDoc && d >= 0)
                pDoc->SelectDevice(d, true);
        });
        TakeDocumentParamSet();
        for (unsigned id : {kCmdInsert, kCmdDelete, kCmdMoveUp, kCmdMoveDown, 0u, kCmdLoad, kCmdSave, kCmdCopy,
                            kCmdPaste})
            m_toolBar.AddButton(id);
        m_toolBar.CreateButtons(kToolbar);
    }
    // Runs on repeated initial updates too. The set-up drops the remembered colours, so the fill
    // after it paints the rows anew.
    SetupModuleGrid();
    FillModuleRows();
    ShowNode("");
}

intptr_t CSintaSystemView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // The answer is a device number of the document, not a slot or a row: 0 for the coupler, -1
    // when no single device is chosen.
    if (msg == platform::WM_GET_SELECTED_DEVICE)
        return GetSelectedModule();
    return CTableView::SendMessage(msg, wParam, lParam);
}

void CSintaSystemView::OnUpdate(CView*, intptr_t)
{
    FillModuleRows();
}

void CSintaSystemView::SetupModuleGrid()
{
    CVSFlexGridX& g = m_gridSystem;
    g.SetCols(4);
    // One row per slot, counting the coupler as slot 0, plus two rows above them. With 10 slots
    // the grid has 12 rows, and slot 9 is in row 2 + 9 = 11.
    g.SetRows(m_nSlotCount + 2);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetColWidths("380,3620,1000,2000");
    g.SetProfileKey("WindowSettings", "ColWidth.System.Select");
    g.LoadColWidths();
    // Column 2 holds the function-key lists. It is hidden, yet FillModuleRows still fills it and
    // OnModuleCellEdited still handles it.
    g.SetColHidden(2, true);
    g.SetColHidden(3, false);
    g.SetDispPropertyIdx(119, 3, 1);
    g.SetRowTextsRes(0, 0, kModuleTitles, false);
    // No grid has -1 rows, so the next UpdatePasteButton sees a difference and paints every row.
    // The cleared flags make FillModuleRows colour the function-key cells again as well.
    m_nPaintedRows = -1;
    m_rowHasList.clear();
}

// Gives 0 for an empty slot, a slot outside 1 to kModuleSlots and a missing set alike, so callers
// can probe neighbouring slots without range checks.
int CSintaSystemView::SlotType(int s) const
{
    if (!m_pParamSet || s < 1 || s > kModuleSlots)
        return 0;
    static const std::string typeName(kTypeEntry);
    const std::vector<CParamEntry*>& types = m_pParamSet->IndexedEntries(typeName);
    // Slots count from 1 and the vector from 0: slot 3 reads types[2]. A slot past the vector's
    // end is looked up by name instead.
    if (static_cast<size_t>(s) <= types.size())
        return static_cast<int>(CParamSet::EntryValue(*types[static_cast<size_t>(s) - 1]));
    return static_cast<int>(m_pParamSet->GetValue(kTypeEntry, s));
}

int CSintaSystemView::ModuleCount() const
{
    // This is the stored count, not a fresh one; it is right only if UpdateModuleCount ran after
    // the last change of a type entry.
    return m_pParamSet ? static_cast<int>(m_pParamSet->GetValue(kCountEntry)) : 0;
}

// Searches from the top so that gaps below do not matter. Returns 0 when no module is left, which
// makes the loops in OnDeleteModules run zero times.
int CSintaSystemView::LastFilledSlot() const
{
    for (int s = kModuleSlots; s >= 1; --s)
        if (SlotType(s) != 0)
            return s;
    return 0;
}

// Counts the filled slots up to and including s. With slots 1 and 3 filled and 2 empty, slot 3 is
// device 2. An empty slot gives 0, which is also the coupler's device number, so code that edits
// devices must test for a result above 0.
int CSintaSystemView::DeviceOfSlot(int s) const
{
    if (SlotType(s) == 0)
        return 0;
    int d = 0;
    for (int k = 1; k <= s; ++k)
        d += SlotType(k) != 0 ? 1 : 0;
    return d;
}

void CSintaSystemView::AddPaletteValue(const std::string&, const std::string& value,
                                       const std::function<int()>& addRow)
{
    // A module type: offered only with its support installed and switched on.
    const long type = GetEndNumber(value);
    if (type <= 0 || type > 9999 || CDeviceType::FindSupportVersion(static_cast<int>(type), 0) == 0 ||
        !CDeviceType::IsTypeEnabled(static_cast<int>(type)))
        return;
    std::string text;
    m_pParamSet->QueryNameText(value, text);
    // The row is added only after the checks have passed, so a rejected type leaves no blank row
    // in the palette.
    const int r = addRow();
    m_grid.SetCellText(r, 0, text.empty() ? value : text);
    // OnInsertModule takes 0 as no choice; the check above lets only types above 0 through, so a
    // real type cannot be mistaken for that.
    m_grid.SetCellData(r, 0, static_cast<uintptr_t>(type));
}

void CSintaSystemView::OnPaletteFilled()
{
    FillModuleRows();
    // Called here as well because FillModuleRows returns early without a set, and the buttons must
    // still be brought up to date then.
    UpdateEditButtons();
    UpdateInsertButton();
}

void CSintaSystemView::FillModuleRows()
{
    if (!HoldsSet())
        return;
    CVaskoraDoc* pDoc = Doc();
    CParamSet& set = *m_pParamSet;
    CVSFlexGridX& g = m_gridSystem;
    // Drawing stays off until the end of the method, so a return added in between would have to
    // switch it on again.
    g.SetRedraw(false);
    const int rows = m_nSlotCount + 2;
    if (g.GetRows() != rows)
        g.SetRows(rows);
    g.SetRowTextsRes(0, 0, kModuleTitles, false);
    FillTitleRow();
    m_nFirstModuleRow = 2;
    // Each slot's type, version and function-key entry are read by position from the
    // set's entries of those names, found by name once for the set.
    static const std::string typeName(kTypeEntry), versionName(kVersionEntry), keyName(kKeyEntry);
    const std::vector<CParamEntry*>& typeEntries = set.IndexedEntries(typeName);
    const std::vector<CParamEntry*>& versionEntries = set.IndexedEntries(versionName);
    const std::vector<CParamEntry*>& keyEntries = set.IndexedEntries(keyName);
    // The entry of slot s of one name (null when the set lacks it); past a gap in the
    // names it is looked up by name.
    const auto slotEntry = [&set](const std::vector<CParamEntry*>& entries, const std::string& name, int s) {
        return static_cast<size_t>(s) <= entries.size() ? entries[static_cast<size_t>(s) - 1] : set.FindEntry(name, s);
    };
    // At least one element, since index 0 stands for the coupler. Its entries stay at zero because
    // the coupler is handled separately below.
    const auto slotCount = static_cast<size_t>(std::max(m_nSlotCount, 1));
    std::vector<int> slotTypes(slotCount, 0);
    std::vector<CParamEntry*> slotKeys(slotCount, nullptr);
    std::vector<size_t> slotLists(slotCount, 0);
    // A module's function keys follow its type and operating version: one slot of each
    // type and version is asked for its list (one facts request for all of them, where
    // each walk would take a round trip per item), and the list is built once and given
    // whole to every slot of that type and version. The facts are let go once the lists
    // are built.
    struct SKeyList
    {
        int nType = 0;
        int nVersion = 0;
        CParamEntry* pKey = nullptr;
        std::string items;
    };
    std::vector<SKeyList> lists;
    std::vector<int32_t> keyIds;
    // First pass: collects type, function-key entry and list number of the slots without touching
    // the grid. Slots 1 to 3 with types 40, 40, 52 and equal versions give two lists, list numbers
    // 0, 0, 1 and two entries to ask the server about.
    for (int i = 1; i < m_nSlotCount; ++i) {
        const CParamEntry* pType = slotEntry(typeEntries, typeName, i);
        const int h = pType && i <= kModuleSlots ? static_cast<int>(CParamSet::EntryValue(*pType)) : 0;
        const auto at = static_cast<size_t>(i);
        if ((slotTypes[at] = h) == 0)
            continue;
        CParamEntry* pKey = slotKeys[at] = slotEntry(keyEntries, keyName, i);
        // Such a slot keeps list number 0, but the number is not used: the fill below looks at it
        // only when the slot has a key entry.
        if (!pKey)
            continue;
        const CParamEntry* pVersion = slotEntry(versionEntries, versionName, i);
        const int version = pVersion ? static_cast<int>(CParamSet::EntryValue(*pVersion)) : 0;
        auto list = std::find_if(lists.begin(), lists.end(),
                                 [&](const SKeyList& l) { return l.nType == h && l.nVersion == version; });
        if (list == lists.end()) {
            lists.push_back({h, version, pKey, {}});
            keyIds.push_back(pKey->m_nId);
            list = lists.end() - 1;
        }
        // Kept as an index, not a pointer or iterator, because a later push_back may move the
        // elements of lists.
        slotLists[at] = static_cast<size_t>(list - lists.begin());
    }
    const bool bFacts = !keyIds.empty() && set.m_Server.HoldEntryFacts(keyIds) > 0;
    // Each list is built item by item straight into its text. With the facts held above
    // the items are read from them in place (what the entry's walk would read there);
    // without them the entry walks its list on the server.
    for (SKeyList& l : lists) {
        // The held facts are used only if the entry belongs to this set's own server and takes its
        // value from there; otherwise pFacts is null and the entry walks its own list.
        const SEntryFacts* pFacts =
            bFacts && l.pKey->GetServer() == &set.m_Server && l.pKey->m_bServerValue ? set.m_Server.FindFacts(l.pKey->m_nId)
                                                                                       : nullptr;
        if (pFacts) {
            // Item values are stored as unsigned bits, so -1 becomes 0xFFFFFFFF. The current
            // choice given to SetListCell below is converted the same way; if the two differed, a
            // negative choice would not match its item.
            for (const auto& [value, text] : pFacts->enumItems)
                CGridCellInfo::AppendListItem(l.items, static_cast<uint32_t>(value), l.pKey->FormatEnumItem(value, text));
            continue;
        }
        l.pKey->ForEachEnum([&l](int value, const std::string& text) {
            CGridCellInfo::AppendListItem(l.items, static_cast<uint32_t>(value), l.pKey->FormatEnumItem(value, text));
        });
    }
    // Only after the last list is built: pFacts points into the held facts. The finished lists are
    // texts of their own and outlive them.
    if (bFacts)
        set.m_Server.DropEntryFacts();
    // The function-key cells take their colours when they turn into a list or back (or
    // the rows were painted anew); the other cells' colours follow in UpdatePasteButton.
    const auto gridRows = static_cast<size_t>(g.GetRows());
    // The remembered flags count only if they describe the grid as it is now, with the same number
    // of rows and one flag per row.
    const bool bPainted = m_nPaintedRows == g.GetRows() && m_rowHasList.size() == gridRows;
    std::vector<bool> hasList(gridRows, false);
    bool bListsChanged = !bPainted;
    // Modules of one type share their type text: the server is asked once a type.
    std::unordered_map<int, std::string> typeTexts;
    static const std::string kNoText;
    std::string couplerType;
    int device = 0; // the device of the filled slots so far
    for (int i = 0; i < m_nSlotCount; ++i) {
        const int r = m_nFirstModuleRow + i;
        g.SetCellText(r, 0, std::to_string(i));
        int h = 0;
        // The type text is shown from where it is kept (the device, or the texts of
        // the types), without a copy a row.
        const std::string* pType = &kNoText;
        std::string description;
        if (i == 0) {
            // The coupler has no type entry among the slots; 1 makes its cell data non-zero, like
            // that of a filled slot.
            h = 1;
            pType = &set.m_Device.m_strDisplayTexts[DT_TYPE];
            if (pType->empty()) {
                // UpdateTexts works on a copy, so filling the table does not change the set's
                // device. The text goes on into couplerType because pType must stay valid after
                // the copy is gone.
                CDeviceType coupler = set.m_Device;
                coupler.UpdateTexts(false);
                couplerType = coupler.m_strDisplayTexts[DT_TYPE];
                pType = &couplerType;
            }
            description = FirstChars(set.m_strDescription);
            if (pDoc) {
                // m_arrDescriptions is indexed by device number, with the coupler at 0, so the
                // first element is created here if the array is still empty.
                if (pDoc->m_arrDescriptions.empty())
                    pDoc->m_arrDescriptions.emplace_back(description);
                else
                    pDoc->m_arrDescriptions[0] = description;
            }
        } else if ((h = slotTypes[static_cast<size_t>(i)]) != 0) {
            // pType may point into the map: an unordered_map keeps its elements in place when it
            // grows, so the pointer survives the insertion of further types.
            const auto known = typeTexts.find(h);
            pType = known != typeTexts.end() ? &known->second
                                             : &typeTexts.emplace(h, m_typeTexts.Of(set, h)).first->second;
            // Gives the same number as DeviceOfSlot(i), without counting the slots again for each
            // row.
            const int d = ++device;
            CProjectDevice* pDevice = pDoc ? pDoc->GetDevice(d) : nullptr;
            // An open device supplies its current description, which is also stored in the
            // document's array. For a device that is not open the array's last known text is
            // shown. The array is not enlarged here; a device beyond its end shows no description.
            if (pDevice && pDevice->m_nState == CProjectDevice::kOpen && pDevice->GetParamSet()) {
                description = FirstChars(pDevice->GetParamSet()->m_strDescription);
                if (static_cast<size_t>(d) < pDoc->m_arrDescriptions.size())
                    pDoc->m_arrDescriptions[static_cast<size_t>(d)] = description;
            } else if (pDoc && static_cast<size_t>(d) < pDoc->m_arrDescriptions.size())
                description = pDoc->m_arrDescriptions[static_cast<size_t>(d)];
        }
        g.SetCellData(r, 0, static_cast<uintptr_t>(h));
        g.SetCellText(r, 1, *pType);
        g.SetCellText(r, 3, description);
        CParamEntry* pKey = i > 0 && h != 0 ? slotKeys[static_cast<size_t>(i)] : nullptr;
        const auto row = static_cast<size_t>(r);
        // The order of the tests matters: m_rowHasList may be read only when bPainted holds, which
        // guarantees gridRows flags, and the row lies within them.
        const bool bColours = !bPainted || row >= gridRows || m_rowHasList[row] != (pKey != nullptr);
        if (row < gridRows)
            hasList[row] = pKey != nullptr;
        bListsChanged = bListsChanged || bColours;
        // The other branch covers the coupler, empty slots and modules without a function-key
        // entry.
        if (pKey) {
            // The list cell is made, given its list and choice in one lookup; its record
            // takes the edit flag and the entry.
            CGridCellInfo* pCell =
                g.SetListCell(r, 2, lists[slotLists[static_cast<size_t>(i)]].items,
                              static_cast<uint32_t>(static_cast<int32_t>(pKey->m_nValue)), false);
            if (pCell) {
                pCell->m_bEditable = 1;
                pCell->m_nData = reinterpret_cast<uintptr_t>(pKey);
            }
            if (bColours) {
                g.SetCellBackColor(r, 2, kModuleBack);
                g.SetCellForeColor(r, 2, kSysColorWindowText);
            }
        } else {
            g.SetCellType(r, 2, GCT_TEXT);
            g.SetTextMatrix(r, 2, "");
            g.SetCellEditable(r, 2, false);
            if (bColours)
                g.SetCellForeColor(r, 2, kSysColorWindowText);
            // Clears the entry pointer that a list cell may have left in this place.
            g.SetCellData(r, 2, 0);
        }
    }
    m_rowHasList = std::move(hasList);
    // Must come before UpdateEditButtons, which ends in UpdatePasteButton: there -1 forces a full
    // repaint, so cells that changed to or from a list get the right background.
    if (bListsChanged)
        m_nPaintedRows = -1;
    // Hands over the types gathered above so they are not looked up again, and sets m_nUsedCount,
    // which UpdateInsertButton needs next.
    UpdateEditButtons(slotTypes);
    UpdateInsertButton();
    g.SetRedraw(true);
}

void CSintaSystemView::OnModuleCellEdited(int nRow, int nCol, unsigned nType)
{
    // The first row with a function key is the one after the coupler, hence the + 1.
    if (nType != GCT_LIST || nCol != 2 || nRow < m_nFirstModuleRow + 1 || nRow >= m_gridSystem.GetRows() ||
        !HoldsSet())
        return;
    // The entry is found again by its slot: the cell's pointer may outlive a reload.
    CParamEntry* pKey = m_pParamSet->FindEntry(kKeyEntry, nRow - m_nFirstModuleRow);
    if (!pKey)
        return;
    // Only the low 16 bits are kept, which brings the sign back: a choice stored as 0xFFFFFFFF
    // becomes -1 again.
    pKey->m_nValue = static_cast<int16_t>(m_gridSystem.GetListSelection(nRow, nCol));
    pKey->Write();
    MarkModified();
}

// Slots come in ascending order, which the move handlers rely on. The coupler, slot 0, is left out
// even if its row is selected.
std::vector<int> CSintaSystemView::SelectedSlots() const
{
    std::vector<int> picked;
    if (!m_gridSystem.selectionModel()->hasSelection())
        return picked;
    for (int s = 1; s < m_nSlotCount; ++s)
        if (m_gridSystem.IsRowSelected(m_nFirstModuleRow + s))
            picked.push_back(s);
    return picked;
}

void CSintaSystemView::SelectSlots(const std::vector<int>& picked)
{
    {
        // Without the block, clearing and each selected row would run UpdateEditButtons on a
        // half-built selection. It is called once instead, after the block has ended.
        const QSignalBlocker block(m_gridSystem.selectionModel());
        m_gridSystem.clearSelection();
        for (int s : picked)
            m_gridSystem.SelectRow(m_nFirstModuleRow + s, true);
    }
    UpdateEditButtons();
}

void CSintaSystemView::UpdateInsertButton()
{
    // Relies on m_nUsedCount, so after a change of modules UpdateEditButtons has to run first.
    const int selected = SinglePaletteRow();
    m_toolBar.EnableButton(kCmdInsert, selected != 0 && m_nUsedCount + 1 <= m_nSlotCount);
}

void CSintaSystemView::UpdateEditButtons()
{
    // Each slot's type is looked up once for both passes.
    std::vector<int> types(static_cast<size_t>(std::max(m_nSlotCount, 1)), 0);
    for (int s = 1; s < m_nSlotCount; ++s)
        types[static_cast<size_t>(s)] = SlotType(s);
    UpdateEditButtons(types);
}

void CSintaSystemView::UpdateEditButtons(const std::vector<int>& types)
{
    // Starts at 1 for the coupler. With slots 1, 2 and 4 filled, m_nUsedCount ends at 4 and
    // m_nLastUsedRow at 2 + 4 = 6.
    m_nUsedCount = 1;
    m_nLastUsedRow = m_nFirstModuleRow;
    for (int s = 1; s < m_nSlotCount && static_cast<size_t>(s) < types.size(); ++s)
        if (types[static_cast<size_t>(s)] != 0) {
            ++m_nUsedCount;
            m_nLastUsedRow = m_nFirstModuleRow + s;
        }
    auto typeOf = [&](int s) {
        return s >= 1 && static_cast<size_t>(s) < types.size() ? types[static_cast<size_t>(s)] : SlotType(s);
    };
    CVaskoraDoc* pDoc = Doc();
    const bool bOnline = pDoc && pDoc->m_bOnline;
    // Trims the selection before it is read: the rows above the slots, the coupler and empty slots
    // cannot stay selected. Online no row can, which also disables the buttons below that need a
    // selection.
    for (int r = 0; r < m_gridSystem.GetRows(); ++r) {
        const int s = r - m_nFirstModuleRow;
        if (bOnline || s <= 0 || typeOf(s) == 0)
            DeselectRow(m_gridSystem, r);
    }
    const std::vector<int> picked = SelectedSlots();
    const bool any = !picked.empty();
    m_toolBar.EnableButton(kCmdDelete, any);
    m_toolBar.EnableButton(kCmdLoad, any);
    // The whole selection moves or none of it: a selected slot 1 has nowhere to go up, and the
    // last filled slot must not move down into the empty ones.
    m_toolBar.EnableButton(kCmdMoveUp, any && !m_gridSystem.IsRowSelected(m_nFirstModuleRow + 1));
    m_toolBar.EnableButton(kCmdMoveDown, any && !m_gridSystem.IsRowSelected(m_nLastUsedRow));
    m_toolBar.EnableButton(kCmdSave, picked.size() == 1);
    m_toolBar.EnableButton(kCmdCopy, picked.size() == 1);
    UpdatePasteButton();
}

void CSintaSystemView::UpdatePasteButton()
{
    std::string date;
    const bool bArchive = ClipboardArchive(&date);
    // Something else is on the clipboard now, so the remembered slot no longer means anything.
    if (!bArchive)
        m_nCopiedModule = 0;
    m_toolBar.EnableButton(kCmdPaste, !SelectedSlots().empty() && bArchive);
    CVSFlexGridX& g = m_gridSystem;
    // The date tells this view's own copy from an archive put on the clipboard later. If they
    // differ, mark is -1, which matches no row.
    const bool bMarked = m_nCopiedModule > 0 && date == m_strCopiedDate;
    const int mark = bMarked ? m_nFirstModuleRow + m_nCopiedModule : -1;
    // Only rows whose colour may change are painted: every row once the rows or their
    // function-key lists changed, else the rows marked before and now.
    const bool bAll = m_nPaintedRows != g.GetRows();
    for (int r = 1; r < g.GetRows(); ++r) {
        // If the mark goes from row 4 to row 6, only these two are painted: row 4 back to the
        // window colour and row 6 in the mark's colour.
        if (!bAll && r != mark && r != m_nPaintedMark)
            continue;
        const COLORREF back = r == mark ? kSysColorBtnFace : kSysColorWindow;
        // Function-key list cells keep the background FillModuleRows gave them, even in the marked
        // row.
        for (int c = 0; c < g.GetCols(); ++c)
            if (c != 2 || g.GetCellType(r, 2) != GCT_LIST)
                g.SetCellBackColor(r, c, back);
    }
    m_nPaintedRows = g.GetRows();
    m_nPaintedMark = mark;
}

void CSintaSystemView::UpdateModuleCount()
{
    if (!m_pParamSet)
        return;
    // Counts modules only; m_nUsedCount is one higher because it includes the coupler.
    int n = 0;
    for (int s = 1; s <= kModuleSlots; ++s)
        n += SlotType(s) != 0 ? 1 : 0;
    m_pParamSet->SetValue(kCountEntry, static_cast<float>(n));
}

void CSintaSystemView::CollectSelection()
{
    // Holds device numbers, not slots, since ApplyEngineering selects devices in the document.
    m_arrSelected.clear();
    for (int s : SelectedSlots())
        if (const int d = DeviceOfSlot(s); d > 0)
            m_arrSelected.push_back(d);
}

int CSintaSystemView::GetSelectedModule()
{
    const std::vector<int> picked = SelectedSlots();
    if (picked.size() >= 2)
        return -1;
    if (picked.size() == 1)
        return DeviceOfSlot(picked.front());
    // UpdateEditButtons takes the coupler's row out of the selection, so the coupler is recognised
    // by the grid's current row instead.
    return m_gridSystem.GetRow() == m_nFirstModuleRow ? 0 : -1;
}

void CSintaSystemView::ClearClipboardMark()
{
    // The clipboard is emptied only if it still holds the archive copied here; other content
    // stays. The editing handlers call this because a slot number remembered from before may
    // afterwards belong to another module.
    std::string date;
    if (m_nCopiedModule > 0 && ClipboardArchive(&date) && date == m_strCopiedDate)
        platform::Clipboard()->Clear();
    m_nCopiedModule = 0;
}

// ---- editing ----------------------------------------------------------------------------

void CSintaSystemView::OnInsertModule()
{
    CVaskoraDoc* pDoc = Doc();
    if (!HoldsSet() || !pDoc)
        return;
    const int type = SelectedPaletteData();
    if (type == 0)
        return;
    int slot = 0;
    // Takes the lowest empty slot, so a gap is filled before the table grows at its end.
    for (int s = 1; s <= kModuleSlots && slot == 0; ++s)
        if (SlotType(s) == 0)
            slot = s;
    if (slot == 0)
        return;
    CDeviceSelectDlg dlg(this);
    dlg.m_device.m_nType = type;
    dlg.m_device.m_bModuleContext = 1;
    dlg.m_device.LoadDefaults(type);
    dlg.m_device.UpdateFamilyFlags();
    dlg.m_nPresetType = type;
    dlg.m_bFixedType = true;
    dlg.m_bModuleMode = true;
    if (dlg.DoModal() != IDOK)
        return;
    CDeviceType device = dlg.m_device;
    // Done before the server is asked, so the choice is kept as the default even if its code is
    // refused.
    device.SaveDefaults();
    const CWaitCursor wait;
    // A code the server does not know would fill the slot with nothing: the module is
    // not inserted.
    const int32_t h = m_pParamSet->SendOrderCode(device.m_strHwCode);
    if (h <= 0) {
        if (CCorePrompts* prompts = GetCorePrompts())
            prompts->AskMessage(kMsgUnknownModule, CCorePrompts::kOk);
        return;
    }
    SelectSlots({});
    // The type has to be written before DeviceOfSlot is called below, since the new slot counts as
    // filled only then. h is the server's answer to the order code, not the palette's type.
    m_pParamSet->SetValue(kTypeEntry, static_cast<float>(h), slot);
    m_pParamSet->SetValue(kAddressEntry, static_cast<float>(slot), slot);
    m_pParamSet->SetValue(kVersionEntry, static_cast<float>(device.m_nOpVersion), slot);
    UpdateModuleCount();
    // The new device goes to the place of its slot among the filled ones.
    pDoc->AddDevice(device);
    const int target = DeviceOfSlot(slot);
    // Neighbouring swaps carry the new device from the end to its place and keep the order of the
    // others. With slots 1 and 3 filled and slot 2 new, the device arrives as number 3, target is
    // 2, and the single swap of 3 and 2 is enough.
    for (int d = pDoc->GetDeviceCount() - 1; d > target; --d)
        pDoc->SwapDevices(d, d - 1);
    ClearClipboardMark();
    MarkModified();
    FillModuleRows();
    // Comes after the refill: UpdateEditButtons would deselect the row if the slot's type were not
    // yet set.
    SelectSlots({slot});
}

void CSintaSystemView::OnDeleteModules()
{
    CVaskoraDoc* pDoc = Doc();
    if (!HoldsSet() || !pDoc)
        return;
    const std::vector<int> chosen = SelectedSlots();
    if (chosen.empty())
        return;
    // Without prompts nobody can confirm, so nothing is deleted. The second button is the default,
    // so that pressing Enter alone does not confirm.
    CCorePrompts* prompts = GetCorePrompts();
    if (!prompts || prompts->AskMessage(kMsgDelete, CCorePrompts::kYesNo | CCorePrompts::kDefButton2) !=
                        CCorePrompts::kIdYes)
        return;
    const CWaitCursor wait;
    // Devices from the last one down, so the indexes still to come keep their meaning.
    std::vector<int> devices;
    // The numbers are taken while the entries still describe the old layout; once slots are moved
    // or cleared DeviceOfSlot gives other results.
    for (int s : chosen)
        if (const int d = DeviceOfSlot(s); d > 0)
            devices.push_back(d);
    std::sort(devices.rbegin(), devices.rend());
    SelectSlots({});
    for (int d : devices)
        pDoc->RemoveDevice(d);
    // The remaining modules move up into the first slots; bus addresses stay with the slots.
    const int last = LastFilledSlot();
    // k reads and j writes. j never passes k, so no slot is overwritten before it has been read.
    // With slots 1 to 4 filled and 2 deleted, 3 goes to 2, 4 goes to 3, and j ends at 4, the slot
    // cleared below. Older gaps are closed too.
    int j = 1;
    for (int k = 1; k <= last; ++k) {
        if (SlotType(k) == 0 || std::find(chosen.begin(), chosen.end(), k) != chosen.end())
            continue;
        if (k != j)
            for (const char* name : {kTypeEntry, kVersionEntry, kKeyEntry})
                m_pParamSet->SetValue(name, static_cast<float>(m_pParamSet->GetValue(name, k)), j);
        ++j;
    }
    // Clearing the type is enough to empty a slot; the version and key left in it are not looked
    // at while the type is 0.
    for (int k = j; k <= last; ++k)
        m_pParamSet->SetValue(kTypeEntry, 0.0f, k);
    UpdateModuleCount();
    ClearClipboardMark();
    MarkModified();
    FillModuleRows();
}

void CSintaSystemView::OnMoveModulesUp()
{
    CVaskoraDoc* pDoc = Doc();
    if (!HoldsSet() || !pDoc || !IsButtonEnabled(kCmdMoveUp))
        return;
    const CWaitCursor wait;
    std::vector<int> chosen = SelectedSlots();
    // Ascending order keeps a selected block together. With A, B, C in slots 1 to 3 and slots 2
    // and 3 chosen, B passes A, then C passes A, giving B, C, A. From the other end the result
    // would be C, A, B.
    for (int& s : chosen) {
        if (s < 2)
            continue;
        // Read before the swap, because exchanging a module with an empty slot changes which slots
        // have a device number.
        const int a = DeviceOfSlot(s - 1), b = DeviceOfSlot(s);
        for (const char* name : {kTypeEntry, kVersionEntry, kKeyEntry})
            m_pParamSet->SwapValues(name, s, s - 1);
        // A move into an empty slot leaves the order of the filled slots as it was, so the device
        // list changes only when both slots are filled.
        if (a > 0 && b > 0)
            pDoc->SwapDevices(a, b);
        // s refers into chosen, so the selection restored at the end follows the modules to their
        // new slots.
        --s;
    }
    ClearClipboardMark();
    MarkModified();
    FillModuleRows();
    SelectSlots(chosen);
}

void CSintaSystemView::OnMoveModulesDown()
{
    CVaskoraDoc* pDoc = Doc();
    if (!HoldsSet() || !pDoc || !IsButtonEnabled(kCmdMoveDown))
        return;
    const CWaitCursor wait;
    std::vector<int> chosen = SelectedSlots();
    // Runs from the last slot down, the mirror image of moving up: each module of a block finds
    // its neighbour below already moved out of the way.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        int& s = *it;
        if (s >= kModuleSlots)
            continue;
        const int a = DeviceOfSlot(s), b = DeviceOfSlot(s + 1);
        for (const char* name : {kTypeEntry, kVersionEntry, kKeyEntry})
            m_pParamSet->SwapValues(name, s, s + 1);
        if (a > 0 && b > 0)
            pDoc->SwapDevices(a, b);
        ++s;
    }
    ClearClipboardMark();
    MarkModified();
    FillModuleRows();
    SelectSlots(chosen);
}

// ---- engineering --------------------------------------------------------------------------

namespace {

// The edition flag decides here and in EngineeringExtension; the filter and the extension offered
// in a dialog must come from the same choice.
std::string EngineeringFilter()
{
    const bool brisa = g_options.m_bEditionBrisa;
    return LoadResString(brisa ? CSintaSystemView::kFileFilterBrisa : CSintaSystemView::kFileFilter) +
           LoadResString(CSintaSystemView::kFileFilterAll);
}

std::string EngineeringExtension()
{
    return g_options.m_bEditionBrisa ? "*.qdt" : "*.vkt";
}

} // namespace

void CSintaSystemView::OnSaveEngineering()
{
    CVaskoraDoc* pDoc = Doc();
    const std::vector<int> picked = SelectedSlots();
    CCorePrompts* prompts = GetCorePrompts();
    if (!pDoc || picked.size() != 1 || !prompts)
        return;
    // The document saves by device number, so the slot has to be translated first; the proposed
    // file name carries the same number.
    const int a = DeviceOfSlot(picked.front());
    CLocString proposed;
    proposed.FormatRes(g_options.m_bEditionBrisa ? kFileNameBrisa : kFileName, a);
    std::string path;
    if (!prompts->ChooseSaveFile(EngineeringFilter(), EngineeringExtension(), proposed, path) || path.empty())
        return;
    pDoc->SaveProject(path, a);
}

void CSintaSystemView::OnCopyEngineering()
{
    CVaskoraDoc* pDoc = Doc();
    const std::vector<int> picked = SelectedSlots();
    if (!pDoc || picked.size() != 1)
        return;
    const int a = DeviceOfSlot(picked.front());
    if (!pDoc->SaveProject(std::string(), a))
        return;
    // Set together with the date below and before UpdateEditButtons, which ends by colouring the
    // row of the copied module.
    m_nCopiedModule = picked.front();
    // Read back from the clipboard only after a successful save; UpdatePasteButton and
    // ClearClipboardMark compare later archives with this date.
    ClipboardArchive(&m_strCopiedDate);
    DeselectRow(m_gridSystem, m_nFirstModuleRow + picked.front());
    UpdateEditButtons();
}

void CSintaSystemView::OnLoadEngineering()
{
    CCorePrompts* prompts = GetCorePrompts();
    if (SelectedSlots().empty() || !prompts)
        return;
    std::string path;
    if (!prompts->ChooseOpenFile(EngineeringFilter(), EngineeringExtension(), std::string(), path) || path.empty())
        return;
    WaitPumping(10, true);
    CVyArchive arc;
    if (!arc.Read(path.c_str()))
        return;
    CDeviceChooserDlg chooser(this);
    std::string section;
    // A negative result or a section that cannot be entered ends the load before any device has
    // been changed.
    if (chooser.LoadDevices(arc, section, false) < 0 || !arc.EnterSection(section))
        return;
    ApplyEngineering(arc);
    ClearClipboardMark();
}

void CSintaSystemView::OnPasteEngineering()
{
    if (!ClipboardArchive(nullptr))
        return;
    CVyArchive arc;
    // Read takes its data from the clipboard when given a null path; OnLoadEngineering passes a
    // file's path instead.
    if (!arc.Read(nullptr) || !arc.EnterSection(kSingleSection))
        return;
    ApplyEngineering(arc);
}

void CSintaSystemView::ApplyEngineering(CVyArchive& arc)
{
    CVaskoraDoc* pDoc = Doc();
    CCorePrompts* prompts = GetCorePrompts();
    if (!pDoc || !prompts)
        return;
    std::string code;
    arc.GetString("DeviceCode", code);
    CLocString question;
    question.FormatRes(kMsgApply, code);
    question += LoadResString(kMsgApply2);
    if (prompts->AskText(question, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
        return;
    // Turned into device numbers before the loop, which switches the document's current device and
    // so should not depend on the grid's selection.
    CollectSelection();
    if (m_arrSelected.empty())
        return;
    // Reading a set may move the archive to another section, so the loop enters this path again
    // for every device.
    const std::string section = arc.GetCurrentPath();
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    sink.SetTitle(LoadResString(kProgressText));
    sink.Show(kProgressTemplate);
    const int total = static_cast<int>(m_arrSelected.size());
    for (int n = 0; n < total; ++n) {
        const int b = m_arrSelected[static_cast<size_t>(n)];
        sink.SetCounter(n + 1, total);
        pDoc->SelectDevice(b, false);
        // SelectDevice may not have reached device b. Without this check the archive would be read
        // into the set of whichever device is current.
        CParamSet* pSet = pDoc->m_nDevice == b ? pDoc->m_pParamSet : nullptr;
        if (!pSet || !arc.EnterSection(section))
            continue;
        pSet->Read(arc);
        pSet->StoreValues();
        pSet->PackValues(false);
    }
    // The loop leaves a failed device with continue, not return, so the progress display is closed
    // here in those cases too.
    sink.Close();
    // The table edits the coupler: it is the current device again (selecting it would
    // close the wizard).
    pDoc->SetCurrentDevice(0);
    MarkModified();
    FillModuleRows();
}
