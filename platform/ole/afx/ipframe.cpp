// The in-place frame, its resize bar, and the template server.
#include <win/afxole.h>

IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(COleResizeBar, CWnd)
IMPLEMENT_DYNAMIC(COleTemplateServer, COleObjectFactory)

// ---- the in-place frame

BEGIN_MESSAGE_MAP(COleIPFrameWnd, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

COleIPFrameWnd::~COleIPFrameWnd() {
  if (m_pServerDoc && m_pServerDoc->m_pInPlaceFrame == this) m_pServerDoc->m_pInPlaceFrame = nullptr;
}

BOOL COleIPFrameWnd::PreCreateWindow(CREATESTRUCTA &cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // A plain child of the container's window: no caption, border or menu of its own.
  cs.style &= ~(WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU | WS_POPUP | WS_VISIBLE);
  cs.style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

int COleIPFrameWnd::OnCreate(LPCREATESTRUCT cs) { return CFrameWnd::OnCreate(cs); }

BOOL COleIPFrameWnd::OnCreateControlBars(CWnd *, CWnd *) { return TRUE; }

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd *frameWnd, CFrameWnd *docWnd) {
  return OnCreateControlBars(static_cast<CWnd *>(frameWnd), static_cast<CWnd *>(docWnd));
}

COleResizeBar *COleIPFrameWnd::GetResizeBar() const {
  return dynamic_cast<COleResizeBar *>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_RESIZE_BAR)));
}

void COleIPFrameWnd::RepositionFrame(LPCRECT posRect, LPCRECT clipRect) {
  m_rectPos = *posRect;
  m_rectClip = clipRect ? *clipRect : *posRect;
  COleResizeBar *bar = GetResizeBar();
  int border = bar && (bar->GetStyle() & WS_VISIBLE) ? COleResizeBar::kBorder : 0;
  CRect full = m_rectPos;
  full.InflateRect(border, border);
  // Only the part inside the clip rectangle shows: the frame covers that part, and its
  // contents keep their places by an offset.
  CRect shown;
  if (!::IntersectRect(&shown, &full, &m_rectClip)) shown = CRect(full.left, full.top, full.left, full.top);
  m_ptContentOffset = CPoint(full.left - shown.left, full.top - shown.top);
  m_sizeContent = full.Size();
  MoveWindow(shown.left, shown.top, shown.Width(), shown.Height(), TRUE);
  RecalcLayout();
}

void COleIPFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  // The contents: the whole object with its border, which the frame may show only part of.
  CRect client;
  GetClientRect(&client);
  CRect content = m_sizeContent.cx || m_sizeContent.cy ? CRect(m_ptContentOffset, m_sizeContent) : client;
  CRect inner = content;
  if (COleResizeBar *bar = GetResizeBar(); bar && (bar->GetStyle() & WS_VISIBLE)) {
    // The bar takes it all, under the view; its border shows around the view.
    ::SetWindowPos(bar->m_hWnd, HWND_BOTTOM, content.left, content.top, content.Width(), content.Height(),
                   SWP_NOACTIVATE);
    inner.DeflateRect(COleResizeBar::kBorder, COleResizeBar::kBorder);
  }
  if (CWnd *pane = GetDlgItem(AFX_IDW_PANE_FIRST)) {
    ::SetWindowPos(pane->m_hWnd, HWND_TOP, inner.left, inner.top, inner.Width(), inner.Height(), SWP_NOACTIVATE);
  }
}

// ---- the resize bar

BEGIN_MESSAGE_MAP(COleResizeBar, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

COleResizeBar::~COleResizeBar() = default;

BOOL COleResizeBar::Create(CWnd *parent, DWORD style, UINT id) {
  LPCSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), nullptr);
  return CreateEx(0, cls, nullptr, style | WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

CRect COleResizeBar::HandleRect(int handle) const {
  CRect c;
  GetClientRect(&c);
  const int k = kBorder;
  int xs[3] = {c.left, (c.left + c.right - k) / 2, c.right - k};
  int ys[3] = {c.top, (c.top + c.bottom - k) / 2, c.bottom - k};
  // Clockwise from the top-left: corners and the middles of the sides.
  static const int at[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  if (handle < 0 || handle > 7) return CRect();
  return CRect(xs[at[handle][0]], ys[at[handle][1]], xs[at[handle][0]] + k, ys[at[handle][1]] + k);
}

int COleResizeBar::HitTestHandles(CPoint p) const {
  for (int i = 0; i < 8; i++)
    if (HandleRect(i).PtInRect(p)) return i;
  return -1;
}

void COleResizeBar::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  const int k = kBorder;
  HBRUSH hatch = ::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
  dc.SetBkColor(RGB(255, 255, 255));
  dc.SetBkMode(OPAQUE);
  CRect bands[4] = {CRect(c.left, c.top, c.right, c.top + k), CRect(c.left, c.bottom - k, c.right, c.bottom),
                    CRect(c.left, c.top + k, c.left + k, c.bottom - k),
                    CRect(c.right - k, c.top + k, c.right, c.bottom - k)};
  for (CRect &b : bands) dc.FillRect(&b, hatch);
  ::DeleteObject(hatch);
  for (int i = 0; i < 8; i++) {
    CRect h = HandleRect(i);
    dc.FillSolidRect(&h, RGB(0, 0, 0));
  }
}

void COleResizeBar::OnLButtonDown(UINT, CPoint p) {
  int h = HitTestHandles(p);
  if (h < 0) return;
  m_nTracking = h;
  m_ptStart = p;
  ClientToScreen(&m_ptStart);
  // The bar covers the whole object with its border: that is what the drag resizes.
  CWnd *frame = GetParent();
  if (!frame) return;
  GetWindowRect(&m_rectStart);
  if (CWnd *container = frame->GetParent()) container->ScreenToClient(&m_rectStart);
  SetCapture();
}

// The object's rectangle (the container window's coordinates, without the border) the
// drag has reached at p (this bar's client coordinates).
CRect COleResizeBar::TrackedRect(CPoint p) const {
  ClientToScreen(&p);
  int dx = p.x - m_ptStart.x, dy = p.y - m_ptStart.y;
  int h = m_nTracking;
  CRect r = m_rectStart;
  if (h == 0 || h == 6 || h == 7) r.left += dx;
  if (h == 2 || h == 3 || h == 4) r.right += dx;
  if (h == 0 || h == 1 || h == 2) r.top += dy;
  if (h == 4 || h == 5 || h == 6) r.bottom += dy;
  // No smaller than the border and one pixel of object; the dragged edge stops there.
  const int least = 2 * kBorder + 1;
  if (r.Width() < least) {
    if (h == 0 || h == 6 || h == 7)
      r.left = r.right - least;
    else
      r.right = r.left + least;
  }
  if (r.Height() < least) {
    if (h == 0 || h == 1 || h == 2)
      r.top = r.bottom - least;
    else
      r.bottom = r.top + least;
  }
  r.DeflateRect(kBorder, kBorder);
  return r;
}

void COleResizeBar::OnMouseMove(UINT, CPoint p) {
  // The frame follows the drag; the container decides where it ends up.
  if (m_nTracking < 0) return;
  auto *frame = dynamic_cast<COleIPFrameWnd *>(GetParent());
  if (!frame) return;
  CRect r = TrackedRect(p);
  CRect clip = frame->m_rectClip;
  frame->RepositionFrame(&r, &clip);
}

BOOL COleResizeBar::OnSetCursor(CWnd *wnd, UINT hit, UINT msg) {
  // Over a handle, the cursor shows the way it sizes.
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  int h = m_nTracking >= 0 ? m_nTracking : HitTestHandles(CPoint(p.x, p.y));
  if (h < 0 || hit != HTCLIENT) return CWnd::OnSetCursor(wnd, hit, msg);
  static const LPCSTR shapes[8] = {IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE,
                                   IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE};
  ::SetCursor(::LoadCursorA(nullptr, shapes[h]));
  return TRUE;
}

void COleResizeBar::OnLButtonUp(UINT, CPoint p) {
  if (m_nTracking < 0) return;
  CRect r = TrackedRect(p);
  m_nTracking = -1;
  if (GetCapture() == this) ::ReleaseCapture();
  auto *frame = dynamic_cast<COleIPFrameWnd *>(GetParent());
  if (!frame) return;
  COleServerDoc *doc = frame->m_pServerDoc;
  CRect start = m_rectStart;
  start.DeflateRect(kBorder, kBorder);
  if (doc && r != start) doc->RequestPositionChange(&r);
  // Where the container put it (or left it).
  if (doc && doc->m_pInPlaceFrame == frame) {
    CRect pos = doc->m_rectPos, clip = doc->m_rectClip;
    frame->RepositionFrame(&pos, &clip);
  } else if (!doc) {
    CRect clip = frame->m_rectClip;
    frame->RepositionFrame(&r, &clip);
  }
}

// ---- the template server

COleTemplateServer::COleTemplateServer() : COleObjectFactory(CLSID_NULL, nullptr, FALSE, nullptr) {}

void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate *tmpl, BOOL multiInstance) {
  m_clsid = clsid;
  m_pDocTemplate = tmpl;
  m_bMultiInstance = multiInstance;
}

void COleTemplateServer::UpdateRegistry(int, LPCSTR *, LPCSTR *) {}

CCmdTarget *COleTemplateServer::OnCreateObject() {
  if (!m_pDocTemplate) return nullptr;
  // A new document of the template, not shown: the container shows it through a verb.
  CDocument *doc = m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
  if (!doc) return nullptr;
  auto *server = dynamic_cast<COleServerDoc *>(doc);
  if (!server) {
    doc->OnCloseDocument();
    return nullptr;
  }
  server->m_pFactory = this;
  server->m_bEmbedded = TRUE;
  return server;
}
