#include "KvDwgR24FileWriter.h"

#include "KvDsFileController.h"
#include "KvDsRecordIndex.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18Format.h"

namespace {

KvRxObjectPtr newR24Writer() { return KvDwgR24FileWriter::createInstance(); }
KvRxObjectPtr newR27Writer() { return KvDwgR27FileWriter::createInstance(); }

constexpr uint32_t kAppInfoPageDataSize = 0x300;

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR24FileWriter, KvDwgR18FileWriter, newR24Writer)
KV_RX_DEFINE_MEMBERS(KvDwgR27FileWriter, KvDwgR24FileWriter, newR27Writer)

KvSmartPtr<KvDwgR24FileWriter> KvDwgR24FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR24FileWriter>(new KvRxObjectImpl<KvDwgR24FileWriter>(), kvAdopt);
}

KvSmartPtr<KvDwgR27FileWriter> KvDwgR27FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR27FileWriter>(new KvRxObjectImpl<KvDwgR27FileWriter>(), kvAdopt);
}

KvDwgR24FileWriter::KvDwgR24FileWriter() {
  recordStream_.setController(this);
  objectRecordStream_.setController(this);
}

KvDwgFileSplitStream& KvDwgR24FileWriter::beginRecordStream(bool objectRecord,
                                                            KvDbObjectId current) {
  if (objectRecord) return openWideRecordStream(objectRecordStream_, true, current);
  return openWideRecordStream(recordStream_, false, current);
}

size_t KvDwgR24FileWriter::recordPrefix(uint8_t* out) const {
  const size_t n = KvDwgFileWriter::recordPrefix(out);
  const uint64_t handleBits = recordBytes() * 8 - objectRecordStream_.writtenDataEnd();
  return n + kvdbEncodeUnsignedModularChar(handleBits, out + n);
}

uint32_t KvDwgR24FileWriter::appInfoPageSize() const { return kAppInfoPageDataSize; }

bool KvDwgR27FileWriter::hasDataStorage() const {
  const KvDsRecordIndex& index = kvdsRecordIndexOf(database_);
  return !index.empty(KvDsRecordIndex::kSolidSchema) ||
         !index.empty(KvDsRecordIndex::kThumbnailSchema);
}

void KvDwgR27FileWriter::writeDataStorage() {
  if (!beginNamedSection(KvDwgR18::kDataStorageSection, false)) return;
  KvDs::FileController::createObject(database_, stream_.get())->write();
  endNamedSection();
}
