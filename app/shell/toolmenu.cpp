// Tool menus: every registered tool gets an entry in one of four groups of the document
// menu, built from the tool database at start-up; F1 on a menu item opens its help.
#include <cstdio>
#include <cstring>

#include "shell.h"
#include "toolhold.h"

#include <algorithm>
#include <vector>

namespace {

// group 0 "&Tools", 1 "&Image"/"&Convert", 2 "&Image"/"&Adjust", 3 "&Options"/"De&fault Area Type"
struct GroupDef {
  // Both ends belong to the range: group 0 has 560 through 898, so 339 commands. The placeholder
  // is the command id of the grayed line that stands in an otherwise empty popup until AddEntry
  // puts the first real item there.
  UINT first, last, placeholder;
  // Governs the tool entries alone; AddEntry puts submenus at their sorted position in unsorted
  // groups too.
  bool sorted;
  int keepOutOfFrame;
};
// The index is the group number used throughout: RegisterDocumentMenu fills m_groupTargets in the
// same order, ToolIdFromCommand repeats the ranges as literals, and HelpOnPopup adds the index to
// its string ids. A change to a range or to the order has to be made in those places as well.
const GroupDef kGroups[4] = {{560, 898, 33115, true, 1},
                             {500, 510, 32969, false, 1},
                             {511, 559, 32970, false, 1},
                             {900, 998, 33039, true, 0}};

// Gives an empty string for a separator or a failed read, and cuts a text after 259 characters.
std::string MenuText(HMENU menu, int pos) {
  char b[260];
  int n = GetMenuStringA(menu, UINT(pos), b, sizeof b, MF_BYPOSITION);
  return n > 0 ? std::string(b, size_t(n)) : std::string();
}

// The mnemonic does not count, so "&Blur" and "B&lur" are the same popup; upper and lower case
// still differ.
bool SameName(const std::string &a, const std::string &b) { return StripAmpersands(a) == StripAmpersands(b); }

// A text from a tool module, bounded to max characters (cut at a character boundary).
std::string Bounded(const char *text, size_t max) {
  // strnlen stops at max, so a module's text without a terminator is not read further than that.
  std::string s(text, strnlen(text, max));
  while (!s.empty() && (s.back() & 0xC0) == 0x80) s.pop_back();
  if (!s.empty() && (s.back() & 0x80)) {
    // a lead byte whose continuation was cut
    unsigned char c = (unsigned char)s.back();
    if (c >= 0xC0) s.pop_back();
  }
  return s;
}

// Empty pieces are dropped: "A\\B\" with a doubled separator gives A and B. An empty path gives no
// parts, and AddEntry then puts the tool straight into the group's root popup.
std::vector<std::string> Split(const std::string &path) {
  std::vector<std::string> out;
  size_t k = 0;
  while (k < path.size()) {
    size_t e = path.find('\\', k);
    if (e == std::string::npos) e = path.size();
    if (e > k) out.push_back(path.substr(k, e - k));
    k = e + 1;
  }
  return out;
}

// Depth-first position of a popup within a menu (the menu itself counts 0), -1 when absent.
int DepthFirst(HMENU menu, HMENU target, int &counter) {
  // The count is -1 for an invalid menu handle, and the loop then does not run.
  int n = GetMenuItemCount(menu);
  for (int k = 0; k < n; ++k) {
    HMENU sub = GetSubMenu(menu, k);
    if (!sub) continue;
    // A popup is counted before its own submenus. With File, Edit holding one submenu, and View,
    // the numbers are 1, 2, 3 for the submenu, and 4. The counter is passed by reference so that
    // it runs on through the recursion.
    ++counter;
    if (sub == target) return counter;
    int r = DepthFirst(sub, target, counter);
    if (r >= 0) return r;
  }
  return -1;
}
// Starts a fresh count for DepthFirst. The menu passed in is not itself compared, so looking for
// it within itself gives -1, as a null handle does.
int PopupPosition(HMENU menu, HMENU target) {
  int counter = 0;
  return menu && target ? DepthFirst(menu, target, counter) : -1;
}

// the recorded menu selection for F1
int g_selKind = 0;
// How it is read depends on g_selKind: kinds 8 and 10 take it as a command, kind 6 derives a
// string index from it.
UINT g_selId = 0;
// Read for kinds 7 and 9, and there just compared with other handles by PopupPosition.
HMENU g_selMenu = nullptr;

// Tries the string at helpBase + index first: "@120" opens topic 120 of the help file. Without
// such a string, or without a help path, the string at textBase + index is shown in a message box
// instead.
void StringHelp(UINT helpBase, UINT textBase, int index) {
  char b[256];
  HINSTANCE res = AfxGetResourceHandle();
  int n = LoadStringA(res, helpBase + UINT(index), b, sizeof b);
  char path[MAX_PATH];
  if (n > 1 && b[0] == '@' && LVGetHelpPath(GlobalSite(), path, sizeof path)) {
    LvWinHelp(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, path, HELP_CONTEXT,
              ULONG_PTR(strtoul(b + 1, nullptr, 10)));
    return;
  }
  // no topic and no text for this item: say that no help could be given, not an empty box
  if (LoadStringA(res, textBase + UINT(index), b, sizeof b) <= 0) {
    LvHelpNotStarted();
    return;
  }
  char caption[260] = "";
  LoadStringA(res, IDS_PRODUCT, caption, sizeof caption);
  MessageBoxA(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, b, caption, MB_OK | MB_TASKMODAL);
}

}  // namespace

// A doubled ampersand goes too, "R&&D" becoming "RD", so the result suits comparison and not
// display.
std::string StripAmpersands(const std::string &s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

// Gives the place before the first item that sorts after the text. An equal text therefore goes
// behind the ones already there, and a separator, whose text is empty, is passed over. The outcome
// is a sorted menu only if the existing items are in order.
int SortedInsertPosition(HMENU menu, const std::string &text) {
  std::string key = StripAmpersands(text);
  int n = GetMenuItemCount(menu);
  for (int k = 0; k < n; ++k) {
    if (lstrcmpA(key.c_str(), StripAmpersands(MenuText(menu, k)).c_str()) < 0) return k;
  }
  return n;
}

// Position 0 is deleted again and again because the rest moves up. DeleteMenu destroys submenus
// along with their items, while the emptied popup keeps its handle and its place in the menu bar.
void EmptyPopup(HMENU menu) {
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
}

// Appends to what the target holds, so callers run EmptyPopup first. Submenus are copied into new
// popups because a menu destroys its submenus, and one handle in two menus would be destroyed
// twice. Command ids are kept, so a tool's entry works the same from the copy.
void CopyPopup(HMENU to, HMENU from) {
  int n = GetMenuItemCount(from);
  for (int k = 0; k < n; ++k) {
    std::string text = MenuText(from, k);
    UINT state = GetMenuState(from, UINT(k), MF_BYPOSITION);
    HMENU sub = GetSubMenu(from, k);
    // Submenus have to be told apart first: for them the high byte of the state is the item count,
    // and a popup of eight items reads 0x800, the value of MF_SEPARATOR. The 0xFF mask takes that
    // count off again before the state is used as flags.
    if (sub) {
      HMENU copy = CreatePopupMenu();
      CopyPopup(copy, sub);
      AppendMenuA(to, (state & 0xFF) | MF_POPUP, UINT_PTR(copy), text.c_str());
    } else if (state & MF_SEPARATOR) {
      AppendMenuA(to, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(to, (state & 0xFF) | MF_STRING, GetMenuItemID(from, k), text.c_str());
    }
  }
}

// Sets up the number ranges only; the popups are not known until RegisterDocumentMenu has run, and
// Build fetches them then.
ToolMenuMap::ToolMenuMap() {
  for (int g = 0; g < 4; ++g) {
    Group &gr = m_groups[g];
    gr.first = kGroups[g].first;
    gr.last = kGroups[g].last;
    gr.placeholder = kGroups[g].placeholder;
    gr.next = gr.first;
    gr.keepOutOfFrame = kGroups[g].keepOutOfFrame;
    gr.sorted = kGroups[g].sorted;
  }
}

// May be called again for every document menu registered: sources that already have a number and
// groups already built are left alone. m_built is set before the tools are added, so after a 0
// result a further call does not add the same tools twice; Destroy clears it.
int ToolMenuMap::Build() {
  CStatusBarSources &sb = App().m_statusSources;
  if (!menuSource) menuSource = sb.RegisterSource(0, 100, 1);
  if (!frameTextSource) frameTextSource = sb.RegisterSource(0, 101, 1);
  if (!paneTextSource) paneTextSource = sb.RegisterSource(0, 101, 0);
  if (m_built) return 1;
  m_built = true;
  for (int g = 0; g < 4; ++g) {
    Item root;
    // Item 0 of a group is its root popup, the parent AddEntry starts from. It may be null when
    // the menu lacks that popup, and AddEntry then skips the group's tools.
    root.menu = App().m_groupTargets[g];
    m_groups[g].items.push_back(root);
  }
  LVSITE *site = GlobalSite();
  // Id 0 asks for the first tool, each id asks for its successor, and 0 coming back ends the walk.
  for (WORD tool = LVGetRegToolItem(site, 0); tool; tool = LVGetRegToolItem(site, tool))
    if (!AddTool(tool)) return 0;
  for (Group &gr : m_groups) {
    if (gr.commands.empty()) continue;
    // Done after the last tool was added, because each new submenu shifts the numbers of the
    // popups behind it. The index is relative to the first document popup: root at 9 and that
    // popup at 1 give 8.
    int root = PopupPosition(App().m_docMenu, gr.items[0].menu);
    int file = PopupPosition(App().m_docMenu, App().m_docPopups[0]);
    gr.docHelpIndex = root >= 0 && file >= 0 ? root - file : -1;
  }
  return 1;
}

// A tool that gets no entry on purpose also returns 1; 0 means that a menu call failed, and it
// stops Build.
int ToolMenuMap::AddTool(WORD tool) {
  LVSITE *site = GlobalSite();
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  LVTOOLINFO info = {};
  if (!LVGetRegToolInfo(site, key, 1, &info)) return 1;
  // The kind comes from the first caps entry: a selection-area tool gives its method (4 or 5)
  // there alone, as the tool runner reads it, and accepts no pixel type of its own, so its other
  // entries are empty and would make it a processing tool of the Tools menu.
  DWORD caps = info.capsFlags[0];
  int kind = int(caps & 7);
  bool area = kind == 4;
  // An area tool needs one of the two bits: caps 0x40004 is taken, caps 0x00004 is passed over.
  if (kind == 5 || (area && !(caps & (0x40000 | 0x800)))) return 1;
  char raw[81] = "";
  LVGetRegToolGroupName(site, key, 1, raw, sizeof raw);
  std::string path = Bounded(raw, 80);
  std::string rest = path;
  if (!path.empty() && path[0] == ':') {
    size_t k = 0;
    while (k < path.size() && path[k] == ':') ++k;
    size_t slash = path.find('\\', k);
    // For the hidden test a leading ":n" part is cut off, so "Hidden Group" and ":3\Hidden Group"
    // both hide the tool, while "Effects\Hidden Group" does not.
    rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  }
  if (SameName(rest, "Hidden Group")) return 1;
  int g = area ? 3 : 0;
  std::vector<std::string> parts = Split(path);
  if (!area && !path.empty()) {
    size_t k = 0;
    while (k < path.size() && path[k] == '\\') ++k;
    if (k < path.size() && path[k] == ':') {
      std::string first = parts.empty() ? std::string() : parts[0];
      // ":3\Blur\Soft" goes to group 1 with the path Blur, Soft. Another number after the colon
      // leaves the tool in group 0, and its prefix is dropped as well. Area tools do not come
      // through here and keep their path as it is.
      if (first == ":3") g = 1;
      else if (first == ":4") g = 2;
      if (!parts.empty()) parts.erase(parts.begin());
    }
  }
  char name[81] = "";
  LVGetRegToolMenuName(site, key, 1, name, sizeof name);
  std::string text = Bounded(name, 80);
  // Group 3 entries go without dots: ExecuteCommand just stores the chosen tool as the default and
  // opens nothing.
  if (g <= 2) text += "...";
  return AddEntry(g, parts, text, tool);
}

// Walks the path down from the root popup, makes the submenus that are missing and inserts the
// tool under the next free command. Commands follow the order of arrival, not the place in the
// menu. A skipped tool gives 1, a failed menu call 0.
int ToolMenuMap::AddEntry(int g, const std::vector<std::string> &path, const std::string &text, WORD tool) {
  Group &gr = m_groups[g];
  // a group whose command range is used up gives no more entries
  if (gr.next > gr.last) return 1;
  if (!gr.items[0].menu) return 1;
  HINSTANCE res = AfxGetResourceHandle();
  char placeholderText[128] = "";
  LoadStringA(res, gr.placeholderText, placeholderText, sizeof placeholderText);
  // Has to run after the new item is in and before the counters go up: it takes zero counters as
  // the sign that the placeholder is still there. It runs backwards since a deletion shifts the
  // items behind it.
  auto firstReal = [&](int item) {
    if (gr.items[size_t(item)].entries + gr.items[size_t(item)].popups > 0) return;
    HMENU m = gr.items[size_t(item)].menu;
    for (int k = GetMenuItemCount(m) - 1; k >= 0; --k)
      if (GetMenuItemID(m, k) == gr.placeholder) DeleteMenu(m, UINT(k), MF_BYPOSITION);
  };
  int parent = 0;
  for (const std::string &part : path) {
    int found = -1;
    // Stops before index 0, the nameless root. The parent must match as well as the name, so a
    // "Blur" under two different popups stays two popups.
    for (int k = int(gr.items.size()) - 1; k > 0; --k)
      if (gr.items[size_t(k)].parent == parent && SameName(gr.items[size_t(k)].name, part)) {
        found = k;
        break;
      }
    if (found < 0) {
      HMENU popup = CreatePopupMenu();
      if (!popup) return 0;
      AppendMenuA(popup, MF_STRING | MF_GRAYED, gr.placeholder, placeholderText);
      HMENU pm = gr.items[size_t(parent)].menu;
      int pos = SortedInsertPosition(pm, part);
      if (!InsertMenuA(pm, UINT(pos), MF_BYPOSITION | MF_POPUP | MF_STRING, UINT_PTR(popup), part.c_str())) {
        // Until InsertMenuA succeeds the new popup belongs to this function; afterwards the parent
        // menu destroys it.
        DestroyMenu(popup);
        return 0;
      }
      firstReal(parent);
      ++gr.items[size_t(parent)].popups;
      Item it;
      it.name = part;
      it.menu = popup;
      it.position = pos;
      it.parent = parent;
      // The vector may move its items here, which is why parents are remembered by index and not
      // by pointer or reference.
      gr.items.push_back(it);
      found = int(gr.items.size()) - 1;
    }
    parent = found;
  }
  HMENU m = gr.items[size_t(parent)].menu;
  UINT command = gr.next;
  // The item count as a position means the end of the menu.
  int pos = gr.sorted ? SortedInsertPosition(m, text) : GetMenuItemCount(m);
  if (!InsertMenuA(m, UINT(pos), MF_BYPOSITION | MF_STRING, command, text.c_str())) return 0;
  firstReal(parent);
  ++gr.items[size_t(parent)].entries;
  ++gr.next;
  gr.commands.emplace_back(tool, WORD(command));
  return 1;
}

// The held tools are released first, while the status sources and the command lists still exist.
// The menus keep their entries; what is cleared is the knowledge of which tool a command stands
// for.
void ToolMenuMap::Destroy() {
  SweepHeldTools(true);  // the tool windows still open go with their tools
  CStatusBarSources &sb = App().m_statusSources;
  for (int *s : {&menuSource, &frameTextSource, &paneTextSource}) {
    if (*s) sb.UnregisterSource(*s);
    *s = 0;
  }
  for (Group &gr : m_groups) {
    gr.items.clear();
    gr.commands.clear();
    gr.next = gr.first;
  }
  m_built = false;
}

// Gives 0 for a number outside the ranges, such as 899, and for one in a range that no tool was
// given. A nonzero low byte in flag leaves out the area types of group 3.
WORD ToolMenuMap::ToolIdFromCommand(UINT command, int flag) const {
  int g = -1;
  if (command >= 500 && command <= 510) g = 1;
  else if (command >= 511 && command <= 559) g = 2;
  else if (command >= 560 && command <= 898) g = 0;
  else if (command >= 900 && command <= 998 && (flag & 0xFF) == 0) g = 3;
  if (g < 0) return 0;
  for (auto &p : m_groups[g].commands)
    if (p.second == command) return p.first;
  return 0;
}

// Group 3 is not searched, so an area tool gives 0.
UINT ToolMenuMap::CommandFromToolId(WORD tool) const {
  for (int g : {1, 2, 0})
    for (auto &p : m_groups[g].commands)
      if (p.first == tool) return p.second;
  return 0;
}

// The place is kept in m_enumGroup and m_enumIndex between calls, and after the last entry the
// result stays 0 until they are set back. m_enumGroup counts within order, so its value 0 means
// group 1. Group 3 is not listed.
WORD ToolMenuMap::NextEntry(UINT *command) {
  static const int order[3] = {1, 2, 0};
  while (m_enumGroup < 3) {
    const Group &gr = m_groups[order[m_enumGroup]];
    if (size_t(m_enumIndex) < gr.commands.size()) {
      auto p = gr.commands[size_t(m_enumIndex++)];
      if (command) *command = p.second;
      return p.first;
    }
    ++m_enumGroup;
    m_enumIndex = 0;
  }
  return 0;
}

// Returns 1 when the command was carried out and 0 when it stands for no tool or the instance
// could not be made.
int ToolMenuMap::ExecuteCommand(UINT command) {
  LVSITE *site = GlobalSite();
  WORD tool = ToolIdFromCommand(command, 0);
  if (!tool) return 0;
  if (command >= 900) {
    if (!m_groups[3].items.empty() && m_groups[3].items[0].menu) {
      char id[21] = "";
      // The default area type is stored under the tool's ID name, at most 20 characters, not under
      // its number.
      LVGetRegToolIDName(site, tool, id, sizeof id);
      LVWriteProfileString(site, "DefAreaManager", "FrgManager", id);
    }
    return 1;
  }
  SweepHeldTools(false);  // what the user closed meanwhile goes first
  LVTOOLINSTANCE *area = LVCreateToolInstanceByIDNumber(site, tool, nullptr);
  if (!area) {
    LVPrintErrorState(site);
    return 0;
  }
  // The instance lives on in its tool window or its open panes, held until the user closes
  // them; a tool that got neither (no pane of its own or of the area tool) has nothing left
  // to do, and our reference goes.
  HoldIfShown(site, area);
  return 1;
}

void HoldIfShown(LVSITE *site, LVTOOLINSTANCE *tool) {
  if (ToolInstanceShown(site, tool))
    HoldToolInstance(tool);
  else
    LVDeleteTool(site, tool);
}

namespace {
// An entry stands for one reference, given back by the sweep that removes it.
std::vector<LVTOOLINSTANCE *> g_heldTools;  // user-interface thread only
}  // namespace

// A tool shows itself while its tool window exists (its dialog panes live there) or one of its
// message-hook panes is open.
bool ToolInstanceShown(LVSITE *site, LVTOOLINSTANCE *area) {
  if (!site || !area) return false;
  auto shows = [site](LVTOOLINSTANCE *t) {
    for (int k = 0; t && k < t->paneCount; ++k)
      if (t->panes[k].open && (t->panes[k].def.kindFlags & 7) == 0) return true;
    LVTOOLWND *w = nullptr;
    // Having no tool window is an ordinary answer to this question, so the query is put between
    // freezing and unfreezing the error state; w then stays null.
    LVFreezeError(site);
    LVGetParameter(site, t, LVSP_TOOLWND, 0, &w);
    LVUnfreezeError(site);
    // Worked out before the release, since w may not be used after it.
    const bool window = w && LVGetPaneDialogWindow(site, w);
    if (w) LVReleaseToolWnd(w);
    return window;
  };
  LVTOOLINSTANCE *effect = nullptr;
  LVFreezeError(site);
  LVGetParameter(site, area, 1, 0, &effect);
  LVUnfreezeError(site);
  const bool shown = shows(area) || (effect && shows(effect));
  // Parameter 1 handed out a reference of its own, given back once both instances have been looked
  // at.
  if (effect) LVDeleteTool(site, effect);
  return shown;
}

void HoldToolInstance(LVTOOLINSTANCE *area) {
  if (area) g_heldTools.push_back(area);
}

size_t HeldToolCount() { return g_heldTools.size(); }
// The pointer is lent: the list keeps its reference, and a later sweep may end the instance.
LVTOOLINSTANCE *HeldTool(size_t i) { return i < g_heldTools.size() ? g_heldTools[i] : nullptr; }

namespace {
// With a fixed id on the same window a second SetTimer restarts the waiting timer, so several
// postponed sweeps become one.
constexpr UINT_PTR kSweepLaterTimer = 0x5EE7;

// A window timer repeats, so it is stopped first. If a tool still runs, SweepHeldTools sets it
// anew, which asks again every 100 ms.
void CALLBACK SweepLater(HWND h, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(h, id);
  SweepHeldTools(false);
}
}  // namespace

void SweepHeldTools(bool all) {
  LVSITE *site = GlobalSite();
  if (!site || !site->priv) return;
  // a tool window closed while its tool runs (the run pumps messages): releasing the tool now
  // would unload the module the run returns to, so the sweep waits for the run to end
  if (!all && LVToolRunsUnderway()) {
    // Without a frame window nothing is scheduled; the instances stay listed for the next sweep.
    if (App().m_mainFrame && App().m_mainFrame->m_hWnd)
      ::SetTimer(App().m_mainFrame->m_hWnd, kSweepLaterTimer, 100, SweepLater);
    return;
  }
  // taken out of the list before the release: a release may close windows that ask again
  std::vector<LVTOOLINSTANCE *> gone;
  for (auto it = g_heldTools.begin(); it != g_heldTools.end();) {
    if (all || !ToolInstanceShown(site, *it)) {
      gone.push_back(*it);
      it = g_heldTools.erase(it);
    } else {
      ++it;
    }
  }
  for (LVTOOLINSTANCE *t : gone) LVDeleteTool(site, t);
}

// Windows assigns the number at run time, so it can be compared with a message but not used as a
// case label.
UINT SweepToolsMessage() {
  static const UINT m = ::RegisterWindowMessageA("LvSweepToolInstances");
  return m;
}

// Both failures return 0; notATool tells them apart, 1 when the command belongs to no tool and 0
// when the tool is known but its help could not be reached.
int ToolMenuMap::ShowToolHelp(UINT command, int *notATool) {
  if (notATool) *notATool = 0;
  WORD tool = ToolIdFromCommand(command, 0);
  if (!tool) {
    if (notATool) *notATool = 1;
    return 0;
  }
  LVSITE *site = GlobalSite();
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  // The help function lies in the tool's module, which has to stay loaded during the call. The
  // paths after this point run through the unlock at the end.
  if (!LVLockRegToolLibrary(site, key, 1)) {
    LVSetErrorCode(site, LVE_BADARG, "Menu", __LINE__, 0);
    LVPrintErrorState(site);
    return 0;
  }
  void *entries[LVEP_COUNT] = {};
  int r = 0;
  if (LVGetRegToolInterface(site, key, 1, entries) && entries[0]) {
    auto help = reinterpret_cast<LVTOOL_HELP>(entries[0]);
    // An answer of -1 says that the tool has no help of its own; the user is then told the
    // module's name, and the request still counts as handled.
    if (help(site, 2, reinterpret_cast<void *>(uintptr_t(tool))) == -1) {
      char module[MAX_PATH] = "", fmt[256] = "", caption[128] = "";
      LVGetRegToolDLLName(site, key, 1, module, sizeof module);
      LoadStringA(AfxGetResourceHandle(), IDS_NOTOOLHELP, fmt, sizeof fmt);
      LoadStringA(AfxGetResourceHandle(), IDS_ERRORCAPTION, caption, sizeof caption);
      std::string text = fmt;
      size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, module);
      MessageBoxA(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, text.c_str(), caption, MB_OK);
    }
    r = 1;
  } else {
    LVSetErrorCode(site, LVE_BADARG, "Menu", __LINE__, 0);
    LVPrintErrorState(site);
  }
  LVUnlockRegToolLibrary(site, key, 1);
  return r;
}

// F1 on a popup: a group's root popup and its submenus have the group's own help; the
// others the menu's help by their number, counted without the groups' popups before them.
// Only group 3 (the area types) is in the frame's menu.
void ToolMenuMap::HelpOnPopup(int n, bool frame) {
  // Example: group 1 begins at index 5 and has 3 popups with its root. n = 5 gets the group's own
  // help, 6 and 7 the submenu help. For n = 9 those 3 are taken off, and the text index is 9 - 3 +
  // 1 = 7.
  int before = 0;
  for (int g = 0; g < 4; ++g) {
    Group &gr = m_groups[g];
    if (frame && gr.keepOutOfFrame) continue;
    int index = gr.docHelpIndex;
    if (frame) {
      // Worked out at the first need and kept; while it is negative the next F1 tries again.
      if (gr.frameHelpIndex < 0) {
        HMENU options = App().m_framePopups[3] ? GetSubMenu(App().m_framePopups[3], 1) : nullptr;
        int a = PopupPosition(App().m_frameMenu, options), b = PopupPosition(App().m_frameMenu, App().m_framePopups[0]);
        gr.frameHelpIndex = a >= 0 && b >= 0 ? a - b : -1;
      }
      index = gr.frameHelpIndex;
    }
    int count = int(gr.items.size());
    if (index < 0 || gr.commands.empty()) continue;
    if (n >= index && n < index + count) {
      if (n == index) StringHelp(UINT(190 + g), UINT(79 + g), 0);
      else StringHelp(UINT(195 + g), UINT(85 + g), 0);
      return;
    }
    if (index + count <= n) before += count;
  }
  if (frame) StringHelp(520, 500, n - before + 1);
  else StringHelp(3000, 1000, n - before + 1);
}

// Called as the selection moves, so that the later key press, which carries no menu item, can be
// related to one.
void RecordMenuSelection(int kind, UINT id, HMENU menu) {
  g_selKind = kind;
  g_selId = id;
  g_selMenu = menu;
}

int ShowMenuItemHelp() {
  switch (g_selKind) {
    case 1: StringHelp(3000, 1000, 0); return 1;
    case 3: StringHelp(4600, 2600, 0); return 1;
    case 5: StringHelp(4700, 2700, 0); return 1;
    // Drops the lowest four bits and keeps the next eight: id 0xF060 gives 6, so strings 4707 and
    // 2707.
    case 6: StringHelp(4701, 2701, int((g_selId / 16) % 256)); return 1;
    case 7:
    case 9: {
      bool frame = g_selKind == 7;
      HMENU root = frame ? App().m_frameMenu : App().m_docMenu;
      HMENU file = frame ? App().m_framePopups[0] : App().m_docPopups[0];
      // Both positions are taken in the same menu, and their difference counts from the File popup
      // as 0, the way docHelpIndex does.
      int at = PopupPosition(root, g_selMenu), first = PopupPosition(root, file);
      if (at < 0 || first < 0 || !App().m_toolMenus) return 0;
      App().m_toolMenus->HelpOnPopup(at - first, frame);
      return 1;
    }
    case 8:
    case 10: {
      int notATool = 0;
      if (!App().m_toolMenus) return 0;
      App().m_toolMenus->ShowToolHelp(g_selId, &notATool);
      // Help that failed for a real tool still counts as handled, since its error was already
      // shown; a command of no tool lets F1 go on.
      return !notATool;
    }
    default: return 0;
  }
}

// Returning 1 swallows the key. F1 without help for the item, like other input, goes on to the
// next hook.
LRESULT CALLBACK MenuHelpFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  const MSG *m = reinterpret_cast<const MSG *>(lParam);
  if (code == MSGF_MENU && m && m->message == WM_KEYDOWN && m->wParam == VK_F1 && ShowMenuItemHelp()) return 1;
  return CallNextHookEx(App().m_menuFilterHook, code, wParam, lParam);
}

// Reads string textBase + 3 from the tool's module. A missing string gives an empty text and still
// 1; 0 means the tool was not found or its library not locked. The lock is the last of the tests,
// so a failed one leaves nothing to undo.
int LoadRegToolString(WORD tool, int, char *buffer, int size) {
  LVSITE *site = GlobalSite();
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  LVTOOLINFO info = {};
  if (!buffer || size < 1 || !LVGetRegToolInfo(site, key, 1, &info) || !LVLockRegToolLibrary(site, key, 1)) return 0;
  HMODULE m = LVGetRegToolModule(site, key, 1);
  if (LoadStringA(m, info.textBase + 3, buffer, size) <= 0) buffer[0] = 0;
  LVUnlockRegToolLibrary(site, key, 1);
  return 1;
}

// ---- the program's menus

void CLvex40App::RegisterDocumentMenu(HMENU menu) {
  if (!menu) return;
  m_docMenu = menu;
  for (int k = 0; k < 11; ++k) m_docPopups[k] = GetSubMenu(menu, k);
  // Positions count from 0 and must fit the menu resource; a popup that is absent leaves a null
  // target. The four targets have to be set before Build, which copies them.
  m_groupTargets[0] = m_docPopups[5];
  m_groupTargets[1] = m_docPopups[3] ? GetSubMenu(m_docPopups[3], 0) : nullptr;
  m_groupTargets[2] = m_docPopups[3] ? GetSubMenu(m_docPopups[3], 2) : nullptr;
  m_groupTargets[3] = m_docPopups[8] ? GetSubMenu(m_docPopups[8], 1) : nullptr;
  if (m_toolMenus && m_hooksInstalled) m_toolMenus->Build();
}

void CLvex40App::RegisterFrameMenu(HMENU menu) {
  if (!menu) return;
  m_frameMenu = menu;
  for (int k = 0; k < 6; ++k) m_framePopups[k] = GetSubMenu(menu, k);
  // The frame's popup 3 is made a copy of the document's popup 8, area types included, so the
  // document menu has to be registered and built earlier.
  if (m_docPopups[8] && m_framePopups[3] && m_hooksInstalled) {
    EmptyPopup(m_framePopups[3]);
    CopyPopup(m_framePopups[3], m_docPopups[8]);
  }
}

// Popups 3 and 5 are refilled from the document menu to carry the tool entries; this waits until
// the document menu is known.
void CLvex40App::RegisterInPlaceMenu(HMENU menu) {
  if (!menu) return;
  for (int k = 1; k <= 9; ++k) m_inPlacePopups[k] = GetSubMenu(menu, k);
  if (m_docPopups[5]) {
    if (HMENU p = GetSubMenu(menu, 3)) EmptyPopup(p), CopyPopup(p, m_docPopups[3]);
    if (HMENU p = GetSubMenu(menu, 5)) EmptyPopup(p), CopyPopup(p, m_docPopups[5]);
  }
}

// Refills the same two popups as the in-place menu but remembers no handles.
void CLvex40App::RegisterEmbeddingMenu(HMENU menu) {
  if (!menu || !m_docPopups[5]) return;
  if (HMENU p = GetSubMenu(menu, 3)) EmptyPopup(p), CopyPopup(p, m_docPopups[3]);
  if (HMENU p = GetSubMenu(menu, 5)) EmptyPopup(p), CopyPopup(p, m_docPopups[5]);
}

HMENU CLvex40App::GetMenuPopup(BOOL inPlace, int type, int index) {
  if (inPlace) return index >= 0 && index <= 9 ? m_inPlacePopups[index] : nullptr;
  if (type < 0 || type > 10) return nullptr;
  if (m_openDocuments > 0) return m_docPopups[type];
  // Maps a document popup to its place in the shorter frame menu: 8 becomes 3, while 3 to 7 have
  // no counterpart there and give null when no document is open.
  static const int frameOf[11] = {0, 1, 2, -1, -1, -1, -1, -1, 3, 4, 5};
  return frameOf[type] >= 0 ? m_framePopups[frameOf[type]] : nullptr;
}
