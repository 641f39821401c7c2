// The frame's bar state in the settings file: which bars show, where each is docked (dock
// bar, row, offset) or floats (screen position, orientation, width). The layout is ours
// (docs/framework.md, "Bar state"); what is read back is outside input and checked.
#include <win/afxext.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

constexpr int kMaxBars = 64;       // bars a state may describe
constexpr int kMaxRow = 63;
constexpr int kMaxOffset = 32767;
constexpr int kOnScreenMargin = 32;  // a floating frame keeps at least this much on screen

struct Entry {
  UINT id;
  BOOL visible;
  UINT dock;  // dock bar id, AFX_IDW_DOCKBAR_FLOAT, or 0 (not in a dock bar)
  int row, pos;
  POINT floatAt;
  BOOL horz;
  int mruWidth;
};

CString sectionName(LPCSTR prefix, LPCSTR what) {
  CString s;
  s.Format("%s-%s", prefix ? prefix : "", what);
  return s;
}

CString barSection(LPCSTR prefix, int i) {
  CString s;
  s.Format("%s-Bar%d", prefix ? prefix : "", i);
  return s;
}

// Integers as written by us: optional sign and digits; anything else is the default.
int readInt(CWinApp *app, LPCSTR section, LPCSTR key, int def) {
  CString text = app->GetProfileString(section, key, nullptr);
  text.Trim();
  if (text.IsEmpty()) return def;
  LPCSTR s = text;
  bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (!*s) return def;
  long long v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return def;
    v = v * 10 + (*s - '0');
    if (v > INT_MAX) v = INT_MAX;  // stays clamped however many digits follow
  }
  return int(neg ? -v : v);
}

int clampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

bool isDockBarId(UINT id) {
  return id == AFX_IDW_DOCKBAR_TOP || id == AFX_IDW_DOCKBAR_LEFT || id == AFX_IDW_DOCKBAR_RIGHT ||
         id == AFX_IDW_DOCKBAR_BOTTOM;
}

DWORD alignOf(UINT dockId) {
  switch (dockId) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    default: return 0;
  }
}

}  // namespace

void CFrameWnd::SaveBarState(LPCSTR prefix) const {
  CWinApp *app = AfxGetApp();
  if (!app) return;
  CString summary = sectionName(prefix, "Summary");
  int before = clampInt(readInt(app, summary, "Bars", 0), 0, kMaxBars);
  int n = 0;
  POSITION p = m_listControlBars.GetHeadPosition();
  while (p && n < kMaxBars) {
    CControlBar *bar = static_cast<CControlBar *>(m_listControlBars.GetNext(p));
    if (!bar->m_hWnd || bar->IsKindOf(RUNTIME_CLASS(CDockBar))) continue;
    CString sec = barSection(prefix, n++);
    app->WriteProfileString(sec, nullptr, nullptr);
    app->WriteProfileInt(sec, "ID", ::GetDlgCtrlID(bar->m_hWnd));
    app->WriteProfileInt(sec, "Visible", bar->IsVisible() ? 1 : 0);
    UINT dock = 0;
    int row = 0, pos = 0;
    POINT at = bar->m_ptFloat;
    if (CDockBar *d = bar->m_pDockBar) {
      if (d->m_bFloating) {
        dock = AFX_IDW_DOCKBAR_FLOAT;
        CRect fr;
        if (CWnd *f = d->GetParent()) f->GetWindowRect(&fr);
        at = fr.TopLeft();
      } else {
        dock = UINT(::GetDlgCtrlID(d->m_hWnd));
        row = std::max(0, d->RowOf(bar));
        CRect br, dr;
        bar->GetWindowRect(&br);
        d->GetWindowRect(&dr);
        pos = (d->m_dwStyle & CBRS_ORIENT_HORZ) ? br.left - dr.left : br.top - dr.top;
      }
    }
    app->WriteProfileInt(sec, "Dock", int(dock));
    app->WriteProfileInt(sec, "Row", row);
    app->WriteProfileInt(sec, "Pos", std::max(0, pos));
    app->WriteProfileInt(sec, "FloatX", at.x);
    app->WriteProfileInt(sec, "FloatY", at.y);
    app->WriteProfileInt(sec, "Horz", bar->IsHorz() ? 1 : 0);
    app->WriteProfileInt(sec, "MRUWidth", bar->m_nMRUWidth);
  }
  app->WriteProfileInt(summary, "Bars", n);
  for (int i = n; i < before; ++i) app->WriteProfileString(barSection(prefix, i), nullptr, nullptr);
}

// Only bars this frame has, each once; dock bars that exist and that the bar may use;
// rows, offsets and widths bounded; floating frames pulled onto the screen.
void CFrameWnd::LoadBarState(LPCSTR prefix) {
  CWinApp *app = AfxGetApp();
  if (!app) return;
  int count = clampInt(readInt(app, sectionName(prefix, "Summary"), "Bars", 0), 0, kMaxBars);
  int screenW = std::max(1, ::GetSystemMetrics(SM_CXSCREEN));
  int screenH = std::max(1, ::GetSystemMetrics(SM_CYSCREEN));
  std::vector<Entry> entries;
  std::set<UINT> seen;
  for (int i = 0; i < count; ++i) {
    CString sec = barSection(prefix, i);
    int id = readInt(app, sec, "ID", 0);
    if (id < int(AFX_IDW_CONTROLBAR_FIRST) || id > int(AFX_IDW_CONTROLBAR_LAST) || isDockBarId(UINT(id)) ||
        UINT(id) == AFX_IDW_DOCKBAR_FLOAT)
      continue;
    CControlBar *bar = GetControlBar(UINT(id));
    if (!bar || bar->IsKindOf(RUNTIME_CLASS(CDockBar)) || !seen.insert(UINT(id)).second) continue;
    Entry e{};
    e.id = UINT(id);
    e.visible = readInt(app, sec, "Visible", 1) != 0;
    e.dock = UINT(readInt(app, sec, "Dock", 0));
    e.row = clampInt(readInt(app, sec, "Row", 0), 0, kMaxRow);
    e.pos = clampInt(readInt(app, sec, "Pos", 0), 0, kMaxOffset);
    e.floatAt.x = clampInt(readInt(app, sec, "FloatX", 0), 0, std::max(0, screenW - kOnScreenMargin));
    e.floatAt.y = clampInt(readInt(app, sec, "FloatY", 0), 0, std::max(0, screenH - kOnScreenMargin));
    e.horz = readInt(app, sec, "Horz", 1) != 0;
    e.mruWidth = clampInt(readInt(app, sec, "MRUWidth", 32767), 1, 32767);
    // a dock bar of this frame that the bar may dock on, floating when it may dock at all
    if (isDockBarId(e.dock)) {
      CDockBar *d = dynamic_cast<CDockBar *>(GetControlBar(e.dock));
      if (!d || !(bar->m_dwDockStyle & alignOf(e.dock))) e.dock = bar->m_dwDockStyle & CBRS_ALIGN_ANY ? AFX_IDW_DOCKBAR_FLOAT : 0;
    } else if (e.dock == AFX_IDW_DOCKBAR_FLOAT) {
      if (!(bar->m_dwDockStyle & CBRS_ALIGN_ANY)) e.dock = 0;
    } else {
      e.dock = 0;
    }
    entries.push_back(e);
  }
  // docked bars in row and offset order, so each lands where it was
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (a.dock != b.dock) return a.dock < b.dock;
    return a.row != b.row ? a.row < b.row : a.pos < b.pos;
  });
  for (const Entry &e : entries) {
    CControlBar *bar = GetControlBar(e.id);
    if (!bar) continue;
    bar->m_nMRUWidth = e.mruWidth;
    bar->m_ptFloat = e.floatAt;
    if (e.dock == AFX_IDW_DOCKBAR_FLOAT) {
      DWORD style = e.horz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT;
      if (bar->IsFloating()) bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | style;
      FloatControlBar(bar, CPoint(e.floatAt), style);
      if (CWnd *f = bar->m_pDockBar ? bar->m_pDockBar->GetParent() : nullptr) {
        if (CMiniDockFrameWnd *m = dynamic_cast<CMiniDockFrameWnd *>(f)) m->RecalcLayout();
      }
    } else if (e.dock) {
      CDockBar *d = dynamic_cast<CDockBar *>(GetControlBar(e.dock));
      DockControlBar(bar, d, nullptr);
      d->Place(e.row, e.pos, bar);
    }
    ShowControlBar(bar, e.visible, FALSE);
  }
  RecalcLayout();
}
