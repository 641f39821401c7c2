// "ZK_CTLS32": image lists driven like combo boxes (CB_RESETCONTENT, CB_ADDSTRING of image
// names, 1131 with the number of images, CB_SETCURSEL, CB_GETCURSEL, item data, CB_DELETESTRING
// and an entry's text (its label, else its image name); a selection change is
// reported as WM_COMMAND code 1) and, with the style CTLS_IMAGEBUTTON, push buttons that
// show the image named by their window text. The images are drawn by the library itself.
// An item text "image#label#tip" (wParam of CB_ADDSTRING the caller's module instance)
// names the image, the label its menu line and the tip; a list too narrow for all its
// images shows the selected one and offers the labels in a menu when clicked. An item whose
// image is neither the caller's bitmap nor one of the library's shows its label.
#include "ctlkit.h"

#include "chanimages.h"
#include "ctlwell.h"
#include "toolimages.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

struct ImageList {
  std::vector<std::string> names;
  std::vector<std::string> labels, tips;  // of "image#label#tip" items
  std::vector<HMODULE> modules;            // the caller's module of each item (wParam of CB_ADDSTRING)
  std::vector<LPARAM> data;                // each item's data (CB_SETITEMDATA)
  std::vector<HBITMAP> images;             // each item's own picture (1133), the caller's
  int cur = -1;
  int declared = 0;  // number given by 1131
  LPARAM layout = 0;
  bool pressed = false;
  bool checked = false;  // an image button's check state
  int dropRow = 0;        // a drop-down's height (its one row), else 0
};

ImageList *State(HWND w) { return reinterpret_cast<ImageList *>(GetWindowLongPtrA(w, 0)); }

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc = {l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
  Fill(dc, l, t, r, t + 1, c);
  Fill(dc, l, b - 1, r, b, c);
  Fill(dc, l, t, l + 1, b, c);
  Fill(dc, r - 1, t, r, b, c);
}

bool Starts(const char *s, const char *p) { return strncasecmp(s, p, strlen(p)) == 0; }

// An item's image: the BITMAP resource of that name in the caller's module, centred, when the
// module has one; else the library's own image of the name. False when there is neither.
bool DrawItemImage(HDC dc, const RECT &r, HMODULE module, const char *name, bool enabled);

// The library's own image of the name, centred in the rectangle; false for an unknown name.
bool DrawLibraryImage(HDC dc, const RECT &r, const char *name, bool enabled);

}  // namespace

// Draws the named image centred in the rectangle; unknown names draw nothing.
void CtlDrawNamedImage(HDC dc, const RECT &r, const char *name, bool enabled) { DrawLibraryImage(dc, r, name, enabled); }

namespace {

bool DrawLibraryImage(HDC dc, const RECT &r, const char *name, bool enabled) {
  const COLORREF ink = enabled ? RGB(0, 0, 0) : RGB(128, 128, 128);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int h = (r.bottom - r.top) / 2 - 2 > 1 ? (r.bottom - r.top) / 2 - 2 : 1;
  if (!strcasecmp(name, "Pen_squ")) {
    Fill(dc, cx - h, cy - h, cx + h, cy + h, ink);
  } else if (!strcasecmp(name, "Pen_cir")) {
    for (int y = -h; y < h; ++y)
      for (int x = -h; x < h; ++x)
        if ((2 * x + 1) * (2 * x + 1) + (2 * y + 1) * (2 * y + 1) <= 4 * h * h) SetPixel(dc, cx + x, cy + y, ink);
  } else if (!strcasecmp(name, "Pen_air")) {
    for (int y = -h; y < h; ++y)
      for (int x = -h; x < h; ++x)
        if (x * x + y * y <= h * h && ((x * 7 + y * 13) & 3) == 0) SetPixel(dc, cx + x, cy + y, ink);
  } else if (!strcasecmp(name, "Pen_fad")) {
    for (int x = -h; x < h; ++x) {
      int v = enabled ? (x + h) * 255 / (2 * h) : 128;
      Fill(dc, cx + x, cy - h / 2, cx + x + 1, cy + h / 2, RGB(v, v, v));
    }
  } else if (!strcasecmp(name, "Pen_thi")) {
    for (int x = -h; x < h; ++x) {
      int t = (x + h) * h / (2 * h) + 1;
      Fill(dc, cx + x, cy - t / 2, cx + x + 1, cy - t / 2 + t, ink);
    }
  } else if (!strcasecmp(name, "Pen_dry")) {
    for (int x = -h; x < h; ++x)
      for (int y = -h / 2; y < h / 2; ++y)
        if (((x * 5 + y * 3) % 4) != 0) SetPixel(dc, cx + x, cy + y, ink);
  } else if (Starts(name, "Pen_w")) {
    int w = atoi(name + 5);
    if (w < 1) w = 1;
    Fill(dc, r.left + 3, cy - w / 2, r.right - 3, cy - w / 2 + w, ink);
  } else if (Starts(name, "Line_")) {
    static const char *const kNames[] = {"Line_Solid", "Line_Dot", "Line_Dash", "Line_Dashdot", "Line_Dashdotdot"};
    static const char *const kPatterns[] = {"1", "10", "111000", "1110001000", "11100010001000"};
    for (int k = 0; k < 5; ++k) {
      if (strcasecmp(name, kNames[k])) continue;
      const char *p = kPatterns[k];
      size_t n = strlen(p);
      for (int x = r.left + 3; x < r.right - 3; ++x)
        if (p[size_t(x - r.left - 3) % n] == '1') SetPixel(dc, x, cy, ink);
    }
  } else if (Starts(name, "Edge_")) {
    int level = atoi(name + 5);
    for (int y = -h; y < h; ++y)
      for (int x = -h; x < h; ++x) {
        int d = std::min(std::min(x + h, h - 1 - x), std::min(y + h, h - 1 - y));
        int v = level == 0 || d >= level * 2 ? 0 : 255 - (d + 1) * 255 / (level * 2 + 1);
        if (!enabled) v = v / 2 + 128;
        SetPixel(dc, cx + x, cy + y, RGB(v, v, v));
      }
  } else if (CtlDrawChannelImage(dc, r, name, enabled)) {
  } else if (!strcasecmp(name, "ib_copypal") || !strcasecmp(name, "ib_pastepal")) {
    static const COLORREF kCells[4] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 200, 0)};
    bool paste = !strcasecmp(name, "ib_pastepal");
    if (paste) Frame(dc, cx - 6, cy - 7, cx + 6, cy + 7, ink);
    int ox = paste ? cx - 3 : cx - 6, oy = paste ? cy - 3 : cy - 6;
    for (int k = 0; k < 4; ++k)
      Fill(dc, ox + (k % 2) * (paste ? 3 : 6), oy + (k / 2) * (paste ? 3 : 6), ox + (k % 2) * (paste ? 3 : 6) + (paste ? 3 : 5),
           oy + (k / 2) * (paste ? 3 : 6) + (paste ? 3 : 5), enabled ? kCells[k] : RGB(160, 160, 160));
    if (!paste) Frame(dc, cx - 7, cy - 7, cx + 6, cy + 6, ink);
  } else if (!strcasecmp(name, "ib_l_load")) {
    Frame(dc, cx - 7, cy - 4, cx + 7, cy + 6, ink);
    Fill(dc, cx - 7, cy - 6, cx - 1, cy - 4, ink);
    Fill(dc, cx - 6, cy - 3, cx + 6, cy + 5, enabled ? RGB(255, 220, 120) : RGB(200, 200, 200));
  } else if (!strcasecmp(name, "ib_l_save")) {
    Fill(dc, cx - 7, cy - 7, cx + 7, cy + 7, ink);
    Fill(dc, cx - 4, cy - 6, cx + 4, cy - 1, RGB(255, 255, 255));
    Fill(dc, cx - 3, cy + 2, cx + 3, cy + 6, RGB(192, 192, 192));
  } else if (!CtlDrawToolImage(dc, r, name, enabled)) {
    return false;
  }
  return true;
}

bool DrawItemImage(HDC dc, const RECT &r, HMODULE module, const char *name, bool enabled) {
  HRSRC res = module && name[0] ? FindResourceA(module, name, RT_BITMAP) : nullptr;
  HGLOBAL g = res ? LoadResource(module, res) : nullptr;
  const BYTE *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  const DWORD size = res ? SizeofResource(module, res) : 0;
  BITMAPINFOHEADER h{};
  if (p && size >= sizeof h) std::memcpy(&h, p, sizeof h);
  const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const size_t colours = h.biBitCount && h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : size_t(1) << h.biBitCount) : 0;
  const size_t stride = (size_t(h.biBitCount) * size_t(w > 0 ? w : 0) + 31) / 32 * 4;
  const size_t need = h.biSize + 4 * colours + stride * size_t(ht);
  if (!p || h.biSize < sizeof h || w < 1 || ht < 1 || h.biCompression != BI_RGB || need > size)
    return DrawLibraryImage(dc, r, name, enabled);
  const int x = (r.left + r.right - w) / 2, y = (r.top + r.bottom - ht) / 2;
  SetDIBitsToDevice(dc, x, y, DWORD(w), DWORD(ht), 0, 0, 0, UINT(ht), p + h.biSize + 4 * colours,
                    reinterpret_cast<const BITMAPINFO *>(p), DIB_RGB_COLORS);
  return true;
}

// An item without an image shows its label, in the dialog's font: centred, or from its start
// when it is wider than the cell.
void DrawLabel(HWND w, HDC dc, const RECT &r, const std::string &label, bool enabled) {
  if (label.empty()) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(w), WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  SIZE text{};
  GetTextExtentPoint32A(dc, label.c_str(), int(label.size()), &text);
  RECT in = r;
  InflateRect(&in, -2, 0);
  DrawTextA(dc, label.c_str(), int(label.size()), &in,
            (text.cx > in.right - in.left ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
  if (old) SelectObject(dc, old);
}

// The label of an item text "image#label#tip".
std::string LabelOf(const char *text) {
  const char *a = std::strchr(text, '#');
  if (!a) return std::string();
  const char *b = std::strchr(a + 1, '#');
  return b ? std::string(a + 1, b) : std::string(a + 1);
}

// An entry's own picture centred in the rectangle: of a strip of four frames (at least four
// times as wide as high, its width a multiple of 4), the first frame.
void DrawEntryPicture(HDC dc, const RECT &r, HBITMAP picture) {
  BITMAP bm = {};
  if (!GetObjectA(picture, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  const bool strip = bm.bmWidth >= 4 * bm.bmHeight && bm.bmWidth % 4 == 0;
  const int fw = strip ? bm.bmWidth / 4 : bm.bmWidth;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, picture);
  BitBlt(dc, (r.left + r.right - fw) / 2, (r.top + r.bottom - bm.bmHeight) / 2, fw, bm.bmHeight, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

// A list of labelled items too narrow for a cell of its height an image: only the selected
// image is shown (lists of plain image names always show them all).
bool Compact(HWND w, const ImageList *s) {
  RECT c;
  GetClientRect(w, &c);
  bool labelled = false;
  for (const std::string &l : s->labels) labelled = labelled || !l.empty();
  return labelled && s->names.size() > 1 && c.right < int(s->names.size()) * c.bottom;
}

RECT CellRect(HWND w, const ImageList *s, int i, bool compact) {
  RECT c;
  GetClientRect(w, &c);
  int n = int(s->names.size());
  if (n <= 0) return RECT{0, 0, 0, 0};
  if (compact) return i == s->cur ? c : RECT{0, 0, 0, 0};
  return RECT{c.right * i / n, 0, c.right * (i + 1) / n, c.bottom};
}

void Select(HWND w, ImageList *s, int i, bool notify) {
  int n = int(s->names.size());
  if (n == 0 || i < 0 || i >= n || i == s->cur) return;
  s->cur = i;
  InvalidateRect(w, nullptr, TRUE);
  if (notify)
    SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), 1), reinterpret_cast<LPARAM>(w));
}

LRESULT CALLBACK Ctls32Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  const bool button = (GetWindowLongA(w, GWL_STYLE) & CTLKIT_IMAGEBUTTON) != 0;
  ImageList *s = State(w);
  if (LRESULT r = 0; CtlWellMessage(w, m, wp, lp, &r)) return r;  // colour wells (wells.cpp)
  switch (m) {
    case WM_NCCREATE:
      SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(new ImageList));
      break;
    case WM_CREATE: {
      // A list captioned "#label#tip" taller than two rows is a drop-down: its template height
      // counts the dropped list, as a combo box's does, and the controls below it are laid out
      // from one row down. It shows one row (its items side by side, or the chosen one with
      // the others in a menu).
      const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
      RECT row{0, 0, 0, 18};
      MapDialogRect(GetParent(w), &row);
      if (s && !button && reinterpret_cast<uintptr_t>(cs->lpszName) > 0xFFFF && cs->lpszName[0] == '#' &&
          cs->cy > 2 * row.bottom) {
        s->dropRow = int(row.bottom);
        SetWindowPos(w, nullptr, 0, 0, cs->cx, row.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    }
    case WM_WINDOWPOSCHANGING:  // a drop-down keeps its one row, whoever sizes it
      if (s && s->dropRow > 0 && lp) {
        auto *pos = reinterpret_cast<WINDOWPOS *>(lp);
        if (!(pos->flags & SWP_NOSIZE)) pos->cy = s->dropRow;
      }
      break;
    case WM_NCDESTROY:
      delete s;
      SetWindowLongPtrA(w, 0, 0);
      break;
    case WM_GETDLGCODE:
      return button ? LRESULT(DLGC_BUTTON) : LRESULT(DLGC_WANTARROWS);
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT c;
      GetClientRect(w, &c);
      Fill(dc, c.left, c.top, c.right, c.bottom, GetSysColor(button ? COLOR_BTNFACE : COLOR_WINDOW));
      const bool enabled = IsWindowEnabled(w) != FALSE;
      if (button) {
        char name[256] = {};
        GetWindowTextA(w, name, sizeof name);
        const std::string label = LabelOf(name);
        if (char *hash = std::strchr(name, '#')) *hash = 0;  // "image#label#tip": the image
        bool down = s && (s->pressed || s->checked);
        Frame(dc, c.left, c.top, c.right, c.bottom, down ? RGB(64, 64, 64) : RGB(128, 128, 128));
        RECT in = c;
        if (down) OffsetRect(&in, 1, 1);
        if (!DrawItemImage(dc, in, reinterpret_cast<HMODULE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)), name, enabled))
          DrawLabel(w, dc, in, label, enabled);
      } else if (s) {
        const bool compact = Compact(w, s);
        for (int i = 0; i < int(s->names.size()); ++i) {
          RECT cell = CellRect(w, s, i, compact);
          if (IsRectEmpty(&cell)) continue;
          if (i == s->cur) Fill(dc, cell.left, cell.top, cell.right, cell.bottom, enabled ? RGB(0, 120, 215) : RGB(192, 192, 192));
          RECT in = cell;
          InflateRect(&in, -1, -1);
          if (i == s->cur) Fill(dc, in.left + 1, in.top + 1, in.right - 1, in.bottom - 1, RGB(255, 255, 255));
          if (size_t(i) < s->images.size() && s->images[size_t(i)])
            DrawEntryPicture(dc, in, s->images[size_t(i)]);
          else if (!DrawItemImage(dc, in, i < int(s->modules.size()) ? s->modules[size_t(i)] : nullptr,
                                  s->names[size_t(i)].c_str(), enabled))
            DrawLabel(w, dc, in, s->labels[size_t(i)], enabled);
        }
        Frame(dc, c.left, c.top, c.right, c.bottom, RGB(128, 128, 128));
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!s) break;
      if (GetFocus() != w) SetFocus(w);
      if (button) {
        s->pressed = true;
        SetCapture(w);
        InvalidateRect(w, nullptr, TRUE);
      } else {
        POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
        if (Compact(w, s)) {
          // the labels (or image names) in a menu below the list
          HMENU menu = CreatePopupMenu();
          for (int i = 0; i < int(s->names.size()); ++i) {
            const std::string &label = s->labels[size_t(i)].empty() ? s->names[size_t(i)] : s->labels[size_t(i)];
            AppendMenuA(menu, MF_STRING | (i == s->cur ? MF_CHECKED : 0), UINT_PTR(i + 1), label.c_str());
          }
          RECT c;
          GetWindowRect(w, &c);
          int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, c.left, c.bottom, 0, w, nullptr));
          DestroyMenu(menu);
          if (chosen > 0) Select(w, s, chosen - 1, true);
          return 0;
        }
        for (int i = 0; i < int(s->names.size()); ++i) {
          RECT cell = CellRect(w, s, i, false);
          if (PtInRect(&cell, p)) Select(w, s, i, true);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (button && s && s->pressed) {
        s->pressed = false;
        ReleaseCapture();
        InvalidateRect(w, nullptr, TRUE);
        RECT c;
        GetClientRect(w, &c);
        POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
        if (PtInRect(&c, p)) {
          if (GetWindowLongA(w, GWL_STYLE) & CTLKIT_TWOSTATE) s->checked = !s->checked;
          SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), reinterpret_cast<LPARAM>(w));
        }
      }
      return 0;
    case BM_SETCHECK:
      if (button && s) {
        s->checked = wp == BST_CHECKED;
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case BM_GETCHECK:
      return button && s && s->checked ? BST_CHECKED : BST_UNCHECKED;
    case WM_KEYDOWN:
      if (!s) break;
      if (button && wp == VK_SPACE) {
        if (GetWindowLongA(w, GWL_STYLE) & CTLKIT_TWOSTATE) s->checked = !s->checked, InvalidateRect(w, nullptr, TRUE);
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), reinterpret_cast<LPARAM>(w));
        return 0;
      }
      if (!button && (wp == VK_LEFT || wp == VK_UP)) Select(w, s, s->cur - 1, true);
      if (!button && (wp == VK_RIGHT || wp == VK_DOWN)) Select(w, s, s->cur + 1, true);
      return 0;
    case CB_RESETCONTENT:
      if (s)
        s->names.clear(), s->labels.clear(), s->tips.clear(), s->modules.clear(), s->data.clear(), s->images.clear(),
            s->cur = -1,
            InvalidateRect(w, nullptr, TRUE);
      return 0;
    case CB_SETITEMDATA:
      if (!s || int(wp) < 0 || size_t(wp) >= s->data.size()) return CB_ERR;
      s->data[wp] = lp;
      return 0;
    case CB_GETITEMDATA:
      if (!s || int(wp) < 0 || size_t(wp) >= s->data.size()) return CB_ERR;
      return s->data[wp];
    case CB_DELETESTRING: {
      if (!s || int(wp) < 0 || size_t(wp) >= s->names.size()) return CB_ERR;
      const size_t i = wp;
      s->names.erase(s->names.begin() + long(i)), s->labels.erase(s->labels.begin() + long(i));
      s->tips.erase(s->tips.begin() + long(i)), s->modules.erase(s->modules.begin() + long(i));
      s->data.erase(s->data.begin() + long(i));
      if (i < s->images.size()) s->images.erase(s->images.begin() + long(i));
      if (s->cur == int(i))
        s->cur = -1;
      else if (s->cur > int(i))
        --s->cur;
      InvalidateRect(w, nullptr, TRUE);
      return LRESULT(s->names.size());
    }
    case CB_GETLBTEXTLEN:
      if (!s || int(wp) < 0 || size_t(wp) >= s->names.size()) return CB_ERR;
      return LRESULT(s->labels[wp].empty() ? s->names[wp].size() : s->labels[wp].size());
    case CB_GETLBTEXT: {
      if (!s || !lp || int(wp) < 0 || size_t(wp) >= s->names.size()) return CB_ERR;
      const std::string &t = s->labels[wp].empty() ? s->names[wp] : s->labels[wp];
      memcpy(reinterpret_cast<char *>(lp), t.c_str(), t.size() + 1);
      return LRESULT(t.size());
    }
    case 1133:  // an entry's own picture (a four-frame strip draws its first frame)
      if (!s || int(wp) < 0 || size_t(wp) >= s->names.size()) return 0;
      s->images.resize(s->names.size());
      s->images[wp] = reinterpret_cast<HBITMAP>(lp);
      InvalidateRect(w, nullptr, TRUE);
      return 1;
    case 1134:  // before a refill: nothing to let go (the pictures stay the caller's)
      return 0;
    case CB_ADDSTRING:
      if (!s || !lp) return CB_ERR;
      {
        std::string text = reinterpret_cast<const char *>(lp);
        size_t a = text.find('#'), b = a == std::string::npos ? a : text.find('#', a + 1);
        s->names.push_back(text.substr(0, a));
        s->modules.push_back(reinterpret_cast<HMODULE>(wp));
        s->data.push_back(0);
        s->labels.push_back(a == std::string::npos ? std::string() : text.substr(a + 1, b == std::string::npos ? b : b - a - 1));
        s->tips.push_back(b == std::string::npos ? std::string() : text.substr(b + 1));
      }
      InvalidateRect(w, nullptr, TRUE);
      return LRESULT(s->names.size() - 1);
    case CB_GETCOUNT:
      return s ? LRESULT(s->names.size()) : 0;
    case CTLKIT_SETIMAGECOUNT:
      if (s) s->declared = int(wp), s->layout = lp;
      return 0;
    case CB_SETCURSEL:
      if (!s) return CB_ERR;
      if (int(wp) < 0 || int(wp) >= int(s->names.size())) {
        s->cur = -1;
        InvalidateRect(w, nullptr, TRUE);
        return CB_ERR;
      }
      Select(w, s, int(wp), false);
      return LRESULT(s->cur);
    case CB_GETCURSEL:
      return s ? LRESULT(s->cur) : CB_ERR;
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc = {};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = Ctls32Proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = LvThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = CTLKIT_CTLS32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_CTLS32, LvThisModule()); }
} g_registration;

}  // namespace
