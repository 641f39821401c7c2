// Undo steps: one remembered state of an image document (its layer stack, selection and the
// name of the step that produced it) and the undo and redo lists. Consecutive states whose
// layers are equal share one stack; a state whose layers are the live document's refers to
// the live stack itself until that stack is about to change.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <fraglib.h>

#include <vector>

class CLayersManager;

class CBackupItem {
 public:
  CBackupItem() = default;
  virtual ~CBackupItem();
  CBackupItem(const CBackupItem &) = delete;
  CBackupItem &operator=(const CBackupItem &) = delete;
  void SetStack(CLayersManager *stack);  // takes its own reference
  bool IsHead() const { return sharedHead || keyItem; }
  bool IsStandalone() const { return !sharedHead && keyItem; }

  BYTE sharedHead = 0;       // the plain items after it share its stack
  BYTE keyItem = 0;          // it starts a run
  BYTE copiedSelection = 0;  // the selection is a private copy (else a share)
  CString name;
  FRAGMENT *selection = nullptr;
  CLayersManager *stack = nullptr;
};

// The name and flags of the document's current state, passed in and out of every move.
struct BackupState {
  CString name;
  BYTE isKey = 1;
  BYTE changesLayers = 1;
  BYTE copiesSelection = 0;
};

class CBackupList {
 public:
  CBackupList() = default;
  ~CBackupList() { Clear(); }
  CBackupList(const CBackupList &) = delete;
  CBackupList &operator=(const CBackupList &) = delete;

  // "LoadOptions"/"CreateBackup" (at least 1) and "LimitBackup"; the lists are trimmed.
  void ApplyLimits(int createBackup, int limitBackup);
  int Limit() const { return m_limit; }
  int LimitOn() const { return m_limitOn; }

  // Records the current state (the document's selection and live stack) as the newest undo
  // item; 0 when it could not (no live stack, a failed copy). The redo items go; with `keep`
  // they, and what else the recording changes, are kept aside until the next move or Settle,
  // so that TakeBackLast can take the recording back.
  int PushState(BackupState &cur, BOOL changesLayers, FRAGMENT *selection, CLayersManager *live,
                bool keep = false);
  // The newest undo item becomes current (the current state goes to redo); *selection is
  // replaced by the restored one (one share handed to the caller), *recompose tells whether
  // the live stack's content changed.
  int UndoStep(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose);
  int RedoStep(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose);
  // Back to the newest undo item, dropping it, without a redo item.
  int RevertLast(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose);
  // Takes the newest recording back as though it had never been made: the state it kept is
  // current again and both lists are as they were before it (the redo items and any oldest
  // undo item it pushed out come back). Only the last PushState that kept can be taken back,
  // and only until the next move or Settle; 0 when there is nothing to take back.
  int TakeBackLast(BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose);
  // The last recording stands: what it kept aside to be taken back (redo items, pushed-out
  // items, the list's old shape) is freed now rather than at the next move.
  void Settle() { ForgetRecording(); }
  void Clear();
  int UndoCount() const { return int(m_undo.size()); }
  int RedoCount() const { return int(m_redo.size()); }
  const std::vector<CBackupItem *> &UndoItems() const { return m_undo; }
  const std::vector<CBackupItem *> &RedoItems() const { return m_redo; }

  // The stack of a remembered state for tools that paint from an earlier state (no
  // reference added); "Erase" steps are looked past.
  CLayersManager *FindStep(const char *name, BOOL latest) const;

  // History: the undo names oldest first, the current name, then the redo names from the
  // most recently undone backwards; answers the number of undo items.
  int ListStepNames(std::vector<CString> &out, const CString &current) const;
  CString GetStepName(int index, BOOL fromUndo) const;
  // Fills target with the layers of a position of the combined list and answers its
  // selection with a new share (the current selection at the current position).
  int GetStateAt(int index, CLayersManager *target, FRAGMENT **selection, CLayersManager *live,
                 FRAGMENT *currentSelection) const;
  // Moves to a position of the combined list, one step at a time.
  int GoToStep(int index, BackupState &cur, FRAGMENT **selection, CLayersManager *live, BOOL *recompose);
  void Normalize();

 private:
  bool Full(const std::vector<CBackupItem *> &list) const { return m_limitOn && int(list.size()) >= m_limit; }
  static void DeleteFront(std::vector<CBackupItem *> &list);
  // First index of the run that reaches the end of the list.
  static size_t LastRunStart(const std::vector<CBackupItem *> &list);
  static size_t PlainTailStart(const std::vector<CBackupItem *> &list);
  static void SetRunStack(std::vector<CBackupItem *> &list, size_t from, CLayersManager *stack);
  static CLayersManager *CopyStack(CLayersManager *live);
  // The move case of a step: 0 key item to key item, 1 key to plain, 2 plain to plain, 3 plain
  // to key.
  static int MoveCase(int fromKey, int toKey) { return fromKey && toKey ? 0 : fromKey ? 1 : toKey ? 3 : 2; }
  // A new item of the undo list for a move case (cases 0 and 3 on a copy of the live stack, which
  // goes to *copy; null when that copy cannot be made).
  static CBackupItem *NewUndoItem(int kase, CLayersManager *live, CLayersManager **copy);
  static void TakeSelection(CBackupItem *item, BYTE copy, FRAGMENT *selection);
  // The oldest undo item goes: into the recording's keeping while one is kept, else deleted.
  void DropOldest();
  // Ends the keeping of the last recording (what it kept aside is deleted).
  void ForgetRecording();

  // What the last PushState with `keep` changed, kept until the next move or Settle: the current state and the
  // undo items (with their flags and stacks, a reference each) as they were, the redo items
  // it cleared and the oldest items it pushed out; `item` the item it pushed.
  struct KeptShape {
    CBackupItem *item;
    CLayersManager *stack;
    BYTE sharedHead, keyItem;
  };
  struct Recording {
    BYTE kept = 0;
    CBackupItem *item = nullptr;
    BackupState cur;
    std::vector<KeptShape> undo;
    std::vector<CBackupItem *> redo, dropped;
  };

  int m_limit = 50;
  int m_limitOn = 0;
  std::vector<CBackupItem *> m_undo, m_redo;
  Recording m_recording;
};
