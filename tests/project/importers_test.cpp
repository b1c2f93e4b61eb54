// The ".e80" and ".edw" importers: files written by the fixture writers from the file
// tables, read back record by record, cut short and made hostile; the transfer of their
// values into the parameter sets of the shipped QV800/QV816 and FY45 support through the
// real device-library servers.
#include "common/testpaths.h"
#include "common/importfixtures.h"
#include "common/optionsguard.h"
#include "common/shippeddevice.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/supporttable.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "project/e80import.h"
#include "project/edwimport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace importfixtures;

namespace {

int InstalledServerVersion(int type, int version)
{
    const supporttable::SSupportStems* s = supporttable::FindStems(type);
    if (!s || !s->pszDevServer || !s->pszDesc)
        return 0;
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    for (int v = version ? version : 16; v >= (version ? version : 1); --v) {
        const std::string vv = (v < 10 ? "0" : "") + std::to_string(v);
        if (fs::exists(bin / ("DT" + std::string(s->pszDevServer) + vv + ".vkl")) &&
            fs::exists(bin / ("MT" + std::string(s->pszDesc) + vv + ".vkm")))
            return v;
    }
    return 0;
}

class ImporterTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options;
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        // The FY45 belongs to no family the default edition looks for: the program folder
        // answers which versions are installed.
        CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
    }
    static void TearDownTestSuite() { CDeviceType::SetSupportVersionLookup(nullptr); }
    static void OpenSet(CParamSet& set, int type, int bus = -1)
    {
        set.m_Device = testutil::ShippedDevice(type, bus);
        ASSERT_NE(set.m_Device.m_nOpVersion, 0) << "no support for type " << type;
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        set.UpdateAvailability();
    }
    static const CE80ParamRecord* Record(const CE80Import& imp, const std::string& name)
    {
        for (const CE80ParamRecord& r : imp.m_records)
            if (r.m_strName == name)
                return &r;
        return nullptr;
    }
};

// ---- ".e80": the file read back ---------------------------------------------------------

struct SE80Case
{
    uint16_t nVersion;
    uint16_t nVariant;
    const char* pszTool;
    ETextForm form;
};

class E80ReadTest : public ImporterTest, public ::testing::WithParamInterface<SE80Case>
{
};

// Every record the file holds comes back with its values, every other one stays empty:
// the reader keeps step with the writer across versions, variants and text forms.
TEST_P(E80ReadTest, RecordsComeBackInStep)
{
    const SE80Case& c = GetParam();
    SE80File f;
    f.nFileVersion = c.nVersion;
    f.nVariant = c.nVariant;
    f.strToolVersion = c.pszTool;
    f.textForm = c.form;
    const std::vector<uint8_t> bytes = MakeE80(f);
    CE80Import imp;
    ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(imp.m_strHeaderTexts[0], c.pszTool);
    EXPECT_EQ(imp.m_strHeaderTexts[99], "header 100");
    EXPECT_EQ(imp.m_nFileVersion, c.nVersion);
    const std::vector<SE80Record> list = E80Records();
    ASSERT_EQ(imp.m_records.size(), list.size());
    size_t nPresent = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const CE80ParamRecord& r = imp.m_records[i];
        ASSERT_EQ(r.m_strName, list[i].strName) << i;
        EXPECT_EQ(r.m_nKind, list[i].nKind) << r.m_strName;
        const bool bPresent = f.IsPresent(list[i]) && list[i].nKind != 0;
        const SE80Value v = bPresent ? SE80File::SeedValue(i) : SE80Value{0, 0, 0, ""};
        const int k = list[i].nKind;
        if (k == 8 || k == 9) {
            EXPECT_EQ(r.m_strText, bPresent ? v.strText : "") << r.m_strName;
        } else {
            EXPECT_EQ(r.m_nValue16, (k == 3 || k == 7 || k == 11) ? 0 : v.nValue16) << r.m_strName;
            EXPECT_EQ(r.m_nValue32, (k == 3 || k == 7 || k == 11) ? v.nValue32 : 0u) << r.m_strName;
        }
        nPresent += bPresent;
    }
    EXPECT_GT(nPresent, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    VersionsVariantsForms, E80ReadTest,
    ::testing::Values(SE80Case{5, 1, "3.3.101", ETextForm::Byte}, SE80Case{2, 1, "3.3.101", ETextForm::Byte},
                      SE80Case{2, 0, "3.3.101", ETextForm::Word}, SE80Case{5, 0, "3.3.101", ETextForm::DWord},
                      SE80Case{3, 2, "3.3.101", ETextForm::Wide}, SE80Case{4, 1, "3.3.100 Beta", ETextForm::Byte},
                      SE80Case{5, 0, "3.3.100 Beta", ETextForm::Wide}));

// A version-2 file lacks the records of minimum version 3 and 5; a variant-1 file lacks
// the group-17 bus lists unless its tool is "3.3.100 Beta".
TEST_F(ImporterTest, E80VersionAndGroupRules)
{
    struct SRow
    {
        uint16_t nVersion, nVariant;
        const char* pszTool;
        const char* pszName;
        bool bPresent;
    };
    const SRow rows[] = {
        {2, 1, "3.3.101", "c904_3", false},   {2, 1, "3.3.101", "c151_1", false},
        {2, 1, "3.3.101", "x0.1", false},     {2, 1, "3.3.101", "c904_1", true},
        {3, 1, "3.3.101", "c151_1", true},    {3, 1, "3.3.101", "c904_3", false},
        {5, 1, "3.3.101", "x0.16", true},     {5, 1, "3.3.101", "bus_read1", false},
        {5, 1, "3.3.101", "bus_write64", false}, {5, 1, "3.3.101", "bus_read8161", true},
        {5, 0, "3.3.101", "bus_read1", true}, {5, 0, "3.3.101", "bus_read8161", false},
        {5, 1, "3.3.100 Beta", "bus_read1", true}, {5, 2, "3.3.101", "bus_read1", true},
        {5, 2, "3.3.101", "bus_write81664", true},
    };
    for (const SRow& row : rows) {
        SE80File f;
        f.nFileVersion = row.nVersion;
        f.nVariant = row.nVariant;
        f.strToolVersion = row.pszTool;
        f.values[row.pszName] = SE80Value{0x1234, std::bit_cast<uint32_t>(12.5f), 0x0001, ""};
        const std::vector<uint8_t> bytes = MakeE80(f);
        CE80Import imp;
        ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1) << row.pszName;
        const CE80ParamRecord* r = Record(imp, row.pszName);
        ASSERT_NE(r, nullptr) << row.pszName;
        const bool bRead = r->m_nValue16 == 0x1234 || r->m_nValue32 == std::bit_cast<uint32_t>(12.5f);
        EXPECT_EQ(bRead, row.bPresent) << row.pszName << " version " << row.nVersion << " variant " << row.nVariant;
    }
}

// The descriptor: type 14 for any variant but 0; version, bus and output option from the
// header.
TEST_F(ImporterTest, E80DescriptorByVariant)
{
    for (uint16_t variant : {0, 1, 2}) {
        SE80File f;
        f.nVariant = variant;
        f.nFileVersion = 3;
        f.nBus = 6;
        f.nOutput = 2;
        const std::vector<uint8_t> bytes = MakeE80(f);
        CE80Import imp;
        ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
        EXPECT_EQ(imp.m_device.m_nType, variant == 0 ? TYPE_QV800 : TYPE_QV816);
        EXPECT_EQ(imp.m_device.m_nOpVersion, 3);
        EXPECT_EQ(imp.m_device.m_nBus, 6);
        EXPECT_EQ(imp.m_device.m_nOutput, 2);
        EXPECT_FALSE(imp.m_device.m_strHwCode.empty());
    }
}

// ---- ".e80": cut short and hostile ------------------------------------------------------

// Every cut of a whole file is refused, and the importer keeps what it read before.
TEST_F(ImporterTest, E80EveryTruncationIsRefusedAndLeavesTheImporter)
{
    SE80File before;
    before.nVariant = 0;
    before.values["par_w0.1"] = SE80Value{0, std::bit_cast<uint32_t>(42.5f), 0, ""};
    const std::vector<uint8_t> first = MakeE80(before);
    SE80File f;
    f.nVariant = 1;
    f.textForm = ETextForm::Wide;
    const std::vector<uint8_t> bytes = MakeE80(f);
    CE80Import imp;
    ASSERT_EQ(imp.ImportBytes(first.data(), first.size()), 1);
    for (size_t n = 0; n < bytes.size(); n += (n < 2000 ? 1 : 7)) {
        ASSERT_EQ(imp.ImportBytes(bytes.data(), n), 0) << n;
        ASSERT_EQ(imp.m_device.m_nType, TYPE_QV800) << n;
        ASSERT_EQ(Record(imp, "par_w0.1")->m_nValue32, std::bit_cast<uint32_t>(42.5f)) << n;
    }
    EXPECT_EQ(imp.ImportBytes(bytes.data(), bytes.size() - 1), 0);
    EXPECT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(imp.m_device.m_nType, TYPE_QV816);
}

// Text lengths up to 32 bits are bounded by the bytes left: a huge announced length is a
// malformed file, not an allocation.
TEST_F(ImporterTest, E80TextLengthsAreBoundedByTheBytesLeft)
{
    const std::vector<std::vector<uint8_t>> lengths = {
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}, // 32-bit form
        {0xFF, 0xFD, 0xFF},                         // 16-bit form
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, // wide, 32-bit length
        {0xC8},                                     // one byte, 200
    };
    for (const auto& prefix : lengths) {
        std::vector<uint8_t> bytes(24, 0);
        bytes.insert(bytes.end(), prefix.begin(), prefix.end());
        bytes.resize(bytes.size() + 64, 'x');
        CE80Import imp;
        EXPECT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 0);
        EXPECT_TRUE(imp.m_records.empty());
    }
}

TEST_F(ImporterTest, E80FileThatCannotBeOpenedIsRefused)
{
    CE80Import imp;
    EXPECT_EQ(imp.Import("/nonexistent/none.e80"), 0);
}

// ---- ".e80": the values in a new device -------------------------------------------------

// The values reach the entries and the server; the undefined flag travels with them. A
// fieldbus record keeps its two words as unsigned halves (low 0x9000, high 2).
TEST_F(ImporterTest, E80TransferIntoQv816)
{
    SE80File f;
    f.nVariant = 1;
    f.values["par_w0.3"] = SE80Value{0, std::bit_cast<uint32_t>(123.5f), 0, ""};
    f.values["par_lim_l.16"] = SE80Value{0, std::bit_cast<uint32_t>(-20.0f), 0, ""};
    f.values["par_lim_h.2"] = SE80Value{0, std::bit_cast<uint32_t>(0.0f), 1, ""};
    f.values["bus_read8161"] = SE80Value{0x9000, 0, 2, ""};
    const std::vector<uint8_t> bytes = MakeE80(f);
    CE80Import imp;
    ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(Record(imp, "bus_read8161")->m_nValue16, 0x9000);
    EXPECT_EQ(Record(imp, "bus_read8161")->m_nWord2, 2);

    CParamSet set;
    OpenSet(set, TYPE_QV816, 0);
    imp.TransferTo(set);
    ASSERT_NE(set.FindEntry("par_w0.3"), nullptr);
    EXPECT_FLOAT_EQ(set.FindEntry("par_w0.3")->m_fValue, 123.5f);
    EXPECT_FLOAT_EQ(set.FindEntry("par_lim_l.16")->m_fValue, -20.0f);
    EXPECT_EQ(set.FindEntry("par_lim_l.16")->m_bUndefined, 0);
    EXPECT_EQ(set.FindEntry("par_lim_h.2")->m_bUndefined, 1);
    // The server holds what the entries show.
    CParamEntry* w0 = set.FindEntry("par_w0.3");
    w0->m_fValue = 0;
    ASSERT_TRUE(w0->Read());
    EXPECT_FLOAT_EQ(w0->m_fValue, 123.5f);
}

// The heating-current measurement is a record of the device, not of a channel: it reaches
// the QV800's one setting and the server, and an eight-channel file leaves every channel's
// settings as they were.
TEST_F(ImporterTest, E80HeatingCurrentSwitchReachesTheDevicesSetting)
{
    SE80File f;
    f.nVariant = 0;
    f.values["c151_4"] = SE80Value{1, 0, 0, ""};
    const std::vector<uint8_t> bytes = MakeE80(f);
    CE80Import imp;
    ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
    ASSERT_NE(Record(imp, "c151_4"), nullptr);
    EXPECT_EQ(Record(imp, "c151_4")->m_nChannel, 0);
    CParamSet set;
    OpenSet(set, TYPE_QV800, 0);
    CParamEntry* measured = set.FindEntry("c151_4");
    ASSERT_NE(measured, nullptr);
    ASSERT_EQ(measured->m_nValue, 0) << "off until the file switches it on";
    imp.TransferTo(set);
    EXPECT_EQ(measured->m_nValue, 1);
    EXPECT_EQ(measured->m_bUndefined, 0);
    // The server holds what the entry shows.
    measured->m_nValue = 0;
    ASSERT_TRUE(measured->Read());
    EXPECT_EQ(measured->m_nValue, 1);
}

// An eight-channel file reads the records of channels 9 to 16 but never writes them, not
// even into a set that has those channels.
TEST_F(ImporterTest, E80EightChannelFileLeavesChannelsNineToSixteen)
{
    SE80File f;
    f.nVariant = 0;
    f.values["par_w0.8"] = SE80Value{0, std::bit_cast<uint32_t>(88.0f), 0, ""};
    f.values["par_w0.9"] = SE80Value{0, std::bit_cast<uint32_t>(99.0f), 0, ""};
    const std::vector<uint8_t> bytes = MakeE80(f);
    CE80Import imp;
    ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(Record(imp, "par_w0.9")->m_nValue32, std::bit_cast<uint32_t>(99.0f));
    CParamSet set;
    OpenSet(set, TYPE_QV816, 0);
    const float before = set.FindEntry("par_w0.9")->m_fValue;
    imp.TransferTo(set);
    EXPECT_FLOAT_EQ(set.FindEntry("par_w0.8")->m_fValue, 88.0f);
    EXPECT_FLOAT_EQ(set.FindEntry("par_w0.9")->m_fValue, before);
}

// ---- ".e80": every record has its entry ------------------------------------------------

// The progress log (sink 0) while a test runs, with the English texts.
class CE80Log
{
public:
    CE80Log()
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        platform::SetProgressSink(0, &m_sink);
    }
    ~CE80Log()
    {
        platform::SetProgressSink(0, nullptr);
        SetResourceModule(nullptr);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(m_sink.GetLog());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string Text(unsigned nId, std::initializer_list<CFormatArg> args)
    {
        CLocString s;
        EXPECT_TRUE(s.FormatResList(nId, args)) << nId;
        return s;
    }

private:
    platform::CConsoleProgressSink m_sink;
};

// A whole file of each type and version, written from the file table: every record the
// file holds that belongs to the device's channels has its entry in the shipped family and
// arrives there (floats as floats, words as signed words, a fieldbus slot through the
// server's conversion of its two words); nothing is logged as left out. The VN816 takes a
// sixteen-channel file on the QV816's data.
TEST_F(ImporterTest, E80WholeFileOfEachTypeAndVersionLeavesNoRecordWithoutEntry)
{
    struct SCase
    {
        uint16_t nVariant;
        uint16_t nVersion;
        int nType;
    };
    const SCase cases[] = {{0, 1, TYPE_QV800}, {0, 2, TYPE_QV800}, {1, 1, TYPE_QV816},
                           {1, 2, TYPE_QV816}, {1, 1, TYPE_VN816}, {1, 2, TYPE_VN816}};
    const std::vector<SE80Record> list = E80Records();
    for (const SCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.nType) + " version " + std::to_string(c.nVersion));
        SE80File f;
        f.nVariant = c.nVariant;
        f.nFileVersion = c.nVersion;
        // A fieldbus slot holds a setting and its complement (first word the high half).
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].strName.rfind("bus_", 0) == 0) {
                const uint16_t setting = static_cast<uint16_t>(100 + i % 1000);
                f.values[list[i].strName] = SE80Value{static_cast<uint16_t>(~setting), 0, setting, ""};
            }
        const std::vector<uint8_t> bytes = MakeE80(f);
        CE80Import imp;
        ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
        ASSERT_EQ(imp.m_device.m_nType, c.nVariant == 0 ? TYPE_QV800 : TYPE_QV816);

        CParamSet set;
        set.m_Device = testutil::ShippedDevice(c.nType, 0);
        set.m_Device.m_nOpVersion = c.nVersion;
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        const CE80Log log;
        EXPECT_EQ(imp.TransferTo(set), 0);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{});

        const int channels = c.nVariant == 0 ? 8 : 16;
        int checked = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const SE80Record& r = list[i];
            if (r.nKind == 0 || r.nChannel > channels || !f.IsPresent(r))
                continue;
            const CParamEntry* e = set.FindEntry(r.strName);
            if (!e) {
                ADD_FAILURE() << r.strName << " has no entry";
                continue;
            }
            const auto it = f.values.find(r.strName);
            const SE80Value v = it != f.values.end() ? it->second : SE80File::SeedValue(i);
            if (r.strName.rfind("bus_", 0) == 0)
                EXPECT_EQ(e->m_nValue, v.nWord2) << r.strName;
            else if (e->m_bFloat)
                EXPECT_EQ(std::bit_cast<uint32_t>(e->m_fValue), v.nValue32) << r.strName;
            else
                EXPECT_EQ(e->m_nValue, static_cast<int16_t>(v.nValue16)) << r.strName;
            ++checked;
        }
        // Every kind of record was among them: of the device 21 settings and the setpoint
        // correction, the 128 slots of the type's fieldbus lists, of each channel 32
        // configuration digits and 53 settings (a file of these versions has none of the
        // records from version 3 or 5 on).
        EXPECT_EQ(checked, 22 + 128 + 85 * channels);
    }
}

// A record the file holds without an entry in the set is named in the log, one line a
// record in file order, at most twenty; the rest are counted in one line. Records the file
// does not hold are no loss and not named.
TEST_F(ImporterTest, E80RecordsWithoutEntryAreNamedInTheLog)
{
    const std::vector<SE80Record> list = E80Records();
    CParamSet set;
    set.m_Device = testutil::ShippedDevice(TYPE_QV800, 0);
    set.m_Device.m_nOpVersion = 2;
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    set.SendDeviceIdentity(set.m_Device, true);

    // Version 3 adds one record, a setting of the heating-current measurement that the
    // family's versions have no entry for: one line, no count.
    {
        SE80File f;
        f.nVariant = 0;
        f.nFileVersion = 3;
        const std::vector<uint8_t> bytes = MakeE80(f);
        CE80Import imp;
        ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
        const CE80Log log;
        EXPECT_EQ(imp.TransferTo(set), 1);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{CE80Log::Text(CE80Import::kRecordWithoutEntryText, {"c151_1"})});
    }
    // The tool's beta version wrote the sixteen-channel device's fieldbus lists into an
    // eight-channel file as well: 128 records the QV800 has no entries for.
    {
        SE80File f;
        f.nVariant = 0;
        f.nFileVersion = 2;
        f.strToolVersion = "3.3.100 Beta";
        f.values["par_w0.4"] = SE80Value{0, std::bit_cast<uint32_t>(44.5f), 0, ""};
        const std::vector<uint8_t> bytes = MakeE80(f);
        CE80Import imp;
        ASSERT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 1);
        const CE80Log log;
        std::vector<std::string> expected;
        int unknown = 0;
        for (const SE80Record& r : list)
            if (r.nGroup == 18 && ++unknown <= 20)
                expected.push_back(CE80Log::Text(CE80Import::kRecordWithoutEntryText, {r.strName}));
        ASSERT_EQ(unknown, 128);
        expected.push_back(CE80Log::Text(CE80Import::kMoreRecordsWithoutEntryText, {108, 128}));
        EXPECT_EQ(imp.TransferTo(set), 128);
        EXPECT_EQ(log.Lines(), expected);
        EXPECT_NE(expected.front().find("bus_read8161"), std::string::npos) << expected.front();
        // The records that have entries were taken all the same.
        EXPECT_FLOAT_EQ(set.FindEntry("par_w0.4")->m_fValue, 44.5f);
    }
}

// ---- ".edw" -----------------------------------------------------------------------------

class EdwTest : public ImporterTest
{
protected:
    // A plausible record: kind 1, code 2, layout 2, limits on, four points.
    static CEdwRecord Plain()
    {
        CEdwRecord r;
        r.Text(edw::kName, "Oven").Text(edw::kVersion, "2.1").Text(edw::kUser, "Ina").Text(edw::kDescription, "Zone 3");
        r.I16(edw::kLayout, 2).I16(edw::kInputKind, 1).I16(edw::kInputCode, 2).I16(edw::kUnit, 1);
        r.I16(edw::kOut3Fail, 1).I16(edw::kOut1Function, 3).I16(edw::kOut3Type, 2).I16(edw::kOut1Action, 0);
        r.I16(edw::kFrequency, 1).I16(edw::kLinearisation, 3).I16(edw::kFunction, 2);
        r.Double(edw::kOut0, 4.5).Double(edw::kOut1, 95.5).Double(edw::kInL, 1).Double(edw::kInH, 99);
        r.Double(edw::kOuL, 2).Double(edw::kOuH, 98).Double(edw::kLimL, -5).I16(edw::kLimLOn, 1);
        r.Double(edw::kLimH, 250).I16(edw::kLimHOn, 1).Double(edw::kHys, 2.5).Double(edw::kDel, 7);
        r.Double(edw::kTf, 1.5).Double(edw::kBf, 3).Double(edw::kEtc, 21).I16(edw::kDp, 1).I16(edw::kPoints, 4);
        for (int i = 0; i < 9; ++i)
            r.Double(edw::kLinIn + 8 * i, 10.0 * (i + 1)).Double(edw::kLinOut + 8 * i, 100.0 * (i + 1));
        r.Double(edw::kPassword, 4711).I16(edw::kPasswordSet, 1);
        return r;
    }
    static bool Import(CEdwImport& imp, const std::vector<uint8_t>& bytes)
    {
        return imp.ImportBytes(bytes.data(), bytes.size()) == 1;
    }
    static double Value(CParamSet& set, const char* name)
    {
        const CParamEntry* e = set.FindEntry(name);
        EXPECT_NE(e, nullptr) << name;
        if (!e)
            return std::nan("");
        return e->m_bUndefined ? -32000.0 : set.GetValue(name);
    }
};

TEST_F(EdwTest, OnlyTheTwoRecordSizesAreRead)
{
    const std::vector<uint8_t> whole = Plain().Bytes();
    for (size_t n : {0ul, 1631ul, 1633ul, 3799ul, 3801ul}) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::min(n, whole.size()));
        bytes.resize(n, 0);
        CEdwImport imp;
        EXPECT_EQ(imp.ImportBytes(bytes.data(), bytes.size()), 0) << n;
        const fs::path file = fs::path(::testing::TempDir()) / "size.edw";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_EQ(imp.Import(file.string()), 0) << n;
    }
    CEdwImport imp;
    const fs::path file = fs::path(::testing::TempDir()) / "whole.edw";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), whole.size());
    ASSERT_EQ(imp.Import(file.string()), 1);
    EXPECT_TRUE(imp.m_bCurrentLayout);
    EXPECT_EQ(imp.m_device.m_nType, TYPE_FY45);
    const std::vector<uint8_t> older = Plain().Older();
    ASSERT_TRUE(Import(imp, older));
    EXPECT_TRUE(imp.m_bOlderLayout);
    EXPECT_FALSE(imp.m_bCurrentLayout);
}

// The whole mapping of a current-layout record onto the FY45's keys.
TEST_F(EdwTest, CurrentLayoutMapsOntoTheKeys)
{
    CEdwImport imp;
    ASSERT_TRUE(Import(imp, Plain().Bytes()));
    CParamSet set;
    OpenSet(set, TYPE_FY45);
    imp.TransferTo(set);
    EXPECT_EQ(set.m_strName, "Oven");
    EXPECT_EQ(set.m_strVersion, "2.1");
    EXPECT_EQ(set.m_strUser, "Ina");
    EXPECT_EQ(set.m_strDescription, "Zone 3");
    const std::vector<std::pair<const char*, double>> expected = {
        {"ConF_InP1_StYP", 2},  {"ConF_othr_Unit", 2},   {"ConF_Out3_OFail", 1},  {"ConF_Out1_FAi1", 0},
        {"ConF_Lim_Fcn1", 1},   {"ConF_Out3_OtYP", 3},   {"ConF_Out1_OAct", 1},   {"ConF_othr_FrEq", 1},
        {"ConF_InP1_SLin", 0},  {"ConF_InP1_Corr", 3},   {"ConF_Func_Fnc2", 2},   {"ConF_Func_Fnc3", 0},
        {"ConF_Out3_Out0", 4.5}, {"ConF_Out3_Out1", 95.5}, {"ConF_othr_dP", 1},   {"ConF_ohnE_Password", 4711},
        {"ConF_ohnE_Lin1_In1", 10}, {"ConF_ohnE_Lin1_In4", 40}, {"ConF_ohnE_Lin1_In5", -32000},
        {"ConF_ohnE_Lin1_In9", 90}, {"ConF_ohnE_Lin1_In10", -32000}, {"ConF_ohnE_Lin1_Ou9", 900},
        {"PArA_InP1_Etc", 21},  {"PArA_InP1_InL", 1},    {"PArA_InP1_InH", 99},   {"PArA_InP1_OuL", 2},
        {"PArA_InP1_OuH", 98},  {"PArA_Lim_L", -5},      {"PArA_Lim_H", 250},     {"PArA_Lim_HYS", 2.5},
        {"PArA_Lim_dEL", 7},    {"PArA_InP1_tF", 1.5},   {"PArA_InP1_bF", 3},
    };
    for (const auto& [name, value] : expected)
        EXPECT_NEAR(Value(set, name), value, 1e-4) << name;
}

// Unusual records and the faults mended in the importer, one record change each.
struct SEdwCase
{
    const char* pszWhat;
    void (*change)(CEdwRecord&);
    bool bOlder;
    const char* pszName;
    double value; // NAN: the entry keeps the set's default
};

class EdwCaseTest : public EdwTest, public ::testing::WithParamInterface<SEdwCase>
{
};

TEST_P(EdwCaseTest, Maps)
{
    const SEdwCase& c = GetParam();
    CEdwRecord r = Plain();
    c.change(r);
    CEdwImport imp;
    ASSERT_TRUE(Import(imp, c.bOlder ? r.Older() : r.Bytes()));
    CParamSet fresh;
    OpenSet(fresh, TYPE_FY45);
    const double defaultValue = Value(fresh, c.pszName);
    CParamSet set;
    OpenSet(set, TYPE_FY45);
    imp.TransferTo(set);
    EXPECT_NEAR(Value(set, c.pszName), std::isnan(c.value) ? defaultValue : c.value, 1e-4) << c.pszWhat;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCasesAndFaults, EdwCaseTest,
    ::testing::Values(
        SEdwCase{"older layout: password off", [](CEdwRecord&) {}, true, "ConF_ohnE_Password", -32000},
        SEdwCase{"older layout: limit moved", [](CEdwRecord&) {}, true, "PArA_Lim_H", 250},
        SEdwCase{"older layout: points moved", [](CEdwRecord&) {}, true, "ConF_ohnE_Lin1_In5", -32000},
        SEdwCase{"password not set", [](CEdwRecord& r) { r.I16(edw::kPasswordSet, 0); }, false,
                 "ConF_ohnE_Password", -32000},
        SEdwCase{"kind 1 code 7", [](CEdwRecord& r) { r.I16(edw::kInputCode, 7); }, false, "ConF_InP1_StYP", 8},
        SEdwCase{"kind 1 code 6", [](CEdwRecord& r) { r.I16(edw::kInputCode, 6); }, false, "ConF_InP1_StYP", 6},
        SEdwCase{"kind 0: compensation off", [](CEdwRecord& r) { r.I16(edw::kInputKind, 0); }, false,
                 "PArA_InP1_Etc", -32000},
        SEdwCase{"kind 3 code 5: sensor", [](CEdwRecord& r) { r.I16(edw::kInputKind, 3).I16(edw::kInputCode, 5); },
                 false, "ConF_InP1_StYP", 25},
        SEdwCase{"kind 3 code 5: four-wire", [](CEdwRecord& r) { r.I16(edw::kInputKind, 3).I16(edw::kInputCode, 5); },
                 false, "ConF_InP1_4wire", 2},
        SEdwCase{"kind 3: linearisation by sensor", [](CEdwRecord& r) { r.I16(edw::kInputKind, 3); }, false,
                 "ConF_InP1_SLin", 1},
        SEdwCase{"kind 2", [](CEdwRecord& r) { r.I16(edw::kInputKind, 2).I16(edw::kInputCode, 1); }, false,
                 "ConF_InP1_4wire", 1},
        SEdwCase{"kind 4", [](CEdwRecord& r) { r.I16(edw::kInputKind, 4).I16(edw::kInputCode, 3); }, false,
                 "ConF_InP1_StYP", 54},
        SEdwCase{"kind 5 code 3", [](CEdwRecord& r) { r.I16(edw::kInputKind, 5).I16(edw::kInputCode, 3); }, false,
                 "ConF_InP1_StYP", 45},
        SEdwCase{"kind 5 code 9 (beyond the table)",
                 [](CEdwRecord& r) { r.I16(edw::kInputKind, 5).I16(edw::kInputCode, 9); }, false, "ConF_InP1_StYP", 30},
        SEdwCase{"kind 5 code -1 (before the table)",
                 [](CEdwRecord& r) { r.I16(edw::kInputKind, 5).I16(edw::kInputCode, -1); }, false, "ConF_InP1_StYP",
                 30},
        SEdwCase{"unknown kind", [](CEdwRecord& r) { r.I16(edw::kInputKind, 9); }, false, "ConF_InP1_StYP", 30},
        SEdwCase{"function 3", [](CEdwRecord& r) { r.I16(edw::kFunction, 3); }, false, "ConF_Func_Fnc3", 2},
        SEdwCase{"low limit off", [](CEdwRecord& r) { r.I16(edw::kLimLOn, 0); }, false, "PArA_Lim_L", -32000},
        SEdwCase{"layout version 3 transfers nothing", [](CEdwRecord& r) { r.I16(edw::kLayout, 3); }, false,
                 "PArA_Lim_H", NAN},
        SEdwCase{"negative layout version transfers nothing", [](CEdwRecord& r) { r.I16(edw::kLayout, -1); }, false,
                 "ConF_Out3_Out1", NAN},
        SEdwCase{"a double that is not a number leaves the entry",
                 [](CEdwRecord& r) { r.Double(edw::kHys, std::numeric_limits<double>::quiet_NaN()); }, false,
                 "PArA_Lim_HYS", NAN},
        SEdwCase{"an infinite double leaves the entry",
                 [](CEdwRecord& r) { r.Double(edw::kOut1, std::numeric_limits<double>::infinity()); }, false,
                 "ConF_Out3_Out1", NAN},
        SEdwCase{"a double beyond single range leaves the entry", [](CEdwRecord& r) { r.Double(edw::kDel, 1e300); },
                 false, "PArA_Lim_dEL", NAN}));

// A name field filled to its end is not continued into the next field.
TEST_F(EdwTest, UnterminatedTextFieldsEndAtTheirWidth)
{
    CEdwRecord r = Plain();
    r.Text(edw::kName, "ABCDEFGHI").Text(edw::kVersion, std::string(51, 'v')).Text(edw::kUser, std::string(51, 'u'));
    r.I16(1280, 0x4141);
    CEdwImport imp;
    ASSERT_TRUE(Import(imp, r.Bytes()));
    EXPECT_EQ(imp.GetText(CEdwImport::kProjectName, 9), "ABCDEFGHI");
    EXPECT_EQ(imp.GetText(CEdwImport::kProjectVersion, 51), std::string(51, 'v'));
    EXPECT_EQ(imp.GetText(CEdwImport::kUser, 51), std::string(51, 'u'));
}

} // namespace
