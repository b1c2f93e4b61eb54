// Binding of the text resource libraries: loads them once per process from the program
// folder by file-name pattern and language letter, and looks texts up by symbol.
// Any thread: the process-wide set is loaded once under a lock and never unloaded, so
// its handles and entry points stay valid until the process ends.
#pragma once

#include <filesystem>

// The one export of a text resource library.
using SymbolToStringFn = int (*)(const char* symbol, char* buffer, int size);

// Size of the buffer every caller of SymbolToText passes.
constexpr int kSymbolTextSize = 32768;

// The letter of a user-interface language index in "GEFDISZPXC"; 0 for an index outside.
char TextLanguageLetter(int languageIndex);

// The five libraries of one language, each a (handle, entry point) pair; never unloaded.
class CTextLibraries
{
public:
    // In the order the libraries are loaded.
    enum ELibrary { LibNames, LibEnums, LibNames2, LibEnums2, LibTexts, LibCount };
    static const char* const kPatterns[LibCount];

    // Loads every library of the language from `folder`; a missing file or export gives
    // a null pair. Returns 0.
    int Load(int languageIndex, const std::filesystem::path& folder);

    // Found: 0 with the text (code page 1252) in the buffer. Not found: -1 and the buffer
    // as it was. Without the texts library: "??? <symbol>" in the buffer and -1.
    // The buffer must hold kSymbolTextSize bytes.
    int SymbolToText(const char* symbol, char* buffer) const;

    void* GetHandle(ELibrary lib) const { return m_aHandle[lib]; }
    SymbolToStringFn GetEntry(ELibrary lib) const { return m_aEntry[lib]; }

    // The process-wide set that LoadTextLibraries fills.
    static CTextLibraries& Process();

private:
    void* m_aHandle[LibCount] = {};
    SymbolToStringFn m_aEntry[LibCount] = {};
};

// Opens `pattern` (with "%c" replaced by the language letter) in `folder`, the letter
// case of the file name not mattering; entry := its SymbolToString or null. Returns the
// handle, null when the file is missing or not a library.
void* LoadSymbolLibrary(int languageIndex, const char* pattern, SymbolToStringFn* entry,
                        const std::filesystem::path& folder);
// The same in the program folder.
void* LoadSymbolLibrary(int languageIndex, const char* pattern, SymbolToStringFn* entry);

// Loads the libraries of the user-interface language from the program folder. Only the
// first call of a process loads; a language change takes effect at the next start.
// Returns 0.
int LoadTextLibraries(int languageIndex);

// Lookup through the process-wide set (see CTextLibraries::SymbolToText).
int SymbolToText(const char* symbol, char* buffer);
