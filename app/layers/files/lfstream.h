// A buffered big-endian stream over a framework file, for the layered-file reader and
// writer. Reads past the end of the file throw layer_err_fread; the file's own exceptions
// (CFileException*) pass through. Writing is buffered too; Patch() writes over bytes
// already written and comes back to the end.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <cstdint>
#include <vector>

#include "layer.h"

class LfStream {
 public:
  explicit LfStream(CFile *file);
  ~LfStream();
  LfStream(const LfStream &) = delete;
  LfStream &operator=(const LfStream &) = delete;

  ULONGLONG Position() const { return m_pos; }
  ULONGLONG Length() const { return m_length; }
  ULONGLONG Left() const { return m_pos < m_length ? m_length - m_pos : 0; }
  void Seek(ULONGLONG pos);
  void Skip(ULONGLONG n);  // throws layer_err_fread past the end

  // reading (all throw layer_err_fread when the file ends first)
  void Read(void *buf, size_t n);
  BYTE U8();
  WORD U16();
  DWORD U32();
  SHORT S16() { return SHORT(U16()); }
  LONG S32() { return LONG(U32()); }

  // writing
  void Write(const void *buf, size_t n);
  void W8(BYTE v) { Write(&v, 1); }
  void W16(WORD v);
  void W32(DWORD v);
  void Zeros(size_t n);
  void Patch(ULONGLONG at, const void *buf, size_t n);
  void Patch32(ULONGLONG at, DWORD v);
  void Flush();

 private:
  void FlushWrite();
  void Fill();

  CFile *m_file;
  std::vector<BYTE> m_buf;
  ULONGLONG m_pos = 0;       // logical position
  ULONGLONG m_length = 0;    // logical length
  ULONGLONG m_bufStart = 0;  // file position of m_buf[0]
  size_t m_bufCount = 0;     // valid bytes (reading) or pending bytes (writing)
  bool m_writing = false;
};
