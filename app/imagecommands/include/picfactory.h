// The picture frame factory: frames with mats (passe-partouts) made of the small bitmap files
// beside the program ("Frame/Frame/<type>/<style>.bmp", "Frame/Mat/<mat>.bmp"), composed row by
// row around the edge of an image of a given size; and the edge templates laid over a layer
// mask (ApplyBitmapResourceMask). No windows: the Frame dialog's preview and the document's
// Frame command each use a factory of their own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include <rastercore.h>

// A frame or mat bitmap as the factory keeps it: the file's bytes after its 14-byte file header
// (the 40-byte information header, then the rows in file order, row 0 first stored).
struct PfBitmap {
  std::vector<BYTE> bytes;
  int width = 0, height = 0, stride = 0;

  bool Empty() const { return bytes.empty(); }
  BYTE *Row(int r) { return bytes.data() + 40 + size_t(r) * size_t(stride); }
  const BYTE *Row(int r) const { return bytes.data() + 40 + size_t(r) * size_t(stride); }
};

// Takes a whole bitmap file only when it starts with "BM" and has a 40-byte information header,
// 24 bits a pixel, no compression, a width and height above 0 and at least stride x height
// bytes of rows after the header; with square set also width = height. Every length read is
// held to the file's size. False leaves out untouched.
bool PfReadBitmap(const BYTE *file, size_t size, bool square, PfBitmap *out);

// The shading profile of a frame piece of length n at position k (0 Flat, 1 Notched, 2 Round;
// any other shape 0).
int PfShadeProfile(int n, int k, int shape);

// One side's tiling between the corner squares of a side of length `length` with frame width f:
// tiles of `tile` pixels from f up to `switchAt`, then tiles one pixel longer up to the far
// corner. A side shorter than one frame width holds one tile stretched over it.
struct PfTiling {
  int tile = 0, switchAt = 0;
};
PfTiling PfComputeTiling(int length, int f);

class CPicFactory {
 public:
  // Scans the frame and mat folders below the program's folder, or below programFolder when one
  // is given (a folder path, with or without a final separator).
  explicit CPicFactory(const char *programFolder = nullptr);
  virtual ~CPicFactory();
  CPicFactory(const CPicFactory &) = delete;
  CPicFactory &operator=(const CPicFactory &) = delete;

  // Type list ("none" first), the style list of a type, the mat list.
  int GetTypeCount() const { return int(m_types.size()); }
  const std::string &GetTypeName(int i) const { return m_types[size_t(i)]; }
  int GetStyleCount(int type) const;
  const std::string &GetStyleName(int type, int i) const { return m_styles[size_t(type)][size_t(i)]; }
  const std::vector<std::string> &GetStyles(int type) const { return m_styles[size_t(type)]; }
  int GetMatCount() const { return int(m_mats.size()); }
  const std::string &GetMatName(int i) const { return m_mats[size_t(i)]; }
  const std::vector<std::string> &GetMats() const { return m_mats; }

  // Loads the four pieces of the style turned and shaded for the light and shape, and the mat
  // tinted with the colour (a Windows colour value); computes the tiling. 1 when 2 x (f + m) is
  // below both width and height, else 0 (the frame is prepared all the same).
  int PrepareFrame(int pixelType, int width, int height, COLORREF matColor, int frameWidth, int matWidth,
                   int light, int shape, const char *styleName, const char *matName);
  // Writes frame and mat pixels of row y (0 <= y < height) into a row of `width` pixels of the
  // prepared pixel type (8, 16, 32 or 64); the opening is left as it is.
  void ComposeRow(BYTE *row, int y) const;

  // Lays the 8-bit bitmap resource `id` of the module over a one-byte-a-pixel work area,
  // stretched to it by nearest sample: p becomes (255 - s) x p / 255. 0 when the resource or
  // the work area does not fit, else 1. module null: the program's resources.
  static int ApplyBitmapResourceMask(ZkWA2000::WA *wa, UINT id, HMODULE module = nullptr);
  // The same over rows given directly (the resource's bytes after its file header).
  static int ApplyMaskBitmap(ZkWA2000::WA *wa, const BYTE *dib, size_t size);

  // What PrepareFrame left (for tests): a piece by side (0..3), the mat, the tiling.
  const PfBitmap &Piece(int side) const { return m_pieces[side]; }
  const PfBitmap &Mat() const { return m_mat; }
  PfTiling HorizontalTiling() const { return m_hTiling; }
  PfTiling VerticalTiling() const { return m_vTiling; }

  // Builds a piece from a style file's checked bitmap: turned for the side, shaded.
  static void TurnPiece(const PfBitmap &file, int side, PfBitmap *out);
  static void ShadePiece(PfBitmap *piece, int side, int light, int shape);
  // Tints a mat's rows with the colour, row by row (the row padding is left as it is).
  static void TintMat(PfBitmap *mat, COLORREF color);

 private:
  void ScanFrameFolder(const std::string &relative, int depth);
  void ScanMatFolder();
  bool ReadFile(const std::string &path, bool square, PfBitmap *out) const;
  bool LoadMat(const char *name, COLORREF color);
  bool LoadFrameFile(const char *style, PfBitmap *out) const;
  void PutPixel(BYTE *row, int x, const BYTE *bgr, int d) const;
  void SamplePiece(BYTE *row, int x, int y, int side, bool corner) const;
  void SampleMat(BYTE *row, int x, int y) const;

  std::string m_root;                          // the program folder, ending in a separator
  std::vector<std::string> m_types;            // "none" first
  std::vector<std::vector<std::string>> m_styles;
  std::vector<std::vector<std::string>> m_styleFolders;  // each style's folder below "Frame/Frame/"
  std::vector<std::string> m_mats;
  int m_pixelType = 0;
  PfBitmap m_pieces[4];
  PfBitmap m_mat;
  int m_width = 0, m_height = 0;
  int m_light = 0;
  int m_matWidth = 0, m_frameWidth = 0;
  int m_pieceW = 0, m_pieceH = 0;  // of the side-0 piece, used for all four
  PfTiling m_hTiling, m_vTiling;
};
