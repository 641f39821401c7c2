// Alignment: Align Linked and Distribute Linked move the active layer's link group relative
// to the active layer or to each other; Align in canvas moves the active layer (and its
// linked layers) to an edge or the centre of the image.
#include <cstdio>

#include "docrecord.h"
#include "lvex40doc.h"

namespace {
// The command names of the kinds 0 to 5 for the message.
const UINT kAlignNames[6] = {10120, 10122, 10121, 10117, 10119, 10118};
bool daEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

void ShowNoOpaquePixelsMessage(CLayer *l, UINT commandNameId) {
  char text[1400];
  snprintf(text, sizeof text, DocText(10116), DocText(commandNameId), l ? static_cast<const char *>(l->GetName()) : "");
  DocHost()->ShowMessageBox(text, DocText(375), MB_OK | MB_ICONERROR);
}

// Align or Distribute Linked: one step, taken back when the stack refuses.
static int DaLinkedMove(CLvex40Doc *doc, CLayersManager *layers, int kind, UINT stepId,
                        int (CLayersManager::*move)(CLayer *, int)) {
  CLayer *a = doc->GetActiveLayer();
  if (!a) return 0;
  // an unlinked layer has no group to move (link id 0 would take in every unlinked layer)
  if (kind >= 0 && kind <= 5 && !a->LinkGroup()) return 1;
  BOOL recorded = doc->CreateBackup(stepId);
  int r = kind >= 0 && kind <= 5 ? (layers->*move)(a, kind) : 1;
  if (r != 0) {
    if (recorded) doc->RevertLastBackup();
    return 0;
  }
  doc->InvalidateImageRect(nullptr, 1, 0);
  doc->SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::AlignLinkedLayers(int kind) {
  return DaLinkedMove(this, m_layers, kind, 152, &CLayersManager::AlignLinked);
}

int CLvex40Doc::DistributeLinkedLayers(int kind) {
  return DaLinkedMove(this, m_layers, kind, 153, &CLayersManager::DistributeLinked);
}

// A layer with no pixel at 50 % or more has no content rectangle to align: nothing moves,
// the message says so and no step is recorded.
int CLvex40Doc::AlignLayerInCanvas(int kind) {
  CLayer *a = GetActiveLayer();
  if (kind < 0 || kind > 5 || !a) return 0;
  LockLayers();
  int W = m_layers->Width(), H = m_layers->Height();
  RECT R;
  a->GetContentBounds(&R, 128);
  if (daEmpty(R)) {
    UnlockLayers();
    ShowNoOpaquePixelsMessage(a, kAlignNames[kind]);
    return 0;
  }
  CreateBackup(10443);
  int dx = 0, dy = 0;
  switch (kind) {
    case 0: dy = H - R.bottom; break;
    case 1: dy = (H - R.top - R.bottom) / 2; break;
    case 2: dy = -R.top; break;
    case 3: dx = -R.left; break;
    case 4: dx = (W - R.right - R.left) / 2; break;
    case 5: dx = W - R.right; break;
  }
  a->Offset(dx, dy);
  if (WORD id = a->LinkGroup())
    for (int i = 0; i < m_layers->GetLayerCount(); ++i) {
      CLayer *l = m_layers->GetLayerAt(i);
      if (l != a && l->LinkGroup() == id) l->Offset(dx, dy);
    }
  UnlockLayers();
  InvalidateImageRect(nullptr, 1, 0);
  SetModifiedFlag(TRUE);
  return 1;
}

void CLvex40Doc::OnAlignLinked(UINT id) {
  int kind = int(id) - 32848;
  if (kind < 0 || kind > 5 || !GetActiveLayer()) return;
  RecordAlignLayer(kind);
  if (!AlignLinkedLayers(kind)) ShowNoOpaquePixelsMessage(GetActiveLayer(), kAlignNames[kind]);
}

void CLvex40Doc::OnDistributeLinked(UINT id) {
  int kind = int(id) - 32854;
  if (kind < 0 || kind > 5 || !GetActiveLayer()) return;
  RecordDistributeLayer(kind);
  if (!DistributeLinkedLayers(kind)) ShowNoOpaquePixelsMessage(GetActiveLayer(), kAlignNames[kind]);
}

void CLvex40Doc::OnAlignInCanvas(UINT id) {
  // 33070 top, 33071 bottom, 33072 left, 33073 right, 33074 horizontal centre, 33075 vertical
  static const int kinds[6] = {0, 2, 3, 5, 4, 1};
  if (id < 33070 || id > 33075) return;
  AlignLayerInCanvas(kinds[id - 33070]);
}
