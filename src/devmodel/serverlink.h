// CServerLink: the client end of the shared-memory call channel to a device server process.
//
// Any thread: every exchange takes the link's recursive mutex (m_lock) from putting the
// input to reading the output; a CExchange holds it while alive and borrows its link,
// which outlives it. The parameter set's link is used on the GUI thread; a simulation's
// link by its worker and the GUI thread, under the simulation's lock as well. The link
// owns the mapping, the events and a server process it started (m_pBlock points into the
// mapping).
#pragma once

#include "devmodel/callprotocol.h"
#include "platform/ipc.h"
#include "platform/process.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What the server tells of one entry that stays the same while nothing changes on the
// server: the answers of TypeWord, Decimals, Limits (its kLimitsOutSize bytes), NameTexts
// (name and description, UTF-8) and the enumeration walk (value and text per item).
struct SEntryFacts
{
    uint32_t nTypeWord = 0;
    int32_t nDecimals = 0;
    uint8_t limits[callproto::kLimitsOutSize] = {};
    std::string strName;
    std::string strDescription;
    std::vector<std::pair<int, std::string>> enumItems;
};

class CServerLink
{
public:
    static constexpr size_t kDataSize = callproto::kDataSize;
    static constexpr int kAckTimeoutMs = 5000;
    static constexpr int32_t kNotConnected = static_cast<int32_t>(0xFFFFFFFF);

    // Developer setting: when this environment variable is "1", Connect first looks for
    // a server of the same name already running under process id 0 (started by hand).
    static constexpr const char* kAttachEnv = "VASKORA_DEVSERVER_ATTACH";
    // Service setting: the acknowledge time-out in milliseconds (1 to kMaxAckTimeoutMs)
    // in place of kAckTimeoutMs, read at each Connect; anything else keeps the default.
    static constexpr const char* kAckTimeoutEnv = "VASKORA_ACK_TIMEOUT_MS";
    static constexpr int kMaxAckTimeoutMs = 3600000;

    // One exchange on the link: holds the link's lock from putting the input into the
    // data area, through the call, to reading the output. The only way to the data area.
    // Every access is checked against the data area; out-of-range reads give 0 or "".
    class CExchange
    {
    public:
        CExchange(CExchange&&) = default;
        bool IsConnected() const { return m_pLink->IsConnected(); }
        int32_t Call(ECallFn function, int32_t argument) { return m_pLink->CallLocked(function, argument); }

        void Clear(size_t offset, size_t count);
        bool PutBytes(size_t offset, const void* bytes, size_t count);
        bool GetBytes(size_t offset, void* bytes, size_t count) const;
        // Zero-terminated single-byte text; at most maxLen bytes including the zero.
        bool PutText(size_t offset, std::string_view text, size_t maxLen = kDataSize);
        std::string GetText(size_t offset, size_t maxLen = kDataSize) const;
        bool PutI16(size_t offset, int16_t value) { return PutBytes(offset, &value, 2); }
        bool PutI32(size_t offset, int32_t value) { return PutBytes(offset, &value, 4); }
        int16_t GetI16(size_t offset) const;
        uint16_t GetU16(size_t offset) const { return static_cast<uint16_t>(GetI16(offset)); }
        int32_t GetI32(size_t offset) const;
        uint8_t GetU8(size_t offset) const;
        // True when [offset, offset + count) lies inside the data area.
        static bool Fits(size_t offset, size_t count) { return offset <= kDataSize && count <= kDataSize - offset; }

    private:
        friend class CServerLink;
        explicit CExchange(CServerLink* link);
        uint8_t* Data() const { return m_pLink->DataArea(); }

        CServerLink* m_pLink;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    CServerLink() = default;
    virtual ~CServerLink();
    CServerLink(const CServerLink&) = delete;
    CServerLink& operator=(const CServerLink&) = delete;

    // Opens or starts the server and maps its block; sends hello and keeps its result.
    // A set cancel flag ends the wait for a starting server early (false).
    bool Connect(const std::string& serverName, const std::filesystem::path& program, int startTimeoutMs,
                 const std::atomic<bool>* pCancel = nullptr);
    // One synchronous call: 0xFFFFFFFF when not connected; -1 when the server did not
    // answer within the time-out (the link then counts as broken and every later call
    // returns -1 at once), when the server ended, or after goodbye.
    int32_t Call(ECallFn function, int32_t argument);
    void SetParentWindow(intptr_t window);
    // Sends goodbye (only once) and reaps a server this link started.
    void Disconnect();
    // Disconnect, then back to the state of a new link: the block unmapped, every handle
    // closed, no server, not broken, no calls counted; Connect may follow. The object
    // stays where it is, so whoever points at it keeps a valid, unconnected link.
    void Reset();
    bool IsConnected() const { return m_pBlock != nullptr; }

    CExchange Lock() { return CExchange(this); }

    int32_t GetHelloResult() const { return m_nHello; }
    pid_t GetServerPid() const { return m_nServerPid; }
    bool IsBroken() const { return m_bBroken.load(); }
    // True while the server can still answer: the link is connected, not broken, and a
    // server this link started is still running. A server found gone breaks the link, so
    // every later call fails at once. No round trip is made.
    bool CheckServer();
    // Round trips made on this link since it was created (a measure for benchmarks); a
    // selection of the entry that is selected already is answered without one.
    uint64_t GetCallCount() const { return m_nCalls.load(); }
    int GetAckTimeout() const { return m_nAckTimeout; }
    // The acknowledge time-out a link takes when it connects: kAckTimeoutMs unless the
    // service setting kAckTimeoutEnv holds a valid number of milliseconds.
    static int AckTimeoutSetting();
    // Name base of a server instance: "CServerApp::%s.%08lX", then ".<key>" for a server
    // this link started.
    static std::string BaseName(std::string_view serverName, unsigned long pid, std::string_view key = {})
    {
        return callproto::BaseName(serverName, pid, key);
    }
    // Asks the server for the facts of the entries in lists (ReadEntryFacts) and keeps
    // them, so that the entries answer their type word, decimals, limits, name texts and
    // enumerations without a round trip (FindFacts). They are kept until DropEntryFacts or
    // the next call that may change anything on the server (anything but selections and
    // reads), so a value written or a language switched never meets old facts. Returns the
    // number of entries kept: 0 for a server without the list and for a server this link
    // did not start (another client may change it between two calls).
    size_t HoldEntryFacts(const std::vector<int32_t>& ids);
    void DropEntryFacts();
    // The kept facts of the entry with this id, or nullptr: the entry asks the server.
    const SEntryFacts* FindFacts(int32_t id);
    // The name base of the server this link is connected to.
    const std::string& GetBaseName() const { return m_strBase; }
    // Removes this user's channel objects whose server process is gone (killed together
    // with its client, say); objects of running servers and of a server started by hand
    // are left alone. Returns the number of objects removed.
    static int RemoveStaleChannels();

private:
    int32_t CallLocked(ECallFn function, int32_t argument);
    int32_t RoundTrip(ECallFn function, int32_t argument);
    // True for the calls that only read the selected entry and leave the selection.
    static bool KeepsSelection(ECallFn function);
    // True for the calls that change nothing on the server (kept facts stay true).
    static bool ChangesNothing(ECallFn function);
    uint8_t* DataArea() const { return m_pBlock ? m_pBlock + callproto::kDataOffset : nullptr; }
    bool OpenObjects(const std::string& base);
    void CloseObjects();
    void RemoveObjectsOfDeadServer();

    std::recursive_mutex m_lock;
    int32_t m_nHello = 0;
    platform::CNamedEvent m_Request;
    platform::CNamedEvent m_Ack;
    platform::CNamedEvent m_Access;
    platform::CSharedMemory m_Memory;
    uint8_t* m_pBlock = nullptr;
    int m_nAckTimeout = kAckTimeoutMs;
    platform::CChildProcess m_Child;
    pid_t m_nServerPid = 0;
    std::string m_strBase;
    std::atomic<bool> m_bBroken{false};
    std::atomic<uint64_t> m_nCalls{0};
    bool m_bGoodbyeSent = false;
    // The entry the server has selected, known while only reads of it followed.
    bool m_bSelectionKnown = false;
    int32_t m_nSelectedId = 0;
    // The last answer of a read of the selected entry (its result and the data it gave),
    // valid while the selection is known and nothing but reads followed.
    struct SReadMemo
    {
        bool bValid = false;
        int32_t nResult = 0;
        size_t nBytes = 0;
        uint8_t data[callproto::kLimitsOutSize] = {};
    };
    std::unordered_map<int32_t, SEntryFacts> m_facts;
    SReadMemo m_typeMemo;
    SReadMemo m_limitsMemo;
};
