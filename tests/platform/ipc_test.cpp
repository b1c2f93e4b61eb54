// Named events and shared memory: names, exclusive creation, owner checks, event semantics.
#include "platform/ipc.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

std::string Unique(const char* what)
{
    return IpcObjectName(std::string("IpcTest.") + what + "." + std::to_string(getpid()), "");
}

} // namespace

TEST(Ipc, NamesCarryTheUserAndNoFurtherSlash)
{
    const std::string name = IpcObjectName("CServerApp::Dev/Lib 1.0000ABCD", ".Request");
    EXPECT_EQ(name, "/u" + std::to_string(geteuid()) + ".CServerApp::Dev_Lib_1.0000ABCD.Request");
    EXPECT_EQ(name.find('/', 1), std::string::npos);
}

TEST(Ipc, SharedMemoryIsCreatedExclusivelyPrivateAndOpenedBySize)
{
    const std::string name = Unique("mem");
    CSharedMemory created;
    ASSERT_TRUE(created.Create(name, 4096));
    struct stat st
    {
    };
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    created.Data()[100] = 42;

    CSharedMemory opened;
    EXPECT_EQ(opened.Open(name, 4096), IpcOpenError::None);
    EXPECT_EQ(opened.Data()[100], 42);
    CSharedMemory wrongSize;
    EXPECT_EQ(wrongSize.Open(name, 8192), IpcOpenError::BadObject);
    CSharedMemory missing;
    EXPECT_EQ(missing.Open(Unique("none"), 4096), IpcOpenError::Missing);

    // Creating again replaces a stale object of ours.
    CSharedMemory again;
    EXPECT_TRUE(again.Create(name, 4096));
    EXPECT_EQ(again.Data()[100], 0);
    EXPECT_TRUE(IpcUnlink(name));
}

TEST(Ipc, ObjectsOpenToOthersOrOfAnotherUserAreNotOpenedNorRemoved)
{
    const std::string name = Unique("foreign");
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    ASSERT_EQ(fchmod(fd, 0644), 0);
    CSharedMemory m;
    EXPECT_EQ(m.Open(name, 4096), IpcOpenError::NotOwned);
    if (geteuid() == 0) {
        ASSERT_EQ(fchmod(fd, 0600), 0);
        ASSERT_EQ(fchown(fd, 65534, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(m.Open(name, 4096), IpcOpenError::NotOwned);
        EXPECT_FALSE(IpcUnlinkOwned(name));
        EXPECT_FALSE(m.Create(name, 4096)) << "another user's object is neither removed nor reused";
        struct stat st
        {
        };
        EXPECT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
    }
    close(fd);
    EXPECT_TRUE(IpcUnlink(name));
}

TEST(Ipc, EventIsAutoResetAndWaitsWithALimit)
{
    const std::string name = Unique("event");
    CNamedEvent server, client;
    ASSERT_TRUE(server.Create(name));
    ASSERT_EQ(client.Open(name), IpcOpenError::None);
    client.Set();
    client.Set(); // set twice is still set once
    EXPECT_TRUE(server.Wait(1000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.Wait(150));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_FALSE(server.TryWait());

    const std::string semName = Unique("sem");
    CNamedEvent sem;
    ASSERT_TRUE(sem.Create(semName, 1));
    sem.Release();
    EXPECT_TRUE(sem.TryWait());
    EXPECT_TRUE(sem.TryWait()) << "a semaphore counts";
    EXPECT_FALSE(sem.TryWait());
    EXPECT_TRUE(IpcUnlink(name));
    EXPECT_TRUE(IpcUnlink(semName));
}

// A waiter for a starting server sleeps until an object is set up or the child ends: each
// wait below would take ten seconds if what should wake it did not.
TEST(Ipc, AnObjectWatchWakesWhenAnObjectIsSetUpOrTheChildEnds)
{
    using std::chrono::steady_clock;
    const std::string name = Unique("watched");
    {
        CIpcObjectWatch watch;
        ASSERT_TRUE(watch.IsOpen());
        // The creator keeps its object, as a server does, until the waiter has found it.
        std::promise<void> found;
        std::thread creator([&name, done = found.get_future()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            CNamedEvent event;
            EXPECT_TRUE(event.Create(name));
            done.wait_for(std::chrono::seconds(30));
        });
        const auto start = steady_clock::now();
        CNamedEvent event;
        for (IpcOpenError err;
             (err = event.Open(name)) != IpcOpenError::None && steady_clock::now() - start < std::chrono::seconds(30);)
            watch.Wait(err, 0, 10000);
        EXPECT_TRUE(event.IsOpen());
        EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
        found.set_value();
        creator.join();
        EXPECT_TRUE(IpcUnlink(name));
    }
    {
        CIpcObjectWatch watch;
        CChildProcess child;
        ASSERT_TRUE(child.Start("/bin/sh", {"-c", "sleep 0.2"}));
        const auto start = steady_clock::now();
        while (child.IsRunning() && steady_clock::now() - start < std::chrono::seconds(30))
            watch.Wait(IpcOpenError::Missing, child.Pid(), 10000);
        EXPECT_TRUE(child.HasExited());
        EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(Ipc, ChildProcessGetsItsArgumentVectorAndIsReaped)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sh", {"-c", "exit 3"}));
    EXPECT_TRUE(child.WaitExit(5000));
    EXPECT_TRUE(child.HasExited());
    EXPECT_EQ(WEXITSTATUS(child.ExitStatus()), 3);
    CChildProcess missing;
    EXPECT_FALSE(missing.Start("/nonexistent/program"));
}

// A wait ends with the child's end when that comes within the time, also an end during the
// wait, and reports a child still running when the time is up, leaving it running.
TEST(Ipc, WaitingForAChildEndsWithItsEndOrItsTime)
{
    const struct
    {
        const char* script;
        int waitMs;
        bool ended;
        int status;
    } cases[] = {
        {"exit 3", 5000, true, 3},
        {"sleep 0.2; exit 4", 5000, true, 4},
        // "exec": the shell becomes the sleep, so the kill below ends it (a forked sleep
        // would outlive its shell for 30 s, holding the test's output open).
        {"exec sleep 30", 50, false, 0},
        {"exec sleep 30", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        CChildProcess child;
        ASSERT_TRUE(child.Start("/bin/sh", {"-c", c.script}));
        EXPECT_EQ(child.WaitExit(c.waitMs), c.ended);
        EXPECT_EQ(child.HasExited(), c.ended);
        if (c.ended) {
            EXPECT_EQ(WEXITSTATUS(child.ExitStatus()), c.status);
        } else {
            EXPECT_TRUE(child.IsRunning());
            EXPECT_TRUE(child.Kill());
            EXPECT_FALSE(child.IsRunning());
        }
    }
}
