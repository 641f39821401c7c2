// COleStreamFile: the framework's file over a stream.
#include <win/afxole.h>

#include <string>

// Presents a COM stream as a CFile, so archives can read and write through it. The object holds
// one reference to its stream, taken over by the constructor or Attach and given up by Close,
// Detach or the destructor. The methods that create or open a stream report failure through a
// return value and an optional CFileException, while reading, writing, seeking and resizing throw.
// Both routes translate the HRESULT with CauseOf and keep the raw code as the OS error.
IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

namespace {
// Codes without a case here, such as E_INVALIDARG for a null storage, end as genericException; the
// original HRESULT still reaches the caller in m_lOsError.
int CauseOf(HRESULT hr) {
  switch (hr) {
    case STG_E_FILENOTFOUND: return CFileException::fileNotFound;
    case STG_E_ACCESSDENIED: return CFileException::accessDenied;
    case STG_E_SHAREVIOLATION: return CFileException::sharingViolation;
    case STG_E_MEDIUMFULL: case E_OUTOFMEMORY: return CFileException::diskFull;
    case STG_E_INVALIDFUNCTION: return CFileException::badSeek;
    case STG_E_INVALIDNAME: return CFileException::badPath;
  }
  return CFileException::genericException;
}
[[noreturn]] void Throw(HRESULT hr) { AfxThrowFileException(CauseOf(hr), (LONG)hr); }
bool Fail(HRESULT hr, CFileException *error, LPCSTR name) {
  if (error) {
    error->m_cause = CauseOf(hr);
    error->m_lOsError = (LONG)hr;
    error->m_strFileName = name ? name : "";
  }
  return false;
}
// Each byte becomes one UTF-16 unit. The cast through unsigned char stops sign extension: byte
// 0xE9 gives 0x00E9, not 0xFFE9. A null pointer gives an empty string.
std::u16string Wide(LPCSTR s) {
  std::u16string w;
  for (; s && *s; s++) w += (char16_t)(unsigned char)*s;
  return w;
}
}  // namespace

// No AddRef here: the caller's reference passes to this object.
COleStreamFile::COleStreamFile(LPSTREAM stream) : m_lpStream(stream) { m_hFile = hFileNull; }
COleStreamFile::~COleStreamFile() {
  if (m_lpStream) m_lpStream->Release();
  m_lpStream = nullptr;
}

void COleStreamFile::Attach(LPSTREAM stream) {
  if (m_lpStream) m_lpStream->Release();
  m_lpStream = stream;
}
// The reference goes to the caller, who must release it; the destructor then finds nothing to
// release.
LPSTREAM COleStreamFile::Detach() {
  LPSTREAM s = m_lpStream;
  m_lpStream = nullptr;
  return s;
}

BOOL COleStreamFile::CreateMemoryStream(CFileException *error) {
  LPSTREAM s = nullptr;
  // TRUE ties the memory block to the stream, so it is freed with the last reference.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &s);
  if (FAILED(hr)) return Fail(hr, error, nullptr);
  Attach(s);
  return TRUE;
}

BOOL COleStreamFile::CreateStream(LPSTORAGE storage, LPCSTR name, DWORD flags, CFileException *error) {
  if (!storage) return Fail(E_INVALIDARG, error, name);
  LPSTREAM s = nullptr;
  HRESULT hr = storage->CreateStream(Wide(name).c_str(), flags & ~(DWORD)typeBinary, 0, 0, &s);
  if (FAILED(hr)) return Fail(hr, error, name);
  Attach(s);
  m_strFileName = name;
  return TRUE;
}

BOOL COleStreamFile::OpenStream(LPSTORAGE storage, LPCSTR name, DWORD flags, CFileException *error) {
  if (!storage) return Fail(E_INVALIDARG, error, name);
  LPSTREAM s = nullptr;
  // modeCreate is masked out as well, because this call only opens a stream that already exists.
  HRESULT hr = storage->OpenStream(Wide(name).c_str(), nullptr, flags & ~(DWORD)(typeBinary | modeCreate), 0, &s);
  if (FAILED(hr)) return Fail(hr, error, name);
  Attach(s);
  m_strFileName = name;
  return TRUE;
}

UINT COleStreamFile::Read(void *buffer, UINT count) {
  if (!m_lpStream) Throw(E_UNEXPECTED);
  ULONG n = 0;
  HRESULT hr = m_lpStream->Read(buffer, count, &n);
  if (FAILED(hr)) Throw(hr);
  if (n > count) Throw(STG_E_READFAULT);  // a stream answering more than it was asked for
  // A count below the request is no error: it is how the end of the stream shows.
  return n;
}

void COleStreamFile::Write(const void *buffer, UINT count) {
  if (!m_lpStream) Throw(E_UNEXPECTED);
  ULONG n = 0;
  HRESULT hr = m_lpStream->Write(buffer, count, &n);
  if (FAILED(hr)) Throw(hr);
  // A short write counts as a full medium, which callers see as diskFull.
  if (n != count) Throw(STG_E_MEDIUMFULL);
}

ULONGLONG COleStreamFile::Seek(LONGLONG offset, UINT from) {
  if (!m_lpStream) Throw(E_UNEXPECTED);
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER at{};
  HRESULT hr = m_lpStream->Seek(move, from, &at);
  if (FAILED(hr)) Throw(hr);
  return at.QuadPart;
}

ULONGLONG COleStreamFile::GetPosition() const {
  if (!m_lpStream) return 0;
  // Moving by zero from the current place reports the position without changing it.
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  m_lpStream->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const {
  if (!m_lpStream) return 0;
  STATSTG st{};
  // STATFLAG_NONAME spares the stream from allocating a name that would have to be freed here.
  if (FAILED(m_lpStream->Stat(&st, STATFLAG_NONAME))) return 0;
  return st.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG length) {
  if (!m_lpStream) Throw(E_UNEXPECTED);
  ULARGE_INTEGER n;
  n.QuadPart = length;
  HRESULT hr = m_lpStream->SetSize(n);
  if (FAILED(hr)) Throw(hr);
}

void COleStreamFile::Flush() {
  if (m_lpStream) {
    HRESULT hr = m_lpStream->Commit(STGC_DEFAULT);
    if (FAILED(hr)) Throw(hr);
  }
}

void COleStreamFile::Close() {
  if (m_lpStream) m_lpStream->Release();
  m_lpStream = nullptr;
}

void COleStreamFile::Abort() { Close(); }
