// CIpAddress: an IPv4 address value with strict parsing, for the interface and port
// settings. The address is packed in 32 bits, first octet most significant; every octet
// lies within its limits (0 to 255). A value never changes on an error.
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

class CIpAddress
{
public:
    CIpAddress() = default; // 0.0.0.0
    virtual ~CIpAddress() = default;

    // a is the first (most significant) octet. 0 = stored, 1 = an octet outside its limits.
    int Set(int a, int b, int c, int d);
    // The four bytes, most significant first, as Set.
    int SetPacked(uint32_t dwPacked);
    void GetPacked(uint32_t* pPacked) const;
    uint32_t GetPacked() const { return m_dwAddress; }
    // Exactly four decimal fields separated by "."; each must be the plain decimal text of
    // its value (no blank, no sign "+", no leading zero, not empty). 0 = stored, 1 = error.
    int Parse(const char* pszText);
    // "a.b.c.d".
    void Format(std::string* pOut) const;
    std::string Format() const;

private:
    uint32_t m_dwAddress = 0;
    uint16_t m_nUpper[4] = {255, 255, 255, 255};
    uint16_t m_nLower[4] = {0, 0, 0, 0};
};
