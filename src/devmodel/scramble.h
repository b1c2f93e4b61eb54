// Line scrambler of archive files: a self-inverse substitution of the upper seven bits
// of every byte, chosen per position from a fixed table.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

// Scrambles or unscrambles one line in place; calling it twice restores the line.
// Bytes 0, 10 and 13 (and only those that were there before) appear in the result,
// so a scrambled line never gains a line end or a terminating zero.
void ScrambleArchiveText(std::string& line);
// The same for len bytes at line.
void ScrambleArchiveText(char* line, size_t len);
