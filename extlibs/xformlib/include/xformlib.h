// xformlib: the mapping between window client coordinates and work-area coordinates, one
// rational factor per axis, and the stretcher that fills window rows from a work area
// through it.
//
// Coordinates. Both sides count in pixels; a pixel (x, y) is the unit square whose top-left
// corner is the point (x, y). An axis factor maps a client coordinate c exactly to the
// work-area coordinate (anum * c + bnum) / den; the rounding mode of a call decides how that
// rational number becomes an integer.
//
// Rounding modes (the int argument of XForm and RevXForm):
//   32 (XF_POINT)  pixels. A client pixel c goes to the work-area pixel shown there: the one
//                  that holds its centre, floor((anum * c + bnum + floor(anum / 2)) / den), which
//                  is also the pixel the stretcher samples (a centre on a pixel boundary, which
//                  only an even anum gives, goes to the pixel after the boundary). The reverse gives the first client
//                  pixel (in client order) that shows the work-area pixel, or, when zoomed out
//                  so far that no client pixel shows it, the first one showing a later pixel.
//                  A rectangle is taken as the pixel range left..right-1 (top..bottom-1), its
//                  end pixels mapped so; an empty axis maps its edges as mode 16 does.
//   16 (XF_NEAREST) corners. A pixel-corner coordinate goes to the nearest corner on the other
//                  side. RevXForm rounds halves up (towards larger client values); XForm rounds
//                  halves towards the work-area side of smaller client values. With these tie
//                  rules the two invert each other exactly (see below).
//   64 (XF_COVER)  rectangles: the result covers every pixel on the other side that the input
//                  touches (left and top rounded down, right and bottom rounded up).
//   1, 2, 4, 8     per-edge cover bits: 1 the left, 2 the right, 4 the top, 8 the bottom edge
//                  of the result rounded outwards as in mode 64; an edge without its bit is
//                  rounded to the nearest corner (mode 16). So 3 covers the x extent only and
//                  12 the y extent only; 0 is mode 16.
// A point passed with 64 is mapped as with 32. Rectangles come back ordered (left <= right,
// top <= bottom) even where an axis is reversed. Results beyond the 32-bit range are clamped.
//
// Inverse. Where every work-area pixel is shown (zoom 1:1 or larger, |anum| <= den),
// XForm(RevXForm(v)) == v; where every client pixel shows its own work-area pixel (zoom 1:1
// or smaller, |anum| >= den), RevXForm(XForm(v)) == v; both for points and rectangles in
// modes 16 and 32.
//
// Factors are kept reduced (gcd of the three words 1, den > 0), so two factors that map alike
// compare equal. Arithmetic that does not fit the 32-bit words throws xfol_overflow; shift()
// answers 0 instead.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

class xfol_overflow : public std::overflow_error {
 public:
  xfol_overflow() : std::overflow_error("xformlib: value out of range") {}
  explicit xfol_overflow(const char *what) : std::overflow_error(what) {}
};

// A value that does not fit the type it is narrowed to (xfol_cast).
class xfol_castoverflow : public xfol_overflow {
 public:
  xfol_castoverflow() : xfol_overflow("xformlib: value does not fit the target type") {}
};

// Narrows v to T, throwing xfol_castoverflow when it does not fit (for example den() as int).
template <class T, class U>
T xfol_cast(U v) {
  if (!std::in_range<T>(v)) throw xfol_castoverflow();
  return static_cast<T>(v);
}

enum : int {
  XF_COVER_LEFT = 1,
  XF_COVER_RIGHT = 2,
  XF_COVER_TOP = 4,
  XF_COVER_BOTTOM = 8,
  XF_NEAREST = 16,
  XF_POINT = 32,
  XF_COVER = 64,
};

// One axis: work area = (anum * client + bnum) / den.
class LVEXPORT XFFACT {
 public:
  XFFACT() = default;  // the identity
  // Maps the client interval a0..a1 onto the work-area interval b0..b1 (either may run
  // backwards). a0 == a1 gives a constant factor (every client value maps to b0, anum 0).
  XFFACT(LONG a0, LONG a1, LONG b0, LONG b1);

  LONG anum() const { return m_anum; }
  LONG bnum() const { return m_bnum; }
  ULONG den() const { return m_den; }
  // Work-area units per client unit (negative for a reversed axis).
  double geta() const { return static_cast<double>(m_anum) / static_cast<double>(m_den); }
  // Afterwards client x goes where x - n went before. Nonzero on success; 0 (factor
  // unchanged) when the result does not fit.
  int shift(LONG n);

  // One point coordinate, client to work area and back: mode 32 (or 64) pixels, else corners.
  LONG Forward(LONG c, int mode) const;
  LONG Reverse(LONG w, int mode) const;
  // This factor after another: (f.Compose(g)) maps c to f(g(c)). Throws xfol_overflow.
  XFFACT Compose(const XFFACT &inner) const;

  bool operator==(const XFFACT &o) const = default;

 private:
  friend class ZKXFORM;
  void Set(int64_t a, int64_t b, int64_t d);  // reduces; throws xfol_overflow
  LONG m_anum = 1;
  LONG m_bnum = 0;
  ULONG m_den = 1;
};
static_assert(sizeof(XFFACT) == 12);

// The pair of axis factors: XForm maps client (window) coordinates to the work area,
// RevXForm maps back.
class LVEXPORT ZKXFORM {
 public:
  ZKXFORM() = default;  // the identity
  ZKXFORM(const XFFACT &x, const XFFACT &y) : m_x(x), m_y(y) {}
  // Maps the rectangle from onto the rectangle to, edge by edge (left onto left, ...).
  ZKXFORM(const RECT &from, const RECT &to);

  const XFFACT &GetXFactor() const { return m_x; }
  const XFFACT &GetYFactor() const { return m_y; }
  void SetXFactor(const XFFACT &f) { m_x = f; }
  void SetYFactor(const XFFACT &f) { m_y = f; }

  void XForm(POINT &p, int mode) const;
  void XForm(RECT &r, int mode) const;
  void RevXForm(POINT &p, int mode) const;
  void RevXForm(RECT &r, int mode) const;

  bool operator==(const ZKXFORM &o) const = default;
  // Chaining: (a * b).XForm(p) is a.XForm(b.XForm(p)), exactly. Throws xfol_overflow.
  ZKXFORM operator*(const ZKXFORM &inner) const;

 private:
  XFFACT m_x, m_y;
};

// ---- the stretcher and its planes ----

// The layout of a plane's pixels: bytes from one pixel to the next, planes (always 1 here)
// and bytes that make up one pixel's value. The stretcher copies `size` bytes a pixel.
struct ZKXFROWFMT {
  int step = 1;
  int planes = 1;
  int size = 1;
};

// Allocation base: objects of class T (exactly T, not a larger derived class) come from a
// free list grown by blocks of 128 objects, which are never returned to the heap. Thread-safe.
class LVEXPORT Zkxf_nd {
 protected:
  static void *Allocate(std::size_t size, void **freeList);
  static void Release(void *p, std::size_t size, void **freeList);
};

template <class T>
class Zkxf_ndOf : public Zkxf_nd {
 public:
  static void *operator new(std::size_t size) {
    return size == sizeof(T) ? Allocate(size, &s_free) : ::operator new(size);
  }
  static void operator delete(void *p, std::size_t size) {
    if (size == sizeof(T)) Release(p, size, &s_free);
    else ::operator delete(p);
  }

 private:
  static inline void *s_free = nullptr;
};

// Data of a plane at a position: a rectangle of pixels, rows packed (row stride = width *
// step bytes), first pixel at GetBits().
class LVEXPORT ZKXFREADPLANEDATA {
 public:
  virtual ~ZKXFREADPLANEDATA();
  virtual RECT GetRect() const = 0;
  virtual void *GetBits() = 0;
  virtual ZKXFREADPLANEDATA *Copy() const = 0;
};

// Data that may be written through GetBits (destinations).
class LVEXPORT ZKXFPLANEDATA : public virtual ZKXFREADPLANEDATA {
 public:
  ~ZKXFPLANEDATA() override;
};

class LVEXPORT ZKXFPLANE {
 public:
  virtual ~ZKXFPLANE();
  virtual ZKXFROWFMT GetRowFormat() const = 0;
  // The data that holds pixel (x, y); the caller deletes it. Null on failure.
  virtual ZKXFREADPLANEDATA *CreateData(LONG x, LONG y) = 0;
  // Nonzero when the plane has one value everywhere (the stretcher then reads it once).
  virtual int IsUniform() const = 0;
  virtual ZKXFPLANE *Copy() const = 0;
};

class LVEXPORT ZKXFPLANESITE {
 public:
  virtual ~ZKXFPLANESITE();
  virtual int GetPlaneCount() const = 0;
  // Plane i (0 .. count - 1); the caller deletes it. Null on failure.
  virtual ZKXFPLANE *CreatePlane(int i) = 0;
};

// Asked once a row whether the caller wants the stretch to stop.
class LVEXPORT ZK_ABORT {
 public:
  virtual ~ZK_ABORT();
  virtual int IsAborted() = 0;
};

// Fills client rectangles of a destination site from the source site through a transform
// (client to source), sampling the source pixel shown at each client pixel (mode 32).
class LVEXPORT ZKXFSTR {
 public:
  ZKXFSTR(const ZKXFORM &xf, ZKXFPLANESITE *source, int reserved);
  ZKXFSTR(const ZKXFSTR &) = delete;
  ZKXFSTR &operator=(const ZKXFSTR &) = delete;
  ~ZKXFSTR();

  // Writes every pixel of rc (client coordinates) into dest, whose data are asked for at
  // (rc.left, row) for each row. Answers 1, or 0 when a plane or data cannot be had, the
  // row formats of the sites do not match in plane count, or abort asked to stop.
  int Stretch(ZKXFPLANESITE *dest, const RECT *rc, ZK_ABORT *abort);

 private:
  ZKXFORM m_xf;
  ZKXFPLANESITE *m_source;
};
