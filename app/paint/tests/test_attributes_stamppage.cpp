// The stamp page: its picture list shows a thumbnail and the name of each layer of the stamp file
// (read from the "brush" folder of the program), the chosen stamp and the page's size, style and
// gap reach the attached stamp brush; a file that cannot be read leaves the list empty.
#include <gtest/gtest.h>

#include <layerfiles.h>
#include <layermgr.h>
#include <paintattr.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class SpParent : public CWnd {};

// A 20 x 20 stamp file of three full layers, red, green and blue, named after their colour, the
// second one active.
void SpWriteStamps(const std::string &path) {
  CLayersManager *m = new CLayersManager(16, nullptr, 20, 20, 72 | (72u << 16), RGB(255, 255, 255), TRUE);
  const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  const char *names[3] = {"Red one", "Green one", "Blue one"};
  for (int i = 0; i < 3; ++i) {
    ZkWA2000::WA *img = new ZkWA2000::WA(16, 20, 20, nullptr, true);
    {
      auto acc = img->GetAccess();
      for (int y = 0; y < 20; ++y) {
        BYTE *row = acc->GetWriteRow(y);
        for (int x = 0; x < 20; ++x)
          row[3 * x] = GetBValue(colours[i]), row[3 * x + 1] = GetGValue(colours[i]), row[3 * x + 2] = GetRValue(colours[i]);
      }
    }
    CLayer *l = new CLayer(img, POINT{0, 0}, FALSE, nullptr, 0);
    img->Release();
    l->SetName(names[i]);
    m->AddLayer(l);
    l->Release();
  }
  m->SetActiveLayerAt(1);
  CRWLayers(m).WriteFile(path.c_str(), TRUE);
  m->Release();
}

class StampPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibraryA("ctlkit"));
    char tmpl[] = "/tmp/lvstamppageXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    PaintSetProgramDir(dir.c_str());
    settings = dir + "/lvex50.INI";
    PaintAttributesSetSettingsFile(settings.c_str());
    std::filesystem::create_directories(dir + "/brush");
    SpWriteStamps(dir + "/brush/colours.lvd");
    ASSERT_TRUE(parent.CreateEx(0, "STATIC", "frame", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr));
  }
  void TearDown() override {
    if (parent.m_hWnd) parent.DestroyWindow();
    PaintAttributesSetSettingsFile(nullptr);
    PaintSetProgramDir(nullptr);
    std::system(("rm -rf " + dir).c_str());
  }
  // The attributes window on the stamp page, attached to the brush, shown.
  void Open(CPaintAttributes &w, CStampBrush &b) {
    w.m_strArchivePath = dir + "/lvex50.BRS";
    ASSERT_TRUE(w.Make(&parent));
    w.SetBrush(&b);
    ASSERT_EQ(w.GetActivePage(), &w.m_stampPage);
    ::ShowWindow(w.m_hWnd, SW_SHOW);
    LvDriverPump(nullptr);
  }
  // The list's pixel at a point of its client area, as drawn.
  static COLORREF Shown(HWND list, int x, int y) {
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    POINT p{x, y};
    ::ClientToScreen(list, &p);
    HWND root = ::GetAncestor(list, GA_ROOT);
    RECT r;
    ::GetWindowRect(root, &r);  // the surface holds the whole window, frame and caption
    return LvGetWindowSurfacePixel(root, p.x - r.left, p.y - r.top);
  }
  static std::string Text(HWND list, int i) {
    char t[128] = "";
    ::SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
    return t;
  }
  SpParent parent;
  std::string dir, settings;
};

}  // namespace

TEST_F(StampPage, TheListShowsEachStampsThumbnailAndName) {
  CPaintAttributes w;
  CStampBrush brush;
  Open(w, brush);
  CStampPage &page = w.m_stampPage;
  HWND list = ::GetDlgItem(page.m_hWnd, 1348);
  ASSERT_TRUE(list);
  EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 0) << "no file yet";
  // a file chosen elsewhere is read from the "brush" folder: stamp 1 selected, the brush told
  page.LoadStampFile("/somewhere/else/colours.lvd", 1, TRUE);
  EXPECT_EQ(page.stampFile, CString("brush\\colours.lvd"));
  ASSERT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(list, 0), "Red one");
  EXPECT_EQ(Text(list, 1), "Green one");
  EXPECT_EQ(Text(list, 2), "Blue one");
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(page.thumbnails.size(), 3u);
  EXPECT_EQ(brush.GetStampFile(), CString("brush\\colours.lvd"));
  EXPECT_EQ(brush.selectedStamp, 1);
  EXPECT_EQ(brush.reloadStamps, 1);
  // the selected stamp's thumbnail in the middle of the list: the layer's colour inside a black
  // frame, square like the stamp, on the button face of its strip
  RECT c;
  ::GetClientRect(list, &c);
  const int cx = c.right / 2, cy = c.bottom / 2;
  const int half = (c.bottom - 8) / 2;  // the thumbnail is as high as the list less 4 pixels a side
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int k : {1, 2, 0}) {
    ::SendMessageA(list, CB_SETCURSEL, WPARAM(k), 0);
    EXPECT_EQ(Shown(list, cx, cy), colours[k]) << k;
    EXPECT_EQ(Shown(list, cx - half + 3, cy - half + 3), colours[k]) << k;
    EXPECT_EQ(Shown(list, cx + half - 4, cy + half - 4), colours[k]) << k;
    EXPECT_EQ(Shown(list, cx + half + 3, cy), face) << k << ": beside the square thumbnail";
    EXPECT_EQ(Shown(list, cx - half - 3, cy), face) << k;
  }
  // the frame: one black pixel round the picture
  int left = cx;
  while (left > 0 && Shown(list, left - 1, cy) == colours[0]) --left;
  EXPECT_EQ(Shown(list, left - 1, cy), RGB(0, 0, 0));
  EXPECT_EQ(Shown(list, left - 2, cy), face);
  // a click on the list offers the names; choosing one selects that stamp for the brush
  LvScriptMenuChoice(3);
  POINT p = LvDriverCenter(list);
  LvDriverClick(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(page.selectedStamp, 2);
  EXPECT_EQ(brush.selectedStamp, 2);
  // without a stamp index the file's active layer is selected
  page.LoadStampFile("colours.lvd", -1, TRUE);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
  // an index past the end is held to the last stamp
  page.LoadStampFile("colours.lvd", 7, TRUE);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(brush.selectedStamp, 2);
  // a file that cannot be read: the list empties, the brush keeps what it had
  std::FILE *bad = std::fopen((dir + "/brush/broken.lvd").c_str(), "wb");
  ASSERT_TRUE(bad);
  std::fputs("not layers", bad);
  std::fclose(bad);
  for (const char *f : {"broken.lvd", "missing.lvd"}) {
    page.LoadStampFile(f, 0, TRUE);
    EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 0) << f;
    EXPECT_TRUE(page.thumbnails.empty()) << f;
    EXPECT_EQ(brush.GetStampFile(), CString("brush\\colours.lvd")) << f;
  }
  w.SetBrush(nullptr);
  w.DestroyWindow();
}

TEST_F(StampPage, SizeStyleAndGapReachTheBrush) {
  CPaintAttributes w;
  w.m_stampPage.scale = 40;
  w.m_stampPage.stampFile = "brush\\colours.lvd";
  w.m_stampPage.selectedStamp = 2;
  w.m_stampPage.gap = 400;  // held to 1..250 when the page opens
  CStampBrush brush;
  Open(w, brush);
  CStampPage &page = w.m_stampPage;
  // the page opens with its file's stamps, "Standard" on: the brush prints at 100 %
  HWND list = ::GetDlgItem(page.m_hWnd, 1348);
  EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(page.gap, 250);
  EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, 1111), BST_CHECKED);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, 1260)));
  char t[16] = "";
  ::GetDlgItemTextA(page.m_hWnd, 1260, t, sizeof t);
  EXPECT_STREQ(t, "40");
  w.SetBrush(&brush);
  EXPECT_EQ(brush.scale, 100);
  EXPECT_EQ(brush.gap2, 250 * 250);
  EXPECT_EQ(brush.selectedStamp, 2);
  // "Custom" prints at the page's scale, "Standard" at 100 again
  auto click = [&](int id) {
    POINT p = LvDriverCenter(::GetDlgItem(page.m_hWnd, id));
    LvDriverClick(p.x, p.y);
    LvDriverPump(nullptr);
  };
  click(1206);
  EXPECT_EQ(brush.scale, 40);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page.m_hWnd, 1260)));
  ::SetDlgItemTextA(page.m_hWnd, 1260, "150");
  EXPECT_EQ(page.scale, 150);
  EXPECT_EQ(brush.scale, 150);
  click(1111);
  EXPECT_EQ(brush.scale, 100);
  EXPECT_EQ(page.scale, 150);
  // the style list and the gap
  HWND styles = ::GetDlgItem(page.m_hWnd, 1157);
  ASSERT_EQ(::SendMessageA(styles, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(::SendMessageA(styles, CB_GETCURSEL, 0, 0), 1);
  ::SendMessageA(styles, CB_SETCURSEL, 3, 0);
  ::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(1157, CBN_SELCHANGE), LPARAM(styles));
  EXPECT_EQ(brush.style, 3);
  ::SetDlgItemTextA(page.m_hWnd, 1213, "12");
  EXPECT_EQ(brush.gap2, 144);
  // a preset loaded keeps the size choice and the scale (its width is not the stamp's size)
  click(1206);
  page.m_nSize = 3;  // a standard width in the preset
  page.AddPreset("Small");
  page.LoadPreset();
  EXPECT_EQ(::IsDlgButtonChecked(page.m_hWnd, 1206), BST_CHECKED);
  ::GetDlgItemTextA(page.m_hWnd, 1260, t, sizeof t);
  EXPECT_STREQ(t, "150");
  EXPECT_EQ(page.scale, 150);
  EXPECT_EQ(brush.scale, 150);
  click(1111);
  // the page takes a brush's settings back (the gap from its square)
  CStampBrush other;
  other.scale = 70;
  other.gap2 = 50;
  other.style = 2;
  other.SetStampFile("brush\\x.lvd", 0);
  page.GetFromBrush(&other);
  EXPECT_EQ(page.scale, 70);
  EXPECT_EQ(page.gap, 7);
  EXPECT_EQ(page.style, 2);
  EXPECT_EQ(brush.GetStampFile(), CString("brush\\x.lvd")) << "handed on to the attached brush";
  EXPECT_EQ(brush.gap2, 49);
  w.SetBrush(nullptr);
  w.DestroyWindow();
}
