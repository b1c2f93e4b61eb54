// The project printer on the views' print path (GUI side of CProjectPrinter): the program
// installs it at start-up; views that call ForwardPrinting then print the project.
// GUI thread only.
#pragma once

#include <string>

class CProjectPrinter;
extern CProjectPrinter g_projectPrinter;

// Makes g_projectPrinter the printer of every view that forwards its print steps.
void InstallProjectPrinter();
// Where print jobs write a PDF without asking (tests, batch runs); empty: ask.
void SetProjectPrintFile(const std::string& path);
// Whether the hidden graph view of a running job exists.
bool IsProjectGraphViewAlive();
