// The transformation engine and resampling on the worker pool: the same bytes, and the same
// progress calls on the calling thread, at one thread as at several.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"
#include "lvpool.h"

using ZkWA2000::WA;

namespace {

// Bits a pixel for each type code. The code is not the depth: 16 is 24-bit colour, 32 is 16-bit
// grey, and 64 falls to the default of 48.
int PtBits(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: case 8: return 8;
    case 32: return 16;
    case 16: return 24;
    default: return 48;
  }
}

// Copies the pixel bytes row by row and leaves row padding out, so padding cannot make two equal
// pictures differ. A null picture gives an empty vector, which the test treats as a failed run.
std::vector<BYTE> PtBytes(WA *wa) {
  std::vector<BYTE> out;
  if (!wa) return out;
  // Packed types round up to whole bytes: 33 pixels of 4 bits are 132 bits, so 17 bytes.
  const size_t rowBytes = (size_t(wa->GetW()) * PtBits(wa->GetType()) + 7) / 8;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *r = acc->GetReadRow(y);
    out.insert(out.end(), r, r + rowBytes);
  }
  return out;
}

// Fills the picture from a seeded generator, so each run of a case gets the same source bytes. The
// caller owns the reference and releases it.
WA *PtPicture(int type, int w, int h, unsigned seed) {
  WA *wa = NewWA(type, w, h, nullptr);
  if (type == 1 || type == 2 || type == 4) {
    PALETTEENTRY pe[256];
    for (int i = 0; i < 256; ++i) pe[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    wa->SetPaletteEntries(0, WORD(1 << PtBits(type)), pe);
  }
  std::mt19937 rng(seed);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  const size_t rowBytes = (size_t(w) * PtBits(type) + 7) / 8;
  for (int y = 0; y < h; ++y) {
    BYTE *r = acc->GetWriteRow(y);
    for (size_t i = 0; i < rowBytes; ++i) r[i] = BYTE(rng());
  }
  return wa;
}

// The callback receives nothing but two ints, so what it records goes through these globals; PtRun
// clears the positions and notes its thread before each run.
std::vector<int> gPtPositions;
bool gPtOffThread = false;
std::thread::id gPtCaller;
int PtProgress(int position, int) {
  gPtPositions.push_back(position);
  if (std::this_thread::get_id() != gPtCaller) gPtOffThread = true;
  return 1;
}

enum PtOp { kResize, kRotate, kScale };
struct PtCase {
  PtOp op;
  int type, w, h;  // the source
  int a, b, method;  // new size (resize, scale: negative mirrors), method (resize)
  double angle;
  bool progress;
};

// The result's bytes and the progress positions reported, at the pool's present size.
std::vector<BYTE> PtRun(const PtCase &c, std::vector<int> *positions) {
  WA *src = PtPicture(c.type, c.w, c.h, unsigned(c.w * 131 + c.h));
  gPtPositions.clear();
  gPtCaller = std::this_thread::get_id();
  XformProgress cb = c.progress ? PtProgress : nullptr;
  std::vector<BYTE> bytes;
  if (c.op == kResize) {
    int counter = 0;
    WA *out = ResizeWA(src, c.a, c.b, c.method, c.progress, cb, 1000, &counter);
    bytes = PtBytes(out);
    if (out) out->Release();
  } else {
    Transform t;
    // The rectangle is the whole source, since the quarter and half turns refuse a smaller one.
    // With mask mode 0 and fill mode 1, pixels from outside the source stay 0.
    t.SetSource(src, 0, 0, 0, 0, c.w, c.h, 0, 1);
    int counter = 0, cancelled = 0;
    const int ok = c.op == kRotate ? t.Rotate(c.angle, 0, cb, 0, &counter, &cancelled)
                                   : t.Scale(c.a, c.b, cb, 0, &counter, &cancelled);
    // The bytes are taken while t still holds the result; a failed call leaves them empty.
    if (ok) bytes = PtBytes(t.Result());
  }
  src->Release();
  *positions = gPtPositions;
  return bytes;
}

TEST(XformThreads, SameBytesAtOneThreadAndSeveral) {
  const PtCase cases[] = {
      {kResize, 16, 41, 29, 20, 14, RESAMPLE_BICUBIC, 0, false},  // block average
      {kResize, 16, 41, 29, 83, 61, RESAMPLE_BICUBIC, 0, false},
      {kResize, 64, 23, 9, 50, 19, RESAMPLE_BICUBIC, 0, true},
      {kResize, 8, 41, 29, 60, 3, RESAMPLE_BILINEAR, 0, true},  // fewer rows than threads
      {kResize, 32, 41, 29, 70, 1, RESAMPLE_BILINEAR, 0, false},  // one row
      {kResize, 16, 17, 1, 40, 2, RESAMPLE_NEAREST, 0, false},  // from one row
      {kResize, 2, 33, 150, 29, 181, RESAMPLE_NEAREST, 0, true},  // bands of rows with progress
      {kResize, 16, 30, 200, 15, 100, RESAMPLE_BILINEAR, 0, true},
      {kRotate, 16, 41, 29, 0, 0, 0, 30, false},
      {kRotate, 32, 23, 2, 0, 0, 0, -17.5, true},
      {kRotate, 1, 50, 70, 0, 0, 0, 200, true},
      {kRotate, 16, 61, 130, 0, 0, 0, 90, true},
      {kRotate, 4, 5, 1, 0, 0, 0, 270, false},
      {kRotate, 64, 19, 75, 0, 0, 0, 90, false},  // one thread turns blocks of rows, the pool a row or two
      {kRotate, 32, 37, 20, 0, 0, 0, -90, true},
      {kRotate, 1, 45, 30, 0, 0, 0, 90, false},
      {kRotate, 8, 5, 7, 0, 0, 0, 180, false},
      {kScale, 16, 41, 29, -50, 140, 0, 0, true},
      {kScale, 4, 41, 29, 37, -2, 0, 0, false},
  };
  for (const PtCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << ", type " << c.type << ", " << c.w << " x " << c.h << " to "
                                    << c.a << " x " << c.b << ", angle " << c.angle);
    // The one-thread run sets the reference for both the bytes and the positions of the case.
    lvpool::SetThreads(1);
    std::vector<int> onePositions;
    const std::vector<BYTE> one = PtRun(c, &onePositions);
    // Without this, a case that fails at each thread count would compare empty with empty and
    // pass.
    ASSERT_FALSE(one.empty());
    for (int threads : {3, 8}) {
      lvpool::SetThreads(threads);
      // PtRun leaves this flag alone, so it is cleared here before each run.
      gPtOffThread = false;
      std::vector<int> positions;
      EXPECT_EQ(PtRun(c, &positions), one) << threads << " threads";
      EXPECT_EQ(positions, onePositions) << threads << " threads";
      EXPECT_FALSE(gPtOffThread) << threads << " threads";
    }
  }
  lvpool::SetThreads(0);
}

}  // namespace
