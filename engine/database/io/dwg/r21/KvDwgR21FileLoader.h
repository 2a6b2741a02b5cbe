// The loader of DWG files of the 2007 format ("AC1021", and its pre-release form "AC701a"): the
// Release 13 to 2000 loader with the 2007 container underneath. The named sections are read in
// turn by the base loader's readers: object map ("AcDb:Handles"), objects ("AcDb:AcDbObjects",
// offsets within the section), classes, header variables, template, summary information and
// ObjFreeSpace; texts of the records stand in their string parts, in UTF-16.
#pragma once

#include <cstdint>

#include "KvDwgFileLoader.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR21FileController.h"

class KvDwgR21FileSection;

// Created by class for one read, like its base. Errors name the file: the container's own
// (eDwgNeedsRecovery, eDwgCRCError, eInvalidInput), eDwgNeedsRecovery for a missing or empty
// "AcDb:Handles", "AcDb:AcDbObjects", "AcDb:Header" or "AcDb:Classes", eDecryptionError for a
// password-protected drawing (no crypt service exists here), and the base loader's for what the
// sections hold.
class KvDwgR21FileLoader : public KvDwgFileLoader, public KvDwgR21FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR21FileLoader)

 public:
  static KvSmartPtr<KvDwgR21FileLoader> createInstance();
  KvDwgR21FileLoader();
  ~KvDwgR21FileLoader() override;

  // Kept for the security record; the drawing can only be read without a crypt service when it
  // is not protected.
  void setPassword(const KvString& password) override { password_ = password; }

  // The project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when the section
  // is missing or holds fewer than count bytes.
  void readVbaProject(uint32_t count, KvArray<uint8_t>& data) override;

  // Plain header, header block, maps, then the sections in the order of the 2007 loader.
  void readStructure() override;
  // The record at an offset of the objects section.
  KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset) override;

  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

 private:
  // A section that exists and holds data, else null.
  KvDwgR21FileSection* sectionWithData(const char* name) const;
  // A required section: eDwgNeedsRecovery naming it when absent or empty.
  KvDwgR21FileSection* requiredSection(const char* name);
  // The section through a CRC-16 stream.
  KvStreamBufPtr checked(KvDwgR21FileSection* section) const;
  void readSecurity();
  // Object map, objects, classes, header variables, template, summary information and
  // ObjFreeSpace, in the order of the 2007 loader.
  void readSections();

  KvDwgR18PlainHeader plain_;
  KvString password_;
  KvStreamBufPtr objects_;
  uint64_t objectsSize_ = 0;
};
