// Registers the online engines with the project document at start: a device slot gets
// the engine of its family, whose hidden window hands the worker's posts to the GUI
// thread, and the engines' changed-parameters answer reaches the main window.
//
// GUI thread, at start-up and when a slot makes its engine. The engines it makes are
// owned by the project slots' runtime handles; the hidden window hands the worker's
// posts to the GUI thread.
#pragma once

void InstallOnlineEngines();
