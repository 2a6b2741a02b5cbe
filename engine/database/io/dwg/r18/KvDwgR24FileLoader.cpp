#include "KvDwgR24FileLoader.h"

#include "KvDwgR21FileSplitStream.h"

namespace {

KvRxObjectPtr newLoader() { return KvDwgR24FileLoader::createInstance(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR24FileLoader, KvDwgR18FileLoader, newLoader)

KvSmartPtr<KvDwgR24FileLoader> KvDwgR24FileLoader::createInstance() {
  return KvSmartPtr<KvDwgR24FileLoader>(new KvRxObjectImpl<KvDwgR24FileLoader>(), kvAdopt);
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgR24FileLoader::newRecordStream() const {
  return std::make_unique<KvStaticRxObject<KvDwgR24FileSplitStream>>();
}

void KvDwgR24FileLoader::prepareRecordStream(KvDwgFileSplitStream& stream, uint64_t dataBits,
                                             uint64_t handleBits) const {
  static_cast<KvDwgR24FileSplitStream&>(stream).setRecordEndOfData(dataBits - handleBits);
}
