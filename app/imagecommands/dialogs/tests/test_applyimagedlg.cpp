// "Apply Image" and "Mixing" run by the document's commands as a user drives them: previews
// shown in the document and taken back, one undo step a command, Cancel restoring every byte,
// a result that cannot be built keeping the dialog open, the stored values and their clamps,
// and Mixing's two deliveries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doccmdhost.h>
#include <dialogscript.h>
#include <fraglib.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "applyimagedlg.h"

namespace {

// Runs two document commands with their real dialogs and checks layer bytes, undo steps and stored
// settings afterwards. The fixture installs the host objects and a message box recorder, then
// builds two small documents from computed pixel patterns. Each test queues its steps in a
// dialogscript::Script before calling the command, because the call returns only once the dialog
// has closed. The steps drive controls and copy what they see into locals, which are compared
// after the command returns.
HWND AdOwner() {
  static HWND owner = dialogscript::MakeOwner("LvApplyImageTestOwner");
  return owner;
}

std::vector<std::string> g_adBoxes;
// Stands in for the message box: it keeps the text for the test to check and answers OK, so no
// real box stops a run.
int AdBox(HWND, LPCSTR text, LPCSTR, UINT, void *) {
  g_adBoxes.push_back(text ? text : "");
  return IDOK;
}

class AdHost : public CDocHost {
 public:
  // Set by SetUp once the target exists; until then the host reports no active document.
  CLvex40Doc *active = nullptr;
  AdHost() { SetDocHost(this); }
  ~AdHost() override { SetDocHost(nullptr); }
  HWND MainWindow() override { return AdOwner(); }
  CLvex40Doc *ActiveDocument() override { return active; }
};

class AdCommands : public CDocCommandHost {
 public:
  // The documents the dialog offers as sources, with the titles it lists them under.
  std::vector<AiOpenDocument> open;
  std::vector<CLayer *> newDocs;  // copies of the layers new documents were made from
  AdCommands() { SetDocCommandHost(this); }
  ~AdCommands() override {
    SetDocCommandHost(nullptr);
    for (CLayer *l : newDocs) l->Release();
  }
  int ApplyImageDialog(CLvex40Doc *doc, BOOL mixing) override { return RunApplyImageDialog(doc, mixing, open); }
  CLvex40Doc *NewDocumentFromLayer(CLayer *layer, const char *) override {
    // The copy belongs to this object and is released in the destructor, so a test can still look
    // at the layer after the command has finished with the original.
    newDocs.push_back(layer->Clone());
    return nullptr;  // no template here: the delivery fails and says so
  }
};

// Every layer of the stack: name, rectangle, visibility, image and mask rows.
std::string AdBytes(CLayersManager *m) {
  std::string out;
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    CLayer *l = m->GetLayerAt(i);
    const RECT &r = l->Rect();
    out += std::string(l->GetName()) + "|" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + (l->IsVisible() ? "v" : "h") + "|";
    // GetImage and GetMask hand out references that are given back below; a layer without a mask
    // yields null and adds nothing.
    for (ZkWA2000::WA *wa : {l->GetImage(), l->GetMask()}) {
      if (!wa) continue;
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
      for (int y = 0; y < wa->GetH(); ++y)
        out.append(reinterpret_cast<const char *>(a->GetReadRow(y)), size_t(wa->GetW() * wa->GetBPP() / 8));
      wa->Release();
    }
  }
  return out;
}

// Makes a layer with a computed pattern, so tests can predict single bytes. The caller owns the
// returned layer and releases it after adding it to a document.
CLayer *AdLayer(int type, RECT rc, BYTE a, BYTE b, const char *name) {
  ZkWA2000::WA *wa = NewWA(type, rc.right - rc.left, rc.bottom - rc.top, nullptr);
  {
    auto acc = wa->GetAccess();
    const int bpp = wa->GetBPP() / 8;
    for (int y = 0; y < wa->GetH(); ++y) {
      BYTE *row = acc->GetWriteRow(y);
      // x counts bytes, not pixels, so neighbouring channels differ. With a = 40 and b = 3, byte 5
      // of row 3 is 40 + (15 + 21) % 97 = 76.
      for (int x = 0; x < wa->GetW() * bpp; ++x) row[x] = BYTE(a + (x * b + y * 7) % 97);
    }
  }
  CLayer *l = new CLayer(wa, POINT{rc.left, rc.top}, FALSE, nullptr, 0);
  // Gives up this function's own reference; the layer keeps the image.
  wa->Release();
  l->SetName(name);
  return l;
}

void AdPick(HWND dlg, int id, const char *text) {
  int i = int(SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
  SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(i), 0);
  // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent by
  // hand. A text that is not in the list gives -1, which clears the selection.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}
void AdClick(HWND dlg, int id) {
  // Goes through the input driver at the control's centre, not by a posted command, so the button
  // gets a click as from a user.
  POINT p = LvDriverCenter(GetDlgItem(dlg, id));
  LvDriverClick(p.x, p.y);
}
std::vector<std::string> AdItems(HWND dlg, int id) {
  std::vector<std::string> out;
  int n = int(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so list texts have to stay under 64 characters.
    char buf[64] = "";
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
    out.push_back(buf);
  }
  return out;
}
std::string AdSelected(HWND dlg, int id) {
  int i = int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
  char buf[64] = "";
  // With nothing selected the index is negative and the result stays empty.
  if (i >= 0) SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
  return buf;
}

// The defaults in both sections (each test writes only what it needs).
void AdClearSettings() {
  CWinApp *app = AfxGetApp();
  for (const char *k : {"Source_doc", "Source_layer", "Source_channel", "Mask_doc", "Mask_source", "Mask_channel", "MERGE"})
    app->WriteProfileString("APPLY IMAGE", k, nullptr);
  for (const char *k : {"Source_inverted", "Mask_inverted", "PREVIEW", "MASK", "add_offset", "sub_offset"})
    app->WriteProfileInt("APPLY IMAGE", k, 0);
  app->WriteProfileInt("APPLY IMAGE", "OPACITY", 100);
  // Scales are stored in ten-thousandths: 10000 shows as 1 in the dialog.
  app->WriteProfileInt("APPLY IMAGE", "add_scale", 10000);
  app->WriteProfileInt("APPLY IMAGE", "sub_scale", 10000);
}

struct AdDocs : ::testing::Test {
  AdHost host;
  AdCommands commands;
  CLvex40Doc *target = nullptr, *other = nullptr;
  CLayer *base = nullptr, *top = nullptr;

  void SetUp() override {
    AdClearSettings();
    g_adBoxes.clear();
    target = new CLvex40Doc;
    ASSERT_EQ(target->OnCreateImage(2, 16, 12, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    target->SetTitle("target");
    base = AdLayer(16, RECT{0, 0, 16, 12}, 40, 3, "Base");
    top = AdLayer(16, RECT{2, 1, 13, 10}, 90, 5, "Top");
    // The layer the new document came with is looked up before the others are added, and deleted
    // only after them, so the document is not left without layers in between.
    CLayer *initial = target->Layers()->GetLayerAt(0);
    target->AddLayer(base, FALSE);
    target->AddLayer(top, FALSE);
    target->DeleteLayer(initial, FALSE, FALSE);
    // The document holds its own references, so base and top stay usable in the tests after these
    // releases.
    base->Release();
    top->Release();
    // The commands work on the active layer, and the tests below expect the result in Base.
    target->SetActiveLayer(base, TRUE, FALSE);
    other = new CLvex40Doc;
    ASSERT_EQ(other->OnCreateImage(2, 16, 12, 72 | (72 << 16), RGB(0, 0, 0)), 1);
    other->SetTitle("other");
    CLayer *o = AdLayer(16, RECT{0, 0, 16, 12}, 10, 11, "Picture");
    CLayer *first = other->Layers()->GetLayerAt(0);
    other->AddLayer(o, FALSE);
    other->DeleteLayer(first, FALSE, FALSE);
    o->Release();
    host.active = target;
    commands.open = {{target, "target"}, {other, "other"}};
    // Building the document may have marked it as changed; from here on the flag shows only what
    // the command did.
    target->SetModifiedFlag(FALSE);
    LvSetMessageBoxHandler(AdBox, nullptr);
  }
  void TearDown() override {
    LvSetMessageBoxHandler(nullptr, nullptr);
    target->OnCloseDocument();
    other->OnCloseDocument();
  }
};

}  // namespace

// Each preview has to change the document again, and Cancel has to bring back every byte, the undo
// count and the unmodified state.
TEST_F(AdDocs, CancelAfterSeveralPreviewsRestoresTheDocument) {
  const std::string before = AdBytes(target->Layers());
  const int undo = target->Backups().UndoCount();
  std::vector<std::string> sources, channels, layers, modes;
  std::string shown1, shown2, shown3;
  dialogscript::Script script({
      [&](HWND h) {
        sources = AdItems(h, 1145);
        layers = AdItems(h, 1146);
        channels = AdItems(h, 1148);
        modes = AdItems(h, 1155);
        AdClick(h, 196);  // Preview
      },
      [&](HWND h) {
        // A step records the effect of the step before it: shown1 is the first preview, shown2 the
        // one after the new mode and source, shown3 the one after the channel and the click.
        shown1 = AdBytes(target->Layers());
        AdPick(h, 1155, "Multiply");
        AdPick(h, 1145, "other");
      },
      [&](HWND h) {
        shown2 = AdBytes(target->Layers());
        AdPick(h, 1148, "Green");
        AdClick(h, 1150);
      },
      [&](HWND h) {
        shown3 = AdBytes(target->Layers());
        // Posted, not sent, so the step can return before the dialog starts to close.
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  target->OnApplyImage();
  // Zero steps left proves that all of them ran; otherwise the strings compared below could simply
  // be empty.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(sources, (std::vector<std::string>{"target", "other"}));
  // "_" is a list entry of its own between the merged picture and the layers, which are listed
  // from the top down.
  EXPECT_EQ(layers, (std::vector<std::string>{"Merged", "_", "Top", "Base"}));
  EXPECT_EQ(channels, (std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Transparency"}));
  EXPECT_EQ(modes.size(), 24u);
  EXPECT_EQ(modes[2], "_");
  EXPECT_NE(shown1, before);  // the preview is in the document
  EXPECT_NE(shown2, shown1);
  EXPECT_NE(shown3, shown2);
  EXPECT_EQ(AdBytes(target->Layers()), before);
  EXPECT_EQ(target->Backups().UndoCount(), undo);
  EXPECT_FALSE(target->IsModified());
  // Cancel writes no settings
  EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("APPLY IMAGE", "MERGE", "none")), "none");
}

TEST_F(AdDocs, OkWithoutPreviewComposesOnceAsOneStep) {
  // the other document's picture multiplied at 50 % into the target's Base layer
  dialogscript::Script script({
      [&](HWND h) {
        AdPick(h, 1145, "other");
        AdPick(h, 1155, "Multiply");
        SetDlgItemTextA(h, 1083, "50");
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
  });
  CLayer *picture = other->Layers()->GetLayerAt(0);
  ASSERT_EQ(std::string(picture->GetName()), "Picture");
  ZkWA2000::WA *pw = picture->GetImage(), *bw = base->GetImage();
  // Both bytes are taken before the command runs, because it replaces the content of Base.
  const BYTE s = pw->GetReadAccess()->GetReadRow(3)[5], d = bw->GetReadAccess()->GetReadRow(3)[5];
  pw->Release();
  bw->Release();
  const int undo = target->Backups().UndoCount();
  target->OnApplyImage();
  // The whole command adds one undo step, however many changes it makes inside.
  EXPECT_EQ(target->Backups().UndoCount(), undo + 1);
  EXPECT_EQ(std::string(target->StepState().name), "Apply image");
  EXPECT_TRUE(target->IsModified());
  ASSERT_EQ(target->Layers()->GetLayerCount(), 2);
  // The result is looked up through the active layer, so the check does not depend on the command
  // keeping the same layer object.
  CLayer *r = target->GetActiveLayer();
  EXPECT_EQ(std::string(r->GetName()), "Base");
  EXPECT_EQ(target->Layers()->GetLayerIndex(r), 0);
  ZkWA2000::WA *rw = r->GetImage();
  const unsigned m = s * d / 255, k = 127;  // 50 % is 128 / 255, the coverage table 255 * 128 / 255
  // The patterns give s = 86 and d = 76, so m = 86 * 76 / 255 = 25 and the blend is (128 * 25 +
  // 127 * 76) / 255 = 50. Both divisions cut off the fraction, so a rounded product would not
  // serve as the expected value.
  const unsigned want = (128 * m + k * d) / 255;
  EXPECT_EQ(rw->GetReadAccess()->GetReadRow(3)[5], want);
  rw->Release();
  CWinApp *app = AfxGetApp();
  EXPECT_EQ(std::string(app->GetProfileString("APPLY IMAGE", "Source_doc", "")), "other");
  EXPECT_EQ(std::string(app->GetProfileString("APPLY IMAGE", "MERGE", "")), "Multiply");
  EXPECT_EQ(app->GetProfileInt("APPLY IMAGE", "OPACITY", 0), 50u);
  EXPECT_EQ(std::string(app->GetProfileString("APPLY IMAGE", "Source_layer", "")), "Merged");
  // undo takes the one step back
  ASSERT_EQ(target->UndoRedo(FALSE), 1);
  EXPECT_EQ(target->Layers()->GetLayerAt(0)->GetName(), CString("Base"));
}

TEST_F(AdDocs, AResultThatCannotBeBuiltKeepsTheDialogOpen) {
  // the mask layer lies outside the source: nothing can be composed
  CLayer *far = AdLayer(16, RECT{14, 10, 16, 12}, 1, 1, "Corner");
  // Corner covers x 14 to 15 and y 10 to 11, while the target's Top ends at x 12 and y 9, so the
  // two share no pixel.
  other->AddLayer(far, FALSE);
  far->Release();
  // The choices are made through stored settings, which also tests that the dialog takes them up
  // when it opens.
  AfxGetApp()->WriteProfileString("APPLY IMAGE", "Source_layer", "Top");
  AfxGetApp()->WriteProfileInt("APPLY IMAGE", "MASK", 1);
  AfxGetApp()->WriteProfileString("APPLY IMAGE", "Mask_doc", "other");
  AfxGetApp()->WriteProfileString("APPLY IMAGE", "Mask_source", "Corner");
  const std::string before = AdBytes(target->Layers());
  std::string maskText, maskLayer;
  BOOL maskShown = FALSE;
  dialogscript::Script script({
      [&](HWND h) {
        maskText.resize(16);
        // The string first gets room for 16 characters and is then cut to the length the call
        // returns.
        maskText.resize(size_t(GetDlgItemTextA(h, 1162, maskText.data(), 16)));
        maskShown = IsWindowVisible(GetDlgItem(h, 1198));
        maskLayer = AdSelected(h, 1175);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      },
      [&](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); },  // still open after OK
  });
  target->OnApplyImage();
  // The second step can run only while the dialog is still there, so zero steps left shows that OK
  // did not close it.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(maskText, "Mask:");
  EXPECT_TRUE(maskShown);
  EXPECT_EQ(maskLayer, "Corner");
  // One message tells the user of the failure, and the document stays as it was and unmodified.
  ASSERT_EQ(g_adBoxes.size(), 1u);
  EXPECT_EQ(AdBytes(target->Layers()), before);
  EXPECT_FALSE(target->IsModified());
}

TEST_F(AdDocs, StoredValuesAreClampedAndMatchedExactly) {
  CWinApp *app = AfxGetApp();
  app->WriteProfileString("APPLY IMAGE", "MERGE", "Add");
  // The values lie outside the limits on purpose: 30000 comes back as 2, 999 as 255 and 5000 as 1,
  // while -7 is in range and stays.
  app->WriteProfileInt("APPLY IMAGE", "add_scale", 30000);
  app->WriteProfileInt("APPLY IMAGE", "add_offset", 999);
  app->WriteProfileInt("APPLY IMAGE", "sub_scale", 5000);
  app->WriteProfileInt("APPLY IMAGE", "sub_offset", -7);
  app->WriteProfileString("APPLY IMAGE", "Source_channel", "green");  // not "Green"
  std::string scale, offset, scale2, offset2, channel;
  // The starting values are the opposite of what is expected, so a step that never ran makes the
  // test fail.
  BOOL preserveEnabled = TRUE, preserveChecked = FALSE;
  // With the layer's transparency locked, the box has to appear ticked and disabled.
  base->SetTransparencyLock(TRUE);
  dialogscript::Script script({
      [&](HWND h) {
        char buf[32];
        GetDlgItemTextA(h, 1188, buf, sizeof buf), scale = buf;
        GetDlgItemTextA(h, 1189, buf, sizeof buf), offset = buf;
        channel = AdSelected(h, 1148);
        preserveEnabled = IsWindowEnabled(GetDlgItem(h, 1160));
        preserveChecked = IsDlgButtonChecked(h, 1160);
        // Changing the mode swaps the scale and offset shown, which the next step reads from the
        // same two fields.
        AdPick(h, 1155, "Subtract");
      },
      [&](HWND h) {
        char buf[32];
        GetDlgItemTextA(h, 1188, buf, sizeof buf), scale2 = buf;
        GetDlgItemTextA(h, 1189, buf, sizeof buf), offset2 = buf;
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  target->OnApplyImage();
  EXPECT_EQ(scale, "2");
  EXPECT_EQ(offset, "255");
  EXPECT_EQ(scale2, "1");  // each mode keeps its own pair
  EXPECT_EQ(offset2, "-7");
  // Stored names are matched with their case, so "green" finds nothing and the first channel is
  // used.
  EXPECT_EQ(channel, "RGB");
  EXPECT_FALSE(preserveEnabled);
  EXPECT_TRUE(preserveChecked);
}

TEST_F(AdDocs, MixingPreviewCancelAndDeliveries) {
  CWinApp *app = AfxGetApp();
  // AdClearSettings does not touch this section, so the test writes the values it needs: an
  // opacity above 100 and a result index that the dialog has to replace.
  app->WriteProfileInt("MIXINGS", "opacity", 300);
  app->WriteProfileInt("MIXINGS", "preview", 0);
  app->WriteProfileInt("MIXINGS", "result", 7);
  app->WriteProfileInt("MIXINGS", "mask", 0);
  const std::string before = AdBytes(target->Layers());
  std::string opacity, result;
  int layersWhileOpen = 0;
  BOOL topHidden = FALSE;
  dialogscript::Script script({
      [&](HWND h) {
        char buf[16];
        GetDlgItemTextA(h, 1083, buf, sizeof buf), opacity = buf;
        result = AdSelected(h, 1089);
        // While the dialog is open the document holds a third layer for the result, at the top of
        // the stack; Cancel has to remove it again.
        layersWhileOpen = target->Layers()->GetLayerCount();
        topHidden = !target->Layers()->GetLayerAt(layersWhileOpen - 1)->IsVisible();
        AdClick(h, 196);
      },
      [&](HWND h) {
        AdPick(h, 1193, "Red");
        AdPick(h, 1155, "Screen");
      },
      [&](HWND h) { PostMessageA(h, WM_COMMAND, IDCANCEL, 0); },
  });
  target->OnMixing();
  EXPECT_EQ(opacity, "100");  // 300 clamped as a whole
  EXPECT_EQ(result, "Selection");
  EXPECT_EQ(layersWhileOpen, 3);
  EXPECT_TRUE(topHidden);  // the result layer waits hidden
  // The comparison covers visibility and layer count as well as pixels, so a leftover result layer
  // or a changed flag would show.
  EXPECT_EQ(AdBytes(target->Layers()), before);
  EXPECT_EQ(target->GetActiveLayerName(), CString("Base"));

  // Selection: the grey result becomes the selection
  dialogscript::Script toSelection({[&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); }});
  // The dialog is run again without choosing a result, so it delivers to the selection, its choice
  // for the stored 7.
  target->OnMixing();
  FRAGMENT *sel = target->GetSelection();
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(GetFragmentType(sel), FRGT_MASK);
  // The fragment handed out belongs to the caller, so the test deletes it.
  DeleteFragment(sel);
  EXPECT_EQ(target->Layers()->GetLayerCount(), 2);
  // OK writes back the limited opacity, not the 300 that was stored.
  EXPECT_EQ(app->GetProfileInt("MIXINGS", "opacity", 0), 100u);

  // New Document: the host is asked with the grey layer (it makes none here: the message)
  g_adBoxes.clear();
  dialogscript::Script toDocument({[&](HWND h) {
    // Entry 0 is chosen without a change notification; the dialog has to find the choice when OK
    // is pressed.
    SendDlgItemMessageA(h, 1089, CB_SETCURSEL, 0, 0);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  target->OnMixing();
  ASSERT_EQ(commands.newDocs.size(), 1u);
  ZkWA2000::WA *grey = commands.newDocs[0]->GetImage();
  EXPECT_EQ(grey->GetType(), 8);
  grey->Release();
  // The host above returned null for the new document, and the command has to report that once.
  EXPECT_EQ(g_adBoxes, std::vector<std::string>{"Can't create new document!"});
}
