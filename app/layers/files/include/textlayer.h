// Text layers: editable characters, each with its own font, size and style, laid out in
// lines or columns with one colour, alignment, leading, tracking and orientation, drawn with
// the platform's fonts into a bitmap and turned into the layer's image (the text colour)
// and mask (the ink's coverage).
#pragma once

#include <windows.h>
#include <win/afx.h>
#include <win/richedit.h>

#include <string>
#include <vector>

#include "layer.h"

class LfStream;

// A character's 8-bit code is the Windows-1252 character that layered files and other
// programs read; the program's texts are UTF-8. The text a code shows, and the code of the
// UTF-8 character that `utf8` starts with ('?' for one the code page lacks).
std::string TextCodeToUtf8(BYTE code);
BYTE TextCodeOfUtf8(const std::string &utf8);

// One character with its format.
class CCharFormat {
 public:
  CCharFormat() = default;
  CCharFormat(BYTE ch, const CHARFORMATA &cf, int tracking);
  void GetCharFormat(CHARFORMATA *cf) const;
  BOOL IsLineBreak() const { return ch == '\r'; }
  // The font of the character for a device context, turned by angle degrees (clockwise).
  HFONT CreateFont(HDC dc, int scale, int angle) const;
  void GetCharBox(RECT *box, HDC dc, int scale, int angle, POINT *descent, int *dx, int *dy) const;
  void DrawChar(HDC dc, int scale, int angle, int x, int y, HBITMAP raster) const;

  int size = 120;  // tenths of a point
  CString face = "Arial";
  BOOL bold = FALSE, italic = FALSE, strikeout = FALSE, underline = FALSE;
  BYTE ch = 0;
  int tracking = 0;
};

// The tables a layered file keeps of a text layer.
struct TextFontEntry {
  CString face;
  BYTE style;  // bold 1, italic 2, underline 4, strike-out 8
};
struct TextRunEntry {
  WORD font;
  LONG points;
};
struct TextCharEntry {
  WORD run;
  BYTE ch;
};
struct TextLineEntry {
  LONG count;
  DWORD tag;  // vertical in the low half, alignment in the high half (2 stored as -1)
};

class CLayerText : public CLayer {
 public:
  CLayerText();
  explicit CLayerText(int type);
  CLayerText(const CLayerText &src);
  // A text layer over an image read from a file.
  CLayerText(ZkWA2000::WA *image, POINT pos, BOOL hasMask, ZkWA2000::WA *mask, int blendMode);
  ~CLayerText() override;

  CLayer *Clone() const override { return new CLayerText(*this); }
  int IsText() const override { return 1; }
  void AssignText(const CLayerText *src);
  void SetResolution(DWORD packed);

  void SetText(const std::vector<CCharFormat> &chars);
  void GetText(std::vector<CCharFormat> *out) const { *out = m_chars; }
  const std::vector<CCharFormat> &Chars() const { return m_chars; }
  void SetTextFrame(int vertical, COLORREF colour, int alignment, int leading, int orientation, int tracking,
                    int antialias);
  void GetTextFrame(int *vertical, COLORREF *colour, int *alignment, int *leading, int *orientation,
                    int *tracking, int *antialias) const;
  int GetLineCount() const;
  int GetLineStart(int n) const;
  int BuildTypeToolRuns(std::vector<TextFontEntry> *fonts, std::vector<TextRunEntry> *runs,
                        std::vector<TextCharEntry> *chars, std::vector<TextLineEntry> *lines) const;
  // Lays out, draws and converts the text; 0, or 16 when memory runs out.
  int Render(int antialias);
  int UpdateLayerFromRaster(int type, int xOffset, int yOffset);
  void SetOwner(class CLayersDocument *doc) override { m_owner = doc; }
  int RasterBits() const { return m_rasterBits; }
  int XOffset() const { return m_xOffset; }
  int YOffset() const { return m_yOffset; }

  CString m_richText;
  // The Text window's selection in that text (first and last character position), kept while
  // the program runs; a file does not hold it.
  LONG m_textSelection[2] = {0, 0};

 private:
  void DropRaster();
  // The box of line (or column) n from its first character, and the descent vector of its
  // character whose descent reaches furthest (that of every character when all share one size
  // and font).
  void MeasureLine(HDC dc, int n, RECT *box, POINT *descent, bool vertical) const;

  int m_vertical = 0;
  COLORREF m_colour = 0;
  int m_alignment = 0, m_leading = 0, m_orientation = 0, m_tracking = 0, m_antialias = 0;
  std::vector<CCharFormat> m_chars;
  int m_scale = 1;
  std::vector<BYTE> m_raster;  // rows bottom-up, as the bitmap holds them
  int m_rasterBits = 0;
  int m_rasterW = 0, m_rasterH = 0;
  DWORD m_resolution = 300 | (300u << 16);
  int m_xOffset = 0, m_yOffset = 0;
  class CLayersDocument *m_owner = nullptr;
};

// The text-layer block of a layer record ("tySh", or "tyLV" in the own variant).
void WriteTextBlock(LfStream &s, CLayerText *l, BOOL own);
// Fills a text layer from a block's data (after its length field); what a short or damaged
// block leaves unread stays default.
void ReadTextBlock(CLayerText *l, const BYTE *data, size_t size, BOOL own);
