// The palette tests' side: a document of named layers over small pictures, a plain frame as
// the main frame and an image window standing for the view, the palette attached to them,
// the settings in a temporary file, the recorder's statements, clicks on rows by zone.
#pragma once

#include <gtest/gtest.h>

#include <win/lvsurface.h>

#include <layerpalette.h>
#include <layerpalops.h>
#include <docrecord.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class PalTestHost : public CLayerPaletteHost {
 public:
  std::string settings;  // the settings file
  HWND main = nullptr;
  std::map<HWND, CLvex40Doc *> views;
  std::vector<std::string> boxes;
  std::vector<int> answers;  // next message-box answers (IDYES when none is left)
  int ProfileInt(const char *section, const char *key, int def) override {
    return int(::GetPrivateProfileIntA(section, key, def, settings.c_str()));
  }
  void WriteProfileInt(const char *section, const char *key, int value) override {
    ::WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), settings.c_str());
  }
  CString ProfileString(const char *section, const char *key, const char *def) override {
    char text[512] = "";
    ::GetPrivateProfileStringA(section, key, def, text, sizeof text, settings.c_str());
    return CString(text);
  }
  void WriteProfileString(const char *section, const char *key, const char *value) override {
    ::WritePrivateProfileStringA(section, key, value, settings.c_str());
  }
  int MessageBox(HWND, const char *text, const char *, UINT) override {
    boxes.push_back(text);
    if (answers.empty()) return IDYES;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  // the mask display dialog: the colour and percent it was given, and its answer
  BYTE maskShown[3] = {};
  int maskPercentShown = -1;
  BOOL maskOk = FALSE;
  BYTE maskPick[3] = {};
  int maskPercentPick = 0;
  BOOL LayerMaskDisplayDialog(BYTE rgb[3], int *percent) override {
    for (int k = 0; k < 3; ++k) maskShown[k] = rgb[k];
    maskPercentShown = *percent;
    if (!maskOk) return FALSE;
    for (int k = 0; k < 3; ++k) rgb[k] = maskPick[k];
    *percent = maskPercentPick;
    return TRUE;
  }
  HWND MainFrame() override { return main; }
  HWND ActiveImageTop() override { return main; }
  // the selection colour window's owners, in order (null: given back)
  std::vector<std::pair<HWND, COLORREF>> colourWindow;
  BOOL SelColourWindowOpen() override { return !colourWindow.empty() && colourWindow.back().first; }
  HWND colourWnd = nullptr;  // the window the host answers as its selection colour window
  HWND ShowSelColourWindow(HWND owner, COLORREF c) override {
    colourWindow.emplace_back(owner, c);
    return colourWnd;
  }
  void ReturnSelColourWindow(HWND) override { colourWindow.emplace_back(nullptr, 0); }
  CLvex40Doc *DocumentOfView(HWND v) override {
    auto it = views.find(v);
    return it == views.end() ? nullptr : it->second;
  }
  int Count(const std::string &s) const {
    int n = 0;
    for (auto &t : RecordedStatements()) n += t == s;
    return n;
  }
};

// The document tells the palette when its stack was rebuilt (undo, flatten) and when its
// active layer or one layer changed.
class PalDocHost : public CDocHost {
 public:
  CLayerWnd *palette = nullptr;
  HWND view = nullptr;
  void UpdateLayerPalette(CLvex40Doc *doc) override {
    if (palette && palette->m_hWnd) palette->AttachDocument(doc, view);
  }
  // one layer's row drawn again, or made the active row, as the program's frame does
  void RefreshLayerRow(CLayer *l) override {
    if (palette && palette->m_hWnd) palette->UpdateLayer(l);
  }
  void SelectLayerRow(CLayer *l) override {
    if (palette && palette->m_hWnd) palette->SelectLayer(l);
  }
  // the palette's document is the active image window's (the recorder asks)
  HWND ActiveImageWindow() override { return palette && palette->m_doc ? view : nullptr; }
  CLvex40Doc *ActiveDocument() override { return palette ? palette->m_doc : nullptr; }
};

inline ZkWA2000::WA *PalPicture(int w, int h, BYTE r, BYTE g, BYTE b) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
  }
  return wa;
}

inline HWND g_palTestTop = nullptr;
inline HWND PalTestTop() { return g_palTestTop; }

struct PalFixture : ::testing::Test {
  PalTestHost host;
  PalDocHost docHost;
  std::vector<CLvex40Doc *> docs;
  HWND main = nullptr, view = nullptr;
  CLayerWnd *pal = nullptr;
  char dir[400] = "";

  static LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcA(h, m, w, l); }
  static HWND Plain(const char *title, int x, int y, int cx, int cy, HWND parent) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "LvPalTestWindow";
      ::RegisterClassA(&wc);
      registered = true;
    }
    return ::CreateWindowExA(0, "LvPalTestWindow", title, (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, cx, cy,
                             parent, nullptr, nullptr, nullptr);
  }

  void SetUp() override {
    ::OleInitialize(nullptr);
    char tmp[260];
    ::GetTempPathA(sizeof tmp, tmp);
    snprintf(dir, sizeof dir, "%slvpal%u_%p", tmp, unsigned(::GetCurrentProcessId()), static_cast<void *>(this));
    ::CreateDirectoryA(dir, nullptr);
    host.settings = std::string(dir) + "/lvex50.INI";
    ::DeleteFileA(host.settings.c_str());
    SetLayerPaletteHost(&host);
    SetDocHost(&docHost);
    SetMacroRecording(TRUE);
    RecordedStatements().clear();
    LpShared() = LayerPaletteShared();
    main = Plain("main", 0, 0, 800, 600, nullptr);
    host.main = main;
    view = Plain("view", 10, 10, 300, 200, main);
    docHost.view = view;
    LvSetMessageBoxHandler(nullptr, nullptr);
    LvSetTestClock(TRUE, 1000000);
    g_palTestTop = main;
    LvUiSite site;
    site.activeImageTop = &PalTestTop;
    SetUiSite(site);
  }
  void TearDown() override {
    if (pal) {
      if (pal->m_hWnd) pal->DestroyWindow();
      delete pal;
    }
    if (::IsWindow(main)) ::DestroyWindow(main);
    LvDriverFlushInput();
    LvDriverPump(nullptr);
    for (CLvex40Doc *d : docs) {
      d->BeginClosing();
      delete d;
    }
    SetMacroRecording(FALSE);
    RecordedStatements().clear();
    SetDocHost(nullptr);
    SetLayerPaletteHost(nullptr);
    ::DeleteFileA(host.settings.c_str());
    ::RemoveDirectoryA(dir);
    ::OleUninitialize();
    LvSetTestClock(FALSE, 0);
    SetUiSite(LvUiSite{});
    g_palTestTop = nullptr;
  }

  // A document whose bottom layer is "Background" and n - 1 layers "L1" ... above it, each a
  // picture of its own colour; the top one active.
  CLvex40Doc *Doc(int n, int w = 40, int h = 30) {
    CLvex40Doc *d = new CLvex40Doc;
    d->m_bAutoDelete = FALSE;
    ZkWA2000::WA *wa = PalPicture(w, h, 255, 255, 255);
    EXPECT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    d->Layers()->GetLayerAt(0)->SetName("Background");
    for (int i = 1; i < n; ++i) {
      ZkWA2000::WA *p = PalPicture(w / 2, h / 2, BYTE(40 * i), BYTE(255 - 40 * i), BYTE(20 * i));
      CLayer *l = new CLayer(p, POINT{i, i}, FALSE, nullptr, 0);
      p->Release();
      l->SetName(("L" + std::to_string(i)).c_str());
      EXPECT_EQ(d->AddLayer(l, FALSE), 1);
      l->Release();
    }
    docs.push_back(d);
    host.views[view] = d;
    return d;
  }

  // The palette over the main frame, shown, attached to the document's view.
  CLayerWnd *Palette(CLvex40Doc *d) {
    pal = new CLayerWnd(nullptr);
    docHost.palette = pal;
    EXPECT_TRUE(pal->CreatePalette(CWnd::FromHandle(main)));
    pal->ShowWindow(SW_SHOWNOACTIVATE);
    pal->SetWindowPos(nullptr, 400, 100, 360, 460, SWP_NOZORDER | SWP_NOACTIVATE);
    pal->AttachDocument(d, view);
    Settle();
    return pal;
  }
  void Settle() {
    LvDriverPump(pal && pal->m_hWnd ? pal->m_hWnd : nullptr);
    if (pal && pal->m_hWnd) ::RedrawWindow(pal->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  // The program's loop: each message offered to the windows' PreTranslateMessage, from the
  // target up, before it is dispatched.
  void FramePump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      BOOL handled = FALSE;
      for (HWND h = m.hwnd; h && !handled; h = ::GetParent(h))
        if (CWnd *w = CWnd::FromHandlePermanent(h)) handled = w->PreTranslateMessage(&m);
      if (!handled) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
    }
  }
  // Names of the rows, top first.
  std::vector<std::string> RowNames() {
    std::vector<std::string> out;
    for (CLayerItem *r : pal->m_list.m_rows) out.push_back(r->m_layer ? r->m_layer->GetName().GetString() : "?");
    return out;
  }
  std::vector<std::string> StackNames(CLvex40Doc *d) {  // top first
    std::vector<std::string> out;
    for (int i = d->Layers()->GetLayerCount() - 1; i >= 0; --i) out.push_back(d->Layers()->GetLayerAt(i)->GetName().GetString());
    return out;
  }
  // Screen point of a row's zone (row coordinates x, y).
  POINT RowPoint(int row, int x, int y) {
    RECT r = pal->m_list.GetRowRect(row);
    POINT p{r.left + x, r.top + y};
    ::ClientToScreen(pal->m_list.m_hWnd, &p);
    return p;
  }
  POINT CellPoint(int row, int cell) {
    const RECT &c = CLayerItem::Layout().cell[cell];
    return RowPoint(row, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
  }
  // A click apart from the one before (never a double click).
  void Click(POINT p, int button = 0) {
    LvAdvanceTestClock(2000);
    LvDriverMouseButton(button, TRUE, p.x, p.y);
    LvDriverMouseButton(button, FALSE, p.x, p.y);
    Settle();
  }
};
