// The selection as a mask and the layer stacks the copy commands put on the clipboard.
#include <smoothedge.h>

#include "lvex40doc.h"

using ZkWA2000::WA;

// A selection of type 7 counts as none. The mask covers just the bounding rectangle of the
// smoothed selection, and null comes back when that rectangle is empty or a step fails. The smooth
// fragment is freed here; a returned mask is for the caller to delete.
FRAGMENT *CLvex40Doc::SelectionToMask() {
  FRAGMENT *sel = m_paint.selection;
  if (!sel || GetFragmentType(sel) == 7) return nullptr;
  DocHost()->WaitCursor(TRUE);
  FRAGMENT *smooth = GetSmoothMask(sel);
  FRAGMENT *mask = nullptr;
  LVRECT r;
  if (smooth && GetFragmentBoundRect(smooth, &r) && r.width > 0 && r.height > 0) {
    mask = CreateEmptyMask(&r);
    if (mask && !PutFragmentToMask(mask, smooth, 14)) {
      DeleteFragment(mask);
      mask = nullptr;
    }
  }
  if (smooth) DeleteFragment(smooth);
  DocHost()->WaitCursor(FALSE);
  return mask;
}

namespace {

// A copy of the layer out of its group, moved by (-dx, -dy).
CLayer *LooseCopy(CLayer *l, int dx, int dy) {
  // The clipping flag is cleared because the layer leaves the base it was grouped onto. The caller
  // releases the copy.
  CLayer *c = new CLayer(*l);
  c->SetClipping(FALSE);
  c->Offset(-dx, -dy);
  return c;
}

}  // namespace

// The caller releases the result; null means there was nothing to copy or an exception was caught.
// Where merged is set, the active layer alone is taken.
CLayersManager *CLvex40Doc::BuildTransferLayers(BOOL allVisible, FRAGMENT *selectionMask, BOOL cut, BOOL merged) {
  (void)cut;  // cutting the source is the caller's step (it records its own undo step)
  if (!m_hasLayers || !m_layers) return nullptr;
  CLayersManager *m = m_layers;
  RECT bounds{0, 0, m->Width(), m->Height()};
  LVRECT lb;
  bool withSel = selectionMask && GetFragmentType(selectionMask) != 7 && GetFragmentBoundRect(selectionMask, &lb) &&
                 lb.width > 0 && lb.height > 0;
  // An inverted selection keeps the whole canvas as bounds. A plain one at (10, 20) sized 30 x 40
  // gives 10, 20, 40, 60, so the result is a 30 x 40 stack whose layers move by (-10, -20).
  if (withSel && !IsFrgInverted(selectionMask)) bounds = RECT{lb.x, lb.y, lb.x + lb.width, lb.y + lb.height};
  CLayersManager *out = nullptr;
  try {
    CLayer *active = m->GetActiveLayer();
    if (m->IsPaletted()) {
      // the whole active layer; the selection does not apply
      if (!active) return nullptr;
      CLayer *c = new CLayer(*active);
      out = new CLayersManager(static_cast<CLayersDocument *>(nullptr), c);
      c->Release();
      return out;
    }
    if (allVisible && !merged) {
      bool any = false;
      for (int i = 0; i < m->GetLayerCount(); ++i) any = any || m->GetLayerAt(i)->IsVisible();
      if (!any) return nullptr;
    }
    UpdateComposite(FALSE);
    if (!withSel) {
      if (merged) {
        if (!active) return nullptr;
        CLayer *c = LooseCopy(active, 0, 0);
        out = new CLayersManager(static_cast<CLayersDocument *>(nullptr), c);
        c->Release();
        return out;
      }
      out = new CLayersManager(m);
      out->SetDocument(nullptr);
      if (allVisible) {
        // without hidden layers (a layer grouped onto a hidden base goes with it)
        bool baseHidden = false;
        std::vector<CLayer *> drop;
        for (int i = 0; i < out->GetLayerCount(); ++i) {
          CLayer *l = out->GetLayerAt(i);
          // Only an unclipped layer changes baseHidden, so a visible clipped layer above a hidden
          // base is dropped along with it.
          if (!l->Clipping()) baseHidden = !l->IsVisible();
          if (!l->IsVisible() || (l->Clipping() && baseHidden)) drop.push_back(l);
        }
        if (drop.size() >= size_t(out->GetLayerCount())) {
          out->Release();
          return nullptr;
        }
        // Deleting waits until the scan is over, since removing a layer inside that loop would
        // shift the indexes still to be visited.
        for (CLayer *l : drop) out->DeleteLayer(l);
      }
      RECT all{0, 0, out->Width(), out->Height()};
      out->ComposeRect(&all);
      return out;
    }
    // with a selection: each layer cut to it, moved by minus the bounds' corner
    const int dx = bounds.left, dy = bounds.top;
    std::vector<CLayer *> list;
    if (merged) {
      if (active) list.push_back(active);
    } else {
      bool baseTaken = false;
      for (int i = 0; i < m->GetLayerCount(); ++i) {
        CLayer *l = m->GetLayerAt(i);
        bool take = !allVisible || l->IsVisible();
        // A clipped layer follows the last unclipped one: of a visible base, a hidden clipped
        // layer and a visible clipped layer, the first and third are taken.
        if (l->Clipping()) take = take && baseTaken;
        else baseTaken = take;
        if (take) list.push_back(l);
      }
    }
    out = new CLayersManager(m->PixelType(), nullptr, bounds.right - bounds.left, bounds.bottom - bounds.top,
                             m->Resolution(), 0, TRUE);
    for (CLayer *l : list) {
      LockLayers();
      CLayer *piece = l->CreateFromFragment(selectionMask, FALSE);
      UnlockLayers();
      if (!piece) continue;
      if (merged) piece->SetClipping(FALSE);
      piece->Offset(-dx, -dy);
      out->AddLayer(piece);
      piece->Release();
    }
    // When no layer gave a piece, the empty stack is released and the caller gets null.
    if (out->GetLayerCount() == 0) {
      out->Release();
      return nullptr;
    }
    out->SetActiveLayerAt(out->GetLayerCount() - 1);
    RECT all{0, 0, out->Width(), out->Height()};
    out->ComposeRect(&all);
    return out;
  } catch (...) {
    if (out) out->Release();
    return nullptr;
  }
}
