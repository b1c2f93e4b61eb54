// The program file's own bitmap resources (the start-up picture), installed as the
// program module at start.
// A constant table; installed once at start-up and kept for the process.
#pragma once

#include "platform/resmodule.h"

const CResModule& GetOwnBitmaps();
