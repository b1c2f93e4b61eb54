// Registers the online engines with the project document at start: a device slot gets
// the engine of its family, whose hidden window hands the worker's posts to the GUI
// thread, and the engines' changed-parameters answer reaches the main window.
#pragma once

void InstallOnlineEngines();
