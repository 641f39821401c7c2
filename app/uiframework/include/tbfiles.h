// The byte formats of the UI framework, kept apart from any window so that they can be
// read, written and fuzzed alone: the toolbar state file (an archive of the framework:
// strings as length byte / 0xFF + 16 bits / 0xFF 0xFFFF + 32 bits), the images file beside
// it (a BMP), and the "IBV" tool icons (an icon file inside a resource).
//
// Everything read here is outside input: every length and count is checked against the
// bytes that are there before anything is allocated or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tbfile {

// ---- toolbar state file ------------------------------------------------------------------

// A control's record as the control factory writes it.
struct ControlRecord {
  std::string cls;  // "WND_COMBOBOX", "WND_MCOLOR", "WND_SCOMBOBOX", "WND_UNKNOWN", ...
  // "WND_COMBOBOX"
  uint32_t style = 0, exStyle = 0, id = 0;
  uint16_t width = 0, height = 0;
  bool hasItems = true;  // false when the item count was 0xFFFF
  std::vector<std::string> items;
  uint16_t selected = 0xFFFF;
  uint32_t horzExtent = 0, droppedWidth = 0, selFieldHeight = 0;
  // "WND_MCOLOR" and "WND_SCOMBOBOX" use width, height and id only.

  // Whether the class carries a record this reader knows (others cannot be rebuilt).
  bool Rebuildable() const;
};

struct Item {
  uint32_t id = 0;
  bool control = false;
  ControlRecord ctl;    // control items
  uint8_t style = 0;    // other items
  uint16_t image = 0;   // index in the images file, 0xFFFF none
  std::string text;
};

struct State {
  std::string title;
  uint16_t buttonW = 0, buttonH = 0, imageW = 0, imageH = 0;
  std::vector<Item> items;
};

// Reads a whole state file. False for a file that ends early or whose counts or lengths
// do not fit in what is left; a control whose class is unknown is kept as an item with
// nothing read after its class name (the next item follows), as the program skips it.
bool ParseState(const uint8_t *data, size_t size, State &out);
std::vector<uint8_t> WriteState(const State &state);

// Archive strings and the writer, shared with whoever writes a record of its own.
void PutString(std::vector<uint8_t> &out, const std::string &s);
void Put16(std::vector<uint8_t> &out, uint16_t v);
void Put32(std::vector<uint8_t> &out, uint32_t v);

// A reader over bytes: every Get fails (false) past the end and stays failed.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), left_(size) {}
  bool Get8(uint8_t &v);
  bool Get16(uint16_t &v);
  bool Get32(uint32_t &v);
  bool GetString(std::string &s);
  size_t Left() const { return left_; }
  bool ok() const { return ok_; }

 private:
  const uint8_t *p_;
  size_t left_;
  bool ok_ = true;
};

bool ReadControlRecord(Reader &r, ControlRecord &c);
void WriteControlRecord(std::vector<uint8_t> &out, const ControlRecord &c);

// ---- images file (BMP) ----------------------------------------------------------------------

// A device-independent picture: bottom-up rows as in the file, 4-byte aligned.
struct Dib {
  int width = 0, height = 0, bpp = 0;
  std::vector<uint32_t> colors;  // colour table entries as 0x00RRGGBB (blue in the low byte, as stored)
  std::vector<uint8_t> bits;     // height * Stride() bytes, row 0 = bottom row
  int Stride() const { return ((width * bpp + 31) / 32) * 4; }
};

// Largest picture accepted from a file (a toolbar's images side by side).
constexpr int kMaxBmpWidth = 65535;
constexpr int kMaxBmpHeight = 1024;

// Reads a BMP file: "BM", the file size (no more than the bytes there), a 40-byte
// information header, 1, 4, 8, 16, 24 or 32 bits a pixel without compression, a width and
// height in range, the colour table and every row inside the file. False otherwise.
bool ParseBmp(const uint8_t *data, size_t size, Dib &out);
// Writes it: 14-byte file header, 40-byte header, colour table, rows.
std::vector<uint8_t> WriteBmp(const Dib &dib);

// ---- "IBV" tool icons ----------------------------------------------------------------------

// The first image of an icon resource: width x height, 4 bits a pixel, up to 16 colours.
struct IconImage {
  int width = 0, height = 0;
  uint32_t colors[16] = {};      // 0x00RRGGBB as stored (blue low)
  int colorCount = 0;
  std::vector<uint8_t> xorBits;  // bottom-up rows, ((w * 4 + 31) / 32) * 4 bytes each
  std::vector<uint8_t> andBits;  // bottom-up rows, ((w + 31) / 32) * 4 bytes each
  int XorStride() const { return ((width * 4 + 31) / 32) * 4; }
  int AndStride() const { return ((width + 31) / 32) * 4; }
  // The colour of pixel (x, y), y counted from the top, as 0x00RRGGBB; and whether the
  // mask leaves it transparent.
  uint32_t Color(int x, int y) const;
  bool Transparent(int x, int y) const;
};

// Reads the resource's first image: type 1, a non-zero count, the directory entry, the
// 40-byte header (4 bits, 1 plane, the entry's size), at most 16 colours and both pixel
// blocks inside the resource. False for anything else.
bool ParseIcon(const uint8_t *data, size_t size, IconImage &out);

// The icon composed over the button face (AND with the mask, OR with the colours), top-down
// rows of 0x00RRGGBB, and its content box (right and bottom exclusive; all -1/INT_MAX... when
// every pixel is the face colour, as the box is computed).
struct Composed {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // top-down
  int left = 0, top = -1, right = -1, bottom = -1;
};
Composed ComposeIcon(const IconImage &icon, uint32_t face);

}  // namespace tbfile
