// Reader of the TAB-separated text lists.
#include "platform/textlist.h"

#include "platform/codepage.h"
#include "platform/textutil.h"

namespace platform {

// Splits a UTF-8 list into rows in one pass, after the encoding of the whole input has been
// checked. Each kept line is cut at its leading TABs, and what remains goes through UnescapeText
// as the last field. The first bad line ends the pass.
bool ReadTextList(std::string_view data, size_t fieldCount, std::vector<STextListRow>& rows, std::string& error)
{
    rows.clear();
    if (!IsValidUtf8(data)) {
        error = "the list is not UTF-8";
        return false;
    }
    if (fieldCount == 0)
        fieldCount = 1;
    int number = 0;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        // After a last line without a line feed, pos is data.size() + 1, which still ends the
        // loop.
        pos = end + 1;
        // Skipped lines count too, so the number in an error is the line's place in the list.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        STextListRow row;
        row.nLine = number;
        // With fieldCount 2, "a TAB b TAB c" is cut once: "a", then "b TAB c" as the last field,
        // which may also be empty.
        for (size_t f = 0; f + 1 < fieldCount; ++f) {
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos || tab == 0) {
                error = "line " + std::to_string(number) + ": " +
                        (tab == 0 ? "empty field " + std::to_string(f + 1)
                                  : "expected " + std::to_string(fieldCount) + " fields separated by TAB");
                return false;
            }
            row.fields.emplace_back(line.substr(0, tab));
            line.remove_prefix(tab + 1);
        }
        row.fields.push_back(UnescapeText(line));
        rows.push_back(std::move(row));
    }
    return true;
}

} // namespace platform
