// The call channel: connecting, calling, time-outs, goodbye, dead servers, foreign
// objects and the bounds of the data area, against the real server and a faulty one.
#include "common/testpaths.h"
#include "common/waituntil.h"
#include "serverlink_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_serverlink;
using Clock = std::chrono::steady_clock;

namespace {

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Starts the fault server in `mode` and connects a link to it.
bool ConnectFault(CServerLink& link, const std::string& mode)
{
    SetEnv("VASKORA_FAULTSERVER_MODE", mode);
    return link.Connect(callproto::kDevLibName, std::string(VASKORA_TEST_TOOL_DIR) + "/faultserver", 10000);
}

void StopServer(CServerLink& link)
{
    const pid_t pid = link.GetServerPid();
    if (pid > 0)
        kill(pid, SIGTERM);
    testutil::WaitUntil([&] { return CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)) == 0; },
                        std::chrono::seconds(2));
}

} // namespace

TEST(ServerLink, ConnectsToTheRealServerAndEndsItWithGoodbye)
{
    pid_t pid = 0;
    {
        CServerLink link;
        ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
        EXPECT_TRUE(link.IsConnected());
        pid = link.GetServerPid();
        EXPECT_GT(pid, 0);
        EXPECT_EQ(link.GetHelloResult(), 4);
        EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)), 4);
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), -1)
            << "entry functions answer -1 before the description is loaded";
        EXPECT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), 1);
        link.Disconnect();
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), -1) << "no call follows goodbye";
    }
    // The link waits a second for the server to end, then leaves it to the background
    // reaper; a loaded machine (or a sanitizer's exit work) may need longer.
    testutil::WaitUntil(
        [&] { return kill(pid, 0) != 0 && CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)) == 0; },
        std::chrono::seconds(10));
    EXPECT_EQ(kill(pid, 0), -1) << "the server ended and was reaped";
    EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)), 0);
}

TEST(ServerLink, LinkThatFailedToConnectSendsNothing)
{
    CServerLink never;
    EXPECT_EQ(never.Call(ECallFn::ChannelCount, 0), static_cast<int32_t>(0xFFFFFFFF));
    EXPECT_FALSE(never.Connect(callproto::kDevLibName, "/nonexistent/DTQ90S03.vkl", 1000));
    EXPECT_FALSE(never.IsConnected());
    EXPECT_EQ(never.Call(ECallFn::ChannelCount, 0), static_cast<int32_t>(0xFFFFFFFF));
    auto ex = never.Lock();
    EXPECT_FALSE(ex.PutI32(0, 1)) << "no data area without a connection";
    EXPECT_EQ(ex.GetText(0), "");
    never.Disconnect(); // nothing to say goodbye to
}

TEST(ServerLink, ServerThatEndsBeforeRegisteringFailsFast)
{
    // /bin/true is a program but no server: Connect must notice its end, not poll 10 s.
    CServerLink link;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Connect(callproto::kDevLibName, "/bin/true", 10000));
    EXPECT_LT(MsSince(start), 3000);
}

TEST(ServerLink, AckTimeoutSettingTakesOnlyAValidLimit)
{
    struct Case
    {
        const char* text; // nullptr: not set
        int expected;
    };
    const Case cases[] = {
        {nullptr, CServerLink::kAckTimeoutMs},
        {"300", 300},
        {" 1 ", 1},
        {"3600000", CServerLink::kMaxAckTimeoutMs},
        {"0", CServerLink::kAckTimeoutMs},
        {"-300", CServerLink::kAckTimeoutMs},
        {"3600001", CServerLink::kAckTimeoutMs},
        {"99999999999999999999", CServerLink::kAckTimeoutMs},
        {"300ms", CServerLink::kAckTimeoutMs},
        {"0x100", CServerLink::kAckTimeoutMs},
        {"", CServerLink::kAckTimeoutMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(not set)");
        CScopedEnv setting(CServerLink::kAckTimeoutEnv, c.text);
        EXPECT_EQ(CServerLink::AckTimeoutSetting(), c.expected);
    }
}

TEST(ServerLink, UnansweredCallTimesOutAndTheLinkThenFailsFast)
{
    CServerLink link;
    {
        // The service setting shortens the wait; the time-out behaves as with the default.
        const int limit = 300;
        CScopedEnv setting(CServerLink::kAckTimeoutEnv, std::to_string(limit).c_str());
        ASSERT_TRUE(ConnectFault(link, "noack"));
        ASSERT_EQ(link.GetAckTimeout(), limit);
        const auto start = Clock::now();
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 1), -1);
        const long long waited = MsSince(start);
        EXPECT_GE(waited, limit - 50);
        EXPECT_LT(waited, limit + 2000);
        EXPECT_TRUE(link.IsBroken());
        const auto again = Clock::now();
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 1), -1) << "a late answer must never be taken for this call's";
        EXPECT_LT(MsSince(again), 100);
        StopServer(link);
    }

    // Connecting again gives a working link, with the limit read anew.
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    EXPECT_FALSE(link.IsBroken());
    EXPECT_EQ(link.GetAckTimeout(), CServerLink::kAckTimeoutMs);
    EXPECT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), 1);
    link.Disconnect();
}

TEST(ServerLink, GoodbyeIsSentExactlyOnce)
{
    const std::string log = std::filesystem::temp_directory_path() / ("vaskora-goodbye-" + std::to_string(getpid()));
    std::filesystem::remove(log);
    SetEnv("VASKORA_FAULTSERVER_LOG", log);
    pid_t pid = 0;
    {
        CServerLink link;
        ASSERT_TRUE(ConnectFault(link, "log"));
        pid = link.GetServerPid();
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 5), callproto::ToWire(ECallFn::ChannelCount) + 5) << "echoed";
        link.Disconnect();
        link.Disconnect();
    }
    kill(pid, SIGTERM);
    testutil::WaitUntil([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(2));
    std::ifstream in(log);
    std::vector<int> calls;
    for (int fn; in >> fn;)
        calls.push_back(fn);
    EXPECT_EQ(calls, (std::vector<int>{callproto::ToWire(ECallFn::Hello), callproto::ToWire(ECallFn::ChannelCount),
                                       callproto::ToWire(ECallFn::Goodbye)}));
    std::filesystem::remove(log);
}

// Reset says goodbye and makes the same object a new, unconnected link: nothing is sent
// on it, the server ends and leaves no objects, and the link connects again to a fresh
// server as a new one would.
TEST(ServerLink, ResetLeavesAnUnconnectedLinkThatConnectsAgain)
{
    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    const pid_t first = link.GetServerPid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    ASSERT_GT(link.GetCallCount(), 0u);

    link.Reset();
    EXPECT_FALSE(link.IsConnected());
    EXPECT_FALSE(link.IsBroken());
    EXPECT_EQ(link.GetServerPid(), 0);
    EXPECT_EQ(link.GetCallCount(), 0u);
    EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), CServerLink::kNotConnected);
    EXPECT_EQ(link.Lock().GetI32(0), 0) << "no data area behind an unconnected link";
    for (int i = 0; i < 1000 && (kill(first, 0) == 0 ||
                                 CountObjects(callproto::kDevLibName, static_cast<unsigned long>(first)) > 0);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(kill(first, 0), -1) << "the server ended on goodbye";
    EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(first)), 0);
    link.Reset(); // an unconnected link stays as it is

    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    EXPECT_EQ(link.GetHelloResult(), 4);
    EXPECT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), 1);
}

TEST(ServerLink, KilledServerDoesNotHangTheCallerAndLeavesNoObjects)
{
    CServerLink link;
    ASSERT_TRUE(ConnectFault(link, "slow"));
    const pid_t pid = link.GetServerPid();
    auto call = std::async(std::launch::async, [&link] { return link.Call(ECallFn::ChannelCount, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto killed = Clock::now();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(call.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(call.get(), -1);
    EXPECT_LT(MsSince(killed), 1000);
    EXPECT_EQ(link.Call(ECallFn::ChannelCount, 0), -1);
    EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(pid)), 0);
}

TEST(ServerLink, ServerUnderProcessIdZeroNeedsTheDeveloperSetting)
{
    const std::string name = "Attach" + std::to_string(getpid());
    SetEnv("VASKORA_FAULTSERVER_NAME", name);
    SetEnv("VASKORA_FAULTSERVER_BYHAND", "1");
    SetEnv("VASKORA_FAULTSERVER_MODE", "echo");
    // A server started by hand does not follow its parent: stop it whatever happens.
    struct ByHand : platform::CChildProcess
    {
        ~ByHand()
        {
            if (Pid() > 0 && IsRunning()) {
                kill(Pid(), SIGTERM);
                WaitExit(5000);
            }
        }
    } byHand;
    ASSERT_TRUE(byHand.Start(std::string(VASKORA_TEST_TOOL_DIR) + "/faultserver"));
    testutil::WaitUntil([&] { return CountObjects(name, 0) >= 4; });
    ASSERT_EQ(CountObjects(name, 0), 4);

    {
        // Without the setting a server of the same name under id 0 is not used.
        CServerLink link;
        EXPECT_FALSE(link.Connect(name, "/nonexistent/server", 1000));
    }
    SetEnv(CServerLink::kAttachEnv, "1");
    {
        CServerLink link;
        ASSERT_TRUE(link.Connect(name, "/nonexistent/server", 1000));
        EXPECT_EQ(link.GetServerPid(), 0) << "no process is started";
        EXPECT_EQ(link.GetAckTimeout(), CServerLink::kAckTimeoutMs) << "still waits with a limit";
        EXPECT_EQ(link.Call(ECallFn::ChannelCount, 2), callproto::ToWire(ECallFn::ChannelCount) + 2) << "echoed";
    }
    kill(byHand.Pid(), SIGTERM);
    EXPECT_TRUE(byHand.WaitExit(5000));
    EXPECT_EQ(CountObjects(name, 0), 0);
}

namespace {

// Makes the four objects of a server instance the way another user (or a careless
// program) would: `owner` and `mode` applied after creation.
void MakeForeignObjects(const std::string& base, uid_t owner, mode_t mode)
{
    for (const char* suffix : callproto::kObjectSuffixes) {
        const std::string name = platform::IpcObjectName(base, suffix);
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        const bool memory = std::string_view(suffix) == callproto::kMemorySuffix;
        ASSERT_EQ(ftruncate(fd, memory ? static_cast<off_t>(callproto::kBlockSize) : 64), 0);
        ASSERT_EQ(fchmod(fd, mode), 0);
        if (owner != geteuid()) {
            ASSERT_EQ(fchown(fd, owner, static_cast<gid_t>(-1)), 0);
        }
        close(fd);
    }
}

void RemoveObjects(const std::string& base)
{
    for (const char* suffix : callproto::kObjectSuffixes)
        platform::IpcUnlink(platform::IpcObjectName(base, suffix));
}

} // namespace

TEST(ServerLink, ObjectsOfAnotherUserOrOpenToOthersAreRefused)
{
    SetEnv(CServerLink::kAttachEnv, "1");
    struct Case
    {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    std::vector<Case> cases = {{"readable by others", geteuid(), 0644}};
    if (geteuid() == 0)
        cases.push_back({"owned by another user", 65534, 0600});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Foreign" + std::to_string(getpid());
        const std::string base = CServerLink::BaseName(name, 0);
        MakeForeignObjects(base, c.owner, c.mode);
        CServerLink link;
        EXPECT_FALSE(link.Connect(name, "/nonexistent/server", 500));
        EXPECT_FALSE(link.IsConnected());
        RemoveObjects(base);
    }
    if (geteuid() != 0)
        GTEST_LOG_(INFO) << "not root: the other-user case needs fchown and was left out";
}

TEST(ServerLink, DataAreaAccessStaysInsideTheArea)
{
    CServerLink link;
    ASSERT_TRUE(ConnectFault(link, "fill"));
    auto ex = link.Lock();
    ex.Call(ECallFn::ReadImage, 0);
    // The server left no terminating zero: the text ends with the data area.
    EXPECT_EQ(ex.GetText(0).size(), CServerLink::kDataSize);
    EXPECT_EQ(ex.GetText(CServerLink::kDataSize - 3).size(), 3u);
    EXPECT_EQ(ex.GetText(CServerLink::kDataSize), "");
    int32_t value = 5;
    EXPECT_FALSE(ex.GetBytes(CServerLink::kDataSize - 2, &value, 4));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(ex.PutI32(CServerLink::kDataSize - 3, 1));
    EXPECT_TRUE(ex.PutI32(CServerLink::kDataSize - 4, 1));
    EXPECT_FALSE(CServerLink::CExchange::Fits(65000, 1000));
    EXPECT_FALSE(CServerLink::CExchange::Fits(SIZE_MAX, 2)) << "no wrap-around";
    EXPECT_FALSE(ex.PutText(CServerLink::kDataSize - 4, "longer text")) << "cut, and reported";
    EXPECT_EQ(ex.GetText(CServerLink::kDataSize - 4), "lon");
    link.Disconnect();
}

TEST(ServerLink, SimulationServerFileRegistersAsSimLib)
{
    // The "DS" copy is the same program under the name SimLib; before the description is
    // loaded its firmware does not run (-1), afterwards it does.
    CServerLink link;
    ASSERT_TRUE(
        link.Connect(callproto::kSimLibName, std::filesystem::path(VASKORA_TEST_BIN_DIR) / "DSQ90S03.vkl", 10000));
    EXPECT_EQ(link.Call(ECallFn::SimRunCycle, 0), -1);
    EXPECT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    auto ex = link.Lock();
    ex.Clear(0, 1152);
    EXPECT_EQ(ex.Call(ECallFn::SimInputs, 0), 0);
    EXPECT_EQ(ex.Call(ECallFn::SimRunCycle, 0), 0);
    const pid_t pid = link.GetServerPid();
    link.Disconnect();
    EXPECT_EQ(CountObjects(callproto::kSimLibName, static_cast<unsigned long>(pid)), 0);
}

TEST(ServerLink, ServerEndsWhenTheProgramThatStartedItEnds)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The "program": starts a server, reports its id and ends without goodbye.
        close(fds[0]);
        auto* link = new CServerLink; // never destroyed: the program just ends
        int32_t pid = link->Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000) ? link->GetServerPid() : 0;
        if (write(fds[1], &pid, sizeof pid) != sizeof pid)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int32_t server = 0;
    ASSERT_EQ(read(fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    close(fds[0]);
    int status = 0;
    waitpid(program, &status, 0);
    ASSERT_GT(server, 0);
    // The orphaned server is no child of ours: watch its objects disappear.
    const auto start = Clock::now();
    while (CountObjects(callproto::kDevLibName, static_cast<unsigned long>(server)) > 0 && MsSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(CountObjects(callproto::kDevLibName, static_cast<unsigned long>(server)), 0);
    EXPECT_LT(MsSince(start), 5000);
}

// A started server's names carry a random key of the client's, so nobody can take the
// names of a server to come; two links get different keys.
TEST(ServerLink, ServerNamesCarryARandomKeyOfTheClient)
{
    CServerLink a, b;
    ASSERT_TRUE(a.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    ASSERT_TRUE(b.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    for (CServerLink* link : {&a, &b}) {
        const std::string& base = link->GetBaseName();
        const std::string plain =
            CServerLink::BaseName(callproto::kDevLibName, static_cast<unsigned long>(link->GetServerPid()));
        ASSERT_EQ(base.size(), plain.size() + 1 + callproto::kChannelKeyLength) << base;
        EXPECT_EQ(base.compare(0, plain.size(), plain), 0) << base;
        EXPECT_TRUE(callproto::IsChannelKey(base.substr(plain.size() + 1))) << base;
        int objects = 0;
        for (const std::string& name : platform::IpcListObjects(base))
            objects += name.size() > base.size() ? 1 : 0;
        EXPECT_EQ(objects, 4) << base;
    }
    EXPECT_NE(a.GetBaseName().substr(a.GetBaseName().size() - callproto::kChannelKeyLength),
              b.GetBaseName().substr(b.GetBaseName().size() - callproto::kChannelKeyLength));
    a.Disconnect();
    b.Disconnect();
}

// Client and server killed together leave their objects behind: the next connect removes
// those of servers that are gone, and leaves those of running servers and of a server
// started by hand (process id 0) alone.
TEST(ServerLink, StaleObjectsOfGoneServersAreRemovedOnTheNextConnect)
{
    platform::CChildProcess gone;
    ASSERT_TRUE(gone.Start("/bin/true"));
    ASSERT_TRUE(gone.WaitExit(5000));
    const auto gonePid = static_cast<unsigned long>(gone.Pid());
    const auto livePid = static_cast<unsigned long>(getpid());

    struct SPlanted
    {
        std::string base;
        bool expectRemoved;
    };
    const SPlanted planted[] = {
        {CServerLink::BaseName(callproto::kDevLibName, gonePid, "0123456789ABCDEF"), true},
        {CServerLink::BaseName(callproto::kSimLibName, gonePid), true},
        {CServerLink::BaseName(callproto::kDevLibName, livePid, "FEDCBA9876543210"), false},
        {CServerLink::BaseName("StaleTest", 0), false},
    };
    for (const SPlanted& p : planted) {
        platform::CSharedMemory memory;
        platform::CNamedEvent request;
        ASSERT_TRUE(memory.Create(platform::IpcObjectName(p.base, callproto::kMemorySuffix), callproto::kBlockSize));
        ASSERT_TRUE(request.Create(platform::IpcObjectName(p.base, callproto::kRequestSuffix), 0));
        // Closed without removing, as by a killed process.
    }

    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    for (const SPlanted& p : planted)
        EXPECT_EQ(platform::IpcListObjects(p.base).size(), p.expectRemoved ? 0u : 2u) << p.base;
    EXPECT_EQ(platform::IpcListObjects(link.GetBaseName()).size(), 4u) << "the new server's own objects stay";
    link.Disconnect();

    for (const SPlanted& p : planted)
        for (const std::string& name : platform::IpcListObjects(p.base))
            platform::IpcUnlink(name);
}

// Selecting the entry that is selected already costs no round trip while only reads of it
// came in between, and its type word and limits are given again from their first answer;
// any other call (a write, a recalculation, another selection) sends the next ones to the
// server again, and every read still gives its own entry's values.
TEST(ServerLink, RepeatedSelectionOfTheSameEntryIsLeftOut)
{
    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, ServerPath("Q90S"), 10000));
    ASSERT_EQ(link.Call(ECallFn::LoadDescription, 3), 0);
    int32_t sp1 = 0, sp2 = 0;
    for (const auto& [name, id] : Enumerate(link)) {
        if (name == "PArA_SetP_SP1")
            sp1 = id;
        if (name == "PArA_SetP_SP2")
            sp2 = id;
    }
    ASSERT_TRUE(sp1 && sp2);
    auto write = [&](int32_t id, float value) {
        auto ex = link.Lock();
        ASSERT_EQ(ex.Call(ECallFn::SelectEntry, id), 0);
        ex.Clear(0, 262);
        ex.PutI16(0, 4);
        ex.PutBytes(2, &value, 4);
        ex.Call(ECallFn::WriteValue, 0);
    };
    auto read = [&](int32_t id) {
        auto ex = link.Lock();
        EXPECT_EQ(ex.Call(ECallFn::SelectEntry, id), 0);
        ex.Call(ECallFn::ReadValue, 0);
        float value = 0;
        ex.GetBytes(2, &value, 4);
        return value;
    };
    // The limits as the client reads them: width, off allowed, minimum and maximum.
    auto limits = [](CServerLink::CExchange& ex) {
        return std::vector<int32_t>{ex.GetI16(0), ex.GetI16(2), ex.GetI32(4), ex.GetI32(8)};
    };
    write(sp1, 11.0f);
    write(sp2, 22.0f);
    int32_t typeWord = 0;
    std::vector<int32_t> firstLimits;

    struct Step
    {
        const char* what;
        std::function<void()> run;
        uint64_t roundTrips;
    };
    const Step steps[] = {
        {"select after a write", [&] { EXPECT_EQ(read(sp1), 11.0f); }, 2},
        {"the same entry again", [&] { EXPECT_EQ(read(sp1), 11.0f); }, 1},
        {"type word and limits of it",
         [&] {
             typeWord = link.Call(ECallFn::TypeWord, 0);
             auto ex = link.Lock();
             EXPECT_EQ(ex.Call(ECallFn::Limits, 0), 0);
             firstLimits = limits(ex);
             EXPECT_EQ(read(sp1), 11.0f);
         },
         3},
        {"its type word and limits again, the data area cleared in between",
         [&] {
             auto ex = link.Lock();
             EXPECT_EQ(ex.Call(ECallFn::TypeWord, 0), typeWord);
             ex.Clear(0, callproto::kLimitsOutSize);
             EXPECT_EQ(ex.Call(ECallFn::Limits, 0), 0);
             EXPECT_EQ(limits(ex), firstLimits);
         },
         0},
        {"another entry", [&] { EXPECT_EQ(read(sp2), 22.0f); }, 2},
        {"its limits and type word are asked for",
         [&] {
             auto ex = link.Lock();
             ex.Call(ECallFn::Limits, 0);
             EXPECT_EQ(ex.GetI16(0), firstLimits[0]) << "width";
             EXPECT_NE(ex.Call(ECallFn::TypeWord, 0), 0);
         },
         2},
        {"back to the first", [&] { EXPECT_EQ(read(sp1), 11.0f); }, 2},
        {"after a recalculation",
         [&] {
             link.Call(ECallFn::RecalcDevice, 0);
             EXPECT_EQ(read(sp1), 11.0f);
             auto ex = link.Lock();
             EXPECT_EQ(ex.Call(ECallFn::TypeWord, 0), typeWord);
             ex.Call(ECallFn::Limits, 0);
             EXPECT_EQ(limits(ex), firstLimits);
         },
         5},
        {"an unknown entry is never taken for selected",
         [&] {
             EXPECT_NE(link.Call(ECallFn::SelectEntry, 0x7FFF0000), 0);
             EXPECT_NE(link.Call(ECallFn::SelectEntry, 0x7FFF0000), 0);
         },
         2},
    };
    for (const Step& s : steps) {
        const uint64_t before = link.GetCallCount();
        s.run();
        EXPECT_EQ(link.GetCallCount() - before, s.roundTrips) << s.what;
    }
    link.Disconnect();
}

// A server whose answer to the entry-facts list is no count of records it gave, or whose
// records run past the data area, leaves nothing kept: the entries ask one by one.
TEST(ServerLink, EntryFactsFromAServerWithoutTheListKeepNothing)
{
    const struct
    {
        const char* mode;
        size_t ids;
    } cases[] = {
        {"echo", 3},   // answers 404: more records than asked for
        {"fill", 500}, // 404 records of bytes 'A': lengths far past the data area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CServerLink link;
        ASSERT_TRUE(ConnectFault(link, c.mode));
        std::vector<int32_t> ids(c.ids);
        for (size_t k = 0; k < ids.size(); ++k)
            ids[k] = static_cast<int32_t>(1000 + k);
        EXPECT_EQ(link.HoldEntryFacts(ids), 0u);
        EXPECT_EQ(link.FindFacts(ids[0]), nullptr);
        EXPECT_FALSE(link.IsBroken());
        StopServer(link);
    }
}
