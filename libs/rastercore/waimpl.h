// The implementation behind a work-area handle, its access objects and bands.
#pragma once

#include "pagestore.h"
#include "rastercore.h"

#include <atomic>
#include <vector>

namespace ZkWA2000 {

class ActualWA : public ReadWriteWA {
 public:
  // width or height 0 or less, or a row too long to address, throws BadParams.
  ActualWA(int type, int width, int height, const PALETTEENTRY *palette);
  // A copy sharing every page of source.
  explicit ActualWA(const ActualWA &source);
  // The rows of source (of this width and type) as rows first.. of this one: whole strips on
  // whole strips shared, the rest copied. Only while this one holds a reference.
  void TakeRows(const ActualWA &source, int first);
  ~ActualWA() override;

  int GetType() const override { return type; }
  int GetW() const override { return width; }
  int GetH() const override { return height; }
  int GetBPP() const override { return bpp; }
  int GetBPLine() const override { return stride; }
  int GetPaletteSize() const override { return static_cast<int>(palette.size()); }
  int GetBandSize() const override { return rowsPerStrip; }
  int GetXRes() const override { return xRes; }
  int GetYRes() const override { return yRes; }
  int GetPaletteEntries(WORD first, WORD count, PALETTEENTRY *out) const override;
  CPtr<Access> GetReadAccess() const override;
  void MM_Using() const override;

  int SetXRes(int v) override;
  int SetYRes(int v) override;
  int SetPaletteEntries(WORD first, WORD count, const PALETTEENTRY *in) override;
  Ptr<Access> GetAccess() override;
  Ptr<Band> GetBand(int first, int count, WORD flags) override;

  void MM_Enable(bool enable) const override;

  int type;
  int width;
  int height;
  int bpp;
  int stride;
  int rowsPerStrip;
  std::atomic<int> xRes;
  std::atomic<int> yRes;
  std::vector<PALETTEENTRY> palette;
  std::vector<SharedPage *> strips;
  mutable bool swapEnabled;

 private:
  void ReleaseStrips();
};

class ActualAccess : public ReadWA::Access {
 public:
  explicit ActualAccess(ActualWA *wa);
  ~ActualAccess() override;

  int GetPixel(int x, int y, WORD *first, WORD *second, WORD *third) const override;
  int SetPixel(int x, int y, WORD first, WORD second, WORD third) override;
  const BYTE *GetReadRow(int y) const override;
  BYTE *GetWriteRow(int y) override;

  const ActualWA *WorkArea() const { return m_wa; }

 private:
  BYTE *OpenStrip(int y, View &view, View &other, bool write) const;

  ActualWA *m_wa;
  SharedPage *const *m_strips;
  int m_type, m_width, m_height, m_stride, m_rowsPerStrip;
  mutable int m_first = 0, m_end = 0;
  mutable View m_read;
  mutable View m_write;
};

// A band inside one strip: a pointer into the strip's memory.
class ActualBand1 : public ReadWriteWA::Band {
 public:
  ActualBand1(ActualWA *wa, int first);
  ~ActualBand1() override;
  BYTE *GetAddress() const override { return m_view.memory + m_offset; }

 private:
  ActualWA *m_wa;
  std::size_t m_offset;
  View m_view;
};

// A band with a buffer of its own, written back on release unless read only.
class ActualBand2 : public ReadWriteWA::Band {
 public:
  ActualBand2(ActualWA *wa, int first, int count, bool readOnly);
  ~ActualBand2() override;
  BYTE *GetAddress() const override { return m_buffer; }

 private:
  ActualWA *m_wa;
  int m_first;
  int m_count;
  bool m_readOnly;
  BYTE *m_buffer;
};

struct WAImplAccess {
  static ActualWA *Impl(const WA &wa) { return wa.m_impl; }
};

}  // namespace ZkWA2000
