#include "KvDsDatabaseStorage.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvError.h"

namespace KvDs {

Schema* DatabaseStorage::findSchema(int32_t index) const {
  const auto found = schemaMap.find(index);
  return found == schemaMap.end() ? nullptr : found->second.get();
}

void DatabaseStorage::clearSaveLists() {
  schemas.clear();
  attributeInstances.clear();
  searchList.clear();
}

void DatabaseStorage::addDxfData(int32_t kind, KvDbHandle handle, const KvBinaryData& data) {
  if (kind != kThumbnailKind && kind != kSolidKind) kvThrowError(eInvalidIndex);
  // A handle holds one entry per map: data read later replace what was there.
  while (records.discard(kind, handle)) {
  }
  records.add(kind, handle, std::vector<uint8_t>(data.begin(), data.end()));
}

}  // namespace KvDs

KvDs::DatabaseStorage& kvdsDatabaseStorageOf(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullPtr);
  std::unique_ptr<KvDs::DatabaseStorage>& storage = database->databaseImpl()->dataStorage_;
  if (!storage) storage = std::make_unique<KvDs::DatabaseStorage>();
  return *storage;
}
