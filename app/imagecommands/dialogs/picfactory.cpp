// The picture frame factory: lists the frame types, styles and mats beside the program, loads a
// style's four pieces (turned for their side, shaded for the light and shape) and a tinted mat,
// and composes them row by row around an image; and the edge templates laid over a layer mask.
// Every bitmap file is outside input: it is used only when its layout is the one the factory
// reads, and no length read from it reaches past its bytes.
#include "picfactory.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds picture frames in two stages. The constructor scans the folders and keeps parallel lists
// of types, styles and style folders, plus the mats. PrepareFrame then stores the sizes, the pixel
// type, four shaded pieces, the tinted mat and two tilings in the object. ComposeRow changes none
// of that: it fills one row per call, passing frame and mat pixels through SamplePiece or
// SampleMat to PutPixel. PrepareFrame therefore has to run before ComposeRow, and again when a
// size or a style changes. The mask functions use none of this state and work directly on the mask
// they are given.
const char kPfNone[] = "none";  // the program's string 10109, the type without a frame

// Each byte is widened to DWORD before its shift, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
DWORD PfLe32(const BYTE *p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD PfLe16(const BYTE *p) { return WORD(p[0] | p[1] << 8); }

int PfClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int PfClampWord(int v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }

void PfPutWord(BYTE *p, int v) {
  p[0] = BYTE(v & 0xFF);
  p[1] = BYTE((v >> 8) & 0xFF);
}

// Without this test the entry "." would make the folder scan descend into the folder it is already
// reading.
bool PfIsDots(const char *name) { return !strcmp(name, ".") || !strcmp(name, ".."); }

// a name less its last four characters (the extension ".bmp" and its dot); empty when too short
std::string PfStem(const char *name) {
  size_t n = strlen(name);
  return n > 4 ? std::string(name, n - 4) : std::string();
}

// nested type folders are followed this deep at most (a link back up would never end)
const int kPfMaxDepth = 16;

}  // namespace

// ---- bitmap files -------------------------------------------------------------------------

bool PfReadBitmap(const BYTE *file, size_t size, bool square, PfBitmap *out) {
  // 54 bytes are the file header and the info header, so the header fields read below lie inside
  // the buffer once this test has passed.
  if (!file || !out || size < 14 + 40) return false;
  if (file[0] != 'B' || file[1] != 'M') return false;
  const BYTE *info = file + 14;
  if (PfLe32(info) != 40) return false;
  // The fields are read as signed, so a top-down bitmap shows a negative height and is refused
  // below; 64 bits keep the stride sum from overflowing.
  long long width = LONG(PfLe32(info + 4)), height = LONG(PfLe32(info + 8));
  if (PfLe16(info + 14) != 24 || PfLe32(info + 16) != 0) return false;  // 24 bits, BI_RGB
  if (width <= 0 || height <= 0) return false;
  if (square && width != height) return false;
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3) /
  // 4 * 4 = 16.
  long long stride = ((width * 3 + 3) / 4) * 4;
  long long rows = (long long)(size - 14 - 40);
  // Dividing avoids the product stride * height, which header values could push past 64 bits. The
  // stride is at least 4 here, so the division is defined.
  if (stride > rows || height > rows / stride) return false;
  out->width = int(width);
  out->height = int(height);
  out->stride = int(stride);
  // The copy starts at the info header and ends after the last row. The pixels are taken to follow
  // the headers directly at byte 54, and trailing bytes are dropped.
  out->bytes.assign(info, info + 40 + stride * height);
  return true;
}

// ---- shading and tiling ---------------------------------------------------------------------

int PfShadeProfile(int n, int k, int shape) {
  // Returns the brightness offset for line k of n across a piece. The thresholds are fractions of
  // n, so the same profile fits pieces of different sizes.
  if (n <= 0) return 0;
  switch (shape) {
    case 0:
      if (k < n / 6) return -80;
      if (k > 5 * n / 6) return 80;
      return 0;
    case 1:
      if (k < (n + 3) / 6) return -40;
      if (k < (n + 2) / 4) return -80;
      if (k < (n + 1) / 3) return 80;
      // For n = 60 the ramp climbs 8 a line, from -80 at k = 20 to 72 at k = 39.
      if (k < (2 * n + 1) / 3) return int((long long)(k - (n + 1) / 2) * 480 / n);
      if (k <= (3 * n + 2) / 4) return -80;
      if (k > (5 * n + 3) / 6) return 40;
      return 80;
    case 2:
      return int((long long)(k - n / 2) * 160 / n);
    default:
      return 0;
  }
}

// Divides the stretch between two corners into whole tiles of t.tile pixels, followed from
// switchAt on by tiles one pixel wider, so that no partial tile is left at the end.
PfTiling PfComputeTiling(int length, int f) {
  PfTiling t;
  if (f <= 0) return t;
  long long g = (long long)length - 2LL * f;
  if (g < f) {
    // shorter than one frame width: one tile stretched over the side (none when it is empty)
    t.tile = g > 0 ? int(g) : 1;
    // switchAt lies at the end of the stretch, so no wider tile is used. The minimum tile of 1
    // keeps the remainder in SamplePiece from dividing by zero.
    t.switchAt = int(f + (g > 0 ? g : 0));
    return t;
  }
  long long n = g / f, r = g - n * f;
  // A remainder smaller than n is spread as one extra pixel on some tiles. A larger one first
  // widens them all: length 48 with f = 10 leaves 28, so n = 2, r = 8 and the tile becomes 14.
  long long tile = r < n ? f : f + r / n;
  t.tile = int(tile);
  // The pixels still left over equal the number of wider tiles. Length 123 with f = 10 leaves 103:
  // seven tiles of 10 run from 10 to 80, then three of 11 reach 113, where the far corner begins.
  t.switchAt = int(f + g - (g - n * tile) * (tile + 1));
  return t;
}

// ---- pieces and mats ------------------------------------------------------------------------

void CPicFactory::TurnPiece(const PfBitmap &file, int side, PfBitmap *out) {
  *out = file;
  if (side == 0 || file.Empty()) return;
  // One size serves for rows and columns, so the piece has to be square; LoadFrameFile asks for
  // that when it reads the file.
  int n = file.width;
  for (int r = 0; r < n; ++r) {
    const BYTE *src = file.Row(r);
    for (int c = 0; c < n; ++c) {
      int dr, dc;
      // Sides 1 and 3 exchange rows and columns, so a pattern running along a row comes to run
      // down the side. For n = 100 the pixel at row 10, column 20 goes to (20, 10) for side 1,
      // (89, 20) for side 2 and (20, 89) for side 3.
      if (side == 1) dr = c, dc = r;
      else if (side == 2) dr = n - 1 - r, dc = c;
      else dr = c, dc = n - 1 - r;
      memcpy(out->Row(dr) + size_t(dc) * 3, src + size_t(c) * 3, 3);
    }
  }
}

void CPicFactory::ShadePiece(PfBitmap *piece, int side, int light, int shape) {
  if (!piece || piece->Empty()) return;
  // The profile runs across the band: over rows for sides 0 and 2, over columns for sides 1 and 3.
  bool alongRows = side == 0 || side == 2;
  int n = alongRows ? piece->height : piece->width;
  std::vector<int> shade(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    int k;
    switch (side) {
      // The light decides which end of the band the profile starts from. Light 4 starts it at the
      // outer edge of all four sides; lights 0 to 3 do so for two adjoining sides and start at the
      // inner edge of the other two.
      case 0: k = (light == 0 || light == 1 || light == 4) ? i : n - 1 - i; break;
      case 1: k = (light == 0 || light == 3 || light == 4) ? n - 1 - i : i; break;
      case 2: k = (light == 0 || light == 1) ? i : n - 1 - i; break;
      default: k = (light == 0 || light == 3) ? n - 1 - i : i; break;
    }
    shade[size_t(i)] = PfShadeProfile(n, k, shape);
  }
  for (int r = 0; r < piece->height; ++r) {
    BYTE *p = piece->Row(r);
    for (int c = 0; c < piece->width; ++c, p += 3) {
      int v = shade[size_t(alongRows ? r : c)];
      for (int b = 0; b < 3; ++b) p[b] = BYTE(PfClampByte(p[b] + v));
    }
  }
}

void CPicFactory::TintMat(PfBitmap *mat, COLORREF color) {
  if (!mat || mat->Empty()) return;
  int blue = GetBValue(color), green = GetGValue(color), red = GetRValue(color);
  for (int r = 0; r < mat->height; ++r) {
    BYTE *p = mat->Row(r);
    for (int c = 0; c < mat->width; ++c, p += 3) {
      // The first channel alone serves as the mat's brightness, and it has to be read before p[0]
      // is overwritten. Brightness 128 with red 200 gives (200 * 128 + 127) / 255 = 100; the 127
      // rounds to nearest.
      int i = p[0] ? p[0] : 1;
      p[0] = BYTE((blue * i + 127) / 255);
      p[1] = BYTE((green * i + 127) / 255);
      p[2] = BYTE((red * i + 127) / 255);
    }
  }
}

// ---- the factory ----------------------------------------------------------------------------

CPicFactory::CPicFactory(const char *programFolder) {
  if (programFolder && *programFolder) {
    m_root = programFolder;
  } else {
    char path[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, path, sizeof path);
    m_root = path;
    size_t slash = m_root.find_last_of("\\/");
    // The slash is kept, since the paths below are built by plain joining. A path without one
    // leaves the root empty, and the paths are then relative to the current folder.
    m_root = slash == std::string::npos ? std::string() : m_root.substr(0, slash + 1);
  }
  if (!m_root.empty() && m_root.back() != '/' && m_root.back() != '\\') m_root += '/';
  // Type 0 has to exist before the scan, which files styles under m_styles.back(). Files met
  // before the first sub-folder therefore land in type 0. The three lists grow together so that
  // one index fits them all.
  m_types.push_back(kPfNone);
  m_styles.emplace_back();
  m_styleFolders.emplace_back();
  ScanFrameFolder(std::string(), 0);
  ScanMatFolder();
}

CPicFactory::~CPicFactory() {}

int CPicFactory::GetStyleCount(int type) const {
  return type >= 0 && size_t(type) < m_styles.size() ? int(m_styles[size_t(type)].size()) : 0;
}

// Each sub-folder is a type (its styles its files); files that follow a nested sub-folder in
// the same folder go to that nested type, as the scan meets them.
void CPicFactory::ScanFrameFolder(const std::string &relative, int depth) {
  std::string folder = m_root + "Frame/Frame/" + relative;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((folder + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (PfIsDots(fd.cFileName)) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder at the limit is skipped whole and does not become a type.
      if (depth >= kPfMaxDepth) continue;
      m_types.push_back(fd.cFileName);
      m_styles.emplace_back();
      m_styleFolders.emplace_back();
      ScanFrameFolder(relative + fd.cFileName + "/", depth + 1);
    } else {
      std::string stem = PfStem(fd.cFileName);
      if (!stem.empty()) {
        m_styles.back().push_back(stem);
        // The folder is stored for each style, because a type can also hold files found in a
        // parent folder after its own was scanned.
        m_styleFolders.back().push_back(relative);
      }
    }
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
}

void CPicFactory::ScanMatFolder() {
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((m_root + "Frame/Mat/*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (PfIsDots(fd.cFileName) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::string stem = PfStem(fd.cFileName);
    if (!stem.empty()) m_mats.push_back(stem);
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
}

bool CPicFactory::ReadFile(const std::string &path, bool square, PfBitmap *out) const {
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = ::GetFileSize(f, &high);
  bool ok = false;
  // The size has to fit a 32-bit count and hold at least both headers; INVALID_FILE_SIZE, the
  // failure value, is ruled out first.
  if (low != INVALID_FILE_SIZE && high == 0 && low >= 54 && low < 0x7FFFFFFFu) {
    std::vector<BYTE> bytes(low);
    DWORD got = 0;
    // The leading :: picks the system call over the method of the same name. A short read counts
    // as a failure.
    if (::ReadFile(f, bytes.data(), low, &got, nullptr) && got == low)
      ok = PfReadBitmap(bytes.data(), bytes.size(), square, out);
  }
  ::CloseHandle(f);
  return ok;
}

bool CPicFactory::LoadMat(const char *name, COLORREF color) {
  if (!name) return false;
  // A name reaches the path only if the scan listed it, compared exactly and with case, so a name
  // with folder parts in it is refused.
  if (std::find(m_mats.begin(), m_mats.end(), std::string(name)) == m_mats.end()) return false;
  if (!ReadFile(m_root + "Frame/Mat/" + name + ".bmp", false, &m_mat)) return false;
  TintMat(&m_mat, color);
  return true;
}

// The style's file, from the last type whose list holds the name, in the folder it was found in.
bool CPicFactory::LoadFrameFile(const char *style, PfBitmap *out) const {
  if (!style) return false;
  const std::string *folder = nullptr;
  for (size_t t = 0; t < m_styles.size(); ++t) {
    auto it = std::find(m_styles[t].begin(), m_styles[t].end(), std::string(style));
    // The search goes on after a match, so a later type overrides an earlier one, while inside one
    // type the first match counts.
    if (it != m_styles[t].end()) folder = &m_styleFolders[t][size_t(it - m_styles[t].begin())];
  }
  if (!folder) return false;
  return ReadFile(m_root + "Frame/Frame/" + *folder + style + ".bmp", true, out);
}

// Replaces the whole prepared state, then returns 1 when frame and mat leave an opening and 0 when
// they do not. A style or mat that cannot be loaded does not change the result.
int CPicFactory::PrepareFrame(int pixelType, int width, int height, COLORREF matColor, int frameWidth, int matWidth,
                              int light, int shape, const char *styleName, const char *matName) {
  m_pixelType = pixelType;
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_light = light;
  m_frameWidth = std::max(frameWidth, 0);
  m_matWidth = std::max(matWidth, 0);
  // Clearing first keeps the pieces of an earlier style from being drawn when the new one cannot
  // be loaded.
  for (PfBitmap &p : m_pieces) p = PfBitmap();
  PfBitmap file;
  if (LoadFrameFile(styleName, &file)) {
    for (int side = 0; side < 4; ++side) {
      TurnPiece(file, side, &m_pieces[side]);
      ShadePiece(&m_pieces[side], side, light, shape);
    }
  }
  m_pieceW = file.width;
  m_pieceH = file.height;
  // LoadMat leaves m_mat untouched when it fails, so the earlier mat has to go first.
  m_mat = PfBitmap();
  LoadMat(matName, matColor);
  m_hTiling = m_vTiling = PfTiling();
  if (m_frameWidth != 0) {
    m_hTiling = PfComputeTiling(m_width, m_frameWidth);
    m_vTiling = PfComputeTiling(m_height, m_frameWidth);
  }
  long long both = 2LL * ((long long)m_frameWidth + m_matWidth);
  // For 200 by 100 pixels, frame 20 and mat 25 take 90 and give 1; mat 30 takes 100, nothing is
  // left of the height, and the result is 0.
  return both < m_width && both < m_height ? 1 : 0;
}

// One pixel of the prepared type from a source pixel (B, G, R); d is added to mat pixels.
void CPicFactory::PutPixel(BYTE *row, int x, const BYTE *bgr, int d) const {
  // Types 8 and 16 store one byte a channel, 32 and 64 two; 8 and 32 hold one grey channel, the
  // mean of the three, and 16 and 64 hold three.
  switch (m_pixelType) {
    case 16: {
      BYTE *p = row + size_t(x) * 3;
      for (int b = 0; b < 3; ++b) p[b] = BYTE(PfClampByte(bgr[b] + d));
      break;
    }
    case 64: {
      BYTE *p = row + size_t(x) * 6;
      // Samples and offset are both scaled by 256, so 255 becomes 65280, and with d = 32 the sum
      // 73472 is cut to 65535.
      for (int b = 0; b < 3; ++b) PfPutWord(p + 2 * b, PfClampWord(bgr[b] * 256 + d * 256));
      break;
    }
    case 8:
      row[x] = BYTE(PfClampByte((bgr[0] + bgr[1] + bgr[2]) / 3 + d));
      break;
    case 32:
      PfPutWord(row + size_t(x) * 2, PfClampWord((bgr[0] + bgr[1] + bgr[2]) / 3 * 256 + d * 256));
      break;
    default:
      break;
  }
}

void CPicFactory::SamplePiece(BYTE *row, int x, int y, int side, bool corner) const {
  const PfBitmap &piece = m_pieces[side];
  const int f = m_frameWidth, W = m_width, H = m_height;
  if (piece.Empty() || f <= 0 || m_pieceW <= 0 || m_pieceH <= 0) return;  // a missing piece is skipped
  long long nw = m_pieceW, nh = m_pieceH;
  // Brings a far band back to 0 .. f - 1, the same range as the near one. Between the bands the
  // value is meaningless, and there the tiled axis uses along instead.
  long long xc = x < f ? x : x - (W - f), yc = y < f ? y : y - (H - f);
  long long sr, sc;
  if (corner) {
    // Corners scale the piece to the frame width in both directions: with 60 rows and f = 20, yc =
    // 5 reads row 15.
    sr = yc * nh / f;
    sc = xc * nw / f;
  } else if (side == 0 || side == 2) {
    const PfTiling &t = m_hTiling;
    // Picks the run of plain or wider tiles. With width 123 and f = 10, x = 95 lies past switchAt
    // = 80, so along = 15 % 11 = 4, and a piece 60 wide is read at column 21.
    long long start = x < t.switchAt ? f : t.switchAt, len = x < t.switchAt ? t.tile : t.tile + 1;
    long long along = (x - start) % len;
    if (along < 0) along += len;
    sc = along * nw / len;
    sr = yc * nh / f;
  } else {
    const PfTiling &t = m_vTiling;
    long long start = y < t.switchAt ? f : t.switchAt, len = y < t.switchAt ? t.tile : t.tile + 1;
    long long along = (y - start) % len;
    if (along < 0) along += len;
    sr = along * nh / len;
    sc = xc * nw / f;
  }
  sr = std::clamp<long long>(sr, 0, nh - 1);
  sc = std::clamp<long long>(sc, 0, nw - 1);
  PutPixel(row, x, piece.Row(int(sr)) + size_t(sc) * 3, 0);
}

void CPicFactory::SampleMat(BYTE *row, int x, int y) const {
  if (m_mat.Empty()) return;  // without a mat the mat area is left as it is
  const int W = m_width, H = m_height, c = m_frameWidth + m_matWidth, L = m_light;
  // The mat pattern repeats from the image's origin, so it runs on unbroken from one side of the
  // mat to the next.
  const BYTE *src = m_mat.Row(y % m_mat.height) + size_t(x % m_mat.width) * 3;
  int d = 0;
  // Four lines of mat next to the opening form a bevel, and the comparisons of x with y cut its
  // corners on the diagonal. Offsets are 32 to 128, strongest away from the opening; on the sides
  // the light darkens, 160 less makes them -128 to -32.
  if (c - 5 < y && y < c && y <= x && x <= W - y)
    d = (c - y) * 32 - ((L == 2 || L == 3) ? 160 : 0);
  else if (c - 5 < x && x < c && x < y && y < H - x)
    d = (c - x) * 32 - ((L == 0 || L == 3) ? 160 : 0);
  else if (W - c < x && x < W - c + 5 && W - x < y && y < H + x - W)
    d = (x - (W - c)) * 32 - ((L == 1 || L == 2) ? 160 : 0);
  else if (H - c < y && y < H - c + 5 && H - y <= x && x <= W + y - H)
    d = (y - (H - c)) * 32 - ((L == 0 || L == 1) ? 160 : 0);
  PutPixel(row, x, src, d);
}

void CPicFactory::ComposeRow(BYTE *row, int y) const {
  if (!row || y < 0 || y >= m_height) return;
  if (m_pixelType != 8 && m_pixelType != 16 && m_pixelType != 32 && m_pixelType != 64) return;
  const int W = m_width, H = m_height, f = m_frameWidth, c = f + m_matWidth;
  if (y < f) {  // band of side 0
    for (int x = 0; x < W; ++x) {
      // The corners are mitred. With f = 20, W = 200 and y = 5, side 3 takes x 0 to 4, side 0
      // takes 5 to 194, tiled between 20 and 179, and side 1 takes the rest.
      if (x < y) SamplePiece(row, x, y, 3, true);
      else if (x < f) SamplePiece(row, x, y, 0, true);
      else if (x < W - f) SamplePiece(row, x, y, 0, false);
      else if (x >= W - y) SamplePiece(row, x, y, 1, true);
      else SamplePiece(row, x, y, 0, true);
    }
  } else if (y < c || (y > H - c && y < H - f)) {  // mat rows beside sides 0 and 2
    for (int x = 0; x < W; ++x) {
      if (x < f) SamplePiece(row, x, y, 3, false);
      else if (x < W - f) SampleMat(row, x, y);
      else SamplePiece(row, x, y, 1, false);
    }
  } else if (y <= H - c) {  // rows of the opening
    for (int x = 0; x < W; ++x) {
      // In the opening x jumps to W - c and the loop's increment moves it on, so the image pixels
      // there are neither read nor written.
      if (x < f) SamplePiece(row, x, y, 3, false);
      else if (x < c) SampleMat(row, x, y);
      else if (x <= W - c) x = W - c;  // the opening is left as it is
      else if (x < W - f) SampleMat(row, x, y);
      else SamplePiece(row, x, y, 1, false);
    }
  } else {  // band of side 2
    for (int x = 0; x < W; ++x) {
      // The mitre of the first band reversed: with H = 100 and y = 95, side 3 keeps x 0 to 4, and
      // with W = 200 side 1 starts at 195.
      if (x < H - y) SamplePiece(row, x, y, 3, true);
      else if (x < f) SamplePiece(row, x, y, 2, true);
      else if (x < W - f) SamplePiece(row, x, y, 2, false);
      else if (x < W + y - H) SamplePiece(row, x, y, 2, true);
      else SamplePiece(row, x, y, 1, true);
    }
  }
}

// ---- edge templates over a layer mask -------------------------------------------------------

int CPicFactory::ApplyMaskBitmap(ZkWA2000::WA *wa, const BYTE *dib, size_t size) {
  // The data starts at the info header, as a bitmap resource does, and 1024 bytes of palette (256
  // entries of four) come before the rows.
  if (!wa || !dib || size < 40 + 1024) return 0;
  if (wa->GetBPP() != 8 || wa->GetType() != 8) return 0;
  if (PfLe32(dib) != 40 || PfLe16(dib + 14) != 8) return 0;
  long long rw = LONG(PfLe32(dib + 4)), rh = LONG(PfLe32(dib + 8));
  if (rw <= 0 || rh <= 0) return 0;
  long long stride = ((rw + 3) / 4) * 4;
  long long bytes = (long long)(size - 40 - 1024);
  if (stride > bytes || rh > bytes / stride) return 0;
  const BYTE *rows = dib + 40 + 1024;
  long long W = wa->GetW(), H = wa->GetH();
  auto acc = wa->GetAccess();
  for (long long y = 0; y < H; ++y) {
    BYTE *p = acc->GetWriteRow(int(y));
    if (!p) return 0;
    // The template is stretched to the mask by nearest lower sample: with 50 template rows over
    // 200 mask rows, row 101 reads row 25. An empty mask never enters the loops, so H and W are
    // not zero in the divisions.
    const BYTE *src = rows + (y * rh / H) * stride;
    for (long long x = 0; x < W; ++x) {
      int s = src[x * rw / W];
      // The palette index itself is the strength: 0 keeps the mask value, 255 clears it, and 128
      // over 200 gives 127 * 200 / 255 = 99.
      p[x] = BYTE(((255 - s) * p[x]) / 255);
    }
  }
  return 1;
}

int CPicFactory::ApplyBitmapResourceMask(ZkWA2000::WA *wa, UINT id, HMODULE module) {
  if (!module) module = LvThisModule();
  HRSRC res = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
  if (!res) return 0;
  HGLOBAL data = ::LoadResource(module, res);
  const BYTE *dib = data ? static_cast<const BYTE *>(::LockResource(data)) : nullptr;
  if (!dib) return 0;
  return ApplyMaskBitmap(wa, dib, ::SizeofResource(module, res));
}
