// CServerLink: connecting, calling and closing the call channel to a device server.
#include "devmodel/serverlink.h"

#include "platform/codepage.h"
#include "platform/numtext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <unordered_map>
#include <thread>

namespace {

using callproto::kObjectSuffixes;
// The step of the look for a server started by hand.
constexpr auto kPollStep = std::chrono::microseconds(100);
constexpr int kWaitSliceMs = 100;  // the acknowledge wait checks the server in these steps
constexpr int kCancelSliceMs = 10; // the start wait looks for a cancel in these steps

} // namespace

// ---- exchange -------------------------------------------------------------------------

CServerLink::CExchange::CExchange(CServerLink* link) : m_pLink(link), m_lock(link->m_lock) {}

void CServerLink::CExchange::Clear(size_t offset, size_t count)
{
    if (Data() && Fits(offset, count))
        std::memset(Data() + offset, 0, count);
}

bool CServerLink::CExchange::PutBytes(size_t offset, const void* bytes, size_t count)
{
    if (!Data() || !Fits(offset, count))
        return false;
    if (count == 0) // an empty buffer may have no address
        return true;
    std::memcpy(Data() + offset, bytes, count);
    return true;
}

bool CServerLink::CExchange::GetBytes(size_t offset, void* bytes, size_t count) const
{
    if (count == 0) // an empty buffer may have no address
        return Data() && Fits(offset, count);
    if (!Data() || !Fits(offset, count)) {
        std::memset(bytes, 0, count);
        return false;
    }
    std::memcpy(bytes, Data() + offset, count);
    return true;
}

bool CServerLink::CExchange::PutText(size_t offset, std::string_view text, size_t maxLen)
{
    if (!Data() || maxLen == 0 || !Fits(offset, 1))
        return false;
    size_t room = std::min(maxLen, kDataSize - offset) - 1;
    const size_t n = std::min(text.size(), room);
    std::memcpy(Data() + offset, text.data(), n);
    Data()[offset + n] = 0;
    return n == text.size();
}

std::string CServerLink::CExchange::GetText(size_t offset, size_t maxLen) const
{
    if (!Data() || offset >= kDataSize)
        return {};
    const size_t room = std::min(maxLen, kDataSize - offset);
    std::string text(room, '\0');
    std::memcpy(text.data(), Data() + offset, room); // one copy: the server may still write
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

int16_t CServerLink::CExchange::GetI16(size_t offset) const
{
    int16_t v = 0;
    GetBytes(offset, &v, 2);
    return v;
}

int32_t CServerLink::CExchange::GetI32(size_t offset) const
{
    int32_t v = 0;
    GetBytes(offset, &v, 4);
    return v;
}

uint8_t CServerLink::CExchange::GetU8(size_t offset) const
{
    uint8_t v = 0;
    GetBytes(offset, &v, 1);
    return v;
}

// ---- link -----------------------------------------------------------------------------

int CServerLink::AckTimeoutSetting()
{
    const char* text = std::getenv(kAckTimeoutEnv);
    long long ms = 0;
    if (!text || !platform::ParseLong(text, ms) || ms < 1 || ms > kMaxAckTimeoutMs)
        return kAckTimeoutMs;
    return static_cast<int>(ms);
}

int CServerLink::RemoveStaleChannels()
{
    // "<prefix><server>.<8 hex digits of the process id>[.<key>]<suffix>"
    const std::string ownPrefix = platform::IpcObjectName(callproto::kBaseNamePrefix, "");
    int removed = 0;
    // Every server has several objects: each process is asked about once per call.
    std::unordered_map<unsigned long, bool> running;
    for (const std::string& name : platform::IpcListObjects(callproto::kBaseNamePrefix)) {
        const size_t dot = name.find('.', ownPrefix.size());
        if (dot == std::string::npos || dot + 9 > name.size())
            continue;
        unsigned long pid = 0;
        bool hex = true;
        for (size_t i = dot + 1; i < dot + 9; ++i) {
            const char c = name[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            hex = hex && digit >= 0;
            pid = pid * 16 + static_cast<unsigned long>(digit < 0 ? 0 : digit);
        }
        if (!hex || pid == 0 || pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
            continue;
        auto [it, bNew] = running.try_emplace(pid, true);
        if (bNew)
            it->second = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
        if (it->second)
            continue; // still running (or not ours to ask): leave it
        if (platform::IpcUnlinkOwned(name))
            ++removed;
    }
    return removed;
}

namespace {

// 64 random bits as 16 upper-case hex digits.
std::string NewChannelKey()
{
    std::random_device random;
    const uint64_t bits = (static_cast<uint64_t>(random()) << 32) ^ random();
    return platform::FormatHex(bits, static_cast<int>(callproto::kChannelKeyLength));
}

} // namespace

CServerLink::~CServerLink()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CloseObjects();
    if (m_Child.Pid() > 0 && !m_Child.IsRunning())
        RemoveObjectsOfDeadServer();
    m_Child.Detach();
}

bool CServerLink::OpenObjects(const std::string& base)
{
    using platform::IpcOpenError;
    if (m_Ack.Open(platform::IpcObjectName(base, callproto::kAckSuffix)) != IpcOpenError::None ||
        m_Access.Open(platform::IpcObjectName(base, callproto::kAccessSuffix)) != IpcOpenError::None ||
        m_Memory.Open(platform::IpcObjectName(base, callproto::kMemorySuffix), callproto::kBlockSize) !=
            IpcOpenError::None) {
        CloseObjects();
        return false;
    }
    m_pBlock = m_Memory.Data();
    m_strBase = base;
    return true;
}

void CServerLink::CloseObjects()
{
    m_bSelectionKnown = false;
    m_typeMemo.bValid = m_limitsMemo.bValid = false;
    m_pBlock = nullptr;
    m_Memory.Close();
    m_Access.Close();
    m_Ack.Close();
    m_Request.Close();
}

void CServerLink::RemoveObjectsOfDeadServer()
{
    // Only for a server this link started and has reaped: its names carry its process
    // id, so nobody else can be using them.
    if (m_strBase.empty())
        return;
    for (const char* suffix : kObjectSuffixes)
        platform::IpcUnlinkOwned(platform::IpcObjectName(m_strBase, suffix));
}

bool CServerLink::Connect(const std::string& serverName, const std::filesystem::path& program, int startTimeoutMs,
                          const std::atomic<bool>* pCancel)
{
    using platform::IpcOpenError;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (IsConnected() && !m_bBroken)
        return true;
    if (IsConnected()) {
        // A broken link (time-out, dead server, goodbye sent) starts over with a new server.
        CloseObjects();
        if (m_Child.Pid() > 0 && !m_Child.IsRunning() && !m_bGoodbyeSent)
            RemoveObjectsOfDeadServer();
        m_Child.Detach();
        m_strBase.clear();
    }
    m_bBroken = false;
    m_bGoodbyeSent = false;
    m_nAckTimeout = AckTimeoutSetting();

    // A server started by hand under process id 0, only behind the developer setting.
    if (const char* attach = std::getenv(kAttachEnv); attach && std::strcmp(attach, "1") == 0) {
        const std::string base = BaseName(serverName, 0);
        const std::string requestName = platform::IpcObjectName(base, callproto::kRequestSuffix);
        IpcOpenError err = m_Request.Open(requestName);
        // Present but not yet set up by its creator: give it the start time-out.
        const auto started = std::chrono::steady_clock::now();
        while (err == IpcOpenError::BadObject &&
               std::chrono::steady_clock::now() - started < std::chrono::milliseconds(startTimeoutMs)) {
            std::this_thread::sleep_for(kPollStep);
            err = m_Request.Open(requestName);
        }
        if (err == IpcOpenError::None) {
            if (!OpenObjects(base))
                return false;
            m_nServerPid = 0;
            m_nHello = CallLocked(ECallFn::Hello, 0);
            return true;
        }
    }

    const std::string key = NewChannelKey();
    // Opened before the start: the wait below sleeps until the server has set up an object
    // and does not take the processor from the starting server.
    platform::CIpcObjectWatch watch;
    if (!m_Child.Start(program, {}, {std::string(callproto::kChannelKeyEnv) + "=" + key}))
        return false;
    // The objects of servers that ended without removing them go while the new one
    // starts; its own objects belong to a running process and stay.
    RemoveStaleChannels();
    m_nServerPid = m_Child.Pid();
    const std::string base = BaseName(serverName, static_cast<unsigned long>(m_nServerPid), key);
    m_strBase = base;
    const std::string requestName = platform::IpcObjectName(base, callproto::kRequestSuffix);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const IpcOpenError err = m_Request.Open(requestName);
        if (err == IpcOpenError::None)
            break;
        if (err == IpcOpenError::NotOwned || !m_Child.IsRunning()) {
            if (!m_Child.IsRunning())
                RemoveObjectsOfDeadServer();
            m_Child.Detach();
            return false;
        }
        const auto left = std::chrono::milliseconds(startTimeoutMs) - (std::chrono::steady_clock::now() - started);
        if (left <= std::chrono::steady_clock::duration::zero() || (pCancel && pCancel->load())) {
            m_Child.Detach();
            return false;
        }
        watch.Wait(err, m_Child.Pid(),
                   static_cast<int>(std::min<long long>(kCancelSliceMs,
                                                        std::chrono::ceil<std::chrono::milliseconds>(left).count())));
    }
    if (!OpenObjects(base)) {
        m_Child.Detach();
        return false;
    }
    m_nHello = CallLocked(ECallFn::Hello, 0);
    return true;
}

int32_t CServerLink::Call(ECallFn function, int32_t argument)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return CallLocked(function, argument);
}

bool CServerLink::KeepsSelection(ECallFn function)
{
    switch (function) {
    case ECallFn::ReadValue:
    case ECallFn::Limits:
    case ECallFn::TypeWord:
    case ECallFn::NameTexts:
    case ECallFn::FirstEnumValue:
    case ECallFn::NextEnumValue:
    case ECallFn::IsAvailable:
    case ECallFn::Decimals:
    case ECallFn::EntryAddress:
    case ECallFn::ReadAttributes:
    case ECallFn::ReadValueList:
    case ECallFn::LimitsList:
    case ECallFn::EnumValueList:
        return true;
    default:
        return false;
    }
}

bool CServerLink::ChangesNothing(ECallFn function)
{
    if (KeepsSelection(function))
        return true;
    switch (function) {
    case ECallFn::SelectEntry:
    case ECallFn::ReadEntryFacts:
    case ECallFn::QueryText:
    case ECallFn::OptionText:
    case ECallFn::ConnectionTable:
    case ECallFn::ModuleRecord:
    case ECallFn::ModuleChannelCounts:
    case ECallFn::ModuleHwType:
    case ECallFn::IsoAddress:
    case ECallFn::IdRange:
    case ECallFn::ChannelCount:
    case ECallFn::BlockLength:
    case ECallFn::BlockAddress:
    case ECallFn::ImageLength:
    case ECallFn::ScreenFromStored:
    case ECallFn::ScreenToStored:
        return true;
    default:
        return false;
    }
}

size_t CServerLink::HoldEntryFacts(const std::vector<int32_t>& ids)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_facts.clear();
    if (!IsConnected() || m_bBroken || m_Child.Pid() <= 0)
        return 0;
    namespace cp = callproto;
    uint8_t* d = DataArea();
    size_t next = 0;
    while (next < ids.size()) {
        const size_t n = std::min(ids.size() - next, static_cast<size_t>(cp::kEntryFactsMax));
        int32_t count = static_cast<int32_t>(n);
        std::memcpy(d, &count, 4);
        std::memcpy(d + 4, ids.data() + next, 4 * n);
        const int32_t given = CallLocked(ECallFn::ReadEntryFacts, 0);
        if (given <= 0 || static_cast<size_t>(given) > n) {
            // No list on this server (or a broken answer): the entries ask one by one.
            m_facts.clear();
            return 0;
        }
        // Every record is checked against the area: a short answer keeps what came whole.
        size_t at = 0;
        auto u16 = [&](size_t off) {
            uint16_t v;
            std::memcpy(&v, d + off, 2);
            return static_cast<size_t>(v);
        };
        auto text = [&](size_t len) {
            std::string t = platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(d + at), len));
            at += len;
            return t;
        };
        for (int32_t k = 0; k < given; ++k) {
            if (at + cp::kEntryFactsHead > cp::kEntryFactsArea)
                return m_facts.size();
            const uint8_t* r = d + at;
            int32_t status;
            std::memcpy(&status, r + cp::kFactsStatus, 4);
            SEntryFacts f;
            std::memcpy(&f.nTypeWord, r + cp::kFactsTypeWord, 4);
            std::memcpy(&f.nDecimals, r + cp::kFactsDecimals, 4);
            std::memcpy(f.limits, r + cp::kFactsLimits, cp::kLimitsOutSize);
            const size_t nameLen = u16(at + cp::kFactsNameLength);
            const size_t descLen = u16(at + cp::kFactsDescriptionLength);
            const size_t items = std::min(u16(at + cp::kFactsEnumCount), cp::kFactsEnumMax);
            at += cp::kEntryFactsHead;
            if (at + nameLen + descLen > cp::kEntryFactsArea)
                return m_facts.size();
            f.strName = text(nameLen);
            f.strDescription = text(descLen);
            f.enumItems.reserve(items);
            for (size_t i = 0; i < items; ++i) {
                if (at + 4 > cp::kEntryFactsArea)
                    return m_facts.size();
                int16_t value;
                std::memcpy(&value, d + at, 2);
                const size_t len = u16(at + 2);
                at += 4;
                if (at + len > cp::kEntryFactsArea)
                    return m_facts.size();
                f.enumItems.emplace_back(value, text(len));
            }
            if (status == 0)
                m_facts.insert_or_assign(ids[next + static_cast<size_t>(k)], std::move(f));
        }
        next += static_cast<size_t>(given);
    }
    return m_facts.size();
}

void CServerLink::DropEntryFacts()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_facts.clear();
}

const SEntryFacts* CServerLink::FindFacts(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_facts.empty())
        return nullptr;
    const auto it = m_facts.find(id);
    return it == m_facts.end() ? nullptr : &it->second;
}

int32_t CServerLink::CallLocked(ECallFn function, int32_t argument)
{
    if (!m_facts.empty() && !ChangesNothing(function))
        m_facts.clear();
    const bool bLive = IsConnected() && !m_bBroken;
    // Selecting the entry that is selected already changes nothing on the server: the
    // round trip is left out while only reads of that entry followed its selection.
    if (function == ECallFn::SelectEntry && m_bSelectionKnown && m_nSelectedId == argument && bLive)
        return 0;
    // The type word and the limits of the selected entry stay what they were while
    // nothing but reads came after them: the first answer is given again.
    SReadMemo* pMemo = function == ECallFn::TypeWord ? &m_typeMemo
                       : function == ECallFn::Limits ? &m_limitsMemo
                                                     : nullptr;
    if (pMemo && pMemo->bValid && m_bSelectionKnown && bLive) {
        std::memcpy(DataArea(), pMemo->data, pMemo->nBytes);
        return pMemo->nResult;
    }
    const int32_t result = RoundTrip(function, argument);
    if (function == ECallFn::SelectEntry) {
        // Only a server of this link's own answers this link alone; one started by hand
        // may serve another client between two calls.
        m_bSelectionKnown = result == 0 && m_Child.Pid() > 0;
        m_nSelectedId = argument;
        m_typeMemo.bValid = m_limitsMemo.bValid = false;
    } else if (!KeepsSelection(function)) {
        m_bSelectionKnown = false;
        m_typeMemo.bValid = m_limitsMemo.bValid = false;
    } else if (pMemo && m_bSelectionKnown && IsConnected() && !m_bBroken) {
        pMemo->bValid = true;
        pMemo->nResult = result;
        pMemo->nBytes = function == ECallFn::Limits ? callproto::kLimitsOutSize : 0;
        std::memcpy(pMemo->data, DataArea(), pMemo->nBytes);
    }
    return result;
}

int32_t CServerLink::RoundTrip(ECallFn function, int32_t argument)
{
    ++m_nCalls;
    if (!IsConnected())
        return kNotConnected;
    if (m_bBroken)
        return callproto::kNoResult;
    const int32_t number = callproto::ToWire(function);
    const int32_t none = callproto::kNoResult;
    std::memcpy(m_pBlock + callproto::kFunctionOffset, &number, 4);
    std::memcpy(m_pBlock + callproto::kArgumentOffset, &argument, 4);
    std::memcpy(m_pBlock + callproto::kResultOffset, &none, 4);
    while (m_Ack.TryWait()) {
    }
    m_Request.Set();

    const bool ownServer = m_Child.Pid() > 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nAckTimeout);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_bBroken = true; // a late answer must never be taken for a later call's
            return callproto::kNoResult;
        }
        if (m_Ack.Wait(static_cast<int>(std::min<long long>(left.count(), kWaitSliceMs))))
            break;
        if (ownServer && !m_Child.IsRunning()) {
            m_bBroken = true;
            RemoveObjectsOfDeadServer();
            return callproto::kNoResult;
        }
    }
    int32_t result = 0;
    std::memcpy(&result, m_pBlock + callproto::kResultOffset, 4);
    return result;
}

bool CServerLink::CheckServer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!IsConnected() || m_bBroken)
        return false;
    if (m_Child.Pid() > 0 && !m_Child.IsRunning()) {
        m_bBroken = true;
        RemoveObjectsOfDeadServer();
        return false;
    }
    return true;
}

void CServerLink::SetParentWindow(intptr_t window)
{
    Call(ECallFn::ParentWindow, static_cast<int32_t>(window));
}

void CServerLink::Disconnect()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!IsConnected() || m_bGoodbyeSent)
        return;
    m_bGoodbyeSent = true;
    CallLocked(ECallFn::Goodbye, 0);
    m_bBroken = true; // no call may follow goodbye
    if (m_Child.Pid() > 0) {
        m_Child.WaitExit(1000); // the server removes its own objects as it ends
        m_Child.Detach();
    }
}

void CServerLink::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_facts.clear();
    Disconnect();
    CloseObjects();
    if (m_Child.Pid() > 0 && !m_Child.IsRunning())
        RemoveObjectsOfDeadServer();
    m_Child.Detach();
    m_strBase.clear();
    m_nServerPid = 0;
    m_nHello = 0;
    m_nAckTimeout = kAckTimeoutMs;
    m_bBroken = false;
    m_bGoodbyeSent = false;
    m_nCalls = 0;
}
