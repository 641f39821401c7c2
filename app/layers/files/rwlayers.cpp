// The layered-file driver: section order, the safe save, layer references.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <win/replacefile.h>

#include "layerfiles.h"
#include "layernames.h"
#include "lfstream.h"
#include "textlayer.h"

using ZkWA2000::WA;

// Decides by the first four bytes alone. A null path, a file that cannot be opened, a read error
// or a shorter file all give FALSE, without an exception.
BOOL IsLayeredFile(LPCSTR path) {
  if (!path) return FALSE;
  CFile f;
  if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  char sig[4] = {};
  UINT got = 0;
  try {
    got = f.Read(sig, 4);
  } catch (CException *e) {
    e->Delete();
    got = 0;
  }
  f.Close();
  return got == 4 && (std::memcmp(sig, "8BPS", 4) == 0 || std::memcmp(sig, "LV40", 4) == 0);
}

CRWLayers::CRWLayers(CLayersManager *layers, CFile *file) : m_layers(layers), m_file(file) {
  if (!layers || !file) throw layer_err_iofile();
}

// Without a file only WriteFile() can be used for saving, as it sets m_file itself for the time of
// the write.
CRWLayers::CRWLayers(CLayersManager *layers) : m_layers(layers) {
  if (!layers) throw layer_err_iofile();
}

// Enough for the layer reference calls, which do not touch m_layers; reading and writing layers
// throw without it.
CRWLayers::CRWLayers(CFile *file) : m_file(file) {
  if (!file) AfxThrowFileException(CFileException::invalidFile, -1);
}

CRWLayers::~CRWLayers() {}

namespace {

// The destructor closes the window, so an exception or early return cannot leave it up. A window
// that was not opened here is not closed.
struct ProgressWindow {
  bool open = false;
  void Open(const char *text) {
    if (LayersProgram *p = GetLayersProgram()) {
      p->OpenProgress(text);
      open = true;
    }
  }
  void Close() {
    if (open)
      if (LayersProgram *p = GetLayersProgram()) p->CloseProgress();
    open = false;
  }
  ~ProgressWindow() { Close(); }
};

// A layer of the stack made from a record whose channels have been read.
CLayer *MakeLayer(LayerFileRecord &rec, const LayeredFileInfo &fi, size_t index) {
  const POINT at = {rec.rect.left, rec.rect.top};
  CLayer *l;
  if (rec.isText) {
    CLayerText *t = new CLayerText(rec.image, at, rec.trans != nullptr, rec.trans, rec.blendMode);
    // The text is read into the new layer first; the settings below are then applied alike to both
    // kinds.
    ReadTextBlock(t, rec.textBlock.data(), rec.textBlock.size(), rec.textOwn);
    l = t;
  } else {
    l = new CLayer(rec.image, at, rec.trans != nullptr, rec.trans, rec.blendMode);
  }
  l->SetName(rec.name);
  l->SetOpacity(rec.opacity);
  l->SetClipping(rec.clipping ? TRUE : FALSE);
  l->SetVisible(!(rec.flags & LAYERF_HIDDEN));
  for (int i = 0; i < 8; ++i) l->SetRange(i, rec.ranges[i]);
  // Mask flags need both a mask channel and mask data in the record.
  if (rec.trans && rec.hasMaskData) l->SetMaskFileFlags(BYTE(rec.maskFlags | MASKF_RELATIVE));
  BOOL transLock = (rec.flags & LAYERF_TRANSLOCK) != 0, posLock = FALSE;
  // A protection block overrides the lock in the record flags. The top bit sets both locks; a
  // value of 4 locks only the position, 1 only the transparency.
  if (rec.hasProtection) {
    transLock = (rec.protection & 0x80000003u) != 0;
    posLock = (rec.protection & 0x80000004u) != 0;
  }
  l->SetTransparencyLock(transLock);
  l->SetPositionLock(posLock);
  // index is the record's place in the file, which is how linkIds is ordered; layers beyond the
  // list get group 0.
  l->SetLinkGroup(index < fi.linkIds.size() ? fi.linkIds[index] : 0);
  l->SetBlendMode(rec.blendMode);
  return l;
}

}  // namespace

// Reads all records, then all channel data in the same order, and builds layers only after that,
// adding them to the manager once nothing more can fail in the file. Returns 0 when the user
// cancels; failures while reading come out as layer_err_fread.
int CRWLayers::ReadLayers(BOOL showProgress) {
  if (!m_layers || !m_file) throw layer_err_fread();
  LayeredFileInfo &fi = m_info;
  fi = LayeredFileInfo();
  std::vector<std::unique_ptr<LayerFileRecord>> recs;
  std::vector<CLayer *> made;
  ProgressWindow progress;
  int result = 1;
  try {
    LfStream s(m_file);
    if (s.Left() == 0) throw layer_err_fread();
    fi.start = s.Position();
    if (showProgress) progress.Open("Reading file...");
    ReadFileHeader(s, m_layers, fi);
    fi.showProgress = showProgress;
    fi.rowsDone = fi.rowsTotal = 0;
    if (fi.mergedOnly) {
      // Steps over the 26-byte PSD header and the three sections that each begin with their
      // length, to reach the merged image.
      s.Seek(fi.start + 26);
      for (int k = 0; k < 3; ++k) s.Skip(s.U32());
      auto rec = std::make_unique<LayerFileRecord>();
      if (ReadImageData(s, *rec, fi)) {
        CLayer *l = new CLayer(rec->image, POINT{0, 0}, FALSE, nullptr, 0);
        made.push_back(l);
      }
    } else {
      for (int i = 0; i < fi.layerCount; ++i) {
        recs.push_back(std::make_unique<LayerFileRecord>());
        ReadLayerRecord(s, *recs.back(), fi);
      }
      for (auto &rec : recs)
        if (!ReadChannels(s, *rec, fi)) {
          result = 0;  // the user cancelled: no layers
          // Destroying the records releases the images already read; made is still empty.
          recs.clear();
          break;
        }
      if (result) {
        // the layer information may be longer than its channel data (padding of other writers)
        if (fi.layerInfoEnd > s.Position() && fi.layerInfoEnd <= fi.sectionEnd) s.Seek(fi.layerInfoEnd);
        // Sections keep even offsets counted from fi.start, which need not be the start of the
        // file.
        if (((s.Position() - fi.start) & 1) && s.Position() < fi.sectionEnd) s.Skip(1);
        if (fi.sectionEnd >= s.Position() + 4) {
          DWORD len = s.U32();
          // A length that runs past the section is cut to what is left, so the seek to end stays
          // inside it.
          if (len > fi.sectionEnd - s.Position()) len = DWORD(fi.sectionEnd - s.Position());
          const ULONGLONG end = s.Position() + len;
          if (len >= 13 && len <= 1000) {
            MaskDisplayOptions &g = m_layers->MaskOptions();
            g.space = s.U16();
            for (WORD &c : g.comp) c = s.U16();
            g.opacity = s.U16();
            fi.maskKind = s.U8();
          }
          s.Seek(end);  // a longer block is passed over by its length
        }
        // A record without an image gives no layer, but i still counts it, which keeps the link
        // groups matched to their records.
        for (size_t i = 0; i < recs.size(); ++i)
          if (recs[i]->image) made.push_back(MakeLayer(*recs[i], fi, i));
      }
    }
  } catch (CException *e) {
    e->Delete();
    // Layers already made are released here; the records release their own images as they go out
    // of scope.
    for (CLayer *l : made) l->Release();
    throw layer_err_fread();
  } catch (...) {
    for (CLayer *l : made) l->Release();
    throw layer_err_fread();
  }
  // The reference from creation is given up after AddLayer(). After a cancel the list is empty,
  // yet the file's counts and channels below are still passed on.
  for (CLayer *l : made) {
    m_layers->AddLayer(l);
    l->Release();
  }
  m_layers->SetFileLayerCount(fi.layerCount);
  m_layers->SetMergedOnly(fi.mergedOnly);
  m_layers->SetChannels(fi.channels);
  // A merged image, or an active index the manager refuses, selects layer 0.
  if (fi.mergedOnly || m_layers->SetActiveLayerAt(fi.activeIndex) != 0) m_layers->SetActiveLayerAt(0);
  if (m_layers->GetLayerCount() > 0) m_layers->FinishFileRead();
  m_layers->SetResolution(m_layers->Resolution());
  if (m_layers->IsPaletted()) {
    if (WA *c = m_layers->GetCompositeWA()) c->Release();
  }
  return result;
}

// Writes at the current position of m_file. Link groups are collected before the header because it
// receives them through fi, and are cleared once it is written.
int CRWLayers::WriteLayers(BOOL composite) {
  if (!m_layers || !m_file) throw layer_err_fwrite();
  LayeredFileInfo &fi = m_info;
  fi = LayeredFileInfo();
  // A negative m_own means undecided and counts as the own format; WriteFile() settles it from the
  // extension before coming here.
  fi.own = m_own < 0 ? TRUE : m_own;
  LfStream s(m_file);
  fi.start = s.Position();
  const int n = m_layers->GetLayerCount();
  for (int i = 0; i < n; ++i) fi.linkIds.push_back(m_layers->GetLayerAt(i)->LinkGroup());
  ProgressWindow progress;
  progress.Open("Writing file...");
  const int type = m_layers->PixelType();
  // The rows of a full-size picture to begin with; WriteLayerRecord() adds those of each layer.
  fi.rowsTotal = m_layers->Height() * ((type == 16 || type == 64) ? 3 : 1);
  fi.showProgress = TRUE;
  WriteFileHeader(s, m_layers, fi);
  fi.linkIds.clear();
  if (fi.layerSection) {
    std::vector<LayerFileRecord> recs(size_t(n > 0 ? n : 0));
    // Two passes, since all records precede all channel data. recs carries the positions of the
    // length fields from the first pass to the second.
    for (int i = 0; i < n; ++i) WriteLayerRecord(s, m_layers->GetLayerAt(i), recs[size_t(i)], fi);
    for (int i = 0; i < n; ++i) WriteChannels(s, m_layers->GetLayerAt(i), recs[size_t(i)], fi);
  }
  int r = FinishLayeredFile(s, m_layers, fi, composite);
  // Flushed explicitly so that a write error is thrown; the stream's destructor would swallow it.
  s.Flush();
  return r;
}

void CRWLayers::WriteFile(LPCSTR path, BOOL composite) {
  if (!path) AfxThrowFileException(CFileException::badPath, -1);
  if (!m_layers) throw layer_err_fwrite();
  std::string target = path;
  // Settled once, without regard to case: ".lvd" selects the own format and any other extension
  // the plain one. Later calls on this object keep the choice.
  if (m_own < 0) {
    std::string ext = target.size() >= 4 ? target.substr(target.size() - 4) : std::string();
    for (char &c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    m_own = ext == ".LVD" ? 1 : 0;
  }
  // written beside the target under a temporary name; the finished file replaces the
  // target in one step, which stays as it was when anything fails
  LvReplaceFile out;
  if (!out.Begin(path)) CFileException::ThrowOsError(LONG(GetLastError()), path);
  CFile file;
  CFileException err;
  if (!file.Open(out.TempPath(), CFile::modeCreate | CFile::modeWrite | CFile::modeNoInherit, &err))
    AfxThrowFileException(err.m_cause, err.m_lOsError, path);
  // WriteLayers() writes to m_file, so the temporary file takes its place and the former pointer
  // is restored on both ways out.
  CFile *saved = m_file;
  m_file = &file;
  try {
    if (!WriteLayers(composite)) throw layer_err_fwrite();
    m_file = saved;
    // Closing belongs inside the try: an error at this point must also keep the target from being
    // replaced.
    file.Close();
  } catch (...) {
    m_file = saved;
    // Abort() closes the file without throwing, so the first exception goes on to the caller.
    file.Abort();
    throw;
  }
  if (!out.Commit()) CFileException::ThrowOsError(LONG(GetLastError()), path);
}

// ---------------------------------------------------------------------------------------
// layer references

namespace {

std::mutex g_refLock;
// Each entry holds one reference to its layer, taken in OfferLayerForDrag() and given up in
// WithdrawLayerFromDrag(). Use it only under g_refLock.
std::map<DWORD, CLayer *> g_refs;
DWORD g_nextToken = 1;

}  // namespace

// A layer already on offer gets its existing token and no further reference, so one withdrawal
// ends it however often it was offered. Null gives 0.
DWORD OfferLayerForDrag(CLayer *layer) {
  if (!layer) return 0;
  std::lock_guard<std::mutex> lock(g_refLock);
  for (auto &kv : g_refs)
    if (kv.second == layer) return kv.first;
  // 0 means no layer, so it is skipped when the counter wraps, as are tokens still in use.
  DWORD t = g_nextToken;
  while (t == 0 || g_refs.count(t)) ++t;
  g_nextToken = t + 1;
  layer->AddRef();
  g_refs[t] = layer;
  return t;
}

void WithdrawLayerFromDrag(DWORD token) {
  CLayer *l = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_refLock);
    auto it = g_refs.find(token);
    if (it == g_refs.end()) return;
    l = it->second;
    g_refs.erase(it);
  }
  // Released after the lock is gone, so that a layer destroyed by this call is not destroyed while
  // g_refLock is held.
  l->Release();
}

// The pointer is borrowed: no reference is added, so it is only sure to stay valid while the token
// is on offer.
CLayer *FindDraggedLayer(DWORD token) {
  std::lock_guard<std::mutex> lock(g_refLock);
  auto it = g_refs.find(token);
  return it == g_refs.end() ? nullptr : it->second;
}

// Writes a token, not the layer's content, so it can be resolved only in this process and until it
// is withdrawn. The bytes go lowest first, unlike the big-endian layer data.
void CRWLayers::WriteLayerReference(CLayer *layer) {
  if (!layer) throw layer_bad_layer();
  if (!m_file) throw layer_err_fwrite();
  DWORD t = OfferLayerForDrag(layer);
  BYTE b[4] = {BYTE(t), BYTE(t >> 8), BYTE(t >> 16), BYTE(t >> 24)};
  m_file->Write(b, 4);
}

// Hands out a new copy that belongs to the caller and leaves the token on offer. A short read, a
// zero or an unknown token leaves *out null.
void CRWLayers::ReadLayerReference(CLayer **out) {
  *out = nullptr;
  if (!m_file) return;
  BYTE b[4] = {};
  if (m_file->Read(b, 4) != 4) return;
  DWORD t = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  if (t == 0) return;
  CLayer *l = FindDraggedLayer(t);
  if (!l) return;
  if (l->IsText())
    *out = new CLayerText(*static_cast<CLayerText *>(l));
  else
    *out = new CLayer(*l);
}
