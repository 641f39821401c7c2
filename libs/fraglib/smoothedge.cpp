// Smoothed (feathered) edges: the worker thread, its buffer and results.
//
// Threads. The user-interface thread owns every field of the smoothing state except while a
// worker runs; then the worker owns the buffer fields and the result, and the two share only
// the abort byte (release store, acquire load). The user-interface thread joins the worker
// (waiting on its handle, which gives the happens-before) before it reads or drops results
// and before it starts another; the handle is closed by the thread that joins it, never by
// the worker itself. The notify window is read by the worker with an atomic load.
#include <algorithm>
#include <climits>
#include <cstring>

#include "gaussblur.h"
#include "smoothint.h"

using namespace ZkWA2000;

namespace frg {

namespace {

const char kBufferTag[4] = {'L', 'V', 'E', 'X'};

BYTE *AllocRowBuffer(std::size_t bytes) {
  auto *p = static_cast<BYTE *>(AllocLocked(bytes + sizeof kBufferTag));
  if (!p) return nullptr;
  std::memcpy(p, kBufferTag, sizeof kBufferTag);
  return p + sizeof kBufferTag;
}

void FreeRowBuffer(BYTE *data) {
  if (!data) return;
  BYTE *p = data - sizeof kBufferTag;
  if (std::memcmp(p, kBufferTag, sizeof kBufferTag) == 0) FreeLocked(p);
}

bool AbortSet(FRAGMENT *f) { return std::atomic_ref<BYTE>(f->smooth.abort).load(std::memory_order_acquire) != 0; }
void SetAbort(FRAGMENT *f, BYTE v) { std::atomic_ref<BYTE>(f->smooth.abort).store(v, std::memory_order_release); }

bool EdgeMode(const FRAGMENT *f) { return (f->smooth.flags & SMOOTH_DENSITY) == 0; }

void PostDone(FRAGMENT *f) {
  HWND w = LoadNotify(f);
  if (w && IsWindow(w)) PostMessage(w, WM_SMOOTHEDGE_DONE, 0, reinterpret_cast<LPARAM>(f));
}

LVRECT Widened(const LVRECT &r, int d) { return LVRECT{r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

void EmptyRegionRule(const LVRECT &P, LVRECT &R) {
  if (R.width == 0 || R.height == 0) R = LVRECT{P.x, P.y, 0, 0};
}

void Release(WA *&wa) {
  if (wa) wa->Release();
  wa = nullptr;
}

// Draws f into a temporary mask over r with the table; the mask's work area (one reference).
WA *CoverageThroughMask(FRAGMENT *f, const LVRECT &r, int table) {
  FRAGMENT *m = CreateEmptyMask(&r);
  if (!m) return nullptr;
  WA *wa = PutFragmentToMask(m, f, table) ? GetMaskWA(m) : nullptr;
  DeleteFragment(m);
  return wa;
}

// The rule of masks: own work area when it is exactly the bounding rectangle, else a copy
// of the mask over its bounding rectangle. ownFlag is the mask's own flag.
WA *MaskCoverage(FRAGMENT *mask, LVRECT *P, LVRECT *R) {
  FRGMASKREC *m = AsMask(mask);
  LVRECT b;
  if (!m->wa || !GetFragmentBoundRect(mask, &b)) return nullptr;
  if (m->wa->GetW() == b.width && m->wa->GetH() == b.height) {
    mask->smooth.ownCoverage = 1;
    *R = b;
    *P = LVRECT{m->x, m->y, m->wa->GetW(), m->wa->GetH()};
    m->wa->AddRef();
    return m->wa;
  }
  mask->smooth.ownCoverage = 0;
  *P = *R = b;
  return CoverageThroughMask(mask, b, FRGC_REPLACE);
}

POINT MaskOrigin(FRAGMENT *mask) {
  FRGMASKREC *m = AsMask(mask);
  if (mask->smooth.ownCoverage) return POINT{m->x, m->y};
  LVRECT b;
  if (!GetFragmentBoundRect(mask, &b)) return POINT{0, 0};
  return POINT{b.x, b.y};
}

FRAGMENT *TextCache(FRAGMENT *f) {
  FRAGMENT *c = reinterpret_cast<FRGTEXTREC *>(f)->cache;
  return IsType(c, FRGT_MASK) ? c : nullptr;
}

// Fills the buffer over r from the source coverage placed at P, region R.
bool FillCoverageBuffer(BYTE *buf, int stride, const LVRECT &r, const WA *src, const LVRECT &R, const LVRECT &P) {
  if (!src || src->GetType() != 8) return false;
  const int H = r.height;
  const int top = R.y - r.y;  // rows of r above R
  std::memset(buf, 0, std::size_t(stride) * std::clamp(top, 0, H));
  const int below = std::clamp(top + R.height, 0, H);
  std::memset(buf + std::size_t(stride) * below, 0, std::size_t(stride) * (H - below));
  CPtr<ReadWA::Access> acc = src->GetReadAccess();
  for (int i = 0; i < R.height; ++i) {
    int brow = top + i;
    if (brow < 0 || brow >= H) continue;
    BYTE *out = buf + std::size_t(stride) * brow;
    std::memset(out, 0, stride);
    int srow = R.y + i - P.y;
    if (srow < 0 || srow >= src->GetH()) continue;
    const BYTE *in = acc->GetReadRow(srow);
    if (!in) continue;
    // R.width bytes from column R.x - P.x, clipped to the source and the buffer.
    int sx = R.x - P.x, dx = R.x - r.x, n = R.width;
    if (sx < 0) n += sx, dx -= sx, sx = 0;
    if (dx < 0) n += dx, sx -= dx, dx = 0;
    n = std::min({n, src->GetW() - sx, r.width - dx});
    if (n > 0) std::memcpy(out + dx, in + sx, n);
  }
  return true;
}

// Writes the buffer over r into the result whose pixel (0, 0) lies at p; zero elsewhere.
bool CopyBufferToMaskWA(const BYTE *buf, int stride, const LVRECT &r, WA *result, POINT p) {
  if (!result) return false;
  Ptr<ReadWA::Access> acc = result->GetAccess();
  const int W = result->GetW(), H = result->GetH();
  for (int yy = 0; yy < H; ++yy) {
    BYTE *row = acc->GetWriteRow(yy);
    if (!row) continue;
    std::memset(row, 0, W);
    int y = p.y + yy - r.y;
    if (y < 0 || y >= r.height) continue;
    int x0 = std::max(0, r.x - p.x), x1 = std::min(W, r.x + r.width - p.x);
    if (x1 > x0) std::memcpy(row + x0, buf + std::size_t(stride) * y + (x0 + p.x - r.x), x1 - x0);
  }
  return true;
}

// The worker's run; false when it ends without a result.
bool SmoothRun(FRAGMENT *f) {
  SmoothEdgeState &s = f->smooth;
  const LVRECT P = s.placement, R = s.region;
  if (R.width == 0 || R.height == 0) {
    PostDone(f);
    return false;
  }
  if (!s.source || s.value == 0) return false;
  WA *src = s.source;
  src->AddRef();
  const bool edge = EdgeMode(f), random = (s.flags & SMOOTH_RANDOM) != 0;
  const int d = SmoothWidening(f);
  // The density reduction, limited to a byte (a larger value thins everything away rather
  // than wrapping round to a small reduction).
  const int t = std::clamp(s.value / 10, 0, 255);
  const LVRECT r = Widened(R, d);
  const long long W = r.width, H = r.height, stride = (W + 3) & ~3LL;
  if (AbortSet(f) || W <= 0 || H <= 0 || stride * H > INT_MAX - 64) {
    src->Release();
    return false;
  }
  if ((long long)s.bufHeight * s.bufStride < stride * H) {
    FreeRowBuffer(s.buffer);
    s.buffer = AllocRowBuffer(std::size_t(stride * H));
    s.bufWidth = s.buffer ? int(W) : 0;
    s.bufHeight = s.buffer ? int(H) : 0;
    s.bufStride = s.buffer ? int(stride) : 0;
  }
  if (!s.buffer || AbortSet(f)) {
    src->Release();
    return false;
  }
  bool filled = FillCoverageBuffer(s.buffer, int(stride), r, src, R, P);
  src->Release();
  if (!filled || AbortSet(f)) return false;

  BYTE *buf = s.buffer;
  if (edge && !RecursiveGaussBlur(r.x, r.y, r.x + r.width, r.y + r.height, buf,
                                  reinterpret_cast<const char *>(&s.abort), s.value))
    return false;
  if (AbortSet(f)) return false;
  if (random || !edge) {
    lv_srand(1);
    for (long long y = 0; y < H; ++y) {
      BYTE *row = buf + stride * y;
      for (long long x = 0; x < W; ++x) {
        BYTE &a = row[x];
        if (random && edge) {
          if (a != 0 && a != 255) a = (lv_rand() & 255) <= a ? 255 : 0;
        } else if (random) {
          if (a != 0) a = (t == 0 || (lv_rand() & 255) > t) ? 255 : 0;
        } else {
          a = a == 255 ? BYTE(255 - t) : 0;
        }
      }
      if (AbortSet(f)) return false;
    }
  }

  const LVRECT q = Widened(P, d);
  if (s.result && (s.result->GetW() != q.width || s.result->GetH() != q.height)) Release(s.result);
  if (!s.result) s.result = NewWA(8, q.width, q.height, nullptr);
  if (!s.result || AbortSet(f)) return false;
  if (!CopyBufferToMaskWA(buf, int(stride), r, s.result, POINT{q.x, q.y})) return false;
  PostDone(f);
  return true;
}

DWORD WINAPI EdgeSmoothingWorker(LPVOID arg) {
  try {
    SmoothRun(static_cast<FRAGMENT *>(arg));
  } catch (...) {
    // A raster failure ends the run without a result.
  }
  return 0;
}

// Joins the worker (when there is one) and closes its handle.
bool JoinWorker(FRAGMENT *f) {
  HANDLE h = f->smooth.worker;
  if (!h) return true;
  bool ok = WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(h);
  f->smooth.worker = nullptr;
  return ok;
}

bool WorkerRunning(FRAGMENT *f) {
  HANDLE h = f->smooth.worker;
  if (!h) return false;
  if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return true;
  JoinWorker(f);  // finished: dispose of the handle
  return false;
}

bool StopEdgeSmoothing(FRAGMENT *f) {
  if (!f) return false;
  SetAbort(f, 1);
  return JoinWorker(f);
}

bool StartEdgeSmoothing(FRAGMENT *f) {
  if (!f) return false;
  SmoothEdgeState &s = f->smooth;
  if (f->type == FRGT_EMPTY || s.value == 0) {
    PostDone(f);
    return false;
  }
  if (!WorkerRunning(f) && !s.source) {
    s.moved = 0;
    s.source = GetSourceCoverage(f, &s.placement, &s.region);
    EmptyRegionRule(s.placement, s.region);
  }
  JoinWorker(f);
  SetAbort(f, 0);
  HANDLE h = CreateThread(nullptr, 0, EdgeSmoothingWorker, f, 0, nullptr);
  if (!h) return false;
  s.worker = h;
  return true;
}

}  // namespace

int SmoothWidening(const FRAGMENT *f) {
  if (!EdgeMode(f)) return 0;
  return std::max(0, f->smooth.value / 10);
}

bool WaitEdgeSmoothing(FRAGMENT *f) {
  if (!f) return false;
  return JoinWorker(f);
}

WA *GetSourceCoverage(FRAGMENT *f, LVRECT *P, LVRECT *R) {
  if (!IsValid(f)) return nullptr;
  WA *wa = nullptr;
  try {
    auto shape = [&]() -> WA * {
      LVRECT b;
      if (!GetFragmentBoundRect(f, &b)) return nullptr;
      *P = *R = b;
      return CoverageThroughMask(f, b, FRGC_ADD);
    };
    switch (f->type) {
      case FRGT_RECT:
      case FRGT_ELLIPSE:
      case FRGT_POLYGON:
      case FRGT_LINE:
        wa = shape();
        break;
      case FRGT_COMBINED: {
        LVRECT b;
        if (!GetFragmentBoundRect(f, &b)) return nullptr;
        FRAGMENT *m = GetComplexFrgMask(f);
        if (!m) return nullptr;
        FRGMASKREC *mr = AsMask(m);
        if (mr->wa) {
          *P = b;
          *R = LVRECT{mr->x, mr->y, mr->wa->GetW(), mr->wa->GetH()};
          f->smooth.ownCoverage = (R->x == P->x && R->y == P->y) ? 1 : 0;
          mr->wa->AddRef();
          wa = mr->wa;
        }
        DeleteFragment(m);
        break;
      }
      case FRGT_TEXT: {
        FRAGMENT *c = TextCache(f);
        wa = c ? MaskCoverage(c, P, R) : shape();
        break;
      }
      case FRGT_MASK:
        wa = MaskCoverage(f, P, R);
        break;
      default:
        return nullptr;
    }
  } catch (...) {
    if (wa) wa->Release();
    return nullptr;
  }
  if (wa) EmptyRegionRule(*P, *R);
  return wa;
}

POINT GetSmoothedOrigin(FRAGMENT *f, int widen) {
  POINT p{0, 0};
  if (!IsValid(f)) return p;
  switch (f->type) {
    case FRGT_MASK:
      p = MaskOrigin(f);
      break;
    case FRGT_TEXT:
      if (FRAGMENT *c = TextCache(f)) {
        p = MaskOrigin(c);
        break;
      }
      [[fallthrough]];
    case FRGT_RECT:
    case FRGT_ELLIPSE:
    case FRGT_POLYGON:
    case FRGT_LINE:
    case FRGT_COMBINED: {
      LVRECT b;
      if (GetFragmentBoundRect(f, &b)) p = POINT{b.x, b.y};
      break;
    }
    default:
      break;
  }
  if (widen) {
    int d = SmoothWidening(f);
    p.x -= d;
    p.y -= d;
  }
  return p;
}

// Replaces the core's default: DeleteFragment calls it before freeing a fragment.
bool ResetEdgeSmoothing(FRAGMENT *f) {
  if (!f) return false;
  StopEdgeSmoothing(f);
  SmoothEdgeState &s = f->smooth;
  Release(s.source);
  Release(s.result);
  bool freed = s.buffer != nullptr;
  FreeRowBuffer(s.buffer);
  s.buffer = nullptr;
  s.bufWidth = s.bufHeight = s.bufStride = 0;
  s.ownCoverage = s.moved = 0;
  SetAbort(f, 0);
  s.placement = s.region = LVRECT{0, 0, 0, 0};
  return freed;
}

}  // namespace frg

using namespace frg;

extern "C" {

int SetSmoothEdge(FRAGMENT *f, int value, int flags, HWND window) {
  if (!IsValid(f)) return 0;
  StoreNotify(f, window);
  value = std::max(value, 0);
  SmoothEdgeState &s = f->smooth;
  try {
    if (value == s.value && (flags & 15) == s.flags) {
      if (WorkerRunning(f)) return 1;
      return StartEdgeSmoothing(f) ? 1 : 0;
    }
    StopEdgeSmoothing(f);
    s.value = value;
    s.flags = flags & 15;
    return StartEdgeSmoothing(f) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int GetSmoothEdgeVal(FRAGMENT *f) {
  if (!IsValid(f) || !EdgeMode(f)) return 0;
  return f->smooth.value;
}

int TerminateEdgeSmoothing(FRAGMENT *f) {
  if (!IsValid(f)) return 0;
  return ResetEdgeSmoothing(f) ? 1 : 0;
}

FRAGMENT *GetSmoothMask(FRAGMENT *f) {
  if (!IsValid(f) || f->type == FRGT_EMPTY) return nullptr;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  struct Restore {
    HCURSOR c;
    ~Restore() { SetCursor(c); }
  } restore{old};
  WaitEdgeSmoothing(f);
  SmoothEdgeState &s = f->smooth;
  FRAGMENT *m = nullptr;
  try {
    if (s.value != 0 && s.region.width != 0 && s.region.height != 0) {
      if (!s.result) return nullptr;
      int d = SmoothWidening(f);
      POINT at{s.placement.x - d, s.placement.y - d};
      if (s.moved) at = GetSmoothedOrigin(f, 1);
      m = CreateMaskUsingWA(s.result, at.x, at.y);
    } else if (f->type == FRGT_MASK) {
      ShareFragment(f);
      return f;
    } else {
      if (!s.source) {
        s.source = GetSourceCoverage(f, &s.placement, &s.region);
        if (s.source) EmptyRegionRule(s.placement, s.region);
      }
      if (s.source) m = CreateMaskUsingWA(s.source, s.placement.x, s.placement.y);
    }
  } catch (...) {
    m = nullptr;
  }
  if (m) SetFrgInversion(m, IsFrgInverted(f));
  return m;
}

}  // extern "C"
