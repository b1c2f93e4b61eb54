// The program's own string table: the few strings compiled into the program itself
// (application title, company and rights lines, company key, and the installation
// errors), in German and English, so that start-up failures have a text before any
// user-interface language library is loaded.
//
// Constant tables; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ids of the program's own strings.
enum : unsigned {
    IDS_APP_TITLE = 57344,    // application title (selects the edition)
    IDS_COMPANY_LINE = 62244, // company line of the splash screen
    IDS_RIGHTS_LINE = 62245,  // rights line of the splash screen
    IDS_COMPANY_KEY = 62849,  // company key of the settings store
    IDS_NO_DEVICE_SUPPORT = 63111,
    IDS_NO_LANGUAGE_LIBRARY = 63112,
};

// The string in the language with the letter ('G' German, anything else English);
// nullopt for an id the table does not hold.
std::optional<std::string> FindOwnString(unsigned id, char letter);
// The same in the language of the own table: the loaded user-interface library's
// language when it is German or English, else German when the user's locale is
// German, else English.
std::optional<std::string> FindOwnString(unsigned id);
char OwnStringLanguage();
// The ids of the own table.
std::vector<unsigned> OwnStringIds();

// The application title where the program shows it (window and box captions, splash
// screen, About box) and where it names the settings key below the company key: string
// 57344 of this build, at most kMaxAppTitleChars characters. A longer title is cut after
// its kMaxAppTitleChars-th character (UTF-8 characters are counted and never split) and
// then loses the blanks it ends with. The edition is chosen from this text too; every
// edition name is far shorter than the limit.
constexpr size_t kMaxAppTitleChars = 64;
std::string CutAppTitle(std::string_view title);
std::string AppTitle();
