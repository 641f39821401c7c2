// drawctx: the draw context, which shows one work area (with optional overlay layers) in
// one window: zoomed through an image-to-window transform, reduced to what the display can
// show (palettes and dithering through ditherlib), with monitor gamma, a colour-correction
// hook, colour management, grid and guides. The implementation classes stay inside the
// library; WACreateDrawContext chooses one from the display's colour capabilities.
//
// No C++ exception leaves the library: every operation that fails answers 0, null or
// does nothing.
//
// The owner of a draw context implements ZK_REDRAWNTF; the draw context asks it to repaint
// through Notify (a null region means the whole image) and the owner calls Draw from its
// paint handler.
#pragma once

#include <windows.h>

#include <cstddef>

#include <rastercore.h>
#include <xformlib.h>

class ZK_DRAWCONTEXT;

// Objects of the exported classes are allocated and freed inside the library.
class LVEXPORT Zkwb_nd {
 public:
  static void *operator new(std::size_t size);
  static void operator delete(void *p);
};

// Monitor gamma, hundredths (100 = gamma 1.0).
struct LVEXPORT ZK_MG {
  int red = 100;
  int green = 100;
  int blue = 100;
  ZK_MG() = default;
  ZK_MG(int r, int g, int b) : red(r), green(g), blue(b) {}
  bool operator==(const ZK_MG &o) const { return red == o.red && green == o.green && blue == o.blue; }
  bool operator!=(const ZK_MG &o) const { return !(*this == o); }
};

// Colour and dither options. kindDither: bits 0..2 the palette kind (0 grey levels, 1 direct
// colour, 2 fixed grey, 3 fixed colour, 5 uniform, 7 optimized), bits 3..7 the dither method
// (0 none, 8 error diffusion, 16 Bayer, 24..160 the named patterns).
struct LVEXPORT ZK_CDOPT {
  int colour = 1;
  int ownPalette = 0;
  unsigned long colours = 16777216;
  unsigned long kindDither = 1;
  ZK_CDOPT() = default;
  ZK_CDOPT(int c, int own, unsigned long n, unsigned long kd) : colour(c), ownPalette(own), colours(n), kindDither(kd) {}
  bool operator==(const ZK_CDOPT &o) const {
    return colour == o.colour && ownPalette == o.ownPalette && colours == o.colours && kindDither == o.kindDither;
  }
  bool operator!=(const ZK_CDOPT &o) const { return !(*this == o); }
};

struct LVEXPORT ZK_CDOPTFV : ZK_CDOPT {
  int fastView = 1;
  ZK_CDOPTFV() = default;
  ZK_CDOPTFV(int c, int own, unsigned long n, unsigned long kd, int fv) : ZK_CDOPT(c, own, n, kd), fastView(fv) {}
  ZK_CDOPTFV(const ZK_CDOPT &o, int fv) : ZK_CDOPT(o), fastView(fv) {}
  bool operator==(const ZK_CDOPTFV &o) const { return ZK_CDOPT::operator==(o) && fastView == o.fastView; }
  bool operator!=(const ZK_CDOPTFV &o) const { return !(*this == o); }
};

// Implemented by the owner of a draw context.
class LVEXPORT ZK_REDRAWNTF : public Zkwb_nd {
 public:
  ZK_REDRAWNTF() = default;
  ZK_REDRAWNTF(const ZK_REDRAWNTF &) {}
  ZK_REDRAWNTF &operator=(const ZK_REDRAWNTF &) { return *this; }
  virtual ~ZK_REDRAWNTF();
  // Repaint the union of the two regions (client coordinates); null: the whole image area.
  virtual int Notify(ZK_DRAWCONTEXT *dc, HRGN first, HRGN second, int erase) = 0;
  // The screen palette changed under the window; 0 lets the draw context update the colours.
  virtual int ColorsChanged(ZK_DRAWCONTEXT *dc) = 0;
};

// Colour-correction hook; every operation does nothing by default. Not owned by the draw
// context.
class LVEXPORT ZK_CORRECTCOLORS : public Zkwb_nd {
 public:
  ZK_CORRECTCOLORS() = default;
  ZK_CORRECTCOLORS(const ZK_CORRECTCOLORS &) {}
  ZK_CORRECTCOLORS &operator=(const ZK_CORRECTCOLORS &) { return *this; }
  virtual void Begin();
  virtual void End();
  virtual void CorrectRow(unsigned char *row, int bitsPerPixel, long count);
  virtual void SetPaletteGamma(PALETTEENTRY *entries, int count);
  virtual void CorrectPixel(int bitsPerPixel, unsigned char *red, unsigned char *green, unsigned char *blue,
                            int column, int row);

 protected:
  ~ZK_CORRECTCOLORS() = default;
};

class LVEXPORT ZK_DRAWCONTEXT : public Zkwb_nd {
 public:
  explicit ZK_DRAWCONTEXT(ZK_REDRAWNTF *target);
  ZK_DRAWCONTEXT(const ZK_DRAWCONTEXT &o);
  ZK_DRAWCONTEXT &operator=(const ZK_DRAWCONTEXT &o);

  // ---- virtual operations (this order is the binary interface) ----
  virtual ~ZK_DRAWCONTEXT();
  virtual void SetXF(const ZKXFORM &xf, int redraw);
  virtual int SetDrawContextMask(ZkWA2000::WA *mask);
  virtual int IsMaskAllowed() const;
  virtual int SetBackgroundPicture(BITMAPINFO *picture);
  virtual BITMAPINFO *GetBackgroundPicture(RECT *origin) const;
  virtual long AddLayer(ZkWA2000::WA *image, ZkWA2000::WA *mask, const ZKXFORM &xf, int visible) = 0;
  virtual int DeleteLayer(long id) = 0;
  virtual int IsLayerVisible(long id) = 0;
  virtual int ShowLayer(long id, int visible, int *previous) = 0;
  virtual int ChangeLayer(long id, long after, const ZKXFORM *xf, int flags) = 0;
  virtual int QueryLayer(long id, long *position, long *previous, long *next, ZKXFORM *xf) = 0;
  virtual ZkWA2000::WA *GetLayerWA(long id) = 0;
  virtual ZkWA2000::WA *GetLayerMaskWA(long id) = 0;
  virtual void SetMonitorGamma(const ZK_MG &gamma) = 0;
  virtual ZK_MG GetMonitorGamma() const = 0;
  virtual int IsGammaSupported() = 0;
  virtual void ResetDrawOptions() = 0;
  virtual void SetDrawOptions(const ZK_CDOPTFV &options) = 0;
  virtual ZK_CDOPTFV GetDrawOptions() const = 0;
  virtual int IsFastDrawAllowed(const ZK_CDOPT &options) = 0;
  virtual void SetDitherOrigin(int x, int y) = 0;
  virtual void InvalidateImageBits(const RECT *rect) = 0;
  virtual void WAPaletteChanged() = 0;
  virtual void RefreshAll() = 0;
  virtual int IsDrawAvailable() = 0;
  virtual void Draw(HDC dc, HRGN clip, HWND window, int background, int flags, HPALETTE *copy) = 0;
  virtual int RequestRedraw(int, HRGN region, int, int erase) = 0;
  virtual int QueryNewPalette(HWND window) = 0;
  virtual void PaletteChanged(HWND window) = 0;
  virtual void ActivateWindow(HWND window) = 0;
  virtual void DeactivateWindow(HWND window) = 0;
  virtual int AnimationBegin(HWND window, int first, int count, PALETTEENTRY *entries) = 0;
  virtual int AnimateWAPalette(HWND window, int first, int count, PALETTEENTRY *entries) = 0;
  virtual void AnimationEnd(HWND window) = 0;
  virtual int IsPaletteOrTrueColor() = 0;
  virtual void showGrid(int show);
  virtual int isVisibleGrid() const;
  virtual void setGridParams(unsigned long colour, int style, float stepX, float stepY, int subdivision);
  virtual void setGridOffset(POINT offset);
  virtual void setGridResolution(int resolution);
  virtual void getGridParams(unsigned long &colour, int &style, float &stepX, float &stepY, int &subdivision);
  virtual POINT getGridOffset();
  virtual void GetGridStep(float *x, float *y);
  virtual void GetGridSubDivision(float stepX, float stepY, int *n);
  virtual void showGuides(int show);
  virtual int isGuidesVisible() const;
  virtual void setGuideParams(unsigned long colour, int style);
  virtual void getGuideParams(unsigned long &colour, int &style);
  virtual int addGuide(int position, int horizontal);
  virtual void removeGuide(int position, int horizontal);
  virtual void removeAllGuides();
  virtual void drawGuides(HDC dc, HWND window, RECT area, RECT skip);
  virtual HANDLE SetColorProfiles(const char *monitor, const char *target, int monitorIntent, int targetIntent) = 0;

  // ---- thin forms ----
  void SetXF(const RECT &from, const RECT &to, int redraw);
  ZKXFORM GetXF() const;
  void WAToClient(POINT &p, int rounding) const;
  void WAToClient(POINT *p, int rounding) const;
  void WAToClientRect(RECT &r, int rounding) const;
  void WAToClientRect(RECT *r, int rounding) const;
  void ClientToWA(POINT &p, int rounding) const;
  void ClientToWA(POINT *p, int rounding) const;
  void ClientToWARect(RECT &r, int rounding) const;
  void ClientToWARect(RECT *r, int rounding) const;
  void InvalidateImageBits(RECT &rect);
  int HideLayer(long id);
  long GetNumberOfLayers() const;
  long GetFirstLayer() const;
  long GetLastLayer() const;
  int GetPrevLayer(long id, long &prev) const;
  int GetNextLayer(long id, long &next) const;
  int GetLayerZPos(long id, long &position) const;
  int GetLayerXF(long id, ZKXFORM &xf) const;
  int MoveLayerAfter(long id, long after);
  int SetLayerXF(long id, const ZKXFORM &xf);
  int SetLayerXF(long id, const RECT &from, const RECT &to);
  void SetMonitorGamma(int r, int g, int b);
  void GetMonitorGamma(int &r, int &g, int &b) const;
  void SetDrawOptions(int colour, int ownPalette, unsigned long colours, unsigned long kindDither, int fastView);
  void GetDrawOptions(int &colour, int &ownPalette, unsigned long &colours, unsigned long &kindDither,
                      int &fastView) const;
  int IsFastDrawAllowed(int colour, int ownPalette, unsigned long colours, unsigned long kindDither) const;
  ZK_CORRECTCOLORS *GetColorCorrection();
  void SetColorCorrection(ZK_CORRECTCOLORS *hook);

 protected:
  int SendRedraw(HRGN first, HRGN second, int erase);
  int SendUpdateColors();

  ZK_REDRAWNTF *m_target;
  ZKXFORM m_xf;
  ZK_CORRECTCOLORS *m_correct;
};

// The draw context of `image` for the screen; null for a null work area or when memory
// runs out. The caller deletes it.
LVEXPORT ZK_DRAWCONTEXT *WACreateDrawContext(ZkWA2000::WA *image, ZK_REDRAWNTF *target);
// With "Fast view", may a faster option replace `options` on the screen (or the device of dc)?
LVEXPORT int IsFastDrawAllowed(int type, const ZK_CDOPT &options);
LVEXPORT int IsFastDrawAllowedForDC(HDC dc, int type, const ZK_CDOPT &options);
// 0 for invalid options; else 1, with `direct` telling whether the display shows them as they are.
LVEXPORT int IsOptionAvailable(int type, const ZK_CDOPT &options, int &direct);
LVEXPORT int IsOptionAvailableForDC(HDC dc, int type, const ZK_CDOPT &options, int &direct);

// ---- option dialogs ----
typedef void (*ZK_USERCALLBACK)(long user);
typedef int (*ZK_SLOWTEST)(long user, int type, const ZK_CDOPT &options);
typedef int (*ZK_AVAILTEST)(long user, int type, const ZK_CDOPT &options, int &direct);

// "Monitor gamma": 1 when OK was pressed and the gamma changed, else 0. `gamma` holds the
// values shown while the dialog is open; `changed` is called after each change.
LVEXPORT int SelectGamma(HWND owner, ZK_MG &gamma, ZK_USERCALLBACK changed, ZK_USERCALLBACK help, long user);
// "Color/dither options" for a work area of the given pixel type.
LVEXPORT void SelectColorDitherOptions(HWND owner, int type, ZK_CDOPTFV &options, ZK_SLOWTEST slow,
                                       ZK_AVAILTEST available, ZK_USERCALLBACK apply, ZK_USERCALLBACK help,
                                       long user);

// Messages of the "ZK_WATMB" picture control (registered while the gamma dialog runs).
#define WM_ZKWATMB_SETWA 0x465
#define WM_ZKWATMB_GETWA 0x466
#define WM_ZKWATMB_SETGAMMA 0x467
