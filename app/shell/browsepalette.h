// The browse palette: a floating window beside the open dialog showing a thumbnail of every
// image file of the dialog's current folder, cached across palettes and runs in "LVBRWS.TMP".
// A click writes the file's name into the dialog's file-name box, a double click accepts it.
#pragma once

#include <windows.h>
#include <win/afxext.h>
#include <win/afxwin.h>

#include <string>
#include <vector>

#include "browsecache.h"

class CBrowsePalette : public CMiniFrameWnd {
  DECLARE_DYNCREATE(CBrowsePalette)
 public:
  CBrowsePalette();  // the cache loaded, the settings read
  ~CBrowsePalette() override;
  using CMiniFrameWnd::Create;
  // The saved rectangle in place of the given one when it is not empty and its top-left
  // point lies on the desktop.
  BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent = nullptr, UINT id = 0);
  void FillFromFolder();
  void RefreshIfChanged();
  void SelectFromFileNameBox();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;  // the palette goes with its window

  // The dialog's folder (no trailing separator) and its shown files, in the list's order.
  std::string DialogFolder();
  std::vector<std::string> DialogFiles(bool pump);
  void Paint(HDC dc, const RECT &client);
  void SetScroll(int position);
  int ScrollMax() const { return m_scrollMax; }
  int ScrollPos() const { return m_scroll; }

  // links set by the open dialog
  HWND m_button = nullptr, m_dialog = nullptr, m_hook = nullptr;
  int *m_openFlag = nullptr;

  std::vector<std::string> m_files;
  browse::Cache m_cache;
  std::string m_cachePath;
  RECT m_saved = {};
  int m_saveOnExit = 1;
  int m_changed = 0;
  BYTE m_busy = 0, m_closing = 0;

 private:
  void Click(int x, int y);
  void ContextMenu(int x, int y);
  void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
  void OnRefreshAll();
  void OnSaveOnExit();
  void OnUpdateSaveOnExit(CCmdUI *ui);
  void OnDeleteFile();
  void SaveAndFree();
  void RecomputeScroll();
  int m_scroll = 0, m_scrollMax = 0;
  DECLARE_MESSAGE_MAP()
};
