// Row output internals shared with the run of a tool.
#pragma once
#include "hostint.h"

// The rectangle an open row output covers and whether its processed pixels are 64-bit.
void InserterInfo(LVROWINSERTER *ins, RECT *rect, bool *wide);
