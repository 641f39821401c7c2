// Settings ("INI" profile) files.
//
// A file name without a folder is taken from the program folder (Windows would take it
// from the Windows folder); a null file name means the user's settings file. The user's
// settings (GetProfileString and friends; "win.ini" on Windows) live in
// $XDG_CONFIG_HOME/lumivex/win.ini, else ~/.config/lumivex/win.ini.
//
// Section and key names are compared without regard to case; the first match wins.
// Values are trimmed of blanks and of one pair of surrounding quotes. A write replaces
// the whole file through a new file renamed over the old one, so the old file survives
// a failed write. Texts are UTF-8.
#pragma once

#include "types.h"

extern "C" {
// Null section: the section names; null key: the keys of the section (each ended by a
// zero, one more zero at the end; a list that does not fit is cut and returns size - 2).
// Otherwise the value (or the default), at most size - 1 characters; returns the length.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// The value's leading number (sign and "0x" allowed, "12abc" is 12); no number: the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Null value deletes the key, null key deletes the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// A whole section as "key=value\0...\0\0"; cut to size - 2 when it does not fit.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
// Replaces the section by the entries "key=value\0...\0\0"; null entries delete it.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR entries, LPCSTR fileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
DWORD GetProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size);
BOOL WriteProfileSectionA(LPCSTR section, LPCSTR entries);

// The default printer: GetProfileString "windows"/"device" answers what the provider writes
// ("name,driver,port"; the spooler sets it) and the user's settings only when it writes
// nothing. The provider gets a buffer of size bytes and returns the length written.
typedef DWORD (*LvDefaultDeviceProvider)(LPSTR buffer, DWORD size);
void LvSetDefaultDeviceProvider(LvDefaultDeviceProvider provider);
}

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define WritePrivateProfileString WritePrivateProfileStringA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define WritePrivateProfileSection WritePrivateProfileSectionA
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
#define GetProfileString GetProfileStringA
#define GetProfileInt GetProfileIntA
#define WriteProfileString WriteProfileStringA
#define GetProfileSection GetProfileSectionA
#define WriteProfileSection WriteProfileSectionA
