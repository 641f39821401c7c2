// The shell's tests run the program's start-up once in the test process, beside a settings
// file of their own in a temporary folder (the program's tool database is written there too),
// with the test tool modules of the menus listed; shut-down runs when the tests end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shell.h"

struct ShellTest {
  static std::string dir;  // the temporary program folder (settings, tool database, runtime folder)
  static std::string Run(const std::string &command);  // a shell command's standard output
  static void Pump();                                  // the program's loop until the queue is empty
  // the colour shown at an image pixel of a document's view (y from the bottom row), after
  // everything was composed and painted
  static COLORREF ViewPixel(void *doc, int x, int y);
  // a new image of the program's own as File New makes it: one layer at 72 dpi
  static void *NewImage(int w, int h, COLORREF background = RGB(255, 255, 255));
};
