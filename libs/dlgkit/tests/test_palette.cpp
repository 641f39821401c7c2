// ".pal" files against Python-made fixtures, palettes on the clipboard, the palette editor
// control, the palette control and the palette editor window.
#include <drawctx.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "dlgtest.h"

using ZkWA2000::WA;

namespace {

// Loads through the export, the file dialog answered with the path.
int LoadVia(const std::string &path, DWORD *count, PALETTEENTRY *entries) {
  // A new owner window and a script with one answer serve each call, so no state passes from one
  // load to the next.
  HWND owner = dlgscript::MakeOwner();
  dlgscript::Script script({dlgscript::FileName(path)});
  int r = Pal_LoadPalette(owner, count, entries);
  DestroyWindow(owner);
  return r;
}

}  // namespace

TEST(PaletteFile, LoadResultsOnPythonFixtures) {
  // Each fixture is two little-endian 16-bit words, version and entry count, then four bytes per
  // entry. In valid.pal the Python "and" yields its second list, since the first is not empty, so
  // entry 1 has red 16. The files that fail declare 8 or 300 entries (result 5), hold 400 bytes
  // where 256 entries need 1024, or end inside the four-byte header (both result 3). The version
  // 0x1234 in other.pal is accepted.
  const std::string dir = TestTempDir("palload");
  ASSERT_EQ(Python("import struct\n"
                   "d='" + dir + "'\n"
                   "def w(n, h, e):\n"
                   "  open(d+'/'+n,'wb').write(struct.pack('<HH', *h) + bytes(e))\n"
                   "w('valid.pal', (0x300, 16), [i*3 + k for i in range(16) for k in range(3)] and "
                   "[v for i in range(16) for v in (i*16, 255-i, i, 0)])\n"
                   "w('eight.pal', (0x300, 8), [0]*32)\n"
                   "w('three.pal', (0x300, 300), [0]*1200)\n"
                   "w('cut.pal', (0x300, 256), [7]*400)\n"
                   "w('other.pal', (0x1234, 20), [v for i in range(20) for v in (i, i, i, 0)])\n"
                   "open(d+'/short.pal','wb').write(b'\\x00\\x03\\x10')\n"),
            0);
  // The count starts at 3 before each load, so a row with count 3 says the caller's count was left
  // alone. Result 0 by itself doesn't prove a load, because a cancelled dialog gives 0 as well.
  struct Case {
    const char *file;
    int result;
    DWORD count;
  } cases[] = {{"valid.pal", 0, 16}, {"eight.pal", 5, 3}, {"three.pal", 5, 3}, {"cut.pal", 3, 3},
               {"other.pal", 0, 20}, {"short.pal", 3, 3}, {"missing.pal", 0, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    PALETTEENTRY e[256] = {};
    // Red 99 marks the caller's buffer. No fixture has it in entry 0, so finding it afterwards
    // shows that nothing was copied.
    e[0].peRed = 99;
    DWORD count = 3;
    const bool exists = std::filesystem::exists(dir + "/" + c.file);
    // a missing file is refused by the dialog itself; the script then runs out and cancels
    EXPECT_EQ(LoadVia(dir + "/" + c.file, &count, e), exists ? c.result : 0);
    EXPECT_EQ(count, c.count);
    if (c.result == 0 && exists) {
      // Entry 1 tells the two good files apart: 1 * 16 = 16 in valid.pal and (1, 1, 1) in
      // other.pal.
      EXPECT_EQ(e[1].peRed, std::string(c.file) == "valid.pal" ? 16 : 1);
    } else {
      EXPECT_EQ(e[0].peRed, 99);  // untouched
    }
  }
}

TEST(PaletteFile, SavedFileReadByPython) {
  const std::string dir = TestTempDir("palsave");
  PALETTEENTRY e[256] = {};
  // A 6 x 6 x 6 colour cube with red changing fastest. Entry 7 is (51, 51, 0) and entry 215 is
  // (255, 255, 255). The Python check below builds the same sequence, so the two formulas must
  // change together.
  for (int i = 0; i < 216; ++i) e[i] = {BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0};
  DWORD count = 216;
  HWND owner = dlgscript::MakeOwner();
  {
    dlgscript::Script script({dlgscript::FileName(dir + "/cube.pal")});
    EXPECT_EQ(Pal_SavePalette(owner, &count, e), 0);
  }
  {
    dlgscript::Script script({dlgscript::Cancel()});
    EXPECT_EQ(Pal_SavePalette(owner, &count, e), 0);  // cancelled: success, nothing written
  }
  // a save over it that cannot be written whole (a file size limit standing in for a full
  // disk) fails and leaves the palette that was there, with no other file beside it
  {
    PALETTEENTRY grey[256] = {};
    DWORD all = 256;
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again without special rights.
    struct rlimit small = old;
    small.rlim_cur = 100;
    // Going past the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error that the save can report.
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    // The grey palette needs 4 + 256 * 4 = 1028 bytes, so a limit of 100 stops it after the header
    // and some of the entries.
    setrlimit(RLIMIT_FSIZE, &small);
    // The answer is set before the save because cube.pal already exists and the question comes up
    // while the call is running.
    LvScriptMessageBoxAnswer(IDYES);  // replace it
    dlgscript::Script script({dlgscript::FileName(dir + "/cube.pal")});
    int result = Pal_SavePalette(owner, &all, grey);
    // The limit covers the whole process, so it and the signal handler are put back before any
    // check can write output or leave the block.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, was);
    EXPECT_EQ(result, 4);
    size_t files = 0;
    // Everything not named cube.pal is counted, so a partly written temporary file left in the
    // directory would fail the test.
    for (auto &f : std::filesystem::directory_iterator(dir)) files += f.path().filename() != "cube.pal";
    EXPECT_EQ(files, 0u);
  }
  DestroyWindow(owner);
  // 4 + 216 * 4 = 868 bytes, the size of the first save. This is checked after the failed one, so
  // it also shows that the old file wasn't cut short or replaced.
  EXPECT_EQ(std::filesystem::file_size(dir + "/cube.pal"), 868u);
  EXPECT_EQ(Python("import struct,sys\n"
                   "b=open('" + dir + "/cube.pal','rb').read()\n"
                   "v,n=struct.unpack_from('<HH',b)\n"
                   "want=b''.join(struct.pack('<BBBB',51*(i%6),51*(i//6%6),51*(i//36),0) for i in range(216))\n"
                   "sys.exit(0 if (v,n)==(0x300,216) and b[4:]==want else 1)\n"),
            0);
}

TEST(PaletteClipboard, CopyPasteAndOtherFormats) {
  HWND owner = dlgscript::MakeOwner();
  PALETTEENTRY e[256] = {};
  // The three channels differ by factor, so swapped channels would show: entry 19 is (19, 38, 57),
  // and its blue is checked after the paste.
  for (int i = 0; i < 20; ++i) e[i] = {BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
  DWORD n = 20;
  Pal_CopyPalette(owner, &n, e);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));
  PALETTEENTRY got[256] = {};
  DWORD m = 0;
  EXPECT_NE(Pal_PastePalette(owner, &m, got), 0);
  EXPECT_EQ(m, 20u);
  EXPECT_EQ(got[19].peBlue, 57);
  // a palette of 300 entries on the clipboard: 256 taken
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + 300 * sizeof(PALETTEENTRY));
  // LOGPALETTE already contains one entry, so the buffer has room for one more than the 300
  // declared.
  LOGPALETTE *lp = reinterpret_cast<LOGPALETTE *>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 300;
  HPALETTE big = CreatePalette(lp);
  if (big && OpenClipboard(owner)) {
    EmptyClipboard();
    // Once this succeeds the system owns the palette handle, which is why the test never deletes
    // it.
    SetClipboardData(CF_PALETTE, big);
    CloseClipboard();
    // The receiving array holds exactly 256 entries, so the cut from 300 is also what keeps the
    // paste inside it.
    EXPECT_NE(Pal_PastePalette(owner, &m, got), 0);
    EXPECT_EQ(m, 256u);
  }
  // text on the clipboard: nothing changes, the answer is still non-zero
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 3);
  memcpy(GlobalLock(g), "hi", 3);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
  // 7 differs from the 256 left by the previous paste, so an unchanged count can be told from one
  // written again.
  m = 7;
  EXPECT_NE(Pal_PastePalette(owner, &m, got), 0);
  EXPECT_EQ(m, 7u);
  ClearClipboard(owner);
  DestroyWindow(owner);
}

namespace {

// Puts one control inside a recording parent, so that its notifications land in Log(). The control
// sits at the parent's client origin, and destroying the parent destroys it too.
struct ParentWindow {
  HWND parent, ctl;
  ParentWindow(const char *cls, int w, int h) {
    parent = MakeRecorder();
    SetWindowPos(parent, nullptr, 100, 100, 400, 400, SWP_NOZORDER | SWP_SHOWWINDOW);
    ctl = CreateWindowA(cls, "", WS_CHILD | WS_VISIBLE, 0, 0, w, h, parent, reinterpret_cast<HMENU>(77), nullptr, nullptr);
  }
  ~ParentWindow() { DestroyWindow(parent); }
  // Counts the WM_COMMAND messages to this parent with the given notification code, over
  // everything logged since the last clear. Tests clear the log first when they expect an exact
  // number.
  int Codes(int code) {
    int n = 0;
    for (const Received &r : Log()) n += r.window == parent && r.message == WM_COMMAND && HIWORD(r.wParam) == code;
    return n;
  }
  // The key goes to the focused window, so focus is set first. The pump then lets the control
  // handle the key before the caller checks anything.
  void Key(UINT vk) {
    SetFocus(ctl);
    LvDriverKeyPress(vk);
    Pump();
  }
  // Takes control client coordinates. The surface read at the end covers the whole parent window,
  // frame included, so the point is mapped to the parent's client area and then moved by the
  // distance from the window's corner to its client origin.
  COLORREF Pixel(int x, int y) {
    // RDW_UPDATENOW paints what is already invalid and invalidates nothing itself, so a control
    // that forgot to invalidate after a change would still show its old pixels.
    RedrawWindow(parent, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    POINT p = {x, y};
    MapWindowPoints(ctl, parent, &p, 1);
    RECT wr, cr;
    GetWindowRect(parent, &wr);
    POINT o = {0, 0};
    ClientToScreen(parent, &o);
    (void)cr;
    return LvGetWindowSurfacePixel(parent, p.x + o.x - wr.left, p.y + o.y - wr.top);
  }
};

}  // namespace

TEST(PaletteEditControl, GridKeysAndPixels) {
  ParentWindow w("ZK_CTL_PALEDIT32", 100, 80);
  ASSERT_TRUE(w.ctl);
  // Only the red channel varies, in steps of 10, so a pixel's red names its entry: 70 is entry 7.
  PALETTEENTRY e[20];
  for (int i = 0; i < 20; ++i) e[i] = {BYTE(10 * i), 0, 0, 0};
  SendMessageA(w.ctl, PALEDITCTL_SETCOUNT, 20, 0);
  PALEDITRANGE r = {0, 20, e};
  SendMessageA(w.ctl, PALEDITCTL_SETENTRIES, 0, reinterpret_cast<LPARAM>(&r));
  // 4 rows and 5 columns: entry 7 is column 2, row 1 (x 40..59, y 20..39)
  EXPECT_EQ(w.Pixel(50, 30), RGB(70, 0, 0));
  // Entry 17 is column 2 of the last row (3 * 5 + 2), with two entries after it.
  SendMessageA(w.ctl, PALEDITCTL_SETCURSEL, 17, 0);
  Pump();
  Log().clear();
  const int beeps = LvGetMessageBeepCount();
  // A full row down would be 22, past the end, so the selection stops at the last entry, 19, and
  // code 1 is sent once. A second Down has nowhere to go and beeps.
  w.Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(w.ctl, PALEDITCTL_GETCURSEL, 0, 0), 19);
  EXPECT_EQ(w.Codes(1), 1);
  w.Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(w.ctl, PALEDITCTL_GETCURSEL, 0, 0), 19);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  w.Key(VK_SPACE);
  EXPECT_EQ(w.Codes(0), 1);
  // the black area after the last entry: a beep, the selection kept
  SendMessageA(w.ctl, PALEDITCTL_SETCOUNT, 18, 0);
  SendMessageA(w.ctl, PALEDITCTL_SETCURSEL, 3, 0);
  // With 20-pixel cells this point is column 4, row 3, which is index 19. Only 0 to 17 exist after
  // the count was cut to 18.
  POINT p = {90, 70};
  ClientToScreen(w.ctl, &p);
  LvDriverClick(p.x, p.y);
  Pump();
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 2);
  EXPECT_EQ(SendMessageA(w.ctl, PALEDITCTL_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(w.Pixel(90, 70) & 0xFFFFFF, RGB(0, 0, 0));
  // first equal to the count copies nothing
  PALEDITRANGE none = {20, 1, e};
  SendMessageA(w.ctl, PALEDITCTL_SETENTRIES, 0, reinterpret_cast<LPARAM>(&none));
  SendMessageA(w.ctl, PALEDITCTL_SETCOUNT, 300, 0);
  PALEDITRANGE all = {0, 300, nullptr};
  (void)all;
  // Both values are out of range: the count of 300 is held to 256 entries, and the selection of
  // 400 to the last of them, 255.
  SendMessageA(w.ctl, PALEDITCTL_SETCURSEL, 400, 0);
  EXPECT_EQ(SendMessageA(w.ctl, PALEDITCTL_GETCURSEL, 0, 0), 255);
}

TEST(PaletteControl, GeometryDragSwapAndClickModes) {
  ParentWindow w("ZK_CTL_PAL32", 80, 100);
  ASSERT_TRUE(w.ctl);
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + 20 * sizeof(PALETTEENTRY));
  LOGPALETTE *lp = reinterpret_cast<LOGPALETTE *>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 20;
  // Red is ten times the index, so entries can be recognised after they move: 30 belongs to entry
  // 3 and 100 to entry 10.
  for (int i = 0; i < 20; ++i) lp->palPalEntry[i] = {BYTE(i * 10), BYTE(200 - i), 7, 0};
  HPALETTE pal = CreatePalette(lp);
  WA *image = new WA(16, 80, 100, nullptr, true);
  // 4 columns and 5 rows of 20 x 20: entry i at column i % 4, row i / 4 from the top
  SendMessageA(w.ctl, PALCTL_SETPALETTE, reinterpret_cast<WPARAM>(pal), 0);
  SendMessageA(w.ctl, PALCTL_SETIMAGE, reinterpret_cast<WPARAM>(image), 0);
  // Gives the middle of a cell in screen coordinates, which the input driver takes. Entry 10 is
  // column 2, row 2, so client point (50, 50).
  auto centre = [&](int i) {
    POINT p = {(i % 4) * 20 + 10, (i / 4) * 20 + 10};
    ClientToScreen(w.ctl, &p);
    return p;
  };
  Log().clear();
  POINT a = centre(3), b = centre(10);
  LvDriverDrag(a.x, a.y, b.x, b.y, 4);
  Pump();
  PALETTEENTRY e3, e10;
  // The entries are read from the palette handle the test created, so the swap must have been made
  // in that object and not just in the control's drawing.
  GetPaletteEntries(pal, 3, 1, &e3);
  GetPaletteEntries(pal, 10, 1, &e10);
  EXPECT_EQ(e3.peRed, 100);
  EXPECT_EQ(e10.peRed, 30);
  // A swap alters two entries but is reported once.
  EXPECT_EQ(Count(w.parent, PALCTL_CHANGED), 1);
  // the swapped cells are drawn into the image (row 0 at the bottom)
  WAPIX pix(image, 0);
  WORD r = 0, g = 0, bl = 0;
  // Entry 3 is in the top row of the window. With image row 0 at the bottom, its cell is found
  // near row 90.
  pix.GetPixel(3 * 20 + 10, 100 - 10, &r, &g, &bl);
  EXPECT_EQ(r, 100);
  // click mode 2: a beep, the colour unchanged, still a change reported on release
  SendMessageA(w.ctl, PALCTL_NOPICKMODE, 0, 0);
  // Entry 5 is (50, 195, 7), so a click that picked it by mistake would visibly replace (1, 2, 3).
  SendMessageA(w.ctl, PALCTL_SETCOLOR, 0, RGB(1, 2, 3));
  const int beeps = LvGetMessageBeepCount();
  Log().clear();
  POINT c = centre(5);
  LvDriverClick(c.x, c.y);
  Pump();
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(SendMessageA(w.ctl, PALCTL_GETCOLOR, 0, 0), LRESULT(RGB(1, 2, 3)));
  EXPECT_EQ(Count(w.parent, PALCTL_CHANGED), 1);
  // Shift paints the cell with the paint colour
  Log().clear();
  // Shift has to be down for the whole click and is let go afterwards, so that it doesn't affect
  // later input.
  LvDriverKey(VK_SHIFT, TRUE);
  LvDriverClick(c.x, c.y);
  LvDriverKey(VK_SHIFT, FALSE);
  Pump();
  EXPECT_EQ(Count(w.parent, PALCTL_CHANGED), 1);
  PALETTEENTRY e5;
  GetPaletteEntries(pal, 5, 1, &e5);
  EXPECT_EQ(e5.peRed, 1);
  EXPECT_EQ(e5.peBlue, 3);
  // The image is taken away from the control before the test gives up its reference.
  SendMessageA(w.ctl, PALCTL_SETIMAGE, 0, 0);
  image->Release();
  DeleteObject(pal);
}

TEST(ImageViewControl, PaintSpotAndPick) {
  ParentWindow w("ZK_CTL_DIB32", 40, 40);
  WA *image = new WA(16, 40, 40, nullptr, true);
  {
    // The block ends the write access before the control is given the image and paints into it.
    WAPIX pix(image, 1);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) pix.SetPixel(x, y, 255, 255, 255);
  }
  SendMessageA(w.ctl, DIBCTL_SETIMAGE, reinterpret_cast<WPARAM>(image), 0);
  SendMessageA(w.ctl, DIBCTL_PAINTMODE, 0, 0);
  SendMessageA(w.ctl, DIBCTL_SETRADIUS, 10, 0);
  SendMessageA(w.ctl, DIBCTL_SETCOLOR, 0, RGB(255, 0, 0));
  POINT p = {20, 20};  // window row 20 is image row 19
  ClientToScreen(w.ctl, &p);
  LvDriverClick(p.x, p.y);
  Pump();
  WAPIX pix(image, 0);
  WORD r, g, b;
  pix.GetPixel(20, 19, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 0, 0));
  // Five pixels out at radius 10, green and blue keep 63 of 255. The three samples fit 255 *
  // (distance / radius)^2, cut to a whole number: 0 at the centre, 63 at 5 and 255 at 10, where
  // the spot has faded out.
  pix.GetPixel(25, 19, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 63, 63));
  pix.GetPixel(30, 19, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 255, 255));
  // radius 0 paints nothing; the paint lock stops painting
  for (int radius : {0, 5}) {
    // Each pass has a single reason not to paint: radius 0 with the lock off, then radius 5 with
    // the lock on. The lock is still on when the loop ends.
    SendMessageA(w.ctl, DIBCTL_SETRADIUS, WPARAM(radius), 0);
    SendMessageA(w.ctl, DIBCTL_LOCKPAINT, radius != 0, 0);
    SendMessageA(w.ctl, DIBCTL_SETCOLOR, 0, RGB(0, 0, 255));
    POINT q = {5, 5};
    ClientToScreen(w.ctl, &q);
    LvDriverClick(q.x, q.y);
    Pump();
    WAPIX check(image, 0);
    // Window row 5 is image row 39 - 5 = 34.
    check.GetPixel(5, 34, &r, &g, &b);
    EXPECT_EQ(RGB(r, g, b), RGB(255, 255, 255)) << radius;
  }
  // pick mode on a 16-bit grey image: a beep and black
  WA *grey = new WA(32, 10, 10, nullptr, true);
  SendMessageA(w.ctl, DIBCTL_SETIMAGE, reinterpret_cast<WPARAM>(grey), 0);
  SendMessageA(w.ctl, DIBCTL_PICKMODE, 0, 0);
  // A colour other than black is set first, so the 0 read back below must come from the refused
  // pick.
  SendMessageA(w.ctl, DIBCTL_SETCOLOR, 0, RGB(9, 9, 9));
  const int beeps = LvGetMessageBeepCount();
  p = {5, 5};
  ClientToScreen(w.ctl, &p);
  LvDriverClick(p.x, p.y);
  Pump();
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(SendMessageA(w.ctl, DIBCTL_GETCOLOR, 0, 0), 0);
  // paint mode on a paletted image: a beep, the image unchanged
  PALETTEENTRY greyPal[256];
  for (int i = 0; i < 256; ++i) greyPal[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  WA *indexed = new WA(4, 10, 10, greyPal, true);
  SendMessageA(w.ctl, DIBCTL_SETIMAGE, reinterpret_cast<WPARAM>(indexed), 0);
  SendMessageA(w.ctl, DIBCTL_PAINTMODE, 0, 0);
  // Releases the lock left by the loop above. Otherwise the lock, and not the paletted format,
  // could be why nothing is painted.
  SendMessageA(w.ctl, DIBCTL_LOCKPAINT, 0, 0);
  SendMessageA(w.ctl, DIBCTL_SETRADIUS, 3, 0);
  LvDriverClick(p.x, p.y);
  Pump();
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 2);
  {
    WAPIX ip(indexed, 0);
    // On a paletted image the first output is the index and the other two may be null. Starting
    // from 9 shows that the 0 was really read.
    WORD v = 9;
    ip.GetPixel(5, 4, &v, nullptr, nullptr);
    EXPECT_EQ(v, 0);
  }
  SendMessageA(w.ctl, DIBCTL_PICKMODE, 0, 0);  // picking it gives the palette's colour
  {
    WAPIX ip(indexed, 1);
    // Index 200 stands for (200, 200, 200) in the grey ramp. The click one pixel to the right of
    // the earlier point lands on it: column 6, window row 5, image row 9 - 5 = 4.
    ip.SetPixel(6, 4, 200, 0, 0);
  }
  LvDriverClick(p.x + 1, p.y);
  Pump();
  EXPECT_EQ(SendMessageA(w.ctl, DIBCTL_GETCOLOR, 0, 0), LRESULT(RGB(200, 200, 200)));
  SendMessageA(w.ctl, DIBCTL_SETIMAGE, 0, 0);
  indexed->Release();
  grey->Release();
  image->Release();
}

TEST(PaletteEditor, OpenBindShowAndEdit) {
  Site s("paleditor");
  HWND owner = MakeRecorder();
  PALETTEENTRY e[256] = {};
  for (int i = 0; i < 20; ++i) e[i] = {BYTE(i), 5, 6, 0};
  PALEDITINFO info = {20, e, 0, 20};
  // Binding and showing answer 0 until the editor has been opened; the same calls answer 1 after
  // that.
  EXPECT_EQ(BindPalEditor(s.data, owner, &info), 0);
  EXPECT_EQ(ShowPalEditor(s.data), 0);
  ASSERT_TRUE(OpenClipboard(owner));
  // The clipboard must be empty when the editor opens, so that button 107 starts disabled and the
  // copy below can be seen to enable it.
  EmptyClipboard();
  CloseClipboard();
  // The owner joins the viewer chain before the editor does, which puts the editor in front of it.
  // The returned handle is kept for leaving the chain at the end.
  HWND next = SetClipboardViewer(owner);
  Log().clear();
  ASSERT_EQ(OpenPalEditor(s.data), 1);
  EXPECT_EQ(BindPalEditor(s.data, owner, &info), 1);
  ASSERT_EQ(ShowPalEditor(s.data), 1);
  HWND w = s.data->palEditor ? FindWindowA(nullptr, "Palette Editor") : nullptr;
  ASSERT_TRUE(w);
  char text[96];
  GetDlgItemTextA(w, 112, text, sizeof text);
  EXPECT_STREQ(text, "Entry 0, RGB = (0, 5, 6)");
  // Opening and showing may already have sent this message, so the check is against a starting
  // count.
  const int activated = Count(owner, PALEDIT_ACTIVATED);
  SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Count(owner, PALEDIT_ACTIVATED), activated + 1);
  // Types into the count field and sends the EN_KILLFOCUS that leaving it would send, then returns
  // the text the editor put back. It also overwrites the shared text buffer.
  auto number = [&](const char *typed) {
    HWND edit = GetDlgItem(w, 102);
    SetWindowTextA(edit, typed);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(102, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    GetDlgItemTextA(w, 102, text, sizeof text);
    return std::string(text);
  };
  Log().clear();
  // the editor joined the clipboard viewer chain ahead of the owner and passes changes on
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 107)));
  DWORD two = 16;
  Pal_CopyPalette(owner, &two, e);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, 107)));
  EXPECT_EQ(Count(owner, WM_DRAWCLIPBOARD), 1);
  EXPECT_EQ(number("30"), "30");
  ASSERT_GE(Count(owner, PALEDIT_PALETTE), 1);
  // ten black entries were added
  ASSERT_EQ(LastPalette().size(), 30u);
  EXPECT_EQ(LastPalette()[19].peRed, 19);
  EXPECT_EQ(LastPalette()[25].peRed + LastPalette()[25].peGreen + LastPalette()[25].peBlue, 0);
  const int beeps = LvGetMessageBeepCount();
  // Text that is not a number brings the old count back with a beep, while 300 is quietly held to
  // 256.
  EXPECT_EQ(number("abc"), "30");
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(number("300"), "256");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 110)));  // Add at 256
  // A command sent directly reaches the handler even though the button is disabled, so the handler
  // itself has to keep the limit. Delete at 0 is tried the same way further down.
  SendMessageA(w, WM_COMMAND, 110, 0);
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "256");
  SendMessageA(w, WM_COMMAND, 103, 0);  // "&Uniform"
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "216");
  SendDlgItemMessageA(w, 101, PALEDITCTL_SETCURSEL, 215, 0);
  // Code 1 is what the grid sends when its selection changes. It is sent by hand here so that the
  // editor refreshes the entry text.
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(101, 1), 0);
  GetDlgItemTextA(w, 112, text, sizeof text);
  EXPECT_STREQ(text, "Entry 215, RGB = (255, 255, 255)");
  EXPECT_EQ(number("1"), "1");
  SendMessageA(w, WM_COMMAND, 111, 0);  // Delete the last one
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "0");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 111)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 106)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 109)));
  SendMessageA(w, WM_COMMAND, 111, 0);  // Delete at 0: nothing
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "0");
  // a new active frame: the window is made again under it, with the same palette
  SendMessageA(w, WM_COMMAND, 105, 0);  // "&Grey"
  // The lambda must convert to a plain function pointer and so can't capture anything; a static
  // variable is how it reaches the frame.
  static HWND s_frame;
  s_frame = MakeRecorder();
  // Replaces one slot of the host's function table, so that the host now names the new frame as
  // the active one.
  s.host.tables[LVIF_A][3] = reinterpret_cast<void *>(+[](LVHOSTINTERFACE *) { return s_frame; });
  ASSERT_EQ(ShowPalEditor(s.data), 1);
  EXPECT_FALSE(IsWindow(w));
  w = FindWindowA(nullptr, "Palette Editor");
  ASSERT_TRUE(w);
  EXPECT_EQ(GetWindow(w, GW_OWNER), s_frame);
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "256");
  // a record of more than 256 entries is cut to what the editor holds
  std::vector<PALETTEENTRY> many(300);
  PALEDITINFO big = {300, many.data(), 0, 300};
  EXPECT_EQ(BindPalEditor(s.data, owner, &big), 1);
  GetDlgItemTextA(w, 102, text, sizeof text);
  EXPECT_STREQ(text, "256");
  // two opens, one close: still there; the second close destroys it
  OpenPalEditor(s.data);
  // The editor counts its opens. This close only undoes the second open, and the next one undoes
  // the first and destroys the window.
  ClosePalEditor(s.data);
  EXPECT_TRUE(IsWindow(w));
  ClosePalEditor(s.data);
  EXPECT_FALSE(IsWindow(w));
  Log().clear();
  // If the closed editor had not left the viewer chain, this change might not reach the owner, or
  // not exactly once.
  Pal_CopyPalette(owner, &two, e);  // the chain goes straight to the owner again
  EXPECT_EQ(Count(owner, WM_DRAWCLIPBOARD), 1);
  // The owner leaves the chain while its window still exists, handing its place to the viewer that
  // was there before it.
  ChangeClipboardChain(owner, next);
  ClearClipboard(owner);
  // One close more than there were opens: it must do no harm, and activating the editor then
  // answers 0.
  ClosePalEditor(s.data);
  EXPECT_EQ(ActivatePalEditor(s.data), 0);
  DestroyWindow(s_frame);
  DestroyWindow(owner);
}
