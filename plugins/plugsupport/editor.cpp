/*
 * Keeps an editor's drawing in step with the host's image window. A view hook is set and removed
 * through an EditorLink, and the work area last drawn on is remembered with a reference. On a
 * change RefreshEditorWindows invalidates the old and the new place, and AnswerEditorViewRgn adds
 * both rectangles to the hook region. EditorPaint takes the window's regions when constructed;
 * EraseDrawn then deals with the old drawing and DrawCurrent puts on the new one. Attaching has to
 * come first, since reinstalling does nothing without a hook.
 */
#include "pseditor.h"

#include <drawctx.h>
#include <psdraw.h>

void ReadEditorViewFactors(LVSITE *s, HWND w, EditorViewFactor *fx, EditorViewFactor *fy) {
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w);
  if (!dc) return;
  const ZKXFORM xf = dc->GetXF();
  const XFFACT &x = xf.GetXFactor(), &y = xf.GetYFactor();
  *fx = {x.anum(), x.bnum(), x.den()};
  *fy = {y.anum(), y.bnum(), y.den()};
}

HWND EditorWindowOf(LVSITE *s, ZkWA2000::WA *wa) { return wa ? LVSearchWAImageWnd(s, wa, nullptr, 0) : nullptr; }

void DropDrawnWA(ZkWA2000::WA **drawn) {
  if (*drawn) (*drawn)->Release();
  *drawn = nullptr;
}

void KeepDrawnWA(ZkWA2000::WA **drawn, ZkWA2000::WA *input) {
  // Taking the new reference first keeps the work area alive when input is the one already held.
  if (input) input->AddRef();
  DropDrawnWA(drawn);
  *drawn = input;
}

namespace {

void EdInstall(const EditorLink &e) {
  const LVHOOKDESC desc = {e.proc, *e.hookId, 0x1006, LvThisModule()};
  *e.hook = LVSetLVHook(e.site, &desc);
}

}  // namespace

// Does nothing while a hook is set. The object is registered before EdInstall, which passes the
// new id in the hook description; ReinstallEditorHook later reuses that id.
void AttachEditorHook(const EditorLink &e) {
  if (*e.hook) return;
  *e.hookId = RegisterEditorObject(e.object);
  EdInstall(e);
}

void ReinstallEditorHook(const EditorLink &e) {
  if (!*e.hook) return;
  LVRemoveLVHook(e.site, *e.hook);
  EdInstall(e);
}

void DetachEditorHook(const EditorLink &e) {
  if (*e.hook) LVRemoveLVHook(e.site, *e.hook);
  UnregisterEditorObject(*e.hookId);
  *e.hook = nullptr;
  *e.hookId = 0;
}

void RefreshEditorWindows(const EditorLink &e, bool active, bool changed, const LVRECT &drawn,
                          const LVRECT &current) {
  ReinstallEditorHook(e);
  LVSITE *s = e.site;
  // Both windows are looked up before DropDrawnWA can clear *e.drawnWA.
  const HWND w1 = EditorWindowOf(s, *e.drawnWA), w2 = EditorWindowOf(s, e.input);
  if (w1 && (!active || changed)) {
    RECT r = EditorClientRect(s, w1, drawn, e.grow);
    // If the editor stays active in the same window, the old place is invalidated the fast way and
    // the work area stays held. Otherwise the old drawing is finished with, so its reference goes
    // too.
    if (w1 == w2 && active) {
      LVInvalidateFastRect(s, w1, reinterpret_cast<INT_PTR>(&r));
    } else {
      InvalidateRect(w1, &r, FALSE);
      DropDrawnWA(e.drawnWA);
    }
  }
  if (w2 && active && changed) {
    RECT r = EditorClientRect(s, w2, current, e.grow);
    LVInvalidateFastRect(s, w2, reinterpret_cast<INT_PTR>(&r));
  }
}

void InvalidateEditorRect(LVSITE *s, HWND w, const LVRECT &r, int grow) {
  const RECT c = EditorClientRect(s, w, r, grow);
  HRGN rgn = CreateRectRgnIndirect(&c);
  LVInvalidateFastRgn(s, w, reinterpret_cast<INT_PTR>(rgn));
  DeleteObject(rgn);
}

int AnswerEditorViewRgn(const EditorLink &e, HWND w, MSG *msg, int *answer, const LVRECT &drawn,
                        const LVRECT &current) {
  HRGN region = reinterpret_cast<HRGN>(msg->wParam);
  GetViewHookRgn(e.site, w, region, answer);
  int result = *answer;
  for (const LVRECT *r : {&drawn, &current}) {
    // Without a held work area there is no old drawing on record, so only the current rectangle is
    // added.
    if (r == &drawn && !*e.drawnWA) continue;
    const RECT c = EditorClientRect(e.site, w, *r, e.grow);
    HRGN add = CreateRectRgnIndirect(&c);
    result = CombineRgn(region, region, add, RGN_OR);
    DeleteObject(add);
  }
  *answer = result;
  return 1;
}

void WantEditorMouse(LVSITE *s) { LVWantMouseInput(s, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(s))); }

bool EditorPaneState(LVSITE *s, UINT msg, WPARAM wp, int *toolWindowCurrent, int shown,
                     const std::function<void()> &refresh, INT_PTR *result) {
  if (msg == 1239) {
    *toolWindowCurrent = wp != 0;
    refresh();
    if (*toolWindowCurrent && shown) WantEditorMouse(s);
    *result = 1;
    return true;
  }
  if (msg == WM_ACTIVATE) {
    // LOWORD is non-zero on activation and HIWORD when the window is minimised, so only a pane
    // activated in open state refreshes and asks for the mouse.
    if (LOWORD(wp) && !HIWORD(wp) && shown) {
      refresh();
      WantEditorMouse(s);
    }
    *result = 0;
    return true;
  }
  return false;
}

EditorPaint::EditorPaint(LVSITE *s, HWND w) : site_(s), window_(w) {
  update_ = CreateRectRgn(0, 0, 0, 0);
  hooks_ = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(w, update_, FALSE);
  GetViewHookRgn(s, w, hooks_, nullptr);
  CombineRgn(hooks_, hooks_, update_, RGN_DIFF);
  GetClientRect(w, &client_);
}

EditorPaint::~EditorPaint() {
  DeleteObject(update_);
  DeleteObject(hooks_);
}

void EditorPaint::EraseDrawn(ZkWA2000::WA **drawnWA, bool changed, bool draggingDrawn, const LVRECT &drawnRect,
                             int grow, const std::function<void(HDC)> &draw) {
  if (!*drawnWA) return;
  const HWND w = window_;
  HDC hdc = GetDC(w);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // After a change the whole client area outside the pending update is open to drawing; otherwise
  // only the hook region outside that update is.
  if (changed) {
    SetRectRgn(clip, client_.left, client_.top, client_.right, client_.bottom);
    CombineRgn(clip, clip, update_, RGN_DIFF);
  } else {
    CombineRgn(clip, hooks_, nullptr, RGN_COPY);
  }
  const int kind = SelectClipRgn(hdc, clip);
  if (kind != NULLREGION && kind != ERROR) {
    if (draggingDrawn) {
      draw(hdc);
    } else if (changed) {
      RECT r = EditorClientRect(site_, w, drawnRect, grow);
      InvalidateRect(w, &r, FALSE);
    }
  }
  DeleteObject(clip);
  ReleaseDC(w, hdc);
  if (changed) DropDrawnWA(drawnWA);
}

void EditorPaint::DrawCurrent(bool whole, const std::function<void(HDC)> &draw) {
  const HWND w = window_;
  HDC hdc = GetDC(w);
  HRGN still = CreateRectRgn(0, 0, 0, 0), clip = CreateRectRgn(0, 0, 0, 0);
  // The update region is read again because it may have changed since the constructor. Whatever is
  // still pending is cut from the clip, as a later paint will cover it.
  GetUpdateRgn(w, still, FALSE);
  if (whole) SetRectRgn(clip, client_.left, client_.top, client_.right, client_.bottom);
  else CombineRgn(clip, hooks_, update_, RGN_OR);
  CombineRgn(clip, clip, still, RGN_DIFF);
  const int kind = SelectClipRgn(hdc, clip);
  if (kind != NULLREGION && kind != ERROR) draw(hdc);
  DeleteObject(still);
  DeleteObject(clip);
  ReleaseDC(w, hdc);
}
