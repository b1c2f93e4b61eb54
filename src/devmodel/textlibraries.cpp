// Binding of the text resource libraries (see textlibraries.h).
#include "devmodel/textlibraries.h"

#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

const char* const CTextLibraries::kPatterns[CTextLibraries::LibCount] = {
    "Xunor%c.vkr", "Xavel%c.vkr", "Yunor%c.vkr", "Yavel%c.vkr", "Xotil%c.vkr",
};

char TextLanguageLetter(int languageIndex)
{
    static const char kLetters[] = "GEFDISZPXC";
    // sizeof counts the closing zero, so indexes 0 to 9 are valid.
    if (languageIndex < 0 || languageIndex >= static_cast<int>(sizeof(kLetters) - 1))
        return 0;
    return kLetters[languageIndex];
}

void* LoadSymbolLibrary(int languageIndex, const char* pattern, SymbolToStringFn* entry,
                        const std::filesystem::path& folder)
{
    // Cleared first, so every early return leaves a null entry.
    if (entry)
        *entry = nullptr;
    const char letter = TextLanguageLetter(languageIndex);
    if (!letter || !pattern)
        return nullptr;
    std::string name(pattern);
    const size_t pos = name.find("%c");
    // Index 1 turns "Xunor%c.vkr" into "XunorE.vkr".
    if (pos != std::string::npos)
        name.replace(pos, 2, 1, letter);
    const auto path = platform::FindFileNoCase(folder, name);
    if (!path)
        return nullptr;
    // RTLD_LOCAL keeps the export, named alike in each library, from serving other libraries'
    // symbol lookups.
    void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle && entry)
        *entry = reinterpret_cast<SymbolToStringFn>(dlsym(handle, "SymbolToString"));
    return handle;
}

void* LoadSymbolLibrary(int languageIndex, const char* pattern, SymbolToStringFn* entry)
{
    return LoadSymbolLibrary(languageIndex, pattern, entry, platform::ProgramDir());
}

int CTextLibraries::Load(int languageIndex, const std::filesystem::path& folder)
{
    for (int i = 0; i < LibCount; ++i)
        m_aHandle[i] = LoadSymbolLibrary(languageIndex, kPatterns[i], &m_aEntry[i], folder);
    return 0;
}

int CTextLibraries::SymbolToText(const char* symbol, char* buffer) const
{
    if (!buffer)
        return -1;
    if (!symbol)
        symbol = "";
    if (const SymbolToStringFn fn = m_aEntry[LibTexts])
        return fn(symbol, buffer, kSymbolTextSize);
    // Cut to the buffer, however long the symbol.
    std::snprintf(buffer, kSymbolTextSize, "??? <%s>", symbol);
    return -1;
}

CTextLibraries& CTextLibraries::Process()
{
    static CTextLibraries s_libraries;
    return s_libraries;
}

int LoadTextLibraries(int languageIndex)
{
    static std::once_flag s_once;
    // Concurrent callers wait here until the first load has finished.
    std::call_once(s_once, [languageIndex] { CTextLibraries::Process().Load(languageIndex, platform::ProgramDir()); });
    return 0;
}

int SymbolToText(const char* symbol, char* buffer)
{
    return CTextLibraries::Process().SymbolToText(symbol, buffer);
}
