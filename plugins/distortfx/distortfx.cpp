// distortfx: Distort. The four corners of the selection's rectangle are pulled to new places
// and the content is resampled into the quadrilateral they make: Skew (corners move
// vertically), Perspective (horizontally) or Free (a convex quadrilateral, mapped through
// the vanishing points of its opposite edges). Every run's state lives in its instance.
#include <gpini.h>
#include <gpoutfrg.h>
#include <hostsel.h>
#include <psclamp.h>
#include <pseditor.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctlkit.h>
#include <drawctx.h>
#include <psdraw.h>
#include <selkit.h>

using ZkWA2000::WA;

namespace {

// Pulls the corners of a rectangle and resamples its content by mapping output pixels back to the
// source. Corner shifts are kept in thousandths, so they carry over to a rectangle of another
// size; DistortProcessBegin turns them into pixels and prepares either a table of edges or two
// vanishing points, which DistortPreprocessRow uses for each row. While a pane is attached, edits
// from the mouse, the host and the pane's controls go through its messages 1037 to 1039, which
// update settings and overlay together. The overlay compares its current state with the last drawn
// one to decide what to repaint.
struct DPoint {
  double x, y;
};

using ViewFactor = EditorViewFactor;

// What the corner editor shows: kept twice, as it is now and as it was last drawn.
struct OverlayState {
  // frame is the unpulled rectangle, bound the box around the pulled corners.
  LVRECT frame, bound;  // image coordinates
  POINT shift[4];       // thousandths
  int dragging;
  int type;
  // Worked out in OnPaint, so the copy in drawn matches what is on the screen and serves the mouse
  // hit test.
  POINT corners[4];  // image pixels
  // Runs from 0 to 7 and moves the dotted pattern along.
  int phase;
  // The window's view mapping, read at paint time; a change of it counts as a change of the
  // overlay.
  ViewFactor fx, fy;
};

// Lives in the host's instance data and is partly written by the host through the offsets in
// kParams, so it must stay plain data.
struct DistortData {
  int type;          // 1 Skew, 2 Perspective, 3 Free
  // Order is top left, top right, bottom right, bottom left, and the rules, tables and drawing
  // depend on it.
  POINT shift[4];    // corner shifts, thousandths of the rectangle's width and height
  FRAGMENT *selection;  // -6 and -8
  WA *input;
  int areaKind;
  int edgeWidth;
  // Cleared by DistortSetParameter when the low word of areaKind is 2 and an edge width is set.
  int mayRun;
  // The first point is the top left of the pulled box, set in DistortProcessBegin; the second is
  // zero.
  POINT placement[2];  // -23
  int interpolate;
  int value59;
  // the standard parameters the tool does not use itself, held at aligned offsets
  int noProgress, outFlags, outOption, reserved;
  WA *source, *sourceMask;
  // Column and row offset between the output row and the pulled box, handed to GP_Begin and
  // applied in DistortPreprocessRow.
  int offsets[2];
  GP_CONTEXT context;
  POINT px[4];  // the run's shifts in pixels
  int *rowTable;  // Perspective: (left, width) a row
  int *colTable;  // Skew: (top, height) a column
  // Corners in sixteenths of a pixel from the rectangle's origin. Vh is where the top and bottom
  // edges meet, Vv where the left and right ones do.
  DPoint P[4], Vh, Vv;
  // Run of the left edge (ex, ey) and of the top edge (tx, ty), with the shorter component set to
  // 0. The zero tells the row code which axis to measure along.
  int ex, ey, tx, ty;
  LVPANEGROUP *pane;
  HWND paneWindow;
  OverlayState cur, drawn;
  WA *drawnWA;  // the work area the overlay was last drawn for (a reference), or null
  // Whether the user has the corner overlay switched on; together with toolWindowCurrent it
  // decides OverlayActive.
  int preview;
  int dragging;
  int toolWindowCurrent;
  // Set by the timer to ask for a redraw with moved dots although nothing else changed; OnPaint
  // clears it.
  int phaseChanged;
  HLVHOOK hook;
  DWORD hookId;
  LVSITE *site;
  LVTOOLINSTANCE *tool;
};

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {2, 2, 2, 2, 2, 2, 2};
const DWORD kCaps[7] = {0x10020, 0x10020, 0x10020, 0x10020, 0x10020, 0x10020, 0x10020};
#define OFF(f) WORD(offsetof(DistortData, f))
const LVPARAMDEF kType = {0, 0, 1, 1, 2, OFF(type), 0};
const LVPARAMDEF kS0 = {1, 0, 8, 1, 6, OFF(shift[0]), 0};
const LVPARAMDEF kS1 = {2, 0, 8, 1, 6, OFF(shift[1]), 0};
const LVPARAMDEF kS2 = {3, 0, 8, 1, 6, OFF(shift[2]), 0};
const LVPARAMDEF kS3 = {4, 0, 8, 1, 6, OFF(shift[3]), 0};
// Shares the field with kSel, but on reading DistortGetParameter answers with the pulled box
// unless areaKind is 4.
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 28, OFF(selection), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 26, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 2, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kPlace = {-23, 0, 8, 2, 0, OFF(placement), 0};
const LVPARAMDEF kInterp = {5, 0, 0, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
const LVPARAMDEF *const kParams[] = {&kType,  &kS0,     &kS1,      &kS2,   &kS3,        &kOutFrg,   &kSel,
                                     &kIn,    &kKind,   &kEdge,    &kMayRun, &kPlace,   &kInterp,   &k59,
                                     &kNoProgress, &kOutFlags, &kOutOption, &kSrc, &kSrcMask, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 200, WORD(sizeof(DistortData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

HCURSOR pullCursor;
// the drag of a corner (one at a time in the module): its index and the cursor it replaced
int dragCorner;
HCURSOR dragSavedCursor;

// A static object, so the multiplication table and the cursor are ready once the module is loaded,
// and the cursor goes when it is unloaded.
struct Load {
  Load() {
    GP_InitMulTable();
    pullCursor = LoadCursorA(LvThisModule(), "PULL");
  }
  ~Load() {
    if (pullCursor) DestroyCursor(pullCursor);
  }
} load;

DistortData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<DistortData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Corner shifts beyond a hundred times the rectangle are held there (they come from the
// settings and scripts; further out the pixel arithmetic would overflow).
constexpr int kShiftLimit = 100000;

// Leaving out the halving keeps the arithmetic in whole numbers: (0,0), (1000,0), (1000,1000)
// gives 1000000. Shifts up to 100000 make products of about 10^10, hence 64 bits.
int64_t TwiceTriangleArea(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
  const int64_t a = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  return a < 0 ? -a : a;
}

// True when the shifted unit square, 1000 on a side, is no longer convex, has collapsed or is
// turned over. The four triangles that leave out one corner each are compared.
bool Refused(const POINT s[4]) {
  const POINT Q[4] = {{s[0].x, s[0].y},
                      {s[1].x + 1000, s[1].y},
                      {s[2].x + 1000, s[2].y + 1000},
                      {s[3].x, s[3].y + 1000}};
  auto A = [&](int a, int b, int c) { return TwiceTriangleArea(Q[a].x, Q[a].y, Q[b].x, Q[b].y, Q[c].x, Q[c].y); };
  const int64_t a012 = A(0, 1, 2), a013 = A(0, 1, 3), a023 = A(0, 2, 3), a123 = A(1, 2, 3);
  // In a convex shape no triangle reaches the sum of two neighbours. Pulling corner 0 to (600,600)
  // gives areas 400000, 200000, 400000 and 1000000, and 1000000 >= 800000 refuses it. Equality
  // counts as well, which catches three corners on one line.
  if (a012 >= a013 + a123 || a013 >= a012 + a023 || a023 >= a013 + a123 || a123 >= a012 + a023) return true;
  // A mirrored square passes the area test, so sides are checked too: a corner may pass one of the
  // two corners opposite it on an axis, but not both.
  if (Q[0].x >= Q[1].x && Q[0].x >= Q[2].x) return true;
  if (Q[0].y >= Q[2].y && Q[0].y >= Q[3].y) return true;
  if (Q[1].x <= Q[0].x && Q[1].x <= Q[3].x) return true;
  if (Q[1].y >= Q[2].y && Q[1].y >= Q[3].y) return true;
  if (Q[2].x <= Q[0].x && Q[2].x <= Q[3].x) return true;
  if (Q[2].y <= Q[0].y && Q[2].y <= Q[1].y) return true;
  if (Q[3].x >= Q[1].x && Q[3].x >= Q[2].x) return true;
  if (Q[3].y <= Q[0].y && Q[3].y <= Q[1].y) return true;
  return false;
}

// The corner rules of each type; the stored pair.
POINT SetCornerShift(DistortData *d, int k, int x, int y) {
  k = std::clamp(k, 0, 3);
  x = std::clamp(x, -kShiftLimit, kShiftLimit);
  y = std::clamp(y, -kShiftLimit, kShiftLimit);
  POINT *s = d->shift;
  // Skew moves corners vertically, so 0 is held against 3 on the left edge and 1 against 2 on the
  // right. The mover stops one thousandth short: with corner 3 at 0, a request of 1500 for corner
  // 0 becomes 999.
  if (d->type == 1) {
    x = 0;
    if (k == 0 && y >= s[3].y + 1000) y = s[3].y + 999;
    if (k == 1 && y >= s[2].y + 1000) y = s[2].y + 999;
    if (k == 2 && y + 1000 <= s[1].y) y = s[1].y - 999;
    if (k == 3 && y + 1000 <= s[0].y) y = s[0].y - 999;
    s[k] = {x, y};
  } else if (d->type == 2) {
    // The same rule turned sideways: 0 and 1 share the top edge, 3 and 2 the bottom one.
    y = 0;
    if (k == 0 && x >= s[1].x + 1000) x = s[1].x + 999;
    if (k == 1 && x + 1000 <= s[0].x) x = s[0].x - 999;
    if (k == 2 && x + 1000 <= s[3].x) x = s[3].x - 999;
    if (k == 3 && x >= s[2].x + 1000) x = s[2].x + 999;
    s[k] = {x, y};
  } else {
    // A free corner is tried in place and put back if the shape is refused, so it stays where it
    // was instead of sliding along a limit.
    const POINT previous = s[k];
    s[k] = {x, y};
    if (Refused(s)) s[k] = previous;
  }
  // Keeps the overlay's copy in step. The caller gets the stored pair, which may differ from the
  // one asked for.
  d->cur.shift[k] = s[k];
  return s[k];
}

// Gives an offset, not a position; callers add the place of the unpulled corner.
POINT ToPixels(const LVRECT *r, POINT p) {
  const ULONGLONG q = PermilleToPixels(r, p.x, p.y);
  return {PairX(q), PairY(q)};
}

// Takes the unpulled rectangle in r and replaces it by the pulled box. For a width of 200, corner
// 0 at -50 and corner 1 at 100 thousandths are -10 and +20 pixels, so x drops by 10 and the width
// becomes 230.
void BoundingRect(const DistortData *d, LVRECT *r) {
  POINT p[4];
  // Converted before r changes, because the shifts are fractions of the unpulled size.
  for (int k = 0; k < 4; ++k) p[k] = ToPixels(r, d->shift[k]);
  const int left = std::min(p[0].x, p[3].x), top = std::min(p[0].y, p[1].y);
  r->x += left;
  r->y += top;
  r->width += std::max(p[1].x, p[2].x) - left;
  r->height += std::max(p[2].y, p[3].y) - top;
}

// Writes both lines as ax + by + c = 0 and solves for the common point. Parallel lines, such as
// opposite edges of an unpulled rectangle, get a point about 1e100 away along AB, so callers can
// draw a line towards it without a special case.
DPoint LineIntersect(DPoint A, DPoint B, DPoint C, DPoint D) {
  const double a1 = A.y - B.y, b1 = B.x - A.x, c1 = A.x * B.y - B.x * A.y;
  const double a2 = C.y - D.y, b2 = D.x - C.x, c2 = C.x * D.y - D.x * C.y;
  const double det = a1 * b2 - a2 * b1;
  if (det != 0) return {(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
  const double k = A.x == B.x ? 1e100 : (A.y - B.y) / (A.x - B.x);
  const double q = A.y - k * A.x;
  // The far coordinate is put on the axis the line mostly follows, so the other one stays within
  // the same magnitude.
  if (k >= -1 && k <= 1) return {-1e100, q - 1e100 * k};
  return {(-1e100 - q) / k, -1e100};
}

// Recomputes the overlay's rectangles after a change of input, selection or shifts. Without an
// input the old ones stay.
void SetupFrame(LVSITE *s, DistortData *d) {
  if (!d->input) return;
  const int W = d->input->GetW(), H = d->input->GetH();
  POINT org = {0, 0};
  // The rectangle is moved by the image window's origin when there is such a window.
  if (HWND w = LVSearchWAImageWnd(s, d->input, nullptr, 0)) org = LVGetImageOrg(s, w);
  LVRECT f = {int(-org.x), int(-org.y), W, H};
  // With no selection, or an inverted one, the whole image is the frame.
  if (d->selection && !IsFrgInverted(d->selection)) GetFragmentBoundRect(d->selection, &f);
  const LVRECT all = {int(-org.x), int(-org.y), W, H};
  IntersectLVRect(&f, &f, &all);
  d->cur.frame = f;
  d->cur.bound = f;
  BoundingRect(d, &d->cur.bound);
  // a full redraw: the current state takes the drawn copy's mapping, the drawn one none
  d->cur.fx = d->drawn.fx, d->cur.fy = d->drawn.fy;
  // OverlayChanged compares the two mappings, so the zeroed one makes it report a change as long
  // as cur's is not zero too.
  d->drawn.fx = d->drawn.fy = ViewFactor{0, 0, 0};
}

// The null pointers matter: DistortPreprocessRow tests them before reading a table.
void FreeTables(DistortData *d) {
  std::free(d->rowTable);
  std::free(d->colTable);
  d->rowTable = d->colTable = nullptr;
}

// p is already on the line through a and b, so a box test is enough to tell whether it lies
// between them. The margin of 15 sixteenths lets pixels just short of a whole pixel outside the
// edge through.
bool Inside(DPoint p, DPoint a, DPoint b) {
  return p.x >= std::min(a.x, b.x) - 15 && p.x <= std::max(a.x, b.x) + 15 && p.y >= std::min(a.y, b.y) - 15 &&
         p.y <= std::max(a.y, b.y) + 15;
}

// Writes the fill colour for an output cell that no source pixel maps to. Cells are 8 bytes wide
// for types 32 and 64, otherwise 4, and an index outside the row is ignored.
void PutFill(GP_CONTEXT *c, int e) {
  if (e < 0 || e >= c->rowCells) return;
  if (c->info.type == 32 || c->info.type == 64) reinterpret_cast<ULONGLONG *>(c->row)[e] = c->fill16;
  else reinterpret_cast<DWORD *>(c->row)[e] = c->fill;
}


// ---- the corner editor on the image window

void ComputeCorners(OverlayState *o) {
  POINT p[4];
  for (int k = 0; k < 4; ++k) p[k] = ToPixels(&o->frame, o->shift[k]);
  const LVRECT &f = o->frame;
  o->corners[0] = {f.x + p[0].x, f.y + p[0].y};
  o->corners[1] = {f.x + f.width + p[1].x, f.y + p[1].y};
  o->corners[2] = {f.x + f.width + p[2].x, f.y + f.height + p[2].y};
  o->corners[3] = {f.x + p[3].x, f.y + f.height + p[3].y};
}

// Corners are left out because they follow from frame and shift, and phase because OnPaint tests
// phaseChanged separately.
bool OverlayChanged(const DistortData *d) {
  const OverlayState &a = d->cur, &b = d->drawn;
  if (d->drawnWA != d->input || a.dragging != b.dragging || a.type != b.type) return true;
  if (!EqualLVRect(&a.frame, &b.frame) || !EqualLVRect(&a.bound, &b.bound)) return true;
  for (int k = 0; k < 4; ++k)
    if (a.shift[k].x != b.shift[k].x || a.shift[k].y != b.shift[k].y) return true;
  return !(a.fx == b.fx) || !(a.fy == b.fy);
}

// Right and bottom are exclusive: x = 10 with width 5 covers 10 to 14.
bool InLV(const LVRECT &r, POINT p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

bool OverlayActive(const DistortData *d) { return d->toolWindowCurrent && d->preview; }

HWND WindowOf(LVSITE *s, WA *wa) { return EditorWindowOf(s, wa); }

void DropDrawn(DistortData *d) { DropDrawnWA(&d->drawnWA); }

int DistortHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer);

// Passes addresses of the hook fields and drawnWA so the helpers can change them in the instance,
// but the input by value; a Link is therefore built for each call and not kept.
EditorLink Link(LVSITE *s, DistortData *d) {
  return {s, DistortHookProc, d, &d->hook, &d->hookId, &d->drawnWA, d->input, 6};
}

// Brings the window up to date after a change of the state.
void UpdateOverlay(LVSITE *s, DistortData *d) {
  // Both boxes go along, the old one to be cleared and the new one to be drawn.
  RefreshEditorWindows(Link(s, d), OverlayActive(d), OverlayChanged(d), d->drawn.bound, d->cur.bound);
}

// Draws one state: a dotted quadrilateral with a handle at each corner, or, while a corner is
// dragged, inverted lines (drawing them twice restores the pixels).
void DrawFrame(LVSITE *s, HWND w, HDC dc, const OverlayState &o) {
  SIZE doc = {};
  if (void *obj = LVGetImageObj(s, w)) {
    doc = LVGetDocSize(s, obj);
    LVReleaseObj(s, obj);
  }
  // Held to the document's area; without an image object doc stays 0 by 0.
  const RECT clip = EditorClientRect(s, w, LVRECT{0, 0, int(doc.cx), int(doc.cy)}, 0);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  POINT c[4];
  for (int k = 0; k < 4; ++k) {
    // Converted in a local copy, since the state keeps image coordinates.
    c[k] = o.corners[k];
    LVWAToClient(s, w, &c[k], 32);
  }
  if (o.dragging) {
    const int mode = SetROP2(dc, R2_NOT);
    MoveToEx(dc, c[0].x, c[0].y, nullptr);
    // k & 3 turns the fourth step back to corner 0 and closes the outline.
    for (int k = 1; k <= 4; ++k) LineTo(dc, c[k & 3].x, c[k & 3].y);
    SetROP2(dc, mode);
  } else {
    OverlayBrush b = BeginOverlayBrush(dc, o.phase);
    DrawHandleSquare(dc, c[0].x, c[0].y, b.brush);
    for (int k = 1; k < 4; ++k) {
      PatBltLine(dc, c[k - 1].x, c[k - 1].y, c[k].x, c[k].y);
      DrawHandleSquare(dc, c[k].x, c[k].y, b.brush);
    }
    PatBltLine(dc, c[3].x, c[3].y, c[0].x, c[0].y);
    EndOverlayBrush(dc, &b);
  }
  RestoreDC(dc, saved);
}

// The corner follows the mouse: the offset from its drawn place, in thousandths of the drawn
// frame, added to its drawn shift; the pane applies the corner rules.
void MoveCornerTo(LVSITE *s, DistortData *d, HWND w, LPARAM lp) {
  // The casts to short keep the sign, as a drag can leave the window to the left or top: 0xFFFB
  // means -5.
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  LVClientToWA(s, w, &p, 32);
  const int k = std::clamp(dragCorner, 0, 3);
  // Measured from the drawn corner and added to the drawn shift. Those two belong together, so
  // moves arriving between two paints do not add up.
  const ULONGLONG q = PixelsToPermille(&d->drawn.frame, p.x - d->drawn.corners[k].x, p.y - d->drawn.corners[k].y);
  const int x = d->drawn.shift[k].x + PairX(q), y = d->drawn.shift[k].y + PairY(q);
  if (d->pane)
    LVSendMessageToPane(s, d->pane, 1037, WPARAM(k), LPARAM(DWORD(WORD(x)) | DWORD(WORD(y)) << 16));
}

// The order matters: the old overlay is erased from the drawn state, the window paints itself,
// then the current state goes on top and becomes the drawn one.
int OnPaint(LVSITE *s, DistortData *d, MSG *msg, int *answer) {
  const HWND w = msg->hwnd;
  EditorPaint paint(s, w);
  ReadEditorViewFactors(s, w, &d->cur.fx, &d->cur.fy);
  const bool changed = OverlayChanged(d);
  // Must precede both the drawing and the copy into drawn, which depend on these corners.
  if (changed) ComputeCorners(&d->cur);
  paint.EraseDrawn(&d->drawnWA, changed, d->drawn.dragging, d->drawn.bound, 6,
                   [&](HDC dc) { DrawFrame(s, w, dc, d->drawn); });
  LVDefLVHookProc(s, msg, answer);
  if (d->input && OverlayActive(d))
    paint.DrawCurrent(changed || d->phaseChanged, [&](HDC dc) { DrawFrame(s, w, dc, d->cur); });
  if (changed || d->phaseChanged) {
    // Copying earlier would lose the shape that EraseDrawn still has to remove.
    d->drawn = d->cur;
    KeepDrawnWA(&d->drawnWA, d->input);
    d->phaseChanged = 0;
  }
  return 1;
}

// Follows the mouse, timer and paint messages of the image window; what it does not use goes on to
// LVDefLVHookProc.
int DistortHookProc(LVSITE *s, MSG *msg, DWORD user, int *answer) {
  DistortData *d = static_cast<DistortData *>(EditorObject(user));
  const UINT m = msg->message;
  // Answered before the instance is looked at, so these notices work with a null one.
  if (m == HOOKMSG_INSTALLED || m == HOOKMSG_REMOVED) {
    *answer = 0;
    return 1;
  }
  if (!d) return LVDefLVHookProc(s, msg, answer);
  if (*answer != 4) {
    // The dots stand still during a drag, when the outline is drawn as inverted lines. Both copies
    // step together, 7 going back to 0.
    if (m == WM_TIMER && OverlayActive(d) && !d->dragging) {
      d->cur.phase = (d->cur.phase + 1) % 8;
      d->drawn.phase = (d->drawn.phase + 1) % 8;
      d->phaseChanged = 1;
      if (HWND w = WindowOf(s, d->input)) InvalidateEditorRect(s, w, d->cur.bound, 6);
    }
    return LVDefLVHookProc(s, msg, answer);
  }
  const HWND w = WindowOf(s, d->input);
  // Comes before the window test, so releasing the button over another window ends the drag as
  // well.
  if (m == WM_LBUTTONUP && d->dragging) {
    d->dragging = d->cur.dragging = 0;
    SetCursor(dragSavedCursor);
    // A release over the image takes the last position; elsewhere the corner keeps the one it had
    // and just the overlay is refreshed.
    if (w && msg->hwnd == w) {
      SF_TerminateAutoScroll();
      MoveCornerTo(s, d, w, msg->lParam);
      *answer = 0;
      return 1;
    }
    UpdateOverlay(s, d);
    return LVDefLVHookProc(s, msg, answer);
  }
  if (!w || msg->hwnd != w) return LVDefLVHookProc(s, msg, answer);
  switch (m) {
    case WM_LBUTTONDOWN: {
      // Without a drawn overlay there are no valid corners to hit.
      if (!OverlayActive(d) || !d->drawnWA) break;
      const POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      int hit = -1;
      for (int k = 0; k < 4 && hit < 0; ++k) {
        POINT c = d->drawn.corners[k];
        LVWAToClient(s, w, &c, 32);
        // Tested in client pixels, so the handle stays 9 by 9 on the screen at any zoom. Where
        // handles overlap the lowest index wins.
        if (std::abs(p.x - c.x) <= 4 && std::abs(p.y - c.y) <= 4) hit = k;
      }
      if (hit < 0) break;
      // Set before the first move, so that the repaint it causes already uses the drag outline.
      d->dragging = d->cur.dragging = 1;
      dragCorner = hit;
      SF_InitAutoScroll(w);
      dragSavedCursor = SetCursor(pullCursor);
      MoveCornerTo(s, d, w, msg->lParam);
      *answer = 0;
      return 1;
    }
    case WM_MOUSEMOVE:
      if (!d->dragging) break;
      MoveCornerTo(s, d, w, msg->lParam);
      *answer = 0;
      return 1;
    case WM_RBUTTONDOWN: {
      if (!OverlayActive(d)) break;
      POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      LVClientToWA(s, w, &p, 32);
      // The click has to fall inside both the unpulled frame and the pulled box.
      if (!InLV(d->drawn.frame, p) || !InLV(d->drawn.bound, p)) break;
      // Resets the shape without SetCornerShift, so the overlay's copy has to be cleared by hand
      // as well.
      for (POINT &q : d->shift) q = {0, 0};
      for (POINT &q : d->cur.shift) q = {0, 0};
      SetupFrame(s, d);
      UpdateOverlay(s, d);
      *answer = 0;
      return 1;
    }
    case 0x4F0: {  // WM_QUERYVIEWRGN
      if (!OverlayActive(d) || !OverlayChanged(d)) break;
      return AnswerEditorViewRgn(Link(s, d), w, msg, answer, d->drawn.bound, d->cur.bound);
    }
    case WM_PAINT:
      if (!OverlayActive(d)) break;
      return OnPaint(s, d, msg, answer);
  }
  return LVDefLVHookProc(s, msg, answer);
}

void SetCheck(DistortData *d, int id, int on) { SetPaneCheck(d->site, d->paneWindow, d->pane, id, on); }

// Reads a stored type: 0 becomes 1, 1 to 3 stay, and anything else, such as 7 or -1, becomes 3.
int ReadType(int v) { return v == 0 ? 1 : (v >= 1 && v <= 3) ? v : 3; }

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int DistortHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

LVEXPORT int DistortInit(LVSITE *s, LVTOOLINSTANCE *t) {
  DistortData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Read before the shifts, because SetCornerShift applies the rules of the type in force.
  d->type = ReadType(LVGetProfileInt(s, "Distort", "Type", 3));
  d->cur.type = d->type;
  // The rules compare a corner with its neighbours, so corners not read yet must count as unmoved.
  for (int k = 0; k < 4; ++k) d->shift[k] = {0, 0};
  for (int k = 0; k < 4; ++k) {
    char kx[16], ky[16];
    // Makes keys such as ShiftX0 and ShiftY0; DistortTerminate has to build the same ones.
    wsprintfA(kx, "%sX%d", "Shift", k);
    wsprintfA(ky, "%sY%d", "Shift", k);
    SetCornerShift(d, k, LVGetProfileInt(s, "Distort", kx, 0), LVGetProfileInt(s, "Distort", ky, 0));
  }
  d->interpolate = LVGetProfileInt(s, "Distort", "Interpolate", 1) != 0;
  d->site = s;
  d->tool = t;
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

LVEXPORT int DistortTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  DistortData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Distort", "Type", d->type);
  for (int k = 0; k < 4; ++k) {
    char kx[16], ky[16];
    wsprintfA(kx, "%sX%d", "Shift", k);
    wsprintfA(ky, "%sY%d", "Shift", k);
    LVWriteProfileInt(s, "Distort", kx, d->shift[k].x);
    LVWriteProfileInt(s, "Distort", ky, d->shift[k].y);
  }
  LVWriteProfileInt(s, "Distort", "Interpolate", d->interpolate);
  DropDrawn(d);
  DetachEditorHook(Link(s, d));  // a pane that never detached
  return 0;
}

// Answers the output fragment and the four corners; other ids get 96 back.
LVEXPORT int DistortGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *out) {
  DistortData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!out) return 256;
  if (id == LVSP_OUTFRG) {
    if (index) return 97;
    if (d->areaKind == 4) return LVCopyParameter(s, out, &d->selection, LVPT_FRAGMENT, 0);
    LVRECT r;
    const bool any = SelectionOutRect(d->selection, d->input, &r);
    if (any) BoundingRect(d, &r);
    // When there is no output rectangle a null goes in place of r, which is then not meaningful.
    return CopyRectFragment(s, out, any ? &r : nullptr);
  }
  // Corners go out in pixels of the affected rectangle although they are stored in thousandths, so
  // a selection and an input are required.
  if (id >= 1 && id <= 4) {
    if (!d->selection || !d->input) return LVE_BADARG;
    if (int e = LVGetOutRect(s, d->selection, d->input, &d->context.affected, 0)) return e;
    *static_cast<POINT *>(out) = ToPixels(&d->context.affected, d->shift[id - 1]);
    return 0;
  }
  return 96;
}

LVEXPORT int DistortSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  DistortData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id == 0) {
    const int v = *static_cast<int *>(value);
    // With a pane the message path also moves the combo box and the overlay; without one the
    // fields are set directly, held to 1 to 3.
    if (d->pane) LVSendMessageToPane(s, d->pane, 1038, WPARAM(v), 0);
    else d->type = d->cur.type = std::clamp(v, 1, 3);
    return 0;
  }
  if (id >= 1 && id <= 4) {
    if (!d->selection || !d->input) return LVE_BADARG;
    LVRECT r;
    if (int e = LVGetOutRect(s, d->selection, d->input, &r, 0)) return e;
    const POINT p = *static_cast<POINT *>(value);
    // The reverse of DistortGetParameter: on a rectangle 200 wide, 20 pixels become 100
    // thousandths.
    const ULONGLONG q = PixelsToPermille(&r, p.x, p.y);
    int x = PairX(q), y = PairY(q);
    if (d->type == 1) x = 0;
    if (d->type == 2) y = 0;
    if (d->pane) {
      LVSendMessageToPane(s, d->pane, 1037, WPARAM(id - 1), LPARAM(DWORD(WORD(x)) | DWORD(WORD(y)) << 16));
    } else {
      // without a pane the shape rules apply all the same: a collapsed quadrilateral
      // would divide by zero in a run
      SetCornerShift(d, id - 1, x, y);
    }
    return 0;
  }
  if (id == 5) {
    const int v = *static_cast<int *>(value) != 0;
    if (d->pane) LVSendMessageToPane(s, d->pane, 1039, WPARAM(v), 0);
    else d->interpolate = v;
    return 0;
  }
  const int e = LVDefSetParameter(s, t, id, index, value);
  // The frame depends on both the selection and the input, so it is rebuilt when either was stored
  // without error.
  if (id == LVSP_INFRG || id == LVSP_INWA) {
    if (!e) {
      SetupFrame(s, d);
      UpdateOverlay(s, d);
    }
    return e;
  }
  // Worked out again after the store, since the parameter just set may be the area kind or the
  // edge width.
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

// DistortProcessBegin also calls this when it fails, so it has to cope with a run that was only
// partly set up.
LVEXPORT int DistortProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  DistortData *d = Data(s, t);
  if (!d) return 0;
  FreeTables(d);
  GP_End(&d->context);
  return 0;
}

LVEXPORT int DistortProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  DistortData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Switches the overlay off through its own button command, so the check mark follows. The
  // command toggles, which is why it is sent only while preview is on.
  if (d->preview && d->paneWindow) {
    const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
    SendMessageA(d->paneWindow, WM_COMMAND, WPARAM(1001 + shift), 0);
  }
  if (int e = GP_Begin(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr)) {
    DistortProcessEnd(s, t);
    return e;
  }
  const LVRECT R = d->context.affected;
  const int w = R.width, h = R.height;
  for (int k = 0; k < 4; ++k) d->px[k] = ToPixels(&R, d->shift[k]);
  LVRECT B = R;
  BoundingRect(d, &B);
  d->placement[0] = {B.x, B.y};
  d->placement[1] = {0, 0};
  POINT *p = d->px;
  if (d->type == 1) {
    // Shifts are moved so that row 0 is the top of the pulled box, the place the output row
    // numbers count from.
    const int top = std::min(p[0].y, p[1].y);
    for (int k = 0; k < 4; ++k) p[k].y -= top;
    d->colTable = static_cast<int *>(std::calloc(size_t(std::max(w, 0)) + 1, 2 * sizeof(int)));
    if (!d->colTable) {
      DistortProcessEnd(s, t);
      return LVE_MEMORY;
    }
    // Runs to w inclusive, hence the extra table entry. With p0.y = 0, p1.y = 40, unmoved lower
    // corners, w = 200 and h = 100, column 50 starts at -30 + 40 = 10 and is 100 - 10 = 90 high.
    for (int i = 0; i <= w; ++i) {
      const int tp = MulDiv(p[0].y - p[1].y, w - i, w) + p[1].y;
      int ht = MulDiv(p[3].y - p[2].y, w - i, w) + p[2].y + h - tp;
      // The height is a divisor in DistortPreprocessRow.
      if (ht == 0) ht = 1;
      d->colTable[2 * i] = tp, d->colTable[2 * i + 1] = ht;
    }
  } else if (d->type == 2) {
    const int left = std::min(p[0].x, p[3].x);
    for (int k = 0; k < 4; ++k) p[k].x -= left;
    d->rowTable = static_cast<int *>(std::calloc(size_t(std::max(h, 0)) + 1, 2 * sizeof(int)));
    if (!d->rowTable) {
      DistortProcessEnd(s, t);
      return LVE_MEMORY;
    }
    // The same interpolation down the rows: the left end runs from corner 0 to corner 3, the right
    // end from corner 1 to corner 2.
    for (int j = 0; j <= h; ++j) {
      const int l = MulDiv(p[0].x - p[3].x, h - j, h) + p[3].x;
      int wd = MulDiv(p[1].x - p[2].x, h - j, h) + p[2].x + w - l;
      if (wd == 0) wd = 1;
      d->rowTable[2 * j] = l, d->rowTable[2 * j + 1] = wd;
    }
  } else {
    d->P[0] = {16.0 * p[0].x, 16.0 * p[0].y};
    d->P[1] = {16.0 * (double(p[1].x) + w), 16.0 * p[1].y};
    d->P[2] = {16.0 * (double(p[2].x) + w), 16.0 * (double(p[2].y) + h)};
    d->P[3] = {16.0 * p[3].x, 16.0 * (double(p[3].y) + h)};
    d->Vh = LineIntersect(d->P[0], d->P[1], d->P[2], d->P[3]);
    d->Vv = LineIntersect(d->P[0], d->P[3], d->P[2], d->P[1]);
    d->ex = int(d->P[0].x - d->P[3].x), d->ey = int(d->P[0].y - d->P[3].y);
    // Keeping the longer component means the row code divides by the larger number; for equal
    // lengths the vertical one stays.
    if (std::abs(d->ex) > std::abs(d->ey)) d->ey = 0;
    else d->ex = 0;
    d->tx = int(d->P[0].x - d->P[1].x), d->ty = int(d->P[0].y - d->P[1].y);
    if (std::abs(d->tx) > std::abs(d->ty)) d->ty = 0;
    else d->tx = 0;
  }
  return 0;
}

LVEXPORT int DistortPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  DistortData *d = Data(s, t);
  if (!d || !d->context.row) return 0;
  GP_CONTEXT *c = &d->context;
  const LVRECT R = c->affected;
  const int w = R.width, h = R.height, ox = d->offsets[0];
  // Row within the pulled box, not within the image.
  const int r = y - R.y - d->offsets[1];
  if (d->type == 1 && d->colTable) {
    // Undoes the column's stretch, in sixteenths of a source pixel. With top 10, height 90 and h =
    // 100, output row 55 gives 45 * 100 * 16 / 90 = 800, which is source row 50.
    for (int col = ox; col < w; ++col) {
      const int e = col - ox;
      // in 64 bits: r x h x 16 overflows 32 bits above about 11,585 rows
      const int y16 = int(int64_t(r - d->colTable[2 * col]) * h * 16 / d->colTable[2 * col + 1]);
      if (d->interpolate) GP_GetPixSubY(c, e, col, y16);
      else GP_GetPix(c, e, col, y16 >> 4);
    }
  } else if (d->type == 2 && d->rowTable) {
    // The table has entries 0 to h, so a row beyond them uses the nearest one.
    const int row = std::clamp(r, 0, h);
    const int L = d->rowTable[2 * row], W = d->rowTable[2 * row + 1];
    for (int x = ox; x < c->out.width; ++x) {
      const int e = x - ox;
      const int x16 = int(int64_t(x - L) * w * 16 / W);
      if (d->interpolate) GP_GetPixSubX(c, e, x16, r);
      else GP_GetPix(c, e, x16 >> 4, r);
    }
  } else if (d->type != 1 && d->type != 2) {
    const DPoint *P = d->P;
    // Starts at the top left of the pulled box. Unlike the tables, P is not moved to that box, so
    // the corner's offset is added here.
    DPoint Q = {16.0 * std::min(d->px[0].x, d->px[3].x), 16.0 * (double(std::min(d->px[0].y, d->px[1].y)) + r)};
    const double x0 = Q.x;
    for (int e = 0; e < c->out.width - ox; ++e) {
      Q.x = x0 + 16.0 * e;
      // The line from the pixel towards Vh is an image of a source row, so where it crosses the
      // left edge gives that row.
      const DPoint L = LineIntersect(Q, d->Vh, P[0], P[3]);
      if (!Inside(L, P[0], P[3])) {
        PutFill(c, e);
        continue;
      }
      // Turns the place on the edge into a source row in sixteenths. With P[0].y = 0, ey = -1600
      // and h = 100, a crossing at 400 gives -400 * 1600 / -1600 = 400, row 25.
      const double y16 = d->ex ? (P[0].x - L.x) * 16.0 * h / d->ex : (P[0].y - L.y) * 16.0 * h / d->ey;
      // The same for the source column, through Vv and the top edge.
      const DPoint T = LineIntersect(Q, d->Vv, P[0], P[1]);
      if (!Inside(T, P[0], P[1])) {
        PutFill(c, e);
        continue;
      }
      const double x16 = d->tx ? (P[0].x - T.x) * 16.0 * w / d->tx : (P[0].y - T.y) * 16.0 * w / d->ty;
      // positions far outside are held where they still read as outside
      const int xi = int(std::clamp(x16, -1e9, 1e9)), yi = int(std::clamp(y16, -1e9, 1e9));
      if (d->interpolate) GP_GetPixSub(c, e, xi, yi);
      else GP_GetPix(c, e, xi >> 4, yi >> 4);
    }
  }
  return LVInsertProcessedRow(s, t, y, c->row, c->inserter);
}

// Messages 1037, 1038 and 1039 set a corner, the type and the interpolation; the other handlers
// and the host's parameter calls go through them so that controls, settings and overlay agree.
LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  DistortData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      // Asked for again because shift above was taken before this pane was stored.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      char text[128] = {};
      if (LoadStringA(LvThisModule(), 400, text, sizeof text)) SetWindowTextA(window, text);
      // The strings go in by type order, so list index is type - 1.
      for (int id = 401; id <= 403; ++id)
        if (LoadStringA(LvThisModule(), UINT(id), text, sizeof text))
          SendMessageA(GetDlgItem(window, 1000 + sh), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // Sends the stored settings through the normal messages, which puts them into the freshly
      // made controls.
      if (d->pane) {
        LVSendMessageToPane(s, d->pane, 1038, WPARAM(d->type), 0);
        LVSendMessageToPane(s, d->pane, 1039, WPARAM(d->interpolate), 0);
      }
      AttachEditorHook(Link(s, d));
      d->preview = 0;
      d->toolWindowCurrent = 1;
      return 1;
    }
    case WM_PANEDETACH:
      // the overlay goes with the pane
      d->preview = 0;
      // preview is already 0 here, so OverlayActive is false for this refresh; it runs while the
      // hook is still attached.
      UpdateOverlay(s, d);
      DetachEditorHook(Link(s, d));
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1038: {
      d->type = std::clamp(int(wp), 1, 3);
      d->cur.type = d->type;
      SendMessageA(GetDlgItem(window, 1000 + shift), CB_SETCURSEL, WPARAM(d->type - 1), 0);
      // Drops the direction the new type does not move in. This bypasses SetCornerShift, so the
      // overlay's copy is filled right after.
      for (POINT &p : d->shift) {
        if (d->type == 1) p.x = 0;
        if (d->type == 2) p.y = 0;
      }
      for (int k = 0; k < 4; ++k) d->cur.shift[k] = d->shift[k];
      SetupFrame(s, d);
      UpdateOverlay(s, d);
      return 1;
    }
    case 1037:
      // Corners arrive as two 16-bit halves, and the short casts restore the sign: -50 travels as
      // 0xFFCE. The index is limited before it is narrowed to int.
      SetCornerShift(d, int(std::min<WPARAM>(wp, 3)), short(LOWORD(lp)), short(HIWORD(lp)));
      SetupFrame(s, d);
      UpdateOverlay(s, d);
      return 1;
    case 1039:
      d->interpolate = wp != 0;
      SetCheck(d, 1002, d->interpolate);
      return 1;
    case 1239:
    case WM_ACTIVATE: {
      INT_PTR result = 0;
      EditorPaneState(s, msg, wp, &d->toolWindowCurrent, d->preview, [&] { UpdateOverlay(s, d); }, &result);
      return result;
    }
    case WM_HELP: {
      static const DWORD kHelpIds[] = {1001, 16200, 1000, 16201, 1002, 16202, 0, 0};
      return EditorPaneHelp(s, lp, shift, kHelpIds);
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if (id == 1000 && HIWORD(wp) == 1) {
        // No selection gives -1, which arrives as 0 and is held to type 1.
        const int sel = int(SendMessageA(GetDlgItem(window, 1000 + shift), CB_GETCURSEL, 0, 0));
        if (d->pane) LVSendMessageToPane(s, d->pane, 1038, WPARAM(sel + 1), 0);
        return 1;
      }
      if (id == 1001) {
        // Reached from the button and from DistortProcessBegin, which uses it to hide the overlay
        // before a run.
        d->preview = !d->preview;
        SetCheck(d, 1001, d->preview);
        UpdateOverlay(s, d);
        if (d->preview) WantEditorMouse(s);
        return 1;
      }
      if (id == 1002) {
        d->interpolate = IsDlgButtonChecked(window, 1002 + shift) == BST_CHECKED;
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
