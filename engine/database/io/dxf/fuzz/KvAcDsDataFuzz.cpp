// libFuzzer target for the ACDSDATA section: a section our writer made from a drawing with
// solid-model data and thumbnails, damaged by the input's edits (or, with bit 3 of the first
// byte, the input itself), is read by the loader into a new drawing, with audit information when
// bit 0 is set and in binary DXF when bit 1 is set. Only KvError may come out; a section that
// reads leaves every record's data in memory and files no schema outside the schema list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDxfFuzzCommon.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvacdsdatafuzz {

KvSmartPtr<KvDbCommonDxfFilerImpl> newFiler(bool binary) {
  if (binary)
    return KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbBinaryDxfFilerImpl::createInstance().get());
  return KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbAsciiDxfFilerImpl::createInstance().get());
}

// The seed: everything after the section's name item, up to and with "0 EOF".
std::string seed(bool binary) {
  const KvSmartPtr<KvDbDatabase> db =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(db.get());
  storage.records.add(KvDs::kSolidKind, KvDbHandle(0x2F), std::vector<uint8_t>(300, 7));
  storage.records.add(KvDs::kSolidKind, KvDbHandle(0x1A), std::vector<uint8_t>{1, 2, 3});
  storage.records.add(KvDs::kThumbnailKind, KvDbHandle(0x22), std::vector<uint8_t>(40, 9));
  KvDs::kvdsPrepareSchemas(db.get());
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  const KvSmartPtr<KvDbCommonDxfFilerImpl> filer = newFiler(binary);
  filer->attachStream(stream.get());
  filer->setFileVersion(KvDb::kDwgAC1032, 0);
  kvdbWriteAcDsDataSection(*filer, storage);
  filer->writeTagString(0, KvString(u"EOF"));
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  // Past "0 SECTION 2 ACDSDATA": the reader starts after the section's name.
  const size_t name = bytes.find("ACDSDATA");
  return bytes.substr(name + 9);  // the name and its terminator (newline or NUL)
}


extern "C" const char* kvFuzzAlphabet() { return "0123456789 \n-ACDSRECOSHEMNDB_:"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzStartCoreModule();
  if (size < 1) return 0;
  const bool recover = data[0] & 1;
  const bool binary = data[0] & 2;
  static const std::string seeds[2] = {seed(false), seed(true)};
  const std::string file = (data[0] & 8) ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                         : kvApplyFuzzEdits(seeds[binary ? 1 : 0], data, size);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!file.empty()) stream->writeBytes(file.data(), uint32_t(file.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> db =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  const KvSmartPtr<KvDbCommonDxfFilerImpl> filer = newFiler(binary);
  KvDbAuditInfo audit;
  loader->setStream(stream.get());
  loader->attachDatabase(db.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1032, 0);
  loader->setFiler(filer.get());
  filer->setFileVersion(KvDb::kDwgAC1032, 0);
  if (recover) loader->setAuditInfo(&audit);
  try {
    loader->readAcDsDataSection();
  } catch (const KvError&) {
    return 0;
  }
  const KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(db.get());
  for (int32_t kind : {KvDs::kSolidKind, KvDs::kThumbnailKind})
    for (const auto& [handle, locator] : storage.records.locators(kind))
      if (!locator->inMemory()) abort();
  if (storage.schemaMap.size() > storage.schemas.size()) abort();
  return 0;
}

}  // namespace kvacdsdatafuzz
