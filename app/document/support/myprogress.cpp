// The progress object of the import library over the program's progress indicator. The
// indicator belongs to the application shell, which links this file; it compiles on its own
// so that programs without the shell can link the sinks.
#include "imagesinks.h"

// The program's progress indicator (the application shell).
void SetProgressTextId(UINT id);
HWND OpenProgressIndicator();
void CloseProgressIndicator();
int ProgressIndicatorCallback(int position, int total);

CMyProgress::~CMyProgress() { End(); }

void CMyProgress::Begin() {
  if (m_open) return;
  SetProgressTextId(m_textId);
  m_open = OpenProgressIndicator() != nullptr;
}

void CMyProgress::End() {
  if (m_open) CloseProgressIndicator();
  m_open = false;
}

int CMyProgress::Step(int done, int total) { return ProgressIndicatorCallback(done, total); }
