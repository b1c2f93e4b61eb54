// The IPv4 address value.
#include "appcore/ipaddress.h"

#include <charconv>
#include <cstring>
#include <string_view>

int CIpAddress::Set(int a, int b, int c, int d)
{
    // All four fields are checked before the address is stored, so a refused call returns 1 and
    // leaves the old address in place.
    const int octets[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (octets[i] < m_nLower[i] || octets[i] > m_nUpper[i])
            return 1;
    m_dwAddress = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
                  (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
    return 0;
}

int CIpAddress::SetPacked(uint32_t dwPacked)
{
    // Going through Set applies the same limits to each field as for separate numbers.
    return Set(static_cast<int>(dwPacked >> 24), static_cast<int>((dwPacked >> 16) & 0xFF),
               static_cast<int>((dwPacked >> 8) & 0xFF), static_cast<int>(dwPacked & 0xFF));
}

void CIpAddress::GetPacked(uint32_t* pPacked) const
{
    if (pPacked)
        *pPacked = m_dwAddress;
}

int CIpAddress::Parse(const char* pszText)
{
    if (!pszText)
        return 1;
    std::string_view rest(pszText);
    int octets[4] = {};
    for (int i = 0; i < 4; ++i) {
        // "1.2.3" fails at its third field, which has no point, and "1.2.3.4.5" at its fourth,
        // which still has one.
        const size_t point = rest.find('.');
        // The first three fields end at a point, the fourth at the end (a fifth point fails).
        if ((i < 3) == (point == std::string_view::npos))
            return 1;
        const std::string_view field = rest.substr(0, point);
        // The field read as a decimal number and written again must be the field itself.
        int value = 0;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        // Writing the number back refuses leading zeros: "01" reads as 1, which is written "1" and
        // differs.
        if (field.empty() || ec != std::errc() || end != field.data() + field.size() || std::to_string(value) != field)
            return 1;
        octets[i] = value;
        rest = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    }
    return Set(octets[0], octets[1], octets[2], octets[3]);
}

void CIpAddress::Format(std::string* pOut) const
{
    if (pOut)
        *pOut = Format();
}

std::string CIpAddress::Format() const
{
    // The top field needs no mask, because the unsigned shift leaves only its eight bits.
    return std::to_string(m_dwAddress >> 24) + "." + std::to_string((m_dwAddress >> 16) & 0xFF) + "." +
           std::to_string((m_dwAddress >> 8) & 0xFF) + "." + std::to_string(m_dwAddress & 0xFF);
}
