// texturefx: seven texture tools sharing one data block, one run and one pane. For every pixel
// of the selection a relief value h is found (a tiled texture displaced by a smooth field, a
// random field or an erosion field) and the pixel is brightened or darkened by it.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <imgio.h>
#include <psreadsink.h>
#include <psworkarea.h>
#include <randlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "texturecore.h"

using ZkWA2000::WA;

namespace {

// Counts the terminator, so a path holds at most 143 characters. Both places that copy into the
// buffer test the length first.
constexpr int kPathSize = 144;

// Three lifetimes share this block. The settings and the path last from Init to ToolTerminate; the
// texture with its texels, palette and mean lasts until DropTexture; srcPix, inserter and row
// belong to one run and go in FreeRun.
struct TextureData {
  int depth, horizontal, vertical;
  char *path;  // 144 bytes, Custom only
  WA *source;  // -5
  int hMin, hMax, vMin, vMax, dMin, dMax;
  int reserved0;
  int texW, texH;
  int srcW, srcH;
  LVRECT out;
  WAPIX *srcPix;
  int *texels;  // the texture's pixels, three values each (grey or index in the first)
  WA *texture;
  LVPANEGROUP *pane;
  HWND paneWindow;
  int kind;
  // Nonzero while state holds an initialised generator. ToolProcessEnd leaves it running; the next
  // ToolProcessBegin or ToolTerminate shuts it down.
  int running;
  LVROWINSERTER *inserter;
  BYTE *row;
  int mean, rowWidth, texType, srcType;
  PALETTEENTRY *palette;
  int reserved1;
  RANDSTATE state;
  // Set by the generator's Prepare call for the current row and cleared before the next one. They
  // are not freed here, and a null field counts as no displacement.
  int16_t *field1, *field2;
  int terminated;
};

struct Kind {
  const char *name;
  int depth, horizontal, vertical;
  const char *keys[3];  // depth, horizontal, vertical (null: fixed values, nothing kept)
  const char *bitmap;
};
// The index is the kind number tested throughout: 0 to 3 tile a bundled bitmap, 4 and 5 use a
// field alone, 6 tiles an image file. Tool, caption and help numbers are derived from it too, so
// entries can't be reordered on their own.
const Kind kKinds[7] = {
    {"Canvas", 32, 32, 32, {}, "CANVAS"},
    {"Cracks", 64, 32, 32, {}, "CRACKS"},
    {"Mosaic", 50, 20, 20, {}, "MOSAIC"},
    {"Padding", 16, 16, 16, {}, "PADDING"},
    {"Noise", 20, 8, 8, {"NoiseDepth", "NoiseHorizontal", "NoiseVertical"}, nullptr},
    {"Eroded", 20, 7, 0, {"ErodedDepth", "ErodedHorizontal", nullptr}, nullptr},
    {"Custom", 20, 32, 32, {"Depth", "Horizontal", "Vertical"}, nullptr},
};
const char kSection[] = "TextureTool";

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
const DWORD kCapsCustom[7] = {0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040};
#define OFF(f) WORD(offsetof(TextureData, f))
const LVPARAMDEF kP0 = {0, 0, 1, 1, LVPF_SET, OFF(depth), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, LVPF_SET, OFF(horizontal), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, LVPF_SET, OFF(vertical), 0};
const LVPARAMDEF kP3 = {3, 0, 6, 1, LVPF_SET | LVPF_GET, OFF(path), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kP0, &kP1, &kP2, &kP3, &kSrc, &kCopy, nullptr};
const LVPANEDEF kPane100 = {100, 0, 9, 600, 100}, kPane200 = {200, 0, 9, 600, 200}, kPane300 = {300, 0, 9, 600, 300},
                kPane400 = {400, 0, 9, 600, 400};
const LVPANEDEF *const kPanes100[] = {&kPane100, nullptr}, *const kPanes200[] = {&kPane200, nullptr},
                      *const kPanes300[] = {&kPane300, nullptr}, *const kPanes400[] = {&kPane400, nullptr};
// The definitions cast field offsets and the block size to WORD; a larger block would be cut to
// wrong numbers without an error.
static_assert(sizeof(TextureData) < 0x10000);
#define TOOL(k, panes, caps) \
  {0x210, DWORD(100 + 10 * (k)), DWORD(10000 + (k)), DWORD(300 + 10 * (k)), WORD(sizeof(TextureData)), 0x79, kFrag, kMethod, caps, kParams, panes}
const LVTOOLDESC kTools[7] = {TOOL(0, kPanes100, kCaps), TOOL(1, kPanes100, kCaps), TOOL(2, kPanes100, kCaps),
                              TOOL(3, kPanes100, kCaps), TOOL(4, kPanes200, kCaps), TOOL(5, kPanes300, kCaps),
                              TOOL(6, kPanes400, kCapsCustom)};

TextureData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<TextureData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Texels, palette and size describe this one texture and must go with it. Everything is nulled, so
// a second call does nothing, and the null texture is what makes the next ToolProcessBegin load
// one again.
void DropTexture(TextureData *d) {
  if (d->texture) d->texture->Release();
  d->texture = nullptr;
  std::free(d->texels);
  d->texels = nullptr;
  std::free(d->palette);
  d->palette = nullptr;
  d->texW = d->texH = 0;
}

int PaletteCount(int type) { return type == 1 ? 2 : type == 2 ? 16 : 256; }
bool HasPalette(int type) { return type != 16 && type != 32 && type != 64; }

// Notes the texture's size, type, palette, pixels and mean brightness; false when memory runs out.
bool NoteTexture(TextureData *d) {
  WA *w = d->texture;
  d->texW = w->GetW(), d->texH = w->GetH(), d->texType = w->GetType();
  std::free(d->palette);
  d->palette = nullptr;
  if (HasPalette(d->texType)) {
    const int n = PaletteCount(d->texType);
    // Zeroed, so an entry that the image does not fill in reads as black.
    d->palette = static_cast<PALETTEENTRY *>(std::calloc(size_t(n) + 1, sizeof(PALETTEENTRY)));
    if (!d->palette) return false;
    w->GetPaletteEntries(0, WORD(n), d->palette);
  }
  std::free(d->texels);
  d->texels = static_cast<int *>(std::calloc(size_t(d->texW) * size_t(d->texH) * 3, sizeof(int)));
  WAPIX *px = plugsupport::NewWAPIX(w, 0);
  if (!d->texels || !px) {
    if (px) plugsupport::DeleteWAPIX(px);
    return false;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  long long sum = 0;
  const int n = PaletteCount(d->texType);
  for (int y = 0; y < d->texH; ++y) {
    for (int x = 0; x < d->texW; ++x) {
      unsigned short c0 = 0, c1 = 0, c2 = 0;
      plugsupport::GetWAPIXPixel(x, y, &c0, &c1, &c2, px);
      // Texels lie row by row, three ints each: in a texture 100 wide, texel (5, 2) starts at 3 *
      // (2 * 100 + 5) = 615. The row code uses the same layout.
      int *p = d->texels + 3 * (size_t(y) * size_t(d->texW) + size_t(x));
      p[0] = c0, p[1] = c1, p[2] = c2;
      if (d->texType == 16 || d->texType == 64) {
        sum += std::max({c0, c1, c2});
      } else if (d->texType == 32) {
        sum += c0;
      } else {
        // An index past the palette is held to its last entry, as entryMax does for the row code.
        const PALETTEENTRY &e = d->palette[std::min<int>(c0, n - 1)];
        sum += std::max({e.peRed, e.peGreen, e.peBlue});
      }
    }
  }
  plugsupport::DeleteWAPIX(px);
  // The row code subtracts this mean from each sample, so relief swings around zero and a sample
  // of average brightness leaves its pixel as it was. It keeps the scale of the samples, up to
  // 65535 for types 32 and 64.
  d->mean = int(sum / ((long long)d->texW * d->texH));
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  (void)old;
  return true;
}

// The module's bitmap resource as a 24-bit texture, copied in its stored row order.
WA *LoadTextureBitmap(const char *name) {
  HMODULE m = LvThisModule();
  HRSRC r = FindResourceA(m, name, RT_BITMAP);
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const BYTE *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  const DWORD size = r ? SizeofResource(m, r) : 0;
  if (!p || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  if (h.biWidth < 1 || h.biHeight < 1 || h.biBitCount != 24 || h.biCompression != 0) return nullptr;
  // Bitmap rows are padded to four bytes: a width of 10 gives (240 + 31) / 32 * 4 = 32 bytes, of
  // which 30 are pixels.
  const size_t stride = (size_t(h.biBitCount) * size_t(h.biWidth) + 31) / 32 * 4;
  const size_t image = h.biSizeImage ? h.biSizeImage : size_t(h.biHeight) * stride;
  const size_t start = 40 + size_t(h.biClrUsed) * 4;
  // Both tests are needed before copying: the image must lie inside the resource, and the size
  // stated in the header must cover every row the loop reads.
  if (start + image > size || image < size_t(h.biHeight) * stride) return nullptr;
  WA *w = plugsupport::NewWA(16, h.biWidth, h.biHeight, nullptr);
  WAPIX *px = w ? plugsupport::NewWAPIX(w, 1) : nullptr;
  if (!px) {
    if (w) w->Release();
    return nullptr;
  }
  bool ok = true;
  for (int y = 0; y < h.biHeight && ok; ++y) {
    BYTE *row = plugsupport::GetWAPIXRow(y, px);
    if (!row) ok = false;
    else std::memcpy(row, p + start + size_t(y) * stride, size_t(h.biWidth) * 3);
  }
  plugsupport::DeleteWAPIX(px);
  if (!ok) {
    w->Release();
    return nullptr;
  }
  return w;
}

// Reads the file named by the path buffer (ask: let the user choose it first).
bool ReadTexture(LVSITE *s, TextureData *d, bool ask) {
  plugsupport::CReadImageWA sink;
  int ok = 0;
  if (ask) {
    // the open dialog writes up to MAX_PATH characters: a path longer than ours is refused
    char chosen[MAX_PATH + 1] = {};
    // The old path is cleared before the dialog opens, so a cancelled or refused choice leaves the
    // buffer empty.
    d->path[0] = 0;
    ok = ImExp_SelectFileAndRead(&sink, LVGetActiveOLEFrameWnd(s), chosen, 0xFFFF, nullptr, nullptr, 0);
    if (ok && strnlen(chosen, sizeof chosen) >= size_t(kPathSize)) ok = 0;
    if (ok) std::strcpy(d->path, chosen);
  } else {
    ok = ImExp_ReadFile(&sink, nullptr, d->path, 80, nullptr, nullptr, 0);
  }
  WA *w = ok ? sink.Image() : nullptr;
  if (!w) return false;
  // The block takes a reference of its own, because the sink is local and ends with this call;
  // DropTexture releases it. The old texture is dropped only once the new image has been read.
  w->AddRef();
  DropTexture(d);
  d->texture = w;
  if (!NoteTexture(d)) {
    DropTexture(d);
    return false;
  }
  return true;
}

// Does nothing while no pane is attached, so it can follow any texture change. WM_PANEATTACH calls
// it for a texture that was loaded before the pane opened.
void ShowTexture(LVSITE *s, TextureData *d) {
  if (!d->paneWindow || !d->pane) return;
  // the pane's controls carry the host's id shift
  HWND thumb = GetDlgItem(d->paneWindow, 208 + LVGetPaneIDShift(s, d->pane));
  if (thumb) SendMessageA(thumb, 1125, WPARAM(d->texture), 0);
}

void EndGenerator(TextureData *d) {
  if (d->running) ShutupRandomGenerator(&d->state);
  d->running = 0;
}

// Frees whatever part of a run exists. Each resource is tested and nulled, so it serves a start
// that failed halfway as well as a normal end, and may run twice.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, TextureData *d) {
  if (d->srcPix) plugsupport::DeleteWAPIX(d->srcPix);
  d->srcPix = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  std::free(d->row);
  d->row = nullptr;
}

// Takes each setting from the profile if the kind has a key for it, otherwise from the table.
// Profile values are stored unchecked; HoldForRun bounds them when a run starts.
int Init(LVSITE *s, LVTOOLINSTANCE *t, int kind) {
  TextureData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  const Kind &k = kKinds[kind];
  d->kind = kind;
  d->depth = k.keys[0] ? LVGetProfileInt(s, kSection, k.keys[0], k.depth) : k.depth;
  d->horizontal = k.keys[1] ? LVGetProfileInt(s, kSection, k.keys[1], k.horizontal) : k.horizontal;
  d->vertical = k.keys[2] ? LVGetProfileInt(s, kSection, k.keys[2], k.vertical) : k.vertical;
  // Limits are set only for the kinds whose pane has edit fields. The pane shows them and refuses
  // values outside them.
  if (kind == 4) d->hMin = d->vMin = d->dMin = 1, d->hMax = d->vMax = 16, d->dMax = 100;
  if (kind == 5) d->hMin = d->dMin = 1, d->hMax = GetMaxErosionDegree(), d->dMax = 100;
  if (kind == 6) {
    d->hMin = d->vMin = d->dMin = 1, d->hMax = d->vMax = 64, d->dMax = 100;
    d->path = static_cast<char *>(std::calloc(kPathSize, 1));
    if (!d->path) return LVE_MEMORY;
  }
  d->texture = nullptr;
  d->terminated = 0;
  return 0;
}

// Settings held to what a run can use (a settings file or a script may hold anything).
void HoldForRun(TextureData *d) {
  if (d->kind == 4) {
    d->horizontal = std::clamp(d->horizontal, 1, 16), d->vertical = std::clamp(d->vertical, 1, 16);
  } else if (d->kind == 5) {
    // Vertical is left alone for this kind, since InitErosion is not given it.
    d->horizontal = std::clamp(d->horizontal, 1, GetMaxErosionDegree());
  } else {
    d->horizontal = std::clamp(d->horizontal, 1, 64), d->vertical = std::clamp(d->vertical, 1, 64);
  }
  // Kinds 0 to 3 may go down to depth 0, but ToolProcessBegin still passes the smooth generator at
  // least 1.
  d->depth = std::clamp(d->depth, d->kind < 4 ? 0 : 1, 100);
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools) LVRegisterTool(s, &t);
  return 0;
}

LVEXPORT int CanvasInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 0); }
LVEXPORT int CracksInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 1); }
LVEXPORT int MosaicInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 2); }
LVEXPORT int PaddingInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 3); }
LVEXPORT int NoiseInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 4); }
LVEXPORT int ErodedInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 5); }
LVEXPORT int FromFileInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 6); }

// The help number follows the kind number, so k must match the kind that the tool's Init function
// passes.
#define HELP(name, k) \
  LVEXPORT int name(LVSITE *s, int code, void *) {                                      \
    if (code == 0 || code == 2 || code == 4) LVCallStandardHelp(s, LvThisModule(), 20000 + (k)); \
    return 0;                                                                           \
  }
HELP(CanvasHelp, 0)
HELP(CracksHelp, 1)
HELP(MosaicHelp, 2)
HELP(PaddingHelp, 3)
HELP(NoiseHelp, 4)
HELP(ErodedHelp, 5)
HELP(FromFileHelp, 6)

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  TextureData *d = Data(s, t);
  if (!d) return 0;
  const Kind &k = kKinds[std::clamp(d->kind, 0, 6)];
  const int values[3] = {d->depth, d->horizontal, d->vertical};
  // A null key means the value is not kept: kinds 0 to 3 write nothing, and Eroded writes no
  // vertical value.
  for (int i = 0; i < 3; ++i)
    if (k.keys[i]) LVWriteProfileInt(s, kSection, k.keys[i], values[i]);
  DropTexture(d);
  EndGenerator(d);
  std::free(d->path);
  d->path = nullptr;
  // From here on a path parameter is ignored, as its buffer is gone; Init clears the flag.
  d->terminated = 1;
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  TextureData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Handled ahead of the null test, so a null source also reaches the default handler.
  if (id == LVSP_SRCWA) return LVDefSetParameter(s, t, id, index, value);
  if (!value) return 256;
  if (index) return 97;
  if (id > 55) return 96;
  if (id >= 0 && id <= 2) {
    const int v = *static_cast<int *>(value);
    // With a pane open the value goes through its message handler, which checks the range,
    // refreshes the preview and rewrites the edit field. Without one it is stored as given and
    // bounded at the next run.
    if (d->pane) {
      LVSendMessageToPane(s, d->pane, id == 0 ? 1039 : id == 1 ? 1037 : 1038, WPARAM(v), 1);
    } else {
      (id == 0 ? d->depth : id == 1 ? d->horizontal : d->vertical) = v;
    }
    return 0;
  }
  if (id == 3) {
    if (d->terminated || !d->path) return 0;
    // a string parameter's value holds the pointer to the text
    const char *text = *static_cast<const char *const *>(value);
    if (!text) return 256;
    // the path is copied bounded: a longer one is refused and the old path stays
    if (strnlen(text, kPathSize) >= size_t(kPathSize)) return 256;
    DropTexture(d);
    std::strcpy(d->path, text);
    if (!ReadTexture(s, d, false)) return 256;
    ShowTexture(s, d);
    return 0;
  }
  if (id == 55) return 0;
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  TextureData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (d->kind == 6 && id == 3) {
    // the caller gets a string of its own, as every string parameter hands it out
    const char *path = d->path ? d->path : "";
    return LVCopyParameter(s, value, &path, LVPT_STRING, 0);
  }
  if (id == 55) {
    LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
    if (!other) return 0;
    // only into an instance of the same tool: another tool's block has another layout
    if (LVGetToolID(s, other) != LVGetToolID(s, t)) return 0;
    if (d->kind == 4 || d->kind == 5) {
      TextureData *o = Data(s, other);
      if (o) o->depth = d->depth, o->horizontal = d->horizontal, o->vertical = d->vertical;
    }
    return 0;
  }
  return 96;
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (TextureData *d = Data(s, t)) FreeRun(s, t, d);
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  TextureData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!d->source) return 114;
  const int kind = std::clamp(d->kind, 0, 6);
  // Must come before the generators are set up, as they are built from these settings.
  HoldForRun(d);
  const bool tiled = kind != 4 && kind != 5;
  // The texture outlives the run, so it is loaded only when there is none yet or it was dropped.
  // Custom asks the user for a file here, and the run ends if none is read.
  if (kind == 6 && !d->texture) {
    if (!d->path || !ReadTexture(s, d, true)) return 1;
    ShowTexture(s, d);
  } else if (tiled && !d->texture) {
    d->texture = LoadTextureBitmap(kKinds[kind].bitmap);
    if (!d->texture) return LVE_MEMORY;
    if (!NoteTexture(d)) {
      DropTexture(d);
      return LVE_MEMORY;
    }
  }
  d->srcW = d->source->GetW(), d->srcH = d->source->GetH(), d->srcType = d->source->GetType();
  if (int e = LVGetOutRectE(s, t, &d->out)) return e;
  d->state.reseed = 1;
  EndGenerator(d);
  // ToolPreprocessRow works out the same count when it asks for a row's field. The two must agree,
  // or it would ask for more entries than the generator was set up with.
  const int n = d->out.width + 10;
  int ok = 0;
  // Noise runs in eighths of a depth unit: depth 20 is passed as 160, and the row code divides
  // each field value by 8 again.
  if (kind == 4) ok = InitRandomGenerator(&d->state, n, d->depth * 8, d->horizontal, d->vertical);
  else if (kind == 5) ok = InitErosion(&d->state, n, 400, d->horizontal);
  else ok = InitSmoothGenerator(&d->state, n, std::max(d->depth, 1), d->horizontal, d->vertical);
  if (!ok) return LVE_MEMORY;
  d->running = 1;
  d->srcPix = plugsupport::NewWAPIX(d->source, 0);
  d->inserter = d->srcPix ? LVInitInsertProcessedRow(s, t, &d->rowWidth, 0) : nullptr;
  d->row = d->inserter ? static_cast<BYTE *>(std::calloc(size_t(std::max(d->rowWidth, 0)) + 1, 8)) : nullptr;
  // Each step above is skipped when the one before it failed, so this one test covers the source
  // access, the inserter and the buffer. The generator is already running and has to be shut down
  // as well.
  if (!d->row) {
    FreeRun(s, t, d);
    EndGenerator(d);
    return LVE_MEMORY;
  }
  // The row code indexes the source from out.x, so a negative start would read in front of the
  // row.
  if (d->out.x < 0) d->out.x = 0;
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  TextureData *d = Data(s, t);
  if (!d || !d->row || !d->srcPix) return 0;
  const BYTE *src = plugsupport::GetAccessToWAPIXRow(y, d->srcPix);
  if (!src) return LVE_MEMORY;
  const int kind = std::clamp(d->kind, 0, 6);
  const int n = d->out.width + 10;
  d->field1 = d->field2 = nullptr;
  if (kind == 4) PrepareRandomShifts(&d->state, &d->field1, nullptr, n);
  else if (kind == 5) PrepareErosion(&d->state, &d->field1, nullptr, n);
  else PrepareSmooth(&d->state, &d->field1, &d->field2, n, y - d->out.y);
  // Stops at the source's right edge, so that no pixel is read past the end of the row.
  const int width = std::min(d->rowWidth, d->srcW - d->out.x);
  for (int i = 0; i < width; ++i) {
    const int x = d->out.x + i;
    const int s1 = d->field1 && i < n ? d->field1[i] : 0;
    int h = 0;
    if (kind == 4) {
      h = s1 / 8;
    } else if (kind == 5) {
      // Depth acts as a percentage here, with both divisions truncating towards zero: a field
      // value of 100 at depth 20 gives 12 * 20 / 100 = 2.
      h = (s1 / 8) * d->depth / 100;
    } else if (d->texels) {
      const int s2 = d->field2 && i < n ? d->field2[i] : 0;
      int wx, fx, wy, fy;
      // Displacements are in sixteenths of a texel. With s1 = -20 the split is whole -2 and
      // fraction 12, so the columns at x - 2 and x - 1 are mixed 4 to 12, which is the point x -
      // 1.25.
      texture::SplitShift(s1, &wx, &fx);
      texture::SplitShift(s2, &wy, &fy);
      // Wrapping repeats the texture in both directions: at x = 0 with wx = -2 and a width of 100,
      // the two columns are 98 and 99.
      const int x0 = texture::Wrap((long long)x + wx, d->texW), x1 = texture::Wrap((long long)x + wx + 1, d->texW);
      const int y0 = texture::Wrap((long long)y + wy, d->texH), y1 = texture::Wrap((long long)y + wy + 1, d->texH);
      auto at = [d](int tx, int ty) { return d->texels + 3 * (size_t(ty) * size_t(d->texW) + size_t(tx)); };
      const int *p00 = at(x0, y0), *p10 = at(x1, y0), *p01 = at(x0, y1), *p11 = at(x1, y1);
      const int tt = d->texType;
      auto entryMax = [d](int idx) {
        const PALETTEENTRY &e = d->palette[std::clamp(idx, 0, PaletteCount(d->texType) - 1)];
        return int(std::max({e.peRed, e.peGreen, e.peBlue}));
      };
      // Neighbouring palette indices need not be similar colours, so these types take the nearest
      // sample unblended.
      if (tt == 2 || tt == 4) {
        h = entryMax(p00[0]) - d->mean;
      } else if (tt == 1) {
        // The two indices are blended as 0 and 255, and the result picks one entry. Halfway
        // between a set and a clear column the blend is 32640 / 256 = 127, which still gives entry
        // 0.
        auto b = [](const int *p) { return p[0] ? 255 : 0; };
        h = entryMax(texture::Blend(b(p00), b(p10), b(p01), b(p11), fx, fy) > 127 ? 1 : 0) - d->mean;
      } else if (tt == 8) {
        h = entryMax(std::min(texture::Blend(p00[0], p10[0], p01[0], p11[0], fx, fy), 255)) - d->mean;
      } else if (tt == 32) {
        // Sixteen-bit samples are reduced to the 8-bit scale after the mean is subtracted, so h
        // has the same strength whatever the depth of the texture.
        h = (std::min(texture::Blend(p00[0], p10[0], p01[0], p11[0], fx, fy), 65535) - d->mean) >> 8;
      } else {
        int m = 0;
        // The channels are blended separately and the largest is taken, to match the way
        // NoteTexture measured the mean.
        for (int c = 0; c < 3; ++c) m = std::max(m, texture::Blend(p00[c], p10[c], p01[c], p11[c], fx, fy));
        h = tt == 64 ? (m - d->mean) >> 8 : m - d->mean;
      }
    }
    switch (d->srcType) {
      case 8:
        // The change is proportional to the pixel: with h = 64 a value of 100 gains 100 * 64 / 256
        // = 25, while black stays black.
        reinterpret_cast<DWORD *>(d->row)[i] = DWORD(texture::Grey8(src[x], h));
        break;
      case 16: {
        const BYTE *p = src + 3 * size_t(x);
        int b = p[0], g = p[1], r = p[2];
        texture::Colour(&b, &g, &r, h, 255);
        // The source stores blue first, while the inserted value has red in its lowest byte, so
        // the channels change places here.
        reinterpret_cast<DWORD *>(d->row)[i] = DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16;
        break;
      }
      case 32: {
        WORD v;
        std::memcpy(&v, src + 2 * size_t(x), 2);
        reinterpret_cast<ULONGLONG *>(d->row)[i] = ULONGLONG(texture::Grey16(v, h));
        break;
      }
      case 64: {
        WORD p[3];
        std::memcpy(p, src + 6 * size_t(x), 6);
        int b = p[0], g = p[1], r = p[2];
        texture::Colour(&b, &g, &r, h, 65535);
        reinterpret_cast<ULONGLONG *>(d->row)[i] = ULONGLONG(r) | ULONGLONG(g) << 16 | ULONGLONG(b) << 32;
        break;
      }
      case 1: {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        const int own = (src[x / 8] >> (7 - x % 8)) & 1;
        // The high byte marks the value as a palette index, in the form the Windows PALETTEINDEX
        // macro produces.
        reinterpret_cast<DWORD *>(d->row)[i] = 0x01000000u | DWORD(texture::Bit(own, h));
        break;
      }
      default:
        break;
    }
  }
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  TextureData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  const int kind = std::clamp(d->kind, 0, 6);
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = fx::AttachedPane(s, window, user, lp);
      d->paneWindow = window;
      // Fetched again because shift above was worked out before this pane was attached.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      auto range = [&](int label, int edit, int lo, int hi) {
        char format[64] = {}, text[64] = {};
        GetDlgItemTextA(window, label + sh, format, sizeof format);
        if (std::strstr(format, "%d")) {
          std::snprintf(text, sizeof text, "(%d..%d)", lo, hi);
          SetDlgItemTextA(window, label + sh, text);
        }
        SendMessageA(GetDlgItem(window, edit + sh), CTLKIT_SETINTRANGE, WPARAM(lo), LPARAM(hi));
      };
      if (kind >= 4) {
        // Copied before the controls are touched: an edit field that reports a change during setup
        // comes back through WM_COMMAND and could alter the settings.
        const int hv = d->horizontal, vv = d->vertical, dv = d->depth;
        range(1000, 203, d->hMin, d->hMax);
        range(1002, 207, d->dMin, d->dMax);
        SendMessageA(window, 1037, WPARAM(hv), 1);
        SendMessageA(window, 1039, WPARAM(dv), 1);
        if (kind != 5) {
          range(1001, 204, d->vMin, d->vMax);
          SendMessageA(window, 1038, WPARAM(vv), 1);
          char title[24] = {};
          LoadStringA(LvThisModule(), kind == 4 ? 510 : 511, title, sizeof title);
          SetDlgItemTextA(window, 201 + sh, title);
        }
        if (kind == 6) ShowTexture(s, d);
      }
      char caption[64] = {};
      LoadStringA(LvThisModule(), UINT(500 + kind), caption, sizeof caption);
      SetWindowTextA(window, caption);
      return 1;
    }
    case WM_PANEDETACH:
      // With the pane cleared, ToolSetParameter stores values directly again and ShowTexture does
      // nothing.
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1037:
    case 1038:
    case 1039: {
      const int v = int(wp);
      int &field = msg == 1037 ? d->horizontal : msg == 1038 ? d->vertical : d->depth;
      const int lo = msg == 1037 ? d->hMin : msg == 1038 ? d->vMin : d->dMin;
      const int hi = msg == 1037 ? d->hMax : msg == 1038 ? d->vMax : d->dMax;
      // A number half typed or out of range is ignored and the last good setting stays. An empty
      // field reads as 0, which is below the minimum of 1.
      if (v < lo || v > hi) return 1;
      // Refreshing only on a real change also ends the echo: writing the edit field below raises
      // EN_CHANGE, which returns here with the value already stored.
      if (v != field) {
        field = v;
        LVPreview_Refresh(s, user->tool);
      }
      // lp is 1 when the value comes from code and the field must show it, and 0 when the user
      // typed it, so the text is not rewritten while being edited.
      if (lp) SetDlgItemInt(window, (msg == 1037 ? 203 : msg == 1038 ? 204 : 207) + shift, UINT(v), TRUE);
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if ((id == 203 || id == 204 || id == 207) && HIWORD(wp) == EN_CHANGE) {
        const int v = int(GetDlgItemInt(window, id + shift, nullptr, TRUE));
        SendMessageA(window, id == 203 ? 1037 : id == 204 ? 1038 : 1039, WPARAM(v), 0);
        return 1;
      }
      if (id == 208 && d->path) {
        DropTexture(d);
        const bool ok = ReadTexture(s, d, true);
        // Runs after a failed read too, so the thumbnail control is handed null and not the
        // texture just released.
        ShowTexture(s, d);
        return ok ? 1 : 0;
      }
      return 0;
    }
    case WM_HELP: {
      const HELPINFO *info = reinterpret_cast<const HELPINFO *>(lp);
      if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
      const int id = info->iCtrlId - shift;
      if (id != 203 && id != 204 && id != 207 && id != 208) return 0;
      char path[260] = {};
      LVGetCntHelpPath(s, path, sizeof path);
      // WinHelp expects pairs of control and topic numbers ended by two zeros. The control numbers
      // need the pane's shift, as the window carries shifted ones.
      const DWORD pairs[] = {DWORD(203 + shift), 18000, DWORD(204 + shift), 18001, DWORD(207 + shift), 18002,
                             DWORD(208 + shift), 18003, 0, 0};
      WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(pairs));
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
