// The growing OLE stream file (declarations in olestreamfile.h).
#include "olestreamfile.h"

#include <unistd.h>

namespace {

// Grows an OLE stream ahead of each write in page-rounded steps, so a run of small writes causes
// few size changes. Write reserves room before storing its bytes. Flush and Close first cut the
// stream at the current position, so the position must stand at the end of the wanted data when
// either is called.
ULONGLONG RoundToPages(ULONGLONG n) {
  long page = sysconf(_SC_PAGESIZE);
  const ULONGLONG p = page > 0 ? ULONGLONG(page) : 4096;
  if (n < p) return p;
  return (n + p - 1) / p * p;
}

}  // namespace

CMyOleStreamFile::CMyOleStreamFile(LPSTREAM stream, ULONGLONG initialSize, ULONGLONG growStep)
    : COleStreamFile(stream), m_initialSize(RoundToPages(initialSize)), m_growStep(RoundToPages(growStep)) {}

void CMyOleStreamFile::Reserve(UINT count) {
  if (!m_lpStream) return;
  const ULONGLONG length = GetLength();
  ULONGLONG target = m_initialSize;
  if (length != 0) {
    // signed: below the initial size the difference is negative, and the target the initial size
    const int64_t over = int64_t(GetPosition()) + int64_t(count) - int64_t(m_initialSize);
    const int64_t step = int64_t(m_growStep);
    const int64_t steps = over > 0 ? (over + step - 1) / step : 0;
    // With an initial size of 65536 and a step of 16384, writing 1000 bytes at 65000 passes by
    // 464, giving one step and a target of 81920.
    target = m_initialSize + ULONGLONG(steps) * m_growStep;
  }
  if (length < target) {
    const ULONGLONG at = GetPosition();
    SetLength(target);
    Seek(LONGLONG(at), CFile::begin);
  }
}

void CMyOleStreamFile::Write(const void *buffer, UINT count) {
  Reserve(count);
  COleStreamFile::Write(buffer, count);
}

void CMyOleStreamFile::CutTail() {
  if (!m_lpStream) return;
  const ULONGLONG at = GetPosition();
  if (at < GetLength()) {
    SetLength(at);
    Seek(LONGLONG(at), CFile::begin);
  }
}

void CMyOleStreamFile::Flush() {
  CutTail();
  COleStreamFile::Flush();
}

void CMyOleStreamFile::Close() {
  CutTail();
  COleStreamFile::Close();
}
