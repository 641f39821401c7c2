// The "Paint Attributes" window: one option page a painting tool behind a row of icon tabs,
// the attribute bar, the window's host hook that hands the image views' mouse, key and cursor
// messages to the current brush, and its settings.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <hostapi.h>
#include <hostsel.h>
#include <uiframework.h>
#include <win/commctrl.h>

#include "paintattr.h"

namespace {

const char kAttrSection[] = "ATTRIBUTE";
const char *g_attrSettingsFile = nullptr;  // tests' settings file; null: the program's

// Set by InstallHook and cleared by PaintAttributesForget. RemoveHook leaves it alone, so it can
// be set while no hook is in place.
CPaintAttributes *g_attrWindow = nullptr;  // the window the hook serves (one a program)
LVSITE *g_attrSite = nullptr;
// The command id of the brush in use, or 0 when there is none; SetBrush keeps it.
int g_attrCurrentCommand = 0;
HWND g_attrHandle = nullptr;  // the window while it exists (a new tool brings it to the front)

// A settings file that has been set wins over the program's profile. AtWriteInt chooses the store
// by the same test; if the two differed, a saved value would not be read back.
int AtGetInt(LPCSTR key, int def) {
  CWinApp *app = AfxGetApp();
  if (!g_attrSettingsFile && app && app->m_pszProfileName) return int(app->GetProfileInt(kAttrSection, key, def));
  return int(::GetPrivateProfileIntA(kAttrSection, key, def, g_attrSettingsFile));
}

void AtWriteInt(LPCSTR key, int value) {
  CWinApp *app = AfxGetApp();
  if (!g_attrSettingsFile && app && app->m_pszProfileName) {
    app->WriteProfileInt(kAttrSection, key, value);
    return;
  }
  char t[16];
  snprintf(t, sizeof t, "%d", value);
  ::WritePrivateProfileStringA(kAttrSection, key, t, g_attrSettingsFile);
}

bool AtClassIs(const CObject *o, const CRuntimeClass *c) { return o && c && o->IsKindOf(c); }

// Returns 1 with *value set to 1 for a message it has taken, and 2 with *value untouched for the
// rest.
int AtHookProc(LVSITE *, MSG *msg, DWORD, int *value) {
  CPaintAttributes *w = g_attrWindow;
  if (!msg || !value) return 2;
  // Until *value comes in as 4 the brush is not involved, and only the installation message is
  // answered.
  if (*value != 4) {
    if (msg->message == HOOKMSG_INSTALLED) {
      *value = 1;
      return 1;
    }
    return 2;
  }
  brush *b = w ? w->m_pBrush : nullptr;
  switch (msg->message) {
    case WM_SETCURSOR:
      // The high word is 0 when the window has entered menu mode, and other hit codes mean the
      // frame or the scroll bars. In those cases the brush's cursor is not set.
      if (b && HIWORD(msg->lParam) && LOWORD(msg->lParam) == HTCLIENT) {
        if (HCURSOR c = b->GetCursor()) {
          ::SetCursor(c);
          *value = 1;
          return 1;
        }
      }
      return 2;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // The brush sees the key, but the result is still 2, so the key is not marked as taken.
      if (b) {
        if (msg->message == WM_KEYDOWN)
          b->OnKeyDown(UINT(msg->wParam), UINT(msg->lParam));
        else
          b->OnKeyUp(UINT(msg->wParam), UINT(msg->lParam));
      }
      return 2;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
      if (!b) return 2;
      // The casts keep the sign. A drag beyond the left edge can send 0xFFFB, which must reach the
      // brush as -5 and not as 65531.
      const int x = short(LOWORD(msg->lParam)), y = short(HIWORD(msg->lParam));
      const UINT flags = UINT(msg->wParam);
      if (msg->message == WM_MOUSEMOVE) b->OnMouseMove(flags, x, y);
      if (msg->message == WM_LBUTTONDOWN) b->OnLButtonDown(flags, x, y);
      if (msg->message == WM_LBUTTONUP) b->OnLButtonUp(flags, x, y);
      if (msg->message == WM_LBUTTONDBLCLK) b->OnLButtonDblClk(flags, x, y);
      *value = 1;
      return 1;
    }
    default:
      return 2;
  }
}

}  // namespace

void PaintAttributesSetSite(LVSITE *site) { g_attrSite = site; }
// The hook serves no window once this one is gone.
void PaintAttributesForget(CPaintAttributes *w) {
  // The test keeps a window that goes late from cutting off another one that has installed its
  // hook since.
  if (g_attrWindow == w) g_attrWindow = nullptr;
}
void PaintAttributesSetSettingsFile(LPCSTR path) { g_attrSettingsFile = path; }
int PaintCurrentToolCommand() { return g_attrCurrentCommand; }
// The IsWindow test keeps a handle whose window has gone from being handed out.
HWND PaintAttributesWindowHandle() { return g_attrHandle && ::IsWindow(g_attrHandle) ? g_attrHandle : nullptr; }

// The order of the entries is the order of the commands from 32904 up. CanLoadPreset is entry 6
// and so switches 32910, the command OnCommand answers with LoadPreset. Moving an entry would
// enable the wrong button.
void CPaintAttributes::UpdateAttribBar(CPropPageMy *page) {
  if (!m_bBarReady || !page) return;
  BOOL on[8] = {page->HasMoreParameters(), page->HasShapeList(),  page->IsCustomShapeSelected(),
                page->HasPaperList(),      page->IsPaperSelected(), page->HasPresets(),
                page->CanLoadPreset(),     page->CanRemovePreset()};
  HWND bar = ::GetDlgItem(m_hWnd, 214);
  for (int i = 0; i < 8; ++i) {
    m_barEnabled[i] = on[i];
    if (bar) ::SendMessageA(bar, TB_ENABLEBUTTON, WPARAM(32904 + i), MAKELPARAM(on[i] ? 1 : 0, 0));
  }
  if (bar) ::UpdateWindow(bar);
}

void CPaintAttributes::SetBarTip(int index, UINT stringId) {
  if (index < 0 || index >= 8) return;
  // Kept here as well as in the bar, because a tip may be set before the bar exists; OnInitDialog
  // copies the stored ones over.
  m_barTips[index] = stringId;
  if (m_bar.m_hWnd && index < m_bar.m_count) m_bar.m_tips[index] = stringId;
}

// A command string holds the status text, a newline and the short tip. Without a newline the tip
// is empty.
std::string CPaintAttributes::TabTip(int index) {
  if (index < 0 || index >= PAINT_PAGE_COUNT) return std::string();
  char cmd[256] = "";
  ::LoadStringA(AfxGetResourceHandle(), m_pages[index]->m_nCommand, cmd, sizeof cmd);
  const char *nl = strchr(cmd, '\n');
  return nl ? std::string(nl + 1) : std::string();
}

void CPaintAttributes::UpdateCaption() {
  if (!m_hWnd) return;
  CString caption = PaintUiText(10083);
  if (caption.IsEmpty()) caption = "Paint Attributes";
  CPropPageMy *page = GetActivePage();
  if (page) {
    char cmd[256] = "";
    ::LoadStringA(AfxGetResourceHandle(), page->m_nCommand, cmd, sizeof cmd);
    // With a tool string ending in "\nLine" the title becomes "Paint Attributes - Line"; without a
    // newline the plain title stays.
    if (const char *nl = strchr(cmd, '\n')) {
      char t[400];
      snprintf(t, sizeof t, "%s - %s", caption.GetString(), nl + 1);
      caption = t;
    }
  }
  ::SetWindowTextA(m_hWnd, caption);
}

// ShowPage uses this to tell whether the page shown still fits the tool in use. IsKindOf also
// accepts derived classes, so the broader pages need an extra test.
BOOL CPaintAttributes::IsPageForBrush(CPropPageMy *page, brush *b) {
  if (!page || !b) return FALSE;
  if (page == &m_eraserPage) return AtClassIs(b, RUNTIME_CLASS(CEraseBrush));
  if (page == &m_waterPage) return AtClassIs(b, RUNTIME_CLASS(CWaterBrush));
  if (page == &m_stampPage) return AtClassIs(b, RUNTIME_CLASS(CStampBrush));
  if (page == &m_airPage) return AtClassIs(b, RUNTIME_CLASS(CAirBrush));
  if (page == &m_clonePage) return AtClassIs(b, RUNTIME_CLASS(CClone));
  if (page == &m_linePage) return AtClassIs(b, RUNTIME_CLASS(CLine));
  if (page == &m_curvePage) return AtClassIs(b, RUNTIME_CLASS(CCurve));
  if (page == &m_ellipsePage) return AtClassIs(b, RUNTIME_CLASS(CEllipseBrush));
  if (page == &m_polygonPage) return AtClassIs(b, RUNTIME_CLASS(CPolygonBrush));
  if (page == &m_rectPage)
    return AtClassIs(b, RUNTIME_CLASS(CRectBrush)) && !AtClassIs(b, RUNTIME_CLASS(CEllipseBrush)) && !AtClassIs(b, RUNTIME_CLASS(CPolygonBrush));
  // CAirBrush is a CPaintBrush too, so the class alone would let other tools match this page; the
  // command id narrows it down.
  if (page == &m_brushPage) return AtClassIs(b, RUNTIME_CLASS(CPaintBrush)) && b->m_nCommandID == 32889;
  return FALSE;
}

// The first class that fits wins, so special classes must stand before general ones. With
// CPaintBrush moved to the front, an air brush would get the plain brush page. The two arrays run
// in parallel and must change together.
CPropPageMy *CPaintAttributes::PageForBrush(brush *b) {
  const CRuntimeClass *order[] = {RUNTIME_CLASS(CEraseBrush),   RUNTIME_CLASS(CWaterBrush),  RUNTIME_CLASS(CAirBrush),
                                  RUNTIME_CLASS(CClone),        RUNTIME_CLASS(CLine),        RUNTIME_CLASS(CCurve),
                                  RUNTIME_CLASS(CEllipseBrush), RUNTIME_CLASS(CPolygonBrush), RUNTIME_CLASS(CRectBrush),
                                  RUNTIME_CLASS(CStampBrush),   RUNTIME_CLASS(CPaintBrush)};
  CPropPageMy *pages[] = {&m_eraserPage, &m_waterPage,   &m_airPage,     &m_clonePage,
                          &m_linePage,   &m_curvePage,   &m_ellipsePage, &m_polygonPage,
                          &m_rectPage,   &m_stampPage,   &m_brushPage};
  for (size_t i = 0; i < std::size(order); ++i)
    if (AtClassIs(b, order[i])) return pages[i];
  return nullptr;
}

void CPaintAttributes::ShowPageForBrush(brush *b) {
  // Each page lets go of its brush first, so at most one page holds one afterwards and none keeps
  // a brush that is no longer in use. With a null brush the visible page doesn't change.
  for (int i = PAINT_PAGE_COUNT - 1; i >= 0; --i) m_pages[i]->SetBrush(nullptr);
  if (!b) return;
  CPropPageMy *page = PageForBrush(b);
  if (!page) return;
  SelectPage(page);
  page->SetBrush(b);
}

void CPaintAttributes::SelectPage(CPropPageMy *page) {
  int i = GetPageIndex(page);
  if (i < 0) return;
  // Setting the selection by message sends no TCN_SELCHANGE, so the page has to be shown by the
  // call below.
  if (HWND tab = ::GetDlgItem(m_hWnd, 1170)) ::SendMessageA(tab, TCM_SETCURSEL, WPARAM(i), 0);
  ShowPage(page, FALSE);
}

// activate is TRUE when the user picks a tab and FALSE when the program changes the page, in which
// case the focus stays where it is.
void CPaintAttributes::ShowPage(CPropPageMy *page, BOOL activate) {
  int index = GetPageIndex(page);
  if (index < 0) return;
  // Set before UpdateCaption, which builds the title from the active page.
  m_activePage = index;
  page->SetBarTips();
  for (CPropPageMy *p : m_pages)
    if (p != page && p->m_hWnd) ::ShowWindow(p->m_hWnd, SW_HIDE);
  UpdateCaption();
  if (page->m_hWnd) {
    ::SetWindowPos(page->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::ShowWindow(page->m_hWnd, activate ? SW_SHOW : SW_SHOWNA);
    if (!activate) ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(page->m_hWnd);
    if (m_hWnd && ::IsWindowVisible(m_hWnd) && activate) ::SetFocus(page->m_hWnd);
  }
  UpdateAttribBar(page);
  // An open parameter window follows the page: it changes to the new page's parameters, or closes
  // if that page has none.
  if (m_pMoreFrame && m_pMoreFrame->m_hWnd && m_pMoreFrame->IsWindowVisible()) {
    if (page->HasMoreParameters())
      ShowMoreParameters(page);
    else
      HideMoreParameters();
  }
  // A tab picked by the user asks for that page's tool by posting its command. When SetBrush
  // brings the page up, m_pBrush already fits it and nothing is posted, so the two don't call each
  // other in a circle. While the window is being built m_bReady is 0, so opening it starts no
  // tool.
  if (!m_bRecreating && m_bReady && !IsPageForBrush(page, m_pBrush)) {
    CWnd *main = AfxGetMainWnd();
    HWND target = main && main != this ? main->m_hWnd : m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (target) ::PostMessageA(target, WM_COMMAND, WPARAM(page->m_nCommand), 0);
  }
}

// Does nothing when a hook is in place or no site has been set. The window is stored before the
// hook is set, so AtHookProc has it from the first message on.
void CPaintAttributes::InstallHook() {
  if (m_hHook || !g_attrSite) return;
  g_attrWindow = this;
  LVHOOKDESC d = {AtHookProc, 1, 0x1005, nullptr};
  m_hHook = LVSetLVHook(g_attrSite, &d);
}

void CPaintAttributes::RemoveHook() {
  if (m_hHook && g_attrSite) LVRemoveLVHook(g_attrSite, m_hHook);
  // Cleared even without a site, so a second call is harmless and InstallHook can run again.
  m_hHook = nullptr;
}

// Takes the tool in use, or null for none. The preview is switched off when the first brush comes
// and on again when the brush goes; a change from one brush to another leaves it alone.
void CPaintAttributes::SetBrush(brush *b) {
  if (!b) {
    RemoveHook();
    if (m_bPreviewSuspended && g_attrSite) LVPreview_Enable(g_attrSite, 1, 1);
    m_bPreviewSuspended = 0;
    g_attrCurrentCommand = 0;
    HideMoreParameters();
  } else if (!m_bPreviewSuspended) {
    if (g_attrSite) LVPreview_Enable(g_attrSite, 0, 1);
    m_bPreviewSuspended = 1;
  }
  // Must come before ShowPageForBrush, because ShowPage compares the page with m_pBrush and would
  // otherwise post a command for the tool just chosen.
  m_pBrush = b;
  if (b) {
    RemoveHook();
    InstallHook();
    g_attrCurrentCommand = b->m_nCommandID;
  }
  ShowPageForBrush(b);
}

void CPaintAttributes::SetGrayModeAll(BOOL grey) {
  CPropPageMy *active = GetActivePage();
  // The active page changes first; the loop then skips it, so no page is set twice.
  if (active) active->SetGrayMode(grey);
  for (CPropPageMy *p : m_pages)
    if (p != active) p->SetGrayMode(grey);
}

void CPaintAttributes::SaveShowState() {
  m_bShow = m_hWnd && ::IsWindowVisible(m_hWnd) ? 1 : 0;
  AtWriteInt("SHOW", m_bShow);
}

BOOL CPaintAttributes::Make(CWnd *parent) {
  // Stored before Create, which runs OnInitDialog before it returns. It is also where commands go
  // when there is no other main window.
  m_pParentWnd = parent;
  return CDialog::Create(268, parent);
}

// Works from the inside out: the largest page gives the tab control's size, the bar goes below it,
// and the frame is fitted round both. The pages, tabs and bar must exist by then.
void CPaintAttributes::LayoutWindow() {
  HWND tab = ::GetDlgItem(m_hWnd, 1170);
  if (!tab) return;
  int w = 0, h = 0;
  for (CPropPageMy *p : m_pages) {
    if (!p->m_hWnd) continue;
    RECT r;
    ::GetWindowRect(p->m_hWnd, &r);
    w = std::max<int>(w, r.right - r.left);
    h = std::max<int>(h, r.bottom - r.top);
  }
  // TCM_ADJUSTRECT with TRUE turns the page area into the size of the whole control, with left and
  // top below 0, so the rectangle is moved back to 0, 0. The call with FALSE then gives the place
  // of the pages inside it.
  RECT display = {0, 0, w, h};
  ::SendMessageA(tab, TCM_ADJUSTRECT, TRUE, LPARAM(&display));
  ::OffsetRect(&display, -display.left, -display.top);
  ::SetWindowPos(tab, nullptr, 0, 0, display.right, display.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT inner = display;
  ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&inner));
  for (CPropPageMy *p : m_pages)
    if (p->m_hWnd) ::SetWindowPos(p->m_hWnd, nullptr, inner.left, inner.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  int barH = 0;
  if (m_bar.m_hWnd) {
    RECT br;
    ::GetWindowRect(m_bar.m_hWnd, &br);
    barH = br.bottom - br.top;
    ::SetWindowPos(m_bar.m_hWnd, nullptr, 0, display.bottom, display.right, barH, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Up to here the size is that of the client area; the window's styles add the border and the
  // title.
  RECT wr = {0, 0, display.right, display.bottom + barH};
  ::AdjustWindowRectEx(&wr, DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE, DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CPaintAttributes::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateCaption();
  CString damaged;
  if (!ReadArchive(&damaged)) {
    // what was read before the damage is kept; the window opens all the same
    ::MessageBoxA(m_hWnd, damaged, PaintUiText(369), MB_OK | MB_ICONERROR);
  }
  for (CPropPageMy *p : m_pages) {
    p->m_pOwner = this;
    // A page that can't be created keeps a null handle, and the layout and ShowPage pass over it.
    if (p->CDialog::Create(LOWORD(p->m_templateId), this)) {
      ::ShowWindow(p->m_hWnd, SW_HIDE);
      ::EnableWindow(p->m_hWnd, TRUE);
    }
  }
  HWND tab = ::GetDlgItem(m_hWnd, 1170);
  if (tab) {
    // Picture i belongs to page i, so the bitmap must follow the order of m_pages. The light grey
    // becomes transparent.
    m_tabImages = ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(208), 16, 14, RGB(192, 192, 192),
                                       IMAGE_BITMAP, 0);
    if (m_tabImages) ::SendMessageA(tab, TCM_SETIMAGELIST, 0, LPARAM(m_tabImages));
    LONG st = ::GetWindowLongA(tab, GWL_STYLE);
    ::SetWindowLongA(tab, GWL_STYLE, (st & ~TCS_MULTILINE) | TCS_TOOLTIPS);
    ::SendMessageA(tab, TCM_SETPADDING, 0, MAKELPARAM(4, 4));
    ::SendMessageA(tab, TCM_SETMINTABWIDTH, 0, 30);
    // The tab index is the page index. Tips, tab selection and the saved "PAGE" value all rely on
    // this.
    for (int i = 0; i < PAINT_PAGE_COUNT; ++i) {
      TCITEMA item = {};
      item.mask = TCIF_IMAGE | TCIF_PARAM;
      item.iImage = i;
      item.lParam = LPARAM(m_pages[i]);
      ::SendMessageA(tab, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
    }
  }
  RECT empty = {0, 0, 0, 0};
  // made again (the window re-created under another owner): the old bar's pictures go first
  if (m_bar.m_images) ::DeleteObject(m_bar.m_images);
  m_bar.m_images = nullptr;
  if (m_bar.Create(WS_VISIBLE | CCS_BOTTOM | TBSTYLE_TOOLTIPS | TBSTYLE_WRAPABLE, empty, this, 211)) {
    ::SetWindowLongA(m_bar.m_hWnd, GWL_STYLE, ::GetWindowLongA(m_bar.m_hWnd, GWL_STYLE) | TBSTYLE_FLAT);
    for (int i = 0; i < 8 && i < m_bar.m_count; ++i) m_bar.m_tips[i] = m_barTips[i];
    ::SendMessageA(m_bar.m_hWnd, TB_AUTOSIZE, 0, 0);
    m_bBarReady = 1;
  }
  LayoutWindow();
  int page = AtGetInt("PAGE", 0);
  // A saved number out of range is ignored, which can happen when the settings were edited by
  // hand.
  if (page >= 0 && page < PAINT_PAGE_COUNT) {
    if (tab) ::SendMessageA(tab, TCM_SETCURSEL, WPARAM(page), 0);
    ShowPage(m_pages[page], FALSE);
  }
  RECT wr;
  ::GetWindowRect(m_hWnd, &wr);
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  // Keeps the window on the main screen: 400 wide on a screen of 1920, x goes no further than
  // 1520. The inner max matters for a window wider than the screen, as std::clamp needs an upper
  // bound that isn't below the lower one.
  const int x = std::clamp(AtGetInt("X", 300), 0, std::max(0, sw - int(wr.right - wr.left)));
  const int y = std::clamp(AtGetInt("Y", 200), 0, std::max(0, sh - int(wr.bottom - wr.top)));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // From here on ShowPage may post tool commands, so this has to follow the first ShowPage above.
  m_bReady = 1;
  m_bShow = AtGetInt("SHOW", 1);
  g_attrHandle = m_hWnd;
  m_bMinimized = AtGetInt("MINIMIZED", 0);
  if (m_bMinimized) ::ShowWindow(m_hWnd, SW_MINIMIZE);
  return TRUE;
}

// Runs on WM_DESTROY, while the window and its children still exist, so the position can be read
// and the tab control reached.
void CPaintAttributes::OnDestroyWindow() {
  if (g_attrHandle == m_hWnd) g_attrHandle = nullptr;
  RECT wr;
  ::GetWindowRect(m_hWnd, &wr);
  AtWriteInt("X", wr.left);
  AtWriteInt("Y", wr.top);
  AtWriteInt("PAGE", m_activePage < 0 ? 0 : m_activePage);
  AtWriteInt("MINIMIZED", m_bMinimized);
  // The tab control doesn't own its image list, so the list is detached and then destroyed here.
  if (HWND tab = ::GetDlgItem(m_hWnd, 1170)) ::SendMessageA(tab, TCM_SETIMAGELIST, 0, 0);
  if (m_tabImages) ImageList_Destroy(m_tabImages);
  m_tabImages = nullptr;
  RemoveHook();
  UINT reason = 0;
  // A failed save is reported but doesn't stop the window from closing. The message has no owner,
  // since this window is on its way out.
  if (!WriteArchive(&reason)) {
    char text[512];
    snprintf(text, sizeof text, PaintUiText(10094), PaintUiText(reason));
    ::MessageBoxA(nullptr, text, PaintUiText(369), MB_OK);
  }
  m_bBarReady = 0;
  m_bReady = 0;
}

BOOL CPaintAttributes::PreTranslateMessage(MSG *msg) {
  // Only keys meant for this window or its children are tried. The table is loaded at the first
  // such key, from this module if the resource module has none.
  if (msg->message == WM_KEYDOWN && m_hWnd && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    if (!m_accel) m_accel = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(300));
    if (!m_accel) m_accel = ::LoadAcceleratorsA(LvThisModule(), MAKEINTRESOURCEA(300));
    if (m_accel && ::TranslateAcceleratorA(m_hWnd, m_accel, msg)) return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CPaintAttributes::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      OnDestroyWindow();
      break;
    // Closing only hides the window and remembers that. Its pages and the brush remain, so it can
    // be shown again.
    case WM_CLOSE:
      m_bShow = 0;
      AtWriteInt("SHOW", 0);
      ::ShowWindow(m_hWnd, SW_HIDE);
      return 0;
    case WM_ACTIVATE:
      // without a tool the hook goes; activated with one it is put first again; deactivated
      // (the user goes back to the image) it stays, so the tool keeps painting
      if (!m_pBrush) {
        RemoveHook();
      } else if (LOWORD(wParam) != WA_INACTIVE) {
        RemoveHook();
        InstallHook();
      }
      if (CPropPageMy *p = GetActivePage())
        if (p->m_hWnd) ::SendMessageA(p->m_hWnd, WM_ACTIVATE, wParam, lParam);
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) m_bMinimized = 1;
      if ((wParam & 0xFFF0) == SC_RESTORE) m_bMinimized = 0;
      break;
    case WM_NOTIFY: {
      auto *hdr = reinterpret_cast<NMHDR *>(lParam);
      HWND tab = ::GetDlgItem(m_hWnd, 1170);
      // Tips are asked for by the tab control's own tooltip window, with the tab index in idFrom.
      // Both the ANSI and the wide request are answered.
      if (hdr && tab && (hdr->code == TTN_GETDISPINFOA || hdr->code == TTN_GETDISPINFOW) &&
          hdr->hwndFrom == reinterpret_cast<HWND>(::SendMessageA(tab, TCM_GETTOOLTIPS, 0, 0))) {
        // a tab's tip: the text after the newline of its tool's command string
        const UINT_PTR i = hdr->idFrom;
        std::string tip;
        if (i < PAINT_PAGE_COUNT) tip = TabTip(int(i));
        LvFillToolTipText(hdr, tip.c_str());
        return 0;
      }
      if (hdr && hdr->idFrom == 1170 && hdr->code == UINT(TCN_SELCHANGE)) {
        // The notification comes after the change, so this is already the new tab.
        int sel = int(::SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        if (sel >= 0 && sel < PAINT_PAGE_COUNT) ShowPage(m_pages[sel], TRUE);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CPaintAttributes::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  CWnd *main = AfxGetMainWnd();
  switch (id) {
    // These are passed on to the main window, or to the parent when this window is itself the main
    // one; without that test the message would come straight back here.
    case 32905:
    case 32906:
    case 32907:
    case 32908:
    case 32909:
    case 32911:
    case 57643:
    case 57644:
    case 32865:
    case 33095:
      // the main frame runs the add and remove dialogs; undo, redo, deselect and repaint go to
      // the active image's document and view through its command route
      if (HWND target = main && main != this ? main->m_hWnd : m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr)
        ::SendMessageA(target, WM_COMMAND, WPARAM(id), 0);
      return TRUE;
    case 32910:
      if (CPropPageMy *p = GetActivePage()) {
        p->LoadPreset();
        // Loading a preset can change values shown in the parameter window too, so that is
        // refreshed afterwards.
        RefreshMoreParameters(p);
      }
      return TRUE;
    case 32904:
      OnMoreParametersButton();
      return TRUE;
    default:
      break;
  }
  return CDialog::OnCommand(wParam, lParam);
}
