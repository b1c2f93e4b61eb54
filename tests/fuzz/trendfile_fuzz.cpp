// Trend text files and the two imports: any bytes read as a recording file, a CSV
// export or a control record (the first byte picks the reader). What a reader accepts
// must be a sound recording: no more samples stored than the block holds, and it
// writes out as a file that reads back.
#include "fuzz_util.h"

#include "devmodel/textfile.h"
#include "online/trendrecorder.h"
#include "online/vytrend.h"

#include <cstdint>
#include <string>

namespace {

bool ReadAs(CTrendRecorder& r, unsigned kind, const std::string& text)
{
    CTextFile f;
    f.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
    f.SetMemoryData(text);
    switch (kind % 3) {
    case 0:
        return r.ReadFile(f);
    case 1:
        return r.ImportCsv(f);
    default:
        return r.ImportControlRecord(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CTrendRecorder r;
    if (!ReadAs(r, data[0], text))
        return 0;
    if (VyTrendBlock* b = r.Lock()) {
        const bool sound = b->stored <= b->samples;
        r.Unlock();
        FUZZ_CHECK(sound, "more samples stored than the block holds");
    }
    CTextFile out;
    out.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText);
    FUZZ_CHECK(r.WriteFile(out), "an accepted recording does not write");
    CTrendRecorder again;
    FUZZ_CHECK(ReadAs(again, 0, out.MemoryData()), "the written recording does not read back:\n" + out.MemoryData());
    return 0;
}
