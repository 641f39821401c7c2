// The selection store: a selection (a fragment tree) as bytes, for selection files (".frg"),
// the clipboard's "LVex40 W32 Mask" payload and any other file a caller hands in.
//
// Layout (little-endian): "LVFRG" and a zero byte, a u16 version (1024 written, 768 read as
// the older one-bit mask layout), then one fragment record: a type byte, an inverted byte and
// the body of the type. Every failure inside the store is a CFileException with the cause
// invalidFile. The reader bounds every count and size by the bytes left in the file, limits
// the nesting of combined records and refuses unknown type codes.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <fraglib.h>

// Deepest nesting of combined records the reader accepts.
enum { SELSTORE_MAX_DEPTH = 64 };

struct SelectionStore {
  explicit SelectionStore(CFile *f);  // a null file throws at once
  CFile *file;
  BYTE signature[6];
  int olderLayout = 0;
  WORD version = 1024;
  int depth = 0;  // combined records being read
};

void WriteSelectionStore(SelectionStore *store, FRAGMENT *f);
// The fragment read (one reference for the caller); throws on any failure.
void ReadSelectionStore(SelectionStore *store, FRAGMENT **out);
void WriteFragmentRecord(SelectionStore *store, FRAGMENT *f);
void ReadFragmentRecord(SelectionStore *store, FRAGMENT **out);
// Pixel i of the row takes bit 7 - (i mod 8) of byte i / 8: set stores 255, clear leaves 0.
void ExpandMaskBitRow(const BYTE *bits, BYTE *row, int width);

// A file over a global memory block (the clipboard's medium). Writing grows the block with
// the flags given at construction; an attached block is read within its global size.
class HGlobalMemFile : public CFile {
 public:
  explicit HGlobalMemFile(UINT growBytes = 1024, UINT flags = GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT);
  ~HGlobalMemFile() override;
  HGlobalMemFile(const HGlobalMemFile &) = delete;
  HGlobalMemFile &operator=(const HGlobalMemFile &) = delete;

  // Reads and writes the block from its start; size is what may be read (at most its
  // global size). The block stays the caller's: Detach gives it back.
  void Attach(HGLOBAL block, SIZE_T size);
  // The block written or attached (unlocked); the file is empty afterwards.
  HGLOBAL Detach();

  BOOL Open(LPCSTR, UINT, CFileException * = nullptr) override { return FALSE; }
  UINT Read(void *buffer, UINT count) override;
  void Write(const void *buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_pos; }
  ULONGLONG GetLength() const override { return m_size; }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

 private:
  void Grow(SIZE_T need);
  UINT m_grow;
  UINT m_flags;
  HGLOBAL m_block = nullptr;
  BYTE *m_data = nullptr;  // locked while the block is held
  SIZE_T m_capacity = 0;
  SIZE_T m_size = 0;
  SIZE_T m_pos = 0;
  BOOL m_owned = FALSE;  // freed by Close unless detached
};

// The three texts of selection files.
struct CSelectionFileInfo {
  const char *extension = ".frg";
  const char *filter = "LVEX fragment file (*.frg)|*.frg||";
  const char *pattern = "*.frg";
};

// 1 written, 0 on any failure (nothing reported).
int SaveSelectionToFile(FRAGMENT *f, const char *path);
// The fragment with status 1, or null with status 2 after host error 126 ("storeSel") was
// recorded and shown.
FRAGMENT *LoadSelectionFromFile(const char *path, int *status);

// The clipboard payload "LVex40 W32 Mask": u16 width, u16 height of the source image, then a
// store of the selection (null: the whole image, an inverted empty fragment). A new global
// block (shareable, movable, zero-initialised), or null.
HGLOBAL MakeMaskPayload(FRAGMENT *selection, int width, int height);
// Reads a payload block within its global size: the fragment (one reference), or null with
// *failLine telling where it failed.
FRAGMENT *ReadMaskPayloadBlock(HGLOBAL block, int *width, int *height, int *failLine);
