// The number fields of the tool panes: what the panes do alike with the text a user types.
//
// A field is checked as it changes, so the preview and Apply only ever see a value within its
// range. A typed number beyond a range that holds 0 is rewritten at once with the nearer end:
// no number within such a range begins so, and every number within it is typed through numbers
// within it, so typing left to right is never disturbed. Where the range lies above 0 (1..128,
// 5..100), a number below it may be the beginning of one within ("3" on the way to "30"): it is
// held to the range for the value, and the text is put right when the user leaves the field,
// as is a text that holds no number (an emptied field, a lone "-", letters).
#pragma once

#include <windows.h>

namespace plugsupport {

// A pane's correction of the text a user is typing in `edit`: the text is replaced (the field
// reports its change as for any other text) and the caret stands `caret` characters into the
// new text (held to its length), where the typing goes on; a caret of -1 selects the whole
// text, so that the next key typed replaces it.
void RewriteField(HWND edit, const char *text, int caret);

// The signed integer the field's text begins with (blanks, a sign, digits; what follows is not
// read), held to +-1000000; false when the text holds none.
bool FieldInt(HWND edit, int *value);

// An integer field of range low..high at its EN_CHANGE. True with *value the number to use:
// the typed one, or one below a range above 0 held to its bottom. False when there is nothing
// to use now: the text holds no number (it waits for more typing or for the field to be left),
// or it was rewritten with the nearer end of the range, whose own EN_CHANGE came meanwhile.
bool TypedInt(HWND edit, int low, int high, int *value);

// An integer field left by the user (EN_KILLFOCUS): unless its text is the held value ("%d"),
// it is rewritten so. True when it was rewritten.
bool LeftInt(HWND edit, int held);

}  // namespace plugsupport
