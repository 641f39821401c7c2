// The macro recorder's core: statement lists, their hand-over to the script window, the
// statements that rebuild a selection and the statements of one tool run.
//
// A statement list holds complete statements without line breaks; the script window puts
// one between them. Nothing here keeps state between calls except the two slots the
// program fills: where lists go (the script window, which decides whether to take them)
// and how a mask selection is written to a selection file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct FRAGMENT;
struct LVTOOLINSTANCE;

typedef std::vector<std::string> LangStatementList;

// Receives every list handed over; the program's target checks that the script window
// exists and is visible and appends the list there with the force flag 0. Lists are
// dropped while no target is set.
typedef void (*LangRecordTarget)(const LangStatementList &statements);
LVEXPORT void SetRecordTarget(LangRecordTarget target);
LVEXPORT LangRecordTarget GetRecordTarget();

LVEXPORT void RecordStatement(const std::string &statement);
LVEXPORT void RecordStatements(const LangStatementList &statements);

// Writes a mask fragment as a selection file; non-zero on success.
typedef int (*LangMaskWriter)(FRAGMENT *mask, const char *path);
LVEXPORT void SetRecordMaskWriter(LangMaskWriter writer);

// A new empty file "LANG*.tmp" in the macro temporary folder; its full path, or empty when
// the folder or the file cannot be made.
LVEXPORT std::string MakeMacroTempFile();

// Appends the statements that rebuild the selection: every shape with the combine mode 14
// at the top level (items of a combined selection with their own mode), "SelectWholeImage();"
// for an empty fragment, "InvertSelection();" after an inverted one. A null fragment writes
// nothing.
LVEXPORT void RecordSelection(LangStatementList &list, FRAGMENT *selection);

// Appends the statements of one tool run through the language host site: "FreeAllFrags();",
// the edge statements and the selection when a fragment is given, "SetActiveLayer(%d);",
// then the tool's statement with its current parameters, or "UNSUPPORTED TOOL" when no
// command runs the tool or a parameter cannot be written. Runs of the insertion tool and
// runs on a work area no image window shows append nothing.
LVEXPORT void RecordToolExecution(LVTOOLINSTANCE *tool, int layerIndex, FRAGMENT *selection, LangStatementList &list);
// The two halves of it, for a run recorded as it is about to begin and written once it is
// over: the statements before the tool's (false, with nothing appended, for a run that is not
// recorded), and the tool's statement with the parameters as they stand when it is called.
LVEXPORT bool RecordToolRunOpening(LVTOOLINSTANCE *tool, int layerIndex, FRAGMENT *selection, LangStatementList &list);
LVEXPORT void RecordToolStatement(LVTOOLINSTANCE *tool, LangStatementList &list);
