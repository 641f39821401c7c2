// Fonts and text with the fonts the set-up installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

HFONT Font(const char *face, int height, int quality = DEFAULT_QUALITY, int weight = FW_NORMAL) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     (DWORD)quality, DEFAULT_PITCH | FF_DONTCARE, face);
}

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, pixels = 0, partial = 0;
};

Ink FindInk(const Canvas &cv) {
  Ink k;
  for (int y = 0; y < cv.h; y++)
    for (int x = 0; x < cv.w; x++) {
      COLORREF c = GetPixel(cv.dc, x, y);
      if (c == RGB(255, 255, 255)) continue;
      k.pixels++;
      if (c != 0) k.partial++;
      k.left = std::min(k.left, x);
      k.top = std::min(k.top, y);
      k.right = std::max(k.right, x + 1);
      k.bottom = std::max(k.bottom, y + 1);
    }
  return k;
}

// Windows face names map to metric-compatible fonts: Arial's advance widths in font
// units show at a size of one pixel a unit.
TEST(Fonts, ArialMapsToMetricCompatibleFace) {
  Canvas cv(4, 4);
  HFONT f = Font("Arial", -2048);
  HGDIOBJ old = SelectObject(cv.dc, f);
  INT w[3];
  ASSERT_TRUE(GetCharWidth32A(cv.dc, 'H', 'H', &w[0]));
  GetCharWidth32A(cv.dc, 'i', 'i', &w[1]);
  GetCharWidth32A(cv.dc, ' ', ' ', &w[2]);
  EXPECT_EQ(w[0], 1479);
  EXPECT_EQ(w[1], 455);
  EXPECT_EQ(w[2], 569);
  UINT need = GetOutlineTextMetricsA(cv.dc, 0, nullptr);
  std::vector<BYTE> buf(need);
  auto *otm = (OUTLINETEXTMETRICA *)buf.data();
  ASSERT_EQ(GetOutlineTextMetricsA(cv.dc, need, otm), need);
  EXPECT_STREQ((const char *)buf.data() + (uintptr_t)otm->otmpFamilyName, "Liberation Sans");
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

std::string FamilyOf(HDC dc) {
  UINT need = GetOutlineTextMetricsA(dc, 0, nullptr);
  if (!need) return "";
  std::vector<BYTE> buf(need);
  auto *otm = (OUTLINETEXTMETRICA *)buf.data();
  if (GetOutlineTextMetricsA(dc, need, otm) != need) return "";
  return (const char *)buf.data() + (uintptr_t)otm->otmpFamilyName;
}

// The families fontconfig knows, as its own tool lists them (the first name of each).
std::set<std::string> FcListFamilies() {
  std::set<std::string> out;
  FILE *p = popen("fc-list --format '%{family[0]}\\n' :scalable=true 2>/dev/null", "r");
  if (!p) return out;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) out.insert(s);
  }
  pclose(p);
  return out;
}

int CALLBACK Collect(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
  EXPECT_EQ(type, (DWORD)TRUETYPE_FONTTYPE);
  ((std::vector<std::string> *)data)->push_back(lf->lfFaceName);
  return 1;
}

// The font enumeration lists every family installed (not only the program's own faces) and
// the Windows names standing in for some, each once; a family named alone is listed alone,
// and a face named by an installed family draws in that family.
TEST(Fonts, EnumerationListsEveryInstalledFamily) {
  std::set<std::string> installed = FcListFamilies();
  ASSERT_FALSE(installed.empty()) << "fc-list gave nothing";
  Canvas cv(4, 4);
  LOGFONTA all{};
  all.lfCharSet = DEFAULT_CHARSET;
  std::vector<std::string> listed;
  EXPECT_EQ(EnumFontFamiliesExA(cv.dc, &all, Collect, (LPARAM)&listed, 0), 1);
  std::set<std::string> seen(listed.begin(), listed.end());
  EXPECT_EQ(seen.size(), listed.size()) << "a name listed twice";
  for (const std::string &f : installed)
    if (f.size() < LF_FACESIZE) {
      EXPECT_TRUE(seen.count(f)) << f;
    }
  for (const char *name : {"Arial", "Times New Roman", "Courier New"}) EXPECT_TRUE(seen.count(name)) << name;

  std::string other;  // an installed family the program does not name itself
  for (const std::string &f : installed)
    if (f.size() < LF_FACESIZE && f.rfind("Liberation", 0) != 0 && f.rfind("DejaVu", 0) != 0) other = f;
  if (other.empty()) GTEST_SKIP() << "only the program's own fonts are installed";
  const struct {
    const char *name;
    size_t calls;
  } named[] = {{other.c_str(), 1}, {"No Such Family Here", 0}};
  for (auto &n : named) {
    std::vector<std::string> got;
    EnumFontFamiliesA(cv.dc, n.name, Collect, (LPARAM)&got);
    EXPECT_EQ(got.size(), n.calls) << n.name;
  }
  HFONT f = Font(other.c_str(), -20);
  HGDIOBJ old = SelectObject(cv.dc, f);
  EXPECT_EQ(FamilyOf(cv.dc), other);
  SelectObject(cv.dc, old);
  DeleteObject(f);
  // a face nobody has falls back to the program's own sans serif
  f = Font("No Such Family Here", -20);
  old = SelectObject(cv.dc, f);
  EXPECT_EQ(FamilyOf(cv.dc), "Liberation Sans");
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

TEST(Fonts, MetricsFollowTheRequestedHeight) {
  struct Case { const char *face; int height; } cases[] = {
      {"Arial", -16}, {"Times New Roman", -13}, {"Courier New", -12}, {"MS Sans Serif", 20}, {"Unknown Face", -11}};
  for (auto c : cases) {
    Canvas cv(4, 4);
    HFONT f = Font(c.face, c.height);
    HGDIOBJ old = SelectObject(cv.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(cv.dc, &tm)) << c.face;
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << c.face;
    if (c.height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << c.face;  // the em height
    } else {
      EXPECT_NEAR(tm.tmHeight, c.height, 1) << c.face;  // the cell height
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    bool fixed = std::strcmp(c.face, "Courier New") == 0;
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, fixed) << c.face;
    SelectObject(cv.dc, old);
    DeleteObject(f);
  }
}

TEST(Text, ExtentIsTheSumOfCharacterWidths) {
  Canvas cv(4, 4);
  HFONT f = Font("Arial", -13);
  HGDIOBJ old = SelectObject(cv.dc, f);
  const char *s = "Lumivex 5.0";
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, s, (int)std::strlen(s), &sz));
  int sum = 0;
  for (const char *p = s; *p; p++) {
    INT w = 0;
    GetCharWidth32A(cv.dc, (BYTE)*p, (BYTE)*p, &w);
    sum += w;
  }
  EXPECT_EQ(sz.cx, sum);
  TEXTMETRICA tm;
  GetTextMetricsA(cv.dc, &tm);
  EXPECT_EQ(sz.cy, tm.tmHeight);
  ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, "", 0, &sz));
  EXPECT_EQ(sz.cx, 0);
  EXPECT_FALSE(GetTextExtentPoint32A(cv.dc, nullptr, 3, &sz));
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

TEST(Text, DrawnWithinItsCellAndTheSameEveryTime) {
  for (int quality : {NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY}) {
    Canvas a(80, 24), b(80, 24);
    std::string pics[2];
    Ink ink;
    SIZE sz{};
    TEXTMETRICA tm{};
    for (Canvas *cv : {&a, &b}) {
      cv->Clear(RGB(255, 255, 255));
      HFONT f = Font("Arial", -16, quality);
      HGDIOBJ old = SelectObject(cv->dc, f);
      SetBkMode(cv->dc, TRANSPARENT);
      TextOutA(cv->dc, 4, 2, "Hamburg", 7);
      GetTextExtentPoint32A(cv->dc, "Hamburg", 7, &sz);
      GetTextMetricsA(cv->dc, &tm);
      SelectObject(cv->dc, old);
      DeleteObject(f);
      pics[cv == &b] = cv->Picture([](COLORREF c) { return (char)('A' + GetRValue(c) / 16); });
      ink = FindInk(*cv);
    }
    EXPECT_EQ(pics[0], pics[1]);
    EXPECT_GE(ink.left, 4);
    EXPECT_LE(ink.right, 4 + sz.cx + 1);
    EXPECT_GE(ink.top, 2);
    EXPECT_LE(ink.bottom, 2 + tm.tmHeight);
    EXPECT_GT(ink.pixels, 40);
    if (quality == NONANTIALIASED_QUALITY) {
      EXPECT_EQ(ink.partial, 0);
    } else {
      EXPECT_GT(ink.partial, 0);
    }
  }
}

TEST(Text, AlignmentOpaqueBackgroundAndClipping) {
  Canvas cv(60, 30);
  cv.Clear(RGB(255, 255, 255));
  HFONT f = Font("Arial", -12, NONANTIALIASED_QUALITY);
  HGDIOBJ old = SelectObject(cv.dc, f);
  SIZE sz;
  GetTextExtentPoint32A(cv.dc, "Wm", 2, &sz);
  TEXTMETRICA tm;
  GetTextMetricsA(cv.dc, &tm);
  // right and bottom alignment: the text ends at the reference point
  SetTextAlign(cv.dc, TA_RIGHT | TA_BOTTOM);
  SetBkMode(cv.dc, OPAQUE);
  SetBkColor(cv.dc, RGB(128, 128, 128));
  TextOutA(cv.dc, 50, 25, "Wm", 2);
  EXPECT_EQ(GetPixel(cv.dc, 50 - sz.cx, 25 - tm.tmHeight), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(cv.dc, 50, 24), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(cv.dc, 49 - sz.cx, 24), RGB(255, 255, 255));
  // ETO_OPAQUE | ETO_CLIPPED: the rectangle is filled and nothing is drawn outside it
  cv.Clear(RGB(255, 255, 255));
  SetTextAlign(cv.dc, TA_LEFT | TA_TOP);
  RECT r{2, 2, 8, 20};
  ExtTextOutA(cv.dc, 2, 2, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 60; x++)
      if (x < 2 || x >= 8 || y < 2 || y >= 20) {
        ASSERT_EQ(GetPixel(cv.dc, x, y), RGB(255, 255, 255)) << x << "," << y;
      }
  EXPECT_EQ(GetPixel(cv.dc, 7, 19), RGB(128, 128, 128));
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

TEST(DrawTextTest, CalcRectLinesAndPrefixes) {
  Canvas cv(120, 60);
  cv.Clear(RGB(255, 255, 255));
  HFONT f = Font("Arial", -12, NONANTIALIASED_QUALITY);
  HGDIOBJ old = SelectObject(cv.dc, f);
  TEXTMETRICA tm;
  GetTextMetricsA(cv.dc, &tm);
  SIZE ab, abcd;
  GetTextExtentPoint32A(cv.dc, "ab", 2, &ab);
  GetTextExtentPoint32A(cv.dc, "abcd", 4, &abcd);
  // measuring: lines break at carriage returns and line feeds
  RECT r{10, 5, 10, 5};
  EXPECT_EQ(DrawTextA(cv.dc, "ab\r\nabcd\ncd", -1, &r, DT_CALCRECT), 3 * tm.tmHeight);
  EXPECT_EQ(r.right, 10 + abcd.cx);
  EXPECT_EQ(r.bottom, 5 + 3 * tm.tmHeight);
  RECT one{0, 0, 0, 0};
  EXPECT_EQ(DrawTextA(cv.dc, "ab\ncd", -1, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  // a prefix character is not measured and "&&" is one ampersand
  RECT p{0, 0, 0, 0}, q{0, 0, 0, 0};
  DrawTextA(cv.dc, "&ab", -1, &p, DT_CALCRECT);
  EXPECT_EQ(p.right, ab.cx);
  DrawTextA(cv.dc, "&ab", -1, &q, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_GT(q.right, ab.cx);
  // word breaks keep every line within the width
  RECT wr{0, 0, abcd.cx + 2, 0};
  int h = DrawTextA(cv.dc, "abcd abcd abcd", -1, &wr, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 3 * tm.tmHeight);
  // a word wider than the line: broken where it reaches the edge as an edit shows it (a long
  // path in a message box), otherwise kept whole on a line of its own, which widens the
  // measured rectangle (a label a pixel too narrow for its text still shows all of it)
  SIZE whole{};
  GetTextExtentPoint32A(cv.dc, "abcdabcd", 8, &whole);
  const struct {
    const char *text;
    UINT flags;
    int lines, right;  // right: 0 for "within the width"
  } words[] = {
      {"abcdabcdabcd", DT_EDITCONTROL, 3, 0},
      {"ab abcdabcd", DT_EDITCONTROL, 3, 0},
      {"abcdabcd", 0, 1, int(whole.cx)},
      {"ab abcdabcd ab", 0, 3, int(whole.cx)},
  };
  for (const auto &w : words) {
    RECT lw{0, 0, abcd.cx + 2, 0};
    EXPECT_EQ(DrawTextA(cv.dc, w.text, -1, &lw, DT_CALCRECT | DT_WORDBREAK | w.flags), w.lines * tm.tmHeight) << w.text;
    if (w.right) EXPECT_EQ(lw.right, w.right) << w.text;
    else EXPECT_LE(lw.right, abcd.cx + 2) << w.text;
  }
  // centred in both directions on one line
  SetBkMode(cv.dc, TRANSPARENT);
  RECT box{0, 0, 120, 60};
  DrawTextA(cv.dc, "abcd", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  Ink ink = FindInk(cv);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
  // too long for its rectangle: cut at the end with an ellipsis that fits
  cv.Clear(RGB(255, 255, 255));
  RECT el{0, 0, abcd.cx, tm.tmHeight};
  DrawTextA(cv.dc, "abcdabcdabcd", -1, &el, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  ink = FindInk(cv);
  EXPECT_LE(ink.right, abcd.cx);
  EXPECT_GT(ink.right, abcd.cx / 2);
  // clipped to the rectangle unless told otherwise
  cv.Clear(RGB(255, 255, 255));
  RECT tiny{0, 0, 3, 3};
  DrawTextA(cv.dc, "WWW", -1, &tiny, DT_SINGLELINE);
  ink = FindInk(cv);
  EXPECT_LE(ink.right, 3);
  EXPECT_LE(ink.bottom, 3);
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

TEST(GlyphOutline, NativeOutlineAndBitmaps) {
  Canvas cv(4, 4);
  HFONT f = Font("Arial", -40);
  HGDIOBJ old = SelectObject(cv.dc, f);
  const MAT2 ident{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  ASSERT_EQ(GetGlyphOutlineA(cv.dc, 'O', GGO_METRICS, &gm, 0, nullptr, &ident), 0u);
  INT w = 0;
  GetCharWidth32A(cv.dc, 'O', 'O', &w);
  EXPECT_NEAR(gm.gmCellIncX, w, 1);
  EXPECT_GT(gm.gmBlackBoxY, 20u);
  // 'O' has two closed contours: the outer and the inner one
  DWORD size = GetGlyphOutlineA(cv.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &ident);
  ASSERT_NE(size, GDI_ERROR);
  std::vector<BYTE> buf(size);
  ASSERT_EQ(GetGlyphOutlineA(cv.dc, 'O', GGO_NATIVE, &gm, size, buf.data(), &ident), size);
  int contours = 0;
  for (DWORD off = 0; off < size;) {
    auto *h = (const TTPOLYGONHEADER *)(buf.data() + off);
    ASSERT_EQ(h->dwType, (DWORD)TT_POLYGON_TYPE);
    ASSERT_GT(h->cb, sizeof(TTPOLYGONHEADER));
    for (DWORD c = off + sizeof(TTPOLYGONHEADER); c < off + h->cb;) {
      auto *curve = (const TTPOLYCURVE *)(buf.data() + c);
      EXPECT_TRUE(curve->wType == TT_PRIM_LINE || curve->wType == TT_PRIM_QSPLINE);
      c += 4 + sizeof(POINTFX) * curve->cpfx;
    }
    off += h->cb;
    contours++;
  }
  EXPECT_EQ(contours, 2);
  // grey bitmaps have 65 levels, rows padded to four bytes
  DWORD gsize = GetGlyphOutlineA(cv.dc, 'O', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &ident);
  EXPECT_EQ(gsize, ((gm.gmBlackBoxX + 3) / 4 * 4) * gm.gmBlackBoxY);
  std::vector<BYTE> grey(gsize);
  GetGlyphOutlineA(cv.dc, 'O', GGO_GRAY8_BITMAP, &gm, gsize, grey.data(), &ident);
  BYTE mx = 0;
  for (BYTE v : grey) mx = std::max(mx, v);
  EXPECT_EQ(mx, 64);
  EXPECT_EQ(GetGlyphOutlineA(cv.dc, 'O', GGO_NATIVE, &gm, 4, buf.data(), &ident), GDI_ERROR);
  SelectObject(cv.dc, old);
  DeleteObject(f);
}

}  // namespace
