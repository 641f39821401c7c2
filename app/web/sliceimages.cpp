// The image file of every slice: cut from the composite, reduced where the format needs it
// and written by the GIF, PNG or JPEG writer, under one progress window.
#include <algorithm>
#include <climits>
#include <cstring>

#include "pixelhelp.h"
#include "webpage.h"

namespace {

// The values one slice is written with.
struct SliceWriteValues {
  // A transparent value of -1 means that no colour is transparent. Only the fields of the format
  // in use are overwritten, so the rest keep these defaults.
  int depth = 8, transparent = -1, optimized = 1, dither = 1, interlace = 1, quality = 50, progressive = 1,
      optimize = 0;
  COLORREF transparentColor = 0;
};

// A depth of 24 passes only for PNG; with png false it falls back to 8, as does an unlisted depth
// such as 2 or 16.
int ClampDepth(int depth, bool png) {
  if (depth == 1 || depth == 4 || depth == 8 || (png && depth == 24)) return depth;
  return 8;
}

// The depth must be clamped first, since it sets the range: at depth 4 the indexes 0 to 15 pass
// and 16 becomes -1.
int ClampTransparent(int index, int depth) {
  if (depth >= 24) return index < 0 ? -1 : index;  // true colour: only whether one is chosen
  return index >= 0 && index < (1 << depth) ? index : -1;
}

// The dot counts only after the last slash, so "a.b/c" has no extension. The result keeps its dot:
// "X.PNG" gives ".png".
CString LowerExtension(const CString &path) {
  int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  int dot = path.ReverseFind('.');
  CString e = dot > slash ? path.Mid(dot) : CString();
  e.MakeLower();
  return e;
}

int ProfileInt(LPCSTR key, int def) {
  return int(GetPrivateProfileIntA("SLICE OPTIONS", key, def, WebSettingsPath()));
}

}  // namespace

// Returns 1 to go on and 0 to stop. The position inside the current image is scaled to its height
// and added to the rows already done: with m_done 100, m_current 50 and position 5 of 10, it shows
// 125. The product is taken in long long so that large counts don't overflow.
int CMultiImageProgress::Step(int position, int count) {
  const LvWebSite &site = WebSite();
  if (count <= 0 || m_total <= 0) return 1;
  long long shown = m_done + (long long)position * m_current / count;
  if (site.progressStep && !site.progressStep(int(std::min<long long>(shown, m_total)), m_total)) {
    // The flag outlasts this call: the slice loop checks it before it starts the next file.
    m_cancelled = TRUE;
    return 0;
  }
  return 1;
}

// The paths match the slices one to one, counted row by row. A file that can't be reduced or
// written goes into failed and the loop moves on; FALSE is returned only when the shared palette
// can't be built.
BOOL WriteSliceImages(ZkWA2000::WA *composite, const std::vector<CSliceRow *> &rows,
                      const std::vector<CString> &paths, std::vector<CString> *failed) {
  if (!composite) return TRUE;
  const WebWriters &wr = GetWebWriters();
  const int W = composite->GetW(), H = composite->GetH();
  // When set, one group of settings and one palette serve all the slices; otherwise each slice
  // brings its own values from its CSliceData.
  BOOL whole = ProfileInt("whole", 1) != 0;
  char word[64] = "";
  GetPrivateProfileStringA("SLICE OPTIONS", "format", "gif", word, sizeof word, WebSettingsPath());
  CString format(word);
  format.MakeLower();
  // "PNG" becomes ".png" here. Only the three exact spellings below pass, so "jpeg" ends up as
  // ".gif".
  if (format.GetLength() && format[0] != '.') format = "." + format;
  if (format != ".gif" && format != ".png" && format != ".jpg") format = ".gif";

  SliceWriteValues common;
  if (format == ".gif") {
    common.depth = ClampDepth(ProfileInt("gifColDepth", 8), false);
    common.transparent = ClampTransparent(ProfileInt("gifColTrans", -1), common.depth);
    common.optimized = ProfileInt("gifStdPal", 1) ? 1 : 0;
    common.dither = ProfileInt("gifDither", 1) ? 1 : 0;
  } else if (format == ".png") {
    common.depth = ClampDepth(ProfileInt("pngColDepth", 8), true);
    common.transparent = ClampTransparent(ProfileInt("pngColTrans", -1), common.depth);
    common.optimized = ProfileInt("pngStdPal", 1) ? 1 : 0;
    common.dither = ProfileInt("pngDither", 1) ? 1 : 0;
    common.interlace = ProfileInt("pngInterlace", 0) ? 1 : 0;
    common.transparentColor = COLORREF(ProfileInt("pngCrTransp", 0)) & 0xFFFFFF;
  } else {
    common.quality = std::clamp(ProfileInt("jpgQuality", 50), 0, 100);
    common.progressive = ProfileInt("jpgProgress", 1) ? 1 : 0;
    common.optimize = ProfileInt("jpgOptimize", 1) ? 1 : 0;
  }

  PALETTEENTRY palette[256];
  std::memset(palette, 0, sizeof palette);
  const int type = composite->GetType();
  auto readPalette = [&](ZkWA2000::WA *wa) {
    int bpp = wa->GetBPP();
    // At most 8 bits gives at most 256 entries, which is the size of the array. Deeper images
    // leave the palette untouched.
    if (bpp <= 8) wa->GetPaletteEntries(0, WORD(1 << bpp), palette);
  };
  if (type != 16) readPalette(composite);

  void *dither = nullptr;
  if (whole && format != ".jpg") {
    // Built once from the full composite, so that the pieces are reduced with the same palette.
    // This runs before the progress window opens, so the early return has nothing to close.
    if (!wr.buildPalette || !wr.buildPalette(composite, common.depth, common.optimized, &dither, palette)) return FALSE;
  }

  long long total = 0;  // of the whole rectangles, which files may make anything
  for (const CSliceRow *row : rows)
    for (const CSlice *s : row->slices) total += (long long)s->Data()->rect.bottom - s->Data()->rect.top;
  CMultiImageProgress progress(71, int(std::clamp<long long>(total, 0, INT_MAX)));
  const LvWebSite &site = WebSite();
  if (site.progressOpen) site.progressOpen(71);

  size_t k = 0;
  for (const CSliceRow *row : rows) {
    for (const CSlice *s : row->slices) {
      // This leaves only the inner loop; the rows that follow break here again at their first
      // slice.
      if (progress.m_cancelled) break;
      const CSliceData *d = s->Data();
      CString path = k < paths.size() ? paths[k] : CString();
      // The count must advance before any continue, or a skipped slice would shift the paths of
      // those after it.
      ++k;
      if (path.IsEmpty() || path.Find("##skip") >= 0) continue;
      CString ext = LowerExtension(path);
      // Clips the slice to the composite: with W 30, a slice from -5 to 40 becomes 0 to 30. One
      // that lies wholly outside is passed over and not reported as failed.
      RECT r = {std::max<LONG>(d->rect.left, 0), std::max<LONG>(d->rect.top, 0), std::min<LONG>(d->rect.right, W),
                std::min<LONG>(d->rect.bottom, H)};
      if (r.right <= r.left || r.bottom <= r.top) continue;
      ZkWA2000::WA *piece = NewWorkArea(type, r.right - r.left, r.bottom - r.top, nullptr);
      if (!piece) continue;
      if (type != 16 && composite->GetBPP() <= 8) piece->SetPaletteEntries(0, WORD(1 << composite->GetBPP()), palette);
      ZkWA2000::ReadWriteWA::Copy(piece, POINT{0, 0}, composite, POINT{r.left, r.top}, r.right - r.left,
                                  r.bottom - r.top, 12);
      SliceWriteValues v = common;
      ZkWA2000::WA *image = piece;
      if (ext != ".jpg") {
        if (!whole) {
          bool gif = ext == ".gif";
          v.depth = ClampDepth(gif ? d->gifColorDepth : d->pngColorDepth, !gif);
          v.transparent = ClampTransparent(gif ? d->gifTransparentIndex : d->pngTransparentIndex, v.depth);
          v.optimized = (d->options & OPT_STD_PALETTE) ? 1 : 0;
          v.dither = (d->options & OPT_DITHER) ? 1 : 0;
          if (!gif) v.transparentColor = d->pngTransparentColor & 0xFFFFFF;
        }
        // The reduction yields a separate image, so the piece is released right after it. For
        // ".jpg" the image is the piece itself, and the one Release at the end of the loop serves
        // both cases.
        image = wr.reduce ? wr.reduce(piece, v.depth, v.optimized, v.dither, whole ? dither : nullptr,
                                      whole ? palette : nullptr)
                          : nullptr;
        piece->Release();
      }
      if (!image) {
        if (failed) failed->push_back(path);
        continue;
      }
      // Must be set before the writer runs, since Step scales its positions by this height.
      progress.m_current = image->GetH();
      if (!whole) {
        // Each reduced image has its own palette in this mode. Clearing first matters because
        // readPalette changes nothing above 8 bits and would leave the entries of the slice
        // before.
        std::memset(palette, 0, sizeof palette);
        readPalette(image);
      }
      int ok = 0;
      if (ext == ".gif") {
        ok = wr.writeGIF ? wr.writeGIF(path, image, palette, v.transparent, &progress) : 0;
      } else if (ext == ".png") {
        if (!whole) v.interlace = (d->options & OPT_PNG_INTERLACE) ? 1 : 0;
        ok = wr.writePNG ? wr.writePNG(path, image, palette, v.depth, v.interlace, v.transparent, v.transparentColor,
                                       &progress)
                         : 0;
      } else {
        if (!whole) {
          v.quality = std::clamp<int>(d->jpegQuality, 0, 100);
          v.progressive = (d->options & OPT_JPG_PROGRESSIVE) ? 1 : 0;
          v.optimize = (d->options & OPT_JPG_OPTIMIZE) ? 1 : 0;
        }
        // An exception that left this function would skip the release of the image, the closing of
        // the progress window and the freeing of the dither object.
        try {
          ok = wr.writeJPEG ? wr.writeJPEG(path, image, v.quality, v.progressive, v.optimize, &progress) : 0;
        } catch (...) {
          ok = 0;  // a file that could not be created
        }
      }
      if (!ok && failed) failed->push_back(path);
      // Counted after a failed write too, so the progress still moves past that file.
      progress.m_done += image->GetH();
      image->Release();
    }
  }
  if (site.progressClose) site.progressClose();
  // Freed only after the loop, because each shared reduction uses it.
  if (dither && wr.destroyDither) wr.destroyDither(dither);
  return TRUE;
}
