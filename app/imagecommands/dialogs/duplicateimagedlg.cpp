// "Duplicate Image": the proposed title of the copy ("<name> copy", "<name> copy 2", ...) and
// whether the layers are merged.
#include <cctype>
#include <cstring>
#include <string>

#include <layermgr.h>
#include <lvex40doc.h>

#include "imagedialogs.h"

// Asks for the title of an image's copy and whether its layers are merged. On opening, the dialog
// collects the titles of the open documents, derives a free title from the source name and reads
// the stored merge choice; on OK the controls go back to the members and the choice is stored. The
// document and source name must be set before the dialog opens, since the proposal is made during
// initialisation.
void LvImageCommandResources();

namespace {
enum { kDiName = 1093, kDiMerged = 1094, kDiSource = 1092 };

// The titles of the application's open documents.
std::vector<std::string> DiOpenTitles() {
  std::vector<std::string> out;
  CWinApp *app = AfxGetApp();
  if (!app || !app->m_pDocManager) return out;
  POSITION tp = app->m_pDocManager->GetFirstDocTemplatePosition();
  while (tp) {
    CDocTemplate *t = app->m_pDocManager->GetNextDocTemplate(tp);
    if (!t) continue;
    POSITION dp = t->GetFirstDocPosition();
    while (dp)
      if (CDocument *d = t->GetNextDoc(dp)) out.push_back(std::string(LPCSTR(d->GetTitle())));
  }
  return out;
}
}  // namespace

CDuplicateImageDlg::CDuplicateImageDlg() : CMyModalDlg(360) { LvImageCommandResources(); }

// Gives the index where a trailing suffix starts, with or without a number after it, or -1. In
// "Photo copy 12" the digits are walked back to index 11, the space before them moves the tail to
// 10, and 10 - 5 gives 5. "Photo copy2" gives -1, as no space precedes its digits.
int CDuplicateImageDlg::FindCopySuffix(const char *name, const char *suffix) {
  int n = int(std::strlen(name)), s = int(std::strlen(suffix));
  if (n < s) return -1;
  int i = n;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i <= 0 || i < s) return -1;
  int tail = n;
  if (i < n && name[i - 1] == ' ') tail = i - 1;
  int start = tail - s;
  if (start < 0 || std::strncmp(name + start, suffix, size_t(s)) != 0) return -1;
  return start;
}

CString CDuplicateImageDlg::ProposeCopyName(const char *sourceName, const std::vector<std::string> &titles) {
  std::string base = sourceName ? sourceName : "";
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  if (base.size() > 259) base.resize(259);
  int at = FindCopySuffix(base.c_str(), " copy");
  // A source that is itself a copy loses its suffix, so with "Photo copy" open its own copy
  // becomes "Photo copy 1", not "Photo copy copy". Index 0 is refused because it would leave an
  // empty base.
  if (at > 0) base.resize(size_t(at));
  auto taken = [&](const std::string &t) {
    for (const std::string &x : titles)
      if (x == t) return true;
    return false;
  };
  std::string name = base + " copy";
  for (int k = 1; taken(name) && k < 2147483647; ++k) name = base + " copy " + std::to_string(k);
  return name.c_str();
}

void CDuplicateImageDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, kDiName, m_name);
  DDX_Check(dx, kDiMerged, m_merged);
}

BOOL CDuplicateImageDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  if (CWinApp *app = AfxGetApp()) m_merged = int(app->GetProfileInt("duplicate_image", "merge", m_merged)) ? 1 : 0;
  if (!m_doc) return TRUE;
  SetDlgItemText(kDiSource, m_sourceName);
  m_name = ProposeCopyName(m_sourceName, DiOpenTitles());
  bool layered = m_doc->Layers() && m_doc->Layers()->GetLayerCount() > 1;
  ::EnableWindow(::GetDlgItem(m_hWnd, kDiMerged), layered);
  // A single layer has nothing to merge. OnOK stores the choice only while the box is enabled, so
  // this forced 0 does not replace the stored one.
  if (!layered) m_merged = 0;
  UpdateData(FALSE);
  m_ready = 1;
  return TRUE;
}

void CDuplicateImageDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kDiMerged)))
    if (CWinApp *app = AfxGetApp()) app->WriteProfileInt("duplicate_image", "merge", m_merged);
  CMyModalDlg::OnOK();
}
