// The loader's writing loop: what a converter finds in its band buffer.
#include <convdrive.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A converter of 3 x 5 pixels, 8-bit RGB, two rows a band, that keeps a copy of every band it
// is handed (whole buffer) and then scribbles over the buffer, as converters that work in place
// (predictors, byte swaps) do.
const int kW = 3, kH = 5, kRowsPerBand = 2, kRowBytes = kW * 3;
std::vector<std::vector<BYTE>> g_bands;

ConvResult Setup(ConvImageRecord* r, ConvSectionBuffer*, int) {
  r->planes = 1;
  r->bytesPerRow = kRowBytes;
  r->rowDirection = CONV_ROWS_TOPDOWN;
  r->accessOffered = CONV_ACCESS_TOPDOWN;
  r->fixedBands = 0;
  r->rowsPerBand = kRowsPerBand;
  return CONV_OK;
}
ConvResult Header(ConvImageRecord*) { return CONV_OK; }
ConvResult Band(ConvImageRecord*, BYTE* band) {
  g_bands.emplace_back(band, band + kRowBytes * kRowsPerBand);
  std::fill(band, band + kRowBytes * kRowsPerBand, BYTE(0xEE));
  return CONV_OK;
}
ConvResult End(ConvImageRecord*) { return CONV_OK; }
void CleanUp(ConvImageRecord*) {}

std::vector<std::vector<BYTE>> WriteAll(const bool* wholeRows) {
  g_bands.clear();
  convdrive::Functions f;
  f.WRSetupWriting = Setup;
  f.WRWriteHeader = Header;
  f.WRWriteBand = Band;
  f.WREndWriting = End;
  f.WRCleanUp = CleanUp;
  ConvImageRecord rec{};
  rec.width = kW;
  rec.height = kH;
  rec.colorType = CONV_RGB;
  rec.bitsPerPixel = 24;
  auto source = [](int row, BYTE* data) {
    std::fill(data, data + kRowBytes, BYTE(row + 1));
    return true;
  };
  EXPECT_EQ(convdrive::Write(f, rec, nullptr, 0, nullptr, source, nullptr, wholeRows), CONV_OK);
  return g_bands;
}

}  // namespace

// Each band holds its rows and zeros after them, whether the source is known to fill its
// rows whole (the band is then not cleared each time) or not: the last band has one row, and
// the converter's scribbles on the band before must not show below it.
TEST(ConvDriveWrite, BandsHoldTheirRowsAndZerosAfterThem) {
  std::vector<std::vector<BYTE>> want;
  for (int top = 0; top < kH; top += kRowsPerBand) {
    std::vector<BYTE> band(kRowBytes * kRowsPerBand, 0);
    for (int i = 0; i < kRowsPerBand && top + i < kH; ++i)
      std::fill(band.begin() + kRowBytes * i, band.begin() + kRowBytes * (i + 1), BYTE(top + i + 1));
    want.push_back(band);
  }
  const bool yes = true, no = false;
  for (const bool* whole : {static_cast<const bool*>(nullptr), &no, &yes}) {
    SCOPED_TRACE(whole ? (*whole ? "whole rows" : "rows not whole") : "not told");
    EXPECT_EQ(WriteAll(whole), want);
  }
}
