// What the on-image editors of the deformation modules (Rubber's grid, Warp's mesh,
// Distort's corners) do alike on the image window: the hook's place in the host's chain,
// the work area an overlay was last drawn for, the windows brought up to date after a
// change, the answer to WM_QUERYVIEWRGN and the two steps of a WM_PAINT (taking away the
// overlay as last drawn, drawing the current one). The static library `plugedit`, beside
// `plugsupport`: it reads the window's transform through the draw context, which only
// these modules link.
#pragma once

#include <psedit.h>

#include <functional>

// One axis factor of a window's transform, as its three words; den 0 is "none" (a state
// whose mapping matches no window's, so the next paint draws everything).
struct EditorViewFactor {
  LONG anum, bnum;
  ULONG den;
  bool operator==(const EditorViewFactor &) const = default;
};

// Reads the image window's axis factors; both stay as they are without a draw context.
void ReadEditorViewFactors(LVSITE *s, HWND w, EditorViewFactor *fx, EditorViewFactor *fy);

// An editor as the shared steps see it: its hook (installed with `proc` and the number of
// `object` in the module's editor table), the work area its overlay was last drawn for (a
// counted reference, or null), the work area it edits now, and the margin in window pixels
// its overlay takes around its rectangle.
struct EditorLink {
  LVSITE *site;
  LVHOOKPROC proc;
  void *object;
  HLVHOOK *hook;
  DWORD *hookId;
  ZkWA2000::WA **drawnWA;
  ZkWA2000::WA *input;
  int grow;
};

// The image window showing a work area; null for none.
HWND EditorWindowOf(LVSITE *s, ZkWA2000::WA *wa);
// Lets the reference to the work area last drawn for go.
void DropDrawnWA(ZkWA2000::WA **drawn);
// The overlay has been drawn for `input`: its reference replaces the one held.
void KeepDrawnWA(ZkWA2000::WA **drawn, ZkWA2000::WA *input);

// Registers the editor and installs its hook at the head of the chain, unless it has one.
void AttachEditorHook(const EditorLink &e);
// Moves an installed hook back to the head of the chain, above hooks installed since.
void ReinstallEditorHook(const EditorLink &e);
// Removes the hook and the editor's number (the hook goes before the instance data).
void DetachEditorHook(const EditorLink &e);

// Brings the windows up to date after a change of the state: the hook goes back to the head
// of the chain; the overlay as drawn (`drawn`, image coordinates) is invalidated when it is
// no longer shown or has changed (fast, keeping the reference, when the same window shows
// the current one; else at once, dropping the reference), and the current one (`current`)
// when it is shown and has changed.
void RefreshEditorWindows(const EditorLink &e, bool active, bool changed, const LVRECT &drawn,
                          const LVRECT &current);
// Invalidates the image rectangle r, grown by `grow` window pixels, through the host's fast
// path (the crawling outline's next step).
void InvalidateEditorRect(LVSITE *s, HWND w, const LVRECT &r, int grow);
// WM_QUERYVIEWRGN (0x4F0) of a changed overlay: the hooks below add their parts to the
// region in wParam, the overlay adds the rectangles of the state as drawn (while it has a
// work area) and of the current state. Always 1; *answer takes the region's kind.
int AnswerEditorViewRgn(const EditorLink &e, HWND w, MSG *msg, int *answer, const LVRECT &drawn,
                        const LVRECT &current);

// The tool window's "current" message (1239: wParam non-zero when current) and WM_ACTIVATE
// of an editor's pane: the overlay follows, and while it is shown the active image window
// takes the mouse input again. False for other messages; else *result is the pane
// procedure's answer.
bool EditorPaneState(LVSITE *s, UINT msg, WPARAM wp, int *toolWindowCurrent, int shown,
                     const std::function<void()> &refresh, INT_PTR *result);
// The active image window takes the mouse input.
void WantEditorMouse(LVSITE *s);

// One WM_PAINT of an editor's overlay on window w. At construction: the update region and
// the parts the hooks below draw outside it; both go with the object.
class EditorPaint {
 public:
  EditorPaint(LVSITE *s, HWND w);
  ~EditorPaint();
  EditorPaint(const EditorPaint &) = delete;
  EditorPaint &operator=(const EditorPaint &) = delete;

  // Before the view paints: while an overlay is drawn (*drawnWA), a dragging-style one is
  // drawn again (inverted lines undo themselves) over the whole client area less the
  // update region when the state has changed, else over the hooks' parts; a steady one that
  // changed is invalidated (`drawnRect` grown by `grow`). A changed state drops *drawnWA.
  void EraseDrawn(ZkWA2000::WA **drawnWA, bool changed, bool draggingDrawn, const LVRECT &drawnRect, int grow,
                  const std::function<void(HDC)> &draw);
  // After the view has painted: draws the current state over the whole client area
  // (`whole`) or over the hooks' parts and the update region, less what is still to paint.
  void DrawCurrent(bool whole, const std::function<void(HDC)> &draw);

 private:
  LVSITE *site_;
  HWND window_;
  HRGN update_, hooks_;
  RECT client_;
};
