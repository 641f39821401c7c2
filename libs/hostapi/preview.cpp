// The preview engine: while a tool window is open the active tool's result is shown live in
// the image. A private copy of the tool runs on a worker thread over the part of the active
// layer that the selection covers; the worker only computes into the engine's own work
// areas and posts its completion, and the user-interface thread copies the result into the
// layer and invalidates it. The original pixels are kept to put back.
//
// Each parameter change bumps a serial number; a run remembers the serial it started with,
// so a change that arrives while the worker is busy is never lost: the finished run is
// shown, the preview stays dirty and starts again. The worker runs under a site of its own
// whose error state is private, so its errors never race the user-interface thread's.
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

PreviewEngine g;

void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

bool Active() { return g.shown && g.disableCount == 0 && !g.hold; }

void *Doc() { return g.imageWnd ? LVGetImageObj(g.site, g.imageWnd) : nullptr; }

// The pixels being edited: the active layer's image, or its mask while that is edited.
WA *LayerImage(void *doc, int layer) {
  WA *w = nullptr;
  if (layer >= 0) w = g.onMask ? LVGetLayerMaskWA(g.site, doc, layer) : LVGetLayerImageWA(g.site, doc, layer);
  return w ? w : LVGetObjWA(g.site, doc, 0);
}

// Whether the document's main work area is the active layer's mask.
bool EditsMask(void *doc, int layer) {
  if (layer < 0) return false;
  WA *main = LVGetObjWA(g.site, doc, 0), *mask = LVGetLayerMaskWA(g.site, doc, layer);
  bool same = main && main == mask;
  if (main) main->Release();
  if (mask) mask->Release();
  return same;
}

// ---- animation: tools whose module animates the display on a flattened image ----------
typedef int (*StartAnimationFn)(LVSITE *, LVTOOLINSTANCE *, HWND, FRAGMENT *);
typedef int (*EndAnimationFn)(LVSITE *, LVTOOLINSTANCE *, int);

FARPROC ModuleExport(LVTOOLINSTANCE *t, const char *name) {
  if (!t || !g.site) return nullptr;
  ToolRecord *rec = DbFind(Db(g.site), reinterpret_cast<void *>(uintptr_t(t->toolId)), 1);
  return rec && rec->module ? GetProcAddress(rec->module, name) : nullptr;
}

bool Flattened() {
  void *doc = g.imageWnd ? LVGetImageObj(g.site, g.imageWnd) : nullptr;
  if (!doc) return false;
  bool flat = LVIsFlattenedImage(g.site, doc) != 0;
  LVReleaseObj(g.site, doc);
  return flat;
}

bool Animates(LVTOOLINSTANCE *t) {
  if (!ModuleExport(t, "StartTunemAnimation") || g.animOverride == 0) return false;
  return g.animOverride == 1 || Flattened();
}

void EndAnimation(int flag) {
  if (!g.animation || !g.active) return;
  if (auto end = LvProc<EndAnimationFn>(ModuleExport(g.active, "EndTunemAnimation"))) end(g.site, g.active, flag);
}

void StartAnimation() {
  if (!g.imageWnd || !LVIsImageWnd(g.site, g.imageWnd)) return;
  auto start = LvProc<StartAnimationFn>(ModuleExport(g.active, "StartTunemAnimation"));
  if (!start) return;
  FRAGMENT *sel = LVGetImageFrg(g.site, g.imageWnd, 0, 0);
  start(g.site, g.active, g.imageWnd, sel);
  if (sel) DeleteFragment(sel);
}

bool PreviewSupported(LVTOOLINSTANCE *t) {
  if (!t) return false;
  for (int k = 0; k < 5; k++)
    if (LVGetCapsFlags(g.site, t, k) & 0x10000) return false;
  return true;
}

// Whether the copy can run on the current input.
bool RunPossible() {
  if (!g.output || !g.copy) return false;
  int type = g.output->GetType();
  int index = 0;
  while (index < 7 && !(type & (1 << index))) index++;
  if (!(LVGetWAFlags(g.site, g.copy) & type)) return false;
  DWORD caps = LVGetCapsFlags(g.site, g.copy, index);
  if (caps & 7) return false;
  if (caps & (0x08 | 0x10 | 0x20)) return false;
  if (!(LVGetMethodFlags(g.site, g.copy, index) & 2)) return false;
  int ftype = g.selMask ? GetFragmentType(g.selMask) : 7;
  return (LVGetFragmentFlags(g.site, g.copy, index) & (1u << ftype)) != 0;
}

// Copies originals or output into the layer over the previewed rectangle.
void PutBack(bool result) {
  WA *from = result ? g.output : g.originals;
  void *doc = Doc();
  if (!from || !doc) return;
  WA *layer = LayerImage(doc, LVGetActiveLayer(g.site, doc));
  if (layer && layer->GetType() == from->GetType()) {
    POINT at{g.rect.x, g.rect.y}, src = result ? at : POINT{0, 0};
    ZkWA2000::ReadWriteWA::Copy(layer, at, from, src, g.rect.width, g.rect.height, 12);
    LVRECT r = g.rect;
    OffsetLVRect(&r, g.layerOrg.x, g.layerOrg.y);
    LVInvalidateObjRect(g.site, doc, &r, 0, 0);
    g.resultShown = result;
  }
  Release(layer);
  LVReleaseObj(g.site, doc);
}

int RowCallback(LVSITE *, LVTOOLINSTANCE *) {
  int total = g.totalRows, done = ++g.rows;
  int step = std::max(1, total / 5);
  if (done % step == 0 && g.notifyWnd)
    PostMessageA(g.notifyWnd, kMsgProgress, 0, MAKELPARAM(done, total));
  return 0;
}

void WorkerMain() {
  LVSITE *s = &g.workerSite;
  if (g.notifyWnd) PostMessageA(g.notifyWnd, kMsgStarted, 1, MAKELPARAM(0, 100));
  ZkWA2000::ReadWriteWA::Copy(g.output, POINT{g.rect.x, g.rect.y}, g.originals, POINT{0, 0}, g.rect.width,
                              g.rect.height, 12);
  FRAGMENT *frag = nullptr;
  if (g.selMask) {
    WA *m = GetMaskWA(g.selMask);
    LVRECT mr{};
    GetMaskRect(g.selMask, &mr);
    if (m) frag = CreateMaskUsingWA(m, mr.x - g.layerOrg.x, mr.y - g.layerOrg.y);
    Release(m);
    if (frag) SetFrgInversion(frag, g.selInverted);
  } else {
    frag = CreateEmptyFrg(1);
  }
  // The input is a copy of the output as it is now (sharing its pixels), so the tool reads
  // the rows as they were, as a run with an undo step reads the undo copy, never the rows it
  // has written.
  WA *in = NewWACopy(g.output);
  int result = LVE_MEMORY;
  if (frag && in) {
    g.busy = 1;
    int mode = 1;
    LVSetParameter(s, g.copy, LVSP_OUTMODE, 0, &mode);
    LVSetParameterByRef(s, g.copy, LVSP_INWA, 0, &in);
    LVSetParameterByRef(s, g.copy, LVSP_OUTWA, 0, &g.output);
    LVSetParameterByRef(s, g.copy, LVSP_INFRG, 0, &frag);
    g.busy = 0;
    g.totalRows = g.output->GetH();
    g.rows = 0;
    result = LVToolExecute(s, g.copy, 1, 2, reinterpret_cast<volatile int *>(&g.stop), RowCallback);
    WA *none = nullptr;
    LVSetParameterByRef(s, g.copy, LVSP_INWA, 0, &none);
    LVSetParameterByRef(s, g.copy, LVSP_OUTWA, 0, &none);
    FRAGMENT *noFrag = nullptr;
    LVSetParameterByRef(s, g.copy, LVSP_INFRG, 0, &noFrag);
  }
  Release(in);
  if (frag) DeleteFragment(frag);
  g.runResult = result;
  if (g.notifyWnd) PostMessageA(g.notifyWnd, kMsgStarted, 0, 0);
  if (g.mainWnd) PostMessageA(g.mainWnd, kMsgDone, g.runSerial, reinterpret_cast<LPARAM>(&g));
  std::lock_guard<std::mutex> l(g.lock);
  g.idle = 1;
}

void JoinWorker() {
  if (g.worker.joinable()) g.worker.join();
}

// Takes in the worker's finished run on the user-interface thread: shows its result when it
// is whole, and starts again when the parameters changed meanwhile.
void StartRun();
void Collect(bool restart) {
  JoinWorker();
  int r = g.runResult.exchange(-1);
  if (r < 0) return;
  bool stopped = g.runStopped || g.stop;
  if (r == 0 && !stopped) {
    if (Active()) PutBack(true);
    if (g.runSerial == g.serial) g.dirty = 0;
  }
  if (r != 0 || stopped) g.dirty = 1;
  if (r != 0 && !stopped) {
    // a failed run shows no result of earlier parameters either
    g.computed = 0;
    if (g.resultShown) PutBack(false);
  }
  if (restart && g.dirty && r == 0 && !stopped && Active()) StartRun();
}

void StopWorker() {
  if (g.worker.joinable()) {
    g.stop = 1;
    g.runStopped = 1;
    JoinWorker();
  }
  g.runResult = -1;
}

void DropAreas() {
  Release(g.originals);
  Release(g.output);
  g.resultShown = 0;
}

bool Prepare() {
  Collect(false);
  g.dirty = 1;
  DropAreas();
  void *doc = Doc();
  if (!doc) return false;
  int layer = LVGetActiveLayer(g.site, doc);
  bool ok = false;
  g.onMask = EditsMask(doc, layer);
  if (Active() && g.active && layer >= -1 && g.animation) {
    g.imageInvalid = 0;
    ok = true;
  } else if (Active() && g.active && layer >= -1) {
    if (g.selChanged) {
      if (g.selMask) DeleteFragment(g.selMask);
      g.selMask = nullptr;
      FRAGMENT *sel = LVGetImageFrg(g.site, g.imageWnd, 0, 0);
      if (sel && GetFragmentType(sel) != FRGT_EMPTY) {
        g.selMask = GetSmoothMask(sel);
        g.selInverted = IsFrgInverted(sel);
      }
      g.selChanged = 0;
    }
    WA *img = LayerImage(doc, layer);
    if (img) {
      g.layerOrg = layer >= 0 ? LVGetLayerOffset(g.site, doc, layer) : POINT{};
      LVRECT lr{g.layerOrg.x, g.layerOrg.y, img->GetW(), img->GetH()};
      LVRECT r = lr;
      bool empty = false;
      if (g.selMask && !g.selInverted) {
        LVRECT b{};
        GetMaskRect(g.selMask, &b);
        empty = !IntersectLVRect(&r, &lr, &b) || r.width <= 0 || r.height <= 0;
      }
      if (!empty) {
        OffsetLVRect(&r, -g.layerOrg.x, -g.layerOrg.y);
        g.rect = r;
        PALETTEENTRY pal[256] = {};
        char planes[768] = {};
        int n = std::min(img->GetPaletteSize(), 256);
        if (n > 0) img->GetPaletteEntries(0, WORD(n), pal);
        for (int i = 0; i < n; i++) {
          planes[i] = char(pal[i].peRed);
          planes[256 + i] = char(pal[i].peGreen);
          planes[512 + i] = char(pal[i].peBlue);
        }
        g.originals = NewWA(img->GetType(), r.width, r.height, n > 0 ? planes : nullptr);
        g.output = NewWACopy(img);
        if (g.originals && g.output &&
            ZkWA2000::ReadWriteWA::Copy(g.originals, POINT{0, 0}, img, POINT{r.x, r.y}, r.width, r.height, 12)) {
          g.imageInvalid = 0;
          ok = true;
        } else {
          DropAreas();
        }
      }
      img->Release();
    }
  }
  LVReleaseObj(g.site, doc);
  return ok;
}

void StartRun() {
  g.computed = g.imageWnd && (g.animation ? g.active != nullptr : g.copy && g.originals && g.output) && Active();
  StopWorker();
  if (!g.computed) return;
  if (g.animation) {
    StartAnimation();
    return;
  }
  g.computed = RunPossible();
  if (!g.computed) return;
  {
    std::lock_guard<std::mutex> l(g.lock);
    if (!g.idle) return;
  }
  LVSITE *s = g.site;
  if (LVCopyToolParams(s, g.copy, g.active)) {
    int zero = 0, one = 1, width = 0, mode = 0;
    LVGetGSSmoothEdge(s, &width, &mode);  // the selection tools' smooth-edge mode, 0 without them
    if (ParamListed(s, g.copy, LVSP_SMOOTHEDGE)) LVSetParameter(s, g.copy, LVSP_SMOOTHEDGE, 0, &zero);
    if (ParamListed(s, g.copy, LVSP_OUTFLAGS)) LVSetParameter(s, g.copy, LVSP_OUTFLAGS, 0, &mode);
    if (ParamListed(s, g.copy, LVSP_NOPROGRESS)) LVSetParameter(s, g.copy, LVSP_NOPROGRESS, 0, &one);
    if (ParamListed(s, g.copy, -16)) LVSetParameter(s, g.copy, -16, 0, &zero);
    // the worker's site: the same interfaces and state, an error state of its own
    ErrorState *own = g.workerPriv.errors;
    g.workerPriv = *g.site->priv;
    g.workerPriv.errors = own;
    g.workerSite = *g.site;
    g.workerSite.priv = &g.workerPriv;
    if (own) own->site = &g.workerSite;
    g.mainWnd = LVGetMainWnd(s);
    g.stop = 0;
    g.runStopped = 0;
    g.runSerial = g.serial;
    g.runResult = -1;
    {
      std::lock_guard<std::mutex> l(g.lock);
      g.idle = 0;
    }
    try {
      g.worker = std::thread(WorkerMain);
    } catch (...) {
      std::lock_guard<std::mutex> l(g.lock);
      g.idle = 1;
      g.computed = 0;
    }
  }
}

void PrepareAndStart() {
  if (Prepare()) StartRun();
}

void DropCopy() {
  StopWorker();
  if (g.resultShown) PutBack(false);
  if (g.copy) LVDeleteTool(g.site, g.copy);
  g.copy = nullptr;
  if (g.active) LVDeleteTool(g.site, g.active);
  g.active = nullptr;
}

// Makes a tool the previewed one (again: a switch between animation and the worker).
void SetTool(LVSITE *s, HWND notify, LVTOOLINSTANCE *tool, int show) {
  StopWorker();
  if (g.animation) EndAnimation(ModuleExport(tool, "StartTunemAnimation") && show ? 0 : 1);
  LVTOOLINSTANCE *keep = tool ? LVAddToolRef(s, tool) : nullptr;  // the old tool may be the new
  DropCopy();
  DropAreas();
  g.dirty = 1;
  g.computed = 0;
  g.notifyWnd = notify;
  g.shown = show ? 1 : 0;
  if (!g.imageWnd) g.imageWnd = LVGetActiveImageWnd(s);
  g.animation = 0;
  if (keep && Animates(keep)) {
    g.active = LVAddToolRef(s, keep);
    g.animation = 1;
  } else if (PreviewSupported(keep)) {
    g.active = LVAddToolRef(s, keep);
    g.copy = LVCreateToolIndirect(s, keep);
    if (!g.copy) {
      LVDeleteTool(s, g.active);
      g.active = nullptr;
    }
  }
  if (keep) LVDeleteTool(s, keep);
  if (Active() && (g.copy || g.animation)) PrepareAndStart();
}

// The same tool again, previewed by animation or by the worker as the image now asks.
void SwitchPreviewKind() {
  if (!g.active || Animates(g.active) == (g.animation != 0)) return;
  SetTool(g.site, g.notifyWnd, g.active, g.shown);
}

// Takes a shown result (or the animation) off the image.
void TakeOff(int endFlag) {
  StopWorker();
  if (g.animation) EndAnimation(endFlag);
  else if (g.resultShown) PutBack(false);
}

void NoticePanes(int disabled) {
  HWND frame = LVGetMainWnd(g.site);
  for (HWND c = frame ? GetWindow(frame, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT))
    SendMessageA(c, kMsgPaneNotice, disabled, 0);
}

int Hook(LVSITE *, MSG *m, DWORD, int *value) {
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) {
    if (value) *value = 0;
    return 1;
  }
  int cls = value ? *value : 0;
  if (cls == 1 && m->message == kMsgDone && m->lParam == reinterpret_cast<LPARAM>(&g)) {
    if (unsigned(m->wParam) == g.runSerial) Collect(true);
    return 2;
  }
  if (cls == 4 && m->hwnd == g.imageWnd) {
    switch (m->message) {
      case 0x4DA:
        if (m->lParam == -1) {
          StopWorker();
        } else if (!m->wParam) {
          TakeOff(1);
          g.dirty = 1;
        } else if (!Flattened() && g.animation) {
          SwitchPreviewKind();
        } else if (Active() && g.active) {
          PrepareAndStart();
        }
        break;
      case 0x4E3:
        if (m->wParam == 0 || m->wParam == 1) {
          g.animOverride = int(m->wParam);
          SwitchPreviewKind();
        }
        break;
      case 0x4DB:
        if (Active()) {
          StopWorker();
          if (g.resultShown) PutBack(false);
          DropAreas();
          PrepareAndStart();
        }
        break;
      case 0x4DD:
        if (m->wParam == 0) {
          if (g.animation && Active()) PrepareAndStart();
          else if (Flattened()) SwitchPreviewKind();
          break;
        }
        if (m->wParam == 4 && m->lParam && IsFrgInverted(reinterpret_cast<FRAGMENT *>(m->lParam)) == g.selInverted)
          break;  // 4: only a change of the inversion counts
        if (m->wParam != 4 && m->wParam != 6) break;
        [[fallthrough]];
      case 0x4E0:  // the selection's smoothed edge is ready
        StopWorker();
        if (g.resultShown) PutBack(false);
        g.selChanged = 1;
        if (Active() && g.active)
          PrepareAndStart();
        else
          g.dirty = 1;
        break;
    }
  }
  if (cls == 4 && m->message == 0x4DC) {
    HWND w = reinterpret_cast<HWND>(m->wParam);
    if (w != g.imageWnd) {
      TakeOff(g.shown);
      g.selChanged = 1;
      g.dirty = 1;
      g.imageWnd = w;
      if (Active() && g.active) PrepareAndStart();
    }
  }
  if (cls == 2 && m->message == 0x4E8 && m->lParam) {
    auto *block = reinterpret_cast<INT_PTR *>(m->lParam);
    if (reinterpret_cast<LVTOOLINSTANCE *>(block[0]) == g.active && g.active) {
      if (g.computed) StopWorker();
      g.dirty = 1;
      g.computed = 0;
      DropAreas();
    }
  }
  return 2;
}

}  // namespace

extern "C" {

int LVPreview_Init(LVSITE *s) {
  if (!s || !s->priv || g.valid) return g.valid && s == g.site;
  g.site = s;
  LVHOOKDESC d{Hook, 0, 0x1007, g_hostModule};
  g.hook = LVSetLVHook(s, &d);
  if (!g.hook) return 0;
  g.workerPriv.errors = ErrorCreate(&g.workerSite);
  g.valid = 1;
  return 1;
}

void LVPreview_Destroy(void) {
  if (!g.valid) return;
  StopWorker();
  DropCopy();
  DropAreas();
  if (g.selMask) DeleteFragment(g.selMask);
  g.selMask = nullptr;
  LVRemoveLVHook(g.site, g.hook);
  ErrorDestroy(g.workerPriv.errors);
  g.workerPriv = {};
  g.hook = nullptr;
  g.valid = 0;
  g.imageWnd = g.notifyWnd = nullptr;
  g.shown = g.disableCount = g.hold = g.computed = g.animation = 0;
  g.animOverride = -1;
  g.dirty = g.selChanged = 1;
  g.site = nullptr;
}

int LVPreview_IsValid(void) { return g.valid; }

int LVPreview_Show(LVSITE *, int on) {
  int old = g.shown;
  if (!g.valid || !on == !old) return old;
  StopWorker();
  g.shown = on ? 1 : 0;
  if (on) {
    if (Active() && g.active) {
      if (g.animation || g.dirty || !g.output)
        PrepareAndStart();
      else
        PutBack(true);
    }
  } else if (g.animation) {
    EndAnimation(1);
  } else if (g.disableCount == 0 && g.resultShown) {
    PutBack(false);
  }
  return old;
}

int LVPreview_Enable(LVSITE *, int on, int notify) {
  if (!g.valid) return 0;
  if (!on) {
    if (g.disableCount == 0) {
      StopWorker();
      if (g.shown && g.animation) EndAnimation(1);
      else if (g.shown && !g.applying && g.resultShown) PutBack(false);
      if (notify) NoticePanes(1);
    }
    g.disableCount++;
  } else {
    if (g.disableCount > 0) g.disableCount--;
    if (Active() && g.active && (!g.applying || g.animation)) PrepareAndStart();
    if (notify && g.disableCount == 0) NoticePanes(0);
  }
  return 1;
}

int LVPreview_IsEnabled(void) { return g.disableCount == 0; }

int LVPreview_SetActiveTool(LVSITE *s, HWND notify, LVTOOLINSTANCE *tool, int show) {
  if (!g.valid) return 0;
  if (tool != g.active) {
    SetTool(s, notify, tool, show);
  } else {
    g.notifyWnd = notify;
    g.shown = show ? 1 : 0;
  }
  return 1;
}

int LVPreview_Refresh(LVSITE *, LVTOOLINSTANCE *tool) {
  if (!g.valid || !tool || tool != g.active) return 0;
  g.dirty = 1;
  g.serial++;
  if (!Active()) return 1;
  if (g.animation) {
    PrepareAndStart();
    return 1;
  }
  if (g.busy) return 1;  // the finished run sees the new serial and starts again
  StopWorker();
  if (g.imageInvalid || !g.output) {
    PrepareAndStart();
  } else {
    StartRun();
  }
  return 1;
}

void LVPreview_InvalidateImageData(void) { g.imageInvalid = 1; }

int LVPreview_ApplyTool(LVSITE *s) {
  if (!g.valid || !Active()) return 1;
  if (g.animation) {
    if (g.notifyWnd) SendMessageA(g.notifyWnd, kMsgApplied, 0, 0);
    return 1;
  }
  if (!g.computed || !g.copy) return 1;
  Collect(false);
  // a result that is not whole for the current parameters is not kept: the caller runs
  // the tool itself, so the applied pixels always equal a plain run's
  if (g.dirty || !g.output) {
    if (g.resultShown) PutBack(false);
    return 1;
  }
  if (LVIsBackupCreatingAllowed(s)) {
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    PutBack(false);
    g.applying = 1;
    char name[64] = {};
    DisplayName(s, g.copy->toolId, g.copy, name, sizeof name);
    INT_PTR values[3] = {reinterpret_cast<INT_PTR>(g.copy), 1, 2};
    SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTE, 0, reinterpret_cast<LPARAM>(values));
    LVUpdateBackup(s, g.imageWnd, name);
    g.applying = 0;
    PutBack(true);
    SetCursor(old);
  } else {
    INT_PTR values[3] = {reinterpret_cast<INT_PTR>(g.copy), 1, 2};
    SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTE, 0, reinterpret_cast<LPARAM>(values));
  }
  DropAreas();
  LVSetImageDirtyFlag(s, g.imageWnd, 1);
  Prepare();
  if (g.notifyWnd) SendMessageA(g.notifyWnd, kMsgApplied, 0, 0);
  return 0;
}

// Holding (the selection tools while a new selection is drawn).
void LVPreview_SetHold(int hold) { g.hold = hold ? 1 : 0; }
void LVPreview_RefreshAfterHold(LVSITE *) {
  if (!g.valid || !Active()) return;
  if (!g.applying && g.resultShown) PutBack(false);
  if (g.active && !g.applying) PrepareAndStart();
}

// Waits for the running preview and takes its result in (what the completion message
// does); 1 when a result is shown.
int LVPreview_Wait(void) {
  if (!g.valid) return 0;
  Collect(true);
  return g.resultShown;
}

}  // extern "C"
