// One language of the user-interface library. The tables are compiled in from the
// language's text files (see CMakeLists.txt) and parsed once, on first use.
#include "hullan/hullan.h"

#include "platform/textutil.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include HULLAN_DATA_INCLUDE

namespace {

struct Tables
{
    std::map<unsigned, std::string> strings;
    std::map<unsigned, std::string> menus;
    std::map<unsigned, std::string> toolbars;
};

bool ParseId(std::string_view text, unsigned& id)
{
    if (text.empty() || text.size() > 9)
        return false;
    id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Strings: "<id><TAB><text>" per line; '#' starts a comment line.
void ParseStrings(std::string_view data, std::map<unsigned, std::string>& out)
{
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t tab = line.find('\t');
        unsigned id = 0;
        if (tab == std::string_view::npos || !ParseId(line.substr(0, tab), id))
            continue;
        out[id] = platform::UnescapeText(line.substr(tab + 1));
    }
}

// Templates: blocks "MENU <id>" / "TOOLBAR <id>" up to the next block header.
void ParseTemplates(std::string_view data, std::string_view header, std::map<unsigned, std::string>& out)
{
    unsigned current = 0;
    bool inBlock = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = platform::TrimLeft(line, platform::kBlanks);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        if (trimmed.substr(0, header.size()) == header && trimmed.size() > header.size() &&
            trimmed[header.size()] == ' ') {
            inBlock = ParseId(trimmed.substr(header.size() + 1), current);
            if (inBlock)
                out[current].clear();
            continue;
        }
        if (inBlock) {
            out[current] += trimmed;
            out[current] += '\n';
        }
    }
}

const Tables& GetTables()
{
    static Tables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        ParseStrings(kHullanStrings, tables.strings);
        ParseTemplates(kHullanMenus, "MENU", tables.menus);
        ParseTemplates(kHullanToolbars, "TOOLBAR", tables.toolbars);
    });
    return tables;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int HullanGetString(unsigned id, char* buf, int size)
{
    const auto& strings = GetTables().strings;
    const auto it = strings.find(id);
    if (it == strings.end())
        return -1;
    const std::string& text = it->second;
    if (buf && size > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        // Do not cut a UTF-8 sequence in two.
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    return static_cast<int>(text.size());
}

extern "C" __attribute__((visibility("default"))) const char* HullanGetMenu(unsigned id)
{
    const auto& menus = GetTables().menus;
    const auto it = menus.find(id);
    return it == menus.end() ? nullptr : it->second.c_str();
}

extern "C" __attribute__((visibility("default"))) const char* HullanGetToolbar(unsigned id)
{
    const auto& toolbars = GetTables().toolbars;
    const auto it = toolbars.find(id);
    return it == toolbars.end() ? nullptr : it->second.c_str();
}

extern "C" __attribute__((visibility("default"))) char HullanGetLanguage(void)
{
    return HULLAN_LANGUAGE_LETTER;
}
