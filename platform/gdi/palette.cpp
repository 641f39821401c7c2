// Palettes: logical palettes, the system palette of a palette display and its realisation.
#include "gdi_internal.h"

#include <algorithm>
#include <cstring>

namespace lvgdi {
// Which of the 256 system palette slots are taken. RealizePalette hands them out; the colours
// themselves live in SysPalData.
static bool g_slotUsed[256];
static bool g_slotInit = false;
static UINT g_sysPalUse = SYSPAL_STATIC;

// Marks the ten slots at each end as taken and the 236 between as free. Later calls do nothing
// until ResetSystemPalette clears g_slotInit.
static void InitSlots() {
  if (g_slotInit) return;
  for (int i = 0; i < 256; i++) g_slotUsed[i] = i < 10 || i >= 246;
  g_slotInit = true;
}
}  // namespace lvgdi

using namespace lvgdi;

static Palette *P(HPALETTE h) { return LookupAs<Palette>(h, OBJ_PAL); }

extern "C" {

HPALETTE CreatePalette(const LOGPALETTE *lp) {
  // Accepts 1 to 1024 entries, the same limit as ResizePalette, so a palette made here is never
  // empty.
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *p = new Palette;
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return (HPALETTE)Register(p);
}

HPALETTE CreateHalftonePalette(HDC) {
  std::vector<RGBQUAD> t;
  DefaultTable(8, t);
  auto *p = new Palette;
  // RGBQUAD and PALETTEENTRY order their colour bytes differently, so the fields are moved one by
  // one.
  for (auto &q : t) p->entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  return (HPALETTE)Register(p);
}

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, LPPALETTEENTRY out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Palette *p = P(h);
  if (!p) return 0;
  UINT n = (UINT)p->entries.size();
  // Without a buffer the answer is the full count, whatever start is.
  if (!out) return n;
  if (start >= n) return 0;
  // Cannot wrap, as start is below n here. With 256 entries, start 250 and count 20, six are
  // copied.
  UINT k = std::min(count, n - start);
  std::memcpy(out, p->entries.data() + start, sizeof(PALETTEENTRY) * k);
  return k;
}

UINT SetPaletteEntries(HPALETTE h, UINT start, UINT count, const PALETTEENTRY *in) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Palette *p = P(h);
  // Stock palettes are shared by the whole process and stay as they are.
  if (!p || !in || p->stock) return 0;
  UINT n = (UINT)p->entries.size();
  if (start >= n) return 0;
  UINT k = std::min(count, n - start);
  // Only the logical colours change. The slots in sysIndex stay as they were until the palette is
  // realised again.
  std::memcpy(p->entries.data() + start, in, sizeof(PALETTEENTRY) * k);
  return k;
}

BOOL ResizePalette(HPALETTE h, UINT count) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Palette *p = P(h);
  if (!p || p->stock || count == 0 || count > 1024) return FALSE;
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  // The old mapping no longer fits the entries. AnimatePalette checks this size and leaves the
  // system palette alone until the next RealizePalette.
  p->sysIndex.clear();
  return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF c) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Palette *p = P(h);
  if (!p || p->entries.empty()) return CLR_INVALID;
  int r = GetRValue(c), gg = GetGValue(c), b = GetBValue(c);
  UINT best = 0;
  int bestd = 0x7FFFFFFF;
  for (UINT i = 0; i < p->entries.size(); i++) {
    const PALETTEENTRY &e = p->entries[i];
    int d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - gg) * (e.peGreen - gg) + (e.peBlue - b) * (e.peBlue - b);
    // Strictly less, so the lowest index wins among equal distances.
    if (d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE h, BOOL background) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Palette *p = P(h);
  if (!dc || !p) return nullptr;
  HPALETTE old = dc->st.palette;
  if (old != h) {
    // The new palette is held before the old one is let go. ReleaseHold may delete the old palette
    // if its deletion was waiting, so the returned handle can already be dead.
    p->selected++;
    ReleaseHold(Lookup(old));
    dc->st.palette = h;
  }
  // Set even when the same palette is selected again, since this flag decides how RealizePalette
  // treats the free slots.
  dc->paletteBackground = background != 0;
  return old;
}

// Maps each logical entry to a system slot in sysIndex: first an exact match in use, then a free
// slot, then the nearest colour in use. Returns how many slots really changed. On a display
// without a palette nothing is mapped and the entry count is returned.
UINT RealizePalette(HDC hdc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return GDI_ERROR;
  Palette *p = P(dc->st.palette);
  if (!p || p->stock) return 0;
  Display d = GetDisplay();
  if (!(d.palette && d.bpp == 8)) return (UINT)p->entries.size();
  InitSlots();
  PALETTEENTRY *sp = SysPalData();
  // The slots that may be handed out: 10 to 245 normally, 1 to 254 with SYSPAL_NOSTATIC. Slots 0
  // and 255 are never freed, so the nearest-colour search has something to find.
  int lo = g_sysPalUse == SYSPAL_NOSTATIC ? 1 : 10, hi = g_sysPalUse == SYSPAL_NOSTATIC ? 255 : 246;
  // what the system palette held before: only real changes are counted
  PALETTEENTRY before[256];
  bool usedBefore[256];
  std::memcpy(before, sp, sizeof before);
  std::memcpy(usedBefore, g_slotUsed, sizeof usedBefore);
  if (!dc->paletteBackground) {
    // the foreground palette takes the free part of the system palette afresh
    for (int i = lo; i < hi; i++) g_slotUsed[i] = false;
  }
  UINT added = 0;
  p->sysIndex.assign(p->entries.size(), 0);
  for (size_t i = 0; i < p->entries.size(); i++) {
    const PALETTEENTRY &e = p->entries[i];
    if (e.peFlags & PC_EXPLICIT) {
      // The entry names a slot directly. The cast keeps the low byte, which is peRed.
      p->sysIndex[i] = (BYTE)(e.peRed | (e.peGreen << 8));
      continue;
    }
    int found = -1;
    // Entries with these flags ask for a slot of their own, so they skip the search for an equal
    // colour.
    if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)))
      for (int k = 0; k < 256 && found < 0; k++)
        if (g_slotUsed[k] && sp[k].peRed == e.peRed && sp[k].peGreen == e.peGreen && sp[k].peBlue == e.peBlue) found = k;
    if (found < 0)
      for (int k = lo; k < hi && found < 0; k++)
        if (!g_slotUsed[k]) {
          found = k;
          g_slotUsed[k] = true;
          sp[k] = {e.peRed, e.peGreen, e.peBlue, (BYTE)(e.peFlags & PC_RESERVED)};
          // Realising the same foreground palette twice fills the same slots with the same
          // colours. Three new colours count 3 the first time and 0 the second, and SysPalTouched
          // is then not called.
          if (!usedBefore[k] || std::memcmp(&before[k], &sp[k], sizeof sp[k]) != 0) added++;
        }
    if (found < 0) {
      // no room left: the nearest colour in use
      int bestd = 0x7FFFFFFF;
      for (int k = 0; k < 256; k++) {
        if (!g_slotUsed[k]) continue;
        int dr = sp[k].peRed - e.peRed, dg = sp[k].peGreen - e.peGreen, db = sp[k].peBlue - e.peBlue;
        int dd = dr * dr + dg * dg + db * db;
        if (dd < bestd) {
          bestd = dd;
          found = k;
        }
      }
    }
    p->sysIndex[i] = (BYTE)found;
  }
  if (added) SysPalTouched();
  return added;
}

BOOL AnimatePalette(HPALETTE h, UINT start, UINT count, const PALETTEENTRY *in) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Palette *p = P(h);
  if (!p || !in || p->stock) return FALSE;
  UINT n = (UINT)p->entries.size();
  if (start >= n) return FALSE;
  UINT k = std::min(count, n - start);
  bool touched = false;
  for (UINT i = 0; i < k; i++) {
    PALETTEENTRY &e = p->entries[start + i];
    if (!(e.peFlags & PC_RESERVED)) continue;  // only entries reserved for animation change
    e.peRed = in[i].peRed;
    e.peGreen = in[i].peGreen;
    e.peBlue = in[i].peBlue;
    if (start + i < p->sysIndex.size() && g_slotInit) {
      PALETTEENTRY &s = SysPalData()[p->sysIndex[start + i]];
      // The mapped slot may since have gone to another colour, or have been only a nearest match,
      // so it changes only if it is itself marked reserved.
      if (s.peFlags & PC_RESERVED) {
        s.peRed = in[i].peRed;
        s.peGreen = in[i].peGreen;
        s.peBlue = in[i].peBlue;
        touched = true;
      }
    }
  }
  if (touched) SysPalTouched();
  return TRUE;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (!GetDC(hdc)) return 0;
  Display d = GetDisplay();
  if (!(d.palette && d.bpp == 8)) return 0;
  if (!out) return 256;
  if (start >= 256) return 0;
  InitSlots();
  UINT k = std::min(count, 256 - start);
  std::memcpy(out, SysPalData() + start, sizeof(PALETTEENTRY) * k);
  // The stored flags are RealizePalette's own marks for AnimatePalette and are not shown to
  // callers.
  for (UINT i = 0; i < k; i++) out[i].peFlags = 0;
  return k;
}

// Colours already on the screen need no translation here: the surfaces hold colours.
BOOL UpdateColors(HDC hdc) { return GetDC(hdc) ? TRUE : FALSE; }

UINT GetSystemPaletteUse(HDC hdc) { return GetDC(hdc) ? g_sysPalUse : SYSPAL_ERROR; }

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (!GetDC(hdc) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC)) return SYSPAL_ERROR;
  UINT old = g_sysPalUse;
  // Takes effect at the next RealizePalette; no slot changes here.
  g_sysPalUse = use;
  return old;
}

}  // extern "C"

namespace lvgdi {
// Tests and the display description reset the system palette to its start.
void ResetSystemPalette() {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // InitSlots returns at once unless this is cleared first.
  g_slotInit = false;
  g_sysPalUse = SYSPAL_STATIC;
  InitSlots();
  PALETTEENTRY *sp = SysPalData();
  // Clears the flags as well, so an old mapping into these slots no longer passes AnimatePalette's
  // test for reserved ones.
  for (int i = 10; i < 246; i++) sp[i] = {0, 0, 0, 0};
  SysPalTouched();
}
}  // namespace lvgdi
