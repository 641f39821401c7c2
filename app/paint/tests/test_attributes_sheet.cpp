// "Additional paint parameters": the three pages hand their values to the brush and the option
// page; the preview strokes' dabs.
#include <gtest/gtest.h>

#include <brushsheet.h>

#include <string>

namespace {

class BrushSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "frame", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr));
    brush.m_nSize = 20;
  }
  void TearDown() override {
    if (sheet.m_hWnd) sheet.DestroyWindow();
    if (parent.m_hWnd) parent.DestroyWindow();
  }
  void Type(CWnd &page, int id, const char *text) { ::SetDlgItemTextA(page.m_hWnd, id, text); }
  CWnd parent;
  CPaintBrush brush;
  CPBrushPage option;
  CPBrushPropertySheet sheet;
};

}  // namespace

TEST_F(BrushSheetTest, PagesHoldTheirValuesAndTheOptionPageFollows) {
  sheet.SetBrush(&brush, &option);
  ASSERT_TRUE(sheet.MakeChild(&parent));
  for (int i = 0; i < 3; ++i) sheet.SetActivePage(i);  // each page made
  ASSERT_TRUE(sheet.m_colors.m_hWnd && sheet.m_angles.m_hWnd && sheet.m_logic.m_hWnd);
  const struct {
    int id;
    const char *text;
    int CPaintBrush::*field;
    int expected;
  } cases[] = {{1161, "250", &CPaintBrush::m_nHueVariation, 100},
               {1163, "37", &CPaintBrush::m_nValueVariation, 37},
               {1167, "100", &CPaintBrush::m_nSaturationVariation, 100},
               {1132, "400", &CPaintBrush::m_nAngle, 40},
               {1132, "-1", &CPaintBrush::m_nAngle, 255}};  // 2^32 - 1 modulo 360
  for (const auto &c : cases) {
    CWnd &page = c.id == 1132 ? static_cast<CWnd &>(sheet.m_angles) : static_cast<CWnd &>(sheet.m_colors);
    Type(page, c.id, c.text);
    EXPECT_EQ(brush.*c.field, c.expected) << c.id << " " << c.text;
  }
  EXPECT_EQ(option.m_params[0], 100) << "the option page's copy follows";
  EXPECT_EQ(option.m_params[3], 255);
  // "By direction" hides the angle, "No variations" shows it again
  HWND angle = ::GetDlgItem(sheet.m_angles.m_hWnd, 1132);
  ::SendMessageA(::GetDlgItem(sheet.m_angles.m_hWnd, 1115), BM_CLICK, 0, 0);
  EXPECT_EQ(brush.m_nAngleMode, 1);
  EXPECT_FALSE(::IsWindowVisible(angle) && (::GetWindowLongA(angle, GWL_STYLE) & WS_VISIBLE));
  ::SendMessageA(::GetDlgItem(sheet.m_angles.m_hWnd, 1170), BM_CLICK, 0, 0);
  EXPECT_EQ(brush.m_nAngleMode, 0);
  EXPECT_TRUE(::GetWindowLongA(angle, GWL_STYLE) & WS_VISIBLE);
  // a logic change reaches the option page at once, so a preset made now holds it
  ::SendMessageA(::GetDlgItem(sheet.m_logic.m_hWnd, 1183), BM_CLICK, 0, 0);
  EXPECT_EQ(brush.m_nLogic, 4);
  EXPECT_EQ(option.m_params[5], 4);
  option.AddPreset("Now");
  auto *p = dynamic_cast<PB_PREDEFITEM *>(option.m_presets.at(0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->logic, 4);
}

TEST_F(BrushSheetTest, PreviewDabsGoDownTheStrokesAtLeastATenthOfTheWidthApart) {
  sheet.SetBrush(&brush, &option);
  sheet.m_previewSize = {140, 200};
  sheet.UpdatePreview();  // no window: the strokes over a 140 x 200 area
  ASSERT_GT(sheet.m_dabs.size(), 4u);
  // two strokes, each starting at the top centre; y never decreases within a stroke
  int strokes = 0;
  for (size_t i = 0; i < sheet.m_dabs.size(); ++i) {
    const POINT p = sheet.m_dabs[i];
    if (i == 0 || p.y < sheet.m_dabs[i - 1].y) {
      ++strokes;
      EXPECT_EQ(p.x, 70) << i;
      EXPECT_EQ(p.y, 20) << i;
      continue;
    }
    EXPECT_GE(p.y - sheet.m_dabs[i - 1].y, 2) << i;
  }
  EXPECT_EQ(strokes, 2);
  const POINT last = sheet.m_dabs.back();
  EXPECT_NEAR(last.x, 120, 2);
  EXPECT_NEAR(last.y, 180, 2);
}

// The pages in a tab control whose display area is 120 pixels wide, the first shown below
// every row of tabs; the hint and the preview beside it; nothing outside the sheet.
TEST_F(BrushSheetTest, PagesAndPreviewLieSideBySideWithinTheSheet) {
  sheet.SetBrush(&brush, &option);
  ASSERT_TRUE(sheet.MakeChild(&parent));
  HWND tab = sheet.GetTabControl();
  ASSERT_TRUE(tab && sheet.m_preview.m_hWnd && sheet.m_hint.m_hWnd);
  auto inSheet = [&](HWND h) {
    RECT r;
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, sheet.m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  RECT client;
  ::GetClientRect(sheet.m_hWnd, &client);
  const RECT t = inSheet(tab);
  RECT display = {0, 0, t.right - t.left, t.bottom - t.top};
  ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
  EXPECT_EQ(display.right - display.left, 120);
  const RECT preview = inSheet(sheet.m_preview.m_hWnd), hint = inSheet(sheet.m_hint.m_hWnd);
  EXPECT_EQ(hint.left, t.right + 7);
  EXPECT_EQ(hint.top, t.top);
  EXPECT_EQ(preview.left, t.right + 7);
  EXPECT_EQ(preview.top, t.top + 18);
  EXPECT_EQ(preview.right - preview.left, 140);
  EXPECT_EQ(preview.bottom, t.bottom);
  ASSERT_EQ(sheet.GetActiveIndex(), 0);
  const RECT page = inSheet(sheet.m_colors.m_hWnd);
  EXPECT_GE(page.left, t.left);
  EXPECT_LE(page.right, t.right);
  EXPECT_LE(page.bottom, t.bottom);
  const int rows = int(::SendMessageA(tab, TCM_GETROWCOUNT, 0, 0));
  for (int i = 0; i < 3; ++i) {
    RECT item{};
    ASSERT_TRUE(::SendMessageA(tab, TCM_GETITEMRECT, i, LPARAM(&item))) << i;
    EXPECT_LE(item.bottom + t.top, page.top) << i << " of " << rows << " rows";
    EXPECT_LE(item.right, t.right - t.left) << i;
  }
  for (HWND c = ::GetWindow(sheet.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(c)) continue;
    const RECT r = inSheet(c);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << ::GetDlgCtrlID(c) << ": " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
  }
}
