// The panes of the four tools: the attached panes are numbered (the hook's user word), and
// the histograms reach the pane's controls.
#pragma once

#include "coloradjust.h"

AdjustColorData *PaneDataByNumber(DWORD number);
void PaneHistogramChanged(AdjustColorData *d);
int ImageChangeHook(LVSITE *s, MSG *m, DWORD user, int *value);
