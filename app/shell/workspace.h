// Workspaces in and out of the program (the file layout: workspacefile.h).
#pragma once

#include <windows.h>
#include <win/afxwin.h>

#include "workspacefile.h"

namespace workspace {

// Writes the file anew; false, with the host error 21 and the path, when it cannot be made.
bool WriteFile(const std::string &path, const std::vector<ToolWindow> &tools, const std::vector<Image> &images);
// The folder of a path with its closing separator ("FILES"/"DEFAULWORKSPACEDIR").
std::string FolderOf(const std::string &path);
// The image's state from its windows (at most 50); the view whose window is activeView is
// marked active. The selection is not stored here (see SaveSelection).
Image CollectImageState(void *doc, HWND activeView);
// The document's selection stored as a new selection file of "Selections": its name without
// ".frg", empty when there is none or it could not be written.
std::string SaveSelection(void *doc);
// Opens one recorded image with its windows, layer and selection; null when the file cannot be
// opened. The first view marked active and its show command come back when asked for.
void *RestoreImage(const Image &im, HWND *activeView = nullptr, int *activeShow = nullptr);
// The open tool windows, top-level windows in order, each pane's tool once.
std::vector<ToolWindow> CollectToolWindows();
// Each listed tool made again, its window moved (and minimised) as recorded.
void RestoreToolWindows(const std::vector<ToolWindow> &tools);

}  // namespace workspace

// The Gadget dialog over "Workspaces" for opening or saving: the buffer (260 characters) holds
// the proposed name and comes back with the chosen path; true on OK.
bool WorkspaceFileDialog(char *buffer, bool open);
// Whether any tool window exists.
bool AnyPaneDialogOpen();

// The recent-workspace list: the framework's list under its own section, shown by file title.
class CRecentWSList : public CRecentFileList {
 public:
  CRecentWSList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength = 30)
      : CRecentFileList(start, section, entryFormat, size, maxDisplayLength) {}
  // The entry's file name without folder and extension, at most 255 characters.
  BOOL GetDisplayName(CString &name, int index, LPCSTR currentDir = nullptr, int currentDirLength = 0,
                      BOOL atLeastName = TRUE) const override;
  // The framework's list, except that the placeholder keeps its text and is greyed while the
  // list is empty.
  void UpdateMenu(CCmdUI *ui) override;
  CString m_originalText;
  bool m_textKept = false;
};
