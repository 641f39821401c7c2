// The tutorial player's lesson reader, free of windows.
//
// A lesson is a text of words. TakeLessonWord takes the next word off the front of the
// remaining text: leading white space is skipped, a word that begins with a double quote runs
// to the next one (quotes removed, nothing escaped; no closing quote = the rest of the text),
// any other word runs to the next space, CR or LF (a tab belongs to the word).
//
// LessonPlayer plays one word per Step, as the tutorial window does from idle time, and
// answers what the window must do as TutorActions; the window finds controls, glides the
// pointer and sends the messages. Bad words never fail here: an unknown command word becomes
// TA_UNKNOWN (a message box), a control name not in the map or a missing word makes the
// command do nothing but consume its words.
//
// The coordinate helpers turn the lesson's "X@Y" words into client positions; the search
// helpers give the screen grid and the tool-pane control numbering; GlideStep moves the
// pointer 10 pixels at most per axis.
#pragma once

#include <win/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tutor {

// Takes the next word off the front of text; false when only white space is left (text is
// then emptied).
LVEXPORT bool TakeLessonWord(std::string &text, std::string &word);

// "abc.LVT" -> "abc": whether a file name is a lesson's, and the lesson's name.
LVEXPORT bool IsLessonFileName(const std::string &file, std::string *lesson);

// The lessons of a folder (files whose names end in "lvt", any case), by name, sorted; none
// when the folder cannot be read.
LVEXPORT std::vector<std::string> ListLessons(const std::string &folder);
// Reads folder/name.lvt whole; false when it cannot be opened (the caller shows the file
// error and keeps the text it had).
LVEXPORT bool ReadLesson(const std::string &folder, const std::string &name, std::string *text);

// The names lessons give controls (case-sensitive); tool-pane numbers carry the pane's
// position from 1 in the top four bits.
LVEXPORT const std::map<std::string, uint32_t> &ControlNames();
constexpr unsigned PaneOfControl(uint32_t n) { return n >> 28; }
constexpr uint32_t PaneControlId(uint32_t n, uint32_t idShift) { return (n & 0x0FFFFFFFu) + idShift; }

// A word that begins with a digit is a decimal number (saturating at 0xFFFFFFFF), any other a
// name in the map; false when it is neither.
LVEXPORT bool ControlNumber(const std::string &word, const std::map<std::string, uint32_t> &names,
                            uint32_t *n);

// "X@Y" as an image position in a view of w x h client pixels: X*w/1000, Y*h/1000.
LVEXPORT POINT ImageWordPoint(const std::string &word, int w, int h);
// "X@Y" as a window position or size against the main window's w x h client area:
// X' = (X*1000+512)/1024, x = (X'*w+500)/1000. Without the at sign both give (0, 0).
LVEXPORT POINT WindowWordPoint(const std::string &word, int w, int h);

// "\n" (backslash, n) becomes CR LF.
LVEXPORT std::string ExplanationText(const std::string &word);
// An "edit" text: "#path" is a path, completed with the program folder when relative.
LVEXPORT std::string EditText(const std::string &word, const std::string &programFolder);

// Walks the screen on a 10-pixel grid, rows from the top, each left to right, and answers the
// first point that accept takes.
LVEXPORT bool ScreenGridSearch(const RECT &screen, const std::function<bool(int x, int y)> &accept,
                               POINT *found);
// One glide step from cur toward target (already clamped to the screen): at most 10 pixels
// on each axis.
LVEXPORT POINT GlideStep(POINT cur, POINT target);
LVEXPORT POINT ClampToScreen(POINT p, const RECT &screen);

enum TutorActionKind {
  TA_TEXT, TA_MENU, TA_CLICK, TA_CLICKTOOLCTL, TA_SETCHECK, TA_SETTOOLCHECK, TA_COMBO, TA_EDIT,
  TA_SETVALUE, TA_TARGET, TA_POSITION, TA_MINIMIZE, TA_MAXIMIZE, TA_RESTORE, TA_ACTIVATETOOL,
  TA_ACTIVATEIMAGE, TA_HOME, TA_BUTTONDOWN, TA_MOUSEMOVETO, TA_BUTTONUP, TA_TOOLTIP, TA_WAIT,
  TA_DELAY, TA_CLICKTOOLCTL_MODE, TA_SETEDGE, TA_UNKNOWN
};

struct TutorAction {
  TutorActionKind kind;
  uint32_t id = 0;         // control number (click ... edit), target kind, click-tool mode
  int number = 0;          // combo index, setvalue child, window number, ms, delay, edge type
  int value = 0;           // edge value
  std::string text;        // text, edit text, setvalue text, title, position/image word, word
  std::string text2;       // size word
  std::vector<int> path;   // menu positions
};

class LVEXPORT LessonPlayer {
 public:
  explicit LessonPlayer(const std::map<std::string, uint32_t> &names = ControlNames());
  // A new lesson: its whole text, command state 0.
  void Load(std::string text);
  const std::string &Remaining() const { return text_; }
  int CommandState() const { return state_; }
  // Plays one word; false (nothing played) when the text is used up. A word ending a menu
  // path gives the menu first, then that word's own action.
  bool Step(std::vector<TutorAction> &out);

 private:
  void PlayCommand(const std::string &word, std::vector<TutorAction> &out);
  void PlayArgument(const std::string &word, std::vector<TutorAction> &out);
  std::string Next();

  std::map<std::string, uint32_t> names_;
  std::string text_;
  int state_ = 0;
  std::vector<int> path_;
};

}  // namespace Tutor
