// Partner order codes of the OEM editions: forward, back, clamping, defaults and
// letter case.
#include "devicetest.h"

#include "devmodel/devicetype.h"

#include <string>

namespace {

using Conv = void (*)(std::string&);

// The conversions rewrite the string they are given. Working on a copy leaves the table's text
// intact and lets a call stand directly inside a comparison.
std::string Convert(Conv conv, const std::string& in)
{
    std::string code = in;
    conv(code);
    return code;
}

} // namespace

using PartnerTest = DeviceTest;

TEST_F(PartnerTest, ConversionsBothWays)
{
    struct Row
    {
        Conv to, from;
        const char* own;
        const char* partner;
    };
    // Partner codes carry only some of the digits. QV40-012-11000-000 gives 12 and 1 for positions
    // 6, 7 and 9, then 1 for position 10. The way back fills the rest from a template, so a row
    // can only match in both directions if its dropped characters equal that template, like the
    // B00 of the customer codes.
    const Row rows[] = {
        {CDeviceType::ToOemOrderCode, CDeviceType::FromOemOrderCode, "QV40-012-11000-000", "OKA-40-121-1"},
        {CDeviceType::ToOemOrderCode, CDeviceType::FromOemOrderCode, "QV90-025-21000-000", "BEX-90-252-1"},
        {CDeviceType::ToOemOrderCode, CDeviceType::FromOemOrderCode, "FY45-004-22000-000", "VLM-45-422"},
        {CDeviceType::ToOemOrderCode, CDeviceType::FromOemOrderCode, "N280-002-12000-000", "VLM-28-212"},
        {CDeviceType::ToArticleNumber, CDeviceType::FromArticleNumber, "LP45-015-20000-000", "38-450-152"},
        {CDeviceType::ToZphOrderCode, CDeviceType::FromZphOrderCode, "HLM6RP1LST12D300", "ZPH6-RP1LST12D30"},
        {CDeviceType::ToZphOrderCode, CDeviceType::FromZphOrderCode, "HLM4U00930010000", "ZPH4-U0093001000"},
        {CDeviceType::ToCustomerOrderCode, CDeviceType::FromCustomerOrderCode, "QV45-113-23000-B00", "JR58-Q45-33"},
        {CDeviceType::ToCustomerOrderCode, CDeviceType::FromCustomerOrderCode, "LP45-115-20000-B00", "JR58-L45-50"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Convert(r.to, r.own), r.partner) << r.own;
        EXPECT_EQ(Convert(r.from, r.partner), r.own) << r.partner;
        std::string lower = r.partner;
        // The cast is needed because std::tolower is undefined for negative values other than EOF,
        // and char may be signed.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(Convert(r.from, lower), r.own) << lower;
    }
}

TEST_F(PartnerTest, ClampingAndLettersTheSchemeAllows)
{
    // Digits above a limit become the limit.
    EXPECT_EQ(Convert(CDeviceType::ToOemOrderCode, "QV40-097-58000-000"), "OKA-40-271-2");
    // The limits apply on the way back too: 979-9 becomes 2, 7, 1 and 2, in the order of positions
    // 6, 7, 9 and 10.
    EXPECT_EQ(Convert(CDeviceType::FromOemOrderCode, "OKA-40-979-9"), "QV40-027-12000-000");
    // Letters only where the scheme has them: 'X' is no hardware option, 'S' no
    // first output; 'R' and 'D' are inputs.
    EXPECT_EQ(Convert(CDeviceType::ToZphOrderCode, "HLM4X01SS000R000"), "ZPH4-C019S000R00");
    // A partner code too short keeps the template's remaining characters.
    EXPECT_EQ(Convert(CDeviceType::FromOemOrderCode, "OKA-40-"), "QV40-000-00000-000");
    // The two digits present go to positions 6 and 7, the rest stays zero.
    EXPECT_EQ(Convert(CDeviceType::FromOemOrderCode, "OKA-40-21"), "QV40-021-00000-000");
}

TEST_F(PartnerTest, UnknownCodesAreNotGuessed)
{
    // The schemes differ here. The OEM, article and ZPH conversions answer an unknown code with
    // their default code, while the customer conversions hand it back unchanged, letter case
    // included. The same holds for an empty code in the two cases at the end.
    EXPECT_EQ(Convert(CDeviceType::ToOemOrderCode, "QV50-000-00000-000"), "OKA-40-000-0");
    EXPECT_EQ(Convert(CDeviceType::FromOemOrderCode, "XYZ-1"), "QV40-000-00000-000");
    EXPECT_EQ(Convert(CDeviceType::ToArticleNumber, "QV40-000-00000-000"), "38-450-000");
    EXPECT_EQ(Convert(CDeviceType::FromArticleNumber, "39-450-000"), "LP45-000-00000-000");
    EXPECT_EQ(Convert(CDeviceType::ToZphOrderCode, "QV40-000-00000-000"), "ZPH4-C0100000000");
    EXPECT_EQ(Convert(CDeviceType::FromZphOrderCode, "ZPQ4-C0100000000"), "HLM4C01000000000");
    EXPECT_EQ(Convert(CDeviceType::ToCustomerOrderCode, "qv40-000-00000-000"), "qv40-000-00000-000");
    EXPECT_EQ(Convert(CDeviceType::FromCustomerOrderCode, "jr58-x45-00"), "jr58-x45-00");
    EXPECT_EQ(Convert(CDeviceType::ToOemOrderCode, ""), "OKA-40-000-0");
    EXPECT_EQ(Convert(CDeviceType::ToCustomerOrderCode, ""), "");
}

// The Sinta modules and couplers in the customer's form are the codes the Brisa edition
// gives them by default; a code too short for the form stays as it is.
TEST_F(PartnerTest, SintaCodesTakeTheCustomersTenCharacterForm)
{
    // For couplers the form takes positions 6 and 7 and then position 9, so SN40-114-10000-000
    // gives 14 and 1. For modules it starts at position 9 and leaves out position 11: 20020
    // becomes 202000.
    const struct
    {
        const char* own;
        const char* customer;
    } cases[] = {{"SN40-000-41000-000", "JR58410000"}, {"SN40-000-20020-000", "JR58202000"},
                 {"SN40-112-00000-000", "JR58120000"}, {"SN40-114-10000-000", "JR58141000"},
                 {"SN40-000", "SN40-000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Convert(CDeviceType::ToCustomerOrderCode, c.own), c.customer) << c.own;
}

TEST_F(PartnerTest, ConvertedCodesDecodeToTheirDevice)
{
    struct Row
    {
        Conv from;
        const char* partner;
        int type;
    };
    const Row rows[] = {
        {CDeviceType::FromOemOrderCode, "oka-40-121-1", TYPE_QV40},
        {CDeviceType::FromOemOrderCode, "BEX-90-252-1", TYPE_QV90},
        {CDeviceType::FromOemOrderCode, "VLM-28-212", TYPE_N280},
        {CDeviceType::FromArticleNumber, "38-450-152", TYPE_LP45},
        {CDeviceType::FromZphOrderCode, "ZPH6-RP1LST12D30", TYPE_HLM6},
        {CDeviceType::FromCustomerOrderCode, "JR58-Q45-33", TYPE_QV45},
    };
    for (const Row& r : rows) {
        CDeviceType d;
        d.m_strHwCode = r.partner;
        // The partner code has to be converted in the field before decoding, as SetFromOrderCode
        // works on the descriptor's own code. The lower case row shows that the result needs no
        // further preparation.
        r.from(d.m_strHwCode);
        d.SetFromOrderCode(false);
        EXPECT_EQ(d.m_nType, r.type) << r.partner;
    }
}
