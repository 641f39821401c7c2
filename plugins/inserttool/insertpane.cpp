// The Insert tool's panes: the hook pane that tells when the tool's hook is installed, the
// dialog pane "Image To Insert" (thumbnail, preview button, "&Interpolate", dithering
// combo) and the live preview, an overlay layer of the image window's draw context.
#include <drawctx.h>
#include <thumbkit.h>
#include <xformlib.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "inserttool.h"

using ZkWA2000::WA;

namespace {

// The host names a hook pane's procedure by its tuner's number (a 32-bit word); the live
// instances and the number each one's hook pane got are kept here.
std::mutex g_lock;
// Holds an instance from InsertInit until InsertTerminate. Read and changed only under g_lock.
std::vector<LVTOOLINSTANCE *> g_instances;
// Pairs a hook number with its instance. SetHook keeps at most one entry for a number;
// ForgetInsertHooks drops those of an instance that is ending.
std::vector<std::pair<DWORD, LVTOOLINSTANCE *>> g_hooks;

LVTOOLINSTANCE *HookedTool(DWORD user) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto &h : g_hooks)
    if (h.first == user) return h.second;
  return nullptr;
}

// While its hook is being installed the hook pane has its tuner but not yet its hook.
LVTOOLINSTANCE *ToolBeingHooked() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (LVTOOLINSTANCE *t : g_instances)
    for (int k = 0; k < t->paneCount; ++k) {
      const LVPANESTATE &p = t->panes[k];
      // A tuner without a link marks a hook pane in the middle of its installation. The first such
      // instance in order of registration is taken.
      if ((p.def.kindFlags & 7) == 0 && p.tuner && !p.link) return t;
    }
  return nullptr;
}

// Old entries for the number are erased before the new one is added, so a reused number cannot
// find an earlier instance. A null t just erases.
void SetHook(DWORD user, LVTOOLINSTANCE *t) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (auto it = g_hooks.begin(); it != g_hooks.end();)
    it = it->first == user ? g_hooks.erase(it) : std::next(it);
  if (t) g_hooks.emplace_back(user, t);
}

// The pane's controls are addressed as a base id plus this shift; without an attached pane it is
// 0.
int Shift(LVSITE *s, InsertData *d) { return d->pane ? LVGetPaneIDShift(s, d->pane) : 0; }

// Gives up one reference and nulls the caller's pointer, so a second call does nothing.
void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

void Invalidate(HWND window, const RECT &r) {
  // InvalidateRect with a null window would repaint every window on the desktop, hence the test.
  if (window) InvalidateRect(window, &r, FALSE);
}

// Adds the image under its mask as a layer of the window's draw context, with a transform that
// pairs the target rectangle r with the whole image, 0 to its width and height.
void ShowInsertPreview(LVSITE *s, InsertData *d, HWND window, WA *image, WA *mask, const RECT &r) {
  // There is room for one layer id. Overwriting it while a layer is up would leave that layer with
  // nobody able to delete it.
  if (d->overlayId) HideInsertPreview(s, d, window);
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  if (!dc) return;
  try {
    const ZKXFORM xf(XFFACT(r.left, r.right, 0, image->GetW()), XFFACT(r.top, r.bottom, 0, image->GetH()));
    d->overlayId = dc->AddLayer(image, mask, xf, 1);
    // The conversion changes the rectangle in place, so it works on a copy.
    RECT area = r;
    dc->GetXF().RevXForm(area, 0x40);
    Invalidate(window, area);
  } catch (...) {
    d->overlayId = 0;
  }
}

}  // namespace

void RegisterInsertInstance(LVTOOLINSTANCE *t) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_instances.push_back(t);
}

void UnregisterInsertInstance(LVTOOLINSTANCE *t) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_instances.erase(std::remove(g_instances.begin(), g_instances.end(), t), g_instances.end());
}

void ForgetInsertHooks(InsertData *d) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The caller has the data block and not the instance, so each hooked instance is resolved to its
  // data and compared. That makes it necessary to call this before the instance's data goes away.
  for (auto it = g_hooks.begin(); it != g_hooks.end();)
    it = InsertDataOf(d->site, it->second) == d ? g_hooks.erase(it) : std::next(it);
}

// Gives back the references UpdateInsertPreview took. It does not touch the overlay itself, so
// HideInsertPreview has to come first while a layer is up.
void ClearInsertPreviewRecord(InsertData *d) {
  d->prevWindow = nullptr;
  SetRectEmpty(&d->prevRect);
  Release(d->prevImage);
  Release(d->prevMask);
}

// Deletes the overlay and repaints the area it covered. An overlayId of 0 means no layer is up,
// and the call does nothing.
void HideInsertPreview(LVSITE *s, InsertData *d, HWND window) {
  if (!d->overlayId) return;
  ZK_DRAWCONTEXT *dc = window ? LVGetImageDrawContext(s, window) : nullptr;
  if (!dc) return;
  WA *layer = dc->GetLayerWA(d->overlayId);
  if (!layer) return;
  // The covered area starts in the layer's own pixels, then passes through the layer's transform
  // and the draw context's. Both the size and the transform must be read before DeleteLayer.
  RECT area = {0, 0, layer->GetW(), layer->GetH()};
  layer->Release();
  try {
    ZKXFORM xf;
    dc->QueryLayer(d->overlayId, nullptr, nullptr, nullptr, &xf);
    xf.RevXForm(area, 0x40);
    dc->GetXF().RevXForm(area, 0x40);
  } catch (...) {
  }
  // Outside the try block, so the layer is deleted even when working out its area failed.
  dc->DeleteLayer(d->overlayId);
  d->overlayId = 0;
  Invalidate(window, area);
}

// Brings the overlay in line with the current parameters, the hook state and the preview button.
// Callers change a field first and then call this; it compares the new state with the recorded
// preview and shows, keeps or hides the layer.
void UpdateInsertPreview(LVSITE *s, InsertData *d) {
  HWND window = d->input ? LVSearchWAImageWnd(s, d->input, nullptr, 0) : nullptr;
  // The input may have moved to another window or have none now. The old window loses its overlay
  // before the early return below.
  if (d->prevWindow && d->prevWindow != window) {
    HideInsertPreview(s, d, d->prevWindow);
    ClearInsertPreviewRecord(d);
  }
  if (!window) return;
  if (CheckInsertSources(s, d, 0) && d->hookActive && d->previewOn) {
    LVRECT lr;
    GetFragmentBoundRect(d->target, &lr);
    RECT r;
    LVRectToRect(&r, &lr);
    // Comparing pointers is enough for the image: the record holds a reference, so its address
    // cannot be reused by a new image in the meantime.
    if (d->prevWindow == window && d->prevImage == d->image && EqualRect(&d->prevRect, &r)) return;
    ShowInsertPreview(s, d, window, d->image, d->mask, r);
    d->prevWindow = window;
    d->prevRect = r;
    // New references are taken before the old ones are released, so an object that is both old and
    // new never loses its last reference in between.
    d->image->AddRef();
    d->mask->AddRef();
    Release(d->prevImage);
    Release(d->prevMask);
    d->prevImage = d->image;
    d->prevMask = d->mask;
  } else {
    HideInsertPreview(s, d, d->prevWindow);
    ClearInsertPreviewRecord(d);
  }
}

void UpdateInsertThumbnail(LVSITE *s, InsertData *d) {
  if (!d->paneWindow) return;
  HWND thumb = GetDlgItem(d->paneWindow, 101 + Shift(s, d));
  // An image without a mask cannot be inserted, so the thumbnail is emptied unless both are
  // present.
  SendMessageA(thumb, THUMBKIT_SETWA, d->image && d->mask ? reinterpret_cast<WPARAM>(d->image) : 0, 0);
  int r = 100, g = 100, b = 100;
  LVGetMonitorGamma(s, &r, &g, &b);
  SendMessageA(thumb, 0x467, WPARAM(r), MAKELPARAM(g, b));
}

void FillDitheringCombo(LVSITE *s, InsertData *d) {
  if (!d->paneWindow || !d->pane) return;
  // What the fill was based on is recorded even when the combo ends up hidden, which keeps
  // InsertSetParameter from refilling it for an unchanged input.
  d->comboFilled = 1;
  d->comboHadInput = d->input ? 1 : 0;
  d->comboInputType = d->input ? d->input->GetType() : 0;
  const int shift = Shift(s, d), type = d->comboInputType;
  HWND combo = GetDlgItem(d->paneWindow, 105 + shift), label = GetDlgItem(d->paneWindow, 104 + shift);
  if (type == 1 || type == 2 || type == 4) {
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Type 1 offers 21 methods, strings 400 to 420. Types 2 and 4 offer two, strings 400 and 401.
    const int n = type == 1 ? 21 : 2;
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      LoadStringA(g_insertModule, UINT(400 + i), text, sizeof text);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Only the selection is limited, not the setting: method 7 shows as entry 1 for type 4 and is
    // still 7 when a type 1 input comes back. CB_SETCURSEL raises no CBN_SELCHANGE, so the setting
    // is not overwritten.
    SendMessageA(combo, CB_SETCURSEL, WPARAM(std::min(n - 1, std::clamp(d->ditherMethod, 0, 20))), 0);
    ShowWindow(label, SW_SHOW);
    ShowWindow(combo, SW_SHOW);
  } else {
    ShowWindow(label, SW_HIDE);
    ShowWindow(combo, SW_HIDE);
  }
}

extern "C" {

LVEXPORT INT_PTR ImagePaneProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  InsertData *d = user ? InsertDataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH: {
      // Both fields are stored before anything else, since Shift, UpdateInsertThumbnail and
      // FillDitheringCombo read them.
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      const int shift = Shift(s, d);
      SendDlgItemMessageA(window, 102 + shift, BM_SETCHECK, d->previewOn ? 1 : 0, 0);
      EnableWindow(GetDlgItem(window, 102 + shift), d->target ? TRUE : FALSE);
      SendDlgItemMessageA(window, 103 + shift, BM_SETCHECK, d->interpolate ? 1 : 0, 0);
      UpdateInsertThumbnail(s, d);
      FillDitheringCombo(s, d);
      return 1;
    }
    case WM_PANEDETACH:
      // With these null the other functions stop addressing the dialog's controls.
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - Shift(s, d), code = HIWORD(wp);
      if (id != 102 && id != 103 && id != 105) return 0;
      // Code 0 is BN_CLICKED.
      if (id == 102 && code == 0) {
        d->previewOn = SendDlgItemMessageA(window, LOWORD(wp), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        UpdateInsertPreview(s, d);
      } else if (id == 103 && code == 0) {
        d->interpolate = SendDlgItemMessageA(window, LOWORD(wp), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
      } else if (id == 105 && code == CBN_SELCHANGE) {
        // CB_GETCURSEL gives -1 when nothing is selected, and the setting then stays as it was.
        const LRESULT sel = SendDlgItemMessageA(window, LOWORD(wp), CB_GETCURSEL, 0, 0);
        if (sel >= 0) d->ditherMethod = std::clamp(int(sel), 0, 20);
      }
      return 1;
    }
  }
  return 0;
}

LVEXPORT int DummyHookProc(LVSITE *s, MSG *msg, DWORD user, int *result) {
  if (!msg) return 0;
  if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) {
    LVTOOLINSTANCE *t = HookedTool(user);
    // The first message for a number finds no entry, so the instance now being hooked is looked up
    // and remembered. Later messages with the same number reach it directly.
    if (!t && msg->message == HOOKMSG_INSTALLED) SetHook(user, t = ToolBeingHooked());
    if (InsertData *d = InsertDataOf(s, t)) {
      d->hookActive = msg->message == HOOKMSG_INSTALLED ? 1 : 0;
      UpdateInsertPreview(s, d);
    }
    // The entry goes last, because the lookup above still needs it to clear hookActive and hide
    // the preview.
    if (msg->message == HOOKMSG_REMOVED) SetHook(user, nullptr);
    if (result) *result = 0;
    return 1;
  }
  return LVDefLVHookProc(s, msg, result);
}

}  // extern "C"
