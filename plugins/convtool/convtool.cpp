// convtool: conversion of the image to each of the seven pixel types. Seven tools on one set
// of entries, one instance record and one settings section ("Converter"); they differ in
// the target type their Init stores and in their panes. A run is put together once in
// ConvertProcessBegin: at most one first-stage kernel, at most one row ditherer of
// ditherlib, and one packer handing processed rows to the host.
#include "convtool.h"

#include <ditherlib.h>
#include <psclamp.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "octree.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace convtool {

namespace {

const DWORD kFrag[7] = {0, 0, 0, 0, 0, 0, 0};
const DWORD kMethod[7] = {0, 0, 0, 0, 0, 0, 0};
// WATYPE order 1, 2, 4, 8, 16, 32, 64: the paletted types take the single-image path
const DWORD kCaps[7] = {0x10401, 0x10401, 0x10401, 0x10001, 0x10001, 0x10001, 0x10001};
// Each definition gives the offset of its ConvertData field as a WORD, so these fields must lie
// within the first 64 KB of the record. The list below ends with a null pointer instead of a
// count.
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(ConvertData, source)), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, WORD(offsetof(ConvertData, input)), 0};
const LVPARAMDEF kOut = {LVSP_OUTWA, 0, LVPT_WA, 1, 0, WORD(offsetof(ConvertData, dest)), 0};
const LVPARAMDEF kType = {LVSP_NEWTYPE, 0, 1, 1, LVPF_SET, WORD(offsetof(ConvertData, target)), 0};
const LVPARAMDEF *const kParams[] = {&kSrc, &kIn, &kOut, &kType, nullptr};
const LVPANEDEF kOptions[] = {{0, 0, 9, 300, 101}, {0, 0, 9, 300, 100}, {0, 0, 9, 300, 105},
                              {0, 0, 9, 302, 103}, {0, 0, 9, 300, 104}};
// Listed by the two paletted tools alone, the ones that can use a custom palette.
const LVPANEDEF kPalettePane = {1, 0, 1, 301, 102};
const LVPANEDEF *const kPanes1[] = {&kOptions[0], nullptr};
const LVPANEDEF *const kPanes4[] = {&kOptions[1], &kPalettePane, nullptr};
const LVPANEDEF *const kPanes8[] = {&kOptions[2], &kPalettePane, nullptr};
const LVPANEDEF *const kPanesEmpty[] = {&kOptions[3], nullptr};
const LVPANEDEF *const kPanes24[] = {&kOptions[4], nullptr};

#define CONV_TOOL(text, icon, entry, panes) \
  {0x300, text, icon, entry, WORD(sizeof(ConvertData)), 0x7F, kFrag, kMethod, kCaps, kParams, panes}
// The first text id of each tool appears again in kHelp, where ConvertHelp finds the tool by its
// name; the two tables must be changed together.
const LVTOOLDESC kTools[7] = {
    CONV_TOOL(140, 10000, 280, kPanes1),     CONV_TOOL(130, 10001, 260, kPanes4),
    CONV_TOOL(120, 10002, 240, kPanes8),     CONV_TOOL(110, 10003, 220, kPanesEmpty),
    CONV_TOOL(160, 10005, 350, kPanesEmpty), CONV_TOOL(100, 10004, 200, kPanes24),
    CONV_TOOL(150, 10006, 330, kPanesEmpty),
};
#undef CONV_TOOL

// help: internal name text and help text, in the order monochrome, 4-bit, 8-bit paletted,
// 8-bit grey, 24-bit, 48-bit, 16-bit grey
const struct {
  UINT name, help;
} kHelp[7] = {{140, 20000}, {130, 20001}, {120, 20002}, {110, 20003}, {100, 20004}, {150, 20005}, {160, 20006}};

// Works only while PaletteRecord begins like a LOGPALETTE: version, count, then the entries.
LOGPALETTE *AsLog(PaletteRecord *r) { return reinterpret_cast<LOGPALETTE *>(r); }

void LoadText(UINT id, char *buffer, int size) {
  if (LoadStringA(LvThisModule(), id, buffer, size) <= 0) buffer[0] = 0;
}

// Init's common start: one more user of the shared palette editor.
ConvertData *Start(LVSITE *s, LVTOOLINSTANCE *t) {
  ConvertData *d = Data(s, t);
  if (!d) return nullptr;
  // Matched by LVClosePalEditor in ConvertTerminate.
  LVOpenPalEditor(s);
  d->tool = t;
  return d;
}

// The key is shared by the tools and the range is the monochrome one, so a value such as 12 can
// reach a tool with just three methods. The panes and the PrepareTarget functions therefore have
// their own fallbacks.
int ReadDither(LVSITE *s) {
  const int v = LVGetProfileInt(s, "Converter", "Dither", 0);
  return v < 0 || v > 20 ? 0 : v;
}
// 0 is the standard palette, 1 the optimized one, 2 the custom one; anything else counts as 0.
int ReadPaletteType(LVSITE *s) {
  const int v = LVGetProfileInt(s, "Converter", "PaletteType", 0);
  return v < 0 || v > 2 ? 0 : v;
}

// The palette of the source: entries of its own count (2, 16 or 256), the rest black.
bool CopySourcePalette(const WA *wa, PALETTEENTRY *out) {
  // Cleared first, so indices beyond the source's count find black and not leftovers.
  std::memset(out, 0, 256 * sizeof(PALETTEENTRY));
  const int type = wa->GetType();
  const WORD n = type == 1 ? 2 : type == 2 ? 16 : 256;
  return wa->GetPaletteEntries(0, n, out) != 0 || type == 8;
}

int SourcePaletteCount(const WA *wa) {
  const int type = wa->GetType();
  return type == 1 ? 2 : type == 2 ? 16 : 256;
}

}  // namespace

ConvertData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<ConvertData *>(LVGetDataAddress(s, t)) : nullptr;
}

// The text waits in the record until ConvertHelp shows it (request 10) or drops it (request 11).
// While it is set, a failed ConvertProcessBegin returns LVE_TOOL in place of its own code.
void SetPending(ConvertData *d, int textId) {
  if (d) d->pendingError = textId;
}

// ---------------------------------------------------------------------------------------
// The run

void ReleaseConversion(LVSITE *s, LVTOOLINSTANCE *t, ConvertData *d) {
  // Serves both the normal end and a set-up that stopped half way: each pointer is tested or may
  // be null for free, and is cleared afterwards, so a second call does nothing. pendingError is
  // left alone because ConvertProcessBegin reads it after this call.
  std::free(d->processed), d->processed = nullptr;
  std::free(d->firstBuf), d->firstBuf = nullptr;
  std::free(d->ditherOut), d->ditherOut = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  std::free(d->palCopy), d->palCopy = nullptr;
  std::free(d->destPal), d->destPal = nullptr;
  std::free(d->table), d->table = nullptr;
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
  // The ditherer ends before the lookup is destroyed, since it was started with a word taken from
  // the lookup's record.
  if (d->ditherer) DitherEndRows(d->ditherer);
  d->ditherer = nullptr;
  if (d->lookup) {
    DitherUnlockObject(d->lookup);
    DitherDestroyObject(d->lookup);
  }
  d->lookup = nullptr;
  d->lookupRecord = nullptr;
  // A null packer marks that no run is prepared; ConvertPreprocessRow refuses rows on it.
  d->first = d->packer = nullptr;
  d->firstSize = d->ditherSize = 0;
  d->currentRow = nullptr;
}

namespace {

// Why a set-up failed: 16 for memory and ditherlib, 114 for the rest (a pending text wins).
struct Fail {
  int code = 114;
};

bool TakePaletteCopy(ConvertData *d, const WA *src, Fail &f) {
  // The full 256 entries are allocated for each type, so any byte index stays inside the block.
  // ReleaseConversion frees it, also after a later failure.
  d->palCopy = static_cast<PALETTEENTRY *>(std::calloc(256, sizeof(PALETTEENTRY)));
  if (!d->palCopy) return f.code = LVE_MEMORY, false;
  CopySourcePalette(src, d->palCopy);
  return true;
}

// byte table of the source palette: grey by (R + G + B + 1) / 3, or by 299/587/114
bool BuildTable(ConvertData *d, const WA *src, bool luma, Fail &f) {
  d->table = static_cast<BYTE *>(std::calloc(256, 1));
  if (!d->table) return f.code = LVE_MEMORY, false;
  PALETTEENTRY pal[256];
  CopySourcePalette(src, pal);
  for (int i = 0; i < 256; ++i) {
    const unsigned r = pal[i].peRed, g = pal[i].peGreen, b = pal[i].peBlue;
    // Pure red gives 299 * 255 / 1000 = 76 by weights and (255 + 1) / 3 = 85 by the mean. Both map
    // black to 0 and white to 255, so the result fits a byte.
    d->table[i] = BYTE(luma ? (299 * r + 587 * g + 114 * b) / 1000 : (r + g + b + 1) / 3);
  }
  return true;
}

// inputKind is 1 for B,G,R rows and 0 for rows of one grey byte per pixel; it has to match what
// the first stage, or the source itself, delivers. rec is null for the targets without a palette.
bool NewDitherer(ConvertData *d, int inputKind, DWORD colours, DWORD code, DWORD lookupWord, PaletteRecord *rec,
                 int width, Fail &f) {
  d->ditherer = DitherBeginRows(inputKind, colours, code, lookupWord, rec ? AsLog(rec) : nullptr, 0, 0, 0, width - 1,
                                nullptr);
  if (!d->ditherer) return f.code = LVE_MEMORY, false;
  return true;
}

// a colour-lookup context and its record, kept in the run
bool MakeLookup(HDITHEROBJ *ctx, void **rec) {
  *ctx = DitherCreateObject();
  if (!*ctx) return false;
  *rec = DitherLockObject(*ctx);
  // A context that cannot be locked is destroyed and its slot cleared. UseCustomPalette passes the
  // run's own slot, and ReleaseConversion would otherwise destroy the context a second time.
  if (!*rec) {
    DitherDestroyObject(*ctx);
    *ctx = nullptr;
    return false;
  }
  return true;
}

// Copies the record's first four bytes as they lie in memory; without a record the word is 0.
DWORD LookupWord(const void *rec) {
  DWORD w = 0;
  if (rec) std::memcpy(&w, rec, sizeof w);
  return w;
}

// One packer does the whole work, with neither first stage nor ditherer. An unknown source type
// fails with the default code 114.
bool PrepareTarget_48(ConvertData *d, const WA *src, Fail &f) {
  switch (src->GetType()) {
    case 1: d->packer = PackRow64_1_RGB; break;
    case 2: d->packer = PackRow64_4_Pal; break;
    case 4:
    case 8: d->packer = PackRow64_8_Pal; break;
    case 16: d->packer = PackRow64_24_RGB; break;
    case 32: d->packer = PackRow64_16g_RGB; break;
    case 64: d->packer = PackRow64_48_RGB; break;
    default: return false;
  }
  return TakePaletteCopy(d, src, f);
}

bool PrepareTarget_24(ConvertData *d, const WA *src, int w, Fail &f) {
  const int type = src->GetType();
  // The palette kernels of these types read palCopy; for the other sources it stays null.
  if ((type == 2 || type == 4 || type == 8) && !TakePaletteCopy(d, src, f)) return false;
  if (!d->ditherTo16) {
    switch (type) {
      case 1: d->packer = PackRow_1_RGB; break;
      case 2: d->packer = PackRow_4_Pal; break;
      case 4:
      case 8: d->packer = PackRow_8_Pal; break;
      case 16: d->packer = PackRow_24_RGB; break;
      case 32: d->packer = PackRow_16g_RGB; break;
      case 64: d->packer = PackRow_48_RGB; break;
      default: return false;
    }
    return true;
  }
  // The ditherer wants B,G,R rows, so each other type gets a converter. A 24-bit source has that
  // form already and goes in directly.
  switch (type) {
    case 1: d->first = CvtRow_1_To_24; break;
    case 2: d->first = CvtRow_4_To_24_Pal; break;
    case 4:
    case 8: d->first = CvtRow_8_To_24_Pal; break;
    case 32: d->first = CvtRow_16g_To_24; break;
    case 64: d->first = CvtRow_48_To_24; break;
    case 16: break;
    default: return false;
  }
  d->packer = PackRow_24_RGB;
  // Both buffers hold three bytes per pixel, as this ditherer's output is again B,G,R and goes
  // through the 24-bit packer: 100 pixels need 300 bytes.
  d->firstSize = d->ditherSize = 3 * w;
  // The method code is the list index times 8, which leaves the low three bits for the value added
  // below: dither 2 gives 16 | 1 = 17.
  const DWORD method = d->dither >= 0 && d->dither <= 2 ? DWORD(d->dither) * 8 : DITHER_DIFFUSION;
  return NewDitherer(d, 1, 32768, method | 1, 0, nullptr, w, f);
}

bool PrepareTarget_16g(ConvertData *d, const WA *src, Fail &f) {
  switch (src->GetType()) {
    case 1: d->packer = PackRow64_1_Grey; return true;
    case 2: d->packer = PackRow64_4_Table; return BuildTable(d, src, true, f);
    case 4: d->packer = PackRow64_8_Table; return BuildTable(d, src, true, f);
    case 8: d->packer = PackRow64_8g_RGB; return true;
    case 16: d->packer = PackRow64_24_Grey; return true;
    case 32: d->packer = PackRow64_16g_Grey; return true;
    case 64: d->packer = PackRow64_48_Grey; return true;
  }
  return false;
}

// Palette colours turn grey by the plain mean here, but by the 299/587/114 weights in
// PrepareTarget_16g, so one colour can get different greys in the two targets.
bool PrepareTarget_8g(ConvertData *d, const WA *src, Fail &f) {
  switch (src->GetType()) {
    case 1: d->packer = PackRow_1_Grey; return true;
    case 2: d->packer = PackRow_4_Table; return BuildTable(d, src, false, f);
    case 4: d->packer = PackRow_8_Table; return BuildTable(d, src, false, f);
    case 8: d->packer = PackRow_8_Direct; return true;
    case 16: d->packer = PackRow_24_Grey; return true;
    case 32: d->packer = PackRow_16g_Grey; return true;
    case 64: d->packer = PackRow_48_Grey; return true;
  }
  return false;
}

// The 8-bit and 4-bit paletted targets.
bool PrepareTarget_Pal(LVSITE *s, ConvertData *d, const WA *src, int w, bool eight, Fail &f) {
  // Stays in the run until ConvertProcessEnd writes it to the result. Being zeroed, it gives black
  // for entries that nothing fills.
  d->destPal = static_cast<PaletteRecord *>(std::calloc(1, sizeof(PaletteRecord)));
  if (!d->destPal) return f.code = LVE_MEMORY, false;
  PaletteRecord *rec = d->destPal;
  const int type = src->GetType();
  // Keeps the source's indices and its palette: one packer, no ditherer and no lookup.
  auto keepSource = [&](RowKernelProc packer) {
    d->packer = packer;
    rec->version = 0x300;
    rec->count = WORD(SourcePaletteCount(src));
    CopySourcePalette(src, rec->entries);
    return true;
  };
  if (type == 1) return keepSource(PackRow_1_Index);
  // Copying as it is applies to the 8-bit target only; a 4-bit source going to the 4-bit target is
  // dithered again to the chosen palette.
  if (eight && d->copyAsIs && type == 2) return keepSource(PackRow_4_Index);
  if (eight && d->copyAsIs && type == 8) return keepSource(PackRow_8_Direct);
  switch (type) {
    case 2: d->first = CvtRow_4_To_24_Pal; break;
    case 4:
    case 8: d->first = CvtRow_8_To_24_Pal; break;
    case 32: d->first = CvtRow_16g_To_24; break;
    case 64: d->first = CvtRow_48_To_24; break;
    case 16: break;
    default: return false;
  }
  // The ditherer delivers one palette index per byte, so the packer just passes bytes on and
  // ditherSize is w, while the B,G,R input needs 3 * w.
  d->packer = PackRow_8_Direct;
  d->firstSize = 3 * w;
  d->ditherSize = w;
  if ((type == 2 || type == 4 || type == 8) && !TakePaletteCopy(d, src, f)) return false;
  DWORD colours = 0, code = 0, lookupWord = 0;
  const int kind = d->paletteType;
  if (kind == 1 || kind == 2) {
    int n;
    if (kind == 1) {
      n = eight ? Clamped(d->numColors, 2, 256) : 16;
      if (!BuildOptimizedPalette(const_cast<WA *>(src), n, rec, &d->lookup, &d->lookupRecord)) {
        if (!f.code || f.code == 114) f.code = LVE_MEMORY;
        return false;
      }
    } else {
      // An empty custom palette stops the run with its own text, which takes precedence over the
      // code when ConvertProcessBegin returns.
      if (d->customSize < 1) {
        SetPending(d, 778);
        f.code = LVE_TOOL;
        return false;
      }
      // A palette of one entry is used with two, so entry 1 is copied as well and must not hold an
      // old colour. With a size of 5, entries 5 to 15 turn black; customSize stays as it is.
      for (DWORD i = d->customSize; i < 16; ++i) d->custom[i].peRed = d->custom[i].peGreen = d->custom[i].peBlue = 0;
      n = Clamped(int(d->customSize), 2, 256);
      if (!eight && n > 16) {
        // The user is told that the palette is cut to its first 16 entries. The custom palette
        // keeps its full size, so the message returns with the next run.
        char caption[64], text[128];
        LoadText(666, caption, sizeof caption);
        LoadText(667, text, sizeof text);
        MessageBoxA(d->paneWindow, text, caption, 0x2030);
        n = 16;
      }
      if (!UseCustomPalette(d, n)) return f.code = LVE_MEMORY, false;
    }
    // The ditherer is told of at least 16 colours: with n = 4 the entries 4 to 15 of the zeroed
    // record count as black.
    colours = DWORD(std::max(n, 16));
    // These two kinds offer two methods, so Bayer (2) or a monochrome method left in the settings
    // becomes diffusion, as the pane shows it.
    const DWORD method = d->dither >= 0 && d->dither <= 1 ? DWORD(d->dither) * 8 : DITHER_DIFFUSION;
    code = method | 7;
    lookupWord = LookupWord(d->lookupRecord);
  } else {
    // The fixed set: 216 colours for 8 bits, 16 for 4 bits. rec goes to DitherBeginRows without
    // having been filled here.
    colours = eight ? 216 : 16;
    const DWORD method = d->dither >= 0 && d->dither <= 2 ? DWORD(d->dither) * 8 : DITHER_BAYER;
    code = method | 5;
  }
  (void)s;
  return NewDitherer(d, 1, colours, code, lookupWord, rec, w, f);
}

bool PrepareTarget_1(ConvertData *d, const WA *src, int w, Fail &f) {
  const int type = src->GetType();
  d->firstSize = d->ditherSize = w;
  // Already two colours, so the packer works directly on the source row and no buffers are needed.
  if (type == 1) {
    d->packer = PackRow_1_Grey;
    d->firstSize = d->ditherSize = 0;
    return true;
  }
  switch (type) {
    case 2:
      d->first = CvtRow_4_To_8_Table;
      if (!BuildTable(d, src, false, f)) return false;
      break;
    case 4:
      d->first = CvtRow_8_To_8_Table;
      if (!BuildTable(d, src, false, f)) return false;
      break;
    case 32: d->first = CvtRow_16g_To_8; break;
    case 64: d->first = CvtRow_48_To_8g; break;
    // Grey bytes and B,G,R are both forms the ditherer reads, so the source row goes in
    // unconverted; the input kind below tells the two apart.
    case 8:
    case 16: break;
    default: return false;
  }
  d->packer = PackRow_8_Direct;
  // This target accepts the full list of 21 methods: dither 20 gives code 160, and a value out of
  // range gives 0.
  const DWORD method = d->dither >= 0 && d->dither <= 20 ? DWORD(d->dither) * 8 : 0;
  return NewDitherer(d, type == 16 ? 1 : 0, 2, method, 0, nullptr, w, f);
}

}  // namespace

// Needs d->destPal allocated beforehand. Returns 0 if the lookup cannot be made, and then leaves
// the palette record untouched.
int UseCustomPalette(ConvertData *d, int n) {
  n = Clamped(n, 1, 256);
  if (!MakeLookup(&d->lookup, &d->lookupRecord)) return 0;
  d->destPal->version = 0x300;
  d->destPal->count = WORD(n);
  std::memcpy(d->destPal->entries, d->custom, size_t(n) * sizeof(PALETTEENTRY));
  return 1;
}

// Reads the whole image once, row by row as B,G,R, into a colour tree limited to n colours, and
// stores the tree's colours sorted by brightness. With both slots given, the caller also receives
// the locked lookup and must release it; with null slots nothing but the palette remains.
int BuildOptimizedPalette(WA *src, int n, PaletteRecord *rec, HDITHEROBJ *ctxSlot, void **recSlot) {
  if (ctxSlot) *ctxSlot = nullptr;
  if (recSlot) *recSlot = nullptr;
  if (!src || !rec) return 0;
  n = Clamped(n, 2, 256);
  HDITHEROBJ ctx = nullptr;
  void *lookRec = nullptr;
  if (!MakeLookup(&ctx, &lookRec)) return 0;
  if (ctxSlot && recSlot) {
    *ctxSlot = ctx;
    *recSlot = lookRec;
  } else {
    DitherUnlockObject(ctx);
    DitherDestroyObject(ctx);
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const int type = src->GetType(), w = src->GetW(), h = src->GetH();
  ColorOctree *tree = nullptr;
  BYTE *row = nullptr;
  WAPIX *px = nullptr;
  int ok = 0;
  DWORD entries[256] = {};
  PALETTEENTRY pal[256] = {};
  CopySourcePalette(src, pal);
  tree = new (std::nothrow) ColorOctree(n);
  if (tree) px = plugsupport::NewWAPIX(src, 0);
  // At least three bytes, because malloc(0) may return null and an image of width 0 would look
  // like lack of memory. The chained tests leave ok at 0 as soon as one allocation fails, and the
  // cleanup below still runs.
  if (px) row = static_cast<BYTE *>(std::malloc(size_t(std::max(w, 1)) * 3));
  if (row) {
    ok = 1;
    // The exception is caught here so that the cursor, the row buffer, the tree and the pixel
    // access are released on the common path below.
    try {
      for (int y = 0; y < h && ok; ++y) {
        const BYTE *r = plugsupport::GetAccessToWAPIXRow(y, px);
        if (!r) {
          ok = 0;
          break;
        }
        switch (type) {
          case 1: ExpandRow_1(row, r, w); break;
          case 2: ExpandRow_4(row, r, w, pal); break;
          case 4: ExpandRow_8(row, r, w, pal); break;
          case 8: ExpandRow_8g(row, r, w); break;
          case 16: std::memcpy(row, r, size_t(w) * 3); break;
          case 32: ExpandRow_16g(row, r, w); break;
          case 64: ExpandRow_48(row, r, w); break;
          default: ok = 0; break;
        }
        if (ok) tree->AddPixels(row, w);
      }
    } catch (const std::bad_alloc &) {
      ok = 0;
    }
  }
  if (px) plugsupport::DeleteWAPIX(px);
  if (ok) {
    const int count = tree->GetPalette(entries);
    rec->version = 0x300;
    rec->count = WORD(count);
    for (int i = 0; i < count; ++i) {
      // The tree packs a colour as 0xRRGGBB: 0x102030 becomes red 16, green 32, blue 48.
      rec->entries[i].peRed = BYTE(entries[i] >> 16);
      rec->entries[i].peGreen = BYTE(entries[i] >> 8);
      rec->entries[i].peBlue = BYTE(entries[i]);
      rec->entries[i].peFlags = 0;
    }
    // From dark to light by the sum of the channels. The stable sort keeps the tree's order for
    // equal sums, such as pure red and pure blue with 255 each.
    std::stable_sort(rec->entries, rec->entries + count, [](const PALETTEENTRY &a, const PALETTEENTRY &b) {
      return a.peRed + a.peGreen + a.peBlue < b.peRed + b.peGreen + b.peBlue;
    });
  }
  SetCursor(old);
  std::free(row);
  delete tree;
  // The slots may belong to the run; clearing them keeps ReleaseConversion from destroying the
  // lookup again.
  if (!ok && ctxSlot && recSlot && *ctxSlot) {
    DitherUnlockObject(*ctxSlot);
    DitherDestroyObject(*ctxSlot);
    *ctxSlot = nullptr;
    *recSlot = nullptr;
  }
  return ok;
}

namespace {

// Builds the run in stages and returns 0 at the first failure, with the reason in f. What was
// built by then stays in d for ReleaseConversion, so new resources must be stored in d as soon as
// they exist.
int PrepareConversion(LVSITE *s, LVTOOLINSTANCE *t, ConvertData *d, Fail &f) {
  int width = 0;
  d->inserter = LVInitInsertProcessedRow(s, t, &width, 0);
  if (!d->inserter) return 0;
  d->outWidth = width;
  const bool wide = d->target == 32 || d->target == 64;
  WA *src = d->source;
  const int w = src ? src->GetW() : 0;
  d->width = w;
  // The row has room for the host's width and the source's, whichever is larger, because the
  // packer writes d->width pixels. A host width of 100 and a source of 120 give 120 * 4 = 480
  // bytes, or 960 for the two 64-bit targets.
  d->processed = static_cast<BYTE *>(std::calloc(size_t(std::max(width, std::max(w, 1))), wide ? 8 : 4));
  if (!d->processed) return f.code = LVE_MEMORY, 0;
  if (!src) return 0;
  d->px = plugsupport::NewWAPIX(src, 0);
  if (!d->px) return f.code = LVE_MEMORY, 0;
  d->first = d->packer = nullptr;
  d->ditherer = nullptr;
  bool ok = false;
  switch (d->target) {
    case 64: ok = PrepareTarget_48(d, src, f); break;
    case 16: ok = PrepareTarget_24(d, src, w, f); break;
    case 32: ok = PrepareTarget_16g(d, src, f); break;
    case 8: ok = PrepareTarget_8g(d, src, f); break;
    case 4: ok = PrepareTarget_Pal(s, d, src, w, true, f); break;
    case 2: ok = PrepareTarget_Pal(s, d, src, w, false, f); break;
    case 1: ok = PrepareTarget_1(d, src, w, f); break;
  }
  if (!ok) {
    d->packer = nullptr;
    return 0;
  }
  // The sizes were set by the PrepareTarget call, so the buffers can be allocated only now, and
  // just for the stages this run uses.
  if (d->first) {
    d->firstBuf = static_cast<BYTE *>(std::calloc(size_t(std::max(d->firstSize, 1)), 1));
    if (!d->firstBuf) return f.code = LVE_MEMORY, d->packer = nullptr, 0;
  }
  if (d->ditherer) {
    d->ditherOut = static_cast<BYTE *>(std::calloc(size_t(std::max(d->ditherSize, 1)), 1));
    if (!d->ditherOut) return f.code = LVE_MEMORY, d->packer = nullptr, 0;
  }
  return 1;
}

}  // namespace

}  // namespace convtool

using namespace convtool;

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools) LVRegisterTool(s, &t);
  return 0;
}

// The body is pasted in after the record d has been fetched. A comma outside parentheses would
// split it into a further macro argument, so statements are separated by semicolons.
#define CONV_INIT(name, type, body)                 \
  LVEXPORT int name(LVSITE *s, LVTOOLINSTANCE *t) { \
    ConvertData *d = Start(s, t);                   \
    if (!d) return 0;                               \
    body;                                           \
    d->target = type;                               \
    return 0;                                       \
  }

CONV_INIT(Convert1Init, 1, d->dither = ReadDither(s))
CONV_INIT(Convert4pInit, 2, d->dither = ReadDither(s); d->paletteType = ReadPaletteType(s))
CONV_INIT(Convert8pInit, 4, d->dither = ReadDither(s); d->paletteType = ReadPaletteType(s);
          d->numColors = Clamped(LVGetProfileInt(s, "Converter", "NumColors", 256), 2, 256);
          d->copyAsIs = LVGetProfileInt(s, "Converter", "CopyAsIs", 0))
CONV_INIT(Convert8gInit, 8, (void)0)
CONV_INIT(Convert16gInit, 32, (void)0)
CONV_INIT(Convert24Init, 16, d->ditherTo16 = LVGetProfileInt(s, "Converter", "DitherTo16Bit", 0);
          d->dither = ReadDither(s))
CONV_INIT(Convert48Init, 64, (void)0)
#undef CONV_INIT

LVEXPORT int ConvertTerminate(LVSITE *s, LVTOOLINSTANCE *) {
  LVClosePalEditor(s);
  return 0;
}

LVEXPORT int ConvertSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  // The target type is fixed by the tool's Init; storing another one would no longer fit the
  // tool's panes.
  if (id == LVSP_NEWTYPE) return 0;
  // The value is stored first, as the refresh below reads it: a new input image can change which
  // choices the pane offers.
  const int r = LVDefSetParameter(s, t, id, index, value);
  ConvertData *d = Data(s, t);
  if (d && d->optionsPane) UpdateOptionsPane(s, d, 0);
  return r;
}

LVEXPORT int ConvertHelp(LVSITE *s, int request, void *argument) {
  switch (request) {
    case 0:
    case 2:
    case 4: {
      WORD id = 0;
      // Request 4 passes a pointer to an array with the tool's id in its second element; requests
      // 0 and 2 pass the id itself. The low 16 bits are compared.
      if (request == 4) {
        if (!argument) return -1;
        id = WORD(static_cast<const INT_PTR *>(argument)[1] & 0xFFFF);
      } else {
        id = WORD(reinterpret_cast<uintptr_t>(argument) & 0xFFFF);
      }
      for (const auto &e : kHelp) {
        char name[20];
        LoadText(e.name, name, sizeof name);
        // The registered number is looked up by the tool's name. A name that failed to load is
        // empty and is skipped.
        if (name[0] && (LVGetRegToolIDNumber(s, name) & 0xFFFF) == id)
          return LVCallStandardHelp(s, LvThisModule(), e.help);
      }
      return -1;
    }
    case 10: {
      ConvertData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
      if (!d || !d->pendingError) return 0;
      char text[128], caption[32];
      LoadText(UINT(d->pendingError), text, sizeof text);
      LoadText(1, caption, sizeof caption);
      LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
      // Cleared after showing, so the message appears once and does not turn a later failure into
      // LVE_TOOL.
      d->pendingError = 0;
      return 0;
    }
    case 11: {
      if (ConvertData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument))) d->pendingError = 0;
      return 0;
    }
  }
  return -1;
}

LVEXPORT int ConvertProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ConvertData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  Fail f;
  int ok = 0;
  try {
    ok = PrepareConversion(s, t, d, f);
  } catch (const std::bad_alloc &) {
    f.code = LVE_MEMORY;
  }
  if (ok) return 0;
  // The host gets an error with nothing left open, the row inserter included. A pending text then
  // outranks the code.
  ReleaseConversion(s, t, d);
  return d->pendingError ? LVE_TOOL : f.code;
}

// The row passes through up to three stages, each reading the output of the one before: converter,
// ditherer, packer. A stage that was not set up is skipped and the next one reads its input.
LVEXPORT int ConvertPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ConvertData *d = Data(s, t);
  if (!d || !d->packer) return 114;
  const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
  if (!row) return LVE_MEMORY;
  d->currentRow = row;
  const BYTE *in = row;
  if (d->first) {
    d->first(row, d->firstBuf, d->width, d->palCopy, d->table);
    in = d->firstBuf;
  }
  if (d->ditherer) {
    DitherRow(in, d->ditherOut, d->ditherer);
    in = d->ditherOut;
  }
  d->packer(in, d->processed, d->width, d->palCopy, d->table);
  return LVInsertProcessedRow(s, t, y, d->processed, d->inserter);
}

LVEXPORT int ConvertProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  ConvertData *d = Data(s, t);
  if (!d) return 0;
  // The palette must be written before ReleaseConversion frees destPal. The full 16 or 256 entries
  // are sent, whatever count the record carries.
  if ((d->target == 2 || d->target == 4) && d->destPal && d->dest)
    d->dest->SetPaletteEntries(0, WORD(d->target == 2 ? 16 : 256), d->destPal->entries);
  ReleaseConversion(s, t, d);
  return 0;
}

}  // extern "C"
