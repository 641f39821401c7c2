// filterhost: the tool module that runs filter plug-ins ("Plug-In &Filters"). It takes the
// active layer and the selection, runs the filter chosen in its pane through the runner and
// writes the filter's output back into the layer under the selection's smooth edge. It also
// exports the catalogue and menu functions a host program uses.
#include <commctrl.h>
#include <fraglib.h>
#include <hostapi.h>
#include <smoothedge.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue.h"
#include "filterhost.h"
#include "runner.h"
#include "writeback.h"

using ZkWA2000::WA;

namespace filterhost {

// DllMain creates and deletes the catalogue together with g_instance, which keeps a plain pointer
// to it. PIProcessBegin returns 512 when either is null.
PluginCatalogue *g_catalogue = nullptr;

namespace {

// RunProgressCallback receives no instance pointer, so PIProcessBegin sets this just before Run
// and clears it right after. While it is null the callback does nothing and returns 0.
FilterToolData *g_running = nullptr;  // the instance data of the active run (progress)

HMODULE Module() { return LvThisModule(); }

// Offsets are stored as 16-bit values, and so is the structure's size in kDesc, so FilterToolData
// has to stay below 64 KB.
#define OFF(f) WORD(offsetof(FilterToolData, f))
const LVPARAMDEF kObj = {LVSP_IMAGEOBJ, 0, LVPT_OBJECT, 1, 0, OFF(image), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0, OFF(selection), 0};
// Shares the selection field with kSel: the fragment that came in is also the slot for the one
// going out. PIGetParameter decides what a reader of the output really gets.
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 28, OFF(selection), 0};
const LVPARAMDEF kQuiet = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(quiet), 0};
const LVPARAMDEF kOutMode = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(outMode), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 2, 1, 4, OFF(edge), 0};
// declared so that the host appends no 4-byte slot before the pointer slots it adds
const LVPARAMDEF kEdgeType = {-14, 0, 1, 1, 0, OFF(edgeType), 0};
// Non-zero makes PIProcessBegin take its input from the given* fields below instead of the active
// layer.
const LVPARAMDEF kGiven = {58, 0, 0, 1, 0, OFF(given), 0};
const LVPARAMDEF kGivenArea = {52, 0, LVPT_RECT, 1, 0, OFF(givenArea), 0};
const LVPARAMDEF kGivenPos = {53, 0, LVPT_POINT, 1, 0, OFF(givenPos), 0};
const LVPARAMDEF kGivenFlags = {59, 0, 2, 1, 0, OFF(givenFlags), 0};
const LVPARAMDEF kGivenImage = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(givenImage), 0};
const LVPARAMDEF kGivenAlpha = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(givenAlpha), 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kObj,  &kSel,      &kOutFrg,    &kQuiet,      &kOutMode,    &kEdge, &kGiven,
                                     &kGivenArea, &kGivenPos, &kGivenFlags, &kGivenImage, &kGivenAlpha, &kEdgeType, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 250, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
constexpr DWORD kCaps = (1u << 8) | (1u << 16) | (1u << 20);
const DWORD kFragment[7] = {0, 0, 0, 65535, 65535, 0, 0};
const DWORD kMethod[7] = {0, 0, 0, 5, 5, 5, 5};
const DWORD kCapsFlags[7] = {0, 0, 0, kCaps, kCaps, kCaps, kCaps};
const LVTOOLDESC kDesc = {0x300, 300, 10000, 200, WORD(sizeof(FilterToolData)), 0x78, kFragment, kMethod, kCapsFlags,
                          kParams, kPanes};

FilterToolData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<FilterToolData *>(LVGetDataAddress(s, t)); }

// The limit counts the terminator, so 32 yields at most 31 characters. A missing string resource
// gives an empty string, because the buffer starts zeroed.
std::string Text(int id, int limit = 260) {
  char buf[520] = {};
  LoadStringA(Module(), UINT(id), buf, std::min(limit, int(sizeof buf)));
  return buf;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

// The right and bottom edges are exclusive: x 10 with width 5 gives x0 10 and x1 15.
Box BoxOf(const LVRECT &r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// Code 0 opens the indicator, 1 reports progress and anything else closes it. Only a report can
// return non-zero, which is the host's abort answer.
int RunProgressCallback(int what, int done, int total) {
  FilterToolData *d = g_running;
  if (!d || d->quiet) return 0;
  switch (what) {
    case 0: d->progress = LVOpenProgressIndicator(d->site, Module(), 5103); return 0;
    case 1: {
      // the host's procedure takes 16-bit values: scale rather than cut
      int64_t dd = std::max(0, done), tt = std::max(0, total);
      while (tt > 32767) dd >>= 1, tt >>= 1;
      // Both values are halved together until the total fits: 50000 of 100000 becomes 12500 of
      // 25000. A count beyond the total is cut to the total.
      return d->progress ? LVProcessAbortProc(d->site, d->progress, int(std::min(dd, tt)), int(tt)) : 0;
    }
    default:
      if (d->progress) LVCloseProgressIndicator(d->site, d->progress);
      // With the handle cleared, a report arriving after the close returns 0 and doesn't reach the
      // host.
      d->progress = 0;
      return 0;
  }
}

// Drops the references held for one run and deletes the store. Everything is nulled, so the
// failure paths of PIProcessBegin can call it and PIEndProcess can call it again.
void ReleaseSources(FilterToolData *d) {
  Release(d->imageWA);
  Release(d->alphaWA);
  Release(d->maskWA);
  delete d->store;
  d->store = nullptr;
}

}  // namespace

void SetDialogButtons(FilterToolData *d);

}  // namespace filterhost

using namespace filterhost;

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_catalogue = new PluginCatalogue();
    g_instance = new PluginInstance();
    g_instance->catalogue = g_catalogue;
  } else if (reason == DLL_PROCESS_DETACH) {
    // The file is written only if set-up took place and something changed. The instance goes
    // before the catalogue because it points to it.
    if (g_catalogue && g_catalogue->IsSetUp() && g_catalogue->Changed()) g_catalogue->Write();
    delete g_instance;
    g_instance = nullptr;
    delete g_catalogue;
    g_catalogue = nullptr;
  }
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

// Kind 10 shows the message whose string id the last run left in errorId, and kind 11 discards it.
// Both clear the id, so an error appears once. Id 1, a run stopped by the user, shows nothing.
LVEXPORT int PIHelp(LVSITE *s, int kind, void *tool) {
  auto *t = static_cast<LVTOOLINSTANCE *>(tool);
  FilterToolData *d = t ? Data(s, t) : nullptr;
  if (kind == 10) {
    if (d && d->errorId != 0 && d->errorId != 1) {
      const std::string text = Text(d->errorId, 128), caption = Text(5000, 32);
      LVErrorMessageBox(s, 0, text.c_str(), caption.c_str(), nullptr, MB_ICONERROR | MB_TASKMODAL);
    }
    if (d) d->errorId = 0;
    return 0;
  }
  if (kind == 11) {
    if (d) d->errorId = 0;
    return 0;
  }
  return LVCallStandardHelp(s, Module(), 20007);
}

LVEXPORT int PIInit(LVSITE *s, LVTOOLINSTANCE *t) {
  FilterToolData *d = Data(s, t);
  if (!d) return 512;
  // -1 means no layer is recorded. PIEndProcess then looks up the active one.
  d->layer = -1;
  d->autoMask = 1;
  d->dialogMode = 1;
  d->site = s;
  d->tool = t;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // the catalogue beside the main program
  char program[MAX_PATH] = {};
  HWND main = LVGetMainWnd(s);
  // Without a main window the handle stays null, and GetModuleFileNameA then names the executable
  // of the current process.
  HMODULE mainModule = main ? reinterpret_cast<HMODULE>(GetWindowLongPtrA(main, GWLP_HINSTANCE)) : nullptr;
  if (!GetModuleFileNameA(mainModule, program, sizeof program)) {
    SetCursor(old);
    return 512;
  }
  std::string dir = program;
  const size_t slash = dir.find_last_of("\\/");
  // The slash is kept: C:\App\host.exe gives C:\App\Plugindb4.dat.
  const std::string catalogue = slash == std::string::npos ? "Plugindb4.dat" : dir.substr(0, slash + 1) + "Plugindb4.dat";
  char setting[MAX_PATH] = {};
  LVGetProfileString(s, "PLUGIN_DIR", "dir", "", setting, sizeof setting);
  std::string folder = setting;
  const bool hasDrive = folder.size() >= 2 && folder[1] == ':';
  // A relative setting is taken from the program's folder: Filters becomes C:\App\Filters\, while
  // D:\Fx and \Fx keep their own root. An empty setting stays empty and gets no slash below.
  if (!folder.empty() && !hasDrive && folder[0] != '/' && folder[0] != '\\') {
    folder = (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + folder;
  }
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // The order is fixed: the catalogue file first, then the filter folder.
  const char *args[2] = {catalogue.c_str(), folder.c_str()};
  const int ok = PIInitPluginSupport(args);
  SetCursor(old);
  return ok ? 0 : 512;
}

LVEXPORT int PITerminate(LVSITE *, LVTOOLINSTANCE *) { return 0; }

LVEXPORT int PIGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int byRef, void *value) {
  if (!value) return 256;
  FilterToolData *d = Data(s, t);
  if (id == LVSP_SMOOTHEDGE) {
    // The smooth edge is reported as 0 whatever d->edge holds.
    int zero = 0;
    return LVCopyParameter(s, value, &zero, 2, 0);
  }
  if (id == LVSP_OUTFRG) {
    if (byRef) return 97;
    // The selection itself is the output area in mode 4 or when it masked the write-back.
    // Otherwise the output is the rectangle PIEndProcess stored in outRect, which is empty until
    // then.
    if (d->outMode == 4 || d->autoMask) return LVCopyParameter(s, value, &d->selection, LVPT_FRAGMENT, 1);
    LVRECT r = {d->outRect.x0, d->outRect.y0, d->outRect.W(), d->outRect.H()};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    const int e = LVCopyParameter(s, value, &f, LVPT_FRAGMENT, 1);
    DeleteFragment(f);
    return e;
  }
  return 96;
}

LVEXPORT int PISetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int byRef, void *value) {
  if (!value) return 256;
  if (byRef) return 97;
  return LVDefSetParameter(s, t, id, 0, value);
}

// Collects the sources, runs the filter with its output going to the tile store, and leaves the
// copying into the layer to PIEndProcess. The two share their state through FilterToolData, with
// resultReady saying whether there is anything to copy.
LVEXPORT int PIProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  FilterToolData *d = Data(s, t);
  COLORREF back = 0, fore = 0;
  LVGetBackgroundColor(s, &back);
  LVGetForegroundColor(s, &fore);
  // Cleared before the first early return, so that PIEndProcess can't take an earlier run's result
  // for this one.
  d->resultReady = d->hasAlpha = d->selInUse = d->maskEdited = 0;
  d->outRect = {};
  d->selMoved = d->secondMoved = 0;
  if (!g_catalogue || !g_instance) return 512;
  void *doc = d->image ? d->image : LVGetImageObj(s, LVGetActiveImageWnd(s));
  if (!d->given) {
    const int layer = doc ? LVGetActiveLayer(s, doc) : -1;
    if (layer < 0) return 103;
    d->layer = layer;
    RECT r = {};
    LVGetLayerRect(s, doc, layer, &r);
    // Top and bottom may come in either order: top 80 and bottom 20 give y0 20 and y1 80.
    d->layerRect = {int(r.left), int(std::min(r.top, r.bottom)), int(r.right), int(std::max(r.top, r.bottom))};
    const SIZE size = LVGetDocSize(s, doc);
    d->docW = size.cx, d->docH = size.cy;
    DWORD flags = 0;
    LVGetLayerPSDFlags(s, doc, layer, &flags);
    d->protectedAlpha = (flags & 1) ? 1 : 0;
    // the mask is filtered while the user edits it: the document's edited work area is then
    // the layer's mask (bit 20 of the flag word marks a layer of a clipping group)
    WA *mask = LVGetLayerMaskWA(s, doc, layer);
    // Fetched only for the comparison and released at once. The mask's own reference moves on into
    // imageWA or alphaWA.
    WA *edited = mask ? LVGetObjWA(s, doc, 0) : nullptr;
    d->maskEdited = mask && edited == mask ? 1 : 0;
    Release(edited);
    if (d->maskEdited) {
      d->imageWA = mask;
      // With the mask itself as the image there is no alpha to write, and this setting also keeps
      // PIEndProcess from enlarging the layer.
      d->protectedAlpha = 1;
    } else {
      d->imageWA = LVGetLayerImageWA(s, doc, layer);
      d->alphaWA = mask;
    }
    if (!d->imageWA) {
      ReleaseSources(d);
      return 103;
    }
  } else {
    d->layer = -1;
    d->protectedAlpha = 1;
    d->docW = d->givenArea.width, d->docH = d->givenArea.height;
    d->imageWA = d->givenImage;
    // The caller keeps its own references. These extra ones let ReleaseSources treat given and
    // fetched work areas alike.
    if (d->imageWA) d->imageWA->AddRef();
    d->alphaWA = d->givenAlpha;
    if (d->alphaWA) d->alphaWA->AddRef();
    d->maskEdited = (d->givenFlags & 0x100000) ? 1 : 0;
    // A given alpha must match the image in size, and can't accompany a mask that is itself the
    // image.
    if (d->docW <= 0 || d->docH <= 0 || !d->imageWA ||
        (d->alphaWA && (d->alphaWA->GetW() != d->imageWA->GetW() || d->alphaWA->GetH() != d->imageWA->GetH())) ||
        (d->alphaWA && d->maskEdited)) {
      ReleaseSources(d);
      return 103;
    }
    d->layerRect = {d->givenPos.x, d->givenPos.y, d->givenPos.x + d->imageWA->GetW(), d->givenPos.y + d->imageWA->GetH()};
  }
  d->hasAlpha = d->alphaWA ? 1 : 0;
  const int type = d->imageWA->GetType();
  int storeType = -1;
  // With alpha only work area types 8 and 16 have a store type; 32 and 64 end with a message.
  // Without alpha all four are accepted.
  if (d->alphaWA) {
    if (type == 8) storeType = 2;
    else if (type == 16) storeType = 6;
    else if (type == 32 || type == 64) {
      // shown once through Help (kind 10), without "Action terminated by user"
      d->errorId = type == 32 ? 20008 : 20009;
      ReleaseSources(d);
      LVPrintError(s, 512, t);
      return 1;
    }
  } else {
    storeType = type == 8 ? 0 : type == 16 ? 4 : type == 32 ? 1 : type == 64 ? 5 : -1;
  }
  if (storeType < 0) {
    ReleaseSources(d);
    return 54;
  }
  try {
    // The store spans the whole document rather than the layer, so filter output can lie outside
    // the layer's present rectangle. Exceptions from the allocation are caught here and don't
    // reach the host.
    d->store = new ImageTileStore(storeType, d->docW, d->docH, 128, 128);
  } catch (...) {
    ReleaseSources(d);
    return 54;
  }
  // the selection, moved into document coordinates
  d->selInUse = 0;
  d->inverted = 0;
  d->region = {0, 0, d->docW, d->docH};
  if (d->selection && GetFragmentType(d->selection) != 7) {
    LVRECT b = {};
    // a move by nothing is left out: moving resets the fragment's smoothed edge
    if ((d->layerRect.x0 || d->layerRect.y0) && GetFragmentBoundRect(d->selection, &b)) {
      // The old origin is kept for PIEndProcess to put back. A selection at (5, 5) in a layer at
      // (100, 40) moves to (105, 45).
      d->selOrigin = {b.x, b.y};
      d->selMoved = 1;
      POINT to = {b.x + d->layerRect.x0, b.y + d->layerRect.y0};
      SetFragmentOriginPoint(d->selection, &to);
    }
    d->inverted = IsFrgInverted(d->selection) ? 1 : 0;
    if (FRAGMENT *smooth = GetSmoothMask(d->selection)) {
      LVRECT mr = {}, fb = {};
      GetMaskRect(smooth, &mr);
      GetFragmentBoundRect(smooth, &fb);
      // When the mask's rectangle differs from the bounding box, it is copied into a mask of
      // exactly that box, so that the first pixel of maskWA belongs to the corner of maskRect.
      if (mr.x != fb.x || mr.y != fb.y || mr.width != fb.width || mr.height != fb.height) {
        if (FRAGMENT *m = CreateEmptyMask(&fb)) {
          PutFragmentToMask(m, smooth, 14);
          d->maskWA = GetMaskWA(m);
          DeleteFragment(m);
        }
      } else {
        d->maskWA = GetMaskWA(smooth);
      }
      DeleteFragment(smooth);
      // If no mask work area was obtained, selInUse stays 0 and the run treats the whole document
      // as its region.
      if (d->maskWA) {
        d->selInUse = 1;
        d->maskRect = BoxOf(fb);
        // An inverted selection also covers what lies outside its box, so the region is the full
        // document while maskRect still places the mask.
        d->region = d->inverted ? Box{0, 0, d->docW, d->docH} : d->maskRect;
      }
    }
  }
  // the second mask fragment
  FRAGMENT *second = nullptr;
  if (LVGetParamDimension(s, t, LVSP_EDGEFRG) > 0) {
    const int e = LVGetParameter(s, t, LVSP_EDGEFRG, 0, &second);
    if (e) {
      ReleaseSources(d);
      return e;
    }
  }
  if (second) {
    LVRECT b = {};
    if ((d->layerRect.x0 || d->layerRect.y0) && GetFragmentBoundRect(second, &b)) {
      d->secondOrigin = {b.x, b.y};
      d->secondMoved = 1;
      POINT to = {b.x + d->layerRect.x0, b.y + d->layerRect.y0};
      SetFragmentOriginPoint(second, &to);
    }
    DeleteFragment(second);
  }
  // Unprotected alpha gives 4, or 5 with a selection; protected alpha gives 6 or 7; no alpha gives
  // 1 or 2. The value 3 doesn't arise here.
  if (d->hasAlpha)
    d->filterCase = int16_t(d->protectedAlpha ? (d->selInUse ? 7 : 6) : (d->selInUse ? 5 : 4));
  else
    d->filterCase = int16_t(d->selInUse ? 2 : 1);
  ULONG_PTR bg = 0;
  LVGetDocBackground(s, doc, &bg);
  d->changed = {};
  const int id = SelectedFilter(d);
  g_instance->SetColours(back, fore);
  // The pointers are passed without extra references, so the instance data must hold the work
  // areas and the store for as long as the run uses them.
  Sources src;
  src.background = reinterpret_cast<const BITMAPINFOHEADER *>(bg);
  src.layer = d->layerRect;
  src.image = d->imageWA;
  src.transparency = d->alphaWA;
  src.store = d->store;
  src.maskRect = d->maskRect;
  src.mask = d->maskWA;
  src.inverted = d->inverted != 0;
  if (!g_instance->BindSources(src)) return 512;
  g_running = d;
  const int r = g_instance->Run(LVGetActiveOLEFrameWnd(s), id, d->dialogMode, d->filterCase, RunProgressCallback);
  g_running = nullptr;
  int result = 512;
  switch (r) {
    case kRunDone:
      // The filter has the last word on whether the selection masks the write-back; PIEndProcess
      // reads this flag.
      d->autoMask = g_instance->rec.autoMask;
      d->dialogMode = g_instance->dialogMode;
      d->changed = g_instance->changed;
      // A filter that gave no transparency leaves nothing to write to alpha, so alpha is protected
      // and the layer won't be enlarged.
      if (!g_instance->rec.outTransparencyMask) d->protectedAlpha = 1;
      d->resultReady = 1;
      result = 0;
      break;
    case kRunStopped:
      // A stop by the user counts as success for the host, but resultReady stays 0 and nothing is
      // written.
      d->errorId = 1;
      d->dialogMode = g_instance->dialogMode;
      result = 0;
      break;
    case kRunFailed: d->errorId = g_instance->textId ? g_instance->textId : 5001; break;
    case kRunNoModule: d->errorId = 5005; break;
    case kRunBadMode: d->errorId = 5010; break;
    case kRunNoMemory: d->errorId = 5007; break;
    default: d->errorId = 5001; break;
  }
  if (r == kRunFailed || r == kRunNoMemory) d->dialogMode = g_instance->dialogMode;
  if (d->paneWindow) SetDialogButtons(d);
  return result;
}

// Writes the result back if there is one, then does the clean-up whatever happened. Errors are
// therefore kept in result instead of returning early, which would skip restoring the selection
// and releasing the sources.
LVEXPORT int PIEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  FilterToolData *d = Data(s, t);
  int result = 0;
  if (d->resultReady && d->store) {
    FRAGMENT *second = nullptr;
    if (LVGetParamDimension(s, t, LVSP_EDGEFRG) > 0) {
      const int e = LVGetParameter(s, t, LVSP_EDGEFRG, 0, &second);
      if (e) result = e;
    }
    void *doc = d->image ? d->image : LVGetImageObj(s, LVGetActiveImageWnd(s));
    int layer = d->layer;
    if (layer == -1) layer = doc ? LVGetActiveLayer(s, doc) : -1;
    if (result == 0 && layer == -1) result = 512;
    if (result == 0 && d->layer == -1) {
      // the given work areas were the run's input; the result goes into the active layer
      WA *target = d->maskEdited ? LVGetLayerMaskWA(s, doc, layer) : LVGetLayerImageWA(s, doc, layer);
      // the layer rectangle stays the given one (position and the given image's size)
      if (!target || target->GetType() != d->imageWA->GetType() || target->GetW() != d->imageWA->GetW() ||
          target->GetH() != d->imageWA->GetH()) {
        Release(target);
        result = 512;
      } else {
        // Swapped only after the comparison above, which needs the given image. From here on the
        // active layer's work area is the target.
        Release(d->imageWA);
        Release(d->alphaWA);
        d->imageWA = target;
      }
    }
    if (result == 0) {
      // Starts from the area the filter changed and is only narrowed from here on, finally to the
      // layer's rectangle.
      Box out = d->changed;
      if (second) {
        LVRECT b = {};
        if (IsFrgInverted(second) || !GetFragmentBoundRect(second, &b)) {
          out = Intersect(out, Box{0, 0, d->docW, d->docH});
        } else {
          // Whole division: a value of 25 widens the box by 2 on each side, so the soft rim isn't
          // cut off.
          const int grow = GetSmoothEdgeVal(second) / 10;
          out = Intersect(out, Box{b.x - grow, b.y - grow, b.x + b.width + grow, b.y + b.height + grow});
        }
      }
      if (d->autoMask && d->selInUse) out = Intersect(out, d->region);
      if (!d->protectedAlpha && !d->given && doc && LVCanResizeLayer(s, doc, layer)) {
        // If the layer spans x 0 to 100 and the output 90 to 130, the layer grows to 0 to 130. If
        // resizing fails, layerRect stays and the output is cut to it below.
        const Box grown = Union(d->layerRect, out);
        if (grown.x0 != d->layerRect.x0 || grown.y0 != d->layerRect.y0 || grown.x1 != d->layerRect.x1 ||
            grown.y1 != d->layerRect.y1) {
          if (LVResizeLayerTo(s, doc, layer, grown.x0, grown.y0, grown.x1, grown.y1)) {
            d->layerRect = grown;
            // the layer's work areas after resizing
            Release(d->imageWA);
            Release(d->alphaWA);
            if (d->maskEdited) {
              d->imageWA = LVGetLayerMaskWA(s, doc, layer);
            } else {
              d->imageWA = LVGetLayerImageWA(s, doc, layer);
              d->alphaWA = LVGetLayerMaskWA(s, doc, layer);
            }
          }
        }
      }
      // Needed even after growing, since protected, given or non-resizable layers keep their size.
      out = Intersect(out, d->layerRect);
      d->outRect = out;
      WriteBackArgs a;
      a.store = d->store;
      a.out = out;
      a.image = d->imageWA;
      a.alpha = d->protectedAlpha ? nullptr : d->alphaWA;
      a.layer = d->layerRect;
      // Null when the selection isn't to mask the result, so the store's pixels are written
      // without it.
      a.selection = d->selInUse && d->autoMask ? d->selection : nullptr;
      a.second = second;
      INT_PTR progress = d->quiet ? 0 : LVOpenProgressIndicator(s, Module(), 20006);
      int done = 0;
      // At least 1, so an empty output never gives the host a total of zero. Without an indicator
      // the step returns false and counts nothing.
      const int total = std::max(1, out.H());
      a.step = [&]() { return progress && LVProcessAbortProc(s, progress, ++done, total) != 0; };
      if (a.image) WriteStoreIntoLayer(a);

      if (progress) LVCloseProgressIndicator(s, progress);
      HWND wnd = LVGetActiveImageWnd(s);
      if (wnd && !out.Empty()) {
        RECT rc = {out.x0, out.y0, out.x1, out.y1};
        LVWAToClientRect(s, wnd, &rc, 64);
        LVInvalidateImageRect(s, wnd, &rc, 0);
      }
    }
    DeleteFragment(second);
  }
  // Done after the write-back, which needs the selection in document coordinates, and also after a
  // run that gave no result.
  if (d->selMoved && d->selection) SetFragmentOriginPoint(d->selection, &d->selOrigin);
  d->selMoved = 0;
  if (d->secondMoved) {
    // The earlier handles were deleted after use, so the fragment is fetched again to put its
    // origin back.
    FRAGMENT *second = nullptr;
    if (LVGetParamDimension(s, t, LVSP_EDGEFRG) > 0 && LVGetParameter(s, t, LVSP_EDGEFRG, 0, &second) == 0 && second) {
      SetFragmentOriginPoint(second, &d->secondOrigin);
      DeleteFragment(second);
    }
    d->secondMoved = 0;
  }
  d->resultReady = 0;
  ReleaseSources(d);
  return result;
}

}  // extern "C"
