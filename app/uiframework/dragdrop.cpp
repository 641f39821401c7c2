// Drag and drop of toolbar items: the drag record and its data format, where a drop lands,
// the drop itself with the separator rule, and the program's drop-target base.
#include "uiframework.h"

#include <algorithm>
#include <cstring>

// Carries a toolbar item from a mouse press on one bar to a place on the same or another bar.
// OnLButtonDown leads to DragItem, which packs the item with FillDragRecord and
// MakeToolBarDataSource and then runs OLE's modal drag loop. Meanwhile CCustomizeDropTarget
// forwards to the bar under the pointer, where DragOver keeps m_insertIndex and the marker current
// and Drop unpacks the data for DropItem. If m_dragging is still set on the source bar after the
// loop, DragItem may delete the item there. CLvDropTarget is a separate target for another format
// and draws a moving focus rectangle.
UINT ToolBarButtonFormat() {
  static UINT f = RegisterClipboardFormatA("BCGToolbarButton");
  return f;
}

// A block larger than the record is accepted, because GlobalSize may report more than was asked
// for. On FALSE the output is left untouched.
BOOL DecodeDragRecord(const void *data, size_t size, CDragTBBInfo &out) {
  if (!data || size < sizeof(CDragTBBInfo)) return FALSE;
  std::memcpy(&out, data, sizeof out);
  return TRUE;
}

// Works in client coordinates and returns the index to insert before, from 0 to items.size(), or
// -1 when the point matches no place. On -1 the marker is not written, so the caller must
// initialise it.
int InsertIndexFromRects(const std::vector<RECT> &items, const RECT &client, bool vertical, int x, int y, RECT *marker) {
  RECT m = client;
  int index = -1;
  if (items.empty()) {
    if (marker) *marker = client;
    return 0;
  }
  // The marker is a strip six pixels wide centred on an edge: an edge at 40 gives 37 to 43.
  auto band = [&](int edge) {
    if (vertical) m = RECT{client.left, edge - 3, client.right, edge + 3};
    else m = RECT{edge - 3, client.top, edge + 3, client.bottom};
  };
  // A vertical bar takes the first item that starts below the point or contains it. A point below
  // the last item leaves index at -1.
  if (vertical) {
    for (size_t i = 0; i < items.size() && index < 0; i++) {
      const RECT &r = items[i];
      if (r.top > y) {
        index = int(i);
        band(r.top);
      } else if (y < r.bottom) {
        // With an item from 20 to 40, y = 28 is 8 from the top and 12 from the bottom, so the drop
        // goes before it; y = 33 goes after it. The exact middle counts as before.
        bool topHalf = y - r.top <= r.bottom - y;
        index = int(i) + (topHalf ? 0 : 1);
        band(topHalf ? r.top : r.bottom);
      }
    }
  } else {
    const RECT &first = items[0];
    // Without a second row to measure, rows are taken to be two item heights apart, so a point
    // somewhat below a single row still counts as that row.
    int h = first.bottom - first.top, pitch = 2 * h;
    for (const RECT &r : items)
      if (r.top >= first.bottom) {
        // The first item that starts at or below the bottom of item 0 opens the second row, and
        // its distance from item 0 is the row pitch.
        pitch = r.top - first.top;
        break;
      }
    // With the first top at 2 and a pitch of 24, y = 30 gives 28 / 24 = row 1 and rowTop 26. A
    // point slightly above the first row divides to 0 and stays in row 0.
    int row = pitch > 0 ? (y - first.top) / pitch : 0;
    int rowTop = first.top + row * pitch;
    int lastInRow = -1;
    for (size_t i = 0; i < items.size() && index < 0; i++) {
      const RECT &r = items[i];
      // Items are matched to the row by exact top, so this relies on rows being evenly spaced.
      if (r.top != rowTop) continue;
      lastInRow = int(i);
      if (r.left > x) {
        index = int(i);
        band(r.left);
      } else if (x < r.right) {
        bool leftHalf = x - r.left <= r.right - x;
        index = int(i) + (leftHalf ? 0 : 1);
        band(leftHalf ? r.left : r.right);
      }
    }
    // The point is right of everything in its row, so the item goes after the last one there,
    // which need not be the end of the bar.
    if (index < 0 && lastInRow >= 0) {
      index = lastInRow + 1;
      band(items[size_t(lastInRow)].right);
    }
    // band() used the full client height; on a bar with several rows the marker must cover just
    // the row that was hit.
    if (index >= 0 && !vertical) m.top = rowTop, m.bottom = rowTop + h;
  }
  if (index >= 0 && marker) {
    // Clipping matters at the outer edges, where half of the strip would lie outside the client
    // area.
    m.left = std::max(m.left, client.left), m.top = std::max(m.top, client.top);
    m.right = std::min(m.right, client.right), m.bottom = std::min(m.bottom, client.bottom);
    *marker = m;
  }
  return index;
}

// A style with both orientation bits set counts as horizontal.
BOOL CCToolBar::IsVerticalBar() const { return (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_ORIENT_HORZ); }

int CCToolBar::InsertIndexFromPoint(int x, int y, RECT *marker) {
  std::vector<RECT> items;
  for (int i = 0, n = GetButtonCount(); i < n; i++) {
    RECT r;
    GetItemRect(i, &r);
    items.push_back(r);
  }
  RECT client;
  GetClientRect(&client);
  return InsertIndexFromRects(items, client, IsVerticalBar(), x, y, marker);
}

// Fills the record for one item, with optional image and text. The caller owns the returned
// bitmap; it stays null for a hosted control, which travels as a token instead.
BOOL CCToolBar::FillDragRecord(int index, CDragTBBInfo &info, HBITMAP *image, std::string *text) {
  TBBUTTON b{};
  if (!::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b))) return FALSE;
  info = CDragTBBInfo{};
  info.button.iBitmap = b.iBitmap;
  info.button.idCommand = b.idCommand;
  info.button.fsState = b.fsState;
  info.button.fsStyle = b.fsStyle;
  info.button.iString = int32_t(b.iString);
  if (image) *image = nullptr;
  if (CWnd *c = ControlAt(index)) {
    // For a hosted control the id comes from the window itself, not from the separator item that
    // holds its place.
    info.button.idCommand = c->GetDlgCtrlID();
    info.control = LvControlToken(c);
  } else if (image) {
    // The image is painted over the button face colour into a plain bitmap, since CF_BITMAP
    // carries no mask for the transparent parts.
    HIMAGELIST il = HIMAGELIST(::SendMessageA(m_hWnd, TB_GETIMAGELIST, 0, 0));
    HDC screen = ::GetDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, m_sizeImage.cx, m_sizeImage.cy);
    HDC mem = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    RECT all{0, 0, m_sizeImage.cx, m_sizeImage.cy};
    ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    if (il && b.iBitmap >= 0) ImageList_Draw(il, b.iBitmap, mem, 0, 0, ILD_NORMAL);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    *image = bmp;
  }
  if (text) {
    text->clear();
    // The text is asked for by length first and fetched if it fits the 256 bytes with its
    // terminator; a longer text is left empty.
    if (b.iString != -1) {
      char t[256] = {};
      if (::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, WPARAM(b.idCommand), 0) < LRESULT(sizeof t)) {
        ::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, WPARAM(b.idCommand), LPARAM(t));
        *text = t;
      }
    }
  }
  return TRUE;
}

// Inserts the dropped item at m_insertIndex. The caller keeps ownership of image. When the item
// came from this bar and the effect is not a copy, it is removed first and put back if the
// insertion fails.
BOOL CCToolBar::DropItem(const CDragTBBInfo &info, HBITMAP image, const std::string &text, DROPEFFECT effect, POINT pt) {
  if (m_insertIndex < 0) return FALSE;
  bool source = m_dragging != FALSE;
  // DragItem looks at m_dragging once the drag loop ends. Clearing it here tells DragItem that
  // this bar has dealt with its own item, so it is not deleted a second time.
  m_dragging = FALSE;
  int at = m_insertIndex;
  m_insertIndex = -1;
  m_insertMarker = RECT{};
  Invalidate();
  if (!image && !info.control) return FALSE;  // nothing readable in the record
  // The token is looked up rather than used as a pointer, because the record comes from a data
  // object that may outlive the control or stem from another process.
  CWnd *control = info.control ? LvControlFromToken(info.control) : nullptr;
  if (info.control && !control) return FALSE;  // a token of no live control of this process

  // What was taken from this bar for a move, to put back when the drop fails.
  CDragTBBInfo taken{};
  HBITMAP takenImage = nullptr;
  std::string takenText;
  bool tookOwn = false;
  int from = m_dragSource;
  if (source && effect != DROPEFFECT_COPY && from >= 0) {
    // For item 3, index 3 means before itself and index 4 means right after itself; both leave the
    // order unchanged.
    if (at == from || at == from + 1) {
      // a drop onto the item's own place: the separator rule
      int d = IsVerticalBar() ? pt.y - m_dragStart.y : pt.x - m_dragStart.x;
      // The pointer must have moved at least 4 pixels from the press, and the first item has no
      // neighbour before it to separate from.
      if (std::abs(d) >= 4 && from > 0) {
        TBBUTTON prev{};
        ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(from - 1), LPARAM(&prev));
        // Hosted controls also sit in TBSTYLE_SEP items, but with their id in idCommand. The zero
        // test keeps such an item from being deleted as if it were a gap.
        bool plainSep = (prev.fsStyle & TBSTYLE_SEP) && prev.idCommand == 0;
        // Dragging back by 6 pixels removes the separator before the item; dragging forward by 6
        // adds one there unless it already exists.
        if (d < 0 && plainSep) ::SendMessageA(m_hWnd, TB_DELETEBUTTON, WPARAM(from - 1), 0);
        else if (d > 0 && !plainSep) InsertSeparator(from);
      }
      AdjustLayout();
      m_selected = -1;
      return TRUE;
    }
    // The record, the image and the control pointer must all be taken before DeleteItem, because
    // afterwards the index belongs to the next item.
    FillDragRecord(from, taken, &takenImage, &takenText);
    CWnd *own = ControlAt(from);
    DeleteItem(from, FALSE);
    tookOwn = true;
    if (own && own != control) {  // not the dropped control: it goes
      // The token is withdrawn before the object goes, so that no later lookup can return a
      // deleted control.
      LvForgetControlToken(own);
      own->DestroyWindow();
      delete own;
    }
    // The deletion moved later items down by one: from 2 to insertion point 5 becomes insertion
    // point 4.
    if (at > from) at--;
  }
  BOOL ok = FALSE;
  if (info.control) {
    // A control moved within its own bar keeps its window and contents. In the other cases a copy
    // is made, and for a move from another bar that bar's DragItem removes the original.
    if (tookOwn && control->GetParent() == this) {
      ok = InsertControlWindow(at, control, TRUE);
    } else if (control->m_hWnd) {
      // a copy of a control of another bar (or of the sheet's list), disabled in customize mode
      ok = InsertControlCopy(at, control) != nullptr;
    }
  } else {
    // The image index in the record refers to the source bar's image list, so the bitmap is added
    // to this bar and the new index is used.
    int img = AddKeptBitmap(image);
    TBBUTTON b{};
    b.iBitmap = img < 0 ? 0 : img;
    b.idCommand = info.button.idCommand;
    b.fsState = info.button.fsState;
    b.fsStyle = info.button.fsStyle;
    // No string is given at insertion; SetButtonText adds it once the button exists.
    b.iString = -1;
    ok = img >= 0 && ::SendMessageA(m_hWnd, TB_INSERTBUTTONA, WPARAM(at), LPARAM(&b));
    if (ok && !text.empty()) SetButtonText(at, text.c_str());
  }
  if (!ok && tookOwn) {
    // The move failed: the taken item goes back to where it was instead of being lost.
    int img = takenImage ? AddKeptBitmap(takenImage) : taken.button.iBitmap;
    TBBUTTON b{};
    b.iBitmap = img < 0 ? 0 : img;
    b.idCommand = taken.button.idCommand;
    b.fsState = taken.button.fsState;
    b.fsStyle = taken.button.fsStyle;
    b.iString = -1;
    // A control goes back through its token, a button through the saved fields and its re-added
    // image.
    CWnd *back = taken.control ? LvControlFromToken(taken.control) : nullptr;
    if (back) InsertControlWindow(from, back, FALSE);
    else if (!taken.control) ::SendMessageA(m_hWnd, TB_INSERTBUTTONA, WPARAM(from), LPARAM(&b));
    if (!takenText.empty() && !back) SetButtonText(from, takenText.c_str());
  }
  if (takenImage) ::DeleteObject(takenImage);
  // Insertions and deletions shift the indexes, so the old selection could point at a different
  // item.
  m_selected = -1;
  AdjustLayout();
  return ok;
}

// ---- the program's drop-target base ------------------------------------------------------------

UINT CLvDropTarget::LayerFormat() {
  // The static keeps this to one registration per run; registering the same name again would yield
  // the same id.
  static UINT f = RegisterClipboardFormatA("LVex40 W32 Layer");
  return f;
}

// The format is checked once on entry and remembered in m_accepted, which OnDragOver then relies
// on for the rest of the visit.
DROPEFFECT CLvDropTarget::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  m_accepted = FALSE;
  if (data && data->IsDataAvailable(CLIPFORMAT(LayerFormat()))) {
    m_accepted = TRUE;
    return COleDropTarget::OnDragEnter(wnd, data, keyState, point);
  }
  return DROPEFFECT_NONE;
}

DROPEFFECT CLvDropTarget::OnDragOver(CWnd *wnd, COleDataObject *, DWORD, CPoint point) {
  if (!m_accepted) return DROPEFFECT_NONE;
  // Nothing moved, so the rectangle stays as drawn; redrawing it unconditionally would make it
  // flicker.
  if (point == m_last) return DROPEFFECT_COPY;
  HDC dc = ::GetDC(wnd->m_hWnd);
  // DrawFocusRect works by XOR, so drawing the same rectangle again erases it. This must happen
  // before m_feedback is moved.
  if (m_feedbackDrawn) ::DrawFocusRect(dc, &m_feedback);
  // The point (-1000, -1000) stands for no earlier position, in which case the rectangle is drawn
  // where it is. Otherwise it follows the pointer: from (10, 10) to (14, 9) it shifts by 4 and -1.
  if (m_last.x != -1000 || m_last.y != -1000) m_feedback.OffsetRect(point.x - m_last.x, point.y - m_last.y);
  ::DrawFocusRect(dc, &m_feedback);
  ::ReleaseDC(wnd->m_hWnd, dc);
  m_feedbackDrawn = TRUE;
  m_last = point;
  return DROPEFFECT_COPY;
}

void CLvDropTarget::OnDragLeave(CWnd *wnd) {
  // The same XOR trick removes the last rectangle; without the flag a leave with nothing drawn
  // would paint one.
  if (m_feedbackDrawn) {
    HDC dc = ::GetDC(wnd->m_hWnd);
    ::DrawFocusRect(dc, &m_feedback);
    ::ReleaseDC(wnd->m_hWnd, dc);
    m_feedbackDrawn = FALSE;
  }
}

// ---- the drag between bars ------------------------------------------------------------------------

void LvUiFrameworkResources();

namespace {
// Set for the duration of DoDragDrop in DragItem. DragOver compares against it so that the source
// bar keeps its selection while another bar drops its own.
CCToolBar *g_sourceBar = nullptr;

// The one drop source of toolbar drags: the cursors of the table (button or control; none,
// move, copy), the program's own while the pointer is outside every bar.
class CCustomizeDropSource : public COleDropSource {
 public:
  BOOL m_control = FALSE;
  // While TRUE, GiveFeedback ignores the effect and uses column 0. DragEnter of a bar clears it
  // and DragLeave sets it again.
  BOOL m_override = TRUE;
  // Remembers a cancel by Escape, which DragItem must tell apart from a release outside the bars,
  // since that release deletes the item.
  BOOL m_escape = FALSE;
  HCURSOR m_cursors[2][3] = {};
  BOOL m_loaded = FALSE;
  void Load() {
    if (m_loaded) return;
    // Set before loading, so a cursor that fails to load is not tried again; GiveFeedback falls
    // back to the base class for it.
    m_loaded = TRUE;
    LvUiFrameworkResources();
    static const UINT ids[2][3] = {{133, 146, 4}, {148, 149, 147}};
    for (int k = 0; k < 2; k++)
      for (int e = 0; e < 3; e++) m_cursors[k][e] = ::LoadCursorA(LvThisModule(), MAKEINTRESOURCEA(ids[k][e]));
  }
  SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (escapePressed) m_escape = TRUE;
    return COleDropSource::QueryContinueDrag(escapePressed, keyState);
  }
  SCODE GiveFeedback(DROPEFFECT effect) override {
    int column = 0;
    // Copy wins when both bits are present.
    if (!m_override) column = (effect & DROPEFFECT_COPY) ? 2 : (effect & DROPEFFECT_MOVE) ? 1 : 0;
    HCURSOR c = m_cursors[m_control ? 1 : 0][column];
    if (!c) return COleDropSource::GiveFeedback(effect);
    ::SetCursor(c);
    // S_OK tells OLE that the cursor has been set here; the default-cursor code would replace it
    // with the system's.
    return S_OK;
  }
};

CCustomizeDropSource &DropSource() {
  static CCustomizeDropSource source;
  return source;
}

// Returns a movable block holding a copy of the bytes, or null when memory runs out. The caller
// owns it.
HGLOBAL GlobalOf(const void *p, size_t n) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!g) return nullptr;
  std::memcpy(GlobalLock(g), p, n);
  GlobalUnlock(g);
  return g;
}

// The prompt id of a command for the status line.
UINT PromptId(UINT id) {
  // Blocks of 16 ids share one prompt: 0xF060 gives 0xEF00 + 0x60 / 16 = 0xEF06, and the top of
  // the range, 0xF1EF, gives 0xEF1E.
  if (id >= 0xF000 && id <= 0xF1EF) return 0xEF00 + (id - 0xF000) / 16;
  if (id > 0xFEFF) return 0xEF1F;
  return id;
}
}  // namespace

// The single drop source is reused, so the state left by the previous drag is reset here before it
// is handed out.
COleDropSource *ToolBarDropSource(BOOL control) {
  CCustomizeDropSource &s = DropSource();
  s.Load();
  s.m_control = control;
  s.m_escape = FALSE;
  s.m_override = TRUE;
  s.m_bDragStarted = FALSE;
  return &s;
}

// The column must be 0 to 2, in the order of the cursor table.
HCURSOR ToolBarDragCursor(BOOL control, int column) {
  DropSource().Load();
  return DropSource().m_cursors[control ? 1 : 0][column];
}

// Takes over image, so the caller must not delete it. A null image adds no CF_BITMAP entry, which
// is the case for controls.
COleDataSource *MakeToolBarDataSource(const CDragTBBInfo &info, HBITMAP image, const std::string &text) {
  auto *source = new COleDataSource;
  source->CacheGlobalData(CLIPFORMAT(ToolBarButtonFormat()), GlobalOf(&info, sizeof info));
  if (image) {
    STGMEDIUM m{};
    m.tymed = TYMED_GDI;
    m.hBitmap = image;  // the data source owns it now
    source->CacheData(CF_BITMAP, &m);
  }
  source->CacheGlobalData(CF_TEXT, GlobalOf(text.c_str(), text.size() + 1));
  return source;
}

// Succeeds when the record decodes and there is either a bitmap or a control token. The caller
// owns the bitmap returned, and on FALSE there is none to free.
BOOL ReadDragData(COleDataObject *data, CDragTBBInfo &info, HBITMAP *image, std::string *text) {
  if (image) *image = nullptr;
  STGMEDIUM m{};
  if (data->GetData(CF_BITMAP, &m) && m.tymed == TYMED_GDI && m.hBitmap && image) {
    // a copy the caller owns
    BITMAP bi{};
    if (GetObjectA(m.hBitmap, sizeof bi, &bi)) {
      HDC screen = GetDC(nullptr);
      HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
      HBITMAP copy = CreateCompatibleBitmap(screen, bi.bmWidth, bi.bmHeight);
      HGDIOBJ oa = SelectObject(a, m.hBitmap), ob = SelectObject(b, copy);
      // The pixels are copied because ReleaseStgMedium below may free the original bitmap.
      BitBlt(b, 0, 0, bi.bmWidth, bi.bmHeight, a, 0, 0, SRCCOPY);
      SelectObject(a, oa), SelectObject(b, ob);
      DeleteDC(a), DeleteDC(b);
      ReleaseDC(nullptr, screen);
      *image = copy;
    }
    ReleaseStgMedium(&m);
  }
  HGLOBAL g = data->GetGlobalData(CLIPFORMAT(ToolBarButtonFormat()));
  if (!g) {
    if (image && *image) DeleteObject(*image), *image = nullptr;
    return FALSE;
  }
  BOOL ok = DecodeDragRecord(GlobalLock(g), GlobalSize(g), info);
  GlobalUnlock(g);
  GlobalFree(g);
  if (ok && text) {
    text->clear();
    if (HGLOBAL t = data->GetGlobalData(CF_TEXT)) {
      const char *p = static_cast<const char *>(GlobalLock(t));
      size_t n = GlobalSize(t);
      // The length is bounded by the block size, since text from a data object need not be
      // terminated.
      if (p) text->assign(p, strnlen(p, n));
      GlobalUnlock(t);
      GlobalFree(t);
    }
  }
  if (!ok) {
    if (image && *image) DeleteObject(*image), *image = nullptr;
    return FALSE;
  }
  return (image && *image) || info.control;
}

DROPEFFECT CCustomizeDropTarget::OnDragEnter(CWnd *, COleDataObject *data, DWORD keyState, CPoint point) {
  // DragItem switches customize mode on for a temporary drag, so bars accept its data there too.
  if (!IsCustomizeMode() || !data->IsDataAvailable(CLIPFORMAT(ToolBarButtonFormat()))) return DROPEFFECT_NONE;
  return m_bar->DragEnter(data, keyState, point);
}

DROPEFFECT CCustomizeDropTarget::OnDragOver(CWnd *, COleDataObject *data, DWORD keyState, CPoint point) {
  if (!IsCustomizeMode() || !data->IsDataAvailable(CLIPFORMAT(ToolBarButtonFormat()))) return DROPEFFECT_NONE;
  return m_bar->DragOver(data, keyState, point);
}

void CCustomizeDropTarget::OnDragLeave(CWnd *) { m_bar->DragLeave(); }

BOOL CCustomizeDropTarget::OnDrop(CWnd *, COleDataObject *data, DROPEFFECT effect, CPoint point) {
  if (!IsCustomizeMode() || !data->IsDataAvailable(CLIPFORMAT(ToolBarButtonFormat()))) return FALSE;
  return m_bar->Drop(data, effect, point);
}

DROPEFFECT CCToolBar::DragEnter(COleDataObject *data, DWORD keyState, CPoint point) {
  // Forgets the place from an earlier visit, so DragOver works it out afresh.
  m_insertIndex = -1;
  DropSource().m_override = FALSE;
  return DragOver(data, keyState, point);
}

DROPEFFECT CCToolBar::DragOver(COleDataObject *, DWORD keyState, CPoint point) {
  if (g_sourceBar != this && m_selected >= 0) m_selected = -1, Invalidate();
  RECT marker{};
  int index = InsertIndexFromPoint(point.x, point.y, &marker);
  // Repaints just when the place or marker changes, since OLE calls this repeatedly even with a
  // resting pointer.
  if (index != m_insertIndex || !EqualRect(&marker, &m_insertMarker)) {
    RECT old = m_insertMarker;
    InflateRect(&old, 2, 2);
    InvalidateRect(&old);
    m_insertIndex = index;
    m_insertMarker = marker;
    InvalidateRect(&marker);
    UpdateWindow();
  }
  return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CCToolBar::DragLeave() {
  RECT old = m_insertMarker;
  InflateRect(&old, 2, 2);
  InvalidateRect(&old);
  m_insertMarker = RECT{};
  m_insertIndex = -1;
  DropSource().m_override = TRUE;
}

// Reads the data, clears the marker and hands over to DropItem, freeing the bitmap copy
// afterwards.
BOOL CCToolBar::Drop(COleDataObject *data, DROPEFFECT effect, CPoint point) {
  if (m_insertIndex < 0) return FALSE;
  int at = m_insertIndex;
  CDragTBBInfo info;
  HBITMAP image = nullptr;
  std::string text;
  if (!ReadDragData(data, info, &image, &text)) {
    DragLeave();
    // With the flag cleared, the source item survives a drop whose data could not be read.
    m_dragging = FALSE;
    return FALSE;
  }
  DragLeave();
  // DragLeave has just reset the index to -1, and DropItem would refuse the drop without it.
  m_insertIndex = at;
  BOOL ok = DropItem(info, image, text, effect, point);
  if (image) DeleteObject(image);
  return ok;
}

// Runs a whole drag and returns when it is over. Whether it copies is decided during the drag by
// the Ctrl key in DragOver, not by the copy argument.
void CCToolBar::DragItem(int index, BOOL copy, CPoint start) {
  (void)copy;
  CDragTBBInfo info;
  HBITMAP image = nullptr;
  std::string text;
  if (!FillDragRecord(index, info, &image, &text)) {
    m_selected = -1;
    Invalidate();
    return;
  }
  if (!CanDragCommand(UINT(info.button.idCommand)) || !IsItemCustomizable(index)) {
    if (image) DeleteObject(image);
    m_selected = -1;
    Invalidate();
    return;
  }
  m_dragging = TRUE;
  m_dragSource = index;
  m_dragStart = start;
  RECT item;
  GetItemRect(index, &item);
  InflateRect(&item, 3, 3);
  InvalidateRect(&item);
  UpdateWindow();
  // Read again without the inflation, because this rectangle later serves as the start area of the
  // drag.
  GetItemRect(index, &item);
  COleDataSource *source = MakeToolBarDataSource(info, image, text);
  // the status line shows the command's prompt
  if (CWnd *owner = GetOwner() ? GetOwner() : GetParentFrame())
    owner->SendMessage(WM_SETMESSAGESTRING, PromptId(UINT(info.button.idCommand)), 0);
  // An Alt drag can begin outside customize mode. The drop targets refuse data there, so the mode
  // is switched on for this drag and off again at the end.
  BOOL temporary = !IsCustomizeMode();
  if (temporary) SetCustomizeModeAll(TRUE);
  m_selected = index;
  if (CCustomizeDlg *sheet = TheCustomizeDlg()) sheet->SendMessage(DragFromToolBarMessage(), 0, 0);
  RECT screenItem = item;
  ClientToScreen(&screenItem);
  auto &dropSource = *static_cast<CCustomizeDropSource *>(ToolBarDropSource(info.control != 0));
  g_sourceBar = this;
  // The window handle is kept apart because messages run during the drag; the members are touched
  // afterwards only if the window still exists.
  HWND self = m_hWnd;
  DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &screenItem, &dropSource);
  source->ExternalRelease();
  g_sourceBar = nullptr;
  if (::IsWindow(self)) {
    POINT now;
    ::GetCursorPos(&now);
    // The item goes when a real drag ended away from it, without copy or Escape, and this bar's
    // DropItem has not handled it. That covers a move to another bar as well as a release outside
    // all bars.
    if (dropSource.m_bDragStarted && !PtInRect(&screenItem, now) && effect != DROPEFFECT_COPY && m_dragging &&
        !dropSource.m_escape) {
      DeleteItem(m_dragSource, TRUE);
      AdjustLayout();
    }
    m_dragging = FALSE;
    m_dragSource = -1;
    m_dragStart = POINT{-1, -1};
  }
  if (temporary) SetCustomizeModeAll(FALSE);
}

// Outside customize mode a press needs Alt to start a drag; otherwise it is an ordinary toolbar
// click.
void CCToolBar::OnLButtonDown(UINT flags, CPoint point) {
  BOOL alt = ::GetKeyState(VK_MENU) < 0;
  if (!IsCustomizeMode() && !alt) {
    CToolBar::WindowProc(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
    return;
  }
  int hit = HitTestItem(point.x, point.y, nullptr);
  if (hit < 0) {
    if (IsCustomizeMode() && m_selected >= 0) m_selected = -1, Invalidate();
    CToolBar::WindowProc(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
    return;
  }
  // Clears the selection on the other bars, so at most one bar shows a selected item.
  for (CCToolBar *bar : ToolBarList())
    if (bar != this && bar->m_selected >= 0) bar->m_selected = -1, bar->Invalidate();
  // Must be set before InResizeBand, which tests the selected item.
  m_selected = hit;
  if (IsCustomizeMode() && InResizeBand(point)) {
    // a press at the right edge of a resizable control resizes it instead
    BeginResize();
    return;
  }
  DragItem(hit, (flags & MK_CONTROL) != 0, point);
}

void CCToolBar::OnLButtonDblClk(UINT flags, CPoint point) {
  // Swallowed in customize mode, so a double click cannot trigger a command.
  if (IsCustomizeMode()) return;
  CToolBar::WindowProc(WM_LBUTTONDBLCLK, flags, MAKELPARAM(point.x, point.y));
}
