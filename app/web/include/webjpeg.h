// The program's side of the JPEG library: streams over framework files and shared memory,
// and the parameters every JPEG written or previewed by the web output is made with.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <jpegkit.h>

// Writes into a framework file (disk or memory) it does not own.
class OFileStream : public VkJOStream {
 public:
  explicit OFileStream(CFile *file) : m_file(file) {}
  ~OFileStream() override {}
  void Write(const void *bytes, unsigned count) override { m_file->Write(bytes, count); }
  void Flush() override { m_file->Flush(); }

 private:
  CFile *m_file;
};

class OMemFileStream : public VkJOStream {
 public:
  explicit OMemFileStream(CMemFile *file) : m_file(file) {}
  ~OMemFileStream() override {}
  void Write(const void *bytes, unsigned count) override { m_file->Write(bytes, count); }
  void Flush() override { m_file->Flush(); }

 private:
  CMemFile *m_file;
};

// A read cursor over a shared copy of a file's bytes from its position to its end (the file's
// position is left where it was). Clones share the bytes and start at the cursor.
class IMemStream : public VkJIStream {
 public:
  explicit IMemStream(CFile *file);
  ~IMemStream() override;
  VkJIStream *Clone() const override;
  unsigned Read(void *dest, unsigned count) override;

 private:
  struct Shared {
    LONG refs;
    DWORD count;
    BYTE bytes[1];
  };
  IMemStream(Shared *shared, DWORD position);
  Shared *m_shared;
  DWORD m_position;
};

// One row of a work area of the given type as R, G, B or grey bytes (palette types through pal).
void ConvertJpegRow(int type, const BYTE *src, int width, const PALETTEENTRY *pal, BYTE *out);

// The compressor's parameters for a work area of type waType (8 and 32 grey, else colour),
// as written files and the preview's compression use them. sampling: 4 pairs the record
// points at for colour (2 x 2, 1 x 1, 1 x 1, 1 x 1).
void FillJpegOutputParams(VkJCompressor::OutputParams *params, VkJSampling sampling[4], int waType, int width,
                          int height, int progressive, int optimize);
