// One run of the Insert tool: the source checks, the output and its palettes, the column
// and row maps, the scaled coverage that becomes the output fragment, the kernel and the
// ditherer; then one processed row for every row the host asks for.
#include <psworkarea.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "inserttool.h"

using ZkWA2000::WA;

namespace {

// Thrown when pixel or row access fails. It carries no code; the catch-all handlers turn it into
// 16.
struct ins_except {};

// Frees an accessor and nulls the pointer, so it can be called on ones that were not opened or are
// already gone.
void Drop(WAPIX *&px) {
  if (px) plugsupport::DeleteWAPIX(px);
  px = nullptr;
}

// Returns an accessor or throws, so callers need no null test but must run inside a try block.
WAPIX *NeedPix(WA *wa, int writable) {
  WAPIX *px = plugsupport::NewWAPIX(wa, writable);
  if (!px) throw ins_except();
  return px;
}

const BYTE *NeedRow(int y, WAPIX *px) {
  const BYTE *r = plugsupport::GetAccessToWAPIXRow(y, px);
  if (!r) throw ins_except();
  return r;
}

int GetInsertTargetRect(InsertData *d, LVRECT *r) { return GetFragmentBoundRect(d->target, r); }

// Asks the host for the output fragment and work area just to compute the rectangle. Once the
// fragment is obtained, both are given back on success and on failure.
int GetInsertOutRect(LVSITE *s, LVTOOLINSTANCE *t, LVRECT *r) {
  FRAGMENT *f = nullptr;
  WA *out = nullptr;
  if (int e = LVGetOutFrg(s, t, &f)) return e;
  int e = LVGetOutWA(s, t, &out);
  if (!e) e = LVGetOutRect(s, f, out, r, 1);
  if (out) out->Release();
  DeleteFragment(f);
  return e;
}

// The source palette (grey bytes for 1-bit and grey outputs) and the output palette.
void PrepareInsertPalettes(InsertData *d, WA *out) {
  const int imgType = d->image->GetType(), outType = out->GetType();
  PALETTEENTRY pe[256] = {};
  if (imgType == 2 || imgType == 4) {
    d->image->GetPaletteEntries(0, 256, pe);
    const bool grey = outType == 1 || outType == 8 || outType == 32;
    for (int i = 0; i < 256; ++i) {
      if (grey) {
        // Adding 1 before dividing by 3 rounds the mean to the nearest value: a sum of 31 gives
        // 10, a sum of 32 gives 11.
        d->srcPalette[i][0] = BYTE((pe[i].peRed + pe[i].peGreen + pe[i].peBlue + 1) / 3);
      } else {
        d->srcPalette[i][0] = pe[i].peRed, d->srcPalette[i][1] = pe[i].peGreen, d->srcPalette[i][2] = pe[i].peBlue;
      }
    }
  }
  if (outType == 2 || outType == 4) {
    // The buffer may still hold the image's palette. Clearing it keeps those colours out of
    // entries the output's palette does not fill.
    std::memset(pe, 0, sizeof pe);
    out->GetPaletteEntries(0, 256, pe);
    for (int i = 0; i < 256; ++i)
      d->outPalette[i][0] = pe[i].peRed, d->outPalette[i][1] = pe[i].peGreen, d->outPalette[i][2] = pe[i].peBlue;
  }
}

// The coverage scaled to the target size. Only the image's size of the mask is sampled.
int ScaleInsertMask(LVSITE *s, InsertData *d, int dstW, int dstH, WA **result) {
  *result = nullptr;
  WA *scaled = plugsupport::NewWA(8, dstW, dstH, nullptr);
  if (!scaled) return 16;
  WAPIX *dst = nullptr, *m0 = nullptr, *m1 = nullptr;
  INT_PTR progress = d->noProgress ? 0 : LVOpenProgressIndicator(s, g_insertModule, 1000);
  int code = 0;
  try {
    dst = NeedPix(scaled, 1);
    m0 = NeedPix(d->mask, 0);
    // Interpolation needs two mask rows at once, so the second row gets its own accessor instead
    // of moving the first one.
    if (d->interpolating) m1 = NeedPix(d->mask, 0);
    for (int y = 0; y < dstH && !code; ++y) {
      int sy, fy;
      InsertRowMap(d, y, &sy, &fy);
      // The last source row has no successor and is blended with itself.
      const int sy1 = sy + 1 < d->srcH ? sy + 1 : sy;
      const BYTE *a = NeedRow(sy, m0);
      const BYTE *b = m1 ? NeedRow(sy1, m1) : a;
      BYTE *o = plugsupport::GetWAPIXRow(y, dst);
      if (!o) throw ins_except();
      const int last = d->srcW - 1;
      if (!d->interpolating) {
        for (int x = 0; x < dstW; ++x) o[x] = a[d->colMap[x]];
      } else {
        // Weights are in sixteenths: fy = 4 gives the upper row 12 and the lower row 4.
        const unsigned wy1 = unsigned(fy), wy0 = 16 - wy1;
        for (int x = 0; x < dstW; ++x) {
          const int c = d->colMap[x], c1 = c >= last ? c : c + 1;
          const unsigned fx = d->colFrac[x];
          // The four weights add up to 16 * 16 = 256, which the shift by 8 divides out, so full
          // coverage of 255 stays 255. With fx = 8, fy = 4, an upper pair of 200 and 100 and a
          // lower pair of 0, the sum is 28800 and the result 112.
          o[x] = BYTE(((16 - fx) * wy0 * a[c] + fx * wy0 * a[c1] + (16 - fx) * wy1 * b[c] + fx * wy1 * b[c1]) >> 8);
        }
      }
      // An abort sets code 1, which ends the loop and discards the partly scaled mask below.
      if (progress && LVProcessAbortProc(s, progress, y, dstH)) code = 1;
    }
  } catch (...) {
    code = 16;
  }
  // The accessors are closed on every path before the work area they belong to can be released.
  Drop(dst), Drop(m0), Drop(m1);
  if (progress) LVCloseProgressIndicator(s, progress);
  if (code) {
    scaled->Release();
    return code;
  }
  *result = scaled;
  return 0;
}

// Builds the fragment that limits the output to the covered part of the target rectangle. Coverage
// at the image's own size may be the mask itself; otherwise it is scaled with the same maps the
// image rows use.
int MakeInsertOutputFragment(LVSITE *s, InsertData *d) {
  WA *coverage = nullptr;
  const bool sameSize = d->targetRect.width == d->srcW && d->targetRect.height == d->srcH;
  // the mask itself serves only when it is exactly the image's size: of a larger mask only
  // the image's part covers, and the output stays inside the target rectangle
  if (sameSize && d->mask->GetW() == d->srcW && d->mask->GetH() == d->srcH) {
    coverage = d->mask;
    // The extra reference makes the Release below right for both the shared mask and a newly made
    // one.
    coverage->AddRef();
  } else if (int e = ScaleInsertMask(s, d, d->targetRect.width, d->targetRect.height, &coverage)) {
    return e;
  }
  if (d->outFrg) DeleteFragment(d->outFrg);
  d->outFrg = CreateMaskUsingWA(coverage, d->targetRect.x, d->targetRect.y);
  coverage->Release();
  return d->outFrg ? 0 : 16;
}

// Checks the sources and sets up all that InsertRow needs. On an error it leaves what it has
// already stored in d; BeginInsert frees that. Its own references to the output and layer mask are
// released before the final return.
int Prepare(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d) {
  if (!d->image) return 114;
  if (!CheckInsertSources(s, d, 1)) return 114;
  d->srcW = d->image->GetW();
  d->srcH = d->image->GetH();
  // CheckInsertSources has already made sure that the width and height are above 0, so the map
  // sizes below are positive.
  GetInsertTargetRect(d, &d->targetRect);
  const int tw = d->targetRect.width;
  d->colMap = static_cast<int *>(std::calloc(size_t(tw), sizeof(int)));
  d->colFrac = static_cast<BYTE *>(std::calloc(size_t(tw), 1));
  if (!d->colMap || !d->colFrac) return 16;
  WA *out = nullptr;
  if (int e = LVGetOutWA(s, t, &out)) return e;
  WA *layerMask = nullptr;
  LVFreezeError(s);
  // Having no layer mask is a normal case. The pointer is forced to null and the run goes on.
  if (LVGetOutLayerMaskWA(s, t, &layerMask)) layerMask = nullptr;
  LVUnfreezeError(s);
  int code = 0;
  try {
    if (layerMask && (layerMask->GetType() != 8 || layerMask->GetW() != out->GetW() || layerMask->GetH() != out->GetH()))
      throw 114;
    d->noLayerMask = layerMask ? 0 : 1;
    d->pxOut = NeedPix(out, 0);
    d->outType = out->GetType();
    // Bilinear sampling needs both the setting and a change of size. At equal size the plain
    // column map is used, whatever the setting says.
    d->interpolating = (tw != d->srcW || d->targetRect.height != d->srcH) && d->interpolate ? 1 : 0;
    PrepareInsertPalettes(d, out);
    const bool paletted = d->outType == 1 || d->outType == 2 || d->outType == 4;
    InsertColumnMap(d->srcW, tw, d->interpolating, d->colMap, d->colFrac);
    InsertRowKernel k = FindInsertKernel(d->outType, d->image->GetType());
    // The kernel goes into exactly one of the two fields, and InsertRow tells from that whether
    // the row must be dithered.
    if (!k) throw 114;
    (paletted ? d->ditherKernel : d->plainKernel) = k;
    d->pxImage = NeedPix(d->image, 0);
    d->pxMask = NeedPix(d->mask, 0);
    if (d->interpolating) {
      d->pxImage1 = NeedPix(d->image, 0);
      d->pxMask1 = NeedPix(d->mask, 0);
    }
    // Has to follow InsertColumnMap and the choice of interpolating, since scaling the mask reads
    // both.
    if (int e = MakeInsertOutputFragment(s, d)) throw e;
    d->inserter = LVInitInsertProcessedRow(s, t, &d->outWidth, 0);
    if (!d->inserter) throw 114;
    // Eight bytes a pixel fit the widest entries, those of output types 32 and 64. The other types
    // use four.
    d->processed = static_cast<BYTE *>(std::calloc(size_t(d->outWidth), 8));
    if (!d->processed) throw 16;
    if (int e = GetInsertOutRect(s, t, &d->outRect)) throw e;
    // the kernels write one entry a pixel of the inserter's width
    d->outRect.width = d->outWidth;
    if (paletted) {
      const int method = std::clamp(d->ditherMethod, 0, 20);
      const int mode = d->outType == 1 ? 0 : 1;
      const DWORD colours = d->outType == 1 ? 2 : d->outType == 2 ? 16 : 256;
      // For type 1 the method sits above three zero bits: method 3 gives 24. Types 2 and 4 know
      // two methods, which give 7 and 15. Only those two values pass the test on bits 6 below, so
      // a 1-bit output gets no dither work object.
      const DWORD codeBits = d->outType == 1 ? DWORD(method * 8) : DWORD(std::min(method, 1) * 8 + 7);
      struct {
        WORD version, count;
        PALETTEENTRY entries[256];
      } pal = {};
      pal.version = 0x300;
      pal.count = WORD(std::clamp(out->GetPaletteEntries(0, 256, pal.entries), 0, 256));
      DWORD lookup = 0;
      if ((codeBits & 6) == 6) {
        if (!(d->ditherWork = DitherCreateObject())) throw 16;
        d->ditherWorkAddress = DitherLockObject(d->ditherWork);
        if (d->ditherWorkAddress) std::memcpy(&lookup, d->ditherWorkAddress, sizeof lookup);
      }
      if (!DitherIsSupported(mode, colours, codeBits)) throw 114;
      d->ditherer = DitherBeginRows(mode, colours, codeBits, lookup, reinterpret_cast<LOGPALETTE *>(&pal), 0, 0, 0,
                                    d->outWidth - 1, nullptr);
      if (!d->ditherer) throw 16;
      // Colour outputs are dithered from three bytes a pixel, 1-bit output from one grey byte.
      d->ditherIn = static_cast<BYTE *>(std::calloc(size_t(d->outWidth), mode ? 3 : 1));
      d->ditherOut = static_cast<BYTE *>(std::calloc(size_t(d->outWidth), 1));
      if (!d->ditherIn || !d->ditherOut) throw 16;
    }
    // The separate layer mask source counts only when the output has a layer mask. It must cover
    // at least the image's size, because it is read through the same row and column maps as the
    // image.
    if (layerMask && d->layerMaskSrc) {
      WA *l = d->layerMaskSrc;
      if (l->GetType() != 8 || l->GetW() < d->srcW || l->GetH() < d->srcH) throw 114;
      d->pxLayerSrc = NeedPix(l, 0);
      if (d->interpolating) d->pxLayerSrc1 = NeedPix(l, 0);
    }
  } catch (int e) {
    // Codes thrown as int pass through unchanged; any other exception becomes 16.
    code = e;
  } catch (...) {
    code = 16;
  }
  out->Release();
  if (layerMask) layerMask->Release();
  return code;
}

}  // namespace

// Tells whether the image, mask and target fit together. With running set to 0 it answers for the
// live preview and also respects noPreview; a real run ignores that flag. The mask may be larger
// than the image but not smaller.
int CheckInsertSources(LVSITE *, InsertData *d, int running) {
  if (!d->image || !d->mask) return 0;
  const int t = d->image->GetType();
  if (t != 1 && t != 2 && t != 4 && t != 8 && t != 16 && t != 32 && t != 64) return 0;
  if (d->mask->GetType() != 8 || d->mask->GetW() < d->image->GetW() || d->mask->GetH() < d->image->GetH()) return 0;
  if (!running && d->noPreview) return 0;
  if (!d->target || GetFragmentType(d->target) != FRGT_RECT) return 0;
  LVRECT r;
  if (!GetFragmentBoundRect(d->target, &r)) return 0;
  return r.width > 0 && r.height > 0;
}

// A failed start cleans up at once, so the row and end calls find null pointers instead of a
// half-built run.
int BeginInsert(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d) {
  int e = Prepare(s, t, d);
  if (e) FreeInsertRun(s, t, d);
  return e;
}

// Turns one output row into processed entries: map the row to the source, run the kernel, dither
// if the output has a palette, then mark the pixels beside the target as untouched.
int InsertRow(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d, int y) {
  if (!d->inserter || !d->processed || !d->pxOut) return 114;
  const int n = d->outWidth;
  const bool wide = d->outType == 32 || d->outType == 64;
  // With targetRect.y = 40 and a height of 10, row 39 gives -1 and row 50 gives 10, both outside;
  // rows 40 to 49 give 0 to 9.
  const int dy = y - d->targetRect.y;
  if (dy < 0 || dy >= d->targetRect.height) {
    // a row outside the target rectangle stays as it is
    std::memset(d->processed, 0xFF, size_t(n) * (wide ? 8 : 4));
    return LVInsertProcessedRow(s, t, y, d->processed, d->inserter);
  }
  try {
    int sy, fy;
    InsertRowMap(d, dy, &sy, &fy);
    const int sy1 = sy + 1 < d->srcH ? sy + 1 : sy;
    const BYTE *outRow = NeedRow(y, d->pxOut);
    const BYTE *r0 = NeedRow(sy, d->pxImage);
    const BYTE *r1 = d->interpolating ? NeedRow(sy1, d->pxImage1) : nullptr;
    // When a layer mask source was opened it takes the place of the ordinary mask as coverage for
    // the whole run.
    WAPIX *cov0 = d->pxLayerSrc ? d->pxLayerSrc : d->pxMask;
    WAPIX *cov1 = d->pxLayerSrc ? d->pxLayerSrc1 : d->pxMask1;
    // The kernels have no coverage argument; they get it through these two fields, which must be
    // set before the call.
    d->covRow = NeedRow(sy, cov0);
    d->covRow1 = d->interpolating ? NeedRow(sy1, cov1) : nullptr;
    const int skipFirst = d->targetRect.x - d->outRect.x;                       // pixels before the target
    // With targetRect.x = 100, a width of 50 and outRect.x = 90, skipFirst is 10 and skipFrom 60,
    // so pixels 10 to 59 keep the kernel's result.
    const int skipFrom = d->targetRect.x + d->targetRect.width - d->outRect.x;  // pixels after it
    if (d->plainKernel) {
      d->plainKernel(outRow, r0, r1, fy, d);
    } else {
      d->ditherKernel(outRow, r0, r1, fy, d);
      DitherRow(d->ditherIn, d->ditherOut, d->ditherer);
      DWORD *p = reinterpret_cast<DWORD *>(d->processed);
      // The ditherer writes one byte a pixel; each is widened to the four-byte entry the inserter
      // takes for these types.
      for (int i = 0; i < n; ++i) p[i] = d->ditherOut[i];
    }
    // Runs after the kernel and the ditherer, because both work on the full output width and would
    // overwrite the marks.
    for (int i = 0; i < n; ++i) {
      if (i >= skipFirst && i < skipFrom) continue;
      if (wide) reinterpret_cast<ULONGLONG *>(d->processed)[i] = ~0ull;
      else reinterpret_cast<DWORD *>(d->processed)[i] = 0xFFFFFFFFu;
    }
  } catch (...) {
    return 16;
  }
  return LVInsertProcessedRow(s, t, y, d->processed, d->inserter);
}

// Frees a run in any state, finished or half prepared. Each pointer is nulled once freed, so the
// calls from BeginInsert, InsertProcessEnd and InsertTerminate can follow one another.
void FreeInsertRun(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d) {
  if (d->outFrg) DeleteFragment(d->outFrg);
  d->outFrg = nullptr;
  std::free(d->processed);
  d->processed = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  Drop(d->pxOut), Drop(d->pxImage), Drop(d->pxImage1), Drop(d->pxMask), Drop(d->pxMask1);
  Drop(d->pxLayerSrc), Drop(d->pxLayerSrc1);
  std::free(d->ditherIn), std::free(d->ditherOut);
  d->ditherIn = d->ditherOut = nullptr;
  // The rows were begun with a value read from the locked work object, so they are ended before
  // that object is unlocked and destroyed.
  if (d->ditherer) DitherEndRows(d->ditherer);
  d->ditherer = nullptr;
  if (d->ditherWork) {
    DitherUnlockObject(d->ditherWork);
    DitherDestroyObject(d->ditherWork);
  }
  d->ditherWork = nullptr;
  d->ditherWorkAddress = nullptr;
  std::free(d->colMap), std::free(d->colFrac);
  d->colMap = nullptr;
  d->colFrac = nullptr;
  // InsertRow prefers plainKernel whenever it is set. One left over from an earlier run would be
  // used in a later paletted run in place of the dithering kernel.
  d->plainKernel = d->ditherKernel = nullptr;
  d->covRow = d->covRow1 = nullptr;
}
