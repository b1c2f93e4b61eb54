// CLanguage: language selection and the user-interface library.
#include "appcore/language.h"

#include "appcore/appstate.h"
#include "appcore/filepath.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <string_view>

// Chooses the user-interface language and sets up its two parts: the library that becomes the
// resource module and the help file in the program folder. InitUiLanguage runs CLanguage::Init,
// which reads the stored index, lets a command-line word override it and falls back through the
// other languages until a library loads. A later menu choice goes through ChangeLanguage, which
// swaps neither library nor help file; it stores the index and sets the restart flag, so the next
// start picks it up.
CLanguage g_language;

namespace {

struct LanguageRow
{
    const char* word; // "/language=" word, null for none
    unsigned command; // menu command, 0 for none
};

// The row number is the language index and must agree with kLanguageLetters: row 3 is dutch,
// letter D, library Hullan2D.so. The settings store this number too, so reordering rows would
// change what saved values mean.
constexpr LanguageRow kRows[kLanguageCount] = {
    {"german", 32918},  {"english", 32915}, {"french", 32917},     {"dutch", 32914}, {"italian", 32920},
    {"spanish", 32925}, {"czech", 32912},   {"portuguese", 32923}, {nullptr, 0},     {"chinese", 32911},
};

// The order in which the command line is searched.
constexpr int kSearchOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};

} // namespace

std::shared_ptr<CUiLibrary> LoadUiLibrary(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return nullptr;
    const std::string name = std::string("Hullan2") + kLanguageLetters[index] + ".so";
    const auto file = platform::FindFileNoCase(platform::ProgramDir(), name);
    if (!file)
        return nullptr;
    return CUiLibrary::Load(*file);
}

bool CLanguage::Init(const std::vector<std::string>& args)
{
    int index = CRegistry::Instance().GetProfileInt("Options", "Language", 0);
    bool found = false;
    // Languages are the outer loop, so table order decides between two words: "/language=french
    // /language=english" gives english (1 before 2). Row 8 must stay out of the order, as its null
    // word cannot be appended to a string.
    for (const int row : kSearchOrder) {
        const std::string wanted = std::string("/language=") + kRows[row].word;
        for (const auto& arg : args) {
            if (platform::ToLowerAscii(arg).rfind(wanted, 0) == 0) {
                index = row;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    // A stored number may be out of range; it is replaced before it is used as an index.
    if (index < 0 || index >= kLanguageCount)
        index = 0;
    if (!SetResourceModule(index)) {
        bool loaded = false;
        for (int i = 0; i < kLanguageCount && !loaded; ++i) {
            // The index follows the library that loaded, so the help file and GetIndex match the
            // texts shown. The stored setting keeps its value.
            if (SetResourceModule(i)) {
                index = i;
                loaded = true;
            }
        }
        if (!loaded)
            return false;
    }
    m_nIndex = index;
    // Without any help file the path of the language's own one stays: a help request then
    // names the file that is missing.
    m_strHelpFile = (platform::ProgramDir() / HelpFileName(index)).string();
    if (!SetHelpFile(index) && !SetHelpFile(1))
        SetHelpFile(0);
    return true;
}

bool CLanguage::SetResourceModule(int index)
{
    // When loading fails, the resource module set before stays in use.
    auto library = LoadUiLibrary(index);
    if (!library)
        return false;
    ::SetResourceModule(std::move(library));
    return true;
}

std::string CLanguage::HelpFileName(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return std::string();
    // The edition flags must be set before Init runs, since they select the stem.
    const char* stem = g_options.m_bEditionTavu     ? "Qelhen"
                       : g_options.m_bEditionCoriel ? "Corihen"
                       : g_options.m_bEditionBrisa  ? "Brishen"
                                                    : "Vaskhen";
    return std::string(stem) + kLanguageLetters[index] + ".hlp";
}

bool CLanguage::SetHelpFile(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return false;
    const std::string name = HelpFileName(index);
    const auto file = platform::FindFileNoCase(platform::ProgramDir(), name);
    if (!file || GetFileCreationTime(file->string()) == 0)
        return false;
    m_strHelpFile = file->string();
    return true;
}

bool CLanguage::ChangeLanguage(int index, const std::function<bool(unsigned)>& askYesNo)
{
    if (index == m_nIndex || index < 0 || index >= kLanguageCount)
        return false;
    // An empty askYesNo counts as No.
    if (!askYesNo || !askYesNo(IDS_ASK_LANGUAGE_RESTART))
        return false;
    CRegistry::Instance().WriteProfileInt("Options", "Language", index);
    g_appState.m_bRestart = true;
    return true;
}

int CLanguage::IndexForCommand(unsigned command)
{
    // Command 0 marks a row without a menu entry; without the first test, a query for 0 would
    // return row 8 instead of -1.
    for (int i = 0; i < kLanguageCount; ++i)
        if (kRows[i].command != 0 && kRows[i].command == command)
            return i;
    return -1;
}

unsigned CLanguage::CommandForIndex(int index)
{
    return index >= 0 && index < kLanguageCount ? kRows[index].command : 0;
}

bool CLanguage::IsInstalled(int index)
{
    return LoadUiLibrary(index) != nullptr;
}

bool InitUiLanguage(const std::vector<std::string>& args)
{
    if (g_language.Init(args))
        return true;
    // No library is loaded: the text comes from the program's own table.
    g_appState.m_messageLog.push_back(FindOwnString(IDS_NO_LANGUAGE_LIBRARY).value_or(std::string()));
    return false;
}
