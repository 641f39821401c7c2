// The image view: creation and attachment, the draw context, painting and erasing, the
// message handling with the host hooks, activation, scrolling and the zoom operations.
#include "lvex40view.h"
#include "navigator.h"
#include <maskfilter.h>

#include <hostapi.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;

#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif

// ---- the application side -----------------------------------------------------------------

void CViewHost::GridSettings(unsigned long *colour, int *style, double *step, int *unit, int *subdivisions) {
  *colour = RGB(128, 128, 128), *style = 0, *step = 64.0, *unit = 2, *subdivisions = 4;
}
void CViewHost::GuideSettings(unsigned long *colour, int *style) { *colour = RGB(0, 255, 255), *style = 0; }

namespace {
CViewHost g_plainHost;
// Not owned. While it is null ViewHost() answers with the plain host, so callers need no null
// check.
CViewHost *g_host = nullptr;
std::vector<CLvex40View *> g_views;  // every view alive (user-interface thread)

// The pending zoom prepared for ZoomAtPoint.
double g_pendingPercent = 100.0;
// One pair serves all views, and ZoomAtPoint takes it as it stands. It must have been filled for
// the same view and image size, with percentage and mapping belonging together.
ZKXFORM g_pendingMapping;

// Holds no view logic: messages for a created view go through CLvex40View::WindowProc.
LRESULT CALLBACK ImageViewClassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(w, m, wp, lp); }

// Gives the slot in m_options for an image type. Types not listed share slot 4: type 8 gives 3,
// type 16 gives 4.
int OptionIndex(int type) {
  switch (type) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 32: return 5;
    case 64: return 6;
    default: return 4;
  }
}

// A null window gives 0 by 0.
SIZE ClientSize(HWND w) {
  RECT c = {};
  if (w) ::GetClientRect(w, &c);
  return SIZE{c.right - c.left, c.bottom - c.top};
}
}  // namespace

CViewHost *ViewHost() { return g_host ? g_host : &g_plainHost; }
void SetViewHost(CViewHost *host) { g_host = host; }

BOOL RegisterImageViewClass() {
  WNDCLASSA existing;
  // Registering a class name twice fails, so an existing registration counts as success and the
  // function may be called before every creation.
  if (::GetClassInfoA(::GetModuleHandleA(nullptr), LV_IMAGEVIEW_CLASS, &existing)) return TRUE;
  WNDCLASSA wc = {};
  // Without this style a quick second press would come as WM_LBUTTONDOWN; with it HandleMessage
  // has to treat WM_LBUTTONDBLCLK as a press too.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ImageViewClassProc;
  wc.cbWndExtra = 16;  // the view at 0, the document at 8
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = LV_IMAGEVIEW_CLASS;
  return ::RegisterClassA(&wc) != 0;
}

BOOL IsImageViewWindow(HWND w) {
  if (!w || !::IsWindow(w)) return FALSE;
  // If the name cannot be read the buffer stays empty and the answer is FALSE.
  char name[64] = "";
  ::GetClassNameA(w, name, 64);
  return std::strcmp(name, LV_IMAGEVIEW_CLASS) == 0;
}

// ---- the redraw notifier ------------------------------------------------------------------

REDRAWNTF::REDRAWNTF(HWND w) : m_wnd(w), m_rgn(::CreateRectRgn(0, 0, 0, 0)) {}
REDRAWNTF::~REDRAWNTF() {
  if (m_rgn) ::DeleteObject(m_rgn);
}

// Gathers the areas to repaint in m_rgn and leaves the invalidating to the window's own message
// handling. Several calls before the flush merge into one region, and one request to erase holds
// for the whole of it. Two null regions stand for the whole client area.
int REDRAWNTF::Notify(ZK_DRAWCONTEXT *, HRGN first, HRGN second, int erase) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!first && !second) {
      // the whole image area
      RECT c = {};
      ::GetClientRect(m_wnd, &c);
      HRGN all = ::CreateRectRgnIndirect(&c);
      ::CombineRgn(m_rgn, m_rgn, all, RGN_OR);
      ::DeleteObject(all);
    }
    if (first) ::CombineRgn(m_rgn, m_rgn, first, RGN_OR);
    if (second) ::CombineRgn(m_rgn, m_rgn, second, RGN_OR);
    m_erase |= erase;
  }
  ::PostMessageA(m_wnd, WM_LV_FLUSHREDRAW, 0, 0);
  return 1;
}

void REDRAWNTF::FlushInvalidRgn() {
  // Region and erase flag are taken and emptied under the lock that Notify uses, so an area added
  // meanwhile is either in this flush or kept for the next.
  std::lock_guard<std::mutex> lock(m_lock);
  ::InvalidateRgn(m_wnd, m_rgn, m_erase);
  ::SetRectRgn(m_rgn, 0, 0, 0, 0);
  m_erase = 0;
}

// ---- construction -------------------------------------------------------------------------

int CLvex40View::s_defaults[6] = {0, 0, 0, 0, 0, 0};

CLvex40View::CLvex40View() {
  // A new view starts with the switches last stored by StoreDefaults, which runs when a view is
  // activated and when most of these switches change.
  m_showGrid = s_defaults[0], m_snapGrid = s_defaults[1], m_showGuides = s_defaults[2];
  m_snapGuides = s_defaults[3], m_showSlices = s_defaults[4], m_showRulers = s_defaults[5];
  ResetDisplayOptions();
  g_views.push_back(this);
}

CLvex40View::~CLvex40View() {
  // WM_DESTROY goes through much of the same clearing, so a view whose window was destroyed comes
  // here with some of it done. The steps that still use the document or the view come before the
  // context goes.
  CNavigatorWnd::ViewGone(this);
  if (m_transform) EndTransform();
  if (PointPickingRuns(this)) EndPointPicking();
  DeleteMoveTool();
  g_views.erase(std::remove(g_views.begin(), g_views.end(), this), g_views.end());
  if (m_doc) {
    if (CMapRect *map = Map()) map->RemoveView(this);
    m_doc->RemoveImageView(this);
  }
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  // The context was given the notifier when it was made, so it goes first and the notifier after
  // it.
  delete m_dc;
  m_dc = nullptr;
  delete m_ntf;
  m_ntf = nullptr;
}

CMapRect *CLvex40View::Map() const { return m_doc && m_doc->Redraw() ? m_doc->Redraw()->Map() : nullptr; }

std::vector<CLvex40View *> CLvex40View::DocViews() const {
  // Includes this view itself; a view without a document gets an empty list.
  std::vector<CLvex40View *> out;
  for (CLvex40View *v : g_views)
    if (v->m_doc == m_doc && m_doc) out.push_back(v);
  return out;
}

void CLvex40View::StoreDefaults() {
  s_defaults[0] = m_showGrid, s_defaults[1] = m_snapGrid, s_defaults[2] = m_showGuides;
  s_defaults[3] = m_snapGuides, s_defaults[4] = m_showSlices, s_defaults[5] = m_showRulers;
}

BOOL CLvex40View::CreateForDocument(CLvex40Doc *doc, CWnd *parent, const RECT &rc, UINT id) {
  if (!doc || !RegisterImageViewClass()) return FALSE;
  // Set before the window is made, since messages that arrive during CreateEx already reach the
  // handlers.
  m_doc = doc;
  if (!CreateEx(0, LV_IMAGEVIEW_CLASS, "", WS_CHILD | WS_VISIBLE, rc, parent, id, nullptr)) return FALSE;
  // the document's list of views: commands routed to the view go on to its document
  if (m_pDocument != doc) doc->AddView(this);
  m_dropTarget.m_view = this;
  m_dropTarget.Register(this);
  OnInitialUpdate();
  return m_attached;
}

void CLvex40View::OnInitialUpdate() {
  ::SetWindowLongPtrA(m_hWnd, 0, LONG_PTR(this));
  ::SetWindowLongPtrA(m_hWnd, 8, LONG_PTR(m_doc));
  // When the picture cannot be shown the view stops here and is not entered in the document's and
  // the map's lists.
  if (m_doc->IsEmbedded() ? !InitEmbeddedView() : !SetInitialZoom()) return;
  if (WA *edit = m_doc->GetEditReadWA()) {
    ::SendMessageA(m_hWnd, WM_LV_VIEWNOTE, 0, LPARAM(edit));
    // SendMessage returns after the message is handled, so the reference can be given back
    // straight away.
    edit->Release();
  } else {
    ::SendMessageA(m_hWnd, WM_LV_VIEWNOTE, 2, 0);
  }
  ViewHost()->UpdateFrameTitle(::GetParent(m_hWnd));
  // Entered last, when the context, zoom and scroll position exist for whoever calls the view
  // through these lists.
  m_doc->AddImageView(this);
  if (CMapRect *map = Map()) map->AddView(this);
}

// Attaches the document's composite and scrolls to the top left; 0 when it cannot be shown.
int CLvex40View::ShowCompositeFromTopLeft() {
  WA *composite = m_doc->GetCompositeWA();
  if (!composite) return 0;
  int ok = 0;
  // AttachImage throws when no context can be made. The exception is turned into 0 here, so that
  // the composite is released on that path too.
  try {
    ok = AttachImage(composite);
  } catch (const zkdrawerror &) {
    ok = 0;
  }
  composite->Release();
  if (!ok) return 0;
  CZelkoScrollView::ScrollToPoint(0, 0, TRUE);
  // The base class has put the origin at the top left; now the bars get the zoomed size and the
  // context the resulting origin.
  UpdateScrollSizes(TRUE);
  return 1;
}

// A view of an embedded image: at 100 %, scrolled to the top left, without rulers.
int CLvex40View::InitEmbeddedView() {
  // Must be set before the picture is shown, because UpdateScrollSizes does nothing while it is 0.
  m_attached = 1;
  m_showRulers = 0;
  const int w = m_doc->ImageWidth(), h = m_doc->ImageHeight();
  m_percent = 100.0;
  m_zoom = lvzoom::MappingForPercent(w, h, 100.0);
  return ShowCompositeFromTopLeft();
}

int CLvex40View::SetInitialZoom() {
  m_attached = 1;
  const int w = m_doc->ImageWidth(), h = m_doc->ImageHeight();
  SIZE client = ViewHost()->MdiClientSize();
  const int n = lvzoom::FirstZoomDivisor(w, h, client.cx, client.cy);
  try {
    // A side shorter than the divisor would become 0, hence the least size of 1. The ratio is
    // image pixels to one screen pixel: an 800 by 600 image with n = 2 maps to 400 by 300, the
    // ratio is 2, and 100 / 2 = 50 goes to NearestStep.
    ZKXFORM first = lvzoom::Mapping(w, h, std::max(1, w / n), std::max(1, h / n));
    double r = lvzoom::Ratio(first.GetXFactor());
    // The mapping is then made again from the step, so that m_percent and m_zoom agree.
    m_percent = lvzoom::NearestStep(100.0 / r);
    m_zoom = lvzoom::MappingForPercent(w, h, m_percent);
  } catch (const xfol_overflow &) {
    m_percent = 100.0;
    m_zoom = lvzoom::MappingForPercent(w, h, 100.0);
  }
  if (!ShowCompositeFromTopLeft()) return 0;
  ViewHost()->InitRulers(this);
  return 1;
}

// ---- the draw context ---------------------------------------------------------------------

void CLvex40View::ResetDisplayOptions() {
  // One entry for each slot that OptionIndex can give, in its order.
  m_options[0] = ZK_CDOPTFV(0, 1, 2, 2, 1);
  m_options[1] = ZK_CDOPTFV(1, 1, 16, 3, 1);
  m_options[2] = ZK_CDOPTFV(1, 1, 256, 3, 1);
  m_options[3] = ZK_CDOPTFV(0, 0, 256, 0, 1);
  m_options[4] = ZK_CDOPTFV(1, 0, 16777216, 1, 1);
  m_options[5] = ZK_CDOPTFV(0, 0, 256, 0, 1);
  m_options[6] = ZK_CDOPTFV(1, 0, 16777216, 1, 1);
}

ZK_CDOPTFV CLvex40View::GetDisplayOptions(int type) const { return m_options[OptionIndex(type)]; }
void CLvex40View::SetDisplayOptions(int type, const ZK_CDOPTFV &o) { m_options[OptionIndex(type)] = o; }

int CLvex40View::ApplyDisplayOptions() {
  // The lock is recursive, so AttachImage can call this while holding it.
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  if (!m_dc || !m_doc) return 0;
  WA *c = m_doc->GetCompositeWA();
  if (!c) return 0;
  // The options depend on the type of the present composite, so they must be applied again
  // whenever that changes.
  m_dc->SetDrawOptions(GetDisplayOptions(c->GetInfo().type));
  c->Release();
  return 1;
}

namespace {
// The colour and dither dialog's callbacks; the user word is the dialog's run below.
struct ViewOptRun {
  CLvex40View *view;
  int type;
  ZK_CDOPTFV *options;
};
int ViewOptSlow(long user, int, const ZK_CDOPT &options) {
  CLvex40View *v = reinterpret_cast<ViewOptRun *>(user)->view;
  std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
  return v->m_dc ? v->m_dc->IsFastDrawAllowed(options) : 0;
}
int ViewOptAvailable(long, int type, const ZK_CDOPT &options, int &direct) { return IsOptionAvailable(type, options, direct); }
void ViewOptApply(long user) {
  auto *r = reinterpret_cast<ViewOptRun *>(user);
  {
    std::lock_guard<std::recursive_mutex> lock(r->view->m_viewLock);
    // options points into the view's m_options, so the values applied here are the ones the view
    // keeps.
    if (r->view->m_dc) r->view->m_dc->SetDrawOptions(*r->options);
  }
  if (r->view->m_hWnd) ::InvalidateRect(r->view->m_hWnd, nullptr, FALSE);
}
// Help: the topic that string 330 names ("@" and the help context), over the view's top window.
void ViewOptHelp(long user) {
  auto *r = reinterpret_cast<ViewOptRun *>(user);
  const char *topic = ViewText(330);
  LVSITE *site = DocHost()->Site();
  char path[MAX_PATH] = "";
  // Without a leading "@", a site or a help path there is no help to open. A text of "@120" opens
  // context 120.
  if (topic[0] != '@' || !site || !LVGetHelpPath(site, path, sizeof path)) return;
  LvWinHelp(r->view->m_hWnd ? ::GetAncestor(r->view->m_hWnd, GA_ROOT) : nullptr, path, HELP_CONTEXT,
            ULONG_PTR(strtoul(topic + 1, nullptr, 10)));
}
}  // namespace

void CLvex40View::OnColorDitherOptions() {
  if (!m_doc || !m_hWnd) return;
  WA *c = m_doc->GetCompositeWA();
  if (!c) return;
  const int type = c->GetInfo().type;
  // Only the type is needed, so the composite is not held while the dialog is open.
  c->Release();
  // A reference to the view's own slot and not a copy: what the dialog changes stays in force for
  // this image type.
  ZK_CDOPTFV &options = m_options[OptionIndex(type)];
  ViewOptRun run = {this, type, &options};
  SelectColorDitherOptions(::GetAncestor(m_hWnd, GA_ROOT), type, options, ViewOptSlow, ViewOptAvailable,
                           ViewOptApply, ViewOptHelp, long(reinterpret_cast<intptr_t>(&run)));
}

void CLvex40View::ConfigureDrawContext() {
  // The caller holds m_viewLock and has made sure of m_dc. A new context knows nothing of the
  // view, so mask, profiles, grid and guides are all handed over again here.
  if (WA *mask = m_doc->GetCompositeMaskWA()) {
    m_dc->SetDrawContextMask(mask);
    mask->Release();
  }
  const char *monitor = nullptr, *target = nullptr;
  int monitorIntent = 0, targetIntent = 0;
  if (ViewHost()->ColorManagement(&monitor, &target, &monitorIntent, &targetIntent))
    m_dc->SetColorProfiles(monitor, target, monitorIntent, targetIntent);
  CLayersManager *layers = m_doc->Layers();
  m_dc->showGrid(m_showGrid);
  m_dc->setGridOffset(POINT{m_originX, m_originY});
  m_dc->setGridResolution(ViewHost()->GridResolution());
  SetGridAndGuideParams();
  m_dc->showGuides(m_showGuides);
  if (layers)
    for (const GuideInfo &g : layers->Guides()) m_dc->addGuide(g.position, g.horizontal);
}

// The grid's step goes to the draw context in image pixels, converted from the program's unit at
// the image's horizontal resolution; a step that is no positive number gives the plain 64 pixels.
void CLvex40View::SetGridAndGuideParams() {
  unsigned long colour = 0;
  int style = 0, unit = 2, subdivisions = 1;
  double step = 64.0;
  ViewHost()->GridSettings(&colour, &style, &step, &unit, &subdivisions);
  CLayersManager *layers = m_doc ? m_doc->Layers() : nullptr;
  // Without layers both halves hold 0x60, which is 96.
  const DWORD resolution = layers ? layers->Resolution() : 0x00600060;
  // A unit outside 0 to 3 is read as 2, the unit also converted to, so the step then passes as
  // pixels.
  double pixels = ConvertLengthUnit(step, unit >= 0 && unit <= 3 ? unit : 2, 2, resolution);
  if (!std::isfinite(pixels) || pixels <= 0) pixels = 64.0;
  // Keeps the step within what the float parameters below can hold and above zero.
  pixels = std::clamp(pixels, 1e-3, 1e9);
  m_dc->setGridParams(colour, style, float(pixels), float(pixels), std::max(1, subdivisions));
  ViewHost()->GuideSettings(&colour, &style);
  m_dc->setGuideParams(colour, style);
}

void CLvex40View::ApplyGridSettings() {
  {
    // The lock covers the work on the context and is let go before the window is invalidated.
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    if (!m_dc) return;
    SetGridAndGuideParams();
    m_dc->InvalidateImageBits(nullptr);
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

int CLvex40View::AttachImage(WA *image) {
  // ZoomedSize and the clamping work from m_info, so it has to be right before the transform is
  // set. A null image leaves the old values.
  if (image) m_info = image->GetInfo();
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  // The old context goes before the notifier it was made with.
  delete m_dc;
  m_dc = nullptr;
  delete m_ntf;
  m_ntf = new REDRAWNTF(m_hWnd);
  m_dc = WACreateDrawContext(image, m_ntf);
  // Thrown with m_dc null, a state the other methods check for; ShowCompositeFromTopLeft turns the
  // exception into a failure.
  if (!m_dc) throw zkdrawerror();
  ConfigureDrawContext();
  UpdateDrawTransform(TRUE);
  m_dc->SetMonitorGamma(ViewHost()->MonitorGamma());
  // Attaching goes back to the standard display options, while RecreateDrawContext keeps the ones
  // chosen.
  ResetDisplayOptions();
  ApplyDisplayOptions();
  return 1;
}

// The program's colour-management settings (while its functions are bound) go to the draw
// context, which shows the whole image again.
void CLvex40View::ApplyColorManagement() {
  const char *monitor = nullptr, *target = nullptr;
  int monitorIntent = 0, targetIntent = 0;
  if (!ViewHost()->ColorManagement(&monitor, &target, &monitorIntent, &targetIntent)) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    if (!m_dc) return;
    m_dc->SetColorProfiles(monitor, target, monitorIntent, targetIntent);
    // The changed profiles touch every pixel, so the palette is handled again and the whole
    // image's bits are dropped before the repaint.
    m_dc->WAPaletteChanged();
    m_dc->InvalidateImageBits(nullptr);
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ViewHost()->UpdateNavigatorRect(this);
}

// Makes a new context for the document's present composite but keeps notifier, zoom and display
// options, where AttachImage starts afresh. Used after a change of image, it also brings the
// scroll range, frame title, status text and note message up to date.
int CLvex40View::RecreateDrawContext() {
  if (!m_attached || !m_doc) return 0;
  WA *composite = m_doc->GetCompositeWA();
  if (!composite) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    delete m_dc;
    if (!m_ntf) m_ntf = new REDRAWNTF(m_hWnd);
    m_dc = WACreateDrawContext(composite, m_ntf);  // its repaints reach the window as at attaching
    if (m_dc) {
      ConfigureDrawContext();
      m_dc->SetMonitorGamma(ViewHost()->MonitorGamma());
    }
  }
  // Read before the release, after which the composite may be gone.
  const WAINFO info = composite->GetInfo();
  composite->Release();
  if (info.width != m_info.width || info.height != m_info.height) {
    try {
      // the present ratio kept for both axes
      double r = lvzoom::Ratio(m_zoom.GetXFactor());
      // The size on screen is the image size divided by the ratio, rounded: a width of 1001 at
      // ratio 2 gives 500.5 + 0.5 = 501. The cap at 1e9 keeps the value within a LONG.
      m_zoom = lvzoom::Mapping(info.width, info.height, LONG(std::min(1e9, std::trunc(info.width / r + 0.5))),
                               LONG(std::min(1e9, std::trunc(info.height / r + 0.5))));
    } catch (const xfol_overflow &) {
      m_zoom = lvzoom::MappingForPercent(info.width, info.height, 100.0);
      m_percent = 100.0;
    }
    // UpdateScrollSizes reads the image size from here, so it is stored before that call.
    m_info = info;
    UpdateScrollSizes(FALSE);
  }
  // Needed even when the size is unchanged, because the new context has no transform yet.
  UpdateDrawTransform(FALSE);
  ApplyDisplayOptions();
  m_info = info;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ViewHost()->UpdateFrameTitle(::GetParent(m_hWnd));
  // the status bar tells the new size at once
  if (ViewHost()->ActiveImageWindow() == m_hWnd) ViewHost()->UpdateImageStatusText();
  if (WA *edit = m_doc->GetEditReadWA()) {
    ::SendMessageA(m_hWnd, WM_LV_VIEWNOTE, 0, LPARAM(edit));
    edit->Release();
  } else {
    ::SendMessageA(m_hWnd, WM_LV_VIEWNOTE, 2, 0);
  }
  return m_dc != nullptr;
}

// ---- transform, visible rectangle, scrolling ---------------------------------------------

int CLvex40View::UpdateDrawTransform(BOOL redraw) {
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  // Without a context there is nothing to set, which counts as success.
  if (!m_dc) return 1;
  XFFACT fx = m_zoom.GetXFactor(), fy = m_zoom.GetYFactor();
  // The context's mapping is the zoom moved by the scroll origin. A centred image has a negative
  // origin, so it moves right or down. The result is 0 when a shift fails, though the mapping is
  // still handed over.
  int ok = fx.shift(-m_x) && fy.shift(-m_y);
  m_dc->SetXF(ZKXFORM(fx, fy), redraw);
  ViewHost()->UpdateNavigatorRect(this);
  if (m_showRulers && m_hWnd) ViewHost()->UpdateRulers(this);
  return ok;
}

RECT CLvex40View::MapClientRectToImage(const RECT &client) {
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  RECT r = client;
  // Without a context the rectangle comes back unchanged, still in client coordinates.
  if (m_dc) m_dc->ClientToWARect(r, XF_COVER);
  return r;
}

POINT CLvex40View::MapClientPointToImage(POINT client) {
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  if (m_dc) m_dc->ClientToWA(client, XF_POINT);
  return client;
}

POINT CLvex40View::ClientToImage(POINT p) const {
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  if (m_dc) m_dc->ClientToWA(p, XF_POINT);
  return p;
}

void CLvex40View::CheckVisibleRect() {
  CMapRect *map = Map();
  // The map is told nothing before OnInitialUpdate has entered the view in it.
  if (!map || !map->HasView(this)) return;
  RECT c = {};
  ::GetClientRect(m_hWnd, &c);
  RECT v = MapClientRectToImage(c);
  // Several paths come here for one scroll or zoom; comparing with the last rectangle reported
  // keeps the map from being told the same area again.
  if (!EqualRect(&v, &m_visible)) {
    map->OnViewScrolled(this);
    m_visible = v;
  }
}

SIZE CLvex40View::ZoomedSize() const {
  RECT r = {0, 0, m_info.width, m_info.height};
  // The zoom maps from screen to image, so the reverse gives the size on screen.
  m_zoom.RevXForm(r, XF_NEAREST);
  return SIZE{std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top)};
}

// The client size the view would have without scroll bars.
SIZE CLvex40View::TrueClientSize() const {
  // With an 800 wide client beside a 17 wide vertical bar this gives 817. The zoom methods centre
  // by this size, as the bars may come or go with the new zoom.
  SIZE c = ClientSize(m_hWnd);
  const DWORD style = m_hWnd ? DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)) : 0;
  if (style & WS_VSCROLL) c.cx += ::GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) c.cy += ::GetSystemMetrics(SM_CYHSCROLL);
  return c;
}

// The zoomed image is the scroll size: the bars show where it does not fit, the origin goes
// negative where it is centred.
void CLvex40View::UpdateScrollSizes(BOOL redraw) {
  if (!m_attached) return;
  // Setting the sizes can change the scroll origin, so the transform follows it, and the visible
  // rectangle, which is mapped through that transform, comes last.
  SetScrollSizesQuiet(MM_TEXT, ZoomedSize(), sizeDefault, sizeDefault);
  UpdateDrawTransform(redraw);
  CheckVisibleRect();
}

void CLvex40View::ScrollToPoint(int x, int y) {
  if (!m_attached || !m_hWnd) return;
  CZelkoScrollView::ScrollToPoint(x, y, TRUE);
}

// Every scroll (bars, wheel, Navigator, zoom) comes here: the drawing follows the new origin.
BOOL CLvex40View::OnScrollBy(CSize size, BOOL doScroll) {
  const POINT before = {m_x, m_y};
  const BOOL moved = CZelkoScrollView::OnScrollBy(size, doScroll);
  // The origin itself is compared, so nothing is redone when it has not changed, whatever the base
  // class answers.
  if (m_x == before.x && m_y == before.y) return moved;
  if (m_transform) {
    // The handles lie in client coordinates: scrolling from 100 to 130 moves them by -30.
    TransformHandles()->Scrolled(before.x - m_x, before.y - m_y);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);  // the handles are drawn again where they now lie
  }
  UpdateDrawTransform(FALSE);
  CheckVisibleRect();
  return moved;
}

RECT CLvex40View::GetImageRect() const { return RECT{0, 0, m_info.width, m_info.height}; }

POINT CLvex40View::ClampToImage(POINT p) const {
  // The inner max keeps the upper limit from falling below the lower one for an empty image, which
  // std::clamp does not allow.
  p.x = std::clamp<LONG>(p.x, 0, std::max(0, m_info.width - 1));
  p.y = std::clamp<LONG>(p.y, 0, std::max(0, m_info.height - 1));
  return p;
}

int CLvex40View::GetViewGeometry(POINT *origin, SIZE *size, double *percent) const {
  if (!m_attached) return 0;
  // The picture's top left in client coordinates, positive where the picture is centred. Each out
  // pointer may be null.
  if (origin) *origin = POINT{-m_x, -m_y};
  if (size) *size = ZoomedSize();
  if (percent) *percent = m_percent;
  return 1;
}

// ---- drawing ------------------------------------------------------------------------------

void CLvex40View::InvalidateImageRect(const RECT *rc, BOOL erase) {
  if (!m_attached || !m_dc || !m_hWnd) return;
  RECT w = {};
  {
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    // Tested again under the lock, since the test above was made without it.
    if (!m_dc) return;
    m_dc->InvalidateImageBits(rc);
    if (rc) {
      // The rectangle comes in image coordinates and is turned into client ones for the window;
      // null means the whole image and the whole client.
      w = *rc;
      m_dc->WAToClientRect(w, XF_COVER);
    }
  }
  // a rectangle reaching past the picture (a layer moved or transformed beyond the canvas)
  // has ground around the picture to paint again, which only the erasing paints
  if (rc && !erase) {
    const SIZE z = ZoomedSize();
    const RECT image = {-m_x, -m_y, -m_x + z.cx, -m_y + z.cy};
    RECT inside;
    ::IntersectRect(&inside, &w, &image);
    // Erasing is asked for as soon as some part of the rectangle lies outside the picture.
    erase = !::EqualRect(&inside, &w);
  }
  ::InvalidateRect(m_hWnd, rc ? &w : nullptr, erase);
}

LRESULT CLvex40View::OnRectComposed(WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return 0;
  HWND frame = ::GetParent(m_hWnd);
  if (frame && ::IsIconic(frame)) return 0;
  // The four edges come as unsigned 16-bit halves, so each lies in 0 to 65535: a wParam of
  // 0x0014000A means left 10 and top 20.
  RECT rc = {LONG(LOWORD(wParam)), LONG(HIWORD(wParam)), LONG(LOWORD(lParam)), LONG(HIWORD(lParam))};
  InvalidateImageRect(&rc, FALSE);
  ::UpdateWindow(m_hWnd);
  for (CLvex40View *v : DocViews()) {
    // This view was painted above; the others of the same document get the same image rectangle,
    // each through its own zoom.
    if (v == this) continue;
    v->InvalidateImageRect(&rc, FALSE);
    if (wParam) ::UpdateWindow(v->m_hWnd);
  }
  return 0;
}

namespace {
// Null means that no slices are drawn.
SliceOverlayProc g_sliceOverlay = nullptr;
}
void SetSliceOverlayProc(SliceOverlayProc proc) { g_sliceOverlay = proc; }

namespace {
ToolOverlayProc g_toolOverlay = nullptr;
}
void SetToolOverlayProc(ToolOverlayProc proc) { g_toolOverlay = proc; }

void CLvex40View::OnPaint() {
  PAINTSTRUCT ps;
  HWND frame = ::GetParent(m_hWnd);
  if (frame && ::IsIconic(frame)) {
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, WPARAM(dc), 0);
    ::DrawIcon(dc, 0, 0, ::LoadIconA(nullptr, IDI_APPLICATION));
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (dc) {
    // Held for the whole drawing, so that the context cannot be replaced or deleted while it
    // paints.
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    if (m_dc) {
      HRGN rgn = ::CreateRectRgnIndirect(&ps.rcPaint);
      // Saved and restored round Draw, so that the slice overlay starts from the DC's original
      // state.
      int saved = ::SaveDC(dc);
      m_dc->Draw(dc, rgn, m_hWnd, ViewHost()->ActiveImageWindow() != m_hWnd ? 1 : 0, 0, nullptr);
      ::RestoreDC(dc, saved);
      ::DeleteObject(rgn);
      if (m_showSlices && g_sliceOverlay) g_sliceOverlay(this, dc, &ps.rcPaint);
    }
  }
  if (dc && m_dc && g_toolOverlay) g_toolOverlay(this, dc);
  // Drawn last, so that the handles lie over the picture and the overlays.
  if (dc && m_transform) TransformHandles()->DrawHandles(dc);
  ::EndPaint(m_hWnd, &ps);
}

BOOL CLvex40View::OnEraseBkgnd(HDC dc) {
  HWND frame = ::GetParent(m_hWnd);
  if (frame && ::IsIconic(frame)) return TRUE;
  if (!m_dc) return BOOL(::DefWindowProcA(m_hWnd, WM_ERASEBKGND, WPARAM(dc), 0));
  // An origin of 0 or more in both axes means that the picture is not centred and leaves no ground
  // to fill; the painting covers the rest.
  if (m_x >= 0 && m_y >= 0) return TRUE;
  RECT client = {};
  ::GetClientRect(m_hWnd, &client);
  const SIZE z = ZoomedSize();
  RECT image = {-m_x, -m_y, -m_x + z.cx, -m_y + z.cy};
  HRGN rgn = ::CreateRectRgnIndirect(&client);
  HRGN img = ::CreateRectRgnIndirect(&image);
  if (!rgn || !img) {
    if (rgn) ::DeleteObject(rgn);
    if (img) ::DeleteObject(img);
    return BOOL(::DefWindowProcA(m_hWnd, WM_ERASEBKGND, WPARAM(dc), 0));
  }
  // What is left of the client outside the picture. The picture itself is not erased, as OnPaint
  // draws over it.
  int kind = ::CombineRgn(rgn, rgn, img, RGN_DIFF);
  if (kind != NULLREGION && kind != ERROR) {
    ::FillRgn(dc, rgn, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT frameRc = image;
    // A black line just outside the picture and a white one outside that: with the picture's left
    // at 20 they lie at 19 and 18.
    for (int k = 0; k < 2; ++k) {
      ::InflateRect(&frameRc, 1, 1);
      HPEN pen = ::CreatePen(PS_SOLID, 1, k ? RGB(255, 255, 255) : RGB(0, 0, 0));
      HGDIOBJ old = ::SelectObject(dc, pen);
      POINT pts[5] = {{frameRc.left, frameRc.top},
                      {frameRc.right - 1, frameRc.top},
                      {frameRc.right - 1, frameRc.bottom - 1},
                      {frameRc.left, frameRc.bottom - 1},
                      {frameRc.left, frameRc.top}};
      ::Polyline(dc, pts, 5);
      ::SelectObject(dc, old);
      ::DeleteObject(pen);
    }
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    // The ground was just filled, so the guides that run across it are drawn again here.
    if (m_dc) m_dc->drawGuides(dc, m_hWnd, client, image);
  }
  ::DeleteObject(rgn);
  ::DeleteObject(img);
  return TRUE;
}

void CLvex40View::OnSize() {
  const POINT before = {m_x, m_y};
  UpdateBarsCentred();
  if (!m_attached) return;
  UpdateScrollSizes(TRUE);
  // Centring can change the origin too: from -20 to -50 the picture moves 30 to the right, and the
  // handles with it.
  if (m_transform && (m_x != before.x || m_y != before.y)) TransformHandles()->Scrolled(before.x - m_x, before.y - m_y);
}

// ---- activation ---------------------------------------------------------------------------

void CLvex40View::OnActivateView(BOOL activate, CView *activated, CView *deactivated) {
  if (activate)
    Activate();
  else
    Deactivate(activated == this ? nullptr : dynamic_cast<CLvex40View *>(activated));  // a frame names itself
  (void)deactivated;
}

void CLvex40View::Activate() {
  // Read before this view takes its place, so that the message below can name the view that was
  // active; it names none when that was this view already.
  HWND previous = ViewHost()->ActiveImageWindow();
  ViewHost()->SetActiveImageWindow(m_hWnd);
  if (m_doc) m_doc->SetActiveImageView(this);
  ViewHost()->UpdateImageStatusText();
  ::SendMessageA(m_hWnd, WM_LV_VIEWACTIVE, 1, LPARAM(previous != m_hWnd ? previous : nullptr));
  if (CMapRect *map = Map()) map->Prioritize(this);
  // The first time round the window is painted at once, then the map is told what is visible and
  // the document asked to show the whole image.
  if (m_firstActivation) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
    if (CMapRect *map = Map()) map->OnViewScrolled(this);
    m_firstActivation = 0;
    if (m_doc) m_doc->ShowWholeImage();
  }
  UpdateCloseMenuItem();
  // Views opened later start with the switches of the view last activated.
  StoreDefaults();
  SetTracker(ViewHost()->MoveToolOn() ? 1 : 0);
  // the open Text window edits this document's active layer (its edit of another image's
  // layer ends)
  if (m_doc) CLvex40Doc::RetargetTextDialog(m_doc, m_doc->GetActiveLayer());
  // (a new image's frame is activated before its view exists: the view's own activation,
  // which follows once it is made, is what tells the palettes)
  ViewHost()->ViewActivated(this);
}

void CLvex40View::UpdateCloseMenuItem() {
  if (!m_attached || !m_hWnd || !m_doc) return;
  HWND frame = ::GetParent(m_hWnd);
  HMENU sys = frame ? ::GetSystemMenu(frame, FALSE) : nullptr;
  if (!sys) return;
  char name[129] = "";
  // The container is named just for the last view of an embedded document; otherwise the name
  // stays empty and the plain text is used.
  if (m_doc->IsEmbedded() && m_doc->ImageViewCount() <= 1) m_doc->CopyContainerName(name, sizeof name);
  std::string text;
  if (name[0]) {
    // The format's length and the whole name buffer together leave room for the text with the name
    // put in.
    std::vector<char> b(std::strlen(ViewText(346)) + sizeof name);
    std::snprintf(b.data(), b.size(), ViewText(346), name);
    text = b.data();
  } else {
    text = ViewText(348);
  }
  ::ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, text.c_str());
}

void CLvex40View::Deactivate(CLvex40View *next) {
  // Another view may have made itself active already, and its entry must not be cleared.
  if (ViewHost()->ActiveImageWindow() == m_hWnd) ViewHost()->SetActiveImageWindow(nullptr);
  ::SendMessageA(m_hWnd, WM_LV_VIEWACTIVE, 0, LPARAM(next ? next->m_hWnd : nullptr));
  SetTracker(0);
}

// ---- the window procedure ----------------------------------------------------------------

LRESULT CLvex40View::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (LVSITE *site = DocHost()->Site()) {
    // The site sees each message before the view does. When it takes one, its result is the answer
    // and none of the view's own handling runs.
    MSG m = {m_hWnd, msg, wParam, lParam, 0, {0, 0}};
    int result = 0;
    if (LVIsSomethingInterest(site, &m, 4, &result)) return result;
  }
  return HandleViewMessage(msg, wParam, lParam);
}

LRESULT CLvex40View::HandleViewMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT picked = 0;
  // A running transform has first call on a message, then point picking, then the view's own
  // handlers. Whatever none of them takes goes to the scroll view.
  if (TransformMessage(msg, wParam, lParam, &picked)) return picked;
  if (PointPickMessage(this, msg, wParam, lParam, &picked)) return picked;
  bool handled = false;
  LRESULT r = HandleMessage(msg, wParam, lParam, &handled);
  if (handled) return r;
  return CZelkoScrollView::WindowProc(msg, wParam, lParam);
}

LRESULT CLvex40View::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool *handled) {
  *handled = true;
  // A case that breaks out ends at the bottom, where handled is set to false; a case that returns
  // has dealt with the message, except WM_DESTROY, which clears the flag itself.
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(HDC(wParam));
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_DESTROY:
      // Done while the window still exists, since ending the picking, the move tool and the
      // transform may need it. The base class gets the message afterwards.
      CNavigatorWnd::ViewGone(this);
      if (PointPickingRuns(this)) EndPointPicking();
      DeleteMoveTool();
      EndTransform();  // not applied
      if (m_doc) {
        if (CMapRect *map = Map()) map->RemoveView(this);
        m_doc->RemoveImageView(this);
        if (ViewHost()->ActiveImageWindow() == m_hWnd) ViewHost()->SetActiveImageWindow(nullptr);
      }
      {
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        delete m_dc;
        m_dc = nullptr;
      }
      *handled = false;
      return 0;
    case WM_COMMAND:
      // Commands unknown to the view fall through to the base class.
      if (HIWORD(wParam) == 0 && OnViewCommand(LOWORD(wParam))) return 0;
      break;
    case WM_RECTCOMPOSED:
      return OnRectComposed(wParam, lParam);
    case WM_LV_FLUSHREDRAW:
      // Posted by Notify, possibly more than once; a later one finds the region already emptied.
      if (m_ntf) m_ntf->FlushInvalidRgn();
      return 0;
    case WM_LV_VIEWACTIVE: {
      HWND parent = ::GetParent(m_hWnd);
      return parent ? ::SendMessageA(parent, msg, wParam, lParam) : 0;
    }
    case WM_LV_SMOOTHEDGE: {
      MSG m;
      // Takes up to 16 waiting messages of the same kind out of the queue, so that a burst of them
      // leads to one smoothing.
      for (int i = 0; i < 16 && ::PeekMessageA(&m, m_hWnd, WM_LV_SMOOTHEDGE, WM_LV_SMOOTHEDGE, PM_REMOVE); ++i) {
      }
      ++m_smoothEdges;
      if (m_doc) m_doc->SmoothEdgeSelection();
      return 0;
    }
    case WM_LV_EMPTYREGION:
      // The region is the caller's and is emptied in place.
      if (wParam) ::SetRectRgn(HRGN(wParam), 0, 0, 0, 0);
      return 1;
    case WM_LV_VIEWNOTE:
      return 0;
    case WM_RBUTTONDOWN: {
      // the layers under the pointer; the chosen one becomes the active layer. Not with a
      // painting tool current, and not while the left button drags (a stroke, a selection's
      // outline, a moved layer): the menu's loop would take the release, and the drag would
      // go on after it
      if (!m_dc || m_transform || !m_doc || ViewHost()->PaintingBrushCurrent()) break;
      if ((wParam & MK_LBUTTON) || ::GetCapture() == m_hWnd) return 0;
      // The casts to short keep the sign, as a pointer left of or above the client has negative
      // coordinates: 0xFFFF is -1.
      POINT client = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      POINT img = ClientToImage(client);
      if (img.x < 0 || img.y < 0 || img.x >= m_info.width || img.y >= m_info.height) break;
      HMENU menu = ::CreatePopupMenu();
      UINT chosen = 0;
      if (ViewHost()->FillLayersMenu(m_doc, menu, img)) {
        POINT screen = client;
        ::ClientToScreen(m_hWnd, &screen);
        chosen = UINT(::TrackPopupMenu(menu, TPM_RETURNCMD, screen.x, screen.y, 0, m_hWnd, nullptr));
      }
      ::DestroyMenu(menu);
      // The command is the layer's index plus one, because TrackPopupMenu answers 0 when nothing
      // is chosen: 3 picks index 2.
      if (chosen) m_doc->SetActiveLayerByIndex(int(chosen) - 1, FALSE, FALSE);
      return 0;
    }
    case WM_LBUTTONDBLCLK:  // a quick second press grabs as the first did
    case WM_LBUTTONDOWN: {
      // a press on an unlocked, shown guide drags it
      POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      int horizontal = 0;
      // Guides are tried before the layer move, so a press on a guide drags the guide even with
      // the move tool on.
      if (!m_tracking && HitTestGuide(p, &horizontal)) {
        m_tracking = 1;
        TrackGuide(p, TRUE);
        return 0;
      }
      if (m_moveTool && !m_moveHook && m_doc && BeginMoveOrCopy(p.x, p.y)) {
        ::SetCapture(m_hWnd);
        m_moving = 1;
        return 0;
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (m_moving && (wParam & MK_LBUTTON)) {
        MoveLayer(short(LOWORD(lParam)), short(HIWORD(lParam)), FALSE);
        return 0;
      }
      if (m_tracking) {
        DrawGuideTracking(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (m_moving) {
        // Cleared before the capture is released, since that sends messages back to this window.
        m_moving = 0;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        EndLayerMove(short(LOWORD(lParam)), short(HIWORD(lParam)), FALSE);
        return 0;
      }
      if (m_tracking) {
        m_tracking = 0;
        RECT c = {};
        ::GetClientRect(m_hWnd, &c);
        POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        const bool inside = ::PtInRect(&c, p);
        // A guide let go outside the client is reported with INT_MIN for both coordinates, which
        // cannot be a pointer position.
        EndGuideTracking(inside ? p.x : INT_MIN, inside ? p.y : INT_MIN, FALSE);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (m_tracking && wParam == VK_ESCAPE) {
        m_tracking = 0;
        // The last argument tells that the drag was given up.
        EndGuideTracking(0, 0, TRUE);
        return 0;
      }
      if (ScrollKey(UINT(wParam))) return 0;  // also under the move tool, which does nothing with them
      if (OnMoveKey(UINT(wParam))) return 0;
      break;
    default:
      break;
  }
  *handled = false;
  return 0;
}

// Page Up/Down and Home/End scroll the picture a page or to its end, as the scroll bars do;
// with Shift sideways. Answers whether the key was one of them.
bool CLvex40View::ScrollKey(UINT key) {
  // A negative state means that the key is down.
  const bool sideways = ::GetKeyState(VK_SHIFT) < 0;
  int code;
  switch (key) {
    case VK_PRIOR: code = SB_PAGEUP; break;  // SB_PAGELEFT is the same code
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return false;
  }
  ::SendMessageA(m_hWnd, sideways ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  return true;
}

// ---- zoom ---------------------------------------------------------------------------------

// Never throws: a denominator beyond 32 bits (which the held zoom range does not make) is read
// as a plain quotient.
double CLvex40View::ZoomRatio() const {
  try {
    return lvzoom::Ratio(m_zoom.GetXFactor());
  } catch (const xfol_overflow &) {
    // The quotient in plain doubles, in the same sense as Ratio: image pixels to one screen pixel,
    // so 2 at 50 %.
    const XFFACT &f = m_zoom.GetXFactor();
    return std::fabs(double(f.anum()) / double(f.den()));
  }
}

void CLvex40View::SetZoomTransform(const ZKXFORM &mapping) {
  const SIZE c = TrueClientSize();
  // The image point in the middle is found with the old zoom and must be taken before m_zoom
  // changes. In the new zoom it becomes w, and scrolling to w less half the client brings it back
  // to the middle: 900 in an 800 wide client scrolls to 500.
  POINT centre = ClampToImage(ClientToImage(POINT{c.cx / 2, c.cy / 2}));
  POINT w = centre;
  mapping.RevXForm(w, XF_POINT);
  m_zoom = mapping;
  // The new scroll range has to be in force first, or the position could be cut to the old one.
  UpdateScrollSizes(TRUE);
  CZelkoScrollView::ScrollToPoint(w.x - c.cx / 2, w.y - c.cy / 2, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ViewHost()->UpdateImageStatusText();
  ViewHost()->UpdateFrameTitle(::GetParent(m_hWnd));
}

static bool ZoomPossible(const CLvex40View *v) {
  HWND frame = v->m_hWnd ? ::GetParent(v->m_hWnd) : nullptr;
  // The positive width also keeps the callers' mapping from starting with an empty image.
  return v->m_dc && v->m_attached && v->m_info.width > 0 && !(frame && ::IsIconic(frame));
}

void CLvex40View::ZoomToPercent(double p) {
  if (!ZoomPossible(this)) return;
  try {
    p = lvzoom::ClampPercent(p);
    // May throw, so m_percent is set after it; on an overflow the old percentage and mapping stay
    // together.
    ZKXFORM mapping = lvzoom::MappingForPercent(m_info.width, m_info.height, p);
    m_percent = p;
    SetZoomTransform(mapping);
  } catch (const xfol_overflow &) {
  }
}

void CLvex40View::SetZoom(double p) {
  // a zoom restored from a workspace or typed into the Navigator is held to the ladder's range
  p = lvzoom::ClampPercent(p);
  if (p == m_percent || !ZoomPossible(this)) return;
  // Percentage and mapping are both prepared before ZoomAtPoint, which takes them over.
  g_pendingPercent = p;
  g_pendingMapping = lvzoom::MappingForPercent(m_info.width, m_info.height, p);
  const SIZE c = TrueClientSize();
  ZoomAtPoint(POINT{(c.cx + 1) / 2, (c.cy + 1) / 2}, FALSE);
}

void CLvex40View::PreparePendingZoom(double p) {
  if (!ZoomPossible(this)) return;
  g_pendingPercent = lvzoom::ClampPercent(p);
  g_pendingMapping = lvzoom::MappingForPercent(m_info.width, m_info.height, g_pendingPercent);
}

static void ZoomAtPickedPoint(POINT *client, void *user) {
  static_cast<CLvex40View *>(user)->ZoomAtPoint(*client, FALSE);
}

int CLvex40View::BeginZoomMode(double p) {
  // The zoom is worked out now and used when a point is picked, which then goes to ZoomAtPoint.
  PreparePendingZoom(p);
  HINSTANCE self = ::GetModuleHandleA(nullptr);
  HCURSOR on = ::LoadCursorA(self, "ZOOMON"), out = ::LoadCursorA(self, "ZOOMOUT");
  // When the program has no such cursors the system's cross and arrow are used.
  if (!on) on = ::LoadCursorA(nullptr, IDC_CROSS);
  if (!out) out = ::LoadCursorA(nullptr, IDC_ARROW);
  return BeginPointPicking(this, on, out, ZoomAtPickedPoint, this);
}

void CLvex40View::ZoomAtPoint(POINT pt, BOOL isImagePoint) {
  if (!ZoomPossible(this)) return;
  try {
    const int H = m_info.height;
    // The ratio before the change. It is needed to read the client point, so it is taken ahead of
    // the new mapping.
    double r = ZoomRatio();
    long long x = pt.x, y = pt.y;
    if (!isImagePoint) {
      x = (long long)std::trunc((pt.x + m_x) * r + 0.5);
      // y is counted from the image's lower edge here, as it is for an image point passed in. With
      // H = 600 and ratio 2, client y 100 at origin 0 gives 600 - 200 = 400; at the new ratio 1 it
      // becomes (600 - 400) / 1 = 200 from the top.
      y = H - (long long)std::trunc((pt.y + m_y) * r + 0.5);
    }
    m_percent = g_pendingPercent;
    m_zoom = g_pendingMapping;
    UpdateDrawTransform(FALSE);
    CheckVisibleRect();
    double r2 = ZoomRatio();
    long long px = (long long)std::trunc(x / r2 + 0.5), py = (long long)std::trunc((H - y) / r2 + 0.5);
    // the bars for the new size, then the origin, without moving pixels: all is painted anew.
    // The origin is measured against the client the bars leave, so that at the far end the
    // last column and row show rather than lying under bars that came with the zoom.
    const SIZE z = ZoomedSize();
    UpdateScrollSizes(FALSE);
    const SIZE c = ClientSize(m_hWnd);
    long long ox = std::max(0LL, px - (c.cx + 1) / 2), oy = std::max(0LL, py - (c.cy + 1) / 2);
    // Keeps the view from running past the far edge: with a zoomed width of 1000, a client of 400
    // and px = 990, ox is 790 at first, then 790 - 190 = 600.
    if (ox + c.cx > z.cx) ox -= ox + c.cx - z.cx;
    if (oy + c.cy > z.cy) oy -= oy + c.cy - z.cy;
    // Held well inside the int range, so that the scrolling can add to it without overflowing.
    CZelkoScrollView::ScrollToPoint(int(std::clamp<long long>(ox, INT_MIN / 2, INT_MAX / 2)),
                                    int(std::clamp<long long>(oy, INT_MIN / 2, INT_MAX / 2)), FALSE);
    // erased too: the margin around an image now smaller than the client shows no old pixels
    // (what resizing the window to recompute its frame's scroll bars gave on the system the
    // program was made for)
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ViewHost()->UpdateImageStatusText();
    ViewHost()->UpdateFrameTitle(::GetParent(m_hWnd));
  } catch (const xfol_overflow &) {
  }
}

void CLvex40View::ZoomToRect(int x1, int y1, int x2, int y2, BOOL imagePoints) {
  if (!ZoomPossible(this)) return;
  try {
    RECT rc = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    RECT clientRc = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &clientRc);
    RECT clientImage = MapClientRectToImage(clientRc);
    if (!imagePoints) rc = MapClientRectToImage(rc);
    RECT image = GetImageRect(), a, b;
    // Both parts must meet the image. This also makes the sides of a greater than zero, so the
    // divisions below are defined.
    if (!IntersectRect(&a, &rc, &image) || !IntersectRect(&b, &clientImage, &image)) return;
    const double r = ZoomRatio();
    // The longer side of the chosen area decides. A 200 by 100 area in a view showing 800 by 600
    // gives 800 / 200 = 4; at a ratio of 2 (50 %) the new zoom is 4 / 2 = 2, or 200 %.
    double factor = (a.bottom - a.top) < (a.right - a.left) ? double(b.right - b.left) / (a.right - a.left)
                                                            : double(b.bottom - b.top) / (a.bottom - a.top);
    // At most 3200 %, the highest entry of kRatioPercent.
    double ratio = std::min(32.0, factor / r);
    g_pendingMapping = lvzoom::Mapping(m_info.width, m_info.height,
                                       LONG(std::max(1.0, std::ceil(m_info.width * ratio))),
                                       LONG(std::max(1.0, std::ceil(m_info.height * ratio))));
    g_pendingPercent = ratio * 100.0;
    // ZoomAtPoint reads its point with the old zoom, so the middle is mapped to the client before
    // anything changes.
    RECT w = a;
    {
      std::lock_guard<std::recursive_mutex> lock(m_viewLock);
      if (m_dc) m_dc->WAToClientRect(w, XF_COVER);
    }
    ZoomAtPoint(POINT{(w.left + w.right) / 2, (w.top + w.bottom) / 2}, FALSE);
  } catch (const xfol_overflow &) {
  }
}

void CLvex40View::SetZoomAndFitFrame(double p, BOOL fitOnly) {
  if (!ZoomPossible(this)) return;
  try {
    // Kept to tell below whether the picture has to be painted again; with fitOnly the zoom stays
    // as it is.
    const ZKXFORM before = m_zoom;
    if (!fitOnly) {
      p = lvzoom::ClampPercent(p);
      m_zoom = lvzoom::MappingForPercent(m_info.width, m_info.height, p);
      m_percent = p;
    }
    // The frame comes first, because the scroll sizes depend on the client it leaves to the view.
    FitFrameToImage(TRUE);
    UpdateScrollSizes(TRUE);
    if (!(before == m_zoom)) {
      const SIZE z = ZoomedSize(), c = ClientSize(m_hWnd);
      ::InvalidateRect(m_hWnd, nullptr, c.cx != z.cx);
    }
    ViewHost()->UpdateImageStatusText();
    ViewHost()->UpdateFrameTitle(::GetParent(m_hWnd));
  } catch (const xfol_overflow &) {
  }
}

void CLvex40View::FitFrameToImage(BOOL clampToClient) {
  if (!m_attached || !m_hWnd || !ViewHost()->FitWindows()) return;
  HWND frame = ::GetParent(m_hWnd);
  // A minimised or maximised frame keeps its size.
  if (!frame || ::IsIconic(frame) || ::IsZoomed(frame)) return;
  const SIZE z = ZoomedSize();
  // the view's window size for the zoomed image, then the frame by the difference
  RECT need = {0, 0, z.cx, z.cy};
  ::AdjustWindowRectEx(&need, DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)) & ~(WS_HSCROLL | WS_VSCROLL), FALSE,
                       DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  RECT now = {}, fr = {};
  ::GetWindowRect(m_hWnd, &now);
  ::GetWindowRect(frame, &fr);
  // How much the view has to grow; the frame grows by the same amount, which leaves its borders
  // and rulers as they are. A view 500 wide that needs 640 takes a frame of 520 to 660.
  const long long dw = (long long)(need.right - need.left) - (now.right - now.left);
  const long long dh = (long long)(need.bottom - need.top) - (now.bottom - now.top);
  HWND client = ::GetParent(frame);
  POINT tl = {fr.left, fr.top};
  // SetWindowPos places a child window in its parent's client coordinates, while GetWindowRect
  // gives screen ones.
  if (client) ::ScreenToClient(client, &tl);
  long long x = tl.x, y = tl.y;
  long long w = std::max<long long>(1, (fr.right - fr.left) + dw), h = std::max<long long>(1, (fr.bottom - fr.top) + dh);
  if (clampToClient && client) {
    RECT c = {};
    ::GetClientRect(client, &c);
    // a side cut to the client area gets its scroll bar: the other side grows by the bar, so
    // that the picture keeps its rows (or columns) beside it
    const bool cutWide = w > c.right, cutHigh = h > c.bottom;
    if (cutWide) h += ::GetSystemMetrics(SM_CYHSCROLL);
    if (cutHigh) w += ::GetSystemMetrics(SM_CXVSCROLL);
    w = std::min<long long>(w, c.right), h = std::min<long long>(h, c.bottom);
    // Moves the frame back inside the client area; the size was cut above, so it fits.
    x = std::clamp<long long>(x, 0, std::max<long long>(0, c.right - w));
    y = std::clamp<long long>(y, 0, std::max<long long>(0, c.bottom - h));
  }
  ::SetWindowPos(frame, nullptr, int(x), int(y), int(w), int(h), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Indexed by the command less ID_VIEW_RATIO_FIRST, so the order must follow the ids and the range
// must not outgrow the table.
static const int kRatioPercent[13] = {3, 6, 13, 17, 25, 50, 100, 200, 400, 600, 800, 1600, 3200};

BOOL CLvex40View::ZoomCommandEnabled(UINT id, BOOL *checked) {
  BOOL c = FALSE, e = FALSE;
  const bool dc = m_dc != nullptr;
  switch (id) {
    case ID_VIEW_ORIGINAL:
    case ID_VIEW_ORIGINAL2:
      e = dc && m_percent != 100.0;
      c = id == ID_VIEW_ORIGINAL && m_percent == 100.0;
      break;
    // Greyed at the end of the ladder, where NextStep gives the same percentage back.
    case ID_VIEW_ZOOMIN: e = dc && lvzoom::NextStep(m_percent, true) != m_percent; break;
    case ID_VIEW_ZOOMOUT: e = dc && lvzoom::NextStep(m_percent, false) != m_percent; break;
    case ID_VIEW_ZOOMMODE:
      e = dc;
      c = m_zoomMode;
      break;
    case ID_VIEW_CORRECTSIZE: {
      HWND frame = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
      e = !(m_doc && m_doc->IsEmbeddedInPlace()) && !(frame && ::IsZoomed(frame));
      break;
    }
    default:
      if (id >= ID_VIEW_RATIO_FIRST && id <= ID_VIEW_RATIO_LAST) {
        e = dc && !(m_doc && m_doc->IsEmbeddedInPlace());
        // Compared exactly: a zoom of 33 from another source ticks no ratio.
        c = m_percent == kRatioPercent[id - ID_VIEW_RATIO_FIRST];
      }
      break;
  }
  if (checked) *checked = c;
  return e;
}

// The ids this view answers for. UpdateViewCommand turns away any other id at once, so a new
// command has to be added here as well as in its switch and in OnViewCommand.
BOOL CLvex40View::IsViewCommand(UINT id) {
  if (id >= ID_VIEW_RATIO_FIRST && id <= ID_VIEW_RATIO_LAST) return TRUE;
  if ((id >= 32925 && id <= 32929) || (id >= 32871 && id <= 32873) || (id >= 32876 && id <= 32882)) return TRUE;
  switch (id) {
    case ID_VIEW_ORIGINAL: case ID_VIEW_ORIGINAL2: case ID_VIEW_ZOOMIN: case ID_VIEW_ZOOMOUT: case ID_VIEW_ZOOMMODE:
    case ID_VIEW_CORRECTSIZE: case ID_VIEW_LOCKGUIDES: case ID_VIEW_CLEARGUIDES: case ID_VIEW_SHOWSLICES:
    case ID_VIEW_DISPLAYOPTIONS: case ID_VIEW_REPAINT: case 32863: case 32865: case 33037: case 33085: case 40035:
    case 40036: case 32924:
      return TRUE;
  }
  return FALSE;
}

BOOL CLvex40View::UpdateViewCommand(CCmdUI *ui) {
  const UINT id = ui->m_nID;
  if (!IsViewCommand(id)) return FALSE;
  BOOL enabled = TRUE, checked = FALSE;
  bool hasCheck = false;
  const char *text = nullptr;  // a menu text that follows the switch
  switch (id) {
    case ID_VIEW_SHOWGRID: text = ViewText(m_showGrid ? 10192 : 10191); break;
    // Snapping to something that is not shown is greyed, though the tick keeps its state.
    case ID_VIEW_SNAPGRID: enabled = m_showGrid, checked = m_snapGrid, hasCheck = true; break;
    case ID_VIEW_SHOWGUIDES: text = ViewText(m_showGuides ? 6 : 2); break;
    case ID_VIEW_SNAPGUIDES: enabled = m_showGuides, checked = m_snapGuides, hasCheck = true; break;
    case ID_VIEW_LOCKGUIDES: enabled = m_showGuides, checked = m_lockGuides, hasCheck = true; break;
    case ID_VIEW_CLEARGUIDES: enabled = m_showGuides; break;
    case ID_VIEW_SHOWRULERS: text = ViewText(m_showRulers ? 10194 : 10193); break;
    case ID_VIEW_SHOWSLICES: checked = m_showSlices, hasCheck = true; break;
    case ID_VIEW_DISPLAYOPTIONS:
    case ID_VIEW_REPAINT: break;
    case 32863: case 32865: case 32871: case 32872: case 32873: case 33037: case 33085: case 40035: case 40036:
      enabled = SelectionCommandEnabled(id, &checked);
      hasCheck = id == 33085;
      break;
    default:
      if ((id >= 32876 && id <= 32882) || id == 32924) {
        enabled = TransformCommandEnabled(id);
      } else {
        enabled = ZoomCommandEnabled(id, &checked);
        hasCheck = id == ID_VIEW_ORIGINAL || id == ID_VIEW_ZOOMMODE || (id >= ID_VIEW_RATIO_FIRST && id <= ID_VIEW_RATIO_LAST);
      }
      break;
  }
  // The host can take a command away during a transform but cannot enable one that was refused
  // above.
  if (enabled && !ViewHost()->CommandAllowedInTransform(id)) enabled = FALSE;
  ui->Enable(enabled);
  if (hasCheck) ui->SetCheck(checked ? 1 : 0);
  // texts only for menu items (a bar's button keeps its picture)
  if (text && *text && ui->m_hMenu) {
    char now[128] = "";
    ::GetMenuStringA(ui->m_hMenu, ui->m_nIndex, now, sizeof now, MF_BYPOSITION);
    // Written just when it differs. A text longer than the buffer is read back cut, compares as
    // different and is set each time.
    if (std::strcmp(now, text) != 0) ui->SetText(text);
  }
  return TRUE;
}

BOOL CLvex40View::OnViewCommand(UINT id) {
  // Asked once here, but the branches for grid, guides, rulers, slices and selection run without
  // looking at it.
  const bool allowed = ViewHost()->CommandAllowedInTransform(id);
  switch (id) {
    case ID_VIEW_ORIGINAL:
    case ID_VIEW_ORIGINAL2:
      // A command refused by the host still answers TRUE, so it counts as handled and goes no
      // further.
      if (allowed) ZoomToPercent(100);
      return TRUE;
    case ID_VIEW_ZOOMIN:
    case ID_VIEW_ZOOMOUT:
      if (allowed && ZoomCommandEnabled(id, nullptr)) ZoomToPercent(lvzoom::NextStep(m_percent, id == ID_VIEW_ZOOMIN));
      return TRUE;
    case ID_VIEW_CORRECTSIZE:
      // With fitOnly TRUE the 100 is not used; the frame is fitted to the present zoom.
      if (allowed) SetZoomAndFitFrame(100, TRUE);
      return TRUE;
    case ID_VIEW_ZOOMMODE:
      // The picked point will be zoomed to the next step up from the present percentage.
      if (!m_zoomMode) BeginZoomMode(lvzoom::NextStep(m_percent, true));
      return TRUE;
    case ID_VIEW_SHOWGRID:
      SetShowGrid(!m_showGrid);
      return TRUE;
    case ID_VIEW_SNAPGRID:
      m_snapGrid = !m_snapGrid;
      StoreDefaults();
      return TRUE;
    case ID_VIEW_SHOWGUIDES:
      SetShowGuides(!m_showGuides);
      return TRUE;
    case ID_VIEW_SNAPGUIDES:
      m_snapGuides = !m_snapGuides;
      StoreDefaults();
      return TRUE;
    case ID_VIEW_LOCKGUIDES:
      // Unlike the switches around it, this one is not stored, so it holds for this view alone.
      m_lockGuides = !m_lockGuides;
      return TRUE;
    case ID_VIEW_CLEARGUIDES:
      ClearGuides();
      return TRUE;
    case ID_VIEW_SHOWRULERS:
      m_showRulers = !m_showRulers;
      StoreDefaults();
      // Called for both directions of the switch, after m_showRulers has its new value.
      ViewHost()->InitRulers(this);
      return TRUE;
    case ID_VIEW_SHOWSLICES:
      m_showSlices = !m_showSlices;
      StoreDefaults();
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      return TRUE;
    case 32865:
    case 40036:
      OnDeleteSelection();
      return TRUE;
    case 32863:
    case 40035:
      OnInvertSelection();
      return TRUE;
    case 33037:
      // The last argument tells the four modifications apart, 0 to 3; the name goes along with it.
      OnModifySelection(265, 200, "Border", 0);
      return TRUE;
    case 32871:
      OnModifySelection(285, 100, "Smooth", 1);
      return TRUE;
    case 32872:
      OnModifySelection(394, 100, "Expand", 2);
      return TRUE;
    case 32873:
      OnModifySelection(396, 100, "Contract", 3);
      return TRUE;
    case 33085:
      HideSelectionEdges(!m_edgesHidden);
      return TRUE;
    case ID_VIEW_REPAINT:
      if (allowed && m_hWnd && m_doc && !::IsIconic(::GetParent(m_hWnd))) m_doc->InvalidateImageRect(nullptr, FALSE, FALSE);
      return TRUE;
    case ID_VIEW_DISPLAYOPTIONS:
      if (allowed) OnColorDitherOptions();
      return TRUE;
    default:
      if (id >= ID_VIEW_RATIO_FIRST && id <= ID_VIEW_RATIO_LAST) {
        // Here the zoom changes as well as the frame, unlike ID_VIEW_CORRECTSIZE.
        if (allowed) SetZoomAndFitFrame(kRatioPercent[id - ID_VIEW_RATIO_FIRST], FALSE);
        return TRUE;
      }
      // What is left may be a transform command; its answer decides whether the message goes on to
      // the base class.
      return OnTransformCommand(id);
  }
}
