// The active layer's mask: added revealing or hiding everything, built from the selection,
// removed with or without applying it, enabled or disabled; the menu commands.
#include <algorithm>

#include <smoothedge.h>

#include "doccmdhost.h"
#include "docrecord.h"
#include "lvex40doc.h"

using ZkWA2000::WA;

namespace {
// The two handlers compare only with the reveal ids, so an id routed to them that is not a reveal
// id counts as hiding.
enum : UINT {
  WM_LV_MASKADDED = 0x4E2,  // to the active image window: a mask added (lParam the index)
  ID_DM_REVEALALL = 32839,
  ID_DM_HIDEALL = 32840,
  ID_DM_REVEALSEL = 32841,
  ID_DM_HIDESEL = 32842,
};

// Rectangles here are half open, and an inverted one counts as empty too; the bands further down
// rely on that when the selection reaches past the layer.
bool dmEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// 0x4E2 to the active image window while this document is its document.
void dmMaskMessage(CLvex40Doc *d, CLayer *l, WPARAM wp) {
  if (DocHost()->ActiveDocument() != d) return;
  if (HWND w = DocHost()->ActiveImageWindow()) DocHost()->SendToWindow(w, WM_LV_MASKADDED, wp, d->Layers()->GetLayerIndex(l));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// the mask arithmetic

int ApplyEmptySelectionToLayerMask(CLayer *l, BOOL hide) {
  // An empty selection acts as if the whole layer were selected: revealing succeeds without
  // touching the layer, and hiding leaves a mask of zeros, either newly added or filled over the
  // old one.
  if (!l) return 0;
  if (!hide) return 1;
  if (!l->HasMask()) return l->AddMask(FALSE) == 0;
  RECT all = l->MaskRect();
  // The mask is fetched only to make sure it can be had; the fill goes through the layer, so the
  // reference is given back at once.
  WA *m = l->GetMask();
  if (!m) return 0;
  m->Release();
  FillLayerMaskRect(l, &all, 0, 12);
  return 1;
}

// Multiplies the selection into the layer's mask, adding a fully revealing mask first if there is
// none. Pixels outside the selection's smooth mask are filled in bands, pixels inside it are
// scaled one by one. Returns 1 on success and 0 on failure; f stays with the caller.
int ApplySelectionToLayerMask(CLvex40Doc *, CLayer *l, FRAGMENT *f, BOOL hide) {
  if (!f || !l) return 0;
  if (GetFragmentType(f) == FRGT_EMPTY) return ApplyEmptySelectionToLayerMask(l, hide);
  BOOL inverted = IsFrgInverted(f) ? TRUE : FALSE;
  RECT L = l->Rect();
  BOOL made = FALSE;
  if (!l->HasMask()) {
    if (l->AddMask(TRUE) != 0) return 0;
    // Remembers that the mask is ours, so that a selection that cannot be rendered takes it away
    // again and leaves a layer that had no mask without one.
    made = TRUE;
  }
  FRAGMENT *sm = GetSmoothMask(f);
  LVRECT sr;
  if (!sm || !GetMaskRect(sm, &sr)) {
    if (sm) DeleteFragment(sm);
    if (made) l->RemoveMask(FALSE);
    return 0;
  }
  // From origin and size to edges, right and bottom exclusive: x 10 and width 5 give left 10 and
  // right 15.
  RECT S{sr.x, sr.y, sr.x + sr.width, sr.y + sr.height};
  // The smooth mask does not cover what lies outside S, so its value follows from the two flags:
  // revealing a plain selection or hiding an inverted one gives 0 outside, the other two cases
  // give 255.
  BOOL keepOutside = hide ? !inverted : inverted;
  BYTE outside = keepOutside ? 255 : 0;
  RECT I;
  if (!IntersectRect(&I, &L, &S)) {
    if (!made) FillLayerMaskRect(l, &L, outside, 8);
  } else {
    // Four bands that cover L without S and do not overlap, as the side bands keep to the rows of
    // S. With L {0,0,100,100} and S {20,30,60,70} they are {0,70,100,100}, {0,30,20,70},
    // {60,30,100,70} and {0,0,100,30}. Where S reaches past L a band comes out inverted and is
    // skipped.
    RECT bands[4] = {
        {L.left, S.bottom, L.right, L.bottom},                                                   // above
        {L.left, std::max(L.top, S.top), S.left, std::min(L.bottom, S.bottom)},                  // left
        {S.right, std::max(L.top, S.top), L.right, std::min(L.bottom, S.bottom)},                // right
        {L.left, L.top, L.right, S.top},                                                         // below
    };
    for (const RECT &b : bands)
      if (!dmEmpty(b)) FillLayerMaskRect(l, &b, outside, 8);
  }
  int ok = 1;
  if (!dmEmpty(I)) {
    POINT at{0, 0};
    WA *m = l->GetMask(&at);
    WA *s = GetMaskWA(sm);
    if (!m || !s) {
      ok = 0;
    } else {
      // The mask is placed by its own origin. Clipping to J keeps the column and row offsets below
      // inside both the mask and the smooth mask.
      RECT mr{at.x, at.y, at.x + m->GetW(), at.y + m->GetH()}, J;
      if (IntersectRect(&J, &I, &mr)) {
        // The exact opposite of keepOutside, so the selection's edge always separates a kept side
        // from a hidden one.
        BOOL keepInside = hide ? inverted : !inverted;
        // Both accesses live only in this block and end before the work areas are released below.
        ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> ma = m->GetAccess();
        ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> sa = s->GetReadAccess();
        for (int y = J.top; y < J.bottom; ++y) {
          BYTE *mrow = ma->GetWriteRow(y - mr.top);
          const BYTE *srow = sa->GetReadRow(y - S.top);
          for (int x = J.left; x < J.right; ++x) {
            unsigned mv = mrow[x - mr.left], sv = srow[x - S.left];
            // Scaling lets a pixel that was already hidden stay hidden. With mv 200 and sv 128 the
            // kept side gives 200 * 128 / 255 = 100, the other 200 * 127 / 255 = 99.
            mrow[x - mr.left] = BYTE(keepInside ? mv * sv / 255 : mv * (255 - sv) / 255);
          }
        }
      }
    }
    if (m) m->Release();
    if (s) s->Release();
  }
  DeleteFragment(sm);
  return ok;
}

// ---------------------------------------------------------------------------------------
// operations

int CLvex40Doc::AddLayerMask(BOOL reveal) {
  CLayer *a = GetActiveLayer();
  if (!a || a->HasMask()) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  // Read before the mask exists, because SendFlatStateIfChanged compares the state after the
  // change with it.
  int wasFlat = m_layers->IsFlat();
  BOOL recorded = CreateBackup(reveal ? 119 : 118);
  DocHost()->WaitCursor(TRUE);
  LockLayers();
  int r = a->AddMask(reveal ? TRUE : FALSE);
  UnlockLayers();
  int result = 0;
  if (r != 0) {
    // Reverts only when CreateBackup recorded a step; otherwise this would undo an earlier,
    // unrelated one.
    if (recorded) RevertLastBackup();
  } else {
    dmMaskMessage(this, a, reveal ? 1 : 0);
    SendFlatStateIfChanged(wasFlat);
    RECT rc = a->Rect();
    InvalidateImageRect(&rc, 1, 0);
    RefreshPalettes();
    SetModifiedFlag(TRUE);
    result = 1;
  }
  DocHost()->WaitCursor(FALSE);
  EndLayerChange(TRUE, FALSE, nullptr);
  return result;
}

// The command form: it records the command and then runs it. AddLayerMask itself does not record,
// so it can be called without leaving a trace there.
int CLvex40Doc::AddLayerMaskCmd(BOOL reveal) {
  RecordAddLayerMask(reveal ? 1 : 0);
  return AddLayerMask(reveal);
}

// Unlike AddLayerMask this accepts a layer that already has a mask; the selection is then
// multiplied into it. Paletted images are refused before anything is backed up.
int CLvex40Doc::NewLayerMask(BOOL reveal, FRAGMENT *f) {
  CLayer *a = GetActiveLayer();
  if (!a || m_layers->IsPaletted()) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  BOOL recorded = CreateBackup(156);
  DocHost()->WaitCursor(TRUE);
  LockLayers();
  BOOL hadMask = a->HasMask();
  int ok = ApplySelectionToLayerMask(this, a, f, !reveal);
  UnlockLayers();
  DocHost()->WaitCursor(FALSE);
  if (!ok) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  // The message announces a new mask, so a layer that had one before does not send it again.
  if (!hadMask) dmMaskMessage(this, a, 1);
  SendFlatStateIfChanged(wasFlat);
  DocHost()->UpdateLayerPalette(this);
  RECT rc = a->Rect();
  InvalidateImageRect(&rc, 1, 0);
  SetModifiedFlag(TRUE);
  EndLayerChange(TRUE, FALSE, nullptr);
  return 1;
}

// Returns 1 when the dialog is confirmed. *apply is written only then, so on cancel the caller's
// value stands.
int CLvex40Doc::RemoveLayerMaskDialog(int *apply) {
  int a = 0;
  int r = DocCommandHost()->RemoveLayerMaskDialog(&a);
  if (r && apply) *apply = a;
  return r ? 1 : 0;
}

int CLvex40Doc::RemoveLayerMask(BOOL apply) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  BOOL recorded = CreateBackup(133);
  DocHost()->WaitCursor(TRUE);
  // Mode 2 is left while the mask still exists, and before the layers are locked for its removal.
  if (m_editMode == 2) LeaveMaskMode(TRUE);
  LockLayers();
  int r = a->RemoveMask(apply ? TRUE : FALSE);
  UnlockLayers();
  int result = 0;
  if (r != 0) {
    if (recorded) RevertLastBackup();
  } else {
    dmMaskMessage(this, a, 0);
    SendFlatStateIfChanged(wasFlat);
    RECT rc = a->Rect();
    InvalidateImageRect(&rc, 1, 0);
    RefreshPalettes();
    SetModifiedFlag(TRUE);
    result = 1;
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  DocHost()->WaitCursor(FALSE);
  return result;
}

int CLvex40Doc::RemoveLayerMaskCmd(BOOL apply) {
  RecordRemoveLayerMask(apply ? 1 : 0);
  return RemoveLayerMask(apply);
}

// Enabling or disabling records a step named by the command's menu text, so that undoing
// the step before it does not also flip the mask back.
int CLvex40Doc::SetLayerMaskEnabled(BOOL enable) {
  CLayer *a = GetActiveLayer();
  if (!a || !a->HasMask()) return 0;
  BOOL enabled = (a->MaskFlags() & MASKF_DISABLED) ? FALSE : TRUE;
  // Both sides are brought to TRUE or FALSE first, since enable may be any nonzero value, such as
  // the flag bit OnEnableLayerMask passes. A mask already in the wanted state counts as success
  // and leaves no undo step.
  if ((enable ? TRUE : FALSE) == enabled) return 1;
  CreateBackup(enable ? 10069 : 10115);
  a->SetMaskEnabled(enable ? TRUE : FALSE);
  RECT rc = a->Rect();
  InvalidateImageRect(&rc, 1, 0);
  RefreshPalettes();
  SetModifiedFlag(TRUE);
  return 1;
}

// ---------------------------------------------------------------------------------------
// menu commands

void CLvex40Doc::OnAddLayerMask(UINT id) { AddLayerMaskCmd(id == ID_DM_REVEALALL); }
void CLvex40Doc::OnUpdateAddLayerMask(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  ui->Enable(a && !a->HasMask());
}

// The selection fetched here is this handler's own reference; it serves both the record and the
// operation and is deleted last.
void CLvex40Doc::OnMaskFromSelection(UINT id) {
  FRAGMENT *sel = GetViewSelection();
  if (!sel) return;
  BOOL reveal = id == ID_DM_REVEALSEL;
  RecordAddLayerMaskWithSelection(sel, reveal ? 1 : 0);
  NewLayerMask(reveal, sel);
  DeleteFragment(sel);
}
void CLvex40Doc::OnUpdateMaskFromSelection(CCmdUI *ui) {
  ui->Enable(HasViewSelection() && m_layers && !m_layers->IsPaletted());
}

void CLvex40Doc::OnRemoveLayerMask() {
  int apply = 0;
  if (!RemoveLayerMaskDialog(&apply)) return;
  RemoveLayerMaskCmd(apply);
}
void CLvex40Doc::OnUpdateRemoveLayerMask(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  ui->Enable(a && a->HasMask() && !a->IsText() && DocHost()->CommandAllowed(ui->m_nID));
}

void CLvex40Doc::OnEnableLayerMask() {
  CLayer *a = GetActiveLayer();
  if (!a || !a->HasMask()) return;
  // The bit is both the test and the new state: set means the mask is disabled and gets enabled,
  // clear passes 0 and disables it.
  int disabledBit = a->MaskFlags() & MASKF_DISABLED;
  RecordEnableLayerMask(disabledBit);
  SetLayerMaskEnabled(disabledBit);
}
void CLvex40Doc::OnUpdateEnableLayerMask(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  // Without a layer or a mask the item shows the text for enabling and is greyed below.
  BOOL disabled = !a || !a->HasMask() || (a->MaskFlags() & MASKF_DISABLED);
  ui->SetText(DocText(disabled ? 10069 : 10115));
  ui->Enable(a && a->HasMask() && !a->GetOptions().hideLayerChannels && DocHost()->CommandAllowed(ui->m_nID));
}
