// The tool instances that tool menu commands made and that still show themselves: held while
// their tool window exists or one of their panes (the area tool's or the tool's) is open, and
// released once the user closed them (the tool window's destruction and the area panes'
// detach notice ask the main frame for a sweep) or when the tool menus go at the end.
#pragma once

#include <hostapi.h>

#include <cstddef>

// Takes over the caller's reference of an area tool instance.
void HoldToolInstance(LVTOOLINSTANCE *area);
// Releases every held instance that no longer shows itself (all of them with all set).
void SweepHeldTools(bool all);
size_t HeldToolCount();
LVTOOLINSTANCE *HeldTool(size_t i);  // null past the end
// Does the instance (or the tool it runs, its parameter 1) still show a tool window or a pane?
bool ToolInstanceShown(LVSITE *site, LVTOOLINSTANCE *area);
// Takes over the caller's reference of a just-made instance: held while it shows itself,
// released at once when it got no window or pane (it has nothing left to do).
void HoldIfShown(LVSITE *site, LVTOOLINSTANCE *tool);
// Posted to the main frame: sweep the held instances.
UINT SweepToolsMessage();
// The area panes' notice to the main frame that a pane was detached.
constexpr UINT WM_AREAPANE_DETACHED = 2024;
