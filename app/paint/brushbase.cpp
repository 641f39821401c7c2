// The brush base: the stroke pipeline (press, moves, release), dab placement with its
// spacing, the undo step of a stroke, the temporary stroke layer above the target and its
// merge, the selection as a smooth mask, pen pressure on the width, and the autoscroll timer.
#include "brush.h"

#include <climits>
#include <cstring>

#include <fraglib.h>
#include <smoothedge.h>
#include <hostapi.h>
#include <hostsel.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include "paintattr.h"

using ZkWA2000::WA;

// ---- the application's side ----------------------------------------------------------------

int CPaintHost::GetTabletPressure(int *num, int *den) {
  // Without a tablet the answer is full pressure and a width ratio of 1/1, the same values
  // brush::GetPressure gives when pressure is switched off.
  if (num) *num = 1;
  if (den) *den = 1;
  return 255;
}

ZkWA2000::WA *CPaintHost::LoadImageFromProgramDir(const char *name) { return ::LoadImageFromProgramDir(name); }

CLvex40View *CPaintHost::GetViewOfImageWnd(HWND w) {
  if (!w || !::IsWindow(w)) return nullptr;
  // FromHandlePermanent finds only windows that already have a lasting MFC object and makes no
  // temporary wrapper. A window of another class fails the cast, and the result is null as well.
  return dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(w));
}

void CPaintHost::RefreshLayerInPalette(CLayer *layer) { DocHost()->RefreshLayerRow(layer); }

namespace {
CPaintHost g_plainPaintHost;
CPaintHost *g_paintHost = nullptr;
}  // namespace

// The result is never null: with no host set, or after SetPaintHost(nullptr), the plain host
// answers. The host is not owned, so whoever sets it must keep it alive until it is replaced.
CPaintHost *PaintHost() { return g_paintHost ? g_paintHost : &g_plainPaintHost; }
void SetPaintHost(CPaintHost *host) { g_paintHost = host; }

const char *PaintText(UINT id) {
  switch (id) {
    case 168: return "Paint";
    case 69: return "Line";
    case 169: return "Curve";
    case 173: return "Rectangle";
    case 171: return "Ellipse";
    case 172: return "Polygon";
    case 10082: return "Paint tool";
    case 10137: return "Rectangle Tool";
    case 10139: return "Ellipse Tool";
    case 10140: return "Polygon Tool";
    case 129:
      return "Sorry, but images has different types.\nUse Image-Convert commands to convert images to one type.\n"
             "(Truecolor prefered)";
    case 10134: return "You must specify a clone source by clicking on the image with the shift key down!";
    case 10135: return "Clone Tool";
    case 10136: return "Sorry, but images has different palettes.\nUse Image-Convert to truecolor command.";
    case 10141: return "Line Tool";
    case 10148: return "Last action";
    case 10143: return "Water Brush Tool";
    case 10144:
      return "Sorry, but this tool can't work with paletted images.\nUse Image-Convert commands to convert images to "
             "greyscale or truecolor type.\n(Truecolor prefered)";
    case 10153: return "Erase Brush Tool";
    case 10332: return "Stamp Brush Tool";
    case 10373: return "Can't find any Stamp Brush (*.lvd file) in Brush subfolder!";
    case 10214: return "Clear";
    case 10450: return "Layer has no mask. Add mask to perform this action!";
    case 10142: return "Curve Tool";
    case 10145: return "Aero Brush Tool";
    case 10155: return "Unable to resize layer '%s'. Not enough memory available !";
    case 10429: return "Erase";
    case 10449: return "Layer transparency is locked. Unlock it to perform this action!";
    case 10999: return "Not enough memory to paint. The stroke was not recorded.";
    default: return "";
  }
}

// ---- brush ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(brush, CObject)

brush::brush() {
  InitLayerOptions(&m_layerOptions);
  // These are starting values; BeginPaint overwrites them with the options of the active layer.
  m_layerOptions.rect = RECT{0, 0, 1000, 1000};
  m_layerOptions.visible = TRUE;
  m_hLockedCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x117));
  m_hPrevCursor = ::GetCursor();
}

brush::~brush() {
  // EndPaint comes first because it may still pass a waiting rectangle to the document through
  // m_pView.
  EndPaint();
  ReleaseMask();
  // The pixel access goes before the image it looks into. ReleaseMask and ReleaseStrokePlanes keep
  // the same order.
  m_pixPaper = nullptr;
  if (m_pPaperWA) m_pPaperWA->Release();
  m_pPaperWA = nullptr;
  delete[] m_pShapeMask;
  m_pShapeMask = nullptr;
  if (m_pStrokeLayer) m_pStrokeLayer->Release();
  m_pStrokeLayer = nullptr;
}

// A new tool brings the attributes window to the front when it shows.
int brush::ShowOptions() {
  HWND w = PaintAttributesWindowHandle();
  if (w && ::IsWindowVisible(w)) ::SetActiveWindow(w);
  return 1;
}

HCURSOR brush::GetCursor() { return m_bLocked ? m_hLockedCursor : m_hCursor; }

namespace {
// Brushes paint grey and colour pictures only (8- and 16-bit grey, 24- and 48-bit colour): a
// paletted or 1-bit one takes no stroke. The toolbox greys its tools for such a picture, but the
// tool chosen before stays the current one.
bool TakesStrokes(CLvex40Doc *doc) {
  WA *wa = doc ? doc->GetEditReadWA() : nullptr;
  const int type = wa ? wa->GetType() : 0;
  if (wa) wa->Release();
  // These are type codes and not bit depths: 16 is the format with three bytes per pixel that
  // PaintDab writes with a step of 3. No document or no image gives 0, so the answer is no.
  return type == 8 || type == 16 || type == 32 || type == 64;
}
}  // namespace

void brush::OnActivateView(CLvex40View *view) {
  // This flag chooses the cursor in GetCursor. BeginPaint tests the layer and the picture type
  // again for itself when a stroke starts.
  m_bLocked = 0;
  if (!view || !view->Doc()) return;
  CLayer *l = view->Doc()->GetActiveLayer();
  if ((l && !l->IsEditable()) || !TakesStrokes(view->Doc())) m_bLocked = 1;
}

void brush::DrawOverlay(CLvex40View *, HDC) {}

CLvex40Doc *brush::Document() const { return m_pView ? m_pView->Doc() : nullptr; }

void brush::WindowToImage(POINT *pt) const {
  if (m_pView && pt) *pt = m_pView->ClientToImage(*pt);
}

void brush::OnLButtonDown(UINT flags, int x, int y) {
  m_bPressureStale = 1;
  // The chosen width is kept here because ApplyPressureSize overwrites m_nSize, scaling from this
  // value; OnLButtonUp puts it back.
  m_nBaseSize = m_nSize;
  if (m_bPainting || !ApplyPressureSize()) return;
  m_crFore = PaintHost()->ForegroundColor();
  m_crBack = PaintHost()->BackgroundColor();
  // BeginPaint finds the view and the layer and takes their images; Prepare then sets the dab size
  // that the spacing below is worked out from.
  if (!BeginPaint()) return;
  if (!Prepare()) return;
  if (!(flags & MK_LBUTTON)) return;
  m_bPainting = 1;
  ::SetCapture(m_pView->m_hWnd);
  POINT p{x, y};
  WindowToImage(&p);
  m_ptLast = p;
  // The spacing is kept as a squared distance, which saves a square root per point. A dab of 100 x
  // 100 with m_nSpacing 10 gives 20000 / 10 / 10 = 200, so dabs lie at least about 14.1 pixels
  // apart.
  m_nMinDist2 = (m_nDabW * m_nDabW + m_nDabH * m_nDabH) / m_nSpacing / m_nSpacing;
  if (m_nMinDist2 < 0) m_nMinDist2 = 0;
  if (m_bDabAtPress) PlaceFirstDab(p.x, p.y);
  // The first dab can run out of memory and end the stroke, which clears m_bPainting and m_pView,
  // so both are tested again before the timer starts.
  if (m_bPainting && m_pView) g_brushAutoScroll.StartTimer(m_pView->m_hWnd, this);
}

namespace {
// LineDDA calls this for the points along the line, and PlaceDab drops those too near the last
// dab.
void CALLBACK BrushDdaStep(int x, int y, LPARAM data) { reinterpret_cast<brush *>(data)->PlaceDab(x, y, 1); }
}  // namespace

void brush::OnMouseMove(UINT flags, int x, int y) {
  m_bPressureStale = 1;
  if (!(flags & MK_LBUTTON) || !m_bPainting) return;
  if (!ApplyPressureSize()) return;
  POINT p{x, y};
  WindowToImage(&p);
  ::LineDDA(m_ptLast.x, m_ptLast.y, p.x, p.y, BrushDdaStep, reinterpret_cast<LPARAM>(this));
  // LineDDA leaves out the end point. The next move starts from it, so it is still visited, and
  // not twice.
  m_ptLast = p;
}

void brush::OnLButtonUp(UINT, int, int) {
  if (m_bPainting) {
    g_brushAutoScroll.StopTimer();
    CommitStroke();
  }
  // Pressure may have changed the width during the stroke. The chosen one comes back, and
  // UpdateSize works out the dab size and spacing from it and marks the masks stale.
  if (m_nBaseSize != m_nSize) {
    m_nSize = m_nBaseSize;
    UpdateSize(1);
  }
  ::ReleaseCapture();
}

void brush::OnLButtonDblClk(UINT, int, int) {}
void brush::OnKeyDown(UINT, UINT) {}
void brush::OnKeyUp(UINT, UINT) {}

int brush::SetSize(int width, const BRUSHEDGE *edge) {
  // Both edge tables hold zeros, so a null edge gives an edge width of 0 whichever way it is
  // measured.
  BRUSHEDGE none = {0, 1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  if (!edge) edge = &none;
  int level = edge->level < 0 ? 0 : (edge->level > 3 ? 3 : edge->level);
  if (width < 0) width = 0;
  // the width as an int: 200 percent of a wide brush does not wrap
  int e = edge->inPixels ? int(edge->pixels[level]) : int(static_cast<long long>(width) * edge->percents[level] / 100);
  // A width of 80 with an edge of 25 percent gives e = 20 and, in Prepare, a dab of 100. When
  // nothing differs, the masks are not marked stale and need not be built again.
  if (width == m_nSize && edge->random == m_bEdgeRandom && e == m_nEdge) return e;
  m_bMasksStale = 1;
  m_nSize = width;
  m_nEdge = e;
  m_bEdgeRandom = edge->random;
  return e;
}

// Percent becomes 0 to 255, rounded down: 100 gives 255 and 50 gives 127.
void brush::SetOpacity(int percent) { m_nOpacity = percent * 255 / 100; }

void brush::SetShape(int index, const char *name) {
  m_nShape = index;
  // Shapes from 6 up are the ones known by name, matching the numbers CPaintAttributes gives its
  // list. For lower numbers m_strShape keeps its old value.
  if (index >= 6) m_strShape = name ? name : "";
  m_bMasksStale = 1;
}

void brush::SetPaper(int index, const char *name) {
  m_nPaper = index;
  m_strPaper = name ? name : "";
  m_bPaperStale = 1;
}

void brush::SetMode(int mode) { m_nMode = mode; }
int brush::GetMode() { return m_nMode; }
int brush::LoadShape(const char *) { return 0; }
int brush::LoadPaper(const char *) { return 0; }

int brush::Prepare() {
  m_nDabW = m_nDabH = m_nSize + m_nEdge;
  // This makes the next PlaceDab skip the spacing test and record the undo step.
  m_bFirstDab = 1;
  return 1;
}

int brush::PaintDab(int left, int top, int right, int bottom) {
  // The base brush fills with the background colour and makes no stroke layer itself; without one
  // there is nothing to write to, and the dab still counts as done.
  if (!m_pStrokeLayer || !m_pixStroke || !m_pStrokeWA) return 1;
  const RECT &L = m_layerOptions.rect;
  RECT d{left, top, right, bottom}, a;
  // The dab is clipped to the target layer and then to the stroke layer, because the loop uses
  // both origins: the selection mask is read relative to L and the pixels are written relative to
  // S.
  if (!IntersectImageRect(&a, d, L)) return 1;
  const RECT S = m_pStrokeLayer->Rect();
  if (!IntersectImageRect(&a, a, S)) return 1;
  const int step = m_pStrokeWA->GetType() == 16 ? 3 : 1;
  if (m_pStrokeWA->GetType() != 16 && m_pStrokeWA->GetType() != 8) return 1;
  // Three-byte pixels are stored as blue, green, red, the reverse of the order in a COLORREF.
  const BYTE col[3] = {GetBValue(m_crBack), GetGValue(m_crBack), GetRValue(m_crBack)};
  for (int y = a.top; y < a.bottom; ++y) {
    BYTE *row = m_pixStroke->GetWriteRow(y - S.top);
    for (int x = a.left; x < a.right; ++x) {
      int c = GetMaskValueXY(x - L.left, y - L.top);
      BYTE *p = row + size_t(x - S.left) * step;
      for (int k = 0; k < step; ++k) {
        BYTE v = step == 1 ? col[0] : col[k];
        // A mask value of 51 is a fifth of 255: a pixel of 200 and a colour of 100 give (200 * 204
        // + 51 * 100) / 255 = 180. A mask value of 0 leaves the pixel as it was.
        p[k] = c == 255 ? v : BYTE((p[k] * (255 - c) + c * v) / 255);
      }
    }
  }
  return 1;
}

void brush::CommitStroke() {
  if (m_pView) {
    if (CLvex40Doc *doc = Document()) PaintHost()->RefreshLayerInPalette(doc->GetActiveLayer());
    // Posted and not sent: the command waits in the queue while the merge below runs.
    if (HWND main = DocHost()->MainWindow()) ::PostMessageA(main, WM_COMMAND, ID_REFRESH_DOCVIEWERS, 0);
    LVPreview_InvalidateImageData();
  }
  m_bPainting = 0;
  // The order matters: the waiting rectangle and the merge both need m_pView, and the merge needs
  // m_pLayer too, while EndPaint clears both.
  FlushViewUpdate();
  MergeStrokeLayer(m_pView, m_pLayer, 0);
  EndPaint();
}

// The base brush stays inside its layer. A class that returns nonzero here must also enlarge the
// layer in GrowLayer, whose result of 0 makes MergeStrokeLayer drop the stroke.
int brush::CanGrowLayer() { return 0; }
int brush::GrowLayer(int, int, int, int) { return 1; }
void brush::HideFeedback() {}

int brush::BeginPaint() {
  // Whatever an earlier stroke still holds is let go first. Once m_pView is set, the failing paths
  // below call EndPaint too, so no image reference is left behind.
  EndPaint();
  HWND w = DocHost()->ActiveImageWindow();
  if (!w) w = ViewHost()->ActiveImageWindow();
  CLvex40View *view = PaintHost()->GetViewOfImageWnd(w);
  if (!view || !view->Doc()) return 0;
  CLvex40Doc *doc = view->Doc();
  CLayer *layer = doc->GetActiveLayer();
  if (!layer || !layer->IsEditable() || !TakesStrokes(doc)) return 0;
  m_pView = view;
  m_pLayer = layer;
  m_layerOptions = layer->GetOptions();
  // the document's mask mode edits the active layer's mask
  if (doc->EditMode() == 2) m_layerOptions.maskEditing = TRUE;
  // A stroke may reach past the layer only if the class can grow layers, transparency is not
  // locked, the mask is not being edited and the layer is visible.
  m_bConfined = (CanGrowLayer() && !m_layerOptions.transparencyLock && !m_layerOptions.maskEditing &&
                 m_layerOptions.visible)
                    ? 0
                    : 1;
  if (m_layerOptions.maskEditing && m_layerOptions.transparencyLock) {
    DocHost()->ShowMessageBox(PaintText(10449), nullptr, MB_OK);
    EndPaint();
    return 0;
  }
  // The selection fragment is deleted here once PrepareMask has made its own mask from it. With no
  // selection the call with null clears the mask of the last stroke, so GetMaskValueXY answers 255
  // throughout.
  if (FRAGMENT *f = doc->GetSelection()) {
    PrepareMask(f, view);
    DeleteFragment(f);
  } else {
    PrepareMask(nullptr, view);
  }
  m_pEditWA = doc->GetEditReadWA();
  if (!m_pEditWA) {
    EndPaint();
    return 0;
  }
  if (m_layerOptions.hasMask) {
    // A layer that claims a mask but gives none takes no stroke.
    m_pLayerMaskWA = layer->GetMask();
    if (!m_pLayerMaskWA) {
      EndPaint();
      return 0;
    }
  }
  m_pixEdit = m_pEditWA->GetAccess();
  if (!m_pixEdit) {
    EndPaint();
    return 0;
  }
  if (m_pLayerMaskWA) {
    m_pixLayerMask = m_pLayerMaskWA->GetAccess();
    if (!m_pixLayerMask) {
      EndPaint();
      return 0;
    }
  }
  m_nEditW = m_pEditWA->GetW();
  m_nEditH = m_pEditWA->GetH();
  // The document counts as modified from here on, before a dab is placed.
  doc->SetModifiedFlag(TRUE);
  return 1;
}

void brush::ReleaseStrokePlanes() {
  m_pixStroke = nullptr;
  m_pixStrokeAlpha = nullptr;
  m_pixStrokeExtra = nullptr;
  for (WA **w : {&m_pStrokeWA, &m_pStrokeAlphaWA, &m_pStrokeExtraWA}) {
    if (*w) (*w)->Release();
    *w = nullptr;
  }
}

void brush::EndPaint() {
  // The flush must come before m_pView is cleared, since it finds the document through it. The
  // stroke layer is not dropped here: DropStrokeLayer needs m_pView to take it out of the
  // document, so it has to run before this.
  FlushViewUpdate();
  m_pixEdit = nullptr;
  m_pixLayerMask = nullptr;
  for (WA **w : {&m_pEditWA, &m_pLayerMaskWA}) {
    if (*w) (*w)->Release();
    *w = nullptr;
  }
  ReleaseStrokePlanes();
  m_pView = nullptr;
  m_pLayer = nullptr;
}

// The dab's rectangle joins the ones waiting to be composed: overlapping dabs are composed
// once. A rectangle whose bounds with the waiting ones would hold more than twice their
// areas has those composed first, so a diagonal stroke composes no large empty corners.
void brush::UpdateView(const RECT *rc) {
  ++m_nUpdates;
  if (!rc) {
    FlushViewUpdate();
    if (CLvex40Doc *doc = Document()) doc->InvalidateImageRect(nullptr, 0, 1);
  } else if (rc->right > rc->left && rc->bottom > rc->top) {
    const long long area = static_cast<long long>(rc->right - rc->left) * (rc->bottom - rc->top);
    if (m_nPendingArea) {
      RECT u;
      UnionRect(&u, &m_rcPendingView, rc);
      // Two 100 x 100 dabs 15 pixels apart both ways have bounds of 115 x 115 = 13225, below 2 *
      // 20000, and are joined. At 300 pixels apart the bounds are 160000, so the waiting one is
      // composed first. m_nPendingArea adds up whole areas, overlaps included, and a nonzero value
      // is the sign that something waits.
      if (static_cast<long long>(u.right - u.left) * (u.bottom - u.top) > 2 * (m_nPendingArea + area)) {
        FlushViewUpdate();
        m_rcPendingView = *rc;
      } else {
        m_rcPendingView = u;
      }
    } else {
      m_rcPendingView = *rc;
    }
    m_nPendingArea += area;
  }
  // After m_nUpdateBatch calls the window is painted at once instead of when the message queue is
  // empty, so a long run of dabs shows while it is drawn.
  if (m_nUpdates >= m_nUpdateBatch) {
    FlushViewUpdate();
    if (m_pView) ::UpdateWindow(m_pView->m_hWnd);
    m_nUpdates = 0;
  }
}

void brush::FlushViewUpdate() {
  if (!m_nPendingArea) return;
  const RECT r = m_rcPendingView;
  // The waiting state is cleared before the document is called, so a flush nested in that call
  // finds nothing to do.
  m_nPendingArea = 0;
  m_rcPendingView = RECT{0, 0, 0, 0};
  if (CLvex40Doc *doc = Document()) doc->InvalidateImageRect(&r, 0, 1);
}

int brush::GetMaskValue(POINT pt) { return GetMaskValueXY(pt.x, pt.y); }

int brush::GetMaskValueXY(int x, int y) {
  // 255 means fully selected, and it is also the answer when there is no usable mask.
  if (!m_pSelMask || !m_pSelMaskWA || !m_pixSelMask) return 255;
  RECT r = m_rcSelMask;
  // x and y count from the layer's corner while the mask rectangle is in image coordinates. With
  // the layer at 50 and the selection at 80, r.left is 30, and x = 35 reads column 5 of the mask.
  OffsetRect(&r, -m_layerOptions.rect.left, -m_layerOptions.rect.top);
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
    int mx = x - r.left, my = y - r.top;
    // If the rectangle is larger than the mask image, points past the image count as outside the
    // selection.
    if (mx >= m_pSelMaskWA->GetW() || my >= m_pSelMaskWA->GetH()) return m_bSelInverted ? 255 : 0;
    int v = m_pixSelMask->GetReadRow(my)[mx];
    return m_bSelInverted ? 255 - v : v;
  }
  return m_bSelInverted ? 255 : 0;
}

void brush::ReleaseMask() {
  m_pixSelMask = nullptr;
  if (m_pSelMaskWA) m_pSelMaskWA->Release();
  m_pSelMaskWA = nullptr;
  if (m_pSelMask) DeleteFragment(m_pSelMask);
  m_pSelMask = nullptr;
  m_rcSelMask = RECT{0, 0, 0, 0};
  m_bSelInverted = 0;
}

void brush::PrepareMask(FRAGMENT *fragment, CLvex40View *view) {
  ReleaseMask();
  if (!fragment || !view) return;
  m_pSelMask = GetSmoothMask(fragment);
  LVRECT r = {};
  if (m_pSelMask)
    GetMaskRect(m_pSelMask, &r);
  else
    GetFragmentBoundRect(fragment, &r);
  // LVRECT holds a width and a height; RECT needs right and bottom edges, which are exclusive.
  m_rcSelMask = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  m_bSelInverted = IsFrgInverted(fragment) > 0 ? 1 : 0;
  if (m_pSelMask) {
    m_pSelMaskWA = GetMaskWA(m_pSelMask);
    if (m_pSelMaskWA) m_pixSelMask = m_pSelMaskWA->GetAccess();
  }
}

int brush::IsModeAllowed() { return (m_nMode >= 3 && m_nMode <= 6) ? 0 : 1; }

int brush::UpdateSize(int) {
  m_nDabW = m_nDabH = m_nSize + m_nEdge;
  // This is the spacing formula of OnLButtonDown for a square dab, worked out in 64 bits. A dab
  // 100000 wide gives 20000000000 before the divisions, beyond an int, though with m_nSpacing 10
  // the result of 200000000 fits.
  long long d = static_cast<long long>(m_nDabW) * m_nDabW * 2 / m_nSpacing / m_nSpacing;
  m_nMinDist2 = d < 0 ? 0 : (d > INT_MAX ? INT_MAX : int(d));
  m_bMasksStale = 1;
  return 1;
}

int brush::HitTest(int x, int y) {
  const RECT &r = m_layerOptions.rect;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int brush::HitTestWindowPoint(int x, int y) {
  POINT p{x, y};
  WindowToImage(&p);
  return HitTest(p.x, p.y);
}

// ---- dabs ----------------------------------------------------------------------------------

void brush::PlaceDab(int x, int y, int update) {
  m_ptCur = POINT{x, y};
  if (!m_bFirstDab) {
    long long dx = x - m_ptLastDab.x, dy = y - m_ptLastDab.y;
    // The distance is taken from the last dab placed, not from the last point seen. With a minimum
    // of 200, a step of 14 pixels (196) is skipped and one of 15 (225) is painted.
    if (dx * dx + dy * dy < m_nMinDist2) return;
  }
  m_rcDab.left = x - m_nDabW / 2;
  m_rcDab.top = y - m_nDabH / 2;
  m_rcDab.right = m_rcDab.left + m_nDabW;
  m_rcDab.bottom = m_rcDab.top + m_nDabH;
  const int first = m_bFirstDab;
  CLvex40Doc *doc = Document();
  if (first && doc) {
    // The undo step is recorded before the first dab changes anything. On failure m_bFirstDab
    // stays set, so the next point tries again.
    if (!doc->CreateBackup(PaintText(m_nUndoNameID))) {
      // no step could be recorded: nothing is painted
      return;
    }
  }
  // Cleared before each dab that is painted, so that the test below speaks of this dab alone.
  m_bOutOfMemory = 0;
  PaintDab(m_rcDab.left, m_rcDab.top, m_rcDab.right, m_rcDab.bottom);
  if (first && m_bOutOfMemory && !m_pStrokeLayer && doc) {
    // The first dab left nothing to merge: the step it recorded is empty. Drop it, and let
    // the next dab record the step again.
    doc->RevertLastBackup();
    if (m_bOutOfMemory) {
      DocHost()->ShowMessageBox(PaintText(10999), nullptr, MB_OK | MB_ICONEXCLAMATION);
      // The stroke ends without CommitStroke, as there is no stroke layer to merge. With
      // m_bPainting cleared, later moves and the release of the button leave it alone.
      m_bPainting = 0;
      g_brushAutoScroll.StopTimer();
      ::ReleaseCapture();
      EndPaint();
      return;
    }
    m_ptLastDab = m_ptCur;
    return;
  }
  if (update) UpdateView(&m_rcDab);
  m_ptLastDab = m_ptCur;
  m_bFirstDab = 0;
}

void brush::PlaceFirstDab(int x, int y) { PlaceDab(x, y, 1); }

// ---- the stroke layer ----------------------------------------------------------------------

namespace {
// Both give a multiple of 128 at or beyond v: 200 becomes 0 downwards and 256 upwards, and -5
// becomes -128 downwards. Growing in such steps saves a new size for each dab that crosses the
// edge.
int BrushGrowDown(int v) { return (v - 127) / 128 * 128; }
int BrushGrowUp(int v) { return (v + 127) / 128 * 128; }
}  // namespace

int brush::PrepareStrokeLayer(const RECT &dab, int force) {
  CLvex40Doc *doc = Document();
  if (!m_pView || !m_pLayer || !doc || !doc->Layers()) return 0;
  if (dab.right <= dab.left || dab.bottom <= dab.top) return 0;
  if (!m_pStrokeLayer) m_strokeParts.clear();
  // The rectangle is noted even when the layer needs no change, because MergeStrokeLayer composes
  // just the rows these rectangles cover. Paint outside them could be left out of the merge.
  m_strokeParts.push_back(dab);
  RECT r = dab;
  if (m_pStrokeLayer) {
    r = m_pStrokeLayer->Rect();
    // Usual case: the dab lies inside the layer and the pixels are at hand. If an earlier call
    // failed and released the planes, m_pixStroke is null and the code below fetches them again.
    if (dab.left >= r.left && dab.top >= r.top && dab.right <= r.right && dab.bottom <= r.bottom && m_pixStroke)
      return 1;
    if (dab.left < r.left) r.left = BrushGrowDown(dab.left);
    if (dab.top < r.top) r.top = BrushGrowDown(dab.top);
    // Only the sides the dab crosses move. A layer ending at 200 and a dab ending at 210 give a
    // new right edge of 256.
    if (dab.right > r.right) r.right = BrushGrowUp(dab.right);
    if (dab.bottom > r.bottom) r.bottom = BrushGrowUp(dab.bottom);
  }
  RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  if (!IntersectImageRect(&r, r, image)) return 0;
  // A dab over the edge of the image can be clipped back to the bounds the layer already has; then
  // there is nothing to grow.
  if (m_pStrokeLayer && EqualRect(&r, &m_pStrokeLayer->Rect()) && m_pixStroke) return 1;
  const int maskStroke = m_layerOptions.maskEditing ? 1 : 0;
  // A stroke on a mask is kept in one byte per pixel; any other takes the pixel type of the target
  // layer.
  const int type = maskStroke ? 8 : m_pLayer->PixelType();
  if (!IntersectImageRect(&r, r, m_layerOptions.rect)) return 0;
  DocHost()->WaitCursor(TRUE);
  if (!m_pStrokeLayer) {
    STROKELAYER s{type, r, m_nOpacity, m_bConfined ? TRUE : FALSE, maskStroke ? TRUE : FALSE, m_nMode};
    CLayer *l = CreateStrokeLayer(&s);
    if (!l) {
      // PlaceDab looks at this flag after PaintDab to tell a lack of memory from a dab that had
      // nothing to paint.
      m_bOutOfMemory = 1;
      DocHost()->WaitCursor(FALSE);
      return 0;
    }
    if ((m_pSelMask || m_pPaperWA || force) && l->AddCoveragePlane(FALSE) != LAYER_OK) {
      l->Release();
      m_bOutOfMemory = 1;
      DocHost()->WaitCursor(FALSE);
      return 0;
    }
    if (!doc->Layers()->InsertLayerAbove(m_pLayer, l)) {
      l->Release();
      m_bOutOfMemory = 1;
      DocHost()->WaitCursor(FALSE);
      return 0;
    }
    l->AddRef();  // the stack holds one count, the brush another
    m_pStrokeLayer = l;
  } else {
    // the stroke layer is in the stack: it grows under the layers' lock, since the redraw
    // worker may be composing it
    doc->LockLayers();
    const int grown = m_pStrokeLayer->SetBounds(r);
    doc->UnlockLayers();
    if (!grown) {
      m_bOutOfMemory = 1;
      DocHost()->WaitCursor(FALSE);
      // The layer stays with the paint it already holds, so the merge can still use it. The null
      // m_pixStroke makes the base PaintDab do nothing and the next call here try again.
      ReleaseStrokePlanes();
      return 0;
    }
  }
  DocHost()->WaitCursor(FALSE);
  // The planes are fetched afresh after the layer was made or resized, since the images held
  // before may no longer be the layer's own.
  ReleaseStrokePlanes();
  m_pStrokeWA = m_pStrokeLayer->GetImage();
  m_pStrokeAlphaWA = m_pStrokeLayer->GetMask();
  if (!m_pStrokeWA || !m_pStrokeAlphaWA) return 0;
  m_pixStroke = m_pStrokeWA->GetAccess();
  m_pixStrokeAlpha = m_pStrokeAlphaWA->GetAccess();
  if (!m_pixStroke || !m_pixStrokeAlpha) return 0;
  if ((m_pStrokeExtraWA = m_pStrokeLayer->GetCoveragePlane()) != nullptr) {
    m_pixStrokeExtra = m_pStrokeExtraWA->GetAccess();
    if (!m_pixStrokeExtra) return 0;
  }
  if (m_pEditWA) {
    m_nEditW = m_pEditWA->GetW();
    m_nEditH = m_pEditWA->GetH();
  }
  return 1;
}

void brush::DropStrokeLayer() {
  if (!m_pStrokeLayer) return;
  ReleaseStrokePlanes();
  CLvex40Doc *doc = m_pView ? m_pView->Doc() : nullptr;
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (m && m->GetLayerIndex(m_pStrokeLayer) >= 0) {
    // The bounds are read while the layer is still in the stack, for the redraw after it has gone.
    // DeleteLayer gives up the stack's count, and the Release below gives up the brush's.
    const RECT shown = m_pStrokeLayer->Rect();
    doc->LockLayers();
    m->DeleteLayer(m_pStrokeLayer);
    doc->UnlockLayers();
    // The image showed the stroke as the stroke layer composed it, over the target at the
    // brush's opacity and mode; merged (or dropped), the paint shows through the target's
    // own opacity, blend mode and mask, so the rectangle is composed again.
    doc->InvalidateImageRect(&shown, 0, 0);
  }
  m_pStrokeLayer->Release();
  m_pStrokeLayer = nullptr;
  m_strokeParts.clear();
}

namespace {
// The bands of rows of `stroke` the rectangles cover, each as wide as its rows' painted
// spans, at most 32 rows tall; the rows between them hold no paint.
std::vector<RECT> BrushPaintedBands(const RECT &stroke, const std::vector<RECT> &parts) {
  std::vector<RECT> bands;
  const int h = stroke.bottom - stroke.top;
  if (h <= 0) return bands;
  // For each row, the leftmost and rightmost column reached by a rectangle. A row whose hi is
  // still INT_MIN was not reached.
  std::vector<int> lo(size_t(h), INT_MAX), hi(size_t(h), INT_MIN);
  for (const RECT &p : parts) {
    RECT c;
    if (!IntersectImageRect(&c, p, stroke)) continue;
    for (int y = c.top; y < c.bottom; ++y) {
      const size_t k = size_t(y - stroke.top);
      if (c.left < lo[k]) lo[k] = c.left;
      if (c.right > hi[k]) hi[k] = c.right;
    }
  }
  for (int y = 0; y < h;) {
    if (hi[size_t(y)] == INT_MIN) {
      ++y;
      continue;
    }
    RECT b{lo[size_t(y)], stroke.top + y, hi[size_t(y)], 0};
    int e = y;
    // A band ends at an empty row or after 32 rows and takes the widest span of its rows. A dab
    // covering rows 0 to 99 gives bands of 32, 32, 32 and 4 rows; on a slanting stroke short bands
    // stay narrow.
    while (e < h && e - y < 32 && hi[size_t(e)] != INT_MIN) {
      if (lo[size_t(e)] < b.left) b.left = lo[size_t(e)];
      if (hi[size_t(e)] > b.right) b.right = hi[size_t(e)];
      ++e;
    }
    b.bottom = stroke.top + e;
    bands.push_back(b);
    y = e;
  }
  return bands;
}
}  // namespace

void brush::MergeStrokeLayer(CLvex40View *view, CLayer *target, int discard) {
  if (!m_pStrokeLayer || !view || !target) return;
  if (discard) {
    DropStrokeLayer();
    return;
  }
  RECT t = target->Rect(), s = m_pStrokeLayer->Rect(), u;
  UnionRect(&u, &t, &s);
  if (IsRectEmpty(&u)) {
    DropStrokeLayer();
    return;
  }
  // The target has to be enlarged before composing, or paint beyond its edge would have no pixels
  // to go to. If that fails, the whole stroke is dropped.
  if ((u.right - u.left != t.right - t.left || u.bottom - u.top != t.bottom - t.top) && CanGrowLayer()) {
    if (!GrowLayer(u.left, u.top, u.right, u.bottom)) {
      DropStrokeLayer();
      return;
    }
  }
  CLvex40Doc *doc = view->Doc();
  const BOOL maskEdit = m_layerOptions.maskEditing;
  BOOL keep = FALSE;
  // Read now, because clipping may be switched off below and the stroke layer is gone by the time
  // the value is used.
  const BOOL wasClipping = m_pStrokeLayer->Clipping();
  ReleaseStrokePlanes();
  // The lock is held over the composing, since the redraw worker may be reading the same layers.
  // It is released before DropStrokeLayer, which takes it again itself.
  if (doc) doc->LockLayers();
  if (m_bConfined || maskEdit) {
    target->ReleaseImages();
    m_pStrokeLayer->SetClipping(FALSE);
    keep = TRUE;
  }
  LAYEROPTIONS o = m_pStrokeLayer->GetOptions();
  // The mode used is the brush's mode at the time of the merge, whatever the stroke layer was
  // created with. The other options are read and written back as they are.
  o.blendMode = m_nMode;
  m_pStrokeLayer->SetOptions(&o);
  // A stroke layer that composes its pixels the plain way adds nothing where it holds no
  // paint: only the bands of rows its dabs reached are composed, so the rows between them
  // are neither read nor written (nor copied away from the undo step sharing them).
  if (m_pStrokeLayer->SpecialCompositing() || m_strokeParts.empty()) {
    target->ComposeLayer(m_pStrokeLayer, maskEdit, keep, TRUE, TRUE);
  } else {
    for (const RECT &b : BrushPaintedBands(m_pStrokeLayer->Rect(), m_strokeParts))
      target->ComposeLayer(m_pStrokeLayer, maskEdit, keep, TRUE, TRUE, &b);
  }
  if (doc) doc->UnlockLayers();
  DropStrokeLayer();
  if (wasClipping && !target->Clipping()) target->SetBlendCallback(target->GetBlendMode());
}

// ---- pressure ------------------------------------------------------------------------------

int brush::GetPressure(int *num, int *den) {
  if (!m_bUsePressure) {
    if (num) *num = 1;
    if (den) *den = 1;
    return 255;
  }
  // The mouse handlers set this flag and ApplyPressureSize clears it after its reading, so the
  // dabs of one mouse message share one pressure value.
  if (m_bPressureStale) {
    int n = 1, d = 1;
    m_nPressure = PaintHost()->GetTabletPressure(&n, &d);
    if (m_nPressure < 0) m_nPressure = 0;
    if (m_nPressure > 255) m_nPressure = 255;
    m_nPressureNum = n < 0 ? 0 : n;
    m_nPressureDen = d <= 0 ? 1 : d;  // a denominator of 0 counts as 1
  }
  if (num) *num = m_nPressureNum;
  if (den) *den = m_nPressureDen;
  return m_nPressure;
}

int brush::ApplyPressureSize() {
  if (!m_bUsePressure) return 1;
  GetPressure(nullptr, nullptr);
  unsigned den = m_nPressureDen ? unsigned(m_nPressureDen) : 1u;
  // The width is scaled from the chosen size and not from the current one, so repeated moves don't
  // shrink it further: 80 at 3/4 gives 60 each time. The product is formed in 64 bits and capped
  // at the largest int.
  unsigned long long v = static_cast<unsigned long long>(unsigned(m_nBaseSize)) * unsigned(m_nPressureNum) / den;
  m_nSize = v > 0x7FFFFFFF ? 0x7FFFFFFF : int(v);
  m_bPressureStale = 0;
  if (m_nSize != m_nBaseSize) return UpdateSize(0);
  return 1;
}

// ---- autoscroll ----------------------------------------------------------------------------

BrushAutoScroll g_brushAutoScroll;

namespace {
// The system's timer callback gets an id and no object pointer, so this map leads from the id back
// to the object.
std::map<UINT_PTR, CAutoScroll *> &AutoScrollTimers() {
  static std::map<UINT_PTR, CAutoScroll *> timers;
  return timers;
}
// A scroll message sent from OnTimer may let another timer message through; this flag makes the
// nested call return.
bool g_autoScrollBusy = false;
}  // namespace

void CAutoScroll::StartTimer(HWND hwnd, void *target) {
  // A second start while the timer runs is ignored and keeps the first target and window.
  if (m_nTimerID) return;
  m_pTarget = target;
  m_hWnd = hwnd;
  // With no window given, the system picks its own timer id, so the returned value and not 1441
  // must be used to find and stop the timer. It fires about every 50 ms.
  m_nTimerID = ::SetTimer(nullptr, 1441, 50, &CAutoScroll::TimerProc);
  if (m_nTimerID) AutoScrollTimers().emplace(m_nTimerID, this);
}

void CAutoScroll::StopTimer() {
  if (!m_nTimerID) return;
  // A timer message may already be queued. Once the entry is gone, TimerProc finds nothing for its
  // id and ignores it.
  AutoScrollTimers().erase(m_nTimerID);
  ::KillTimer(nullptr, m_nTimerID);
  m_nTimerID = 0;
}

void CALLBACK CAutoScroll::TimerProc(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time) {
  auto &m = AutoScrollTimers();
  auto it = m.find(timerId);
  if (it != m.end()) it->second->OnTimer(hwnd, message, timerId, time);
}

void CAutoScroll::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_autoScrollBusy) return;
  g_autoScrollBusy = true;
  POINT p;
  RECT rc;
  // Scrolling happens only while the cursor is outside the client area, which a captured mouse can
  // be during a stroke.
  if (m_hWnd && ::IsWindow(m_hWnd) && m_pTarget && ::GetCursorPos(&p) && ::ScreenToClient(m_hWnd, &p) &&
      ::GetClientRect(m_hWnd, &rc) && !::PtInRect(&rc, p)) {
    const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    bool scrolled = false;
    int lo = 0, hi = 0;
    if (style & WS_HSCROLL) {
      ::GetScrollRange(m_hWnd, SB_HORZ, &lo, &hi);
      const int pos = ::GetScrollPos(m_hWnd, SB_HORZ);
      // A step is sent only while the position can still move that way. SB_LINEUP and SB_LINEDOWN
      // have the same values as the left and right codes.
      if (p.x < rc.left && pos > lo) {
        BeforeScroll(m_pTarget);
        ::SendMessageA(m_hWnd, WM_HSCROLL, SB_LINEUP, 0);
        scrolled = true;
      } else if (p.x >= rc.right && pos < hi) {
        BeforeScroll(m_pTarget);
        ::SendMessageA(m_hWnd, WM_HSCROLL, SB_LINEDOWN, 0);
        scrolled = true;
      }
    }
    if (style & WS_VSCROLL) {
      ::GetScrollRange(m_hWnd, SB_VERT, &lo, &hi);
      const int pos = ::GetScrollPos(m_hWnd, SB_VERT);
      if (p.y < rc.top && pos > lo) {
        BeforeScroll(m_pTarget);
        ::SendMessageA(m_hWnd, WM_VSCROLL, SB_LINEUP, 0);
        scrolled = true;
      } else if (p.y >= rc.bottom && pos < hi) {
        BeforeScroll(m_pTarget);
        ::SendMessageA(m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
        scrolled = true;
      }
    }
    // The picture moved under a mouse that may be standing still, so a mouse move is posted to
    // carry the stroke on to the new image point. The button flags are rebuilt because OnMouseMove
    // ignores a move without MK_LBUTTON.
    if (scrolled) {
      WPARAM keys = 0;
      if (::GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
      if (::GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
      if (::GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
      if (::GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
      if (::GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
      ::PostMessageA(m_hWnd, WM_MOUSEMOVE, keys, MAKELPARAM(short(p.x), short(p.y)));
    }
  }
  g_autoScrollBusy = false;
}

void BrushAutoScroll::BeforeScroll(void *target) {
  // The target travels as a void pointer and is cast straight back, so StartTimer must be given a
  // brush pointer, as OnLButtonDown does.
  if (target) static_cast<brush *>(target)->HideFeedback();
}

// ---- messages of the image window ------------------------------------------------------------

bool BrushWindowMessage(brush *tool, HWND w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (!tool) return false;
  // The casts to short keep the sign: with the mouse captured, a point 5 pixels left of the window
  // arrives as 0xFFFB and must be read as -5.
  const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  const UINT flags = UINT(wParam);
  if (result) *result = 0;
  switch (msg) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT) return false;
      // Without a cursor of its own the tool returns false, and the caller can use its default
      // handling.
      if (HCURSOR c = tool->GetCursor()) {
        ::SetCursor(c);
        if (result) *result = TRUE;
        return true;
      }
      return false;
    case WM_KEYDOWN:
      tool->OnKeyDown(UINT(wParam), UINT(lParam));
      return true;
    case WM_KEYUP:
      tool->OnKeyUp(UINT(wParam), UINT(lParam));
      return true;
    case WM_MOUSEMOVE:
      tool->OnMouseMove(flags, x, y);
      // The dabs of one move are joined by UpdateView and composed here together. The button
      // release needs no such call, because CommitStroke flushes for itself.
      tool->FlushViewUpdate();
      return true;
    case WM_LBUTTONDOWN:
      tool->OnLButtonDown(flags, x, y);
      tool->FlushViewUpdate();
      return true;
    case WM_LBUTTONUP:
      tool->OnLButtonUp(flags, x, y);
      return true;
    case WM_LBUTTONDBLCLK:
      tool->OnLButtonDblClk(flags, x, y);
      return true;
    default:
      (void)w;
      return false;
  }
}
