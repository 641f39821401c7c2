// tgacodec: reads and writes Truevision TGA files (colour-mapped, true-colour and grey
// images, raw or run-length coded, either origin, two- and four-way interleaving when
// reading). True-colour rows travel as planes: red, green, blue (and alpha).
#include <convapi.h>
#include <convio.h>
#include <convsettings.h>
#include <convuser.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// Implements the converter exports around two state objects, ReadState and WriteState, kept in
// rec->privateState between calls. For reading, Open checks the header and loads the map, then
// RDReadBand draws pixels through NextPixel and GetBytes and spreads them over the planes. For
// writing, WRSetupWriting settles the options and writes header and map at once, then WRWriteBand
// passes pixels through AddPixel and the packet functions to Emit and Flush. An input or output
// failure within a band sets failed, and later band calls return an error. The CleanUp exports
// free the state and come last.
CONV_DECLARE_EXPORTS

namespace {

// The ids index the cache in Text and must stay below its 16 slots; an id outside it yields an
// empty string.
enum {
  IDS_NAME = 1, IDS_FILETYPE = 2, IDS_PATTERN = 3, IDS_KEY_COMPRESSION = 4, IDS_KEY_ORIGIN = 5,
  IDS_KEY_RGBOUTPUT = 6, IDS_ABOUT_TITLE = 7, IDS_ABOUT_TEXT = 8, IDS_RLE = 9,
};

// Texts from the module's string table, loaded once (calls on a converter never overlap).
const char* Text(int id) {
  static char cache[16][128];
  static bool loaded[16];
  if (id < 0 || id >= 16) return "";
  // The slot counts as loaded whatever LoadStringA returns, so a text that is missing is not
  // looked for again. The cache is static, and the returned pointer stays valid after the call.
  if (!loaded[id]) {
    LoadStringA(LvThisModule(), UINT(id), cache[id], sizeof cache[id]);
    loaded[id] = true;
  }
  return cache[id];
}

// Copies at most size - 1 characters, adds the terminator and returns the length without it. A
// size of 4 turns "*.TGA" into "*.T" and returns 3. The size must be at least 1.
int LoadText(int id, char* out, int size) {
  const char* t = Text(id);
  int n = int(strnlen(t, size_t(size - 1)));
  memcpy(out, t, size_t(n));
  out[n] = 0;
  return n;
}

// ---- options dialog ------------------------------------------------------------------------
enum {
  // The buttons of a group must keep consecutive ids, because CheckRadioButton and the enabling
  // loop work on ranges. The dialog and its first button can share 100, since resource ids and
  // control ids are separate.
  IDD_OPTIONS = 100, IDC_BITS15 = 100, IDC_BITS16 = 101, IDC_BITS24 = 102, IDC_BITS32 = 103, IDC_RAW = 104,
  IDC_RLE = 105, IDC_LOWERLEFT = 106, IDC_UPPERLEFT = 107,
};

// The defaults equal the fallback values passed when settings are read. The order of the fields
// matters: WRSetupWriting fills the struct by position.
struct Options {
  int compression = 0;
  int origin = 1;
  int rgbOutput = 24;
  bool bitsEnabled = false;  // RGBOutput applies (RGB images, the settings dialog)
};

#if CONV_HAVE_USER
const char kOptionsProp[] = "LvTgaOptions";

// Edits the Options object whose address arrives with WM_INITDIALOG. The buttons are set from it
// at the start and read back only on OK, so Cancel leaves it untouched.
INT_PTR CALLBACK OptionsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      Options& o = *reinterpret_cast<Options*>(lParam);
      // Only WM_INITDIALOG carries the pointer, so it is kept as a window property for the later
      // WM_COMMAND.
      convuser::User().SetPropA(dlg, kOptionsProp, reinterpret_cast<HANDLE>(lParam));
      // A value other than 15, 16 or 32 selects the 24-bit button, so one button of the group is
      // checked even for an odd setting.
      const int bits = o.rgbOutput == 15 ? IDC_BITS15 : o.rgbOutput == 16 ? IDC_BITS16
                     : o.rgbOutput == 32 ? IDC_BITS32 : IDC_BITS24;
      convuser::User().CheckRadioButton(dlg, IDC_BITS15, IDC_BITS32, bits);
      // Only 1 counts as run-length and, below, only 0 as lower-left. OK then reads the buttons,
      // which turns any other stored number into 0 or 1.
      convuser::User().CheckRadioButton(dlg, IDC_RAW, IDC_RLE, o.compression == 1 ? IDC_RLE : IDC_RAW);
      convuser::User().CheckRadioButton(dlg, IDC_LOWERLEFT, IDC_UPPERLEFT,
                                        o.origin == 0 ? IDC_LOWERLEFT : IDC_UPPERLEFT);
      for (int id = IDC_BITS15; id <= IDC_BITS32; ++id)
        if (HWND c = convuser::User().GetDlgItem(dlg, id)) convuser::User().EnableWindow(c, o.bitsEnabled);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      Options* o = static_cast<Options*>(convuser::User().GetPropA(dlg, kOptionsProp));
      if (id == IDOK) {
        if (o) {
          o->compression = convuser::User().IsDlgButtonChecked(dlg, IDC_RLE) == BST_CHECKED ? 1 : 0;
          o->origin = convuser::User().IsDlgButtonChecked(dlg, IDC_LOWERLEFT) == BST_CHECKED ? 0 : 1;
          // While the bits buttons are disabled the value passes through as it came, since the
          // checked button does not express a choice.
          if (o->bitsEnabled) {
            o->rgbOutput = convuser::User().IsDlgButtonChecked(dlg, IDC_BITS15) == BST_CHECKED   ? 15
                           : convuser::User().IsDlgButtonChecked(dlg, IDC_BITS16) == BST_CHECKED ? 16
                           : convuser::User().IsDlgButtonChecked(dlg, IDC_BITS32) == BST_CHECKED ? 32
                                                                                : 24;
          }
        }
        // A window property has to be removed before its window is destroyed, so both ways out do
        // this ahead of EndDialog.
        convuser::User().RemovePropA(dlg, kOptionsProp);
        convuser::User().EndDialog(dlg, IDOK);
        return TRUE;
      }
      // The dialog manager also sends IDCANCEL for the Escape key, so that takes this path too.
      if (id == IDCANCEL) {
        convuser::User().RemovePropA(dlg, kOptionsProp);
        convuser::User().EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}
#endif

// Shows the options dialog on a copy of the options; true (options taken) on OK.
bool RunOptionsDialog(HWND owner, Options& o) {
#if CONV_HAVE_USER
  // With no user layer bound the dialog cannot appear, and the result is the same as Cancel: a
  // save that asked for the dialog ends with CONV_CANCELLED.
  if (!convuser::User().bound) return false;
  Options edit = o;
  INT_PTR r = convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(IDD_OPTIONS), owner, OptionsDlgProc,
                              reinterpret_cast<LPARAM>(&edit));
  // DialogBoxParamA returns 0 or -1 when the dialog cannot be created, so a failure also leaves
  // the caller's options alone.
  if (r != IDOK) return false;
  o = edit;
  return true;
#else
  (void)owner; (void)o;
  return false;  // built without the user layer: nothing can be chosen
#endif
}

// TGA numbers are stored low byte first; the bytes 0x2C 0x01 give 300. Working byte by byte needs
// no alignment and does not depend on the host's byte order. Put16 is the reverse.
inline uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
inline void Put16(BYTE* p, unsigned v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }

enum Class { CLS_PALETTE, CLS_RGB, CLS_GREY };

// ---- reading ------------------------------------------------------------------------------
struct ReadState {
  INT file = -1;
  Class cls = CLS_RGB;
  int width = 0, height = 0;
  // depth is the number of bits in a stored pixel, and alphaBits is the low four bits of the
  // descriptor.
  int depth = 0, alphaBits = 0;
  int bytesPerPixel = 0;
  int bitsPerSample = 0;
  bool bottomUp = false;
  bool rle = false;
  bool badCompression = false;   // types 32 and 33
  int factor = 1, passes = 0;
  // Set only for raw files without interleaving, where the offset of a row follows from its
  // number.
  bool random = false;
  BYTE map[3][256] = {};         // red, green, blue
  int64_t dataOffset = 0;
  int rowsDelivered = 0;
  bool failed = false;
  // read buffer
  BYTE buf[2048];
  // Equal positions mean that the buffer is empty. The file position runs ahead of the pixels used
  // so far, by whatever is still waiting here.
  int bufPos = 0, bufFill = 0;
  // run-length packet state
  int packetLeft = 0;
  bool repeat = false;
  // Holds the pixel decoded last. Within a run it is simply left in place and used again.
  BYTE pixel[4] = {};
};

// Delivers exactly n bytes, refilling the buffer as often as needed, so a pixel may lie across two
// fills. The end of the file before that counts as a failure, and part of out may then have been
// written.
bool GetBytes(ReadState& s, BYTE* out, int n) {
  while (n > 0) {
    if (s.bufPos == s.bufFill) {
      long got = convio::Read(s.file, s.buf, sizeof s.buf);
      if (got <= 0) return false;
      s.bufPos = 0;
      s.bufFill = int(got);
    }
    int k = std::min(n, s.bufFill - s.bufPos);
    memcpy(out, s.buf + s.bufPos, size_t(k));
    s.bufPos += k;
    out += k;
    n -= k;
  }
  return true;
}

// Leaves the next pixel in s.pixel. The packet state outlives the call, so a packet may cross a
// row end: header 0x85 reads one pixel and serves it six times, while 0x03 announces four pixels
// that are read one by one.
bool NextPixel(ReadState& s) {
  if (!s.rle) return GetBytes(s, s.pixel, s.bytesPerPixel);
  if (s.packetLeft == 0) {
    BYTE h;
    if (!GetBytes(s, &h, 1)) return false;
    s.repeat = h & 0x80;
    s.packetLeft = (h & 0x7F) + 1;
    if (s.repeat && !GetBytes(s, s.pixel, s.bytesPerPixel)) return false;
  }
  --s.packetLeft;
  if (!s.repeat) return GetBytes(s, s.pixel, s.bytesPerPixel);
  return true;
}

// Opens the file: reads the header and the colour map. 0, 2, 4 or 5.
ConvResult Open(ReadState& s, INT file, bool wantRandom) {
  s.file = file;
  BYTE h[18];
  if (convio::Seek(file, 0, 0) != 0 || !convio::ReadAll(file, h, 18)) return CONV_READ_ERROR;
  // The size bounds what the header claims: the map and the raw pixels must fit into the file
  // before they are read.
  const long fileSize = convio::Size(file);
  if (fileSize < 0) return CONV_READ_ERROR;
  const int idLen = h[0], mapType = h[1], type = h[2];
  const int mapFirst = U16(h + 3), mapLen = U16(h + 5), mapEntry = h[7];
  s.width = U16(h + 12);
  s.height = U16(h + 14);
  s.depth = h[16];
  const int desc = h[17];
  s.alphaBits = desc & 15;
  switch (type) {
    case 1: case 9:
      // Without a colour map the indices have no colours, so the file is refused.
      if (mapType != 1) return CONV_READ_ERROR;
      s.cls = CLS_PALETTE;
      break;
    case 2: case 10:
      s.cls = CLS_RGB;
      break;
    case 3: case 11:
      s.cls = CLS_GREY;
      break;
    case 32: case 33:
      // These two types pass here so that the header can still be reported; badCompression makes
      // the first RDReadBand fail.
      if (mapType != 1) return CONV_READ_ERROR;
      s.cls = CLS_PALETTE;
      s.badCompression = true;
      break;
    default:
      return CONV_READ_ERROR;
  }
  s.rle = type >= 9 && type <= 11;
  if (desc & 0x10) return CONV_NOT_SUPPORTED;          // right-to-left
  const int interleave = desc >> 6;
  if (interleave == 3) return CONV_NOT_SUPPORTED;
  // The factor is the distance between neighbouring rows of a pass; 1 means rows without
  // interleaving.
  s.factor = interleave == 1 ? 2 : interleave == 2 ? 4 : 1;
  s.bottomUp = !(desc & 0x20);
  if (s.width == 0 || s.height == 0) return CONV_READ_ERROR;
  s.passes = (s.height - 1 + s.factor) / s.factor;
  const int samples = s.cls == CLS_RGB ? 3 : 1;
  const int bytesPerSample = (s.depth + 7) / 8;
  // At depth 16, alpha bits of 0 or 1 both give 5, as 16 / 3 and 15 / 3. Depth 32 is fixed at 8,
  // since a header that declares no alpha bits would give 32 / 3 = 10 and be refused.
  s.bitsPerSample = s.depth == 32 ? 8 : (s.depth - s.alphaBits) / samples;
  if (bytesPerSample > 4 || s.bitsPerSample > 8 || s.bitsPerSample <= 0 || s.alphaBits > s.depth)
    return CONV_READ_ERROR;
  if (s.cls == CLS_RGB) {
    if (s.depth != 15 && s.depth != 16 && s.depth != 24 && s.depth != 32) return CONV_NOT_SUPPORTED;
    // Depths 15 and 16 both take two bytes, 24 takes three and 32 takes four.
    s.bytesPerPixel = bytesPerSample;
  } else {
    // index and grey pixels are one byte each
    if (s.depth != 8) return CONV_NOT_SUPPORTED;
    s.bytesPerPixel = 1;
  }
  // The offsets are kept in 64 bits, so that sums of header values cannot overflow before they are
  // compared with the file size.
  int64_t pos = 18 + idLen;
  if (mapType == 1) {
    const int compBits = mapEntry / 3;
    const int entryBytes = (mapEntry + 7) / 8;
    // The limit of 24 bits keeps an entry within three bytes, so the four-byte entry buffer below
    // is large enough. Images of other classes do not use the map, and for them it is only
    // skipped.
    if (s.cls == CLS_PALETTE && (compBits > 8 || mapEntry > 24)) return CONV_NOT_SUPPORTED;
    const int64_t mapBytes = int64_t(mapLen) * entryBytes;
    if (pos + mapBytes > fileSize) return CONV_READ_ERROR;
    if (s.cls == CLS_PALETTE) {
      if (compBits <= 0) return CONV_READ_ERROR;
      if (convio::Seek(file, long(pos), 0) != pos) return CONV_READ_ERROR;
      // entry k of the map is colour index first + k; indices below the first stay black
      BYTE entry[4] = {};
      for (int k = 0; k < mapLen; ++k) {
        if (!convio::ReadAll(file, entry, UINT(entryBytes))) return CONV_READ_ERROR;
        const int i = mapFirst + k;
        // Pixels are single bytes and cannot reach such an index. The entry has still been read,
        // which keeps the file position right.
        if (i >= 256) continue;
        uint32_t v = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16;
        // Blue sits in the lowest bits, then green, then red. With 16-bit entries compBits is 5,
        // so 0x7C00 gives red 31 << 3 = 248 and 0 for the other two.
        const uint32_t mask = (1u << compBits) - 1;
        const int up = 8 - compBits;
        s.map[2][i] = BYTE((v & mask) << up);
        s.map[1][i] = BYTE(((v >> compBits) & mask) << up);
        s.map[0][i] = BYTE(((v >> (2 * compBits)) & mask) << up);
      }
    }
    pos += mapBytes;
  }
  s.dataOffset = pos;
  if (pos >= fileSize) return CONV_READ_ERROR;
  // Raw pixels have a known length and must all be present. The length of coded data is not known
  // in advance, so a cut is noticed only while rows are read.
  if (!s.rle && pos + int64_t(s.width) * s.height * s.bytesPerPixel > fileSize) return CONV_READ_ERROR;
  s.random = wantRandom && !s.rle && s.factor == 1;
  // Sequential reading relies on the file standing at the first pixel when Open returns.
  if (convio::Seek(file, long(pos), 0) != pos) return CONV_READ_ERROR;
  return CONV_OK;
}

// Stored position of an image row (random access; files without interleaving).
int StoredIndex(const ReadState& s, int r) { return s.bottomUp ? s.height - 1 - r : r; }

// Image row of the b-th stored row of an interleaved file: pass k holds the rows k,
// k + factor, k + 2 x factor, ...; the passes need not be of equal length.
int InterleavedRow(const ReadState& s, int b) {
  // With height 13 and factor 4, stored row 5 goes past pass 0, which has (13 + 3) / 4 = 4 rows,
  // and becomes b = 1 in pass 1: row 1 + 1 * 4 = 5. The lengths add up to the height, so the
  // return after the loop serves only a b out of range.
  for (int pass = 0; pass < s.factor; ++pass) {
    int len = (s.height - pass + s.factor - 1) / s.factor;
    if (b < len) return pass + b * s.factor;
    b -= len;
  }
  return s.height - 1;
}

// ---- writing ------------------------------------------------------------------------------
struct WriteState {
  INT file = -1;
  int width = 0, height = 0;
  Class cls = CLS_RGB;
  bool rle = false;
  bool bottomUp = false;
  bool random = false;
  int depth = 0, alphaBits = 0, bitsPerSample = 0, bytesPerPixel = 0;
  int mapLength = 0;
  int64_t dataOffset = 0;
  // Counts the bands written in either access mode; reaching the height triggers the final flush.
  int rowsWritten = 0;
  bool failed = false;
  BYTE buf[2048];
  int bufFill = 0;
  // run-length encoder
  BYTE raw[128][4];
  int rawCount = 0;
  int runCount = 0;
  // While a run is open rawCount is 0, so at most one packet is pending at any time.
  bool inRun = false;
  BYTE runPixel[4];
};

// An empty buffer counts as success. After a failed write the bytes stay in the buffer.
bool Flush(WriteState& w) {
  if (w.bufFill && !convio::WriteAll(w.file, w.buf, UINT(w.bufFill))) return false;
  w.bufFill = 0;
  return true;
}

// The buffer is written out only when it is full and more bytes arrive, so the last bytes stay in
// memory until the caller uses Flush.
bool Emit(WriteState& w, const BYTE* p, int n) {
  while (n > 0) {
    if (w.bufFill == int(sizeof w.buf) && !Flush(w)) return false;
    int k = std::min(n, int(sizeof w.buf) - w.bufFill);
    memcpy(w.buf + w.bufFill, p, size_t(k));
    w.bufFill += k;
    p += k;
    n -= k;
  }
  return true;
}

// Writes one raw packet of up to 128 pixels, with the count less one as its header. A count of 0
// writes nothing, which happens when a run begins with the only waiting pixel. The caller resets
// rawCount.
bool EmitRaw(WriteState& w, int count) {
  if (count <= 0) return true;
  BYTE h = BYTE(count - 1);
  if (!Emit(w, &h, 1)) return false;
  for (int i = 0; i < count; ++i)
    if (!Emit(w, w.raw[i], w.bytesPerPixel)) return false;
  return true;
}

// The header is 128 plus the length less one: 129 for a run of two, 255 for the longest run of
// 128.
bool EmitRun(WriteState& w) {
  BYTE h = BYTE((w.runCount - 1) + 128);
  w.inRun = false;
  return Emit(w, &h, 1) && Emit(w, w.runPixel, w.bytesPerPixel);
}

// For the pixels A B B B C, A and the first B wait as raw. The second B writes A out alone and
// opens a run of two, the third makes it three, and C writes the run and waits as raw itself.
bool AddPixel(WriteState& w, const BYTE* px) {
  const int n = w.bytesPerPixel;
  if (!w.rle) return Emit(w, px, n);
  if (w.inRun) {
    if (!memcmp(px, w.runPixel, size_t(n))) {
      // Closing the run at 128 keeps the count within seven bits. A further equal pixel waits as
      // raw and opens a new run with the one after it.
      if (++w.runCount == 128) return EmitRun(w);
      return true;
    }
    if (!EmitRun(w)) return false;
  }
  // The last waiting pixel becomes the first of the run, so only the ones before it go out as raw.
  if (w.rawCount > 0 && !memcmp(px, w.raw[w.rawCount - 1], size_t(n))) {
    if (!EmitRaw(w, w.rawCount - 1)) return false;
    w.rawCount = 0;
    memcpy(w.runPixel, px, size_t(n));
    w.runCount = 2;
    w.inRun = true;
    return true;
  }
  memcpy(w.raw[w.rawCount++], px, size_t(n));
  // Emptying the array when it is full keeps rawCount below 128 on the next call, so there is
  // always a free slot.
  if (w.rawCount == 128) {
    if (!EmitRaw(w, 128)) return false;
    w.rawCount = 0;
  }
  return true;
}

// Writes out the open packet: every packet ends with its row.
bool EndPackets(WriteState& w) {
  if (w.inRun && !EmitRun(w)) return false;
  if (w.rawCount && !EmitRaw(w, w.rawCount)) return false;
  w.rawCount = 0;
  return true;
}

}  // namespace

// ---- exports ------------------------------------------------------------------------------

LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_3; }

// Returns the length of the file pattern, or 0 when info is null.
LVAPI_C int ConvGetDllInfo(ConvDllInfo* info, DWORD) {
  if (!info) return 0;
  info->capabilities = CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_ABOUT | CONV_HAS_SETUP;
  info->formatMask = CONV_FMT_GREY8 | CONV_FMT_PAL8 | CONV_FMT_RGB24 | CONV_FMT_RGBA24;
  info->formatId = CONV_ID_TGA;
  LoadText(IDS_NAME, info->name, sizeof info->name);
  LoadText(IDS_FILETYPE, info->fileTypeText, sizeof info->fileTypeText);
  return LoadText(IDS_PATTERN, info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) {
#if CONV_HAVE_USER
  if (!convuser::User().bound) return 0;
  return convuser::User().MessageBoxA(owner, Text(IDS_ABOUT_TEXT), Text(IDS_ABOUT_TITLE), MB_OK | MB_ICONINFORMATION);
#else
  (void)owner;
  return 1;  // IDOK: built without the user layer
#endif
}

// The options dialog on the three settings; Origin and Compression as the radio buttons
// show them, RGBOutput only where the bits buttons are enabled.
LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath) {
  const char* sec = Text(IDS_NAME);
  Options o;
  // The section argument is null here: set-up works on the settings file and not on the options of
  // a single save.
  o.compression = convsettings::ReadSectionInt(nullptr, Text(IDS_KEY_COMPRESSION), sec, 0, settingsPath);
  o.origin = convsettings::ReadSectionInt(nullptr, Text(IDS_KEY_ORIGIN), sec, 1, settingsPath);
  o.rgbOutput = convsettings::ReadSectionInt(nullptr, Text(IDS_KEY_RGBOUTPUT), sec, 24, settingsPath);
  o.bitsEnabled = true;
  if (!RunOptionsDialog(owner, o)) return 0;
  char v[16];
  snprintf(v, sizeof v, "%u", unsigned(o.compression));
  int r = convsettings::ProfileWrite(sec, Text(IDS_KEY_COMPRESSION), v, settingsPath);
  snprintf(v, sizeof v, "%u", unsigned(o.origin));
  // The write stands before && r, so it is carried out even if an earlier one failed; the result
  // is nonzero only if all three succeeded.
  r = convsettings::ProfileWrite(sec, Text(IDS_KEY_ORIGIN), v, settingsPath) && r;
  snprintf(v, sizeof v, "%u", unsigned(o.rgbOutput));
  return convsettings::ProfileWrite(sec, Text(IDS_KEY_RGBOUTPUT), v, settingsPath) && r;
}

LVAPI_C ConvResult RDGetImageInfo(INT file, int, DWORD, ConvImageInfo* info) {
  if (!info) return CONV_FAILURE;
  // This state lives only for the call and is deleted on either outcome. The fields of info are
  // filled in only when Open succeeds.
  ReadState* s = new (std::nothrow) ReadState;
  if (!s) return CONV_NO_MEMORY;
  ConvResult r = Open(*s, file, false);
  if (r == CONV_OK) {
    info->width = s->width;
    info->height = s->height;
    info->resolutionUnit = CONV_RES_NONE;
    if (s->rle) LoadText(IDS_RLE, info->compressionText, sizeof info->compressionText);
    else info->compressionText[0] = 0;
    // Counts colour bits only: a 16-bit pixel reports 5 * 3 = 15 and a 32-bit one 24.
    info->bitsPerPixel = WORD(s->bitsPerSample * (s->cls == CLS_RGB ? 3 : 1));
    info->colorClass = s->cls == CLS_PALETTE ? CONV_PALETTE
                       : s->cls == CLS_GREY ? CONV_GREY
                       : s->depth == 32     ? CONV_RGB_ALPHA
                                            : CONV_RGB;
  }
  delete s;
  return r;
}

LVAPI_C ConvResult RDReadHeader(ConvImageRecord* rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  ReadState* s = new (std::nothrow) ReadState;
  if (!s) return CONV_NO_MEMORY;
  // The state is attached before Open runs, so after a failed header RDCleanUp still finds it and
  // frees it.
  rec->privateState = s;
  ConvResult r = Open(*s, rec->file, true);
  if (r) {
    s->failed = true;
    return r;
  }
  rec->width = s->width;
  rec->height = s->height;
  rec->resolutionUnit = CONV_RES_NONE;
  switch (s->cls) {
    case CLS_PALETTE:
      rec->planes = 1;
      rec->bitsPerPixel = WORD(s->depth);
      rec->colorType = CONV_PALETTE;
      if (rec->palette)
        for (int c = 0; c < 3; ++c) memcpy(rec->palette + 256 * c, s->map[c], 256);
      break;
    case CLS_RGB:
      rec->planes = 3;
      rec->bitsPerPixel = 24;
      // Alpha is announced by the colour type and not by the plane count. RDReadBand then writes a
      // fourth plane, and the band must have room for it.
      rec->colorType = s->depth == 32 ? CONV_RGB_ALPHA : CONV_RGB;
      break;
    case CLS_GREY:
      rec->planes = 1;
      rec->bitsPerPixel = WORD(s->depth);
      rec->colorType = CONV_GREY;
      break;
  }
  rec->fileBitsPerPixel = WORD(s->depth);
  // The length of one plane: each sample takes one byte in the band, whatever the depth in the
  // file.
  rec->bytesPerRow = s->width;
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  // Interleaved rows arrive out of order, so the codec chooses them and RDReadBand reports each
  // number in rec->firstRow.
  if (s->factor > 1) {
    rec->accessOffered = CONV_ACCESS_CONVERTER;
    rec->rowDirection = CONV_ROWS_TOPDOWN;
  } else if (s->rle) {
    rec->accessOffered = s->bottomUp ? CONV_ACCESS_BOTTOMUP : CONV_ACCESS_TOPDOWN;
    rec->rowDirection = s->bottomUp ? CONV_ROWS_BOTTOMUP : CONV_ROWS_TOPDOWN;
  } else {
    rec->accessOffered = CONV_ACCESS_RANDOM;
    rec->rowDirection = CONV_ROWS_TOPDOWN;
  }
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  return CONV_OK;
}

LVAPI_C ConvResult RDSetupReading(ConvImageRecord*) { return CONV_OK; }

// Delivers one row. With random access the caller names it in firstRow; otherwise the next stored
// row is decoded and its number put there. After CONV_OK the band is complete, while after a
// failure part of it may already be overwritten.
LVAPI_C ConvResult RDReadBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  ReadState& s = *static_cast<ReadState*>(rec->privateState);
  if (s.failed) return CONV_READ_ERROR;
  if (s.badCompression) {
    s.failed = true;
    return CONV_READ_ERROR;
  }
  int row;
  if (s.random && rec->accessInUse == CONV_ACCESS_RANDOM) {
    row = rec->firstRow;
    if (row < 0 || row >= s.height) return CONV_READ_ERROR;
    // The product is formed in 64 bits, because 65535 rows of 65535 pixels at 4 bytes go far
    // beyond an int.
    int64_t off = s.dataOffset + int64_t(StoredIndex(s, row)) * s.width * s.bytesPerPixel;
    if (convio::Seek(s.file, long(off), 0) != off) { s.failed = true; return CONV_READ_ERROR; }
    // The buffer still holds bytes from the old position; without this reset they would be taken
    // for the start of the new row.
    s.bufPos = s.bufFill = 0;
  } else {
    if (s.rowsDelivered >= s.height) return CONV_NO_MORE_ROWS;
    const int n = s.rowsDelivered;
    // In a bottom-up file the first stored row is the last of the image: with height 13, n = 0
    // gives 12.
    const int b = s.bottomUp ? s.height - 1 - n : n;
    row = s.factor > 1 ? InterleavedRow(s, b) : b;
    rec->firstRow = row;
  }
  const int w = s.width;
  const int bpr = rec->bytesPerRow;
  for (int x = 0; x < w; ++x) {
    if (!NextPixel(s)) {
      s.failed = true;
      return CONV_READ_ERROR;
    }
    const BYTE* p = s.pixel;
    if (s.cls == CLS_RGB) {
      BYTE r, g, b, a = 255;
      if (s.bytesPerPixel == 2) {
        // Five bits each for blue, green and red from the bottom up: 0x03E0 is green 31, delivered
        // as 31 << 3 = 248. The top bit is ignored.
        unsigned v = U16(p);
        b = BYTE((v & 31) << 3);
        g = BYTE(((v >> 5) & 31) << 3);
        r = BYTE(((v >> 10) & 31) << 3);
      } else {
        b = p[0];
        g = p[1];
        r = p[2];
        if (s.bytesPerPixel == 4) a = p[3];
      }
      band[x] = r;
      band[bpr + x] = g;
      band[2 * bpr + x] = b;
      if (rec->colorType == CONV_RGB_ALPHA) band[3 * bpr + x] = a;
    } else {
      // A header may declare alpha bits inside a one-byte pixel: with 4 of them the sample has 4
      // bits and the mask is 15. Grey is then scaled up, so 15 becomes 240, while an index is kept
      // as it is.
      const int mask = (1 << s.bitsPerSample) - 1;
      band[x] = s.cls == CLS_PALETTE ? BYTE(p[0] & mask) : BYTE((p[0] & mask) << (8 - s.bitsPerSample));
    }
  }
  ++s.rowsDelivered;
  return CONV_OK;
}

// Clearing the pointer lets a second call, or a call after a failed set-up, return at once.
LVAPI_C void RDCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<ReadState*>(rec->privateState);
  rec->privateState = nullptr;
}

LVAPI_C ConvResult WRSetupWriting(ConvImageRecord* rec, ConvSectionBuffer* section, int show) {
  if (!rec) return CONV_FAILURE;
  const char* sec = Text(IDS_NAME);
  const char* path = rec->settingsPath;
  int compression = convsettings::ReadSectionInt(section, Text(IDS_KEY_COMPRESSION), sec, 0, path);
  int origin = convsettings::ReadSectionInt(section, Text(IDS_KEY_ORIGIN), sec, 1, path);
  int rgbOutput = convsettings::ReadSectionInt(section, Text(IDS_KEY_RGBOUTPUT), sec, 24, path);
  if (show) {
    // The bits buttons apply to plain RGB only; an alpha image is written with 32 bits in any
    // case.
    Options o{compression, origin, rgbOutput, rec->colorType == CONV_RGB};
    if (!RunOptionsDialog(rec->ownerWindow, o)) return CONV_CANCELLED;
    compression = o.compression;
    origin = o.origin;
    rgbOutput = o.rgbOutput;
  }
  // The choices go back into the section before they are checked. RGBOutput is added for RGB only,
  // so other images leave that entry as it was.
  convsettings::SetSectionInt(section, Text(IDS_KEY_COMPRESSION), compression);
  convsettings::SetSectionInt(section, Text(IDS_KEY_ORIGIN), origin);
  if (rec->colorType == CONV_RGB) convsettings::SetSectionInt(section, Text(IDS_KEY_RGBOUTPUT), rgbOutput);
  if (rgbOutput != 15 && rgbOutput != 16 && rgbOutput != 24 && rgbOutput != 32) rgbOutput = 24;

  // The header stores both sizes in 16 bits, so larger images cannot be described.
  if (rec->width <= 0 || rec->height <= 0 || rec->width > 0xFFFF || rec->height > 0xFFFF) return CONV_NOT_SUPPORTED;
  WriteState* w = new (std::nothrow) WriteState;
  if (!w) return CONV_NO_MEMORY;
  w->file = rec->file;
  w->width = rec->width;
  w->height = rec->height;
  w->rle = compression == 1;
  w->bottomUp = origin == 0;
  // Raw rows have fixed offsets and can be written in any order; coded rows must follow one
  // another.
  w->random = !w->rle;
  int samples = 1;
  if (rec->colorType == CONV_RGB_ALPHA) {
    w->cls = CLS_RGB;
    w->depth = 32;
    w->alphaBits = 8;
    samples = 3;
  } else if (rec->bitsPerPixel == 24 && rec->colorType == CONV_RGB) {
    w->cls = CLS_RGB;
    w->depth = rgbOutput;
    w->alphaBits = rgbOutput == 32 ? 8 : 0;
    samples = 3;
  } else if (rec->colorType == CONV_PALETTE) {
    w->cls = CLS_PALETTE;
    w->depth = rec->bitsPerPixel;
    // A depth outside 1 to 8 leaves the map length at 0, which the check below turns into
    // CONV_NOT_SUPPORTED.
    w->mapLength = rec->bitsPerPixel >= 1 && rec->bitsPerPixel <= 8 ? 1 << rec->bitsPerPixel : 0;
  } else {
    w->cls = CLS_GREY;
    w->depth = rec->bitsPerPixel;
  }
  w->bytesPerPixel = (w->depth + 7) / 8;
  w->bitsPerSample = w->depth == 32 ? 8 : (w->depth - w->alphaBits) / samples;
  const bool valid = w->bytesPerPixel >= 1 && w->bytesPerPixel <= 4 && w->alphaBits < 16 && w->bitsPerSample >= 1 &&
                     w->bitsPerSample <= 8 && (compression == 0 || compression == 1) &&
                     (w->cls != CLS_PALETTE || (rec->palette && w->mapLength));
  // A refusal comes before anything is written, and the state is deleted here because privateState
  // does not point to it yet.
  if (!valid) {
    delete w;
    return CONV_NOT_SUPPORTED;
  }
  // header and colour map
  BYTE h[18 + 256 * 3] = {};
  h[1] = w->mapLength ? 1 : 0;
  // Adding 8 selects the run-length form of a type: palette 1 becomes 9, RGB 2 becomes 10 and grey
  // 3 becomes 11.
  h[2] = BYTE((w->cls == CLS_PALETTE ? 1 : w->cls == CLS_RGB ? 2 : 3) + (w->rle ? 8 : 0));
  Put16(h + 5, unsigned(w->mapLength));
  h[7] = w->mapLength ? 24 : 0;
  Put16(h + 12, unsigned(w->width));
  Put16(h + 14, unsigned(w->height));
  h[16] = BYTE(w->depth);
  h[17] = BYTE(w->alphaBits | (w->bottomUp ? 0 : 0x20));
  BYTE* p = h + 18;
  // The file wants each entry as blue, green, red, so the palette planes are read from the last to
  // the first.
  for (int i = 0; i < w->mapLength; ++i) {
    *p++ = rec->palette[512 + i];
    *p++ = rec->palette[256 + i];
    *p++ = rec->palette[i];
  }
  if (!convio::WriteAll(w->file, h, UINT(p - h))) {
    delete w;
    return CONV_OUTPUT_ERROR;
  }
  // Row offsets are counted from here: 18 without a map, 18 + 256 * 3 = 786 with a full one.
  w->dataOffset = p - h;
  rec->privateState = w;
  rec->planes = rec->colorType == CONV_RGB_ALPHA ? 4 : w->cls == CLS_RGB ? 3 : 1;
  rec->bytesPerRow = w->width;
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  if (w->random) {
    rec->accessOffered = CONV_ACCESS_RANDOM;
    rec->rowDirection = w->bottomUp ? CONV_ROWS_BOTTOMUP : CONV_ROWS_TOPDOWN;
  } else {
    rec->accessOffered = w->bottomUp ? CONV_ACCESS_BOTTOMUP : CONV_ACCESS_TOPDOWN;
    rec->rowDirection = w->bottomUp ? CONV_ROWS_BOTTOMUP : CONV_ROWS_TOPDOWN;
  }
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  rec->firstRow = 0;
  rec->rowCount = 1;
  return CONV_OK;
}

LVAPI_C ConvResult WRWriteHeader(ConvImageRecord*) { return CONV_OK; }

// Writes one row taken from the planes in band. With random access the caller's firstRow decides
// its place; otherwise rows are taken in stored order and firstRow is set to match. A call after
// the last row is refused.
LVAPI_C ConvResult WRWriteBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  WriteState& w = *static_cast<WriteState*>(rec->privateState);
  if (w.failed) return CONV_OUTPUT_ERROR;
  if (w.rowsWritten >= w.height) return CONV_FAILURE;
  if (w.random && rec->accessInUse == CONV_ACCESS_RANDOM) {
    const int row = rec->firstRow;
    if (row < 0 || row >= w.height) return CONV_FAILURE;
    int64_t off = w.dataOffset + int64_t(w.bottomUp ? w.height - 1 - row : row) * w.width * w.bytesPerPixel;
    // The flush has to come before the seek, or bytes of the row before would land at the new
    // position.
    if (!Flush(w) || convio::Seek(w.file, long(off), 0) != off) {
      w.failed = true;
      return CONV_OUTPUT_ERROR;
    }
  } else {
    rec->firstRow = w.bottomUp ? w.height - 1 - w.rowsWritten : w.rowsWritten;
  }
  const int bpr = rec->bytesPerRow;
  const bool alpha = rec->planes == 4;
  for (int x = 0; x < w.width; ++x) {
    BYTE px[4] = {};
    if (w.cls == CLS_RGB) {
      const BYTE r = band[x], g = band[bpr + x], b = band[2 * bpr + x];
      if (w.depth == 32) {
        px[0] = b;
        px[1] = g;
        px[2] = r;
        px[3] = alpha ? band[3 * bpr + x] : 255;
      } else {
        const int n = w.bitsPerSample;
        // Each sample drops its low bits and is packed with blue lowest. At 15 bits, red 255,
        // green 0 and blue 8 give 31 << 10 | 1 = 0x7C01, stored as 0x01 0x7C. At 24 bits the same
        // line yields the bytes blue, green, red.
        uint32_t v = uint32_t(b >> (8 - n)) | uint32_t(g >> (8 - n)) << n | uint32_t(r >> (8 - n)) << (2 * n);
        for (int i = 0; i < w.bytesPerPixel; ++i) px[i] = BYTE(v >> (8 * i));
      }
    } else {
      // grey values are scaled down to the sample size; palette indices are kept
      px[0] = w.cls == CLS_GREY && w.bitsPerSample < 8 ? BYTE(band[x] >> (8 - w.bitsPerSample)) : band[x];
    }
    if (!AddPixel(w, px)) {
      w.failed = true;
      return CONV_OUTPUT_ERROR;
    }
  }
  // Packets are closed first, so that their bytes are in the buffer when the last row flushes it.
  // An error held back by buffering is therefore reported with that row.
  if ((w.rle && !EndPackets(w)) || (++w.rowsWritten == w.height && !Flush(w))) {
    w.failed = true;
    return CONV_OUTPUT_ERROR;
  }
  return CONV_OK;
}

// Nothing is left to do here, because the last band has already emptied the buffer.
LVAPI_C ConvResult WREndWriting(ConvImageRecord*) { return CONV_OK; }

// Frees the state without flushing: when writing stops before the last row, bytes still in the
// buffer are dropped.
LVAPI_C void WRCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<WriteState*>(rec->privateState);
  rec->privateState = nullptr;
}
