// The data-storage records of a drawing: per schema, the bytes that files of the 2013 format and
// later keep for an object outside its record (the solid-model data of 3D solids, regions, bodies
// and surfaces in schema 1, thumbnails in schema 0), keyed by the object's handle.
#ifndef KV_DS_RECORD_INDEX_H
#define KV_DS_RECORD_INDEX_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KvDbHandle.h"
#include "KvDsDataLocator.h"

class KvDbDatabase;
class KvFlatFiler;
class KvStreamBuf;

// Each record is a locator: its bytes in memory, or their place in the file's data-storage
// section, read when the record is taken. Copies share the locators and the retained section.
class KvDsRecordIndex {
 public:
  static constexpr int32_t kThumbnailSchema = 0;
  static constexpr int32_t kSolidSchema = 1;

  using LocatorPtr = std::shared_ptr<KvDs::DataLocator>;
  using LocatorMap = std::multimap<uint64_t, LocatorPtr>;

  bool contains(int32_t schema, KvDbHandle handle) const;
  // Records with equal handles keep their order; the first added is the one taken.
  void add(int32_t schema, KvDbHandle handle, std::vector<uint8_t> bytes);
  void add(int32_t schema, KvDbHandle handle, LocatorPtr locator);
  // A record is used once: taking it removes it. A record still in the file is read now; a
  // read that fails raises its error (the record is gone either way).
  std::optional<std::vector<uint8_t>> take(int32_t schema, KvDbHandle handle);
  // Removes the first record of the handle without reading it; false when there is none.
  bool discard(int32_t schema, KvDbHandle handle);
  // The first record of the handle, or null.
  const KvDs::DataLocator* find(int32_t schema, KvDbHandle handle) const;
  // Whether the first record of the handle is still in the file.
  bool isInFile(int32_t schema, KvDbHandle handle) const;
  // The records of a schema in ascending handle order, their bytes read now (records still in
  // the file included). Writers that go record by record use locators() and dataOf() instead.
  std::multimap<uint64_t, std::vector<uint8_t>> records(int32_t schema) const;
  const LocatorMap& locators(int32_t schema) const;
  size_t size(int32_t schema) const { return locators(schema).size(); }
  bool empty(int32_t schema) const { return locators(schema).empty(); }
  // A locator's bytes, read through the retained section when it is in the file.
  std::vector<uint8_t> dataOf(const KvDs::DataLocator& locator) const;

  // Records left in the file's data-storage section: a run of bytes or the pages of a blob at
  // positions of the retained section (retainSection first). A run or page that does not lie
  // inside the section raises eDwgObjectImproperlyRead and registers nothing.
  void registerLocatedRecord(int32_t schema, KvDbHandle handle, uint64_t position, uint32_t size);
  void registerLocatedBlob(int32_t schema, KvDbHandle handle,
                           std::unique_ptr<KvDs::DataInFileAsBlob> locator);
  // Keeps the section stream readable for the records left in it: a flat filer attached to it
  // and a reference on the owner that the section needs to read its pages (null when it needs
  // none). The section is only read, never written; reads through it take turns, so records
  // may be taken from several threads. A null section lets go of the one retained.
  void retainSection(KvStreamBuf* section, KvRxObject* owner);
  KvFlatFiler* sectionFiler() const;

  // Empties both maps; the retained section stays for locators that are added back.
  void clear();

 private:
  struct Section;

  LocatorMap maps_[2];
  std::shared_ptr<Section> section_;
};

// The database's record index, created on first use; a null database raises eNullPtr.
KvDsRecordIndex& kvdsRecordIndexOf(KvDbDatabase* database);

#endif  // KV_DS_RECORD_INDEX_H
