// The stored PLC engineering files of the template folder that a new function-block
// device can start from: project files whose header names the device type.
// Pure function over the file system; any thread.
#pragma once

#include <string>
#include <vector>

// Appends to `files` (emptied first) the full paths of the files of `folder` (not its
// subfolders) that match `pattern` and whose archive header names device type `type`,
// sorted ignoring case; returns their number. Only types 16 and 40 with installed
// device support have such files; for others the list stays empty. Files that cannot be
// read, lack a header line or hold an overlong line are passed over.
int ListStoredPlcFiles(const std::string& folder, const std::string& pattern, int type,
                       std::vector<std::string>& files);
