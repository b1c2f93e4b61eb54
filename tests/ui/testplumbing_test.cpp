// The shared helpers of the GUI tests: WaitUntil runs the event loop while it waits and
// gives up at its deadline, an answer to modal windows answers what it should and nothing
// once it is gone, and the options guard puts back what a test left set when an ASSERT
// returned early.
#include "common/answermodal.h"
#include "common/optionsguard.h"
#include "common/waituntil.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using testutil::AnswerModal;
using testutil::EAnswer;

namespace {

TEST(WaitUntil, RunsTheEventLoopUntilTheConditionHolds)
{
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(testutil::WaitUntil([&] { return fired; }, 5000ms));
}

TEST(WaitUntil, GivesUpAtItsDeadline)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(testutil::WaitUntil([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// A count that moves with every look never stalls: the wait goes on far beyond its
// stall guard for as long as the steps take; a count that stands fails at the guard.
TEST(WaitForCount, WaitsAsLongAsTheCountMovesAndGivesUpOnceItStands)
{
    long long steps = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(testutil::WaitForCount([&] { return ++steps; }, 200, 1ms));
    EXPECT_GE(steps, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "longer than the guard";

    const auto stood = std::chrono::steady_clock::now();
    EXPECT_FALSE(testutil::WaitForCount([] { return 5LL; }, 6, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - stood, 50ms);
}

// A condition bounded in steps: it holds before the limit or the wait says no once the
// count is there.
TEST(HoldsWithin, AnswersByTheCountNotTheClock)
{
    const struct
    {
        long long holdsFrom, limit;
        bool expected;
    } cases[] = {{30, 50, true}, {80, 50, false}};
    for (const auto& c : cases) {
        long long steps = 0;
        auto count = [&] { return ++steps; };
        EXPECT_EQ(testutil::HoldsWithin([&] { return steps >= c.holdsFrom; }, count, c.limit), c.expected)
            << c.holdsFrom << " " << c.limit;
        EXPECT_LT(steps, c.holdsFrom + c.limit) << "the wait ends at the limit";
    }
}

TEST(StaysAt, SeesACountThatMovesBetweenItsIntervals)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_FALSE(testutil::StaysAt([&] { return static_cast<long>(ticks); }));
    timer.stop();
    EXPECT_TRUE(testutil::StaysAt([&] { return static_cast<long>(ticks); }));
}

// Runs a dialog of this kind modally; the answer or nothing closes it (the timer of the
// test's own ends a dialog nobody answered).
int RunDialog(const QString& name, bool bCloseUnanswered)
{
    QDialog dlg;
    dlg.setObjectName(name);
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &dlg, [&] { dlg.done(-1); });
    if (bCloseUnanswered)
        rescue.start(200);
    return dlg.exec();
}

TEST(AnswerModal, OnceAnswersTheNextWindowOnlyAndEachAnswersEveryOne)
{
    const struct
    {
        EAnswer mode;
        int secondResult;
        int count;
    } cases[] = {{EAnswer::Once, -1, 1}, {EAnswer::Each, QDialog::Accepted, 2}};
    for (const auto& c : cases) {
        AnswerModal<QDialog> answer([](QDialog& dlg) { dlg.accept(); }, c.mode);
        EXPECT_EQ(RunDialog("first", true), QDialog::Accepted);
        EXPECT_EQ(RunDialog("second", true), c.secondResult);
        EXPECT_EQ(answer.Count(), c.count);
        EXPECT_TRUE(answer.Fired());
    }
}

TEST(AnswerModal, AnswersOnlyWindowsOfItsTypeAndNothingOnceGone)
{
    {
        AnswerModal<QMessageBox> other([](QMessageBox& box) { box.accept(); }, EAnswer::Each);
        EXPECT_EQ(RunDialog("not a message box", true), -1);
        EXPECT_FALSE(other.Fired());
    }
    {
        AnswerModal<QDialog> gone([](QDialog& dlg) { dlg.accept(); }, EAnswer::Each);
    }
    EXPECT_EQ(RunDialog("after the answer went", true), -1);
}

TEST(AnswerModal, NestedWindowsAreAnsweredInsideTheOuterOnesLoop)
{
    QString order;
    AnswerModal<QDialog> answer(
        [&](QDialog& dlg) {
            order += dlg.objectName();
            if (dlg.objectName() == "outer")
                RunDialog("inner", true);
            dlg.accept();
        },
        EAnswer::Each);
    EXPECT_EQ(RunDialog("outer", true), QDialog::Accepted);
    EXPECT_EQ(order, "outerinner");
}

void SetTheEditionThenFail()
{
    testutil::COptionsGuard guard;
    g_options.m_bEditionTavu = !g_options.m_bEditionTavu;
    g_options.m_devSwitches[DEV_QV90] = !g_options.m_devSwitches[DEV_QV90];
    g_appState.m_bBatchMode = !g_appState.m_bBatchMode;
    ASSERT_TRUE(false) << "the test's own failure";
}

TEST(OptionsGuard, AnAssertThatReturnsEarlyLeavesTheOptionsAsTheTestFoundThem)
{
    const bool tavu = g_options.m_bEditionTavu;
    const bool qv90 = g_options.m_devSwitches[DEV_QV90];
    const bool batch = g_appState.m_bBatchMode;
    EXPECT_FATAL_FAILURE(SetTheEditionThenFail(), "the test's own failure");
    EXPECT_EQ(g_options.m_bEditionTavu, tavu);
    EXPECT_EQ(g_options.m_devSwitches[DEV_QV90], qv90);
    EXPECT_EQ(g_appState.m_bBatchMode, batch);
}

} // namespace
