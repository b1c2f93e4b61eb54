// CGridCellInfo: record texts of list, bar and lamp cells and the picture layouts.
#include "ui/gridcellinfo.h"

#include "platform/numtext.h"
#include "platform/textutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The standard text-to-number conversion of a single value: the leading number,
// 0 when there is none.
double LeadingDouble(std::string_view text)
{
    // Blanks go first, so that text[0] below is the sign or the first character of the number.
    text = platform::TrimLeft(text, platform::kBlanks);
    size_t n = 0;
    if (n < text.size() && (text[n] == '-' || text[n] == '+'))
        ++n;
    bool digits = false;
    const size_t intStart = n;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        ++n;
        digits = true;
    }
    const size_t intEnd = n;
    if (n < text.size() && text[n] == '.') {
        // Digits on either side of the point are enough: "5." and ".5" are numbers, while "." or
        // "-" alone leaves digits false and gives 0.
        ++n;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
            ++n;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    // n equals intEnd only when no point was passed, so "12" and "12 km" take this short way,
    // while "12.5" and "12e3" go on to the parser.
    if (n == intEnd && n - intStart <= 15 && (n == text.size() || (text[n] != 'e' && text[n] != 'E'))) {
        // A whole number of up to 15 digits is exact in a double: no need for the parser.
        double whole = 0;
        for (size_t i = intStart; i < n; ++i)
            whole = whole * 10 + (text[i] - '0');
        return text[0] == '-' ? -whole : whole;
    }
    size_t m = n;
    if (m < text.size() && (text[m] == 'e' || text[m] == 'E')) {
        ++m;
        if (m < text.size() && (text[m] == '-' || text[m] == '+'))
            ++m;
        // The exponent belongs to the number only if a digit follows: "2e3" is taken whole, but
        // "2em" and "2e+" end after the 2.
        if (m < text.size() && text[m] >= '0' && text[m] <= '9') {
            while (m < text.size() && text[m] >= '0' && text[m] <= '9')
                ++m;
            n = m;
        }
    }
    // The number as found: [sign] digits [. digits] [exponent].
    std::string_view number = text.substr(0, n);
    // std::from_chars accepts a leading minus but not a plus.
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // A number out of the range of a double, such as "1e999", also ends here and gives 0.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size())
        return 0;
    return value;
}

uint32_t LeadingU32(std::string_view text)
{
    // Up to 18 digits cannot overflow 64 bits. The result is then cut to its low 32 bits, so
    // "4294967297" gives 1. Signs, blanks and longer texts go through ParseLong.
    if (!text.empty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        uint64_t digits = 0; // plain digits, the common case, read at once
        for (char ch : text)
            digits = digits * 10 + static_cast<uint64_t>(ch - '0');
        return static_cast<uint32_t>(digits);
    }
    long long value = 0;
    if (!platform::ParseLong(text, value))
        return 0;
    return static_cast<uint32_t>(value);
}

int RoundHalfUp(double x)
{
    // The cast drops the fraction, so adding a half first turns 2.5 into 3 and 2.4 into 2.
    return static_cast<int>(x + 0.5);
}

// One list element "#id;text" (the "#" may be missing; an id that does not read is 0).
void ParseListElement(std::string_view element, uint32_t& id, std::string_view& text)
{
    if (!element.empty() && element.front() == '#')
        element.remove_prefix(1);
    // Only the first ";" separates, so the text may hold more of them: "#3;a;b" gives id 3 and
    // text "a;b". Without a ";" the whole element is the id and the text is empty.
    const size_t semi = element.find(';');
    const std::string_view idText = semi == std::string_view::npos ? element : element.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
    long long value = 0;
    if (!platform::ParseLong(idText, value))
        value = 0;
    id = static_cast<uint32_t>(value);
}

// Calls visit(id, text) for the items in order until it returns true; true when one did.
template <typename Visit> bool VisitListItems(const std::string& listText, Visit visit)
{
    // What stands before the first "|" is the selection, not an item: "00000002|#1;Off|#2;On"
    // gives the items 1 and 2. A text without "|" has no items.
    const size_t bar = listText.find('|');
    if (bar == std::string::npos)
        return false;
    const std::string_view items = std::string_view(listText).substr(bar + 1);
    size_t start = 0;
    for (;;) {
        const size_t pos = items.find('|', start);
        uint32_t id = 0;
        std::string_view text;
        ParseListElement(items.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start), id,
                         text);
        // The text passed to the visitor points into listText, so a visitor that keeps it must
        // copy it.
        if (visit(id, text))
            return true;
        if (pos == std::string_view::npos)
            return false;
        start = pos + 1;
    }
}

// Appends a number as FormatGeneral (precision 6) writes it; true when it was a
// whole number written as it is (it reads back unchanged).
bool AppendGeneral(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += platform::FormatGeneral(value, 6);
        return false;
    }
    char buf[32];
    // The limit is where six significant digits end: 999999 is written as it is, 1000000 as
    // "1e+06". Negative zero is left out because the integer conversion would lose its sign.
    if (value == std::trunc(value) && std::fabs(value) < 1e6 && !(value == 0 && std::signbit(value))) {
        // Up to six digits and no fraction: "%g" writes the whole number as it is.
        const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<long>(value)).ptr;
        out.append(buf, static_cast<size_t>(end - buf));
        return true;
    }
    // Six significant digits may round the value, 0.1234567 to "0.123457" for example, so the
    // result is false and the caller has to read the text back.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        out += '0';
    else
        out.append(buf, static_cast<size_t>(r.ptr - buf));
    return false;
}

void AppendUnsigned(std::string& out, uint32_t value)
{
    char buf[16];
    const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

} // namespace

void CGridCellInfo::Reset()
{
    m_nType = GCT_TEXT;
    m_bEditable = 0;
    m_nData = 0;
    m_strText.clear();
}

std::string CGridCellInfo::EmptyListText()
{
    // Read as hex, the eight digits are kNoSelection, so a new list has nothing selected.
    return "FFFFFFFF";
}

bool CGridCellInfo::AddListItem(uint32_t id, std::string_view text)
{
    // A list cell always holds at least its selection digits, so an empty text marks a cell that
    // has not been made a list.
    if (m_strText.empty())
        return false;
    AppendListItem(m_strText, id, text);
    return true;
}

void CGridCellInfo::AppendListItem(std::string& items, uint32_t id, std::string_view text)
{
    // The text goes in unescaped: a "|" inside it would be read back as the start of another item.
    items += "|#";
    AppendUnsigned(items, id);
    items += ';';
    items += text;
}

bool CGridCellInfo::SetListItems(std::string_view items)
{
    if (m_strText.empty())
        return false;
    static const std::string empty = EmptyListText();
    m_strText.reserve(empty.size() + items.size());
    // The old text is overwritten before the items are appended, so the items must not be a view
    // into this record's own text.
    m_strText.assign(empty);
    m_strText.append(items);
    return true;
}

int CGridCellInfo::GetListCount() const
{
    return static_cast<int>(std::count(m_strText.begin(), m_strText.end(), '|'));
}

uint32_t CGridCellInfo::GetListSelection() const
{
    uint32_t id = 0;
    // Reading stops at the first character that is no hex digit, so the "|" after a short prefix
    // ends it: "1A|#26;On" gives 26. An empty text gives kNoSelection.
    const size_t n = std::min<size_t>(8, m_strText.size());
    if (n == 0)
        return kNoSelection;
    for (size_t i = 0; i < n; ++i) {
        const int digit = platform::HexDigitValue(m_strText[i]);
        if (digit < 0)
            break;
        id = (id << 4) | static_cast<unsigned>(digit);
    }
    return id;
}

void CGridCellInfo::SetListSelectionId(uint32_t id)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A shorter text is padded so that all eight positions exist. Anything from the ninth
    // character on, the items, stays as it is.
    if (m_strText.size() < 8)
        m_strText.resize(8, ' ');
    // The digits are filled from the right, lowest four bits first: id 26 becomes "0000001A".
    for (int i = 7; i >= 0; --i, id >>= 4)
        m_strText[static_cast<size_t>(i)] = kDigits[id & 0xF];
}

std::vector<std::pair<uint32_t, std::string>> CGridCellInfo::GetListItems() const
{
    std::vector<std::pair<uint32_t, std::string>> items;
    VisitListItems(m_strText, [&](uint32_t id, std::string_view text) {
        items.emplace_back(id, std::string(text));
        // Returning false keeps the visit going, so that every item is collected.
        return false;
    });
    return items;
}

bool CGridCellInfo::FindListItem(uint32_t id, std::string& text) const
{
    return VisitListItems(m_strText, [&](uint32_t itemId, std::string_view itemText) {
        if (itemId != id)
            return false;
        // The caller's string is changed only on a match and keeps its old value when no item has
        // the id.
        text.assign(itemText);
        return true;
    });
}

bool CGridCellInfo::GetFirstListItem(uint32_t& id) const
{
    return VisitListItems(m_strText, [&](uint32_t itemId, std::string_view) {
        id = itemId;
        return true;
    });
}

std::string CGridCellInfo::GetComboList() const
{
    // Nine characters are the eight selection digits and the first "|". A list without items gives
    // a blank and not an empty string, because CGridCellDelegate::createEditor makes a plain line
    // edit for an empty list.
    if (m_strText.size() <= 9)
        return " ";
    return m_strText.substr(9);
}

const std::string& CGridCellInfo::StartText(unsigned type)
{
    // The system colour has bit 31 set, so the signed cast makes it the negative number
    // -2147483640. LeadingU32 hands a text with a sign to ParseLong and casts the result back to
    // 32 bits.
    static const std::string colour = platform::FormatLong(static_cast<int32_t>(kSysColorWindowText));
    static const std::string bar = "0;0;100;0;" + colour + ";0";
    static const std::string lamp = "0;0;0;0;" + colour + ";0";
    return type == GCT_BAR ? bar : lamp;
}

namespace {

CGridBarValues ReadValues(std::string_view text)
{
    // The first six of the ";"-separated fields; there is always at least one.
    std::string_view fields[6];
    size_t count = 0;
    size_t start = 0;
    // At most five fields are split off here; the sixth is taken after the loop. For "7;0" the
    // loop yields "7" and the rest, "0", becomes the second and last field.
    for (size_t i = 0; i < text.size() && count < 5; ++i) {
        if (text[i] == ';') {
            fields[count++] = text.substr(start, i - start);
            start = i + 1;
        }
    }
    // The last field: the rest of the text, or up to a further ";" after five.
    const size_t end = text.find(';', start);
    fields[count++] = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto number = [&](size_t i) {
        // Values pass through float, as in SetValues, so both give equal numbers for the same
        // text. A missing field is 0, not the default of CGridBarValues: "7" alone gives a maximum
        // of 0, not 100.
        return i < count ? static_cast<double>(static_cast<float>(LeadingDouble(fields[i]))) : 0.0;
    };
    CGridBarValues v;
    v.m_dValue = number(0);
    v.m_dMin = number(1);
    v.m_dMax = number(2);
    v.m_dRef = number(3);
    v.m_nColor = count > 4 ? LeadingU32(fields[4]) : 0;
    v.m_nSpare = count > 5 ? LeadingU32(fields[5]) : 0;
    return v;
}

} // namespace

CGridBarValues CGridCellInfo::GetValues() const
{
    // A bar or lamp cell that has not been given values yet holds its start text, whose
    // values are read once.
    const std::string& bar = StartText(GCT_BAR);
    const std::string& lamp = StartText(GCT_LAMP);
    static const CGridBarValues barStart = ReadValues(bar);
    static const CGridBarValues lampStart = ReadValues(lamp);
    if (m_strText == bar)
        return barStart;
    if (m_strText == lamp)
        return lampStart;
    return ReadValues(m_strText);
}

CGridBarValues CGridCellInfo::SetValues(const CGridBarValues& v)
{
    // "%g;%g;%g;%g;%u;%u", written over the old text; each number is read back as
    // written, so that the caller need not split the text again.
    CGridBarValues back = v;
    m_strText.clear();
    // The order of the fields is the text format: ReadValues finds them again by position alone.
    for (double CGridBarValues::*field :
         {&CGridBarValues::m_dValue, &CGridBarValues::m_dMin, &CGridBarValues::m_dMax, &CGridBarValues::m_dRef}) {
        // start marks where this number begins, so that only its own text is read back. For
        // example 1234567 is written as "1.23457e+06" and returned as 1234570, while 75 is
        // returned directly.
        const size_t start = m_strText.size();
        if (AppendGeneral(m_strText, v.*field))
            back.*field = static_cast<float>(v.*field);
        else
            back.*field = static_cast<float>(LeadingDouble(std::string_view(m_strText).substr(start)));
        m_strText += ';';
    }
    AppendUnsigned(m_strText, v.m_nColor);
    m_strText += ';';
    AppendUnsigned(m_strText, v.m_nSpare);
    return back;
}

CGridPictureLayout LayoutBarPicture(const CGridBarValues& v, int pw, int ph)
{
    CGridPictureLayout out;
    out.m_nWidth = std::max(pw - 1, 0);
    out.m_nHeight = std::max(ph - 1, 0);
    out.m_rcFrame = {2, 2, pw - 3, ph - 3};
    out.m_rcInner = {3, 3, pw - 4, ph - 4};
    const int e = pw - 4;
    const double span = v.m_dMax - v.m_dMin;
    // Written as a negation so that a span that is not a number is caught too. Such a cell, or one
    // too narrow, gets its frame and inner area but no marks or bar.
    if (!(span > 0) || e <= 0)
        return out;
    // l is the column of the reference value. With pw 104, e is 100; for a range of 0 to 100 and a
    // reference of 50, l is 50 and the marks fill columns 50 and 52, with column 51 free between
    // them.
    const int l = RoundHalfUp((v.m_dRef - v.m_dMin) / span * e);
    if (v.m_dMin < v.m_dRef && v.m_dRef < v.m_dMax) {
        out.m_marks.push_back({l, 3, l + 1, ph - 4});
        out.m_marks.push_back({l + 2, 3, l + 3, ph - 4});
    }
    // std::clamp needs the minimum not to exceed the maximum, which the span test above ensures. A
    // value outside the range draws a full bar.
    const double t = std::clamp(v.m_dValue, v.m_dMin, v.m_dMax);
    // With the reference at the minimum the bar grows from the left edge. The lower bound of 3
    // gives an empty rectangle for small values, not one with right before left.
    if (v.m_dRef == v.m_dMin) {
        out.m_bars.push_back({3, 3, std::max(RoundHalfUp((t - v.m_dMin) / span * e), 3), ph - 4});
    } else if (t < v.m_dRef) {
        // Below the reference the bar ends at the left mark: in the example above a value of 25
        // gives w 25 and columns 26 to 50.
        const int w = RoundHalfUp((v.m_dRef - t) / span * e);
        if (w > 0)
            out.m_bars.push_back({std::max(l + 1 - w, 3), 3, l + 1, ph - 4});
    } else if (t > v.m_dRef) {
        // Above the reference the bar starts at the right mark: in the same example a value of 75
        // gives w 25 and columns 52 to 75.
        const int w = RoundHalfUp((t - v.m_dRef) / span * e);
        if (w > 0)
            out.m_bars.push_back({l + 2, 3, l + 1 + w, ph - 4});
    }
    return out;
}

CGridPictureLayout LayoutLampPicture(int pw, int ph)
{
    CGridPictureLayout out;
    out.m_nWidth = std::max(pw - 1, 0);
    out.m_nHeight = std::max(ph - 1, 0);
    // The lamp is centred and one and a half times as wide as the picture is high. For pw 101 and
    // ph 21, d is 30, the frame runs from x 35 to 65 and the face from 36 to 64. In a narrow cell
    // x0 can be negative; CGridCellPicture::Paint cuts that off.
    const int d = RoundHalfUp((ph - 1) * 3 / 2.0);
    const int x0 = (pw - 1) / 2 - d / 2;
    const int x1 = (pw - 1) / 2 + d / 2;
    out.m_rcFrame = {x0, 2, x1, ph - 3};
    out.m_bars.push_back({x0 + 1, 3, x1 - 1, ph - 4});
    return out;
}

int TwipsToPixels(int twips, int dpi)
{
    // Rounded to the nearest pixel, halves away from zero.
    const long long v = static_cast<long long>(twips) * dpi;
    // An inch has 1440 twips, and 720 is the half added for rounding. At 96 dpi 8 twips give 1
    // pixel and 7 give 0. Integer division cuts towards zero, so negative values are rounded as
    // positive ones and negated: -8 gives -1.
    return static_cast<int>(v >= 0 ? (v + 720) / 1440 : -((-v + 720) / 1440));
}

int PixelsToTwips(int pixels, int dpi)
{
    // Guards the division below; at 96 dpi one pixel is 15 twips.
    if (dpi <= 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 1440.0 / dpi));
}
