// The error a tool keeps for the host to show after a failed run.
#pragma once

#include <hostapi.h>

// Answers the host's error requests (10: show, 11: forget) for a tool that keeps the string id
// of its last error in *errorText: on 10 a set id is shown in an error box captioned by string
// 500 of `module`; either way the id is cleared. 0.
int AnswerErrorRequest(LVSITE *site, HINSTANCE module, int request, int *errorText);
