// Registers the interface dialog that every transfer and going online show first: the
// person chooses the port (a line, the simulation, Ethernet, ...), the address and, when
// going online, the direction; OK makes the choice the current interface settings.
// GUI thread (registered at start-up, shown before every transfer).
#pragma once

void InstallInterfaceDialog();

// Registers the dialogs of the document's further commands: the Ethernet variant and the
// format of the download list, and the display logo of an Hlm device.
void InstallDocumentCommandDialogs();
