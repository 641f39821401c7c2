// Exports that hand a request to a slot of a host interface, and the few that do more.
#include <drawctx.h>

#include <cstring>

#include "hostint.h"

using ZkWA2000::WA;

extern "C" {

// interface A
int LVGetHostName(LVSITE *s, char *b, int n) { return HostCall<int>(s, LVIF_A, 0, b, n); }
HINSTANCE LVGetInstance(LVSITE *s) { return HostCall<HINSTANCE>(s, LVIF_A, 1); }
HWND LVGetMainWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 2); }
HWND LVGetActiveOLEFrameWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 3); }
HWND LVGetClientWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 4); }
HWND LVGetActiveImageWnd(LVSITE *s) { return HostCall<HWND>(s, LVIF_A, 5); }
int LVIsImageWnd(LVSITE *s, HWND w) { return HostCall<int>(s, LVIF_A, 6, w); }
int LVIsBackupCreatingAllowed(LVSITE *s) { return HostCall<int>(s, LVIF_A, 7); }

// interface D
int LVRegisterSBSource(LVSITE *s, int pane, int prio, int key) { return HostCall<int>(s, LVIF_D, 0, pane, prio, key); }
void LVSetSBMessage(LVSITE *s, int src, const char *t) { HostCall<void>(s, LVIF_D, 1, src, t); }
void LVDeleteSBMessage(LVSITE *s, int src, int keep) { HostCall<void>(s, LVIF_D, 2, src, keep); }
int LVUnregisterSBSource(LVSITE *s, int src) { return HostCall<int>(s, LVIF_D, 3, src); }
void LVFlushStatusBarBuffer(LVSITE *s) { HostCall<void>(s, LVIF_D, 4); }

// interface E
HWND LVCreateNewImage(LVSITE *s, WA *wa) {
  return HostCall<HWND>(s, LVIF_E, 0, wa, (const char *)nullptr, INT_PTR(0), INT_PTR(1), INT_PTR(0));
}
HWND LVCreateNewImageEx(LVSITE *s, WA *wa, const char *t, INT_PTR a, INT_PTR b) {
  return HostCall<HWND>(s, LVIF_E, 0, wa, t, a, b, INT_PTR(0));
}
HWND LVCreateNewImageExEx(LVSITE *s, WA *wa, const char *t, INT_PTR a, INT_PTR b, INT_PTR c) {
  return HostCall<HWND>(s, LVIF_E, 0, wa, t, a, b, c);
}
ZK_DRAWCONTEXT *LVGetImageDrawContext(LVSITE *s, HWND w) { return HostCall<ZK_DRAWCONTEXT *>(s, LVIF_E, 4, w); }
int LVUpdateImageWindow(LVSITE *s, HWND w) { return HostCall<int>(s, LVIF_E, 3, w); }
void LVInvalidateFastRgn(LVSITE *s, HWND w, HRGN r) { HostCall<void>(s, LVIF_E, 10, w, r); }
void LVAlignToGridAndGuides(LVSITE *s, HWND w, POINT *p) { HostCall<void>(s, LVIF_E, 15, w, p); }
int LVAlignToGridAndGuidesRect(LVSITE *s, HWND w, const RECT *r, POINT *d, int flag) {
  return HostCall<int>(s, LVIF_E, 16, w, r, d, flag);
}
HWND LVSearchWAImageWnd(LVSITE *s, WA *wa, HWND prev, int dir) { return HostCall<HWND>(s, LVIF_E, 11, wa, prev, dir); }

// interface F
void *LVGetImageObj(LVSITE *s, HWND w) { return HostCall<void *>(s, LVIF_F, 0, w); }
int LVAddRefObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 1, d); }
int LVReleaseObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 2, d); }
WA *LVGetObjWA(LVSITE *s, void *d, int kind) { return HostCall<WA *>(s, LVIF_F, 3, d, kind); }
WA *LVGetObjSrcWA(LVSITE *s, void *d, WA **mask) { return HostCall<WA *>(s, LVIF_F, 4, d, mask); }
void LVSetObjWA(LVSITE *s, void *d, WA *wa, int kind) { HostCall<void>(s, LVIF_F, 5, d, wa, kind); }
int LVSetObjSrcWA(LVSITE *s, void *d, WA *wa, WA *m) { return HostCall<int>(s, LVIF_F, 6, d, wa, m); }
int LVUpdateObjBackup(LVSITE *s, void *d, const char *n) { return HostCall<int>(s, LVIF_F, 7, d, n); }
int LVUndoObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 8, d); }
int LVRedoObj(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 9, d); }
int LVInvalidateObjRect(LVSITE *s, void *d, const LVRECT *r, INT_PTR v, int fast) {
  return HostCall<int>(s, LVIF_F, 10, d, r, v, fast);
}
int LVSetObjDirtyFlag(LVSITE *s, void *d, int f) { return HostCall<int>(s, LVIF_F, 13, d, f); }
int LVGetActiveLayer(LVSITE *s, void *d) { return HostCall<int>(s, LVIF_F, 22, d); }

// interface G
void LVGetErrorBoxRange(LVSITE *s, int *pane, int *prio) { HostCall<void>(s, LVIF_G, 1, pane, prio); }

// interface H
INT_PTR LVGetWinMenuValue1(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 0); }
INT_PTR LVGetWinMenuValue2(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 1); }
INT_PTR LVGetWinMenuValue3(LVSITE *s) { return HostCall<INT_PTR>(s, LVIF_H, 2); }

// interface I
INT_PTR LVOpenProgressIndicator1(LVSITE *s, const char *t) { return HostCall<INT_PTR>(s, LVIF_I, 0, t); }
INT_PTR LVOpenProgressIndicator(LVSITE *s, HMODULE m, WORD id) {
  char text[128] = {};
  if (!m || LoadStringA(m, id, text, sizeof text) <= 0) text[0] = 0;
  return HostCall<INT_PTR>(s, LVIF_I, 0, (const char *)text);
}
int LVProcessAbortProc(LVSITE *s, INT_PTR h, int pos, int total) { return HostCall<int>(s, LVIF_I, 1, h, pos, total); }
void LVCloseProgressIndicator(LVSITE *s, INT_PTR h) { HostCall<void>(s, LVIF_I, 2, h); }
INT_PTR LVUpdateToolBar(LVSITE *s, INT_PTR v) { return HostCall<INT_PTR>(s, LVIF_I, 3, v); }
int LVGetProfileInt(LVSITE *s, const char *sec, const char *key, int def) {
  return HostCall<int>(s, LVIF_I, 4, sec, key, def);
}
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
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  LVSetObjDirtyFlag(s, d, flag);
  return LVReleaseObj(s, d);
}
WA *LVGetImageWA(LVSITE *s, HWND w, int kind) {
  void *d = LVGetImageObj(s, w);
  if (!d) return nullptr;
  WA *wa = LVGetObjWA(s, d, kind);
  LVReleaseObj(s, d);
  return wa;
}
int LVSetImageWA(LVSITE *s, HWND w, WA *wa, int kind) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
  LVSetObjWA(s, d, wa, kind);
  return LVReleaseObj(s, d);
}
int LVUpdateBackup(LVSITE *s, HWND w, const char *name) {
  void *d = LVGetImageObj(s, w);
  if (!d) return 0;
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
int LVGetImageRect(LVSITE *s, HWND w, LVRECT *out) {
  if (!out || !LVIsImageWnd(s, w)) return 0;
  WA *wa = LVGetImageWA(s, w, 0);
  if (!wa) return 0;
  WAINFO i;
  int ok = FillWAInfo(wa, &i);
  if (ok) *out = {0, 0, i.width, i.height};
  wa->Release();
  return ok ? 1 : 0;
}
void LVResetObjSource(LVSITE *s, void *d) { LVSetObjSrcWA(s, d, nullptr, nullptr); }

static int Invalidate(LVSITE *s, HWND w, const RECT *client, INT_PTR value, int fast) {
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w);
  void *d = LVGetImageObj(s, w);
  if (!dc || !d) return 0;
  LVRECT r, *pr = nullptr;
  if (client) {
    POINT tl = {client->left, client->top}, br = {client->right, client->bottom};
    dc->ClientToWA(&tl, 16);
    dc->ClientToWA(&br, 16);
    // the draw context's rows run upward
    RECT ir = {tl.x, br.y, br.x, tl.y};
    RectToLVRect(&r, &ir);
    pr = &r;
  }
  LVInvalidateObjRect(s, d, pr, value, fast);
  LVSetImageDirtyFlag(s, w, 1);
  return LVReleaseObj(s, d);
}
int LVInvalidateImageRect(LVSITE *s, HWND w, const RECT *c, INT_PTR v) { return Invalidate(s, w, c, v, 0); }
int LVInvalidateFastImageRect(LVSITE *s, HWND w, const RECT *c, INT_PTR v) { return Invalidate(s, w, c, v, 1); }

void LVWAToClientRect(LVSITE *s, HWND w, RECT *r, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && r) dc->WAToClientRect(r, rounding);
}
void LVClientToWARect(LVSITE *s, HWND w, RECT *r, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && r) dc->ClientToWARect(r, rounding);
}
void LVWAToClient(LVSITE *s, HWND w, POINT *p, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && p) dc->WAToClient(p, rounding);
}
void LVClientToWA(LVSITE *s, HWND w, POINT *p, int rounding) {
  if (ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, w); dc && p) dc->ClientToWA(p, rounding);
}

int LVSetPreview(...) { return 1; }
void LVDeletePreview(...) {}

}  // extern "C"
