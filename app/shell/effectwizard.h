// The effect wizard: a modeless five-page wizard that applies one of 35 prepared effects (a
// registered tool module by its id name with one of its prepared parameter sets) to the active
// image, on the whole image or a square rectangle or ellipse selection, with a preview.
//
// The wizard reaches its document through CWizardDocument; the tool runner is the script
// library's ExecuteToolOnImage, which the program sets with wizard::SetToolRunner at start-up
// (scriptwiring.cpp; without it the wizard's preview and Apply do nothing).
#pragma once

#include <fraglib.h>
#include <lvrect.h>
#include <rastercore.h>
#include <windows.h>
#include <win/afxdlgs.h>
#include <win/afxwin.h>

#include <string>
#include <vector>

// What the wizard needs of an image document.
class CWizardDocument {
 public:
  virtual ~CWizardDocument() = default;
  virtual BOOL IsFlat() = 0;  // a single plain layer
  virtual void FlattenImage() = 0;
  virtual SIZE GetImageSize() = 0;
  virtual ZkWA2000::WA *GetActiveLayerImage() = 0;  // no reference given; null without a layer
  virtual FRAGMENT *GetSelection() = 0;             // the document keeps it; null without one
  // Takes the fragment (null removes the selection); with undo set, one undo step.
  virtual void SetSelection(FRAGMENT *selection, int undo) = 0;
  // The whole image as it stands now becomes an undo step of that name.
  virtual void RecordUndoStep(const char *name) = 0;
  virtual void InvalidateImageRect() = 0;  // the whole image changed
  virtual void UpdateGSelection() {}       // the host's global selection follows
};

namespace wizard {

// One row of an effect table: the name's string id and "format#set#...#set$tool" (a row
// without parameter sets is "$tool").
struct Effect {
  UINT nameId;
  const char *name;  // the name's text (ids 82 and 88 are the tool menus' descriptions here)
  const char *text;
};
enum Kind { kFilter = 0, kTexture = 1, kRedraw = 2, kDeform = 3 };
const Effect *EffectTable(int kind, int *count);

struct ParsedEffect {
  std::string format;
  std::vector<std::string> sets;  // at most 10
  std::string tool;               // at most 127 characters
};
ParsedEffect ParseEffect(const char *text);

// The region square of the selection page: side min(W, H) * size / 100, centred at the
// positions' percentages of the image.
LVRECT SelectionSquare(int width, int height, int size, int x, int y);

// The preview's scale in 1/4096 units fitting a width x height picture into cw x ch, and the
// offsets centring it.
int FitScale(int width, int height, int cw, int ch);
POINT CenterOffset(int width, int height, int scale, int cw, int ch);

// The preview source: a copy of the whole layer image without a selection or with an inverted
// one, else the selection's bounding rectangle clipped to the image as a 24-bit work area. One
// reference for the caller; null without an image.
ZkWA2000::WA *PreviewSource(ZkWA2000::WA *layer, FRAGMENT *selection);

// ExecuteToolOnImage: tool id name, work area, parameter text, format, the address of the
// fragment, edge smoothing, extra. Non-zero on success.
typedef int (*ToolRunner)(const char *idName, ZkWA2000::WA *wa, const char *params, const char *format,
                          FRAGMENT **fragment, int edge, void *extra);
void SetToolRunner(ToolRunner runner);  // null: none; the wizard then runs and applies nothing
ToolRunner GetToolRunner();

// The process-wide kind chosen on the effect-kind page.
extern int g_kind;

// The name of the undo step "&Apply" records.
inline constexpr const char *kApplyStepName = "Effect Wizard";
}  // namespace wizard

class CHWizPreview : public CButton {
 public:
  void SetWA(ZkWA2000::WA *wa) { m_wa = wa; }
  ZkWA2000::WA *GetWA() const { return m_wa; }
  void FitImage();
  void CenterImage();
  void DrawItem(LPDRAWITEMSTRUCT item);
  int m_scale = 4096;
  int m_xOff = 0, m_yOff = 0;

 private:
  ZkWA2000::WA *m_wa = nullptr;  // not owned
};

class CHelpWizardPage1 : public CPropertyPage {
 public:
  CHelpWizardPage1() : CPropertyPage(137) {}
  BOOL OnSetActive() override;
  CWizardDocument *m_doc = nullptr;
};

class CHelpWizardPage2 : public CPropertyPage {
 public:
  CHelpWizardPage2() : CPropertyPage(138) {}
  void SetDocument(CWizardDocument *doc);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  CWizardDocument *m_doc = nullptr;
  int m_choice = -1;

 private:
  LRESULT Leave();
  void ShowChoice();
  void ShowDocument();  // the choice and "Edit active image" set from the bound document
};

class CHelpWizardPage3 : public CPropertyPage {
 public:
  CHelpWizardPage3() : CPropertyPage(139) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CWizardDocument *m_doc = nullptr;
  int m_mode = 0;
  int m_size = 50, m_x = 50, m_y = 50;

 private:
  void ReadControls();
  void ShowSizeControls(BOOL show);
  void SetSquare();  // a rectangle or ellipse fragment of the square as the selection
};

class CHelpWizardPage4 : public CPropertyPage {
 public:
  CHelpWizardPage4() : CPropertyPage(140) {}
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  CWizardDocument *m_doc = nullptr;
  int m_kind = 0;
};

class CHelpWizardPage5 : public CPropertyPage {
 public:
  CHelpWizardPage5() : CPropertyPage(142) {}
  ~CHelpWizardPage5() override;
  void SetDocument(CWizardDocument *doc);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SelectEffect();  // the combo box's selection: the row parsed, the preview computed
  void ComputePreview();
  void ShowPreview();  // computed again for the bound document, fitted and centred as on activation
  void Apply();
  CWizardDocument *m_doc = nullptr;
  CHWizPreview m_preview;
  int m_index = -1;
  const wizard::Effect *m_table = nullptr;
  int m_tableCount = 0;
  wizard::ParsedEffect m_effect;
  int m_set = 0;
  ZkWA2000::WA *m_source = nullptr, *m_result = nullptr;  // owned

 private:
  void MakeSource(CWizardDocument *doc);  // binds the document and makes its preview source again
};

class CHelpWizardSheet : public CPropertySheet {
 public:
  CHelpWizardSheet();
  void SetDocument(CWizardDocument *doc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  CHelpWizardPage1 m_page1;
  CHelpWizardPage2 m_page2;
  CHelpWizardPage3 m_page3;
  CHelpWizardPage4 m_page4;
  CHelpWizardPage5 m_page5;
  CWizardDocument *m_doc = nullptr;
};

// The wizard's view of a program document: its image document (CLvex40Doc: the active layer,
// selection, undo steps). Null for none. One view per document, kept while the document lives.
CWizardDocument *WizardDocumentOf(void *doc);

// Command 425: the wizard, created modeless over the main window (or brought forward when it
// is open) and bound to the given document (null: none). The sheet or null.
CHelpWizardSheet *OpenEffectWizard(CWnd *mainWnd, CWizardDocument *doc);
// The open wizard or null; the main frame re-binds it on every image-view activation.
CHelpWizardSheet *EffectWizard();
