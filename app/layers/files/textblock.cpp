// The text-layer information block of a layer record.
#include <cstring>
#include <string>

#include "layerfiles.h"
#include "lfstream.h"
#include "pixelhelp.h"
#include "textlayer.h"

namespace {

// Writes a length byte and then the characters, without a terminator, which is the form
// BlockReader::Text reads back. The length has to fit one byte, so a longer string is cut to its
// first 255 characters.
void Counted(LfStream &s, const CString &t) {
  size_t n = size_t(t.GetLength());
  if (n > 255) n = 255;
  s.W8(BYTE(n));
  s.Write(t.GetString(), n);
}

// A bounded reader over a block's data; running past the end throws ShortText.
struct ShortText {};
// Keeps at <= n: a read first calls Need and only then moves on, so a failed read touches nothing
// beyond the data.
struct BlockReader {
  const BYTE *d;
  size_t n, at = 0;
  void Need(size_t k) {
    // Comparing with the bytes left, rather than testing at + k > n, cannot wrap for a huge k.
    if (k > n - at) throw ShortText();
  }
  BYTE U8() {
    Need(1);
    return d[at++];
  }
  WORD U16() {
    Need(2);
    WORD v = WORD(d[at] << 8 | d[at + 1]);
    at += 2;
    return v;
  }
  DWORD U32() {
    Need(4);
    // The casts come before the shifts because a plain BYTE promotes to int, and a value of 0x80
    // or more shifted by 24 would reach its sign bit.
    DWORD v = DWORD(d[at]) << 24 | DWORD(d[at + 1]) << 16 | DWORD(d[at + 2]) << 8 | d[at + 3];
    at += 4;
    return v;
  }
  DWORD U32LE() {
    Need(4);
    DWORD v = DWORD(d[at + 3]) << 24 | DWORD(d[at + 2]) << 16 | DWORD(d[at + 1]) << 8 | d[at];
    at += 4;
    return v;
  }
  void Skip(size_t k) {
    Need(k);
    at += k;
  }
  CString Text() {
    BYTE len = U8();
    Need(len);
    CString t(reinterpret_cast<const char *>(d + at), len);
    at += len;
    return t;
  }
};

// A style refers to a font by its mark, not by its position in the list. strike and under stay 0
// unless the block is the own kind, which alone stores them.
struct FontRead {
  WORD mark;
  CString family, style;
  BYTE strike = 0, under = 0;
};
struct StyleRead {
  WORD mark, faceMark;
  LONG height;
};

// ColorRecordToRGB: HSB (space 1), black (7), else the high bytes of R, G, B.
COLORREF ColorRecord(WORD space, const WORD c[4]) {
  if (space == 7) return RGB(0, 0, 0);
  if (space == 1) {
    // The 16-bit components become degrees and percents first, then the ranges passed to HsvToRgb:
    // a hue of 32768 gives 180, then 768. Full saturation or value, 65535, gives 100, then 256,
    // which is why v is capped at 255 below.
    int h = (c[0] / 182) * 1536 / 360, sat = (c[1] / 655) * 256 / 100, v = (c[2] / 655) * 256 / 100;
    int r = 0, g = 0, b = 0;
    HsvToRgb(h, sat > 256 ? 256 : sat, v > 255 ? 255 : v, &r, &g, &b);
    auto clamp = [](int x) { return BYTE(x < 0 ? 0 : x > 255 ? 255 : x); };
    return RGB(clamp(r), clamp(g), clamp(b));
  }
  return RGB(c[0] >> 8, c[1] >> 8, c[2] >> 8);
}

}  // namespace

// Fields must stay in step with ReadTextBlock, which finds them by order alone. The plain kind has
// no place for underline, strikeout, tracking or an exact angle; the own kind adds them as two
// bytes a font and three integers at the end.
void WriteTextBlock(LfStream &s, CLayerText *l, BOOL own) {
  std::vector<TextFontEntry> fonts;
  std::vector<TextRunEntry> runs;
  std::vector<TextCharEntry> chars;
  std::vector<TextLineEntry> lines;
  l->BuildTypeToolRuns(&fonts, &runs, &chars, &lines);
  int vertical, alignment, leading, orientation, tracking, aa;
  COLORREF colour;
  l->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &aa);

  s.Write("8BIM", 4);
  s.Write(own ? "tyLV" : "tySh", 4);
  const ULONGLONG lenAt = s.Position();
  // Holds the place of the length, which is known only once the rest is written and is patched in
  // at the end.
  s.W32(0);
  s.W16(1);
  s.Zeros(48);
  s.W16(6);
  s.W16(WORD(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    const TextFontEntry &f = fonts[i];
    // Marks count from 1, and so do the font and run references written below.
    s.W16(WORD(i + 1));
    s.W32(1);
    Counted(s, f.face);
    Counted(s, f.face);
    int bi = f.style & 3;
    Counted(s, bi == 3 ? "Bold Italic" : bi == 1 ? "Bold" : bi == 2 ? "Italic" : "Regular");
    if (own) {
      s.W8((f.style & 8) ? 1 : 0);
      s.W8((f.style & 4) ? 1 : 0);
    }
    s.W16(0);
    s.W32(0);
  }
  s.W16(WORD(runs.size()));
  for (size_t i = 0; i < runs.size(); ++i) {
    s.W16(WORD(i + 1));
    s.W16(WORD(runs[i].font + 1));
    // The whole number sits in the upper 16 bits: 18 points are stored as 0x00120000, and the
    // reader shifts them down again.
    s.W32(DWORD(runs[i].points) << 16);
    s.W32(0);
    s.W32(0);
    s.W32(DWORD(-leading) << 16);
    s.W32(0);
    s.W8(0);
    // The plain kind knows only upright or turned, so 60 degrees is stored as 1 and reads back as
    // 90.
    s.W8((orientation > 45 && orientation < 135) ? 1 : 0);
  }
  s.W16(0);
  s.W32(87381);
  s.W32(DWORD(chars.size()));
  s.W32(0);
  s.W32(0);
  s.W32(1);
  s.W32(1);
  s.W16(WORD(lines.size()));
  for (const TextLineEntry &ln : lines) {
    // The reader takes as many characters as these counts add up to and skips the total written
    // above, so their sum must equal chars.size().
    s.W32(DWORD(ln.count));
    s.W16(WORD(ln.tag & 0xFFFF));
    s.W16(WORD(ln.tag >> 16));
  }
  for (const TextCharEntry &c : chars) {
    s.W16(c.ch);
    s.W16(WORD(c.run + 1));
  }
  s.W16(0);
  s.W8(GetRValue(colour));
  s.W8(0);
  s.W8(GetGValue(colour));
  s.W8(0);
  s.W8(GetBValue(colour));
  s.W8(0);
  s.W16(0);
  s.W8(aa ? 1 : 0);
  if (own) {
    for (int v : {leading, orientation, tracking}) {
      DWORD u = DWORD(v);
      // Low byte first, unlike the other numbers of the block; U32LE reads them.
      BYTE b[4] = {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
      s.Write(b, 4);
    }
  }
  s.Patch32(lenAt, DWORD(s.Position() - lenAt - 4));
}

// data starts after the signature, key and length. A block that ends early still sets the frame
// and text from what was read, with the defaults below for the rest.
void ReadTextBlock(CLayerText *l, const BYTE *data, size_t size, BOOL own) {
  BlockReader r{data, size};
  std::vector<FontRead> fonts;
  std::vector<StyleRead> styles;
  std::vector<CCharFormat> chars;
  int vertical = 0, alignment = 0, leading = 0, orientation = 0, tracking = 0, aa = 0;
  COLORREF colour = 0;
  // Characters wait here because CCharFormat needs the tracking, which an own block stores after
  // them.
  struct Pending {
    BYTE ch;
    WORD style;
  };
  std::vector<Pending> pending;
  try {
    r.Skip(2 + 48 + 2);
    WORD nf = r.U16();
    for (WORD i = 0; i < nf; ++i) {
      FontRead f;
      f.mark = r.U16();
      r.Skip(4);
      r.Text();
      f.family = r.Text();
      f.style = r.Text();
      if (own) {
        f.strike = r.U8();
        f.under = r.U8();
      }
      fonts.push_back(f);  // kept whole, so an empty name never shifts the others
      r.Skip(2);
      DWORD axes = r.U32();
      // Checked by division before the multiplication, which could wrap where size_t has 32 bits:
      // 0x40000001 axes would become 4 bytes.
      if (axes > (r.n - r.at) / 4) throw ShortText();
      r.Skip(size_t(axes) * 4);
    }
    WORD ns = r.U16();
    for (WORD i = 0; i < ns; ++i) {
      StyleRead st;
      st.mark = r.U16();
      st.faceMark = r.U16();
      LONG pts = LONG(r.U32()) >> 16;
      // Rounded to the nearest unit for positive sizes: 12 points give (1980 + 4) / 8 = 248.
      st.height = (pts * 165 + 4) / 8;
      LONG tr = LONG(r.U32()) >> 16;
      r.Skip(4);
      LONG ld = LONG(r.U32()) >> 16;
      r.Skip(4 + 1);
      BYTE rot = r.U8();
      // The layer has one frame, so the first style alone supplies these values. In an own block
      // the integers at the end replace them.
      if (i == 0) {
        tracking = int(tr * 23 / 128);
        leading = int(-ld);
        orientation = rot ? 90 : 0;
      }
      styles.push_back(st);
    }
    r.Skip(2 + 4 + 4 + 4 + 4 + 4 + 4);
    WORD nl = r.U16();
    std::vector<LONG> counts;
    for (WORD i = 0; i < nl; ++i) {
      LONG count = LONG(r.U32());
      SHORT orient = SHORT(r.U16()), align = SHORT(r.U16());
      counts.push_back(count);
      // Each line overwrites the one before, so the last line decides direction and alignment for
      // the whole layer.
      vertical = orient;
      alignment = align == 1 ? 1 : align == -1 ? 2 : 0;
    }
    // A negative count adds nothing, and an oversized one stops at the end of the data, since each
    // character uses 4 bytes.
    for (LONG count : counts)
      for (LONG k = 0; k < count; ++k) {
        WORD c = r.U16();
        WORD st = r.U16();
        pending.push_back(Pending{BYTE(c & 0xFF), st});
      }
    WORD space = r.U16();
    WORD comp[4] = {r.U16(), r.U16(), r.U16(), r.U16()};
    colour = ColorRecord(space, comp);
    aa = r.U8();
    if (own) {
      leading = LONG(r.U32LE());
      orientation = LONG(r.U32LE());
      tracking = LONG(r.U32LE());
    }
  } catch (ShortText &) {
    // a short block: what was read stands
  }
  for (const Pending &p : pending) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET;
    cf.bCharSet = 1;
    std::strcpy(cf.szFaceName, "Arial");
    const StyleRead *st = nullptr;
    // The first style with the mark wins, as does the first matching font below. A style whose
    // font is missing keeps its height but stays in Arial.
    for (const StyleRead &s : styles)
      if (s.mark == p.style) {
        st = &s;
        break;
      }
    if (!st) {
      cf.yHeight = 165;
    } else {
      cf.yHeight = st->height;
      for (const FontRead &f : fonts)
        if (f.mark == st->faceMark) {
          size_t n = size_t(f.family.GetLength());
          // szFaceName holds 32 bytes, so 31 characters and the terminator fit.
          if (n > 31) n = 31;
          std::memcpy(cf.szFaceName, f.family.GetString(), n);
          cf.szFaceName[n] = 0;
          const CString &sn = f.style;
          if (sn == "Bold Italic")
            cf.dwEffects |= CFE_BOLD | CFE_ITALIC;
          else if (sn == "Bold")
            cf.dwEffects |= CFE_BOLD;
          else if (sn == "Italic")
            cf.dwEffects |= CFE_ITALIC;
          if (own && f.strike) cf.dwEffects |= CFE_STRIKEOUT;
          if (own && f.under) cf.dwEffects |= CFE_UNDERLINE;
          break;
        }
    }
    chars.push_back(CCharFormat(p.ch, cf, tracking));
  }
  l->SetTextFrame(vertical, colour, alignment, leading, orientation, tracking, aa);
  l->SetText(chars);
}
