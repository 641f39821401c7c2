// What the sources of fraglib share and no other module sees: the per-type operation
// tables, record memory, the mask drawing helpers and the hooks of the smoothing code.
#pragma once

#include <cstddef>

#include "fraglib.h"

namespace frg {

// ---- per-type operations ------------------------------------------------------------------
// Each type supplies one entry in each of sixteen operations. A null entry makes the
// generic function take its generic path (usually through a temporary mask).
struct TypeOps {
  int (*initCopy)(FRAGMENT *copy, const FRAGMENT *source);                  // 0: own data after a byte copy
  int (*free)(FRAGMENT *f);                                                 // 1: owned data
  int (*bound)(FRAGMENT *f, LVRECT *out);                                   // 2
  int (*draw)(FRAGMENT *mask, FRAGMENT *f, int table);                      // 3: into a mask
  FRAGMENT *(*makeMask)(FRAGMENT *f, const LVRECT *limit);                  // 4: mask of its own
  int (*setOrigin)(FRAGMENT *f, const POINT *p);                            // 5
  int (*enableSwapping)(FRAGMENT *f, int enable);                           // 6
  int (*enableAntialias)(FRAGMENT *f, int on);                              // 7: previous flag
  int (*pointTest)(FRAGMENT *f, const POINT *p);                            // 8
  int (*isInverted)(FRAGMENT *f);                                           // 9
  int (*setInversion)(FRAGMENT *f, int inverted);                           // 10
  FrgEdgeState *(*beginSmooth)(FRAGMENT *f, int width);                     // 11
  int (*smoothRow)(BYTE *out, int y, int x, int count, int width, FrgEdgeState *s);  // 12
  int (*distanceRow)(EdgeDistances *out, int y, int x, int count, FrgEdgeState *s);  // 13
  int (*endSmooth)(FrgEdgeState *s);                                        // 14
  int (*dataChanged)(FRAGMENT *f);                                          // 15
};

// The table of a type (null for a type outside 0 .. 7 or one not registered).
const TypeOps *OpsOf(int type);
// A type defined in another source of the library puts its table in with a static
// registrar: `static const bool reg = frg::RegisterTypeOps(FRGT_TEXT, &kTextOps);`
bool RegisterTypeOps(int type, const TypeOps *ops);

// Shared entries.
int OpNothing(FRAGMENT *);                        // 1, 15: nothing, success
int OpInitNothing(FRAGMENT *, const FRAGMENT *);  // 0: nothing, success
int OpSwapNothing(FRAGMENT *, int);               // 6: nothing, success
int OpIsInverted(FRAGMENT *f);                    // 9: the inverted word
int OpSetInversion(FRAGMENT *f, int inverted);    // 10: the inverted word

// Every edge state starts with this.
struct EdgeStateHeader {
  int type;
};

// Edge state of rectangles and small circles: the type, a share of the fragment, its
// bound, and for circles the chord table of the state's own diameter.
struct ShapeEdgeState {
  int type;
  FRAGMENT *f;
  LVRECT bound;
  int chordDiameter;  // 32767 until the table is made
  int *chord;         // chord[(i + d - 1) / 2] = floor(sqrt(d^2 - i^2)), i = 1 - d, 3 - d, ..., d - 1
};
int ShapeEndSmooth(FrgEdgeState *s);  // releases the share and the state

// 32-bit sums as the 32-bit arithmetic makes them: wrapped, never undefined.
inline int Add(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
inline int Sub(int a, int b) { return (int)((unsigned)a - (unsigned)b); }

// ---- validity and records -----------------------------------------------------------------

// Not null, a type word 0 .. 7 and not a record this library has freed.
bool IsValid(const FRAGMENT *f);
inline bool IsType(const FRAGMENT *f, int type) { return IsValid(f) && f->type == type; }
// In-memory size of a record of the type (0 when out of range).
std::size_t RecordSize(int type);
// A zero-filled record of the type in global memory, share count 1 and the type set.
FRAGMENT *AllocRecord(int type, bool moveable);
// Frees a record's block (no operation is called).
void FreeRecord(FRAGMENT *f);

// A zero-filled moveable global block kept locked, and its release; null on failure.
void *AllocLocked(std::size_t bytes);
void *ReAllocLocked(void *p, std::size_t bytes);  // zero-fills the growth; null: p unchanged
void FreeLocked(void *p);
// Fixed zero-filled global memory for edge states.
void *AllocFixed(std::size_t bytes);
void FreeFixed(void *p);

// ---- truth tables --------------------------------------------------------------------------
inline int FlipA(int t) { return (t & 5) * 2 + ((t >> 1) & 5); }
inline int FlipB(int t) { return ((t >> 2) & 3) + (t & 3) * 4; }
inline int Complement(int t) { return 15 - t; }

// ---- masks --------------------------------------------------------------------------------
inline FRGMASKREC *AsMask(FRAGMENT *f) { return reinterpret_cast<FRGMASKREC *>(f); }
// The mask type's drawing of one mask into another (the inversions already folded in).
int MaskDrawMask(FRAGMENT *dst, FRAGMENT *src, int table);
// Edge state of a mask with its bounding rectangle (for the distance preparation of the
// smoothed-edge access), and its release.
FrgEdgeState *BuildMaskEdgeState(FRAGMENT *mask);
void FreeMaskEdgeState(FrgEdgeState *s);

// ---- drawing into masks through the platform's 2-D drawing ----------------------------------

// The 8-bit grey bottom-up DIB copy of a mask's rows through which shapes are drawn. Only
// the rows first .. first + count - 1 and the columns col0 .. col0 + cols - 1 (all columns
// when cols < 0) of the work area are held; the window origin of the context is set so
// that callers draw in whole-mask device coordinates (x = mask column, y = H - 1 - mask
// row). Without copyIn the bitmap starts all 0 (for drawing a shape in one colour).
class MaskDIB {
 public:
  MaskDIB(HDC memDC, ZkWA2000::WA *wa, int first, int count, int col0 = 0, int cols = -1, bool copyIn = true);
  ~MaskDIB();
  bool Ok() const { return m_bits != nullptr; }
  HBITMAP Bitmap() const { return m_bitmap; }
  int FirstColumn() const { return m_col0; }
  // Copies the bits back into the work area's rows.
  bool WriteBack();
  // Sets to value every mask pixel whose bitmap pixel is not 0.
  bool WritePainted(BYTE value);

 private:
  ZkWA2000::WA *m_wa;
  int m_first = 0, m_count = 0, m_col0 = 0, m_width = 0;
  BITMAPINFO *m_info = nullptr;
  HBITMAP m_bitmap = nullptr;
  BYTE *m_bits = nullptr;
};

// Draws through a memory context over the rows [first, first + count) of the mask's work
// area: draw(hdc, H) is called with the bitmap selected, the background transparent and
// the window origin placed (see MaskDIB); the rows are written back when it answers true.
// Answers 0 when a context or the bitmap cannot be made or anything throws.
template <class F>
int DrawThroughDIB(FRAGMENT *mask, int first, int count, F draw);
int DrawThroughDIBImpl(FRAGMENT *mask, int first, int count, bool (*fn)(HDC, int, void *), void *ctx);
template <class F>
int DrawThroughDIB(FRAGMENT *mask, int first, int count, F draw) {
  return DrawThroughDIBImpl(
      mask, first, count, [](HDC dc, int h, void *c) -> bool { return (*static_cast<F *>(c))(dc, h); }, &draw);
}

// The same for a shape painted in white only: the bitmap covers the mask rows and columns
// of box (left, top, right, bottom, exclusive, in mask pixels; clipped to the mask) and
// starts empty; every pixel painted becomes value in the mask, the others stay as they
// were. Cheaper than copying the mask's pixels in and out.
template <class F>
int PaintThroughDIB(FRAGMENT *mask, long long left, long long top, long long right, long long bottom, BYTE value,
                    F draw);
int PaintThroughDIBImpl(FRAGMENT *mask, long long left, long long top, long long right, long long bottom, BYTE value,
                        bool (*fn)(HDC, int, void *), void *ctx);
template <class F>
int PaintThroughDIB(FRAGMENT *mask, long long left, long long top, long long right, long long bottom, BYTE value,
                    F draw) {
  return PaintThroughDIBImpl(
      mask, left, top, right, bottom, value,
      [](HDC dc, int h, void *c) -> bool { return (*static_cast<F *>(c))(dc, h); }, &draw);
}

// Antialiased polygon filling into a mask's rows: n >= 2 points, whole pixels or tenths
// of a pixel, value 0 or 255; false for degenerate input.
bool FillPolygonAA(WAPIX *target, int width, int height, const POINT *points, int n, int value, bool tenths);

// Load-time tables.
int Square(int i);                 // i * i for -127 .. 127
BYTE RootCurve(int v);              // 255 * sqrt(v / 255) rounded, v = 0 .. 255
inline BYTE Ramp(int v) { return (BYTE)v; }  // the identity ramp table

// ---- hooks of the smoothing code ---------------------------------------------------------
// Stop the worker and drop every smoothing result of a fragment; the core calls it before
// a fragment is freed. The core's own definition does nothing; the smoothing code's
// definition replaces it.
bool ResetEdgeSmoothing(FRAGMENT *f);
// Sets the moved flag of a valid fragment (defined by the core).
void MarkFragmentMoved(FRAGMENT *f);

}  // namespace frg
