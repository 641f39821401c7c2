// Row sources: an image handed out one row at a time, top row first, 8 bits a channel.
// WAImage reads a work area; HZoom and VZoom wrap another source and double its width or its
// height with an edge-adaptive interpolation (a work area, then HZoom, then VZoom enlarges an
// image two times). The zooms do not own their source.
#pragma once

#include <rastercore.h>

#include <cstdint>
#include <vector>

class Image {
 public:
  virtual ~Image() {}
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int GetRowsLeft() = 0;
  virtual int GetBytesPerPixel() = 0;
  // Fills GetWidth() x GetBytesPerPixel() bytes with the next row.
  virtual void GetRow(BYTE *dst) = 0;
};

// 3 bytes a pixel for 48-bit colour, 1 for 16-bit grey (the high bytes of the samples),
// bits / 8 otherwise; 1- and 4-bit work areas give 0 and no rows.
class WAImage : public Image {
 public:
  explicit WAImage(ZkWA2000::WA *wa);
  ~WAImage() override;
  WAImage(const WAImage &) = delete;
  WAImage &operator=(const WAImage &) = delete;
  int GetWidth() override { return m_width; }
  int GetHeight() override { return m_height; }
  int GetRowsLeft() override { return m_rowsLeft; }
  int GetBytesPerPixel() override { return m_bpp; }
  void GetRow(BYTE *dst) override;

 private:
  ZkWA2000::WA *m_wa = nullptr;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_access;
  int m_width = 0, m_height = 0, m_rowsLeft = 0, m_bpp = 0, m_bytesPerRow = 0, m_type = 0;
};

class HZoom : public Image {
 public:
  explicit HZoom(Image *source);
  int GetWidth() override { return 2 * m_src->GetWidth(); }
  int GetHeight() override { return m_src->GetHeight(); }
  int GetRowsLeft() override { return m_rowsLeft; }
  int GetBytesPerPixel() override { return m_bpp; }
  void GetRow(BYTE *dst) override;

 private:
  Image *m_src;
  int m_rowsLeft, m_bpp;
  std::vector<BYTE> m_in;   // (width + 1) pixels
  std::vector<BYTE> m_out;  // (2 x width + 1) pixels
};

class VZoom : public Image {
 public:
  explicit VZoom(Image *source);
  int GetWidth() override { return m_src->GetWidth(); }
  int GetHeight() override { return 2 * m_src->GetHeight(); }
  int GetRowsLeft() override { return m_rowsLeft; }
  int GetBytesPerPixel() override { return m_bpp; }
  void GetRow(BYTE *dst) override;

 private:
  Image *m_src;
  int m_rowsLeft, m_bpp;
  bool m_started = false;
  std::vector<BYTE> m_cur, m_next, m_pending;
  std::vector<int16_t> m_state;
};

// The interpolation tables (exposed for tests): the quantizer of a sample difference
// (-255..255), the two step tables of a code difference (-254..254) and the correction of a
// state (-120..354).
namespace zoomtables {
int Quantize(int d);
int StepA(int k);
int StepB(int k);
int Correction(int s);
// One step of one channel: x the current sample, y the next, p the last output, s the state
// (updated); the two outputs.
void Step(int x, int y, int p, int &s, BYTE &first, BYTE &second);
}  // namespace zoomtables
