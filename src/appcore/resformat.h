// The resource text of a message, or its id where the language library has none: the one
// helper every "format the message, else say which one it was" goes through. Beside the
// checked formatter of CLocString (locstring.cpp), whose placeholders it takes.
// Any thread (the texts come from the resource module through its lock).
#pragma once

#include "appcore/locstring.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The resource string with the id formatted with the arguments (CLocString::FormatRes);
// where the language library has no such string, "#", the id and `fallback`, so that a
// message whose text is missing still says which one it was.
std::string FormatResOrId(unsigned id, std::initializer_list<CFormatArg> args = {}, std::string_view fallback = {});

// The cause of a failed file write as a text: the system's text of the error number, or
// the program's own text for a target that is not a regular file
// (platform::kErrNotRegularFile, kErrForeignLink, kErrFileTooLarge: then nLimit, the
// limit of that kind of file, is named).
std::string FileErrorText(int nError, std::uintmax_t nLimit = 0);
// "The file <path> could not be created or written: <cause>." (FileErrorText), the message
// of every export, printout and other file that could not be written.
std::string FileNotWrittenText(const std::string& path, int nError);
// "The file <path> could not be read: <cause>." (FileErrorText), the message of every
// file the program refuses to read (platform/regularfile.h).
std::string FileNotReadText(const std::string& path, int nError, std::uintmax_t nLimit = 0);
// "The project could not be saved as <path>: <cause>."
std::string ProjectNotSavedText(const std::string& path, int nError);
