// "Frame" as a user drives it: stored indices clamped to their lists, the type "none" and the
// mat size "None" switching their combo boxes off, OK only with something to make, the widths
// from the picture, the light ball, the bordered preview, the Select Color window; and the
// document's Frame command through the dialog: one undo step, the grown image, the layers
// moved, the frame on top.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <ctlkit.h>
#include <dialogscript.h>
#include <hostapi.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <win/commctrl.h>

#include "framedlg.h"
#include "imagedialogs.h"
#include "selcoloursite.h"

namespace {

HWND FdOwner() {
  static HWND owner = dialogscript::MakeOwner("LvFrameDlgTestOwner");
  return owner;
}

void FdWriteBmp(const std::string &path, int w, int h, BYTE grey) {
  int stride = ((w * 3 + 3) / 4) * 4;
  std::vector<BYTE> b(54 + size_t(stride) * h, grey);
  memset(b.data(), 0, 54);
  auto put = [&](size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, DWORD(b.size()));
  put(10, 54);
  put(14, 40);
  put(18, DWORD(w));
  put(22, DWORD(h));
  b[26] = 1;
  b[28] = 24;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Types none, Gilt (styles A, B), Plain (no styles); mats Cream, Grey.
struct FdFolder {
  std::string root;
  FdFolder() {
    char tmpl[] = "/tmp/lvframedlgXXXXXX";
    root = mkdtemp(tmpl);
    std::string dirs = root + "/Frame/Frame/Gilt " + root + "/Frame/Frame/Plain " + root + "/Frame/Mat";
    std::system(("mkdir -p " + dirs).c_str());
    FdWriteBmp(root + "/Frame/Frame/Gilt/A.bmp", 8, 8, 180);
    FdWriteBmp(root + "/Frame/Frame/Gilt/B.bmp", 6, 6, 90);
    FdWriteBmp(root + "/Frame/Mat/Cream.bmp", 5, 3, 230);
    FdWriteBmp(root + "/Frame/Mat/Grey.bmp", 4, 4, 128);
  }
  ~FdFolder() { std::system(("rm -rf " + root).c_str()); }
};

// A packed 24-bit picture w x h of one colour.
// A packed picture w x h of one value: 24 bits, or 8 with a grey palette.
std::vector<BYTE> FdPicture(int w, int h, BYTE value, int bits = 24) {
  int stride = ((w * bits + 31) / 32) * 4, palette = bits == 8 ? 1024 : 0;
  std::vector<BYTE> p(40 + palette + size_t(stride) * h, value);
  auto *bi = reinterpret_cast<BITMAPINFOHEADER *>(p.data());
  memset(bi, 0, 40);
  bi->biSize = 40;
  bi->biWidth = w;
  bi->biHeight = h;
  bi->biPlanes = 1;
  bi->biBitCount = WORD(bits);
  bi->biSizeImage = DWORD(stride * h);
  for (int i = 0; i < palette / 4; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = BYTE(i), p[43 + 4 * i] = 0;
  return p;
}

void FdSettings(std::initializer_list<std::pair<const char *, int>> ints) {
  CWinApp *app = AfxGetApp();
  app->WriteProfileString("Frame", nullptr, nullptr);
  for (auto &kv : ints) app->WriteProfileInt("Frame", kv.first, kv.second);
}

int FdSel(HWND dlg, int id) { return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }
bool FdEnabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

std::string FdText(HWND dlg, int id) {
  char buf[128] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// A new choice in a drop-down list as the keyboard makes it.
void FdChoose(HWND dlg, int id, int steps) {
  SetFocus(GetDlgItem(dlg, id));
  for (int i = 0; i < steps; ++i) LvDriverKeyPress(VK_DOWN);
}

void FdClickTab(HWND dlg, int tab) {
  HWND tabs = GetDlgItem(dlg, 1022);
  RECT r;
  SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(tab), LPARAM(&r));
  MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT *>(&r), 2);
  LvDriverClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

// Every test that writes the "Frame" settings is in this one suite, so they run in one process.
struct FrameDlg : ::testing::Test {
  FdFolder folder;
  void SetUp() override { CtlStart(GetModuleHandleA(nullptr)); }
};

TEST_F(FrameDlg, StoredIndicesAreHeldToTheirLists) {
  struct Case {
    const char *what;
    std::initializer_list<std::pair<const char *, int>> stored;
    std::vector<int> shown;  // type, style, shape, size, mat size, mat style, light
    bool ok;
  } cases[] = {
      {"all beyond their lists",
       {{"FrType", 9}, {"FrStyle", 9}, {"FrShape", 7}, {"FrSize", 5}, {"MtSize", 8}, {"MtStyle", 40}, {"Shadow", 12}},
       {2, -1, 2, 2, 3, 1, 4},
       false},  // "Plain" has no style: nothing to make of the frame
      {"negative", {{"FrType", -3}, {"FrStyle", -2}, {"MtSize", -1}, {"MtStyle", -5}, {"Shadow", -1}},
       {0, -1, -1, -1, 0, -1, 0}, false},  // type none, no mat: nothing at all
      {"a style of its type",
       {{"FrType", 1}, {"FrStyle", 1}, {"FrShape", 1}, {"MtSize", 0}},
       {1, 1, 1, 0, 0, -1, 0},
       true},
  };
  std::vector<BYTE> pic = FdPicture(60, 40, 128);
  for (auto &c : cases) {
    FdSettings(c.stored);
    CFrameDlg dlg(reinterpret_cast<BITMAPINFOHEADER *>(pic.data()), RGB(255, 255, 255), CWnd::FromHandle(FdOwner()),
                  nullptr, folder.root.c_str());
    std::vector<int> shown;
    bool ok = false;
    dialogscript::Script script({[&](HWND h) {
      for (int id : {1001, 1004, 1008, 1019, 1006, 1010, 1013}) shown.push_back(FdSel(h, id));
      ok = FdEnabled(h, IDOK);
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(ok, c.ok) << c.what;
  }
}

TEST_F(FrameDlg, NoneSwitchesTheCombosOffAndWidthsFollowThePicture) {
  FdSettings({{"FrType", 1}, {"FrStyle", 0}, {"FrSize", 2}, {"MtSize", 1}, {"MtStyle", 0}});
  std::vector<BYTE> pic = FdPicture(100, 400, 128);
  CFrameDlg dlg(reinterpret_cast<BITMAPINFOHEADER *>(pic.data()), RGB(255, 255, 255), CWnd::FromHandle(FdOwner()),
                nullptr, folder.root.c_str());
  int frameLarge = -1, matSmall = -1, frameNone = -1, matNone = -1;
  bool styleOff = false, shapeOff = false, matStyleOff = false, okOff = false, matShown = false;
  std::vector<int> noneIdx;
  dialogscript::Script script({
      [&](HWND) {
        frameLarge = dlg.GetFrameWidth();  // 400 / 8
        matSmall = dlg.GetMatWidth();      // 400 / 32
        FdChoose(dlg.m_hWnd, 1001, 0);
        SendDlgItemMessageA(dlg.m_hWnd, 1001, CB_SETCURSEL, 1, 0);
        LvDriverKeyPress(VK_UP);  // to "none"
      },
      [&](HWND h) {
        frameNone = dlg.GetFrameWidth();
        styleOff = !FdEnabled(h, 1004);
        shapeOff = !FdEnabled(h, 1008) && !FdEnabled(h, 1019);
        noneIdx = {dlg.m_frameStyle, dlg.m_frameShape, dlg.m_frameSize};
        FdClickTab(h, 1);
      },
      [&](HWND h) {
        matShown = IsWindowVisible(GetDlgItem(h, 1006)) && !IsWindowVisible(GetDlgItem(h, 1001));
        FdChoose(h, 1006, 0);
        LvDriverKeyPress(VK_UP);  // mat "None"
      },
      [&](HWND h) {
        matNone = dlg.GetMatWidth();
        matStyleOff = !FdEnabled(h, 1010) && dlg.m_matStyle == -1;
        okOff = !FdEnabled(h, IDOK);
        PostMessageA(h, WM_COMMAND, IDOK, 0);  // refused: nothing to make
      },
      [&](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); },
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(frameLarge, 50);
  EXPECT_EQ(matSmall, 12);
  EXPECT_EQ(frameNone, 0);
  EXPECT_TRUE(styleOff);
  EXPECT_TRUE(shapeOff);
  EXPECT_EQ(noneIdx, (std::vector<int>{-1, -1, -1}));
  EXPECT_TRUE(matShown);
  EXPECT_EQ(matNone, 0);
  EXPECT_TRUE(matStyleOff);
  EXPECT_TRUE(okOff);
}

TEST_F(FrameDlg, LightBallAndOkWritesTheSettings) {
  FdSettings({{"FrType", 1}, {"FrStyle", 1}, {"FrSize", 0}, {"MtSize", 2}, {"MtStyle", 1}, {"Shadow", 4}});
  std::vector<BYTE> pic = FdPicture(64, 48, 128);
  CFrameDlg dlg(reinterpret_cast<BITMAPINFOHEADER *>(pic.data()), RGB(255, 255, 255), CWnd::FromHandle(FdOwner()),
                nullptr, folder.root.c_str());
  std::vector<int> ball;
  int lightAfterCentre = -1, lightAfterRim = -1, comboAfterRim = -1;
  bool ballShown = false;
  dialogscript::Script script({
      [&](HWND h) {
        ball = {dlg.m_ball.m_posX, dlg.m_ball.m_posY};  // Center: the middle
        FdClickTab(h, 2);
      },
      [&](HWND h) {
        ballShown = IsWindowVisible(GetDlgItem(h, 1003)) != FALSE;
        POINT p = LvDriverCenter(GetDlgItem(h, 1003));
        LvDriverClick(p.x, p.y);
      },
      [&](HWND h) {
        lightAfterCentre = dlg.m_light;
        RECT r;
        GetWindowRect(GetDlgItem(h, 1003), &r);
        LvDriverClick(r.left + 3 * (r.right - r.left) / 4 + 2, r.top + 3 * (r.bottom - r.top) / 4 + 2);  // lower right
      },
      [&](HWND h) {
        lightAfterRim = dlg.m_light;
        comboAfterRim = FdSel(h, 1013);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(ball, (std::vector<int>{0, 0}));
  EXPECT_TRUE(ballShown);
  EXPECT_EQ(lightAfterCentre, 4);
  EXPECT_EQ(lightAfterRim, 2);  // bottom right on the screen
  EXPECT_EQ(comboAfterRim, 2);
  CWinApp *app = AfxGetApp();
  EXPECT_EQ(int(app->GetProfileInt("Frame", "FrType", 0)), 1);
  EXPECT_EQ(int(app->GetProfileInt("Frame", "FrStyle", 0)), 1);
  EXPECT_EQ(int(app->GetProfileInt("Frame", "MtSize", 0)), 2);
  EXPECT_EQ(int(app->GetProfileInt("Frame", "Shadow", 0)), 2);
  EXPECT_EQ(std::string(app->GetProfileString("Frame", "FrTypeStr", "")), "Gilt");
  EXPECT_EQ(std::string(app->GetProfileString("Frame", "FrStyleStr", "")), "B");
  EXPECT_EQ(std::string(app->GetProfileString("Frame", "MtNameStr", "")), "Grey");
  EXPECT_EQ(std::string(dlg.GetFrameStyleName()), "B");
  EXPECT_EQ(dlg.GetFrameWidth(), 2);  // 64 / 32
  EXPECT_EQ(dlg.GetMatWidth(), 4);    // 64 / 16
}

// The picture scaled into the preview with frame and mat around it, in colour and in grey (8-bit
// previews are composed as grey); the opening's last column, just past the picture, is black
// rather than whatever the buffer held.
TEST_F(FrameDlg, BorderedPreview) {
  FdSettings({{"FrType", 1}, {"FrStyle", 0}, {"FrSize", 1}, {"MtSize", 1}, {"MtStyle", 0}});
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    std::vector<BYTE> pic = FdPicture(90, 60, 77, bits);
    CFrameDlg dlg(reinterpret_cast<BITMAPINFOHEADER *>(pic.data()), RGB(255, 255, 255), CWnd::FromHandle(FdOwner()),
                  nullptr, folder.root.c_str());
    int pf = 0, pm = 0, bw = 0, bh = 0, sw = 0, shownBits = 0;
    std::vector<BYTE> bordered;
    dialogscript::Script script({[&](HWND h) {
      pf = dlg.GetPreviewFrameWidth();
      pm = dlg.GetPreviewMatWidth();
      bw = dlg.PreviewHeader()->biWidth;
      bh = dlg.PreviewHeader()->biHeight;
      shownBits = dlg.PreviewHeader()->biBitCount;
      bordered = dlg.Bordered();
      RECT a;
      GetWindowRect(GetDlgItem(h, 1016), &a);
      sw = (a.right - a.left) - std::max(a.right - a.left, a.bottom - a.top) / 2;
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    }});
    dlg.DoModal();
    ASSERT_GT(pf, 0);
    ASSERT_GT(pm, 0);
    EXPECT_EQ(shownBits, bits);
    int c = pf + pm, pw = bw - 2 * c, ph = bh - 2 * c, bpp = bits / 8;
    EXPECT_EQ(pw, sw);            // the picture fills the width less the margin
    EXPECT_EQ(ph, sw * 60 / 90);  // in its proportions
    int stride = ((bw * bits + 31) / 32) * 4;
    ASSERT_EQ(bordered.size(), size_t(stride) * bh);
    const BYTE *mid = bordered.data() + size_t(c + ph / 2) * stride;
    EXPECT_EQ(mid[(c + 1) * bpp], 77);   // the picture
    EXPECT_EQ(mid[(c + pw) * bpp], 0);   // just past it: cleared
    EXPECT_EQ(mid[(pf + 1) * bpp], 230); // the cream mat (no bevel there)
    EXPECT_NE(mid[(pf / 2) * bpp], 0);   // the frame
  }
}

// The document's Frame command through the dialog, over the frames the program ships (types
// Classic, Metal, Wood; mats Linen, Plain, Stipple): frame 1/32 and mat 1/8 of the larger side.
TEST_F(FrameDlg, DocumentCommandThroughTheDialog) {
  struct Host : CDocHost {
    HWND MainWindow() override { return FdOwner(); }
  } host;
  SetDocHost(&host);
  CImageCommandsHost commands;
  SetDocCommandHost(&commands);
  FdSettings({{"FrType", 1}, {"FrStyle", 0}, {"FrSize", 0}, {"MtSize", 3}, {"MtStyle", 1}});
  CLvex40Doc *doc = new CLvex40Doc;
  ASSERT_EQ(doc->OnCreateImage(2, 64, 48, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, 10, 6, nullptr, true);
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < 6; ++y) memset(acc->GetWriteRow(y), 40, 30);
  }
  CLayer *layer = new CLayer(wa, POINT{5, 4}, FALSE, nullptr, 0);
  wa->Release();
  layer->SetName("a");
  ASSERT_EQ(doc->AddLayer(layer, FALSE), 1);
  layer->Release();  // the document's now
  int steps = doc->Backups().UndoCount(), layers = doc->Layers()->GetLayerCount();
  std::string type, mat;
  dialogscript::Script script({[&](HWND h) {
    type = std::string(FdText(h, 1001));
    mat = std::string(FdText(h, 1010));
    POINT p = LvDriverCenter(GetDlgItem(h, IDOK));
    LvDriverClick(p.x, p.y);
  }});
  doc->OnFrames();
  EXPECT_EQ(type, "Classic");
  EXPECT_EQ(mat, "Plain");
  int f = 64 / 32, m = 64 / 8, grow = f + m;
  EXPECT_EQ(doc->ImageWidth(), 64 + 2 * grow);
  EXPECT_EQ(doc->ImageHeight(), 48 + 2 * grow);
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  EXPECT_EQ(std::string(doc->StepState().name), "Frame");
  ASSERT_EQ(doc->Layers()->GetLayerCount(), layers + 1);
  EXPECT_EQ(layer->Rect().left, 5 + grow);
  EXPECT_EQ(layer->Rect().top, 4 + grow);
  CLayer *frame = doc->Layers()->GetLayerAt(layers);
  EXPECT_EQ(doc->GetActiveLayer(), frame);
  EXPECT_EQ(frame->Rect().right - frame->Rect().left, 64 + 2 * grow);
  // the plain mat (235, tinted white) beside the opening, the dark frame outside it
  ZkWA2000::WA *img = frame->GetImage();
  {
    auto acc = img->GetReadAccess();
    const BYTE *row = acc->GetReadRow(30);
    EXPECT_EQ(row[3 * (f + 1)], 235);
    EXPECT_LT(row[0], 200);
  }
  img->Release();
  // one step back gives the image as it was
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(doc->ImageWidth(), 64);
  EXPECT_EQ(doc->Layers()->GetLayerCount(), layers);
  delete doc;
  SetDocCommandHost(nullptr);
  SetDocHost(nullptr);
}


// With the Select Color window open the dialog takes it over with the mat colour, a colour
// picked in it becomes the mat colour (and tints the preview's mat), activation hands it the
// dialog and its colour, and closing gives it back to the main window.
TEST_F(FrameDlg, SelectColorWindowFollowsTheMatColour) {
  FdSettings({{"FrType", 0}, {"MtSize", 1}, {"MtStyle", 0}});
  SelColourSite colour;
  std::vector<BYTE> pic = FdPicture(90, 60, 77);
  CFrameDlg dlg(reinterpret_cast<BITMAPINFOHEADER *>(pic.data()), RGB(255, 255, 255), CWnd::FromHandle(FdOwner()),
                &colour.site, folder.root.c_str());
  int matBefore = -1, matAfter = -1;
  COLORREF swatch = 0;
  std::vector<std::pair<UINT, LPARAM>> onActivate;
  dialogscript::Script script({[&](HWND h) {
    int pm = dlg.GetPreviewMatWidth(), bw = dlg.PreviewHeader()->biWidth;
    int stride = ((bw * 3 + 3) / 4) * 4, row = pm + 10;
    matBefore = dlg.Bordered()[size_t(row) * stride + 1];  // green of the cream mat (230)
    SendMessageA(h, 1468, 0, LPARAM(RGB(255, 0, 0)));
    matAfter = dlg.Bordered()[size_t(row) * stride + 1];
    swatch = COLORREF(SendDlgItemMessageA(h, 1248, 1025, 0, 0));
    SelColourSite::received.clear();
    SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, 0);
    onActivate = SelColourSite::received;
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(matBefore, 230);
  EXPECT_EQ(matAfter, 0);  // tinted red: no green
  EXPECT_EQ(swatch, RGB(255, 0, 0));
  EXPECT_EQ(dlg.GetMatColor(), RGB(255, 0, 0));
  EXPECT_EQ(onActivate, (std::vector<std::pair<UINT, LPARAM>>{{1466, 1}, {1464, LPARAM(RGB(255, 0, 0))}}));
  std::string white = std::to_string(RGB(255, 255, 255)), back = std::to_string(RGB(1, 2, 3));
  EXPECT_EQ(SelColourSite::calls, (std::vector<std::string>{"open 1 " + white, "close", "show " + back}));
  EXPECT_EQ(SelColourSite::open, 1);  // as open as it was
}
