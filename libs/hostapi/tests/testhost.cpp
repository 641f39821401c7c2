// The test host: fills the nine host interfaces as the main program does.
#include "testhost.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using ZkWA2000::WA;

namespace {

TestHost *H(LVHOSTINTERFACE *i) { return static_cast<TestHost *>(i->moduleData); }
TestDoc *D(LVHOSTINTERFACE *i, void *doc) { return doc == &H(i)->doc ? static_cast<TestDoc *>(doc) : nullptr; }

void Set(WA *&slot, WA *v) {
  if (v) v->AddRef();
  if (slot) slot->Release();
  slot = v;
}

// A: host windows
int AHostName(LVHOSTINTERFACE *i, char *b, int n) { return n > 0 ? snprintf(b, size_t(n), "%s", H(i)->hostName.c_str()) : 0; }
HINSTANCE AInstance(LVHOSTINTERFACE *) { return GetModuleHandleA(nullptr); }
HWND AMainWnd(LVHOSTINTERFACE *i) { return H(i)->mainWnd; }
HWND AFrameWnd(LVHOSTINTERFACE *i) { return H(i)->mainWnd; }
HWND AClientWnd(LVHOSTINTERFACE *) { return nullptr; }
HWND AActiveImage(LVHOSTINTERFACE *i) {
  return H(i)->doc.wa[0] || !H(i)->doc.layers.empty() ? H(i)->imageWnd : nullptr;
}
int AIsImageWnd(LVHOSTINTERFACE *i, HWND w) { return w && w == H(i)->imageWnd; }
int ABackups(LVHOSTINTERFACE *i) { return H(i)->backupsAllowed; }
int AStandardHelp(LVHOSTINTERFACE *i, HMODULE, UINT id) {
  H(i)->helpTexts.push_back(id);
  return 1;
}
int AHelpPath(LVHOSTINTERFACE *i, char *b, int n) {
  if (H(i)->helpPath.empty() || n <= 0) return 0;
  return snprintf(b, size_t(n), "%s", H(i)->helpPath.c_str());
}

// D: status bar
int DRegister(LVHOSTINTERFACE *i, int pane, int, int) {
  if (pane < 0 || pane > 2) return 0;
  H(i)->sbTexts.emplace_back();
  H(i)->sbPanes.push_back(pane);
  return int(H(i)->sbTexts.size());
}
void DSetMsg(LVHOSTINTERFACE *i, int src, const char *t) {
  if (src >= 1 && size_t(src) <= H(i)->sbTexts.size()) H(i)->sbTexts[size_t(src - 1)] = t ? t : "";
}
void DDeleteMsg(LVHOSTINTERFACE *i, int src, int keep) {
  if (!keep && src >= 1 && size_t(src) <= H(i)->sbTexts.size()) H(i)->sbTexts[size_t(src - 1)].clear();
}
int DUnregister(LVHOSTINTERFACE *, int) { return 1; }
void DFlush(LVHOSTINTERFACE *) {}

// E: image windows
ZK_DRAWCONTEXT *EDrawContext(LVHOSTINTERFACE *i, HWND w) { return w == H(i)->imageWnd ? H(i)->drawContext : nullptr; }
HWND ESearch(LVHOSTINTERFACE *i, WA *wa, HWND prev, int) {
  return !prev && wa && wa == H(i)->doc.wa[0] ? H(i)->imageWnd : nullptr;
}

HWND ENewImage(LVHOSTINTERFACE *i, WA *wa, const char *title, INT_PTR v1, INT_PTR v2, INT_PTR v3) {
  if (!wa) return nullptr;
  wa->AddRef();
  H(i)->newImages.push_back({wa, title ? title : "", v1, v2, v3});
  return reinterpret_cast<HWND>(uintptr_t(0x8000 + H(i)->newImages.size()));
}
int FFileName(LVHOSTINTERFACE *i, void *doc, char *buffer, int size) {
  if (doc != &H(i)->doc || !buffer || size <= 0) return 0;
  snprintf(buffer, size_t(size), "%s", H(i)->docFileName.c_str());
  return int(strlen(buffer));
}
int FFlattened(LVHOSTINTERFACE *i, void *doc) {
  if (doc != &H(i)->doc) return 0;
  return H(i)->flattened >= 0 ? H(i)->flattened : H(i)->doc.layers.size() <= 1;
}

int *EPaint(LVHOSTINTERFACE *i, HWND w, int) { return w == H(i)->imageWnd ? H(i)->paint : nullptr; }
FRAGMENT *EGetFrg(LVHOSTINTERFACE *i, HWND w, int flag, int) {
  FRAGMENT *f = w == H(i)->imageWnd && flag == 0 ? H(i)->imageFrg : nullptr;
  if (f) ShareFragment(f);
  return f;
}
void ESetFrg(LVHOSTINTERFACE *i, HWND w, FRAGMENT *f, int) {
  if (w != H(i)->imageWnd) return;
  if (f) ShareFragment(f);
  if (H(i)->imageFrg) DeleteFragment(H(i)->imageFrg);
  H(i)->imageFrg = f;
}
void EFreeFrg(LVHOSTINTERFACE *i, HWND w, int, int) {
  if (w == H(i)->imageWnd && H(i)->imageFrg) DeleteFragment(H(i)->imageFrg), H(i)->imageFrg = nullptr;
}
POINT EImageOrg(LVHOSTINTERFACE *i, HWND w) { return w == H(i)->imageWnd ? H(i)->imageOrg : POINT{}; }

// F: documents
void *FGetObj(LVHOSTINTERFACE *i, HWND w) { return w == H(i)->imageWnd ? &H(i)->doc : nullptr; }
int FAddRef(LVHOSTINTERFACE *, void *) { return 1; }
int FRelease(LVHOSTINTERFACE *, void *) { return 0; }
WA *FGetWA(LVHOSTINTERFACE *i, void *doc, int kind) {
  TestDoc *d = D(i, doc);
  if (!d || kind < 0 || kind > 5 || !d->wa[kind]) return nullptr;
  d->wa[kind]->AddRef();
  return d->wa[kind];
}
WA *FGetSrc(LVHOSTINTERFACE *i, void *doc, WA **mask) {
  TestDoc *d = D(i, doc);
  if (!d || !d->src) return nullptr;
  if (mask) {
    *mask = d->srcMask;
    if (d->srcMask) d->srcMask->AddRef();
  }
  d->src->AddRef();
  return d->src;
}
void FSetWA(LVHOSTINTERFACE *i, void *doc, WA *wa, int kind) {
  TestDoc *d = D(i, doc);
  if (d && (kind == 0 || kind == 1 || kind == 3 || kind == 5)) Set(d->wa[kind], wa);
}
int FSetSrc(LVHOSTINTERFACE *i, void *doc, WA *wa, WA *mask) {
  TestDoc *d = D(i, doc);
  if (!d) return 0;
  Set(d->src, wa);
  Set(d->srcMask, mask);
  return 1;
}
WA *CopyOf(WA *w) { return w ? NewWACopy(w) : nullptr; }
void CopyLayers(std::vector<TestLayer> &to, const std::vector<TestLayer> &from) {
  for (TestLayer &l : to) Set(l.image, nullptr), Set(l.mask, nullptr);
  to = from;
  for (TestLayer &l : to) l.image = CopyOf(l.image), l.mask = CopyOf(l.mask);
}
// an undo step keeps a copy of the image (and of every layer) as it is now
int FBackup(LVHOSTINTERFACE *i, void *doc, const char *name) {
  TestDoc *d = D(i, doc);
  if (!d || (!d->wa[0] && d->layers.empty())) return 0;
  if (d->wa[0]) {
    WA *copy = NewWACopy(d->wa[0]);
    if (!copy) return 0;
    Set(d->wa[1], copy);
    copy->Release();
  }
  CopyLayers(d->layersBackup, d->layers);
  d->steps.push_back(name ? name : "");
  return 1;
}
// undoing writes the backup's pixels back into the image and the layers
int FUndo(LVHOSTINTERFACE *i, void *doc) {
  TestDoc *d = D(i, doc);
  if (!d || ((!d->wa[0] || !d->wa[1]) && d->layersBackup.empty())) return 0;
  POINT o = {0, 0};
  if (d->wa[0] && d->wa[1])
    ZkWA2000::ReadWriteWA::Copy(d->wa[0], o, d->wa[1], o, d->wa[0]->GetW(), d->wa[0]->GetH(), 12);
  if (!d->layersBackup.empty()) CopyLayers(d->layers, d->layersBackup);
  ++d->undone;
  return 1;
}
// taking the newest step back: the pixels as undoing gives them, the step gone; a run that came
// to something settles its step (counted)
int FTakeBack(LVHOSTINTERFACE *i, void *doc, int takeBack) {
  TestDoc *d = D(i, doc);
  if (d && !takeBack) {
    ++d->settled;
    return 1;
  }
  if (!d || d->steps.empty() || !FUndo(i, doc)) return 0;
  --d->undone;
  d->steps.pop_back();
  ++d->takenBack;
  return 1;
}
int FRedo(LVHOSTINTERFACE *, void *) { return 0; }
int FInvalidate(LVHOSTINTERFACE *i, void *doc, const LVRECT *, INT_PTR, int) {
  if (TestDoc *d = D(i, doc)) ++d->invalidated;
  return 1;
}
int FDirty(LVHOSTINTERFACE *i, void *doc, int flag) {
  if (TestDoc *d = D(i, doc)) d->dirty = flag;
  return 1;
}
int FActiveLayer(LVHOSTINTERFACE *i, void *doc) {
  TestDoc *d = D(i, doc);
  return !d ? -1 : d->layers.empty() ? 0 : d->activeLayer;
}
TestLayer *L(LVHOSTINTERFACE *i, void *doc, int layer) {
  TestDoc *d = D(i, doc);
  return d && layer >= 0 && size_t(layer) < d->layers.size() ? &d->layers[size_t(layer)] : nullptr;
}
int FLayers(LVHOSTINTERFACE *i, void *doc) { return D(i, doc) ? int(D(i, doc)->layers.size()) : 0; }
SIZE FDocSize(LVHOSTINTERFACE *i, void *doc) { return D(i, doc) ? D(i, doc)->size : SIZE{}; }
int FSetDocSize(LVHOSTINTERFACE *i, void *doc, int w, int h, INT_PTR type) {
  TestDoc *d = D(i, doc);
  if (!d) return 0;
  d->size = {w, h};
  d->calls.push_back("size " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(type));
  return 1;
}
POINT FLayerOffset(LVHOSTINTERFACE *i, void *doc, int layer) {
  TestLayer *l = L(i, doc, layer);
  return l ? l->offset : POINT{};
}
WA *FLayerImage(LVHOSTINTERFACE *i, void *doc, int layer) {
  TestLayer *l = L(i, doc, layer);
  if (!l || !l->image) return nullptr;
  l->image->AddRef();
  return l->image;
}
WA *FLayerMask(LVHOSTINTERFACE *i, void *doc, int layer) {
  TestLayer *l = L(i, doc, layer);
  if (!l || !l->mask) return nullptr;
  l->mask->AddRef();
  return l->mask;
}
void FSetLayerOffset(LVHOSTINTERFACE *i, void *doc, int layer, int x, int y) {
  if (TestLayer *l = L(i, doc, layer)) l->offset = {x, y};
}
void FSetLayerImage(LVHOSTINTERFACE *i, void *doc, int layer, WA *w) {
  if (TestLayer *l = L(i, doc, layer)) Set(l->image, w);
}
void FSetLayerMask(LVHOSTINTERFACE *i, void *doc, int layer, WA *w) {
  if (TestLayer *l = L(i, doc, layer)) Set(l->mask, w);
}
INT_PTR FUpdateWindow(LVHOSTINTERFACE *i, void *doc) {
  if (TestDoc *d = D(i, doc)) d->calls.push_back("update");
  return 1;
}
int FPsdFlags(LVHOSTINTERFACE *i, void *doc, int layer, DWORD *flags) {
  TestLayer *l = L(i, doc, layer);
  if (!l || !flags) return 0;
  *flags = l->psdFlags;
  return 1;
}

int FCanResize(LVHOSTINTERFACE *i, void *doc, int layer) { return L(i, doc, layer) ? 1 : 0; }
int FLayerRect(LVHOSTINTERFACE *i, void *doc, int layer, RECT *r) {
  TestLayer *l = L(i, doc, layer);
  if (!l || !l->image || !r) return 0;
  *r = {l->offset.x, l->offset.y, l->offset.x + l->image->GetW(), l->offset.y + l->image->GetH()};
  return 1;
}
// a copy of `from` placed at (dx, dy) in a new work area of w x h (zero elsewhere)
WA *Placed(WA *from, int w, int h, int dx, int dy) {
  if (!from) return nullptr;
  PALETTEENTRY pal[256] = {};
  const int t = from->GetType();
  if (t == 2 || t == 4) from->GetPaletteEntries(0, WORD(t == 2 ? 16 : 256), pal);
  WA *to = NewWA(t, w, h, nullptr);
  if (!to) return nullptr;
  if (t == 2 || t == 4) to->SetPaletteEntries(0, WORD(t == 2 ? 16 : 256), pal);
  RECT a = {0, 0, w, h}, b = {dx, dy, dx + from->GetW(), dy + from->GetH()}, in;
  if (IntersectRect(&in, &a, &b))
    ZkWA2000::ReadWriteWA::Copy(to, POINT{in.left, in.top}, from, POINT{in.left - dx, in.top - dy},
                                in.right - in.left, in.bottom - in.top, 12);
  return to;
}
int FResize(LVHOSTINTERFACE *i, void *doc, int layer, int l, int t, int r, int b) {
  H(i)->resizeCalls.push_back("resize " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) +
                              " " + std::to_string(b));
  TestLayer *ly = L(i, doc, layer);
  if (!ly || !ly->image || H(i)->resizeFails || r <= l || b <= t) return 0;
  WA *img = Placed(ly->image, r - l, b - t, ly->offset.x - l, ly->offset.y - t);
  WA *msk = Placed(ly->mask, r - l, b - t, ly->offset.x - l, ly->offset.y - t);
  Set(ly->image, img);
  Set(ly->mask, msk);
  if (img) img->Release();
  if (msk) msk->Release();
  ly->offset = {l, t};
  return 1;
}
HWND FCrop(LVHOSTINTERFACE *i, void *doc, const RECT *r, int newWindow, int flatten, const char *) {
  TestDoc *d = D(i, doc);
  ++H(i)->cropCalls;
  if (r) H(i)->cropRect = *r;
  H(i)->cropNewWindow = newWindow, H(i)->cropFlatten = flatten;
  if (!d || !r || H(i)->cropFails) return nullptr;
  if (newWindow) return H(i)->imageWnd;
  RECT all = {0, 0, d->size.cx, d->size.cy}, c;
  if (d->wa[0]) all = {0, 0, d->wa[0]->GetW(), d->wa[0]->GetH()};
  if (!IntersectRect(&c, &all, r)) return nullptr;
  const int w = c.right - c.left, h = c.bottom - c.top;
  if (d->wa[0]) {
    WA *cut = Placed(d->wa[0], w, h, -c.left, -c.top);
    Set(d->wa[0], cut);
    if (cut) cut->Release();
  }
  for (TestLayer &l : d->layers) {
    WA *img = Placed(l.image, w, h, l.offset.x - c.left, l.offset.y - c.top);
    WA *msk = Placed(l.mask, w, h, l.offset.x - c.left, l.offset.y - c.top);
    Set(l.image, img), Set(l.mask, msk);
    if (img) img->Release();
    if (msk) msk->Release();
    l.offset = {};
  }
  d->size = {w, h};
  return H(i)->imageWnd;
}

// C: a recording stand-in of the selection library
std::string Hex(const void *p) {
  char b[32];
  snprintf(b, sizeof b, "%p", p);
  return b;
}
SelHandler *CCreate(LVHOSTINTERFACE *i, const LVSITESELHANDLERDESC *d) {
  H(i)->selDesc = *d;
  H(i)->selLive.push_back(*d);
  H(i)->selCalls.push_back("create " + std::to_string(d->request));
  return reinterpret_cast<SelHandler *>(&H(i)->selDesc);
}
int CSources(LVHOSTINTERFACE *i, SelHandler *h, int a, int b) {
  H(i)->selCalls.push_back("sources " + Hex(h) + " " + std::to_string(a) + " " + std::to_string(b));
  return 7;
}
int CSetDefLine(LVHOSTINTERFACE *i, SelHandler *h, int w, int st, int hv) {
  H(i)->selCalls.push_back("line " + Hex(h) + " " + std::to_string(w) + " " + std::to_string(st) + " " +
                           std::to_string(hv));
  return 1;
}
BOOL CTerminateScroll(LVHOSTINTERFACE *i) {
  H(i)->selCalls.push_back("terminate scroll");
  return TRUE;
}
void CDelete(LVHOSTINTERFACE *i, SelHandler *h) {
  H(i)->selCalls.push_back("delete " + Hex(h));
  // handles do not tell the handlers apart: the newest live one goes
  if (H(i)->selLive.empty()) return;
  LVSITESELHANDLERDESC d = H(i)->selLive.back();
  H(i)->selLive.pop_back();
  if (d.release) d.release(i, h, d.user);
  H(i)->selDesc = H(i)->selLive.empty() ? LVSITESELHANDLERDESC{} : H(i)->selLive.back();
}

// G: the error box goes to a message box (which the tests' handler answers)
int GErrorBox(LVHOSTINTERFACE *i, int, const char *msg, const char *title, const char *detail, UINT) {
  H(i)->lastDetail = detail ? detail : "";
  ++H(i)->errorBoxes;
  MessageBoxA(H(i)->mainWnd, msg, title, MB_OK | MB_ICONSTOP);
  return 1;
}
void GRange(LVHOSTINTERFACE *, int *pane, int *prio) {
  *pane = 0;
  *prio = 100;
}

// H: the Window menu (none unless a test gives one before Start)
INT_PTR HMenu(LVHOSTINTERFACE *i) { return reinterpret_cast<INT_PTR>(H(i)->winMenu); }
INT_PTR HFirstId(LVHOSTINTERFACE *i) { return H(i)->winMenuFirstId; }
INT_PTR HKeep(LVHOSTINTERFACE *i) { return H(i)->winMenuKeep; }

// I: progress and settings
INT_PTR IOpenProgress(LVHOSTINTERFACE *i, const char *) {
  ++H(i)->progressOpened;
  return 1;
}
int IAbort(LVHOSTINTERFACE *i, INT_PTR, int pos, int) { return H(i)->abortAtStep >= 0 && pos >= H(i)->abortAtStep; }
void ICloseProgress(LVHOSTINTERFACE *i, INT_PTR) { ++H(i)->progressClosed; }
INT_PTR IToolBar(LVHOSTINTERFACE *, INT_PTR) { return 0; }
int IProfileInt(LVHOSTINTERFACE *i, const char *sec, const char *key, int def) {
  auto it = H(i)->profile.find(std::string(sec) + "/" + key);
  return it == H(i)->profile.end() ? def : atoi(it->second.c_str());
}
int IProfileString(LVHOSTINTERFACE *i, const char *sec, const char *key, const char *def, char *b, int n) {
  if (!key) {  // the section's keys, each ended by a zero, the list by another (as the system's)
    const std::string prefix = std::string(sec) + "/";
    std::string list;
    for (auto &e : H(i)->profile)
      if (e.first.compare(0, prefix.size(), prefix) == 0) list += e.first.substr(prefix.size()) + '\0';
    if (n < 2) return 0;
    if (int(list.size()) > n - 2) list.resize(size_t(n - 2));
    memcpy(b, list.data(), list.size());
    b[list.size()] = b[list.size() + 1] = 0;
    return int(list.size());
  }
  auto it = H(i)->profile.find(std::string(sec) + "/" + key);
  const char *v = it == H(i)->profile.end() ? def : it->second.c_str();
  if (n <= 0) return 0;
  snprintf(b, size_t(n), "%s", v ? v : "");
  return int(strlen(b));
}
int IWriteInt(LVHOSTINTERFACE *i, const char *sec, const char *key, int v) {
  H(i)->profile[std::string(sec) + "/" + key] = std::to_string(v);
  return 1;
}
int IWriteString(LVHOSTINTERFACE *i, const char *sec, const char *key, const char *t) {
  H(i)->profile[std::string(sec) + "/" + key] = t ? t : "";
  return 1;
}

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == HOSTMSG_TOOLEXECUTED) {
    if (auto *h = reinterpret_cast<TestHost *>(GetWindowLongPtrA(w, GWLP_USERDATA))) {
      const INT_PTR *run = reinterpret_cast<const INT_PTR *>(lp);
      ++h->overTold;
      h->overResult = int(wp);
      h->overTool = run ? reinterpret_cast<LVTOOLINSTANCE *>(run[0]) : nullptr;
      h->overStepsDone = h->doc.settled + h->doc.takenBack;
    }
    return 0;
  }
  if (m == HOSTMSG_TOOLEXECUTE) {
    auto *h = reinterpret_cast<TestHost *>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (h) {
      ++h->vetoAsked;
      h->askedSelection = LVRECT{0, 0, -1, -1};
      const INT_PTR *run = reinterpret_cast<const INT_PTR *>(lp);
      if (run && run[0]) {
        FRAGMENT *f = nullptr;
        LVFreezeError(&h->site);
        LVGetParameterByRef(&h->site, reinterpret_cast<LVTOOLINSTANCE *>(run[0]), LVSP_INFRG, 0, &f);
        LVUnfreezeError(&h->site);
        if (f) {
          if (!GetFragmentBoundRect(f, &h->askedSelection)) h->askedSelection = LVRECT{0, 0, 0, 0};
          DeleteFragment(f);
        }
      }
      return h->vetoAnswer;
    }
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

template <class F>
void *P(F f) {
  return reinterpret_cast<void *>(f);
}

}  // namespace

TestHost::TestHost(const std::string &dbPath, const std::vector<std::string> &modules) {
  static const WORD slots[LVIF_COUNT] = {13, 27, 30, 5, 17, 38, 2, 3, 16};
  site.version = 1;
  snprintf(site.dbPath, sizeof site.dbPath, "%s", dbPath.c_str());
  for (int k = 0; k < LVIF_COUNT; ++k) {
    ifs[k] = {tables[k], 1, slots[k], this};
    site.iface[k] = &ifs[k];
  }
  void **a = tables[LVIF_A];
  a[0] = P(AHostName), a[1] = P(AInstance), a[2] = P(AMainWnd), a[3] = P(AFrameWnd), a[4] = P(AClientWnd);
  a[5] = P(AActiveImage), a[6] = P(AIsImageWnd), a[7] = P(ABackups);
  void **d = tables[LVIF_D];
  d[0] = P(DRegister), d[1] = P(DSetMsg), d[2] = P(DDeleteMsg), d[3] = P(DUnregister), d[4] = P(DFlush);
  void **e = tables[LVIF_E];
  e[0] = P(ENewImage), e[4] = P(EDrawContext), e[11] = P(ESearch);
  void **f = tables[LVIF_F];
  f[0] = P(FGetObj), f[1] = P(FAddRef), f[2] = P(FRelease), f[3] = P(FGetWA), f[4] = P(FGetSrc), f[5] = P(FSetWA);
  f[6] = P(FSetSrc), f[7] = P(FBackup), f[8] = P(FUndo), f[9] = P(FRedo), f[10] = P(FInvalidate), f[13] = P(FDirty);
  f[22] = P(FActiveLayer);
  f[17] = P(FLayers), f[18] = P(FDocSize), f[19] = P(FSetDocSize), f[26] = P(FLayerOffset), f[27] = P(FLayerImage);
  f[28] = P(FLayerMask), f[29] = P(FSetLayerOffset), f[30] = P(FSetLayerImage), f[31] = P(FSetLayerMask);
  f[32] = P(FUpdateWindow), f[34] = P(FPsdFlags), f[11] = P(FFileName), f[14] = P(FFlattened);
  void **c = tables[LVIF_C];
  c[0] = P(CCreate), c[1] = P(CSources), c[21] = P(CSetDefLine), c[25] = P(CDelete), c[27] = P(CTerminateScroll);
  tables[LVIF_G][0] = P(GErrorBox), tables[LVIF_G][1] = P(GRange);
  tables[LVIF_H][0] = P(HMenu), tables[LVIF_H][1] = P(HFirstId), tables[LVIF_H][2] = P(HKeep);
  void **in = tables[LVIF_I];
  in[0] = P(IOpenProgress), in[1] = P(IAbort), in[2] = P(ICloseProgress), in[3] = P(IToolBar);
  in[4] = P(IProfileInt), in[5] = P(IProfileString), in[6] = P(IWriteInt), in[7] = P(IWriteString);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LvTestHostMain";
  RegisterClassA(&wc);
  mainWnd = CreateWindowA("LvTestHostMain", "Lumivex", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                          wc.hInstance, nullptr);
  SetWindowLongPtrA(mainWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetModules(modules);
}

void TestHost::EnableViewServices() {
  void **a = tables[LVIF_A], **e = tables[LVIF_E], **f = tables[LVIF_F];
  a[9] = P(AStandardHelp), a[12] = P(AHelpPath);
  e[5] = P(EPaint), e[6] = P(EGetFrg), e[7] = P(ESetFrg), e[8] = P(EFreeFrg), e[13] = P(EImageOrg);
  f[23] = P(FCanResize), f[24] = P(FResize), f[25] = P(FLayerRect), f[36] = P(FCrop);
}

void TestHost::EnableTakeBack() { tables[LVIF_F][37] = P(FTakeBack); }

void TestHost::SetModules(const std::vector<std::string> &modules) {
  for (auto it = profile.begin(); it != profile.end();)
    it = it->first.rfind("TOOLS/", 0) == 0 ? profile.erase(it) : std::next(it);
  profile["TOOLS/TOOLNUMBER"] = std::to_string(modules.size());
  for (size_t k = 0; k < modules.size(); ++k) profile["TOOLS/TOOL" + std::to_string(k)] = modules[k];
}

void TestHost::AddLayer(WA *image, WA *mask, POINT offset) {
  TestLayer l;
  Set(l.image, image);
  Set(l.mask, mask);
  l.offset = offset;
  doc.layers.push_back(l);
  if (image) doc.size = {image->GetW(), image->GetH()};
}

void TestHost::ClearLayers() {
  for (auto *v : {&doc.layers, &doc.layersBackup}) {
    for (TestLayer &l : *v) Set(l.image, nullptr), Set(l.mask, nullptr);
    v->clear();
  }
}

TestHost::~TestHost() {
  Stop();
  if (imageFrg) DeleteFragment(imageFrg);
  ClearLayers();
  for (NewImage &n : newImages) Set(n.wa, nullptr);
  for (WA *&w : doc.wa) Set(w, nullptr);
  Set(doc.src, nullptr);
  Set(doc.srcMask, nullptr);
  if (mainWnd) DestroyWindow(mainWnd);
}

void TestHost::SetImage(WA *wa) { Set(doc.wa[0], wa); }

std::string TestModulePath(const std::string &name) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string dir(buf, n < sizeof buf ? n : 0);
  dir.resize(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/') + 1);
  return dir + "testmodules/" + name;
}

std::string TestTempDir(const char *name) {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "/lvhost_" + name + "_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
