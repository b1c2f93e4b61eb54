// Registry helpers over the settings store: reading one string value and deleting a key
// with everything below it.
// Any thread (the settings store locks itself).
#pragma once

#include "platform/registry.h"

#include <string>
#include <string_view>

// Longest value RegReadString reads, terminating zero included.
constexpr size_t kRegStringBuffer = 1024;

// out := the string value; false (out empty) when the key or value is missing, is not a
// string, or does not fit kRegStringBuffer with its terminating zero.
bool RegReadString(HKey root, std::string_view subkey, std::string_view valueName, std::string& out);

// Deletes the key with all its subkeys; false when the key does not exist or cannot be
// deleted.
bool RegDeleteTree(HKey root, std::string_view subkey);
