// A text resource library: maps a symbol name to a text of its own string table.
// The same source is built once per text kind and language; each build compiles in
// the tables generated from that language's text list (TEXTLIB_DATA_INCLUDE) and
// exports nothing but SymbolToString.
#include "platform/paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct TextSymbol
{
    const char* pszName;
    uint32_t nId;
};

#include TEXTLIB_DATA_INCLUDE

constexpr unsigned kStringCount = sizeof(kStrings) / sizeof(kStrings[0]);

// Writable copy of the symbol table, sorted once when the library is loaded.
TextSymbol g_aSorted[sizeof(kSymbols) / sizeof(kSymbols[0])];

// Runs once, when the library is mapped into the process.
__attribute__((constructor)) void OnProcessAttach()
{
    std::copy(kSymbols, kSymbols + kSymbolCount, g_aSorted);
    std::sort(g_aSorted, g_aSorted + kSymbolCount, [](const TextSymbol& a, const TextSymbol& b) {
        return platform::CompareNoCase(a.pszName, b.pszName) < 0;
    });
}

const TextSymbol* FindSymbol(const char* symbol)
{
    unsigned lo = 0;
    unsigned hi = kSymbolCount;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        const int cmp = platform::CompareNoCase(symbol, g_aSorted[mid].pszName);
        if (cmp == 0)
            return &g_aSorted[mid];
        if (cmp < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

} // namespace

// Looks the symbol up ignoring the case of ASCII letters. Not found: -1, the buffer is
// not touched. Found: the entry's string (code page 1252) goes into the buffer, at most
// size - 1 bytes including the terminating zero, and the result is 0; an id without a
// string gives an empty text. A buffer of fewer than 2 bytes receives nothing.
extern "C" __attribute__((visibility("default"))) int SymbolToString(const char* symbol, char* buffer, int size)
{
    if (!symbol)
        return -1;
    const TextSymbol* entry = FindSymbol(symbol);
    if (!entry)
        return -1;
    if (!buffer || size < 2)
        return 0;
    const char* text = entry->nId < kStringCount ? kStrings[entry->nId] : nullptr;
    if (!text)
        text = "";
    const size_t room = static_cast<size_t>(size) - 2;
    const size_t len = std::min(std::strlen(text), room);
    std::memcpy(buffer, text, len);
    buffer[len] = '\0';
    return 0;
}
