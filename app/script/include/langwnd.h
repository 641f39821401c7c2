// The script window ("Macros"): a pop-up owned by the main window with one multi-line edit
// holding the script text. The recorder appends statements to it, Run hands its lines to the
// interpreter and selects the line that failed, the file commands keep scripts as ".cmd"
// files (the text and one zero byte) in the "Macroses" folder beside the program, and two
// dialogs insert single statements or effect sequences.
//
// Placement and the open flag live in the settings' section "LANGWND" (through the language
// host site): "X", "Y", "DX", "DY" (default 200), "minPos_X", "minPos_Y" (default
// 0x80000000, not set), "showCmd" (default 4) and "SHOW" (1 while the window is open).
// Menu 4018 and accelerators 4019 are the library's own resources.
#pragma once

#include <windows.h>
#include <win/afxwin.h>

#include <langrecord.h>

#include <string>

#define ID_LANG_CUT 4000
#define ID_LANG_COPY 4001
#define ID_LANG_PASTE 4002
#define ID_LANG_DELETE 4003
#define ID_LANG_ADDCOMMAND 4004
#define ID_LANG_SELECTALL 4005
#define ID_LANG_EFFECTS 4006
#define ID_LANG_OPEN 4007
#define ID_LANG_RUN 4008
#define ID_LANG_NEW 4009
#define ID_LANG_SAVE 4010
#define ID_LANG_SAVEAS 4011
#define ID_LANG_PRINT 4012
#define ID_LANG_EXIT 4013
#define ID_LANG_UNDO 4014
#define ID_LANG_RECORDING 4015
#define ID_LANG_HELP 4016
#define ID_LANG_LOADRUN 4017
#define IDC_LANG_EDIT 100

// The values of the "Effects generator" dialog.
struct LangEffectValues {
  std::string command, baseName, format, startArgs, endArgs;
  int kind = 0;     // 0 DIB, 1 TGA, 2 JPEG
  int frames = 10;  // 1 to 32000
  int mode = 0;     // 0 append the statements, 1 run them
};

class LVEXPORT CLangWnd : public CWnd {
 public:
  CLangWnd();
  ~CLangWnd() override;

  // Creates the window under the owner, visible or not; existsFlag is cleared when the
  // object goes.
  BOOL Make(HWND owner, BOOL visible, int *existsFlag);

  void AppendStatement(const std::string &statement, int force);
  void AppendStatements(const LangStatementList &statements, int force);
  // 1 when the text may go (saved, or the user said No), 0 when the user cancelled or the
  // save failed.
  int SaveModified();
  void CloseDiscard();
  void RestorePlacement();
  void Serialize(CArchive &ar) override;
  int RunScript();
  int LoadScript();
  int SaveScript();

  std::string GetText() const;
  void SetText(const std::string &text);
  const std::string &Path() const { return m_path; }
  void SetPath(const std::string &path) { m_path = path; }
  int IsRecording() const { return m_recording; }
  int IsRunning() const { return m_running; }
  HWND Edit() const { return m_edit.m_hWnd; }

  // The dialogs and the file picker (tests and the program may replace them): each answers
  // IDOK or IDCANCEL.
  typedef int (*InsertDialogProc)(HWND owner, std::string &name, std::string &params);
  typedef int (*EffectsDialogProc)(HWND owner, LangEffectValues &values);
  // mode 1 an existing file, 0 a file to write; the chosen path in path.
  typedef int (*FilePickerProc)(HWND owner, UINT captionId, int mode, std::string &path);
  static void SetInsertDialog(InsertDialogProc proc);
  static void SetEffectsDialog(EffectsDialogProc proc);
  static void SetFilePicker(FilePickerProc proc);

  BOOL PreTranslateMessage(MSG *msg) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd *old);
  void OnClose();
  void OnDestroy();
  void OnInitMenuPopup(HMENU menu, UINT index, BOOL system);
  void PostNcDestroy() override;

  void OnNew();
  void OnOpen();
  void OnLoadRun();
  void OnSave();
  void OnSaveAs();
  void OnPrint();
  void OnExit();
  void OnUndo();
  void OnCut();
  void OnCopy();
  void OnPaste();
  void OnDelete();
  void OnSelectAll();
  void OnAddCommand();
  void OnEffects();
  void OnRecording();
  void OnRun();
  void OnHelp();
  void OnUpdateSave(CCmdUI *ui);
  void OnUpdateNotEmpty(CCmdUI *ui);
  void OnUpdateUndo(CCmdUI *ui);
  void OnUpdateSelection(CCmdUI *ui);
  void OnUpdatePaste(CCmdUI *ui);
  void OnUpdateAlways(CCmdUI *ui);
  void OnUpdateRecording(CCmdUI *ui);

 private:
  int SaveAsProcedure();
  int GuardedSave();
  int PickAndLoad(UINT captionId);
  void ShowFileError(UINT textId);
  void Alarm();
  BOOL IsModified() const;

  CEdit m_edit;
  int *m_exists = nullptr;
  int m_running = 0;
  std::string m_path;
  int m_recording = 1;
  HACCEL m_accel = nullptr;

  DECLARE_MESSAGE_MAP()
};

// "Parameters": the descriptions numbered "0. ", "1. ", ...; the lines the list shows.
LVEXPORT std::vector<std::string> LangParameterLines(const std::vector<std::string> &descriptions);
// The library's own dialogs of the script window.
LVEXPORT int RunInsertCommandDialog(HWND owner, std::string &name, std::string &params);
LVEXPORT int RunEffectsDialog(HWND owner, LangEffectValues &values);
