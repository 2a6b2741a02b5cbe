// The placeholder modeller: keeps solid-model data (SAT text or SAB binary) exactly as it was
// read, with its format and ACIS version, and gives it back unchanged. There is no geometric
// modeller here, so the bytes are never interpreted beyond their header line.
#ifndef KV_DUMMY_MODELER_GEOMETRY_H
#define KV_DUMMY_MODELER_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "KvModelerGeometry.h"
#include "KvResult.h"

class KvDummyModelerGeometry : public KvModelerGeometry {
  KV_RX_DECLARE_MEMBERS(KvDummyModelerGeometry)

 public:
  // Takes a whole SAT text or SAB stream. Data of 14 bytes or fewer keep nothing (word 0).
  void read(const uint8_t* data, size_t size);
  // Reads SAB data byte by byte from nextByte (which raises at the end of its source) up to and
  // including the end marker "End-of-ACIS-data" ("End-of-ASM-data" from version 21800), so that
  // what follows the data in the source is not consumed. header holds the first 15 bytes,
  // already read; a SAB header is required. A source that ends before the marker raises
  // eDwgObjectImproperlyRead; the bytes read so far stay kept.
  void readSab(const uint8_t header[15], const std::function<uint8_t()>& nextByte);
  // The kept bytes when word asks for their format (or none) and their version (or 0);
  // eInvalidFileVersion, and nothing written, otherwise.
  KvResult write(std::vector<uint8_t>& out, int32_t word) const;

  // The interface over read and write; the option is not used.
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override;
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override;

  // The bytes of the source the last readAcis with data took (SAB up to its end marker).
  size_t bytesTakenByLastRead() const override { return taken_; }

  bool empty() const { return bytes_.empty(); }
  int32_t word() const { return word_; }
  int32_t format() const { return word_ & ~kVersionMask; }
  int32_t version() const { return word_ & kVersionMask; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // 1 when the data mention "material" (faces that refer to material objects), else 0.
  int32_t hasMaterials() const override;
  // Empties the kept data; the word stays.
  KvResult clear() override {
    bytes_.clear();
    return eOk;
  }

  // No copy of kept bytes is made: null.
  KvRxObjectPtr duplicate() const override { return KvRxObjectPtr(); }

  // Whether the 15 bytes open SAB data.
  static bool isSabHeader(const uint8_t header[15]);

 protected:
  // Keeps only the first size bytes (the data proper, when more was read than they hold).
  void keepFirst(size_t size) {
    if (size < bytes_.size()) bytes_.resize(size);
  }

 private:
  int32_t word_ = -1;
  std::vector<uint8_t> bytes_;
  size_t taken_ = 0;
};

#endif  // KV_DUMMY_MODELER_GEOMETRY_H
