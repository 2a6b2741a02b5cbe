// The loader of DWG files of the 2004 format ("AC1018"): the Release 13 to 2000 loader with the
// paged container underneath. The named sections are read in turn by the base loader's readers:
// object map ("AcDb:Handles"), objects ("AcDb:AcDbObjects", offsets within the section),
// classes, header variables, template, summary information and ObjFreeSpace.
#ifndef KV_DWG_R18_FILE_LOADER_H
#define KV_DWG_R18_FILE_LOADER_H

#include <cstdint>
#include <memory>

#include "KvDbDate.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR18PagedStream.h"

class KvDwgR18FileSection;

// Created by class for one read, like its base. Errors name the file: the container's own
// (eDwgNeedsRecovery, eDwgCRCError), eDwgNeedsRecovery for a missing "AcDb:Handles",
// "AcDb:AcDbObjects", "AcDb:Header" or "AcDb:Classes", those of KvDwgFileSecurity for a
// password-protected drawing, and the base loader's for what the sections hold.
class KvDwgR18FileLoader : public KvDwgFileLoader, public KvDwgR18FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR18FileLoader)

 public:
  static KvSmartPtr<KvDwgR18FileLoader> createInstance();
  KvDwgR18FileLoader();
  ~KvDwgR18FileLoader() override;

  // The password that opens a protected drawing; empty: the host's cache, then the host.
  void setPassword(const KvString& password) override { setRequestPassword(password); }

  // Plain header, maps, then the sections in the order of the 2004 loader.
  void readStructure() override;
  // The record at an offset of the objects section.
  KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset) override;

  // The project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when the section
  // is missing or holds fewer than count bytes.
  void readVbaProject(uint32_t count, KvArray<uint8_t>& data) override;

  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

  // Checks the drawing's digital signature from the stream alone: result 1 when the file carries
  // none. A signed file needs a signature service, which this platform lacks: "No service
  // initialized to process digital signature!" when no crypt service starts, else "No service
  // to verify Digital Signature!".
  void verifySignature(uint32_t& result);

  // What a multi-threaded pass over "AcDb:AcDbObjects" keeps besides the base's: per thread a
  // buffer for stored page bytes and a codec, and the pool the section's page locks come from;
  // the section is held so that its locks are handed back when the pass ends, whatever the
  // order the loader's parts go in. KvDwgR18FileLoaderMT.cpp.
  struct R18MTContext : MTContext {
    ~R18MTContext() override;
    std::vector<std::unique_ptr<KvDwgR18ThreadPageTools>> tools;
    std::unique_ptr<KvMutexPool> pagePool;
    KvSmartPtr<KvDwgR18FileSection> section;
  };
  // One cursor per thread over the objects section (through a CRC-16 stream when sections are
  // checked), each page with its own lock, then the base's start. Without an objects section
  // no context is made and the single-threaded pass runs.
  void startMultiThreadedLoading(int32_t threads) override;


 protected:
  // The object stream of the version's record layout, one per nested record read.
  std::unique_ptr<KvDwgFileSplitStream> newRecordStream() const override;
  // Before reading a record's object: the handle-stream length the record gave (0 before 2010).
  void prepareRecordStream(KvDwgFileSplitStream& stream, uint64_t dataBits,
                           uint64_t handleBits) const override;
  // Records are addressed within "AcDb:AcDbObjects".
  KvStreamBuf* recordStream() const override { return objects_.get(); }
  uint64_t recordLimit() const override { return objectsSize_; }
  uint64_t recordAddressLimit() const override { return objectsSize_; }
  KvStreamBuf* recordSource() const override;

  // The file headers, "AcDb:Header" and (for a protected drawing) "AcDb:Security".
  void readHeaderStructure() override;
  KvStreamBuf* querySection(const char* name, uint32_t& codePage) override;

 private:
  // Plain header, header block, page map, section map, security and signature: everything
  // that precedes the sections, into the attached database.
  void readFileHeaders(KvStreamBuf* file);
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
  // Gives every page of the objects section a lock from the context's pool.
  void assignPageLocks(R18MTContext& context);
  // Hands the container's record of the file to the database for a later incremental save into
  // it (not in recovery: a damaged file is saved whole). KvDwgR18IncrementalSave.cpp.
  void keepFileInfoForSave();
  // The record outlives the loader without the section data the load held.
  void releaseKeptPageBuffers();
  std::vector<uint64_t> objectsPageStarts() const override;
  void dropObjectsPage(size_t page) override;

  KvDwgR18PlainHeader plain_;
  // Whether the container was read for a query.
  bool opened_ = false;
  KvStreamBufPtr objects_;
  uint64_t objectsSize_ = 0;
  uint64_t abandonedObjectBytes_ = 0;
};

#endif  // KV_DWG_R18_FILE_LOADER_H
