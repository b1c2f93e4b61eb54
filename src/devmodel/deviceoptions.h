// The edition flags, device switches and program settings that the device model reads
// from the options object (g_options), in one place. Only the support discovery, which
// fills the options' version lists, includes the options object itself.
// Reads g_options, which the GUI thread owns: call from the GUI thread (or before the
// workers start).
#pragma once

#include <string>

namespace devopt {

bool EditionBrisa();
bool EditionCoriel();
bool EditionPardell();
bool EditionVkm400();
bool EditionTx38();
// The customer-variant marker file is present.
bool CustomerVariant();
// The device switch with that index (EDevSwitch of the options object); false for
// an index outside the list.
bool DeviceSwitch(int index);

// The program-only edition (programs without the device's parameters).
bool EditionHalvexEdit();
// A program transfer takes the parameters along; only programs are transferred.
bool ProgramWithParams();
bool ProgramOnly();
// Projects open as templates (no file name kept).
bool OpenAsTemplate();
// The last file imported, and setting it after an import.
const std::string& ImportFile();
void SetImportFile(const std::string& path);
// The last PLC project of the PLC tool coupling, and setting it after a successful use.
const std::string& CoDeSysProject();
void SetCoDeSysProject(const std::string& path);

} // namespace devopt
