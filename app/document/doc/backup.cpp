// Undo steps: the undo and redo lists with their runs of shared stacks, and the document's
// recording, undo, redo, revert and source copies.
#include "backup.h"

#include <hostapi.h>
#include <layermgr.h>

#include <cstring>

#include "lvex40doc.h"

using ZkWA2000::WA;

// An item owns one reference to its stack and one to its selection, whether the selection was
// copied or shared.
CBackupItem::~CBackupItem() {
  if (stack) stack->Release();
  if (selection) DeleteFragment(selection);
}

// The new stack is referenced before the old one is released, and the item keeps that reference,
// so a caller that made the stack still has to release its own.
void CBackupItem::SetStack(CLayersManager *s) {
  if (s == stack) return;
  if (s) s->AddRef();
  if (stack) stack->Release();
  stack = s;
}

// ---------------------------------------------------------------------------------------
// list helpers

void CBackupList::Clear() {
  // The record goes first: it names items of the undo list and holds references to their stacks.
  ForgetRecording();
  for (CBackupItem *i : m_undo) delete i;
  for (CBackupItem *i : m_redo) delete i;
  m_undo.clear();
  m_redo.clear();
}

// The front is the oldest step in the undo list, and in the redo list the one furthest ahead,
// because both lists grow and shrink at the back.
void CBackupList::DeleteFront(std::vector<CBackupItem *> &list) {
  if (list.empty()) return;
  delete list.front();
  list.erase(list.begin());
}

// A run in the undo list is a head followed by plain items that share its stack. This gives the
// index of the last head, or 0 when there is none, so a list that has lost its head counts as one
// run.
size_t CBackupList::LastRunStart(const std::vector<CBackupItem *> &list) {
  size_t i = list.size();
  while (i > 0) {
    --i;
    if (list[i]->IsHead()) return i;
  }
  return 0;
}

// Gives the first of the plain items at the end, or the list's size when the last item is a head.
// For head, plain, plain the answer is 1, where LastRunStart gives 0.
size_t CBackupList::PlainTailStart(const std::vector<CBackupItem *> &list) {
  size_t i = list.size();
  while (i > 0 && !list[i - 1]->IsHead()) --i;
  return i;
}

// While a recording is kept, the oldest item is moved aside instead of deleted, because
// TakeBackLast may have to put it back in the undo list.
void CBackupList::DropOldest() {
  if (m_undo.empty() || !m_recording.kept) {
    DeleteFront(m_undo);
    return;
  }
  m_recording.dropped.push_back(m_undo.front());
  m_undo.erase(m_undo.begin());
}

// Frees what the record owns: the redo steps and dropped items set aside, and one reference for
// each kept stack. The items named in its undo shape are not deleted through it, as they belong to
// the undo list or to the dropped ones.
void CBackupList::ForgetRecording() {
  for (CBackupItem *i : m_recording.redo) delete i;
  for (CBackupItem *i : m_recording.dropped) delete i;
  for (KeptShape &k : m_recording.undo)
    if (k.stack) k.stack->Release();
  m_recording = Recording{};
}

void CBackupList::SetRunStack(std::vector<CBackupItem *> &list, size_t from, CLayersManager *stack) {
  for (size_t i = from; i < list.size(); ++i) list[i]->SetStack(stack);
}

// The caller gets the one reference of the new copy and must release it once the items hold
// theirs. An exception while copying becomes a null result, which the moves treat as a failed
// step.
CLayersManager *CBackupList::CopyStack(CLayersManager *live) {
  try {
    CLayersManager *c = new CLayersManager(live);
    c->EnableMemoryLock(TRUE);
    return c;
  } catch (...) {
    return nullptr;
  }
}

// Cases 0 and 1 make a head, 2 and 3 a plain item; 0 and 3 freeze a copy of the layers, 1 and 2 go
// on sharing the live stack. In the copying cases the caller also receives a reference through
// copy and has to release it.
CBackupItem *CBackupList::NewUndoItem(int kase, CLayersManager *live, CLayersManager **copy) {
  *copy = nullptr;
  if (kase == 0 || kase == 3) {
    *copy = CopyStack(live);
    if (!*copy) return nullptr;
  }
  CBackupItem *item = new CBackupItem;
  switch (kase) {
    case 0: item->keyItem = 1, item->SetStack(*copy); break;
    case 1: item->keyItem = 1, item->sharedHead = 1, item->SetStack(live); break;
    case 2: item->SetStack(live); break;
    case 3: item->SetStack(*copy); break;
  }
  return item;
}

// With copy set the item gets a fragment of its own that may be swapped out; otherwise it takes
// another reference to the caller's. Without a selection just the flag is stored.
void CBackupList::TakeSelection(CBackupItem *item, BYTE copy, FRAGMENT *selection) {
  item->copiedSelection = copy;
  if (!selection) return;
  if (copy) {
    item->selection = CreateFragmentIndirect(selection);
    if (item->selection) EnableSwappingFrg(item->selection, 1);
  } else {
    ShareFragment(selection);
    item->selection = selection;
  }
}

void CBackupList::ApplyLimits(int createBackup, int limitBackup) {
  // A depth below 1 is raised to 1, so a limited list can still hold one step.
  m_limit = createBackup < 1 ? 1 : createBackup;
  m_limitOn = limitBackup ? 1 : 0;
  if (!m_limitOn) return;
  // Trimming deletes items that the record may name, so the record has to go first.
  ForgetRecording();
  bool trimmed = false;
  while (int(m_undo.size()) > m_limit) DeleteFront(m_undo), trimmed = true;
  while (int(m_redo.size()) > m_limit) DeleteFront(m_redo);
  // Trimming may have removed the head of the first run and left plain items at the front;
  // Normalize makes the first of them a head.
  if (trimmed) Normalize();
}

// Rebuilds the undo list run by run. For head, plain, plain, head, head the first three items
// share one stack, the fourth gets a copy of its own and stands alone, and the fifth, as the last
// run, is marked as a shared head and keeps its stack.
void CBackupList::Normalize() {
  if (m_undo.size() < 2) return;
  std::vector<CBackupItem *> out;
  size_t i = 0;
  while (i < m_undo.size()) {
    // The item at i opens a run even when it is plain, which happens at the front after the oldest
    // item was dropped.
    size_t end = i + 1;
    while (end < m_undo.size() && !m_undo[end]->IsHead()) ++end;
    bool last = end == m_undo.size();
    if (last) {
      m_undo[i]->sharedHead = 1;
      m_undo[i]->keyItem = 1;
      for (size_t k = i; k < end; ++k) out.push_back(m_undo[k]);
    } else if (end - i == 1) {
      CBackupItem *it = m_undo[i];
      CLayersManager *copy = it->stack ? CopyStack(it->stack) : nullptr;
      // An item whose layers are missing or cannot be copied is taken out of the list, since there
      // is no state to return to.
      if (!copy) {
        ForgetRecording();  // the kept shape of the list named it
        delete it;
      } else {
        it->SetStack(copy);
        copy->Release();
        it->sharedHead = 0;
        it->keyItem = 1;
        out.push_back(it);
      }
    } else {
      CLayersManager *s = nullptr;
      // The first stack found in the run serves the whole run; a run without one is deleted.
      for (size_t k = i; k < end && !s; ++k) s = m_undo[k]->stack;
      if (!s) {
        ForgetRecording();
        for (size_t k = i; k < end; ++k) delete m_undo[k];
      } else {
        s->AddRef();
        for (size_t k = i; k < end; ++k) {
          m_undo[k]->SetStack(s);
          m_undo[k]->sharedHead = k == i;
          m_undo[k]->keyItem = k == i;
          out.push_back(m_undo[k]);
        }
        s->Release();
      }
    }
    i = end;
  }
  m_undo.swap(out);
}

// ---------------------------------------------------------------------------------------
// moves

int CBackupList::PushState(BackupState &cur, BOOL changesLayers, FRAGMENT *selection, CLayersManager *live,
                           bool keep) {
  // Without live layers nothing is touched. Otherwise an earlier recording can no longer be taken
  // back from here on.
  if (!live) return 0;
  ForgetRecording();
  if (keep) {
    // what this recording changes is kept until the next move, so that it can be taken back
    m_recording.kept = 1;
    m_recording.cur = cur;
    for (CBackupItem *i : m_undo) {
      // The extra reference keeps the stack alive while Normalize and SetRunStack give the item
      // another one.
      if (i->stack) i->stack->AddRef();
      m_recording.undo.push_back(KeptShape{i, i->stack, i->sharedHead, i->keyItem});
    }
    m_recording.redo.swap(m_redo);
  } else {
    for (CBackupItem *i : m_redo) delete i;
    m_redo.clear();
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (Full(m_undo)) DropOldest();
    Normalize();
    int kase = MoveCase(cur.changesLayers, changesLayers);
    // With an empty list or a standalone item at the end there is no run to join, so a plain item
    // becomes a head: case 2 turns into 1 and case 3 into 0.
    if (m_undo.empty() || m_undo.back()->IsStandalone()) kase = kase == 2 ? 1 : kase == 3 ? 0 : kase;
    CLayersManager *copy;
    CBackupItem *item = NewUndoItem(kase, live, &copy);
    if (!item) {
      // The redo list was already emptied above, so a failed copy also gives up the redo steps set
      // aside in the record.
      ForgetRecording();
      return 0;
    }
    // The item describes the state before the change, hence the current step's name; the caller
    // names the new step afterwards.
    item->name = cur.name;
    TakeSelection(item, cur.copiesSelection, selection);
    if (Full(m_undo)) {
      // the list filled meanwhile: drop both and push once more
      delete item;
      if (copy) copy->Release();
      DropOldest();
      continue;
    }
    m_undo.push_back(item);
    if (m_recording.kept) m_recording.item = item;
    if (kase == 0 || kase == 1) cur.isKey = 1;
    if (kase == 3) {
      // The run has been sharing the live stack, which is about to change. Its items, the new one
      // included, move to the copy so that they keep the layers as they are now.
      size_t from = LastRunStart(m_undo);
      SetRunStack(m_undo, from, copy);
      m_undo[from]->sharedHead = m_undo[from]->keyItem = 1;
    } else if (kase == 2) {
      SetRunStack(m_undo, LastRunStart(m_undo), live);
    }
    if (copy) copy->Release();
    if (kase == 2 || kase == 3) cur.isKey = 0;
    return 1;
  }
  ForgetRecording();
  return 0;
}

// Moves the current state to the redo list, then returns to the newest undo item. cur and the
// caller's selection reference are replaced on success; when the copy fails, both stay as they
// were, and so does the undo list.
int CBackupList::UndoStep(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose) {
  *recompose = FALSE;
  if (m_undo.empty() || !live) return 0;
  ForgetRecording();
  if (Full(m_redo)) DeleteFront(m_redo);
  int kase = MoveCase(cur.isKey, cur.changesLayers);
  // Read before the new item is pushed. In the redo list a run lies the other way round, its plain
  // items before their head, so a new head after plain items becomes the head of their run.
  bool newestRedoPlain = !m_redo.empty() && !m_redo.back()->IsHead();
  CBackupItem *r = new CBackupItem;
  CLayersManager *copy = nullptr;
  if (kase == 0 || kase == 3) {
    copy = CopyStack(live);
    if (!copy) {
      delete r;
      return 0;
    }
    r->keyItem = 1;
    r->sharedHead = newestRedoPlain ? 1 : 0;
    r->SetStack(copy);
  } else {
    r->SetStack(live);
  }
  r->name = cur.name;
  TakeSelection(r, cur.copiesSelection, *selection);
  size_t tail = PlainTailStart(m_redo);
  m_redo.push_back(r);

  CBackupItem *it = m_undo.back();
  m_undo.pop_back();
  cur.name = it->name;
  cur.isKey = m_undo.empty() || m_undo.back()->IsHead() ? 1 : 0;
  cur.changesLayers = it->IsHead() ? 1 : 0;
  cur.copiesSelection = it->copiedSelection;
  // The caller's reference is given up and a new one taken, because deleting the item below drops
  // the item's own.
  if (*selection) DeleteFragment(*selection);
  *selection = it->selection;
  if (*selection) ShareFragment(*selection);

  if (kase == 0 || kase == 3) {
    if (newestRedoPlain) {
      // These plain items shared the live stack, which is overwritten next, so they move to the
      // copy. With head, plain, plain before the push, tail is 1 and items 1 and 2 are changed,
      // the new item at 3 being left out.
      for (size_t i = tail; i + 1 < m_redo.size(); ++i) m_redo[i]->SetStack(copy);
    }
    // The content is assigned into the live stack, whose address stays valid for its holders. If
    // the item shares that stack, its layers are already current and no recomposition is asked
    // for.
    if (it->stack && it->stack != live) {
      live->Assign(it->stack);
      *recompose = TRUE;
    }
    // The live stack now holds the state this run shares, so its items go back to sharing it
    // instead of a copy.
    if (kase == 3 && !m_undo.empty()) SetRunStack(m_undo, LastRunStart(m_undo), live);
  } else if (kase == 2) {
    if (!m_undo.empty()) SetRunStack(m_undo, LastRunStart(m_undo), live);
    for (size_t i = PlainTailStart(m_redo); i < m_redo.size(); ++i) m_redo[i]->SetStack(live);
  }
  if (copy) copy->Release();
  delete it;
  return 1;
}

// The mirror of UndoStep: the current state goes to the undo list and the newest redo item becomes
// current. A second pass is made if the undo list is found full after the item was built.
int CBackupList::RedoStep(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose) {
  *recompose = FALSE;
  if (m_redo.empty() || !live) return 0;
  ForgetRecording();
  Normalize();
  for (int pass = 0; pass < 2; ++pass) {
    if (Full(m_undo)) DeleteFront(m_undo);
    // k tells whether the current step changed layers and c whether the next one does; they choose
    // the case here and become the new isKey and changesLayers below.
    int k = cur.changesLayers ? 1 : 0, c = m_redo.back()->IsHead() ? 1 : 0;
    int kase = MoveCase(k, c);
    CLayersManager *copy;
    CBackupItem *u = NewUndoItem(kase, live, &copy);
    if (!u) return 0;
    u->name = cur.name;
    TakeSelection(u, cur.copiesSelection, *selection);
    if (Full(m_undo)) {
      delete u;
      if (copy) copy->Release();
      DeleteFront(m_undo);
      continue;
    }
    m_undo.push_back(u);
    if (kase == 3) {
      size_t from = LastRunStart(m_undo);
      SetRunStack(m_undo, from, copy);
      m_undo[from]->sharedHead = m_undo[from]->keyItem = 1;
    }
    if (copy) copy->Release();

    CBackupItem *it = m_redo.back();
    m_redo.pop_back();
    cur.name = it->name;
    cur.isKey = BYTE(k);
    cur.changesLayers = BYTE(c);
    cur.copiesSelection = it->copiedSelection;
    if (*selection) DeleteFragment(*selection);
    *selection = it->selection;
    if (*selection) ShareFragment(*selection);
    if (kase == 0 || kase == 3) {
      if (it->stack && it->stack != live) {
        live->Assign(it->stack);
        *recompose = TRUE;
      }
      // The plain redo items before a shared head had its stack. The live one now has the same
      // content, so they share that again.
      if (it->sharedHead)
        for (size_t i = PlainTailStart(m_redo); i < m_redo.size(); ++i) m_redo[i]->SetStack(live);
    }
    delete it;
    Normalize();
    return 1;
  }
  return 0;
}

// Returns to the newest undo item without making a redo step, so the state left behind is lost. An
// item without layers is removed too, but then cur, the selection and the live stack stay
// unchanged.
int CBackupList::RevertLast(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose) {
  *recompose = FALSE;
  if (m_undo.empty() || !live) return 0;
  ForgetRecording();
  CBackupItem *it = m_undo.back();
  m_undo.pop_back();
  if (!it->stack) {
    delete it;
    return 0;
  }
  cur.name = it->name;
  cur.isKey = m_undo.empty() || m_undo.back()->IsHead() ? 1 : 0;
  cur.changesLayers = it->IsHead() ? 1 : 0;
  cur.copiesSelection = it->copiedSelection;
  if (it->stack != live) {
    live->Assign(it->stack);
    *recompose = TRUE;
  }
  if (*selection) DeleteFragment(*selection);
  *selection = it->selection;
  if (*selection) ShareFragment(*selection);
  if (!it->IsHead() && !m_undo.empty()) SetRunStack(m_undo, LastRunStart(m_undo), live);
  delete it;
  return 1;
}

// Works just as long as the recorded item is still the newest. Unlike RevertLast, it also restores
// the stacks and flags of the older items, those dropped for the limit, and the redo list.
int CBackupList::TakeBackLast(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose) {
  *recompose = FALSE;
  CBackupItem *it = m_recording.item;
  if (!it || !live || m_undo.empty() || m_undo.back() != it || !it->stack) return 0;
  if (it->stack != live) {
    live->Assign(it->stack);
    *recompose = TRUE;
  }
  if (*selection) DeleteFragment(*selection);
  *selection = it->selection;
  if (*selection) ShareFragment(*selection);
  // the lists as they were: the live stack holds again what the items that share it saw
  m_undo.clear();
  // The items named here are still alive: DropOldest set them aside, and Normalize forgets the
  // record before deleting one.
  for (const KeptShape &k : m_recording.undo) {
    k.item->SetStack(k.stack);
    k.item->sharedHead = k.sharedHead;
    k.item->keyItem = k.keyItem;
    m_undo.push_back(k.item);
  }
  m_redo.swap(m_recording.redo);
  m_recording.dropped.clear();  // back in the undo list
  cur = m_recording.cur;
  // Last use of the item is over: its layers are in the live stack and the caller has a selection
  // reference of its own.
  delete it;
  ForgetRecording();
  return 1;
}

// ---------------------------------------------------------------------------------------
// lookups and history

CLayersManager *CBackupList::FindStep(const char *name, BOOL latest) const {
  if (m_undo.empty()) return nullptr;
  const char *erase = DocText(10429);
  bool isErase = name && std::strcmp(name, erase) == 0;
  // Gives the stack of the nearest head before index i, or null if there is none.
  auto headBefore = [&](size_t i) -> CLayersManager * {
    while (i > 0) {
      --i;
      if (m_undo[i]->IsHead()) return m_undo[i]->stack;
    }
    return nullptr;
  };
  // Finds the last head; plain items after it record no layers of their own. The pointer returned
  // in the end is borrowed, without a reference for the caller.
  size_t h = m_undo.size();
  while (h > 0 && !m_undo[h - 1]->IsHead()) --h;
  if (h == 0) return nullptr;
  size_t H = h - 1;
  size_t from = m_undo.size();
  if (!isErase) {
    if (latest) return m_undo[H]->stack;
    if (m_undo[H]->name != erase) return m_undo[H]->IsStandalone() ? m_undo[H]->stack : headBefore(H);
    // The newest head bears the erase name, so the search goes on from it as it would for that
    // name.
    from = H + 1;
  }
  // Skips plain items and heads with the erase name, then answers with the head before the first
  // other one. For heads A, B, erase, erase this is the stack of A.
  for (size_t i = from; i > 0; --i) {
    const CBackupItem *it = m_undo[i - 1];
    if (!it->IsHead() || it->name == erase) continue;
    return headBefore(i - 1);
  }
  return nullptr;
}

// Names run from the oldest step to the furthest redo step, and the result is the current one's
// index. Undo A, B, current C and redo stored as E, D give A, B, C, D, E and 2.
int CBackupList::ListStepNames(std::vector<CString> &out, const CString &current) const {
  out.clear();
  for (const CBackupItem *i : m_undo) out.push_back(i->name);
  out.push_back(current);
  for (size_t i = m_redo.size(); i > 0; --i) out.push_back(m_redo[i - 1]->name);
  return int(m_undo.size());
}

// The index follows the stored order, so 0 in the redo list is the furthest step, unlike the index
// of GetStateAt.
CString CBackupList::GetStepName(int index, BOOL fromUndo) const {
  const std::vector<CBackupItem *> &l = fromUndo ? m_undo : m_redo;
  return index >= 0 && size_t(index) < l.size() ? l[size_t(index)]->name : CString();
}

// Index u, the undo count, is the current state. With u = 2 and two redo items, index 3 reads
// m_redo[1] and 4 reads m_redo[0]. The lists stay unchanged, and the caller receives a selection
// reference to delete.
int CBackupList::GetStateAt(int index, CLayersManager *target, FRAGMENT **selection, CLayersManager *live,
                            FRAGMENT *currentSelection) const {
  int u = int(m_undo.size());
  const CBackupItem *it = nullptr;
  if (index < 0 || index > u + int(m_redo.size()) || !target) return 0;
  if (index < u)
    it = m_undo[size_t(index)];
  else if (index > u)
    it = m_redo[m_redo.size() - size_t(index - u)];
  CLayersManager *s = it && it->stack && it->stack != target ? it->stack : live;
  if (s && s != target) target->Assign(s);
  FRAGMENT *f = it ? it->selection : currentSelection;
  if (f) ShareFragment(f);
  *selection = f;
  return 1;
}

// Walks there one step at a time. If a step fails midway the answer is 1 when earlier ones
// succeeded, with cur and the selection matching the place reached.
int CBackupList::GoToStep(int index, BackupState &cur, FRAGMENT **selection, CLayersManager *live,
                          BOOL *recompose) {
  *recompose = FALSE;
  int u = int(m_undo.size());
  if (index < 0 || index > u + int(m_redo.size()) || index == u) return 0;
  ForgetRecording();
  Normalize();
  BOOL any = FALSE;
  while (int(m_undo.size()) > index) {
    BOOL r = FALSE;
    if (!UndoStep(cur, selection, live, &r)) return any;
    any = TRUE;
    *recompose |= r;
  }
  // Negative after going back, so the loop below does not run; from u = 5, index 7 gives two redo
  // steps.
  int target = index - u;  // steps forward
  for (int i = 0; i < target; ++i) {
    BOOL r = FALSE;
    if (!RedoStep(cur, selection, live, &r)) return any;
    any = TRUE;
    *recompose |= r;
  }
  Normalize();
  return 1;
}

// ---------------------------------------------------------------------------------------
// the document's side

void CLvex40Doc::ApplyBackupLimits() {
  // These values stand if the host leaves them unwritten.
  int depth = 10, limitOn = 1;
  DocHost()->UndoLimits(&depth, &limitOn);
  m_backups.ApplyLimits(depth, limitOn);
}

int CLvex40Doc::CreateBackupEx(const char *name, BOOL changesLayers, BOOL noBracket) {
  // only a tool run's step is kept to be taken back; any other stands at once, and the redo
  // steps it replaces are freed now
  const bool keep = m_keepRecording == TRUE;
  m_keepRecording = FALSE;
  DocHost()->WaitCursor(TRUE);
  m_lastBackupResult = 0;
  // The source copies must show the image before the layers change; if they cannot be made, no
  // step is recorded.
  if (changesLayers && !PrepareSourceWA()) {
    DocHost()->WaitCursor(FALSE);
    return 0;
  }
  if (!noBracket) BeginLayerChange(TRUE, FALSE, nullptr);
  // PushState works on a copy, so a failure leaves m_step as it was.
  BackupState st = m_step;
  int r = m_layers ? m_backups.PushState(st, changesLayers, m_paint.selection, m_layers, keep) : 0;
  if (r) {
    m_modifiedBeforeBackup = IsModified();
    m_step.name = name ? name : "";
    m_step.isKey = st.isKey;
    m_step.changesLayers = changesLayers ? 1 : 0;
  }
  if (!noBracket) EndLayerChange(TRUE, FALSE, nullptr);
  m_lastBackupResult = r;
  DocHost()->WaitCursor(FALSE);
  return r;
}

// Brings the source copies of the edited image and mask up to date. A copy that still fits is
// refreshed within m_modifiedRect; otherwise a new one is taken.
int CLvex40Doc::PrepareSourceWA() {
  LVSITE *site = DocHost()->Site();
  if (!m_layers) {
    if (site) LVSetErrorCode(site, 256, "Lvex40Doc", __LINE__, 0);
    return 0;
  }
  WA *E = GetEditReadWA();
  WA *M = GetActiveMaskWA();
  if (!m_sourceValid) DropSourceCopies();
  if (!M) SetSourceMaskWA(nullptr);
  int ok = 1;
  // Answers 1 for equal palettes or types compared without one, 0 for different ones and -1 when
  // memory runs out.
  auto samePalette = [&](WA *a, WA *b) -> int {
    int n = a->GetType() == 4 ? 256 : a->GetType() == 2 ? 16 : 0;
    if (!n) return 1;
    std::vector<PALETTEENTRY> pa, pb;
    try {
      pa.assign(size_t(n), PALETTEENTRY{});
      pb.assign(size_t(n), PALETTEENTRY{});
    } catch (...) {
      return -1;
    }
    a->GetPaletteEntries(0, WORD(n), pa.data());
    b->GetPaletteEntries(0, WORD(n), pb.data());
    return std::memcmp(pa.data(), pb.data(), size_t(n) * sizeof(PALETTEENTRY)) == 0;
  };
  if (E && m_sourceWA) {
    bool keep = m_sourceWA->GetW() == E->GetW() && m_sourceWA->GetH() == E->GetH() &&
                m_sourceWA->GetType() == E->GetType();
    if (keep) {
      int p = samePalette(E, m_sourceWA);
      if (p < 0) {
        if (site) LVSetErrorCode(site, 16, "Lvex40Doc", __LINE__, 0);
        ok = 0;
      }
      keep = p > 0;
    }
    // An emptied slot makes update take a new copy below.
    if (!keep) SetSourceWA(nullptr);
  }
  if (ok && M && m_sourceMaskWA &&
      (m_sourceMaskWA->GetW() != M->GetW() || m_sourceMaskWA->GetH() != M->GetH() || m_sourceMaskWA->GetType() != 8))
    SetSourceMaskWA(nullptr);
  auto update = [&](WA *src, WA *&copySlot, bool mask) -> int {
    if (!src) return 1;
    if (copySlot) {
      RECT img{0, 0, src->GetW(), src->GetH()}, r;
      if (IntersectRect(&r, &m_modifiedRect, &img)) {
        LockLayers();
        ZkWA2000::ReadWriteWA::Copy(copySlot, POINT{r.left, r.top}, src, POINT{r.left, r.top}, r.right - r.left,
                                    r.bottom - r.top, 12);
        UnlockLayers();
      }
      copySlot->SetXRes(src->GetXRes());
      copySlot->SetYRes(src->GetYRes());
      return 1;
    }
    // a copy sharing the pixels copy-on-write: the tools' input stays as it is now
    LockLayers();
    WA *copy = NewWACopy(src);
    UnlockLayers();
    if (!copy) {
      if (site) LVSetErrorCode(site, 16, "Lvex40Doc", __LINE__, 0);
      return 0;
    }
    if (mask)
      SetSourceMaskWA(copy);
    else
      SetSourceWA(copy);
    if (copy) copy->Release();
    return 1;
  };
  if (ok) ok = update(E, m_sourceWA, false);
  if (ok) ok = update(M, m_sourceMaskWA, true);
  if (E) E->Release();
  if (M) M->Release();
  if (!ok) return 0;
  // Cleared after both updates succeeded, so a failure keeps the changed area for the next call.
  m_modifiedRect = RECT{};
  m_sourceValid = 1;
  return 1;
}

int CLvex40Doc::UndoRedo(BOOL redo) {
  if (!m_layers || (redo ? !m_backups.RedoCount() : !m_backups.UndoCount())) return 0;
  DocHost()->WaitCursor(TRUE);
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  // Held so that the layer can be made active again if the step fails.
  CLayer *former = GetActiveLayer();
  if (former) former->AddRef();
  SetActiveLayer(nullptr, FALSE, FALSE);
  // The worker is stopped before the step rewrites the live layers.
  m_redraw->StopWorker();
  FRAGMENT *sel = m_paint.selection;
  // The step deletes the reference it is handed, so it gets one apart from m_paint's.
  if (sel) ShareFragment(sel);
  BackupState st = m_step;
  BOOL recompose = FALSE;
  int r = redo ? m_backups.RedoStep(st, &sel, m_layers, &recompose) : m_backups.UndoStep(st, &sel, m_layers, &recompose);
  m_layers->EnableMemoryLock(FALSE);
  if (r) {
    m_step = st;
    ResizeRedraw(m_layers->Width(), m_layers->Height());
    SetActiveLayer(m_layers->GetActiveLayer(), TRUE, FALSE);
    // These copies show the state just left; the next PrepareSourceWA takes new ones.
    SetSourceWA(nullptr);
    m_sourceValid = 0;
    ResetAllViews();
    RefreshPalettes();
    MarkChanged();
    if (recompose)
      InvalidateImageRect(nullptr, 1, 0);
    else
      m_redraw->RestartWorker();
  } else {
    m_redraw->RestartWorker();
    SetActiveLayer(former, TRUE, FALSE);
  }
  if (former) former->Release();
  ReplaceSelection(sel);
  if (sel) DeleteFragment(sel);
  if (wasFlat != m_layers->IsFlat())
    if (HWND w = ActiveWindowIfActive())
      DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m_layers->IsFlat(), reinterpret_cast<LPARAM>(w));
  EndLayerChange(TRUE, FALSE, nullptr);
  DocHost()->WaitCursor(FALSE);
  return r;
}

int CLvex40Doc::GoToHistoryStep(int index) {
  if (!m_layers) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  SetActiveLayer(nullptr, FALSE, FALSE);
  m_redraw->StopWorker();
  FRAGMENT *sel = m_paint.selection;
  if (sel) ShareFragment(sel);
  BackupState st = m_step;
  BOOL recompose = FALSE;
  int r = m_backups.GoToStep(index, st, &sel, m_layers, &recompose);
  m_layers->EnableMemoryLock(FALSE);
  // Stored whatever the result, because GoToStep may have moved some steps before one failed.
  m_step = st;
  ResizeRedraw(m_layers->Width(), m_layers->Height());
  SetActiveLayer(m_layers->GetActiveLayer(), TRUE, FALSE);
  SetSourceWA(nullptr);
  m_sourceValid = 0;
  ResetAllViews();
  RefreshPalettes();
  MarkChanged();
  if (recompose)
    InvalidateImageRect(nullptr, 1, 0);
  else
    m_redraw->RestartWorker();
  ReplaceSelection(sel);
  if (sel) DeleteFragment(sel);
  if (wasFlat != m_layers->IsFlat())
    if (HWND w = ActiveWindowIfActive())
      DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m_layers->IsFlat(), reinterpret_cast<LPARAM>(w));
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

// Answers 1 when the state of the newest undo item came back, 0 when it could not (an empty
// list, or an item without layers).
int CLvex40Doc::RevertLastBackup() { return ReturnToLastBackup(FALSE); }

void CLvex40Doc::SettleLastBackup() { m_backups.Settle(); }

int CLvex40Doc::TakeBackLastBackup() {
  BOOL modified = m_modifiedBeforeBackup;
  if (!ReturnToLastBackup(TRUE)) return 0;
  // ReturnToLastBackup marks the document changed, so the flag from before the recording is put
  // back after it.
  SetModifiedFlag(modified);
  return 1;
}

// Shared by both ways back: takeBack also restores the lists as they were before the recording,
// while without it the newest item is used up. On failure the former active layer is set again.
int CLvex40Doc::ReturnToLastBackup(BOOL takeBack) {
  if (!m_backups.UndoCount() || !m_layers) return 0;
  DocHost()->WaitCursor(TRUE);
  CLayer *former = GetActiveLayer();
  if (former) former->AddRef();
  SetActiveLayer(nullptr, FALSE, FALSE);
  m_redraw->StopWorker();
  FRAGMENT *sel = m_paint.selection;
  if (sel) ShareFragment(sel);
  BackupState st = m_step;
  BOOL recompose = FALSE;
  int r = takeBack ? m_backups.TakeBackLast(st, &sel, m_layers, &recompose)
                   : m_backups.RevertLast(st, &sel, m_layers, &recompose);
  m_layers->EnableMemoryLock(FALSE);
  if (r) {
    m_step = st;
    m_sourceValid = 0;
    DropSourceCopies();
    SetActiveLayer(m_layers->GetActiveLayer(), TRUE, FALSE);
    ResetAllViews();
    RefreshPalettes();
    if (recompose) InvalidateImageRect(nullptr, 1, 0);
    MarkChanged();
  } else {
    SetActiveLayer(former, TRUE, FALSE);
  }
  m_redraw->RestartWorker();
  if (former) former->Release();
  ReplaceSelection(sel);
  if (sel) DeleteFragment(sel);
  m_lastBackupResult = 0;
  DocHost()->WaitCursor(FALSE);
  return r;
}

