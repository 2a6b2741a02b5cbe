// libFuzzer target for the ASCII DXF reader: arbitrary text must end in items or KvError, never
// in a crash, a hang or unbounded memory.

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDxfFuzzCommon.h"

namespace kvasciidxffuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  KvSmartPtr<KvMemoryStream> stream = kvFuzzStream(data + 1, size - 1);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvRxObjectImpl<KvDbAsciiDxfFilerImpl>::createObject();
  filer->attachStream(stream.get());
  filer->setFileVersion(kvFuzzVersion(selector), 0);
  filer->setDrawingCodePage(KvCodePage(selector & 8 ? 38 : 30));
  kvFuzzReadItems(*filer, selector);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\r\n  8\r\n 10\r\n 20\r\n 30\r\n 50\r\n 70\r\n100\r\n310\r\n330\r\n999\r\n1001\r\n"
         "SECTION\r\nAcDbEntity\r\n^J^ 1.5E+20-7ABCDEF\n\r\xC3\xA9\xFF";
}

}  // namespace kvasciidxffuzz
