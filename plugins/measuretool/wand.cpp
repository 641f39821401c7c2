// The magic wand: a colour-match mask over the whole image, then for a connected region a
// 4-connected scan-line fill from the clicked pixel over a copy of it.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "measurecore.h"

namespace mt {

// --- the point stack: blocks of 32 points in one chain, grown block by block
Stack::Stack() : top(-1), current(nullptr), first(nullptr) {
  // The first block is made here and kept until the destructor, so Push and Pop can use current
  // without a null check.
  first = current = new (std::nothrow) Block{};
  if (!current) throw FaultOfMemory();
}

Stack::~Stack() {
  // Walks the chain from first and not from current, because emptied blocks stay linked behind
  // current.
  for (Block *b = first; b;) {
    Block *next = b->next;
    delete b;
    b = next;
  }
}

void Stack::Push(int x, int y) {
  // top is the index of the last point in the current block. Point 33 moves it to 32, so the stack
  // goes on to the next block at index 0, reusing a block left from earlier if there is one.
  if (++top >= 32) {
    if (!current->next) {
      Block *b = new (std::nothrow) Block{};
      if (!b) {
        // Takes back the increment, so that the stack is still valid with its old points when the
        // exception leaves.
        --top;
        throw FaultOfMemory();
      }
      b->prev = current;
      current->next = b;
    }
    current = current->next;
    top = 0;
  }
  current->points[top] = POINT{x, y};
}

void Stack::Pop(POINT *p) {
  if (top < 0) throw Range();
  *p = current->points[top--];
  // Steps back as soon as a block empties, so top is below 0 only when the whole stack is empty.
  // The previous block is full, because Push leaves a block only at its 32nd point, hence 31.
  if (top < 0 && current->prev) {
    current = current->prev;
    top = 31;
  }
}

// --- hue, saturation, value
void WandHsv8(int r, int g, int b, int *h, int *s, int *v) {
  const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  *v = 4 * mx;
  *s = mx ? (mx - mn) * 256 / mx : 0;
  // A grey has no hue, and returning here also keeps the divisions by d below from dividing by
  // zero.
  if (!*s) {
    *h = 0;
    return;
  }
  const int d = mx - mn;
  // Each term is 0 for the largest channel and 256 for the smallest. The circle has 1536 steps
  // with red at 0, green at 512 and blue at 1024; magenta (63, 0, 63) gives 0 - 256 = -256, which
  // wraps to 1280.
  const int rc = (mx - r) * 256 / d, gc = (mx - g) * 256 / d, bc = (mx - b) * 256 / d;
  int hue;
  if (r == mx) hue = bc - gc;
  else if (g != mx) hue = 1024 + gc - rc;
  else hue = 512 + rc - bc;
  if (hue < 0) hue += 1536;
  *h = hue;
}

void WandHsv16(int r, int g, int b, long long *h, long long *s, long long *v) {
  // The same steps as WandHsv8 with 65536 in place of 256, so the circle is 6 * 65536 = 393216
  // steps.
  const long long mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const long long mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  *v = 4 * mx;
  *s = mx ? (mx - mn) * 65536 / mx : 0;
  if (!*s) {
    *h = 0;
    return;
  }
  const long long d = mx - mn;
  const long long rc = (mx - r) * 65536 / d, gc = (mx - g) * 65536 / d, bc = (mx - b) * 65536 / d;
  long long hue;
  if (r == mx) hue = bc - gc;
  else if (g != mx) hue = 0x40000 + gc - rc;
  else hue = 0x20000 + rc - bc;
  if (hue < 0) hue += 393216;
  *h = hue;
}

long long HueDistance(long long a, long long b, long long circle) {
  // After the swap the two values are the ways round the circle in each direction. For 10 and 1500
  // on a circle of 1536 they are 1490 and 46, and 46 is returned. Both hues must lie within the
  // circle.
  if (a > b) std::swap(a, b);
  const long long one = (b - a) % circle, other = (a - b + circle) % circle;
  return one < other ? one : other;
}

namespace {

struct Hsv {
  long long h, s, v;
};

bool HsvMatch(const Hsv &p, const Hsv &seed, long long t, int channels, long long circle) {
  // A part whose bit is not set is not compared, so with none of the three bits set everything
  // matches. The limits are strict, and a tolerance of 0 rejects even the seed's own colour if a
  // part is compared.
  if ((channels & 8) && !(HueDistance(p.h, seed.h, circle) / 6 < t)) return false;
  if ((channels & 0x10) && !(std::llabs(p.s - seed.s) < 2 * t)) return false;
  if ((channels & 0x20) && !(std::llabs(p.v - seed.v) < 2 * t)) return false;
  return true;
}

}  // namespace

bool MatchColours(ZkWA2000::WA *image, BYTE *mask, int x, int y, const WandStyle &style,
                  const std::function<bool(int, int)> &abort) {
  const int type = image->GetType(), w = image->GetW(), h = image->GetH();
  // On a false return the mask may be filled only in part, so the caller must drop it.
  if (type != 8 && type != 16 && type != 32 && type != 64) return false;
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  WAPIX px(image, 0);
  unsigned short sa = 0, sb = 0, sc = 0;
  if (!px.GetPixel(x, y, &sa, &sb, &sc)) return false;
  const long long T = style.tolerance;
  const bool hsv = style.colorModel == 1;
  // per-run tables: which 8-bit values (or colours) match
  std::vector<BYTE> lut;
  if (type == 8) {
    // The comparison is done once for each possible value and not for each pixel. With seed 100
    // and tolerance 20 the values 81 to 119 match.
    lut.resize(256);
    for (int v = 0; v < 256; ++v) lut[size_t(v)] = std::abs(v - sa) < T;
  } else if (type == 16 && !hsv) {
    // One table of 256 for each channel. A channel that is not selected gets all ones, so the
    // pixel loop can join the three with & and needs no test of the style.
    lut.resize(768);
    const int seed[3] = {sa, sb, sc};  // red, green, blue
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v)
        lut[size_t(c * 256 + v)] = !(style.channels & (1 << c)) || std::abs(v - seed[c]) < T;
  } else if (type == 16) {
    // Hue, saturation and value are computed from quarters of the channels, so 6 bits each, 262144
    // entries in all, cover every 24-bit colour exactly.
    lut.resize(64 * 64 * 64);
    int h0, s0, v0;
    WandHsv8(sa / 4, sb / 4, sc / 4, &h0, &s0, &v0);
    const Hsv seed = {h0, s0, v0};
    for (int r = 0; r < 64; ++r)
      for (int g = 0; g < 64; ++g)
        for (int b = 0; b < 64; ++b) {
          int hh, ss, vv;
          WandHsv8(r, g, b, &hh, &ss, &vv);
          lut[size_t((r * 64 + g) * 64 + b)] = HsvMatch(Hsv{hh, ss, vv}, seed, T, style.channels, 1536);
        }
  }
  Hsv seed16 = {};
  if (type == 64 && hsv) WandHsv16(sa / 4, sb / 4, sc / 4, &seed16.h, &seed16.s, &seed16.v);
  for (int row = h - 1; row >= 0; --row) {  // top to bottom
    const BYTE *src = px.GetAccessToRow(row);
    if (!src) return false;
    BYTE *m = mask + size_t(row) * size_t(w);
    switch (type) {
      case 8:
        for (int i = 0; i < w; ++i) m[i] = lut[src[i]] ? 255 : 0;
        break;
      case 32:
        for (int i = 0; i < w; ++i) {
          const int v = src[2 * i] | src[2 * i + 1] << 8;
          // The tolerance is given on the 8-bit scale, so 10 means a difference below 2560 here.
          m[i] = std::llabs(v - sa) < T * 256 ? 255 : 0;
        }
        break;
      case 16:
        if (!hsv) {
          const BYTE *lr = &lut[0], *lg = &lut[256], *lb = &lut[512];
          for (int i = 0; i < w; ++i) {
            const BYTE *p = src + 3 * i;
            m[i] = lr[p[2]] & lg[p[1]] & lb[p[0]] ? 255 : 0;
          }
        } else {
          for (int i = 0; i < w; ++i) {
            const BYTE *p = src + 3 * i;
            // The index must be built in the same order as the table: red highest, then green,
            // then blue.
            m[i] = lut[size_t(((p[2] >> 2) * 64 + (p[1] >> 2)) * 64 + (p[0] >> 2))] ? 255 : 0;
          }
        }
        break;
      case 64:
        for (int i = 0; i < w; ++i) {
          const BYTE *p = src + 6 * i;
          const int b = p[0] | p[1] << 8, g = p[2] | p[3] << 8, r = p[4] | p[5] << 8;
          bool match;
          if (!hsv) {
            const int v[3] = {r, g, b}, s[3] = {sa, sb, sc};
            match = true;
            for (int c = 0; c < 3 && match; ++c)
              if (style.channels & (1 << c)) match = std::abs(v[c] - s[c]) < T * 256;
          } else {
            Hsv q;
            WandHsv16(r / 4, g / 4, b / 4, &q.h, &q.s, &q.v);
            match = HsvMatch(q, seed16, T * 256, style.channels, 393216);
          }
          m[i] = match ? 255 : 0;
        }
        break;
    }
    // Reports the rows done, counted from 0, and not the row's own index, which runs downwards.
    if (abort && abort(h - 1 - row, h)) return false;
  }
  return true;
}

bool FillRegion(BYTE *result, BYTE *work, int w, int h, POINT seed) {
  try {
    // Pixels are zeroed in work as soon as they are taken, so no run is filled twice and the loop
    // ends. A point may still be popped after its pixel was cleared by another run; that only
    // repeats the check of its neighbours.
    Stack stack;
    stack.Push(seed);
    while (!stack.Empty()) {
      POINT p;
      stack.Pop(&p);
      if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
      BYTE *row = work + size_t(p.y) * size_t(w);
      row[p.x] = 0;
      int right = p.x, left = p.x;
      for (int x = p.x + 1; x < w && row[x]; ++x) row[x] = 0, right = x;
      for (int x = p.x - 1; x >= 0 && row[x]; --x) row[x] = 0, left = x;
      // Only the last pixel of each run touching the span is pushed, since popping it spreads both
      // ways. Over a span from 2 to 8 with runs 3-4 and 7-8 the points 4 and 8 are pushed. A run
      // that goes on past the right end is pushed at the end itself.
      for (int ny : {p.y + 1, p.y - 1}) {
        if (ny < 0 || ny >= h) continue;
        const BYTE *r = work + size_t(ny) * size_t(w);
        for (int x = left; x <= right; ++x)
          if (r[x] && (x == right || !r[x + 1])) stack.Push(x, ny);
      }
    }
  } catch (const Stack::FaultOfMemory &) {
    return false;
  } catch (const Stack::Range &) {
    return false;
  }
  // What is still set in work matched the colour but was not reached from the seed, so it is taken
  // out of the result.
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; ++i)
    if (work[i]) result[i] = 0;
  return true;
}

FRAGMENT *BuildWandMask(ZkWA2000::WA *image, int x, int y, const WandStyle &style,
                        const std::function<bool(int, int)> &abort) {
  if (!image) return nullptr;
  const int w = image->GetW(), h = image->GetH();
  if (w <= 0 || h <= 0) return nullptr;
  std::vector<BYTE> match, work;
  try {
    match.assign(size_t(w) * size_t(h), 0);
    if (!MatchColours(image, match.data(), x, y, style, abort)) return nullptr;
    if (style.connected) {
      work = match;
      if (!FillRegion(match.data(), work.data(), w, h, POINT{x, y})) return nullptr;
      // The swap gives the copy's memory back before the mask is created; clear() would keep it.
      std::vector<BYTE>().swap(work);
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  LVRECT r = {0, 0, w, h};
  FRAGMENT *result = CreateEmptyMask(&r);
  if (!result) return nullptr;
  ZkWA2000::WA *mwa = GetMaskWA(result);
  bool ok = mwa != nullptr;
  if (ok) {
    WAPIX mp(mwa, 1);
    for (int row = 0; row < h && ok; ++row) {
      BYTE *dst = mp.GetAccessToRow(row);
      // Copies w bytes a row, because the mask's own rows can be longer than the image is wide.
      if (!dst) ok = false;
      else memcpy(dst, match.data() + size_t(row) * size_t(w), size_t(w));
    }
    // Gives back the work area from GetMaskWA before the fragment is returned or, after a failed
    // row, deleted.
    mwa->Release();
  }
  if (!ok) {
    DeleteFragment(result);
    return nullptr;
  }
  return result;
}

}  // namespace mt
