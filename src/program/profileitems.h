// The rows of the profile editor's grids without the grid: one item per row bound to a
// member of the profile or a segment (how it is shown, entered and limited), the row
// sets of the parameter and segment grids with their enable rules, the segment checks
// after every change, and the printable lines of both grids.
//
// GUI thread (the profile editor's grids). Items point into the profile they bind, which
// the editor's frame owns and keeps while the rows exist.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CProfile;
class CProfileSegment;

enum EProfileItemKind : int {
    kItemHeading = 1, // heading row of a segment
    kItemText = 2,    // char[17] name
    kItemInt = 3,     // int, "%d"
    kItemIntOff = 4,  // int, "%d", 0 as the text of string 63102
    kItemFloat = 5,   // float, "%g"
    kItemCheck = 6,   // flag
    kItemTime = 7,    // int seconds, hh:mm:ss
    kItemClock = 8,   // int seconds, hh:mm
    kItemChoice = 9,  // int, a choice of a list string
};

struct CProfileGridItem
{
    int nKind = kItemHeading;
    unsigned nLabel = 0;
    void* pValue = nullptr;
    unsigned nList = 0;
    float fMin = 0;
    float fMax = 0;
    bool bEnabled = true;
    bool bVisible = true;
};

// String ids of the profile editor.
enum : unsigned {
    IDS_PROFILE_FILTER = 63053,
    IDS_PROFILE_PARAMETERS = 63057,
    IDS_PROFILE_SEGMENTS = 63058,
    IDS_PROFILE_COLUMNS = 63059,
    IDS_PROFILE_HEADING = 63074,
    IDS_PROFILE_TYPES = 63076,
    IDS_PROFILE_TITLE = 63098,
    IDS_PROFILE_TYPES_FIRST = 63100,
    IDS_PROFILE_TYPES_LAST = 63101,
    IDS_PROFILE_OFF = 63102,
    IDS_PROFILE_BAD_NAME = 63103,
    IDS_PROFILE_BAD_FILE = 63119,
    IDS_PROFILE_EVENTS = 63152,
};

// Seconds as "hh:mm:ss", or "hh:mm" without seconds (at least two digits each).
std::string FormatTime(int nSeconds, bool bWithoutSeconds);
// "h:m:s" (missing parts 0, a part that is no number ends the reading) as seconds,
// computed wide and limited to the int range.
int ParseTime(std::string_view text);

struct SChoiceItem
{
    int nValue;
    std::string strText;
};
// "n text|n text|...": each entry a decimal number, blanks and its text.
std::vector<SChoiceItem> ParseChoiceList(std::string_view list);
std::vector<SChoiceItem> LoadChoiceList(unsigned nListId);

// A typed profile name: its first 16 characters, every character other than letters,
// digits and "()-_ " made "_".
std::string CleanProfileName(std::string_view typed);
// The file name of the path is an 8.3 name of letters, digits and "()-_".
bool IsShortFileName(const std::string& path);

// The value text of an item as its cell shows it ("1"/"0" for a flag, "" for a heading).
std::string FormatItemValue(const CProfileGridItem& item);
// Kinds 3, 4, 5, 7 and 8: the bound value clamped to the item's limits.
void ClampItemValue(CProfileGridItem& item);
// Stores a typed text (blanks at both ends removed) by the item's kind; a choice takes
// the number of the list entry whose text or number it is.
void StoreItemText(CProfileGridItem& item, std::string_view text);
void StoreItemChoice(CProfileGridItem& item, int nValue);
void StoreItemCheck(CProfileGridItem& item, bool bChecked);

// How a row looks after the enable rules.
enum class ERowState { Editable, ReadOnly, Hidden };

// The items of one grid, row r (1-based below the header row) being item r - 1, with
// the map from the bound value to its item.
class CProfileItemRows
{
public:
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CProfileGridItem* GetItem(int nRow) const
    {
        return nRow >= 1 && nRow <= GetCount() ? m_items[static_cast<size_t>(nRow - 1)].get() : nullptr;
    }
    // Inserts at row nRow (appends when 0 or beyond the end); the row it went to.
    int Insert(int nRow, const CProfileGridItem& item);
    void Remove(int nRow, int nCount);
    void Clear();
    CProfileGridItem* Find(const void* pValue) const;
    void SetItemState(const void* pValue, bool bEnabled, bool bVisible);
    bool IsItemEnabled(const void* pValue) const;
    // The base rule: the first nUsed heading rows enabled and shown, later ones not;
    // a heading's enabled flag rules the rows below it.
    void UpdateHeadings(int nUsed);
    ERowState GetRowState(int nRow) const;

private:
    std::vector<std::unique_ptr<CProfileGridItem>> m_items;
    std::unordered_map<const void*, CProfileGridItem*> m_map;
};

// The 11 rows of the parameter grid and the 22 rows of one segment.
std::vector<CProfileGridItem> MakeParaItems(CProfile& profile);
std::vector<CProfileGridItem> MakeSegmentItems(CProfileSegment& segment);
constexpr int kRowsPerSegment = 22;

// Enable rules of the parameter grid (start mode) and of the segment grid (segment type,
// track count, auto-hold), then the heading rule.
void UpdateParaStates(const CProfile& profile, CProfileItemRows& rows);
void UpdateSegmStates(const CProfile& profile, CProfileItemRows& rows);

// The type list of segment n (1-based) of count used segments; 0 keeps the list.
unsigned SegmentTypeList(int n, int nCount);
// The loop target of a segment i made a loop: right after the nearest earlier loop.
int LoopSegmentFor(const CProfile& profile, int i);
// The checks after every change: no loop first or right after a loop, loops only back;
// true when a segment changed.
bool ValidateSegments(CProfile& profile);
// Appends an end segment when the last used segment is none; true when appended.
bool EnsureEndSegment(CProfile& profile);
// Insert and delete of the segment grid; true when the profile changed.
bool InsertSegmentAt(CProfile& profile, int i);
bool DeleteSegmentAt(CProfile& profile, int i);
// Segment of a row, and the heading row of a segment (rows per segment 0: none).
int SegmentOfRow(int nRow, int nRowsPerSegment);
int HeadingRowOf(int i, int nRowsPerSegment);

// Printable lines: "label\tvalue" for every enabled or shown row of the parameter grid;
// headings alone and "label\tvalue" for every enabled row of the segment grid, the
// five event flags as one line "1 0 0 1 0 ".
std::vector<std::string> CollectParaLines(const CProfileItemRows& rows);
std::vector<std::string> CollectSegmLines(const CProfileItemRows& rows);
// The heading text of segment n (1-based).
std::string SegmentHeading(int n);
