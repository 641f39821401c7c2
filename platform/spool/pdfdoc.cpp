// A printer document as a PDF file made with cairo, one page at a time: each page is one
// image at the device's resolution placed at the printable area on a page of the paper's
// size. cairo writes a page's content when the page is shown, so no document is held.
// The bytes go through LvReplaceFile: into a file of its own beside the destination, which
// takes the destination's place only when it is whole; every failure keeps the OS's words.
#include "spool_internal.h"

#include <win/replacefile.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace lvspool {

namespace {

std::string OsText(const std::string &path, int err) { return path + ": " + std::strerror(err); }

// The print error of a failed LvReplaceFile call: the system's words when the system failed.
void ReplaceError(const LvReplaceFile &out, const std::string &path) {
  const DWORD code = GetLastError();
  if (out.SystemError()) SetPrintError(code, OsText(path, out.SystemError()));
  else SetPrintError(code, path + ": the file cannot be written.");
}

}  // namespace

struct PdfDocument::Impl {
  LvReplaceFile out;
  cairo_surface_t *surface = nullptr;
  int fd = -1;
  int writeError = 0;  // the first failed write's errno
  bool first = true;

  static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length) {
    auto *self = static_cast<Impl *>(closure);
    while (length > 0 && self->writeError == 0) {
      ssize_t n = ::write(self->fd, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        self->writeError = n < 0 ? errno : EIO;
        break;
      }
      data += n;
      length -= unsigned(n);
    }
    return self->writeError ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
  }
};

PdfDocument::~PdfDocument() { Discard(); }

bool PdfDocument::Open(const std::string &path, double widthPt, double heightPt) {
  Discard();
  if (path.empty()) {
    SetPrintError(ERROR_INVALID_PARAMETER, "No file was named for the document.");
    return false;
  }
  auto *impl = new Impl;
  if (!impl->out.Begin(path.c_str())) {
    ReplaceError(impl->out, path);
    delete impl;
    return false;
  }
  impl->fd = ::open(impl->out.TempPath(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (impl->fd < 0) {
    int err = errno;
    SetPrintError(ERROR_ACCESS_DENIED, OsText(path, err));
    delete impl;  // the replacement is abandoned
    return false;
  }
  cairo_surface_t *s = cairo_pdf_surface_create_for_stream(Impl::Write, impl, widthPt, heightPt);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    SetPrintError(ERROR_NOT_ENOUGH_MEMORY, path + ": " + cairo_status_to_string(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    ::close(impl->fd);
    delete impl;
    return false;
  }
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Lumivex");
  impl->surface = s;
  impl_ = impl;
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
    SetPrintError(ERROR_NOT_ENOUGH_MEMORY, path_ + ": " + std::strerror(ENOMEM));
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
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(impl_->surface);
  if (st == CAIRO_STATUS_SUCCESS) return true;
  if (impl_->writeError) SetPrintError(ERROR_WRITE_FAULT, OsText(path_, impl_->writeError));
  else SetPrintError(ERROR_GEN_FAILURE, path_ + ": " + cairo_status_to_string(st));
  return false;
}

bool PdfDocument::Close() {
  if (!impl_) return false;
  cairo_surface_finish(impl_->surface);
  cairo_status_t st = cairo_surface_status(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  int err = impl_->writeError;
  if (::close(impl_->fd) != 0 && !err && st == CAIRO_STATUS_SUCCESS) err = errno;
  bool ok = st == CAIRO_STATUS_SUCCESS && !err;
  if (!ok) {
    impl_->out.Abort();
    if (err) SetPrintError(err == ENOSPC || err == EFBIG || err == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT,
                           OsText(path_, err));
    else SetPrintError(ERROR_GEN_FAILURE, path_ + ": " + cairo_status_to_string(st));
  } else if (!impl_->out.Commit()) {
    ReplaceError(impl_->out, path_);
    ok = false;
  }
  delete impl_;
  impl_ = nullptr;
  return ok;
}

void PdfDocument::Discard() {
  if (!impl_) return;
  cairo_surface_finish(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  ::close(impl_->fd);
  delete impl_;  // its replacement is abandoned: the temporary file goes, the target stays
  impl_ = nullptr;
}

}  // namespace lvspool
