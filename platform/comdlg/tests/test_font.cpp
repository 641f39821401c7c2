// The font dialog with the program's template "MYSELECTFONT" by handle and its hook: the
// text, face, style and size chosen; sizes refused; faces cut to their field.
#include "comdlg_test_util.h"

#include <cstring>

namespace {

char g_text[129];
int g_okSeen = 0;

// The hook of the text tool: the text goes into the sample and the edit, the buffer is
// emptied, OK reads the edit back into the buffer.
UINT_PTR CALLBACK TextFontHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *cf = reinterpret_cast<CHOOSEFONTA *>(lp);
    char *buf = reinterpret_cast<char *>(cf->lCustData);
    SetDlgItemTextA(dlg, 1092, buf);
    SetDlgItemTextA(dlg, 1600, buf);
    buf[0] = 0;
    ShowWindow(GetDlgItem(dlg, 1093), SW_HIDE);
    SetFocus(GetDlgItem(dlg, 1600));
    return 1;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == 1600) {
    char t[129];
    GetDlgItemTextA(dlg, 1600, t, sizeof t);
    SetDlgItemTextA(dlg, 1092, t);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    ++g_okSeen;
    GetDlgItemTextA(dlg, 1600, g_text, sizeof g_text);
    return 0;
  }
  return 0;
}

const DLGTEMPLATE *TestTemplate(LPCSTR name) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC r = FindResourceA(self, name, RT_DIALOG);
  return r ? static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(self, r))) : nullptr;
}

class FontDialog : public cdt::Suite {};

TEST_F(FontDialog, TextToolTemplateByHandleWithHook) {
  const DLGTEMPLATE *t = TestTemplate("MYSELECTFONT");
  ASSERT_NE(t, nullptr);
  std::strcpy(g_text, "old");
  g_okSeen = 0;
  dlgscript::Script user({
      dlgscript::Look([](HWND d) {
        EXPECT_EQ(dlgscript::Text(d, 1600), "old");
        EXPECT_EQ(dlgscript::Text(d, 1136), "Arial");  // from the font record
        EXPECT_FALSE(dlgscript::Visible(d, 1093));
        EXPECT_FALSE(dlgscript::Visible(d, 1040));  // no effects asked for
      }),
      dlgscript::Type(1600, "Hello"),
      dlgscript::Type(1136, "Courier New"),
      dlgscript::Choose(1137, 3),  // Bold Italic
      dlgscript::Type(1138, "abc"),
      dlgscript::Ok(),  // refused: the size is no number
      dlgscript::Type(1138, "24"),
      dlgscript::Look([](HWND d) { EXPECT_EQ(dlgscript::Text(d, 1092), "Hello"); }),
      dlgscript::Ok(),
  });
  LOGFONTA lf{};
  lf.lfHeight = -16;
  lf.lfWeight = FW_NORMAL;
  std::strcpy(lf.lfFaceName, "Arial");
  char buffer[129] = "old";
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner_;
  cf.lpLogFont = &lf;
  cf.Flags = 0x6B;  // screen and printer fonts, hook, template by handle, from the record
  cf.lCustData = reinterpret_cast<LPARAM>(buffer);
  cf.lpfnHook = TextFontHook;
  cf.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE *>(t));
  cf.nFontType = SCREEN_FONTTYPE;
  ASSERT_TRUE(ChooseFontA(&cf)) << CommDlgExtendedError() << " " << user.Left() << " " << user.Overruns();
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_STREQ(g_text, "Hello");
  EXPECT_EQ(g_okSeen, 2);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfHeight, -32);  // 24 points at 96 pixels an inch
  EXPECT_EQ(cf.iPointSize, 240);
  EXPECT_EQ(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE), BOLD_FONTTYPE | ITALIC_FONTTYPE);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Size must be between 1 and 1638 points.");
}

TEST_F(FontDialog, LongFaceIsCutAtACharacterBoundaryAndLimitsHold) {
  // 15 two-byte letters and one more: 32 bytes do not fit the 31 of the face field
  std::string face;
  for (int i = 0; i < 16; ++i) face += "\xC3\xA9";
  dlgscript::Script user({
      // the keyboard driver types ASCII only: the face is put into the box
      dlgscript::Look([face](HWND d) { SetDlgItemTextA(d, 1136, face.c_str()); }),
      dlgscript::Type(1138, "80"),
      dlgscript::Ok(),  // above the limit
      dlgscript::Type(1138, "12"),
      dlgscript::Click(1041),  // underline
      dlgscript::Choose(1139, 9),  // red
      dlgscript::Ok(),
  });
  LOGFONTA lf{};
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner_;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_LIMITSIZE;
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_EQ(user.Left(), 0u) << user.Overruns();
  EXPECT_EQ(std::string(lf.lfFaceName), face.substr(0, 30));
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
  EXPECT_EQ(cf.iPointSize, 120);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Size must be between 6 and 72 points.");

  cf.nSizeMax = 5;
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CFERR_MAXLESSTHANMIN));
}

}  // namespace
