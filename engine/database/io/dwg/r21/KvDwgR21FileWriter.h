// The writer of DWG files of the 2007 format ("AC1021"): the records of the Release 13-2000
// writer, with the 2007 record streams (texts in a string part of UTF-16 texts), put into the
// named sections of the 2007 container; then the section map and the page map (each stored
// twice), the header block and the plain header.
#ifndef KV_DWG_R21_FILE_WRITER_H
#define KV_DWG_R21_FILE_WRITER_H

#include <cstdint>

#include "KvDwgFileWriter.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21FileSplitStream.h"

class KvDwgR21FileSection;

// Serves one save, as KvDwgFileWriter does; every save writes the whole file. Sections the
// database has nothing for (summary information, VBA project) are left out of the file.
class KvDwgR21FileWriter : public KvDwgFileWriter, public KvDwgR21FileController {
  KV_RX_DECLARE_MEMBERS(KvDwgR21FileWriter)

 public:
  static KvSmartPtr<KvDwgR21FileWriter> createInstance();

  // eInvalidFileVersion unless the controller's version is 27; otherwise the errors of
  // KvDwgFileWriter::writeFile.
  void writeFile(KvDbDatabase* database) override;

  // The texts of the named sections in UTF-16 (the 2010 and later writers write theirs alike).
  void writeString16(const KvString& text) override;
  void writeString32(const KvString& text) override;

  // The sections of a save with their names, hashes, page sizes and codings, in the order of
  // the section map; header field 0xA0 takes their number + 1.
  void buildSectionList();
  // A protected drawing: the sections its flag word encrypts (objects, handles, classes and
  // header for bit 0; preview and summary information for bit 1) are marked so.
  void markEncryptedSections();
  // "AcDb:Security" of a protected drawing; nothing otherwise.
  void writeSecuritySection();

  // Both maps, the header block and the plain header.
  void finishFile();

  // The plain header of the last save (addresses of preview, summary information and VBA
  // project; the application information's stays 0 in this format).
  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

 protected:
  KvDwgR21FileWriter();

  KvDwgFileSplitStream& beginRecordStream(bool objectRecord, KvDbObjectId current) override;

 private:
  KvStreamBuf* findNamedSection(const char* name) override;
  void resizeNamedSectionPages(const char* name, uint32_t pageSize) override;
  // Sections stored plain hold their data right where their page starts.
  uint32_t namedSectionAddress() const override;

  KvStaticRxObject<KvDwgR21FileSplitStream> recordStream_;
};

#endif  // KV_DWG_R21_FILE_WRITER_H
