// The trend text file: what the writer produces, what the reader accepts and refuses,
// the two foreign formats, and mutated files.
#include "common/testpaths.h"
#include "common/savefaults.h"
#include "devmodel/textfile.h"
#include "online/trendrecorder.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "trendblocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path)
{
    // Binary mode keeps CR LF as it is in the file. A file that cannot be opened reads as an empty
    // text, so a missing fixture shows up as a difference in the comparison.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Write(CTrendRecorder& r)
{
    // Opened without a path, the file lives in memory, and the text is taken from there. No test
    // needs a disk just to look at what the writer produces.
    CTextFile f;
    EXPECT_TRUE(f.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
    EXPECT_TRUE(r.WriteFile(f));
    return f.MemoryData();
}

// The CSV and control record tests come through here as well, so ReadFile itself has to tell the
// three formats apart by their text.
bool Read(CTrendRecorder& r, const std::string& text)
{
    CTextFile f;
    f.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
    f.SetMemoryData(text);
    return r.ReadFile(f);
}

// Lines joined with CR LF, as on disk.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // Undoes Lines: the CR before each line feed is dropped, and the line end after the last line
    // gives no extra empty entry. That is why lines.back() is the end marker in a written file.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Sets the inputs and runs one cycle. With m_nPeriod equal to m_nCycle, as the tests here set it,
// one call stores one sample. Channels left out of the lists are not cleared here, and the order
// of the lists is the channel order.
void Feed(CTrendRecorder& r, std::initializer_list<float> analog, std::initializer_list<int> digital)
{
    int i = 0;
    for (float v : analog)
        r.m_fAnalog[i++] = v;
    int j = 0;
    for (int d : digital)
        r.m_bDigital[j++] = static_cast<uint8_t>(d);
    r.Cycle(true, true);
}

// The recorder of the fixture: two analog and one digital channel, 3 samples at 100 ms.
void MakeSmall(CTrendRecorder& r)
{
    r.m_nAnalog = 2;
    r.m_nDigital = 1;
    r.m_nLength = 10;
    r.m_nCycle = r.m_nPeriod = 100;
    r.m_strCycleList = "100";
    r.m_strAnalogName[0] = "Temp";
    r.m_strAnalogName[1] = "Power";
    r.m_strDigitalName[0] = "Alarm";
    r.m_crAnalog[0] = 0x0000FF;
    r.m_crAnalog[1] = 0x008000;
    r.m_fAnalogMax[0] = 200;
    r.m_fAnalogMin[1] = -10;
    r.m_fAnalogMax[1] = 10;
    // A failing ASSERT leaves only this helper; the calling test goes on with a recorder that is
    // not set up.
    ASSERT_TRUE(r.Create());
    Feed(r, {12.5f, 7.0f}, {1});
    Feed(r, {13.25f, -0.5f}, {0});
    Feed(r, {-4.125f, 1000.0f}, {1});
    // The start time goes into the Status line of the file, so it is pinned here; otherwise the
    // text would depend on when the test runs and could not equal a stored fixture. Every Lock
    // needs its Unlock, also for a single field.
    r.Lock()->start = 1078963200;
    r.Unlock();
}

class TrendFileTest : public ::testing::Test
{
protected:
    // Runs after the recorders of the test body are destroyed, so by now each of them must have
    // released its shared memory block. This way every test of the fixture also checks for leaked
    // blocks.
    void TearDown() override { EXPECT_TRUE(OwnTrendBlocks().empty()); }
};

TEST_F(TrendFileTest, WrittenFileEqualsTheFixture)
{
    CTrendRecorder r;
    MakeSmall(r);
    EXPECT_EQ(Write(r), ReadText(std::string(VASKORA_TEST_DATA_DIR) + "/online/trend_2a1d.txt"));
    // Create was not called for this recorder, so it has no block, and the writer has to report
    // failure.
    CTrendRecorder empty;
    CTextFile f;
    f.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
    EXPECT_FALSE(empty.WriteFile(f));
}

// Every data line's time tells its sample apart: the time text carries as many decimals
// as the cycle needs (none for whole seconds), and the file reads back with its values.
TEST_F(TrendFileTest, TimeTextsResolveTheSamplesOfEveryCycle)
{
    struct
    {
        unsigned cycle;
        std::vector<std::string> times; // of the first four lines
    } const cases[] = {
        {20, {"00:00:00.00", "00:00:00.02", "00:00:00.04", "00:00:00.06"}},
        {50, {"00:00:00.00", "00:00:00.05", "00:00:00.10", "00:00:00.15"}},
        {100, {"00:00:00.0", "00:00:00.1", "00:00:00.2", "00:00:00.3"}},
        {500, {"00:00:00.0", "00:00:00.5", "00:00:01.0", "00:00:01.5"}},
        {504, {"00:00:00.000", "00:00:00.504", "00:00:01.008", "00:00:01.512"}},
        {1000, {"00:00:00", "00:00:01", "00:00:02", "00:00:03"}},
        {2000, {"00:00:00", "00:00:02", "00:00:04", "00:00:06"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        CTrendRecorder r;
        r.m_nAnalog = 1;
        r.m_nDigital = 0;
        // More room than the 30 cycles fed below, so the ring does not wrap and data line k
        // belongs to sample k.
        r.m_nLength = 100;
        r.m_nCycle = r.m_nPeriod = c.cycle;
        r.m_strCycleList = std::to_string(c.cycle);
        ASSERT_TRUE(r.Create());
        for (int k = 0; k < 30; ++k)
            Feed(r, {static_cast<float>(k)}, {});
        const std::string text = Write(r);
        const std::vector<std::string> lines = SplitLines(text);
        // Nine lines of configuration, the caption, then the data.
        ASSERT_GE(lines.size(), 10u + 30 + 1);
        // Catches time texts that are too coarse: at a cycle of 20 ms and only one decimal, the
        // samples at 0, 20 and 40 ms would all read 00:00:00.0 and the set would end up smaller
        // than 30.
        std::set<std::string> distinct;
        for (int k = 0; k < 30; ++k) {
            const std::string& line = lines[10 + static_cast<size_t>(k)];
            const std::string time = line.substr(0, line.find(';'));
            if (k < 4) {
                EXPECT_EQ(time, c.times[static_cast<size_t>(k)]) << line;
            }
            distinct.insert(time);
        }
        EXPECT_EQ(distinct.size(), 30u) << "two lines share a time";
        CTrendRecorder back;
        ASSERT_TRUE(Read(back, text));
        for (int p = 0; p < 30; ++p)
            EXPECT_EQ(back.GetAnalogValue(0, p, false), r.GetAnalogValue(0, p, false)) << p;
    }
}

TEST_F(TrendFileTest, HourLongRingStartsWithTheOldestKeptSample)
{
    CTrendRecorder r;
    r.m_nAnalog = 1;
    r.m_nDigital = 0;
    r.m_nLength = 7200;
    r.m_nCycle = r.m_nPeriod = 100;
    r.m_strCycleList = "100";
    ASSERT_TRUE(r.Create());
    // 36000 cycles of 100 ms are one hour, but the ring holds only the last 7200 samples, or 720
    // seconds. The oldest one kept is 36000 - 7200 = 28800, taken at 2880 seconds, which is
    // 00:48:00.0. Its value is 28800 % 1000 = 800.
    for (int k = 0; k < 36000; ++k) {
        r.m_fAnalog[0] = static_cast<float>(k % 1000);
        r.Cycle(true, false);
    }
    const std::vector<std::string> lines = SplitLines(Write(r));
    // Nine lines of configuration (one channel), the caption, the data, the end.
    ASSERT_EQ(lines.size(), 9u + 1 + 7200 + 1);
    // The fields are the stored samples, the span in seconds, the elapsed seconds, the rest in
    // milliseconds and the start time. The elapsed time covers the full hour and not just the 720
    // seconds kept. Lock is taken inside the expression; the Unlock below belongs to it.
    EXPECT_EQ(lines[4], "Status;7200;720.000;3600;0;" + std::to_string(+r.Lock()->start));
    r.Unlock();
    EXPECT_EQ(lines[10], "00:48:00.0;800,0"); // sample 28800 of 36000
    EXPECT_EQ(lines[10 + 7199], "00:59:59.9;999,0");
    EXPECT_EQ(lines.back(), "%EndData%");
}

// Compares what two recorders hold, sample by sample and field by field.
void ExpectSameRecording(CTrendRecorder& a, CTrendRecorder& b)
{
    VyTrendBlock* x = a.Lock();
    VyTrendBlock* y = b.Lock();
    ASSERT_TRUE(x && y);
    // The unary plus makes a copy of the value, so the macro's reference parameter does not bind
    // to the member inside the block.
    EXPECT_EQ(+x->stored, +y->stored);
    EXPECT_EQ(+x->cycle, +y->cycle);
    EXPECT_EQ(+x->samples, +y->samples);
    EXPECT_EQ(+x->elapsed, +y->elapsed);
    EXPECT_EQ(+x->elapsedMs, +y->elapsedMs);
    EXPECT_EQ(+x->start, +y->start);
    EXPECT_EQ(+x->span, +y->span);
    EXPECT_EQ(+x->AbsTime, +y->AbsTime);
    EXPECT_EQ(+x->ScaleLeft, +y->ScaleLeft);
    // Compares raw bytes from analog up to, but not including, analogOffset. A differing byte
    // anywhere in this range fails, even one that no text or number shows.
    const size_t from = offsetof(VyTrendBlock, analog), to = offsetof(VyTrendBlock, analogOffset);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(x) + from, reinterpret_cast<uint8_t*>(y) + from, to - from), 0);
    // Samples are compared by position through the getters and not as memory, because a wrapped
    // ring may hold the same sequence at other slots than the block that was read back.
    for (int p = 0; p < x->stored; ++p) {
        for (int i = 0; i < x->nAnalog; ++i)
            EXPECT_EQ(a.GetAnalogValue(i, p, false), b.GetAnalogValue(i, p, false)) << p;
        for (int j = 0; j < x->nDigital; ++j)
            EXPECT_EQ(a.GetDigitalValue(j, p, false), b.GetDigitalValue(j, p, false)) << p;
    }
    b.Unlock();
    a.Unlock();
}

TEST_F(TrendFileTest, WriteThenReadGivesAnEqualBlock)
{
    // With 10 slots, 3 cycles leave the ring partly filled, and 25 cycles wrap it so that only
    // samples 15 to 24 remain.
    for (int cycles : {3, 25}) {
        CTrendRecorder r;
        r.m_nAnalog = 3;
        r.m_nDigital = 2;
        r.m_nLength = 10;
        r.m_nCycle = r.m_nPeriod = 500;
        r.m_strCycleList = "500";
        r.m_bAbsTime = 1;
        r.m_nScaleLeft = 2;
        r.m_strAnalogName[1] = "Druck, Kessel"; // a comma in a name stays a comma
        r.m_fAnalogMin[2] = -12.5f;
        ASSERT_TRUE(r.Create());
        // The analog values are multiples of 1/8 and therefore exact in a float, so the comparison
        // needs no tolerance. The two digital channels take different bits of k, which would
        // reveal swapped channels: k = 1 gives 1 and 0, k = 2 gives 0 and 1.
        for (int k = 0; k < cycles; ++k)
            Feed(r, {k * 1.5f, -k * 0.25f, 1000.125f}, {k & 1, (k >> 1) & 1});
        const std::string text = Write(r);
        CTrendRecorder back;
        ASSERT_TRUE(Read(back, text)) << text.substr(0, 400);
        // A recording read from a file is finished and not live, and it takes its cycle from the
        // file, since nothing was set on this recorder.
        EXPECT_EQ(back.m_bComplete, 1);
        EXPECT_EQ(back.m_bLive, 0);
        EXPECT_EQ(back.m_nCycle, 500u);
        ExpectSameRecording(r, back);
        EXPECT_STREQ(back.Lock()->analog[1].name, "Druck, Kessel");
        back.Unlock();
        if (cycles == 3) { // not wrapped: the blocks are equal byte for byte
            VyTrendBlock* x = r.Lock();
            VyTrendBlock* y = back.Lock();
            ASSERT_EQ(+x->size, +y->size);
            // Copies are compared, so that the clearing below does not touch the blocks
            // themselves, which are still in use.
            std::vector<uint8_t> bx(reinterpret_cast<uint8_t*>(x), reinterpret_cast<uint8_t*>(x) + x->size);
            std::vector<uint8_t> by(reinterpret_cast<uint8_t*>(y), reinterpret_cast<uint8_t*>(y) + y->size);
            // These places may differ between a recorded block and one that was read: four bytes
            // at offset 8 and two each at fill and newSamples. They are set to zero on both sides;
            // every other byte has to match.
            for (size_t off : {size_t{8}, offsetof(VyTrendBlock, fill), offsetof(VyTrendBlock, newSamples)})
                for (size_t k = 0; k < (off == 8 ? 4u : 2u); ++k)
                    bx[off + k] = by[off + k] = 0;
            EXPECT_EQ(bx, by);
            back.Unlock();
            r.Unlock();
        }
    }
}

// The fixture with one line replaced.
std::string FixtureWith(int line, const std::string& text)
{
    std::vector<std::string> lines = SplitLines(ReadText(std::string(VASKORA_TEST_DATA_DIR) + "/online/trend_2a1d.txt"));
    if (line < 0)
        lines.erase(lines.begin() + (-line));
    else
        lines[static_cast<size_t>(line)] = text;
    return Lines(lines);
}

TEST_F(TrendFileTest, ReaderRefusesWhatTheFileCannotHold)
{
    struct Case
    {
        const char* what;
        int line;
        const char* text;
    };
    const Case cases[] = {
        {"four status values", 4, "Status;3;1.000;0;300"},
        {"stored above samples", 4, "Status;11;1.000;0;300;0"},
        {"elapsed ms 1000", 4, "Status;3;1.000;0;1000;0"},
        {"elapsed ms negative", 4, "Status;3;1.000;0;-1;0"},
        {"span 0", 4, "Status;3;0.000;0;300;0"},
        {"span negative", 4, "Status;3;-1.000;0;300;0"},
        {"span not a number", 4, "Status;3;nan;0;300;0"},
        {"minimum infinite", 5, "Analog.1;Temp;Temp;1;255;inf;200.000"},
        {"value infinite", 12, "00:00:00;inf;7,0;1"},
        {"value not a number", 12, "00:00:00;1e999;7,0;1"},
        {"digital state too large", 12, "00:00:00;12,5;7,0;256"},
        {"short data line", 12, "00:00:00;12,5;7,0"},
        {"wrong marker", 0, "%Vaskora Trend% "},
        {"config without a field", 3, "Config;100;10;2;1;0;1;-1"},
        {"config hex", 3, "Config;0x64;10;2;1;0;1;-1;0"},
        {"cycle 0", 3, "Config;0;10;2;1;0;1;-1;0"},
        {"nine analog channels", 3, "Config;100;10;9;1;0;1;-1;0"},
        {"too few samples", 3, "Config;100;9;2;1;0;1;-1;0"},
        {"too many samples", 3, "Config;100;65536;2;1;0;1;-1;0"},
        {"digital line for analog", 5, "Digital.1;Temp;Temp;1;255"},
        {"missing end of data", -15, ""},
        {"missing data line", -14, ""},
    };
    for (const Case& c : cases) {
        CTrendRecorder r;
        EXPECT_FALSE(Read(r, FixtureWith(c.line, c.text))) << c.what;
    }
    // The counterpart to the refusals: 999 ms is the last value allowed, and a fixture with a
    // replaced line does read when the new line is valid.
    CTrendRecorder ok;
    EXPECT_TRUE(Read(ok, FixtureWith(4, "Status;3;1.000;0;999;0")));
}

TEST_F(TrendFileTest, ReaderMendsRangesAndKeepsAnUnlistedCycle)
{
    CTrendRecorder r;
    // The minimum of 50 lies above the maximum of 20. This is mended and not refused: the maximum
    // moves to just above the minimum, 50 + 0.01.
    ASSERT_TRUE(Read(r, FixtureWith(5, "Analog.1;Temp;Temp;1;255;50.000;20.000")));
    EXPECT_FLOAT_EQ(+r.Lock()->analog[0].scaleMax, 50.01f);
    r.Unlock();

    CTrendRecorder c;
    ASSERT_TRUE(Read(c, FixtureWith(3, "Config;250;10;2;1;0;1;-1;0")));
    EXPECT_EQ(c.m_nCycle, 250u);
    EXPECT_EQ(+c.Lock()->cycle, 250u);
    c.Unlock();
    // The cycle from the file is appended to the list. The semicolon in the search shows that an
    // entry still stands in front of it.
    EXPECT_NE(c.m_strCycleList.find(";250"), std::string::npos);
    // The time base stays when the recorder writes the file again.
    EXPECT_NE(Write(c).find("Config;250;10;"), std::string::npos);
}

TEST_F(TrendFileTest, NamesWithSeparatorsOrLineBreaksKeepTheFileReadable)
{
    CTrendRecorder r;
    r.m_nAnalog = 1;
    r.m_nDigital = 1;
    r.m_nLength = 10;
    r.m_strCycleList = "100";
    // The semicolon separates fields and a line break ends the line, so neither may reach the
    // file. The semicolon becomes a comma, and CR and LF each become a blank, hence the two blanks
    // in the expected text. The change is final: reading back gives the changed name.
    r.m_strAnalogName[0] = "a;b\r\nc";
    r.m_strDigitalName[0] = "x;y";
    ASSERT_TRUE(r.Create());
    Feed(r, {1}, {1});
    const std::string text = Write(r);
    EXPECT_NE(text.find("Analog.1;a,b  c;a,b  c;"), std::string::npos);
    EXPECT_NE(text.find(";\"a,b  c\";\"x,y\"\r\n"), std::string::npos);
    CTrendRecorder back;
    ASSERT_TRUE(Read(back, text));
    EXPECT_STREQ(back.Lock()->analog[0].name, "a,b  c");
    // Direct access to m_pBlock is fine here because the lock taken in the line above is held
    // until the Unlock below.
    EXPECT_STREQ(back.m_pBlock->digital[0].name, "x,y");
    back.Unlock();
}

TEST_F(TrendFileTest, CsvRecordingsAreImported)
{
    // Measurements every second; the first sample averages the first two lines.
    std::vector<std::string> lines = {";Weff;Xeff;Y1"};
    for (int k = 0; k < 12; ++k)
        lines.push_back((k < 10 ? "23:59:5" + std::to_string(k) : "00:00:0" + std::to_string(k - 10)) + ";" +
                        std::to_string(10 * k) + ",5;" + std::to_string(k) + ",0;" + std::to_string(k & 1));
    // The last two lines pass midnight: 00:00:00 and 00:00:01.
    lines[11] = "00:00:00;100,5;10.0;0";
    // This line and the one above mix a decimal comma and a decimal point; the reader has to take
    // both.
    lines[12] = "00:00:01;110,5;11.0;1";
    CTrendRecorder r;
    ASSERT_TRUE(Read(r, Lines(lines)));
    EXPECT_EQ(r.m_nCycle, 1000u);
    // Twelve measurements give eleven samples, because the first two lines are merged into one.
    // Sample p therefore comes from measurement p + 1, for p of 1 and up.
    EXPECT_EQ(r.m_nLength, 11);
    EXPECT_EQ(r.m_nAnalog, 2);
    EXPECT_EQ(r.m_nDigital, 1);
    EXPECT_EQ(r.m_bComplete, 1);
    VyTrendBlock* b = r.Lock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->stored, 11);
    // From 23:59:50 to 00:00:01 is 11 seconds. Without the step over midnight the difference would
    // be negative.
    EXPECT_EQ(+b->elapsed, 11u);
    EXPECT_EQ(+b->ringIndex, 0); // all 11 slots used
    EXPECT_STREQ(b->analog[0].name, "Weff");
    EXPECT_EQ(+b->analog[1].color, 0x80u);
    EXPECT_STREQ(b->digital[0].name, "Y1");
    EXPECT_EQ(r.GetAnalogValue(0, 0, true), 5.5f); // (0.5 + 10.5) / 2
    EXPECT_EQ(r.GetAnalogValue(0, 1, true), 20.5f);
    EXPECT_EQ(r.GetAnalogValue(1, 10, true), 11.0f);
    EXPECT_EQ(r.GetDigitalValue(0, 0, true), 0); // 1 of 2 set: not more than half
    EXPECT_EQ(r.GetDigitalValue(0, 1, true), 0);
    EXPECT_EQ(r.GetDigitalValue(0, 2, true), 1);
    std::tm tm{};
    const std::time_t start = b->start;
    localtime_r(&start, &tm);
    // The caption has no date, so only the time of day can be checked. It is local time and
    // belongs to the first of the two merged lines.
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 23 * 3600 + 59 * 60 + 50);
    r.Unlock();

    // A first line with a date: the recording starts on that day.
    std::vector<std::string> dated = {"12.03.2004;Temp;Alarm"};
    for (int k = 0; k < 12; ++k)
        dated.push_back("12.03.2004 08:00:" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ";1,5;" +
                        std::to_string(k % 2));
    CTrendRecorder d;
    ASSERT_TRUE(Read(d, Lines(dated)));
    const std::time_t dstart = d.Lock()->start;
    d.Unlock();
    localtime_r(&dstart, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 104 and 2 stand for March 2004.
    EXPECT_EQ(tm.tm_year, 104);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 12);
    EXPECT_EQ(tm.tm_hour, 8);

    // Malformed lines are refused.
    struct Case
    {
        const char* what;
        size_t line;
        const char* text;
    };
    const Case cases[] = {
        {"short line", 5, "08:00:04;1,5"},        {"no time", 5, "8:00:04;1,5;0"},
        {"minutes 61", 5, "08:61:04;1,5;0"},      {"value not a number", 5, "08:00:04;x;0"},
        {"bad date", 0, "1a.03.2004;Temp;Alarm"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bad = dated;
        bad[c.line] = c.text;
        if (c.line == 5)
            bad[c.line] = "12.03.2004 " + std::string(c.text);
        CTrendRecorder x;
        EXPECT_FALSE(Read(x, Lines(bad))) << c.what;
    }
    // Too few lines for a recording, or too many columns.
    CTrendRecorder few;
    EXPECT_FALSE(Read(few, Lines({";Weff", "10:00:00;1,0", "10:00:01;2,0"})));
}

TEST_F(TrendFileTest, ControlRecordsNeedAHundredLinesWithAStep)
{
    // Times run in steps of half a second, written in turn with a point and a comma: 0.0, 0,5,
    // 1.0. The columns after the time are -k, 2k + 0.5, 3k, k % 7 and 256 or 257; the seventh
    // column is left out in every third line, beginning with the first.
    auto make = [](int n) {
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k)
            lines.push_back(std::to_string(k / 2) + (k % 2 ? ",5" : ".0") + ";" + std::to_string(-k) + ";" +
                            std::to_string(k * 2) + ".5;" + std::to_string(k * 3) + ";" + std::to_string(k % 7) + ";" +
                            std::to_string(256 + (k & 1)) + (k % 3 ? ";1" : ""));
        return Lines(lines);
    };
    CTrendRecorder few;
    EXPECT_FALSE(Read(few, make(99)));
    CTrendRecorder r;
    ASSERT_TRUE(Read(r, make(120)));
    EXPECT_EQ(r.m_nCycle, 500u);
    EXPECT_EQ(r.m_nAnalog, 4);
    EXPECT_EQ(r.m_nDigital, 2);
    VyTrendBlock* b = r.Lock();
    EXPECT_EQ(+b->stored, 120);
    // The last of 120 lines is at 119 * 0.5 = 59.5 seconds, split into 59 and 500 ms. The span
    // counts the samples and not the gaps: 120 * 0.5 = 60.
    EXPECT_EQ(+b->elapsed, 59u);
    EXPECT_EQ(+b->elapsedMs, 500u);
    EXPECT_FLOAT_EQ(+b->span, 60.0f);
    EXPECT_STREQ(b->analog[2].name, "Ypid");
    EXPECT_EQ(r.GetAnalogValue(0, 7, true), 14.5f); // Weff: column 3
    EXPECT_EQ(r.GetAnalogValue(1, 7, true), 21.0f); // Xeff: column 4
    EXPECT_EQ(r.GetAnalogValue(2, 7, true), -7.0f); // Ypid: column 2
    EXPECT_EQ(r.GetAnalogValue(3, 7, true), 0.0f);  // e: column 5
    EXPECT_EQ(r.GetDigitalValue(0, 7, true), 1);    // low byte of 257
    EXPECT_EQ(r.GetDigitalValue(1, 6, true), 0);    // column 7 absent
    EXPECT_EQ(r.GetDigitalValue(1, 7, true), 1);
    r.Unlock();
    // No repeated step among the first hundred times.
    std::vector<std::string> irregular;
    // Squares as times: the steps are 1, 3, 5 and so on, and no two are equal, so no cycle can be
    // derived although there are a hundred lines.
    for (int k = 0; k < 100; ++k)
        irregular.push_back(std::to_string(k * k) + ";1;2;3;4");
    CTrendRecorder x;
    EXPECT_FALSE(Read(x, Lines(irregular)));
}

TEST_F(TrendFileTest, MutatedFilesNeverBreakTheReader)
{
    CTrendRecorder source;
    MakeSmall(source);
    // One valid text of each format, so that the mutations reach all three readers and not only
    // the one for the program's own files.
    std::vector<std::string> seeds = {Write(source)};
    {
        std::vector<std::string> csv = {";Weff;Xeff;Y1"};
        for (int k = 0; k < 14; ++k)
            csv.push_back("10:00:" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ";1,5;2,5;1");
        seeds.push_back(Lines(csv));
        std::vector<std::string> control;
        for (int k = 0; k < 101; ++k)
            control.push_back(std::to_string(k) + ";1;2;3;4;5;6");
        seeds.push_back(Lines(control));
    }
    // The seed is fixed and the engine's numbers are used directly, so a failing iteration comes
    // back in the next run.
    std::mt19937 rng(20261214);
    const char alphabet[] = "0123456789;,.-:%\r\n eE";
    int accepted = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string text = seeds[iteration % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Erasing or cutting can leave an empty text; the loop has to stop then, since the modulo
        // by the size below would divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0:
                // Minus one keeps the terminating zero of the literal out of the choice.
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                break;
            case 2:
                text.erase(at, 1 + rng() % 8);
                break;
            case 3:
                text.resize(at);
                break;
            default:
                // Any byte at all, including zero and values above 127, which the alphabet does
                // not contain.
                text[at] = static_cast<char>(rng());
                break;
            }
        }
        CTrendRecorder r;
        if (!Read(r, text))
            continue;
        ++accepted;
        // Whatever was accepted is a sound recording that writes and reads again.
        VyTrendBlock* b = r.Lock();
        ASSERT_NE(b, nullptr);
        ASSERT_LE(+b->stored, +b->samples);
        // ringIndex is the next slot to write and wraps to 0 when the ring is full, so it stays
        // below samples, whereas stored may be equal to samples.
        ASSERT_LT(+b->ringIndex, +b->samples);
        ASSERT_LE(+b->elapsedMs, 999u);
        for (int i = 0; i < b->nAnalog; ++i)
            ASSERT_GE(+b->analog[i].scaleMax, +b->analog[i].scaleMin);
        r.Unlock();
        const std::string again = Write(r);
        CTrendRecorder back;
        ASSERT_TRUE(Read(back, again)) << again.substr(0, 300);
    }
    // Refusing is a valid outcome for a single text, but if every text were refused, the checks in
    // the loop would never have run.
    EXPECT_GT(accepted, 0);
}

} // namespace

namespace {

// A recorder whose trend text file is about 100 KB: four analog and two digital
// channels, 2000 samples.
void MakeBig(CTrendRecorder& r)
{
    // The size matters to the disk test: the file has to be far larger than the room left free
    // there.
    r.m_nAnalog = 4;
    r.m_nDigital = 2;
    r.m_nLength = 2000;
    r.m_nCycle = r.m_nPeriod = 100;
    r.m_strCycleList = "100";
    ASSERT_TRUE(r.Create());
    for (int i = 0; i < 2000; ++i)
        Feed(r, {i * 0.5f, -i * 0.25f, 1000.0f + i, 3.125f}, {i & 1, (i >> 1) & 1});
}

// Saved trend text files (the program's trend file and the CSV export go through the same
// save) on a full disk: the save fails, the old file keeps every byte and no temporary is
// left beside it; with room again the same save succeeds.
TEST_F(TrendFileTest, OnAFullDiskASaveFailsAndTheOldFileStaysWhole)
{
    std::vector<std::string> failures;
    savefaults::RunOnSmallTmpfs(
        platform::ConfigDir() / "trend-full", 256 * 1024,
        [](const fs::path& dir) {
            // Findings are collected as texts and handed back through failures; they become test
            // failures after RunOnSmallTmpfs has returned.
            std::vector<std::string> f;
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok)
                    f.push_back(what);
            };
            CTrendRecorder small, big;
            MakeSmall(small);
            MakeBig(big);
            // The expected bytes are made in memory. The text must be larger than the 16 KB of the
            // second round, or that save could succeed and the test would show nothing.
            const std::string bigText = Write(big);
            expect(bigText.size() > 64 * 1024, "the big recorder's file is too small for the test");
            const std::vector<std::string> names = {"export.csv", "trend.vkt"};
            std::vector<std::string> old;
            for (const std::string& name : names) {
                expect(small.SaveFile((dir / name).string()), "the first save of " + name + " failed");
                old.push_back(savefaults::ReadBytes(dir / name));
                expect(old.back() == Write(small), "the first save of " + name + " wrote other bytes");
            }
            // With no room the save cannot store any data; with 16 KB it can begin, but runs out
            // partway through. The old file has to survive both.
            for (const size_t room : {size_t{0}, size_t{16 * 1024}}) {
                const std::string tag = " (" + std::to_string(room) + " bytes free)";
                savefaults::FillDisk(dir / "filler", room);
                for (size_t k = 0; k < names.size(); ++k) {
                    expect(!big.SaveFile((dir / names[k]).string()), "the save of " + names[k] + " succeeded" + tag);
                    expect(savefaults::ReadBytes(dir / names[k]) == old[k], names[k] + " changed" + tag);
                }
                // The whole listing is compared, so a temporary file left behind by the failed
                // save shows up as an extra name.
                const std::vector<std::string> expected = {"export.csv", "filler", "trend.vkt"};
                const std::vector<std::string> files = savefaults::FilesIn(dir);
                expect(files == expected, "files beside the targets" + tag + ": " + ::testing::PrintToString(files));
                // Frees the disk for the next round and, after the last one, for the saves that
                // have to succeed.
                fs::remove(dir / "filler");
            }
            for (const std::string& name : names) {
                expect(big.SaveFile((dir / name).string()), "the save of " + name + " failed with room again");
                expect(savefaults::ReadBytes(dir / name) == bigText, name + " does not hold the new file");
            }
            return f;
        },
        failures);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST_F(TrendFileTest, ASaveWithoutABlockOrIntoAMissingFolderKeepsTheOldFile)
{
    const fs::path dir = platform::ConfigDir() / "trend-save";
    fs::create_directories(dir);
    const fs::path file = dir / "kept.csv";
    // The temporary stream is destroyed at the end of the statement, so the bytes are written and
    // the file is closed before SaveFile is tried on it.
    std::ofstream(file, std::ios::binary) << "old bytes\r\n";
    CTrendRecorder empty;
    EXPECT_FALSE(empty.SaveFile(file.string())) << "a recorder without a block writes nothing";
    EXPECT_EQ(ReadText(file.string()), "old bytes\r\n");
    CTrendRecorder small;
    MakeSmall(small);
    EXPECT_FALSE(small.SaveFile((dir / "missing" / "new.csv").string()));
    // The failed save neither left a file of its own here nor touched the name of the existing
    // one.
    EXPECT_EQ(savefaults::FilesIn(dir), std::vector<std::string>{"kept.csv"});
    EXPECT_TRUE(small.SaveFile(file.string()));
    EXPECT_EQ(ReadText(file.string()), ReadText(std::string(VASKORA_TEST_DATA_DIR) + "/online/trend_2a1d.txt"));
}

} // namespace
