// The writers of DWG files of the 2010 format ("AC1024") and of the 2013 and 2018 formats
// ("AC1027", "AC1032"): the 2004 writer's container and sequence, with the 2007 record streams
// (texts in a string part of UTF-16 texts) and the 2010 object-type code and record prefix.
#ifndef KV_DWG_R24_FILE_WRITER_H
#define KV_DWG_R24_FILE_WRITER_H

#include <cstdint>

#include "KvArray.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR21FileSplitStream.h"

// Header variables and classes go through a 2007 split stream: the end-of-data raw long, the
// data, the string part, then the references. Object records go through a 2010 split stream
// and are prefixed by their length (modular short) and the bit length of their handle part
// (unsigned modular char); they keep no end-of-data raw long.
class KvDwgR24FileWriter : public KvDwgR18FileWriter {
  KV_RX_DECLARE_MEMBERS(KvDwgR24FileWriter)

 public:
  static KvSmartPtr<KvDwgR24FileWriter> createInstance();

  bool writesVersion(KvDb::DwgVersion version) const override {
    return version == KvDb::kDwgAC1024;
  }

  // The texts of the named sections in their 2007 form (UTF-16).
  void writeString16(const KvString& text) override;
  void writeString32(const KvString& text) override;

 protected:
  KvDwgR24FileWriter();

  KvDwgFileSplitStream& beginRecordStream(bool objectRecord, KvDbObjectId current) override;
  size_t recordPrefix(uint8_t* out) const override;
  bool recordsCarryDataEnd() const override { return false; }
  // The later application-information layout takes one page of 0x300 bytes.
  uint32_t appInfoPageSize() const override;

 private:
  KvStaticRxObject<KvDwgR21FileSplitStream> recordStream_;
  KvStaticRxObject<KvDwgR24FileSplitStream> objectRecordStream_;
};

// The 2013 and 2018 formats. Their data-storage section ("AcDb:AcDsPrototype_1b") carries the
// drawing's data-storage records (the solid-model data the modeller entities hand to the save
// while it converts them, thumbnails read from a file); a drawing without any has no section.
class KvDwgR27FileWriter : public KvDwgR24FileWriter {
  KV_RX_DECLARE_MEMBERS(KvDwgR27FileWriter)

 public:
  static KvSmartPtr<KvDwgR27FileWriter> createInstance();

  bool writesVersion(KvDb::DwgVersion version) const override {
    return version == KvDb::kDwgAC1027 || version == KvDb::kDwgAC1032;
  }
  bool hasDataStorage() const override;
  void writeDataStorage() override;

 protected:
  KvDwgR27FileWriter() = default;
};

#endif  // KV_DWG_R24_FILE_WRITER_H
