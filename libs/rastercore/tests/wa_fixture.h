// Small helpers shared by the rastercore tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pagestore.h"
#include "rastercore.h"

namespace wa_test {

using ZkWA2000::WA;

struct Releaser {
  void operator()(WA *wa) const {
    if (wa) wa->Release();
  }
};
using WAHandle = std::unique_ptr<WA, Releaser>;

inline WAHandle MakeWA(int type, int width, int height, const PALETTEENTRY *palette = nullptr) {
  return WAHandle(new WA(type, width, height, palette, true));
}

inline WAHandle CopyOf(const WA &source) { return WAHandle(new WA(source, true)); }

inline ZkWA2000::PageStoreProbe::StripState Strip(const WA &wa, int strip) {
  ZkWA2000::PageStoreProbe::StripState s;
  EXPECT_TRUE(ZkWA2000::PageStoreProbe::GetStripState(&wa, strip, &s));
  return s;
}

// A byte pattern that differs between work areas (seed), rows and columns.
inline BYTE Pattern(int seed, int x, int y) { return static_cast<BYTE>(seed * 131 + x * 7 + y * 13 + (x * y >> 3)); }

inline void FillRows(WA &wa, int seed) {
  auto access = wa.GetAccess();
  for (int y = 0; y < wa.GetH(); ++y) {
    BYTE *row = access->GetWriteRow(y);
    for (int x = 0; x < wa.GetBPLine(); ++x) row[x] = Pattern(seed, x, y);
  }
}

// Number of bytes that differ from the pattern (0 when the work area holds it exactly).
inline long CountWrong(const WA &wa, int seed) {
  auto access = wa.GetReadAccess();
  long wrong = 0;
  for (int y = 0; y < wa.GetH(); ++y) {
    const BYTE *row = access->GetReadRow(y);
    for (int x = 0; x < wa.GetBPLine(); ++x) wrong += row[x] != Pattern(seed, x, y);
  }
  return wrong;
}

// Resets the process-wide page store around each test.
class PageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ZkWA2000::ReadWA::MM_SetMemoryLimits(0);
    ZkWA2000::ReadWA::MM_EnableAll(true);
    ZkWA2000::PageStoreProbe::SetFaults({});
    ZkWA2000::PageStoreProbe::SetSwapFolder(nullptr);
  }
};

}  // namespace wa_test
