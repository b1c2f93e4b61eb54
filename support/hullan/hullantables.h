// The tables of the user-interface language libraries as the build reads them from their
// text files (resource strings, menu and toolbar templates, all by id), and the checks
// that make every language complete. Used by the generator of the libraries' tables
// (hullangen) and by the tests.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace hullan {

// Id -> text (UTF-8), in id order.
using IdTable = std::map<unsigned, std::string>;

// Resource strings: the rows "<id><TAB><text>" of a text list (platform/textlist.h); the
// id is a decimal number of one to nine digits. False for a bad row or id, or an id given
// twice (lists are merged line by line, so a repeated id means two competing texts).
bool ReadStrings(std::string_view data, IdTable& strings, std::string& error);

// Templates: blocks headed by a line "<header> <id>" (header "MENU" or "TOOLBAR"), each
// holding the lines up to the next header line without their leading blanks, every line
// ended by a line feed. A header may name several ids separated by blanks
// ("MENU 137 128 389"): each of them gets the same block (the editions' frames that share
// one menu). Lines that are empty or begin with "#" are skipped. False for a line before
// the first header, a bad id, or an id given twice.
bool ReadTemplates(std::string_view data, std::string_view header, IdTable& templates, std::string& error);

// Numbers that are listed one a line, each followed by an optional word on why; lines
// that are empty or begin with "#" are skipped. False for a line that does not begin with
// a number.
bool ReadIdList(std::string_view data, std::set<unsigned>& ids, std::string& error);

// The resource-string ids the program's code uses: every decimal literal of exactly five
// digits with the value 57344 or 61000 to 63999 in the .cpp and .h files under folder (not
// part of a longer word or number), except the numbers in notIds.
std::set<unsigned> FindCodeStringIds(const std::filesystem::path& folder, const std::set<unsigned>& notIds);

// Every language's table holds the same ids; what names the tables in the error
// ("strings", "menus"). False, naming the first id one language lacks.
bool CheckSameIds(const std::map<char, IdTable>& tables, std::string_view what, std::string& error);

// Every id of codeIds has a string in every language. False, naming the first one missing.
bool CheckCodeIds(const std::map<char, IdTable>& strings, const std::set<unsigned>& codeIds, std::string& error);

// Dialog texts. Each dialog template's texts live in a file of their own in the folder
// "dialogs", named "<template id>_<words>.tsv" (or "<template id>.tsv"); its rows are
// "<control id><TAB><language letter><TAB><text>", control id 0 being the caption. Template
// 0 holds the texts of the standard buttons (OK, Cancel, Help, ...) that every dialog
// shares unless its own file gives the control another text. In the tables a text is
// kept under the key DialogTextKey(template, control).
constexpr unsigned kMaxDialogId = 0xFFFF;
constexpr unsigned DialogTextKey(unsigned dialog, unsigned control)
{
    return (dialog << 16) | control;
}

// The template id a dialog text file is named after; false for any other file name.
bool DialogIdFromFileName(std::string_view name, unsigned& dialog);

// Adds the rows of one dialog's text file to the tables of its languages (letter -> table).
// False for a bad row, a control id above kMaxDialogId, a language not among letters, or a
// control given twice in one language.
bool ReadDialogTexts(std::string_view data, unsigned dialog, std::string_view letters, std::map<char, IdTable>& tables,
                     std::string& error);

// Reads every dialog text file of folder into tables; the letters of the languages. False
// for a file that fails ReadDialogTexts or two files of one template; error names the file.
bool ReadDialogFolder(const std::filesystem::path& folder, std::string_view letters, std::map<char, IdTable>& tables,
                      std::string& error);

// The dialog template ids the program's code uses: every "IDD_<NAME> = <number>" in the
// .cpp and .h files under folder (the form a template id is declared in).
std::set<unsigned> FindCodeDialogIds(const std::filesystem::path& folder);

// Every template of codeDialogIds has a caption in every language. False, naming the first
// one missing.
bool CheckCodeDialogIds(const std::map<char, IdTable>& dialogs, const std::set<unsigned>& codeDialogIds,
                        std::string& error);

} // namespace hullan
