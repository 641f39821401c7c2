// Tool instances and their execution: creation, destruction, the run of a tool over an image.
#include <cstdlib>
#include <cstring>

#include "hostint.h"
#include "rowsint.h"

using ZkWA2000::WA;

namespace {

// The number itself travels in the pointer argument, so the result must not be dereferenced. It is
// what DbFind gets, along with 1 as its last argument, when a record is looked up by id.
void *Key(WORD id) { return reinterpret_cast<void *>(uintptr_t(id)); }

// A tool without this entry counts as having succeeded. The extra reference keeps the instance
// alive if the entry deletes its own tool, and it is dropped after ToolResult, which still needs
// the instance.
int CallEntry(LVSITE *s, LVTOOLINSTANCE *t, int entry) {
  auto fn = reinterpret_cast<LVTOOL_INIT>(t->entry[entry]);
  if (!fn) return 0;
  LVAddToolRef(s, t);
  int r = ToolResult(s, fn(s, t), t);
  LVDeleteTool(s, t);
  return r;
}

// Takes no reference for each row, because Execute holds one for the whole run. A missing row
// entry gives 0, so a tool that has just a point entry passes through RunRows unhindered.
int CallRow(LVSITE *s, LVTOOLINSTANCE *t, int entry, int y) {
  auto fn = reinterpret_cast<LVTOOL_ROW>(t->entry[entry]);
  if (!fn) return 0;
  return ToolResult(s, fn(s, t, y), t);
}

// The value starts zeroed, so callers can take null or 0 as "not given". An image obtained this
// way has to be released by the caller.
template <class T>
T GetP(LVSITE *s, LVTOOLINSTANCE *t, int id, int *err = nullptr) {
  T v{};
  int e = LVGetParameterByRef(s, t, id, 0, &v);
  if (err) *err = e;
  return v;
}

// The setter takes the address of the value, hence the address of the local pointer. Callers still
// release their own reference afterwards, and a null image empties the parameter.
void SetWA(LVSITE *s, LVTOOLINSTANCE *t, int id, WA *w) { LVSetParameterByRef(s, t, id, 0, &w); }

// Pixel types are single bits and the index picks the entry in capsFlags: 1 gives 0, 8 gives 3, 64
// gives 6. A combination such as 24, or an unknown type, gives -1, which callers must check before
// indexing.
int TypeIndex(int type) {
  for (int i = 0; i < 7; ++i)
    if (type == (1 << i)) return i;
  return -1;
}

void TypeText(int index, char *out, int size) {
  if (LoadStringA(g_hostModule, 130 + index, out, size) <= 0) out[0] = 0;
}

// Nulls the caller's variable as well, so common cleanup code can run over pointers that were
// already released or handed on.
void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

// The document whose undo step and stored source belong to a run that writes `out`.
void *DocumentOf(LVSITE *s, LVTOOLINSTANCE *t, WA *out) {
  if (!out) return nullptr;
  // The document named in the parameters counts only if its image 0 is this very output. Otherwise
  // the window showing the output decides, and null means there is no document and so no undo
  // step.
  void *doc = ParamListed(s, t, LVSP_IMAGEOBJ) ? GetP<void *>(s, t, LVSP_IMAGEOBJ) : nullptr;
  if (doc) {
    WA *main = LVGetObjWA(s, doc, 0);
    bool same = main == out;
    LVReleaseObj(s, doc);
    if (main) main->Release();
    if (same) return doc;
  }
  HWND w = LVSearchWAImageWnd(s, out, nullptr, 0);
  return w ? LVGetImageObj(s, w) : nullptr;
}

// Filled while a run is prepared and read by Execute at its end: undoRecorded decides whether a
// step has to be taken back or settled, and doc is released there.
struct Prep {
  void *doc = nullptr;
  bool undoRecorded = false;
};

// The flag is set only once the step exists, so a failure here leaves Execute nothing to take
// back. The backup images held until now belong to the previous step, so they are exchanged for
// the document's new ones, image 1 and mask 5.
int RecordUndo(LVSITE *s, LVTOOLINSTANCE *t, Prep &p, WA *&backup, WA *&backupMask, bool withMask) {
  char name[64];
  DisplayName(s, t->toolId, t, name, sizeof name);
  if (!LVUpdateObjBackup(s, p.doc, name)) return LVERR(s, LVE_MEMORY);
  p.undoRecorded = true;
  Release(backup);
  Release(backupMask);
  backup = LVGetObjWA(s, p.doc, 1);
  if (withMask) backupMask = LVGetObjWA(s, p.doc, 5);
  return 0;
}

// Source and undo preparation of the row and whole-image paths.
// In the layer mode the document is given, the output is its active layer's image (and
// mask) and the run is always in place.
int PrepareSource(LVSITE *s, LVTOOLINSTANCE *t, DWORD caps, WA *out, WA *outMask, int backupFlag, int reuse,
                  int refresh, Prep &p, bool layerMode = false) {
  if (!layerMode) p.doc = DocumentOf(s, t, out);
  bool withMask = outMask != nullptr;
  WA *backup = p.doc ? LVGetObjWA(s, p.doc, 1) : nullptr;
  WA *backupMask = p.doc && withMask ? LVGetObjWA(s, p.doc, 5) : nullptr;
  // Declared and initialised ahead of the branches because the gotos below may not jump over an
  // initialisation. Null also lets the common exit release whatever a branch left unset.
  WA *src = nullptr, *srcMask = nullptr, *in = nullptr, *inMask = nullptr;
  int result = 0;
  // Leaves the source with the document, where a later run in mode 1 finds it through
  // LVGetObjSrcWA.
  auto store = [&]() {
    if (p.doc) LVSetObjSrcWA(s, p.doc, src, srcMask);
  };
  auto copyOf = [&](WA *w) { return w ? NewWACopy(w) : nullptr; };
  // When backups are not allowed, an existing one is dropped from the document as well as from the
  // local pointers, so the branches below take their no-backup route.
  if (!LVIsBackupCreatingAllowed(s)) {
    backupFlag = 0;
    if (backup && p.doc) {
      LVSetObjWA(s, p.doc, nullptr, 1);
      LVSetObjWA(s, p.doc, nullptr, 5);
    }
    Release(backup);
    Release(backupMask);
  }
  if (!p.doc) backupFlag = 0;
  if (!reuse) refresh = 1;
  // Forces a kept source even when the caller asked for none. Run mode 2 arrives as reuse 0 and
  // refresh 1 and goes on as 1 and 1: the source is made anew, but stored with the document.
  if (caps & 0x100) reuse = 1;
  if (layerMode) {
    if (reuse) goto reuseInPlace;
    // without reuse only the undo step: the tool reads the layer itself
    if (backupFlag) result = RecordUndo(s, t, p, backup, backupMask, withMask);
    goto set;
  }
  // Such a tool reads the existing backup as its source and records no new step, since that would
  // replace what it is meant to read. Without a backup the run fails with the tool's name in the
  // message.
  if (caps & 0x200) {
    if (backup) {
      src = backup, srcMask = backupMask;
      // Ownership moves to src and srcMask. Without the nulls the exit would release the same
      // references twice.
      backup = backupMask = nullptr;
      store();
      goto set;
    }
    char name[64];
    DisplayName(s, t->toolId, t, name, sizeof name);
    LVSetErrorString(s, 0, name);
    result = LVERR(s, LVE_NEEDBACKUP_S);
    goto done;
  }
  // This kind of tool gets no source: the stored one is dropped, an undo step is recorded if
  // wanted, and the source parameters are left alone by going straight to done.
  if (caps & 0x80) {
    if (p.doc) LVSetObjSrcWA(s, p.doc, nullptr, nullptr);
    if (backupFlag) result = RecordUndo(s, t, p, backup, backupMask, withMask);
    goto done;
  }
  in = GetP<WA *>(s, t, LVSP_INWA);
  if (!in) {
    result = LVERR(s, LVE_NOIMAGE);
    goto done;
  }
  if (withMask) {
    inMask = GetP<WA *>(s, t, LVSP_INMASKWA);
    if (!inMask) {
      result = LVERR(s, LVE_NOIMAGE);
      goto done;
    }
  }
  // In place, rows written to the output would change what the tool reads, so the source has to be
  // a different image: the fresh backup, a copy, or one stored by an earlier run.
  if (in == out) {
    if (!reuse) {
      if (backupFlag) {
        if ((result = RecordUndo(s, t, p, backup, backupMask, withMask))) goto done;
        src = backup, srcMask = backupMask;
        backup = backupMask = nullptr;
      } else {
        // a copy sharing the pixels: the rows the run writes into the output must not show
        // through to a tool that reads its source around the row it works on
        src = copyOf(out), srcMask = copyOf(outMask);
        if (!src || (outMask && !srcMask)) {
          result = LVERR(s, LVE_MEMORY);
          goto done;
        }
      }
    } else {
    reuseInPlace:
      if (p.doc) src = LVGetObjSrcWA(s, p.doc, &srcMask);
      // A stored source is dropped when a new one is asked for, and also when it is the output
      // itself, because the run is about to overwrite those pixels.
      if (src && (refresh || src == out)) {
        Release(src);
        Release(srcMask);
        if (p.doc) LVSetObjSrcWA(s, p.doc, nullptr, nullptr);
      }
      // With no backup at hand and none to be made, the stored source goes on if it survived.
      // Otherwise a copy of the output is made and stored for the next run.
      if (!backup && (!backupFlag || !p.doc)) {
        if (!src) {
          src = copyOf(out), srcMask = copyOf(outMask);
          if (!src) {
            result = LVERR(s, LVE_MEMORY);
            goto done;
          }
          store();
        }
        goto set;
      }
      // A backup exists but no new step is wanted. That backup shows the state before an earlier
      // run, so the source is copied from the output as it is now.
      if (refresh && !backupFlag) {
        Release(src), Release(srcMask);
        src = copyOf(out), srcMask = copyOf(outMask);
        store();
      } else if (!refresh && backupFlag && src && src == backup) {
        // The stored source is the backup itself, which RecordUndo is about to replace. The source
        // therefore goes on as a copy, so that repeated runs keep starting from the same pixels.
        WA *c = copyOf(backup), *cm = copyOf(backupMask);
        Release(src), Release(srcMask);
        src = c, srcMask = cm;
        store();
      }
      if (backupFlag && (result = RecordUndo(s, t, p, backup, backupMask, withMask))) goto done;
      // After a new step the backup holds the pixels from before this run, so it can serve as the
      // source without another copy. With no new step and no stored source, the older backup takes
      // that part.
      if (!src && backup) {
        src = backup, srcMask = backupMask;
        backup = backupMask = nullptr;
        store();
      }
    }
  } else {
    if (inMask && inMask == outMask) {
      result = LVERR(s, LVE_NOIMAGE);
      goto done;
    }
    // Here the input is not written to, so it can be the source directly. A stored source from an
    // earlier run takes precedence unless a refresh is asked for, and is copied if it is the
    // output itself.
    if (!refresh && p.doc) {
      src = LVGetObjSrcWA(s, p.doc, &srcMask);
      if (src == out && reuse) {
        WA *c = copyOf(out), *cm = copyOf(outMask);
        Release(src), Release(srcMask);
        src = c, srcMask = cm;
      }
    }
    if (!src) {
      src = in, srcMask = inMask;
      // src and in are released separately at the exit, so the shared image needs a second
      // reference.
      in->AddRef();
      if (inMask) inMask->AddRef();
    }
    store();
    SetWA(s, t, LVSP_SRCWA, src);
    SetWA(s, t, LVSP_SRCMASKWA, srcMask);
    // The step comes last here because the backup is not needed as a source; it just keeps the old
    // output for undo.
    if (backupFlag) result = RecordUndo(s, t, p, backup, backupMask, withMask);
    goto done;
  }
set:
  SetWA(s, t, LVSP_SRCWA, src);
  SetWA(s, t, LVSP_SRCMASKWA, srcMask);
done:
  // Drops the local references alone. Pointers whose ownership moved are null by now, and the
  // parameters and the document were given the source before this point.
  Release(src), Release(srcMask), Release(in), Release(inMask), Release(backup), Release(backupMask);
  return result;
}

// Carried through the passes of one run. With single set, progress is measured within the current
// pass; otherwise counted goes on across the passes and is set against total.
struct RunState {
  volatile int *abortFlag;
  LVROWCALLBACK callback;
  INT_PTR progress;
  int counted;
  int total;
  bool single;
};

// The caller's stop flag, which another thread may set while the run goes on (the preview's
// user-interface thread stops its worker): read as an atomic word.
bool AbortAsked(const RunState &rs) { return rs.abortFlag && __atomic_load_n(rs.abortFlag, __ATOMIC_ACQUIRE) != 0; }

// Runs the rows of one pass over the rectangle the row output gives.
int RunRows(LVSITE *s, LVTOOLINSTANCE *t, int rowEntry, int pointEntry, int copyAll, RunState &rs,
            const RECT *whole) {
  // A tool may have a row entry, a point entry or both. The row entry is called first for each
  // row; the point entry then yields the pixels one by one, and the host inserts the finished row
  // into the output.
  auto setPoint = reinterpret_cast<LVTOOL_SETPOINT>(t->entry[pointEntry]);
  LVROWINSERTER *ins = nullptr;
  RECT r = whole ? *whole : RECT{};
  bool wide = false;
  std::vector<ULONGLONG> buf;
  if (setPoint) {
    if (!(ins = LVInitInsertProcessedRow(s, t, nullptr, copyAll))) return LVERRK(s, LVE_MEMORY);
    // With a point entry the inserter has the last word on the rectangle, even over the one passed
    // in, and tells whether pixels take 64 or 32 bits.
    InserterInfo(ins, &r, &wide);
    // Sized for the wide case: a row of 100 pixels gets 800 bytes, of which 32-bit pixels use the
    // first 400. An empty rectangle still gets one element.
    buf.resize(size_t(r.right - r.left > 0 ? r.right - r.left : 1));
  } else if (!whole) {
    LVRECT lr;
    if (int e = LVGetOutRectE(s, t, &lr)) return e;
    LVRectToRect(&r, &lr);
  }
  int result = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    if ((result = CallRow(s, t, rowEntry, y))) break;
    if (setPoint) {
      // (the loops walk a pointer and keep the bounds in registers across the calls)
      const int left = r.left, right = r.right;
      if (wide) {
        ULONGLONG *d = buf.data();
        for (int x = left; x < right; ++x) *d++ = setPoint(x);
      } else {
        DWORD *d = reinterpret_cast<DWORD *>(buf.data());
        for (int x = left; x < right; ++x) *d++ = DWORD(setPoint(x));
      }
      if ((result = LVInsertProcessedRow(s, t, y, buf.data(), ins))) break;
    }
    if (rs.callback) rs.callback(s, t);
    ++rs.counted;
    // A stop request counts only if LVIsEscAllowed agrees; otherwise the rows go on. The flag is
    // tested first because that question looks up the tool's caps and its output's document.
    if (AbortAsked(rs) && LVIsEscAllowed(s, t)) {
      result = LVERR(s, LVE_ABORT);
      break;
    }
    if (rs.progress) {
      // For layers of 100 and 50 rows, row 10 of the second one reports 111 of 150, since counted
      // was already raised. As a single pass the same row reports 10 of 50.
      int pos = rs.single ? y - r.top : rs.counted;
      int total = rs.single ? r.bottom - r.top : rs.total;
      if (LVProcessAbortProc(s, rs.progress, pos, total) && LVIsEscAllowed(s, t)) {
        result = LVERR(s, LVE_ABORT);
        break;
      }
    }
  }
  // Errors and stops leave the loop by break, so the inserter is closed on those ways out too.
  if (ins) LVEndInsertProcessedRow(s, t, ins);
  return result;
}

// The caption is string textBase + 4 of the tool's own module, so a base of 200 gives 204. Without
// a record it asks for string 0 and no module.
INT_PTR OpenProgress(LVSITE *s, LVTOOLINSTANCE *t) {
  ToolRecord *rec = DbFind(Db(s), Key(t->toolId), 1);
  return LVOpenProgressIndicator(s, rec ? rec->module : nullptr, WORD(rec ? rec->info.textBase + 4 : 0));
}

int RowPath(LVSITE *s, LVTOOLINSTANCE *t, DWORD caps, int backup, int reuse, int refresh, RunState &rs, Prep &p,
            WA *&out, WA *&outMask) {
  // The images go into Execute's variables, which it releases at the end, so the early returns
  // here need no cleanup.
  if (int e = LVGetOutWA(s, t, &out)) return e;
  WA *mask = nullptr;
  // Having no output mask is an ordinary case, so a failure of this query must not be left
  // standing as an error.
  LVFreezeError(s);
  if (LVGetOutLayerMaskWA(s, t, &mask) == 0) outMask = mask;
  LVUnfreezeError(s);
  if (int e = PrepareSource(s, t, caps, out, outMask, backup, reuse, refresh, p)) return e;
  if (caps & 0x800) {
    // Clears bits 4 to 7 and keeps the rest: 0x1F3 becomes 0x103. It comes before ProcessBegin so
    // that the tool can set them afresh.
    int flags = GetP<int>(s, t, LVSP_OUTFLAGS) & ~0xF0;
    LVSetParameter(s, t, LVSP_OUTFLAGS, 0, &flags);
  }
  if (int e = CallEntry(s, t, LVEP_BEGIN)) return e;
  if (rs.callback) rs.callback(s, t);
  if (AbortAsked(rs) || (!t->entry[LVEP_ROW] && !t->entry[LVEP_SETPOINT])) return 0;
  if (!GetP<int>(s, t, LVSP_NOPROGRESS)) rs.progress = OpenProgress(s, t);
  rs.single = true;
  int r = RunRows(s, t, LVEP_ROW, LVEP_SETPOINT, 0, rs, nullptr);
  if (rs.progress) LVCloseProgressIndicator(s, rs.progress);
  return r;
}

int SingleImagePath(LVSITE *s, LVTOOLINSTANCE *t, DWORD caps, int backup, int reuse, int refresh, RunState &rs,
                    Prep &p, WA *&out) {
  if (int e = LVGetOutWA(s, t, &out)) return e;
  if (int e = PrepareSource(s, t, caps, out, nullptr, backup, reuse, refresh, p)) return e;
  int zero = 0;
  LVSetParameter(s, t, LVSP_OUTFLAGS, 0, &zero);
  if (int e = CallEntry(s, t, LVEP_BEGIN)) return e;
  if (!t->entry[LVEP_ROW] && !t->entry[LVEP_SETPOINT]) return 0;
  RECT whole = {0, 0, out->GetW(), out->GetH()};
  rs.progress = OpenProgress(s, t);
  rs.single = true;
  // Whole-image runs take neither the caller's stop flag nor its row callback. The progress
  // indicator is what can still stop the rows.
  rs.abortFlag = nullptr;
  rs.callback = nullptr;
  int r = RunRows(s, t, LVEP_ROW, LVEP_SETPOINT, 1, rs, &whole);
  if (rs.progress) LVCloseProgressIndicator(s, rs.progress);
  return r;
}

// The input of a run that makes a paletted or monochrome image out of the edited image of a
// document of layers: the picture as it looks, the visible layers merged onto white at the
// document's size (the document flattens itself when the result takes the image's place,
// since an indexed image has no layers). Null when the run keeps its own input: the output
// is given, the output is of a layer type, the input is no document's edited image or the
// document is flat. A merged picture that cannot be had is out of memory.
WA *MergedPictureInput(LVSITE *s, LVTOOLINSTANCE *t, int *error) {
  *error = 0;
  int outType = 0;
  if (!ParamListed(s, t, LVSP_NEWTYPE) || LVGetParameter(s, t, LVSP_NEWTYPE, 0, &outType)) return nullptr;
  if (outType != 1 && outType != 2 && outType != 4) return nullptr;
  WA *given = GetP<WA *>(s, t, LVSP_OUTWA);
  // An output chosen by the caller rules out the merged input. The query handed over a reference,
  // which is given back before leaving.
  if (given) {
    given->Release();
    return nullptr;
  }
  WA *in = GetP<WA *>(s, t, LVSP_INWA);
  if (!in) return nullptr;
  const int inType = in->GetType();
  void *doc = nullptr;
  if (inType == 8 || inType == 16 || inType == 32 || inType == 64) {
    doc = ParamListed(s, t, LVSP_IMAGEOBJ) ? GetP<void *>(s, t, LVSP_IMAGEOBJ) : nullptr;
    if (doc) {
      // Matches the LVReleaseObj below, which serves both ways of finding the document.
      LVAddRefObj(s, doc);
    } else if (HWND w = LVSearchWAImageWnd(s, in, nullptr, 0)) {
      doc = LVGetImageObj(s, w);
    }
  }
  WA *merged = nullptr;
  if (doc) {
    WA *edited = LVGetObjWA(s, doc, 0);
    // The images are compared by identity: a run over a copy or some other image keeps its own
    // input, even if a document is named.
    if (edited == in && !LVIsFlattenedImage(s, doc)) {
      merged = LVGetObjWA(s, doc, 4);
      if (!merged) *error = LVERR(s, LVE_MEMORY);
    }
    Release(edited);
    LVReleaseObj(s, doc);
  }
  in->Release();
  return merged;
}

// The layers of a document as they were before a run, put back when the run fails.
struct LayerKeep {
  WA *image = nullptr, *mask = nullptr;
  POINT offset = {};
};

// Layers without an image are skipped here as they are in the run, so nothing of theirs was
// changed. The index in kept is the layer number, which relies on the run leaving the order of
// layers alone.
void RestoreLayers(LVSITE *s, void *doc, std::vector<LayerKeep> &kept) {
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i].image) continue;
    LVSetLayerImageWA(s, doc, int(i), kept[i].image);
    LVSetLayerMaskWA(s, doc, int(i), kept[i].mask);
    LVSetLayerOffset(s, doc, int(i), kept[i].offset.x, kept[i].offset.y);
  }
}

// One layer image (or mask) through one pass: a new output image, the rows over the whole
// of it, the offset parameter, ProcessEnd. The output is handed back on success.
int RunLayerPass(LVSITE *s, LVTOOLINSTANCE *t, WA *image, int pass, void *doc, int layer, RunState &rs, WA *&out) {
  int begin = pass ? LVEP_BEGIN2 : LVEP_BEGIN, row = pass ? LVEP_ROW2 : LVEP_ROW;
  int point = pass ? LVEP_SETPOINT2 : LVEP_SETPOINT, end = pass ? LVEP_END2 : LVEP_END;
  // Input and source can be the same image because the rows go into a newly made output. The
  // second pass does the same with the mask and the second set of entries.
  SetWA(s, t, LVSP_INWA, image);
  SetWA(s, t, LVSP_SRCWA, image);
  ClearParam(s, t, LVSP_OUTWA, 0);
  out = NewOutputImage(s, t, image);
  if (!out) return LVERR(s, LVE_MEMORY);
  SetWA(s, t, LVSP_OUTWA, out);
  int result = CallEntry(s, t, begin);
  if (!result && (t->entry[row] || t->entry[point])) {
    RECT whole = {0, 0, out->GetW(), out->GetH()};
    result = RunRows(s, t, row, point, 1, rs, &whole);
  }
  // The end entry finds the layer's present offset in parameter 53 and may change it;
  // EveryLayerPath reads the value back after the passes.
  if (!result && ParamListed(s, t, 53)) {
    POINT off = LVGetLayerOffset(s, doc, layer);
    if (LVSetParameter(s, t, 53, 0, &off) == LVE_PARAMTYPE) result = LVE_PARAMTYPE;
  }
  LVFreezeError(s);
  // The end entry runs after a failure as well, so the tool can clean up. Errors are frozen so
  // that the first failure remains the one reported, and its own result is ignored.
  CallEntry(s, t, end);
  LVUnfreezeError(s);
  ClearParam(s, t, LVSP_OUTWA, 0);
  if (result) Release(out);
  return result;
}

// Whole-image path over every layer of the active document. The document gets one undo
// step before its first layer changes; when the run fails the step is undone, or without
// a step the layers are put back as they were.
int EveryLayerPath(LVSITE *s, LVTOOLINSTANCE *t, DWORD caps, int backup, int reuse, int refresh, RunState &rs,
                   Prep &p) {
  // With no output, PrepareSource finds no document and p.doc stays null. Execute therefore has no
  // step to settle, and this path handles undo by itself.
  if (int e = PrepareSource(s, t, caps, nullptr, nullptr, 0, reuse, refresh, p)) return e;
  HWND window = LVGetActiveImageWnd(s);
  void *doc = window ? LVGetImageObj(s, window) : nullptr;
  if (!doc) return LVERR(s, LVE_NOIMAGE);
  SIZE size = LVGetDocSize(s, doc);
  bool lists52 = ParamListed(s, t, 52) != 0, lists53 = ParamListed(s, t, 53) != 0;
  int result = 0;
  if (lists52) {
    RECT r = {0, 0, size.cx, size.cy};
    if (LVSetParameter(s, t, 52, 0, &r) == LVE_PARAMTYPE) {
      LVReleaseObj(s, doc);
      return LVE_PARAMTYPE;
    }
  }
  // RunLayerPass overwrites the input parameter for each layer, so the caller's image is kept here
  // and put back at the end.
  WA *callerIn = GetP<WA *>(s, t, LVSP_INWA);
  bool second = t->entry[LVEP_BEGIN2] != nullptr;
  int layers = LVGetNumberOfLayers(s, doc);
  if (layers < 0) layers = 0;
  std::vector<LayerKeep> kept(static_cast<size_t>(layers));
  rs.total = 0;
  for (int i = 0; i < layers; ++i) {
    LayerKeep &k = kept[size_t(i)];
    k.image = LVGetLayerImageWA(s, doc, i);
    k.mask = LVGetLayerMaskWA(s, doc, i);
    k.offset = LVGetLayerOffset(s, doc, i);
    if (k.image) rs.total += k.image->GetH();
    if (k.mask && second) rs.total += k.mask->GetH();
  }
  bool undoRecorded = false, changed = false;
  if (backup && LVIsBackupCreatingAllowed(s)) {
    char name[64];
    DisplayName(s, t->toolId, t, name, sizeof name);
    if (!LVUpdateObjBackup(s, doc, name)) result = LVERR(s, LVE_MEMORY);
    else undoRecorded = true;
  }
  int outType = 0;
  if (!result) {
    rs.progress = OpenProgress(s, t);
    for (int i = 0; i < layers && !result; ++i) {
      LayerKeep &k = kept[size_t(i)];
      if (!k.image) continue;
      WA *out = nullptr;
      if ((result = RunLayerPass(s, t, k.image, 0, doc, i, rs, out))) break;
      outType = out->GetType();
      LVSetLayerImageWA(s, doc, i, out);
      changed = true;
      Release(out);
      if (k.mask && second) {
        if ((result = RunLayerPass(s, t, k.mask, 1, doc, i, rs, out))) break;
        LVSetLayerMaskWA(s, doc, i, out);
        Release(out);
      }
      if (lists53) {
        // Starts from the old offset, so the layer stays where it was if the parameter cannot be
        // read.
        POINT off = k.offset;
        LVGetParameter(s, t, 53, 0, &off);
        LVSetLayerOffset(s, doc, i, off.x, off.y);
      }
    }
    if (rs.progress) LVCloseProgressIndicator(s, rs.progress);
    rs.progress = 0;
  }
  // The tool may have changed the rectangle to resize the document: (10, 10, 110, 60) becomes 100
  // by 50. The new size is also written to the size parameter if the tool lists one.
  if (!result && lists52) {
    RECT r = {0, 0, size.cx, size.cy};
    if (LVGetParameter(s, t, 52, 0, &r) == LVE_PARAMTYPE) {
      result = LVE_PARAMTYPE;
    } else {
      size = {r.right - r.left, r.bottom - r.top};
      int newSize[2] = {size.cx, size.cy};
      if (ParamListed(s, t, LVSP_NEWSIZE)) LVSetParameter(s, t, LVSP_NEWSIZE, 0, newSize);
    }
  }
  LVFreezeError(s);
  if (result) {
    // Three steps back, each tried if the one before did not work: take the step back, undo it, or
    // put the kept layers back by hand. The last two matter only once a layer has changed.
    bool takenBack = undoRecorded && TakeBackObjBackup(s, doc);
    if (!takenBack && changed && !(undoRecorded && LVUndoObj(s, doc))) RestoreLayers(s, doc, kept);
  } else {
    if (undoRecorded) SettleObjBackup(s, doc);
    if (changed) LVSetDocSize(s, doc, size.cx, size.cy, outType);
  }
  if (changed) LVUpdateWindow(s, doc);
  SetWA(s, t, LVSP_INWA, callerIn);
  LVUnfreezeError(s);
  Release(callerIn);
  for (LayerKeep &k : kept) Release(k.image), Release(k.mask);
  LVReleaseObj(s, doc);
  return result;
}

// Layer tools do their whole run in ProcessBegin on the document's active layer.
int LayerPath(LVSITE *s, LVTOOLINSTANCE *t, DWORD caps, int backup, int reuse, int refresh, Prep &p) {
  void *doc = ParamListed(s, t, LVSP_IMAGEOBJ) ? GetP<void *>(s, t, LVSP_IMAGEOBJ) : nullptr;
  int layer = doc ? LVGetActiveLayer(s, doc) : -1;
  if (!doc || layer < 0) return LVE_NOPARAM;
  if (ParamListed(s, t, 58)) LVSetParameter(s, t, 58, 0, &reuse);
  WA *image = LVGetLayerImageWA(s, doc, layer), *mask = LVGetLayerMaskWA(s, doc, layer);
  p.doc = doc;
  // Execute releases p.doc when the run ends, so this path takes a reference for it.
  LVAddRefObj(s, doc);
  int result = image ? PrepareSource(s, t, caps, image, mask, backup, reuse, refresh, p, true) : LVERR(s, LVE_NOIMAGE);
  Release(image);
  Release(mask);
  if (result) return result;
  // A repeated run on the kept source leaves the rectangle, offset and flags as the tool last had
  // them. They are read from the document again only when the run starts afresh.
  if (refresh || !reuse) {
    if (ParamListed(s, t, 58)) LVSetParameter(s, t, 58, 0, &reuse);
    if (ParamListed(s, t, 52)) {
      SIZE size = LVGetDocSize(s, doc);
      RECT r = {0, 0, size.cx, size.cy};
      LVSetParameter(s, t, 52, 0, &r);
    }
    if (ParamListed(s, t, 53)) {
      POINT off = LVGetLayerOffset(s, doc, layer);
      LVSetParameter(s, t, 53, 0, &off);
    }
    if (ParamListed(s, t, 59)) {
      DWORD flags = 0;
      LVGetLayerPSDFlags(s, doc, layer, &flags);
      LVSetParameter(s, t, 59, 0, &flags);
    }
  }
  if (caps & 0x800) {
    int flags = GetP<int>(s, t, LVSP_OUTFLAGS) & ~0xF0;
    LVSetParameter(s, t, LVSP_OUTFLAGS, 0, &flags);
  }
  return CallEntry(s, t, LVEP_BEGIN);
}

// The caps entry of the pixel type a whole-image tool gives its output (0 when it names none).
DWORD OutputCaps(LVSITE *s, LVTOOLINSTANCE *t) {
  LVTOOLINFO info;
  int type = 0;
  if (!ParamListed(s, t, LVSP_NEWTYPE) || LVGetParameter(s, t, LVSP_NEWTYPE, 0, &type) || !GetInfoOf(s, t, &info))
    return 0;
  int idx = TypeIndex(type);
  return idx < 0 ? 0 : info.capsFlags[idx];
}

}  // namespace

int RunCaps(LVSITE *s, LVTOOLINSTANCE *t, DWORD *caps) {
  LVTOOLINFO info;
  if (!GetInfoOf(s, t, &info)) return LVERR(s, LVE_BADARG);
  // The low three bits name the way of execution. Values other than 0 and 1 hold for the tool as a
  // whole, so entry 0 is taken without asking for an input image.
  DWORD m0 = info.capsFlags[0] & 7;
  if (m0 != 0 && m0 != 1) {
    *caps = info.capsFlags[0];
    return 0;
  }
  WA *in = GetP<WA *>(s, t, LVSP_INWA);
  if (!in) return LVERR(s, LVE_NOIMAGE);
  int type = in->GetType();
  in->Release();
  int idx = TypeIndex(type);
  // From here on the entry depends on the input: type 32 reads capsFlags[5]. A type the tool does
  // not list is refused with the names of the tool and the type in the message.
  if (idx < 0 || !(info.pixelTypes & type)) {
    char name[64], text[64];
    DisplayName(s, t->toolId, t, name, sizeof name);
    TypeText(idx < 0 ? 0 : idx, text, sizeof text);
    LVSetErrorStringExt(s, 0, name, 0);
    LVSetErrorStringExt(s, 1, text, 0);
    return LVERR(s, LVE_PIXTYPE_S);
  }
  *caps = info.capsFlags[idx];
  return 0;
}

// A new output image of a whole-image tool (size, resolution, type and palette).
WA *NewOutputImage(LVSITE *s, LVTOOLINSTANCE *t, WA *in) {
  int w = in->GetW(), h = in->GetH(), type = in->GetType();
  if (ParamListed(s, t, LVSP_NEWSIZE)) {
    int size[2] = {};
    LVGetParameter(s, t, LVSP_NEWSIZE, 0, size);
    // Both sides must be positive; otherwise the whole size comes from the input.
    if (size[0] > 0 && size[1] > 0) w = size[0], h = size[1];
  }
  DWORD res = 0;
  if (ParamListed(s, t, LVSP_NEWRES)) LVGetParameter(s, t, LVSP_NEWRES, 0, &res);
  // The low word is the horizontal and the high word the vertical resolution, so 300 by 300 is
  // 0x012C012C. If either is zero the input's pair is used, and then the screen's.
  if (!(res & 0xFFFF) || !(res >> 16)) res = in->GetDPI();
  if (!(res & 0xFFFF) || !(res >> 16)) res = DWORD(g_screenDpiX & 0xFFFF) | (DWORD(g_screenDpiY) << 16);
  int inType = type;
  if (ParamListed(s, t, LVSP_NEWTYPE)) LVGetParameter(s, t, LVSP_NEWTYPE, 0, &type);
  PALETTEENTRY pal[256] = {};
  bool palOk = true;
  if (type == 2 || type == 4) {
    int n = type == 2 ? 16 : 256;
    // A palette parameter counts only if it can fill the table, 16 entries for type 2 and 256 for
    // type 4. Next comes the input's palette if the type is unchanged; otherwise the entries stay
    // black.
    if (LVGetParamDimension(s, t, LVSP_NEWPALETTE) >= n) {
      for (int i = 0; i < n; ++i) {
        DWORD c = 0;
        LVGetParameter(s, t, LVSP_NEWPALETTE, i, &c);
        // The value has red in its lowest byte: 0x00112233 becomes red 0x33, green 0x22 and blue
        // 0x11.
        pal[i] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
      }
    } else if (type == inType) {
      in->GetPaletteEntries(0, WORD(n), pal);
    }
  } else if (type != 1 && type != 8 && type != 16 && type != 32 && type != 64) {
    type = inType;
    if (type == 2 || type == 4) in->GetPaletteEntries(0, WORD(type == 2 ? 16 : 256), pal);
  }
  (void)palOk;
  WA *out = nullptr;
  // A failed construction becomes null, which RunLayerPass reports as out of memory; no exception
  // passes on to the tool code.
  try {
    out = new WA(type, w, h, (type == 2 || type == 4) ? pal : static_cast<const PALETTEENTRY *>(nullptr), true);
  } catch (...) {
    out = nullptr;
  }
  if (!out) return nullptr;
  out->SetDPI(res);
  return out;
}

extern "C" {

LVTOOLINSTANCE *LVCreateToolByIDNumber(LVSITE *s, WORD id) {
  ToolDatabase *db = Db(s);
  ToolRecord *rec = DbFind(db, Key(id), 1);
  if (!rec) return LVERRK(s, LVE_CREATETOOL), nullptr;
  // The tool's own data lies in the same block behind the header, zeroed by calloc.
  // LVGetDataAddress returns that place, and freeing the instance frees both.
  size_t size = LVTOOLINSTANCE_DATA + rec->info.dataSize;
  LVTOOLINSTANCE *t = static_cast<LVTOOLINSTANCE *>(calloc(1, size));
  if (!t) return LVERR(s, LVE_MEMORY), nullptr;
  t->refCount = 1;
  t->toolId = id;
  // The record stays locked as long as the instance lives. Each failure after this point has to
  // unlock it, and LVDeleteTool does so for a finished instance.
  if (!DbLock(s, rec)) {
    free(t);
    return nullptr;
  }
  memcpy(t->entry, rec->entry, sizeof t->entry);
  if (rec->info.paneCount > 0) {
    t->panes = static_cast<LVPANESTATE *>(calloc(size_t(rec->info.paneCount), sizeof(LVPANESTATE)));
    if (!t->panes) {
      DbUnlock(rec);
      free(t);
      return LVERR(s, LVE_MEMORY), nullptr;
    }
    t->paneCount = rec->info.paneCount;
    for (int i = 0; i < t->paneCount; ++i) t->panes[i].def = rec->info.panes[i];
  }
  // A tool whose init fails is taken apart right here, without its terminate entry. The error
  // state lets go of the handle before the memory is freed.
  if (auto init = reinterpret_cast<LVTOOL_INIT>(t->entry[LVEP_INIT])) {
    int r = ToolResult(s, init(s, t), t);
    if (r) {
      LVStoreErrorCode(s, r);
      LVResetErrorToolHandle(s, t);
      DbUnlock(rec);
      free(t->panes);
      free(t);
      return nullptr;
    }
  }
  return t;
}

LVTOOLINSTANCE *LVCreateTool(LVSITE *s, const char *name) {
  WORD id = LVGetRegToolIDNumber(s, name);
  if (!id) {
    LVSetErrorString(s, 0, name);
    return LVERR(s, LVE_CREATETOOL_S), nullptr;
  }
  return LVCreateToolByIDNumber(s, id);
}

// Makes a fresh instance of the same tool; the parameters and data of the given one are not
// carried over.
LVTOOLINSTANCE *LVCreateToolIndirect(LVSITE *s, LVTOOLINSTANCE *t) {
  if (!t || !DbFind(Db(s), Key(t->toolId), 1)) return nullptr;
  return LVCreateToolByIDNumber(s, t->toolId);
}

LVTOOLINSTANCE *LVAddToolRef(LVSITE *, LVTOOLINSTANCE *t) {
  if (t) ++t->refCount;
  return t;
}

void LVDeleteTool(LVSITE *s, LVTOOLINSTANCE *t) {
  if (!t || --t->refCount > 0) return;
  if (t->state & 1) return;
  t->state |= 1;
  ++t->refCount;  // entry calls made while it dies must not start a second destruction
  LVFreezeError(s);
  if (auto term = reinterpret_cast<LVTOOL_INIT>(t->entry[LVEP_TERMINATE])) term(s, t);
  LVCloseAllToolTuners(s, t);  // no pane outlives its tool
  LVUnfreezeError(s);
  LVResetErrorToolHandle(s, t);
  // Parameters are cleared element by element, last to first, while the tool's info and data still
  // exist. The record is unlocked after that, and the memory goes last.
  LVTOOLINFO info;
  if (GetInfoOf(s, t, &info)) {
    for (int i = info.paramCount - 1; i >= 0; --i)
      for (int k = int(info.params[i].count) - 1; k >= 0; --k) ClearParam(s, t, info.params[i].id, k);
  }
  if (ToolRecord *rec = DbFind(Db(s), Key(t->toolId), 1)) DbUnlock(rec);
  free(t->panes);
  free(t);
}

void *LVGetDataAddress(LVSITE *, LVTOOLINSTANCE *t) {
  return t ? reinterpret_cast<BYTE *>(t) + LVTOOLINSTANCE_DATA : nullptr;
}
DWORD LVGetToolID(LVSITE *, LVTOOLINSTANCE *t) { return t ? t->toolId : 0; }

int LVIsEscAllowed(LVSITE *s, LVTOOLINSTANCE *t) {
  LVFreezeError(s);
  DWORD caps = 0;
  int answer = 1;
  if (!t || RunCaps(s, t, &caps) || (caps & 0x200)) {
    // For tools that write an image, stopping halfway is allowed if the old pixels can be had
    // back: a document whose own image is the output must hold a backup. An output that no window
    // shows may be stopped freely.
    answer = 0;
  } else if ((caps & 7) == 0 || (caps & 7) == 1) {
    WA *out = nullptr;
    if (LVGetOutWA(s, t, &out) == 0 && out) {
      void *doc = ParamListed(s, t, LVSP_IMAGEOBJ) ? GetP<void *>(s, t, LVSP_IMAGEOBJ) : nullptr;
      WA *main = doc ? LVGetObjWA(s, doc, 0) : nullptr;
      if (doc && main == out) {
        WA *b = LVGetObjWA(s, doc, 1);
        answer = b ? 1 : 0;
        if (b) b->Release();
      } else {
        HWND w = LVSearchWAImageWnd(s, out, nullptr, 0);
        void *wd = w ? LVGetImageObj(s, w) : nullptr;
        WA *m = wd ? LVGetObjWA(s, wd, 0) : nullptr;
        answer = !w || m ? 1 : 0;
        if (m) m->Release();
      }
      if (main) main->Release();
      out->Release();
    }
  }
  LVUnfreezeError(s);
  return answer;
}

namespace {
// Counted per thread, so LVToolRunsUnderway answers for the calling thread. Nested runs add up,
// and the destructor lowers the count on whichever return is taken.
thread_local int g_runsUnderway = 0;
struct RunUnderway {
  RunUnderway() { ++g_runsUnderway; }
  ~RunUnderway() { --g_runsUnderway; }
};
}  // namespace

int LVToolRunsUnderway(void) { return g_runsUnderway; }

}  // extern "C"

namespace {

// The run itself, unannounced.
int Execute(LVSITE *s, LVTOOLINSTANCE *t, int backup, int runMode, volatile int *abortFlag,
            LVROWCALLBACK callback) {
  // Mode 0 keeps a source but makes it anew (1, 1), mode 1 goes on with the stored one (1, 0), and
  // other modes work without a kept source (0, 1).
  int reuse = runMode == 0 || runMode == 1, refresh = runMode != 1;
  DWORD caps = 0;
  if (int e = RunCaps(s, t, &caps)) return e;
  if (ParamListed(s, t, LVSP_CANRUN) && GetP<int>(s, t, LVSP_CANRUN) == 0)
    return LVParamsNotOKErrorCode(s, t, __FILE__, __LINE__);
  // Held for the whole run, so the instance survives a callback that deletes it. The ways out from
  // here on must drop it again.
  LVAddToolRef(s, t);
  RunState rs = {abortFlag, callback, 0, 0, 0, false};
  Prep p;
  WA *out = nullptr, *outMask = nullptr;
  int result = 0;
  bool end = true, keepsOutput = false, inReplaced = false;
  WA *callerIn = nullptr;  // the caller's input while the run reads the merged picture
  DWORD method = caps & 7;
  if (caps & 0x100000) {
    keepsOutput = true;  // a failed layer run is undone like the row path
    result = LayerPath(s, t, caps, backup, reuse, refresh, p);
  } else if (method == 0) {
    keepsOutput = true;
    result = RowPath(s, t, caps, backup, reuse, refresh, rs, p, out, outMask);
  } else if (method == 1) {
    // The 0x400 flag, on the caps of the input's type or of the output's, selects the run over a
    // single image. Without it the tool goes over the layers of the active document.
    if ((caps & 0x400) || (OutputCaps(s, t) & 0x400)) {
      keepsOutput = true;
      if (WA *merged = MergedPictureInput(s, t, &result)) {
        callerIn = GetP<WA *>(s, t, LVSP_INWA);
        // A flag of its own, because the caller's input might be null and would still have to be
        // put back.
        inReplaced = true;
        SetWA(s, t, LVSP_INWA, merged);
        merged->Release();
      }
      if (!result) result = SingleImagePath(s, t, caps, backup, reuse, refresh, rs, p, out);
    } else {
      result = EveryLayerPath(s, t, caps, backup, reuse, refresh, rs, p);
    }
  } else if (method == 3) {
    result = CallEntry(s, t, LVEP_BEGIN);
  } else if (method == 4 || method == 5) {
    LVDeleteTool(s, t);
    return LVERR(s, LVE_NOTEXECUTABLE);
  } else {
    end = false;
  }
  if (end) {
    LVFreezeError(s);
    // The end entry follows a failed run too, so that the tool can free what its begin entry set
    // up. Its result does not replace that of the run.
    CallEntry(s, t, LVEP_END);
    LVUnfreezeError(s);
  }
  LVFreezeError(s);
  // a run that came to nothing leaves no step: the host takes it back (redo steps and the
  // modified mark kept); a host that cannot undoes it
  if (result && keepsOutput && p.undoRecorded && p.doc && !TakeBackObjBackup(s, p.doc)) LVUndoObj(s, p.doc);
  if (!result && p.undoRecorded && p.doc) SettleObjBackup(s, p.doc);
  Release(out);
  Release(outMask);
  // The source was set for this run alone. What a later run may reuse is stored with the document.
  ClearParam(s, t, LVSP_SRCWA, 0);
  ClearParam(s, t, LVSP_SRCMASKWA, 0);
  if (inReplaced) SetWA(s, t, LVSP_INWA, callerIn);
  Release(callerIn);
  LVUnfreezeError(s);
  if (p.doc) LVReleaseObj(s, p.doc);
  // Comes last because it may destroy the instance, which the calls above still need.
  LVDeleteTool(s, t);
  return result;
}

}  // namespace

extern "C" {

int LVToolExecute(LVSITE *s, LVTOOLINSTANCE *t, int backup, int runMode, volatile int *abortFlag,
                  LVROWCALLBACK callback) {
  if (!t) return LVERR(s, LVE_BADARG);
  RunUnderway underway;
  // A run with a row callback is not announced to the main window, neither before nor after.
  if (callback) return Execute(s, t, backup, runMode, abortFlag, callback);
  INT_PTR values[3] = {reinterpret_cast<INT_PTR>(t), backup, runMode};
  // A nonzero reply means the main window has dealt with the run: the reply is the result and
  // nothing is executed here. The array can live on the stack because SendMessageA returns only
  // after the message has been handled.
  if (LRESULT r = SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTE, 0, reinterpret_cast<LPARAM>(values)))
    return int(r);
  // the main window hears how the announced run ended, whichever way it ends, with the
  // parameters as the run left them (the caller's reference keeps the instance)
  const int result = Execute(s, t, backup, runMode, abortFlag, callback);
  SendMessageA(LVGetMainWnd(s), HOSTMSG_TOOLEXECUTED, WPARAM(result), reinterpret_cast<LPARAM>(values));
  return result;
}

}  // extern "C"
