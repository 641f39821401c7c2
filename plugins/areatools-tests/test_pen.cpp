// The pen tool through the test host: the effect parameter, strokes taken by its hook (left
// and right buttons, Shift and Ctrl), dabs under a scripted tablet, fading and the edge values
// handed to the effect, and the pen's own messages.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../pentool/pentool.h"
#include "plugtest.h"

using ZkWA2000::WA;

// (a named namespace: the test files of the program may share a unity batch)
namespace pen_test {

namespace {

// the scripted tablet: the level answered, and the size ratio
int g_level = 255, g_num = 1, g_den = 1, g_emptied = 0;
int Tablet(LVHOSTINTERFACE *, int *n, int *d) {
  if (n) *n = g_num;
  if (d) *d = g_den;
  return g_level;
}
void EmptyQueue(LVHOSTINTERFACE *) { ++g_emptied; }

std::vector<std::pair<std::string, std::string>> g_boxes;
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_boxes.emplace_back(text ? text : "", caption ? caption : "");
  return IDOK;
}

// the host's test effects, or the area tests' ones (which write down what they were given)
std::vector<const char *> PenModules(bool areaEffects) {
  if (areaEffects) return {"pentool.so", "testmodules/lvtm_areafx.so"};
  return {"pentool.so", "testmodules/lvtm_effects.so"};
}

// what the area tests' effects wrote down (their module is loaded by the host)
std::string EffectTrace(bool clear = false) {
  HMODULE m = GetModuleHandleA("lvtm_areafx.so");
  auto trace = m ? LvProc<const char *(*)()>(GetProcAddress(m, "AtTrace")) : nullptr;
  auto wipe = m ? LvProc<void (*)()>(GetProcAddress(m, "AtClear")) : nullptr;
  std::string t = trace ? trace() : "";
  if (clear && wipe) wipe();
  return t;
}

// A host with a 24-bit image of 40 x 30 grey 100 in its window, the pen with an effect and its
// hook installed (as its pane's attach does).
struct PenHost : plugtest::Host {
  WA *image = nullptr;
  HWND view = nullptr;
  LVTOOLINSTANCE *pen = nullptr, *effect = nullptr;
  LVTUNERDATA tuner{};
  LVMSGBOXHANDLER oldBoxes = nullptr;
  INT_PTR (*paneProc)(LVSITE *, HWND, LVTUNERDATA *, UINT, WPARAM, LPARAM) = nullptr;

  explicit PenHost(const char *effectName = "Test_Invert", int type = 16)
      : plugtest::Host("pen", PenModules(std::strncmp(effectName, "AT_", 3) == 0), "LV_KEEP_PEN_TESTS") {
    host->EnableViewServices();
    // the image window is a real window, so the pen can tell it is still there
    view = CreateWindowA("STATIC", "image", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    host->imageWnd = view;
    host->tables[LVIF_I][9] = reinterpret_cast<void *>(Tablet);
    host->tables[LVIF_I][10] = reinterpret_cast<void *>(EmptyQueue);
    g_level = 255, g_num = g_den = 1, g_emptied = 0;
    g_boxes.clear();
    oldBoxes = LvSetMessageBoxHandler(RecordBox, nullptr);
    plugtest::Image im = plugtest::Make(type, 40, 30);
    for (int &v : im.v) v = type == 64 ? 25600 : 100;
    image = plugtest::ToWA(im);
    host->SetImage(image);
    // the pen style: a square of 5 pixels, no fading, pixel edges
    pen = LVCreateTool(s, "Area_Pen");
    if (!pen) return;
    Pen()->style = {};
    Pen()->style.width = 5;
    Pen()->style.edgeUnits = 1;
    effect = LVCreateTool(s, effectName);
    LVSetParameter(s, pen, -32, 0, &effect);
    paneProc = LvProc<decltype(paneProc)>(GetProcAddress(LoadLibraryA("pentool.so"), "SelectPenParams"));
    tuner = {pen, 1};
    if (paneProc) paneProc(s, nullptr, &tuner, WM_PANEATTACH, 0, 0);
  }
  ~PenHost() {
    if (paneProc && pen) paneProc(s, nullptr, &tuner, WM_PANEDETACH, 0, 0);
    if (pen) LVDeleteTool(s, pen);
    if (effect) LVDeleteTool(s, effect);
    image->Release();
    DestroyWindow(view);
    LvSetMessageBoxHandler(oldBoxes, nullptr);
    FreeLibrary(GetModuleHandleA("pentool.so"));
  }
  PenTool *Pen() { return static_cast<PenTool *>(LVGetDataAddress(s, pen)); }
  // a message of the image view (class 4) or of the message loop (class 1): the hook's answer
  int View(UINT message, WPARAM wp, int x, int y, int cls = 4) {
    MSG m = {};
    m.hwnd = host->imageWnd, m.message = message, m.wParam = wp, m.lParam = MAKELPARAM(x, y);
    int result = -1;
    return LVIsSomethingInterest(s, &m, cls, &result);
  }
  plugtest::Image Pixels() { return plugtest::FromWA(host->doc.wa[0]); }
  // the pixels changed since the start (grey 100)
  std::vector<std::pair<int, int>> Changed() {
    std::vector<std::pair<int, int>> c;
    plugtest::Image im = Pixels();
    for (int y = 0; y < im.h; ++y)
      for (int x = 0; x < im.w; ++x)
        if (im.at(x, y) != 100) c.emplace_back(x, y);
    return c;
  }
};

int Count(const std::vector<std::pair<int, int>> &c) { return int(c.size()); }

}  // namespace

TEST(Pen, Registration) {
  PenHost h;
  const WORD id = LVGetRegToolIDNumber(h.s, "Area_Pen");
  ASSERT_NE(id, 0);
  LVTOOLINFO info{};
  ASSERT_TRUE(LVGetRegToolInfo(h.s, reinterpret_cast<void *>(uintptr_t(id)), 1, &info));
  EXPECT_EQ(info.version, 0x210u);
  EXPECT_EQ(info.pixelTypes, 16);
  EXPECT_EQ(info.fragmentFlags[0], 3u);
  EXPECT_EQ(info.methodFlags[0], 0u);
  EXPECT_EQ(info.capsFlags[0], 0x10804u);
  ASSERT_GE(info.paramCount, 1);
  EXPECT_EQ(info.params[0].id, -32);
  EXPECT_EQ(info.params[0].type, DWORD(LVPT_TOOL));
  EXPECT_EQ(info.params[0].flags & 2, 2u);
  ASSERT_EQ(info.paneCount, 1);
  EXPECT_EQ(info.panes[0].kindFlags, 9u);
  char name[64] = {};
  LVGetRegToolMenuName(h.s, reinterpret_cast<void *>(uintptr_t(id)), 1, name, sizeof name);
  EXPECT_STREQ(name, "P&en");
}

TEST(Pen, EffectParameter) {
  PenHost h;
  ASSERT_NE(h.pen, nullptr);
  LVTOOLINSTANCE *layers = LVCreateTool(h.s, "Test_Layers"), *none = nullptr;
  int zero = 0;
  PenTool *d = h.Pen();
  typedef int (*SetFn)(LVSITE *, LVTOOLINSTANCE *, int, int, void *);
  SetFn set = LvProc<SetFn>(GetProcAddress(GetModuleHandleA("pentool.so"), "ToolSetParameter"));
  ASSERT_NE(set, nullptr);
  struct Case {
    int id, index;
    void *value;
    int result;
  } cases[] = {
      {-32, 0, nullptr, 256}, {5, 0, &zero, 96}, {-32, 1, &h.effect, 97}, {0, 0, &zero, 0},
      {-32, 0, &none, 114},  // no effect: a condition the pen cannot work under, not "stopped by user"
      {-32, 0, &layers, 111}, {-32, 0, &h.effect, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(set(h.s, h.pen, c.id, c.index, c.value), c.result) << c.id << " " << c.index;
  EXPECT_EQ(d->effectTool, h.effect);
  // with the hook installed a new effect is prepared for the active image
  int mode = 0, quiet = 0;
  WA *in = nullptr;
  LVGetParameter(h.s, h.effect, LVSP_OUTMODE, 0, &mode);
  LVGetParameter(h.s, h.effect, LVSP_NOPROGRESS, 0, &quiet);
  LVGetParameterByRef(h.s, h.effect, LVSP_INWA, 0, &in);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(quiet, 1);
  EXPECT_EQ(in, h.image);
  if (in) in->Release();
  set(h.s, h.pen, -32, 0, &none);
  EXPECT_EQ(d->effectTool, nullptr);  // a refused effect is not kept
  LVDeleteTool(h.s, layers);
}

// Left strokes: a square dab at the pointer; Shift or Ctrl pass the click on; a move with both
// buttons paints nothing.
TEST(Pen, LeftStrokesAndModifiers) {
  PenHost h;
  ASSERT_NE(h.pen, nullptr);
  EXPECT_EQ(h.Pen()->active, 1);
  for (UINT key : {VK_SHIFT, VK_CONTROL}) {
    LvDriverKey(key, TRUE);
    EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 0) << key;  // passed on, nobody took it
    LvDriverKey(key, FALSE);
    EXPECT_EQ(Count(h.Changed()), 0) << key;
    EXPECT_EQ(h.Pen()->leftStroke, 0);
  }
  EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 1);
  auto c = h.Changed();
  ASSERT_EQ(Count(c), 25);
  EXPECT_EQ(c.front(), std::make_pair(8, 8));
  EXPECT_EQ(c.back(), std::make_pair(12, 12));
  EXPECT_EQ(h.Pixels().at(10, 10, 0), 155);
  EXPECT_EQ(h.Pen()->leftStroke, 1);
  // both buttons, or another flag: nothing
  h.View(WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 30, 20);
  h.View(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 30, 20);
  EXPECT_EQ(Count(h.Changed()), 25);
  // a move with the left button paints the next dab; over the first one the kept source
  // keeps the effect from running twice
  h.View(WM_MOUSEMOVE, MK_LBUTTON, 30, 20);
  h.View(WM_MOUSEMOVE, MK_LBUTTON, 11, 10);
  EXPECT_EQ(Count(h.Changed()), 25 + 25 + 5);
  EXPECT_EQ(h.Pixels().at(12, 10, 0), 155);
  EXPECT_EQ(h.Pixels().at(13, 10, 0), 155);
  // the button comes up in the message loop, over any window
  EXPECT_EQ(h.View(WM_LBUTTONUP, 0, 0, 0, 1), 0);
  EXPECT_EQ(h.Pen()->leftStroke, 0);
  EXPECT_EQ(g_emptied, 1);
}

// Pointer coordinates are signed 16-bit: a dab left of the image paints only its part inside.
TEST(Pen, PointerLeftOfTheImage) {
  PenHost h;
  ASSERT_NE(h.pen, nullptr);
  EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, -1, 10), 1);
  auto c = h.Changed();
  ASSERT_EQ(Count(c), 10);  // columns -3 .. 1 of which 0 and 1 lie in the image
  EXPECT_EQ(c.front(), std::make_pair(0, 8));
  EXPECT_EQ(c.back(), std::make_pair(1, 12));
  EXPECT_EQ(g_boxes.size(), 0u);
}

// The right button paints with "#Erase_Tool"; without one the pen's message 400 is shown.
TEST(Pen, RightStrokeWithoutEraseTool) {
  PenHost h;
  ASSERT_NE(h.pen, nullptr);
  LvDriverKey(VK_SHIFT, TRUE);  // Shift does not matter to the right button
  EXPECT_EQ(h.View(WM_RBUTTONDOWN, MK_RBUTTON, 10, 10), 1);
  LvDriverKey(VK_SHIFT, FALSE);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].first, "ERROR:\n'Erase' tool not registered!");
  EXPECT_EQ(g_boxes[0].second, "Pen Tool Error");
  EXPECT_EQ(h.Pen()->rightStroke, 0);
  EXPECT_EQ(h.Pen()->pendingMessage, 0);
  EXPECT_EQ(Count(h.Changed()), 0);
}

// Pressure: the size ratio scales the dab (0 paints nothing and is no error), the level
// weakens it.
TEST(Pen, PressureFromTheTablet) {
  struct Case {
    int level, num, den, changed, centre;
  } cases[] = {
      {255, 0, 255, 0, 100},    // no size: skipped
      {0, 1, 1, 0, 100},        // no strength
      {255, 1, 2, 4, 155},      // 5 * 1 / 2 = 2 pixels a side
      {255, 255, 255, 25, 155},
  };
  for (const Case &c : cases) {
    PenHost h;
    ASSERT_NE(h.pen, nullptr);
    g_level = c.level, g_num = c.num, g_den = c.den;
    EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 1);
    EXPECT_EQ(Count(h.Changed()), c.changed) << c.level << " " << c.num << "/" << c.den;
    EXPECT_EQ(h.Pixels().at(10, 10, 0), c.centre) << c.level << " " << c.num << "/" << c.den;
    EXPECT_EQ(g_boxes.size(), 0u);
  }
  // half the strength: the dab's pixels lie between the old and the inverted value
  PenHost h;
  g_level = 128;
  h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  const int v = h.Pixels().at(10, 10, 0);
  EXPECT_GT(v, 100);
  EXPECT_LT(v, 155);
}

// Fading and the edge values the effect gets, by the style's units.
TEST(Pen, FadeAndEdgeByUnits) {
  struct Case {
    int shape, smooth, units, fading, edge, flags, fadeAfter;
  } cases[] = {
      {0, 1, 1, 0, 3, 0, 100},           // pixels: the preset's pixel edge
      {0, 1, 0, 0, 10 * 40 / 100, 0, 100},  // percent with a smooth edge: of the width
      {0, 0, 0, 30, 60 * 255 / 100, 1, 70},  // percent without: the density
      {2, 1, 1, 100, 3, 2 + 16 * 0, 5},  // fading 100: the second dab at the floor of 5
  };
  for (const Case &c : cases) {
    PenHost h;
    ASSERT_NE(h.pen, nullptr);
    PenStyleData &st = h.Pen()->style;
    st.stdShape = c.shape, st.smoothEdge = c.smooth, st.edgeUnits = c.units, st.fading = c.fading;
    st.width = 40, st.edgePreset = 2;
    st.pixelEdge[2] = 3, st.percentEdge[2] = 10, st.percentDensity[2] = 60;
    h.View(WM_LBUTTONDOWN, MK_LBUTTON, 20, 15);
    int e = -1, f = -1;
    LVGetParameter(h.s, h.effect, LVSP_SMOOTHEDGE, 0, &e);
    LVGetParameter(h.s, h.effect, LVSP_OUTFLAGS, 0, &f);
    EXPECT_EQ(e, c.edge) << c.shape << " " << c.units;
    EXPECT_EQ(f, c.flags) << c.shape << " " << c.units;
    EXPECT_EQ(h.Pen()->fade, 100);
    h.View(WM_MOUSEMOVE, MK_LBUTTON, 21, 15);
    EXPECT_EQ(h.Pen()->fade, c.fadeAfter) << c.fading;
  }
  // shape 4 narrows the pen with the fade: at 5 percent a width of 20 paints one pixel
  PenHost h;
  PenStyleData &st = h.Pen()->style;
  st.stdShape = 4, st.width = 20, st.fading = 100, st.edgeUnits = 1, st.smoothEdge = 0;
  h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  const int first = Count(h.Changed());
  h.View(WM_MOUSEMOVE, MK_LBUTTON, 30, 20);
  EXPECT_EQ(Count(h.Changed()), first + 1);
  EXPECT_NE(h.Pixels().at(30, 20, 0), 100);
}

// An effect the pen cannot run on the image: the types it runs on, joined as the text says.
TEST(Pen, TypeCheckNamesTheTypes) {
  struct Case {
    const char *effect;
    int type;
    const char *names;
  } cases[] = {
      {"Test_GreyOnly", 16, "8-bit grayscale"},
      {"Test_Invert", 64, "8-bit grayscale or 24-bit truecolor"},
  };
  for (const Case &c : cases) {
    PenHost h(c.effect, c.type);
    ASSERT_NE(h.pen, nullptr);
    EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 0);
    ASSERT_EQ(g_boxes.size(), 1u) << c.effect;
    EXPECT_EQ(g_boxes[0].first, std::string("This tool can't be executed for this image type. Please convert this image to ") +
                                    c.names + " one.");
    EXPECT_EQ(g_boxes[0].second, "Pen Tool Error");
    EXPECT_EQ(h.Pen()->leftStroke, 0);
  }
}

// A text layer or a layer with locked transparency starts no left stroke.
TEST(Pen, LayerCheck) {
  struct Case {
    DWORD flags;
    const char *text;
  } cases[] = {
      {0x400000, "This type layer must be rasterized before proceeding. Its text will no longer be editable."},
      {0x100001, "Layer transparency is locked. Unlock it to perform this action!"},
      {0x100000, nullptr},
  };
  for (const Case &c : cases) {
    PenHost h;
    ASSERT_NE(h.pen, nullptr);
    h.host->AddLayer(h.image, nullptr, POINT{});
    h.host->doc.layers[0].psdFlags = c.flags;
    const int taken = h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    if (c.text) {
      EXPECT_EQ(taken, 0);
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].first, c.text);
    } else {
      EXPECT_EQ(taken, 1);
      EXPECT_EQ(g_boxes.size(), 0u);
    }
    h.host->ClearLayers();
  }
}

// Help on the "&Pen style..." button opens the host's help file at the button's topic.
TEST(Pen, PaneHelp) {
  PenHost h;
  ASSERT_NE(h.paneProc, nullptr);
  h.host->tables[LVIF_A][12] = nullptr;  // no help path: nothing opens, the request is still taken
  HELPINFO hi = {};
  hi.cbSize = sizeof hi, hi.iContextType = HELPINFO_WINDOW, hi.iCtrlId = 101;
  LvClearHelpRequests();
  EXPECT_EQ(h.paneProc(h.s, nullptr, &h.tuner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)), 1);
  EXPECT_EQ(LvGetHelpRequestCount(), 0);
  h.host->EnableViewServices();  // the help path "lvex50.hlp"
  EXPECT_EQ(h.paneProc(h.s, nullptr, &h.tuner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)), 1);
  ASSERT_EQ(LvGetHelpRequestCount(), 1);
  LVHELPRECORD r = {};
  LvGetHelpRequest(0, &r);
  EXPECT_STREQ(r.file, "lvex50.hlp");
  EXPECT_EQ(r.command, UINT(HELP_WM_HELP));
  ASSERT_EQ(r.pairCount, 1);
  EXPECT_EQ(r.pairs[0][0], 101u);
  EXPECT_EQ(r.pairs[0][1], 13300u);
  hi.iCtrlId = 102;
  EXPECT_EQ(h.paneProc(h.s, nullptr, &h.tuner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)), 0);
  LvClearHelpRequests();
}

// An effect with its own run path is prepared as such (no input, no area kind 4) and run once
// a dab with the dab as its selection; the image is the effect's to change.
TEST(Pen, OwnRunPath) {
  PenHost h("AT_PenOwn");
  ASSERT_NE(h.effect, nullptr);
  h.host->AddLayer(h.image, nullptr, {0, 0});
  // the input the host binds the effect to (the pen's own preparation leaves it alone)
  ASSERT_EQ(LVSetParameter(h.s, h.effect, LVSP_INWA, 0, &h.image), 0);
  EffectTrace(true);
  EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 1);
  const std::string t = EffectTrace();
  EXPECT_NE(t.find("-16=1 -7=1 -21=1 -6=0 -9=1 "), std::string::npos) << t;
  EXPECT_EQ(t.find("-7=4"), std::string::npos) << t;
  EXPECT_EQ(t.find("-4="), std::string::npos) << t;
  const size_t dab = t.find("-6=1 "), run = t.find("own "), cleared = t.rfind("-6=0 ");
  ASSERT_NE(run, std::string::npos) << t;
  EXPECT_LT(dab, run) << t;
  EXPECT_GT(cleared, run) << t;
  EXPECT_EQ(Count(h.Changed()), 0);
  EXPECT_EQ(g_boxes.size(), 0u);
}

// An effect whose result is placed gets the dab's smoothed mask (grown by its edge) with the
// insertion option 0; a dab whose mask misses the layer does not run.
TEST(Pen, PlacedEffectGetsTheSmoothedMask) {
  PenHost h("AT_PenPlaced");
  ASSERT_NE(h.effect, nullptr);
  h.host->AddLayer(h.image, nullptr, {0, 0});
  PenStyleData &st = h.Pen()->style;
  st.smoothEdge = 1, st.edgeUnits = 1, st.edgePreset = 0, st.pixelEdge[0] = 3;
  EffectTrace(true);
  EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10), 1);
  std::string t = EffectTrace(true);
  // the 5 x 5 square at (8, 8) widened by the edge of 3 on every side, as a mask
  EXPECT_NE(t.find("-28=0 placed 6 5,5,11,11 "), std::string::npos) << t;
  h.View(WM_LBUTTONUP, 0, 0, 0, 1);
  EXPECT_EQ(h.View(WM_LBUTTONDOWN, MK_LBUTTON, -30, -30), 1);
  t = EffectTrace();
  EXPECT_EQ(t.find("placed"), std::string::npos) << t;
  EXPECT_EQ(g_boxes.size(), 0u);
}

}  // namespace pen_test
