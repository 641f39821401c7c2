// Drag and drop between two windows on queued input: enter, over, leave and drop in
// order, Esc cancelling, and a drop where no target is registered.
#include "ole_test_util.h"

namespace {

// Writes one letter per callback into log, so a test can compare a whole drag as a string such as
// "EOD". It lives on the test's stack, so AddRef and Release answer fixed counts and free nothing.
struct Recorder final : IDropTarget {
  std::string log;
  // Masks the offered effects in enter, over and drop: COPY | MOVE offered with COPY here leaves
  // COPY, and DROPEFFECT_NONE leaves 0, a refusal.
  DWORD answer = DROPEFFECT_COPY;
  std::string dropped;
  HRESULT QueryInterface(REFIID, void **o) override { *o = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject *, DWORD, POINTL, DWORD *e) override {
    log += "E";
    *e &= answer;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD *e) override {
    if (log.empty() || log.back() != 'O') log += "O";  // a run of moves logged once
    *e &= answer;
    return S_OK;
  }
  HRESULT DragLeave() override {
    log += "L";
    return S_OK;
  }
  HRESULT Drop(IDataObject *d, DWORD keys, POINTL, DWORD *e) override {
    log += "D";
    // The drop follows from the button being up, so its key state must no longer hold MK_LBUTTON.
    EXPECT_FALSE(keys & MK_LBUTTON);
    FORMATETC fe{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (SUCCEEDED(d->GetData(&fe, &m))) {
      // The bytes are taken before ReleaseStgMedium frees the block they lie in.
      dropped = olet::BytesOf(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    *e &= answer;
    return S_OK;
  }
};

// The usual source: Esc cancels, releasing the left button drops.
struct Source final : IDropSource {
  int feedback = 0;
  HRESULT QueryInterface(REFIID, void **o) override { *o = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryContinueDrag(BOOL esc, DWORD keys) override {
    // Esc is tested first, so it wins even when the button is already up in the same call.
    if (esc) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override {
    feedback++;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

// The class is registered once per process, as a second registration under the same name would
// fail. A window at x = 100 covers 100 to 299 and one at 400 covers 400 to 599, which leaves a gap
// between them.
HWND Window(int x) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "LvOleDropTest";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "LvOleDropTest", "", WS_POPUP | WS_VISIBLE, x, 100, 200, 200, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST(DragDrop, BetweenWindowsAndCancelled) {
  olet::OleScope ole;
  HWND a = Window(100), b = Window(400);
  Recorder ra, rb;
  ASSERT_EQ(RegisterDragDrop(a, &ra), S_OK);
  ASSERT_EQ(RegisterDragDrop(b, &rb), S_OK);
  EXPECT_EQ(RegisterDragDrop(a, &rb), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(nullptr, &rb), DRAGDROP_E_INVALIDHWND);
  olet::TestData d;
  d.offers = {{CF_TEXT, TYMED_HGLOBAL, [](STGMEDIUM &m) { m.hGlobal = olet::GlobalOf("dragged"); return S_OK; }}};
  Source src;

  struct Case {
    const char *name;
    bool escape;
    DWORD bAnswer;
    HRESULT hr;
    DWORD effect;
    const char *logA, *logB;
  } cases[] = {
      {"dropped on b", false, DROPEFFECT_COPY, DRAGDROP_S_DROP, DROPEFFECT_COPY, "EOL", "EOD"},
      {"Esc over b", true, DROPEFFECT_COPY, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "EOL", "EOL"},
      {"b refuses", false, DROPEFFECT_NONE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "EOL", "EOL"},
  };
  for (auto &c : cases) {
    // The recorders stay registered through the cases, so their state is cleared here.
    ra.log = rb.log = rb.dropped = "";
    rb.answer = c.bAnswer;
    LvDriverFlushInput();
    while (LvDriverPump(nullptr)) {
    }
    // pressed in a, moved over a, into b and over it, then Esc or the release
    LvDriverMouseMove(150, 150);
    LvDriverMouseButton(0, TRUE, 150, 150);
    // x runs 160, 190 and so on to 430: up to 280 it is over a, 310 to 370 in the gap, 400 and 430
    // over b. That gives a its enter, over and leave before b is entered.
    for (int x = 160; x <= 450; x += 30) LvDriverMouseMove(x, 150);
    LvDriverMouseMove(460, 160);
    // All input is queued before DoDragDrop, which returns only when the drag has ended.
    if (c.escape) LvDriverKeyPress(VK_ESCAPE);
    LvDriverMouseButton(0, FALSE, 460, 160);
    // the press reaches the source's window first, as a press that starts a drag would
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_LBUTTONDOWN) DispatchMessageA(&m);
    // A value that no case expects, so the check on eff shows that the call wrote it,
    // DROPEFFECT_NONE included.
    DWORD eff = 12345;
    EXPECT_EQ(DoDragDrop(&d, &src, DROPEFFECT_COPY | DROPEFFECT_MOVE, &eff), c.hr) << c.name;
    EXPECT_EQ(eff, c.effect) << c.name;
    EXPECT_EQ(ra.log, c.logA) << c.name;
    EXPECT_EQ(rb.log, c.logB) << c.name;
    EXPECT_EQ(rb.dropped, c.hr == DRAGDROP_S_DROP ? "dragged" : "") << c.name;
  }
  EXPECT_GT(src.feedback, 0);
  EXPECT_EQ(RevokeDragDrop(a), S_OK);
  EXPECT_EQ(RevokeDragDrop(a), DRAGDROP_E_NOTREGISTERED);
  // released over no target: nothing dropped
  LvDriverFlushInput();
  // a was revoked above and b does not reach 150, so the pointer is over a window without a
  // target. The source answers drop as the button is up, yet the result must be a cancel.
  LvDriverMouseMove(150, 150);
  LvDriverMouseButton(0, FALSE, 150, 150);
  DWORD eff = 1;
  EXPECT_EQ(DoDragDrop(&d, &src, DROPEFFECT_COPY, &eff), DRAGDROP_S_CANCEL);
  EXPECT_EQ(eff, (DWORD)DROPEFFECT_NONE);
  // b is revoked while rb, a local of this test, still exists.
  RevokeDragDrop(b);
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
