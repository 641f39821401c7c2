// More owner-drawn controls: the guide-colour, line-style and textures combos, the rich
// edit field that keeps its selection, and the push button that takes dropped layers.
#include "uiframework.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

namespace {
// Stays null until SetTextureLoader is called, and CTexturesCB::DrawItem then shows names without
// pictures.
LVLOADGREYTEXTURE g_loadTexture = nullptr;

// An index of -1, which owner-draw passes for an empty combo, gives an empty string instead of a
// list query.
CString ItemText(CComboBox *box, int index) {
  CString t;
  if (index >= 0) box->GetLBText(index, t);
  return t;
}

// x is a pixel offset from the row's left edge; the right edge stays that of the row, so long text
// is clipped there. The colour is the normal window text colour for selected rows too, because the
// callers fill every row with COLOR_WINDOW and mark selection with a focus rectangle.
void TextAt(HDC dc, const RECT &item, int x, LPCSTR text) {
  RECT r = item;
  r.left = item.left + x;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}
}  // namespace

// Must be called before the first texture row is painted: CTexturesCB::DrawItem tries each item
// once, so an item painted without a loader keeps no preview afterwards.
void SetTextureLoader(LVLOADGREYTEXTURE loader) { g_loadTexture = loader; }

// ---- CGuideColorCB -----------------------------------------------------------------------------------

void CGuideColorCB::DrawItem(LPDRAWITEMSTRUCT d) {
  // Focus-only notifications are skipped. The item id is unsigned, so the cast turns the "no item"
  // value into -1.
  if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || int(d->itemID) < 0) return;
  RECT rc = d->rcItem;
  ::FillRect(d->hDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
  CString t = ItemText(this, int(d->itemID));
  // An item named "_" is a separator: a line across the middle of the row, and no focus rectangle
  // because of the early return.
  if (t == "_") {
    int y = (rc.top + rc.bottom) / 2;
    ::MoveToEx(d->hDC, rc.left, y, nullptr);
    ::LineTo(d->hDC, rc.right, y);
    return;
  }
  int h = rc.bottom - rc.top;
  // These two entries have no swatch, so their text starts at 10. "Custom" must match in case,
  // "none" need not.
  if (t == "Custom" || lstrcmpiA(t.GetString(), "none") == 0) {
    TextAt(d->hDC, rc, 10, t.GetString());
  } else {
    // The item data holds the colour. In a row 16 pixels high the swatch runs from 3 to 16 across
    // and from 2 to 14 down, and the text starts at 26.
    HBRUSH fill = ::CreateSolidBrush(COLORREF(GetItemData(int(d->itemID))));
    // Both old objects are put back before the brush is deleted, since a brush still selected into
    // a DC must not be deleted.
    HGDIOBJ ob = ::SelectObject(d->hDC, fill), op = ::SelectObject(d->hDC, ::GetStockObject(BLACK_PEN));
    ::Rectangle(d->hDC, rc.left + 3, rc.top + 2, rc.left + h, rc.top + h - 2);
    ::SelectObject(d->hDC, ob), ::SelectObject(d->hDC, op);
    ::DeleteObject(fill);
    TextAt(d->hDC, rc, h + 10, t.GetString());
  }
  // DrawFocusRect inverts pixels, so it relies on the background having been refilled above; drawn
  // twice over the same pixels it would erase itself.
  if (d->itemState & ODS_SELECTED) ::DrawFocusRect(d->hDC, &rc);
}

// ---- CLinesStyleCB -----------------------------------------------------------------------------------

void CLinesStyleCB::DrawItem(LPDRAWITEMSTRUCT d) {
  if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || int(d->itemID) < 0) return;
  RECT rc = d->rcItem;
  ::FillRect(d->hDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
  int len = SampleLength(rc.right - rc.left), y = (rc.top + rc.bottom) / 2;
  DWORD_PTR style = GetItemData(int(d->itemID));
  COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
  // The item data is the style: 0 gives a solid line, 1 every second pixel, any other value every
  // fifth. With a sample length of 20, style 1 sets x = 5, 7 up to 23, and style 2 sets only 5,
  // 10, 15 and 20.
  int step = style == 0 ? 1 : style == 1 ? 2 : 5;
  for (int x = 5; x < 5 + len; x += step) ::SetPixel(d->hDC, rc.left + x, y, ink);
  TextAt(d->hDC, rc, len + 6, ItemText(this, int(d->itemID)).GetString());
  if (d->itemState & ODS_SELECTED) ::DrawFocusRect(d->hDC, &rc);
}

// ---- CTexturesCB --------------------------------------------------------------------------------------

LvTextureItem::~LvTextureItem() {
  // The item owns its preview bitmap, so nobody else may delete the handle.
  if (preview) ::DeleteObject(preview);
}

// Builds an 8-bit grey bitmap whose longer side is `side` pixels. The texture is not scaled: its
// pixels are copied one to one from the top left corner, and repeated when it is smaller than the
// preview. Returns null for empty sizes or when grey holds fewer than width * height bytes.
HBITMAP CTexturesCB::MakePreview(const std::vector<uint8_t> &grey, int width, int height, int side) {
  if (width <= 0 || height <= 0 || side <= 0 || grey.size() < size_t(width) * size_t(height)) return nullptr;
  // The shorter side follows the proportions but never drops to 0: 200 x 100 with side 16 gives 16
  // x 8, while 1000 x 10 would give 0 and becomes 1. The product is taken in 64 bits so that it
  // can't overflow.
  int pw = width >= height ? side : std::max(1, int(int64_t(side) * width / height));
  int ph = width >= height ? std::max(1, int(int64_t(side) * height / width)) : side;
  // BITMAPINFO itself has room for one colour only, so this struct puts a full table of 256 behind
  // the header.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  info.h.biSize = sizeof info.h;
  info.h.biWidth = pw;
  info.h.biHeight = -ph;  // top row first
  info.h.biPlanes = 1;
  info.h.biBitCount = 8;
  info.h.biClrUsed = 256;
  // Entry i is grey level i, which lets the texture bytes serve directly as palette indexes.
  for (int i = 0; i < 256; i++) info.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  void *bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return bmp;
  // DIB rows are padded to a multiple of 4 bytes: a preview 13 pixels wide has rows of 16.
  int stride = (pw + 3) & ~3;
  auto *out = static_cast<uint8_t *>(bits);
  for (int y = 0; y < ph; y++)
    for (int x = 0; x < pw; x++) out[size_t(y) * stride + x] = grey[size_t(y % height) * width + size_t(x % width)];
  return bmp;
}

void CTexturesCB::DrawItem(LPDRAWITEMSTRUCT d) {
  if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || int(d->itemID) < 0) return;
  RECT rc = d->rcItem;
  ::FillRect(d->hDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
  auto *item = reinterpret_cast<LvTextureItem *>(GetItemData(int(d->itemID)));
  int h = rc.bottom - rc.top, pw = 0;
  // GetItemData reports failure as CB_ERR, which must not be used as a pointer.
  if (item && LRESULT(item) != CB_ERR) {
    if (!item->tried) {
      // Set before the load, so a file that can't be read is not opened again at each repaint. The
      // row height of this first draw also fixes the preview's size for good.
      item->tried = TRUE;
      int w = 0, hh = 0;
      std::vector<uint8_t> grey;
      if (g_loadTexture && g_loadTexture(item->file.c_str(), &w, &hh, &grey))
        item->preview = MakePreview(grey, w, hh, h);
    }
    BITMAP bi{};
    if (item->preview && ::GetObjectA(item->preview, sizeof bi, &bi)) {
      pw = bi.bmWidth;
      // Centred in the row, since the row drawn now may differ in height from the one the preview
      // was made for.
      int y = rc.top + (h - bi.bmHeight) / 2;
      HDC mem = ::CreateCompatibleDC(d->hDC);
      HGDIOBJ old = ::SelectObject(mem, item->preview);
      ::BitBlt(d->hDC, rc.left, y, bi.bmWidth, bi.bmHeight, mem, 0, 0, SRCCOPY);
      ::SelectObject(mem, old);
      ::DeleteDC(mem);
      // Here the focus rectangle surrounds the preview only; a selected item without a preview
      // gets none.
      if (d->itemState & ODS_SELECTED) {
        RECT f{rc.left, y, rc.left + bi.bmWidth, y + bi.bmHeight};
        ::DrawFocusRect(d->hDC, &f);
      }
    }
  }
  TextAt(d->hDC, rc, pw + 6, ItemText(this, int(d->itemID)).GetString());
}

// ---- CMyRTFCtrl -------------------------------------------------------------------------------------

BOOL CMyRTFCtrl::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // The system's rich edit library must already be loaded, as it registers this window class;
  // otherwise creation fails.
  return CreateEx(0, RICHEDIT_CLASSA, "", style | WS_CHILD, rect, parent, id);
}

LRESULT CMyRTFCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The selection is read before the base class handles the loss of focus, and set again before it
  // handles the return.
  if (msg == WM_KILLFOCUS) {
    CHARRANGE r{};
    ::SendMessageA(m_hWnd, EM_EXGETSEL, 0, LPARAM(&r));
    m_selStart = r.cpMin, m_selEnd = r.cpMax;
  } else if (msg == WM_SETFOCUS) {
    CHARRANGE r{m_selStart, m_selEnd};
    ::SendMessageA(m_hWnd, EM_EXSETSEL, 0, LPARAM(&r));
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- CDropButton --------------------------------------------------------------------------------------

DROPEFFECT CButtonDropTarget::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  RECT client;
  ::GetClientRect(wnd->m_hWnd, &client);
  m_feedback = CRect(client);
  m_feedback.DeflateRect(3, 3);
  // When the drag enters outside the inner rectangle, the rectangle is moved so that its centre
  // lies under the pointer. For a 40 x 20 button it is (3,3)-(37,17); entering at (38,10) shifts
  // it by 18 to (21,3)-(55,17).
  if (!m_feedback.PtInRect(point))
    m_feedback.OffsetRect(point.x - (m_feedback.left + m_feedback.right) / 2,
                          point.y - (m_feedback.top + m_feedback.bottom) / 2);
  m_entry = point;
  // A position far off the button stands in until the base class has accepted the data; only then
  // does m_last take the real point.
  m_last = CPoint(-1000, -1000);
  CLvDropTarget::OnDragEnter(wnd, data, keyState, point);
  if (!m_accepted) return DROPEFFECT_NONE;
  m_last = point;
  return DROPEFFECT_MOVE;
}

DROPEFFECT CButtonDropTarget::OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  // The base class decides whether the drop is possible; whatever effect it allows is reported as
  // a move.
  return CLvDropTarget::OnDragOver(wnd, data, keyState, point) == DROPEFFECT_NONE ? DROPEFFECT_NONE
                                                                                   : DROPEFFECT_MOVE;
}

BOOL CButtonDropTarget::OnDrop(CWnd *wnd, COleDataObject *, DROPEFFECT, CPoint point) {
  // Ends the drag state first, so the handler below runs after the leave processing.
  OnDragLeave(wnd);
  POINT screen = point;
  ::ClientToScreen(wnd->m_hWnd, &screen);
  // The handler gets screen coordinates, not the button's client ones. The drop counts as accepted
  // even when no handler is set.
  if (m_owner && m_owner->m_onDrop) m_owner->m_onDrop(m_owner, screen);
  return TRUE;
}
