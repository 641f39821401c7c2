// The palette's document operations. The document's own commands for the active layer serve
// the menus and the script; these act on any row's layer and record the same undo steps, so
// the palette never changes a layer without one (except where the steps are asked off: the
// lock boxes and a typed opacity go without, as the document's setters allow).
#include "layerpalops.h"

#include <layernames.h>

namespace {

// One change of a layer: the document's bracket, the step, the change, modified and redraw.
template <class Change>
int LpoChange(CLvex40Doc *doc, CLayer *layer, UINT step, BOOL withUndo, BOOL wholeImage, Change change) {
  // A layer whose index is negative isn't in this document's stack, so a stale or foreign pointer
  // is turned away before the bracket opens. From here on, each way out passes through
  // EndLayerChange once, with the same arguments as the begin.
  if (!doc || !doc->Layers() || !layer || doc->Layers()->GetLayerIndex(layer) < 0) return 0;
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = FALSE;
  if (withUndo) {
    // The step has to be recorded before the change runs, so that it holds the old state. If it
    // can't be, nothing is changed and the caller gets 0.
    if (!doc->CreateBackup(LayerStepName(step))) {
      doc->EndLayerChange(TRUE, FALSE, nullptr);
      return 0;
    }
    recorded = TRUE;
  }
  // Taken before the change, which may alter the layer's rectangle; the union below then repaints
  // both the old area and the new one.
  const RECT before = layer->Rect();
  int ok = change();
  // Only a step recorded by this call is taken back. Without the recorded test, a failed change
  // made without undo would revert an earlier, unrelated step.
  if (!ok && recorded) doc->RevertLastBackup();
  doc->EndLayerChange(TRUE, FALSE, nullptr);
  if (!ok) return 0;
  doc->SetModifiedFlag(TRUE);
  RECT r = layer->Rect();
  if (wholeImage) r = RECT{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  UnionRect(&r, &r, &before);
  doc->InvalidateImageRect(&r, FALSE, FALSE);
  return 1;
}

}  // namespace

// An id with no case gives an empty string, not null, so a new step id needs its own case here to
// get a name.
const char *LayerStepName(UINT id) {
  switch (id) {
    case LP_STEP_TUNE: return "Layer tunning";
    case LP_STEP_DELETE: return "Delete layer";
    case LP_STEP_FLATTEN: return "Flatten image";
    case LP_STEP_HIDE_ALL: return "Hide all";
    case LP_STEP_REVEAL_ALL: return "Reveal all";
    case LP_STEP_COPY: return "Copy layer";
    case LP_STEP_NEW: return "New layer";
    case LP_STEP_REMOVE_MASK: return "Remove mask";
    case LP_STEP_FORWARD: return "Bring layer forward";
    case LP_STEP_BACKWARD: return "Send layer backward";
    case LP_STEP_OPACITY_DRAG: return "Opacity change";
    case LP_STEP_SHOW: return "Show/hide layer";
    case LP_STEP_MASK_EDIT: return "Edit layer mask";
    case LP_STEP_LINK: return "Add layer link";
    case LP_STEP_UNLINK: return "Delete layer link";
    case LP_STEP_BLEND: return "Change layer merge mode";
    case LP_STEP_PIXELS_LOCK: return "Lock/unlock layer pixels";
    case LP_STEP_POSITION_LOCK: return "Lock/unlock layer position";
    case LP_STEP_OPACITY: return "Set layer opacity";
  }
  return "";
}

int LpShowLayer(CLvex40Doc *doc, CLayer *layer, BOOL visible) {
  // The negations compare truth values, so a BOOL of 2 equals TRUE. Asking for the state the layer
  // already has returns 0 and records no step.
  if (!layer || !layer->IsVisible() == !visible) return 0;
  return LpoChange(doc, layer, LP_STEP_SHOW, TRUE, TRUE, [&] {
    layer->SetVisible(visible);
    return 1;
  });
}

int LpSetMaskEditing(CLvex40Doc *doc, CLayer *layer, BOOL on) {
  // Editing can be turned on only where there is a mask, but turned off even without one.
  if (!layer || (on && !layer->HasMask()) || !layer->MaskEditing() == !on) return 0;
  return LpoChange(doc, layer, LP_STEP_MASK_EDIT, TRUE, FALSE, [&] {
    layer->SetMaskEditing(on);
    return 1;
  });
}

int LpLinkWithActive(CLvex40Doc *doc, CLayer *layer) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  // The link is made between this layer and the active one, so there must be an active layer and
  // it can't be this one.
  if (!m || !layer || layer == m->GetActiveLayer() || !m->GetActiveLayer()) return 0;
  return doc->LinkLayer(m->GetLayerIndex(layer));
}

int LpUnlink(CLvex40Doc *doc, CLayer *layer) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  // Group 0 means the layer isn't linked, so there is nothing to undo.
  if (!m || !layer || layer->LinkGroup() == 0) return 0;
  return doc->UnlinkLayer(m->GetLayerIndex(layer));
}

int LpSetPixelsLock(CLvex40Doc *doc, BOOL on, BOOL withUndo) {
  return doc && doc->GetActiveLayer() ? doc->SetLayerPixelsLock(on, withUndo) : 0;
}

int LpSetPositionLock(CLvex40Doc *doc, BOOL on, BOOL withUndo) {
  return doc && doc->GetActiveLayer() ? doc->SetLayerPositionLock(on, withUndo) : 0;
}

int LpSetOpacity(CLvex40Doc *doc, int percent, BOOL withUndo) {
  if (!doc || !doc->GetActiveLayer()) return 0;
  // Out of range values are clamped, not refused: 130 becomes 100 and -5 becomes 0.
  return doc->SetLayerOpacity(percent < 0 ? 0 : percent > 100 ? 100 : percent, withUndo);
}

int LpBeginOpacityChange(CLvex40Doc *doc) { return doc && doc->Layers() ? doc->BeginOpacityChange() : 0; }

int LpSetBlendMode(CLvex40Doc *doc, int mode) {
  // The bounds are checked first because the mode indexes the name lookup, and the document's
  // command takes the name, not the number.
  if (!doc || !doc->GetActiveLayer() || mode < 0 || mode >= BLEND_MODE_COUNT) return 0;
  return doc->SetLayerBlendMode(GetBlendModeName(mode).GetString());
}

int LpMoveLayerAbove(CLvex40Doc *doc, CLayer *layer, CLayer *ref) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !layer || layer == ref) return 0;
  const int from = m->GetLayerIndex(layer);
  // A null ref means the bottom of the stack and gets index -1, while a ref that isn't in the
  // stack also gives a negative index and is refused on the next line.
  const int refIndex = ref ? m->GetLayerIndex(ref) : -1;
  if (from < 0 || (ref && refIndex < 0)) return 0;
  // This only picks the step's name. Moving from 1 to above 3 is forward; from 3 to above 1, or to
  // the bottom, is backward.
  const BOOL upwards = refIndex >= from;
  RECT refRect = ref ? ref->Rect() : RECT{0, 0, 0, 0};
  int ok = LpoChange(doc, layer, upwards ? LP_STEP_FORWARD : LP_STEP_BACKWARD, TRUE, FALSE, [&] {
    if (!m->DetachLayer(layer)) return 0;  // the stack's reference is ours now
    if (!m->InsertLayerAbove(ref, layer)) {
      // put back where it was
      CLayer *below = from > 0 ? m->GetLayerAt(from - 1) : nullptr;
      // Layers under the old place keep their indexes after the detach, so a layer from index 2
      // goes back above the one at 1, and one from 0 goes to the bottom. If even this fails, the
      // detached reference is released here; LpoChange doesn't read the layer again after a 0.
      if (!m->InsertLayerAbove(below, layer)) layer->Release();
      return 0;
    }
    return 1;
  });
  // LpoChange repaints just the moved layer's area, so the reference layer's is added here from
  // the copy taken before the move.
  if (ok && ref) doc->InvalidateImageRect(&refRect, FALSE, FALSE);
  return ok;
}

CLayer *LpAddNewLayer(CLvex40Doc *doc, const LAYEROPTIONS *options, BOOL fill, COLORREF background) {
  (void)background;  // the document fills with the program's background colour
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !options || m->IsPaletted()) return nullptr;
  const int before = m->GetLayerCount();
  // Success is also checked by the count, which must have grown by exactly one; otherwise the
  // active layer returned below might be an old one.
  if (!doc->AddNewLayer(options, fill ? 1 : 0) || m->GetLayerCount() != before + 1) return nullptr;
  return doc->GetActiveLayer();
}

int LpSetMaskEnabled(CLvex40Doc *doc, BOOL enable) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  return l && l->HasMask() ? doc->SetLayerMaskEnabled(enable) : 0;
}

int LpAddLayerMask(CLvex40Doc *doc, BOOL reveal) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  // The reverse of the other two mask calls: a layer that already has a mask is refused, so it is
  // never replaced from here.
  return l && !l->HasMask() ? doc->AddLayerMaskCmd(reveal) : 0;
}

int LpRemoveLayerMask(CLvex40Doc *doc, BOOL apply) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  return l && l->HasMask() ? doc->RemoveLayerMaskCmd(apply) : 0;
}

int LpFlattenImage(CLvex40Doc *doc) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  // An empty or already flat stack returns 0 without reaching the document's command.
  if (!m || m->GetLayerCount() == 0 || m->IsFlat()) return 0;
  return doc->FlattenImage();
}
