// Resource names and the built-in resource tables (see resmodule.h).
#include "platform/resmodule.h"

#include <atomic>
#include <strings.h>

// Looks up bitmap resources by scanning a table in order and comparing names, and keeps one atomic
// pointer to the program's module. Until that pointer is set, or after it is set to null, callers
// get an empty table instead, so they need no null check.
bool CResName::Matches(const CResName& other) const
{
    // A number never matches a text: 5 and "5" are different names.
    if (IsId() != other.IsId())
        return false;
    if (IsId())
        return m_nId == other.m_nId;
    return ::strcasecmp(m_strName.c_str(), other.m_strName.c_str()) == 0;
}

std::span<const uint8_t> CResTable::FindBitmap(const CResName& name) const
{
    for (const SResBitmap& bitmap : m_bitmaps) {
        const CResName own = bitmap.pszName ? CResName(bitmap.pszName) : CResName(bitmap.nId);
        // A row with null pBytes is passed over, so a later row of the same name can still answer.
        if (own.Matches(name) && bitmap.pBytes)
            return {bitmap.pBytes, bitmap.nSize};
    }
    return {};
}

namespace {
const CResTable g_emptyModule{std::span<const SResBitmap>{}};
std::atomic<const CResModule*> g_programModule{nullptr};
} // namespace

const CResModule& GetProgramModule()
{
    const CResModule* module = g_programModule.load();
    return module ? *module : g_emptyModule;
}

void SetProgramModule(const CResModule* pModule)
{
    g_programModule.store(pModule);
}
