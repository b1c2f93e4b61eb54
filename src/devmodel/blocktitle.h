// The shown text of a function block's title in the description tree of a PLC-project
// import ("TEXT_FB<n>_0 (<block>)"), shared by the category tree and the operation views.
// GUI thread (it reads the set's entries).
#pragma once

#include <string>

class CParamSet;

// The value of the text entry the title names (its blanks at the end dropped) and the rest
// from " (" on; when the set has no such entry (or it is empty), the block's own name
// (<block>), never the entry's name. Any other title as it is.
std::string FunctionBlockTitle(CParamSet& set, const std::string& title);
