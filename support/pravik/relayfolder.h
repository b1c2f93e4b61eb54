// The relay folder: the private per-user folder in which the port-request relay puts one
// link per simulated device address, named by the address and pointing at that address's
// pseudo-terminal. Shared by the relay and by the Modbus access library, which reaches a
// simulated device through the same links.
#pragma once

#include <string>

namespace pravik {

// Environment variable that names the folder in place of the default (tests).
inline constexpr const char* kFolderEnv = "VASKORA_RELAY_DIR";

// The folder: $VASKORA_RELAY_DIR, else $XDG_RUNTIME_DIR/vaskora-relay, else
// /tmp/vaskora-relay-<uid>. With `create` a missing folder is made with mode 0700. Empty
// when the folder is missing, not a directory, not the user's own or open to the group or
// to others; `error` then tells why.
std::string RelayFolder(bool create, std::string* error = nullptr);

// The link of one address inside the folder.
std::string TerminalLink(const std::string& folder, int address);

} // namespace pravik
