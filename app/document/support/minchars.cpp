// The minimum-length data check (declaration in minchars.h).
#include "minchars.h"

#include <string>

namespace {

const UINT IDS_MORE_CHARACTERS = 10098;  // "Please enter more than %1 characters."

// Characters of a UTF-8 text (continuation bytes are not counted).
int CharCount(const CString &text) {
  int n = 0;
  for (const char *p = text.GetString(); *p; ++p)
    if ((BYTE(*p) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void ValidateMinChars(CDataExchange *dx, const CString &text, int minimum) {
  if (!dx || !dx->m_bSaveAndValidate || CharCount(text) >= minimum) return;
  CString message;
  AfxFormatString1(message, IDS_MORE_CHARACTERS, std::to_string(minimum).c_str());
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}
