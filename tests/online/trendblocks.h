// Test helper: the trend blocks this test process left behind.
#pragma once

#include "platform/ipc.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Blocks this process created and has not released (test runs in parallel share the
// user's shared-memory names, so only our own count). The creator's process id sits
// in the trailer behind each block.
inline std::vector<std::string> OwnTrendBlocks()
{
    std::vector<std::string> own;
    for (const std::string& name : platform::IpcListObjects("VyTrend.")) {
        std::ifstream in("/dev/shm" + name, std::ios::binary);
        in.seekg(-12, std::ios::end);
        uint32_t pid = 0;
        if (in.read(reinterpret_cast<char*>(&pid), 4) && pid == static_cast<uint32_t>(::getpid()))
            own.push_back(name);
    }
    return own;
}
