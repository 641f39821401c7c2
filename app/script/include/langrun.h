// The script interpreter and the effect-sequence generator.
//
// A script is a list of lines, one statement a line, run in order with one RunContext
// shared by all of them; the run stops at the first line that fails. "//" lines and "/*"
// comments (up to the line holding "*/") are skipped, and so are blank lines.
#pragma once

#include <langcommand.h>
#include <langlex.h>

#include <string>
#include <vector>

struct FRAGMENT;

// What the statements of one run share. The context holds one reference to each of its
// fragments and releases them when it is released or destroyed.
struct LVEXPORT RunContext {
  int activeLayer = -1;          // -1: leave the document's active layer as it is
  FRAGMENT *selection = nullptr;  // combined fragment being built, or none
  FRAGMENT *polygon = nullptr;    // polygon being built point by point, or none
  int edgeDegree = 0;             // smooth edge (the fragment library gets it x 10)
  int edgeType = 0;
  std::string sequenceBase;  // folder and at most five characters of a file name
  int sequenceCounter = 0;

  RunContext() = default;
  RunContext(const RunContext &) = delete;
  RunContext &operator=(const RunContext &) = delete;
  ~RunContext() { ReleaseFragments(); }
  void ReleaseFragments();
};

// Runs the lines; 1 when every line ran. failedIndex (when given) receives the position
// of the line at which the run stopped, the number of lines when all ran.
LVEXPORT int RunStatements(const std::vector<std::string> &lines, int *failedIndex);
// FindCommand and its Execute; 0 when no command has the name.
LVEXPORT int ExecuteStatement(const char *name, const char *args, RunContext *context);
// Comment lines: state 0 and a line beginning "//" or "/*" (leading spaces skipped); state
// 1 (inside "/*") every line, and the one holding "*/" ends the comment.
LVEXPORT int IsCommentLine(int &state, const char *line);
// Blank: empty, or spaces, tabs and line-break characters only.
LVEXPORT int IsBlankLine(const char *line);
// The name (up to a blank or bracket) and the argument text (inside the first bracket up
// to its match, or to the end); what follows is ignored. 0 without an opening bracket.
LVEXPORT int SplitStatement(const char *line, std::string &name, std::string &args);

// Sequence kinds: 0 device-independent bitmaps, 1 TGA files, 2 JPEG files.
// Appends "SelectWholeImage();", the begin statement with the quoted base name, for each
// frame i = 1 .. count the command with its in-between arguments, the add-to statement and
// "Undo();", then the end statement. 0 for another kind (nothing appended) or when a
// frame's arguments cannot be built (what was appended stays).
LVEXPORT int GenerateSequence(std::vector<std::string> &lines, const char *command, const char *baseName, int kind,
                              int count, const char *format, const char *startArgs, const char *endArgs);
// The argument text of frame i of count: s + (e - s) x i / count for each number
// (division truncating toward zero), "%s" the start text below count / 2 else the end.
LVEXPORT int InterpolateArguments(const char *startArgs, const char *endArgs, const char *format, int i, int count,
                                  std::string &out);
