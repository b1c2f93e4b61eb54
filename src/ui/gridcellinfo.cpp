// CGridCellInfo: record texts of list, bar and lamp cells and the picture layouts.
#include "ui/gridcellinfo.h"

#include "platform/numtext.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<std::string_view> SplitFields(std::string_view text, char sep)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// The standard text-to-number conversion of a single value: the leading number,
// 0 when there is none.
double LeadingDouble(std::string_view text)
{
    text = platform::TrimLeft(text, platform::kBlanks);
    size_t n = 0;
    if (n < text.size() && (text[n] == '-' || text[n] == '+'))
        ++n;
    bool digits = false;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        ++n;
        digits = true;
    }
    if (n < text.size() && text[n] == '.') {
        ++n;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
            ++n;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    size_t m = n;
    if (m < text.size() && (text[m] == 'e' || text[m] == 'E')) {
        ++m;
        if (m < text.size() && (text[m] == '-' || text[m] == '+'))
            ++m;
        if (m < text.size() && text[m] >= '0' && text[m] <= '9') {
            while (m < text.size() && text[m] >= '0' && text[m] <= '9')
                ++m;
            n = m;
        }
    }
    double value = 0;
    if (!platform::ParseDoubleText(text.substr(0, n), value))
        return 0;
    return value;
}

uint32_t LeadingU32(std::string_view text)
{
    long long value = 0;
    if (!platform::ParseLong(text, value))
        return 0;
    return static_cast<uint32_t>(value);
}

int RoundHalfUp(double x)
{
    return static_cast<int>(x + 0.5);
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
    return "FFFFFFFF";
}

bool CGridCellInfo::AddListItem(uint32_t id, std::string_view text)
{
    if (m_strText.empty())
        return false;
    m_strText += "|#";
    m_strText += platform::FormatLong(id);
    m_strText += ';';
    m_strText += text;
    return true;
}

int CGridCellInfo::GetListCount() const
{
    return static_cast<int>(std::count(m_strText.begin(), m_strText.end(), '|'));
}

uint32_t CGridCellInfo::GetListSelection() const
{
    uint32_t id = 0;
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
    const std::string hex = platform::FormatHex(id, 8, true);
    if (m_strText.size() < 8)
        m_strText.resize(8, ' ');
    m_strText.replace(0, 8, hex);
}

std::vector<std::pair<uint32_t, std::string>> CGridCellInfo::GetListItems() const
{
    std::vector<std::pair<uint32_t, std::string>> items;
    const size_t bar = m_strText.find('|');
    if (bar == std::string::npos)
        return items;
    for (std::string_view element : SplitFields(std::string_view(m_strText).substr(bar + 1), '|')) {
        if (!element.empty() && element.front() == '#')
            element.remove_prefix(1);
        const size_t semi = element.find(';');
        std::string_view idText = semi == std::string_view::npos ? element : element.substr(0, semi);
        std::string_view text = semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
        long long id = 0;
        if (!platform::ParseLong(idText, id))
            id = 0;
        items.emplace_back(static_cast<uint32_t>(id), std::string(text));
    }
    return items;
}

std::string CGridCellInfo::GetComboList() const
{
    if (m_strText.size() <= 9)
        return " ";
    return m_strText.substr(9);
}

std::string CGridCellInfo::StartText(unsigned type)
{
    const std::string colour = platform::FormatLong(static_cast<int32_t>(kSysColorWindowText));
    if (type == GCT_BAR)
        return "0;0;100;0;" + colour + ";0";
    return "0;0;0;0;" + colour + ";0";
}

CGridBarValues CGridCellInfo::GetValues() const
{
    CGridBarValues v;
    const auto fields = SplitFields(m_strText, ';');
    auto number = [&](size_t i) {
        return i < fields.size() ? static_cast<double>(static_cast<float>(LeadingDouble(fields[i]))) : 0.0;
    };
    v.m_dValue = number(0);
    v.m_dMin = number(1);
    v.m_dMax = number(2);
    v.m_dRef = number(3);
    v.m_nColor = fields.size() > 4 ? LeadingU32(fields[4]) : 0;
    v.m_nSpare = fields.size() > 5 ? LeadingU32(fields[5]) : 0;
    return v;
}

void CGridCellInfo::SetValues(const CGridBarValues& v)
{
    m_strText = platform::FormatGeneral(v.m_dValue, 6) + ';' + platform::FormatGeneral(v.m_dMin, 6) + ';' +
                platform::FormatGeneral(v.m_dMax, 6) + ';' + platform::FormatGeneral(v.m_dRef, 6) + ';' +
                platform::FormatLong(v.m_nColor) + ';' + platform::FormatLong(v.m_nSpare);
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
    if (!(span > 0) || e <= 0)
        return out;
    const int l = RoundHalfUp((v.m_dRef - v.m_dMin) / span * e);
    if (v.m_dMin < v.m_dRef && v.m_dRef < v.m_dMax) {
        out.m_marks.push_back({l, 3, l + 1, ph - 4});
        out.m_marks.push_back({l + 2, 3, l + 3, ph - 4});
    }
    const double t = std::clamp(v.m_dValue, v.m_dMin, v.m_dMax);
    if (v.m_dRef == v.m_dMin) {
        out.m_bars.push_back({3, 3, std::max(RoundHalfUp((t - v.m_dMin) / span * e), 3), ph - 4});
    } else if (t < v.m_dRef) {
        const int w = RoundHalfUp((v.m_dRef - t) / span * e);
        if (w > 0)
            out.m_bars.push_back({std::max(l + 1 - w, 3), 3, l + 1, ph - 4});
    } else if (t > v.m_dRef) {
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
    const int d = RoundHalfUp((ph - 1) * 3 / 2.0);
    const int x0 = (pw - 1) / 2 - d / 2;
    const int x1 = (pw - 1) / 2 + d / 2;
    out.m_rcFrame = {x0, 2, x1, ph - 3};
    out.m_bars.push_back({x0 + 1, 3, x1 - 1, ph - 4});
    return out;
}

int TwipsToPixels(int twips, int dpi)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / 1440.0));
}

int PixelsToTwips(int pixels, int dpi)
{
    if (dpi <= 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 1440.0 / dpi));
}
