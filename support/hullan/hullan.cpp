// One language of the user-interface library. The tables are generated at build time
// from the language's text files (hullangen, see CMakeLists.txt), sorted by id.
#include "hullan/hullan.h"

#include <algorithm>
#include <cstring>

namespace {

// Answers lookups in the tables of one language. Each exported text getter picks its table and has
// Find search it by id; strings and dialog texts are then copied into the caller's buffer by
// CopyText, while menus and toolbars are returned as pointers into the table itself. The search is
// binary, so rows out of id order would be missed.
struct HullanEntry
{
    unsigned id;
    unsigned length; // bytes of text
    const char* text;
};

#include HULLAN_DATA_INCLUDE

const HullanEntry* Find(const HullanEntry* table, unsigned count, unsigned id)
{
    const HullanEntry* end = table + count;
    const HullanEntry* it =
        std::lower_bound(table, end, id, [](const HullanEntry& entry, unsigned wanted) { return entry.id < wanted; });
    return it != end && it->id == id ? it : nullptr;
}

int CopyText(const HullanEntry* entry, char* buf, int size)
{
    if (!entry)
        return -1;
    if (buf && size > 0) {
        // With size 2 and a text of one two-byte character, n starts at 1, falls to 0 because byte
        // 1 continues the character, and only the terminator is written.
        size_t n = std::min(static_cast<size_t>(entry->length), static_cast<size_t>(size - 1));
        // Do not cut a UTF-8 sequence in two.
        while (n > 0 && n < entry->length && (static_cast<unsigned char>(entry->text[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(buf, entry->text, n);
        buf[n] = '\0';
    }
    return static_cast<int>(entry->length);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int HullanGetString(unsigned id, char* buf, int size)
{
    return CopyText(Find(kStrings, kStringsCount, id), buf, size);
}

extern "C" __attribute__((visibility("default"))) int HullanGetDialogText(unsigned dialog, unsigned control, char* buf,
                                                                          int size)
{
    // Both halves must fit 16 bits: control 0x10002 of dialog 0 would otherwise form the key of
    // dialog 1, control 2.
    if (dialog > 0xFFFF || control > 0xFFFF)
        return -1;
    return CopyText(Find(kDialogTexts, kDialogTextsCount, (dialog << 16) | control), buf, size);
}

extern "C" __attribute__((visibility("default"))) const char* HullanGetMenu(unsigned id)
{
    const HullanEntry* entry = Find(kMenus, kMenusCount, id);
    return entry ? entry->text : nullptr;
}

extern "C" __attribute__((visibility("default"))) const char* HullanGetToolbar(unsigned id)
{
    const HullanEntry* entry = Find(kToolbars, kToolbarsCount, id);
    return entry ? entry->text : nullptr;
}

extern "C" __attribute__((visibility("default"))) char HullanGetLanguage(void)
{
    return HULLAN_LANGUAGE_LETTER;
}
