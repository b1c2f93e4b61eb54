// Number, time and code-page texts: every parser on any text, and the round trips the
// program relies on: a number parsed reads back from its own text, code page 1252 to
// UTF-8 and back is lossless, the UTF-8 made is well-formed.
#include "fuzz_util.h"

#include "appcore/timetext.h"
#include "devmodel/valueparse.h"
#include "platform/codepage.h"
#include "platform/numtext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Gives the same text to each parser in turn. A refused text is no failure; only an accepted value
// is formatted, parsed again and compared.
void Numbers(const std::string& text)
{
    long long n = 0;
    if (platform::ParseLong(text, n)) {
        long long back = 0;
        FUZZ_CHECK(platform::ParseLong(platform::FormatLong(n), back) && back == n, text);
    }
    for (const bool comma : {false, true}) {
        double x = 0;
        if (platform::ParseDoubleText(text, x, comma)) {
            FUZZ_CHECK(std::isfinite(x), "not a finite number: " + text);
            double back = 0;
            // Seventeen significant digits tell any two doubles apart, so an exact comparison is
            // fair: 0.1 + 0.2 gives 0.30000000000000004, while 15 digits would give 0.3, another
            // double. The way back leaves the comma argument at its default, whichever setting
            // read the text.
            FUZZ_CHECK(platform::ParseDoubleText(platform::FormatGeneral(x, 17), back) && back == x,
                       text + " -> " + platform::FormatGeneral(x, 17));
            // These results are dropped; the calls only run the formatters on whatever value was
            // parsed.
            platform::FormatFixed(x, 6);
            platform::FormatG8(x);
        }
    }
    int i = 0;
    if (ParseInt(text, &i)) {
        int back = 0;
        FUZZ_CHECK(ParseInt(platform::FormatLong(i), &back) && back == i, text);
    }
    double d = 0;
    if (ParseDouble(text, &d))
        FUZZ_CHECK(std::isfinite(d), "not a finite number: " + text);
    time_t t = 0;
    ParseDateTime(&t, text.c_str());
    // Zero counts as no time read, so a text for the epoch itself is not formatted either.
    if (t != 0) {
        std::string shown;
        FormatCTimeText(t, &shown);
        FormatTimeText(&shown, t);
    }
}

void CodePage(const std::string& bytes)
{
    const std::string utf8 = platform::Cp1252ToUtf8(bytes);
    FUZZ_CHECK(platform::IsValidUtf8(utf8), "1252 text made malformed UTF-8");
    // This holds for all 256 byte values, so even the five that code page 1252 leaves undefined,
    // such as 0x81, need a character of their own.
    FUZZ_CHECK(platform::Utf8ToCp1252(utf8) == bytes, "1252 -> UTF-8 -> 1252 lost bytes");
    const std::string single = platform::Utf8ToCp1252(bytes);
    // A character takes one to four bytes in UTF-8 but one in 1252: the euro sign's E2 82 AC
    // becomes 80.
    FUZZ_CHECK(single.size() <= bytes.size(), "1252 text longer than its UTF-8");
    // A question mark may stand for a character without a 1252 form, so any text showing one is
    // left out, even if it was typed as such.
    if (platform::IsValidUtf8(bytes) && single.find('?') == std::string::npos)
        FUZZ_CHECK(platform::Cp1252ToUtf8(single) == bytes, "UTF-8 with a 1252 form does not come back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The provider takes integers from the end of the input and strings from its front, so a text
    // seed keeps its text at the start.
    const int mode = in.ConsumeIntegralInRange(0, 2);
    if (mode == 0) {
        Numbers(in.ConsumeRemainingBytesAsString());
    } else if (mode == 1) {
        CodePage(in.ConsumeRemainingBytesAsString());
    } else {
        std::string shown;
        // Any 64-bit value may come here, including negative times and years far beyond a
        // calendar's.
        const time_t t = static_cast<time_t>(in.ConsumeIntegral<int64_t>());
        FormatCTimeText(t, &shown);
        FormatTimeText(&shown, t);
        FormatDuration(&shown, in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(),
                       in.ConsumeIntegralInRange(-1, 4));
        DaysInMonth(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
        platform::FormatHex(in.ConsumeIntegral<uint64_t>(), in.ConsumeIntegralInRange(-2, 20));
    }
    return 0;
}
