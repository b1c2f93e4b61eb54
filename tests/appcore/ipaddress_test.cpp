// The IPv4 address value: strict parsing that never changes the value on an error,
// octet limits, packing with the first octet most significant.
#include "appcore/ipaddress.h"

#include <gtest/gtest.h>

// Checks an IPv4 address object through its text, octet and packed forms. One object lives through
// a whole test, so the last accepted value is the reference for the refusals after it: 0 means
// accepted, 1 means refused with the old address kept.
TEST(IpAddress, ParseAcceptsOnlyFourPlainDecimalFields)
{
    CIpAddress ip;
    EXPECT_EQ(ip.Format(), "0.0.0.0");
    ASSERT_EQ(ip.Parse("192.168.0.1"), 0);
    EXPECT_EQ(ip.GetPacked(), 0xC0A80001u);

    const char* const refused[] = {
        "192.168.00.1",
        "192.168.0.1.",
        "192.168.0",
        " 192.168.0.1",
        "192.168.0.256",
        "1.2.3.4.5",
        "192.168.0.1 ",
        "192.168.+0.1",
        "192.168..1",
        ".168.0.1",
        "192.168.0.",
        "192.168.0.-1",
        "",
        "01.2.3.4",
        "1.2.3.4x",
        "1,2,3,4",
        "99999999999.1.1.1",
        "1.2.3.0x1",
    };
    for (const char* text : refused) {
        EXPECT_EQ(ip.Parse(text), 1) << '"' << text << '"';
        // A partial write would show here: had "1.2.3.4.5" stored its first four fields, the
        // packed value would be 0x01020304.
        EXPECT_EQ(ip.GetPacked(), 0xC0A80001u) << '"' << text << "\" changed the value";
    }
    EXPECT_EQ(ip.Parse(nullptr), 1);
    EXPECT_EQ(ip.Parse("0.0.0.0"), 0);
    EXPECT_EQ(ip.GetPacked(), 0u);
    EXPECT_EQ(ip.Parse("255.255.255.255"), 0);
    EXPECT_EQ(ip.GetPacked(), 0xFFFFFFFFu);
}

TEST(IpAddress, SetChecksEveryOctetAndPacksFirstOctetHigh)
{
    CIpAddress ip;
    ASSERT_EQ(ip.SetPacked(0xC0A80001u), 0);
    std::string text;
    ip.Format(&text);
    EXPECT_EQ(text, "192.168.0.1");
    uint32_t packed = 0;
    ip.GetPacked(&packed);
    EXPECT_EQ(packed, 0xC0A80001u);

    ASSERT_EQ(ip.Set(10, 0, 255, 7), 0);
    // The octets 10, 0, 255, 7 are the bytes 0A, 00, FF, 07 from the top down.
    EXPECT_EQ(ip.GetPacked(), 0x0A00FF07u);
    // Three rows exceed 255 and one is negative, each in another position, so a check left out for
    // one octet is noticed.
    const int bad[][4] = {{256, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 300, 0}, {0, 0, 0, 1000}};
    for (const auto& b : bad) {
        EXPECT_EQ(ip.Set(b[0], b[1], b[2], b[3]), 1) << b[0] << "." << b[1] << "." << b[2] << "." << b[3];
        EXPECT_EQ(ip.Format(), "10.0.255.7");
    }
}
