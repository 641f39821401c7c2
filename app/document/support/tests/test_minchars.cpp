// The minimum-length data check of the brush dialogs.
#include <gtest/gtest.h>

#include <string>

#include "minchars.h"

// Every case runs the check through its own CDataExchange, and a failure must arrive as a thrown
// CException together with one new message box.
TEST(MinChars, WarnsAndFailsOnlyWhenSavingTooShortATexts) {
  LvSetMessageBoxHandler(nullptr, nullptr);
  // Boxes recorded earlier would upset both the running count and the record read at index 0.
  LvClearMessageBoxes();
  CWnd dlg;
  struct Case {
    BOOL saving;
    const char *text;
    int minimum;
    bool fails;
  } cases[] = {{TRUE, "abc", 3, false}, {TRUE, "ab", 3, true},   {FALSE, "", 3, false},
               {TRUE, "\xC3\xA9t\xC3\xA9", 3, false},  // three characters in five bytes
               {TRUE, "", 0, false}};
  // A running total, since the records are not cleared between cases.
  int boxes = 0;
  for (const Case &c : cases) {
    CDataExchange dx(&dlg, c.saving);
    bool failed = false;
    try {
      ValidateMinChars(&dx, CString(c.text), c.minimum);
    } catch (CException *e) {
      // MFC exceptions are caught by pointer and freed with Delete.
      e->Delete();
      failed = true;
    }
    EXPECT_EQ(failed, c.fails) << c.text;
    if (c.fails) ++boxes;
    EXPECT_EQ(LvGetMessageBoxCount(), boxes) << c.text;
  }
  LVMSGBOXRECORD box{};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_EQ(std::string(box.text), "Please enter more than 3 characters.");
}
