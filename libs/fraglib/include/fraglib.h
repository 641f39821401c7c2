// fraglib: fragments, the selection shapes of the system.
//
// A fragment is a record in global memory handled by its locked address and counted
// (ShareFragment, DeleteFragment): a common header followed by the fields of its type.
// Records are made by CreateFragmentIndirect from a caller-filled record (which is also
// how a fragment is copied) or by the creation functions of each type. Every function
// answers 0, -1 or null for an invalid fragment (null, a type word outside 0 .. 7, or one
// this library has already freed) and lets no exception out.
//
// Masks are 8-bit grey work areas placed at an origin: 0 not selected, 255 fully
// selected. Mask rows are work-area rows: image row y is mask row y - origin y.
#pragma once

#include <windows.h>

#include "lvrect.h"
#include "rastercore.h"

// Fragment type codes.
enum FRGTYPE {
  FRGT_COMBINED = 0,
  FRGT_RECT = 1,
  FRGT_ELLIPSE = 2,
  FRGT_POLYGON = 3,
  FRGT_TEXT = 4,
  FRGT_LINE = 5,
  FRGT_MASK = 6,
  FRGT_EMPTY = 7,
};
#define FRG_TYPE_COUNT 8

// Truth tables joining a fragment to a mask or a combined fragment: bit (a + 2 b) is the
// result for a pixel inside the destination (a = 1) or not and inside the fragment (b = 1)
// or not.
enum FRGCOMBINE {
  FRGC_ADD = 14,
  FRGC_SUBTRACT = 2,
  FRGC_INTERSECT = 8,
  FRGC_XOR = 6,
  FRGC_REVSUBTRACT = 4,
  FRGC_REPLACE = 12,
};

// The smoothing code's private words of every fragment (feathered edges), zero in a new
// or copied record. The abort flag is polled by the smoothing worker: access it through
// std::atomic_ref.
struct SmoothEdgeState {
  ZkWA2000::WA *source;  // source coverage, one reference held
  LVRECT placement;      // image position of the source coverage's pixel (0, 0) and extent
  LVRECT region;         // the part of the source coverage that is smoothed
  ZkWA2000::WA *result;  // smoothed result, one reference held
  BYTE ownCoverage;      // the source coverage is the fragment's own mask
  BYTE moved;            // set by SetFragmentOriginPoint
  BYTE abort;            // set to stop the worker
  BYTE reserved;
  int value;  // the user's smooth-edge value x 10
  int flags;  // low 4 bits
  HANDLE worker;
  int bufWidth;
  int bufHeight;
  int bufStride;
  BYTE *buffer;
  HWND notify;  // where this fragment's worker posts its completion (atomic access)
};

// The common header of every fragment record.
struct FRAGMENT {
  int type;        // FRGTYPE
  int shareCount;  // 1 at creation
  int inverted;    // 0 or 1: the selection is the outside of the shape
  int swapping;    // last value given to the type's swapping operation
  SmoothEdgeState smooth;
};

// One item of a combined fragment: the table it was joined with and the fragment.
struct FRGITEM {
  int table;
  FRAGMENT *item;
};

struct FRGCOMBINEDREC {  // type 0
  FRAGMENT h;
  int count;
  int capacity;          // a multiple of 16, or 0 with no array
  FRAGMENT *cache;       // cached mask of the stored result, or null
  int drawn;             // items already drawn into the cache
  FRAGMENT *reservedFrg; // null
  int reserved;
  FRGITEM *items;
};

struct FRGRECTREC {  // type 1
  FRAGMENT h;
  LVRECT rect;
};

struct FRGELLIPSEREC {  // type 2
  FRAGMENT h;
  LVRECT bound;
  int antialias;
};

struct FRGPOLYGONREC {  // type 3
  FRAGMENT h;
  int count;
  int capacity;  // a multiple of 16, at least 16
  POINT *points;
  int fillMode;  // ALTERNATE or WINDING
  int antialias;
};

struct FRGTEXTREC {  // type 4
  FRAGMENT h;
  int x;
  int y;
  LOGFONTA font;
  char *text;       // own zero-terminated copy
  int boundCached;
  LVRECT bound;
  FRAGMENT *cache;  // rendered mask, or null
};

struct FRGLINEREC {  // type 5
  FRAGMENT h;
  int x1;
  int y1;
  int x2;
  int y2;
  int width;  // at least 1
  int style;  // 0 solid, else a pen style; never negative
  int antialias;
};

struct FRGMASKREC {  // type 6
  FRAGMENT h;
  int x;  // image position of the work area's pixel (0, 0)
  int y;
  int boundCached;
  LVRECT bound;  // tight box of the non-zero bytes, valid while boundCached is 1
  ZkWA2000::WA *wa;  // 8-bit grey, one reference held
};

// Type 7, the empty fragment, is the header alone.

// Distances of a run of pixels to the selection's edges: one element per pixel in each
// array. A selected pixel gets its number of selected pixels to the edge in each
// direction; an unselected one gets -1 in left only.
struct EdgeDistances {
  int *left;
  int *up;
  int *right;
  int *down;
};

// An open per-row soft edge of a fragment (InitSmoothEdge .. EndSmoothEdge). Its first
// word is the type code of the fragment that made it.
struct FrgEdgeState;

extern "C" {

// ---- every type ---------------------------------------------------------------------------

LVEXPORT int GetFragmentNumber(void);
LVEXPORT int GetFragmentType(FRAGMENT *f);  // -1 when invalid
// The size this library copies for a record of the type (0 for a type outside 0 .. 7).
LVEXPORT int GetFragmentRecordSize(int type);
LVEXPORT FRAGMENT *CreateFragmentIndirect(const FRAGMENT *record);
LVEXPORT int ShareFragment(FRAGMENT *f);
LVEXPORT int DeleteFragment(FRAGMENT *f);
LVEXPORT int GetFragmentBoundRect(FRAGMENT *f, LVRECT *out);
LVEXPORT int SetFragmentOriginPoint(FRAGMENT *f, const POINT *topLeft);
LVEXPORT int IsFrgInverted(FRAGMENT *f);
LVEXPORT int SetFrgInversion(FRAGMENT *f, int inverted);
// 1 inside, 2 outside, with the near-edge bits of the type; 0 on failure.
LVEXPORT int PointInFragment(FRAGMENT *f, const POINT *p);
LVEXPORT int PutFragmentToMask(FRAGMENT *mask, FRAGMENT *f, int table);
LVEXPORT FRAGMENT *CreateMaskIndirect(FRAGMENT *f, const LVRECT *limit);
LVEXPORT int EnableSwappingFrg(FRAGMENT *f, int enable);
LVEXPORT int EnableFrgEdgeAntialiasing(FRAGMENT *f, int on);
LVEXPORT int FrgInternalDataChanged(FRAGMENT *f);
LVEXPORT FrgEdgeState *InitSmoothEdge(FRAGMENT *f, int width);
LVEXPORT int GetSmoothEdge(BYTE *out, int y, int x, int count, int width, FrgEdgeState *state);
LVEXPORT int GetDistanceToEdges(EdgeDistances *out, int y, int x, int count, FrgEdgeState *state);
LVEXPORT int EndSmoothEdge(FrgEdgeState *state);

// ---- combined -----------------------------------------------------------------------------

LVEXPORT FRAGMENT *CreateComplexFrg(int count, const FRGITEM *items);
LVEXPORT int AddToComplexFrg(FRAGMENT *combined, FRAGMENT *item, int table);
LVEXPORT int GetComplexFrgItemNum(FRAGMENT *combined);
LVEXPORT int GetComplexFrgItem(FRAGMENT *combined, int n, FRGITEM *out);
LVEXPORT FRAGMENT *GetComplexFrgMask(FRAGMENT *combined);

// ---- rectangle and polygon ----------------------------------------------------------------

LVEXPORT FRAGMENT *CreateRectFrg(const LVRECT *rect, int inverted);
LVEXPORT FRAGMENT *CreatePolygonFrg(const POINT *points, int count, int fillMode, int inverted);
LVEXPORT int GetPolygonFrgSize(FRAGMENT *f);
LVEXPORT POINT *GetPolygonFrgArray(FRAGMENT *f);
LVEXPORT int GetPolygonFrgFillMode(FRAGMENT *f);
LVEXPORT int AddPointToPolygonFrg(FRAGMENT *f, int x, int y);
LVEXPORT int DeletePolygonFrgLastPoint(FRAGMENT *f);
LVEXPORT int SetPolygonFrgFillMode(FRAGMENT *f, int mode);

// ---- ellipse, line, empty -----------------------------------------------------------------

LVEXPORT FRAGMENT *CreateEllipticFrg(const LVRECT *bound, int inverted);
LVEXPORT FRAGMENT *CreateLineFrg(int x1, int y1, int x2, int y2, int width, int style, int inverted);
LVEXPORT int GetLineBeginPoint(FRAGMENT *f, POINT *out);
LVEXPORT int GetLineEndPoint(FRAGMENT *f, POINT *out);
LVEXPORT int GetLineWidth(FRAGMENT *f);
LVEXPORT int GetLineStyle(FRAGMENT *f);
LVEXPORT FRAGMENT *CreateEmptyFrg(int inverted);

// ---- masks --------------------------------------------------------------------------------

LVEXPORT FRAGMENT *CreateEmptyMask(const LVRECT *r);
LVEXPORT int GetMaskRect(FRAGMENT *mask, LVRECT *out);
LVEXPORT ZkWA2000::WA *GetMaskWA(FRAGMENT *mask);  // one reference for the caller
LVEXPORT FRAGMENT *CreateMaskCopyWA(ZkWA2000::WA *src, int x, int y);
LVEXPORT FRAGMENT *CreateMaskUsingWA(ZkWA2000::WA *wa, int x, int y);

// ---- guarded work-area helpers (null or 0 instead of a raster exception) ------------------

LVEXPORT ZkWA2000::WA *NewWA(int type, int width, int height, const char *planes);
LVEXPORT ZkWA2000::WA *NewWACopy(ZkWA2000::WA *src);
LVEXPORT WAPIX *NewWAPIX(ZkWA2000::WA *wa, int writable);  // free with delete
LVEXPORT BYTE *GetWAPIXRow(int y, WAPIX *px);
LVEXPORT int GetWAPIXPixel(int x, int y, unsigned short *c0, unsigned short *c1, unsigned short *c2, WAPIX *px);
LVEXPORT int FillWAInfo(ZkWA2000::ReadWA *wa, WAINFO *out);

}  // extern "C"
