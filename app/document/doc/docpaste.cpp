// Paste from the clipboard: the paste list and its availability, pictures as new layers,
// this program's layers ("Embed Source", only with the marker), the selection payload as the
// selection, and pastes as new images; the clipboard rendering of a copy. Every failure is a
// host error recorded with the source "paste"; the command handlers show it.
#include <layerfiles.h>
#include <olestreamfile.h>
#include <pixelhelp.h>

#include <cstring>
#include <vector>

#include "docclip.h"
#include "doccmdhost.h"
#include "selstore.h"

using ZkWA2000::WA;

namespace {

// Windows returns the same id each time a name is registered, so the formats are looked up by name
// on every use and not stored.
UINT PasteFmt(const char *name) { return RegisterClipboardFormatA(name); }

// Hands the code back so that a failing function can record and return it in one statement.
int PasteError(int code, int line) {
  DocHost()->RecordError(code, "paste", line, nullptr);
  return code;
}

// The texts of the paste list, by string id.
const char *PasteText(UINT id) {
  // The literals live as long as the program, so the list entries can keep plain pointers to them.
  // An id without a case is looked up with DocText.
  switch (id) {
    case 92: return "Lumivex 5.0 PRO Document (Fragment)";
    case 93: return "Lumivex 5.0 PRO Mask";
    case 94: return "DIB Bitmap";
    case 95: return "Metafile Picture";
    case 96: return "Bitmap";
    case 98: return "new document";
    case 99: return "selected mask";
    case 100: return "new layer";
    case 102: return "new layer";
    case 104:
    case 105:
    case 106:
    case 108: return "new image";
    case 10127:
      return "Sorry, can't paste %s into the document %s. Please convert the document to the GREY or RGB mode.";
    case 10228: return "Paste As New Image";
    case 10229: return "Paste";
  }
  return DocText(id);
}

// Two null devices are equal and a null never equals a device. The sizes are compared first, so
// the memory compare stays within both structures.
bool PasteSameTargetDevice(const DVTARGETDEVICE *a, const DVTARGETDEVICE *b) {
  if (!a || !b) return a == b;
  return a->tdSize == b->tdSize && std::memcmp(a, b, a->tdSize) == 0;
}

// A medium released on every path.
struct PasteMedium {
  STGMEDIUM m{};
  // Set by PasteGet on success only, so a medium that was never filled is not released.
  bool held = false;
  ~PasteMedium() {
    if (held) ReleaseStgMedium(&m);
  }
};

// Asks for one format in one kind of medium. On success the medium belongs to out and is released
// when that goes out of scope, so handles taken from it must not be used afterwards.
bool PasteGet(LPDATAOBJECT data, CLIPFORMAT cf, DWORD tymed, PasteMedium *out) {
  FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
  if (!data || FAILED(data->GetData(&fe, &out->m)) || !(out->m.tymed & tymed)) return false;
  out->held = true;
  return true;
}

// wasFlat has to be read before the paste. The message goes out only if the state changed and the
// document is the active one, because it is sent to the active image window.
void PasteSendFlatState(CLvex40Doc *doc, int wasFlat) {
  CLayersManager *m = doc->Layers();
  if (!m || wasFlat == m->IsFlat() || DocHost()->ActiveDocument() != doc) return;
  if (HWND w = DocHost()->ActiveImageWindow())
    DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m->IsFlat() ? 1 : 0, reinterpret_cast<LPARAM>(w));
}

// The picture of the clipboard as a work area; 0 or the error recorded.
int PasteReadPicture(LPDATAOBJECT data, CLIPFORMAT cf, WA **out) {
  *out = nullptr;
  if (cf == CF_DIB) {
    PasteMedium med;
    if (!PasteGet(data, CF_DIB, TYMED_HGLOBAL, &med)) return PasteError(16, __LINE__);
    HGLOBAL g = med.m.hGlobal;
    const void *p = g ? GlobalLock(g) : nullptr;
    if (!p) return PasteError(16, __LINE__);
    // The size of the memory block bounds both the header check and the conversion, so a header
    // that claims more data than there is gets rejected.
    const SIZE_T size = GlobalSize(g);
    int err = CheckPackedDIB(p, size);  // a header other than 40 bytes or a short block
    if (!err) {
      *out = PackedDIBToWA(p, size);
      if (!*out) err = 16;
    }
    // Unlocked on success and failure alike, and before the medium releases the memory.
    GlobalUnlock(g);
    return err ? PasteError(err, __LINE__) : 0;
  }
  PasteMedium bmp, pal;
  if (!PasteGet(data, CF_BITMAP, TYMED_GDI, &bmp)) return PasteError(16, __LINE__);
  // The palette is optional, so the result is ignored and pal.held decides. Its handle is read
  // through hBitmap, which shares its storage with the other handles of STGMEDIUM.
  PasteGet(data, CF_PALETTE, TYMED_GDI, &pal);
  *out = BitmapToWA(HBITMAP(bmp.m.hBitmap), pal.held ? HPALETTE(pal.m.hBitmap) : nullptr);
  return *out ? 0 : PasteError(16, __LINE__);
}

// Adds the clipboard picture as a layer centred in the image. Returns 0, or the error already
// recorded.
int PasteInsertPicture(CLvex40Doc *doc, LPDATAOBJECT data, CLIPFORMAT cf) {
  WA *wa = nullptr;
  // On an error there is no work area to release yet.
  if (int e = PasteReadPicture(data, cf, &wa)) return e;
  CLayer *l = nullptr;
  int ok = 0;
  try {
    POINT at = PasteCentre(doc->ImageWidth(), doc->ImageHeight(), wa->GetW(), wa->GetH());
    l = new CLayer(wa, at, FALSE, nullptr, 0);
    // The layer takes the image's pixel type before it is inserted, since the stack has a single
    // type.
    if (doc->Layers() && l->PixelType() != doc->Layers()->PixelType())
      ConvertLayerPixelType(l, doc->Layers()->PixelType(), TRUE, FALSE);
    ok = doc->InsertLayer(doc->GetActiveLayer(), l, TRUE, TRUE, TRUE);
  } catch (...) {
    ok = 0;
  }
  // The references made here are dropped whether the insertion worked or not; l is null if the
  // constructor threw.
  if (l) l->Release();
  wa->Release();
  if (!ok) return PasteError(16, __LINE__);
  doc->SetModifiedFlag(TRUE);
  return 0;
}

// The layered stream of an "Embed Source" storage as a stack without a document, or null.
CLayersManager *PasteReadStorage(LPDATAOBJECT data, int *err) {
  *err = 0;
  PasteMedium med;
  if (!PasteGet(data, LvEmbedSourceFormat(), TYMED_ISTORAGE, &med) || !med.m.pstg) {
    *err = PasteError(16, __LINE__);
    return nullptr;
  }
  IStream *s = nullptr;
  // Structured storage opens a stream inside a storage only with exclusive sharing.
  if (FAILED(med.m.pstg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) || !s) {
    *err = PasteError(16, __LINE__);
    return nullptr;
  }
  // The stack belongs to no document; the caller releases it after taking what it needs.
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  bool ok = false;
  // Set only around the read. Both handlers below fall through to the line that clears it, so an
  // exception cannot leave it on.
  DocHost()->pasteMode = TRUE;
  try {
    COleStreamFile file(s);  // takes the stream's reference
    CRWLayers rw(m, &file);
    // A stream that reads well but holds no layers counts as a failure, so callers get at least
    // one layer.
    ok = rw.ReadLayers(FALSE) && m->GetLayerCount() > 0;
  } catch (CException *e) {
    // MFC exceptions caught by pointer have to be deleted by the handler.
    e->Delete();
  } catch (...) {
  }
  DocHost()->pasteMode = FALSE;  // the file released the stream
  if (!ok) {
    m->Release();
    *err = PasteError(16, __LINE__);
    return nullptr;
  }
  return m;
}

}  // namespace

CLIPFORMAT MaskClipFormat() { return CLIPFORMAT(PasteFmt("LVex40 W32 Mask")); }
CLIPFORMAT MarkerClipFormat() { return CLIPFORMAT(PasteFmt("LVex40 W32 Pict Frg")); }

// Also right for a picture larger than the image: width 100 in an image of 40 gives x -30, so it
// hangs over equally on both sides.
POINT PasteCentre(int imageW, int imageH, int w, int h) { return POINT{(imageW - w) / 2, (imageH - h) / 2}; }

int FillPasteSpecialList(OLEUIPASTEENTRYA *list, int capacity, BOOL maskEntry, BOOL documentEntry,
                         BOOL openImageTexts) {
  // The order of the rows is the order of preference, since a plain paste takes the first
  // available entry: layers, mask, DIB, bitmap. Each row has two result texts, chosen by
  // openImageTexts.
  struct Row {
    BOOL on;
    CLIPFORMAT cf;
    DWORD tymed;
    UINT name, withImage, without;
  } rows[] = {
      {documentEntry, LvEmbedSourceFormat(), TYMED_ISTORAGE, 92, 98, 104},
      {maskEntry, MaskClipFormat(), TYMED_HGLOBAL, 93, 99, 105},
      {documentEntry, CF_DIB, TYMED_HGLOBAL, 94, 100, 106},
      {documentEntry, CF_BITMAP, TYMED_GDI, 96, 102, 108},
  };
  int n = 0;
  for (const Row &r : rows) {
    if (!r.on) continue;
    // Stops at the capacity instead of writing past the list; the callers' 8 entries hold all four
    // rows.
    if (n >= capacity) break;
    OLEUIPASTEENTRYA &e = list[n++];
    e = OLEUIPASTEENTRYA{};
    e.fmtetc = FORMATETC{r.cf, nullptr, DVASPECT_CONTENT, -1, r.tymed};
    e.lpstrFormatName = PasteText(r.name);
    e.lpstrResultText = PasteText(openImageTexts ? r.withImage : r.without);
    e.dwFlags = 0;
  }
  return n;
}

// Sets dwScratchSpace to 1 for entries the data object can deliver. Object and link formats are
// put to OLE first, then the offered formats are compared with the list, and last the document
// entry is withdrawn if the marker is absent.
void MarkAvailablePasteEntries(LPDATAOBJECT data, OLEUIPASTEENTRYA *list, int count) {
  const UINT objectFormats[4] = {PasteFmt("Embedded Object"), PasteFmt("Embed Source"), PasteFmt("FileName"),
                                 PasteFmt("FileNameW")};
  const UINT linkSource = PasteFmt("Link Source");
  for (int i = 0; i < count; ++i) {
    OLEUIPASTEENTRYA &e = list[i];
    e.dwScratchSpace = 0;
    const UINT cf = e.fmtetc.cfFormat;
    bool object = false;
    for (UINT f : objectFormats) object = object || cf == f;
    if (object && OleQueryCreateFromData(data) == S_OK) e.dwScratchSpace = 1;
    if (cf == linkSource && OleQueryLinkFromData(data) == S_OK) e.dwScratchSpace = 1;
  }
  IEnumFORMATETC *en = nullptr;
  if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, &en)) || !en) return;
  bool marker = false;
  const UINT markerCf = MarkerClipFormat();
  // At most 20 offered formats are examined. A copy made by PutDocumentFormatsOnClipboard offers
  // no more than four.
  for (int k = 0; k < 20; ++k) {
    FORMATETC fe{};
    ULONG got = 0;
    if (en->Next(1, &fe, &got) != S_OK || got != 1) break;
    // The marker is only noted: it is no entry of the list and its content is not read.
    if (fe.cfFormat == markerCf) {
      marker = true;
    } else {
      for (int i = 0; i < count; ++i) {
        OLEUIPASTEENTRYA &e = list[i];
        if (!e.dwScratchSpace && e.fmtetc.cfFormat == fe.cfFormat &&
            PasteSameTargetDevice(e.fmtetc.ptd, fe.ptd) && e.fmtetc.dwAspect == fe.dwAspect)
          e.dwScratchSpace = 1;
      }
    }
    // The enumerator allocates the target device for its caller, who has to free it for each
    // format fetched.
    if (fe.ptd) CoTaskMemFree(fe.ptd);
  }
  en->Release();
  // "Embed Source" is a common OLE format that other programs offer as well, so the name alone
  // does not show that the storage holds layers this code can read.
  if (!marker)
    for (int i = 0; i < count; ++i)
      if (list[i].fmtetc.cfFormat == LvEmbedSourceFormat()) {
        list[i].dwScratchSpace = 0;  // an embedded document only from this program
        break;
      }
}

// Index of the first entry that is available and may be pasted, or -1. Flags of 0, which
// FillPasteSpecialList sets, count as pasteable. The marks stay in the list afterwards.
int GetClipboardFormatsInfo(LPDATAOBJECT data, OLEUIPASTEENTRYA *list, int count) {
  MarkAvailablePasteEntries(data, list, count);
  for (int i = 0; i < count; ++i)
    if (list[i].dwScratchSpace && (list[i].dwFlags == 0 || (list[i].dwFlags & OLEUIPASTE_PASTE))) return i;
  return -1;
}

BOOL HasActiveImageWindow() { return DocHost()->ActiveImageWindow() != nullptr; }

BOOL CanPasteIntoDocument(CLvex40Doc *doc, CLIPFORMAT format) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  if (!m) return FALSE;
  const int t = m->PixelType();
  // Images of these pixel types take every format. For the others the user is told to convert the
  // image first.
  if (t == 8 || t == 16 || t == 32 || t == 64) return TRUE;
  UINT name = 0;
  if (format == CF_BITMAP)
    name = 96;
  else if (format == CF_METAFILEPICT)
    name = 95;
  else if (format == CF_DIB)
    name = 94;
  else if (format == LvEmbedSourceFormat())
    name = 92;
  // A format without a name here, such as the mask, does not add pixels to the image and is let
  // through.
  if (!name) return TRUE;
  char text[512];
  // snprintf cuts the text at the buffer's size, so a long title shortens the message instead of
  // overrunning it.
  snprintf(text, sizeof text, PasteText(10127), PasteText(name), static_cast<const char *>(doc->GetTitle()));
  DocHost()->ShowMessageBox(text, DocText(369), MB_OK | MB_ICONERROR | MB_TASKMODAL);
  return FALSE;
}

int PasteDataIntoDocument(CLvex40Doc *doc, LPDATAOBJECT data, CLIPFORMAT format) {
  // A refusal returns 0 and not an error, because the message has been shown already and the
  // command handler would show a second one.
  if (!CanPasteIntoDocument(doc, format)) return 0;
  DocHost()->WaitCursor(TRUE);
  int r = 0;
  if (format == CF_DIB)
    r = PasteDIBAsLayer(doc, data);
  else if (format == CF_BITMAP)
    r = PasteBitmapAsLayer(doc, data);
  else if (format == LvEmbedSourceFormat())
    r = PasteStorageAsLayers(doc, data);
  else if (format == MaskClipFormat())
    r = PasteMaskAsSelection(doc, data, 1);
  DocHost()->WaitCursor(FALSE);
  return r;
}

int PasteDIBAsLayer(CLvex40Doc *doc, LPDATAOBJECT data) { return PasteInsertPicture(doc, data, CF_DIB); }
int PasteBitmapAsLayer(CLvex40Doc *doc, LPDATAOBJECT data) { return PasteInsertPicture(doc, data, CF_BITMAP); }

int PasteStorageAsLayers(CLvex40Doc *doc, LPDATAOBJECT data) {
  int err = 0;
  CLayersManager *m = PasteReadStorage(data, &err);
  if (!m) return err;
  CLayersManager *target = doc->Layers();
  // With nowhere to paste, the stack is dropped quietly; that is not an error.
  if (!DocHost()->ActiveImageWindow() || !target) {
    m->Release();
    return 0;
  }
  // Taken before the first layer goes in, so one undo step covers the whole paste.
  doc->CreateBackup(PasteText(10229));
  // pasted link groups take ids no group of the image uses
  RaisePastedLinkGroups(target, m);
  // One offset, computed from the size of the whole pasted stack, moves all its layers, so they
  // keep their positions relative to each other.
  const POINT off = PasteCentre(doc->ImageWidth(), doc->ImageHeight(), m->Width(), m->Height());
  CLayer *last = nullptr;
  doc->LockLayers();
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    CLayer *l = m->GetLayerAt(i);
    if (!l) continue;
    l->Offset(off.x, off.y);
    // A layer the image cannot take is skipped and the rest are still pasted.
    if (!target->CanAddLayer(l)) continue;
    // a name no layer of the image has yet, as a paste from a file gives one (a layered file
    // of two layers alike reopens with one of them renamed)
    LAYEROPTIONS o = l->GetOptions();
    // Names are made one at a time, after the earlier layers went in, so two pasted layers of the
    // same name also end up different.
    o.name = doc->MakeUniqueLayerName(o.name, FALSE, nullptr);
    l->SetOptions(&o);
    // AddLayer returns 0 on success. The last layer that went in becomes the active one; if none
    // did, the active layer stays.
    if (target->AddLayer(l) == 0) last = l;
  }
  doc->UnlockLayers();
  if (last) doc->SetActiveLayer(last, FALSE, FALSE);
  m->Release();
  DocHost()->UpdateLayerPalette(doc);
  DocHost()->UpdateNavigator();
  doc->InvalidateImageRect(nullptr, TRUE, FALSE);
  doc->SetModifiedFlag(TRUE);
  return 0;
}

int PasteMaskAsSelection(CLvex40Doc *doc, LPDATAOBJECT data, int selectionMode) {
  PasteMedium med;
  if (!PasteGet(data, MaskClipFormat(), TYMED_HGLOBAL, &med)) return PasteError(36, 1927);
  int w = 0, h = 0, line = 0;
  FRAGMENT *f = ReadMaskPayloadBlock(med.m.hGlobal, &w, &h, &line);
  // The reader may report the line at which it gave up; otherwise a fixed number is recorded.
  if (!f) return PasteError(36, line ? line : 1964);
  // the active image's view takes it (a document just loaded from the clipboard may not be
  // shown yet)
  if (DocHost()->ActiveDocument()) doc = DocHost()->ActiveDocument();
  if (!doc || !DocHost()->ActiveImageWindow()) {
    DeleteFragment(f);
    return 0;
  }
  // The selection is centred in the image and its place in the payload is not kept. An empty one
  // has no bounds to centre.
  if (GetFragmentType(f) != FRGT_EMPTY) {
    LVRECT b{};
    GetFragmentBoundRect(f, &b);
    POINT at = PasteCentre(doc->ImageWidth(), doc->ImageHeight(), b.width, b.height);
    SetFragmentOriginPoint(f, &at);
  }
  doc->SetSelection(f, selectionMode);
  DocHost()->UpdateGlobalSelection();
  // SetSelection has been given the fragment, and this drops the reference that reading the
  // payload made.
  DeleteFragment(f);
  return 0;
}

int PasteSelectionFromClipboard(CLvex40Doc *doc, int selectionMode) {
  LPDATAOBJECT data = nullptr;
  // A clipboard that cannot be opened gives 0, so the command does nothing and shows no error.
  if (FAILED(OleGetClipboard(&data)) || !data) return 0;
  int r = PasteMaskAsSelection(doc, data, selectionMode);
  data->Release();
  return r;
}

int PasteFromClipboard(CLvex40Doc *doc) {
  if (!doc || !DocHost()->ActiveImageWindow()) return 0;
  LPDATAOBJECT data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || !data) return 0;
  OLEUIPASTEENTRYA list[8];
  // A plain paste leaves the mask out: a copied selection is pasted only by its own command or
  // through Paste Special.
  const int n = FillPasteSpecialList(list, 8, FALSE, TRUE, FALSE);
  const int i = GetClipboardFormatsInfo(data, list, n);
  int r;
  if (i < 0) {
    r = PasteError(16, 1112);
  } else {
    // Read before the paste for PasteSendFlatState; a document without layers counts as flat.
    const int wasFlat = doc->Layers() ? doc->Layers()->IsFlat() : 1;
    r = PasteDataIntoDocument(doc, data, list[i].fmtetc.cfFormat);
    if (list[i].fmtetc.cfFormat == LvEmbedSourceFormat()) PasteSendFlatState(doc, wasFlat);
  }
  data->Release();
  return r;
}

namespace {

UINT CALLBACK PasteSpecialHelpHook(HWND, UINT msg, WPARAM wp, LPARAM) {
  // Control 99 opens the help topic. Returning 1 tells the dialog that the message is dealt with,
  // 0 leaves it to the dialog.
  if (msg == WM_COMMAND && LOWORD(wp) == 99) {
    if (!WinHelpA(nullptr, "LVEX50.HLP", HELP_CONTEXT, 135108)) LvHelpNotStarted();
    return 1;
  }
  return 0;
}
UINT CALLBACK PasteAsNewImageHelpHook(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wp) == 99) {
    if (!WinHelpA(nullptr, "LVEX50.HLP", HELP_CONTEXT, 135109)) LvHelpNotStarted();
    return 1;
  }
  return 0;
}

// The dialog over the list: the chosen format, or 0 on cancel.
CLIPFORMAT PasteRunDialog(LPDATAOBJECT data, OLEUIPASTEENTRYA *list, int n, const char *caption,
                          LPFNOLEUIHOOK hook) {
  // Besides finding the first entry, this call sets the availability marks in the list.
  const int first = GetClipboardFormatsInfo(data, list, n);
  // the document entry is listed only when it is what a plain paste would take
  if (first >= 0 && n > 0 && list[0].fmtetc.cfFormat == LvEmbedSourceFormat() && first != 0) {
    // Drops entry 0 by moving the others down. If the mask at index 1 is the first available,
    // document, mask, DIB, bitmap becomes mask, DIB, bitmap.
    for (int i = 1; i < n; ++i) list[i - 1] = list[i];
    --n;
  }
  OLEUIPASTESPECIALA ps{};
  ps.cbStruct = sizeof ps;
  ps.dwFlags = PSF_SHOWHELP | PSF_SELECTPASTE;
  // The owner is the top-level window above the image window, so the whole frame is blocked while
  // the dialog is open.
  ps.hWndOwner = DocHost()->ActiveImageWindow() ? GetAncestor(DocHost()->ActiveImageWindow(), GA_ROOT) : nullptr;
  ps.lpszCaption = caption;
  ps.lpfnHook = hook;
  ps.lpSrcDataObj = data;
  ps.arrPasteEntries = list;
  ps.cPasteEntries = n;
  ps.nSelectedIndex = -1;
  // The index refers to the shortened list and is checked against its length before use. Cancel, a
  // failed dialog and no choice all give 0.
  if (DocHost()->PasteSpecialDialog(&ps) != OLEUI_OK || ps.nSelectedIndex < 0 || ps.nSelectedIndex >= n) return 0;
  return list[ps.nSelectedIndex].fmtetc.cfFormat;
}

}  // namespace

int PasteSpecial(CLvex40Doc *doc) {
  if (!doc || !DocHost()->ActiveImageWindow()) return 0;
  LPDATAOBJECT data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || !data) return 0;
  OLEUIPASTEENTRYA list[8];
  // The mask entry depends on an open image window, since pasting it needs a view to select in.
  const int n = FillPasteSpecialList(list, 8, HasActiveImageWindow(), TRUE, TRUE);
  const CLIPFORMAT cf = PasteRunDialog(data, list, n, nullptr, PasteSpecialHelpHook);
  int r = 0;
  if (cf) {
    const int wasFlat = doc->Layers() ? doc->Layers()->IsFlat() : 1;
    r = PasteDataIntoDocument(doc, data, cf);
    if (cf == LvEmbedSourceFormat()) PasteSendFlatState(doc, wasFlat);
  }
  data->Release();
  return r;
}

int PasteAsNewImage(CLvex40Doc **out) {
  // Cleared first, so the caller sees null after a cancel or an error as well.
  if (out) *out = nullptr;
  LPDATAOBJECT data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || !data) return 0;
  OLEUIPASTEENTRYA list[8];
  const int n = FillPasteSpecialList(list, 8, TRUE, TRUE, FALSE);
  const CLIPFORMAT cf = PasteRunDialog(data, list, n, PasteText(10228), PasteAsNewImageHelpHook);
  int r = cf ? PasteDataAsNewImage(data, cf, out) : 0;
  data->Release();
  return r;
}

// Opens the data in the given format as a new document. Returns 0 or the recorded error; an
// unknown format gives 0 and leaves *out null, so a caller that needs the document must test *out.
int PasteDataAsNewImage(LPDATAOBJECT data, CLIPFORMAT format, CLvex40Doc **out) {
  if (out) *out = nullptr;
  DocHost()->WaitCursor(TRUE);
  int r = 0;
  if (format == CF_DIB || format == CF_BITMAP) {
    WA *wa = nullptr;
    r = PasteReadPicture(data, format, &wa);
    if (!r) {
      CLvex40Doc *d = DocHost()->NewImageFromWA(wa);
      // The picture's reference is dropped whether or not a document could be made from it.
      wa->Release();
      if (!d) {
        r = PasteError(16, __LINE__);
      } else {
        d->SetModifiedFlag(TRUE);
        if (out) *out = d;
      }
    }
  } else if (format == LvEmbedSourceFormat()) {
    int err = 0;
    CLayersManager *m = PasteReadStorage(data, &err);
    if (m) {
      CLvex40Doc *d = DocCommandHost()->OpenDocumentFromStack(m);
      m->Release();
      // a picture that exists nowhere else: closing it asks first, as for the other formats
      if (d) d->SetModifiedFlag(TRUE);
      if (out) *out = d;
    } else {
      // PasteReadStorage has recorded the error already, so it is only passed on.
      r = err;
    }
  } else if (format == MaskClipFormat()) {
    r = PasteMaskAsNewImage(data, out);
  }
  DocHost()->WaitCursor(FALSE);
  return r;
}

int PasteMaskAsNewImage(LPDATAOBJECT data, CLvex40Doc **out) {
  if (out) *out = nullptr;
  PasteMedium med;
  if (!PasteGet(data, MaskClipFormat(), TYMED_HGLOBAL, &med)) return PasteError(36, 1927);
  int w = 0, h = 0, line = 0;
  FRAGMENT *f = ReadMaskPayloadBlock(med.m.hGlobal, &w, &h, &line);
  if (!f) return PasteError(36, line ? line : 1964);
  // Renders the selection over the full w by h stored in the payload, so the new image has the
  // size of the image it was copied from and not of the selection's bounds.
  FRAGMENT *mask = CreateFragmentMaskWA(f, 0, 0, w, h, FALSE);
  DeleteFragment(f);
  if (!mask) return PasteError(16, 1569);
  WA *wa = GetMaskWA(mask);
  // The work area has a reference of its own, so the mask can go before the image is made.
  DeleteFragment(mask);
  if (!wa) return PasteError(16, 1575);
  CLvex40Doc *d = DocHost()->NewImageFromWA(wa);
  wa->Release();
  if (!d) return PasteError(16, 1581);
  d->SetModifiedFlag(TRUE);
  if (out) *out = d;
  return 0;
}

// ---------------------------------------------------------------------------------------
// the clipboard rendering of a copy

BOOL PutDocumentFormatsOnClipboard(CLvex40Doc *doc, BOOL pictureOnly) {
  // Puts the copied layers on the clipboard as a layered storage with its marker, the selection
  // and a flat DIB. With pictureOnly only the DIB is offered.
  CLayersManager *m = doc ? doc->ClipLayers() : nullptr;
  if (!m) return FALSE;
  COleDataSource *src = new COleDataSource;
  try {
    if (!pictureOnly) {
      // the layered stream in an "Embed Source" storage, with the marker that it is ours
      IStorage *stg = nullptr;
      IStream *s = nullptr;
      if (SUCCEEDED(StgCreateDocfile(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &stg)) && stg &&
          SUCCEEDED(stg->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &s)) &&
          s) {
        // A failure to write the layers does not stop the copy: the storage is left out and the
        // selection and the DIB are still offered.
        bool ok = false;
        try {
          CMyOleStreamFile file(s, 65536, 65536);
          CRWLayers rw(m, &file);
          ok = rw.WriteLayers(FALSE) != 0;
          file.Close();
        } catch (CException *e) {
          e->Delete();
        } catch (...) {
        }
        // the file took the stream's reference
        if (ok) {
          STGMEDIUM med{};
          med.tymed = TYMED_ISTORAGE;
          med.pstg = stg;
          FORMATETC fe{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
          src->CacheData(LvEmbedSourceFormat(), &med, &fe);
          // The data source now owns the storage. Clearing the pointer keeps the release below
          // from dropping it a second time.
          stg = nullptr;
          HGLOBAL mark = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 4);
          if (void *p = mark ? GlobalLock(mark) : nullptr) {
            std::memcpy(p, "LVEX", 4);
            GlobalUnlock(mark);
            // The marker goes out only together with the storage. Without it
            // MarkAvailablePasteEntries withdraws the document entry, and the layers could not be
            // pasted back.
            src->CacheGlobalData(MarkerClipFormat(), mark);
          }
        }
      }
      if (stg) stg->Release();
    }
    if (!pictureOnly)
      if (HGLOBAL sel = MakeMaskPayload(doc->ClipSelection(), doc->ImageWidth(), doc->ImageHeight()))
        src->CacheGlobalData(MaskClipFormat(), sel);
    const RECT all{0, 0, m->Width(), m->Height()};
    // The composite is brought up to date for the whole image before it is read.
    m->ComposeRect(&all);
    WA *comp = m->GetCompositeWA();
    if (comp) {
      const RECT whole{0, 0, comp->GetW(), comp->GetH()};
      if (BITMAPINFOHEADER *dib = WAToPackedDIB(comp, &whole)) {
        // The DIB comes as a pointer to locked global memory. The clipboard needs the handle, and
        // the block has to be unlocked before it is handed over.
        HGLOBAL g = GlobalHandle(dib);
        GlobalUnlock(g);
        src->CacheGlobalData(CF_DIB, g);
      }
      comp->Release();
    }
    // From here the clipboard holds the data source, so the success path does not release it; only
    // the failure path below does.
    src->SetClipboard();
    return TRUE;
  } catch (...) {
  }
  src->ExternalRelease();
  return FALSE;
}

// ---------------------------------------------------------------------------------------
// command handlers

namespace {

// Whether the clipboard offers an entry of the list built with these flags.
bool PasteOffered(BOOL maskEntry, BOOL documentEntry, BOOL openImageTexts) {
  // Asks the same functions a paste would use, so a menu item is enabled only when the matching
  // paste would find an entry. Nothing is read from the data itself.
  LPDATAOBJECT data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || !data) return false;
  OLEUIPASTEENTRYA list[8];
  const int n = FillPasteSpecialList(list, 8, maskEntry, documentEntry, openImageTexts);
  const bool r = GetClipboardFormatsInfo(data, list, n) >= 0;
  data->Release();
  return r;
}

void PasteShow(int r) {
  // Shows the error PasteError recorded. 0 covers success, a cancelled dialog and an empty
  // clipboard, none of which shows anything.
  if (r) DocHost()->ShowErrorState();
}

}  // namespace

BOOL PasteAsNewImageOffered() {
  // a picture kind of Paste Special, or its mask kind while an image window is active
  return PasteOffered(FALSE, TRUE, FALSE) || (HasActiveImageWindow() && PasteOffered(TRUE, FALSE, FALSE));
}

void CLvex40Doc::OnEditPaste() {
  if (!DocHost()->CommandAllowed(57637)) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  DocHost()->WaitCursor(TRUE);
  const int r = PasteFromClipboard(this);
  // The wait cursor is taken off before PasteShow, which may put up a message.
  DocHost()->WaitCursor(FALSE);
  PasteShow(r);
  EndLayerChange(TRUE, FALSE, nullptr);
}
// The same flags as in PasteFromClipboard, so a clipboard holding only a selection leaves Paste
// greyed.
void CLvex40Doc::OnUpdateEditPaste(CCmdUI *ui) { ui->Enable(PasteOffered(FALSE, TRUE, FALSE)); }

void CLvex40Doc::OnEditPasteSpecial() {
  BeginLayerChange(TRUE, FALSE, nullptr);
  PasteShow(PasteSpecial(this));
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdateEditPasteSpecial(CCmdUI *ui) {
  // The mask is asked for separately, because it counts only while an image window is active.
  ui->Enable(PasteOffered(FALSE, TRUE, TRUE) || (HasActiveImageWindow() && PasteOffered(TRUE, FALSE, FALSE)));
}

void CLvex40Doc::OnPasteSelection() {
  BeginLayerChange(TRUE, FALSE, nullptr);
  DocHost()->WaitCursor(TRUE);
  const int r = PasteSelectionFromClipboard(this, 1);
  DocHost()->WaitCursor(FALSE);
  PasteShow(r);
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdatePasteSelection(CCmdUI *ui) {
  ui->Enable(HasActiveImageWindow() && PasteOffered(TRUE, FALSE, FALSE));
}

void CLvex40Doc::OnPasteSelectionAsNewImage() {
  BeginLayerChange(TRUE, FALSE, nullptr);
  LPDATAOBJECT data = nullptr;
  if (SUCCEEDED(OleGetClipboard(&data)) && data) {
    DocHost()->WaitCursor(TRUE);
    CLvex40Doc *out = nullptr;
    const int r = PasteMaskAsNewImage(data, &out);
    DocHost()->WaitCursor(FALSE);
    // The clipboard's data object is released before an error message can hold up the handler.
    data->Release();
    PasteShow(r);
  }
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdatePasteSelectionAsNewImage(CCmdUI *ui) { ui->Enable(PasteOffered(TRUE, FALSE, FALSE)); }
