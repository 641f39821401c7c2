// The "SYSTEM" commands: open, save a copy, close, sequences of numbered image files, undo,
// and images exchanged with the clipboard; the program hooks they use.
#include <langcmds.h>

#include <hostapi.h>

#include <win/lvutf8.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

LangProgramHooks g_hooks;

LVSITE *SysSite() { return GetLangHostSite(); }

// The one string argument of a statement (a malformed one throws LexExcept).
std::string SysString(const char *args) {
  Lex::StringIStream in(args);
  Lex::TokenReader reader(in);
  return ReadString(reader);
}

int SysOpen(const char *args, RunContext *context) {
  std::string path = SysString(args);
  if (!g_hooks.openImage || !g_hooks.openImage(path.c_str())) return 0;
  if (context && context->selection) {  // the new image has none
    DeleteFragment(context->selection);
    context->selection = nullptr;
  }
  return 1;
}

int SysSaveCopy(const char *args, RunContext *) {
  std::string path = SysString(args);
  return g_hooks.saveImageCopy && g_hooks.saveImageCopy(path.c_str()) ? 1 : 0;
}

int SysBeginSequence(const char *args, RunContext *context) {
  std::string base = SysString(args);
  size_t slash = base.find_last_of("\\/");
  size_t end = slash == std::string::npos ? 0 : slash + 1;
  // five characters, a UTF-8 sequence being one, as is a byte that begins none
  for (int n = 0; n < 5 && end < base.size(); ++n) end += std::max<size_t>(1, LvUtf8SequenceAt(base, end));
  base.resize(end);
  context->sequenceBase = base;
  context->sequenceCounter = 0;
  return 1;
}

int SysAddToSequence(RunContext *context, int kind) {
  static const char *const kExt[] = {"DIB", "TGA", "JPG"};
  ++context->sequenceCounter;
  char number[16];
  snprintf(number, sizeof number, "%03d.", context->sequenceCounter);
  std::string path = context->sequenceBase + number + kExt[kind];
  return g_hooks.saveSequenceFrame && g_hooks.saveSequenceFrame(path.c_str(), kind) ? 1 : 0;
}

int SysEndSequence(const char *, RunContext *context) {
  context->sequenceBase.clear();
  context->sequenceCounter = 0;
  return 1;
}

int SysAddDib(const char *, RunContext *c) { return SysAddToSequence(c, 0); }
int SysAddTga(const char *, RunContext *c) { return SysAddToSequence(c, 1); }
int SysAddJpeg(const char *, RunContext *c) { return SysAddToSequence(c, 2); }

// Undo fails without an active image.
int SysUndo(const char *, RunContext *) {
  HWND wnd = LVGetActiveImageWnd(SysSite());
  if (!wnd) return 0;
  LVUndo(SysSite(), wnd);
  return 1;
}

int SysClose(const char *, RunContext *) {
  HWND wnd = LVGetActiveImageWnd(SysSite());
  if (!wnd || !g_hooks.closeImage) return 0;
  return g_hooks.closeImage(wnd) ? 1 : 0;
}

// Paste as a new image: 0 when the clipboard holds no usable bitmap or no work area could be
// made of it.
int SysPasteNewImage(const char *, RunContext *) {
  LVSITE *site = SysSite();
  if (!OpenClipboard(LVGetMainWnd(site))) return 0;
  int result = 0;
  if (HGLOBAL data = GetClipboardData(CF_DIB)) {
    if (const void *block = GlobalLock(data)) {
      if (ZkWA2000::WA *wa = DIBToWorkArea(block, GlobalSize(data))) {
        result = LVCreateNewImage(site, wa) ? 1 : 0;
        wa->Release();
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

int SysCopyImage(const char *, RunContext *) {
  LVSITE *site = SysSite();
  HWND wnd = LVGetActiveImageWnd(site);
  if (!wnd) return 0;
  ZkWA2000::WA *wa = LVGetImageWA(site, wnd, 0);
  if (!wa) return 0;
  HGLOBAL mem = WorkAreaToDIB(wa);
  wa->Release();
  if (!mem) return 0;
  if (!OpenClipboard(LVGetActiveOLEFrameWnd(site))) {
    GlobalFree(mem);
    return 0;
  }
  EmptyClipboard();
  int ok = SetClipboardData(CF_DIB, mem) != nullptr;
  if (!ok) GlobalFree(mem);
  CloseClipboard();
  return ok;
}

void Fill(int number, LangCommandProc proc) {
  if (BuiltInCommand *c = GetSystemCommand(number)) c->SetCallback(proc);
}

}  // namespace

void SetLangProgramHooks(const LangProgramHooks &hooks) { g_hooks = hooks; }
const LangProgramHooks &GetLangProgramHooks() { return g_hooks; }

void InstallSystemCommands() {
  Fill(0, SysOpen);
  Fill(1, SysSaveCopy);
  for (int n : {2, 5, 8}) Fill(n, SysBeginSequence);
  Fill(3, SysAddDib);
  Fill(6, SysAddTga);
  Fill(9, SysAddJpeg);
  for (int n : {4, 7, 10}) Fill(n, SysEndSequence);
  Fill(11, SysUndo);
  Fill(12, SysClose);
  Fill(13, SysPasteNewImage);
  Fill(14, SysCopyImage);
}
