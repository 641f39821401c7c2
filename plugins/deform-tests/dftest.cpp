// Shared pieces of the deformation modules' tests.
#include "dftest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using ZkWA2000::WA;

namespace dft {

// Samples start at zero and number w * h * channels, so Make(16, 4, 3) holds 36; the type is set
// first because channels() depends on it.
Image Make(int type, int w, int h) {
  Image im;
  im.type = type, im.w = w, im.h = h;
  im.v.assign(size_t(w) * h * im.channels(), 0);
  return im;
}

Image Noise(int type, int w, int h, unsigned seed) {
  Image im = Make(type, w, h);
  // The + 1 lets seed 0 start from 1: the xorshift below can never leave a state of zero. Equal
  // seeds give equal pictures.
  unsigned x = seed * 2654435761u + 1;
  for (int &s : im.v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    s = int(x % unsigned(im.maxValue() + 1));
  }
  return im;
}

// The caller owns the returned work area and must Release it.
WA *ToWA(const Image &im) {
  WA *wa = NewWA(im.type, im.w, im.h, nullptr);
  WAPIX px(wa, 1);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k) {
        // For three channels k = 0 takes sample 2 (blue) and k = 2 takes sample 0 (red); FromWA
        // applies the same swap, so a round trip keeps the order.
        const int s = im.at(x, y, c == 3 ? 2 - k : 0);  // stored blue, green, red
        if (im.type == 32 || im.type == 64) reinterpret_cast<WORD *>(r)[x * c + k] = WORD(s);
        else r[x * c + k] = BYTE(s);
      }
  }
  return wa;
}

Image FromWA(WA *wa) {
  Image im = Make(wa->GetType(), wa->GetW(), wa->GetH());
  WAPIX px(wa, 0);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    const BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k)
        im.at(x, y, c == 3 ? 2 - k : 0) =
            (im.type == 32 || im.type == 64) ? reinterpret_cast<const WORD *>(r)[x * c + k] : r[x * c + k];
  }
  return im;
}

Host::Host(const char *name) {
  dir = TestTempDir(name);
  static const char *const kModules[] = {"testmodules/lvtm_gp.so", "rubberfx.so", "warpfx.so", "distortfx.so", "washfx.so"};
  // lvtm_area is listed unchecked, the others only when they exist beside the program, so a
  // partial build starts with the modules it has.
  std::vector<std::string> present = {"testmodules/lvtm_area.so"};
  for (const char *m : kModules)
    if (std::filesystem::exists(ProgramDir() + "/" + m)) present.push_back(m);
  host = new TestHost(dir + "/LVEXDB.DAT", present);
  host->Start();
  s = &host->site;
}

// The site in `s` belongs to `host` and ends with it. The folder holds the host's database, so it
// goes last, and stays if DFT_KEEP is set, even to an empty value.
Host::~Host() {
  host->Stop();
  delete host;
  if (!getenv("DFT_KEEP")) std::filesystem::remove_all(dir);
}

int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int value) { return LVSetParameter(s, t, id, 0, &value); }

// Returns -1 with the image untouched when the tool can't be created, otherwise the result of
// LVToolExecute; the image is then read back even if that is an error.
int Run(Host &h, const char *toolName, Image &im, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup,
        FRAGMENT *selection, Image *layerMask, int mode) {
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, toolName));
  if (!t) return -1;
  WA *wa = ToWA(im);
  WA *mask = layerMask ? ToWA(*layerMask) : nullptr;
  FRAGMENT *all = selection ? selection : CreateEmptyFrg(1);
  // Balances the DeleteFragment below, so the caller's selection outlives the run.
  if (selection) ShareFragment(selection);
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  if (mask) LVSetParameter(s, t, LVSP_INMASKWA, 0, &mask);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  // Runs once image, selection and mode are in place, so it can set and read back values that
  // depend on them, such as Distort's corner shifts in pixels.
  if (setup) setup(s, t);
  int r = LVToolExecute(s, t, 0, 0, nullptr, nullptr);
  im = FromWA(wa);
  if (layerMask) *layerMask = FromWA(mask);
  LVDeleteTool(s, t);
  DeleteFragment(all);
  wa->Release();
  if (mask) mask->Release();
  return r;
}

namespace {

// The window procedure and the host callbacks receive no EditorView, so they find it through these
// globals; only one view can be in use at a time.
LVSITE *g_viewSite = nullptr;
ZK_DRAWCONTEXT *g_viewDC = nullptr;
HWND g_view = nullptr;
// Not reset between views: tests compare it with a count taken earlier.
int g_viewClicks = 0;

LRESULT CALLBACK EditorViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_viewSite && g_viewSite->priv && m != WM_NCCREATE && m != WM_CREATE) {
    MSG msg = {};
    msg.hwnd = w, msg.message = m, msg.wParam = wp, msg.lParam = lp;
    int result = 0;
    // A message taken by a hook ends here with the hook's result; the rest get default handling.
    if (LVIsSomethingInterest(g_viewSite, &msg, 4, &result)) return result;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// the view's own painting at the end of the chain: grey, and no overlay of its own
int EditorViewHook(LVSITE *, MSG *m, DWORD, int *value) {
  // Only kind 4, the one EditorViewProc passes, is handled; 2 passes a message on and 1 claims it.
  if (*value != 4) return 2;
  // Counted but not claimed; a press the tool's editor takes does not get this far.
  if (m->message == WM_LBUTTONDOWN) ++g_viewClicks;
  if (m->message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m->hwnd, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(m->hwnd, &ps);
    *value = 0;
    return 1;
  }
  // Claimed without touching the region in wParam, so a test reading it back sees only what the
  // editor added.
  if (m->message == 0x4F0) {
    *value = 1;
    return 1;
  }
  return 2;
}

ZK_DRAWCONTEXT *ViewDC(LVHOSTINTERFACE *, HWND w) { return w == g_view ? g_viewDC : nullptr; }
// An `r` of 0 becomes a null pointer, which invalidates the whole client area.
void ViewInvalidateRect(LVHOSTINTERFACE *, HWND w, INT_PTR r) { InvalidateRect(w, reinterpret_cast<RECT *>(r), FALSE); }
void ViewInvalidateRgn(LVHOSTINTERFACE *, HWND w, INT_PTR r) { InvalidateRgn(w, reinterpret_cast<HRGN>(r), FALSE); }

}  // namespace

EditorView::EditorView(Host &host, const char *toolName, int w, int hgt) : h(host) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = EditorViewProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LvDeformEditorView";
  RegisterClassA(&wc);
  view = CreateWindowA("LvDeformEditorView", "view", WS_POPUP | WS_VISIBLE, 20, 400, w + 40, hgt + 40, nullptr, nullptr,
                       wc.hInstance, nullptr);
  g_view = view;
  g_viewSite = h.s;
  h.host->imageWnd = view;
  h.host->EnableViewServices();
  image = ToWA(Noise(16, w, hgt, 9));
  h.host->SetImage(image);
  h.host->doc.size = {w, hgt};
  dc = WACreateDrawContext(image, nullptr);
  // Equal rectangles make one window pixel one image pixel; a first rectangle of twice the size
  // would zoom by two.
  dc->SetXF(RECT{0, 0, w, hgt}, RECT{0, 0, w, hgt}, 0);
  g_viewDC = dc;
  void **e = h.host->tables[LVIF_E];
  e[4] = reinterpret_cast<void *>(ViewDC);
  e[9] = reinterpret_cast<void *>(ViewInvalidateRect);
  e[10] = reinterpret_cast<void *>(ViewInvalidateRgn);
  LVHOOKDESC d = {EditorViewHook, 0, 0x1004, nullptr};
  // Installed before the tool is created; the tests count on the tool's editor seeing messages
  // ahead of this hook.
  viewHook = LVSetLVHook(h.s, &d);
  area = LVCreateToolInstance(h.s, toolName, nullptr);
  // The named instance is an outer one; its parameter 1 yields the inner tool that the tests
  // drive. Either stays null on failure.
  if (area) LVGetParameter(h.s, area, 1, 0, &tool);
  if (tool) {
    LVTOOLWND *tw = nullptr;
    LVGetParameter(h.s, tool, LVSP_TOOLWND, 0, &tw);
    if (tw) {
      pane = LVGetPaneDialogWindow(h.s, tw);
      // Finds the group whose data belongs to the inner tool; its shift is what Item and Command
      // add to control ids.
      for (LVPANEGROUP *g = LVGetNextPane(h.s, tw, nullptr); g; g = LVGetNextPane(h.s, tw, g))
        if (LVTUNERDATA *data = LVGetPaneData(h.s, g); data && data->tool == tool) shift = LVGetPaneIDShift(h.s, g);
      LVReleaseToolWnd(tw);
    }
    LVSetParameter(h.s, tool, LVSP_INWA, 0, &image);
  }
  LvDriverPump(nullptr);
}

void EditorView::CloseTool() {
  if (tool) LVDeleteTool(h.s, tool);
  if (area) LVDeleteTool(h.s, area);
  // Cleared so that the destructor's own call, after a test has closed the tool, deletes nothing
  // twice.
  tool = area = nullptr;
  LvDriverPump(nullptr);
}

EditorView::~EditorView() {
  CloseTool();
  if (viewHook) LVRemoveLVHook(h.s, viewHook);
  // Cleared before DestroyWindow, so messages sent during destruction go straight to
  // DefWindowProcA and not to the hooks.
  g_viewSite = nullptr;
  g_viewDC = nullptr;
  g_view = nullptr;
  h.host->tables[LVIF_E][4] = nullptr;
  delete dc;
  DestroyWindow(view);
  // The host lets go of the image before the view's reference is released.
  h.host->SetImage(nullptr);
  image->Release();
}

void EditorView::Command(int id, int code) const {
  // Callers pass unshifted ids: with a shift of 100, Command(1001) sends 1101, and Item adds the
  // same shift itself.
  SendMessageA(pane, WM_COMMAND, MAKEWPARAM(id + shift, code), reinterpret_cast<LPARAM>(Item(id)));
  LvDriverPump(nullptr);
}

void EditorView::Paint() const {
  // Paints only what has been invalidated; after a change that invalidates nothing, call
  // InvalidateRect first.
  UpdateWindow(view);
  LvDriverPump(nullptr);
}

COLORREF EditorView::Pixel(int x, int y) const {
  HDC d = GetDC(view);
  const COLORREF c = GetPixel(d, x, y);
  ReleaseDC(view, d);
  return c;
}

POINT EditorView::Screen(int x, int y) const {
  POINT p = {x, y};
  ClientToScreen(view, &p);
  return p;
}

void EditorView::Drag(int x0, int y0, int x1, int y1, int steps) const {
  // The input driver works in screen coordinates, hence the conversion of both ends.
  const POINT a = Screen(x0, y0), b = Screen(x1, y1);
  LvDriverDrag(a.x, a.y, b.x, b.y, steps);
  LvDriverPump(nullptr);
}

// Button 0 is the left and 1 the right; a click takes two calls, down then up.
void EditorView::Press(int button, bool down, int x, int y) const {
  const POINT a = Screen(x, y);
  LvDriverMouseButton(button, down, a.x, a.y);
  LvDriverPump(nullptr);
}

int EditorView::ViewClicks() { return g_viewClicks; }

void EditorView::Timer() const {
  MSG m = {};
  m.hwnd = h.host->mainWnd, m.message = WM_TIMER, m.wParam = 1331;
  int result = 0;
  // Sends the tick directly, without waiting for a real timer. Kind 2 makes EditorViewHook pass it
  // on.
  LVIsSomethingInterest(h.s, &m, 2, &result);
  LvDriverPump(nullptr);
}

// Layout shared with the Python models: four native ints (type, width, height, channels), then
// every sample as an int, row by row.
void WriteImage(const std::string &path, const Image &im) {
  std::ofstream f(path, std::ios::binary);
  int head[4] = {im.type, im.w, im.h, im.channels()};
  f.write(reinterpret_cast<const char *>(head), sizeof head);
  f.write(reinterpret_cast<const char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
}

Image ReadImage(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  int head[4] = {};
  f.read(reinterpret_cast<char *>(head), sizeof head);
  Image im = Make(head[0], head[1], head[2]);
  f.read(reinterpret_cast<char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
  // A missing or short file leaves no samples, so comparing with a non-empty image fails.
  if (!f) im.v.clear();
  return im;
}

std::string ProgramDir() {
  char buf[4096] = {};
  // readlink adds no terminator, so the length comes from n; on failure the result is an empty
  // string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// `args` is pasted into a shell command, so spaces separate arguments and paths must contain none.
// The result is the raw status of system(): 0 is success, while a script exiting with 1 gives 256
// on Linux.
int Python(const std::string &script, const std::string &args) {
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string cmd = std::string(py) + " " + ProgramDir() + "/" + script + " " + args;
  return system(cmd.c_str());
}

}  // namespace dft
