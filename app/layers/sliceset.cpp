// The slice set operations that follow the image.
#include "sliceset.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a set of slices in step with edits to the image: resizing, flipping, rotating, splitting
// and carving. The vectors own their slices, so one that is removed is also deleted. Records may
// be shared, so they are made unique before an existing slice is changed. PlaceUserSlice,
// SplitSlice and CarveSlices do not renumber, and their pieces carry the parent's number until
// SortSlices runs. Coordinates grow upwards, so a rectangle's bottom is its upper edge on screen.
RECT &SlRect(CSlice *s) { return s->Data()->rect; }

bool SlEqual(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An unchanged rectangle returns early, which spares a shared record a needless copy. SlRect must
// be called again after MakeUnique, since the handle may then point to another record.
void SlSetRect(CSlice *s, const RECT &r) {
  if (SlEqual(SlRect(s), r)) return;
  s->MakeUnique();
  SlRect(s) = r;
}

SliceRenameHook g_sliceRename = nullptr;

// The names follow the numbers only through the document (nothing to do without one).
void SlRename(CLayersDocument *doc, std::vector<CSlice *> &set) {
  if (doc && g_sliceRename) g_sliceRename(doc, set);
}

long SlRound(double v) { return long(v >= 0 ? v + 0.5 : v - 0.5); }

}  // namespace

// Reorders the slices from the highest bottom down, and from left to right where bottoms are
// equal, by picking the best one left each time. Slices that tie in both keep their order.
void SortSlices(std::vector<CSlice *> &set) {
  std::vector<CSlice *> work;
  work.swap(set);
  int number = 0;
  while (!work.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < work.size(); ++i) {
      const RECT &a = SlRect(work[i]), &b = SlRect(work[best]);
      if (a.bottom > b.bottom || (a.bottom == b.bottom && a.left < b.left)) best = i;
    }
    CSlice *s = work[best];
    work.erase(work.begin() + long(best));
    // Numbers run from 1 to 99 and then start again at 1.
    number = number % 99 + 1;
    if (s->Data()->number != number) {
      s->MakeUnique();
      s->Data()->number = number;
    }
    set.push_back(s);
  }
}

// Puts n into the set, cutting away whatever it covers. The set takes ownership of n, which goes
// last; its index is returned.
int PlaceUserSlice(CSlice *n, std::vector<CSlice *> &set) {
  const RECT N = SlRect(n);
  for (size_t i = 0; i < set.size();) {
    CSlice *s = set[i];
    RECT S = SlRect(s);
    if (S.left >= N.left && S.top >= N.top && S.right <= N.right && S.bottom <= N.bottom) {
      set.erase(set.begin() + long(i));
      delete s;
      continue;
    }
    // The comparisons are strict, so slices that only share an edge are left whole.
    bool meets = S.left < N.right && N.left < S.right && S.top < N.bottom && N.top < S.bottom;
    if (!meets) {
      ++i;
      continue;
    }
    auto clampv = [](LONG v, LONG lo, LONG hi) { return v < lo ? lo : (v > hi ? hi : v); };
    LONG X1 = clampv(N.left, S.left, S.right), X2 = clampv(N.right, S.left, S.right);
    LONG Y1 = clampv(N.top, S.top, S.bottom), Y2 = clampv(N.bottom, S.top, S.bottom);
    // Up to four pieces surround the overlap. For S (0, 0, 10, 10) and N (3, 4, 6, 8) they are (3,
    // 0, 6, 4), (0, 0, 3, 8), (6, 0, 10, 8) and (0, 8, 10, 10); empty ones are dropped below.
    const RECT pieces[4] = {{X1, S.top, X2, Y1}, {S.left, S.top, X1, Y2}, {X2, S.top, S.right, Y2},
                            {S.left, Y2, S.right, S.bottom}};
    set.erase(set.begin() + long(i));
    for (const RECT &p : pieces) {
      if (p.right <= p.left || p.bottom <= p.top) continue;
      CSlice *piece = new CSlice(p.left, p.top, p.right, p.bottom, *s);
      piece->Data()->selected = 0;
      // The pieces take the place of s, and i steps past them so that they are not tested again.
      set.insert(set.begin() + long(i), piece);
      ++i;
    }
    delete s;
  }
  set.push_back(n);
  return int(set.size()) - 1;
}

void ResizeSlices(CLayersDocument *doc, CLayersManager *mgr, int W2, int H2, int W, int H) {
  if (!mgr || W <= 0 || H <= 0) return;
  std::vector<CSlice *> &set = mgr->Slices();
  for (size_t i = 0; i < set.size();) {
    CSlice *s = set[i];
    RECT r = SlRect(s);
    // A slice over the whole image is set to the new size directly.
    if (SlEqual(r, RECT{0, 0, W, H})) {
      SlSetRect(s, RECT{0, 0, W2, H2});
      ++i;
      continue;
    }
    // Scales to the nearest pixel, in 64 bits to hold the product: from width 100 to 50, an edge
    // at 33 gives (1650 + 50) / 100 = 17. Equal edges map alike, so neighbours still meet.
    RECT n{LONG(((long long)W2 * r.left + W / 2) / W), LONG(((long long)H2 * r.top + H / 2) / H),
           LONG(((long long)W2 * r.right + W / 2) / W), LONG(((long long)H2 * r.bottom + H / 2) / H)};
    // The slice shrank to nothing, so it is removed.
    if (n.right <= n.left || n.bottom <= n.top) {
      if (mgr->CurrentSlice() == int(i)) mgr->SetCurrentSlice(-1);
      set.erase(set.begin() + long(i));
      delete s;
      continue;
    }
    SlSetRect(s, n);
    ++i;
  }
  // The set is never left empty; one slice over the whole image takes over.
  if (set.empty()) set.push_back(new CSlice(W2, H2));
  SortSlices(set);
  if (doc) SlRename(doc, mgr->Slices());
}

void FlipSlices(CLayersDocument *doc, CLayersManager *mgr, int W2, int H2, int W, int H, BOOL horizontal) {
  if (!mgr) return;
  for (CSlice *s : mgr->Slices()) {
    RECT r = SlRect(s);
    if (SlEqual(r, RECT{0, 0, W, H})) {
      SlSetRect(s, RECT{0, 0, W2, H2});
      continue;
    }
    // Mirroring swaps the two edges: in a width of 100, a slice from 10 to 30 moves to 70 to 90.
    if (horizontal)
      SlSetRect(s, RECT{W - r.right, r.top, W - r.left, r.bottom});
    else
      SlSetRect(s, RECT{r.left, H - r.bottom, r.right, H - r.top});
  }
  SortSlices(mgr->Slices());
  if (doc) SlRename(doc, mgr->Slices());
}

void RotateSlices(CLayersDocument *doc, CLayersManager *mgr, int W2, int H2, int W, int H, double a, int radians) {
  if (!mgr || a == 0) return;
  // A half turn is a flip in both directions, which needs no trigonometry and cuts no slices.
  if (std::fabs(a) == 180) {
    FlipSlices(doc, mgr, W2, H2, W, H, TRUE);
    FlipSlices(doc, mgr, W2, H2, W, H, FALSE);
    return;
  }
  double c, s;
  if (radians) {
    c = std::cos(a);
    s = std::sin(a);
  } else {
    if (a == 360) return;
    // Turns above a full circle are brought back into it, so 450 becomes 90.
    if (a > 360) a -= 360 * std::floor(a / 360);
    long k = long(a);
    // Quarter turns get exact factors, so no rounding error creeps into the corners.
    if (double(k) == a && k % 90 == 0) {
      if (k % 360 == 0) c = 1, s = 0;
      else if (k % 180 == 0) c = -1, s = 0;
      else if (k == 90 || k == -270) c = 0, s = 1;
      else c = 0, s = -1;
    } else {
      c = std::cos(a * 0.017453292519943295);
      s = std::sin(a * 0.017453292519943295);
    }
  }
  std::vector<CSlice *> work;
  work.swap(mgr->Slices());
  std::vector<CSlice *> &set = mgr->Slices();
  CSlice *whole = nullptr;
  for (CSlice *x : work)
    if (SlEqual(SlRect(x), RECT{0, 0, W, H})) {
      whole = x;
      break;
    }
  // The new set starts with a slice over the whole image, which the others then cut into as they
  // are placed. It keeps the old whole slice's data if there was one.
  set.push_back(whole ? new CSlice(0, 0, W2, H2, *whole) : new CSlice(W2, H2));
  auto mapX = [&](long x, long y) { return SlRound(x * c - y * s); };
  auto mapY = [&](long x, long y) { return SlRound(x * s + y * c); };
  long mx = 0, my = 0;
  // The three corners other than the origin, which stays at 0. The smallest mapped values tell how
  // far the image must move back: 100 by 50 turned by 90 degrees reaches x = -50.
  const long cxs[3] = {W, W, 0}, cys[3] = {0, H, H};
  for (int i = 0; i < 3; ++i) {
    mx = std::min(mx, mapX(cxs[i], cys[i]));
    my = std::min(my, mapY(cxs[i], cys[i]));
  }
  for (CSlice *x : work) {
    if (x == whole) continue;
    RECT r = SlRect(x);
    // A turned slice becomes the upright box around its four corners. In that same example (10,
    // 20, 30, 40) spans x -40 to -20 and y 10 to 30, and after the shift it is (10, 10, 30, 30).
    const long xs[4] = {r.left, r.right, r.right, r.left}, ys[4] = {r.top, r.top, r.bottom, r.bottom};
    long l = 0, t = 0, rr = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
      long px = mapX(xs[i], ys[i]), py = mapY(xs[i], ys[i]);
      if (i == 0 || px < l) l = px;
      if (i == 0 || py < t) t = py;
      if (i == 0 || px > rr) rr = px;
      if (i == 0 || py > b) b = py;
    }
    if (mx < 0) l -= mx, rr -= mx;
    if (my < 0) t -= my, b -= my;
    PlaceUserSlice(new CSlice(LONG(l), LONG(t), LONG(rr), LONG(b), *x), set);
  }
  // The old slices can go only now, as the new ones were copied from them.
  for (CSlice *x : work) delete x;
  for (CSlice *x : set)
    if (x->Data()->selected) {
      x->MakeUnique();
      x->Data()->selected = 0;
    }
  mgr->SetCurrentSlice(-1);
  SortSlices(set);
  if (doc) SlRename(doc, mgr->Slices());
}

void SetSliceRenameHook(SliceRenameHook hook) { g_sliceRename = hook; }

// Searches from the end, so the last selected slice wins; -1 means none, or no set.
int FindSelectedSlice(const std::vector<CSlice *> *set) {
  if (!set) return -1;
  for (int i = int(set->size()) - 1; i >= 0; --i)
    if ((*set)[size_t(i)]->Data()->selected) return i;
  return -1;
}

BOOL SplitSlice(int index, int rows, int columns, std::vector<CSlice *> *set, CSlice **selected) {
  if (!set || index < 0 || index >= int(set->size())) return FALSE;
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  CSlice *S = (*set)[size_t(index)];
  const RECT r = SlRect(S);
  int w = (r.right - r.left) / columns, h = (r.bottom - r.top) / rows;
  // Fails before anything is touched, so the set and *selected stay as they were.
  if (w == 0 || h == 0) {
    MessageBox(nullptr, "This slice is too small to split further. Please select a new slice.", "Lumivex",
               MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  if (selected) *selected = nullptr;
  int y = r.top, ch = h;
  for (int row = 0; row < rows; ++row) {
    int x = r.left, cw = w;
    for (int col = 0; col < columns; ++col) {
      CSlice *cell = new CSlice(x, y, x + cw, y + ch, *S);
      bool topLeft = x == r.left && y + ch == r.bottom;
      cell->Data()->selected = topLeft ? 1 : 0;
      if (topLeft && selected) *selected = cell;
      // Each cell goes in at the same index, so the cells end up in reverse order and S moves up
      // by one each time.
      set->insert(set->begin() + index, cell);
      x += cw;
      // Compares the room left with what the remaining cells need and adjusts the next one by a
      // pixel. A width of 10 in 3 columns gives 3, 4 and 3.
      long e = long(r.right) - x - long(columns - col - 1) * cw;
      if (e > 0) ++cw;
      else if (e < 0) --cw;
    }
    y += ch;
    long e = long(r.bottom) - y - long(rows - row - 1) * ch;
    if (e > 0) ++ch;
    else if (e < 0) --ch;
  }
  // S now stands after the cells.
  set->erase(set->begin() + index + rows * columns);
  delete S;
  return TRUE;
}

// Cuts each slice that the line crosses in two. Equal y values mean a horizontal line; any other
// is taken as vertical at x1. The tests expect the lower coordinate first, and the result is TRUE
// even if nothing was cut.
BOOL CarveSlices(std::vector<CSlice *> *set, int x1, int y1, int x2, int y2, CSlice **selected) {
  if (!set || (x1 == x2 && y1 == y2)) return FALSE;
  std::vector<CSlice *> pieces;
  bool horizontal = y1 == y2;
  for (size_t i = 0; i < set->size();) {
    CSlice *s = (*set)[i];
    RECT r = SlRect(s);
    bool cut = horizontal ? (r.top < y1 && y1 < r.bottom && r.left < x2 && x1 < r.right)
                          : (r.left < x1 && x1 < r.right && y1 < r.bottom && r.top < y2);
    if (!cut) {
      ++i;
      continue;
    }
    // The selection passes to one half only: the upper one for a horizontal cut, the left one for
    // a vertical cut.
    BYTE sel = s->Data()->selected;
    CSlice *a, *b;
    if (horizontal) {
      a = new CSlice(r.left, r.top, r.right, y1, *s);  // the lower piece
      b = new CSlice(r.left, y1, r.right, r.bottom, *s);
      a->Data()->selected = 0;
      b->Data()->selected = sel;
    } else {
      a = new CSlice(r.left, r.top, x1, r.bottom, *s);
      b = new CSlice(x1, r.top, r.right, r.bottom, *s);
      a->Data()->selected = sel;
      b->Data()->selected = 0;
    }
    pieces.push_back(a);
    pieces.push_back(b);
    set->erase(set->begin() + long(i));
    delete s;
  }
  // The halves are added after the loop, so it never visits them.
  set->insert(set->end(), pieces.begin(), pieces.end());
  if (selected) {
    int k = FindSelectedSlice(set);
    if (k >= 0) *selected = (*set)[size_t(k)];
  }
  return TRUE;
}
