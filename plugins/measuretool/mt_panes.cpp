// The Measure tool's panes: the main pane and its hook, the measuring-mode pane with the
// log-file controls, the result text and the histogram pane; the functions that put
// results into them; the report written on Save.
#include <win/commdlg.h>

#include <cstring>
#include <vector>

#include "measure.h"

namespace {

// Row i of the type list, the value of measureType and the type argument of CreateMeasurement are
// the same number, so this order must match the switch there.
const char *const kTypeIcons[6] = {"zk_calibr", "zk_measlen", "zk_measangl", "zk_profile", "zk_measarea", "zk_meashist"};
const char *const kChannelIcons[4] = {"ib_l_rgb", "ib_l_red", "ib_l_green", "ib_l_blue"};
// Goes by the same index as kChannelIcons and the four curves of a graph: curve 0 is drawn black,
// curves 1 to 3 in red, green and blue.
const COLORREF kChannelColours[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// The item texts of the type list: icon name and, once the main pane has been attached,
// the type's text.
char g_typeItems[6][256];
bool g_typeItemsDone = false;

// Builds the texts on the first call and returns at the flag after that. They sit in static
// storage, so the pointers handed over with CB_ADDSTRING stay good after the attach handler has
// returned.
void MakeTypeItems() {
  if (g_typeItemsDone) return;
  for (int i = 0; i < 6; ++i) {
    std::string item = std::string(kTypeIcons[i]) + LoadText(1080 + i);
    // A slot has 256 bytes. A longer item is cut to 255 characters so that the copy of size() + 1
    // bytes, terminator included, still fits.
    if (item.size() > 255) item.resize(255);
    memcpy(g_typeItems[i], item.c_str(), item.size() + 1);
  }
  g_typeItemsDone = true;
}

// The old object has to be gone before the new one is made, because types share panes: distance
// and profile both open pane 0, and an old object deleted late would close the pane its successor
// had just opened.
void ReplaceMeasurement(MeasureData *d, LVSITE *site, LVTOOLINSTANCE *tool) {
  if (d->measurement) {
    // Clearing the pointer first means that pane messages sent while the destructor closes its
    // panes find no object and are answered with 0.
    Measurement *old = d->measurement;
    d->measurement = nullptr;
    delete old;
  }
  Measurement *m = CreateMeasurement(d->measureType, site, tool);
  // An unknown type or a lack of memory leaves d->measurement null. The handlers below therefore
  // test it before each use.
  if (!m) return;
  if (!d->measurement) d->measurement = m;  // an inert type did not put itself there
  // A new object knows nothing of the pane's state, so the mode, the active flag and the current
  // image window are handed to it here.
  m->SetAuto(d->autoMode);
  m->SetActive(1);
  m->SetImageWindow(LVGetActiveImageWnd(site));
}

// Keeps the measurement tied to the current image window. It answers 2 for ordinary messages and
// leaves value alone, so it watches them without consuming them.
int MeasureHookProc(LVSITE *site, MSG *msg, DWORD user, int *value) {
  (void)value;
  switch (msg->message) {
    case HOOKMSG_INSTALLED:
    case HOOKMSG_REMOVED:
      return 1;
    default:
      break;
  }
  // The hook carries a DWORD, which is too small for a pointer on 64-bit Windows, so the tool
  // instance is looked up by its registered id. A lookup that finds nothing ends in the null test
  // below.
  auto *tool = static_cast<LVTOOLINSTANCE *>(HookObject(user));
  MeasureData *d = tool ? DataOf(site, tool) : nullptr;
  if (!d || !d->measurement) return 2;
  if (msg->message == WM_VIEWACTIVATED_MSG) {
    // A nonzero wParam makes msg->hwnd the measured window. Otherwise the window is dropped, but
    // just when the low word of lParam is zero as well.
    if (msg->wParam) d->measurement->SetImageWindow(msg->hwnd);
    else if (!LOWORD(msg->lParam)) d->measurement->SetImageWindow(nullptr);
  } else if (msg->message == WM_IMAGECHANGED_MSG) {
    // Changes in image windows other than the active one do not concern the current result.
    if (msg->wParam >= 4 && msg->wParam <= 7 && msg->hwnd == LVGetActiveImageWnd(site)) d->measurement->ImageChanged();
  }
  return 2;
}

// Puts the file's short name, or text 1052 when no file is chosen, in place of "%s" in text 1051.
// Plain replacement instead of printf keeps a percent sign in a file name from being read as a
// format.
void ShowLogFileName(MeasureData *d) {
  if (!d->toolWnd || !d->processPane) return;
  std::string name = d->logFileName[0] ? mt::ShortLogName(d->logFileName) : LoadText(1052);
  std::string format = LoadText(1051);
  std::string text;
  size_t at = format.find("%s");
  // A format without "%s" gets the name appended, so the name still shows.
  text = at == std::string::npos ? format + name : format.substr(0, at) + name + format.substr(at + 2);
  SetWindowTextA(PaneItem(d, d->processPane, 104), text.c_str());
}

// Asks for a name and stores it; the file itself is created or opened later by SaveMeasureReport.
// No overwrite question is needed since reports are appended.
void ChooseLogFile(HWND owner, MeasureData *d) {
  std::string filter = LoadText(1050);
  if (filter.empty()) return;
  // The last character of the text says which separator it uses. "Log|*.log|" becomes "Log", NUL,
  // "*.log", NUL, and the terminator of c_str() adds the second NUL that must end a filter list.
  const char bar = filter.back();
  for (char &c : filter)
    if (c == bar) c = '\0';
  char file[256], title[256] = "";
  // The dialog edits a copy, so Cancel leaves the stored name as it was. The copy takes 256 bytes,
  // which logFileName must therefore have.
  memcpy(file, d->logFileName, sizeof file);
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = reinterpret_cast<HINSTANCE>(g_module);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLETEMPLATE;
  // The template is a resource of this module, which is why hInstance is set above together with
  // OFN_ENABLETEMPLATE.
  ofn.lpTemplateName = "LOGFILE";
  if (GetSaveFileNameA(&ofn)) {
    file[sizeof file - 1] = 0;
    memcpy(d->logFileName, file, sizeof file);
  }
}

void DeleteLogFile(MeasureData *d) {
  // With no name chosen or no such file on disk there is nothing to ask about.
  if (!d->logFileName[0] || GetFileAttributesA(d->logFileName) == INVALID_FILE_ATTRIBUTES) return;
  // the file holds reports the user may want: ask before it goes
  std::string question = LoadText(1073);
  size_t at = question.find("%s");
  if (at != std::string::npos) question = question.substr(0, at) + d->logFileName + question.substr(at + 2);
  if (MessageBoxA(d->toolWnd, question.c_str(), "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  DeleteFileA(d->logFileName);
}

}  // namespace

// Does nothing while the text pane is not attached, and the text is not kept for later. The
// control is the one place that holds the result, and both the copy button and SaveMeasureReport
// read it back from there.
void SetResultText(MeasureData *d, const char *text) {
  if (!d->toolWnd || !d->textResultPane) return;
  SetWindowTextA(PaneItem(d, d->textResultPane, 101), text);
}

void SetResultString(MeasureData *d, int id) { SetResultText(d, LoadText(id).c_str()); }

void SetDlgItemString(HWND window, int id) {
  if (window) SetWindowTextA(window, LoadText(id).c_str());
}

// Expects count texts with consecutive ids from firstId on. The temporary string lives until
// SendMessageA has returned, which is long enough for the call.
void FillComboFromStrings(HWND list, int firstId, int count, int selection) {
  if (!list) return;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(firstId + i).c_str()));
  SendMessageA(list, CB_SETCURSEL, WPARAM(selection), 0);
}

// Index 2, the pixel row, switches physicalUnits off but keeps unitType, so the unit chosen
// earlier is still known when a list without a pixel row is shown.
void SetPhysicalUnits(MeasureData *d, int index) {
  if (index == 0) d->physicalUnits = 1, d->unitType = 0;
  else if (index == 1) d->physicalUnits = 1, d->unitType = 1;
  else d->physicalUnits = 0;
}

// The reverse of SetPhysicalUnits: unitType gives row 0 or 1, and row 2 is selected for pixels.
// Without the pixel row the list has two entries, and the selection falls back to unitType even if
// physicalUnits is 0.
void FillUnitsList(MeasureData *d, int withPixels) {
  if (!d->toolWnd || !d->mainPane) return;
  SetDlgItemString(PaneItem(d, d->mainPane, 102), 1010);
  int sel = d->unitType ? 1 : 0;
  if (withPixels && !d->physicalUnits) sel = 2;
  FillComboFromStrings(PaneItem(d, d->mainPane, 103), 1000, withPixels ? 3 : 2, sel);
}

// Shared by the histogram and the profile; values must point to four curves of 256 ints. setList
// is nonzero when the channel list has to be brought in line too, and 0 when it is already right.
static void ShowGraph(MeasureData *d, int setList, const int (*values)[256]) {
  if (!d->toolWnd || !d->graphPane) return;
  // For an image without colour channels curve 0 is shown whatever d->channel says. The channel
  // itself is left unchanged, so the user's choice is back with the next colour image.
  const int shown = d->colourChannels ? (d->channel >= 0 && d->channel <= 3 ? d->channel : 0) : 0;
  if (setList) {
    HWND list = PaneItem(d, d->graphPane, 102);
    SendMessageA(list, CB_SETCURSEL, WPARAM(shown), 0);
    EnableWindow(list, d->colourChannels ? TRUE : FALSE);
  }
  HWND graph = PaneItem(d, d->graphPane, 101);
  SendMessageA(graph, WM_GRAPHSETCOLOR, 0, LPARAM(kChannelColours[shown]));
  SendMessageA(graph, WM_GRAPHSETDATA, 0, reinterpret_cast<LPARAM>(values[shown]));
}

void ShowHistogramGraph(MeasureData *d, int setList) { ShowGraph(d, setList, d->histogram); }
void ShowProfileGraph(MeasureData *d, int setList) { ShowGraph(d, setList, d->profileCurve); }

// The number of ints read depends on colourChannels, so SetColourChannels has to come first: 4 x
// 256 = 1024 with colour, 256 without. In the second case the one curve is copied into all four
// rows.
void SetHistogramData(MeasureData *d, const int *histogram) {
  if (d->colourChannels) memcpy(d->histogram, histogram, sizeof d->histogram);
  else
    for (int c = 0; c < 4; ++c) memcpy(d->histogram[c], histogram, sizeof d->histogram[c]);
  ShowHistogramGraph(d, 0);
}

void SetColourChannels(MeasureData *d, int flag) {
  // Compares truth values, so 1 and 5 count as the same state and cause no redraw.
  if ((flag != 0) == (d->colourChannels != 0)) return;
  d->colourChannels = flag != 0;
  ShowHistogramGraph(d, 1);
}

// Adds the rows without selecting one. The attach handlers follow it with a ShowGraph call whose
// setList is 1, which sets the selection and enables or disables the list.
static void FillChannelList(MeasureData *d, LVPANEGROUP *pane) {
  HWND list = PaneItem(d, pane, 102);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (const char *name : kChannelIcons) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

// --- the report
static INT_PTR CALLBACK CommentsProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG: {
      auto *d = reinterpret_cast<MeasureData *>(lp);
      // The pointer arrives with WM_INITDIALOG alone, so it is stored in the dialog for the OK
      // button to find.
      SetWindowLongPtrA(w, DWLP_USER, lp);
      SetDlgItemTextA(w, 203, d->comments);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        auto *d = reinterpret_cast<MeasureData *>(GetWindowLongPtrA(w, DWLP_USER));
        // The comments are written back on OK only; Cancel keeps the old ones. They stay in d and
        // fill the box again at the next save.
        GetDlgItemTextA(w, 203, d->comments, sizeof d->comments);
        EndDialog(w, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(w, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

static int AskComments(MeasureData *d) {
  // A dialog that could not be created returns something other than IDOK and so counts as Cancel.
  return DialogBoxParamA(g_module, "SETCOMMENTS", d->toolWnd, CommentsProc, reinterpret_cast<LPARAM>(d)) == IDOK;
}

static void ReportWriteError(MeasureData *d) {
  std::string format = LoadText(1053);
  size_t at = format.find("%s");
  std::string text = at == std::string::npos ? format : format.substr(0, at) + d->logFileName + format.substr(at + 2);
  MessageBoxA(d->toolWnd, text.c_str(), "", MB_OK);
}

// Appends one report to the log file. Comments are asked for first, so that Cancel leaves the file
// untouched and does not even create it.
void SaveMeasureReport(MeasureData *d) {
  if (!AskComments(d)) return;
  // An empty name takes the same path as a failed open and ends in the error message. OPEN_ALWAYS
  // keeps an existing file's contents, and moving to FILE_END below puts the new report after
  // them.
  HANDLE f = d->logFileName[0] ? CreateFileA(d->logFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr)
                               : INVALID_HANDLE_VALUE;
  if (f == INVALID_HANDLE_VALUE) {
    ReportWriteError(d);
    return;
  }
  SetFilePointer(f, 0, nullptr, FILE_END);
  mt::ReportInput in = {};
  in.data = d;
  if (d->toolWnd && d->textResultPane) {
    char text[128] = "";
    GetWindowTextA(PaneItem(d, d->textResultPane, 101), text, sizeof text);
    in.resultText = text;
  }
  if (HWND w = LVGetActiveImageWnd(d->site)) {
    char name[128] = "";
    if (void *doc = LVGetImageObj(d->site, w)) {
      LVGetObjFileName(d->site, doc, name, sizeof name);
      name[sizeof name - 1] = 0;
    }
    in.fileName = name;
  }
  // The samples are in movable memory and must stay locked until WriteReport is done with the
  // pointer. It is null when there is no profile or the lock fails.
  const BYTE *samples = d->profileSamples ? static_cast<const BYTE *>(GlobalLock(d->profileSamples)) : nullptr;
  in.samples = samples;
  d->logFile = f;
  mt::WriteReport(
      in, [](int id) { return LoadText(id); },
      [f](const std::string &piece) {
        DWORD written = 0;
        // A short write counts as a failure just like an error from WriteFile.
        return WriteFile(f, piece.data(), DWORD(piece.size()), &written, nullptr) && written == piece.size();
      },
      [d] { ReportWriteError(d); });
  d->logFile = nullptr;
  if (samples) GlobalUnlock(d->profileSamples);
  CloseHandle(f);
}

// --- pane procedures
extern "C" {

LVEXPORT INT_PTR MeasureDlgProc(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  MeasureData *d = DataOf(site, user->tool);
  switch (msg) {
    case WM_PANEATTACH: {
      // mainPane and toolWnd come first, because the control lookups below and the panes opened by
      // ReplaceMeasurement depend on them.
      d->mainPane = FindPane(site, toolWnd, user->tool, user->paneId);
      d->toolWnd = toolWnd;
      d->toolWndActive = 1;
      DWORD id = RegisterHookObject(user->tool);
      LVHOOKDESC hd = {MeasureHookProc, id, 0x1004, g_module};
      d->hook = LVSetLVHook(site, &hd);
      // Without a hook nothing would use the id, so it is given back. The pane goes on working but
      // does not follow changes of the active image.
      if (!d->hook) UnregisterHookObject(id);
      LVOpenTuner(site, user->tool, 11, 4);
      MakeTypeItems();
      HWND list = PaneItem(d, d->mainPane, 101);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      for (const char *item : g_typeItems) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      SendMessageA(list, CB_SETCURSEL, WPARAM(d->measureType), 0);
      ReplaceMeasurement(d, site, user->tool);
      LVWantMouseInput(site, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(site)));
      return 1;
    }
    case WM_PANEDETACH:
      // The hook goes before its registration. The id was not kept in d, hence the removal by
      // object. The measurement stays, and ReplaceMeasurement deletes it at the next attach.
      if (d->hook) {
        LVRemoveLVHook(site, d->hook);
        UnregisterHookObjectOf(user->tool);
        d->hook = nullptr;
      }
      d->mainPane = nullptr;
      d->toolWnd = nullptr;
      return 1;
    case WM_ACTIVATE:
      if (LOWORD(wp) && !HIWORD(wp)) LVWantMouseInput(site, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(site)));
      return 0;
    case WM_COMMAND: {
      // Controls of several panes share the tool window, with their ids shifted per pane. Taking
      // the shift off gives the number in the pane's own template: with a shift of 1000, 1101
      // becomes 101.
      const int id = LOWORD(wp) - PaneShift(d, d->mainPane);
      if (id == 101) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          int sel = int(SendMessageA(PaneItem(d, d->mainPane, 101), CB_GETCURSEL, 0, 0));
          // CB_GETCURSEL gives -1 for no selection. Picking the current type again is ignored, as
          // replacing the object would lose the points already placed.
          if (sel >= 0 && sel <= 5 && sel != d->measureType) {
            d->measureType = sel;
            ReplaceMeasurement(d, site, user->tool);
          }
        }
        return 1;
      }
      if (id == 103) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          int sel = int(SendMessageA(PaneItem(d, d->mainPane, 103), CB_GETCURSEL, 0, 0));
          if (sel >= 0 && d->measurement) {
            // The meaning of a row differs between types (the angle has a unit list of its own),
            // so the measurement translates the index.
            d->measurement->SetUnits(sel);
            d->measurement->Refresh();
          }
        }
        return 1;
      }
      return 0;
    }
    case WM_TOOLWNDACTIVE:
      d->toolWndActive = int(wp);
      if (d->measurement) d->measurement->SetActive(int(wp));
      return 0;
  }
  return 0;
}

LVEXPORT INT_PTR MeasureProcessProc(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  MeasureData *d = DataOf(site, user->tool);
  switch (msg) {
    case WM_PANEATTACH:
      d->processPane = FindPane(site, toolWnd, user->tool, user->paneId);
      // Controls 101 and 102 are the two halves of one choice, automatic or manual, and button 103
      // is enabled in manual mode alone. d->toolWnd is set by the main pane's attach, which must
      // have run before.
      CheckDlgButton(d->toolWnd, 101 + PaneShift(d, d->processPane), d->autoMode ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(d->toolWnd, 102 + PaneShift(d, d->processPane), d->autoMode ? BST_UNCHECKED : BST_CHECKED);
      EnableWindow(PaneItem(d, d->processPane, 103), d->autoMode ? FALSE : TRUE);
      ShowLogFileName(d);
      return 1;
    case WM_PANEDETACH:
      d->processPane = nullptr;
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp) - PaneShift(d, d->processPane)) {
        case 101:
          d->autoMode = 1;
          EnableWindow(PaneItem(d, d->processPane, 103), FALSE);
          if (d->measurement) d->measurement->SetAuto(1);
          return 1;
        case 102:
          d->autoMode = 0;
          EnableWindow(PaneItem(d, d->processPane, 103), TRUE);
          if (d->measurement) d->measurement->SetAuto(0);
          return 1;
        case 103:
          if (d->measurement) d->measurement->Compute();
          return 1;
        case 105:
          ChooseLogFile(d->toolWnd, d);
          ShowLogFileName(d);
          return 1;
        case 106:
          // The name stays chosen after the deletion, so the next save creates the file afresh.
          DeleteLogFile(d);
          return 1;
      }
      return 0;
  }
  return 0;
}

LVEXPORT INT_PTR MeasureTextResProc(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  MeasureData *d = DataOf(site, user->tool);
  switch (msg) {
    case WM_PANEATTACH:
      d->textResultPane = FindPane(site, toolWnd, user->tool, user->paneId);
      return 1;
    case WM_PANEDETACH:
      d->textResultPane = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - PaneShift(d, d->textResultPane);
      if (id == 102) {
        if (HIWORD(wp) == 0) {
          char text[256] = "";
          GetWindowTextA(PaneItem(d, d->textResultPane, 101), text, sizeof text);
          const size_t n = strlen(text);
          // The clipboard needs a movable block. It is zeroed and one byte longer than the text,
          // so copying n bytes leaves it terminated.
          if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 1)) {
            if (char *p = static_cast<char *>(GlobalLock(block))) {
              memcpy(p, text, n);
              GlobalUnlock(block);
            }
            if (OpenClipboard(d->toolWnd)) {
              EmptyClipboard();
              // On success the block belongs to the system and must not be freed here; it is freed
              // only if it was not handed over.
              if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
              CloseClipboard();
            } else {
              GlobalFree(block);
            }
          }
        }
        return 1;
      }
      if (id == 103) {
        SaveMeasureReport(d);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

LVEXPORT INT_PTR MeasureHistResProc(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  MeasureData *d = DataOf(site, user->tool);
  switch (msg) {
    case WM_PANEATTACH:
      // The histogram and profile handlers share graphPane, so the most recent attach decides
      // which pane ShowGraph draws into.
      d->graphPane = FindPane(site, toolWnd, user->tool, user->paneId);
      FillChannelList(d, d->graphPane);
      ShowHistogramGraph(d, 1);
      return 1;
    case WM_PANEDETACH:
      d->graphPane = nullptr;
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) - PaneShift(d, d->graphPane) == 102) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          int sel = int(SendMessageA(PaneItem(d, d->graphPane, 102), CB_GETCURSEL, 0, 0));
          if (sel >= 0 && sel <= 3 && sel != d->channel) {
            d->channel = sel;
            // The list already shows the user's choice, so just the graph is redrawn.
            ShowHistogramGraph(d, 0);
          }
        }
        return 1;
      }
      return 0;
  }
  return 0;
}

// The same handler under a second exported name: it shows d->histogram, while MeasureProfProc
// below shows d->profileCurve.
LVEXPORT INT_PTR MeasureProfResProc(LVSITE *site, HWND w, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  return MeasureHistResProc(site, w, user, msg, wp, lp);
}

LVEXPORT INT_PTR MeasureProfProc(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  MeasureData *d = DataOf(site, user->tool);
  switch (msg) {
    case WM_PANEATTACH:
      d->graphPane = FindPane(site, toolWnd, user->tool, user->paneId);
      FillChannelList(d, d->graphPane);
      ShowProfileGraph(d, 1);
      return 1;
    case WM_PANEDETACH:
      d->graphPane = nullptr;
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) - PaneShift(d, d->graphPane) == 102) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          int sel = int(SendMessageA(PaneItem(d, d->graphPane, 102), CB_GETCURSEL, 0, 0));
          if (sel >= 0 && sel <= 3 && sel != d->channel) {
            d->channel = sel;
            ShowProfileGraph(d, 1);
          }
        }
        return 1;
      }
      return 0;
  }
  return 0;
}

// the panes of the measure types hand their messages to the current object
#define TYPE_PANE(name)                                                                            \
  LVEXPORT INT_PTR name(LVSITE *site, HWND toolWnd, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) { \
    MeasureData *d = DataOf(site, user->tool);                                                     \
    return d && d->measurement ? d->measurement->PaneMessage(toolWnd, msg, wp, lp) : 0;            \
  }
// With no current object, as between the delete and the create in ReplaceMeasurement, the answer
// is 0.
TYPE_PANE(MeasureCalibrProc)
TYPE_PANE(MeasureLenProc)
TYPE_PANE(MeasureAreaProc)
TYPE_PANE(MeasureAnglProc)

}  // extern "C"
