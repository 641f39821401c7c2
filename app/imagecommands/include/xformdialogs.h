// The transform dialogs of the image commands: "Rotate" (an angle with a direction and the
// angle dial).
#pragma once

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
