// A dialog data check of the brush dialogs: a text of at least a given number of characters.
#pragma once

#include <windows.h>
#include <win/afxwin.h>

// While the dialog saves its data: when the text has fewer characters than the minimum, the
// warning "Please enter more than %1 characters." (string 10098, the minimum for %1) is shown
// and the data exchange fails (CDataExchange::Fail).
void ValidateMinChars(CDataExchange *dx, const CString &text, int minimum);
