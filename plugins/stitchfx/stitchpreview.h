// The stitch tool's preview window: the placement frame with both images, the second one
// dragged with the mouse or aligned by markers, scrolled and zoomed in steps.
#pragma once

#include <windows.h>

#include "stitchdata.h"

namespace stitchfx {

extern const char kPreviewClass[];  // "StitchToolPreviewClass"

// At module load and unload; registering also loads the module-wide cursors and marker icon.
bool RegisterPreviewClass(HINSTANCE module);
void UnregisterPreviewClass(HINSTANCE module);
// The module's own cursors: "SEL0", "SEL1", "ZOOMIN", "MOVE", "CROSS".
HCURSOR StitchCursor(int which);

// Opens the preview of the frame, or gives the open one the focus.
void OpenPreview(LVSITE *s, StitchData *d);
// Closes it (nothing when closed) and clears both markers.
void ClosePreview(StitchData *d);
// After the pane moved the second image: its old and new rectangles repainted.
void RefreshPreview(StitchData *d);
// Whole window repainted without erasing (the host's colours changed).
void RepaintPreview(StitchData *d);

// The pane's edge-mode check after the preview moved the second image (stitchfx.cpp).
void EdgeModeCheck(LVSITE *s, StitchData *d);

}  // namespace stitchfx
