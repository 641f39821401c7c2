// Shared parts of the X presenter.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace lvx {
// The virtual key of an X key symbol, 0 for symbols no key of the platform gives.
unsigned vkFromKeysym(unsigned long keysym);
// The character an X key symbol types (Latin-1 and Unicode symbols), 0 for none.
unsigned codepointFromKeysym(unsigned long keysym);
// UTF-8 bytes of a code point into out (4 bytes room); answers how many, 0 for none.
int utf8Encode(unsigned codepoint, char *out);

// Wakes the presenter's thread (from any thread).
void wakePresenter();

// Our X windows (presenter.cpp): the one showing a top-level window (0 when none), and all.
Window xWindowOf(struct HWND__ *top);
std::vector<Window> allXWindows();

// The pointer (cursor.cpp), run on the presenter's thread: the shape SetCursor set, the
// SetCursorPos warps, ClipCursor's confinement and a capture without a button held, all as
// one pointer grab.
void cursorStart(Display *d);
void cursorTick();
void cursorWindowCreated(Window xw);
bool cursorIsConfineWindow(Window xw);
void cursorButtons(unsigned held);  // buttons held since a press on our windows
void cursorStop(bool lost);

// The CLIPBOARD selection (selection.cpp), run on the presenter's thread.
void selectionStart(Display *d);
void selectionTick();
bool selectionEvent(XEvent &ev);  // true when the event was the selection's
void selectionStop(bool lost);
// Text conversions between the program's clipboard text ("\r\n" line ends, ends at a NUL) and
// a peer's: invalid UTF-8 becomes U+FFFD; latin1 reads the bytes as Latin-1 (STRING).
std::string programTextToUtf8(const char *p, size_t n);
std::string programTextToLatin1(const char *p, size_t n);
std::string utf8ToProgramText(const unsigned char *p, size_t n, bool latin1);
// Pictures (selpng.cpp): a CF_DIB as PNG bytes (false for kinds it does not take or sizes that
// do not add up), and a PNG as CF_DIB bytes (false when libpng refuses it or it is too large).
bool dibToPng(const unsigned char *p, size_t n, std::string &png);
bool pngToDibBytes(const unsigned char *p, size_t n, std::vector<unsigned char> &dib);
}  // namespace lvx
