// Helpers shared by the call-channel and device-server tests.
#pragma once

#include "devmodel/serverlink.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testing_serverlink {

// The installed device-library server of a stem at version 3 in the program folder.
std::filesystem::path ServerPath(const std::string& stem);
// Names in /dev/shm that belong to the server instance of that name and process id.
int CountObjects(const std::string& serverName, unsigned long pid);
// Every entry the server enumerates (StartEnumeration, NextEntry), in its order: name and id.
std::vector<std::pair<std::string, int32_t>> Enumerate(CServerLink& link, int32_t* count201 = nullptr);
// Sets an environment variable for this test process only.
void SetEnv(const char* name, const std::string& value);

// Sets an environment variable (nullptr: removes it) until the end of the scope, then
// puts back what was there before.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const char* value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_strOld;
};

} // namespace testing_serverlink
