// Text layers: characters, frame values and the tables layered files keep.
#include "textlayer.h"

#include <cstring>

#include "layermgr.h"

using ZkWA2000::WA;

// ---------------------------------------------------------------------------------------
// CCharFormat

CCharFormat::CCharFormat(BYTE c, const CHARFORMATA &cf, int tr) {
  size = ((cf.yHeight * 8 + 82) / 165) * 10;
  char faceBuf[33] = {};
  std::memcpy(faceBuf, cf.szFaceName, 31);
  face = faceBuf;
  bold = (cf.dwEffects & CFE_BOLD) != 0;
  italic = (cf.dwEffects & CFE_ITALIC) != 0;
  underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
  strikeout = (cf.dwEffects & CFE_STRIKEOUT) != 0;
  ch = c;
  tracking = (size / 10) * tr / 1000;
}

void CCharFormat::GetCharFormat(CHARFORMATA *cf) const {
  std::memset(cf, 0, sizeof *cf);
  cf->cbSize = 60;
  cf->dwMask = 0xFFFFFFFFu;
  cf->dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0) |
                  (strikeout ? CFE_STRIKEOUT : 0);
  cf->yHeight = (size * 165 / 10 + 4) / 8;
  cf->bCharSet = 1;
  size_t n = size_t(face.GetLength());
  if (n > 31) n = 31;
  std::memcpy(cf->szFaceName, face.GetString(), n);
}

// ---------------------------------------------------------------------------------------
// CLayerText

CLayerText::CLayerText() : CLayer() {}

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

void CLayerText::DropRaster() {
  m_raster.clear();
  m_rasterBits = 0;
}

void CLayerText::SetResolution(DWORD packed) {
  m_resolution = packed;
  CLayer::SetResolution(packed);
}

void CLayerText::SetText(const std::vector<CCharFormat> &chars) {
  m_chars = chars;
  std::string name;
  for (const CCharFormat &c : chars) {
    if (c.ch >= 9 && c.ch <= 12) continue;
    name += c.ch == '\r' ? ' ' : char(c.ch);
  }
  SetName(name.c_str());
}

void CLayerText::SetTextFrame(int vertical, COLORREF colour, int alignment, int leading, int orientation,
                              int tracking, int antialias) {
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
  const SHORT align = SHORT(m_alignment == 2 ? -1 : m_alignment);
  const DWORD tag = DWORD(WORD(m_vertical)) | DWORD(WORD(align)) << 16;
  for (const CCharFormat &c : m_chars) {
    BYTE style = BYTE((c.bold ? 1 : 0) | (c.italic ? 2 : 0) | (c.underline ? 4 : 0) | (c.strikeout ? 8 : 0));
    LONG points = c.size / 10;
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
    ++lineLen;
    if (c.IsLineBreak()) {
      lines->push_back(TextLineEntry{lineLen, tag});
      lineLen = 0;
    }
  }
  if (!m_chars.back().IsLineBreak()) lines->push_back(TextLineEntry{lineLen, tag});
  return int(m_chars.size());
}
