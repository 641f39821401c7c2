// The document operations the Layers palette changes layers through, each recording the undo
// step the document's own commands record, so that Undo takes back what a click, a key or a
// drag in the palette did. Those of the active layer are the document's own operations; the
// visibility and the editing target of any row's layer, and the move of a row, are done here
// with the same steps (the document's act on the active layer only).
#pragma once

#include <lvex40doc.h>

// Undo step names.
enum : UINT {
  LP_STEP_TUNE = 66,
  LP_STEP_DELETE = 75,
  LP_STEP_FLATTEN = 111,
  LP_STEP_HIDE_ALL = 118,
  LP_STEP_REVEAL_ALL = 119,
  LP_STEP_COPY = 123,
  LP_STEP_NEW = 125,
  LP_STEP_REMOVE_MASK = 133,
  LP_STEP_FORWARD = 135,
  LP_STEP_BACKWARD = 143,
  LP_STEP_OPACITY_DRAG = 10272,
  LP_STEP_SHOW = 10273,
  LP_STEP_MASK_EDIT = 10284,
  LP_STEP_LINK = 10285,
  LP_STEP_UNLINK = 10286,
  LP_STEP_BLEND = 10287,
  LP_STEP_PIXELS_LOCK = 10295,
  LP_STEP_POSITION_LOCK = 10296,
  LP_STEP_OPACITY = 10297,
};
const char *LayerStepName(UINT id);

// Each answers 1 done, 0 nothing done (no step recorded then, or the recorded one taken back).
int LpShowLayer(CLvex40Doc *doc, CLayer *layer, BOOL visible);
int LpSetMaskEditing(CLvex40Doc *doc, CLayer *layer, BOOL on);
int LpLinkWithActive(CLvex40Doc *doc, CLayer *layer);
int LpUnlink(CLvex40Doc *doc, CLayer *layer);
int LpSetPixelsLock(CLvex40Doc *doc, BOOL on, BOOL withUndo);
int LpSetPositionLock(CLvex40Doc *doc, BOOL on, BOOL withUndo);
int LpSetOpacity(CLvex40Doc *doc, int percent, BOOL withUndo);
// Records "Opacity change" unless that is the document's newest step already.
int LpBeginOpacityChange(CLvex40Doc *doc);
int LpSetBlendMode(CLvex40Doc *doc, int mode);
// Moves the layer just above ref (to the bottom without ref): step 135 upwards, 143 down.
int LpMoveLayerAbove(CLvex40Doc *doc, CLayer *layer, CLayer *ref);
// A new layer from the options above the active one (filled with the background colour when
// fill is set); the new layer or null.
CLayer *LpAddNewLayer(CLvex40Doc *doc, const LAYEROPTIONS *options, BOOL fill, COLORREF background);
int LpSetMaskEnabled(CLvex40Doc *doc, BOOL enable);
int LpAddLayerMask(CLvex40Doc *doc, BOOL reveal);
int LpRemoveLayerMask(CLvex40Doc *doc, BOOL apply);
int LpFlattenImage(CLvex40Doc *doc);
