// Colour-table objects, colour statistics and optimized palettes.
#include "ditherint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

struct DitherObject {
  dither::WorkData work;  // first: its address is the working address
  // Raised by each lock and lowered by each unlock, but not below zero.
  int locks = 0;
  // Null until the first row is counted; DitherComputePalette() fails before that.
  std::unique_ptr<dither::Histogram> hist;
  // Shared, so whoever got it from LookupFor() can go on using it after the object takes another
  // lookup or is destroyed.
  std::shared_ptr<const dither::PaletteLookup> lookup;
};

namespace dither {
namespace {

constexpr uint32_t kWorkMagic = 0x4B524F57;   // "WORK"
constexpr uint32_t kTableMagic = 0x31425444;  // "DTB1"

// What the caller's table block holds between DitherComputePalette() and DitherWritePalette():
// 1032 bytes, with r, g, b and an unused zero byte per entry.
struct Table {
  uint32_t magic;
  uint32_t count;
  uint8_t rgb[256][4];
};
// Both functions copy sizeof(Table) bytes to or from the caller's block, so the struct must not
// outgrow the size promised to callers.
static_assert(sizeof(Table) <= DITHER_TABLE_SIZE);

struct Registry {
  // Guards both maps, the next word and the `lookup` pointer of each object.
  std::mutex lock;
  // Used as a set: being present is what makes a handle valid, the bool carries nothing.
  std::unordered_map<DitherObject *, bool> live;
  std::unordered_map<uint32_t, DitherObject *> byWord;
  // Word 0 is never given out, since LookupFor() takes it as "no object".
  uint32_t nextWord = 1;
};
Registry &Reg() {
  static Registry *r = new Registry;  // outlives every static destructor that may still call in
  return *r;
}

// The object whose working address this is, or null. The caller holds the registry lock.
DitherObject *FromWork(void *work) {
  if (!work) return nullptr;
  // Only computes an address and compares it with the live objects. Nothing is read through
  // `work`, so a stale pointer yields null as long as no live object has that address.
  auto *obj = reinterpret_cast<DitherObject *>(static_cast<char *>(work) - offsetof(DitherObject, work));
  return Reg().live.count(obj) ? obj : nullptr;
}

void CountExact(Histogram &h, uint32_t c) {
  if (h.exactOverflow) return;
  // The list is kept sorted, which allows the binary search and makes Quantize() return exact
  // colours in ascending 0xRRGGBB order.
  auto it = std::lower_bound(h.exact.begin(), h.exact.end(), c);
  if (it != h.exact.end() && *it == c) return;
  // A 257th different colour ends the exact list for good. Repeats of the 256 held return above
  // and do not trigger this.
  if (h.exact.size() == 256) {
    h.exactOverflow = true;
    h.exact.clear();
    h.exact.shrink_to_fit();
    return;
  }
  h.exact.insert(it, c);
}

}  // namespace

// Takes 1 to 256 entries: the candidate indexes are bytes and the work arrays hold 256. Nearest()
// reads a cell's first candidate without checking, so each cell needs at least one.
PaletteLookup::PaletteLookup(const std::vector<Rgb> &palette) : palette_(palette) {
  start_.assign(64 * 64 * 64, 0);
  count_.assign(64 * 64 * 64, 0);
  const int n = int(palette_.size());
  // Entries that may be nearest to some colour of the box [lo, lo + w - 1] on each axis:
  // those whose least distance to the box is within the smallest greatest distance.
  int64_t dmin[256];
  auto candidates = [&](int r0, int g0, int b0, int w, const uint8_t *from, int count, uint8_t *out) {
    // The smallest of the entries' greatest distances. Some entry is at least this near to every
    // colour of the box, so an entry whose least distance is larger can't be the nearest anywhere
    // in it.
    int64_t bound = INT64_MAX;
    auto axis = [w](int p, int lo, int64_t &mn, int64_t &mx) {
      const int hi = lo + w - 1;
      // Adds the squared distances from p to the nearest and to the farthest value of the range.
      // For p = 10 and the range 16..31 these are 6 and 21, so mn grows by 36 and mx by 441.
      const int a = p < lo ? lo - p : p > hi ? p - hi : 0;
      const int b = std::max(p - lo < 0 ? lo - p : p - lo, p - hi < 0 ? hi - p : p - hi);
      mn += int64_t(a) * a;
      mx += int64_t(b) * b;
    };
    for (int i = 0; i < count; ++i) {
      const Rgb &p = palette_[from[i]];
      int64_t mn = 0, mx = 0;
      axis(p.r, r0, mn, mx);
      axis(p.g, g0, mn, mx);
      axis(p.b, b0, mn, mx);
      dmin[i] = mn;
      bound = std::min(bound, mx);
    }
    // An entry at exactly the bound is kept, so ties still reach Nearest(). The entry that set the
    // bound always passes, so a non-empty input gives a non-empty result.
    int k = 0;
    for (int i = 0; i < count; ++i)
      if (dmin[i] <= bound) out[k++] = from[i];
    return k;
  };
  uint8_t all[256], coarse[256], middle[256], fine[256];
  for (int i = 0; i < n; ++i) all[i] = uint8_t(i);
  // Per cell of 16, of 8 from the cell of 16's candidates, then of 4 from the cell of 8's.
  pool_.reserve(size_t(64 * 64 * 64) * 4);
  for (int R = 0; R < 16; ++R)
    for (int G = 0; G < 16; ++G)
      for (int B = 0; B < 16; ++B) {
        // Narrowing step by step is exact: an entry ruled out for a box can't be nearest in any
        // part of it, so each level tests only the survivors of the one above.
        const int nc = candidates(R * 16, G * 16, B * 16, 16, all, n, coarse);
        for (int s = 0; s < 8; ++s) {
          // The three bits of s pick the half on r, g and b; s = 5 is the upper half of r and b
          // and the lower half of g.
          const int r8 = R * 2 + (s >> 2), g8 = G * 2 + ((s >> 1) & 1), b8 = B * 2 + (s & 1);
          const int nm = candidates(r8 * 8, g8 * 8, b8 * 8, 8, coarse, nc, middle);
          for (int t = 0; t < 8; ++t) {
            const int r = r8 * 2 + (t >> 2), g = g8 * 2 + ((t >> 1) & 1), b = b8 * 2 + (t & 1);
            // The same index that Nearest() forms from the top six bits of each channel. Cells are
            // not visited in this order, hence a start position for each.
            const int cell = (r << 12) | (g << 6) | b;
            const int nf = candidates(r * 4, g * 4, b * 4, 4, middle, nm, fine);
            start_[cell] = uint32_t(pool_.size());
            count_[cell] = uint16_t(nf);
            pool_.insert(pool_.end(), fine, fine + nf);
          }
        }
      }
}

std::shared_ptr<const PaletteLookup> LookupFor(uint32_t word, const std::vector<Rgb> &palette) {
  Registry &reg = Reg();
  // A word of 0 skips the cache. The stored lookup is reused only when its palette is equal entry
  // by entry, order included.
  if (word) {
    std::lock_guard<std::mutex> g(reg.lock);
    auto it = reg.byWord.find(word);
    if (it != reg.byWord.end() && it->second->lookup && it->second->lookup->Palette() == palette)
      return it->second->lookup;
  }
  // Built without the lock, because this is the slow part. Two threads may build the same lookup;
  // the later one stays in the object.
  auto made = std::make_shared<const PaletteLookup>(palette);
  if (word) {
    std::lock_guard<std::mutex> g(reg.lock);
    // Searched again because the object may have been destroyed while the lock was free; the
    // caller still gets its lookup then.
    auto it = reg.byWord.find(word);
    if (it != reg.byWord.end()) it->second->lookup = made;
  }
  return made;
}

// ---- Wu's colour quantizer over the 32 x 32 x 32 histogram --------------------------------

namespace {

// 32 cells and a layer of zeros at index 0, so sums that start at the cube's edge need no special
// case.
constexpr int S = 33;
inline int Ix(int r, int g, int b) { return (r * S + g) * S + b; }

struct Box {
  // Index 0 is the zero layer, so 0 to 32 covers cells 1..32, the whole axis.
  int r0, r1, g0, g1, b0, b1;  // lower bounds exclusive
  int64_t vol;
};

// Pixel counts, channel sums and sums of squares. After construction the sum over any box takes
// eight reads, whatever its size.
struct Moments {
  std::vector<int64_t> w, r, g, b;
  std::vector<double> m2;
  explicit Moments(const Histogram &h) : w(S * S * S), r(S * S * S), g(S * S * S), b(S * S * S), m2(S * S * S) {
    for (int R = 0; R < 32; ++R)
      for (int G = 0; G < 32; ++G)
        for (int B = 0; B < 32; ++B) {
          const int c = (R << 10) | (G << 5) | B, i = Ix(R + 1, G + 1, B + 1);
          w[i] = h.count[c];
          r[i] = int64_t(h.sum[c * 3]);
          g[i] = int64_t(h.sum[c * 3 + 1]);
          b[i] = int64_t(h.sum[c * 3 + 2]);
          m2[i] = h.sq[c];
        }
    // Cumulative moments: each entry becomes the sum over the box from the origin.
    for (int R = 1; R < S; ++R) {
      // Per blue position, the sum over the current red plane up to the current green row. Adding
      // the entry of the plane before gives the sum over the whole box from the origin.
      int64_t aw[S] = {}, ar[S] = {}, ag[S] = {}, ab[S] = {};
      double a2[S] = {};
      for (int G = 1; G < S; ++G) {
        int64_t lw = 0, lr = 0, lg = 0, lb = 0;
        double l2 = 0;
        for (int B = 1; B < S; ++B) {
          const int i = Ix(R, G, B), p = Ix(R - 1, G, B);
          lw += w[i], lr += r[i], lg += g[i], lb += b[i], l2 += m2[i];
          aw[B] += lw, ar[B] += lr, ag[B] += lg, ab[B] += lb, a2[B] += l2;
          w[i] = w[p] + aw[B];
          r[i] = r[p] + ar[B];
          g[i] = g[p] + ag[B];
          b[i] = b[p] + ab[B];
          m2[i] = m2[p] + a2[B];
        }
      }
    }
  }
};

template <class T>
T Vol(const Box &c, const std::vector<T> &m) {
  // Inclusion and exclusion over the eight corners of the cumulative table; the exclusive lower
  // bounds are used as indexes directly.
  return m[Ix(c.r1, c.g1, c.b1)] - m[Ix(c.r1, c.g1, c.b0)] - m[Ix(c.r1, c.g0, c.b1)] + m[Ix(c.r1, c.g0, c.b0)] -
         m[Ix(c.r0, c.g1, c.b1)] + m[Ix(c.r0, c.g1, c.b0)] + m[Ix(c.r0, c.g0, c.b1)] - m[Ix(c.r0, c.g0, c.b0)];
}

// Part of the box's sum at the lower bound (Bottom) or at position pos (Top) along dir.
int64_t Bottom(const Box &c, int dir, const std::vector<int64_t> &m) {
  // The four terms of Vol() that lie on the lower bound of `dir`, with their signs. Bottom() plus
  // Top() at a position is the sum of the box's part up to and including it, so a scan computes
  // Bottom() once.
  switch (dir) {
    case 0:
      return -m[Ix(c.r0, c.g1, c.b1)] + m[Ix(c.r0, c.g1, c.b0)] + m[Ix(c.r0, c.g0, c.b1)] - m[Ix(c.r0, c.g0, c.b0)];
    case 1:
      return -m[Ix(c.r1, c.g0, c.b1)] + m[Ix(c.r1, c.g0, c.b0)] + m[Ix(c.r0, c.g0, c.b1)] - m[Ix(c.r0, c.g0, c.b0)];
    default:
      return -m[Ix(c.r1, c.g1, c.b0)] + m[Ix(c.r1, c.g0, c.b0)] + m[Ix(c.r0, c.g1, c.b0)] - m[Ix(c.r0, c.g0, c.b0)];
  }
}
int64_t Top(const Box &c, int dir, int pos, const std::vector<int64_t> &m) {
  switch (dir) {
    case 0:
      return m[Ix(pos, c.g1, c.b1)] - m[Ix(pos, c.g1, c.b0)] - m[Ix(pos, c.g0, c.b1)] + m[Ix(pos, c.g0, c.b0)];
    case 1:
      return m[Ix(c.r1, pos, c.b1)] - m[Ix(c.r1, pos, c.b0)] - m[Ix(c.r0, pos, c.b1)] + m[Ix(c.r0, pos, c.b0)];
    default:
      return m[Ix(c.r1, c.g1, pos)] - m[Ix(c.r1, c.g0, pos)] - m[Ix(c.r0, c.g1, pos)] + m[Ix(c.r0, c.g0, pos)];
  }
}

double Var(const Box &c, const Moments &m) {
  const double dr = double(Vol(c, m.r)), dg = double(Vol(c, m.g)), db = double(Vol(c, m.b));
  const double w = double(Vol(c, m.w));
  // An empty box has no mean; 0 also keeps it from being chosen for a cut.
  if (w <= 0) return 0;
  // The squared distance to the mean summed over the pixels. For one channel with values 10 and 20
  // this is 500 - 30 * 30 / 2 = 50.
  return Vol(c, m.m2) - (dr * dr + dg * dg + db * db) / w;
}

double Maximize(const Box &c, int dir, int first, int last, int &cut, int64_t wr, int64_t wg, int64_t wb, int64_t ww,
                const Moments &m) {
  const int64_t br = Bottom(c, dir, m.r), bg = Bottom(c, dir, m.g), bb = Bottom(c, dir, m.b), bw = Bottom(c, dir, m.w);
  double best = 0;
  // Stays -1 when no position leaves pixels on both sides with a score above 0.
  cut = -1;
  for (int i = first; i < last; ++i) {
    int64_t hr = br + Top(c, dir, i, m.r), hg = bg + Top(c, dir, i, m.g), hb = bb + Top(c, dir, i, m.b);
    int64_t hw = bw + Top(c, dir, i, m.w);
    if (hw == 0) continue;
    // The sum of squares is the same for any cut, so the largest total of |sum|^2 / count over
    // both halves leaves the least variance.
    double t = (double(hr) * hr + double(hg) * hg + double(hb) * hb) / double(hw);
    hr = wr - hr, hg = wg - hg, hb = wb - hb, hw = ww - hw;
    // The upper half holds no pixels, so this cut would separate nothing.
    if (hw == 0) continue;
    t += (double(hr) * hr + double(hg) * hg + double(hb) * hb) / double(hw);
    if (t > best) best = t, cut = i;
  }
  return best;
}

bool Cut(Box &a, Box &b, const Moments &m) {
  const int64_t wr = Vol(a, m.r), wg = Vol(a, m.g), wb = Vol(a, m.b), ww = Vol(a, m.w);
  int cr, cg, cb;
  const double mr = Maximize(a, 0, a.r0 + 1, a.r1, cr, wr, wg, wb, ww, m);
  const double mg = Maximize(a, 1, a.g0 + 1, a.g1, cg, wr, wg, wb, ww, m);
  const double mb = Maximize(a, 2, a.b0 + 1, a.b1, cb, wr, wg, wb, ww, m);
  int dir;
  if (mr >= mg && mr >= mb) {
    dir = 0;
    // When no axis can be cut, all three scores are 0 and the ties lead here, with `a` unchanged.
    // The other branches are reached only with a score above 0, so their cut is valid.
    if (cr < 0) return false;
  } else if (mg >= mr && mg >= mb) {
    dir = 1;
  } else {
    dir = 2;
  }
  // `a` keeps the lower part including the cut position and `b` gets the rest; as lower bounds are
  // exclusive, one number serves both.
  b.r1 = a.r1, b.g1 = a.g1, b.b1 = a.b1;
  switch (dir) {
    case 0:
      b.r0 = a.r1 = cr, b.g0 = a.g0, b.b0 = a.b0;
      break;
    case 1:
      b.g0 = a.g1 = cg, b.r0 = a.r0, b.b0 = a.b0;
      break;
    default:
      b.b0 = a.b1 = cb, b.r0 = a.r0, b.g0 = a.g0;
      break;
  }
  a.vol = int64_t(a.r1 - a.r0) * (a.g1 - a.g0) * (a.b1 - a.b0);
  b.vol = int64_t(b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0);
  return true;
}

}  // namespace

std::vector<Rgb> Quantize(const Histogram &h, int wanted) {
  std::vector<Rgb> out;
  if (h.total == 0 || wanted < 1) return out;
  wanted = std::min(wanted, 256);
  // Few enough colours: they are returned unchanged, without any averaging.
  if (!h.exactOverflow && int(h.exact.size()) <= wanted) {
    for (uint32_t c : h.exact) out.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return out;
  }
  Moments m(h);
  std::vector<Box> boxes(wanted);
  std::vector<double> vv(wanted);
  boxes[0] = {0, 32, 0, 32, 0, 32, 32 * 32 * 32};
  int k = wanted, next = 0;
  for (int i = 1; i < wanted; ++i) {
    if (Cut(boxes[next], boxes[i], m)) {
      // A box of a single cell can't be split further, so its variance is set to 0 whatever its
      // pixels are.
      vv[next] = boxes[next].vol > 1 ? Var(boxes[next], m) : 0;
      vv[i] = boxes[i].vol > 1 ? Var(boxes[i], m) : 0;
    } else {
      // Takes the box out of the choice and repeats the round with the same slot for `b`, so a
      // failed cut uses up no palette entry.
      vv[next] = 0;
      --i;
    }
    next = 0;
    double best = vv[0];
    for (int j = 1; j <= i; ++j)
      if (vv[j] > best) best = vv[j], next = j;
    // Nothing is left worth splitting; i + 1 boxes are in use, fewer than wanted.
    if (best <= 0) {
      k = i + 1;
      break;
    }
  }
  // Centres of the boxes, then k-means over the occupied histogram cells.
  std::vector<double> cr, cg, cb;
  for (int i = 0; i < k; ++i) {
    const double w = double(Vol(boxes[i], m.w));
    if (w <= 0) continue;
    cr.push_back(Vol(boxes[i], m.r) / w);
    cg.push_back(Vol(boxes[i], m.g) / w);
    cb.push_back(Vol(boxes[i], m.b) / w);
  }
  std::vector<int> cells;
  for (int c = 0; c < Histogram::kCells; ++c)
    if (h.count[c]) cells.push_back(c);
  const size_t n = cr.size();
  std::vector<double> sr(n), sg(n), sb(n), sw(n);
  for (int pass = 0; pass < 3; ++pass) {
    std::fill(sr.begin(), sr.end(), 0), std::fill(sg.begin(), sg.end(), 0);
    std::fill(sb.begin(), sb.end(), 0), std::fill(sw.begin(), sw.end(), 0);
    for (int c : cells) {
      const double w = h.count[c];
      // A cell moves as a whole, judged by the mean of its pixels and weighted by their number.
      const double r = h.sum[c * 3] / w, g = h.sum[c * 3 + 1] / w, b = h.sum[c * 3 + 2] / w;
      size_t best = 0;
      double bestD = 1e30;
      for (size_t j = 0; j < n; ++j) {
        const double dr = r - cr[j], dg = g - cg[j], db = b - cb[j];
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = j;
      }
      sr[best] += double(h.sum[c * 3]), sg[best] += double(h.sum[c * 3 + 1]), sb[best] += double(h.sum[c * 3 + 2]);
      sw[best] += w;
    }
    // A centre that attracted no cell stays where it was and may gain some in the next pass.
    for (size_t j = 0; j < n; ++j)
      if (sw[j] > 0) cr[j] = sr[j] / sw[j], cg[j] = sg[j] / sw[j], cb[j] = sb[j] / sw[j];
  }
  for (size_t j = 0; j < n; ++j) {
    // Centres left empty by the last pass are dropped, and so are those that round to the same
    // colour, such as 99.6 and 100.3 in grey. The result can therefore be shorter than wanted.
    if (sw[j] <= 0) continue;
    const Rgb c{uint8_t(std::lround(std::clamp(cr[j], 0.0, 255.0))), uint8_t(std::lround(std::clamp(cg[j], 0.0, 255.0))),
                uint8_t(std::lround(std::clamp(cb[j], 0.0, 255.0)))};
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

}  // namespace dither

using namespace dither;

extern "C" {

HDITHEROBJ DitherCreateObject(void) {
  auto *obj = new (std::nothrow) DitherObject;
  if (!obj) return nullptr;
  Registry &reg = Reg();
  std::lock_guard<std::mutex> g(reg.lock);
  // The search passes over 0 after a wrap and over words still in use, so a word identifies one
  // live object.
  uint32_t w = reg.nextWord;
  while (w == 0 || reg.byWord.count(w)) ++w;
  reg.nextWord = w + 1;
  obj->work = {w, kWorkMagic};
  reg.live[obj] = true;
  reg.byWord[w] = obj;
  return obj;
}

void *DitherLockObject(HDITHEROBJ obj) {
  Registry &reg = Reg();
  std::lock_guard<std::mutex> g(reg.lock);
  if (!obj || !reg.live.count(obj)) return nullptr;
  ++obj->locks;
  return &obj->work;
}

void DitherUnlockObject(HDITHEROBJ obj) {
  Registry &reg = Reg();
  std::lock_guard<std::mutex> g(reg.lock);
  if (obj && reg.live.count(obj) && obj->locks > 0) --obj->locks;
}

void DitherDestroyObject(HDITHEROBJ obj) {
  Registry &reg = Reg();
  {
    std::lock_guard<std::mutex> g(reg.lock);
    // A handle that is null or already destroyed isn't in the map, so this returns without
    // touching it.
    if (!obj || !reg.live.erase(obj)) return;
    reg.byWord.erase(obj->work.lookupWord);
  }
  // Nothing can find the object through the registry any more, so its memory is freed without
  // holding up other callers.
  delete obj;
}

int DitherAddRowStatistics(const BYTE *bgr, int count, void *work) {
  if (!bgr || count <= 0) return 0;
  Histogram *h;
  {
    std::lock_guard<std::mutex> g(Reg().lock);
    DitherObject *obj = FromWork(work);
    if (!obj) return 0;
    // Allocated with the first row, so objects used only for their lookup don't carry the large
    // tables.
    if (!obj->hist) obj->hist.reset(new (std::nothrow) Histogram);
    // The counting below runs without the lock, so calls on the same object must not overlap each
    // other or its destruction.
    h = obj->hist.get();
  }
  if (!h) return 0;
  // No 24-bit colour has this value, so the first pixel always goes to CountExact(); after it,
  // runs of one colour skip the search.
  uint32_t last = 0xFFFFFFFF;
  for (int i = 0; i < count; ++i, bgr += 3) {
    const uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
    // The top five bits of each channel: r 200, g 100, b 50 give 25, 12 and 6, which is cell 25 *
    // 1024 + 12 * 32 + 6 = 25990.
    const uint32_t c = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    ++h->count[c];
    h->sum[c * 3] += r, h->sum[c * 3 + 1] += g, h->sum[c * 3 + 2] += b;
    h->sq[c] += double(r * r + g * g + b * b);
    const uint32_t rgb = (r << 16) | (g << 8) | b;
    if (rgb != last && !h->exactOverflow) CountExact(*h, rgb);
    last = rgb;
  }
  h->total += uint64_t(count);
  return 1;
}

int DitherComputePalette(void *work, void *table, int wanted) {
  if (!table || wanted < 1) return 0;
  Histogram *h;
  {
    std::lock_guard<std::mutex> g(Reg().lock);
    DitherObject *obj = FromWork(work);
    if (!obj || !obj->hist) return 0;
    h = obj->hist.get();
  }
  // The histogram is only read, so further rows can be added and the palette computed again.
  std::vector<Rgb> pal = Quantize(*h, std::min(wanted, 256));
  if (pal.empty()) return 0;
  // Starts as zeros, so no stray bytes from the stack reach the caller's block.
  Table t{};
  t.magic = kTableMagic;
  t.count = uint32_t(pal.size());
  for (size_t i = 0; i < pal.size(); ++i) t.rgb[i][0] = pal[i].r, t.rgb[i][1] = pal[i].g, t.rgb[i][2] = pal[i].b;
  std::memcpy(table, &t, sizeof t);
  return int(pal.size());
}

int DitherWritePalette(void *work, LOGPALETTE *palette, const void *table, int count) {
  if (!table) return 0;
  Table t;
  std::memcpy(&t, table, sizeof t);
  // A block not filled by DitherComputePalette() fails the magic test. `count` may be smaller than
  // the stored number, and then the first entries are used.
  if (t.magic != kTableMagic || t.count < 1 || t.count > 256 || count < 1 || uint32_t(count) > t.count) return 0;
  std::vector<Rgb> pal(count);
  for (int i = 0; i < count; ++i) pal[i] = {t.rgb[i][0], t.rgb[i][1], t.rgb[i][2]};
  uint32_t word;
  {
    std::lock_guard<std::mutex> g(Reg().lock);
    DitherObject *obj = FromWork(work);
    if (!obj) return 0;
    word = obj->work.lookupWord;
  }
  // Must follow the release of the lock, as LookupFor() takes the same non-recursive mutex. The
  // result is dropped here because the object now holds it for the next user of its word.
  LookupFor(word, pal);
  if (palette) {
    // The version number Windows requires in a LOGPALETTE. The caller must have allocated room for
    // `count` entries.
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(count);
    for (int i = 0; i < count; ++i) palette->palPalEntry[i] = {pal[i].r, pal[i].g, pal[i].b, 0};
  }
  return 1;
}

}  // extern "C"
