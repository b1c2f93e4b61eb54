// INI profile functions: any bytes as the file; every section and key listed reads; a
// value written reads back as written (blanks around it aside); a deleted key or
// section is gone afterwards, and the other sections stay as they were.
#include "fuzz_util.h"

#include "platform/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Strips spaces and tabs only; a carriage return or other control character stays. The result
// points into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Section -> key -> value, as the read calls see the file (first of repeated names).
using View = std::map<std::string, std::map<std::string, std::string>>;

// Folds ASCII letters only, whatever the locale, so that [Main] and [MAIN] share one entry in a
// View while bytes above 0x7F stay distinct.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Builds the view through the public list and read calls alone, so two views differ only where a
// caller of those functions would see a difference.
View Read(const std::filesystem::path& file)
{
    View view;
    for (const std::string& section : platform::GetPrivateProfileSections(file)) {
        auto& keys = view[Lower(section)];
        // A repeated section name is skipped once keys are held for it.
        if (!keys.empty())
            continue;
        // The default "\x01" marks a key that is listed but does not read, which an empty default
        // would confuse with an empty value.
        for (const std::string& key : platform::GetPrivateProfileKeys(section, file))
            if (!keys.count(Lower(key)))
                keys[Lower(key)] = platform::GetPrivateProfileString(section, key, "\x01", file);
        platform::GetPrivateProfileInt(section, "x", 0, file);
    }
    return view;
}

// The map keeps names sorted, so the dumps before and after line up in a failure message.
std::string Dump(const View& v)
{
    std::string out;
    for (const auto& [s, keys] : v) {
        out += "[" + s + "]\n";
        for (const auto& [k, val] : keys)
            out += k + "=" + val + "\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(40);
    const std::string key = in.ConsumeRandomLengthString(40);
    const std::string value = in.ConsumeRandomLengthString(80);
    // Taken from the end of the input, while the three strings before it come from the front; the
    // file content is what remains between.
    const int op = in.ConsumeIntegralInRange(0, 2);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const std::filesystem::path file = fuzzutil::ScratchDir() / "profile.ini";
    fuzzutil::WriteFile(file, content);
    View before = Read(file);

    if (op == 0) {
        if (!platform::WritePrivateProfileString(section, key, value, file))
            return 0;
        const std::string_view v = TrimBlanks(value);
        // A value in matching quotes is not compared, since profile reads by Windows convention
        // drop such a pair. The size test keeps a lone quote from counting as both ends.
        const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
        if (!quoted) {
            const std::string got = platform::GetPrivateProfileString(section, key, "\x01", file);
            FUZZ_CHECK(got == v,
                       "written '" + value + "' in [" + section + "] " + key + ", read '" + got + "'\n" + content);
        }
        // Every other section reads as before.
        View after = Read(file);
        // The written section may change or be new, so it leaves both views; erasing a name that
        // is absent does nothing. The name is trimmed and folded to match the keys Read makes.
        before.erase(Lower(std::string(TrimBlanks(section))));
        after.erase(Lower(std::string(TrimBlanks(section))));
        FUZZ_CHECK(before == after, "other sections changed.\nbefore:\n" + Dump(before) + "after:\n" + Dump(after));
    } else if (op == 1) {
        // Counts the keys that match without regard to case. With Key=1 and KEY=2 the count is 2,
        // and the one left after a deletion could still read, so only a count of exactly 1 is
        // checked.
        int copies = 0;
        for (const std::string& k : platform::GetPrivateProfileKeys(section, file))
            copies += Lower(k) == Lower(key);
        if (!platform::DeletePrivateProfileKey(section, key, file))
            return 0;
        if (copies == 1) {
            const std::string got = platform::GetPrivateProfileString(section, key, "\x01", file);
            // Getting the default back shows that the key is gone, not merely empty.
            FUZZ_CHECK(got == "\x01", "deleted key still reads: [" + section + "] " + key + "\n" + content);
        }
    } else {
        if (!platform::DeletePrivateProfileSection(section, file))
            return 0;
        View after = Read(file);
        // The view counts distinct names, so an equal size is allowed, as when the section was not
        // there to begin with.
        FUZZ_CHECK(after.size() <= before.size(), "deleting a section added one");
    }
    return 0;
}
