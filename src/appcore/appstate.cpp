// CAppState: the one object of the program's run state.
#include "appcore/appstate.h"

CAppState g_appState;
