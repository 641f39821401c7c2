// Named halftone rasters: loading from and storing into a settings file, the screen they
// give on a device, and their editor.
#include "ditherint.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

// Keeps halftone rasters behind handles that callers load from a settings file, query and give
// back. RasterLoad parses the three stored settings, or fills in defaults, and registers the
// object in one process-wide set; the lookups test a handle against that set before touching its
// data. RasterStore ends the life of a handle: it takes it out of the set, writes the settings
// back if asked, and deletes the object. g_lock guards the set alone, so a pointer from RasterOf
// holds only until its raster is stored.
struct DitherRaster {
  dither::RasterData data;
};

namespace dither {
namespace {

std::mutex g_lock;
std::unordered_set<DitherRaster *> &Live() {
  // Allocated once and not destroyed, so the set is still usable while static objects are torn
  // down at exit. Callers hold g_lock.
  static auto *s = new std::unordered_set<DitherRaster *>;
  return *s;
}

// Passed as the default of GetPrivateProfileStringA, so a missing key can be told from an empty
// value.
constexpr char kAbsent[] = "\x01";

// A whole decimal number, nothing else; false when the text is not one or leaves [lo, hi].
bool ParseInt(const char *s, int lo, int hi, int &out) {
  if (!*s) return false;
  char *end;
  // strtol sets errno on overflow but does not clear it on success.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (*end || errno || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// Tenths of a degree, chosen by the last letter of the name: C gives 15.0, M 75.0, Y 0 and other
// endings 45.0.
int DefaultAngle(const char *name) {
  const size_t n = std::strlen(name);
  switch (n ? name[n - 1] : 0) {
    case 'C': case 'c': return 150;
    case 'M': case 'm': return 750;
    case 'Y': case 'y': return 0;
    default: return 450;
  }
}

HRASTER Register(DitherRaster *r) {
  std::lock_guard<std::mutex> g(g_lock);
  Live().insert(r);
  return r;
}

}  // namespace

bool IsLiveRaster(HRASTER r) {
  std::lock_guard<std::mutex> g(g_lock);
  return r && Live().count(r);
}
const RasterData *RasterOf(HRASTER r) { return IsLiveRaster(r) ? &r->data : nullptr; }
RasterData *MutableRasterOf(HRASTER r) { return IsLiveRaster(r) ? &r->data : nullptr; }

HINSTANCE Module() { return LvThisModule(); }

}  // namespace dither

using namespace dither;

extern "C" {

HRASTER RasterLoad(const char *path, const char *name) {
  if (!path || !*path || !name || !*name) return nullptr;
  char cell[32], angle[32], matrix[600];
  GetPrivateProfileStringA(name, "CellSize", kAbsent, cell, sizeof cell, path);
  GetPrivateProfileStringA(name, "Angle", kAbsent, angle, sizeof angle, path);
  GetPrivateProfileStringA(name, "Matrix", kAbsent, matrix, sizeof matrix, path);
  const int absent = !std::strcmp(cell, kAbsent) + !std::strcmp(angle, kAbsent) + !std::strcmp(matrix, kAbsent);
  auto *r = new (std::nothrow) DitherRaster;
  if (!r) return nullptr;
  RasterData &d = r->data;
  if (absent == 3) {  // never stored: the default raster of this name
    d.angle = DefaultAngle(name);
    DefaultCustomMatrix(d);
    return Register(r);
  }
  // A section with one or two of the keys missing is refused, not completed from defaults.
  bool ok = absent == 0 && ParseInt(cell, 2, 64, d.cellSize) && ParseInt(angle, 0, 1799, d.angle);
  const size_t len = ok ? std::strlen(matrix) : 0;
  // The side follows from the length: 128 digits stop at n = 8, while 130 run on to n = 9, which
  // needs 162, and are refused.
  int n = 2;
  while (n < 16 && size_t(2 * n * n) < len) ++n;
  ok = ok && len == size_t(2 * n * n);
  for (int i = 0; ok && i < n * n; ++i) {
    char hex[3] = {matrix[2 * i], matrix[2 * i + 1], 0};
    char *end;
    const long v = std::strtol(hex, &end, 16);
    // strtol would accept a leading blank or sign, hence the separate test of the first digit.
    ok = *end == 0 && std::isxdigit((unsigned char)hex[0]) && v < n * n;
    d.matrix[i] = uint8_t(v);
  }
  if (!ok) {
    delete r;
    return nullptr;
  }
  d.matrixSize = n;
  return Register(r);
}

int RasterStore(HRASTER *raster, int store, const char *path, const char *name) {
  if (!raster) return 0;
  DitherRaster *r = *raster;
  *raster = nullptr;
  if (!r) return store ? 0 : 1;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Erased before the delete, so a handle that was already given back returns 0 here.
    if (!Live().erase(r)) return 0;
  }
  int ok = 1;
  if (store) {
    ok = path && *path && name && *name;
    if (ok) {
      const RasterData &d = r->data;
      std::string hex;
      char b[8];
      for (int i = 0; i < d.matrixSize * d.matrixSize; ++i) std::snprintf(b, sizeof b, "%02X", d.matrix[i]), hex += b;
      std::snprintf(b, sizeof b, "%d", d.cellSize);
      ok = WritePrivateProfileStringA(name, "CellSize", b, path) != 0;
      std::snprintf(b, sizeof b, "%d", d.angle);
      ok = ok && WritePrivateProfileStringA(name, "Angle", b, path) != 0;
      ok = ok && WritePrivateProfileStringA(name, "Matrix", hex.c_str(), path) != 0;
    }
  }
  delete r;
  return ok;
}

// One screen line a cell: 600 dpi with a cell of 8 pixels gives 75 lines an inch. A null device
// context leaves the resolution at 0 and fails.
int RasterGetScreen(HRASTER raster, HDC dc, double *angle, double *linesPerInch) {
  const RasterData *d = RasterOf(raster);
  if (!d || !angle || !linesPerInch) return 0;
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dpi <= 0) return 0;
  *angle = d->angle / 10.0;
  *linesPerInch = double(dpi) / d->cellSize;
  return 1;
}

}  // extern "C"
