// Apply Trend Settings: which recorder is the source, which recorders take its channel
// configuration and its cycle, and that each one changed keeps them in its settings.
#include "online/trendrecorder.h"
#include "online/trendsettingscopy.h"
#include "platform/registry.h"
#include "trendblocks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr uint32_t kSourceColor = 0x00A0B0C0;

// The recorders of a four-channel device: the engine's and the simulation's, each with
// its own section, cycle 100 and a first analog colour of its own.
class TrendCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int ch = 0; ch < kChannels; ++ch)
            for (bool bEngine : {true, false}) {
                CTrendRecorder& r = Recorder(bEngine, ch);
                r.m_nAnalog = 2;
                r.m_nDigital = 1;
                r.m_nLength = 20;
                r.m_nCycle = 100;
                r.m_nPeriod = 100;
                r.m_strCycleList = "100;200;500";
                r.m_strSection = Section(bEngine, ch);
                r.m_strAnalogName[0] = "X";
                r.m_strAnalogName[1] = "Y";
                r.m_strDigitalName[0] = "Alarm";
                ASSERT_TRUE(r.Create());
                // What the recorder keeps in its settings from here on is the copy's.
                CRegistry::Instance().WriteProfileInt(r.m_strSection, "Cycle", 0);
                SetColor(r, static_cast<uint32_t>(0x10 * ch + (bEngine ? 1 : 2)));
            }
    }
    void TearDown() override
    {
        for (auto* list : {&m_engine, &m_simulation})
            for (CTrendRecorder& r : *list)
                r.Destroy();
        EXPECT_TRUE(OwnTrendBlocks().empty());
    }
    CTrendRecorder& Recorder(bool bEngine, int ch) { return (bEngine ? m_engine : m_simulation)[static_cast<size_t>(ch)]; }
    static std::string Section(bool bEngine, int ch)
    {
        return std::string("Trend.Copy.") + (bEngine ? "Engine" : "Sim") + std::to_string(ch);
    }
    static void SetColor(CTrendRecorder& r, uint32_t color)
    {
        r.Lock()->analog[0].color = color;
        r.Unlock();
    }
    static uint32_t Color(CTrendRecorder& r)
    {
        const uint32_t color = r.Lock()->analog[0].color;
        r.Unlock();
        return color;
    }
    // The source: a first colour and a cycle of its own, its request set.
    void Request(bool bEngine, int ch, bool bAll)
    {
        CTrendRecorder& r = Recorder(bEngine, ch);
        SetColor(r, kSourceColor);
        ASSERT_TRUE(r.SetCycle(500));
        r.m_bApplyPending = 1;
        r.m_bApplyToAll = bAll ? 1 : 0;
    }
    CTrendRecorder* Copy(int nChannels = kChannels)
    {
        std::vector<CTrendRecorder*> engine, simulation;
        for (int ch = 0; ch < kChannels; ++ch) {
            engine.push_back(&Recorder(true, ch));
            simulation.push_back(&Recorder(false, ch));
        }
        return CopyTrendSettings(engine, simulation, nChannels);
    }

    std::array<CTrendRecorder, kChannels> m_engine;
    std::array<CTrendRecorder, kChannels> m_simulation;
};

TEST_F(TrendCopy, NothingRequestedChangesNothing)
{
    EXPECT_EQ(Copy(), nullptr);
    for (int ch = 0; ch < kChannels; ++ch)
        for (bool bEngine : {true, false}) {
            EXPECT_EQ(Color(Recorder(bEngine, ch)), static_cast<uint32_t>(0x10 * ch + (bEngine ? 1 : 2)));
            EXPECT_EQ(CRegistry::Instance().GetProfileInt(Section(bEngine, ch), "Cycle", 0), 0) << "nothing saved";
        }
}

// Without apply-to-all only the other kind's recorder of the source's channel takes the
// configuration; the cycle stays with the source's own kind.
TEST_F(TrendCopy, TheSourceChannelsOtherRecorderTakesTheConfigurationButNotTheCycle)
{
    Request(true, 2, false);
    EXPECT_EQ(Copy(), &Recorder(true, 2));
    EXPECT_EQ(Recorder(true, 2).m_bApplyPending, 0) << "the request is cleared";
    CTrendRecorder& other = Recorder(false, 2);
    EXPECT_EQ(Color(other), kSourceColor);
    EXPECT_EQ(other.m_nCycle, 100u) << "a recorder of the other kind keeps its cycle";
    EXPECT_EQ(CRegistry::Instance().GetProfileInt(Section(false, 2), "Cycle", 0), 100) << "its settings are saved";
    for (int ch : {0, 1, 3})
        for (bool bEngine : {true, false})
            EXPECT_EQ(Color(Recorder(bEngine, ch)), static_cast<uint32_t>(0x10 * ch + (bEngine ? 1 : 2))) << ch;
}

// Channel by channel, the engine's recorder before the simulation's: the first request
// found is the source; a later one waits for the next command.
TEST_F(TrendCopy, TheFirstRequestByChannelEngineBeforeSimulationIsTheSource)
{
    const struct
    {
        std::vector<std::pair<bool, int>> requests; // (engine, channel)
        bool bSourceEngine;
        int nSourceChannel;
    } cases[] = {
        {{{false, 1}, {true, 1}}, true, 1},
        {{{true, 3}, {false, 1}}, false, 1},
        {{{false, 0}, {true, 2}}, false, 0},
    };
    for (const auto& c : cases) {
        for (auto [bEngine, ch] : c.requests)
            Recorder(bEngine, ch).m_bApplyPending = 1;
        EXPECT_EQ(Copy(), &Recorder(c.bSourceEngine, c.nSourceChannel));
        for (auto [bEngine, ch] : c.requests) {
            const bool bSource = bEngine == c.bSourceEngine && ch == c.nSourceChannel;
            EXPECT_EQ(Recorder(bEngine, ch).m_bApplyPending, bSource ? 0 : 1) << bEngine << ch;
            Recorder(bEngine, ch).m_bApplyPending = 0;
        }
    }
}

// Apply-to-all: every channel below the device's count takes the configuration, the
// source's own kind also its cycle; channels beyond the count stay as they are.
TEST_F(TrendCopy, ApplyToAllReachesEveryChannelOfTheDevice)
{
    Request(false, 1, true);
    EXPECT_EQ(Copy(3), &Recorder(false, 1));
    CRegistry& reg = CRegistry::Instance();
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(Color(Recorder(true, ch)), kSourceColor) << ch;
        EXPECT_EQ(Color(Recorder(false, ch)), kSourceColor) << ch;
        EXPECT_EQ(Recorder(true, ch).m_nCycle, 100u) << "the engine's keep their cycle " << ch;
        EXPECT_EQ(Recorder(false, ch).m_nCycle, 500u) << "the simulation's take the source's " << ch;
        if (ch != 1) {
            EXPECT_EQ(reg.GetProfileInt(Section(false, ch), "Cycle", 0), 500) << ch;
            EXPECT_EQ(reg.GetProfileInt(Section(true, ch), "Cycle", 0), 100) << ch;
        }
    }
    for (bool bEngine : {true, false}) {
        EXPECT_EQ(Color(Recorder(bEngine, 3)), static_cast<uint32_t>(0x30 + (bEngine ? 1 : 2)));
        EXPECT_EQ(Recorder(bEngine, 3).m_nCycle, 100u);
    }
}

} // namespace
