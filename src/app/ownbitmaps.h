// The program file's own bitmap resources (the start-up picture), installed as the
// program module at start.
#pragma once

#include "platform/resmodule.h"

const CResModule& GetOwnBitmaps();
