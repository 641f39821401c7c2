// The redraw map of one image document: changed image rectangles in cells of 256 x 256
// pixels, sorted into visible work (pending, composed by one worker thread in the order the
// user looks at it), work no view shows (deferred) and the work a layer drag composes on the
// user-interface thread (immediate). Composed rectangles are announced to the views by the
// posted message WM_RECTCOMPOSED.
//
// Rectangles are in image coordinates: y upward, top holds the lower y. Cells are counted
// from the top edge of the image: row r covers y from height - 256 (r + 1) to height - 256 r.
//
// Threads: the user-interface thread and at most one worker. The worker event is the token
// (signalled: no worker runs). Locks in this order: the window lock (current view, view
// list, stop and abandon flags), then the queue lock (the three lists and the current cell),
// then a view's own lock (taken by the view inside MapClientPointToImage and
// MapClientRectToImage). Composing takes the document's layer lock, outside the map's locks.
#pragma once

#include <windows.h>

#include <list>
#include <vector>

// Posted to a view window when a rectangle is composed: wParam left | top << 16, lParam
// right | bottom << 16 (image pixels).
#define WM_RECTCOMPOSED 0x0BB7
// The main frame's command that refreshes the Navigator.
#define ID_UPDATE_NAVIGATOR 32935

// What the map asks of a view of the document. A view joins the map (AddView) only when it
// can map points, and leaves it (RemoveView) before it is destroyed.
class CMapRectView {
 public:
  virtual ~CMapRectView() {}
  // The view's window, or null.
  virtual HWND MapWindow() const = 0;
  // Under the view's own lock, through its draw-context transform: a client rectangle to an
  // image rectangle (rectangle mode), a client point to an image point (point mode).
  virtual RECT MapClientRectToImage(const RECT &client) = 0;
  virtual POINT MapClientPointToImage(POINT client) = 0;
  // The handler of WM_RECTCOMPOSED; a layer drag's immediate composing calls it directly.
  virtual LRESULT OnRectComposed(WPARAM wParam, LPARAM lParam) = 0;
};

// What the map asks of its document.
class CMapRectDoc {
 public:
  virtual ~CMapRectDoc() {}
  // The layers manager composes the rectangle (it takes the document's lock itself). FALSE
  // when memory ran out: the rectangle is composed again later.
  virtual BOOL MapCompose(const RECT &rc) = 0;
  // lParam of "WM_YPDATELAYERINPALETTE": the active layer.
  virtual LPARAM MapActiveLayer() = 0;
  // The main frame window, or null.
  virtual HWND MapMainFrame() = 0;
  // The end of a composition (the document posts its image-changed notice when it marked one).
  virtual void MapCompositionDone() = 0;
};

class CMapRect {
 public:
  struct Cell {
    int index;
    RECT rc;
  };

  explicit CMapRect(CMapRectDoc *doc = nullptr);
  // Stops the worker and waits for it before anything is freed.
  virtual ~CMapRect();
  CMapRect(const CMapRect &) = delete;
  CMapRect &operator=(const CMapRect &) = delete;

  void SetDocument(CMapRectDoc *doc);

  // ---- the document
  // Stores the size, recounts the cells and empties pending and deferred; the previous size.
  SIZE SetImageSize(int width, int height);
  // Queues the rectangle (null: the whole image) and starts the worker.
  void Invalidate(const RECT *rc);
  // Returns when no worker runs; the stop and abandon flags stay set until the next start.
  void StopWorker();
  // Stop, requeue an interrupted cell, prioritize the current view, start.
  void Restart();
  // Composes every pending and deferred cell on the calling thread. 0.
  int FinishNow();
  // Whether work waits that no view shows (the worker leaves it until a view scrolls to it).
  bool HasDeferred();
  // Starts the worker when cells are pending; a running worker takes them itself.
  void StartDrawThread();
  // Announces the rectangle (null: the whole image) to the views as composed, without composing
  // it, and ends as a composition ends; for a document whose composite is current there. Each
  // view is sent the rectangle once, whole (the current view first): the picture is there
  // already, so cell by cell would only draw it again piece by piece. Does nothing and answers
  // FALSE while any work is queued or a worker runs: then the rectangle has to be queued.
  BOOL Present(const RECT *rc);

  // ---- the views
  void AddView(CMapRectView *view);
  BOOL HasView(CMapRectView *view);
  // Takes the view out (the current view too) and sorts its work for the others.
  void RemoveView(CMapRectView *view);
  void Prioritize(CMapRectView *view);
  void OnViewScrolled(CMapRectView *view);
  // Empty unless the view's window exists: its client rectangle in image coordinates.
  RECT GetVisibleImageRect(CMapRectView *view);

  // ---- the layer drag
  void InvalidateVisibleNow(const RECT *rc);
  void DrawVisibleNow();
  void InvalidateDeferredOnly(const RECT *rc);

  // ---- the cells
  int CellIndex(const RECT &rc) const;
  void SplitIntoCells(const RECT &rc, std::list<Cell> &out) const;
  // Merges a cell into a list, keeping the rectangles of one cell index apart.
  static void AddMerged(const Cell &cell, std::list<Cell> &list);
  int CellCount() const { return m_cellCount; }
  int Columns() const;
  // 1: cell rows are counted from the top edge of the image.
  int RowsFromTop() const { return m_rowsFromTop; }

  // ---- state, for the document and tests
  CMapRectView *CurrentView();
  std::vector<Cell> Pending();
  std::vector<Cell> Deferred();
  std::vector<Cell> Immediate();
  int CurrentCellIndex();
  BOOL StopRequested();
  // Whether a worker holds the token.
  BOOL WorkerRunning();

  // Packs a composed rectangle into the two message words.
  static void PackRect(const RECT &rc, WPARAM *wParam, LPARAM *lParam);

 protected:
  // Composes the rectangle and announces it (not while abandoned, unless forced). FALSE when
  // it could not be composed (memory ran out): nothing is announced and it is no current cell.
  virtual BOOL DrawCell(const RECT &rc, int unused, BOOL force);
  virtual void OnAllDrawn();

 private:
  struct ViewRect {
    CMapRectView *view;
    RECT visible;
  };
  static DWORD WINAPI ThreadStart(LPVOID self);
  void DrawThreadProc();
  void PostRectComposed(CMapRectView *view, const RECT &rc);
  // The views with their visible rectangles and the current view's (window lock, view locks).
  std::vector<ViewRect> Snapshot(RECT *current);
  // The sorting steps, under the queue lock.
  void DistributeVisible(std::list<Cell> &work, const std::vector<ViewRect> &views);
  void DeferRest(std::list<Cell> &work, const std::vector<ViewRect> &views, const RECT &current);
  void Sort(std::list<Cell> &work, const std::vector<ViewRect> &views, const RECT &current);
  void PrioritizeRange(const RECT &visible);
  void MoveCellUnderPointToFront(std::list<Cell> &list, POINT pt);
  bool InList(CMapRectView *view);
  bool WindowExists(CMapRectView *view) const;

  int m_cellW = 256, m_cellH = 256;
  int m_cellCount = 0;
  HANDLE m_event = nullptr;
  CRITICAL_SECTION m_queueLock;
  int m_stop = 0;
  int m_abandon = 0;
  Cell m_current{-1, {0, 0, 0, 0}};
  int m_width = 0, m_height = 0;
  CRITICAL_SECTION m_windowLock;
  CMapRectView *m_currentView = nullptr;
  CMapRectDoc *m_doc = nullptr;
  std::vector<CMapRectView *> m_views;
  std::list<Cell> m_pending, m_deferred, m_immediate;
  int m_rowsFromTop = 1;
  // Set while a worker owns the work: cleared by the worker, under the queue lock, when it
  // finds pending empty or ends on a stop; StartDrawThread starts a new one only when clear.
  bool m_running = false;
};
