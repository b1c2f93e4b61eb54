// The process-data map of a Sinta coupler from the document: the exact file for the
// family's three modules (an "SN40" code, a "JR58" code and another, float modules in the
// float area), and an empty file for a coupler without modules. The command waits for
// the online connection.
#include <QDialog>

#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "mainwindowtest.h"
#include "platform/numtext.h"

#include <fstream>
#include <iterator>

using namespace projecttest;

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(unsigned value)
{
    return "0x" + platform::FormatHex(value, 1);
}

class CouplerMap : public MainWindowTest
{
};

TEST_F(CouplerMap, ThreeModulesInTheirCodeFormsAndTheFloatArea)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_SN40_C2));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(pDoc->m_pParamSet, nullptr);
    EXPECT_FALSE(IsEnabled(33041)) << "offline";
    // A UJ40, a UJ36 and a UJ42 in slots 1 to 3.
    const int codes[] = {40, 36, 42};
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_Modl_HWTp", static_cast<float>(codes[i - 1]), i));
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_Cplr_MCnt", 3.0f));
    const unsigned base = pDoc->m_pParamSet->m_Device.m_wLayout[LW_FLOAT_BASE];
    ASSERT_NE(base, 0u);
    m_prompts.m_strSavePath = Path("map.csv");
    pDoc->OnExportCouplerMap();
    EXPECT_EQ(m_prompts.m_strSaveExt, "csv");
    CLocString header;
    header.LoadRes(63016);
    const std::string expected = std::string(header) + "\n" +
                                 "0;Systemstatus;Int;0x01;3;0;0\n"
                                 "1;SN 400;Real;" +
                                 Hex(base + 2 * 0x0100) +
                                 ";4;0;0\n"
                                 "2;SN 460;Int;0x1010;3;0x1410;2\n"
                                 "3;JR5842;Real;" +
                                 Hex(base + 2 * 0x0120) + ";2;0;0\n";
    EXPECT_EQ(ReadBytes(Path("map.csv")), expected);
}

TEST_F(CouplerMap, NoModulesGiveAnEmptyFile)
{
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_SN40_C2));
    ASSERT_NE(pDoc, nullptr);
    ASSERT_TRUE(pDoc->m_pParamSet->SetValue("ConF_Cplr_MCnt", 0.0f));
    m_prompts.m_strSavePath = Path("empty.csv");
    pDoc->OnExportCouplerMap();
    ASSERT_TRUE(fs::exists(Path("empty.csv")));
    EXPECT_EQ(ReadBytes(Path("empty.csv")), "");
}

} // namespace
