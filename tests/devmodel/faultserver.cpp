// A misbehaving server for the call-channel tests. Environment:
//   VASKORA_FAULTSERVER_MODE  echo (default: result = function number + argument), noack (never
//                             answers), slow (answers after 3 s), log (appends every
//                             function number to VASKORA_FAULTSERVER_LOG, stays after
//                             goodbye), fill (fills the data area without a zero byte),
//                             proxy (the real server behind it, with the faults of
//                             faultproxy.h)
//   VASKORA_FAULTSERVER_NAME  server name (default DevLib)
//   VASKORA_FAULTSERVER_BYHAND=1  register under process id 0
#include "devmodel/callprotocol.h"
#include "devmodel/serverlink.h"
#include "faultproxy.h"
#include "platform/ipc.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The only state shared with the signal handler. The type allows a store that a signal cannot
// split, and volatile makes the loop in main read it again on each pass.
volatile std::sig_atomic_t g_stop = 0;
// Only sets the flag. The cleanup stays with main, because little else may be done inside a signal
// handler.
void OnStop(int)
{
    g_stop = 1;
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The proxy: every call goes to the real server through a link of its own, the data area
// copied there and back; the faults of faultproxy.h take over where they are given.
class CProxy
{
public:
    // Reads the settings before connecting. Text that is not a number becomes 0 through atoi: a
    // batch of 0 means whole answers, and a kAt of 0 lets the fault begin with the first list
    // call.
    bool Start(const std::string& program)
    {
        m_strList = Env("VASKORA_FAULTSERVER_LIST", "");
        m_nBatch = std::atoi(Env("VASKORA_FAULTSERVER_LIST_BATCH", "0").c_str());
        m_nAt = std::atoi(Env("VASKORA_FAULTSERVER_LIST_AT", "2").c_str());
        return m_link.Connect(callproto::kDevLibName, program, 20000) && !m_link.IsBroken();
    }

    int32_t Call(int32_t number, int32_t argument, uint8_t* data)
    {
        // Arming starts the count afresh. The argument is taken apart unsigned, so that a high
        // function number does not come out negative: 458755 is 7 * 65536 + 3, function 7 and k 3.
        if (number == faultproxy::kArmFunction) {
            m_nDieFunction = static_cast<int32_t>(static_cast<uint32_t>(argument) >> 16);
            m_nDieAt = static_cast<int>(static_cast<uint32_t>(argument) & faultproxy::kCountMask);
            m_nCounted = 0;
            return faultproxy::kArmed;
        }
        if (number == faultproxy::kCountFunction)
            return m_nCounted;
        // The order of the tests matters: the count moves only for a matching call. Armed with k
        // 3, two calls pass and the third kills the process before anything is forwarded. With k 0
        // the comparison never holds, since the count is at least 1 after the increment. The
        // arming and counting calls have returned above and do not count.
        if ((m_nDieFunction == 0 || m_nDieFunction == number) && ++m_nCounted == m_nDieAt)
            std::raise(SIGKILL); // as a crash: the call stays unanswered
        const ECallFn function = static_cast<ECallFn>(number);
        // A new walk must not hand out records left from the one before. The call itself still
        // goes on to the real server below.
        if (function == ECallFn::StartEnumeration) {
            m_pending.clear();
            m_last.clear();
            m_nListCalls = 0;
        }
        if (function == ECallFn::EntryList && !m_strList.empty())
            return EntryList(data);
        // Records held back here are ones the real server has already given out, so asking it now
        // would skip them. Only with nothing pending does the call go through.
        if (function == ECallFn::NextEntry && !m_pending.empty()) {
            // The walk goes on where the list stopped: the next record given out as
            // NextEntry gives it.
            const std::vector<uint8_t> r = m_pending.front();
            m_pending.pop_front();
            // Clears the id and the whole text field first, so that nothing of a longer earlier
            // text stays behind the new one.
            std::memset(data, 0, 4 + callproto::kTextField);
            std::memcpy(data, r.data() + callproto::kEntryListId, 4);
            uint16_t textLength = 0;
            std::memcpy(&textLength, r.data() + callproto::kEntryListTextLength, 2);
            std::memcpy(data + 4, r.data() + callproto::kEntryListHead, textLength);
            return 0;
        }
        return Forward(function, argument, data);
    }

    void End() { m_link.Disconnect(); }

private:
    // Copies the whole data area both ways, because the proxy does not know which bytes a function
    // reads or writes.
    int32_t Forward(ECallFn function, int32_t argument, uint8_t* data)
    {
        auto ex = m_link.Lock();
        ex.PutBytes(0, data, callproto::kDataSize);
        const int32_t result = ex.Call(function, argument);
        ex.GetBytes(0, data, callproto::kDataSize);
        return result;
    }

    // The records of the real server's list answer in the area, one by one.
    static std::vector<std::vector<uint8_t>> Records(const uint8_t* data, int32_t count)
    {
        std::vector<std::vector<uint8_t>> records;
        size_t at = 0;
        for (int32_t k = 0; k < count; ++k) {
            uint16_t lengths[3];
            // The three lengths lie side by side in the record head. They are copied out because a
            // record may start at an odd address. Lengths 5, 0 and 3 make a record of
            // kEntryListHead + 8 bytes, and the next one starts right behind it.
            std::memcpy(lengths, data + at + callproto::kEntryListTextLength, 6);
            const size_t size = callproto::kEntryListHead + lengths[0] + lengths[1] + lengths[2];
            records.emplace_back(data + at, data + at + size);
            at += size;
        }
        return records;
    }

    // Packs the records back to back from the start of the area and returns their count. They fit,
    // as they come from a single answer that filled an area of the same size. No records give 0.
    static int32_t Give(const std::vector<std::vector<uint8_t>>& records, uint8_t* data)
    {
        size_t at = 0;
        for (const std::vector<uint8_t>& r : records) {
            std::memcpy(data + at, r.data(), r.size());
            at += r.size();
        }
        return static_cast<int32_t>(records.size());
    }

    int32_t EntryList(uint8_t* data)
    {
        // Counted before the test, so the first list call after StartEnumeration is number 1.
        ++m_nListCalls;
        if (m_nListCalls >= m_nAt) {
            if (m_strList == "cut")
                return -1;
            // Fails this one call and leaves m_pending alone, so that NextEntry or a later list
            // call goes on with the record that was due.
            if (m_strList == "noroom" && m_nListCalls == m_nAt)
                return callproto::kEntryListNoRoom;
            if (m_strList == "repeat")
                return ++m_nRepeats > 1000 ? 0 : Give(m_last, data);
        }
        // The real server is asked again only when its last answer is used up. Its end or error
        // result passes through unchanged.
        if (m_pending.empty()) {
            const int32_t given = Forward(ECallFn::EntryList, 0, data);
            if (given <= 0)
                return given;
            for (std::vector<uint8_t>& r : Records(data, given))
                m_pending.push_back(std::move(r));
        }
        // With a batch of 2, a real answer of 5 records goes out as 2, 2 and 1. A batch of 0 or
        // less gives all that is pending.
        const size_t n = m_nBatch > 0 ? std::min(m_pending.size(), static_cast<size_t>(m_nBatch)) : m_pending.size();
        // Copied before the erase below removes them; m_last also keeps them for the repeat fault.
        m_last.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
        return Give(m_last, data);
    }

    CServerLink m_link;
    int32_t m_nDieFunction = 0;
    int m_nDieAt = 0;
    int m_nCounted = 0;
    std::string m_strList;
    int m_nBatch = 0;
    int m_nAt = 2;
    int m_nListCalls = 0;
    int m_nRepeats = 0;
    // Records taken from the real server but not yet given to the client, in order; EntryList and
    // NextEntry both draw from the front.
    std::deque<std::vector<uint8_t>> m_pending;
    std::vector<std::vector<uint8_t>> m_last;
};

} // namespace

int main(int, char** argv)
{
    const std::string mode = Env("VASKORA_FAULTSERVER_MODE", "echo");
    const bool byHand = Env("VASKORA_FAULTSERVER_BYHAND", "0") == "1";
    // The process id in the name keeps servers running side by side apart. By hand, id 0 and an
    // empty key make the name predictable.
    const std::string base = callproto::BaseName(
        Env("VASKORA_FAULTSERVER_NAME", callproto::kDevLibName), byHand ? 0UL : static_cast<unsigned long>(getpid()),
        byHand ? std::string() : callproto::ChannelKeyFromEnvironment(std::getenv(callproto::kChannelKeyEnv)));
    struct sigaction sa
    {
    };
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    // Remembered so that the loop can notice the parent's end: an orphan gets a new parent, and
    // getppid then answers differently.
    const pid_t parent = getppid();

    platform::CSharedMemory memory;
    platform::CNamedEvent access, ack, request;
    // The request event last: a client that finds it finds the rest.
    const std::string names[4] = {platform::IpcObjectName(base, callproto::kMemorySuffix),
                                  platform::IpcObjectName(base, callproto::kAccessSuffix),
                                  platform::IpcObjectName(base, callproto::kAckSuffix),
                                  platform::IpcObjectName(base, callproto::kRequestSuffix)};
    // The short circuit creates the objects strictly in this order, the request event last.
    if (!memory.Create(names[0], callproto::kBlockSize) || !access.Create(names[1], 1) || !ack.Create(names[2]) ||
        !request.Create(names[3]))
        return 1;
    uint8_t* block = memory.Data();
    std::unique_ptr<CProxy> proxy;
    if (mode == "proxy") {
        // The real server of the same file name, from the folder given.
        proxy = std::make_unique<CProxy>();
        const std::filesystem::path program = std::filesystem::path(Env("VASKORA_FAULTSERVER_SERVER_DIR", ".")) /
                                              std::filesystem::path(argv[0]).filename();
        if (!proxy->Start(program.string())) {
            // The names are already registered at this point and would outlive the process.
            for (const std::string& n : names)
                platform::IpcUnlink(n);
            return 1;
        }
    }
    while (!g_stop) {
        // The wait is bounded so that the stop flag and the parent are looked at even when no call
        // comes.
        if (!request.Wait(200)) {
            if (!byHand && getppid() != parent)
                break;
            continue;
        }
        int32_t number = 0, argument = 0;
        std::memcpy(&number, block + callproto::kFunctionOffset, 4);
        std::memcpy(&argument, block + callproto::kArgumentOffset, 4);
        const ECallFn function = static_cast<ECallFn>(number);
        if (proxy) {
            // Goodbye is answered here and not forwarded; the real server is let go through End
            // after the loop.
            const int32_t result = function == ECallFn::Goodbye
                                       ? 0
                                       : proxy->Call(number, argument, block + callproto::kDataOffset);
            // The result must be in the block before the event is set, as the client may read it
            // at once.
            std::memcpy(block + callproto::kResultOffset, &result, 4);
            ack.Set();
            if (function == ECallFn::Goodbye)
                break;
            continue;
        }
        if (mode == "log") {
            std::ofstream(Env("VASKORA_FAULTSERVER_LOG", "/dev/null"), std::ios::app) << number << "\n";
        } else if (mode == "noack" && function != ECallFn::Hello) {
            // Hello is still answered, so the silence starts only with the calls after it.
            continue;
        } else if (mode == "slow" && function != ECallFn::Hello) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        } else if (mode == "fill") {
            std::memset(block + callproto::kDataOffset, 'A', callproto::kDataSize);
        }
        // Function 5 with argument 7 answers 12. The log, slow and fill modes answer this way too.
        const int32_t result = number + argument;
        std::memcpy(block + callproto::kResultOffset, &result, 4);
        ack.Set();
        // In log mode or by hand the server outlives a goodbye. SIGTERM ends it then, or in log
        // mode without by hand also the parent's end.
        if (function == ECallFn::Goodbye && mode != "log" && !byHand)
            break;
    }
    if (proxy)
        proxy->End();
    for (const std::string& n : names)
        platform::IpcUnlink(n);
    return 0;
}
