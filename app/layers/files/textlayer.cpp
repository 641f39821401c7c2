// Text layers: characters, frame values and the tables layered files keep.
#include "textlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fraglib.h>

#include "layermgr.h"
#include "layername.h"

using ZkWA2000::WA;

// One code may become several UTF-8 bytes, so callers pass the string's own size on to GDI rather
// than a length of 1.
std::string TextCodeToUtf8(BYTE code) { return Cp1252ToUtf8(std::string(1, char(code))); }

// Asks for one code at most. Nothing converted gives 0, and the BYTE cast keeps codes above 127
// from turning negative where char is signed.
BYTE TextCodeOfUtf8(const std::string &utf8) {
  const std::string code = LayerNameToCp1252(utf8, 1);
  return code.empty() ? BYTE(0) : BYTE(code[0]);
}

// ---------------------------------------------------------------------------------------
// CCharFormat

CCharFormat::CCharFormat(BYTE c, const CHARFORMATA &cf, int tr) {
  // Rounds to whole points and stores them times ten. A yHeight of 240 gives (1920 + 82) / 165 =
  // 12, so size is 120. GetCharFormat writes 120 back as 248, which reads as 120 again: the size
  // survives the round trip though yHeight itself does not.
  size = ((cf.yHeight * 8 + 82) / 165) * 10;
  char faceBuf[33] = {};
  // At most 31 bytes are taken into a zeroed buffer, so the name is terminated even when the
  // source fills its whole array.
  std::memcpy(faceBuf, cf.szFaceName, 31);
  face = faceBuf;
  bold = (cf.dwEffects & CFE_BOLD) != 0;
  italic = (cf.dwEffects & CFE_ITALIC) != 0;
  underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
  strikeout = (cf.dwEffects & CFE_STRIKEOUT) != 0;
  ch = c;
  // a file's tracking may be any 32-bit value: the product is taken in 64 bits, the result
  // held to the range of an int
  const int64_t t = int64_t(size / 10) * tr / 1000;
  // With size 120 and tr 250 the value is 12 * 250 / 1000 = 3. The division drops the fraction, so
  // a tr of 50 gives 0.
  tracking = int(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

void CCharFormat::GetCharFormat(CHARFORMATA *cf) const {
  std::memset(cf, 0, sizeof *cf);
  // The structure size and a full mask declare the fields valid; those not set below stay at the
  // zeros of the memset, black text colour included.
  cf->cbSize = 60;
  cf->dwMask = 0xFFFFFFFFu;
  cf->dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0) |
                  (strikeout ? CFE_STRIKEOUT : 0);
  // The counterpart of the constructor's rounding: 120 gives (1980 + 4) / 8 = 248. Change both
  // formulas together, or sizes drift with repeated reading and writing.
  cf->yHeight = (size * 165 / 10 + 4) / 8;
  cf->bCharSet = 1;
  size_t n = size_t(face.GetLength());
  // A longer face name is cut to 31 bytes; the last byte of the array stays zero from the memset
  // and ends the string.
  if (n > 31) n = 31;
  std::memcpy(cf->szFaceName, face.GetString(), n);
}

// ---------------------------------------------------------------------------------------
// CLayerText

CLayerText::CLayerText() : CLayer() {}

// The typed base is built as a temporary 1 by 1 layer with initial options and taken over through
// Assign. The new id is taken last, after that copy.
CLayerText::CLayerText(int type) : CLayer() {
  RECT rc = {0, 0, 1, 1};
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  CLayer tmp(&rc, &o, type, TRUE);
  CLayer::Assign(&tmp);
  TakeNewId();
}

CLayerText::CLayerText(const CLayerText &src) : CLayer() { AssignText(&src); }

CLayerText::CLayerText(WA *image, POINT pos, BOOL hasMask, WA *mask, int blendMode)
    : CLayer(image, pos, hasMask, mask, blendMode) {}

CLayerText::~CLayerText() {}

// Null and self are ignored. The characters, frame values, offsets and owner pointer are copied,
// but not the rendered pixels: the copy has to go through Render before UpdateLayerFromRaster can
// do anything for it.
void CLayerText::AssignText(const CLayerText *src) {
  if (!src || src == this) return;
  CLayer::Assign(src);
  m_vertical = src->m_vertical;
  m_colour = src->m_colour;
  m_alignment = src->m_alignment;
  m_leading = src->m_leading;
  m_orientation = src->m_orientation;
  m_tracking = src->m_tracking;
  m_antialias = src->m_antialias;
  m_richText = src->m_richText;
  m_chars = src->m_chars;
  m_scale = src->m_scale;
  m_rasterW = src->m_rasterW;
  m_rasterH = src->m_rasterH;
  m_resolution = src->m_resolution;
  m_xOffset = src->m_xOffset;
  m_yOffset = src->m_yOffset;
  m_owner = src->m_owner;
  DropRaster();
}

// Leaves m_rasterW and m_rasterH alone. With a size but no pixels, UpdateLayerFromRaster returns
// 1, which differs from the 0 it returns when there is no size.
void CLayerText::DropRaster() {
  m_raster.clear();
  m_rasterBits = 0;
}

// The value is also kept here because UpdateLayerFromRaster may swap in new work areas and then
// has to apply the resolution again.
void CLayerText::SetResolution(DWORD packed) {
  m_resolution = packed;
  CLayer::SetResolution(packed);
}

// Stores the characters and derives the layer name from them. The pixels are not touched; they
// follow with the next Render.
void CLayerText::SetText(const std::vector<CCharFormat> &chars) {
  m_chars = chars;
  std::string codes;
  for (const CCharFormat &c : chars) {
    // Codes 9 to 12 are left out of the name and a carriage return becomes a space, so "A", 13,
    // 10, "B" gives the name "A B".
    if (c.ch >= 9 && c.ch <= 12) continue;
    codes += c.ch == '\r' ? ' ' : char(c.ch);
  }
  SetName(Cp1252ToUtf8(codes).c_str());
}

void CLayerText::SetTextFrame(int vertical, COLORREF colour, int alignment, int leading, int orientation,
                              int tracking, int antialias) {
  // Compared before the member is overwritten. Only the anti-aliasing decides the raster's bit
  // depth; a new colour needs no drawing, since the raster holds black on white and
  // UpdateLayerFromRaster adds the colour.
  if (antialias != m_antialias) DropRaster();
  m_vertical = vertical;
  m_colour = colour;
  m_alignment = alignment;
  m_leading = leading;
  m_orientation = orientation;
  m_tracking = tracking;
  m_antialias = antialias;
}

void CLayerText::GetTextFrame(int *vertical, COLORREF *colour, int *alignment, int *leading, int *orientation,
                              int *tracking, int *antialias) const {
  *vertical = m_vertical;
  *colour = m_colour;
  *alignment = m_alignment;
  *leading = m_leading;
  *orientation = m_orientation;
  *tracking = m_tracking;
  *antialias = m_antialias;
}

// Counts breaks plus one, so empty text has one line and a final break opens a further, empty one.
// Render sizes its per-line arrays by this.
int CLayerText::GetLineCount() const {
  int n = 1;
  for (const CCharFormat &c : m_chars)
    if (c.IsLineBreak()) ++n;
  return n;
}

int CLayerText::GetLineStart(int n) const {
  if (n <= 0) return 0;
  int seen = 0;
  for (size_t i = 0; i < m_chars.size(); ++i)
    if (m_chars[i].IsLineBreak() && ++seen == n) return int(i + 1);
  return int(m_chars.size());
}

// Builds four linked tables: characters point to runs, runs to fonts, and lines hold character
// counts. Returns the number of characters. Empty text returns 0 before the clearing, so the
// caller's vectors then keep their old contents.
int CLayerText::BuildTypeToolRuns(std::vector<TextFontEntry> *fonts, std::vector<TextRunEntry> *runs,
                                  std::vector<TextCharEntry> *chars, std::vector<TextLineEntry> *lines) const {
  if (m_chars.empty()) return 0;
  fonts->clear();
  runs->clear();
  chars->clear();
  lines->clear();
  CString prevFace;
  BYTE prevStyle = 0;
  bool havePrev = false;
  LONG prevPoints = -1;
  WORD run = 0;
  LONG lineLen = 0;
  // Alignment 2 is stored as -1. The tag holds the vertical value in its low word and the
  // alignment in its high word: vertical 0 with alignment 2 gives 0xFFFF0000.
  const SHORT align = SHORT(m_alignment == 2 ? -1 : m_alignment);
  const DWORD tag = DWORD(WORD(m_vertical)) | DWORD(WORD(align)) << 16;
  for (const CCharFormat &c : m_chars) {
    // The style is a bit set: bold 1, italic 2, underline 4, strikeout 8. Bold and underlined
    // together make 5.
    BYTE style = BYTE((c.bold ? 1 : 0) | (c.italic ? 2 : 0) | (c.underline ? 4 : 0) | (c.strikeout ? 8 : 0));
    LONG points = c.size / 10;
    // The tables are searched only where the format changes; otherwise the character reuses the
    // current run. havePrev forces the search for the first character, which has nothing to
    // compare with.
    if (!havePrev || c.face != prevFace || style != prevStyle || points != prevPoints) {
      int font = -1;
      for (int i = int(fonts->size()) - 1; i >= 0; --i)
        if ((*fonts)[size_t(i)].face == c.face && (*fonts)[size_t(i)].style == style) {
          font = i;
          break;
        }
      if (font < 0) {
        fonts->push_back(TextFontEntry{c.face, style});
        font = int(fonts->size()) - 1;
      }
      int found = -1;
      // Returning to an earlier format finds its old run, so the table holds each pair of font and
      // point size once.
      for (int i = int(runs->size()) - 1; i >= 0; --i)
        if ((*runs)[size_t(i)].font == font && (*runs)[size_t(i)].points == points) {
          found = i;
          break;
        }
      if (found < 0) {
        runs->push_back(TextRunEntry{WORD(font), points});
        found = int(runs->size()) - 1;
      }
      run = WORD(found);
      prevFace = c.face;
      prevStyle = style;
      prevPoints = points;
      havePrev = true;
    }
    chars->push_back(TextCharEntry{run, c.ch});
    // The break counts towards the line it ends: A, B, break, C gives lengths 3 and 1.
    ++lineLen;
    if (c.IsLineBreak()) {
      lines->push_back(TextLineEntry{lineLen, tag});
      lineLen = 0;
    }
  }
  // Closes a last line that has no break. Text ending in a break gets no extra entry here, unlike
  // the count from GetLineCount.
  if (!m_chars.back().IsLineBreak()) lines->push_back(TextLineEntry{lineLen, tag});
  return int(m_chars.size());
}

// ---------------------------------------------------------------------------------------
// drawing

namespace {

constexpr double kDegree = 0.01745327777777778;  // 3.14159 / 180

// Empty rectangles do not take part. Without the second test, a union starting from {0, 0, 0, 0}
// would always stretch to the origin.
void JoinRect(RECT &a, const RECT &b) {
  if (b.right <= b.left || b.bottom <= b.top) return;
  if (a.right <= a.left || a.bottom <= a.top) {
    a = b;
    return;
  }
  a.left = std::min(a.left, b.left);
  a.top = std::min(a.top, b.top);
  a.right = std::max(a.right, b.right);
  a.bottom = std::max(a.bottom, b.bottom);
}

}  // namespace

// Returns a font the caller must delete. Size is in tenths of a point, hence 720 to the inch: 120
// at 96 dpi gives a height of -16, where the minus sign asks for character height instead of cell
// height.
HFONT CCharFormat::CreateFont(HDC dc, int scale, int angle) const {
  LOGFONTA lf = {};
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpi <= 0) dpi = 96;
  lf.lfHeight = -MulDiv(size * scale, dpi, 720);
  lf.lfWeight = bold ? 700 : 400;
  lf.lfItalic = BYTE(italic ? 1 : 0);
  lf.lfUnderline = BYTE(underline ? 1 : 0);
  lf.lfStrikeOut = BYTE(strikeout ? 1 : 0);
  // GDI counts tenths of a degree counterclockwise, while angle runs clockwise as in GetCharBox,
  // so 90 becomes -900.
  lf.lfEscapement = lf.lfOrientation = angle * -10;
  lf.lfCharSet = DEFAULT_CHARSET;
  size_t n = size_t(face.GetLength());
  if (n > LF_FACESIZE - 1) n = LF_FACESIZE - 1;
  std::memcpy(lf.lfFaceName, face.GetString(), n);
  return CreateFontIndirectA(&lf);
}

// Measures with an unturned font and turns the cell by calculation. box gets the size of the
// turned cell with its corner at 0, 0; dx and dy are the shifts Render adds to the drawing
// position. A line break leaves all results zero.
void CCharFormat::GetCharBox(RECT *box, HDC dc, int scale, int angle, POINT *descent, int *dx, int *dy) const {
  *box = RECT{0, 0, 0, 0};
  *descent = POINT{0, 0};
  *dx = *dy = 0;
  if (IsLineBreak()) return;
  HFONT f = CreateFont(dc, scale, 0);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SIZE ext = {};
  const std::string c = TextCodeToUtf8(ch);
  GetTextExtentPoint32A(dc, c.data(), int(c.size()), &ext);
  // The old font goes back first, because a font still selected into a DC must not be deleted.
  SelectObject(dc, old);
  DeleteObject(f);
  *box = RECT{0, 0, ext.cx, ext.cy};
  *descent = POINT{0, tm.tmDescent};
  if (angle == 0) return;
  // Sine and cosine in 16.16 fixed point, cut towards zero. At 90 degrees they become 65535 and 0.
  const long long cs = (long long)(std::cos(angle * kDegree) * 65536), sn = (long long)(std::sin(angle * kDegree) * 65536);
  *descent = POINT{LONG(sn * tm.tmDescent / 65536), LONG(cs * tm.tmDescent / 65536)};
  const long long w = ext.cx, h = ext.cy;
  const long long corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  long long minx = 1LL << 40, maxx = -(1LL << 40), miny = 1LL << 40, maxy = -(1LL << 40);
  // Turns the four corners about the cell's lower left corner (0, h). A cell 10 wide and 20 high
  // at 90 degrees gives x from 0 to 19 and y from 20 to 29: a box of 19 by 9, dx 0 and dy -9.
  for (auto &p : corners) {
    long long x = (cs * p[0] - sn * (p[1] - h)) >> 16;
    long long y = h + ((sn * p[0] + cs * (p[1] - h)) >> 16);
    minx = std::min(minx, x), maxx = std::max(maxx, x);
    miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  *dx = int(-minx);
  *dy = int(h - maxy);
  *box = RECT{0, 0, LONG(maxx - minx), LONG(maxy - miny)};
}

// Expects the TA_BASELINE alignment set by Render, so y is a baseline. Whatever it selects or sets
// in the DC is put back, which lets Render measure the next character with the same DC.
void CCharFormat::DrawChar(HDC dc, int scale, int angle, int x, int y, HBITMAP raster) const {
  if (IsLineBreak()) return;
  HFONT f = CreateFont(dc, scale, angle);
  HGDIOBJ oldFont = SelectObject(dc, f);
  HGDIOBJ oldBmp = SelectObject(dc, raster);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // Drawn in black whatever the layer's colour: UpdateLayerFromRaster reads darkness as opacity
  // and takes the colour from m_colour.
  COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  const std::string c = TextCodeToUtf8(ch);
  TextOutA(dc, x, y, c.data(), int(c.size()));
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldBmp);
  SelectObject(dc, oldFont);
  DeleteObject(f);
}

// Joins the character cells of line n, laid out from the origin along the line. An empty line
// gives an empty box and no descent.
void CLayerText::MeasureLine(HDC dc, int n, RECT *box, POINT *descent, bool vertical) const {
  *box = RECT{0, 0, 0, 0};
  *descent = POINT{0, 0};
  int advance = 0;
  for (size_t i = size_t(GetLineStart(n)); i < m_chars.size() && !m_chars[i].IsLineBreak(); ++i) {
    CCharFormat c = m_chars[i];
    c.tracking = m_tracking;
    RECT r;
    POINT d;
    int dx, dy;
    c.GetCharBox(&r, dc, 1, m_orientation, &d, &dx, &dy);
    if (vertical)
      OffsetRect(&r, 0, advance);
    else
      OffsetRect(&r, advance, 0);
    JoinRect(*box, r);
    // Tracking 100 at size 120 adds 100 * 12 / 250 = 4 pixels. Render repeats this step when
    // drawing; if the two differ, the text no longer fits the measured box.
    advance += m_tracking * (c.size / 10) / 250 + (vertical ? r.bottom - r.top : r.right - r.left);
    // the descent reaching furthest is kept: the room made for it below the line (or column)
    // must hold the tails of the biggest letters, not only those of a smaller last one
    if (std::abs(d.x) + std::abs(d.y) > std::abs(descent->x) + std::abs(descent->y)) *descent = d;
  }
}

// Measures the lines, draws them into a bitmap of the joined size, then hands the pixels to
// UpdateLayerFromRaster. Returns 16 when the DC or the bitmap cannot be made; the earlier raster
// and work areas are then still in place.
int CLayerText::Render(int antialias) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 16;
  UINT oldAlign = SetTextAlign(dc, TA_BASELINE);
  const bool vertical = m_vertical != 0;
  const int lines = GetLineCount();
  std::vector<RECT> boxes(static_cast<size_t>(lines));
  std::vector<POINT> descents(static_cast<size_t>(lines));
  RECT text = {0, 0, 0, 0};
  int total = 0;
  for (int k = 0; k < lines; ++k) {
    RECT p;
    POINT d;
    MeasureLine(dc, k, &p, &d, vertical);
    // Adds room for the descent. An empty line gets none and so advances total by the leading
    // alone.
    if (p.right > p.left && p.bottom > p.top) {
      p.left -= std::abs(d.x);
      p.bottom += std::abs(d.y);
    }
    if (vertical) {
      // Columns run from right to left, hence the negative shift; horizontal lines run downward.
      OffsetRect(&p, -total, 0);
      total += m_leading + (p.right - p.left);
    } else {
      OffsetRect(&p, 0, total);
      total += m_leading + (p.bottom - p.top);
    }
    JoinRect(text, p);
    boxes[size_t(k)] = p;
    descents[size_t(k)] = d;
  }
  const LONG L = text.left, T = text.top, R = text.right, B = text.bottom;
  // Empty text still gets a 1 by 1 raster, which stays white and so ends up fully transparent.
  const int W = std::max(1, int(R - L)), H = std::max(1, int(B - T));

  // the raster: 24 bits with anti-aliasing, else 8-bit grey; bottom-up, white
  const int bits = antialias ? 24 : 8;
  std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  BITMAPINFO *bi = reinterpret_cast<BITMAPINFO *>(header.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = W;
  bi->bmiHeader.biHeight = H;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = WORD(bits);
  bi->bmiHeader.biCompression = BI_RGB;
  if (bits == 8) {
    bi->bmiHeader.biClrUsed = 256;
    // A grey ramp makes each index equal to its brightness, so the bytes can be read as grey
    // values later.
    for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  void *pixels = nullptr;
  HBITMAP raster = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!raster || !pixels) {
    if (raster) DeleteObject(raster);
    SetTextAlign(dc, oldAlign);
    DeleteDC(dc);
    return 16;
  }
  // Rows of a DIB are padded to four bytes: 5 pixels take 16 bytes at 24 bits and 8 bytes at 8
  // bits. UpdateLayerFromRaster uses the same formula.
  const size_t stride = size_t((W * bits + 31) / 32) * 4;
  std::memset(pixels, 255, stride * size_t(H));
  GdiFlush();

  int above = 0, edge = W;
  for (int k = 0; k < lines; ++k) {
    const RECT &p = boxes[size_t(k)];
    const int first = GetLineStart(k);
    if (!vertical) {
      // The baseline sits the descent above the box's bottom. A 20 pixel cell with descent 4 has a
      // 24 pixel box, so a first line with T at 0 is drawn at 20.
      int y = above + int(p.bottom - p.top) - descents[size_t(k)].y - int(T);
      // For a 60 pixel line starting at 0 in a text 100 wide, centring gives 20 and alignment 2
      // gives 40.
      int x = m_alignment == 1   ? std::abs(int(L + (p.left + R - p.right - L) / 2))
              : m_alignment == 2 ? std::abs(int(p.left + R - p.right))
                                 : std::abs(int(L));
      for (size_t i = size_t(first); i < m_chars.size() && !m_chars[i].IsLineBreak(); ++i) {
        CCharFormat c = m_chars[i];
        RECT r;
        POINT d;
        int dx, dy;
        c.GetCharBox(&r, dc, 1, m_orientation, &d, &dx, &dy);
        c.DrawChar(dc, 1, m_orientation, x + d.x + dx, y + dy, raster);
        x += m_tracking * (c.size / 10) / 250 + int(r.right - r.left);
      }
      above += m_leading + int(p.bottom - p.top);
    } else {
      const int colW = int(p.right - p.left);
      // Columns are placed from the right edge inwards, matching the negative shifts of the
      // measuring pass.
      int x = edge - colW;
      edge -= colW + m_leading;
      int y = m_alignment == 1   ? std::abs(int(T + (p.top + B - p.bottom - T) / 2))
              : m_alignment == 2 ? std::abs(int(p.top + B - p.bottom))
                                 : std::abs(int(T));
      for (size_t i = size_t(first); i < m_chars.size() && !m_chars[i].IsLineBreak(); ++i) {
        CCharFormat c = m_chars[i];
        RECT r;
        POINT d;
        int dx, dy;
        c.GetCharBox(&r, dc, 1, m_orientation, &d, &dx, &dy);
        const int cw = int(r.right - r.left), chh = int(r.bottom - r.top);
        // Narrower characters are centred in the column; y + chh takes the drawing position to the
        // foot of the cell.
        c.DrawChar(dc, 1, m_orientation, x + (colW - cw) / 2 + d.x + dx, y + chh + dy, raster);
        y += m_tracking * (c.size / 10) / 250 + chh;
      }
    }
  }
  // GDI may still hold queued drawing; it must be finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  SetTextAlign(dc, oldAlign);
  // The pixels are copied out now because deleting the bitmap frees its memory.
  m_raster.assign(static_cast<BYTE *>(pixels), static_cast<BYTE *>(pixels) + stride * size_t(H));
  m_rasterBits = bits;
  m_rasterW = W;
  m_rasterH = H;
  DeleteObject(raster);
  DeleteDC(dc);
  // Keeps the type of the present image, else m_type, else 16. The offsets say how far the text
  // reaches left of and above its origin: L of -3 gives 3.
  return UpdateLayerFromRaster(m_image ? m_image->GetType() : (m_type ? m_type : 16), L < 0 ? int(-L) : 0,
                               T < 0 ? int(-T) : 0);
}

// Turns the raster into a work area of plain colour and a mask holding the letter shapes. Returns
// 0 on success or without a size, 1 when the pixels were dropped, 16 when memory runs out; in the
// last two cases the layer is unchanged.
int CLayerText::UpdateLayerFromRaster(int type, int xOffset, int yOffset) {
  if (m_rasterW <= 0 || m_rasterH <= 0) return 0;
  if (m_raster.empty()) return 1;
  const int W = m_rasterW, H = m_rasterH;
  WA *image = nullptr, *mask = nullptr;
  if (m_image && m_image->GetType() == type && m_image->GetW() == W && m_image->GetH() == H && m_mask) {
    image = m_image;
    // The extra references put reused and newly made work areas on the same footing: both are
    // released once at the end.
    image->AddRef();
    mask = m_mask;
    mask->AddRef();
  } else {
    image = NewWA(type, W, H, nullptr);
    mask = NewWA(8, W, H, nullptr);
    if (!image || !mask) {
      if (image) image->Release();
      if (mask) mask->Release();
      return 16;
    }
  }
  {
    const int r = GetRValue(m_colour), g = GetGValue(m_colour), b = GetBValue(m_colour);
    const size_t stride = size_t((W * m_rasterBits + 31) / 32) * 4;
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> ia = image->GetAccess(), ma = mask->GetAccess();
    for (int n = 0; n < H; ++n) {
      BYTE *ir = ia->GetWriteRow(n), *mr = ma->GetWriteRow(n);
      const BYTE *src = m_raster.data() + stride * size_t(n);
      for (int x = 0; x < W; ++x) {
        switch (type) {
          case 8: ir[x] = BYTE((30 * r + 59 * g + 11 * b) / 100); break;
          case 32: {
            // Brightness scaled to 16 bits, low byte first: pure red gives 7650 * 256 / 100 =
            // 19584, stored as 0x80, 0x4C.
            int v = (30 * r + 59 * g + 11 * b) * 256 / 100;
            ir[2 * x] = BYTE(v), ir[2 * x + 1] = BYTE(v >> 8);
            break;
          }
          case 64:
            for (int c = 0; c < 3; ++c) {
              int v = (c == 0 ? b : c == 1 ? g : r) * 256;
              ir[6 * x + 2 * c] = BYTE(v), ir[6 * x + 2 * c + 1] = BYTE(v >> 8);
            }
            break;
          default: ir[3 * x] = BYTE(b), ir[3 * x + 1] = BYTE(g), ir[3 * x + 2] = BYTE(r); break;
        }
        // Dark means opaque: black 0 becomes 255, white 255 becomes 0. With 24 bits the three
        // channels are averaged, so 0, 90 and 180 give 165.
        mr[x] = m_rasterBits == 8 ? BYTE(255 - src[x])
                                  : BYTE(255 - (src[3 * x] + src[3 * x + 1] + src[3 * x + 2]) / 3);
      }
    }
  }
  // the document that owns the layer is locked while its work areas change
  if (m_owner) m_owner->LockLayers();
  // Swaps only a different work area, taking a reference for the layer beside the local one.
  if (image != m_image) {
    if (m_image) m_image->Release();
    m_image = image;
    image->AddRef();
  }
  if (mask != m_mask) {
    if (m_mask) m_mask->Release();
    m_mask = mask;
    mask->AddRef();
  }
  // The working copy is renewed only if one was held, so it does not keep showing the old image.
  if (m_imageSnap) {
    m_imageSnap->Release();
    m_imageSnap = NewWACopy(m_image);
  }
  m_type = type;
  m_flags &= ~DWORD(LAYERF_HIDDEN);
  m_rect.bottom += yOffset - m_yOffset;
  m_rect.top = m_rect.bottom - H;
  // Moves the left edge back by the growth of the offset: from 0 to 3 takes a left of 10 to 7, and
  // the text's origin stays at 10. The old offsets must be read before they are replaced below.
  m_rect.left += m_xOffset - xOffset;
  m_rect.right = m_rect.left + W;
  m_xOffset = xOffset;
  m_yOffset = yOffset;
  m_hasMask = TRUE;
  m_maskRect = m_rect;
  m_maskFlags |= MASKF_RELATIVE;
  CLayer::SetResolution(m_resolution);
  SetBlendCallback(m_blendMode);
  if (m_owner) m_owner->UnlockLayers();
  // Drops the local references; the layer's own keep the work areas alive.
  image->Release();
  mask->Release();
  return 0;
}
