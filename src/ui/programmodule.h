// The program's own modules in the program folder (the help file reader, the help engine,
// the print support): each is loaded by name on first need, so that the program's start
// does not map the libraries behind it, and stays loaded once loaded (its objects run its
// code).
#pragma once

#include <string>

// A function a module of the program folder exports, the module loaded (or found loaded);
// null, with the loader's reason in `problem`, when it cannot be loaded or lacks the
// function.
void* ProgramModuleFunction(const char* module, const char* function, std::string& problem);
