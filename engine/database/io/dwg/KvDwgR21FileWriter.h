// The writer of DWG files of the 2007 format ("AC1021"): the records of the Release 13-2000
// writer, with the 2007 record streams (texts in a string part of UTF-16 texts), put into the
// named sections of the 2007 container; then the section map and the page map (each stored
// twice), the header block and the plain header.
#pragma once

#include <cstdint>

#include "KvArray.h"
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

  // The sections of a save with their names, hashes, page sizes and codings, in the order of
  // the section map; header field 0xA0 takes their number + 1.
  void buildSectionList();

  // The section writers, in the order a save runs them. Each does nothing when its section is
  // not listed.
  void writeSummaryInfoSection();
  void writePreviewSection();
  void writeVbaProjectSection();
  void writeAppInfo();
  void writeFileDepListSection();
  void writeRevHistory();
  void writeObjectsSection();
  void writeObjFreeSpaceSection();
  void writeTemplateSection();
  void writeHandlesSection();
  void writeClassesSection();
  void writeAuxHeaderSection();
  void writeHeaderSection();
  // Both maps, the header block and the plain header.
  void finishFile();

  // The plain header of the last save (addresses of preview, summary information and VBA
  // project; the application information's stays 0 in this format).
  const KvDwgR18PlainHeader& plainHeader() const { return plain_; }

 protected:
  KvDwgR21FileWriter();

  KvDwgFileSplitStream& beginRecordStream(bool objectRecord, KvDbObjectId current) override;

 private:
  // The listed section of the name, made the output stream (through a CRC-16 stream when
  // withCrc); null, with the output unchanged, when the section is not listed.
  KvDwgR21FileSection* beginSection(const char* name, bool withCrc);
  // Stores the section's last page and makes the file the output stream again.
  void endSection(KvDwgR21FileSection* section);
  // The file address of the next page: sections stored plain hold their data right there.
  uint32_t nextPageAddress() const;

  KvDwgR18PlainHeader plain_;
  // The drawing's VBA project, taken when the section list is built.
  KvArray<uint8_t> vbaProjectData_;
  KvStaticRxObject<KvDwgR21FileSplitStream> recordStream_;
};
