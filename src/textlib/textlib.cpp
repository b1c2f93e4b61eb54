// A text resource library: maps a symbol name to a text of its own string table.
// The same source is built once per text kind and language; each build compiles in
// the tables generated from that language's text list (TEXTLIB_DATA_INCLUDE) and
// exports nothing but SymbolToString.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct TextSymbol
{
    const char* pszName;
    uint32_t nId;
};

#include TEXTLIB_DATA_INCLUDE

constexpr unsigned kStringCount = sizeof(kStrings) / sizeof(kStrings[0]);

// The symbol table, sorted once when the library is loaded, holds each name folded
// ('A' to 'Z' as 'a' to 'z') with its length. A lookup folds and measures the symbol it
// is given once; every step of the search is then a plain byte comparison of two counted
// names instead of a letter-by-letter folding one. Plain aggregates, so that no
// initializer of this file runs after the sort and clears the table.
struct SortedSymbol
{
    const char* pszFolded;
    uint32_t nLength;
    uint32_t nId;
};
SortedSymbol g_aSorted[sizeof(kSymbols) / sizeof(kSymbols[0])];
unsigned g_nSorted = 0;  // 0 while the table could not be made
size_t g_nLongest = 0;   // the longest name: a longer symbol is no name of the table
char* g_pFolded = nullptr; // every folded name, zero-terminated, for the library's life

inline char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Unsigned bytes, a name before every longer one it begins: on folded names the order
// of platform::CompareNoCase on the names as written.
inline int CompareFolded(const char* a, size_t na, const char* b, size_t nb)
{
    const int cmp = std::memcmp(a, b, std::min(na, nb));
    if (cmp != 0)
        return cmp;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

// Runs once, when the library is mapped into the process.
__attribute__((constructor)) void OnProcessAttach()
{
    size_t total = 0;
    for (unsigned i = 0; i < kSymbolCount; ++i)
        total += std::strlen(kSymbols[i].pszName) + 1;
    g_pFolded = static_cast<char*>(std::malloc(total + 1));
    if (!g_pFolded)
        return;
    char* next = g_pFolded;
    for (unsigned i = 0; i < kSymbolCount; ++i) {
        const char* name = kSymbols[i].pszName;
        const size_t length = std::strlen(name);
        for (size_t k = 0; k < length; ++k)
            next[k] = Fold(name[k]);
        next[length] = '\0';
        g_aSorted[i] = SortedSymbol{next, static_cast<uint32_t>(length), kSymbols[i].nId};
        g_nLongest = std::max(g_nLongest, length);
        next += length + 1;
    }
    std::sort(g_aSorted, g_aSorted + kSymbolCount, [](const SortedSymbol& a, const SortedSymbol& b) {
        return CompareFolded(a.pszFolded, a.nLength, b.pszFolded, b.nLength) < 0;
    });
    g_nSorted = kSymbolCount;
}

const SortedSymbol* FindSymbol(const char* symbol)
{
    const size_t length = std::strlen(symbol);
    if (length > g_nLongest)
        return nullptr;
    char local[256];
    std::unique_ptr<char[]> large;
    char* folded = local;
    if (length > sizeof local) {
        large.reset(new char[length]);
        folded = large.get();
    }
    for (size_t k = 0; k < length; ++k)
        folded[k] = Fold(symbol[k]);
    unsigned lo = 0;
    unsigned hi = g_nSorted;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        const int cmp = CompareFolded(folded, length, g_aSorted[mid].pszFolded, g_aSorted[mid].nLength);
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
    const SortedSymbol* entry = FindSymbol(symbol);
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
