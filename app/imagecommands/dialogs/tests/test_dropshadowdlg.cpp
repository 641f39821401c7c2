// "Drop Shadow" over a document: stored values clamped on opening, the preview layer made,
// placed by the angle, distance and softness, taken out and put back, removed by Cancel, and
// handed to the document's command after OK; the spin buttons step their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ctlkit.h>
#include <dialogscript.h>
#include <doctransform.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "imagedialogs.h"

namespace {

HWND DsOwner() {
  static HWND owner = dialogscript::MakeOwner("LvDropShadowTestOwner");
  return owner;
}

class DsHost : public CDocHost {
 public:
  CLvex40Doc *doc = nullptr;
  DsHost() { SetDocHost(this); }
  ~DsHost() override { SetDocHost(nullptr); }
  HWND MainWindow() override { return DsOwner(); }
  CLvex40Doc *ActiveDocument() override { return doc; }
};

std::string DsText(HWND dlg, int id) {
  char buf[64] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

void DsTypeInto(HWND dlg, int id, const char *text) {
  SetFocus(GetDlgItem(dlg, id));
  SendDlgItemMessageA(dlg, id, EM_SETSEL, 0, -1);
  LvDriverType(text);
}

void DsClick(HWND dlg, int id) {
  POINT p = LvDriverCenter(GetDlgItem(dlg, id));
  LvDriverClick(p.x, p.y);
}

void DsSettings(int degree, int opacity, int angle, int radius) {
  CWinApp *app = AfxGetApp();
  app->WriteProfileInt("DropShadow", "degree", degree);
  app->WriteProfileInt("DropShadow", "opacity", opacity);
  app->WriteProfileInt("DropShadow", "angle", angle);
  app->WriteProfileInt("DropShadow", "radius", radius);
  app->WriteProfileInt("DropShadow", "merge", 0);
  app->WriteProfileInt("DropShadow", "link", 1);
  app->WriteProfileInt("DropShadow", "fill", 0);
}

struct DsDoc : ::testing::Test {
  DsHost host;
  CLvex40Doc *doc = nullptr;
  CLayer *layer = nullptr;  // 10 x 6 at (5, 4)

  void SetUp() override {
    CtlStart(GetModuleHandleA(nullptr));
    doc = new CLvex40Doc;
    ASSERT_EQ(doc->OnCreateImage(2, 40, 30, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.doc = doc;
    ZkWA2000::WA *wa = new ZkWA2000::WA(16, 10, 6, nullptr, true);
    auto acc = wa->GetAccess();
    for (int y = 0; y < 6; ++y) memset(acc->GetWriteRow(y), 200, 30);
    layer = new CLayer(wa, POINT{5, 4}, FALSE, nullptr, 0);
    wa->Release();
    layer->SetName("a");
    ASSERT_EQ(doc->AddLayer(layer, FALSE), 1);
    layer->Release();
  }
  void TearDown() override {
    SetDropShadowDialogProc(nullptr);
    delete doc;
  }
  int Count() { return doc->Layers()->GetLayerCount(); }
};

}  // namespace

// Every test that writes the "DropShadow" settings is in this one suite, so they run in one
// process: suites run side by side share the program's settings file.
TEST_F(DsDoc, StoredValuesAreClamped) {
  struct {
    int degree, opacity, angle, radius;
    std::vector<std::string> shown;  // softness, opacity, angle, distance
  } cases[] = {
      {5, 0, 400, 5000, {"5", "1", "360", "999"}},
      {-4, 250, -10, -1, {"0", "100", "0", "0"}},
  };
  for (auto &c : cases) {
    DsSettings(c.degree, c.opacity, c.angle, c.radius);
    CDropShadowDlg dlg(CWnd::FromHandle(DsOwner()));
    std::vector<std::string> shown;
    dialogscript::Script script({[&](HWND h) {
      shown = {DsText(h, 1361), DsText(h, 1357), DsText(h, 1351), DsText(h, 1353)};
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(DsDoc, PreviewFollowsTheValuesAndCancelRemovesIt) {
  DsSettings(5, 100, 0, 10);
  CDropShadowDlg dlg(CWnd::FromHandle(DsOwner()));
  dlg.m_doc = doc;
  CLayer *first = nullptr;
  std::vector<std::string> seen;
  auto corner = [&]() {
    if (!dlg.m_previewLayer) return std::string("none");
    RECT r = dlg.m_previewLayer->Rect();
    int i = doc->Layers()->GetLayerIndex(dlg.m_previewLayer);
    return std::to_string(r.left) + "," + std::to_string(r.top) + (i == -1 ? " out" : " in");
  };
  dialogscript::Script script({
      [&](HWND h) { DsClick(h, 1364); },  // preview on
      [&](HWND h) {
        first = dlg.m_previewLayer;
        seen.push_back(corner());  // angle 0, distance 10, softness 5: (-5, +5)
        EXPECT_EQ(doc->Layers()->GetLayerIndex(first) + 1, doc->Layers()->GetLayerIndex(layer));
        DsClick(h, 1364);  // off
      },
      [&](HWND h) {
        seen.push_back(corner());
        DsClick(h, 1364);  // on again: the same layer
      },
      [&](HWND h) {
        EXPECT_EQ(dlg.m_previewLayer, first);
        seen.push_back(corner());
        DsTypeInto(h, 1361, "0");  // softness 0: made again, and placed
      },
      [&](HWND h) {
        seen.push_back(corner());
        DsTypeInto(h, 1351, "90");
      },
      [&](HWND h) {
        seen.push_back(corner());
        SendMessageA(h, 1537, 180, 0);  // the dial chosen at 180
      },
      [&](HWND h) {
        seen.push_back(corner() + " " + DsText(h, 1351));
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::string>{"0,9 in", "0,9 out", "0,9 in", "5,14 in", "15,4 in", "5,-6 in 180"}));
  EXPECT_EQ(Count(), 2);  // the background and the layer
  EXPECT_EQ(dlg.m_previewLayer, nullptr);
}

// The spin buttons beside the fields step them within their ranges.
TEST_F(DsDoc, TheSpinButtonsStepTheirFields) {
  DsSettings(5, 100, 0, 10);
  CDropShadowDlg dlg(CWnd::FromHandle(DsOwner()));
  std::vector<std::string> shown;
  auto press = [](HWND h, int spin, bool up) {
    RECT r;
    GetWindowRect(GetDlgItem(h, spin), &r);
    LvDriverClick((r.left + r.right) / 2, up ? r.top + 2 : r.bottom - 3);
  };
  dialogscript::Script script({
      [&](HWND h) { press(h, 1354, true); },    // distance 10 up
      [&](HWND h) { press(h, 1362, false); },   // softness 5 down
      [&](HWND h) { press(h, 1363, true); },    // opacity 100 up: at its top
      [&](HWND h) {
        shown = {DsText(h, 1353), DsText(h, 1361), DsText(h, 1357)};
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, (std::vector<std::string>{"11", "4", "100"}));
}

TEST_F(DsDoc, TheCommandTakesThePreviewAfterOk) {
  DsSettings(0, 60, 90, 10);
  InstallImageCommandDialogs();
  doc->SetActiveLayer(layer, TRUE, FALSE);
  dialogscript::Script script({[&](HWND h) { DsClick(h, 1364); },
                               [&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); }});
  ASSERT_EQ(DropShadowCommand(doc), 1);
  ASSERT_EQ(Count(), 3);
  CLayer *shadow = doc->Layers()->GetLayerAt(doc->Layers()->GetLayerIndex(layer) - 1);
  ASSERT_NE(shadow, nullptr);
  RECT r = shadow->Rect();
  EXPECT_EQ(r.left, 15);  // angle 90, distance 10: to the right
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(shadow->GetOptions().opacity, 60);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("DropShadow", "opacity", 0), 60u);
}
