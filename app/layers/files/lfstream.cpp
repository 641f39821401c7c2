/*
 * Buffers a file through one 64 KiB block that holds either bytes read ahead or bytes waiting to
 * be written, as m_writing tells. While bytes are pending, m_pos equals m_bufStart + m_bufCount;
 * while reading, m_pos may stand anywhere and Fill() reloads the block when it leaves the buffered
 * range. The framework file's own position can differ from m_pos, so the code seeks before it
 * touches the file. Call Flush() after the last write to learn of errors.
 */
#include "lfstream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kBufSize = 1 << 16;
}

LfStream::LfStream(CFile *file) : m_file(file), m_buf(kBufSize) {
  m_pos = file->GetPosition();
  m_length = file->GetLength();
  m_bufStart = m_pos;
}

// An exception must not leave a destructor, so a failed last write goes unreported here.
LfStream::~LfStream() {
  try {
    FlushWrite();
  } catch (CException *e) {
    e->Delete();
  } catch (...) {
  }
}

void LfStream::FlushWrite() {
  if (!m_writing || m_bufCount == 0) {
    m_writing = false;
    m_bufCount = 0;
    return;
  }
  // The state is cleared before the write, so that after a failure the destructor does not try the
  // same bytes again.
  size_t n = m_bufCount;
  m_bufCount = 0;
  m_writing = false;
  if (m_file->GetPosition() != m_bufStart) m_file->Seek(LONGLONG(m_bufStart), CFile::begin);
  m_file->Write(m_buf.data(), UINT(n));
}

void LfStream::Flush() {
  FlushWrite();
  m_file->Flush();
}

// Moves within the bytes already read cost no file access. A position past the end is accepted
// here; the next Read() throws.
void LfStream::Seek(ULONGLONG pos) {
  if (m_writing) {
    FlushWrite();
  } else if (pos >= m_bufStart && pos <= m_bufStart + m_bufCount) {
    m_pos = pos;
    return;
  }
  m_bufCount = 0;
  m_pos = pos;
  m_bufStart = pos;
}

void LfStream::Skip(ULONGLONG n) {
  if (n > Left()) throw layer_err_fread();
  Seek(m_pos + n);
}

void LfStream::Fill() {
  if (m_writing) FlushWrite();
  m_bufStart = m_pos;
  m_bufCount = 0;
  m_file->Seek(LONGLONG(m_pos), CFile::begin);
  m_bufCount = m_file->Read(m_buf.data(), UINT(m_buf.size()));
}

void LfStream::Read(void *buf, size_t n) {
  BYTE *out = static_cast<BYTE *>(buf);
  while (n) {
    // Fill() returning no bytes means the end of the file, even when part of the request was
    // already copied.
    if (m_writing || m_pos < m_bufStart || m_pos >= m_bufStart + m_bufCount) {
      Fill();
      if (m_bufCount == 0) throw layer_err_fread();
    }
    size_t off = size_t(m_pos - m_bufStart);
    size_t take = std::min(n, m_bufCount - off);
    std::memcpy(out, m_buf.data() + off, take);
    out += take;
    n -= take;
    m_pos += take;
  }
}

BYTE LfStream::U8() {
  BYTE b;
  Read(&b, 1);
  return b;
}
WORD LfStream::U16() {
  BYTE b[2];
  Read(b, 2);
  return WORD(b[0] << 8 | b[1]);
}
DWORD LfStream::U32() {
  BYTE b[4];
  Read(b, 4);
  return DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
}

void LfStream::Write(const void *buf, size_t n) {
  const BYTE *in = static_cast<const BYTE *>(buf);
  // Bytes read ahead are dropped when writing starts.
  if (!m_writing) {
    m_bufCount = 0;
    m_bufStart = m_pos;
    m_writing = true;
  }
  while (n) {
    // FlushWrite() ends write mode, so it is switched on again with the block starting at the
    // current position.
    if (m_bufCount == m_buf.size()) {
      FlushWrite();
      m_writing = true;
      m_bufStart = m_pos;
    }
    size_t take = std::min(n, m_buf.size() - m_bufCount);
    std::memcpy(m_buf.data() + m_bufCount, in, take);
    m_bufCount += take;
    in += take;
    n -= take;
    m_pos += take;
  }
  if (m_pos > m_length) m_length = m_pos;
}

void LfStream::W16(WORD v) {
  BYTE b[2] = {BYTE(v >> 8), BYTE(v)};
  Write(b, 2);
}
void LfStream::W32(DWORD v) {
  BYTE b[4] = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
  Write(b, 4);
}
void LfStream::Zeros(size_t n) {
  static const BYTE zero[256] = {};
  while (n) {
    size_t take = std::min(n, sizeof zero);
    Write(zero, take);
    n -= take;
  }
}

void LfStream::Patch(ULONGLONG at, const void *buf, size_t n) {
  if (m_writing && at >= m_bufStart && at + n <= m_bufStart + m_bufCount) {
    std::memcpy(m_buf.data() + (at - m_bufStart), buf, n);
    return;
  }
  // Bytes already in the file are overwritten there, after the pending ones have gone out. The
  // stream then continues from its former position.
  ULONGLONG back = m_pos;
  FlushWrite();
  m_file->Seek(LONGLONG(at), CFile::begin);
  m_file->Write(buf, UINT(n));
  m_file->Seek(LONGLONG(back), CFile::begin);
  m_pos = back;
  m_bufStart = back;
  m_bufCount = 0;
}

void LfStream::Patch32(ULONGLONG at, DWORD v) {
  BYTE b[4] = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
  Patch(at, b, 4);
}
