// The data-logger upload against the device emulator's logger of an Hlm unit (its ring
// loaded from records this test writes with its own small writer), and the record decoder
// on images of its own: files, columns, separators, the ring's wrap and the mended checks
// of device bytes, positions and the raw image file.
#include "comm/emulatorprocess.h"
#include "common/savefaults.h"
#include "common/scopedenv.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/interfacesettings.h"
#include "devmodel/coreprompts.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "program/loggerupload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Writes logger records into a ring image the way a device lays them out.
class CRecordWriter
{
public:
    // Bytes that no record covers stay 0xFF. The highest header Put can write is 0xFC (16 items,
    // both flag bits), so an untouched page cannot be taken for a record.
    CRecordWriter() : m_image(CLoggerUpload::kMemory, 0xFF) {}

    struct SItem
    {
        uint8_t id;
        float value;
    };
    // One record at the cursor (moved to the next page when it does not fit); returns its
    // position. `same` sets the same-layout bit.
    uint32_t Add(const std::vector<SItem>& items, bool same = false, int day = 15, int month = 3, int year = 2024,
                 int hour = 14, int minute = 37, int second = 5, uint8_t endByte = 0xAA)
    {
        // Five bytes of header, five for each item and one end byte: a single item takes 11 bytes,
        // two take 16.
        const uint32_t length = static_cast<uint32_t>(5 * items.size() + 6);
        // A record may end exactly on the page border but not cross it. Of 11-byte records 23 fit
        // (253 bytes); the 24th would reach 264, so it goes to the next page and the three bytes
        // left over stay as they were.
        if (m_nCursor % 256 + length > 256)
            m_nCursor = (m_nCursor / 256 + 1) * 256;
        if (m_nCursor + length > m_image.size())
            throw std::out_of_range("the ring is full");
        return Put(m_nCursor, items, same, day, month, year, hour, minute, second, endByte);
    }
    // Writes at the given position with no check of the page or the ring's end, which
    // RecordCrossingItsPageIsNoRecord needs; the caller keeps the record inside the image. It
    // takes 1 to 16 items and the years 2000 to 2127, since the item count less one has four bits
    // and the year seven. The cursor ends up behind the record.
    uint32_t Put(uint32_t at, const std::vector<SItem>& items, bool same = false, int day = 15, int month = 3,
                 int year = 2024, int hour = 14, int minute = 37, int second = 5, uint8_t endByte = 0xAA)
    {
        const int n = static_cast<int>(items.size()) - 1;
        uint8_t* p = m_image.data() + at;
        const bool pm = hour >= 12;
        // One item at 14:37:05 on 15/3/2024 gives 04 29 45 37 98: count less one 0 with the
        // afternoon bit 4; hour 2 and 37 / 4 = 9; the minute's rest 1 in the top two bits over
        // second 5; month 3 over 15 >> 1 = 7; the day's low bit over year 24.
        p[0] = static_cast<uint8_t>(n << 4 | (same ? 8 : 0) | (pm ? 4 : 0));
        // Hours run from 0 to 11 beside the afternoon bit, so noon is 0 with the bit set and
        // midnight 0 without it.
        const int h = pm ? hour - 12 : hour;
        p[1] = static_cast<uint8_t>(h << 4 | minute / 4);
        p[2] = static_cast<uint8_t>((minute % 4) << 6 | second);
        p[3] = static_cast<uint8_t>(month << 4 | day >> 1);
        p[4] = static_cast<uint8_t>((day & 1) << 7 | (year - 2000));
        for (size_t i = 0; i < items.size(); ++i) {
            uint8_t* q = p + 5 + 5 * i;
            uint32_t raw;
            // The float's bits are stored high byte first, whatever the host's own order: 21.5 is
            // 0x41AC0000 and goes out as 41 AC 00 00.
            std::memcpy(&raw, &items[i].value, 4);
            q[0] = items[i].id;
            q[1] = static_cast<uint8_t>(raw >> 24);
            q[2] = static_cast<uint8_t>(raw >> 16);
            q[3] = static_cast<uint8_t>(raw >> 8);
            q[4] = static_cast<uint8_t>(raw);
        }
        p[5 * items.size() + 5] = endByte;
        m_nCursor = at + static_cast<uint32_t>(5 * items.size() + 6);
        return at;
    }
    uint32_t Cursor() const { return m_nCursor; }
    // Setting the cursor back to 0 is how a test lays out a ring that has wrapped.
    void SetCursor(uint32_t at) { m_nCursor = at; }
    std::vector<uint8_t>& Image() { return m_image; }
    void Save(const fs::path& file) const
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_image.data()), static_cast<std::streamsize>(m_image.size()));
    }

private:
    std::vector<uint8_t> m_image;
    uint32_t m_nCursor = 0;
};

class CCtrlPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned, unsigned) override { return kIdOk; }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return false;
    }
    bool IsCtrlKeyDown() override { return m_bCtrl; }
    // Stands for the Ctrl key: when set, the upload keeps its raw image file; otherwise that file
    // is gone once the window has closed.
    bool m_bCtrl = false;
};

// A missing file gives an empty list, so the tests assert the number of lines before they index
// into it.
std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The directory iterator gives no fixed order, hence the sort. It does not go down into
// subfolders, so nothing under tmp is counted.
std::vector<std::string> CsvFiles(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".csv")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The console sink, noting the window's button as the memory read sets its range.
class CButtonSink : public platform::CConsoleProgressSink
{
public:
    void SetRange(int nMin, int nMax, int nStep) override
    {
        // Caption and state are taken before the call is passed on, one entry for each call, so a
        // second or a missing SetRange shows in the comparison as well.
        m_duringRead.emplace_back(GetOkCaption(), IsOkEnabled());
        platform::CConsoleProgressSink::SetRange(nMin, nMax, nStep);
    }
    std::vector<std::pair<std::string, bool>> m_duringRead;
};

// These thirteen status columns follow the value columns even when a record holds none of their
// channels; they then read 0. Without events the last five are left out.
const std::string kAllColumns = ",Alarm 1 Status,Alarm 2 Status,Alarm 3 Status,Alarm 4 Status,Alarm 5 Status,"
                                "Alarm 6 Status,Alarm 7 Status,Power ON/OFF,Event 1,Event 2,Event 3,Event 4,Event 5";

class LoggerUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        platform::SetProgressSink(1, &m_sink);
        SetCorePrompts(&m_prompts);
        // Process id and test name keep test processes running side by side apart. The name of a
        // parameterised test contains a slash, so the folder may be nested; create_directories
        // makes the levels in between.
        m_dir = fs::path(getenv("VASKORA_CONFIG_DIR")) / ("logger-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
        // The upload puts its raw image below the temporary folder; with TMPDIR inside the test's
        // own folder the tests can see what is left there.
        m_tmp = std::make_unique<CScopedEnv>("TMPDIR", (m_dir / "tmp").c_str());
        m_upload.m_strCsvPath = (m_dir / "Logger.csv").string();
        // The user closes the progress window as soon as the upload waits for it.
        platform::SetPumpHook([this] { m_sink.Close(); });
    }
    // The hook captures this, and the sink and the prompts are members, so the global pointers
    // must be taken back before the fixture is destroyed.
    void TearDown() override
    {
        platform::ClearPumpHook();
        SetCorePrompts(nullptr);
        platform::SetProgressSink(1, nullptr);
        SetResourceModule(nullptr);
        g_ModbusPortSettings = CModbusPortSettings();
    }

    // Positions travel as text so that a test can hand over ones no ring has, such as 11.5 or
    // 1e39. The ring has to be on disk before the logger command names it, and the port settings
    // need the TCP port of the running emulator.
    void Start(const std::string& start, const std::string& end)
    {
        // The ring's file lies in the test's folder, the one the emulator may read files from.
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:HLM:serial=12345678,serial2=42", "--tcp", "--files", m_dir.string()}))
            << m_emulator.Error();
        const fs::path ring = m_dir / "ring.bin";
        m_writer.Save(ring);
        m_emulator.Ok("logger 1 " + ring.string() + " " + start + " " + end);
        CModbusPortSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        s.m_lTimeout = 1000;
        g_ModbusPortSettings = s;
        m_sink.Show(265);
    }
    // Decodes the writer's image straight (no device).
    void Decode(float start, float end, bool events = true)
    {
        m_upload.m_bEvents = events ? 1 : 0;
        // Upload gets its target from m_strCsvPath; a direct call of WriteCsvFiles needs base and
        // extension set one by one. The positions are floats, which hold whole numbers up to
        // 16777216 exactly, so no ring position is rounded.
        m_upload.m_strCsvBase = (m_dir / "Logger").string();
        m_upload.m_strCsvExt = ".csv";
        ASSERT_TRUE(m_upload.WriteCsvFiles(m_writer.Image().data(), start, end));
    }
    std::vector<std::string> File(int no, int seq)
    {
        // The six-digit number goes up when a record starts a new layout, the number after the
        // dash when one layout fills more than one part: File(1, 2) reads Logger.000001-2.csv.
        char name[64];
        std::snprintf(name, sizeof name, "Logger.%06d-%d.csv", no, seq);
        return Lines(m_dir / name);
    }

    CEmulatorProcess m_emulator;
    CButtonSink m_sink;
    CCtrlPrompts m_prompts;
    CRecordWriter m_writer;
    CLoggerUpload m_upload;
    fs::path m_dir;
    std::unique_ptr<CScopedEnv> m_tmp;
};

TEST_F(LoggerUpload, OneRecordGivesItsCsvLine)
{
    // 04 29 45 37 98 00 41 AC 00 00 AA
    m_writer.Add({{0, 21.5f}});
    const std::vector<uint8_t> want = {0x04, 0x29, 0x45, 0x37, 0x98, 0x00, 0x41, 0xAC, 0x00, 0x00, 0xAA};
    ASSERT_TRUE(std::equal(want.begin(), want.end(), m_writer.Image().begin()));
    // The end position lies one past the last byte: the record covers 0 to 10.
    Start("0", "11");
    ASSERT_EQ(m_upload.Upload(), 0) << m_sink.GetLog();
    EXPECT_EQ(CsvFiles(m_dir), std::vector<std::string>{"Logger.000001-1.csv"});
    const auto lines = File(1, 1);
    // Three heading lines (serial number, file date, columns) come before the first record.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "SerialNumber=12345678-042-010");
    EXPECT_EQ(lines[1].rfind("FileDate=", 0), 0u);
    EXPECT_EQ(lines[2], "Date,Time,PV1" + kAllColumns);
    EXPECT_EQ(lines[3], "15/3/2024,14:37:05,21.500,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // The raw image went with the closed window; the log named the CSV file.
    EXPECT_FALSE(fs::exists(m_upload.m_strRawPath));
    EXPECT_NE(m_sink.GetLog().find("Logger.000001-1.csv\n"), std::string::npos);
    // Unlocked for the read and locked again after it.
    EXPECT_EQ(m_emulator.LogLines({"fc 16 reg 98 count 1 ", "data blocks unlocked"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"fc 16 reg 98 count 1 "}).size(), 2u);
}

TEST_F(LoggerUpload, WrappedRingIsReadFromTheTopThenFromZero)
{
    // 0xFFF00 is the ring's last page. Fifteen records of 16 bytes take 240 of its 256 bytes. The
    // thirty after the wrap fill page 0 with sixteen and put fourteen on page 1, up to 480, below
    // the end position 0x200.
    m_writer.SetCursor(0xFFF00);
    for (int i = 0; i < 15; ++i)
        m_writer.Add({{0, static_cast<float>(i)}, {13, 1.0f}});
    m_writer.SetCursor(0);
    // These records carry the same-layout bit and the fifteen above do not, yet all 45 land in one
    // file, since their channels are equal.
    for (int i = 0; i < 30; ++i)
        m_writer.Add({{0, 100.0f + static_cast<float>(i)}, {13, 0.0f}}, true);
    ASSERT_LE(m_writer.Cursor(), 0x200u);
    Start(std::to_string(0xFFF00), std::to_string(0x200));
    ASSERT_EQ(m_upload.Upload(), 0) << m_sink.GetLog();
    const auto reads = m_emulator.LogLines({"fc 3 reg 8191"});
    ASSERT_EQ(reads.size(), 5u);
    // Register counts: the 256 bytes up to the top are 128 registers, read as 120 and 8; the 512
    // bytes from 0 are 256 registers, read as 120, 120 and 16. No read runs across the wrap.
    const char* counts[] = {"count 120 ", "count 8 ", "count 120 ", "count 120 ", "count 16 "};
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(reads[static_cast<size_t>(i)].find(counts[i]), std::string::npos) << reads[static_cast<size_t>(i)];
    EXPECT_NE(reads[2].find("logger read at 0)"), std::string::npos);
    EXPECT_EQ(m_emulator.LogLines({"data block 7 read at 0)"}).size(), 1u);
    EXPECT_EQ(m_emulator.LogLines({"data block 7 read at 1048320)"}).size(), 1u);
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 3u + 45u);
    EXPECT_EQ(lines[3].substr(0, 25), "15/3/2024,14:37:05,0.000,");
    EXPECT_EQ(lines.back().substr(0, 27), "15/3/2024,14:37:05,129.000,");
}

TEST_F(LoggerUpload, EqualPositionsReadNothing)
{
    m_writer.Add({{0, 1.0f}});
    // Start equal to end means an empty log, not a full ring: the upload returns -1 without a
    // memory read.
    Start("11", "11");
    EXPECT_EQ(m_upload.Upload(), -1);
    EXPECT_TRUE(CsvFiles(m_dir).empty());
    EXPECT_TRUE(m_emulator.LogLines({"fc 3 reg 8191"}).empty());
}

struct BadPosition
{
    const char* name;
    const char* start;
    const char* end;
};
class LoggerBadPosition : public LoggerUpload, public ::testing::WithParamInterface<BadPosition>
{
};

TEST_P(LoggerBadPosition, PositionsOutsideTheRingFailWithoutFiles)
{
    m_writer.Add({{0, 1.0f}});
    Start(GetParam().start, GetParam().end);
    EXPECT_EQ(m_upload.Upload(), -1);
    EXPECT_TRUE(CsvFiles(m_dir).empty());
    // A refused position must leave no raw image behind either.
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
    CLocString error;
    // The message is looked up by its resource number, so the test does not depend on its wording.
    // The 0 is the code put into it; the relay test expects the same message with -7.
    error.FormatRes(62489, 0);
    EXPECT_NE(m_sink.GetLog().find(error), std::string::npos) << m_sink.GetLog();
    EXPECT_TRUE(m_emulator.LogLines({"fc 3 reg 8191"}).empty());
}

// One position that is no whole number, one just past the ring's 1048576 bytes, one below zero,
// and one too large for a float.
INSTANTIATE_TEST_SUITE_P(Positions, LoggerBadPosition,
                         ::testing::Values(BadPosition{"Fraction", "0", "11.5"},
                                           BadPosition{"Beyond", "0", "1048577"}, BadPosition{"Negative", "-256", "11"},
                                           BadPosition{"NotANumber", "0", "1e39"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's button cancels the memory read ("Cancel", enabled) and is "OK" and enabled
// at every end, a failed one too.
struct ButtonCase
{
    const char* name;
    const char* start;
    const char* end;
    int result;
    // True when the memory read is reached; a case that ends before it must record no button state
    // at all.
    bool read;
};
class LoggerButton : public LoggerUpload, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(LoggerButton, CancelsTheReadAndSaysOkAtTheEnd)
{
    const ButtonCase c = GetParam();
    m_writer.Add({{0, 21.5f}});
    Start(c.start, c.end);
    EXPECT_EQ(m_upload.Upload(), c.result) << m_sink.GetLog();
    using Seen = std::vector<std::pair<std::string, bool>>;
    const Seen want = c.read ? Seen{{LoadResString(IDS_LOGGER_BUTTON_CANCEL), true}} : Seen{};
    EXPECT_EQ(m_sink.m_duringRead, want);
    EXPECT_EQ(m_sink.GetOkCaption(), "OK");
    EXPECT_TRUE(m_sink.IsOkEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ends, LoggerButton,
                         ::testing::Values(ButtonCase{"Read", "0", "11", 0, true},
                                           ButtonCase{"NothingToRead", "11", "11", -1, false},
                                           ButtonCase{"NoRingPosition", "0", "11.5", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerUpload, NoLineLeavesTheButtonOk)
{
    // A TCP port nobody listens on: the port does not open.
    CModbusPortSettings s;
    s.m_nPort = PORT_ETHERNET;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = 1;
    s.m_lTimeout = 200;
    g_ModbusPortSettings = s;
    m_sink.Show(265);
    EXPECT_EQ(m_upload.Upload(), -1);
    CLocString error;
    error.FormatRes(62496, 0);
    // The whole log is compared, not searched: a port that does not open gives this one message
    // and nothing else.
    EXPECT_EQ(m_sink.GetLog(), error + "\n");
    EXPECT_EQ(m_sink.GetOkCaption(), "OK");
    EXPECT_TRUE(m_sink.IsOkEnabled());
}

TEST_F(LoggerUpload, CtrlKeepsThePrivateRawFile)
{
    m_writer.Add({{0, 21.5f}});
    // A link planted where a predictable name would lie must not be followed.
    const fs::path victim = m_dir / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, m_dir / "tmp" / "Logger.raw");
    Start("0", "11");
    m_prompts.m_bCtrl = true;
    ASSERT_EQ(m_upload.Upload(), 0);
    const fs::path raw = m_upload.m_strRawPath;
    // symlink_status does not follow links, so a link in place of the raw file would fail here.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(raw)));
    EXPECT_NE(m_sink.GetLog().find(raw.string() + "\n"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(raw.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(raw.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The raw file lies in a folder of its own below TMPDIR, so the planted Logger.raw is not its
    // path.
    EXPECT_EQ(raw.parent_path().parent_path(), m_dir / "tmp");
    // Image, time, four serial words, end and start.
    EXPECT_EQ(fs::file_size(raw), CLoggerUpload::kMemory + 4 + 8 + 8);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> head(11);
    // The image stands at the start of the file, so these eleven bytes are the record at ring
    // position 0.
    in.read(head.data(), 11);
    EXPECT_EQ(static_cast<uint8_t>(head[0]), 0x04);
    EXPECT_EQ(static_cast<uint8_t>(head[10]), 0xAA);
    std::ifstream v(victim);
    std::string kept;
    v >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(LoggerUpload, RelayLineWithoutASimulationFails)
{
    // A relay folder of its own: a simulation of another test at address 98 must not answer.
    const fs::path relay = m_dir / "relay";
    fs::create_directories(relay);
    fs::permissions(relay, fs::perms::owner_all, fs::perm_options::replace);
    CScopedEnv relayDir("VASKORA_RELAY_DIR", relay.c_str());
    CModbusPortSettings s;
    s.m_nPort = PORT_RELAY;
    s.m_nAddress = 98;
    s.m_lTimeout = 100;
    g_ModbusPortSettings = s;
    m_sink.Show(265);
    EXPECT_EQ(m_upload.Upload(), -1);
    CLocString error;
    error.FormatRes(62489, -7);
    EXPECT_NE(m_sink.GetLog().find(error), std::string::npos) << m_sink.GetLog();
    EXPECT_TRUE(CsvFiles(m_dir).empty());
}

TEST_F(LoggerUpload, ManyRecordsSplitIntoParts)
{
    // One record more than a part takes. With i = 65532 the last one has day 1 + 12, month 1, time
    // 12:12:12 and value 32, the line the second part must hold. At 23 records a page the ring is
    // filled up to position 729410, inside its size.
    for (int i = 0; i < 65533; ++i)
        m_writer.Add({{3, static_cast<float>(i % 100)}}, i > 0, 1 + i % 28, 1 + i % 12, 2025, i % 24, i % 60, i % 60);
    Start("0", std::to_string(m_writer.Cursor()));
    ASSERT_EQ(m_upload.Upload(), 0) << m_sink.GetLog();
    EXPECT_EQ(CsvFiles(m_dir), (std::vector<std::string>{"Logger.000001-1.csv", "Logger.000001-2.csv"}));
    const auto first = File(1, 1), second = File(1, 2);
    // A part takes 65532 records, 65535 lines with its headings; the second part repeats the
    // headings and goes on with the next record.
    ASSERT_EQ(first.size(), 3u + 65532u);
    ASSERT_EQ(second.size(), 3u + 1u);
    EXPECT_EQ(first[2], "Date,Time,SP1" + kAllColumns);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[3].substr(0, 26), "13/1/2025,12:12:12,32.000,");
}

// ---- the decoder on images of its own ----------------------------------------------------------

TEST_F(LoggerUpload, DecimalCommaAndListSeparator)
{
    // Channel 14 sets the second alarm column. Channel 4 is written with one decimal, and 55.25,
    // an exact tie, becomes 55,2. The list separator has to change along with the decimal comma,
    // or a value would split into two columns.
    m_writer.Add({{1, 12.345f}, {4, 55.25f}, {14, 1.0f}});
    m_upload.m_strDecimal = ",";
    m_upload.m_strList = ";";
    m_upload.m_bMonthFirst = 1;
    Decode(0, static_cast<float>(m_writer.Cursor()), false);
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Date;Time;PV1 Maximum;Primary Power;Alarm 1 Status;Alarm 2 Status;Alarm 3 Status;Alarm 4 "
                        "Status;Alarm 5 Status;Alarm 6 Status;Alarm 7 Status;Power ON/OFF");
    EXPECT_EQ(lines[3], "3/15/2024;14:37:05;12,345;55,2;0;1;0;0;0;0;0;0");
}

// A part written on a full file system (a small tmpfs of its own, filled up after the
// first upload's file): the decoder says it failed, the progress log names the file with
// "ERROR", the file of the first upload keeps every byte and no temporary stays beside it.
TEST_F(LoggerUpload, OnAFullDiskThePartFailsAndTheOldFileStaysWhole)
{
    for (int i = 0; i < 200; ++i)
        m_writer.Add({{1, 12.345f + static_cast<float>(i)}, {4, 55.25f}}, i > 0);
    const float end = static_cast<float>(m_writer.Cursor());
    // The callback hands its failures back as text, and the loop at the end turns them into test
    // failures.
    std::vector<std::string> failures;
    savefaults::RunOnSmallTmpfs(
        m_dir / "tiny", 256 * 1024,
        [&](const fs::path& dir) {
            std::vector<std::string> f;
            m_upload.m_strCsvBase = (dir / "Logger").string();
            m_upload.m_strCsvExt = ".csv";
            if (!m_upload.WriteCsvFiles(m_writer.Image().data(), 0, end))
                f.push_back("the first write, with room, failed");
            const fs::path part = dir / "Logger.000001-1.csv";
            const std::string old = savefaults::ReadBytes(part);
            // Guards the comparison further down: if the first file were empty or cut short,
            // finding it unchanged would prove little.
            if (old.size() < 2000)
                f.push_back("the first write wrote " + std::to_string(old.size()) + " bytes");
            const std::vector<std::string> names = savefaults::FilesIn(dir);
            m_upload.m_bMonthFirst = 1; // another text for the same file
            savefaults::FillDisk(dir / "filler", 0);
            if (m_upload.WriteCsvFiles(m_writer.Image().data(), 0, end))
                f.push_back("a write on a full disk reported as done");
            if (m_sink.GetLog().find(part.string() + " ERROR") == std::string::npos)
                f.push_back("the log does not name the failed file: " + m_sink.GetLog());
            if (savefaults::ReadBytes(part) != old)
                f.push_back("the old file was changed");
            // The list of names was taken before the filler was made, so the filler has to go
            // before the folder is compared with it.
            fs::remove(dir / "filler");
            if (savefaults::FilesIn(dir) != names)
                f.push_back("a temporary file was left");
            return f;
        },
        failures);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// The values are written as printf's "%.3f" and "%.1f" write them: exact ties to even,
// the sign of a negative zero, large and non-finite values.
TEST_F(LoggerUpload, ValuesAreWrittenAsPrintfWritesThem)
{
    // Each value goes through channel 0 with three decimals and channel 4 with one. So 0.25 must
    // come out as 0.250 and, as a tie to even, 0.2, and -0.0004 keeps its sign in -0.000.
    const float values[] = {0.0f,       -0.0f,     21.5f,       12.345f,     -12.345f,   0.0005f,     0.00049f,
                            0.25f,      0.35f,     0.05f,       -0.04f,      -0.0004f,   999.9995f,   1.0005f,
                            0.125f,     2.5e-4f,   1234567.9f,  -98765.43f,  16777216.0f, 1e15f,      9.1e15f,
                            -3.4e38f,   3.4e38f,   1e-40f,      std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // The first record is added with the cursor still at 0 and so without the same-layout bit; the
    // later ones carry it.
    for (float v : values)
        m_writer.Add({{0, v}, {4, v}}, m_writer.Cursor() > 0);
    Decode(0, static_cast<float>(m_writer.Cursor()), false);
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 3u + std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        char three[64], one[64];
        // The expected text comes from the C library itself. 64 characters are enough: -3.4e38
        // with three decimals takes 44.
        std::snprintf(three, sizeof three, "%.3f", static_cast<double>(values[i]));
        std::snprintf(one, sizeof one, "%.1f", static_cast<double>(values[i]));
        // The 19 characters are the date, the time and a comma after each; the 2 adds the commas
        // behind the two values.
        EXPECT_EQ(lines[3 + i].substr(0, 19 + std::strlen(three) + std::strlen(one) + 2),
                  "15/3/2024,14:37:05," + std::string(three) + "," + one + ",")
            << values[i];
    }
}

TEST_F(LoggerUpload, UnusedPageAndBadRecordsAreSkipped)
{
    // Page 0 unused (0xFF headers); on page 1 a record without its end byte, then a good one.
    m_writer.SetCursor(256);
    // The end byte 0x55 spoils this record though its header is sound; the decoder must drop it
    // and still find the next one at 267.
    m_writer.Add({{0, 1.0f}}, false, 1, 1, 2024, 1, 1, 1, 0x55);
    m_writer.Add({{0, 2.0f}}, false, 2, 2, 2024, 2, 2, 2);
    Decode(0, static_cast<float>(m_writer.Cursor()));
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 23), "2/2/2024,02:02:02,2.000");
}

TEST_F(LoggerUpload, SameLayoutBitNeverStartsAFile)
{
    m_writer.Add({{0, 1.0f}});
    // The bit decides over the channels: this record has other channels than the file but carries
    // the bit, so it stays in file 1. The next one has the same channels without the bit and opens
    // file 2, whose headings name them.
    m_writer.Add({{6, 2.0f}, {9, 3.0f}}, true);
    m_writer.Add({{6, 4.0f}, {9, 5.0f}});
    Decode(0, static_cast<float>(m_writer.Cursor()));
    EXPECT_EQ(CsvFiles(m_dir), (std::vector<std::string>{"Logger.000001-1.csv", "Logger.000002-1.csv"}));
    EXPECT_EQ(File(1, 1).size(), 5u);
    const auto second = File(2, 1);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2], "Date,Time,PV2,SP2" + kAllColumns);
}

TEST_F(LoggerUpload, UnknownChannelIsSkippedByItsLength)
{
    m_writer.Add({{0, 1.0f}});
    // The whole record is dropped, its known channel 0 too. Its length still follows from the item
    // count in the header, 16 bytes here, so decoding goes on at the next record.
    m_writer.Add({{200, 9.0f}, {0, 9.0f}}, true);
    m_writer.Add({{27, 9.0f}}, true);
    m_writer.Add({{0, 3.0f}}, true);
    Decode(0, static_cast<float>(m_writer.Cursor()));
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(0, 24), "15/3/2024,14:37:05,1.000");
    EXPECT_EQ(lines[4].substr(0, 24), "15/3/2024,14:37:05,3.000");
    // Said once.
    const std::string& log = m_sink.GetLog();
    // Two records are skipped but the message comes once, so the first and the last find agree.
    // They would agree as well if the word were missing, hence the next check.
    EXPECT_EQ(log.find("skipped"), log.rfind("skipped"));
    EXPECT_NE(log.find("skipped"), std::string::npos);
}

TEST_F(LoggerUpload, RecordCrossingItsPageIsNoRecord)
{
    // 14 items (76 bytes) at 200 would end at 275, in the next page, with 0xAA there.
    std::vector<CRecordWriter::SItem> items(14, {0, 7.0f});
    // Put, because Add would see 200 + 76 > 256 and move the record to the next page.
    m_writer.Put(200, items);
    m_writer.SetCursor(256);
    // This record overwrites 256 to 266, inside the crossing one, but leaves the byte at 275, so
    // the crossing record still looks complete by its header and end byte.
    m_writer.Add({{0, 5.0f}});
    m_writer.Image()[275] = 0xAA;
    ASSERT_EQ(m_writer.Image()[275], 0xAA);
    // The header is 13 << 4 | 4 = 212, so it does not look like the 0xFF of an unused page; the
    // record has to be refused for where it ends.
    ASSERT_LT(m_writer.Image()[200], 240);
    Decode(200, static_cast<float>(m_writer.Cursor()));
    const auto lines = File(1, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 24), "15/3/2024,14:37:05,5.000");
}

} // namespace
