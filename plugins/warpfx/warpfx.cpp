// warpfx: Warp. A mesh of movable nodes lies over the selection's rectangle; the picture is
// bent so that the regular cells follow the moved mesh (warpmesh.cpp). A mesh can be loaded
// from a file through parameter 2.
#include <gpini.h>
#include <gpoutfrg.h>
#include <hostsel.h>
#include <psclamp.h>
#include <pseditor.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctlkit.h>
#include <drawctx.h>
#include <new>
#include <psdraw.h>
#include <selkit.h>
#include <vector>

#include "warpmesh.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

using ViewFactor = EditorViewFactor;

// What the mesh editor shows: kept as it is now and as it was last drawn.
struct MeshView {
  LVRECT R, R2;  // the grid rectangle (image coordinates) and its copy
  warp::Offsets live;  // thousandths of R
  POINT pos[warp::kMaxNodes][warp::kMaxNodes];  // display positions of the nodes, image pixels
  int numX, numY, det;
  int dragging;  // drawn in the dragging style
  int phase;
  ViewFactor fx, fy;
};

// The instance record; the parameter table below reaches its fields by offset. The run builds its
// mesh from nodes, while the editor draws cur.live; ConstrainNode writes both, so a dragged node
// shows on the image and takes effect in the run.
struct WarpData {
  int numX, numY;
  char *meshFile;  // left empty: setting the parameter loads the file
  FRAGMENT *selection;
  WA *input;
  int areaKind;
  int edgeWidth;
  int mayRun;
  int interpolate;
  int value59;
  int offsets[2];
  // the standard parameters the tool does not use itself, held at aligned offsets
  int noProgress, outFlags, outOption, reserved;
  WA *source, *sourceMask;
  warp::Offsets nodes;
  GP_CONTEXT context;
  warp::Mesh *mesh;
  int *rowX, *rowY;
  int det;
  LVPANEGROUP *pane;
  HWND paneWindow;
  int gridShown;
  int toolWindowCurrent;
  LVSITE *site;
  // cur is the state wanted and drawn is the state on the screen. Their difference decides on a
  // redraw, and mouse hits are tested against drawn, so that a click meets the handle the user
  // sees.
  MeshView cur, drawn;
  WA *drawnWA;  // the work area the mesh was last drawn for (a reference), or null
  // Set and cleared together with cur.dragging, which chooses the drawing style.
  int dragging;
  int forced;  // a redraw asked by the timer
  HLVHOOK hook;
  DWORD hookId;
};

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {6, 6, 6, 6, 6, 6, 6};
const DWORD kCaps[7] = {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010};
// The offset is narrowed to a WORD, so a field named here has to lie within the first 64 KB of the
// record.
#define OFF(f) WORD(offsetof(WarpData, f))
const LVPARAMDEF kNumX = {0, 0, 1, 1, 2, OFF(numX), 0};
const LVPARAMDEF kNumY = {1, 0, 1, 1, 2, OFF(numY), 0};
const LVPARAMDEF kFile = {2, 0, LVPT_STRING, 1, 6, OFF(meshFile), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 0x1C, OFF(selection), 0};
// The input and output fragments share one field; WarpGetParameter answers a request for the
// output one with a computed fragment.
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x1A, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 2, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kInterp = {3, 0, 0, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
const LVPARAMDEF *const kParams[] = {&kNumX, &kNumY,  &kFile,      &kOutFrg,   &kSel,       &kIn,  &kKind,
                                     &kEdge, &kMayRun, &kInterp,   &k59,       &kNoProgress, &kOutFlags,
                                     &kOutOption, &kSrc, &kSrcMask, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 200, WORD(sizeof(WarpData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

HCURSOR pullCursor;
// the node being dragged (one drag at a time in the module) and the cursor it replaced
int dragColumn, dragRow;
HCURSOR dragSavedCursor;

// The global object below ties this work to the module: its constructor runs on loading, before a
// tool can be registered, and its destructor on unloading.
struct Load {
  Load() {
    GP_InitMulTable();
    pullCursor = LoadCursorA(LvThisModule(), "PULL");
  }
  ~Load() {
    if (pullCursor) DestroyCursor(pullCursor);
  }
} load;

// Null for a null instance, so callers test the result before they touch the record.
WarpData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<WarpData *>(LVGetDataAddress(s, t)) : nullptr; }

// Leaves the pointers null, which makes a second call harmless: WarpProcessBegin cleans up through
// WarpProcessEnd on failure, and some of the buffers may not exist yet.
void FreeRun(WarpData *d) {
  delete d->mesh;
  d->mesh = nullptr;
  std::free(d->rowX);
  std::free(d->rowY);
  d->rowX = d->rowY = nullptr;
}

// Control ids in a pane are moved by the pane's shift, so the plain id has to be corrected before
// each access.
void SetEdit(WarpData *d, int id, int v) {
  if (!d->paneWindow) return;
  const int shift = d->pane ? LVGetPaneIDShift(d->site, d->pane) : 0;
  SetDlgItemInt(d->paneWindow, id + shift, UINT(v), TRUE);
}


// ---- the mesh editor on the image window

HWND WindowOf(LVSITE *s, WA *wa) { return EditorWindowOf(s, wa); }

void DropDrawn(WarpData *d) { DropDrawnWA(&d->drawnWA); }

// The mesh is on the image only while the grid is switched on and the tool window is the current
// one; painting, hit testing and the timer all ask here.
bool Active(const WarpData *d) { return d->gridShown && d->toolWindowCurrent; }

// Compares only the nodes inside the current mesh size. The phase is left out on purpose: the
// timer's animation step asks for its redraw through forced and does not count as a change of the
// mesh.
bool MeshChanged(const WarpData *d) {
  const MeshView &a = d->cur, &b = d->drawn;
  if (d->drawnWA != d->input || a.dragging != b.dragging || !EqualLVRect(&a.R, &b.R) || !EqualLVRect(&a.R2, &b.R2))
    return true;
  if (a.numX != b.numX || a.numY != b.numY || a.det != b.det || !(a.fx == b.fx) || !(a.fy == b.fy)) return true;
  for (int c = 0; c < Clamped(a.numX, 1, 16); ++c)
    for (int r = 0; r < Clamped(a.numY, 1, 16); ++r)
      if (a.live.x[c][r] != b.live.x[c][r] || a.live.y[c][r] != b.live.y[c][r]) return true;
  return false;
}

// A node's place is its regular place plus its displacement. With a width of 400 and three columns
// the regular places are 100, 200 and 300 from the left edge. Must run after a change of cur and
// before DrawMesh, which takes the handles from pos.
void ComputePositions(MeshView *v) {
  const int nx = Clamped(v->numX, 1, 16), ny = Clamped(v->numY, 1, 16);
  for (int c = 0; c < nx; ++c)
    for (int r = 0; r < ny; ++r) {
      const ULONGLONG q = PermilleToPixels(&v->R, v->live.x[c][r], v->live.y[c][r]);
      v->pos[c][r] = {v->R.x + (c + 1) * v->R.width / (nx + 1) + PairX(q),
                      v->R.y + (r + 1) * v->R.height / (ny + 1) + PairY(q)};
    }
}

// The grid rectangle: the selection's bounding rectangle, or the document of the window
// showing the work area when there is no selection or it is inverted.
void GridSetup(LVSITE *s, WarpData *d) {
  // The work area's own size is the fallback when neither a usable selection nor a document is
  // found; without an input the rectangle is empty.
  LVRECT R = {0, 0, d->input ? d->input->GetW() : 0, d->input ? d->input->GetH() : 0};
  if (d->selection && !IsFrgInverted(d->selection)) {
    GetFragmentBoundRect(d->selection, &R);
  } else if (HWND w = WindowOf(s, d->input)) {
    if (void *doc = LVGetImageObj(s, w)) {
      const SIZE z = LVGetDocSize(s, doc);
      R = {0, 0, int(z.cx), int(z.cy)};
      // The document object is held only long enough to read its size.
      LVReleaseObj(s, doc);
    }
  }
  d->cur.R = d->cur.R2 = R;
  d->cur.fx = d->drawn.fx, d->cur.fy = d->drawn.fy;
  // OnPaint reads the real view factors into cur before it compares. The zeroed factors in drawn
  // then differ from them, so the next paint counts as a change even if the rectangle stayed the
  // same.
  d->drawn.fx = d->drawn.fy = ViewFactor{0, 0, 0};
}

int WarpHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer);

// Passes the addresses of the hook fields and of drawnWA, not copies, so a link must not outlive
// the record it was made from.
EditorLink Link(LVSITE *s, WarpData *d) {
  return {s, WarpHookProc, d, &d->hook, &d->hookId, &d->drawnWA, d->input, 6};
}

// Hands over both the old and the new rectangle, because the mesh may have to vanish from one
// place and appear in another.
void Refresh(LVSITE *s, WarpData *d) {
  RefreshEditorWindows(Link(s, d), Active(d), MeshChanged(d), d->drawn.R, d->cur.R);
}

// A displacement in window pixels: image pixels over the axis factor's scale. (A denominator
// beyond the 32-bit range would throw out of the hook: the displacement is then drawn as is.)
int ToWindow(int v, const ViewFactor &f) {
  if (f.den == 0 || f.anum == 0 || !std::in_range<int>(f.den)) return v;
  // The product is formed in 64 bits, so a large displacement cannot overflow before the division.
  // With den 3 and anum 2, a displacement of 10 becomes 15.
  return int(int64_t(v) * int(f.den) / f.anum);
}

// One line piece from A to B (window pixels, regular places) with the displacements d0..d3;
// skipped when neither end lies in the clip box and its vertical extent misses the box's.
void DrawPiece(HDC dc, const RECT &box, bool inverted, int det, POINT A, POINT B, const POINT dsp[4]) {
  {
    // dsp[1] and dsp[2] belong to the ends A and B; dsp[0] and dsp[3] belong to the nodes beyond
    // them and only shape the curve.
    const POINT a = {A.x + dsp[1].x, A.y + dsp[1].y}, b = {B.x + dsp[2].x, B.y + dsp[2].y};
    if (!PtInRect(&box, a) && !PtInRect(&box, b) &&
        (std::max(a.y, b.y) < box.top || std::min(a.y, b.y) >= box.bottom))
      return;
  }
  // In the dragging style DrawMesh has set R2_NOT, so drawing the same line again takes it off the
  // screen.
  auto line = [&](POINT a, POINT b) {
    if (inverted) {
      MoveToEx(dc, a.x, a.y, nullptr);
      LineTo(dc, b.x, b.y);
    } else {
      PatBltLine(dc, a.x, a.y, b.x, b.y);
    }
  };
  const POINT start = {A.x + dsp[1].x, A.y + dsp[1].y}, end = {B.x + dsp[2].x, B.y + dsp[2].y};
  bool moved = false;
  for (int k = 0; k < 4; ++k) moved |= dsp[k].x || dsp[k].y;
  // Without displacements the curve is the straight line itself, and with a det of 1 there are no
  // points in between.
  if (det <= 1 || !moved) {
    line(start, end);
    return;
  }
  // A cubic in t from 0 to 100, added to the straight line: 0 at t = 0 and d2 - d1 at t = 100,
  // with end slopes (d2 - d0) / 200 and (d3 - d1) / 200. Neighbouring pieces share the slope at
  // their node, so the curve has no corner there. For d0..d3 = 0, 0, 20, 0 and t = 50, g is 0.1, h
  // 0.004 and u -0.00003, which gives 11.25, cut to 11.
  auto f = [&](int d0, int d1, int d2, int d3, int t) {
    const double g = (d2 - d0) * 0.005;
    const double h = ((d2 - d1) * 0.03 - (d3 - d1) * 0.005 - 2 * g) * 0.01;
    const double u = ((d2 - d1) - 10000 * h - 100 * g) * 0.000001;
    return int(t * (g + t * (h + u * t)));
  };
  POINT prev = start;
  // A det of 4 gives points at t = 25, 50 and 75. The last line goes to the exact end, so that
  // rounding leaves no gap at the node.
  for (int n = 1; n < det; ++n) {
    const int t = 100 * n / det;
    const POINT p = {A.x + dsp[1].x + n * (B.x - A.x) / det + f(dsp[0].x, dsp[1].x, dsp[2].x, dsp[3].x, t),
                     A.y + dsp[1].y + n * (B.y - A.y) / det + f(dsp[0].y, dsp[1].y, dsp[2].y, dsp[3].y, t)};
    line(prev, p);
    prev = p;
  }
  line(prev, end);
}

// Draws the mesh of one state: each row and each column as a curve through its nodes from
// edge to edge, with a handle on every node in the steady style.
void DrawMesh(LVSITE *s, HWND w, HDC dc, const MeshView &v) {
  // The counts bound the indexes into the 16 x 16 node arrays, so they are clamped before any use.
  const int nx = Clamped(v.numX, 1, 16), ny = Clamped(v.numY, 1, 16);
  const RECT clip = EditorClientRect(s, w, v.R, 0);
  // Saving the device context keeps the clip region set below from reaching the picture's own
  // painting.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  const bool inverted = v.dragging != 0;
  OverlayBrush b = {};
  int mode = 0;
  if (inverted) mode = SetROP2(dc, R2_NOT);
  else b = BeginOverlayBrush(dc, v.phase);
  RECT box = {};
  GetClipBox(dc, &box);
  // The place is computed in image pixels and converted last, so the mesh follows zoom and scroll.
  auto regular = [&](int c, int r) {  // c, r from -1 (the edge) to n (the other edge)
    POINT p = {c < 0 ? v.R.x : c >= nx ? v.R.x + v.R.width : v.R.x + (c + 1) * v.R.width / (nx + 1),
               r < 0 ? v.R.y : r >= ny ? v.R.y + v.R.height : v.R.y + (r + 1) * v.R.height / (ny + 1)};
    LVWAToClient(s, w, &p, 32);
    return p;
  };
  auto disp = [&](int c, int r) {
    // The edges do not move, and DrawPiece is also given places beyond them (c - 1 down to -2, c +
    // 2 up to nx + 1); all of these count as undisplaced.
    if (c < 0 || r < 0 || c >= nx || r >= ny) return POINT{0, 0};
    const ULONGLONG q = PermilleToPixels(&v.R, v.live.x[c][r], v.live.y[c][r]);
    return POINT{ToWindow(PairX(q), v.fx), ToWindow(PairY(q), v.fy)};
  };
  for (int r = 0; r < ny; ++r)
    for (int c = -1; c < nx; ++c) {
      const POINT dsp[4] = {disp(c - 1, r), disp(c, r), disp(c + 1, r), disp(c + 2, r)};
      DrawPiece(dc, box, inverted, v.det, regular(c, r), regular(c + 1, r), dsp);
    }
  for (int c = 0; c < nx; ++c) {
    for (int r = -1; r < ny; ++r) {
      const POINT dsp[4] = {disp(c, r - 1), disp(c, r), disp(c, r + 1), disp(c, r + 2)};
      DrawPiece(dc, box, inverted, v.det, regular(c, r), regular(c, r + 1), dsp);
    }
    if (!inverted)
      for (int r = 0; r < ny; ++r) {
        POINT p = v.pos[c][r];
        LVWAToClient(s, w, &p, 32);
        DrawHandleSquare(dc, p.x, p.y, b.brush);
      }
  }
  // Undone in the reverse order of the setup: first the drawing mode or the brush, then the saved
  // device context.
  if (inverted) SetROP2(dc, mode);
  else EndOverlayBrush(dc, &b);
  RestoreDC(dc, saved);
}

// The node constraint: inside the rectangle, a thousandth short of its neighbours.
void ConstrainNode(WarpData *d, int c, int r, int vx, int vy) {
  const int nx = Clamped(d->numX, 1, 16), ny = Clamped(d->numY, 1, 16);
  const warp::Offsets &o = d->cur.live;
  // Works on one axis in thousandths: base is the regular place and h the wanted one. The
  // neighbour tests come last and so win over the edge limits. For the middle of three nodes base
  // is 500; with an unmoved left neighbour at 250, v = -300 asks for 200 and is replaced by -249,
  // which is place 251.
  auto axis = [](int v, int i, int n, int lower, int upper) {
    const int base = (1000 * i + 1000) / (n + 1), h = v + base;
    if (h >= 1000) v = 999 - base;
    else if (h <= 0) v = 1 - base;
    if (i > 0 && lower + 1000 * i / (n + 1) >= h) v = lower - 1000 / (n + 1) + 1;
    if (i < n - 1 && h >= upper + (1000 * i + 2000) / (n + 1)) v = upper + 1000 / (n + 1) - 1;
    return v;
  };
  // A missing neighbour is passed as 0; axis does not look at that value for the first or last
  // node.
  vx = axis(vx, c, nx, c > 0 ? o.x[c - 1][r] : 0, c < nx - 1 ? o.x[c + 1][r] : 0);
  vy = axis(vy, r, ny, r > 0 ? o.y[c][r - 1] : 0, r < ny - 1 ? o.y[c][r + 1] : 0);
  d->nodes.x[c][r] = d->cur.live.x[c][r] = vx;
  d->nodes.y[c][r] = d->cur.live.y[c][r] = vy;
}

// The order matters: the view factors are read before the comparison that uses them, the old mesh
// is erased while drawn still describes it, the default procedure paints the picture, and the
// current mesh goes on top. Only then does cur become drawn.
int OnPaint(LVSITE *s, WarpData *d, MSG *msg, int *answer) {
  const HWND w = msg->hwnd;
  EditorPaint paint(s, w);
  ReadEditorViewFactors(s, w, &d->cur.fx, &d->cur.fy);
  const bool changed = MeshChanged(d);
  if (changed) ComputePositions(&d->cur);
  paint.EraseDrawn(&d->drawnWA, changed, d->drawn.dragging, d->drawn.R, 6,
                   [&](HDC dc) { DrawMesh(s, w, dc, d->drawn); });
  LVDefLVHookProc(s, msg, answer);
  paint.DrawCurrent(changed || d->forced, [&](HDC dc) { DrawMesh(s, w, dc, d->cur); });
  if (changed || d->forced) {
    // Copied only when the mesh was drawn anew, so that drawn keeps telling what is on the screen
    // and the next erase matches it.
    d->drawn = d->cur;
    KeepDrawnWA(&d->drawnWA, d->input);
    d->forced = 0;
  }
  return 1;
}

// Sorts messages in stages: hook notices are answered even without an object, the timer step is
// handled when *answer is not 4, the end of a drag comes before the window test, and the rest
// applies to the input's own window. Whatever is not consumed goes on to the default procedure.
int WarpHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer) {
  WarpData *d = static_cast<WarpData *>(EditorObject(user));
  const UINT m = msg->message;
  if (m == HOOKMSG_INSTALLED || m == HOOKMSG_REMOVED) {
    *answer = 0;
    return 1;
  }
  if (!d) return LVDefLVHookProc(s, msg, answer);
  if (*answer != 4) {
    if (m == WM_TIMER && Active(d) && !d->cur.dragging) {
      // The phase runs from 0 to 7 and starts again. It rests during a drag, since the dragging
      // style does not use it.
      d->cur.phase = (d->cur.phase + 1) % 8;
      // MeshChanged ignores the phase, so without this flag the paint would not draw the new step.
      d->forced = 1;
      if (HWND w = WindowOf(s, d->input)) InvalidateEditorRect(s, w, d->cur.R, 6);
    }
    return LVDefLVHookProc(s, msg, answer);
  }
  const HWND w = WindowOf(s, d->input);
  // Tested before the window check below, so that a button released over another window still ends
  // the drag and restores the cursor.
  if (m == WM_LBUTTONUP && d->dragging) {
    d->dragging = d->cur.dragging = 0;
    SetCursor(dragSavedCursor);
    if (w && msg->hwnd == w) {
      SF_TerminateAutoScroll();
      Refresh(s, d);
      *answer = 0;
      return 1;
    }
    Refresh(s, d);
    return LVDefLVHookProc(s, msg, answer);
  }
  if (!w || msg->hwnd != w) return LVDefLVHookProc(s, msg, answer);
  const int nx = Clamped(d->drawn.numX, 1, 16), ny = Clamped(d->drawn.numY, 1, 16);
  switch (m) {
    case WM_LBUTTONDOWN: {
      // Without drawnWA no mesh has been drawn, and the positions tested below would have no
      // meaning.
      if (!Active(d) || !d->drawnWA) break;
      // The casts to short keep the sign: coordinates left of or above the client area are
      // negative.
      const POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      int hc = -1, hr = -1;
      // The first hit ends both loops. Where handles overlap, the node in the column further right
      // wins, and within a column the upper row. A handle at x = 100 is hit from 96 to 104.
      for (int c = nx - 1; c >= 0 && hc < 0; --c)
        for (int r = 0; r < ny && hc < 0; ++r) {
          POINT q = d->drawn.pos[c][r];
          LVWAToClient(s, w, &q, 32);
          if (std::abs(p.x - q.x) <= 4 && std::abs(p.y - q.y) <= 4) hc = c, hr = r;
        }
      if (hc < 0) break;
      dragColumn = hc, dragRow = hr;
      d->dragging = d->cur.dragging = 1;
      SF_InitAutoScroll(w);
      dragSavedCursor = SetCursor(pullCursor);
      // The dragging flag has changed, so this redraws the mesh in the inverted style.
      Refresh(s, d);
      *answer = 0;
      return 1;
    }
    case WM_MOUSEMOVE: {
      if (!d->dragging) break;
      POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      LVClientToWA(s, w, &p, 32);
      const LVRECT &R = d->drawn.R;
      // The mesh may have become smaller since the button went down, so the remembered node is
      // held to the present size.
      const int c = Clamped(dragColumn, 0, nx - 1), r = Clamped(dragRow, 0, ny - 1);
      // Takes the node's regular place off the mouse position, leaving the displacement. With R.x
      // = 0, a width of 400 and three columns, the mouse at 130 moves the first node by 30 pixels.
      const ULONGLONG q = PixelsToPermille(&R, p.x - (c + 1) * R.width / (nx + 1) - R.x,
                                           p.y - (r + 1) * R.height / (ny + 1) - R.y);
      ConstrainNode(d, c, r, PairX(q), PairY(q));
      if (MeshChanged(d)) Refresh(s, d);
      *answer = 0;
      return 1;
    }
    case 0x4F0: {  // WM_QUERYVIEWRGN
      if (!Active(d) || !MeshChanged(d)) break;
      return AnswerEditorViewRgn(Link(s, d), w, msg, answer, d->drawn.R, d->cur.R);
    }
    case WM_PAINT:
      if (!Active(d)) break;
      return OnPaint(s, d, msg, answer);
  }
  return LVDefLVHookProc(s, msg, answer);
}

void SetCheck(WarpData *d, int id, int on) { SetPaneCheck(d->site, d->paneWindow, d->pane, id, on); }

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int WarpHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) return LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

LVEXPORT int WarpInit(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // A settings file can hold any number; the clamp keeps the counts inside the node arrays from
  // the start.
  d->numX = plugsupport::GetProfileIntClamped(s, "Warp", "NumX", 3, 1, 16);
  d->numY = plugsupport::GetProfileIntClamped(s, "Warp", "NumY", 3, 1, 16);
  d->interpolate = LVGetProfileInt(s, "Warp", "Interpolate", 1) != 0;
  d->det = plugsupport::GetProfileIntClamped(s, "Warp", "Det", 1, 1, 16);
  d->cur.numX = d->numX, d->cur.numY = d->numY, d->cur.det = d->det;
  d->site = s;
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

LVEXPORT int WarpTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Warp", "NumX", Clamped(d->numX, 1, 16));
  LVWriteProfileInt(s, "Warp", "NumY", Clamped(d->numY, 1, 16));
  LVWriteProfileInt(s, "Warp", "Interpolate", d->interpolate);
  LVWriteProfileInt(s, "Warp", "Det", Clamped(d->det, 1, 16));
  DropDrawn(d);
  DetachEditorHook(Link(s, d));  // a pane that never detached
  return 0;
}

LVEXPORT int WarpGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (id != LVSP_OUTFRG) return 96;
  if (index) return 97;
  // For this kind the selection itself is handed out; otherwise the result is a rectangle, or null
  // when there is none.
  if (d->areaKind == 4) return LVCopyParameter(s, value, &d->selection, LVPT_FRAGMENT, 0);
  LVRECT r;
  const bool any = SelectionOutRectOfDocument(s, t, d->selection, d->input, &r);
  return CopyRectFragment(s, value, any ? &r : nullptr);
}

LVEXPORT int WarpSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id == 0 || id == 1) {
    // held to 1 .. 16 on every path: the node arrays are 16 x 16
    const int v = Clamped(*static_cast<int *>(value), 1, 16);
    // With a pane open the value takes the way through message 1038 or 1039, which also clears the
    // displacements and, because of the final 1, updates the edit field. Without one it is stored
    // directly, in the record and in cur alike.
    if (d->pane) LVSendMessageToPane(s, d->pane, UINT(1038 + id), WPARAM(v), 1);
    else (id ? d->numY : d->numX) = (id ? d->cur.numY : d->cur.numX) = v;
    return 0;
  }
  if (id == 2) {
    const char *path = *static_cast<char *const *>(value);
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return 26;  // "Can't open file!": the mesh stays as it was
    // Room for 256 nodes of two 4-byte numbers. Anything beyond that is not read, and ReadMesh
    // sets the nodes a shorter file lacks to 0.
    unsigned char bytes[2048];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    warp::ReadMesh(bytes, n, &d->nodes);
    return 0;
  }
  if (id == 3) {
    const int v = *static_cast<int *>(value) != 0;
    if (d->pane) LVSendMessageToPane(s, d->pane, 1040, WPARAM(v), 0);
    else d->interpolate = v;
    return 0;
  }
  // The default procedure comes first, because the grid rectangle and mayRun below are worked out
  // from the values now in the record.
  const int e = LVDefSetParameter(s, t, id, index, value);
  if (id == LVSP_INFRG || id == LVSP_INWA) {
    if (!e && d->pane) {
      GridSetup(s, d);
      Refresh(s, d);
    }
    return e;
  }
  // Refuses a run only for area kind 2 (low word) together with a non-zero edge width; kind 2 with
  // width 0 may run.
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

// Also the cleanup of a WarpProcessBegin that failed halfway, so it has to cope with a run that
// was only partly set up.
LVEXPORT int WarpProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return 0;
  GP_End(&d->context);
  FreeRun(d);
  return 0;
}

LVEXPORT int WarpProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Switches the grid off before the run by sending the check box's own command. That command
  // toggles, so without the gridShown test a hidden grid would be switched on.
  if (d->gridShown && d->paneWindow) {
    const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
    SendMessageA(d->paneWindow, WM_COMMAND, WPARAM(1002 + shift), 0);
  }
  if (int e = GP_BeginIndirect(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr, 1)) {
    WarpProcessEnd(s, t);
    return e;
  }
  const int W = d->context.out.width, H = d->context.out.height;
  d->mesh = new (std::nothrow) warp::Mesh;
  // The extra element keeps a width of 0 from asking for an empty block, for which calloc may
  // return null and look like a lack of memory.
  d->rowX = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 1, sizeof(int)));
  d->rowY = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 1, sizeof(int)));
  if (!d->mesh || !d->rowX || !d->rowY ||
      !d->mesh->Build(d->nodes, Clamped(d->numX, 1, 16), Clamped(d->numY, 1, 16), W, H)) {
    WarpProcessEnd(s, t);
    return LVE_MEMORY;
  }
  return 0;
}

LVEXPORT int WarpPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  WarpData *d = Data(s, t);
  if (!d || !d->context.row || !d->mesh) return 0;
  GP_CONTEXT *c = &d->context;
  // Brings the row to the mesh's own count from 0. The results are source places in sixteenths of
  // a pixel.
  d->mesh->Row(row - d->offsets[1] - c->affected.y, d->offsets[0], d->rowX, d->rowY);
  for (int i = 0; i < d->mesh->W; ++i) {
    // The interpolating call takes the sixteenths as they are; the other needs whole pixels, so 37
    // (2 and 5/16) becomes 2.
    if (d->interpolate) GP_GetPixSub(c, i, d->rowX[i], d->rowY[i]);
    else GP_GetPix(c, i, d->rowX[i] >> 4, d->rowY[i] >> 4);
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  WarpData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = FindPaneOfTuner(s, window, user);
      // Read again because the shift above was taken before this pane was known.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      char text[64] = {};
      if (LoadStringA(LvThisModule(), 400, text, sizeof text)) SetWindowTextA(window, text);
      for (int id : {1000, 1001, 1004}) SendMessageA(GetDlgItem(window, id + sh), CTLKIT_SETINTRANGE, 1, 16);
      SetDlgItemInt(window, 1004 + sh, UINT(Clamped(d->det, 1, 16)), TRUE);
      if (d->pane) {
        LVSendMessageToPane(s, d->pane, 1038, WPARAM(Clamped(d->numX, 1, 16)), 1);
        LVSendMessageToPane(s, d->pane, 1039, WPARAM(Clamped(d->numY, 1, 16)), 1);
        LVSendMessageToPane(s, d->pane, 1040, WPARAM(d->interpolate), 0);
      }
      d->cur.numX = d->numX, d->cur.numY = d->numY, d->cur.det = d->det;
      // The rectangle is set before the hook is attached, so that the first hooked message finds a
      // valid grid.
      GridSetup(s, d);
      AttachEditorHook(Link(s, d));
      d->gridShown = 0;
      d->toolWindowCurrent = 1;
      return 1;
    }
    case WM_PANEDETACH:
      // the mesh goes with the pane
      d->gridShown = 0;
      Refresh(s, d);
      DetachEditorHook(Link(s, d));
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1239:
    case WM_ACTIVATE: {
      INT_PTR result = 0;
      EditorPaneState(s, msg, wp, &d->toolWindowCurrent, d->gridShown, [&] { Refresh(s, d); }, &result);
      return result;
    }
    case WM_HELP: {
      // Pairs of control id and help topic, ended by zeros.
      static const DWORD kHelpIds[] = {1000, 18700, 1001, 18701, 1003, 18702, 1002, 18703, 1004, 18704, 0, 0};
      return EditorPaneHelp(s, lp, shift, kHelpIds);
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if (id == 1002) {
        d->gridShown = !d->gridShown;
        SetCheck(d, 1002, d->gridShown);
        Refresh(s, d);
        if (d->gridShown) WantEditorMouse(s);
        return 1;
      }
      if (id == 1003) {
        // Reads the button's state instead of flipping the field, so the two cannot drift apart.
        d->interpolate = IsDlgButtonChecked(window, 1003 + shift) == BST_CHECKED;
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      if ((id == 1000 || id == 1001 || id == 1004) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        if (!ok) return 1;
        // The comparison stops an endless exchange: a field set by SetEdit reports a change with
        // the value already stored. The final 0 leaves the text alone while the user types, so a
        // typed 20 counts as 16 but stays visible.
        if (id == 1000 && v != d->numX && d->pane) LVSendMessageToPane(s, d->pane, 1038, WPARAM(Clamped(v, 1, 16)), 0);
        if (id == 1001 && v != d->numY && d->pane) LVSendMessageToPane(s, d->pane, 1039, WPARAM(Clamped(v, 1, 16)), 0);
        if (id == 1004) {
          // Affects only how finely the curves are drawn, so the preview needs no refresh.
          d->det = d->cur.det = Clamped(v, 1, 16);
          Refresh(s, d);
        }
        return 1;
      }
      return 0;
    }
    case 1038:
    case 1039: {
      // Displacements are relative to regular places, which depend on the count; kept over a
      // change they would describe a different mesh.
      d->nodes = {};
      d->cur.live = {};
      const int v = Clamped(int(wp), 1, 16);
      (msg == 1038 ? d->numX : d->numY) = v;
      (msg == 1038 ? d->cur.numX : d->cur.numY) = v;
      if (lp) SetEdit(d, msg == 1038 ? 1000 : 1001, v);
      LVPreview_Refresh(s, user->tool);
      Refresh(s, d);
      return 1;
    }
    case 1040:
      d->interpolate = wp != 0;
      SetCheck(d, 1003, d->interpolate);
      return 1;
  }
  return 0;
}

}  // extern "C"
