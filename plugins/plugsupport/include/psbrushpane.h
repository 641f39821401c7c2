// The brush panes of the artistic-brush modules: the brush popup menu, the brush preview
// drawn into a thumbnail control ("ZK_TMB_1", message 1125), the square preview control, and
// what a choice in the brush menu does to the brush and the pane's aspect and edge controls.
#pragma once

#include <hostapi.h>

#include "psbrush.h"

namespace plugsupport {

// A popup menu of the brushes firstId..lastId (labels the module's texts of those ids, at
// most 63 characters) with the current brush checked; null when it cannot be made.
HMENU CreateBrushMenu(const BrushState *b, HMODULE module, int firstId, int lastId);
// The brush drawn at the control's height into an 8-bit grey work area of its client size
// (black where it paints), handed to the control with message 1125.
void DrawBrushPreview(HWND control, BrushState *b, int aspect, int cosine, int sine, int edge);
// Makes the control 2a + 1 pixels square, a half the larger of its sides, without moving it.
void MakeWindowSquare(HWND control);

// The pane's part in a brush choice: its window, id shift, the aspect and edge controls
// (edge 0 when the pane has none that the brush uses) and the values they show.
struct BrushPaneControls {
  HWND pane = nullptr;
  int shift = 0;
  int aspectId = 108, edgeId = 109;
  int aspect = 0, edge = 0;
  bool hard = false;  // the patchwork's hard-edged shapes
};
// Carries out the menu command chosen (a brush id, or 0 when dismissed): shapes enable the
// aspect and edge controls, pictures and files disable them; "From file..." asks for a file
// through imgio's open dialog. True when the brush changed.
bool ChooseBrush(LVSITE *s, HMENU menu, BrushState *b, const BrushPaneControls &c, int command);

}  // namespace plugsupport
