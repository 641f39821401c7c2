// The tool runner: a registered tool of a tool module run over an image the way the host's
// area tool runs it interactively, without panes. Three ways by the tool's capability flags:
// rows written into the layer (method 0), a whole new work area (method 1), or an output
// image of the tool's own size that the insertion tool places (caps bits 0x38).
#include <langcmds.h>

#include <hostapi.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using ZkWA2000::WA;

LVSITE *TrSite() { return GetLangHostSite(); }

int TrError(int code) { return LVErrorCode(TrSite(), code, __FILE__, __LINE__, 0); }

// A failed host call's code: the one it recorded, else out of memory (recorded then).
int TrHostFailure() {
  int code = LVGetErrorCode(TrSite());
  return code ? code : TrError(LVE_MEMORY);
}

// Owns one reference to a work area and releases it when it goes out of scope, which lets the
// functions below return early without clean-up. Reset takes over the reference it is given
// without adding one, so a borrowed pointer must not be put in. Copying is off, as two owners
// would release the same reference twice.
struct TrWA {
  WA *p = nullptr;
  TrWA() = default;
  explicit TrWA(WA *w) : p(w) {}
  TrWA(const TrWA &) = delete;
  TrWA &operator=(const TrWA &) = delete;
  ~TrWA() { Reset(nullptr); }
  void Reset(WA *w) {
    if (p) p->Release();
    p = w;
  }
};

// The same ownership for a fragment, ended with DeleteFragment. A fragment somebody else still
// holds must be shared or copied before it goes in.
struct TrFrg {
  FRAGMENT *p = nullptr;
  TrFrg() = default;
  explicit TrFrg(FRAGMENT *f) : p(f) {}
  TrFrg(const TrFrg &) = delete;
  TrFrg &operator=(const TrFrg &) = delete;
  ~TrFrg() { Reset(nullptr); }
  void Reset(FRAGMENT *f) {
    if (p) DeleteFragment(p);
    p = f;
  }
};

// Moves a fragment's bounding corner by the image origin for a run and back afterwards.
struct TrShift {
  FRAGMENT *f = nullptr;
  POINT old = {};
  bool moved = false;
  // Does not own the fragment, so a TrShift must be declared after the TrFrg that holds it:
  // destructors run in reverse order and the corner is put back while the fragment still exists. A
  // corner at (10, 20) with the origin (100, 50) moves to (110, 70). A null fragment, or one
  // without a bounding rectangle, leaves `moved` false and Restore then does nothing.
  void Apply(FRAGMENT *frag, POINT org) {
    f = frag;
    LVRECT b;
    if (f && GetFragmentBoundRect(f, &b)) {
      old = {b.x, b.y};
      POINT p = {b.x + org.x, b.y + org.y};
      SetFragmentOriginPoint(f, &p);
      moved = true;
    }
  }
  void Restore() {
    if (moved) SetFragmentOriginPoint(f, &old);
    moved = false;
  }
  ~TrShift() { Restore(); }
};

// Tools differ in the numbered parameters they have, so the optional ones are tested with this
// before they are set.
bool TrListed(LVTOOLINSTANCE *t, int id) { return LVGetParamDimension(TrSite(), t, id) > 0; }
int TrSetInt(LVTOOLINSTANCE *t, int id, int v) { return LVSetParameter(TrSite(), t, id, 0, &v); }
// By-reference parameters take the address of the pointer, not the pointer itself. Like TrSetInt,
// the result is 0 on success and otherwise an error code that callers pass on.
int TrSetWA(LVTOOLINSTANCE *t, int id, WA *w) { return LVSetParameterByRef(TrSite(), t, id, 0, &w); }
int TrSetFrg(LVTOOLINSTANCE *t, int id, FRAGMENT *f) { return LVSetParameterByRef(TrSite(), t, id, 0, &f); }
// Null stands for both an empty parameter and a failed read; errors are frozen meanwhile, so
// looking at a parameter records none. The caller owns the reference it gets and has to release
// it, which is why results go into a TrWA.
WA *TrGetWA(LVTOOLINSTANCE *t, int id) {
  WA *w = nullptr;
  LVFreezeError(TrSite());
  LVGetParameterByRef(TrSite(), t, id, 0, &w);
  LVUnfreezeError(TrSite());
  return w;
}
FRAGMENT *TrGetFrg(LVTOOLINSTANCE *t, int id) {
  FRAGMENT *f = nullptr;
  LVFreezeError(TrSite());
  LVGetParameterByRef(TrSite(), t, id, 0, &f);
  LVUnfreezeError(TrSite());
  return f;
}

// Capability flags are kept per image type: types 1, 2, 4 and 8 map to indexes 0 to 3, and other
// types, as well as a null work area, to 4.
int CapsIndex(const WA *in) {
  switch (in ? in->GetType() : 0) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 4;
  }
}

DWORD ToolCaps(LVTOOLINSTANCE *t, const WA *in) { return LVGetCapsFlags(TrSite(), t, CapsIndex(in)); }

int GetToolRunMethod(LVTOOLINSTANCE *t, const WA *in) {
  int first = int(LVGetCapsFlags(TrSite(), t, 0) & 7);
  // A method of 3 to 5 in the first flags word holds whatever the image type is. Flags of 0x0C
  // there give 0x0C & 7 = 4, returned at once; with 0x08 the result is 0 and the word for the
  // image's own type decides.
  if (first >= 3 && first <= 5) return first;
  return int(ToolCaps(t, in) & 7);
}

bool ToolMakesOwnOutput(LVTOOLINSTANCE *t, const WA *in) { return (ToolCaps(t, in) & 0x38) != 0; }

// The active layer's flags (bit 0x100000 implies bit 0); 0 without a window, image or layer.
DWORD GetActiveLayerFlags(HWND wnd) {
  LVSITE *s = TrSite();
  void *obj = wnd ? LVGetImageObj(s, wnd) : nullptr;
  if (!obj) return 0;
  DWORD flags = 0;
  int layer = LVGetActiveLayer(s, obj);
  // The flags are set back to 0 when the call fails, so a value it may have left behind is not
  // used.
  if (layer < 0 || !LVGetLayerPSDFlags(s, obj, layer, &flags)) flags = 0;
  LVReleaseObj(s, obj);
  if (flags & 0x100000) flags |= 1;
  return flags;
}

// Growing needs a layer image of type 8 or 16, a layer mask, and flags with neither bit 0 nor
// 0x100000 set. The flags are read directly here, so both bits have to be tested.
bool CanGrowActiveLayer(void *obj, int layer) {
  LVSITE *s = TrSite();
  if (!obj || layer == -1) return false;
  TrWA image(LVGetLayerImageWA(s, obj, layer));
  if (!image.p || (image.p->GetType() != 8 && image.p->GetType() != 16)) return false;
  DWORD flags = 0;
  LVGetLayerPSDFlags(s, obj, layer, &flags);
  if (flags & (1 | 0x100000)) return false;
  TrWA mask(LVGetLayerMaskWA(s, obj, layer));
  return mask.p != nullptr;
}

// The tool's menu name with each "&" dropped and the character after it kept.
std::string GetPlainToolMenuName(LVTOOLINSTANCE *t) {
  char buf[128] = {};
  // The low word of the tool's ID travels as a pointer value in place of a string, as
  // MAKEINTRESOURCE does it.
  const void *key = reinterpret_cast<const void *>(uintptr_t(WORD(LVGetToolID(TrSite(), t))));
  LVGetRegToolMenuName(TrSite(), key, 1, buf, int(sizeof buf));
  std::string out;
  for (const char *p = buf; *p; ++p) {
    if (*p == '&') {
      // Steps to the character after the "&" and stops if the name ends there, so the loop does
      // not run past the terminator. "Sa&ve" gives "Save" and "A && B" gives "A & B".
      if (!*++p) break;
    }
    out += *p;
  }
  return out;
}

// The statement's arguments read against the format into the tool's parameters 0, 1, ...
int SetToolArguments(const char *args, const char *format, LVTOOLINSTANCE *t) {
  // The format drives the reading: each "%" and letter takes one typed value from the arguments
  // and sets the next parameter, so "%d,%s" sets parameter 0 to a number and parameter 1 to a
  // text. An empty format sets nothing and succeeds. A bad format gives LVE_INTERNAL, bad
  // arguments LVE_BADARG; parameters set before the error keep their new values.
  LVSITE *s = TrSite();
  Lex::StringIStream in(args ? args : "");
  Lex::TokenReader reader(in);
  const char *f = format ? format : "";
  auto skip = [&f] {
    while (*f == ' ' || *f == '\t') ++f;
  };
  int i = 0;
  try {
    skip();
    while (*f) {
      if (*f++ != '%') return TrError(LVE_INTERNAL);
      skip();
      int r;
      switch (*f++) {
        case 'c': {
          int v = int(ReadColor(reader));
          r = LVSetParameter(s, t, i, 0, &v);
          break;
        }
        case 'd': {
          int v = ReadInt(reader);
          r = LVSetParameter(s, t, i, 0, &v);
          break;
        }
        case 'p': {
          LangPoint p = ReadPoint(reader);
          POINT v = {p.x, p.y};
          r = LVSetParameter(s, t, i, 0, &v);
          break;
        }
        case 'r': {
          LangRect q = ReadRect(reader);
          LVRECT v = {q.v[0], q.v[1], q.v[2], q.v[3]};
          r = LVSetParameter(s, t, i, 0, &v);
          break;
        }
        case 's': {
          std::string text = ReadString(reader);
          const char *v = text.c_str();
          r = LVSetParameter(s, t, i, 0, &v);
          break;
        }
        default: return TrError(LVE_INTERNAL);
      }
      if (r) return r;
      skip();
      // The comma between two format items is optional, and so are the blanks around it.
      if (*f == ',') ++f;
      skip();
      ++i;
    }
  } catch (const LangCommand::LexExcept &) {
    return TrError(LVE_BADARG);
  }
  return 0;
}

int SetToolInputParameters(LVTOOLINSTANCE *t, FRAGMENT *sel, int edgeDegree, int edgeType, HWND wnd, WA *in,
                           WA *layerMask, bool keepMask) {
  LVSITE *s = TrSite();
  const bool own = ToolMakesOwnOutput(t, in);
  // The order of these two tests matters: a tool with its own output or with caps bit 0x80000 gets
  // the layer mask even if the caller did not ask for it, but the layer flag 0x100000 comes last
  // and withholds the mask in each case.
  if (own || (ToolCaps(t, in) & 0x80000)) keepMask = true;
  if (GetActiveLayerFlags(wnd) & 0x100000) keepMask = false;
  int r;
  // Output mode 2 goes with an output image of the tool's own size, 1 with the other tools.
  if ((r = TrSetInt(t, LVSP_OUTMODE, own ? 2 : 1))) return r;
  if ((r = TrSetWA(t, LVSP_INWA, in))) return r;
  if ((r = TrSetFrg(t, LVSP_INFRG, sel))) return r;
  if ((r = TrSetInt(t, LVSP_NOPROGRESS, 0))) return r;
  if ((r = TrSetInt(t, LVSP_SMOOTHEDGE, edgeDegree))) return r;
  if ((r = TrSetInt(t, LVSP_OUTFLAGS, edgeType))) return r;
  if ((r = TrSetWA(t, LVSP_INMASKWA, keepMask ? layerMask : nullptr))) return r;
  if (wnd) {
    void *obj = LVGetImageObj(s, wnd);
    if (!obj) return TrError(LVE_SILENT);
    r = LVSetParameter(s, t, LVSP_IMAGEOBJ, 0, &obj);
    LVReleaseObj(s, obj);
    if (r) return r;
  }
  return 0;
}

int ExecuteToolAndRedraw(LVTOOLINSTANCE *t, HWND wnd, int recordUndo) {
  LVSITE *s = TrSite();
  if (int r = LVToolExecute(s, t, recordUndo, 2, nullptr, nullptr)) return r;
  if (wnd) {
    // The tool has done its work by now, so trouble in finding the area to redraw is neither
    // recorded nor returned.
    LVFreezeError(s);
    LVRECT out = {};
    if (LVGetOutRectE(s, t, &out) == 0) {
      POINT org = LVGetImageOrg(s, wnd);
      // The output rectangle includes the image origin, which is taken off before the conversion
      // to client coordinates: a left edge of 130 with an origin of 100 becomes 30.
      OffsetLVRect(&out, -org.x, -org.y);
      RECT rc;
      LVRectToRect(&rc, &out);
      LVWAToClientRect(s, wnd, &rc, 64);
      LVInvalidateImageRect(s, wnd, &rc, 0);
    }
    LVUnfreezeError(s);
  }
  return 0;
}

// Records a step named after the tool and grows the active layer to the union of its
// rectangle and `to`. 0 when done or nothing to do; a layer that cannot grow has the
// recorded step undone and gives 3 (no image object) or the resize's error.
int GrowActiveLayer(LVTOOLINSTANCE *t, HWND wnd, const RECT &to, bool *backup) {
  // `backup` tells the caller that an undo step is already recorded. The caller must then run its
  // tool without recording another, and undo this step if a later stage fails.
  LVSITE *s = TrSite();
  *backup = false;
  void *obj = LVGetImageObj(s, wnd);
  if (!obj) return TrError(LVE_SILENT);
  const int layer = LVGetActiveLayer(s, obj);
  RECT lr = {}, u;
  LVGetLayerRect(s, obj, layer, &lr);
  UnionRect(&u, &lr, &to);
  int r = 0;
  // A target inside the layer leaves the union equal to the layer's rectangle: 20 to 50 within 0
  // to 100 is still 0 to 100. Then nothing is resized and no step is recorded.
  if (!EqualRect(&u, &lr)) {
    *backup = LVUpdateBackup(s, wnd, GetPlainToolMenuName(t).c_str()) != 0;
    // The step has to be recorded before the resize, so that undoing it brings back the old size.
    // On failure the error code is fetched before LVUndo, so that nothing the undo does can
    // replace it.
    if (!LVResizeLayerTo(s, obj, layer, u.left, u.top, u.right, u.bottom)) {
      r = TrHostFailure();
      if (*backup) LVUndo(s, wnd);
      *backup = false;
    }
  }
  LVReleaseObj(s, obj);
  return r;
}

int RunWholeAreaTool(LVTOOLINSTANCE *t, HWND wnd, WA *in, const char *args, const char *format) {
  LVSITE *s = TrSite();
  int r;
  if ((r = TrSetWA(t, LVSP_INWA, in))) return r;
  if ((r = TrSetInt(t, LVSP_NOPROGRESS, 0))) return r;
  // The output is emptied before the run, so that a work area found there afterwards comes from
  // this run and not from an earlier one.
  if ((r = TrSetWA(t, LVSP_OUTWA, nullptr))) return r;
  if ((r = SetToolArguments(args, format, t))) return r;
  if ((r = LVToolExecute(s, t, 0, 2, nullptr, nullptr))) {
    // Clean-up runs with errors frozen, so that the error the tool recorded is the one that
    // remains.
    LVFreezeError(s);
    TrSetWA(t, LVSP_OUTWA, nullptr);
    LVUnfreezeError(s);
    return r;
  }
  TrWA result(TrGetWA(t, LVSP_OUTWA));
  if (!result.p) return 0;  // nothing to do
  LVFreezeError(s);
  if (wnd) {
    // The old work area is fetched while it is still at index 0. It goes to index 1 as the backup,
    // or null does when backups are switched off, and only then does the result take its place.
    TrWA old(LVGetImageWA(s, wnd, 0));
    LVSetImageWA(s, wnd, LVIsBackupCreatingAllowed(s) ? old.p : nullptr, 1);
    LVSetImageWA(s, wnd, result.p, 0);
    LVSetImageDirtyFlag(s, wnd, 1);
  }
  result.Reset(nullptr);
  TrSetWA(t, LVSP_OUTWA, nullptr);
  LVUnfreezeError(s);
  return 0;
}

int RunRowTool(LVTOOLINSTANCE *t, FRAGMENT *sel, int edgeDegree, int edgeType, HWND wnd, WA *in, WA *layerMask,
               const char *args, const char *format) {
  LVSITE *s = TrSite();
  int r;
  if ((r = SetToolInputParameters(t, sel, edgeDegree, edgeType, wnd, in, layerMask, false))) return r;
  if ((r = TrSetFrg(t, LVSP_MASKFRG, nullptr))) return r;
  if ((r = SetToolArguments(args, format, t))) return r;
  TrFrg f(TrGetFrg(t, LVSP_INFRG));
  POINT org = wnd ? LVGetImageOrg(s, wnd) : POINT{0, 0};
  // Declared after `f`, so each return below puts the corner back before the fragment is released.
  TrShift shift;
  shift.Apply(f.p, org);
  bool backup = false;
  if (wnd) {
    const DWORD caps = ToolCaps(t, in);
    if (!(caps & 0x80000)) {
      // SetToolInputParameters has given a tool of this kind a null mask, so one that lists
      // parameter 59 receives the layer mask here.
      if (TrListed(t, 59)) {
        if ((r = TrSetInt(t, 59, 1))) return r;
        if ((r = TrSetWA(t, LVSP_INMASKWA, layerMask))) return r;
      }
    } else {
      // A missing layer mask sets bit 0, and with that bit set the layer is not grown below.
      DWORD flags = GetActiveLayerFlags(wnd) | (layerMask ? 0 : 1);
      if (TrListed(t, 59) && (r = TrSetInt(t, 59, int(flags)))) return r;
      if (!TrListed(t, 57)) return TrError(LVE_TOOL);
      LVRECT r57 = {};
      if ((r = LVGetParameter(s, t, 57, 0, &r57))) return r;
      RECT want;
      LVRectToRect(&want, &r57);
      // Parameter 57 holds the rectangle the tool wants to write, with the origin included; the
      // layer rectangle it is joined with has no origin in it.
      OffsetRect(&want, -org.x, -org.y);
      if (!(flags & 1)) {
        // The resize can change the image origin, so the shift is taken back first and applied
        // again with the origin read afterwards. A corner at 10 shifted by 100 returns to 10 and,
        // with a new origin of 80, goes to 90. Without this the old origin would stay in it.
        shift.Restore();
        if ((r = GrowActiveLayer(t, wnd, want, &backup))) return r;
        // The caller's `in` and `layerMask` were fetched before the resize, so the tool gets the
        // image's present work area and mask instead.
        TrWA image(LVGetImageWA(s, wnd, 0)), mask(LVGetImageWA(s, wnd, 3));
        r = TrSetWA(t, LVSP_INWA, image.p);
        if (!r) r = TrSetWA(t, LVSP_INMASKWA, mask.p);
        if (r) {
          if (backup) LVUndo(s, wnd);
          return r;
        }
        org = LVGetImageOrg(s, wnd);
        shift.Apply(f.p, org);
      }
    }
  }
  // One script statement makes one undo step: if growing has recorded it, the tool records none,
  // and a failed run takes the growth back as well.
  r = ExecuteToolAndRedraw(t, wnd, backup ? 0 : 1);
  if (r && backup) LVUndo(s, wnd);
  return r;
}

int InsertToolOutput(HWND wnd, WA *in, WA *layerMask, FRAGMENT *place, WA *result, WA *maskWA, WA *alpha, int whole,
                     DWORD flags, int recordUndo) {
  LVSITE *s = TrSite();
  // Checked before creation, so that a missing insertion tool is reported by name.
  if (!LVGetRegToolIDNumber(s, "#Insert_Tool")) {
    LVSetErrorString(s, 0, "Insert fragment");
    return TrError(LVE_CREATETOOL_S);
  }
  LVTOOLINSTANCE *ins = LVCreateTool(s, "#Insert_Tool");
  if (!ins) return TrError(LVE_SILENT);
  // With a window the work area and mask are fetched again, because the caller may have grown the
  // layer since it got its own. Without one the caller's are used.
  TrWA in2(wnd ? LVGetImageWA(s, wnd, 0) : nullptr), mask2(wnd && layerMask ? LVGetImageWA(s, wnd, 3) : nullptr);
  // From here on each step runs only while `r` is 0 and none returns, so the tool reaches
  // LVDeleteTool on success and on failure.
  int r = SetToolInputParameters(ins, place, 0, 0, wnd, wnd ? in2.p : in, wnd ? mask2.p : layerMask, true);
  if (!r && TrListed(ins, 59)) r = TrSetInt(ins, 59, int(flags));
  if (!r) r = TrSetInt(ins, LVSP_SMOOTHEDGE, 0);
  if (!r) r = TrSetInt(ins, LVSP_OUTFLAGS, 0);
  if (!r) r = TrSetWA(ins, 0, result);
  if (!r) r = TrSetWA(ins, 1, maskWA);
  if (!r) r = TrSetInt(ins, LVSP_OUTOPTION, whole);
  if (!r && alpha) r = TrSetWA(ins, 51, alpha);
  if (!r) {
    // The inner block puts the fragment's corner back and releases it before the tool is deleted.
    TrFrg f(TrGetFrg(ins, LVSP_INFRG));
    TrShift shift;
    shift.Apply(f.p, wnd ? LVGetImageOrg(s, wnd) : POINT{0, 0});
    r = ExecuteToolAndRedraw(ins, wnd, recordUndo);
  }
  LVFreezeError(s);
  LVDeleteTool(s, ins);
  LVUnfreezeError(s);
  return r;
}

int RunOwnOutputTool(LVTOOLINSTANCE *t, FRAGMENT *sel, int edgeDegree, int edgeType, HWND wnd, WA *in,
                     WA *layerMask, const char *args, const char *format) {
  LVSITE *s = TrSite();
  int r;
  if ((r = SetToolInputParameters(t, sel, edgeDegree, edgeType, wnd, in, layerMask, false))) return r;
  DWORD flags = GetActiveLayerFlags(wnd) | (layerMask ? 0 : 1);
  // No separate alpha plane is made when the layer has no mask or its flags hold 0x100000. This
  // choice also decides below whether the layer may grow.
  const bool noAlpha = (flags & 0x100000) || !layerMask;
  // The tool sees the flags without bit 0, while the insertion tool later gets them with it.
  if (TrListed(t, 59) && (r = TrSetInt(t, 59, int(flags & ~1u)))) return r;
  POINT zero = {0, 0};
  if ((r = LVSetParameter(s, t, LVSP_OUTFRGORIGIN, 0, &zero))) return r;
  if ((r = SetToolArguments(args, format, t))) return r;

  const POINT org = wnd ? LVGetImageOrg(s, wnd) : POINT{0, 0};
  bool wasEmpty = false;
  {
    TrFrg current(TrGetFrg(t, LVSP_INFRG));
    if (current.p) {
      wasEmpty = GetFragmentType(current.p) == FRGT_EMPTY;
      // The shift is made on a copy, since it is meant to last through the run and the caller's
      // fragment must stay where it is.
      TrFrg moved(CreateFragmentIndirect(current.p));
      if (!moved.p) return TrError(LVE_MEMORY);
      TrShift shift;
      shift.Apply(moved.p, org);
      shift.moved = false;  // the copy stays moved
      if ((r = TrSetFrg(t, LVSP_INFRG, moved.p))) return r;
    }
  }

  // The result's size: the output fragment's bounding rectangle, grown by its corner.
  FRAGMENT *outRaw = nullptr;
  if ((r = LVGetOutFrg(s, t, &outRaw))) return r;
  TrFrg out(outRaw);
  LVRECT o = {};
  if (!out.p || !GetFragmentBoundRect(out.p, &o)) return TrError(LVE_MEMORY);
  // A corner right of or below zero adds to the size, a negative one does not: width 200 at x = 30
  // gives 230, at x = -30 it stays 200. The sum is made in 64 bits so that it cannot overflow
  // before the range check.
  const int64_t w64 = int64_t(o.width) + std::max(o.x, 0), h64 = int64_t(o.height) + std::max(o.y, 0);
  if (w64 <= 0 || h64 <= 0 || w64 > 0x7FFFFFFF || h64 > 0x7FFFFFFF) return TrError(LVE_MEMORY);
  const int w = int(w64), h = int(h64);

  TrWA result(NewWA(in->GetType(), w, h, nullptr));
  if (!result.p) return TrError(LVE_MEMORY);
  {
    // An input that has palette entries passes them on, so that the indexes in the result mean the
    // same colours.
    PALETTEENTRY pal[256] = {};
    if (in->GetPaletteEntries(0, 256, pal)) result.p->SetPaletteEntries(0, 256, pal);
  }
  LVRECT mr = {0, 0, w, h};
  TrFrg mask(CreateEmptyMask(&mr));
  if (!mask.p) return TrError(LVE_MEMORY);
  TrWA alpha;
  if (!noAlpha) {
    alpha.Reset(NewWA(8, w, h, nullptr));
    if (!alpha.p) return TrError(LVE_MEMORY);
  }
  if ((r = TrSetWA(t, LVSP_OUTWA, result.p))) return r;
  if ((r = TrSetFrg(t, LVSP_MASKFRG, mask.p))) return r;
  if ((r = TrSetWA(t, LVSP_OUTMASKWA, alpha.p))) return r;
  if (TrListed(t, LVSP_OUTOPTION) && (r = TrSetInt(t, LVSP_OUTOPTION, 1))) return r;

  r = LVToolExecute(s, t, 1, 2, nullptr, nullptr);
  if (r) {
    LVFreezeError(s);
    TrSetWA(t, LVSP_OUTWA, nullptr);
    LVUnfreezeError(s);
    return r;
  }

  // What the tool left.
  if (WA *o1 = TrGetWA(t, LVSP_OUTWA)) result.Reset(o1);
  // As with the result above, a work area the tool has left in the parameter replaces the one made
  // here, and null keeps it. With noAlpha `alpha` stays null and the insertion gets no alpha
  // plane.
  if (!noAlpha)
    if (WA *o25 = TrGetWA(t, LVSP_OUTMASKWA)) alpha.Reset(o25);
  if (FRAGMENT *m = TrGetFrg(t, LVSP_MASKFRG)) mask.Reset(m);
  TrFrg toolSel(TrGetFrg(t, LVSP_INFRG));
  // The tool's parameters are emptied only after the references to their contents have been taken
  // over here.
  LVFreezeError(s);
  TrSetWA(t, LVSP_OUTWA, nullptr);
  TrSetWA(t, LVSP_OUTMASKWA, nullptr);
  TrSetFrg(t, LVSP_MASKFRG, nullptr);
  LVUnfreezeError(s);
  if (!toolSel.p) return 0;  // nothing inserted

  LVRECT place = {};
  // An inverted fragment is placed by the result's own size instead of by its bounding rectangle.
  if (IsFrgInverted(toolSel.p)) {
    place.x = in->GetW() == result.p->GetW() ? 0 : org.x;
    place.y = in->GetH() == result.p->GetH() ? 0 : org.y;
    place.width = result.p->GetW();
    place.height = result.p->GetH();
  } else {
    GetFragmentBoundRect(toolSel.p, &place);
  }
  LVRECT at = {0, 0, w, h};
  // Without two points in parameter -23 the result is centred on the selection: place.x 100, width
  // 50, w 80 and origin 10 give 100 + 25 - 40 - 10 = 75. With them, the second point, counted from
  // the result's corner, lands on the first: 120 - 20 - 10 = 90.
  if (LVGetParamDimension(s, t, -23) < 2) {
    at.x = place.x + place.width / 2 - w / 2 - org.x;
    at.y = place.y + place.height / 2 - h / 2 - org.y;
  } else {
    POINT p0 = {}, p1 = {};
    LVGetParameter(s, t, -23, 0, &p0);
    LVGetParameter(s, t, -23, 1, &p1);
    at.x = p0.x - p1.x - org.x;
    at.y = p0.y - p1.y - org.y;
  }
  // The rectangle has no origin in it. InsertToolOutput adds the one it reads itself, which is the
  // right one even after the layer has grown.
  TrFrg rectFrg(CreateRectFrg(&at, 0));
  if (!rectFrg.p) return TrError(LVE_MEMORY);
  // An empty fragment stands for the whole image, so the mask is filled with 255 throughout, over
  // whatever the tool left in it, and the insertion is told with `whole` as well.
  if (wasEmpty) {
    TrWA m(GetMaskWA(mask.p));
    if (m.p) {
      ZkWA2000::Ptr<WA::Access> a = m.p->GetAccess();
      for (int y = 0; y < m.p->GetH(); ++y)
        if (BYTE *row = a->GetWriteRow(y)) memset(row, 255, size_t(m.p->GetW()));
    }
  }

  bool backup = false;
  if (wnd && !noAlpha) {
    void *obj = LVGetImageObj(s, wnd);
    if (!obj) return TrError(LVE_SILENT);
    const int layer = LVGetActiveLayer(s, obj);
    const bool grow = CanGrowActiveLayer(obj, layer);
    LVReleaseObj(s, obj);
    // A layer that cannot grow is no error: the result is then inserted into the layer at its
    // present size.
    if (grow) {
      RECT want;
      LVRectToRect(&want, &at);
      if ((r = GrowActiveLayer(t, wnd, want, &backup))) return r;
    }
  }
  TrWA maskWA(GetMaskWA(mask.p));
  r = InsertToolOutput(wnd, in, layerMask, rectFrg.p, result.p, maskWA.p, alpha.p, wasEmpty ? 1 : 0, flags,
                       backup ? 0 : 1);
  if (r && backup) LVUndo(s, wnd);
  return r;
}

int RunToolCommand(ToolCommand *command, const char *args, RunContext *context) {
  LVSITE *s = TrSite();
  HWND wnd = LVGetActiveImageWnd(s);
  if (!wnd) return 0;
  const LangProgramHooks &hooks = GetLangProgramHooks();
  // A negative activeLayer leaves the image's active layer alone. The switch comes before
  // LVGetImageWA, so the work area is fetched with the chosen layer active.
  if (context->activeLayer >= 0 && hooks.setActiveLayer) hooks.setActiveLayer(wnd, context->activeLayer);
  TrWA wa(LVGetImageWA(s, wnd, 0));
  if (!wa.p) return 0;
  return ExecuteToolOnImage(command->GetToolName(), wa.p, args, command->GetFormat(), &context->selection,
                            context->edgeDegree, context->edgeType);
}

}  // namespace

void InstallToolRunner() { SetToolCommandRunner(RunToolCommand); }

// Returns 1 for success and 0 for failure, as script commands do, whereas the helpers above return
// 0 for success. The selection is only read and stays the caller's. A work area shown in no window
// is accepted; it then has no layer mask and nothing is redrawn.
int ExecuteToolOnImage(const char *toolName, WA *wa, const char *args, const char *format, FRAGMENT **selection,
                       int edgeDegree, int edgeType) {
  LVSITE *s = TrSite();
  if (!wa || !toolName) return 0;
  HWND wnd = LVSearchWAImageWnd(s, wa, nullptr, 0);
  // Nothing returns between this creation and LVDeleteTool at the end, so new branches should set
  // `r` instead of returning.
  LVTOOLINSTANCE *t = LVCreateTool(s, toolName);
  if (!t) return 0;
  TrWA layerMask(wnd ? LVGetImageWA(s, wnd, 3) : nullptr);
  int r;
  const int method = GetToolRunMethod(t, wa);
  if (method == 1) {
    r = RunWholeAreaTool(t, wnd, wa, args, format);
  } else if (method == 0) {
    // A combined fragment of one item is handed over as that item.
    TrFrg sel;
    FRAGMENT *given = selection ? *selection : nullptr;
    if (given) {
      FRGITEM item = {};
      if (GetFragmentType(given) == FRGT_COMBINED && GetComplexFrgItemNum(given) == 1 &&
          GetComplexFrgItem(given, 0, &item) && item.item) {
        sel.Reset(CreateFragmentIndirect(item.item));
        // The inversion of the combined fragment is carried over to its item by flipping it, so an
        // inverted item in an inverted fragment comes out not inverted.
        if (sel.p && IsFrgInverted(given)) SetFrgInversion(sel.p, !IsFrgInverted(sel.p));
      } else {
        // `sel` will call DeleteFragment on this fragment, so it takes a share of its own and the
        // run's selection survives.
        ShareFragment(given);
        sel.Reset(given);
      }
    }
    // Without a selection the tool works on the whole image: the host's row road needs a
    // fragment, so it gets the empty inverted one that stands for the whole image.
    if (!given) sel.Reset(CreateEmptyFrg(1));
    // The smooth edge goes to the tool as the host's own road gives it: the copy carries the
    // edge value x 10 and the tool's edge parameter the degree, so both roads give the same
    // pixels. The whole image has no edge; the run's own selection keeps its edge value.
    const bool smooth = sel.p && edgeDegree != 0 && GetFragmentType(sel.p) != FRGT_EMPTY;
    // A copy is needed only when `sel` is still the run's own fragment, since a single item has
    // been copied already. If copying fails `sel.p` is null and the memory error below is given. A
    // degree of 3 is set on the copy as 30.
    if (smooth && sel.p == given) sel.Reset(CreateFragmentIndirect(given));
    if (smooth && sel.p) SetSmoothEdge(sel.p, edgeDegree * 10, edgeType, nullptr);
    if (!smooth) edgeDegree = edgeType = 0;
    if (!sel.p) {
      r = TrError(LVE_MEMORY);
    } else if (ToolMakesOwnOutput(t, wa)) {
      r = RunOwnOutputTool(t, sel.p, edgeDegree, edgeType, wnd, wa, layerMask.p, args, format);
    } else {
      r = RunRowTool(t, sel.p, edgeDegree, edgeType, wnd, wa, layerMask.p, args, format);
    }
  } else {
    // Methods other than 0 and 1 are not run from a script.
    r = TrError(114);
  }
  layerMask.Reset(nullptr);
  // Deleting the tool must not replace the error recorded by the run.
  LVFreezeError(s);
  LVDeleteTool(s, t);
  LVUnfreezeError(s);
  return r == 0 ? 1 : 0;
}
