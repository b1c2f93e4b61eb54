// The linearisation table's export and import through the document's commands: the exact
// file under a German locale, the values and the end of the table after a re-import, a
// file with moved header columns refused with the old values kept.
// of the Fy35.
#include <QDialog>

#include "common/scopedenv.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "mainwindowtest.h"

#include <fstream>
#include <iterator>

using namespace projecttest;

namespace {

// Returns the file byte for byte. A file that can't be opened gives an empty string, so it shows
// up as a mismatch in the caller's comparison.
std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps "\r\n" unconverted on every platform; the comparisons below include the
    // line ends.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drives the table through the same commands as the menu: the helpers change or read the entries
// directly, while Export and Import run the command with the file path already laid out in
// m_prompts.
class Linearisation : public MainWindowTest
{
protected:
    // The entry name is prefix + kind + number, e.g. "ConF_ohnE_Lin1_" + "In" + "2". The prefix
    // must end in an underscore here, whereas Point takes it at the start of the kind. A failed
    // ASSERT leaves only this helper, not the calling test.
    void SetPoint(CParamSet& set, const char* kind, int n, float value, bool bUndefined = false,
                  const std::string& prefix = "ConF_ohnE_Lin1_")
    {
        CParamEntry* e = set.FindEntry(prefix + kind + std::to_string(n));
        ASSERT_NE(e, nullptr) << kind << n;
        e->m_fValue = value;
        e->m_bUndefined = bUndefined ? 1 : 0;
    }
    static const CParamEntry& Point(const CParamSet& set, const std::string& prefix, const char* kind, int n)
    {
        // Stands in for an entry that isn't found; static because the function returns a reference
        // that must outlive the call.
        static CParamEntry none;
        const CParamEntry* e = set.FindEntry(prefix + kind + std::to_string(n));
        return e ? *e : none;
    }
    // An Fy35 project with the points (0, 100), (12.5, 250.5), (20, 300) and point 4 off.
    CVaskoraDoc* Fy35ThreePoints()
    {
        CVaskoraDoc* pDoc = NewProject(Device(TYPE_FY35));
        if (!pDoc || !pDoc->m_pParamSet)
            return nullptr;
        CParamSet& set = *pDoc->m_pParamSet;
        SetPoint(set, "In", 1, 0.0f);
        SetPoint(set, "Ou", 1, 100.0f);
        SetPoint(set, "In", 2, 12.5f);
        SetPoint(set, "Ou", 2, 250.5f);
        SetPoint(set, "In", 3, 20.0f);
        SetPoint(set, "Ou", 3, 300.0f);
        // The undefined flag on input 4 ends the table after three points, which is why the
        // expected export has three rows.
        SetPoint(set, "In", 4, -32000.0f, true);
        // As an edit leaves them: in the device-library server too.
        set.StoreValues();
        return pDoc;
    }
    // IsEnabled refreshes the command state first, so the check sees the document as it is now.
    void Export(const std::string& path)
    {
        m_prompts.m_strSavePath = path;
        ASSERT_TRUE(IsEnabled(32881));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(32881));
    }
    void Import(const std::string& path)
    {
        m_prompts.m_strOpenPath = path;
        // Cleared so that the tests can compare the whole list with the one message of this
        // import: 62861 where the values are taken, 62936 where the file is refused.
        m_prompts.m_ids.clear();
        ASSERT_TRUE(IsEnabled(32902));
        ASSERT_TRUE(m_pFrame->ExecuteCommand(32902));
    }
};

// Decimal comma, no trailing zeros, CRLF line ends, and the umlaut as the single byte FC rather
// than UTF-8.
constexpr const char* kThreePointsGerman = "%Vaskora Linearisierung%\r\n"
                                           "\r\n"
                                           "%BeginData%\r\n"
                                           "St\xFCtzpunkt;Eingangswert;Ausgangswert\r\n"
                                           "1;0;100\r\n"
                                           "2;12,5;250,5\r\n"
                                           "3;20;300\r\n"
                                           "%EndData%\r\n";

TEST_F(Linearisation, ExportUnderAGermanLocaleIsExactAndReimportRestoresTheTable)
{
    // In force before the project is made, so creation, export and import all run under it.
    CScopedEnv locale("LC_ALL", "de_DE.utf8");
    CVaskoraDoc* pDoc = Fy35ThreePoints();
    ASSERT_NE(pDoc, nullptr);
    const std::string file = Path("lin.csv");
    Export(file);
    EXPECT_EQ(ReadBytes(file), kThreePointsGerman);
    EXPECT_EQ(m_prompts.m_strSaveExt, "csv");

    // Other values, a defined point 4: the import brings the table back and ends it.
    CParamSet& set = *pDoc->m_pParamSet;
    // Each change tests something different: a wrong input, a wrong output, and a defined input 4
    // that would let the table run on past the three rows of the file.
    SetPoint(set, "In", 2, 7.0f);
    SetPoint(set, "Ou", 3, 1.0f);
    SetPoint(set, "In", 4, 60.0f);
    // Reset here so that the modified flag checked at the end can only come from the import.
    pDoc->SetModifiedFlag(false);
    Import(file);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62861}));
    const std::string prefix = "ConF_ohnE_Lin1";
    EXPECT_FLOAT_EQ(Point(set, prefix, "_In", 2).m_fValue, 12.5f);
    EXPECT_FLOAT_EQ(Point(set, prefix, "_Ou", 2).m_fValue, 250.5f);
    EXPECT_FLOAT_EQ(Point(set, prefix, "_Ou", 3).m_fValue, 300.0f);
    // Point 3 is the last row of the file and must stay defined; the end mark belongs on input 4.
    EXPECT_EQ(Point(set, prefix, "_In", 3).m_bUndefined, 0);
    EXPECT_EQ(Point(set, prefix, "_In", 4).m_bUndefined, 1) << "the end of the table";
    EXPECT_TRUE(pDoc->IsModified());
}

TEST_F(Linearisation, MovedHeaderColumnsAreRefusedAndTheValuesStay)
{
    CVaskoraDoc* pDoc = Fy35ThreePoints();
    ASSERT_NE(pDoc, nullptr);
    const std::string file = Path("moved.csv");
    std::string text = kThreePointsGerman;
    const std::string header = "St\xFCtzpunkt;Eingangswert;Ausgangswert";
    // One blank before "Eingangswert" is the only change to the header, and it is enough for a
    // refusal.
    text.replace(text.find(header), header.size(), "St\xFCtzpunkt; Eingangswert;Ausgangswert");
    const size_t at = text.find("2;12,5;250,5");
    // The row gets other numbers too; with the original 12,5 and 250,5 the checks below would pass
    // even if the file had been imported. 12 is the length of the replaced row.
    text.replace(at, 12, "2;99;99");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // Import reads it.
    std::ofstream(file, std::ios::binary) << text;
    Import(file);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62936}));
    const CParamSet& set = *pDoc->m_pParamSet;
    EXPECT_FLOAT_EQ(Point(set, "ConF_ohnE_Lin1", "_In", 2).m_fValue, 12.5f);
    EXPECT_FLOAT_EQ(Point(set, "ConF_ohnE_Lin1", "_Ou", 2).m_fValue, 250.5f);
}

TEST_F(Linearisation, CommaAndDoubleSemicolonsAreReadAndABrokenPointRestores)
{
    CVaskoraDoc* pDoc = Fy35ThreePoints();
    ASSERT_NE(pDoc, nullptr);
    const std::string good = Path("good.csv");
    // Also differs from an exported file in its bare "\n" line ends, the missing blank line after
    // the title and the extra one before the end mark.
    std::ofstream(good, std::ios::binary) << "%Vaskora Linearisierung%\n%BeginData%\n"
                                             "St\xFCtzpunkt;;;Eingangswert;;;Ausgangswert\n"
                                             "1;;;1,5;;;2\n2;3;4\n\n%EndData%\n";
    Import(good);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62861}));
    const CParamSet& set = *pDoc->m_pParamSet;
    EXPECT_FLOAT_EQ(Point(set, "ConF_ohnE_Lin1", "_In", 1).m_fValue, 1.5f);
    // The file has two rows, so input 3, which held 20, becomes the end of the table.
    EXPECT_EQ(Point(set, "ConF_ohnE_Lin1", "_In", 3).m_bUndefined, 1);

    const std::string broken = Path("broken.csv");
    // Row 1 is valid and only row 2 fails, so a reader that stored row by row would leave 5 in
    // input 1. The expected 1.5 is the value of the previous import.
    std::ofstream(broken, std::ios::binary) << "%Vaskora Linearisierung%\n%BeginData%\n"
                                               "St\xFCtzpunkt;Eingangswert;Ausgangswert\n"
                                               "1;5;6\n2;x;4\n%EndData%\n";
    Import(broken);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62936}));
    EXPECT_FLOAT_EQ(Point(set, "ConF_ohnE_Lin1", "_In", 1).m_fValue, 1.5f);
}

// A Qv90 keeps its table in the tool entries: seven points and the input after them, the
// end of a full table. The same file format travels both ways.
TEST_F(Linearisation, AQv90UsesItsToolTableBothWays)
{
    CScopedEnv locale("LC_ALL", "de_DE.utf8");
    CVaskoraDoc* pDoc = NewProject(Device(TYPE_QV90));
    ASSERT_TRUE(pDoc && pDoc->m_pParamSet);
    CParamSet& set = *pDoc->m_pParamSet;
    ASSERT_FALSE(set.m_Device.m_bIsSintaLine);
    // The entry names used for the Fy35 don't exist on this device, so the values below can only
    // travel through the tool entries.
    EXPECT_EQ(set.FindEntry("ConF_ohnE_Lin1_In1"), nullptr);
    const std::string prefix = "ConF_Tool_Lin1";
    const std::string tool = prefix + "_";
    EXPECT_EQ(Point(set, prefix, "_In", 1).m_bUndefined, 1) << "a new table is empty";
    SetPoint(set, "In", 1, 0.0f, false, tool);
    SetPoint(set, "Ou", 1, 100.0f, false, tool);
    SetPoint(set, "In", 2, 12.5f, false, tool);
    SetPoint(set, "Ou", 2, 250.5f, false, tool);
    SetPoint(set, "In", 3, 20.0f, false, tool);
    SetPoint(set, "Ou", 3, 300.0f, false, tool);
    set.StoreValues();
    const std::string file = Path("qv90.csv");
    Export(file);
    EXPECT_EQ(ReadBytes(file), kThreePointsGerman);

    SetPoint(set, "In", 2, 7.0f, false, tool);
    SetPoint(set, "In", 4, 60.0f, false, tool);
    Import(file);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62861}));
    EXPECT_FLOAT_EQ(Point(set, prefix, "_In", 2).m_fValue, 12.5f);
    EXPECT_FLOAT_EQ(Point(set, prefix, "_Ou", 3).m_fValue, 300.0f);
    EXPECT_EQ(Point(set, prefix, "_In", 4).m_bUndefined, 1) << "the end of the table";

    // A full table: seven points, the eighth input marks the end.
    std::string full = "%Vaskora Linearisierung%\r\n\r\n%BeginData%\r\nSt\xFCtzpunkt;Eingangswert;Ausgangswert\r\n";
    // Rows "1;10;100" to "7;70;700"; whole numbers, so the text is the same with either decimal
    // separator.
    for (int n = 1; n <= 7; ++n)
        full += std::to_string(n) + ";" + std::to_string(10 * n) + ";" + std::to_string(100 * n) + "\r\n";
    full += "%EndData%\r\n";
    const std::string seven = Path("seven.csv");
    std::ofstream(seven, std::ios::binary) << full;
    Import(seven);
    EXPECT_EQ(m_prompts.m_ids, std::vector<unsigned>({62861}));
    EXPECT_FLOAT_EQ(Point(set, prefix, "_In", 7).m_fValue, 70.0f);
    EXPECT_FLOAT_EQ(Point(set, prefix, "_Ou", 7).m_fValue, 700.0f);
    // Input 8 exists although there is no eighth point.
    EXPECT_EQ(Point(set, prefix, "_In", 8).m_bUndefined, 1);
    const std::string again = Path("again.csv");
    Export(again);
    // Comparing the bytes covers all seven rows, of which only the last was checked by value.
    EXPECT_EQ(ReadBytes(again), full);
}

} // namespace
