// Outline painting: seven drawing methods chosen from the fragment's type and the caller's
// exclusive-or flag, with per-record private data.
#include "outline.h"

#include <algorithm>
#include <cstring>

#include "outlinechain.h"

using namespace frg;

// Private data of an outline record.
struct FRGBOUNDPRIVATE {
  int method;          // 0 .. 6
  // Owned here and deleted by DropRecorded. The exclusive-or methods draw it a second time to
  // erase, when the fragment itself may already have changed.
  FRAGMENT *keptCopy;  // the fragment as last painted (methods that keep one)
  int state;           // STATE_*
  int kept;            // KEPT_*
  // The fragment's bound at the last recorded painting, meaningful only with KEPT_VALID. It gives
  // the old area to erase and the distance of a move.
  LVRECT keptBound;
  int keptPhase;  // method 6: the open flag instead
  // traced methods (1, 2)
  LVRECT maskRect;
  LVRECT maskBound;
  // Owned together with chains. The chains are relative to the mask's origin, so they stay usable
  // when the mask is only moved.
  FRAGMENT *mask;
  // The settings the chains were traced with; TracedPaint traces again when either no longer
  // matches.
  int tracedInversion;
  int tracedClip;
  OutlineChainTable *chains;
};

namespace {

// STATE_PAINT asks the next painting to record the fragment anew, STATE_MOVED says that it changed
// its place, and STATE_REBUILD that its shape may differ, which overrides a move.
enum { STATE_PAINT = 1, STATE_MOVED = 2, STATE_REBUILD = 4 };
enum { KEPT_VALID = 1, KEPT_INVERTED = 2 };

bool ValidMethod(int m) { return m >= 0 && m <= 6; }
// Methods 1 and 2 keep the mask and its chains in place of a copy.
bool KeepsCopy(int m) { return m != 1 && m != 2; }
// Methods 1 and 4 give 0: they paint with PATCOPY and are erased by invalidating the window. The
// others invert and are erased by drawing the same again.
int MethodFlags(int m) { return (m == 1 || m == 4) ? 0 : 1; }

int ChooseMethod(const FRGBOUND *b) {
  FRAGMENT *f = b->fragment;
  // Without a fragment the answer is 0, so private data of any other method no longer matches the
  // record.
  if (!f) return 0;
  const int t = f->type;
  if (!(b->flags & FRGB_XOR)) return (t == FRGT_RECT || t == FRGT_EMPTY) ? 4 : 1;
  switch (t) {
    case FRGT_RECT:
    case FRGT_EMPTY:
      return 0;
    case FRGT_ELLIPSE:
      return 3;
    case FRGT_POLYGON:
      return 6;
    case FRGT_LINE:
      return 5;
    default:
      return 2;
  }
}

// The library's pattern brush: the "Pattern" bitmap of this module, made on first use and
// deleted when the library is unloaded.
struct PatternBrush {
  HBRUSH brush = nullptr;
  ~PatternBrush() {
    if (brush) DeleteObject(brush);
  }
  HBRUSH Get() {
    if (!brush) {
      // If loading fails, brush stays null and the next call tries again. The stock brush returned
      // meanwhile is not stored, so the destructor does not delete it.
      HBITMAP bmp = LoadBitmap(LvThisModule(), "Pattern");
      if (bmp) {
        brush = CreatePatternBrush(bmp);
        DeleteObject(bmp);
      }
    }
    return brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
};
PatternBrush g_pattern;

bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

RECT ToWindow(const ZKXFORM &xf, const LVRECT &r) {
  RECT w;
  LVRectToRect(&w, &r);
  xf.RevXForm(w, XF_COVER);
  return w;
}

RECT ImageAreaInWindow(const FRGBOUND *b) {
  RECT a = b->imageArea;
  b->transform.RevXForm(a, XF_COVER);
  return a;
}

// A missing or destroyed window gives an empty rectangle, which AddRect then ignores.
RECT Client(HWND w) {
  RECT c{0, 0, 0, 0};
  if (w && IsWindow(w)) GetClientRect(w, &c);
  return c;
}

void AddRect(HRGN rgn, const RECT &r) {
  if (!rgn || Empty(r)) return;
  HRGN t = CreateRectRgnIndirect(&r);
  if (!t) return;
  CombineRgn(rgn, rgn, t, RGN_OR);
  DeleteObject(t);
}

// The region of one paint or erase call: a copy of the caller's, else the client area.
struct CallRegion {
  HRGN rgn;
  CallRegion(HRGN given, HWND w) {
    RECT c = Client(w);
    rgn = CreateRectRgn(c.left, c.top, c.right, c.bottom);
    // Copying keeps the caller's region out of the destructor's reach, which deletes only the
    // region made here.
    if (given && rgn) CombineRgn(rgn, given, nullptr, RGN_COPY);
  }
  ~CallRegion() {
    if (rgn) DeleteObject(rgn);
  }
};

// ---- drawing ----

void Frame(HDC dc, const RECT &r, int phase, DWORD rop) {
  if (Empty(r)) return;
  HBRUSH brush = g_pattern.Get();
  UnrealizeObject(brush);
  SetBrushOrgEx(dc, phase & 7, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, brush);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The four sides share no pixel, as a pixel inverted twice would disappear. A frame of 5 by 4
  // takes 5 above, 2 on each side and 5 below, 14 in all; heights and widths of 1 leave out the
  // sides that would coincide.
  PatBlt(dc, r.left, r.top, w, 1, rop);
  if (h > 2) {
    PatBlt(dc, r.left, r.top + 1, 1, h - 2, rop);
    if (w > 1) PatBlt(dc, r.right - 1, r.top + 1, 1, h - 2, rop);
  }
  if (h > 1) PatBlt(dc, r.left, r.bottom - 1, w, 1, rop);
  SelectObject(dc, old);
}

// A white one-pixel pen drawing by exclusive or; the mix mode and background mode stay.
struct XorPen {
  // The order of these members matters: they are initialised as declared, and old is the result of
  // selecting pen, which must exist by then.
  HDC dc;
  HPEN pen;
  HGDIOBJ old;
  explicit XorPen(HDC d) : dc(d), pen(CreatePen(PS_SOLID, 1, 0xFFFFFF)), old(SelectObject(d, pen)) {
    SetROP2(dc, R2_XORPEN);
    SetBkMode(dc, TRANSPARENT);
  }
  ~XorPen() {
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
};

// Serves for painting with the fragment and for erasing with the kept copy. Inverting restores the
// pixels only if rectangle and phase are the same both times.
int FrameOf(const FRGBOUND *b, FRAGMENT *f, HDC dc, int phase) {  // method 0
  LVRECT lb;
  if (!GetFragmentBoundRect(f, &lb)) return 0;
  RECT r = ToWindow(b->transform, lb);
  if (IsFrgInverted(f)) InflateRect(&r, 1, 1);
  Frame(dc, r, phase, PATINVERT);
  return 1;
}

int EllipseOf(const FRGBOUND *b, FRAGMENT *f, HDC dc) {  // method 3
  LVRECT lb;
  if (!GetFragmentBoundRect(f, &lb)) return 0;
  RECT r = ToWindow(b->transform, lb);
  if (IsFrgInverted(f)) InflateRect(&r, 1, 1);
  XorPen pen(dc);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldBrush);
  return 1;
}

int LineOf(const FRGBOUND *b, FRAGMENT *f, HDC dc) {  // method 5
  POINT p, q;
  if (!GetLineBeginPoint(f, &p) || !GetLineEndPoint(f, &q)) return 0;
  b->transform.RevXForm(p, XF_POINT);
  b->transform.RevXForm(q, XF_POINT);
  XorPen pen(dc);
  MoveToEx(dc, p.x, p.y, nullptr);
  // LineTo leaves out the end point, so the pixel at q is not inverted.
  LineTo(dc, q.x, q.y);
  return 1;
}

int PolylineOf(const FRGBOUND *b, FRAGMENT *f, HDC dc, bool open) {  // method 6
  const int n = GetPolygonFrgSize(f);
  const POINT *pts = GetPolygonFrgArray(f);
  if (n < 0 || !pts) return 0;
  XorPen pen(dc);
  // Since LineTo leaves out its last pixel, each corner is drawn by the line that starts there and
  // not inverted twice. For a closed triangle there are three LineTo calls, the last one back to
  // the first point.
  for (int i = 0; i < n; ++i) {
    POINT p = pts[i];
    b->transform.RevXForm(p, XF_NEAREST);
    if (i == 0) MoveToEx(dc, p.x, p.y, nullptr);
    else LineTo(dc, p.x, p.y);
  }
  if (!open && n > 0) {
    POINT p = pts[0];
    b->transform.RevXForm(p, XF_NEAREST);
    LineTo(dc, p.x, p.y);
  }
  return 1;
}

// ---- private data ----

void ReleaseTraced(FRGBOUNDPRIVATE *p) {
  // Mask and chains are released together, and the null pointers make a second call harmless.
  ReleaseChainTable(p->chains);
  p->chains = nullptr;
  if (p->mask) DeleteFragment(p->mask);
  p->mask = nullptr;
}

void DropRecorded(FRGBOUNDPRIVATE *p) {
  if (p->keptCopy) DeleteFragment(p->keptCopy);
  p->keptCopy = nullptr;
  p->kept = 0;
}

// Sets only the method and the state; the other fields rely on zeroed memory from AllocLocked. The
// initial state makes the first painting build and record everything.
FRGBOUNDPRIVATE *NewPrivate(FRGBOUND *b, int method) {
  auto *p = static_cast<FRGBOUNDPRIVATE *>(AllocLocked(sizeof(FRGBOUNDPRIVATE)));
  if (!p) return nullptr;
  p->method = method;
  p->state = STATE_PAINT | STATE_REBUILD;
  b->priv = p;
  return p;
}

// ---- the traced methods ----

int TracedPaint(FRGBOUND *b, FRGBOUNDPRIVATE *p, HDC dc) {
  FRAGMENT *f = b->fragment;
  if (!f) {
    ReleaseTraced(p);
    return 1;
  }
  const int inv = IsFrgInverted(f) ? 1 : 0, clip = p->method == 1 ? 1 : 0;
  const bool retained = p->mask && (p->method != 1 || !(p->state & STATE_PAINT));
  // Inversion and clip are applied while tracing, not stored in the mask, so a change of either
  // costs the chains but not the mask.
  if (retained && p->chains && (p->tracedInversion != inv || p->tracedClip != clip)) {
    ReleaseChainTable(p->chains);
    p->chains = nullptr;
  }
  // Method 1 traces against the image area, so even a mere move can change its outline, and it
  // starts afresh whenever a painting is due.
  if ((p->method == 1 && (p->state & STATE_PAINT)) || !p->mask) ReleaseTraced(p);
  if (p->method == 2 && (p->state & STATE_PAINT)) {
    if (p->state & STATE_REBUILD) {
      ReleaseTraced(p);
    } else if (p->state & STATE_MOVED) {
      LVRECT now;
      if (!(p->kept & KEPT_VALID) || !GetFragmentBoundRect(f, &now)) {
        ReleaseTraced(p);
      } else if (p->mask) {
        // With a kept bound at x = 10 and the present one at 14, dx is 4, and mask, maskRect and
        // maskBound all shift by 4. The chains are kept: method 2 traces without the clip, so its
        // outline does not depend on the position.
        const int dx = now.x - p->keptBound.x, dy = now.y - p->keptBound.y;
        POINT to{p->maskBound.x + dx, p->maskBound.y + dy};
        if (SetFragmentOriginPoint(p->mask, &to)) {
          OffsetLVRect(&p->maskRect, dx, dy);
          OffsetLVRect(&p->maskBound, dx, dy);
        } else {
          ReleaseTraced(p);
        }
      }
    }
  }
  if (!p->mask) {
    p->mask = CreateMaskIndirect(f, nullptr);
    if (!p->mask) return 0;
    GetMaskRect(p->mask, &p->maskRect);
    if (!GetFragmentBoundRect(p->mask, &p->maskBound)) p->maskBound = p->maskRect;
  }
  if (!p->chains) {
    if (!TraceOutlineChains(p->mask, b->imageArea, inv, clip, &p->chains)) return 0;
    p->tracedInversion = inv;
    p->tracedClip = clip;
  }
  // MethodErase needs the phase that was painted with, as the record's phase may have moved on by
  // then.
  p->keptPhase = b->phase;
  return PaintOutlineChains(p->chains, POINT{p->maskRect.x, p->maskRect.y}, b->transform, b->imageArea, dc, b->phase,
                            clip, g_pattern.Get(), clip ? PATCOPY : PATINVERT);
}

// ---- paint, erase and change of each method ----

int MethodPaint(FRGBOUND *b, FRGBOUNDPRIVATE *p, HDC dc) {
  FRAGMENT *f = b->fragment;
  switch (p->method) {
    case 0:
      if (!f || !FrameOf(b, f, dc, b->phase)) return 0;
      p->keptPhase = b->phase;
      return 1;
    case 1:
    case 2:
      return TracedPaint(b, p, dc);
    case 3:
      if (!f || !EllipseOf(b, f, dc)) return 0;
      p->keptPhase = b->phase;
      return 1;
    case 4: {
      LVRECT lb;
      if (!f || !GetFragmentBoundRect(f, &lb)) return 0;
      const RECT area = ImageAreaInWindow(b);
      RECT r = ToWindow(b->transform, lb);
      IntersectRect(&r, &r, &area);
      const bool inv = IsFrgInverted(f);
      // Growing after the intersection puts the inner frame just outside the fragment's visible
      // part.
      if (inv) InflateRect(&r, 1, 1);
      IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
      Frame(dc, r, b->phase, PATCOPY);
      if (inv) {
        // An inverted fragment also gets a frame around the image area. Taking the inner rectangle
        // out of the clipping keeps this second frame from painting over the first.
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        Frame(dc, area, b->phase, PATCOPY);
      }
      p->keptPhase = b->phase;
      return 1;
    }
    case 5:
      return f ? LineOf(b, f, dc) : 0;
    case 6:
      if (!f || !PolylineOf(b, f, dc, (b->flags & FRGB_OPENPOLY) != 0)) return 0;
      // The open flag is kept in place of the phase so that erasing draws the closing line exactly
      // when painting did.
      p->keptPhase = (b->flags & FRGB_OPENPOLY) ? 1 : 0;
      return 1;
  }
  return 0;
}

// The inverting methods repeat their last drawing through the current transform, so this must run
// before the transform changes and before a new painting replaces the kept data. Methods 1 and 4
// draw nothing and only invalidate the window.
int MethodErase(FRGBOUND *b, FRGBOUNDPRIVATE *p, HDC dc, HRGN region, HWND w) {
  FRAGMENT *copy = p->keptCopy;
  switch (p->method) {
    case 0:
      return copy ? FrameOf(b, copy, dc, p->keptPhase) : 1;
    case 1:
    case 4: {
      const bool inv = p->method == 1 ? (p->kept & KEPT_INVERTED) != 0 : (copy && IsFrgInverted(copy));
      if (w && IsWindow(w)) {
        // The outline of an inverted fragment also follows the border of the image area, so the
        // region alone would not cover it.
        if (inv) InvalidateRect(w, nullptr, FALSE);
        else InvalidateRgn(w, region, FALSE);
      }
      if (!b->fragment) {
        p->state |= STATE_PAINT | STATE_REBUILD;
        if (p->method == 1) ReleaseTraced(p);
      }
      return 1;
    }
    case 2: {
      // The chains are the only record of what method 2 has drawn; without them nothing can be
      // inverted back.
      if (!p->chains) return 0;
      int r = PaintOutlineChains(p->chains, POINT{p->maskRect.x, p->maskRect.y}, b->transform, b->imageArea, dc,
                                 p->keptPhase, 0, g_pattern.Get(), PATINVERT);
      if (!b->fragment) {
        p->state |= STATE_PAINT | STATE_REBUILD;
        ReleaseTraced(p);
      }
      return r;
    }
    case 3:
      return copy ? EllipseOf(b, copy, dc) : 1;
    case 5:
      return copy ? LineOf(b, copy, dc) : 1;
    case 6:
      return copy ? PolylineOf(b, copy, dc, p->keptPhase != 0) : 1;
  }
  return 0;
}

bool SamePoints(FRAGMENT *a, FRAGMENT *c) {
  const int n = GetPolygonFrgSize(a);
  if (n != GetPolygonFrgSize(c)) return false;
  const POINT *pa = GetPolygonFrgArray(a), *pc = GetPolygonFrgArray(c);
  // Two polygons without points count as equal even if they have no arrays.
  if (n > 0 && (!pa || !pc)) return false;
  for (int i = 0; i < n; ++i)
    if (pa[i].x != pc[i].x || pa[i].y != pc[i].y) return false;
  return true;
}

// The window area of a fragment's bound within the image area: the client area for an
// inverted fragment or one without a bound.
RECT AreaOf(const FRGBOUND *b, FRAGMENT *f, HWND w) {
  if (!f) return RECT{0, 0, 0, 0};
  LVRECT lb;
  if (IsFrgInverted(f) || !GetFragmentBoundRect(f, &lb)) return Client(w);
  RECT r = ToWindow(b->transform, lb), a = ImageAreaInWindow(b);
  IntersectRect(&r, &r, &a);
  return r;
}

// Compares the fragment with what was last painted and works out what to erase and what to draw.
// It paints nothing itself, but leaves flags in the state for the next painting.
int MethodChange(FRGBOUND *b, FRGBOUNDPRIVATE *p, HRGN changed, HRGN erase, HRGN draw, HWND w) {
  FRAGMENT *f = b->fragment, *copy = p->keptCopy;
  const int m = p->method;
  const bool have = KeepsCopy(m) ? copy != nullptr : (p->kept & KEPT_VALID) != 0;
  bool needErase = false, needDraw = false;
  if (!have && !f) return 1;
  // Exactly one of the two exists here: an old outline without a fragment is only erased, and a
  // new fragment is only drawn.
  if (!have || !f) {
    (have ? needErase : needDraw) = true;
    p->state |= STATE_PAINT | STATE_REBUILD;
  } else {
    bool differs = false;
    switch (m) {
      case 0:
      case 3:
      case 4: {
        LVRECT a, c;
        if (!GetFragmentBoundRect(f, &a) || !GetFragmentBoundRect(copy, &c)) return 0;
        // Both results are reduced to zero or non-zero first, so two different non-zero answers
        // still count as the same inversion.
        differs = !EqualLVRect(&a, &c) || (IsFrgInverted(f) != 0) != (IsFrgInverted(copy) != 0);
        break;
      }
      case 5: {
        POINT p1, p2, q1, q2;
        bool ok = GetLineBeginPoint(f, &p1) && GetLineEndPoint(f, &p2) && GetLineBeginPoint(copy, &q1) &&
                  GetLineEndPoint(copy, &q2);
        // If an end point cannot be read, the lines count as different and the unset points are
        // not compared.
        differs = !ok || p1.x != q1.x || p1.y != q1.y || p2.x != q2.x || p2.y != q2.y;
        break;
      }
      case 6:
        differs = !SamePoints(f, copy) || ((b->flags & FRGB_OPENPOLY) ? 1 : 0) != p->keptPhase;
        break;
      default:  // 1, 2
        // Only inversion is compared here. Changes of shape or place come in through the changed
        // region and the state set by ChangeFrgBound.
        differs = (IsFrgInverted(f) != 0) != ((p->kept & KEPT_INVERTED) != 0);
        break;
    }
    if (differs) {
      needErase = needDraw = true;
      p->state |= STATE_PAINT | STATE_REBUILD;
    }
    // Methods 5 and 6 are left out because neither keeps a phase. A new phase makes methods 0, 2
    // and 3 erase first, as they invert; methods 1 and 4 simply paint over the old pattern.
    if (m != 5 && m != 6 && b->phase != p->keptPhase) {
      needDraw = true;
      if (m == 0 || m == 2 || m == 3) needErase = true;
    }
  }
  const bool nothing = !needErase && !needDraw;
  // The traced methods go on even without a difference, since the changed region is still to be
  // added below.
  if (nothing && m != 1 && m != 2) return 1;
  if (m == 1 || m == 4) {
    RECT oldArea{0, 0, 0, 0};
    if (m == 1 && (p->kept & KEPT_VALID)) {
      if (p->kept & KEPT_INVERTED) {
        oldArea = Client(w);
      } else {
        RECT a = ImageAreaInWindow(b);
        oldArea = ToWindow(b->transform, p->keptBound);
        IntersectRect(&oldArea, &oldArea, &a);
      }
    } else if (m == 4 && copy) {
      oldArea = AreaOf(b, copy, w);
    }
    if (needErase) AddRect(erase, oldArea);
    if (needDraw) AddRect(draw, AreaOf(b, f, w));
  } else {
    RECT c = Client(w);
    if (needErase) SetRectRgn(erase, c.left, c.top, c.right, c.bottom);
    if (needDraw) SetRectRgn(draw, c.left, c.top, c.right, c.bottom);
  }
  // A changed pixel also affects the edges of its neighbours, so the box grows by 1: {10, 10, 20,
  // 20} becomes {9, 9, 21, 21}. For method 2 this is needed only if nothing else has set the
  // regions.
  if (changed && (m == 1 || (m == 2 && nothing))) {
    RECT box;
    if (GetRgnBox(changed, &box) != NULLREGION && !Empty(box)) {
      InflateRect(&box, 1, 1);
      AddRect(erase, box);
      AddRect(draw, box);
    }
  }
  return 1;
}

}  // namespace

extern "C" {

// Frees only the private data, not the record. Data with a method outside 0 to 6 is left
// untouched.
void FreeFrgBoundPrivateData(FRGBOUND *b) {
  if (!b || !b->priv) return;
  FRGBOUNDPRIVATE *p = b->priv;
  if (!ValidMethod(p->method)) return;
  ReleaseTraced(p);
  DropRecorded(p);
  FreeLocked(p);
  b->priv = nullptr;
}

int GetFrgBoundMethodFlags(FRGBOUND *b) {
  if (!b || !b->priv || !ValidMethod(b->priv->method)) return -1;
  return MethodFlags(b->priv->method);
}

int PaintFrgBound(FRGBOUND *b, HDC dc, HRGN region, HWND window) {
  (void)region;
  (void)window;  // the painting methods leave clipping to the caller
  if (!b) return 0;
  try {
    const int method = ChooseMethod(b);
    FRGBOUNDPRIVATE *p = b->priv;
    if (p && !ValidMethod(p->method)) return 0;
    // Methods 1 and 2 share the mask and the chains, so a change between them keeps the private
    // data; any other change starts from nothing.
    if (p && p->method != method && !((p->method == 1 || p->method == 2) && (method == 1 || method == 2))) {
      FreeFrgBoundPrivateData(b);
      p = nullptr;
    }
    if (!p && !(p = NewPrivate(b, method))) return 0;
    p->method = method;
    // On failure the state flags stay set, so the next painting tries the same work again. The
    // painting must also come before the recording below, because TracedPaint measures a move
    // against the old keptBound.
    if (!MethodPaint(b, p, dc)) return 0;
    if (p->state & STATE_PAINT) {
      FRAGMENT *f = b->fragment;
      if (p->kept & KEPT_VALID) {
        LVRECT now;
        // After a mere move the kept copy is shifted to the new place instead of being made again,
        // and only the position of keptBound changes.
        if ((p->state & STATE_MOVED) && !(p->state & STATE_REBUILD) && f && GetFragmentBoundRect(f, &now)) {
          if (p->keptCopy) {
            POINT to{now.x, now.y};
            SetFragmentOriginPoint(p->keptCopy, &to);
          }
          p->keptBound.x = now.x;
          p->keptBound.y = now.y;
        } else {
          DropRecorded(p);
        }
      }
      // Runs on the first painting and after DropRecorded has cleared KEPT_VALID just above.
      if (f && !(p->kept & KEPT_VALID)) {
        if (KeepsCopy(method)) p->keptCopy = CreateFragmentIndirect(f);
        if (!GetFragmentBoundRect(f, &p->keptBound)) p->keptBound = LVRECT{0, 0, 0, 0};
        p->kept = KEPT_VALID | (IsFrgInverted(f) ? KEPT_INVERTED : 0);
      }
      p->state &= ~(STATE_PAINT | STATE_MOVED | STATE_REBUILD);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int ChangeFrgBound(FRGBOUND *b, HRGN changed, HRGN erase, HRGN draw, HWND window) {
  if (!b || !erase || !draw) return 0;
  try {
    const int method = ChooseMethod(b);
    FRGBOUNDPRIVATE *p = b->priv;
    if (!p) {
      // Nothing has been painted yet, so the erase region is emptied and the whole client area is
      // to be drawn.
      if (!NewPrivate(b, method)) return 0;
      RECT c = Client(window);
      SetRectRgn(erase, 0, 0, 0, 0);
      SetRectRgn(draw, c.left, c.top, c.right, c.bottom);
      return 1;
    }
    if (!ValidMethod(p->method)) return 0;
    if (p->method == method && changed) {
      RECT box;
      if (GetRgnBox(changed, &box) != NULLREGION && !Empty(box)) p->state |= STATE_PAINT;
      if (b->flags & FRGB_MOVED) {
        p->state |= STATE_PAINT | STATE_MOVED;
        // The move flag is used up here and lives on as STATE_MOVED until the next painting. Left
        // set, it would count as a move again at the next call.
        b->flags &= ~FRGB_MOVED;
      } else if (p->state & STATE_PAINT) {
        // A change that is not a move may have altered the shape, so mask and copy cannot be
        // reused.
        p->state |= STATE_REBUILD;
      }
      return MethodChange(b, p, changed, erase, draw, window);
    }
    // Reached when the method has changed or no changed region was given. Nothing is compared: the
    // old area is erased and the new one drawn, each with a margin of 1.
    const RECT area = ImageAreaInWindow(b), client = Client(window);
    RECT oldArea{0, 0, 0, 0}, newArea{0, 0, 0, 0};
    if (p->kept & KEPT_VALID) {
      if (p->kept & KEPT_INVERTED) {
        oldArea = client;
      } else {
        oldArea = ToWindow(b->transform, p->keptBound);
        IntersectRect(&oldArea, &oldArea, &area);
        InflateRect(&oldArea, 1, 1);
      }
    }
    if (FRAGMENT *f = b->fragment) {
      LVRECT lb;
      if (IsFrgInverted(f) || !GetFragmentBoundRect(f, &lb)) {
        newArea = client;
      } else {
        newArea = ToWindow(b->transform, lb);
        IntersectRect(&newArea, &newArea, &area);
        InflateRect(&newArea, 1, 1);
      }
    }
    AddRect(erase, oldArea);
    AddRect(draw, newArea);
    if (b->flags & FRGB_MOVED) {
      p->state |= STATE_PAINT | STATE_MOVED;
      b->flags &= ~FRGB_MOVED;
    } else {
      p->state |= STATE_PAINT | STATE_REBUILD;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int DeleteFrgBound(FRGBOUND *b, HDC dc, HRGN region, HWND window) {
  if (!b || !b->priv || !ValidMethod(b->priv->method)) return 0;
  try {
    FRGBOUNDPRIVATE *p = b->priv;
    CallRegion rgn(region, window);
    int r = MethodErase(b, p, dc, rgn.rgn, window);
    // MethodErase still needs the kept copy, so it is dropped only afterwards, and only if the
    // fragment is gone. The private data itself stays until FreeFrgBoundPrivateData.
    if ((p->state & STATE_PAINT) && !b->fragment) {
      DropRecorded(p);
      p->state = 0;
    }
    return r;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
