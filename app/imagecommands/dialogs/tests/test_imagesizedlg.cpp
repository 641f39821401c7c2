// "Image Size" as a user drives it: the opening values, linked sizes, the clamp on leaving a
// field with its warning, the method kept in the settings, and OK's results within limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dialogscript.h>

#include "xformdialogs.h"

namespace {

CWnd *IsOwner() {
  static HWND owner = dialogscript::MakeOwner("LvImageSizeTestOwner");
  return CWnd::FromHandle(owner);
}

std::string IsText(HWND dlg, int id) {
  char buf[128] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

std::vector<std::string> g_isBoxes;

int IsBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_isBoxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  return IDOK;
}

// The dialog over a 640 x 480 24-bit picture at 72 dpi.
void OpenOn640x480(CImageSizeDlg &dlg) {
  dlg.m_pParentWnd = IsOwner();
  dlg.m_curWidth = 640;
  dlg.m_curHeight = 480;
  dlg.m_curResX = dlg.m_curResY = 72;
  dlg.m_imageBytes = 480 * 640 * 3;
}

}  // namespace

TEST(ImageSize, OpeningLinkedSizesAndTheClamp) {
  AfxGetApp()->WriteProfileInt("ImageSize", "interpolation", 7);
  CImageSizeDlg dlg;
  OpenOn640x480(dlg);
  std::string print, group, height, clamped, clampedHeight;
  int method = -1;
  g_isBoxes.clear();
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(IsBox, nullptr);
  dialogscript::Script script({[&](HWND h) {
    print = IsText(h, 1263);
    group = IsText(h, 1258);
    method = int(SendDlgItemMessageA(h, 1180, CB_GETCURSEL, 0, 0));
    SetDlgItemTextA(h, 1259, "1000");
    height = IsText(h, 1260);
    SetDlgItemTextA(h, 1259, "40000");
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(1259, EN_KILLFOCUS), LPARAM(GetDlgItem(h, 1259)));
    clamped = IsText(h, 1259);
    clampedHeight = IsText(h, 1260);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  LvSetMessageBoxHandler(old, nullptr);
  EXPECT_EQ(print, "8.88");
  EXPECT_EQ(group, "File Size: 900 Kb (900 Kb)");
  EXPECT_EQ(method, 3);
  EXPECT_EQ(height, "750");
  EXPECT_EQ(clamped, "30000");
  EXPECT_EQ(clampedHeight, "22500");
  EXPECT_EQ(g_isBoxes, (std::vector<std::string>{"Image Size: Please enter an integer between 1 and 30000."}));
  EXPECT_EQ(dlg.m_newWidth, 30000);
  EXPECT_EQ(dlg.m_newHeight, 22500);
}

TEST(ImageSize, ResolutionsMethodAndTexts) {
  AfxGetApp()->WriteProfileInt("ImageSize", "interpolation", -1);
  CImageSizeDlg dlg;
  dlg.m_pParentWnd = IsOwner();
  dlg.m_curWidth = dlg.m_curHeight = 192;
  dlg.m_curResX = 5000;  // read as at most 3599
  dlg.m_curResY = 96;
  std::string resX, printH;
  int method = -1;
  dialogscript::Script script({[&](HWND h) {
    resX = IsText(h, 1268);
    printH = IsText(h, 1264);
    method = int(SendDlgItemMessageA(h, 1180, CB_GETCURSEL, 0, 0));
    SendDlgItemMessageA(h, 1180, CB_SETCURSEL, 2, 0);
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(GetDlgItem(h, 1180)));
    PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(resX, "3599");
  EXPECT_EQ(printH, "2.00");  // 192 pixels at 96 dpi
  EXPECT_EQ(method, 0);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("ImageSize", "interpolation", -5), 2u);
  struct {
    long long bytes;
    const char *text;
  } sizes[] = {{921600, "900 Kb"}, {2047, "2 Kb"}, {1023, "1023 "}, {1536, "1,5 Kb"}, {3LL << 30, "3 Gb"}};
  for (auto &s : sizes) EXPECT_STREQ(FormatImageByteSize(s.bytes), s.text) << s.bytes;
  EXPECT_EQ(ImageResolutionLimit(1), 100);
  EXPECT_EQ(ImageResolutionLimit(400), 30000);
}

TEST(ImageSize, PrintFieldsWithoutResamplingSetTheResolution) {
  CImageSizeDlg dlg;
  dlg.m_pParentWnd = IsOwner();
  dlg.m_curWidth = 200;
  dlg.m_curHeight = 100;
  dlg.m_curResX = dlg.m_curResY = 100;
  dlg.m_resample = 0;
  dlg.m_printUnits = 1;  // inches
  std::string resH, resV, printH, beyond, printW, clampedRes;
  g_isBoxes.clear();
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(IsBox, nullptr);
  dialogscript::Script script({[&](HWND h) {
    SetDlgItemTextA(h, 1263, "1");  // 200 pixels in one inch
    resH = IsText(h, 1268), resV = IsText(h, 1269), printH = IsText(h, 1264);
    SetDlgItemTextA(h, 1263, "150");  // beyond the smaller side: nothing follows while typing
    beyond = IsText(h, 1268);
    SetDlgItemTextA(h, 1263, "300");
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(1263, EN_KILLFOCUS), LPARAM(GetDlgItem(h, 1263)));
    printW = IsText(h, 1263), clampedRes = IsText(h, 1268);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  LvSetMessageBoxHandler(old, nullptr);
  EXPECT_EQ(resH, "200");
  EXPECT_EQ(resV, "200");  // proportions kept
  EXPECT_EQ(printH, "0.50");
  EXPECT_EQ(beyond, "200");
  // on leaving the field: its own side's bound, the resolution from it, the range named
  EXPECT_EQ(printW, "200.00");
  EXPECT_EQ(clampedRes, "1");
  EXPECT_EQ(g_isBoxes, (std::vector<std::string>{"Image Size: Please enter a number between 0.01 and 200.00."}));
  EXPECT_EQ(dlg.m_newWidth, 200);  // the pixels stay
  EXPECT_EQ(dlg.m_newResX, 1);
}

// OK and Cancel end the dialog with the values it holds: the field that had the focus is not
// checked again as the dialog goes (letters typed and Enter pressed left the width "abc",
// whose check on the way out warned and made the picture 1 pixel wide).
// Enter (OK) takes the field that has the focus as leaving it would: a value out of range, or
// no number, is put into the range with the warning and the dialog stays, showing it; the next
// OK makes that size. Cancel checks nothing.
TEST(ImageSize, OkTakesTheFocusedFieldAsLeavingItWould) {
  const struct {
    int button;
    const char *typed;
    int width, height;
    size_t boxes;
  } cases[] = {
      {IDOK, "40000", 30000, 22500, 1}, {IDOK, "abc", 1, 1, 1}, {IDOK, "800", 800, 600, 0}, {IDCANCEL, "abc", 640, 480, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.button == IDOK ? " OK" : " Cancel"));
    CImageSizeDlg dlg;
    OpenOn640x480(dlg);
    g_isBoxes.clear();
    std::string shown;
    LVMSGBOXHANDLER old = LvSetMessageBoxHandler(IsBox, nullptr);
    dialogscript::Script script({[&](HWND h) {
      ::SetFocus(GetDlgItem(h, 1259));
      SetDlgItemTextA(h, 1259, c.typed);
      SendMessageA(h, WM_COMMAND, c.button, 0);
      if (!g_isBoxes.empty()) {  // warned: still open, the field put right
        shown = IsText(h, 1259);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      }
    }});
    EXPECT_EQ(dlg.DoModal(), c.button);
    LvSetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(g_isBoxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(shown, std::to_string(c.width));
    }
    if (c.button == IDOK) {
      EXPECT_EQ(dlg.m_newWidth, c.width);
      EXPECT_EQ(dlg.m_newHeight, c.height);
    }
  }
}
