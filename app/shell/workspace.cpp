// Workspaces in and out of the program: the file layout of workspacefile.h bound to the
// private-profile functions, the images' state collected from their windows and given back,
// the tool windows, the commands and the recent-workspace list.
#include "workspace.h"

#include <win/profile.h>
#include <win/replacefile.h>

#include <fraglib.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <selstore.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "dochosthooks.h"
#include "docopen.h"
#include "frame.h"
#include "shell.h"
#include "toolhold.h"

namespace workspace {

namespace {

// Records host error 21 with the path as its detail text and shows nothing itself; SaveWorkspace
// prints the recorded state once WriteWorkspaceFile has returned 0.
void WsWriteError(const std::string &path) {
  CLvex40App &app = App();
  LVSetErrorCode(&app.m_site, 21, __FILE__, __LINE__, 0);
  LVSetErrorStringExt(&app.m_site, 0, path.c_str(), 0);
}

}  // namespace

// WriteTools and WriteImages decide which sections and keys there are; this function only supplies
// the setter that puts each one into the temporary file.
bool WriteFile(const std::string &path, const std::vector<ToolWindow> &tools, const std::vector<Image> &images) {
  // The keys go into a new file beside the old one, which it replaces only when every key
  // went in: a failed write leaves the old workspace as it was.
  LvReplaceFile out;
  if (!out.Begin(path.c_str())) {
    WsWriteError(path);
    return false;
  }
  // Once false it stays false, so one lost key spoils the whole file even if later keys go in and
  // whatever the layout functions do with the setter's result.
  bool whole = true;
  Setter set = [&](const std::string &s, const std::string &k, const std::string &v) {
    if (WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), out.TempPath())) return true;
    whole = false;
    return false;
  };
  WriteTools(tools, set);
  WriteImages(images, set);
  // A Commit that fails falls through to the same Abort and error as a lost key.
  if (whole && out.Commit()) return true;
  out.Abort();
  WsWriteError(path);
  return false;
}

// The closing '/' stays: "a/b/c.x" gives "a/b/". A path with no '/' gives an empty string.
std::string FolderOf(const std::string &path) {
  size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

namespace {

// The path a document was saved to or opened from ("" for none).
std::string WsPathOf(CLvex40Doc *doc) {
  if (!doc) return {};
  return std::string(LPCSTR(doc->GetPathName()));
}

// The document's image views in the order they were made.
std::vector<CLvex40View *> WsViews(CLvex40Doc *doc) {
  std::vector<CLvex40View *> out;
  POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
  // GetNextView moves pos on by itself; views of other classes fail the cast and are left out.
  while (pos)
    if (auto *v = dynamic_cast<CLvex40View *>(doc->GetNextView(pos))) out.push_back(v);
  return out;
}

// Null when the view has no window yet or its parent is not a CZelkoChildFrm, so callers must test
// the result before using it.
CZelkoChildFrm *WsFrameOf(CLvex40View *v) {
  return v && v->m_hWnd ? dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandle(::GetParent(v->m_hWnd))) : nullptr;
}

View WsCollectView(CLvex40View *v, HWND activeView) {
  View w;
  w.active = v->m_hWnd == activeView;
  CZelkoChildFrm *frame = WsFrameOf(v);
  if (frame) {
    WINDOWPLACEMENT wp = {};
    // The structure's length must be set before the call, or Windows may refuse it.
    wp.length = sizeof wp;
    if (GetWindowPlacement(frame->m_hWnd, &wp)) {
      // Recorded as 1 normal, 2 minimised, 3 maximised; other show commands count as normal.
      // WsRestoreView and OpenWorkspace read the same three values.
      w.show = wp.showCmd == SW_SHOWMINIMIZED ? 2 : wp.showCmd == SW_SHOWMAXIMIZED ? 3 : 1;
      w.minX = wp.ptMinPosition.x, w.minY = wp.ptMinPosition.y;
      w.maxX = wp.ptMaxPosition.x, w.maxY = wp.ptMaxPosition.y;
      // The normal rectangle is taken even from a minimised or maximised window, so the size it
      // goes back to is not lost.
      w.left = wp.rcNormalPosition.left, w.top = wp.rcNormalPosition.top;
      w.right = wp.rcNormalPosition.right, w.bottom = wp.rcNormalPosition.bottom;
    }
    // a view with rulers: the normal rectangle less the rulers' thickness
    if (v->m_showRulers) {
      // WsRestoreView adds the same amount back, and the two must stay a pair. With a thickness of
      // 20, a right edge of 420 is recorded as 400 and restored as 420.
      w.right -= frame->m_thickness;
      w.bottom -= frame->m_thickness;
    }
    w.rulerUnit = std::clamp(frame->m_units, 0, 3);
  }
  // Percent() counts in hundredths, so a view at 150 is handed on as the factor 1.5.
  w.zoom = ZoomPercent(v->Percent() / 100.0);
  const POINT o = v->ScrollOrigin();
  w.scrollX = o.x, w.scrollY = o.y;
  w.rulers = v->m_showRulers ? 1 : 0;
  w.grid = v->m_showGrid ? 1 : 0;
  w.snapToGrid = v->m_snapGrid ? 1 : 0;
  w.guides = v->m_showGuides ? 1 : 0;
  w.snapToGuides = v->m_snapGuides ? 1 : 0;
  return w;
}

// The recorded placement, rulers, zoom, scroll position, grid and guides given to a window.
void WsRestoreView(CLvex40View *v, const View &w) {
  // May be null; zoom, scroll position, grid and guides are then still restored, and only the
  // ruler units and the placement are passed over.
  CZelkoChildFrm *frame = WsFrameOf(v);
  // the rulers first: showing or hiding them sizes the frame
  v->m_showRulers = w.rulers ? 1 : 0;
  ViewHost()->InitRulers(v);
  if (frame) frame->SetRulerUnits(std::clamp(w.rulerUnit, 0, 3));
  if (frame) {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    // Without this flag SetWindowPlacement ignores ptMinPosition.
    wp.flags = WPF_SETMINPOSITION;
    // a maximised window is maximised by the workspace's window manager, which takes its
    // caption into the main window's menu bar: it is placed normal first
    wp.showCmd = w.show == 2 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    wp.ptMinPosition = POINT{w.minX, w.minY};
    wp.ptMaxPosition = POINT{w.maxX, w.maxY};
    wp.rcNormalPosition = RECT{w.left, w.top, w.right, w.bottom};
    // the rulers' thickness the record left out comes back with the rulers, as showing them
    // after the placement would give it
    if (v->m_showRulers) {
      wp.rcNormalPosition.right += frame->m_thickness;
      wp.rcNormalPosition.bottom += frame->m_thickness;
    }
    // The normal rectangle is set before any maximising, so that restoring the window later brings
    // back the recorded size.
    SetWindowPlacement(frame->m_hWnd, &wp);
    CMainFrame *main = App().m_mainFrame;
    if (w.show == 3 && main && main->m_hWndMDIClient)
      ::SendMessageA(main->m_hWndMDIClient, WM_MDIMAXIMIZE, WPARAM(frame->m_hWnd), 0);
  }
  // The zoom goes before the scroll position, because the recorded offset was read at the recorded
  // zoom. A value outside the range is pulled in: 0 becomes 1, 5000 becomes 3200.
  v->SetZoom(std::clamp(w.zoom, 1, 3200));
  v->ScrollToPoint(w.scrollX, w.scrollY);
  v->SetShowGrid(w.grid != 0);
  v->m_snapGrid = w.snapToGrid ? 1 : 0;
  v->SetShowGuides(w.guides != 0);
  v->m_snapGuides = w.snapToGuides ? 1 : 0;
  // Once more at the end, since zoom and scroll position have changed since InitRulers.
  if (v->m_showRulers) ViewHost()->UpdateRulers(v);
}

// A selection file name as recorded: a plain name inside "Selections", never a way out of it.
bool WsPlainName(const std::string &name) {
  // "..", "a/b" and "a\b" are refused. The empty name, which SaveSelection returns when nothing
  // was stored, fails as well, so RestoreImage then looks for no file.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

Image CollectImageState(void *doc, HWND activeView) {
  Image im;
  CLvex40Doc *d = ImageDocument(doc);
  // Something that is not an image document gives a default Image with an empty path, which
  // RestoreImage passes over.
  if (!d) return im;
  im.path = WsPathOf(d);
  // A negative index from the layer manager is recorded as 0.
  if (CLayersManager *m = d->Layers()) im.activeLayer = std::max(0, m->GetLayerIndex(d->GetActiveLayer()));
  std::vector<CLvex40View *> views = WsViews(d);
  // The earliest 50 views are kept; if the active one comes later, no view of this image is marked
  // active.
  if (views.size() > 50) views.resize(50);
  for (CLvex40View *v : views) im.views.push_back(WsCollectView(v, activeView));
  if (im.views.empty()) im.views.emplace_back();  // no window counts as one
  return im;
}

std::string SaveSelection(void *doc) {
  CLvex40Doc *d = ImageDocument(doc);
  // The fragment belongs to this function from here on and is deleted below whether or not the
  // file was written.
  FRAGMENT *sel = d ? d->GetSelection() : nullptr;
  if (!sel) return {};
  const std::string folder = SelectionFolder();
  // The callback tells SelectionFileName whether a name is already taken: stat returning 0 means
  // that a file of that name exists.
  std::string name = SelectionFileName([&](const std::string &n) {
    struct stat st;
    return stat((folder + "/" + n + ".frg").c_str(), &st) == 0;
  });
  // A failed write clears the name, so the workspace does not refer to a selection file that was
  // not properly written.
  if (!name.empty() && !SaveSelectionToFile(sel, (folder + "/" + name + ".frg").c_str())) name.clear();
  DeleteFragment(sel);
  return name;
}

void *RestoreImage(const Image &im, HWND *activeView, int *activeShow) {
  // a workspace listed as an image would open itself again
  if (im.path.empty() || IsWorkspaceFile(im.path.c_str())) return nullptr;
  CLvex40App &app = App();
  // Opening an image reads application-wide settings: window fitting, the placement for new child
  // windows and the view defaults. They are changed for this one image and put back at the end, so
  // a new early return between here and there would leave them changed for the windows the user
  // opens later.
  const int keepFit = app.m_fitWindows;
  const RECT keepPlace = CChildFrame::s_placement;
  int keepDefaults[6];
  std::copy(CLvex40View::s_defaults, CLvex40View::s_defaults + 6, keepDefaults);
  app.m_fitWindows = 0;
  if (!im.views.empty()) {
    const View &first = im.views.front();
    // The document's first window is made during OpenImageFile, so its rectangle has to be in
    // place beforehand.
    CChildFrame::s_placement = RECT{first.left, first.top, first.right, first.bottom};
  }
  CLvex40View::s_defaults[0] = 0;  // new views start with grid and guides hidden
  CLvex40View::s_defaults[2] = 0;
  void *doc = nullptr;
  {
    // The earlier value is put back instead of 0, so a call made while the flag is already set
    // does not clear it.
    const int keepOpening = app.m_openingFromFile;
    app.m_openingFromFile = 1;
    doc = CLvex40DocManager::OpenImageFile(im.path.c_str());
    app.m_openingFromFile = keepOpening;
  }
  CLvex40Doc *d = ImageDocument(doc);
  if (d) {
    // If the document has no layer at the recorded index, it keeps the active layer it opened
    // with.
    if (CLayersManager *m = d->Layers())
      if (CLayer *l = m->GetLayerAt(im.activeLayer)) d->SetActiveLayer(l, FALSE, FALSE);
    bool remembered = false;
    for (size_t k = 0; k < im.views.size(); ++k) {
      const View &w = im.views[k];
      HWND window = nullptr;
      // The first record goes to the window that came with the document, and each further one gets
      // a new window: three views mean one existing window and two made here.
      if (k == 0) {
        window = docwin::ViewWindow(doc);
      } else {
        CChildFrame::s_placement = RECT{w.left, w.top, w.right, w.bottom};
        window = docwin::NewWindow(doc);
      }
      CLvex40View *v = window ? ViewOfWindow(window) : nullptr;
      // A window that could not be made loses only its own record; the remaining views are still
      // restored.
      if (!v) continue;
      WsRestoreView(v, w);
      // If several views of one image are marked active, the first one restored counts.
      if (w.active && !remembered) {
        remembered = true;
        if (activeView) *activeView = window;
        if (activeShow) *activeShow = w.show;
      }
    }
    if (WsPlainName(im.selection)) {
      const std::string path = SelectionFolder() + "/" + im.selection + ".frg";
      int status = 0;
      // The loaded fragment stays owned here and is deleted after SetSelection; a file that cannot
      // be loaded leaves the image without the recorded selection.
      if (FRAGMENT *f = LoadSelectionFromFile(path.c_str(), &status)) {
        d->SetSelection(f, FALSE);
        DeleteFragment(f);
        LVUpdateGSelection(&app.m_site);
      }
    }
  }
  app.m_fitWindows = keepFit;
  CChildFrame::s_placement = keepPlace;
  std::copy(keepDefaults, keepDefaults + 6, CLvex40View::s_defaults);
  return doc;
}

// Walks the desktop's child windows from the top of the stacking order down, and the panes within
// each tool window. A window holding two different tools gives two entries with the same position,
// because the position is the window's and not the pane's.
std::vector<ToolWindow> CollectToolWindows() {
  std::vector<ToolWindow> out;
  LVSITE *site = &App().m_site;
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (!LVIsPaneDlgWindow(site, w)) continue;
    LVTOOLWND *tw = LVHWNDToPaneDialog(site, w);
    if (!tw) continue;
    // Compared only with the last tool recorded from the same window: panes A, A, B give A and B,
    // while A, B, A give all three. It starts empty for each window, so a tool open in two windows
    // is listed twice.
    std::string previous;
    for (LVPANEGROUP *p = LVGetNextPane(site, tw, nullptr); p; p = LVGetNextPane(site, tw, p)) {
      LVTUNERDATA *data = LVGetPaneData(site, p);
      if (!data || !data->tool) continue;
      // The low 16 bits of the tool ID are the number under which the registered tool is looked
      // up.
      const WORD id = WORD(LVGetToolID(site, data->tool) & 0xFFFF);
      LVTOOLINFO info = {};
      if (!LVGetRegToolInfo(site, reinterpret_cast<const void *>(uintptr_t(id)), 1, &info)) continue;
      char name[64] = "";
      LVGetRegToolIDName(site, id, name, sizeof name);
      const DWORD method = info.capsFlags[0] & 7;
      // the selection-area tools and the area type are not tool windows of their own
      if (method == 4 || method == 5 || !name[0] || strcmp(name, "##lv_Area_Type") == 0 || previous == name) continue;
      previous = name;
      RECT r = {};
      ::GetWindowRect(w, &r);
      ToolWindow t;
      t.id = name;
      t.minimized = LVIsDlgIconic(site, w) != 0;
      t.x = r.left;
      t.y = r.top;
      out.push_back(t);
    }
  }
  return out;
}

// Each tool is made first and its window then found as the active pane dialog, so nothing that
// could activate another tool window may come between the two steps.
void RestoreToolWindows(const std::vector<ToolWindow> &tools) {
  CLvex40App &app = App();
  LVSITE *site = &app.m_site;
  // each new tool window opens beside the others (the pin pressed), also for the settings
  const int keepPin = app.m_drawingPin;
  app.m_drawingPin = 1;
  app.WriteProfileInt("PinState", "DrawingPinPressed", 1);
  for (const ToolWindow &t : tools) {
    // 0 stands for a name that is not registered; such an entry is skipped like a tool that cannot
    // be made.
    const WORD id = LVGetRegToolIDNumber(site, t.id.c_str());
    LVTOOLINSTANCE *tool = id ? LVCreateToolInstanceByIDNumber(site, id, nullptr) : nullptr;
    if (!tool) continue;  // a tool that cannot be made is passed over
    HoldIfShown(site, tool);
    LVTOOLWND *tw = LVGetActivePaneDialog(site);
    HWND w = tw ? LVGetPaneDialogWindow(site, tw) : nullptr;
    if (!w) continue;
    ::SetWindowPos(w, nullptr, t.x, t.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Minimised only after the move, so that the recorded position applies to the open window and
    // not to its minimised form.
    if (t.minimized) ::ShowWindow(w, SW_MINIMIZE);
  }
  // The loop leaves entries with continue and never returns, so the pin is put back in memory and
  // in the settings even when no tool could be made.
  app.m_drawingPin = keepPin;
  app.WriteProfileInt("PinState", "DrawingPinPressed", keepPin);
}

}  // namespace workspace

// ---- the Gadget dialog and the tool windows

bool WorkspaceFileDialog(char *buffer, bool open) {
  if (!buffer) return false;
  CString caption, folder, extension;
  caption.LoadString(open ? 10433 : 10431);
  folder.LoadString(10432);
  extension.LoadString(10244);
  // Only a result of 1 counts as OK; callers use the buffer only after true and also check that it
  // is not empty.
  return LVOpenGadgetDialog(&App().m_site, nullptr, caption, open ? 1 : 0, folder, extension, buffer, MAX_PATH, 0) ==
         1;
}

// Stops at the first tool window found. OnUpdateSaveWorkspace uses it so that a workspace can be
// saved with tool windows alone and no image open.
bool AnyPaneDialogOpen() {
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (LVIsPaneDlgWindow(&App().m_site, w)) return true;
  return false;
}

// ---- the recent-workspace list

BOOL CRecentWSList::GetDisplayName(CString &name, int index, LPCSTR, int, BOOL) const {
  // FALSE for an index outside the list or an empty slot, leaving name untouched.
  if (index < 0 || index >= GetSize() || m_names[size_t(index)].IsEmpty()) return FALSE;
  std::string path = LPCSTR(m_names[size_t(index)]);
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is looked for after the folder is cut off, so a dot in a folder name does no harm.
  // "/w.old/birds.v2.ext" gives "birds.v2": only the last extension goes.
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.resize(dot);
  if (file.size() > 255) file.resize(255);
  name = file.c_str();
  return TRUE;
}

void CRecentWSList::UpdateMenu(CCmdUI *ui) {
  HMENU menu = ui->m_hMenu;
  // The placeholder's text is read once, before the framework's UpdateMenu can replace it with
  // entries; without m_textKept a later call would store an entry's name as the placeholder.
  if (menu && !m_textKept) {
    char text[256] = "";
    ::GetMenuStringA(menu, ui->m_nID, text, sizeof text, MF_BYCOMMAND);
    m_originalText = text;
    m_textKept = true;
  }
  // Entries fill the list from the front, so an empty first slot means an empty list.
  if (m_names[0].IsEmpty()) {
    if (!m_originalText.IsEmpty()) ui->SetText(m_originalText);
    ui->Enable(FALSE);
    return;
  }
  CRecentFileList::UpdateMenu(ui);
}

// ---- the application's side

void CLvex40App::InitRecentWorkspaces() {
  // (the desktop's file types name the workspace type; the list needs nothing more)
  delete m_recentWorkspaces;
  // Holds up to four entries. The old list is deleted first, so a second call replaces it.
  m_recentWorkspaces = new CRecentWSList(0, "Recent Workspace File List", "File%d", 4);
  m_recentWorkspaces->ReadList();
}

void CLvex40App::AddToRecentWorkspaces(const char *path) {
  if (m_recentWorkspaces && path && *path) m_recentWorkspaces->Add(path);
}

BOOL CLvex40App::OnOpenRecentWorkspace(UINT id) {
  if (!m_recentWorkspaces) return FALSE;
  // Menu IDs run on from 57625, so 57627 is index 2. An ID outside the list returns FALSE, leaving
  // the command unhandled.
  const int index = int(id) - 57625;
  if (index < 0 || index >= m_recentWorkspaces->GetSize()) return FALSE;
  const CString path = (*m_recentWorkspaces)[index];
  if (path.IsEmpty()) return FALSE;
  if (!OpenWorkspace(path, 0)) m_recentWorkspaces->Remove(index);
  return TRUE;
}

void CLvex40App::OnUpdateRecentWorkspaceMenu(CCmdUI *ui) {
  if (!m_recentWorkspaces) {
    ui->Enable(FALSE);
    return;
  }
  // Runs before the greying below, which works on the items this call has put into the menu.
  m_recentWorkspaces->UpdateMenu(ui);
  // while a transform runs the entries are greyed
  if (m_transform && ui->m_hMenu && !(*m_recentWorkspaces)[0].IsEmpty())
    for (int i = 0; i < m_recentWorkspaces->GetSize(); ++i)
      ::EnableMenuItem(ui->m_hMenu, 57625 + UINT(i), MF_BYCOMMAND | MF_GRAYED);
}

void CLvex40App::OnOpenWorkspace() {
  // Tested here as well as in the update handler, so the command is also refused if it arrives
  // without its menu item having been updated.
  if (m_transform && !IsCommandAllowedInTransform(33122)) return;
  OpenWorkspace(nullptr, 1);
}

void CLvex40App::OnUpdateOpenWorkspace(CCmdUI *ui) { ui->Enable(!m_transform || IsCommandAllowedInTransform(ui->m_nID)); }

void CLvex40App::OnSaveWorkspace() {
  if (m_transform && !IsCommandAllowedInTransform(33124)) return;
  // The empty name opens the dialog without a proposal.
  SaveWorkspace("", 1);
}

void CLvex40App::OnUpdateSaveWorkspace(CCmdUI *ui) {
  BOOL on = IsImageViewWnd(m_activeImage) || AnyPaneDialogOpen();
  if (on && m_transform) on = IsCommandAllowedInTransform(ui->m_nID);
  ui->Enable(on);
  // The menus update items, not popups: the "Recent Workspaces" popup of the same File menu is
  // enabled here, only while the list has an entry and no transform runs.
  if (HMENU menu = ui->m_hMenu) {
    const bool listed = m_recentWorkspaces && !(*m_recentWorkspaces)[0].IsEmpty() && !m_transform;
    // A popup has no command ID of its own, so it is recognised by its first item, 57625, and
    // enabled by position.
    for (int k = 0; k < ::GetMenuItemCount(menu); ++k) {
      HMENU sub = ::GetSubMenu(menu, k);
      if (sub && ::GetMenuItemID(sub, 0) == 57625)
        ::EnableMenuItem(menu, UINT(k), MF_BYPOSITION | (listed ? MF_ENABLED : MF_GRAYED));
    }
  }
}

// Sees to it that every image has a file before a workspace refers to it or replaces it. One
// question covers all documents; saving only selects its text. FALSE means that the user declined
// or a save did not go through, and the caller must stop.
BOOL CLvex40App::SaveImagesForWorkspace(BOOL saving) {
  std::vector<CLvex40Doc *> docs;
  for (CLvex40Doc *d : docwin::Documents())
    if (!d->IsEmbeddedInPlace()) docs.push_back(d);
  bool ask = false;
  // An image that was never saved counts even if unmodified, since a workspace records images by
  // path.
  for (CLvex40Doc *d : docs) ask = ask || d->IsModified() || workspace::WsPathOf(d).empty();
  if (!ask) return TRUE;
  if (ResourceMessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, saving ? 10248 : 10249,
                         MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return FALSE;
  for (CLvex40Doc *d : docs) {
    // The list was taken before any saving, and a save can run dialogs and messages in which a
    // document closes, so each pointer is checked before use.
    if (!docwin::IsOpen(d)) continue;
    if (workspace::WsPathOf(d).empty()) {
      HWND view = docwin::ViewWindow(d);
      // Save As (57604) goes to the main window and acts on the active image, so the untitled one
      // has to be brought forward first.
      if (view && view != m_activeImage) {
        HWND frame = ::GetParent(view);
        if (m_mainFrame && m_mainFrame->m_hWndMDIClient && frame)
          ::SendMessageA(m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
      }
      if (m_mainFrame) m_mainFrame->SendMessage(WM_COMMAND, 57604, 0);
      // SendMessage's result does not tell whether the user cancelled; a path that is still empty
      // does. Images saved earlier in the loop stay saved.
      if (!docwin::IsOpen(d) || workspace::WsPathOf(d).empty()) return FALSE;
    } else if (d->IsModified()) {
      if (!d->DoFileSave()) return FALSE;
    }
  }
  return TRUE;
}

int CLvex40App::WriteWorkspaceFile(const char *path, HWND activeView) {
  // the command fails before anything is collected when the file cannot be made
  {
    // Tried first because SaveSelection below writes selection files, which would be left behind
    // if the workspace then proved unwritable. The probe's scope ends before WriteFile begins its
    // own replacement.
    LvReplaceFile probe;
    if (!probe.Begin(path)) {
      workspace::WsWriteError(path);
      return 0;
    }
  }
  CWaitCursor wait;
  std::vector<workspace::Image> images;
  std::vector<std::string> seen;
  for (CLvex40Doc *d : docwin::Documents()) {
    if (d->IsEmbeddedInPlace()) continue;
    const std::string p = workspace::WsPathOf(d);
    // Without a path an image could not be opened again, and a second document with the same path
    // is left out, so each file is listed once.
    if (p.empty() || std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    seen.push_back(p);
    workspace::Image im = workspace::CollectImageState(d, activeView);
    im.selection = workspace::SaveSelection(d);
    images.push_back(std::move(im));
  }
  return workspace::WriteFile(path, workspace::CollectToolWindows(), images) ? 1 : 0;
}

int CLvex40App::SaveWorkspace(const char *proposedName, int addToRecent) {
  // Taken before SaveImagesForWorkspace, which may activate other images in order to save them;
  // otherwise the wrong view could be marked active.
  const HWND active = m_activeImage;
  if (!SaveImagesForWorkspace(TRUE)) return 0;
  char path[MAX_PATH] = "";
  // Cuts a longer proposal to the buffer and always ends it with a zero.
  lstrcpynA(path, proposedName ? proposedName : "", sizeof path);
  if (!WorkspaceFileDialog(path, false) || !path[0]) return 0;
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (main) ::SetCapture(main);
  int ok;
  {
    CWaitCursor wait;
    // Saving may have closed the window that was active; no view is then marked.
    ok = WriteWorkspaceFile(path, IsWindow(active) ? active : nullptr);
  }
  // Released only if the main window still holds it, so a capture taken by another window
  // meanwhile is left alone.
  if (main && ::GetCapture() == main) ::ReleaseCapture();
  if (!ok) {
    LVPrintErrorState(&m_site);
    return 0;
  }
  WriteProfileString("FILES", "DEFAULWORKSPACEDIR", workspace::FolderOf(path).c_str());
  if (addToRecent) AddToRecentWorkspaces(path);
  return 1;
}

// With a path given, the file is checked before the user is asked about unsaved images; with null,
// the dialog comes after that question. Nothing open is closed until the workspace has been read,
// so each return of 0 leaves the open windows in place. Afterwards the tool windows are restored
// first, then the images.
int CLvex40App::OpenWorkspace(const char *given, int addToRecent) {
  std::string path = given ? given : "";
  if (given) {
    struct stat st;
    // A folder is refused like a missing file. An empty given path also ends here, but without a
    // message, having no name to show.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (!path.empty()) {
        std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos) name.resize(dot);
        ResourceMessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, 10434, MB_OK | MB_ICONEXCLAMATION, name.c_str());
      }
      return 0;
    }
  }
  if (!SaveImagesForWorkspace(FALSE)) return 0;
  if (path.empty()) {
    char chosen[MAX_PATH] = "";
    if (!WorkspaceFileDialog(chosen, true) || !chosen[0]) return 0;
    path = chosen;
  }
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> images;
  // Read in full before CloseAll, so an unreadable file does not cost the user the images now
  // open.
  if (!workspace::ReadFile(path, tools, images)) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    ResourceMessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, 10434, MB_OK | MB_ICONEXCLAMATION, name.c_str());
    return 0;
  }
  // everything open goes without further questions
  docwin::CloseAll();
  if (m_mainFrame) m_mainFrame->DestroyPaneDialogs();
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (main) ::SetCapture(main);
  {
    CWaitCursor wait;
    LVPreview_Enable(&m_site, 0, 0);
    // Keeps user input away from the main window while its child windows are being rebuilt; it
    // must be enabled again on the way out.
    if (main) ::EnableWindow(main, FALSE);
    workspace::RestoreToolWindows(tools);
    HWND activeView = nullptr;
    int activeShow = 1;
    // The same two variables go through every image: if more than one has a view marked active,
    // the last image restored decides.
    for (const workspace::Image &im : images) workspace::RestoreImage(im, &activeView, &activeShow);
    if (activeView && ::IsWindow(activeView)) {
      HWND frame = ::GetParent(activeView);
      if (m_mainFrame && m_mainFrame->m_hWndMDIClient)
        ::SendMessageA(m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
      // The show state is applied again after activation, since images restored later may have
      // changed which child window is in front or maximised.
      if (activeShow == 3 && m_mainFrame && m_mainFrame->m_hWndMDIClient)
        ::SendMessageA(m_mainFrame->m_hWndMDIClient, WM_MDIMAXIMIZE, WPARAM(frame), 0);
      else
        ::ShowWindow(frame, activeShow == 2 ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
      if (CLvex40View *v = ViewOfWindow(activeView)) v->Activate();
    }
    // Enabled before it is activated, because a disabled window cannot take the keyboard focus.
    if (main) {
      ::EnableWindow(main, TRUE);
      ::SetActiveWindow(main);
      ::SetFocus(main);
    }
    LVPreview_Enable(&m_site, 1, 0);
  }
  if (main && ::GetCapture() == main) ::ReleaseCapture();
  // The folder and the recent list are updated only on this path, after the workspace has been
  // read and restored.
  WriteProfileString("FILES", "DEFAULWORKSPACEDIR", workspace::FolderOf(path).c_str());
  if (addToRecent) AddToRecentWorkspaces(path.c_str());
  return 1;
}
