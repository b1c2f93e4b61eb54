// The exported trend functions over trend blocks (see vytrend.h).
#include "online/vytrend.h"

#include "online/trenddisplay.h"
#include "online/vytrendstore.h"

#include <cstdio>
#include <cstring>
#include <ctime>

using vytrend::CLockedBlock;

namespace {

// Creates trend blocks, stores samples in them and moves their configuration in and out. Creation
// checks its arguments, sizes the block and lets WriteCreated lay out the buffers before
// WriteDefaults fills in the set-up. VyTrendCycle then writes one sample per channel at ringIndex
// and advances the counters that VyTrendReset clears. The configuration functions share
// ReadConfig, which copies header fields into the caller's records. Work on an existing block
// holds a CLockedBlock, and Notify tells the display about a change while that lock is still held.
constexpr uint32_t kMissingAnalogBits = VYTREND_MISSING_ANALOG_BITS;

// Copies a text into a fixed field, cut to the field and always terminated.
template <size_t N> void PutText(char (&field)[N], const char* text)
{
    // The zero fill supplies the terminator and wipes the tail of a longer earlier text. A 17-byte
    // name field thus takes at most 16 characters.
    std::memset(field, 0, N);
    if (text)
        std::memcpy(field, text, strnlen(text, N - 1));
}

// Forces only the last byte to zero, so a text that already ends earlier is unchanged.
template <size_t N> void Terminate(char (&field)[N])
{
    field[N - 1] = 0;
}

// Covers the full arrays rather than the channels in use, because VyTrendSetChannelConfig copies
// the full arrays.
void TerminateNames(VyTrendAnalogChannel* a, VyTrendDigitalChannel* d)
{
    for (int i = 0; i < VYTREND_MAX_ANALOG; ++i) {
        Terminate(a[i].name);
        Terminate(a[i].longName);
    }
    for (int j = 0; j < VYTREND_MAX_DIGITAL; ++j) {
        Terminate(d[j].name);
        Terminate(d[j].longName);
    }
}

// Leaves handle, counters, samples and buffer offsets alone, so VyTrendSetDefault can apply it to
// a block that already holds data. Channel names, colours and scales are overwritten.
void WriteDefaults(VyTrendBlock* b)
{
    b->backgroundColor = 0xFFFFFF;
    b->gridColor = 0xC0C0C0;
    b->textColor = 0;
    b->leftMargin = 8;
    b->topMargin = 8;
    b->gap = 3;
    b->bottomMargin = 8;
    b->AbsTime = 0;
    b->bChangeTime = 1;
    PutText(b->title, "Trend");
    b->language = 0;
    PutText(b->text1, "");
    PutText(b->text2, "");
    b->extValue = 0;
    b->ScaleLeft = -1;
    b->ScaleRight = 0;
    b->changed = 1;
    for (int k = 0; k < 7; ++k)
        b->switches[k] = 1;
    b->windowWidth = 450;
    b->windowHeight = 350;
    b->visibleSpan = 100;
    char text[32];
    for (int i = 0; i < VYTREND_MAX_ANALOG; ++i) {
        VyTrendAnalogChannel a{};
        std::snprintf(text, sizeof text, "Analog %d", i + 1);
        PutText(a.name, text);
        PutText(a.longName, text);
        a.visible = 1;
        a.color = 0;
        a.scaleMin = 0.0f;
        a.scaleMax = 100.0f;
        std::memcpy(&b->analog[i], &a, sizeof a);
    }
    for (int j = 0; j < VYTREND_MAX_DIGITAL; ++j) {
        VyTrendDigitalChannel d{};
        std::snprintf(text, sizeof text, "Digital %d", j + 1);
        PutText(d.name, text);
        PutText(d.longName, text);
        d.visible = 1;
        d.color = 0;
        std::memcpy(&b->digital[j], &d, sizeof d);
    }
}

// The set-up VyTrendCreate writes into a fresh block of the right size.
void WriteCreated(VyTrendBlock* b, uint32_t instance, uint16_t id, uint32_t cycle, uint16_t samples, int ring,
                  uint16_t nAnalog, uint16_t nDigital)
{
    // Analog buffers come first with 4 bytes a sample, then the digital ones with 1 byte. With 10
    // samples and one channel of each kind the analog buffer starts at 2666 and the digital one at
    // 2666 + 40 = 2706. Unused channels get offset 0.
    for (unsigned i = 0; i < VYTREND_MAX_ANALOG; ++i)
        b->analogOffset[i] = i < nAnalog ? VYTREND_HEADER_SIZE + 4u * samples * i : 0;
    for (unsigned j = 0; j < VYTREND_MAX_DIGITAL; ++j)
        b->digitalOffset[j] = j < nDigital ? VYTREND_HEADER_SIZE + 4u * samples * nAnalog + samples * j : 0;
    b->instance = instance;
    b->id = id;
    b->cycle = cycle;
    b->samples = samples;
    b->ring = ring ? 1 : 0;
    b->nAnalog = nAnalog;
    b->nDigital = nDigital;
    b->changed = 1;
    // The cycle is in milliseconds: 100 ms times 10 samples gives a span of 1 second.
    b->span = static_cast<float>(static_cast<uint32_t>(cycle * static_cast<uint32_t>(samples)) * 0.001);
    WriteDefaults(b);
}

// The sample limit lets VyTrendCreate narrow the count to 16 bits without loss, and the channel
// limits match the header's fixed arrays. A block needs at least one channel of either kind.
bool CreateArgumentsValid(uint32_t cycle, uint32_t samples, int nAnalog, int nDigital)
{
    if (cycle == 0)
        return false;
    if (samples < VYTREND_MIN_SAMPLES || samples > VYTREND_MAX_SAMPLES)
        return false;
    if (nAnalog < 0 || nAnalog > VYTREND_MAX_ANALOG)
        return false;
    if (nAnalog == 0 && nDigital == 0)
        return false;
    return nDigital >= 0 && nDigital <= VYTREND_MAX_DIGITAL;
}

// Fills neither size field, so callers set or check those themselves. A null ex skips the extended
// part.
void ReadConfig(const VyTrendBlock* b, VyTrendChannelConfig* c, VyTrendConfigEx* ex)
{
    c->ScaleLeft = b->ScaleLeft;
    c->ScaleRight = b->ScaleRight;
    c->AbsTime = b->AbsTime;
    c->bChangeTime = b->bChangeTime;
    std::memcpy(c->analog, b->analog, sizeof c->analog);
    std::memcpy(c->digital, b->digital, sizeof c->digital);
    if (ex) {
        std::memcpy(ex->text1, b->text1, sizeof ex->text1);
        std::memcpy(ex->text2, b->text2, sizeof ex->text2);
        ex->extValue = b->extValue;
        std::memcpy(ex->switches, b->switches, sizeof ex->switches);
        ex->windowWidth = b->windowWidth;
        ex->windowHeight = b->windowHeight;
        ex->visibleSpan = b->visibleSpan;
    }
}

// A displayWindow of 0 means no display is attached, and nothing is sent.
void Notify(const VyTrendBlock* b, uint32_t msg, uint32_t wParam)
{
    if (b->displayWindow != 0)
        trenddisplay::Send(b->displayWindow, msg, wParam, 0);
}

} // namespace

extern "C" {

VYTREND_HANDLE VyTrendAlloc(uint32_t /*instance*/, uint32_t size)
{
    return vytrend::CreateBlock(size);
}

VYTREND_HANDLE VyTrendCreate(uint32_t instance, uint16_t id, uint32_t cycleMs, uint32_t samples, int ring, int nAnalog,
                             int nDigital)
{
    if (!CreateArgumentsValid(cycleMs, samples, nAnalog, nDigital))
        return 0;
    // Each sample takes 4 bytes per analog channel, 1 per digital channel and 1 more. With 10
    // samples and one channel of each kind that is 60 + 2666 = 2726 bytes. At the permitted
    // maximum the sum stays near 3.2 million, well inside 32 bits.
    const uint32_t size = samples * static_cast<uint32_t>(nDigital + 4 * nAnalog + 1) + VYTREND_HEADER_SIZE;
    const VYTREND_HANDLE h = vytrend::CreateBlock(size);
    if (!h)
        return 0;
    CLockedBlock b(h);
    if (!b) {
        // The caller gets 0 and so never learns the handle; the block has to be destroyed here or
        // it would be left behind.
        vytrend::DestroyBlock(h);
        return 0;
    }
    WriteCreated(b.Get(), instance, id, cycleMs, static_cast<uint16_t>(samples), ring, static_cast<uint16_t>(nAnalog),
                 static_cast<uint16_t>(nDigital));
    return h;
}

int VyTrendDestroy(VYTREND_HANDLE h)
{
    if (h)
        vytrend::DestroyBlock(h);
    return 0;
}

int VyTrendReset(VYTREND_HANDLE h)
{
    CLockedBlock b(h);
    if (!b)
        return -1;
    // Only counters and times are cleared; the sample bytes stay in the buffers until they are
    // overwritten. The configuration is kept.
    b->ringIndex = 0;
    b->stored = 0;
    b->fill = 0;
    b->elapsed = 0;
    b->elapsedMs = 0;
    b->newSamples = 0;
    // Zero makes the next VyTrendCycle take a new start time.
    b->start = 0;
    b->overflow = 0;
    Notify(b.Get(), VYTREND_MSG_RESET, 0);
    return 0;
}

int VyTrendCycle(VYTREND_HANDLE h, const float* values, const uint8_t* states, int valid)
{
    CLockedBlock b(h);
    // The writes below go to raw offsets built from header fields, so the layout is checked on
    // each call before any of them.
    if (!b || !vytrend::LayoutFits(b.Get()))
        return -1;
    const unsigned nAnalog = b->nAnalog, nDigital = b->nDigital, samples = b->samples;
    // The arrays are required even when valid is 0, although their contents are then not read.
    if ((nAnalog > 0 && !values) || (nDigital > 0 && !states))
        return -1;
    // Without ring a full block refuses the sample: result 1, nothing stored and no notification.
    // VyTrendReset clears both fill and the overflow mark.
    if (!b->ring && b->fill >= samples) {
        b->overflow = 1;
        return 1;
    }
    uint8_t* bytes = b.Bytes();
    const unsigned slot = b->ringIndex;
    for (unsigned i = 0; i < nAnalog; ++i) {
        uint8_t* p = bytes + vytrend::AnalogBufferOffset(b.Get(), i) + 4u * slot;
        // Copied bytewise because the buffers need not be aligned for a float: the first one
        // starts at 2666, which is no multiple of 4.
        if (valid)
            std::memcpy(p, &values[i], 4);
        else
            std::memcpy(p, &kMissingAnalogBits, 4);
    }
    // Any nonzero state is stored as 1, which keeps 255 free to mean a missing sample.
    for (unsigned j = 0; j < nDigital; ++j)
        bytes[vytrend::DigitalBufferOffset(b.Get(), j) + slot] =
            valid ? (states[j] ? 1 : 0) : static_cast<uint8_t>(VYTREND_MISSING_DIGITAL);
    // With 10 samples, slot 9 is followed by slot 0.
    b->ringIndex = static_cast<uint16_t>((slot + 1) % samples);
    // stored and fill stop at the buffer size, while newSamples goes on counting.
    if (b->stored < samples)
        ++b->stored;
    if (b->fill < samples)
        ++b->fill;
    ++b->newSamples;
    // Summed in 64 bits so that a long cycle cannot overflow before the split. 950 ms plus a cycle
    // of 100 ms adds 1 second to elapsed and leaves 50 in elapsedMs.
    const uint64_t t = static_cast<uint64_t>(b->elapsedMs) + b->cycle;
    b->elapsed += static_cast<uint32_t>(t / 1000);
    b->elapsedMs = static_cast<uint32_t>(t % 1000);
    // The start lies one cycle, in whole seconds, before the first sample, because elapsed already
    // includes that cycle. With 2500 ms both move by 2 seconds, so start plus elapsed gives the
    // time of the first sample.
    if (b->start == 0)
        b->start = static_cast<int32_t>(std::time(nullptr) - b->cycle / 1000);
    Notify(b.Get(), VYTREND_MSG_SAMPLE, 0);
    return 0;
}

void* VyTrendLock(VYTREND_HANDLE h)
{
    return vytrend::LockBlock(h);
}

int VyTrendUnlock(VYTREND_HANDLE h)
{
    return vytrend::UnlockBlock(h);
}

VYTREND_HANDLE VyTrendCopy(VYTREND_HANDLE h)
{
    CLockedBlock src(h);
    if (!src)
        return 0;
    // Read once, so the new block's size and the length of the copy below cannot differ, even if
    // the header changes meanwhile.
    const uint32_t size = src->size;
    const VYTREND_HANDLE copy = vytrend::CreateBlock(size);
    if (!copy)
        return 0;
    CLockedBlock dst(copy);
    if (!dst) {
        vytrend::DestroyBlock(copy);
        return 0;
    }
    // This overwrites the new block's header too, including its handle, which is why the handle is
    // set afterwards.
    std::memcpy(dst.Bytes(), src.Bytes(), size);
    dst->handle = copy; // the buffer fields are offsets, valid in the copy as they stand
    return copy;
}

int VyTrendSetDefault(VYTREND_HANDLE h)
{
    CLockedBlock b(h);
    if (!b)
        return -1;
    WriteDefaults(b.Get());
    return 0;
}

// Works on a header on the stack and needs no handle. Unlike VyTrendGetChannelConfig it insists on
// both records.
int VyTrendGetDefault(VyTrendChannelConfig* config, VyTrendConfigEx* ex)
{
    if (!config || !ex)
        return -1;
    // The header of a block made with instance 0, id 2911, cycle 100 ms, 10 samples,
    // ring on, one channel of each kind; no buffers are needed for the configuration.
    VyTrendBlock block{};
    block.magic = VYTREND_MAGIC;
    block.size = 10 * (1 + 4 + 1) + VYTREND_HEADER_SIZE;
    WriteCreated(&block, 0, 2911, 100, 10, 1, 1, 1);
    config->size = VYTREND_CHANNEL_CONFIG_SIZE;
    ex->size = VYTREND_CONFIG_EX_SIZE;
    ReadConfig(&block, config, ex);
    return 0;
}

int VyTrendSetTitle(VYTREND_HANDLE h, const char* title)
{
    // A title that is too long is refused rather than cut: the field holds 260 characters and the
    // terminator.
    if (!title || std::strlen(title) > 260)
        return -1;
    CLockedBlock b(h);
    if (!b)
        return -1;
    PutText(b->title, title);
    return 0;
}

int VyTrendSetLanguage(VYTREND_HANDLE h, int language)
{
    // Languages 0 to 2 are accepted.
    if (language < 0 || language >= 3)
        return -1;
    CLockedBlock b(h);
    if (!b)
        return -1;
    b->language = static_cast<uint16_t>(language);
    Notify(b.Get(), VYTREND_MSG_LANGUAGE, h);
    return 0;
}

int VyTrendSetChannelConfig(VYTREND_HANDLE h, const VyTrendChannelConfig* config, const VyTrendConfigEx* ex)
{
    if (!config)
        return -1;
    CLockedBlock b(h);
    if (!b)
        return -1;
    VyTrendChannelConfig current{};
    // ReadConfig leaves size alone, and the comparison below covers the whole record, size
    // included.
    current.size = VYTREND_CHANNEL_CONFIG_SIZE;
    ReadConfig(b.Get(), &current, nullptr);
    // An identical configuration ends the call before anything is written or announced, and ex is
    // then not applied either.
    if (std::memcmp(&current, config, sizeof current) == 0)
        return 0;
    if (config->size != VYTREND_CHANNEL_CONFIG_SIZE)
        return 0;
    // ScaleLeft is held between -1 and the analog channel count, ScaleRight between 0 and that
    // count. With 3 channels, a 7 becomes 3.
    const int limit = b->nAnalog < VYTREND_MAX_ANALOG ? b->nAnalog : VYTREND_MAX_ANALOG;
    int left = config->ScaleLeft < -1 ? -1 : config->ScaleLeft;
    b->ScaleLeft = static_cast<int16_t>(left > limit ? limit : left);
    int right = config->ScaleRight < 0 ? 0 : config->ScaleRight;
    b->ScaleRight = static_cast<int16_t>(right > limit ? limit : right);
    b->AbsTime = config->AbsTime;
    b->bChangeTime = config->bChangeTime;
    if (ex) {
        std::memcpy(b->switches, ex->switches, sizeof b->switches);
        b->windowWidth = ex->windowWidth;
        b->windowHeight = ex->windowHeight;
        b->visibleSpan = ex->visibleSpan;
        b->extValue = ex->extValue;
        std::memcpy(b->text1, ex->text1, sizeof b->text1);
        std::memcpy(b->text2, ex->text2, sizeof b->text2);
        // The caller's texts may fill their fields without a terminator, so one is forced after
        // the copy.
        Terminate(b->text1);
        Terminate(b->text2);
    }
    std::memcpy(b->analog, config->analog, sizeof b->analog);
    std::memcpy(b->digital, config->digital, sizeof b->digital);
    TerminateNames(b->analog, b->digital);
    for (int i = 0; i < VYTREND_MAX_ANALOG; ++i) {
        float lo, hi;
        // The packed records leave the floats unaligned, hence the copies into locals.
        std::memcpy(&lo, reinterpret_cast<const uint8_t*>(&b->analog[i]) + offsetof(VyTrendAnalogChannel, scaleMin), 4);
        std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&b->analog[i]) + offsetof(VyTrendAnalogChannel, scaleMax), 4);
        const float least = lo + 0.01f;
        // Keeps the scale's upper end at least 0.01 above the lower one: 5 to 5 becomes 5 to 5.01.
        // Written as a negation so that a NaN in hi is replaced as well.
        if (!(hi > least))
            b->analog[i].scaleMax = least;
    }
    Notify(b.Get(), VYTREND_MSG_REPAINT, 0);
    return 0;
}

int VyTrendGetChannelConfig(VYTREND_HANDLE h, VyTrendChannelConfig* config, VyTrendConfigEx* ex)
{
    // The caller must set config->size beforehand; ex may be null, and its size is neither checked
    // nor filled.
    if (!config || config->size != VYTREND_CHANNEL_CONFIG_SIZE)
        return -1;
    CLockedBlock b(h);
    if (!b)
        return -1;
    ReadConfig(b.Get(), config, ex);
    return 0;
}

int VyTrendIsChannelConfigChanged(VYTREND_HANDLE h, int clear)
{
    CLockedBlock b(h);
    if (!b)
        return -1;
    // Taken before the clearing, so the caller still learns of the change that this call resets.
    const int changed = b->changed ? 1 : 0;
    if (clear)
        b->changed = 0;
    return changed;
}

int VyTrendIsVisible(VYTREND_HANDLE h)
{
    CLockedBlock b(h);
    if (!b)
        return -1;
    // The token can outlast its display, so a nonzero field is not enough and the endpoint is
    // looked up too.
    return b->displayWindow != 0 && trenddisplay::Exists(b->displayWindow) ? 1 : 0;
}

} // extern "C"
