// Slice handles and their shared records.
#include "slice.h"

// Manages slice handles that may share one counted record. The copying constructors take a fresh
// record through CopyOf, with a count of one and the spans cleared, while ShareSlice adds a handle
// to the same record. The destructor frees the record with its last handle.
CSliceData *CSlice::CopyOf(const CSliceData *d, const RECT *rect) {
  CSliceData *c = new CSliceData(*d);
  c->useCount = 1;
  if (rect) c->rect = *rect;
  c->colSpan = 0;
  c->rowSpan = 0;
  return c;
}

CSlice::CSlice(int left, int top, int right, int bottom) : m_data(new CSliceData) {
  m_data->rect = RECT{left, top, right, bottom};
}

CSlice::CSlice(int width, int height) : m_data(new CSliceData) { m_data->rect = RECT{0, 0, width, height}; }

CSlice::CSlice(const CSlice &o) : m_data(o.m_data ? CopyOf(o.m_data, nullptr) : nullptr) {}

CSlice::CSlice(int left, int top, int right, int bottom, const CSlice &src) {
  RECT r{left, top, right, bottom};
  if (src.m_data) {
    m_data = CopyOf(src.m_data, &r);
  } else {
    m_data = new CSliceData;
    m_data->rect = r;
  }
}

CSlice::~CSlice() {
  if (m_data && --m_data->useCount == 0) delete m_data;
}

// Call before writing to a record that may be shared, or the change shows through every other
// handle.
void CSlice::MakeUnique() {
  if (!m_data || m_data->useCount <= 1) return;
  CSliceData *c = CopyOf(m_data, nullptr);
  --m_data->useCount;
  m_data = c;
}

CSlice *ShareSlice(const CSlice *s) {
  if (!s) return nullptr;
  CSlice *h = new CSlice;
  h->m_data = s->m_data;
  if (h->m_data) ++h->m_data->useCount;
  return h;
}
