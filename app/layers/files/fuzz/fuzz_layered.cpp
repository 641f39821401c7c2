// libFuzzer target of the layered reader over a memory file (layered files, OLE streams and
// the clipboard's "Embed Source" all go through it): any bytes give layer_err_fread or a
// stack; a small stack read is written again and reads back.
#include <cstdlib>
#include <vector>

#include "layerfiles.h"

namespace {

CLayersManager *Read(const uint8_t *data, size_t size) {
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  CMemFile f(const_cast<BYTE *>(data), UINT(size));
  try {
    CRWLayers rw(m, &f);
    rw.ReadLayers(FALSE);
  } catch (layer_error &) {
    f.Detach();
    m->Release();
    return nullptr;
  }
  f.Detach();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CLayersManager *m = Read(data, size);
  if (!m) return 0;
  if (m->GetLayerCount() > 0 && (long long)m->Width() * m->Height() <= 256 * 256 && m->PixelType() != 2) {
    CMemFile out;
    {
      CRWLayers w(m, &out);
      w.SetOwnVariant(TRUE);
      w.WriteLayers(TRUE);
    }
    std::vector<BYTE> bytes(out.GetData(), out.GetData() + out.GetLength());
    CLayersManager *again = Read(bytes.data(), bytes.size());
    if (!again || again->GetLayerCount() != m->GetLayerCount()) abort();
    again->Release();
  }
  m->Release();
  return 0;
}
