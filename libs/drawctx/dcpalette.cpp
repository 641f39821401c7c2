// Display palettes: the options each display settles before a paint, the logical palettes
// it builds (optimized palettes through ditherlib, reduction to what a palette display
// has free), the DIB colour tables, realisation and palette animation.
#include "dcinternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ditherlib.h>

using ZkWA2000::WA;

namespace dc {

// Turns paint options into a GDI palette and a DIB colour table for three kinds of display.
// PreparePalette settles m_effective, decides from the change flags whether a rebuild is due and
// answers a set of flag bits. The rebuild fills a LOGPALETTE from the image, from ditherlib's
// optimized result or from a fixed set of colours, corrects it and creates m_palette. SetupBits
// reads the same settled options, so it must follow PreparePalette for table and palette to agree.
// Animation keeps the original entries in m_animSaved from begin to end, and m_animating steers
// any rebuild in between.
LOGPALETTE *NewLogPalette() {
  auto *p = (LOGPALETTE *)std::calloc(1, sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  if (p) {
    p->palVersion = 0x300;
    p->palNumEntries = 256;
  }
  return p;
}
void FreeLogPalette(LOGPALETTE *p) { std::free(p); }

// Opens a dither session only to have ditherlib write the palette for these options into pal, then
// closes it without dithering a row. Returns 0 if the session cannot be opened.
int FillOptionPalette(const ZK_CDOPT &o, LOGPALETTE *pal) {
  HDITHERROWS r = DitherBeginRows(o.colour, (DWORD)o.colours, (DWORD)o.kindDither, 0, pal, 0, 0, 0, 0, nullptr);
  if (!r) return 0;
  DitherEndRows(r);
  return 1;
}

namespace {

// Shows the wait cursor for the lifetime of the object; the destructor restores the previous one
// on each way out of the scope.
struct WaitCursor {
  HCURSOR old;
  WaitCursor() : old(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old); }
};

// The image's own palette (grey ramp for 16-bit grey images).
void OwnPalette(WA *wa, LOGPALETTE *lp) {
  if (wa->GetType() == 32) {
    for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{(BYTE)i, (BYTE)i, (BYTE)i, 0};
    lp->palNumEntries = 256;
    return;
  }
  int n = wa->GetPaletteSize();
  if (n <= 0) n = PaletteSizeOfType(wa->GetType());
  // The entry array holds 256 and the ramp below divides by n - 1, so the count is kept within 1
  // to 256.
  n = std::clamp(n, 1, 256);
  int got = wa->GetPaletteEntries(0, (WORD)n, lp->palPalEntry);
  if (got <= 0) {  // a grey work area without entries: its ramp
    for (int i = 0; i < n; ++i) {
      // Spreads n greys evenly from 0 to 255: with n = 16, entry 1 is 1 * 255 / 15 = 17 and entry
      // 15 is 255. A single entry becomes black instead of dividing by zero.
      BYTE g = (BYTE)(n > 1 ? i * 255 / (n - 1) : 0);
      lp->palPalEntry[i] = PALETTEENTRY{g, g, g, 0};
    }
  }
  for (int i = 0; i < n; ++i) lp->palPalEntry[i].peFlags = 0;
  lp->palNumEntries = (WORD)n;
}

}  // namespace

// ---- the dither base: optimized palettes ----

DitherImpl::~DitherImpl() {
  FreeLogPalette(m_savedOptimized);
  FreeLogPalette(m_animSaved);
  FreeOptimizedPalette();
}

// Drops both the ditherlib object and the table it can be refilled from. After this RestoreTable
// answers 0 until MakeOptimizedPalette has run again.
void DitherImpl::FreeOptimizedPalette() {
  if (m_object) DitherDestroyObject((HDITHEROBJ)m_object);
  m_object = nullptr;
  if (m_table) GlobalFree(m_table);
  m_table = nullptr;
  m_tableCount = 0;
}

// Scans the whole image into ditherlib's statistics and has it choose up to 256 colours, written
// to pal. The object and m_table outlive the call: the object serves the dithering, the table lets
// RestoreTable refill a new object without another scan. Returns 0 if memory cannot be had or no
// colours result.
int DitherImpl::MakeOptimizedPalette(LOGPALETTE *pal, int wanted) {
  wanted = std::clamp(wanted, 16, 256);
  if (m_object) DitherDestroyObject((HDITHEROBJ)m_object);
  m_object = DitherCreateObject();
  if (!m_object) return 0;
  void *work = DitherLockObject((HDITHEROBJ)m_object);
  if (!work) {
    DitherDestroyObject((HDITHEROBJ)m_object);
    m_object = nullptr;
    return 0;
  }
  // The table block is kept from one call to the next and only its contents are replaced;
  // GMEM_MOVEABLE makes the lock below necessary before it can be written.
  if (!m_table) m_table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DITHER_TABLE_SIZE);
  void *tbl = m_table ? GlobalLock(m_table) : nullptr;
  if (!tbl) {
    DitherUnlockObject((HDITHEROBJ)m_object);
    DitherDestroyObject((HDITHEROBJ)m_object);
    m_object = nullptr;
    return 0;
  }
  WaitCursor wait;
  int w = m_wa->GetW(), h = m_wa->GetH(), t = m_wa->GetType();
  PALETTEENTRY wpal[256] = {};
  // Only the 4-bit and 8-bit conversions below take a palette, so it is fetched just for types 2
  // and 4.
  if (t == 2 || t == 4) m_wa->GetPaletteEntries(0, 256, wpal);
  std::vector<BYTE> row(size_t(w) * 3);
  auto acc = m_wa->GetReadAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *src = acc->GetReadRow(y);
    // A row that cannot be read adds nothing to the statistics; the palette is then computed from
    // the remaining rows.
    if (!src) continue;
    const BYTE *bgr = row.data();
    switch (t) {
      case 1: WA_Conv_1_To_RGB(src, 0, w, row.data()); break;
      case 2: WA_Conv_4_To_RGB(src, 0, w, row.data(), wpal); break;
      case 4: WA_Conv_8_To_RGB(src, 0, w, row.data(), wpal); break;
      case 8: WA_Conv_Gray_To_RGB(src, 0, w, row.data()); break;
      case 32: WA_Conv_16Gray_To_RGB(src, 0, w, row.data()); break;
      case 64: WA_Conv_48RGB_To_RGB(src, 0, w, row.data()); break;
      // Rows of the remaining type are already three bytes a pixel and go to the statistics
      // directly, without a copy in row.
      default: bgr = src; break;
    }
    DitherAddRowStatistics(bgr, w, work);
  }
  int n = DitherComputePalette(work, tbl, wanted);
  // RestoreTable passes this count back to ditherlib with the table, so the two have to be kept
  // together.
  m_tableCount = n;
  int ok = n > 0 && DitherWritePalette(work, pal, tbl, n);
  GlobalUnlock(m_table);
  DitherUnlockObject((HDITHEROBJ)m_object);
  return ok;
}

// Keeps a copy of the optimized palette as ditherlib wrote it, before the caller reduces or
// corrects pal; GetDitherData hands out that copy. BuildPalette frees the earlier copy and clears
// the pointer before calling, because it is simply overwritten here.
int DitherImpl::MakeSavedOptimizedPalette(LOGPALETTE *pal) {
  if (!MakeOptimizedPalette(pal, (int)m_effective.colours)) return 0;
  m_savedOptimized = NewLogPalette();
  if (m_savedOptimized) std::memcpy(m_savedOptimized, pal, sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  return 1;
}

// Makes the optimized object usable again without scanning the image. Answers 0 when there is no
// table or the object cannot be rebuilt, and the PreparePalette methods then fall back to options
// that need no optimized palette.
int DitherImpl::RestoreTable() {
  if (!m_table) return 0;
  // Locking is only a probe: if it succeeds the object still has its contents and nothing needs
  // rebuilding.
  if (m_object && DitherLockObject((HDITHEROBJ)m_object)) {
    DitherUnlockObject((HDITHEROBJ)m_object);
    return 1;
  }
  if (m_object) DitherDestroyObject((HDITHEROBJ)m_object);
  m_object = DitherCreateObject();
  if (!m_object) return 0;
  void *work = DitherLockObject((HDITHEROBJ)m_object);
  void *tbl = work ? GlobalLock(m_table) : nullptr;
  if (!tbl) {
    FreeOptimizedPalette();
    return 0;
  }
  WaitCursor wait;
  // With no LOGPALETTE given, only the work area is refilled from the stored table; the display
  // palette built earlier stays as it is.
  DitherWritePalette(work, nullptr, tbl, m_tableCount);
  GlobalUnlock(m_table);
  DitherUnlockObject((HDITHEROBJ)m_object);
  return 1;
}

void DitherImpl::GetDitherData(void **work, LOGPALETTE **pal) {
  *work = nullptr;
  *pal = nullptr;
  // Other options dither without an optimized object, so for them both results stay null and
  // nothing is locked.
  if (!m_effective.ownPalette && IsOptimized(m_effective.kindDither)) {
    void *w = m_object ? DitherLockObject((HDITHEROBJ)m_object) : nullptr;
    if (!w) throw zkdrawerror();
    DitherUnlockObject((HDITHEROBJ)m_object);
    *work = w;
    *pal = m_savedOptimized;
  }
}

void DitherImpl::EndDraw() {
  if (m_object && !m_effective.ownPalette && IsOptimized(m_effective.kindDither))
    DitherUnlockObject((HDITHEROBJ)m_object);
}

// ---- palette display ----

PalImpl::PalImpl(WA *wa, int palSize, int reserved, int bits, ZK_REDRAWNTF *target)
    : DitherImpl(wa, target), m_palSize(palSize), m_reserved(reserved), m_bits(bits) {}

PalImpl::~PalImpl() { std::free(m_remap); }

int PalImpl::IsFastDrawAllowed(const ZK_CDOPT &o) { return FastDrawRule(1, m_wa->GetType(), o); }

// Settles the options for a palette display and rebuilds the palette if something it depends on
// has changed. The order matters: options are reduced first, then the state of the optimized table
// is checked, and only then does BuildPalette read m_effective.
int PalImpl::PreparePalette() {
  int flags = 0;
  int F = m_requested.fastView;
  // Entries left for the image, never fewer than two: a palette of 256 with 20 reserved gives 256
  // - 20 - 1 = 235. BuildPalette repeats this formula, so change both together.
  int N = std::max(2, m_palSize - m_reserved - 1);
  // Background updates since the last paint have only approximated the colours, so the counter
  // restarts and flag 1 is raised.
  if (m_bgCount > 0) {
    m_bgCount = 0;
    flags |= 1;
  }
  int t = m_wa->GetType();
  // A reference: each assignment to e below changes m_effective itself, which BuildPalette and
  // SetupBits read later.
  ZK_CDOPT &e = m_effective;
  // Options that cannot be kept here: more than 256 colours, or an optimized palette while fast
  // view is requested. Images of up to 256 levels then use their own palette, which needs no
  // statistics scan.
  bool cond = e.colours > 256 || (IsOptimized(e.kindDither) && F);
  if (t == 1) {
    if (cond) e = ZK_CDOPT(0, 1, 2, 2);
  } else if (t == 2 || t == 4 || t == 8 || t == 32) {
    bool grey = t == 8 || t == 32;
    if (cond) e = ZK_CDOPT(grey ? 0 : 1, 1, t == 2 ? 16 : 256, grey ? 2 : 3);
  } else {
    if (e.colours > 256) e = ZK_CDOPT(1, 0, (unsigned long)N, 15);
    // Tests the options again after the line above may have replaced them, so fast view also
    // overrules the N-colour choice and ends at the fixed 216 colours.
    if (IsOptimized(e.kindDither) && F) e = ZK_CDOPT(1, 0, 216, 0x15);
  }
  bool rebuild = m_palChanged || m_gammaChanged || m_optChanged || !m_palette || m_rebuild;
  if (!e.ownPalette && IsOptimized(e.kindDither)) {
    // A failed optimization is not retried at each paint. A rebuild clears the failure, and a
    // changed transform or changed bits force one; otherwise the fixed 216 colours stay in use.
    if (m_optFailed && (m_xfChanged || m_bitsChanged)) rebuild = true;
    if (rebuild) m_optFailed = 0;
    if (m_optFailed) {
      // Stated again because the requested options may ask for optimization once more, while the
      // palette already built belongs to the fallback.
      e = ZK_CDOPT(1, 0, 216, 0x15);
    } else if (!rebuild && !RestoreTable()) {
      // The table is lost, so the existing palette no longer has a usable object behind it.
      // Setting the failure mark after it was cleared above keeps later paints on the fallback,
      // and the rebuild creates the matching palette.
      m_optFailed = 1;
      rebuild = true;
      e = ZK_CDOPT(1, 0, 216, 0x15);
      FreeOptimizedPalette();
    }
  }
  if (rebuild) {
    flags |= 1 | 4 | 2;
    BuildPalette();
  }
  if (m_animating) flags |= 8;
  return flags;
}

// Replaces m_palette according to m_effective. Optimizing may fail, in which case m_effective
// itself is changed to the fixed 216 colours, so callers must read the options after this call.
void PalImpl::BuildPalette() {
  // Stays set until CreatePalette has succeeded, so each early return leaves a mark that makes the
  // next PreparePalette try again.
  m_rebuild = 1;
  if (m_palette) DeleteObject(m_palette);
  m_palette = nullptr;
  FreeLogPalette(m_savedOptimized);
  m_savedOptimized = nullptr;
  m_remapInUse = 0;
  LOGPALETTE *lp = NewLogPalette();
  if (!lp) return;
  ZK_CDOPT &e = m_effective;
  if (!e.ownPalette) {
    if (IsOptimized(e.kindDither)) {
      if (!MakeSavedOptimizedPalette(lp)) {
        m_optFailed = 1;
        e = ZK_CDOPT(1, 0, 216, 0x15);
        FreeOptimizedPalette();
      }
    } else {
      FreeOptimizedPalette();
    }
    // Deliberately a second test and not an else: a failed optimization has just replaced e, and
    // the fallback palette must now be filled here.
    if (!IsOptimized(e.kindDither)) {
      lp->palNumEntries = 256;
      if (!FillOptionPalette(e, lp)) {
        FreeLogPalette(lp);
        return;
      }
    }
  } else {
    OwnPalette(m_wa, lp);
  }
  int N = std::max(2, m_palSize - m_reserved - 1);
  // Reduction comes before correction, so colours are compared and averaged as the image has them.
  // m_remapInUse is set only if entries were merged; a map left from an earlier palette is ignored
  // by SetupBits.
  if (Reduce(lp, N)) m_remapInUse = 1;
  CorrectPalette(lp);
  // PC_RESERVED is what lets AnimatePalette change an entry in place, and it also keeps other
  // windows from matching their colours to it. It is therefore set only while animating.
  for (int i = 0; i < lp->palNumEntries; ++i) lp->palPalEntry[i].peFlags = m_animating ? PC_RESERVED : 0;
  m_entriesReserved = m_animating ? 1 : 0;
  MatchPaletteToMonitor(lp);
  m_palette = CreatePalette(lp);
  FreeLogPalette(lp);
  if (m_palette) m_rebuild = 0;
}

// Merges the closest colours of pal until t entries remain or no candidate is left. Returns 1 if
// it changed the palette; returns 0 when it already fits or when the working memory cannot be
// allocated, leaving pal untouched.
int PalImpl::Reduce(LOGPALETTE *pal, int t) {
  int n = pal->palNumEntries;
  if (n <= t) {
    std::free(m_remap);
    m_remap = nullptr;
    return 0;
  }
  struct Rec {
    int index, position;
    unsigned r, g, b;
    int nearest;
    int dist;  // -2 merged away, -3 received a merge
    int count;
  };
  // rec and the map cover 256 entries whatever n is; only the first n describe palette colours.
  std::vector<Rec> rec;
  try {
    rec.resize(256);
  } catch (...) {
    return 0;
  }
  if (!m_remap) m_remap = (BYTE *)std::malloc(256);
  if (!m_remap) return 0;
  WaitCursor wait;
  // Starts as the identity: an index that maps to itself marks an entry that has not been merged
  // away.
  for (int i = 0; i < 256; ++i) m_remap[i] = (BYTE)i;
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY &e = pal->palPalEntry[i];
    rec[size_t(i)] = Rec{i, 0, e.peRed, e.peGreen, e.peBlue, 0, 0, 1};
  }
  for (int i = 0; i < n; ++i) {
    int best = 65535, bi = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const PALETTEENTRY &a = pal->palPalEntry[i], &b = pal->palPalEntry[j];
      // Distance is the sum of the channel differences: (10, 20, 30) and (13, 18, 30) are 3 + 2 +
      // 0 = 5 apart. The strict comparison below lets the lowest index win a tie.
      int d = std::abs(a.peRed - b.peRed) + std::abs(a.peGreen - b.peGreen) + std::abs(a.peBlue - b.peBlue);
      if (d < best) {
        best = d;
        bi = j;
      }
    }
    rec[size_t(i)].nearest = bi;
    rec[size_t(i)].dist = best;
  }
  std::vector<Rec> s(rec.begin(), rec.begin() + n);
  // Closest pairs come first, so the least visible merges are spent first. The stable sort keeps
  // palette order among equal distances and makes the result repeatable.
  std::stable_sort(s.begin(), s.end(), [](const Rec &a, const Rec &b) { return a.dist < b.dist; });
  std::vector<int> posOf(static_cast<size_t>(n));
  for (int p = 0; p < n; ++p) posOf[size_t(s[size_t(p)].index)] = p;
  // nearest held a palette index; from here on it is a position in the sorted array, which is what
  // the merge loop uses. The index member keeps the original number.
  for (Rec &r : s) r.nearest = posOf[size_t(r.nearest)];
  int merges = 0;
  for (int p = 0; p < n && merges < n - t; ++p) {
    Rec &r = s[size_t(p)];
    // An entry that has received a merge stays a survivor and is not merged away itself, and one
    // already merged is not merged twice.
    if (r.dist == -3 || r.dist == -2) continue;
    int tp = r.nearest;
    // If the nearest colour has itself been merged away, its target is taken instead. The guard
    // bounds the walk.
    for (int guard = 0; s[size_t(tp)].dist == -2 && guard < n; ++guard) tp = s[size_t(tp)].nearest;
    if (tp == p) continue;
    Rec &tr = s[size_t(tp)];
    // Sums and counts are added rather than averaged at once, so each original entry weighs the
    // same however many merges a survivor collects.
    tr.r += r.r;
    tr.g += r.g;
    tr.b += r.b;
    tr.count += r.count;
    tr.dist = -3;
    r.dist = -2;
    r.nearest = tp;
    m_remap[r.index] = (BYTE)tr.index;
    ++merges;
  }
  // Survivors in sorted order get positions; merged entries follow their target's chain.
  std::vector<int> newPos(256, 0);
  int k = 0;
  std::vector<PALETTEENTRY> out;
  for (int p = 0; p < n; ++p) {
    Rec &r = s[size_t(p)];
    if (r.dist == -2) continue;
    newPos[size_t(r.index)] = k++;
    // Rounded mean of all colours collected: reds 10 and 13 give (23 + 1) / 2 = 12.
    out.push_back(PALETTEENTRY{(BYTE)((r.r + r.count / 2) / r.count), (BYTE)((r.g + r.count / 2) / r.count),
                               (BYTE)((r.b + r.count / 2) / r.count), 0});
  }
  for (int i = 0; i < n; ++i) {
    int idx = i;
    for (int guard = 0; m_remap[idx] != idx && guard < 256; ++guard) idx = m_remap[idx];
    m_remap[i] = (BYTE)newPos[size_t(idx)];
  }
  for (int i = 0; i < k; ++i) {
    pal->palPalEntry[i].peRed = out[size_t(i)].peRed;
    pal->palPalEntry[i].peGreen = out[size_t(i)].peGreen;
    pal->palPalEntry[i].peBlue = out[size_t(i)].peBlue;
  }
  pal->palNumEntries = (WORD)(n - merges);
  return 1;
}

// The colour table holds 16-bit indices into the logical palette, the form GDI reads with
// DIB_PAL_COLORS, directly after the 40-byte header. After a reduction the indices go through
// m_remap; otherwise entry i is simply i.
void PalImpl::SetupBits(const RECT &rc) {
  SetupDIB(rc, 8, 256, 0);
  auto *idx = (WORD *)(m_dib + 40);
  for (int i = 0; i < 256; ++i) idx[i] = (WORD)((m_remapInUse && m_remap) ? m_remap[i] : i);
}

// Realizes the palette as foreground when the window gets its turn, and repaints if system entries
// changed or a background change is still pending. The result tells whether realizing worked, not
// whether a repaint was needed.
int PalImpl::QueryNewPalette(HWND window) {
  if (!m_palette) return 0;
  HDC hdc = GetDC(window);
  if (!hdc) return 0;
  HPALETTE old = SelectPalette(hdc, m_palette, FALSE);
  UINT n = RealizePalette(hdc);
  if (n != GDI_ERROR && (n > 0 || m_bgPending)) {
    InvalidateRect(window, nullptr, TRUE);
    m_bgPending = 0;
    m_bgCount = 0;
  }
  // The old palette goes back before the DC is released, so m_palette is not left selected and can
  // be deleted later.
  SelectPalette(hdc, old, FALSE);
  ReleaseDC(window, hdc);
  return n != GDI_ERROR;
}

// Gives all entries the same flag by reading them out and writing them back. The new flags count
// only when the palette is realized again, hence everything is marked dirty.
void PalImpl::RewriteFlags(HWND, BYTE flag) {
  if (!m_palette) return;
  PALETTEENTRY e[256];
  UINT n = GetPaletteEntries(m_palette, 0, 256, e);
  for (UINT i = 0; i < n; ++i) e[i].peFlags = flag;
  if (n) SetPaletteEntries(m_palette, 0, n, e);
  MarkAllDirty();
}

// Reacts to another window changing the system palette: realizes as background and brings the
// screen back in line, cheaply at first and by repainting later.
void PalImpl::PaletteChanged(HWND window) {
  m_bgPending = 1;
  if (!m_palette) return;
  HDC hdc = GetDC(window);
  if (!hdc) return;
  HPALETTE old = SelectPalette(hdc, m_palette, TRUE);
  UINT n = RealizePalette(hdc);
  if (n != GDI_ERROR && n > 0) {
    // UpdateColors matches pixels from their current colours, so errors grow with each use. The
    // first two changes are handled that way; the third repaints and restarts the count. Reserved
    // entries skip the cheap way altogether.
    if (m_bgCount < 2 && !m_entriesReserved) {
      if (!SendUpdateColors()) UpdateColors(hdc);
      ++m_bgCount;
    } else {
      if (m_entriesReserved) {
        // In the background the entries give up their reservation so they can share system colours
        // again. AnimateWAPalette sees m_entriesReserved at 0 and calls Activate before its next
        // step.
        RewriteFlags(window, 0);
        m_entriesReserved = 0;
      }
      InvalidateRect(window, nullptr, FALSE);
      m_bgCount = 0;
    }
  }
  SelectPalette(hdc, old, FALSE);
  ReleaseDC(window, hdc);
}

// Reserves the entries and brings the window to the foreground for a moment, so that its palette
// is realized with priority, then gives focus and activation back.
void PalImpl::Activate(HWND window) {
  HWND top = window;
  while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  RewriteFlags(window, PC_RESERVED);
  m_entriesReserved = 1;
  HWND prevActive = GetActiveWindow(), prevFocus = GetFocus();
  if (top) SetActiveWindow(top);
  SetFocus(window);
  InvalidateRect(window, nullptr, TRUE);
  // Painting may invalidate the window again, so the update is repeated, at most four times to
  // avoid an endless loop.
  for (int i = 0; i < 4 && GetUpdateRect(window, nullptr, FALSE); ++i) UpdateWindow(window);
  if (prevFocus) SetFocus(prevFocus);
  if (prevActive) SetActiveWindow(prevActive);
}

// Copies the requested entries to the caller and starts animating; entries must have room for
// count. Returns the number copied, or 0 if animation is already running, there is no palette or
// the range is empty.
int PalImpl::AnimationBegin(HWND window, int first, int count, PALETTEENTRY *entries) {
  try {
    if (m_animating) return 0;
    FreeLogPalette(m_animSaved);
    m_animSaved = NewLogPalette();
    if (!m_animSaved || !m_palette || !entries || first < 0 || count <= 0) return 0;
    UINT n = GetPaletteEntries(m_palette, (UINT)first, (UINT)count, entries);
    if (n == 0) return 0;
    // Saved before Activate rewrites the flags, so AnimationEnd can put back the palette as it
    // was. The mark below also precedes Activate, whose repaint may rebuild the palette and must
    // then reserve its entries.
    m_animSaved->palNumEntries = (WORD)GetPaletteEntries(m_palette, 0, 256, m_animSaved->palPalEntry);
    m_animating = 1;
    Activate(window);
    return (int)n;
  } catch (...) {
    return 0;
  }
}

int PalImpl::AnimateWAPalette(HWND window, int first, int count, PALETTEENTRY *entries) {
  if (!m_animating || !m_palette) return 0;
  try {
    if (!m_entriesReserved) Activate(window);
    HDC hdc = GetDC(window);
    HPALETTE old = hdc ? SelectPalette(hdc, m_palette, FALSE) : nullptr;
    // AnimatePalette changes the realized system entries directly, so the picture changes colour
    // without a repaint.
    if (entries && first >= 0 && count > 0) AnimatePalette(m_palette, (UINT)first, (UINT)count, entries);
    if (hdc) {
      SelectPalette(hdc, old, FALSE);
      ReleaseDC(window, hdc);
    }
  } catch (...) {
  }
  return 1;
}

// Restores the saved entries and asks for a rebuild. m_animating is cleared first, so that the
// rebuild creates entries without PC_RESERVED.
void PalImpl::AnimationEnd(HWND window) {
  if (!m_animating) return;
  m_animating = 0;
  if (m_palette && m_animSaved && m_animSaved->palNumEntries)
    SetPaletteEntries(m_palette, 0, m_animSaved->palNumEntries, m_animSaved->palPalEntry);
  m_entriesReserved = 0;
  m_optChanged = 1;
  MarkAllDirty();
  InvalidateRect(window, nullptr, TRUE);
  FreeLogPalette(m_animSaved);
  m_animSaved = nullptr;
}

// ---- true-colour display ----

TrueImpl::TrueImpl(WA *wa, int bits, ZK_REDRAWNTF *target) : DitherImpl(wa, target), m_bits(bits) {}
TrueImpl::~TrueImpl() = default;

int TrueImpl::IsFastDrawAllowed(const ZK_CDOPT &o) { return FastDrawRule(2, m_wa->GetType(), o); }

// Settles the options for a true-colour display, where a palette is needed only for 256 colours or
// fewer. With more, m_palette is dropped and rows go out as 24-bit pixels.
int TrueImpl::PreparePalette() {
  int flags = 0;
  int F = m_requested.fastView;
  int t = m_wa->GetType();
  ZK_CDOPT &e = m_effective;
  if (m_animating) {
    // Animation works by changing palette entries, so while it runs the options must come down to
    // 256 colours: the fixed 216 for true-colour images, the image's own palette for the others.
    if (e.colours > 256) e = (t == 16 || t == 64) ? ZK_CDOPT(1, 0, 216, 0x15) : ZK_CDOPT(1, 1, 256, 3);
    if (!e.ownPalette && IsOptimized(e.kindDither) && F) e = ZK_CDOPT(1, 0, 216, 0x15);
  }
  if (m_palChanged) flags |= 1 | 4;
  if (m_gammaChanged) flags |= 1;
  bool rebuild = false;
  if (e.colours <= 256) {
    rebuild = m_palChanged || m_gammaChanged || m_optChanged || !m_palette || m_rebuild;
    if (!e.ownPalette && IsOptimized(e.kindDither)) {
      if (m_optFailed && (m_xfChanged || m_bitsChanged)) rebuild = true;
      if (rebuild) m_optFailed = 0;
      if (F || m_optFailed) {
        // Without an optimized palette the display can show full colour directly; only a running
        // animation needs the 216-colour palette instead.
        e = m_animating ? ZK_CDOPT(1, 0, 216, 0x15) : ZK_CDOPT(1, 0, 16777216, 1);
      } else if (!rebuild && !RestoreTable()) {
        m_optFailed = 1;
        e = ZK_CDOPT(1, 0, 16777216, 1);
        flags |= 1;
        FreeOptimizedPalette();
      }
    }
    if (e.colours <= 256 && rebuild) flags |= 1 | 4;
    if (e.colours > 256 && m_palette) rebuild = true;  // drop the palette no longer wanted
  } else {
    // 24-bit rows carry the gamma in their pixels (see CorrectBitsRow), so here a gamma change
    // alone raises flag 4.
    if (m_gammaChanged) flags |= 4;
    // BuildPalette only deletes in this case: it is called to remove a palette left from earlier
    // options.
    rebuild = m_palette != nullptr || m_rebuild;
  }
  if (rebuild) BuildPalette();
  if (m_animating) flags |= 8;
  return flags;
}

void TrueImpl::BuildPalette() {
  if (m_palette) DeleteObject(m_palette);
  m_palette = nullptr;
  FreeLogPalette(m_savedOptimized);
  m_savedOptimized = nullptr;
  ZK_CDOPT &e = m_effective;
  m_rebuild = 1;
  if (e.colours > 256) {
    // Having no palette is the finished state here, so the rebuild mark is cleared.
    m_rebuild = 0;
    return;
  }
  LOGPALETTE *lp = NewLogPalette();
  if (!lp) return;
  if (!e.ownPalette) {
    if (IsOptimized(e.kindDither)) {
      if (!MakeSavedOptimizedPalette(lp)) {
        m_optFailed = 1;
        // Full colour replaces the failed optimization and needs no palette. The method therefore
        // ends with m_palette null and nothing left to retry.
        e = ZK_CDOPT(1, 0, 16777216, 1);
        FreeOptimizedPalette();
        FreeLogPalette(lp);
        m_rebuild = 0;
        return;
      }
    } else {
      FreeOptimizedPalette();
      lp->palNumEntries = 256;
      if (!FillOptionPalette(e, lp)) {
        FreeLogPalette(lp);
        return;
      }
    }
  } else {
    OwnPalette(m_wa, lp);
  }
  CorrectPalette(lp);
  MatchPaletteToMonitor(lp);
  m_palette = CreatePalette(lp);
  FreeLogPalette(lp);
  if (m_palette) m_rebuild = 0;
}

// Chooses between an 8-bit DIB with palette indices and a 24-bit one without a table. Types 16 and
// 64 have no palette of their own, so they take 24 bits even when ownPalette is set.
void TrueImpl::SetupBits(const RECT &rc) {
  const ZK_CDOPT &e = m_effective;
  int t = m_wa->GetType();
  if (e.ownPalette) {
    if (t == 16 || t == 64) {
      SetupDIB(rc, 24, 0, 1);
      return;
    }
    // Derives the count the same way as OwnPalette, so the table does not refer to entries the
    // palette lacks.
    int n = t == 32 ? 256 : m_wa->GetPaletteSize();
    if (n <= 0) n = PaletteSizeOfType(t);
    n = std::clamp(n, 1, 256);
    SetupDIB(rc, 8, n, 0);
    auto *idx = (WORD *)(m_dib + 40);
    for (int i = 0; i < n; ++i) idx[i] = (WORD)i;
  } else if (e.colours <= 256) {
    SetupDIB(rc, 8, 256, 0);
    auto *idx = (WORD *)(m_dib + 40);
    for (int i = 0; i < 256; ++i) idx[i] = (WORD)i;
  } else {
    SetupDIB(rc, 24, 0, 1);
  }
}

// No exception leaves through this slot: failing to begin answers 0.
int TrueImpl::AnimationBegin(HWND window, int first, int count, PALETTEENTRY *entries) {
  try {
    if (m_animating) return 0;
    m_animating = 1;
    FreeLogPalette(m_animSaved);
    m_animSaved = nullptr;
    // Full-colour output has no palette to animate. With m_animating already set, the synchronous
    // repaint gives PreparePalette the chance to settle on 256 colours or fewer and build one
    // before it is read below.
    if (m_effective.colours > 256 || !m_drawnOnce) {
      m_optChanged = 1;
      MarkAllDirty();
      if (window && IsWindow(window)) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
      }
    }
    // Throwing leads to the handler below, which clears m_animating again, so a failed begin can
    // be repeated.
    if (!m_palette || !entries || first < 0 || count <= 0) throw bltbadparams();
    UINT n = GetPaletteEntries(m_palette, (UINT)first, (UINT)count, entries);
    if (!n) throw bltbadparams();
    m_animSaved = NewLogPalette();
    if (!m_animSaved) throw bltbadparams();
    m_animSaved->palNumEntries = (WORD)GetPaletteEntries(m_palette, 0, 256, m_animSaved->palPalEntry);
    return (int)n;
  } catch (...) {
    m_animating = 0;
    return 0;
  }
}

int TrueImpl::AnimateWAPalette(HWND window, int first, int count, PALETTEENTRY *entries) {
  if (!m_animating) return 0;
  // There are no system entries to animate, so the logical palette is changed and the window
  // repainted. No change flag is raised, since a rebuild would replace the entries just set.
  if (m_palette && entries && first >= 0 && count > 0) SetPaletteEntries(m_palette, (UINT)first, (UINT)count, entries);
  if (window) InvalidateRect(window, nullptr, FALSE);
  return 1;
}

void TrueImpl::AnimationEnd(HWND window) {
  if (!m_animating) return;
  m_animating = 0;
  if (m_palette && m_animSaved && m_animSaved->palNumEntries)
    SetPaletteEntries(m_palette, 0, m_animSaved->palNumEntries, m_animSaved->palPalEntry);
  m_optChanged = 1;
  MarkAllDirty();
  if (window) InvalidateRect(window, nullptr, FALSE);
  FreeLogPalette(m_animSaved);
  m_animSaved = nullptr;
}

// ---- low-colour display ----

int LowImpl::PreparePalette() {
  ZK_CDOPT &e = m_effective;
  // For colour options that are too rich, the low three bits decide: an odd kind such as 0x15 (5)
  // keeps 16 colours, an even one such as 2 goes to 4 greys.
  unsigned kind = e.kindDither & 7;
  if (!e.ownPalette) {
    if (!e.colour && e.colours > 4) e = ZK_CDOPT(0, 0, 4, 0x12);
    else if (e.colour && (e.colours > 16 || IsOptimized(e.kindDither)))
      e = (kind % 2 == 0) ? ZK_CDOPT(0, 0, 4, 0x12) : ZK_CDOPT(1, 0, 16, 0x15);
  } else {
    e = e.colour ? ZK_CDOPT(1, 0, 16, 0x15) : ZK_CDOPT(0, 0, 4, 0x12);
  }
  int flags = 0;
  if (m_optChanged || m_palChanged || !m_palette || m_rebuild) {
    flags |= 1 | 4;
    if (m_palette) DeleteObject(m_palette);
    m_palette = nullptr;
    // Remains set if filling or creating fails, so the next call tries again.
    m_rebuild = 1;
    LOGPALETTE *lp = NewLogPalette();
    if (lp && FillOptionPalette(e, lp)) {
      MatchPaletteToMonitor(lp);
      m_palette = CreatePalette(lp);
      if (m_palette) m_rebuild = 0;
    }
    FreeLogPalette(lp);
  }
  return flags;
}

// The DIB has 256 table slots but only the first 16 count; the rest are cleared so that they refer
// to entry 0 and not to leftover memory.
void LowImpl::SetupBits(const RECT &rc) {
  SetupDIB(rc, 8, 256, 0);
  auto *idx = (WORD *)(m_dib + 40);
  std::memset(idx, 0, 512);
  for (int i = 0; i < 16; ++i) idx[i] = (WORD)i;
}

}  // namespace dc
