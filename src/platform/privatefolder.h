// A folder private to the user: one the user owns, that is no link and that neither the
// group nor others may use. Folders in a shared place (the temporary folder) are taken only
// on these terms, so that another local user cannot plant a link or a file for us there.
// Pure function over the file system; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Checks `dir` itself (never what a link in its place points at): true when it is a
// folder of the effective user with no rights for the group or others. With `create` a
// missing folder is made first with mode 0700 (its parent must exist). On false, `error`
// (when given) says why in a sentence naming the folder.
bool EnsurePrivateFolder(const std::filesystem::path& dir, bool create, std::string* error = nullptr);

// Creates the missing folders of `dir`, each with mode 0700 (less the process's mask);
// folders that exist keep their rights. True when `dir` is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& dir);

} // namespace platform
