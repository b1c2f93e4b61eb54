// The batch-file test: whether a file is a batch file of device transfers (one device
// per line, fields separated by "|"), as opposed to a project or anything else, and where
// a file that was meant as one is not.
// Pure functions over a file; any thread.
#pragma once

#include <string>

// 1 when every line that is not empty after trimming and does not begin with ";"
// holds exactly 6 or exactly 7 "|" characters (an empty file counts as a batch file),
// 0 when some line does not, -1 when the file cannot be opened.
int IsBatchFile(const std::string& path);

// What the batch-file test found, for a report that names the place.
struct SBatchFileCheck
{
    // As IsBatchFile.
    int nResult = -1;
    // The first line (counted from 1 in the file, empty and comment lines included) that
    // is no job line, and its "|" count; 0 when every line is one.
    int nBadLine = 0;
    long nBadBars = 0;
    // Some line holds a "|": the file was meant as a batch file (a project or a text of
    // another kind holds none).
    bool bBarsSeen = false;
    // Why the file could not be opened (the system's text), when nResult is -1.
    std::string strCause;
};

SBatchFileCheck CheckBatchFile(const std::string& path);
