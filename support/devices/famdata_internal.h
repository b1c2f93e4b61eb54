// Shared by the files of the family-data library (preprocessor, parser, checks); not
// for its users, who include famdata.h.
#pragma once

#include "famdata.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace famdata::detail {

// Loop variables of the preprocessor.
using Vars = std::map<std::string, long long>;

// A line of a family source with its number in the file.
struct Line
{
    std::string text;
    int number = 0;
};

// Lexical helpers (famdata.cpp).
std::vector<std::string> SplitWords(std::string_view s);
std::string Where(int line); // "line <n>: "
// Decimal or 0x hexadecimal, optionally negative.
bool ParseInt(std::string_view text, long long& value);
// An integer as ParseInt, else a decimal number.
bool ParseNumber(std::string_view text, double& value);

// Preprocessor (famdata_preprocess.cpp).
// The source's lines, trimmed, without blank and comment lines.
std::vector<Line> SplitLines(std::string_view source);
// Replaces each "use <part>" line by the lines of that shared part (compiled in from
// support/devices/<part>.famshare). A part's lines are numbered kPartLine * (k + 1) + n
// (part k, its line n), which Where shows as "<part> line <n>: ". A part uses no other,
// and a source uses a part once.
constexpr int kPartLine = 1000000;
bool ResolveParts(std::vector<Line>& lines, std::string& error);
// The names of the shared parts, in the order of their numbers.
std::vector<std::string> SharedPartNames();
// Expands the for/if blocks of lines [begin, end) for the features and substitutes every
// {expression}, appending to out.
bool Expand(const std::vector<Line>& in, size_t begin, size_t end, Vars& vars, const std::set<std::string>& features,
            std::vector<Line>& out, std::string& error);

// Checks of a parsed family (famdata_check.cpp): names and ids once, limits and defaults
// that fit their kind, enumerations, places in the blocks (filling in the EEPROM
// addresses), condition and rule names, and the description tree's references.
bool CheckFamily(Family& f, std::string& error);

} // namespace famdata::detail
