// The output selection (parameter -6 read back) of the deformation modules: for the areas
// they do not keep as they are, a rectangle fragment.
#pragma once

#include <fraglib.h>
#include <hostapi.h>

// The selection's rectangle: its bounding rectangle, or the whole work area (0, 0, width,
// height) when it is inverted. False (r untouched) without a selection or a work area.
bool SelectionOutRect(FRAGMENT *selection, ZkWA2000::WA *input, LVRECT *r);
// As SelectionOutRect, but an inverted selection takes the document's rectangle placed at
// the image window's origin when the window showing `input` shows the tool's own document
// (LVSP_IMAGEOBJ); else the whole work area.
bool SelectionOutRectOfDocument(LVSITE *s, LVTOOLINSTANCE *t, FRAGMENT *selection, ZkWA2000::WA *input,
                                LVRECT *r);
// Hands a rectangle fragment of *r (a null fragment when r is null) out through
// LVCopyParameter; its answer.
int CopyRectFragment(LVSITE *s, void *out, const LVRECT *r);
