// Shared parts of the X presenter.
#pragma once

#include <X11/Xlib.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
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

// The pointer (cursor.cpp), run on the presenter's thread (a new window's shape also on a
// thread that sends its round, under the connection's lock): the shape SetCursor set, the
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
// Transfers or a claim wait for the presenter's rounds (their time-outs run on its ticks).
bool selectionBusy();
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
constexpr uint64_t kMaxPngPixels = 64u << 20;  // a PNG read holds no more pixels

// Files dropped from other programs (dnd.cpp, on the presenter's thread): the XDND protocol as
// a target. dndMark says a managed window takes drops; dndEvent takes the protocol's events
// (true when the event was one), asking accepts whether the window under the pointer accepts
// files; while a dropped list is on its way the presenter keeps its ticks (dndBusy), whose
// dndTick gives up on a source that never sends it.
void dndStart(Display *d);
void dndMark(Window xw);
bool dndEvent(XEvent &ev, bool (*accepts)(Window));
bool dndBusy();
void dndTick();
void dndStop();
// The local files of a text/uri-list (RFC 2483): file: URIs of no host, "localhost" or this
// host, their escapes decoded; comments, other schemes and hosts, and broken escapes left out.
std::vector<std::string> dndLocalPaths(const std::string &list, const std::string &host);

// The display's pen (pen.cpp, on the presenter's thread): X Input 2 devices with a pressure
// axis become the tablet module's cursors, their events its packets.
void penStart(Display *d);
bool penEvent(XEvent &ev);  // true when the event was the pen's
void penStop(bool lost);
// A pen device as found (penconv.cpp holds the conversions, without X).
struct PenDevice {
  int id = 0;
  std::string name;
  int pressureValuator = -1;
  double pressureMin = 0, pressureMax = 0;
};
bool penIsEraserName(const char *name);  // the name holds "eraser" in any case
// The pens as the tablet module sees them: the first eight devices' names, the pressure axis
// of the first as whole numbers (at least one step).
LVDISPLAYPEN penDescription(const std::vector<PenDevice> &devices);
// Valuator index of an event whose mask (maskLen bytes) names the values present, in order;
// false when it is not there.
bool penValuator(const unsigned char *mask, int maskLen, const double *values, int index, double *out);
// One packet: the device's pressure scaled onto the described axis and clamped to it (NaN
// gives the minimum), the root position rounded and held to 16 bits, X buttons 1..32 (the
// event's button mask, buttonsLen bytes) as bits 0..31.
LVPENEVENT penPacket(const LVDISPLAYPEN &pen, const PenDevice &dev, UINT cursor, double pressure, double rootX,
                     double rootY, const unsigned char *buttons, int buttonsLen);
}  // namespace lvx
