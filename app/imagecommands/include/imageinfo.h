// "Image Info" of a layered file (".PSD", ".LVD"): file name, format, type, dimensions,
// compression, colours and resolution, read from the file's header and image resources.
#pragma once

#include <win/afxwin.h>

#include "layeredinfo.h"

class CImageInfo : public CDialog {
 public:
  CImageInfo(CWnd *parent, const char *path);

  BOOL OnInitDialog() override;

  // The header of the file; false when it or its image resources cannot be read.
  static bool ReadLayeredHeader(const char *path, int *pixelType, int *width, int *height, LAYEREDFILEINFO *info);
  // The texts the dialog shows, by field id (100 name, 101 format, 104 type, 103 dimensions,
  // 107 compression, 105 colours, 106 resolution); the fields after the format stay empty when
  // the header cannot be read.
  static void DescribeFile(const char *path, CString texts[7]);
  // One resolution value with its integer part and at most two decimals cut toward zero.
  static CString FormatResolution(double value);

  CString m_path;
};

// Shows the dialog over the owner (the open-file dialog's "Image Info" for layered files).
void ShowLayeredFileInfo(HWND owner, const char *path);
