// The area tools: registration, effect compatibility, the parameters they prepare, help,
// and the road of a request from a tool window's Apply to changed pixels.
#include <hostsel.h>

#include <algorithm>

#include "../areakit/areakit.h"
#include "areatest.h"

using areatest::AreaHost;
using areatest::ToolWindow;
using ZkWA2000::WA;

namespace area_test {

namespace {

using AreaKit = AreaHost;

TEST_F(AreaKit, RegistersNineToolsInOrderWithTheirFlags) {
  struct Reg {
    const char *name, *menu;
    DWORD frag, caps;
    int panes, dragTemplate;
  } regs[] = {
      {"Area_Global", "S&election", 0xFF, 0x40004, 1, 0},  {"Area_Whole", "&Whole Image", 0x80, 0x30004, 2, 102},
      {"Area_Rect", "&Rectangle", 0x02, 0x30004, 2, 102},  {"Area_Ellipse", "&Ellipse", 0x04, 0x30004, 2, 102},
      {"Area_Poly", "&Polygon", 0x08, 0x30004, 2, 102},    {"Area_Text", "&Text", 0x10, 0x30004, 2, 102},
      {"Area_Wand", "&Magic Wand", 0x40, 0x30004, 2, 102}, {"Area_Line", "&Line", 0x20, 0x30004, 2, 102},
      {"##lv_Area_Type", "S&election", 0xFF, 0x40004, 1, 0},
  };
  WORD previous = 0;
  for (const Reg &r : regs) {
    SCOPED_TRACE(r.name);
    const WORD id = Id(r.name);
    ASSERT_NE(id, 0);
    EXPECT_GT(id, previous) << "registration order";
    previous = id;
    LVTOOLINFO info = {};
    ASSERT_TRUE(LVGetRegToolInfo(s, r.name, 0, &info));
    EXPECT_EQ(info.version, 0x300u);
    EXPECT_EQ(info.dataSize, sizeof(area::AreaData));
    EXPECT_EQ(info.pixelTypes, 0);
    EXPECT_EQ(info.fragmentFlags[0], r.frag);
    EXPECT_EQ(info.capsFlags[0], r.caps);
    EXPECT_EQ(info.capsFlags[1], 0u);
    EXPECT_EQ(info.methodFlags[0], 0u);
    EXPECT_EQ(info.paneCount, r.panes);
    if (r.panes == 2) {
      EXPECT_EQ(info.panes[1].templateId, DWORD(r.dragTemplate));
    }
    char menu[64] = {};
    LVGetRegToolMenuName(s, r.name, 0, menu, sizeof menu);
    EXPECT_STREQ(menu, r.menu);
    // the four parameters at their natural offsets (and the host's effect slot 1)
    struct P {
      int id;
      DWORD type, flags;
      WORD offset;
    } params[] = {{-32, 12, 2, WORD(offsetof(area::AreaData, effect))},
                  {-10, 13, 0, WORD(offsetof(area::AreaData, paneHost))},
                  {-22, 10, 6, 0},
                  {-24, 4, 2, WORD(offsetof(area::AreaData, aspect))},
                  {1, 12, 2, WORD(offsetof(area::AreaData, effect))}};
    for (const P &p : params) {
      const LVPARAMDEF *found = nullptr;
      for (int i = 0; i < info.paramCount; ++i)
        if (info.params[i].id == p.id) found = &info.params[i];
      if (p.id == 1 && std::string(r.name) != "##lv_Area_Type") {
        EXPECT_EQ(found, nullptr);
        continue;
      }
      ASSERT_NE(found, nullptr) << p.id;
      EXPECT_EQ(found->type, p.type) << p.id;
      EXPECT_EQ(found->flags & p.flags, p.flags) << p.id;
      EXPECT_EQ(found->offset, p.offset) << p.id;
    }
  }
  EXPECT_EQ(LVGetRegToolIDNumber(s, "Area_Nothing"), 0);
}

// Setting an effect: it must accept the tool's shape for some pixel type.
TEST_F(AreaKit, EffectCompatibilityByToolAndFragmentFlags) {
  struct Case {
    const char *area, *effect;
    int result;
  } cases[] = {
      {"Area_Rect", "AT_GreyRect", 0},   {"Area_Ellipse", "AT_GreyRect", 111}, {"Area_Global", "AT_GreyRect", 0},
      {"Area_Whole", "AT_GreyRect", 111}, {"Area_Line", "AT_Invert", 0},       {"Area_Poly", "AT_Float", 0},
      // capability rules: line selections needed or refused, text selections needed
      {"Area_Line", "AT_LineOnly", 0},    {"Area_Rect", "AT_LineOnly", 111},   {"Area_Global", "AT_LineOnly", 111},
      {"Area_Line", "AT_NotLine", 111},   {"Area_Rect", "AT_NotLine", 0},      {"Area_Text", "AT_TextOnly", 0},
      {"Area_Ellipse", "AT_TextOnly", 111},
      // in-place placement needs method bit 0
      {"Area_Rect", "AT_FloatOnly", 111},
  };
  for (const Case &c : cases) {
    LVTOOLINSTANCE *a = Create(c.area), *e = Create(c.effect);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(LVSetParameter(s, a, -32, 0, &e), c.result) << c.area << " " << c.effect;
    auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, a));
    EXPECT_EQ(d->effect != nullptr, c.result == 0) << "a refused effect is not kept";
    LVDeleteTool(s, e);
    LVDeleteTool(s, a);
  }
}

// The parameters an area tool sets on its effect, in order, before it is bound to an image.
TEST_F(AreaKit, PrepareEffectOrderWithoutImage) {
  LVTOOLINSTANCE *a = Create("Area_Rect"), *e = Create("AT_Trace");
  ASSERT_EQ(LVSetParameter(s, a, -32, 0, &e), 0);
  EXPECT_EQ(Trace(), "-16=0 -7=1 -4=0 -26=0 -21=0 59=1 -6=0 -14=0 -13=0 -9=0 58=0 ");
  LVDeleteTool(s, e);
  LVDeleteTool(s, a);
}

// The Line tool's edge width from the edge style: relative to the line's width or to the
// selection's size, truncating.
TEST_F(AreaKit, LineEdgeWidths) {
  LVTOOLINSTANCE *a = Create("Area_Line"), *e = Create("AT_Trace");
  auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, a));
  d->image = host->imageWnd;
  d->paint = reinterpret_cast<area::PaintState *>(LVGetImageFragPaintStruct(s, host->imageWnd, 0));
  d->state |= area::kActive;
  d->edgeStyle = {1, 0, 1, 0, 2, {5, 6, 7, 8}, {10, 20, 50, 70}, {1, 2, 40, 4}};
  d->paint->which = 3;
  struct Case {
    FRAGMENT *f;
    int relative, absolute;
    const char *width, *flags;
  } cases[] = {
      {CreateLineFrg(1, 1, 10, 1, 6, 0, 0), 1, 0, "-13=3 ", "-14=2 "},
      {[] { LVRECT r = {0, 0, 100, 60}; return CreateRectFrg(&r, 0); }(), 1, 0, "-13=40 ", "-14=2 "},
      {nullptr, 1, 0, "-13=0 ", "-14=2 "},
      {nullptr, 0, 0, "-13=102 ", "-14=3 "},  // 40 % of 255
      {nullptr, 0, 1, "-13=7 ", "-14=3 "},    // pixels of the chosen entry
  };
  for (Case &c : cases) {
    d->edgeStyle.relative = c.relative;
    d->edgeStyle.absolute = c.absolute;
    LVSetImageFrg(s, host->imageWnd, c.f, 0);
    ClearTrace();
    ASSERT_EQ(LVSetParameter(s, a, -32, 0, &e), 0);
    const std::string t = Trace();
    EXPECT_NE(t.find(c.width), std::string::npos) << t;
    EXPECT_NE(t.find(c.flags), std::string::npos) << t;
    if (c.f) DeleteFragment(c.f);
  }
  LVDeleteTool(s, e);
  d->state &= ~area::kActive;
  LVDeleteTool(s, a);
}

TEST_F(AreaKit, HelpContextsAndAPendingErrorShownOnce) {
  int (*help)(LVSITE *, int, void *) = reinterpret_cast<int (*)(LVSITE *, int, void *)>(Proc("areakit.so", "ToolHelp"));
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help(s, 0, reinterpret_cast<void *>(uintptr_t(Id("Area_Whole")))), 1);
  BYTE record[8] = {};
  const WORD line = Id("Area_Line");
  memcpy(record + 4, &line, 2);
  help(s, 4, record);
  EXPECT_EQ(host->helpTexts, (std::vector<UINT>{20004, 20005}));
  EXPECT_EQ(help(s, 2, reinterpret_cast<void *>(uintptr_t(0xFFF0))), -1);
  EXPECT_EQ(help(s, 7, nullptr), -1);

  // a rectangle given to the Ellipse tool is refused with its own text
  LVTOOLINSTANCE *a = Create("Area_Ellipse");
  auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, a));
  d->image = host->imageWnd;
  d->paint = reinterpret_cast<area::PaintState *>(LVGetImageFragPaintStruct(s, host->imageWnd, 0));
  d->state |= area::kActive;
  LVRECT r = {1, 1, 4, 4};
  FRAGMENT *rect = CreateRectFrg(&r, 0);
  // the host answers the tool's 512 by asking Help 10 for the text at once
  EXPECT_EQ(LVSetParameter(s, a, -22, 0, &rect), LVE_TOOLSHOWN);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ERROR:\nInternal error (Bad type of fragment). Please call to technical support.");
  EXPECT_EQ(boxes[0].caption, "Area Type Tool");
  EXPECT_EQ(help(s, 10, a), 0);
  EXPECT_EQ(boxes.size(), 1u) << "shown once";
  // an ellipse is taken as the image's selection; null drops it
  FRAGMENT *ell = CreateEllipticFrg(&r, 1);
  EXPECT_EQ(LVSetParameter(s, a, -22, 0, &ell), 0);
  ASSERT_NE(host->imageFrg, nullptr);
  EXPECT_EQ(GetFragmentType(host->imageFrg), FRGT_ELLIPSE);
  EXPECT_EQ(host->paint[0], 3);
  EXPECT_EQ(host->paint[1], 1);
  FRAGMENT *none = nullptr;
  EXPECT_EQ(LVSetParameter(s, a, -22, 0, &none), 0);
  EXPECT_EQ(host->imageFrg, nullptr);
  EXPECT_EQ(host->paint[0], 4);
  DeleteFragment(rect);
  DeleteFragment(ell);
  d->state &= ~area::kActive;
  LVDeleteTool(s, a);
}

// A menu click on an effect: the host opens its tool window with the selection pane first;
// Apply clicked through the input runs the effect once over the image.
TEST_F(AreaKit, RoadOfARequestAppliesTheEffectOnce) {
  const std::vector<BYTE> before = Pixels(image);
  ToolWindow tw(s, Id("AT_Invert"));
  ASSERT_NE(tw.area, nullptr);
  ASSERT_NE(tw.window, nullptr);
  ASSERT_GE(tw.panes.size(), 1u);
  EXPECT_EQ(LVGetPaneData(s, tw.panes[0])->tool, tw.area) << "the area tool's pane comes first";
  EXPECT_EQ(LVGetToolID(s, tw.area), Id("##lv_Area_Type"));
  HWND apply = tw.AreaItem(105);
  ASSERT_NE(apply, nullptr);
  char text[32] = {};
  GetWindowTextA(apply, text, sizeof text);
  EXPECT_STREQ(text, "&Apply");
  EXPECT_TRUE(IsWindowEnabled(apply));

  ShowWindow(tw.window, SW_SHOW);
  POINT p = LvDriverCenter(apply);
  LvDriverClick(p.x, p.y);
  LvDriverPump(tw.window);
  EXPECT_EQ(Runs(), 1);
  std::vector<BYTE> inverted = before;
  for (BYTE &b : inverted) b = BYTE(255 - b);
  EXPECT_EQ(Pixels(image), inverted);
  ASSERT_EQ(host->doc.steps.size(), 1u);
  EXPECT_EQ(host->doc.steps[0], "Invert");
  EXPECT_TRUE(boxes.empty());
}

// A whole-image tool that makes one new image (as a conversion to a paletted type does): the
// area tool holds it without a selection, and Apply runs it once over the image, which takes
// the new picture after one undo step named after the tool, with no error shown.
TEST_F(AreaKit, WholeImageToolReplacesThePictureOnApply) {
  const std::vector<BYTE> before = Pixels(image);
  ToolWindow tw(s, Id("AT_WholeInvert"));
  ASSERT_NE(tw.area, nullptr) << "the area tool refused the whole-image tool";
  ASSERT_NE(tw.window, nullptr);
  HWND apply = tw.AreaItem(105);
  ASSERT_NE(apply, nullptr);
  EXPECT_TRUE(IsWindowEnabled(apply));
  SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(apply), BN_CLICKED), reinterpret_cast<LPARAM>(apply));
  EXPECT_EQ(Runs(), 1);
  WA *now = host->doc.wa[0];
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, image) << "the image kept its old picture";
  std::vector<BYTE> inverted = before;
  for (BYTE &b : inverted) b = BYTE(255 - b);
  EXPECT_EQ(Pixels(now), inverted);
  ASSERT_EQ(host->doc.steps.size(), 1u);
  EXPECT_EQ(host->doc.steps[0], "Whole Invert");
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_EQ(host->errorBoxes, 0);
}

// With a finished live preview, Apply keeps the previewed pixels and runs nothing itself.
TEST_F(AreaKit, FinishedPreviewIsTakenWithoutARun) {
  const std::vector<BYTE> before = Pixels(image);
  ASSERT_EQ(LVPreview_Init(s), 1);
  {
    ToolWindow tw(s, Id("AT_Invert"));
    ASSERT_NE(tw.effect, nullptr);
    ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tw.effect, 1), 1);
    for (int i = 0; i < 20; ++i) LVPreview_Wait();
    std::vector<BYTE> inverted = before;
    for (BYTE &b : inverted) b = BYTE(255 - b);
    ASSERT_EQ(Pixels(image), inverted) << "the preview shows the result";
    ClearTrace();
    SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(tw.AreaItem(105)));
    EXPECT_EQ(Runs(), 0);
    EXPECT_EQ(Pixels(image), inverted);
    EXPECT_EQ(host->doc.steps.size(), 1u);
    LVPreview_SetActiveTool(s, host->mainWnd, nullptr, 1);
  }
  LVPreview_Destroy();
}

// On a paletted image the effect cannot run: Apply names the types it could run on.
TEST_F(AreaKit, ApplyOnAnImageTypeTheEffectRefusesListsTheTypes) {
  SetImage(4, 8, 8);
  struct Case {
    const char *effect, *list;
  } cases[] = {
      {"AT_Invert", "8-bit grayscale or 24-bit truecolor"},
      {"AT_Trace", "8-bit grayscale, 24-bit truecolor, 48-bit truecolor or 16-bit grayscale"},
  };
  for (const Case &c : cases) {
    boxes.clear();
    ToolWindow tw(s, Id(c.effect));
    ASSERT_NE(tw.window, nullptr);
    SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(tw.AreaItem(105)));
    ASSERT_EQ(boxes.size(), 1u) << c.effect;
    EXPECT_EQ(boxes[0].text, std::string("This tool can't be executed for this image type. Please convert this "
                                         "image to ") + c.list + " one.");
    EXPECT_EQ(boxes[0].caption, "Area Type Tool");
  }
  EXPECT_EQ(Runs(), 0);
}

// A floating result placed by -23: first point minus second point is the top-left corner.
TEST_F(AreaKit, FloatingResultPlacedByItsPoints) {
  auto stubLog = reinterpret_cast<const char *(*)()>(Proc("lvtm_insertstub.so", "StubLog"));
  ASSERT_NE(stubLog, nullptr);
  ToolWindow tw(s, Id("AT_Float"));
  ASSERT_NE(tw.effect, nullptr);
  POINT pts[2] = {{100, 80}, {10, 10}};
  ASSERT_EQ(LVSetParameter(s, tw.effect, -23, 0, &pts[0]), 0);
  ASSERT_EQ(LVSetParameter(s, tw.effect, -23, 1, &pts[1]), 0);
  SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
               reinterpret_cast<LPARAM>(tw.AreaItem(105)));
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(std::string(stubLog()),
            "place 90 70 16 12 effect " + std::to_string(Id("AT_Float")) + " whole 1 out 1 mask 1 alpha 0");
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
}

}  // namespace

namespace {

// An effect that may grow the layer to its parameter 57: the layer grows under one undo step
// named after the effect; a layer that cannot grow gives the failure back, its step is
// undone and the effect does not run.
TEST_F(AreaKit, LayerGrowthAndAFailedResize) {
  WA *layer = NewWA(8, 16, 12, nullptr), *mask = NewWA(8, 16, 12, nullptr);
  host->AddLayer(layer, mask, POINT{0, 0});
  host->doc.wa[3] = NewWA(8, 16, 12, nullptr);  // the layer's transparency work area
  layer->Release();
  mask->Release();
  struct Case {
    int fails;
    size_t steps;
    int undone, runs;
    int width;
  } cases[] = {{0, 1, 0, 1, 24}, {1, 1, 1, 0, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fails);
    host->doc.steps.clear();
    host->doc.undone = 0;
    host->resizeCalls.clear();
    host->resizeFails = c.fails;
    boxes.clear();
    ToolWindow tw(s, Id("AT_Grow"));
    ASSERT_NE(tw.effect, nullptr);
    LVRECT want = {-4, -2, 24, 16};
    ASSERT_EQ(LVSetParameter(s, tw.effect, 57, 0, &want), 0);
    ClearTrace();
    SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(tw.AreaItem(105)));
    EXPECT_EQ(host->resizeCalls, (std::vector<std::string>{"resize -4 -2 20 14"}));
    ASSERT_EQ(host->doc.steps.size(), c.steps);
    EXPECT_EQ(host->doc.steps[0], "Grow Layer");
    EXPECT_EQ(host->doc.undone, c.undone);
    EXPECT_EQ(Runs(), c.runs);
    EXPECT_EQ(host->doc.layers[0].image->GetW(), c.width);
    EXPECT_EQ(boxes.empty(), c.fails == 0) << "a failure is reported";
    // the layer back at its first size for the next case
    host->ClearLayers();
    WA *l2 = NewWA(8, 16, 12, nullptr), *m2 = NewWA(8, 16, 12, nullptr);
    host->AddLayer(l2, m2, POINT{0, 0});
    l2->Release();
    m2->Release();
  }
}

}  // namespace

namespace {

// Help on the Apply button of the selection pane opens its context; a control outside the
// table is left to the host's default help.
TEST_F(AreaKit, PaneHelpOnApply) {
  ToolWindow tw(s, Id("AT_Invert"));
  HWND apply = tw.AreaItem(105);
  ASSERT_NE(apply, nullptr);
  LvClearHelpRequests();
  HELPINFO hi = {};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.iCtrlId = GetDlgCtrlID(apply);
  hi.hItemHandle = apply;
  auto proc = reinterpret_cast<INT_PTR (*)(LVSITE *, HWND, LVTUNERDATA *, UINT, WPARAM, LPARAM)>(
      Proc("areakit.so", "SelectGlobalParams"));
  ASSERT_NE(proc, nullptr);
  LVTUNERDATA *user = LVGetPaneData(s, tw.panes[0]);
  EXPECT_EQ(proc(s, tw.window, user, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)), 1);
  ASSERT_EQ(LvGetHelpRequestCount(), 1);
  LVHELPRECORD r = {};
  ASSERT_TRUE(LvGetHelpRequest(0, &r));
  EXPECT_EQ(r.command, UINT(HELP_WM_HELP));
  EXPECT_STREQ(r.file, "lvex50.hlp");
  ASSERT_GE(r.pairCount, 1);
  EXPECT_EQ(r.pairs[0][0], DWORD(hi.iCtrlId));
  EXPECT_EQ(r.pairs[0][1], 13200u);
  hi.iCtrlId += 1000;
  EXPECT_EQ(proc(s, tw.window, user, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)), 0);
  EXPECT_EQ(LvGetHelpRequestCount(), 1);
}

// The hook follows the image windows: a destroyed image leaves the tool without one and its
// Apply disabled; a view activation binds it again.
TEST_F(AreaKit, ClosingTheImageWindowDisablesApply) {
  ToolWindow tw(s, Id("AT_Invert"));
  HWND apply = tw.AreaItem(105);
  ASSERT_TRUE(IsWindowEnabled(apply));
  MSG m = {};
  m.hwnd = host->imageWnd;
  m.message = WM_DESTROY;
  int r = 4;
  LVIsSomethingInterest(s, &m, 4, &r);
  EXPECT_FALSE(IsWindowEnabled(apply));
  m.message = 0x4DC;
  m.wParam = 1;
  r = 4;
  LVIsSomethingInterest(s, &m, 4, &r);
  EXPECT_TRUE(IsWindowEnabled(apply));
  // a paletted image: the effect cannot run there, Apply names the types instead of running
  SetImage(4, 8, 8);
  r = 4;
  LVIsSomethingInterest(s, &m, 4, &r);
  SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(apply), BN_CLICKED), reinterpret_cast<LPARAM>(apply));
  EXPECT_EQ(Runs(), 0);
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

namespace {

// the style manager of the test: every edge style it hands out has insert mode 5
int LoadEdgeStyle(LVHOSTINTERFACE *, int kind, void *block, const char *) {
  if (kind != 2 || !block) return 0;
  area::EdgeStyle e = {1, 5, 1, 0, 9, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  memcpy(block, &e, sizeof e);
  return 1;
}

// One status-bar source for every instance of the module, and a fresh instance starts with
// insert mode 0 whatever edge style was saved.
TEST_F(AreaKit, SharedStatusSourceAndInsertModeZero) {
  host->tables[LVIF_B][9] = reinterpret_cast<void *>(LoadEdgeStyle);
  const size_t before = host->sbPanes.size();
  LVTOOLINSTANCE *a = Create("Area_Rect"), *b = Create("Area_Ellipse"), *w = Create("Area_Whole");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(host->sbPanes.size(), before + 1);
  EXPECT_EQ(host->sbPanes.back(), 2);
  for (LVTOOLINSTANCE *t : {a, b, w}) {
    auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, t));
    EXPECT_EQ(d->edgeStyle.insertMode, 0);
    EXPECT_EQ(d->edgeStyle.smooth, 1) << "the rest of the style is kept";
  }
  // the index from the settings is held to the tables when it is used
  LVTOOLINSTANCE *e = Create("AT_Trace");
  ClearTrace();
  auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, a));
  d->kind = area::kLine;  // the edge of a line tool comes from the tool's own style
  d->edgeStyle.absolute = 1;
  ASSERT_EQ(LVSetParameter(s, a, -32, 0, &e), 0);
  EXPECT_NE(Trace().find("-13=4 "), std::string::npos) << Trace();
  d->kind = area::kRect;
  LVDeleteTool(s, e);
  for (LVTOOLINSTANCE *t : {a, b, w}) LVDeleteTool(s, t);
  host->tables[LVIF_B][9] = nullptr;
}

}  // namespace

namespace {

// A floating result with transparency on a layer that takes it: the layer grows to hold the
// placed result under a step named after the effect; when it cannot grow the failure is
// reported, the step undone and nothing inserted.
TEST_F(AreaKit, FloatingResultGrowsTheLayerOrStops) {
  auto stubLog = reinterpret_cast<const char *(*)()>(Proc("lvtm_insertstub.so", "StubLog"));
  auto stubClear = reinterpret_cast<void (*)()>(Proc("lvtm_insertstub.so", "StubClear"));
  ASSERT_NE(stubClear, nullptr);
  struct Case {
    int fails;
    int undone;
    bool inserted;
  } cases[] = {{0, 0, true}, {1, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fails);
    host->ClearLayers();
    WA *layer = NewWA(8, 16, 12, nullptr), *mask = NewWA(8, 16, 12, nullptr);
    host->AddLayer(layer, mask, POINT{0, 0});
    layer->Release();
    mask->Release();
    if (!host->doc.wa[3]) host->doc.wa[3] = NewWA(8, 16, 12, nullptr);
    host->doc.steps.clear();
    host->doc.undone = 0;
    host->resizeCalls.clear();
    host->resizeFails = c.fails;
    boxes.clear();
    stubClear();
    ToolWindow tw(s, Id("AT_Float"));
    ASSERT_NE(tw.effect, nullptr);
    POINT pts[2] = {{100, 80}, {10, 10}};
    LVSetParameter(s, tw.effect, -23, 0, &pts[0]);
    LVSetParameter(s, tw.effect, -23, 1, &pts[1]);
    SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(tw.AreaItem(105)));
    EXPECT_EQ(host->resizeCalls, (std::vector<std::string>{"resize 0 0 106 82"}));
    ASSERT_EQ(host->doc.steps.size(), 1u);
    EXPECT_EQ(host->doc.steps[0], "Float");
    EXPECT_EQ(host->doc.undone, c.undone);
    if (c.inserted) {
      EXPECT_EQ(std::string(stubLog()),
                "place 90 70 16 12 effect " + std::to_string(Id("AT_Float")) + " whole 1 out 1 mask 1 alpha 1");
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(std::string(stubLog()), "");
      EXPECT_EQ(boxes.size(), 1u);
    }
  }
}

}  // namespace

namespace {

// With the real insert tool: a floating result over the whole image, centred, lands in it.
struct AreaWithInsert : AreaHost {
  std::vector<std::string> Modules() const override { return {"areakit.so", "testmodules/lvtm_areafx.so", "inserttool.so"}; }
};

TEST_F(AreaWithInsert, FloatingResultInsertedIntoTheImage) {
  if (!Id("#Insert_Tool")) GTEST_SKIP() << "inserttool is not built here";
  ToolWindow tw(s, Id("AT_Float"));
  ASSERT_NE(tw.effect, nullptr);
  SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
               reinterpret_cast<LPARAM>(tw.AreaItem(105)));
  EXPECT_EQ(Runs(), 1);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  const std::vector<BYTE> px = Pixels(host->doc.wa[0]);
  EXPECT_EQ(std::count(px.begin(), px.end(), BYTE(200)), std::ptrdiff_t(px.size()));
}

}  // namespace

namespace {

// Apply of the selection pane asks whether the active layer may change: a text layer and a
// layer with locked transparency are refused with their texts, and nothing runs.
TEST_F(AreaKit, LockedLayersRefuseApply) {
  struct Case {
    DWORD flags;
    const char *text;
  } cases[] = {
      {0x400000, "This type layer must be rasterized before proceeding. Its text will no longer be editable."},
      {0x100001, "Layer transparency is locked. Unlock it to perform this action!"},
      {0x100000, nullptr},  // bit 20 alone: the layer may change
  };
  for (const Case &c : cases) {
    host->ClearLayers();
    WA *layer = NewWA(8, 16, 12, nullptr);
    host->AddLayer(layer, nullptr, POINT{0, 0});
    layer->Release();
    host->doc.layers[0].psdFlags = c.flags;
    boxes.clear();
    ClearTrace();
    ToolWindow tw(s, Id("AT_Invert"));
    SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(tw.AreaItem(105)));
    if (c.text) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].caption, "Area Type Tool");
      EXPECT_EQ(Runs(), 0);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(Runs(), 1);
    }
  }
}

}  // namespace

namespace {

// The Rectangle tool's pane in an effect's tool window: its selection handler is made on
// attach, and Apply runs the effect over the image's selection only.
TEST_F(AreaKit, RectanglePaneAppliesOverTheSelection) {
  const std::vector<BYTE> before = Pixels(image);
  ToolWindow tw(s, Id("AT_Invert"));
  ASSERT_NE(tw.effect, nullptr);
  LVTOOLINSTANCE *rect = Create("Area_Rect");
  ASSERT_EQ(LVSetParameter(s, rect, -32, 0, &tw.effect), 0);
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tw.area, LVSP_TOOLWND, 0, &w);
  ASSERT_NE(w, nullptr);
  host->selCalls.clear();
  ASSERT_EQ(LVSetParameter(s, rect, LVSP_TOOLWND, 0, &w), 0);
  LVOpenAllToolTuners(s, rect, 1, -1);
  ASSERT_FALSE(host->selCalls.empty());
  EXPECT_EQ(host->selCalls[0], "create 1");
  HWND window = LVGetPaneDialogWindow(s, w);
  HWND apply = nullptr;
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g))
    if (LVGetPaneData(s, g)->tool == rect) apply = GetDlgItem(window, 105 + LVGetPaneIDShift(s, g));
  ASSERT_NE(apply, nullptr);
  // the user's rectangle: columns 2..9, rows 3..7
  LVRECT r = {2, 3, 8, 5};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  LVSetImageFrg(s, host->imageWnd, f, 0);
  host->paint[0] = 3;
  ClearTrace();
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(apply), BN_CLICKED), reinterpret_cast<LPARAM>(apply));
  EXPECT_EQ(Runs(), 1);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  const std::vector<BYTE> after = Pixels(image);
  int inside = 0, outside = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const size_t i = size_t(y) * 16 + x;
      const bool in = x >= 2 && x < 10 && y >= 3 && y < 8;
      if (in) inside += after[i] == BYTE(255 - before[i]);
      else outside += after[i] == before[i];
    }
  EXPECT_EQ(inside, 8 * 5);
  EXPECT_EQ(outside, 16 * 12 - 8 * 5);
  DeleteFragment(f);
  LVCloseAllToolTuners(s, rect);
  LVDeleteTool(s, rect);
  LVReleaseToolWnd(w);
}

}  // namespace

namespace {

// The selection read back: the Whole and Line tools report none, the others the image's
// current selection of their shape; the aspect is kept with its switch.
TEST_F(AreaKit, SelectionReadBackAndAspect) {
  LVRECT r = {1, 1, 5, 4};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  LVSetImageFrg(s, host->imageWnd, f, 0);
  DeleteFragment(f);
  struct Case {
    const char *name;
    bool some;
  } cases[] = {{"Area_Rect", true}, {"Area_Whole", false}, {"Area_Line", false}, {"Area_Global", true}};
  for (const Case &c : cases) {
    LVTOOLINSTANCE *a = Create(c.name);
    auto *d = static_cast<area::AreaData *>(LVGetDataAddress(s, a));
    d->image = host->imageWnd;
    d->paint = reinterpret_cast<area::PaintState *>(LVGetImageFragPaintStruct(s, host->imageWnd, 0));
    d->paint->which = 3;
    d->state |= area::kActive;
    FRAGMENT *got = nullptr;
    EXPECT_EQ(LVGetParameter(s, a, -22, 0, &got), 0) << c.name;
    EXPECT_EQ(got != nullptr, c.some) << c.name;
    if (got) DeleteFragment(got);
    int aspect = 3;
    EXPECT_EQ(LVSetParameter(s, a, -24, 0, &aspect), 0);
    EXPECT_EQ(d->aspect, 3);
    EXPECT_EQ(d->aspectOn, 1);
    d->state &= ~area::kActive;
    LVDeleteTool(s, a);
  }
}

}  // namespace

}  // namespace area_test

namespace {

// An explosion widens its output by margins at the selection's place and writes the centres of
// the selection and of the output into -23: the area tool places the floating result by them,
// so the explosion stays centred on the selection.
struct AreaWithBurst : AreaHost {
  std::vector<std::string> Modules() const override {
    return {"areakit.so", "burstfx.so", "testmodules/lvtm_insertstub.so"};
  }
};

TEST_F(AreaWithBurst, ExplosionCentredOnTheSelection) {
  if (!Id("Burst")) GTEST_SKIP() << "burstfx is not built here";
  auto stubLog = reinterpret_cast<const char *(*)()>(Proc("lvtm_insertstub.so", "StubLog"));
  ASSERT_NE(stubLog, nullptr);
  ToolWindow tw(s, Id("Burst"));
  ASSERT_NE(tw.effect, nullptr);
  SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tw.AreaItem(105)), BN_CLICKED),
               reinterpret_cast<LPARAM>(tw.AreaItem(105)));
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  // the whole 16 x 12 image at maximum 50 (doubled for Burst): R = trunc(sqrt(256 / 2)) = 11,
  // margins 12 left and right and trunc(sqrt(144 / 2)) = 8 above and below; the 40 x 28
  // result is centred on (8, 6)
  const std::string log = stubLog();
  EXPECT_EQ(log.rfind("place -12 -8 40 28 ", 0), 0u) << log;
}

}  // namespace
