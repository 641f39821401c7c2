// Calibrate: every pixel moves by a blend of the colour pairs' corrections, each weighted
// by how close the pixel is to the pair's source colour. The pairs live in the settings.
#include <psclamp.h>
#include <psworkarea.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tune.h"

using plugsupport::Clamped;
using ZkWA2000::WA;

namespace {

// Loads the colour pairs when the tool is created, applies them row by row during a run and writes
// them back when the tool ends. TuneMProcessBegin acquires the row inserter, the output buffer and
// the pixel reader; TuneMPreprocessRow works only with all three, and TuneMProcessEnd gives them
// up through FreeRun. CalibrateData carries everything between these calls, and the pane edits the
// same object, so the pair count is clamped again where it is used.
CalibrateData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<CalibrateData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Each resource is tested and then nulled, so this works on a half-built run and a second call
// does nothing. That lets both a failed begin and the normal end use it.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, CalibrateData *d) {
  std::free(d->rowBuffer);
  d->rowBuffer = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
}

}  // namespace

// Reads "r,g,b" into a COLORREF with red in the low byte: "10,20,30" gives 0x1E140A. Each atoi
// stops at the next comma, and numbers are clamped first, so "300,-5,7" becomes 255, 0, 7 and
// can't spill into a neighbouring byte. Text with fewer than two commas gives black.
COLORREF ParsePairColour(const char *text) {
  if (!text) return 0;
  const char *c1 = std::strchr(text, ',');
  if (!c1 || !c1[1]) return 0;
  const char *c2 = std::strchr(c1 + 1, ',');
  if (!c2) return 0;
  auto num = [](const char *p) { return Clamped(std::atoi(p), 0, 255); };
  return COLORREF(num(text) | num(c1 + 1) << 8 | num(c2 + 1) << 16);
}

extern "C" {

LVEXPORT int TuneMHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 2000); }

LVEXPORT int TuneMInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CalibrateData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // the pair arrays hold 256; the pane never makes more than 254
  d->count = plugsupport::GetProfileIntClamped(s, "TuneM", "NumColors", 2, 1, 254);
  for (int i = 0; i < d->count; ++i) {
    char key[16], text[64];
    std::snprintf(key, sizeof key, "Src%d", i);
    LVGetProfileString(s, "TuneM", key, "", text, sizeof text);
    d->source[i] = ParsePairColour(text);
    std::snprintf(key, sizeof key, "Dst%d", i);
    LVGetProfileString(s, "TuneM", key, "", text, sizeof text);
    d->target[i] = ParsePairColour(text);
  }
  // 111 is the pane's source well, so the pane has a valid well to ask for its colour before the
  // user picks one.
  d->editedWell = 111;
  return 0;
}

LVEXPORT int TuneMTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  CalibrateData *d = Data(s, t);
  if (!d) return 0;
  const int count = Clamped(d->count, 1, 254);
  // Pairs above the count may stay in the settings from an earlier, longer list; TuneMInit stops
  // at NumColors and doesn't read them.
  LVWriteProfileInt(s, "TuneM", "NumColors", count);
  for (int i = 0; i < count; ++i) {
    char key[16], text[48];
    for (int k = 0; k < 2; ++k) {
      const COLORREF c = k ? d->target[i] : d->source[i];
      std::snprintf(key, sizeof key, k ? "Dst%d" : "Src%d", i);
      std::snprintf(text, sizeof text, "%d,%d,%d", GetRValue(c), GetGValue(c), GetBValue(c));
      LVWriteProfileString(s, "TuneM", key, text);
    }
  }
  return 0;
}

LVEXPORT int TuneMGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  CalibrateData *d = Data(s, t);
  if (!d || id != 55 || !value) return 0;
  LVTOOLINSTANCE *dt = *static_cast<LVTOOLINSTANCE **>(value);
  if (!dt) return LVE_NOTOOL;
  // The copy writes straight into the other instance's CalibrateData, so both must be the same
  // kind of tool.
  if (LVGetToolID(s, dt) != LVGetToolID(s, t)) return LVE_BADARG;
  CalibrateData *o = Data(s, dt);
  o->count = d->count;
  std::memcpy(o->source, d->source, sizeof d->source);
  std::memcpy(o->target, d->target, sizeof d->target);
  return 0;
}

LVEXPORT int TuneMProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  CalibrateData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  WA *src = nullptr;
  LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src);
  if (!src) return 114;
  d->is48 = src->GetType() == 64;
  // The fragment is fetched only to learn that there is an output area; its contents aren't used.
  FRAGMENT *frg = nullptr;
  if (int e = LVGetOutFrg(s, t, &frg)) {
    src->Release();
    return e;
  }
  if (!frg) {
    src->Release();
    return 114;
  }
  DeleteFragment(frg);
  if (int e = LVGetOutRectE(s, t, &d->outRect)) {
    src->Release();
    return e;
  }
  d->runCount = Clamped(d->count, 0, 254);  // a count from a script never reads past the pairs
  int width = 0;
  // From here on a failure must undo whatever the run has acquired so far, as well as release the
  // source.
  auto fail = [&](int code) {
    FreeRun(s, t, d);
    src->Release();
    return code;
  };
  d->inserter = LVInitInsertProcessedRow(s, t, &width, 0);
  if (!d->inserter) return fail(114);
  // Eight bytes a pixel fit the 48-bit output; 24-bit output uses four. The extra pixel keeps the
  // request above zero bytes.
  d->rowBuffer = static_cast<BYTE *>(std::calloc(size_t(std::max(width, d->outRect.width)) + 1, 8));
  if (!d->rowBuffer) return fail(114);
  d->px = plugsupport::NewWAPIX(src, 0);
  if (!d->px) return fail(LVE_MEMORY);
  src->Release();
  return 0;
}

LVEXPORT int TuneMPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  CalibrateData *d = Data(s, t);
  if (!d || !d->px || !d->rowBuffer || !d->inserter) return 0;
  const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
  if (!row) return LVE_MEMORY;
  const int n = d->runCount;
  for (int i = 0; i < d->outRect.width; ++i) {
    const int x = d->outRect.x + i;
    int c[3];  // red, green, blue
    if (d->is48) {
      const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
      c[0] = p[2], c[1] = p[1], c[2] = p[0];
    } else {
      const BYTE *p = row + 3 * size_t(x);
      c[0] = p[2], c[1] = p[1], c[2] = p[0];
    }
    // Pair colours are 8-bit, so a 16-bit sample is compared by its high byte: 0x8034 counts as
    // 0x80.
    const int shift = d->is48 ? 8 : 0;
    // The tiny starting weight keeps the division below valid when there are no pairs; the pixel
    // then stays as it was.
    double W = d->is48 ? 0.00001 : 0.0000001, sum[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
      const COLORREF sc = d->source[k], tc = d->target[k];
      const int s3[3] = {GetRValue(sc), GetGValue(sc), GetBValue(sc)};
      const int t3[3] = {GetRValue(tc), GetGValue(tc), GetBValue(tc)};
      // Starting at 1 gives an exact match the weight 1 instead of a division by zero. With a
      // second pair 3 steps away in one channel the weights are 1 and 1/10; if the first asks for
      // +20 and the second for 0, the pixel moves by 20 / 1.1, cut to 18.
      double dist = 1;
      for (int j = 0; j < 3; ++j) {
        const double dd = (c[j] >> shift) - s3[j];
        dist += dd * dd;
      }
      const double w = 1 / dist;
      for (int j = 0; j < 3; ++j) sum[j] += w * (t3[j] - s3[j]) * (d->is48 ? 256 : 1);
      W += w;
    }
    int out[3];
    for (int j = 0; j < 3; ++j)
      out[j] = int(Clamped<double>(c[j] + std::trunc(sum[j] / W), 0, d->is48 ? 65535 : 255));
    // Output pixels hold red in the lowest bits, the reverse of the blue-first source rows, and
    // are padded to 8 or 4 bytes.
    if (d->is48)
      reinterpret_cast<ULONGLONG *>(d->rowBuffer)[i] =
          ULONGLONG(out[0]) | ULONGLONG(out[1]) << 16 | ULONGLONG(out[2]) << 32;
    else
      reinterpret_cast<DWORD *>(d->rowBuffer)[i] = DWORD(out[0]) | DWORD(out[1]) << 8 | DWORD(out[2]) << 16;
  }
  return LVInsertProcessedRow(s, t, y, d->rowBuffer, d->inserter);
}

LVEXPORT int TuneMProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (CalibrateData *d = Data(s, t)) FreeRun(s, t, d);
  return 0;
}

}  // extern "C"
