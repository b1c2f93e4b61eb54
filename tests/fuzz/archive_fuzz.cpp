// Archive reader and writer: any bytes read as an archive, with the escape switch off and
// on; what was read is written out (plain with a checksum, scrambled without) and read
// back, and the second reading must hold exactly what the first did. Inputs that begin
// with "PUT:" make an archive by puts instead, written and read back the same way.
#include "fuzz_util.h"

#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"
#include "platform/codepage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// What an archive holds: sections in order, their keys with values (texts decoded as
// callers get them, blocks as bytes). The item log is not written (keys are), so a
// repeated key keeps only its last value across a write.
// bTrimmed: a text that goes into one line of the file loses the white space at its end
// when read (the reader strips every line; only the chunks of long texts keep their edge
// blanks), so texts are shown without that white space on both sides of a comparison.
std::string Snapshot(CVyArchive& a, bool bTrimmed = false)
{
    std::string out;
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        CVyArcSection* sec = a.GetSection(s);
        out += "[" + a.GetSectionPath(s) + "]\n";
        for (size_t i = 0; i < sec->GetCount(); ++i) {
            const std::string key(sec->GetName(i));
            out += "  " + key + " = ";
            if (const std::vector<uint8_t>* block = sec->GetBinary(key)) {
                out += "<" + std::to_string(block->size()) + " bytes>";
                out.append(block->begin(), block->end());
            } else {
                std::string text;
                sec->GetValue(key, text, a.m_bEscape != 0, true);
                // White space the escape switch writes as it is (a blank; without the
                // switch every white-space character).
                const char* raw = a.m_bEscape ? " " : " \t\r\n\v\f";
                if (bTrimmed)
                    while (!text.empty() && text.back() != 0 && std::strchr(raw, text.back()))
                        text.pop_back();
                out += "'" + text + "'";
            }
            out += "\n";
        }
    }
    return out;
}

// Writes the archive (plain with a checksum, scrambled without) and reads it back: the
// second reading must hold exactly what the archive held.
void CheckWriteRead(CVyArchive& a)
{
    const std::string first = Snapshot(a, true);
    for (const int crypt : {0, 1}) {
        a.m_bDataCrypt = crypt;
        a.m_bCheckSum = 1 - crypt;
        std::string written;
        if (!a.WriteToText(written, "fuzz.arc"))
            continue; // a value the format cannot carry: refused, not written wrongly
        CVyArchive b;
        b.m_bEscape = a.m_bEscape;
        FUZZ_CHECK(b.ReadFromText(written), "the archive just written does not read back:\n" + written);
        const std::string second = Snapshot(b, true);
        FUZZ_CHECK(first == second,
                   "read back differs.\nfirst:\n" + first + "\nsecond:\n" + second + "\nwritten:\n" + written);
    }
}

// A text as the program holds it: UTF-8 (bytes that are not are read as code page 1252).
std::string Text(FuzzedDataProvider& in, size_t maxLength)
{
    std::string text = in.ConsumeRandomLengthString(maxLength);
    return platform::IsValidUtf8(text) ? text : platform::Cp1252ToUtf8(text);
}

// A text value as the file can carry it: the file holds code page 1252, so a character
// outside it is written as "?" by design (keys and section paths with one are refused).
std::string Value(FuzzedDataProvider& in, size_t maxLength)
{
    return platform::Cp1252ToUtf8(platform::Utf8ToCp1252(Text(in, maxLength)));
}

// Input "PUT:..." : an archive made by the program's own puts (texts, numbers, blocks
// under any section path and key), written and read back.
void FromPuts(FuzzedDataProvider& in)
{
    CVyArchive a;
    a.m_bEscape = in.ConsumeBool();
    for (int n = 0; n < 64 && in.remaining_bytes() > 0; ++n) {
        if (in.ConsumeIntegralInRange(0, 7) == 0 || !a.GetCurrentSection())
            a.OpenSection(Text(in, 32));
        const std::string key = Text(in, 16);
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            a.PutLong(key, in.ConsumeIntegral<long>());
            break;
        case 1: {
            const std::string bytes = in.ConsumeRandomLengthString(200);
            a.PutBinary(key, bytes.data(), bytes.size());
            break;
        }
        default:
            a.PutString(key, Value(in, 300));
        }
    }
    CheckWriteRead(a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "PUT:", 4) == 0) {
        FuzzedDataProvider in(data + 4, size - 4);
        FromPuts(in);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int escape : {0, 1}) {
        CVyArchive a;
        a.m_bEscape = escape;
        if (!a.ReadFromText(text)) {
            FUZZ_CHECK(a.GetSectionCount() == 0, "a failed read keeps sections");
            FUZZ_CHECK(a.GetCurrentSection() == nullptr, "a failed read keeps a current section");
            continue;
        }
        CheckWriteRead(a);
    }
    return 0;
}
