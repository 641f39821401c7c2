// X key symbols to the platform's virtual keys: letters, digits, function keys,
// navigation, the keypad, left and right modifiers and US punctuation.
#include <X11/keysym.h>

#include "x11_internal.h"

namespace lvx {

// Letters, digits, function keys and keypad digits are worked out by offset within their range,
// and the rest is looked up in the table. Both cases of a letter give the same key, and a shifted
// symbol gives the key that bears it on a US keyboard, so XK_exclam gives '1'. 0 means no key is
// known.
unsigned vkFromKeysym(unsigned long ks) {
  if (ks >= XK_a && ks <= XK_z) return (unsigned)(ks - XK_a + 'A');
  if (ks >= XK_A && ks <= XK_Z) return (unsigned)(ks - XK_A + 'A');
  if (ks >= XK_0 && ks <= XK_9) return (unsigned)(ks - XK_0 + '0');
  if (ks >= XK_F1 && ks <= XK_F24) return (unsigned)(0x70 + ks - XK_F1);
  // Kept apart from the digit row: XK_KP_7 gives 0x67, while XK_7 gives 0x37.
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return (unsigned)(0x60 + ks - XK_KP_0);
  static const struct {
    unsigned long ks;
    unsigned vk;
  } table[] = {
      {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D}, {XK_KP_Enter, 0x0D},
      {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Escape, 0x1B}, {XK_space, 0x20}, {XK_Prior, 0x21},
      {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24}, {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27},
      {XK_Down, 0x28}, {XK_Print, 0x2C}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E}, {XK_KP_Prior, 0x21},
      {XK_KP_Next, 0x22}, {XK_KP_End, 0x23}, {XK_KP_Home, 0x24}, {XK_KP_Left, 0x25}, {XK_KP_Up, 0x26},
      {XK_KP_Right, 0x27}, {XK_KP_Down, 0x28}, {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E},
      {XK_KP_Begin, 0x0C}, {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B}, {XK_KP_Subtract, 0x6D},
      {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F}, {XK_Num_Lock, 0x90}, {XK_Scroll_Lock, 0x91},
      // the modifiers as their left and right keys (window procedures get the generic ones)
      {XK_Shift_L, 0xA0}, {XK_Shift_R, 0xA1}, {XK_Control_L, 0xA2}, {XK_Control_R, 0xA3}, {XK_Alt_L, 0xA4},
      {XK_Alt_R, 0xA5}, {XK_Meta_L, 0xA4}, {XK_Meta_R, 0xA5},
      {XK_Super_L, 0x5B}, {XK_Super_R, 0x5C}, {XK_Menu, 0x5D},
      {XK_semicolon, 0xBA}, {XK_colon, 0xBA}, {XK_equal, 0xBB}, {XK_plus, 0xBB}, {XK_comma, 0xBC},
      {XK_less, 0xBC}, {XK_minus, 0xBD}, {XK_underscore, 0xBD}, {XK_period, 0xBE}, {XK_greater, 0xBE},
      {XK_slash, 0xBF}, {XK_question, 0xBF}, {XK_grave, 0xC0}, {XK_asciitilde, 0xC0},
      {XK_bracketleft, 0xDB}, {XK_braceleft, 0xDB}, {XK_backslash, 0xDC}, {XK_bar, 0xDC},
      {XK_bracketright, 0xDD}, {XK_braceright, 0xDD}, {XK_apostrophe, 0xDE}, {XK_quotedbl, 0xDE},
      {XK_exclam, '1'}, {XK_at, '2'}, {XK_numbersign, '3'}, {XK_dollar, '4'}, {XK_percent, '5'},
      {XK_asciicircum, '6'}, {XK_ampersand, '7'}, {XK_asterisk, '8'}, {XK_parenleft, '9'},
      {XK_parenright, '0'},
  };
  for (auto &e : table)
    if (e.ks == ks) return e.vk;
  return 0;
}

// Gives 0 for a symbol outside both ranges, such as a function key or a keypad digit.
unsigned codepointFromKeysym(unsigned long ks) {
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return (unsigned)ks;  // Latin-1
  // The mask strips the 0x01000000 marker: 0x010020AC becomes 0x20AC. Surrogates pass through here
  // and are turned down by utf8Encode.
  if (ks >= 0x01000100 && ks <= 0x0110FFFF) return (unsigned)(ks & 0x1FFFFF);         // Unicode keysyms
  return 0;
}

// Writes up to four bytes to out, without a terminator, and returns their count, or 0 with out
// untouched when cp is no valid character. A cp of 0 yields one NUL byte and returns 1, so a 0
// from codepointFromKeysym has to be caught before this call.
int utf8Encode(unsigned cp, char *out) {
  if (cp < 0x80) return out[0] = (char)cp, 1;
  if (cp < 0x800) return out[0] = (char)(0xC0 | cp >> 6), out[1] = (char)(0x80 | (cp & 0x3F)), 2;
  // Surrogates lie inside the three-byte range, so this test must come before that branch.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    out[0] = (char)(0xE0 | cp >> 12);
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp > 0x10FFFF) return 0;
  out[0] = (char)(0xF0 | cp >> 18);
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace lvx
