// Scanning: the program's side of one TWAIN connection (the source manager "TWAIN_32.DLL"
// loaded from the Windows folder, its sources, native and memory transfers handed to the main
// window as 1304 and 1305) and the "Add/remove TWAIN device" dialog.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <uiframework.h>

#include "twain.h"

// The requested transfer mode (the main frame's protocol setting).
enum { kTwainMemory = 0, kTwainNative = 1 };

// The sent messages of a finished transfer: a packed DIB in global memory (the receiver frees
// it) and a work area with one reference for the receiver; 0 when the transfer was cancelled.
#define WM_TWAIN_NATIVE_DONE 1304
#define WM_TWAIN_MEMORY_DONE 1305

void SetTwainAppIdentity(const TW_IDENTITY *identity, HWND owner);
// Loads and opens the source manager when it is not open (a failure is shown); the listing
// functions open it themselves.
BOOL OpenTwainDSM();
// A source's product name into a 33-byte buffer; FALSE at the end of the list.
BOOL GetFirstTwainSource(char name[33]);
BOOL GetNextTwainSource(char name[33]);
BOOL GetDefaultTwainSource(char name[33]);
// The message the source manager posts its owner window when the sources are found: opening
// the manager starts the search and returns at once, and the listing waits for it.
UINT TwainSourcesListedMessage();
BOOL StartTwainAcquisition(HWND owner, int mode, int output, const char *product);
// Offers a queued message to the open source; TRUE when the source took it.
BOOL ProcessTwainEvent(MSG *msg, HWND mainWnd);
void CloseTwainSession();
BOOL IsTwainSourceEnabled();
// The whole parts of the last transfer's horizontal and vertical resolution.
void GetTwainTransferResolution(int *x, int *y);
// The TWAIN error box: a given text unchanged, else the text of the manager's status.
void ShowTwainError(const char *text);
// Whether the source manager is loaded and open, a source open (tests and the frame read them).
BOOL IsTwainManagerOpen();
BOOL IsTwainSourceOpen();

// "Add/remove TWAIN device" (template 218): the devices shown in the acquisition menu.
class CAddTWAINDlg : public CHelpSuppDlg {
 public:
  explicit CAddTWAINDlg(CWnd *parent) : CHelpSuppDlg(218, parent) {}
  std::vector<std::string> m_devices;  // in: the current list; out after OK: the chosen names

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void Refill();
  std::vector<std::string> m_sources;
  std::vector<char> m_chosen;
};
