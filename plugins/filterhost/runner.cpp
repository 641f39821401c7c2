// The filter runner, its callback suites and its pixel transfer.
#include "runner.h"

#include <win/commdlg.h>
#include <rastercore.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "psworkarea.h"

namespace filterhost {

// The suite callbacks are plain functions with no context argument, so they reach the runner
// through this pointer. Those that read it check for null first and fall back to a fixed answer.
PluginInstance *g_instance = nullptr;
bool g_colourDialogOpen = false;

namespace {

// the largest transfer buffer or buffer-suite block served
constexpr size_t kMaxBlock = size_t(1) << 30;

// An inverted rectangle counts as empty too, so code past this check can subtract the edges and
// get positive sizes. An all-zero rectangle is empty, which is how a filter ends the loop in Run.
bool EmptyRect(const PIRect &r) { return r.top >= r.bottom || r.left >= r.right; }
bool SameRect(const PIRect &a, const PIRect &b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The buffer starts zeroed, so a string that cannot be loaded comes back empty. The limit is
// capped at the buffer's 260 bytes.
std::string Text(int id, int limit = 128) {
  char buf[260] = {};
  LoadStringA(LvThisModule(), UINT(id), buf, std::min(limit, int(sizeof buf)));
  return buf;
}

// ---- the suites ------------------------------------------------------------------------

int16_t AbortProc() { return g_instance ? int16_t(g_instance->aborted ? 1 : 0) : 1; }

void ProgressProc(int32_t done, int32_t total) {
  if (g_instance) g_instance->Progress(done, total);
}

void HostProc(int16_t, intptr_t *) {}

// Holds every live buffer-suite block, so that lock and free can tell the blocks handed out here
// from other pointers.
std::set<void *> &Buffers() {
  static std::set<void *> buffers;
  return buffers;
}

PIOSErr BufferAllocate(int32_t size, PIBufferID *id) {
  if (!id) return piParamErr;
  *id = nullptr;
  // Twice the requested size is allocated, so the limit applies to the doubled value: a request of
  // 536870912 bytes still passes and one byte more is refused. The largest int32_t doubled still
  // fits a 32-bit size_t. The extra byte in the calloc below gives a request of zero bytes a real
  // block.
  if (size < 0 || size_t(size) * 2 > kMaxBlock) return piMemFullErr;
  void *p = calloc(size_t(size) * 2 + 1, 1);
  if (!p) return piMemFullErr;
  Buffers().insert(p);
  *id = p;
  return piNoErr;
}
// The id is the block's own address, so locking only checks that it is still registered; a freed
// or foreign id gives null. Nothing moves, hence the empty unlock.
void *BufferLock(PIBufferID id, uint8_t) { return Buffers().count(id) ? id : nullptr; }
void BufferUnlock(PIBufferID) {}
// Erasing comes first and decides whether to free: a second free of the same id finds nothing in
// the set and does nothing.
void BufferFree(PIBufferID id) {
  if (Buffers().erase(id)) free(id);
}
// The result is a signed 32-bit count, so larger amounts of free memory are reported as INT32_MAX
// instead of wrapping to a negative number.
int32_t BufferSpace() {
  MEMORYSTATUS ms = {};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  return int32_t(std::min<uint64_t>(ms.dwAvailPhys, INT32_MAX));
}

// A PIHandle seen by the filter and the intptr_t used by the runner are the same value under two
// types. Run depends on this when it passes parameters_ through rec.parameters and reads it back.
PIHandle HandleNew(int32_t size) { return reinterpret_cast<PIHandle>(NewPluginHandle(size)); }
void HandleDispose(PIHandle h) { DisposePluginHandle(reinterpret_cast<intptr_t>(h)); }
int32_t HandleGetSize(PIHandle h) { return PluginHandleSize(reinterpret_cast<intptr_t>(h)); }
PIOSErr HandleSetSize(PIHandle h, int32_t size) { return SetPluginHandleSize(reinterpret_cast<intptr_t>(h), size); }
void *HandleLock(PIHandle h, uint8_t) { return PluginHandleData(reinterpret_cast<intptr_t>(h)); }
void HandleUnlock(PIHandle) {}
void HandleRecover(int32_t) {}

PIOSErr Interpolate(void *, void *, void *, void *, int16_t) { return 0; }

// Numeric answers go through `put`, which tolerates a null `simple`. The PIHandle argument is
// unnamed because no key here returns a handle.
PIOSErr GetProperty(PIType signature, PIType key, int32_t, intptr_t *simple, PIHandle *) {
  if (signature != PI_FOURCC('8', 'B', 'I', 'M')) return piParamErr;
  auto put = [&](intptr_t v) {
    if (simple) *simple = v;
    return PIOSErr(0);
  };
  switch (key) {
    case PI_FOURCC('b', 'n', 'd', 'H'):
    case PI_FOURCC('b', 'n', 'd', 'V'): return put(655370);
    case PI_FOURCC('c', 'l', 'p', 'a'):
    case PI_FOURCC('t', 'g', 'p', 'a'):
    case PI_FOURCC('w', 'k', 'p', 'a'): return put(-1);
    case PI_FOURCC('g', 'r', 'm', 'j'):
    case PI_FOURCC('r', 'o', 'r', 'H'):
    case PI_FOURCC('r', 'o', 'r', 'V'): return put(1048592);
    case PI_FOURCC('g', 'r', 'm', 'n'): return put(1);
    case PI_FOURCC('i', 'n', 't', 'p'): return put(g_instance ? g_instance->interpolation : 1);
    case PI_FOURCC('m', 'o', 'd', 'e'): return put(g_instance ? g_instance->rec.imageMode : 0);
    case PI_FOURCC('n', 'u', 'c', 'h'):
      return put(g_instance && g_instance->Src().store ? g_instance->Src().store->Channels() : 0);
    case PI_FOURCC('n', 'u', 'p', 'a'):
    case PI_FOURCC('c', 'p', 'y', 'r'):
    case PI_FOURCC('r', 'u', 'l', 'r'):
    case PI_FOURCC('w', 't', 'c', 'h'): return put(0);
    // These keys are accepted but carry no value: the call succeeds and leaves both outputs as the
    // caller had them.
    case PI_FOURCC('U', 'R', 'L', ' '):
    case PI_FOURCC('c', 'a', 'p', 't'):
    case PI_FOURCC('h', 'g', 'a', 'm'):
    case PI_FOURCC('i', 'c', 'l', 'r'):
    case PI_FOURCC('n', 'm', 'c', 'h'):
    case PI_FOURCC('n', 'm', 'p', 'a'):
    case PI_FOURCC('p', 'a', 't', 'h'):
    case PI_FOURCC('s', 's', 't', 'r'):
    case PI_FOURCC('t', 'i', 't', 'l'): return 0;
    default: return piParamErr;
  }
}

// The listed keys are accepted and their value is dropped, so a later GetProperty still gives its
// own fixed answer. Other keys are refused.
PIOSErr SetProperty(PIType, PIType key, int32_t, intptr_t, PIHandle) {
  switch (key) {
    case PI_FOURCC('U', 'R', 'L', ' '):
    case PI_FOURCC('b', 'n', 'd', 'H'):
    case PI_FOURCC('b', 'n', 'd', 'V'):
    case PI_FOURCC('c', 'a', 'p', 't'):
    case PI_FOURCC('c', 'p', 'y', 'r'):
    case PI_FOURCC('g', 'r', 'm', 'j'):
    case PI_FOURCC('g', 'r', 'm', 'n'):
    case PI_FOURCC('r', 'o', 'r', 'H'):
    case PI_FOURCC('r', 'o', 'r', 'V'):
    case PI_FOURCC('w', 't', 'c', 'h'): return 0;
    default: return piParamErr;
  }
}

// Selector 0 asks the user for a colour, 3 returns the current foreground or background colour,
// and 1 and 2 succeed without touching the structure.
PIOSErr ColourServices(PIColorServicesInfo *info) {
  if (!info) return piParamErr;
  PluginInstance *pi = g_instance;
  switch (info->selector) {
    case 0: {
      // A nested request succeeds at once and leaves the colour components unchanged.
      if (g_colourDialogOpen) return 0;
      const uint8_t *c = pi ? pi->rec.backColor : nullptr;
      COLORREF start = c ? RGB(c[0], c[1], c[2]) : 0;
      COLORREF custom[16] = {};
      CHOOSECOLORA cc = {};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = pi ? reinterpret_cast<HWND>(pi->rec.platformData ? static_cast<PIPlatformData *>(pi->rec.platformData)->hwnd : 0) : nullptr;
      cc.rgbResult = start;
      cc.lpCustColors = custom;
      cc.Flags = CC_RGBINIT;
      // the flag stays set while the dialog is open, so a filter cannot open a second one
      g_colourDialogOpen = true;
      // A cancelled dialog is not reported as an error; the starting colour, which is the record's
      // background colour, is returned as if it had been chosen.
      const COLORREF chosen = ChooseColorA(&cc) ? cc.rgbResult : start;
      g_colourDialogOpen = false;
      // Result space 4 receives one component, the red byte; every other space receives red, green
      // and blue.
      if (info->resultSpace == 4) {
        info->colorComponents[0] = int16_t(GetRValue(chosen));
      } else {
        info->colorComponents[0] = int16_t(GetRValue(chosen));
        info->colorComponents[1] = int16_t(GetGValue(chosen));
        info->colorComponents[2] = int16_t(GetBValue(chosen));
      }
      return 0;
    }
    case 3: {
      if (!pi) return 0;
      // Id 0 selects the foreground colour and any other id the background. Result spaces other
      // than 0 and 4 leave the components unchanged.
      const uint8_t *c = info->selectorParameter.specialColorID == 0 ? pi->rec.foreColor : pi->rec.backColor;
      if (info->resultSpace == 0) {
        for (int k = 0; k < 3; ++k) info->colorComponents[k] = c[k];
      } else if (info->resultSpace == 4) {
        info->colorComponents[0] = c[0];
      }
      return 0;
    }
    case 1:
    case 2: return 0;
    default: return piParamErr;
  }
}

// Converts the requested part of the filter's pixel map to a 24-bit bitmap and draws it at the
// given position. Input it cannot draw is ignored and still returns 0, so a filter's preview never
// receives an error from here.
PIOSErr DisplayPixels(const PIPixelMap *map, const PIVRect *src, int32_t dstRow, int32_t dstCol, void *dc) {
  if (!map || !src || !map->baseAddr) return 0;
  const int mode = map->imageMode;
  if (mode != 1 && mode != 3 && mode != 10 && mode != 11) return 0;
  // The edges are subtracted in 64 bits so that extreme coordinates cannot overflow, and the 32767
  // limit on each side bounds the bitmap allocated below.
  const int64_t w = int64_t(src->right) - src->left, h = int64_t(src->bottom) - src->top;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return 0;
  const bool wide = mode == 10 || mode == 11, colour = mode == 3 || mode == 11;
  // Bitmap rows must start on a 4-byte boundary. A width of 5 needs 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> bits(stride * size_t(h));
  const uint8_t *base = static_cast<const uint8_t *>(map->baseAddr);
  const int hi = wide ? 1 : 0;  // the more significant byte of a 16-bit sample
  const PIPixelMask *mask = map->version >= 1 && map->masks && map->masks->maskData && map->masks->maskDescription == 0
                                ? map->masks : nullptr;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const int64_t r = src->top + y, c = src->left + x;
      // Row and column are the absolute coordinates of `src`, not offsets within it: a `src->top`
      // of 10 starts ten rows past baseAddr. The same coordinates index the mask.
      const uint8_t *p = base + r * map->rowBytes + c * map->colBytes + hi;
      uint8_t rgb[3];
      for (int k = 0; k < 3; ++k) rgb[k] = colour ? p[k * map->planeBytes] : p[0];
      if (mask) {
        const uint8_t m = static_cast<const uint8_t *>(mask->maskData)[r * mask->rowBytes + c * mask->colBytes];
        // Blends the sample over white by the mask value: 255 keeps it and 0 gives white. A sample
        // of 100 under mask 128 becomes (12800 + 32385) / 255 = 177.
        for (int k = 0; k < 3; ++k) rgb[k] = uint8_t((rgb[k] * m + 255 * (255 - m)) / 255);
      }
      uint8_t *d = &bits[size_t(y) * stride + size_t(x) * 3];
      // Windows bitmaps store blue first, so the colours are reversed here.
      d[0] = rgb[2], d[1] = rgb[1], d[2] = rgb[0];
    }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = LONG(w);
  // A negative height marks the bitmap as top-down, matching the loop above, which writes the top
  // row first.
  bi.bmiHeader.biHeight = -LONG(h);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  SetDIBitsToDevice(static_cast<HDC>(dc), dstCol, dstRow, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits.data(), &bi,
                    DIB_RGB_COLORS);
  return 0;
}

PIOSErr AdvanceStateProc() { return g_instance ? g_instance->AdvanceState() : PIOSErr(piMemFullErr); }

}  // namespace

// ---- the instance ----------------------------------------------------------------------

PluginInstance::PluginInstance() { about_.platformData = &platform_; }

PluginInstance::~PluginInstance() { FreeBuffers(); }

// Fills the fields that stay the same from run to run. SetUpRecord does not set them, so this must
// be called before Run. The record keeps pointers to this object's own members, so the object must
// not be copied or moved afterwards.
int PluginInstance::SetConstantFields() {
  bufferProcs_ = {2, 5, BufferAllocate, BufferLock, BufferUnlock, BufferFree, BufferSpace};
  handleProcs_ = {1, 7, HandleNew, HandleDispose, HandleGetSize, HandleSetSize, HandleLock, HandleUnlock, HandleRecover};
  imageProcs_ = {1, 2, Interpolate, Interpolate};
  propertyProcs_ = {1, 2, GetProperty, SetProperty};
  descriptor_ = {0, 2, 2, nullptr, nullptr, nullptr};
  rec.abortProc = AbortProc;
  rec.progressProc = ProgressProc;
  rec.hostSig = PI_FOURCC('L', 'V', 'E', 'X');
  rec.hostProc = HostProc;
  rec.platformData = &platform_;
  rec.bufferProcs = &bufferProcs_;
  rec.displayPixels = DisplayPixels;
  rec.handleProcs = &handleProcs_;
  rec.advanceState = AdvanceStateProc;
  rec.getPropertyObsolete = GetProperty;
  rec.samplingSupport = 1;
  rec.colorServices = ColourServices;
  rec.imageServicesProcs = &imageProcs_;
  rec.propertyProcs = &propertyProcs_;
  rec.descriptorParameters = &descriptor_;
  rec.errorString = errorString_;
  return 1;
}

// Checks the sources and keeps them only when all checks pass; after a failure the earlier sources
// stay bound. The pointers are borrowed: nothing here frees them, and they must remain valid
// through the run.
bool PluginInstance::BindSources(const Sources &s) {
  aborted = false;
  textId = 0;
  if (!s.image || !s.store) return false;
  if (s.store->Type() < 0 || s.store->Type() > 7) return false;
  // ServeInput uses one row and column for both the image and its transparency, so the two must
  // have the same size, with one byte per transparency sample.
  if (s.transparency && (s.transparency->GetType() != 8 || s.transparency->GetW() != s.image->GetW() ||
                         s.transparency->GetH() != s.image->GetH()))
    return false;
  if (s.mask && s.mask->GetType() != 8) return false;
  src_ = s;
  return true;
}

void PluginInstance::SetColours(COLORREF b, COLORREF f) {
  background_[0] = GetRValue(b), background_[1] = GetGValue(b), background_[2] = GetBValue(b);
  foreground_[0] = GetRValue(f), foreground_[1] = GetGValue(f), foreground_[2] = GetBValue(f);
}

// Host rectangles count rows down from the top, while boxes count up from the bottom. With a
// height of 100, top 10 and bottom 30 become y0 = 70 and y1 = 90.
Box PluginInstance::HostBox(const PIRect &r) const {
  const int h = src_.store ? src_.store->Height() : 0;
  return {r.left, h - r.bottom, r.right, h - r.top};
}

// Makes the buffer exactly `size` bytes, reusing the block when the size is unchanged. If realloc
// fails, the old block and its recorded size stay in place, so FreeBuffers can still release it.
// Zero and oversized requests fail.
bool PluginInstance::Alloc(Buffer &b, size_t size, bool whollyWritten) {
  if (size == 0 || size > kMaxBlock) return false;
  if (size != b.size) {
    void *p = realloc(b.data, size);
    if (!p) return false;
    b.data = static_cast<uint8_t *>(p);
    b.size = size;
  }
  // zero after every (re)allocation, also one that moved, unless every byte is written next
  if (!whollyWritten) memset(b.data, 0, size);
  return true;
}

// Each buffer is reset after freeing, because this runs at the end of Run and again in the
// destructor.
void PluginInstance::FreeBuffers() {
  for (Buffer *b : {&inBuf_, &outBuf_, &maskBuf_}) {
    free(b->data);
    *b = Buffer();
  }
}

// Builds the per-run part of the record from the bound sources, the catalogue entry and the
// requested case. Any mismatch returns a refusal code before the filter has been called. Run must
// have filled entry_ and owner_ first.
int PluginInstance::SetUpRecord(int filterCase) {
  ImageTileStore *store = src_.store;
  const int waType = src_.image->GetType();
  uint16_t need = 0;
  // Maps the image's work-area type to the mode bit the filter must declare. An unlisted type
  // leaves `need` at 0 and is refused below.
  switch (waType) {
    case 8: need = kModeGray; break;
    case 16: need = kModeRGB; break;
    case 32: need = kModeGray16; break;
    case 64: need = kModeRGB48; break;
    default: break;
  }
  if (!need || !(entry_.modes & need)) return kRunBadMode;
  // Forgets the previous run's requests. Otherwise a repeated rectangle would look already served
  // although its buffer was freed when that run ended.
  in_ = out_ = mask_ = Request();
  platform_.hwnd = reinterpret_cast<intptr_t>(owner_);
  progressOpen_ = false;

  // a filter that declares no case information runs flat images and protected layers
  uint8_t info[28];
  memcpy(info, entry_.caseInfo, 28);
  if (std::all_of(info, info + 28, [](uint8_t b) { return b == 0; }))
    for (int c : {1, 2, 6, 7}) info[(c - 1) * 4] = 1, info[(c - 1) * 4 + 1] = 1;
  if (filterCase < 1 || filterCase > 7) return kRunBadCase;
  // Each case has four bytes, starting with case 1, so case 6 begins at offset 20. The case is
  // usable as declared only when its first two bytes are both non-zero.
  const uint8_t *g = info + (filterCase - 1) * 4;
  if (g[0] == 0 || g[1] == 0) {
    // When editing transparency is not supported, the run falls back to the matching case that
    // leaves it alone: 4 becomes 6, and 5, which has a mask, becomes 7.
    if (filterCase == 4) filterCase = 6;
    else if (filterCase == 5) filterCase = 7;
    else return kRunBadCase;
  }
  rec.filterCase = int16_t(filterCase);
  rec.background = {background_[0], background_[1], background_[2]};
  rec.foreground = {foreground_[0], foreground_[1], foreground_[2]};
  // A gray image has one plane, so the colours are reduced to the average of their components: 30,
  // 60 and 90 give 60.
  if (waType == 8) {
    rec.background = {uint16_t((background_[0] + background_[1] + background_[2]) / 3), 0, 0};
    rec.foreground = {uint16_t((foreground_[0] + foreground_[1] + foreground_[2]) / 3), 0, 0};
  }
  // The flags are gathered over all seven cases, so a bit set for one case affects a run under any
  // other.
  bool writesOutside = false, noCopy = false;
  for (int c = 0; c < 7; ++c) {
    if (info[c * 4 + 2] & 8) writesOutside = true;
    if (info[c * 4 + 2] & 1) noCopy = true;
  }
  rec.autoMask = writesOutside ? 0 : 1;
  // Sizes and rectangle edges in the record are 16-bit signed, so larger images are refused before
  // the casts below could truncate them.
  if (store->Width() > 32767 || store->Height() > 32767) return kRunBadCase;
  const int H = store->Height(), W = store->Width();
  rec.imageSize = {int16_t(H), int16_t(W)};
  rec.wholeSize = rec.imageSize;
  rec.imageHRes = rec.imageVRes = 0;
  rec.floatCoord = {0, 0};
  MEMORYSTATUS ms = {};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  rec.maxSpace = int32_t(std::min<uint64_t>(ms.dwAvailVirtual, INT32_MAX));
  const int t = store->Type();
  // Bits of the store type: 4 means three colour planes, 2 a transparency plane, 1 16-bit samples.
  // Type 5 is therefore RGB48 and type 0 is 8-bit gray.
  rec.imageMode = int16_t((t & 4) ? ((t & 1) ? piModeRGB48 : piModeRGB) : ((t & 1) ? piModeGray16 : piModeGray));
  const bool hasMask = filterCase == 2 || filterCase == 5 || filterCase == 7;
  rec.haveMask = hasMask ? 1 : 0;
  if (hasMask && !src_.mask) return kRunBadCase;
  // The filter rectangle shrinks to the mask's bounds only when the host does the masking and the
  // mask is not inverted; an inverted mask also selects everything outside its box. With H = 100,
  // a mask from y 20 to 50 becomes top 50, bottom 80.
  if (rec.autoMask && hasMask && !src_.inverted) {
    const Box m = Intersect(src_.maskRect, store->Bounds());
    rec.filterRect = {int16_t(H - m.y1), int16_t(m.x0), int16_t(H - m.y0), int16_t(m.x1)};
    if (m.Empty()) rec.filterRect = {};
  } else {
    rec.filterRect = {0, 0, int16_t(H), int16_t(W)};
  }
  rec.parameters = nullptr;
  rec.bufferSpace = 0;
  rec.inRect = rec.outRect = rec.maskRect = {};
  rec.inLoPlane = rec.inHiPlane = rec.outLoPlane = rec.outHiPlane = 0;
  rec.inData = rec.outData = rec.maskData = nullptr;
  rec.inRowBytes = rec.outRowBytes = rec.maskRowBytes = 0;
  rec.isFloating = 0;
  for (int k = 0; k < 3; ++k) {
    rec.backColor[k] = uint8_t((&rec.background.red)[k]);
    rec.foreColor[k] = uint8_t((&rec.foreground.red)[k]);
  }
  rec.backColor[3] = rec.foreColor[3] = 0;
  rec.dummyPlaneValue = 0;
  rec.wantsAbsolute = 0;
  rec.inputRate = rec.maskRate = 0;
  const PITile tile = {int16_t(store->TileHeight()), int16_t(store->TileWidth()), {0, 0}};
  rec.inTile = rec.absTile = rec.outTile = rec.maskTile = tile;
  errorString_[0] = 0;
  rec.depth = (t & 1) ? 16 : 8;
  rec.inColumnBytes = rec.inPlaneBytes = rec.outColumnBytes = rec.outPlaneBytes = 0;

  const int u = (t & 4) ? 3 : 1;
  const bool storeAlpha = (t & 2) != 0;
  rec.inLayerPlanes = rec.inTransparencyMask = rec.inNonLayerPlanes = 0;
  rec.outLayerPlanes = rec.outTransparencyMask = rec.outNonLayerPlanes = 0;
  // The source layout must match the case. Cases 1 and 2 allow no transparency at all. Cases 4 and
  // 5 need it in both source and store and process it as an extra plane, so RGB has 4 planes. The
  // remaining cases need it as input only and write just the colour planes.
  switch (filterCase) {
    case 1:
    case 2:
      if (src_.transparency || storeAlpha) return kRunBadCase;
      rec.planes = int16_t(u), rec.inNonLayerPlanes = int16_t(u), rec.outNonLayerPlanes = int16_t(u);
      break;
    case 4:
    case 5:
      if (!src_.transparency || !storeAlpha) return kRunBadCase;
      rec.planes = int16_t(u + 1);
      rec.inLayerPlanes = int16_t(u), rec.inTransparencyMask = 1;
      rec.outLayerPlanes = int16_t(u), rec.outTransparencyMask = 1;
      break;
    default:
      if (!src_.transparency) return kRunBadCase;
      rec.planes = int16_t(u);
      rec.inLayerPlanes = int16_t(u), rec.inTransparencyMask = 1;
      rec.outNonLayerPlanes = int16_t(u);
      break;
  }
  if (store->Channels() < rec.planes) return kRunBadCase;
  // Copies the source into the store first, so that output buffers start with its pixels and areas
  // the filter leaves alone keep them. A filter that declares the no-copy bit skips this.
  if (!noCopy) {
    store->CopyImage(src_.image, src_.layer.x0, src_.layer.y0);
    if (filterCase == 4 || filterCase == 5) store->CopyTransparency(src_.transparency, src_.layer.x0, src_.layer.y0);
  }
  return kRunDone;
}

// The filter gets the address of data_ and may replace its value. A reported error string is shown
// at once, while the text is still what this call left.
int PluginInstance::Call(int selector) {
  int16_t result = 0;
  entryProc_(int16_t(selector), &rec, &data_, &result);
  if (result == piErrReportString) ShowErrorString();
  return result;
}

void PluginInstance::ShowErrorString() {
  if (!owner_ || errorString_[0] == 0) return;
  // The first byte is the length and the text follows without a terminator, so at most 255
  // characters are taken.
  const std::string text(reinterpret_cast<const char *>(errorString_ + 1), errorString_[0]);
  const std::string format = Text(20004), caption = Text(20005);
  std::string shown(format.size() + text.size() + 1, '\0');
  const size_t at = format.find("%s");
  // The text is spliced in rather than used with a printf-style call, so percent signs in the
  // filter's message appear as they are. A format without "%s" is shown alone.
  shown = at == std::string::npos ? format : format.substr(0, at) + text + format.substr(at + 2);
  MessageBoxA(owner_, shown.c_str(), caption.c_str(), MB_OK);
}

// Turns a selector's result into a RunResult and, for failures, sets textId. Positive results and
// user cancellation count as a stop and leave textId unchanged.
int PluginInstance::Outcome(int result) {
  if (result == 0) return kRunDone;
  if (result > 0 || result == piUserCanceled) return kRunStopped;
  switch (result) {
    case piErrReportString: textId = 5001; break;
    case piErrPlugInHostInsufficient: textId = 5012; break;
    case piFilterBadMode: textId = 5010; break;
    case piFilterBadParameters: textId = 5011; break;
    case piMemFullErr:
    case piNilHandleErr:
    case piMemWZErr: textId = 5007; break;
    case piEofErr: textId = 5009; break;
    case piIoErr: textId = 5006; break;
    case piDskFulErr: textId = 5008; break;
    case piWritErr: textId = 5004; break;
    case piReadErr: textId = 5003; break;
    default: textId = 5001; break;
  }
  return kRunFailed;
}

// The first report only opens the progress display; its own numbers are not passed on. A stop
// request sets `aborted`, which the filter learns when it next calls AbortProc.
void PluginInstance::Progress(int32_t done, int32_t total) {
  if (!progress_) return;
  if (!progressOpen_) {
    progressOpen_ = true;
    progress_(0, 0, 100);
    return;
  }
  if (progress_(1, done, total)) aborted = true;
}

bool PluginInstance::ServeInput() {
  const PIRect &r = rec.inRect;
  const int lo = rec.inLoPlane, hi = rec.inHiPlane;
  // An unchanged request keeps the buffer already served. Rectangle, planes and rate must all
  // match, because each of them changes the buffer's contents.
  if (SameRect(r, in_.rect) && lo == in_.lo && hi == in_.hi && rec.inputRate == in_.rate) return true;
  in_ = {r, lo, hi, rec.inputRate, true};
  const int planes = hi - lo + 1;
  if (EmptyRect(r) || planes <= 0 || lo < 0) {
    rec.inData = nullptr, rec.inRowBytes = 0;
    return true;
  }
  const int bytes = src_.store->SampleBytes();
  const size_t w = size_t(r.right - r.left), h = size_t(r.bottom - r.top);
  const size_t rowBytes = w * size_t(planes) * size_t(bytes);
  // The rate is 16.16 fixed point and only its whole part is used: 0x00020000 gives 2, while 0 is
  // raised to 1.
  const int64_t rate = std::clamp<int64_t>(rec.inputRate >> 16, 1, 32767);
  const int H = src_.store->Height();
  const bool colour = (src_.store->Type() & 4) != 0;
  const int u = colour ? 3 : 1;
  // the common request below writes every byte of a rectangle inside the layer
  const Box hbIn = HostBox(r), layerBox = Intersect(hbIn, src_.layer);
  const bool wholeIn = rate == 1 && bytes == 1 && lo == 0 && planes == u && src_.image && layerBox.x0 == hbIn.x0 &&
                       layerBox.y0 == hbIn.y0 && layerBox.x1 == hbIn.x1 && layerBox.y1 == hbIn.y1;
  if (rowBytes > INT32_MAX || !Alloc(inBuf_, rowBytes * h, wholeIn)) return false;
  rec.inData = inBuf_.data, rec.inRowBytes = int32_t(rowBytes);
  // the routine with transparency serves plane u from the transparency work area
  const bool alphaPlane = bytes == 1 && (rec.filterCase == 4 || rec.filterCase == 5 || (src_.store->Type() & 2));
  const Box layer = src_.layer;
  WAPIX *img = plugsupport::NewWAPIX(src_.image, 0);
  WAPIX *alpha = alphaPlane && src_.transparency ? plugsupport::NewWAPIX(src_.transparency, 0) : nullptr;
  for (size_t by = 0; by < h; ++by) {
    // Scales the requested row by the rate and flips it to bottom-up order. With H = 100, top 10,
    // by 5 and rate 2, this is 99 - 30 = 69. Rows outside the layer are skipped and keep the zeros
    // from Alloc.
    const int64_t hostRow = int64_t(H) - 1 - (int64_t(r.top) + int64_t(by)) * rate;
    if (hostRow < layer.y0 || hostRow >= layer.y1) continue;
    const int waRow = int(hostRow - layer.y0);
    const BYTE *row = img ? plugsupport::GetWAPIXRow(waRow, img) : nullptr;
    const BYTE *arow = alpha ? plugsupport::GetWAPIXRow(waRow, alpha) : nullptr;
    uint8_t *dst = inBuf_.data + by * rowBytes;
    if (!row && wholeIn) memset(dst, 0, rowBytes);  // a row that cannot be read is not left stale
    // the common request: every colour plane of 8-bit samples at full rate
    if (rate == 1 && bytes == 1 && lo == 0 && planes == u && row) {
      const int64_t c0 = std::max<int64_t>(r.left, layer.x0), c1 = std::min<int64_t>(int64_t(r.left) + int64_t(w), layer.x1);
      for (int64_t col = c0; col < c1; ++col) {
        const BYTE *sp = row + size_t(col - layer.x0) * size_t(u);
        uint8_t *d = dst + size_t(col - r.left) * size_t(u);
        if (colour) {
          d[0] = sp[2], d[1] = sp[1], d[2] = sp[0];
        } else {
          d[0] = sp[0];
        }
      }
      continue;
    }
    for (size_t bx = 0; bx < w; ++bx) {
      const int64_t col = (int64_t(r.left) + int64_t(bx)) * rate;
      if (col < layer.x0 || col >= layer.x1) continue;
      const size_t c = size_t(col - layer.x0);
      for (int k = 0; k < planes; ++k) {
        const int p = lo + k;
        // Samples are interleaved by pixel: with 3 planes of 2 bytes, plane 1 of pixel 2 starts at
        // (6 + 1) * 2 = 14.
        uint8_t *d = dst + (bx * size_t(planes) + size_t(k)) * size_t(bytes);
        // Planes below `u` are colour and plane `u` is transparency; higher planes stay zero.
        if (p < u) {
          if (!row) continue;
          const int s = colour ? 2 - p : 0;  // work areas hold blue, green, red
          const BYTE *sp = row + (c * size_t(u) + size_t(s)) * size_t(bytes);
          d[0] = sp[0];
          if (bytes == 2) d[1] = sp[1];
        } else if (p == u && arow) {
          d[0] = arow[c];
        }
      }
    }
  }
  plugsupport::DeleteWAPIX(img);
  if (alpha) plugsupport::DeleteWAPIX(alpha);
  rec.inColumnBytes = rec.inPlaneBytes = bytes;
  return true;
}

// Prepares the output buffer with what the store already holds, so pixels the filter does not
// touch are written back unchanged. Repeating the same request keeps the buffer as the filter left
// it.
bool PluginInstance::ServeOutput() {
  const PIRect &r = rec.outRect;
  const int lo = rec.outLoPlane, hi = rec.outHiPlane;
  if (SameRect(r, out_.rect) && lo == out_.lo && hi == out_.hi) return true;
  out_ = {r, lo, hi, 0, true};
  const int planes = hi - lo + 1;
  if (EmptyRect(r) || planes <= 0 || lo < 0) {
    rec.outData = nullptr, rec.outRowBytes = 0;
    // Clearing the recorded rectangle stops WriteBack from writing the old buffer when the
    // rectangle is valid but its plane range is not.
    out_.rect = {};
    return true;
  }
  const int bytes = src_.store->SampleBytes();
  const size_t w = size_t(r.right - r.left), h = size_t(r.bottom - r.top);
  const size_t rowBytes = w * size_t(planes) * size_t(bytes);
  const Box hb = HostBox(r);
  const Box inside = Intersect(hb, src_.store->Bounds());
  const bool whole = inside.x0 == hb.x0 && inside.y0 == hb.y0 && inside.x1 == hb.x1 && inside.y1 == hb.y1 &&
                     hi < src_.store->Channels();
  if (rowBytes > INT32_MAX || !Alloc(outBuf_, rowBytes * h, whole)) return false;
  rec.outData = outBuf_.data, rec.outRowBytes = int32_t(rowBytes);
  src_.store->Read(HostBox(r), lo, hi, outBuf_.data, ptrdiff_t(rowBytes), nullptr, true);
  rec.outColumnBytes = rec.outPlaneBytes = bytes;
  return true;
}

// Serves the selection for cases 2, 5 and 7 and leaves the record alone for the others.
bool PluginInstance::ServeMask() {
  const PIRect &r = rec.maskRect;
  if (SameRect(r, mask_.rect) && rec.maskRate == mask_.rate) return true;
  const int c = rec.filterCase;
  if (c != 2 && c != 5 && c != 7) return true;
  mask_ = {r, 0, 0, rec.maskRate, true};
  if (EmptyRect(r)) {
    rec.maskData = nullptr, rec.maskRowBytes = 0;
    return true;
  }
  const size_t w = size_t(r.right - r.left), h = size_t(r.bottom - r.top);
  if (!Alloc(maskBuf_, w * h)) return false;
  // Everything outside an inverted mask's box is fully selected, so the buffer starts at 255.
  // Samples inside the box are complemented below: 200 becomes 55.
  if (src_.inverted) memset(maskBuf_.data, 255, w * h);
  rec.maskData = maskBuf_.data, rec.maskRowBytes = int32_t(w);
  const int64_t rate = std::clamp<int64_t>(rec.maskRate >> 16, 1, 32767);
  const int H = src_.store->Height();
  const Box m = src_.maskRect;
  WAPIX *px = src_.mask ? plugsupport::NewWAPIX(src_.mask, 0) : nullptr;
  if (!px) return true;
  for (size_t by = 0; by < h; ++by) {
    const int64_t hostRow = int64_t(H) - 1 - (int64_t(r.top) + int64_t(by)) * rate;
    if (hostRow < m.y0 || hostRow >= m.y1) continue;
    const BYTE *row = plugsupport::GetWAPIXRow(int(hostRow - m.y0), px);
    if (!row) continue;
    for (size_t bx = 0; bx < w; ++bx) {
      const int64_t col = (int64_t(r.left) + int64_t(bx)) * rate;
      if (col < m.x0 || col >= m.x1) continue;
      const uint8_t v = row[col - m.x0];
      maskBuf_.data[by * w + bx] = src_.inverted ? uint8_t(255 - v) : v;
    }
  }
  plugsupport::DeleteWAPIX(px);
  return true;
}

// Writes the rectangle recorded in out_, not rec.outRect, because by now the filter may have put
// its next request there. It must therefore run before Serve replaces out_ and the buffer. The
// changed area grows by the part that lies inside the store.
bool PluginInstance::WriteBack() {
  if (EmptyRect(out_.rect) || !outBuf_.data || out_.hi < out_.lo) return true;
  const Box b = HostBox(out_.rect);
  src_.store->Write(b, out_.lo, out_.hi, outBuf_.data, rec.outRowBytes, nullptr, true);
  changed = Union(changed, Intersect(b, src_.store->Bounds()));
  return true;
}

bool PluginInstance::Serve() { return ServeInput() && ServeOutput() && ServeMask(); }

// Lets the filter move on to its next rectangles from inside a selector: the finished output is
// stored first, then the new requests are served.
int16_t PluginInstance::AdvanceState() {
  if (!src_.store) return piMemFullErr;
  WriteBack();
  return Serve() ? 0 : piMemFullErr;
}

// Runs one filter: loads its module, fills the record, calls the selectors in order, then hands
// the parameters back to the catalogue and unloads the module. BindSources must have succeeded
// beforehand.
int PluginInstance::Run(HWND owner, int id, int mode, int filterCase, RunProgress progress) {
  dialogMode = mode;
  changed = {};
  textId = 0;
  if (!catalogue || !catalogue->Copy(id, entry_)) return kRunNoModule;
  if (!src_.store || !src_.image) return kRunBadCase;
  HMODULE m = LoadLibraryA(entry_.path);
  if (!m) return kRunNoModule;
  entryProc_ = LvProc<PIFilterEntry>(GetProcAddress(m, entry_.entry));
  if (!entryProc_) {
    FreeLibrary(m);
    return kRunNoModule;
  }
  module_ = m;
  owner_ = owner;
  progress_ = progress;
  int result = SetUpRecord(filterCase);
  if (result != kRunDone) {
    module_ = nullptr;
    entryProc_ = nullptr;
    progress_ = nullptr;
    FreeLibrary(m);
    return result;
  }
  const int modeBefore = dialogMode;
  {
    try {
      // The run holds these two handles until it disposes of them at the end. If the second call
      // throws, the first handle is still released there.
      parameters_ = catalogue->GetParameters(id);
      data_ = catalogue->GetData(id);
    } catch (const piInst_err_nomemory &) {
      result = kRunNoMemory;
    }
  }
  if (result == kRunDone && (src_.store->Type() & 1) && (src_.store->Type() & 2)) result = kRunBadMode;
  bool started = false;
  // The parameters selector is skipped only when mode 0 is requested and parameters are already
  // stored; without stored parameters even mode 0 asks for them.
  if (result == kRunDone && !(dialogMode == 0 && parameters_)) {
    rec.parameters = reinterpret_cast<PIHandle>(parameters_);
    const int r = Call(filterSelectorParameters);
    parameters_ = reinterpret_cast<intptr_t>(rec.parameters);
    result = Outcome(r);
  }
  for (int sel : {filterSelectorPrepare, filterSelectorStart}) {
    if (result != kRunDone) break;
    rec.parameters = reinterpret_cast<PIHandle>(parameters_);
    const int r = Call(sel);
    // The filter may have replaced its parameter handle during the call, so the value is read back
    // before the result is examined.
    parameters_ = reinterpret_cast<intptr_t>(rec.parameters);
    result = Outcome(r);
    // Continue and finish are called only after a successful start.
    if (sel == filterSelectorStart && result == kRunDone) started = true;
  }
  if (started) {
    bool emptied = true;
    // The filter drives this loop through its record: it continues until all three rectangles are
    // empty, or until serving or a continue call fails. Output of a failing continue call is not
    // written back.
    while (!EmptyRect(rec.inRect) || !EmptyRect(rec.outRect) || !EmptyRect(rec.maskRect)) {
      if (!Serve()) {
        result = kRunNoMemory;
        textId = 5007;
        emptied = false;
        break;
      }
      const int r = Call(filterSelectorContinue);
      if (r != 0) {
        result = Outcome(r);
        emptied = false;
        break;
      }
      WriteBack();
    }
    // Covers a filter that worked through AdvanceState during start and then emptied its
    // rectangles: its last output is still in the buffer and the loop body never ran.
    if (emptied) WriteBack();
    // a failing finish replaces the kept text id
    if (const int r = Call(filterSelectorFinish)) Outcome(r);
  }
  if (progressOpen_) {
    progressOpen_ = false;
    aborted = progress_(2, 100, 100) != 0;
  }
  FreeBuffers();
  // These pointed into the buffers just freed.
  rec.inData = rec.outData = rec.maskData = nullptr;
  // After a run that showed the dialog, the mode drops to 0 so a repeat can reuse the parameters.
  // A stopped run puts the earlier mode back below.
  if (dialogMode == 1) dialogMode = 0;
  // Running out of memory here does not change the result, since the pixels are already in the
  // store.
  try {
    catalogue->SetParameters(id, parameters_);
    catalogue->SetData(id, data_);
  } catch (const piInst_err_nomemory &) {
  }
  DisposePluginHandle(parameters_);
  DisposePluginHandle(data_);
  parameters_ = data_ = 0;
  rec.parameters = nullptr;
  entryProc_ = nullptr;
  module_ = nullptr;
  FreeLibrary(m);
  if (result == kRunStopped) dialogMode = modeBefore;
  progress_ = nullptr;
  return result;
}

// Shows the filter's about box using a local entry and module, so the state of a run is untouched.
// Returns 0 on success, 2 when there is no owner or catalogue entry, and 3 when loading fails or
// the filter reports a negative result.
int PluginInstance::About(HWND owner, int id) {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  CatalogueEntry e;
  int result = 2;
  if (owner && catalogue && catalogue->Copy(id, e)) {
    result = 3;
    if (HMODULE m = LoadLibraryA(e.path)) {
      if (auto about = LvProc<PIFilterEntry>(GetProcAddress(m, e.aboutEntry))) {
        PIPlatformData pd = {reinterpret_cast<intptr_t>(owner)};
        PIAboutRecord ar = {};
        ar.platformData = &pd;
        intptr_t data = 0;
        int16_t r = 0;
        about(filterSelectorAbout, &ar, &data, &r);
        result = r < 0 ? 3 : 0;
      }
      FreeLibrary(m);
    }
  }
  SetCursor(old);
  return result;
}

}  // namespace filterhost
