/*
 * Picks the relay folder from the environment, has it checked, and builds the path of an address's
 * link inside it.
 */
#include "relayfolder.h"

#include "platform/privatefolder.h"

#include <cstdlib>
#include <unistd.h>

namespace pravik {

namespace {

std::string DefaultFolder()
{
    if (const char* env = std::getenv(kFolderEnv); env && *env)
        return env;
    // A relative or empty value is passed over, and the /tmp name below is used.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        return std::string(run) + "/vaskora-relay";
    return "/tmp/vaskora-relay-" + std::to_string(geteuid());
}

} // namespace

std::string RelayFolder(bool create, std::string* error)
{
    // The folder itself, never what a link in its place points at.
    const std::string dir = DefaultFolder();
    return platform::EnsurePrivateFolder(dir, create, error) ? dir : std::string();
}

std::string TerminalLink(const std::string& folder, int address)
{
    // Folder "/run/r" and address 7 give "/run/r/7"; the link need not exist.
    return folder + "/" + std::to_string(address);
}

} // namespace pravik
