// The preview engine: while a tool window is open the active tool's result is shown live in
// the image. A private copy of the tool runs on a worker thread over the part of the active
// layer that the selection covers; the worker only computes into the engine's own work
// areas and posts its completion, and the user-interface thread copies the result into the
// layer and invalidates it. The original pixels are kept to put back.
//
// Each parameter change bumps a serial number; a run remembers the serial it started with,
// so a change that arrives while the worker is busy is never lost: the finished run is
// shown, the preview stays dirty and starts again. The worker runs under a site of its own
// whose error state is private, so its errors never race the user-interface thread's, and
// quiet: they are never shown (a box from the worker would wait for the user-interface
// thread, which may be waiting for the worker).
#include <algorithm>
#include <cstdint>
#include <atomic>
#include <new>
#include <mutex>
#include <thread>

#include "hostint.h"
#include <hostsel.h>

using ZkWA2000::WA;

namespace {

constexpr UINT kMsgStarted = 0x4DE, kMsgProgress = 0x4DF, kMsgApplied = 0x4D8, kMsgPaneNotice = 0x4D9;
constexpr UINT kMsgDone = 0x4EE;  // worker -> user-interface thread, lParam = the engine

struct PreviewEngine {
  LVSITE *site = nullptr;
  HLVHOOK hook = nullptr;
  int valid = 0;
  HWND imageWnd = nullptr, notifyWnd = nullptr, mainWnd = nullptr;
  LVTOOLINSTANCE *active = nullptr, *copy = nullptr;
  FRAGMENT *selMask = nullptr;  // smoothed mask of the selection (one share)
  int selInverted = 0;
  int selChanged = 1;
  int shown = 0, disableCount = 0, hold = 0, applying = 0;
  int computed = 0, dirty = 1;
  int resultShown = 0;  // the output is in the layer now
  LVRECT rect = {};     // previewed rectangle, layer coordinates
  POINT layerOrg = {};
  WA *originals = nullptr, *output = nullptr;
  int imageInvalid = 0;
  int onMask = 0;     // the active layer's mask is the document's main work area
  int animation = 0;  // the active tool previews by animating the display itself
  int animOverride = -1;  // 0x4E3: 0 animation off, 1 on, -1 as the image decides
  // worker
  std::thread worker;
  std::atomic<int> stop{0};
  std::atomic<int> busy{0};
  std::mutex lock;
  int idle = 1;
  unsigned serial = 0;     // parameter changes seen
  unsigned runSerial = 0;  // serial the current or last run started with
  std::atomic<int> runResult{-1};  // -1 none, else the worker's LVToolExecute answer
  int runStopped = 0;
  int rows = 0, totalRows = 0;
  // the worker's own site: shares everything but the error state
  LVSITE workerSite = {};
  SitePrivateData workerPriv = {};
};

PreviewEngine gPv;

void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

bool PvActive() { return gPv.shown && gPv.disableCount == 0 && !gPv.hold; }

void *Doc() { return gPv.imageWnd ? LVGetImageObj(gPv.site, gPv.imageWnd) : nullptr; }

// The pixels being edited: the active layer's image, or its mask while that is edited.
WA *LayerImage(void *doc, int layer) {
  WA *w = nullptr;
  if (layer >= 0) w = gPv.onMask ? LVGetLayerMaskWA(gPv.site, doc, layer) : LVGetLayerImageWA(gPv.site, doc, layer);
  return w ? w : LVGetObjWA(gPv.site, doc, 0);
}

// Whether the document's main work area is the active layer's mask.
bool EditsMask(void *doc, int layer) {
  if (layer < 0) return false;
  WA *main = LVGetObjWA(gPv.site, doc, 0), *mask = LVGetLayerMaskWA(gPv.site, doc, layer);
  bool same = main && main == mask;
  if (main) main->Release();
  if (mask) mask->Release();
  return same;
}

// ---- animation: tools whose module animates the display on a flattened image ----------
typedef int (*StartAnimationFn)(LVSITE *, LVTOOLINSTANCE *, HWND, FRAGMENT *);
typedef int (*EndAnimationFn)(LVSITE *, LVTOOLINSTANCE *, int);

FARPROC ModuleExport(LVTOOLINSTANCE *t, const char *name) {
  if (!t || !gPv.site) return nullptr;
  ToolRecord *rec = DbFind(Db(gPv.site), reinterpret_cast<void *>(uintptr_t(t->toolId)), 1);
  return rec && rec->module ? GetProcAddress(rec->module, name) : nullptr;
}

bool Flattened() {
  void *doc = gPv.imageWnd ? LVGetImageObj(gPv.site, gPv.imageWnd) : nullptr;
  if (!doc) return false;
  bool flat = LVIsFlattenedImage(gPv.site, doc) != 0;
  LVReleaseObj(gPv.site, doc);
  return flat;
}

bool Animates(LVTOOLINSTANCE *t) {
  if (!ModuleExport(t, "StartTunemAnimation") || gPv.animOverride == 0) return false;
  return gPv.animOverride == 1 || Flattened();
}

void EndAnimation(int flag) {
  if (!gPv.animation || !gPv.active) return;
  if (auto end = LvProc<EndAnimationFn>(ModuleExport(gPv.active, "EndTunemAnimation"))) end(gPv.site, gPv.active, flag);
}

void StartAnimation() {
  if (!gPv.imageWnd || !LVIsImageWnd(gPv.site, gPv.imageWnd)) return;
  auto start = LvProc<StartAnimationFn>(ModuleExport(gPv.active, "StartTunemAnimation"));
  if (!start) return;
  FRAGMENT *sel = LVGetImageFrg(gPv.site, gPv.imageWnd, 0, 0);
  start(gPv.site, gPv.active, gPv.imageWnd, sel);
  if (sel) DeleteFragment(sel);
}

bool PreviewSupported(LVTOOLINSTANCE *t) {
  if (!t) return false;
  for (int k = 0; k < 5; k++)
    if (LVGetCapsFlags(gPv.site, t, k) & 0x10000) return false;
  return true;
}

// Whether the copy can run on the current input.
bool RunPossible() {
  if (!gPv.output || !gPv.copy) return false;
  int type = gPv.output->GetType();
  int index = 0;
  while (index < 7 && !(type & (1 << index))) index++;
  if (!(LVGetWAFlags(gPv.site, gPv.copy) & type)) return false;
  DWORD caps = LVGetCapsFlags(gPv.site, gPv.copy, index);
  if (caps & 7) return false;
  if (caps & (0x08 | 0x10 | 0x20)) return false;
  if (!(LVGetMethodFlags(gPv.site, gPv.copy, index) & 2)) return false;
  int ftype = gPv.selMask ? GetFragmentType(gPv.selMask) : 7;
  return (LVGetFragmentFlags(gPv.site, gPv.copy, index) & (1u << ftype)) != 0;
}

// Copies originals or output into the layer over the previewed rectangle.
void PutBack(bool result) {
  WA *from = result ? gPv.output : gPv.originals;
  void *doc = Doc();
  if (!from || !doc) return;
  WA *layer = LayerImage(doc, LVGetActiveLayer(gPv.site, doc));
  if (layer && layer->GetType() == from->GetType()) {
    POINT at{gPv.rect.x, gPv.rect.y}, src = result ? at : POINT{0, 0};
    ZkWA2000::ReadWriteWA::Copy(layer, at, from, src, gPv.rect.width, gPv.rect.height, 12);
    LVRECT r = gPv.rect;
    OffsetLVRect(&r, gPv.layerOrg.x, gPv.layerOrg.y);
    LVInvalidateObjRect(gPv.site, doc, &r, 0, 0);
    gPv.resultShown = result;
  }
  Release(layer);
  LVReleaseObj(gPv.site, doc);
}

int RowCallback(LVSITE *, LVTOOLINSTANCE *) {
  int total = gPv.totalRows, done = ++gPv.rows;
  int step = std::max(1, total / 5);
  if (done % step == 0 && gPv.notifyWnd)
    PostMessageA(gPv.notifyWnd, kMsgProgress, 0, MAKELPARAM(done, total));
  return 0;
}

void WorkerMain() {
  LVSITE *s = &gPv.workerSite;
  if (gPv.notifyWnd) PostMessageA(gPv.notifyWnd, kMsgStarted, 1, MAKELPARAM(0, 100));
  ZkWA2000::ReadWriteWA::Copy(gPv.output, POINT{gPv.rect.x, gPv.rect.y}, gPv.originals, POINT{0, 0}, gPv.rect.width,
                              gPv.rect.height, 12);
  FRAGMENT *frag = nullptr;
  if (gPv.selMask) {
    WA *m = GetMaskWA(gPv.selMask);
    LVRECT mr{};
    GetMaskRect(gPv.selMask, &mr);
    if (m) frag = CreateMaskUsingWA(m, mr.x - gPv.layerOrg.x, mr.y - gPv.layerOrg.y);
    Release(m);
    if (frag) SetFrgInversion(frag, gPv.selInverted);
  } else {
    frag = CreateEmptyFrg(1);
  }
  // The input is a copy of the output as it is now (sharing its pixels), so the tool reads
  // the rows as they were, as a run with an undo step reads the undo copy, never the rows it
  // has written.
  WA *in = NewWACopy(gPv.output);
  int result = LVE_MEMORY;
  if (frag && in) {
    gPv.busy = 1;
    int mode = 1;
    LVSetParameter(s, gPv.copy, LVSP_OUTMODE, 0, &mode);
    LVSetParameterByRef(s, gPv.copy, LVSP_INWA, 0, &in);
    LVSetParameterByRef(s, gPv.copy, LVSP_OUTWA, 0, &gPv.output);
    LVSetParameterByRef(s, gPv.copy, LVSP_INFRG, 0, &frag);
    gPv.busy = 0;
    gPv.totalRows = gPv.output->GetH();
    gPv.rows = 0;
    result = LVToolExecute(s, gPv.copy, 1, 2, reinterpret_cast<volatile int *>(&gPv.stop), RowCallback);
    WA *none = nullptr;
    LVSetParameterByRef(s, gPv.copy, LVSP_INWA, 0, &none);
    LVSetParameterByRef(s, gPv.copy, LVSP_OUTWA, 0, &none);
    FRAGMENT *noFrag = nullptr;
    LVSetParameterByRef(s, gPv.copy, LVSP_INFRG, 0, &noFrag);
  }
  Release(in);
  if (frag) DeleteFragment(frag);
  gPv.runResult = result;
  if (gPv.notifyWnd) PostMessageA(gPv.notifyWnd, kMsgStarted, 0, 0);
  if (gPv.mainWnd) PostMessageA(gPv.mainWnd, kMsgDone, gPv.runSerial, reinterpret_cast<LPARAM>(&gPv));
  std::lock_guard<std::mutex> l(gPv.lock);
  gPv.idle = 1;
}

void JoinWorker() {
  if (gPv.worker.joinable()) gPv.worker.join();
}

// Whether a run is still going on the worker (its completion may not have been taken in yet).
bool WorkerRunning() {
  std::lock_guard<std::mutex> l(gPv.lock);
  return !gPv.idle;
}

// Takes in the worker's finished run on the user-interface thread: shows its result when it
// is whole, and starts again when the parameters changed meanwhile.
void StartRun();
void Collect(bool restart) {
  JoinWorker();
  int r = gPv.runResult.exchange(-1);
  if (r < 0) return;
  bool stopped = gPv.runStopped || gPv.stop;
  if (r == 0 && !stopped) {
    if (PvActive()) PutBack(true);
    if (gPv.runSerial == gPv.serial) gPv.dirty = 0;
  }
  if (r != 0 || stopped) gPv.dirty = 1;
  if (r != 0 && !stopped) {
    // a failed run shows no result of earlier parameters either
    gPv.computed = 0;
    if (gPv.resultShown) PutBack(false);
  }
  if (restart && gPv.dirty && r == 0 && !stopped && PvActive()) StartRun();
}

void StopWorker() {
  if (gPv.worker.joinable()) {
    gPv.stop = 1;
    gPv.runStopped = 1;
    JoinWorker();
  }
  gPv.runResult = -1;
}

void DropAreas() {
  Release(gPv.originals);
  Release(gPv.output);
  gPv.resultShown = 0;
}

bool Prepare() {
  Collect(false);
  gPv.dirty = 1;
  DropAreas();
  void *doc = Doc();
  if (!doc) return false;
  int layer = LVGetActiveLayer(gPv.site, doc);
  bool ok = false;
  gPv.onMask = EditsMask(doc, layer);
  if (PvActive() && gPv.active && layer >= -1 && gPv.animation) {
    gPv.imageInvalid = 0;
    ok = true;
  } else if (PvActive() && gPv.active && layer >= -1) {
    if (gPv.selChanged) {
      if (gPv.selMask) DeleteFragment(gPv.selMask);
      gPv.selMask = nullptr;
      FRAGMENT *sel = LVGetImageFrg(gPv.site, gPv.imageWnd, 0, 0);
      if (sel && GetFragmentType(sel) != FRGT_EMPTY) {
        gPv.selMask = GetSmoothMask(sel);
        gPv.selInverted = IsFrgInverted(sel);
      }
      gPv.selChanged = 0;
    }
    WA *img = LayerImage(doc, layer);
    if (img) {
      gPv.layerOrg = layer >= 0 ? LVGetLayerOffset(gPv.site, doc, layer) : POINT{};
      LVRECT lr{gPv.layerOrg.x, gPv.layerOrg.y, img->GetW(), img->GetH()};
      LVRECT r = lr;
      bool empty = false;
      if (gPv.selMask && !gPv.selInverted) {
        LVRECT b{};
        GetMaskRect(gPv.selMask, &b);
        empty = !IntersectLVRect(&r, &lr, &b) || r.width <= 0 || r.height <= 0;
      }
      if (!empty) {
        OffsetLVRect(&r, -gPv.layerOrg.x, -gPv.layerOrg.y);
        gPv.rect = r;
        PALETTEENTRY pal[256] = {};
        char planes[768] = {};
        int n = std::min(img->GetPaletteSize(), 256);
        if (n > 0) img->GetPaletteEntries(0, WORD(n), pal);
        for (int i = 0; i < n; i++) {
          planes[i] = char(pal[i].peRed);
          planes[256 + i] = char(pal[i].peGreen);
          planes[512 + i] = char(pal[i].peBlue);
        }
        gPv.originals = NewWA(img->GetType(), r.width, r.height, n > 0 ? planes : nullptr);
        gPv.output = NewWACopy(img);
        if (gPv.originals && gPv.output &&
            ZkWA2000::ReadWriteWA::Copy(gPv.originals, POINT{0, 0}, img, POINT{r.x, r.y}, r.width, r.height, 12)) {
          gPv.imageInvalid = 0;
          ok = true;
        } else {
          DropAreas();
        }
      }
      img->Release();
    }
  }
  LVReleaseObj(gPv.site, doc);
  return ok;
}

void StartRun() {
  gPv.computed = gPv.imageWnd && (gPv.animation ? gPv.active != nullptr : gPv.copy && gPv.originals && gPv.output) && PvActive();
  StopWorker();
  if (!gPv.computed) return;
  if (gPv.animation) {
    StartAnimation();
    return;
  }
  gPv.computed = RunPossible();
  if (!gPv.computed) return;
  {
    std::lock_guard<std::mutex> l(gPv.lock);
    if (!gPv.idle) return;
  }
  LVSITE *s = gPv.site;
  if (LVCopyToolParams(s, gPv.copy, gPv.active)) {
    int zero = 0, one = 1, width = 0, mode = 0;
    LVGetGSSmoothEdge(s, &width, &mode);  // the selection tools' smooth-edge mode, 0 without them
    if (ParamListed(s, gPv.copy, LVSP_SMOOTHEDGE)) LVSetParameter(s, gPv.copy, LVSP_SMOOTHEDGE, 0, &zero);
    if (ParamListed(s, gPv.copy, LVSP_OUTFLAGS)) LVSetParameter(s, gPv.copy, LVSP_OUTFLAGS, 0, &mode);
    if (ParamListed(s, gPv.copy, LVSP_NOPROGRESS)) LVSetParameter(s, gPv.copy, LVSP_NOPROGRESS, 0, &one);
    if (ParamListed(s, gPv.copy, -16)) LVSetParameter(s, gPv.copy, -16, 0, &zero);
    // the worker's site: the same interfaces and state, an error state of its own
    ErrorState *own = gPv.workerPriv.errors;
    gPv.workerPriv = *gPv.site->priv;
    gPv.workerPriv.errors = own;
    gPv.workerSite = *gPv.site;
    gPv.workerSite.priv = &gPv.workerPriv;
    if (own) own->site = &gPv.workerSite;
    gPv.mainWnd = LVGetMainWnd(s);
    gPv.stop = 0;
    gPv.runStopped = 0;
    gPv.runSerial = gPv.serial;
    gPv.runResult = -1;
    {
      std::lock_guard<std::mutex> l(gPv.lock);
      gPv.idle = 0;
    }
    try {
      gPv.worker = std::thread(WorkerMain);
    } catch (...) {
      std::lock_guard<std::mutex> l(gPv.lock);
      gPv.idle = 1;
      gPv.computed = 0;
    }
  }
}

void PrepareAndStart() {
  if (Prepare()) StartRun();
}

void DropCopy() {
  StopWorker();
  if (gPv.resultShown) PutBack(false);
  if (gPv.copy) LVDeleteTool(gPv.site, gPv.copy);
  gPv.copy = nullptr;
  if (gPv.active) LVDeleteTool(gPv.site, gPv.active);
  gPv.active = nullptr;
}

// Makes a tool the previewed one (again: a switch between animation and the worker).
void SetTool(LVSITE *s, HWND notify, LVTOOLINSTANCE *tool, int show) {
  StopWorker();
  if (gPv.animation) EndAnimation(ModuleExport(tool, "StartTunemAnimation") && show ? 0 : 1);
  LVTOOLINSTANCE *keep = tool ? LVAddToolRef(s, tool) : nullptr;  // the old tool may be the new
  DropCopy();
  DropAreas();
  gPv.dirty = 1;
  gPv.computed = 0;
  gPv.notifyWnd = notify;
  gPv.shown = show ? 1 : 0;
  if (!gPv.imageWnd) gPv.imageWnd = LVGetActiveImageWnd(s);
  gPv.animation = 0;
  if (keep && Animates(keep)) {
    gPv.active = LVAddToolRef(s, keep);
    gPv.animation = 1;
  } else if (PreviewSupported(keep)) {
    gPv.active = LVAddToolRef(s, keep);
    gPv.copy = LVCreateToolIndirect(s, keep);
    if (!gPv.copy) {
      LVDeleteTool(s, gPv.active);
      gPv.active = nullptr;
    }
  }
  if (keep) LVDeleteTool(s, keep);
  if (PvActive() && (gPv.copy || gPv.animation)) PrepareAndStart();
}

// The same tool again, previewed by animation or by the worker as the image now asks.
void SwitchPreviewKind() {
  if (!gPv.active || Animates(gPv.active) == (gPv.animation != 0)) return;
  SetTool(gPv.site, gPv.notifyWnd, gPv.active, gPv.shown);
}

// Takes a shown result (or the animation) off the image.
void TakeOff(int endFlag) {
  StopWorker();
  if (gPv.animation) EndAnimation(endFlag);
  else if (gPv.resultShown) PutBack(false);
}

void NoticePanes(int disabled) {
  HWND frame = LVGetMainWnd(gPv.site);
  for (HWND c = frame ? GetWindow(frame, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
    SendMessageA(c, kMsgPaneNotice, disabled, 0);
}

int Hook(LVSITE *, MSG *m, DWORD, int *value) {
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) {
    if (value) *value = 0;
    return 1;
  }
  int cls = value ? *value : 0;
  if (cls == 1 && m->message == kMsgDone && m->lParam == reinterpret_cast<LPARAM>(&gPv)) {
    if (unsigned(m->wParam) == gPv.runSerial) Collect(true);
    return 2;
  }
  if (cls == 4 && m->hwnd == gPv.imageWnd) {
    switch (m->message) {
      case 0x4DA:
        if (m->lParam == -1) {
          StopWorker();
        } else if (!m->wParam) {
          TakeOff(1);
          gPv.dirty = 1;
        } else if (!Flattened() && gPv.animation) {
          SwitchPreviewKind();
        } else if (PvActive() && gPv.active) {
          PrepareAndStart();
        }
        break;
      case 0x4E3:
        if (m->wParam == 0 || m->wParam == 1) {
          gPv.animOverride = int(m->wParam);
          SwitchPreviewKind();
        }
        break;
      case 0x4DB:
        if (PvActive()) {
          StopWorker();
          if (gPv.resultShown) PutBack(false);
          DropAreas();
          PrepareAndStart();
        }
        break;
      case 0x4DD:
        if (m->wParam == 0) {
          if (gPv.animation && PvActive()) PrepareAndStart();
          else if (Flattened()) SwitchPreviewKind();
          break;
        }
        if (m->wParam == 4 && m->lParam && IsFrgInverted(reinterpret_cast<FRAGMENT *>(m->lParam)) == gPv.selInverted)
          break;  // 4: only a change of the inversion counts
        if (m->wParam != 4 && m->wParam != 6) break;
        [[fallthrough]];
      case 0x4E0:  // the selection's smoothed edge is ready
        StopWorker();
        if (gPv.resultShown) PutBack(false);
        gPv.selChanged = 1;
        if (PvActive() && gPv.active)
          PrepareAndStart();
        else
          gPv.dirty = 1;
        break;
    }
  }
  // a view tells its own window that it became the current one (wParam 1, lParam the view
  // before) or stopped being it (wParam 0, lParam the next view, which tells its own window
  // next); both 0: no image view is current any more
  if (cls == 4 && m->message == 0x4DC && (m->wParam || !m->lParam)) {
    HWND w = m->wParam ? m->hwnd : nullptr;
    if (w != gPv.imageWnd) {
      TakeOff(gPv.shown);
      gPv.selChanged = 1;
      gPv.dirty = 1;
      gPv.imageWnd = w;
      if (PvActive() && gPv.active) PrepareAndStart();
    }
  }
  if (cls == 2 && m->message == 0x4E8 && m->lParam) {
    auto *block = reinterpret_cast<INT_PTR *>(m->lParam);
    if (reinterpret_cast<LVTOOLINSTANCE *>(block[0]) == gPv.active && gPv.active) {
      if (gPv.computed) StopWorker();
      gPv.dirty = 1;
      gPv.computed = 0;
      DropAreas();
    }
  }
  return 2;
}

}  // namespace

extern "C" {

int LVPreview_Init(LVSITE *s) {
  if (!s || !s->priv || gPv.valid) return gPv.valid && s == gPv.site;
  gPv.site = s;
  LVHOOKDESC d{Hook, 0, 0x1007, g_hostModule};
  gPv.hook = LVSetLVHook(s, &d);
  if (!gPv.hook) return 0;
  gPv.workerPriv.errors = ErrorCreate(&gPv.workerSite);
  if (gPv.workerPriv.errors) gPv.workerPriv.errors->quiet = 1;  // the worker's errors are not shown
  gPv.valid = 1;
  return 1;
}

void LVPreview_Destroy(void) {
  if (!gPv.valid) return;
  StopWorker();
  DropCopy();
  DropAreas();
  if (gPv.selMask) DeleteFragment(gPv.selMask);
  gPv.selMask = nullptr;
  LVRemoveLVHook(gPv.site, gPv.hook);
  ErrorDestroy(gPv.workerPriv.errors);
  gPv.workerPriv = {};
  gPv.hook = nullptr;
  gPv.valid = 0;
  gPv.imageWnd = gPv.notifyWnd = nullptr;
  gPv.shown = gPv.disableCount = gPv.hold = gPv.computed = gPv.animation = 0;
  gPv.animOverride = -1;
  gPv.dirty = gPv.selChanged = 1;
  gPv.site = nullptr;
}

int LVPreview_IsValid(void) { return gPv.valid; }

int LVPreview_Show(LVSITE *, int on) {
  int old = gPv.shown;
  if (!gPv.valid || !on == !old) return old;
  StopWorker();
  gPv.shown = on ? 1 : 0;
  if (on) {
    if (PvActive() && gPv.active) {
      if (gPv.animation || gPv.dirty || !gPv.output)
        PrepareAndStart();
      else
        PutBack(true);
    }
  } else if (gPv.animation) {
    EndAnimation(1);
  } else if (gPv.disableCount == 0 && gPv.resultShown) {
    PutBack(false);
  }
  return old;
}

int LVPreview_Enable(LVSITE *, int on, int notify) {
  if (!gPv.valid) return 0;
  if (!on) {
    if (gPv.disableCount == 0) {
      StopWorker();
      if (gPv.shown && gPv.animation) EndAnimation(1);
      else if (gPv.shown && !gPv.applying && gPv.resultShown) PutBack(false);
      if (notify) NoticePanes(1);
    }
    gPv.disableCount++;
  } else {
    if (gPv.disableCount > 0) gPv.disableCount--;
    if (PvActive() && gPv.active && (!gPv.applying || gPv.animation)) PrepareAndStart();
    if (notify && gPv.disableCount == 0) NoticePanes(0);
  }
  return 1;
}

int LVPreview_IsEnabled(void) { return gPv.disableCount == 0; }

int LVPreview_SetActiveTool(LVSITE *s, HWND notify, LVTOOLINSTANCE *tool, int show) {
  if (!gPv.valid) return 0;
  if (tool != gPv.active) {
    SetTool(s, notify, tool, show);
  } else {
    gPv.notifyWnd = notify;
    gPv.shown = show ? 1 : 0;
  }
  return 1;
}

LVTOOLINSTANCE *LVPreview_GetActiveTool(void) { return gPv.valid ? gPv.active : nullptr; }

int LVPreview_Refresh(LVSITE *, LVTOOLINSTANCE *tool) {
  if (!gPv.valid || !tool || tool != gPv.active) return 0;
  gPv.dirty = 1;
  gPv.serial++;
  if (!PvActive()) return 1;
  if (gPv.animation) {
    PrepareAndStart();
    return 1;
  }
  if (gPv.busy) return 1;  // the finished run sees the new serial and starts again
  StopWorker();
  if (gPv.imageInvalid || !gPv.output) {
    PrepareAndStart();
  } else {
    StartRun();
  }
  return 1;
}

void LVPreview_InvalidateImageData(void) { gPv.imageInvalid = 1; }

int LVPreview_ApplyTool(LVSITE *s) {
  if (!gPv.valid || !PvActive()) return 1;
  if (gPv.animation) {
    if (gPv.notifyWnd) SendMessageA(gPv.notifyWnd, kMsgApplied, 0, 0);
    return 1;
  }
  if (!gPv.computed || !gPv.copy) return 1;
  // A run still going is stopped, not waited for: the caller runs the tool itself, which
  // gives the same pixels under a progress window that Esc cancels, where waiting here would
  // hold the user-interface thread unpainted and deaf for as long as the run takes (minutes
  // for a large window over a large image).
  if (WorkerRunning()) {
    StopWorker();
    gPv.dirty = 1;
    if (gPv.resultShown) PutBack(false);
    return 1;
  }
  Collect(false);
  // a result that is not whole for the current parameters is not kept: the caller runs
  // the tool itself, so the applied pixels always equal a plain run's
  if (gPv.dirty || !gPv.output) {
    if (gPv.resultShown) PutBack(false);
    return 1;
  }
  // The main window hears of the run as of any other, the copy holding the selection a run
  // of the tool is given (in the layer's coordinates; its preview runs' own is gone), so that
  // the script recorder writes the selection before the tool's statement.
  auto announce = [s] {
    FRAGMENT *sel = LVGetImageFrg(s, gPv.imageWnd, 0, 0), *frag = nullptr;
    if (sel && GetFragmentType(sel) != FRGT_EMPTY) {
      frag = CreateFragmentIndirect(sel);
      LVRECT b;
      if (frag && GetFragmentBoundRect(frag, &b)) {
        const POINT at{b.x - gPv.layerOrg.x, b.y - gPv.layerOrg.y};
        SetFragmentOriginPoint(frag, &at);
      }
    } else {
      frag = CreateEmptyFrg(1);
    }
    if (sel) DeleteFragment(sel);
    LVSetParameterByRef(s, gPv.copy, LVSP_INFRG, 0, &frag);
    INT_PTR values[3] = {reinterpret_cast<INT_PTR>(gPv.copy), 1, 2};
    // the result the preview computed is the run: it is over as soon as it is announced
    if (SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTE, 0, reinterpret_cast<LPARAM>(values)) == 0)
      SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTED, 0, reinterpret_cast<LPARAM>(values));
    FRAGMENT *none = nullptr;
    LVSetParameterByRef(s, gPv.copy, LVSP_INFRG, 0, &none);
    if (frag) DeleteFragment(frag);
  };
  if (LVIsBackupCreatingAllowed(s)) {
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    PutBack(false);
    gPv.applying = 1;
    char name[64] = {};
    DisplayName(s, gPv.copy->toolId, gPv.copy, name, sizeof name);
    announce();
    LVUpdateBackup(s, gPv.imageWnd, name);
    gPv.applying = 0;
    PutBack(true);
    SetCursor(old);
  } else {
    announce();
  }
  DropAreas();
  LVSetImageDirtyFlag(s, gPv.imageWnd, 1);
  Prepare();
  if (gPv.notifyWnd) SendMessageA(gPv.notifyWnd, kMsgApplied, 0, 0);
  return 0;
}

// Holding (the selection tools while a new selection is drawn).
void LVPreview_SetHold(int hold) { gPv.hold = hold ? 1 : 0; }
void LVPreview_RefreshAfterHold(LVSITE *) {
  if (!gPv.valid || !PvActive()) return;
  if (!gPv.applying && gPv.resultShown) PutBack(false);
  if (gPv.active && !gPv.applying) PrepareAndStart();
}

// Waits for the running preview and takes its result in (what the completion message
// does); 1 when a result is shown.
int LVPreview_Wait(void) {
  if (!gPv.valid) return 0;
  Collect(true);
  return gPv.resultShown;
}

}  // extern "C"
