// The customization sheet: the Commands page (categories of offered items in the item
// viewer "CTRLVIEWER", dragged onto bars) and the Toolbars page (show, hide, flat, reset),
// with every bar in customize mode while the sheet is open.
#include "uiframework.h"

#include <algorithm>
#include <cstring>

namespace {
// The sheet that is customizing now. StartCustomizing sets it and EndCustomizing clears it;
// FrameProc finds the frame's old procedure through it, and CustomizeDlgCreate refuses to open a
// second sheet while it is set.
CCustomizeDlg *g_sheet = nullptr;
std::map<UINT, std::string> g_commandTexts;
// Viewers whose selection border StepViewerHighlights redraws. Attach enters them, and both
// WM_DESTROY and the destructor take them out, so no dead viewer is stepped.
std::vector<CCtrlViewer *> g_viewers;

LRESULT CALLBACK ViewerClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Gives null for a null pointer or another kind of window, which turns the calls made for the main
// frame into no-ops.
CCustomizeDlg *AsSheet(CWnd *w) { return dynamic_cast<CCustomizeDlg *>(w); }

// The owner frame's procedure while customizing: menus cannot be opened.
LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  WNDPROC old = g_sheet ? g_sheet->m_frameProc : nullptr;
  // Swallows clicks on the menu bar and the system menu, and the next line swallows Alt in both
  // its plain and its system key messages, as that key would also enter the menu.
  if ((m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONDBLCLK) && (w == HTMENU || w == HTSYSMENU)) return 0;
  if ((m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) && w == VK_MENU) return 0;
  return old ? CallWindowProcA(old, h, m, w, l) : DefWindowProcA(h, m, w, l);
}
}  // namespace

// Copies a part of a bitmap, or all of it when the part is null or empty. A part reaching outside
// is cropped; {4, 3, 20, 18} of a 24 by 22 picture gives 16 by 15. Returns null if nothing is
// left, otherwise the caller owns the copy.
HBITMAP CopyBitmap(HBITMAP source, const RECT *part) {
  BITMAP bi{};
  if (!source || !::GetObjectA(source, sizeof bi, &bi)) return nullptr;
  RECT r{0, 0, bi.bmWidth, bi.bmHeight};
  if (part && !IsRectEmpty(part)) IntersectRect(&r, &r, part);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC a = ::CreateCompatibleDC(screen), b = ::CreateCompatibleDC(screen);
  HBITMAP copy = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oa = ::SelectObject(a, source), ob = ::SelectObject(b, copy);
  ::BitBlt(b, 0, 0, w, h, a, r.left, r.top, SRCCOPY);
  ::SelectObject(a, oa), ::SelectObject(b, ob);
  ::DeleteDC(a), ::DeleteDC(b);
  ::ReleaseDC(nullptr, screen);
  return copy;
}

// Keeps two id ranges and everything above 0xFEFF out of the categories. Id 0 passes here, which
// is why AddControl tests for it separately.
BOOL IsOfferableCommand(UINT id) {
  return !(id >= 0xE110 && id <= 0xE11F) && !(id >= 0xF000 && id <= 0xF1EF) && id <= 0xFEFF;
}

void RegisterCommandText(UINT id, LPCSTR text) {
  // The first text registered for an id stays; later ones and empty ones are ignored.
  if (!text || !text[0] || g_commandTexts.count(id)) return;
  g_commandTexts[id] = text;
}

std::string CommandText(UINT id) {
  auto it = g_commandTexts.find(id);
  return it == g_commandTexts.end() ? std::string() : it->second;
}

CTBBItem::~CTBBItem() {
  // Frees the picture alone. The control of a record belongs to the sheet's list of copies, which
  // destroys it in EndCustomizing or RemoveButton.
  if (image) ::DeleteObject(image);
}

// ---- viewer items ---------------------------------------------------------------------------------

void CDrawItem::MoveTo(int x, int y) { OffsetRect(&m_rect, x - m_rect.left, y - m_rect.top); }
void CDrawItem::Offset(int dx, int dy) { OffsetRect(&m_rect, dx, dy); }

// With copy set the item owns its own bitmap; without it the bitmap is borrowed and must outlive
// the item. A failed copy leaves m_bitmap null, which AddBitmapItem checks for.
CDrawBMPItem::CDrawBMPItem(HBITMAP bitmap, BOOL copy) : m_owns(copy) {
  m_bitmap = copy ? CopyBitmap(bitmap, nullptr) : bitmap;
  BITMAP bi{};
  if (m_bitmap && ::GetObjectA(m_bitmap, sizeof bi, &bi)) m_rect = RECT{0, 0, bi.bmWidth, bi.bmHeight};
}

CDrawBMPItem::~CDrawBMPItem() {
  if (m_owns && m_bitmap) ::DeleteObject(m_bitmap);
}

void CDrawBMPItem::Draw(HDC dc, int yOffset) {
  DrawAt(dc, POINT{m_rect.left, m_rect.top + yOffset});
}

void CDrawBMPItem::DrawAt(HDC dc, POINT at) {
  if (!m_bitmap) return;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, m_bitmap);
  ::BitBlt(dc, at.x, at.y, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

// Takes the control's real window into the viewer and remembers its former parent for Release. The
// control must already have a window, since parent and size are read from it.
CDrawCtrlItem::CDrawCtrlItem(CWnd *control, CWnd *viewer, BOOL owns) : m_control(control), m_owns(owns) {
  m_prevParent = ::GetParent(control->m_hWnd);
  control->SetParent(viewer);
  RECT rc;
  control->GetWindowRect(&rc);
  m_rect = RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
}

CDrawCtrlItem::~CDrawCtrlItem() { Release(); }

void CDrawCtrlItem::MoveTo(int x, int y) {
  CDrawItem::MoveTo(x, y);
  if (m_control && m_control->m_hWnd)
    m_control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Goes through MoveTo so that the window moves together with the rectangle.
void CDrawCtrlItem::Offset(int dx, int dy) { MoveTo(m_rect.left + dx, m_rect.top + dy); }

// Hands the control back to the remembered parent and hides it. Until then it is a child of the
// viewer and would be destroyed along with it. Clearing m_control makes further calls harmless,
// and the destructor does call it again.
void CDrawCtrlItem::Release() {
  if (!m_control) return;
  if (m_control->m_hWnd) {
    if (m_prevParent && ::IsWindow(m_prevParent)) ::SetParent(m_control->m_hWnd, m_prevParent);
    m_control->ShowWindow(SW_HIDE);
  }
  if (m_owns) {
    if (m_control->m_hWnd) m_control->DestroyWindow();
    delete m_control;
  }
  m_control = nullptr;
}

// ---- the item viewer -----------------------------------------------------------------------------

BOOL CCtrlViewer::RegisterClass() {
  WNDCLASSA wc{};
  // Repeated calls succeed: a class of this name is accepted when it already uses ViewerClassProc.
  if (::GetClassInfoA(nullptr, "CTRLVIEWER", &wc) && wc.lpfnWndProc == ViewerClassProc) return TRUE;
  wc = WNDCLASSA{};
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ViewerClassProc;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "CTRLVIEWER";
  return ::RegisterClassA(&wc) != 0;
}

CCtrlViewer::~CCtrlViewer() {
  g_viewers.erase(std::remove(g_viewers.begin(), g_viewers.end(), this), g_viewers.end());
  for (CDrawItem *it : m_items) delete it;
  if (m_buffer) ::DeleteObject(m_buffer);
}

void CCtrlViewer::Attach(HWND viewer) {
  SubclassWindow(viewer);
  // Clipping the children keeps the copied background off the hosted control windows when the
  // viewer paints.
  ModifyStyle(WS_TABSTOP, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL);
  g_viewers.push_back(this);
}

void CCtrlViewer::ClearItems() {
  for (CDrawItem *it : m_items) delete it;
  m_items.clear();
  m_itemData.clear();
  m_selected = -1;
  LayoutFrom(0);
}

// Inserts a picture at the position, or at the end when the position is out of range, and returns
// its index or -1. m_items and m_itemData run in parallel, so both get an entry at the same place.
int CCtrlViewer::AddBitmapItem(HBITMAP bitmap, int position, DWORD_PTR data) {
  if (!bitmap) return -1;
  auto *item = new CDrawBMPItem(bitmap, m_copyBitmaps);
  if (!item->m_bitmap) {
    delete item;
    Invalidate(FALSE);
    return -1;
  }
  int at = position >= 0 && position < int(m_items.size()) ? position : int(m_items.size());
  m_items.insert(m_items.begin() + at, item);
  m_itemData.insert(m_itemData.begin() + at, data);
  // Keeps the same item selected: with item 2 selected, an insertion at 1 makes it item 3.
  if (m_selected >= at) m_selected++;
  LayoutFrom(at);
  return at;
}

int CCtrlViewer::AddControlItem(CWnd *control, int position, DWORD_PTR data) {
  if (!control || !control->m_hWnd) {
    Invalidate(FALSE);
    return -1;
  }
  // The viewer does not own the control, so removing the item gives the window back without
  // deleting the object.
  auto *item = new CDrawCtrlItem(control, this, FALSE);
  int at = position >= 0 && position < int(m_items.size()) ? position : int(m_items.size());
  m_items.insert(m_items.begin() + at, item);
  m_itemData.insert(m_itemData.begin() + at, data);
  if (m_selected >= at) m_selected++;
  control->ShowWindow(SW_SHOWNA);
  LayoutFrom(at);
  return at;
}

void CCtrlViewer::SetItemData(int index, DWORD_PTR data) {
  if (index >= 0 && index < int(m_itemData.size())) m_itemData[size_t(index)] = data;
}

DWORD_PTR CCtrlViewer::GetItemData(int index) const {
  return index >= 0 && index < int(m_itemData.size()) ? m_itemData[size_t(index)] : 0;
}

// Selects from code. Unlike a click it sends no WM_COMMAND, so the caller must refresh anything
// that shows the selection. An index past the end clears it.
void CCtrlViewer::SelectItem(int index) {
  if (index >= int(m_items.size())) index = -1;
  if (m_selected >= 0) m_items[size_t(m_selected)]->m_focus = FALSE;
  m_selected = index;
  if (index >= 0) m_items[size_t(index)]->m_focus = TRUE;
  Invalidate(FALSE);
}

void CCtrlViewer::LayoutFrom(int index) {
  // rows from the one holding index (everything: simpler and as cheap for these counts)
  (void)index;
  RECT client{};
  if (m_hWnd) GetClientRect(&client);
  m_rowWidths.clear(), m_rowHeights.clear(), m_rowFirst.clear();
  // Items flow from left to right with gaps of 3, in content coordinates that start at (2, 2). In
  // a client 100 wide, items of 40 take x 2 and 45; the third would end at 128, beyond 98, and
  // opens a new row.
  int x = 2, top = 2, rowH = 0, rowW = 0;
  for (size_t i = 0; i < m_items.size(); i++) {
    RECT r;
    m_items[i]->GetRect(&r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // A non-zero GetData() on the item before also forces a new row, whatever space is left.
    bool newRow = i == 0 || m_items[i - 1]->GetData() != 0 || x + w > client.right - 2;
    if (newRow) {
      if (i > 0) {
        m_rowWidths.push_back(rowW), m_rowHeights.push_back(rowH + 3);
        // The first row starts at 2 and later ones at 3 plus the heights above: after a first row
        // of 22-pixel items, stored as 25, the second starts at 28.
        top = 3;
        for (int rh : m_rowHeights) top += rh;
      }
      m_rowFirst.push_back(int(i));
      x = 2, rowH = 0;
    }
    // controls move with the scroll offset, pictures are drawn at it
    if (dynamic_cast<CDrawCtrlItem *>(m_items[i])) {
      m_items[i]->MoveTo(x - m_scroll.x, top - m_scroll.y);
      // MoveTo has put the scrolled window position into m_rect. It is shifted back here, because
      // hit testing and the highlight expect content coordinates and subtract the scroll offset
      // themselves.
      OffsetRect(&m_items[i]->m_rect, m_scroll.x, m_scroll.y);
    } else {
      m_items[i]->MoveTo(x, top);
    }
    rowW = x + w;
    rowH = std::max(rowH, h);
    x += w + 3;
  }
  if (!m_items.empty()) m_rowWidths.push_back(rowW), m_rowHeights.push_back(rowH + 3);
  UpdateScrollRanges();
  // Callers that add many items switch m_autoRedraw off and lay out once at the end, which saves
  // building the buffer for each item.
  if (m_autoRedraw) RedrawBuffer();
}

CSize CCtrlViewer::ContentSize() const {
  int w = 0, h = 0;
  for (int rw : m_rowWidths) w = std::max(w, rw);
  for (int rh : m_rowHeights) h += rh;
  return CSize(w, h);
}

void CCtrlViewer::UpdateScrollRanges() {
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  CSize c = ContentSize();
  int dy = -m_scroll.y;
  // New ranges start at the top again; the old offset is kept in dy so that control windows placed
  // with it can be moved.
  m_scroll.y = 0;
  int maxX = std::max(0, int(c.cx - client.right)), maxY = std::max(0, int(c.cy - client.bottom));
  if (m_scroll.x > maxX) dy = 0, m_scroll.x = 0;
  ::SetScrollRange(m_hWnd, SB_HORZ, 0, maxX, FALSE);
  ::SetScrollPos(m_hWnd, SB_HORZ, m_scroll.x, FALSE);
  ::SetScrollRange(m_hWnd, SB_VERT, 0, maxY, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
  if (dy)
    for (CDrawItem *it : m_items)
      if (auto *c2 = dynamic_cast<CDrawCtrlItem *>(it)) {
        // MoveTo would leave window coordinates in m_rect, so the content rectangle is saved
        // before the move and put back after it.
        RECT r = c2->m_rect;
        c2->MoveTo(r.left - m_scroll.x, r.top);
        c2->m_rect = r;
      }
}

// Draws the whole content, or at least the client area, into one bitmap. Scrolling then just
// copies another part of it, but any change to the items needs a new call.
void CCtrlViewer::RedrawBuffer() {
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  CSize c = ContentSize();
  int w = std::max<int>(c.cx, client.right), h = std::max<int>(c.cy, client.bottom);
  if (m_buffer) ::DeleteObject(m_buffer), m_buffer = nullptr;
  HDC dc = ::GetDC(m_hWnd);
  m_buffer = ::CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, m_buffer);
  RECT all{0, 0, w, h};
  ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  for (CDrawItem *it : m_items) it->Draw(mem, 0);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(m_hWnd, dc);
  Invalidate(FALSE);
}

void CCtrlViewer::DrawHighlight(HDC dc) {
  if (m_selected < 0 || m_selected >= int(m_items.size())) return;
  RECT r;
  m_items[size_t(m_selected)]->GetRect(&r);
  OffsetRect(&r, -m_scroll.x, -m_scroll.y);
  InflateRect(&r, 1, 1);
  HBRUSH brush = ToolBarHighlightBrush();
  if (!brush) {
    ::DrawFocusRect(dc, &r);
    return;
  }
  ::SetBrushOrgEx(dc, ToolBarHighlightStep() % 8, 0, nullptr);
  // Four strips one pixel wide form the border. The brush origin moves with the highlight step,
  // modulo 8, so the pattern seems to travel when StepViewerHighlights redraws it.
  RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.right - 1, r.top, r.right, r.bottom},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top, r.left + 1, r.bottom}};
  for (RECT &s : sides) ::FillRect(dc, &s, brush);
}

void StepViewerHighlights() {
  for (CCtrlViewer *v : g_viewers)
    if (v->m_hWnd && v->m_selected >= 0) {
      HDC dc = ::GetDC(v->m_hWnd);
      v->DrawHighlight(dc);
      ::ReleaseDC(v->m_hWnd, dc);
    }
}

int CCtrlViewer::HitTest(POINT p) const {
  // Rows and item rectangles are in content coordinates, so the client point is moved by the
  // scroll offset first.
  int y = p.y + m_scroll.y, x = p.x + m_scroll.x;
  int top = 0;
  for (size_t row = 0; row < m_rowHeights.size(); row++) {
    // The first row also takes in the 2-pixel top margin: a stored height of 25 makes it end at
    // 27, just before the second row starts at 28.
    int bottom = top + m_rowHeights[row] + (row == 0 ? 2 : 0);
    if (y < bottom) {
      if (x > m_rowWidths[row]) return -1;
      size_t end = row + 1 < m_rowFirst.size() ? size_t(m_rowFirst[row + 1]) : m_items.size();
      for (size_t i = size_t(m_rowFirst[row]); i < end; i++)
        if (const_cast<CDrawItem *>(m_items[i])->HitTest(POINT{x, y})) return int(i);
      return -1;
    }
    top = bottom;
  }
  return -1;
}

void CCtrlViewer::OnItemClicked(int, POINT) {}

LRESULT CCtrlViewer::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (m_buffer) {
        RECT client;
        GetClientRect(&client);
        HDC mem = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, m_buffer);
        ::BitBlt(dc, 0, 0, client.right, client.bottom, mem, m_scroll.x, m_scroll.y, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
      }
      DrawHighlight(dc);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_SIZE: {
      LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
      LayoutFrom(0);
      return r;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      int lo = 0, hi = 0;
      ::GetScrollRange(m_hWnd, bar, &lo, &hi);
      // A reference, so the same code scrolls either axis; the left and right codes have the same
      // values as up and down.
      LONG &pos = msg == WM_VSCROLL ? m_scroll.y : m_scroll.x;
      int next = pos;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: next -= 1; break;
        case SB_LINEDOWN: next += 1; break;
        case SB_PAGEUP: next -= 10; break;
        case SB_PAGEDOWN: next += 10; break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = hi - lo; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: next = short(HIWORD(wParam)); break;
        default: break;
      }
      // Limits the step to the range: at 35 of 40 a page down asks for 45 and gets 40. At the end
      // itself nothing changes, and the moving and repainting are skipped.
      next = std::clamp(next, lo, hi);
      int d = next - int(pos);
      if (d) {
        pos = next;
        ::SetScrollPos(m_hWnd, bar, next, TRUE);
        for (CDrawItem *it : m_items)
          if (auto *c = dynamic_cast<CDrawCtrlItem *>(it)) {
            // Pictures are just copied from another place in the buffer, but control windows must
            // really move. Their content rectangle is kept as in UpdateScrollRanges.
            RECT r = c->m_rect;
            c->MoveTo(r.left - m_scroll.x, r.top - m_scroll.y);
            c->m_rect = r;
          }
        Invalidate(FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      int hit = HitTest(p);
      // The parent hears of a click when the selection changes, with code 1. OnItemClicked below
      // runs for each hit, so a drag can also start on an item that was already selected.
      if (hit >= 0 && hit != m_selected) {
        if (m_selected >= 0) m_items[size_t(m_selected)]->m_focus = FALSE;
        m_selected = hit;
        m_items[size_t(hit)]->m_focus = TRUE;
        Invalidate(FALSE);
        UpdateWindow();
        if (CWnd *parent = GetParent())
          parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 1), LPARAM(m_hWnd));
      }
      if (hit >= 0) OnItemClicked(hit, p);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (IsCustomizeMode()) {
        // A temporary wrapper lent to the factory. Its handle is cleared before any return,
        // because the CWnd destructor would otherwise destroy the control's window.
        CWnd asking;
        asking.m_hWnd = HWND(lParam);
        HBRUSH brush = nullptr;
        BOOL done = GetCtrlFactory()->OnCtlColor(HDC(wParam), &asking, &brush);
        asking.m_hWnd = nullptr;
        if (done) return LRESULT(brush);
      }
      break;
    case WM_DESTROY:
      // A parent gets WM_DESTROY before its children are destroyed, so this is the moment to move
      // the hosted controls out.
      for (CDrawItem *it : m_items)
        if (auto *c = dynamic_cast<CDrawCtrlItem *>(it)) c->Release();
      g_viewers.erase(std::remove(g_viewers.begin(), g_viewers.end(), this), g_viewers.end());
      break;
    default: break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Starts the drag of an offered item. The item data is the CTBBItem that ShowCategory stored, and
// from it a separate drag record and picture are made.
void CButtonList::OnItemClicked(int index, POINT client) {
  if (index != m_selected) return;
  RECT r;
  m_items[size_t(index)]->GetRect(&r);
  OffsetRect(&r, -m_scroll.x, -m_scroll.y);
  if (!PtInRect(&r, client)) return;
  auto *rec = reinterpret_cast<CTBBItem *>(GetItemData(index));
  if (!rec) return;
  SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));  // the list ends the click itself
  for (CCToolBar *bar : ToolBarList()) bar->SendMessage(DragFromCollectionMessage(), 0, 0);
  // A control travels as a token and has no picture. For a button the image area alone is copied;
  // an empty imageRect means the whole picture.
  HBITMAP image = rec->control ? nullptr : CopyBitmap(rec->image, &rec->imageRect);
  // Works on a copy, so the control token goes into the dragged data and not into the category's
  // record.
  CDragTBBInfo info = rec->record;
  info.control = rec->control ? LvControlToken(rec->control) : 0;
  COleDataSource *source = MakeToolBarDataSource(info, image, rec->text);
  if (HCURSOR c = ToolBarDragCursor(FALSE, 2)) ::SetCursor(c);
  COleDropSource *drop = ToolBarDropSource(rec->control != nullptr);
  source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr, drop);
  source->ExternalRelease();  // frees the picture it owns
}

// ---- the check list -------------------------------------------------------------------------------

int CExCheckList::AddItem(LPCSTR text, DWORD_PTR data, BOOL check, BOOL enabled) {
  // A sorted list may place the string anywhere, so check and enabled state are inserted at the
  // returned index. On an error the arrays stay as they are.
  int at = AddString(text);
  if (at < 0) return at;
  SetItemData(at, data);
  m_checks.insert(m_checks.begin() + at, check ? 1 : 0);
  m_enabled.insert(m_enabled.begin() + at, enabled ? 1 : 0);
  return at;
}

// Repaints but tells nobody. Page code can therefore correct a box from within the change
// notification without causing another one.
void CExCheckList::SetCheck(int index, BOOL check) {
  if (index < 0 || index >= int(m_checks.size())) return;
  m_checks[size_t(index)] = check ? 1 : 0;
  Invalidate(FALSE);
}

BOOL CExCheckList::GetCheck(int index) const {
  return index >= 0 && index < int(m_checks.size()) && m_checks[size_t(index)];
}

void CExCheckList::Toggle(int index) {
  if (index < 0 || index >= int(m_checks.size())) return;
  if (!m_enabled[size_t(index)]) {
    ::MessageBeep(MB_OK);
    return;
  }
  // The new state is stored before the parent is notified, since the parent reads it back with
  // GetCheck.
  SetCheck(index, !GetCheck(index));
  if (CWnd *parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), LPARAM(m_hWnd));
}

void CExCheckList::DrawItem(LPDRAWITEMSTRUCT d) {
  if (int(d->itemID) < 0) return;
  RECT r = d->rcItem;
  bool sel = d->itemState & ODS_SELECTED;
  ::FillRect(d->hDC, &r, ::GetSysColorBrush(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // A 13-pixel box, centred vertically: in a row 17 high it starts 2 below the top.
  RECT box{r.left + 1, r.top + (r.bottom - r.top - 13) / 2, r.left + 14, 0};
  box.bottom = box.top + 13;
  bool enabled = size_t(d->itemID) < m_enabled.size() && m_enabled[d->itemID];
  ::FillRect(d->hDC, &box, ::GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  ::FrameRect(d->hDC, &box, HBRUSH(::GetStockObject(BLACK_BRUSH)));
  if (size_t(d->itemID) < m_checks.size() && m_checks[d->itemID]) {
    HGDIOBJ old = ::SelectObject(d->hDC, ::GetStockObject(BLACK_PEN));
    // The tick is drawn twice, the second time one pixel lower, to make it thicker.
    for (int k = 0; k < 2; k++) {
      ::MoveToEx(d->hDC, box.left + 3, box.top + 6 + k, nullptr);
      ::LineTo(d->hDC, box.left + 5, box.top + 8 + k);
      ::LineTo(d->hDC, box.left + 10, box.top + 3 + k);
    }
    ::SelectObject(d->hDC, old);
  }
  CString text;
  GetText(int(d->itemID), text);
  ::SetBkMode(d->hDC, TRANSPARENT);
  ::SetTextColor(d->hDC, ::GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT t = r;
  t.left += 18;
  ::DrawTextA(d->hDC, text.GetString(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

LRESULT CExCheckList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The base class runs first so that the clicked row is selected already. The Toolbars page
      // looks up the current selection when the check notification reaches it.
      LRESULT r = CListBox::WindowProc(msg, wParam, lParam);
      int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
      int h = int(SendMessage(LB_GETITEMHEIGHT, 0, 0));
      // Assumes rows of equal height: with top index 2, height 16 and y 40 the row is 4. The test
      // below ignores the empty space under the last row.
      int index = int(SendMessage(LB_GETTOPINDEX, 0, 0)) + (h > 0 ? y / h : 0);
      if (index < GetCount() && (x < 15 || msg == WM_LBUTTONDBLCLK)) Toggle(index);
      return r;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        // Without a selection GetCurSel gives -1, which Toggle rejects. The key is not passed on
        // to the list box.
        Toggle(GetCurSel());
        return 0;
      }
      break;
    default: break;
  }
  return CListBox::WindowProc(msg, wParam, lParam);
}

// ---- the sheet -----------------------------------------------------------------------------------

CCustomizeDlg *TheCustomizeDlg() { return g_sheet; }

CCustomizeDlg::CCustomizeDlg(UINT captionId, CWnd *parent) : CPropertySheet(captionId, parent) {
  // The viewer's window class has to exist before a page containing such a control is created.
  CCtrlViewer::RegisterClass();
  m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
  AddPage(&m_commands);
  AddPage(&m_toolbars);
}

CCustomizeDlg::~CCustomizeDlg() {
  for (auto &c : m_categories)
    for (CTBBItem *it : c.second) delete it;
  if (g_sheet == this) g_sheet = nullptr;
}

// Creates, when first needed, an unshown popup window that holds the control copies while no
// viewer shows them. If creation fails it returns null, and the next call tries again.
CWnd *CCustomizeDlg::Parking() {
  if (!m_parking) {
    m_parking = new CWnd;
    if (!m_parking->CreateEx(0, "Static", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) {
      delete m_parking;
      m_parking = nullptr;
    }
  }
  return m_parking;
}

void CCustomizeDlg::AddCategory(const std::string &name) {
  if (m_categories.count(name)) return;
  m_categories[name];
  // m_order keeps the sequence in which categories were added, and the combo on the Commands page
  // follows it.
  m_order.push_back(name);
}

namespace {
void InsertRecord(CTBBList &list, CTBBItem *item, int position) {
  if (position >= 0 && position < int(list.size())) list.insert(list.begin() + position, item);
  else list.push_back(item);
}
}  // namespace

// Adds a button once per category. A second call with the same id fills in a missing text or
// description and keeps the first record and picture. The filter runs before AddCategory, so a
// rejected id creates no empty category.
void CCustomizeDlg::AddButton(const std::string &category, const CDragTBBInfo &record, LPCSTR text,
                              LPCSTR description, HBITMAP image, const RECT *imageRect, int position) {
  UINT id = UINT(record.button.idCommand);
  if (!IsOfferableCommand(id)) return;
  AddCategory(category);
  CTBBList &list = m_categories[category];
  for (CTBBItem *it : list)
    if (UINT(it->record.button.idCommand) == id) {
      if (it->text.empty() && text) it->text = text;
      if (it->description.empty() && description) it->description = description;
      return;
    }
  auto *it = new CTBBItem;
  it->record = record;
  it->record.control = 0;
  it->text = text ? text : "";
  it->description = description ? description : "";
  // The record gets its own copy, so the caller still has to free the image it passed in.
  it->image = CopyBitmap(image, nullptr);
  if (imageRect) it->imageRect = *imageRect;
  InsertRecord(list, it, position);
}

// Offers a clone of a child control, never the control itself. The clone lives in the parking
// window; m_copies owns it, while the record merely points to it.
void CCustomizeDlg::AddControl(const std::string &category, CWnd *control, LPCSTR description, int position) {
  if (!control || !control->m_hWnd || !(control->GetStyle() & WS_CHILD)) return;
  UINT id = UINT(control->GetDlgCtrlID());
  if (!id || !IsOfferableCommand(id)) return;
  CCtrlFactory *factory = GetCtrlFactory();
  CWnd *parking = Parking();
  CWnd *copy = factory && parking ? factory->NewObjectLike(control) : nullptr;
  if (!copy) return;
  if (!factory->CloneControl(copy, control, parking, FALSE)) {
    // A failed clone may already have a window, which must go before its object is deleted.
    if (copy->m_hWnd) copy->DestroyWindow();
    delete copy;
    return;
  }
  AddCategory(category);
  CTBBList &list = m_categories[category];
  // The clone is made before this search, so when the id is already offered the new one is
  // destroyed again, after lending its description to a record that had none.
  for (CTBBItem *it : list)
    if (it->control && UINT(it->record.button.idCommand) == id) {
      if (it->description.empty() && description) it->description = description;
      copy->DestroyWindow();
      delete copy;
      return;
    }
  auto *it = new CTBBItem;
  it->record.button.idCommand = int32_t(id);
  // A toolbar keeps the place of a hosted control as a separator item, so the record describes the
  // clone that way.
  it->record.button.fsStyle = TBSTYLE_SEP;
  it->description = description ? description : "";
  it->control = copy;
  m_copies.push_back(copy);
  LvControlToken(copy);
  factory->InitControl(copy);
  factory->CopyControlContents(copy, control);
  InsertRecord(list, it, position);
}

// Offers the first item of the bar with this command: as a clone when a control sits there,
// otherwise as a picture with its text. An iString of -1 means the button has no text.
void CCustomizeDlg::AddToolBarButton(const std::string &category, CCToolBar *bar, UINT id) {
  if (!bar || !bar->m_hWnd) return;
  for (int i = 0, n = bar->GetButtonCount(); i < n; i++) {
    if (bar->ItemCommand(i) != id) continue;
    CString description;
    bar->GetCommandText(id, description);
    if (CWnd *c = bar->ControlAt(i)) {
      AddControl(category, c, description.GetString(), -1);
      return;
    }
    TBBUTTON b{};
    bar->SendMessage(TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    CDragTBBInfo record{};
    record.button.iBitmap = b.iBitmap;
    record.button.idCommand = b.idCommand;
    record.button.fsState = b.fsState;
    record.button.fsStyle = b.fsStyle;
    record.button.iString = int32_t(b.iString);
    RECT imageRect{};
    HBITMAP picture = MakeItemPicture(bar, i, &imageRect);
    CString text = b.iString != -1 ? bar->GetButtonText(i) : CString();
    AddButton(category, record, text.GetString(), description.GetString(), picture, &imageRect, -1);
    // AddButton has made its own copy by now.
    if (picture) ::DeleteObject(picture);
    return;
  }
}

void CCustomizeDlg::AddToolBar(const std::string &category, CCToolBar *bar) {
  if (!bar || !bar->m_hWnd) return;
  for (int i = 0, n = bar->GetButtonCount(); i < n; i++) {
    TBBUTTON b{};
    bar->SendMessage(TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    // Controls pass at once, because their items are separators and would fail the second test. Of
    // the others, plain separators, hidden buttons and items without a command are left out.
    if (bar->ControlAt(i) || (b.idCommand && !(b.fsStyle & TBSTYLE_SEP) && !(b.fsState & TBSTATE_HIDDEN)))
      AddToolBarButton(category, bar, bar->ItemCommand(i));
  }
}

// Returns the index the item had, or -1 when category or id is unknown. A control copy is struck
// from m_copies and its token forgotten before the object is deleted, so EndCustomizing does not
// meet it again.
int CCustomizeDlg::RemoveButton(const std::string &category, UINT id) {
  auto c = m_categories.find(category);
  if (c == m_categories.end()) return -1;
  CTBBList &list = c->second;
  for (size_t i = 0; i < list.size(); i++)
    if (UINT(list[i]->record.button.idCommand) == id) {
      if (CWnd *copy = list[i]->control) {
        m_copies.erase(std::remove(m_copies.begin(), m_copies.end(), copy), m_copies.end());
        LvForgetControlToken(copy);
        if (copy->m_hWnd) copy->DestroyWindow();
        delete copy;
      }
      delete list[i];
      list.erase(list.begin() + long(i));
      return int(i);
    }
  return -1;
}

std::vector<CCToolBar *> CCustomizeDlg::ListedBars() const {
  std::vector<CCToolBar *> out;
  // Walks the live bars and filters them by m_bars, so a listed bar that no longer exists drops
  // out. An empty m_bars means all of them.
  for (CCToolBar *bar : ToolBarList())
    if (m_bars.empty() || std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end()) out.push_back(bar);
  return out;
}

void CCustomizeDlg::StartCustomizing() {
  // Set before the frame's procedure is replaced, because FrameProc looks for the old one through
  // this pointer.
  g_sheet = this;
  CWnd *owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_frame = owner ? owner->m_hWnd : nullptr;
  // Disables the frame's children except control bars, which must still take part in dragging. A
  // child without a permanent MFC object counts as no control bar and is disabled too.
  if (m_frame)
    for (HWND c = ::GetWindow(m_frame, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (!dynamic_cast<CControlBar *>(CWnd::FromHandlePermanent(c))) ::EnableWindow(c, FALSE);
  SetCustomizeModeAll(TRUE);
  if (m_frame) {
    ::SendMessageA(m_frame, CustomizeMessage(), 1, 0);
    if (dynamic_cast<CFrameWnd *>(CWnd::FromHandlePermanent(m_frame)))
      m_frameProc = WNDPROC(::SetWindowLongPtrA(m_frame, GWLP_WNDPROC, LONG_PTR(FrameProc)));
  }
}

void CCustomizeDlg::EndCustomizing() {
  if (m_frame && ::IsWindow(m_frame)) {
    for (HWND c = ::GetWindow(m_frame, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (!dynamic_cast<CControlBar *>(CWnd::FromHandlePermanent(c))) ::EnableWindow(c, TRUE);
  }
  SetCustomizeModeAll(FALSE);
  if (m_frame && ::IsWindow(m_frame)) {
    ::SendMessageA(m_frame, CustomizeMessage(), 0, 0);
    // Must happen while g_sheet is still set; without it FrameProc has no old procedure to pass
    // messages to.
    if (m_frameProc) ::SetWindowLongPtrA(m_frame, GWLP_WNDPROC, LONG_PTR(m_frameProc));
  }
  m_frameProc = nullptr;
  m_frame = nullptr;
  if (g_sheet == this) g_sheet = nullptr;
  // the list gives its control copies back before they go
  for (CDrawItem *it : m_commands.m_list.m_items)
    if (auto *c = dynamic_cast<CDrawCtrlItem *>(it)) c->Release();
  // Runs after the viewer has given the copies back, since these objects are deleted here for
  // good.
  for (CWnd *c : m_copies) {
    LvForgetControlToken(c);
    if (c->m_hWnd) c->DestroyWindow();
    delete c;
  }
  m_copies.clear();
  // The records live on until the sheet's destructor, so their pointers to the deleted copies are
  // cleared.
  for (auto &cat : m_categories)
    for (CTBBItem *it : cat.second) it->control = nullptr;
  // Goes last, because destroying this window earlier would take the copies parked in it along.
  if (m_parking) {
    m_parking->DestroyWindow();
    delete m_parking;
    m_parking = nullptr;
  }
}

BOOL CCustomizeDlg::PreTranslateMessage(MSG *msg) {
  // Kept in a local because the object may be gone after the call. A handle that is no longer a
  // window then counts as a message handled.
  HWND h = m_hWnd;
  if (!h) return FALSE;
  // "Close" (Escape) destroys the sheet, and this object with it, inside the call
  return ::SendMessageA(h, PSM_ISDIALOGMESSAGE, 0, LPARAM(msg)) != 0 || !::IsWindow(h);
}

LRESULT CCustomizeDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      LRESULT r = CPropertySheet::WindowProc(msg, wParam, lParam);
      ModifyStyleEx(0, WS_EX_CONTEXTHELP);
      // Paired with EndCustomizing in WM_DESTROY: customize mode lasts exactly as long as the
      // sheet's window.
      StartCustomizing();
      return r;
    }
    case WM_INITDIALOG: {
      // the modeless sheet has hidden its buttons and cut itself off above their row: "Close"
      // (the Cancel button, now the default one) and Help come back, and the sheet grows to
      // hold them
      LRESULT r = CPropertySheet::WindowProc(msg, wParam, lParam);
      // OK gives up its default style and is hidden, so that Enter goes to the Close button set up
      // below.
      if (HWND ok = ::GetDlgItem(m_hWnd, IDOK)) {
        ::SendMessageA(ok, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        ::ShowWindow(ok, SW_HIDE);
      }
      if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) {
        ::ShowWindow(cancel, SW_SHOW);
        ::EnableWindow(cancel, TRUE);
        ::SetWindowTextA(cancel, "Close");
        ::SendMessageA(cancel, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // The sheet grows by one button height plus 16: a 23-pixel button makes it 39 taller.
        RECT button, w;
        ::GetWindowRect(cancel, &button);
        ::GetWindowRect(m_hWnd, &w);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + (button.bottom - button.top) + 16,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (HWND help = ::GetDlgItem(m_hWnd, IDHELP)) {
        ::ShowWindow(help, SW_SHOW);
        ::EnableWindow(help, TRUE);
      }
      return r;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        // The sheet is modeless, so it is closed by destroying its window; PostNcDestroy then
        // frees the object.
        DestroyWindow();  // "Close"
        return 0;
      }
      break;
    // Runs before the base class and while pages and viewer still have their windows, as
    // EndCustomizing takes the controls out of them.
    case WM_DESTROY: EndCustomizing(); break;
    default:
      if (msg == DragFromToolBarMessage()) {
        m_commands.SendMessage(msg, wParam, lParam);
        return 0;
      }
      break;
  }
  return CPropertySheet::WindowProc(msg, wParam, lParam);
}

void CCustomizeDlg::PostNcDestroy() {
  CPropertySheet::PostNcDestroy();
  // The sheet frees itself after its last message, so it must be created with new and nobody may
  // use the pointer once the window is gone.
  delete this;
}

// ---- the Commands page ---------------------------------------------------------------------------

BOOL CCustomizeCommandsPage::OnInitDialog() {
  CPropertyPageMy::OnInitDialog();
  if (HWND list = ::GetDlgItem(m_hWnd, 1017)) {
    m_list.Attach(list);
    // the viewer clips its siblings: above them, or the "Buttons" frame around it, earlier in
    // the template and so above it, would hide all of it
    ::SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  HWND combo = ::GetDlgItem(m_hWnd, 1005);
  for (const std::string &name : m_sheet->m_order) {
    CTBBList &l = m_sheet->m_categories[name];
    // Empty categories are not listed. The others carry the address of their list as item data, so
    // ShowCategory needs no lookup by name.
    if (l.empty()) continue;
    int at = int(::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(name.c_str())));
    ::SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(&l));
  }
  ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
  ShowCategory(0);
  return TRUE;
}

void CCustomizeCommandsPage::ShowCategory(int index) {
  if (!m_list.m_hWnd) return;
  // Stops the buffer from being rebuilt for each item; the layout at the end draws once for all.
  m_list.m_autoRedraw = FALSE;
  for (CDrawItem *it : m_list.m_items)
    if (auto *c = dynamic_cast<CDrawCtrlItem *>(it)) {
      // ClearItems releases the controls to this parent. Pointing it at the parking window first
      // keeps the clones alive for the next time their category is shown.
      c->m_prevParent = m_sheet->Parking() ? m_sheet->Parking()->m_hWnd : nullptr;
    }
  m_list.ClearItems();
  HWND combo = ::GetDlgItem(m_hWnd, 1005);
  auto *list = index >= 0 ? reinterpret_cast<CTBBList *>(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(index), 0))
                          : nullptr;
  // A combo without entries answers CB_ERR, which must not be taken for a list address.
  if (list && LRESULT(list) != CB_ERR)
    for (CTBBItem *it : *list) {
      if (it->control) {
        // Mouse input over a disabled child goes to its parent, so a click on the control selects
        // it in the viewer and can start a drag.
        it->control->EnableWindow(FALSE);
        m_list.AddControlItem(it->control, -1, DWORD_PTR(it));
        if (auto *ci = dynamic_cast<CDrawCtrlItem *>(m_list.m_items.back()))
          ci->m_prevParent = m_sheet->Parking() ? m_sheet->Parking()->m_hWnd : nullptr;
      } else {
        m_list.AddBitmapItem(it->image, -1, DWORD_PTR(it));
      }
    }
  m_list.m_autoRedraw = TRUE;
  m_list.LayoutFrom(0);
  ShowItem(-1);
}

void CCustomizeCommandsPage::ShowItem(int index) {
  // Index -1 has no data, so the record is null and both text fields are emptied.
  auto *it = reinterpret_cast<CTBBItem *>(m_list.GetItemData(index));
  std::string description, name;
  if (it) {
    // Shows the part before the first line break: "Open a file\nOpen" becomes "Open a file".
    // Without a break the whole text is used.
    description = it->description.substr(0, it->description.find('\n'));
    name = CommandText(UINT(it->record.button.idCommand));
  }
  ::SetDlgItemTextA(m_hWnd, 1018, description.c_str());
  ::SetDlgItemTextA(m_hWnd, 1370, name.c_str());
}

BOOL CCustomizeCommandsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1005 && HIWORD(wParam) == CBN_SELCHANGE) {
    ShowCategory(int(::SendDlgItemMessageA(m_hWnd, 1005, CB_GETCURSEL, 0, 0)));
    return TRUE;
  }
  if (LOWORD(wParam) == 1017 && HIWORD(wParam) == 1) {
    ShowItem(m_list.m_selected);
    return TRUE;
  }
  return CPropertyPageMy::OnCommand(wParam, lParam);
}

LRESULT CCustomizeCommandsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == DragFromToolBarMessage()) {
    // A drag that starts on a toolbar takes the selection away here, and the texts that described
    // it as well.
    m_list.SelectItem(-1);
    ShowItem(-1);
    return 0;
  }
  if (msg == WM_DESTROY) {
    // the control copies survive the page in the parking window
    CWnd *parking = m_sheet->m_parking;
    // The items are released while the viewer still exists. m_parking is read directly, since
    // Parking() could create a new window during the teardown.
    for (CDrawItem *it : m_list.m_items)
      if (auto *c = dynamic_cast<CDrawCtrlItem *>(it)) {
        if (parking) c->m_prevParent = parking->m_hWnd;
        c->Release();
      }
  }
  return CPropertyPageMy::WindowProc(msg, wParam, lParam);
}

// ---- the Toolbars page ---------------------------------------------------------------------------

CCToolBar *CCustomizeToolbarsPage::BarAt(int index) {
  if (index < 0 || index >= m_list.GetCount()) return nullptr;
  auto *bar = reinterpret_cast<CCToolBar *>(m_list.GetItemData(index));
  const auto &all = ToolBarList();
  // The list holds plain pointers, so each is looked up among the live bars before use. A bar
  // destroyed meanwhile gives null and is not touched.
  return std::find(all.begin(), all.end(), bar) != all.end() ? bar : nullptr;
}

BOOL CCustomizeToolbarsPage::OnInitDialog() {
  CPropertyPageMy::OnInitDialog();
  if (HWND list = ::GetDlgItem(m_hWnd, 1007)) m_list.SubclassWindow(list);
  for (CCToolBar *bar : m_sheet->ListedBars()) {
    CString title;
    bar->GetWindowText(title);
    // A bar that cannot be hidden gets a disabled box, so a click on it just beeps.
    m_list.AddItem(title.IsEmpty() ? "Untitled" : title.GetString(), DWORD_PTR(bar), bar->IsWindowVisible(),
                   bar->CanBeHidden());
  }
  m_list.SetCurSel(0);
  OnSelect(0);
  return TRUE;
}

// Brings the flat box and the two reset buttons in line with the selected bar. Without a valid bar
// the box is cleared and both buttons are disabled.
void CCustomizeToolbarsPage::OnSelect(int index) {
  CCToolBar *bar = BarAt(index);
  ::CheckDlgButton(m_hWnd, 1157, bar && (bar->GetStyle() & TBSTYLE_FLAT) ? BST_CHECKED : BST_UNCHECKED);
  BOOL reset = bar && bar->CanBeReset();
  ::EnableWindow(::GetDlgItem(m_hWnd, 1164), reset);
  ::EnableWindow(::GetDlgItem(m_hWnd, 1013), reset);
}

void CCustomizeToolbarsPage::OnCheckChanged(int index) {
  CCToolBar *bar = BarAt(index);
  if (!bar) return;
  BOOL show = m_list.GetCheck(index);
  if (!show && !bar->CanBeHidden()) {
    // Puts the tick back, as the bar stays visible. SetCheck sends no notification, so this does
    // not come round again.
    m_list.SetCheck(index, TRUE);
    ::MessageBeep(MB_OK);
    return;
  }
  // The docking frame does the showing when there is one, so that it can lay out its bars again; a
  // bar without a frame is shown or hidden directly.
  if (CFrameWnd *frame = bar->GetDockingFrame()) frame->ShowControlBar(bar, show, FALSE);
  else bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The other direction: updates the tick when a bar was shown or hidden elsewhere, without
// triggering OnCheckChanged.
void CCustomizeToolbarsPage::BarShown(CCToolBar *bar, BOOL shown) {
  for (int i = 0; i < m_list.GetCount(); i++)
    if (reinterpret_cast<CCToolBar *>(m_list.GetItemData(i)) == bar) m_list.SetCheck(i, shown);
}

BOOL CCustomizeToolbarsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  int sel = m_list.GetCurSel();
  if (id == 1007 && code == LBN_SELCHANGE) {
    OnSelect(sel);
    return TRUE;
  }
  if (id == 1007 && code == CLBN_CHKCHANGE) {
    OnCheckChanged(sel);
    return TRUE;
  }
  if (id == 1157 && code == BN_CLICKED) {
    if (CCToolBar *bar = BarAt(sel)) {
      BOOL flat = ::IsDlgButtonChecked(m_hWnd, 1157) == BST_CHECKED;
      // The style to remove comes first and the one to add second, so exactly one of the two
      // arguments is TBSTYLE_FLAT.
      bar->ModifyStyle(flat ? 0 : TBSTYLE_FLAT, flat ? TBSTYLE_FLAT : 0);
      bar->AdjustLayout();
    }
    return TRUE;
  }
  if (id == 1164 && code == BN_CLICKED) {
    if (CCToolBar *bar = BarAt(sel)) {
      CString title, text;
      bar->GetWindowText(title);
      text.Format("Toolbar '%s' will be reseted to initial state. Do you want to continue?", title.GetString());
      if (LvToolBarMessage(text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        bar->ResetButtons();
        bar->AdjustLayout();
      }
    }
    return TRUE;
  }
  // Asks once for all bars, then goes through the listed ones and skips those that are gone or
  // cannot be reset.
  if (id == 1013 && code == BN_CLICKED) {
    if (LvToolBarMessage("All toolbars will be reseted to initial state. Do you want to continue?",
                         MB_YESNO | MB_ICONQUESTION) == IDYES)
      for (int i = 0; i < m_list.GetCount(); i++)
        if (CCToolBar *bar = BarAt(i))
          if (bar->CanBeReset()) {
            bar->ResetButtons();
            bar->AdjustLayout();
          }
    return TRUE;
  }
  return CPropertyPageMy::OnCommand(wParam, lParam);
}

// ---- what the main frame calls -----------------------------------------------------------------------

CCustomizeDlg *CreateCustomizeDlg(UINT captionId, CWnd *parent, const std::vector<CCToolBar *> *bars) {
  // The object frees itself once its window has been created and destroyed. Without a bar list,
  // the Toolbars page shows all bars.
  auto *sheet = new CCustomizeDlg(captionId, parent);
  if (bars) sheet->m_bars = *bars;
  return sheet;
}

BOOL CustomizeDlgCreate(CWnd *sheet) {
  CCustomizeDlg *s = AsSheet(sheet);
  // Categories and items should be added before this call, because the Commands page fills its
  // combo once, when it is initialised.
  if (!s || g_sheet) return FALSE;
  return s->Create(s->m_pParentWnd, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
}

void CustomizeDlgAddCategory(CWnd *sheet, LPCSTR name) {
  if (CCustomizeDlg *s = AsSheet(sheet)) s->AddCategory(name ? name : "");
}

void CustomizeDlgAddButton(CWnd *sheet, LPCSTR category, const TBBUTTON32 &button, LPCSTR text,
                           LPCSTR description, HBITMAP image, const RECT *imageRect, int position) {
  CCustomizeDlg *s = AsSheet(sheet);
  if (!s) return;
  CDragTBBInfo record{};
  record.button = button;
  s->AddButton(category ? category : "", record, text, description, image, imageRect, position);
}

void CustomizeDlgAddToolBarButton(CWnd *sheet, LPCSTR category, CCToolBar *bar, UINT id) {
  if (CCustomizeDlg *s = AsSheet(sheet)) s->AddToolBarButton(category ? category : "", bar, id);
}

void CustomizeDlgAddToolBar(CWnd *sheet, LPCSTR category, CCToolBar *bar) {
  if (CCustomizeDlg *s = AsSheet(sheet)) s->AddToolBar(category ? category : "", bar);
}

int CustomizeDlgRemoveButton(CWnd *sheet, LPCSTR category, UINT id) {
  CCustomizeDlg *s = AsSheet(sheet);
  return s ? s->RemoveButton(category ? category : "", id) : -1;
}

// ---- item pictures ----------------------------------------------------------------------------------

HBITMAP MakeItemPicture(CCToolBar *bar, int index, RECT *imageRect) {
  // Draws one button as a picture of full button size on the face colour, and reports in imageRect
  // where the image lies. The caller owns the returned bitmap.
  CSize button = bar->m_sizeButton, image = bar->m_sizeImage;
  HDC screen = ::GetDC(nullptr);
  HBITMAP pic = ::CreateCompatibleBitmap(screen, button.cx, button.cy);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, pic);
  RECT all{0, 0, button.cx, button.cy};
  ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  TBBUTTON b{};
  bar->SendMessage(TB_GETBUTTON, WPARAM(index), LPARAM(&b));
  HIMAGELIST il = HIMAGELIST(bar->SendMessage(TB_GETIMAGELIST, 0, 0));
  if (il && b.iBitmap >= 0 && b.iBitmap < ImageList_GetImageCount(il)) {
    // Centres the image: 16 by 15 in a 24 by 22 button gives {4, 3, 20, 18}.
    RECT r{(button.cx - image.cx) / 2, (button.cy - image.cy) / 2, 0, 0};
    r.right = r.left + image.cx, r.bottom = r.top + image.cy;
    ImageList_Draw(il, b.iBitmap, mem, r.left, r.top, ILD_NORMAL);
    if (imageRect) *imageRect = r;
  } else {
    // the placeholder: "No" at the top in 10-point Arial
    HFONT font = ::CreateFontA(-::MulDiv(10, ::GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                               ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ of = ::SelectObject(mem, font);
    ::SetBkMode(mem, TRANSPARENT);
    ::DrawTextA(mem, "No", -1, &all, DT_CENTER | DT_TOP | DT_SINGLELINE);
    ::SelectObject(mem, of);
    ::DeleteObject(font);
    // An empty rectangle makes CopyBitmap take the whole picture, so the placeholder is dragged in
    // full.
    if (imageRect) *imageRect = RECT{};
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return pic;
}
