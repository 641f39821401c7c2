// Accelerator and toolbar resources in their binary layouts (made by Python's struct),
// and key translation.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include <cstdio>
#include <string>

namespace {
std::string hexOf(const BYTE *p, size_t n) {
  std::string s;
  // Two hex digits and the terminating zero: byte 9 becomes "09", so every byte takes the same
  // width.
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// The shell command wraps the script in single quotes, so the expression may hold double quotes
// but no single ones. It must yield bytes, since hex() is called on the result.
std::string pythonHex(const std::string &expr) {
  std::string cmd = "python3 -c 'import struct,sys; sys.stdout.write((" + expr + ").hex())'";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[1024];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

std::string resourceHex(LPCSTR type, UINT id) {
  HMODULE m = LvThisModule();
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), type);
  if (!r) return "";
  return hexOf(static_cast<const BYTE *>(LockResource(LoadResource(m, r))), SizeofResource(m, r));
}
}  // namespace

TEST(Resources, AcceleratorAndToolbarLayouts) {
  // Four little-endian words an entry: flags, key, command, padding. 0x09 is FVIRTKEY (1) plus
  // FCONTROL (8), and 0x80 marks the last entry.
  EXPECT_EQ(resourceHex(RT_ACCELERATOR, 300),
            pythonHex("struct.pack(\"<4H4H4H\", 0x09, ord(\"N\"), 57600, 0, 0x05, 0x70, 57670, 0, 0x80, 0x13, 57603, 0)"));
  EXPECT_EQ(resourceHex(MAKEINTRESOURCEA(241), 300), pythonHex("struct.pack(\"<7H\", 1, 16, 15, 3, 57600, 0, 57603)"));
}

TEST(Resources, AcceleratorKeysBecomeCommands) {
  HACCEL table = LoadAcceleratorsA(LvThisModule(), MAKEINTRESOURCEA(300));
  ASSERT_NE(table, nullptr);
  ACCEL entries[4];
  // The buffer has room for one entry more than expected, so a table that ran on too far would
  // give 4.
  EXPECT_EQ(CopyAcceleratorTableA(table, entries, 4), 3);
  EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);

  struct Probe : CWnd {
    std::vector<WPARAM> commands;
    BOOL OnCommand(WPARAM w, LPARAM) override {
      commands.push_back(w);
      return TRUE;
    }
  } w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  w.SetFocus();  // the held modifiers are read from the keys this window's thread received
  struct Case {
    UINT message;
    WPARAM key;
    UINT modifier;  // held
    int translated;
    UINT command;
  } cases[] = {
      {WM_KEYDOWN, 'N', VK_CONTROL, 1, 57600},
      {WM_KEYDOWN, 'N', 0, 0, 0},
      {WM_KEYDOWN, VK_F1, VK_SHIFT, 1, 57670},
      {WM_KEYDOWN, VK_F1, 0, 0, 0},
      {WM_CHAR, 0x13, 0, 1, 57603},
      {WM_KEYUP, 'N', VK_CONTROL, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    w.commands.clear();
    // The modifier goes in through the driver and is pumped, so that it counts as held when the
    // accelerator is looked up.
    if (c.modifier) LvDriverKey(c.modifier, TRUE);
    LvDriverPump(nullptr);
    // The key message itself is built by hand and never queued, so the pump cannot consume it
    // first.
    MSG m{w.m_hWnd, c.message, c.key, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(w.m_hWnd, table, &m), c.translated);
    // Released and pumped in each round, or the modifier would still be held in the next case.
    if (c.modifier) LvDriverKey(c.modifier, FALSE);
    LvDriverPump(nullptr);
    if (c.translated) {
      ASSERT_EQ(w.commands.size(), 1u);
      // The high word 1 tells an accelerator from a menu choice, whose high word is 0.
      EXPECT_EQ(w.commands[0], MAKEWPARAM(c.command, 1));
    } else {
      EXPECT_TRUE(w.commands.empty());
    }
  }
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // The destroyed handle must no longer find a table, so the count asked for with a null buffer is
  // 0.
  EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 0);
}
