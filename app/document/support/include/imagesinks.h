// The program's objects for the import library (imgio): the reading sink CReadFileWA, which
// builds a new work area, the writing sources CWriteFileWA (a work area and an optional
// transparency) and CWriteWA (a work area attached later, also handed to the GIF writer), the
// progress object CMyProgress, and CreateWA.
//
// A sink or source lives on the caller's stack for one library call. Every operation answers
// 0 (done) or 1 (failed).
#pragma once

#include <imgio.h>
#include <rastercore.h>

// A new work area with one reference; null when allocation or construction fails.
ZkWA2000::WA *CreateWA(int type, int width, int height, const PALETTEENTRY *palette);

// Bits a pixel of a work area's rows for the pixel types 1, 2, 4, 8, 16, 32, 64; 0 otherwise.
int WATypeRowBits(int type);
// ((width x bits + 31) / 32) x 4; 0 for an unknown type or a width below 1.
int64_t WATypeRowBytes(int type, int width);

// The sink of a reading. The first row fixes the geometry: the image work area is made of
// the size, type and palette given so far; from then on a different size, type or palette is
// refused (1), as is a row outside 0 to height - 1, so nothing a converter sends writes
// outside the work area. The transparency goes into an 8-bit grey work area of the image
// size (for the 16-bit types the high byte of each 16-bit value).
class CReadFileWA : public CAbstractReadWA {
 public:
  CReadFileWA() = default;
  // Releases what the sink still holds (see TakeImage).
  ~CReadFileWA() override;
  CReadFileWA(const CReadFileWA &) = delete;
  CReadFileWA &operator=(const CReadFileWA &) = delete;

  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int width, int height) override;
  int SetType(int, int, int type) override;
  // At most 256 entries are kept.
  int SetPalette(int, int, const PALETTEENTRY *entries, int count) override;
  // Stored only: the work area keeps its default resolution (the caller sets it).
  int SetResolution(int, int, int x, int y) override;
  int PutRow(int, int, int row, const void *data) override;
  int PutAlphaRow(int, int, int row, const void *data) override;
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

  // What the sink made (null when no row came); the sink keeps its reference.
  ZkWA2000::WA *Image() const { return m_image; }
  ZkWA2000::WA *Transparency() const { return m_trans; }
  // The same, with the sink's reference passed to the caller.
  ZkWA2000::WA *TakeImage();
  ZkWA2000::WA *TakeTransparency();
  int XRes() const { return m_xres; }
  int YRes() const { return m_yres; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Type() const { return m_type; }
  int RowBytes() const { return m_rowBytes; }

 private:
  ZkWA2000::WA *m_image = nullptr;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> m_imageAccess;
  ZkWA2000::WA *m_trans = nullptr;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> m_transAccess;
  int m_width = 0, m_height = 0, m_type = 0;
  PALETTEENTRY m_palette[256] = {};
  int m_xres = 0, m_yres = 0;
  int m_rowBytes = 0, m_transRowBytes = 0;
};

// The source of a writing over an image work area and an optional 8-bit transparency work
// area of the same size (both referenced for the life of the source). Without an image
// every operation answers 1.
class CWriteFileWA : public CAbstractWriteWA {
 public:
  CWriteFileWA(ZkWA2000::WA *image, ZkWA2000::WA *transparency);
  ~CWriteFileWA() override;
  CWriteFileWA(const CWriteFileWA &) = delete;
  CWriteFileWA &operator=(const CWriteFileWA &) = delete;

  int GetImageCount(int *count) override;
  int SelectImage(int index, int *flag) override;
  int GetSize(int, int, int *width, int *height) override;
  int GetType(int, int, int *type) override;
  int GetPalette(int, int, PALETTEENTRY *entries) override;
  int GetResolution(int, int, int *x, int *y) override;
  int GetRow(int, int, int row, void *data) override;
  // For the 16-bit types each pixel's transparency x 256 as a 16-bit value, else the bytes.
  int GetAlphaRow(int, int, int row, void *data) override;
  int HasAlpha(int, int) override;
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  ZkWA2000::WA *m_image = nullptr;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_imageAccess;
  ZkWA2000::WA *m_trans = nullptr;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_transAccess;
};

// The source over a work area attached by its user; type, size, resolution, row bytes and
// palette are taken when it is attached.
class CWriteWA : public CAbstractWriteWA {
 public:
  CWriteWA() = default;
  ~CWriteWA() override;
  CWriteWA(const CWriteWA &) = delete;
  CWriteWA &operator=(const CWriteWA &) = delete;

  // 1 for a null work area (nothing changes), else 0. The palette: the work area's 2^bpp
  // entries for types 1, 2 and 4, a grey ramp (i, i, i, 0) for types 8 and 32, none else.
  int Attach(ZkWA2000::WA *wa);

  int GetImageCount(int *count) override;
  int SelectImage(int index, int *flag) override;
  int GetSize(int, int, int *width, int *height) override;
  int GetType(int, int, int *type) override;
  // 2^bpp entries of the stored palette for types 1, 2, 4 and 8; nothing else.
  int GetPalette(int, int, PALETTEENTRY *entries) override;
  int GetResolution(int, int, int *x, int *y) override;
  int GetRow(int, int, int row, void *data) override;
  int GetAlphaRow(int, int, int, void *) override { return m_wa ? 0 : 1; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  void Detach();
  ZkWA2000::WA *m_wa = nullptr;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_access;
  int m_type = 0, m_width = 0, m_height = 0, m_xres = 0, m_yres = 0, m_rowBytes = 0;
  PALETTEENTRY m_palette[256] = {};
};

// Progress of one reading or writing: the program's progress indicator with the text of a
// string resource (70 "Reading file...", 71 "Writing file...").
class CMyProgress : public CProgress {
 public:
  explicit CMyProgress(UINT textId) : m_textId(textId) {}
  ~CMyProgress() override;
  void Begin() override;
  void End() override;
  // 0 when the user cancelled.
  int Step(int done, int total) override;

 private:
  UINT m_textId;
  bool m_open = false;
};
