// The status-bar buffer: many sources, three panes, the highest priority with a message wins.
#include "shell.h"

#include <win/afxext.h>

// Keeps messages from registered sources and settles which one each pane shows. A source's handle
// is its table index plus one, so 0 can stand for failure. SetMessage and DeleteMessage compare
// priorities within the source's pane, then either show the winning text at once or park it in
// m_pending, where it waits for Flush. Table entries own their strings; m_pending owns separate
// copies.
CStatusBarSources::CStatusBarSources() { m_table.resize(16); }

CStatusBarSources::~CStatusBarSources() {
  for (Entry &e : m_table) delete e.message;
  for (std::string *&p : m_pending) delete p, p = nullptr;
}

// The highest-numbered free entry; when none is free the table grows by 16 and the first
// new entry is taken.
int CStatusBarSources::FindFreeEntry() {
  for (int k = int(m_table.size()) - 1; k >= 0; --k)
    if (!m_table[size_t(k)].used) return k;
  size_t first = m_table.size();
  try {
    m_table.resize(first + 16);
  } catch (...) {
    return -1;
  }
  return int(first);
}

CStatusBarSources::Entry *CStatusBarSources::Valid(int handle) {
  if (handle < 1 || size_t(handle) > m_table.size()) return nullptr;
  Entry *e = &m_table[size_t(handle - 1)];
  return e->used ? e : nullptr;
}

int CStatusBarSources::RegisterSource(int pane, int priority, int buffered) {
  if (pane < 0 || pane > 2) return 0;
  int k = FindFreeEntry();
  if (k < 0) return 0;
  // Taken only after FindFreeEntry, since growing the vector there can move the entries.
  Entry &e = m_table[size_t(k)];
  e.used = 1;
  e.pane = pane;
  e.priority = priority;
  e.buffered = buffered;
  e.message = nullptr;
  return k + 1;
}

int CStatusBarSources::UnregisterSource(int handle) {
  Entry *e = Valid(handle);
  if (!e) return 0;
  // Must come before used is cleared, because DeleteMessage ignores a handle whose entry is
  // unused. The Flush below then shows a buffered fallback text straight away.
  if (e->message) DeleteMessage(handle, 0);
  e->used = 0;
  Flush();
  return 1;
}

void CStatusBarSources::SetMessage(int handle, const char *text) {
  Entry *e = Valid(handle);
  if (!e) return;
  delete e->message;
  e->message = nullptr;
  if (!text) return;
  e->message = new std::string(text);
  // Only a strictly higher priority holds the text back, so between equals the latest message
  // wins. The held text stays stored and can surface when the higher one is deleted.
  for (const Entry &o : m_table)
    if (&o != e && o.used && o.pane == e->pane && o.priority > e->priority && o.message) return;
  if (e->buffered) {
    BufferPaneText(e->pane, text);
  } else {
    ShowPaneText(e->pane, text);
    // Drops an older parked text, which the next Flush would otherwise put over this newer one.
    BufferPaneText(e->pane, nullptr);
  }
}

void CStatusBarSources::DeleteMessage(int handle, int keep) {
  Entry *e = Valid(handle);
  if (!e || !e->message) return;
  delete e->message;
  e->message = nullptr;
  const Entry *found = nullptr;
  for (int k = int(m_table.size()) - 1; k >= 0; --k) {
    const Entry &o = m_table[size_t(k)];
    if (&o == e || !o.used || o.pane != e->pane || !o.message) continue;
    if (!found || o.priority > found->priority) found = &o;
  }
  // With messages at priorities 5 and 3, deleting the 3 changes nothing on the pane, while
  // deleting the 5 brings the 3 back. With no message left the pane gets an empty text.
  if (found && found->priority > e->priority) return;
  if (keep) return;
  const Entry *provider = found ? found : e;
  const char *text = found ? found->message->c_str() : "";
  if (provider->buffered) {
    BufferPaneText(e->pane, text);
  } else {
    ShowPaneText(e->pane, text);
    BufferPaneText(e->pane, nullptr);
  }
}

void CStatusBarSources::Flush() {
  for (int slot = 0; slot < 4; ++slot) {
    std::string *p = m_pending[slot];
    if (!p) continue;
    // Emptied before the call, so a text buffered while showing gets its own string, not the one
    // deleted below.
    m_pending[slot] = nullptr;
    ShowPaneText(slot - 1, p->c_str());
    delete p;
  }
}

void CStatusBarSources::ShowPaneText(int pane, const char *text) {
  if (pane == 0 || pane == -1) {
    CWnd *main = AfxGetMainWnd();
    if (auto *frame = dynamic_cast<CFrameWnd *>(main)) {
      if (frame->m_hWnd) {
        if (CWnd *bar = frame->GetMessageBar()) bar->SetWindowText(text);
      }
    }
    m_pane[0] = text;
  } else if (pane == 1 || pane == 2) {
    m_pane[pane] = text;
  }
}

void CStatusBarSources::BufferPaneText(int pane, const char *text) {
  if (pane < -1 || pane > 2) return;
  // Panes -1 to 2 map to slots 0 to 3.
  std::string *&slot = m_pending[pane + 1];
  if (text) {
    if (!slot) slot = new std::string;
    *slot = text;
  } else {
    delete slot;
    slot = nullptr;
  }
}
