// The text tools' one-click wait on the image windows. The wait is a host hook whose user value
// is its record's handle in the process's handle table; the record goes when the wait ends.
#include "textclick.h"

#include <new>

#include <docclip.h>
#include <doctexttool.h>

#include "lvex40view.h"
#include "lvhandles.h"

namespace {

struct ClickWait {
  LVSITE *site = nullptr;
  HLVHOOK hook = nullptr;
  DWORD handle = 0;
  HCURSOR cursor = nullptr;
  ClickHookCallback callback = nullptr;
  void *data = nullptr;
};

int g_tcWaits = 0;  // waits running

// The tool's cursor: the program's text cursor, else the system's I-beam.
HCURSOR TcCursor() {
  HCURSOR c = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(1060));
  return c ? c : ::LoadCursorA(nullptr, IDC_IBEAM);
}

// Ends the wait: the callback hears the click (or none), then the hook and record go.
void TcEnd(const POINT *client, ClickWait *w, HWND window) {
  LvHandleTable::Unregister(w->handle);  // the hook passes everything on from here
  --g_tcWaits;
  if (w->callback) w->callback(client, w->data, window);
  if (w->hook) LVRemoveLVHook(w->site, w->hook);
  delete w;
}

bool TcIsPress(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK; }

bool TcIsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

}  // namespace

int StartClickHook(ClickHookCallback callback, void *data, HWND window) {
  if (!window || !::IsWindow(window)) return 0;
  LVSITE *site = DocHost()->Site();
  if (!site) return 0;
  ClickWait *w = new (std::nothrow) ClickWait;
  if (!w) return 0;
  w->site = site, w->callback = callback, w->data = data, w->cursor = TcCursor();
  w->handle = LvHandleTable::Register(w);
  LVHOOKDESC d = {ClickHookProc, w->handle, 0x1007, nullptr};
  w->hook = w->handle ? LVSetLVHook(site, &d) : nullptr;
  if (!w->hook) {
    LvHandleTable::Unregister(w->handle);
    delete w;
    return 0;
  }
  ++g_tcWaits;
  return 1;
}

BOOL ClickHookRuns() { return g_tcWaits > 0; }

int ClickHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  if (!msg) return 2;
  if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) return 1;
  auto *w = static_cast<ClickWait *>(LvHandleTable::Lookup(user));
  if (!w) return 2;
  const int cls = value ? *value : 1;
  if (cls == 4) {
    // over an image window the tool's cursor shows
    if (msg->message == WM_SETCURSOR && LOWORD(msg->lParam) == HTCLIENT && TcIsMouseMessage(HIWORD(msg->lParam))) {
      ::SetCursor(w->cursor);
      if (value) *value = 1;
      return 1;
    }
    return 2;
  }
  const UINT m = msg->message;
  if (TcIsPress(m)) {
    if (IsImageViewWindow(msg->hwnd)) {
      const POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
      TcEnd(&p, w, msg->hwnd);
      if (value) *value = 0;
      return 1;
    }
    TcEnd(nullptr, w, msg->hwnd);
    return 2;
  }
  if (m == WM_NCLBUTTONDOWN || m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    TcEnd(nullptr, w, msg->hwnd);
    return 2;  // the press or key still reaches its window
  }
  return 2;
}

namespace {

// The click of a text tool: the text layer placed on the clicked window's document.
void TcPlaceText(const POINT *client, void *, HWND window) {
  auto *v = window ? dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(window)) : nullptr;
  if (!client || !v || !v->Doc()) {
    SetTextToolMode(0);
    return;
  }
  const POINT image = v->ClientToImage(*client);
  PlaceTextLayer(v->Doc(), &image);
}

}  // namespace

int StartTextClick(HWND imageWindow) { return StartClickHook(TcPlaceText, nullptr, imageWindow); }

void InstallTextClickHook() { SetTextClickStarter(&StartTextClick); }
