// Time texts, the duration text and the waiting functions.
#include "appcore/timetext.h"
#include "appcore/waiting.h"

#include "platform/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace

TEST(TimeText, FixedForms)
{
    const std::time_t t = LocalMoment(2004, 3, 5, 14, 7, 9);
    std::string text;
    FormatTimeText(&text, t);
    EXPECT_EQ(text, " 5-MAR-2004 14:07:09");
    FormatCTimeText(t, &text);
    EXPECT_EQ(text, "5-MAR-2004 14:07:09");

    const std::time_t t2 = LocalMoment(1999, 12, 31, 23, 59, 58);
    FormatTimeText(&text, t2);
    EXPECT_EQ(text, "31-DEC-1999 23:59:58");
    FormatCTimeText(t2, &text);
    EXPECT_EQ(text, "31-DEC-1999 23:59:58");

    FormatCTimeText(-5, &text);
    EXPECT_EQ(text, "1-JAN-1970 00:00:00");

    // 0 means now: same form, this year.
    FormatTimeText(&text, 0);
    ASSERT_EQ(text.size(), 20u);
    std::tm now{};
    const std::time_t nowT = std::time(nullptr);
    localtime_r(&nowT, &now);
    EXPECT_EQ(text.substr(7, 4), std::to_string(now.tm_year + 1900));
}

TEST(TimeText, FormatDuration)
{
    struct Row
    {
        uint32_t ticks, msPerTick;
        int digits;
        const char* expected;
    };
    const Row rows[] = {
        {3725500, 1, 2, "01:02:05.50"},
        {3725500, 1, 1, "01:02:05.5"},
        {3725500, 1, 3, "01:02:05.500"},
        {3725500, 1, 4, "01:02:05"},
        {3725500, 1, 0, "01:02:05"},
        // A period that does not divide 1000: 1000 ticks of 63 ms are 63.0 s.
        {1000, 63, 1, "00:01:03.0"},
        // A period above 1000 ms.
        {3, 1500, 1, "00:00:04.5"},
        // Past 32 bits of milliseconds, hours not wrapped at 24.
        {4000000000u, 10, 0, "11111:06:40"},
        {0, 0, 3, "00:00:00.000"},
    };
    for (const auto& r : rows) {
        std::string text;
        FormatDuration(&text, r.ticks, r.msPerTick, r.digits);
        EXPECT_EQ(text, r.expected) << r.ticks << " x " << r.msPerTick;
    }
}

TEST(Waiting, WaitPumpingDispatchesOnTheGuiThreadOnly)
{
    int pumped = 0;
    platform::SetPumpHook([&] { ++pumped; });
    // nMs 0: one round at most, returns at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitPumping(0, true), 0u);
    EXPECT_EQ(pumped, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // Without dispatching, no handler runs but the time passes.
    const auto start2 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitPumping(30, false), 30u);
    EXPECT_GE(std::chrono::steady_clock::now() - start2, std::chrono::milliseconds(30));
    EXPECT_EQ(pumped, 1);
    WaitPumping(20, true);
    EXPECT_GT(pumped, 2);
    // Off the GUI thread the wait only sleeps.
    const int before = pumped;
    std::thread([&] { WaitPumping(20, true); }).join();
    EXPECT_EQ(pumped, before);
    platform::ClearPumpHook();
}

// The wait that ends with its condition: the round whose dispatch makes it hold is the
// last; a condition that holds already dispatches nothing; one that never holds waits its
// time out.
TEST(Waiting, WaitPumpingUntilEndsWithTheDispatchThatMakesItHold)
{
    int pumped = 0;
    platform::SetPumpHook([&] { ++pumped; });
    EXPECT_TRUE(WaitPumpingUntil(60000, [&] { return pumped >= 3; }));
    EXPECT_EQ(pumped, 3);
    EXPECT_TRUE(WaitPumpingUntil(60000, [] { return true; }));
    EXPECT_EQ(pumped, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitPumpingUntil(30, [] { return false; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_GT(pumped, 3);
    platform::ClearPumpHook();
}

TEST(Waiting, WaitThreadSeesTheCompletionFlag)
{
    std::atomic<bool> release{false};
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_FALSE(worker.Start([] {})); // still running
    EXPECT_FALSE(WaitWorkerThread(&worker, 20));
    release = true;
    EXPECT_TRUE(WaitWorkerThread(&worker, 5000));
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_FALSE(WaitWorkerThread(nullptr, 10));
    // A finished worker can be started again.
    std::atomic<int> runs{0};
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    EXPECT_TRUE(WaitThread(worker.FinishedFlag(), 5000));
    worker.Join();
    EXPECT_EQ(runs.load(), 1);
}
