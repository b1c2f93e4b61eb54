// Path, file-name and wildcard helpers: splitting and joining paths, file times, and
// matching file names against ";"-separated wildcard pattern lists.
// Pure functions; any thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Longest text each part of SplitPath holds.
constexpr size_t kMaxPathPart = 256;

// Splits a path into drive ("C:"), folder (ending in its separator), name and extension
// (with its point). Both "\" and "/" separate folders. Every output may be null.
void SplitPath(std::string_view path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension);

// out := folder when given; when a name is given, a "\" is put between unless out is empty
// or already ends in a separator ("\" or "/"), then the name.
void JoinPath(std::string& out, const char* folder, const char* name);

// A file time (seconds since 1970, UTC) as the seconds since 1970 of the local calendar
// time it shows, daylight saving decided by the calendar.
std::time_t FileTimeToTime(std::time_t utc);

// Case-insensitive match of one name part against a pattern with '*' (takes the whole rest
// of the name) and '?' (one character; never matches past the end of the name). An empty
// name also matches ".*" and ".".
bool WildcardMatch(std::string_view name, std::string_view pattern);

// True when the path's name and extension match the name and extension parts of one of
// the ";"-separated patterns ("*.vkd;*.vkm").
bool MatchPatternList(std::string_view path, std::string_view patterns);
