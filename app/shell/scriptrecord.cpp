// The recorder's side of the program (see scriptrecord.h).
#include "scriptrecord.h"

#include <fraglib.h>
#include <hostapi.h>
#include <langcommand.h>
#include <langrecord.h>
#include <langwnd.h>
#include <lvex40doc.h>

#include "frame.h"
#include "shell.h"

namespace {

// Recorded statements reach the script window while it exists and is visible.
void SrTarget(const LangStatementList &statements) {
  CMainFrame *f = App().m_mainFrame;
  if (!f || !f->m_scriptExists || !f->m_script || !f->m_script->m_hWnd || !::IsWindowVisible(f->m_script->m_hWnd)) return;
  f->m_script->AppendStatements(statements, 0);
}

struct SrInstall {
  SrInstall() { SetRecordTarget(SrTarget); }
} g_srInstall;

}  // namespace

void RecordToolRun(CMainFrame *frame, LPARAM values) {
  const INT_PTR *run = reinterpret_cast<const INT_PTR *>(values);
  LVSITE *site = GetLangHostSite();
  if (!frame || !frame->m_script || !run || !site) return;
  LVTOOLINSTANCE *tool = reinterpret_cast<LVTOOLINSTANCE *>(run[0]);
  CLvex40Doc *doc = DocHost()->ActiveDocument();
  CLayer *layer = doc ? doc->GetActiveLayer() : nullptr;
  if (!tool || !layer || !doc->Layers()) return;
  FRAGMENT *shared = nullptr, *copy = nullptr;
  LVFreezeError(site);
  LVGetParameterByRef(site, tool, LVSP_INFRG, 0, &shared);
  LVUnfreezeError(site);
  if (shared) {
    copy = CreateFragmentIndirect(shared);
    DeleteFragment(shared);
    LVRECT b;
    if (copy && GetFragmentBoundRect(copy, &b)) {
      const POINT origin = {layer->Rect().left + b.x, layer->Rect().top + b.y};
      SetFragmentOriginPoint(copy, &origin);
    }
  }
  LangStatementList list;
  RecordToolExecution(tool, doc->Layers()->GetLayerIndex(layer), copy, list);
  frame->m_script->AppendStatements(list, 0);
  if (copy) DeleteFragment(copy);
}
