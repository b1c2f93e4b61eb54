// A map from names to integers (see namemap.h).
#include "devmodel/namemap.h"

void CNameMap::SetAt(std::string_view name, int value)
{
    m_map[std::string(name)] = value;
}

int CNameMap::Lookup(std::string_view name, int def) const
{
    const auto it = m_map.find(std::string(name));
    return it == m_map.end() ? def : it->second;
}
