// The window side of the painting tools: the presets of the option pages, the registered brush
// shapes and papers and their files, the option pages' common base, the brush settings
// archive ("lvex50.BRS") and the "Paint Attributes" window that owns all of them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <rastercore.h>
#include <win/afxwin.h>
#include <win/commctrl.h>

#include <uiframework.h>

#include "brush.h"

// The edge settings of a brush without stored ones: transparent, in pixels, level None.
// The window's texts (string resources, built in when the program has none).
const char *PaintUiText(UINT id);

inline constexpr BRUSHEDGE kDefaultBrushEdge = {0, 1, 0, {0, 5, 10, 20}, {0, 5, 20, 35}};

class CPaintAttributes;

// ---- presets --------------------------------------------------------------------------------

// A named preset of an option page; archived as its name and five 32-bit values.
class PREDEFITEM {
 public:
  virtual ~PREDEFITEM() = default;
  virtual void Serialize(CArchive &ar);

  CString name;
  int index = 0;  // position in the page's list; not archived
  int shape = 0, size = 12, paper = 0, opacity = 100, mode = 0;
};

// The paint-brush pages' preset: the brush's additional parameters and its edge follow.
class PB_PREDEFITEM : public PREDEFITEM {
 public:
  void Serialize(CArchive &ar) override;

  int hueVariation = 0, valueVariation = 0, saturationVariation = 0;
  int angle = 0, angleMode = 0, logic = 0;
  int edgeRandom = 0, edgeInPixels = 1, edgeLevel = 0;
  WORD edgePixels[4] = {0, 5, 10, 20};
  WORD edgePercents[4] = {0, 5, 20, 35};
};

// The shape, clone and eraser pages' preset: one more 32-bit value, archived but not used.
class RECT_PREDEFITEM : public PB_PREDEFITEM {
 public:
  void Serialize(CArchive &ar) override;
  int extra = 0;
};
class CLONE_PREDEFITEM : public RECT_PREDEFITEM {};
class ERASE_PREDEFITEM : public RECT_PREDEFITEM {};

// The stamp page's preset: gap, style, scale, one unused value and the stamp file.
class STAMP_PREDEFITEM : public PB_PREDEFITEM {
 public:
  void Serialize(CArchive &ar) override;
  int gap = 50, style = 1, scale = 100, reserved = 0;
  CString file;
};

// ---- registered shapes and papers ----------------------------------------------------------

struct FMItem {
  CString file;  // below the program folder: "brush\" prefix n ".bmp"
  CString name;
  HBITMAP thumbnail = nullptr;  // the picture-list strip, made when first shown
  int index = -1;               // the position in its manager
  ~FMItem();
};

class CFileManager : public CObject {
  DECLARE_DYNCREATE(CFileManager)
 public:
  CFileManager() = default;
  ~CFileManager() override;
  CFileManager(const CFileManager &) = delete;
  CFileManager &operator=(const CFileManager &) = delete;

  // Writes the work area (only read) as a new grey file and lists it; the position or -1.
  int Add(ZkWA2000::WA *wa, LPCSTR name, BOOL invert);
  // Removes the item (and, unless keepFile, deletes its file); 0 for a position outside.
  BOOL Remove(int position, BOOL keepFile = FALSE);
  FMItem *GetItem(int position) const;
  int GetCount() const { return int(m_items.size()); }
  void RemoveAll();
  // The count as 16 bits, then file and name of each item. Reading appends; a count that the
  // rest of the archive cannot hold is refused as a damaged archive.
  void Serialize(CArchive &ar) override;

  CString m_strPrefix = "br";
  std::vector<FMItem *> m_items;
};

// The program folder with its trailing "/" (tests may point it elsewhere; empty: the real one).
std::string PaintProgramDir();
void PaintSetProgramDir(LPCSTR folder);
// The brush archive path: the program path with its extension replaced by "BRS" (only a "."
// after the last "/" starts an extension, else ".BRS" is appended).
std::string BrushArchivePath(LPCSTR programPath);

ZkWA2000::WA *ReadImageFileToWA(LPCSTR path, BOOL showProgress);
ZkWA2000::WA *LoadImageFromProgramDir(LPCSTR relativePath);
BOOL WriteImageFile(ZkWA2000::WA *wa, LPCSTR path);
BOOL FileExistsInProgramDir(LPCSTR relativePath);
// The next free "brush\<prefix><n>.bmp": names compared without regard to case, and the file
// created exclusively so that two callers never get one name. FALSE when none can be made.
BOOL MakeNewBrushFileName(CString &fullPath, CString &relativePath, LPCSTR prefix);
ZkWA2000::WA *MakeGreyCopy(ZkWA2000::WA *wa, BOOL invert);
void InvertWA(ZkWA2000::WA *wa);
// The shape lists' pictures: a bitmap laid on the button face (combined by AND); a strip of
// four frames of width x height on the button face, the bitmap centred in each; a registered
// shape's thumbnail (size x size, the shape in an inner square of height - 12 pixels, 6 from
// the left and lower edges, on the button face; null unless the file is 8-bit grey).
HBITMAP MakeButtonFaceBitmap(HBITMAP bitmap);
HBITMAP MakeComboImageStrip(HBITMAP bitmap, int width, int height);
HBITMAP RenderShapeThumbnail(const FMItem *item, int size, int height, BOOL invert);
// The grey pixels of an image file below the program folder, top row first (the textures
// combo's loader); FALSE for a missing or unreadable file or one that is not 8-bit grey.
BOOL LoadGreyTextureFromProgramDir(LPCSTR file, int *width, int *height, std::vector<uint8_t> *grey);

// ---- the option pages -----------------------------------------------------------------------

// The six built-in tip shapes every shape list starts with.
struct TipShape {
  CString name;
  UINT bitmapId;
  HBITMAP image;
};
extern TipShape TipShapeTable[6];
void InitBrushShapeNames();

class CPropPageMy : public CDialog {
  DECLARE_DYNAMIC(CPropPageMy)
 public:
  CPropPageMy() = default;
  explicit CPropPageMy(UINT templateId);
  ~CPropPageMy() override;

  virtual void SetBrush(brush *b);
  virtual void GetFromBrush(brush *b);
  virtual void SetEdgeOptions(const BRUSHEDGE *edge);
  virtual void SetGrayMode(BOOL grey);
  virtual BOOL SetBarTips();
  virtual void AddPaper(FMItem *item);
  virtual void RemovePaper(FMItem *item);
  virtual void AddShape(FMItem *item);
  virtual void RemoveShape(FMItem *item);
  virtual BOOL HasShapeList();
  virtual BOOL IsCustomShapeSelected();
  virtual BOOL HasPresets() { return FALSE; }
  virtual BOOL CanRemovePreset() { return HasPresets() && !m_presets.empty(); }
  virtual BOOL CanLoadPreset() { return HasPresets() && !m_presets.empty(); }
  virtual BOOL HasPaperList();
  virtual BOOL IsPaperSelected();
  virtual BOOL HasMoreParameters() { return FALSE; }
  virtual void AddPreset(LPCSTR) {}
  virtual void RemovePreset(LPCSTR) {}
  virtual void LoadPreset() {}
  virtual void OnShapeDeleted(int, int) {}
  virtual void OnPaperDeleted(int, int) {}
  virtual PREDEFITEM *NewPresetItem() { return new PREDEFITEM; }
  virtual void SerializeExtra(CArchive &ar);
  virtual void GetTipText(UINT id, CString &text);

  FMItem *FindPaperItem(LPCSTR name);
  FMItem *FindShapeItem(LPCSTR name);
  BOOL GetSelectedPaperName(CString &out);
  BOOL GetSelectedShapeName(CString &out);
  BOOL GetSelectedPresetName(CString &out);
  CString MakePresetName(LPCSTR base, std::vector<CString> &names);
  // The page's block of the brush archive: 16-bit count, the presets, SerializeExtra.
  void SerializePresets(CArchive &ar);
  void UpdateAttribBar();
  void FreePresets();

  UINT m_templateId = 0;
  UINT m_nCommand = 0;  // the tool command the page belongs to
  int m_bReady = 0;
  brush *m_pBrush = nullptr;
  CPaintAttributes *m_pAttributes = nullptr;
  CPaintAttributes *m_pOwner = nullptr;  // the window object holding the page (set when added)
  std::vector<PREDEFITEM *> m_presets;
  int m_nMode = 0;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Control notifications of the derived pages (only while the window exists).
  virtual BOOL OnControl(UINT id, UINT code) { (void)id, (void)code; return FALSE; }

 protected:
  void FillPaperList();
  void FillShapeList();
};

// The paint brush's page and the base of every page of the paint-brush family.
class CPBrushPage : public CPropPageMy {
  DECLARE_DYNCREATE(CPBrushPage)
 public:
  CPBrushPage();
  explicit CPBrushPage(UINT templateId);

  void SetBrush(brush *b) override;
  void GetFromBrush(brush *b) override;
  void SetEdgeOptions(const BRUSHEDGE *edge) override;
  void SetGrayMode(BOOL grey) override;
  void AddShape(FMItem *item) override;
  void RemoveShape(FMItem *item) override;
  void AddPaper(FMItem *item) override;
  BOOL HasPresets() override { return TRUE; }
  BOOL HasMoreParameters() override { return TRUE; }
  void AddPreset(LPCSTR name) override;
  void RemovePreset(LPCSTR name) override;
  void LoadPreset() override;
  void OnShapeDeleted(int index, int count) override;
  void OnPaperDeleted(int index, int replacement) override;
  PREDEFITEM *NewPresetItem() override { return new PB_PREDEFITEM; }
  void SerializeExtra(CArchive &ar) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;

  // The standard widths of list 112 and the index of a width among them (-1: none).
  static const int kStdWidths[6];
  static const char *const kStdWidthImages[6];  // list 112's pictures of them
  static int StdWidthIndex(int width);

  int m_nShape = 0, m_nPaper = 0, m_nSize = 12, m_nPreset = 0, m_nOpacity = 100;
  int m_params[6] = {};  // hue, value, saturation variation, angle, angle mode, logic
  CString m_strMode = "Normal";
  int m_bCustomSize = 0, m_nCustomSize = 12, m_nStdSize = 0;
  BRUSHEDGE m_edge = kDefaultBrushEdge;

 protected:
  void ClampMembers();
  void UpdateWidthRadios();
  void ControlsToMembers();
  void MembersToControls();
  void SelectModeByName();
  void HandSizeToBrush();
  void ShowShapeName();
};

class CLinePage : public CPBrushPage {
  DECLARE_DYNCREATE(CLinePage)
 public:
  CLinePage();
};
class CCurvePage : public CPBrushPage {
  DECLARE_DYNCREATE(CCurvePage)
 public:
  CCurvePage();
};
class CAirPage : public CPBrushPage {
  DECLARE_DYNCREATE(CAirPage)
 public:
  CAirPage();
  void SetBrush(brush *b) override;
  BOOL HasMoreParameters() override { return FALSE; }
  BOOL OnControl(UINT id, UINT code) override;
};
class CEraserPage : public CPBrushPage {
  DECLARE_DYNCREATE(CEraserPage)
 public:
  CEraserPage();
  explicit CEraserPage(UINT templateId);
  void SetBrush(brush *b) override;
  BOOL HasPaperList() override { return FALSE; }
  BOOL IsPaperSelected() override { return FALSE; }
  BOOL HasMoreParameters() override { return FALSE; }
  PREDEFITEM *NewPresetItem() override { return new ERASE_PREDEFITEM; }
  void SerializeExtra(CArchive &ar) override;
  void GetTipText(UINT id, CString &text) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;
  int action = 0;  // the eraser's action; the clone page's style
};
class CClonePage : public CEraserPage {
  DECLARE_DYNCREATE(CClonePage)
 public:
  CClonePage();
  void SetBrush(brush *b) override;
  BOOL HasPaperList() override { return CPropPageMy::HasPaperList(); }
  BOOL IsPaperSelected() override { return CPropPageMy::IsPaperSelected(); }
  BOOL HasMoreParameters() override { return TRUE; }
  PREDEFITEM *NewPresetItem() override { return new CLONE_PREDEFITEM; }
  void GetTipText(UINT id, CString &text) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;
};
class CRectPage : public CPBrushPage {
  DECLARE_DYNCREATE(CRectPage)
 public:
  CRectPage();
  explicit CRectPage(UINT templateId, UINT command);
  void SetBrush(brush *b) override;
  BOOL CanRemovePreset() override { return FALSE; }
  BOOL CanLoadPreset() override { return FALSE; }
  PREDEFITEM *NewPresetItem() override { return new RECT_PREDEFITEM; }
  void SerializeExtra(CArchive &ar) override;
  void GetTipText(UINT id, CString &text) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;
  int m_nStyle = 0;
};
class CEllipsePage : public CRectPage {
  DECLARE_DYNCREATE(CEllipsePage)
 public:
  CEllipsePage();
};
class CPolygonPage : public CRectPage {
  DECLARE_DYNCREATE(CPolygonPage)
 public:
  CPolygonPage();
};
// The stamp page: the stamps of a layered file in the "brush" folder as a picture list of
// thumbnails with the layers' names, their size (standard 100 % or a custom scale, the choice
// kept in the base's custom-width flag), the order style and the gap between prints.
class CStampPage : public CPBrushPage {
  DECLARE_DYNCREATE(CStampPage)
 public:
  CStampPage();
  ~CStampPage() override;
  void SetBrush(brush *b) override;
  void GetFromBrush(brush *b) override;
  BOOL SetBarTips() override;
  BOOL HasShapeList() override { return TRUE; }
  BOOL IsCustomShapeSelected() override { return FALSE; }
  BOOL HasMoreParameters() override { return FALSE; }
  PREDEFITEM *NewPresetItem() override { return new STAMP_PREDEFITEM; }
  void SerializeExtra(CArchive &ar) override;
  void GetTipText(UINT id, CString &text) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;
  // The base's preset without its width: the size choice and the scale stay the page's.
  void LoadPreset() override;
  // The page's stamp file ("brush\NAME.EXT" of the path): the list 1348 refilled with a
  // thumbnail and the name of each layer of the file (read from the "brush" folder beside the
  // program), the stamp at `index` selected (-1: the file's active layer), and the attached
  // stamp brush told. A file that cannot be read leaves the list empty and the brush untold.
  void LoadStampFile(LPCSTR path, int index, BOOL reading);
  // The scale the brush prints at: 100 while "Standard" is on.
  int BrushScale() const { return m_bCustomSize ? scale : 100; }
  int gap = 50, style = 1, scale = 100, selectedStamp = -1;
  CString stampFile;
  std::vector<HBITMAP> thumbnails;  // one four-frame strip per entry of 1348, owned

 private:
  void FreeThumbnails();
  void HandStampSettings(brush *b);
};
class CWaterPage : public CPropPageMy {
  DECLARE_DYNCREATE(CWaterPage)
 public:
  CWaterPage();
  void SetBrush(brush *b) override;
  void SerializeExtra(CArchive &ar) override;
  void GetTipText(UINT id, CString &text) override;
  BOOL OnInitDialog() override;
  BOOL OnControl(UINT id, UINT code) override;
  int width = 20, strength = 7, mode = 0, isCustom = 0, standardIndex = 0, customWidth = 12;

 private:
  void UpdateWidthControls();  // the radios, and which of the list and the edit is enabled
  void WidthToBrush();
};

// ---- the "Paint Attributes" window ----------------------------------------------------------

enum { PAINT_PAGE_COUNT = 11 };

class CPaintAttributes : public CDialog {
  DECLARE_DYNAMIC(CPaintAttributes)
 public:
  explicit CPaintAttributes(CWnd *parent = nullptr);
  ~CPaintAttributes() override;

  // The brush archive. Reading empties the lists and presets first, stops at the end of the
  // file, and on a damaged file keeps what was read before the damage and answers FALSE
  // (error text in `error`). Writing replaces the old file only when the new one is whole
  // (LvReplaceFile: a read-only archive is refused, its mode kept);
  // FALSE with the reason's string id (10095..10097) in `reason`.
  BOOL ReadArchive(CString *error = nullptr);
  BOOL WriteArchive(UINT *reason = nullptr);
  // Both on an archive (the lists, then the eleven page blocks).
  void SerializeAll(CArchive &ar);
  void DropMissingShapes();
  void DropMissingPapers();
  void MergeDuplicatePapers();

  CPropPageMy *GetActivePage();
  int GetPageIndex(const CPropPageMy *page) const;
  void GetShapeNames(std::vector<CString> &names);
  BOOL AddShape(ZkWA2000::WA *wa, LPCSTR name, BOOL invert);
  BOOL AddPaper(ZkWA2000::WA *wa, LPCSTR name, BOOL invert);
  void DeleteShape(LPCSTR name);
  void DeletePaper(LPCSTR name);
  void AddPreset(LPCSTR name);
  void DeletePreset(LPCSTR name);
  void MakeUniqueComboName(CString &out, CFileManager &manager, CPropPageMy *page, UINT comboId, UINT baseStringId);
  void UpdateAttribBar(CPropPageMy *page);
  void SetBarTip(int index, UINT stringId);

  // The window (template 268) and the current tool.
  BOOL Make(CWnd *parent);
  void SetBrush(brush *b);
  void SetGrayModeAll(BOOL grey);
  void SaveShowState();
  // The main frame's showing: Toggle hides a shown window and shows a hidden one (32834),
  // ShowIfHidden shows it unless visible (a painting tool chosen); both then record the state.
  // ShowAfterFlag shows it without activation when its recorded state says shown, else hides it.
  void Toggle();
  void ShowIfHidden();
  void ShowAfterFlag();
  void ShowPageForBrush(brush *b);
  BOOL IsPageForBrush(CPropPageMy *page, brush *b);
  CPropPageMy *PageForBrush(brush *b);
  void SelectPage(CPropPageMy *page);
  void ShowPage(CPropPageMy *page, BOOL activate);
  void UpdateCaption();
  // The tip of a tab: the text after the newline of its tool's command string.
  std::string TabTip(int index);
  void InstallHook();
  void RemoveHook();
  void LayoutWindow();
  void OnDestroyWindow();
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CFileManager m_shapes, m_papers;
  CEraserPage m_eraserPage;
  CPBrushPage m_brushPage;
  CClonePage m_clonePage;
  CWaterPage m_waterPage;
  CAirPage m_airPage;
  CLinePage m_linePage;
  CCurvePage m_curvePage;
  CRectPage m_rectPage;
  CEllipsePage m_ellipsePage;
  CPolygonPage m_polygonPage;
  CStampPage m_stampPage;
  CPropPageMy *m_pages[PAINT_PAGE_COUNT] = {};
  int m_activePage = -1;  // the selected tab (the window's own until it has a tab control)
  brush *m_pBrush = nullptr;
  std::string m_strArchivePath;
  int m_bShow = 1, m_bMinimized = 0, m_bRecreating = 0;
  int m_bBarReady = 0, m_bReady = 0;
  UINT m_barTips[8] = {10084, 10085, 10086, 10087, 10088, 10089, 10090, 10091};
  BOOL m_barEnabled[8] = {};
  // "Additional paint parameters" (the attribute bar's first button).
  brush *CreateTempBrush(CPropPageMy *page);
  void ShowMoreParameters(CPropPageMy *page);
  void RefreshMoreParameters(CPropPageMy *page);
  void HideMoreParameters();
  void OnMoreParametersButton();
  // The views' and the document's calls: grey mode for an 8-bit grey image or a layer mask
  // being edited, the brush's feedback drawn over a view.
  void UpdateForView(CLvex40View *view);
  void UpdateGrayMode(CLvex40View *view, BOOL maskMode);
  void DrawBrushFeedback(CLvex40View *view, HDC dc);
  class CPaintMoreFrame *m_pMoreFrame = nullptr;
  CAttribBar m_bar;
  HIMAGELIST m_tabImages = nullptr;
  HACCEL m_accel = nullptr;
  void *m_hHook = nullptr;
  int m_bPreviewSuspended = 0;
};

// The frame of "Additional paint parameters": a pop-up over the attributes window holding the
// brush property sheet; it deletes a brush it owns when it gets another.
class CPBrushPropertySheet;
class CPaintMoreFrame : public CWnd {
 public:
  ~CPaintMoreFrame() override;
  BOOL Make(CWnd *owner);
  void SetBrush(brush *b, BOOL owned, CPBrushPage *page);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  CPBrushPropertySheet *m_sheet = nullptr;
  brush *m_brush = nullptr;
  BOOL m_owned = FALSE;
  CPBrushPage *m_page = nullptr;
  CPaintAttributes *m_owner = nullptr;
  void (*m_onHidden)(CPaintAttributes *) = nullptr;
};

struct LVSITE;
// The host site whose hooks the window installs (the program sets it at start).
void PaintAttributesSetSite(LVSITE *site);
void PaintAttributesForget(CPaintAttributes *w);
// The settings file the window reads and writes (tests); null: the program's own.
void PaintAttributesSetSettingsFile(LPCSTR path);
// The command of the current painting tool (0: none), for the pen's eraser end.
int PaintCurrentToolCommand();

// Reads a brush archive held in memory into a fresh window object (the fuzz target's entry).
BOOL ReadBrushArchiveBytes(const BYTE *data, size_t size);
