// Least stand-ins of what later parts of the program build, all in this one file: the document
// menu taken from the resources (until the template loads it), and the outside libraries bound
// by ordinal when they are there.
#include <drawctx.h>
#include <printkit.h>
#include <xformlib.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"

namespace standin {

HMENU DocumentMenu() {
  static HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_DOCMENU));
  return menu;
}

// ---- outside libraries

namespace {
HMODULE g_ctlkit = nullptr, g_thumbkit = nullptr;
void CallOrdinal(HMODULE m, int ordinal) {
  if (!m) return;
  if (auto f = LvProc<int (*)()>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)))) f();
}
}  // namespace

void StartOutsideLibraries() {
  g_ctlkit = LoadLibraryA("ctlkit");
  g_thumbkit = LoadLibraryA("thumbkit");
  CallOrdinal(g_ctlkit, 1);
  CallOrdinal(g_thumbkit, 1);
}

void StopOutsideLibraries() {
  CallOrdinal(g_ctlkit, 2);
  CallOrdinal(g_thumbkit, 2);
  if (g_thumbkit) FreeLibrary(g_thumbkit);
  if (g_ctlkit) FreeLibrary(g_ctlkit);
  g_ctlkit = g_thumbkit = nullptr;
}

int SendColorManagementRecord(const void *record, size_t) {
  HMODULE m = g_ctlkit ? g_ctlkit : GetModuleHandleA("ctlkit");
  auto f = m ? LvProc<int (*)(const void *)>(GetProcAddress(m, MAKEINTRESOURCEA(55))) : nullptr;
  return f ? f(record) : 0;
}

bool ColorManagementAvailable() {
  static HMODULE m = LoadLibraryA("MSCMS.DLL");
  return m != nullptr;
}

// The error box of the dialog bases (until they exist): the main windows disabled around a
// message box over the active image's window; the detail line only with the detailed-error
// option.
int ShowErrorDialog(INT_PTR, const char *message, const char *caption, const char *detail, UINT) {
  std::string text = message ? message : "";
  if (detail && *detail && App().m_detailedError) text += std::string("\n") + detail;
  EnableMainWindows(nullptr, FALSE);
  MessageBoxA(GetActiveImageTopWnd(), text.c_str(), caption ? caption : "", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  EnableMainWindows(nullptr, TRUE);
  return 1;
}

// A byte count as the image commands' formatting will give it.
std::string FormatByteSize(ULONGLONG v) {
  char b[64];
  if (v >= (1ull << 30)) snprintf(b, sizeof b, "%.2f GB", double(v) / double(1ull << 30));
  else if (v >= (1ull << 20)) snprintf(b, sizeof b, "%.1f MB", double(v) / double(1ull << 20));
  else if (v >= 1024) snprintf(b, sizeof b, "%.1f KB", double(v) / 1024.0);
  else snprintf(b, sizeof b, "%llu bytes", (unsigned long long)v);
  return b;
}

void InitPrinting() { initPrinting(); }
void EndPrinting() { endPrinting(); }

}  // namespace standin

namespace {
// The program's second static object: the outside libraries run as long as the process.
struct OutsideLibraries {
  OutsideLibraries() { standin::StartOutsideLibraries(); }
  ~OutsideLibraries() { standin::StopOutsideLibraries(); }
} g_outside;
}  // namespace

// ---- the frame's Navigator, script window and scanner sources ------------------------------
namespace standin {

BOOL Palette::Make(CWnd *parent) {
  if (m_hWnd) return TRUE;
  return Create(m_templateId, parent);
}

void Palette::ShowAfterFlag() {
  if (m_hWnd) ShowWindow(m_shown ? SW_SHOWNA : SW_HIDE);
}

void Palette::Toggle() {
  if (!m_hWnd) return;
  m_shown = IsWindowVisible() ? 0 : 1;
  ShowWindow(m_shown ? SW_SHOWNA : SW_HIDE);
}

std::vector<std::pair<UINT, std::vector<UINT>>> g_lastCustomize;

}  // namespace standin

// ---- the scanner source manager ------------------------------------------------------------
namespace standin {


}  // namespace standin
