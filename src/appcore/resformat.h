// The resource text of a message, or its id where the language library has none: the one
// helper every "format the message, else say which one it was" goes through. Beside the
// checked formatter of CLocString (locstring.cpp), whose placeholders it takes.
// Any thread (the texts come from the resource module through its lock).
#pragma once

#include "appcore/locstring.h"

#include <initializer_list>
#include <string>
#include <string_view>

// The resource string with the id formatted with the arguments (CLocString::FormatRes);
// where the language library has no such string, "#", the id and `fallback`, so that a
// message whose text is missing still says which one it was.
std::string FormatResOrId(unsigned id, std::initializer_list<CFormatArg> args = {}, std::string_view fallback = {});
