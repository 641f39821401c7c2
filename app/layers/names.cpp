// Blend mode names, name helpers, filled images.
#include "layernames.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fraglib.h>

#include "pixelhelp.h"

namespace {

// Translates between blend mode names and codes, picks numbers and suffixes out of layer names,
// converts colour records and fills images with one colour. The name functions share one map,
// built on first use and read and written under this lock. NewFilledImage reports progress and
// errors through the program object set by SetLayersProgram, and works silently when none is set.
std::mutex g_namesLock;
std::map<std::string, int> *g_names = nullptr;  // text to code, made on first use

// The caller must hold g_namesLock; taking it here as well would deadlock, as std::mutex is not
// recursive. Filling again just writes the same entries.
void FillNames() {
  static const struct {
    const char *text;
    int code;
  } table[] = {{"Normal", 0},       {"Dissolve", 9},    {"Multiply", 7},    {"Screen", 8},     {"Overlay", 10},
               {"Soft Light", 12},  {"Hard Light", 11}, {"Color Dodge", 15}, {"Color Burn", 16}, {"Darken", 1},
               {"Lighten", 2},      {"Difference", 13}, {"Exclusion", 14},  {"Hue", 3},        {"Saturation", 4},
               {"Color", 5},        {"Luminosity", 6},  {"Add", 17},        {"Subtract", 18}};
  if (!g_names) g_names = new std::map<std::string, int>;
  for (auto &e : table) (*g_names)[e.text] = e.code;
}

LayersProgram *g_program = nullptr;

}  // namespace

void InitBlendModeNames() {
  std::lock_guard<std::mutex> lock(g_namesLock);
  FillNames();
}

CString GetBlendModeName(int mode) {
  std::lock_guard<std::mutex> lock(g_namesLock);
  if (!g_names || g_names->empty()) FillNames();
  // The map is keyed by text, so finding a code means walking it; an unknown code gives an empty
  // string.
  for (auto &e : *g_names)
    if (e.second == mode) return CString(e.first.c_str());
  return CString("");
}

// Null and unknown names give 0, which is also the code of "Normal", so the caller cannot tell
// them apart.
int GetBlendModeByName(const char *name) {
  std::lock_guard<std::mutex> lock(g_namesLock);
  if (!g_names || g_names->empty()) FillNames();
  if (!name) return 0;
  auto it = g_names->find(name);
  return it == g_names->end() ? 0 : it->second;
}

// Reads the digits after position blank to the end of the text: "Layer 12" with blank 5 gives 12
// and length 2. An empty rest or any other character gives -1 and length 0. blank must lie inside
// the text, since only negative values are refused.
int ParseNameNumber(const char *name, int blank, int *length) {
  if (length) *length = 0;
  if (!name || blank < 0) return -1;
  const char *p = name + blank + 1;
  int n = int(std::strlen(p));
  if (length) *length = n;
  if (n == 0) {
    if (length) *length = 0;
    return -1;
  }
  long long v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') {
      if (length) *length = 0;
      return -1;
    }
    v = v * 10 + (p[i] - '0');
    // Holding the value at the int maximum after each digit also keeps v from overflowing on very
    // long numbers.
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return int(v);
}

// Gives the last place where suffix occurs, even if more text follows it: " copy" in "a copy copy"
// gives 6.
int FindNameSuffix(const char *name, const char *suffix) {
  if (!name || !suffix || !*suffix) return -1;
  int last = -1;
  for (const char *p = std::strstr(name, suffix); p; p = std::strstr(p + 1, suffix)) last = int(p - name);
  return last;
}

COLORREF ColorRecordToRGB(int space, const WORD c[4]) {
  if (space == 1) {
    int r = 0, g = 0, b = 0;
    // Words are first cut to whole degrees and percents, then scaled: a hue of 21845 gives 120 and
    // then 512, a saturation of 32768 gives 50 and then 128. A full value reaches 256, hence the
    // cap at 255 in the call.
    int h = (c[0] / 182) * 1536 / 360, s = (c[1] / 655) * 256 / 100, v = (c[2] / 655) * 256 / 100;
    HsvToRgb(h, s, v > 255 ? 255 : v, &r, &g, &b);
    auto cap = [](int x) { return BYTE(x < 0 ? 0 : x > 255 ? 255 : x); };
    return RGB(cap(r), cap(g), cap(b));
  }
  if (space == 7) return RGB(0, 0, 0);
  return RGB(c[0] >> 8, c[1] >> 8, c[2] >> 8);
}

void SetLayersProgram(LayersProgram *p) { g_program = p; }
LayersProgram *GetLayersProgram() { return g_program; }

void FillWA(ZkWA2000::WA *wa, unsigned a, unsigned b, unsigned c) {
  if (!wa) return;
  int type = wa->GetType(), w = wa->GetW(), h = wa->GetH();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    switch (type) {
      case 1: {
        int full = w / 8, rest = w % 8;
        std::memset(row, a ? 0xFF : 0, size_t(full));
        if (rest) {
          // Only the leftover pixels in the high bits are touched: a width of 13 fills one byte
          // and uses mask 0xF8 on the next, keeping its low three bits.
          BYTE mask = BYTE(0xFF << (8 - rest));
          row[full] = BYTE(a ? (row[full] | mask) : (row[full] & ~mask));
        }
        break;
      }
      case 2: {
        // Times 17 repeats the low four bits in both halves of the byte: 10 becomes 0xAA, two
        // pixels at once. An odd last pixel takes just the high half.
        BYTE v = BYTE((a & 15) * 17);
        std::memset(row, v, size_t(w / 2));
        if (w & 1) row[w / 2] = BYTE((row[w / 2] & 0x0F) | (v & 0xF0));
        break;
      }
      case 4:
      case 8: std::memset(row, BYTE(a), size_t(w)); break;
      case 16:
        // Samples are stored in the order c, b, a, so a red, green, blue call gives blue first in
        // memory.
        for (int x = 0; x < w; ++x) row[x * 3] = BYTE(c), row[x * 3 + 1] = BYTE(b), row[x * 3 + 2] = BYTE(a);
        break;
      case 32:
        // Each sample is two bytes, low byte first, with the value in the high one: 128 is stored
        // as 0x8000.
        for (int x = 0; x < w; ++x) row[x * 2] = 0, row[x * 2 + 1] = BYTE(a);
        break;
      default:
        for (int x = 0; x < w; ++x) {
          BYTE v[3] = {BYTE(c), BYTE(b), BYTE(a)};
          for (int k = 0; k < 3; ++k) row[x * 6 + k * 2] = 0, row[x * 6 + k * 2 + 1] = v[k];
        }
    }
  }
}

// Returns 0 with the image in *out, which the caller then owns; otherwise *out is null and the
// result is 16 for a failure or 1 when Progress asked to stop.
int NewFilledImage(ZkWA2000::WA **out, int width, int height, BYTE r, BYTE g, BYTE b) {
  if (!out) return 16;
  *out = nullptr;
  LayersProgram *prog = g_program;
  ZkWA2000::WA *wa = NewWA(16, width, height, nullptr);
  if (!wa) {
    if (prog) prog->RecordError(16, "Fillwa", 57);
    return 16;
  }
  int dx = 96, dy = 96;
  if (prog) prog->DisplayPixelsPerInch(&dx, &dy);
  wa->SetXRes(dx);
  wa->SetYRes(dy);
  if (prog) prog->OpenProgress("Creating new image...");
  int code = 0, line = 0;
  try {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < height; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      if (!row) {
        code = 16, line = 80;
        break;
      }
      for (int x = 0; x < width; ++x) row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = r;
      // Progress is told on every second row, counted in pairs: with height 100, row 99 reports 50
      // of 50.
      if ((y & 1) && prog && !prog->Progress((y + 1) / 2, height / 2)) {
        code = 1, line = 96;
        break;
      }
    }
  } catch (...) {
    code = 16, line = 80;
  }
  // Success, stop and exception all meet here, so the opened progress is closed before an error is
  // recorded.
  if (prog) prog->CloseProgress();
  if (code) {
    wa->Release();
    if (prog) prog->RecordError(code, "Fillwa", line);
    return code;
  }
  *out = wa;
  return 0;
}
