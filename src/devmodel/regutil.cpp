// Registry helpers over the settings store (see regutil.h).
#include "devmodel/regutil.h"

// Reads a string value or deletes a key tree through the shared CRegistry instance, both giving up
// with false when KeyExists does not find the key.
bool RegReadString(HKey root, std::string_view subkey, std::string_view valueName, std::string& out)
{
    out.clear();
    CRegistry& reg = CRegistry::Instance();
    if (!reg.KeyExists(root, subkey))
        return false;
    std::string value;
    // With the terminating zero counted, 1023 characters pass and 1024 fail.
    if (!reg.GetString(root, subkey, valueName, value) || value.size() + 1 > kRegStringBuffer)
        return false;
    out = std::move(value);
    return true;
}

bool RegDeleteTree(HKey root, std::string_view subkey)
{
    CRegistry& reg = CRegistry::Instance();
    if (!reg.KeyExists(root, subkey))
        return false;
    return reg.DeleteTree(root, subkey);
}
