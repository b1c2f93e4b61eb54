// CTrendRecorder: set-up, acquisition, cycle change with resampling and the settings
// kept in the registry and the project.
#include "online/trendrecorder.h"

#include "devmodel/vyarchive.h"
#include "platform/codepage.h"
#include "platform/registry.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The channel layout (counts, samples, ring index, stored and fill count) fits the
// block's size.
bool LayoutFits(const VyTrendBlock* b)
{
    // The channel counts are checked first, so a damaged header is turned away before its numbers
    // are used to work out a size.
    if (b->nAnalog > VYTREND_MAX_ANALOG || b->nDigital > VYTREND_MAX_DIGITAL || b->samples == 0)
        return false;
    // Every sample takes four bytes per analog channel, one per digital channel and one more: 1000
    // samples of 3 analog and 1 digital channel need 1000 * (1 + 12 + 1) = 14000 bytes plus the
    // header. The sum is done in 64 bits, so a huge sample count cannot wrap to a small size and
    // pass.
    const uint64_t need =
        static_cast<uint64_t>(b->samples) * (b->nDigital + 4u * b->nAnalog + 1u) + VYTREND_HEADER_SIZE;
    // ringIndex names a slot and must stay below samples, while the stored and fill counts may
    // equal samples once the buffer is full.
    return need <= b->size && b->ringIndex < b->samples && b->stored <= b->samples && b->fill <= b->samples;
}

} // namespace

namespace {

constexpr uint32_t kMissingBits = VYTREND_MISSING_ANALOG_BITS;

// The marker is compared by its bits and not as a float, since a pattern that is not a number
// would compare unequal even to itself.
bool IsMissing(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == kMissingBits;
}

// A text into a fixed block field as code page 1252, cut to `maxChars` and terminated.
template <size_t N> void PutField(char (&field)[N], const std::string& utf8, size_t maxChars)
{
    // The text is converted before it is cut, so the limit counts code page characters of one byte
    // each and cannot split a UTF-8 sequence.
    std::string text = platform::Utf8ToCp1252(utf8);
    // The last byte of the field is kept for the terminator, whatever limit the caller passes.
    if (maxChars > N - 1)
        maxChars = N - 1;
    if (text.size() > maxChars)
        text.resize(maxChars);
    // Zeroing the whole field supplies the terminator and leaves no stray bytes behind a short
    // text.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

// Locks a block for a scope through the exported functions.
class CBlockRef
{
public:
    // A zero handle or a failed lock both leave m_p null, so test the object before using the
    // arrow; the destructor then unlocks only what was locked.
    explicit CBlockRef(VYTREND_HANDLE h) : m_h(h), m_p(h ? static_cast<VyTrendBlock*>(VyTrendLock(h)) : nullptr) {}
    ~CBlockRef()
    {
        if (m_p)
            VyTrendUnlock(m_h);
    }
    // A copy would unlock the same block a second time.
    CBlockRef(const CBlockRef&) = delete;
    CBlockRef& operator=(const CBlockRef&) = delete;
    VyTrendBlock* operator->() const { return m_p; }
    VyTrendBlock* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    VYTREND_HANDLE m_h;
    VyTrendBlock* m_p;
};

// The first recorder uses the plain key and later ones add their number: index 0 gives "Trend",
// index 2 gives "Trend.2".
std::string TrendKey(int index)
{
    return index == 0 ? std::string("Trend") : "Trend." + std::to_string(index);
}

} // namespace

CTrendRecorder::CTrendRecorder()
{
    for (int i = 0; i < 8; ++i) {
        m_strAnalogName[i] = "Analog " + std::to_string(i + 1);
        m_fAnalogMax[i] = 100.0f;
        m_bAnalogVisible[i] = i < 3 ? 1 : 0;
    }
    for (int j = 0; j < 16; ++j) {
        m_strDigitalName[j] = "Digital " + std::to_string(j + 1);
        m_bDigitalVisible[j] = j == 0 ? 1 : 0;
    }
    // Started here, so the first timed notification comes at least one second after construction.
    m_stopwatch = std::chrono::steady_clock::now();
}

CTrendRecorder::~CTrendRecorder()
{
    Destroy();
}

void CTrendRecorder::SetOwner(platform::TargetId owner)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pOwner = owner;
}

void CTrendRecorder::PostToOwner(uint32_t msg, uintptr_t wParam)
{
    // The owner is read under the lock and posted to by id: a window that has gone is
    // unregistered, and the post is dropped.
    platform::TargetId owner;
    {
        // The inner scope gives this lock back before the message is posted.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        owner = m_pOwner;
    }
    if (owner)
        platform::Post(owner, msg, wParam, 0);
}

// Keeps m_nCycle if the semicolon-separated list contains it; otherwise takes the first entry, or
// 100 when the list is empty or its first entry is not positive. With "200;500;1000" a cycle of
// 300 becomes 200.
void CTrendRecorder::CheckCycleAgainstList(bool writeBack)
{
    std::vector<long> entries;
    size_t pos = 0;
    while (pos < m_strCycleList.size()) {
        size_t end = m_strCycleList.find(';', pos);
        if (end == std::string::npos)
            end = m_strCycleList.size();
        entries.push_back(std::strtol(m_strCycleList.substr(pos, end - pos).c_str(), nullptr, 10));
        pos = end + 1;
    }
    // Negative entries are passed over before the cast, which would turn them into huge unsigned
    // cycles.
    for (long e : entries)
        if (e >= 0 && static_cast<unsigned long>(e) == m_nCycle)
            return;
    const long first = entries.empty() ? 0 : entries.front();
    m_nCycle = first > 0 ? static_cast<unsigned int>(first) : 100;
    // Stored at once, so the next Create reads a cycle that is already in the list.
    if (writeBack && !m_strSection.empty())
        CRegistry::Instance().WriteProfileInt(m_strSection, "Cycle", static_cast<int>(m_nCycle));
}

void CTrendRecorder::BuildConfig(VyTrendChannelConfig& c, VyTrendConfigEx& ex) const
{
    // Both structures are zeroed before anything is set, so fields and switch slots not filled
    // below go out as zero. The size fields have to be written after this.
    std::memset(&c, 0, sizeof c);
    std::memset(&ex, 0, sizeof ex);
    c.size = VYTREND_CHANNEL_CONFIG_SIZE;
    c.ScaleLeft = static_cast<int16_t>(m_nScaleLeft);
    c.ScaleRight = static_cast<int16_t>(m_nScaleRight);
    c.AbsTime = static_cast<int16_t>(m_bAbsTime);
    c.bChangeTime = static_cast<int16_t>(m_bChangeTime);
    for (int i = 0; i < 8; ++i) {
        VyTrendAnalogChannel a{};
        // The same name fills both fields, cut to 16 characters here and to 32 in the long one.
        PutField(a.name, m_strAnalogName[i], 16);
        PutField(a.longName, m_strAnalogName[i], 32);
        a.visible = m_bAnalogVisible[i] ? 1 : 0;
        a.color = m_crAnalog[i];
        a.scaleMin = m_fAnalogMin[i];
        a.scaleMax = m_fAnalogMax[i];
        c.analog[i] = a;
    }
    for (int j = 0; j < 16; ++j) {
        VyTrendDigitalChannel d{};
        PutField(d.name, m_strDigitalName[j], 16);
        PutField(d.longName, m_strDigitalName[j], 32);
        d.visible = m_bDigitalVisible[j] ? 1 : 0;
        d.color = m_crDigital[j];
        c.digital[j] = d;
    }
    ex.size = VYTREND_CONFIG_EX_SIZE;
    PutField(ex.text1, m_strText1, 260);
    PutField(ex.text2, m_strText2, 260);
    ex.extValue = static_cast<int16_t>(m_nExtValue);
    // Only the even slots are filled, and the last two members trade places: m_bViewSwitch[3] goes
    // to slot 4 and m_bViewSwitch[2] to slot 6. Code that reads the slots back has to use the same
    // mapping.
    ex.switches[0] = static_cast<int16_t>(m_bViewSwitch[0]);
    ex.switches[2] = static_cast<int16_t>(m_bViewSwitch[1]);
    ex.switches[4] = static_cast<int16_t>(m_bViewSwitch[3]);
    ex.switches[6] = static_cast<int16_t>(m_bViewSwitch[2]);
    ex.windowWidth = m_nWindowWidth;
    ex.windowHeight = m_nWindowHeight;
    ex.visibleSpan = static_cast<int16_t>(m_nSpan);
}

// Builds a new block from the members. The cycle is settled first, from the registry and then
// against the list, because the block is created with it; the configuration, language and title
// need the finished block and follow.
bool CTrendRecorder::Create()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_strSection.empty())
        m_nCycle = static_cast<unsigned int>(
            CRegistry::Instance().GetProfileInt(m_strSection, "Cycle", static_cast<int>(m_nCycle)));
    CheckCycleAgainstList(true);
    if (m_hTrend) {
        VyTrendDestroy(m_hTrend);
        m_hTrend = 0;
    }
    m_pConfigCopy = std::make_unique<VyTrendChannelConfig>();
    // A fresh block waits a full cycle before its first sample.
    m_nAccumulated = 0;
    // A negative length becomes 0 instead of a huge unsigned number.
    const uint32_t length = m_nLength > 0 ? static_cast<uint32_t>(m_nLength) : 0;
    m_hTrend = VyTrendCreate(0, 0, m_nCycle, length, m_bInfinite ? 1 : 0, m_nAnalog, m_nDigital);
    if (!m_hTrend) {
        // With the handle at 0 this clears the channel pointers, which would otherwise still point
        // into the block destroyed above.
        BindBuffers();
        return false;
    }
    VyTrendReset(m_hTrend);
    BindBuffers();
    VyTrendChannelConfig config;
    VyTrendConfigEx ex;
    BuildConfig(config, ex);
    VyTrendSetChannelConfig(m_hTrend, &config, &ex);
    VyTrendSetLanguage(m_hTrend, m_nLanguage);
    VyTrendSetTitle(m_hTrend, platform::Utf8ToCp1252(m_strTitle).c_str());
    *m_pConfigCopy = config;
    return true;
}

void CTrendRecorder::Destroy()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_hTrend)
        VyTrendDestroy(m_hTrend);
    m_hTrend = 0;
    m_pConfigCopy.reset();
    // Run after the handle is cleared, so it only resets the channel pointers and the bound
    // counts.
    BindBuffers();
}

// Works out where each channel's samples begin. Everything is cleared first, so an early return
// leaves null pointers that the getters check for. The pointers outlive the lock taken here;
// Lock() compares the base and counts and binds again when they differ. Call this after every
// change of m_hTrend.
void CTrendRecorder::BindBuffers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (uint8_t*& p : m_pChannelData)
        p = nullptr;
    m_pBoundBase = nullptr;
    m_nBoundSamples = m_nBoundAnalog = m_nBoundDigital = 0;
    CBlockRef b(m_hTrend);
    if (!b || !LayoutFits(b.Get()))
        return;
    uint8_t* base = reinterpret_cast<uint8_t*>(b.Get());
    m_pBoundBase = base;
    m_nBoundSamples = b->samples;
    m_nBoundAnalog = b->nAnalog;
    m_nBoundDigital = b->nDigital;
    const uint32_t samples = b->samples;
    // Analog channels lie one after another behind the header, then the digital ones. With 1000
    // samples and 3 analog channels, analog 2 starts 8000 bytes after the header and digital 0
    // starts 12000 bytes after it.
    for (unsigned i = 0; i < b->nAnalog; ++i)
        m_pChannelData[i] = base + VYTREND_HEADER_SIZE + 4u * samples * i;
    uint8_t* digital = base + VYTREND_HEADER_SIZE + 4u * samples * b->nAnalog;
    // Digital pointers start at entry 8 however many analog channels there are.
    for (unsigned j = 0; j < b->nDigital; ++j)
        m_pChannelData[8 + j] = digital + samples * j;
}

// Called once per period; takes a sample when enough periods have added up to a cycle. What to
// tell the owner is decided under the lock, but posted only after it is released.
void CTrendRecorder::Cycle(bool valid, bool forced)
{
    bool notify = false, timed = false, invalidate = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // SetCycle holds the mutex while it is busy, but the mutex is recursive, so a call on the
        // same thread could still get in; this flag stops it.
        if (m_bBusy)
            return;
        // With a period of 50 and a cycle of 200, every fourth call gets past the test below.
        m_nAccumulated += static_cast<unsigned int>(m_nPeriod);
        if (m_nAccumulated < m_nCycle)
            return;
        m_nAccumulated = 0;
        if (!m_hTrend)
            return;
        const int valid01 = valid ? 1 : 0;
        int result = 0;
        if (m_bAbsTime) {
            // Kept in step with the clock: skipped while ahead, repeated while behind.
            CBlockRef b(m_hTrend);
            if (!b)
                return;
            // With elapsed at 50, a clock 48 seconds after the start skips the sample (48 < 49),
            // while 49 seconds takes it.
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            if (now - b->start < static_cast<int64_t>(b->elapsed) - 1)
                return;
            result = VyTrendCycle(m_hTrend, m_fAnalog, m_bDigital, valid01);
            // With the clock at 60 the same values are stored again until elapsed reaches 59. The
            // limit of 100 bounds the time spent under the lock; later calls make up the rest. Any
            // result other than 0 ends the repeats.
            for (int n = 0; n < 100 && result == 0 && now - b->start > static_cast<int64_t>(b->elapsed) + 1; ++n)
                result = VyTrendCycle(m_hTrend, m_fAnalog, m_bDigital, valid01);
        } else {
            result = VyTrendCycle(m_hTrend, m_fAnalog, m_bDigital, valid01);
        }
        if (result < 0)
            return;
        if (m_pOwner) {
            // A forced call notifies at once with wParam 1 and leaves the stopwatch alone; other
            // calls notify at most once a second, with wParam 0.
            if (forced) {
                notify = true;
            } else {
                const auto t = std::chrono::steady_clock::now();
                if (t - m_stopwatch >= std::chrono::milliseconds(1000)) {
                    m_stopwatch = t;
                    notify = timed = true;
                }
            }
        }
        if (result == 1) { // refused: the buffer is full and the ring is off
            // The repaint is asked for once per overflow; the flag set below holds back further
            // ones until Reset clears it.
            if (!m_bOverflowNotified && m_pOwner)
                invalidate = true;
            m_bComplete = 1;
            m_bOverflowNotified = 1;
        }
    }
    if (notify)
        PostToOwner(platform::WM_TREND_NOTIFY, timed ? 0 : 1);
    if (invalidate)
        PostToOwner(platform::WM_PAINT, 1);
}

void CTrendRecorder::Reset()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_hTrend)
            VyTrendReset(m_hTrend);
        // Cleared so that the next overflow asks for a repaint again.
        m_bOverflowNotified = 0;
        m_bComplete = 0;
    }
    PostToOwner(platform::WM_TREND_NOTIFY, 0);
}

// Takes the mutex and keeps it until the matching Unlock, even when the result is null, so every
// Lock needs its Unlock. Nested calls share the one block pointer; only the outermost call locks
// the block.
VyTrendBlock* CTrendRecorder::Lock()
{
    m_mutex.lock();
    if (m_nLockDepth++ == 0) {
        m_pBlock = m_hTrend ? static_cast<VyTrendBlock*>(VyTrendLock(m_hTrend)) : nullptr;
        if (m_pBlock && !LayoutFits(m_pBlock)) {
            // A header that no longer fits its block (written by another program): no reader
            // may use it.
            VyTrendUnlock(m_hTrend);
            m_pBlock = nullptr;
        } else if (m_pBlock && (reinterpret_cast<const uint8_t*>(m_pBlock) != m_pBoundBase ||
                                m_pBlock->samples != m_nBoundSamples || m_pBlock->nAnalog != m_nBoundAnalog ||
                                m_pBlock->nDigital != m_nBoundDigital)) {
            // The block has moved or changed its shape since the last binding, so the stored
            // channel pointers no longer fit it.
            BindBuffers();
        }
    }
    return m_pBlock;
}

// Must run on the thread that called Lock, since that thread owns the mutex. A call without a
// matching Lock does nothing.
void CTrendRecorder::Unlock()
{
    if (m_nLockDepth == 0)
        return;
    if (--m_nLockDepth == 0) {
        if (m_pBlock)
            VyTrendUnlock(m_hTrend);
        // From here on the getters return 0 until the next Lock.
        m_pBlock = nullptr;
    }
    m_mutex.unlock();
}

namespace {

// Slot of a sample: counted back from the latest (0 = latest) or absolute.
int SlotOf(const VyTrendBlock* b, int samples, int position, bool absolute)
{
    if (samples <= 0)
        return -1;
    // ringIndex is the slot written next, so the latest sample lies one before it. With 100
    // samples and ringIndex 3, position 5 gives 3 - 5 - 1 = -3, which becomes slot 97.
    int index = absolute ? position : static_cast<int>(b->ringIndex) - position - 1;
    index %= samples;
    // The remainder of a negative number is negative or zero in C++, hence the correction.
    if (index < 0)
        index += samples;
    return index;
}

} // namespace

// Gives a value only between Lock and Unlock; a missing block, a bad channel or an unbound buffer
// gives 0.
float CTrendRecorder::GetAnalogValue(int channel, int position, bool absolute) const
{
    const VyTrendBlock* b = m_pBlock;
    // The limit of 8 also keeps an analog channel number from reaching the digital pointers behind
    // it.
    if (!b || channel < 0 || channel >= m_nBoundAnalog || channel >= 8 || !m_pChannelData[channel])
        return 0.0f;
    const int slot = SlotOf(b, m_nBoundSamples, position, absolute);
    if (slot < 0)
        return 0.0f;
    const uint8_t* buf = m_pChannelData[channel];
    float v;
    std::memcpy(&v, buf + 4 * slot, 4);
    if (IsMissing(v)) {
        // A missing sample is replaced by the one before it, and slot 0 looks back to the last
        // slot. Only one step is taken, so the marker itself comes back if that slot is missing
        // too.
        const int before = slot == 0 ? m_nBoundSamples - 1 : slot - 1;
        std::memcpy(&v, buf + 4 * before, 4);
    }
    return v;
}

// Follows the same steps as GetAnalogValue, with one byte per sample and its own missing marker.
int CTrendRecorder::GetDigitalValue(int channel, int position, bool absolute) const
{
    const VyTrendBlock* b = m_pBlock;
    if (!b || channel < 0 || channel >= m_nBoundDigital || channel >= 16 || !m_pChannelData[8 + channel])
        return 0;
    const int slot = SlotOf(b, m_nBoundSamples, position, absolute);
    if (slot < 0)
        return 0;
    const uint8_t* buf = m_pChannelData[8 + channel];
    int v = buf[slot];
    if (v == VYTREND_MISSING_DIGITAL)
        v = buf[slot == 0 ? m_nBoundSamples - 1 : slot - 1];
    return v;
}

bool CTrendRecorder::CopyFrom(CTrendRecorder& other)
{
    if (&other == this)
        return false;
    // Both mutexes are taken together without risk of deadlock, even if two recorders copy from
    // each other at the same moment.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    // The copy is made before anything here is touched, so a failure leaves this recorder as it
    // was.
    const VYTREND_HANDLE copy = other.m_hTrend ? VyTrendCopy(other.m_hTrend) : 0;
    if (!copy)
        return false;
    if (m_hTrend)
        VyTrendDestroy(m_hTrend);
    m_hTrend = copy;
    m_bComplete = other.m_bComplete;
    m_bLive = other.m_bLive;
    m_bAbsTime = other.m_bAbsTime;
    m_nAnalog = other.m_nAnalog;
    m_nDigital = other.m_nDigital;
    std::memcpy(m_crAnalog, other.m_crAnalog, sizeof m_crAnalog);
    std::memcpy(m_crDigital, other.m_crDigital, sizeof m_crDigital);
    m_nCycle = other.m_nCycle;
    m_nPeriod = other.m_nPeriod;
    m_nAccumulated = other.m_nAccumulated;
    m_bInfinite = other.m_bInfinite;
    m_nLanguage = other.m_nLanguage;
    std::memcpy(m_fAnalogMin, other.m_fAnalogMin, sizeof m_fAnalogMin);
    std::memcpy(m_fAnalogMax, other.m_fAnalogMax, sizeof m_fAnalogMax);
    for (int i = 0; i < 8; ++i)
        m_strAnalogName[i] = other.m_strAnalogName[i];
    for (int j = 0; j < 16; ++j)
        m_strDigitalName[j] = other.m_strDigitalName[j];
    std::memcpy(m_bViewSwitch, other.m_bViewSwitch, sizeof m_bViewSwitch);
    m_nExtValue = other.m_nExtValue;
    m_strText1 = other.m_strText1;
    m_strText2 = other.m_strText2;
    // Notifications from this recorder now go to the other's owner. The registry section and the
    // cycle list are not taken over.
    m_pOwner = other.m_pOwner;
    m_nLength = other.m_nLength;
    m_nScaleLeft = other.m_nScaleLeft;
    m_nScaleRight = other.m_nScaleRight;
    m_strTitle = other.m_strTitle;
    std::memcpy(m_bAnalogVisible, other.m_bAnalogVisible, sizeof m_bAnalogVisible);
    std::memcpy(m_bDigitalVisible, other.m_bDigitalVisible, sizeof m_bDigitalVisible);
    m_nWindowWidth = other.m_nWindowWidth;
    m_nWindowHeight = other.m_nWindowHeight;
    m_nSpan = other.m_nSpan;
    // The old channel pointers led into the block destroyed above.
    BindBuffers();
    return true;
}

// Changes the cycle and keeps the recording: a new block is created and the old samples are played
// into it, oldest first, through VyTrendCycle. The old block stays in place until that is done, so
// a failure only has to restore the cycle.
bool CTrendRecorder::SetCycle(unsigned int cycle)
{
    PostToOwner(platform::WM_PAINT, 1);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (cycle == m_nCycle)
        return true;
    if (cycle == 0)
        return false; // no time base; the ratios below would divide by zero
    const unsigned int old = m_nCycle;
    m_bBusy = 1;
    m_nCycle = cycle;
    // Each failure after this point must leave through here, or the recorder would stay busy and
    // Cycle would ignore its calls.
    auto fail = [&] {
        m_nCycle = old;
        m_bBusy = 0;
        return false;
    };
    CBlockRef src(m_hTrend);
    if (!src || src->nAnalog > 8 || src->nDigital > 16 || src->samples == 0 || src->stored > src->samples ||
        src->ringIndex >= src->samples)
        return fail();
    const unsigned samples = src->samples, nA = src->nAnalog, nD = src->nDigital;
    // The new block takes the old one's ring flag, length and counts, so its layout
    // matches what is copied into it.
    const VYTREND_HANDLE h = VyTrendCreate(0, 0, cycle, samples, src->ring, static_cast<int>(nA), static_cast<int>(nD));
    if (!h)
        return fail();
    {
        CBlockRef dst(h);
        if (!dst) {
            VyTrendDestroy(h);
            return fail();
        }
        const uint8_t* s = reinterpret_cast<const uint8_t*>(src.Get());
        uint8_t* d = reinterpret_cast<uint8_t*>(dst.Get());
        const size_t from = offsetof(VyTrendBlock, backgroundColor);
        const size_t to = offsetof(VyTrendBlock, analogOffset); // up to the visible span and the records
        std::memcpy(d + from, s + from, to - from);
        dst->start = src->start;
        dst->cycle = cycle;
        // The time the full buffer covers: 1000 samples at a cycle of 500 give 500.
        dst->span = static_cast<float>(static_cast<uint32_t>(cycle * samples) * 0.001);
    }
    // The old samples, oldest first.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src.Get());
    const unsigned stored = src->stored;
    // Adding samples before subtracting keeps the unsigned result from wrapping below zero. With
    // 100 samples, ringIndex 3 and 40 stored, the oldest is slot 63.
    const unsigned oldest = (src->ringIndex + samples - stored) % samples;
    auto analogAt = [&](unsigned i, unsigned k) {
        float v;
        std::memcpy(&v, base + VYTREND_HEADER_SIZE + 4u * samples * i + 4u * ((oldest + k) % samples), 4);
        return v;
    };
    auto digitalAt = [&](unsigned j, unsigned k) {
        return base[VYTREND_HEADER_SIZE + 4u * samples * nA + samples * j + (oldest + k) % samples];
    };
    // A sample that a failed pass stored is missing in every channel.
    auto sampleValid = [&](unsigned k) {
        // Channel 0 therefore stands for all of them: the first analog one, or the first digital
        // one if there are no analog channels.
        return nA > 0 ? !IsMissing(analogAt(0, k)) : digitalAt(0, k) != VYTREND_MISSING_DIGITAL;
    };
    float values[8] = {};
    uint8_t states[16] = {};
    if (cycle < old) {
        // Each old sample becomes r new ones, rounded down: from 1000 to 250 gives 4, from 1000 to
        // 300 gives 3. The new block has no more slots than the old one, so with the ring on the
        // newest samples remain, and with it off the passes are refused once it is full.
        const unsigned r = old / cycle;
        for (unsigned p = 0; p < stored; ++p) {
            // The last sample has no successor and is paired with itself, which holds its value
            // steady.
            const unsigned q = p + 1 < stored ? p + 1 : p;
            const bool validP = sampleValid(p), validQ = sampleValid(q);
            for (unsigned k = 0; k < r; ++k) {
                for (unsigned i = 0; i < nA; ++i) {
                    const float vp = analogAt(i, p);
                    // Analog values run in a straight line to the next sample: 10 followed by 20
                    // with r = 4 gives 10, 12.5, 15 and 17.5. If the next sample is missing, the
                    // value is held, so the marker never enters the sum.
                    values[i] =
                        validQ ? vp + (analogAt(i, q) - vp) * static_cast<float>(k) / static_cast<float>(r) : vp;
                }
                // Digital states are held, as there is nothing between on and off.
                for (unsigned j = 0; j < nD; ++j)
                    states[j] = digitalAt(j, p);
                // A missing sample is played as r failed passes, so a gap keeps its length in
                // time.
                VyTrendCycle(h, values, states, validP ? 1 : 0);
            }
        }
    } else {
        // Here j old samples merge into one new sample, rounded down: from 100 to 250 gives groups
        // of 2.
        const unsigned j = cycle / old > 0 ? cycle / old : 1;
        double sums[8] = {};
        unsigned counts[16] = {};
        unsigned inGroup = 0, validInGroup = 0;
        for (unsigned k = 0; k < stored; ++k) {
            // Missing samples count towards the group's size but not towards its averages.
            if (sampleValid(k)) {
                for (unsigned i = 0; i < nA; ++i)
                    sums[i] += analogAt(i, k);
                for (unsigned c = 0; c < nD; ++c)
                    counts[c] += digitalAt(c, k) ? 1 : 0;
                ++validInGroup;
            }
            // A group is written only when full, so a remainder at the end is dropped: 7 samples
            // in groups of 3 give 2 new ones.
            if (++inGroup < j)
                continue;
            for (unsigned i = 0; i < nA; ++i)
                values[i] = validInGroup ? static_cast<float>(sums[i] / validInGroup) : 0.0f;
            // A digital channel is on if at least half of the valid samples were: 2 of 4 gives 4 /
            // 4 = 1, on; 1 of 3 gives 2 / 3 = 0, off.
            for (unsigned c = 0; c < nD; ++c)
                states[c] = validInGroup && 2 * counts[c] / validInGroup != 0 ? 1 : 0;
            // Only a group without a single valid sample is stored as missing.
            VyTrendCycle(h, values, states, validInGroup ? 1 : 0);
            std::memset(sums, 0, sizeof sums);
            std::memset(counts, 0, sizeof counts);
            inGroup = validInGroup = 0;
        }
    }
    VyTrendDestroy(m_hTrend);
    m_hTrend = h;
    BindBuffers();
    m_bBusy = 0;
    return true;
}

// Reads the configuration from the block, with the size fields filled in before the call. It takes
// no lock itself; its callers here already hold the mutex.
bool CTrendRecorder::ReadChannelConfig(VyTrendChannelConfig& config, VyTrendConfigEx* ex)
{
    std::memset(&config, 0, sizeof config);
    config.size = VYTREND_CHANNEL_CONFIG_SIZE;
    if (ex) {
        std::memset(ex, 0, sizeof *ex);
        ex->size = VYTREND_CONFIG_EX_SIZE;
    }
    return m_hTrend && VyTrendGetChannelConfig(m_hTrend, &config, ex) == 0;
}

// Reads the cycle and the ring setting into the members without rebuilding the block, then applies
// the stored channel configuration if it still suits the current channels.
void CTrendRecorder::LoadSettings()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CRegistry& reg = CRegistry::Instance();
    m_nCycle = static_cast<unsigned int>(reg.GetProfileInt(m_strSection, "Cycle", static_cast<int>(m_nCycle)));
    m_bInfinite = reg.GetProfileInt(m_strSection, "Infinite", m_bInfinite);
    std::vector<uint8_t> stored;
    // The exact size is required, because the bytes are copied straight into the structure.
    if (!reg.GetProfileBinary(m_strSection, "Conf", stored) || stored.size() != sizeof(VyTrendChannelConfig))
        return;
    VyTrendChannelConfig saved, current;
    VyTrendConfigEx ex;
    std::memcpy(&saved, stored.data(), sizeof saved);
    if (!ReadChannelConfig(current, &ex))
        return;
    // Compares up to 17 characters: a name of 16 and its terminator.
    auto sameName = [](const char* a, const char* b) { return std::strncmp(a, b, 17) == 0; };
    // The name of the last channel in use shows whether the stored configuration belongs to this
    // set of channels; if it differs, the current one stays.
    if (m_nAnalog > 0 && m_nAnalog <= 8 &&
        !sameName(saved.analog[m_nAnalog - 1].name, current.analog[m_nAnalog - 1].name))
        return;
    if (m_nDigital > 0 && m_nDigital <= 16 &&
        !sameName(saved.digital[m_nDigital - 1].name, current.digital[m_nDigital - 1].name))
        return;
    // The two time settings stay as the block has them now and are not brought back from the
    // registry.
    saved.AbsTime = current.AbsTime;
    saved.bChangeTime = current.bChangeTime;
    VyTrendSetChannelConfig(m_hTrend, &saved, &ex);
}

void CTrendRecorder::SaveSettings()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_strSection.empty())
        return;
    CRegistry& reg = CRegistry::Instance();
    CRegistry::CBatch batch(reg);
    VyTrendChannelConfig config;
    // The configuration comes from the block, not from the members, so changes made there are
    // saved. Without a block only the two numbers below are written.
    if (ReadChannelConfig(config, nullptr))
        reg.WriteProfileBinary(m_strSection, "Conf", &config, sizeof config);
    reg.WriteProfileInt(m_strSection, "Cycle", static_cast<int>(m_nCycle));
    reg.WriteProfileInt(m_strSection, "Infinite", m_bInfinite);
}

void CTrendRecorder::CopyChannelConfig(CTrendRecorder& other)
{
    if (&other == this)
        return;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    if (!m_hTrend)
        return;
    VyTrendChannelConfig theirs, mine;
    VyTrendConfigEx ex;
    if (!other.ReadChannelConfig(theirs, &ex) || !ReadChannelConfig(mine, nullptr))
        return;
    // Everything but the two time settings is taken from the other recorder.
    theirs.AbsTime = mine.AbsTime;
    theirs.bChangeTime = mine.bChangeTime;
    VyTrendSetChannelConfig(m_hTrend, &theirs, &ex);
}

bool CTrendRecorder::LoadFromProject(CVyArchive& archive, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string key = TrendKey(index);
    size_t len = 0;
    // A first call without a buffer only asks for the length; an absent entry leaves it at 0 and
    // is no error.
    archive.GetBinary(key, nullptr, 0, len);
    if (len == 0)
        return true;
    std::vector<uint8_t> bytes(len);
    if (!archive.GetBinary(key, bytes.data(), bytes.size(), len))
        return true;
    VyTrendChannelConfig config;
    VyTrendConfigEx ex;
    // The current configuration is read first, so a shorter stored record replaces only its
    // beginning and the rest keeps its present values. A longer one is cut to the structure's
    // size.
    if (!ReadChannelConfig(config, &ex))
        return true;
    std::memcpy(&config, bytes.data(), len < sizeof config ? len : sizeof config);
    VyTrendSetChannelConfig(m_hTrend, &config, &ex);
    return true;
}

bool CTrendRecorder::SaveToProject(CVyArchive& archive, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    VyTrendChannelConfig config;
    // Without a block nothing is written, and the call still reports success.
    if (ReadChannelConfig(config, nullptr))
        archive.PutBinary(TrendKey(index), &config, sizeof config);
    return true;
}
