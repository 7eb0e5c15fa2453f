// "BDOC" header.
#include "ole/bdoc.h"

namespace ole {

Bytes MakeBdoc(ByteView storage, uint32_t aspect) {
  Bytes b;
  Writer w(b);
  for (char c : {'B', 'D', 'O', 'C'}) w.U8(static_cast<uint8_t>(c));
  w.U32(aspect);
  w.U32(static_cast<uint32_t>(storage.size()));
  w.Append(storage);
  return b;
}

Bdoc ReadBdoc(ByteView value) {
  Reader r(value, "OLE container value");
  ByteView sig = r.Take(4);
  if (!(sig[0] == 'B' && sig[1] == 'D' && sig[2] == 'O' && sig[3] == 'C'))
    throw SignatureError("OLE container value: signature is not BDOC");
  Bdoc b;
  b.aspect = r.U32();
  const uint32_t length = r.U32();
  b.storage = r.Take(length);
  return b;
}

}  // namespace ole
