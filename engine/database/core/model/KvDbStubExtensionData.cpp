#include "KvDbStubExtensionData.h"

#include "KvDbObjectId.h"
#include "KvError.h"

namespace {

constexpr uint32_t kExtensionKinds = 0x10000 | 0x20000 | 0x40000;

}  // namespace

void kvdbSetStubExtensionData(KvDbStub* stub, uint32_t kind, void* value) {
  if (!stub) throw KvError(eNullObjectId);
  if ((kind & ~kExtensionKinds) != 0 || kind == 0 || (kind & (kind - 1)) != 0)
    throw KvError(eInvalidInput);
  stub->setAttachedValue(kind, value);
}
