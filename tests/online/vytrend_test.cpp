// The exported trend interface: block layout, the sample store, configuration, INI
// profiles, hostile handles and headers, display notifications, the library's exports
// and its use from other processes.
#include "common/testpaths.h"
#include "common/waituntil.h"
#include "online/trenddisplay.h"
#include "online/vytrend.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "trendblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The C client of the trend interface, built beside the tests.
std::string VytrendClient()
{
    return std::string(VASKORA_TEST_TOOL_DIR) + "/vytrend_client";
}

// A path that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size before it indexes the result.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the four bytes because p may have any alignment. The value comes out in the machine's
// byte order, so the offsets checked with it assume a little-endian host: A6 0A 00 00 reads as
// 0x0AA6, which is 2726.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every test leaves no block of this user behind.
class VyTrendTest : public ::testing::Test
{
protected:
    // GoogleTest destroys the locals of a test body before it calls TearDown, so each CBlock of
    // the test has already given up its block when the list is checked.
    void TearDown() override { EXPECT_TRUE(OwnTrendBlocks().empty()); }
};

// A block created for a test, destroyed at its end.
struct CBlock
{
    // Zero when creating was refused; the destructor passes it on all the same. The object owns
    // the handle, so it must not be copied: both destructors would destroy the same block.
    VYTREND_HANDLE h;
    explicit CBlock(VYTREND_HANDLE handle) : h(handle) {}
    ~CBlock() { VyTrendDestroy(h); }
    VyTrendBlock* Lock() const { return static_cast<VyTrendBlock*>(VyTrendLock(h)); }
    void Unlock() const { VyTrendUnlock(h); }
    // Runs f on the locked block.
    template <class F> void With(F f) const
    {
        // Takes its own lock and gives it back after f. A fatal assertion inside f leaves only f,
        // so Unlock still runs; the one on the next line leaves only With, and the test body
        // carries on after it.
        VyTrendBlock* b = Lock();
        ASSERT_NE(b, nullptr);
        f(b);
        Unlock();
    }
};

// The offset counts bytes from the start of the block, and a slot is a four-byte float. Sample
// data can begin at 2666, which is not a multiple of four, so the value is copied out and not read
// through a float pointer.
float AnalogSlot(const VyTrendBlock* b, unsigned channel, unsigned slot)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(b) + b->analogOffset[channel] + 4 * slot, 4);
    return v;
}

// A digital sample takes one byte, so the slot number is added to the channel's offset without
// scaling.
uint8_t DigitalSlot(const VyTrendBlock* b, unsigned channel, unsigned slot)
{
    return reinterpret_cast<const uint8_t*>(b)[b->digitalOffset[channel] + slot];
}

TEST_F(VyTrendTest, CreateWritesTheBlockOfTheFixtureByteForByte)
{
    // One analog and one digital channel with ten samples need 2666 bytes of header plus 10 * (1 +
    // 4 + 1) bytes of data, which gives the 2726 expected below.
    CBlock t(VyTrendCreate(0x1234, 2911, 100, 10, 1, 1, 1));
    ASSERT_NE(t.h, 0u);
    const std::vector<uint8_t> fixture = ReadBytes(std::string(VASKORA_TEST_DATA_DIR) + "/online/trend_create_2911.bin");
    ASSERT_EQ(fixture.size(), 2726u);
    t.With([&](VyTrendBlock* b) {
        // The unary plus gives the macro a plain value. GoogleTest would otherwise bind a
        // reference to the field, which does not work for one that is not naturally aligned; a
        // one-byte field also prints as a number this way.
        ASSERT_EQ(+b->size, 2726u);
        // Works on a copy, so that clearing fields for the comparison does not damage the live
        // block, whose handle is still needed to destroy it.
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(b), reinterpret_cast<uint8_t*>(b) + b->size);
        // The handle changes from run to run and the first argument belongs to this test, so both
        // are checked here and then zeroed. The fixture therefore has to hold zeros at offsets 8
        // and 268.
        EXPECT_EQ(U32(&bytes[8]), t.h);
        EXPECT_EQ(U32(&bytes[268]), 0x1234u);
        std::memset(&bytes[8], 0, 4);
        std::memset(&bytes[268], 0, 4);
        // Stops at the first differing byte and names its offset; the checks after the loop tie
        // single offsets to readable values.
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], fixture[i]) << "offset " << i;
        // The landmarks, spelled out.
        EXPECT_EQ(std::memcmp(&bytes[0], "5X7Y", 4), 0);
        EXPECT_EQ(U32(&bytes[4]), 0x0AA6u);
        // 1.0f as it lies in memory on a little-endian machine (0x3F800000); the pattern for
        // 100.0f further down is written the same way.
        const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
        EXPECT_EQ(std::memcmp(&bytes[280], one, 4), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[344]), "Trend");
        EXPECT_EQ(bytes[1132], 0xFF);
        EXPECT_EQ(bytes[1133], 0xFF);
        EXPECT_EQ(U32(&bytes[320]), 0x00FFFFFFu);
        EXPECT_EQ(U32(&bytes[324]), 0x00C0C0C0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[1162]), "Analog 1");
        const uint8_t hundred[4] = {0x00, 0x00, 0xC8, 0x42};
        EXPECT_EQ(std::memcmp(&bytes[1222], hundred, 4), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[2514]), "Digital 16");
        // The first analog channel's samples start right behind the header, at 2666. Ten floats
        // take 40 bytes, so the first digital channel starts at 2706.
        EXPECT_EQ(U32(&bytes[2570]), 2666u);
        EXPECT_EQ(U32(&bytes[2602]), 2706u);
    });
}

TEST_F(VyTrendTest, CreateRefusesBadArguments)
{
    struct Case
    {
        uint32_t cycle, samples;
        int nAnalog, nDigital;
        bool ok;
    };
    // The pairs sit on both sides of each limit: samples from 10 to 65535, up to 8 analog and 16
    // digital channels, at least one channel in total and a cycle above zero. 160000 is there
    // because cut to 16 bits it would be 28928, a valid count, so only a check of the full value
    // refuses it.
    const Case cases[] = {
        {0, 10, 1, 1, false},   {100, 9, 1, 1, false},     {100, 65536, 1, 1, false}, {100, 160000, 1, 1, false},
        {100, 10, 9, 1, false}, {100, 10, 0, 0, false},    {100, 10, 1, 17, false},   {100, 10, -1, 1, false},
        {100, 10, 0, 1, true},  {100, 65535, 8, 16, true}, {1, 10, 8, 0, true},
    };
    for (const Case& c : cases) {
        CBlock t(VyTrendCreate(0, 1, c.cycle, c.samples, 1, c.nAnalog, c.nDigital));
        EXPECT_EQ(t.h != 0, c.ok) << c.cycle << " " << c.samples << " " << c.nAnalog << " " << c.nDigital;
        // Each sample costs four bytes per analog channel, one per digital channel and one more
        // that belongs to neither. The largest case is 65535 * (16 + 32 + 1) + 2666 = 3213881
        // bytes.
        if (t.h)
            t.With([&](VyTrendBlock* b) { EXPECT_EQ(+b->size, c.samples * (c.nDigital + 4 * c.nAnalog + 1) + 2666u); });
    }
}

TEST_F(VyTrendTest, RingOffStopsWhenFullAndResetStoresAgain)
{
    // The fifth argument is the ring switch. With 0 the block takes exactly its ten samples and
    // then refuses more.
    CBlock t(VyTrendCreate(0, 1, 100, 10, 0, 1, 1));
    const float v[1] = {3.0f};
    const uint8_t s[1] = {1};
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(VyTrendCycle(t.h, v, s, 1), 0) << k;
    // A full block answers 1, not the -1 of a bad handle or argument, so a caller can tell "no
    // room" from an error.
    EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), 1);
    t.With([](VyTrendBlock* b) {
        EXPECT_EQ(+b->overflow, 1);
        EXPECT_EQ(+b->stored, 10);
        // Ten samples at a cycle of 100 ms make one second.
        EXPECT_EQ(+b->elapsed, 1u);
    });
    EXPECT_EQ(VyTrendReset(t.h), 0);
    t.With([](VyTrendBlock* b) {
        EXPECT_EQ(+b->overflow, 0);
        EXPECT_EQ(+b->stored, 0);
        // Reset clears the start time along with the counters, so the time of an earlier recording
        // does not carry over into the next one.
        EXPECT_EQ(+b->start, 0);
    });
    EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), 0);
}

TEST_F(VyTrendTest, RingOnWrapsAndCountsTheTime)
{
    // 25 samples go into 10 slots, so the ring goes round twice and stops halfway through the
    // third round.
    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 2, 1));
    for (int k = 0; k < 25; ++k) {
        const float v[2] = {static_cast<float>(k), -static_cast<float>(k)};
        // Passes 0, 1 and 2, to show that a state other than 0 and 1 is stored as 1.
        const uint8_t s[1] = {static_cast<uint8_t>(k % 3)};
        ASSERT_EQ(VyTrendCycle(t.h, v, s, 1), 0);
    }
    t.With([](VyTrendBlock* b) {
        // The ring index is the slot written next: 25 % 10 = 5. The stored and fill counts stop at
        // the capacity of 10, while the new-samples count goes on to 25 because no viewer takes
        // anything from it.
        EXPECT_EQ(+b->ringIndex, 5);
        EXPECT_EQ(+b->stored, 10);
        EXPECT_EQ(+b->fill, 10);
        EXPECT_EQ(+b->newSamples, 25);
        // 25 samples of 100 ms are 2500 ms, kept as 2 whole seconds and a remainder of 500.
        EXPECT_EQ(+b->elapsed, 2u);
        EXPECT_EQ(+b->elapsedMs, 500u);
        EXPECT_NE(+b->start, 0);
        // Compared with a tolerance, since the second may change between the first sample and this
        // line.
        EXPECT_LE(std::abs(static_cast<long>(std::time(nullptr)) - +b->start), 2);
        EXPECT_EQ(AnalogSlot(b, 0, 4), 24.0f);  // the latest sits one before the ring index
        EXPECT_EQ(AnalogSlot(b, 1, 5), -15.0f); // the oldest kept
        EXPECT_EQ(DigitalSlot(b, 0, 4), 0);     // 24 % 3 = 0
        EXPECT_EQ(DigitalSlot(b, 0, 3), 1);     // 23 % 3 = 2: stored as 1
    });
}

TEST_F(VyTrendTest, ElapsedMillisecondsOfACycleOf250)
{
    // No digital channels, so the cycle calls may pass a null state pointer; with digital channels
    // the same call is refused with -1.
    CBlock t(VyTrendCreate(0, 1, 250, 10, 1, 1, 0));
    const float v[1] = {1.0f};
    for (int k = 0; k < 4; ++k)
        VyTrendCycle(t.h, v, nullptr, 1);
    // 4 * 250 ms is exactly one second: the milliseconds must carry over to 0 and not stay at
    // 1000. The fifth sample then starts the next second with 250.
    t.With([](VyTrendBlock* b) {
        EXPECT_EQ(+b->elapsed, 1u);
        EXPECT_EQ(+b->elapsedMs, 0u);
    });
    VyTrendCycle(t.h, v, nullptr, 1);
    t.With([](VyTrendBlock* b) {
        EXPECT_EQ(+b->elapsed, 1u);
        EXPECT_EQ(+b->elapsedMs, 250u);
    });
}

TEST_F(VyTrendTest, InvalidSampleStoresTheMissingPatterns)
{
    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 2, 2));
    const float v[2] = {1.0f, 2.0f};
    const uint8_t s[2] = {1, 0};
    // The last argument marks the sample as invalid. It still takes slot 0, but the values passed
    // are replaced by the patterns checked below.
    VyTrendCycle(t.h, v, s, 0);
    t.With([](VyTrendBlock* b) {
        // These bytes are the float 2 to the power of 32, so a reader can tell a gap from a
        // measured zero. The digital counterpart is 255, which cannot be confused with a state, as
        // states are stored as 0 or 1.
        const uint8_t missing[4] = {0x00, 0x00, 0x80, 0x4F};
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(b) + b->analogOffset[i], missing, 4), 0);
            EXPECT_EQ(DigitalSlot(b, i, 0), 255);
        }
    });
}

TEST_F(VyTrendTest, ChannelConfigRulesAndDefaults)
{
    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 2, 1));
    VyTrendChannelConfig c{};
    VyTrendConfigEx ex{};
    // The caller states the record size before reading; the same call with 1419 fails further
    // down.
    c.size = 1420;
    ASSERT_EQ(VyTrendGetChannelConfig(t.h, &c, &ex), 0);
    // An equal channel record changes nothing, not even from a different extended one.
    VyTrendConfigEx other = ex;
    std::strcpy(other.text1, "changed");
    other.switches[3] = 0;
    EXPECT_EQ(VyTrendSetChannelConfig(t.h, &c, &other), 0);
    t.With([](VyTrendBlock* b) {
        EXPECT_STREQ(b->text1, "");
        EXPECT_EQ(+b->switches[3], 1);
    });
    // A range not above its minimum is widened; scales are limited to the channels.
    VyTrendAnalogChannel a = c.analog[0];
    // The channel is changed in a local copy and written back whole, which avoids forming
    // references to fields inside the record.
    a.scaleMin = 50.0f;
    a.scaleMax = 20.0f;
    c.analog[0] = a;
    c.ScaleLeft = -7;
    c.ScaleRight = 5;
    std::memset(c.analog[1].name, 'N', sizeof c.analog[1].name); // no terminator
    EXPECT_EQ(VyTrendSetChannelConfig(t.h, &c, nullptr), 0);     // keeps the extended fields
    t.With([](VyTrendBlock* b) {
        // The maximum of 20 lies below the minimum of 50, so it becomes the minimum plus 0.01. The
        // minimum itself is the value that wins.
        EXPECT_FLOAT_EQ(+b->analog[0].scaleMax, 50.01f);
        // Scales are held between -1 and the number of analog channels, here 2: -7 is raised to -1
        // and 5 is lowered to 2.
        EXPECT_EQ(+b->ScaleLeft, -1);
        EXPECT_EQ(+b->ScaleRight, 2);
        // The name came in without a terminator; the block keeps 16 characters and ends the string
        // itself, so reading it stays within the field.
        EXPECT_EQ(std::strlen(b->analog[1].name), 16u);
        EXPECT_STREQ(b->text1, "");
        EXPECT_EQ(+b->windowWidth, 450);
    });
    // A record of another size: no change; reading needs the size.
    VyTrendChannelConfig bad = c;
    bad.size = 1419;
    bad.AbsTime = 1;
    // Setting with a wrong size reports 0 although it changes nothing, while getting with a wrong
    // size reports -1. The return value of the setter alone therefore does not prove that a change
    // was taken.
    EXPECT_EQ(VyTrendSetChannelConfig(t.h, &bad, &ex), 0);
    EXPECT_EQ(VyTrendGetChannelConfig(t.h, &bad, nullptr), -1);
    t.With([](VyTrendBlock* b) { EXPECT_EQ(+b->AbsTime, 0); });

    VyTrendChannelConfig def{};
    VyTrendConfigEx defEx{};
    // Unlike the read from a block, this call needs no size beforehand: both records go in zeroed
    // and come back with their sizes filled in. Both pointers are required.
    ASSERT_EQ(VyTrendGetDefault(&def, &defEx), 0);
    EXPECT_EQ(+def.size, 1420);
    EXPECT_EQ(+defEx.size, 552);
    EXPECT_EQ(+def.ScaleLeft, -1);
    EXPECT_STREQ(def.digital[15].name, "Digital 16");
    EXPECT_EQ(+defEx.windowHeight, 350);
    EXPECT_EQ(VyTrendGetDefault(&def, nullptr), -1);

    EXPECT_EQ(VyTrendIsChannelConfigChanged(t.h, 1), 1);
    EXPECT_EQ(VyTrendIsChannelConfigChanged(t.h, 0), 0);
    // A title that is too long is refused whole and not cut, unlike a channel name. 260 characters
    // is the longest accepted.
    EXPECT_EQ(VyTrendSetTitle(t.h, std::string(261, 'x').c_str()), -1);
    EXPECT_EQ(VyTrendSetTitle(t.h, std::string(260, 'x').c_str()), 0);
    EXPECT_EQ(VyTrendSetLanguage(t.h, 3), -1);
    EXPECT_EQ(VyTrendSetLanguage(t.h, 2), 0);
    t.With([](VyTrendBlock* b) {
        EXPECT_EQ(std::strlen(b->title), 260u);
        EXPECT_EQ(+b->language, 2);
    });
}

TEST_F(VyTrendTest, ProfileWritesNinetyTwoKeysAndReadsThemBack)
{
    VyTrendChannelConfig c{};
    VyTrendConfigEx ex{};
    ASSERT_EQ(VyTrendGetDefault(&c, &ex), 0);
    c.ScaleLeft = 2;
    c.AbsTime = 1;
    VyTrendAnalogChannel a = c.analog[3];
    // Both limits are exact in binary and in three decimals, so writing them as text and reading
    // them back loses nothing and the byte comparison below can succeed.
    a.scaleMin = -0.5f;
    a.scaleMax = 0.25f;
    a.color = 0xFF00FF00u; // negative as a signed value
    // The semicolon starts a comment in many INI dialects; the name has to survive the trip to the
    // file and back.
    std::strcpy(a.name, "Druck; Kessel");
    c.analog[3] = a;
    c.digital[9].visible = 0;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's file.
    const std::string ini =
        (std::filesystem::temp_directory_path() / ("vytrend_profile_" + std::to_string(::getpid()) + ".ini")).string();
    ASSERT_EQ(VyTrendWriteProfile(&c, 3, "Trend", ini.c_str()), 0);
    const std::vector<std::string> keys = platform::GetPrivateProfileKeys("Trend", ini);
    // Four keys are shared by all indexes and come first; the other 88 end in the index given to
    // the write call, here _3.
    ASSERT_EQ(keys.size(), 92u);
    EXPECT_EQ(keys[0], "ScaleLeft");
    EXPECT_EQ(keys[3], "bChangeTime");
    for (size_t k = 4; k < keys.size(); ++k)
        EXPECT_TRUE(keys[k].size() > 2 && keys[k].compare(keys[k].size() - 2, 2, "_3") == 0) << keys[k];
    EXPECT_EQ(keys[4], "ColorAnalog_1_3");
    EXPECT_EQ(keys[91], "VisibleDigital_16_3");
    // Channel numbers in the keys count from 1, so analog[3] is written as channel 4; the 3 at the
    // end is the profile index.
    EXPECT_EQ(platform::GetPrivateProfileString("Trend", "AnalogMin_4_3", "", ini), "-0.500");
    EXPECT_EQ(platform::GetPrivateProfileString("Trend", "AnalogMax_4_3", "", ini), "0.250");
    // The colour is written as a signed 32-bit number: 0xFF00FF00 minus 2 to the power of 32 is
    // -16711936.
    EXPECT_EQ(platform::GetPrivateProfileString("Trend", "ColorAnalog_4_3", "", ini), "-16711936");

    VyTrendChannelConfig back{};
    // Starts from the defaults, so each field changed above can only match if it came from the
    // file.
    ASSERT_EQ(VyTrendGetDefault(&back, &ex), 0);
    ASSERT_EQ(VyTrendGetProfile(&back, 3, "Trend", ini.c_str()), 0);
    // Long names are not stored: they keep the reader's values.
    for (int i = 0; i < 8; ++i)
        std::memcpy(back.analog[i].longName, c.analog[i].longName, sizeof back.analog[i].longName);
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);
    // Another index finds nothing and keeps the current values.
    VyTrendChannelConfig other{};
    ASSERT_EQ(VyTrendGetDefault(&other, &ex), 0);
    ASSERT_EQ(VyTrendGetProfile(&other, 4, "Trend", ini.c_str()), 0);
    EXPECT_EQ(+other.ScaleLeft, 2); // the four keys without index are shared
    EXPECT_FLOAT_EQ(+other.analog[3].scaleMin, 0.0f);
    EXPECT_EQ(VyTrendWriteProfile(nullptr, 3, "Trend", ini.c_str()), -1);
    std::filesystem::remove(ini);
}

TEST_F(VyTrendTest, HostileHandlesAndHeadersNeverCrash)
{
    // One byte less than the header and one byte more than the largest block (65535 samples of 49
    // bytes plus header) are both refused. The header alone, 2666 bytes, is accepted next.
    EXPECT_EQ(VyTrendAlloc(0, 2665), 0u);
    EXPECT_EQ(VyTrendAlloc(0, 65535u * 49 + 2667), 0u);
    CBlock bare(VyTrendAlloc(0, 2666));
    ASSERT_NE(bare.h, 0u);
    const float v[8] = {};
    const uint8_t s[16] = {};
    // A block with a header and no room for samples is still a valid block: storing fails, but
    // header calls such as setting the title work.
    EXPECT_EQ(VyTrendCycle(bare.h, v, s, 1), -1); // no samples
    EXPECT_EQ(VyTrendSetTitle(bare.h, "ok"), 0);

    // The last value is a near miss of a real handle. The check below guards against the real
    // handle happening to equal one of the fixed numbers.
    for (VYTREND_HANDLE h : {0u, 1u, 0x7FFFFFFFu, bare.h + 1})
        if (h != bare.h) {
            EXPECT_EQ(VyTrendLock(h), nullptr);
            EXPECT_EQ(VyTrendReset(h), -1);
            EXPECT_EQ(VyTrendCycle(h, v, s, 1), -1);
            EXPECT_EQ(VyTrendCopy(h), 0u);
            EXPECT_EQ(VyTrendIsVisible(h), -1);
            // Unlocking something that is no block reports a count of 0 and not an error.
            EXPECT_EQ(VyTrendUnlock(h), 0);
        }

    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 2, 2));
    EXPECT_EQ(VyTrendCycle(t.h, nullptr, s, 1), -1);
    EXPECT_EQ(VyTrendCycle(t.h, v, nullptr, 1), -1);
    EXPECT_EQ(VyTrendSetChannelConfig(t.h, nullptr, nullptr), -1);
    EXPECT_EQ(VyTrendSetTitle(t.h, nullptr), -1);
    // A header that disagrees with the block: every case refused, then mended.
    struct Damage
    {
        const char* what;
        void (*apply)(VyTrendBlock*);
        int cycleResult;
    };
    // Each damage goes one step past what the block allows. With ten samples the last valid ring
    // index is 9, and eleven samples of 11 bytes would need 2787 bytes where the block has 2776.
    const Damage damages[] = {
        {"analog count", [](VyTrendBlock* b) { b->nAnalog = 9; }, -1},
        {"digital count", [](VyTrendBlock* b) { b->nDigital = 17; }, -1},
        {"samples beyond the size", [](VyTrendBlock* b) { b->samples = 11; }, -1},
        {"no samples", [](VyTrendBlock* b) { b->samples = 0; }, -1},
        {"ring index", [](VyTrendBlock* b) { b->ringIndex = 10; }, -1},
        {"stored", [](VyTrendBlock* b) { b->stored = 11; }, -1},
        {"fill", [](VyTrendBlock* b) { b->fill = 11; }, -1},
    };
    for (const Damage& d : damages) {
        // Only the header is saved and put back. This works through the normal lock because
        // locking looks at the magic and the size but not at the counts damaged here; the cycle
        // call is what checks those.
        VyTrendBlock saved;
        t.With([&](VyTrendBlock* b) {
            std::memcpy(&saved, b, sizeof saved);
            d.apply(b);
        });
        EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), d.cycleResult) << d.what;
        t.With([&](VyTrendBlock* b) { std::memcpy(b, &saved, sizeof saved); });
    }
    // Magic or size field wrong: the block is not locked at all.
    VyTrendBlock* b = t.Lock();
    b->size = 9999;
    t.Unlock();
    EXPECT_EQ(VyTrendLock(t.h), nullptr);
    EXPECT_EQ(VyTrendReset(t.h), -1);
    // The raw object is still ours; mend it through a mapping of its own.
    platform::CSharedMemory shm;
    // The interface no longer locks the block, so the shared object is opened by its name. A
    // sample takes 2 + 2 * 4 + 1 = 11 bytes, hence 10 * 11 + 2666 for the block; the object itself
    // is 16 bytes longer.
    ASSERT_EQ(shm.Open(platform::IpcObjectName("VyTrend.", std::to_string(t.h)), 10 * 11 + 2666 + 16),
              platform::IpcOpenError::None);
    reinterpret_cast<VyTrendBlock*>(shm.Data())->size = 10 * 11 + 2666;
    EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), 0);
    reinterpret_cast<VyTrendBlock*>(shm.Data())->magic = 0;
    EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), -1);
    // Put back before the test ends, so that the CBlock destructor meets an intact header.
    reinterpret_cast<VyTrendBlock*>(shm.Data())->magic = VYTREND_MAGIC;
}

TEST_F(VyTrendTest, LockCountsAndCopies)
{
    CBlock t(VyTrendCreate(0, 5, 100, 10, 1, 1, 1));
    const float v[1] = {42.0f};
    const uint8_t s[1] = {1};
    VyTrendCycle(t.h, v, s, 1);
    // Locks nest: both calls give the same address, and each unlock returns the number of locks
    // left. One unlock too many stays at 0 and does not go negative.
    void* p1 = VyTrendLock(t.h);
    void* p2 = VyTrendLock(t.h);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(VyTrendUnlock(t.h), 1);
    EXPECT_EQ(VyTrendUnlock(t.h), 0);
    EXPECT_EQ(VyTrendUnlock(t.h), 0);

    CBlock c(VyTrendCopy(t.h));
    ASSERT_NE(c.h, 0u);
    ASSERT_NE(c.h, t.h);
    VyTrendBlock* a = t.Lock();
    VyTrendBlock* b = c.Lock();
    EXPECT_EQ(+b->handle, c.h);
    EXPECT_EQ(+b->size, +a->size);
    // The comparison starts at byte 12, behind the magic, the size and the handle; the handle is
    // the one field that must differ.
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(a) + 12, reinterpret_cast<uint8_t*>(b) + 12, a->size - 12), 0);
    EXPECT_EQ(AnalogSlot(b, 0, 0), 42.0f);
    c.Unlock();
    t.Unlock();
    // Storing into the copy must leave the source at its single sample, which shows that the two
    // share no memory.
    VyTrendCycle(c.h, v, s, 1);
    t.With([](VyTrendBlock* b) { EXPECT_EQ(+b->stored, 1); });
}

TEST_F(VyTrendTest, DisplayReceivesNotificationsWithoutBlockingAndGoneMeansNone)
{
    trenddisplay::CEndpoint display;
    ASSERT_TRUE(display.Open());
    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 1, 1));
    EXPECT_EQ(VyTrendIsVisible(t.h), 0);
    // Writing the endpoint's token into the block is all it takes to register as its display; from
    // here on calls on the block notify it.
    t.With([&](VyTrendBlock* b) { b->displayWindow = display.Token(); });
    EXPECT_EQ(VyTrendIsVisible(t.h), 1);
    const float v[1] = {1};
    const uint8_t s[1] = {1};
    trenddisplay::SNotification n;
    struct Step
    {
        std::function<int()> call;
        uint32_t msg, wParam;
    };
    VyTrendChannelConfig c{};
    VyTrendConfigEx ex{};
    c.size = 1420;
    // The current settings are read first and one field is changed, because setting an equal
    // record does nothing and would not notify the display.
    VyTrendGetChannelConfig(t.h, &c, &ex);
    c.AbsTime = 1;
    const Step steps[] = {
        {[&] { return VyTrendCycle(t.h, v, s, 1); }, 0x465, 0},
        {[&] { return VyTrendReset(t.h); }, 0x466, 0},
        {[&] { return VyTrendSetLanguage(t.h, 1); }, 0x467, t.h},
        {[&] { return VyTrendSetChannelConfig(t.h, &c, &ex); }, 0x000F, 0},
        {[&] { return VyTrendShowFrame(t.h, 0); }, 0x0010, 0},
    };
    // Each call is followed by one receive, so an extra message from one step would turn up as the
    // wrong message in the next.
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), 0);
        ASSERT_TRUE(display.Receive(n, 2000)) << std::hex << step.msg;
        EXPECT_EQ(n.msg, step.msg);
        EXPECT_EQ(n.wParam, step.wParam);
    }
    // A display that does not read: the sender never waits.
    const auto begin = std::chrono::steady_clock::now();
    for (int k = 0; k < 2000; ++k)
        ASSERT_EQ(VyTrendCycle(t.h, v, s, 1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    // The token of the closed endpoint is still in the block; visibility depends on the display
    // being there, and storing samples goes on working without it.
    display.Close();
    EXPECT_EQ(VyTrendIsVisible(t.h), 0);
    EXPECT_EQ(VyTrendCycle(t.h, v, s, 1), 0);
}

// ---- the library as a file, other processes ------------------------------------------

std::string RunCommand(const std::string& command)
{
    // Collects standard output only. When the command cannot be started the result is empty.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Kept in strcmp order, because the position gives the ordinal: entry i is compared with ordinal i
// + 1. A new export has to be added at its sorted place, and it shifts the ordinals behind it.
const char* const kExports[] = {
    "VyTrendAlloc",
    "VyTrendChannelConfigDialog",
    "VyTrendCopy",
    "VyTrendCreate",
    "VyTrendCycle",
    "VyTrendDestroy",
    "VyTrendGetChannelConfig",
    "VyTrendGetDefault",
    "VyTrendGetProfile",
    "VyTrendIsAvailable",
    "VyTrendIsChannelConfigChanged",
    "VyTrendIsVisible",
    "VyTrendLock",
    "VyTrendReset",
    "VyTrendSetChannelConfig",
    "VyTrendSetDefault",
    "VyTrendSetLanguage",
    "VyTrendSetTitle",
    "VyTrendShowEmptyFrame",
    "VyTrendShowFrame",
    "VyTrendUnlock",
    "VyTrendWriteProfile",
};

TEST_F(VyTrendTest, LibraryExportsExactlyTheFunctionsAndTheirOrdinalTable)
{
    const std::string lib = std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so";
    const std::string out = RunCommand("nm -D --defined-only '" + lib + "'");
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string address, type, name;
    // Relies on nm printing address, type and name for each defined symbol; the address and the
    // type are read only to skip them.
    while (lines >> address >> type >> name)
        names.insert(name);
    std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    expected.insert("VyTrendOrdinals");
    EXPECT_EQ(names, expected);
    // The library keeps no copy of the program's settings store or pump hook.
    const std::string all = RunCommand("nm -C '" + lib + "'");
    EXPECT_EQ(all.find("CRegistry"), std::string::npos);
    EXPECT_EQ(all.find("SetPumpHook"), std::string::npos);

    ASSERT_TRUE(std::is_sorted(std::begin(kExports), std::end(kExports),
                               [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }));
    // RTLD_NOLOAD returns the library only if it is already loaded. The addresses from dlsym then
    // belong to the same copy as the linked table; a second copy would have different ones.
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < VYTREND_ORDINAL_COUNT; ++i)
        EXPECT_EQ(reinterpret_cast<void*>(VyTrendOrdinals[i]), dlsym(h, kExports[i])) << "ordinal " << i + 1;
    dlclose(h);
}

bool WaitForFile(const std::filesystem::path& path, std::string& text)
{
    // The client opens the file before its number is written out, so an existing file may still be
    // empty; the wait goes on until there is a line with text.
    return testutil::WaitUntil(
        [&] {
            std::ifstream in(path);
            return in && std::getline(in, text) && !text.empty();
        },
        std::chrono::seconds(10));
}

TEST_F(VyTrendTest, AnotherProcessFillsABlockAndThisOneReadsItByHandle)
{
    const std::filesystem::path handleFile =
        std::filesystem::temp_directory_path() / ("vytrend_handle_" + std::to_string(::getpid()));
    // Removes a file left by an earlier run with the same process id, whose handle would otherwise
    // be read as the new one.
    std::filesystem::remove(handleFile);
    platform::CChildProcess client;
    ASSERT_TRUE(client.Start(VytrendClient(), {std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", "fill", handleFile.string()}));
    std::string text;
    ASSERT_TRUE(WaitForFile(handleFile, text));
    const VYTREND_HANDLE h = static_cast<VYTREND_HANDLE>(std::stoul(text));
    auto* b = static_cast<VyTrendBlock*>(VyTrendLock(h));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->handle, h);
    EXPECT_EQ(+b->stored, 3);
    EXPECT_EQ(+b->id, 7);
    EXPECT_STREQ(b->title, "Written by a C client");
    // The client stores 1.5 * k and -2 * k and the state k & 1, so slot 2 holds 3 and -4 and slot
    // 1 has the state 1.
    EXPECT_EQ(AnalogSlot(b, 0, 2), 3.0f);
    EXPECT_EQ(AnalogSlot(b, 1, 2), -4.0f);
    EXPECT_EQ(DigitalSlot(b, 0, 1), 1);
    b->id = 4242; // tells the client it was read
    VyTrendUnlock(h);
    // The client gives up after about 10 seconds and exits with 16. Waiting longer than that lets
    // its own exit code show the cause.
    ASSERT_TRUE(client.WaitExit(15000));
    EXPECT_TRUE(WIFEXITED(client.ExitStatus()) && WEXITSTATUS(client.ExitStatus()) == 0) << client.ExitStatus();
    // Gone for this process too.
    EXPECT_EQ(VyTrendLock(h), nullptr);
    std::filesystem::remove(handleFile);
}

TEST_F(VyTrendTest, ThisProcessFillsABlockAndAnotherReadsItByHandle)
{
    CBlock t(VyTrendCreate(0, 1, 100, 10, 1, 1, 2));
    // The title, the three samples and the channel counts are repeated in the client's read
    // command, so a change here has to be made there too.
    ASSERT_EQ(VyTrendSetTitle(t.h, "Filled in process"), 0);
    for (int k = 0; k < 3; ++k) {
        const float v[1] = {10.0f + static_cast<float>(k)};
        const uint8_t s[2] = {0, static_cast<uint8_t>(k == 1)};
        VyTrendCycle(t.h, v, s, 1);
    }
    platform::CChildProcess client;
    ASSERT_TRUE(client.Start(VytrendClient(), {std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", "read", std::to_string(t.h)}));
    ASSERT_TRUE(client.WaitExit(15000));
    EXPECT_TRUE(WIFEXITED(client.ExitStatus()) && WEXITSTATUS(client.ExitStatus()) == 0) << client.ExitStatus();
    // A handle this process never made is no block for the client.
    platform::CChildProcess other;
    // Flipping the lowest bit gives a number that cannot be this block's handle. The client exits
    // with 20 when the lock fails and with 21 when the content differs, so 20 shows that it got no
    // block at all.
    ASSERT_TRUE(other.Start(VytrendClient(), {std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", "read", std::to_string(t.h ^ 1)}));
    ASSERT_TRUE(other.WaitExit(15000));
    EXPECT_EQ(WEXITSTATUS(other.ExitStatus()), 20);
}

TEST_F(VyTrendTest, BlockOfADeadCreatorIsReclaimedByTheNextAlloc)
{
    const std::filesystem::path handleFile =
        std::filesystem::temp_directory_path() / ("vytrend_orphan_" + std::to_string(::getpid()));
    const std::filesystem::path goFile = handleFile.string() + ".go";
    std::filesystem::remove(handleFile);
    // A go file left behind would make the client leave at once, before the check that a living
    // creator keeps its block.
    std::filesystem::remove(goFile);
    platform::CChildProcess client;
    ASSERT_TRUE(client.Start(VytrendClient(),
                             {std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", "orphan", handleFile.string(), goFile.string()}));
    std::string text;
    ASSERT_TRUE(WaitForFile(handleFile, text));
    const std::string name = platform::IpcObjectName("VyTrend.", text);
    // Looks for the exact object name in the list of the system's trend objects, without opening
    // or locking the block.
    auto present = [&name] {
        const std::vector<std::string> all = platform::IpcListObjects("VyTrend.");
        return std::count(all.begin(), all.end(), name) == 1;
    };
    // The creator lives: its block stays.
    {
        // An alloc is what triggers the clean-up, so one is made while the client still lives to
        // show that its block is passed over.
        CBlock other(VyTrendAlloc(0, 4000));
        ASSERT_NE(other.h, 0u);
    }
    EXPECT_TRUE(present());
    std::ofstream(goFile).put('1');
    // The exit has to be complete before the next alloc; until then the creator counts as living
    // and its block would stay.
    ASSERT_TRUE(client.WaitExit(15000));
    CBlock fresh(VyTrendAlloc(0, 4000));
    ASSERT_NE(fresh.h, 0u);
    EXPECT_FALSE(present());
    std::filesystem::remove(handleFile);
    std::filesystem::remove(goFile);
}

// ---- the viewer -------------------------------------------------------------------------

// A copy of the library in a folder of its own, with a stand-in viewer beside it that
// logs its arguments one per line.
class VyTrendViewerTest : public VyTrendTest
{
protected:
    std::filesystem::path m_dir;
    void* m_lib = nullptr;

    void SetUp() override
    {
        // The library looks for the viewer in its own folder, so a copy in a private folder lets
        // the test decide whether there is one, without touching the build folder.
        m_dir = std::filesystem::temp_directory_path() / ("vytrend_viewer_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::copy_file(std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", m_dir / "libVyTrend.so",
                                   std::filesystem::copy_options::overwrite_existing);
        // The copy has another path and is loaded as a library of its own, beside the one the test
        // is linked with. Its functions must be fetched from m_lib; a direct call would reach the
        // linked one.
        m_lib = dlopen((m_dir / "libVyTrend.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (m_lib)
            dlclose(m_lib); // stays mapped: the library is built not to unload
        std::filesystem::remove_all(m_dir);
        VyTrendTest::TearDown();
    }
    // Gives null for a missing name; the test checks all its pointers together before the first
    // call.
    template <class F> F Fn(const char* name) { return reinterpret_cast<F>(dlsym(m_lib, name)); }
    void InstallViewer()
    {
        // The script collects its arguments in a temporary file and renames it at the end, so a
        // log that exists is complete. The file is created before the loop, so a start without
        // arguments leaves an empty log and can be seen too.
        const auto path = m_dir / "Selvitra";
        std::ofstream(path)
            << "#!/bin/sh\n: > \"$0.log.tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log.tmp\"; "
               "done\nmv \"$0.log.tmp\" \"$0.log\"\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> args;
        const auto log = m_dir / "Selvitra.log";
        // The viewer may run on after the call that started it has returned, so the log is waited
        // for.
        testutil::WaitUntil([&] { return std::filesystem::exists(log); }, std::chrono::seconds(10));
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line))
            args.push_back(line);
        in.close();
        // Removes the log, so that the next call waits for the next start and does not read this
        // one again.
        std::filesystem::remove(log);
        return args;
    }
};

TEST_F(VyTrendViewerTest, ViewerStartsWithOneArgumentPerSwitch)
{
    auto create = Fn<decltype(&VyTrendCreate)>("VyTrendCreate");
    auto destroy = Fn<decltype(&VyTrendDestroy)>("VyTrendDestroy");
    auto lock = Fn<decltype(&VyTrendLock)>("VyTrendLock");
    auto unlock = Fn<decltype(&VyTrendUnlock)>("VyTrendUnlock");
    auto showFrame = Fn<decltype(&VyTrendShowFrame)>("VyTrendShowFrame");
    auto dialog = Fn<decltype(&VyTrendChannelConfigDialog)>("VyTrendChannelConfigDialog");
    auto available = Fn<decltype(&VyTrendIsAvailable)>("VyTrendIsAvailable");
    auto empty = Fn<decltype(&VyTrendShowEmptyFrame)>("VyTrendShowEmptyFrame");
    ASSERT_TRUE(create && destroy && lock && unlock && showFrame && dialog && available && empty);

    // The block is made and destroyed through the loaded copy. CBlock is not used because its
    // destructor calls the linked library.
    const VYTREND_HANDLE h = create(0, 1, 100, 10, 1, 1, 1);
    ASSERT_NE(h, 0u);
    auto* b = static_cast<VyTrendBlock*>(lock(h));
    // The space, the semicolon and the quotes would split or change the argument if it went
    // through a shell; the log must show it as one unchanged line.
    std::strcpy(b->name, "Kessel 1; \"Ofen\"");
    unlock(h);

    // No viewer beside the library.
    EXPECT_EQ(available(1), 0);
    EXPECT_EQ(showFrame(h, 5), -1);
    EXPECT_EQ(dialog(h), -1);
    EXPECT_EQ(empty(), -1);

    InstallViewer();
    for (uint16_t kind : {1, 3, 4, 7})
        EXPECT_EQ(available(kind), 1) << kind;
    for (uint16_t kind : {0, 2, 5, 6, 8})
        EXPECT_EQ(available(kind), 0) << kind;
    EXPECT_EQ(showFrame(h, 5), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"/hTrend=Kessel 1; \"Ofen\""});
    EXPECT_EQ(dialog(h), 0); // waits for the viewer: its log is complete on return
    // Has to come before TakeLog, which would wait for a late log and so hide a dialog call that
    // returned too early.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Selvitra.log"));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"/hConfig=" + std::to_string(h)});
    EXPECT_EQ(empty(), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    EXPECT_EQ(dialog(h + 1), -1);
    destroy(h);
}

} // namespace

// A program of another maker shows its block in the real viewer: the viewer registers
// in the block, lays it out, draws the new samples, ends on the close command; the
// settings call returns once the viewer it started has ended.
TEST(VyTrendViewer, AnotherProgramShowsAndClosesItsTrendInTheViewer)
{
    if (!std::filesystem::exists(std::string(VASKORA_TEST_BIN_DIR) + "/Selvitra"))
        GTEST_SKIP() << "the viewer is not built (core-only build)";
    platform::CChildProcess client;
    ASSERT_TRUE(client.Start(VytrendClient(), {std::string(VASKORA_TEST_BIN_DIR) + "/libVyTrend.so", "viewer", "-"}));
    // Each wait inside the client may take up to 30 seconds; this limit is for the whole run.
    ASSERT_TRUE(client.WaitExit(90000));
    // This is the raw wait status, which is 0 only for a normal exit with code 0. Another exit
    // code shows up multiplied by 256: 33, samples not drawn, appears as 8448.
    EXPECT_EQ(client.ExitStatus(), 0);
}
