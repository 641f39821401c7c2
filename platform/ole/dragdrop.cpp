// Drag and drop inside this process: drop targets registered for windows, and the modal
// loop of DoDragDrop over the thread's input (headless: the queued input, then a cancel).
#include "ole_internal.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_mx;
std::map<HWND, IDropTarget *> g_targets;

// The target registered for the window or its nearest registered parent, with a reference.
IDropTarget *targetAt(POINT pt, HWND &found) {
  found = nullptr;
  for (HWND w = WindowFromPoint(pt); w; w = GetParent(w)) {
    std::lock_guard lk(g_mx);
    auto it = g_targets.find(w);
    if (it != g_targets.end()) {
      found = w;
      it->second->AddRef();
      return it->second;
    }
  }
  return nullptr;
}

// How often a target is asked again while the pointer rests over it.
constexpr DWORD kRestMs = 50;

DWORD mouseKeys(WPARAM wp) { return (DWORD)(wp & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON)); }
}  // namespace

extern "C" HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target) {
  if (!lvole::oleInitialized()) return E_OUTOFMEMORY;
  if (!target) return E_INVALIDARG;
  if (!hwnd || !IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  std::lock_guard lk(g_mx);
  if (g_targets.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  g_targets[hwnd] = target;
  return S_OK;
}

extern "C" HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget *t = nullptr;
  {
    std::lock_guard lk(g_mx);
    auto it = g_targets.find(hwnd);
    if (it == g_targets.end()) return DRAGDROP_E_NOTREGISTERED;
    t = it->second;
    g_targets.erase(it);
  }
  t->Release();
  return S_OK;
}

extern "C" HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  DWORD keys = MK_LBUTTON;
  IDropTarget *cur = nullptr;
  HWND curWnd = nullptr;
  DWORD curEffect = DROPEFFECT_NONE;
  POINTL ptl{0, 0};
  DWORD asked = GetTickCount();  // when the target was last asked
  auto leave = [&] {
    if (cur) {
      cur->DragLeave();
      cur->Release();
      cur = nullptr;
    }
    curWnd = nullptr;
  };
  for (;;) {
    MSG m;
    BOOL esc = FALSE;
    bool moved = false;
    // while the pointer rests the target is asked again, as the system asks it (a target may
    // answer "no drop" on entering and accept once asked over its own window)
    if (cur && LvDisplayRunning() && GetTickCount() - asked >= kRestMs) {
      DWORD eff = okEffects;
      if (FAILED(cur->DragOver(keys, ptl, &eff))) eff = DROPEFFECT_NONE;
      asked = GetTickCount();
      curEffect = eff & okEffects;
      source->GiveFeedback(curEffect);
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // on a display the person is still dragging: wait for the next input, or the next ask
      if (LvDisplayRunning()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kRestMs, QS_ALLINPUT);
        continue;
      }
      // headless, the queued input ran out with the drag still going: nothing is dropped
      leave();
      return DRAGDROP_S_CANCEL;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
      keys = mouseKeys(m.wParam);
      if (m.message == WM_LBUTTONUP) keys &= ~MK_LBUTTON;
      if (m.message == WM_RBUTTONUP) keys &= ~MK_RBUTTON;
      if (m.message == WM_MBUTTONUP) keys &= ~MK_MBUTTON;
      ptl = {m.pt.x, m.pt.y};
      moved = true;
    } else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
               m.message == WM_SYSKEYUP) {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      DWORD bit = m.wParam == VK_CONTROL ? MK_CONTROL : m.wParam == VK_SHIFT ? MK_SHIFT : 0;
      if (bit) {
        keys = down ? keys | bit : keys & ~bit;
        moved = true;  // the targets see the new keys
      }
      if (down && m.wParam == VK_ESCAPE) esc = TRUE;
    } else if (m.message != WM_CHAR && m.message != WM_SYSCHAR) {
      DispatchMessageA(&m);
      continue;
    }
    HRESULT hr = source->QueryContinueDrag(esc, keys);
    if (hr == DRAGDROP_S_DROP) {
      if (!cur || curEffect == DROPEFFECT_NONE) {
        leave();
        return DRAGDROP_S_CANCEL;
      }
      DWORD eff = okEffects;
      HRESULT dr = cur->Drop(data, keys, ptl, &eff);
      cur->Release();
      cur = nullptr;
      if (FAILED(dr)) return dr;
      *effect = eff & okEffects;
      return DRAGDROP_S_DROP;
    }
    if (hr != S_OK) {
      leave();
      return hr == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : hr;
    }
    if (!moved) continue;
    HWND w = nullptr;
    IDropTarget *t = targetAt({ptl.x, ptl.y}, w);
    DWORD eff = okEffects;
    if (t && w == curWnd) {
      t->Release();
      if (FAILED(cur->DragOver(keys, ptl, &eff))) eff = DROPEFFECT_NONE;
    } else {
      leave();
      if (t) {
        if (SUCCEEDED(t->DragEnter(data, keys, ptl, &eff))) {
          cur = t;
          curWnd = w;
        } else {
          t->Release();
          eff = DROPEFFECT_NONE;
        }
      } else {
        eff = DROPEFFECT_NONE;
      }
    }
    asked = GetTickCount();
    curEffect = eff & okEffects;
    source->GiveFeedback(curEffect);
  }
}
