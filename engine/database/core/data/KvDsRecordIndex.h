// The data-storage records of a drawing: per schema, the bytes that files of the 2013 format and
// later keep for an object outside its record (the solid-model data of 3D solids, regions, bodies
// and surfaces in schema 1, thumbnails in schema 0), keyed by the object's handle.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "KvDbHandle.h"

class KvDbDatabase;

class KvDsRecordIndex {
 public:
  static constexpr int32_t kThumbnailSchema = 0;
  static constexpr int32_t kSolidSchema = 1;

  bool contains(int32_t schema, KvDbHandle handle) const;
  // Records with equal handles keep their order; the first added is the one taken.
  void add(int32_t schema, KvDbHandle handle, std::vector<uint8_t> bytes);
  // A record is used once: taking it removes it.
  std::optional<std::vector<uint8_t>> take(int32_t schema, KvDbHandle handle);
  // The records of a schema in ascending handle order, for the writers of the section.
  const std::multimap<uint64_t, std::vector<uint8_t>>& records(int32_t schema) const;
  void clear();

 private:
  std::multimap<uint64_t, std::vector<uint8_t>> maps_[2];
};

// The database's record index, created on first use; a null database raises eNullPtr.
KvDsRecordIndex& kvdsRecordIndexOf(KvDbDatabase* database);
