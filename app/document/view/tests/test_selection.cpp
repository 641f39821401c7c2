// The selection commands: invert (one undo step each, back to plain after two), the four
// modifications with their largest values and the swapped modes of an inverted selection,
// the enabled states.
#include "viewtest.h"

namespace {
class SelectionHost : public TestViewHost {
 public:
  CLvex40Doc *doc = nullptr;
  int dialogAnswer = 1, value = 7;
  std::vector<std::pair<std::string, int>> dialogs;
  std::vector<int> modes;
  FRAGMENT *HostSelection(HWND) override { return doc ? doc->GetSelection() : nullptr; }
  int ModifySelectionDialog(UINT, int largest, const char *name, int *out) override {
    dialogs.push_back({name, largest});
    *out = value;
    return dialogAnswer;
  }
  FRAGMENT *ModifySelection(CLvex40Doc *, FRAGMENT *selection, int, int mode) override {
    modes.push_back(mode);
    return CreateFragmentIndirect(selection);
  }
};
}  // namespace

TEST_F(ViewFixture, InvertingAndModifyingTheSelection) {
  static SelectionHost host;
  host = SelectionHost();
  SetViewHost(&host);
  CLvex40Doc *d = PatternDoc(30, 30);
  host.doc = d;
  CLvex40View *v = View(d, 30, 30);
  for (UINT id : {32863u, 33037u, 33085u}) EXPECT_FALSE(v->SelectionCommandEnabled(id, nullptr)) << id;
  LVRECT r = {2, 2, 10, 10};
  FRAGMENT *rect = CreateRectFrg(&r, 0);
  d->SetSelection(rect, FALSE);
  DeleteFragment(rect);
  for (UINT id : {32863u, 32865u, 33037u, 32871u, 32872u, 32873u, 33085u})
    EXPECT_TRUE(v->SelectionCommandEnabled(id, nullptr)) << id;
  const int steps = d->Backups().UndoCount();
  v->HideSelectionEdges(TRUE);
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32863, 0);
  FRAGMENT *f = d->GetSelection();
  EXPECT_TRUE(IsFrgInverted(f));
  DeleteFragment(f);
  EXPECT_EQ(v->m_edgesHidden, 0);  // inverting shows the edges
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 40035, 0);
  f = d->GetSelection();
  EXPECT_FALSE(IsFrgInverted(f));
  DeleteFragment(f);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 2);
  // while a transform forbids image commands nothing inverts
  host.allowed = FALSE;
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32863, 0);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 2);
  host.allowed = TRUE;
  // the modifications: plain selection, then inverted (expand and contract swap)
  for (UINT id : {33037u, 32871u, 32872u, 32873u}) ::SendMessageA(v->m_hWnd, WM_COMMAND, id, 0);
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32863, 0);
  for (UINT id : {32872u, 32873u}) ::SendMessageA(v->m_hWnd, WM_COMMAND, id, 0);
  EXPECT_EQ(host.modes, (std::vector<int>{0, 1, 2, 3, 3, 2}));
  ASSERT_GE(host.dialogs.size(), 4u);
  EXPECT_EQ(host.dialogs[0], (std::pair<std::string, int>{"Border", 200}));
  EXPECT_EQ(host.dialogs[1], (std::pair<std::string, int>{"Smooth", 100}));
  EXPECT_EQ(host.dialogs[3], (std::pair<std::string, int>{"Contract", 100}));
  // cancelling the dialog changes nothing
  host.dialogAnswer = 0;
  const int before = d->Backups().UndoCount();
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32871, 0);
  EXPECT_EQ(d->Backups().UndoCount(), before);
  host.doc = nullptr;
}
