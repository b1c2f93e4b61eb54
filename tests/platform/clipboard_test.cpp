/*
 * Exercises a clipboard object, posting messages to targets by id, and the pump hook. The hook is
 * shared state that outlasts a call, and the hooks here capture test locals by reference, so both
 * pump tests clear it before those locals go away.
 */
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "platform/pump.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(Clipboard, FormatsReplaceAndAdd)
{
    auto clip = Clipboard();
    clip->SetData("VaskoraArchive", "a");
    clip->AddData("text/plain", "b");
    EXPECT_EQ(clip->GetData("VaskoraArchive").value_or(""), "a");
    EXPECT_TRUE(clip->HasFormat("text/plain"));
    // SetData drops the other formats, while AddData above kept them.
    clip->SetData("text/plain", "c");
    EXPECT_FALSE(clip->HasFormat("VaskoraArchive"));
    clip->Clear();
    EXPECT_FALSE(clip->GetData("text/plain"));
}

namespace {
struct Recorder : CMessageTarget
{
    std::vector<uint32_t> got;
    void OnPosted(uint32_t msg, uintptr_t, intptr_t) override { got.push_back(msg); }
};
} // namespace

TEST(Messages, PostToADestroyedTargetIsDropped)
{
    TargetId id = 0;
    {
        Recorder r;
        id = r.GetTargetId();
        // The message is already recorded when Post returns; nothing is pumped in between.
        EXPECT_TRUE(Post(id, WM_REFRESH_DATA, 2, 1));
        EXPECT_EQ(r.got, std::vector<uint32_t>{WM_REFRESH_DATA});
    }
    EXPECT_FALSE(IsTargetAlive(id));
    EXPECT_FALSE(Post(id, WM_CYCLE_DONE));
}

TEST(Pump, HookRunsOnlyOnTheGuiThread)
{
    int pumped = 0;
    SetPumpHook([&] { ++pumped; });
    EXPECT_TRUE(PumpOnce());
    bool otherPumped = true;
    std::thread([&] { otherPumped = PumpOnce(); }).join();
    EXPECT_FALSE(otherPumped);
    PumpFor(std::chrono::milliseconds(30));
    // PumpOnce ran the hook once and the other thread not at all, so PumpFor must add at least two
    // runs within its 30 ms.
    EXPECT_GE(pumped, 3);
    ClearPumpHook();
    EXPECT_FALSE(PumpOnce());
}

TEST(Pump, IsPumpingOnlyWhileTheHookDispatches)
{
    std::vector<bool> seen;
    SetPumpHook([&] {
        seen.push_back(IsPumping());
        if (seen.size() == 1)
            PumpOnce(); // a nested pump ends inside the outer one
        seen.push_back(IsPumping());
    });
    EXPECT_FALSE(IsPumping());
    EXPECT_TRUE(PumpOnce());
    EXPECT_FALSE(IsPumping());
    // Two entries come from the nested call and one from the outer call on each side of it. The
    // last one shows that ending the inner pump leaves the outer still marked as pumping.
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true}));
    ClearPumpHook();
}
