// GIF writing over giflib: a context per file, the header with its global colour table,
// then frames (graphic control extension, image descriptor, rows), the trailer with the last.
#include "gifanim.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>

namespace {

// The file, written through the platform's file calls (its path rules) with a buffer.
struct OutFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::vector<BYTE> buffer;
  // Once set, later bytes are dropped, so nothing is written after a gap; WriteFileHeader clears
  // it for the next file.
  bool failed = false;

  // The buffer is emptied even when the write fails or is skipped.
  bool FlushBuffer() {
    if (!failed && !buffer.empty()) {
      DWORD written = 0;
      if (!WriteFile(handle, buffer.data(), DWORD(buffer.size()), &written, nullptr) || written != buffer.size())
        failed = true;
    }
    buffer.clear();
    return !failed;
  }
  bool Close() {
    bool ok = FlushBuffer();
    if (handle != INVALID_HANDLE_VALUE) ok = CloseHandle(handle) && ok;
    handle = INVALID_HANDLE_VALUE;
    return ok;
  }
};

// giflib keeps a pointer to out, so a Context must stay at one address while its file is open; the
// unique_ptr keeps it there even when endReadWrite moves the ownership.
struct Context {
  OutFile out;
  GifFileType *gif = nullptr;
  int width = 0, height = 0, bits = 0;
  GifColorType global[256] = {};
};

// Guards the map and g_next, and is held through whole header and frame calls, so writes on
// different contexts run one after another.
std::mutex g_lock;
std::unordered_map<HGIFWRITE, std::unique_ptr<Context>> g_contexts;
HGIFWRITE g_next = 1;

// Call with g_lock held and drop the pointer before releasing it, since endReadWrite may then free
// the context.
Context *Find(HGIFWRITE h) {
  auto it = g_contexts.find(h);
  return it == g_contexts.end() ? nullptr : it->second.get();
}

// giflib's write callback: a count other than the one asked for tells it the write failed. Bytes
// collect until 65536 are waiting, so a disk error may show several calls after the data was
// produced.
int Output(GifFileType *gif, const GifByteType *bytes, int count) {
  OutFile *out = static_cast<OutFile *>(gif->UserData);
  if (out->failed || count < 0) return 0;
  out->buffer.insert(out->buffer.end(), bytes, bytes + count);
  if (out->buffer.size() >= 65536 && !out->FlushBuffer()) return 0;
  return count;
}

int BitsOf(int type) { return type == 1 ? 1 : type == 2 ? 4 : type == 4 ? 8 : 0; }

// The source's size and bits per pixel; false for what GIF cannot hold.
bool Describe(CAbstractWriteWA *src, int *w, int *h, int *bits) {
  int type = 0;
  if (!src || src->GetSize(0, 0, w, h) || src->GetType(0, 0, &type)) return false;
  *bits = BitsOf(type);
  return *bits && *w >= 1 && *h >= 1 && *w <= 65535 && *h <= 65535;
}

// With complete false, failed is set before giflib closes, so Output refuses the trailer and the
// bytes still buffered are dropped too. The outcome stays in out.failed; with no file open nothing
// changes.
void CloseGif(Context *c, bool complete) {
  if (c->gif) {
    int err = 0;
    if (complete) {
      if (EGifCloseFile(c->gif, &err) != GIF_OK) c->out.failed = true;
    } else {
      // giflib writes the trailer on closing; a broken file gets no trailer
      c->out.failed = true;
      EGifCloseFile(c->gif, &err);
    }
    c->gif = nullptr;
  }
  if (!c->out.Close()) c->out.failed = true;
}

}  // namespace

HGIFWRITE initReadWrite() {
  std::unique_ptr<Context> c(new (std::nothrow) Context);
  if (!c) return 0;
  std::lock_guard<std::mutex> g(g_lock);
  HGIFWRITE h = g_next++;
  // 0 means no context, so the counter goes from 4294967295 to 1.
  if (g_next == 0) g_next = 1;
  g_contexts[h] = std::move(c);
  return h;
}

// Source and palette are checked before the file is created, so refusing them leaves an existing
// file untouched. A context has one file open at a time and can take a new header once that is
// closed.
int WriteFileHeader(const char *path, CAbstractWriteWA *source, int loop, int tableMode, const PALETTEENTRY *palette,
                    int background, HGIFWRITE context) {
  std::lock_guard<std::mutex> g(g_lock);
  Context *c = Find(context);
  if (!c || c->gif || !path) return 0;
  int w, h, bits;
  if (!Describe(source, &w, &h, &bits)) return 0;
  PALETTEENTRY own[256] = {};
  if (!palette) {
    if (source->GetPalette(0, 0, own)) return 0;
    palette = own;
  }
  const int n = 1 << bits;
  // A caller's palette must have n entries: 2, 16 or 256 for 1, 4 or 8 bits.
  for (int i = 0; i < n; ++i) c->global[i] = {palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
  c->out.handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (c->out.handle == INVALID_HANDLE_VALUE) return 0;
  c->out.failed = false;
  int err = 0;
  c->gif = EGifOpen(&c->out, Output, &err);
  if (!c->gif) {
    c->out.Close();
    return 0;
  }
  c->width = w, c->height = h, c->bits = bits;
  // Extensions need GIF89a, and the version must be set before the screen descriptor call, which
  // writes the signature.
  EGifSetGifVersion(c->gif, true);
  ColorMapObject *map = tableMode == 2 ? GifMakeMapObject(n, c->global) : nullptr;
  const int bg = background >= 0 && background < n ? background : 0;
  bool ok = (tableMode != 2 || map) && EGifPutScreenDesc(c->gif, w, h, bits, bg, map) == GIF_OK;
  GifFreeMapObject(map);
  if (ok && loop) {
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType rep[] = {1, 0, 0};
    ok = EGifPutExtensionLeader(c->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(c->gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(c->gif, sizeof rep, rep) == GIF_OK && EGifPutExtensionTrailer(c->gif) == GIF_OK;
  }
  // Success does not mean on disk: even with 256 colours and the loop extension, the header is
  // about 800 bytes and stays in the buffer.
  if (!ok || c->out.failed) {
    CloseGif(c, false);
    return 0;
  }
  return 1;
}

// Once a file is open, a failure here closes it, and further frames are refused until a new header
// is written.
int WriteAnimGIFframe(const char *, CAbstractWriteWA *source, int last, int left, int top, int delay, int transIndex,
                      int disposal, const PALETTEENTRY *palette, CProgress *progress, HGIFWRITE context) {
  std::lock_guard<std::mutex> g(g_lock);
  Context *c = Find(context);
  if (!c || !c->gif) return 0;
  int w, h, bits;
  if (!Describe(source, &w, &h, &bits) || left < 0 || top < 0 || left + w > c->width || top + h > c->height) {
    CloseGif(c, false);
    return 0;
  }
  const int n = 1 << bits;
  bool ok = true;
  // graphic control: disposal, delay, transparency
  GraphicsControlBlock gcb{};
  // Values out of range fall back to 0 or none instead of being clamped: a delay of 70000 becomes
  // 0, not 65535.
  gcb.DisposalMode = disposal >= 0 && disposal <= 3 ? disposal : 0;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay > 0 && delay <= 65535 ? delay : 0;
  gcb.TransparentColor = transIndex >= 0 && transIndex < n ? transIndex : NO_TRANSPARENT_COLOR;
  if (gcb.DisposalMode || gcb.DelayTime || gcb.TransparentColor != NO_TRANSPARENT_COLOR) {
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(c->gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  // a local table only for colours other than the global ones
  ColorMapObject *local = nullptr;
  if (ok && palette) {
    GifColorType colors[256];
    // A 4-bit frame whose 16 colours equal the first 16 global ones needs no local table; a deeper
    // frame always gets one, as its indices could pass the global table's end.
    bool same = bits <= c->bits;
    for (int i = 0; i < n; ++i) {
      colors[i] = {palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
      same = same && memcmp(&colors[i], &c->global[i], sizeof colors[i]) == 0;
    }
    if (!same) ok = (local = GifMakeMapObject(n, colors)) != nullptr;
  }
  ok = ok && EGifPutImageDesc(c->gif, left, top, w, h, false, local) == GIF_OK;
  GifFreeMapObject(local);
  if (progress) progress->Begin();
  std::vector<BYTE> row, line;
  try {
    // Source rows are padded to 4 bytes: 9 pixels at 4 bits are 36 bits, so 8 bytes.
    row.resize(size_t((w * bits + 31) / 32) * 4);
    line.resize(size_t(w));
  } catch (...) {
    ok = false;
  }
  for (int y = 0; ok && y < h; ++y) {
    if (source->GetRow(0, 0, y, row.data())) {
      ok = false;
      break;
    }
    // giflib takes one index per byte. Packed pixels start at the high bits: 0x3A gives 3, 10 at 4
    // bits and 0,0,1,1,1,0,1,0 at 1 bit.
    if (bits == 8)
      memcpy(line.data(), row.data(), size_t(w));
    else if (bits == 4)
      for (int x = 0; x < w; ++x) line[x] = BYTE(x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4);
    else
      for (int x = 0; x < w; ++x) line[x] = BYTE((row[x >> 3] >> (7 - (x & 7))) & 1);
    ok = EGifPutLine(c->gif, line.data(), w) == GIF_OK && !c->out.failed;
    if (progress) progress->Step(y + 1, h);  // a cancel still finishes the frame
  }
  if (progress) progress->End();
  if (!ok) {
    CloseGif(c, false);
    return 0;
  }
  // The last buffered bytes are written during this close, so the result is read after it.
  if (last) {
    CloseGif(c, true);
    return c->out.failed ? 0 : 1;
  }
  return 1;
}

// The context leaves the map under the lock but is closed outside it, so the final flush does not
// hold up other contexts. A failure in that close is not reported.
void endReadWrite(HGIFWRITE context) {
  std::unique_ptr<Context> c;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_contexts.find(context);
    if (it == g_contexts.end()) return;
    c = std::move(it->second);
    g_contexts.erase(it);
  }
  CloseGif(c.get(), true);
}
