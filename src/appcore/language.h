// CLanguage (g_language): chooses the user-interface language at start-up from the
// settings or the command line, loads that language's library (Hullan2<letter>.so
// in the program folder) as the resource module, and chooses the help file.
// GUI thread: g_language is set up at start-up and changed only by the language menu.
// The loaded library is held by shared_ptr (the resource module below).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CUiLibrary;

inline constexpr int kLanguageCount = 10;
inline constexpr char kLanguageLetters[] = "GEFDISZPXC";

// Question asked before a language change (Yes/No).
inline constexpr unsigned IDS_ASK_LANGUAGE_RESTART = 62546;
// Application-exit command posted after a confirmed language change.
inline constexpr unsigned ID_APP_EXIT_COMMAND = 57665;

// The library of a language index; null when it is not installed or cannot be loaded.
std::shared_ptr<CUiLibrary> LoadUiLibrary(int index);

class CLanguage
{
public:
    // args: the command-line arguments (a "/language=<word>" element, in any letter
    // case, overrides the stored "Options"/"Language" without being stored).
    // False when no language library at all can be loaded.
    bool Init(const std::vector<std::string>& args);
    int GetIndex() const { return m_nIndex; }

    // Loads the library of the index and makes it the resource module.
    bool SetResourceModule(int index);
    // Makes the help file of the edition and language the application's help file
    // when it exists.
    bool SetHelpFile(int index);
    // The help file's path: after Init the file found, or, when no help file is
    // installed, the path of the language's own file (the file a request looks for).
    const std::string& GetHelpFile() const { return m_strHelpFile; }
    // The name of the edition's help file of a language ("QelhenE.hlp"); empty for an
    // index out of range.
    static std::string HelpFileName(int index);

    // The menu choice of a language: nothing for the current one; otherwise asks
    // (askYesNo with the question's string id) and, on Yes, stores the index and
    // asks for a restart. True when the caller is to post the exit command.
    bool ChangeLanguage(int index, const std::function<bool(unsigned)>& askYesNo);

    // Language menu: the index of a language command, -1 for any other command.
    static int IndexForCommand(unsigned command);
    // The menu command of an index, 0 when it has none.
    static unsigned CommandForIndex(int index);
    // Whether a language's library loads (it is released again at once).
    static bool IsInstalled(int index);

private:
    int m_nIndex = 0;
    std::string m_strHelpFile;
};

extern CLanguage g_language;

// Start-up: CLanguage::Init; on failure message 63112 (from the program's own
// table) goes into the message log and false is returned for the caller's error box.
bool InitUiLanguage(const std::vector<std::string>& args);
