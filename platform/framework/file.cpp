// CFile over the kernel's file handles, CMemFile over a growable block, CStdioFile lines.
#include <win/afx.h>

#include <algorithm>
#include <cstdlib>

// Reads, writes and positions bytes through one interface, backed by a system handle or by a block
// of memory. In CFile, hFileNull marks an object with nothing open, and m_bCloseOnDelete tells the
// destructor whether to close the handle. Open reports failure by returning FALSE and filling the
// caller's exception object, while reading, writing and seeking throw. CMemFile tracks position,
// contents size and buffer size separately, and GrowFile must run before bytes go past the
// buffer's end. CStdioFile builds its lines on Read and Write alone.
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
void fillError(CFileException *e, int cause, LONG os, LPCSTR name) {
  if (!e) return;
  e->m_cause = cause;
  e->m_lOsError = os;
  e->m_strFileName = name ? name : "";
}
}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}
// The handle stays the caller's: the destructor leaves it open, though an explicit Close or Abort
// does close it.
CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}
CFile::CFile(LPCSTR fileName, UINT openFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
  CFileException e;
  if (!Open(fileName, openFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.c_str());
}

// Closes directly instead of through Close, which throws on failure; a destructor must not.
CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) {
    CloseHandle(m_hFile);
    m_hFile = hFileNull;
  }
}

BOOL CFile::Open(LPCSTR fileName, UINT flags, CFileException *error) {
  if (m_hFile != hFileNull) Close();
  m_strFileName = fileName ? fileName : "";
  DWORD access = 0;
  switch (flags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
      fillError(error, CFileException::genericException, ERROR_INVALID_PARAMETER, fileName);
      return FALSE;
  }
  DWORD share = 0;
  // A sharing value that matches none of the cases opens the file exclusively.
  switch (flags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
  }
  // modeNoTruncate counts only together with modeCreate: both open an existing file with its
  // contents kept, modeCreate alone empties it, and without modeCreate a missing file is an error.
  DWORD disposition = (flags & modeCreate) ? ((flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS) : OPEN_EXISTING;
  HANDLE h = CreateFileA(fileName ? fileName : "", access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error code is taken at once, before another call can replace it.
    LONG os = LONG(GetLastError());
    fillError(error, CFileException::OsErrorToException(os), os, fileName);
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

// May return fewer bytes than asked near the end of the file, and 0 at the end; neither throws.
UINT CFile::Read(void *buffer, UINT count) {
  if (count == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, buffer, count, &got, nullptr)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
  return got;
}

void CFile::Write(const void *buffer, UINT count) {
  if (count == 0) return;
  DWORD put = 0;
  if (!WriteFile(m_hFile, buffer, count, &put, nullptr)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
  // A write that succeeds but stores fewer bytes than asked is reported as a full disk, with -1
  // since there is no system error to pass on.
  if (put != count) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LARGE_INTEGER d, pos;
  d.QuadPart = offset;
  if (!SetFilePointerEx(m_hFile, d, &pos, from)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
  return ULONGLONG(pos.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER d, pos;
  d.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, d, &pos, FILE_CURRENT)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
  return ULONGLONG(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
  return ULONGLONG(size.QuadPart);
}

// SetEndOfFile cuts or extends at the current position, so the seek comes first, and the position
// is left at the new end.
void CFile::SetLength(ULONGLONG length) {
  Seek(LONGLONG(length), begin);
  if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
}

void CFile::Flush() {
  if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile)) CFileException::ThrowOsError(LONG(GetLastError()), m_strFileName);
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  // The members are reset before the throw, so even after a failed close the object counts as
  // closed and the destructor does not try the handle again.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  if (!ok) CFileException::ThrowOsError(LONG(GetLastError()), nullptr);
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

CString CFile::GetFileName() const {
  // The later of the two separators wins. In "dir\sub/a.txt" they are at 3 and 7, so the name
  // starts at 8; with neither, -1 + 1 keeps the whole string.
  int slash = std::max(m_strFileName.ReverseFind('\\'), m_strFileName.ReverseFind('/'));
  return m_strFileName.Mid(slash + 1);
}

// Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" gives an empty title.
CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Left(dot) : name;
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  if (!MoveFileA(oldName, newName)) CFileException::ThrowOsError(LONG(GetLastError()), oldName);
}

void CFile::Remove(LPCSTR fileName) {
  if (!DeleteFileA(fileName)) CFileException::ThrowOsError(LONG(GetLastError()), fileName);
}

// ---------------------------------------------------------------------------------------

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}
CMemFile::CMemFile(BYTE *buffer, UINT size, UINT growBytes) : m_nGrowBytes(growBytes) { Attach(buffer, size, growBytes); }
CMemFile::~CMemFile() { Close(); }

// The block stays the caller's: with m_bAutoDelete off, Close does not free it and GrowFile
// refuses to enlarge it.
void CMemFile::Attach(BYTE *buffer, UINT size, UINT growBytes) {
  Close();
  m_lpBuffer = buffer;
  m_nBufferSize = size;
  m_nFileSize = growBytes == 0 ? size : 0;  // a fixed block is its contents; a growable one starts empty
  m_nGrowBytes = growBytes;
  m_nPosition = 0;
  m_bAutoDelete = FALSE;
}

// Hands the block to the caller, who must free it if it was grown here. The length is reset too,
// so read it beforehand.
BYTE *CMemFile::Detach() {
  BYTE *b = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return b;
}

void CMemFile::GrowFile(size_t newSize) {
  if (newSize <= m_nBufferSize) return;
  if (m_nGrowBytes == 0 || !m_bAutoDelete) AfxThrowMemoryException();  // a caller's fixed block
  // Grows by half the size or by m_nGrowBytes, whichever is more. With a step of 1024 and an empty
  // buffer, a request for 5000 goes 1024, 2048, 3072, 4608, 6912.
  size_t size = std::max(m_nBufferSize, size_t(m_nGrowBytes));
  while (size < newSize) size = size + std::max(size / 2, size_t(m_nGrowBytes));
  // The result goes to a local first: when realloc fails, the old block is still valid and still
  // owned by the object.
  BYTE *b = static_cast<BYTE *>(std::realloc(m_lpBuffer, size));
  if (!b) AfxThrowMemoryException();
  m_lpBuffer = b;
  m_nBufferSize = size;
}

UINT CMemFile::Read(void *buffer, UINT count) {
  if (m_nPosition >= m_nFileSize) return 0;
  size_t n = std::min(size_t(count), m_nFileSize - m_nPosition);
  std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return UINT(n);
}

void CMemFile::Write(const void *buffer, UINT count) {
  if (count == 0) return;
  size_t end = m_nPosition + count;
  GrowFile(end);
  // A seek may have left the position past the end. With 10 bytes of contents and position 15,
  // bytes 10 to 14 are cleared, since realloc leaves new memory unset.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = end;
  m_nFileSize = std::max(m_nFileSize, end);
}

// Any origin other than begin or current counts from the end. A position past the end is allowed:
// Read returns 0 there and the buffer grows only on Write.
ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == begin ? 0 : from == current ? LONGLONG(m_nPosition) : LONGLONG(m_nFileSize);
  LONGLONG pos = base + offset;
  if (pos < 0) AfxThrowFileException(CFileException::badSeek);
  m_nPosition = size_t(pos);
  return ULONGLONG(pos);
}

void CMemFile::SetLength(ULONGLONG length) {
  GrowFile(size_t(length));
  if (length > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, size_t(length) - m_nFileSize);
  m_nFileSize = size_t(length);
  // Shortening keeps the buffer but pulls the position back inside the contents.
  m_nPosition = std::min(m_nPosition, m_nFileSize);
}

void CMemFile::Close() {
  if (m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
}

// ---------------------------------------------------------------------------------------

BOOL CStdioFile::ReadString(CString &line) {
  // The result tells whether anything was read, not whether the line has text: an empty line gives
  // TRUE, the end of the file FALSE. "ab\r\n" yields "ab".
  std::string s;
  char c;
  bool any = false;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    s += c;
  }
  if (!s.empty() && s.back() == '\r') s.pop_back();
  line = CString(std::string_view(s));
  return any;
}

// Unlike the CString form, this keeps the line break. max includes the terminator, so 4 reads
// "hel" from "hello" and the next call goes on with "lo".
LPSTR CStdioFile::ReadString(LPSTR buffer, UINT max) {
  if (!buffer || max == 0) return nullptr;
  UINT n = 0;
  char c;
  bool any = false;
  while (n + 1 < max && Read(&c, 1) == 1) {
    any = true;
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return any ? buffer : nullptr;
}

void CStdioFile::WriteString(LPCSTR text) {
  if (text) Write(text, UINT(std::strlen(text)));
}
