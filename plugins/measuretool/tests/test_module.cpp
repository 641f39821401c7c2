// The Measure tool through the test host: its registration and settings, its tool window
// driven with the input driver, points placed with clicks in an image view whose messages
// go down the host's hook chain, results read from the panes, the clipboard and the log.
#include <gtest/gtest.h>
#include <hostapi.h>

#include <dlgscript.h>

#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "areaelements.h"
#include "measure.h"
#include "measurecore.h"
#include "pyrun.h"
#include "testhost.h"

using ZkWA2000::WA;

// what the module gives its area elements: its handle, the wand cursor, the hook-object table
HMODULE g_module = nullptr;
HCURSOR g_wandCursor = nullptr;
std::vector<void *> g_hookObjects;
DWORD RegisterHookObject(void *object) {
  g_hookObjects.push_back(object);
  return DWORD(g_hookObjects.size());
}
void *HookObject(DWORD id) { return id && id <= g_hookObjects.size() ? g_hookObjects[id - 1] : nullptr; }
void UnregisterHookObject(DWORD id) {
  if (id && id <= g_hookObjects.size()) g_hookObjects[id - 1] = nullptr;
}

namespace {

LVSITE *g_site = nullptr;
std::vector<RECT> g_invalidated;  // the regions the tool asked the view to repaint
FRAGMENT *g_selection = nullptr;  // the view's selection
int g_paint[2] = {4, 0};          // the view's selection painting record: state, inversion

LRESULT CALLBACK ViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_site && g_site->priv && m != WM_NCCREATE && m != WM_CREATE) {
    MSG msg = {};
    msg.hwnd = w, msg.message = m, msg.wParam = wp, msg.lParam = lp;
    int result = 0;
    if (LVIsSomethingInterest(g_site, &msg, 4, &result)) return result;
  }
  if (m == 0x4F0) {
    SetRectRgn(reinterpret_cast<HRGN>(wp), 0, 0, 0, 0);
    return 1;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// the image view at the bottom of the chain: paints its picture (grey), answers the query
int ViewHook(LVSITE *, MSG *m, DWORD, int *value) {
  if (*value != 4) return 2;
  if (m->message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m->hwnd, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(m->hwnd, &ps);
    *value = 0;
    return 1;
  }
  if (m->message == 0x4F0) {
    SetRectRgn(reinterpret_cast<HRGN>(m->wParam), 0, 0, 0, 0);
    *value = 1;
    return 1;
  }
  return 2;
}

void EInvalidateRgn(LVHOSTINTERFACE *, HWND w, INT_PTR region) {
  RECT r;
  GetRgnBox(reinterpret_cast<HRGN>(region), &r);
  g_invalidated.push_back(r);
  InvalidateRgn(w, reinterpret_cast<HRGN>(region), FALSE);
}
int *EPaint(LVHOSTINTERFACE *, HWND, int) { return g_paint; }
FRAGMENT *EGetFrg(LVHOSTINTERFACE *, HWND, int flag, int) {
  if (flag || !g_selection) return nullptr;
  ShareFragment(g_selection);
  return g_selection;
}
void ESetFrg(LVHOSTINTERFACE *, HWND, FRAGMENT *f, int) {
  if (f) ShareFragment(f);
  DeleteFragment(g_selection);
  g_selection = f;
}
void EFreeFrg(LVHOSTINTERFACE *, HWND, int, int) {
  DeleteFragment(g_selection);
  g_selection = nullptr;
}
int FFileName(LVHOSTINTERFACE *, void *, char *b, int n) { return snprintf(b, size_t(n), "%s", "shot.tif"); }

std::vector<int> g_unregistered;  // status-bar sources given back
int DUnregister(LVHOSTINTERFACE *, int source) {
  g_unregistered.push_back(source);
  return 1;
}

std::vector<std::pair<std::string, std::string>> g_boxes;
int g_boxAnswer = IDYES;
int BoxHandler(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_boxes.emplace_back(text ? text : "", caption ? caption : "");
  return g_boxAnswer;
}

WA *Grey(int w, int h, int xres = 0, int yres = 0) {
  WA *wa = NewWA(8, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.GetAccessToRow(y)[x] = BYTE(x + y);
  wa->SetXRes(xres);
  wa->SetYRes(yres);
  return wa;
}

std::string Text(HWND w) {
  char b[512] = "";
  GetWindowTextA(w, b, sizeof b);
  return b;
}

struct MeasureTool : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  HWND view = nullptr;
  WA *image = nullptr;
  LVTOOLINSTANCE *area = nullptr, *tool = nullptr;  // the area tool holding the tool window, the Measure tool
  LVTOOLWND *tw = nullptr;
  HWND win = nullptr;
  LVMSGBOXHANDLER oldBoxes = nullptr;

  void SetUp() override {
    dir = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    host = new TestHost(dir + "/LVEXDB.DAT", {"testmodules/lvtm_area.so", "measuretool.so"});
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LvMeasureTestView";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    view = CreateWindowA("LvMeasureTestView", "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 440, 320, 260, nullptr,
                         nullptr, wc.hInstance, nullptr);
    host->imageWnd = view;
    void **e = host->tables[LVIF_E];
    e[5] = reinterpret_cast<void *>(EPaint), e[6] = reinterpret_cast<void *>(EGetFrg);
    e[7] = reinterpret_cast<void *>(ESetFrg), e[8] = reinterpret_cast<void *>(EFreeFrg);
    e[10] = reinterpret_cast<void *>(EInvalidateRgn);
    host->tables[LVIF_F][11] = reinterpret_cast<void *>(FFileName);
    host->tables[LVIF_D][3] = reinterpret_cast<void *>(DUnregister);
    g_unregistered.clear();
    g_invalidated.clear();
    g_paint[0] = 4;
    g_boxes.clear();
    oldBoxes = LvSetMessageBoxHandler(BoxHandler, nullptr);
  }
  // settings first, then the tool with its window
  void Start(WA *img) {
    ASSERT_TRUE(host->Start());
    s = &host->site;
    g_site = s;
    LVHOOKDESC view = {ViewHook, 0, 0x1004, nullptr};
    ASSERT_NE(LVSetLVHook(s, &view), nullptr);
    image = img;
    host->SetImage(image);
    // a picture of one layer: its composite is the layer's image
    image->AddRef();
    host->doc.wa[2] = image;
    area = LVCreateToolInstance(s, "lv_measure", nullptr);
    ASSERT_NE(area, nullptr) << "error " << LVGetErrorCode(s);
    LVGetParameter(s, area, 1, 0, &tool);
    ASSERT_NE(tool, nullptr);
    LVGetParameter(s, tool, LVSP_TOOLWND, 0, &tw);
    ASSERT_NE(tw, nullptr);
    win = LVGetPaneDialogWindow(s, tw);
    ASSERT_NE(win, nullptr);
    LvDriverPump(nullptr);
  }
  void Finish() {
    if (tool) LVDeleteTool(s, tool);
    if (tw) LVReleaseToolWnd(tw);
    if (area) LVDeleteTool(s, area);
    tool = area = nullptr;
    tw = nullptr;
  }
  void TearDown() override {
    Finish();
    LvDriverPump(nullptr);
    EFreeFrg(nullptr, nullptr, 0, 0);
    if (image) image->Release();
    g_site = nullptr;
    if (host) {
      host->Stop();
      delete host;
    }
    if (view) DestroyWindow(view);
    LvSetMessageBoxHandler(oldBoxes, nullptr);
    std::filesystem::remove_all(dir);
  }
  MeasureData *Data() { return static_cast<MeasureData *>(LVGetDataAddress(s, tool)); }
  // the control `id` of the open pane `paneId`, or null
  HWND Item(DWORD paneId, int id) {
    for (LVPANEGROUP *p = LVGetNextPane(s, tw, nullptr); p; p = LVGetNextPane(s, tw, p))
      if (LVGetPaneData(s, p)->paneId == paneId) return GetDlgItem(win, id + LVGetPaneIDShift(s, p));
    return nullptr;
  }
  void Click(DWORD paneId, int id) {
    HWND c = Item(paneId, id);
    ASSERT_NE(c, nullptr) << "pane " << paneId << " control " << id;
    POINT p = LvDriverCenter(c);
    LvDriverClick(p.x, p.y);
    LvDriverPump(nullptr);
  }
  void Press(DWORD paneId, int id) {
    HWND c = Item(paneId, id);
    ASSERT_NE(c, nullptr);
    SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), reinterpret_cast<LPARAM>(c));
    LvDriverPump(nullptr);
  }
  // the user picks an entry of a list of the main pane
  void Choose(int id, int index) {
    HWND list = Item(10, id);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    LvDriverPump(nullptr);
  }
  void ClickImage(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(view, &p);
    LvDriverClick(p.x, p.y);
    LvDriverPump(nullptr);
  }
  std::string Result() { return Text(Item(4, 101)); }
  // what the view shows of a path from (20, 60) to the right once repainted whole: the
  // stripes' dark and light pixels on the row between x 40 and 100, and the dark pixels of
  // the first point's marker (the cross's left arm on the point's row, left of the path)
  struct PathPixels {
    int dark = 0, light = 0, marker = 0;
  };
  PathPixels Shown() {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    LvDriverPump(nullptr);
    PathPixels n;
    HDC dc = GetDC(view);
    for (int x = 40; x < 100; ++x) {
      COLORREF c = GetPixel(dc, x, 60);
      n.dark += c == RGB(0, 0, 0);
      n.light += c == RGB(255, 255, 255);
    }
    for (int x = 6; x < 20; ++x) n.marker += GetPixel(dc, x, 60) == RGB(0, 0, 0);
    ReleaseDC(view, dc);
    return n;
  }
  // the text of the tool's status-bar source in a pane (the last one registered there)
  std::string Status(int pane) {
    for (size_t k = host->sbPanes.size(); k-- > 0;)
      if (host->sbPanes[k] == pane) return host->sbTexts[k];
    return "(none)";
  }
};

TEST_F(MeasureTool, RegistrationAndSettings) {
  host->profile["Measure/Type"] = "9";
  host->profile["Measure/UnitType"] = "-1";
  host->profile["Measure/RealLength"] = "2,5";
  host->profile["Measure/RealRes"] = "abc";
  Start(Grey(40, 30));
  LVTOOLINFO info;
  ASSERT_EQ(LVGetToolInfo(s, tool, &info), 1);
  EXPECT_EQ(info.capsFlags[0], 3u);
  EXPECT_EQ(info.fragmentFlags[0], 1u);
  EXPECT_EQ(info.pixelTypes, 0);
  EXPECT_GE(info.dataSize, sizeof(MeasureData));
  const LVPARAMDEF *fragment = nullptr;
  for (int k = 0; k < info.paramCount; ++k)
    if (info.params[k].id == -22) fragment = &info.params[k];
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(fragment->type, 10u);
  EXPECT_EQ(fragment->flags & 7, 6u);  // the host adds its own copy bits
  const DWORD panes[9][3] = {{10, 9, 100}, {11, 1, 101}, {3, 1, 105}, {0, 1, 102}, {1, 1, 103},
                             {2, 1, 104},  {4, 1, 110},  {5, 1, 111}, {6, 1, 112}};
  ASSERT_EQ(info.paneCount, 9);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(info.panes[k].id, panes[k][0]);
    EXPECT_EQ(info.panes[k].kindFlags, panes[k][1]);
    EXPECT_EQ(info.panes[k].templateId, panes[k][2]);
  }
  MeasureData *d = Data();
  EXPECT_EQ(d->measureType, 0);
  EXPECT_EQ(d->unitType, 0);
  EXPECT_EQ(d->realLength, 2.5);
  EXPECT_EQ(d->realRes, 300.0) << "a text that is no number keeps the default";
  EXPECT_EQ(d->useRealRes, 1);
  EXPECT_NE(Item(3, 103), nullptr) << "the calibration pane is open";
  EXPECT_EQ(Text(Item(3, 103)), "2.5000");
  EXPECT_EQ(SendMessageA(Item(10, 101), CB_GETCOUNT, 0, 0), 6);
  // the fragment parameter without a region type is empty
  FRAGMENT *f = nullptr;
  EXPECT_EQ(LVGetParameter(s, tool, -22, 0, &f), 0);
  EXPECT_EQ(f, nullptr);
  Finish();
  EXPECT_EQ(host->profile["Measure/RealLength"], "2.5000");
  EXPECT_EQ(host->profile["Measure/RealRes"], "300.0000");
  EXPECT_EQ(host->profile["Measure/Type"], "0");
}

TEST_F(MeasureTool, DistanceAndAngleByClicks) {
  host->profile["Measure/Type"] = "1";
  host->profile["Measure/Auto"] = "1";
  Start(Grey(200, 150));
  EXPECT_EQ(Result(), "No value");
  Measurement *first = Data()->measurement;
  ASSERT_NE(first, nullptr);
  const std::type_info &distance = typeid(*first);
  Choose(101, 1);  // the type already chosen keeps its object
  EXPECT_EQ(Data()->measurement, first);
  Choose(103, 2);  // pixels
  ClickImage(10, 10);
  EXPECT_EQ(Result(), "No value") << "one point";
  ClickImage(13, 14);
  EXPECT_EQ(Result(), "Length = 5.0000 pixels");
  // a press on the end point grabs it; the release puts it where the pointer is
  POINT a = {13, 14}, b = {43, 54};
  ClientToScreen(view, &a), ClientToScreen(view, &b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 4);
  LvDriverPump(nullptr);
  EXPECT_EQ(Result(), "Length = 55.0000 pixels");
  // a click away from both points changes nothing
  ClickImage(100, 100);
  EXPECT_EQ(Result(), "Length = 55.0000 pixels");

  Choose(101, 2);  // angle: three clicks
  // the distance object went and another type's took its place; the new one may well be
  // given the old one's memory, so its kind tells them apart, not its address
  ASSERT_NE(Data()->measurement, nullptr);
  EXPECT_NE(typeid(*Data()->measurement), distance);
  EXPECT_EQ(Item(0, 101), nullptr) << "the distance pane went with its type";
  EXPECT_NE(Item(2, 101), nullptr);
  Choose(103, 1);  // in pixels
  ClickImage(20, 10);
  ClickImage(10, 10);
  EXPECT_EQ(Result(), "No value");
  ClickImage(10, 20);
  EXPECT_EQ(Result(), "Angle = 90.0000 degrees");
  Click(2, 104);  // radians
  EXPECT_EQ(IsDlgButtonChecked(win, GetDlgCtrlID(Item(2, 104))), BST_CHECKED);
  EXPECT_EQ(Result(), "Angle = 1.5707 radians");
}

// Two points within 2 pixels of the press: the one with the higher index is taken; only the
// part of the path from the point before the moved one on is repainted.
TEST_F(MeasureTool, GrabTakesHigherIndexAndRepaintsTheTail) {
  host->profile["Measure/Type"] = "2";
  host->profile["Measure/Auto"] = "1";
  Start(Grey(200, 150));
  ClickImage(50, 50);
  ClickImage(100, 50);
  ClickImage(101, 51);
  g_invalidated.clear();
  POINT a = {101, 50}, b = {101, 90};
  ClientToScreen(view, &a), ClientToScreen(view, &b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 3);
  LvDriverPump(nullptr);
  // the third point moved (91.4321 degrees at the apex (100, 50)), not the apex (51.8924)
  EXPECT_EQ(Result(), "Angle = 91.4320 degrees");
  ASSERT_FALSE(g_invalidated.empty());
  // point 2 moved: the region starts at point 1 (index 2 - 1), never reaches point 0 at x 50
  for (const RECT &r : g_invalidated) {
    EXPECT_GE(r.left, 100 - 14) << "point 0 is not repainted";
    EXPECT_LE(r.bottom, 90 + 1 + 19);
  }
}

// A point button, then a click into the image: the prompt shows while picking; a right
// click ends picking and keeps the old point.
TEST_F(MeasureTool, PickingPointsFromThePane) {
  host->profile["Measure/Type"] = "1";
  host->profile["Measure/Auto"] = "1";
  Start(Grey(200, 150));
  Choose(103, 2);
  Click(0, 101);  // Begin
  EXPECT_EQ(Status(1), "Select beginning point of segment");
  POINT p = {30, 40};
  ClientToScreen(view, &p);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(Status(0), "(30,109)") << "the row counted from the top";
  ClickImage(30, 40);
  EXPECT_EQ(Status(1), "");
  // End lies under the units list of the main pane, which the tool window lays out at its
  // dropped height: the button is pressed by its notification
  Press(0, 102);
  EXPECT_EQ(Status(1), "Select ending point of segment");
  ClickImage(60, 80);
  EXPECT_EQ(Result(), "Length = 50.0000 pixels");
  Press(0, 102);
  p = {0, 0};
  ClientToScreen(view, &p);
  LvDriverMouseButton(1, TRUE, p.x, p.y);
  LvDriverMouseButton(1, FALSE, p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(Status(1), "");
  EXPECT_EQ(Result(), "Length = 50.0000 pixels");
}

// The path is drawn over the view as stripes of both colours with a marker at each point;
// the stripes move one step a tick of the selection timer, and stand still while the
// pointer is over a point.
TEST_F(MeasureTool, StripesDrawnAndMoving) {
  host->profile["Measure/Type"] = "1";
  Start(Grey(200, 150));
  ClickImage(20, 60);
  ClickImage(120, 60);
  const PathPixels shown = Shown();
  EXPECT_GT(shown.dark, 10);
  EXPECT_GT(shown.light, 10);
  EXPECT_GE(shown.marker, 3);

  auto tick = [&] {
    MSG m = {};
    m.hwnd = host->mainWnd, m.message = WM_TIMER, m.wParam = 1331;
    int result = 0;
    LVIsSomethingInterest(s, &m, 2, &result);
  };
  // the pointer away from the points: the stripes move
  POINT away = {60, 120};
  ClientToScreen(view, &away);
  LvDriverMouseMove(away.x, away.y);
  LvDriverPump(nullptr);
  SendMessageA(view, WM_SETCURSOR, reinterpret_cast<WPARAM>(view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  g_invalidated.clear();
  tick();
  EXPECT_EQ(g_invalidated.size(), 1u) << "one animation step";
  // the pointer over point 1: the stripes stand still
  POINT over = {120, 60};
  ClientToScreen(view, &over);
  LvDriverMouseMove(over.x, over.y);
  LvDriverPump(nullptr);
  SendMessageA(view, WM_SETCURSOR, reinterpret_cast<WPARAM>(view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  g_invalidated.clear();
  tick();
  EXPECT_TRUE(g_invalidated.empty());
}

// The points lie on the picture, whatever layer is being edited: a layer smaller than the
// picture, wherever it lies, hides nothing of the path or its markers.
TEST_F(MeasureTool, PathDrawnOverThePictureWhateverLayerIsActive) {
  host->profile["Measure/Type"] = "1";
  Start(Grey(200, 150));
  ClickImage(20, 60);
  ClickImage(120, 60);
  const struct {
    const char *layer;
    int w, h;
  } cases[] = {
      {"the picture's own", 200, 150},
      {"a corner of the picture", 40, 30},
      {"a band above the path", 200, 20},
      {"a strip left of the path", 10, 150},
  };
  for (const auto &c : cases) {
    WA *layer = Grey(c.w, c.h);
    host->SetImage(layer);  // the active layer's image
    layer->Release();
    const PathPixels shown = Shown();
    EXPECT_GT(shown.dark, 10) << c.layer;
    EXPECT_GT(shown.light, 10) << c.layer;
    EXPECT_GE(shown.marker, 3) << c.layer;
  }
}

TEST_F(MeasureTool, ProfileAlongASegment) {
  host->profile["Measure/Type"] = "3";
  host->profile["Measure/Auto"] = "1";
  Start(Grey(60, 40));
  ClickImage(20, 7);
  ClickImage(20, 7);
  EXPECT_EQ(Result(), "No value") << "two points on one pixel sample nothing";
  EXPECT_EQ(Data()->profileSamples, nullptr);
  POINT a = {20, 7}, b = {30, 7};
  ClientToScreen(view, &a), ClientToScreen(view, &b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 3);
  LvDriverPump(nullptr);
  // values x + y along row 7 from x 20 to 29, the end pixel left out
  EXPECT_EQ(Result(), "Value:27 - 36\nRGB:(27,27,27)-(36,36,36)");
  EXPECT_EQ(Data()->profileCount, 10);
  EXPECT_EQ(Data()->profileCurve[0][255], 36);
  EXPECT_NE(Item(6, 101), nullptr) << "the profile graph";
}

TEST_F(MeasureTool, WandElementMeasuresTheClickedArea) {
  host->profile["Measure/Type"] = "4";
  host->profile["Measure/Auto"] = "1";
  host->profile["Area Tool/FreehandElement"] = "5";
  WA *img = NewWA(8, 60, 50, nullptr);
  {
    WAPIX px(img, 1);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) px.GetAccessToRow(y)[x] = x >= 5 && x < 15 && y >= 7 && y < 27 ? 200 : 10;
  }
  Start(img);
  Choose(103, 2);  // pixels
  ClickImage(8, 12);
  EXPECT_EQ(Result(), "Area = 200.0000 pixels\nPerimeter = 60.0000 pixels");
  EXPECT_GE(host->progressOpened, 1);
  EXPECT_EQ(host->progressOpened, host->progressClosed);
  // a plain click while a region exists starts nothing
  ClickImage(40, 40);
  EXPECT_EQ(Result(), "Area = 200.0000 pixels\nPerimeter = 60.0000 pixels");
  // Shift adds the outside area to it: the whole image
  LvDriverKey(VK_SHIFT, TRUE);
  ClickImage(40, 40);
  LvDriverKey(VK_SHIFT, FALSE);
  LvDriverPump(nullptr);
  EXPECT_EQ(Result().substr(0, 25), "Area = 3000.0000 pixels\nP");
  // the keys choose how the next region joins: Alt keeps what both hold, Shift+Ctrl what one
  // of them holds, Ctrl takes the new region away
  const struct {
    std::vector<UINT> keys;
    int x, y;
    const char *area;
  } steps[] = {
      {{VK_MENU}, 8, 12, "Area = 200.0000 "},              // the whole image and the block
      {{VK_SHIFT, VK_CONTROL}, 40, 40, "Area = 3000.0000 "},  // block xor outside
      {{VK_CONTROL}, 8, 12, "Area = 2800.0000 "},           // minus the block
      {{VK_CONTROL, VK_MENU}, 8, 12, "Area = 200.0000 "},   // the block less the old area
      {{VK_SHIFT, VK_MENU}, 40, 40, "Area = 3000.0000 "},     // Shift and Alt add
      {{VK_SHIFT, VK_CONTROL, VK_MENU}, 8, 12, "Area = 2800.0000 "},  // all three: xor
  };
  for (const auto &st : steps) {
    for (UINT k : st.keys) LvDriverKey(k, TRUE);
    ClickImage(st.x, st.y);
    for (UINT k : st.keys) LvDriverKey(k, FALSE);
    LvDriverPump(nullptr);
    EXPECT_EQ(Result().substr(0, strlen(st.area)), st.area) << st.keys.size();
  }
  Finish();
  EXPECT_EQ(host->profile["Area Tool/FreehandElement"], "5");
}

TEST_F(MeasureTool, ElementListAndEditElement) {
  host->profile["Measure/Type"] = "4";
  host->profile["Area Tool/FreehandElement"] = "1";
  host->profile["Area Tool/FreehandUseDblClk"] = "0";
  Start(Grey(40, 30));
  HWND list = Item(1, 104);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(GetParent(Item(1, 105)), GetDlgCtrlID(Item(1, 105))), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(Item(1, 106))) << "the ellipse has no options";
  Click(1, 105);  // "&Edit element"
  EXPECT_EQ(IsDlgButtonChecked(GetParent(Item(1, 105)), GetDlgCtrlID(Item(1, 105))), BST_CHECKED);
  // the line and the wand have options; the others do not
  const int options[6] = {0, 0, 0, 0, 1, 1};
  for (int k = 0; k < 6; ++k) {
    SendMessageA(list, CB_SETCURSEL, WPARAM(k), 0);
    SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    LvDriverPump(nullptr);
    EXPECT_EQ(IsWindowEnabled(Item(1, 106)) != FALSE, options[k] != 0) << k;
  }
  Finish();
  EXPECT_EQ(host->profile["Area Tool/FreehandElement"], "5");
  EXPECT_EQ(host->profile["Area Tool/FreehandUseDblClk"], "1");
}

// The combiner and the wand on their own over the image view: a shape finished while
// deferCombine is set stays the newest fragment, is not combined and holds the mode until Reset.
TEST_F(MeasureTool, CombinerDefersAndResets) {
  host->profile["Measure/Type"] = "1";
  WA *img = NewWA(8, 60, 50, nullptr);
  {
    WAPIX px(img, 1);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) px.GetAccessToRow(y)[x] = x >= 5 && x < 15 && y >= 7 && y < 27 ? 200 : 10;
  }
  Start(img);
  struct Owner : AreaListener {
    HWND window = nullptr;
    int reports = 0;
    LVRECT bound = {};
    int AcceptWindow(HWND w) override { return w == window; }
    int FragmentReady(FRAGMENT *f, int) override {
      ++reports;
      if (f) GetFragmentBoundRect(f, &bound);
      return 1;
    }
  } owner;
  owner.window = view;
  {
    AreaCombiner combiner(s, &owner);
    WandElement wand(s, &combiner);
    ASSERT_TRUE(combiner.IsValid() && wand.IsValid());
    combiner.SetWindow(view);
    combiner.Attach(&wand);
    combiner.SetDeferCombine(1);
    ClickImage(8, 12);
    EXPECT_EQ(owner.reports, 0) << "deferred: nothing combined";
    EXPECT_NE(combiner.Newest(), nullptr);
    EXPECT_EQ(combiner.fragment, nullptr);
    EXPECT_EQ(combiner.ModeBits(), 1) << "the first shape is added";
    ClickImage(40, 40);  // a press while a mode is pending is passed on
    EXPECT_EQ(owner.reports, 0);
    combiner.Reset();
    EXPECT_EQ(combiner.Newest(), nullptr);
    EXPECT_EQ(wand.fragment, nullptr);
    combiner.SetDeferCombine(0);
    ClickImage(8, 12);
    EXPECT_EQ(owner.reports, 1);
    EXPECT_EQ(owner.bound.x, 5);
    EXPECT_EQ(owner.bound.y, 7);
    EXPECT_EQ(owner.bound.width, 10);
    EXPECT_EQ(owner.bound.height, 20);
    EXPECT_EQ(combiner.ModeBits(), 0);
    EXPECT_EQ(combiner.Newest(), nullptr);
    ClickImage(40, 40);  // no key held while an area exists: no new shape
    EXPECT_EQ(owner.reports, 1);
    combiner.Attach(nullptr);
  }
  Finish();
}

TEST_F(MeasureTool, ManualStartCopyAndLog) {
  host->profile["Measure/Type"] = "1";
  host->profile["Measure/Auto"] = "1";
  host->profile["Measure/LogFileName"] = dir + "/m.log";
  Start(Grey(200, 150));
  Choose(103, 2);
  Click(11, 102);  // manual
  EXPECT_FALSE(IsWindowEnabled(Item(11, 103)) == FALSE);
  ClickImage(0, 0);
  ClickImage(6, 8);
  EXPECT_EQ(Result(), "No value") << "manual: nothing measured yet";
  Click(11, 103);
  EXPECT_EQ(Result(), "Length = 10.0000 pixels");
  Click(11, 101);  // automatic: Start is disabled
  EXPECT_FALSE(IsWindowEnabled(Item(11, 103)));

  Click(4, 102);  // Copy
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(static_cast<const char *>(GlobalLock(h)), "Length = 10.0000 pixels");
  GlobalUnlock(h);
  CloseClipboard();

  // Save twice: two reports; the second comment dialog shows the first comment; Cancel
  // writes nothing
  {
    std::string seen;
    dlgscript::Script script({dlgscript::Type(203, "calm day"), dlgscript::Ok()});
    Click(4, 103);
    EXPECT_EQ(script.Left(), 0u);
  }
  const std::string once = ReadBytes(dir + "/m.log");
  EXPECT_NE(once.find("\r\nFile name: shot.tif"), std::string::npos);
  EXPECT_NE(once.find("Comments:\r\ncalm day\r\n***"), std::string::npos);
  EXPECT_NE(once.find("Length Measurement\r\nLength = 10.0000 pixels"), std::string::npos);
  {
    std::string shown;
    dlgscript::Script script({dlgscript::Look([&](HWND dlg) { shown = Text(GetDlgItem(dlg, 203)); }), dlgscript::Ok()});
    Click(4, 103);
    EXPECT_EQ(shown, "calm day");
  }
  EXPECT_EQ(ReadBytes(dir + "/m.log"), once + once);
  {
    dlgscript::Script script({dlgscript::Click(IDCANCEL)});
    Click(4, 103);
  }
  EXPECT_EQ(ReadBytes(dir + "/m.log"), once + once);

  // Clear asks first: No keeps the file, Yes deletes it
  g_boxAnswer = IDNO;
  Click(11, 106);
  EXPECT_TRUE(std::filesystem::exists(dir + "/m.log"));
  ASSERT_EQ(g_boxes.size(), 1u);
  g_boxAnswer = IDYES;
  Click(11, 106);
  EXPECT_FALSE(std::filesystem::exists(dir + "/m.log"));
}

TEST_F(MeasureTool, BrowseAndLogNames) {
  Start(Grey(40, 30));
  EXPECT_EQ(Text(Item(11, 104)), "File:None !!!");
  const std::string sixteen = "/tmp/abc/def.log", seventeen = "/tmp/abcd/def.log";
  ASSERT_EQ(sixteen.size(), 16u);
  // the file dialog takes names only in folders that are there
  std::error_code ec;
  const bool made16 = std::filesystem::create_directory("/tmp/abc", ec);
  const bool made17 = std::filesystem::create_directory("/tmp/abcd", ec);
  {
    dlgscript::Script script({dlgscript::FileName(seventeen)});
    Click(11, 105);
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_STREQ(Data()->logFileName, seventeen.c_str());
  EXPECT_EQ(Text(Item(11, 104)), "File:/:\\...\\def.log");
  {
    dlgscript::Script script({dlgscript::FileName(sixteen)});
    Click(11, 105);
  }
  EXPECT_EQ(Text(Item(11, 104)), "File:" + sixteen);
  if (made16) std::filesystem::remove("/tmp/abc", ec);
  if (made17) std::filesystem::remove("/tmp/abcd", ec);
}

TEST_F(MeasureTool, CalibrationWritesResolutionWithUndo) {
  host->profile["Measure/Type"] = "0";
  host->profile["Measure/Auto"] = "1";
  host->profile["Measure/SetResInImage"] = "1";
  host->profile["Measure/UnitType"] = "1";
  host->profile["Measure/RealLength"] = "2.54";
  Start(Grey(300, 20));
  ClickImage(0, 5);
  ClickImage(254, 5);
  EXPECT_EQ(Result(), "Length = 254 pixels\nResolution = 100 dots/cm");
  EXPECT_NEAR(Data()->realRes, 254.0, 1e-9);
  EXPECT_EQ(image->GetXRes(), 254);
  EXPECT_EQ(image->GetYRes(), 254);
  ASSERT_EQ(host->doc.steps.size(), 1u);
  EXPECT_EQ(host->doc.dirty, 1);
  // a real length of nothing measures nothing and keeps the resolution
  Click(11, 102);  // manual
  SetWindowTextA(Item(3, 103), "0");
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Item(3, 103)), EN_KILLFOCUS), 0);
  Click(11, 103);
  EXPECT_EQ(Result(), "No value");
  // text that is no number keeps the old length
  SetWindowTextA(Item(3, 103), "2x");
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Item(3, 103)), EN_KILLFOCUS), 0);
  EXPECT_EQ(Data()->realLength, 0.0);
}

TEST_F(MeasureTool, AreaAndHistogramOfASelection) {
  host->profile["Measure/Type"] = "4";
  host->profile["Measure/Auto"] = "1";
  host->profile["Measure/PhysicalUnits"] = "0";
  Start(Grey(60, 50, 100, 100));
  LVRECT r = {5, 7, 10, 20};
  FRAGMENT *rect = CreateRectFrg(&r, 0);
  EXPECT_EQ(LVSetParameter(s, tool, -22, 0, &rect), 0);
  EXPECT_EQ(Result(), "Area = 200.0000 pixels\nPerimeter = 60.0000 pixels");
  Data()->realRes = 100.0;  // as a calibration leaves it
  Choose(103, 0);            // inch
  EXPECT_EQ(Result(), "Area = 0.0200 square inch\nPerimeter = 0.6000 inch");

  Choose(101, 5);  // histogram of the same selection (a grey image: one channel)
  EXPECT_EQ(Data()->colourChannels, 0);
  g_paint[0] = 3;
  SendMessageA(view, 0x4DD, 5, 0);  // the image changed: the selection is read again
  LvDriverPump(nullptr);
  // values x + y over x 5..14, y 7..26: mean 26, population deviation sqrt((99 + 399) / 12)
  EXPECT_EQ(Result(), "Value = 26 \xc2\xb1 6");
  EXPECT_FALSE(IsWindowEnabled(Item(5, 102))) << "grey: no channel choice";
  DeleteFragment(rect);
}

// Two instances share one pair of status-bar sources: the first registers them, the last
// gives them back (the prompt source first).
TEST_F(MeasureTool, InstancesShareStatusSources) {
  Start(Grey(40, 30));
  const size_t registered = host->sbPanes.size();
  LVTOOLINSTANCE *area2 = LVCreateToolInstance(s, "lv_measure", nullptr);
  ASSERT_NE(area2, nullptr);
  EXPECT_EQ(host->sbPanes.size(), registered) << "the second instance registers none";
  Finish();
  EXPECT_TRUE(g_unregistered.empty());
  LVDeleteTool(s, area2);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_unregistered.size(), 2u);
  EXPECT_EQ(host->sbPanes[size_t(g_unregistered[0] - 1)], 1);
  EXPECT_EQ(host->sbPanes[size_t(g_unregistered[1] - 1)], 0);
}

// A colour region: the channel list is offered, and the graph draws the chosen channel's
// histogram in its colour.
TEST_F(MeasureTool, HistogramGraphByChannel) {
  host->profile["Measure/Type"] = "5";
  host->profile["Measure/Auto"] = "1";
  WA *img = NewWA(16, 40, 30, nullptr);
  {
    WAPIX px(img, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        BYTE *p = px.GetAccessToRow(y) + 3 * x;
        p[0] = BYTE(x * 6), p[1] = 40, p[2] = BYTE(y * 8);  // blue, green, red
      }
  }
  Start(img);
  LVRECT r = {0, 0, 40, 30};
  FRAGMENT *all = CreateRectFrg(&r, 0);
  EXPECT_EQ(LVSetParameter(s, tool, -22, 0, &all), 0);
  DeleteFragment(all);
  EXPECT_NE(Result().find("RGB = ("), std::string::npos) << Result();
  HWND list = Item(5, 102), graph = Item(5, 101);
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(IsWindowEnabled(list));
  auto colours = [&] {
    RedrawWindow(graph, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(graph);
    RECT c;
    GetClientRect(graph, &c);
    int red = 0, black = 0;
    for (int y = c.top + 5; y < c.bottom - 6; ++y)
      for (int x = c.left + 6; x < c.right - 5; ++x) {
        COLORREF v = GetPixel(dc, x, y);
        red += v == RGB(255, 0, 0);
        black += v == RGB(0, 0, 0);
      }
    ReleaseDC(graph, dc);
    return std::make_pair(red, black);
  };
  auto [red0, black0] = colours();
  EXPECT_EQ(red0, 0);
  EXPECT_GT(black0, 0) << "the value channel in black";
  SendMessageA(list, CB_SETCURSEL, 1, 0);
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  LvDriverPump(nullptr);
  EXPECT_EQ(Data()->channel, 1);
  auto [red1, black1] = colours();
  EXPECT_GT(red1, 0) << "the red channel in red";
}

}  // namespace
