// The magic wand's colour-range mask: the pixels of a work area whose colour lies within a
// tolerance of a seed pixel, optionally only those connected to it, and only where the
// layer mask lets the layer show.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "hostint.h"
#include "wandint.h"
#include <hostsel.h>

using ZkWA2000::WA;

// ---- the point stack of the fill ------------------------------------------------------------

Stack::Stack(size_t points) {
  // Rounds up to whole chunks, so 33 points reserve two chunks and 0 points reserve none; in that
  // case the first Push allocates.
  size_t chunks = (points + kChunkPoints - 1) / kChunkPoints;
  Chunk *last = nullptr;
  for (size_t i = 0; i < chunks; i++) {
    Chunk *c = new (std::nothrow) Chunk{};
    if (!c) {
      // The destructor does not run for an object whose constructor throws, so the chunks linked
      // so far have to be freed here.
      Clear();
      throw FaultOfMemory();
    }
    c->prev = last;
    if (last)
      last->next = c;
    else
      m_first = c;
    last = c;
  }
  m_cur = m_first;
}

Stack::~Stack() { Clear(); }

// Resets both pointers and the index, so the stack can be used again afterwards and a second Clear
// finds nothing to free.
void Stack::Clear() {
  for (Chunk *c = m_first; c;) {
    Chunk *n = c->next;
    delete c;
    c = n;
  }
  m_first = m_cur = nullptr;
  m_top = -1;
}

void Stack::Push(int x, int y) {
  if (!m_cur) {
    m_first = m_cur = new (std::nothrow) Chunk{};
    if (!m_cur) throw FaultOfMemory();
  }
  // The current chunk is full. A next chunk kept from earlier pops, or reserved by the
  // constructor, is reused before a new one is allocated. If the allocation fails, nothing has
  // been changed yet and the stored points stay intact.
  if (m_top + 1 >= kChunkPoints) {
    if (!m_cur->next) {
      Chunk *c = new (std::nothrow) Chunk{};
      if (!c) throw FaultOfMemory();
      c->prev = m_cur;
      m_cur->next = c;
    }
    m_cur = m_cur->next;
    m_top = -1;
  }
  m_top++;
  m_cur->pts[m_top][0] = x;
  m_cur->pts[m_top][1] = y;
}

void Stack::Pop(int *x, int *y) {
  if (Empty()) throw Range();
  *x = m_cur->pts[m_top][0];
  *y = m_cur->pts[m_top][1];
  m_top--;
  // Steps back as soon as a chunk runs empty, so between calls m_top is -1 only in the first
  // chunk. Empty relies on this. The emptied chunk stays linked for the next Push.
  if (m_top < 0 && m_cur->prev) {
    m_cur = m_cur->prev;
    m_top = kChunkPoints - 1;
  }
}

bool Stack::Empty() const { return !m_cur || (m_top < 0 && !m_cur->prev); }

// ---- colour conversion and comparison -------------------------------------------------------

void WandToHSV8(int r, int g, int b, int *h, int *s, int *v) {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *v = mx;
  *s = mx ? (mx - mn) * 255 / mx : 0;
  // With these integer ranges the saturation is 0 only when all three channels are equal, so this
  // return also keeps the divisions by d below away from zero. Greys get hue 0.
  if (!*s) {
    *h = 0;
    return;
  }
  int d = mx - mn, hh;
  // The circle has 240 steps, with red at 0, green at 80 and blue at 160, and the other two
  // channels shift the hue by up to 40 either way. For (255, 0, 128), d is 255 and the red branch
  // gives 19 - 40 = -21, which wraps to 219.
  if (r == mx)
    hh = (mx - b) * 40 / d - (mx - g) * 40 / d;
  else if (g == mx)
    hh = (mx - r) * 40 / d - (mx - b) * 40 / d + 80;
  else
    hh = (mx - g) * 40 / d - (mx - r) * 40 / d + 160;
  if (hh < 0) hh += 240;
  *h = hh;
}

// Same method as WandToHSV8 with each hue step split into 256, so the circle has 61440 steps. The
// saturation product can reach 65535 * 65535, which does not fit a 32-bit int, hence the long
// long.
void WandToHSV16(int r, int g, int b, int *h, int *s, int *v) {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *v = mx;
  *s = mx ? (int)((long long)(mx - mn) * 65535 / mx) : 0;
  if (!*s) {
    *h = 0;
    return;
  }
  long long d = mx - mn, hh;
  if (r == mx)
    hh = (mx - b) * 10240LL / d - (mx - g) * 10240LL / d;
  else if (g == mx)
    hh = (mx - r) * 10240LL / d - (mx - b) * 10240LL / d + 20480;
  else
    hh = (mx - g) * 10240LL / d - (mx - r) * 10240LL / d + 40960;
  if (hh < 0) hh += 61440;
  *h = (int)hh;
}

// Distance of two hues on a circle of `period` steps.
int WandHueDistance(int a, int b, int period) {
  int d = std::abs(a - b) % period;
  // Takes the shorter way round: hues 5 and 235 with period 240 differ by 230 one way and 10 the
  // other, so the result is 10.
  return std::min(d, period - d);
}

namespace {

// Holds the seed colour and tests other colours against it. The model, width, flags and tolerance
// must be set before Seed, because Seed picks the HSV conversion from them. The comparisons are
// strict: tolerance 1 accepts only equal RGB values, and tolerance 0 accepts nothing in a channel
// that is tested.
struct Matcher {
  int t = 0;         // tolerance in the channel's units
  int flags = 0;     // component flags
  bool hsv = false;  // colour model 1
  bool wide = false; // 16-bit channels
  int r0 = 0, g0 = 0, b0 = 0, h0 = 0, s0 = 0, v0 = 0;

  void Seed(int r, int g, int b) {
    r0 = r, g0 = g, b0 = b;
    if (hsv) (wide ? WandToHSV16 : WandToHSV8)(r, g, b, &h0, &s0, &v0);
  }
  bool Match(int r, int g, int b) const {
    // With no component selected there is nothing to compare, so every colour matches.
    if (!(flags & 63)) return true;
    if (hsv) {
      int h, s, v;
      (wide ? WandToHSV16 : WandToHSV8)(r, g, b, &h, &s, &v);
      if ((flags & 8) && WandHueDistance(h, h0, wide ? 61440 : 240) >= t) return false;
      // Saturation and value are allowed twice the hue's tolerance. The 2LL keeps the doubling
      // from overflowing when t has been clamped near the int limit.
      if ((flags & 16) && std::abs(s - s0) >= 2LL * t) return false;
      if ((flags & 32) && std::abs(v - v0) >= 2LL * t) return false;
      return true;
    }
    if ((flags & 4) && std::abs(r - r0) >= t) return false;
    if ((flags & 2) && std::abs(g - g0) >= t) return false;
    if ((flags & 1) && std::abs(b - b0) >= t) return false;
    return true;
  }
};

// The scanline fill on `m` (non-zero = candidate) from the seed: every byte it reaches is
// cleared. Connection is by the four direct neighbours.
void ScanFill(std::vector<BYTE> &m, int w, int h, int sx, int sy) {
  Stack st;
  st.Push(sx, sy);
  while (!st.Empty()) {
    int x, y;
    st.Pop(&x, &y);
    BYTE *row = &m[(size_t)y * w];
    // One run can be pushed from several neighbouring runs before it is popped; the first pop
    // clears it and later ones stop here. A seed that is no candidate also ends here, with nothing
    // cleared.
    if (!row[x]) continue;  // reached through another run already
    row[x] = 0;
    int r = x, l = x;
    while (r + 1 < w && row[r + 1]) row[++r] = 0;
    while (l - 1 >= 0 && row[l - 1]) row[--l] = 0;
    for (int ny : {y + 1, y - 1}) {
      if (ny < 0 || ny >= h) continue;
      const BYTE *n = &m[(size_t)ny * w];
      // Looks only at the part of the neighbouring row directly above or below the run l..r, and
      // pushes one point for each stretch of candidates in it. One point is enough, since popping
      // it widens the run in both directions, even beyond l and r.
      int i = l;
      while (i <= r) {
        if (!n[i]) {
          i++;
          continue;
        }
        while (i < r && n[i + 1]) i++;
        st.Push(i, ny);
        i++;
      }
    }
  }
}

}  // namespace

// Returns 0 with the new mask in *out, 1 when the progress callback aborts, and 16 on failure;
// *out stays null unless the result is 0. The caller owns the mask. Matches are collected in
// `cand` first and copied to the mask only at the end.
int LVColorRangeMask(WA *src, WA *layerMask, int seedX, int seedY, const WandStyle *style, FRAGMENT **out,
                     LVSITE *site, INT_PTR progress) {
  if (out) *out = nullptr;
  if (!src || !style || !out) return 16;
  FRAGMENT *frag = nullptr;
  try {
    WAINFO info{};
    if (!src->GetInfo(&info)) return 16;
    const int w = info.width, h = info.height;
    LVRECT r{0, 0, w, h};
    frag = CreateEmptyMask(&r);
    if (!frag) return 16;
    struct Held {
      WA *wa;
      ~Held() {
        if (wa) wa->Release();
      }
    } mwa{GetMaskWA(frag)};
    if (!mwa.wa) throw ZkWA2000::OutOfMemory();
    std::vector<BYTE> cand((size_t)w * h, 0);

    const int type = info.type;
    // A seed outside the area or another pixel type is not an error: `cand` stays zero and the
    // caller gets an empty mask with result 0.
    if (seedX >= 0 && seedX < w && seedY >= 0 && seedY < h && (type & (8 | 16 | 32 | 64))) {
      auto acc = src->GetReadAccess();
      if (!acc) throw ZkWA2000::OutOfMemory();
      const BYTE *sr = acc->GetReadRow(seedY);
      if (!sr) throw ZkWA2000::BadParams();
      Matcher m;
      m.t = style->tolerance;
      m.flags = style->flags;
      m.hsv = style->model == 1;
      m.wide = type & (32 | 64);
      // Scales the tolerance to 16-bit channels, so 32 becomes 8192. The product is formed in 64
      // bits and clamped, because a large tolerance would overflow int.
      if (m.wide) m.t = (int)std::clamp(256LL * style->tolerance, (long long)INT_MIN, (long long)INT_MAX);
      int g0 = 0;
      if (type == 8) g0 = sr[seedX];
      if (type == 32) g0 = ((const WORD *)sr)[seedX];
      if (type == 16) m.Seed(sr[3 * seedX + 2], sr[3 * seedX + 1], sr[3 * seedX]);
      if (type == 64) {
        const WORD *p = (const WORD *)sr + 3 * seedX;
        m.Seed(p[2], p[1], p[0]);
      }
      for (int y = h - 1, done = 0; y >= 0; y--, done++) {  // from the top row down
        const BYTE *s = acc->GetReadRow(y);
        if (!s) throw ZkWA2000::BadParams();
        BYTE *c = &cand[(size_t)y * w];
        // The single-channel types 8 and 32 compare directly with g0 and ignore the component
        // flags and colour model. The three-channel types store blue first, so index 2 is passed
        // as red.
        switch (type) {
          case 8:
            for (int x = 0; x < w; x++) c[x] = std::abs(s[x] - g0) < m.t ? 255 : 0;
            break;
          case 32:
            for (int x = 0; x < w; x++) c[x] = std::abs(((const WORD *)s)[x] - g0) < m.t ? 255 : 0;
            break;
          case 16:
            for (int x = 0; x < w; x++, s += 3) c[x] = m.Match(s[2], s[1], s[0]) ? 255 : 0;
            break;
          case 64:
            for (int x = 0; x < w; x++) {
              const WORD *p = (const WORD *)s + 3 * x;
              c[x] = m.Match(p[2], p[1], p[0]) ? 255 : 0;
            }
            break;
        }
        if (progress && LVProcessAbortProc(site, progress, done, h)) {
          DeleteFragment(frag);
          return 1;
        }
      }
      // The fill clears what it reaches in a copy, so `rest` keeps the matching pixels not
      // connected to the seed. Masking with its complement removes exactly those: a reached pixel
      // has rest 0 and keeps 255, an unreached one has rest 255 and becomes 0.
      if (style->contiguous) {
        std::vector<BYTE> rest(cand);
        ScanFill(rest, w, h, seedX, seedY);
        for (size_t i = 0; i < cand.size(); i++) cand[i] &= (BYTE)~rest[i];
      }
      // Applied after the fill, so a connected region may run through pixels the layer mask hides;
      // they are only dropped from the result. Pixels beyond the mask's width or height are left
      // as they are, and a mask of another type is ignored.
      if (layerMask) {
        WAINFO li{};
        if (layerMask->GetInfo(&li) && li.type == 8) {
          auto la = layerMask->GetReadAccess();
          if (!la) throw ZkWA2000::OutOfMemory();
          int lw = std::min(w, li.width);
          for (int y = std::min(h, li.height) - 1; y >= 0; y--) {
            const BYTE *l = la->GetReadRow(y);
            if (!l) throw ZkWA2000::BadParams();
            BYTE *c = &cand[(size_t)y * w];
            for (int x = 0; x < lw; x++)
              if (!l[x]) c[x] = 0;
          }
        }
      }
    }
    auto wacc = mwa.wa->GetAccess();
    if (!wacc) throw ZkWA2000::OutOfMemory();
    for (int y = 0; y < h; y++) {
      BYTE *d = wacc->GetWriteRow(y);
      if (!d) throw ZkWA2000::BadParams();
      std::copy_n(&cand[(size_t)y * w], w, d);
    }
  } catch (...) {  // out of memory, a raster exception, the stack's faults
    // No exception leaves this function; each one becomes result 16, and the partly built mask is
    // freed.
    if (frag) DeleteFragment(frag);
    return 16;
  }
  *out = frag;
  return 0;
}

// ---- the wand's click on an image window --------------------------------------------------

namespace {

FRAGMENT *RunWand(LVSITE *s, WA *src, WA *layerMask, POINT at, const WandStyle &st) {
  INT_PTR progress = LVOpenProgressIndicator(s, g_hostModule, 1021);
  FRAGMENT *f = nullptr;
  int r = LVColorRangeMask(src, layerMask, at.x, at.y, &st, &f, s, progress);
  if (progress) LVCloseProgressIndicator(s, progress);
  // Abort and failure both come back as null, so callers cannot tell them apart.
  return r ? nullptr : f;
}

// The connected part of the document that the active layer leaves empty, around `p`.
FRAGMENT *EmptyAreaShape(LVSITE *s, WA *image, WA *layerMask, POINT org, SIZE doc, POINT p) {
  FRAGMENT *cover = nullptr;
  if (layerMask) {
    WA *copy = NewWACopy(layerMask);
    if (copy) {
      cover = CreateMaskUsingWA(copy, -org.x, -org.y);
      copy->Release();
    }
  } else {
    // Document point plus `org` gives the image point, so the image's corner lies at -org in the
    // document.
    LVRECT r{-org.x, -org.y, image->GetW(), image->GetH()};
    cover = CreateRectFrg(&r, 0);
  }
  LVRECT whole{0, 0, doc.cx, doc.cy};
  FRAGMENT *mask = cover ? CreateEmptyMask(&whole) : nullptr;
  FRAGMENT *result = nullptr;
  if (mask && PutFragmentToMask(mask, cover, FRGC_ADD)) {
    WA *src = GetMaskWA(mask);
    if (src) {
      // The seed is `p` itself, because this mask starts at the document's origin. No layer mask
      // is passed, since it already shaped `cover`.
      result = RunWand(s, src, nullptr, p, WandStyle{1, 1, 0, 7});
      src->Release();
    }
  }
  if (mask) DeleteFragment(mask);
  if (cover) DeleteFragment(cover);
  if (result) {  // cut to its bounding rectangle
    LVRECT b{}, m{};
    if (GetFragmentBoundRect(result, &b) && GetMaskRect(result, &m) && (b.width != m.width || b.height != m.height)) {
      HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      FRAGMENT *cut = CreateMaskIndirect(result, &b);
      SetCursor(old);
      // If cutting fails, the uncut mask is still returned.
      if (cut) {
        DeleteFragment(result);
        result = cut;
      }
    }
  }
  return result;
}

}  // namespace

// Returns a shape in document coordinates that the caller owns, or null. A click where the layer
// shows runs the wand with the given style; a click on an empty or masked spot selects the
// surrounding empty area and does not use that style.
FRAGMENT *LVWandShapeAtPoint(LVSITE *s, HWND window, int clientX, int clientY, const WandStyle *style) {
  if (!style) return nullptr;
  POINT p{clientX, clientY};
  LVClientToWA(s, window, &p, 32);
  void *doc = LVGetImageObj(s, window);
  if (!doc) return nullptr;
  SIZE size = LVGetDocSize(s, doc);
  FRAGMENT *f = nullptr;
  WA *image = nullptr, *layerMask = nullptr;
  if (p.x >= 0 && p.y >= 0 && p.x < size.cx && p.y < size.cy && (image = LVGetImageWA(s, window, 0))) {
    POINT org = LVGetImageOrg(s, window);
    // With org.x = 10, document x 5 is image x 15.
    POINT wp{p.x + org.x, p.y + org.y};
    int layer = LVGetActiveLayer(s, doc);
    DWORD flags = 0;
    if (layer != -1 && LVGetLayerPSDFlags(s, doc, layer, &flags) && !(flags & 0x100000))
      layerMask = LVGetLayerMaskWA(s, doc, layer);
    bool inside = wp.x >= 0 && wp.y >= 0 && wp.x < image->GetW() && wp.y < image->GetH();
    bool shows = inside;
    // Only a type 8 mask can hide the point, matching what LVColorRangeMask honours. If the pixel
    // cannot be read, the point counts as showing.
    if (inside && layerMask && layerMask->GetType() == 8) {
      unsigned short v = 0, u = 0, w = 0;
      WAPIX *px = NewWAPIX(layerMask, 0);
      if (px && GetWAPIXPixel(wp.x, wp.y, &v, &u, &w, px)) shows = v != 0;
      delete px;
    }
    if (!shows) {
      f = EmptyAreaShape(s, image, layerMask, org, size, p);
    } else if ((f = RunWand(s, image, layerMask, wp, *style))) {
      LVRECT b{};
      GetFragmentBoundRect(f, &b);
      // RunWand's result is in image coordinates, so it is moved back by `org`: a left edge at 15
      // with org.x = 10 goes to 5. EmptyAreaShape already works in document coordinates and needs
      // no shift.
      POINT corner{b.x - org.x, b.y - org.y};
      SetFragmentOriginPoint(f, &corner);
    }
  }
  // Every path after `doc` was obtained ends here, so an early return added above would leak these
  // references.
  if (image) image->Release();
  if (layerMask) layerMask->Release();
  LVReleaseObj(s, doc);
  return f;
}
