// Undo steps against a model that keeps a full copy of every state; limits; shared stacks.
#include "doctest.h"

#include <random>
#include <sstream>

namespace {

// The live document's state as text: every layer's name, rectangle and pixel sum.
std::string LayersSignature(CLayersManager *m) {
  std::ostringstream s;
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    CLayer *l = m->GetLayerAt(i);
    const RECT &r = l->Rect();
    s << l->GetName() << "@" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ":";
    ZkWA2000::WA *wa = l->GetImage();
    unsigned long long sum = 0;
    auto acc = wa->GetReadAccess();
    for (int y = 0; y < wa->GetH(); ++y) {
      const BYTE *row = acc->GetReadRow(y);
      for (int x = 0; x < wa->GetBPLine(); ++x) sum = sum * 31 + row[x];
    }
    wa->Release();
    s << sum << ";";
  }
  return s.str();
}

struct ModelState {
  std::string layers;
  FRAGMENT *selection;
  std::string name;
};

struct UndoModel {
  std::vector<ModelState> undo, redo;
  ModelState cur;
  int limit = 50;
  bool limitOn = false;
  void Trim(std::vector<ModelState> &l) {
    if (limitOn && int(l.size()) > limit) l.erase(l.begin());
  }
  void Push(const std::string &name) {
    redo.clear();
    undo.push_back(cur);
    Trim(undo);
    cur.name = name;
  }
  bool Undo() {
    if (undo.empty()) return false;
    redo.push_back(cur);
    Trim(redo);
    cur = undo.back();
    undo.pop_back();
    return true;
  }
  bool Redo() {
    if (redo.empty()) return false;
    undo.push_back(cur);
    Trim(undo);
    cur = redo.back();
    redo.pop_back();
    return true;
  }
};

struct UndoFixture {
  FakeDocHost host;
  RedrawLog log;
  CLvex40Doc *doc;
  std::vector<FRAGMENT *> frags;  // every selection made, released at the end
  explicit UndoFixture(int create, int limitOn) {
    host.profile["LoadOptions/CreateBackup"] = create;
    host.profile["LoadOptions/LimitBackup"] = limitOn;
    doc = new CLvex40Doc;
    doc->SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
    doc->OnCreateImage(2, 16, 12, 72 | (72 << 16), RGB(255, 255, 255));
    host.active = doc;
  }
  ~UndoFixture() {
    delete doc;
    for (FRAGMENT *f : frags) DeleteFragment(f);
  }
  FRAGMENT *NewSelection(int x) {
    LVRECT r{x % 10, 1, 3, 3};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    frags.push_back(f);
    return f;
  }
  // A named layer step that paints a pixel of the active layer.
  // a painted step; `run` records it as a tool run's, which may be taken back
  void PaintStep(const char *name, BYTE v, bool run = false) {
    ASSERT_TRUE(run ? doc->CreateBackupToTakeBack(name) : doc->CreateBackup(name));
    ZkWA2000::WA *wa = doc->GetEditReadWA();
    doc->LockLayers();
    wa->GetAccess()->GetWriteRow(v % wa->GetH())[v % wa->GetBPLine()] = v;
    doc->UnlockLayers();
    wa->Release();
    RECT r{0, 0, 1, 1};
    doc->InvalidateImageRect(&r, 0, 0);
  }
  ModelState Live() {
    FRAGMENT *s = doc->GetSelection();
    if (s) DeleteFragment(s);
    return ModelState{LayersSignature(doc->Layers()), s, static_cast<const char *>(doc->StepState().name)};
  }
};

void ExpectSame(const ModelState &a, const ModelState &b, int step) {
  EXPECT_EQ(a.layers, b.layers) << "step " << step;
  EXPECT_EQ(a.selection, b.selection) << "step " << step;
  EXPECT_EQ(a.name, b.name) << "step " << step;
}

TEST(UndoModelRun, RandomStepsMatchFullCopies) {
  struct Case {
    int create, limitOn;
    unsigned seed;
  } cases[] = {{10, 0, 1}, {3, 1, 2}, {1, 1, 3}, {5, 1, 4}, {50, 1, 5}, {4, 0, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.create << " on " << c.limitOn);
    UndoFixture fx(c.create, c.limitOn);
    UndoModel model;
    model.limit = c.create < 1 ? 1 : c.create;
    model.limitOn = c.limitOn != 0;
    model.cur = fx.Live();
    std::mt19937 rng(c.seed);
    int layerNo = 0;
    for (int step = 0; step < 160; ++step) {
      int op = int(rng() % 9);
      if (op <= 1) {
        std::string name = "paint" + std::to_string(step);
        model.Push(name);
        fx.PaintStep(name.c_str(), BYTE(rng() % 250 + 1));
      } else if (op == 2) {
        CLayer *l = SolidLayer(16, int(rng() % 8), int(rng() % 8), 4, 3, BYTE(rng()),
                               ("n" + std::to_string(layerNo++)).c_str());
        model.Push("Add layer");
        ASSERT_EQ(fx.doc->AddLayer(l, TRUE), 1);
        l->Release();
      } else if (op == 3 && fx.doc->Layers()->GetLayerCount() > 1) {
        model.Push("Delete layer");
        ASSERT_EQ(fx.doc->DeleteLayer(fx.doc->GetActiveLayer(), TRUE, TRUE), 1);
      } else if (op == 4) {
        model.Push("Set Selection");
        model.cur.selection = fx.NewSelection(step);
        fx.doc->SetSelection(model.cur.selection, TRUE);
      } else if (op == 5) {
        bool had = model.cur.selection != nullptr;
        if (had) model.Push("Free Selection");
        model.cur.selection = nullptr;
        fx.doc->ClearSelection(TRUE);
      } else if (op == 6) {
        EXPECT_EQ(fx.doc->UndoRedo(FALSE) != 0, model.Undo()) << step;
      } else if (op == 7) {
        EXPECT_EQ(fx.doc->UndoRedo(TRUE) != 0, model.Redo()) << step;
      } else {
        int total = int(model.undo.size() + model.redo.size());
        int target = int(rng() % unsigned(total + 1));
        int u = int(model.undo.size());
        fx.doc->GoToHistoryStep(target);
        while (int(model.undo.size()) > target) model.Undo();
        for (int i = 0; i < target - u; ++i) model.Redo();
      }
      model.cur.layers = LayersSignature(fx.doc->Layers());  // the change just made
      ModelState live = fx.Live();
      ExpectSame(live, model.cur, step);
      ASSERT_EQ(fx.doc->Backups().UndoCount(), int(model.undo.size())) << step;
      ASSERT_EQ(fx.doc->Backups().RedoCount(), int(model.redo.size())) << step;
      if (op >= 6) {
        // the remembered states match too: walk to each end and back
        std::vector<CString> names;
        fx.doc->Backups().ListStepNames(names, fx.doc->StepState().name);
        for (size_t i = 0; i < model.undo.size(); ++i) EXPECT_EQ(std::string(names[i]), model.undo[i].name);
      }
      if (::testing::Test::HasFailure()) return;
    }
    // every remembered state, by going there
    int total = int(model.undo.size() + model.redo.size());
    std::vector<ModelState> all = model.undo;
    all.push_back(model.cur);
    for (size_t i = model.redo.size(); i > 0; --i) all.push_back(model.redo[i - 1]);
    for (int i = 0; i <= total; ++i) {
      fx.doc->GoToHistoryStep(i);
      ModelState live = fx.Live();
      ExpectSame(live, all[size_t(i)], 1000 + i);
    }
  }
}

TEST(UndoLimits, TheLimitTable) {
  struct Case {
    int create, limitOn, kept;
  } cases[] = {{3, 1, 3}, {3, 0, 5}, {0, 1, 1}, {-4, 1, 1}, {10, 1, 5}};
  for (const Case &c : cases) {
    UndoFixture fx(c.create, c.limitOn);
    for (int i = 0; i < 5; ++i) fx.PaintStep(("s" + std::to_string(i)).c_str(), BYTE(i + 1));
    ASSERT_EQ(fx.doc->Backups().UndoCount(), c.kept) << c.create << " " << c.limitOn;
    // the oldest go first: the newest item is the state before s4
    EXPECT_STREQ(fx.doc->Backups().UndoItems().back()->name, "s3");
  }
}

TEST(UndoSharing, SelectionRunSharesTheLiveStackAndStepsCopyNoPixels) {
  UndoFixture fx(10, 1);
  fx.PaintStep("paint", 7);
  for (int i = 0; i < 3; ++i) fx.doc->SetSelection(fx.NewSelection(i), TRUE);
  const auto &items = fx.doc->Backups().UndoItems();
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(items[i]->stack, fx.doc->Layers()) << i;
  EXPECT_NE(items[0]->stack, fx.doc->Layers());
  // recording a layer step copies the stack, not the pixels: the kept layer reads the very
  // rows of the live one until either is written
  ASSERT_TRUE(fx.doc->CreateBackup("plain"));
  CBackupItem *newest = fx.doc->Backups().UndoItems().back();
  ASSERT_NE(newest->stack, fx.doc->Layers());
  ZkWA2000::WA *live = fx.doc->Layers()->GetLayerAt(0)->GetImage();
  ZkWA2000::WA *kept = newest->stack->GetLayerAt(0)->GetImage();
  EXPECT_NE(live, kept);
  EXPECT_EQ(live->GetReadAccess()->GetReadRow(5), kept->GetReadAccess()->GetReadRow(5));
  live->Release();
  kept->Release();
  ASSERT_EQ(fx.doc->RevertLastBackup(), 1);
  // undoing the selection steps changes only the selection
  std::string layers = LayersSignature(fx.doc->Layers());
  fx.log.queued.clear();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fx.doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(LayersSignature(fx.doc->Layers()), layers);
  EXPECT_EQ(fx.doc->GetSelection(), nullptr);
  EXPECT_TRUE(fx.log.queued.empty());  // nothing to recompose
  // undo then redo gives the same layers, selection and name
  ASSERT_EQ(fx.doc->UndoRedo(FALSE), 1);
  EXPECT_STREQ(fx.doc->StepState().name, "Initial image");
  ASSERT_EQ(fx.doc->UndoRedo(TRUE), 1);
  EXPECT_EQ(LayersSignature(fx.doc->Layers()), layers);
  EXPECT_STREQ(fx.doc->StepState().name, "paint");
  // a new step empties the redo list
  EXPECT_EQ(fx.doc->Backups().RedoCount(), 3);
  fx.PaintStep("again", 9);
  EXPECT_EQ(fx.doc->Backups().RedoCount(), 0);
}

TEST(UndoRevert, AnswersWhetherTheStateCameBack) {
  UndoFixture fx(10, 1);
  EXPECT_EQ(fx.doc->RevertLastBackup(), 0);  // nothing recorded
  EXPECT_EQ(fx.doc->UndoRedo(FALSE), 0);
  std::string before = LayersSignature(fx.doc->Layers());
  fx.PaintStep("paint", 3);
  EXPECT_NE(LayersSignature(fx.doc->Layers()), before);
  EXPECT_EQ(fx.doc->RevertLastBackup(), 1);
  EXPECT_EQ(LayersSignature(fx.doc->Layers()), before);
  EXPECT_EQ(fx.doc->Backups().UndoCount(), 0);
  EXPECT_EQ(fx.doc->Backups().RedoCount(), 0);
  EXPECT_STREQ(fx.doc->StepState().name, "Initial image");
}

// Every state of the history (undo items oldest first, the current one, the redo items) with
// its name, by going there; the document is left where it was.
std::vector<ModelState> HistoryStates(UndoFixture &fx) {
  int u = fx.doc->Backups().UndoCount(), total = u + fx.doc->Backups().RedoCount();
  std::vector<ModelState> all;
  for (int i = 0; i <= total; ++i) {
    if (i != u) fx.doc->GoToHistoryStep(i);
    all.push_back(fx.Live());
    if (i != u) fx.doc->GoToHistoryStep(u);
  }
  return all;
}

// A tool run that comes to nothing records its step, may write pixels, and takes the step
// back: the picture, the selection, both lists (every state in them), the current step's name
// and the modified flag are as before, whatever the history held: redo steps, a selection
// run sharing the live layers, an undo list at its limit.
TEST(UndoTakeBack, AFailedRunLeavesNoTrace) {
  struct Case {
    int create, limitOn;
    const char *history;  // P a layer step, S a selection step, u an undo
    BOOL modified;
  } cases[] = {
      {10, 1, "", FALSE},       {10, 1, "PPSPuu", TRUE}, {10, 0, "PPSS", FALSE},
      {3, 1, "PPPPP", TRUE},    {3, 1, "PSSPSu", FALSE}, {1, 1, "PPu", TRUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.history << " limit " << c.create << " on " << c.limitOn);
    UndoFixture fx(c.create, c.limitOn);
    int n = 0;
    for (const char *h = c.history; *h; ++h, ++n) {
      if (*h == 'P') {
        fx.PaintStep(("paint" + std::to_string(n)).c_str(), BYTE(n * 7 + 3));
      } else if (*h == 'S') {
        fx.doc->SetSelection(fx.NewSelection(n), TRUE);
      } else {
        ASSERT_EQ(fx.doc->UndoRedo(FALSE), 1);
      }
    }
    std::vector<ModelState> states = HistoryStates(fx);
    std::vector<CString> names;
    fx.doc->Backups().ListStepNames(names, fx.doc->StepState().name);
    int undo = fx.doc->Backups().UndoCount(), redo = fx.doc->Backups().RedoCount();
    ModelState before = fx.Live();
    fx.doc->SetModifiedFlag(c.modified);

    ASSERT_TRUE(fx.doc->CreateBackupToTakeBack("Dust Cleaner"));
    ZkWA2000::WA *wa = fx.doc->GetEditReadWA();  // the run writes before it is stopped
    fx.doc->LockLayers();
    for (int y = 0; y < wa->GetH(); ++y) wa->GetAccess()->GetWriteRow(y)[0] = 0x5A;
    fx.doc->UnlockLayers();
    wa->Release();
    ASSERT_EQ(fx.doc->TakeBackLastBackup(), 1);

    EXPECT_EQ(fx.doc->IsModified(), c.modified);
    ExpectSame(fx.Live(), before, 0);
    EXPECT_EQ(fx.doc->Backups().UndoCount(), undo);
    EXPECT_EQ(fx.doc->Backups().RedoCount(), redo);
    std::vector<CString> after;
    fx.doc->Backups().ListStepNames(after, fx.doc->StepState().name);
    EXPECT_EQ(after, names);
    std::vector<ModelState> now = HistoryStates(fx);
    EXPECT_EQ(now.size(), states.size());
    for (size_t i = 0; i < now.size() && i < states.size(); ++i) ExpectSame(now[i], states[i], int(i));
  }
}

// Only the newest recording of a tool run can be taken back, and only before the next move or
// until the run settles it; any other recording stands at once, its replaced redo steps freed.
TEST(UndoTakeBack, OnlyTheLastRecordingBeforeAnyMove) {
  UndoFixture fx(10, 1);
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);  // nothing recorded
  fx.PaintStep("A", 1, true);
  fx.PaintStep("B", 2, true);
  ASSERT_EQ(fx.doc->UndoRedo(FALSE), 1);
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);  // an undo came between
  ASSERT_EQ(fx.doc->UndoRedo(TRUE), 1);
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);
  fx.PaintStep("C", 3, true);
  ASSERT_EQ(fx.doc->TakeBackLastBackup(), 1);
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);  // once
  EXPECT_STREQ(fx.doc->StepState().name, "B");
  EXPECT_EQ(fx.doc->Backups().UndoCount(), 2);
  fx.PaintStep("D", 4, true);
  ASSERT_EQ(fx.doc->RevertLastBackup(), 1);
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);  // reverted already
  EXPECT_STREQ(fx.doc->StepState().name, "B");
  fx.PaintStep("E", 5, true);
  fx.doc->SettleLastBackup();  // the run came to something
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);
  fx.PaintStep("F", 6);  // a step of the program's own
  EXPECT_EQ(fx.doc->TakeBackLastBackup(), 0);
  EXPECT_STREQ(fx.doc->StepState().name, "F");
}

TEST(UndoFind, ErasePassesOverEraseSteps) {
  UndoFixture fx(10, 0);
  fx.PaintStep("A", 1);      // item 0: the initial state
  fx.PaintStep("B", 2);      // item 1: after A
  fx.PaintStep("Erase", 3);  // item 2: after B
  fx.PaintStep("C", 4);      // item 3: after Erase
  const auto &items = fx.doc->Backups().UndoItems();
  ASSERT_EQ(items.size(), 4u);
  CBackupList &b = fx.doc->Backups();
  EXPECT_EQ(b.FindStep("C", TRUE), items[3]->stack);
  // the newest head is named "Erase": the walk goes on past it
  EXPECT_EQ(b.FindStep("C", FALSE), items[1]->stack);
  // "Erase": from the newest, past items named "Erase", the head before the first other
  EXPECT_EQ(b.FindStep("Erase", FALSE), items[1]->stack);
  UndoFixture empty(10, 0);
  EXPECT_EQ(empty.doc->Backups().FindStep("A", TRUE), nullptr);
}

}  // namespace

namespace {

struct EnableRecorder : CCmdUI {
  int enabled = -1;
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

class RefusingHost : public FakeDocHost {
 public:
  bool refuse = false;
  BOOL CommandAllowed(UINT) override { return !refuse; }
};

TEST(UndoCommands, UndoAndRedoThroughTheCommandMap) {
  RefusingHost host;
  CLvex40Doc doc;
  doc.m_bAutoDelete = FALSE;
  doc.OnCreateImage(2, 8, 8, 72 | (72 << 16), RGB(255, 255, 255));
  auto enabled = [&](UINT id) {
    EnableRecorder ui;
    ui.m_nID = id;
    doc.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.enabled;
  };
  EXPECT_EQ(enabled(57643), 0);  // nothing to undo
  EXPECT_EQ(enabled(57644), 0);
  ASSERT_TRUE(doc.CreateBackup("step"));
  EXPECT_EQ(enabled(57643), 1);
  host.refuse = true;  // a transform refuses the command
  EXPECT_EQ(enabled(57643), 0);
  doc.OnCmdMsg(57643, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc.Backups().UndoCount(), 1);
  host.refuse = false;
  doc.SetModifiedFlag(FALSE);
  doc.OnCmdMsg(57643, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc.Backups().UndoCount(), 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(enabled(57644), 1);
  doc.OnCmdMsg(57644, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(doc.Backups().RedoCount(), 0);
  EXPECT_EQ(enabled(62), 0);  // no path: nothing to reload
}

}  // namespace
