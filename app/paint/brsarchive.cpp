// The "Paint Attributes" window's lists and pages: the brush archive (shapes, papers, and each
// page's presets and settings), the registration and removal of shapes, papers and presets.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brushsheet.h"
#include <win/replacefile.h>

// Keeps the window's lists of shapes and papers and the presets of its pages, and moves them to
// and from one archive file. Reading, writing and the entry that takes raw bytes all go through
// SerializeAll, so the order on disk is set in one place. After a read, entries whose file is gone
// are dropped and equal papers are merged, and the pages are told of each change because they
// refer to shapes and papers by number. Adding or deleting an entry while running changes the list
// and the pages that have a window, then refreshes the attribute bar.
IMPLEMENT_DYNAMIC(CPaintAttributes, CDialog)

CPaintAttributes::CPaintAttributes(CWnd *parent) : CDialog(268, parent) {
  m_shapes.m_strPrefix = "brush";
  m_papers.m_strPrefix = "paper";
  // The order of this array is the page number used by GetActivePage and GetPageIndex.
  // SerializeAll also walks the pages in this order, so moving an entry changes which page an
  // existing archive's presets are read into.
  CPropPageMy *pages[PAINT_PAGE_COUNT] = {&m_eraserPage, &m_brushPage, &m_clonePage,   &m_waterPage,
                                          &m_airPage,    &m_linePage,  &m_curvePage,   &m_rectPage,
                                          &m_ellipsePage, &m_polygonPage, &m_stampPage};
  for (int i = 0; i < PAINT_PAGE_COUNT; ++i) {
    m_pages[i] = pages[i];
    pages[i]->m_pOwner = this;
  }
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  m_strArchivePath = BrushArchivePath(path);
}

CPaintAttributes::~CPaintAttributes() {
  // the window goes while the pages and lists it writes at its end still exist
  if (m_hWnd) DestroyWindow();
  RemoveHook();
  PaintAttributesForget(this);
  delete m_pMoreFrame;
}

CPropPageMy *CPaintAttributes::GetActivePage() {
  // With an active number outside the range there is no page; the callers here test for null and
  // then do nothing.
  return m_activePage >= 0 && m_activePage < PAINT_PAGE_COUNT ? m_pages[m_activePage] : nullptr;
}

int CPaintAttributes::GetPageIndex(const CPropPageMy *page) const {
  for (int i = 0; i < PAINT_PAGE_COUNT; ++i)
    if (m_pages[i] == page) return i;
  return -1;
}

// ---- the archive -----------------------------------------------------------------------------

void CPaintAttributes::SerializeAll(CArchive &ar) {
  // Loading and storing share this sequence: shapes, papers, then the pages. A change of order
  // makes archives already on disk unreadable in the old sense.
  m_shapes.Serialize(ar);
  m_papers.Serialize(ar);
  for (CPropPageMy *page : m_pages) {
    // An archive may end before the last page; the remaining pages then keep what they have. Both
    // tests are needed because the archive reads ahead: the file can be at its end while unread
    // bytes still wait in the buffer.
    if (ar.IsLoading() && ar.IsBufferEmpty() && ar.GetFile()->GetPosition() == ar.GetFile()->GetLength()) break;
    page->SerializePresets(ar);
  }
}

BOOL CPaintAttributes::ReadArchive(CString *error) {
  // a second reading (the window re-created) starts from empty lists
  m_shapes.RemoveAll();
  m_papers.RemoveAll();
  for (CPropPageMy *page : m_pages) page->FreePresets();
  BOOL ok = TRUE;
  CFile file;
  // A file that can't be opened is not reported as a failure: ok stays TRUE and the lists stay
  // empty.
  if (file.Open(m_strArchivePath.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
    try {
      CArchive ar(&file, CArchive::load);
      SerializeAll(ar);
    } catch (CException *e) {
      ok = FALSE;
      e->Delete();
    } catch (const std::bad_alloc &) {
      ok = FALSE;
    }
    // The archive object was destroyed on leaving the try block, with or without an exception, so
    // it does not outlive the file it reads from.
    file.Close();
  }
  if (!ok && error) {
    char text[MAX_PATH + 256];
    snprintf(text, sizeof text, PaintUiText(10128), m_strArchivePath.c_str());
    *error = text;
  }
  // These steps also run after a failed read, on whatever entries were loaded before the
  // exception.
  DropMissingShapes();
  DropMissingPapers();
  MergeDuplicatePapers();
  // A preset's index repeats its position in m_presets, and loading has just rebuilt those
  // vectors.
  for (CPropPageMy *page : m_pages)
    for (size_t i = 0; i < page->m_presets.size(); ++i) page->m_presets[i]->index = int(i);
  return ok;
}

namespace {

// The reason string of a failure the system reported in its last error.
UINT ArchiveReasonOf(DWORD error) {
  // A sharing violation gives 10097, a full disk 10096 and anything else 10095. WriteArchive maps
  // the causes of a CFileException to the same three numbers.
  if (error == ERROR_SHARING_VIOLATION) return 10097;
  if (error == ERROR_DISK_FULL) return 10096;
  return 10095;
}

}  // namespace

BOOL CPaintAttributes::WriteArchive(UINT *reason) {
  // written beside the old file and put in its place only when whole, so a failed write loses
  // nothing; a read-only archive, or a folder that takes no new file, is refused
  LvReplaceFile out;
  if (!out.Begin(m_strArchivePath.c_str())) {
    // The last error is read at once, before another system call can replace it.
    if (reason) *reason = ArchiveReasonOf(::GetLastError());
    return FALSE;
  }
  CFile file;
  CFileException fe;
  if (!file.Open(out.TempPath(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &fe)) {
    if (reason)
      *reason = fe.m_cause == CFileException::sharingViolation ? 10097 : fe.m_cause == CFileException::diskFull ? 10096 : 10095;
    return FALSE;
  }
  UINT why = 0;
  try {
    CArchive ar(&file, CArchive::store);
    SerializeAll(ar);
    // Closing the archive writes out its buffer, so a disk that fills up at this point still
    // throws inside the try block. The file is closed as well, since it was opened for exclusive
    // use and Commit has to put it in place of the old one.
    ar.Close();
    file.Flush();
    file.Close();
  } catch (CFileException *e) {
    why = e->m_cause == CFileException::diskFull ? 10096 : e->m_cause == CFileException::sharingViolation ? 10097 : 10095;
    e->Delete();
  } catch (CException *e) {
    why = 10095;
    e->Delete();
  }
  if (why) {
    // Abort closes the file without throwing, which matters outside the try block, and it frees
    // the handle before out goes and removes the temporary file.
    file.Abort();
  } else if (!out.Commit()) {
    why = ArchiveReasonOf(::GetLastError());
  }
  if (why) {
    if (reason) *reason = why;
    return FALSE;  // the destructor removes the temporary file
  }
  return TRUE;
}

void CPaintAttributes::DropMissingShapes() {
  // The loop steps on only when an entry is kept: a removal moves the next entry into position i.
  for (int i = 0; i < m_shapes.GetCount();) {
    FMItem *it = m_shapes.GetItem(i);
    if (FileExistsInProgramDir(it->file)) {
      ++i;
      continue;
    }
    const int count = m_shapes.GetCount();
    // Pages number the shapes of this list from 6, so entry i is 6 + i and the last one is 5 +
    // count, with the count taken before the removal. With 4 shapes and i = 1 the pages get 7 and
    // 9.
    for (CPropPageMy *page : m_pages) page->OnShapeDeleted(6 + i, 5 + count);
    m_shapes.Remove(i, TRUE);
  }
}

void CPaintAttributes::DropMissingPapers() {
  for (int i = 0; i < m_papers.GetCount();) {
    FMItem *it = m_papers.GetItem(i);
    if (FileExistsInProgramDir(it->file)) {
      ++i;
      continue;
    }
    // Pages number papers from 1, so entry i is i + 1. The second argument is 0 here, while
    // MergeDuplicatePapers passes the number of the paper that replaces the lost one.
    for (CPropPageMy *page : m_pages) page->OnPaperDeleted(i + 1, 0);
    m_papers.Remove(i, TRUE);
  }
}

void CPaintAttributes::MergeDuplicatePapers() {
  for (int a = 0; a < m_papers.GetCount(); ++a)
    for (int b = a + 1; b < m_papers.GetCount();) {
      // The earlier of two equal papers survives, and its position does not move because b is
      // greater than a. For files X, Y, X the match is a = 0, b = 2, and the pages are told that 3
      // becomes 1. After a removal b stays, since the next entry has moved into its place.
      if (m_papers.GetItem(a)->file == m_papers.GetItem(b)->file) {
        m_papers.Remove(b, TRUE);
        for (CPropPageMy *page : m_pages) page->OnPaperDeleted(b + 1, a + 1);
      } else {
        ++b;
      }
    }
}

// ---- shapes, papers, presets ---------------------------------------------------------------

void CPaintAttributes::GetShapeNames(std::vector<CString> &names) {
  for (FMItem *it : m_shapes.m_items)
    if (!it->name.IsEmpty()) names.push_back(it->name);
}

namespace {
void BaErrorBox(UINT textId, LPCSTR name) {
  char text[512];
  snprintf(text, sizeof text, PaintUiText(textId), name ? name : "");
  CWnd *main = AfxGetMainWnd();
  ::MessageBoxA(main ? main->m_hWnd : nullptr, text, PaintUiText(369), MB_OK | MB_ICONERROR);
}
}  // namespace

BOOL CPaintAttributes::AddShape(ZkWA2000::WA *wa, LPCSTR name, BOOL invert) {
  if (!wa) return FALSE;
  int pos = m_shapes.Add(wa, name, invert);
  // This uses up the caller's reference whether or not the list took the image, so the caller must
  // not release wa after the call.
  wa->Release();
  if (pos < 0) {
    BaErrorBox(10130, name);
    return FALSE;
  }
  FMItem *it = m_shapes.GetItem(pos);
  for (int i = PAINT_PAGE_COUNT - 1; i >= 0; --i)
    if (m_pages[i]->m_hWnd) m_pages[i]->AddShape(it);
  if (CPropPageMy *p = GetActivePage()) UpdateAttribBar(p);
  return TRUE;
}

BOOL CPaintAttributes::AddPaper(ZkWA2000::WA *wa, LPCSTR name, BOOL invert) {
  if (!wa) return FALSE;
  int pos = m_papers.Add(wa, name, invert);
  wa->Release();
  if (pos < 0) {
    BaErrorBox(10131, name);
    return FALSE;
  }
  FMItem *it = m_papers.GetItem(pos);
  for (int i = PAINT_PAGE_COUNT - 1; i >= 0; --i)
    if (m_pages[i]->m_hWnd) m_pages[i]->AddPaper(it);
  if (CPropPageMy *p = GetActivePage()) UpdateAttribBar(p);
  return TRUE;
}

void CPaintAttributes::DeleteShape(LPCSTR name) {
  CPropPageMy *active = GetActivePage();
  FMItem *it = active ? active->FindShapeItem(name) : nullptr;
  if (!it) return;
  // The name is looked up through the active page, so without one nothing is deleted. The pages
  // let go of the item while it is still in the list; Remove comes last because it needs the
  // item's index.
  for (CPropPageMy *page : m_pages)
    if (page->m_hWnd) page->RemoveShape(it);
  m_shapes.Remove(it->index, FALSE);
  UpdateAttribBar(active);
}

void CPaintAttributes::DeletePaper(LPCSTR name) {
  CPropPageMy *active = GetActivePage();
  FMItem *it = active ? active->FindPaperItem(name) : nullptr;
  if (!it) return;
  for (CPropPageMy *page : m_pages)
    if (page->m_hWnd) page->RemovePaper(it);
  m_papers.Remove(it->index, FALSE);
  UpdateAttribBar(active);
}

void CPaintAttributes::AddPreset(LPCSTR name) {
  if (CPropPageMy *p = GetActivePage()) p->AddPreset(name);
}

void CPaintAttributes::DeletePreset(LPCSTR name) {
  if (CPropPageMy *p = GetActivePage()) p->RemovePreset(name);
}

void CPaintAttributes::MakeUniqueComboName(CString &out, CFileManager &manager, CPropPageMy *page, UINT comboId,
                                           UINT baseStringId) {
  out = PaintUiText(baseStringId);
  HWND combo = page && page->m_hWnd ? ::GetDlgItem(page->m_hWnd, int(comboId)) : nullptr;
  int sel = combo ? int(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) : -1;
  LRESULT d = sel >= 0 ? ::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0) : 0;
  // With no combo box, no selection or no item data, the plain base text is the result, and it is
  // not checked against the names in use.
  if (!d || d == CB_ERR) return;
  const FMItem *selected = reinterpret_cast<FMItem *>(d);
  std::string whole = selected->name.str(), stem = whole;
  int n = 0;
  size_t i = whole.size();
  while (i > 0 && whole[i - 1] >= '0' && whole[i - 1] <= '9') --i;
  // A number of at most nine digits after a space is counted on: "Chalk 7" gives the stem "Chalk"
  // and n = 8. "Chalk" and "Chalk7" keep their whole text and start at 0, giving "Chalk 0" and
  // "Chalk7 0". The limit of nine digits keeps atoi plus 1 within an int.
  if (i < whole.size() && i > 0 && whole[i - 1] == ' ' && whole.size() - i <= 9) {
    stem = whole.substr(0, i - 1);
    n = atoi(whole.c_str() + i) + 1;
  }
  for (;; ++n) {
    char buf[32];
    snprintf(buf, sizeof buf, " %i", n);
    CString candidate = CString(stem.c_str()) + buf;
    bool used = false;
    for (FMItem *it : manager.m_items)
      if (it != selected && it->name == candidate) used = true;
    // At the largest int the candidate is taken even if it is in use, so that n is not increased
    // past its range.
    if (!used || n == 0x7FFFFFFF) {
      out = candidate;
      return;
    }
  }
}

// ---- the fuzz target's entry -------------------------------------------------------------------

BOOL ReadBrushArchiveBytes(const BYTE *data, size_t size) {
  CPaintAttributes window;
  // The memory file works on the caller's bytes without copying them, and a loading archive only
  // reads, so the const_cast leads to no write. The lists filled here go with the local window
  // object, and the clean-up steps of ReadArchive are not run.
  CMemFile file(const_cast<BYTE *>(data), UINT(std::min<size_t>(size, 0x7FFFFFFF)));
  BOOL ok = TRUE;
  try {
    CArchive ar(&file, CArchive::load);
    window.SerializeAll(ar);
  } catch (CException *e) {
    ok = FALSE;
    e->Delete();
  } catch (const std::bad_alloc &) {
    ok = FALSE;
  }
  return ok;
}
