// rastercore: the work area, the one raster image type of the system.
//
// A work area (ZkWA2000::WA) is a reference-counted handle on an implementation whose
// rows live in strips of about 32 KB. Strips are pages of a process-wide page store that
// are shared copy-on-write between a work area and its copies and may be swapped to a
// temporary file under a memory limit. Rows are stored bottom-up (row 0 is the bottom
// row of the picture), as in a DIB.
//
// Every object of the family is allocated and freed by this library (ZkWA2000::MemObj),
// so any module may create a work area and any module may drop the last reference.
#pragma once

#include <windows.h>

#include <cstddef>

// Pixel-type code of a work area, one bit each:
//   1 = 1 bit (black and white), 2 = 4 bits paletted, 4 = 8 bits paletted, 8 = 8-bit grey,
//   16 = 24-bit colour (bytes B, G, R), 32 = 16-bit grey, 64 = 48-bit colour (words B, G, R).
typedef int WATYPE;

struct WAINFO {
  int type;
  int width;
  int height;
  int planes;  // always 1
  int bitsPerPixel;
  int bytesPerLine;
};

namespace ZkWA2000 {

// Exceptions of the family, thrown by value.
class LVEXPORT Except {};
class LVEXPORT OutOfMemory : public Except {};
class LVEXPORT BadParams : public Except {};
class LVEXPORT FileError : public Except {};

// Class-level allocation: every object of the family comes from this library's heap.
class LVEXPORT MemObj {
 public:
  static void *operator new(std::size_t size) noexcept;  // null when the heap is exhausted
  static void operator delete(void *p) noexcept;
};

// A lock and an interlocked reference count. AddRef/Lock and Release/Unlock are the same
// operations under two names; the critical section is the object's own lock.
class LVEXPORT RefObj : public MemObj {
 public:
  RefObj();
  RefObj(const RefObj &);
  RefObj &operator=(const RefObj &) { return *this; }
  virtual ~RefObj();

  LONG AddRef() const;
  LONG Lock() const;
  LONG Release() const;  // deletes the object when the count reaches 0
  LONG Unlock() const;
  bool IsShared() const;

 protected:
  virtual void DeleteUnreferenced() const;

  mutable CRITICAL_SECTION m_lock;
  mutable volatile LONG m_count;
};

// Smart pointers holding one reference on a RefObj.
template <class T>
class Ptr {
 public:
  Ptr() : m_p(nullptr) {}
  Ptr(T *p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  Ptr(const Ptr &o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  Ptr &operator=(const Ptr &o) {
    T *old = m_p;
    if (o.m_p) o.m_p->AddRef();
    m_p = o.m_p;
    if (old) old->Release();
    return *this;
  }
  ~Ptr() {
    if (m_p) m_p->Release();
  }
  T *operator->() const { return m_p; }
  T &operator*() const { return *m_p; }
  T *get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T *m_p;
};

template <class T>
class CPtr {
 public:
  CPtr() : m_p(nullptr) {}
  CPtr(const T *p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  CPtr(const CPtr &o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  CPtr(const Ptr<T> &o) : m_p(o.get()) {
    if (m_p) m_p->AddRef();
  }
  CPtr &operator=(const CPtr &o) {
    const T *old = m_p;
    if (o.m_p) o.m_p->AddRef();
    m_p = o.m_p;
    if (old) old->Release();
    return *this;
  }
  ~CPtr() {
    if (m_p) m_p->Release();
  }
  const T *operator->() const { return m_p; }
  const T &operator*() const { return *m_p; }
  const T *get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  const T *m_p;
};

// The read interface of a work area.
class LVEXPORT ReadWA : public RefObj {
 public:
  class Access;

  virtual int GetType() const = 0;
  virtual int GetW() const = 0;
  virtual int GetH() const = 0;
  virtual int GetBPP() const = 0;
  virtual int GetBPLine() const = 0;
  virtual int GetPaletteSize() const = 0;
  virtual int GetBandSize() const = 0;
  virtual int GetXRes() const = 0;
  virtual int GetYRes() const = 0;
  virtual int GetPaletteEntries(WORD first, WORD count, PALETTEENTRY *out) const = 0;
  virtual CPtr<Access> GetReadAccess() const = 0;
  virtual int GetDIBNum() const;
  virtual BITMAPINFOHEADER *GetDIB(int n, POINT *origin) const;
  virtual void MM_Using() const = 0;

 protected:
  virtual void MM_Enable(bool enable) const = 0;

 public:
  WAINFO GetInfo() const;
  int GetInfo(WAINFO *out) const;
  void GetDPI(int *x, int *y) const;
  DWORD GetDPI() const;

  // The page store's memory limit in bytes (0: no limit, nothing is swapped). The second
  // value is accepted for the callers that pass one and is not used.
  static void MM_SetMemoryLimits(ULONGLONG limit, ULONGLONG second = 0);
  static void MM_EnableAll(bool enable);
  static bool MM_IsAllEnabled();
  static int EnableSwapping(int);

 protected:
  static void MM_DoEnable(const ReadWA *wa, bool enable);
};

// Pixel access to a work area. Row pointers stay valid while the object keeps that strip
// cached: until it is asked for a row of another strip, for the other kind of row, or
// released. Meant for one thread at a time.
class LVEXPORT ReadWA::Access : public RefObj {
 public:
  virtual int GetPixel(int x, int y, WORD *first, WORD *second, WORD *third) const = 0;
  virtual int SetPixel(int x, int y, WORD first, WORD second, WORD third) = 0;
  virtual const BYTE *GetReadRow(int y) const = 0;
  virtual BYTE *GetWriteRow(int y) = 0;
};

// The read and write interface of a work area.
class LVEXPORT ReadWriteWA : public ReadWA {
 public:
  class Band;

  virtual int SetXRes(int v) = 0;
  virtual int SetYRes(int v) = 0;
  virtual int SetPaletteEntries(WORD first, WORD count, const PALETTEENTRY *in) = 0;
  virtual Ptr<Access> GetAccess() = 0;
  // flags bit 0: always give the band a buffer of its own; bit 1: write such a buffer
  // back when the band is released.
  virtual Ptr<Band> GetBand(int first, int count, WORD flags) = 0;

  void SetDPI(int x, int y, int *oldX, int *oldY);
  DWORD SetDPI(DWORD packed);

  // Copies a width x height rectangle; rop is a 4-bit truth table for 1- and 8-bit pixels
  // (12 copies). 0 for a non-positive size or different pixel types, else 1.
  static int Copy(ReadWriteWA *dst, POINT dstPoint, const ReadWA *src, POINT srcPoint, int width, int height,
                  int rop);
  static int Copy(ReadWriteWA &dst, POINT *dstPoint, const ReadWA &src, POINT *srcPoint, int width, int height,
                  int rop);
};

// A run of rows as one contiguous buffer; rows follow at the work area's stride.
class LVEXPORT ReadWriteWA::Band : public RefObj {
 public:
  virtual BYTE *GetAddress() const = 0;
};

class ActualWA;
struct WAImplAccess;

// The handle that clients hold.
class LVEXPORT WA : public ReadWriteWA {
 public:
  // planes: 768 bytes red[256], green[256], blue[256]; read only for types 2 and 4.
  WA(int type, int width, int height, const char *planes, bool addRef);
  WA(int type, int width, int height, const PALETTEENTRY *palette, bool addRef);
  WA(int type, int width, int height, std::nullptr_t, bool addRef);
  WA(const WA &source, bool addRef = true);
  ~WA() override;

  int GetType() const override;
  int GetW() const override;
  int GetH() const override;
  int GetBPP() const override;
  int GetBPLine() const override;
  int GetPaletteSize() const override;
  int GetBandSize() const override;
  int GetXRes() const override;
  int GetYRes() const override;
  int GetPaletteEntries(WORD first, WORD count, PALETTEENTRY *out) const override;
  CPtr<Access> GetReadAccess() const override;
  void MM_Using() const override;

  int SetXRes(int v) override;
  int SetYRes(int v) override;
  int SetPaletteEntries(WORD first, WORD count, const PALETTEENTRY *in) override;
  Ptr<Access> GetAccess() override;
  Ptr<Band> GetBand(int first, int count, WORD flags) override;

  // Counted swapping switches: the strips may be swapped out exactly while the enable
  // count is above 0 and the disable count is 0.
  void MM_LockEnable();
  void MM_UnlockEnable();
  void MM_LockDisable();
  void MM_UnlockDisable();

 protected:
  WA();
  void MM_Enable(bool enable) const override;

 private:
  friend struct WAImplAccess;
  WA &operator=(const WA &);
  void Init(int type, int width, int height, const PALETTEENTRY *palette, bool addRef);

  ActualWA *m_impl;
  int m_swapEnable;
  int m_swapDisable;
};

}  // namespace ZkWA2000

// Pixel and row accessor kept by value on the stack or in a record.
class LVEXPORT WAPIX {
 public:
  WAPIX(ZkWA2000::ReadWriteWA *wa, int writable);
  WAPIX(const WAPIX &o);
  WAPIX &operator=(const WAPIX &o);
  ~WAPIX();

  static void *operator new(std::size_t size) noexcept { return ZkWA2000::MemObj::operator new(size); }
  static void operator delete(void *p) noexcept { ZkWA2000::MemObj::operator delete(p); }

  int GetPixel(int x, int y, unsigned short *a, unsigned short *b, unsigned short *c) const;
  int SetPixel(int x, int y, unsigned short a, unsigned short b, unsigned short c);
  BYTE *GetAccessToRow(int y);

 private:
  int m_writable;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_read;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> m_write;
};

// A band of rows of a work area.
class LVEXPORT WABAND {
 public:
  WABAND(ZkWA2000::ReadWriteWA *wa, int first, int count, unsigned short flags);
  WABAND(const WABAND &o);
  WABAND &operator=(const WABAND &o);
  ~WABAND();

  BYTE *GetAddress() const;

 private:
  ZkWA2000::Ptr<ZkWA2000::ReadWriteWA::Band> m_band;
};

// DIB views of a work area (the work areas of this library offer none).
class LVEXPORT WADIB {
 public:
  explicit WADIB(ZkWA2000::ReadWA *wa);
  WADIB(const WADIB &o);
  WADIB &operator=(const WADIB &o);
  ~WADIB();

  int GetDIBNum() const;
  static int GetDIBNum(ZkWA2000::WA *wa);
  BITMAPINFOHEADER *SetDIB(int n, int unused, POINT &origin);

 private:
  ZkWA2000::ReadWA *m_wa;
};

// Row converters: one row of one pixel type into 8-bit index, 8-bit grey or 24-bit colour
// (bytes B, G, R). first is the first pixel for the 1- and 4-bit sources; the other
// converters start at the row pointer given. Nothing is checked: the caller supplies rows
// and outputs long enough. Grey of a colour is (299 R + 587 G + 114 B + 500) / 1000.
extern "C" {
LVEXPORT void WA_Conv_1_To_8(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_4_To_8(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_1_To_Gray(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_4_To_Gray(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette);
LVEXPORT void WA_Conv_8_To_Gray(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette);
LVEXPORT void WA_Conv_RGB_To_Gray(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_16Gray_To_Gray(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_48RGB_To_Gray(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_1_To_RGB(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_4_To_RGB(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette);
LVEXPORT void WA_Conv_8_To_RGB(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette);
LVEXPORT void WA_Conv_Gray_To_RGB(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_16Gray_To_RGB(const BYTE *src, int first, int count, BYTE *out);
LVEXPORT void WA_Conv_48RGB_To_RGB(const BYTE *src, int first, int count, BYTE *out);
}
