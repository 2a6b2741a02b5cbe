// The writer of DWG files of the 2004 format ("AC1018"): the records of the Release 13-2000
// writer put into compressed, paged named sections, then the section map, the page map and the
// scrambled file header. The 2010 and later writers keep its sequence.
#ifndef KV_DWG_R18_FILE_WRITER_H
#define KV_DWG_R18_FILE_WRITER_H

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
  // A protected drawing: the sections its flag word encrypts (objects, handles, classes and
  // header for bit 0; preview and summary information for bit 1) are marked so.
  void markEncryptedSections();
  // "AcDb:Security" of a protected drawing; nothing otherwise.
  void writeSecuritySection();
  // After the last section: the signature record the drawing kept from the file it was read
  // from goes into "AcDb:Signature", numbered after every other section; nothing without one.
  // (This platform's crypt service never signs, so no new signature is made.)
  void writeSignatureSection(KvDbDatabase& database);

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

  // Incremental save (KvDwgR18IncrementalSave.cpp). Chosen when the database keeps the record of
  // a 2004-family file of the target version under the output stream's (non-empty) name, the
  // header block in the stream is still the one the record describes, the drawing is not
  // protected, the host's ISAVEPERCENT is above 0, the save into the file has not failed, and
  // the gaps with the abandoned object bytes make at most that percentage of the stream.
  bool incrementalSaveChosen(KvDbDatabase* database);
  bool fileStillDescribedBy(KvStreamBuf& file, const KvDwgR18FileInfo& kept);
  // False, with nothing written, when the drawing lists classes the file does not or holds
  // data-storage records: those are saved whole. Otherwise appends to the file: objects made or
  // changed since it was written go behind the objects section's data, the small sections,
  // ObjFreeSpace, the object map (when objects changed), the auxiliary header, the header
  // variables and both maps are written again, every new page into a gap or behind the last
  // page; the header block last. Pages the file in place names are not written over, so a save
  // that fails leaves the drawing readable as it was (and marks the record for a full save).
  bool writeFileIncrementally(KvDbDatabase* database);
  // After a full save: the database keeps the record of the file now written.
  void keepFileInfoAfterFullSave(KvDbDatabase* database);
  // A fresh description under the name, in the place and with the number of the one it replaces
  // (appended with a number none has otherwise).
  KvDwgR18FileSection* registerSection(const char* name, uint32_t pageDataSize,
                                       int32_t compression, bool reset);
  // The pages of the named section (none when absent) or a system page become gaps, protected
  // from this save's own pages.
  void releaseSectionPages(const char* name);
  void releaseSystemPage(int32_t number);
  // Drops the gaps the page list ends with (not the protected ones).
  void trimTrailingGaps();
  // The append position: behind the page list's last entry; the file stands there.
  void setAppendPosition();
  // The file stands where the next stored page of the data size goes (a gap that holds it, else
  // the append position), brought to the page boundary.
  void placeStoredPage(uint32_t pageDataSize);
  void moveToPagePosition(uint64_t at);
};

#endif  // KV_DWG_R18_FILE_WRITER_H
