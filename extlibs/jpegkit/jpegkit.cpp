// JPEG compression and decompression over libjpeg-turbo. libjpeg reports errors through
// its error manager, which here leaves by longjmp to the entry that called libjpeg; the
// entries then throw. The streams' exceptions are caught in libjpeg's callbacks, kept, and
// thrown again once libjpeg has been left.
#include "jpegkit.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

// INT32 is the platform's own type: keep libjpeg from declaring its own
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr unsigned kBufferSize = 16384;

// Error state shared by one libjpeg object and its callbacks. pub has to stay the first member,
// because the callbacks cast libjpeg's err pointer back to ErrorState. message holds the text for
// the exception, and pending a stream's own exception until libjpeg has been left.
struct ErrorState {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::exception_ptr pending;
  int warnings = 0;
};

void ErrorExit(j_common_ptr c) {
  ErrorState *e = reinterpret_cast<ErrorState *>(c->err);
  (*c->err->format_message)(c, e->message);
  // error_exit must not return to libjpeg, so control goes back to the setjmp of the running step.
  // That step's function must still be on the stack, which is why each step arms jump anew.
  longjmp(e->jump, 1);
}

void EmitMessage(j_common_ptr c, int level) {
  ErrorState *e = reinterpret_cast<ErrorState *>(c->err);
  // Negative levels are warnings, and decoding carries on after them; trace messages are dropped.
  // The first warning's text is kept and later ones are just counted, so GetNextImageRow can
  // notice damage by comparing counts.
  if (level < 0) {
    if (!e->warnings) (*c->err->format_message)(c, e->message);
    ++e->warnings;
  }
}

void InitErrors(ErrorState &e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
  e.message[0] = 0;
}

// Leaves libjpeg after a stream threw (the exception is kept in the state).
[[noreturn]] void LeaveForStream(ErrorState &e) { longjmp(e.jump, 2); }

// A stream's exception takes precedence over libjpeg's text and comes out with its own type. It is
// taken out of the state first, so a later failure can't throw it a second time.
[[noreturn]] void ThrowFrom(ErrorState &e) {
  if (e.pending) {
    std::exception_ptr p = e.pending;
    e.pending = nullptr;
    std::rethrow_exception(p);
  }
  throw VkExcept(VK_EXCEPT_FORMAT, e.message[0] ? e.message : "JPEG error");
}

// ---- destination -------------------------------------------------------------------------
struct Destination {
  jpeg_destination_mgr pub;
  VkJOStream *stream;
  ErrorState *errors;
  BYTE buffer[kBufferSize];
};

void InitDestination(j_compress_ptr c) {
  Destination *d = reinterpret_cast<Destination *>(c->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferSize;
}

// libjpeg calls this when the buffer is full, and the whole buffer has to go out whatever
// free_in_buffer says. The jump is made after the catch block has closed, since jumping out of a
// handler would skip the end of the exception handling.
boolean EmptyOutput(j_compress_ptr c) {
  Destination *d = reinterpret_cast<Destination *>(c->dest);
  try {
    d->stream->Write(d->buffer, kBufferSize);
  } catch (...) {
    d->errors->pending = std::current_exception();
  }
  if (d->errors->pending) LeaveForStream(*d->errors);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr c) {
  Destination *d = reinterpret_cast<Destination *>(c->dest);
  try {
    // Just the filled part remains to be written: with 16000 bytes free, 384 go out. Flush follows
    // even when nothing was left over.
    const unsigned n = unsigned(kBufferSize - d->pub.free_in_buffer);
    if (n) d->stream->Write(d->buffer, n);
    d->stream->Flush();
  } catch (...) {
    d->errors->pending = std::current_exception();
  }
  if (d->errors->pending) LeaveForStream(*d->errors);
}

// ---- source ------------------------------------------------------------------------------
struct Source {
  jpeg_source_mgr pub;
  VkJIStream *stream;
  ErrorState *errors;
  bool ended;
  BYTE buffer[kBufferSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr c) {
  Source *s = reinterpret_cast<Source *>(c->src);
  static const BYTE kEnd[2] = {0xFF, JPEG_EOI};
  unsigned n = 0;
  try {
    n = s->stream->Read(s->buffer, kBufferSize);
  } catch (...) {
    s->errors->pending = std::current_exception();
  }
  if (s->errors->pending) LeaveForStream(*s->errors);
  // A count above the buffer size can't be a real one and is treated like the end. WARNMS returns
  // here, as EmitMessage doesn't jump, and the two marker bytes let libjpeg carry on; the raised
  // warning count then makes GetNextImageRow throw.
  if (n == 0 || n > kBufferSize) {
    // the stream ended early: libjpeg is given an end marker and told with a warning
    WARNMS(c, JWRN_JPEG_EOF);
    s->ended = true;
    s->pub.next_input_byte = kEnd;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = n;
  return TRUE;
}

// Skips by reading on, because the stream has no seek: skipping 20000 bytes with 16384 in the
// buffer uses those up, refills, and takes 3616 more.
void SkipInput(j_decompress_ptr c, long count) {
  Source *s = reinterpret_cast<Source *>(c->src);
  while (count > 0) {
    if (s->pub.bytes_in_buffer == 0) FillInput(c);
    const long take = count < long(s->pub.bytes_in_buffer) ? count : long(s->pub.bytes_in_buffer);
    s->pub.next_input_byte += take;
    s->pub.bytes_in_buffer -= size_t(take);
    count -= take;
    // After the end each refill supplies just two marker bytes, so a large count would go round
    // for nothing.
    if (s->ended) break;
  }
}

void TermSource(j_decompress_ptr) {}

void SetSource(jpeg_decompress_struct &c, Source &s, VkJIStream *stream, ErrorState *errors) {
  memset(&s.pub, 0, sizeof s.pub);
  s.pub.init_source = InitSource;
  s.pub.fill_input_buffer = FillInput;
  s.pub.skip_input_data = SkipInput;
  s.pub.resync_to_restart = jpeg_resync_to_restart;
  s.pub.term_source = TermSource;
  s.stream = stream;
  s.errors = errors;
  s.ended = false;
  c.src = &s.pub;
}

J_DCT_METHOD DctMethod(int m) { return m == 0 ? JDCT_IFAST : m == 2 ? JDCT_FLOAT : JDCT_ISLOW; }

}  // namespace

VkJOStream::VkJOStream() {}
VkJOStream::~VkJOStream() {}
VkJIStream::VkJIStream() {}
VkJIStream::~VkJIStream() {}

// ---- compressor --------------------------------------------------------------------------
class VkJCompressorImpl {
 public:
  jpeg_compress_struct cinfo;
  ErrorState errors;
  Destination dest;
  jpeg_progress_mgr progress;
  VkJCompressor::OptimizationPassProgressIndicator indicator = nullptr;
  bool created = false, finished = false;
  long rows = 0, height = 0;
};

namespace {
void CompressProgress(j_common_ptr c) {
  VkJCompressorImpl *impl = static_cast<VkJCompressorImpl *>(c->client_data);
  if (impl->indicator)
    impl->indicator(c->progress->completed_passes, c->progress->total_passes, c->progress->pass_counter,
                    c->progress->pass_limit);
}

// Each runs one libjpeg step; false when libjpeg left through the error manager.
bool StartCompress(VkJCompressorImpl *m, const VkJCompressor::OutputParams &p, int quality,
                   VkJCInfoHeader::ResolutionUnits unit, WORD xr, WORD yr, int writeJfif) {
  // A libjpeg error lands here a second time, with a non-zero value. Keep objects with destructors
  // out of this function, since longjmp doesn't run them.
  if (setjmp(m->errors.jump)) return false;
  jpeg_create_compress(&m->cinfo);
  m->created = true;
  m->cinfo.dest = &m->dest.pub;
  m->cinfo.image_width = JDIMENSION(p.width);
  m->cinfo.image_height = JDIMENSION(p.height);
  m->cinfo.input_components = p.components;
  m->cinfo.in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so it is set before them, and the settings below come
  // after them or they would be overwritten.
  jpeg_set_defaults(&m->cinfo);
  jpeg_set_quality(&m->cinfo, quality, TRUE);
  // For colour input libjpeg's defaults halve the chroma in both directions, so a null sampling
  // has to set 1 x 1 explicitly to keep full chroma.
  if (p.sampling)
    for (int i = 0; i < m->cinfo.num_components && i < 4; ++i) {
      m->cinfo.comp_info[i].h_samp_factor = p.sampling[i].horizontal;
      m->cinfo.comp_info[i].v_samp_factor = p.sampling[i].vertical;
    }
  else
    for (int i = 0; i < m->cinfo.num_components; ++i) m->cinfo.comp_info[i].h_samp_factor = m->cinfo.comp_info[i].v_samp_factor = 1;
  if (p.scanMode == VkJCompressor::kProgressive) jpeg_simple_progression(&m->cinfo);
  m->cinfo.optimize_coding = p.optimize ? TRUE : FALSE;
  m->cinfo.restart_interval = p.restartInterval;
  m->cinfo.smoothing_factor = p.smoothing < 0 ? 0 : p.smoothing > 100 ? 100 : p.smoothing;
  m->cinfo.dct_method = DctMethod(p.dctMethod);
  m->cinfo.write_JFIF_header = writeJfif ? TRUE : FALSE;
  // The two numberings are crossed: kPerInch is 2 here but 1 in the file, kPerCentimetre is 1 here
  // but 2 in the file.
  m->cinfo.density_unit = UINT8(unit == VkJCInfoHeader::kPerInch ? 1 : unit == VkJCInfoHeader::kPerCentimetre ? 2 : 0);
  m->cinfo.X_density = xr;
  m->cinfo.Y_density = yr;
  if (m->indicator) {
    m->cinfo.client_data = m;
    m->progress.progress_monitor = CompressProgress;
    m->cinfo.progress = &m->progress;
  }
  jpeg_start_compress(&m->cinfo, TRUE);
  return true;
}

bool WriteRow(VkJCompressorImpl *m, const BYTE *row) {
  if (setjmp(m->errors.jump)) return false;
  JSAMPROW r = const_cast<JSAMPROW>(row);
  jpeg_write_scanlines(&m->cinfo, &r, 1);
  // The last row also finishes the file. With optimized Huffman tables or progressive scans
  // libjpeg holds the picture back until then, so the compressed data, and an error of the stream,
  // mostly come with this call.
  if (m->cinfo.next_scanline >= m->cinfo.image_height) {
    m->finished = true;
    jpeg_finish_compress(&m->cinfo);
  }
  return true;
}
}  // namespace

VkJCompressor::VkJCompressor(VkJOStream &out, const OutputParams &params, int quality,
                             VkJCInfoHeader::ResolutionUnits unit, WORD xResolution, WORD yResolution,
                             OptimizationPassProgressIndicator indicator, int writeJfif)
    : m_impl(nullptr) {
  // Checked before anything is allocated or written, so a refusal leaves the stream untouched.
  // Components and model have to agree: 1 component is accepted only with kGrey, and kGrey only
  // with 1.
  if (params.bitsPerSample != 8 || params.width < 1 || params.height < 1 || params.width > JPEG_MAX_DIMENSION ||
      params.height > JPEG_MAX_DIMENSION || !(params.components == 1 || params.components == 3) ||
      (params.components == 1) != (params.colorModel == kGrey))
    throw VkExcept(VK_EXCEPT_GENERIC, "unsupported JPEG output parameters");
  if (params.sampling)
    for (int i = 0; i < params.components; ++i)
      if (params.sampling[i].horizontal < 1 || params.sampling[i].horizontal > 4 || params.sampling[i].vertical < 1 ||
          params.sampling[i].vertical > 4)
        throw VkExcept(VK_EXCEPT_GENERIC, "unsupported sampling factors");
  VkJCompressorImpl *m = new (std::nothrow) VkJCompressorImpl;
  if (!m) throw VkExcept(VK_EXCEPT_MEMORY, "out of memory");
  InitErrors(m->errors);
  m->cinfo.err = &m->errors.pub;
  memset(&m->dest.pub, 0, sizeof m->dest.pub);
  m->dest.pub.init_destination = InitDestination;
  m->dest.pub.empty_output_buffer = EmptyOutput;
  m->dest.pub.term_destination = TermDestination;
  m->dest.stream = &out;
  m->dest.errors = &m->errors;
  m->indicator = indicator;
  m->height = params.height;
  if (!StartCompress(m, params, quality, unit, xResolution, yResolution, writeJfif)) {
    // The destructor doesn't run when a constructor throws, so everything is released by hand. The
    // error state is copied out first, as it lies inside the object being deleted.
    ErrorState e = m->errors;
    if (m->created) jpeg_destroy_compress(&m->cinfo);
    delete m;
    ThrowFrom(e);
  }
  m_impl = m;
}

// A compressor destroyed before its last row drops what is still buffered; the stream is neither
// completed nor flushed.
VkJCompressor::~VkJCompressor() {
  if (m_impl->created) jpeg_destroy_compress(&m_impl->cinfo);
  delete m_impl;
}

void VkJCompressor::PutNextImageRow(const BYTE *row) {
  if (m_impl->finished || m_impl->rows >= m_impl->height) throw VkRangeExcept(m_impl->rows, m_impl->height);
  if (!row) throw VkExcept(VK_EXCEPT_GENERIC, "no row");
  if (!WriteRow(m_impl, row)) {
    m_impl->finished = true;  // nothing more goes into a failed stream
    m_impl->rows = m_impl->height;
    jpeg_abort_compress(&m_impl->cinfo);
    ThrowFrom(m_impl->errors);
  }
  ++m_impl->rows;
}

long VkJCompressor::RowsWritten() const { return m_impl->rows; }

// ---- header ------------------------------------------------------------------------------
namespace {
struct HeaderReader {
  jpeg_decompress_struct cinfo;
  ErrorState errors;
  Source src;
  bool created = false;
};

bool ReadHeader(HeaderReader *h, VkJIStream *stream) {
  if (setjmp(h->errors.jump)) return false;
  jpeg_create_decompress(&h->cinfo);
  h->created = true;
  SetSource(h->cinfo, h->src, stream, &h->errors);
  jpeg_read_header(&h->cinfo, TRUE);
  return true;
}
}  // namespace

VkJDInfoHeader::VkJDInfoHeader() {}

void VkJDInfoHeader::OverrideFromStream(VkJIStream &in, int fromClone) {
  // Without a clone the stream itself moves, and by up to 16384 bytes a read, so usually past the
  // header. A caller who wants to decode afterwards needs fromClone or has to go back to the
  // start.
  VkJIStream *stream = fromClone ? in.Clone() : &in;
  if (!stream) throw VkExcept(VK_EXCEPT_MEMORY, "out of memory");
  HeaderReader *h = new (std::nothrow) HeaderReader;
  if (!h) {
    if (fromClone) delete stream;
    throw VkExcept(VK_EXCEPT_MEMORY, "out of memory");
  }
  InitErrors(h->errors);
  h->cinfo.err = &h->errors.pub;
  const bool ok = ReadHeader(h, stream);
  // On failure the fields keep their earlier values.
  if (ok) {
    m_width = int(h->cinfo.image_width);
    m_height = int(h->cinfo.image_height);
    m_components = h->cinfo.num_components;
    m_progressive = h->cinfo.progressive_mode != 0;
    m_unit = h->cinfo.density_unit == 1 ? VkJCInfoHeader::kPerInch
             : h->cinfo.density_unit == 2 ? VkJCInfoHeader::kPerCentimetre
                                          : VkJCInfoHeader::kNoUnit;
    m_xDensity = h->cinfo.X_density;
    m_yDensity = h->cinfo.Y_density;
  }
  ErrorState e = h->errors;
  if (h->created) jpeg_destroy_decompress(&h->cinfo);
  delete h;
  if (fromClone) delete stream;
  if (!ok) ThrowFrom(e);
}

// ---- decompressor ------------------------------------------------------------------------
class VkJDecompressorImpl {
 public:
  jpeg_decompress_struct cinfo;
  ErrorState errors;
  Source src;
  bool created = false, started = false;
  std::vector<BYTE> row;
};

namespace {
bool StartDecompress(VkJDecompressorImpl *m, VkJIStream *stream, const VkJDecompressor::InpParams &p, int fancy) {
  if (setjmp(m->errors.jump)) return false;
  jpeg_create_decompress(&m->cinfo);
  m->created = true;
  SetSource(m->cinfo, m->src, stream, &m->errors);
  jpeg_read_header(&m->cinfo, TRUE);
  // Scales outside 0..3 are clamped, and the result becomes 1/1 to 1/8. libjpeg rounds up: scale 3
  // turns a width of 100 into 13. jpeg_read_header sets the decoding defaults, so these choices
  // stand between it and jpeg_start_decompress.
  const int scale = p.scale < 0 ? 0 : p.scale > 3 ? 3 : p.scale;
  m->cinfo.scale_num = 1;
  m->cinfo.scale_denom = 1u << scale;
  m->cinfo.dct_method = DctMethod(p.dctMethod);
  m->cinfo.do_fancy_upsampling = fancy ? TRUE : FALSE;
  if (p.convertColor) m->cinfo.out_color_space = p.outputModel == VkJCompressor::kGrey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&m->cinfo);
  m->started = true;
  return true;
}

bool ReadRow(VkJDecompressorImpl *m) {
  if (setjmp(m->errors.jump)) return false;
  JSAMPROW r = m->row.data();
  jpeg_read_scanlines(&m->cinfo, &r, 1);
  return true;
}
}  // namespace

VkJDecompressor::VkJDecompressor(VkJIStream &in, const InpParams &params, const VkJDInfoHeader *, int fancyUpsampling,
                                 Size *outSize)
    : m_impl(nullptr) {
  VkJDecompressorImpl *m = new (std::nothrow) VkJDecompressorImpl;
  if (!m) throw VkExcept(VK_EXCEPT_MEMORY, "out of memory");
  InitErrors(m->errors);
  m->cinfo.err = &m->errors.pub;
  bool ok = StartDecompress(m, &in, params, fancyUpsampling);
  if (ok) {
    // The output size is known once decoding has started, so the row buffer is sized here. A
    // failed allocation is turned into a message and joins the common cleanup below.
    try {
      m->row.resize(size_t(m->cinfo.output_width) * size_t(m->cinfo.output_components));
    } catch (const std::bad_alloc &) {
      strcpy(m->errors.message, "out of memory");
      ok = false;
    }
  }
  if (!ok) {
    ErrorState e = m->errors;
    if (m->created) jpeg_destroy_decompress(&m->cinfo);
    delete m;
    ThrowFrom(e);
  }
  m_impl = m;
  if (outSize) *outSize = {Width(), Height()};
}

VkJDecompressor::~VkJDecompressor() {
  if (m_impl->created) jpeg_destroy_decompress(&m_impl->cinfo);
  delete m_impl;
}

int VkJDecompressor::Width() const { return int(m_impl->cinfo.output_width); }
int VkJDecompressor::Height() const { return int(m_impl->cinfo.output_height); }
int VkJDecompressor::Components() const { return m_impl->cinfo.output_components; }

const BYTE *VkJDecompressor::GetNextImageRow() {
  VkJDecompressorImpl *m = m_impl;
  if (m->cinfo.output_scanline >= m->cinfo.output_height) throw VkRangeExcept(long(m->cinfo.output_scanline), long(m->cinfo.output_height));
  // Earlier warnings, say from the header, don't count against this row: with 1 before and 2
  // after, this row is the damaged one. It throws with the first warning's text, but the next call
  // reads on.
  const int before = m->errors.warnings;
  if (!ReadRow(m)) {
    // After a hard error every later call ends in VkRangeExcept instead of entering libjpeg again.
    m->cinfo.output_scanline = m->cinfo.output_height;
    ThrowFrom(m->errors);
  }
  if (m->errors.warnings != before) throw VkExcept(VK_EXCEPT_FORMAT, m->errors.message);
  return m->row.data();
}
