// The linearisation table of a device as a CSV file: export and import of the points
// "<prefix>_In<n>" / "<prefix>_Ou<n>", the end of the table marked by the undefined input
// after the last point.
// Pure functions over a parameter set and a stream; the caller's thread.
#pragma once

#include <iosfwd>
#include <string>

class CParamSet;

// The entry prefix of the set's table: "ConF_ohnE_Lin1" for the Sinta line devices,
// "ConF_Tool_Lin1" for the others.
std::string LinearisationPrefix(const CParamSet& set);

// The user's decimal separator (the environment's locale; "." when it gives none).
char UserDecimalSeparator();

// Writes the table's points 1, 2, ... up to the first whose input is missing or undefined
// or whose output is missing; numbers with `separator` as decimal point. Lines end with
// CR LF; the header names are in code page 1252.
void ExportLinearisation(const CParamSet& set, std::ostream& out, char separator);

// Reads a file of that form ("," read as ".", ";;" removed before a line is compared).
// True when read: the values are stored to the server. False when the file is no
// linearisation file or is broken: the values are as they were.
bool ImportLinearisation(CParamSet& set, std::istream& in);
