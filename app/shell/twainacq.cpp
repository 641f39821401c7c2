// Scanning through the TWAIN source manager (twainacq.h): one connection a process, on the
// user-interface thread. Every failure is shown at once in the "TWAIN Error" box and ends the
// step; a failed close keeps its flag, so the next close tries again.
#include "twainacq.h"

#include <algorithm>
#include <cstring>

#include "shell.h"
#include "twainstrip.h"

namespace {

// The three flags rise in order, dsmOpen, sourceOpen, sourceEnabled, and CloseTwainSession lowers
// them in reverse. Each close step tests its own flag, so closing what is not open does nothing.
struct TwainConnection {
  HMODULE dsm = nullptr;
  DSMENTRYPROC entry = nullptr;
  TW_IDENTITY app{};
  HWND owner = nullptr;
  TW_IDENTITY source{};
  bool dsmOpen = false, sourceOpen = false, sourceEnabled = false;
  // TwainTransferImages may turn this to native for deep samples; the next StartTwainAcquisition
  // sets it afresh.
  int mode = kTwainMemory;
  int output = 0;
  bool modalUI = false;
  TW_IMAGEINFO info{};
  // Filled by CreateTwainImage for a paletted image and read by StoreStrip for that image's
  // strips.
  PALETTEENTRY palette[256] = {};
} g_tw;

// A null dest addresses the source manager itself, &g_tw.source the open source. With no manager
// loaded the answer is TWRC_FAILURE, so callers need no separate test.
TW_UINT16 TwCall(TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return g_tw.entry ? g_tw.entry(&g_tw.app, dest, dg, dat, msg, data) : TW_UINT16(TWRC_FAILURE);
}

// A missing string gives an empty result, because the buffer starts empty; longer texts are cut at
// 511 characters.
std::string TwString(UINT id) {
  char b[512] = "";
  LoadStringA(AfxGetResourceHandle(), id, b, sizeof b);
  return b;
}

// The entry point lies inside the library, so it must be cleared with it; TwCall and
// ShowTwainError take a null entry to mean that no manager is loaded.
void UnloadDSM() {
  if (g_tw.dsm) FreeLibrary(g_tw.dsm);
  g_tw.dsm = nullptr;
  g_tw.entry = nullptr;
}

// ---- the source

bool OpenTwainSource() {
  if (TwCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &g_tw.source) != TWRC_SUCCESS) {
    ShowTwainError(nullptr);
    return false;
  }
  g_tw.sourceOpen = true;
  return true;
}

bool EnableTwainSource(HWND owner) {
  // Set before the call, so IsTwainSourceEnabled is already true while the source puts up its
  // window. After a failure it stays set until CloseTwainSource clears it.
  g_tw.sourceEnabled = true;
  TW_USERINTERFACE ui{};
  ui.ShowUI = 1;
  ui.ModalUI = 0;
  ui.hParent = owner;
  if (TwCall(&g_tw.source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
    ShowTwainError("Error Enabling DS.  ");
    return false;
  }
  // The source writes back whether its window is modal after all; if so, TwainTransferImages
  // closes the session after the transfers.
  g_tw.modalUI = ui.ModalUI != 0;
  return true;
}

void DisableTwainSource() {
  if (!g_tw.sourceOpen || !g_tw.sourceEnabled) return;
  TW_USERINTERFACE ui{};
  ui.hParent = g_tw.owner;
  if (TwCall(&g_tw.source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) {
    ShowTwainError("Error Disabling DS.  ");
    return;
  }
  g_tw.sourceEnabled = false;
}

void CloseTwainSource() {
  if (!g_tw.sourceOpen) return;
  if (TwCall(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &g_tw.source) != TWRC_SUCCESS) {
    ShowTwainError("Error Closing DS.  ");
    return;
  }
  // Closing also clears the enabled flag, so a source that could not be disabled does not count as
  // enabled once it is closed.
  g_tw.sourceOpen = g_tw.sourceEnabled = false;
}

void CloseTwainDSM() {
  if (!g_tw.dsmOpen) return;
  HWND w = g_tw.owner;
  if (TwCall(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w) != TWRC_SUCCESS) {
    ShowTwainError("Error Closing DSM.  ");
    return;
  }
  g_tw.dsmOpen = false;
  g_tw.app.Id = 0;  // the manager's number for the program was for this session only
  // Only after the manager has confirmed the close: the call above and its error box both go
  // through the library.
  UnloadDSM();
}

// The manager stays open afterwards, so that MSG_GETNEXT can carry on from the previous call. A
// failed query shows no box, as the end of the list looks the same here.
BOOL ListTwainSource(TW_UINT16 msg, char name[33]) {
  if (!name || !OpenTwainDSM()) return FALSE;
  TW_IDENTITY id{};
  if (TwCall(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) != TWRC_SUCCESS) return FALSE;
  memcpy(name, id.ProductName, 33);
  // At most 32 characters and the terminator fit the caller's 33 bytes, so a longer name is cut.
  name[32] = 0;
  return TRUE;
}

// ---- transfers

twain::ImageInfo ConverterInfo(const TW_IMAGEINFO &i) {
  twain::ImageInfo c;
  c.width = i.ImageWidth;
  c.length = i.ImageLength;
  c.samplesPerPixel = i.SamplesPerPixel;
  for (int k = 0; k < 8; ++k) c.bitsPerSample[k] = i.BitsPerSample[k];
  c.bitsPerPixel = i.BitsPerPixel;
  c.planar = i.Planar;
  c.pixelType = i.PixelType;
  c.compression = i.Compression;
  return c;
}

// The receiving 24-bit work area; null with the text to show.
ZkWA2000::WA *CreateTwainImage(const char **error) {
  *error = twain::kOutOfMemory;
  const TW_IMAGEINFO &i = g_tw.info;
  // These refusals leave the out-of-memory text preset above; only an unknown palette type changes
  // it.
  if (i.ImageWidth <= 0 || i.ImageLength <= 0 || i.Compression != TWCP_NONE) return nullptr;
  const int t = i.PixelType;
  if (t != TWPT_BW && t != TWPT_GRAY && t != TWPT_RGB && t != TWPT_PALETTE && t != TWPT_YUV) return nullptr;
  if (t == TWPT_PALETTE) {
    TW_PALETTE8 pal{};
    if (TwCall(&g_tw.source, DG_IMAGE, DAT_PALETTE8, MSG_GET, &pal) != TWRC_SUCCESS) return nullptr;
    BYTE colors[256][3];
    for (int n = 0; n < 256; ++n)
      colors[n][0] = pal.Colors[n].Channel1, colors[n][1] = pal.Colors[n].Channel2, colors[n][2] = pal.Colors[n].Channel3;
    // TakePalette limits the count to 0..256 and makes the entries beyond it black.
    if (!twain::TakePalette(pal.PaletteType, colors, pal.NumColors, g_tw.palette)) {
      *error = twain::kIncompatible;  // a palette of another type: the source is not one the program reads
      return nullptr;
    }
  }
  ZkWA2000::WA *wa = nullptr;
  try {
    wa = new ZkWA2000::WA(16, i.ImageWidth, i.ImageLength, nullptr, true);
  } catch (const ZkWA2000::Except &) {
    return nullptr;
  }
  *error = nullptr;
  return wa;
}

void TwainNativeTransfer(HWND mainWnd) {
  TW_HANDLE h = nullptr;
  const TW_UINT16 rc = TwCall(&g_tw.source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
  // A failure sends the main window nothing; every other result sends one message, with 0 when no
  // usable handle came.
  if (rc == TWRC_FAILURE) {
    ShowTwainError(nullptr);
    return;
  }
  const bool good = rc == TWRC_XFERDONE && reinterpret_cast<uintptr_t>(h) >= 32;
  // SendMessage returns only when the receiver is done with the image, so the caller ends the
  // transfer after that.
  SendMessageA(mainWnd, WM_TWAIN_NATIVE_DONE, good ? WPARAM(h) : 0, 0);
}

// Collects one image strip by strip in a work area. TWRC_SUCCESS means more strips follow,
// TWRC_XFERDONE that this was the last. On each path the work area is either released here or
// handed to the main window.
void TwainMemoryTransfer(HWND mainWnd, const TW_MEMORY &buffer) {
  const char *error = nullptr;
  ZkWA2000::WA *wa = CreateTwainImage(&error);
  if (!wa) {
    ShowTwainError(error);
    return;
  }
  const twain::ImageInfo info = ConverterInfo(g_tw.info);
  for (;;) {
    TW_IMAGEMEMXFER x;
    // Repeated for each strip, since the source overwrites the structure with its description of
    // the last one.
    memset(&x, 0xFF, sizeof x);  // every field "don't care" but the buffer
    x.Memory = buffer;
    const TW_UINT16 rc = TwCall(&g_tw.source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    if (rc == TWRC_FAILURE) {
      ShowTwainError(nullptr);
      wa->Release();
      return;
    }
    if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
      // a strip came (a cancelled or otherwise ended transfer brings none)
      twain::Strip s;
      s.compression = x.Compression;
      s.bytesPerRow = x.BytesPerRow;
      s.columns = x.Columns;
      s.rows = x.Rows;
      s.xOffset = x.XOffset;
      s.yOffset = x.YOffset;
      s.bytesWritten = x.BytesWritten;
      s.length = buffer.Length;
      HGLOBAL locked = nullptr;
      if (x.Memory.Flags & TWMF_POINTER) {
        s.data = static_cast<const BYTE *>(x.Memory.TheMem);
      } else {
        // Without the pointer flag the memory is taken as a global handle, which must be locked to
        // read it; its length is then the one the source reports.
        locked = static_cast<HGLOBAL>(x.Memory.TheMem);
        s.data = locked ? static_cast<const BYTE *>(GlobalLock(locked)) : nullptr;
        s.length = x.Memory.Length;
      }
      const char *text = !s.data ? twain::kOutOfMemory : twain::StoreStrip(wa, info, s, g_tw.palette);
      // Unlocked before the error test, so that the failing path leaves through here too.
      if (locked && s.data && (x.Memory.Flags & TWMF_HANDLE)) GlobalUnlock(locked);
      if (text) {
        ShowTwainError(text);
        wa->Release();
        return;
      }
    }
    if (rc == TWRC_SUCCESS) continue;
    if (rc == TWRC_XFERDONE) {
      SendMessageA(mainWnd, WM_TWAIN_MEMORY_DONE, WPARAM(wa), 0);  // the reference goes with it
    } else {
      wa->Release();
      SendMessageA(mainWnd, WM_TWAIN_MEMORY_DONE, 0, 0);
    }
    return;
  }
}

// The end of one transfer: the pending count, 0 when the source does not answer.
int EndTwainTransfer() {
  // Count is an unsigned 16-bit number: a source that reports -1, more images but an unknown
  // number, gives 65535 here and keeps the caller's loop going.
  TW_PENDINGXFERS p{};
  if (TwCall(&g_tw.source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p) != TWRC_SUCCESS) {
    p.Count = 0;
    TwCall(&g_tw.source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p);
    return 0;
  }
  return p.Count;
}

// Runs inside ProcessTwainEvent when the source reports MSG_XFERREADY, and returns only when no
// image is pending.
void TwainTransferImages(HWND mainWnd) {
  bool ended = false;  // a failure ended the transfers: the source's pending images are dropped
  g_tw.info = TW_IMAGEINFO();
  if (TwCall(&g_tw.source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &g_tw.info) != TWRC_SUCCESS) {
    ShowTwainError(nullptr);
    ended = true;
  }
  if (!ended) {
    // The strip converters read samples of at most 8 bits, so a grey image with 16-bit samples,
    // for example, goes by native transfer whatever mode was asked for.
    for (int k = 0; k < std::clamp<int>(g_tw.info.SamplesPerPixel, 0, 8); ++k)
      if (g_tw.info.BitsPerSample[k] > 8) g_tw.mode = kTwainNative;
    bool native = g_tw.mode == kTwainNative;
    TW_SETUPMEMXFER setup{};
    if (!native) {
      const TW_UINT16 rc = TwCall(&g_tw.source, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
      // A source that fails here or names no buffer sizes is not reported as an error: it gets the
      // native transfer instead.
      if (rc == TWRC_FAILURE || setup.Preferred == 0 || setup.MaxBufSize == 0) {
        native = true;
      } else if (rc != TWRC_SUCCESS) {
        ShowTwainError(nullptr);
        ended = true;
      }
    }
    if (!ended && native) {
      do TwainNativeTransfer(mainWnd);
      while (EndTwainTransfer() > 0);
    } else if (!ended) {
      // the transfer buffer: the preferred size in moveable memory, else the minimum in fixed
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T(setup.Preferred) + 3) / 4 * 4);
      // Rounded up to whole groups of four bytes: a preferred size of 65534 gives 65537 / 4 =
      // 16384 groups, 65536 bytes.
      SIZE_T length = (SIZE_T(setup.Preferred) + 3) / 4 * 4;
      if (!h && setup.MinBufSize) {
        length = (SIZE_T(setup.MinBufSize) + 3) / 4 * 4;
        h = GlobalAlloc(GMEM_FIXED, length);
      }
      void *p = h ? GlobalLock(h) : nullptr;
      if (!p) {
        if (h) GlobalFree(h);
        ShowTwainError(twain::kOutOfMemory);
        ended = true;
      } else {
        TW_MEMORY buffer{};
        buffer.Flags = TWMF_APPOWNS | TWMF_POINTER;
        buffer.Length = TW_UINT32(length);
        buffer.TheMem = p;
        // One buffer, locked throughout, serves all the images. A failed image is still ended by
        // EndTwainTransfer, which must follow each transfer before the source can offer the next.
        do TwainMemoryTransfer(mainWnd, buffer);
        while (EndTwainTransfer() > 0);
        GlobalUnlock(h);
        GlobalFree(h);
      }
    }
  }
  if (ended) {
    // the source stays ready to transfer unless told otherwise: its images are given up
    TW_PENDINGXFERS p{};
    TwCall(&g_tw.source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p);
  }
  if (g_tw.modalUI) CloseTwainSession();
}

}  // namespace

// Belongs before the manager is opened: opening writes the session's Id into the identity, and a
// later replacement would lose it. A null identity changes only the owner.
void SetTwainAppIdentity(const TW_IDENTITY *identity, HWND owner) {
  if (identity) g_tw.app = *identity;
  g_tw.owner = owner;
}

BOOL OpenTwainDSM() {
  if (g_tw.dsmOpen) return TRUE;
  // the manager in the Windows folder (a path of at most 160 characters, a separator, the name)
  const std::string name = TwString(0);
  char folder[MAX_PATH] = "";
  const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
  // A Windows path too long for the buffer makes n the size needed, which is above 160 and so
  // refused as well.
  if (!g_tw.dsm && !name.empty() && n > 0 && n <= 160) {
    g_tw.dsm = LoadLibraryA((std::string(folder) + "\\" + name).c_str());
    // The manager's entry point is looked up by ordinal 1, not by name.
    g_tw.entry = g_tw.dsm ? LvProc<DSMENTRYPROC>(GetProcAddress(g_tw.dsm, MAKEINTRESOURCEA(1))) : nullptr;
    if (!g_tw.entry) UnloadDSM();
  }
  if (!g_tw.entry) {
    ShowTwainError(nullptr);
    return FALSE;
  }
  HWND w = g_tw.owner;
  if (TwCall(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w) != TWRC_SUCCESS) {
    // Shown before unloading, because the box asks the manager for its status through the entry
    // point.
    ShowTwainError(nullptr);
    UnloadDSM();
    return FALSE;
  }
  g_tw.dsmOpen = true;
  return TRUE;
}

UINT TwainSourcesListedMessage() {
  // Registered once; Windows gives the same number to whoever registers this same text.
  static const UINT m = RegisterWindowMessageA("LvTwainSourcesListed");
  return m;
}

BOOL GetFirstTwainSource(char name[33]) { return ListTwainSource(MSG_GETFIRST, name); }
BOOL GetNextTwainSource(char name[33]) { return ListTwainSource(MSG_GETNEXT, name); }
BOOL GetDefaultTwainSource(char name[33]) { return ListTwainSource(MSG_GETDEFAULT, name); }

// Refused without a box while a source is open. If the source cannot be opened or enabled, the
// manager is closed too, even when an earlier listing had opened it.
BOOL StartTwainAcquisition(HWND owner, int mode, int output, const char *product) {
  if (g_tw.sourceOpen || !OpenTwainDSM()) return FALSE;
  g_tw.source = TW_IDENTITY();
  // The cleared identity supplies the terminator after at most 32 characters. A null product
  // leaves the name empty, which TWAIN takes as the default source.
  if (product) memcpy(g_tw.source.ProductName, product, strnlen(product, 32));
  g_tw.mode = mode == kTwainNative ? kTwainNative : kTwainMemory;
  g_tw.output = output;
  if (owner) g_tw.owner = owner;
  bool up = OpenTwainSource();
  if (up && !EnableTwainSource(g_tw.owner)) {
    CloseTwainSource();
    up = false;
  }
  if (!up) {
    CloseTwainDSM();
    return FALSE;
  }
  return TRUE;
}

// Must see each queued message while a source is open, for the source's window and its notices
// depend on it. On TRUE the caller must not dispatch the message itself.
BOOL ProcessTwainEvent(MSG *msg, HWND mainWnd) {
  if (!msg || !g_tw.dsmOpen || !g_tw.sourceOpen) return FALSE;
  TW_EVENT ev{};
  ev.pEvent = msg;
  // Preset so that a call that fails without filling it in starts neither a transfer nor a close.
  ev.TWMessage = MSG_NULL;
  const TW_UINT16 rc = TwCall(&g_tw.source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev);
  if (ev.TWMessage == MSG_XFERREADY)
    TwainTransferImages(mainWnd);
  else if (ev.TWMessage == MSG_CLOSEDSREQ)
    CloseTwainSession();
  return rc == TWRC_DSEVENT;
}

// The order is fixed by TWAIN: a source is disabled before it is closed, and closed before its
// manager.
void CloseTwainSession() {
  DisableTwainSource();
  CloseTwainSource();
  CloseTwainDSM();
}

BOOL IsTwainSourceEnabled() { return g_tw.sourceEnabled; }
BOOL IsTwainManagerOpen() { return g_tw.dsmOpen; }
BOOL IsTwainSourceOpen() { return g_tw.sourceOpen; }

void GetTwainTransferResolution(int *x, int *y) {
  // The fraction is dropped, so 200.5 gives 200. Both are 0 until an image's information has been
  // read.
  if (x) *x = g_tw.info.XResolution.Whole;
  if (y) *y = g_tw.info.YResolution.Whole;
}

// With a null text this must come straight after the failed call, since the manager's status
// describes the latest operation.
void ShowTwainError(const char *text) {
  std::string message;
  if (text) {
    message = text;
  } else if (!g_tw.entry) {
    message = TwString(4);
  } else {
    TW_STATUS status{};
    // Stays in use when the status itself cannot be read.
    UINT id = 19;
    if (TwCall(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS) {
      id = twain::ErrorStringForCondition(status.ConditionCode);
      if (id == 0) return;  // the source has told the user itself
    }
    message = TwString(id);
    const size_t at = message.find("%s");
    // The name is put in as plain text, not through a format call, so a percent sign in it does no
    // harm.
    if (id == 11 && at != std::string::npos) message.replace(at, 2, g_tw.source.ProductName);
  }
  MessageBoxA(g_tw.owner, message.c_str(), "TWAIN Error", MB_OK);
}

// ---- "Add/remove TWAIN device"

BOOL CAddTWAINDlg::OnInitDialog() {
  CHelpSuppDlg::OnInitDialog();
  m_sources.clear();
  {
    CWaitCursor wait;  // a search for the sources under way is waited for
    char name[33];
    for (BOOL more = GetFirstTwainSource(name); more; more = GetNextTwainSource(name)) m_sources.emplace_back(name);
  }
  // Runs parallel to m_sources: entry k tells whether source k stands in the chosen list.
  m_chosen.assign(m_sources.size(), 0);
  for (size_t k = 0; k < m_sources.size(); ++k)
    m_chosen[k] = std::find(m_devices.begin(), m_devices.end(), m_sources[k]) != m_devices.end();
  Refill();
  return TRUE;
}

// Rebuilds both lists from m_chosen, which also drops the selection in each.
void CAddTWAINDlg::Refill() {
  HWND avail = ::GetDlgItem(m_hWnd, 1181), chosen = ::GetDlgItem(m_hWnd, 1182);
  ::SendMessageA(avail, LB_RESETCONTENT, 0, 0);
  ::SendMessageA(chosen, LB_RESETCONTENT, 0, 0);
  for (size_t k = 0; k < m_sources.size(); ++k)
    ::SendMessageA(m_chosen[k] ? chosen : avail, LB_ADDSTRING, 0, LPARAM(m_sources[k].c_str()));
}

BOOL CAddTWAINDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if ((id == 1183 || id == 1115) && HIWORD(wParam) == BN_CLICKED) {
    // the name selected in the one list moves to the other
    HWND list = ::GetDlgItem(m_hWnd, id == 1183 ? 1181 : 1182);
    const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    char text[64] = "";
    // No selection gives a negative index and ends in the beep; the length is tested first so that
    // the text fits the buffer.
    if (sel < 0 || ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(sel), 0) >= LRESULT(sizeof text) ||
        ::SendMessageA(list, LB_GETTEXT, WPARAM(sel), LPARAM(text)) < 0) {
      ::MessageBeep(MB_ICONASTERISK);
      return TRUE;
    }
    // Found by name, since a list holds only part of m_sources and its index does not match. The
    // side is compared too: with equal names on both sides, button 1183 takes one not yet chosen,
    // and only that one moves.
    for (size_t k = 0; k < m_sources.size(); ++k)
      if (m_sources[k] == text && bool(m_chosen[k]) == (id == 1115)) {
        m_chosen[k] = id == 1183;
        break;
      }
    Refill();
    return TRUE;
  }
  return CHelpSuppDlg::OnCommand(wParam, lParam);
}

void CAddTWAINDlg::OnOK() {
  // Rebuilt from the sources found just now, so a device whose source is no longer listed drops
  // out on OK; Cancel leaves m_devices as it was.
  m_devices.clear();
  for (size_t k = 0; k < m_sources.size(); ++k)
    if (m_chosen[k]) m_devices.push_back(m_sources[k]);
  CHelpSuppDlg::OnOK();
}
