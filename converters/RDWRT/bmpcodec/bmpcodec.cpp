// bmpcodec: reads and writes device-independent bitmap files (Windows layout with a
// 40-byte information header, uncompressed, bit fields, RLE4 or RLE8, and the OS/2 layout
// with a 12-byte core header). Rows are handed over as stored: padded to 4 bytes, colour
// samples blue, green, red.
#include <convapi.h>
#include <convio.h>
#include <convsettings.h>
#include <convuser.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "bmplang.h"
#include "bmprle.h"

// Exports the entry points through which a host reads and writes bitmap files, either in bands of
// rows or, for run-length data, strictly in sequence. For reading, RDReadHeader checks the headers
// and leaves a ReadState in rec->privateState, RDReadBand delivers rows from it, and RDCleanUp
// frees it. For writing, WRSetupWriting settles the variant and the layout in a WriteState; then
// follow WRWriteHeader, the WRWriteBand calls, WREndWriting and WRCleanUp. Texts and the options
// dialog come from the module's resources in a language chosen once per process, and the chosen
// variant is stored by its displayed name.
CONV_DECLARE_EXPORTS

namespace {

// ---- texts ----------------------------------------------------------------------------
enum {
  // Text uses these ids as indexes into a cache of 16 entries, so an id of 16 or more would come
  // back as empty text.
  IDS_NAME = 1, IDS_FILETYPE = 2, IDS_PATTERN = 3, IDS_WIN = 5, IDS_RLE = 6, IDS_OS2 = 7,
  IDS_FMT_WIN = 8, IDS_FMT_OS2 = 9, IDS_RLE4 = 10, IDS_RLE8 = 11, IDS_ABOUT_TITLE = 12,
  IDS_ABOUT_TEXT = 13,
};

// The language of the texts and the dialog, chosen once per process by the language file
// in the program folder.
int Language() {
  static const int lang = [] {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result as large as the buffer means that the path was cut, so no file name can be built
    // from it.
    if (n == 0 || n >= sizeof path) return bmplang::kSystemDefault;
    char* slash = strrchr(path, '/');
    // The length of the folder part including its slash. The file name is then written over the
    // program's own name in the same buffer.
    const size_t dir = slash ? size_t(slash + 1 - path) : 0;
    const char kFile[] = "ZKLANGSP.INI";
    // sizeof counts the terminator, so the test and the copy below both include it.
    if (dir + sizeof kFile > sizeof path) return bmplang::kSystemDefault;
    memcpy(path + dir, kFile, sizeof kFile);
    // Most installations have no language file, or no such section: one look-up says so.
    char section[4];
    if (GetPrivateProfileSectionA("FORCELANGUAGE", section, sizeof section, path) == 0)
      return bmplang::Choose(bmplang::kAbsent, bmplang::kAbsent);
    // kAbsent as the default lets Choose tell a missing key from a stored number.
    const UINT primary = GetPrivateProfileIntA("FORCELANGUAGE", "LANGUAGE", int(bmplang::kAbsent), path);
    const UINT sub = GetPrivateProfileIntA("FORCELANGUAGE", "SUBLANGUAGE", int(bmplang::kAbsent), path);
    return bmplang::Choose(primary, sub);
  }();
  return lang;
}

// One string of the chosen language's string block, converted to the system code page;
// false when that language has no such string.
bool LoadLanguageString(int id, char* out, int size) {
  // False sends the caller to the ordinary LoadStringA, which picks the language by the system's
  // rules.
  const int lang = Language();
  if (lang == bmplang::kSystemDefault) return false;
  HMODULE m = LvThisModule();
  // String resources are stored in blocks of 16, numbered from 1: id 13 is string 13 of block 1,
  // and an id of 17 would be string 1 of block 2.
  HRSRC r = FindResourceExA(m, RT_STRING, MAKEINTRESOURCEA(id / 16 + 1), WORD(lang));
  const BYTE* p = r ? static_cast<const BYTE*>(LockResource(LoadResource(m, r))) : nullptr;
  if (!p) return false;
  const size_t words = SizeofResource(m, r) / 2;
  // The words are put together from single bytes, low byte first, so the block needs no particular
  // alignment.
  auto word = [p](size_t i) { return WCHAR(p[2 * i] | p[2 * i + 1] << 8); };
  size_t pos = 0;
  // Each string is a length word followed by that many characters, with no terminator. Reaching
  // string 3 means stepping over strings 0, 1 and 2, each time by the length plus one.
  for (int k = 0; k < id % 16; ++k) {
    if (pos >= words) return false;
    pos += 1 + word(pos);
  }
  // Unused places in a block have length 0, which counts as a missing string.
  if (pos >= words || word(pos) == 0) return false;
  // A length that reaches past the block is cut to the words that are left.
  const size_t len = std::min<size_t>(word(pos), words - pos - 1);
  std::vector<WCHAR> text(len);
  for (size_t i = 0; i < len; ++i) text[i] = word(pos + 1 + i);
  // One byte is held back for the terminator, which the call does not write when it is given an
  // explicit length. Text that does not fit makes the call return 0, and so this function return
  // false.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(len), out, size - 1, nullptr, nullptr);
  if (n <= 0) return false;
  out[n] = 0;
  return true;
}

// Texts from the module's string table, loaded once (calls on a converter never overlap).
const char* Text(int id) {
  // The cache is static, so returned pointers stay valid for the life of the process.
  static char cache[16][128];
  static bool loaded[16];
  if (id < 0 || id >= 16) return "";
  if (!loaded[id]) {
    if (!LoadLanguageString(id, cache[id], sizeof cache[id]))
      LoadStringA(LvThisModule(), UINT(id), cache[id], sizeof cache[id]);
    // Set even when neither source had the text, so a missing string is looked up once and then
    // stays empty.
    loaded[id] = true;
  }
  return cache[id];
}

// Copies a text into a field of the given size, cut before a character that does not fit
// whole; returns its length.
int LoadText(int id, char* out, int size) {
  const char* t = Text(id);
  int n = int(strnlen(t, size_t(size - 1)));
  // A non-zero t[n] means that the text was cut. Bytes of the form 10xxxxxx continue a UTF-8
  // character, so n steps back to that character's first byte: a cut between C3 and A9 drops both.
  if (t[n] != 0)
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
  memcpy(out, t, size_t(n));
  out[n] = 0;
  return n;
}

const char kKey[] = "BitmapType";

// The three radio buttons are numbered in the order of the choices 0, 1 and 2, so IDC_WIN + choice
// names the right one.
enum { IDD_OPTIONS = 100, IDC_WIN = 100, IDC_RLE = 101, IDC_OS2 = 102 };

// These helpers go byte by byte, low byte first, so neither the alignment of the buffer nor the
// byte order of the machine matters.
inline uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void Put16(BYTE* p, uint32_t v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline void Put32(BYTE* p, uint32_t v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); p[3] = BYTE(v >> 24); }

// ---- headers ------------------------------------------------------------------------------
struct Headers {
  bool os2 = false;
  int32_t width = 0;
  int32_t height = 0;       // rows (positive)
  bool topDown = false;     // a negative height in the file
  int bits = 0;
  uint32_t compression = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  // Counted from the start of the file.
  uint32_t dataOffset = 0;
  int entries = 0;          // palette entries
  // True only when the masks are really stored in the file; ReadHeaders takes it back when the
  // pixel data begins too early for them.
  bool bitFields = false;
  uint32_t masks[3] = {0, 0, 0};
  BYTE palette[256][3] = {};  // blue, green, red
  long fileSize = 0;
};

// Rounds a row up to whole 32-bit units. Five pixels of 24 bits are 120 bits; (120 + 31) / 32 is 4
// units, so 16 bytes. The 64-bit arithmetic keeps large widths from overflowing.
int64_t Stride(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

// Reads and checks the headers and the palette. 0, CONV_NOT_FORMAT or CONV_READ_ERROR.
ConvResult ReadHeaders(INT file, Headers& h, bool withPalette) {
  BYTE fh[14];
  if (convio::Seek(file, 0, 0) != 0) return CONV_READ_ERROR;
  // A file too short for the first header is also reported as a foreign format. After this line,
  // faults count as read errors.
  if (!convio::ReadAll(file, fh, 14) || fh[0] != 'B' || fh[1] != 'M') return CONV_NOT_FORMAT;
  h.dataOffset = U32(fh + 10);
  h.fileSize = convio::Size(file);
  if (h.fileSize < 0) return CONV_READ_ERROR;
  BYTE ih[40];
  // The first four bytes are the size of the information header, which decides between the two
  // layouts.
  if (!convio::ReadAll(file, ih, 4)) return CONV_READ_ERROR;
  uint32_t hsize = U32(ih);
  // Counts the bytes in front of the palette, to check below that the palette ends inside the
  // file.
  int64_t pos = 14;
  int entrySize = 4;
  if (hsize == 40) {
    if (!convio::ReadAll(file, ih + 4, 36)) return CONV_READ_ERROR;
    pos += 40;
    h.width = int32_t(U32(ih + 4));
    int32_t height = int32_t(U32(ih + 8));
    h.bits = U16(ih + 14);
    h.compression = U32(ih + 16);
    h.xPelsPerMeter = int32_t(U32(ih + 24));
    h.yPelsPerMeter = int32_t(U32(ih + 28));
    uint32_t used = U32(ih + 32);
    // INT32_MIN has no positive counterpart, so it must be refused before the sign is removed.
    if (height == 0 || height == INT32_MIN) return CONV_READ_ERROR;
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    switch (h.compression) {
      case BI_RGB:
      case BI_BITFIELDS: break;
      case BI_RLE4: if (h.bits != 4) return CONV_READ_ERROR; break;
      case BI_RLE8: if (h.bits != 8) return CONV_READ_ERROR; break;
      default: return CONV_READ_ERROR;
    }
    h.entries = h.bits <= 8 ? 1 << h.bits : 0;
    // A stored count is taken only when it is from 2 up to one below the full size. With 8 bits,
    // 16 gives 16 entries, while 0 or 300 leave the full 256.
    if (used >= 2 && used < uint32_t(h.entries)) h.entries = int(used);
    if ((h.bits == 16 || h.bits == 32) && h.compression == BI_BITFIELDS) {
      BYTE m[12];
      if (!convio::ReadAll(file, m, 12)) return CONV_READ_ERROR;
      pos += 12;
      h.bitFields = true;
      for (int i = 0; i < 3; ++i) h.masks[i] = U32(m + 4 * i);
    }
  } else if (hsize == 12) {
    if (!convio::ReadAll(file, ih + 4, 8)) return CONV_READ_ERROR;
    pos += 12;
    h.os2 = true;
    // The core header has unsigned 16-bit sizes, so a top-down image cannot occur in this layout.
    h.width = U16(ih + 4);
    h.height = U16(ih + 6);
    h.bits = U16(ih + 10);
    h.compression = BI_RGB;
    h.entries = h.bits <= 8 ? 1 << h.bits : 0;
    // Core header palettes have three bytes per colour, without the fourth byte of the Windows
    // layout.
    entrySize = 3;
    if (h.height == 0) return CONV_READ_ERROR;
  } else {
    return CONV_READ_ERROR;
  }
  if (h.width <= 0) return CONV_READ_ERROR;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
    return CONV_READ_ERROR;
  if (h.os2 && h.bits > 24) return CONV_READ_ERROR;
  // The headers, the palette and the pixel data must lie inside the file.
  int64_t palBytes = int64_t(h.entries) * entrySize;
  if (pos + palBytes > h.fileSize) return CONV_READ_ERROR;
  if (h.dataOffset < 14 + hsize || int64_t(h.dataOffset) >= h.fileSize) return CONV_READ_ERROR;
  // Some writers announce bit fields without storing the masks: the pixels start where
  // the masks would be, and the default 5-5-5 layout applies.
  if (h.bitFields && h.dataOffset < 14 + hsize + 12) {
    // Convert16 then takes its 5-5-5 branch, since it tests this flag before the red mask.
    h.bitFields = false;
    h.masks[0] = h.masks[1] = h.masks[2] = 0;
  }
  int64_t stride = Stride(h.bits, h.width);
  // 16-bit and 32-bit pixels are delivered as 24-bit ones, so the row size the host sees differs
  // from the stored one.
  int64_t outStride = Stride(h.bits == 16 || h.bits == 32 ? 24 : h.bits, h.width);
  // Makes the row size fit the int in the image record, and also keeps the product of stride and
  // height below within 64 bits.
  if (outStride > INT_MAX / 4) return CONV_READ_ERROR;
  // The size of run-length data cannot be told from the header. If such data is too short,
  // DecodeRleRow finds out while reading.
  if (h.compression != BI_RLE4 && h.compression != BI_RLE8 &&
      int64_t(h.dataOffset) + stride * h.height > h.fileSize)
    return CONV_READ_ERROR;
  if (withPalette && h.entries) {
    // Room for the largest palette, 256 entries of four bytes. The reads above were consecutive,
    // so the file already stands at the palette.
    BYTE pal[256 * 4];
    if (!convio::ReadAll(file, pal, UINT(palBytes))) return CONV_READ_ERROR;
    for (int i = 0; i < h.entries; ++i) memcpy(h.palette[i], pal + i * entrySize, 3);
  }
  return CONV_OK;
}

// ---- reading state ------------------------------------------------------------------------
struct ReadState {
  Headers h;
  int64_t stride = 0;         // stored row size
  std::vector<BYTE> rows;     // conversion buffer of 16- and 32-bit rows
  // run-length decoding
  BYTE buf[4096];
  // The unread bytes lie from bufPos up to bufFill.
  int bufPos = 0, bufFill = 0;
  bool ended = false;         // end-of-bitmap seen
  bool failed = false;
  int skipRows = 0;           // rows jumped over by a delta escape
  int startX = 0;             // column where the next row starts (delta escape)
};

// Moves the unread bytes to the front before reading more, so a request for up to the whole buffer
// can be met. Pointers into the buffer are no longer valid after this. False means the end of the
// file or a read error.
bool Refill(INT file, ReadState& s) {
  if (s.bufPos > 0) {
    memmove(s.buf, s.buf + s.bufPos, size_t(s.bufFill - s.bufPos));
    s.bufFill -= s.bufPos;
    s.bufPos = 0;
  }
  long n = convio::Read(file, s.buf + s.bufFill, UINT(sizeof s.buf - size_t(s.bufFill)));
  if (n <= 0) return false;
  s.bufFill += int(n);
  return true;
}

// Makes n bytes available at s.buf + s.bufPos (n at most 4096).
bool Need(INT file, ReadState& s, int n) {
  // Repeated because a single read may bring fewer bytes than asked for.
  while (s.bufFill - s.bufPos < n)
    if (!Refill(file, s)) return false;
  return true;
}

bool GetByte(INT file, ReadState& s, BYTE& b) {
  if (!Need(file, s, 1)) return false;
  b = s.buf[s.bufPos++];
  return true;
}

// With four bits per pixel the even column is the upper half of a byte: column 5 is the lower half
// of byte 2. The other half is kept.
inline void PutPixel(BYTE* row, int x, int v, bool four) {
  if (!four) {
    row[x] = BYTE(v);
  } else if (x & 1) {
    row[x >> 1] = BYTE((row[x >> 1] & 0xF0) | (v & 0x0F));
  } else {
    row[x >> 1] = BYTE((row[x >> 1] & 0x0F) | (v << 4));
  }
}

// Decodes one run-length coded row (in file order) into row.
ConvResult DecodeRleRow(INT file, ReadState& s, BYTE* row) {
  const bool four = s.h.compression == BI_RLE4;
  const int width = s.h.width;
  // After the end-of-bitmap code, and for rows jumped over by a delta, the caller's row is not
  // written to at all.
  if (s.ended) return CONV_OK;
  if (s.skipRows > 0) {
    --s.skipRows;
    return CONV_OK;
  }
  // The start column counts for one row only, so it is cleared as soon as it is taken.
  int x = s.startX;
  s.startX = 0;
  // A row ends with its escape only: pixels beyond the width (some writers code the
  // row's padding too) are dropped.
  for (;;) {
    BYTE a, b;
    if (!GetByte(file, s, a) || !GetByte(file, s, b)) return CONV_READ_ERROR;
    if (a) {
      // The run is clipped at the row's end. In RLE4 the two halves of b alternate, upper half
      // first: a = 5 with b = 0x12 gives the pixels 1, 2, 1, 2, 1.
      int n = std::max(0, std::min<int>(a, width - x));
      for (int i = 0; i < n; ++i) PutPixel(row, x + i, four ? ((i & 1) ? b & 15 : b >> 4) : b, four);
      x += n;
      continue;
    }
    if (b == 0) return CONV_OK;             // end of line
    if (b == 1) { s.ended = true; return CONV_OK; }  // end of bitmap
    if (b == 2) {                           // delta: move right and down
      BYTE dx, dy;
      if (!GetByte(file, s, dx) || !GetByte(file, s, dy)) return CONV_READ_ERROR;
      if (dy == 0) {
        x = std::min(width, x + dx);
        continue;
      }
      // With dy = 3 the present row ends here, the next two calls return without decoding, and the
      // third goes on at startX.
      s.skipRows = dy - 1;
      s.startX = std::min(width, x + dx);
      return CONV_OK;
    }
    // literal run of b pixels
    int bytes = four ? (b + 1) / 2 : b;
    // Literal runs are padded to an even number of bytes. Five RLE4 pixels take three bytes and
    // one of padding. The largest request is 256 bytes, well within the buffer.
    if (!Need(file, s, bytes + (bytes & 1))) return CONV_READ_ERROR;
    // Taken only after Need, which may have moved the buffer's contents.
    const BYTE* src = s.buf + s.bufPos;
    int n = std::max(0, std::min<int>(b, width - x));
    for (int i = 0; i < n; ++i)
      PutPixel(row, x + i, four ? ((i & 1) ? src[i >> 1] & 15 : src[i >> 1] >> 4) : src[i], four);
    x += n;
    // The whole run is stepped over, even when pixels were clipped; otherwise the next code would
    // be read from the middle of the data.
    s.bufPos += bytes + (bytes & 1);
  }
}

// Each sample is moved to the top of its byte and the low bits stay zero, so a full 5-bit sample
// of 31 becomes 248 and a full 6-bit green of 63 becomes 252. The 5-6-5 layout is recognised by
// its red mask; otherwise the pixel is read as 5-5-5.
void Convert16(const ReadState& s, const BYTE* src, BYTE* dst) {
  const bool r565 = s.h.bitFields && s.h.masks[0] == 0xF800;
  for (int x = 0; x < s.h.width; ++x, src += 2, dst += 3) {
    unsigned v = U16(src);
    dst[0] = BYTE((v & 31) * 8);
    if (r565) {
      dst[1] = BYTE((v & 0x7E0) / 8);
      dst[2] = BYTE((v & 0xF800) / 256);
    } else {
      dst[1] = BYTE((v & 0x3E0) / 4);
      dst[2] = BYTE((v & 0x7C00) / 128);
    }
  }
}

void Convert32(const ReadState& s, const BYTE* src, BYTE* dst) {
  for (int x = 0; x < s.h.width; ++x, src += 4, dst += 3) memcpy(dst, src, 3);
}

// ---- writing state ------------------------------------------------------------------------
struct WriteState {
  bool rle = false;
  bool os2 = false;
  // Worked out once in WRSetupWriting; the header, the band positions and the final image size
  // rely on it.
  uint32_t dataOffset = 0;
  // Kept between bands so that its memory can be used again.
  std::vector<BYTE> coded;
};

const char* ChoiceName(int choice) { return Text(choice == 1 ? IDS_RLE : choice == 2 ? IDS_OS2 : IDS_WIN); }

// The comparison ignores case. An empty or unknown name, or one that matches no text of the
// present language, gives 0, the Windows layout.
int ChoiceOf(const char* name) {
  if (!strcasecmp(name, Text(IDS_RLE))) return 1;
  if (!strcasecmp(name, Text(IDS_OS2))) return 2;
  return 0;
}

// Shows the options dialog (dialog 100) on a choice; answers 0, 1, 2 or -1 when cancelled.
int RunOptionsDialog(HWND owner, int choice, bool rlePossible);

}  // namespace

// ---- exports ------------------------------------------------------------------------------

LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_3; }

LVAPI_C int ConvGetDllInfo(ConvDllInfo* info, DWORD) {
  if (!info) return 0;
  info->capabilities = CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_ABOUT | CONV_HAS_SETUP | CONV_HAS_CHECKFILE;
  info->formatMask = CONV_FMT_BW1 | CONV_FMT_PAL4 | CONV_FMT_PAL8 | CONV_FMT_RGB24;
  info->formatId = CONV_ID_BMP;
  LoadText(IDS_NAME, info->name, sizeof info->name);
  LoadText(IDS_FILETYPE, info->fileTypeText, sizeof info->fileTypeText);
  // The returned value is the length of the pattern text.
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

#if CONV_HAVE_USER
// The options dialog: the creation parameter is the choice (0 Windows, 1 RLE, 2 OS/2) plus 4
// when RLE may be chosen. OK ends the dialog with the choice, Cancel with -1.
LVAPI_C INT_PTR CALLBACK SetupDlgBox(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Two bits can also hold 3, which is no choice and is read as 0.
      const int choice = int(lParam & 3) <= 2 ? int(lParam & 3) : 0;
      const bool rle = (lParam & 4) != 0;
      // When RLE is chosen but not possible, the Windows button is checked, so the disabled button
      // never holds the selection.
      convuser::User().CheckRadioButton(dlg, IDC_WIN, IDC_OS2, IDC_WIN + (choice == 1 && !rle ? 0 : choice));
      if (HWND c = convuser::User().GetDlgItem(dlg, IDC_RLE)) convuser::User().EnableWindow(c, rle);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        int choice = 0;
        if (convuser::User().IsDlgButtonChecked(dlg, IDC_RLE) == BST_CHECKED) choice = 1;
        if (convuser::User().IsDlgButtonChecked(dlg, IDC_OS2) == BST_CHECKED) choice = 2;
        convuser::User().EndDialog(dlg, choice);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        convuser::User().EndDialog(dlg, -1);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
#endif

namespace {
int RunOptionsDialog(HWND owner, int choice, bool rlePossible) {
#if CONV_HAVE_USER
  if (!convuser::User().bound) return -1;
  // For example, choice 2 with RLE allowed is passed as 6.
  const LPARAM param = LPARAM(choice + (rlePossible ? 4 : 0));
  HMODULE m = LvThisModule();
  const int lang = Language();
  HRSRC res = lang == bmplang::kSystemDefault
                  ? nullptr
                  : FindResourceExA(m, RT_DIALOG, MAKEINTRESOURCEA(IDD_OPTIONS), WORD(lang));
  // Without a template in the chosen language, the dialog is opened by its number and the system
  // picks the language.
  const void* tmpl = res ? LockResource(LoadResource(m, res)) : nullptr;
  const convuser::Api& user = convuser::User();
  INT_PTR r = tmpl ? user.DialogBoxIndirectParamA(m, static_cast<LPCDLGTEMPLATEA>(tmpl), owner, SetupDlgBox, param)
                   : user.DialogBoxParamA(m, MAKEINTRESOURCEA(IDD_OPTIONS), owner, SetupDlgBox, param);
  // Results outside 0 to 2, including a dialog that could not be opened, are reported like a
  // cancel.
  return r >= 0 && r <= 2 ? int(r) : -1;
#else
  (void)owner; (void)choice; (void)rlePossible;
  return -1;  // built without the user layer: nothing can be chosen
#endif
}
}  // namespace

LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath) {
  char name[10];
  convsettings::ProfileRead(Text(IDS_NAME), kKey, "", name, sizeof name, settingsPath);
  const int choice = RunOptionsDialog(owner, ChoiceOf(name), true);
  // After a cancel the stored setting stays untouched.
  if (choice < 0) return 0;
  return convsettings::ProfileWrite(Text(IDS_NAME), kKey, ChoiceName(choice), settingsPath);
}

// Tests the two signature bytes only, so a file accepted here may still be refused by ReadHeaders.
LVAPI_C int RDCheckFile(INT file, DWORD) {
  BYTE sig[2];
  if (convio::Seek(file, 0, 0) != 0 || !convio::ReadAll(file, sig, 2)) return 0;
  return sig[0] == 'B' && sig[1] == 'M';
}

LVAPI_C ConvResult RDGetImageInfo(INT file, int, DWORD, ConvImageInfo* info) {
  if (!info) return CONV_FAILURE;
  Headers h;
  ConvResult r = ReadHeaders(file, h, false);
  if (r) return r;
  info->width = h.width;
  info->height = h.height;
  // This is the depth stored in the file; RDReadHeader announces 24 for 16-bit and 32-bit images.
  info->bitsPerPixel = WORD(h.bits);
  info->compressionText[0] = 0;
  if (h.os2) {
    info->resolutionUnit = CONV_RES_NONE;
    LoadText(IDS_FMT_OS2, info->formatText, sizeof info->formatText);
  } else {
    if (h.xPelsPerMeter && h.yPelsPerMeter) {
      info->resolutionUnit = CONV_RES_CM;
      // The file counts pixels per metre and the record pixels per centimetre: 3780 becomes 37.
      info->xResolution = WORD(h.xPelsPerMeter / 100);
      info->yResolution = WORD(h.yPelsPerMeter / 100);
    } else {
      info->resolutionUnit = CONV_RES_NONE;
    }
    if (h.compression == BI_RLE4) LoadText(IDS_RLE4, info->compressionText, sizeof info->compressionText);
    if (h.compression == BI_RLE8) LoadText(IDS_RLE8, info->compressionText, sizeof info->compressionText);
    LoadText(IDS_FMT_WIN, info->formatText, sizeof info->formatText);
  }
  info->colorClass = h.bits == 1 ? CONV_GREY : h.bits <= 8 ? CONV_PALETTE : CONV_RGB;
  return CONV_OK;
}

LVAPI_C ConvResult RDReadHeader(ConvImageRecord* rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  ReadState* s = new (std::nothrow) ReadState;
  if (!s) return CONV_NO_MEMORY;
  // The state is attached before the headers are read, so that RDCleanUp can free it after an
  // error as well.
  rec->privateState = s;
  Headers& h = s->h;
  ConvResult r = ReadHeaders(rec->file, h, true);
  if (r) return r;
  rec->width = h.width;
  rec->height = h.height;
  if (!h.os2 && h.xPelsPerMeter && h.yPelsPerMeter) {
    rec->resolutionUnit = CONV_RES_CM;
    rec->xResolution = WORD(h.xPelsPerMeter / 100);
    rec->yResolution = WORD(h.yPelsPerMeter / 100);
  } else {
    rec->resolutionUnit = CONV_RES_NONE;
  }
  if (rec->palette) {
    // The record's palette is three tables of 256 bytes, red, green and blue. Clearing it first
    // makes the entries that the file does not have black.
    memset(rec->palette, 0, 768);
    for (int i = 0; i < h.entries; ++i) {
      rec->palette[i] = h.palette[i][2];
      rec->palette[256 + i] = h.palette[i][1];
      rec->palette[512 + i] = h.palette[i][0];
    }
  }
  const int delivered = (h.bits == 16 || h.bits == 32) ? 24 : h.bits;
  const bool rle = h.compression == BI_RLE4 || h.compression == BI_RLE8;
  rec->colorType = h.bits <= 8 ? CONV_PALETTE : CONV_RGB;
  rec->planes = 1;
  rec->layoutFlag1 = 1;
  rec->layoutFlag2 = 0;
  rec->bgrOrder = 1;
  rec->bitsPerPixel = WORD(delivered);
  rec->fileBitsPerPixel = WORD(delivered);
  rec->bytesPerRow = int(Stride(delivered, h.width));
  // A top-down file (negative height) offers its rows top row first.
  rec->accessOffered = rle ? (h.topDown ? CONV_ACCESS_TOPDOWN : CONV_ACCESS_BOTTOMUP) : CONV_ACCESS_RANDOM;
  rec->rowDirection = h.topDown ? CONV_ROWS_TOPDOWN : CONV_ROWS_BOTTOMUP;
  rec->fixedBands = 0;
  // Run-length rows come one at a time because their size in the file is not known beforehand.
  // Other bands fill the budget, but hold at least one row even when that row exceeds it.
  rec->rowsPerBand = rle ? 1 : std::max(1, CONV_BAND_BUDGET / rec->bytesPerRow);
  s->stride = Stride(h.bits, h.width);
  // Run-length decoding goes on from the current file position with no further seek, so the
  // position must not be moved between bands.
  if (rle && convio::Seek(rec->file, long(h.dataOffset), 0) < 0) return CONV_READ_ERROR;
  return CONV_OK;
}

LVAPI_C ConvResult RDSetupReading(ConvImageRecord*) { return CONV_OK; }

LVAPI_C ConvResult RDReadBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  ReadState& s = *static_cast<ReadState*>(rec->privateState);
  const Headers& h = s.h;
  // After a failed decode the place in the code stream is lost, so later calls fail as well.
  if (s.failed) return CONV_READ_ERROR;
  const int count = rec->rowCount;
  if (count < 1 || count > rec->rowsPerBand) return CONV_READ_ERROR;
  if (h.compression == BI_RLE4 || h.compression == BI_RLE8) {
    for (int i = 0; i < count; ++i) {
      ConvResult r = DecodeRleRow(rec->file, s, band + int64_t(i) * rec->bytesPerRow);
      if (r) { s.failed = true; return r; }
    }
    return CONV_OK;
  }
  // Rows of the band in file order: bottom-up files store row firstRow first and the rows
  // above it after; top-down files the rows below it.
  const int first = rec->firstRow;
  const int last = h.topDown ? first + count - 1 : first - count + 1;
  if (first < 0 || first >= h.height || last < 0 || last >= h.height) return CONV_READ_ERROR;
  // firstRow counts from the top of the image. In a bottom-up file of 100 rows, firstRow 99 is
  // file row 0; with ten rows per band the next band has firstRow 89 and starts at file row 10.
  const int64_t fileRow = h.topDown ? first : h.height - first - 1;
  if (convio::Seek(rec->file, long(h.dataOffset + fileRow * s.stride), 0) < 0) return CONV_READ_ERROR;
  const int64_t bytes = s.stride * count;
  // For these depths the stored row size equals bytesPerRow, so the band is read straight into the
  // host's buffer.
  if (h.bits != 16 && h.bits != 32) {
    if (!convio::ReadAll(rec->file, band, UINT(bytes))) return CONV_READ_ERROR;
    return CONV_OK;
  }
  // The exception must not leave this C interface, so it is turned into an error code.
  try {
    s.rows.resize(size_t(bytes));
  } catch (...) {
    return CONV_NO_MEMORY;
  }
  if (!convio::ReadAll(rec->file, s.rows.data(), UINT(bytes))) return CONV_READ_ERROR;
  for (int i = 0; i < count; ++i) {
    const BYTE* src = s.rows.data() + s.stride * i;
    BYTE* dst = band + int64_t(rec->bytesPerRow) * i;
    if (h.bits == 16) Convert16(s, src, dst); else Convert32(s, src, dst);
  }
  return CONV_OK;
}

LVAPI_C void RDCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<ReadState*>(rec->privateState);
  rec->privateState = nullptr;
}

LVAPI_C ConvResult WRSetupWriting(ConvImageRecord* rec, ConvSectionBuffer* section, int show) {
  if (!rec) return CONV_FAILURE;
  const int bits = rec->bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return CONV_NOT_SUPPORTED;
  if (rec->width <= 0 || rec->height <= 0) return CONV_NOT_SUPPORTED;
  const bool rlePossible = bits == 4 || bits == 8;
  char name[10];
  convsettings::ReadSectionString(section, kKey, Text(IDS_NAME), "", rec->settingsPath, name, sizeof name);
  int choice = ChoiceOf(name);
  // A stored RLE setting cannot apply to 1-bit or 24-bit images, which fall back to the Windows
  // layout.
  if (choice == 1 && !rlePossible) choice = 0;
  if (show) {
    choice = RunOptionsDialog(rec->ownerWindow, choice, rlePossible);
    if (choice < 0) return CONV_CANCELLED;
  }
  // The choice goes back into the section without the dialog too, so the section names the variant
  // that is really written.
  convsettings::SetSectionValue(section, kKey, ChoiceName(choice));

  const int64_t bpr = Stride(bits, rec->width);
  const int entries = bits <= 8 ? 1 << bits : 0;
  // 26 is 14 + 12 and 54 is 14 + 40, the two headers of each layout. With 256 colours the pixels
  // start at 794 for OS/2 and at 1078 for Windows.
  const int64_t offset = choice == 2 ? entries * 3 + 26 : entries * 4 + 54;
  // The core header stores both sizes in 16 bits.
  if (choice == 2 && (rec->width > 0xFFFF || rec->height > 0xFFFF)) return CONV_NOT_SUPPORTED;
  if (bpr > INT_MAX / 4 || offset + bpr * rec->height > int64_t(UINT32_MAX)) return CONV_NOT_SUPPORTED;
  rec->planes = 1;
  rec->bytesPerRow = int(bpr);
  rec->layoutFlag1 = 1;
  rec->layoutFlag2 = 0;
  rec->bgrOrder = 1;
  // Coded rows differ in length, so their place in the file is known only when they are written in
  // order.
  rec->accessOffered = choice == 1 ? CONV_ACCESS_BOTTOMUP : CONV_ACCESS_RANDOM;
  rec->rowDirection = CONV_ROWS_BOTTOMUP;
  rec->fixedBands = 0;
  // Leaves room for coded rows that come out longer than plain ones: 100 bytes are counted as 166.
  int64_t perRow = choice == 1 ? bpr * 3 / 2 + 16 : bpr;
  rec->rowsPerBand = int(std::clamp<int64_t>(CONV_BAND_BUDGET / perRow, 1, rec->height));
  rec->firstRow = 0;
  rec->rowCount = rec->rowsPerBand;
  // Allocated after the checks, so the returns above leave nothing to free.
  WriteState* w = new (std::nothrow) WriteState;
  if (!w) return CONV_NO_MEMORY;
  w->rle = choice == 1;
  w->os2 = choice == 2;
  w->dataOffset = uint32_t(offset);
  rec->privateState = w;
  return CONV_OK;
}

LVAPI_C ConvResult WRWriteHeader(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  WriteState& w = *static_cast<WriteState*>(rec->privateState);
  const int bits = rec->bitsPerPixel;
  const int entries = bits <= 8 ? 1 << bits : 0;
  // For RLE this is only the size of the uncoded rows; WREndWriting replaces it once the real size
  // is known.
  const uint32_t imageSize = uint32_t(rec->bytesPerRow) * uint32_t(rec->height);
  BYTE head[54 + 256 * 4];
  BYTE* p = head;
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, w.dataOffset + imageSize);
  Put32(p + 6, 0);
  Put32(p + 10, w.dataOffset);
  p += 14;
  if (w.os2) {
    Put32(p, 12);
    Put16(p + 4, uint32_t(rec->width));
    Put16(p + 6, uint32_t(rec->height));
    Put16(p + 8, 1);
    Put16(p + 10, uint32_t(bits));
    p += 12;
  } else {
    Put32(p, 40);
    Put32(p + 4, uint32_t(rec->width));
    // The height is written as a positive number, which marks the rows as bottom-up, as announced
    // in rowDirection.
    Put32(p + 8, uint32_t(rec->height));
    Put16(p + 12, 1);
    Put16(p + 14, uint32_t(bits));
    Put32(p + 16, w.rle ? (bits == 4 ? BI_RLE4 : BI_RLE8) : BI_RGB);
    Put32(p + 20, imageSize);
    const bool cm = rec->resolutionUnit == CONV_RES_CM;
    Put32(p + 24, cm ? uint32_t(rec->xResolution * 100) : 0);
    Put32(p + 28, cm ? uint32_t(rec->yResolution * 100) : 0);
    Put32(p + 32, uint32_t(entries));
    Put32(p + 36, uint32_t(entries));
    p += 40;
  }
  for (int i = 0; i < entries; ++i) {
    BYTE r, g, b;
    if (rec->palette) {
      r = rec->palette[i];
      g = rec->palette[256 + i];
      b = rec->palette[512 + i];
    } else {  // no palette given: a grey ramp
      // Runs from 0 to 255 in equal steps: entry 5 of 16 is 5 * 255 / 15 = 85. There are at least
      // two entries here, so the divisor is not zero.
      r = g = b = BYTE(i * 255 / (entries - 1));
    }
    *p++ = b;
    *p++ = g;
    *p++ = r;
    if (!w.os2) *p++ = 0;
  }
  if (convio::Seek(rec->file, 0, 0) != 0) return CONV_OUTPUT_ERROR;
  if (!convio::WriteAll(rec->file, head, UINT(p - head))) return CONV_OUTPUT_ERROR;
  return CONV_OK;
}

LVAPI_C ConvResult WRWriteBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  WriteState& w = *static_cast<WriteState*>(rec->privateState);
  const int count = rec->rowCount;
  if (count < 1 || count > rec->rowsPerBand) return CONV_FAILURE;
  if (!w.rle) {
    // With random access each band finds its own place; otherwise the rows follow directly on what
    // was written before.
    if (rec->accessInUse == CONV_ACCESS_RANDOM) {
      if (rec->firstRow < 0 || rec->firstRow >= rec->height || rec->firstRow - count + 1 < 0) return CONV_FAILURE;
      // Rows are stored from the bottom up: in an image of 100 rows, firstRow 99 lands exactly at
      // dataOffset and firstRow 89 ten rows later.
      int64_t off = w.dataOffset + int64_t(rec->height - rec->firstRow - 1) * rec->bytesPerRow;
      if (convio::Seek(rec->file, long(off), 0) != off) return CONV_OUTPUT_ERROR;
    }
    if (!convio::WriteAll(rec->file, band, UINT(int64_t(count) * rec->bytesPerRow))) return CONV_OUTPUT_ERROR;
    return CONV_OK;
  }
  w.coded.clear();
  for (int i = 0; i < count; ++i) {
    const BYTE* row = band + int64_t(i) * rec->bytesPerRow;
    if (rec->bitsPerPixel == 4) bmprle::EncodeRle4Row(row, rec->width, w.coded);
    else bmprle::EncodeRle8Row(row, rec->width, w.coded);
  }
  if (!convio::WriteAll(rec->file, w.coded.data(), UINT(w.coded.size()))) return CONV_OUTPUT_ERROR;
  return CONV_OK;
}

LVAPI_C ConvResult WREndWriting(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  WriteState& w = *static_cast<WriteState*>(rec->privateState);
  // Uncoded images already have the right sizes from WRWriteHeader.
  if (!w.rle) return CONV_OK;
  static const BYTE eob[2] = {0, 1};
  if (!convio::WriteAll(rec->file, eob, 2)) return CONV_OUTPUT_ERROR;
  // After the end-of-bitmap code the file position is the file's total size.
  long end = convio::Seek(rec->file, 0, 1);
  if (end < 0) return CONV_OUTPUT_ERROR;
  BYTE v[4];
  Put32(v, uint32_t(end));
  if (convio::Seek(rec->file, 2, 0) != 2 || !convio::WriteAll(rec->file, v, 4)) return CONV_OUTPUT_ERROR;
  Put32(v, uint32_t(end) - w.dataOffset);
  // The image size field lies 20 bytes into the information header, after the 14 bytes of the file
  // header. RLE and OS/2 exclude each other, so that header is the 40-byte one here.
  if (convio::Seek(rec->file, 34, 0) != 34 || !convio::WriteAll(rec->file, v, 4)) return CONV_OUTPUT_ERROR;
  return CONV_OK;
}

LVAPI_C void WRCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<WriteState*>(rec->privateState);
  // Cleared so that a second call finds nothing to free.
  rec->privateState = nullptr;
}
