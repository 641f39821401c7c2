// The tutorial window "Tutor": plays a lesson from the folder "Tutor" beside the program one
// word at a time, from the program's idle time, over the real windows: it glides the pointer,
// flashes and clicks controls, opens menus, types into fields, drives the image view with the
// mouse, moves windows and waits for "Next".
//
// The lesson reader (words, names, coordinates, command states) is the script library's
// LessonPlayer; this window carries out the actions it answers. The window is modeless and
// deletes itself when it is gone; the application keeps it while the tutorial runs.
#pragma once

#include <tutorlesson.h>
#include <tutorplay.h>
#include <uiframework.h>

#include <string>
#include <vector>

class CTutorDlg : public CToolTipSuppDlg {
 public:
  enum { IDD = 158, IDC_NEXT = 1107, IDC_LESSON = 1111, IDC_EXPLANATION = 1115 };

  CTutorDlg();
  ~CTutorDlg() override;
  // Makes the modeless window from template 158 without a parent.
  BOOL Make();
  // Once after the window is made: font, lessons, control names, place, message hook, the
  // workspace reset, the first lesson and its first word.
  void StartTutorial();
  // Plays the next word; at the end of the lesson "Next" is disabled and the step flag cleared.
  void Step();
  // Brings the program to a known state before a lesson.
  void ResetWorkspace();
  // Reads the selected lesson; false (the file error shown, the text kept) when it cannot.
  BOOL LoadLesson();

  // The application-wide step flag: 1 = play the next word at the next opportunity.
  static int s_step;

  // state (tests read it)
  std::string m_lesson;            // the selected lesson's name
  std::string m_folder;            // the lesson folder
  Tutor::LessonPlayer m_player;    // the remaining text and the command state
  int m_target = 0;                // 0 main window .. 5 tool attributes window
  DWORD m_speed = 25;              // speed unit in milliseconds
  int m_clickToolCtl = 1;
  HWND m_view = nullptr;           // the view the mouse commands act on
  POINT m_lastPos = {0, 0};        // client coordinates of that view
  BOOL m_buttonDown = FALSE;
  std::vector<Tutor::TutorAction> m_played;  // every action carried out (tests read them)
  // the menu animation
  std::vector<int> m_menuPath;
  HMENU m_menu = nullptr;
  RECT m_menuRect = {};
  int m_menuLevel = 0;
  Tutor::MenuDelayKeeper m_menuDelay;

  // Carries out one action of the lesson.
  void Play(const Tutor::TutorAction &a);
  // The target window of the lesson's window commands (null when it is not there).
  HWND TargetWindow() const;
  // The control of the active tool pane that a pane-coded number names, or null.
  static HWND FindPaneControl(uint32_t n);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;      // "Next"
  void OnCancel() override;  // Cancel and the close box end the tutorial
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

 private:
  void EnableButtons(BOOL enable);
  void DisableNext();
  void KeepFocus();
  void Glide(int x, int y);
  void GlideToWindow(HWND h);
  void Highlight(const RECT &r);
  void ClickButton(HWND h, uint32_t id);
  void StartMenu(std::vector<int> path);
  void MenuStep();
  void EndTutorial();
  static LRESULT CALLBACK CallWndRetHook(int code, WPARAM wParam, LPARAM lParam);
  HFONT m_font = nullptr;
  HHOOK m_hook = nullptr;
  BOOL m_tracking = FALSE;  // a pop-up of the menu animation is open
};
