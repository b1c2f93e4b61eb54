// The text lists the build turns into tables (the device texts, the language libraries'
// resource strings): UTF-8, one row per line, fields separated by TAB.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct STextListRow
{
    int nLine = 0;                   // line number in the list, from 1
    std::vector<std::string> fields; // the leading fields as they stand, the last one unescaped
};

// Reads a list whose rows have `fieldCount` fields (at least 1). Lines that are empty or
// begin with "#" are skipped; a CR before the line feed is dropped. Every field but the
// last ends at a TAB and may not be empty; the last is the rest of the line (TABs
// included) with its escapes resolved (UnescapeText, platform/textutil.h). False, with "line <n>: ..." in
// error and rows holding the rows before it, for a row with too few fields or an empty
// leading field; false for a list that is not UTF-8.
bool ReadTextList(std::string_view data, size_t fieldCount, std::vector<STextListRow>& rows, std::string& error);

} // namespace platform
