// The writer of DWG files of the 2004 format ("AC1018"): the records of the Release 13-2000
// writer put into compressed, paged named sections, then the section map, the page map and the
// scrambled file header. The 2010 and later writers keep its sequence.
#pragma once

#include <cstdint>

#include "KvDwgFileWriter.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR18SmallSections.h"

class KvDwgR18PagedStream;

// Serves one save, as KvDwgFileWriter does. Every save is a full save into a fresh page list;
// sections the database has nothing for (summary information, security, signature, VBA
// project, data storage) are left out of the file.
class KvDwgR18FileWriter : public KvDwgFileWriter, public KvDwgR18FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR18FileWriter)

 public:
  static KvSmartPtr<KvDwgR18FileWriter> createInstance();

  // eInvalidFileVersion unless the controller's version is one this class writes (25 here);
  // otherwise the errors of KvDwgFileWriter::writeFile.
  void writeFile(KvDbDatabase* database) override;
  virtual bool writesVersion(KvDb::DwgVersion version) const {
    return version == KvDb::kDwgAC1018;
  }

  // The descriptions of a full save, numbered from the last inserted (0, "AcDb:Header") up to
  // the empty-named one; the file information's section list in the order of the section map.
  void buildSectionList();

  // The data-storage section, between the file dependencies and the revision history (none in
  // this class).
  virtual void writeDataStorage() {}

  // Whether the database holds data-storage records for "AcDb:AcDsPrototype_1b".
  virtual bool hasDataStorage() const { return false; }

  // The plain header of the last save (addresses of preview, summary information, VBA project
  // and application information).
  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

 protected:
  KvDwgR18FileWriter() = default;

  KvStreamBuf* findNamedSection(const char* name) override;
  void resizeNamedSectionPages(const char* name, uint32_t pageSize) override;
  uint32_t namedSectionAddress() const override;
  // The page size of "AcDb:AppInfo".
  virtual uint32_t appInfoPageSize() const;
};
