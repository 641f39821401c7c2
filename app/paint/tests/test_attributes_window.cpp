// The "Paint Attributes" window, its pages and the painting tools' dialogs, driven through the
// input driver; the grey brush files checked with ImageMagick and netpbm.
#include <gtest/gtest.h>

#include <paintattr.h>
#include <paintdlgs.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The window's parent: keeps the commands posted to it.
class AwParent : public CWnd {
 public:
  std::vector<UINT> commands;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

std::string AwRun(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class AttributesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibraryA("ctlkit"));  // the picture lists and integer edits
    char tmpl[] = "/tmp/lvattrXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    PaintSetProgramDir(dir.c_str());
    settings = dir + "/lvex50.INI";
    PaintAttributesSetSettingsFile(settings.c_str());
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "frame", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
    LvClearMessageBoxes();
  }
  void TearDown() override {
    if (parent.m_hWnd) parent.DestroyWindow();
    PaintAttributesSetSettingsFile(nullptr);
    PaintSetProgramDir(nullptr);
    std::system(("rm -rf " + dir).c_str());
  }
  void Open(CPaintAttributes &w) {
    w.m_strArchivePath = dir + "/lvex50.BRS";
    ASSERT_TRUE(w.Make(&parent));
    LvDriverPump(nullptr);
  }
  static HWND Item(CDialog &page, int id) { return ::GetDlgItem(page.m_hWnd, id); }
  static CString ComboText(HWND combo, int i) {
    char t[256] = "";
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
    return t;
  }
  AwParent parent;
  std::string dir, settings;
};

}  // namespace

TEST_F(AttributesWindow, ATabClickPostsItsToolAndTheWidthShowsStandardOrCustom) {
  CPaintAttributes w;
  w.m_brushPage.m_nSize = 5;
  w.m_linePage.m_nSize = 12;
  Open(w);
  ASSERT_TRUE(w.m_hWnd);
  HWND tab = ::GetDlgItem(w.m_hWnd, 1170);
  ASSERT_TRUE(tab);
  EXPECT_EQ(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), PAINT_PAGE_COUNT);
  // width 5: "&Standard", the third standard width, the edit disabled
  CPBrushPage &b = w.m_brushPage;
  ASSERT_TRUE(b.m_hWnd);
  EXPECT_EQ(::IsDlgButtonChecked(b.m_hWnd, 1111), BST_CHECKED);
  EXPECT_EQ(::SendMessageA(Item(b, 112), CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(::IsWindowEnabled(Item(b, 1260)));
  // width 12: "&Custom" with 12 in the edit
  CPBrushPage &l = w.m_linePage;
  EXPECT_EQ(::IsDlgButtonChecked(l.m_hWnd, 1206), BST_CHECKED);
  char t[16] = "";
  ::GetDlgItemTextA(l.m_hWnd, 1260, t, sizeof t);
  EXPECT_STREQ(t, "12");
  EXPECT_TRUE(::IsWindowEnabled(Item(l, 1260)));

  // a click on the air brush's tab shows its page and posts its command
  ::ShowWindow(w.m_hWnd, SW_SHOW);
  parent.commands.clear();
  RECT r;
  ASSERT_TRUE(::SendMessageA(tab, TCM_GETITEMRECT, 4, LPARAM(&r)));
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(tab, &p);
  LvDriverClick(p.x, p.y);
  LvDriverPump(w.m_hWnd);
  EXPECT_EQ(w.GetActivePage(), &w.m_airPage);
  EXPECT_TRUE(::IsWindowVisible(w.m_airPage.m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(w.m_brushPage.m_hWnd));
  ASSERT_EQ(parent.commands.size(), 1u);
  EXPECT_EQ(parent.commands[0], 32835u);
  char caption[128] = "";
  ::GetWindowTextA(w.m_hWnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "Paint Attributes - Air brush");
  // while the window is being re-created no tool is asked for
  parent.commands.clear();
  w.m_bRecreating = 1;
  w.ShowPage(&w.m_linePage, TRUE);
  LvDriverPump(w.m_hWnd);
  EXPECT_TRUE(parent.commands.empty());
  w.m_bRecreating = 0;
  // the settings keep the page at destruction
  w.DestroyWindow();
  EXPECT_EQ(::GetPrivateProfileIntA("ATTRIBUTE", "PAGE", -1, settings.c_str()), 5);
}

// Opacity and a custom width typed outside their fields' ranges count as the nearer end.
TEST_F(AttributesWindow, TypedOpacityAndWidthAreHeldToTheirRanges) {
  CPaintAttributes w;
  w.m_brushPage.m_nSize = 12;  // a custom width
  Open(w);
  CPBrushPage &b = w.m_brushPage;
  ASSERT_TRUE(b.m_hWnd);
  const struct {
    int id;
    const char *typed;
    int CPBrushPage::*member;
    int want;
  } cases[] = {{2000, "0", &CPBrushPage::m_nOpacity, 1},   {2000, "250", &CPBrushPage::m_nOpacity, 100},
               {2000, "40", &CPBrushPage::m_nOpacity, 40}, {1260, "0", &CPBrushPage::m_nSize, 1},
               {1260, "900", &CPBrushPage::m_nSize, 200},  {1260, "33", &CPBrushPage::m_nSize, 33}};
  for (const auto &c : cases) {
    ::SetDlgItemTextA(b.m_hWnd, c.id, c.typed);
    ::SendMessageA(b.m_hWnd, WM_COMMAND, MAKEWPARAM(c.id, EN_CHANGE), LPARAM(Item(b, c.id)));
    EXPECT_EQ(b.*c.member, c.want) << c.id << " " << c.typed;
    // once the field is left it shows the value the brush takes
    ::SendMessageA(b.m_hWnd, WM_COMMAND, MAKEWPARAM(c.id, EN_KILLFOCUS), LPARAM(Item(b, c.id)));
    char shown[16] = {};
    ::GetDlgItemTextA(b.m_hWnd, c.id, shown, sizeof shown);
    EXPECT_EQ(atoi(shown), c.want) << c.id << " " << c.typed;
    EXPECT_EQ(b.*c.member, c.want) << c.id << " " << c.typed;
  }
}

// The water colour's page shows its two types, its width (20, not a standard one: Custom) and
// its strength, and its controls set the page's values.
TEST_F(AttributesWindow, TheWaterPageShowsItsTypesWidthAndStrength) {
  CPaintAttributes w;
  Open(w);
  CWaterPage &p = w.m_waterPage;
  ASSERT_TRUE(p.m_hWnd);
  HWND types = Item(p, 1234);
  ASSERT_EQ(::SendMessageA(types, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ComboText(types, 0), "Water drop");
  EXPECT_EQ(ComboText(types, 1), "Smear");
  EXPECT_EQ(::SendMessageA(types, CB_GETCURSEL, 0, 0), 0);
  char t[32] = "";
  ::GetDlgItemTextA(p.m_hWnd, 1204, t, sizeof t);
  EXPECT_STREQ(t, "Water drop");
  EXPECT_EQ(::IsDlgButtonChecked(p.m_hWnd, 1206), BST_CHECKED);
  EXPECT_EQ(::SendMessageA(Item(p, 112), CB_GETCOUNT, 0, 0), 6);
  EXPECT_FALSE(::IsWindowEnabled(Item(p, 112)));
  ::GetDlgItemTextA(p.m_hWnd, 1260, t, sizeof t);
  EXPECT_STREQ(t, "20");
  ::GetDlgItemTextA(p.m_hWnd, 1213, t, sizeof t);
  EXPECT_STREQ(t, "7");

  auto notify = [&](int id, UINT code) {
    ::SendMessageA(p.m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(Item(p, id)));
  };
  ::SendMessageA(types, CB_SETCURSEL, 1, 0);
  notify(1234, CBN_SELCHANGE);
  EXPECT_EQ(p.mode, 1);
  ::GetDlgItemTextA(p.m_hWnd, 1204, t, sizeof t);
  EXPECT_STREQ(t, "Smear");
  ::CheckDlgButton(p.m_hWnd, 1206, BST_UNCHECKED);
  ::CheckDlgButton(p.m_hWnd, 1111, BST_CHECKED);
  notify(1111, BN_CLICKED);
  EXPECT_EQ(p.isCustom, 0);
  EXPECT_EQ(p.width, 1);  // the first standard width
  EXPECT_TRUE(::IsWindowEnabled(Item(p, 112)));
  ::SendMessageA(Item(p, 112), CB_SETCURSEL, 3, 0);
  notify(112, CBN_SELCHANGE);
  EXPECT_EQ(p.width, 7);
  ::SetDlgItemTextA(p.m_hWnd, 1213, "3");
  notify(1213, EN_CHANGE);
  EXPECT_EQ(p.strength, 3);
}

TEST_F(AttributesWindow, PresetsAreAddedRemovedAndNumberedOn) {
  CPaintAttributes w;
  Open(w);
  CPBrushPage &b = w.m_brushPage;
  w.ShowPage(&b, FALSE);
  HWND presets = Item(b, 2041);
  ASSERT_TRUE(presets);
  std::vector<CString> names;
  EXPECT_EQ(b.MakePresetName("Settings", names), "Settings") << "no presets: the base text";
  EXPECT_FALSE(b.CanRemovePreset());
  b.m_nSize = 33;
  b.AddPreset("X 2");
  ASSERT_EQ(::SendMessageA(presets, CB_GETCOUNT, 0, 0), 1) << "\"none\" gives way to the first preset";
  EXPECT_EQ(ComboText(presets, 0), "X 2");
  EXPECT_EQ(b.m_presets[0]->size, 33);
  EXPECT_TRUE(w.m_barEnabled[7]) << "Remove from predefined";
  const struct {
    const char *selected, *proposed;
  } cases[] = {{"X 2", "X 3"}, {"Word", "Word 0"}, {"V12", "V12 0"}};
  for (const auto &c : cases) {
    if (c.selected != std::string("X 2")) b.AddPreset(c.selected);
    names.clear();
    EXPECT_EQ(b.MakePresetName("Settings", names), c.proposed) << c.selected;
    EXPECT_EQ(names.size(), b.m_presets.size());
  }
  ::SendMessageA(presets, CB_SETCURSEL, 0, 0);
  names.clear();
  b.AddPreset(b.MakePresetName("Settings", names));  // "X 3"
  ASSERT_EQ(b.m_presets.size(), 4u);
  EXPECT_EQ(b.m_presets[3]->name, "X 3");
  EXPECT_EQ(b.m_presets[3]->index, 3);
  // removing the selected middle entry selects the one after it
  ::SendMessageA(presets, CB_SETCURSEL, 1, 0);
  b.RemovePreset("Word");
  EXPECT_EQ(ComboText(presets, int(::SendMessageA(presets, CB_GETCURSEL, 0, 0))), "V12");
  for (size_t i = 0; i < b.m_presets.size(); ++i) EXPECT_EQ(b.m_presets[i]->index, int(i));
  // the last entry of a longer list: the one before it
  b.RemovePreset("X 3");
  EXPECT_EQ(ComboText(presets, int(::SendMessageA(presets, CB_GETCURSEL, 0, 0))), "V12");
  b.RemovePreset("X 2");
  b.RemovePreset("nobody");
  b.RemovePreset("V12");
  ASSERT_EQ(::SendMessageA(presets, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(ComboText(presets, 0), "none");
  EXPECT_EQ(::SendMessageA(presets, CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(w.m_barEnabled[7]);
  // loading a preset holds its width and opacity to their ranges
  b.m_nSize = 250;
  b.m_nOpacity = 0;
  b.AddPreset("Big");
  b.m_presets[0]->opacity = 0;
  b.LoadPreset();
  EXPECT_EQ(b.m_nSize, 200);
  EXPECT_EQ(b.m_bCustomSize, 1);
  EXPECT_EQ(b.m_nOpacity, 1);
  b.m_presets[0]->size = 0;
  b.LoadPreset();
  EXPECT_EQ(b.m_nSize, 1);
  EXPECT_EQ(b.m_bCustomSize, 0);
  w.DestroyWindow();
}

// A preset keeps the paper chosen when it was added: a paper just added (it is chosen on every
// page), or one chosen in the list; loading the preset chooses it again, for the brush too.
TEST_F(AttributesWindow, APresetKeepsItsPaper) {
  CPaintAttributes w;
  Open(w);
  CPBrushPage &b = w.m_brushPage;
  w.ShowPage(&b, FALSE);
  HWND papers = Item(b, 1156);
  ASSERT_TRUE(papers);
  auto *wa = new ZkWA2000::WA(8, 8, 8, nullptr, true);
  ASSERT_TRUE(w.AddPaper(wa, "Stripes", FALSE));
  const int stripes = int(::SendMessageA(papers, CB_GETCURSEL, 0, 0));
  ASSERT_GT(stripes, 0);
  EXPECT_EQ(ComboText(papers, stripes), "Stripes");
  auto choose = [&](int entry) {
    ::SendMessageA(papers, CB_SETCURSEL, WPARAM(entry), 0);
    ::SendMessageA(b.m_hWnd, WM_COMMAND, MAKEWPARAM(1156, CBN_SELCHANGE), LPARAM(papers));
  };
  for (bool chosenInTheList : {false, true}) {
    if (chosenInTheList) {
      choose(0);
      choose(stripes);
    }
    b.AddPreset(chosenInTheList ? "Listed" : "Added");
    EXPECT_EQ(b.m_presets.back()->paper, stripes - 1) << chosenInTheList;
    choose(0);  // "none"
    EXPECT_EQ(b.m_nPaper, 0);
    b.LoadPreset();
    EXPECT_EQ(b.m_nPaper, stripes) << chosenInTheList;
    EXPECT_EQ(::SendMessageA(papers, CB_GETCURSEL, 0, 0), stripes) << chosenInTheList;
  }
  w.DestroyWindow();
}

TEST_F(AttributesWindow, TheEdgeDialogRefusesAWidthAbove200AndKeepsBothSets) {
  BRUSHEDGE in = kDefaultBrushEdge, out = {};
  in.level = 2;
  // 201 in "None": OK is refused with a message, the dialog stays until Esc
  LvDriverKeyCombo(VK_MENU, 'N');
  LvDriverType("201");
  LvDriverKeyPress(VK_RETURN);
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(RunEdgeOptions(nullptr, in, out), IDCANCEL);
  ASSERT_GE(LvGetMessageBoxCount(), 1);
  LvClearMessageBoxes();
  // a pixel width, then the percent set, then back: both sets kept
  LvDriverKeyCombo(VK_MENU, 'N');
  LvDriverType("7");
  LvDriverKeyCombo(VK_MENU, 'R');
  LvDriverKeyCombo(VK_MENU, 'N');
  LvDriverType("9");
  LvDriverKeyCombo(VK_MENU, 'X');
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverKeyPress(VK_RETURN);
  ASSERT_EQ(RunEdgeOptions(nullptr, in, out), IDOK);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  EXPECT_EQ(out.random, 1);
  EXPECT_EQ(out.inPixels, 1);
  EXPECT_EQ(out.level, 2) << "the level is the page's";
  const WORD pixels[4] = {7, 5, 10, 20}, percents[4] = {9, 5, 20, 35};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out.pixels[k], pixels[k]) << k;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out.percents[k], percents[k]) << k;
  // a record's widths above 200 come in held to 200
  CBrushEdgeOptDlg d;
  BRUSHEDGE big = kDefaultBrushEdge;
  big.pixels[1] = 0x1FF;
  big.inPixels = 7;
  d.FromEdge(big);
  EXPECT_EQ(d.m_pixels[1], 200);
  EXPECT_EQ(d.m_bPixels, 0);
}

TEST_F(AttributesWindow, AddDialogsRefuseShortAndTakenNames) {
  CAddCustBrushDlg a;
  a.m_names = {"Soft 1"};
  // one character, then a taken name, then a good one
  LvDriverType("S");
  LvDriverKeyPress(VK_RETURN);
  LvDriverType("Soft 1");
  LvDriverKeyPress(VK_RETURN);
  LvDriverType("So");
  LvDriverKeyPress(VK_RETURN);
  ASSERT_EQ(a.DoModal(), IDOK);
  EXPECT_EQ(a.m_strName, "So");
  ASSERT_EQ(LvGetMessageBoxCount(), 2);
  LVMSGBOXRECORD rec;
  ASSERT_TRUE(LvGetMessageBox(0, &rec));
  EXPECT_STREQ(rec.text, "Please enter more than 2 characters.");
  ASSERT_TRUE(LvGetMessageBox(1, &rec));
  EXPECT_NE(std::string(rec.text).find("\"Soft 1\"already exists"), std::string::npos) << rec.text;

  // "Add Shape": a source without a file name part is refused
  LvClearMessageBoxes();
  CAddPaperDlg s(234);
  s.m_strName = "Leaf";
  s.m_strSource = (dir + "/").c_str();
  LvDriverKeyPress(VK_RETURN);
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(s.DoModal(), IDCANCEL);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  ASSERT_TRUE(LvGetMessageBox(0, &rec));
  EXPECT_STREQ(rec.text, "Please enter correct path name.");
  EXPECT_EQ(s.m_pWA, nullptr);
}

TEST_F(AttributesWindow, ARegisteredShapeIsAGreyBitmapFileAndInvertingLeavesTheSourceAlone) {
  // a 24-bit colour picture: rows of pure red, green, blue and white
  ZkWA2000::WA *colour = new ZkWA2000::WA(16, 4, 4, nullptr, true);
  {
    auto acc = colour->GetAccess();
    const BYTE bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int y = 0; y < 4; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < 4; ++x) memcpy(row + 3 * x, bgr[y], 3);
    }
  }
  CFileManager m;
  m.m_strPrefix = "brush";
  ASSERT_EQ(m.Add(colour, "Colours", FALSE), 0);
  ASSERT_EQ(m.Add(colour, "Inverted", TRUE), 1);
  EXPECT_EQ(m.GetItem(0)->file, "brush\\brush0.bmp");
  EXPECT_EQ(m.GetItem(1)->file, "brush\\brush1.bmp");
  // an 8-bit grey source inverted: the caller's pixels stay
  ZkWA2000::WA *grey = new ZkWA2000::WA(8, 3, 1, nullptr, true);
  grey->GetAccess()->GetWriteRow(0)[0] = 10;
  ASSERT_EQ(m.Add(grey, "Grey", TRUE), 2);
  EXPECT_EQ(grey->GetReadAccess()->GetReadRow(0)[0], 10);
  grey->Release();
  colour->Release();

  const std::string f0 = dir + "/brush/brush0.bmp", f1 = dir + "/brush/brush1.bmp";
  if (std::system("identify -version >/dev/null 2>&1") == 0) {
    const std::string id = AwRun("identify -format '%m %w %h %[type] %[colorspace] %z %k' " + f0);
    EXPECT_EQ(id.rfind("BMP", 0), 0u) << id;
    EXPECT_NE(id.find(" 4 4 Grayscale "), std::string::npos) << id;
    EXPECT_NE(id.find(" 8 "), std::string::npos) << "8 bits a pixel: " << id;
  }
  if (std::system("bmptopnm -version >/dev/null 2>&1") == 0) {
    // bmptopnm reports the colour table and turns a grey palette into a PGM
    const std::string info = AwRun("bmptopnm -verbose " + f0 + " 2>&1 >/dev/null");
    EXPECT_NE(info.find("256"), std::string::npos) << info;
    const std::string plain = AwRun("bmptopnm " + f0 + " 2>/dev/null | pnmtoplainpnm 2>/dev/null");
    const std::string inverted = AwRun("bmptopnm " + f1 + " 2>/dev/null | pnmtoplainpnm 2>/dev/null");
    EXPECT_EQ(plain.rfind("P2", 0), 0u) << plain;
    // the program's grey of red, green, blue and white, top row (white) first
    unsigned w = 0, h = 0, maxv = 0, v[16] = {}, vi[16] = {};
    ASSERT_EQ(sscanf(plain.c_str(), "P2 %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u", &w, &h, &maxv, &v[0],
                     &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14],
                     &v[15]),
              19)
        << plain;
    ASSERT_EQ(sscanf(inverted.c_str(), "P2 %*u %*u %*u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u", &vi[0], &vi[1],
                     &vi[2], &vi[3], &vi[4], &vi[5], &vi[6], &vi[7], &vi[8], &vi[9], &vi[10], &vi[11], &vi[12], &vi[13],
                     &vi[14], &vi[15]),
              16)
        << inverted;
    EXPECT_EQ(v[0], 255u) << "white on top";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vi[i], 255 - v[i]) << i;
    // bottom-up rows red, green, blue, white: top first white, blue, green, red
    EXPECT_EQ(v[4], 28u) << "blue";
    EXPECT_EQ(v[8], 150u) << "green";
    EXPECT_EQ(v[12], 76u) << "red";
  }
}

TEST_F(AttributesWindow, EachBrushGetsItsPageAndThePageHandsItsSettings) {
  CPaintAttributes w;
  w.m_eraserPage.action = 3;
  w.m_ellipsePage.m_nStyle = 2;
  w.m_waterPage.strength = 4;
  w.m_brushPage.m_nSize = 9;
  Open(w);
  CEraseBrush eraser;
  CEllipseBrush ellipse;
  CRectBrush rect;
  CWaterBrush water;
  CPaintBrush paint;
  CPaintBrush other("PAINTBRUSH", 0, 10);  // a paint brush of no tool command
  CAirBrush air;
  const struct {
    brush *b;
    CPropPageMy *page;
  } cases[] = {{&eraser, &w.m_eraserPage}, {&ellipse, &w.m_ellipsePage}, {&rect, &w.m_rectPage},
               {&water, &w.m_waterPage},   {&paint, &w.m_brushPage},     {&air, &w.m_airPage}};
  for (const auto &c : cases) {
    w.SetBrush(c.b);
    EXPECT_EQ(w.GetActivePage(), c.page) << c.b->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(c.page->m_pBrush, c.b);
    EXPECT_TRUE(w.IsPageForBrush(c.page, c.b));
    for (CPropPageMy *p : w.m_pages) {
      if (p == c.page) continue;
      EXPECT_EQ(p->m_pBrush, nullptr) << "one page attached at a time";
    }
  }
  EXPECT_EQ(eraser.action, 3);
  EXPECT_EQ(ellipse.m_nStyle, 2);
  EXPECT_EQ(water.strength, 4);
  EXPECT_EQ(paint.m_nSize, 9);
  EXPECT_EQ(air.m_nOpacity * 100 / 255, 100) << "the air brush paints at full opacity";
  EXPECT_FALSE(w.IsPageForBrush(&w.m_rectPage, &ellipse));
  EXPECT_FALSE(w.IsPageForBrush(&w.m_brushPage, &other));
  w.SetBrush(nullptr);
  for (CPropPageMy *p : w.m_pages) EXPECT_EQ(p->m_pBrush, nullptr);
  w.DestroyWindow();
}

TEST_F(AttributesWindow, AdditionalParametersFollowTheActivePageAndTabsHaveTheirTips) {
  CPaintAttributes w;
  Open(w);
  EXPECT_EQ(w.TabTip(4), "Air brush");
  EXPECT_EQ(w.TabTip(11), "");
  CPaintBrush paint;
  w.SetBrush(&paint);
  HWND bar = ::GetDlgItem(w.m_hWnd, 214);
  ASSERT_TRUE(bar);
  EXPECT_TRUE(w.m_barEnabled[0]) << "the paint brush's page offers the parameters";
  ::SendMessageA(bar, TB_CHECKBUTTON, 32904, MAKELPARAM(TRUE, 0));
  ::SendMessageA(w.m_hWnd, WM_COMMAND, 32904, 0);
  ASSERT_TRUE(w.m_pMoreFrame && w.m_pMoreFrame->m_hWnd);
  EXPECT_TRUE(w.m_pMoreFrame->IsWindowVisible());
  EXPECT_EQ(w.m_pMoreFrame->m_brush, &paint);
  EXPECT_FALSE(w.m_pMoreFrame->m_owned);
  // a page of another tool gets a brush of its own for the sheet
  w.ShowPage(&w.m_linePage, FALSE);
  ASSERT_TRUE(w.m_pMoreFrame->m_brush);
  EXPECT_TRUE(dynamic_cast<CLine *>(w.m_pMoreFrame->m_brush));
  EXPECT_TRUE(w.m_pMoreFrame->m_owned);
  EXPECT_EQ(w.m_pMoreFrame->m_brush->m_nCommandID, 0);
  // the eraser's page has none: the frame goes and the button comes up
  w.ShowPage(&w.m_eraserPage, FALSE);
  EXPECT_FALSE(w.m_pMoreFrame->IsWindowVisible());
  EXPECT_FALSE(::SendMessageA(bar, TB_ISBUTTONCHECKED, 32904, 0));
  // the button released hides the frame
  w.ShowPage(&w.m_brushPage, FALSE);
  ::SendMessageA(bar, TB_CHECKBUTTON, 32904, MAKELPARAM(TRUE, 0));
  ::SendMessageA(w.m_hWnd, WM_COMMAND, 32904, 0);
  EXPECT_TRUE(w.m_pMoreFrame->IsWindowVisible());
  ::SendMessageA(bar, TB_CHECKBUTTON, 32904, MAKELPARAM(FALSE, 0));
  ::SendMessageA(w.m_hWnd, WM_COMMAND, 32904, 0);
  EXPECT_FALSE(w.m_pMoreFrame->IsWindowVisible());
  w.SetBrush(nullptr);
  w.DestroyWindow();
}

TEST_F(AttributesWindow, StoredPositionsAreHeldOnTheScreenAndTheKeysReachTheFrame) {
  ::WritePrivateProfileStringA("ATTRIBUTE", "X", "99999", settings.c_str());
  ::WritePrivateProfileStringA("ATTRIBUTE", "Y", "-40", settings.c_str());
  CPaintAttributes w;
  Open(w);
  RECT r;
  ::GetWindowRect(w.m_hWnd, &r);
  EXPECT_EQ(r.right, ::GetSystemMetrics(SM_CXSCREEN)) << "flush with the right edge";
  EXPECT_EQ(r.top, 0);
  // Ctrl+Z, Ctrl+Y, Ctrl+D and F5 while the window has the focus
  const struct {
    UINT vk;
    bool ctrl;
    UINT command;
  } keys[] = {{'Z', true, 57643}, {'Y', true, 57644}, {'D', true, 32865}, {VK_F5, false, 33095}};
  ::ShowWindow(w.m_hWnd, SW_SHOW);
  w.ShowPage(&w.m_brushPage, TRUE);
  LvDriverPump(nullptr);
  for (const auto &k : keys) {
    parent.commands.clear();
    ::SetFocus(::GetDlgItem(w.m_brushPage.m_hWnd, 1021));
    if (k.ctrl)
      LvDriverKeyCombo(VK_CONTROL, k.vk);
    else
      LvDriverKeyPress(k.vk);
    // the program's message loop: the window's pre-translation first
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (w.PreTranslateMessage(&m)) continue;
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
    ASSERT_EQ(parent.commands.size(), 1u) << k.command;
    EXPECT_EQ(parent.commands[0], k.command);
  }
  w.DestroyWindow();
}

TEST_F(AttributesWindow, DeletingAnOpenWindowWritesTheArchiveFirst) {
  auto *w = new CPaintAttributes;
  Open(*w);
  w->m_brushPage.AddPreset("Kept");
  delete w;
  CPaintAttributes again;
  again.m_strArchivePath = dir + "/lvex50.BRS";
  ASSERT_TRUE(again.ReadArchive());
  ASSERT_EQ(again.m_brushPage.m_presets.size(), 1u);
  EXPECT_EQ(again.m_brushPage.m_presets[0]->name, "Kept");
}

// The archive written as the window goes replaces the old file only where it may be written:
// a read-only archive stays as it was (the same file, its bytes and its mode) and one message
// box says so; a writable one is replaced and keeps its mode. The mode bits decide, so the
// superuser is refused a read-only archive too. Nothing is left beside the archive.
TEST_F(AttributesWindow, TheArchiveWrittenAtTheEndKeepsAReadOnlyFileAndTheFilesMode) {
  const std::string archive = dir + "/lvex50.BRS";
  // an archive of the program's own, with one preset
  std::string old;
  {
    CPaintAttributes first;
    first.m_strArchivePath = archive;
    auto *preset = new PB_PREDEFITEM;
    preset->name = "Old";
    first.m_brushPage.m_presets.push_back(preset);
    ASSERT_TRUE(first.WriteArchive());
    std::ifstream in(archive, std::ios::binary);
    old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(old.empty());
  }
  const struct {
    mode_t mode;
    bool written;
  } cases[] = {{0444, false}, {0400, false}, {0640, true}, {0604, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    ::unlink(archive.c_str());
    { std::ofstream(archive, std::ios::binary) << old; }
    ASSERT_EQ(::chmod(archive.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(::stat(archive.c_str(), &before), 0);
    LvClearMessageBoxes();

    CPaintAttributes w;
    Open(w);
    w.m_brushPage.AddPreset("Kept");
    // the bytes the window's lists and pages make
    std::string expected;
    {
      CMemFile mem;
      {
        CArchive ar(&mem, CArchive::store);
        w.SerializeAll(ar);
      }
      expected.resize(size_t(mem.GetLength()));
      mem.SeekToBegin();
      mem.Read(expected.data(), UINT(expected.size()));
    }
    w.DestroyWindow();

    std::ifstream in(archive, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat after;
    ASSERT_EQ(::stat(archive.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    if (c.written) {
      EXPECT_TRUE(now == expected) << "the archive holds other bytes than the window's";
      EXPECT_EQ(LvGetMessageBoxCount(), 0);
    } else {
      EXPECT_TRUE(now == old) << "the read-only archive was rewritten";
      EXPECT_EQ(after.st_ino, before.st_ino);
      ASSERT_EQ(LvGetMessageBoxCount(), 1);
      LVMSGBOXRECORD rec;
      ASSERT_TRUE(LvGetMessageBox(0, &rec));
      EXPECT_STREQ(rec.text, "Can't Save the brushes: write operation error occurred !");
      EXPECT_EQ(rec.type & 0xF, UINT(MB_OK));
    }
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
      while (dirent *e = ::readdir(d))
        if (std::string(e->d_name).rfind("lvex50.BRS", 0) == 0 || std::string(e->d_name).rfind(".~", 0) == 0)
          names.push_back(e->d_name);
      ::closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"lvex50.BRS"});
  }
}

// Each shape tool carries its own command, the one its page (and the tool bar button) posts.
TEST(AttributesPages, EachShapeToolCarriesTheCommandOfItsPage) {
  CPaintAttributes w;
  CRectBrush rect;
  CEllipseBrush ellipse;
  CPolygonBrush polygon;
  struct Case {
    brush *tool;
    int command;
    CPropPageMy *page;
  } cases[] = {{&rect, 32894, &w.m_rectPage}, {&ellipse, 32895, &w.m_ellipsePage}, {&polygon, 32898, &w.m_polygonPage}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.tool->m_nCommandID, c.command);
    EXPECT_EQ(w.PageForBrush(c.tool), c.page);
    EXPECT_EQ(int(c.page->m_nCommand), c.command);
  }
}

// The main frame's showing: each toggle flips the window and records the new state, a tool
// chosen shows a hidden window, and the recorded state decides the showing after the frame's.
TEST_F(AttributesWindow, ToggleAndShowRecordTheStateTheFrameShowsBy) {
  CPaintAttributes w;
  Open(w);
  ASSERT_TRUE(w.m_hWnd);
  auto recorded = [&] { return int(::GetPrivateProfileIntA("ATTRIBUTE", "SHOW", -1, settings.c_str())); };
  const BOOL first = ::IsWindowVisible(w.m_hWnd) ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    w.Toggle();
    const int shown = ::IsWindowVisible(w.m_hWnd) ? 1 : 0;
    EXPECT_EQ(shown, i == 0 ? !first : first);
    EXPECT_EQ(recorded(), shown);
    EXPECT_EQ(w.m_bShow, shown);
  }
  w.ShowWindow(SW_HIDE);
  w.ShowIfHidden();
  EXPECT_TRUE(::IsWindowVisible(w.m_hWnd));
  EXPECT_EQ(recorded(), 1);
  w.ShowIfHidden();  // already shown: stays so
  EXPECT_TRUE(::IsWindowVisible(w.m_hWnd));
  for (int flag : {0, 1}) {
    w.m_bShow = flag;
    w.ShowAfterFlag();
    EXPECT_EQ(::IsWindowVisible(w.m_hWnd) ? 1 : 0, flag);
  }
  CPaintAttributes unmade;  // no window: nothing happens, nothing recorded
  unmade.Toggle();
  unmade.ShowIfHidden();
  unmade.ShowAfterFlag();
  EXPECT_FALSE(unmade.m_hWnd);
}
