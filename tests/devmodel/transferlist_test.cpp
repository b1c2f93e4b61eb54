// Transfer list against the shipped device-library server: block list (normal and
// program-only), PLC address notation, download-list lines and value texts, and the
// download-exclusion rules.
#include "serverlink_fixture.h"

#include "devmodel/devicetype.h"
#include "devmodel/textfile.h"
#include "devmodel/transferlist.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <sstream>

namespace {

class TransferListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link.Connect(callproto::kDevLibName, testing_serverlink::ServerPath("Q90P"), 10000));
        auto ex = link.Lock();
        ex.PutText(0, "");
        ASSERT_EQ(ex.Call(ECallFn::LoadDescription, 3), 0);
        device.m_nType = 3;
        device.m_nOpVersion = 3;
        device.UpdateFamilyFlags();
        device.SetProtocolLayout();
    }
    void TearDown() override { link.Disconnect(); }

    std::vector<std::string> Lines(int format, int area, const std::vector<CDownloadItem>& items)
    {
        CTextFile file;
        EXPECT_TRUE(file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite));
        CTransferList::WriteDownloadList(file, &link, device, format, area, items);
        std::istringstream in(file.MemoryData());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }

    CServerLink link;
    CDeviceType device;
};

TEST_F(TransferListTest, NormalBlockListFollowsTheServer)
{
    // Q90P (qv90.fam): the whole packed value block 0, then its parts, the parameters
    // (block 1) and the programs (block 2).
    const auto blocks = CTransferList::BuildBlocks(link, {});
    ASSERT_EQ(blocks.size(), 3u);
    const int32_t expected[3][3] = {{0, 0x0040, 4416}, {1, 0x0040, 960}, {2, 0x0400, 3456}};
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].nBlock, expected[i][0]);
        EXPECT_EQ(blocks[i].nAddress, expected[i][1]);
        EXPECT_EQ(blocks[i].nLength, expected[i][2]);
    }
}

TEST_F(TransferListTest, ProgramOnlyEditionBlocks)
{
    // Q90P (qv90.fam): block 0 (0x0040, 4416 bytes) is the parameters of block 1 (0x0040,
    // 960 bytes) followed by the programs of block 2 (0x0400, 3456 bytes), whose first 128
    // bytes are one 8-byte record per program: program 3's is at 0x0410.
    const auto listed = [](const std::vector<CTransferBlock>& blocks) {
        std::vector<std::array<int32_t, 3>> l;
        for (const CTransferBlock& b : blocks)
            l.push_back({b.nBlock, b.nAddress, b.nLength});
        return l;
    };
    using Blocks = std::vector<std::array<int32_t, 3>>;

    CTransferList::CBlockOptions o;
    o.bProgramOnlyEdition = true;
    o.bProgramOnly = true;
    o.bForDownload = true;
    o.nCurProgram = 3;
    EXPECT_EQ(listed(CTransferList::BuildBlocks(link, o)), (Blocks{{1, 0, 0}, {2, 0x0410, 8}}));
    o.nCurProgram = 16;
    EXPECT_EQ(listed(CTransferList::BuildBlocks(link, o)), (Blocks{{1, 0, 0}, {2, 0x0478, 8}}))
        << "the last record ends where the segments begin";

    // Programs with their parameters keep block 1 as the server gives it; without
    // program-only transfers, or for an upload, block 2 is whole.
    o.bProgramWithParams = true;
    EXPECT_EQ(listed(CTransferList::BuildBlocks(link, o)), (Blocks{{1, 0x0040, 960}, {2, 0x0478, 8}}));
    o.bProgramOnly = false;
    EXPECT_EQ(listed(CTransferList::BuildBlocks(link, o)), (Blocks{{1, 0x0040, 960}, {2, 0x0400, 3456}}));
    o.bProgramOnly = true;
    o.bForDownload = false;
    EXPECT_EQ(listed(CTransferList::BuildBlocks(link, o)), (Blocks{{1, 0x0040, 960}, {2, 0x0400, 3456}}));
}

TEST_F(TransferListTest, AddressNotation)
{
    std::string text = "x";
    EXPECT_TRUE(CTransferList::FormatAddress(&link, 0, 1234, 2, text));
    EXPECT_EQ(text, "1234;2");
    // The PLC notations of the server: format 2 the byte offset in the data block (two
    // bytes a register) and the data block (the address's page); formats 1, 3 and 4 the
    // register, the page and the top byte.
    const struct
    {
        int format;
        uint32_t address;
        const char* text; // "" when the server refuses the address
    } cases[] = {
        {2, 1234, "0x09a4;0x00"},
        {2, 0x00037FFF, "0xfffe;0x03"},
        {2, 0x8000, ""},
        {2, 0x01000005, ""},
        {1, 1234, "0x4d2;0x00;0x00"},
        {3, 0x00020010, "0x10;0x02;0x00"},
        {4, 0x0102ABCD, "0xabcd;0x02;0x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.address));
        text = "x";
        EXPECT_EQ(CTransferList::FormatAddress(&link, c.format, c.address, 1, text), *c.text != 0);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(CTransferList::FormatAddress(nullptr, 2, 1, 1, text));
}

TEST_F(TransferListTest, DownloadListLines)
{
    // Layout of the type: mode register 1, integer areas from 0x2000, 0x4000 and 0x6000,
    // floats from 0x8000 at twice the register.
    CDownloadItem undefinedFloat;
    undefinedFloat.strName = "PArA_SetP_SP1";
    undefinedFloat.wRegister = 10;
    undefinedFloat.bFloat = true;
    undefinedFloat.bUndefined = true;
    CDownloadItem integer;
    integer.strName = "ConF_InP1_SEnS";
    integer.wRegister = 20;
    integer.nValue = -2; // written as the unsigned 16-bit word
    CDownloadItem text;
    text.strName = "ConF_Tool_Name";
    text.wRegister = 30;
    text.bString = true;
    text.nSize = 4;
    text.strValue = "A\xE4"
                    "Cd";

    const auto lines = Lines(0, 4, {undefinedFloat, integer, text});
    const std::vector<std::string> expected = {
        "Config;1;1;1",
        "PArA_SetP_SP1;32788;2;-32000.0",
        "ConF_InP1_SEnS;20;1;65534",
        "ConF_Tool_Name;30;1;16868", // 'A' 0xE4
        "ConF_Tool_Name;31;1;17252", // 'C' 'd'
        "Config;1;1;0",
    };
    EXPECT_EQ(lines, expected);

    // Areas 1 to 3 put floats at the integer-area bases, scaled; undefined is -32000.
    const char* const areaLines[] = {"PArA_SetP_SP1;8202;1;-32000", "PArA_SetP_SP1;16394;1;-32000",
                                     "PArA_SetP_SP1;24586;1;-32000"};
    for (int area = 1; area <= 3; ++area) {
        const auto l = Lines(0, area, {undefinedFloat});
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[1], areaLines[area - 1]);
    }
    // Area 0: the register itself.
    EXPECT_EQ(Lines(0, 0, {undefinedFloat})[1], "PArA_SetP_SP1;10;1;-32000");
    // The PLC notations: format 3 puts floats and integers at the float area; format 2
    // cannot give a byte offset past its 16 bits (the float area at 0x8000), so that line
    // is left out while the others stay.
    EXPECT_EQ(Lines(3, 4, {undefinedFloat, integer}),
              (std::vector<std::string>{"Config;0x01;0x00;0x00;1", "PArA_SetP_SP1;0x8014;0x00;0x00;-32000.0",
                                        "ConF_InP1_SEnS;0x8028;0x00;0x00;65534.0", "Config;0x01;0x00;0x00;0"}));
    EXPECT_EQ(
        Lines(2, 4, {undefinedFloat, integer}),
        (std::vector<std::string>{"Config;0x0002;0x00;1", "ConF_InP1_SEnS;0x0028;0x00;65534", "Config;0x0002;0x00;0"}));
}

TEST(TransferListValues, FloatTextsByArea)
{
    const struct
    {
        float value;
        bool undefined;
        int area;
        const char* text;
    } cases[] = {
        {2.5f, false, 0, "3"},
        {-2.5f, false, 0, "-3"},
        {1.25f, false, 1, "13"},
        {0.125f, false, 2, "13"},
        {1.0625f, false, 3, "1063"},
        {3.0f, false, 4, "3.0"},
        {0.5f, false, 4, "0.5"},
        {-1.5e6f, false, 4, "-1500000.0"},
        {7.0f, true, 2, "-32000"},
        {7.0f, true, 4, "-32000.0"},
        {5e9f, false, 0, "2147483647"},
        // Float bits from the server that are no number.
        {std::numeric_limits<float>::quiet_NaN(), false, 0, "0"},
        {-std::numeric_limits<float>::quiet_NaN(), false, 3, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTransferList::FloatText(c.value, c.undefined, c.area), c.text) << c.value << " area " << c.area;
}

TEST(TransferListValues, DownloadExclusionRules)
{
    CDeviceType standard;
    standard.m_nType = TYPE_QV90P;
    standard.UpdateFamilyFlags();
    ASSERT_TRUE(standard.m_bIsStandard);
    EXPECT_TRUE(CTransferList::IsCommParam(standard, "ConF_othr_Addr"));
    EXPECT_TRUE(CTransferList::IsCommParam(standard, "conf_othr_addr"));
    EXPECT_FALSE(CTransferList::IsCommParam(standard, "ConF_othr_EthAdrHH"));
    EXPECT_FALSE(CTransferList::IsCommParam(standard, "ConF_InP1_SEnS"));

    auto rule = [](int type, const char* name, bool available, bool option) {
        CDeviceType d;
        d.m_nType = type;
        d.UpdateFamilyFlags();
        return CTransferList::InputCorrectionRule(d, name, true, available, option, nullptr);
    };
    EXPECT_FALSE(rule(TYPE_LP45, "PArA_InP1_InL", true, false)) << "calibration of the LP45 follows the option";
    EXPECT_TRUE(rule(TYPE_LP45, "PArA_InP1_InL", true, true));
    EXPECT_FALSE(rule(TYPE_TX38, "PArA_InP3_OuH", true, false));
    EXPECT_TRUE(rule(TYPE_QV90P, "PArA_InP2_InH", true, false)) << "other types always transfer existing corrections";
    EXPECT_FALSE(rule(TYPE_QV90P, "PArA_InP2_InH", false, false));
    EXPECT_TRUE(rule(TYPE_QV90P, "PArA_SetP_SP1", true, false));
}

} // namespace
