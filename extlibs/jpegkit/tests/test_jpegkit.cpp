/*
 * Compresses generated pictures into memory and decodes them again, in colour, progressive and
 * grey, and checks the limits and the failures. VecOut collects the compressor's bytes or throws
 * on demand, and VecIn serves such bytes back; Encode joins VecOut with a compressor and supplies
 * both tests. The round trip reads the header through a clone, so the same VecIn then feeds the
 * decompressor from its start.
 */
#include <jpegkit.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct VecOut : VkJOStream {
  std::vector<BYTE> bytes;
  int flushes = 0;
  long failAfter = -1;  // throws once this many bytes were taken
  void Write(const void *b, unsigned n) override {
    // The check precedes the insert, so a refused block leaves bytes as it was; -1 turns it off.
    if (failAfter >= 0 && long(bytes.size() + n) > failAfter) throw std::runtime_error("disk full");
    bytes.insert(bytes.end(), (const BYTE *)b, (const BYTE *)b + n);
  }
  void Flush() override { ++flushes; }
};

struct VecIn : VkJIStream {
  std::shared_ptr<std::vector<BYTE>> data;
  size_t pos = 0;
  // The clone shares the bytes but has its own position, so reading it doesn't move the original.
  VkJIStream *Clone() const override {
    VecIn *c = new VecIn;
    c->data = data;
    c->pos = pos;
    return c;
  }
  unsigned Read(void *d, unsigned n) override {
    size_t left = data->size() - pos;
    if (n > left) n = unsigned(left);
    memcpy(d, data->data() + pos, n);
    pos += n;
    return n;
  }
};

std::vector<BYTE> Encode(int w, int h, int comps, bool progressive, int quality, const VkJSampling *sampling) {
  VecOut out;
  VkJCompressor::OutputParams p{8, w, h, comps, comps == 3 ? VkJCompressor::kRGB : VkJCompressor::kGrey,
                                progressive ? VkJCompressor::kProgressive : VkJCompressor::kSequential, 1, 1, 0,
                                sampling, 0};
  VkJCompressor c(out, p, quality, VkJCInfoHeader::kPerInch, 72, 72, nullptr, 1);
  std::vector<BYTE> row(size_t(w) * comps);
  for (int y = 0; y < h; ++y) {
    // The first byte of row y is y * 3, at most 60 in 21 rows; the round trip compares it within
    // 24 because the coding is lossy.
    for (int x = 0; x < w * comps; ++x) row[x] = BYTE((x * 7 + y * 3) & 0xFF);
    c.PutNextImageRow(row.data());
  }
  EXPECT_EQ(out.flushes, 1);
  EXPECT_THROW(c.PutNextImageRow(row.data()), VkRangeExcept);
  return out.bytes;
}

}  // namespace

TEST(Jpegkit, RoundTripHeaderAndRows) {
  const VkJSampling s[4] = {{2, 2}, {1, 1}, {1, 1}, {1, 1}};
  struct Case {
    int comps;
    bool progressive;
  } cases[] = {{3, false}, {3, true}, {1, false}};
  for (const Case &c : cases) {
    VecIn in;
    // Neither 37 nor 21 is a multiple of 8, so the blocks at the right and lower edges are partly
    // filled.
    in.data = std::make_shared<std::vector<BYTE>>(Encode(37, 21, c.comps, c.progressive, 90, c.comps == 3 ? s : nullptr));
    VkJDInfoHeader h;
    h.OverrideFromStream(in, 1);
    EXPECT_EQ(in.pos, 0u);  // read through a clone
    EXPECT_EQ(h.Width(), 37);
    EXPECT_EQ(h.Height(), 21);
    EXPECT_EQ(h.Components(), c.comps);
    EXPECT_EQ(h.Progressive(), c.progressive);
    EXPECT_EQ(h.DensityUnit(), VkJCInfoHeader::kPerInch);
    EXPECT_EQ(h.XDensity(), 72);
    VkJDecompressor::InpParams ip{0, 0, c.comps == 3 ? 1 : 0, c.comps == 3 ? 2 : 0};
    VkJDecompressor::Size size{};
    VkJDecompressor d(in, ip, &h, 0, &size);
    EXPECT_EQ(size.width, 37);
    EXPECT_EQ(d.Components(), c.comps);
    for (int y = 0; y < 21; ++y) {
      const BYTE *r = d.GetNextImageRow();
      EXPECT_NEAR(r[0], (y * 3) & 0xFF, 24) << y;
    }
    EXPECT_THROW(d.GetNextImageRow(), VkRangeExcept);
  }
}

TEST(Jpegkit, Failures) {
  // bad parameters
  VecOut out;
  VkJCompressor::OutputParams bad{8, 0, 5, 3, VkJCompressor::kRGB, 0, 1, 0, 0, nullptr, 0};
  EXPECT_THROW(VkJCompressor(out, bad, 50, VkJCInfoHeader::kPerInch, 72, 72, nullptr, 1), VkExcept);
  // the stream's own exception passes through unchanged
  VecOut full;
  full.failAfter = 100;
  VkJCompressor::OutputParams p{8, 64, 64, 3, VkJCompressor::kRGB, 0, 1, 0, 0, nullptr, 0};
  // The first Write already passes the limit of 100 bytes. It comes when the 16384-byte buffer
  // fills or at the last row.
  EXPECT_THROW(
      {
        VkJCompressor c(full, p, 100, VkJCInfoHeader::kPerInch, 72, 72, nullptr, 1);
        std::vector<BYTE> row(64 * 3);
        for (int y = 0; y < 64; ++y) {
          for (auto &b : row) b = BYTE(rand());
          c.PutNextImageRow(row.data());
        }
      },
      std::runtime_error);
  // not a JPEG, and a cut stream
  VecIn junk;
  junk.data = std::make_shared<std::vector<BYTE>>(std::vector<BYTE>{1, 2, 3, 4});
  VkJDInfoHeader h;
  EXPECT_THROW(h.OverrideFromStream(junk, 0), VkExcept);
  VecIn cut;
  auto whole = Encode(64, 64, 3, false, 90, nullptr);
  cut.data = std::make_shared<std::vector<BYTE>>(whole.begin(), whole.begin() + whole.size() / 2);
  // The constructor stands outside EXPECT_THROW, so the header has to lie in the kept half; the
  // throw then comes from the warning FillInput raises.
  VkJDecompressor d(cut, VkJDecompressor::InpParams{0, 0, 0, 0}, nullptr, 0, nullptr);
  EXPECT_THROW(
      for (int y = 0; y < 64; ++y) d.GetNextImageRow(), VkExcept);
}
