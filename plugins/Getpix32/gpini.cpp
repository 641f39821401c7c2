// GP_INI: set-up, sampling and tear-down of the masked output library.
#include "gpini.h"

#include <psworkarea.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;

namespace {

// Products a * b of two 4-bit numbers at index 16 * a + b. Sub takes its corner weights from here,
// so GP_InitMulTable must have run first; with the table still zero every blended pixel comes out
// black and fully transparent.
int mulTable[256];
// Each context copies this into its own fill during set-up, so a later set-up with another
// background leaves contexts already running unchanged.
DWORD fillValue;  // the module's fill value, rewritten by every set-up

// Clears the caller's pointer as well, so the failure path and GP_End can run over the same
// variable again without releasing twice.
void Release(WA *&wa) {
  if (wa) wa->Release();
  wa = nullptr;
}

void DeletePix(WAPIX *&px) {
  if (px) plugsupport::DeleteWAPIX(px);
  px = nullptr;
}

// Types 32 and 64 hold 16-bit channels, types 8 and 32 a single channel; the others are read as
// three channels of 8 bits.
bool Is16(const GP_CONTEXT *c) { return c->info.type == 32 || c->info.type == 64; }
bool IsGrey(const GP_CONTEXT *c) { return c->info.type == 8 || c->info.type == 32; }

// A source pixel as channels and transparency (0 opaque, 255 invisible).
struct Px {
  // 0 to 255 for narrow sources and 0 to 65535 for wide ones; a grey pixel uses ch[0] alone.
  unsigned ch[3];
  // Stays on the 0 to 255 scale even when the channels are 16 bits wide.
  unsigned t;
};

// Takes source coordinates and tolerates a column outside the source or a row the accessor does
// not give: both come back with transparency 255. The caller chooses wide to match the source,
// since it decides whether the row is read as bytes or words.
Px Read(GP_CONTEXT *c, int x, int y, bool wide) {
  Px p = {};
  if (wide) {
    p.ch[0] = (c->fill & 0xFF) << 8, p.ch[1] = (c->fill >> 8 & 0xFF) << 8, p.ch[2] = (c->fill >> 16 & 0xFF) << 8;
  } else {
    p.ch[0] = c->fill & 0xFF, p.ch[1] = c->fill >> 8 & 0xFF, p.ch[2] = c->fill >> 16 & 0xFF;
  }
  const bool grey = IsGrey(c);
  // a column outside the source reads as a missing row would
  const BYTE *row = x >= 0 && x < c->srcWidth ? plugsupport::GetAccessToWAPIXRow(y, c->srcPix) : nullptr;
  Px s = p;
  if (!row) {
    s.t = 255;
  } else if (wide) {
    const WORD *w = reinterpret_cast<const WORD *>(row);
    // Colour rows store the channels in the reverse order of ch, so the third stored value becomes
    // ch[0].
    if (grey) s.ch[0] = w[x], s.ch[1] = s.ch[2] = 0;
    else s.ch[0] = w[3 * size_t(x) + 2], s.ch[1] = w[3 * size_t(x) + 1], s.ch[2] = w[3 * size_t(x)];
  } else {
    if (grey) s.ch[0] = row[x], s.ch[1] = s.ch[2] = 0;
    else s.ch[0] = row[3 * size_t(x) + 2], s.ch[1] = row[3 * size_t(x) + 1], s.ch[2] = row[3 * size_t(x)];
  }
  // The layer mask holds opacity, so it is turned round: a mask value of 200 over an opaque pixel
  // gives 255 - 200 * 255 / 255 = 55. A column or row the mask does not cover makes the pixel
  // invisible. There is no test for a negative x because such a column already has no row above.
  if (c->layerMaskPix && s.t != 255) {
    const BYTE *m = plugsupport::GetAccessToWAPIXRow(y, c->layerMaskPix);
    if (!m || x >= c->maskWidth) s.t = 255;
    else s.t = 255 - m[x] * (255 - s.t) / 255;
  }
  // An invisible pixel does not keep its stored colour: wide reads give zero channels, narrow ones
  // the fill colour.
  if (s.t == 255) {
    if (wide) return Px{{0, 0, 0}, 255};
    p.t = 255;
    return p;
  }
  return s;
}

// The selection test: the point must lie inside the working bounds and the mask fragment.
// On success *s receives the selection's transparency at the point.
bool Inside(GP_CONTEXT *c, int px, int py, unsigned *s) {
  // px and py count from the corner of the affected rectangle; bounds and mask are in image
  // coordinates.
  POINT p = {px + c->affected.x, py + c->affected.y};
  if (p.x < c->bounds.left || p.x >= c->bounds.right || p.y < c->bounds.top || p.y >= c->bounds.bottom) return false;
  if (c->mask && (PointInFragment(c->mask, &p) & 3) != 1) return false;
  *s = 0;
  if (c->maskPix) {
    // m stays 0 for a point outside the mask's rectangle. That means fully unselected normally (*s
    // = 255) and fully selected when the selection is inverted (*s = 0).
    unsigned m = 0;
    const LVRECT &r = c->maskRect;
    if (p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height) {
      unsigned short v = 0, u1, u2;
      if (plugsupport::GetWAPIXPixel(p.x - r.x, p.y - r.y, &v, &u1, &u2, c->maskPix)) m = v & 0xFF;
    }
    *s = c->inverted ? m : 255 - m;
  }
  return true;
}

// Corner columns (or rows) and the fraction after clamping to the working rectangle.
void Corners(int origin, int pos16, int size, int *a, int *b, int *f) {
  // pos16 counts sixteenths of a pixel. With origin 0, 37 gives cell 2 and fraction 5, so cells 2
  // and 3 are blended. In a rectangle only 3 wide, cell 2 is the last, so both corners become 2
  // and the fraction 0, which keeps the blend from reaching past the edge. A size of 0 gives cell
  // 0.
  int a0 = origin + (pos16 >> 4);
  *f = pos16 & 15;
  if (a0 < size - 1) {
    *a = std::max(a0, 0), *b = std::max(a0, 0) + 1;
  } else {
    *a = *b = std::max(size - 1, 0);
    *f = 0;
  }
}

// An index outside the row buffer is dropped silently. Entries are 8 bytes when wide and 4 when
// narrow, with the transparency above the three channels.
void Put(GP_CONTEXT *c, int i, const unsigned ch[3], unsigned transparency, bool wide) {
  if (i < 0 || i >= c->rowCells) return;
  if (wide) {
    ULONGLONG e = IsGrey(c) ? ULONGLONG(ch[0]) : ULONGLONG(ch[0]) | ULONGLONG(ch[1]) << 16 | ULONGLONG(ch[2]) << 32;
    reinterpret_cast<ULONGLONG *>(c->row)[i] = e | ULONGLONG(transparency) << 48;
  } else {
    DWORD e = IsGrey(c) ? DWORD(ch[0]) : DWORD(ch[0]) | DWORD(ch[1]) << 8 | DWORD(ch[2]) << 16;
    reinterpret_cast<DWORD *>(c->row)[i] = e | DWORD(transparency) << 24;
  }
}

// Marks a cell outside the selection: the fill colour with transparency 255, under the same index
// check as Put.
void PutFill(GP_CONTEXT *c, int i, bool wide) {
  if (i < 0 || i >= c->rowCells) return;
  if (wide) reinterpret_cast<ULONGLONG *>(c->row)[i] = c->fill16;
  else reinterpret_cast<DWORD *>(c->row)[i] = c->fill;
}

// Combines pixel and selection transparency into one opacity. For t = 55 and s = 127 it is 200 *
// 128 / 255 = 100, rounded down.
unsigned Opacity(unsigned t, unsigned s) { return (255 - t) * (255 - s) / 255; }

// Bilinear sample with both coordinates in sixteenths of a pixel. The selection is tested once, at
// the whole-pixel position, and its transparency then applies to all four corners.
void Sub(GP_CONTEXT *c, int i, int x, int y, bool wide) {
  if (!c->row) return;
  unsigned s;
  if (!Inside(c, x >> 4, y >> 4, &s)) return PutFill(c, i, wide);
  int x0, x1, y0, y1, fx, fy;
  Corners(c->originX, x, c->work.width, &x0, &x1, &fx);
  Corners(c->originY, y, c->work.height, &y0, &y1, &fy);
  const Px p[4] = {Read(c, x0 + c->work.x, y0 + c->work.y, wide), Read(c, x1 + c->work.x, y0 + c->work.y, wide),
                   Read(c, x0 + c->work.x, y1 + c->work.y, wide), Read(c, x1 + c->work.x, y1 + c->work.y, wide)};
  // The fractions run from 0 to 15, so the four weights always add up to 15 * 15 = 225. With fx =
  // 5 and fy = 0 they are 150, 75, 0 and 0.
  const unsigned w[4] = {unsigned(mulTable[16 * (15 - fx) + (15 - fy)]), unsigned(mulTable[16 * fx + (15 - fy)]),
                         unsigned(mulTable[16 * (15 - fx) + fy]), unsigned(mulTable[16 * fx + fy])};
  ULONGLONG O = 0;
  unsigned o[4];
  // Colours are weighted by opacity as well as distance, so an invisible corner does not tint the
  // result. With the weights 150 and 75, an opaque left corner of value 100 and an invisible right
  // one, O is 255 * 150 = 38250; the channel stays 100 and the opacity is 38250 / 225 = 170,
  // stored as transparency 85.
  for (int k = 0; k < 4; ++k) o[k] = Opacity(p[k].t, s), O += ULONGLONG(o[k]) * w[k];
  unsigned ch[3];
  unsigned q = 0;
  for (int n = 0; n < 3; ++n) {
    ULONGLONG sum = 0;
    // When all the opacity is zero, distance alone weighs the colours and the divisor is 225,
    // which avoids a division by zero.
    for (int k = 0; k < 4; ++k) sum += (O ? ULONGLONG(o[k]) * w[k] : w[k]) * p[k].ch[n];
    ch[n] = unsigned(O ? sum / O : sum / 225);
  }
  if (O) q = unsigned(O / 225);
  Put(c, i, ch, 255 - q, wide);
}

// Linear along one axis: alongX interpolates columns, else rows.
void SubAxis(GP_CONTEXT *c, int i, int x, int y, bool alongX, bool wide) {
  if (!c->row) return;
  unsigned s;
  if (!Inside(c, alongX ? x >> 4 : x, alongX ? y : y >> 4, &s)) return PutFill(c, i, wide);
  int a0, a1, f, b0, b1, g;
  if (alongX) {
    Corners(c->originX, x, c->work.width, &a0, &a1, &f);
    // The whole coordinate is scaled by 16 just so that Corners can clamp it like the other one;
    // its first corner is the row or column read.
    Corners(c->originY, y * 16, c->work.height, &b0, &b1, &g);
  } else {
    Corners(c->originY, y, c->work.height, &a0, &a1, &f);
    Corners(c->originX, x * 16, c->work.width, &b0, &b1, &g);
  }
  const Px p0 = alongX ? Read(c, a0 + c->work.x, b0 + c->work.y, wide) : Read(c, b0 + c->work.x, a0 + c->work.y, wide);
  const Px p1 = alongX ? Read(c, a1 + c->work.x, b0 + c->work.y, wide) : Read(c, b0 + c->work.x, a1 + c->work.y, wide);
  unsigned ch[3];
  // The two weights add up to 15. With f = 5, values 90 and 120 give (10 * 90 + 5 * 120) / 15 =
  // 100.
  for (int n = 0; n < 3; ++n) ch[n] = ((15 - f) * p0.ch[n] + f * p1.ch[n]) / 15;
  const unsigned o0 = Opacity(p0.t, s), o1 = Opacity(p1.t, s);
  Put(c, i, ch, 255 - ((15 - f) * o0 + f * o1) / 15, wide);
}

void Whole(GP_CONTEXT *c, int i, int x, int y, bool wide) {
  if (!c->row) return;
  unsigned s;
  if (!Inside(c, x, y, &s)) return PutFill(c, i, wide);
  // The outer max comes last so that an empty working rectangle, whose upper limit is -1, still
  // yields 0.
  const int col = std::max(std::min(c->originX + x, c->work.width - 1), 0) + c->work.x;
  const int row = std::max(std::min(c->originY + y, c->work.height - 1), 0) + c->work.y;
  const Px p = Read(c, col, row, wide);
  Put(c, i, p.ch, 255 - Opacity(p.t, s), wide);
}

// Copies the working rectangle of the output work area (and its layer mask) into private
// work areas; the source and layer-mask source of the run become the copies.
int PrivateCopy(GP_CONTEXT *c, WA *outWA, WA *outMask, WA *&src, WA *&layerSrc) {
  WAPIX *op = plugsupport::NewWAPIX(outWA, 0);
  WAPIX *mp = layerSrc ? plugsupport::NewWAPIX(outMask, 0) : nullptr;
  WA *copy = nullptr, *maskCopy = nullptr;
  WAPIX *cp = nullptr, *kp = nullptr;
  int err = 0;
  const bool hadMask = layerSrc != nullptr;
  const int type = c->info.type;
  if (!op || (hadMask && !mp)) err = LVE_MEMORY;
  if (!err) {
    Release(src);
    Release(layerSrc);
    copy = plugsupport::CreateWA(type, c->work.width, c->work.height, nullptr);
    if (hadMask) maskCopy = plugsupport::CreateWA(8, c->work.width, c->work.height, nullptr);
    if (!copy || (hadMask && !maskCopy)) err = LVE_MEMORY;
  }
  if (!err) {
    cp = plugsupport::NewWAPIX(copy, 1);
    if (hadMask) kp = plugsupport::NewWAPIX(maskCopy, 1);
    if (!cp || (hadMask && !kp)) err = LVE_MEMORY;
  }
  if (!err) {
    HCURSOR previous = nullptr;
    const bool wait = c->work.width > 11 || c->work.height > 11;
    if (wait) previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Bytes per pixel for each type: one or three channels, of one or two bytes.
    const int bpp = type == 8 ? 1 : type == 16 ? 3 : type == 32 ? 2 : 6;
    const WAINFO oi = plugsupport::GetWAInfo(outWA);
    for (int r = 0; r < c->work.height; ++r) {
      const BYTE *from = plugsupport::GetAccessToWAPIXRow(c->work.y + r, op);
      BYTE *to = plugsupport::GetWAPIXRow(r, cp);
      // The output may be narrower than the source the rectangle was clipped to, so a row is
      // copied only if the whole span fits.
      if (from && to && c->work.x + c->work.width <= oi.width)
        std::memcpy(to, from + size_t(c->work.x) * bpp, size_t(c->work.width) * bpp);
      if (kp) {
        const BYTE *mf = plugsupport::GetAccessToWAPIXRow(c->work.y + r, mp);
        BYTE *mt = plugsupport::GetWAPIXRow(r, kp);
        if (mf && mt && c->work.x + c->work.width <= outMask->GetW())
          std::memcpy(mt, mf + c->work.x, size_t(c->work.width));
      }
    }
    if (wait) SetCursor(previous);
  }
  DeletePix(op);
  DeletePix(mp);
  DeletePix(cp);
  DeletePix(kp);
  if (err) {
    Release(copy);
    Release(maskCopy);
    return err;
  }
  src = copy;
  layerSrc = maskCopy;
  return 0;
}

// Whether the host is to blend the rows by its smoothed edge and by the coverage each entry
// carries, rather than lay every entry that is not fully transparent in whole: so for a
// feathered selection (a smooth edge) and a graded one (a mask), whose band would otherwise
// end in a hard edge. A hard selection keeps the whole copy, where a covered grey entry's
// transparency 1 leaves the processed value exact.
bool BlendByEdge(LVSITE *site, LVTOOLINSTANCE *tool, FRAGMENT *selection) {
  // Stays 0 if the query fails, which then counts as no smooth edge.
  int edge = 0;
  if (LVGetParameter(site, tool, LVSP_SMOOTHEDGE, 0, &edge) == 0 && edge != 0) return true;
  FRAGMENT *own = nullptr;
  // The tool's own selection is fetched only when the caller passed none, and only that one is
  // deleted below.
  if (!selection) LVGetParameter(site, tool, LVSP_INFRG, 0, &own);
  FRAGMENT *f = selection ? selection : own;
  const bool graded = f && GetFragmentType(f) == FRGT_MASK;
  if (own) DeleteFragment(own);
  return graded;
}

}  // namespace

// Has to run once before the first bilinear sample; running it again writes the same values.
void GP_InitMulTable() {
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) mulTable[16 * a + b] = a * b;
}

// Returns 0, or 256 when an argument is missing. A normal selection gives its bounding rectangle,
// cut to the work area if clip is set. An inverted one gives the whole work area or, when a window
// shows the image, the document's rectangle; clip has no effect there.
int GP_GetAffectedRect(LVSITE *site, LVTOOLINSTANCE *tool, FRAGMENT *f, WA *wa, LVRECT *out, int clip) {
  if (!f || !wa || !out || !tool) {
    LVErrorCode(site, 256, "GP_INI", 25, 0);
    return 256;
  }
  const LVRECT whole = {0, 0, wa->GetW(), wa->GetH()};
  if (!IsFrgInverted(f)) {
    GetFragmentBoundRect(f, out);
    if (clip) IntersectLVRect(out, out, &whole);
    return 0;
  }
  *out = whole;
  if (HWND w = LVSearchWAImageWnd(site, wa, nullptr, 0)) {
    if (void *doc = LVGetImageObj(site, w)) {
      const POINT org = LVGetImageOrg(site, w);
      const SIZE size = LVGetDocSize(site, doc);
      *out = {int(org.x), int(org.y), int(size.cx), int(size.cy)};
      LVReleaseObj(site, doc);
    }
  }
  return 0;
}

int GP_BeginIndirect(LVSITE *site, LVTOOLINSTANCE *tool, GP_CONTEXT *c, int areaKind, FRAGMENT *selection,
                     int *offsets, LVRECT *rect, int affectedFlag) {
  if (!c) return 114;
  // This frees what an earlier set-up left in the context, so a context used for the first time
  // must already be zeroed: stray pointers would be freed here. It has to come before the memset,
  // which would lose them.
  GP_End(c);
  std::memset(c, 0, sizeof *c);
  c->tool = tool;
  c->site = site;
  c->areaKind = areaKind;
  WA *src = nullptr, *outWA = nullptr, *outMask = nullptr, *layerSrc = nullptr;
  FRAGMENT *outFrg = nullptr;
  // Used while the locals still own their work areas. After step 12 the context owns what remains,
  // and failures go through GP_End instead.
  auto fail = [&](int code) {
    Release(src);
    Release(outWA);
    Release(outMask);
    Release(layerSrc);
    if (outFrg) DeleteFragment(outFrg);
    if (c->selection) DeleteFragment(c->selection);
    c->selection = nullptr;
    if (c->inserter) LVEndInsertProcessedRow(site, tool, c->inserter);
    c->inserter = nullptr;
    return code;
  };
  // 1. row inserter
  int hostRow = 0;
  const int copyAll = areaKind == 4 || BlendByEdge(site, tool, selection) ? 0 : 1;
  c->inserter = LVInitInsertProcessedRow(site, tool, &hostRow, copyAll);
  if (!c->inserter) return fail(114);
  // 2. source
  if (int e = LVGetParameter(site, tool, areaKind == 4 ? LVSP_INWA : LVSP_SRCWA, 0, &src)) return fail(e);
  if (!src) return fail(114);
  // Taken before step 11 can replace src. The copy is created with the same type, so the choice
  // between wide and narrow still holds afterwards.
  c->info = plugsupport::GetWAInfo(src);
  // 3. fill value
  COLORREF bg = 0;
  LVGetBackgroundColor(site, &bg);
  if (c->info.type == 8) {
    const int n = int(bg);
    fillValue = DWORD(n < 0 ? 0 : n & 0xFFFF) | 0xFF000000u;
  } else {
    fillValue = DWORD(bg & 0xFFFFFF) | 0xFF000000u;
  }
  c->fill = fillValue;
  // Moves each 8-bit channel to the high byte of a 16-bit lane, while the transparency stays 255
  // in the top lane. A fill of 0xFF204060 becomes 0x00FF200040006000.
  c->fill16 = ULONGLONG(fillValue & 0xFF) << 8 | ULONGLONG(fillValue >> 8 & 0xFF) << 24 |
              ULONGLONG(fillValue >> 16 & 0xFF) << 40 | ULONGLONG(255) << 48;
  // 4. output
  if (int e = LVGetOutWA(site, tool, &outWA)) return fail(e);
  if (!outWA) return fail(114);
  // 5. selection
  if (int e = LVGetParameter(site, tool, LVSP_INFRG, 0, &c->selection)) return fail(e);
  if (!c->selection) return fail(114);
  c->selKind = GetFragmentType(c->selection);
  // The caller's selection, when given, decides the inversion, although the shape is taken from
  // the tool's own selection.
  c->inverted = IsFrgInverted(selection ? selection : c->selection);
  if (c->inverted && c->selKind == FRGT_RECT) c->selKind = 0;
  // 6. output fragment
  if (int e = LVGetOutFrg(site, tool, &outFrg)) return fail(e);
  if (!outFrg) return fail(114);
  // 7. rectangles
  LVGetOutRect(site, outFrg, outWA, &c->out, 0);
  if (affectedFlag) GP_GetAffectedRect(site, tool, c->selection, src, &c->affected, 0);
  else LVGetOutRect(site, c->selection, src, &c->affected, 0);
  // 8. column and row offsets
  if (offsets) {
    // Columns of the output lying left of the image, for area kind 4 only: an out.x of -20 gives
    // 20.
    offsets[0] = areaKind == 4 && c->out.x < 0 ? -c->out.x : 0;
    // How far the output starts below the affected rectangle: 30 against 10 gives 20.
    offsets[1] = c->out.y - c->affected.y;
  }
  // 9. working rectangle and bounds
  const LVRECT whole = {0, 0, c->info.width, c->info.height};
  IntersectLVRect(&c->work, rect ? rect : &c->affected, &whole);
  // Must be set before step 11 rewrites work.x and work.y, because Inside compares image
  // coordinates with these bounds.
  LVRectToRect(&c->bounds, &c->work);
  if (rect) --c->bounds.right, --c->bounds.bottom;
  // 10. layer mask
  LVGetParameter(site, tool, LVSP_SRCMASKWA, 0, &layerSrc);
  // A missing output mask matters only if the source has a layer mask to copy.
  if (int e = LVGetOutLayerMaskWA(site, tool, &outMask); e && layerSrc) return fail(e);
  // 11. a private copy when the source may be the output
  if (areaKind == 4) {
    if (int e = PrivateCopy(c, outWA, outMask, src, layerSrc)) return fail(e);
    // From here the working corner is a position in the copy, not in the image. With affected.x =
    // 50 and rect->x = 40 it becomes 10; without a rect it is 0.
    c->work.x = rect && rect->x > 0 ? c->affected.x - rect->x : 0;
    c->work.y = rect && rect->y > 0 ? c->affected.y - rect->y : 0;
  }
  // 12. accessors
  c->srcPix = plugsupport::NewWAPIX(src, 0);
  c->srcWidth = src->GetW();
  c->maskWidth = layerSrc ? layerSrc->GetW() : 0;
  c->layerMaskPix = layerSrc ? plugsupport::NewWAPIX(layerSrc, 0) : nullptr;
  const bool srcOk = c->srcPix != nullptr, maskOk = !layerSrc || c->layerMaskPix;
  // The context takes over the source reference. Clearing src and noting the accessor results
  // first lets GP_End do the whole clean-up if one of them is missing.
  c->source = src;
  src = nullptr;
  Release(outWA);
  Release(outMask);
  Release(layerSrc);
  DeleteFragment(outFrg);
  outFrg = nullptr;
  if (!srcOk || !maskOk) {
    GP_End(c);
    return LVE_MEMORY;
  }
  // 13. mask fragment
  if (c->selKind != FRGT_RECT && c->selKind != FRGT_EMPTY && areaKind == 2) {
    c->mask = CreateMaskIndirect(c->selection, nullptr);
  } else if (c->selKind == FRGT_MASK && areaKind == 4) {
    // mask and selection become the same fragment and GP_End deletes both, so the extra share must
    // be taken first.
    ShareFragment(c->selection);
    c->mask = c->selection;
  }
  if ((c->selKind != FRGT_RECT && c->selKind != FRGT_EMPTY && areaKind == 2) ||
      (c->selKind == FRGT_MASK && areaKind == 4)) {
    WA *m = c->mask ? GetMaskWA(c->mask) : nullptr;
    if (m) {
      c->maskPix = plugsupport::NewWAPIX(m, 0);
      m->Release();
      GetMaskRect(c->mask, &c->maskRect);
    }
    // Such a selection cannot be sampled without its mask pixels, so the set-up fails rather than
    // treating every point as fully selected.
    if (!c->maskPix) {
      GP_End(c);
      return LVE_MEMORY;
    }
  }
  // 14. row buffer
  c->rowCells = std::max({hostRow, c->affected.width, c->out.width, 1});
  c->row = static_cast<BYTE *>(std::calloc(size_t(c->rowCells), 8));
  if (!c->row) {
    GP_End(c);
    return 114;
  }
  // 15. origin offsets
  c->originX = c->affected.x <= 0 ? c->affected.x : 0;
  c->originY = c->affected.y <= 0 ? c->affected.y : 0;
  return 0;
}

int GP_Begin(LVSITE *site, LVTOOLINSTANCE *tool, GP_CONTEXT *c, int areaKind, FRAGMENT *selection, int *offsets,
             LVRECT *rect) {
  return GP_BeginIndirect(site, tool, c, areaKind, selection, offsets, rect, 0);
}

// Can be called repeatedly and on a context whose set-up failed, since each pointer is cleared
// once freed. The structure itself stays the caller's. The accessors go before the work area and
// mask they read.
int GP_End(GP_CONTEXT *c) {
  if (!c) return 0;
  std::free(c->row);
  c->row = nullptr;
  c->rowCells = 0;
  DeletePix(c->srcPix);
  DeletePix(c->layerMaskPix);
  Release(c->source);
  DeletePix(c->maskPix);
  if (c->mask) DeleteFragment(c->mask);
  c->mask = nullptr;
  if (c->selection) DeleteFragment(c->selection);
  c->selection = nullptr;
  // Needs the site and tool stored at set-up, so they must not be cleared before this call.
  if (c->inserter) LVEndInsertProcessedRow(c->site, c->tool, c->inserter);
  c->inserter = nullptr;
  return 0;
}

// Takes source coordinates, without selection test or clamping, and reads rows as bytes, so the
// source must have 8-bit channels. Channels 16, 32 and 48 of an opaque pixel give 0x00302010.
DWORD GP_ReadSrcPixel(GP_CONTEXT *c, int x, int y) {
  const Px p = Read(c, x, y, false);
  return p.ch[0] | p.ch[1] << 8 | p.ch[2] << 16 | p.t << 24;
}

// The counterpart for sources with 16-bit channels, each value in its own 16-bit lane.
ULONGLONG GP_ReadSrcPixel16(GP_CONTEXT *c, int x, int y) {
  const Px p = Read(c, x, y, true);
  return ULONGLONG(p.ch[0]) | ULONGLONG(p.ch[1]) << 16 | ULONGLONG(p.ch[2]) << 32 | ULONGLONG(p.t) << 48;
}

// These four write 8-byte entries whatever the source type, so they require a 16-bit source.
void GP_GetPixSub16(GP_CONTEXT *c, int i, int x, int y) { Sub(c, i, x, y, true); }
void GP_GetPixSubX16(GP_CONTEXT *c, int i, int x, int y) { SubAxis(c, i, x, y, true, true); }
void GP_GetPixSubY16(GP_CONTEXT *c, int i, int x, int y) { SubAxis(c, i, x, y, false, true); }
void GP_GetPix16(GP_CONTEXT *c, int i, int x, int y) { Whole(c, i, x, y, true); }

// These four pick the entry width from the source type, so whoever reads the row must make the
// same choice.
void GP_GetPixSub(GP_CONTEXT *c, int i, int x, int y) { Sub(c, i, x, y, Is16(c)); }
void GP_GetPixSubX(GP_CONTEXT *c, int i, int x, int y) { SubAxis(c, i, x, y, true, Is16(c)); }
void GP_GetPixSubY(GP_CONTEXT *c, int i, int x, int y) { SubAxis(c, i, x, y, false, Is16(c)); }
void GP_GetPix(GP_CONTEXT *c, int i, int x, int y) { Whole(c, i, x, y, Is16(c)); }
