// The Layers palette: the locks, the opacity edit and slider, the mask, new and delete
// buttons over the list of rows; its settings, placement, keys and menus.
#include "layerpalette.h"
#include "layerpalops.h"

#include <docrecord.h>

#include <layernames.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// Runs the palette dialog around the list of layer rows and keeps its controls in step with one
// document. ShowPalette, SetDocument and the undo command lead to AttachDocument, which stores the
// document and view, rebuilds the rows and then calls OnChangeState to set the buttons, edit and
// slider from the active row. User input comes back through WindowProc and OnCommand, whose
// handlers change the document through the Lp functions. Row height, thumbnail index and the image
// area waiting for repaint sit in LpShared(); OnChangeState repaints and empties that area, so a
// caller sets it first.
void LvLayerPaletteResources();

namespace {

const char kLwSection[] = "LAYER PALETTE";
// Passed as the default when X and Y are read, so that a stored 0 can be told from no stored
// position at all.
const int kLwUnset = INT_MIN;  // 0x80000000

HICON LwIcon(UINT id) {
  LvLayerPaletteResources();
  return ::LoadIconA(LvThisModule(), MAKEINTRESOURCEA(id));
}

}  // namespace

CLayerWnd::CLayerWnd(CWnd *parent) : CToolTipSuppDlg(IDD_LAYER_PALETTE, parent), m_parentWnd(parent) {
  LvLayerPaletteResources();
  m_accel = ::LoadAcceleratorsA(LvThisModule(), MAKEINTRESOURCEA(IDR_LAYER_PALETTE_KEYS));
}

// The window has to go while the object is still a CLayerWnd. From a base destructor, WM_DESTROY
// would no longer reach this class's WindowProc, and the position would not be stored.
CLayerWnd::~CLayerWnd() {
  if (m_hWnd) DestroyWindow();
}

// FALSE also when there is no document or no layer stack, so callers that need a document test
// m_doc as well.
BOOL CLayerWnd::Paletted() const { return m_doc && m_doc->Layers() && m_doc->Layers()->IsPaletted(); }

BOOL CLayerWnd::CreatePalette(CWnd *parent) {
  EnsureCustomNCDialogClass(LvThisModule());
  LvLayerPaletteResources();
  // Set before Create, because OnInitDialog runs inside it and falls back on m_parentWnd when the
  // host has no main frame.
  m_parentWnd = parent;
  m_pParentWnd = parent;
  if (!Create(IDD_LAYER_PALETTE, parent)) return FALSE;
  AttachDocument(nullptr, nullptr);
  return TRUE;
}

BOOL CLayerWnd::OnInitDialog() {
  CToolTipSuppDlg::OnInitDialog();
  CLayerPaletteHost *host = LayerPaletteHost();
  SendMessage(WM_SETICON, 0 /* small */, LPARAM(LwIcon(IDI_LAYER_PALETTE)));
  m_opacityEdit.SubclassDlgItem(IDC_LP_OPACITY_EDIT, this);
  m_newButton.SubclassDlgItem(IDC_LP_NEW, this);
  m_deleteButton.SubclassDlgItem(IDC_LP_DELETE, this);
  // 2. opacity
  SendDlgItemMessageA(m_hWnd, IDC_LP_OPACITY_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
  SendDlgItemMessageA(m_hWnd, IDC_LP_OPACITY_SLIDER, TBM_SETPOS, TRUE, m_opacity);
  char text[16];
  snprintf(text, sizeof text, "%i%%", m_opacity);
  SetDlgItemText(IDC_LP_OPACITY_EDIT, text);
  // 3. button pictures
  SendDlgItemMessageA(m_hWnd, IDC_LP_ADD_MASK, BM_SETIMAGE, IMAGE_ICON, LPARAM(LwIcon(313)));
  SendDlgItemMessageA(m_hWnd, IDC_LP_DELETE, BM_SETIMAGE, IMAGE_ICON, LPARAM(LwIcon(320)));
  SendDlgItemMessageA(m_hWnd, IDC_LP_NEW, BM_SETIMAGE, IMAGE_ICON, LPARAM(LwIcon(318)));
  // 4. minimum size and the list's top
  RECT w;
  GetWindowRect(&w);
  // The template's size serves as the smallest size: WM_SIZING, AttachDocument and the caption
  // double click hold to it, and so does the placement below. It must be read before anything
  // resizes the window.
  m_minSize = SIZE{w.right - w.left, w.bottom - w.top};
  RECT lock{0, 0, 0, 0};
  if (HWND l = ::GetDlgItem(m_hWnd, IDC_LP_LOCK_POSITION)) {
    ::GetWindowRect(l, &lock);
    ScreenToClient(&lock);
  }
  // Bottom edge of the position lock in client coordinates, or 0 if the template lacks that
  // control. LayoutList adds its margin below this.
  m_listTop = lock.bottom;
  m_bottomReserve = 0;
  // 5. the list
  RECT first{0, 0, 100, 100};
  // A placeholder rectangle; LayoutList gives the list its real one once the window has its size.
  m_list.CreateList(this, first);
  // 6. the thumbnail size
  int index = host->ProfileInt(kLwSection, "SIZE INDEX", 1);
  // A stored index outside 0 to 3 is pulled to the nearer end, so 7 becomes 3, before the row
  // height is derived from it.
  if (index < 0 || index > 3) index = std::clamp(index, 0, 3);
  LpShared().sizeIndex = index;
  LpShared().rowHeight = RowHeightForSizeIndex(index);
  CLayerItem::ComputeLayout(LpShared().rowHeight);
  m_list.m_sizeIndex = index;
  // 7. the stored position, kept on the screen
  const int sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
  const int storedX = host->ProfileInt(kLwSection, "X", kLwUnset), storedY = host->ProfileInt(kLwSection, "Y", kLwUnset);
  // On a screen 1920 wide, a palette 200 wide stored at x 1900 comes back at 1720. The clamp to 0
  // comes last, so a palette larger than the screen still shows its top left corner. SM_CXSCREEN
  // and SM_CYSCREEN measure the primary monitor.
  int x = storedX == kLwUnset ? 0 : storedX, y = storedY == kLwUnset ? 0 : storedY;
  x = std::min(x, sx - int(m_minSize.cx));
  if (x < 0) x = 0;
  y = std::min(y, sy - int(m_minSize.cy));
  if (y < 0) y = 0;
  SetWindowPos(nullptr, x, y, m_minSize.cx, m_minSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // 8. layout, no document yet
  RECT c;
  GetClientRect(&c);
  LayoutList(c.right, c.bottom);
  m_list.EnableWindow(FALSE);
  OnChangeState();
  // 9. first placement: inside the main frame's right edge, below the navigator
  if (storedX == kLwUnset || storedY == kLwUnset) {
    HWND main = host->MainFrame();
    if (!main && m_parentWnd) main = m_parentWnd->m_hWnd;
    if (main) {
      // With the client's right edge at screen x 1600 and a palette 200 wide, the left edge lands
      // at 1397, which leaves a gap of 3 pixels. One missing coordinate is enough to take this
      // path and replace both.
      RECT mc;
      ::GetClientRect(main, &mc);
      POINT br{mc.right, mc.bottom};
      ::ClientToScreen(main, &br);
      // on the screen as a stored position is (a main window low on a small screen would put
      // the palette below its bottom edge)
      const int fx = std::max(0, std::min(int(br.x - m_minSize.cx - 3), sx - int(m_minSize.cx)));
      const int fy = std::max(0, std::min(m_defaultTop + 1, sy - int(m_minSize.cy)));
      SetWindowPos(nullptr, fx, fy, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
  }
  // 10. visibility and minimized state
  m_visible = host->ProfileInt(kLwSection, "SHOW", 1) ? 1 : 0;
  m_minimized = host->ProfileInt(kLwSection, "MINIMIZED", 0) ? 1 : 0;
  // Sent through WindowProc like a click on the minimise box, and only after the placement is
  // final, since that handler puts the minimised window back at the corner it finds.
  if (m_minimized) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // 11. tips
  m_tips = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd, nullptr,
                             nullptr, nullptr);
  if (m_tips) {
    for (UINT id : {IDC_LP_OPACITY_EDIT, IDC_LP_OPACITY_SLIDER, IDC_LP_LOCK_TRANSPARENCY, IDC_LP_ADD_MASK, IDC_LP_NEW,
                    IDC_LP_DELETE, IDC_LP_LOCK_POSITION}) {
      HWND ctl = ::GetDlgItem(m_hWnd, int(id));
      if (!ctl) continue;
      TOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      // With TTF_IDISHWND the tool's id is the control's window handle, and TTF_SUBCLASS lets the
      // tip window watch the control's mouse messages itself.
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = m_hWnd;
      ti.uId = UINT_PTR(ctl);
      // The text is asked for when a tip is about to show, so no string has to be kept alive here.
      ti.lpszText = LPSTR_TEXTCALLBACKA;
      ::SendMessageA(m_tips, TTM_ADDTOOLA, 0, LPARAM(&ti));
    }
  }
  // FALSE tells the dialog manager to leave the focus where it is.
  return FALSE;
}

// The opacity edit and slider share one text. An id without a case yields an empty string.
void CLayerWnd::GetToolTipText(UINT id, CString &text) {
  UINT s = 0;
  switch (id) {
    case IDC_LP_OPACITY_EDIT:
    case IDC_LP_OPACITY_SLIDER: s = 10277; break;
    case IDC_LP_LOCK_TRANSPARENCY: s = 10279; break;
    case ID_LP_MENU_BUTTON: s = 10278; break;
    case IDC_LP_ADD_MASK: s = 10281; break;
    case IDC_LP_NEW: s = 10283; break;
    case IDC_LP_DELETE: s = 10282; break;
    case IDC_LP_LOCK_POSITION: s = 10280; break;
  }
  text = s ? LayerPaletteText(s) : "";
}

// Places the list under the controls with the same margin on its sides and bottom. With a client
// of 200 by 400, a margin of 7 and m_listTop 60, the list sits at 7, 67 and measures 186 by 326,
// ending 7 above the bottom. The margin is the left edge of the transparency lock, or 5 without
// that control. Sizes stop at 0 when the client is too small, as when minimised.
void CLayerWnd::LayoutList(int cx, int cy) {
  int m = 5;
  if (HWND lock = ::GetDlgItem(m_hWnd, IDC_LP_LOCK_TRANSPARENCY)) {
    RECT r;
    ::GetWindowRect(lock, &r);
    ScreenToClient(&r);
    m = r.left;
  }
  // WM_SIZE can arrive before OnInitDialog has created the list.
  if (m_list.m_hWnd) {
    m_list.MoveWindow(m, m + m_listTop, std::max(0, cx - 2 * m), std::max(0, cy - 2 * m - m_bottomReserve - m_listTop));
    m_list.UpdateScrollRange();
  }
}

// Follows the view to its top-level window. When the owner differs, the palette window is
// destroyed and created again under the new one; WM_DESTROY stores the position and OnInitDialog
// reads it back. Without a view the main frame is the owner, and the palette is shown only if that
// frame is visible.
void CLayerWnd::ShowPalette(HWND view) {
  CLayerPaletteHost *host = LayerPaletteHost();
  HWND targetParent = view ? ::GetAncestor(view, GA_ROOT) : host->MainFrame();
  // Worked out before the window is destroyed, because OnInitDialog loads m_visible afresh from
  // the profile.
  BOOL targetVisible = view ? m_visible : (host->MainFrame() && ::IsWindowVisible(host->MainFrame()));
  HWND current = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  // GetParent reports an owner only for a popup-style window, so the owner is asked for directly
  // when it gives nothing.
  if (!current && m_hWnd) current = ::GetWindow(m_hWnd, GW_OWNER);
  if (m_hWnd && targetParent != current) {
    DestroyWindow();
    // Document, view and rows are dropped before CreatePalette: OnInitDialog calls OnChangeState,
    // which would otherwise work from the old document and its rows.
    m_doc = nullptr;
    m_view = nullptr;
    m_list.ClearRows();
    CreatePalette(CWnd::FromHandle(targetParent));
    ShowWindow(targetVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  SetDocument(view);
}

void CLayerWnd::SetDocument(HWND view) {
  AttachDocument(view ? LayerPaletteHost()->DocumentOfView(view) : nullptr, view);
}

// Points the palette at a document, or at none, and builds its contents anew. It is also called
// with the document already attached, after the stack has changed, because the rows hold layer
// pointers that may be out of date. Without a window it just stores the two pointers.
void CLayerWnd::AttachDocument(CLvex40Doc *doc, HWND view) {
  m_view = view;
  m_doc = doc;
  if (!m_hWnd) return;
  m_list.EnableWindow(m_doc != nullptr);
  m_list.ClearRows();
  LpShared().menuOwner = m_hWnd;
  m_list.m_doc = m_doc;
  RebuildRows();
  LpShared().rowHeight = RowHeightForSizeIndex(LpShared().sizeIndex);
  // Rows drop their cached layout because the shared row height has just been set again from the
  // size index.
  for (CLayerItem *r : m_list.m_rows) r->ResetLayout();
  CLayerItem::ComputeLayout(LpShared().rowHeight);
  if (m_doc) {
    RECT lc;
    m_list.GetClientRect(&lc);
    const int H = LpShared().rowHeight, rows = int(m_list.m_rows.size());
    // When not even one row fits, the window grows. With 5 rows of 60 and the window top at 800 on
    // a screen 1080 high, the new height is the smaller of 300 and 270, then raised to the minimum
    // height if that is larger. The width and position stay.
    if (lc.bottom < H && rows > 0) {
      RECT w;
      GetWindowRect(&w);
      int h = std::min(rows * H, ::GetSystemMetrics(SM_CYSCREEN) - int(w.top) - 10);
      if (h < m_minSize.cy) h = m_minSize.cy;
      SetWindowPos(nullptr, 0, 0, w.right - w.left, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const BOOL plain = !Paletted();
    // A first, coarse setting; OnChangeState below refines it from the active row.
    for (UINT id : {IDC_LP_OPACITY_EDIT, IDC_LP_LOCK_TRANSPARENCY, IDC_LP_LOCK_POSITION, IDC_LP_ADD_MASK, IDC_LP_NEW})
      ::EnableWindow(::GetDlgItem(m_hWnd, int(id)), plain);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LP_DELETE), m_doc->Layers() && m_doc->Layers()->GetLayerCount() > 1);
  }
  // Must be current before a menu opens, since UpdateMenuItems greys four blend commands by it. It
  // falls back to FALSE without a document.
  m_grey = m_doc && m_doc->Layers() && m_doc->Layers()->PixelType() == 8;
  OnChangeState();
  m_list.UpdateScrollRange();
  Invalidate(TRUE);
  m_list.Invalidate(TRUE);
  m_list.SyncMaskMode();
}

// Walks the stack from index 0 up and adds each layer at the top, so three layers read 2, 1, 0
// down the list. It does not clear the list; AttachDocument does so first, or the rows would
// double.
void CLayerWnd::RebuildRows() {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  if (!m) return;
  for (int i = 0; i < m->GetLayerCount(); ++i) m_list.AddRowAtTop(m->GetLayerAt(i));
}

// Refreshes the row of one layer, then the rows linked to it. A layer that is null or no longer in
// the stack is ignored before its members are read.
void CLayerWnd::UpdateLayer(CLayer *layer) {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  if (!m || !layer || m->GetLayerIndex(layer) < 0) return;
  for (size_t i = 0; i < m_list.m_rows.size(); ++i) {
    CLayerItem *row = m_list.m_rows[i];
    if (row->m_layer != layer) continue;
    row->ResetLayout();
    row->m_maskEditing = layer->MaskEditing();
    row->m_refresh = TRUE;
    RECT r = m_list.GetRowRect(int(i));
    if (m_list.m_hWnd) m_list.InvalidateRect(&r, TRUE);
    if (int(i) == m_list.m_active) {
      // Emptied so that OnChangeState sets the controls without repainting the image. An area set
      // before this call is therefore dropped when the layer's row is the active one.
      LpShared().pendingRect = RECT{0, 0, 0, 0};
      OnChangeState();
    }
  }
  // Group 0 means not linked; without this test, unlinked rows would count as one group.
  if (layer->LinkGroup() != 0)
    for (size_t i = 0; i < m_list.m_rows.size(); ++i) {
      CLayerItem *row = m_list.m_rows[i];
      // a row whose layer left the stack (undo activates the new stack's layer before the
      // rows are rebuilt) is not looked into
      if (row->m_layer == layer || !row->m_layer || m->GetLayerIndex(row->m_layer) < 0 ||
          row->m_layer->LinkGroup() != layer->LinkGroup())
        continue;
      row->ResetLayout();
      RECT r = m_list.GetRowRect(int(i));
      if (m_list.m_hWnd) m_list.InvalidateRect(&r, TRUE);
    }
}

void CLayerWnd::SelectLayer(CLayer *layer) { m_list.SelectRowOfLayer(layer); }

// A minimised palette still counts as shown, because it keeps its visible style. A palette without
// a window counts as hidden.
void CLayerWnd::SaveVisibility() {
  m_visible = m_hWnd && IsWindowVisible() ? 1 : 0;
  LayerPaletteHost()->WriteProfileInt(kLwSection, "SHOW", m_visible);
}

void CLayerWnd::TogglePalette(HWND view) {
  if (!m_hWnd) return;
  // minimised by its own box, the palette is out of sight (iconic by itself on the desktop):
  // the command brings it back rather than hiding it
  if (IsIconic()) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  else ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOWNORMAL);
  SaveVisibility();
  // Runs after hiding too, so the palette follows the given view in either state.
  SetDocument(view);
}

// Flushes the pending image area, then sets the controls from the active row's layer. It reads the
// layer's options anew on each call, so a handler changes the layer first and calls this
// afterwards. Without a window it returns at once and the pending area stays waiting.
void CLayerWnd::OnChangeState() {
  if (!m_hWnd) return;
  const BOOL D = m_doc != nullptr, P = Paletted(), V = m_list.IsActiveVisible();
  const int N = int(m_list.m_rows.size());
  auto enable = [&](UINT id, BOOL on) { ::EnableWindow(::GetDlgItem(m_hWnd, int(id)), on); };
  enable(IDC_LP_DELETE, D && V && N > 1 && !P);
  enable(IDC_LP_NEW, D && !P);
  // A reference to the shared rectangle, so emptying it below stops the next call from repainting
  // the same area again. Without a document it is emptied unpainted.
  RECT &pending = LpShared().pendingRect;
  if (!::IsRectEmpty(&pending)) {
    if (m_doc) m_doc->InvalidateImageRect(&pending, FALSE, FALSE);
    pending = RECT{0, 0, 0, 0};
  }
  CLayerItem *row = m_list.ActiveRow();
  if (row && row->m_layer) {
    const LAYEROPTIONS o = row->m_layer->GetOptions();
    m_opacity = o.opacity;
    char text[16];
    snprintf(text, sizeof text, "%i%%", m_opacity);
    SetDlgItemText(IDC_LP_OPACITY_EDIT, text);
    m_blendName = GetBlendModeName(o.blendMode);
    // The slider's range begins at 1, so an opacity of 0 reads 0% in the edit but puts the slider
    // at 1.
    SendDlgItemMessageA(m_hWnd, IDC_LP_OPACITY_SLIDER, TBM_SETPOS, TRUE, std::max(1, m_opacity));
    m_lockTransparency = o.transparencyLock ? 1 : 0;
    CheckDlgButton(IDC_LP_LOCK_TRANSPARENCY, m_lockTransparency);
    CheckDlgButton(IDC_LP_LOCK_POSITION, o.positionLock ? 1 : 0);
    enable(IDC_LP_LOCK_TRANSPARENCY, !row->m_layer->IsText() && o.hasMask);
    enable(IDC_LP_OPACITY_SLIDER, D && !P && V && o.hasMask);
    enable(IDC_LP_OPACITY_EDIT, D && !P && V && o.hasMask);
    enable(IDC_LP_ADD_MASK, D && !P && !o.hasMask);
  } else {
    // Without an active row the opacity edit and slider are greyed but keep their last value.
    CheckDlgButton(IDC_LP_LOCK_TRANSPARENCY, 0);
    enable(IDC_LP_LOCK_TRANSPARENCY, D && !P);
    enable(IDC_LP_OPACITY_SLIDER, FALSE);
    enable(IDC_LP_OPACITY_EDIT, FALSE);
    enable(IDC_LP_ADD_MASK, FALSE);
  }
  enable(IDC_LP_LOCK_POSITION, D && !P);
}

// ---- opacity and locks ----------------------------------------------------------------------------

void CLayerWnd::OnOpacityScroll(int code) {
  // Runs for each slider notification. The edit follows at once and the layer is changed along the
  // way, while the statement is recorded on TB_ENDTRACK, so a drag from 80 to 30 records the final
  // 30 and not the steps between.
  const int v = int(SendDlgItemMessageA(m_hWnd, IDC_LP_OPACITY_SLIDER, TBM_GETPOS, 0, 0));
  m_opacity = v;
  char text[16];
  snprintf(text, sizeof text, "%i%%", v);
  SetDlgItemText(IDC_LP_OPACITY_EDIT, text);
  if (code == TB_ENDTRACK) RecordSetLayerOpacity(v);
  if (!HaveActive()) return;
  CLayer *l = m_list.ActiveRow()->m_layer;
  // LpSetOpacity takes the document and no layer, so the list's active row must agree with the
  // document's active layer before it is called.
  if (l != m_doc->GetActiveLayer()) return;
  if (v != l->GetOptions().opacity) {
    LpBeginOpacityChange(m_doc);
    LpSetOpacity(m_doc, v, FALSE);
    m_list.Invalidate(FALSE);
  }
}

// Shared by Enter and loss of focus. Typing 50 over 80% rewrites the edit as 50%, moves the slider
// and sets the layer. When the focus then leaves, 50 is read again, equals m_opacity and ends the
// call early, so nothing is applied twice. The bounds 1 and 100 match the slider's range.
void CLayerWnd::ApplyTypedOpacity(BOOL record) {
  CString text;
  GetDlgItemText(IDC_LP_OPACITY_EDIT, text);
  const int v = LeadingNumber(text.GetString(), 1, 100);
  char shown[16];
  snprintf(shown, sizeof shown, "%i%%", v);
  SetDlgItemText(IDC_LP_OPACITY_EDIT, shown);
  if (v == m_opacity) return;
  m_opacity = v;
  SendDlgItemMessageA(m_hWnd, IDC_LP_OPACITY_SLIDER, TBM_SETPOS, TRUE, v);
  if (!HaveActive()) return;
  CLayer *l = m_list.ActiveRow()->m_layer;
  if (l != m_doc->GetActiveLayer() || v == l->GetOptions().opacity) return;
  if (record) RecordSetLayerOpacity(v);
  LpSetOpacity(m_doc, v, TRUE);
  m_list.Invalidate(FALSE);
}

void CLayerWnd::OnOpacityEnter() { ApplyTypedOpacity(FALSE); }
void CLayerWnd::OnOpacityKillFocus() { ApplyTypedOpacity(TRUE); }

void CLayerWnd::OnLockTransparency() {
  if (!HaveActive()) return;
  const BOOL on = IsDlgButtonChecked(IDC_LP_LOCK_TRANSPARENCY) == BST_CHECKED;
  CLayer *l = m_doc->GetActiveLayer();
  // The negations reduce both sides to 0 or 1, so two nonzero values that differ still count as
  // the same state. With no change, nothing is recorded.
  if (!l || !on == !l->GetTransparencyLock()) return;
  RecordLockLayerPixels(on ? 1 : 0);
  LpSetPixelsLock(m_doc, on, TRUE);
  m_list.Invalidate(FALSE);
}

// Takes the same steps as OnLockTransparency: compare, record, change, redraw.
void CLayerWnd::OnLockPosition() {
  if (!HaveActive()) return;
  const BOOL on = IsDlgButtonChecked(IDC_LP_LOCK_POSITION) == BST_CHECKED;
  CLayer *l = m_doc->GetActiveLayer();
  if (!l || !on == !l->PositionLock()) return;
  RecordLockLayerPosition(on ? 1 : 0);
  LpSetPositionLock(m_doc, on, TRUE);
  m_list.Invalidate(FALSE);
}

// Switches between a height that fits the rows and the size held before. m_restoreSize is written
// only on the way up and read on the way back, so the first double click must expand. An empty
// list goes to the minimum size and leaves m_expanded as it was.
void CLayerWnd::OnCaptionDoubleClick() {
  RECT w;
  GetWindowRect(&w);
  if (m_list.m_rows.empty()) {
    SetWindowPos(nullptr, 0, 0, m_minSize.cx, m_minSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  m_expanded = !m_expanded;
  if (!m_expanded) {
    SetWindowPos(nullptr, 0, 0, m_restoreSize.cx, m_restoreSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // The lowest screen coordinate the bottom edge may take. A maximised main frame replaces it with
  // its own bottom less 2.
  int limit = ::GetSystemMetrics(SM_CYSCREEN) - 10;
  HWND main = LayerPaletteHost()->MainFrame();
  if (main && ::IsZoomed(main)) {
    RECT mr;
    ::GetWindowRect(main, &mr);
    limit = mr.bottom - 2;
  }
  m_restoreSize = SIZE{w.right - w.left, w.bottom - w.top};
  RECT lr;
  m_list.GetWindowRect(&lr);
  const int H = LpShared().rowHeight;
  // Moves the bottom edge by the difference between the rows' height and the list's. With the
  // window from 100 to 500, the list from 150 to 480 and 8 rows of 50, the bottom becomes 500 +
  // (150 + 400 - 480 + 2) = 572 and the height 472. Two rows give 172, which the minimum height
  // may raise.
  int wanted = w.bottom + (lr.top + int(m_list.m_rows.size()) * H - lr.bottom + 2);
  wanted = std::min(wanted, limit);
  const int h = std::max(wanted - int(w.top), int(m_minSize.cy));
  SetWindowPos(nullptr, 0, 0, w.right - w.left, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- messages -------------------------------------------------------------------------------------

BOOL CLayerWnd::PreTranslateMessage(MSG *msg) {
  // Accelerators are tried before the dialog keys and only for messages aimed at the palette or
  // its children, so keys typed elsewhere pass by. A match arrives in OnCommand as a WM_COMMAND.
  if (msg->message == WM_KEYDOWN && m_accel && m_hWnd &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::TranslateAcceleratorA(m_hWnd, m_accel, msg)) {
    if (m_view) LayerPaletteHost()->FrameAfterKey(::GetParent(m_view));
    return TRUE;
  }
  // the dialog's keys (Tab, Enter); the list keeps its arrows through its message filter
  if (m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::IsDialogMessageA(m_hWnd, msg))
    return TRUE;
  return CToolTipSuppDlg::PreTranslateMessage(msg);
}

// Cases that break go on to the base class; those that return are finished here.
LRESULT CLayerWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CMyEdit::ReturnMessage()) {
    OnOpacityEnter();
    return 0;
  }
  switch (msg) {
    case WM_SIZE:
      LayoutList(LOWORD(lParam), HIWORD(lParam));
      // the controls and the list drawn again over the new size
      ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    // Keeps the dragged rectangle at or above the minimum by moving the edge under the mouse, so
    // the opposite edge stays put. With a minimum height of 300 and the bottom at 700, a top
    // dragged to 500 is set back to 400.
    case WM_SIZING: {
      RECT *r = reinterpret_cast<RECT *>(lParam);
      if (!r) break;
      switch (wParam) {
        case WMSZ_TOP:
        case WMSZ_TOPLEFT:
        case WMSZ_TOPRIGHT: r->top = std::min<LONG>(r->top, r->bottom - m_minSize.cy); break;
        default: r->bottom = std::max<LONG>(r->bottom, r->top + m_minSize.cy); break;
      }
      if (wParam == WMSZ_LEFT || wParam == WMSZ_TOPLEFT || wParam == WMSZ_BOTTOMLEFT)
        r->left = std::min<LONG>(r->left, r->right - m_minSize.cx);
      else
        r->right = std::max<LONG>(r->right, r->left + m_minSize.cx);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this wParam itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        RECT w;
        GetWindowRect(&w);
        m_minimized = 1;
        LRESULT r = CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
        // The base class places the minimised window elsewhere. Moving it back keeps the palette
        // at its corner, and that corner is what WM_DESTROY stores.
        SetWindowPos(nullptr, w.left, w.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
      }
      if ((wParam & 0xFFF0) == SC_RESTORE) m_minimized = 0;
      break;
    // Closing just hides the window, so rows and document stay attached for the next showing.
    // Returning here keeps the default handling from running.
    case WM_CLOSE:
      ShowWindow(SW_HIDE);
      m_visible = 0;
      LayerPaletteHost()->WriteProfileInt(kLwSection, "SHOW", 0);
      return 0;
    // The window still exists at this point, so its rectangle can be read. SHOW is not written
    // here but where the user changes visibility, so destroying the window to change its owner
    // does not count as hiding it.
    case WM_DESTROY: {
      RECT w;
      GetWindowRect(&w);
      CLayerPaletteHost *host = LayerPaletteHost();
      host->WriteProfileInt(kLwSection, "X", w.left);
      host->WriteProfileInt(kLwSection, "Y", w.top);
      host->WriteProfileInt(kLwSection, "SIZE INDEX", LpShared().sizeIndex);
      host->WriteProfileInt(kLwSection, "MINIMIZED", m_minimized);
      if (m_tips) ::DestroyWindow(m_tips), m_tips = nullptr;
      break;
    }
    // Returning 0 replaces the default action, which may maximise or restore the window.
    case WM_NCLBUTTONDBLCLK:
      OnCaptionDoubleClick();
      return 0;
    case WM_HSCROLL:
      // The slider's scroll messages carry its handle in lParam; others go to the base class.
      if (HWND(lParam) == ::GetDlgItem(m_hWnd, IDC_LP_OPACITY_SLIDER)) {
        OnOpacityScroll(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_MENUSELECT:
      // For an item that opens a submenu the low word is its position, not a command id, which is
      // what GetSubMenu expects.
      if ((HIWORD(wParam) & MF_POPUP) && lParam) {
        if (HMENU sub = ::GetSubMenu(HMENU(lParam), LOWORD(wParam))) UpdateMenuItems(sub);
      }
      break;
    case WM_INITMENUPOPUP:
      // The items' states are the palette's own rules; the framework's update pass would ask
      // the main frame, which handles none of the palette's commands, and grey them all.
      UpdateMenuItems(HMENU(wParam));
      return 0;
  }
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

BOOL CLayerWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // The edit's other notifications are swallowed, so the text is applied on Enter or loss of focus
  // and not while it is being typed.
  if (id == IDC_LP_OPACITY_EDIT) {
    if (code == EN_KILLFOCUS) OnOpacityKillFocus();
    return TRUE;
  }
  // A nonzero lParam means a control sent this. Menu and accelerator commands carry 0 and pass on,
  // even though an accelerator's code is 1.
  if (lParam && code != BN_CLICKED) return CToolTipSuppDlg::OnCommand(wParam, lParam);
  const int mode = BlendModeOfCommand(id);
  // Mode 0 is a valid blend mode; a negative value means the id is not a blend command.
  if (mode >= 0) {
    OnBlendModeCommand(id);
    return TRUE;
  }
  switch (id) {
    case IDC_LP_LOCK_TRANSPARENCY: OnLockTransparency(); return TRUE;
    case IDC_LP_LOCK_POSITION: OnLockPosition(); return TRUE;
    case IDC_LP_ADD_MASK:
      if (m_doc) {
        LpAddLayerMask(m_doc, TRUE);  // the document records its statement
        UpdateLayer(m_doc->GetActiveLayer());
        OnChangeState();
      }
      return TRUE;
    case IDC_LP_NEW: OnNewButton(); return TRUE;
    case IDC_LP_DELETE: OnDeleteButton(); return TRUE;
    case ID_LP_MENU_BUTTON: OnPaletteMenu(); return TRUE;
    case ID_LP_NEW_LAYER: OnNewLayer(); return TRUE;
    case ID_LP_DUPLICATE: OnDuplicateLayer(); return TRUE;
    case ID_LP_DELETE: OnDeleteLayer(); return TRUE;
    case ID_LP_OPTIONS: OnLayerOptions(); return TRUE;
    case ID_LP_PALETTE_OPTIONS: OnPaletteOptions(); return TRUE;
    case ID_LP_CHANGE_STATE: OnChangeState(); return TRUE;
    case ID_LP_DISABLE_MASK: OnDisableLayerMask(); return TRUE;
    case ID_LP_SELECT_MASK:
    case ID_LP_SET_SELECTION_MASK: OnSelectLayerMask(); return TRUE;
    case ID_LP_MASK_OPTIONS: OnLayerMaskOptions(); return TRUE;
    case ID_LP_REMOVE_MASK: OnRemoveLayerMask(); return TRUE;
    case ID_LP_MASK_ADD_SEL:
    case ID_LP_MASK_SUB_SEL:
    case ID_LP_MASK_AND_SEL: OnCombineMaskWithSelection(id); return TRUE;
    case ID_LP_HIDE_CHANNELS: OnToggleLayerChannels(); return TRUE;
    case ID_LP_MASK_OVERLAY: OnToggleMaskOverlay(); return TRUE;
    case ID_LP_MERGE_LINKED:
      if (m_doc) LayerPaletteHost()->MergeLinked(m_doc);
      return TRUE;
    case ID_LP_MERGE_VISIBLE:
      if (m_doc) LayerPaletteHost()->MergeVisible(m_doc);
      return TRUE;
    case ID_LP_FLATTEN: OnFlattenImage(); return TRUE;
    case ID_LP_SAVE_LAYER:
      if (m_doc) LayerPaletteHost()->ExportLayer(m_doc);
      return TRUE;
    case ID_LP_THUMB_NONE: OnThumbnailSize(0); return TRUE;
    case ID_LP_THUMB_SMALL: OnThumbnailSize(1); return TRUE;
    case ID_LP_THUMB_MEDIUM: OnThumbnailSize(2); return TRUE;
    case ID_LP_THUMB_LARGE: OnThumbnailSize(3); return TRUE;
    case ID_LP_UNDO:
    case ID_LP_REDO:
      if (m_doc) {
        m_doc->UndoRedo(id == ID_LP_REDO);
        m_doc->SetModifiedFlag(TRUE);
        AttachDocument(m_doc, m_view);  // the stack may hold other layer objects now
      }
      return TRUE;
    case ID_LP_INVERT_SELECTION:
      // m_view is a plain window handle that may outlive its window, hence the IsWindow test.
      if (m_doc && m_view && ::IsWindow(m_view) && LayerPaletteHost()->CommandAllowed(id))
        LayerPaletteHost()->InvertSelection(m_view);
      return TRUE;
    case ID_LP_REPAINT:
      if (m_view) LayerPaletteHost()->RepaintView(m_view);
      return TRUE;
  }
  return CToolTipSuppDlg::OnCommand(wParam, lParam);
}
