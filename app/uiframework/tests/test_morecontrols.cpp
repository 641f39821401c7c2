// The line-style, guide-colour and textures combos by their pixels, the rich edit field's
// kept selection, the drop button's feedback and handler, and the drag's cursors and
// status prompt.
#include <gtest/gtest.h>

#include <richedit.h>
#include <win/ole2.h>

#include "uiframework.h"

namespace {

// Drives the controls directly with draw records, messages and simulated input, and reads the
// outcome from pixels, selections, cursors or recorded values. For owner-drawn controls a test
// fills a draw record, passes it to DrawItem and samples the Canvas bitmap it painted on. The drop
// button test calls the drop target's methods in the order of a real drag: enter, over, drop.
// Callbacks and message overrides leave what they saw in globals or members, which the test
// compares afterwards.
struct Canvas {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bmp;
  HGDIOBJ old;
  Canvas(int w, int h) {
    HDC screen = ::GetDC(nullptr);
    // Made from the screen's context because a new memory context holds a 1 x 1 monochrome bitmap,
    // and a bitmap compatible with that would have no colours.
    bmp = ::CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(nullptr, screen);
    old = ::SelectObject(dc, bmp);
  }
  ~Canvas() {
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
  }
  // The mask keeps the 24 colour bits for comparison with RGB(). Points must lie inside the
  // bitmap, since the CLR_INVALID that GetPixel returns outside would be masked to white.
  COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y) & 0xFFFFFF; }
};

DRAWITEMSTRUCT Item(HDC dc, int index, RECT rc) {
  // Zeroed, so itemState is 0 and the entry is drawn as neither selected nor focused.
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_COMBOBOX;
  d.itemID = UINT(index);
  d.itemAction = ODA_DRAWENTIRE;
  d.hDC = dc;
  d.rcItem = rc;
  return d;
}

// Declared ahead of the control in each test, so the control is destroyed before its parent
// window.
struct ComboOwner {
  HWND h = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ~ComboOwner() { DestroyWindow(h); }
  CWnd *wnd() { return CWnd::FromHandle(h); }
};

TEST(OwnerDrawnCombos, LineStylesSolidDottedAndEveryFifth) {
  ComboOwner o;
  CLinesStyleCB box;
  ASSERT_TRUE(box.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(0, 0, 150, 100),
                         o.wnd(), 1));
  // The item data carries the style number, which here equals the entry's index.
  for (int i = 0; i < 3; i++) box.SetItemData(box.AddString(""), DWORD_PTR(i));
  ASSERT_EQ(CLinesStyleCB::SampleLength(150), 40);
  ASSERT_EQ(CLinesStyleCB::SampleLength(60), 20);
  struct {
    int style;
    int step;
  } cases[] = {{0, 1}, {1, 2}, {2, 5}};
  COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF, paper = ::GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
  for (auto &c : cases) {
    Canvas cv(150, 16);
    DRAWITEMSTRUCT d = Item(cv.dc, c.style, RECT{0, 0, 150, 16});
    box.DrawItem(&d);
    // Runs 15 pixels beyond the sample's end to catch a line that is too long. The 40-pixel sample
    // covers x 5 to 44; with step 5 the ink falls on 5, 10 and so on up to 40.
    for (int x = 0; x < 60; x++) {
      bool on = x >= 5 && x < 45 && (x - 5) % c.step == 0;
      EXPECT_EQ(cv.At(x, 8), on ? ink : paper) << "style " << c.style << " x " << x;
    }
  }
}

TEST(OwnerDrawnCombos, GuideColourSwatchesAndPlainEntries) {
  ComboOwner o;
  CGuideColorCB box;
  ASSERT_TRUE(box.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(0, 0, 150, 100),
                         o.wnd(), 1));
  box.SetItemData(box.AddString("Cyan"), RGB(0, 255, 255));
  // Red is stored on purpose: the entry must stay without a swatch although its data holds a
  // colour.
  box.SetItemData(box.AddString("None"), RGB(255, 0, 0));
  Canvas cv(150, 20);
  DRAWITEMSTRUCT d = Item(cv.dc, 0, RECT{0, 0, 150, 20});
  box.DrawItem(&d);
  EXPECT_EQ(cv.At(3, 2), RGB(0, 0, 0)) << "the swatch's outline";
  EXPECT_EQ(cv.At(8, 10), RGB(0, 255, 255)) << "filled with the item's colour";
  // The canvas is not cleared in between, so DrawItem must also paint over the cyan left by the
  // first entry.
  d = Item(cv.dc, 1, RECT{0, 0, 150, 20});
  box.DrawItem(&d);
  EXPECT_EQ(cv.At(8, 10), ::GetSysColor(COLOR_WINDOW) & 0xFFFFFF) << "\"none\" has no swatch";
}

TEST(OwnerDrawnCombos, TexturePreviewRepeatsRowsAndColumns) {
  std::vector<uint8_t> grey{10, 20, 30, 40, 50, 60};  // 3 x 2
  // The longer side gets the wanted 16 and the other follows in proportion, rounded down: 16 * 2 /
  // 3 = 10. The tall picture below works the other way round, 12 * 1 / 6 = 2 wide.
  HBITMAP p = CTexturesCB::MakePreview(grey, 3, 2, 16);
  ASSERT_NE(p, nullptr);
  BITMAP bi{};
  ::GetObjectA(p, sizeof bi, &bi);
  EXPECT_EQ(bi.bmWidth, 16);
  EXPECT_EQ(bi.bmHeight, 10);
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, p);
  for (int y : {0, 1, 5, 9})
    for (int x : {0, 2, 3, 7, 15}) {
      // The texture is repeated, not stretched: (7, 1) maps to column 7 % 3 = 1 of row 1, index 4,
      // grey 50.
      int g = grey[size_t(y % 2) * 3 + size_t(x % 3)];
      EXPECT_EQ(::GetPixel(mem, x, y) & 0xFFFFFF, RGB(g, g, g)) << x << "," << y;
    }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(p);
  EXPECT_EQ(CTexturesCB::MakePreview(grey, 4, 2, 16), nullptr) << "fewer pixels than the size says";
  HBITMAP tall = CTexturesCB::MakePreview(grey, 1, 6, 12);
  ::GetObjectA(tall, sizeof bi, &bi);
  EXPECT_EQ(bi.bmWidth, 2);
  EXPECT_EQ(bi.bmHeight, 12);
  ::DeleteObject(tall);
}

TEST(RichEditField, KeepsItsSelectionWhileUnfocused) {
  ComboOwner o;
  CMyRTFCtrl rtf;
  ASSERT_TRUE(rtf.Create(WS_VISIBLE, CRect(0, 0, 200, 40), o.wnd(), 5));
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 50, 50, 20, o.h, nullptr, nullptr, nullptr);
  ::SetWindowTextA(rtf.m_hWnd, "abcdefgh");
  ::SetFocus(rtf.m_hWnd);
  CHARRANGE r{2, 5};
  rtf.SendMessage(EM_EXSETSEL, 0, LPARAM(&r));
  ::SetFocus(other);
  // Moves the selection while the focus is elsewhere. When the focus returns, the field must bring
  // back 2 to 5, the selection it had when it lost the focus.
  CHARRANGE moved{0, 0};
  rtf.SendMessage(EM_EXSETSEL, 0, LPARAM(&moved));
  ::SetFocus(rtf.m_hWnd);
  CHARRANGE now{};
  rtf.SendMessage(EM_EXGETSEL, 0, LPARAM(&now));
  EXPECT_EQ(now.cpMin, 2);
  EXPECT_EQ(now.cpMax, 5);
}

// A global because the smallButtons callback captures nothing.
BOOL g_small = FALSE;

TEST(ArrowButton, LargeOrSmallPictureOverTheFace) {
  LvUiSite site = UiSite();
  site.smallButtons = [] { return g_small; };
  SetUiSite(site);
  CArrowBtn arrow;
  ASSERT_NE(arrow.m_large, nullptr);
  ASSERT_NE(arrow.m_small, nullptr);
  COLORREF face = ::GetSysColor(COLOR_BTNFACE) & 0xFFFFFF, black = RGB(0, 0, 0);
  // Points are written as the picture's origin plus a pixel inside it, so 3 + 17 is x 20. The
  // small case's face point (20, 15) is the large case's arrow point, which shows that the large
  // arrow was not drawn. One button serves both cases, so the size must be chosen at each draw.
  struct {
    BOOL small;
    POINT on, off;  // an arrow pixel and a masked one, in a 30 x 30 button
  } cases[] = {{FALSE, {3 + 17, 3 + 12}, {3 + 23, 3 + 0}}, {TRUE, {7 + 11, 7 + 10}, {3 + 17, 3 + 12}}};
  for (auto &c : cases) {
    g_small = c.small;
    Canvas cv(30, 30);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.itemAction = ODA_DRAWENTIRE;
    d.hDC = cv.dc;
    d.rcItem = RECT{0, 0, 30, 30};
    arrow.DrawItem(&d);
    EXPECT_EQ(cv.At(c.on.x, c.on.y), black) << c.small;
    EXPECT_EQ(cv.At(c.off.x, c.off.y), face) << c.small;
    EXPECT_EQ(cv.At(0, 0), face) << c.small;
  }
  // The site is shared by the whole program, so the callback is taken out again for the tests that
  // follow.
  site.smallButtons = nullptr;
  SetUiSite(site);
}

POINT g_dropped{-1, -1};

TEST(DropButton, FeedbackAroundTheEntryAndTheHandlerGetsTheScreenPoint) {
  OleInitialize(nullptr);
  ComboOwner o;
  CDropButton button;
  ASSERT_TRUE(button.Create("Layers", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 50), o.wnd(), 7));
  button.m_onDrop = [](CDropButton *, POINT p) { g_dropped = p; };
  COleDataSource *layer = new COleDataSource, *text = new COleDataSource;
  // The 8 bytes stay unfilled because the target decides here by the format alone.
  layer->CacheGlobalData(CLIPFORMAT(CLvDropTarget::LayerFormat()), GlobalAlloc(GMEM_MOVEABLE, 8));
  text->CacheGlobalData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 8));
  COleDataObject layers, texts;
  layers.Attach(layer->GetDataObject(TRUE), TRUE);
  texts.Attach(text->GetDataObject(TRUE), TRUE);
  CButtonDropTarget &t = button.m_target;
  EXPECT_EQ(t.OnDragEnter(&button, &texts, 0, CPoint(50, 20)), DROPEFFECT(DROPEFFECT_NONE));
  EXPECT_EQ(t.OnDragEnter(&button, &layers, 0, CPoint(50, 20)), DROPEFFECT(DROPEFFECT_MOVE));
  // The button's client area is 100 x 40, hence 100 - 3 = 97 and 40 - 3 = 37.
  EXPECT_EQ(t.m_feedback, CRect(3, 3, 97, 37)) << "inside: the client less 3";
  t.OnDragLeave(&button);
  EXPECT_EQ(t.OnDragEnter(&button, &layers, 0, CPoint(200, 100)), DROPEFFECT(DROPEFFECT_MOVE));
  EXPECT_EQ(t.m_feedback.CenterPoint(), CPoint(200, 100)) << "outside: centred on the entry";
  EXPECT_EQ(t.OnDragOver(&button, &layers, 0, CPoint(60, 20)), DROPEFFECT(DROPEFFECT_MOVE));
  EXPECT_TRUE(t.OnDrop(&button, &layers, DROPEFFECT_MOVE, CPoint(60, 20)));
  EXPECT_FALSE(t.m_feedbackDrawn);
  // The drop arrives in client coordinates and the handler gets screen coordinates, so the
  // expected point is converted the same way.
  POINT expected{60, 20};
  ::ClientToScreen(button.m_hWnd, &expected);
  EXPECT_EQ(g_dropped.x, expected.x);
  EXPECT_EQ(g_dropped.y, expected.y);
  layers.Release();
  texts.Release();
  // Data sources are reference counted and are let go through ExternalRelease, not delete.
  layer->ExternalRelease();
  text->ExternalRelease();
}

class CPromptFrame : public CFrameWnd {
 public:
  CCToolBar m_bar;
  std::vector<WPARAM> m_prompts;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Only notes the prompt's id; the message still goes on to the frame.
    if (msg == WM_SETMESSAGESTRING) m_prompts.push_back(wParam);
    return CFrameWnd::WindowProc(msg, wParam, lParam);
  }
};

void BarPump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TEST(DragCursors, TableRowsOutsideBarsEffectsOverThemAndThePrompt) {
  OleInitialize(nullptr);
  for (BOOL control : {FALSE, TRUE}) {
    COleDropSource *s = ToolBarDropSource(control);
    for (int column = 0; column < 3; column++) ASSERT_NE(ToolBarDragCursor(control, column), nullptr);
    // outside every bar: the first row whatever the effect
    s->GiveFeedback(DROPEFFECT_COPY);
    EXPECT_EQ(::GetCursor(), ToolBarDragCursor(control, 0));
  }
  EXPECT_NE(ToolBarDragCursor(FALSE, 1), ToolBarDragCursor(TRUE, 1));

  // Allocated with new and never deleted here, because a CFrameWnd deletes itself once its window
  // is destroyed.
  auto *f = new CPromptFrame;
  ASSERT_TRUE(f->Create(nullptr, "frame", WS_POPUP, CRect(0, 0, 400, 150)));
  ASSERT_TRUE(f->m_bar.Create(f, WS_CHILD | WS_VISIBLE | CBRS_TOP) && f->m_bar.LoadToolBar(400));
  f->ShowWindow(SW_SHOW);
  f->RecalcLayout();
  // over a bar the cursor follows the effect
  COleDropSource *s = ToolBarDropSource(FALSE);
  COleDataSource *src = new COleDataSource;
  src->CacheGlobalData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 8));
  COleDataObject data;
  data.Attach(src->GetDataObject(TRUE), TRUE);
  // Entering the bar is what switches the cursor from column 0 to the effect's column, 1 for a
  // move and 2 for a copy.
  f->m_bar.DragEnter(&data, 0, CPoint(2, 2));
  s->GiveFeedback(DROPEFFECT_MOVE);
  EXPECT_EQ(::GetCursor(), ToolBarDragCursor(FALSE, 1));
  s->GiveFeedback(DROPEFFECT_COPY);
  EXPECT_EQ(::GetCursor(), ToolBarDragCursor(FALSE, 2));
  f->m_bar.DragLeave();
  data.Release();
  src->ExternalRelease();
  // a drag shows the command's prompt on the frame's status line (Escape keeps the button)
  SetCustomizeModeAll(TRUE);
  RECT r;
  f->m_bar.GetItemRect(1, &r);
  POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  f->m_bar.ClientToScreen(&c);
  LvDriverMouseMove(c.x, c.y);
  LvDriverMouseButton(0, TRUE, c.x, c.y);
  LvDriverMouseMove(c.x, c.y + 60);
  // Escape comes before the button is released, so the drag is cancelled and the bar still has its
  // 4 buttons.
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, c.x, c.y + 60);
  BarPump();
  SetCustomizeModeAll(FALSE);
  EXPECT_EQ(f->m_prompts, (std::vector<WPARAM>{57601}));
  EXPECT_EQ(f->m_bar.GetButtonCount(), 4);
  f->DestroyWindow();
}

}  // namespace
