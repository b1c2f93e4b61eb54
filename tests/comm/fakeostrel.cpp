// A stand-in for the ISO 1745 access library for the driver's own tests: the same table of
// functions by ordinal, with results the test sets (FakeOstrelSet) and calls it counts
// (FakeOstrelCount). Every line is "open"; nothing is sent anywhere.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::atomic<int> g_closeResult{0}, g_blockReadResult{0}, g_blockWriteResult{0}, g_floatCount{2}, g_wordCount{0};
std::atomic<int> g_closes{0}, g_blockWrites{0}, g_texts{0};
std::string g_lastText;

int16_t Open(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* handle)
{
    *handle = 1;
    return 0;
}
int16_t Close(int32_t)
{
    // The call counts even when the set result is an error; BlockWrite does the same.
    ++g_closes;
    return static_cast<int16_t>(g_closeResult.load());
}
int16_t ReadIdent(int32_t, int32_t, int32_t, uint8_t*, int32_t)
{
    // This read and the two record reads below return -7 on each call and leave the caller's
    // buffer untouched; no setting changes that.
    return -7;
}
int16_t ReadFloatRecord(int32_t, int32_t, int32_t, int32_t, float*, int32_t)
{
    return -7;
}
int16_t ReadWordRecord(int32_t, int32_t, int32_t, int32_t, int16_t*, int32_t)
{
    return -7;
}
int16_t Text(int32_t, int32_t, char* answer, const char* request, int32_t* length)
{
    ++g_texts;
    // A copy is kept, so the text outlives the caller's buffer.
    g_lastText = request;
    answer[0] = '\0';
    *length = 0;
    return 0;
}
int16_t BlockRead(int32_t, int32_t, int32_t, uint8_t* record)
{
    // A set error returns before the record is touched.
    if (g_blockReadResult != 0)
        return static_cast<int16_t>(g_blockReadResult.load());
    // Counts as the test sets them (a device out of step may send any).
    record[3] = static_cast<uint8_t>(g_floatCount.load());
    // The 100 floats fill bytes 4 to 403, so this count follows at 404 and the record needs at
    // least 405 bytes. All 100 are written whatever the float count says; number 2 is 3.0 at byte
    // 12. A count is cut to one byte: 300 arrives as 44.
    record[404] = static_cast<uint8_t>(g_wordCount.load());
    for (int i = 0; i < 100; ++i) {
        const float f = 1.5f * static_cast<float>(i);
        std::memcpy(record + 4 + 4 * i, &f, 4);
    }
    return 0;
}
int16_t BlockWrite(int32_t, int32_t, int32_t, const uint8_t*)
{
    ++g_blockWrites;
    return static_cast<int16_t>(g_blockWriteResult.load());
}
int16_t ReadInt(int32_t, int32_t, int32_t, int32_t, int16_t* value, int32_t)
{
    *value = 0;
    return 0;
}
int16_t WriteInt(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}
int16_t ReadFloat(int32_t, int32_t, int32_t, int32_t, float* value, int32_t)
{
    *value = 0;
    return 0;
}
int16_t WriteFloat(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t)
{
    return 0;
}
int16_t SelectFront(int32_t)
{
    return 0;
}

} // namespace

// The index is the ordinal: Open is 1, Close 3, Text 13, SelectFront 28. The casts drop the
// signatures, so the compiler cannot notice a function whose parameters differ from what the
// caller expects.
extern "C" __attribute__((visibility("default"))) void* const OstrelOrdinals[29] = {
    nullptr, reinterpret_cast<void*>(&Open), nullptr, reinterpret_cast<void*>(&Close), nullptr,
    reinterpret_cast<void*>(&ReadIdent), nullptr, reinterpret_cast<void*>(&ReadFloatRecord),
    reinterpret_cast<void*>(&ReadWordRecord), nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(&Text),
    reinterpret_cast<void*>(&BlockRead), reinterpret_cast<void*>(&BlockWrite), nullptr, nullptr, nullptr, nullptr,
    reinterpret_cast<void*>(&ReadInt), reinterpret_cast<void*>(&WriteInt), reinterpret_cast<void*>(&ReadFloat),
    reinterpret_cast<void*>(&WriteFloat), nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(&SelectFront)};

// Results: "close", "blockread", "blockwrite", "floats", "words".
extern "C" __attribute__((visibility("default"))) void FakeOstrelSet(const char* what, int value)
{
    const std::string w = what;
    // An unknown name changes nothing here and counts as 0 in FakeOstrelCount, so a misspelt one
    // raises no error.
    if (w == "close")
        g_closeResult = value;
    else if (w == "blockread")
        g_blockReadResult = value;
    else if (w == "blockwrite")
        g_blockWriteResult = value;
    else if (w == "floats")
        g_floatCount = value;
    else if (w == "words")
        g_wordCount = value;
    else if (w == "reset") {
        g_closeResult = g_blockReadResult = g_blockWriteResult = 0;
        g_floatCount = 2;
        g_wordCount = 0;
        g_closes = g_blockWrites = g_texts = 0;
        g_lastText.clear();
    }
}

// Counts: "close", "blockwrite", "text".
extern "C" __attribute__((visibility("default"))) int FakeOstrelCount(const char* what)
{
    const std::string w = what;
    return w == "close" ? g_closes.load() : w == "blockwrite" ? g_blockWrites.load() : w == "text" ? g_texts.load() : 0;
}

extern "C" __attribute__((visibility("default"))) const char* FakeOstrelLastText()
{
    // The pointer holds until the next text call or "reset" changes the string.
    return g_lastText.c_str();
}
