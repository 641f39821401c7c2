// The program's answers to the image documents' dialogs and text tools: the base of the
// shell's CDocHost (docopen.cpp derives its host from it).
#pragma once

#include <lvex40doc.h>

class CShellDocHostHooks : public CDocHost {
 public:
  CShellDocHostHooks();
  // The program's open dialog (its types, folder and browse palette), no default extension,
  // no name, the read-only box hidden.
  BOOL OpenImageDialog(CString &path) override;
  // The program's save dialog (the remembered folder, the type from the name, the name
  // following the type) over the document's filter, owned by the active image's top window;
  // the name goes in and the chosen path comes back in it.
  BOOL SaveDialog(CString &name, const CString &filter, const char *title, DWORD flags) override;
  // The selection files: the folder "Selections" beside the program, extension "frg".
  int SelectionFileDialog(CString &path, BOOL save) override;
  // The copy commands' clipboard through the document's server item (srvritem.cpp): every
  // format delayed, with the framework's embedding formats; a paletted copy's picture alone.
  BOOL PutDocumentOnClipboard(CLvex40Doc *doc, BOOL pictureOnly) override;
  // The embedded item the framework asks for.
  COleServerItem *MakeServerItem(CLvex40Doc *doc) override;
};

// The folder of selection files beside the program (made when missing).
std::string SelectionFolder();
// Makes the text tools use the program's Text window and the image views' click wait.
void InstallTextToolHooks();
