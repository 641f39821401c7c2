// GIF through giflib (reading only): the first image, placed on its logical screen (the
// rest filled with the background colour). Images with a transparent colour are read as
// RGB with alpha, the others as 8-bit palette images.
#include <convio.h>
#include <gif_lib.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "builtin.h"

namespace imgio {
namespace {

constexpr long long kMaxPixels = 1LL << 28;

struct GifState {
  int width = 0, height = 0;
  bool alpha = false;
  std::vector<BYTE> pixels;   // indices, width x height
  BYTE palette[256][3] = {};
  int transparent = -1;
  int rowsDone = 0;
};

int InputFn(GifFileType* gif, GifByteType* data, int length) {
  INT file = INT(reinterpret_cast<intptr_t>(gif->UserData));
  if (length <= 0) return 0;
  long n = convio::Read(file, data, UINT(length));
  return n < 0 ? 0 : int(n);
}

int CheckFile(INT file, DWORD) {
  BYTE sig[6];
  if (convio::Seek(file, 0, 0) != 0 || !convio::ReadAll(file, sig, 6)) return 0;
  return !memcmp(sig, "GIF87a", 6) || !memcmp(sig, "GIF89a", 6);
}

GifFileType* Open(INT file) {
  if (convio::Seek(file, 0, 0) != 0) return nullptr;
  int err = 0;
  return DGifOpen(reinterpret_cast<void*>(intptr_t(file)), InputFn, &err);
}

ConvResult GetImageInfo(INT file, int, DWORD, ConvImageInfo* info) {
  if (!info) return CONV_FAILURE;
  GifFileType* gif = Open(file);
  if (!gif) return CONV_READ_ERROR;
  info->width = gif->SWidth;
  info->height = gif->SHeight;
  info->colorClass = CONV_PALETTE;
  info->bitsPerPixel = 8;
  info->resolutionUnit = CONV_RES_NONE;
  SetText(info->formatText, sizeof info->formatText, "GIF");
  SetText(info->compressionText, sizeof info->compressionText, "LZW");
  int err;
  DGifCloseFile(gif, &err);
  return info->width > 0 && info->height > 0 ? CONV_OK : CONV_READ_ERROR;
}

ConvResult ReadHeader(ConvImageRecord* rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  GifState* s = new (std::nothrow) GifState;
  if (!s) return CONV_NO_MEMORY;
  rec->privateState = s;
  GifFileType* gif = Open(rec->file);
  if (!gif) return CONV_READ_ERROR;
  ConvResult r = CONV_OK;
  // Records are read one by one (not slurped) so that a hostile frame size is refused
  // before anything is allocated for it.
  const long long screen = (long long)gif->SWidth * gif->SHeight;
  if (screen <= 0 || screen > kMaxPixels) r = CONV_NOT_SUPPORTED;
  s->width = gif->SWidth;
  s->height = gif->SHeight;
  bool haveImage = false;
  while (r == CONV_OK && !haveImage) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) { r = CONV_READ_ERROR; break; }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) { r = CONV_READ_ERROR; break; }
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) s->transparent = (ext[1] & 1) ? ext[4] : -1;
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) { r = CONV_READ_ERROR; break; }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) { r = CONV_READ_ERROR; break; }
    const GifImageDesc d = gif->Image;
    const long long frame = (long long)d.Width * d.Height;
    if (d.Width <= 0 || d.Height <= 0 || frame > kMaxPixels) { r = CONV_NOT_SUPPORTED; break; }
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (map)
      for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        s->palette[i][0] = map->Colors[i].Red;
        s->palette[i][1] = map->Colors[i].Green;
        s->palette[i][2] = map->Colors[i].Blue;
      }
    s->alpha = s->transparent >= 0;
    const int bg = s->alpha ? s->transparent : gif->SBackGroundColor;
    std::vector<GifPixelType> raster;
    try {
      s->pixels.assign(size_t(screen), BYTE(bg));
      raster.resize(size_t(frame));
    } catch (...) {
      r = CONV_NO_MEMORY;
      break;
    }
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (d.Interlace ? 4 : 1) && r == CONV_OK; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step)
        if (DGifGetLine(gif, raster.data() + size_t(y) * d.Width, d.Width) != GIF_OK) { r = CONV_READ_ERROR; break; }
    }
    for (int y = 0; y < d.Height && r == CONV_OK; ++y) {
      const int sy = d.Top + y;
      if (sy < 0 || sy >= s->height) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        if (sx >= 0 && sx < s->width) s->pixels[size_t(sy) * s->width + sx] = raster[size_t(y) * d.Width + x];
      }
    }
    haveImage = true;
  }
  if (r == CONV_OK && !haveImage) r = CONV_READ_ERROR;
  int err;
  DGifCloseFile(gif, &err);
  if (r) return r;
  rec->width = s->width;
  rec->height = s->height;
  rec->planes = 1;
  if (s->alpha) {
    rec->colorType = CONV_RGB_ALPHA;
    rec->bitsPerPixel = 24;
    rec->bytesPerRow = s->width * 4;
  } else {
    rec->colorType = CONV_PALETTE;
    rec->bitsPerPixel = 8;
    rec->bytesPerRow = s->width;
    if (rec->palette)
      for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rec->palette[256 * c + i] = s->palette[i][c];
  }
  rec->fileBitsPerPixel = 8;
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  rec->resolutionUnit = CONV_RES_NONE;
  rec->accessOffered = CONV_ACCESS_TOPDOWN;
  rec->rowDirection = CONV_ROWS_TOPDOWN;
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  return CONV_OK;
}

ConvResult SetupReading(ConvImageRecord*) { return CONV_OK; }

ConvResult ReadBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  GifState* s = static_cast<GifState*>(rec->privateState);
  if (s->rowsDone >= s->height) return CONV_NO_MORE_ROWS;
  const BYTE* src = s->pixels.data() + size_t(s->rowsDone) * s->width;
  if (!s->alpha) {
    memcpy(band, src, size_t(s->width));
  } else {
    for (int x = 0; x < s->width; ++x) {
      const BYTE* c = s->palette[src[x]];
      band[4 * x] = c[0];
      band[4 * x + 1] = c[1];
      band[4 * x + 2] = c[2];
      band[4 * x + 3] = src[x] == s->transparent ? 0 : 255;
    }
  }
  rec->firstRow = s->rowsDone++;
  return CONV_OK;
}

void CleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<GifState*>(rec->privateState);
  rec->privateState = nullptr;
}

DWORD GetVersion() { return CONV_VERSION_1; }

}  // namespace

void GifConverter(convdrive::Functions& f, ConvDllInfo& info) {
  f = convdrive::Functions{};
  f.ConvGetVersion = GetVersion;
  f.RDCheckFile = CheckFile;
  f.RDGetImageInfo = GetImageInfo;
  f.RDReadHeader = ReadHeader;
  f.RDSetupReading = SetupReading;
  f.RDReadBand = ReadBand;
  f.RDCleanUp = CleanUp;
  info.capabilities = CONV_CAN_READ | CONV_HAS_CHECKFILE;
  info.formatMask = CONV_FMT_PAL8 | CONV_FMT_RGBA24;
  info.formatId = CONV_ID_GIF;
  SetText(info.name, sizeof info.name, "GIF");
  SetText(info.fileTypeText, sizeof info.fileTypeText, "GIF Files (*.GIF)");
  SetText(info.filePattern, sizeof info.filePattern, "*.GIF");
}

}  // namespace imgio
