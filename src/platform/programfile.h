// The running program's own file as a plain path text, without the file-system library
// (a program started for every parameter set reads its name from it).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The running program's own file (the target of /proc/self/exe); empty when it cannot be
// read.
std::string ProgramFilePath();
// The last component of a path text: what follows its last '/' (all of it without one;
// empty after a trailing '/').
std::string_view FileNamePart(std::string_view path);

} // namespace platform
