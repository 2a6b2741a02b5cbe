#include "KvDsRecordIndex.h"

#include "KvDsDatabaseStorage.h"
#include "KvError.h"
#include "KvFlatFiler.h"

namespace {

int32_t checkedSchema(int32_t schema) {
  if (schema != KvDsRecordIndex::kThumbnailSchema && schema != KvDsRecordIndex::kSolidSchema)
    kvThrowError(eInvalidIndex);
  return schema;
}

}  // namespace

struct KvDsRecordIndex::Section {
  ~Section() { filer.reset(); }
  std::unique_ptr<KvFlatFiler> filer;
  KvSmartPtr<KvRxObject> owner;
  std::mutex reading;
};

bool KvDsRecordIndex::contains(int32_t schema, KvDbHandle handle) const {
  return maps_[checkedSchema(schema)].count(uint64_t(handle)) != 0;
}

void KvDsRecordIndex::add(int32_t schema, KvDbHandle handle, std::vector<uint8_t> bytes) {
  add(schema, handle, std::make_shared<KvDs::DataInMemory>(std::move(bytes)));
}

void KvDsRecordIndex::add(int32_t schema, KvDbHandle handle, LocatorPtr locator) {
  if (!locator) kvThrowError(eNullPtr);
  maps_[checkedSchema(schema)].emplace(uint64_t(handle), std::move(locator));
}

std::optional<std::vector<uint8_t>> KvDsRecordIndex::take(int32_t schema, KvDbHandle handle) {
  auto& map = maps_[checkedSchema(schema)];
  const auto found = map.find(uint64_t(handle));
  if (found == map.end()) return std::nullopt;
  const LocatorPtr locator = std::move(found->second);
  map.erase(found);
  // Bytes nobody else shares are handed over rather than copied.
  if (locator.use_count() == 1 && locator->inMemory())
    return static_cast<KvDs::DataInMemory&>(*locator).release();
  return dataOf(*locator);
}

bool KvDsRecordIndex::discard(int32_t schema, KvDbHandle handle) {
  auto& map = maps_[checkedSchema(schema)];
  const auto found = map.find(uint64_t(handle));
  if (found == map.end()) return false;
  map.erase(found);
  return true;
}

const KvDs::DataLocator* KvDsRecordIndex::find(int32_t schema, KvDbHandle handle) const {
  const auto& map = maps_[checkedSchema(schema)];
  const auto found = map.find(uint64_t(handle));
  return found == map.end() ? nullptr : found->second.get();
}

bool KvDsRecordIndex::isInFile(int32_t schema, KvDbHandle handle) const {
  const KvDs::DataLocator* found = find(schema, handle);
  return found && !found->inMemory();
}

std::multimap<uint64_t, std::vector<uint8_t>> KvDsRecordIndex::records(int32_t schema) const {
  std::multimap<uint64_t, std::vector<uint8_t>> bytes;
  for (const auto& [handle, locator] : maps_[checkedSchema(schema)])
    bytes.emplace_hint(bytes.end(), handle, dataOf(*locator));
  return bytes;
}

const KvDsRecordIndex::LocatorMap& KvDsRecordIndex::locators(int32_t schema) const {
  return maps_[checkedSchema(schema)];
}

std::vector<uint8_t> KvDsRecordIndex::dataOf(const KvDs::DataLocator& locator) const {
  if (locator.inMemory()) return static_cast<const KvDs::DataInMemory&>(locator).bytes();
  if (!section_) kvThrowError(eNotApplicable);
  const std::lock_guard<std::mutex> turn(section_->reading);
  return locator.data(section_->filer.get());
}

void KvDsRecordIndex::registerLocatedRecord(int32_t schema, KvDbHandle handle, uint64_t position,
                                            uint32_t size) {
  checkedSchema(schema);
  KvFlatFiler* filer = sectionFiler();
  if (!filer) kvThrowError(eNotApplicable);
  const uint64_t end = filer->stream()->size();
  if (position > end || size > end - position) kvThrowError(eDwgObjectImproperlyRead);
  add(schema, handle, std::make_shared<KvDs::DataInFileAsRecord>(position, size));
}

void KvDsRecordIndex::registerLocatedBlob(int32_t schema, KvDbHandle handle,
                                          std::unique_ptr<KvDs::DataInFileAsBlob> locator) {
  checkedSchema(schema);
  if (!locator) kvThrowError(eNullPtr);
  KvFlatFiler* filer = sectionFiler();
  if (!filer) kvThrowError(eNotApplicable);
  const uint64_t end = filer->stream()->size();
  for (const auto& page : locator->pages())
    if (page.position > end || page.size > end - page.position)
      kvThrowError(eDwgObjectImproperlyRead);
  add(schema, handle, LocatorPtr(std::move(locator)));
}

KvFlatFiler* KvDsRecordIndex::sectionFiler() const {
  return section_ ? section_->filer.get() : nullptr;
}

void KvDsRecordIndex::retainSection(KvStreamBuf* section, KvRxObject* owner) {
  if (!section) {
    section_.reset();
    return;
  }
  auto kept = std::make_shared<Section>();
  kept->filer = std::make_unique<KvStaticRxObject<KvFlatFiler>>();
  kept->filer->attachStream(section, KvDb::kDwgAC1032);
  kept->owner = owner;
  section_ = std::move(kept);
}

void KvDsRecordIndex::clear() {
  for (auto& map : maps_)
    map.clear();
}

KvDsRecordIndex& kvdsRecordIndexOf(KvDbDatabase* database) {
  return kvdsDatabaseStorageOf(database).records;
}
