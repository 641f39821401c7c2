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
  if (!doc || !doc->Layers() || !layer || doc->Layers()->GetLayerIndex(layer) < 0) return 0;
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = FALSE;
  if (withUndo) {
    if (!doc->CreateBackup(LayerStepName(step))) {
      doc->EndLayerChange(TRUE, FALSE, nullptr);
      return 0;
    }
    recorded = TRUE;
  }
  const RECT before = layer->Rect();
  int ok = change();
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
  if (!layer || !layer->IsVisible() == !visible) return 0;
  return LpoChange(doc, layer, LP_STEP_SHOW, TRUE, TRUE, [&] {
    layer->SetVisible(visible);
    return 1;
  });
}

int LpSetMaskEditing(CLvex40Doc *doc, CLayer *layer, BOOL on) {
  if (!layer || (on && !layer->HasMask()) || !layer->MaskEditing() == !on) return 0;
  return LpoChange(doc, layer, LP_STEP_MASK_EDIT, TRUE, FALSE, [&] {
    layer->SetMaskEditing(on);
    return 1;
  });
}

int LpLinkWithActive(CLvex40Doc *doc, CLayer *layer) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !layer || layer == m->GetActiveLayer() || !m->GetActiveLayer()) return 0;
  return LpoChange(doc, layer, LP_STEP_LINK, TRUE, FALSE, [&] {
    m->LinkWithActive(layer);
    return 1;
  });
}

int LpUnlink(CLvex40Doc *doc, CLayer *layer) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !layer || layer->LinkGroup() == 0) return 0;
  return LpoChange(doc, layer, LP_STEP_UNLINK, TRUE, FALSE, [&] {
    m->UnlinkLayer(layer);
    return 1;
  });
}

int LpSetPixelsLock(CLvex40Doc *doc, BOOL on, BOOL withUndo) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  return LpoChange(doc, l, LP_STEP_PIXELS_LOCK, withUndo, FALSE, [&] {
    LAYEROPTIONS o = l->GetOptions();
    o.transparencyLock = on ? TRUE : FALSE;
    l->SetOptions(&o);
    return 1;
  });
}

int LpSetPositionLock(CLvex40Doc *doc, BOOL on, BOOL withUndo) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  return LpoChange(doc, l, LP_STEP_POSITION_LOCK, withUndo, FALSE, [&] {
    LAYEROPTIONS o = l->GetOptions();
    o.positionLock = on ? TRUE : FALSE;
    l->SetOptions(&o);
    return 1;
  });
}

int LpSetOpacity(CLvex40Doc *doc, int percent, BOOL withUndo) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return LpoChange(doc, l, LP_STEP_OPACITY, withUndo, FALSE, [&] {
    LAYEROPTIONS o = l->GetOptions();
    o.opacity = percent;
    l->SetOptions(&o);
    return 1;
  });
}

int LpBeginOpacityChange(CLvex40Doc *doc) {
  if (!doc || !doc->Layers()) return 0;
  if (doc->StepState().name == LayerStepName(LP_STEP_OPACITY_DRAG)) return 0;
  return doc->CreateBackup(LayerStepName(LP_STEP_OPACITY_DRAG));
}

int LpSetBlendMode(CLvex40Doc *doc, int mode) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (!l || mode < 0 || mode >= BLEND_MODE_COUNT) return 0;
  return LpoChange(doc, l, LP_STEP_BLEND, TRUE, FALSE, [&] {
    LAYEROPTIONS o = l->GetOptions();
    o.blendMode = mode;
    l->SetOptions(&o);
    return 1;
  });
}

int LpMoveLayerAbove(CLvex40Doc *doc, CLayer *layer, CLayer *ref) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !layer || layer == ref) return 0;
  const int from = m->GetLayerIndex(layer);
  const int refIndex = ref ? m->GetLayerIndex(ref) : -1;
  if (from < 0 || (ref && refIndex < 0)) return 0;
  const BOOL upwards = refIndex >= from;
  RECT refRect = ref ? ref->Rect() : RECT{0, 0, 0, 0};
  int ok = LpoChange(doc, layer, upwards ? LP_STEP_FORWARD : LP_STEP_BACKWARD, TRUE, FALSE, [&] {
    if (!m->DetachLayer(layer)) return 0;  // the stack's reference is ours now
    if (!m->InsertLayerAbove(ref, layer)) {
      // put back where it was
      CLayer *below = from > 0 ? m->GetLayerAt(from - 1) : nullptr;
      if (!m->InsertLayerAbove(below, layer)) layer->Release();
      return 0;
    }
    return 1;
  });
  if (ok && ref) doc->InvalidateImageRect(&refRect, FALSE, FALSE);
  return ok;
}

CLayer *LpAddNewLayer(CLvex40Doc *doc, const LAYEROPTIONS *options, BOOL fill, COLORREF background) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || !options || m->IsPaletted()) return nullptr;
  LAYEROPTIONS o = *options;
  CLayer *l = m->CreateLayer(&o, fill ? background : RGB(255, 255, 255), nullptr);
  if (!l) return nullptr;
  if (fill) {
    // a filled layer shows everything
    ZkWA2000::WA *mask = l->GetMask();
    if (mask) {
      RECT all = l->Rect();
      FillLayerMaskRect(l, &all, 255, 12);
      mask->Release();
    }
  }
  CLayer *active = m->GetActiveLayer();
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  if (!doc->CreateBackup(LayerStepName(LP_STEP_NEW))) {
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    l->Release();
    return nullptr;
  }
  if (!m->InsertLayerAbove(active, l)) {
    doc->RevertLastBackup();
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    l->Release();
    return nullptr;
  }
  doc->SetActiveLayer(l, FALSE, TRUE);
  doc->EndLayerChange(TRUE, FALSE, nullptr);
  doc->SetModifiedFlag(TRUE);
  RECT r = l->Rect();
  doc->InvalidateImageRect(&r, FALSE, FALSE);
  return l;
}

int LpSetMaskEnabled(CLvex40Doc *doc, BOOL enable) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (!l || !l->HasMask()) return 0;
  return LpoChange(doc, l, 0, FALSE, FALSE, [&] {
    l->SetMaskEnabled(enable);
    return 1;
  });
}

int LpAddLayerMask(CLvex40Doc *doc, BOOL reveal) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (!l || l->HasMask()) return 0;
  return LpoChange(doc, l, reveal ? LP_STEP_REVEAL_ALL : LP_STEP_HIDE_ALL, TRUE, FALSE, [&] {
    doc->LockLayers();
    int r = l->AddMask(reveal);
    doc->UnlockLayers();
    return r == 0 ? 1 : 0;
  });
}

int LpRemoveLayerMask(CLvex40Doc *doc, BOOL apply) {
  CLayer *l = doc ? doc->GetActiveLayer() : nullptr;
  if (!l || !l->HasMask()) return 0;
  return LpoChange(doc, l, LP_STEP_REMOVE_MASK, TRUE, FALSE, [&] {
    doc->LockLayers();
    int r = l->RemoveMask(apply);
    doc->UnlockLayers();
    return r == 0 ? 1 : 0;
  });
}

int LpFlattenImage(CLvex40Doc *doc) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m || m->GetLayerCount() == 0 || m->IsFlat()) return 0;
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  if (!doc->CreateBackup(LayerStepName(LP_STEP_FLATTEN))) {
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  int r = m->Flatten(255, 255, 255);
  if (r != 0) {
    doc->RevertLastBackup();
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  doc->EndLayerChange(TRUE, FALSE, nullptr);
  doc->ResetAllViews();
  doc->SetModifiedFlag(TRUE);
  RECT all{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  doc->InvalidateImageRect(&all, FALSE, FALSE);
  DocHost()->UpdateLayerPalette(doc);
  return 1;
}
