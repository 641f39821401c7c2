// The graphics device interface of the platform layer: device contexts drawing into
// memory bitmaps, pens, brushes, regions, palettes, fonts and text. Everything is drawn
// in software with exact integer rules, so that the same calls give the same pixels on
// every machine. Window surfaces and the display description: see lvsurface.h.
#pragma once

#include "types.h"
#include "lvsurface.h"

// ---- records -----------------------------------------------------------------------------

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

// The layout is fixed at 60 bytes: five 4-byte LONGs (20), eight BYTEs (28) and the 32-character
// face name. Keep the order and the widths, because callers fill and read this record field by
// field or copy it whole.
typedef struct tagLOGFONTA {
  // By the Windows convention a negative height asks for the character height and a positive one
  // for the cell height, which includes the internal leading. A 10 point font at 96 dots per inch
  // is -MulDiv(10, 96, 72): 960 / 72 = 13.33, so -13.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The 32 characters include the terminator, so a face name can have at most 31.
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT, *PLOGFONT, *LPLOGFONT;

// Eleven LONGs (44 bytes) and nine BYTEs make 53 bytes, which alignment pads to 56. The three
// padding bytes count wherever this record is embedded in a larger one.
typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  // The low four bits hold the TMPF_ flags and the high four an FF_ family, so mask before
  // comparing. TMPF_FIXED_PITCH reads backwards: by the Windows convention the bit is set for a
  // variable-pitch font.
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC, *PTEXTMETRIC, *LPTEXTMETRIC;

typedef struct tagPANOSE {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle,
      bLetterform, bMidline, bXHeight;
} PANOSE;

// Name fields hold byte offsets from the start of the record, as on Windows.
typedef struct _OUTLINETEXTMETRICA {
  UINT otmSize;
  TEXTMETRICA otmTextMetrics;
  // Puts the ten PANOSE bytes at offset 61 (4 + 56 + 1). They end at 71, and one byte of padding
  // brings otmfsSelection to 72.
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  // Although typed as pointers, these four must not be dereferenced as they stand: add the value
  // to the address of the record, as in (char *)otm + (size_t)otm->otmpFamilyName. Their width
  // follows the pointer size, so the record is 212 bytes with 4-byte pointers and 232 with 8-byte
  // ones; take sizes from sizeof or otmSize.
  PSTR otmpFamilyName;
  PSTR otmpFaceName;
  PSTR otmpStyleName;
  PSTR otmpFullName;
} OUTLINETEXTMETRICA, *POUTLINETEXTMETRICA, *LPOUTLINETEXTMETRICA;
typedef OUTLINETEXTMETRICA OUTLINETEXTMETRIC, *LPOUTLINETEXTMETRIC;

typedef struct _GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;

// The number is value + fract / 65536, with fract always counting upwards: 1.5 is value 1, fract
// 0x8000, and -0.25 is value -1, fract 0xC000. On a little-endian machine this order of fields
// makes the record read as one 16.16 integer.
typedef struct _FIXED { WORD fract; SHORT value; } FIXED;
// A zeroed matrix is not the identity, it collapses everything to a point. The identity has value
// 1 in eM11 and eM22 and 0 elsewhere.
typedef struct _MAT2 { FIXED eM11, eM12, eM21, eM22; } MAT2, *LPMAT2;
typedef struct tagPOINTFX { FIXED x, y; } POINTFX, *LPPOINTFX;
// Variable length: apfx really has cpfx points, so the record takes 4 + 8 * cpfx bytes and the
// next curve starts right after it. With three points that is 28 bytes, while sizeof gives 12.
typedef struct tagTTPOLYCURVE { WORD wType; WORD cpfx; POINTFX apfx[1]; } TTPOLYCURVE, *LPTTPOLYCURVE;
// Starts one contour. cb counts this header together with the curves behind it, so the next
// contour lies cb bytes further on: a header (16) with one curve of three points (28) has cb 44.
// The contour closes back to pfxStart without a record for it.
typedef struct tagTTPOLYGONHEADER { DWORD cb; DWORD dwType; POINTFX pfxStart; } TTPOLYGONHEADER, *LPTTPOLYGONHEADER;

typedef struct tagLOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; } LOGPEN, *PLOGPEN, *LPLOGPEN;
// lbHatch is pointer-sized because its meaning depends on lbStyle: an HS_ value for a hatched
// brush, a bitmap handle for a pattern, or the address of a packed bitmap for BS_DIBPATTERNPT.
// Storing it in 32 bits would cut off handles and addresses on a 64-bit system.
typedef struct tagLOGBRUSH { UINT lbStyle; COLORREF lbColor; ULONG_PTR lbHatch; } LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;
// Variable length: elpStyleEntry has elpNumEntries elements, and sizeof already contains the
// first. Allocate by the size asked for at run time, since a pen with a longer user style does not
// fit in sizeof(EXTLOGPEN).
typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN, *LPEXTLOGPEN;

// dwSize is the size of this header alone (32). nCount rectangles of 16 bytes follow it, so two
// rectangles take 32 bytes of data and 64 in total.
typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;
// Buffer stands for the whole rectangle array. Work out the size from sizeof(RGNDATAHEADER), not
// from sizeof(RGNDATA), which is 36 because Buffer[1] and its padding are in it: three rectangles
// need 32 + 48 = 80 bytes.
typedef struct _RGNDATA { RGNDATAHEADER rdh; char Buffer[1]; } RGNDATA, *PRGNDATA, *LPRGNDATA;

// The BITMAP comes first, so code that knows only a plain BITMAP can read the start of this
// record.
typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO, *LPDOCINFO;

// An incomplete type: code can pass pointers to it around, but cannot take its size, create one or
// read a field.
typedef struct _DEVMODEA DEVMODEA;  // printer settings: not interpreted by this layer
typedef DEVMODEA *LPDEVMODEA;

// These checks catch a LONG that is not 4 bytes wide. Were it the 8-byte long of 64-bit Unix
// systems, LOGFONTA would grow from 60 to 80 bytes and every record shared with code expecting the
// Windows layout would be misread.
static_assert(sizeof(LOGFONTA) == 60 && sizeof(TEXTMETRICA) == 56 && sizeof(GLYPHMETRICS) == 20);
static_assert(sizeof(LOGPEN) == 16 && sizeof(RGNDATAHEADER) == 32 && sizeof(MAT2) == 16);
static_assert(sizeof(TTPOLYGONHEADER) == 16 && sizeof(POINTFX) == 8);

// ---- constants ----------------------------------------------------------------------------

#define GDI_ERROR 0xFFFFFFFFL
// The cast through LONG_PTR extends -1 to the full pointer width. The value is not null, so a
// plain null test does not notice it.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// All bits are set, including the top byte that an ordinary 0x00BBGGRR colour leaves 0, so it
// cannot be confused with white (0x00FFFFFF).
#define CLR_INVALID 0xFFFFFFFF

// object types
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// Index 9 is not assigned, so the stock numbers are not contiguous: a loop or table over them
// needs a hole between NULL_PEN and this one.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// mix modes of SetROP2
#define R2_BLACK 1
// Each mode less 1 is a four-bit truth table, indexed by pen * 2 + destination. R2_COPYPEN is 13,
// so 12 = 1100: the result is 1 exactly where the pen bit is 1. R2_XORPEN is 7, so 6 = 0110: 1
// where the two differ.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

// ternary raster operations (bits 16..23 are the truth table of pattern, source, destination)
#define SRCCOPY 0x00CC0020
// The table is indexed by pattern * 4 + source * 2 + destination. 0xEE = 11101110 is 0 only at
// indexes 0 and 4, where source and destination are both 0, which makes it source OR destination.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
// 0xFB is 0 only at index 2 (pattern 0, source 1, destination 0), so this is pattern OR NOT source
// OR destination. Despite its name it reads the source, unlike PATCOPY and PATINVERT.
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
// An operation ignores the source when its table has equal bits for source 0 and source 1, that is
// when (t & 0x33) == ((t >> 2) & 0x33). For 0x55 both sides are 0x11; for SRCCOPY's 0xCC they are
// 0 and 0x33. PatBlt takes no source, so only operations that pass this test make sense there.
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
// This and CAPTUREBLT are flags above the truth table. SRCCOPY | CAPTUREBLT is 0x40CC0020 and no
// longer equals SRCCOPY, so remove the flags before comparing, or take just (rop >> 16) & 0xFF.
#define NOMIRRORBITMAP 0x80000000
#define CAPTUREBLT 0x40000000

#define TRANSPARENT 1
#define OPAQUE 2
// ALTERNATE fills where a ray outwards crosses the outline an odd number of times, WINDING where
// the directed crossings do not cancel out. In a five-pointed star drawn in one stroke, the middle
// has two crossings in the same direction: ALTERNATE leaves it empty and WINDING fills it.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define MM_TEXT 1

// pens
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// An extended pen style packs four fields, each with its own mask. PS_GEOMETRIC | PS_JOIN_MITER |
// PS_ENDCAP_FLAT | PS_DASH is 0x00012201, which splits into 0x10000, 0x2000, 0x200 and 1.
// PS_SOLID, PS_ENDCAP_ROUND, PS_JOIN_ROUND and PS_COSMETIC are 0, so they can be recognised only
// by masking and comparing, not by testing a bit.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// brushes
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// regions
#define ERROR 0
// An empty region is a successful result and not 0. Code that wants to know whether anything is
// left must compare with NULLREGION; a test for nonzero only rules out ERROR.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RDH_RECTANGLES 1

// bitmaps
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the palette of the device context instead of
// RGBQUADs: 256 entries take 512 bytes, not 1024. The usage argument must match the table actually
// passed, or it is read with the wrong stride.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000

// device capabilities
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
// The vertical size comes before the horizontal one here, the reverse of HORZRES and VERTRES.
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// palettes
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2

// fonts
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
// Being 0, this is what a zeroed LOGFONTA asks for. DEFAULT_CHARSET has to be set explicitly.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The families use the high four bits so that a pitch can be combined with them in
// lfPitchAndFamily: FIXED_PITCH | FF_MODERN is 0x31.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// glyph outlines
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
// The digits in the three GRAY names are not the number of grey levels: the formats give one byte
// per pixel with values 0 to 4, 0 to 16 and 0 to 64. Scale by the maximum (4, 16 or 64) when
// turning them into coverage.
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
// This and GGO_UNHINTED are flags added to one of the formats above, so strip them before
// comparing the format.
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
// In a quadratic curve every point but the last is a control point, and between two neighbouring
// control points the curve passes through their midpoint: controls (0,0) and (4,2) imply a point
// on the curve at (2,1).
#define TT_PRIM_QSPLINE 2
// Cubic curves come in groups of three points, two controls and an end point, so cpfx is a
// multiple of 3.
#define TT_PRIM_CSPLINE 3

// text output
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// The bits of TA_CENTER include TA_RIGHT (6 contains 2), just as TA_BASELINE (24) includes
// TA_BOTTOM (8). Compare the masked field, (align & 6) == 6, because align & TA_RIGHT is also true
// for centred text.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// With this flag, bits 8 to 15 of the format carry the tab width in characters. They are the same
// bits as DT_NOCLIP up to DT_END_ELLIPSIS, so those flags cannot be combined with it.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// Lets DrawTextA write the shortened text back, although its parameter is an LPCSTR. The buffer
// must then be writable and have room for the ellipsis; a string literal must not be passed.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000

// DrawEdge
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
// An edge is one outer and one inner line: raised is 1 | 4 = 5, sunken 2 | 8 = 10. The mixed pairs
// give a groove (EDGE_ETCHED, 6) and a ridge (EDGE_BUMP, 9).
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Asks DrawEdge to shrink the caller's rectangle to what is left inside the edge, which is why
// that function takes a non-const LPRECT.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// printing
#define SP_ERROR (-1)

extern "C" {

// ---- device contexts ----------------------------------------------------------------------
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *mode);
HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *mode);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
// saved is either a number that SaveDC returned or a negative count back from the top, -1 being
// the latest save. Going back to an older state also drops the ones saved after it.
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
// The colour profile of the DC's device, a path: a driver's printer's (a CUPS queue's comes
// from its PPD); the display and memory DCs have none (FALSE). *size counts characters with
// the NUL; a missing or short buffer gives FALSE, ERROR_INSUFFICIENT_BUFFER and the size.
BOOL GetICMProfileA(HDC hdc, LPDWORD size, LPSTR name);
// Returns the object that was selected before. Keep it and select it again before deleting the new
// one, so that the device context does not hold a deleted object. For a region the result is a
// complexity code, not a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
DWORD GetObjectType(HGDIOBJ obj);
BOOL UnrealizeObject(HGDIOBJ obj);
BOOL GdiFlush(void);

int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC hdc, LPPOINT pt);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
// With MM_TEXT a device coordinate is the logical one minus the window origin plus the viewport
// origin: x = 10 with window origin 4 and viewport origin 100 gives 106. DPtoLP goes the other
// way, and both overwrite the points passed in.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int count);
BOOL DPtoLP(HDC hdc, LPPOINT pts, int count);
BOOL GetDCOrgEx(HDC hdc, LPPOINT pt);

// ---- clipping -----------------------------------------------------------------------------
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, LPRECT rc);
// The result is not a region complexity: 1 means that a clip region was copied into rgn, 0 that
// none is set, -1 an error. rgn must be an existing region.
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT *rc);

// ---- bitmaps ------------------------------------------------------------------------------
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bitsPerPixel, const void *bits);
HBITMAP CreateBitmapIndirect(const BITMAP *bm);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *bmi, UINT usage);
// Rows here are padded to 2 bytes, while the rows of GetDIBits and SetDIBits are padded to 4.
// Three pixels of 24 bits are 9 bytes, so 10 here and 12 there; the buffers are not
// interchangeable.
LONG GetBitmapBits(HBITMAP bmp, LONG size, LPVOID bits);
LONG SetBitmapBits(HBITMAP bmp, DWORD size, const void *bits);
int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop);
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD *colors);
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, int cxSrc, int cySrc, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// ---- pens and brushes ---------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN *lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount, const DWORD *styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bmp);
HBRUSH CreateDIBPatternBrushPt(const void *packedDib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH *lb);

// ---- drawing ------------------------------------------------------------------------------
typedef void(CALLBACK *LINEDDAPROC)(int x, int y, LPARAM data);
// Calls proc for every pixel of the line LineTo would draw: the end point is left out.
BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);
// The end point is not drawn but becomes the current position, so connected lines do not draw a
// joint twice. From (0,0) to (5,0) the pixels 0 to 4 are set, and the next LineTo starts at 5.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT *pts, int count);
BOOL PolylineTo(HDC hdc, const POINT *pts, DWORD count);
BOOL Polygon(HDC hdc, const POINT *pts, int count);
// pts holds the points of all polygons one after another, and counts says how many belong to each:
// counts {3, 4} needs seven points.
BOOL PolyPolygon(HDC hdc, const POINT *pts, const INT *counts, int polygons);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
int FillRect(HDC hdc, const RECT *rc, HBRUSH brush);
int FrameRect(HDC hdc, const RECT *rc, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT *rc);
// Drawn by exclusive or, so the same call with the same rectangle removes it again. An unpaired
// call leaves a stray frame behind.
BOOL DrawFocusRect(HDC hdc, const RECT *rc);
BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC hdc, HRGN rgn);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
BOOL InvertRgn(HDC hdc, HRGN rgn);

// ---- regions ------------------------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT *rc);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT *rc);
HRGN CreatePolygonRgn(const POINT *pts, int count, int mode);
HRGN CreatePolyPolygonRgn(const POINT *pts, const INT *counts, int polygons, int mode);
HRGN ExtCreateRegion(const void *xform, DWORD size, const RGNDATA *data);
// dst must already exist, since its contents are replaced and no new region is made; it may be the
// same as a or b. Order matters for RGN_DIFF, which is a without b, and RGN_COPY uses only a.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT *rc);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN rgn, LPRECT rc);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// Call it first with a null data pointer to learn the size, then again with a buffer of that size.
DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data);

// ---- palettes -----------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE *lp);
HPALETTE CreateHalftonePalette(HDC hdc);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY entries);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY *entries);
BOOL ResizePalette(HPALETTE pal, UINT count);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
BOOL AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY *entries);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries);
UINT GetSystemPaletteUse(HDC hdc);
BOOL UpdateColors(HDC hdc);
UINT SetSystemPaletteUse(HDC hdc, UINT use);

// ---- fonts and text -----------------------------------------------------------------------
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirectA(const LOGFONTA *lf);
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm);
// The names lie behind the fixed fields, so sizeof is too small for a full answer. Ask for the
// size with a null otm first.
UINT GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA otm);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size);
int GetTextFaceA(HDC hdc, int count, LPSTR face);

// Font families (EnumFontFamiliesExA, EnumFontFamiliesA): every family the system's font
// configuration knows, and the usual Windows face names of the families standing in for them.
typedef struct tagENUMLOGFONTA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
} ENUMLOGFONTA, *LPENUMLOGFONTA;
// Begins exactly like ENUMLOGFONTA and adds elfScript at offset 156 (60 + 64 + 32). As the
// LOGFONTA is at the start, an enumeration callback can cast its lf argument to reach the full and
// style names.
typedef struct tagENUMLOGFONTEXA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
  BYTE elfScript[LF_FACESIZE];
} ENUMLOGFONTEXA, *LPENUMLOGFONTEXA;
typedef struct tagNEWTEXTMETRICA {
  TEXTMETRICA tm;  // the text metrics, as Windows lays them out at the start
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICA, *LPNEWTEXTMETRICA;
typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE;
// The text metrics are at offset 0 through ntmTm.tm, so the TEXTMETRICA pointer of a callback can
// be cast to this record, but only when the type has TRUETYPE_FONTTYPE; other fonts come with
// plain text metrics.
typedef struct tagNEWTEXTMETRICEXA {
  NEWTEXTMETRICA ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXA;
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
// Return nonzero to go on and 0 to stop. The records belong to the enumeration, so copy what is
// needed after the call.
typedef int(CALLBACK *FONTENUMPROCA)(const LOGFONTA *lf, const TEXTMETRICA *tm, DWORD type, LPARAM data);
typedef FONTENUMPROCA FONTENUMPROC;
// Calls proc once a family (lf->lfFaceName empty or DEFAULT_CHARSET with an empty face), or
// for the family named; stops at the first 0 proc answers and answers that, else the last.
int EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM data, DWORD flags);
int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
// Both ends are included, so widths needs last - first + 1 elements: 26 for 'A' to 'Z'.
BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rc, LPCSTR text, UINT count, const INT *dx);
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
// A size of 0 with a null buffer asks for the bytes needed. Check for GDI_ERROR before allocating,
// as it would otherwise be taken for a size of almost 4 GB; mat must point to a matrix even when
// no transformation is wanted.
DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                       const MAT2 *mat);

// ---- printing -----------------------------------------------------------------------------
int StartDocA(HDC hdc, const DOCINFOA *di);
// Closes the job that StartDocA opened. Each page in between is enclosed by StartPage and EndPage,
// and a result of 0 or below from these calls means failure.
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int StartPage(HDC hdc);
int EndPage(HDC hdc);

}  // extern "C"

// These macros replace the plain word wherever it appears after this header, including methods of
// the same name. A class with a GetObject method really declares GetObjectA, so its declaration,
// definition and callers must all see the macro or none of them may.
#define CreateDC CreateDCA
#define CreateIC CreateICA
#define GetICMProfile GetICMProfileA
#define GetObject GetObjectA
#define LoadBitmap LoadBitmapA
#define LoadImage LoadImageA
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define GetTextMetrics GetTextMetricsA
#define GetOutlineTextMetrics GetOutlineTextMetricsA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextFace GetTextFaceA
#define GetCharWidth32 GetCharWidth32A
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define DrawText DrawTextA
#define GetGlyphOutline GetGlyphOutlineA
#define StartDoc StartDocA
