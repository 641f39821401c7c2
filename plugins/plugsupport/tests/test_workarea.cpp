// The modules' work-area helpers: null and 0 instead of exceptions, rows through the
// accessor's own accesses.
#include <gtest/gtest.h>

#include "psworkarea.h"

TEST(WorkAreaHelpers, RefuseWhatCannotBeMade) {
  EXPECT_EQ(plugsupport::NewWA(16, 0, 5, nullptr), nullptr);
  EXPECT_EQ(plugsupport::NewWA(16, 5, -1, nullptr), nullptr);
  EXPECT_EQ(plugsupport::CreateWA(8, 0, 0, nullptr), nullptr);
  EXPECT_EQ(plugsupport::NewWAPIX(nullptr, 0), nullptr);
  EXPECT_EQ(plugsupport::GetWAPIXRow(0, nullptr), nullptr);
  EXPECT_EQ(plugsupport::GetAccessToWAPIXRow(0, nullptr), nullptr);
  unsigned short v = 0;
  // One variable can stand for all three components, because a null accessor must end the call
  // before anything is stored.
  EXPECT_EQ(plugsupport::GetWAPIXPixel(0, 0, &v, &v, &v, nullptr), 0);
  EXPECT_EQ(plugsupport::SetWAPIXPixel(0, 0, 1, 2, 3, nullptr), 0);
}

TEST(WorkAreaHelpers, AccessorOutlivesTheCallersReference) {
  ZkWA2000::WA *wa = plugsupport::NewWA(16, 3, 2, nullptr);
  ASSERT_NE(wa, nullptr);
  WAINFO info = plugsupport::GetWAInfo(wa);
  EXPECT_EQ(info.type, 16); EXPECT_EQ(info.width, 3); EXPECT_EQ(info.bitsPerPixel, 24);
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  // The caller's reference is dropped straight after the accessor is made, so every access below
  // works only if the accessor keeps the work area alive itself.
  wa->Release();
  ASSERT_NE(px, nullptr);
  ASSERT_NE(plugsupport::SetWAPIXPixel(2, 1, 10, 20, 30, px), 0);
  BYTE *row = plugsupport::GetWAPIXRow(1, px);
  ASSERT_NE(row, nullptr);
  // Pixel 2 starts at byte 2 * 3 = 6; the setter takes red first, but the row stores blue first.
  EXPECT_EQ(row[6], 30); EXPECT_EQ(row[7], 20); EXPECT_EQ(row[8], 10);  // blue, green, red
  unsigned short r = 0, g = 0, b = 0;
  EXPECT_NE(plugsupport::GetWAPIXPixel(2, 1, &r, &g, &b, px), 0);
  EXPECT_EQ(r, 10); EXPECT_EQ(g, 20); EXPECT_EQ(b, 30);
  // With a height of 2 the valid rows are 0 and 1, so both neighbours of that range must give
  // null.
  EXPECT_EQ(plugsupport::GetWAPIXRow(2, px), nullptr);
  EXPECT_EQ(plugsupport::GetWAPIXRow(-1, px), nullptr);
  plugsupport::DeleteWAPIX(px);
}
