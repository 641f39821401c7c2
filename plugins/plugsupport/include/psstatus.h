// Status-bar texts of the tool modules.
#pragma once

#include <hostapi.h>

// With show set writes "(x,y)" into the status-bar source; with show clear removes the
// source's message.
void SetSBPositionMessage(LVSITE *site, int source, int x, int y, int show);
