// Dab masks: the six tip shapes, the soft edge, rotation and dithering.
#include <gtest/gtest.h>

#include <brush.h>

#include <cstring>
#include <vector>

namespace {
struct DabMaskBrush : CPaintBrush {
  std::vector<BYTE> Built(int size, int edge, int shape, int angle = 0) {
    m_nSize = size;
    m_nEdge = edge;
    m_nShape = shape;
    m_nAngle = angle;
    m_bMasksStale = 1;
    EXPECT_EQ(Prepare(), 1);
    return std::vector<BYTE>(m_pDabMask, m_pDabMask + size_t(m_nDabW) * m_nDabH);
  }
};
}  // namespace

TEST(DabMasks, ShapesFollowTheirTests) {
  DabMaskBrush b;
  // Round at 20: (j - 10)^2 + (i - 10)^2 < 100
  auto m = b.Built(20, 0, 1);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(m[size_t(j) * 20 + i], (j - 10) * (j - 10) + (i - 10) * (i - 10) < 100 ? 255 : 0) << i << "," << j;
  // Slash and back slash: a diagonal band of half-width 2
  m = b.Built(20, 0, 4);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(m[size_t(j) * 20 + i], std::abs(j - i) <= 2 ? 255 : 0);
  m = b.Built(20, 0, 5);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(m[size_t(j) * 20 + i], std::abs(19 - i - j) <= 2 ? 255 : 0);
  // under 4 pixels every shape is square
  for (int shape : {1, 2, 3, 4, 5}) {
    m = b.Built(3, 0, shape);
    for (BYTE v : m) EXPECT_EQ(v, 255) << shape;
  }
  // Rectangle: a bar of half the height, centred (rows 5 to 14 of 20)
  m = b.Built(20, 0, 2);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(m[size_t(j) * 20 + 7], j >= 5 && j <= 14 ? 255 : 0) << j;
}

TEST(DabMasks, SlashSpacingComesBackWithTheNextShape) {
  DabMaskBrush b;
  b.m_nSpacing = 10;
  b.Built(20, 0, 4);
  EXPECT_EQ(b.m_nSpacing, 20);
  b.Built(20, 0, 4);
  EXPECT_EQ(b.m_nSpacing, 20);
  b.Built(20, 0, 1);
  EXPECT_EQ(b.m_nSpacing, 10);
}

TEST(DabMasks, SoftEdgeFadesOutsideTheShape) {
  DabMaskBrush b;
  auto m = b.Built(20, 10, 0);  // 30 x 30, the square inside 10..19
  EXPECT_EQ(b.m_nDabW, 30);
  EXPECT_GT(m[size_t(15) * 30 + 15], 150);
  EXPECT_LT(m[0], 20);
  // symmetric about the centre
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(m[size_t(j) * 30 + i], m[size_t(29 - j) * 30 + (29 - i)], 1);
}

TEST(DabMasks, DitherKeepsEndsAndFollowsTheThreadsRand) {
  BYTE src[4] = {0, 255, 100, 200}, dst[4];
  srand(7);
  DitherMask(0, 0, 4, 1, dst, src);
  // the Microsoft sequence from seed 7: the first two values decide the two middle bytes
  unsigned s = 7;
  auto next = [&] {
    s = s * 214013u + 2531011u;
    return int((s >> 16) & 0x7FFF);
  };
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 255);
  EXPECT_EQ(dst[2], (next() & 255) <= 100 ? 255 : 0);
  EXPECT_EQ(dst[3], (next() & 255) <= 200 ? 255 : 0);
}

TEST(DabMasks, RandomEdgeDithersTheRotatedMask) {
  DabMaskBrush b;
  b.m_bEdgeRandom = 1;
  b.Built(20, 4, 0, 45);  // a fixed angle: the dither starts from the rotated square
  std::vector<BYTE> rot(b.m_pRotMask, b.m_pRotMask + 24 * 24);
  srand(1);
  b.m_nAngleMode = 0;
  // one dab's dither: every full or empty byte of the rotation is kept
  DitherMask(0, 0, 24, 24, b.m_pDabMask, b.m_pRotMask);
  for (size_t k = 0; k < rot.size(); ++k) {
    if (rot[k] == 0 || rot[k] == 255) {
      EXPECT_EQ(b.m_pDabMask[k], rot[k]);
    }
  }
  // the corner of the unrotated square is (nearly) outside the rotated one
  EXPECT_LT(rot[size_t(6) * 24 + 6] + 100, b.m_pShapeMask[size_t(6) * 24 + 6]);
}

TEST(DabMasks, ARandomEdgeIsDitheredInEveryAngleMode) {
  for (int shape : {0, 1}) {
    for (int mode : {0, 1, 2}) {
      DabMaskBrush b;
      b.m_bEdgeRandom = 1;
      b.m_nAngleMode = mode;
      b.Built(16, 6, shape, 30);
      b.m_ptLastDab = POINT{0, 0};
      b.m_ptCur = POINT{5, 3};
      b.RotateDabMask();
      int soft = 0;
      for (int k = 0; k < 22 * 22; ++k) soft += b.m_pRotMask[k] != 0 && b.m_pRotMask[k] != 255;
      EXPECT_GT(soft, 0) << shape << " " << mode;
      for (int k = 0; k < 22 * 22; ++k) EXPECT_TRUE(b.m_pDabMask[k] == 0 || b.m_pDabMask[k] == 255) << shape << " " << mode;
    }
  }
}

TEST(DabMasks, EdgeWidthsFollowTheUnitsWithoutWrapping) {
  CPaintBrush b;
  struct Case {
    int width, inPixels, level;
    int edge;
  } cases[] = {{200, 0, 3, 400}, {20, 0, 2, 4}, {20, 1, 3, 20}, {20, 1, 0, 0}, {7, 0, 9, 14}};  // level held to 3
  for (const Case &c : cases) {
    BRUSHEDGE e = {1, c.inPixels, c.level, {0, 5, 10, 20}, {0, 5, 20, 200}};
    EXPECT_EQ(b.SetSize(c.width, &e), c.edge) << c.width << " " << c.level;
    EXPECT_EQ(b.m_nEdge, c.edge);
    EXPECT_EQ(b.m_nSize, c.width);
    EXPECT_EQ(b.m_bEdgeRandom, 1);
  }
}
