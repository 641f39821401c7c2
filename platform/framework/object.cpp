// Objects, run-time classes, module states and exceptions.
#include <win/afx.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

// ---------------------------------------------------------------------------------------
// Run-time classes

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
CRuntimeClass *CObject::GetRuntimeClass() const { return &classCObject; }

namespace {
// The mutex and the list live inside functions, so they exist by the time the first AFX_CLASSINIT
// runs, whatever order the static objects of different source files are built in. They are
// complete before that constructor ends, so they also outlive the object, whose destructor uses
// them again.
std::mutex &classLock() {
  static std::mutex m;
  return m;
}
std::vector<CRuntimeClass *> &classList() {
  static std::vector<CRuntimeClass *> list;
  return list;
}
}  // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass *cls) : m_class(cls) {
  std::lock_guard<std::mutex> g(classLock());
  classList().push_back(cls);
}

AFX_CLASSINIT::~AFX_CLASSINIT() {
  std::lock_guard<std::mutex> g(classLock());
  auto &list = classList();
  // The search runs from the back, so a class registered twice loses its latest entry. A reverse
  // iterator's base() lies one past its element, hence the extra step: in {A, B, A} the search for
  // A stops at index 2, where it.base() is 3 and next(it).base() is 2.
  auto it = std::find(list.rbegin(), list.rend(), m_class);
  if (it != list.rend()) list.erase(std::next(it).base());
}

// Null stands for failure: the class has no factory, or building the object threw a CException,
// which ends here and is deleted. Exceptions of other types pass through to the caller.
CObject *CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (CException *e) {
    e->Delete();
    return nullptr;
  }
}

// The walk starts with the class itself, so a class counts as derived from itself. A null base
// matches nothing and gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass *CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  std::lock_guard<std::mutex> g(classLock());
  // The class registered last wins, so a library may stand in for a program's class.
  auto &list = classList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (std::strcmp((*it)->m_lpszClassName, className) == 0) return *it;
  return nullptr;
}

// FromName has released the list's lock by the time the factory runs, so a constructor may look up
// classes itself. The mutex is not recursive: holding it across the factory would block the thread
// on its own lock.
CObject *CRuntimeClass::CreateObject(LPCSTR className) {
  CRuntimeClass *c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

BOOL CObject::IsKindOf(const CRuntimeClass *cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
// A schema of 0xFFFF marks a class whose objects cannot be serialized.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
void CObject::Serialize(CArchive &) {}

// The pointer comes back unchanged, only checked: null for a null object or for one whose class
// chain does not contain cls.
CObject *AfxDynamicDownCast(CRuntimeClass *cls, CObject *object) {
  return object && object->IsKindOf(cls) ? object : nullptr;
}

// ---------------------------------------------------------------------------------------
// Module states

namespace {
AFX_MODULE_STATE &appState() {
  static AFX_MODULE_STATE s;
  return s;
}
// The state in effect is found in three steps: this thread's own, then the one set for the
// program, then the default held by appState(). The thread's pointer needs no lock; the program's
// is atomic because threads share it.
thread_local AFX_MODULE_STATE *t_current = nullptr;
std::atomic<AFX_MODULE_STATE *> g_programState{nullptr};
}  // namespace

void AfxSetAppModuleState(AFX_MODULE_STATE *state) { g_programState = state; }
AFX_MODULE_STATE *AfxGetAppModuleState() {
  // Read once into a local, so the test and the result use the same value even if another thread
  // sets the pointer in between.
  AFX_MODULE_STATE *s = g_programState;
  return s ? s : &appState();
}
AFX_MODULE_STATE *AfxGetModuleState() { return t_current ? t_current : AfxGetAppModuleState(); }
AFX_MODULE_STATE *AfxSetModuleState(AFX_MODULE_STATE *state) {
  // The result is the state that was in effect, not the raw thread pointer: on a thread with none
  // of its own it is the program's state. Handing it back later ties the thread to that state
  // explicitly, while passing null lets the thread follow the program's state again.
  AFX_MODULE_STATE *prev = AfxGetModuleState();
  t_current = state;
  return prev;
}

HINSTANCE AfxGetInstanceHandle() {
  AFX_MODULE_STATE *s = AfxGetModuleState();
  return s->m_hCurrentInstanceHandle ? s->m_hCurrentInstanceHandle : GetModuleHandleA(nullptr);
}
HINSTANCE AfxGetResourceHandle() {
  AFX_MODULE_STATE *s = AfxGetModuleState();
  // Without a resource handle the module's own instance serves, so AfxSetResourceHandle(nullptr)
  // switches back to it.
  return s->m_hCurrentResourceHandle ? s->m_hCurrentResourceHandle : AfxGetInstanceHandle();
}
void AfxSetResourceHandle(HINSTANCE resources) { AfxGetModuleState()->m_hCurrentResourceHandle = resources; }

// ---------------------------------------------------------------------------------------
// Exceptions

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

void CException::Delete() {
  // The object may be gone after this call, so the caller must not touch it again. Without the
  // flag nothing is freed and the object stays with its owner.
  if (m_bAutoDelete) delete this;
}

namespace {
BOOL copyMessage(LPCSTR text, LPSTR buffer, UINT max, PUINT help) {
  // The help context is cleared even when the buffer turns out to be unusable. FALSE means only
  // that there was nowhere to write; a shortened text still counts as success.
  if (help) *help = 0;
  if (!buffer || max == 0) return FALSE;
  // One byte is kept for the terminator. A cut inside a UTF-8 character moves back to its first
  // byte: for "aé" (61 C3 A9) and max 3, n starts at 2, text[2] is a continuation byte, so n
  // becomes 1 and the result is "a".
  size_t n = std::min<size_t>(std::strlen(text), max - 1);
  while (n > 0 && n < std::strlen(text) && (BYTE(text[n]) & 0xC0) == 0x80) --n;  // whole characters
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return TRUE;
}
}  // namespace

BOOL CException::GetErrorMessage(LPSTR buffer, UINT max, PUINT help) {
  return copyMessage("An unknown error has occurred.", buffer, max, help);
}

int CException::ReportError(UINT type, UINT messageId) {
  char text[512];
  // The GetErrorMessage methods here succeed with this buffer, so messageId matters only for a
  // class whose own version returns FALSE. Then the string resource is tried, and the fixed text
  // covers an id of 0 or a failed load.
  if (!GetErrorMessage(text, sizeof text)) {
    if (messageId == 0 || LoadStringA(AfxGetResourceHandle(), messageId, text, sizeof text) <= 0)
      std::snprintf(text, sizeof text, "%s", "An unknown error has occurred.");
  }
  AFX_MODULE_STATE *s = AfxGetModuleState();
  return MessageBoxA(nullptr, text, s->m_lpszCurrentAppName ? s->m_lpszCurrentAppName : "", type | MB_ICONEXCLAMATION);
}

BOOL CMemoryException::GetErrorMessage(LPSTR b, UINT m, PUINT h) { return copyMessage("Out of memory.", b, m, h); }
BOOL CNotSupportedException::GetErrorMessage(LPSTR b, UINT m, PUINT h) {
  return copyMessage("Unsupported operation was attempted.", b, m, h);
}
BOOL CInvalidArgException::GetErrorMessage(LPSTR b, UINT m, PUINT h) {
  return copyMessage("Invalid argument was encountered.", b, m, h);
}
BOOL CResourceException::GetErrorMessage(LPSTR b, UINT m, PUINT h) {
  return copyMessage("A required resource was unavailable.", b, m, h);
}

CFileException::CFileException(int cause, LONG osError, LPCSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : "") {}

BOOL CFileException::GetErrorMessage(LPSTR buffer, UINT max, PUINT help) {
  static const char *const texts[] = {
      "No error occurred while accessing %s.",
      "An unknown error occurred while accessing %s.",
      "%s was not found.",
      "%s contains an incorrect path.",
      "%s could not be opened because there are too many open files.",
      "Access to %s was denied.",
      "An incorrect file handle was associated with %s.",
      "%s could not be removed because it is the current directory.",
      "%s could not be created because the directory is full.",
      "Seek failed on %s.",
      "A hardware I/O error was reported while accessing %s.",
      "A sharing violation occurred while accessing %s.",
      "A locking violation occurred while accessing %s.",
      "Disk full while accessing %s.",
      "An attempt was made to access %s past its end.",
  };
  // The cause is the index into texts, so the table must keep the order of the cause constants. A
  // negative cause or one beyond endOfFile gets the general text instead of reading outside the
  // table.
  int c = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
  std::string name = m_strFileName.empty() ? std::string("an unnamed file") : m_strFileName;
  char text[1200];
  // The name goes in as an argument, so a percent sign in it is printed as it stands. An overlong
  // name is cut at the end of the buffer, which is still terminated.
  std::snprintf(text, sizeof text, texts[c], name.c_str());
  return copyMessage(text, buffer, max, help);
}

int CFileException::OsErrorToException(LONG osError) {
  // Several system errors share one cause, so the mapping cannot be reversed; ThrowOsError
  // therefore passes the original code along as well. A code without a case becomes
  // genericException.
  switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_NOT_LOCKED: return lockViolation;
    case ERROR_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
  AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

CArchiveException::CArchiveException(int cause, LPCSTR fileName)
    : m_cause(cause), m_strFileName(fileName ? fileName : "") {}

BOOL CArchiveException::GetErrorMessage(LPSTR buffer, UINT max, PUINT help) {
  static const char *const texts[] = {
      "No error occurred while accessing %s.",
      "An unknown error occurred while accessing %s.",
      "An attempt was made to write to the reading %s.",
      "An attempt was made to access %s past its end.",
      "An attempt was made to read from the writing %s.",
      "%s has a bad format.",
      "%s contained an unexpected object.",
      "%s contains an incorrect schema.",
  };
  // Same scheme as in CFileException, with badSchema as the last index: a cause added behind it
  // needs its text in the table and this bound moved.
  int c = (m_cause >= 0 && m_cause <= badSchema) ? m_cause : genericException;
  std::string name = m_strFileName.empty() ? std::string("an unnamed file") : m_strFileName;
  char text[1200];
  std::snprintf(text, sizeof text, texts[c], name.c_str());
  return copyMessage(text, buffer, max, help);
}

// These helpers throw pointers to heap objects. A handler must catch by pointer and finish with
// Delete(), as CRuntimeClass::CreateObject does; a catch by reference would not match.
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowUserException() { throw new CUserException; }
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}
void AfxThrowArchiveException(int cause, LPCSTR fileName) { throw new CArchiveException(cause, fileName); }
