// Helpers shared by the call-channel and device-server tests.
#include "common/testpaths.h"
#include "serverlink_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace testing_serverlink {

std::filesystem::path ServerPath(const std::string& stem)
{
    return std::filesystem::path(VASKORA_TEST_BIN_DIR) / ("DT" + stem + "03.vkl");
}

int CountObjects(const std::string& serverName, unsigned long pid)
{
    // "u<user id>.CServerApp::<server name>.<process id, eight hex digits>" and a suffix.
    char id[16];
    // The mask keeps the id at eight digits where unsigned long is 64 bits wide: 4711 gives
    // "00001267", and 0 gives "00000000".
    std::snprintf(id, sizeof id, "%08lX", pid & 0xFFFFFFFFUL);
    const std::string name = "u" + std::to_string(geteuid()) + ".CServerApp::" + serverName + "." + id;
    int count = 0;
    std::error_code ec;
    // Matching by prefix counts names whatever follows the process id. With the error code, a
    // directory that cannot be opened gives no items and a count of 0 instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator("/dev/shm", ec))
        if (item.path().filename().string().rfind(name, 0) == 0)
            ++count;
    return count;
}

std::vector<std::pair<std::string, int32_t>> Enumerate(CServerLink& link, int32_t* count201)
{
    std::vector<std::pair<std::string, int32_t>> entries;
    // Held to the end, so each answer is read from the data area before another call can replace
    // it.
    auto ex = link.Lock();
    const int32_t count = ex.Call(ECallFn::StartEnumeration, 0);
    if (count201)
        *count201 = count;
    // Any answer but 0 ends the list, including the -1 of a failed call; the cap stops a server
    // that answers 0 forever.
    while (ex.Call(ECallFn::NextEntry, 0) == 0 && entries.size() < 100000)
        entries.emplace_back(ex.GetText(4, callproto::kTextField), ex.GetI32(0));
    return entries;
}

void SetEnv(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

} // namespace testing_serverlink
