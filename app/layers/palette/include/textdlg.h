// The Text window (CTextDlg): the modeless editor of a text layer's characters and formats.
// Every change goes into the layer at once, which renders itself again; the first change of
// an attachment records the document's "Move text" step.
#pragma once

#include "layerpalette.h"

#include <textlayer.h>

enum : UINT { IDD_TEXT_DIALOG = 288, ID_TD_MOVE_TOOL = 32826 };

// The rich edit's character height in twips for a size in points, and back.
inline int TextTwipsOfSize(int size) { return (size * 165 + 4) / 8; }
inline int TextSizeOfTwips(int twips) { return (twips * 8 + 82) / 165; }
// A typed size: 0 or less gives 1, above 1000 gives 1000, a text that is not exactly its
// decimal form gives the current size.
int TypedTextSize(const char *text, int current);

// The "TEXTDLG" settings, held to their ranges when read.
struct TextDlgSettings {
  int x = 200, y = 200;
  CString font, type;
  int size = -1;
  int leading = 0, track = 0, orient = 0, vertical = 0, align = 0, antialias = 1, strike = 0, under = 0;
  void Read();
  void Write() const;
};

class CTextDlg : public CToolTipSuppDlg {
 public:
  CTextDlg(int *openFlag, CWnd *owner);
  ~CTextDlg() override;
  // Makes the window (template 288) and shows it.
  BOOL CreateTextDialog();
  void AttachDocument(CLvex40Doc *doc, CLayer *layer);
  CLayer *GetTextLayer();  // with a reference added, or null

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The window's keys (Return, Escape, Tab, mnemonics) go through the dialog manager before
  // the main window's accelerators see them.
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void GetToolTipText(UINT id, CString &text) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // The text colour (0x5B8, 0x5BC) and the colour shown (grey documents: the mean).
  void SetTextColour(COLORREF colour);
  COLORREF ShownColour() const { return m_shown; }
  void ApplySizeText();
  // The colour box: the host's selection colour window shown for this window.
  void ShowColourWindow();

  CLvex40Doc *m_doc = nullptr;
  CLayerText *m_layer = nullptr;
  COLORREF m_colour = 0, m_shown = 0;
  BOOL m_recorded = FALSE;
  int m_recordedCount = -1;  // the document's undo count right after the step was recorded
  BOOL m_newLayer = FALSE;
  BOOL m_sentMove = FALSE;
  BOOL m_colourWindow = FALSE;  // the host's selection colour window is bound to this window
  HWND m_colourWnd = nullptr;   // that window, as the host answered it
  BOOL m_opening = TRUE;
  int m_committing = 0;  // the document commits the layer: re-targeting is not followed
  int *m_openFlag = nullptr;
  CWnd *m_owner = nullptr;
  TextDlgSettings m_settings;
  BOOL m_deleteOnDestroy = FALSE;  // made with new: deleted with its window
  HFONT m_baseFont = nullptr;      // the two editors' 10-point Arial

 private:
  void EnableEditing(BOOL on);
  // Hands the bound layer to its document (a text selection becomes the selection) and lets it go.
  void CommitLayer();
  void ReadControls(int *vertical, int *alignment, int *leading, int *orientation, int *tracking, int *antialias);
  void WriteAttributes();
  void MarkEdit();
  void StoreText();
  void ApplyFormat(DWORD mask);
  void FollowSelection();
  void Rerender();
  void FinishLayer();
  int SelectionSize();
};

// The one Text window of the process: made over the main frame when none is open, then bound
// to the document's text layer (the document's text tools open it through this).
void OpenTextDialogOn(CLvex40Doc *doc, CLayer *layer);
// The open Text window, or null.
CTextDlg *OpenTextWindow();
