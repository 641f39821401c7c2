// The layer stack commands of the document: Flatten, the merges, Group and Ungroup, the
// Arrange moves, Delete, New Layer (from options, from the dialog, from the selection by
// copy or by cut) and Duplicate Layer; the link-id rule for pasted layers.
#include <cstdio>
#include <cstring>

#include "doccmdhost.h"
#include "doctransform.h"
#include "docrecord.h"
#include "lvex40doc.h"
#include "layernames.h"
#include "textlayer.h"

#include <smoothedge.h>

using ZkWA2000::WA;

namespace {
// Runs the commands that restructure the layer stack, along with their menu handlers and enabling
// rules. A handler typically writes the script statement and then calls a command that records an
// undo step, changes the stack through CLayersManager, and refreshes palettes and views. Commands
// that can fail partway keep CreateBackup's result and revert only a step they recorded
// themselves, and they must balance BeginLayerChange with EndLayerChange on each way out. The
// inner merges return 0 for done, 1 for nothing to merge and 16 for failure, which the outer
// commands turn into 1 or 0.
enum : UINT {
  ID_DL_DUPLICATE = 32803,
  ID_DL_DELETE = 32804,
  ID_DL_GROUP = 32828,
  ID_DL_UNGROUP = 32829,
  ID_DL_MERGE = 32830,
  ID_DL_MERGEVISIBLE = 32831,
  ID_DL_FLATTEN = 32832,
  ID_DL_NEWLAYER = 32836,
  ID_DL_VIACOPY = 32837,
  ID_DL_VIACUT = 32838,
  ID_DL_TOFRONT = 32844,
  ID_DL_FORWARD = 32845,
  ID_DL_BACKWARD = 32846,
  ID_DL_TOBACK = 32847,
};

// Right and bottom are exclusive, so equal edges already mean empty, as do reversed ones.
bool dlEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// An error box with the caption "Lumivex 5.0 PRO Error".
void dlErrorBox(UINT textId, const char *a, const char *b) {
  char text[1400];
  // The text is itself the format string. Null arguments become empty strings, since printing a
  // null through %s is undefined, and a text that uses only one of them ignores the other.
  snprintf(text, sizeof text, DocText(textId), a ? a : "", b ? b : "");
  DocHost()->ShowMessageBox(text, DocText(369), MB_OK | MB_ICONERROR);
}

// The selection as a mask fragment limited to the rectangle: its smoothed edge, or its plain
// coverage; a mask fragment given is shared as it is. One reference for the caller.
FRAGMENT *dlSelectionMask(FRAGMENT *f, const RECT &limit, BOOL smooth) {
  // RECT holds edges and LVRECT holds a corner and a size, hence the subtractions here and the
  // additions further down.
  LVRECT lr{limit.left, limit.top, limit.right - limit.left, limit.bottom - limit.top};
  if (lr.width <= 0 || lr.height <= 0) return nullptr;
  if (!smooth) {
    if (GetFragmentType(f) == FRGT_MASK) {
      ShareFragment(f);
      return f;
    }
    return CreateMaskIndirect(f, &lr);
  }
  FRAGMENT *sm = GetSmoothMask(f);
  if (!sm) return nullptr;
  // a plain selection: the mask covers no more than its bounds
  LVRECT sb;
  // An inverted selection reaches beyond its edge's bounds, so it keeps the whole limit. Otherwise
  // a limit of 0 to 100 and bounds of 40 to 70 give x = 40 and width = 30, which spares a
  // needlessly large mask.
  if (!IsFrgInverted(f) && GetFragmentBoundRect(sm, &sb)) {
    RECT a{sb.x, sb.y, sb.x + sb.width, sb.y + sb.height}, both;
    if (IntersectRect(&both, &a, &limit))
      lr = LVRECT{both.left, both.top, both.right - both.left, both.bottom - both.top};
  }
  FRAGMENT *mask = CreateEmptyMask(&lr);
  if (mask && !PutFragmentToMask(mask, sm, 14)) {
    DeleteFragment(mask);
    mask = nullptr;
  }
  // The smoothed fragment was made here and is deleted whether or not the mask could be filled.
  DeleteFragment(sm);
  return mask;
}

// Whether any byte of the layer's mask is non-zero (a layer without a mask: true).
bool dlMaskShowsAnything(CLayer *l) {
  if (!l->HasMask()) return true;
  WA *m = l->GetMask();
  if (!m) return false;
  bool any = false;
  {
    // The access object lives in its own block so that it is gone before the mask is released
    // below.
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m->GetReadAccess();
    for (int y = 0; y < m->GetH() && !any; ++y) {
      const BYTE *row = a->GetReadRow(y);
      for (int x = 0; x < m->GetW(); ++x)
        if (row[x]) {
          any = true;
          break;
        }
    }
  }
  m->Release();
  return any;
}

// Every mask byte of the layer set to 0.
void dlClearMask(CLayer *l) {
  RECT all = l->MaskRect();
  FillLayerMaskRect(l, &all, 0, 12);
}

// Both must hold: the document's state allows the command, and the host allows its id at this
// moment.
void dlEnable(CCmdUI *ui, BOOL on) { ui->Enable(on && DocHost()->CommandAllowed(ui->m_nID)); }
}  // namespace

// The caller reads wasFlat before it changes the stack and calls this afterwards. Both values are
// reduced to yes or no before comparing, so two different non-zero answers do not count as a
// change.
void CLvex40Doc::SendFlatStateIfChanged(int wasFlat) {
  if (!m_layers || (wasFlat != 0) == (m_layers->IsFlat() != 0)) return;
  if (HWND w = ActiveWindowIfActive())
    DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m_layers->IsFlat() ? 1 : 0, reinterpret_cast<LPARAM>(w));
}

// ---------------------------------------------------------------------------------------
// flatten

int CLvex40Doc::FlattenLayers() {
  if (!m_layers || m_layers->IsPaletted() || m_layers->IsFlat()) return 1;
  // This pair sits inside the one FlattenImage opens, so the calls nest.
  BeginLayerChange(TRUE, FALSE, nullptr);
  UpdateComposite(TRUE);
  int r = m_layers->Flatten(255, 255, 255);
  EndLayerChange(TRUE, FALSE, nullptr);
  return r == 0 ? 0 : 16;
}

// Returns 1 also when there is nothing to flatten; 0 is kept for a failure, which OnFlattenImage
// reports.
int CLvex40Doc::FlattenImage() {
  if (!m_hasLayers || !m_layers || m_layers->GetLayerCount() == 0 || m_layers->IsFlat()) return 1;
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(111);
  int r = FlattenLayers();
  if (r == 16) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  LeaveMaskMode(FALSE);
  NotifyViewsEditWA();
  NotifyViewsActiveLayer();
  if (HWND w = ActiveWindowIfActive()) DocHost()->SendToWindow(w, WM_LV_FLATSTATE, 1, reinterpret_cast<LPARAM>(w));
  EndLayerChange(TRUE, FALSE, nullptr);
  InvalidateImageRect(nullptr, 1, 0);
  RefreshPalettes();
  SetModifiedFlag(TRUE);
  return 1;
}

void CLvex40Doc::OnFlattenImage() {
  if (!m_hasLayers || !m_layers || m_layers->GetLayerCount() == 0 || m_layers->IsFlat()) return;
  bool hidden = false;
  for (int i = 0; i < m_layers->GetLayerCount(); ++i) hidden |= !m_layers->GetLayerAt(i)->IsVisible();
  // The question comes before the script statement, so a cancelled command is not recorded.
  if (hidden && DocHost()->ShowMessageBox(DocText(10073), DocText(375), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
  RecordFlattenImage();
  if (!FlattenImage()) DocHost()->ReportError(16, __LINE__, nullptr);
}
void CLvex40Doc::OnUpdateFlatten(CCmdUI *ui) { dlEnable(ui, m_hasLayers && m_layers && !m_layers->IsFlat()); }

// ---------------------------------------------------------------------------------------
// merges

int GetMergeKind(CLayersManager *m) {
  // Answers 0 for no merge, 1 for the linked layers, 2 for merging down and 3 for a clipping
  // group. Links are tested first, so a linked active layer never yields 2 or 3.
  if (!m || m->GetLayerCount() < 2) return 0;
  CLayer *a = m->GetActiveLayer();
  if (!a || !a->GetOptions().visible) return 0;
  if (WORD id = a->LinkGroup()) {
    // every grouped layer agrees with its base: both linked with the active layer or neither
    bool baseLinked = false;
    // Runs from the bottom up, so baseLinked describes the last ungrouped layer passed. With an
    // unlinked base and a linked layer grouped on it, the values differ and the answer is 0.
    for (int i = 0; i < m->GetLayerCount(); ++i) {
      CLayer *l = m->GetLayerAt(i);
      bool linked = l->LinkGroup() == id;
      if (!l->Clipping())
        baseLinked = linked;
      else if (linked != baseLinked)
        return 0;
    }
    return 1;
  }
  CLayer *above = m->GetLayerAbove(a);
  // The active layer is the base of a group when it is ungrouped itself and the layer above it is
  // grouped.
  if (!a->Clipping() && above && above->Clipping() && a->IsVisible()) return 3;
  CLayer *b = m->GetLayerBelow(a);
  if (!b || !b->IsVisible()) return 0;
  // An ungrouped layer does not merge into a grouped one below it, since that one belongs to
  // another group. Two grouped neighbours fall through to 2.
  if (!a->Clipping()) return b->Clipping() ? 0 : 2;
  return 2;
}

namespace {
// The shared part of the inner merges: the merged layer of the list (named after the active
// layer) goes above `above` with the grouped flag `clipping`, becomes the active layer, and
// the listed layers leave the stack; all under the layer lock. 0 done, 16 failed; *merged is
// the new layer.
int dlMergeList(CLvex40Doc *d, const std::vector<CLayer *> &list, CLayer *above, BOOL clipping, CLayer **merged,
                const std::vector<CLayer *> *restoreGrouped = nullptr) {
  CLayersManager *m = d->Layers();
  d->LockLayers();
  CLayer *n = m->MergeLayerList(list, m->GetActiveLayer() ? m->GetActiveLayer()->GetName() : "", FALSE, nullptr);
  // The grouped flags are put back before the result is tested, so a failed merge restores them
  // too.
  if (restoreGrouped)
    for (CLayer *l : *restoreGrouped) l->SetClipping(TRUE);
  if (!n) {
    d->UnlockLayers();
    return 16;
  }
  // The insertion comes before the deletions because `above` is itself one of the listed layers
  // and must still be in the stack. On success the stack takes over the reference to n; on failure
  // it is released here.
  if (!m->InsertLayerAbove(above, n)) {
    n->Release();
    d->UnlockLayers();
    return 16;
  }
  // Set after the insertion, so that the flag asked for is the one that remains.
  n->SetClipping(clipping);
  m->SetActiveLayer(n);
  // the listed layers are not the active one now: they leave without ungrouping others
  for (CLayer *l : list) m->DeleteLayer(l);
  d->UnlockLayers();
  *merged = n;
  return 0;
}
}  // namespace

int CLvex40Doc::MergeLinkedLayers() {
  if (!m_layers || m_layers->IsPaletted()) return 1;
  CLayer *a = GetActiveLayer();
  if (!a || !a->LinkGroup()) return 1;
  std::vector<CLayer *> list;
  for (int i = 0; i < m_layers->GetLayerCount(); ++i)
    if (m_layers->GetLayerAt(i)->LinkGroup() == a->LinkGroup()) list.push_back(m_layers->GetLayerAt(i));
  // A link group can be down to a single layer, which leaves nothing to merge.
  if (list.size() < 2) return 1;
  CLayer *n = nullptr;
  int r = dlMergeList(this, list, a, FALSE, &n);
  if (r == 0) SetActiveLayer(n, TRUE, FALSE);
  return r;
}

int CLvex40Doc::MergeDown() {
  if (!m_layers || m_layers->IsPaletted()) return 1;
  CLayer *a = GetActiveLayer();
  CLayer *b = a ? m_layers->GetLayerBelow(a) : nullptr;
  if (!b) return 1;
  std::vector<CLayer *> list{b, a}, regroup;
  // Read before the flags are cleared below; afterwards it would be FALSE and the merged layer
  // would drop out of its group.
  BOOL lowerGrouped = b->Clipping();
  // Two grouped layers are ungrouped just for the merge. dlMergeList sets their flags again
  // through regroup, which stays empty in the other cases and then does nothing.
  if (a->Clipping() && b->Clipping()) {
    a->SetClipping(FALSE);
    b->SetClipping(FALSE);
    regroup = list;
  }
  CLayer *n = nullptr;
  int r = dlMergeList(this, list, b, lowerGrouped, &n, &regroup);
  if (r == 0) SetActiveLayer(n, TRUE, FALSE);
  return r;
}

int CLvex40Doc::MergeGroup() {
  if (!m_layers || m_layers->IsPaletted()) return 1;
  CLayer *a = GetActiveLayer();
  CLayer *base = a ? m_layers->GetGroupBase(a) : nullptr;
  if (!base) return 16;
  std::vector<CLayer *> list{base};
  // A group is the unbroken run of grouped layers above its base. With the base at 2, grouped
  // layers at 3 and 4 and a plain one at 5, the list is 2, 3, 4.
  for (int i = m_layers->GetLayerIndex(base) + 1; i < m_layers->GetLayerCount(); ++i) {
    CLayer *l = m_layers->GetLayerAt(i);
    if (!l->Clipping()) break;
    list.push_back(l);
  }
  if (list.size() < 2) return 1;
  CLayer *n = nullptr;
  int r = dlMergeList(this, list, a, base->Clipping(), &n);
  if (r == 0) SetActiveLayer(n, TRUE, FALSE);
  return r;
}

int CLvex40Doc::MergeVisibleLayers(BOOL discardHidden) {
  if (!m_layers || m_layers->IsPaletted()) return 1;
  if (m_layers->GetLayerCount() < 2) return 1;
  int r = m_layers->MergeLayers(discardHidden);
  if (r == 0) SetActiveLayer(m_layers->GetActiveLayer(), TRUE, FALSE);
  // Results other than 0 and 1 are folded into 16, so callers see the same three codes as from the
  // other merges.
  return r == 0 ? 0 : r == 1 ? 1 : 16;
}

// The end of a merge that merged: palettes, views, the flat state, the merged layer redrawn.
int CLvex40Doc::FinishMerge(int wasFlat) {
  RefreshPalettes();
  NotifyViewsEditWA();
  NotifyViewsActiveLayer();
  SendFlatStateIfChanged(wasFlat);
  EndLayerChange(TRUE, FALSE, nullptr);
  if (CLayer *n = GetActiveLayer()) {
    RECT rc = n->Rect();
    InvalidateImageRect(&rc, 1, 0);
  }
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::OnMergeLayersCmd() {
  if (!m_hasLayers || !m_layers) return 1;
  int kind = GetMergeKind(m_layers);
  if (kind == 0) return 1;
  int wasFlat = m_layers->IsFlat();
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(112);
  DocHost()->WaitCursor(TRUE);
  // Kind 3 is what remains for MergeGroup, as 0 has already returned above.
  int r = kind == 1 ? MergeLinkedLayers() : kind == 2 ? MergeDown() : MergeGroup();
  DocHost()->WaitCursor(FALSE);
  if (r != 0) {
    // a failure, or nothing merged after all: the step goes again
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    // Nothing merged (1) still counts as success; only a real failure returns 0 and makes the
    // handler show an error.
    return r == 1;
  }
  LeaveMaskMode(FALSE);
  return FinishMerge(wasFlat);
}

int CLvex40Doc::MergeVisible() {
  if (!m_hasLayers || !m_layers) return 1;
  int wasFlat = m_layers->IsFlat();
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(112);
  DocHost()->WaitCursor(TRUE);
  int r = MergeVisibleLayers(FALSE);
  DocHost()->WaitCursor(FALSE);
  LeaveMaskMode(FALSE);
  if (r != 0) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return r == 1;
  }
  return FinishMerge(wasFlat);
}

void CLvex40Doc::OnMergeLayers() {
  if (!DocHost()->CommandAllowed(ID_DL_MERGE)) return;
  RecordMergeLayer();
  if (!OnMergeLayersCmd()) DocHost()->ReportError(16, __LINE__, nullptr);
}
void CLvex40Doc::OnUpdateMergeLayers(CCmdUI *ui) {
  int kind = m_hasLayers && m_layers && !m_layers->IsPaletted() ? GetMergeKind(m_layers) : 0;
  static const UINT texts[4] = {10076, 10074, 10075, 10077};
  // Indexed by the merge kind, so the order of the table must follow GetMergeKind's codes. Kind 0
  // also gets a text, for the disabled item.
  ui->SetText(DocText(texts[kind]));
  dlEnable(ui, kind != 0);
}
void CLvex40Doc::OnMergeVisible() {
  if (!DocHost()->CommandAllowed(ID_DL_MERGEVISIBLE)) return;
  RecordMergeVisibleLayers();
  if (!MergeVisible()) DocHost()->ReportError(16, __LINE__, nullptr);
}
void CLvex40Doc::OnUpdateMergeVisible(CCmdUI *ui) {
  BOOL on = FALSE;
  CLayer *a = GetActiveLayer();
  // The active layer is tested first because m_layers is used right after it. Besides the visible
  // active layer, at least one other visible layer is needed.
  if (a && !m_layers->IsPaletted() && a->IsVisible())
    for (int i = 0; i < m_layers->GetLayerCount() && !on; ++i)
      on = m_layers->GetLayerAt(i) != a && m_layers->GetLayerAt(i)->IsVisible();
  dlEnable(ui, on);
}

// ---------------------------------------------------------------------------------------
// group, ungroup, arrange, delete

int CLvex40Doc::OnGroupLayersCmd() {
  if (!m_hasLayers || !m_layers) return 1;
  CreateBackup(113);
  m_layers->GroupLinkedLayers();
  DocHost()->UpdateLayerPalette(this);
  InvalidateImageRect(nullptr, 1, 0);
  SetModifiedFlag(TRUE);
  return 1;
}
int CLvex40Doc::OnUngroupLayersCmd() {
  if (!m_hasLayers || !m_layers) return 1;
  CreateBackup(114);
  m_layers->UngroupActiveLayer();
  DocHost()->UpdateLayerPalette(this);
  InvalidateImageRect(nullptr, 1, 0);
  SetModifiedFlag(TRUE);
  return 1;
}

namespace {
// The four moves differ only in the step's text and the manager's method, which is passed as a
// member pointer. The result is 1 even without an active layer, when nothing is recorded or moved.
int dlArrange(CLvex40Doc *d, UINT step, int (CLayersManager::*move)(CLayer *)) {
  CLayersManager *m = d->Layers();
  if (!d->HasLayers() || !m || !d->GetActiveLayer()) return 1;
  d->CreateBackup(step);
  (m->*move)(d->GetActiveLayer());
  d->InvalidateImageRect(nullptr, 1, 0);
  DocHost()->UpdateLayerPalette(d);
  DocHost()->UpdateNavigator();
  d->SetModifiedFlag(TRUE);
  return 1;
}
}  // namespace

int CLvex40Doc::OnBringLayerToFront() { return dlArrange(this, 141, &CLayersManager::BringLayerToFront); }
int CLvex40Doc::OnBringLayerForward() { return dlArrange(this, 135, &CLayersManager::BringLayerForward); }
int CLvex40Doc::OnSendLayerBackward() { return dlArrange(this, 143, &CLayersManager::SendLayerBackward); }
int CLvex40Doc::OnSendLayerToBack() { return dlArrange(this, 145, &CLayersManager::SendLayerToBack); }

void CLvex40Doc::OnGroupLayers() {
  RecordGroupLayer();
  OnGroupLayersCmd();
}
void CLvex40Doc::OnUpdateGroupLayers(CCmdUI *ui) { dlEnable(ui, m_hasLayers && m_layers && m_layers->CanGroupLinkedLayers()); }
void CLvex40Doc::OnUngroupLayers() {
  if (!DocHost()->CommandAllowed(ID_DL_UNGROUP)) return;
  RecordUngroupLayer();
  OnUngroupLayersCmd();
}
void CLvex40Doc::OnUpdateUngroupLayers(CCmdUI *ui) {
  dlEnable(ui, m_hasLayers && m_layers && m_layers->CanUngroupActiveLayer());
}

void CLvex40Doc::OnArrange(UINT id) {
  // Checked again here, before the statement is written, so that a command refused by the host
  // leaves no trace in the script.
  if (!DocHost()->CommandAllowed(id)) return;
  switch (id) {
    case ID_DL_TOFRONT: RecordBringLayerToFront(); OnBringLayerToFront(); break;
    case ID_DL_FORWARD: RecordBringLayerForward(); OnBringLayerForward(); break;
    case ID_DL_BACKWARD: RecordSendLayerBackward(); OnSendLayerBackward(); break;
    case ID_DL_TOBACK: RecordSendLayerToBack(); OnSendLayerToBack(); break;
  }
}
void CLvex40Doc::OnUpdateArrange(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  // Relies on the numeric order of the ids: 32844 and 32845 move up and need a layer above, while
  // 32846 and 32847 move down and need one below.
  BOOL on = a && m_layers->GetLayerCount() >= 2 &&
            (ui->m_nID <= ID_DL_FORWARD ? m_layers->GetLayerAbove(a) != nullptr : m_layers->GetLayerBelow(a) != nullptr);
  ui->Enable(on);
}

int CLvex40Doc::OnDeleteLayerCmd() {
  if (!DeleteLayer(GetActiveLayer(), TRUE, TRUE)) return 0;
  RefreshPalettes();
  SetModifiedFlag(TRUE);
  return 1;
}
void CLvex40Doc::OnDeleteLayer() {
  RecordDeleteLayer();
  OnDeleteLayerCmd();
}
void CLvex40Doc::OnUpdateDeleteLayer(CCmdUI *ui) { dlEnable(ui, m_hasLayers && m_layers && m_layers->GetLayerCount() >= 2); }

// ---------------------------------------------------------------------------------------
// new layers

int IsPlainLayerOptions(const LAYEROPTIONS *o) {
  return o && o->webLink.IsEmpty() && o->visible && o->maskFlags == 1 && !o->maskEditing && !o->hideLayerChannels &&
         !o->maskOverlay && o->linkGroup == 0;
}

// Returns 0 when a statement was written and 1 when none was. Each blend range must also read 0,
// 0, 255, 255, because the statement cannot express others and a replay would give a different
// layer.
int RecordCreateNewLayerIfPlain(const LAYEROPTIONS *o, BOOL fill) {
  if (!IsPlainLayerOptions(o)) return 1;
  for (const auto &r : o->ranges)
    if (r[0] != 0 || r[1] != 0 || r[2] != 255 || r[3] != 255) return 1;
  RecordCreateNewLayer(o->name, GetBlendModeName(o->blendMode), o->opacity, o->clipping ? 1 : 0, fill ? 1 : 0);
  return 0;
}

CLayer *CLvex40Doc::CreateLayerFromOptions(const LAYEROPTIONS *o, BOOL fill) {
  if (!m_hasLayers || !m_layers || !o) return nullptr;
  static const int reveal = 1;
  // Created before the undo step is recorded, so a failure here needs no revert. The fill switch
  // travels as a pointer, with null meaning off.
  CLayer *l = m_layers->CreateLayer(o, RGB(255, 255, 255), fill ? &reveal : nullptr);
  if (!l) return nullptr;
  int wasFlat = m_layers->IsFlat();
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(125);
  // On success the stack owns the layer, so the pointer returned at the end is borrowed and
  // callers must not release it.
  if (!m_layers->InsertLayerAbove(GetActiveLayer(), l)) {
    if (recorded) RevertLastBackup();
    l->Release();
    EndLayerChange(TRUE, FALSE, nullptr);
    return nullptr;
  }
  if (o->clipping) l->SetClipping(TRUE);  // grouped as asked (the insertion keeps a group whole)
  SetActiveLayer(l, FALSE, FALSE);
  DocHost()->SelectLayerRow(l);
  SendFlatStateIfChanged(wasFlat);
  EndLayerChange(TRUE, FALSE, nullptr);
  RECT rc = l->Rect();
  InvalidateImageRect(&rc, 1, 0);
  return l;
}

int CLvex40Doc::AddNewLayer(const LAYEROPTIONS *o, int extra) {
  RecordCreateNewLayerIfPlain(o, extra);
  // Callers get only success or failure and fetch the new layer through GetActiveLayer, since the
  // creation has made it active.
  return CreateLayerFromOptions(o, extra) != nullptr;
}

int CLvex40Doc::CreateNewLayerCmd(const char *name, const char *blendModeName, int opacity, BOOL clippingGroup,
                                  BOOL fill) {
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.name = name ? name : "";
  o.blendMode = GetBlendModeByName(blendModeName);
  // Script values are clamped to 0 to 100, so 250 is taken as 100.
  o.opacity = opacity < 0 ? 0 : opacity > 100 ? 100 : opacity;
  o.clipping = clippingGroup ? TRUE : FALSE;
  if (!AddNewLayer(&o, fill)) return 0;
  if (CLayer *l = GetActiveLayer()) {
    RECT rc = l->Rect();
    InvalidateImageRect(&rc, 1, 0);
  }
  RefreshPalettes();
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::NewLayerDialog(LAYEROPTIONS *o, int *extra) {
  if (!m_hasLayers || !m_layers || !o) return 0;
  NewLayerValues v;
  v.name = MakeUniqueLayerName("Layer", FALSE, nullptr);
  v.opacity = 100;
  CLayer *a = GetActiveLayer();
  CLayer *above = a ? m_layers->GetLayerAbove(a) : nullptr;
  // The new layer goes directly above the active one. If the layer over that place is grouped, the
  // new one would land inside the group, so the dialog starts with grouping switched on.
  v.group = above && above->Clipping();
  int type = m_layers->PixelType();
  if (DocCommandHost()->NewLayerDialog(this, v, type == 8 || type == 32) != IDOK) return 0;
  InitLayerOptions(o);
  o->name = v.name;
  o->blendMode = GetBlendModeByName(v.blendModeName);
  o->opacity = v.opacity < 0 ? 0 : v.opacity > 100 ? 100 : v.opacity;
  o->clipping = v.group ? TRUE : FALSE;
  // The options are filled in only after OK; a cancelled dialog leaves both o and extra untouched.
  if (extra) *extra = v.extra;
  return 1;
}

// The host's dialog works on the layer itself. The options are copied out even after a cancel, so
// the return value alone tells whether they were accepted.
int CLvex40Doc::LayerOptionsDialog(LAYEROPTIONS *o) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  int type = m_layers->PixelType();
  int r = DocCommandHost()->LayerOptionsDialog(this, a, type == 8 || type == 32);
  if (r == IDOK) {
    InvalidateAllViews(m_activeView, nullptr, FALSE);
    SetModifiedFlag(TRUE);
  }
  if (o) *o = a->GetOptions();
  return r == IDOK ? 1 : 0;
}

void CLvex40Doc::OnNewLayer() {
  LAYEROPTIONS o;
  int extra = 0;
  if (!NewLayerDialog(&o, &extra)) return;
  if (!AddNewLayer(&o, extra)) return;
  if (CLayer *l = GetActiveLayer()) {
    RECT rc = l->Rect();
    InvalidateImageRect(&rc, 1, 0);
  }
  RefreshPalettes();
  SetModifiedFlag(TRUE);
}

void ShowNoVisiblePixelsMessage(CLayer *l) { dlErrorBox(10126, l ? static_cast<const char *>(l->GetName()) : "", ""); }

// Makes a new layer from l, limited to f when that selects something, and returns it with one
// reference for the caller. It is not put into the stack here. With cut, l itself is altered, so
// the caller must have recorded the undo step beforehand.
CLayer *CLvex40Doc::LayerViaCopyCut(CLayer *l, FRAGMENT *f, BOOL cut, BOOL showMessage, BOOL smoothEdge) {
  if (!l) return nullptr;
  RECT content;
  l->GetContentBounds(&content, 1);
  if (dlEmpty(content)) {
    if (showMessage) ShowNoVisiblePixelsMessage(l);
    return nullptr;
  }
  if (!f || GetFragmentType(f) == FRGT_EMPTY) {
    CLayer *c;
    try {
      // A text layer is copied through its own class; the plain CLayer copy constructor would
      // slice off its text part.
      CLayerText *t = dynamic_cast<CLayerText *>(l);
      c = t ? new CLayerText(*t) : new CLayer(*l);
    } catch (...) {
      return nullptr;
    }
    // The source keeps its pixels and is hidden through its mask. The copy has to be made first,
    // or it would take over the emptied mask.
    if (cut) {
      LockLayers();
      if (!l->HasMask())
        l->AddMask(FALSE);
      else
        dlClearMask(l);
      UnlockLayers();
    }
    return c;
  }
  FRAGMENT *mask = dlSelectionMask(f, l->Rect(), smoothEdge);
  if (!mask) return nullptr;
  LVRECT mb;
  RECT b{}, both;
  if (GetMaskRect(mask, &mb)) b = RECT{mb.x, mb.y, mb.x + mb.width, mb.y + mb.height};
  // If GetMaskRect fails, b stays empty and the intersection with it is empty too, so that case
  // ends as "no visible pixels".
  if (!IntersectRect(&both, &b, &content)) {
    DeleteFragment(mask);
    if (showMessage) ShowNoVisiblePixelsMessage(l);
    return nullptr;
  }
  // Cutting needs a mask on the source to hide the part taken. It is added only after the overlap
  // test, so a selection that misses the content leaves the layer unchanged.
  if (cut && !l->HasMask()) {
    LockLayers();
    int r = l->AddMask(TRUE);
    UnlockLayers();
    if (r != 0) {
      DeleteFragment(mask);
      return nullptr;
    }
  }
  if (cut) LockLayers();
  CLayer *n = l->CreateFromFragment(mask, cut);
  if (cut) UnlockLayers();
  DeleteFragment(mask);
  if (!n) return nullptr;
  // The rectangles may overlap while the selected shape still misses what shows. A mask of nothing
  // but zeros reveals that, and the useless layer is dropped.
  if (!dlMaskShowsAnything(n)) {
    n->Release();
    if (showMessage) ShowNoVisiblePixelsMessage(l);
    return nullptr;
  }
  return n;
}

int CLvex40Doc::NewLayerCmd(FRAGMENT *f, BOOL cut) {
  if (!f || !m_hasLayers || !m_layers) return 0;
  int wasFlat = m_layers->IsFlat();
  BeginLayerChange(TRUE, FALSE, nullptr);
  // Recorded before LayerViaCopyCut because a cut already changes the source layer; the revert on
  // failure has to bring that back as well.
  BOOL recorded = CreateBackup(125);
  CLayer *a = GetActiveLayer();
  CLayer *n = LayerViaCopyCut(a, f, cut, TRUE, TRUE);
  if (!n) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  n->SetName(MakeUniqueLayerName(n->GetName(), FALSE, nullptr));
  // Taken between the cut and the insertion. If the stack was flat at the start, no longer flat
  // after the cut and unchanged by InsertLayer, the message is still owed and is sent below.
  int flatBefore = m_layers->IsFlat();
  int ok = InsertLayer(a, n, TRUE, TRUE, FALSE);
  // InsertLayer keeps a reference of its own, so the local one is dropped whether or not it
  // succeeded.
  n->Release();
  if (!ok) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  SetModifiedFlag(TRUE);
  if ((flatBefore != 0) == (m_layers->IsFlat() != 0)) SendFlatStateIfChanged(wasFlat);  // else InsertLayer sent it
  EndLayerChange(TRUE, FALSE, nullptr);
  return 1;
}

// Answers only for the active document with an image window. The fragment belongs to the caller,
// who must delete it; HasViewSelection gives the yes or no without fetching one.
FRAGMENT *CLvex40Doc::GetViewSelection() {
  if (DocHost()->ActiveDocument() != this || !DocHost()->ActiveImageWindow()) return nullptr;
  return GetSelection();
}
BOOL CLvex40Doc::HasViewSelection() {
  return DocHost()->ActiveDocument() == this && DocHost()->ActiveImageWindow() && m_paint.selection;
}

void CLvex40Doc::OnLayerViaCopyCut(UINT id) {
  FRAGMENT *sel = GetViewSelection();
  if (!sel) return;
  CLayer *a = GetActiveLayer();
  if (a && a->IsEditable()) {
    int cut = id == ID_DL_VIACUT ? 1 : 0;
    RecordCopyToNewLayer(sel, cut);
    NewLayerCmd(sel, cut);
  }
  // Reached also when the layer cannot be edited, so the fetched selection is deleted on both
  // ways.
  DeleteFragment(sel);
}
void CLvex40Doc::OnUpdateLayerViaCopyCut(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  ui->Enable(HasViewSelection() && a && a->IsEditable());
}

// ---------------------------------------------------------------------------------------
// duplicate into a document

int CLvex40Doc::CopyLayerToDocument(CLvex40Doc *target, const char *name, BOOL activateTarget) {
  // A null target asks the host for a new document made from the copy. Otherwise the copy is
  // inserted above the target's active layer, which may be in this same document; there it keeps
  // its position.
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  BeginLayerChange(FALSE, FALSE, nullptr);
  CLayer *c;
  try {
    CLayerText *t = dynamic_cast<CLayerText *>(a);
    c = t ? new CLayerText(*t) : new CLayer(*a);
  } catch (...) {
    EndLayerChange(FALSE, FALSE, nullptr);
    return 0;
  }
  LAYEROPTIONS o = c->GetOptions();
  o.name = name ? name : "";
  c->SetOptions(&o);
  if (!target) {
    CLvex40Doc *made = DocCommandHost()->NewDocumentFromLayer(c, name);
    c->Release();
    if (!made) {
      dlErrorBox(10124, a->GetName(), nullptr);
      EndLayerChange(FALSE, FALSE, nullptr);
      return 0;
    }
    EndLayerChange(FALSE, FALSE, nullptr);
    return 1;
  }
  // into another image the copy goes to its centre, placed before it joins the stack (the
  // target's redraw worker composes the cells the insertion queues)
  if (target != this) {
    POINT cc;
    c->GetContentCenter(&cc);
    // Moves the centre of the content, not of the layer's rectangle. For a width of 101 and
    // content centred at 20, the shift is 51 - 20 = 31.
    c->Offset((target->ImageWidth() + 1) / 2 - cc.x, (target->ImageHeight() + 1) / 2 - cc.y);
  }
  CLayersManager *tm = target->Layers();
  int wasFlat = tm ? tm->IsFlat() : 0;
  int ok = target->InsertLayer(target->GetActiveLayer(), c, TRUE, TRUE, TRUE);
  if (!ok) {
    c->Release();
    dlErrorBox(10125, a->GetName(), target->GetTitle());
    EndLayerChange(FALSE, FALSE, nullptr);
    return 0;
  }
  int flatAfterInsert = tm->IsFlat();
  if (target != this && activateTarget) {
    DocCommandHost()->ActivateDocument(target);
    RefreshPalettes();
  }
  c->Release();
  if (CLayer *ta = target->GetActiveLayer()) {
    RECT rc = ta->Rect();
    target->InvalidateImageRect(&rc, 1, 0);
  }
  target->SetModifiedFlag(TRUE);
  if (target == this) RefreshPalettes();
  if ((wasFlat != 0) == (flatAfterInsert != 0)) target->SendFlatStateIfChanged(wasFlat);
  EndLayerChange(FALSE, FALSE, nullptr);
  return 1;
}

void CLvex40Doc::OnDuplicateLayer() {
  CLvex40Doc *target = this;
  CString name = GetActiveLayerName();
  BOOL activate = FALSE;
  // The dialog changes target, name and activate through references; a target set to null means a
  // new image.
  if (DocCommandHost()->DuplicateLayerDialog(this, target, name, activate) != IDOK) return;
  // Into this image the statement names no title, so that it replays into whichever image the
  // script runs on; into a new image nothing is recorded.
  if (target) RecordDuplicateLayer(target == this ? "" : static_cast<const char *>(target->GetTitle()), name, activate);
  CopyLayerToDocument(target, name, activate);
}
void CLvex40Doc::OnUpdateDuplicateLayer(CCmdUI *ui) { dlEnable(ui, m_hasLayers && m_layers && !m_layers->IsPaletted()); }

// ---------------------------------------------------------------------------------------
// link ids of pasted layers

int LargestLinkId(const CLayersManager *m) {
  // A missing stack or one without links gives 0, which leaves pasted ids as they are.
  int top = 0;
  if (m)
    for (int i = 0; i < m->GetLayerCount(); ++i) top = std::max<int>(top, m->GetLayerAt(i)->LinkGroup());
  return top;
}

void RaisePastedLinkGroups(const CLayersManager *image, CLayersManager *pasted) {
  if (!pasted) return;
  // Read once before the loop, so every group is raised by the same amount and layers linked in
  // the file stay linked. With 5 as the image's largest id, pasted groups 1 and 2 become 6 and 7.
  int by = LargestLinkId(image);
  for (int i = 0; i < pasted->GetLayerCount(); ++i) {
    CLayer *l = pasted->GetLayerAt(i);
    if (!l->LinkGroup()) continue;
    // Added as int, so 65535 + 1 is seen as 65536 and becomes 0, instead of wrapping in a WORD to
    // an id the image may be using.
    int id = l->LinkGroup() + by;
    // past the 16-bit range no unused id is left: the layer stays unlinked
    l->SetLinkGroup(id > 0xFFFF ? 0 : WORD(id));
  }
}

namespace {
// The drop shadow's "merge down" merges the active layer onto the shadow inside its own step.
const int dlMergeDownInstalled = (SetMergeDownProc([](CLvex40Doc *d) { return d->MergeDown() == 0 ? 1 : 0; }), 1);
}  // namespace
