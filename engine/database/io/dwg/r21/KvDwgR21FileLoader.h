// The loader of DWG files of the 2007 format ("AC1021", and its pre-release form "AC701a"): the
// Release 13 to 2000 loader with the 2007 container underneath. The named sections are read in
// turn by the base loader's readers: object map ("AcDb:Handles"), objects ("AcDb:AcDbObjects",
// offsets within the section), classes, header variables, template, summary information and
// ObjFreeSpace; texts of the records stand in their string parts, in UTF-16.
#ifndef KV_DWG_R21_FILE_LOADER_H
#define KV_DWG_R21_FILE_LOADER_H

#include <cstdint>

#include "KvDwgFileLoader.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"

class KvDwgR21FileSection;

// Created by class for one read, like its base. Errors name the file: the container's own
// (eDwgNeedsRecovery, eDwgCRCError, eInvalidInput), eDwgNeedsRecovery for a missing or empty
// "AcDb:Handles", "AcDb:AcDbObjects", "AcDb:Header" or "AcDb:Classes", those of
// KvDwgFileSecurity for a password-protected drawing, and the base loader's for what the
// sections hold.
class KvDwgR21FileLoader : public KvDwgFileLoader, public KvDwgR21FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR21FileLoader)

 public:
  static KvSmartPtr<KvDwgR21FileLoader> createInstance();
  KvDwgR21FileLoader();
  ~KvDwgR21FileLoader() override;

  // The password that opens a protected drawing; empty: the host's cache, then the host.
  void setPassword(const KvString& password) override { setRequestPassword(password); }

  // The project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when the section
  // is missing or holds fewer than count bytes.
  void readVbaProject(uint32_t count, KvArray<uint8_t>& data) override;

  // The UTF-16 texts of the named sections (the 2010 and later loaders read theirs alike): a
  // 16-bit unit count with the terminator, or a 32-bit byte count without; both unsigned.
  KvString readString16() override;
  KvString readString32() override;

  // Plain header, header block, maps, then the sections in the order of the 2007 loader.
  void readStructure() override;
  // The record at an offset of the objects section.
  KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset) override;

  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

  // What a multi-threaded pass over "AcDb:AcDbObjects" keeps besides the base's: per thread a
  // read buffer, a work buffer and a codec (the page locks belong to the section).
  // KvDwgR21FileLoaderMT.cpp.
  struct R21MTContext : MTContext {
    ~R21MTContext() override;
    std::vector<std::unique_ptr<KvDwgR21ThreadPageTools>> tools;
  };
  // One cursor per thread over the objects section through a CRC-16 stream, each page with its
  // own lock, then the base's start. Without an objects section no context is made and the
  // single-threaded pass runs.
  void startMultiThreadedLoading(int32_t threads) override;

 protected:
  // Records are addressed within "AcDb:AcDbObjects" and carry their texts in a string part.
  std::unique_ptr<KvDwgFileSplitStream> newRecordStream() const override;
  KvStreamBuf* recordStream() const override { return objects_.get(); }
  uint64_t recordLimit() const override { return objectsSize_; }
  uint64_t recordAddressLimit() const override { return objectsSize_; }
  KvStreamBuf* recordSource() const override;
  // The file headers, "AcDb:Header" and (for a protected drawing) "AcDb:Security".
  void readHeaderStructure() override;
  KvStreamBuf* querySection(const char* name, uint32_t& codePage) override;
  std::vector<uint64_t> objectsPageStarts() const override;
  void dropObjectsPage(size_t page) override;

 private:
  // Plain header, header block, maps, security and signature: everything that precedes the
  // sections, into the attached database.
  void readFileHeaders(KvStreamBuf* file);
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
  // Whether the container was read for a query.
  bool opened_ = false;
  KvStreamBufPtr objects_;
  uint64_t objectsSize_ = 0;
};

#endif  // KV_DWG_R21_FILE_LOADER_H
