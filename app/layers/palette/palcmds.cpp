// The Layers palette's commands: its buttons, its menu bar, the popup behind its frame's menu
// button and the rows' context menus, with the states of their items.
#include "layerpalette.h"
#include "layerpalops.h"

#include <docrecord.h>

#include <layernames.h>

#include <cstdio>

// Carries out the palette's commands and sets the states of its menu items. A command first checks
// its conditions, such as a document or an active row, and asks the user where needed, then
// changes the document through the Lp functions, the list or the host. Commands that add layers or
// flatten the image rebuild the rows with AttachDocument; others redraw the rows and mark an image
// area in LpShared() for OnChangeState to repaint. Menus are brought up to date as they open, from
// the same document and active row.
void LvLayerPaletteResources();

namespace {

// Finds a submenu by its exact text, so a renamed resource entry is no longer found. Null means no
// match, or a match that opens no submenu. The handle belongs to the given menu and dies with it.
HMENU PcPopup(HMENU menu, const char *name) {
  const int n = ::GetMenuItemCount(menu);
  for (int k = 0; k < n; ++k) {
    char text[64] = "";
    ::GetMenuStringA(menu, UINT(k), text, sizeof text, MF_BYPOSITION);
    if (strcmp(text, name) == 0) return ::GetSubMenu(menu, k);
  }
  return nullptr;
}

}  // namespace

// Marks the layer's area without painting it; the next OnChangeState does that. A second call
// replaces the first area and does not join the two. A null layer leaves the earlier area in
// place.
void CLayerWnd::SetPendingLayerRect(CLayer *layer) {
  if (layer) LpShared().pendingRect = layer->Rect();
}

// Adds a normal, visible layer at full opacity without asking. If the add fails, the rows and the
// modified flag stay as they are.
void CLayerWnd::OnNewButton() {
  if (!m_doc || !m_doc->Layers() || Paletted()) return;
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.name = m_doc->MakeUniqueLayerName(nullptr, FALSE, nullptr);
  o.opacity = 100;
  o.visible = TRUE;
  o.blendMode = BLEND_NORMAL;
  CLayer *l = LpAddNewLayer(m_doc, &o, FALSE, RGB(255, 255, 255));
  if (!l) return;
  AttachDocument(m_doc, m_view);  // the new layer's row above the old active one, active
  OnChangeState();
  m_doc->SetModifiedFlag(TRUE);
}

// Asks first, naming the layer, with the view's top-level window as owner of the question. Any
// answer but Yes leaves the document alone.
void CLayerWnd::OnDeleteButton() {
  if (!HaveActive()) return;
  CString text;
  text.Format("%s '%s'?", LayerPaletteText(356), m_list.ActiveRow()->m_layer->GetName().GetString());
  HWND owner = m_view ? ::GetAncestor(m_view, GA_ROOT) : LayerPaletteHost()->MainFrame();
  if (LayerPaletteHost()->MessageBox(owner, text.GetString(), LayerPaletteText(375), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  m_list.DeleteActiveRow();
  OnChangeState();
  m_doc->SetModifiedFlag(TRUE);
}

// The menu's form of the command, which deletes without the question OnDeleteButton asks.
void CLayerWnd::OnDeleteLayer() {
  if (!HaveActive()) return;
  m_list.DeleteActiveRow();
  OnChangeState();
  m_doc->SetModifiedFlag(TRUE);
}

// The dialog fills in the options and the fill choice; cancelling leaves before anything is
// changed.
void CLayerWnd::OnNewLayer() {
  if (!m_doc || Paletted()) return;
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  int fill = 0;
  if (!RunNewLayerDialog(m_doc, &o, &fill)) return;
  if (LpAddNewLayer(m_doc, &o, fill, LayerPaletteHost()->BackgroundColour())) AttachDocument(m_doc, m_view);
  OnChangeState();
  m_doc->SetModifiedFlag(TRUE);
}

void CLayerWnd::OnDuplicateLayer() {
  if (!HaveActive()) return;
  CLayer *l = m_list.ActiveRow()->m_layer;
  // The name is made before the copy exists, because a finished copy would itself take up a name
  // and change which ones are free.
  CString name = m_doc->Layers()->MakeUniqueLayerName(l->GetName(), TRUE, nullptr);
  RecordDuplicateLayer("", name, 0);  // into this image, whatever its title
  m_list.DuplicateActiveRow();
  OnChangeState();
  m_doc->SetModifiedFlag(TRUE);
}

// The chosen options are not applied to the layer here; this method records them and refreshes the
// row, the image area and the controls after the dialog returns.
void CLayerWnd::OnLayerOptions() {
  if (!HaveActive()) return;
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  if (!RunLayerOptionsDialog(m_doc, &o)) return;
  RecordSetLayerOptions(o.name, GetBlendModeName(o.blendMode), o.opacity, o.ranges);
  SetPendingLayerRect(m_doc->GetActiveLayer());
  if (CLayerItem *row = m_list.ActiveRow()) row->ResetLayout();
  m_list.Invalidate(TRUE);
  OnChangeState();
}

void CLayerWnd::OnPaletteOptions() {
  CLayerPaletteOptions dlg(UiActiveImageTopCWnd());
  dlg.m_sizeIndex = SizeIndexForRowHeight(LpShared().rowHeight);
  // Bit 0 is held while the dialog is open. PreparePaletteMenu greys the options item by it, so a
  // second dialog cannot be started from that menu. The other bits are left as they are.
  LpShared().flags |= 1;
  const INT_PTR r = dlg.DoModal();
  LpShared().flags &= ~DWORD(1);
  if (r == IDOK && dlg.m_sizeIndex != LpShared().sizeIndex) OnThumbnailSize(dlg.m_sizeIndex);
}

// The new height and the shared layout must be in place before the rows reset theirs, and the
// scroll range follows last because it depends on the row height. An index outside 0 to 3 is
// ignored. WM_DESTROY stores the index.
void CLayerWnd::OnThumbnailSize(int index) {
  if (index < 0 || index > 3) return;
  LpShared().sizeIndex = index;
  m_list.m_sizeIndex = index;
  LpShared().rowHeight = RowHeightForSizeIndex(index);
  CLayerItem::ComputeLayout(LpShared().rowHeight);
  for (CLayerItem *r : m_list.m_rows) r->ResetLayout();
  m_list.UpdateScrollRange();
  m_list.Invalidate(TRUE);
}

void CLayerWnd::OnDisableLayerMask() {
  if (!HaveActive()) return;
  CLayer *l = m_doc->GetActiveLayer();
  if (!l) return;
  // Toggles the mask: 2 when it is disabled now, 0 when it is enabled. The record and the change
  // use the same value.
  const int e = (l->MaskFlags() & MASKF_DISABLED) ? 2 : 0;
  RecordEnableLayerMask(e);
  LpSetMaskEnabled(m_doc, e);
  UpdateLayer(l);
}

void CLayerWnd::OnSelectLayerMask() {
  if (!HaveActive()) return;
  // A percentage, held to 0 to 100 and then scaled to 0 to 255 in whole numbers: the default of 50
  // gives 50 * 255 / 100 = 127.
  int level = LayerPaletteHost()->ProfileInt("LoadOptions", "IntersectLevel", 50);
  if (level < 0) level = 0;
  if (level > 100) level = 100;
  CLayer *l = m_doc->GetActiveLayer();
  m_doc->BeginLayerChange(TRUE, TRUE, l);
  LayerPaletteHost()->SelectLayerMask(m_doc, l, level * 255 / 100);
  m_doc->EndLayerChange(TRUE, TRUE, l);
}

void CLayerWnd::OnLayerMaskOptions() {
  if (!m_doc || !m_doc->Layers()) return;
  // A reference, so the assignments below change the stack's own options. They happen only after
  // the dialog is accepted.
  MaskDisplayOptions &md = m_doc->Layers()->MaskOptions();
  BYTE rgb[3] = {255, 0, 0};
  if (md.space == 0) {
    // Components are stored as a byte times 257, which repeats the byte in both halves: 200
    // becomes 51400, or 0xC8C8. The cast to BYTE keeps the low half and gives 200 back. A space
    // other than 0 or 1 starts the dialog from red.
    rgb[0] = BYTE(md.comp[0]), rgb[1] = BYTE(md.comp[1]), rgb[2] = BYTE(md.comp[2]);
  } else if (md.space == 1) {
    COLORREF c = ColorRecordToRGB(1, md.comp);
    rgb[0] = GetRValue(c), rgb[1] = GetGValue(c), rgb[2] = GetBValue(c);
  }
  int percent = md.opacity;
  if (LayerPaletteHost()->LayerMaskDisplayDialog(rgb, &percent)) {
    md.space = 0;
    for (int k = 0; k < 3; ++k) md.comp[k] = WORD(rgb[k] * 257);
    // Clamped before the cast to WORD, where -1 would turn into 65535.
    md.opacity = WORD(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    CLayer *l = m_doc->GetActiveLayer();
    // The image needs repainting only if the active layer's mask overlay is showing; otherwise the
    // new colour has no visible effect yet.
    if (l && l->HasMask() && l->MaskOverlay() && !l->HideLayerChannels()) SetPendingLayerRect(l);
    m_doc->SetModifiedFlag(TRUE);
  }
  OnChangeState();
}

void CLayerWnd::OnRemoveLayerMask() {
  if (!HaveActive()) return;
  int apply = 0;
  if (!RunRemoveLayerMaskDialog(CWnd::FromHandle(LayerPaletteHost()->ActiveImageTop()), &apply)) return;
  CLayer *l = m_doc->GetActiveLayer();
  LpRemoveLayerMask(m_doc, apply);  // the document records its statement
  SetPendingLayerRect(l);
  // The row leaves mask editing along with the mask. This comes before SyncMaskMode, so that the
  // list works from the cleared state.
  if (CLayerItem *row = m_list.ActiveRow()) {
    row->ResetLayout();
    row->m_maskEditing = FALSE;
  }
  m_list.SyncMaskMode();
  m_list.Invalidate(TRUE);
  OnChangeState();
}

void CLayerWnd::OnCombineMaskWithSelection(UINT id) {
  if (!HaveActive()) return;
  // The last value stands for ID_LP_MASK_AND_SEL, as OnCommand passes no ids but these three.
  const int code = id == ID_LP_MASK_ADD_SEL ? 14 : id == ID_LP_MASK_SUB_SEL ? 2 : 8;
  LayerPaletteHost()->CombineMaskWithSelection(m_doc, m_doc->GetActiveLayer(), code);
}

void CLayerWnd::OnToggleLayerChannels() {
  if (!HaveActive()) return;
  CLayer *l = m_doc->GetActiveLayer();
  if (!l) return;
  const BOOL was = l->HideLayerChannels();
  l->SetMaskOption(!was);
  // The option is read back, so a call that changed nothing causes no redraw.
  if (l->HideLayerChannels() == was) return;
  m_list.Invalidate(TRUE);
  SetPendingLayerRect(l);
  OnChangeState();
}

void CLayerWnd::OnToggleMaskOverlay() {
  if (!HaveActive()) return;
  CLayer *l = m_doc->GetActiveLayer();
  if (!l) return;
  const BOOL was = l->MaskOverlay();
  l->SetMaskOption2(!was);
  if (l->MaskOverlay() == was) return;
  m_list.Invalidate(TRUE);
  // Marks the whole image, where OnToggleLayerChannels marks just the layer's own rectangle.
  LpShared().pendingRect = RECT{0, 0, m_doc->ImageWidth(), m_doc->ImageHeight()};
  OnChangeState();
}

// Does nothing for an empty or already flat stack. A single hidden layer is enough to bring up the
// warning, and cancelling it leaves the image alone. After flattening, the rows are rebuilt
// because the layers they pointed to may be gone.
void CLayerWnd::OnFlattenImage() {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  if (!m || m->GetLayerCount() == 0 || m->IsFlat()) return;
  BOOL hidden = FALSE;
  for (int i = 0; i < m->GetLayerCount(); ++i)
    if (!m->GetLayerAt(i)->IsVisible()) hidden = TRUE;
  if (hidden && LayerPaletteHost()->MessageBox(LayerPaletteHost()->ActiveImageTop(), LayerPaletteText(10073),
                                               LayerPaletteText(375), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
    return;
  RecordFlattenImage();
  if (!LpFlattenImage(m_doc)) {
    LayerPaletteHost()->ReportError(16, "LayerWnd", __LINE__);
    return;
  }
  AttachDocument(m_doc, m_view);
}

void CLayerWnd::OnBlendModeCommand(UINT id) {
  if (!HaveActive()) return;
  const int mode = BlendModeOfCommand(id);
  CLayer *l = m_doc->GetActiveLayer();
  // Picking the mode already in use records nothing and changes nothing.
  if (!l || mode < 0 || l->GetBlendMode() == mode) return;
  RecordChangeLayerMergeMode(GetBlendModeName(mode));
  LpSetBlendMode(m_doc, mode);
  OnChangeState();
}

// Sets items by command id, so it serves whichever menu is opening. WindowProc calls it from
// WM_INITMENUPOPUP and WM_MENUSELECT.
void CLayerWnd::UpdateMenuItems(HMENU menu) {
  if (!menu) return;
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  const BOOL P = Paletted();
  CLayer *active = HaveActive() ? m_list.ActiveRow()->m_layer : nullptr;
  const int count = ::GetMenuItemCount(menu);
  for (int k = 0; k < count; ++k) {
    const UINT id = ::GetMenuItemID(menu, k);
    // Separators report 0 and items that open a submenu report -1.
    if (id == UINT(-1) || id == 0) continue;
    if (id == ID_LP_NEW_LAYER || id == ID_LP_SAVE_LAYER) {
      ::EnableMenuItem(menu, id, (m_doc && !P) ? MF_ENABLED : MF_GRAYED);
    } else if (BlendModeOfCommand(id) >= 0) {
      // Blend modes need a visible active layer and at least one other layer. The check mark below
      // also depends on this result, so a greyed mode is not ticked.
      BOOL on = m && active && active->IsVisible() && m->GetLayerCount() > 1 && !P;
      if (m_grey && id >= 33052 && id <= 33055) on = FALSE;
      ::EnableMenuItem(menu, id, on ? MF_ENABLED : MF_GRAYED);
      ::CheckMenuItem(menu, id, (on && active && BlendModeOfCommand(id) == active->GetBlendMode()) ? MF_CHECKED : MF_UNCHECKED);
    } else if (id == ID_LP_THUMB_NONE || id == ID_LP_THUMB_SMALL || id == ID_LP_THUMB_MEDIUM || id == ID_LP_THUMB_LARGE) {
      const int index = id == ID_LP_THUMB_NONE ? 0 : id == ID_LP_THUMB_SMALL ? 1 : id == ID_LP_THUMB_MEDIUM ? 2 : 3;
      ::CheckMenuItem(menu, id, index == SizeIndexForRowHeight(LpShared().rowHeight) ? MF_CHECKED : MF_UNCHECKED);
    }
  }
}

// Later steps override earlier ones, so their order matters: merge states first, then everything
// greyed without a usable document, then the palette options enabled again, and finally greyed if
// their dialog is already open.
void CLayerWnd::PreparePaletteMenu(HMENU popup) {
  const int n = ::GetMenuItemCount(popup);
  if (m_list.m_rows.size() < 2) ::EnableMenuItem(popup, ID_LP_DELETE, MF_GRAYED);
  if (m_doc) {
    BOOL states[3] = {FALSE, FALSE, FALSE};
    LayerPaletteHost()->MergeStates(m_doc, states);
    // The three merge commands are addressed by position, so they must stay at places 6 to 8,
    // counted from 0, in the menu resource.
    for (int k = 0; k < 3; ++k) ::EnableMenuItem(popup, UINT(6 + k), MF_BYPOSITION | (states[k] ? MF_ENABLED : MF_GRAYED));
  }
  if (!m_doc || Paletted()) {
    for (int k = 0; k < n; ++k) ::EnableMenuItem(popup, UINT(k), MF_BYPOSITION | MF_GRAYED);
    ::EnableMenuItem(popup, ID_LP_PALETTE_OPTIONS, MF_ENABLED);
  }
  if (LpShared().flags & 1) ::EnableMenuItem(popup, ID_LP_PALETTE_OPTIONS, MF_GRAYED);
}

// The choice comes back to m_hWnd as a WM_COMMAND and is handled in OnCommand. The loaded menu is
// attached to no window, so it is destroyed here, and its popup with it.
void CLayerWnd::OnPaletteMenu() {
  LvLayerPaletteResources();
  HMENU menu = ::LoadMenuA(LvThisModule(), MAKEINTRESOURCEA(IDR_LAYER_POPUPS));
  if (!menu) return;
  if (HMENU popup = PcPopup(menu, "Layer")) {
    // Runs before the popup opens; WM_INITMENUPOPUP then brings in UpdateMenuItems for the items
    // it looks after.
    PreparePaletteMenu(popup);
    POINT p;
    ::GetCursorPos(&p);
    ::TrackPopupMenu(popup, TPM_RIGHTALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
  }
  ::DestroyMenu(menu);
}
