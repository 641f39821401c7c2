// The recorder's side of the program: the statements of the document's commands go to the
// visible script window, and the main frame records tool runs there.
#pragma once

#include <windows.h>

class CMainFrame;

// The tool-execute message's run record (tool, backup, mode): the statements before the
// tool's own (its selection moved by the active layer's position, the active layer), kept
// until the run is over.
void RecordToolRun(CMainFrame *frame, LPARAM values);
// The run of that record is over: unless it failed or was cancelled (a non-zero result), its
// statements, the tool's own with the parameters the run used (a file the run asked for as it
// began), are appended to the script window while it exists and is visible.
void RecordToolRunOver(CMainFrame *frame, int result, LPARAM values);
