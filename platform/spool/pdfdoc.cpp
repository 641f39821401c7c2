// A printer document as a PDF file made with cairo, one page at a time: each page is one
// image at the device's resolution placed at the printable area on a page of the paper's
// size. cairo writes a page's content when the page is shown, so no document is held.
// The bytes go to a file of its own beside the destination (so that an error has the OS's
// words and a file being replaced stays whole until the new one is); closing renames it.
#include "spool_internal.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace lvspool {

namespace {

// The process's file creation mask, read without changing it.
mode_t PdfUmask() {
  if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        std::fclose(f);
        return mode_t(std::strtoul(line + 6, nullptr, 8)) & 0777;
      }
    std::fclose(f);
  }
  return 022;
}

std::string OsText(const std::string &path, int err) { return path + ": " + std::strerror(err); }

}  // namespace

struct PdfDocument::Impl {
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
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    int err = errno;
    SetPrintError(ERROR_ACCESS_DENIED, OsText(path, err));
    return false;
  }
  fchmod(fd, 0666 & ~PdfUmask());
  auto *impl = new Impl;
  impl->fd = fd;
  cairo_surface_t *s = cairo_pdf_surface_create_for_stream(Impl::Write, impl, widthPt, heightPt);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    SetPrintError(ERROR_NOT_ENOUGH_MEMORY, path + ": " + cairo_status_to_string(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    ::close(fd);
    unlink(buf.data());
    delete impl;
    return false;
  }
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Lumivex");
  impl->surface = s;
  impl_ = impl;
  path_ = path;
  temp_ = buf.data();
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
  if (st == CAIRO_STATUS_SUCCESS && fsync(impl_->fd) != 0 && errno != EINVAL) err = errno;
  if (::close(impl_->fd) != 0 && !err && st == CAIRO_STATUS_SUCCESS) err = errno;
  bool ok = st == CAIRO_STATUS_SUCCESS && !err;
  delete impl_;
  impl_ = nullptr;
  if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp_.c_str());
    if (err) SetPrintError(err == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, OsText(path_, err));
    else SetPrintError(ERROR_GEN_FAILURE, path_ + ": " + cairo_status_to_string(st));
  }
  return ok;
}

void PdfDocument::Discard() {
  if (!impl_) return;
  cairo_surface_finish(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  ::close(impl_->fd);
  delete impl_;
  impl_ = nullptr;
  unlink(temp_.c_str());
}

}  // namespace lvspool
