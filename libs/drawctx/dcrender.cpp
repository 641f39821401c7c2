// Row rendering: work-area rows through the window transform, converted, with layers, the
// mask over the background picture, and reduced by ditherlib.
#include "dcinternal.h"

#include <algorithm>
#include <cstring>

#include <ditherlib.h>

using ZkWA2000::WA;

namespace dc {

// ---- image stretcher ----

ImageStretcher::ImageStretcher(WA *wa, const ZKXFORM &xf, int mode, bool extend)
    : m_wa(wa), m_xf(xf), m_mode(mode), m_extend(extend) {
  m_w = wa->GetW();
  m_h = wa->GetH();
  m_type = wa->GetType();
  // Held as long as the stretcher, because Row may return and cache pointers directly into the
  // work area.
  m_access = wa->GetReadAccess();
  std::memset(m_pal, 0, sizeof m_pal);
  if (m_type == 1 || m_type == 2 || m_type == 4) wa->GetPaletteEntries(0, 256, m_pal);
}

// Row sy (already clamped) converted to the plane mode, the work area's own row where it
// already has that format.
const BYTE *ImageStretcher::Row(int sy) {
  // Only one row is kept. A pointer returned earlier may refer to m_buf and is overwritten when
  // another row is converted.
  if (sy == m_cachedY) return m_cachedRow;
  const BYTE *src = m_access->GetReadRow(sy);
  m_cachedY = sy;
  if (!src) {
    // An unreadable row is cached as zeros, so it is not requested again for the following window
    // rows.
    m_buf.assign(size_t(m_w) * Bpp(), 0);
    return m_cachedRow = m_buf.data();
  }
  bool inPlace = (m_mode == 3 && (m_type == 4 || m_type == 8)) || (m_mode == 2 && m_type == 8) ||
                 (m_mode == 1 && m_type == 16);
  // The combinations returned here do not reach the switch, which is why types 4 and 16 lack their
  // direct cases below.
  if (inPlace) return m_cachedRow = src;
  m_buf.resize(size_t(m_w) * Bpp());
  BYTE *o = m_buf.data();
  int n = m_w;
  switch (m_type) {
    case 1:
      if (m_mode == 1) WA_Conv_1_To_RGB(src, 0, n, o);
      else if (m_mode == 2) WA_Conv_1_To_Gray(src, 0, n, o);
      else WA_Conv_1_To_8(src, 0, n, o);
      break;
    case 2:
      if (m_mode == 1) WA_Conv_4_To_RGB(src, 0, n, o, m_pal);
      else if (m_mode == 2) WA_Conv_4_To_Gray(src, 0, n, o, m_pal);
      else WA_Conv_4_To_8(src, 0, n, o);
      break;
    case 4:
      if (m_mode == 1) WA_Conv_8_To_RGB(src, 0, n, o, m_pal);
      else WA_Conv_8_To_Gray(src, 0, n, o, m_pal);
      break;
    case 8:
      if (m_mode == 1) WA_Conv_Gray_To_RGB(src, 0, n, o);
      else std::memcpy(o, src, size_t(n));
      break;
    case 32:
      if (m_mode == 1) WA_Conv_16Gray_To_RGB(src, 0, n, o);
      else WA_Conv_16Gray_To_Gray(src, 0, n, o);
      break;
    case 16:
      WA_Conv_RGB_To_Gray(src, 0, n, o);
      break;
    case 64:
      if (m_mode == 1) WA_Conv_48RGB_To_RGB(src, 0, n, o);
      else WA_Conv_48RGB_To_Gray(src, 0, n, o);
      break;
    default:
      std::memset(o, 0, m_buf.size());
  }
  return m_cachedRow = o;
}

// Point-samples the window columns left to right - 1 of window row y into out. Outside the image
// it repeats the edge pixel if m_extend is set and otherwise writes zeros.
void ImageStretcher::Stretch(BYTE *out, int left, int right, int y) {
  int n = right - left, bpp = Bpp();
  if (n <= 0) return;
  // The source column of each window column depends only on the range, so the table is kept while
  // the same range is asked for row after row.
  if (left != m_colLeft || right != m_colRight) {
    m_cols.resize(size_t(n));
    const XFFACT &fx = m_xf.GetXFactor();
    for (int i = 0; i < n; ++i) m_cols[size_t(i)] = fx.Forward(left + i, XF_POINT);
    // A plain copy is possible if the columns rise by exactly one and stay inside the image: 10 to
    // 19 for n = 10 differ by 9. The loop is still needed, since a repeated and a skipped column
    // could cancel out in that difference.
    m_contiguous = m_cols[0] >= 0 && m_cols[size_t(n - 1)] < m_w && m_cols[size_t(n - 1)] - m_cols[0] == n - 1;
    for (int i = 1; m_contiguous && i < n; ++i) m_contiguous = m_cols[size_t(i)] == m_cols[size_t(i - 1)] + 1;
    m_colLeft = left;
    m_colRight = right;
  }
  LONG sy = m_xf.GetYFactor().Forward(y, XF_POINT);
  if (sy < 0 || sy >= m_h) {
    if (!m_extend) {
      std::memset(out, 0, size_t(n) * bpp);
      return;
    }
    sy = std::clamp<LONG>(sy, 0, m_h - 1);
  }
  const BYTE *row = Row(sy);
  if (m_contiguous) {
    std::memcpy(out, row + size_t(m_cols[0]) * bpp, size_t(n) * bpp);
    return;
  }
  const LONG *cols = m_cols.data();
  if (bpp == 3) {
    for (int i = 0; i < n; ++i, out += 3) {
      LONG sx = cols[i];
      if (sx < 0 || sx >= m_w) {
        if (!m_extend) {
          out[0] = out[1] = out[2] = 0;
          continue;
        }
        sx = sx < 0 ? 0 : m_w - 1;
      }
      const BYTE *p = row + size_t(sx) * 3;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      LONG sx = cols[i];
      if (sx < 0 || sx >= m_w) {
        if (!m_extend) {
          out[i] = 0;
          continue;
        }
        sx = sx < 0 ? 0 : m_w - 1;
      }
      out[i] = row[sx];
    }
  }
}

// ---- the row renderer ----

RowRenderer::RowRenderer(WA *wa, WA *mask, ZK_CDOPT o, void *optWork, LOGPALETTE *pal, int phaseX, int phaseY,
                         int left, int right, const ZKXFORM &xf, Impl *d)
    : m_dc(d), m_wa(wa), m_mask(mask), m_left(left), m_right(right), m_xf(xf) {
  // The settled options select the working mode: B,G,R if colour is wanted, grey if not, and bare
  // palette indices if the image's own palette is shown without layers.
  int t = wa->GetType();
  int L = d->VisibleLayerCount();
  switch (t) {
    case 1:
      if (!o.ownPalette) m_mode = o.colour == 1 ? 1 : 2;
      else if (L == 0) m_mode = 3;
      else {
        // Indices cannot be blended with layers, so the image is composed in grey and dithered
        // back to two levels.
        m_mode = 2;
        o = ZK_CDOPT(0, 0, 2, 8);
      }
      break;
    case 2:
    case 4:
      if (!o.ownPalette) m_mode = o.colour == 1 ? 1 : 2;
      else if (L == 0) m_mode = 3;
      else {
        // For the same reason palette images are composed in B,G,R and then dithered back to their
        // own palette, which is read into m_fallbackPal and replaces the caller's pal and optWork.
        m_mode = 1;
        o = ZK_CDOPT(1, 0, t == 2 ? 16 : 256, 15);
        m_fallbackPal = NewLogPalette();
        if (!m_fallbackPal) throw bltbadparams();
        m_fallbackPal->palNumEntries = (WORD)wa->GetPaletteEntries(0, 256, m_fallbackPal->palPalEntry);
        m_fallbackObj = DitherCreateObject();
        if (!m_fallbackObj) throw bltbadparams();
        optWork = DitherLockObject((HDITHEROBJ)m_fallbackObj);
        pal = m_fallbackPal;
      }
      break;
    case 8:
    case 32: m_mode = (!o.ownPalette && o.colour == 1) ? 1 : 2; break;
    default: m_mode = o.colour == 1 ? 1 : 2; break;
  }
  m_opt = o;
  if (m_mode == 1) {
    m_dither = o.colours != 16777216;
    m_outBits = o.colours > 256 ? 24 : 8;
  } else if (m_mode == 2) {
    // Grey images shown with their own palette use a grey ramp, so the grey values serve as
    // indices and need no dithering.
    bool greyOwn = (t == 8 || t == 32) && o.ownPalette == 1;
    m_dither = o.colours < 256 && !greyOwn;
    m_outBits = 8;
  } else {
    m_dither = false;
    m_outBits = 8;
  }
  int width = right - left;
  int cb = m_mode == 1 ? 3 : 1;
  // compositor
  m_image = std::make_unique<ImageStretcher>(wa, xf, m_mode, true);
  if (mask) m_maskStr = std::make_unique<ImageStretcher>(mask, xf, 2, true);
  if (L > 0) {
    m_layers.resize(size_t(L));
    size_t k = 0;
    for (Layer *l = d->m_firstLayer; l && k < m_layers.size(); l = l->next) {
      if (!l->visible) continue;
      LayerSlot &s = m_layers[k++];
      // Joins the layer's own transform with the window's, so layer pixels are sampled in one step
      // from window coordinates.
      s.xf = l->xf * xf;
      s.bounds = l->bounds;
      s.image = std::make_unique<ImageStretcher>(l->image, s.xf, m_mode, true);
      s.mask = std::make_unique<ImageStretcher>(l->mask, s.xf, 2, false);
    }
    m_lrow.resize(size_t(width) * cb);
    m_lmask.resize(size_t(width));
  }
  if (mask) m_maskRow.resize(size_t(width));
  if (m_dither) {
    // Dithering reads a composed row and writes a narrower one, so it needs a buffer of its own;
    // other modes compose directly into the output.
    m_comp.resize(size_t(width) * cb);
    DWORD w = optWork ? *(const DWORD *)optWork : 0;
    m_ditherer = DitherBeginRows(m_mode == 1 ? 1 : 0, (DWORD)o.colours, (DWORD)o.kindDither, w, pal, phaseX, phaseY, 0,
                                 width - 1, nullptr);
    if (!m_ditherer) throw bltbadparams();
  }
}

RowRenderer::~RowRenderer() {
  // The session was opened with the fallback palette and object, so it ends before they are
  // unlocked, destroyed and freed.
  if (m_ditherer) DitherEndRows((HDITHERROWS)m_ditherer);
  if (m_fallbackObj) {
    DitherUnlockObject((HDITHEROBJ)m_fallbackObj);
    DitherDestroyObject((HDITHEROBJ)m_fallbackObj);
  }
  FreeLogPalette(m_fallbackPal);
}

// Builds window row r in the working mode: first the image, then the layers, then the background
// wherever the mask lets it through.
void RowRenderer::Compose(BYTE *row, int r) {
  int width = m_right - m_left;
  int cb = m_mode == 1 ? 3 : 1;
  m_image->Stretch(row, m_left, m_right, r);
  // Runs from the last slot to the first, so the first visible layer of the list ends up on top.
  for (size_t i = m_layers.size(); i-- > 0;) {
    LayerSlot &s = m_layers[i];
    RECT lr = s.bounds;
    try {
      s.xf.RevXForm(lr, XF_COVER);
    } catch (...) {
      // A layer whose bounds cannot be mapped to the window is left out; the rest of the row is
      // still composed.
      continue;
    }
    int x0 = std::max<LONG>(lr.left, m_left), x1 = std::min<LONG>(lr.right, m_right);
    if (r < lr.top || r >= lr.bottom || x0 >= x1) continue;
    s.image->Stretch(m_lrow.data(), x0, x1, r);
    s.mask->Stretch(m_lmask.data(), x0, x1, r);
    BYTE *o = row + size_t(x0 - m_left) * cb;
    for (int x = 0; x < x1 - x0; ++x) {
      unsigned m = m_lmask[size_t(x)];
      for (int c = 0; c < cb; ++c) {
        BYTE &b = o[x * cb + c];
        // The mask value is the layer's weight: 100 below, 200 in the layer and m = 128 give (100
        // * 127 + 200 * 128) / 255 = 150. At 0 the pixel stays, at 255 the layer replaces it.
        b = (BYTE)((b * (255 - m) + m_lrow[size_t(x) * cb + c] * m) / 255);
      }
    }
  }
  if (m_maskStr && m_dc->IsMaskAllowed()) {
    m_maskStr->Stretch(m_maskRow.data(), m_left, m_right, r);
    RECT org{};
    BITMAPINFO *pic = m_dc->GetBackgroundPicture(&org);
    const BYTE *pbits = nullptr;
    int pw = 0, ph = 0;
    size_t ps = 0;
    bool bottomUp = true;
    if (pic) {
      pw = pic->bmiHeader.biWidth;
      ph = pic->bmiHeader.biHeight;
      bottomUp = ph > 0;
      if (ph < 0) ph = -ph;
      // DIB rows are padded to four bytes: 5 pixels take 15 bytes, stored as 16. The arithmetic
      // expects a 24-bit picture whose pixels follow the 40-byte header.
      ps = ((size_t)pw * 24 + 31) / 32 * 4;
      pbits = (const BYTE *)pic + 40;
    }
    for (int x = 0; x < width; ++x) {
      unsigned m = m_maskRow[size_t(x)];
      // Full mask keeps the composed pixel; anything lower mixes in the background picture, or
      // white if there is none.
      if (m == 255) continue;
      const BYTE *pp = nullptr;
      if (pbits) {
        // Tiles the picture from its origin. Adding pw keeps the result positive left of it: 3 -
        // 10 = -7 with pw = 8 gives (-7 + 8) % 8 = 1.
        int64_t px = ((int64_t(m_left) + x - org.left) % pw + pw) % pw;
        int64_t py = ((int64_t(r) - org.top) % ph + ph) % ph;
        (void)bottomUp;  // rows are taken in the order they are stored
        pp = pbits + size_t(py) * ps + size_t(px) * 3;
      }
      if (m_mode == 1) {
        BYTE *o = row + size_t(x) * 3;
        for (int c = 0; c < 3; ++c) {
          if (m == 0) o[c] = pp ? pp[c] : 255;
          else if (pp) o[c] = (BYTE)((pp[c] * (255 - m) + o[c] * m) / 255);
          else o[c] = (BYTE)((255 - m) + o[c] * m / 255);
        }
      } else {
        BYTE &o = row[x];
        // The weights add up to 1000 and 500 rounds: pure red gives (299 * 255 + 500) / 1000 = 76.
        unsigned g = pp ? (299u * pp[2] + 587u * pp[1] + 114u * pp[0] + 500) / 1000 : 255;
        if (m == 0) o = (BYTE)g;
        else if (pp) o = (BYTE)((o * m + g * (255 - m)) / 255);
        else o = (BYTE)((255 - m) + o * m / 255);
      }
    }
  }
}

// Writes window rows end - 1 down to first, because a bottom-up DIB stores the lowest row first.
// bits must hold a stride rounded up to four bytes for each row.
void RowRenderer::Render(BYTE *bits, int first, int end) {
  int width = m_right - m_left;
  size_t stride = ((size_t)m_outBits * width + 31) / 32 * 4;
  // Zoomed in, consecutive window rows show the same work-area row: without layers or a
  // mask the composed row is kept and copied.
  const XFFACT &fy = m_xf.GetYFactor();
  bool reuse = !m_dither && m_layers.empty() && !m_maskStr && (uint64_t)std::abs((int64_t)fy.anum()) < fy.den();
  size_t bytes = size_t(width) * (m_mode == 1 ? 3 : 1);
  if (reuse && m_last.size() != bytes) m_last.resize(bytes);
  for (int r = end - 1; r >= first; --r, bits += stride) {
    if (m_dither) {
      Compose(m_comp.data(), r);
      DitherRow(m_comp.data(), bits, (HDITHERROWS)m_ditherer);
    } else if (reuse) {
      LONG sy = fy.Forward(r, XF_POINT);
      if (sy == m_lastY) {
        std::memcpy(bits, m_last.data(), bytes);
      } else {
        Compose(bits, r);
        // Saved before the corrections below, which change bits in place and may depend on the
        // window row. The copy for the next row thus starts uncorrected and receives its own
        // correction.
        std::memcpy(m_last.data(), bits, bytes);
        m_lastY = sy;
      }
    } else {
      Compose(bits, r);
    }
    m_dc->CorrectBitsPixels(m_xf, r, bits, m_outBits, m_left, m_right, r);
    m_dc->CorrectBitsRow(bits, m_outBits, width);
  }
}

// ---- true-colour correction ----

int64_t AxisPos(const XFFACT &f, int64_t w) {
  int64_t a = f.anum(), b = f.bnum(), d = f.den();
  int64_t num = a * w + b + (a >= 0 ? a / 2 : -((-a + 1) / 2));
  int64_t q = num / d;
  // Division truncates towards zero, so negative results with a remainder are lowered by one: -1 /
  // 2 becomes -1, not 0.
  if (num % d != 0 && num < 0) --q;
  return q;
}

// Starts with an empty coordinate map, so columns and rows computed for an earlier transform
// cannot be reused. Pixel correction does nothing outside the span between this call and
// EndConvert.
void TrueImpl::BeginConvert(const ZKXFORM &xf) {
  m_map = std::make_unique<CoordMap>();
  m_map->xf = xf;
  if (m_correct) m_correct->Begin();
}

void TrueImpl::EndConvert() {
  if (m_correct) m_correct->End();
  m_map.reset();
}

void TrueImpl::CorrectBitsPixels(const ZKXFORM &, int row, BYTE *bits, int bpp, int left, int right, int) {
  if (!m_correct || !m_map) return;
  CoordMap &m = *m_map;
  if (left != m.left || right != m.right) {
    m.cols.resize(size_t(std::max(0, right - left)));
    const XFFACT &f = m.xf.GetXFactor();
    int64_t a = f.anum(), d = f.den();
    // floor((a w + b + floor(a / 2)) / d), stepped by a: quotient and remainder carried.
    int64_t num = a * left + f.bnum() + (a >= 0 ? a / 2 : -((-a + 1) / 2));
    int64_t q = num / d, rem = num % d;
    if (rem < 0) {
      rem += d;
      --q;
    }
    // For a = 3, b = 0, d = 2 from column 0, quotient and remainder start at 0 and 1 and step by 1
    // and 1, giving 0, 2, 3. Both remainders are below d, so one carry per step is enough.
    int64_t aq = a / d, ar = a % d;
    if (ar < 0) {
      ar += d;
      --aq;
    }
    for (size_t i = 0; i < m.cols.size(); ++i) {
      m.cols[i] = (int)q;
      q += aq;
      rem += ar;
      if (rem >= d) {
        rem -= d;
        ++q;
      }
    }
    m.left = left;
    m.right = right;
  }
  // The row position is computed once and serves all pixels of the row.
  if (row != m.row) {
    m.rowValue = (int)AxisPos(m.xf.GetYFactor(), row);
    m.row = row;
  }
  int step = bpp / 8;
  for (int i = 0; i < right - left; ++i) {
    BYTE *p = bits + size_t(i) * step;
    // 24-bit pixels are stored B,G,R, so red is at p + 2. With 8 bits, one byte stands for all
    // three channels.
    if (step >= 3) m_correct->CorrectPixel(bpp, p + 2, p + 1, p, m.cols[size_t(i)], m.rowValue);
    else m_correct->CorrectPixel(bpp, p, p, p, m.cols[size_t(i)], m.rowValue);
  }
}

void TrueImpl::CorrectBitsRow(BYTE *row, int bits, long count) {
  if (m_correct) m_correct->CorrectRow(row, bits, count);
  // Bytes of an 8-bit row are palette indices, and running them through a gamma table would select
  // other entries. Gamma therefore applies only to 24-bit rows, after the pixel correction.
  if (bits <= 8 || GammaIsIdentity()) return;
  for (long i = 0; i < count; ++i, row += 3) {
    row[0] = m_gammaB[row[0]];
    row[1] = m_gammaG[row[1]];
    row[2] = m_gammaR[row[2]];
  }
}

}  // namespace dc
