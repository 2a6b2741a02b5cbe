// libFuzzer target for OLE item records as OLE frames hand them to their handler: a record is
// read whole or refused with eEndOfFile, never partly; one that is read is written back byte for
// byte, and one that is refused leaves the handler as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvOleItemHandler.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace kvoleitemfuzz {

// The runtime and the handler classes live for the whole fuzzing process.
void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvOleItemHandler::registerClass();
    KvOleItemHandlerBase::registerClass();
    return ok;
  }();
  (void)started;
}

std::vector<uint8_t> saved(const KvOleItemHandler& handler) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(256);
  handler.save(*out);
  std::vector<uint8_t> bytes(size_t(out->size()));
  out->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) out->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  std::vector<uint8_t> record(data, data + size);
  record.reserve(1);
  const KvSmartPtr<KvOleItemSimplestHandler> handler =
      KvRxObjectImpl<KvOleItemSimplestHandler>::createObject();
  const std::vector<uint8_t> before = saved(*handler);
  const KvSmartPtr<KvFlatMemStream> in = KvFlatMemStream::createNew(record.data(), record.size(), 0);
  try {
    handler->load(*in);
  } catch (const KvError& error) {
    if (error.resultCode() != eEndOfFile || saved(*handler) != before) std::abort();
    return 0;
  }
  // The record's own bytes: the header and as many data bytes as it says.
  const size_t used = KvOleItemSimplestHandler::kHeaderSize + handler->dataSize();
  if (used > size || in->position() != used) std::abort();
  const std::vector<uint8_t> after = saved(*handler);
  if (after.size() != used || std::memcmp(after.data(), data, used) != 0) std::abort();
  return 0;
}

}  // namespace kvoleitemfuzz
