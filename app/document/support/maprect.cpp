// The redraw map and its worker (declarations and the lock order in maprect.h).
#include "maprect.h"

#include <maskfilter.h>

#include <algorithm>
#include <climits>

namespace {

bool RectEmpty(const RECT &r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles that only touch do not intersect, because right and bottom are exclusive. On false,
// out is left unchanged.
bool Intersect(const RECT &a, const RECT &b, RECT *out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) return false;
  if (out) *out = r;
  return true;
}

// a inside b, borders included.
bool Inside(const RECT &a, const RECT &b) {
  return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

// Two rectangles that do not meet but share a whole edge.
bool ShareEdge(const RECT &r, const RECT &e) {
  if (r.left == e.left && r.right == e.right && (r.top == e.bottom || r.bottom == e.top)) return true;
  return r.top == e.top && r.bottom == e.bottom && (r.left == e.right || r.right == e.left);
}

RECT Union(const RECT &a, const RECT &b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool ContainsPoint(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Rounds up for a positive b: 4000 / 256 gives 16. For a negative a the truncation already rounds
// up: -300 / 256 gives -1.
int CeilDiv(int a, int b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

class Locked {
 public:
  explicit Locked(CRITICAL_SECTION *cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~Locked() { LeaveCriticalSection(m_cs); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;

 private:
  CRITICAL_SECTION *m_cs;
};

}  // namespace

CMapRect::CMapRect(CMapRectDoc *doc) : m_doc(doc) {
  // An auto-reset event that starts signalled: the token is free, and each successful wait takes
  // it until somebody calls SetEvent.
  m_event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  InitializeCriticalSection(&m_queueLock);
  InitializeCriticalSection(&m_windowLock);
}

CMapRect::~CMapRect() {
  // no worker may outlive the map (nor the views and document it points at)
  StopWorker();
  {
    Locked w(&m_windowLock);
    m_views.clear();
    m_currentView = nullptr;
  }
  DeleteCriticalSection(&m_windowLock);
  DeleteCriticalSection(&m_queueLock);
  CloseHandle(m_event);
}

void CMapRect::SetDocument(CMapRectDoc *doc) {
  Locked w(&m_windowLock);
  m_doc = doc;
}

int CMapRect::Columns() const { return m_width > 0 ? CeilDiv(m_width, m_cellW) : 0; }

SIZE CMapRect::SetImageSize(int width, int height) {
  Locked q(&m_queueLock);
  SIZE old{m_width, m_height};
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  // 4000 x 3000 gives 16 x 12 = 192 cells. The product is formed in 64 bits and then capped, so
  // huge sizes cannot wrap.
  const int64_t cells = int64_t(Columns()) * (m_height > 0 ? CeilDiv(m_height, m_cellH) : 0);
  m_cellCount = int(std::min<int64_t>(cells, INT_MAX));
  m_pending.clear();
  m_deferred.clear();
  // an interrupted cell of the old image is not put back
  m_current.index = -1;
  return old;
}

int CMapRect::CellIndex(const RECT &rc) const {
  if (RectEmpty(rc)) return -1;
  // A rectangle is placed by its left edge and its bottom, the higher y. With an image of 4000 x
  // 3000, left 300 and bottom 2744 give row 1 and column 1, so index 16 + 1 = 17.
  const int64_t row = (int64_t(m_height) - rc.bottom) / m_cellH;
  const int64_t index = int64_t(Columns()) * row + rc.left / m_cellW;
  return index < 0 || index >= m_cellCount ? -1 : int(index);
}

void CMapRect::SplitIntoCells(const RECT &rc, std::list<Cell> &out) const {
  RECT r;
  // After this clipping no coordinate is negative, so the truncating divisions below round down as
  // the cell grid needs.
  if (!Intersect(rc, RECT{0, 0, m_width, m_height}, &r)) return;
  // The -1 makes the last row inclusive: with height 3000, a rectangle down to y = 2744 ends in
  // row (256 - 1) / 256 = 0. Without it an extra row would be visited.
  const int rowFirst = (m_height - r.bottom) / m_cellH, rowLast = (m_height - r.top - 1) / m_cellH;
  const int colFirst = r.left / m_cellW, colLast = (r.right - 1) / m_cellW;
  for (int row = rowFirst; row <= rowLast; ++row) {
    // The lowest band is cut at 0: for height 3000, row 11 covers y 0 to 184 instead of -72 to
    // 184.
    const RECT band{0, std::max(0, m_height - m_cellH * (row + 1)), m_width, m_height - m_cellH * row};
    for (int col = colFirst; col <= colLast; ++col) {
      RECT cell{col * m_cellW, band.top, std::min(m_width, (col + 1) * m_cellW), band.bottom}, piece;
      if (!Intersect(r, cell, &piece)) continue;
      const int index = CellIndex(piece);
      if (index != -1) out.push_back({index, piece});
    }
  }
}

// Keeps the rectangles of one cell index free of overlap, so that no pixel is queued twice in a
// list. The new rectangle is compared with the entries of its index and is dropped, grown or cut
// up until it meets none of them.
void CMapRect::AddMerged(const Cell &cell, std::list<Cell> &list) {
  RECT r = cell.rc;
  if (RectEmpty(r)) return;
  bool restart = true;
  while (restart) {
    restart = false;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->index != cell.index) continue;
      const RECT e = it->rc;
      if (Inside(r, e)) {  // already queued: the existing work moves to the back
        list.splice(list.end(), list, it);
        return;
      }
      // The queued piece is covered by the new one and goes. The erased iterator cannot be used
      // further, so the scan starts over, and r may swallow more entries.
      if (Inside(e, r)) {
        list.erase(it);
        restart = true;
        break;
      }
      RECT common;
      if (!Intersect(r, e, &common)) {
        // Only a shared whole edge makes the union exact: {0, 0, 100, 50} and {0, 50, 100, 80}
        // become {0, 0, 100, 80}. The grown r can now touch entries already passed, hence the
        // restart.
        if (ShareEdge(r, e)) {
          r = Union(r, e);
          list.erase(it);
          restart = true;
          break;
        }
        continue;
      }
      // partial overlap: the parts of r outside e go in on their own
      RECT bands[4];
      // The entry e stays where it is. Each band goes through AddMerged again because it may still
      // meet other entries of the same cell.
      GetRectBands(r, e, bands);
      for (const RECT &b : bands)
        if (!RectEmpty(b)) AddMerged({cell.index, b}, list);
      return;
    }
  }
  // Reached only when no entry of this index overlaps r or shares a whole edge with it. New and
  // joined rectangles go to the back.
  list.push_back({cell.index, r});
}

// ---- views

bool CMapRect::WindowExists(CMapRectView *view) const {
  HWND h = view ? view->MapWindow() : nullptr;
  return h && IsWindow(h);
}

bool CMapRect::InList(CMapRectView *view) {
  Locked w(&m_windowLock);
  return view && std::find(m_views.begin(), m_views.end(), view) != m_views.end();
}

void CMapRect::AddView(CMapRectView *view) {
  if (!view) return;
  Locked w(&m_windowLock);
  if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

BOOL CMapRect::HasView(CMapRectView *view) { return InList(view) ? TRUE : FALSE; }

CMapRectView *CMapRect::CurrentView() {
  Locked w(&m_windowLock);
  return m_currentView;
}

RECT CMapRect::GetVisibleImageRect(CMapRectView *view) {
  if (!WindowExists(view)) return {0, 0, 0, 0};
  RECT client{0, 0, 0, 0};
  // A minimized window has an empty client rectangle, so nothing counts as visible in it.
  if (!GetClientRect(view->MapWindow(), &client) || RectEmpty(client)) return {0, 0, 0, 0};
  RECT r = view->MapClientRectToImage(client);
  return RectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// Callers take this picture before they enter the queue lock, since it needs the window lock and
// the views' own locks. The current rectangle stays empty when there is no current view or it
// shows nothing.
std::vector<CMapRect::ViewRect> CMapRect::Snapshot(RECT *current) {
  Locked w(&m_windowLock);
  std::vector<ViewRect> out;
  out.reserve(m_views.size());
  if (current) *current = {0, 0, 0, 0};
  for (CMapRectView *v : m_views) {
    out.push_back({v, GetVisibleImageRect(v)});
    if (v == m_currentView && current) *current = out.back().visible;
  }
  return out;
}

// Queues the visible part of each entry. An entry leaves the work only when one view shows it
// whole; otherwise it stays uncut for the next views and for DeferRest. With a cell x 0 to 256 and
// a view starting at x = 100, 100 to 256 becomes pending and the whole cell stays in work.
void CMapRect::DistributeVisible(std::list<Cell> &work, const std::vector<ViewRect> &views) {
  for (const ViewRect &v : views) {
    if (RectEmpty(v.visible)) continue;
    for (auto it = work.begin(); it != work.end();) {
      RECT part;
      if (Intersect(it->rc, v.visible, &part)) {
        AddMerged({it->index, part}, m_pending);
        if (Inside(it->rc, v.visible)) {
          it = work.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
}

void CMapRect::DeferRest(std::list<Cell> &work, const std::vector<ViewRect> &views, const RECT &current) {
  // The cut at the visible rectangle needs the only view to be the current one as well; if it is
  // not, current is empty and the other branch runs.
  if (views.size() == 1 && !RectEmpty(current)) {
    // one view: what lies outside its visible rectangle waits
    for (const Cell &c : work) {
      RECT part;
      if (!Intersect(c.rc, current, &part)) {
        AddMerged(c, m_deferred);
      } else if (!Inside(c.rc, current)) {
        RECT bands[4];
        // For a cell x 0 to 256 and a view starting at x = 100, the part 0 to 100 waits.
        GetRectBands(c.rc, current, bands);
        for (const RECT &b : bands)
          if (!RectEmpty(b)) AddMerged({c.index, b}, m_deferred);
      }
    }
  } else {
    // several views (or none shows anything): a cell wholly inside some view is done, the
    // others wait whole (their visible parts are pending already)
    for (const Cell &c : work) {
      bool shown = false;
      for (const ViewRect &v : views)
        if (!RectEmpty(v.visible) && Inside(c.rc, v.visible)) shown = true;
      if (!shown) AddMerged(c, m_deferred);
    }
  }
  work.clear();
}

void CMapRect::Sort(std::list<Cell> &work, const std::vector<ViewRect> &views, const RECT &current) {
  // Must run first: DeferRest counts on the visible parts being in pending already and leaves them
  // out of, or repeats them in, the deferred work.
  DistributeVisible(work, views);
  DeferRest(work, views, current);
}

void CMapRect::Invalidate(const RECT *rc) {
  RECT whole{0, 0, m_width, m_height};
  std::list<Cell> work;
  SplitIntoCells(rc ? *rc : whole, work);
  if (work.empty()) return;
  RECT current;
  // Taken before the queue lock, as the lock order demands.
  std::vector<ViewRect> views = Snapshot(&current);
  {
    Locked q(&m_queueLock);
    Sort(work, views, current);
  }
  // Without a current view this does nothing, and if no view shows the area pending may stay
  // empty, so no worker starts.
  Prioritize(CurrentView());
  StartDrawThread();
}

BOOL CMapRect::Present(const RECT *rc) {
  const RECT whole{0, 0, m_width, m_height};
  RECT r{0, 0, 0, 0};
  // A rectangle outside the image is announced to nobody, but the call still ends like a
  // composition.
  if (!Intersect(rc ? *rc : whole, whole, &r)) r = RECT{0, 0, 0, 0};
  {
    Locked q(&m_queueLock);
    // An index other than -1 here means a cell is being composed or was interrupted, so the
    // picture is not yet current even with empty lists.
    if (m_running || m_current.index != -1 || !m_pending.empty() || !m_deferred.empty() || !m_immediate.empty())
      return FALSE;
  }
  std::vector<CMapRectView *> views;
  CMapRectView *current;
  {
    Locked w(&m_windowLock);
    // The list is copied so that the messages are posted without holding the window lock.
    views = m_views;
    current = m_currentView;
  }
  if (!RectEmpty(r)) {
    if (current) PostRectComposed(current, r);
    for (CMapRectView *v : views)
      if (v != current) PostRectComposed(v, r);
  }
  OnAllDrawn();
  return TRUE;
}

void CMapRect::OnViewScrolled(CMapRectView *view) {
  if (!InList(view) || !WindowExists(view)) return;
  RECT current;
  std::vector<ViewRect> views = Snapshot(&current);
  {
    Locked q(&m_queueLock);
    std::list<Cell> deferred, pending;
    // Both lists are emptied and sorted anew against the views as they are now. Pending goes
    // first, so that newly visible deferred work queues behind it.
    deferred.swap(m_deferred);
    pending.swap(m_pending);
    Sort(pending, views, current);
    Sort(deferred, views, current);
  }
  Prioritize(CurrentView());
  StartDrawThread();
}

void CMapRect::RemoveView(CMapRectView *view) {
  {
    Locked w(&m_windowLock);
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (!view || it == m_views.end()) return;
    // The worker uses view pointers only while it holds the window lock. Once this block is left,
    // it can no longer reach the removed view.
    m_views.erase(it);
    // the worker must not reach a view that is going away
    if (m_currentView == view) m_currentView = nullptr;
  }
  RECT current;
  // If the current view was the one removed, current is empty, and DeferRest judges whole cells
  // even when a single view remains.
  std::vector<ViewRect> views = Snapshot(&current);
  Locked q(&m_queueLock);
  std::list<Cell> deferred, pending;
  deferred.swap(m_deferred);
  pending.swap(m_pending);
  DistributeVisible(pending, views);
  DistributeVisible(deferred, views);
  DeferRest(pending, views, current);
  DeferRest(deferred, views, current);
}

void CMapRect::Prioritize(CMapRectView *view) {
  // A view that is not on the list or has no window leaves the current view unchanged.
  if (!InList(view) || !WindowExists(view)) return;
  {
    Locked w(&m_windowLock);
    m_currentView = view;
  }
  PrioritizeRange(GetVisibleImageRect(view));
}

// Moves the cells in the visible range to the front of pending, row by row from the top of the
// image. Within a row the cells keep their order, and nothing is added or removed.
void CMapRect::PrioritizeRange(const RECT &visible) {
  if (RectEmpty(visible)) return;
  const int columns = Columns();
  // The last column is rounded up and then used inclusively, so the range can reach one cell
  // further: a right edge of 600 gives 3, though pixel 599 lies in column 2. That affects only the
  // order of the work.
  const int colFirst = visible.left / m_cellW, colLast = CeilDiv(visible.right, m_cellW);
  const int rowFirst = (m_height - visible.bottom) / m_cellH, rowLast = CeilDiv(m_height - visible.top, m_cellH);
  Locked q(&m_queueLock);
  auto front = m_pending.begin();  // the first cell not moved yet
  for (int row = rowFirst; row <= rowLast; ++row) {
    const int64_t lo = int64_t(row) * columns + colFirst, hi = int64_t(row) * columns + colLast;
    for (auto it = front; it != m_pending.end();) {
      // Fetched before the move, because splicing changes the neighbours of the current node.
      auto next = std::next(it);
      if (it->index >= lo && it->index <= hi) {
        if (it == front)
          ++front;
        else
          m_pending.splice(front, m_pending, it);
      }
      it = next;
    }
  }
}

// ---- the worker

void CMapRect::StartDrawThread() {
  {
    Locked q(&m_queueLock);
    // a running worker looks at pending before it gives up the token: it takes the new cells
    if (m_pending.empty() || m_running) return;
    // Set under the same lock as the test above, so two callers cannot both start a worker.
    m_running = true;
  }
  // at most the end of a worker that has just found pending empty
  WaitForSingleObject(m_event, INFINITE);
  {
    // The token is held by now, so the flags left by StopWorker are cleared with no other worker
    // running. The new worker would otherwise end at its first check.
    Locked w(&m_windowLock);
    m_stop = 0;
    m_abandon = 0;
  }
  DWORD id = 0;
  // Created suspended so that the lower priority applies from its first instruction.
  HANDLE thread = CreateThread(nullptr, 0, ThreadStart, this, CREATE_SUSPENDED, &id);
  if (!thread) {
    {
      Locked q(&m_queueLock);
      m_running = false;
    }
    // Gives the token back; without this the next wait for it would never return. The cells stay
    // pending for the next start.
    SetEvent(m_event);
    return;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread(thread);
  // Closing the handle does not end the thread; its end is reported through the event.
  CloseHandle(thread);
}

DWORD WINAPI CMapRect::ThreadStart(LPVOID self) {
  static_cast<CMapRect *>(self)->DrawThreadProc();
  return 0;
}

void CMapRect::MoveCellUnderPointToFront(std::list<Cell> &list, POINT pt) {
  // INT_MIN marks that there is no usable cursor position, and the order is left alone.
  if (pt.x == INT_MIN) return;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!ContainsPoint(it->rc, pt)) continue;
    if (it != list.begin()) list.splice(list.begin(), list, it);
    return;
  }
}

// Runs on the worker thread and also directly on the caller's thread in FinishNow. Whoever starts
// it must have taken the token and set m_running; it gives up both. Each round checks for a stop,
// picks the cell under the cursor or else the first one, and composes it without holding the map's
// locks.
void CMapRect::DrawThreadProc() {
  // Cells that could not be composed (memory ran out) go back to pending when the worker ends,
  // for the next start to try again. Their list nodes are moved, never made: memory is short.
  std::list<Cell> taken, failed;
  auto putBack = [&] {  // under the queue lock
    // A failed cell inside queued work of the same index is dropped, queued pieces inside the
    // failed cell are erased, and what is left goes to the front of pending.
    while (!failed.empty()) {
      const Cell &c = failed.front();
      bool covered = false;  // by work queued meanwhile
      for (auto it = m_pending.begin(); it != m_pending.end() && !covered;)
        if (it->index != c.index)
          ++it;
        else if (Inside(c.rc, it->rc))
          covered = true;
        else if (Inside(it->rc, c.rc))
          it = m_pending.erase(it);
        else
          ++it;
      if (covered)
        failed.pop_front();
      else
        m_pending.splice(m_pending.begin(), failed, failed.begin());
    }
  };
  for (;;) {
    POINT pt{INT_MIN, 0};
    {
      Locked w(&m_windowLock);
      // Checked between cells only, so a cell already being composed is finished before the worker
      // ends.
      if (m_stop) {
        Locked q(&m_queueLock);
        putBack();
        m_running = false;
        break;
      }
      if (WindowExists(m_currentView)) {
        HWND h = m_currentView->MapWindow();
        POINT cursor;
        RECT frame;
        // The cursor is read again for each cell, so the order follows the mouse. Its position and
        // the window frame are both in screen coordinates until ScreenToClient.
        if (GetCursorPos(&cursor) && GetWindowRect(h, &frame) && ContainsPoint(frame, cursor) &&
            ScreenToClient(h, &cursor))
          pt = m_currentView->MapClientPointToImage(cursor);
      }
    }
    bool empty = false;
    RECT rc{};
    {
      Locked q(&m_queueLock);
      if (m_pending.empty()) {
        // Failed cells return only as the loop ends, so a lasting shortage of memory cannot keep
        // it going round.
        putBack();
        empty = true;
        // Cleared under the lock that guards the emptiness test: work queued before it is taken by
        // this worker, and work queued after it finds m_running clear and starts a new one.
        m_running = false;
      } else {
        MoveCellUnderPointToFront(m_pending, pt);
        // Remembers the cell in progress, so that Restart and FinishNow can queue it again if it
        // is abandoned.
        m_current = m_pending.front();
        taken.splice(taken.end(), m_pending, m_pending.begin());
        rc = m_current.rc;
      }
    }
    if (empty) {
      // Called outside the locks but before the token is given back, so StopWorker returns only
      // after these last notices.
      OnAllDrawn();
      break;
    }
    if (DrawCell(rc, 1, FALSE))
      taken.clear();
    else
      failed.splice(failed.end(), taken);
  }
  // On the worker thread this must stay the last use of the map: the destructor waits for this
  // signal and then frees everything.
  SetEvent(m_event);
}

// Each coordinate gets 16 bits, so left 256 and top 512 make 0x02000100. Values must lie below
// 65536 to arrive unchanged.
void CMapRect::PackRect(const RECT &rc, WPARAM *wParam, LPARAM *lParam) {
  *wParam = WPARAM((DWORD(rc.left) & 0xFFFF) | (DWORD(rc.top) & 0xFFFF) << 16);
  *lParam = LPARAM((DWORD(rc.right) & 0xFFFF) | (DWORD(rc.bottom) & 0xFFFF) << 16);
}

void CMapRect::PostRectComposed(CMapRectView *view, const RECT &rc) {
  if (!WindowExists(view)) return;
  WPARAM wp;
  LPARAM lp;
  PackRect(rc, &wp, &lp);
  // Posted and not sent: DrawCell calls this with the window lock held, and waiting for a
  // user-interface thread that wants that lock would block both.
  PostMessageA(view->MapWindow(), WM_RECTCOMPOSED, wp, lp);
}

BOOL CMapRect::DrawCell(const RECT &rc, int, BOOL force) {
  CMapRectDoc *doc;
  {
    Locked w(&m_windowLock);
    doc = m_doc;
  }
  if (!doc) return TRUE;
  // Composing runs outside the map's locks, so that views can queue work meanwhile.
  if (!doc->MapCompose(rc)) {
    Locked q(&m_queueLock);
    m_current.index = -1;  // the caller keeps the cell: Restart or FinishNow must not put it back
    return FALSE;
  }
  Locked w(&m_windowLock);
  // Read under the window lock, which is held until the messages are posted. StopWorker therefore
  // sets the abandon flag either before this test or after the complete announcement.
  bool announce = !m_abandon || force;
  {
    Locked q(&m_queueLock);
    m_current.rc = rc;
    // An abandoned cell keeps its index, and that is the sign by which Restart and FinishNow
    // recognize it.
    if (announce) m_current.index = -1;
  }
  if (!announce) return TRUE;  // Restart or FinishNow puts the cell back
  PostRectComposed(m_currentView, rc);
  for (CMapRectView *v : m_views)
    if (v != m_currentView) PostRectComposed(v, rc);
  return TRUE;
}

void CMapRect::OnAllDrawn() {
  CMapRectDoc *doc;
  {
    Locked w(&m_windowLock);
    doc = m_doc;
  }
  if (!doc) return;
  if (HWND frame = doc->MapMainFrame()) {
    // Windows gives the same number for the same string in each program of the session, so
    // registering it once is enough.
    static const UINT layerRow = RegisterWindowMessageA("WM_YPDATELAYERINPALETTE");
    PostMessageA(frame, layerRow, 0, doc->MapActiveLayer());
    PostMessageA(frame, WM_COMMAND, ID_UPDATE_NAVIGATOR, 0);
  }
  doc->MapCompositionDone();
}

void CMapRect::StopWorker() {
  {
    Locked w(&m_windowLock);
    m_stop = 1;
    m_abandon = 1;
  }
  // Waited for without the window lock, which the worker needs to reach its stop check. A caller
  // that holds that lock would wait forever.
  WaitForSingleObject(m_event, INFINITE);
  // The wait took the token; it is handed back at once for the next start.
  SetEvent(m_event);
}

void CMapRect::Restart() {
  StopWorker();
  {
    Locked q(&m_queueLock);
    // Still set only if the cell was composed but not announced. It goes to the front to be done
    // first, and clearing the index keeps it from being queued twice.
    if (m_current.index != -1) {
      m_pending.push_front(m_current);
      m_current.index = -1;
    }
  }
  Prioritize(CurrentView());
  StartDrawThread();
}

int CMapRect::FinishNow() {
  StopWorker();
  {
    Locked q(&m_queueLock);
    if (m_current.index != -1) {
      m_pending.push_front(m_current);
      m_current.index = -1;
    }
    // The nodes are moved without allocating or merging, and deferred is empty afterwards. The
    // immediate list is left alone.
    m_pending.splice(m_pending.end(), m_deferred);
    // Makes StartDrawThread return early while the work is done on this thread.
    m_running = true;
  }
  // Takes the token that DrawThreadProc signals again when it ends.
  WaitForSingleObject(m_event, INFINITE);
  {
    Locked w(&m_windowLock);
    // StopWorker has just set both flags; left set, the loop would end before its first cell.
    m_stop = 0;
    m_abandon = 0;
  }
  DrawThreadProc();  // signals the event at its end
  Locked w(&m_windowLock);
  // Leaves the stop flag set as StopWorker does, until StartDrawThread clears it.
  m_stop = 1;
  return 0;
}

// ---- the layer drag

void CMapRect::InvalidateVisibleNow(const RECT *rc) {
  if (!CurrentView()) return;
  RECT whole{0, 0, m_width, m_height};
  std::list<Cell> work;
  SplitIntoCells(rc ? *rc : whole, work);
  std::vector<ViewRect> views = Snapshot(nullptr);
  {
    Locked q(&m_queueLock);
    for (const ViewRect &v : views) {
      if (RectEmpty(v.visible)) break;
      for (auto it = work.begin(); it != work.end();) {
        RECT part;
        if (Intersect(it->rc, v.visible, &part)) {
          // Only visible parts go into the immediate list. What is left in work is discarded here;
          // InvalidateDeferredOnly is the call that queues the hidden parts.
          AddMerged({it->index, part}, m_immediate);
          if (Inside(it->rc, v.visible)) {
            it = work.erase(it);
            continue;
          }
        }
        ++it;
      }
    }
  }
  if (views.size() > 1) Prioritize(CurrentView());
}

// Composes the immediate list on the calling thread until it is empty, taking the cell under the
// cursor first. The view and the document are fetched again for each cell and called outside the
// map's locks.
void CMapRect::DrawVisibleNow() {
  for (;;) {
    POINT pt{INT_MIN, 0};
    CMapRectView *view;
    CMapRectDoc *doc;
    {
      Locked w(&m_windowLock);
      view = m_currentView;
      doc = m_doc;
    }
    if (WindowExists(view)) {
      HWND h = view->MapWindow();
      POINT cursor;
      RECT frame;
      if (GetCursorPos(&cursor) && GetWindowRect(h, &frame) && ContainsPoint(frame, cursor) &&
          ScreenToClient(h, &cursor))
        pt = view->MapClientPointToImage(cursor);
    }
    Cell cell;
    std::list<Cell> taken;
    {
      Locked q(&m_queueLock);
      if (m_immediate.empty()) break;
      MoveCellUnderPointToFront(m_immediate, pt);
      cell = m_immediate.front();
      taken.splice(taken.end(), m_immediate, m_immediate.begin());
    }
    if (doc && !doc->MapCompose(cell.rc)) {
      // memory ran out: the worker composes it once the drag has ended (the node moves, as
      // none may be had)
      Locked q(&m_queueLock);
      m_pending.splice(m_pending.end(), taken);
      continue;
    }
    if (view) {
      WPARAM wp;
      LPARAM lp;
      PackRect(cell.rc, &wp, &lp);
      // Called directly, so the current view handles the cell before the next one is composed.
      // Other views are not told by this loop.
      view->OnRectComposed(wp, lp);
    }
  }
  OnAllDrawn();
}

void CMapRect::InvalidateDeferredOnly(const RECT *rc) {
  if (!CurrentView()) return;
  RECT whole{0, 0, m_width, m_height};
  std::list<Cell> work;
  SplitIntoCells(rc ? *rc : whole, work);
  RECT current;
  std::vector<ViewRect> views = Snapshot(&current);
  Locked q(&m_queueLock);
  // DistributeVisible is left out on purpose of the drag: visible parts are not queued as pending.
  // With one view only the parts outside it wait; with several, a cell no view shows whole waits
  // uncut. No worker is started.
  DeferRest(work, views, current);
}

// ---- state

std::vector<CMapRect::Cell> CMapRect::Pending() {
  // The answer is a copy made under the lock; with a worker running it may be out of date on
  // return.
  Locked q(&m_queueLock);
  return {m_pending.begin(), m_pending.end()};
}

bool CMapRect::HasDeferred() {
  Locked q(&m_queueLock);
  return !m_deferred.empty();
}

std::vector<CMapRect::Cell> CMapRect::Deferred() {
  Locked q(&m_queueLock);
  return {m_deferred.begin(), m_deferred.end()};
}

std::vector<CMapRect::Cell> CMapRect::Immediate() {
  Locked q(&m_queueLock);
  return {m_immediate.begin(), m_immediate.end()};
}

int CMapRect::CurrentCellIndex() {
  Locked q(&m_queueLock);
  return m_current.index;
}

BOOL CMapRect::StopRequested() {
  Locked w(&m_windowLock);
  return m_stop ? TRUE : FALSE;
}

BOOL CMapRect::WorkerRunning() {
  // The flag is read instead of testing the event, because a successful wait on an auto-reset
  // event would take the token.
  Locked q(&m_queueLock);
  return m_running ? TRUE : FALSE;
}
