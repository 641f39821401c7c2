// The text tools' document side: a text layer placed at a clicked point (a text layer, or the
// temporary layer of a text selection), and its end: a text selection becomes the selection
// by the host's selection mode and its layer goes without an undo step.
#include <textlayer.h>

#include <set>

#include "docclip.h"

namespace {

int g_textToolMode = 0;              // 0 text layer, 1 text selection
std::set<uint64_t> g_textSelections;  // the unique ids of placed text-selection layers
int g_textFinishing = 0;
TextDialogOpener g_textDialogOpener = nullptr;

}  // namespace

void SetTextToolMode(int mode) { g_textToolMode = mode == 1 ? 1 : 0; }
int TextToolMode() { return g_textToolMode; }
BOOL IsTextSelectionLayer(const CLayer *l) { return l && g_textSelections.count(l->UniqueId()) != 0; }
void SetTextDialogOpener(TextDialogOpener opener) { g_textDialogOpener = opener; }

CLayer *PlaceTextLayer(CLvex40Doc *doc, const POINT *imagePoint) {
  if (!doc || !imagePoint || !doc->Layers()) return nullptr;
  const int type = doc->Layers()->PixelType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return nullptr;
  CLayerText *l = nullptr;
  try {
    l = new CLayerText(type);
  } catch (...) {
    return nullptr;
  }
  // the box hangs below the click: its upper edge (the rectangle's bottom) is the clicked row
  const RECT r = l->Rect();
  l->Offset(imagePoint->x, imagePoint->y - (r.bottom - r.top));
  if (g_textDialogOpener) g_textDialogOpener(doc, l);  // the program's Text window
  const int selection = g_textToolMode;
  if (selection) g_textSelections.insert(l->UniqueId());
  g_textToolMode = 0;
  const int ok = doc->InsertLayer(doc->GetActiveLayer(), l, TRUE, FALSE, selection ? FALSE : TRUE);
  if (!ok) g_textSelections.erase(l->UniqueId());
  l->Release();
  return ok ? l : nullptr;
}

void FinishTextLayer(CLvex40Doc *doc, CLayer **layer) {
  if (!doc || !layer || !*layer || !(*layer)->IsText() || g_textFinishing) return;
  ++g_textFinishing;
  CLayer *l = *layer;
  l->AddRef();
  if (g_textSelections.erase(l->UniqueId())) {
    POINT o{};
    ZkWA2000::WA *mask = l->GetMask(&o);
    FRAGMENT *f = mask ? CreateMaskCopyWA(mask, l->MaskRect().left, l->MaskRect().top) : nullptr;
    if (mask) mask->Release();
    if (f) {
      FRAGMENT *sel = doc->GetSelection();
      const int mode = DocHost()->SelectionMode();
      FRAGMENT *result = nullptr;
      if (!sel || (mode != 2 && mode != 3)) {
        result = f;
        ShareFragment(result);
      } else {
        result = CombineWithSelection(sel, f, mode == 2 ? FRGC_ADD : FRGC_SUBTRACT);
      }
      if (sel) DeleteFragment(sel);
      if (result) {
        doc->SetSelection(result, TRUE);
        DocHost()->UpdateGlobalSelection();
        DeleteFragment(result);
        DocHost()->HideSelectionEdges();  // the letters' shape is selected without its outline
      }
      DeleteFragment(f);
    }
    doc->DeleteLayer(l, FALSE, TRUE);
  } else {
    doc->SetModifiedFlag(TRUE);
  }
  l->Release();
  *layer = nullptr;
  --g_textFinishing;
}

void DiscardTextSelectionLayer(CLvex40Doc *doc, CLayer *l) {
  if (!doc || !l || !g_textSelections.erase(l->UniqueId())) return;
  // the layer in the stack now: the one placed, or its copy an undo brought back
  CLayer *in = doc->Layers() ? doc->Layers()->FindLayerById(l->UniqueId()) : nullptr;
  if (in) doc->DeleteLayer(in, FALSE, TRUE);
}
