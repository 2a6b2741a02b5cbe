#include "KvDsRecordIndex.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvError.h"

namespace {

int32_t checkedSchema(int32_t schema) {
  if (schema != KvDsRecordIndex::kThumbnailSchema && schema != KvDsRecordIndex::kSolidSchema)
    kvThrowError(eInvalidIndex);
  return schema;
}

}  // namespace

bool KvDsRecordIndex::contains(int32_t schema, KvDbHandle handle) const {
  return maps_[checkedSchema(schema)].count(uint64_t(handle)) != 0;
}

void KvDsRecordIndex::add(int32_t schema, KvDbHandle handle, std::vector<uint8_t> bytes) {
  maps_[checkedSchema(schema)].emplace(uint64_t(handle), std::move(bytes));
}

std::optional<std::vector<uint8_t>> KvDsRecordIndex::take(int32_t schema, KvDbHandle handle) {
  auto& map = maps_[checkedSchema(schema)];
  const auto found = map.find(uint64_t(handle));
  if (found == map.end()) return std::nullopt;
  std::vector<uint8_t> bytes = std::move(found->second);
  map.erase(found);
  return bytes;
}

const std::multimap<uint64_t, std::vector<uint8_t>>& KvDsRecordIndex::records(
    int32_t schema) const {
  return maps_[checkedSchema(schema)];
}

void KvDsRecordIndex::clear() {
  for (auto& map : maps_)
    map.clear();
}

KvDsRecordIndex& kvdsRecordIndexOf(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullPtr);
  std::unique_ptr<KvDsRecordIndex>& index = database->databaseImpl()->dataStorage_;
  if (!index) index = std::make_unique<KvDsRecordIndex>();
  return *index;
}
