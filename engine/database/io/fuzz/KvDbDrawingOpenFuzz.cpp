// libFuzzer target for opening a drawing stream: arbitrary bytes must either give a loader or
// raise KvError, and a whole read of them into a new database must end the same way with the
// database no longer loading.
#include <cstdint>
#include <cstdlib>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDrawingSniffer.h"
#include "KvDbIOModuleImpl.h"
#include "KvError.h"
#include "KvIOFuzzRuntime.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbdrawingopenfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartIOModule();
  const bool recover = size > 0 && (data[0] & 1);
  const KvDbDrawingSniff sniff = kvdbSniffDrawing(data, size);
  if (sniff.isDwg() && (size < 2 || data[0] != 'A' || data[1] != 'C')) abort();
  if (sniff.format == KvDbDrawingFormat::kBinaryDxf && sniff.groupCodeWidth != 1 &&
      sniff.groupCodeWidth != 2)
    abort();

  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size) stream->writeBytes(data, uint32_t(size));
  stream->toStart();
  try {
    kvdbOpenDrawingLoader(stream.get(), recover);
  } catch (const KvError&) {
  }
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  try {
    database->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError&) {
  }
  if (database->isLoading()) abort();
  return 0;
}

}  // namespace kvdbdrawingopenfuzz
