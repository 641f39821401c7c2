// The document's Invert runs the registered tool "zk_invert" through the tool runner: the
// whole image or the selection inverted as one undo step, greyed for indexed images; a tool
// menu command lets go of the instance it made when the tool got no window.
#include <fraglib.h>
#include <hostapi.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include <cstring>
#include <vector>

#include "docopen.h"
#include "shell.h"
#include "shelltest.h"

using ZkWA2000::WA;

namespace {

struct HtUI : CCmdUI {
  int enabled = -1;
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  void SetCheck(int) override {}
  void SetText(LPCSTR) override {}
};

int HtInvertEnabled(CLvex40Doc *doc) {
  HtUI ui;
  ui.m_nID = 33069;
  doc->OnCmdMsg(33069, int(CN_UPDATE_COMMAND_UI), &ui, nullptr);
  return ui.enabled;
}

// A document over a w x h image of the type (16 colour, 8 grey, 4 indexed) with varied pixels.
CLvex40Doc *HtOpen(int type, int w, int h, void **handle) {
  WA *wa = new WA(type, w, h, nullptr, true);
  if (type == 4) {
    PALETTEENTRY pal[256] = {};
    for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    wa->SetPaletteEntries(0, 256, pal);
  }
  {
    WAPIX px(wa, 1);
    const int n = type == 16 ? 3 : 1;
    for (int y = 0; y < h; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < w * n; ++x) r[x] = BYTE((x * 37 + y * 11) & 0xFF);
    }
  }
  *handle = App().CreateNewImage("invert.bmp", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  return *handle ? ImageDocument(*handle) : nullptr;
}

std::vector<BYTE> HtPixels(CLvex40Doc *doc) {
  WA *wa = doc->GetActiveLayer()->GetImage();
  std::vector<BYTE> v;
  if (!wa) return v;
  {
    WAPIX px(wa, 0);
    const int n = wa->GetType() == 16 ? 3 : 1;
    for (int y = 0; y < wa->GetH(); ++y) {
      const BYTE *r = px.GetAccessToRow(y);
      v.insert(v.end(), r, r + wa->GetW() * n);
    }
  }
  wa->Release();
  return v;
}

void HtClose(void *doc) {
  if (doc) App().CloseDocument(doc);
  ShellTest::Pump();
}

}  // namespace

TEST(HostTool, InvertRunsTheRegisteredToolAsOneStep) {
  LVSITE *s = GlobalSite();
  ASSERT_NE(LVGetRegToolIDNumber(s, "zk_invert"), 0);
  int edge = -1, mode = -1;
  LVGetGSSmoothEdge(s, &edge, &mode);
  ASSERT_EQ(edge, 0);  // a hard edge: every pixel in the selection is inverted in full
  struct Case {
    int type;
    bool selection;
  };
  for (const Case c : {Case{16, false}, Case{16, true}, Case{8, false}, Case{8, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.selection ? " selection" : " whole"));
    const int w = 23, h = 17, n = c.type == 16 ? 3 : 1;
    void *d = nullptr;
    CLvex40Doc *doc = HtOpen(c.type, w, h, &d);
    ASSERT_TRUE(doc);
    EXPECT_EQ(HtInvertEnabled(doc), 1);
    const LVRECT area = {4, 3, 9, 6};
    if (c.selection) {
      FRAGMENT *f = CreateRectFrg(&area, 0);
      doc->SetSelection(f, FALSE);
      DeleteFragment(f);
    }
    const std::vector<BYTE> before = HtPixels(doc);
    const int steps = doc->Backups().UndoCount();
    doc->OnCmdMsg(33069, CN_COMMAND, nullptr, nullptr);
    ShellTest::Pump();
    const std::vector<BYTE> after = HtPixels(doc);
    ASSERT_EQ(after.size(), before.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool in = !c.selection || (x >= area.x && x < area.x + area.width && y >= area.y &&
                                         y < area.y + area.height);
        for (int k = 0; k < n; ++k) {
          const size_t i = size_t(y * w + x) * size_t(n) + size_t(k);
          ASSERT_EQ(after[i], in ? 255 - before[i] : before[i]) << "x " << x << " y " << y;
        }
      }
    // the picture shows it
    const COLORREF shown = ShellTest::ViewPixel(d, 5, 4);
    const size_t i = size_t(4 * w + 5) * size_t(n);
    EXPECT_EQ(GetRValue(shown), n == 3 ? after[i + 2] : after[i]);
    // one step; undo gives the image back
    EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
    doc->UndoRedo(FALSE);
    EXPECT_EQ(HtPixels(doc), before);
    HtClose(d);
  }
}

TEST(HostTool, InvertIsGreyedForIndexedImages) {
  void *d = nullptr;
  CLvex40Doc *doc = HtOpen(4, 8, 8, &d);
  ASSERT_TRUE(doc);
  EXPECT_EQ(HtInvertEnabled(doc), 0);
  HtClose(d);
}

TEST(HostTool, AToolMenuCommandReleasesAnInstanceWithoutWindow) {
  LVSITE *s = GlobalSite();
  ToolMenuMap &map = *App().m_toolMenus;
  const UINT command = map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Blur"));
  ASSERT_NE(command, 0u);
  ASSERT_LT(command, 900u);
  // the module stays loaded meanwhile, its count with it
  const void *key = reinterpret_cast<const void *>(uintptr_t(LVGetRegToolIDNumber(s, "Menu_Blur")));
  ASSERT_TRUE(LVLockRegToolLibrary(s, key, 1));
  auto live = LvProc<int (*)()>(GetProcAddress(LVGetRegToolModule(s, key, 1), "MenuLiveCount"));
  ASSERT_TRUE(live);
  const int before = live();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(map.ExecuteCommand(command), 1);
  ShellTest::Pump();
  EXPECT_EQ(live(), before);
  LVUnlockRegToolLibrary(s, key, 1);
}
