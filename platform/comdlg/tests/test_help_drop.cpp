// Help requests recorded and answered by the handler; dropped files queried with buffers
// too small and indexes out of range.
#include "comdlg_test_util.h"

#include <vector>

namespace {

// The three requests answered FALSE are recorded like the three answered TRUE, so the count is 6
// and a record's index is the request's place in the table.
TEST(Help, RequestsAreRecordedAndMissingFilesAnswerFalse) {
  cdt::TempDir dir;
  cdt::Touch(dir / "LVcnt.HLP");
  LvClearHelpRequests();
  // Pairs of control id and help topic, ended by a pair of zeros. The record counts the pairs
  // before that end, so pairCount is 2, not 3.
  const DWORD pairs[] = {1001, 10600, 1002, 10601, 0, 0};
  std::string upper = dir.path + "/LVCNT.hlp";  // found without regard to case
  struct Case {
    std::string file;
    UINT command;
    ULONG_PTR data;
    BOOL answer;
  } cases[] = {
      {dir / "LVcnt.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs), TRUE},
      {upper, HELP_CONTEXT, 4020, TRUE},
      {dir / "missing.hlp", HELP_CONTEXT, 4020, FALSE},
      {dir / "missing.hlp", HELP_FINDER, 0, FALSE},
      {dir.path, HELP_CONTEXTPOPUP, 7, FALSE},  // a folder is no help file
      {"", HELP_QUIT, 0, TRUE},
  };
  for (auto &c : cases) EXPECT_EQ(WinHelpA(nullptr, c.file.c_str(), c.command, c.data), c.answer) << c.file;
  ASSERT_EQ(LvGetHelpRequestCount(), 6);
  LVHELPRECORD r;
  ASSERT_TRUE(LvGetHelpRequest(0, &r));
  EXPECT_EQ(std::string(r.file), dir / "LVcnt.HLP");
  EXPECT_EQ(r.command, static_cast<UINT>(HELP_WM_HELP));
  ASSERT_EQ(r.pairCount, 2);
  EXPECT_EQ(r.pairs[1][0], 1002u);
  EXPECT_EQ(r.pairs[1][1], 10601u);
  ASSERT_TRUE(LvGetHelpRequest(1, &r));
  EXPECT_EQ(r.data, 4020u);
  // Six records have the indexes 0 to 5, so 6 is the first one out of range.
  EXPECT_FALSE(LvGetHelpRequest(6, &r));
}

// Counts its calls through the pointer given with it to LvSetHelpHandler. That pointer must stay
// valid as long as the handler is set.
BOOL AlwaysYes(HWND, LPCSTR, UINT, ULONG_PTR, void *user) {
  ++*static_cast<int *>(user);
  return TRUE;
}

TEST(Help, AReplacedHandlerAnswersAndRequestsAreStillRecorded) {
  LvClearHelpRequests();
  int calls = 0;
  LvSetHelpHandler(AlwaysYes, &calls);
  // Longer than the file field of a record: the name is expected cut to the field's size less one,
  // with the terminating null kept.
  std::string longName(400, 'a');
  EXPECT_TRUE(WinHelpA(nullptr, longName.c_str(), HELP_CONTEXT, 1));
  // Null puts the default handler back. This has to happen before the test ends, since the handler
  // holds the address of the local counter.
  LvSetHelpHandler(nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  LVHELPRECORD r;
  ASSERT_TRUE(LvGetHelpRequest(0, &r));
  EXPECT_EQ(strlen(r.file), sizeof r.file - 1);
  EXPECT_FALSE(WinHelpA(nullptr, longName.c_str(), HELP_CONTEXT, 1));  // the default again
}

// What DropProc learned from one drop, checked by the test after the message is handled.
// outOfRange starts at 1 so that the expected 0 can only come from the query itself.
struct DropLog {
  std::vector<std::string> names;
  UINT count = 0;
  POINT pt{};
  BOOL client = FALSE;
  UINT outOfRange = 1;
  std::string cut;
  UINT cutLen = 0;
  UINT needed = 0;
};
// Points to the test's local log only while a drop is expected; when null, DropProc leaves
// WM_DROPFILES to the default procedure.
DropLog *g_drop = nullptr;

LRESULT CALLBACK DropProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES && g_drop) {
    HDROP drop = reinterpret_cast<HDROP>(wp);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    g_drop->count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < g_drop->count; ++i) {
      char name[MAX_PATH];
      DragQueryFileA(drop, i, name, sizeof name);
      g_drop->names.push_back(name);
    }
    char small[5];
    // Five bytes hold four characters and the null, so the second name comes back as "/tmp" with
    // length 4.
    g_drop->cutLen = DragQueryFileA(drop, 1, small, sizeof small);
    g_drop->cut = small;
    // Without a buffer the call gives the full length in bytes, terminator not counted: 14 for the
    // second name, whose two accented letters take two bytes each.
    g_drop->needed = DragQueryFileA(drop, 1, nullptr, 0);
    char none[8] = "x";
    g_drop->outOfRange = DragQueryFileA(drop, g_drop->count, none, sizeof none);
    g_drop->client = DragQueryPoint(drop, &g_drop->pt);
    // Frees the drop handle, so every query has to come before it.
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

TEST(DroppedFiles, NamesPointAndBadIndexes) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DropProc;
  wc.lpszClassName = "LvDropTarget";
  RegisterClassA(&wc);
  // A popup without a border: its client area starts at the window's own corner (100, 100), so a
  // drop at (130, 140) is reported as (30, 40).
  HWND w = CreateWindowExA(0, "LvDropTarget", "drop", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  const LPCSTR files[] = {"/tmp/a.bmp", "/tmp/\xC3\xA9t\xC3\xA9.tif"};
  // The point lies inside the window, so the refusal comes from the missing DragAcceptFiles and
  // not from the place.
  EXPECT_FALSE(LvDriverDropFiles(150, 150, files, 2));  // files not accepted yet
  DragAcceptFiles(w, TRUE);
  DropLog log;
  g_drop = &log;
  ASSERT_TRUE(LvDriverDropFiles(130, 140, files, 2));
  // The message must be handled while g_drop still points to the log.
  LvDriverPump(nullptr);
  g_drop = nullptr;
  EXPECT_EQ(log.count, 2u);
  EXPECT_EQ(log.names, (std::vector<std::string>{files[0], files[1]}));
  EXPECT_EQ(log.cut, "/tmp");  // four bytes fit
  EXPECT_EQ(log.cutLen, 4u);
  EXPECT_EQ(log.needed, strlen(files[1]));
  EXPECT_EQ(log.outOfRange, 0u);
  EXPECT_TRUE(log.client);
  EXPECT_EQ(log.pt.x, 30);
  EXPECT_EQ(log.pt.y, 40);
  DestroyWindow(w);
}

TEST(DroppedFiles, CutInsideACharacterAndForgedHandles) {
  const LPCSTR files[] = {"\xC3\xA9\xC3\xA9"};
  // Six bytes after the header: two letters of two bytes, the null of the name and the null that
  // ends the list. The copy below brings the first five, GMEM_ZEROINIT the last.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + 6);
  auto *d = static_cast<DROPFILES *>(GlobalLock(mem));
  d->pFiles = sizeof(DROPFILES);
  memcpy(reinterpret_cast<char *>(d) + sizeof(DROPFILES), files[0], 5);
  GlobalUnlock(mem);
  HDROP drop = reinterpret_cast<HDROP>(mem);
  char buf[4];
  // Three bytes fit beside the null, which is one letter and half of the next. The half is
  // dropped, so the length is 2.
  EXPECT_EQ(DragQueryFileA(drop, 0, buf, sizeof buf), 2u);  // the second letter does not fit whole
  EXPECT_STREQ(buf, "\xC3\xA9");
  // a list offset outside the block, and a handle that is none
  d = static_cast<DROPFILES *>(GlobalLock(mem));
  d->pFiles = 4000;
  GlobalUnlock(mem);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
  // This releases the block itself, so no GlobalFree may follow.
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(0x1234), 0xFFFFFFFF, nullptr, 0), 0u);
  POINT pt;
  EXPECT_FALSE(DragQueryPoint(reinterpret_cast<HDROP>(0x1234), &pt));
}

}  // namespace
