// libFuzzer target for the thumbnail reader of every DWG loader (KvDwgInController): the input is
// a whole file whose image seeker (offset 13) points at a preview record. Every entry address and
// length comes from the input; the reader must size nothing before it fits the file, never
// crash, and leave the holder either empty or with images that lie inside the input.
#include <cstdint>
#include <cstdlib>

#include "KvDbPreviewImage.h"
#include "KvDwgFileController.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvdwgthumbnailfuzz {

void startRuntime() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
}

class Reader : public KvDwgInController {
 public:
  void loadObjectAt(int64_t) override {}
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startRuntime();
  if (size > (1u << 20)) return 0;
  const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
  if (size) file->writeBytes(data, uint32_t(size));
  file->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<Reader> reader(new KvRxObjectImpl<Reader>(), kvAdopt);
  KvDbPreviewImage holder;
  reader->setStreamAndPreview(file.get(), &holder);
  reader->readThumbnail();
  const uint64_t total = uint64_t(holder.headerData.length()) + holder.bitmap.length() +
                         holder.metafile.length() + holder.png.length();
  // Four images, each inside the file.
  if (total > 4 * uint64_t(size)) std::abort();
  return 0;
}

}  // namespace kvdwgthumbnailfuzz
