// Threads, the application object, its settings, command line and recent files.
#include <win/afxwin.h>

#include <algorithm>
#include <string>
#include <strings.h>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
thread_local CWinThread *t_thread = nullptr;
}

// The idle passes look at the queue between each two: the call goes straight through the
// address the loader filled in, without the hop through the procedure linkage table.
extern "C" BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) __attribute__((noplt));

// ---------------------------------------------------------------------------------------
// Threads

CWinThread::CWinThread() = default;
CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}

DWORD WINAPI lvThreadEntry(LPVOID p) {
  CWinThread *t = static_cast<CWinThread *>(p);
  t_thread = t;
  DWORD code = 0;
  try {
    if (t->m_pfnThreadProc) {
      code = t->m_pfnThreadProc(t->m_pThreadParams);
    } else if (t->InitInstance()) {
      code = DWORD(t->Run());
    } else {
      code = DWORD(t->ExitInstance());
    }
  } catch (CException *e) {
    AfxReportHandlerException(e);
    e->Delete();
    code = DWORD(-1);
  }
  t_thread = nullptr;
  if (t->m_bAutoDelete) delete t;
  return code;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES sa) {
  DWORD id = 0;
  m_hThread = ::CreateThread(sa, stackSize, lvThreadEntry, this, flags, &id);
  m_nThreadID = id;
  return m_hThread != nullptr;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::PreTranslateMessage(MSG *msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    // A disabled top-level window takes no input: a window it owns (a palette while a modal
    // dialog runs over the frame) does not reach the frame's shortcuts either.
    if (h != msg->hwnd && !(::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && !::IsWindowEnabled(h)) break;
    CWnd *w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    if (m_pMainWnd && h == m_pMainWnd->m_hWnd) break;
  }
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG *msg) {
  // Mouse moves that do not move and the caret's blinking do not restart idle work.
  static thread_local POINT last{-1, -1};
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    if (msg->pt.x == last.x && msg->pt.y == last.y) return FALSE;
    last = msg->pt;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118;
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count <= 0) {
    // Bars and other command-state holders of the main window update themselves.
    if (m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindowVisible(m_pMainWnd->m_hWnd)) {
      ::SendMessageA(m_pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
    return TRUE;
  }
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}

int CWinThread::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    MSG peek;
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount)) idle = false;
      idleCount = NextIdleCount(idleCount);
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int CWinThread::ExitInstance() { return int(m_msgCur.wParam); }

CWinThread *AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
  CWinThread *t = new CWinThread(proc, param);
  if (!t->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa)) {
    delete t;
    return nullptr;
  }
  ::SetThreadPriority(t->m_hThread, priority);
  if (!(flags & CREATE_SUSPENDED)) t->ResumeThread();
  return t;
}

CWinThread *AfxBeginThread(CRuntimeClass *cls, int priority, UINT stackSize, DWORD flags, LPSECURITY_ATTRIBUTES sa) {
  CObject *o = cls ? cls->CreateObject() : nullptr;
  CWinThread *t = dynamic_cast<CWinThread *>(o);
  if (!t) {
    delete o;
    return nullptr;
  }
  if (!t->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa)) {
    delete t;
    return nullptr;
  }
  ::SetThreadPriority(t->m_hThread, priority);
  if (!(flags & CREATE_SUSPENDED)) t->ResumeThread();
  return t;
}

CWinThread *AfxGetThread() { return t_thread ? t_thread : AfxGetApp(); }

BOOL AfxPumpMessage() {
  CWinThread *t = AfxGetThread();
  if (t) return t->PumpMessage();
  MSG m;
  if (!::GetMessageA(&m, nullptr, 0, 0)) return FALSE;
  ::TranslateMessage(&m);
  ::DispatchMessageA(&m);
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// The application

const AFX_MSGMAP *CWinApp::GetThisMessageMap() {
  typedef CWinApp ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
      ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

void CWinApp::Construct(AFX_MODULE_STATE *state, LPCSTR appName) {
  m_pModuleState = state;
  m_hInstance = state->m_hCurrentInstanceHandle;
  bool isProgram = m_hInstance == ::GetModuleHandleA(nullptr);
  state->m_bDLL = !isProgram;
  state->m_pCurrentWinApp = this;
  if (isProgram) AfxSetAppModuleState(state);

  char path[1024];
  DWORD n = ::GetModuleFileNameA(m_hInstance, path, sizeof path);
  std::string file(path, n);
  size_t slash = file.find_last_of("/\\");
  std::string title = slash == std::string::npos ? file : file.substr(slash + 1);
  size_t dot = title.find_last_of('.');
  if (dot != std::string::npos) title.erase(dot);
  m_exeNameStore = title;
  m_pszExeName = m_exeNameStore.c_str();
  if (appName) {
    m_appNameStore = appName;
  } else {
    char text[256];
    AFX_MAINTAIN_STATE keep(state);
    int len = ::LoadStringA(m_hInstance, AFX_IDS_APP_TITLE, text, sizeof text);
    // a shared library's name is its file's without the "lib" the system's naming puts before it
    // ("libdlgkit.so" is dlgkit)
    std::string name = title;
    if (!isProgram && name.size() > 3 && name.compare(0, 3, "lib") == 0 && file.size() > 3 &&
        file.compare(file.size() - 3, 3, ".so") == 0)
      name.erase(0, 3);
    m_appNameStore = len > 0 ? std::string(text, size_t(len)) : name;
  }
  m_pszAppName = m_appNameStore.c_str();
  state->m_lpszCurrentAppName = m_pszAppName;
  m_profileStore = title + ".INI";
  m_pszProfileName = m_profileStore.c_str();
  m_helpStore = title + ".HLP";
  m_pszHelpFilePath = m_helpStore.c_str();
}

CWinApp::~CWinApp() {
  delete m_pDocManager;
  delete m_pRecentFileList;
  if (m_pModuleState && m_pModuleState->m_pCurrentWinApp == this) m_pModuleState->m_pCurrentWinApp = nullptr;
  if (m_pModuleState && AfxGetAppModuleState() == m_pModuleState) AfxSetAppModuleState(nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return CWinThread::ExitInstance();
}

int CWinApp::Run() {
  if (!m_pMainWnd) return ExitInstance();
  return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

CWinApp *AfxGetApp() {
  AFX_MODULE_STATE *s = AfxGetModuleState();
  if (s->m_pCurrentWinApp) return s->m_pCurrentWinApp;
  return AfxGetAppModuleState()->m_pCurrentWinApp;
}

CWnd *AfxGetMainWnd() {
  CWinThread *t = AfxGetThread();
  return t ? t->GetMainWnd() : nullptr;
}

LPCSTR AfxGetAppName() {
  CWinApp *app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : "";
}

namespace {
// The window an application's message box belongs to: the window the user works in when that
// is the main window or a window it owns (a dialog, modal or not, a palette), as the main
// window's last active popup; else the main window.
HWND MessageBoxOwner(HWND main) {
  HWND active = ::GetActiveWindow();
  if (main && active && active != main)
    for (HWND o = ::GetWindow(active, GW_OWNER); o; o = ::GetWindow(o, GW_OWNER))
      if (o == main) return active;
  return main;
}
}  // namespace

// The box is modal over the window it belongs to; when that is a window the main window owns,
// the main window is disabled too while the box is up.
int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
  CWnd *mainWnd = AfxGetMainWnd();
  HWND main = mainWnd ? mainWnd->m_hWnd : nullptr;
  HWND owner = MessageBoxOwner(main);
  const bool disableMain = owner != main && main && ::IsWindowEnabled(main);
  if (disableMain) ::EnableWindow(main, FALSE);
  const int answer = ::MessageBoxA(owner, prompt, m_pszAppName, type);
  if (disableMain && ::IsWindow(main)) ::EnableWindow(main, TRUE);
  return answer;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
  if (CWinApp *app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  return ::MessageBoxA(nullptr, text, "", type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString s;
  s.LoadString(textId);
  return AfxMessageBox(s, type, helpId == UINT(-1) ? textId : helpId);
}

void AfxFormatString1(CString &out, UINT id, LPCSTR s1) {
  CString f;
  f.LoadString(id);
  out.FormatMessage(f, s1);
}

void AfxFormatString2(CString &out, UINT id, LPCSTR s1, LPCSTR s2) {
  CString f;
  f.LoadString(id);
  out.FormatMessage(f, s1, s2);
}

BOOL AfxFullPath(LPSTR out, LPCSTR in) {
  char *part = nullptr;
  DWORD n = ::GetFullPathNameA(in, MAX_PATH, out, &part);
  if (n == 0 || n >= MAX_PATH) {
    std::snprintf(out, MAX_PATH, "%s", in);
    return FALSE;
  }
  return TRUE;
}

void CWinApp::DoWaitCursor(int code) {
  m_nWaitCursorCount += code;
  if (m_nWaitCursorCount < 0) m_nWaitCursorCount = 0;
  if (code > 0 && m_nWaitCursorCount == 1) {
    m_hcurWaitCursorRestore = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  } else if (m_nWaitCursorCount > 0) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  } else if (code != 0 || m_nWaitCursorCount == 0) {
    ::SetCursor(m_hcurWaitCursorRestore);
  }
}

// ---- settings

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  return ::GetPrivateProfileIntA(section, entry, defaultValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return ::WritePrivateProfileStringA(section, entry, text, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  std::string buffer(4096, '\0');
  DWORD n = ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer.data(),
                                       DWORD(buffer.size()), m_pszProfileName);
  buffer.resize(n);
  return CString(std::string_view(buffer));
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  return ::WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
}

// Binary values are kept as text: two letters a byte, 'A' + high nibble, 'A' + low nibble.
BOOL CWinApp::GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE *data, UINT *bytes) {
  *data = nullptr;
  *bytes = 0;
  CString text = GetProfileString(section, entry, nullptr);
  int n = text.GetLength();
  if (n == 0 || (n & 1)) return FALSE;
  std::vector<BYTE> out(size_t(n / 2));
  for (int i = 0; i < n / 2; ++i) {
    int hi = text[2 * i] - 'A', lo = text[2 * i + 1] - 'A';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return FALSE;
    out[size_t(i)] = BYTE(hi << 4 | lo);
  }
  *data = new BYTE[out.size()];
  std::memcpy(*data, out.data(), out.size());
  *bytes = UINT(out.size());
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes) {
  std::string text;
  for (UINT i = 0; i < bytes; ++i) {
    text += char('A' + (data[i] >> 4));
    text += char('A' + (data[i] & 15));
  }
  return WriteProfileString(section, entry, text.c_str());
}

HCURSOR CWinApp::LoadCursor(LPCSTR name) const { return ::LoadCursorA(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const { return ::LoadCursorA(nullptr, name); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
HICON CWinApp::LoadStandardIcon(LPCSTR name) const { return ::LoadIconA(nullptr, name); }

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (maxRecent == 0) return;
  maxRecent = std::min(maxRecent, UINT(ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1));
  m_pRecentFileList = new CRecentFileList(ID_FILE_MRU_FILE1, "Recent File List", "File%d", int(maxRecent));
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCSTR path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI *ui) {
  if (m_pRecentFileList)
    m_pRecentFileList->UpdateMenu(ui);
  else
    ui->Enable(FALSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return FALSE;
  int index = int(id) - ID_FILE_MRU_FILE1;
  if (index < 0 || index >= m_pRecentFileList->GetSize()) return FALSE;
  CString path = (*m_pRecentFileList)[index];
  if (path.IsEmpty()) return FALSE;
  // An entry whose file cannot be opened (gone, moved) leaves the list.
  if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
  return TRUE;
}

// ---- command line

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL) {
  if (flag) {
    if (::lstrcmpiA(param, "pt") == 0) {
      m_nShellCommand = FilePrintTo;
    } else if (::lstrcmpiA(param, "p") == 0) {
      m_nShellCommand = FilePrint;
    } else if (::lstrcmpiA(param, "dde") == 0) {
      m_nShellCommand = FileDDE;
    } else if (::lstrcmpiA(param, "Embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (::lstrcmpiA(param, "Automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    }
    return;
  }
  if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  } else if (m_nShellCommand == FilePrintTo) {
    if (m_strPrinterName.IsEmpty())
      m_strPrinterName = param;
    else if (m_strDriverName.IsEmpty())
      m_strDriverName = param;
    else if (m_strPortName.IsEmpty())
      m_strPortName = param;
  }
}

namespace {
bool isKnownFlag(const std::string &word) {
  for (const char *f : {"pt", "p", "dde", "Embedding", "Automation"})
    if (::lstrcmpiA(word.c_str(), f) == 0) return true;
  return false;
}
}  // namespace

void CWinApp::ParseCommandLine(CCommandLineInfo &info) {
  // Words split at blanks; double quotes group (the arguments the program was given are the
  // words as they are). "/Embedding" and the other flags of the system are flags; any other
  // word beginning with "/" is a path.
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, any = false;
  for (int k = 0; k < m_argumentCount; ++k) words.push_back(m_arguments[k] ? m_arguments[k] : "");
  for (const char *p = m_arguments ? "" : m_lpCmdLine ? m_lpCmdLine : ""; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (any) words.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += *p;
      any = true;
    }
  }
  if (any) words.push_back(cur);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    bool last = i + 1 == words.size();
    if ((w[0] == '/' || w[0] == '-') && w.size() > 1 && isKnownFlag(w.substr(1)))
      info.ParseParam(w.c_str() + 1, TRUE, last);
    else
      info.ParseParam(w.c_str(), FALSE, last);
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo &info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
      return TRUE;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    default: return TRUE;
  }
}

CDocument *CWinApp::OpenDocumentFile(LPCSTR fileName) {
  return m_pDocManager ? m_pDocManager->OpenDocumentFile(fileName) : nullptr;
}
BOOL CWinApp::SaveAllModified() { return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE; }
void CWinApp::AddDocTemplate(CDocTemplate *tmpl) {
  if (!m_pDocManager) m_pDocManager = new CDocManager;
  m_pDocManager->AddDocTemplate(tmpl);
}
void CWinApp::OnFileNew() {
  if (m_pDocManager) m_pDocManager->OnFileNew();
}
void CWinApp::OnFileOpen() {
  if (m_pDocManager) m_pDocManager->OnFileOpen();
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// Help goes through the main window (a frame may take it over); help.cpp has the rest.
void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
  CWnd *main = AfxGetMainWnd();
  if (main && main->m_hWnd) {
    main->WinHelp(data, command);
    return;
  }
  ::WinHelpA(nullptr, m_pszHelpFilePath, command, data);
}
void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }

// ---------------------------------------------------------------------------------------
// Recent files

CRecentFileList::CRecentFileList(UINT start, LPCSTR section, LPCSTR format, int size, int maxDisplay)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(format), m_nMaxDisplayLength(maxDisplay),
      m_names(size_t(std::clamp(size, 1, 16))) {}

void CRecentFileList::Add(LPCSTR path) {
  if (!path || !*path) return;
  // The full path at its own length: a path of the platform runs well past MAX_PATH, and an
  // entry cut short names no file.
  std::string full(::GetFullPathNameA(path, 0, nullptr, nullptr), '\0');
  const DWORD n = full.empty() ? 0 : ::GetFullPathNameA(path, DWORD(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size())
    full = path;
  else
    full.resize(n);
  auto it = std::find_if(m_names.begin(), m_names.end(),
                         [&](const CString &s) { return s.CompareNoCase(full.c_str()) == 0; });
  if (it == m_names.end()) it = m_names.end() - 1;
  std::rotate(m_names.begin(), it, it + 1);
  m_names[0] = full.c_str();
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetSize()) return;
  m_names.erase(m_names.begin() + index);
  m_names.emplace_back();
}

void CRecentFileList::ReadList() {
  CWinApp *app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < GetSize(); ++i) {
    CString key;
    key.Format(m_strEntryFormat, i + 1);
    m_names[size_t(i)] = app->GetProfileString(m_strSectionName, key, "");
  }
}

void CRecentFileList::WriteList() {
  CWinApp *app = AfxGetApp();
  if (!app) return;
  app->WriteProfileString(m_strSectionName, nullptr, nullptr);
  for (int i = 0; i < GetSize(); ++i) {
    if (m_names[size_t(i)].IsEmpty()) break;
    CString key;
    key.Format(m_strEntryFormat, i + 1);
    app->WriteProfileString(m_strSectionName, key, m_names[size_t(i)]);
  }
}

namespace {
// Letters of a UTF-8 text: every byte but the continuation bytes.
int rflLetters(const std::string &s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
bool rflIsSep(char c) { return c == '/' || c == '\\'; }
}  // namespace

BOOL CRecentFileList::GetDisplayName(CString &name, int index, LPCSTR currentDir, int currentDirLength, BOOL) const {
  if (index < 0 || index >= GetSize() || m_names[size_t(index)].IsEmpty()) return FALSE;
  const std::string path = LPCSTR(m_names[size_t(index)]);
  const size_t lastSep = path.find_last_of("/\\");
  if (lastSep == std::string::npos) {
    name = path.c_str();
    return TRUE;
  }
  const std::string file = path.substr(lastSep + 1);
  // A file of the current folder shows its name alone (names compared as every path of the
  // platform, without regard to case).
  if (currentDir && currentDirLength > 0) {
    std::string cwd(currentDir, size_t(currentDirLength));
    while (!cwd.empty() && rflIsSep(cwd.back())) cwd.pop_back();
    if (cwd.size() == lastSep && strncasecmp(path.c_str(), cwd.c_str(), lastSep) == 0) {
      name = file.c_str();
      return TRUE;
    }
  }
  if (rflLetters(path) <= m_nMaxDisplayLength) {
    name = path.c_str();
    return TRUE;
  }
  // Any other keeps its root and its file name whole around "...", with as many of the last
  // folders as the display length leaves room for: "/.../folder/name".
  const size_t firstSep = path.find_first_of("/\\");
  if (firstSep == lastSep) {  // a file at the root has nothing to leave out
    name = path.c_str();
    return TRUE;
  }
  const std::string root = path.substr(0, firstSep + 1);
  size_t tail = lastSep;  // the separator the kept part starts with
  while (tail > firstSep) {
    const size_t before = path.find_last_of("/\\", tail - 1);
    if (before == std::string::npos || before <= firstSep) break;
    if (rflLetters(root) + 3 + rflLetters(path.substr(before)) > m_nMaxDisplayLength) break;
    tail = before;
  }
  name = (root + "..." + path.substr(tail)).c_str();
  return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI *ui) {
  HMENU menu = ui->m_hMenu;
  if (!menu) return;
  if (m_names[0].IsEmpty()) {
    ui->Enable(FALSE);
    return;
  }
  // Take out the items of the list, then put the names in at the first one's place.
  for (int i = 0; i < GetSize(); ++i) ::DeleteMenu(menu, ui->m_nID + UINT(i), MF_BYCOMMAND);
  char cwd[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryA(sizeof cwd, cwd);
  for (int i = 0; i < GetSize(); ++i) {
    CString name;
    if (!GetDisplayName(name, i, cwd, int(n))) break;
    name.Replace("&", "&&");
    CString text;
    text.Format("&%d %s", (i + 1) % 10, LPCSTR(name));
    ::InsertMenuA(menu, ui->m_nIndex++, MF_BYPOSITION | MF_STRING, ui->m_nID + UINT(i), text);
  }
  // The loop goes on after the last name inserted.
  ui->m_nIndex--;
  ui->m_nIndexMax = UINT(::GetMenuItemCount(menu));
  ui->m_bEnableChanged = TRUE;
}
