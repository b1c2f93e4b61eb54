// CGridCellInfo: the record a grid keeps per touched cell (type, editable flag, user
// data, kind-dependent text) and the text formats of list, bar and lamp cells.
// Plain records of the GUI thread's grids. m_nData is the cell's user data,
// pointer-sized (uintptr_t), never owned. m_bEditable is a uint8_t 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum : unsigned {
    GCT_TEXT = 0,
    GCT_CHECK = 1,
    GCT_LIST = 2,
    GCT_BUTTON = 3,
    GCT_BAR = 4,
    GCT_LAMP = 5,
};

// Colour values as the grid takes them: 0x00BBGGRR, or a system colour index with bit 31 set.
using COLORREF = uint32_t;
constexpr COLORREF kSysColorFlag = 0x80000000u;
constexpr COLORREF kSysColorWindow = kSysColorFlag | 5;
constexpr COLORREF kSysColorWindowText = kSysColorFlag | 8;
constexpr COLORREF kSysColorBtnFace = kSysColorFlag | 15;
constexpr COLORREF RGBColor(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Values of a bar or lamp cell, kept in the record text "%g;%g;%g;%g;%u;%u".
struct CGridBarValues
{
    double m_dValue = 0;
    double m_dMin = 0;
    double m_dMax = 100;
    double m_dRef = 0;
    uint32_t m_nColor = kSysColorWindowText;
    uint32_t m_nSpare = 0;
    bool operator==(const CGridBarValues&) const = default;
};

// A rectangle in bitmap pixels, right and bottom exclusive.
struct CGridRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CGridRect&) const = default;
};

// What a bar or lamp picture of a cell of pw x ph pixels is made of, in paint order.
struct CGridPictureLayout
{
    int m_nWidth = 0;               // bitmap size: pw - 1
    int m_nHeight = 0;              // ph - 1
    CGridRect m_rcFrame;            // button-face frame
    CGridRect m_rcInner;            // background inside the frame
    std::vector<CGridRect> m_marks; // reference marks (bar colour)
    std::vector<CGridRect> m_bars;  // the bar or the lamp face (bar colour)
};

struct CGridCellInfo
{
    uint8_t m_nType = GCT_TEXT;
    uint8_t m_bEditable = 0;
    uintptr_t m_nData = 0;
    std::string m_strText;

    void Reset();

    // List cells ---------------------------------------------------------------
    static constexpr uint32_t kNoSelection = 0xFFFFFFFFu;
    static std::string EmptyListText(); // "FFFFFFFF"
    // Appends "|#<id>;<text>"; false when the record text is empty (not a list).
    bool AddListItem(uint32_t id, std::string_view text);
    // Appends one item in the form AddListItem writes to a list built aside, so that many
    // cells with one list take it whole (SetListItems).
    static void AppendListItem(std::string& items, uint32_t id, std::string_view text);
    // Replaces the items by ones built with AppendListItem and clears the selection, as
    // clearing the list and adding each item would; false when the cell is not a list.
    bool SetListItems(std::string_view items);
    // Number of items ("|" count).
    int GetListCount() const;
    // Selected id from the first 8 hex digits; kNoSelection when unreadable.
    uint32_t GetListSelection() const;
    // Writes the id as 8 upper-case hex digits over the first 8 characters.
    void SetListSelectionId(uint32_t id);
    // Items in the order added.
    std::vector<std::pair<uint32_t, std::string>> GetListItems() const;
    // The text of the first item with the id; false when no item has it.
    bool FindListItem(uint32_t id, std::string& text) const;
    // The id of the first item; false when the list has none.
    bool GetFirstListItem(uint32_t& id) const;
    // The part after the selection: "#1;Off|#2;On", as the in-place editor takes it.
    std::string GetComboList() const;

    // Bar and lamp cells --------------------------------------------------------
    static const std::string& StartText(unsigned type); // bar "0;0;100;0;<colour>;0", lamp "0;0;0;0;<colour>;0"
    CGridBarValues GetValues() const;
    // Writes the text; returns the values as GetValues reads them back from it.
    CGridBarValues SetValues(const CGridBarValues& values);
};

// Pixel layout of bar and lamp pictures for a cell of pw x ph pixels.
CGridPictureLayout LayoutBarPicture(const CGridBarValues& v, int pw, int ph);
CGridPictureLayout LayoutLampPicture(int pw, int ph);

// Twips to pixels at the given resolution, rounded to the nearest pixel.
int TwipsToPixels(int twips, int dpi);
int PixelsToTwips(int pixels, int dpi);
