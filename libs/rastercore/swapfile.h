// The one swap file of the process: a temporary file deleted by the system when closed.
// Every call is made under the page store's global lock.
#pragma once

#include <windows.h>

namespace ZkWA2000::SwapFile {

// Creates the file in folder (null: the system's temporary folder) with the prefix
// "lvex40". INVALID_HANDLE_VALUE when the folder, the name or the file cannot be had.
HANDLE Open(const char *folder, char *nameOut /* MAX_PATH characters */);
bool Seek(HANDLE file, LONGLONG offset);
bool Read(HANDLE file, void *buffer, DWORD bytes, DWORD *done);
bool Write(HANDLE file, const void *buffer, DWORD bytes, DWORD *done);
void Close(HANDLE file);

}  // namespace ZkWA2000::SwapFile
