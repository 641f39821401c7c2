// The panes of the four tools: the attached panes are numbered (the hook's user word), and
// the histograms reach the pane's controls.
#pragma once

#include "coloradjust.h"

AdjustColorData *PaneDataByNumber(DWORD number);
void PaneHistogramChanged(AdjustColorData *d);
int ImageChangeHook(LVSITE *s, MSG *m, DWORD user, int *value);
// The Curves pane's share of the table of attached panes and its hook.
void InstallCurvesHook(LVSITE *s, AdjustColorData *d, LVTOOLINSTANCE *tool, HWND window);
void ForgetCurvesHook(AdjustColorData *d);
// Hands the Curves pane's current histogram to its visible curve editor.
void CurvesGiveHistogram(AdjustColorData *d);
// WM_HELP of a pane: the context help of a control listed in the table (template id, help id).
void PaneContextHelp(LVSITE *s, LPARAM lp, int idShift, const int (*table)[2], int count);
