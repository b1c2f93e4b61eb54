// Build-time generator of the language libraries' tables: reads every language's resource
// strings and menus, the shared toolbars and the dialog texts, checks them (every id once,
// the same ids in every language, a text for every string id and a caption for every
// dialog template the program's code uses) and writes one table file per language that
// hullan.cpp is compiled with.
//
//   hullangen <table folder> <code folder> <output folder> <letter>...
//
// The table folder holds strings_<L>.tsv, menus_<L>.txt, toolbars.txt,
// resource_ids_not_strings.txt and the folder dialogs (one <template id>_<name>.tsv each); the output is
// hullan_tables_<L>.inc. An output whose content stays the same is not rewritten, so the libraries are not rebuilt for
// nothing.
#include "hullan/hullantables.h"

#include "platform/profile.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A C string literal; every byte outside printable ASCII as a three-digit octal escape.
std::string Literal(const std::string& bytes)
{
    std::string out = "\"";
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

std::string Table(const char* name, const hullan::IdTable& table)
{
    std::string out = "static const HullanEntry " + std::string(name) + "[] = {\n";
    for (const auto& [id, text] : table)
        out += "    {" + std::to_string(id) + "u, " + std::to_string(text.size()) + "u, " + Literal(text) + "},\n";
    if (table.empty())
        out += "    {0u, 0u, \"\"},\n";
    out += "};\n";
    out += "static const unsigned " + std::string(name) + "Count = " + std::to_string(table.size()) + "u;\n";
    return out;
}

bool Read(const fs::path& file, std::string& data)
{
    if (platform::ReadWholeFile(file, data))
        return true;
    std::cerr << "hullangen: cannot read " << file.string() << "\n";
    return false;
}

bool WriteIfChanged(const fs::path& file, const std::string& text)
{
    std::string old;
    if (platform::ReadWholeFile(file, old) && old == text)
        return true;
    return platform::WriteFileAtomic(file, text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: hullangen <table folder> <code folder> <output folder> <letter>...\n";
        return 2;
    }
    const fs::path tables = argv[1], code = argv[2], output = argv[3];
    std::map<char, hullan::IdTable> strings, menus, dialogs;
    hullan::IdTable toolbars;
    std::string data, error;

    if (!Read(tables / "toolbars.txt", data))
        return 1;
    if (!hullan::ReadTemplates(data, "TOOLBAR", toolbars, error)) {
        std::cerr << (tables / "toolbars.txt").string() << ": " << error << "\n";
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string letter = argv[i];
        if (letter.size() != 1) {
            std::cerr << "hullangen: a language is one letter, not \"" << letter << "\"\n";
            return 2;
        }
        const fs::path stringsFile = tables / ("strings_" + letter + ".tsv");
        const fs::path menusFile = tables / ("menus_" + letter + ".txt");
        if (!Read(stringsFile, data))
            return 1;
        if (!hullan::ReadStrings(data, strings[letter[0]], error)) {
            std::cerr << stringsFile.string() << ": " << error << "\n";
            return 1;
        }
        if (!Read(menusFile, data))
            return 1;
        if (!hullan::ReadTemplates(data, "MENU", menus[letter[0]], error)) {
            std::cerr << menusFile.string() << ": " << error << "\n";
            return 1;
        }
    }

    std::string letters;
    for (int i = 4; i < argc; ++i) {
        letters += argv[i][0];
        dialogs[argv[i][0]]; // every language has a table, even an empty one
    }
    if (!hullan::ReadDialogFolder(tables / "dialogs", letters, dialogs, error)) {
        std::cerr << (tables / "dialogs").string() << "/" << error << "\n";
        return 1;
    }

    std::set<unsigned> notIds;
    const fs::path notIdsFile = tables / "resource_ids_not_strings.txt";
    if (!Read(notIdsFile, data))
        return 1;
    if (!hullan::ReadIdList(data, notIds, error)) {
        std::cerr << notIdsFile.string() << ": " << error << "\n";
        return 1;
    }
    const std::set<unsigned> codeIds = hullan::FindCodeStringIds(code, notIds);
    if (codeIds.empty()) {
        std::cerr << "hullangen: no resource-string id found in " << code.string() << "\n";
        return 1;
    }
    if (!hullan::CheckSameIds(strings, "strings", error) || !hullan::CheckSameIds(menus, "menus", error) ||
        !hullan::CheckCodeIds(strings, codeIds, error) || !hullan::CheckSameIds(dialogs, "dialogs", error) ||
        !hullan::CheckCodeDialogIds(dialogs, hullan::FindCodeDialogIds(code), error)) {
        std::cerr << tables.string() << ": " << error << "\n";
        return 1;
    }

    for (int i = 4; i < argc; ++i) {
        const char letter = argv[i][0];
        std::string out = "// Generated by hullangen from the tables of language ";
        out += letter;
        out += "; do not edit.\n";
        out += Table("kStrings", strings[letter]);
        out += Table("kMenus", menus[letter]);
        out += Table("kToolbars", toolbars);
        out += Table("kDialogTexts", dialogs[letter]);
        const fs::path file = output / (std::string("hullan_tables_") + letter + ".inc");
        if (!WriteIfChanged(file, out)) {
            std::cerr << "hullangen: cannot write " << file.string() << "\n";
            return 1;
        }
    }
    return 0;
}
