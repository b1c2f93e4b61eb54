// What an operator typed into a numeric entry field of a simulated panel, as the input
// image takes it: a value, the prefix flags "F" and "#", and the empty flag.
// A pure function; any thread.
#pragma once

#include <string>

struct SNumericEntry
{
    float fValue = 0.0f;
    bool bPrefixF = false;
    bool bPrefixHash = false;
    bool bEmpty = true;
};

// Reads the text: blanks at both ends are dropped and letters taken in upper case. Empty
// text is empty (0, no flags). Otherwise the flags follow the first character; after
// "F" the value is 0; else a leading "#" is dropped, ',' stands for '.', and the value
// is the leading decimal number (0 when there is none), read without the locale, never
// "inf", "nan" or hex, and held to the float range (a number beyond it takes the largest
// float of its sign, one too small to show becomes 0).
SNumericEntry ParseNumericEntry(const std::string& text);
