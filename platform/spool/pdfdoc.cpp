// A printer document as a PDF file made with cairo, one page at a time: each page is one
// image at the device's resolution placed at the printable area on a page of the paper's
// size. cairo writes a page's content when the page is shown, so no document is held.
#include "spool_internal.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

namespace lvspool {

struct PdfDocument::Impl {
  cairo_surface_t *surface = nullptr;
  bool first = true;
};

PdfDocument::~PdfDocument() { Discard(); }

bool PdfDocument::Open(const std::string &path, double widthPt, double heightPt) {
  Discard();
  cairo_surface_t *s = cairo_pdf_surface_create(path.c_str(), widthPt, heightPt);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    unlink(path.c_str());
    return false;
  }
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Lumivex");
  impl_ = new Impl;
  impl_->surface = s;
  path_ = path;
  return true;
}

bool PdfDocument::AddPage(const BYTE *top, int stride, int cx, int cy, int offsetX, int offsetY, int dpiX, int dpiY,
                          double widthPt, double heightPt) {
  if (!impl_ || cx <= 0 || cy <= 0 || dpiX <= 0 || dpiY <= 0) return false;
  if (!impl_->first) cairo_pdf_surface_set_size(impl_->surface, widthPt, heightPt);
  impl_->first = false;
  cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return false;
  }
  cairo_surface_flush(img);
  unsigned char *dst = cairo_image_surface_get_data(img);
  int dstStride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < cy; y++) {
    const BYTE *s = top + (ptrdiff_t)y * stride;
    auto *d = reinterpret_cast<uint32_t *>(dst + (size_t)y * dstStride);
    for (int x = 0; x < cx; x++, s += 3) d[x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
  }
  cairo_surface_mark_dirty(img);
  cairo_t *cr = cairo_create(impl_->surface);
  cairo_scale(cr, 72.0 / dpiX, 72.0 / dpiY);
  cairo_set_source_surface(cr, img, offsetX, offsetY);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_show_page(cr);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
  return st == CAIRO_STATUS_SUCCESS && cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

bool PdfDocument::Close() {
  if (!impl_) return false;
  cairo_surface_finish(impl_->surface);
  bool ok = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(impl_->surface);
  delete impl_;
  impl_ = nullptr;
  if (!ok) unlink(path_.c_str());
  return ok;
}

void PdfDocument::Discard() {
  if (!impl_) return;
  cairo_surface_finish(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  delete impl_;
  impl_ = nullptr;
  unlink(path_.c_str());
}

}  // namespace lvspool
