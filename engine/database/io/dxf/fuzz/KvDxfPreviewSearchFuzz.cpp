// libFuzzer target for the preview search of a DXF file that is not loaded: arbitrary bytes, by
// the first byte's choice behind a header of a version with thumbnails, padded past the size
// below which nothing is searched and ended with a THUMBNAILIMAGE section (so that the backward
// search is reached), read as ASCII or binary, must give a preview, none, or a KvError, never
// crash, hang or read outside the file.
#include <cstdint>
#include <string>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbPreviewImage.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvMemoryStream.h"

namespace kvdxfpreviewsearchfuzz {

extern "C" const char* kvFuzzAlphabet() {
  return "0\r\n2\n9\n90\n310\n999\n\n\rSECTION\nENDSEC\nEOF\nHEADER\n$ACADVER\nAC1015\nAC1014\n"
         "THUMBNAILIMAGE\n89504E470D0A1A0A\n0123456789ABCDEF\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const bool binary = (data[0] & 0x01) != 0;
  const bool padded = (data[0] & 0x02) != 0;
  const bool withSection = (data[0] & 0x04) != 0;
  const bool withHeader = (data[0] & 0x08) != 0;
  std::string file;
  // A header naming a version with thumbnails lets the search itself run over the input.
  if (withHeader)
    file =
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n  0\r\nENDSEC\r\n";
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (padded) {
    // Comment items between the input and its end make the file long enough to be searched.
    while (file.size() < 2100)
      file += "999\r\nfiller of the preview search\r\n";
  }
  if (withSection) file += "  0\r\nSECTION\r\n  2\r\nTHUMBNAILIMAGE\r\n 90\r\n2\r\n310\r\nABCD\r\n";
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!file.empty())
    stream->writeBytes(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  KvSmartPtr<KvDbDxfFiler> filer =
      binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
             : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  KvDbPreviewImage holder;
  try {
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->readPreviewImage(&holder);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvdxfpreviewsearchfuzz
