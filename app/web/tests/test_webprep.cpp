// The preview pane, the GIF/PNG/JPEG preparation dialogs, "Slice Options" with its ".wbs"
// files and the "Slices" preferences page. Saved files are read back by pngcheck, giftext,
// ImageMagick and PIL; ".wbs" files by python3's configparser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dialogscript.h>
#include <fraglib.h>
#include <pixelhelp.h>

#include "webprep.h"
#include "webtest.h"
#include "webwriters.h"

namespace webpreptest {


// A work area of the type, w x h; pixel (x, y from the bottom) gets value(x, y): an index,
// a grey level, or 0x00BBGGRR for colour types.
template <typename F>
ZkWA2000::WA *MakeWA(int type, int w, int h, F value, const PALETTEENTRY *palette = nullptr) {
  char planes[768] = {};
  if (palette)
    for (int i = 0; i < 256; ++i)
      planes[i] = char(palette[i].peRed), planes[256 + i] = char(palette[i].peGreen), planes[512 + i] = char(palette[i].peBlue);
  ZkWA2000::WA *wa = NewWorkArea(type, w, h, palette ? planes : nullptr);
  if (!wa) return nullptr;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  const int bpp = wa->GetBPP();
  for (int y = 0; y < h; ++y) {
    BYTE *row = a->GetWriteRow(y);
    for (int x = 0; x < w; ++x) {
      const DWORD v = value(x, y);
      switch (bpp) {
        case 1: row[x / 8] = BYTE((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
        case 4: row[x / 2] = x % 2 ? BYTE((row[x / 2] & 0xF0) | (v & 15)) : BYTE((row[x / 2] & 0x0F) | (v << 4)); break;
        case 8: row[x] = BYTE(v); break;
        case 16: row[2 * x] = 0x11, row[2 * x + 1] = BYTE(v); break;
        case 24: row[3 * x] = GetBValue(v), row[3 * x + 1] = GetGValue(v), row[3 * x + 2] = GetRValue(v); break;
        case 48:
          for (int c = 0; c < 3; ++c) row[6 * x + 2 * c] = 0x22;
          row[6 * x + 1] = GetBValue(v), row[6 * x + 3] = GetGValue(v), row[6 * x + 5] = GetRValue(v);
          break;
      }
    }
  }
  return wa;
}

struct PaneHost {
  PaneHost() {
    owner = dialogscript::MakeOwner("LvWebPrepOwner");
    ownerWnd.Attach(owner);
  }
  ~PaneHost() {
    for (CPreviewWnd *p : panes) delete p;
    ownerWnd.Detach();
    DestroyWindow(owner);
  }
  CPreviewWnd *Add(int x, int w, int h) {
    CPreviewWnd *p = new CPreviewWnd;
    RECT r{x, 0, x + w, h};
    EXPECT_TRUE(p->Create(r, &ownerWnd, UINT(100 + panes.size())));
    panes.push_back(p);
    return p;
  }
  HWND owner;
  CWnd ownerWnd;
  std::vector<CPreviewWnd *> panes;
};

TEST(WebPrep, SizeTexts) {
  const struct {
    DWORD bytes;
    const char *text;
  } cases[] = {{0, "0 b"}, {1023, "1023 b"}, {1024, " 1 Kb"}, {1536, " 1.5 Kb"}, {1075, " 1.049 Kb"},
               {1048575, " 1023.999 Kb"}, {1048576, " 1 Mb"}, {3 * 1048576 + 1048576 / 4, " 3.25 Mb"}};
  for (const auto &c : cases) EXPECT_STREQ(WebSizeText(c.bytes), c.text) << c.bytes;
}

// F1 on a pane with a help id asks for its pop-up topic; when help cannot start the user is told.
TEST(WebPrep, PaneHelpThatCannotStartSaysSo) {
  PaneHost host;
  CPreviewWnd *pane = host.Add(0, 100, 80);
  pane->m_helpId = 0x81D804D8;
  static std::vector<std::string> boxes;
  boxes.clear();
  LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR, UINT, void *) {
        boxes.push_back(text ? text : "");
        return IDOK;
      },
      nullptr);
  LvClearHelpRequests();
  HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, 100, pane->m_hWnd, 0, {0, 0}};
  EXPECT_TRUE(::SendMessageA(pane->m_hWnd, WM_HELP, 0, LPARAM(&hi)));
  LvSetMessageBoxHandler(nullptr, nullptr);
  ASSERT_EQ(LvGetHelpRequestCount(), 1);
  LVHELPRECORD help{};
  LvGetHelpRequest(0, &help);
  EXPECT_EQ(help.command, UINT(HELP_CONTEXTPOPUP));
  EXPECT_EQ(help.data, ULONG_PTR(0x81D804D8));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Unable to start Help."}));
}

TEST(WebPrep, PaneZoomLimitsColumnsAndCentring) {
  PaneHost host;
  CPreviewWnd *pane = host.Add(0, 100, 80);
  ZkWA2000::WA *wa = MakeWA(16, 300, 200, [](int x, int y) { return RGB(x, y, 7); });
  pane->SetFitMode(FALSE);
  pane->SetImage(wa, TRUE);
  // actual size: 100 x 80 of the image, centred
  EXPECT_EQ(pane->VisibleRect().left, 100);
  EXPECT_EQ(pane->VisibleRect().top, 60);
  EXPECT_EQ(pane->VisibleRect().right - pane->VisibleRect().left, 100);
  // zooming in stops at 32 times
  for (int i = 0; i < 10; ++i) pane->ZoomIn();
  EXPECT_DOUBLE_EQ(pane->Zoom(), 1.0 / 32);
  // at 32 times each image column covers 32 pane columns: entry i = (50 + 3 i) div 100
  const int visibleW = pane->VisibleRect().right - pane->VisibleRect().left;
  EXPECT_EQ(visibleW, 3);
  // 96 pane columns show 3 image columns: entry i = (48 + 3 i) div 96, never past the
  // visible part (the last 16 would give 3)
  EXPECT_EQ(pane->DisplayedRect().right - pane->DisplayedRect().left, 96);
  EXPECT_EQ(pane->ColumnTable()[15], 0);
  EXPECT_EQ(pane->ColumnTable()[16], 1);
  EXPECT_EQ(pane->ColumnTable()[48], 2);
  EXPECT_EQ(pane->ColumnTable()[95], 2);
  // at the right edge of the picture the last pane column shows its last column
  for (int drag = 0; drag < 4; ++drag) {
    SendMessageA(pane->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 40));
    SendMessageA(pane->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 40));
    SendMessageA(pane->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(0, 40));
  }
  EXPECT_EQ(pane->VisibleRect().right, 300);
  POINT last{pane->DisplayedRect().right - 1, 40};
  ClientToScreen(pane->m_hWnd, &last);
  DWORD v = 0;
  ASSERT_TRUE(pane->PickPixel(last, &v));
  EXPECT_EQ(GetRValue(v), 299 & 255);
  // zooming out stops before the picture is narrower or lower than 6 pixels
  for (int i = 0; i < 20; ++i) pane->ZoomOut();
  const RECT d = pane->DisplayedRect();
  EXPECT_GE(d.right - d.left, 6);
  EXPECT_GE(d.bottom - d.top, 6);
  EXPECT_DOUBLE_EQ(pane->Zoom(), 32.0);  // 200 / 32 = 6 rows; one more step would give 3
  // a picture smaller than the pane is centred and shown whole
  pane->ActualSize();
  ZkWA2000::WA *small = MakeWA(16, 20, 10, [](int, int) { return 0u; });
  pane->SetImage(small, TRUE);
  EXPECT_EQ(pane->DisplayedRect().left, 40);
  EXPECT_EQ(pane->DisplayedRect().top, 35);
  EXPECT_EQ(pane->VisibleRect().right, 20);
  // and cannot be panned: a drag leaves the visible part alone
  SendMessageA(pane->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 40));
  SendMessageA(pane->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 30));
  SendMessageA(pane->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  EXPECT_EQ(pane->VisibleRect().left, 0);
  EXPECT_EQ(pane->VisibleRect().top, 0);
  wa->Release();
  small->Release();
}

TEST(WebPrep, LinkedPanningRestoresMarksAndPickPixel) {
  PaneHost host;
  CPreviewWnd *a = host.Add(0, 60, 60), *b = host.Add(70, 60, 60);
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 9, 0};
  ZkWA2000::WA *wa = MakeWA(4, 200, 150, [](int x, int y) { return DWORD((x + y) & 255); }, pal);
  for (CPreviewWnd *p : {a, b}) {
    p->SetFitMode(FALSE);
    p->SetLink(&host.ownerWnd, TRUE);
    p->SetImage(wa, TRUE);
  }
  // marks of an index the top row shows before and after the drag
  POINT corner{0, 0};
  ClientToScreen(a->m_hWnd, &corner);
  DWORD first = 0;
  ASSERT_TRUE(a->PickPixel(corner, &first));
  const int markIndex = int((first + 30) & 255);
  b->SetMarks(TRUE, markIndex, 0, nullptr);
  const RECT before = a->VisibleRect();
  SendMessageA(a->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 30));
  EXPECT_FALSE(b->MarksShown());  // hidden while dragging
  SendMessageA(a->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 25));
  SendMessageA(a->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 25));
  for (CPreviewWnd *p : {a, b}) {
    EXPECT_EQ(p->VisibleRect().left, before.left + 10);
    EXPECT_EQ(p->VisibleRect().top, before.top + 5);
  }
  EXPECT_TRUE(b->MarksShown());
  EXPECT_EQ(b->MarkIndex(), markIndex);
  // the pixel under a point: the index for a paletted picture
  const RECT v = a->VisibleRect();
  POINT p{5, 7};
  ClientToScreen(a->m_hWnd, &p);
  DWORD value = 777;
  ASSERT_TRUE(a->PickPixel(p, &value));
  const int x = v.left + 5, yFromTop = v.top + 7;
  EXPECT_EQ(value, DWORD((x + (150 - 1 - yFromTop)) & 255));
  // a marked index is drawn as marks where the pixels hold it
  int marked = 0;
  for (int c = 0; c < 60; ++c) marked += b->PixelMarked(c, 0) ? 1 : 0;
  EXPECT_GT(marked, 0);
  // the margin of a small picture: 0 and the value untouched
  ZkWA2000::WA *small = MakeWA(16, 10, 10, [](int, int) { return RGB(1, 2, 3); });
  a->SetLink(&host.ownerWnd, FALSE);
  a->SetImage(small, TRUE);
  POINT margin{1, 1};
  ClientToScreen(a->m_hWnd, &margin);
  value = 777;
  EXPECT_FALSE(a->PickPixel(margin, &value));
  EXPECT_EQ(value, 777u);
  POINT centre{30, 30};
  ClientToScreen(a->m_hWnd, &centre);
  ASSERT_TRUE(a->PickPixel(centre, &value));
  EXPECT_EQ(value, DWORD(RGB(1, 2, 3)));
  wa->Release();
  small->Release();
}

TEST(WebPrep, PickPixelPerPixelType) {
  PaneHost host;
  CPreviewWnd *pane = host.Add(0, 40, 40);
  PALETTEENTRY pal[256] = {};
  const struct {
    int type;
    DWORD stored, picked;
  } cases[] = {{1, 1, 1}, {2, 11, 11}, {4, 200, 200}, {8, 77, 77}, {32, 0xAB, 0xAB},
               {16, RGB(10, 20, 30), RGB(10, 20, 30)}, {64, RGB(40, 50, 60), RGB(40, 50, 60)}};
  for (const auto &c : cases) {
    ZkWA2000::WA *wa = MakeWA(c.type, 8, 8, [&](int, int) { return c.stored; }, c.type <= 4 ? pal : nullptr);
    ASSERT_TRUE(wa) << c.type;
    pane->SetImage(wa, TRUE);
    POINT p{20, 20};
    ClientToScreen(pane->m_hWnd, &p);
    DWORD v = 0;
    EXPECT_TRUE(pane->PickPixel(p, &v)) << c.type;
    EXPECT_EQ(v, c.picked) << c.type;
    // a 1-bit picture with marked index -1 has nothing marked by value
    pane->SetMarks(TRUE, -1, 0x123456, nullptr);
    if (c.type == 1) {
      EXPECT_FALSE(pane->PixelMarked(0, 0));
    }
    wa->Release();
  }
}

// The reduced pane marks what the file will make transparent: the selection when it is made
// transparent, the pixels of the transparent colour, and both together when both boxes are on.
TEST(WebPrep, MarksShowTheSelectionAndTheColour) {
  PaneHost host;
  CPreviewWnd *pane = host.Add(0, 40, 40);
  pane->SetFitMode(FALSE);
  // columns 0 to 9 white, 10 to 19 another colour
  ZkWA2000::WA *wa = MakeWA(16, 20, 10, [](int x, int) { return x < 10 ? RGB(255, 255, 255) : RGB(10, 20, 30); });
  ASSERT_TRUE(wa);
  pane->SetImage(wa, TRUE);
  LVRECT left = {0, 0, 5, 10};  // columns 0 to 4, every row
  FRAGMENT *sel = CreateRectFrg(&left, 0);
  ASSERT_TRUE(sel);
  auto marked = [&] {
    std::string m;
    for (int c : {2, 7, 12}) m += pane->PixelMarked(c, 3) ? '1' : '0';
    return m;
  };
  pane->SetMarks(TRUE, -1, COLORREF(-1), sel);  // the selection alone: no colour is transparent
  EXPECT_EQ(marked(), "100");
  pane->SetMarks(TRUE, -1, RGB(10, 20, 30), sel);  // both: the selection and the colour
  EXPECT_EQ(marked(), "101");
  pane->SetMarks(TRUE, -1, RGB(10, 20, 30), nullptr);  // the colour alone
  EXPECT_EQ(marked(), "001");
  pane->SetMarks(FALSE, -1, 0, nullptr);
  EXPECT_EQ(marked(), "000");
  DeleteFragment(sel);
  wa->Release();
}

TEST(WebPrep, DepthLists) {
  auto depths = [](BOOL png, int type) {
    std::vector<int> d;
    for (const auto &e : CPrepGIF::DepthList(png, type)) d.push_back(e.second);
    return d;
  };
  EXPECT_EQ(depths(FALSE, 1), std::vector<int>({1}));
  EXPECT_EQ(depths(TRUE, 2), std::vector<int>({4, 1}));
  EXPECT_EQ(depths(FALSE, 16), std::vector<int>({8, 4, 1}));
  EXPECT_EQ(depths(TRUE, 16), std::vector<int>({24, 8, 4, 1}));
  EXPECT_EQ(depths(TRUE, 64), std::vector<int>({24, 8, 4, 1}));
  EXPECT_EQ(depths(TRUE, 32), std::vector<int>({8, 4, 1}));
}

// Runs a preparation dialog: the steps, then the dialog closed by the last one.
int RunDialog(CDialog &dlg, std::vector<dialogscript::Step> steps) {
  for (auto &s : steps) s = dialogscript::Look(s);  // each step followed by the next idle time
  static HWND owner = dialogscript::MakeOwner("LvWebPrepDialogOwner");
  dlg.m_pParentWnd = CWnd::FromHandle(owner);
  dialogscript::Script script(std::move(steps));
  return int(dlg.DoModal());
}

CString g_savePath;
BOOL FixedSavePath(HWND, LPCSTR, LPCSTR, CString &path) {
  path = g_savePath;
  return !g_savePath.IsEmpty();
}

struct SiteScope {
  SiteScope() {
    LvWebPrepSite s;
    s.savePath = FixedSavePath;
    SetWebPrepSite(s);
  }
  ~SiteScope() { SetWebPrepSite(LvWebPrepSite()); }
};

void Click(HWND dlg, int id) { SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id))); }
void SelectDepth(HWND dlg, int index) {
  SendDlgItemMessageA(dlg, 1252, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1252, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1252)));
}
std::string Text(HWND dlg, int id) {
  char b[256] = "";
  GetDlgItemTextA(dlg, id, b, sizeof b);
  return b;
}

TEST(WebPrep, GifAndPngSavedFilesReadByOtherTools) {
  webtest::TempFolder tmp;
  SiteScope site;
  // four colours in blocks, so the web palette keeps them apart
  ZkWA2000::WA *wa = MakeWA(16, 40, 30, [](int x, int y) {
    static const COLORREF c[4] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255)};
    return c[(x / 10 + y / 10) % 4];
  });
  // GIF, 8 bits with the web palette
  g_savePath = (tmp / "out.gif").c_str();
  {
    CPrepGIF dlg(472);
    dlg.SetImage(wa);
    RunDialog(dlg, {[](HWND d) {
                      EXPECT_EQ(Text(d, 1238), " 3.515 Kb");  // 120 bytes a row x 30
                      EXPECT_EQ(SendDlgItemMessageA(d, 1252, CB_GETCOUNT, 0, 0), 3);
                      Click(d, IDOK);
                    },
                    [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  }
  std::string out;
  EXPECT_EQ(webtest::Run("giftext " + tmp / "out.gif" + " 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Width = 40, Height = 30"), std::string::npos) << out;
  EXPECT_EQ(webtest::Run("identify -format '%w %h %k' " + tmp / "out.gif", &out), 0);
  EXPECT_EQ(out, "40 30 4");
  // PNG, 24 bits, interlaced
  g_savePath = (tmp / "out.png").c_str();
  {
    CPrepGIF dlg(474);
    dlg.SetImage(wa);
    RunDialog(dlg, {[](HWND d) {
                      EXPECT_EQ(SendDlgItemMessageA(d, 1252, CB_GETCOUNT, 0, 0), 4);
                      SelectDepth(d, 0);
                      CheckDlgButton(d, 1254, BST_UNCHECKED);
                      Click(d, 1254);
                      CheckDlgButton(d, 1257, BST_CHECKED);
                      Click(d, 1257);
                      Click(d, IDOK);
                    },
                    [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  }
  EXPECT_EQ(webtest::Run("pngcheck -v " + tmp / "out.png", &out), 0) << out;
  EXPECT_NE(out.find("40 x 30 image, 24-bit RGB, interlaced"), std::string::npos) << out;
  EXPECT_EQ(out.find("tRNS"), std::string::npos) << out;
  // the settings went to "INTERNET_PNG" as the dialog went away
  EXPECT_EQ(GetPrivateProfileIntA("INTERNET_PNG", "Interlace", 0, WebSettingsPath()), 1u);
  EXPECT_EQ(GetPrivateProfileIntA("INTERNET_PNG", "ColorDepth", 9, WebSettingsPath()), 0u);
  wa->Release();
}

// The size shown for a GIF is the GIF's, also where the program's folder takes no file.
LPCSTR LockedProgramFolder() { return "/nonexistent-lumivex-folder/"; }
TEST(WebPrep, GifEstimateIsTheFilesSizeWhateverTheProgramFolder) {
  webtest::TempFolder tmp;
  SiteScope site;
  LvWebPrepSite s = WebPrepSite();
  s.programFolder = LockedProgramFolder;
  SetWebPrepSite(s);
  ZkWA2000::WA *wa = MakeWA(16, 40, 30, [](int x, int y) { return RGB(x * 6, y * 8, 100); });
  g_savePath = (tmp / "estimated.gif").c_str();
  std::string shown;
  CPrepGIF dlg(472);
  dlg.SetImage(wa);
  RunDialog(dlg, {[&](HWND d) {
                    CheckDlgButton(d, 1254, BST_UNCHECKED);
                    Click(d, 1254);
                    SelectDepth(d, 1);
                    shown = Text(d, 1239);
                    Click(d, IDOK);
                  },
                  [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  const std::string file = webtest::ReadFile((tmp / "estimated.gif").c_str());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(shown, WebSizeText(DWORD(file.size())).str());
  EXPECT_NE(shown, WebSizeText(20 * 30).str());  // the 4-bit picture's bytes, the fallback
  wa->Release();
}

// An image that already has the depth chosen is not reduced: its compressed size is its own
// from the start; an image the preview reduces shows the estimate.
TEST(WebPrep, CompressedSizeShownWhetherOrNotThePreviewReduces) {
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  const struct {
    int type;  // 1, 2 and 4 paletted of 1, 4 and 8 bits, 8 grey; 32 16-bit grey, 16 RGB
    bool estimated;
  } cases[] = {{1, false}, {2, false}, {4, false}, {8, false}, {32, true}, {16, true}};
  for (const auto &c : cases) {
    ZkWA2000::WA *wa = MakeWA(c.type, 160, 120, [](int x, int y) { return DWORD(x * 7 + y) & 255; },
                              c.type <= 4 ? pal : nullptr);
    ASSERT_TRUE(wa) << c.type;
    for (UINT templ : {472u, 474u}) {
      if (templ == 474 && c.type == 16) continue;  // true colour PNG: nothing to reduce
      webtest::TempFolder tmp;                     // the first depth of the list
      std::string uncompressed, compressed;
      CPrepGIF dlg(templ);
      dlg.SetImage(wa);
      RunDialog(dlg, {[&](HWND d) {
                      uncompressed = Text(d, 1238);
                      compressed = Text(d, 1239);
                      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                    }});
      const std::string own = WebSizeText(DWORD(wa->GetBPLine()) * DWORD(wa->GetH())).str();
      EXPECT_EQ(uncompressed, own) << c.type << " " << templ;
      if (c.estimated) {
        EXPECT_EQ(compressed, WebSizeText(dlg.m_estimate).str()) << c.type << " " << templ;
        EXPECT_NE(compressed, own) << c.type << " " << templ;
      } else {
        EXPECT_EQ(compressed, own) << c.type << " " << templ;
      }
    }
    wa->Release();
  }
}

// The colour of the transparent-colour swatch as the dialog paints it.
COLORREF SwatchColour(HWND dlg) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ old = SelectObject(mem, bm);
  DRAWITEMSTRUCT di = {};
  di.CtlType = ODT_BUTTON;
  di.CtlID = 1256;
  di.itemAction = ODA_DRAWENTIRE;
  di.hwndItem = GetDlgItem(dlg, 1256);
  di.hDC = mem;
  di.rcItem = {0, 0, 20, 20};
  SendMessageA(dlg, WM_DRAWITEM, 1256, LPARAM(&di));
  const COLORREF c = GetPixel(mem, 10, 10);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return c;
}

// Opened again, the dialog has only the transparent index of its settings: the swatch shows the
// colour the saved file makes transparent (read by PIL), that index's colour in a paletted image.
TEST(WebPrep, SwatchShowsTheColourTheSavedFileMakesTransparent) {
  SiteScope site;
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 16; ++i) pal[i] = PALETTEENTRY{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 5), 0};
  ZkWA2000::WA *halves = MakeWA(16, 32, 16, [](int x, int) { return x < 16 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
  ZkWA2000::WA *grey = MakeWA(8, 32, 16, [](int x, int y) { return DWORD(x + 32 * y) & 255; });
  ZkWA2000::WA *grey16 = MakeWA(32, 32, 16, [](int x, int y) { return DWORD(x + 32 * y) & 255; });
  ZkWA2000::WA *sixteen = MakeWA(2, 32, 16, [](int x, int) { return DWORD(x % 16); }, pal);
  ASSERT_TRUE(halves && grey && grey16 && sixteen);
  const struct {
    const char *name;
    UINT templ;
    ZkWA2000::WA *wa;
    int depthIndex, index;
    COLORREF swatch;
    int thenDepthIndex = -1;  // the depth chosen in the dialog before the swatch is read
  } cases[] = {
      {"photo at 4 bits, standard palette", 472, halves, 1, 0, RGB(0, 0, 0)},
      {"grey at 8 bits", 474, grey, 0, 43, RGB(43, 43, 43)},
      {"16-bit grey at 8 bits", 472, grey16, 0, 200, RGB(200, 200, 200)},
      {"16 colours at 4 bits", 472, sixteen, 0, 5, RGB(80, 175, 25)},
      {"photo in true colour: its own colour", 474, halves, 0, 0, RGB(0, 0, 255)},
      // the index stays while the palette changes under it
      {"photo at 4 bits, then 1 bit", 472, halves, 1, 1, RGB(255, 255, 255), 2},
      {"16 colours at 4 bits, then 1 bit", 474, sixteen, 0, 1, RGB(255, 255, 255), 1},
  };
  for (const auto &c : cases) {
    webtest::TempFolder tmp;
    const char *section = c.templ == 472 ? "INTERNET_GIF" : "INTERNET_PNG";
    tmp.Set(section, "ColorDepth", c.depthIndex);
    tmp.Set(section, "Dither", 0);
    tmp.Set(section, "ColorTrans", c.index);
    const std::string file = tmp / (c.templ == 472 ? "out.gif" : "out.png");
    g_savePath = file.c_str();
    COLORREF swatch = CLR_INVALID;
    CPrepGIF dlg(c.templ);
    dlg.SetImage(c.wa);
    RunDialog(dlg, {[&](HWND d) {
                      if (c.thenDepthIndex >= 0) SelectDepth(d, c.thenDepthIndex);
                      swatch = SwatchColour(d);
                      Click(d, IDOK);
                    },
                    [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(swatch, c.swatch) << c.name << " " << section;
    const std::string py =
        "from PIL import Image\n"
        "im = Image.open('" + file + "')\n"
        "t = im.info.get('transparency')\n"
        "if im.mode == 'L':\n"
        "  t = (t, t, t)\n"
        "elif im.mode == 'P':\n"
        "  if isinstance(t, bytes): t = t.index(0)\n"
        "  t = tuple(im.getpalette()[3 * t:3 * t + 3])\n"
        "print(*t)\n";
    webtest::WriteFile(tmp / "check.py", py);
    std::string out;
    EXPECT_EQ(webtest::Run("/usr/bin/python3 " + tmp / "check.py" + " 2>&1", &out), 0) << out;
    char expect[32];
    snprintf(expect, sizeof expect, "%d %d %d\n", GetRValue(swatch), GetGValue(swatch), GetBValue(swatch));
    EXPECT_EQ(out, expect) << c.name << " " << section;
  }
  halves->Release();
  grey->Release();
  grey16->Release();
  sixteen->Release();
}

TEST(WebPrep, SelectionTransparentKeepsEveryOtherColour) {
  webtest::TempFolder tmp;
  SiteScope site;
  // 4-bit pictures without a transparent colour: the selection's index is one no pixel outside
  // it uses (first picture: indices 0 and 1 only inside), or, when all sixteen are used
  // outside, a colour merged into its nearest neighbour; never a visible colour, never 16
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 16; ++i) pal[i] = PALETTEENTRY{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 5), 0};
  LVRECT r{0, 0, 4, 16};
  FRAGMENT *sel = CreateRectFrg(&r, FALSE);
  for (int picture = 0; picture < 2; ++picture) {
    ZkWA2000::WA *wa = picture == 0 ? MakeWA(2, 32, 16, [](int x, int) { return DWORD(x / 2); }, pal)
                                    : MakeWA(2, 32, 16, [](int x, int) { return DWORD(x % 16); }, pal);
    for (UINT templ : {472u, 474u}) {
      const std::string name = std::string("sel") + std::to_string(picture) + (templ == 472 ? ".gif" : ".png");
      g_savePath = (tmp / name).c_str();
      CPrepGIF dlg(templ);
      dlg.SetImage(wa);
      dlg.m_selection = sel;
      RunDialog(dlg, {[](HWND d) {
                        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1165)));
                        CheckDlgButton(d, 1254, BST_UNCHECKED);
                        Click(d, 1254);
                        CheckDlgButton(d, 1165, BST_CHECKED);
                        Click(d, 1165);
                        Click(d, IDOK);
                      },
                      [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
      // PIL: inside transparent, outside never; colours kept (but the merged one)
      std::string out;
      const std::string py =
          "from PIL import Image\n"
          "im = Image.open('" + tmp / name + "')\n"
          "t = im.info.get('transparency')\n"
          "px = im.load(); pal = im.getpalette()\n"
          "hidden = changed = 0\n"
          "for y in range(16):\n"
          "  for x in range(32):\n"
          "    i = px[x, y]\n"
          "    if x < 4:\n"
          "      hidden += i != t\n"
          "    else:\n"
          "      j = x // 2 if " + std::to_string(picture) + " == 0 else x % 16\n"
          "      hidden += i == t\n"
          "      changed += tuple(pal[3 * i:3 * i + 3]) != (j * 16, 255 - j * 16, j * 5)\n"
          "print(im.mode, isinstance(t, int) and 0 <= t < 16, hidden, changed)\n";
      webtest::WriteFile(tmp / "check.py", py);
      EXPECT_EQ(webtest::Run("/usr/bin/python3 " + tmp / "check.py" + " 2>&1", &out), 0) << out;
      // the second picture loses one colour (its 16 pixels outside go to the nearest)
      EXPECT_EQ(out, picture == 0 ? "P True 0 0\n" : "P True 0 16\n") << name;
    }
    wa->Release();
  }
  DeleteFragment(sel);
}

TEST(WebPrep, EyedropperStoresIndexAndColourAndSliceModeLeavesSettings) {
  webtest::TempFolder tmp;
  SiteScope site;
  tmp.Set("INTERNET_GIF", "ColorDepth", 99);
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), 40, BYTE(255 - i), 0};
  ZkWA2000::WA *wa = MakeWA(4, 50, 50, [](int x, int) { return DWORD(x); }, pal);
  const std::string before = webtest::ReadFile(WebSettingsPath());
  {
    CPrepGIF dlg(472);
    dlg.m_sliceMode = TRUE;
    dlg.SetImage(wa);
    RunDialog(dlg, {[&](HWND d) {
                      EXPECT_EQ(Text(d, IDOK), "&OK");
                      EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1235)));
                      // the eyedropper over the reduced pane's pixel
                      CPreviewWnd *pane = dlg.m_reducedPane;
                      Click(d, 1255);
                      // the eyedropper cursor: its hot spot at the tip, low on the left
                      DWORD px[32 * 32];
                      int cx = 0, cy = 0, hx = -1, hy = -1;
                      ASSERT_TRUE(LvGetCursorImage(GetCursor(), px, 32 * 32, &cx, &cy, &hx, &hy));
                      EXPECT_EQ(hx, 1);
                      EXPECT_EQ(hy, 30);
                      EXPECT_EQ(px[30 * 32 + 1], 0xFF000000u);
                      EXPECT_EQ(px[0] >> 24, 0u);
                      // the buttons' pictures: the dropper and the zoom-in magnifier's "+"
                      EXPECT_NE(webtest::ButtonIconPixel(d, 1255, 15, 17), RGB(192, 192, 192));
                      EXPECT_EQ(webtest::ButtonIconPixel(d, 1242, 13, 13), RGB(0, 0, 0));
                      EXPECT_EQ(webtest::ButtonIconPixel(d, 1242, 1, 1), RGB(192, 192, 192));
                      EXPECT_NE(webtest::ButtonIconPixel(d, 1243, 13, 11), RGB(0, 0, 0)) << "zoom out has no upright";
                      POINT p{pane->DisplayedRect().left + 3, pane->DisplayedRect().top + 3};
                      DWORD expect = 0;
                      POINT s = p;
                      ClientToScreen(pane->m_hWnd, &s);
                      ASSERT_TRUE(pane->PickPixel(s, &expect));
                      POINT c = s;
                      ScreenToClient(d, &c);
                      SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
                      EXPECT_EQ(dlg.m_transparentIndex, int(expect));
                      const PALETTEENTRY &e = pal[expect];
                      EXPECT_EQ(dlg.m_transparentColor, RGB(e.peRed, e.peGreen, e.peBlue));
                      Click(d, IDOK);
                    }});
  }
  EXPECT_EQ(webtest::ReadFile(WebSettingsPath()), before);
  // outside it, a "ColorDepth" beyond the list selects the last entry and is written back
  {
    CPrepGIF dlg(472);
    dlg.SetImage(wa);
    RunDialog(dlg, {[](HWND d) {
                      EXPECT_EQ(SendDlgItemMessageA(d, 1252, CB_GETCURSEL, 0, 0), 2);
                      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                    }});
  }
  EXPECT_EQ(GetPrivateProfileIntA("INTERNET_GIF", "ColorDepth", 9, WebSettingsPath()), 2u);
  wa->Release();
}

// Prepare JPEG (template 467), GIF (472) or PNG (474) over the work area.
std::unique_ptr<CDialog> PrepDialog(UINT templ, ZkWA2000::WA *wa) {
  if (templ == 467) {
    auto *j = new CPrepJPEG;
    j->SetImage(wa);
    return std::unique_ptr<CDialog>(j);
  }
  auto *g = new CPrepGIF(templ);
  g->SetImage(wa);
  return std::unique_ptr<CDialog>(g);
}

// The panes lie above the frames they fill: a pane under its frame is clipped away whole.
TEST(WebPrep, PanesLieAboveTheirFrames) {
  ZkWA2000::WA *wa = MakeWA(16, 8, 8, [](int x, int) { return RGB(x * 30, 0, 0); });
  for (UINT templ : {467u, 472u, 474u}) {
    std::unique_ptr<CDialog> dlg = PrepDialog(templ, wa);
    RunDialog(*dlg, {[templ](HWND d) {
                       for (int frame : {1240, 1241}) {
                         RECT r;
                         GetWindowRect(GetDlgItem(d, frame), &r);
                         POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                         ScreenToClient(d, &middle);
                         EXPECT_EQ(GetDlgCtrlID(ChildWindowFromPoint(d, middle)), frame == 1240 ? 100 : 101)
                             << templ << " frame " << frame;
                       }
                       PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                     }});
  }
  wa->Release();
}

// A file that cannot be created is the framework's file error; a write that fails on the way
// (a device that takes no data) the dialog's "File write Error!".
TEST(WebPrep, WriteFailuresAreReported) {
  webtest::TempFolder tmp;
  SiteScope site;
  ZkWA2000::WA *wa = MakeWA(16, 8, 8, [](int x, int) { return RGB(x * 30, 0, 0); });
  const std::string missing = tmp / "no/such/folder/x.img";
  const struct Case {
    const char *path;
    std::string last;
  } cases[] = {
      {missing.c_str(), missing + " contains an incorrect path."},
      {"/dev/full", "File write Error!"},
  };
  for (const Case &c : cases) {
    for (UINT templ : {467u, 472u, 474u}) {
      g_savePath = c.path;
      std::unique_ptr<CDialog> dlg = PrepDialog(templ, wa);
      LvClearMessageBoxes();
      RunDialog(*dlg, {[](HWND d) { Click(d, IDOK); }, [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
      LVMSGBOXRECORD box{};
      const int n = LvGetMessageBoxCount();
      ASSERT_GE(n, 1) << templ << " " << c.path;
      ASSERT_TRUE(LvGetMessageBox(n - 1, &box));
      EXPECT_EQ(std::string(box.text), c.last) << templ;
    }
  }
  wa->Release();
}

TEST(WebPrep, JpegPreviewAndSettings) {
  webtest::TempFolder tmp;
  SiteScope site;
  // a 16-bit grey picture compresses as grey and decodes into 8-bit grey
  ZkWA2000::WA *grey = MakeWA(32, 64, 48, [](int x, int y) { return DWORD((x * 4 + y) & 255); });
  ZkWA2000::WA *decoded = NewWorkArea(8, 64, 48, nullptr);
  const DWORD n = CPrepJPEG::CompressAndDecode(grey, decoded, 90, 0, 0);
  EXPECT_GT(n, 100u);
  {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = decoded->GetReadAccess();
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) worst = std::max(worst, std::abs(int(a->GetReadRow(y)[x]) - ((x * 4 + y) & 255)));
    EXPECT_LT(worst, 24);  // the rows come back in their places
  }
  decoded->Release();
  // a 48-bit picture: a 24-bit decoded image; the settings written by "Save As" even when the
  // file dialog is cancelled
  ZkWA2000::WA *deep = MakeWA(64, 30, 20, [](int x, int y) { return RGB(x * 8, y * 12, 100); });
  g_savePath = "";
  {
    CPrepJPEG dlg;
    EXPECT_EQ(dlg.m_quality, 70);
    dlg.SetImage(deep);
    ASSERT_TRUE(dlg.m_decoded);
    EXPECT_EQ(dlg.m_decoded->GetType(), 16);
    RunDialog(dlg, {[&](HWND d) {
                      EXPECT_EQ(Text(d, 1248), "70");
                      SetDlgItemTextA(d, 1248, "35");
                      EXPECT_EQ(SendDlgItemMessageA(d, 1247, TBM_GETPOS, 0, 0), 35);
                      const DWORD at35 = dlg.m_compressed;
                      // "Preview" alone does not recompute
                      CheckDlgButton(d, 1246, BST_UNCHECKED);
                      Click(d, 1246);
                      SetDlgItemTextA(d, 1248, "95");
                      EXPECT_EQ(dlg.m_compressed, at35);
                      Click(d, IDOK);
                    },
                    [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  }
  EXPECT_EQ(GetPrivateProfileIntA("INTERNET", "JPGQUALITY", 0, WebSettingsPath()), 95u);
  // saved with the chosen quality, read back by ImageMagick
  g_savePath = (tmp / "out.jpg").c_str();
  {
    CPrepJPEG dlg;
    dlg.SetImage(deep);
    RunDialog(dlg, {[](HWND d) { Click(d, IDOK); }, [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  }
  std::string out;
  EXPECT_EQ(webtest::Run("identify -format '%w %h %m %Q' " + tmp / "out.jpg", &out), 0);
  EXPECT_EQ(out, "30 20 JPEG 95");
  grey->Release();
  deep->Release();
}

// ---- "Slice Options" -------------------------------------------------------------------------------

TEST(WebPrep, SliceOptionsExamplesWbsRoundTripAndBadValues) {
  webtest::TempFolder tmp;
  ASSERT_TRUE(LoadLibraryA("ctlkit"));  // the colour box
  LvUiSite ui;
  ui.backColor = [] { return COLORREF(RGB(10, 20, 30)); };
  ui.foreColor = [] { return COLORREF(RGB(200, 100, 50)); };
  SetUiSite(ui);
  const std::string wbs = tmp / "my.wbs", bad = tmp / "bad.wbs";
  webtest::WriteFile(bad, "[save_for_web]\nfnaming1=99\nsnaming2=-4\nbk_color=9\nfnaming9=7\n");
  {
    CSaveForWebDlg dlg;
    RunDialog(dlg, {[&](HWND d) {
                      HWND files = dlg.m_files.m_hWnd, names = dlg.m_names.m_hWnd, back = dlg.m_background.m_hWnd;
                      EXPECT_EQ(Text(files, 1329), "_01.gif");
                      EXPECT_EQ(Text(names, 1343), "MyDoc_01");
                      EXPECT_EQ(Text(files, 1331), "images");
                      SendDlgItemMessageA(files, 1188, CB_SETCURSEL, 1, 0);
                      SendMessageA(files, WM_COMMAND, MAKEWPARAM(1188, CBN_SELCHANGE), LPARAM(GetDlgItem(files, 1188)));
                      EXPECT_EQ(Text(files, 1329), "_01.GIF");
                      // choosing "Black" in the colour list makes black the page colour
                      SendDlgItemMessageA(back, 1180, CB_SETCURSEL, 6, 0);
                      SendMessageA(back, WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(GetDlgItem(back, 1180)));
                      EXPECT_EQ(dlg.m_background.m_colorKind, 4);
                      EXPECT_EQ(dlg.m_background.m_color, 0u);
                      SendDlgItemMessageA(back, 1180, CB_SETCURSEL, 3, 0);  // "Foreground"
                      SendMessageA(back, WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(GetDlgItem(back, 1180)));
                      EXPECT_EQ(dlg.m_background.m_color, COLORREF(RGB(200, 100, 50)));
                      EXPECT_EQ(SendDlgItemMessageA(back, 1336, WM_USER + 1, 0, 0), LRESULT(RGB(200, 100, 50)));
                      EXPECT_TRUE(dlg.SaveWebSettings(wbs.c_str()));
                      // bad values: the last item, "Custom", the colour kept
                      EXPECT_TRUE(dlg.LoadWebSettings(bad.c_str()));
                      EXPECT_EQ(SendDlgItemMessageA(files, 1180, CB_GETCURSEL, 0, 0),
                                SendDlgItemMessageA(files, 1180, CB_GETCOUNT, 0, 0) - 1);
                      EXPECT_EQ(SendDlgItemMessageA(files, 1188, CB_GETCURSEL, 0, 0), 1);
                      EXPECT_EQ(SendDlgItemMessageA(back, 1180, CB_GETCURSEL, 0, 0), 8);
                      EXPECT_EQ(dlg.m_background.m_color, COLORREF(RGB(200, 100, 50)));
                      EXPECT_EQ(Text(files, 1331), "images\\");  // kept from before
                      EXPECT_FALSE(dlg.LoadWebSettings((tmp / "missing.wbs").c_str()));
                      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                    }});
  }
  // Cancel saved nothing; the ".wbs" file holds exactly the keys, in decimal
  char folder[64] = "none";
  GetPrivateProfileStringA("save_for_web", "folder", "none", folder, sizeof folder, WebSettingsPath());
  EXPECT_STREQ(folder, "none");
  std::string out;
  const std::string py =
      "import configparser\n"
      "c = configparser.RawConfigParser(); c.optionxform = str\n"
      "c.read('" + wbs + "')\n"
      "s = c['save_for_web']\n"
      "print(sorted(c.sections()), len(s), s['fnaming1'], s['fnaming2'], s['fnaming9'], s['snaming1'], s['folder'],\n"
      "      s['bk_color'], s['bk_rgb'], s['copyBkImage'], repr(s['bk_image']))\n";
  webtest::WriteFile(tmp / "wbs.py", py);
  EXPECT_EQ(webtest::Run("/usr/bin/python3 " + tmp / "wbs.py" + " 2>&1", &out), 0) << out;
  EXPECT_EQ(out, "['save_for_web'] 20 12 3 1 1 images\\ 2 3302600 0 ''\n");
  // OK stores the proposed folder with its trailing backslash
  {
    CSaveForWebDlg dlg;
    RunDialog(dlg, {[](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }});
  }
  GetPrivateProfileStringA("save_for_web", "folder", "none", folder, sizeof folder, WebSettingsPath());
  EXPECT_STREQ(folder, "images\\");
  SetUiSite(LvUiSite());
}

// ---- the "Slices" page ---------------------------------------------------------------------------

int g_redraws = 0;

TEST(WebPrep, SlicesPageShowsAtOnceAndCancelRestores) {
  webtest::TempFolder tmp;
  ASSERT_TRUE(LoadLibraryA("ctlkit"));
  LvWebPrepSite s;
  s.redrawAllImages = [] { ++g_redraws; };
  SetWebPrepSite(s);
  tmp.Set("Slice", "color", 0x123456);
  tmp.Set("Slice", "style", 5);
  ApplySliceDisplayOptions(nullptr, TRUE);
  HWND owner = dialogscript::MakeOwner("LvWebPrepSheetOwner");
  {
    CSlicesPage page;
    page.m_schemes = {{"Light Blue", RGB(38, 132, 251)}, {"Black", 0}};
    CPropertySheet sheet("Preferences", CWnd::FromHandle(owner));
    sheet.AddPage(&page);
    dialogscript::Script script({[&](HWND) {
      HWND p = page.m_hWnd;
      // a colour of no scheme: "Custom" and the colour in the box; style 5 shows "Lines"
      EXPECT_EQ(SendDlgItemMessageA(p, 1345, CB_GETCURSEL, 0, 0), 0);
      EXPECT_EQ(SendDlgItemMessageA(p, 1347, WM_USER + 1, 0, 0), 0x123456);
      EXPECT_EQ(SendDlgItemMessageA(p, 1346, CB_GETCURSEL, 0, 0), 0);
      // a scheme shows at once
      g_redraws = 0;
      SendDlgItemMessageA(p, 1345, CB_SETCURSEL, 3, 0);
      SendMessageA(p, WM_COMMAND, MAKEWPARAM(1345, CBN_SELCHANGE), LPARAM(GetDlgItem(p, 1345)));
      EXPECT_EQ(SliceDisplay().color, 0u);
      EXPECT_EQ(GetPrivateProfileIntA("Slice", "color", 7, WebSettingsPath()), 0u);  // what the overlay reads
      EXPECT_GT(g_redraws, 0);
      CheckDlgButton(p, 1344, BST_UNCHECKED);
      SendMessageA(p, WM_COMMAND, MAKEWPARAM(1344, BN_CLICKED), LPARAM(GetDlgItem(p, 1344)));
      EXPECT_EQ(SliceDisplay().showNumbers, 0);
      PostMessageA(GetParent(p), WM_COMMAND, IDCANCEL, 0);
    }});
    sheet.DoModal();
  }
  // Cancel: the stored values are back on every image
  EXPECT_EQ(SliceDisplay().color, 0x123456u);
  EXPECT_EQ(SliceDisplay().showNumbers, 1);
  EXPECT_EQ(SliceDisplay().style, 5);
  EXPECT_EQ(GetPrivateProfileIntA("Slice", "color", 7, WebSettingsPath()), 0x123456u);
  DestroyWindow(owner);
  SetWebPrepSite(LvWebPrepSite());
}

}  // namespace webpreptest
