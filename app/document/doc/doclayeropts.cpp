// The settings of the active layer: options from a script, visibility, mask editing, links,
// blend mode, locks, opacity (one step for a whole slider drag) and the web link; the Layer
// options command; the Layer menu's submenus; two small queries.
#include "doccmdhost.h"
#include "docrecord.h"
#include "lvex40doc.h"
#include "layernames.h"

namespace {
// Changes single properties of the active layer for scripts, palettes and menus, and sets up the
// Layer menu. The setters follow one pattern: find the layer, return 0 if there is none, record an
// undo step, apply the value, then redraw and mark the document modified. Properties held in
// LAYEROPTIONS are changed by fetching the whole set, altering one field and writing it back, so
// the other fields keep their values.
enum : UINT { ID_LO_OPTIONS = 32806 };

// The active layer's row redrawn in the palette.
void loRefreshRow(CLayer *l) { DocHost()->RefreshLayerRow(l); }
}  // namespace

// The name, blend mode and opacity are always replaced, and a null name becomes an empty one. The
// blend ranges stay as they were when ranges is null.
int CLvex40Doc::SetLayerOptionsCmd(const char *name, const char *blendModeName, int opacity, const BYTE ranges[8][4]) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  CreateBackup(66);
  o.name = name ? name : "";
  o.blendMode = GetBlendModeByName(blendModeName);
  o.opacity = opacity < 0 ? 0 : opacity > 100 ? 100 : opacity;
  if (ranges) memcpy(o.ranges, ranges, sizeof o.ranges);
  a->SetOptions(&o);
  RECT rc = a->Rect();
  InvalidateImageRect(&rc, 1, 0);
  RefreshPalettes();
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::ShowLayer(BOOL visible) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  CreateBackup(10273);
  a->SetVisible(visible ? TRUE : FALSE);
  loRefreshRow(a);
  InvalidateImageRect(nullptr, 0, 0);
  SetModifiedFlag(TRUE);
  return 1;
}

// The layer's flag and the document's mask mode are switched together, so that painting and the
// palette row agree on the target.
int CLvex40Doc::SetLayerMaskEditing(BOOL target) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  CreateBackup(10284);
  a->SetMaskEditing(target ? TRUE : FALSE);
  if (target)
    EnterMaskMode(TRUE);
  else
    LeaveMaskMode(TRUE);
  loRefreshRow(a);
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::LinkLayer(int index) {
  CLayer *a = GetActiveLayer();
  CLayer *l = a ? m_layers->GetLayerAt(index) : nullptr;
  // The active layer cannot be linked with itself. Refusing before CreateBackup keeps an empty
  // step out of the undo list.
  if (!l || l == a) return 0;
  CreateBackup(10285);
  m_layers->LinkWithActive(l);
  DocHost()->UpdateLayerPalette(this);
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::UnlinkLayer(int index) {
  CLayer *l = m_hasLayers && m_layers ? m_layers->GetLayerAt(index) : nullptr;
  // A link group of 0 means the layer is not linked, so there is nothing to undo later.
  if (!l || !l->LinkGroup()) return 0;
  CreateBackup(10286);
  m_layers->UnlinkLayer(l);
  DocHost()->UpdateLayerPalette(this);
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::SetLayerBlendMode(const char *blendModeName) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  CreateBackup(10287);
  o.blendMode = GetBlendModeByName(blendModeName);
  a->SetOptions(&o);
  SetModifiedFlag(TRUE);
  RECT rc = a->Rect();
  InvalidateImageRect(&rc, 1, 0);
  loRefreshRow(a);
  return 1;
}

int CLvex40Doc::SetLayerPixelsLock(BOOL value, BOOL withUndo) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  // Without withUndo the change belongs to whatever step the caller has already recorded.
  if (withUndo) CreateBackup(10295);
  o.transparencyLock = value ? TRUE : FALSE;
  a->SetOptions(&o);
  SetModifiedFlag(TRUE);
  loRefreshRow(a);
  return 1;
}

int CLvex40Doc::SetLayerPositionLock(BOOL value, BOOL withUndo) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  if (withUndo) CreateBackup(10296);
  o.positionLock = value ? TRUE : FALSE;
  a->SetOptions(&o);
  SetModifiedFlag(TRUE);
  loRefreshRow(a);
  return 1;
}

int CLvex40Doc::SetLayerOpacity(int percent, BOOL withUndo) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  if (withUndo) CreateBackup(10297);
  // Values outside 0 to 100 are clamped, not refused: -5 becomes 0 and 140 becomes 100.
  o.opacity = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  a->SetOptions(&o);
  SetModifiedFlag(TRUE);
  RECT rc = a->Rect();
  InvalidateImageRect(&rc, 1, 0);
  loRefreshRow(a);
  return 1;
}

// Called for a slider drag before SetLayerOpacity runs with withUndo off. The first call records
// the step; while m_step still carries that name, further calls return 0 and add nothing, so the
// drag undoes as a whole.
int CLvex40Doc::BeginOpacityChange() {
  if (!m_hasLayers || !m_layers) return 0;
  if (m_step.name == DocText(10272)) return 0;
  return CreateBackup(10272);
}

int CLvex40Doc::SetLayerWebLink(const char *text) {
  CLayer *a = GetActiveLayer();
  if (!a) return 0;
  LAYEROPTIONS o = a->GetOptions();
  CreateBackup(10267);
  o.webLink = text ? text : "";
  a->SetOptions(&o);
  SetModifiedFlag(TRUE);
  return 1;
}

int CLvex40Doc::IsTransparencyLocked() const {
  CLayer *a = GetActiveLayer();
  return a && (a->Flags() & LAYERF_TRANSLOCK) ? 1 : 0;
}

// Gives 0,0 when there is no active layer. GetImage is called just for the origin it writes to p,
// and the image reference it returns has to be released.
POINT *CLvex40Doc::GetActiveLayerOrigin(POINT *out) const {
  POINT p{0, 0};
  if (CLayer *a = GetActiveLayer())
    if (ZkWA2000::WA *img = a->GetImage(&p)) img->Release();
  *out = p;
  return out;
}

// ---------------------------------------------------------------------------------------
// Layer options command

void CLvex40Doc::OnLayerOptions() {
  LAYEROPTIONS o;
  // The dialog has already changed the layer when it returns, and o holds the accepted values. A
  // cancelled dialog leaves no script statement.
  if (!LayerOptionsDialog(&o)) return;
  RecordSetLayerOptions(o.name, GetBlendModeName(o.blendMode), o.opacity, o.ranges);
  RefreshPalettes();
}
void CLvex40Doc::OnUpdateLayerOptions(CCmdUI *ui) {
  ui->Enable(GetActiveLayer() && !m_layers->IsPaletted() && DocHost()->CommandAllowed(ID_LO_OPTIONS));
}

// ---------------------------------------------------------------------------------------
// the Layer menu's submenus, by position

void CLvex40Doc::OnInitLayerMenu(HMENU menu) {
  CLayer *a = GetActiveLayer();
  if (!a || !menu) return;
  BOOL indexed = m_layers->IsPaletted();
  BOOL free = DocHost()->CommandAllowed(0) ? TRUE : FALSE;  // no free transform runs
  int linked = 0;
  // The count includes the active layer itself, so 2 means one partner. Without this test an
  // unlinked layer, whose group is 0, would count the other unlinked layers as its partners.
  if (a->LinkGroup())
    for (int i = 0; i < m_layers->GetLayerCount(); ++i) linked += m_layers->GetLayerAt(i)->LinkGroup() == a->LinkGroup();
  struct {
    UINT pos;
    BOOL on;
  } items[] = {
      {0, !indexed && free},
      {7, !indexed && free},
      {12, !indexed && a->IsText() && !DocCommandHost()->TextWindowOpen() && free},
      {14, !a->IsText() && !indexed && free},
      {21, !indexed && free},
      {22, free && !indexed},
      {23, !indexed && linked >= 2 && free},
      {24, !indexed && linked >= 3 && free},
  };
  // Positions are zero-based and separators count too, so a change to the menu's layout must be
  // matched in this table and in the loop below.
  for (const auto &it : items) EnableMenuItem(menu, it.pos, MF_BYPOSITION | (it.on ? MF_ENABLED : MF_GRAYED));
  // the alignment submenus' check-mark pictures: Align (22) and Align Linked (23) show the
  // canvas alignments' (top, vertical centre, bottom, left, horizontal centre, right),
  // Distribute Linked (24) its own
  static const UINT canvas[6] = {33070, 33075, 33071, 33072, 33074, 33073};
  static const UINT alignLinked[6] = {32848, 32849, 32850, 32851, 32852, 32853};
  for (int pos = 22; pos <= 24; ++pos) {
    HMENU sub = GetSubMenu(menu, pos);
    if (!sub) continue;
    for (int k = 0; k < 6; ++k) {
      // The distribute commands have consecutive ids, so k = 2 gives 32856; the canvas ids are not
      // in display order and need their table.
      const UINT item = pos == 22 ? canvas[k] : pos == 23 ? alignLinked[k] : UINT(32854 + k);
      DocHost()->SetMenuPictogram(sub, item, pos == 24 ? item : canvas[k]);
    }
  }
}
