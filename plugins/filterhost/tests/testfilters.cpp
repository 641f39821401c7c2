// Filters for the host's tests (not shipped): an invert through tile requests, one asking
// rates and masks, one answering a chosen result at a chosen selector, one with a
// cancellable "dialog", one calling every callback suite. Each writes a trace that the tests
// read through TfLog; TfSet steers them.
#include <pifilter.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::string g_log;
std::map<std::string, long> g_set;
std::vector<uint8_t> g_in, g_mask;

long Get(const char *key, long def = 0) {
  auto it = g_set.find(key);
  return it == g_set.end() ? def : it->second;
}

void Log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *fmt, ...) {
  char b[512];
  va_list a;
  va_start(a, fmt);
  vsnprintf(b, sizeof b, fmt, a);
  va_end(a);
  g_log += b;
  g_log += '\n';
}

// the tile of the filter rectangle the invert works on; false after the last
bool NextTile(PIFilterRecord *r, int index) {
  const int th = int(Get("tile", 64));
  const PIRect f = r->filterRect;
  const int cols = (f.right - f.left + th - 1) / th;
  const int rows = (f.bottom - f.top + th - 1) / th;
  if (cols <= 0 || rows <= 0 || index >= cols * rows) {
    r->inRect = r->outRect = r->maskRect = PIRect{};
    return false;
  }
  const int ty = index / cols, tx = index % cols;
  PIRect t;
  t.top = int16_t(f.top + ty * th);
  t.left = int16_t(f.left + tx * th);
  t.bottom = int16_t(std::min<int>(f.bottom, t.top + th));
  t.right = int16_t(std::min<int>(f.right, t.left + th));
  r->inRect = r->outRect = t;
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = int16_t(r->planes - 1);
  return true;
}

int g_tile = 0;

void Invert(int16_t selector, PIFilterRecord *r, intptr_t *, int16_t *result) {
  switch (selector) {
    case filterSelectorStart:
      g_tile = 0;
      NextTile(r, 0);
      break;
    case filterSelectorContinue: {
      const int w = r->outRect.right - r->outRect.left, h = r->outRect.bottom - r->outRect.top;
      const int planes = r->outHiPlane - r->outLoPlane + 1, bytes = r->depth / 8;
      // the colour planes are inverted; transparency (the plane after the layer planes) is kept
      const int colour = r->inLayerPlanes ? r->inLayerPlanes : r->inNonLayerPlanes;
      for (int y = 0; y < h; ++y) {
        const uint8_t *in = static_cast<uint8_t *>(r->inData) + y * r->inRowBytes;
        uint8_t *out = static_cast<uint8_t *>(r->outData) + y * r->outRowBytes;
        for (int x = 0; x < w; ++x)
          for (int p = 0; p < planes; ++p) {
            const size_t at = (size_t(x) * planes + p) * bytes;
            if (bytes == 1) {
              out[at] = p < colour ? uint8_t(255 - in[at]) : in[at];
            } else {
              uint16_t v;
              memcpy(&v, in + at, 2);
              if (p < colour) v = uint16_t(65535 - v);
              memcpy(out + at, &v, 2);
            }
          }
      }
      if (r->progressProc) r->progressProc(g_tile + 1, 1000);
      NextTile(r, ++g_tile);
      break;
    }
    default: break;
  }
  (void)result;
}

}  // namespace

extern "C" {

LVEXPORT void TfSet(const char *key, long value) { g_set[key] = value; }
LVEXPORT void TfReset() {
  g_set.clear();
  g_log.clear();
  g_in.clear();
  g_mask.clear();
}
LVEXPORT const char *TfLog() { return g_log.c_str(); }
LVEXPORT const uint8_t *TfData(int which, size_t *size) {
  const std::vector<uint8_t> &v = which ? g_mask : g_in;
  *size = v.size();
  return v.data();
}

LVEXPORT void InvertMain(int16_t selector, void *block, intptr_t *data, int16_t *result) {
  if (selector == filterSelectorAbout) {
    auto *about = static_cast<PIAboutRecord *>(block);
    Log("about %ld", long(static_cast<PIPlatformData *>(about->platformData)->hwnd != 0));
    *result = int16_t(Get("about_result"));
    return;
  }
  auto *r = static_cast<PIFilterRecord *>(block);
  Log("invert %d case %d planes %d mode %d", selector, r->filterCase, r->planes, r->imageMode);
  Invert(selector, r, data, result);
}

// Answers `code` at selector `at`; logs the selectors and the parameters handle it saw.
LVEXPORT void ResultsMain(int16_t selector, void *block, intptr_t *data, int16_t *result) {
  auto *r = static_cast<PIFilterRecord *>(block);
  Log("sel %d", selector);
  if (selector == filterSelectorStart) {
    if (Get("empty_start")) {
      r->inRect = r->outRect = r->maskRect = PIRect{};
    } else {
      // the same input rectangle twice, then done
      r->inRect = PIRect{0, 0, 2, 2};
      r->inHiPlane = 0;
      r->outRect = PIRect{};
    }
  }
  if (selector == filterSelectorPrepare) *data = 0;
  if (selector == filterSelectorContinue) {
    // a second continue sees the mark when the same request was not served again
    uint8_t *in = static_cast<uint8_t *>(r->inData);
    Log("in %d", in ? in[0] : -1);
    if (in) in[0] = 0xAB;
    if (++*data >= 2) r->inRect = PIRect{};
  }
  if (selector == filterSelectorParameters && Get("error_string")) {
    const char *s = "no luck";
    r->errorString[0] = uint8_t(strlen(s));
    memcpy(r->errorString + 1, s, strlen(s));
  }
  if (selector == Get("at", -1)) *result = int16_t(Get("code"));
}

// Asks the input at rate 2.0 and the mask at rate `maskrate`, over the top-left quarter of
// the image, and keeps what it was given.
LVEXPORT void RatesMain(int16_t selector, void *block, intptr_t *, int16_t *) {
  auto *r = static_cast<PIFilterRecord *>(block);
  if (selector == filterSelectorStart) {
    const PIRect q{0, 0, int16_t(r->imageSize.v / 2), int16_t(r->imageSize.h / 2)};
    r->inRect = q;
    r->inLoPlane = 0, r->inHiPlane = int16_t(r->planes - 1);
    r->inputRate = int32_t(Get("rate", 2 << 16));
    r->maskRect = q;
    r->maskRate = int32_t(Get("maskrate", 2 << 16));
    r->outRect = PIRect{};
    Log("mask %d", r->haveMask);
  } else if (selector == filterSelectorContinue) {
    const size_t n = size_t(r->inRowBytes) * size_t(r->inRect.bottom - r->inRect.top);
    g_in.assign(static_cast<uint8_t *>(r->inData), static_cast<uint8_t *>(r->inData) + n);
    if (r->maskData) {
      const size_t m = size_t(r->maskRowBytes) * size_t(r->maskRect.bottom - r->maskRect.top);
      g_mask.assign(static_cast<uint8_t *>(r->maskData), static_cast<uint8_t *>(r->maskData) + m);
    }
    Log("got %d %d", r->inRowBytes, r->maskData ? 1 : 0);
    r->inRect = r->maskRect = PIRect{};
  }
}

// Selector 1 stands for a dialog: "cancel" answers the user's cancel; otherwise it makes
// (or keeps) a parameters handle holding a counter of dialogs shown.
LVEXPORT void DialogMain(int16_t selector, void *block, intptr_t *, int16_t *result) {
  auto *r = static_cast<PIFilterRecord *>(block);
  if (selector == filterSelectorParameters) {
    Log("dialog");
    if (Get("cancel")) {
      *result = piUserCanceled;
      return;
    }
    if (!r->parameters) r->parameters = r->handleProcs->newHandle(4);
    auto *n = static_cast<int32_t *>(r->handleProcs->lock(r->parameters, 0));
    if (n) ++*n;
  }
  if (selector == filterSelectorStart) {
    auto *n = static_cast<int32_t *>(r->handleProcs->lock(r->parameters, 0));
    Log("start %d", n ? *n : -1);
    r->inRect = r->outRect = r->maskRect = PIRect{};
  }
}

// Calls each suite and logs what it answered.
LVEXPORT void SuitesMain(int16_t selector, void *block, intptr_t *, int16_t *) {
  auto *r = static_cast<PIFilterRecord *>(block);
  if (selector != filterSelectorStart) return;
  PIBufferID b = nullptr;
  const int e = r->bufferProcs->allocate(1000, &b);
  const uint8_t *p = static_cast<uint8_t *>(r->bufferProcs->lock(b, 0));
  int zero = 1;
  for (int i = 0; i < 2000; ++i) zero &= p[i] == 0;
  r->bufferProcs->unlock(b);
  r->bufferProcs->free(b);
  Log("buffer %d %d %d", e, zero, r->bufferProcs->space() > 0);
  PIBufferID huge = reinterpret_cast<PIBufferID>(1);
  const int hugeResult = r->bufferProcs->allocate(0x7fffffff, &huge);
  Log("hugebuffer %d %p", hugeResult, huge);
  PIHandle h = r->handleProcs->newHandle(10);
  const int setOk = r->handleProcs->setSize(h, 100);
  const uint8_t *d = static_cast<uint8_t *>(r->handleProcs->lock(h, 0));
  int z = 1;
  for (int i = 0; i < 100; ++i) z &= d[i] == 0;
  Log("handle %d %d %d", setOk, r->handleProcs->getSize(h), z);
  r->handleProcs->dispose(h);
  // a handle the host did not make, and one it freed
  struct {
    void *p;
    char tag[4];
  } forged = {&forged, {'O', 'T', 'O', 'F'}};
  Log("foreign %d %d %p", r->handleProcs->setSize(reinterpret_cast<PIHandle>(&forged), 8),
      r->handleProcs->getSize(reinterpret_cast<PIHandle>(&forged)), r->handleProcs->lock(h, 0));
  intptr_t v = 0;
  const PIType bim = PI_FOURCC('8', 'B', 'I', 'M');
  for (const char *k : {"bndH", "clpa", "grmj", "grmn", "intp", "mode", "nuch", "nupa", "titl", "zzzz"}) {
    v = 12345;
    const int res = r->propertyProcs->getProperty(bim, PI_FOURCC(k[0], k[1], k[2], k[3]), 0, &v, nullptr);
    Log("prop %s %d %ld", k, res, long(v));
  }
  Log("foreignprop %d", r->propertyProcs->getProperty(PI_FOURCC('A', 'C', 'M', 'E'), PI_FOURCC('m', 'o', 'd', 'e'), 0, &v, nullptr));
  Log("setprop %d %d", r->propertyProcs->setProperty(bim, PI_FOURCC('c', 'a', 'p', 't'), 0, 0, nullptr),
      r->propertyProcs->setProperty(bim, PI_FOURCC('m', 'o', 'd', 'e'), 0, 0, nullptr));
  for (int space : {0, 4, 2}) {
    PIColorServicesInfo c = {};
    c.infoSize = sizeof c;
    c.selector = 3;
    c.resultSpace = int16_t(space);
    c.selectorParameter.specialColorID = 1;
    for (auto &k : c.colorComponents) k = -7;
    const int res = r->colorServices(&c);
    Log("colour %d %d %d %d %d", res, c.colorComponents[0], c.colorComponents[1], c.colorComponents[2],
        c.colorComponents[3]);
  }
  PIColorServicesInfo bad = {};
  bad.selector = 9;
  Log("colourbad %d %d", r->colorServices(&bad), r->colorServices(nullptr));
  Log("colours %d %d %d / %d %d %d", r->background.red, r->background.green, r->background.blue, r->foreground.red,
      r->foreground.green, r->foreground.blue);
  r->progressProc(1, 2);
  r->progressProc(2, 2);
  Log("abort %d", r->abortProc());
  r->inRect = PIRect{0, 0, 1, 1};
  r->inHiPlane = 0;
  const int advanced = r->advanceState();
  Log("advance %d %d", advanced, r->inData != nullptr);
  r->inRect = r->outRect = r->maskRect = PIRect{};
  // the colour picker, when asked for: the user's choice in the answer's space
  if (Get("pick")) {
    PIColorServicesInfo c = {};
    c.infoSize = sizeof c;
    c.selector = 0;
    c.resultSpace = int16_t(Get("pickspace"));
    const int res = r->colorServices(&c);
    Log("pick %d %d %d %d", res, c.colorComponents[0], c.colorComponents[1], c.colorComponents[2]);
  }
  // pixels shown in the window given, at row 5, column 7: 2 x 2 pixels of the mode asked for,
  // planar, the right column masked half when a mask is asked for
  if (const long w = Get("display")) {
    static const uint8_t planes8[12] = {10, 20, 30, 40, 100, 110, 120, 130, 200, 210, 220, 230};
    uint16_t planes16[12];
    for (int i = 0; i < 12; ++i) planes16[i] = uint16_t(planes8[i] * 256 + 77);
    const long mode = Get("displaymode", 3);
    const bool wide = mode == 10 || mode == 11;
    uint8_t maskBytes[4] = {255, 0, 255, 0};
    PIPixelMask mask = {nullptr, maskBytes, 2, 1, 0};
    PIPixelMap m = {};
    m.version = Get("displaymask") ? 1 : 0;
    m.bounds = PIVRect{0, 0, 2, 2};
    m.imageMode = int32_t(mode);
    m.colBytes = wide ? 2 : 1;
    m.rowBytes = 2 * m.colBytes;
    m.planeBytes = 4 * m.colBytes;
    m.baseAddr = wide ? static_cast<void *>(planes16) : const_cast<uint8_t *>(planes8);
    m.masks = m.version ? &mask : nullptr;
    const PIVRect src = {0, 0, 2, 2};
    HWND window = reinterpret_cast<HWND>(w);
    HDC dc = GetDC(window);
    Log("display %d", r->displayPixels(&m, &src, 5, 7, dc));
    ReleaseDC(window, dc);
  }
}

}  // extern "C"
