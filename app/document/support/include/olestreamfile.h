// The framework's file over an OLE stream that grows the stream in large steps instead of
// with every write and cuts the unused tail when it is flushed or closed (the layer data of
// the clipboard and of drag and drop is written through it).
#pragma once

#include <windows.h>
#include <win/afxole.h>

class CMyOleStreamFile : public COleStreamFile {
 public:
  // Both sizes are rounded up to whole pages, at least one.
  CMyOleStreamFile(LPSTREAM stream, ULONGLONG initialSize, ULONGLONG growStep);

  void Write(const void *buffer, UINT count) override;
  void Flush() override;
  void Close() override;
  // Only stores the name: no file is opened.
  void SetFilePath(LPCSTR path) override { m_strFileName = path; }

  ULONGLONG InitialSize() const { return m_initialSize; }
  ULONGLONG GrowStep() const { return m_growStep; }
  // Makes room for count more bytes at the current position.
  void Reserve(UINT count);

 private:
  void CutTail();
  ULONGLONG m_initialSize, m_growStep;
};
