// The batch-file test: whether a file is a batch file of device transfers (one device
// per line, fields separated by "|"), as opposed to a project or anything else.
// Pure function over a file; any thread.
#pragma once

#include <string>

// 1 when every line that is not empty after trimming and does not begin with ";"
// holds exactly 6 or exactly 7 "|" characters (an empty file counts as a batch file),
// 0 when some line does not, -1 when the file cannot be opened.
int IsBatchFile(const std::string& path);
