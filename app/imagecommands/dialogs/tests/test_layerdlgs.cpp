// "Duplicate Layer" and "Layer Mask Display Options" as a user drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ctlkit.h>
#include <dialogscript.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "layerdialogs.h"

namespace {

// Drives two modal layer dialogs through scripted steps and checks what they show, store and
// return. A test first puts an LtHost in place, which hands out one shared owner window, then
// builds small documents, queues script steps and runs the dialog, whose result comes back after a
// step posts OK or Cancel. Steps mostly record what they see in locals, and the expectations run
// once the dialog has returned. Warnings go to a handler that collects their text, so no real
// message box halts the run.
HWND LtOwner() {
  static HWND owner = dialogscript::MakeOwner("LvLayerDialogsTestOwner");
  return owner;
}

// Installed as the document host for its own lifetime. The destructor sets null, not an earlier
// host, so these must not be nested, and documents are closed before it leaves scope.
class LtHost : public CDocHost {
 public:
  LtHost() { SetDocHost(this); }
  ~LtHost() override { SetDocHost(nullptr); }
  HWND MainWindow() override { return LtOwner(); }
};

// Shared by the tests, so it must be cleared before a run whose messages are counted.
std::vector<std::string> g_ltBoxes;
int LtBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_ltBoxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  return IDOK;
}

std::string LtText(HWND dlg, int id) {
  char buf[128] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Only type 4 is told apart: it wraps an 8 x 6 work area and drops the local reference after the
// call. Other values take the white 8 x 6 branch. A null layerName leaves the name alone.
CLvex40Doc *LtDoc(int type, const char *title, const char *layerName) {
  auto *d = new CLvex40Doc;
  if (type == 4) {
    ZkWA2000::WA *wa = new ZkWA2000::WA(4, 8, 6, nullptr, true);
    d->OnCreateImage(0, INT_PTR(wa), INT_PTR(title), 0, 0);
    wa->Release();
  } else {
    // 72 goes into both the low and the high word.
    d->OnCreateImage(2, 8, 6, 72 | (72 << 16), RGB(255, 255, 255));
  }
  d->SetTitle(title);
  if (layerName && d->GetActiveLayer()) d->GetActiveLayer()->SetName(layerName);
  return d;
}

}  // namespace

TEST(DuplicateLayer, DestinationsEnableTheirControls) {
  LtHost host;
  CtlStart(GetModuleHandleA(nullptr));
  CLvex40Doc *a = LtDoc(16, "alpha", "Backdrop"), *b = LtDoc(16, "beta", "Other"), *p = LtDoc(4, "indexed", nullptr);
  // Stored as 1 while the local activate starts FALSE, so the TRUE expected at the end can only
  // come from the setting.
  AfxGetApp()->WriteProfileInt("DUBLICATE_LAYER", "ACTIVATE", 1);
  struct Seen {
    std::string as, layer;
    BOOL ok, asOn, nameOn, activateOn;
  };
  std::vector<Seen> seen;
  std::vector<std::string> items;
  // Takes one snapshot of texts and enabled states; seen[0] to seen[3] follow the order of the
  // calls.
  auto look = [&](HWND h) {
    seen.push_back({LtText(h, 1137), LtText(h, 1135), IsWindowEnabled(GetDlgItem(h, IDOK)),
                    IsWindowEnabled(GetDlgItem(h, 1137)), IsWindowEnabled(GetDlgItem(h, 1142)),
                    IsWindowEnabled(GetDlgItem(h, 1144))});
  };
  // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand; without it the dialog
  // would not learn of the new choice.
  auto pick = [&](HWND h, const char *title) {
    int i = int(SendDlgItemMessageA(h, 1143, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(title)));
    SendDlgItemMessageA(h, 1143, CB_SETCURSEL, WPARAM(i), 0);
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(1143, CBN_SELCHANGE), LPARAM(GetDlgItem(h, 1143)));
  };
  // Starts as a, so the null expected later shows that choosing "New" cleared it.
  CLvex40Doc *target = a;
  CString name;
  BOOL activate = FALSE;
  dialogscript::Script script({
      [&](HWND h) {
        int n = int(SendDlgItemMessageA(h, 1143, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          char buf[64] = "";
          SendDlgItemMessageA(h, 1143, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
          items.push_back(buf);
        }
        look(h);
        pick(h, "beta");
        look(h);
        pick(h, "indexed");
        look(h);
        pick(h, "New");
        look(h);
        SetDlgItemTextA(h, 1142, "fresh");
        // Posted, not sent, so the step returns before the dialog handles OK.
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
  });
  // Passed out of order, so the sorted list expected below is the dialog's doing.
  std::vector<AiOpenDocument> open{{b, "beta"}, {a, "alpha"}, {p, "indexed"}};
  ASSERT_EQ(RunDuplicateLayerDialog(a, open, TRUE, target, name, activate), IDOK);
  EXPECT_EQ(items, (std::vector<std::string>{"alpha", "beta", "indexed", "New"}));  // sorted, "New" last
  ASSERT_EQ(seen.size(), 4u);
  // the same document: a unique copy name, Activate off
  EXPECT_EQ(seen[0].as, "Backdrop copy");
  EXPECT_EQ(seen[0].layer, "Backdrop");
  EXPECT_TRUE(seen[0].ok && seen[0].asOn && !seen[0].nameOn && !seen[0].activateOn);
  // another document: Activate on
  EXPECT_TRUE(seen[1].ok && seen[1].asOn && !seen[1].nameOn && seen[1].activateOn);
  // a paletted document cannot take the layer
  EXPECT_FALSE(seen[2].ok);
  // a new document: its name instead of the copy's
  EXPECT_TRUE(seen[3].ok && !seen[3].asOn && seen[3].nameOn && !seen[3].activateOn);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(name, CString("fresh"));
  EXPECT_TRUE(activate);  // as stored
  for (CLvex40Doc *d : {a, b, p}) d->OnCloseDocument();
}

// The first step asks for the name the layer already has; the dialog stays open after the warning,
// and the second step accepts whatever it now proposes.
TEST(DuplicateLayer, AnExistingNameIsRefusedWithANewProposal) {
  LtHost host;
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(LtBox, nullptr);
  g_ltBoxes.clear();
  CLvex40Doc *a = LtDoc(16, "alpha", "Backdrop");
  std::string proposed;
  CLvex40Doc *target = nullptr;
  CString name;
  BOOL activate = TRUE;
  dialogscript::Script script({
      [&](HWND h) {
        SetDlgItemTextA(h, 1137, "Backdrop");
        // Unticked against activate's initial TRUE, so both the returned FALSE and the stored 0
        // come from this box.
        SendDlgItemMessageA(h, 1144, BM_SETCHECK, BST_UNCHECKED, 0);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
      [&](HWND h) {
        proposed = LtText(h, 1137);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
  });
  ASSERT_EQ(RunDuplicateLayerDialog(a, {{a, "alpha"}}, TRUE, target, name, activate), IDOK);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(g_ltBoxes, std::vector<std::string>{"Lumivex Warning: Layer with name 'Backdrop' already exists !"});
  EXPECT_EQ(proposed, "Backdrop copy");
  EXPECT_EQ(target, a);
  EXPECT_EQ(name, CString("Backdrop copy"));
  EXPECT_FALSE(activate);
  // The default 9 tells a missing entry from a stored 0.
  EXPECT_EQ(AfxGetApp()->GetProfileInt("DUBLICATE_LAYER", "ACTIVATE", 9), 0u);
  a->OnCloseDocument();
  LvSetMessageBoxHandler(old, nullptr);
}

TEST(LayerMaskOptions, OpacityRangeAndChosenColour) {
  LtHost host;
  CtlStart(GetModuleHandleA(nullptr));
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(LtBox, nullptr);
  struct {
    const char *typed;
    int result;  // -1: refused, the dialog stays (then Cancel)
  } rows[] = {{"0", 0}, {"100", 100}, {"150", -1}, {"37", 37}};
  for (auto &r : rows) {
    g_ltBoxes.clear();
    // Set afresh for each row, because an accepted row overwrites both colour and percent.
    BYTE rgb[3] = {255, 0, 0};
    int percent = 50;
    std::string opened;
    LRESULT swatch = 0;
    dialogscript::Script script({
        [&](HWND h) {
          opened = LtText(h, 1235);
          SendMessageA(h, 1464, 0, LPARAM(RGB(10, 20, 30)));  // a colour from the Select Color window
          swatch = SendDlgItemMessageA(h, 1233, WM_USER + 1, 0, 0);
          SetDlgItemTextA(h, 1235, r.typed);
          PostMessageA(h, WM_COMMAND, IDOK, 0);
        },
        [&](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); },
    });
    BOOL ok = RunLayerMaskTuneDialog(rgb, &percent);
    EXPECT_EQ(opened, "50");
    EXPECT_EQ(COLORREF(swatch), RGB(10, 20, 30));
    if (r.result < 0) {
      EXPECT_FALSE(ok) << r.typed;
      EXPECT_EQ(g_ltBoxes.size(), 1u) << r.typed;
      // Still the starting value, although the field held 150 when Cancel came.
      EXPECT_EQ(percent, 50);
    } else {
      EXPECT_TRUE(ok) << r.typed;
      EXPECT_EQ(percent, r.result);
      EXPECT_EQ(rgb[0], 10);
      EXPECT_EQ(rgb[1], 20);
      EXPECT_EQ(rgb[2], 30);
    }
  }
  LvSetMessageBoxHandler(old, nullptr);
}
