// The image sinks through which the fill, brush and texture modules load an image file into a
// work area with imgio: CReadFileWA (fills, automatic brushes) and its twin CReadImageWA
// (manual painting, textures), alike but for the order of their fields. Built on the caller's
// stack for one read; after a successful read the caller takes Image() with a reference of its
// own (AddRef) before the sink goes. A read that delivered no row leaves no image.
#pragma once

#include <imgio.h>
#include <rastercore.h>

namespace plugsupport {

// Bytes of one work-area row of the pixel type: ((width x bits + 31) / 32) x 4; 0 for a type
// outside the seven work-area codes.
int ReadSinkRowBytes(int type, int width);

class CReadFileWA : public CAbstractReadWA {
 public:
  CReadFileWA();
  ~CReadFileWA() override;
  CReadFileWA(const CReadFileWA &) = delete;
  CReadFileWA &operator=(const CReadFileWA &) = delete;

  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int width, int height) override;
  int SetType(int, int, int type) override;
  int SetPalette(int, int, const PALETTEENTRY *entries, int count) override;
  int SetResolution(int, int, int x, int y) override;
  // Makes the work area on the first row; 1 when it cannot be made, the accessor cannot be
  // had or the row lies outside 0..height - 1 (nothing copied).
  int PutRow(int, int, int row, const void *data) override;
  int PutAlphaRow(int, int, int, const void *) override { return 0; }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

  ZkWA2000::WA *Image() const { return image_; }

 private:
  ZkWA2000::WA *image_ = nullptr;
  WAPIX *access_ = nullptr;
  int height_ = 0;
  int width_ = 0;
  int type_ = 0;
  PALETTEENTRY palette_[256] = {};
  int xres_ = 0, yres_ = 0;
  int rowBytes_ = 0;
};

class CReadImageWA : public CAbstractReadWA {
 public:
  CReadImageWA();
  ~CReadImageWA() override;
  CReadImageWA(const CReadImageWA &) = delete;
  CReadImageWA &operator=(const CReadImageWA &) = delete;

  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int width, int height) override;
  int SetType(int, int, int type) override;
  int SetPalette(int, int, const PALETTEENTRY *entries, int count) override;
  int SetResolution(int, int, int x, int y) override;
  int PutRow(int, int, int row, const void *data) override;
  int PutAlphaRow(int, int, int, const void *) override { return 0; }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

  ZkWA2000::WA *Image() const { return image_; }

 private:
  ZkWA2000::WA *image_ = nullptr;
  WAPIX *access_ = nullptr;
  int type_ = 0;
  int width_ = 0;
  int height_ = 0;
  int xres_ = 0, yres_ = 0;
  int rowBytes_ = 0;
  PALETTEENTRY palette_[256] = {};
};

}  // namespace plugsupport
