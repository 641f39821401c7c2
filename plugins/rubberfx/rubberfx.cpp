// rubberfx: Rubber. The user grabs a point of the selection's rectangle and drags it; the
// picture stretches like a rubber sheet, the displacement fading to nothing at the edges.
// Every output row is sampled through the masked output library.
#include <gpini.h>
#include <gpoutfrg.h>
#include <hostsel.h>
#include <psclamp.h>
#include <pseditor.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctlkit.h>
#include <drawctx.h>
#include <psdraw.h>
#include <selkit.h>

using ZkWA2000::WA;

namespace {

using ViewFactor = EditorViewFactor;

// What the grid editor shows: kept as it is now and as it was last drawn.
struct GridView {
  LVRECT R;     // the grid rectangle, image coordinates
  int ellipse;  // the selection is an ellipse
  int grabX, grabY, dragX, dragY;  // the live values, thousandths of R
  int cols, rows;                   // 4 .. 10
  POINT points[11][11];             // image coordinates, [column][row]
  int dragging;                     // drawn in the dragging style
  int phase;
  ViewFactor fx, fy;
};

// The instance data. The parameter table addresses fields by their offsets, while the editor keeps
// its own live copy of the four values in cur. That copy reaches grabX to dragY only when a drag
// ends in the image window.
struct RubberData {
  int grabX, grabY, dragX, dragY;  // thousandths of the rectangle's width and height
  FRAGMENT *selection;             // -6 and -8 share the slot
  WA *input;
  int areaKind;
  int mayRun;
  int edgeWidth;
  int interpolate;
  int value59;
  // the standard parameters the tool does not use itself, held at aligned offsets
  int noProgress, outFlags, outOption, reserved;
  WA *source, *sourceMask;
  // working values of a run
  int targetX, targetY, minusDragX, minusDragY;
  // The same four values in sixteenths of a pixel, the unit RubberPreprocessRow calculates in.
  int target16X, target16Y, minusDrag16X, minusDrag16Y;
  // Allocated by RubberProcessBegin and released by FreeTables. The chord tables exist only for an
  // elliptical selection, and their presence is what switches the row code to the ellipse.
  int *colWeights, *rowWeights, *rowChords, *colChords;
  LVPANEGROUP *pane;
  HWND paneWindow;
  GP_CONTEXT context;
  // Filled when a run begins: the first entry is added to the column index and the second is taken
  // from the row number to reach positions inside the affected rectangle.
  int offsets[2];
  LVSITE *site;
  int toolWindowCurrent;
  int gridShown;
  HCURSOR pull;
  GridView cur, drawn;
  WA *drawnWA;  // the work area the grid was last drawn for (a reference), or null
  int dragging;
  HCURSOR savedCursor;
  HLVHOOK hook;
  DWORD hookId;
};

int shiftSeenDown;  // the state of the Shift key last seen by the editors of the module

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {6, 6, 6, 6, 6, 6, 6};
const DWORD kCaps[7] = {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010};
// Offsets are narrowed to 16 bits, so every field named in the table must lie within the first 64
// KB of the structure.
#define OFF(f) WORD(offsetof(RubberData, f))
const LVPARAMDEF kP0 = {0, 0, 1, 1, 6, OFF(grabX), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, 6, OFF(grabY), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, 6, OFF(dragX), 0};
const LVPARAMDEF kP3 = {3, 0, 1, 1, 6, OFF(dragY), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 0x1C, OFF(selection), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x1A, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 2, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kInterp = {4, 0, 0, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
const LVPARAMDEF *const kParams[] = {&kP0,     &kP1,    &kP2, &kP3,         &kOutFrg,   &kSel,       &kIn,
                                     &kKind,   &kMayRun, &kEdge, &kInterp, &k59,       &kNoProgress, &kOutFlags,
                                     &kOutOption, &kSrc, &kSrcMask, nullptr};
const LVPANEDEF kPane = {100, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 200, WORD(sizeof(RubberData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

RubberData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<RubberData *>(LVGetDataAddress(s, t)) : nullptr; }

struct Load {
  // Runs when the module is loaded, so the multiplication table is ready before any tool function
  // is called.
  Load() { GP_InitMulTable(); }
} load;

// MulDiv in 64 bits (products of large rectangles exceed 32 bits): rounded to nearest,
// halves away from zero, -1 on a zero divisor.
int MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const __int128 p = __int128(a) * b;
  const __int128 mp = p < 0 ? -p : p, mc = c < 0 ? -__int128(c) : __int128(c);
  __int128 q = (mp + mc / 2) / mc;
  if ((p < 0) != (c < 0)) q = -q;
  return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : int(q);
}

// The four values held to their rules: grab into 0..1000; a drag no further than the grab
// point from its edge and half the way to the far edge.
void ClampFour(int *gx, int *gy, int *dx, int *dy) {
  for (int k = 0; k < 2; ++k) {
    int &g = k ? *gy : *gx;
    int &d = k ? *dy : *dx;
    g = plugsupport::Clamped(g, 0, 1000);
    if (d > 0) d = std::min({d, g, (1000 - g) / 2});
    else if (d < 0) d = std::max({d, g - 1000, -(g / 2)});
  }
}

// Clears each pointer after freeing it, so a second call, or one after a partly failed allocation,
// does no harm.
void FreeTables(RubberData *d) {
  for (int **t : {&d->colWeights, &d->rowWeights, &d->rowChords, &d->colChords}) {
    std::free(*t);
    *t = nullptr;
  }
}

// The affected rectangle: the selection over the input work area, not clipped.
int AffectedRect(LVSITE *s, RubberData *d, LVRECT *r) {
  *r = {};
  // The rectangle has already been zeroed here, so a caller that gets the error sees an empty one.
  if (!d->selection || !d->input) return LVE_BADARG;
  return LVGetOutRect(s, d->selection, d->input, r, 0);
}

// Fills w with 4096 at the target, falling to nothing towards 0 and size. For size 100 and target
// 40, entry 20 has n = 400 and e = 400, which gives 2048; entry 70 has 900 and 900, also 2048.
// Starting at 1 or above keeps the divisor from being zero.
void Weights(int *w, int from, int to, int size, int target) {
  for (int i = from; i <= to; ++i) {
    const int64_t n = i <= target ? int64_t(i) * i : int64_t(i - size) * (i - size);
    const int64_t e = int64_t(target - i) * (target - i);
    w[i] = MulDiv64(4096, n, e + n);
  }
}


// ---- the grid editor on the image window

HWND WindowOf(LVSITE *s, WA *wa) { return EditorWindowOf(s, wa); }

void DropDrawn(RubberData *d) { DropDrawnWA(&d->drawnWA); }

// Both flags are needed: the user has switched the grid on, and the tool window is the current
// one.
bool Active(const RubberData *d) { return d->gridShown && d->toolWindowCurrent; }

// Compares everything that shapes the grid. The points are left out because they follow from the
// other values, and the phase because it only animates the brush.
bool GridChanged(const RubberData *d) {
  const GridView &a = d->cur, &b = d->drawn;
  return d->drawnWA != d->input || a.dragging != b.dragging || !EqualLVRect(&a.R, &b.R) || a.cols != b.cols ||
         a.rows != b.rows || a.grabX != b.grabX || a.grabY != b.grabY || a.dragX != b.dragX || a.dragY != b.dragY ||
         a.ellipse != b.ellipse || !(a.fx == b.fx) || !(a.fy == b.fy);
}

// Lines every six window pixels, 4 to 10 of them.
int GridCount(int extent, const ViewFactor &f) {
  int64_t shown = extent;
  if (f.den && f.anum) shown = int64_t(extent) * xfol_cast<int>(f.den) / std::abs(f.anum);
  return int(std::clamp<int64_t>(shown / 6, 4, 10));
}

// The forward counterpart of Weights, centred on the grab point g instead of the target: 4096 at
// g, 0 at both ends. With g = 30 and m = 100, x = 15 and x = 65 both give 2048. When x, g and m
// coincide the divisor would be zero, so 1 is used and the weight is 0.
int GridWeight(int x, int g, int m) {
  if (x < g) return MulDiv(4096, x * x, x * x + (x - g) * (x - g));
  int den = (x - g) * (x - g) + (x - m) * (x - m);
  return MulDiv(4096, (x - m) * (x - m), den ? den : 1);
}

// The forward displacement of the grid's points around the grab point.
void ComputeGrid(GridView *v) {
  v->cols = GridCount(v->R.width, v->fx);
  v->rows = GridCount(v->R.height, v->fy);
  // One less than the size, so that the last grid line falls on the last pixel of the rectangle.
  const int Wm = v->R.width - 1, Hm = v->R.height - 1;
  const int gx = MulDiv(Wm, v->grabX, 1000), gy = MulDiv(Hm, v->grabY, 1000);
  const int dx = MulDiv(Wm, v->dragX, 1000), dy = MulDiv(Hm, v->dragY, 1000);
  int a[11], b[11], xk[11], yj[11], chord[11];
  for (int k = 0; k <= v->cols; ++k) {
    xk[k] = k * Wm / v->cols;
    a[k] = GridWeight(xk[k], gx, Wm);
  }
  for (int j = 0; j <= v->rows; ++j) {
    yj[j] = j * Hm / v->rows;
    b[j] = GridWeight(yj[j], gy, Hm);
    // The width of the ellipse at this height. With Wm and Hm both 100 and a line at 10, t is 1 -
    // 4 * 1600 / 10000 = 0.36, so the chord is about 60 and the columns spread over roughly 20 to
    // 80.
    const double t = Hm ? 1 - 4.0 * (yj[j] - Hm / 2) * (yj[j] - Hm / 2) / (double(Hm) * Hm) : 0;
    chord[j] = int(Wm * std::sqrt(std::max(0.0, t)));
  }
  for (int k = 0; k <= v->cols; ++k)
    for (int j = 0; j <= v->rows; ++j) {
      // In an ellipse the columns are squeezed evenly into the centred chord, while the weights
      // remain those of the unsqueezed column. A drag of 40 pixels with weights 2048 and 4096
      // moves the point by 20.
      const int ek = v->ellipse ? k * chord[j] / v->cols + (Wm - chord[j]) / 2 : xk[k];
      v->points[k][j] = {v->R.x + int(int64_t(dx) * a[k] / 4096 * b[j] / 4096) + ek,
                         v->R.y + int(int64_t(dy) * a[k] / 4096 * b[j] / 4096) + yj[j]};
    }
}

// The grid rectangle and shape: the selection's, or the document of the window showing the
// work area as a rectangle.
void GridSetup(LVSITE *s, RubberData *d) {
  // The last drawn factors are taken over before they are cleared further down; the other way
  // round they would be lost and the line counts below would be worked out unscaled.
  d->cur.fx = d->drawn.fx, d->cur.fy = d->drawn.fy;
  LVRECT R = {0, 0, d->input ? d->input->GetW() : 0, d->input ? d->input->GetH() : 0};
  int ellipse = 0;
  // An inverted selection affects what lies outside its bounds, so it takes the whole document,
  // like having no selection.
  if (d->selection && !IsFrgInverted(d->selection)) {
    GetFragmentBoundRect(d->selection, &R);
    ellipse = GetFragmentType(d->selection) == FRGT_ELLIPSE;
  } else if (HWND w = WindowOf(s, d->input)) {
    // The document object is held only long enough to read its size and must be released again.
    if (void *doc = LVGetImageObj(s, w)) {
      const SIZE z = LVGetDocSize(s, doc);
      R = {0, 0, int(z.cx), int(z.cy)};
      LVReleaseObj(s, doc);
    }
  }
  d->cur.R = R;
  d->cur.ellipse = ellipse;
  d->drawn.fx = d->drawn.fy = ViewFactor{0, 0, 0};
  d->cur.cols = GridCount(R.width, d->cur.fx);
  d->cur.rows = GridCount(R.height, d->cur.fy);
}

int RubberHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer);

// Passes the addresses of the hook fields and of drawnWA, so the shared editor helpers can update
// them in place. The input is copied in, so build a new link for each call instead of keeping one.
EditorLink Link(LVSITE *s, RubberData *d) {
  return {s, RubberHookProc, d, &d->hook, &d->hookId, &d->drawnWA, d->input, 1};
}

void Refresh(LVSITE *s, RubberData *d) {
  RefreshEditorWindows(Link(s, d), Active(d), GridChanged(d), d->drawn.R, d->cur.R);
}

// The interior lines of the grid through its points, clipped to the grid rectangle.
void DrawGrid(LVSITE *s, HWND w, HDC dc, const GridView &v) {
  // While dragging, lines invert the pixels beneath them, so drawing the same lines again removes
  // them. Otherwise they are painted with a brush that depends on the phase.
  const RECT clip = EditorClientRect(s, w, v.R, 0);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  const bool inverted = v.dragging != 0;
  OverlayBrush b = {};
  int mode = 0;
  if (inverted) mode = SetROP2(dc, R2_NOT);
  else b = BeginOverlayBrush(dc, v.phase);
  auto at = [&](int k, int j) {
    POINT p = v.points[k][j];
    LVWAToClient(s, w, &p, 32);
    return p;
  };
  auto line = [&](POINT a, POINT c) {
    if (inverted) {
      // LineTo leaves out its end point, so the pixel shared by two joined segments is not
      // inverted twice and lost.
      MoveToEx(dc, a.x, a.y, nullptr);
      LineTo(dc, c.x, c.y);
    } else {
      PatBltLine(dc, a.x, a.y, c.x, c.y);
    }
  };
  // Starts at 1 and stops before the last index, since the outer edge is not drawn: 4 columns give
  // 3 vertical lines.
  for (int k = 1; k < v.cols; ++k)
    for (int j = 0; j < v.rows; ++j) line(at(k, j), at(k, j + 1));
  for (int j = 1; j < v.rows; ++j)
    for (int k = 0; k < v.cols; ++k) line(at(k, j), at(k + 1, j));
  if (inverted) SetROP2(dc, mode);
  else EndOverlayBrush(dc, &b);
  RestoreDC(dc, saved);
}

// The order matters. The old grid is erased from drawn, default handling then paints the window,
// the new grid goes on top, and only then is cur copied to drawn. Copying earlier would erase the
// wrong lines.
int OnPaint(LVSITE *s, RubberData *d, MSG *msg, int *answer) {
  const HWND w = msg->hwnd;
  EditorPaint paint(s, w);
  ReadEditorViewFactors(s, w, &d->cur.fx, &d->cur.fy);
  bool changed = GridChanged(d);
  if (changed) {
    try {
      ComputeGrid(&d->cur);
    } catch (const xfol_overflow &) {
      changed = false;  // a factor beyond the 32-bit range: nothing new is drawn
    }
  }
  paint.EraseDrawn(&d->drawnWA, changed, d->drawn.dragging, d->drawn.R, 1,
                   [&](HDC dc) { DrawGrid(s, w, dc, d->drawn); });
  LVDefLVHookProc(s, msg, answer);
  if (changed || d->drawnWA) paint.DrawCurrent(changed, [&](HDC dc) { DrawGrid(s, w, dc, d->cur); });
  if (changed) {
    d->drawn = d->cur;
    KeepDrawnWA(&d->drawnWA, d->input);
  }
  return 1;
}

// The live drag from a mouse point (image coordinates) over the grid as last drawn.
void LiveDrag(RubberData *d, POINT p) {
  const LVRECT &R = d->drawn.R;
  d->cur.dragX = MulDiv(p.x - R.x, 1000, std::max(R.width, 1)) - d->cur.grabX;
  d->cur.dragY = MulDiv(p.y - R.y, 1000, std::max(R.height, 1)) - d->cur.grabY;
  ClampFour(&d->cur.grabX, &d->cur.grabY, &d->cur.dragX, &d->cur.dragY);
}

// The point arrives in client coordinates and is converted in the local copy. The answer is false
// until a grid has been drawn, because the test uses the drawn rectangle.
bool OverGrid(LVSITE *s, RubberData *d, HWND w, POINT client) {
  LVClientToWA(s, w, &client, 32);
  const LVRECT &R = d->drawn.R;
  return d->drawnWA && client.x >= R.x && client.x < R.x + R.width && client.y >= R.y && client.y < R.y + R.height;
}

// Drives the editor from the window messages. Returning 1 with *answer set means the message was
// dealt with here; everything else goes to LVDefLVHookProc. Installation and removal are answered
// before the data pointer is checked, as they do not need it.
int RubberHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer) {
  RubberData *d = static_cast<RubberData *>(EditorObject(user));
  const UINT m = msg->message;
  if (m == HOOKMSG_INSTALLED || m == HOOKMSG_REMOVED) {
    *answer = 0;
    return 1;
  }
  if (!d) return LVDefLVHookProc(s, msg, answer);
  const HWND w = WindowOf(s, d->input);
  if (m == WM_KEYDOWN || m == WM_KEYUP) {
    const int down = GetKeyState(VK_SHIFT) < 0;
    // Key repeat sends many messages, so only a real change of Shift over the visible grid is
    // consumed. The remembered state is updated on the other paths as well, because WM_SETCURSOR
    // relies on it.
    if (down != shiftSeenDown && Active(d)) {
      shiftSeenDown = down;
      POINT p;
      GetCursorPos(&p);
      if (w && WindowFromPoint(p) == w) {
        ScreenToClient(w, &p);
        if (OverGrid(s, d, w, p)) {
          if (down) SetCursor(d->pull);
          *answer = 1;
          return 1;
        }
      }
    }
    shiftSeenDown = down;
    return LVDefLVHookProc(s, msg, answer);
  }
  if (*answer != 4) {
    // The phase runs through 0..7 and wraps. It only changes how the brush looks and does not
    // count as a changed grid.
    if (m == WM_TIMER) d->cur.phase = (d->cur.phase + 1) % 8;
    return LVDefLVHookProc(s, msg, answer);
  }
  // Tested before the window check below, so releasing the button elsewhere still ends the drag
  // and restores the cursor. Only a release in the image window copies the live values to the
  // parameters.
  if (m == WM_LBUTTONUP && d->dragging) {
    d->dragging = d->cur.dragging = 0;
    SetCursor(d->savedCursor);
    if (w && msg->hwnd == w) {
      SF_TerminateAutoScroll();
      // The casts to short keep the sign, since a captured mouse can report points left of or
      // above the window: 0xFFF6 means -10.
      POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      LVClientToWA(s, w, &p, 32);
      LiveDrag(d, p);
      d->grabX = d->cur.grabX, d->grabY = d->cur.grabY, d->dragX = d->cur.dragX, d->dragY = d->cur.dragY;
      Refresh(s, d);
      *answer = 0;
      return 1;
    }
    Refresh(s, d);
    return LVDefLVHookProc(s, msg, answer);
  }
  if (m == WM_SETCURSOR) {
    POINT p;
    GetCursorPos(&p);
    const HWND target = reinterpret_cast<HWND>(msg->wParam);
    // ScreenToClient converts p inside the condition, so it has to come before OverGrid, which
    // expects client coordinates.
    if (shiftSeenDown && LOWORD(msg->lParam) == HTCLIENT && HIWORD(msg->lParam) && Active(d) && w && target == w &&
        ScreenToClient(w, &p) && OverGrid(s, d, w, p)) {
      SetCursor(d->pull);
      *answer = 1;
      return 1;
    }
    return LVDefLVHookProc(s, msg, answer);
  }
  if (!w || msg->hwnd != w) return LVDefLVHookProc(s, msg, answer);
  switch (m) {
    case WM_LBUTTONDOWN: {
      const POINT c = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      // A drag starts only with Shift held, on a visible grid and inside it; other clicks keep
      // their usual effect.
      if (!(msg->wParam & MK_SHIFT) || !Active(d) || !OverGrid(s, d, w, c)) break;
      POINT p = c;
      LVClientToWA(s, w, &p, 32);
      const LVRECT &R = d->drawn.R;
      // No clamping is needed: the point is known to lie in the rectangle, so the result is within
      // 0..1000. An offset of 100 in a width of 400 gives 250.
      d->cur.grabX = MulDiv(p.x - R.x, 1000, std::max(R.width, 1));
      d->cur.grabY = MulDiv(p.y - R.y, 1000, std::max(R.height, 1));
      d->cur.dragX = d->cur.dragY = 0;
      d->dragging = d->cur.dragging = 1;
      SF_InitAutoScroll(w);
      Refresh(s, d);
      // The previous cursor is kept so that the button release can put it back.
      d->savedCursor = SetCursor(d->pull);
      *answer = 0;
      return 1;
    }
    case WM_MOUSEMOVE: {
      if (!d->dragging) break;
      POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      LVClientToWA(s, w, &p, 32);
      // Changes only cur; the parameters a run reads stay as they were until the button is
      // released.
      LiveDrag(d, p);
      Refresh(s, d);
      *answer = 0;
      return 1;
    }
    case 0x4F0: {  // WM_QUERYVIEWRGN
      if (!Active(d) || !GridChanged(d)) break;
      return AnswerEditorViewRgn(Link(s, d), w, msg, answer, d->drawn.R, d->cur.R);
    }
    case WM_PAINT:
      if (!Active(d)) break;
      return OnPaint(s, d, msg, answer);
  }
  return LVDefLVHookProc(s, msg, answer);
}

void SetCheck(RubberData *d, int id, int on) { SetPaneCheck(d->site, d->paneWindow, d->pane, id, on); }

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int RubberHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

LVEXPORT int RubberInit(LVSITE *s, LVTOOLINSTANCE *t) {
  RubberData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->grabX = LVGetProfileInt(s, "Rubber", "InitX", 0);
  d->grabY = LVGetProfileInt(s, "Rubber", "InitY", 0);
  // Only the upper limit is applied to the stored values here; RubberProcessBegin clamps its own
  // copies in full before using them.
  if (d->grabX > 999) d->grabX = 1000;
  if (d->grabY > 999) d->grabY = 1000;
  d->dragX = LVGetProfileInt(s, "Rubber", "DX", 0);
  d->dragY = LVGetProfileInt(s, "Rubber", "DY", 0);
  d->interpolate = LVGetProfileInt(s, "Rubber", "Interpolate", 1) != 0;
  d->cur.grabX = d->grabX, d->cur.grabY = d->grabY, d->cur.dragX = d->dragX, d->cur.dragY = d->dragY;
  d->cur.cols = d->cur.rows = 10;
  // A count no real grid can have, as GridCount stops at 10, so the first comparison always finds
  // a difference and the grid is drawn.
  d->drawn.cols = d->drawn.rows = 50;
  d->pull = LoadCursorA(LvThisModule(), "PULL");
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

LVEXPORT int RubberTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  RubberData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Rubber", "InitX", d->grabX);
  LVWriteProfileInt(s, "Rubber", "InitY", d->grabY);
  LVWriteProfileInt(s, "Rubber", "DX", d->dragX);
  LVWriteProfileInt(s, "Rubber", "DY", d->dragY);
  LVWriteProfileInt(s, "Rubber", "Interpolate", d->interpolate);
  if (d->pull) DestroyCursor(d->pull);
  d->pull = nullptr;
  DropDrawn(d);
  DetachEditorHook(Link(s, d));  // a pane that never detached
  return 0;
}

// The four values are kept in thousandths but reported in pixels of the affected rectangle. Even
// ids scale with the width and odd ones with the height: a grab of 250 in a width of 400 is
// returned as 100.
LVEXPORT int RubberGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  RubberData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id >= 0 && id <= 3) {
    if (int e = AffectedRect(s, d, &d->context.affected)) return e;
    const LVRECT &r = d->context.affected;
    const int v[4] = {d->grabX, d->grabY, d->dragX, d->dragY};
    *static_cast<int *>(value) = MulDiv(v[id], id % 2 ? r.height : r.width, 1000);
    return 0;
  }
  if (id == LVSP_OUTFRG) {
    // This area kind returns the selection itself; the others return a rectangle, or a null one
    // when there is no output area.
    if (d->areaKind == 4) return LVCopyParameter(s, value, &d->selection, LVPT_FRAGMENT, 0);
    LVRECT r;
    const bool any = SelectionOutRectOfDocument(s, t, d->selection, d->input, &r);
    return CopyRectFragment(s, value, any ? &r : nullptr);
  }
  return 96;
}

LVEXPORT int RubberSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  RubberData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id >= 0 && id <= 3) {
    LVRECT r;
    if (int e = AffectedRect(s, d, &r)) return e;
    // The reverse of RubberGetParameter: 100 pixels in a width of 400 are stored as 250. The
    // selection and the input must be set beforehand, or AffectedRect fails.
    const int v = MulDiv(*static_cast<int *>(value), 1000, id % 2 ? r.height : r.width);
    // With a pane open the value travels as a message, so that ToolDlgProc stores it and refreshes
    // the preview. On either path all four values are clamped at once, so set the grab before the
    // drag: with a grab still at 0, any drag is cut to 0.
    if (d->pane) {
      LVSendMessageToPane(s, d->pane, UINT(1037 + id), WPARAM(v), 0);
    } else {
      int *slots[4] = {&d->grabX, &d->grabY, &d->dragX, &d->dragY};
      *slots[id] = v;
      ClampFour(&d->grabX, &d->grabY, &d->dragX, &d->dragY);
    }
    return 0;
  }
  if (id == 4) {
    const int v = *static_cast<int *>(value) != 0;
    if (d->pane) LVSendMessageToPane(s, d->pane, 1041, WPARAM(v), 0);
    else d->interpolate = v;
    return 0;
  }
  int e = LVDefSetParameter(s, t, id, index, value);
  // A new selection or input can move or reshape the grid, so an open editor has to be set up
  // again.
  if ((id == LVSP_INFRG || id == LVSP_INWA) && !e && d->pane) {
    GridSetup(s, d);
    Refresh(s, d);
  }
  if (id != LVSP_INFRG && id != LVSP_INWA) d->mayRun = !(d->areaKind == 2 && d->edgeWidth != 0);
  return e;
}

// Also the cleanup for every failure in RubberProcessBegin, so it has to cope with tables that
// were never allocated.
LVEXPORT int RubberProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  RubberData *d = Data(s, t);
  if (!d) return 0;
  GP_End(&d->context);
  d->targetX = d->targetY = d->minusDragX = d->minusDragY = 0;
  d->target16X = d->target16Y = d->minusDrag16X = d->minusDrag16Y = 0;
  FreeTables(d);
  return 0;
}

LVEXPORT int RubberProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  RubberData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // Sends the pane the command of its own grid button, which hides the grid before the run. The
  // command is a toggle, so it may be sent only while the grid is shown.
  if (d->gridShown && d->paneWindow) {
    const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
    SendMessageA(d->paneWindow, WM_COMMAND, WPARAM(102 + shift), 0);
  }
  if (int e = GP_BeginIndirect(s, t, &d->context, d->areaKind, d->selection, d->offsets, nullptr, 1)) {
    RubberProcessEnd(s, t);
    return e;
  }
  const int W = d->context.affected.width, H = d->context.affected.height;
  // values written straight into the instance are held to their rules in the run's copies
  int gX = d->grabX, gY = d->grabY, dX = d->dragX, dY = d->dragY;
  ClampFour(&gX, &gY, &dX, &dY);
  // With W = 400, a grab of 250 and a drag of 200, gx is 100, dx is 80 and the target is 180. The
  // drag is stored negated because the output looks backwards: the pixel at 180 must read the
  // source at 100.
  const int dx = MulDiv(W, dX, 1000), dy = MulDiv(H, dY, 1000);
  const int gx = std::max(std::min(MulDiv(W, gX, 1000), W - 1), 1);
  const int gy = std::max(std::min(MulDiv(H, gY, 1000), H - 1), 1);
  d->targetX = gx + dx, d->targetY = gy + dy;
  d->minusDragX = -dx, d->minusDragY = -dy;
  d->target16X = 16 * d->targetX, d->target16Y = 16 * d->targetY;
  d->minusDrag16X = -16 * dx, d->minusDrag16Y = -16 * dy;
  // calloc leaves entry 0 at weight 0, so the first column and row stay in place. The spare
  // entries also hold the row table's index H, which the loops below fill.
  d->colWeights = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 16, sizeof(int)));
  d->rowWeights = d->colWeights ? static_cast<int *>(std::calloc(size_t(std::max(H, 0)) + 16, sizeof(int))) : nullptr;
  if (!d->colWeights || !d->rowWeights) {
    RubberProcessEnd(s, t);
    return LVE_MEMORY;
  }
  Weights(d->colWeights, 1, W - 1, W, d->targetX);
  Weights(d->rowWeights, 1, H, H, d->targetY);
  if (d->context.selKind == FRGT_ELLIPSE) {
    d->colChords = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 16, sizeof(int)));
    d->rowChords = d->colChords ? static_cast<int *>(std::calloc(size_t(std::max(H, 0)) + 16, sizeof(int))) : nullptr;
    if (!d->colChords || !d->rowChords) {
      RubberProcessEnd(s, t);
      return LVE_MEMORY;
    }
    const int hw = W / 2, hh = H / 2;
    for (int i = 1; i < W; ++i) {
      // For an odd size the integer half makes q negative at the far end: H = 5 and j = 5 give 1 -
      // 4 * 9 / 25 = -0.44 in the row loop. The lower limit turns that into a chord of 0 instead
      // of the root of a negative number.
      const double q = 1.0 - 4.0 * double(i - hw) * double(i - hw) / (double(W) * double(W));
      d->colChords[i] = int(H * std::sqrt(std::max(0.0, q)));
    }
    for (int j = 1; j <= H; ++j) {
      const double q = 1.0 - 4.0 * double(j - hh) * double(j - hh) / (double(H) * double(H));
      d->rowChords[j] = int(W * std::sqrt(std::max(0.0, q)));
    }
  }
  return 0;
}

// Works backwards: for every output pixel it finds the source position, in sixteenths of a pixel,
// and lets the GP functions fetch it into the row buffer. Without a begun run there are no tables,
// and it returns without inserting anything.
LVEXPORT int RubberPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  RubberData *d = Data(s, t);
  if (!d || !d->context.row || !d->colWeights) return 0;
  GP_CONTEXT *c = &d->context;
  const int W = c->affected.width, H = c->affected.height;
  const int Y = 16 * (row - d->offsets[1] - c->affected.y);
  const int mdx = d->minusDrag16X, mdy = d->minusDrag16Y;
  const bool ellipse = d->colChords && d->rowChords;
  for (int i = 0; d->offsets[0] + i < W; ++i) {
    const int X = 16 * (d->offsets[0] + i);
    int sx = X, sy = Y;
    // Keeps the table indices inside the rectangle; pixels outside it are read from their own
    // position, unchanged.
    if (X >= 0 && X < 16 * W && Y >= 0 && Y < 16 * H) {
      const int x = X >> 4, y = Y >> 4;
      if (!ellipse) {
        // Dividing after each weight keeps the numbers within 32 bits. A shift of -1280 with
        // weights 2048 and 4096 becomes -640, so the pixel is read 40 pixels further left. At the
        // target both weights are 4096 and the whole shift applies.
        sx = X + MulDiv(MulDiv(mdx, d->colWeights[x], 4096), d->rowWeights[y], 4096);
        sy = Y + MulDiv(MulDiv(mdy, d->rowWeights[y], 4096), d->colWeights[x], 4096);
      } else {
        const int rw = d->rowChords[y], ch = d->colChords[x];
        // Stretches the position within the chord to the full width so the rectangular tables can
        // be used. With W = 100 and a chord of 60, x = 20 gives 0 and x = 50 gives 50, while x =
        // 80 gives 100, which fails the test below and stays unmoved.
        const int u = rw ? MulDiv(x - (W - rw) / 2, W, rw) : 0;
        const int v = ch ? MulDiv(y - (H - ch) / 2, H, ch) : 0;
        if (u >= 0 && u < W && v >= 0 && v < H) {
          const int64_t area = int64_t(W) * H, chord = int64_t(ch) * rw;
          // The product of both chords over the area scales the shift further: it is full where
          // both chords span the rectangle and fades to nothing as they shrink at the ellipse's
          // edge.
          sx = X + MulDiv64(MulDiv(MulDiv(mdx, d->colWeights[u], 4096), d->rowWeights[v], 4096), chord, area);
          sy = Y + MulDiv64(MulDiv(MulDiv(mdy, d->rowWeights[v], 4096), d->colWeights[u], 4096), chord, area);
        }
      }
    }
    // GP_GetPixSub takes sixteenths of a pixel, GP_GetPix whole pixels, hence the shift by 4.
    if (d->interpolate) GP_GetPixSub(c, i, sx, sy);
    else GP_GetPix(c, i, sx >> 4, sy >> 4);
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  RubberData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      // From here until the pane is detached, RubberSetParameter sends its values through this
      // procedure.
      d->pane = FindPaneOfTuner(s, window, user);
      char caption[64] = {};
      if (LoadStringA(LvThisModule(), 400, caption, sizeof caption)) SetWindowTextA(window, caption);
      GridSetup(s, d);
      AttachEditorHook(Link(s, d));
      // The pane opens with the grid hidden; the user switches it on with control 102.
      d->gridShown = 0;
      d->toolWindowCurrent = 1;
      Refresh(s, d);
      SetCheck(d, 103, d->interpolate);
      return 1;
    }
    case WM_PANEDETACH:
      // the grid goes with the pane
      d->gridShown = 0;
      // Must follow the clearing of gridShown, so that the windows are refreshed without the grid,
      // and come before the hook is detached.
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
      // Pairs of control id and help id, ended by two zeros.
      static const DWORD kHelpIds[] = {102, 16800, 103, 16801, 0, 0};
      return EditorPaneHelp(s, lp, shift, kHelpIds);
    }
    case WM_COMMAND: {
      // Control ids are shifted when the pane shares its window with others, so the shift is
      // removed before comparing.
      const int id = LOWORD(wp) - shift;
      if (id == 102) {
        d->gridShown = !d->gridShown;
        SetCheck(d, 102, d->gridShown);
        Refresh(s, d);
        if (d->gridShown) WantEditorMouse(s);
        return 1;
      }
      if (id == 103) {
        d->interpolate = IsDlgButtonChecked(window, 103 + shift) == BST_CHECKED;
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      return 0;
    }
    case 1037:
    case 1038:
    case 1039:
    case 1040: {
      // The receiving end of RubberSetParameter, already in thousandths. The cast to int brings
      // back negative drags that were sent as an unsigned WPARAM.
      int *slots[4] = {&d->grabX, &d->grabY, &d->dragX, &d->dragY};
      *slots[msg - 1037] = int(wp);
      ClampFour(&d->grabX, &d->grabY, &d->dragX, &d->dragY);
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    case 1041:
      d->interpolate = wp != 0;
      // The change did not come from the check box, so the box has to be brought into line.
      SetCheck(d, 103, d->interpolate);
      LVPreview_Refresh(s, user->tool);
      return 1;
  }
  return 0;
}

}  // extern "C"
