// The document's layer, mask, alignment and image commands: each one undo step with its
// statements, undone bit for bit; merge kinds, the refusals and their messages, alignment
// arithmetic, the geometry of the whole image against numpy.
#include "doctest.h"

#include <doccmdhost.h>
#include <docrecord.h>
#include <imagesinks.h>
#include <textlayer.h>
#include <layernames.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// The whole stack as text: every layer's settings and every byte of its image and mask.
std::string dcStackBytes(CLayersManager *m) {
  // The text leaves out the resolution, the active layer and the selection, so tests that care
  // about those check them separately. The part up to the first '|' is the header with image size
  // and pixel type; ImageSizeAndCanvasRefuseBadSizes cuts there to compare only the layers.
  std::ostringstream s;
  s << m->Width() << "x" << m->Height() << "t" << m->PixelType() << "|";
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    CLayer *l = m->GetLayerAt(i);
    const RECT &r = l->Rect();
    LAYEROPTIONS o = l->GetOptions();
    s << l->GetName() << "@" << r.left << "," << r.top << "," << r.right << "," << r.bottom << " f" << l->Flags()
      << " o" << l->GetOpacity() << " b" << l->GetBlendMode() << " k" << l->LinkGroup() << " c" << l->Clipping()
      << " m" << l->HasMask() << "/" << int(l->MaskFlags()) << " w" << o.webLink << " p" << o.positionLock << " e" << o.maskEditing << ":";
    // A layer without a mask puts a null in the list, which the loop skips. A mask that appears or
    // disappears still shows in the text, through the HasMask value and through the number of '/'
    // marks.
    for (ZkWA2000::WA *wa : {l->GetImage(), l->HasMask() ? l->GetMask() : nullptr}) {
      if (!wa) continue;
      auto acc = wa->GetReadAccess();
      // Rows are written over their full GetBPLine length, not width times pixel size, so bytes at
      // the end of a row count in the comparison too.
      for (int y = 0; y < wa->GetH(); ++y) s.write(reinterpret_cast<const char *>(acc->GetReadRow(y)), wa->GetBPLine());
      // GetImage and GetMask hand out a share, and each one must be given back here or the image
      // would stay referenced after the layer is gone.
      wa->Release();
      s << "/";
    }
    s << ";";
  }
  return s.str();
}

// The dialogs' answers.
struct DcDialogs : CDocCommandHost {
  // Build fills this with "Sky", "Multiply" and 40, which come back in the recorded statement
  // CreateNewLayer("Sky","Multiply",40,0,0).
  NewLayerValues newLayer;
  // Half of the fixture's 100 x 60 image, so that a resize really changes the pixels.
  int imageW = 50, imageH = 30;
  // Grows the canvas on all four sides: the width becomes 110 + 10 = 120 and the height 65 + 5 =
  // 70. Layers move by +10 and +5, so B goes from 30,20 to 40,25.
  RECT canvas{-10, -5, 110, 65};
  // Statements hold angles in hundredths of a degree, so this answer is recorded as Rotate(3000).
  double angle = 30.0;
  int NewLayerDialog(CLvex40Doc *, NewLayerValues &v, BOOL) override {
    v = newLayer;
    return IDOK;
  }
  int ImageSizeDialog(int &w, int &h, int &, int &, int, long long, int &interp) override {
    // The two unnamed references stay as the document passed them; the recorded
    // Resize(50,30,72,72) shows that 72 for both survives the dialog.
    w = imageW, h = imageH, interp = 1;
    return IDOK;
  }
  int CanvasDialog(int, int, int, int, RECT &rc) override {
    rc = canvas;
    return IDOK;
  }
  int RemoveLayerMaskDialog(int *apply) override {
    *apply = 1;
    // The answer and the apply flag together lead to the statement RemoveLayerMask(1).
    return 1;
  }
  // Cancel by default, so that the first call in the test has to take the preview's change back;
  // the test then sets IDOK to keep it.
  int applyAnswer = IDCANCEL;
  int ApplyImageDialog(CLvex40Doc *doc, BOOL) override {
    // a preview changed the document before the answer
    doc->GetActiveLayer()->Offset(3, 3);
    // Moves the active layer without telling the document that a step is due, so only the
    // command's own bookkeeping can restore the old place on Cancel.
    return applyAnswer;
  }
  // Counts how often the dialog opened, which tells a refusal before the dialog apart from a
  // Cancel inside it.
  int edgeCalls = 0;
  int EdgeDialog(CLvex40Doc *, ZkWA2000::WA *, UINT &, int &) override {
    ++edgeCalls;
    return IDCANCEL;
  }
  // Index of the state to accept with OK; a negative value means look at all states and then
  // cancel.
  int historyPick = -1;
  std::string historySeen;
  // Plays a user who clicks through the whole list. The document really moves to each state, so
  // after Cancel the command itself must bring back the state it started from.
  int HistoryDialog(CLvex40Doc *doc, const std::vector<CString> &names, int current, int &chosen) override {
    // every state shown in turn, then the pick
    for (size_t i = 0; i < names.size(); ++i) {
      doc->ApplyHistoryStep(int(i));
      // Logs the name and the layer count of each visited state, for example "Delete layer=2;",
      // which proves that the document was in that state and not merely that the name was listed.
      historySeen += std::string(names[i]) + "=" + std::to_string(doc->Layers()->GetLayerCount()) + ";";
    }
    chosen = historyPick < 0 ? current : historyPick;
    return historyPick < 0 ? IDCANCEL : IDOK;
  }
  int FrameDialog(CLvex40Doc *, ZkWA2000::WA *, FrameValues &v) override {
    // Together 7 pixels on each side, so an image grows by 14 in both directions.
    v.frameWidth = 4, v.matWidth = 3;
    return IDOK;
  }
  // the picture factory's frame: plain mid grey
  ZkWA2000::WA *ComposeFrame(int type, int width, int height, const FrameValues &) override {
    ZkWA2000::WA *wa = NewWA(type, width, height, nullptr);
    if (!wa) return nullptr;
    auto acc = wa->GetAccess();
    // Fills whole rows by their byte length, which gives the same grey for whatever pixel type the
    // command asks for.
    for (int y = 0; y < height; ++y) memset(acc->GetWriteRow(y), 128, size_t(wa->GetBPLine()));
    return wa;
  }
  // Owns the documents opened by a crop. The test reads them through raw pointers, which stay good
  // as the vector grows because only the unique_ptrs move. They live as long as the fixture and
  // outlast Drop.
  std::vector<std::unique_ptr<CLvex40Doc>> made;
  CLvex40Doc *OpenDocumentFromStack(CLayersManager *stack) override {
    made.emplace_back(new CLvex40Doc);
    // Creation kind 3 takes a finished layer stack, passed as an integer-sized pointer. A document
    // that refuses the stack is removed from the list again.
    if (made.back()->OnCreateImage(3, 0, reinterpret_cast<INT_PTR>(stack), 0, 0) != 1) made.pop_back();
    return made.empty() ? nullptr : made.back().get();
  }
  // A log in call order, so one comparison checks the kind of print, the title, the size and that
  // nothing else was printed.
  std::string printed;
  void PrintImage(CAbstractWriteWA *source, const char *title, BOOL marks) override {
    int w = 0, h = 0;
    source->GetSize(0, 0, &w, &h);
    printed += std::string(marks ? "marks " : "print ") + title + " " + std::to_string(w) + "x" + std::to_string(h) + ";";
  }
  std::string exported;
  int ExportDialog(CLvex40Doc *, int kind, ZkWA2000::WA *picture, FRAGMENT *selection) override {
    // The log has the kind, an "s" if a selection was passed, and the picture's width: "0s100;" is
    // kind 0 with a selection and 100 pixels wide.
    exported += std::to_string(kind) + (selection ? "s" : "") + std::to_string(picture->GetW()) + ";";
    return IDOK;
  }
  NumericTransformValues numeric;
  int NumericTransformDialog(CLvex40Doc *, const RECT &, NumericTransformValues &v) override {
    v = numeric;
    return IDOK;
  }
  int PromptDialog(const char *, CString &text) override {
    text = "http://b.example/";
    return IDOK;
  }
  int RotateDialog(double &a) override {
    a = angle;
    return IDOK;
  }
};

struct DcUi : CCmdUI {
  // Starts at -1 so that an update handler that never calls Enable differs from one that disables
  // the item.
  int enabled = -1;
  std::string text;
  explicit DcUi(UINT id) { m_nID = id; }
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  void SetText(LPCSTR t) override { text = t; }
};

// Common ground of the tests: a white 100 x 60 image whose first layer is "Layer 1", then A at
// 10..30 x 10..30 and B at 30..50 x 20..30. Indexes count from 0 at the bottom, so B is 2, and
// being added last it is the active layer. A and B are borrowed pointers; undoing a step, or
// taking one back, can make the stack anew, after which they must be fetched again.
struct DcFixture : ::testing::Test {
  FakeDocHost host;
  DcDialogs dialogs;
  RedrawLog log;
  CLvex40Doc *doc = nullptr;
  FakeImageView view{0xC01};
  CLayer *A = nullptr, *B = nullptr;

  void SetUp() override { Build(); }
  void TearDown() override { Drop(); }
  // Kept apart from SetUp so that table tests can start each row from a new document by calling
  // Drop and then Build.
  void Build() {
    SetDocCommandHost(&dialogs);
    dialogs.newLayer.name = "Sky";
    dialogs.newLayer.blendModeName = "Multiply";
    dialogs.newLayer.opacity = 40;
    doc = new CLvex40Doc;
    doc->SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
    // Creation kind 2 takes width, height, resolution and background colour. The resolution packs
    // the horizontal value into the low word and the vertical one into the high word.
    ASSERT_EQ(doc->OnCreateImage(2, 100, 60, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.active = doc;
    doc->AddImageView(&view);
    doc->SetActiveImageView(&view);
    A = AddSolid(10, 10, 20, 20, 50, "A");
    B = AddSolid(30, 20, 20, 10, 200, "B");
    // Recording starts only after the layers exist, and the logs are emptied afterwards, so a test
    // sees just the statements and message boxes it causes itself.
    SetMacroRecording(TRUE);
    RecordedStatements().clear();
    host.boxes.clear();
  }
  void Drop() {
    // Recording is a global switch, not part of the document, and must not stay on for the next
    // test.
    SetMacroRecording(FALSE);
    RecordedStatements().clear();
    // The view belongs to the fixture and outlives the document, so it is detached before the
    // document is deleted.
    doc->RemoveImageView(&view);
    delete doc;
    doc = nullptr;
    SetDocCommandHost(nullptr);
  }
  // Makes a layer of one grey value in all bytes. Image coordinates have y growing upwards and row
  // 0 of an image is its lowest row, so y minus the layer's top member gives the row directly.
  CLayer *AddSolid(int x, int y, int w, int h, BYTE v, const char *name) {
    CLayer *l = SolidLayer(16, x, y, w, h, v, name);
    // FALSE keeps the addition out of the undo list; tests rely on UndoCount() being 0 after
    // Build.
    EXPECT_EQ(doc->AddLayer(l, FALSE), 1);
    // The stack holds its own share, so the caller's is dropped and the pointer returned is only
    // borrowed from the document.
    l->Release();
    return l;
  }
  void Select(int x, int y, int w, int h, int inverted = 0) {
    LVRECT r{x, y, w, h};
    FRAGMENT *f = CreateRectFrg(&r, inverted);
    // FALSE sets the selection without an undo step, so it counts as part of the starting state.
    // With TRUE the step "Set Selection" would be made.
    doc->SetSelection(f, FALSE);
    // The document keeps the selection for itself, and the fragment made here is still the
    // caller's to free.
    DeleteFragment(f);
  }
  std::string Bytes() { return dcStackBytes(doc->Layers()); }
  // one pixel of its own in the layer's bottom-left corner
  static void Mark(CLayer *l) {
    // A solid layer mirrored has the same bytes as before, so the flip case could not show a
    // change. One odd byte in a corner makes the turned layer differ.
    ZkWA2000::WA *wa = l->GetImage();
    wa->GetAccess()->GetWriteRow(0)[0] = 7;
    wa->Release();
  }
  std::string Step() { return static_cast<const char *>(doc->StepState().name); }
};

using DcStatements = std::vector<std::string>;

// One row of the command table: setup prepares the state that undo must return to, run is the
// command alone, and an empty statements list means that nothing may be recorded.
struct DcCase {
  const char *what;
  std::function<void(DcFixture &)> setup;
  std::function<void(DcFixture &)> run;
  const char *step;
  DcStatements statements;
};

// Runs each command through the same cycle: state before, command, state after, undo, redo. A new
// undoable command is covered by adding a row here.
TEST_F(DcFixture, EachCommandIsOneUndoStepWithItsStatementsAndUndoesBitForBit) {
  const DcCase cases[] = {
      {"flatten", nullptr, [](DcFixture &f) { f.doc->OnFlattenImage(); }, "Flatten image", {"FlattenImage();"}},
      {"merge down", nullptr, [](DcFixture &f) { f.doc->OnMergeLayers(); }, "Merge layers", {"SetActiveLayer(2);", "MergeLayer();"}},
      {"merge visible", nullptr, [](DcFixture &f) { f.doc->OnMergeVisible(); }, "Merge layers",
       {"MergeVisibleLayers();"}},
      {"group", nullptr, [](DcFixture &f) { f.doc->OnGroupLayers(); }, "Group layers", {"SetActiveLayer(2);", "GroupLayer();"}},
      {"ungroup", [](DcFixture &f) { f.B->SetClipping(TRUE); }, [](DcFixture &f) { f.doc->OnUngroupLayers(); },
       "Ungroup layers", {"SetActiveLayer(2);", "UngroupLayer();"}},
      {"to front", [](DcFixture &f) { f.doc->SetActiveLayer(f.A, FALSE, FALSE); },
       [](DcFixture &f) { f.doc->OnArrange(32844); }, "Bring layer to front", {"SetActiveLayer(1);", "BringLayerToFront();"}},
      {"forward", [](DcFixture &f) { f.doc->SetActiveLayer(f.A, FALSE, FALSE); },
       [](DcFixture &f) { f.doc->OnArrange(32845); }, "Bring layer forward", {"SetActiveLayer(1);", "BringLayerForward();"}},
      {"backward", nullptr, [](DcFixture &f) { f.doc->OnArrange(32846); }, "Send layer backward",
       {"SetActiveLayer(2);", "SendLayerBackward();"}},
      {"to back", nullptr, [](DcFixture &f) { f.doc->OnArrange(32847); }, "Send layer to back", {"SetActiveLayer(2);", "SendLayerToBack();"}},
      {"delete", nullptr, [](DcFixture &f) { f.doc->OnDeleteLayer(); }, "Delete layer",
       {"SetActiveLayer(2);", "DeleteLayer();"}},
      {"new layer", nullptr, [](DcFixture &f) { f.doc->OnNewLayer(); }, "New layer",
       {"SetActiveLayer(2);", "CreateNewLayer(\"Sky\",\"Multiply\",40,0,0);"}},
      {"via copy", [](DcFixture &f) { f.Select(35, 22, 10, 5); },
       [](DcFixture &f) { f.doc->OnLayerViaCopyCut(32837); }, "New layer",
       {"FreeAllFrags();", "AddRect(35,22,10,5,14);", "SetActiveLayer(2);", "CopyToNewLayer(0);"}},
      {"via cut", [](DcFixture &f) { f.Select(35, 22, 10, 5); }, [](DcFixture &f) { f.doc->OnLayerViaCopyCut(32838); },
       "New layer", {"FreeAllFrags();", "AddRect(35,22,10,5,14);", "SetActiveLayer(2);", "CopyToNewLayer(1);"}},
      {"hide", nullptr, [](DcFixture &f) { f.doc->ShowLayer(FALSE); }, "Show/hide layer", {}},
      {"mask editing", [](DcFixture &f) { f.B->AddMask(TRUE); }, [](DcFixture &f) { f.doc->SetLayerMaskEditing(TRUE); },
       "Edit layer mask", {}},
      {"link", nullptr, [](DcFixture &f) { f.doc->LinkLayer(1); }, "Add layer link", {}},
      {"unlink",
       [](DcFixture &f) {
         // UnlinkLayer(1) refuses a layer that is not linked to the active one, so A and B get the
         // same group first.
         f.A->SetLinkGroup(2);
         f.B->SetLinkGroup(2);
       },
       [](DcFixture &f) { f.doc->UnlinkLayer(1); }, "Delete layer link", {}},
      {"blend mode", nullptr, [](DcFixture &f) { f.doc->SetLayerBlendMode("Screen"); }, "Change layer merge mode", {}},
      {"pixels lock", [](DcFixture &f) { f.B->AddMask(TRUE); }, [](DcFixture &f) { f.doc->SetLayerPixelsLock(TRUE, TRUE); }, "Lock/unlock layer pixels",
       {}},
      {"position lock", nullptr, [](DcFixture &f) { f.doc->SetLayerPositionLock(TRUE, TRUE); },
       "Lock/unlock layer position", {}},
      {"opacity", nullptr, [](DcFixture &f) { f.doc->SetLayerOpacity(40, TRUE); }, "Set layer opacity", {}},
      {"web link", nullptr, [](DcFixture &f) { f.doc->SetLayerWebLink("http://a.example/"); }, "Layer WEB link", {}},
      {"options", nullptr,
       [](DcFixture &f) {
         BYTE r[8][4] = {};
         f.doc->SetLayerOptionsCmd("Renamed", "Darken", 70, r);
       },
       "Layer tunning", {}},
      {"hide all", nullptr, [](DcFixture &f) { f.doc->OnAddLayerMask(32840); }, "Hide all",
       {"SetActiveLayer(2);", "AddLayerMask(0);"}},
      {"reveal all", nullptr, [](DcFixture &f) { f.doc->OnAddLayerMask(32839); }, "Reveal all",
       {"SetActiveLayer(2);", "AddLayerMask(1);"}},
      {"hide selection", [](DcFixture &f) { f.Select(35, 22, 10, 5); },
       [](DcFixture &f) { f.doc->OnMaskFromSelection(32842); }, "New mask",
       {"FreeAllFrags();", "AddRect(35,22,10,5,14);", "SetActiveLayer(2);", "AddLayerMaskWithSelection(0);"}},
      {"remove mask, apply",
       [](DcFixture &f) { f.B->AddMask(FALSE); },
       [](DcFixture &f) { f.doc->OnRemoveLayerMask(); }, "Remove mask", {"SetActiveLayer(2);", "RemoveLayerMask(1);"}},
      {"disable mask", [](DcFixture &f) { f.B->AddMask(TRUE); }, [](DcFixture &f) { f.doc->OnEnableLayerMask(); },
       "Disable Layer Mask", {"SetActiveLayer(2);", "EnableLayerMask(0);"}},
      {"enable mask",
       [](DcFixture &f) {
         // The command is a toggle. Starting with a mask that is switched off makes it take the
         // enabling branch, which has its own step name and records 2 where disabling records 0.
         f.B->AddMask(TRUE);
         f.B->SetMaskEnabled(FALSE);
       },
       [](DcFixture &f) { f.doc->OnEnableLayerMask(); }, "Enable Layer Mask",
       {"SetActiveLayer(2);", "EnableLayerMask(2);"}},
      {"align linked",
       [](DcFixture &f) {
         // The lefts of A and B are 10 and 30, so aligning by kind 3, the left edges, has
         // something to move and the check for a change can pass.
         f.A->SetLinkGroup(1);
         f.B->SetLinkGroup(1);
       },
       [](DcFixture &f) { f.doc->OnAlignLinked(32851); }, "Allign layer", {"SetActiveLayer(2);", "AlignLayer(3);"}},
      {"align in canvas", nullptr, [](DcFixture &f) { f.doc->OnAlignInCanvas(33072); }, "Allign layer in canvas", {}},
      {"image size", nullptr, [](DcFixture &f) { f.doc->OnImageSize(); }, "Resize image", {"Resize(50,30,72,72);"}},
      {"canvas", nullptr, [](DcFixture &f) { f.doc->OnCanvasSize(); }, "Canvas size", {"CanvasSize({-10,-5,110,65});"}},
      {"crop selection", [](DcFixture &f) { f.Select(5, 6, 40, 30); }, [](DcFixture &f) { f.doc->OnCropSelection(); },
       "Crop image", {"Crop(5,6,40,30,0);"}},
      {"rotate cw", nullptr, [](DcFixture &f) { f.doc->OnRotateImage(32952); }, "Rotate image", {"Rotate(9000);"}},
      {"rotate ccw", nullptr, [](DcFixture &f) { f.doc->OnRotateImage(32953); }, "Rotate image", {"Rotate(-9000);"}},
      {"rotate 180", nullptr, [](DcFixture &f) { f.doc->OnRotateImage(32951); }, "Rotate image", {"Rotate(-18000);"}},
      {"rotate numeric", nullptr, [](DcFixture &f) { f.doc->OnRotateImage(32954); }, "Rotate image", {"Rotate(3000);"}},
      {"flip horizontal", nullptr, [](DcFixture &f) { f.doc->OnFlipImage(32955); }, "Rotate image", {"FlipImage(1,0);"}},
      {"layer flip, no selection", [](DcFixture &f) { f.Mark(f.B); }, [](DcFixture &f) { f.doc->OnLayerTurn(32920); }, "Flip layer", {"FreeAllFrags();", "SelectWholeImage();", "SetActiveLayer(2);", "Flip(1,0);"}},
      {"layer turn, no selection", [](DcFixture &f) { f.Mark(f.B); }, [](DcFixture &f) { f.doc->OnLayerTurn(32923); }, "Rotate layer",
       {"FreeAllFrags();", "SelectWholeImage();", "SetActiveLayer(2);", "RotateLayer(9000);"}},
      {"web link", nullptr, [](DcFixture &f) { f.doc->OnLayerWebLink(); }, "Layer WEB link",
       {"SetActiveLayer(2);", "LayerWEB(\"http://b.example/\");"}},
      {"flip vertical", nullptr, [](DcFixture &f) { f.doc->OnFlipImage(32956); }, "Rotate image", {"FlipImage(0,1);"}},
  };
  for (const DcCase &c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp has already built a document for the first row, so dropping comes before building here
    // too.
    Drop();
    Build();
    if (c.setup) c.setup(*this);
    // Must come after the setup, whose calls may record statements that do not belong to the
    // command.
    RecordedStatements().clear();
    // Also taken after the setup, so undo is measured against the prepared state and not against
    // the bare fixture.
    std::string before = Bytes();
    int undo = doc->Backups().UndoCount();
    c.run(*this);
    // Exactly one more step: a command made of several changes must group them, or a single undo
    // below would only go halfway.
    EXPECT_EQ(doc->Backups().UndoCount(), undo + 1);
    EXPECT_EQ(Step(), c.step);
    // Compares the whole list in order. A statement about a layer comes after the SetActiveLayer
    // that chooses it, because a script has no other way to know the layer meant.
    EXPECT_EQ(RecordedStatements(), c.statements);
    std::string after = Bytes();
    // Without this a command that did nothing would pass the undo and redo checks below.
    EXPECT_NE(after, before);
    EXPECT_TRUE(host.boxes.empty()) << (host.boxes.empty() ? "" : host.boxes[0]);
    // FALSE undoes and TRUE redoes. Both texts have to match to the byte, so redo may not
    // recompute anything to a slightly different result.
    ASSERT_EQ(doc->UndoRedo(FALSE), 1);
    EXPECT_EQ(Bytes(), before);
    ASSERT_EQ(doc->UndoRedo(TRUE), 1);
    EXPECT_EQ(Bytes(), after);
  }
}

// Covers two menu commands that lead to the same dialog. The fake dialog shifts the active layer
// by 3,3 before it answers, as a live preview would.
TEST_F(DcFixture, CancellingApplyImageTakesBackWhatThePreviewChanged) {
  std::string before = Bytes();
  doc->OnApplyImage();
  EXPECT_EQ(Bytes(), before);
  // Cancel must leave no step behind either, even though something had to be saved in order to
  // restore the layer.
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  dialogs.applyAnswer = IDOK;
  doc->OnMixing();
  EXPECT_NE(Bytes(), before);
  EXPECT_EQ(Step(), "Apply image");
}

// The two refusals are tested in the order the command checks them: first without a mask, then
// with a mask but locked transparency.
TEST_F(DcFixture, EdgesNeedAMaskAndUnlockedTransparency) {
  doc->OnEdges();
  B->AddMask(TRUE);
  B->SetTransparencyLock(TRUE);
  doc->OnEdges();
  // Stops the test here if a message is absent, since the next lines index into the list.
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0], "Layer has no mask. Add mask to perform this action!");
  EXPECT_EQ(host.boxes[1], "Layer transparency is locked. Unlock it to perform this action!");
  // Both refusals came before the dialog was opened.
  EXPECT_EQ(dialogs.edgeCalls, 0);
  B->SetTransparencyLock(FALSE);
  doc->OnEdges();
  EXPECT_EQ(dialogs.edgeCalls, 1);
  EXPECT_TRUE(RecordedStatements().empty());  // Cancel
}

TEST_F(DcFixture, LayerMenuSubmenusAndItems) {
  HMENU menu = CreatePopupMenu();
  // Gives the menu 25 items at positions 0 to 24. The handler works by position, so the menu must
  // be long enough for the last one checked, 24.
  for (int i = 0; i < 25; ++i) AppendMenuA(menu, MF_STRING, UINT_PTR(100 + i), "item");
  auto grey = [&](int pos) { return (GetMenuState(menu, UINT(pos), MF_BYPOSITION) & MF_GRAYED) != 0; };
  doc->OnInitLayerMenu(menu);
  EXPECT_FALSE(grey(0));
  EXPECT_TRUE(grey(12));  // not a text layer
  EXPECT_FALSE(grey(14));
  EXPECT_TRUE(grey(23));  // linked with no other layer
  EXPECT_TRUE(grey(24));
  A->SetLinkGroup(1);
  B->SetLinkGroup(1);
  // The same menu is filled in a second time. Item 23 was grey before, so the handler must also
  // enable items and not only grey them.
  doc->OnInitLayerMenu(menu);
  EXPECT_FALSE(grey(23));
  EXPECT_TRUE(grey(24));  // distributing needs three
  DestroyMenu(menu);
  // items: arrange by place, via copy with a selection, the mask toggle's text
  struct Row {
    UINT id;
    std::function<void(DcFixture &)> setup;
    std::function<void(DcFixture &, CCmdUI *)> update;
    // Expected value of DcUi::enabled, and below it the text; an empty text means that the handler
    // set none.
    int enabled;
    const char *text;
  } rows[] = {
      {32844, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateArrange(u); }, 0, ""},
      {32846, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateArrange(u); }, 1, ""},
      {32837, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateLayerViaCopyCut(u); }, 0, ""},
      {32837, [](DcFixture &f) { f.Select(1, 1, 5, 5); },
       [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateLayerViaCopyCut(u); }, 1, ""},
      {32837,
       [](DcFixture &f) {
         // A selection alone would enable the item, as the row before shows. Hiding the layer as
         // well isolates the visibility condition.
         f.Select(1, 1, 5, 5);
         f.B->SetVisible(FALSE);
       },
       [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateLayerViaCopyCut(u); }, 0, ""},
      {32827, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateEnableLayerMask(u); }, 0, "Enable Layer Mask"},
      {32827, [](DcFixture &f) { f.B->AddMask(TRUE); },
       [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateEnableLayerMask(u); }, 1, "Disable Layer Mask"},
      {32804, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateDeleteLayer(u); }, 1, ""},
      {32955, nullptr, [](DcFixture &f, CCmdUI *u) { f.doc->OnUpdateImageTurn(u); }, 1, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.id);
    // B is the active top layer after each rebuild, which is why "to front" is expected disabled
    // and "backward" enabled.
    Drop();
    Build();
    if (r.setup) r.setup(*this);
    DcUi ui(r.id);
    r.update(*this, &ui);
    EXPECT_EQ(ui.enabled, r.enabled);
    EXPECT_EQ(ui.text, r.text);
  }
}

TEST_F(DcFixture, HistoryShowsEveryStateAndOkMakesTheChosenOneCurrent) {
  // Two deletions take the stack from 3 layers to 2 and then 1, so the layer count identifies each
  // history state.
  doc->OnDeleteLayerCmd();  // 2 layers
  doc->OnDeleteLayerCmd();  // 1 layer
  std::string now = Bytes();
  doc->OnHistory();  // Cancel after looking at every state
  EXPECT_EQ(dialogs.historySeen, "Initial image=3;Delete layer=2;Delete layer=1;");
  EXPECT_EQ(Bytes(), now);
  // Looking at the states and cancelling must not lose or add steps.
  EXPECT_EQ(doc->Backups().UndoCount(), 2);
  // States are numbered from 0, the initial image, so 1 is the state after the first deletion: 2
  // layers, one step to undo and one to redo.
  dialogs.historyPick = 1;
  doc->OnHistory();
  EXPECT_EQ(doc->Layers()->GetLayerCount(), 2);
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_EQ(doc->Backups().RedoCount(), 1);
}

// OK on a step that changed only the selection: the stack came back from the history base
// without its composite, so the picture must be composed again, not left blank.
TEST_F(DcFixture, HistoryOkOnASelectionStepLeavesThePictureComposed) {
  doc->SetRedraw(NewMapRedraw(doc));  // the program's own map: resizing it drops its queue
  // Brings the composite up to date and copies its bytes. An empty string stands for no composite
  // at all.
  auto composite = [&] {
    doc->UpdateComposite(FALSE);
    ZkWA2000::WA *c = doc->GetCompositeWA();
    std::string s;
    if (!c) return s;
    auto acc = c->GetReadAccess();
    for (int y = 0; y < c->GetH(); ++y) s.append(reinterpret_cast<const char *>(acc->GetReadRow(y)), size_t(c->GetBPLine()));
    c->Release();
    return s;
  };
  doc->InvalidateImageRect(nullptr, FALSE, TRUE);  // composed at once
  const std::string shown = composite();
  // The two checks guard the last comparison: two missing or two plain white pictures would be
  // equal and prove nothing.
  ASSERT_FALSE(shown.empty());
  ASSERT_NE(shown.find_first_not_of('\xff'), std::string::npos);  // the layers show, not white
  LVRECT r{5, 5, 20, 20};
  FRAGMENT *frame = CreateRectFrg(&r, 0);
  // TRUE makes this and the clearing below real steps, so the list is the initial image, "Set
  // Selection" and the clearing, and pick 1 lands on the selection.
  doc->SetSelection(frame, TRUE);
  doc->ClearSelection(TRUE);
  dialogs.historyPick = 1;  // "Set Selection"
  doc->OnHistory();
  EXPECT_EQ(std::string(doc->StepState().name), "Set Selection");
  // GetSelection hands over a share that the caller frees, and gives null when nothing is
  // selected.
  FRAGMENT *back = doc->GetSelection();
  EXPECT_NE(back, nullptr);
  if (back) DeleteFragment(back);
  DeleteFragment(frame);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two pictures'
  // bytes.
  EXPECT_TRUE(composite() == shown) << "the composite is not the picture after OK";
}

TEST_F(DcFixture, FramesGrowTheImageAndPutTheFrameOnTop) {
  std::string before = Bytes();
  doc->OnFrames();  // frame 4, mat 3
  // 4 + 3 on both sides makes 2 * 7 = 14, giving 114 x 74.
  EXPECT_EQ(doc->ImageWidth(), 100 + 14);
  EXPECT_EQ(doc->ImageHeight(), 60 + 14);
  ASSERT_EQ(doc->Layers()->GetLayerCount(), 4);
  CLayer *frame = doc->Layers()->GetLayerAt(3);
  EXPECT_EQ(doc->GetActiveLayer(), frame);
  EXPECT_EQ(std::string(frame->GetName()), "Frame 1");  // made unique
  EXPECT_TRUE(SameRect(frame->Rect(), RECT{0, 0, 114, 74}));
  EXPECT_TRUE(SameRect(B->Rect(), RECT{37, 27, 57, 37}));  // moved by f + m
  // The frame layer covers the whole image, and its mask opens a window of 100 x 60 where the old
  // picture shows. The window is columns 7 to 106 and rows 7 to 66, so the four probes sit just
  // outside and just inside two opposite corners.
  ZkWA2000::WA *m = frame->GetMask();
  auto acc = m->GetReadAccess();
  EXPECT_EQ(acc->GetReadRow(6)[6], 255);
  EXPECT_EQ(acc->GetReadRow(7)[7], 0);
  EXPECT_EQ(acc->GetReadRow(66)[106], 0);
  EXPECT_EQ(acc->GetReadRow(67)[106], 255);
  m->Release();
  EXPECT_EQ(Step(), "Frame");
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(Bytes(), before);
}

// Canvas size and Frames move the layers by minus the new canvas's left and top; the
// selection moves with them and keeps its pixels. Undo gives the old one back.
TEST_F(DcFixture, TheSelectionKeepsItsPixelsAsTheCanvasGrows) {
  // Returns the bounds of the selection and frees the share taken to read them. Without a
  // selection it gives four zeros.
  auto bound = [&] {
    FRAGMENT *f = doc->GetSelection();
    LVRECT b{};
    if (f) GetFragmentBoundRect(f, &b);
    if (f) DeleteFragment(f);
    return std::vector<int>{b.x, b.y, b.width, b.height};
  };
  Select(30, 20, 20, 10);               // B's pixels
  doc->OnCanvasSize();                  // {-10, -5, 110, 65}
  EXPECT_TRUE(SameRect(B->Rect(), RECT{40, 25, 60, 35}));
  // The selection went through the same shift as B: 30 + 10 and 20 + 5, with its size unchanged.
  EXPECT_EQ(bound(), (std::vector<int>{40, 25, 20, 10}));
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(bound(), (std::vector<int>{30, 20, 20, 10}));
  doc->OnFrames();                      // frame 4, mat 3
  EXPECT_TRUE(SameRect(doc->Layers()->GetLayerAt(2)->Rect(), RECT{37, 27, 57, 37}));  // B, as undo made it again
  // Frames shifts by 7 in both directions, so 30,20 becomes 37,27.
  EXPECT_EQ(bound(), (std::vector<int>{37, 27, 20, 10}));
  doc->SetCanvasSize(RECT{0, 0, 90, 50});  // a canvas at the old corner moves nothing
  EXPECT_EQ(bound(), (std::vector<int>{37, 27, 20, 10}));
}

TEST_F(DcFixture, CropIntoANewDocument) {
  std::string before = Bytes();
  RECT rc{20, 15, 60, 35};
  // The two requests differ in the third value, 0 keeping the layers and 1 giving a single flat
  // one, and in the path, which the second passes on to the new document.
  CROPREQUEST keep{&rc, 1, 0, nullptr}, flat{&rc, 1, 1, "/tmp/cropped.lvd"};
  doc->Crop(&keep);
  doc->Crop(&flat);
  EXPECT_EQ(Bytes(), before);  // this document unchanged
  // The crop goes to new documents, so the source gets no step to undo.
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  ASSERT_EQ(dialogs.made.size(), 2u);
  // The documents lie in the list in the order in which the crops were made.
  CLvex40Doc *k = dialogs.made[0].get(), *f = dialogs.made[1].get();
  EXPECT_EQ(k->ImageWidth(), 40);
  EXPECT_EQ(k->ImageHeight(), 20);
  EXPECT_EQ(k->Layers()->GetLayerCount(), 3);
  EXPECT_EQ(f->Layers()->GetLayerCount(), 1);
  EXPECT_EQ(std::string(f->GetPathName()), "/tmp/cropped.lvd");
  // The path is only a name so far; the document still counts as modified.
  EXPECT_TRUE(f->IsModified());
  // B (30..50 x 20..30) lies at 10..30 x 5..15 in the cropped image
  EXPECT_TRUE(SameRect(k->Layers()->GetLayerAt(2)->Rect(), RECT{10, 5, 30, 15}));
}

// The fakes log what they were handed, so these checks cover the size and the selection passed on
// without printing or writing anything.
TEST_F(DcFixture, PrintingAndExportsTakeTheWholePicture) {
  doc->SetTitle("pic");
  host.active = doc;
  // Emptied so that only the switches made by the two print commands are counted: off and on again
  // for each.
  host.preview.clear();
  doc->OnPrint();
  doc->OnPrintMarks();
  EXPECT_EQ(dialogs.printed, "print pic 100x60;marks pic 100x60;");
  // a live preview (it writes into the layer) is off while the page is made
  EXPECT_EQ(host.preview, (std::vector<int>{0, 1, 0, 1}));
  Select(1, 1, 4, 4);
  std::string before = Bytes();
  // The command ids do not run in the order of the kinds: 32884 gives kind 0, 32883 kind 1 and
  // 32885 kind 2. Kind 1 gets no selection although one is set.
  doc->OnExport(32884);
  doc->OnExport(32883);
  doc->OnExport(32885);
  EXPECT_EQ(dialogs.exported, "0s100;1100;2s100;");
  // Exporting may not change the layers.
  EXPECT_EQ(Bytes(), before);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DcFixture, NumericTransformMovesByTheDialogsOffset) {
  // B at 30..50 x 20..30; the dialog's y runs down
  struct Row {
    // Relative adds the offset to B's place: 30 + 5 = 35 and 20 - 3 = 17, the y sign being turned.
    // Absolute sets the place itself: 40, and -(-25) = 25.
    BOOL relative;
    POINT offset;
    RECT expect;
  } rows[] = {{TRUE, {5, 3}, {35, 17, 55, 27}}, {FALSE, {40, -25}, {40, 25, 60, 35}}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.relative);
    Drop();
    Build();
    // Starts from default values so that nothing from the row before remains set.
    dialogs.numeric = NumericTransformValues{};
    dialogs.numeric.move = TRUE;
    dialogs.numeric.relative = r.relative;
    dialogs.numeric.offset = r.offset;
    doc->OnNumericTransform();
    EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), r.expect))
        << doc->GetActiveLayer()->Rect().left << "," << doc->GetActiveLayer()->Rect().top;
    ASSERT_EQ(RecordedStatements().size(), 3u);  // no selection: the whole layer
    EXPECT_EQ(RecordedStatements()[0], "FreeAllFrags();");
    EXPECT_EQ(RecordedStatements()[1], "SetActiveLayer(2);");
    // Only the first 20 characters are compared, which reach to the third argument; the numbers
    // after them are not checked here.
    EXPECT_EQ(RecordedStatements()[2].substr(0, 20), "TransformLayer(2,0,0");
  }
}

// Numeric Transform turns the layer by the angle it records in hundredths of a degree, so
// that the statement run again gives the same pixels.
TEST_F(DcFixture, NumericTransformTurnsByTheAngleItRecords) {
  // Adds a 240 x 160 layer of noise at -70,-50, which covers the whole image. The two angles
  // compared differ by 0.005 degrees, about 0.013 pixel at the layer's corner, and only a large
  // layer with strong differences between neighbours turns that into different bytes.
  auto noisy = [this] {
    ZkWA2000::WA *wa = SolidWA(16, 240, 160, 0);
    auto acc = wa->GetAccess();
    // A fixed start value gives the same noise on every call, which the comparison of separately
    // built documents depends on.
    unsigned seed = 12345;
    for (int y = 0; y < 160; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      // Takes the top byte of the generator's value, since the low bits of this kind of generator
      // repeat after a short period.
      for (int x = 0; x < 240 * 3; ++x) row[x] = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
    }
    CLayer *l = new CLayer(wa, POINT{-70, -50}, FALSE, nullptr, 0);
    wa->Release();
    l->SetName("N");
    EXPECT_EQ(doc->AddLayer(l, FALSE), 1);
    l->Release();
  };
  // Builds the same document again and applies the transform directly with a given angle. It drops
  // the current document, so whatever is needed from it must be copied beforehand.
  auto replayed = [&](double angle) {
    Drop();
    Build();
    noisy();
    // The four corners of the layer in its own coordinates, going around from 0,0; a quad equal to
    // the layer itself adds no distortion to the turn.
    const XFORMQUAD quad{0, 0, 240, 0, 240, 160, 0, 160};
    EXPECT_EQ(doc->TransformLayerCmd(nullptr, 0, 0, 0, FALSE, 240, 160, FALSE, &quad, TRUE, angle), 1);
    return Bytes();
  };
  noisy();
  dialogs.numeric = NumericTransformValues{};
  dialogs.numeric.rotate = TRUE;
  // In hundredths this is 1205.4999, which cannot be recorded exactly and becomes 1205. The layer
  // must be turned by 12.05 and not by the value typed.
  dialogs.numeric.angle = 12.054999;
  doc->OnNumericTransform();
  ASSERT_FALSE(RecordedStatements().empty());
  // A copy, because the rebuild inside replayed clears the list of statements.
  const std::string statement = RecordedStatements().back();
  // The last 8 characters hold the angle, recorded with its sign turned.
  EXPECT_EQ(statement.substr(statement.size() - 8), ",-1205);") << statement;
  // Taken before the first call of replayed, which deletes this document.
  const std::string interactive = Bytes();
  EXPECT_EQ(interactive, replayed(12.05));  // what the script's -(-1205) / 100 gives
  EXPECT_NE(interactive, replayed(12.054999));  // the fixture tells the two angles apart
}

// Covers the life of a text layer next to plain ones: copying keeps its kind, rendering puts a
// plain layer in its place, and undo brings the old one back.
TEST_F(DcFixture, TextLayersRenderIntoPlainLayersAndCopyAsText) {
  ZkWA2000::WA *wa = SolidWA(16, 8, 6, 90, 90, 90);
  CLayerText *t = new CLayerText(wa, POINT{3, 4}, FALSE, nullptr, 0);
  wa->Release();
  t->SetName("words");
  ASSERT_EQ(doc->AddLayer(t, FALSE), 1);
  t->Release();
  // a copy of a text layer stays a text layer
  EXPECT_EQ(doc->CopyLayerToDocument(doc, "again", FALSE), 1);
  EXPECT_TRUE(doc->GetActiveLayer()->IsText());
  // The copy became the active layer, so the first text layer is chosen again for rendering.
  doc->SetActiveLayer(t, FALSE, FALSE);
  DcUi ui(32955);
  doc->OnUpdateImageTurn(&ui);
  EXPECT_EQ(ui.enabled, 0);  // the image turns wait while a text layer exists
  int n = doc->Layers()->GetLayerCount();
  doc->OnRenderTextLayer();
  CLayer *p = doc->GetActiveLayer();
  EXPECT_FALSE(p->IsText());
  EXPECT_EQ(std::string(p->GetName()), "words");
  // The plain layer stands where the text stood: 3 + 8 = 11 and 4 + 6 = 10.
  EXPECT_TRUE(SameRect(p->Rect(), RECT{3, 4, 11, 10}));
  // The rendered layer replaces the text layer and is not added beside it.
  EXPECT_EQ(doc->Layers()->GetLayerCount(), n);
  EXPECT_EQ(Step(), "Render text to image");
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(doc->Layers()->GetLayerCount(), n);
  // The text layer was the fourth one added, so undo must return it to index 3.
  EXPECT_EQ(std::string(doc->Layers()->GetLayerAt(3)->GetName()), "words");
}

TEST_F(DcFixture, MergeKindsAndTheMenuText) {
  struct Row {
    const char *what;
    std::function<void(DcFixture &)> setup;
    // 0 means no merge is possible, 1 linked layers, 2 down and 3 a group. The menu shows a
    // neutral text for 0.
    int kind;
    const char *text;
  } rows[] = {
      {"ungrouped above ungrouped visible", nullptr, 2, "Merge &Down"},
      {"hidden active layer", [](DcFixture &f) { f.B->SetVisible(FALSE); }, 0, "Merge &Layers"},
      {"hidden layer below", [](DcFixture &f) { f.A->SetVisible(FALSE); }, 0, "Merge &Layers"},
      {"bottom layer", [](DcFixture &f) { f.doc->SetActiveLayerByIndex(0, FALSE, FALSE); }, 0, "Merge &Layers"},
      {"visible group base",
       [](DcFixture &f) {
         // B grouped onto A makes A the base of a group, and only with the base active is the
         // group merged; the next row keeps B active and gets a merge down.
         f.B->SetClipping(TRUE);
         f.doc->SetActiveLayer(f.A, FALSE, FALSE);
       },
       3, "Merge &Group"},
      {"grouped onto its base", [](DcFixture &f) { f.B->SetClipping(TRUE); }, 2, "Merge &Down"},
      {"ungrouped onto a grouped layer",
       [](DcFixture &f) {
         // A is now grouped onto the bottom layer while B stands alone above it, so B cannot be
         // merged into A without crossing the border of a group.
         f.A->SetClipping(TRUE);
       },
       0, "Merge &Layers"},
      {"linked, groups agree",
       [](DcFixture &f) {
         f.A->SetLinkGroup(1);
         f.B->SetLinkGroup(1);
       },
       1, "Merge &Linked"},
      {"linked grouped layer whose base is not linked",
       [](DcFixture &f) {
         // B depends on A through its grouping, but it is linked with the bottom layer. Merging
         // the linked pair would part B from its base, so the kind is 0.
         f.B->SetClipping(TRUE);
         f.B->SetLinkGroup(1);
         f.doc->Layers()->GetLayerAt(0)->SetLinkGroup(1);
       },
       0, "Merge &Layers"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Drop();
    Build();
    if (r.setup) r.setup(*this);
    EXPECT_EQ(GetMergeKind(doc->Layers()), r.kind);
    DcUi ui(32830);
    doc->OnUpdateMergeLayers(&ui);
    EXPECT_EQ(ui.text, r.text);
    // The item is enabled exactly when there is a kind of merge to do.
    EXPECT_EQ(ui.enabled, r.kind != 0);
  }
}

TEST_F(DcFixture, MergesKeepTheRightLayers) {
  // Merge Down: one layer in place of A and B, named after B, pixels of both
  doc->OnMergeLayersCmd();
  ASSERT_EQ(doc->Layers()->GetLayerCount(), 2);
  CLayer *m = doc->GetActiveLayer();
  EXPECT_EQ(std::string(m->GetName()), "B");
  // The smallest rectangle around both layers: A gives the left, top and right edge of 10, 10 and
  // the start, B the far 50, both end at 30.
  EXPECT_TRUE(SameRect(m->Rect(), RECT{10, 10, 50, 30}));
  // Merge Visible keeps a hidden layer, and a hidden grouped layer whose base was merged
  // loses its group
  Drop();
  Build();
  CLayer *C = AddSolid(0, 0, 5, 5, 9, "C");
  C->SetClipping(TRUE);
  C->SetVisible(FALSE);
  doc->SetActiveLayer(B, FALSE, FALSE);
  EXPECT_EQ(doc->MergeVisible(), 1);
  ASSERT_EQ(doc->Layers()->GetLayerCount(), 2);
  // The same object, not a copy, stays in the stack when a merge passes it by.
  EXPECT_EQ(doc->Layers()->GetLayerAt(1), C);
  EXPECT_FALSE(C->Clipping());
  // Merge Group: the base and its grouped layers, the result not grouped
  Drop();
  Build();
  B->SetClipping(TRUE);
  doc->SetActiveLayer(A, FALSE, FALSE);
  EXPECT_EQ(doc->OnMergeLayersCmd(), 1);
  ASSERT_EQ(doc->Layers()->GetLayerCount(), 2);
  EXPECT_FALSE(doc->GetActiveLayer()->Clipping());
  // The active layer gives the name: here the base A, and in the merge down above B.
  EXPECT_EQ(std::string(doc->GetActiveLayer()->GetName()), "A");
}

TEST_F(DcFixture, FlattenWithAHiddenLayerAsksAndCancelChangesNothing) {
  A->SetVisible(FALSE);
  // The hidden layer would be lost by flattening, so the command asks first; this answers the
  // question with Cancel.
  host.boxAnswer = IDCANCEL;
  std::string before = Bytes();
  doc->OnFlattenImage();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Discard hidden layers ?");
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  EXPECT_TRUE(RecordedStatements().empty());
  // OK: one layer, 0x4E3 with 1
  host.boxAnswer = IDOK;
  // Emptied so that only messages sent by the second flattening are looked at.
  host.sent.clear();
  doc->OnFlattenImage();
  EXPECT_EQ(doc->Layers()->GetLayerCount(), 1);
  auto flat = host.Of(WM_LV_FLATSTATE);
  ASSERT_FALSE(flat.empty());
  EXPECT_EQ(flat.back().wp, 1u);
  // a flat image: nothing asked, nothing recorded
  int n = doc->Backups().UndoCount();
  host.boxes.clear();
  doc->OnFlattenImage();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(doc->Backups().UndoCount(), n);
}

TEST_F(DcFixture, LayerViaCopyOverTransparentPixelsShowsTheMessageAndRecordsNothing) {
  // B has no pixel in 60..70 x 40..50; its content is 30..50 x 20..30
  Select(60, 40, 10, 10);
  std::string before = Bytes();
  doc->OnLayerViaCopyCut(32837);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0],
            "Can't create a new layer from the selection because the selected area\n does not contain a visible pixels "
            "of the layer 'B'.");
  // The step was opened before the command found nothing to copy, so it has to be taken back.
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  EXPECT_EQ(Bytes(), before);
  // Via Cut without a selection: a copy of the whole layer, the source hidden by a new mask
  B = doc->GetActiveLayer();  // the step taken back made the stack anew
  // The null fragment stands for the whole layer. The new layer comes back with a share of its
  // own, released at the end.
  CLayer *n = doc->LayerViaCopyCut(B, nullptr, TRUE, TRUE, TRUE);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(SameRect(n->Rect(), B->Rect()));
  ASSERT_TRUE(B->HasMask());
  RECT c;
  // Empty bounds, with right not beyond left, say that no pixel of the source shows through its
  // new mask.
  B->GetContentBounds(&c, 1);
  EXPECT_TRUE(c.right <= c.left);
  n->Release();
}

TEST_F(DcFixture, ViaCutMovesTheSelectedPixels) {
  Select(35, 22, 10, 5);
  // TRUE cuts: the selected pixels go to the new layer, and the source hides them with a mask
  // instead of losing them.
  ASSERT_EQ(doc->NewLayerCmd(doc->GetSelection(), TRUE), 1);
  // the selection share taken by GetSelection above is the test's
  CLayer *n = doc->GetActiveLayer();
  ASSERT_NE(n, B);
  // The new layer is only as large as the selection, not as B.
  EXPECT_TRUE(SameRect(n->Rect(), RECT{35, 22, 45, 27})) << n->Rect().left << "," << n->Rect().top << "," << n->Rect().right << "," << n->Rect().bottom;
  ASSERT_TRUE(B->HasMask());
  // Column 6 and row 3 lie inside the cut; column 2 is left of it and row 8 above it.
  ZkWA2000::WA *m = B->GetMask();
  auto acc = m->GetReadAccess();
  // inside the cut (layer coordinates 5..15 x 2..7) transparent, outside kept
  EXPECT_EQ(acc->GetReadRow(3)[6], 0);
  EXPECT_EQ(acc->GetReadRow(3)[2], 255);
  EXPECT_EQ(acc->GetReadRow(8)[6], 255);
  m->Release();
}

TEST_F(DcFixture, SelectionsIntoTheLayerMask) {
  struct Row {
    const char *what;
    int inverted;
    BOOL reveal;
    // Expected mask values under the selected rectangle and away from it, 255 showing the layer
    // and 0 hiding it. Inverting the selection and switching between hide and reveal each swap the
    // pair, so doing both gives the first pair back.
    BYTE inside, outside;
  } rows[] = {
      {"hide a rectangle", 0, FALSE, 0, 255},
      {"reveal a rectangle", 0, TRUE, 255, 0},
      {"reveal an inverted rectangle", 1, TRUE, 0, 255},
      {"hide an inverted rectangle", 1, FALSE, 255, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Drop();
    Build();
    LVRECT lr{35, 22, 10, 5};
    FRAGMENT *f = CreateRectFrg(&lr, r.inverted);
    ASSERT_EQ(doc->NewLayerMask(r.reveal, f), 1);
    DeleteFragment(f);
    ZkWA2000::WA *m = B->GetMask();
    ASSERT_NE(m, nullptr);
    auto acc = m->GetReadAccess();
    // Less B's corner at 30,20 the rectangle is 5..15 x 2..7, so column 6 in row 3 is inside and
    // column 1 in row 8 is outside.
    EXPECT_EQ(acc->GetReadRow(3)[6], r.inside);
    EXPECT_EQ(acc->GetReadRow(8)[1], r.outside);
    m->Release();
  }
  // an empty, non-inverted fragment hides the whole layer
  Drop();
  Build();
  FRAGMENT *e = CreateEmptyFrg(0);
  // With nothing selected a hide command still makes a mask, as the empty bounds below show.
  ASSERT_EQ(doc->NewLayerMask(FALSE, e), 1);
  DeleteFragment(e);
  RECT c;
  B->GetContentBounds(&c, 1);
  EXPECT_TRUE(c.right <= c.left);
}

TEST_F(DcFixture, OneOpacityStepADragAndTheMaskToggleIsAStep) {
  EXPECT_NE(doc->BeginOpacityChange(), 0);
  // FALSE changes the opacity without a step of its own, as while dragging; the step was opened by
  // BeginOpacityChange.
  doc->SetLayerOpacity(40, FALSE);
  EXPECT_EQ(doc->BeginOpacityChange(), 0);  // the current step already is "Opacity change"
  doc->SetLayerOpacity(30, FALSE);
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_EQ(Step(), "Opacity change");
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  // Back to the value before the drag and not to 40, the value in between.
  EXPECT_EQ(doc->GetActiveLayer()->GetOptions().opacity, 100);
  // disabling, then enabling again: two steps, and undoing the second keeps the first
  B = doc->GetActiveLayer();
  doc->AddLayerMask(TRUE);
  // Counted after the mask was added, which is a step itself.
  int n = doc->Backups().UndoCount();
  EXPECT_EQ(doc->SetLayerMaskEnabled(FALSE), 1);
  EXPECT_EQ(doc->SetLayerMaskEnabled(FALSE), 1);  // already so: no step
  EXPECT_EQ(doc->Backups().UndoCount(), n + 1);
  EXPECT_EQ(doc->SetLayerMaskEnabled(TRUE), 1);
  EXPECT_EQ(doc->Backups().UndoCount(), n + 2);
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_FALSE(doc->GetActiveLayer()->IsMaskEnabled());
  // without a mask
  doc->SetActiveLayerByIndex(0, FALSE, FALSE);
  // The bottom layer has no mask, so there is nothing to switch and the call reports 0.
  EXPECT_EQ(doc->SetLayerMaskEnabled(TRUE), 0);
}

TEST_F(DcFixture, LinksRefuseBadIndexes) {
  EXPECT_EQ(doc->LinkLayer(2), 0);   // the active layer itself
  EXPECT_EQ(doc->LinkLayer(7), 0);   // no layer there
  EXPECT_EQ(doc->LinkLayer(-1), 0);
  EXPECT_EQ(doc->UnlinkLayer(1), 0);  // not linked
  // Refused calls leave no step behind.
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  EXPECT_EQ(doc->LinkLayer(1), 1);
  // Group 0 means not linked, so equal values alone would also be true of two unlinked layers.
  EXPECT_NE(A->LinkGroup(), 0);
  EXPECT_EQ(A->LinkGroup(), B->LinkGroup());
}

TEST_F(DcFixture, AlignInCanvas) {
  // kind: the move of B (30..50 x 20..30) in the 100 x 60 image
  struct Row {
    int kind;
    // The moves follow from the free space: up 60 - 30 = 30, down -20, left -30, right 100 - 50 =
    // 50. The centres are (60 - 30 - 20) / 2 = 5 and (100 - 50 - 30) / 2 = 10.
    int dx, dy;
  } rows[] = {{0, 0, 30}, {1, 0, 5}, {2, 0, -20}, {3, -30, 0}, {4, 10, 0}, {5, 50, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.kind);
    Drop();
    Build();
    // A is linked to show that it takes B's move as it is, even where that carries it out of the
    // image, as kind 2 does with A's y from -10 to 10.
    A->SetLinkGroup(1);
    B->SetLinkGroup(1);
    EXPECT_EQ(doc->AlignLayerInCanvas(r.kind), 1);
    EXPECT_TRUE(SameRect(B->Rect(), RECT{30 + r.dx, 20 + r.dy, 50 + r.dx, 30 + r.dy}));
    EXPECT_TRUE(SameRect(A->Rect(), RECT{10 + r.dx, 10 + r.dy, 30 + r.dx, 30 + r.dy}));  // linked: the same move
  }
  // horizontal centre of content 3 wide at 10 in a 100 wide image: (100 - 13 - 10) / 2 = 38
  Drop();
  Build();
  CLayer *t = AddSolid(10, 0, 3, 4, 77, "thin");
  EXPECT_EQ(doc->AlignLayerInCanvas(4), 1);
  // 10 + 38 = 48; the odd remainder of 77 / 2 is dropped.
  EXPECT_EQ(t->Rect().left, 48);
  // kind 6: nothing
  int n = doc->Backups().UndoCount();
  // Kinds run from 0 to 5, and one outside that range is refused before a step is made.
  EXPECT_EQ(doc->AlignLayerInCanvas(6), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), n);
}

TEST_F(DcFixture, AligningALayerWithoutOpaquePixelsMovesNothing) {
  B->AddMask(TRUE);
  RECT all = B->MaskRect();
  // 127 of 255 is just under one half, so the layer is still faintly there but has no pixel that
  // counts for alignment.
  FillLayerMaskRect(B, &all, 127, 12);  // every pixel below 50 %
  std::string before = Bytes();
  // Without such a pixel there are no bounds to align, so the command reports 0 and shows the
  // message.
  EXPECT_EQ(doc->AlignLayerInCanvas(0), 0);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0],
            "Sorry, could not complite the 'Top' command because none of the pixels in the target layer 'B are more then "
            "50% opaque.");
  // the linked commands: the step is taken back and the message names the command
  A->SetLinkGroup(1);
  B->SetLinkGroup(1);
  host.boxes.clear();
  doc->OnAlignLinked(32852);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].find("'Horizontal Center'"), std::string::npos);
  EXPECT_EQ(doc->AlignLinkedLayers(6), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
}

TEST_F(DcFixture, AligningAnUnlinkedLayerMovesNoOtherLayer) {
  std::string before = Bytes();
  // Reports success although there is nothing to align to, and makes no step because nothing
  // moved.
  EXPECT_EQ(doc->AlignLinkedLayers(3), 1);
  EXPECT_EQ(doc->DistributeLinkedLayers(3), 1);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
}

TEST_F(DcFixture, NewLayerGroupedAsAsked) {
  // The fourth argument asks for the new layer to be grouped with the one below, which shows as
  // Clipping.
  EXPECT_EQ(doc->CreateNewLayerCmd("g", "Normal", 100, TRUE, FALSE), 1);
  EXPECT_TRUE(doc->GetActiveLayer()->Clipping());
  EXPECT_EQ(doc->CreateNewLayerCmd("h", "Normal", 100, FALSE, FALSE), 1);  // above a grouped layer: grouped too
  EXPECT_TRUE(doc->GetActiveLayer()->Clipping());
}

TEST_F(DcFixture, MaskChangesTellTheActiveWindow) {
  doc->FlattenImage();  // flat: a mask makes it layered
  host.sent.clear();
  EXPECT_EQ(doc->AddLayerMask(TRUE), 1);
  // The refused second call may send no message, so the window is told just once.
  EXPECT_EQ(doc->AddLayerMask(TRUE), 0);  // it has one already
  auto added = host.Of(0x4E2);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].wp, 1u);
  EXPECT_EQ(added[0].lp, 0);
  auto flat = host.Of(WM_LV_FLATSTATE);
  ASSERT_EQ(flat.size(), 1u);
  // 0 says that the image is no longer flat: one layer with a mask already counts as layered.
  EXPECT_EQ(flat[0].wp, 0u);
  host.sent.clear();
  EXPECT_EQ(doc->RemoveLayerMask(FALSE), 1);
  ASSERT_EQ(host.Of(0x4E2).size(), 1u);
  EXPECT_EQ(host.Of(0x4E2)[0].wp, 0u);
  ASSERT_EQ(host.Of(WM_LV_FLATSTATE).size(), 1u);
  // Removing the mask leaves a single plain layer, and the window is told that the image is flat
  // again.
  EXPECT_EQ(host.Of(WM_LV_FLATSTATE)[0].wp, 1u);
  EXPECT_EQ(doc->RemoveLayerMask(FALSE), 0);  // none left: the step is taken back
  EXPECT_EQ(Step(), "Remove mask");
  // Flattening, adding and removing the mask are the three steps; the two refused calls add none.
  EXPECT_EQ(doc->Backups().UndoCount(), 3);
}

TEST_F(DcFixture, DistributeNeedsThreeLinkedLayers) {
  CLayer *C = AddSolid(80, 0, 10, 10, 30, "C");
  A->SetLinkGroup(1);
  C->SetLinkGroup(1);
  doc->SetActiveLayer(A, FALSE, FALSE);
  // The two linked layers are both ends of the row, with nothing between them to distribute.
  EXPECT_EQ(doc->DistributeLinkedLayers(3), 0);  // two linked layers
  B = doc->Layers()->GetLayerAt(2);              // the step taken back made the stack anew
  B->SetLinkGroup(1);
  EXPECT_EQ(doc->DistributeLinkedLayers(3), 1);  // lefts 10, 30, 80: the middle at 45
  // The outer layers stay and the middle one takes the mean of their lefts, (10 + 80) / 2.
  EXPECT_EQ(B->Rect().left, 45);
  EXPECT_EQ(Step(), "Distrubute layer");
}

// Groups 1 and 3 are used in the document and 1 and 2 in the pasted stack. Left alone, group 1
// would tie pasted layers to B. Raised by the document's highest id, 1 becomes 4 and 2 becomes 5,
// so the pasted groups also stay apart from each other.
TEST_F(DcFixture, PastedLinkGroupsTakeUnusedIds) {
  A->SetLinkGroup(3);
  B->SetLinkGroup(1);
  CLayersManager pasted(16, nullptr, 10, 10, 72 | (72 << 16), RGB(0, 0, 0), FALSE);
  CLayer *p = SolidLayer(16, 0, 0, 4, 4, 1);
  pasted.AddLayer(p);
  pasted.GetLayerAt(0)->SetLinkGroup(1);
  p->SetLinkGroup(2);
  RaisePastedLinkGroups(doc->Layers(), &pasted);
  EXPECT_EQ(pasted.GetLayerAt(0)->LinkGroup(), 4);
  EXPECT_EQ(p->LinkGroup(), 5);
  p->Release();
}

TEST_F(DcFixture, DuplicateIntoAnotherDocumentCentresTheCopy) {
  CLvex40Doc other;
  ASSERT_EQ(other.OnCreateImage(2, 41, 21, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  // The target gets the layer and the undo step; the source stays as it is.
  EXPECT_EQ(doc->CopyLayerToDocument(&other, "copy", FALSE), 1);
  ASSERT_EQ(other.Layers()->GetLayerCount(), 2);
  CLayer *c = other.GetActiveLayer();
  EXPECT_EQ(std::string(c->GetName()), "copy");
  // content 30..50 x 20..30, centre (40, 25); image centre ((41 + 1) / 2, (21 + 1) / 2) = (21, 11)
  EXPECT_TRUE(SameRect(c->Rect(), RECT{11, 6, 31, 16}));
  EXPECT_EQ(other.Backups().UndoCount(), 1);
  // into this document the copy keeps its place above the active layer
  EXPECT_EQ(doc->CopyLayerToDocument(doc, "again", FALSE), 1);
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), B->Rect()));
  EXPECT_EQ(doc->Layers()->GetLayerIndex(doc->GetActiveLayer()), 3);
}

TEST_F(DcFixture, NewLayerInAFlatImageTellsTheWindow) {
  doc->FlattenImage();
  host.sent.clear();
  // 150 is above the largest opacity, and the name "Screen" is turned into the blend mode's
  // number, checked below as 8.
  EXPECT_EQ(doc->CreateNewLayerCmd("n", "Screen", 150, FALSE, FALSE), 1);
  auto flat = host.Of(WM_LV_FLATSTATE);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].wp, 0u);
  EXPECT_EQ(doc->GetActiveLayer()->GetOptions().opacity, 100);  // clamped
  EXPECT_EQ(doc->GetActiveLayer()->GetBlendMode(), 8);
}

TEST_F(DcFixture, CropSelectionUndoneInOneStepWithItsSelection) {
  Select(5, 6, 40, 30);
  doc->OnCropSelection();
  EXPECT_EQ(doc->ImageWidth(), 40);
  EXPECT_EQ(doc->ImageHeight(), 30);
  FRAGMENT *s = doc->GetSelection();
  // The crop uses the selection up: it is gone afterwards, and the same undo that restores the
  // size brings it back.
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(doc->ImageWidth(), 100);
  s = doc->GetSelection();
  ASSERT_NE(s, nullptr);
  LVRECT b;
  GetFragmentBoundRect(s, &b);
  EXPECT_EQ(b.x, 5);
  EXPECT_EQ(b.width, 40);
  DeleteFragment(s);
  // an inverted empty selection: disabled while every layer lies inside the image
  FRAGMENT *e = CreateEmptyFrg(1);
  doc->SetSelection(e, FALSE);
  DeleteFragment(e);
  DcUi ui(32950);
  doc->OnUpdateCropSelection(&ui);
  EXPECT_EQ(ui.enabled, 0);
  // Reaches from 90 to 110 and from 50 to 70, over two edges of the image, so there is now
  // something to cut off.
  AddSolid(90, 50, 20, 20, 1, "over");
  doc->OnUpdateCropSelection(&ui);
  EXPECT_EQ(ui.enabled, 1);
  doc->OnCropSelection();
  // Everything is selected, so the image keeps its size and only the parts of layers outside it
  // are cut.
  EXPECT_EQ(doc->ImageWidth(), 100);
  EXPECT_TRUE(SameRect(doc->GetActiveLayer()->Rect(), RECT{90, 50, 100, 60}));
}

TEST_F(DcFixture, LayerMenuAtAPoint) {
  CLayer *longName = AddSolid(30, 20, 5, 5, 1, "a layer name of more than thirty characters");
  CLayer *masked = AddSolid(30, 20, 5, 5, 1, "masked");
  // A mask made with FALSE hides the whole layer, so this one may not be offered at a point it
  // covers.
  masked->AddMask(FALSE);
  (void)longName;
  HMENU menu = CreatePopupMenu();
  // The point lies in the long-named layer, in B and in the bottom layer, but not in A, which ends
  // at 30. The visible ones are listed from the top down.
  ASSERT_EQ(doc->FillLayerMenuAtPoint(menu, 32, 22), 1);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  char text[64];
  GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  // Cut to 27 characters and three dots, 30 in all.
  EXPECT_STREQ(text, "a layer name of more than t...");
  // The item's id is the layer's index plus 1, here 3 + 1, so 0 stays free for "nothing chosen".
  EXPECT_EQ(GetMenuItemID(menu, 0), 4u);
  GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "B");
  GetMenuStringA(menu, 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Layer 1");  // the new image's first layer
  DestroyMenu(menu);
}

TEST_F(DcFixture, ConvertToGreyAndBack) {
  EXPECT_EQ(doc->ConvertToGrey(FALSE), 1);
  EXPECT_EQ(doc->Layers()->PixelType(), 8);
  // The layer object is kept and its image replaced, so B may still be used after the conversion.
  ZkWA2000::WA *img = B->GetImage();
  EXPECT_EQ(img->GetType(), 8);
  img->Release();
  EXPECT_EQ(doc->ConvertToRGB(), 1);
  EXPECT_EQ(doc->Layers()->PixelType(), 16);
  // A pixel type that is not supported is refused.
  EXPECT_EQ(doc->ConvertPixelType(3, FALSE), 0);
}

// ---- the whole image's geometry against numpy

std::string dcRun(const std::string &cmd) {
  // Runs a shell command and returns its output as raw bytes. If the command cannot be started the
  // result is empty, which then fails the comparison with the picture.
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The layer's image as top-first rows of B, G, R bytes.
std::string dcTopFirst(CLayer *l) {
  ZkWA2000::WA *wa = l->GetImage();
  std::string s;
  auto acc = wa->GetReadAccess();
  // Goes from the last row to the first because images are stored with the lowest row first, and
  // takes three bytes a pixel without the row's end, the way numpy lays out the array.
  for (int y = wa->GetH() - 1; y >= 0; --y) s.append(reinterpret_cast<const char *>(acc->GetReadRow(y)), wa->GetW() * 3);
  wa->Release();
  return s;
}

TEST_F(DcFixture, RotationsAndFlipsMatchNumpy) {
  // The check needs an outside program, so on a machine without it the test is skipped and does
  // not fail.
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no numpy";
  struct Row {
    UINT id;
    // An expression on the array a. A negative count in rot90 turns clockwise, so the command
    // 32952 must match -1.
    const char *numpy;
  } rows[] = {
      {32952, "numpy.rot90(a, -1)"}, {32953, "numpy.rot90(a, 1)"}, {32951, "numpy.rot90(a, 2)"},
      {32955, "a[:, ::-1]"},         {32956, "a[::-1]"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.numpy);
    // This test makes its own document with a single small layer, so the one from SetUp is removed
    // and Build is not used.
    Drop();
    // a flat 7 x 4 picture of distinct pixels
    ZkWA2000::WA *wa = new ZkWA2000::WA(16, 7, 4, nullptr, true);
    {
      // The block ends the write access before the picture is handed to the document.
      auto acc = wa->GetAccess();
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
          BYTE *p = acc->GetWriteRow(y) + 3 * x;
          // The first two bytes give the column and the row, at most 6 * 30 = 180 and 3 * 60 =
          // 180, so no value wraps and no two pixels are alike. A size other than square also
          // shows a turn that mixes up width and height.
          p[0] = BYTE(x * 30), p[1] = BYTE(y * 60), p[2] = BYTE(x + 10 * y);
        }
    }
    // Drop took the host away, so it is set again for the new document.
    SetDocCommandHost(&dialogs);
    doc = new CLvex40Doc;
    doc->SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
    ASSERT_EQ(doc->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    host.active = doc;
    doc->AddImageView(&view);
    std::string before = dcTopFirst(doc->Layers()->GetLayerAt(0));
    char path[] = "/tmp/lvdcXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << before;
    // The two flips have the higher ids and go to another handler than the turns.
    if (r.id >= 32955)
      doc->OnFlipImage(r.id);
    else
      doc->OnRotateImage(r.id);
    std::string want = dcRun(std::string("/usr/bin/python3 -c \"import numpy,sys; a=numpy.fromfile('") + path +
                             "', dtype=numpy.uint8).reshape(4,7,3); sys.stdout.buffer.write(numpy.ascontiguousarray(" +
                             r.numpy + ").tobytes())\"");
    // Removed only after dcRun has returned, when the program has finished reading.
    unlink(path);
    ASSERT_EQ(doc->Layers()->GetLayerCount(), 1);
    EXPECT_EQ(dcTopFirst(doc->Layers()->GetLayerAt(0)), want);
    // After a turn the layer must start at 0,0 again and the image must have its size: 7 x 4
    // becomes 4 x 7 for the quarter turns.
    const RECT &rc = doc->Layers()->GetLayerAt(0)->Rect();
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(doc->ImageWidth(), rc.right);
    EXPECT_EQ(doc->ImageHeight(), rc.bottom);
    ASSERT_EQ(doc->UndoRedo(FALSE), 1);
    EXPECT_EQ(dcTopFirst(doc->Layers()->GetLayerAt(0)), before);
  }
}

TEST_F(DcFixture, ImageSizeAndCanvasRefuseBadSizes) {
  std::string before = Bytes();
  // The bad sizes are a width of zero, a height of 1 << 30, a canvas whose right lies before its
  // left, an empty crop and an angle that is not a number. None may change the layers or leave a
  // step.
  doc->ResizeImage(0, 10, 72, 72, 1);
  doc->ResizeImage(10, 1 << 30, 72, 72, 1);
  doc->SetCanvasSize(RECT{10, 10, 5, 20});
  // An empty crop counts as done and returns 1, unlike the impossible angle below, which returns
  // 0.
  EXPECT_EQ(doc->CropCmd(0, 0, 0, 0, FALSE), 1);
  EXPECT_EQ(doc->RotateImage(std::numeric_limits<double>::quiet_NaN(), nullptr), 0);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  // the same size: the pixels stay, the resolution is set and the step recorded
  doc->ResizeImage(100, 60, 150, 300, 1);
  // The horizontal value goes to the low word and the vertical one to the high word.
  EXPECT_EQ(doc->Layers()->Resolution(), DWORD(150 | (300 << 16)));
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_EQ(Bytes().substr(Bytes().find('|')), before.substr(before.find('|')));
}

}  // namespace
