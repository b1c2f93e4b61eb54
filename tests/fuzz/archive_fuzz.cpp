// Archive reader: any bytes read as an archive, with the escape switch off and on; what
// was read is written out (plain with a checksum, scrambled without) and read back, and
// the second reading must hold exactly what the first did.
#include "fuzz_util.h"

#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"

#include <cstdint>
#include <string>

namespace {

// What an archive holds: sections in order, their keys with values (texts decoded as
// callers get them, blocks as bytes). The item log is not written (keys are), so a
// repeated key keeps only its last value across a write.
std::string Snapshot(CVyArchive& a)
{
    std::string out;
    for (size_t s = 0; s < a.GetSectionCount(); ++s) {
        CVyArcSection* sec = a.GetSection(s);
        out += "[" + a.GetSectionPath(s) + "]\n";
        for (size_t i = 0; i < sec->GetCount(); ++i) {
            const std::string& key = sec->GetName(i);
            out += "  " + key + " = ";
            if (const std::vector<uint8_t>* block = sec->GetBinary(key)) {
                out += "<" + std::to_string(block->size()) + " bytes>";
                out.append(block->begin(), block->end());
            } else {
                std::string text;
                sec->GetValue(key, text, true, true);
                out += "'" + text + "'";
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int escape : {0, 1}) {
        CVyArchive a;
        a.m_bEscape = escape;
        if (!a.ReadFromText(text)) {
            FUZZ_CHECK(a.GetSectionCount() == 0, "a failed read keeps sections");
            FUZZ_CHECK(a.GetCurrentSection() == nullptr, "a failed read keeps a current section");
            continue;
        }
        const std::string first = Snapshot(a);
        // Written plain with a checksum, and scrambled without one.
        for (const int crypt : {0, 1}) {
            a.m_bDataCrypt = crypt;
            a.m_bCheckSum = 1 - crypt;
            std::string written;
            if (!a.WriteToText(written, "fuzz.arc"))
                continue; // a value the format cannot carry: refused, not written wrongly
            CVyArchive b;
            b.m_bEscape = escape;
            FUZZ_CHECK(b.ReadFromText(written), "the archive just written does not read back:\n" + written);
            const std::string second = Snapshot(b);
            FUZZ_CHECK(first == second, "read back differs.\nfirst:\n" + first + "\nsecond:\n" + second);
        }
    }
    return 0;
}
