// Exports that hand a request to a slot of a host interface, and the few that do more.
#include <drawctx.h>

#include <cstring>

#include "hostint.h"

using ZkWA2000::WA;

extern "C" {

// interface A
int LVGetHostName(LVSITE *s, char *b, int n) { return HostCall<int>(s, LVIF_A, 0, b, n); }
// The slot number and the types at each call have to agree with the host's table for that
// interface. The return type is named by hand, so a wrong number here would reach a different
// function.
HINSTANCE LVGetInstance(LVSITE *s) { return HostCall<HINSTANCE>(s, LVIF_A, 1); }
HWND LVGetMainWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 2); }
HWND LVGetActiveOLEFrameWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 3); }
HWND LVGetClientWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 4); }
HWND LVGetActiveImageWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 5); }
// LVGetImageRect relies on this answer to turn away windows that hold no image.
int LVIsImageWnd(LVSITE *s, HWND w) { return HostCall<int>(s, LVIF_A, 6, w); }
int LVIsBackupCreatingAllowed(LVSITE *s) { return HostCall<int>(s, LVIF_A, 7); }

// interface D
int LVRegisterSBSource(LVSITE *s, int pane, int prio, int key) { return HostCall<int>(s, LVIF_D, 0, pane, prio, key); }
void LVSetSBMessage(LVSITE *s, int src, const char *t) { HostCall<void>(s, LVIF_D, 1, src, t); }
void LVDeleteSBMessage(LVSITE *s, int src, int keep) { HostCall<void>(s, LVIF_D, 2, src, keep); }
// ErrorDestroy gives back the source of the error state through this call, and skips it when the
// source is 0.
int LVUnregisterSBSource(LVSITE *s, int src) { return HostCall<int>(s, LVIF_D, 3, src); }
void LVFlushStatusBarBuffer(LVSITE *s) { HostCall<void>(s, LVIF_D, 4); }

// interface E
HWND LVCreateNewImage(LVSITE *s, WA *wa) {
  // The three create calls share slot 0 and differ only in how many arguments they fix; this one
  // passes no text and the values 0, 1, 0. The casts give the constants the same types as in the
  // two calls below: a bare 0 would travel as an int, which is narrower than INT_PTR in a 64-bit
  // build.
  return HostCall<HWND>(s, LVIF_E, 0, wa, (const char *)nullptr, INT_PTR(0), INT_PTR(1), INT_PTR(0));
}
HWND LVCreateNewImageEx(LVSITE *s, WA *wa, const char *t, INT_PTR a, INT_PTR b) {
  // Text and the first two values come from the caller, while the last value is fixed at 0.
  return HostCall<HWND>(s, LVIF_E, 0, wa, t, a, b, INT_PTR(0));
}
HWND LVCreateNewImageExEx(LVSITE *s, WA *wa, const char *t, INT_PTR a, INT_PTR b, INT_PTR c) {
  return HostCall<HWND>(s, LVIF_E, 0, wa, t, a, b, c);
}
ZK_DRAWCONTEXT *LVGetImageDrawContext(LVSITE *s, HWND w) { return HostCall<ZK_DRAWCONTEXT *>(s, LVIF_E, 4, w); }
// Slots 1 to 3, 5 to 10 and 12 to 16 of this interface are in the second table further down.
HWND LVSearchWAImageWnd(LVSITE *s, WA *wa, HWND prev, int dir) { return HostCall<HWND>(s, LVIF_E, 11, wa, prev, dir); }

// interface F
void *LVGetImageObj(LVSITE *s, HWND w) { return HostCall<void *>(s, LVIF_F, 0, w); }
int LVAddRefObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 1, d); }
// Ends the hold on an object got from LVGetImageObj. The window shortcuts below call it once for
// each object they fetch, after their last use of it.
int LVReleaseObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 2, d); }
// The caller takes over a reference to the returned WA: LVGetImageRect, which gets its WA through
// here, calls Release on it when done.
WA *LVGetObjWA(LVSITE *s, void *d, int kind) { return HostCall<WA *>(s, LVIF_F, 3, d, kind); }
WA *LVGetObjSrcWA(LVSITE *s, void *d, WA **mask) { return HostCall<WA *>(s, LVIF_F, 4, d, mask); }
void LVSetObjWA(LVSITE *s, void *d, WA *wa, int kind) { HostCall<void>(s, LVIF_F, 5, d, wa, kind); }
// Null for both wa and m is a valid request, and is how LVResetObjSource drops the source.
int LVSetObjSrcWA(LVSITE *s, void *d, WA *wa, WA *m) { return HostCall<int>(s, LVIF_F, 6, d, wa, m); }
int LVUpdateObjBackup(LVSITE *s, void *d, const char *n) { return HostCall<int>(s, LVIF_F, 7, d, n); }
int LVUndoObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 8, d); }
int LVRedoObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 9, d); }
int LVInvalidateObjRect(LVSITE *s, void *d, const LVRECT *r, INT_PTR v, int fast) {
  return HostCall<int>(s, LVIF_F, 10, d, r, v, fast);
}
int LVSetObjDirtyFlag(LVSITE *s, void *d, int f) { return HostCall<int>(s, LVIF_F, 13, d, f); }
int LVGetActiveLayer(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 22, d); }
}  // extern "C"
// Shares slot 37 with SettleObjBackup; the last argument, 1 here and 0 there, picks the action.
// Both stand outside extern "C", so they have C++ linkage, unlike the exports around them.
int TakeBackObjBackup(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 37, d, 1); }
// The slot returns an int as in TakeBackObjBackup, so the call names that type even though the
// answer is dropped.
void SettleObjBackup(LVSITE *s, void *d) { HostCall<int>(s, LVIF_F, 37, d, 0); }
extern "C" {

// interface G
void LVGetErrorBoxRange(LVSITE *s, int *pane, int *prio) { HostCall<void>(s, LVIF_G, 1, pane, prio); }

// interface H
INT_PTR LVGetWinMenuValue1(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 0); }
INT_PTR LVGetWinMenuValue2(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 1); }
INT_PTR LVGetWinMenuValue3(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 2); }

// interface I
INT_PTR LVOpenProgressIndicator1(LVSITE *s, const char *t) { return HostCall<INT_PTR>(s, LVIF_I, 0, t); }
// Reaches the same slot as LVOpenProgressIndicator1, with the text taken from a string resource of
// m. At most 127 characters are used.
INT_PTR LVOpenProgressIndicator(LVSITE *s, HMODULE m, WORD id) {
  char text[128] = {};
  // The test for null comes first because LoadStringA with a null module looks in the running
  // program's own resources. Without a module or a string the indicator opens with an empty text.
  if (!m || LoadStringA(m, id, text, sizeof text) <= 0) text[0] = 0;
  // The cast turns the array into the pointer type that LVOpenProgressIndicator1 passes to this
  // slot. The buffer is local and gone once this function returns.
  return HostCall<INT_PTR>(s, LVIF_I, 0, (const char *)text);
}
// h is the value an open call returned; the same value goes to LVCloseProgressIndicator.
int LVProcessAbortProc(LVSITE *s, INT_PTR h, int pos, int total) { return HostCall<int>(s, LVIF_I, 1, h, pos, total); }
void LVCloseProgressIndicator(LVSITE *s, INT_PTR h) { HostCall<void>(s, LVIF_I, 2, h); }
INT_PTR LVUpdateToolBar(LVSITE *s, INT_PTR v) { return HostCall<INT_PTR>(s, LVIF_I, 3, v); }
int LVGetProfileInt(LVSITE *s, const char *sec, const char *key, int def) {
  return HostCall<int>(s, LVIF_I, 4, sec, key, def);
}
// b and n describe the caller's buffer, and def is handed to the host, not applied here.
int LVGetProfileString(LVSITE *s, const char *sec, const char *key, const char *def, char *b, int n) {
  return HostCall<int>(s, LVIF_I, 5, sec, key, def, b, n);
}
int LVWriteProfileInt(LVSITE *s, const char *sec, const char *key, int v) {
  return HostCall<int>(s, LVIF_I, 6, sec, key, v);
}
int LVWriteProfileString(LVSITE *s, const char *sec, const char *key, const char *t) {
  return HostCall<int>(s, LVIF_I, 7, sec, key, t);
}

// document shortcuts over an image window
int LVSetImageDirtyFlag(LVSITE *s, HWND w, int flag) {
  // The pattern for all window shortcuts: fetch the object, stop with 0 or null if there is none,
  // work on it, then release it. A return added between the fetch and the release would leave the
  // reference held.
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  LVSetObjDirtyFlag(s, d, flag);
  // The result is that of the release; the answer of LVSetObjDirtyFlag is dropped.
  return LVReleaseObj(s, d);
}
WA *LVGetImageWA(LVSITE *s, HWND w, int kind) {
  void *d = LVGetImageObj(s, w);
  if (!d) return nullptr;
  WA *wa = LVGetObjWA(s, d, kind);
  // Releasing the object does not end the caller's hold on wa, which has its own reference to be
  // released by the caller.
  LVReleaseObj(s, d);
  return wa;
}
int LVSetImageWA(LVSITE *s, HWND w, WA *wa, int kind) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  LVSetObjWA(s, d, wa, kind);
  // As in LVSetImageDirtyFlag, the caller gets the answer of the release, because LVSetObjWA
  // returns nothing.
  return LVReleaseObj(s, d);
}
int LVUpdateBackup(LVSITE *s, HWND w, const char *name) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  // The answer is kept in r because the object still has to be released before returning. LVUndo
  // and LVRedo do the same.
  int r = LVUpdateObjBackup(s, d, name);
  LVReleaseObj(s, d);
  return r;
}
int LVUndo(LVSITE *s, HWND w) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  int r = LVUndoObj(s, d);
  LVReleaseObj(s, d);
  return r;
}
int LVRedo(LVSITE *s, HWND w) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  int r = LVRedoObj(s, d);
  LVReleaseObj(s, d);
  return r;
}
// Gives the full extent of the image: a WA of 640 by 480 yields {0, 0, 640, 480}. On failure the
// result is 0 and out is not written.
int LVGetImageRect(LVSITE *s, HWND w, LVRECT *out) {
  if (!out || !LVIsImageWnd(s, w)) return 0;
  WA *wa = LVGetImageWA(s, w, 0);
  if (!wa) return 0;
  WAINFO i;
  int ok = FillWAInfo(wa, &i);
  if (ok) *out = {0, 0, i.width, i.height};
  // Runs whether or not FillWAInfo succeeded, since the reference from LVGetImageWA is held in
  // both cases.
  wa->Release();
  return ok ? 1 : 0;
}
// Two null pointers take away both the source and its mask.
void LVResetObjSource(LVSITE *s, void *d) { LVSetObjSrcWA(s, d, nullptr, nullptr); }

// Common body of the two invalidate exports, which differ only in fast. It converts the client
// rectangle to image coordinates, reports the area and marks the image as changed.
static int Invalidate(LVSITE *s, HWND w, const RECT *client, INT_PTR value, int fast) {
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w);
  void *d = LVGetImageObj(s, w);
  if (!dc || !d) return 0;
  // pr stays null when no client rectangle is given, and the slot then receives a null rectangle.
  LVRECT r, *pr = nullptr;
  if (client) {
    // The corners are converted one by one, and their rows then change places because the vertical
    // axis is reversed. If client rows 10 and 50 become image rows 200 and 160, the rectangle gets
    // top 160 and bottom 200, so top remains the smaller one.
    POINT tl = {client->left, client->top}, br = {client->right, client->bottom};
    dc->ClientToWA(&tl, 16);
    dc->ClientToWA(&br, 16);
    // the draw context's rows run upward
    RECT ir = {tl.x, br.y, br.x, tl.y};
    RectToLVRect(&r, &ir);
    pr = &r;
  }
  LVInvalidateObjRect(s, d, pr, value, fast);
  // This fetches and releases a reference of its own, so d is still held here and is released on
  // the next line.
  LVSetImageDirtyFlag(s, w, 1);
  return LVReleaseObj(s, d);
}
int LVInvalidateImageRect(LVSITE *s, HWND w, const RECT *c, INT_PTR v) { return Invalidate(s, w, c, v, 0); }
int LVInvalidateFastImageRect(LVSITE *s, HWND w, const RECT *c, INT_PTR v) { return Invalidate(s, w, c, v, 1); }

// Without a draw context or a rectangle nothing happens and *r keeps its client or image values.
// The call reports no failure, and the same holds for the three conversions that follow.
void LVWAToClientRect(LVSITE *s, HWND w, RECT *r, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && r) dc->WAToClientRect(r, rounding);
}
void LVClientToWARect(LVSITE *s, HWND w, RECT *r, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && r) dc->ClientToWARect(r, rounding);
}
void LVWAToClient(LVSITE *s, HWND w, POINT *p, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && p) dc->WAToClient(p, rounding);
}
// The point is converted in place, so a caller that still needs the client position has to copy it
// first.
void LVClientToWA(LVSITE *s, HWND w, POINT *p, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && p) dc->ClientToWA(p, rounding);
}

// Palette animation on an image window's draw context: first and count travel as 16-bit values.
int LVAnimationBegin(LVSITE *s, HWND w, int first, int count, PALETTEENTRY *entries) {
  // Returns 0 if the window has no draw context. Keep first and count within 16-bit signed range:
  // 70000 would arrive as 4464, and 40000 as -25536.
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w);
  return dc ? dc->AnimationBegin(w, int16_t(first), int16_t(count), entries) : 0;
}
int LVAnimateWAPalette(LVSITE *s, HWND w, int first, int count, PALETTEENTRY *entries) {
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w);
  return dc ? dc->AnimateWAPalette(w, int16_t(first), int16_t(count), entries) : 0;
}
// Takes no range, only the window, and does nothing if the window has no draw context.
void LVAnimationEnd(LVSITE *s, HWND w) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w)) dc->AnimationEnd(w);
}

// Accepts arguments of every kind, reads none of them and answers 1; LVDeletePreview likewise does
// nothing.
int LVSetPreview(...) { return 1; }
void LVDeletePreview(...) {}

}  // extern "C"

// ---------------------------------------------------------------------------------------
// The rest of the forwarding tables: every export hands its arguments, unchanged and in
// order, to its slot and returns the slot's answer.
extern "C" {

// interface A
int LVGetHelpPath(LVSITE *s, char *b, int n) { return HostCall<int>(s, LVIF_A, 8, b, n); }
// m and id go to the host as they are; no resource is loaded on this side.
int LVCallStandardHelp(LVSITE *s, HMODULE m, UINT id) { return HostCall<int>(s, LVIF_A, 9, m, id); }
// The three values come back through the pointers, and the int is the slot's own answer.
int LVGetMonitorGamma(LVSITE *s, int *r, int *g, int *b) { return HostCall<int>(s, LVIF_A, 10, r, g, b); }
void LVWantMouseInput(LVSITE *s, INT_PTR v) { HostCall<void>(s, LVIF_A, 11, v); }
int LVGetCntHelpPath(LVSITE *s, char *b, int n) { return HostCall<int>(s, LVIF_A, 12, b, n); }

// interface B: the colour, style and palette windows of the dialog library
INT_PTR LVOpenSelColorWindow(LVSITE *s, INT_PTR a, INT_PTR b, INT_PTR c) { return HostCall<INT_PTR>(s, LVIF_B, 0, a, b, c); }
INT_PTR LVIsSelColorWindowOpened(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_B, 1); }
INT_PTR LVShowSelColorWindow(LVSITE *s, INT_PTR a, INT_PTR b) { return HostCall<INT_PTR>(s, LVIF_B, 2, a, b); }
INT_PTR LVCloseSelColorWindow(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_B, 3); }
// kind tells the host which style dialog is meant. The open, bind, show, close, save and load
// calls all take it, so one caller has to use the same value throughout.
int LVOpenStyleDlg(LVSITE *s, int kind) { return HostCall<int>(s, LVIF_B, 4, kind); }
// block is passed as a bare pointer with no size, so its layout has to be the one the host expects
// for this kind.
int LVBindStyleDlg(LVSITE *s, int kind, HWND master, const void *block, DWORD reserved) {
  return HostCall<int>(s, LVIF_B, 5, kind, master, block, reserved);
}
int LVShowStyleDlg(LVSITE *s, int kind) { return HostCall<int>(s, LVIF_B, 6, kind); }
void LVCloseStyleDlg(LVSITE *s, int kind) { HostCall<void>(s, LVIF_B, 7, kind); }
// Save and load take the same three arguments in the same order and differ only in the slot, 8 and
// 9, so a swapped number would go unnoticed by the compiler.
int LVSaveStyleData(LVSITE *s, int kind, void *block, const char *owner) {
  return HostCall<int>(s, LVIF_B, 8, kind, block, owner);
}
int LVLoadStyleData(LVSITE *s, int kind, void *block, const char *owner) {
  return HostCall<int>(s, LVIF_B, 9, kind, block, owner);
}
int LVOpenPalEditor(LVSITE *s) { return HostCall<int>(s, LVIF_B, 10); }
// info is untyped here as well; its layout is a matter between the caller and the host.
int LVBindPalEditor(LVSITE *s, HWND owner, const void *info) { return HostCall<int>(s, LVIF_B, 11, owner, info); }
int LVActivatePalEditor(LVSITE *s) { return HostCall<int>(s, LVIF_B, 12); }
int LVShowPalEditor(LVSITE *s) { return HostCall<int>(s, LVIF_B, 13); }
int LVClosePalEditor(LVSITE *s) { return HostCall<int>(s, LVIF_B, 14); }
// The last argument is a WORD, unlike the INT_PTR values before it, and keeps that type on its way
// to the slot.
INT_PTR LVPickUpColor(LVSITE *s, INT_PTR a, INT_PTR b, WORD c) { return HostCall<INT_PTR>(s, LVIF_B, 15, a, b, c); }
int LVOpenStyleManagerDlg(LVSITE *s) { return HostCall<int>(s, LVIF_B, 16); }
int LVIsStyleMngDlgOpen(LVSITE *s) { return HostCall<int>(s, LVIF_B, 17); }
HWND LVGetStyleManagerDlg(LVSITE *s) { return HostCall<HWND>(s, LVIF_B, 18); }
// The manager takes a page where the style dialogs take a kind; the two numbers are not
// interchangeable.
int LVShowStyleManagerDlg(LVSITE *s, int page) { return HostCall<int>(s, LVIF_B, 19, page); }
void LVCloseStyleManagerDlg(LVSITE *s) { HostCall<void>(s, LVIF_B, 20); }
HWND LVGetStyleMasterWnd(LVSITE *s, int kind) { return HostCall<HWND>(s, LVIF_B, 21, kind); }
int LVSetStyleOwnerTool(LVSITE *s, int kind, int restricted) { return HostCall<int>(s, LVIF_B, 22, kind, restricted); }
INT_PTR LVSetupICMSelColorWindow(LVSITE *s, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) {
  return HostCall<INT_PTR>(s, LVIF_B, 23, a, b, c, d);
}
INT_PTR LVSetSelColorWindowGamma(LVSITE *s, INT_PTR a, INT_PTR b, INT_PTR c) {
  return HostCall<INT_PTR>(s, LVIF_B, 24, a, b, c);
}
// path and size describe the caller's buffer for the result, while caption, folder and ext are
// only read.
int LVOpenGadgetDialog(LVSITE *s, HWND owner, const char *caption, int mode, const char *folder, const char *ext,
                       char *path, int size, int reserved) {
  return HostCall<int>(s, LVIF_B, 25, owner, caption, mode, folder, ext, path, size, reserved);
}
INT_PTR LVIsSelColorWindowVisible(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_B, 26); }

// interface C: the selection handler (slot 0 is LVCreateSelHandler, below)
int LVSetStatusBarSources(LVSITE *s, SelHandler *h, int a, int b) { return HostCall<int>(s, LVIF_C, 1, h, a, b); }
// The handler h of this and the following calls is the one returned by LVCreateSelHandler. It is
// passed without a null check, so callers test the result of the creation first.
HWND LVGetSelHandlerWnd(LVSITE *s, SelHandler *h) { return HostCall<HWND>(s, LVIF_C, 2, h); }
FRAGMENT *LVGetSelHandlerFrg(LVSITE *s, SelHandler *h) { return HostCall<FRAGMENT *>(s, LVIF_C, 3, h); }
int LVSetSelHandlerWnd(LVSITE *s, SelHandler *h, HWND w) { return HostCall<int>(s, LVIF_C, 4, h, w); }
// f and r are handed over as they are; nothing on this side copies or frees the fragment or the
// region.
int LVSetSelHandlerFrg(LVSITE *s, SelHandler *h, FRAGMENT *f, HRGN r) { return HostCall<int>(s, LVIF_C, 5, h, f, r); }
int LVGetFrgType(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 6, h); }
int LVGetFrgInversion(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 7, h); }
int LVGetAspectMode(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 8, h); }
DWORD LVGetAspectValue(LVSITE *s, SelHandler *h) { return HostCall<DWORD>(s, LVIF_C, 9, h); }
// The font is written to *f; the call that sets the default text data takes the same structure as
// input, together with the text.
int LVGetTextFrgFont(LVSITE *s, SelHandler *h, LOGFONTA *f) { return HostCall<int>(s, LVIF_C, 10, h, f); }
int LVGetTextFrgTextLength(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 11, h); }
// LVGetTextFrgTextLength gives the length, so a caller can size b before asking for the text.
int LVGetTextFrgText(LVSITE *s, SelHandler *h, char *b, int n) { return HostCall<int>(s, LVIF_C, 12, h, b, n); }
int LVGetLineFrgWidth(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 13, h); }
int LVGetLineFrgStyle(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 14, h); }
int LVGetLineFrgHV(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 15, h); }
int LVGetPolygonFrgFillMode(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 16, h); }
int LVSetDefFrgType(LVSITE *s, SelHandler *h, int type) { return HostCall<int>(s, LVIF_C, 17, h, type); }
int LVSetDefFrgInversion(LVSITE *s, SelHandler *h, int inv) { return HostCall<int>(s, LVIF_C, 18, h, inv); }
// mode and v are set together, while reading them back takes two calls, LVGetAspectMode and
// LVGetAspectValue.
int LVSetAspect(LVSITE *s, SelHandler *h, int mode, DWORD v) { return HostCall<int>(s, LVIF_C, 19, h, mode, v); }
int LVSetDefTextFrgData(LVSITE *s, SelHandler *h, const LOGFONTA *f, const char *t) {
  return HostCall<int>(s, LVIF_C, 20, h, f, t);
}
int LVSetDefLineFrgData(LVSITE *s, SelHandler *h, int width, int style, int hv) {
  return HostCall<int>(s, LVIF_C, 21, h, width, style, hv);
}
int LVSetDefPolygonFrgData(LVSITE *s, SelHandler *h, int mode) { return HostCall<int>(s, LVIF_C, 22, h, mode); }
// The slot gets the message and a pointer to an int besides the handler, so a message loop can
// pass its current MSG here.
int LVBeginSelectFrg(LVSITE *s, SelHandler *h, MSG *m, int *r) { return HostCall<int>(s, LVIF_C, 23, h, m, r); }
int LVEndSelectFrg(LVSITE *s, SelHandler *h) { return HostCall<int>(s, LVIF_C, 24, h); }
// The block made by LVCreateSelHandler is not deleted here. It goes when the host calls
// FwdRelease, and freeing it in both places would delete it twice.
void LVDeleteSelHandler(LVSITE *s, SelHandler *h) { HostCall<void>(s, LVIF_C, 25, h); }
// Starting takes a window but ending takes only the site, so neither call needs a selection
// handler.
UINT_PTR LVInitAutoScroll(LVSITE *s, HWND w) { return HostCall<UINT_PTR>(s, LVIF_C, 26, w); }
BOOL LVTerminateAutoScroll(LVSITE *s) { return HostCall<BOOL>(s, LVIF_C, 27); }
int LVDNotMoveFrg(LVSITE *s, SelHandler *h, int lock) { return HostCall<int>(s, LVIF_C, 28, h, lock); }
int LVHideSelectionEdges(LVSITE *s, SelHandler *h, int hide) { return HostCall<int>(s, LVIF_C, 29, h, hide); }

// interface E
int LVRefreshImage(LVSITE *s, HWND w, int frame) { return HostCall<int>(s, LVIF_E, 1, w, frame); }
int LVCorrectVideoOption(LVSITE *s, HWND w) { return HostCall<int>(s, LVIF_E, 2, w); }
INT_PTR LVUpdateImageWindow(LVSITE *s, HWND w) { return HostCall<INT_PTR>(s, LVIF_E, 3, w); }
// The result is a pointer to ints held by the host side, not a copy made here.
int *LVGetImageFragPaintStruct(LVSITE *s, HWND w, int v) { return HostCall<int *>(s, LVIF_E, 5, w, v); }
FRAGMENT *LVGetImageFrg(LVSITE *s, HWND w, int flag, int type) { return HostCall<FRAGMENT *>(s, LVIF_E, 6, w, flag, type); }
void LVSetImageFrg(LVSITE *s, HWND w, FRAGMENT *f, int mode) { HostCall<void>(s, LVIF_E, 7, w, f, mode); }
void LVFreeImageFrg(LVSITE *s, HWND w, int mode, int type) { HostCall<void>(s, LVIF_E, 8, w, mode, type); }
void LVInvalidateFastRect(LVSITE *s, HWND w, INT_PTR v) { HostCall<void>(s, LVIF_E, 9, w, v); }
void LVInvalidateFastRgn(LVSITE *s, HWND w, INT_PTR v) { HostCall<void>(s, LVIF_E, 10, w, v); }
INT_PTR LVCopyActiveImageToClipboard(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_E, 12); }
// The POINT comes back by value. How a structure is returned depends on its type, so the type
// named here has to be exactly that of the slot.
POINT LVGetImageOrg(LVSITE *s, HWND w) { return HostCall<POINT>(s, LVIF_E, 13, w); }
FRAGMENT *LVProcessImageFrg(LVSITE *s, HWND w, FRAGMENT *f, int flag) {
  return HostCall<FRAGMENT *>(s, LVIF_E, 14, w, f, flag);
}
void LVAlignToGridAndGuides(LVSITE *s, HWND w, POINT *p) { HostCall<void>(s, LVIF_E, 15, w, p); }
// r is not const, so the host can move the caller's rectangle in place, as LVAlignToGridAndGuides
// can with its point.
int LVAlignToGridAndGuidesRect(LVSITE *s, HWND w, INT_PTR v, RECT *r, int flag) {
  return HostCall<int>(s, LVIF_E, 16, w, v, r, flag);
}

// interface F
int LVGetObjFileName(LVSITE *s, void *d, char *b, int n) { return HostCall<int>(s, LVIF_F, 11, d, b, n); }
// Slots 0 to 10, 13, 22 and 37 of this interface are forwarded in the first table, so the gaps in
// the numbers here are intended.
DWORD LVGetObjSaveOptions(LVSITE *s, void *d) { return HostCall<DWORD>(s, LVIF_F, 12, d); }
int LVIsFlattenedImage(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 14, d); }
int LVConvertDocToRGB(LVSITE *s, void *d, INT_PTR v) { return HostCall<int>(s, LVIF_F, 15, d, v); }
int LVConvertDocToGray(LVSITE *s, void *d, INT_PTR v) { return HostCall<int>(s, LVIF_F, 16, d, v); }
int LVGetNumberOfLayers(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 17, d); }
// Read as one SIZE, but set as separate width and height in LVSetDocSize.
SIZE LVGetDocSize(LVSITE *s, void *d) { return HostCall<SIZE>(s, LVIF_F, 18, d); }
int LVSetDocSize(LVSITE *s, void *d, int w, int h, INT_PTR v) { return HostCall<int>(s, LVIF_F, 19, d, w, h, v); }
HWND LVDuplicateDocument(LVSITE *s, void *d) { return HostCall<HWND>(s, LVIF_F, 20, d); }
int LVCloseDocument(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 21, d); }
int LVCanResizeLayer(LVSITE *s, void *d, int layer) { return HostCall<int>(s, LVIF_F, 23, d, layer); }
// The four edges travel as separate ints in the order left, top, right, bottom, while
// LVGetLayerRect fills a RECT.
int LVResizeLayerTo(LVSITE *s, void *d, int layer, int l, int t, int r, int b) {
  return HostCall<int>(s, LVIF_F, 24, d, layer, l, t, r, b);
}
int LVGetLayerRect(LVSITE *s, void *d, int layer, RECT *r) { return HostCall<int>(s, LVIF_F, 25, d, layer, r); }
// The offset is returned as a POINT and set as separate x and y; layer is the same index in both
// calls.
POINT LVGetLayerOffset(LVSITE *s, void *d, int layer) { return HostCall<POINT>(s, LVIF_F, 26, d, layer); }
// Image and mask of a layer are separate WAs with separate slots: 27 and 28 read them, 30 and 31
// set them.
WA *LVGetLayerImageWA(LVSITE *s, void *d, int layer) { return HostCall<WA *>(s, LVIF_F, 27, d, layer); }
WA *LVGetLayerMaskWA(LVSITE *s, void *d, int layer) { return HostCall<WA *>(s, LVIF_F, 28, d, layer); }
void LVSetLayerOffset(LVSITE *s, void *d, int layer, int x, int y) { HostCall<void>(s, LVIF_F, 29, d, layer, x, y); }
void LVSetLayerImageWA(LVSITE *s, void *d, int layer, WA *w) { HostCall<void>(s, LVIF_F, 30, d, layer, w); }
void LVSetLayerMaskWA(LVSITE *s, void *d, int layer, WA *w) { HostCall<void>(s, LVIF_F, 31, d, layer, w); }
INT_PTR LVUpdateWindow(LVSITE *s, void *d) { return HostCall<INT_PTR>(s, LVIF_F, 32, d); }
// The edges come before the two INT_PTR values, and layer is last here, although the other layer
// calls take it right after the object.
int LVCreateNewLayer(LVSITE *s, void *d, int l, int t, int r, int b, INT_PTR v1, INT_PTR v2, int layer) {
  return HostCall<int>(s, LVIF_F, 33, d, l, t, r, b, v1, v2, layer);
}
int LVGetLayerPSDFlags(LVSITE *s, void *d, int layer, DWORD *flags) {
  return HostCall<int>(s, LVIF_F, 34, d, layer, flags);
}
int LVGetDocBackground(LVSITE *s, void *d, ULONG_PTR *v) { return HostCall<int>(s, LVIF_F, 35, d, v); }
// Returns a window handle rather than a status, as LVDuplicateDocument does.
HWND LVCropDocument(LVSITE *s, void *d, const RECT *r, int nw, int flat, const char *name) {
  return HostCall<HWND>(s, LVIF_F, 36, d, r, nw, flat, name);
}

// interface I
void LVUpdateSelectBar(LVSITE *s) { HostCall<void>(s, LVIF_I, 8); }
// Both numbers come back through pointers, so a caller can relate the pressure to its maximum.
int LVTablet_GetPressure(LVSITE *s, int *p, int *max) { return HostCall<int>(s, LVIF_I, 9, p, max); }
void LVTablet_EmptyPacketQueue(LVSITE *s) { HostCall<void>(s, LVIF_I, 10); }
// The colour is written to *c and the int is the slot's answer; the setters take the colour by
// value and report nothing.
int LVGetBackgroundColor(LVSITE *s, COLORREF *c) { return HostCall<int>(s, LVIF_I, 11, c); }
int LVGetForegroundColor(LVSITE *s, COLORREF *c) { return HostCall<int>(s, LVIF_I, 12, c); }
void LVSetBackgroundColor(LVSITE *s, COLORREF c) { HostCall<void>(s, LVIF_I, 13, c); }
void LVSetForegroundColor(LVSITE *s, COLORREF c) { HostCall<void>(s, LVIF_I, 14, c); }
INT_PTR LVUpdateDocViewerDialogs(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_I, 15); }

}  // extern "C"

// ---------------------------------------------------------------------------------------
// The selection handler: the tool's description is kept in a block with the site behind
// it; the interface gets a description of the same shape whose callbacks are the host's
// forwarders and whose user data is the block.
namespace {

// Lives on the heap from LVCreateSelHandler until FwdRelease. It holds a copy of the tool's
// description, so the tool's own structure need not outlive the creation call.
struct SelBlock {
  LVSELHANDLERDESC desc;
  LVSITE *site;
};

// Undoes the cast made in LVCreateSelHandler, where the block's address becomes the user value.
SelBlock *Block(LPARAM user) { return reinterpret_cast<SelBlock *>(user); }

// The host passes its interface pointer and the block. The tool's callback gets the site and its
// own user value instead, so it never sees either of them. A callback the tool left null is
// skipped.
void FwdChange(LVHOSTINTERFACE *, SelHandler *h, LPARAM user, FRAGMENT *f, int dragging) {
  SelBlock *b = Block(user);
  if (b && b->desc.change) b->desc.change(b->site, h, b->desc.user, f, dragging);
}
// Without a query callback the answer to the host is 0.
int FwdQuery(LVHOSTINTERFACE *, SelHandler *h, LPARAM user, HWND w) {
  SelBlock *b = Block(user);
  return b && b->desc.query ? b->desc.query(b->site, h, b->desc.user, w) : 0;
}
void FwdFinish(LVHOSTINTERFACE *, SelHandler *h, LPARAM user) {
  SelBlock *b = Block(user);
  if (b && b->desc.finish) b->desc.finish(b->site, h, b->desc.user);
}
// The tool is told first, because its callback and user value are read from the block, and the
// block is deleted after that. This has to be the last callback for a handler: a later one would
// use freed memory. The block goes even if the tool gave no release callback.
void FwdRelease(LVHOSTINTERFACE *, SelHandler *h, LPARAM user) {
  SelBlock *b = Block(user);
  if (!b) return;
  if (b->desc.release) b->desc.release(b->site, h, b->desc.user);
  delete b;
}

}  // namespace

// Returns null for a missing description, for lack of memory, or when the host makes no handler.
// In none of these cases does a block remain.
extern "C" SelHandler *LVCreateSelHandler(LVSITE *s, const LVSELHANDLERDESC *desc) {
  if (!desc) return nullptr;
  // The description is copied whole, including the tool's user value, which the forwarders hand
  // back on each callback.
  SelBlock *b = new (std::nothrow) SelBlock{*desc, s};
  if (!b) return nullptr;
  // Only request goes to the host unchanged. The four callbacks are replaced by the forwarders,
  // and the user value is the block, so the tool's own value stays inside it.
  LVSITESELHANDLERDESC fwd = {desc->request, FwdChange, FwdQuery, FwdFinish, FwdRelease, reinterpret_cast<LPARAM>(b)};
  SelHandler *h = HostCall<SelHandler *>(s, LVIF_C, 0, static_cast<const LVSITESELHANDLERDESC *>(&fwd));
  if (!h) delete b;  // no handler was made, so no release will come
  return h;
}
