// The transform dialogs of the image commands: "Rotate" (an angle with a direction and the
// angle dial).
#pragma once

#include "imagexform.h"
#include "uiframework.h"

class CRotateDlg : public CMyModalDlg {
 public:
  CRotateDlg();
  // Writes the angle as the edit field shows it: "12", "12.5", "12.05".
  void FormatAngle(float angle);
  // The angle of the edit field's text: digits and points, two decimals at most.
  float ReadAngleText();
  // Shows the angle on the dial in tenths of a degree, negative counterclockwise.
  void SendAngleToDial();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

  // Degrees; after OK signed, positive clockwise.
  float m_angle = 0;
  // 0 clockwise, 1 counterclockwise.
  int m_direction = 0;
  CString m_angleText;
  int m_ready = 0;

 private:
  bool m_refilling = false;
  void Refill();
};

// The text of an angle as the Rotate dialog writes it, and the angle of such a text.
CString FormatRotateAngle(float angle);
float ReadRotateAngle(LPCSTR text);

// "Numeric Transform": a move, a new size, skew angles and a rotation of an object, each part
// switched on by its check box, in pixels, inches, cm (at the display's resolution) or, for
// sizes, percent of the object. The entries are kept in the settings.
class CNumericTransform : public CMyModalDlg {
 public:
  CNumericTransform();
  ~CNumericTransform() override;

  double ToPixels(double value, int unit, int horizontal) const;
  double FromPixels(double pixels, int unit, int horizontal) const;
  POINT GetOffset(const RECT &rect) const;
  void GetSize(int *width, int *height) const;
  void GetSkewOffsets(int width, int height, XFORMQUAD *quad) const;
  double GetAngle(int radians) const;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

  int m_positionOn = 1, m_relative = 0;
  double m_x = 0, m_y = 0;
  int m_xUnit = 0, m_yUnit = 0;
  int m_scaleOn = 1, m_keepProportions = 0;
  double m_width = 0, m_height = 0;
  int m_widthUnit = 0, m_heightUnit = 0;
  int m_skewOn = 1;
  double m_horizontal = 0, m_vertical = 0;
  int m_rotateOn = 1;
  double m_angle = 0;
  DWORD m_displayDpi = 0;  // horizontal in the low word, vertical in the high word
  RECT m_object = {0, 0, 0, 0};
  int m_ready = 0;
  int m_widthLeads = 1;

 private:
  bool m_refilling = false;
  bool m_opened = false;
  void Refill();
  void EnableGroups();
  void Follow(bool widthLeads);
};

// "Image Size": the pixel size, print size and resolution in linked fields, and the
// resampling method (kept in the settings when picked).
class CImageSizeDlg : public CMyModalDlg {
 public:
  CImageSizeDlg();

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  int m_keep = 1, m_resample = 1;
  int m_pixelUnits = 0;  // 0 pixels, 1 percent
  int m_printUnits = 1;  // 0 cm, 1 inch, 2 percent
  // inputs
  DWORD m_imageBytes = 0;
  int m_curWidth = 0, m_curHeight = 0;
  int m_curResX = 96, m_curResY = 96;
  int m_bitsPerPixel = 24;
  // results
  int m_newWidth = 0, m_newHeight = 0;
  int m_newResX = 96, m_newResY = 96;
  int m_method = 1;

 private:
  int m_ready = 0;
  bool m_updating = false, m_validating = false, m_warned = false;
  int m_initResX = 96, m_initResY = 96;
  void ShowPixelField(bool width);
  void ShowPrintField(bool width);
  void ShowResolution(bool horizontal);
  void ShowAll();
  void ShowMemory();
  void ShowResampleState();
  void SetText(int id, const char *text);
  int ResolutionLimitFor(bool horizontal) const;
  int Follow(int value, bool widthLeads) const;
  void PixelChanged(int id);
  void ResolutionChanged(int id);
  // A print field without resampling: its range, and the resolution it gives (0 outside 1..30000).
  void PrintRange(bool width, bool ownSide, double *lo, double *hi) const;
  int PrintResolution(bool width, double v) const;
  void PrintChanged(int id);
  void Validate(int id);
  void Warn(const char *text, int id);
};

// "900 Kb", "2 Kb", "1,5 Mb": a byte count rounded to one decimal in its unit.
CString FormatImageByteSize(long long bytes);
// The largest resolution that keeps a side of s pixels at least 0.01 inch: 100 s, at most 30000.
int ImageResolutionLimit(int s);
