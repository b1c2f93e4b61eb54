// The port-request relay: its frame splitter, the library on its own (terminals in the
// private folder, whole frames in and answers back, the bounds, the address lock across
// relays and processes), and a simulated Q90S behind it: the "/simadr=" port, a
// third-party Modbus client (mbpoll) on the terminal of address 98, the Modbus driver and
// the online engine on port 19 through the access library's relay line.
#include "common/testpaths.h"
#include "../project/projecttest.h"

#include "comm/deviceconnectioniso1745.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/tolvane.h"
#include "appcore/locstring.h"
#include "platform/progresssink.h"
#include "platform/pump.h"
#include "program/loggerupload.h"
#include "program/profile.h"
#include "program/programport.h"
#include "common/waituntil.h"
#include "devmodel/paramset.h"
#include "devmodel/serverlink.h"
#include "devmodel/simprotocol.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"
#include "sim/pravikrelay.h"
#include "sim/simfactory.h"
#include "sim/simfamilies.h"
#include "sim/simulation.h"

#include "pravik/relayfolder.h"
#include "pravik/rtuframe.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

extern char** environ;

using namespace projecttest;

namespace {

using namespace std::chrono_literals;
using testutil::WaitUntil;

using Bytes = std::vector<uint8_t>;

Bytes Frame(Bytes body)
{
    const uint16_t crc = CRtuFrameSplitter::Crc16(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

// ---- the frame splitter ---------------------------------------------------------------------

struct CCollect : CRtuFrameSplitter::ISink
{
    std::vector<Bytes> frames;
    std::vector<CRtuFrameSplitter::EDrop> drops;
    void OnFrame(const uint8_t* p, size_t n) override { frames.emplace_back(p, p + n); }
    void OnDrop(CRtuFrameSplitter::EDrop reason, size_t) override { drops.push_back(reason); }
};

// One step of a case: bytes read at a time, or a read that found nothing.
struct SStep
{
    uint64_t ms;
    Bytes bytes; // empty: an idle read
};

struct SSplitCase
{
    const char* name;
    std::vector<SStep> steps;
    std::vector<Bytes> frames;
    std::vector<CRtuFrameSplitter::EDrop> drops;
};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Slice(const Bytes& b, size_t from, size_t to)
{
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(std::min(to, b.size())));
}

TEST(RelayFrames, WholeRequestsPassAndBrokenOnesAreDropped)
{
    using D = CRtuFrameSplitter::EDrop;
    const Bytes read = Frame({98, 3, 0x10, 0x00, 0x00, 0x02});
    const Bytes write = Frame({98, 16, 0x00, 0x80, 0x00, 0x02, 4, 0x43, 0x48, 0x00, 0x00});
    const Bytes rw = Frame({98, 23, 0, 8, 0, 2, 0, 4, 0, 1, 2, 0x12, 0x34});
    const Bytes ident = Frame({98, 43, 14, 1, 0});
    const Bytes custom = Frame({98, 0x41, 1, 2, 3});
    Bytes bad = read;
    bad.back() ^= 0x5A;
    Bytes tooLong = {98, 16, 0, 0, 0, 125, 250};
    tooLong.resize(9 + 250, 0x11);
    const Bytes junk(300, 0x41);
    const std::vector<SSplitCase> cases = {
        {"one request in one read", {{0, read}}, {read}, {}},
        {"one request in three reads",
         {{0, Slice(read, 0, 1)}, {1, Slice(read, 1, 5)}, {2, Slice(read, 5, 8)}},
         {read},
         {}},
        {"two requests in one read", {{0, Cat({read, write})}}, {read, write}, {}},
        {"write and read-write by their byte counts", {{0, write}, {50, rw}}, {write, rw}, {}},
        {"device identification", {{0, ident}}, {ident}, {}},
        {"bad crc: it and what follows before the silence are dropped",
         {{0, Cat({bad, read})}, {10, {}}, {40, {}}, {41, read}},
         {read},
         {D::BadCrc}},
        {"over-long by its byte count", {{0, tooLong}, {30, {}}, {60, read}}, {read}, {D::TooLong}},
        {"over-long without a length", {{0, junk}, {30, {}}, {60, read}}, {read}, {D::TooLong}},
        {"a function without a length ends with the silence", {{0, custom}, {5, {}}, {30, {}}}, {custom}, {}},
        {"a partial request is cut by the silence", {{0, Slice(read, 0, 5)}, {30, {}}, {40, read}}, {read}, {D::Cut}},
        {"bytes after a long pause begin a new frame", {{0, Slice(read, 0, 5)}, {700, read}}, {read}, {D::Cut}},
    };
    for (const SSplitCase& c : cases) {
        CRtuFrameSplitter splitter;
        CCollect sink;
        for (const SStep& s : c.steps) {
            if (s.bytes.empty())
                splitter.Idle(s.ms, sink);
            else
                splitter.Feed(s.bytes.data(), s.bytes.size(), s.ms, sink);
        }
        EXPECT_EQ(sink.frames, c.frames) << c.name;
        EXPECT_EQ(sink.drops, c.drops) << c.name;
        EXPECT_LE(splitter.Pending(), CRtuFrameSplitter::kMaxFrame) << c.name;
    }
}

// ---- the library ----------------------------------------------------------------------------

// The library's five functions, bound by name from the program folder.
struct SPravik
{
    void* lib = nullptr;
    void* (*create)(intptr_t) = nullptr;
    int32_t (*add)(void*, int32_t) = nullptr;
    int32_t (*get)(void*, uint8_t*, uint16_t*, int32_t*, int32_t*, char*) = nullptr;
    int32_t (*set)(void*, const uint8_t*, uint16_t, int32_t, char*) = nullptr;
    void (*destroy)(void*) = nullptr;

    bool Load()
    {
        lib = dlopen((std::string(VASKORA_TEST_BIN_DIR) + "/" + CPravikRelay::kLibraryFile).c_str(), RTLD_NOW);
        if (!lib)
            return false;
        create = reinterpret_cast<decltype(create)>(dlsym(lib, "PrvCreate"));
        add = reinterpret_cast<decltype(add)>(dlsym(lib, "PrvAddPort"));
        get = reinterpret_cast<decltype(get)>(dlsym(lib, "PrvGetRequest"));
        set = reinterpret_cast<decltype(set)>(dlsym(lib, "PrvSetResponse"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(lib, "PrvDestroy"));
        return create && add && get && set && destroy;
    }
};

struct SRequest
{
    Bytes bytes;
    int32_t port = -1;
    int32_t binary = 0;
};

// Polls the relay as the simulation's cycle does, for at most `ms` (by default only a
// guard against a hang: a request that comes ends the wait).
std::optional<SRequest> Poll(const SPravik& p, void* relay, int ms = static_cast<int>(testutil::kWaitDeadline.count()))
{
    for (int waited = 0; waited <= ms; waited += 5) {
        uint8_t binary[256];
        char text[1024];
        uint16_t length = 0;
        SRequest r;
        if (p.get(relay, binary, &length, &r.binary, &r.port, text) == 0) {
            r.bytes.assign(binary, binary + std::min<size_t>(length, sizeof binary));
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// A client of a terminal, raw as a Modbus master sets its line.
int OpenClient(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

void Send(int fd, const Bytes& b)
{
    ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
}

// What arrives at a client within `ms` (stops early once `want` bytes came; by default
// the deadline is only a guard against a hang).
Bytes Receive(int fd, size_t want, int ms = static_cast<int>(testutil::kWaitDeadline.count()))
{
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

std::vector<std::string> Lines(const fs::path& path, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

class RelayTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        m_folder = m_dir / "relay";
        ASSERT_EQ(::mkdir(m_folder.c_str(), 0700), 0);
        m_log = m_dir / "pravik.log";
        ::setenv(pravik::kFolderEnv, m_folder.c_str(), 1);
        ::setenv("VASKORA_PRAVIK_LOG", m_log.c_str(), 1);
        CSimulation::SetCommandLinePort(-1);
    }
    void TearDown() override
    {
        CSimulation::SetCommandLinePort(-1);
        ::unsetenv(pravik::kFolderEnv);
        ::unsetenv("VASKORA_PRAVIK_LOG");
        ProjectTest::TearDown();
    }
    std::string Link(int address) const { return pravik::TerminalLink(m_folder.string(), address); }
    std::vector<std::string> Logged(const std::string& prefix) const { return Lines(m_log, prefix); }
    // The folder's entries apart from the lock files.
    std::vector<std::string> Links() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            if (e.path().extension() != ".lock")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
    fs::path m_log;
};

TEST_F(RelayTest, RequestsGoThroughWholeAndAnswersGoBackToTheirTerminal)
{
    SPravik p;
    ASSERT_TRUE(p.Load());
    void* relay = p.create(0);
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(p.add(relay, 98), 0);
    ASSERT_EQ(p.add(relay, 5), 0);
    EXPECT_EQ(p.add(relay, 256), -1) << "a device address is one byte";
    EXPECT_EQ(p.add(relay, -1), -1);
    EXPECT_EQ(Links(), (std::vector<std::string>{"5", "98"}));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(Link(98).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the link leads to a terminal";

    // Nothing waits: the call returns at once with nothing.
    EXPECT_FALSE(Poll(p, relay, 0));

    const int c98 = OpenClient(Link(98));
    const int c5 = OpenClient(Link(5));
    ASSERT_GE(c98, 0);
    ASSERT_GE(c5, 0);
    const Bytes request = Frame({5, 3, 0x10, 0x00, 0x00, 0x02});
    Send(c5, request);
    std::optional<SRequest> r = Poll(p, relay);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, request);
    EXPECT_EQ(r->port, 5);
    EXPECT_EQ(r->binary, 1);
    const Bytes answer = Frame({5, 3, 4, 0x41, 0x20, 0x00, 0x00});
    char text[1024] = {};
    ASSERT_EQ(p.set(relay, answer.data(), static_cast<uint16_t>(answer.size()), 1, text), 0);
    EXPECT_EQ(Receive(c5, answer.size()), answer);
    EXPECT_TRUE(Receive(c98, 1, 100).empty()) << "the other terminal hears nothing";

    // A bad CRC is dropped, never passed on; the next whole request goes through.
    Bytes bad = Frame({98, 3, 0x10, 0x00, 0x00, 0x02});
    bad[3] ^= 0x01;
    Send(c98, bad);
    EXPECT_FALSE(Poll(p, relay, 300));
    EXPECT_EQ(Logged("drop 98 crc").size(), 1u);
    const Bytes good = Frame({98, 6, 0x00, 0x80, 0x00, 0x07});
    Send(c98, good);
    r = Poll(p, relay);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, good);
    EXPECT_EQ(r->port, 98);
    ASSERT_EQ(p.set(relay, good.data(), static_cast<uint16_t>(good.size()), 1, text), 0);
    EXPECT_EQ(Receive(c98, good.size()), good);

    // Over-long input is dropped whole; the relay keeps working.
    Bytes tooLong = {98, 16, 0, 0, 0, 125, 250};
    tooLong.resize(9 + 250, 0x22);
    Send(c98, tooLong);
    EXPECT_FALSE(Poll(p, relay, 300));
    Send(c98, Bytes(600, 0x41));
    EXPECT_FALSE(Poll(p, relay, 300));
    EXPECT_EQ(Logged("drop 98 long").size(), 2u);
    Send(c98, good);
    r = Poll(p, relay);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, good);

    // An answer longer than the binary buffer is never written.
    Bytes huge(300, 0x33);
    EXPECT_NE(p.set(relay, huge.data(), static_cast<uint16_t>(huge.size()), 1, text), 0);
    EXPECT_TRUE(Receive(c98, 1, 100).empty());
    // An answer with no request before it goes nowhere.
    EXPECT_NE(p.set(relay, good.data(), static_cast<uint16_t>(good.size()), 1, text), 0);

    ::close(c98);
    ::close(c5);
    p.destroy(relay);
    EXPECT_TRUE(Links().empty()) << "the links go with the relay";
    EXPECT_TRUE(fs::is_empty(m_folder)) << "and so do the lock files";
    // A handle that is gone is not used.
    uint8_t binary[256];
    uint16_t length = 0;
    int32_t flag = 0, port = 0;
    EXPECT_NE(p.get(relay, binary, &length, &flag, &port, text), 0);
    EXPECT_EQ(p.add(relay, 7), -1);
}

// Starts the holder process on the addresses; its input pipe keeps it alive.
struct SHolder
{
    pid_t pid = -1;
    int input = -1;
    std::string said;

    bool Start(const std::vector<std::string>& addresses)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const std::string lib = std::string(VASKORA_TEST_BIN_DIR) + "/" + CPravikRelay::kLibraryFile;
        const std::string holder = std::string(VASKORA_TEST_TOOL_DIR) + "/relay_holder";
        std::vector<std::string> args = {holder, lib};
        args.insert(args.end(), addresses.begin(), addresses.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, holder.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        if (rc != 0)
            return false;
        char buf[64];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ::close(out[0]);
        said.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
        return n > 0;
    }
    void Kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (input >= 0)
            ::close(input);
        pid = -1;
        input = -1;
    }
    ~SHolder() { Kill(); }
};

TEST_F(RelayTest, AnAddressIsHeldByOneRelayUntilItsHolderEnds)
{
    // Two relays of this process, through the program's loader.
    std::unique_ptr<CPravikRelay> first = CPravikRelay::Create(0);
    std::unique_ptr<CPravikRelay> second = CPravikRelay::Create(0);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->AddPort(98), 0);
    EXPECT_NE(second->AddPort(98), 0) << "another relay holds 98";
    EXPECT_NE(first->AddPort(98), 0) << "one terminal per address, even in its holder";
    char target[256] = {};
    ASSERT_GT(::readlink(Link(98).c_str(), target, sizeof target - 1), 0);
    const std::string firstTerminal = target;

    // Another process holds 97 until it dies; its lock goes with it, its link is replaced.
    SHolder holder;
    ASSERT_TRUE(holder.Start({"97"}));
    EXPECT_EQ(holder.said, "held\n");
    EXPECT_NE(second->AddPort(97), 0);
    ASSERT_TRUE(fs::is_symlink(Link(97)));
    const std::string stale = fs::read_symlink(Link(97)).string();
    holder.Kill();
    ASSERT_TRUE(fs::is_symlink(Link(97))) << "a holder that is killed leaves its link";
    EXPECT_EQ(second->AddPort(97), 0) << "the dead holder's lock is gone";
    const std::string fresh = fs::read_symlink(Link(97)).string();
    EXPECT_NE(fresh, firstTerminal);
    struct stat st
    {
    };
    EXPECT_EQ(::stat(Link(97).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // While this process holds 98, the other process is refused it.
    SHolder other;
    ASSERT_TRUE(other.Start({"98"}));
    EXPECT_EQ(other.said, "refused\n");
    other.Kill();

    first.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(98)))) << "98 went with its relay";
    EXPECT_TRUE(fs::is_symlink(Link(97)));
    EXPECT_EQ(fs::read_symlink(Link(97)).string(), fresh) << "a relay removes only its own links";
    EXPECT_EQ(second->AddPort(98), 0) << "98 is free again";
    second.reset();
    EXPECT_TRUE(fs::is_empty(m_folder));
    (void)stale;
}

TEST_F(RelayTest, TheFolderMustBeTheUsersOwnAndPrivate)
{
    SPravik p;
    ASSERT_TRUE(p.Load());
    // Missing: made with mode 0700.
    const fs::path made = m_dir / "made";
    ::setenv(pravik::kFolderEnv, made.c_str(), 1);
    void* relay = p.create(0);
    ASSERT_NE(relay, nullptr);
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    p.destroy(relay);

    // Open to the group or to others, not the user's, or not a folder: no relay.
    ASSERT_EQ(::chmod(made.c_str(), 0750), 0);
    EXPECT_EQ(p.create(0), nullptr);
    ASSERT_EQ(::chmod(made.c_str(), 0701), 0);
    EXPECT_EQ(p.create(0), nullptr);
    ASSERT_EQ(::chmod(made.c_str(), 0700), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
        EXPECT_EQ(p.create(0), nullptr) << "a folder of another user";
        ASSERT_EQ(::chown(made.c_str(), 0, 0), 0);
    }
    const fs::path link = m_dir / "link";
    fs::create_directory_symlink(made, link);
    ::setenv(pravik::kFolderEnv, link.c_str(), 1);
    EXPECT_EQ(p.create(0), nullptr) << "a link in the folder's place";

    // The access library's relay line refuses such a folder too: no answer.
    ASSERT_TRUE(tolvane::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + tolvane::kLibraryFile));
    const tolvane::Api* api = tolvane::Bind();
    ASSERT_NE(api, nullptr);
    const int32_t h = api->OpenPort(18, 19200, 0, 8, 1, 0, 100);
    ASSERT_NE(h, 0);
    int16_t word = 0;
    EXPECT_EQ(api->Read(h, 98, 200, 1, &word), -7);
    api->ClosePort(h);
}

// ---- a simulated Q90S behind the relay ------------------------------------------------------

// A Q90S simulation, attached and running.
std::unique_ptr<CSimulation> RunningQ90S(const CDeviceType& d)
{
    std::unique_ptr<CSimulation> sim(NewFamilySimulation(CRuntimeFactory::ESimulation::Qvx1));
    sim->SetPause(1);
    const_cast<CDeviceType&>(d).ResolveSupportFiles();
    EXPECT_TRUE(sim->Attach(&d));
    sim->SetPause(0);
    return sim;
}

// The simulated device's own value of an entry, from the simulation server.
float SimFloat(CSimulation& sim, int id)
{
    std::lock_guard lock(sim.GetLock());
    auto ex = sim.GetLink().Lock();
    if (ex.Call(ECallFn::SelectEntry, id) != 0)
        return NAN;
    ex.Call(ECallFn::ReadValue, 0);
    float f = NAN;
    ex.GetBytes(2, &f, 4);
    return f;
}

TEST_F(RelayTest, TheSimulationAddsPort98AndTheCommandLinesPort)
{
    InstallSimulations();
    const CDeviceType d = Device(TYPE_QV90);
    struct SCase
    {
        int port; // the command line's "/simadr=" number (-1: none)
        std::vector<std::string> added;
    };
    const std::vector<SCase> cases = {
        {-1, {"addport 98 0"}},
        {98, {"addport 98 0"}},
        {-4, {"addport 98 0"}},
        {12, {"addport 98 0", "addport 12 0"}},
    };
    for (const SCase& c : cases) {
        std::ofstream(m_log, std::ios::trunc);
        CSimulation::SetCommandLinePort(c.port);
        std::unique_ptr<CSimulation> sim = RunningQ90S(d);
        ASSERT_TRUE(WaitUntil([&] { return sim->GetCycleCount() > 2; }));
        EXPECT_EQ(Logged("addport"), c.added) << c.port;
        std::vector<std::string> links;
        for (const std::string& line : c.added)
            links.push_back(line.substr(8, line.find(' ', 8) - 8));
        std::sort(links.begin(), links.end());
        EXPECT_EQ(Links(), links);
        sim.reset();
        EXPECT_TRUE(Links().empty());
    }
}

// The profile editor's port "Simulation" (port code 0) reaches a simulated Hlm through the
// relay at address 98: the simulation hands the mailbox requests to its server, whose device
// answers them from its own program memory, so a profile written there is listed in the
// directory, comes back as it went and goes with a delete.
TEST_F(RelayTest, AProfileGoesToASimulatedHlmAndComesBackThroughTheRelay)
{
    InstallSimulations();
    const fs::path calls = m_dir / "calls.log";
    ::setenv(simproto::kCallLogEnv, calls.c_str(), 1);
    CDeviceType d = Device(TYPE_HLM4);
    d.ResolveSupportFiles();
    std::unique_ptr<CSimulation> sim(NewFamilySimulation(CRuntimeFactory::ESimulation::Hlm));
    sim->SetPause(1);
    ASSERT_TRUE(sim->Attach(&d));
    sim->SetPause(0);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(Link(98)) && sim->GetCycleCount() > 2; }));
    EXPECT_EQ(Logged("addport"), std::vector<std::string>{"addport 98 0"});

    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    CModbusPortSettings s;
    s.m_nPort = PORT_SIMULATION;
    s.m_nAddress = 1; // not the address on port 0: the relay's 98 is
    s.m_lTimeout = 2000;
    s.m_nRetries = 0;
    g_ModbusPortSettings = s;

    CProgramPort port;
    short freeSegments = 0;
    ASSERT_TRUE(port.ReadDirectory(&freeSegments)) << sink.GetLog();
    EXPECT_EQ(port.GetPortIndex(), 18);
    EXPECT_EQ(port.GetDevAddress(), 98);
    for (int i = 0; i < CProgramPort::kSlots; ++i)
        EXPECT_EQ(port.GetDirectory()[i].m_nFlag, 0) << i;
    ASSERT_GT(freeSegments, 3);

    CProfile written;
    written.SetName("Sim profile");
    written.m_nStart = 2;
    written.m_nStartTime2 = 90;
    written.m_nStartDay = 3;
    written.m_nRecovery = 1;
    written.m_nRecoveryTime = 45;
    written.m_nCycles = 4;
    written.m_nTracks = 2;
    written.DeleteAllSegments();
    written.InsertSegments(0, 3);
    for (int i = 0; i < 3; ++i) {
        CProfileSegment& g = *written.GetSegment(i);
        g.m_nSegmentType = i == 2 ? 7 : (i == 0 ? 0 : 3);
        g.m_nDuration = 20 * (i + 1);
        g.m_fTarget = 60.0f + 15.0f * static_cast<float>(i);
        g.m_nAutoHold = 1;
        g.m_fAutoHoldBand = 1.5f + static_cast<float>(i);
        g.m_fInfoB2 = 70.0f + static_cast<float>(i);
        g.m_nAutoHold2 = 2;
        g.m_fAutoHoldBand2 = 0.25f * static_cast<float>(i + 1);
        g.m_abEvent[i + 2] = 1;
    }
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.WriteProgramHeader(5, written), 0) << sink.GetLog();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(port.WriteSegment(5, *written.GetSegment(i)), 0) << i << sink.GetLog();
    port.Close();

    short left = 0;
    ASSERT_TRUE(port.ReadDirectory(&left)) << sink.GetLog();
    EXPECT_EQ(port.GetDirectory()[5].m_nFlag, 1);
    EXPECT_EQ(port.GetDirectory()[5].m_strName, "Sim profile");
    EXPECT_EQ(port.GetDirectory()[4].m_nFlag, 0);
    EXPECT_EQ(left, freeSegments - 3);

    CProfile read;
    read.DeleteAllSegments();
    ASSERT_EQ(port.ReadProgramHeader(5, read), 0) << sink.GetLog();
    EXPECT_STREQ(read.m_szName, "Sim profile");
    EXPECT_EQ(read.m_nStart, 2);
    EXPECT_EQ(read.m_nStartTime2, 90);
    EXPECT_EQ(read.m_nStartDay, 3);
    EXPECT_EQ(read.m_nRecovery, 1);
    EXPECT_EQ(read.m_nRecoveryTime, 45);
    EXPECT_EQ(read.m_nCycles, 4);
    if (port.GetFormat() == 2) {
        EXPECT_EQ(read.m_nTracks, 2);
    }
    for (short k = 1; k <= 3; ++k) {
        CProfileSegment back;
        ASSERT_EQ(port.ReadSegment(5, k, back), 0) << k << sink.GetLog();
        const CProfileSegment& sent = *written.GetSegment(k - 1);
        EXPECT_EQ(back.m_nSegmentType, sent.m_nSegmentType) << k;
        EXPECT_EQ(back.m_fInfoA, sent.m_fInfoA) << k;
        EXPECT_EQ(back.m_fInfoB, sent.m_fInfoB) << k;
        EXPECT_EQ(back.m_nAutoHold, sent.m_nAutoHold) << k;
        EXPECT_EQ(back.m_fAutoHoldBand, sent.m_fAutoHoldBand) << k;
        EXPECT_EQ(back.m_nEvents, sent.m_nEvents) << k;
        if (port.GetFormat() == 2) {
            EXPECT_EQ(back.m_fInfoB2, sent.m_fInfoB2) << k;
            EXPECT_EQ(back.m_nAutoHold2, sent.m_nAutoHold2) << k;
            EXPECT_EQ(back.m_fAutoHoldBand2, sent.m_fAutoHoldBand2) << k;
        }
    }
    CProfileSegment beyond;
    EXPECT_NE(port.ReadSegment(5, 4, beyond), 0) << "the program has three segments";

    ASSERT_EQ(port.DeleteProgram(5), 0) << sink.GetLog();
    ASSERT_TRUE(port.ReadDirectory(&left)) << sink.GetLog();
    EXPECT_EQ(port.GetDirectory()[5].m_nFlag, 0);
    EXPECT_EQ(left, freeSegments);
    EXPECT_FALSE(port.IsOpen());

    // Every exchange went through the relay's terminal and the simulation server.
    EXPECT_GT(Logged("request 98").size(), 10u);
    EXPECT_EQ(Logged("request 98").size(), Logged("response 98").size());
    int handed = 0;
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);)
        handed += line.rfind("112 ", 0) == 0;
    EXPECT_EQ(static_cast<size_t>(handed), Logged("request 98").size());

    platform::SetProgressSink(1, nullptr);
    g_ModbusPortSettings = CModbusPortSettings();
    sim.reset();
    ::unsetenv(simproto::kCallLogEnv);
}

// The program-transfer port on port code 19 takes the relay line at the configured address
// and sends nothing when it opens: the first request on the terminal is the caller's own.
TEST_F(RelayTest, ProgramPortOnPort19OpensItsAddressWithoutAProbe)
{
    SPravik p;
    ASSERT_TRUE(p.Load());
    void* relay = p.create(0);
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(p.add(relay, 7), 0);
    CModbusPortSettings s;
    s.m_nPort = PORT_RELAY;
    s.m_nAddress = 7;
    s.m_lTimeout = 2000;
    s.m_nRetries = 0;
    g_ModbusPortSettings = s;
    CProgramPort port;
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetPortIndex(), 18);
    EXPECT_EQ(port.GetDevAddress(), 7);
    EXPECT_FALSE(Poll(p, relay, 300)) << "no probe went out";
    short words[2] = {};
    auto read = std::async(std::launch::async, [&] { return port.ReadWords(200, words, 2); });
    std::optional<SRequest> r = Poll(p, relay);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->port, 7);
    EXPECT_EQ(r->bytes, Frame({7, 3, 0, 200, 0, 2}));
    const Bytes answer = Frame({7, 3, 4, 0x01, 0x5E, 0x00, 0x03});
    char text[1024] = {};
    ASSERT_EQ(p.set(relay, answer.data(), static_cast<uint16_t>(answer.size()), 1, text), 0);
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(words[0], 350);
    EXPECT_EQ(words[1], 3);
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    p.destroy(relay);
    g_ModbusPortSettings = CModbusPortSettings();
}

// The data-logger upload on port 19 at address 98 while a relay that never answers holds
// that terminal: the first read times out through its retries and the upload fails with
// the library's code, writing no file.
TEST_F(RelayTest, LoggerUploadOnPort19FailsOnATerminalThatNeverAnswers)
{
    SPravik p;
    ASSERT_TRUE(p.Load());
    void* relay = p.create(0);
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(p.add(relay, 98), 0);

    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(1, &sink);
    platform::SetPumpHook([&sink] { sink.Close(); });
    CModbusPortSettings s;
    s.m_nPort = PORT_RELAY;
    s.m_nAddress = 98;
    s.m_lTimeout = 100;
    s.m_nRetries = 7; // the upload sets its own retries
    g_ModbusPortSettings = s;
    CLoggerUpload upload;
    upload.m_strCsvPath = (m_dir / "Logger.csv").string();
    sink.Show(265);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(upload.Upload(), -1);
    const auto took = std::chrono::steady_clock::now() - began;
    // The device error with its cause.
    CLocString error, cause;
    error.FormatRes(62489, -7);
    cause.FormatRes(63382);
    EXPECT_EQ(sink.GetLog(), error + " " + cause + "\n");
    EXPECT_EQ(g_ModbusPortSettings.m_nRetries, 2);
    EXPECT_FALSE(upload.m_port.IsOpen());
    // The retries end it: three tries of 100 ms and the close's pause (with room for a
    // loaded machine), not a wait without end on a terminal that never answers.
    EXPECT_LT(took, std::chrono::seconds(4));
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_NE(e.path().extension(), ".csv") << e.path();

    platform::ClearPumpHook();
    platform::SetProgressSink(1, nullptr);
    g_ModbusPortSettings = CModbusPortSettings();
    p.destroy(relay);
}

// The two registers of a float entry, as the family's register map has them.
uint32_t FloatRegister(const CDeviceType& d, int id)
{
    return d.m_wLayout[LW_FLOAT_BASE] + 2u * static_cast<uint32_t>(id);
}

struct SRun
{
    int status = -1;
    std::string out;
};

SRun RunProgram(std::vector<std::string> args)
{
    SRun r;
    int out[2];
    if (::pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The hexadecimal register values mbpoll printed ("[reg]: 	0x1234").
std::vector<uint16_t> HexWords(const std::string& out)
{
    std::vector<uint16_t> words;
    for (size_t at = out.find("]:"); at != std::string::npos; at = out.find("]:", at + 2)) {
        const size_t x = out.find("0x", at);
        if (x != std::string::npos)
            words.push_back(static_cast<uint16_t>(std::stoul(out.substr(x + 2, 4), nullptr, 16)));
    }
    return words;
}

TEST_F(RelayTest, AThirdPartyClientReadsXAndWritesSp1OnTheTerminalOfAddress98)
{
    if (RunProgram({"mbpoll", "-h"}).status < 0)
        GTEST_SKIP() << "mbpoll is not installed (scripts/setup installs it)";
    InstallSimulations();
    CDeviceType d = Device(TYPE_QV90);
    std::unique_ptr<CSimulation> sim = RunningQ90S(d);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(Link(98)) && sim->GetCycleCount() > 2; }));
    CParamSet set;
    set.m_Device = d;
    ASSERT_TRUE(set.Open(nullptr));
    ASSERT_TRUE(set.LoadEntries());
    const int xId = set.GetEntryId("Signal_Cntr_Xeff");
    const int spId = set.GetEntryId("PArA_SetP_SP1");
    ASSERT_GT(xId, 0);
    ASSERT_GT(spId, 0);

    // The plant warms up (turbo), then X moves slowly again.
    sim->SetTurbo(1);
    ASSERT_TRUE(WaitUntil([&] { return SimFloat(*sim, xId) > 5.0f; })) << SimFloat(*sim, xId);
    sim->SetTurbo(0);

    // X: two registers, high word first, between what the simulation held before and after.
    const float before = SimFloat(*sim, xId);
    const uint32_t xReg = FloatRegister(d, xId);
    const SRun read = RunProgram({"mbpoll", "-m", "rtu", "-a", "98", "-0", "-1", "-o", "3", "-t", "4:hex", "-r",
                                  std::to_string(xReg), "-c", "2", Link(98)});
    const float after = SimFloat(*sim, xId);
    ASSERT_EQ(read.status, 0) << read.out;
    const std::vector<uint16_t> words = HexWords(read.out);
    ASSERT_EQ(words.size(), 2u) << read.out;
    const uint32_t bits = static_cast<uint32_t>(words[0]) << 16 | words[1];
    float x = 0.0f;
    std::memcpy(&x, &bits, 4);
    EXPECT_GE(x, std::min(before, after) - 0.01f) << read.out;
    EXPECT_LE(x, std::max(before, after) + 0.01f) << read.out;
    EXPECT_GT(x, 5.0f);

    // SP1 written as two registers lands in the simulated device.
    const float sp1 = SimFloat(*sim, spId) == 87.5f ? 91.5f : 87.5f;
    uint32_t spBits = 0;
    std::memcpy(&spBits, &sp1, 4);
    const SRun write = RunProgram({"mbpoll", "-m", "rtu", "-a", "98", "-0", "-1", "-o", "3", "-t", "4", "-r",
                                   std::to_string(FloatRegister(d, spId)), Link(98), "--",
                                   std::to_string(static_cast<int16_t>(spBits >> 16)),
                                   std::to_string(static_cast<int16_t>(spBits & 0xFFFF))});
    ASSERT_EQ(write.status, 0) << write.out;
    EXPECT_FLOAT_EQ(SimFloat(*sim, spId), sp1);
    // The firmware works with it: W follows.
    const int wId = set.GetEntryId("Signal_Cntr_Weff");
    EXPECT_TRUE(WaitUntil([&] { return SimFloat(*sim, wId) == sp1; })) << SimFloat(*sim, wId);
    EXPECT_GE(Logged("request 98").size(), 2u);
}

TEST_F(RelayTest, TheModbusDriverAndTheEngineReachTheSimulationOnPort19)
{
    InstallSimulations();
    ASSERT_TRUE(tolvane::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + tolvane::kLibraryFile));
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV90)));
    auto* sim = dynamic_cast<CSimulation*>(slot->GetSimulation());
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(Link(98)); }));
    CParamSet& set = *slot->m_pParamSet;
    const CDeviceType& simulated = *sim->GetDevice();

    CInterfaceSettings s;
    s.m_nPort = 19;
    s.m_nAddress = 98;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = 1500;
    s.m_nRetries = 1;
    g_InterfaceSettings = s;

    // The driver identifies the simulated device through the relay line.
    {
        CDeviceConnectionModbus conn;
        CDeviceType found;
        ASSERT_EQ(conn.IdentifyDevice(&found, false), 0) << m_progress.GetLog();
        EXPECT_EQ(found.m_nType, simulated.m_nType);
        EXPECT_EQ(found.m_nOpVersion, simulated.m_nOpVersion);
        CDeviceType code = simulated;
        code.BuildOrderCode(true);
        EXPECT_EQ(found.m_strHwCode, code.m_strHwCode);
    }

    // The engine on port 19 shows the simulation's X and W.
    const float sp1 = 140.0f;
    ASSERT_EQ(sim->WriteFloat(static_cast<uint32_t>(set.GetEntryId("PArA_SetP_SP1")), sp1), 0);
    sim->SetTurbo(1);
    {
        CDeviceConnectionModbus conn;
        COnlineCycleQvx1 engine;
        engine.CreateWnd(nullptr);
        engine.SetConnection(&conn);
        engine.SetParamSet(&set);
        engine.SetRefParamSet(slot->m_pRefParamSet.get());
        engine.Run(true, true);
        float w = 0.0f, x = 0.0f, simX = NAN;
        const int xId = set.GetEntryId("Signal_Cntr_Xeff");
        const bool shown = WaitUntil(
            [&] {
                {
                    const auto lock = engine.LockData();
                    w = engine.GetImage()->m_head.m_fWeff;
                    x = engine.GetImage()->m_head.m_fXeff;
                }
                simX = SimFloat(*sim, xId);
                return w == sp1 && x > 0.0f && std::fabs(x - simX) < 5.0f;
            });
        EXPECT_TRUE(shown) << "W " << w << " X " << x << " simulation X " << simX;
        EXPECT_FALSE(sim->IsOnlineAttached()) << "the engine went by the line, not by the hand-over";
        engine.Run(false, false);
    }

    // Without the simulation the terminal is gone: the line does not answer.
    slot.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(98))));
    const tolvane::Api* api = tolvane::Bind();
    const int32_t h = api->OpenPort(18, 19200, 0, 8, 1, 0, 100);
    ASSERT_NE(h, 0);
    int16_t word = 0;
    EXPECT_EQ(api->Read(h, 98, 200, 1, &word), -7);
    api->ClosePort(h);
    g_InterfaceSettings = CInterfaceSettings();
}

// ISO 1745 frames on a terminal: told from RTU by their framing (EOT and an address digit),
// passed as text with the binary flag clear; a bad BCC drops one; an RTU frame to address 4
// (which begins with the same byte) still goes as a frame; a text answer goes back framed.
Bytes IsoFrame(const std::string& body, bool badBcc = false)
{
    Bytes f = {0x04, '0', '9', '8', 0x02};
    for (char c : body)
        f.push_back(static_cast<uint8_t>(c));
    f.push_back(0x03);
    uint8_t bcc = 0;
    for (size_t i = 5; i < f.size(); ++i)
        bcc ^= f[i];
    f.push_back(badBcc ? static_cast<uint8_t>(bcc ^ 1) : bcc);
    return f;
}

TEST_F(RelayTest, Iso1745RequestsPassAsTextAndTheirAnswersGoBackFramed)
{
    SPravik p;
    ASSERT_TRUE(p.Load());
    void* relay = p.create(0);
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(p.add(relay, 98), 0);
    const int c = OpenClient(Link(98));
    ASSERT_GE(c, 0);

    Send(c, IsoFrame("r00000021", true));
    Send(c, IsoFrame("W01000020"));
    uint8_t binary[256];
    char text[1024] = {};
    uint16_t length = 0;
    int32_t isBinary = 1, port = -1;
    bool got = false;
    for (int waited = 0; waited < testutil::kWaitDeadline.count() && !got; waited += 5) {
        got = p.get(relay, binary, &length, &isBinary, &port, text) == 0;
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(isBinary, 0);
    EXPECT_EQ(port, 98);
    EXPECT_EQ(std::string(text), "W01000020") << "the frame with the bad BCC was dropped";
    EXPECT_EQ(length, 9);
    char answer[1024] = "=1,0,0,7276";
    EXPECT_EQ(p.set(relay, nullptr, 11, 0, answer), 0);
    const Bytes back = Receive(c, 14);
    Bytes expected = {0x02};
    for (char ch : std::string("=1,0,0,7276"))
        expected.push_back(static_cast<uint8_t>(ch));
    expected.push_back(0x03);
    uint8_t bcc = 0;
    for (size_t i = 1; i < expected.size(); ++i)
        bcc ^= expected[i];
    expected.push_back(bcc);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(Logged("drop 98 bcc").size(), 1u);

    // An RTU frame to address 4 begins with the same byte as EOT.
    const Bytes rtu = Frame({0x04, 0x03, 0x00, 0xC8, 0x00, 0x01});
    Send(c, rtu);
    const auto r = Poll(p, relay);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->binary, 1);
    EXPECT_EQ(r->bytes, rtu);
    // A text answer beyond the bound or with a control character is refused.
    char bad[1024] = "=1\x01";
    EXPECT_EQ(p.set(relay, nullptr, 3, 0, bad), -1);
    ::close(c);
    p.destroy(relay);
}

// A simulated QV800 answers ISO 1745 through the relay: the ISO 1745 driver identifies it
// and reads a channel's float block on port 19 (relay terminal 98), and a block it writes
// lands in the simulated device.
TEST_F(RelayTest, TheIso1745DriverReachesASimulatedQv800OnPort19)
{
    InstallSimulations();
    ASSERT_TRUE(ostrel::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + ostrel::kLibraryFile));
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV800)));
    auto* sim = dynamic_cast<CSimulation*>(slot->GetSimulation());
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(Link(98)); }));
    CParamSet& set = *slot->m_pParamSet;
    sim->SetTurbo(1);

    CInterfaceSettings s;
    s.m_nPort = 19;
    s.m_nAddress = 98;
    s.m_lTimeout = 1500;
    s.m_nRetries = 1;
    g_InterfaceSettings = s;
    {
        CDeviceConnectionIso1745 conn;
        conn.SetParamSet(&set);
        CDeviceType found;
        ASSERT_EQ(conn.IdentifyDevice(&found, false), 0) << m_progress.GetLog();
        EXPECT_EQ(found.m_nType, TYPE_QV800);
        ASSERT_EQ(conn.Open(), 0);
        const uint32_t w0 = static_cast<uint32_t>(set.GetEntryId("par_w0.2"));
        const int instance = set.GetFunctionBlockNo(static_cast<int32_t>(w0));
        float floats[14] = {};
        ASSERT_EQ(conn.ReadFloats(w0, floats, 14), 0) << m_progress.GetLog();
        EXPECT_FLOAT_EQ(floats[1], static_cast<float>(set.GetValue("par_w100.2")));
        floats[0] = 12.5f;
        floats[1] = 345.0f;
        ASSERT_EQ(conn.BlockWrite(static_cast<int>((w0 >> 16) & 0xFF), instance, 0, ostrel::kFloatBlock, 14, floats,
                                  0, nullptr, 0),
                  0)
            << m_progress.GetLog();
        conn.Close();
    }
    EXPECT_FLOAT_EQ(SimFloat(*sim, set.GetEntryId("par_w100.2")), 345.0f);
    EXPECT_FLOAT_EQ(SimFloat(*sim, set.GetEntryId("par_w0.2")), 12.5f);
    EXPECT_GE(Logged("request 98").size(), 3u);
    EXPECT_GE(Logged("response 98 text").size(), 3u);
    g_InterfaceSettings = CInterfaceSettings();
}

// The online engine of a simulated QV800: on port 19 its passes go as ISO 1745 requests
// through the relay (after the driver has identified the device there), on port 0 they
// read the snapshot blocks the simulation server fills at the engine's ISO 1745 address
// words. Both show the status record and the alarm block the simulation holds.
TEST_F(RelayTest, TheQv800EngineReadsTheSimulationOnPort19AndOnPort0)
{
    InstallSimulations();
    ASSERT_TRUE(ostrel::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + ostrel::kLibraryFile));
    auto slot = std::make_unique<CProjectDevice>();
    ASSERT_TRUE(slot->Create(Device(TYPE_QV800)));
    auto* sim = dynamic_cast<CSimulation*>(slot->GetSimulation());
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(Link(98)); }));
    CParamSet& set = *slot->m_pParamSet;
    sim->SetTurbo(1);
    const float status2 = 57.5f, status5 = -12.25f, alarm3 = 5.0f;
    ASSERT_EQ(sim->WriteFloat(static_cast<uint32_t>(set.GetEntryId("Signal_Qv_Status.2")), status2), 0);
    ASSERT_EQ(sim->WriteFloat(static_cast<uint32_t>(set.GetEntryId("Signal_Qv_Status.5")), status5), 0);
    ASSERT_EQ(sim->WriteFloat(static_cast<uint32_t>(set.GetEntryId("Signal_Qv_Alarm.3")), alarm3), 0);

    for (const int port : {19, 0}) {
        SCOPED_TRACE(port);
        CInterfaceSettings s;
        s.m_nPort = port;
        s.m_nAddress = 98;
        s.m_lTimeout = 1500;
        s.m_nRetries = 1;
        g_InterfaceSettings = s;
        CDeviceConnectionIso1745 conn;
        conn.SetParamSet(&set);
        if (port == 19) {
            CDeviceType found;
            ASSERT_EQ(conn.IdentifyDevice(&found, false), 0) << m_progress.GetLog();
            EXPECT_EQ(found.m_nType, TYPE_QV800);
        }
        COnlineCycleQv800 engine;
        engine.CreateWnd(nullptr);
        engine.SetConnection(&conn);
        engine.SetSimulation(sim);
        engine.SetParamSet(&set);
        engine.SetRefParamSet(slot->m_pRefParamSet.get());
        engine.Run(true, true);
        float seen[3] = {};
        const bool shown = WaitUntil(
            [&] {
                const auto lock = engine.LockData();
                const CImageQv800* img = engine.GetImage();
                // The status record's value at code 0 follows its three bytes; the alarm
                // record of code 0 likewise.
                seen[0] = img->m_multi.m_channels[1].m_fValues[3];
                seen[1] = img->m_multi.m_channels[4].m_fValues[3];
                seen[2] = img->m_qv800[2].m_fAlarm[3];
                return seen[0] == status2 && seen[1] == status5 && seen[2] == alarm3;
            });
        EXPECT_TRUE(shown) << seen[0] << " " << seen[1] << " " << seen[2] << "\n" << m_progress.GetLog();
        EXPECT_EQ(sim->IsOnlineAttached(), port == 0) << "port 19 goes by the line, port 0 by the hand-over";
        engine.Run(false, false);
    }
    EXPECT_GE(Logged("response 98 text").size(), 3u);
    g_InterfaceSettings = CInterfaceSettings();
}

#ifdef VASKORA_TEST_HAS_ORVANDEL
class CSavedProject : public CProjectCore
{
};

// The program itself: a project opened in Orvandel runs its device's simulation, whose
// terminals of 98 and of the "/simadr=" address answer a Modbus client.
TEST_F(RelayTest, TheProgramsSimulationAnswersOnItsTerminals)
{
    if (RunProgram({"mbpoll", "-h"}).status < 0)
        GTEST_SKIP() << "mbpoll is not installed (scripts/setup installs it)";
    InstallSimulations();
    const std::string project = Path("kiln.vkt");
    int xId = 0;
    CDeviceType d = Device(TYPE_QV90);
    {
        CSavedProject p;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(d));
        p.AppendDevice(std::move(slot));
        p.SetCurrentDevice(0);
        xId = p.m_pParamSet->GetEntryId("Signal_Cntr_Xeff");
        d = p.m_pParamSet->m_Device;
        ASSERT_TRUE(p.SaveProject(project, -1));
    }
    EXPECT_TRUE(Links().empty());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {std::string(VASKORA_TEST_PROGRAM), project, "/simadr=12"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string err = Path("program.err");
    posix_spawn_file_actions_addopen(&fa, 1, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    const bool up = WaitUntil([&] { return Links() == std::vector<std::string>{"12", "98"}; });
    for (const int address : {98, 12}) {
        if (!up)
            break;
        const SRun read = RunProgram({"mbpoll", "-m", "rtu", "-a", std::to_string(address), "-0", "-1", "-o", "3", "-t",
                                      "4:hex", "-r", std::to_string(FloatRegister(d, xId)), "-c", "2", Link(address)});
        EXPECT_EQ(read.status, 0) << read.out;
        EXPECT_EQ(HexWords(read.out).size(), 2u) << read.out;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(up) << ReadFile(err);
    // The program is gone: its addresses are free for the next one.
    std::unique_ptr<CPravikRelay> next = CPravikRelay::Create(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->AddPort(98), 0);
}
#endif

} // namespace
