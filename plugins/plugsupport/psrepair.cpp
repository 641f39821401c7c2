// The photo-repair modules' shared plane routines, row buffers and tool-shell steps.
#include "psrepair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plugsupport::repair {

// Each source byte becomes a square of factor x factor bytes, so dst needs srcH * factor rows of
// at least srcW * factor bytes.
void ExpandBlocks(BYTE *dst, const BYTE *src, int srcW, int srcH, int stride, int factor) {
  if (srcW <= 0 || srcH <= 0 || factor <= 0) return;
  for (int y = 0; y < srcH; ++y)
    for (int x = 0; x < srcW; ++x) {
      const BYTE v = src[size_t(y) * srcW + x];
      for (int k = 0; k < factor; ++k) {
        // With factor 4, the source pixel x = 2, y = 1 starts at column 8 and fills rows 4 to 7.
        BYTE *p = dst + (ptrdiff_t(y) * factor + k) * stride + ptrdiff_t(x) * factor;
        memset(p, v, size_t(factor));
      }
    }
}

// Values from lower to upper, both included, stay as they are.
void SnapToExtremes(BYTE *run, int count, int lower, int upper) {
  for (int i = 0; i < count; ++i) {
    const int v = run[i];
    if (v > upper) run[i] = 255;
    else if (v < lower) run[i] = 0;
  }
}

// For 8-bit input the hue runs from 0 to 239, 40 steps for each sixth of the circle, and the value
// is the largest component.
void RgbToHsv240(int red, int green, int blue, int *hue, int *saturation, int *value) {
  int mx = red, mn = red;
  if (green > mx) mx = green;
  if (blue > mx) mx = blue;
  if (green < mn) mn = green;
  if (blue < mn) mn = blue;
  *value = mx;
  // A colour with a component of 0 reaches 256, one more than a BYTE can hold. Black is kept from
  // dividing by zero.
  const int s = mx ? (mx - mn) * 256 / mx : 0;
  *saturation = s;
  // Greys leave here, because d would be 0 in the divisions below.
  if (s == 0) {
    *hue = 0;
    return;
  }
  const int d = mx - mn;
  // For 255, 128, 0 these give cR = 0, cG = 19 and cB = 40, so the hue is 40 - 19 = 21.
  const int cR = (mx - red) * 40 / d, cG = (mx - green) * 40 / d, cB = (mx - blue) * 40 / d;
  int h;
  if (red == mx) h = cB - cG;
  else if (green == mx) h = cR - cB + 80;
  else h = cG - cR + 160;
  // Only reds that lean towards blue come out negative; they wrap to the top of the circle.
  if (h < 0) h += 240;
  *hue = h;
}

// The plane has no row padding. Its outermost pixels keep their values, and the whole plane stays
// unchanged when it is too small or the scratch memory can't be had.
void BoxBlur3x3(BYTE *plane, int width, int height) {
  if (width < 3 || height < 3) return;
  const size_t n = size_t(width) * size_t(height);
  BYTE *scratch = static_cast<BYTE *>(malloc(n));
  if (!scratch) return;
  memcpy(scratch, plane, n);
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      int sum = 0;
      for (int j = -1; j <= 1; ++j) {
        const BYTE *r = plane + size_t(y + j) * width + x;
        sum += r[-1] + r[0] + r[1];
      }
      // The mean goes to the scratch copy so that later sums still read unblurred neighbours.
      scratch[size_t(y) * width + x] = BYTE(sum / 9);
    }
  memcpy(plane, scratch, n);
  free(scratch);
}

namespace {
constexpr char kTag[4] = {'L', 'V', 'E', 'X'};
}

// Rows are padded to a multiple of four bytes: w = 5 gives a stride of 8. The result points four
// bytes past the start of the block, behind the tag, so it must be freed by FreeRowBuffer. The
// stride is set even when null is returned.
BYTE *AllocRowBuffer(int w, int h, int *stride) {
  const long long st = (static_cast<long long>(w) + 3) & ~3LL;
  if (stride) *stride = int(st);
  if (st < 0 || h < 0) return nullptr;
  const unsigned long long bytes = static_cast<unsigned long long>(st) * static_cast<unsigned long long>(h) + 4;
  // The size is worked out in 64 bits and refused above 2^40 bytes, before the cast to SIZE_T.
  if (bytes > (1ULL << 40)) return nullptr;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(bytes));
  if (!g) return nullptr;
  BYTE *p = static_cast<BYTE *>(GlobalLock(g));
  if (!p) {
    GlobalFree(g);
    return nullptr;
  }
  memcpy(p, kTag, 4);
  return p + 4;
}

// The four bytes before buffer must be readable, as the tag is looked for there. False means that
// nothing was freed.
bool FreeRowBuffer(BYTE *buffer) {
  if (!buffer) return false;
  BYTE *p = buffer - 4;
  if (memcmp(p, kTag, 4) != 0) return false;
  HGLOBAL g = GlobalHandle(p);
  if (!g) return false;
  GlobalUnlock(g);
  GlobalFree(g);
  return true;
}

WORD GetDescriptorToolID(LVSITE *s, const LVTOOLDESC *desc) {
  char name[21] = {};
  LoadStringA(LvThisModule(), UINT(desc->textBase), name, sizeof name);
  return LVGetRegToolIDNumber(s, name);
}

// Copies the settings of t into the instance that value points to, and only for id 55. The result
// is 0 whether or not anything was copied.
int RepairCopySettings(LVSITE *s, LVTOOLINSTANCE *t, int id, void *value, int count) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *dst = *static_cast<LVTOOLINSTANCE **>(value);
  // Both instances must be of the same tool, since the bytes are copied without regard to their
  // layout.
  if (!dst || dst == t || LVGetToolID(s, dst) != LVGetToolID(s, t)) return 0;
  BYTE *from = static_cast<BYTE *>(LVGetDataAddress(s, t));
  BYTE *to = static_cast<BYTE *>(LVGetDataAddress(s, dst));
  if (!from || !to) return 0;
  // the settings follow the source work area's pointer
  const size_t at = sizeof(void *);
  memcpy(to + at, from + at, size_t(count) * sizeof(int));
  return 0;
}

// Id 55 is the copy request that RepairCopySettings handles, so it is kept from the default
// handler.
int RepairSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) return 0;
  return LVDefSetParameter(s, t, id, index, value);
}

// Request 10 shows the pending text and clears it, 11 clears it unseen, and other requests open
// the standard help.
int PendingTextHelp(LVSITE *s, HMODULE module, int request, int *pendingText, int captionSize) {
  if (request == 10 || request == 11) {
    if (pendingText && request == 10 && *pendingText) {
      char text[129] = {}, caption[129] = {};
      LoadStringA(module, UINT(*pendingText), text, sizeof text);
      // The clamp keeps the caller's size between 1 and the 129 bytes of the buffer.
      LoadStringA(module, 500, caption, std::clamp(captionSize, 1, int(sizeof caption)));
      LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
    }
    if (pendingText) *pendingText = 0;
    return 0;
  }
  return LVCallStandardHelp(s, module, 20000);
}

// The type is 0 when there is no output work area.
int GetOutTypeAndRect(LVSITE *s, LVTOOLINSTANCE *t, int *outType, LVRECT *rect) {
  ZkWA2000::WA *out = nullptr;
  if (int e = LVGetOutWA(s, t, &out)) return e;
  *outType = out ? out->GetType() : 0;
  // The error is held back until the work area has been released.
  const int e = LVGetOutRectE(s, t, rect);
  if (out) out->Release();
  return e;
}

// Either failure gives 114; *row is left unset when there is no inserter.
int OpenProcessedRows(LVSITE *s, LVTOOLINSTANCE *t, int width, int pixelBytes, LVROWINSERTER **inserter,
                      void **row) {
  int length = 0;
  *inserter = LVInitInsertProcessedRow(s, t, &length, 0);
  if (!*inserter) return 114;
  *row = AllocProcessedRow(length, width, pixelBytes);
  return *row ? 0 : 114;
}

void OpenRunProgress(LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, int *noProgress, INT_PTR *progress,
                     int textSize) {
  *noProgress = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, noProgress);
  if (*noProgress) return;
  char text[129] = {};
  LoadStringA(module, 104, text, std::clamp(textSize, 1, int(sizeof text)));
  *progress = LVOpenProgressIndicator1(s, text);
  // A failed indicator counts as no progress, so the caller has one flag to test before using
  // *progress.
  if (!*progress) *noProgress = 1;
}

// The row is zeroed and holds the larger of length and width, at least one pixel.
void *AllocProcessedRow(int length, int width, int pixelBytes) {
  return calloc(size_t(std::max({length, width, 1})), size_t(pixelBytes));
}

}  // namespace plugsupport::repair
