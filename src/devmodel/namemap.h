// A map from names to integers (names compared exactly).
// A plain value with no lock of its own: one thread at a time (in the program, the GUI
// thread).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class CNameMap
{
public:
    CNameMap() = default;
    virtual ~CNameMap() = default;

    // Stores the value for the name, replacing an older one.
    void SetAt(std::string_view name, int value);
    // The stored value, or `def` when the name is absent.
    int Lookup(std::string_view name, int def) const;
    size_t GetCount() const { return m_map.size(); }
    void RemoveAll() { m_map.clear(); }

private:
    std::unordered_map<std::string, int> m_map;
};
