// libFuzzer target for the preview record of DWG files (the image block of Release 13 to 2000
// files and the AcDb:Preview section of later ones). The input either is the record itself or
// damages a valid record of four images (sentinels intact, so that the entries and their bounds
// are what is fuzzed). Reading must succeed or raise a KvError, never crash or read outside the
// bytes; a record that reads must read the same after it is written again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvDwgR18SmallSections.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvdwgpreviewfuzz {

void startRuntime() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
}

KvSmartPtr<KvMemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

std::vector<uint8_t> bytesOf(KvMemoryStream& s) {
  std::vector<uint8_t> bytes(size_t(s.size()));
  s.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) s.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startRuntime();
  if (size < 5) return 0;
  const uint32_t base = (uint32_t(data[1]) | uint32_t(data[2]) << 8) * 32;
  std::vector<uint8_t> record;
  if (data[0] & 1) {
    record.assign(data + 5, data + size);
  } else {
    // A valid record whose images are cut from the input, then damaged by it at the offsets it
    // names.
    KvDwgPreviewRecord valid;
    const size_t n = size - 5;
    valid.headerData.assign(data + 5, data + 5 + std::min<size_t>(n, data[3] % 9));
    valid.bmp.assign(data + 5, data + 5 + n / 2);
    valid.wmf.assign(data + 5, data + 5 + std::min<size_t>(n, 3));
    valid.png.assign(data + 5 + n / 2, data + size);
    KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    valid.write(*out, base);
    record = bytesOf(*out);
    for (size_t i = 5; i + 1 < size; i += 2)
      record[data[i] % record.size()] ^= data[i + 1] & data[4];
  }
  KvDwgPreviewRecord in;
  try {
    in.read(*streamOf(record), base);
  } catch (const KvError&) {
    return 0;
  }
  KvSmartPtr<KvMemoryStream> again = KvMemoryStream::createNew(4096);
  in.write(*again, base);
  KvDwgPreviewRecord back;
  back.read(*streamOf(bytesOf(*again)), base);
  if (back.headerData != in.headerData || back.bmp != in.bmp || back.wmf != in.wmf ||
      back.png != in.png)
    abort();
  return 0;
}

}  // namespace kvdwgpreviewfuzz
