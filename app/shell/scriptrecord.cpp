// The recorder's side of the program (see scriptrecord.h).
#include "scriptrecord.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// Tool runs announced and not over yet, the innermost last: each with the statements written
// before its own (its selection, the edge settings, the active layer), read as it began.
struct SrPendingRun {
  LVTOOLINSTANCE *tool;
  LangStatementList opening;
};
std::vector<SrPendingRun> g_srPendingRuns;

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
  const bool recorded = RecordToolRunOpening(tool, doc->Layers()->GetLayerIndex(layer), copy, list);
  if (copy) DeleteFragment(copy);
  if (recorded) g_srPendingRuns.push_back({tool, std::move(list)});
}

void RecordToolRunOver(CMainFrame *frame, int result, LPARAM values) {
  const INT_PTR *run = reinterpret_cast<const INT_PTR *>(values);
  if (!run) return;
  LVTOOLINSTANCE *tool = reinterpret_cast<LVTOOLINSTANCE *>(run[0]);
  auto it = std::find_if(g_srPendingRuns.rbegin(), g_srPendingRuns.rend(),
                         [tool](const SrPendingRun &p) { return p.tool == tool; });
  if (it == g_srPendingRuns.rend()) return;
  LangStatementList list = std::move(it->opening);
  g_srPendingRuns.erase(std::next(it).base(), g_srPendingRuns.end());  // with any inner run left open
  if (result) return;  // failed or cancelled: no work to repeat
  LVSITE *site = GetLangHostSite();
  if (!frame || !site || !frame->m_scriptExists || !frame->m_script || !frame->m_script->m_hWnd ||
      !::IsWindowVisible(frame->m_script->m_hWnd))
    return;
  LVFreezeError(site);
  RecordToolStatement(tool, list);
  LVUnfreezeError(site);
  frame->m_script->AppendStatements(list, 0);
}
