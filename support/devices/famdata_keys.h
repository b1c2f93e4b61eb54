// The generator's checks of a family against the program that reads it: the keys the
// online engines, views, simulation, program table and printout read (the key list beside
// each source), the "&" terms of the description tree, and the stems the support table
// gives each type.
#pragma once

#include "famdata.h"

#include <string>
#include <string_view>

namespace famdata {

// Checks a family (expanded for its stem) against its key list. The list is
// "<family>.keys" beside the source, one statement per line, '#' comments:
//
//   stems <S...>         the lines below apply to these stems only ("stems *": all)
//   key <name...>        entries the program reads by name
//   block <name> <n>     a block of n values read from the entry's address on: the ids
//                        id .. id + n - 1 (same page) are all entries of the family
//
// False, naming the list's line, when a key is missing for the stem, a block has a gap or
// the list has an unknown statement.
bool CheckKeyList(const Family& family, std::string_view keyList, std::string& error);

// Checks every "&" term of the description tree (node visibility, connector fields and
// conditions) against the terms the tree's condition evaluation knows; false, naming the
// term, for any other (it would read false and raise the unknown-flag fault at run time).
bool CheckTreeConditions(const Family& family, std::string& error);

// Checks one stem line against the support table: every type it names has support files,
// its device-library server (for a family with a simulation server only: its simulation
// server) carries the stem, and its description tree is one the stem writes.
bool CheckStemLine(const StemDef& stem, std::string& error);

// Checks a "panel <S> types <t...>" line (a text-library stem without a server) against
// the support table: every type it names loads its front-panel pictures under S.
bool CheckPanelLine(std::string_view line, std::string& error);

} // namespace famdata
