// Control bars: the base class, bar layout in a parent (RepositionBars), dock bars, the
// frame's docking services and floating mini frames, and moving a bar by the mouse.
#include <win/afxext.h>

#include <algorithm>

// Arranges control bars around a frame's client area and moves them between docked and floating
// places. A layout pass starts in RepositionBars, which hands one shared rectangle from child to
// child with WM_SIZEPARENT; bars cut their strip off it, and the window named as leftover gets the
// remainder. A dock bar is itself such a bar and divides its strip among the bars in its slots
// through LayoutRows. CFrameWnd moves a bar by giving it to another dock bar, and a floating bar
// sits in a dock bar inside a small frame of its own. Requests to show or hide may wait in state
// flags until a layout carries them out.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

namespace {
// The two tables run in parallel, so index i must mean the same side in both. Their order also
// sets the preference when a bar may dock on several sides: top, bottom, left, right.
const UINT kDockBarIds[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
const DWORD kDockBarAlign[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

}  // namespace

// ---------------------------------------------------------------------------------------
// Laying out bars in a parent

void CWnd::RepositionBars(UINT first, UINT last, UINT idLeftOver, UINT flag, LPRECT rectParam, LPCRECT rectClient,
                          BOOL stretch) {
  AFX_SIZEPARENTPARAMS layout{};
  if (rectClient) {
    layout.rect = *rectClient;
  } else {
    ::GetClientRect(m_hWnd, &layout.rect);
  }
  layout.bStretch = stretch;
  layout.bQuery = flag == reposQuery;
  HWND leftOver = nullptr;
  // SendMessage returns after the bar has answered, so each bar sees the rectangle already reduced
  // by those before it. The order of the child windows, not their ids, decides which bar lies
  // further out. With 800 by 600 free, a top bar 28 high leaves 572 of height to the next.
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    UINT id = UINT(::GetDlgCtrlID(c));
    if (id == idLeftOver) leftOver = c;
    else if (id >= first && id <= last) ::SendMessageA(c, WM_SIZEPARENT, 0, LPARAM(&layout));
  }
  // With stretch the caller gets the rectangle that is left over, without it the size the bars add
  // up to, starting at 0,0. The leftover window is not moved.
  if (flag == reposQuery) {
    if (rectParam) {
      if (stretch) {
        *rectParam = layout.rect;
      } else {
        rectParam->left = rectParam->top = 0;
        rectParam->right = layout.sizeTotal.cx;
        rectParam->bottom = layout.sizeTotal.cy;
      }
    }
    return;
  }
  // rectParam holds four margins here, not a rectangle.
  if (flag == reposExtra && rectParam) {
    layout.rect.left += rectParam->left;
    layout.rect.top += rectParam->top;
    layout.rect.right -= rectParam->right;
    layout.rect.bottom -= rectParam->bottom;
  }
  if (idLeftOver && leftOver) {
    // Bars and margins together can take more than there is; the clamp keeps width and height from
    // going negative.
    CRect r = layout.rect;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    ::MoveWindow(leftOver, r.left, r.top, r.Width(), r.Height(), TRUE);
  }
}

// ---------------------------------------------------------------------------------------
// CControlBar

const AFX_MSGMAP *CControlBar::GetThisMessageMap() {
  typedef CControlBar ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
      ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
      ON_WM_LBUTTONDOWN()
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CControlBar::GetMessageMap() const { return GetThisMessageMap(); }

CControlBar::CControlBar() = default;

// The dock bar and the frame hold plain pointers to the bar, so it has to leave both before its
// memory goes.
CControlBar::~CControlBar() {
  if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
  if (m_pDockSite) {
    if (POSITION pos = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(pos);
  }
  if (m_hWnd) DestroyWindow();
}

BOOL CControlBar::PreCreateWindow(CREATESTRUCTA &cs) {
  cs.style |= WS_CLIPSIBLINGS;
  return CWnd::PreCreateWindow(cs);
}

// Splits a mixed style word. The LV_CBRS_BITS part is kept in m_dwStyle, and the rest comes back
// with WS_CHILD added, ready for creating the window. If the parent is a frame, the bar also joins
// its list, at most once.
DWORD CControlBar::TakeStyle(DWORD style, CWnd *parent) {
  m_dwStyle = style & LV_CBRS_BITS;
  if (CFrameWnd *frame = dynamic_cast<CFrameWnd *>(parent)) {
    m_pDockSite = frame;
    if (!frame->m_listControlBars.Find(this)) frame->m_listControlBars.AddTail(this);
  }
  return (style & ~LV_CBRS_BITS) | WS_CHILD;
}

// The window is gone: the bar leaves its dock bar and its frame's list.
void CControlBar::PostNcDestroy() {
  if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
  if (m_pDockSite) {
    if (POSITION pos = m_pDockSite->m_listControlBars.Find(this)) m_pDockSite->m_listControlBars.RemoveAt(pos);
    m_pDockSite = nullptr;
  }
  // Has to stay the last statement, since no member may be touched after it.
  if (m_bAutoDelete) delete this;
}

void CControlBar::SetBarStyle(DWORD style) {
  m_dwStyle = style & LV_CBRS_BITS;
}

// Only sides and CBRS_FLOAT_MULTI are kept. A result of 0 means the bar cannot be dragged, because
// OnLButtonDown and the floating frame's caption both test m_dwDockStyle.
void CControlBar::EnableDocking(DWORD dockStyle) {
  m_dwDockStyle = dockStyle & (CBRS_ALIGN_ANY | CBRS_FLOAT_MULTI);
  if (!m_pDockSite) m_pDockSite = GetParentFrame();
}

BOOL CControlBar::IsFloating() const { return m_pDockBar && m_pDockBar->m_bFloating; }

BOOL CControlBar::IsHorz() const {
  // A floating bar counts as horizontal unless it has vertical bits alone; a docked bar needs a
  // horizontal bit.
  if (IsFloating()) return !(m_dwStyle & CBRS_ORIENT_VERT) || (m_dwStyle & CBRS_ORIENT_HORZ);
  return (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
}

// A waiting request counts as already done. Otherwise a bar with delayShow would be passed over in
// the very layout that is to give it space and show it.
BOOL CControlBar::IsVisible() const {
  if (m_nStateFlags & delayHide) return FALSE;
  if (m_nStateFlags & delayShow) return TRUE;
  return m_hWnd && (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

CFrameWnd *CControlBar::GetDockingFrame() const {
  if (m_pDockSite) return m_pDockSite;
  return GetParentFrame();
}

// The earlier request is dropped first, so the last call wins. A flag is set only where the
// window's present state differs: on a visible bar, a delayed hide followed by a delayed show of
// TRUE leaves no flag.
void CControlBar::DelayShow(BOOL show) {
  m_nStateFlags &= ~(delayHide | delayShow);
  BOOL now = m_hWnd && (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (show != now) m_nStateFlags |= show ? delayShow : delayHide;
}

// 32767 stands for as long as possible, and OnSizeParent cuts it down to the space available. The
// thickness is 0 here, so a derived class has to supply it.
CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s(0, 0);
  if (stretch) {
    if (horz) s.cx = 32767;
    else s.cy = 32767;
  }
  return s;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
  return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

// An owner that is already set stays. The toolbar is told its owner explicitly, because after
// docking its parent window is the dock bar, while its notifications are meant for the owner.
void CControlBar::RouteTo(CWnd *frame) {
  if (!m_hWndOwner && frame) m_hWndOwner = frame->m_hWnd;
  if (m_hWnd && m_hWndOwner && IsKindOf(RUNTIME_CLASS(CToolBar)))
    ::SendMessageA(m_hWnd, TB_SETPARENT, WPARAM(m_hWndOwner), 0);
}

// An owner that is a frame is preferred to the docking frame. An id of 0 or less brings back the
// idle message, and in help mode nothing is sent.
BOOL CControlBar::SetStatusText(int id) {
  CFrameWnd *frame = GetDockingFrame();
  if (CWnd *owner = GetOwner(); owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd))) frame = static_cast<CFrameWnd *>(owner);
  if (!frame || !frame->m_hWnd) return FALSE;
  if (frame->m_bHelpMode) return FALSE;
  frame->SendMessage(WM_SETMESSAGESTRING, id > 0 ? WPARAM(id) : WPARAM(AFX_IDS_IDLEMESSAGE), 0);
  return TRUE;
}

// A bar outside the dock bars takes its side of the free rectangle.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
  AFX_SIZEPARENTPARAMS *p = reinterpret_cast<AFX_SIZEPARENTPARAMS *>(lParam);
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  if (!IsVisible() || !align) {
    // The waiting hide is carried out here because such a bar goes no further. A query leaves the
    // flag alone, so that the real pass still finds it.
    if ((m_nStateFlags & delayHide) && !p->bQuery) {
      ShowWindow(SW_HIDE);
      m_nStateFlags &= ~delayHide;
    }
    return 0;
  }
  CRect r = p->rect;
  CSize avail(std::max(0, r.Width()), std::max(0, r.Height()));
  BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
  CSize s = (m_dwStyle & CBRS_SIZE_DYNAMIC)
                ? CalcDynamicLayout(horz ? avail.cx : avail.cy,
                                    (horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK) | (p->bStretch ? LM_STRETCH : 0) | LM_COMMIT)
                : CalcFixedLayout(p->bStretch, horz);
  // Cuts the stretched 32767, or a bar larger than the space, down to what is free, so the shared
  // rectangle is not reduced below zero size.
  s.cx = std::min(s.cx, avail.cx);
  s.cy = std::min(s.cy, avail.cy);
  CRect place = r;
  if (align & CBRS_ALIGN_TOP) {
    place.bottom = r.top + s.cy;
    p->rect.top += s.cy;
  } else if (align & CBRS_ALIGN_BOTTOM) {
    place.top = r.bottom - s.cy;
    p->rect.bottom -= s.cy;
  } else if (align & CBRS_ALIGN_LEFT) {
    place.right = r.left + s.cx;
    p->rect.left += s.cx;
  } else {
    place.left = r.right - s.cx;
    p->rect.right -= s.cx;
  }
  // Thickness adds up and length takes the maximum. Two top bars of 300 by 28 and 500 by 30 give a
  // total of 500 by 58.
  if (horz) p->sizeTotal.cy += s.cy, p->sizeTotal.cx = std::max(p->sizeTotal.cx, s.cx);
  else p->sizeTotal.cx += s.cx, p->sizeTotal.cy = std::max(p->sizeTotal.cy, s.cy);
  if (!p->bQuery) {
    // Without stretch the bar keeps its own length, although its whole strip has been taken from
    // the rectangle.
    if (!p->bStretch) {
      if (horz) place.right = place.left + s.cx;
      else place.bottom = place.top + s.cy;
    }
    ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.Width(), place.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // Shown after it was moved, so the bar does not flash up at its old place.
    if (m_nStateFlags & delayShow) {
      ShowWindow(SW_SHOWNA);
      m_nStateFlags &= ~delayShow;
    }
  }
  return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsVisible()) return 0;
  CFrameWnd *target = GetDockingFrame();
  if (CWnd *owner = GetOwner(); owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd))) target = static_cast<CFrameWnd *>(owner);
  if (target) OnUpdateCmdUI(target, BOOL(wParam));
  return 0;
}

// A press on the bar outside its items moves it (when it may dock or float).
void CControlBar::OnLButtonDown(UINT flags, CPoint p) {
  // AfxTrackControlBar runs its own message loop and returns when the drag is over, so the base
  // class does not get this press.
  if (m_pDockBar && m_dwDockStyle) {
    CPoint screen = p;
    ClientToScreen(&screen);
    AfxTrackControlBar(this, screen);
    return;
  }
  CWnd::OnLButtonDown(flags, p);
}

// ---------------------------------------------------------------------------------------
// Dock bars

const AFX_MSGMAP *CDockBar::GetThisMessageMap() {
  typedef CDockBar ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CControlBar::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CDockBar::GetMessageMap() const { return GetThisMessageMap(); }

CDockBar::CDockBar(BOOL floating) : m_bFloating(floating) {}

// Bars can outlive the dock bar, so their pointers back to it are cleared. The test spares a bar
// that belongs to another dock bar by now.
CDockBar::~CDockBar() {
  for (Slot &s : m_slots)
    if (s.bar->m_pDockBar == this) s.bar->m_pDockBar = nullptr;
  m_slots.clear();
}

// Does not go through TakeStyle, so a dock bar is not entered in the frame's list; GetControlBar
// finds it among the child windows instead. It starts with an empty rectangle and gets its size
// from the layout.
BOOL CDockBar::Create(CWnd *parent, DWORD style, UINT id) {
  m_dwStyle = style & LV_CBRS_BITS;
  LPCSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), HBRUSH(COLOR_BTNFACE + 1));
  return CWnd::CreateEx(0, cls, nullptr, (style & ~LV_CBRS_BITS) | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN |
                                              WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), parent, id);
}

BOOL CDockBar::Holds(const CControlBar *bar) const {
  return std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot &s) { return s.bar == bar; });
}

int CDockBar::RowOf(const CControlBar *bar) const {
  for (const Slot &s : m_slots)
    if (s.bar == bar) return s.row;
  return -1;
}

int CDockBar::GetDockedCount() const { return int(m_slots.size()); }

int CDockBar::GetDockedVisibleCount() const {
  int n = 0;
  for (const Slot &s : m_slots)
    if (s.bar->IsVisible()) ++n;
  return n;
}

BOOL CDockBar::RemoveControlBar(CControlBar *bar) {
  auto it = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot &s) { return s.bar == bar; });
  if (it == m_slots.end()) return FALSE;
  // Copied before the erase, which makes the iterator invalid.
  int row = it->row;
  m_slots.erase(it);
  // an emptied row closes up
  if (std::none_of(m_slots.begin(), m_slots.end(), [&](const Slot &s) { return s.row == row; }))
    for (Slot &s : m_slots)
      if (s.row > row) --s.row;
  if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
  return TRUE;
}

// The slots stay sorted by row and then by position, and LayoutRows relies on that to walk each
// row in one run. Removing the bar first keeps it from holding two slots. The sort is stable, so a
// bar placed at the same position as another comes after it. Negative values become 0.
void CDockBar::Place(int row, int pos, CControlBar *bar) {
  RemoveControlBar(bar);
  m_slots.push_back(Slot{bar, std::max(0, row), std::max(0, pos)});
  std::stable_sort(m_slots.begin(), m_slots.end(),
                   [](const Slot &a, const Slot &b) { return a.row != b.row ? a.row < b.row : a.pos < b.pos; });
  bar->m_pDockBar = this;
  if (::GetParent(bar->m_hWnd) != m_hWnd) ::SetParent(bar->m_hWnd, m_hWnd);
}

void CDockBar::DockControlBar(CControlBar *bar, LPCRECT rect) {
  BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
  // One past the last row that another bar uses. Without a rectangle, or with one that meets no
  // row, this is the row asked for, which makes a new one.
  int rows = 0;
  for (const Slot &s : m_slots)
    if (s.bar != bar) rows = std::max(rows, s.row + 1);
  int row = rows, pos = 0;
  if (rect && !m_bFloating) {
    // the row under the rectangle's leading edge, or a new row past the last
    CRect mine;
    GetWindowRect(&mine);
    CRect r = *rect;
    std::vector<int> starts, extents;
    for (const Slot &s : m_slots) {
      // Hidden bars are not measured. A row that has no visible bar keeps an extent of 0 and is
      // passed over by the search below.
      if (s.bar == bar || !s.bar->IsVisible()) continue;
      CRect br;
      s.bar->GetWindowRect(&br);
      if (int(starts.size()) <= s.row) {
        starts.resize(size_t(s.row) + 1, 0);
        extents.resize(size_t(s.row) + 1, 0);
      }
      starts[size_t(s.row)] = horz ? br.top : br.left;
      extents[size_t(s.row)] = std::max(extents[size_t(s.row)], horz ? br.Height() : br.Width());
    }
    // The middle of the rectangle, measured across the rows, is compared in screen coordinates. A
    // row that starts at 100 and is 28 thick covers 100 to 127, so a rectangle from 110 to 138,
    // with its middle at 124, meets it.
    int probe = horz ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
    for (size_t i = 0; i < starts.size(); ++i)
      if (extents[i] > 0 && probe >= starts[i] && probe < starts[i] + extents[i]) row = int(i);
    pos = horz ? r.left - mine.left : r.top - mine.top;
  }
  // A docked bar takes over the side of its dock bar. A floating one keeps its own alignment bits,
  // which IsHorz needs to tell its direction.
  bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | (m_bFloating ? (bar->m_dwStyle & CBRS_ALIGN_ANY) : (m_dwStyle & CBRS_ALIGN_ANY));
  if (m_bFloating) bar->m_dwStyle |= CBRS_FLOATING;
  else bar->m_dwStyle &= ~CBRS_FLOATING;
  Place(row, pos, bar);
}

// Rows of bars: each row as thick as its thickest bar, bars along it in order, each at its
// position or just after the one before.
CSize CDockBar::LayoutRows(int length, BOOL commit) {
  // commit separates measuring from placing: without it this method moves no window and clears no
  // flag, so a caller can ask for the thickness first and place the bars afterwards. A length of
  // -1 means that there is no limit along the row.
  BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
  if (m_bFloating) {
    for (const Slot &s : m_slots) {
      if (!s.bar->IsVisible()) continue;
      DWORD mode = LM_MRUWIDTH | (s.bar->IsHorz() ? LM_HORZ : 0) | (commit ? LM_COMMIT : 0);
      CSize sz = s.bar->CalcDynamicLayout(-1, mode);
      if (commit) ::SetWindowPos(s.bar->m_hWnd, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      return sz;  // one bar a floating frame
    }
    return CSize(0, 0);
  }
  int offset = 0;
  int total = 0;
  size_t i = 0;
  while (i < m_slots.size()) {
    int row = m_slots[i].row;
    int thickness = 0;
    int along = 0;
    for (; i < m_slots.size() && m_slots[i].row == row; ++i) {
      CControlBar *bar = m_slots[i].bar;
      if (!bar->IsVisible()) {
        if (commit && (bar->m_nStateFlags & CControlBar::delayHide)) {
          bar->ShowWindow(SW_HIDE);
          bar->m_nStateFlags &= ~CControlBar::delayHide;
        }
        continue;
      }
      CSize sz = (bar->m_dwStyle & CBRS_SIZE_DYNAMIC)
                     ? bar->CalcDynamicLayout(length, (horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK) | (commit ? LM_COMMIT : 0))
                     : bar->CalcFixedLayout(FALSE, horz);
      int start = std::max(along, m_slots[i].pos);
      int extent = horz ? sz.cx : sz.cy;
      // A bar that would run past the end slides back, but not over the one before it. With length
      // 600, position 500 and extent 200 it starts at 400; if the bar before ends at 450, it
      // starts there and reaches 650.
      if (length > 0 && start + extent > length) start = std::max(along, length - extent);
      if (commit) {
        if (horz) ::SetWindowPos(bar->m_hWnd, nullptr, start, offset, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        else ::SetWindowPos(bar->m_hWnd, nullptr, offset, start, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        if (bar->m_nStateFlags & CControlBar::delayShow) {
          bar->ShowWindow(SW_SHOWNA);
          bar->m_nStateFlags &= ~CControlBar::delayShow;
        }
      }
      along = start + extent;
      thickness = std::max(thickness, horz ? sz.cy : sz.cx);
      total = std::max(total, along);
    }
    // A row whose bars are all hidden adds 0, so it takes no space but keeps its slots.
    offset += thickness;
  }
  return horz ? CSize(total, offset) : CSize(offset, total);
}

// Measures without a limit on length. With stretch, the length is replaced by 32767, to be cut by
// whoever lays the bar out.
CSize CDockBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = LayoutRows(-1, FALSE);
  if (stretch && !m_bFloating) {
    if (horz) s.cx = 32767;
    else s.cy = 32767;
  }
  return s;
}

LRESULT CDockBar::OnSizeParent(WPARAM, LPARAM lParam) {
  AFX_SIZEPARENTPARAMS *p = reinterpret_cast<AFX_SIZEPARENTPARAMS *>(lParam);
  // The dock bar of a floating frame gets its size from CMiniDockFrameWnd::RecalcLayout instead.
  if (m_bFloating) return 0;
  BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
  CRect r = p->rect;
  // The length has to be known before the thickness, because a bar with CBRS_SIZE_DYNAMIC is asked
  // for its size at that length.
  int length = horz ? std::max(0, r.Width()) : std::max(0, r.Height());
  CSize s = LayoutRows(length, FALSE);
  // Limited to what is left of the rectangle. Without visible bars the result is 0, and the dock
  // bar stays as a strip without thickness.
  int thick = horz ? std::min<int>(s.cy, std::max(0, r.Height())) : std::min<int>(s.cx, std::max(0, r.Width()));
  CRect place = r;
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  if (align & CBRS_ALIGN_TOP) place.bottom = r.top + thick, p->rect.top += thick;
  else if (align & CBRS_ALIGN_BOTTOM) place.top = r.bottom - thick, p->rect.bottom -= thick;
  else if (align & CBRS_ALIGN_LEFT) place.right = r.left + thick, p->rect.left += thick;
  else place.left = r.right - thick, p->rect.right -= thick;
  if (!p->bQuery) {
    ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // Uses the same length as the measuring pass, so that the rows match the strip just cut off.
    LayoutRows(length, TRUE);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// The frame's docking services

void CFrameWnd::EnableDocking(DWORD dockStyle) {
  m_dwDockStyle |= dockStyle & CBRS_ALIGN_ANY;
  for (int i = 0; i < 4; ++i) {
    // A side that already has its dock bar is skipped, so a later call can add further sides.
    if (!(dockStyle & kDockBarAlign[i]) || GetDlgItem(int(kDockBarIds[i]))) continue;
    CDockBar *dock = new CDockBar(FALSE);
    dock->m_bAutoDelete = TRUE;
    DWORD style = kDockBarAlign[i];
    if (!dock->Create(this, style, kDockBarIds[i])) {
      delete dock;
      continue;
    }
    dock->m_pDockSite = this;
  }
}

CControlBar *CFrameWnd::GetControlBar(UINT id) {
  POSITION pos = m_listControlBars.GetHeadPosition();
  while (pos) {
    CControlBar *bar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
    if (bar->m_hWnd && UINT(::GetDlgCtrlID(bar->m_hWnd)) == id) return bar;
  }
  // dock bars and bars not listed (created before this frame knew them)
  HWND h = nullptr;
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c && !h; c = ::GetWindow(c, GW_HWNDNEXT))
    if (UINT(::GetDlgCtrlID(c)) == id) h = c;
  // FromHandlePermanent finds only windows that already have a lasting object. A temporary wrapper
  // would not have the real class that the type test and the cast need.
  CWnd *w = h ? CWnd::FromHandlePermanent(h) : nullptr;
  return w && w->IsKindOf(RUNTIME_CLASS(CControlBar)) ? static_cast<CControlBar *>(w) : nullptr;
}

namespace {
void listBar(CFrameWnd *frame, CControlBar *bar) {
  bar->m_pDockSite = frame;
  if (!frame->m_listControlBars.Find(bar)) frame->m_listControlBars.AddTail(bar);
}
}  // namespace

// With id 0 the first side that the bar allows and that has a dock bar is taken. If there is none,
// the bar stays where it is.
void CFrameWnd::DockControlBar(CControlBar *bar, UINT dockBarId, LPCRECT rect) {
  CDockBar *dock = nullptr;
  if (dockBarId) {
    dock = dynamic_cast<CDockBar *>(GetControlBar(dockBarId));
  } else {
    for (int i = 0; i < 4 && !dock; ++i)
      if (bar->m_dwDockStyle & kDockBarAlign[i]) dock = dynamic_cast<CDockBar *>(GetControlBar(kDockBarIds[i]));
  }
  if (!dock) return;
  DockControlBar(bar, dock, rect);
}

// The same dock bar may be given again to change row or position; Place then replaces the old
// slot, and no frame is destroyed.
void CFrameWnd::DockControlBar(CControlBar *bar, CDockBar *dock, LPCRECT rect) {
  if (!bar || !bar->m_hWnd || !dock) return;
  listBar(this, bar);
  CDockBar *old = bar->m_pDockBar;
  CMiniDockFrameWnd *oldFrame = nullptr;
  if (old && old != dock) {
    if (old->m_bFloating) oldFrame = dynamic_cast<CMiniDockFrameWnd *>(old->GetParent());
    old->RemoveControlBar(bar);
  }
  dock->DockControlBar(bar, rect);
  bar->RouteTo(this);
  // Destroyed only now, when Place has given the bar's window a new parent. A window still inside
  // the floating frame would be destroyed with it.
  if (oldFrame) oldFrame->DestroyWindow();
  if (dock->m_bFloating) {
    if (CMiniDockFrameWnd *f = dynamic_cast<CMiniDockFrameWnd *>(dock->GetParent())) f->RecalcLayout();
  }
  RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar *bar, CPoint point, DWORD style) {
  if (!bar || !bar->m_hWnd) return;
  listBar(this, bar);
  if (bar->IsFloating()) {
    // already floating: its frame moves
    CWnd *f = bar->m_pDockBar->GetParent();
    f->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    bar->m_ptFloat = point;
    return;
  }
  CMiniDockFrameWnd *f = new CMiniDockFrameWnd;
  if (!f->Create(this, style)) {
    delete f;
    return;
  }
  // Set before the bar enters the floating dock bar, which leaves these bits as it finds them. A
  // style without a side counts as top, and so the bar floats horizontally.
  bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | (style & CBRS_ALIGN_ANY ? style & CBRS_ALIGN_ANY : CBRS_ALIGN_TOP);
  CDockBar *old = bar->m_pDockBar;
  if (old) old->RemoveControlBar(bar);
  f->m_wndDockBar.DockControlBar(bar, nullptr);
  bar->RouteTo(this);
  bar->m_ptFloat = point;
  f->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  f->RecalcLayout();
  if (bar->IsVisible()) f->ShowWindow(SW_SHOWNA);
  // The new frame has already fitted itself to the bar; this second layout lets the main frame
  // take back the space the bar has left.
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar *bar, BOOL show, BOOL delay) {
  if (!bar || !bar->m_hWnd) return;
  if (delay) {
    bar->DelayShow(show);
    DelayRecalcLayout();
  } else {
    // An immediate request cancels a waiting one, which the next layout would otherwise still
    // carry out.
    bar->m_nStateFlags &= ~(CControlBar::delayHide | CControlBar::delayShow);
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  }
  if (bar->IsFloating()) {
    CWnd *f = bar->m_pDockBar->GetParent();
    if (f) f->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  }
  if (!delay) RecalcLayout();
}

// Marks that a layout is due and does not perform it, so repeated calls add nothing.
void CFrameWnd::DelayRecalcLayout(BOOL) { m_nIdleFlags |= idleLayout; }

// ---------------------------------------------------------------------------------------
// Mini frames

CMiniFrameWnd::CMiniFrameWnd() = default;
CMiniFrameWnd::~CMiniFrameWnd() = default;

// The MFS bits are flags of the framework's mini frames and not window styles, so they are taken
// out before Windows sees the style. WS_EX_TOOLWINDOW gives the small caption and keeps the window
// off the taskbar.
BOOL CMiniFrameWnd::PreCreateWindow(CREATESTRUCTA &cs) {
  cs.style &= ~(MFS_SYNCACTIVE | MFS_4THICKFRAME | MFS_THICKFRAME | MFS_MOVEFRAME | MFS_BLOCKSYSMENU);
  cs.dwExStyle |= WS_EX_TOOLWINDOW;
  return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMiniFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CreateEx(0, className, title, style, rect, parent, id);
}

BOOL CMiniFrameWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, const RECT &rect,
                             CWnd *parent, UINT id) {
  m_strTitle = title ? title : "";
  // a child mini frame carries its id; a popup one is owned by parent
  HMENU idOrMenu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(UINT_PTR(id)) : nullptr;
  return CWnd::CreateEx(exStyle | WS_EX_TOOLWINDOW, className, title, style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, idOrMenu);
}

const AFX_MSGMAP *CMiniDockFrameWnd::GetThisMessageMap() {
  typedef CMiniDockFrameWnd ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_CLOSE()
      LV_ENTRY(WM_NCLBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnNcLButtonDown)
      ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CMiniFrameWnd::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CMiniDockFrameWnd::GetMessageMap() const { return GetThisMessageMap(); }

CMiniDockFrameWnd::CMiniDockFrameWnd() { m_bAutoMenuEnable = FALSE; }
CMiniDockFrameWnd::~CMiniDockFrameWnd() = default;

BOOL CMiniDockFrameWnd::Create(CFrameWnd *dockSite, DWORD barStyle) {
  m_pDockSite = dockSite;
  if (!CMiniFrameWnd::CreateEx(0, nullptr, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                               CRect(0, 0, 100, 40), dockSite, 0))
    return FALSE;
  // Only the side bits of barStyle are passed on, with top as the default, since a dock bar takes
  // its direction from them.
  if (!m_wndDockBar.Create(this, (barStyle & CBRS_ALIGN_ANY ? barStyle & CBRS_ALIGN_ANY : CBRS_ALIGN_TOP),
                           AFX_IDW_DOCKBAR_FLOAT))
    return FALSE;
  m_wndDockBar.m_pDockSite = dockSite;
  return TRUE;
}

// The frame fits its one bar: its client is the bar's floating size.
void CMiniDockFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd || !m_wndDockBar.m_hWnd) return;
  // The sizes run from the inside out: the bar is measured and placed first, then the frame and
  // the dock bar are fitted to the result.
  CSize s = m_wndDockBar.LayoutRows(-1, TRUE);
  // At least 1 pixel each way, also when the bar is hidden and the size is 0 by 0.
  // AdjustWindowRectEx then adds caption and borders, so that the client area, not the whole
  // window, has this size.
  CRect r(0, 0, std::max<LONG>(s.cx, 1), std::max<LONG>(s.cy, 1));
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.Width(), r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::MoveWindow(m_wndDockBar.m_hWnd, 0, 0, s.cx, s.cy, TRUE);
  // The first slot gives the frame its caption; the loop also covers the case of no slot, where
  // the title stays as it is.
  for (const CDockBar::Slot &slot : m_wndDockBar.m_slots) {
    CString title;
    slot.bar->GetWindowText(title);
    SetWindowText(title);
    break;
  }
}

// Closing the floating frame hides its bar; the frame stays for the next show.
void CMiniDockFrameWnd::OnClose() {
  for (const CDockBar::Slot &slot : m_wndDockBar.m_slots)
    if (m_pDockSite) m_pDockSite->ShowControlBar(slot.bar, FALSE, FALSE);
  ShowWindow(SW_HIDE);
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT hit, CPoint p) {
  // The drag is taken away from the system's own move loop, which could move the frame but not
  // dock the bar. A non-client message gives p in screen coordinates, as AfxTrackControlBar
  // expects.
  if (hit == HTCAPTION && !m_wndDockBar.m_slots.empty()) {
    CControlBar *bar = m_wndDockBar.m_slots.front().bar;
    if (bar->m_dwDockStyle) {
      AfxTrackControlBar(bar, p);
      return;
    }
  }
  Default();
}

LRESULT CMiniDockFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
  // The floating frame is a popup and not a child of the main frame, so it passes the idle update
  // on to the windows inside it.
  SendMessageToDescendants(WM_IDLEUPDATECMDUI, wParam, lParam, TRUE);
  return 0;
}

// Commands of a floating bar go to the frame it belongs to.
BOOL CMiniDockFrameWnd::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  if (m_pDockSite) return m_pDockSite->OnCmdMsg(id, code, extra, info);
  return CMiniFrameWnd::OnCmdMsg(id, code, extra, info);
}

// ---------------------------------------------------------------------------------------
// Moving a bar by the mouse

namespace {
// The dock bar whose zone holds the point (screen): a band along each docking side of the
// frame's client as thick as the bar docked there would be (at least 8 pixels), reaching
// outside the frame's client by the same amount.
CDockBar *dockZoneAt(CFrameWnd *frame, CControlBar *bar, CPoint p) {
  CRect client;
  frame->GetClientRect(&client);
  frame->ClientToScreen(&client);
  // Where two zones overlap, as in a corner, the first allowed side in table order wins.
  for (int i = 0; i < 4; ++i) {
    if (!(bar->m_dwDockStyle & kDockBarAlign[i])) continue;
    CDockBar *dock = dynamic_cast<CDockBar *>(frame->GetControlBar(kDockBarIds[i]));
    if (!dock) continue;
    CRect d;
    dock->GetWindowRect(&d);
    BOOL horz = (kDockBarAlign[i] & CBRS_ORIENT_HORZ) != 0;
    CSize s = bar->CalcFixedLayout(FALSE, horz);
    // Half the band lies on each side of the dock bar, so an empty one can still be hit. For a top
    // dock bar without thickness at y = 100 and a bar 28 high, the zone runs from 86 up to but not
    // including 114.
    int band = std::max<int>(8, horz ? s.cy : s.cx);
    CRect zone = client;
    switch (kDockBarAlign[i]) {
      case CBRS_ALIGN_TOP: zone.top = d.top - band / 2, zone.bottom = std::max<LONG>(d.bottom, d.top) + band / 2; break;
      case CBRS_ALIGN_BOTTOM: zone.top = std::min<LONG>(d.top, d.bottom) - band / 2, zone.bottom = d.bottom + band / 2; break;
      case CBRS_ALIGN_LEFT: zone.left = d.left - band / 2, zone.right = std::max<LONG>(d.right, d.left) + band / 2; break;
      default: zone.left = std::min<LONG>(d.left, d.right) - band / 2, zone.right = d.right + band / 2; break;
    }
    if (zone.PtInRect(p)) return dock;
  }
  return nullptr;
}
}  // namespace

BOOL AfxTrackControlBar(CControlBar *bar, CPoint start) {
  CFrameWnd *frame = bar->GetDockingFrame();
  if (!frame || !bar->m_hWnd) return FALSE;
  CRect barRect;
  bar->GetWindowRect(&barRect);
  // The distance from the corner of the dragged thing to the pointer; subtracted from the drop
  // point it gives the new corner. A press at 110,205 on a bar at 100,200 gives 10,5, and a drop
  // at 400,300 then puts the corner at 390,295. For a floating bar the corner of its frame counts,
  // since the frame is what moves.
  CPoint offset = start - barRect.TopLeft();
  if (bar->IsFloating()) {
    CRect fr;
    bar->m_pDockBar->GetParent()->GetWindowRect(&fr);
    offset = start - fr.TopLeft();
  }
  HWND capture = bar->m_hWnd;
  ::SetCapture(capture);
  CPoint last = start;
  BOOL dropped = FALSE, cancelled = FALSE;
  BOOL ctrl = FALSE;
  // The loop takes messages itself until the drag ends, and the bar stays where it is until then.
  // PeekMessage is used because the loop must notice an empty queue: with a display running it
  // waits for more, otherwise the drag is given up.
  for (;;) {
    MSG m;
    if (!::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (LvDisplayRunning()) {
        ::WaitMessage();
        continue;
      }
      cancelled = TRUE;  // the queued input ran out with the button still down
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      last = CPoint(m.pt.x, m.pt.y);
      // Only the client message carries key state in wParam; in a non-client move wParam is a
      // hit-test code, so it must not be tested for MK_CONTROL.
      ctrl = (m.wParam & MK_CONTROL) != 0 && m.message == WM_MOUSEMOVE;
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      last = CPoint(m.pt.x, m.pt.y);
      dropped = TRUE;
      break;
    }
    if (m.message == WM_RBUTTONDOWN || (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)) {
      cancelled = TRUE;
      break;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
      // Follows the key while the mouse rests, so that pressing or releasing Ctrl just before the
      // drop still counts.
      if (m.wParam == VK_CONTROL) ctrl = m.message == WM_KEYDOWN;
      continue;
    }
    // Other mouse messages are swallowed, so no window reacts to them during the drag. What is
    // neither mouse nor key input handled above is dispatched, which keeps painting and timers
    // going.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    ::DispatchMessageA(&m);
  }
  // If another window has taken the capture meanwhile, it keeps it.
  if (::GetCapture() == capture) ::ReleaseCapture();
  // A release at the point of the press is a plain click, so nothing is docked, floated or laid
  // out again.
  if (cancelled || !dropped || (last.x == start.x && last.y == start.y)) return FALSE;
  // Ctrl held keeps the bar floating wherever it is dropped
  CDockBar *dock = ctrl ? nullptr : dockZoneAt(frame, bar, last);
  if (dock) {
    // Measured in the direction of the target dock bar, because CDockBar::DockControlBar compares
    // the middle of this rectangle with its rows.
    CSize s = bar->CalcFixedLayout(FALSE, (dock->m_dwStyle & CBRS_ORIENT_HORZ) != 0);
    CRect r(last - offset, s);
    if (bar->m_pDockBar == dock && dock->RowOf(bar) >= 0) {
      // moving inside its dock bar: new row or position
      frame->DockControlBar(bar, dock, &r);
    } else {
      frame->DockControlBar(bar, dock, &r);
    }
    return TRUE;
  }
  frame->FloatControlBar(bar, last - offset, bar->m_dwStyle & CBRS_ALIGN_ANY ? CBRS_ALIGN_TOP : CBRS_ALIGN_TOP);
  return TRUE;
}
