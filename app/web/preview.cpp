// The preparation dialogs' preview pane: a nearest-neighbour copy of the visible part of a
// work area at pane size, zoomed by powers of two, panned by dragging, with transparency marks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <drawctx.h>
#include <fraglib.h>
#include <pixelhelp.h>
#include <xformlib.h>

#include "webprep.h"

// Shows a work area in a child window through a pane-sized copy. SetImage holds the picture,
// Rebuild sizes m_display and fills the column table, Resample copies the pixels, and Paint draws
// that copy with the marks on top. Zoom, resize and fit changes go through Rebuild, while panning
// and centring keep the size and need only Resample. m_visible is a top-down rectangle in image
// pixels, but work-area rows count from the bottom, so each row lookup turns it over. PickPixel
// and PixelMarked repeat Resample's mapping and must change with it. Linked panes receive the same
// commands and drags.
void LvWebResources();

namespace {

const char kPvClass[] = "LvWebPreviewPane";

// The value of pixel x of a work-area row as PickPixel answers it.
DWORD PvPixelValue(const BYTE *row, int x, int bpp) {
  switch (bpp) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return row[2 * x + 1];  // the high byte of the little-endian sample
    // The row holds blue first, so the byte at offset 2 is red. The result is a COLORREF, which
    // PixelMarked compares directly with m_markColor.
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Offsets 1, 3 and 5 are the high bytes of the three 16-bit samples, which reduces the colour
    // to 8 bits a channel.
    case 48: return RGB(row[6 * x + 5], row[6 * x + 3], row[6 * x + 1]);
    default: return 0;
  }
}

// Copies display column i from source column src of a row (whole pixels of every depth).
inline void PvCopyPixel(BYTE *dst, int i, const BYTE *src, int s, int bpp) {
  switch (bpp) {
    case 1: {
      int bit = (src[s >> 3] >> (7 - (s & 7))) & 1;
      BYTE mask = BYTE(0x80 >> (i & 7));
      // The other seven bits of the byte are kept, since they belong to neighbouring columns.
      dst[i >> 3] = bit ? BYTE(dst[i >> 3] | mask) : BYTE(dst[i >> 3] & ~mask);
      break;
    }
    case 4: {
      int v = (src[s >> 1] >> ((s & 1) ? 0 : 4)) & 15;
      // Even columns take the high nibble and odd ones the low; the other nibble is kept for its
      // own column.
      dst[i >> 1] = (i & 1) ? BYTE((dst[i >> 1] & 0xF0) | v) : BYTE((dst[i >> 1] & 0x0F) | (v << 4));
      break;
    }
    case 8: dst[i] = src[s]; break;
    case 16: std::memcpy(dst + 2 * i, src + 2 * s, 2); break;
    case 24: std::memcpy(dst + 3 * i, src + 3 * s, 3); break;
    case 48: std::memcpy(dst + 6 * i, src + 6 * s, 6); break;
    default: break;
  }
}

// Work areas of these types need their palette carried along with the pixels, in SetImage as well
// as in Rebuild.
bool PvPaletted(int type) { return type == 1 || type == 2 || type == 4; }

}  // namespace

CPreviewWnd::CPreviewWnd() { m_cursor = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(349)); }

CPreviewWnd::~CPreviewWnd() {
  // Destroyed here, while the object is still a CPreviewWnd, so the closing messages still reach
  // its own WindowProc with the members alive. The cursor is a shared one and is not freed.
  if (m_hWnd) DestroyWindow();
  if (m_image) m_image->Release();
  if (m_display) m_display->Release();
  if (m_menu) DestroyMenu(m_menu);
}

BOOL CPreviewWnd::Create(const RECT &rect, CWnd *parent, UINT id) {
  LvWebResources();
  WNDCLASSA wc{};
  // The class is registered by the first pane; later ones find it. DefWindowProcA is enough as its
  // procedure because MFC subclasses the window during CWnd::Create and routes messages to
  // WindowProc.
  if (!GetClassInfoA(AfxGetInstanceHandle(), kPvClass, &wc)) {
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPvClass;
    RegisterClassA(&wc);
  }
  if (!m_menu) {
    // The ids 10 to 13 are the values WM_RBUTTONDOWN compares with the result of TrackPopupMenu.
    m_menu = CreatePopupMenu();
    AppendMenuA(m_menu, MF_STRING, 10, "Zoom In");
    AppendMenuA(m_menu, MF_STRING, 11, "Zoom Out");
    AppendMenuA(m_menu, MF_STRING, 12, "Actual Size");
    AppendMenuA(m_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m_menu, MF_STRING, 13, "Center in Frame");
  }
  return CWnd::Create(kPvClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, id);
}

// ---- the image and the view -------------------------------------------------------------------------

void CPreviewWnd::SetImage(ZkWA2000::WA *image, BOOL resetView) {
  if (!image) {
    if (m_image) m_image->Release();
    if (m_display) m_display->Release();
    m_image = m_display = nullptr;
    Redraw();
    return;
  }
  const BOOL had = m_image != nullptr;
  // The held picture is overwritten in place if type and size match and it can be written. It was
  // taken by reference, not copied, so the new pixels land in the very object an earlier caller
  // passed in.
  if (m_image && m_image != image && m_image->GetType() == image->GetType() && m_image->GetW() == image->GetW() &&
      m_image->GetH() == image->GetH() && m_image->GetAccess()) {
    // the same kind of picture: its pixels (and palette) taken over
    POINT at{0, 0};
    ZkWA2000::ReadWriteWA::Copy(m_image, at, image, at, image->GetW(), image->GetH(), 12);
    if (PvPaletted(image->GetType())) {
      PALETTEENTRY pal[256] = {};
      image->GetPaletteEntries(0, 256, pal);
      m_image->SetPaletteEntries(0, 256, pal);
    }
  } else if (m_image != image) {
    // Reached for a different object only. Setting the same object again skips both branches, yet
    // Rebuild below still samples it afresh, so changed pixels show.
    image->AddRef();
    if (m_image) m_image->Release();
    m_image = image;
  }
  // The first picture resets the view whatever resetView says, as there is no earlier position to
  // keep. A 400 wide image with 300 visible columns gets left 50 and right 350.
  if (resetView || !had) {
    m_zoom = 1.0;
    SIZE vis{};
    RECT disp{};
    ComputeDisplayed(1.0, &disp, &vis);
    const int W = m_image->GetW(), H = m_image->GetH();
    m_visible.left = (W - vis.cx) / 2;
    m_visible.top = (H - vis.cy) / 2;
    m_visible.right = m_visible.left + vis.cx;
    m_visible.bottom = m_visible.top + vis.cy;
    m_lastVisibleWidth = -1;
  }
  Rebuild();
  Redraw();
}

BOOL CPreviewWnd::SetLink(CWnd *owner, BOOL flag) {
  if (!owner) return FALSE;
  // The pointer is kept without ownership; LinkedPanes later reads its window handle.
  m_owner = owner;
  m_linked = flag;
  return TRUE;
}

void CPreviewWnd::SetFitMode(BOOL fit) {
  // Compared as truth values, so 1 and 2 count as the same mode and cause no rebuild.
  if ((fit != 0) == (m_fitMode != 0)) return;
  m_fitMode = fit;
  m_lastVisibleWidth = -1;
  Rebuild();
  Redraw();
}

void CPreviewWnd::SetMarks(BOOL show, int index, COLORREF color, FRAGMENT *selection) {
  // Only the pointer is kept, so the fragment must stay alive until another SetMarks replaces it.
  // Selection marks do not depend on show; a null selection ends them.
  m_markSelection = selection;
  m_showMarks = show;
  if (show) m_markColor = color;
  m_markIndex = show ? index : -1;
  Redraw();
}

void CPreviewWnd::ComputeDisplayed(double zoom, RECT *displayed, SIZE *visible) const {
  // zoom is image pixels per pane pixel, so smaller values enlarge. In a 200 wide pane, zoom 0.5
  // shows 100 columns of a 400 wide image at dw 200; zoom 2 shows all 300 columns of a smaller one
  // at dw 150, with left 25.
  const int cw = m_client.right - m_client.left, ch = m_client.bottom - m_client.top;
  const int W = m_image ? m_image->GetW() : 0, H = m_image ? m_image->GetH() : 0;
  int dw, dh;
  if (m_fitMode) {
    // The longer side is held to the pane and the other follows in proportion: 800 by 400 in a 200
    // by 200 pane gives 200 by 100. An image smaller than the pane is not enlarged. zoom plays no
    // part in this mode.
    dw = std::min(W, cw);
    dh = std::min(H, ch);
    if (W > H)
      dh = W > 0 ? int(int64_t(dw) * H / W) : 0;
    else
      dw = H > 0 ? int(int64_t(dh) * W / H) : 0;
    visible->cx = W;
    visible->cy = H;
  } else {
    const int nx = int(std::lround(cw * zoom)), ny = int(std::lround(ch * zoom));
    visible->cx = std::min(nx, W);
    visible->cy = std::min(ny, H);
    dw = int(visible->cx / zoom);
    dh = int(visible->cy / zoom);
  }
  displayed->left = dw < cw ? (cw - dw) / 2 : 0;
  displayed->top = dh < ch ? (ch - dh) / 2 : 0;
  displayed->right = displayed->left + dw;
  displayed->bottom = displayed->top + dh;
}

void CPreviewWnd::PushInside() {
  if (!m_image) return;
  const LONG W = m_image->GetW(), H = m_image->GetH();
  // The size is taken before any edge moves, so the rectangle slides without shrinking: with W 400
  // and width 100, a left of 350 becomes 300 and right 400. A side at least as large as the image
  // becomes the whole image.
  const LONG w = m_visible.right - m_visible.left, h = m_visible.bottom - m_visible.top;
  if (w >= W) {
    m_visible.left = 0, m_visible.right = W;
  } else {
    if (m_visible.left < 0) m_visible.left = 0;
    if (m_visible.left + w > W) m_visible.left = W - w;
    m_visible.right = m_visible.left + w;
  }
  if (h >= H) {
    m_visible.top = 0, m_visible.bottom = H;
  } else {
    if (m_visible.top < 0) m_visible.top = 0;
    if (m_visible.top + h > H) m_visible.top = H - h;
    m_visible.bottom = m_visible.top + h;
  }
}

void CPreviewWnd::Rebuild() {
  if (!m_image) return;
  SIZE vis{};
  ComputeDisplayed(m_zoom, &m_displayed, &vis);
  // At least one pixel each way, because dw and dh are divisors later and the size of a work area.
  // m_displayed is widened to match, so that hit tests and m_columns agree with the copy.
  const int dw = std::max<int>(1, m_displayed.right - m_displayed.left);
  const int dh = std::max<int>(1, m_displayed.bottom - m_displayed.top);
  m_displayed.right = m_displayed.left + dw;
  m_displayed.bottom = m_displayed.top + dh;
  bool fresh = false;
  if (m_display && (m_display->GetW() != dw || m_display->GetH() != dh || m_display->GetType() != m_image->GetType())) {
    m_display->Release();
    m_display = nullptr;
  }
  if (!m_display) {
    // NewWorkArea takes the palette as three planes: 256 reds, then 256 greens, then 256 blues.
    char planes[768] = {};
    const int type = m_image->GetType();
    if (PvPaletted(type)) {
      PALETTEENTRY pal[256] = {};
      m_image->GetPaletteEntries(0, 256, pal);
      for (int i = 0; i < 256; ++i)
        planes[i] = char(pal[i].peRed), planes[256 + i] = char(pal[i].peGreen), planes[512 + i] = char(pal[i].peBlue);
    }
    m_display = NewWorkArea(type, dw, dh, PvPaletted(type) ? planes : nullptr);
    // m_display stays null here; Resample, PickPixel, PixelMarked and Paint each test for that.
    if (!m_display) return;
    fresh = true;
  } else if (PvPaletted(m_image->GetType())) {
    // A reused copy gets the palette again, since SetImage may have changed the colours without
    // changing type or size.
    PALETTEENTRY pal[256] = {};
    m_image->GetPaletteEntries(0, 256, pal);
    m_display->SetPaletteEntries(0, 256, pal);
  }
  // Only the width is compared, so callers that may change just the height set m_lastVisibleWidth
  // to -1 first. As an example, visible columns 100 to 300 narrowed to 100 give (400 - 100) / 2 =
  // 150, hence 150 to 250.
  if (vis.cx != m_lastVisibleWidth || fresh) {
    // the centre kept, the new size given, the rectangle pushed back inside the image
    const LONG cx2 = m_visible.left + m_visible.right, cy2 = m_visible.top + m_visible.bottom;
    m_visible.left = (cx2 - vis.cx) / 2;
    m_visible.top = (cy2 - vis.cy) / 2;
    m_visible.right = m_visible.left + vis.cx;
    m_visible.bottom = m_visible.top + vis.cy;
    PushInside();
    m_lastVisibleWidth = vis.cx;
  }
  const int vw = m_visible.right - m_visible.left;
  // Entries are relative to m_visible.left, so they stay valid while the view pans. With vw 2 and
  // dw 4, the formula gives 0, 1, 1, 2 and the last is held to 1.
  m_columns.assign(size_t(std::max<LONG>(m_client.right - m_client.left, dw)), 0);
  // (the rounding can name the column just past the visible part when enlarging: held to it)
  for (int i = 0; i < dw; ++i)
    m_columns[size_t(i)] = vw == dw ? i : std::min(vw - 1, int((int64_t(dw / 2) + int64_t(i) * vw) / dw));
  Resample();
}

void CPreviewWnd::Resample() {
  if (!m_image || !m_display) return;
  const int H = m_image->GetH();
  const int dw = m_display->GetW(), dh = m_display->GetH();
  const int vh = m_visible.bottom - m_visible.top;
  const int bpp = m_image->GetBPP();
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> src = m_image->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> dst = m_display->GetAccess();
  if (!src || !dst) return;
  // Row 0 is the bottom one: with H 400 and m_visible.bottom 350, sampling starts at row 50. The
  // copy is bottom-up too, so r needs no turning here.
  const int base = H - m_visible.bottom;
  for (int r = 0; r < dh; ++r) {
    // Cut down, not rounded: with vh 100 and dh 200, rows 0 and 1 both read base + 0. The 64-bit
    // product avoids overflow on tall images.
    const int y = base + int(int64_t(r) * vh / dh);
    const BYTE *s = src->GetReadRow(y);
    BYTE *d = dst->GetWriteRow(r);
    if (!s || !d) continue;
    for (int i = 0; i < dw; ++i) PvCopyPixel(d, i, s, m_visible.left + m_columns[size_t(i)], bpp);
  }
}

void CPreviewWnd::Redraw() {
  // Only invalidates; the drawing happens at the next WM_PAINT, so several calls in a row can end
  // in one paint.
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CPreviewWnd::PickPixel(POINT screen, DWORD *value) {
  if (!m_image || !m_display || !m_hWnd) return FALSE;
  POINT p = screen;
  ::ScreenToClient(m_hWnd, &p);
  // The margin around the picture holds no pixel. This also keeps col within m_columns.
  if (p.x < m_displayed.left || p.x >= m_displayed.right || p.y < m_displayed.top || p.y >= m_displayed.bottom)
    return FALSE;
  const int col = p.x - m_displayed.left, top = p.y - m_displayed.top;
  // Pane rows count from the top and work-area rows from the bottom: with dh 100, top 0 is r 99.
  const int dh = m_display->GetH(), r = dh - 1 - top;
  const int x = m_visible.left + m_columns[size_t(col)];
  const int y = m_image->GetH() - m_visible.bottom + int(int64_t(r) * (m_visible.bottom - m_visible.top) / dh);
  if (x < 0 || x >= m_image->GetW() || y < 0 || y >= m_image->GetH()) return FALSE;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m_image->GetReadAccess();
  const BYTE *row = a ? a->GetReadRow(y) : nullptr;
  if (!row) return FALSE;
  // Read from the image itself, not from the copy. A null value makes this a plain test for a
  // pixel under the point.
  if (value) *value = PvPixelValue(row, x, m_image->GetBPP());
  return TRUE;
}

BOOL CPreviewWnd::PixelMarked(int col, int top) {
  if (!m_display || !m_image) return FALSE;
  const int dw = m_display->GetW(), dh = m_display->GetH();
  if (col < 0 || col >= dw || top < 0 || top >= dh) return FALSE;
  if (!m_showMarks && !m_markSelection) return FALSE;
  const int r = dh - 1 - top;
  // marked as the file will be transparent: a pixel of the transparent value (a colour of -1
  // or index -1 is none), and every pixel of the selection made transparent
  if (m_showMarks) {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m_display->GetReadAccess();
    const BYTE *row = a ? a->GetReadRow(r) : nullptr;
    if (!row) return FALSE;
    const int bpp = m_display->GetBPP();
    const DWORD v = PvPixelValue(row, col, bpp);
    // From 24 bits up the colour decides, below that the index. A colour with a nonzero high byte
    // matches nothing, because RGB values leave that byte zero.
    const bool byValue = (bpp >= 24) ? (m_markColor & 0xFF000000) == 0 && v == m_markColor
                                     : (m_markIndex >= 0 && v == DWORD(m_markIndex));
    if (byValue) return TRUE;
  }
  if (m_markSelection) {
    // The selection is tested in image coordinates, with y counted from the bottom, through the
    // same mapping as Resample.
    POINT ip{m_visible.left + m_columns[size_t(col)],
             LONG(m_image->GetH() - m_visible.bottom + int(int64_t(r) * (m_visible.bottom - m_visible.top) / dh))};
    return (PointInFragment(m_markSelection, &ip) & 3) == 1;
  }
  return FALSE;
}

// ---- view commands ------------------------------------------------------------------------------

void CPreviewWnd::ZoomIn() {
  // 2.0 / m_zoom is the enlargement after this step. From zoom 1/16 it is 32 and allowed; from
  // 1/32 it would be 64, so the call does nothing.
  if (!m_image || 2.0 / m_zoom > 32.0) return;
  m_zoom /= 2.0;
  Rebuild();
  Redraw();
}

void CPreviewWnd::ZoomOut() {
  if (!m_image) return;
  if (m_fitMode) return;  // the whole image is visible
  RECT d{};
  SIZE v{};
  // The next step is tried out first and dropped if either side falls below 6 pixels: a 40 pixel
  // wide image shows 10 at zoom 4 and would show 5 at zoom 8.
  ComputeDisplayed(m_zoom * 2.0, &d, &v);
  if (d.right - d.left < 6 || d.bottom - d.top < 6) return;
  m_zoom *= 2.0;
  Rebuild();
  Redraw();
}

void CPreviewWnd::ActualSize() {
  if (!m_image) return;
  m_zoom = 1.0;
  Rebuild();
  Redraw();
}

void CPreviewWnd::CenterInFrame() {
  if (!m_image) return;
  const LONG W = m_image->GetW(), H = m_image->GetH();
  const LONG w = m_visible.right - m_visible.left, h = m_visible.bottom - m_visible.top;
  if (w >= W && h >= H) return;
  // This is (W - w) / 2, read from the old edges, so left and top must be set before right and
  // bottom. The size stays the same and m_columns remains valid, so Resample is enough.
  m_visible.left = (W + m_visible.left - m_visible.right) / 2;
  m_visible.top = (H + m_visible.top - m_visible.bottom) / 2;
  m_visible.right = m_visible.left + w;
  m_visible.bottom = m_visible.top + h;
  Resample();
  Redraw();
}

std::vector<CPreviewWnd *> CPreviewWnd::LinkedPanes() {
  std::vector<CPreviewWnd *> panes;
  // Without a link or a live owner window, a command acts on this pane alone.
  if (!m_linked || !m_owner || !m_owner->m_hWnd) {
    panes.push_back(this);
    return panes;
  }
  // depth first over the owner's descendants
  std::vector<HWND> stack;
  for (HWND c = ::GetWindow(m_owner->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) stack.push_back(c);
  std::vector<HWND> order;
  std::function<void(HWND)> walk = [&](HWND w) {
    order.push_back(w);
    for (HWND c = ::GetWindow(w, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) walk(c);
  };
  for (HWND w : stack) walk(w);
  // FromHandlePermanent answers only for windows that already have a C++ object, and the cast
  // drops those that are not panes. Each pane under the owner is included, whatever its own
  // m_linked says.
  for (HWND w : order)
    if (auto *p = dynamic_cast<CPreviewWnd *>(CWnd::FromHandlePermanent(w))) panes.push_back(p);
  if (panes.empty()) panes.push_back(this);
  return panes;
}

void CPreviewWnd::ForLinked(void (CPreviewWnd::*command)()) {
  // Each pane applies its own limits, so one may refuse a zoom step that another takes.
  for (CPreviewWnd *p : LinkedPanes()) (p->*command)();
}

void CPreviewWnd::LinkedZoomIn() { ForLinked(&CPreviewWnd::ZoomIn); }
void CPreviewWnd::LinkedZoomOut() { ForLinked(&CPreviewWnd::ZoomOut); }
void CPreviewWnd::LinkedActualSize() { ForLinked(&CPreviewWnd::ActualSize); }
void CPreviewWnd::LinkedCenterInFrame() { ForLinked(&CPreviewWnd::CenterInFrame); }

// ---- panning ------------------------------------------------------------------------------------

void CPreviewWnd::DragMove(POINT p, BOOL first, int lastX, int lastY) {
  // p is in the coordinates of the dragged pane but is tested against this pane's own client area;
  // outside it nothing moves.
  if (!PtInRect(&m_client, p)) return;
  if (first) {
    m_marksBeforeDrag = m_showMarks;
    // Value marks are hidden until DragEnd restores them. m_markSelection is left alone, so
    // selection marks stay visible during the drag.
    m_showMarks = FALSE;
  } else if (lastX >= 0 && m_image) {
    // one image pixel for each pane pixel, whatever the zoom
    const LONG dx = lastX - p.x, dy = lastY - p.y;
    OffsetRect(&m_visible, dx, dy);
    PushInside();
    Resample();
  }
  Redraw();
}

void CPreviewWnd::DragEnd() {
  m_showMarks = m_marksBeforeDrag;
  Redraw();
}

// ---- painting and messages ------------------------------------------------------------------------

void CPreviewWnd::Paint(HDC hdc, const RECT &update) {
  (void)update;
  // the margin in the button face colour
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  const RECT c = m_client;
  const RECT d = m_image ? m_displayed : RECT{0, 0, 0, 0};
  RECT parts[4] = {{c.left, c.top, c.right, d.top},
                   {c.left, d.bottom, c.right, c.bottom},
                   {c.left, d.top, d.left, d.bottom},
                   {d.right, d.top, c.right, d.bottom}};
  // The whole client area must be filled here, because WM_ERASEBKGND paints nothing.
  if (!m_image || !m_display) {
    FillRect(hdc, &c, face);
    return;
  }
  for (const RECT &r : parts)
    if (r.right > r.left && r.bottom > r.top) FillRect(hdc, &r, face);
  const int dw = m_display->GetW(), dh = m_display->GetH();
  if (ZK_DRAWCONTEXT *dc = WACreateDrawContext(m_display, nullptr)) {
    try {
      // The vertical factor runs from dh to 0, which puts the copy's bottom-up rows upright on the
      // screen.
      dc->SetXF(ZKXFORM(XFFACT(d.left, d.left + dw, 0, dw), XFFACT(d.top, d.top + dh, dh, 0)), 0);
      RECT clip;
      GetClipBox(hdc, &clip);
      HRGN region = CreateRectRgnIndirect(&clip);
      int saved = SaveDC(hdc);
      dc->Draw(hdc, region, m_hWnd, 1, 1, nullptr);
      RestoreDC(hdc, saved);
      DeleteObject(region);
    } catch (...) {
    }
    delete dc;
  }
  if (m_showMarks || m_markSelection) {
    // Marks go straight to the device context, alternating black and white pixels, and leave
    // m_display unchanged, so later value comparisons are not affected.
    for (int t = 0; t < dh; ++t)
      for (int i = 0; i < dw; ++i)
        if (PixelMarked(i, t)) SetPixel(hdc, d.left + i, d.top + t, ((t + i) & 1) ? RGB(0, 0, 0) : RGB(255, 255, 255));
  }
}

LRESULT CPreviewWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      ::GetClientRect(m_hWnd, &m_client);
      m_columns.assign(size_t(std::max<LONG>(1, m_client.right)), 0);
      // A picture set before the window existed is fitted now that m_client is known; without one,
      // Rebuild returns at once.
      Rebuild();
      Redraw();
      break;
    }
    case WM_SIZE:
      ::GetClientRect(m_hWnd, &m_client);
      // Makes Rebuild refit m_visible even if only the height changed.
      m_lastVisibleWidth = -1;
      Rebuild();
      Redraw();
      return 0;
    // Claims the background as erased; Paint covers both margin and picture itself, which avoids a
    // flash between the two.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = ::BeginPaint(m_hWnd, &ps);
      Paint(hdc, ps.rcPaint);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      // In fit mode the whole image is visible and there is nothing to pan.
      if (!(wParam & MK_LBUTTON) || m_fitMode) break;
      // The casts through short keep the sign: with the mouse captured, a point left of the pane
      // arrives as 65535 and must read as -1.
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      const BOOL first = !m_dragging;
      if (first) {
        m_dragging = TRUE;
        m_previousCapture = ::GetCapture();
        ::SetCapture(m_hWnd);
      }
      // the dragged pane's point and movement go to every linked pane
      for (CPreviewWnd *pane : LinkedPanes()) pane->DragMove(p, first, m_dragX, m_dragY);
      // Stored only after the panes have used the previous point, from which they work out the
      // movement.
      m_dragX = short(LOWORD(lParam));
      m_dragY = short(HIWORD(lParam));
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!m_dragging) break;
      m_dragging = FALSE;
      // The value -1 means no previous point; DragMove does not pan from it.
      m_dragX = m_dragY = -1;
      // Capture goes back to its earlier holder only if that window still exists.
      if (m_previousCapture && ::IsWindow(m_previousCapture))
        ::SetCapture(m_previousCapture);
      else
        ::ReleaseCapture();
      m_previousCapture = nullptr;
      for (CPreviewWnd *pane : LinkedPanes()) pane->DragEnd();
      return 0;
    }
    case WM_RBUTTONDOWN: {
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      if (!m_menuEnabled || !PtInRect(&m_client, p) || !m_menu) break;
      ::ClientToScreen(m_hWnd, &p);
      // TPM_RETURNCMD gives the chosen id back instead of posting WM_COMMAND. A dismissed menu
      // returns 0, which matches none of the tests below.
      UINT cmd = UINT(::TrackPopupMenu(m_menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0, m_hWnd,
                                       nullptr));
      if (cmd == 10) LinkedZoomIn();
      if (cmd == 11) LinkedZoomOut();
      if (cmd == 12) LinkedActualSize();
      if (cmd == 13) LinkedCenterInFrame();
      return 0;
    }
    case WM_HELP: {
      HELPINFO *info = reinterpret_cast<HELPINFO *>(lParam);
      // A pane with m_helpId 0, or a request for another window, falls through to the base class.
      if (info && info->iContextType == HELPINFO_WINDOW && HWND(info->hItemHandle) == m_hWnd && m_helpId) {
        LvWinHelp(m_hWnd, UiHelpFile(), HELP_CONTEXTPOPUP, m_helpId);
        return TRUE;
      }
      break;
    }
    case WM_NCDESTROY:
      // Covers a window destroyed in the middle of a drag, when no button-up will arrive. The
      // message must still go on to CWnd, which detaches the handle.
      if (m_dragging && ::GetCapture() == m_hWnd) ::ReleaseCapture();
      m_dragging = FALSE;
      break;
    default: break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
