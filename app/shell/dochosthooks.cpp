// The program's side of the image documents' dialogs and text tools: the open dialog of
// Paste from File and Import from File, the selection file picker, and the Text window that
// the text tools open, re-target and close.
#include "dochosthooks.h"

#include <docclip.h>
#include <doctexttool.h>
#include <hostapi.h>
#include <selstore.h>
#include <textclick.h>
#include <textdlg.h>

#include <string>

#include "filedlgs.h"
#include "shell.h"

namespace {

BOOL DhTextOpen() { return OpenTextWindow() != nullptr; }
HWND DhTextWindow() {
  CTextDlg *t = OpenTextWindow();
  return t ? t->m_hWnd : nullptr;
}
void DhTextAttach(CLvex40Doc *doc, CLayer *layer) {
  if (CTextDlg *t = OpenTextWindow()) t->AttachDocument(doc, layer);
}
CLvex40Doc *DhTextDocument() {
  CTextDlg *t = OpenTextWindow();
  return t ? t->m_doc : nullptr;
}
void DhTextDestroy() {
  if (CTextDlg *t = OpenTextWindow()) {
    t->AttachDocument(nullptr, nullptr);  // its layer finished first
    t->DestroyWindow();
  }
}

}  // namespace

void InstallTextToolHooks() {
  TextWindowOps ops;
  ops.isOpen = DhTextOpen;
  ops.window = DhTextWindow;
  ops.open = OpenTextDialogOn;
  ops.attach = DhTextAttach;
  ops.destroy = DhTextDestroy;
  ops.document = DhTextDocument;
  SetTextWindowOps(&ops);
  SetTextDialogOpener(&OpenTextDialogOn);
  InstallTextClickHook();
}

CShellDocHostHooks::CShellDocHostHooks() { InstallTextToolHooks(); }

BOOL CShellDocHostHooks::OpenImageDialog(CString &path) {
  CMyOpenFileDlg dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, nullptr,
                     CWnd::FromHandle(MainWindow()));
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return !path.IsEmpty();
}

BOOL CShellDocHostHooks::SaveDialog(CString &name, const CString &filter, const char *title, DWORD flags) {
  HWND owner = GetActiveImageTopWnd();
  if (!owner) owner = MainWindow();
  CMySaveFileDlg dlg(FALSE, nullptr, name, flags | OFN_HIDEREADONLY, filter, owner ? CWnd::FromHandle(owner) : nullptr);
  if (title && *title) dlg.m_ofn.lpstrTitle = title;
  if (dlg.DoModal() != IDOK) return FALSE;
  CString path = dlg.GetPathName();
  if (path.IsEmpty()) return FALSE;
  name = path;
  return TRUE;
}

std::string SelectionFolder() {
  char module[MAX_PATH] = "";
  DWORD n = ::GetModuleFileNameA(nullptr, module, sizeof module);
  std::string dir(module, n < sizeof module ? n : 0);
  size_t slash = dir.find_last_of("/\\");
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  dir += "/Selections";
  ::CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Selection files are picked by name in the "Selections" folder beside the program with the
// program's Gadget dialog: "Save Selection" names a file to write (an existing one is replaced
// only when the user agrees), "Load Selection" needs a listed name.
int CShellDocHostHooks::SelectionFileDialog(CString &path, BOOL save) {
  CString caption, folder;
  caption.LoadString(save ? 10420 : 10421);
  folder.LoadString(126);
  HWND owner = GetActiveImageTopWnd();
  if (!owner) owner = MainWindow();
  char file[MAX_PATH] = "";
  if (LVOpenGadgetDialog(GlobalSite(), owner, caption, save ? 0 : 1, folder, "frg", file, sizeof file, 0) != 1 ||
      !file[0])
    return IDCANCEL;
  path = file;
  return IDOK;
}
