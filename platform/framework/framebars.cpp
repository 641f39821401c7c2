// The frame's side of its bars: status prompts (menus, fly-by, the idle message), tips,
// idle updates and delayed layout, the show/hide commands of bars and key indicators.
#include <win/afxext.h>

#include <algorithm>

namespace {
// A text cut to at most max bytes without splitting a UTF-8 sequence.
void copyCut(char *out, size_t size, const CString &text) {
  size_t n = std::min<size_t>(size_t(text.GetLength()), size - 1);
  LPCSTR s = text;
  while (n > 0 && n < size_t(text.GetLength()) && (BYTE(s[n]) & 0xC0) == 0x80) --n;
  std::copy_n(s, n, out);
  out[n] = '\0';
}
}  // namespace

const AFX_MSGMAP *CFrameWnd::GetBarMessageMap() {
  typedef CFrameWnd ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
      ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
      ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
      ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
      ON_WM_MENUSELECT()
      ON_COMMAND_EX_RANGE(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, OnBarCheck)
      ON_UPDATE_COMMAND_UI_RANGE(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, OnUpdateControlBarMenu)
      ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
      ON_UPDATE_COMMAND_UI(ID_INDICATOR_KANA, OnUpdateKeyIndicator)
      ON_NOTIFY_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
      ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
      ON_COMMAND(ID_HELP, OnHelp)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
  return &map;
}

// ---- status prompts

void CFrameWnd::GetMessageString(UINT id, CString &message) const {
  message.Empty();
  CString s;
  if (!id || !s.LoadString(id)) return;
  int nl = s.Find('\n');
  message = nl >= 0 ? s.Left(nl) : s;
}

CWnd *CFrameWnd::GetMessageBar() { return GetDlgItem(AFX_IDW_STATUS_BAR); }

// wParam a string id (the idle message for AFX_IDS_IDLEMESSAGE) or lParam a text; answers
// the id shown before.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  UINT last = m_nIDLastMessage;
  m_nIDLastMessage = UINT(wParam);
  CString text;
  if (lParam) {
    text = reinterpret_cast<LPCSTR>(lParam);
  } else if (wParam == AFX_IDS_IDLEMESSAGE) {
    if (m_bHelpMode) {
      if (!text.LoadString(AFX_IDS_HELPMODEMESSAGE)) text = "Select an object on which to get Help";
    } else if (!m_strIdlePrompt.IsEmpty()) {
      text = m_strIdlePrompt;
    } else if (!text.LoadString(AFX_IDS_IDLEMESSAGE)) {
      text = "Ready";
    } else if (int nl = text.Find('\n'); nl >= 0) {
      text = text.Left(nl);
    }
  } else if (wParam) {
    GetMessageString(UINT(wParam), text);
  }
  SetMessageText(text);
  return LRESULT(last);
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && !menu) {
    m_nIDTracking = AFX_IDS_IDLEMESSAGE;  // the menu closed
  } else if (flags & (MF_POPUP | MF_SEPARATOR)) {
    m_nIDTracking = 0;
  } else {
    m_nIDTracking = item;
  }
  if (m_nIDTracking != m_nIDLastMessage) SendMessage(WM_SETMESSAGESTRING, m_nIDTracking ? m_nIDTracking : AFX_IDS_IDLEMESSAGE, 0);
}

// ---- tips: the text after the line break of the command's string

void CFrameWnd::OnToolTipText(UINT, NMHDR *hdr, LRESULT *result) {
  *result = 0;
  if (hdr->code != TTN_NEEDTEXTA) return;
  NMTTDISPINFOA *tt = reinterpret_cast<NMTTDISPINFOA *>(hdr);
  UINT id = UINT(hdr->idFrom);
  if (tt->uFlags & TTF_IDISHWND) id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom)));
  CString s, tip;
  if (id && s.LoadString(id)) {
    int nl = s.Find('\n');
    if (nl >= 0) tip = s.Mid(nl + 1);
  }
  copyCut(tt->szText, sizeof tt->szText, tip);
  tt->lpszText = tt->szText;
  tt->hinst = nullptr;
}

// ---- idle: delayed layout, floating bars

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (m_nIdleFlags & idleLayout) RecalcLayout();
  // floating bars are not the frame's descendants: they are told here
  POSITION pos = m_listControlBars.GetHeadPosition();
  while (pos) {
    CControlBar *bar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
    if (bar->m_hWnd && bar->IsFloating()) ::SendMessageA(bar->m_hWnd, WM_IDLEUPDATECMDUI, wParam, 0);
  }
  return 0;
}

// ---- bars as commands: a bar's id shows or hides it, its menu item checked while shown

namespace {
CControlBar *commandBar(CFrameWnd *frame, UINT id) {
  CControlBar *bar = frame->GetControlBar(id);
  if (!bar || bar->IsKindOf(RUNTIME_CLASS(CDockBar))) return nullptr;
  return bar;
}
}  // namespace

BOOL CFrameWnd::OnBarCheck(UINT id) {
  CControlBar *bar = commandBar(this, id);
  if (!bar) return FALSE;
  ShowControlBar(bar, !bar->IsVisible(), FALSE);
  return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI *ui) {
  CControlBar *bar = commandBar(this, ui->m_nID);
  if (!bar) {
    // a child frame without the bar leaves the item to the frame that holds it (the main
    // frame's status bar while an image window is active)
    if (GetParentFrame())
      ui->ContinueRouting();
    else
      ui->Enable(FALSE);  // no such bar here
    return;
  }
  ui->Enable(TRUE);
  ui->SetCheck(bar->IsVisible() ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI *ui) {
  UINT vk = 0;
  switch (ui->m_nID) {
    case ID_INDICATOR_CAPS: vk = VK_CAPITAL; break;
    case ID_INDICATOR_NUM: vk = 0x90; break;  // num lock
    case ID_INDICATOR_SCRL: vk = 0x91; break;  // scroll lock
    case ID_INDICATOR_KANA: vk = 0x15; break;
    default: ui->ContinueRouting(); return;
  }
  ui->Enable((::GetKeyState(int(vk)) & 1) != 0);
}
