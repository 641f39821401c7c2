// "Frame": a frame type, style, shape and size, a mat size, style and colour and the light,
// shown applied to a small copy of the picture; kept in the settings section "Frame".
#pragma once

#include <vector>

#include "picfactory.h"
#include "uiframework.h"

struct LVSITE;

class CFrameDlg : public CHelpSuppDlg {
 public:
  // picture: a packed bitmap (40-byte header, a 1024-byte palette at 8 bits, then the rows) of
  // 24 or 8 bits a pixel, read and not freed. site: the host's Select Color window (or none).
  // programFolder: where the frame folders lie (none: beside the program).
  CFrameDlg(const BITMAPINFOHEADER *picture, COLORREF matColor, CWnd *parent, LVSITE *site = nullptr,
            const char *programFolder = nullptr);
  ~CFrameDlg() override;

  // What the command reads after OK.
  int GetFrameWidth() const;
  int GetMatWidth() const;
  CString GetFrameStyleName() const { return m_styleName; }
  CString GetMatName() const { return m_matName; }
  int GetFrameShape() const { return m_frameShape; }
  int GetLight() const { return m_light; }
  COLORREF GetMatColor() const { return m_matColor; }

  int GetPreviewFrameWidth() const;
  int GetPreviewMatWidth() const;
  void BuildPreviewImage();
  void RefreshPreview();
  // The bordered preview (bits per pixel, width, height, rows bottom-up) as last composed.
  const std::vector<BYTE> &Bordered() const { return m_bordered; }
  const BITMAPINFOHEADER *PreviewHeader() const {
    return reinterpret_cast<const BITMAPINFOHEADER *>(m_previewInfo.data());
  }
  const CPicFactory &Factory() const { return m_factory; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  CBallButton m_ball;
  // indices, -1 for none
  int m_frameShape = 0, m_frameSize = 0, m_frameStyle = 0, m_frameType = 0, m_matSize = 0, m_matStyle = 0,
      m_light = 0;
  CString m_typeName, m_styleName, m_matName;

 private:
  void FillFrameCombos();
  void FillStyleCombo();
  void FillMatCombo();
  void LoadSettings();
  void SaveSettings();
  void SyncLightBall();
  void ShowTab(int tab);
  void EnableOk();
  void OnTypeChanged();
  void OnMatSizeChanged();
  void PaintPreview(HDC dc);
  RECT PreviewArea() const;
  void CloseSelColor();

  CPicFactory m_factory;
  int m_margin = 0;
  const BITMAPINFOHEADER *m_picture = nullptr;
  std::vector<BYTE> m_previewInfo;  // header and room for a 256-entry palette
  std::vector<BYTE> m_scaled;       // the picture fitted into the preview
  std::vector<BYTE> m_bordered;     // the scaled picture with frame and mat around it
  COLORREF m_matColor = RGB(255, 255, 255);
  bool m_initialised = false;
  int m_previewMat = 0, m_previewFrame = 0;
  int m_scaledW = 0, m_scaledH = 0, m_borderedW = 0, m_borderedH = 0;
  LVSITE *m_site = nullptr;
  HWND m_selColor = nullptr;  // the Select Color window while this dialog holds it
};
