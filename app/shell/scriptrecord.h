// The recorder's side of the program: the statements of the document's commands go to the
// visible script window, and the main frame records tool runs there.
#pragma once

#include <windows.h>

class CMainFrame;

// The tool-execute message's run record (tool, backup, mode): the tool's statements, under
// its selection moved by the active layer's position, appended to the script window.
void RecordToolRun(CMainFrame *frame, LPARAM values);
