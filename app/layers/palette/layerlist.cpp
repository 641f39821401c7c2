// The Layers palette's list: one row a layer, the topmost first, with state cells,
// thumbnails, the name and the lock icons; clicks, keys, the wheel, tips and context menus.
#include "layerpalette.h"
#include "layerpalops.h"

#include <docrecord.h>

#include <layerfiles.h>
#include <layernames.h>

#include <algorithm>
#include <cstdio>

// Shows a document's layers as rows and turns mouse and keyboard input into layer operations.
// CLayerScrollWnd finds the row under a point and passes row coordinates to CLayerItem, which
// handles its cells and thumbnails; an unhandled left click activates the row and starts a drag.
// Changes go to the document, the palette then gets the change-state command, and the rows are
// repainted. Rows share one geometry, computed from the common row height, so ResetLayout has to
// follow a change of that height. The m_active index and the rows' own m_active flags must be kept
// in step.
void LvLayerPaletteResources();

namespace {

// One geometry serves all rows, in coordinates relative to a row's top left corner. It holds zeros
// until ComputeLayout has run.
CLayerItem::Geometry g_llGeometry;
// The paint buffer, kept between paints and made anew by OnPaint when the client size differs.
HBITMAP g_llOffscreen = nullptr;
SIZE g_llOffscreenSize = {0, 0};
// Message hook of the list that has the focus, and that list's window. The two are set and cleared
// together.
HHOOK g_llHook = nullptr;
HWND g_llHookWnd = nullptr;

HICON LlIcon(UINT id) {
  LvLayerPaletteResources();
  // LoadIcon returns a shared icon, so Paint can call this at every repaint without destroying
  // anything.
  return ::LoadIconA(LvThisModule(), MAKEINTRESOURCEA(id));
}

RECT LlOffset(RECT r, int dx, int dy) {
  ::OffsetRect(&r, dx, dy);
  return r;
}

void LlFrameRect(HDC dc, const RECT &r, COLORREF colour) {
  // The null brush keeps the inside of the rectangle untouched, so a frame can be drawn over a
  // finished thumbnail.
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ op = ::SelectObject(dc, pen), ob = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, op);
  ::SelectObject(dc, ob);
  ::DeleteObject(pen);
}

// The bitmap copied centred into the rectangle; FALSE without one.
BOOL LlBlitCentred(HDC dc, HBITMAP bmp, const RECT &r) {
  if (!bmp) return FALSE;
  BITMAP bm{};
  if (!::GetObjectA(bmp, sizeof bm, &bm)) return FALSE;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  const int x = r.left + ((r.right - r.left) - bm.bmWidth) / 2, y = r.top + ((r.bottom - r.top) - bm.bmHeight) / 2;
  ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return TRUE;
}

// Catches the keys 33 to 40 (Page Up to the Down arrow) in a dialog's message loop before the
// dialog uses them to move between controls. They are sent straight to the list, and the answer 1
// stops any further handling.
LRESULT CALLBACK LayerListMsgFilterProc(int code, WPARAM wParam, LPARAM lParam) {
  MSG *m = reinterpret_cast<MSG *>(lParam);
  if (code == MSGF_DIALOGBOX && m && g_llHookWnd && ::IsWindow(g_llHookWnd) && m->hwnd == g_llHookWnd &&
      m->message == WM_KEYDOWN && m->wParam >= 33 && m->wParam <= 40) {
    ::SendMessageA(g_llHookWnd, WM_KEYDOWN, m->wParam, m->lParam);
    return 1;
  }
  return ::CallNextHookEx(g_llHook, code, wParam, lParam);
}

void LlRemoveHook() {
  if (g_llHook) ::UnhookWindowsHookEx(g_llHook);
  g_llHook = nullptr;
  g_llHookWnd = nullptr;
}

}  // namespace

// ---- rows -----------------------------------------------------------------------------------------

CLayerItem::Geometry &CLayerItem::Layout() { return g_llGeometry; }

// The state column is 70 wide with three cells of 18 by 18, centred vertically. For H = 40 the
// cells run from y 11 to 29 and the thumbnail is {72, 2, 108, 38}, a square of H - 4. Rows of 30
// or less get an empty thumbnail rectangle, which the other methods test for.
void CLayerItem::ComputeLayout(int H) {
  Geometry &g = g_llGeometry;
  g.H = H;
  g.state = RECT{0, 0, 70, H};
  const int top = (H - 18) / 2, bottom = (H + 18) / 2;
  g.cell[0] = RECT{4, top, 22, bottom};
  g.cell[1] = RECT{26, top, 44, bottom};
  g.cell[2] = RECT{48, top, 66, bottom};
  g.thumb = H > 30 ? RECT{72, 2, 68 + H, H - 2} : RECT{0, 0, 0, 0};
}

CLayerItem::CLayerItem(CLayer *layer, CLvex40Doc *doc) : m_layer(layer), m_doc(doc) {
  if (layer) m_maskEditing = layer->MaskEditing() ? TRUE : FALSE;
}

CLayerItem::~CLayerItem() {
  if (m_image) ::DeleteObject(m_image);
  if (m_mask) ::DeleteObject(m_mask);
}

// The cached bitmaps have the size of the old layout, so they are dropped and Paint makes them
// again. The mask rectangle stays empty until that next Paint.
void CLayerItem::ResetLayout() {
  ComputeLayout(LpShared().rowHeight);
  if (m_image) ::DeleteObject(m_image), m_image = nullptr;
  if (m_mask) ::DeleteObject(m_mask), m_mask = nullptr;
  m_maskRect = RECT{0, 0, 0, 0};
}

// The name starts after the thumbnails. For H = 40 the thumbnail is 36 wide, so the left edge is
// 111, 152 with a mask and 164 when the layer is also clipped. A text layer gives up 32 pixels at
// the right for its icon.
RECT CLayerItem::NameRect(int W) const {
  const Geometry &g = g_llGeometry;
  const int tw = g.thumb.right - g.thumb.left;
  int left;
  if (tw > 0) {
    left = 70 + tw + 5;
    if (m_layer && m_layer->HasMask()) left += tw + 5;
  } else {
    left = m_layer && m_layer->HasMask() ? 80 : 75;
  }
  if (m_layer && m_layer->Clipping()) left += 12;
  int right = W;
  if (m_layer && m_layer->IsText()) right -= 32;
  // In a very narrow list the right edge could fall left of the left one; the rectangle is then
  // empty instead of reversed.
  return RECT{left, 0, std::max(left, right), g.H};
}

// Fits a w by h picture centred into t. In a 36 by 36 square, 400 by 200 gives a box of 36 by 18,
// set 9 pixels down. Comparing just h with w is enough because the thumbnails are square; a zero
// size fills the whole of t.
RECT CLayerItem::ProportionalBox(const RECT &t, int w, int h) {
  const int tw = t.right - t.left, th = t.bottom - t.top;
  int bw = tw, bh = th;
  if (w > 0 && h > 0) {
    if (h < w)
      bw = tw, bh = int((long long)tw * h / w);
    else
      bh = th, bw = int((long long)w * th / h);
  }
  const int x = t.left + (tw - bw) / 2, y = t.top + (th - bh) / 2;
  return RECT{x, y, x + bw, y + bh};
}

CString CLayerItem::FitName(HDC dc, const CString &name, int width) {
  SIZE sz{};
  ::GetTextExtentPoint32A(dc, name.GetString(), name.GetLength(), &sz);
  if (sz.cx <= width) return name;
  // Drops one character at a time from the end until the rest fits together with the dots. If not
  // even the dots fit they are returned all the same, and the drawing is clipped to the name's
  // rectangle.
  for (int n = name.GetLength() - 1; n >= 0; --n) {
    CString s = name.Left(n) + "...";
    ::GetTextExtentPoint32A(dc, s.GetString(), s.GetLength(), &sz);
    if (sz.cx <= width) return s;
  }
  return CString("...");
}

// Draws one row at R in the given DC. It also fills the thumbnail caches and sets m_maskRect,
// which the click handling relies on.
void CLayerItem::Paint(HDC dc, const RECT &R) {
  const Geometry &g = g_llGeometry;
  if (!m_layer) return;
  const LAYEROPTIONS o = m_layer->GetOptions();
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  CLayer *active = m ? m->GetActiveLayer() : nullptr;
  const int dx = R.left, dy = R.top;
  // 1. the state column and its cells
  RECT state{R.left, R.top, R.left + 70, R.bottom};
  ::FillRect(dc, &state, ::GetSysColorBrush(COLOR_BTNFACE));
  RECT raised{R.left, R.top, R.left + 71, R.bottom + 1};
  ::DrawEdge(dc, &raised, EDGE_RAISED, BF_RECT);
  RECT c0 = LlOffset(g.cell[0], dx, dy), c1 = LlOffset(g.cell[1], dx, dy), c2 = LlOffset(g.cell[2], dx, dy);
  if (HICON i = LlIcon(o.visible ? 310 : 474)) ::DrawIcon(dc, c0.left + 2, c0.top + 2, i);
  ::DrawEdge(dc, &c0, EDGE_ETCHED, BF_RECT);
  ::DrawEdge(dc, &c1, EDGE_ETCHED, BF_RECT);
  if (HICON i = LlIcon(m_maskEditing ? 249 : 307)) ::DrawIcon(dc, c1.left + 2, c1.top + 2, i);
  ::DrawEdge(dc, &c2, EDGE_ETCHED, BF_RECT);
  // Group 0 means not linked. The icon thus marks rows that share the active layer's group, the
  // active row included, and changes whenever another layer becomes active.
  if (active && o.linkGroup != 0 && active->LinkGroup() == o.linkGroup)
    if (HICON i = LlIcon(345)) ::DrawIcon(dc, c2.left + 2, c2.top + 2, i);
  // 2. the body
  RECT body{R.left + 70, R.top, R.right, R.bottom};
  ::FillRect(dc, &body, m_active ? ::GetSysColorBrush(COLOR_BTNFACE) : (HBRUSH)::GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  ::MoveToEx(dc, R.left + 70, R.top, nullptr);
  ::LineTo(dc, R.right, R.top);
  ::MoveToEx(dc, R.left + 70, R.bottom - 1, nullptr);
  ::LineTo(dc, R.right, R.bottom - 1);
  ::SelectObject(dc, oldPen);
  const int shift = o.clipping ? 12 : 0;
  const int W = m_doc ? m_doc->ImageWidth() : 0, Hh = m_doc ? m_doc->ImageHeight() : 0;
  // 3. the image thumbnail
  if (g.thumb.right > g.thumb.left) {
    RECT t = LlOffset(g.thumb, dx + shift, dy);
    // Made at the first paint and kept afterwards. A change of the layer's pixels shows only once
    // the cached bitmap has been dropped.
    if (!m_image && m) {
      RECT target{0, 0, g.thumb.right - g.thumb.left, g.thumb.bottom - g.thumb.top};
      m->DrawLayerThumbnail(&target, &m_image, m_layer, RGB(255, 255, 255), 0);
    }
    if (!LlBlitCentred(dc, m_image, t)) {
      // Without a thumbnail an empty frame in the proportions of the document's image takes its
      // place.
      RECT box = ProportionalBox(t, W, Hh);
      LlFrameRect(dc, box, RGB(0, 0, 0));
    }
    // The red frame shows what editing goes to: the image here, or the mask further down.
    if (!m_maskEditing) LlFrameRect(dc, t, RGB(255, 0, 0));
    // 4. the mask thumbnail
    if (o.hasMask) {
      const int tw = g.thumb.right - g.thumb.left;
      // Kept in row coordinates, without dx and dy, so that clicks can be compared with it
      // wherever the row is scrolled.
      m_maskRect = RECT{g.thumb.right + 5 + shift, g.thumb.top, g.thumb.right + 5 + shift + tw, g.thumb.bottom};
      RECT mt = LlOffset(m_maskRect, dx, dy);
      if (!m_mask && m) {
        RECT target{0, 0, tw, g.thumb.bottom - g.thumb.top};
        m->DrawMaskThumbnail(&target, &m_mask, m_layer);
      }
      if (!LlBlitCentred(dc, m_mask, mt)) LlFrameRect(dc, ProportionalBox(mt, W, Hh), RGB(0, 0, 0));
      if (m_maskEditing) LlFrameRect(dc, mt, RGB(255, 0, 0));
      // A disabled mask stays visible and is crossed out in red.
      if (o.maskFlags & MASKF_DISABLED) {
        HPEN pen = ::CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
        HGDIOBJ op = ::SelectObject(dc, pen);
        ::MoveToEx(dc, mt.left + 9, mt.top + 9, nullptr);
        ::LineTo(dc, mt.right - 9, mt.bottom - 9);
        ::MoveToEx(dc, mt.left + 9, mt.bottom - 10, nullptr);
        ::LineTo(dc, mt.right - 9, mt.top + 9);
        ::SelectObject(dc, op);
        ::DeleteObject(pen);
      }
    }
  }
  // 5. the name
  RECT nr = LlOffset(NameRect(R.right - R.left), dx, dy);
  // 8 points at a fixed 96 dots an inch: MulDiv(8, 96, 72) rounds 10.67 to 11. The negative height
  // asks for the character height, and the result does not depend on the screen's setting.
  HFONT font = ::CreateFontA(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  CString shown = FitName(dc, m_layer->GetName(), nr.right - nr.left);
  ::DrawTextA(dc, shown.GetString(), shown.GetLength(), &nr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  ::SelectObject(dc, oldFont);
  ::DeleteObject(font);
  // 6. the icons at the right end
  const int Wl = R.right - R.left;
  // The icons have fixed places counted from the right edge: text from 37, position lock from 20,
  // transparency lock from 10. HitTest uses the same numbers for its zones.
  if (m_layer->IsText())
    if (HICON i = LlIcon(312)) ::DrawIcon(dc, R.left + Wl - 37, R.top + (g.H - 17) / 2, i);
  if (o.positionLock)
    if (HICON i = LlIcon(475)) ::DrawIcon(dc, R.left + Wl - 20, R.top + (g.H - 10) / 2, i);
  if (m_layer->Flags() & LAYERF_TRANSLOCK)
    if (HICON i = LlIcon(259)) ::DrawIcon(dc, R.left + Wl - 10, R.top + (g.H - 10) / 2, i);
}

// Switches the row's layer between editing its image and its mask. Turning it on without a mask is
// refused with 0; otherwise the result is that of LpSetMaskEditing, and the row's flag follows the
// request even when that is 0.
int CLayerItem::SetMaskEditing(BOOL on) {
  if (!m_doc || !m_layer) return 0;
  if (on && !m_layer->HasMask()) return 0;
  int r = LpSetMaskEditing(m_doc, m_layer, on);
  // The document's mask mode belongs to the active layer, so switching the target of another row
  // leaves it alone.
  if (m_layer == m_doc->GetActiveLayer()) {
    if (on)
      m_doc->EnterMaskMode(TRUE);
    else
      m_doc->LeaveMaskMode(TRUE);
  }
  m_maskEditing = on ? TRUE : FALSE;
  return r;
}

// Handles a click at p in row coordinates and returns 1 when it is used up. On 0 the list goes on:
// a left click activates the row and starts a drag, a right click opens the layer menu.
int CLayerItem::HandleClick(UINT flags, POINT p, BOOL active, LayerClickResult *result) {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  if (!m || !m_layer) return 0;
  const Geometry &g = g_llGeometry;
  const int i = m->GetLayerIndex(m_layer);
  // The modifier keys stay in the mask so that the comparisons below ask for exactly one button; a
  // click with Shift or Ctrl matches none of them.
  const UINT buttons = flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
  const BOOL shift = m_layer->Clipping() ? 12 : 0;
  RECT thumb = g.thumb;
  ::OffsetRect(&thumb, shift, 0);
  if (buttons == MK_LBUTTON) {
    if (::PtInRect(&g.cell[1], p)) {
      // Without a mask, or on a text layer, the cell does nothing of its own and the click just
      // activates the row.
      if (!m_layer->HasMask() || m_layer->IsText()) return 0;
      // The recorded action names the new state, so it is worked out before SetMaskEditing flips
      // the flag.
      RecordEditLayerMask(i, m_maskEditing ? 0 : 1);
      SetMaskEditing(!m_maskEditing);
      if (result) result->repaintRow = TRUE;
      return 1;
    }
    if (::PtInRect(&g.cell[2], p)) {
      if (active) return 0;
      CLayer *act = m->GetActiveLayer();
      // Sharing a nonzero group with the active layer means that the click unlinks; in other cases
      // it links this layer to the active one. The active row itself has already been let through.
      if (act && act->LinkGroup() != 0 && act->LinkGroup() == m_layer->LinkGroup()) {
        RecordDeleteLayerLink(i);
        LpUnlink(m_doc, m_layer);
      } else {
        RecordAddLayerLink(m->GetLayerIndex(act), i);
        LpLinkWithActive(m_doc, m_layer);
      }
      if (result) result->repaintRow = TRUE;
      return 1;
    }
    if (::PtInRect(&g.cell[0], p)) {
      const BOOL visible = m_layer->IsVisible();
      // The action to record and the new state both come from the visibility read before the
      // change.
      visible ? RecordHideLayer(i) : RecordShowLayer(i);
      LpShowLayer(m_doc, m_layer, !visible);
      // The layer's rectangle is left in the shared state here, before OnLButtonDown sends the
      // change-state command.
      LpShared().pendingRect = m_layer->Rect();
      if (result) result->repaintRow = TRUE;
      return 1;
    }
  }
  // The thumbnails choose the editing target only on the active row and only when there is a mask.
  // On another row the click falls through and activates that row first.
  if (m_layer->HasMask() && buttons == MK_LBUTTON && active) {
    if (g.thumb.right > g.thumb.left && ::PtInRect(&thumb, p)) {
      RecordEditLayerMask(i, 0);
      if (m_maskEditing) {
        SetMaskEditing(FALSE);
        LpShared().pendingRect = m_layer->Rect();
      }
      if (result) result->repaintRow = TRUE;
      return 1;
    }
    // The rectangle is empty until Paint has drawn the mask, and then no click can hit it.
    if (m_maskRect.right > m_maskRect.left && ::PtInRect(&m_maskRect, p)) {
      RecordEditLayerMask(i, 1);
      SetMaskEditing(TRUE);
      if (result) result->repaintRow = TRUE;
      return 1;
    }
  }
  POINT screen = p;
  if (buttons == MK_RBUTTON && g.thumb.right > g.thumb.left && ::PtInRect(&thumb, p)) {
    ::GetCursorPos(&screen);
    ShowContextMenu("RButton Icon", screen);
    return 1;
  }
  if (buttons == MK_RBUTTON && m_layer->HasMask() && m_maskRect.right > m_maskRect.left && ::PtInRect(&m_maskRect, p)) {
    ::GetCursorPos(&screen);
    ShowContextMenu("RButton Mask", screen);
    return 1;
  }
  return 0;
}

// Returns a code from 1 to 9 for the zone under p, or 0 with an empty zone. ToolTipTextAt uses the
// code as an index into its texts, so the numbers here and the order there belong together.
int CLayerItem::HitTest(POINT p, int W, RECT *zone) {
  const Geometry &g = g_llGeometry;
  RECT r{0, 0, 0, 0};
  int code = 0;
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  const BOOL isActive = m_active;
  const int shift = m_layer && m_layer->Clipping() ? 12 : 0;
  RECT thumb = g.thumb;
  ::OffsetRect(&thumb, shift, 0);
  RECT mask = m_maskRect;
  // The mask's rectangle is worked out here when Paint has not set it yet, with the same formula.
  if (m_layer && m_layer->HasMask() && g.thumb.right > g.thumb.left && mask.right <= mask.left) {
    const int tw = g.thumb.right - g.thumb.left;
    mask = RECT{g.thumb.right + 5 + shift, g.thumb.top, g.thumb.right + 5 + shift + tw, g.thumb.bottom};
  }
  const RECT text{W - 37, (g.H - 17) / 2, W - 37 + 17, (g.H - 17) / 2 + 17};
  const RECT pos{W - 20, (g.H - 10) / 2, W - 10, (g.H - 10) / 2 + 10};
  const RECT trans{W - 10, (g.H - 10) / 2, W, (g.H - 10) / 2 + 10};
  (void)m;
  if (::PtInRect(&g.cell[0], p))
    code = 1, r = g.cell[0];
  else if (::PtInRect(&g.cell[1], p))
    code = 4, r = g.cell[1];
  else if (::PtInRect(&g.cell[2], p))
    code = isActive ? 3 : 2, r = g.cell[2];
  else if (g.thumb.right > g.thumb.left && ::PtInRect(&thumb, p))
    code = 5, r = thumb;
  else if (m_layer && m_layer->HasMask() && mask.right > mask.left && ::PtInRect(&mask, p))
    code = 6, r = mask;
  else if (m_layer && m_layer->IsText() && ::PtInRect(&text, p))
    code = 7, r = text;
  else if (m_layer && m_layer->PositionLock() && ::PtInRect(&pos, p))
    code = 8, r = pos;
  else if (m_layer && (m_layer->Flags() & LAYERF_TRANSLOCK) && ::PtInRect(&trans, p))
    code = 9, r = trans;
  if (zone) *zone = r;
  return code;
}

// Enables, greys and renames the items of one popup to suit the layer. The popup is told apart by
// its caption in the menu resource, so renaming it there would skip its case here.
void CLayerItem::PreparePopup(const char *popup, HMENU menu) {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  const BOOL paletted = m && m->IsPaletted();
  const int n = ::GetMenuItemCount(menu);
  auto all = [&](UINT state) {
    for (int k = 0; k < n; ++k) ::EnableMenuItem(menu, UINT(k), MF_BYPOSITION | state);
  };
  if (!m_layer) return;
  const LAYEROPTIONS o = m_layer->GetOptions();
  const BOOL disabled = (o.maskFlags & MASKF_DISABLED) != 0;
  if (strcmp(popup, "RButton Layer") == 0) {
    if (paletted) return all(MF_GRAYED);
    ::EnableMenuItem(menu, ID_LP_DISABLE_MASK, (o.hasMask && !o.hideLayerChannels) ? MF_ENABLED : MF_GRAYED);
    if (!m || m->GetLayerCount() <= 1) ::EnableMenuItem(menu, ID_LP_DELETE, MF_GRAYED);
    // The item carries out the opposite action while the mask is disabled, so its text is
    // exchanged for 10069.
    if (o.hasMask && disabled)
      ::ModifyMenuA(menu, ID_LP_DISABLE_MASK, MF_BYCOMMAND | MF_STRING, ID_LP_DISABLE_MASK, LayerPaletteText(10069));
  } else if (strcmp(popup, "RButton Icon") == 0) {
    if (paletted) all(MF_GRAYED);
  } else if (strcmp(popup, "RButton Mask") == 0) {
    // Starts with everything grey and enables what applies, so an item added to the resource stays
    // grey until it is listed here.
    all(MF_GRAYED);
    if (paletted || !o.hasMask) return;
    for (UINT id : {ID_LP_MASK_ADD_SEL, ID_LP_MASK_SUB_SEL, ID_LP_MASK_AND_SEL, ID_LP_SET_SELECTION_MASK, ID_LP_MASK_OPTIONS})
      ::EnableMenuItem(menu, id, MF_ENABLED);
    if (!m_layer->IsText()) ::EnableMenuItem(menu, ID_LP_REMOVE_MASK, MF_ENABLED);
    // Disabling the mask is enabled while the layer's channels are shown, and hiding the channels
    // while the mask is not disabled.
    if (!o.hideLayerChannels) ::EnableMenuItem(menu, ID_LP_DISABLE_MASK, MF_ENABLED);
    if (!disabled) ::EnableMenuItem(menu, ID_LP_HIDE_CHANNELS, MF_ENABLED);
    if (disabled)
      ::ModifyMenuA(menu, ID_LP_DISABLE_MASK, MF_BYCOMMAND | MF_STRING, ID_LP_DISABLE_MASK, LayerPaletteText(10069));
    if (o.hideLayerChannels)
      ::ModifyMenuA(menu, ID_LP_HIDE_CHANNELS, MF_BYCOMMAND | MF_STRING, ID_LP_HIDE_CHANNELS, LayerPaletteText(10070));
  }
}

namespace {
// The popup of menu 329 by its name (the menu owns it), or null.
HMENU LlPopupByName(HMENU menu, const char *name) {
  const int n = ::GetMenuItemCount(menu);
  for (int k = 0; k < n; ++k) {
    // The buffer holds 63 characters; a longer caption would be cut and would not match.
    char text[64] = "";
    ::GetMenuStringA(menu, UINT(k), text, sizeof text, MF_BYPOSITION);
    if (strcmp(text, name) == 0) return ::GetSubMenu(menu, k);
  }
  return nullptr;
}
}  // namespace

// Loads the menu anew each time, so the changes made by PreparePopup do not outlive it. The chosen
// command goes to LpShared().menuOwner, not to the list.
void CLayerItem::ShowContextMenu(const char *popup, POINT screen) {
  LvLayerPaletteResources();
  HMENU menu = ::LoadMenuA(LvThisModule(), MAKEINTRESOURCEA(IDR_LAYER_POPUPS));
  if (!menu) return;
  if (HMENU sub = LlPopupByName(menu, popup)) {
    PreparePopup(popup, sub);
    ::TrackPopupMenu(sub, TPM_RIGHTALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, LpShared().menuOwner, nullptr);
  }
  ::DestroyMenu(menu);
}

// ---- the list ---------------------------------------------------------------------------------------

CLayerScrollWnd *CLayerScrollWnd::s_current = nullptr;

// The data source is counted by references, so the destructor gives it up with InternalRelease
// instead of delete.
CLayerScrollWnd::CLayerScrollWnd() { m_dataSource = new CLayerDataSource; }

CLayerScrollWnd::~CLayerScrollWnd() {
  if (m_hWnd) DestroyWindow();
  for (CLayerItem *r : m_rows) delete r;
  m_rows.clear();
  if (m_dataSource) {
    // Letting the layer go and withdrawing the tokens is done explicitly, because the source
    // itself lives on if OLE still holds a reference.
    m_dataSource->SetLayer(nullptr);
    m_dataSource->WithdrawTokens();
    m_dataSource->InternalRelease();
  }
  if (s_current == this) s_current = nullptr;
}

// Makes the window first, since the drop target and the tips need its handle. The list then
// becomes s_current, which is how a drop on the New or Delete button finds it. FALSE means that no
// window was made.
BOOL CLayerScrollWnd::CreateList(CLayerWnd *palette, const RECT &rc) {
  m_palette = palette;
  LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr);
  if (!CreateEx(0, cls, "ScrollLayerWnd", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP, rc.left, rc.top,
                rc.right - rc.left, rc.bottom - rc.top, palette->m_hWnd, HMENU(UINT_PTR(0xFFFF))))
    return FALSE;
  m_dropTarget.Register(this);
  s_current = this;
  palette->m_deleteButton.m_onDrop = &CLayerScrollWnd::OnButtonDrop;
  palette->m_newButton.m_onDrop = &CLayerScrollWnd::OnButtonDrop;
  palette->m_deleteButton.RegisterDropTarget();
  palette->m_newButton.RegisterDropTarget();
  InstallTips();
  return TRUE;
}

void CLayerScrollWnd::InstallTips() {
  m_tips = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd, nullptr,
                             nullptr, nullptr);
  // Without a tooltip window the list works on and simply shows no tips.
  if (!m_tips) return;
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = m_hWnd;
  ti.uId = UINT_PTR(m_hWnd);
  // The text is asked for by WM_NOTIFY whenever a tip is due, so one tool for the whole window can
  // answer differently for each zone.
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  ::SendMessageA(m_tips, TTM_ADDTOOLA, 0, LPARAM(&ti));
}

// Also empties the data source, which would otherwise keep a reference to a layer whose row is
// gone.
void CLayerScrollWnd::ClearRows() {
  for (CLayerItem *r : m_rows) delete r;
  m_rows.clear();
  m_active = -1;
  if (m_dataSource) m_dataSource->SetLayer(nullptr);
}

// Puts the layer at index 0, so layers added from the bottom up end with the topmost first.
void CLayerScrollWnd::AddRowAtTop(CLayer *layer) {
  CLayerItem *row = new CLayerItem(layer, m_doc);
  row->m_active = m_doc && layer && m_doc->GetActiveLayer() == layer;
  m_rows.insert(m_rows.begin(), row);
  // The insertion has shifted the indexes, so the active one is searched for again by the rows'
  // flags; -1 stays when no row is active.
  m_active = -1;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->m_active) {
      m_active = int(i);
      break;
    }
  UpdateScrollRange();
  if (m_hWnd) Invalidate(TRUE);
}

// Takes ownership of the row and makes it active. It gets the index of the row active so far,
// which moves down by one and loses its flag. With no active row it goes to the top.
void CLayerScrollWnd::InsertRowAboveActive(CLayerItem *row) {
  const int at = m_active >= 0 ? m_active : 0;
  m_rows.insert(m_rows.begin() + at, row);
  if (at + 1 < int(m_rows.size())) m_rows[at + 1]->m_active = FALSE;
  row->m_active = TRUE;
  m_active = at;
  UpdateScrollRange();
  if (m_hWnd) Invalidate(TRUE);
  SyncMaskMode();
}

// Deletes the active row's layer from the document and then its row. The only layer of a document
// is never deleted.
void CLayerScrollWnd::DeleteActiveRow() {
  CLayerItem *row = ActiveRow();
  if (!row || !m_doc || !m_doc->Layers()) return;
  CLayer *layer = row->m_layer;
  if (m_doc->Layers()->GetLayerCount() <= 1) return;
  m_doc->Layers()->UnlinkLayer(layer);
  RecordDeleteLayer();
  // The data source holds a reference of its own, which is given up before the document deletes
  // the layer.
  if (m_dataSource && m_dataSource->Layer() == layer) m_dataSource->SetLayer(nullptr);
  if (!m_doc->DeleteLayer(layer, TRUE, FALSE)) return;
  // the document has moved the active row to the layer it made active: that row stays active
  // once the deleted layer's row is gone (a row left in place: the document's active layer's)
  CLayerItem *kept = ActiveRow();
  if (kept == row) kept = nullptr;
  CLayer *next = m_doc->GetActiveLayer();
  // The row is searched for by its pointer, as its index may have changed during the document's
  // call.
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i] == row) {
      delete row;
      m_rows.erase(m_rows.begin() + std::ptrdiff_t(i));
      break;
    }
  m_active = -1;
  // Flags are cleared on each row and one match is chosen: the kept row if there is one, otherwise
  // the row of the document's active layer. Index and flag agree again afterwards.
  for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
    CLayerItem *r = m_rows[size_t(i)];
    r->m_active = FALSE;
    if (m_active < 0 && (kept ? r == kept : r->m_layer == next)) m_active = i;
  }
  if (m_active >= 0) m_rows[size_t(m_active)]->m_active = TRUE;
  UpdateScrollRange();
  if (m_hWnd) Invalidate(TRUE);
  SyncMaskMode();
}

void CLayerScrollWnd::DuplicateActiveRow() {
  CLayerItem *row = ActiveRow();
  if (!row || !m_doc) return;
  CLayer *copy = m_doc->DuplicateLayer(row->m_layer);
  if (!copy) return;
  // The new row takes the place of the source's row, directly above it, and becomes the active
  // one.
  InsertRowAboveActive(new CLayerItem(copy, m_doc));
}

// Changes just the list's own selection and repaints; the document is not called, unlike in
// ActivateRow. A layer without a row leaves the selection as it was.
void CLayerScrollWnd::SelectRowOfLayer(CLayer *layer) {
  const int old = m_active;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->m_layer == layer) m_active = int(i);
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i]->m_active = int(i) == m_active;
  if (old != m_active) {
    RepaintRow(m_active, TRUE);
    RepaintRow(old, TRUE);
  }
}

// Brings the document's mask mode in line with the active row, so it has to be called whenever
// another row has become active.
void CLayerScrollWnd::SyncMaskMode() {
  CLayerItem *row = ActiveRow();
  if (!m_doc || !row) return;
  if (row->m_maskEditing)
    m_doc->EnterMaskMode(TRUE);
  else
    m_doc->LeaveMaskMode(TRUE);
}

BOOL CLayerScrollWnd::IsActiveVisible() const {
  CLayerItem *row = ActiveRow();
  return row && row->m_layer ? row->m_layer->IsVisible() : FALSE;
}

int CLayerScrollWnd::ScrollPos() const { return m_hWnd ? ::GetScrollPos(m_hWnd, SB_VERT) : 0; }

BOOL CLayerScrollWnd::HasScrollBar() const {
  if (!m_hWnd) return FALSE;
  int lo = 0, hi = 0;
  ::GetScrollRange(m_hWnd, SB_VERT, &lo, &hi);
  // An empty range means that all rows fit; UpdateScrollRange sets 0 to 0 then.
  return hi > lo;
}

// Gives the row's place in client coordinates with the scroll position taken off, so it can lie
// partly or wholly outside the window.
RECT CLayerScrollWnd::GetRowRect(int i) const {
  RECT c{0, 0, 0, 0};
  if (m_hWnd) ::GetClientRect(m_hWnd, &c);
  const int H = LpShared().rowHeight;
  const int top = i * H - ScrollPos();
  return RECT{c.left, top, c.right, top + H};
}

// With rows of 40 and a scroll position of 20, y = 95 gives 115 / 40 = 2. Negative values are
// caught first, because the division would round -5 / 40 to row 0. The result can exceed the last
// row, so callers check it.
int CLayerScrollWnd::RowFromPoint(int y) const {
  const int v = y + ScrollPos();
  const int H = LpShared().rowHeight;
  return v < 0 ? -1 : v / H;
}

void CLayerScrollWnd::UpdateScrollRange() {
  if (!m_hWnd) return;
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  const int total = int(m_rows.size()) * LpShared().rowHeight;
  // Ten rows of 40 in a client height of 250 give a largest position of 150. When the rows fit,
  // the range is 0 to 0.
  const int maxPos = std::max(0, total - (c.bottom - c.top));
  ::SetScrollRange(m_hWnd, SB_VERT, 0, maxPos, TRUE);
  // After rows have been removed the old position may lie beyond the new end, which would leave
  // blank space below the last row.
  if (ScrollPos() > maxPos) ::SetScrollPos(m_hWnd, SB_VERT, maxPos, TRUE);
}

// Limits the position to the scroll range and does nothing when it stays the same. Whoever scrolls
// the list can therefore pass a position beyond the ends.
void CLayerScrollWnd::SetScrollPosition(int pos) {
  int lo = 0, hi = 0;
  ::GetScrollRange(m_hWnd, SB_VERT, &lo, &hi);
  pos = std::clamp(pos, lo, std::max(lo, hi));
  const int old = ScrollPos();
  if (pos == old) return;
  ::ScrollWindow(m_hWnd, 0, old - pos, nullptr, nullptr);
  ::SetScrollPos(m_hWnd, SB_VERT, pos, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLayerScrollWnd::SendChangeState() {
  // Sent, not posted, so the palette has handled it before the caller goes on.
  if (m_palette && m_palette->m_hWnd) ::SendMessageA(m_palette->m_hWnd, WM_COMMAND, ID_LP_CHANGE_STATE, 0);
}

void CLayerScrollWnd::RepaintRow(int i, BOOL erase) {
  // An index of -1 for no active row, or one past the end, is ignored, so callers need no check of
  // their own.
  if (!m_hWnd || i < 0 || i >= int(m_rows.size())) return;
  RECT r = GetRowRect(i);
  ::InvalidateRect(m_hWnd, &r, erase);
}

void CLayerScrollWnd::RepaintStateColumns() {
  if (!m_hWnd) return;
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  // The state column is 70 wide and its raised edge reaches one pixel further.
  c.right = std::min<LONG>(c.right, 71);
  ::InvalidateRect(m_hWnd, &c, FALSE);
}

// Makes row n active in the list and its layer active in the document. Indexes outside the list
// and the row that is already active are ignored.
void CLayerScrollWnd::ActivateRow(int n, BOOL repaintAll) {
  if (n < 0 || n >= int(m_rows.size()) || n == m_active) return;
  if (CLayerItem *old = ActiveRow()) {
    old->m_active = FALSE;
    RepaintRow(m_active, TRUE);
  }
  m_active = n;
  CLayerItem *row = m_rows[size_t(n)];
  // A hidden layer is shown when it is chosen, with an action and an undo step of its own.
  if (row->m_layer && !row->m_layer->IsVisible()) {
    CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
    RecordShowLayer(m ? m->GetLayerIndex(row->m_layer) : 0);
    LpShowLayer(m_doc, row->m_layer, TRUE);
    LpShared().pendingRect = row->m_layer->Rect();
  }
  row->m_active = TRUE;
  RepaintRow(n, TRUE);
  // The link icons compare each layer with the active one, so the state cells of all rows may have
  // changed.
  RepaintStateColumns();
  if (repaintAll && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  SendChangeState();
  // m_active is already set, so a call of SelectRowOfLayer for this layer in the meantime finds
  // nothing to change. Mask mode follows last, because it applies to the active layer.
  if (m_doc && row->m_layer) m_doc->SetActiveLayer(row->m_layer, FALSE, TRUE);
  SyncMaskMode();
}

// Paints all visible rows into the buffer and copies it in one go, so the list does not flicker.
void CLayerScrollWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  if (!g_llOffscreen || g_llOffscreenSize.cx != c.right || g_llOffscreenSize.cy != c.bottom) {
    if (g_llOffscreen) ::DeleteObject(g_llOffscreen);
    // At least one pixel each way, since a size of zero would not give a bitmap in the DC's colour
    // format.
    g_llOffscreen = ::CreateCompatibleBitmap(dc, std::max<LONG>(1, c.right), std::max<LONG>(1, c.bottom));
    g_llOffscreenSize = SIZE{c.right, c.bottom};
  }
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, g_llOffscreen);
  ::FillRect(mem, &c, (HBRUSH)::GetStockObject(WHITE_BRUSH));
  for (size_t i = 0; i < m_rows.size(); ++i) {
    RECT r = GetRowRect(int(i));
    if (r.bottom < 0 || r.top > c.bottom) continue;
    m_rows[i]->Paint(mem, r);
  }
  ::BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  // Drawn after the copy because DrawFocusRect inverts pixels; on a freshly copied picture it
  // always appears and never cancels an earlier one.
  if (m_focus) ::DrawFocusRect(dc, &c);
  ::EndPaint(m_hWnd, &ps);
}

// Clears only the area not covered by rows. OnPaint draws the rows itself, and erasing under them
// first would flicker.
void CLayerScrollWnd::OnEraseBackground(HDC dc) {
  RECT clip, c;
  ::GetClipBox(dc, &clip);
  ::GetClientRect(m_hWnd, &c);
  HRGN rest = ::CreateRectRgnIndirect(&clip);
  if (!m_rows.empty()) {
    // The rows lie without gaps, so the first and last rectangles together span all of them.
    RECT first = GetRowRect(0), last = GetRowRect(int(m_rows.size()) - 1), covered;
    ::UnionRect(&covered, &first, &last);
    ::IntersectRect(&covered, &covered, &clip);
    ::IntersectRect(&covered, &covered, &c);
    HRGN cov = ::CreateRectRgnIndirect(&covered);
    ::CombineRgn(rest, rest, cov, RGN_DIFF);
    ::DeleteObject(cov);
  }
  ::FillRgn(dc, rest, (HBRUSH)::GetStockObject(WHITE_BRUSH));
  ::DeleteObject(rest);
}

void CLayerScrollWnd::OnVScroll(int code, int pos) {
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  const int H = LpShared().rowHeight, cur = ScrollPos();
  int lo = 0, hi = 0;
  ::GetScrollRange(m_hWnd, SB_VERT, &lo, &hi);
  int step = 0;
  switch (code) {
    case SB_LINEUP: step = -H; break;
    case SB_LINEDOWN: step = H; break;
    // A page is the client height or what is left to the end. At position 100 of 150 with a height
    // of 250, paging down moves by 50.
    case SB_PAGEUP: step = -std::min<int>(c.bottom, cur - lo); break;
    case SB_PAGEDOWN: step = std::min<int>(c.bottom, hi - cur); break;
    case SB_TOP: step = lo - cur; break;
    case SB_BOTTOM: step = hi - cur; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: step = pos - cur; break;
    default: step = 0;
  }
  step = std::clamp(step, lo - cur, hi - cur);
  if (step) SetScrollPosition(cur + step);
}

// A click in a cell or thumbnail that HandleClick uses up changes that row's layer without making
// it active. Any other click activates the row and starts a drag.
void CLayerScrollWnd::OnLButtonDown(UINT flags, POINT p) {
  ::SetFocus(m_hWnd);
  const int r = RowFromPoint(p.y);
  if (r < 0 || r >= int(m_rows.size())) return;
  const int H = LpShared().rowHeight;
  LayerClickResult res;
  // Converts the point to the row's own coordinates: y = 95 at scroll position 20 in row 2 of
  // height 40 gives 95 - 80 + 20 = 35.
  POINT rp{p.x, p.y - r * H + ScrollPos()};
  if (m_rows[size_t(r)]->HandleClick(flags, rp, r == m_active, &res)) {
    if (res.repaintRow) RepaintRow(r, TRUE);
    // Repainted as well because the change can affect what the active row shows, for instance its
    // link icon.
    if (m_active != r) RepaintRow(m_active, TRUE);
    SendChangeState();
    return;
  }
  if (r != m_active) ActivateRow(r, FALSE);
  // StartDrag takes the active row, so the clicked row has to be active by now.
  StartDrag();
}

void CLayerScrollWnd::OnRButtonDown(UINT flags, POINT p) {
  ::SetFocus(m_hWnd);
  const int r = RowFromPoint(p.y);
  if (r < 0 || r >= int(m_rows.size())) return;
  // The row is made active before a menu opens, so that the menu's commands apply to the layer
  // that was clicked.
  if (r != m_active) ActivateRow(r, TRUE);
  const int H = LpShared().rowHeight;
  POINT rp{p.x, p.y - r * H + ScrollPos()};
  if (!m_rows[size_t(r)]->HandleClick(flags, rp, FALSE, nullptr)) {
    POINT screen = p;
    ::ClientToScreen(m_hWnd, &screen);
    m_rows[size_t(r)]->ShowContextMenu("RButton Layer", screen);
  }
}

void CLayerScrollWnd::OnLButtonDblClk(UINT, POINT p) {
  ::SetFocus(m_hWnd);
  const int r = RowFromPoint(p.y);
  if (r < 0 || r >= int(m_rows.size())) return;
  const int H = LpShared().rowHeight;
  POINT rp{p.x, p.y - r * H + ScrollPos()};
  // The state cells take single clicks only; a double click there opens nothing.
  if (rp.x <= 70) return;
  CLayerItem *row = m_rows[size_t(r)];
  const CLayerItem::Geometry &g = CLayerItem::Layout();
  RECT thumb = g.thumb;
  if (row->m_layer && row->m_layer->Clipping()) ::OffsetRect(&thumb, 12, 0);
  if (row->m_maskRect.right > row->m_maskRect.left && ::PtInRect(&row->m_maskRect, rp)) return;
  const BOOL onThumb = thumb.right > thumb.left && ::PtInRect(&thumb, rp);
  // On a text layer a double click beside the thumbnail goes to the main frame. On the thumbnail,
  // or on other layers, it opens the layer options.
  if (!onThumb && row->m_layer && row->m_layer->IsText()) {
    if (HWND main = LayerPaletteHost()->MainFrame()) ::SendMessageA(main, WM_COMMAND, ID_LP_DBLCLICK, 0);
    return;
  }
  if (m_palette && m_palette->m_hWnd) ::SendMessageA(m_palette->m_hWnd, WM_COMMAND, ID_LP_OPTIONS, 0);
}

// Page Up and Page Down scroll without changing the active row. Up and Down step through the rows
// and wrap around at the ends, while Left and Right switch between image and mask.
void CLayerScrollWnd::OnKeyDown(UINT key) {
  const int n = int(m_rows.size());
  if (key == VK_PRIOR || key == VK_NEXT) {
    if (HasScrollBar()) OnVScroll(key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
    return;
  }
  if (m_active < 0 || n == 0) return;
  int target = m_active;
  switch (key) {
    case VK_UP: target = m_active == 0 ? n - 1 : m_active - 1; break;
    case VK_DOWN: target = m_active == n - 1 ? 0 : m_active + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_LEFT:
    case VK_RIGHT: break;
    default: return;
  }
  if (target != m_active) {
    ActivateRow(target, FALSE);
    if (HasScrollBar() && key != VK_LEFT && key != VK_RIGHT) {
      RECT c, r = GetRowRect(m_active);
      ::GetClientRect(m_hWnd, &c);
      if (r.top < 0 || r.bottom > c.bottom) {
        // Brings the new row into view, at the bottom edge for Down and End and at the top edge
        // otherwise. Down from the last of ten rows of 40 in a height of 250 goes to row 0, now at
        // -150 to -110: delta is -360, and SetScrollPosition limits 150 - 360 to 0.
        int delta = (key == VK_END || key == VK_DOWN) ? r.bottom - c.bottom : r.top;
        SetScrollPosition(ScrollPos() + delta);
      }
    }
  }
  if (key == VK_LEFT || key == VK_RIGHT) {
    CLayerItem *row = ActiveRow();
    if (row && row->m_layer && row->m_layer->HasMask()) {
      CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
      RecordEditLayerMask(m ? m->GetLayerIndex(row->m_layer) : 0, row->m_maskEditing ? 0 : 1);
      // The rectangle is left for the palette only when the editing target really changed.
      if (row->SetMaskEditing(!row->m_maskEditing)) LpShared().pendingRect = row->m_layer->Rect();
      if (m_doc) m_doc->SetModifiedFlag(TRUE);
      RepaintRow(m_active, TRUE);
      SendChangeState();
    }
  }
}

void CLayerScrollWnd::OnWheel(short delta) {
  if (!HasScrollBar()) return;
  const int H = LpShared().rowHeight;
  // One wheel notch of 120 moves half a row, upwards for a positive delta: for rows of 40 that is
  // -20. The product is formed before the division, so finer wheels keep their part steps, and 30
  // gives -5.
  const int pos = ScrollPos() + (H / -2) * delta / 120;
  SetScrollPosition(pos);
}

LRESULT CLayerScrollWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The tool is registered without subclassing, so the tooltip window sees the mouse only through
  // these relayed messages.
  if (m_tips && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN)) {
    MSG m{m_hWnd, msg, wParam, lParam, 0, {0, 0}};
    ::SendMessageA(m_tips, TTM_RELAYEVENT, 0, LPARAM(&m));
  }
  // The halves are read as signed numbers, since coordinates left of or above the client area are
  // negative.
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  switch (msg) {
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: OnEraseBackground(HDC(wParam)); return 1;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), short(HIWORD(wParam))); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), p); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), p); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), p); return 0;
    case WM_KEYDOWN:
      // The same keys, 33 to 40, that the message hook passes on; others go to the base class.
      if ((wParam >= VK_PRIOR && wParam <= VK_DOWN)) {
        OnKeyDown(UINT(wParam));
        return 0;
      }
      break;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_MOUSEWHEEL: OnWheel(short(HIWORD(wParam))); break;
    case WM_SETFOCUS: {
      m_focus = 1;
      HDC dc = ::GetDC(m_hWnd);
      RECT c;
      ::GetClientRect(m_hWnd, &c);
      ::DrawFocusRect(dc, &c);
      ::ReleaseDC(m_hWnd, dc);
      // The hook is set only while none is in place, together with the window it serves.
      if (!g_llHook) {
        g_llHook = ::SetWindowsHookExA(WH_MSGFILTER, LayerListMsgFilterProc, nullptr, ::GetCurrentThreadId());
        g_llHookWnd = m_hWnd;
      }
      return 0;
    }
    case WM_KILLFOCUS: {
      m_focus = 0;
      LlRemoveHook();
      RECT c, inner;
      ::GetClientRect(m_hWnd, &c);
      inner = c;
      ::InflateRect(&inner, -1, -1);
      // Only the outer pixel frame is invalidated, which is where the focus rectangle was drawn.
      HRGN frame = ::CreateRectRgnIndirect(&c), in = ::CreateRectRgnIndirect(&inner);
      ::CombineRgn(frame, frame, in, RGN_DIFF);
      ::InvalidateRgn(m_hWnd, frame, TRUE);
      ::DeleteObject(frame);
      ::DeleteObject(in);
      return 0;
    }
    case WM_SIZE: UpdateScrollRange(); break;
    case WM_DESTROY:
      // The hook may belong to another list by now, so it is removed only when it serves this
      // window.
      if (g_llHookWnd == m_hWnd) LlRemoveHook();
      m_dropTarget.Revoke();
      if (m_tips) ::DestroyWindow(m_tips), m_tips = nullptr;
      if (s_current == this) s_current = nullptr;
      break;
    case WM_NOTIFY: {
      NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
      if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
        POINT cur;
        ::GetCursorPos(&cur);
        ::ScreenToClient(m_hWnd, &cur);
        LvFillToolTipText(hdr, ToolTipTextAt(cur).GetString());
        return 0;
      }
      break;
    }
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Finds the row and zone under p and returns the text for it, or an empty string outside the rows
// and zones.
CString CLayerScrollWnd::ToolTipTextAt(POINT p) {
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  if (!::PtInRect(&c, p)) return CString();
  const int r = RowFromPoint(p.y);
  if (r < 0 || r >= int(m_rows.size())) return CString();
  const int H = LpShared().rowHeight;
  POINT rp{p.x, p.y - r * H + ScrollPos()};
  // Indexed by the codes of HitTest; entry 0 is never used, because a code of 0 returns before the
  // lookup.
  static const UINT kTexts[10] = {0, 10288, 10289, 10330, 10290, 10293, 10294, 10291, 10292, 10331};
  const int code = m_rows[size_t(r)]->HitTest(rp, c.right, nullptr);
  if (code <= 0) return CString();
  CString text = LayerPaletteText(kTexts[code]);
  // 79 characters and the terminator fill the 80 that the standard tooltip notification structure
  // offers.
  return text.GetLength() > 79 ? text.Left(79) : text;
}

void CLayerScrollWnd::StartDrag() {
  CLayerItem *row = ActiveRow();
  if (!row || !m_dataSource) return;
  m_dropTarget.m_list = this;
  // Formats left from the last drag are dropped before the layer format is announced again. The
  // data itself is made in OnRenderData, which needs the layer set on the line after.
  m_dataSource->Empty();
  m_dataSource->DelayRenderData(CLIPFORMAT(CLvDropTarget::LayerFormat()));
  m_dataSource->SetLayer(row->m_layer);
  CDropSourceLayerPalette *source = new CDropSourceLayerPalette;
  // Runs until the drop or the cancel, so the source can be deleted right after it. The result is
  // not needed, because DropAt has already carried out the move during the call.
  m_dataSource->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr, source);
  delete source;
}
