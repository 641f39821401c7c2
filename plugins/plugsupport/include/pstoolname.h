// Names of registered tools as the undo steps and messages of the tool modules show them.
#pragma once

#include <hostapi.h>

// The registered tool's menu name with the "&" marks removed, cut to the buffer (always
// terminated); the length written, or -1 when no tool has that id (an empty text then).
int GetPlainToolMenuName(LVSITE *site, WORD toolId, char *buffer, int size);
