// The application's commands that reach the desktop's services: Color Management (33123, the
// colour-matching dialog over the application's settings, applied to the open documents, the
// control library and the host's colour window), Associated File Types (32974, the file
// types the desktop opens with the program) and Configure Converters (32973, the import
// library's converter set-up, after which the file types follow the formats read), and Page
// Setup (57606, the printing library's page set-up dialog).
#include <imgio.h>
#include <printkit.h>

#include "colormgmt.h"
#include "filetypes.h"
#include "shell.h"

namespace {
void DcApplyColorManagement(cms::ColorMatchSettings &) { App().ApplyColorManagement(); }
}  // namespace

void CLvex40App::OnColorManagement() {
  cms::SetApplyStep(DcApplyColorManagement);
  cms::RunColorMatchingDialog(GetActiveImageTopWnd(), &m_cms);
}

void CLvex40App::OnUpdateColorManagement(CCmdUI *ui) {
  BOOL enabled = cms::IsICMAvailable() ? TRUE : FALSE;
  if (enabled && m_transform) enabled = IsCommandAllowedInTransform(ui->m_nID);
  ui->Enable(enabled);
}

void CLvex40App::OnAssociatedFileTypes() {
  char locked[64] = "*.LVD", psd[32] = "*.PSD";
  LoadStringA(AfxGetResourceHandle(), 10210, locked, sizeof locked);
  LoadStringA(AfxGetResourceHandle(), 10114, psd, sizeof psd);
  const std::string text = std::string(locked) + "|" + psd;
  filetypes::RunFileTypesDialog(m_mainFrame ? m_mainFrame->m_hWnd : nullptr, text.c_str(), "");
  filetypes::SyncFileAssociations(filetypes::ProgramPath());
}

void CLvex40App::OnConfigureConverters() {
  ImExp_ConfigureConverters(m_mainFrame ? m_mainFrame->m_hWnd : nullptr);
  filetypes::SyncFileAssociations(filetypes::ProgramPath());
}

// File > Page Setup: the printing library's own dialog (set up first when no idle pass has yet)
void CLvex40App::OnPageSetup() {
  StartPrinting();
  pageSetup();
}
