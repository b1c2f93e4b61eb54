// The ASCII letter-case helpers of paths.h, apart from its folder functions: a program that
// only compares names (the device server) links no file-system code.
#include "platform/paths.h"

namespace platform {

// Folds, compares and searches text byte by byte, changing only ASCII letters, so bytes of 0x80
// and above must match exactly and the locale plays no part. The prefix and suffix tests cut a
// slice and hand it to EqualsNoCase, while the substring test searches lower-cased copies of both
// texts.
std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // substr would throw std::out_of_range.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return ToLowerAscii(text).find(ToLowerAscii(part)) != std::string::npos;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const auto fold = [](char c) {
        // Compared as unsigned, so bytes from 0x80 sort after ASCII even where char is signed.
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
    };
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = fold(a[i]), y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal up to the shorter length: the shorter text sorts first, so "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace platform
