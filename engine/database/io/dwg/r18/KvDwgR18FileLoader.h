// The loader of DWG files of the 2004 format ("AC1018"): the Release 13 to 2000 loader with the
// paged container underneath. The named sections are read in turn by the base loader's readers:
// object map ("AcDb:Handles"), objects ("AcDb:AcDbObjects", offsets within the section),
// classes, header variables, template, summary information and ObjFreeSpace.
#pragma once

#include <cstdint>
#include <memory>

#include "KvDbDate.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PageHeaders.h"

class KvDwgR18FileSection;

// Created by class for one read, like its base. Errors name the file: the container's own
// (eDwgNeedsRecovery, eDwgCRCError), eDwgNeedsRecovery for a missing "AcDb:Handles",
// "AcDb:AcDbObjects", "AcDb:Header" or "AcDb:Classes", eDecryptionError for a password-protected
// drawing (no crypt service exists here), and the base loader's for what the sections hold.
class KvDwgR18FileLoader : public KvDwgFileLoader, public KvDwgR18FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR18FileLoader)

 public:
  static KvSmartPtr<KvDwgR18FileLoader> createInstance();
  KvDwgR18FileLoader();
  ~KvDwgR18FileLoader() override;

  // Kept for the security record; the drawing can only be read without a crypt service when it
  // is not protected.
  void setPassword(const KvString& password) override { password_ = password; }

  // Plain header, maps, then the sections in the order of the 2004 loader.
  void readStructure() override;
  // The record at an offset of the objects section.
  KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset) override;

  // The project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when the section
  // is missing or holds fewer than count bytes.
  void readVbaProject(uint32_t count, KvArray<uint8_t>& data) override;

  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

  // The date the summary information says the drawing was last saved, read from the stream
  // without a database: the container's maps and that one section. The empty date when the
  // file has no summary information; the container's errors as readStructure raises them.
  KvDbDate readModifiedDate();

 protected:
  // The object stream of the version's record layout, one per nested record read.
  virtual std::unique_ptr<KvDwgFileSplitStream> newRecordStream() const;
  // Before reading a record's object: the handle-stream length the record gave (0 before 2010).
  virtual void prepareRecordStream(KvDwgFileSplitStream& stream, uint64_t dataBits,
                                   uint64_t handleBits) const;

 private:
  // A section that exists and holds data, else null.
  KvDwgR18FileSection* sectionWithData(const char* name) const;
  // A required section: eDwgNeedsRecovery naming it when absent or empty.
  KvDwgR18FileSection* requiredSection(const char* name);
  // The section through a CRC-16 stream when sections are checked.
  KvStreamBufPtr checked(KvDwgR18FileSection* section) const;
  void readSecurity();
  void readObjectMapSection();
  void readClassesSection();
  void readHeaderSection();
  void readTemplateSection();
  void readSummaryInfoSection();
  void readObjFreeSpaceSection();
  KvSmartPtr<KvDbObject> readRecordAt(uint64_t offset);

  KvDwgR18PlainHeader plain_;
  KvString password_;
  KvStreamBufPtr objects_;
  uint64_t objectsSize_ = 0;
  bool checkCrc_ = true;
};
