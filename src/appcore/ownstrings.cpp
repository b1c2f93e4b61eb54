// The program's own string table, German and English.
#include "appcore/ownstrings.h"

#include "appcore/uilibrary.h"

#include <cstdlib>
#include <cstring>

// The application title of this build (generated from the build option
// VASKORA_EDITION_TITLE; the language libraries carry the same text).
extern const char kEditionTitle[];

namespace {

struct OwnString
{
    unsigned id;
    const char* german;
    const char* english;
};

const OwnString kOwnStrings[] = {
    {IDS_APP_TITLE, kEditionTitle, kEditionTitle},
    {IDS_COMPANY_LINE, "Dravek Messtechnik GmbH", "Dravek Measurement Technology"},
    {IDS_RIGHTS_LINE, "\xC2\xA9 Dravek. Alle Rechte vorbehalten.", "\xC2\xA9 Dravek. All rights reserved."},
    {IDS_COMPANY_KEY, "Dravek", "Dravek"},
    {IDS_NO_DEVICE_SUPPORT,
     "Die Ger\xC3\xA4teunterst\xC3\xBCtzung ist nicht installiert. Bitte installieren Sie das Programm neu.",
     "The device support is not installed. Please reinstall the program."},
    {IDS_NO_LANGUAGE_LIBRARY, "Die Sprachbibliothek ist nicht installiert. Bitte installieren Sie das Programm neu.",
     "The language library is not installed. Please reinstall the program."},
};

bool LocaleIsGerman()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::strncmp(value, "de", 2) == 0;
    }
    return false;
}

} // namespace

std::optional<std::string> FindOwnString(unsigned id, char letter)
{
    for (const auto& s : kOwnStrings)
        if (s.id == id)
            return std::string(letter == 'G' ? s.german : s.english);
    return std::nullopt;
}

char OwnStringLanguage()
{
    if (const auto module = GetResourceModule()) {
        const char letter = module->GetLanguage();
        if (letter == 'G' || letter == 'E')
            return letter;
    }
    return LocaleIsGerman() ? 'G' : 'E';
}

std::optional<std::string> FindOwnString(unsigned id)
{
    return FindOwnString(id, OwnStringLanguage());
}

std::vector<unsigned> OwnStringIds()
{
    std::vector<unsigned> ids;
    for (const auto& s : kOwnStrings)
        ids.push_back(s.id);
    return ids;
}

std::string CutAppTitle(std::string_view title)
{
    // Count characters, not bytes: a UTF-8 sequence is one character and is never split.
    size_t chars = 0, end = 0;
    while (end < title.size() && chars < kMaxAppTitleChars) {
        size_t next = end + 1;
        while (next < title.size() && (static_cast<unsigned char>(title[next]) & 0xC0) == 0x80)
            ++next;
        end = next;
        ++chars;
    }
    if (end < title.size()) {
        // A cut title does not end in a blank (a settings key with a trailing blank
        // cannot be told from one without).
        while (end > 0 && title[end - 1] == ' ')
            --end;
    }
    return std::string(title.substr(0, end));
}

std::string AppTitle()
{
    return CutAppTitle(kEditionTitle);
}
