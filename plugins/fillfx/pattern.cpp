// The pattern fill: an image from a file, tiled, scaled over the layer or cropped to the
// layer's proportions and scaled. The sampling reads the running instance's own data (no
// module-wide current instance), so pattern fills may run side by side.
#include <imgio.h>
#include <psclamp.h>
#include <psreadsink.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fillcommon.h"

using plugsupport::Clamped;

namespace fillfx {
namespace {

// Fills a layer row by row with pixels sampled from a loaded image. A path parameter, the pane's
// button or the start of a run leads to LoadPatternImage, which leaves the image, its palette and
// its size in PatternData. FillPatternProcessBegin then opens a row accessor and the output buffer
// and picks the part of the pattern to scale. FillPatternPreprocessRow samples into that buffer
// and hands it to InsertRow, and FillPatternProcessEnd closes both. The run needs that order,
// since a row without accessor or buffer is refused.
const char kPatternSection[] = "Pattern Fill";
// The terminating null counts, so the longest path accepted has 143 characters.
constexpr int kPathSize = 144;

// The image reference and the palette are owned here and go together in ReleasePattern. The region
// is in pattern pixels and is set for types 1 and 2 only, as tiling doesn't use it. The accessor
// px exists only between begin and end of a run.
struct PatternData {
  // 0 tiles the pattern, 1 stretches all of it over the layer, 2 stretches a centred crop with the
  // layer's proportions.
  int type;
  char *path;
  int flags59;
  void *doc;
  int regionW, regionH, regionX, regionY;
  int patW, patH;
  int patType;
  WAPIX *px;
  int terminated;
  RowOut out;
  PALETTEENTRY *palette;
  ZkWA2000::WA *image;
  LVPANEGROUP *pane;
  LVSITE *site;
  HWND paneWindow;
};

const DWORD kPatternFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kPatternMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kPatternCaps[7] = {0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040};
const LVPARAMDEF kPatternP0 = {0, 0, 2, 1, 2, WORD(offsetof(PatternData, type)), 0};
const LVPARAMDEF kPatternP1 = {1, 0, LVPT_STRING, 1, 6, WORD(offsetof(PatternData, path)), 0};
// No member stands behind the rectangle: FillPatternGetParameter computes it on request, so the
// offset is 0.
const LVPARAMDEF kPatternP57 = {57, 0, LVPT_RECT, 1, 4, 0, 0};
const LVPARAMDEF kPatternP59 = {59, 0, 2, 1, 0, WORD(offsetof(PatternData, flags59)), 0};
const LVPARAMDEF kPatternP21 = {LVSP_IMAGEOBJ, 0, LVPT_OBJECT, 1, 0, WORD(offsetof(PatternData, doc)), 0};
const LVPARAMDEF *const kPatternParams[] = {&kPatternP0, &kPatternP1, &kPatternP57, &kPatternP59, &kPatternP21, nullptr};
const LVPANEDEF kPatternPane = {900, 0, 9, 315, 900};
const LVPANEDEF *const kPatternPanes[] = {&kPatternPane, nullptr};

PatternData *PatternDataOf(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<PatternData *>(LVGetDataAddress(s, t)) : nullptr; }

// Both pointers are cleared, so a second call does nothing. The accessor px is not touched here.
void ReleasePattern(PatternData *d) {
  if (d->image) d->image->Release();
  d->image = nullptr;
  std::free(d->palette);
  d->palette = nullptr;
}

// Loads a pattern: from the path, or chosen in the file dialog when path is null. The new
// image goes into a temporary and replaces the old one only on success, so a failed load
// keeps the pattern the tool had. 0 on success, else the host's error: 26 a file that cannot
// be opened, 18 one that cannot be read, 256 a path too long for the buffer, 1 cancelled.
int LoadPatternImage(PatternData *d, const char *path) {
  // the file dialog fills a buffer of MAX_PATH characters; the tool keeps kPathSize of them
  char buffer[MAX_PATH];
  plugsupport::CReadFileWA sink;
  int ok;
  if (!path) {
    buffer[0] = 0;
    ok = ImExp_SelectFileAndRead(&sink, d->paneWindow, buffer, 0xFFFF, nullptr, nullptr, 1);
    if (!ok) return 1;
    // The dialog may return a longer path than the tool can keep. The check comes before anything
    // in d changes.
    if (strnlen(buffer, sizeof buffer) >= size_t(kPathSize)) return LVE_BADARG;
  } else {
    if (strlen(path) >= size_t(kPathSize)) return LVE_BADARG;
    strcpy(buffer, path);
    // Opening the file first tells a file that cannot be opened (26) from one that opens but gives
    // no image (18).
    HANDLE f = CreateFileA(buffer, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 26;
    CloseHandle(f);
    ok = ImExp_ReadFile(&sink, d->paneWindow, buffer, 0xFFFF, nullptr, nullptr, 1);
  }
  ZkWA2000::WA *img = ok ? sink.Image() : nullptr;
  if (!img) return path ? 18 : 1;
  PALETTEENTRY *pal = nullptr;
  const int type = img->GetType();
  if (type == 1 || type == 2 || type == 4 || type == 8) {
    // The count follows the depth: 2 colours for type 1, 16 for type 2, 256 for types 4 and 8. The
    // extra entry stays zero.
    const int n = type == 1 ? 2 : type == 2 ? 16 : 256;
    pal = static_cast<PALETTEENTRY *>(std::calloc(size_t(n) + 1, sizeof(PALETTEENTRY)));
    if (!pal) return LVE_MEMORY;
    img->GetPaletteEntries(0, WORD(n), pal);
  }
  // The tool takes its own reference, as the sink ends with this function. Doing so before
  // ReleasePattern also keeps the image alive should it be the one already held.
  img->AddRef();
  ReleasePattern(d);
  d->image = img;
  d->palette = pal;
  d->patType = type;
  d->patW = img->GetW();
  d->patH = img->GetH();
  if (!path) strcpy(d->path ? d->path : buffer, buffer);
  if (d->paneWindow) SendDlgItemMessageA(d->paneWindow, 797 + PaneShift(d->site, d->pane), 1125, WPARAM(img), 0);
  return 0;
}

// Pattern pixel (x, y) as 16-bit channels (8-bit patterns give their bytes; wide says which).
void Sample(const PatternData *d, const BYTE *row, int x, int c[3]) {
  switch (d->patType) {
    case 1: case 2: case 4: case 8: {
      int i;
      // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
      if (d->patType == 1) i = (row[x >> 3] >> (7 - (x & 7))) & 1;
      else if (d->patType == 2) i = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
      else i = row[x];
      const PALETTEENTRY &p = d->palette[i];
      c[0] = p.peRed, c[1] = p.peGreen, c[2] = p.peBlue;
      return;
    }
    // Colour triples are stored blue first, hence the reversed indexes here and for type 64.
    case 16: c[0] = row[3 * x + 2], c[1] = row[3 * x + 1], c[2] = row[3 * x]; return;
    case 32: c[0] = c[1] = c[2] = reinterpret_cast<const WORD *>(row)[x]; return;
    case 64: {
      const WORD *w = reinterpret_cast<const WORD *>(row);
      c[0] = w[3 * x + 2], c[1] = w[3 * x + 1], c[2] = w[3 * x];
      return;
    }
  }
  // A type not handled above samples as black, so c is set on every path.
  c[0] = c[1] = c[2] = 0;
}

}  // namespace
}  // namespace fillfx

using namespace fillfx;

extern "C" {

LVEXPORT int FillPatternInit(LVSITE *s, LVTOOLINSTANCE *t) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // A stored setting may hold any number, so it is brought into 0 to 2 before use.
  d->type = Clamped(LVGetProfileInt(s, kPatternSection, "Type", 0), 0, 2);
  // Zeroed memory makes the path an empty string until a pattern is chosen.
  d->path = static_cast<char *>(std::calloc(kPathSize, 1));
  d->terminated = 0;
  return 0;
}

LVEXPORT int FillPatternTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return 0;
  ReleasePattern(d);
  std::free(d->path);
  d->path = nullptr;
  LVWriteProfileInt(s, kPatternSection, "Type", Clamped(d->type, 0, 2));
  // From here on a path parameter is accepted but ignored, and the pane's button loads nothing.
  d->terminated = 1;
  return 0;
}

LVEXPORT int FillPatternSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (id != 0 && id != 1) return LVE_NOENTRY;
  if (flag) return LVE_INDEX;
  if (id == 0) {
    // The unsigned remainder keeps any value in 0 to 2: 4 becomes 1, and -1 becomes 0. With a pane
    // open the value travels as message 1037, whose handler takes the same remainder and also
    // moves the list selection.
    const unsigned v = unsigned(*static_cast<int *>(value));
    if (d->pane)
      LVSendMessageToPane(s, d->pane, 1037, WPARAM(v), 1);
    else
      d->type = int(v % 3);
    return 0;
  }
  if (d->terminated) return 0;
  const char *path = *static_cast<char **>(value);
  if (!path) return LVE_BADARG;
  const int e = LoadPatternImage(d, path);
  return e == 1 ? LVE_BADARG : e;
}

LVEXPORT int FillPatternGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (flag) return LVE_INDEX;
  if (id == 1) {
    // The caller receives a newly allocated string, not a pointer to the tool's own buffer.
    char *text = LVAllocString(s, d->path ? d->path : "");
    if (!text) return LVE_MEMORY;
    *static_cast<char **>(value) = text;
    return 0;
  }
  if (id == 57) {
    LVRECT r;
    if (int e = GetFillAreaRect(s, t, &r)) return e;
    return LVCopyParameter(s, value, &r, LVPT_RECT, 0);
  }
  return LVE_NOENTRY;
}

LVEXPORT INT_PTR FillPatternDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  PatternData *d = PatternDataOf(s, user ? user->tool : nullptr);
  if (!d) return 0;
  // The pane must be stored before PaneShift is called, because the shift of the control numbers
  // is worked out from it.
  if (msg == WM_PANEATTACH) d->pane = reinterpret_cast<LVPANEGROUP *>(lp), d->site = s;
  const int sh = PaneShift(s, d->pane);
  switch (msg) {
    case WM_PANEATTACH:
      PaneTitle(window, 413);
      FillList(GetDlgItem(window, 878 + sh), 510, 512, true);
      d->paneWindow = window;
      // Going through message 1037 sets the list selection by the same route as later changes.
      SendMessageA(window, 1037, WPARAM(d->type), 1);
      if (d->image) SendDlgItemMessageA(window, 797 + sh, 1125, WPARAM(d->image), 0);
      return 1;
    case WM_PANEDETACH:
      // With these cleared, a type parameter is written straight to d->type and a load no longer
      // sends the image to a window.
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1037:
      // A list without a selection answers -1, which ends up as type 0 here.
      d->type = int(unsigned(wp) % 3);
      SendDlgItemMessageA(window, 878 + sh, CB_SETCURSEL, WPARAM(d->type), 0);
      return 1;
    case WM_COMMAND: {
      // Taking the shift off lets the comparisons below use the unshifted control numbers.
      const int id = int(LOWORD(wp)) - sh;
      if (id == 797 && !d->terminated) {
        LoadPatternImage(d, nullptr);
      } else if (id == 878 && HIWORD(wp) == CBN_SELCHANGE) {
        SendMessageA(window, 1037, WPARAM(SendDlgItemMessageA(window, 878 + sh, CB_GETCURSEL, 0, 0)), 0);
      }
      return 1;
    }
    case WM_HELP: {
      static const DWORD pairs[] = {878, 16600, 797, 16601, 0, 0};
      return PaneHelp(s, d->pane, lp, pairs);
    }
  }
  return 0;
}

LVEXPORT int FillPatternProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // Without a pattern the run asks for one, and cancelling or a failed load aborts it before
  // anything is opened.
  if (!d->image && LoadPatternImage(d, nullptr)) return LVE_ABORT;
  d->px = plugsupport::NewWAPIX(d->image, 0);
  if (!d->px) return LVE_MEMORY;
  // A failure here undoes the accessor, so that no half-started run is left behind.
  if (int e = BeginRows(s, t, &d->out)) {
    plugsupport::DeleteWAPIX(d->px);
    d->px = nullptr;
    return e;
  }
  const int type = Clamped(d->type, 0, 2);
  // 64-bit copies keep the products of two sides below from overflowing an int.
  const long long ow = d->out.outW, oh = d->out.outH, pw = d->patW, ph = d->patH;
  if (type == 1) {
    d->regionX = d->regionY = 0, d->regionW = d->patW, d->regionH = d->patH;
  } else if (type == 2) {
    // Cross-multiplying compares the proportions without division. For a 100 x 100 pattern and a
    // 400 x 200 layer, 20000 < 40000 keeps the full width, and the height becomes 20000 / 400 = 50
    // starting at row 25. A 200 x 400 layer takes the other branch: width 50 from column 25.
    if (oh * pw < ow * ph) {
      d->regionW = d->patW;
      // The outer max keeps at least one row in very flat crops, the inner one avoids dividing by
      // a zero width.
      d->regionH = int(std::max<long long>(1, oh * pw / std::max<long long>(ow, 1)));
      d->regionX = 0;
      d->regionY = (d->patH - d->regionH) / 2;
    } else {
      d->regionH = d->patH;
      d->regionW = int(std::max<long long>(1, ow * ph / std::max<long long>(oh, 1)));
      d->regionY = 0;
      d->regionX = (d->patW - d->regionW) / 2;
    }
  }
  return 0;
}

LVEXPORT int FillPatternPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  PatternData *d = PatternDataOf(s, t);
  if (!d || !d->px || !d->out.buffer) return 114;
  RowOut &o = d->out;
  const int type = Clamped(d->type, 0, 2);
  const bool wide = d->patType == 32 || d->patType == 64;
  // Brings a sample to the output's depth: 16-bit channels lose their low byte for 8-bit output,
  // and 8-bit ones are multiplied by 256 for 16-bit output, so 200 becomes 51200. Other output
  // types keep the pixel.
  auto emit = [&](int i, const int c[3]) {
    switch (o.type) {
      case 8: reinterpret_cast<DWORD *>(o.buffer)[i] = DWORD(wide ? c[0] >> 8 : c[0]); break;
      case 16:
        if (wide) o.Put8(i, c[0] >> 8, c[1] >> 8, c[2] >> 8);
        else o.Put8(i, c[0], c[1], c[2]);
        break;
      case 32: o.Put16(i, wide ? c[1] : c[0] * 256, 0, 0); break;
      case 64:
        if (wide) o.Put16(i, c[0], c[1], c[2]);
        else o.Put16(i, c[0] * 256, c[1] * 256, c[2] * 256);
        break;
      default: o.Keep(i);
    }
  };
  int c[3];
  if (type == 0) {
    // Adding the height and taking the remainder again handles rows above the origin: y = -3 with
    // height 10 gives -3, then 7.
    const int sy = int(((long long)y % d->patH + d->patH) % d->patH);
    const BYTE *row = plugsupport::GetWAPIXRow(sy, d->px);
    if (!row) return LVE_MEMORY;
    for (int i = 0; i < o.width; ++i) {
      // Counting from rect.x ties the tiles to the layer's coordinates, so they don't move with
      // the left edge of the filled area.
      const long long x = (long long)o.rect.x + i;
      Sample(d, row, int((x % d->patW + d->patW) % d->patW), c);
      emit(i, c);
    }
    return InsertRow(s, t, y, &o);
  }
  // Positions are in sixteenths of a pattern pixel. With regionH 50, regionY 25 and outH 200, y =
  // 10 gives fy = 40, so sy = (40 + 400) / 16 = 27 and a = 8, halfway to row 28.
  const long long fy = (unsigned long long)((long long)y * d->regionH * 16) / (unsigned long long)std::max(o.outH, 1);
  const int sy = int(std::min<long long>((fy + 16LL * d->regionY) / 16, d->patH - 1));
  // On the last row the neighbour is the row itself, so blending never reads past the pattern.
  const int sy2 = std::min(sy + 1, d->patH - 1);
  const int a = int(fy % 16);
  // These types take the nearest pixel without blending. Type 8 also goes through the palette, but
  // its colours are blended.
  const bool indexed = d->patType == 1 || d->patType == 2 || d->patType == 4;
  // the two source rows are copied: one accessor keeps one row valid at a time
  const size_t stride = size_t(d->image->GetBPLine());
  BYTE *rows = static_cast<BYTE *>(std::malloc(stride * 2));
  if (!rows) return LVE_MEMORY;
  const BYTE *r1 = plugsupport::GetWAPIXRow(sy, d->px);
  if (r1) memcpy(rows, r1, stride);
  const BYTE *r2 = r1 ? plugsupport::GetWAPIXRow(sy2, d->px) : nullptr;
  // Covers a failure of either row, since r2 stays null when r1 is; the buffer has to be freed
  // here.
  if (!r2) {
    std::free(rows);
    return LVE_MEMORY;
  }
  memcpy(rows + stride, r2, stride);
  for (int i = 0; i < o.width; ++i) {
    // Columns left of the layer repeat column 0, which also keeps the remainder b from going
    // negative.
    const long long x = std::max<long long>((long long)o.rect.x + i, 0);
    const long long fx = x * d->regionW * 16 / std::max(o.outW, 1);
    const int sx = int(std::min<long long>((fx + 16LL * d->regionX) / 16, d->patW - 1));
    const int sx2 = std::min(sx + 1, d->patW - 1);
    const int b = int(fx % 16);
    if (indexed) {
      Sample(d, rows, sx, c);
    } else {
      int p00[3], p10[3], p01[3], p11[3];
      Sample(d, rows, sx, p00);
      Sample(d, rows, sx2, p10);
      Sample(d, rows + stride, sx, p01);
      Sample(d, rows + stride, sx2, p11);
      // The four weights add up to 256, which the shift by 8 takes out again. With b = 4 and a = 8
      // they are 96, 32, 96 and 32, so 0 on the left and 200 on the right give 12800 >> 8 = 50.
      for (int k = 0; k < 3; ++k)
        c[k] = int(((long long)p00[k] * (16 - b) * (16 - a) + (long long)p10[k] * b * (16 - a) +
                    (long long)p01[k] * (16 - b) * a + (long long)p11[k] * b * a) >> 8);
    }
    emit(i, c);
  }
  std::free(rows);
  return InsertRow(s, t, y, &o);
}

// The image and palette stay loaded, so the next run doesn't ask for a file again.
LVEXPORT int FillPatternProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  PatternData *d = PatternDataOf(s, t);
  if (!d) return 0;
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
  EndRows(s, t, &d->out);
  return 0;
}

LVEXPORT int FillPatternHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20003);
  return 0;
}

}  // extern "C"

namespace fillfx {
// The size and the member offsets are stored as WORD, so PatternData has to stay below 64 KB.
const LVTOOLDESC kPatternTool = {0x210, 130, 10003, 230, WORD(sizeof(PatternData)), 0x79, kPatternFrag, kPatternMethod, kPatternCaps, kPatternParams, kPatternPanes};
}
