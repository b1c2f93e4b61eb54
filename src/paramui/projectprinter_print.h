// The project printer on the views' print path (GUI side of CProjectPrinter): installed
// when the library is loaded whole (as the program links it); views that call
// ForwardPrinting then print the project.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CParamSet;

class CProjectPrinter;
extern CProjectPrinter g_projectPrinter;

// Makes g_projectPrinter the printer of every view that forwards its print steps.
void InstallProjectPrinter();
// Where print jobs write a PDF without asking (tests, batch runs); empty: ask.
void SetProjectPrintFile(const std::string& path);
// Whether the hidden graph view of a running job exists.
bool IsProjectGraphViewAlive();
// Prints the sections of the set into an A4 PDF file without a view or a question, as a
// print job does (benchmarks, batch runs); the page count, 0 when the file cannot be made.
int PrintProjectToPdf(CParamSet& set, const std::vector<uint32_t>& sections, const std::string& title,
                      const std::string& path);
