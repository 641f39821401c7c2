// The framework's drag and drop: a data source dragged from one window to another's drop
// target (enter, over, drop with the data read through COleDataObject; Esc; a click that
// never leaves the start rectangle), and the plain drop target of a child window that
// keeps drops from falling through to its parent's.
#include "ole_test_util.h"

#include <win/afxole.h>

namespace {

class CTextTarget : public COleDropTarget {
 public:
  std::string log, dropped;
  CPoint dropPoint;
  DROPEFFECT Answer(COleDataObject *d) { return d->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY | DROPEFFECT_MOVE : 0; }
  DROPEFFECT OnDragEnter(CWnd *, COleDataObject *d, DWORD, CPoint) override {
    log += "E";
    return Answer(d);
  }
  DROPEFFECT OnDragOver(CWnd *, COleDataObject *d, DWORD, CPoint) override {
    if (log.empty() || log.back() != 'O') log += "O";  // a run of moves logged once
    return Answer(d);
  }
  void OnDragLeave(CWnd *) override { log += "L"; }
  BOOL OnDrop(CWnd *, COleDataObject *d, DROPEFFECT, CPoint p) override {
    log += "D";
    HGLOBAL h = d->GetGlobalData(CF_TEXT);
    dropped = h ? olet::BytesOf(h) : "";
    if (h) GlobalFree(h);
    dropPoint = p;
    return TRUE;
  }
};

CWnd *Popup(int x, int y, int cx, int cy, CWnd *parent = nullptr) {
  auto *w = new CWnd;
  LPCSTR cls = AfxRegisterWndClass(0);
  if (parent)
    w->CreateEx(0, cls, "", WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent->m_hWnd, HMENU(7));
  else
    w->CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr, nullptr);
  return w;
}

TEST(AfxDragDrop, SourceToTargetAndThePlainTarget) {
  olet::OleScope ole;
  CWnd *a = Popup(100, 100, 200, 200), *b = Popup(400, 100, 200, 200);
  CWnd *child = Popup(100, 0, 100, 200, b);  // the right half of b
  CTextTarget onB;
  COleDropTarget plain;
  ASSERT_TRUE(onB.Register(b));
  EXPECT_FALSE(onB.Register(a));  // one window a target
  ASSERT_TRUE(plain.Register(child));

  struct Case {
    const char *name;
    int releaseX;  // screen
    bool escape;
    bool leaves;  // the pointer leaves the start rectangle
    DROPEFFECT effect;
    const char *log;
  } cases[] = {
      {"dropped on b", 460, false, true, DROPEFFECT_COPY, "EOD"},
      {"Esc over b", 460, true, true, DROPEFFECT_NONE, "EOL"},
      {"over b's child", 560, false, true, DROPEFFECT_NONE, "EOL"},
      {"a click", 150, false, false, DROPEFFECT_NONE, ""},
  };
  for (auto &c : cases) {
    onB.log = onB.dropped = "";
    LvDriverFlushInput();
    while (LvDriverPump(nullptr)) {
    }
    LvDriverMouseMove(150, 150);
    LvDriverMouseButton(0, TRUE, 150, 150);
    if (c.leaves) {
      for (int x = 160; x <= c.releaseX; x += 30) LvDriverMouseMove(x, 150);
      LvDriverMouseMove(c.releaseX, 160);
    }
    if (c.escape) LvDriverKeyPress(VK_ESCAPE);
    LvDriverMouseButton(0, FALSE, c.releaseX, 160);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_LBUTTONDOWN) DispatchMessageA(&m);

    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, olet::GlobalOf("dragged"));
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE), c.effect) << c.name;
    EXPECT_EQ(onB.log, c.log) << c.name;
    EXPECT_EQ(onB.dropped, c.effect ? "dragged" : "") << c.name;
    if (c.effect) {
      EXPECT_EQ(onB.dropPoint, CPoint(c.releaseX - 400, 60)) << c.name;
    }
  }
  plain.Revoke();
  onB.Revoke();
  for (CWnd *w : {child, a, b}) {
    w->DestroyWindow();
    delete w;
  }
}

}  // namespace
