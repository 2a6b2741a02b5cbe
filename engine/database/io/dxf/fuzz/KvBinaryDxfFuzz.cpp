// libFuzzer target for the binary DXF reader: arbitrary bytes, with or without the sentinel, must
// end in items or KvError, never in a crash, a hang or unbounded memory.

#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDxfFuzzCommon.h"

namespace kvbinarydxffuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  KvSmartPtr<KvMemoryStream> stream = kvFuzzStream(data + 1, size - 1);
  KvSmartPtr<KvDbBinaryDxfFilerImpl> filer = KvRxObjectImpl<KvDbBinaryDxfFilerImpl>::createObject();
  filer->attachStream(stream.get());
  filer->setFileVersion(kvFuzzVersion(selector), 0);
  filer->setDrawingCodePage(KvCodePage(selector & 8 ? 38 : 30));
  if (KvDbBinaryDxfFilerImpl::startsWithSentinel(data + 1, size - 1)) {
    try {
      filer->startReading();
    } catch (const KvError&) {
      return 0;
    }
  }
  kvFuzzReadItems(*filer, selector);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "AutoCAD Binary DXF\r\n\x1A"
         "\xFF\xE9\x03\x0A\x14\x1E\x32\x46\x64\x36\x01"
         "SECTION AcDbEntity 1F";
}

}  // namespace kvbinarydxffuzz
