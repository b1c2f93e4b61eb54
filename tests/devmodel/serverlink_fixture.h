// Helpers shared by the call-channel and device-server tests.
#pragma once

#include "common/scopedenv.h"
#include "devmodel/serverlink.h"

#include <filesystem>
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

} // namespace testing_serverlink
