// The program's bars: the common base with tips, resource pairs and double-click
// shortcuts; the selection-tool bar built from the registered area tools; the tools bar
// built from the settings' "DefTools" list; the painting tools' attribute bar.
#include "uiframework.h"

#include <hostapi.h>
#include <hostsel.h>

#include <algorithm>
#include <cstring>

void LvUiFrameworkResources();

namespace {
// large, small
constexpr UINT kPairs[][2] = {{180, 254}, {6, 255}, {228, 256}, {246, 257}, {252, 253}};

// Needs both callbacks, so callers that see a count above 0 may call areaTool without testing it.
// The limit of 20 equals the size of the command range 40010 to 40029 tested below.
int AreaToolCount() {
  int n = UiSite().areaToolCount && UiSite().areaTool ? UiSite().areaToolCount() : 0;
  return std::clamp(n, 0, 20);
}

// Null entries are passed over; a command without a registered tool gives null, which callers must
// check.
const LvAreaTool *AreaToolByCommand(UINT command) {
  for (int i = 0, n = AreaToolCount(); i < n; i++)
    if (const LvAreaTool *t = UiSite().areaTool(i))
      if (t->command == command) return t;
  return nullptr;
}

// A bounded copy of a fixed-size name field.
std::string Field(const char *p, size_t size) { return std::string(p, strnlen(p, size)); }

// SendMessage returns only after the command has been handled, and OnButtonDblClk relies on this.
// Without a main window the command is dropped.
void SendToMain(UINT command) {
  if (CWnd *main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, command, 0);
}
}  // namespace

// ---- CLVToolBar ------------------------------------------------------------------------------------

UINT CLVToolBar::PairedResource(UINT id, BOOL small) {
  for (auto &p : kPairs) {
    if (small && id == p[0]) return p[1];
    if (!small && id == p[1]) return p[0];
  }
  return id;
}

// Only the id changes; the buttons on screen stay as they are until the bar's ResetButtons loads
// the new resource.
void CLVToolBar::SetSmallButtons(BOOL small) { m_resourceId = PairedResource(m_resourceId, small); }

void CLVToolBar::GetCommandText(UINT id, CString &text) {
  // Area tools are registered at run time and take their text from the tool itself. An id in this
  // range without a tool gives empty text and does not reach the base class.
  if (id >= 40010 && id <= 40029) {
    text.Empty();
    if (const LvAreaTool *t = AreaToolByCommand(id)) {
      std::string name = Field(t->displayName, sizeof t->displayName);
      // Removes the first ampersand, the menu's mnemonic mark: "Re&ct" becomes "Rect".
      size_t amp = name.find('&');
      if (amp != std::string::npos) name.erase(amp, 1);
      text = name.c_str();
    }
    return;
  }
  CCToolBar::GetCommandText(id, text);
}

// The text comes from one of three places by id: the area tool's display name, the tool menu's
// text for 500 to 899, or the string resource. If the source has nothing, the text stays empty.
void CLVToolBar::GetToolTipText(UINT id, CString &text) {
  text.Empty();
  if (id >= 40010 && id <= 40029) {
    if (const LvAreaTool *t = AreaToolByCommand(id)) text = Field(t->displayName, sizeof t->displayName).c_str();
  } else if (id >= 500 && id <= 899) {
    char menu[129] = {};
    if (UiSite().toolMenuText && UiSite().toolMenuText(id, menu, sizeof menu)) {
      // Ends the text even if the callback filled the whole buffer.
      menu[128] = 0;
      text = menu;
    }
  } else {
    CString full;
    if (full.LoadString(id)) {
      std::string s = full.GetString();
      // A command's string holds the status bar prompt, a newline and then the tip. Without a
      // newline there is no tip, and the prompt is not used in its place.
      size_t nl = s.find('\n');
      text = nl == std::string::npos ? "" : s.substr(nl + 1).c_str();
    }
  }
  // 79 characters and the closing zero fill the 80 places of the text buffer in a tooltip
  // notification.
  if (text.GetLength() > 79) text = std::string(text.GetString(), 79).c_str();
}

// Opens the settings that belong to a tool's button. Each host callback may be missing, and the
// double click then has no further effect.
void CLVToolBar::RunShortcut(UINT command) {
  switch (command) {
    case 32835: case 32889: case 32891: case 32892: case 32894: case 32895:
    case 32896: case 32898: case 32902: case 32903: case 33080:
      if (UiSite().showPaintAttributes) UiSite().showPaintAttributes();
      return;
    case 32874: case 32930:
      if (UiSite().openTextDialog) UiSite().openTextDialog();
      return;
    case 32945: SendToMain(ColorChoiceFlag() ? 1167 : 1168); return;
    case 33078:
      if (UiSite().showSliceDlg) UiSite().showSliceDlg();
      return;
    case 40031: case 40035: case 40036:
      // A null name opens the dialog without choosing a tool, unlike the area tools below, which
      // pass their own name.
      if (LVSITE *site = UiHostSite()) LVOpenGSelectionTunerDlg(site, nullptr);
      return;
    default: break;
  }
  // Area tools arrive here through the default case. With no tool registered for the command, or
  // no host site, nothing opens.
  if (command >= 40010 && command <= 40029)
    if (const LvAreaTool *t = AreaToolByCommand(command))
      if (LVSITE *site = UiHostSite()) {
        std::string name = Field(t->name, sizeof t->name);
        LVOpenGSelectionTunerDlg(site, name.c_str());
      }
}

void CLVToolBar::OnButtonDblClk(CPoint point) {
  int hit = HitTestItem(point.x, point.y, nullptr);
  // Clicks beside the buttons and on embedded controls are ignored.
  if (hit < 0 || ControlAt(hit)) return;
  TBBUTTON b{};
  ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(hit), LPARAM(&b));
  if (b.fsStyle & TBSTYLE_SEP) return;
  // an unchecked tool becomes active first
  if (!(b.fsState & TBSTATE_CHECKED)) SendToMain(UINT(b.idCommand));
  // By now the main window has handled the command sent above, so the dialog opens with the tool
  // already chosen. For a button that was checked no command is sent, as a second one might switch
  // the tool off.
  RunShortcut(UINT(b.idCommand));
}

LRESULT CLVToolBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // In customize mode double clicks go to the base class, so arranging buttons opens no dialogs.
  if (msg == WM_LBUTTONDBLCLK && !IsCustomizeMode()) {
    // The casts to short keep negative coordinates negative; LOWORD and HIWORD alone are unsigned.
    OnButtonDblClk(CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
    return 0;
  }
  if (msg == WM_NOTIFY) {
    NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
      // Without the tooltip style the request ends here, with no text filled in.
      if (!(m_dwStyle & CBRS_TOOLTIPS)) return 0;
      // The flags lie behind the text buffer, whose size differs between the ANSI and wide
      // structures, so each must be read through its own type.
      UINT flags = hdr->code == TTN_NEEDTEXTA ? reinterpret_cast<NMTTDISPINFOA *>(hdr)->uFlags
                                               : reinterpret_cast<NMTTDISPINFOW *>(hdr)->uFlags;
      // For a tool that is a window, such as an embedded control, idFrom holds the window handle,
      // and the command id has to be fetched from it.
      UINT id = (flags & TTF_IDISHWND) ? UINT(::GetDlgCtrlID(HWND(hdr->idFrom))) : UINT(hdr->idFrom);
      CString text;
      GetToolTipText(id, text);
      LvFillToolTipText(hdr, text.GetString());
      return 0;
    }
  }
  return CCToolBar::WindowProc(msg, wParam, lParam);
}

// ---- CSelectBar -------------------------------------------------------------------------------------

int CSelectBar::ImageOf(UINT command) {
  int i = CommandToIndex(command);
  if (i < 0) return 0;
  UINT id, style;
  int image = 0;
  GetButtonInfo(i, id, style, image);
  return image;
}

// Rebuilds the bar from scratch: load the resource, hide the buttons that only lend pictures, then
// append the fixed commands, area tools and selection combo in display order. Returns FALSE only
// if the resource can't be loaded; with no area tools registered, nothing is appended.
BOOL CSelectBar::ResetButtons() {
  m_added = FALSE;
  RemoveAllButtons();
  if (m_resourceId && !LoadToolBar(m_resourceId)) return FALSE;
  // the resource's buttons stay only as sources of pictures
  static const UINT kHidden[] = {32957, 32958, 32959, 32960, 32961, 33086, 32962, 32963,
                                 32964, 32965, 32966, 32967, 32968, 32971, 32972, 33125};
  for (UINT id : kHidden) ::SendMessageA(m_hWnd, TB_HIDEBUTTON, id, TRUE);
  int tools = AreaToolCount();
  if (tools > 0 && !m_added) {
    BOOL small = UiSmallButtons();
    SetBitmapSize(ToolBarImageSize(small));
    SetButtonSize(ToolBarButtonSize(small));
    auto add = [&](UINT command, int image) {
      TBBUTTON b{};
      b.iBitmap = image;
      b.idCommand = int(command);
      b.fsStyle = TBSTYLE_BUTTON;
      // -1 means no label; 0 would refer to the first string in the toolbar's own list.
      b.iString = -1;
      ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, LPARAM(&b));
    };
    // The command and the picture have different ids: the button runs 32826 and shows the picture
    // of hidden button 32957. The other fixed buttons are paired in the same way.
    add(32826, ImageOf(32957));
    InsertSeparator(-1);
    static const struct {
      const char *name;
      UINT command;
    } kPictures[] = {{"Area_Whole", 32962}, {"Area_Rect", 32963},    {"Area_Ellipse", 32964}, {"Area_Poly", 32965},
                     {"Area_Text", 32966},  {"Area_Wand", 32967},    {"Area_Line", 32968},    {"Area_Pen", 32971},
                     {"Area_NewText", 32972}, {"Area_SmartS", 33125}};
    for (int i = 0; i < tools; i++) {
      const LvAreaTool *t = UiSite().areaTool(i);
      if (!t) continue;
      int image = -1;
      if (t->bitmap) {
        // With a null instance the second field is a bitmap handle, not a resource id. The message
        // returns the index of the new picture, or -1 on failure.
        TBADDBITMAP ab{nullptr, UINT_PTR(t->bitmap)};
        image = int(::SendMessageA(m_hWnd, TB_ADDBITMAP, 1, LPARAM(&ab)));
      }
      // A tool without a usable bitmap of its own borrows a resource picture by name: "Area_Wand"
      // gets that of hidden button 32967. A name not in the table keeps picture 0.
      if (image < 0) {
        image = 0;
        std::string name = Field(t->name, sizeof t->name);
        for (auto &p : kPictures)
          if (name == p.name) image = ImageOf(p.command);
      }
      add(t->command, image);
    }
    add(32930, ImageOf(32958));
    InsertSeparator(-1);
    // Used only if no device context is available to measure the combo's texts.
    int width = 50;
    if (HDC dc = ::GetDC(m_hWnd)) {
      width = MeasureSelectionLogicWidth(dc, ToolBarControlFont());
      ::ReleaseDC(m_hWnd, dc);
    }
    InsertControlObject(-1, new CMySBComboBox, 0, 0, CRect(0, 0, width, 30), 40030);
    InsertSeparator(-1);
    add(40031, ImageOf(32959));
    add(40035, ImageOf(32960));
    add(40036, ImageOf(32961));
    add(33085, ImageOf(33086));
    m_added = TRUE;
    AdjustLayout();
  }
  // Passes on the present customize mode again, now that the buttons have been replaced.
  OnCustomizeMode(IsCustomizeMode());
  return TRUE;
}

// The order matters: the owner is set before the window exists, the buttons are loaded before the
// bar is shown, and docking is enabled before the frame docks it. On failure the bar is not
// destroyed here, so that is left to the caller.
BOOL CreateSelectBar(CSelectBar *bar, CFrameWnd *frame, CWnd *owner) {
  if (!bar || !frame) return FALSE;
  if (owner) bar->SetOwner(owner);
  if (!bar->Create(frame, WS_CHILD | CBRS_TOP, 59403)) return FALSE;
  if (!bar->ResetButtons()) return FALSE;
  // The bar is created without WS_VISIBLE and shown only if there are area tools; without them it
  // is docked but stays hidden.
  if (AreaToolCount() > 0) bar->ShowWindow(SW_SHOWNA);
  bar->ModifyStyle(0, TBSTYLE_FLAT);
  // CBRS_TOOLTIPS is required for tips: CLVToolBar::WindowProc fills in no text without it.
  bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  bar->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(bar);
  return TRUE;
}

// ---- CToolsBar ---------------------------------------------------------------------------------------

BOOL CToolsBar::ResetButtons() {
  RemoveAllButtons();
  BOOL ok = m_resourceId ? LoadToolBar(m_resourceId) : TRUE;
  CWinApp *app = AfxGetApp();
  int registered = UiSite().registeredToolCount ? UiSite().registeredToolCount() : 0;
  // A list longer than this is not one a user wrote.
  int count = app ? std::clamp(int(app->GetProfileInt("DefTools", "count", 0)), 0, 4096) : 0;
  LVSITE *site = UiHostSite();
  if (registered > 0 && count > 0 && site) {
    char module[MAX_PATH] = {};
    // If "ctlkit" is not loaded as a module, the null handle yields the path of the program
    // itself.
    HMODULE ctl = ::GetModuleHandleA("ctlkit");
    ::GetModuleFileNameA(ctl ? ctl : nullptr, module, sizeof module);
    int modules = 0;
    HMODULE *table = nullptr;
    // The module table and the device context below are released after the loop, so the loop body
    // must skip entries with continue and never return.
    LoadControlResourceModules(module, &modules, &table);
    LvUiFrameworkResources();
    HDC dc = ::GetDC(m_hWnd);
    // A skipped entry does not end the list: with count 3, "sep" in tool0, tool1 missing and a
    // valid tool2, the bar gets a separator and one button.
    for (int i = 0; i < count; i++) {
      char key[24];
      wsprintfA(key, "tool%i", i);
      CString entry = app->GetProfileString("DefTools", key, "");
      std::string name(entry.GetString());
      if (name.size() > 63) continue;  // no tool has a name this long
      if (name == "sep") {
        InsertSeparator(-1);
        continue;
      }
      if (name.empty()) continue;
      // An id of 0 means that no tool of this name is registered.
      WORD tool = LVGetRegToolIDNumber(site, name.c_str());
      if (!tool) continue;
      UINT command = UiSite().toolCommand ? UiSite().toolCommand(tool) : 0;
      // These two tools have fixed commands to fall back on when the host supplies none; any other
      // tool without a command can't be run from a button and is skipped.
      if (!command) {
        if (name == "Crop_Tool") command = 33111;
        else if (name == "zk_invert") command = 33069;
        else continue;
      }
      HBITMAP picture = LoadRegToolIconBitmap(site, dc, tool, m_sizeImage, modules, table);
      // A general picture from this library replaces a missing tool icon.
      if (!picture) picture = ConvertToolBitmap(LvThisModule(), m_sizeImage);
      if (!picture) continue;
      // Recorded before the toolbar gets the handle, so it is kept track of even if adding the
      // picture fails.
      m_bitmaps.push_back(picture);
      TBADDBITMAP ab{nullptr, UINT_PTR(picture)};
      int image = int(::SendMessageA(m_hWnd, TB_ADDBITMAP, 1, LPARAM(&ab)));
      if (image < 0) continue;
      TBBUTTON b{};
      b.iBitmap = image;
      b.idCommand = int(command);
      b.fsStyle = TBSTYLE_BUTTON;
      b.iString = -1;
      ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, LPARAM(&b));
    }
    ::ReleaseDC(m_hWnd, dc);
    FreeControlResourceModules(&modules, &table);
  }
  // Separators count as buttons too, so a list with nothing but "sep" keeps the bar from being
  // hidden.
  m_hasButtons = GetButtonCount() > 0;
  if (!m_hasButtons) {
    // A docked bar is hidden through its frame, which then also updates its layout; otherwise
    // hiding the window is enough.
    if (CFrameWnd *frame = GetDockingFrame()) frame->ShowControlBar(this, FALSE, FALSE);
    else ShowWindow(SW_HIDE);
  }
  OnCustomizeMode(IsCustomizeMode());
  AdjustLayout();
  return ok;
}

// ---- CAttribBar ----------------------------------------------------------------------------------------

CAttribBar::~CAttribBar() {
  // The window goes first, because its toolbar was given the bitmap deleted next.
  if (m_hWnd) DestroyWindow();
  if (m_images) ::DeleteObject(m_images);
}

// The id passed in serves only while the window is created; at the end it is replaced by 214,
// which GetDlgCtrlID then returns for help requests.
BOOL CAttribBar::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  if (!CreateEx(0, TOOLBARCLASSNAMEA, "", style | WS_CHILD, rect, parent, id)) return FALSE;
  ::SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  LvUiFrameworkResources();
  m_images = ::LoadBitmapA(LvThisModule(), MAKEINTRESOURCEA(211));
  TBADDBITMAP ab{nullptr, UINT_PTR(m_images)};
  // The bitmap is one strip of m_count pictures, so button i simply uses picture i. If it fails to
  // load, the buttons are still added.
  if (m_images) ::SendMessageA(m_hWnd, TB_ADDBITMAP, WPARAM(m_count), LPARAM(&ab));
  for (int i = 0; i < m_count; i++) {
    TBBUTTON b{};
    b.iBitmap = i;
    b.idCommand = 32904 + i;
    b.fsState = TBSTATE_ENABLED;
    // Only the first button stays pressed when clicked.
    b.fsStyle = i == 0 ? TBSTYLE_CHECK : TBSTYLE_BUTTON;
    b.iString = -1;
    ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, LPARAM(&b));
    // Separators follow the first and the fifth button. They don't advance i, so commands and
    // pictures stay in step.
    if (b.idCommand == 32904 || b.idCommand == 32908) {
      TBBUTTON sep{};
      sep.fsStyle = TBSTYLE_SEP;
      sep.iString = -1;
      ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, LPARAM(&sep));
    }
  }
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, 214);
  return TRUE;
}

LRESULT CAttribBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW) && hdr->idFrom >= 32904 &&
        hdr->idFrom <= 32911) {
      // Keeps the index inside the tips when the bar has fewer than eight buttons; ids beyond the
      // last button then share its tip.
      int i = std::min(int(hdr->idFrom - 32904), m_count - 1);
      CString text;
      if (!text.LoadString(m_tips[i])) text.Empty();
      LvFillToolTipText(hdr, text.GetString());
      return 0;
    }
  }
  if (msg == WM_HELPHITTEST) {
    int id = GetDlgCtrlID();
    // With the id 214 set in Create the answer is 0x500D6.
    return id ? LRESULT(0x50000 + id) : 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
