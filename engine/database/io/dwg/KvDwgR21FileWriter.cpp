#include "KvDwgR21FileWriter.h"

#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgCrc.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvRaise.h"

using namespace KvDwgR21;

namespace {

KvRxObjectPtr newR21Writer() { return KvDwgR21FileWriter::createInstance(); }

// The encryption value of the file-dependency list and the VBA project: marked apart, encrypted
// never.
constexpr uint64_t kUnencryptedList = 2;
// Sections of this encoding are stored plain with block parities after the data; the others
// are compressed into interleaved code words.
constexpr uint64_t kPlainEncoding = 1;

// How a save lays out each section. Page size 0 is set when the section is written.
struct SectionLayout {
  const char* name;
  uint32_t hash;
  uint64_t pageSize;
  uint64_t encrypted;
  bool compressed;
};

constexpr uint64_t kFileDepListPageSize = 0x100;
constexpr uint64_t kAppInfoPageSize = 0x300;
constexpr uint64_t kRevHistoryPageSize = 0x1000;
constexpr uint64_t kTemplatePageSize = 0x400;
constexpr uint64_t kSmallRecordPageSize = 0x800;

constexpr SectionLayout kFileDepList = {"AcDb:FileDepList", 0x6C4205CA, kFileDepListPageSize,
                                        kUnencryptedList, false};
constexpr SectionLayout kVbaProject = {"AcDb:VBAProject", 0x586E0544, 0, kUnencryptedList,
                                       false};
constexpr SectionLayout kAppInfo = {"AcDb:AppInfo", 0x3FA0043E, kAppInfoPageSize, 0, false};
constexpr SectionLayout kPreview = {"AcDb:Preview", 0x40AA0473, 0, 0, false};
constexpr SectionLayout kSummaryInfo = {"AcDb:SummaryInfo", 0x717A060F, 0, 0, false};
// The sections every file has after those above, in this order.
constexpr SectionLayout kDrawingSections[] = {
    {"AcDb:RevHistory", 0x60A205B3, kRevHistoryPageSize, 0, true},
    {"AcDb:AcDbObjects", 0x674C05A9, kLargePageSize, 0, true},
    {"AcDb:ObjFreeSpace", 0x77E2061F, kLargePageSize, 0, true},
    {"AcDb:Template", 0x4A1404CE, kTemplatePageSize, 0, true},
    {"AcDb:Handles", 0x3F6E0450, kLargePageSize, 0, true},
    {"AcDb:Classes", 0x3F54045F, kLargePageSize, 0, true},
    {"AcDb:AuxHeader", 0x54F0050A, kSmallRecordPageSize, 0, true},
    {"AcDb:Header", 0x32B803D9, kSmallRecordPageSize, 0, true},
};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR21FileWriter, KvDwgFileWriter, newR21Writer)

KvSmartPtr<KvDwgR21FileWriter> KvDwgR21FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR21FileWriter>(new KvRxObjectImpl<KvDwgR21FileWriter>(), kvAdopt);
}

KvDwgR21FileWriter::KvDwgR21FileWriter() { recordStream_.setController(this); }

void KvDwgR21FileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (KvDbFilerController::version_ != KvDb::kDwgAC1021) kvThrowError(eInvalidFileVersion);
  plain_ = KvDwgR18PlainHeader();
  const SaveScope save(*this, database);
  KvStreamBuf& file = *save.file();
  KvDwgR21FileController::setVersion(int32_t(KvDbFilerController::version_), maintenance_);
  // The controller keeps the file only while it writes it.
  struct ReleaseFile {
    KvDwgR21FileController& controller;
    ~ReleaseFile() { controller.setFileStream(nullptr); }
  } release{*this};
  beginWriting(&file);
  listClassesForSave();
  buildSectionList();

  writeSummaryInfoSection();
  writePreviewSection();
  writeVbaProjectSection();
  writeAppInfo();
  writeFileDepListSection();
  writeRevHistory();
  writeObjectsSection();
  writeObjFreeSpaceSection();
  writeTemplateSection();
  writeHandlesSection();
  writeClassesSection();
  writeAuxHeaderSection();
  writeHeaderSection();
  finishFile();
  // The file ends with the header block's copy; the output stands there.
  file.moveTo(0, KvStreamBuf::kEnd);
}

void KvDwgR21FileWriter::buildSectionList() {
  auto add = [&](const SectionLayout& layout, uint64_t pageSize, bool reset) {
    KvDwgR21FileSection* s = addSection(layout.name);
    s->setHash(layout.hash);
    s->setPageSize(pageSize);
    s->setEncrypted(layout.encrypted);
    s->setEncoding(layout.compressed ? kInterleavedEncoding : kPlainEncoding);
    s->setCompress(layout.compressed);
    if (reset) s->resetForWriting();
  };
  add(kFileDepList, kFileDepList.pageSize, true);
  vbaProjectData_ = kvdbVbaProjectBytes(database_);
  if (!vbaProjectData_.isEmpty())
    add(kVbaProject, kvdbVbaProjectPageSize(uint64_t(vbaProjectData_.length())), true);
  add(kAppInfo, kAppInfo.pageSize, true);
  add(kPreview, kvdbPreviewPageSize(previewRecord()), true);
  if (KvDbDatabaseImpl::of(database_)->summaryInfo_) add(kSummaryInfo, 0, false);
  for (const SectionLayout& layout : kDrawingSections)
    add(layout, layout.pageSize, true);
  header().sectionCountPlusOne = sections().size() + 1;
}

// ---------------------------------------------------------------------------------------------
// Sections

KvDwgR21FileSection* KvDwgR21FileWriter::beginSection(const char* name, bool withCrc) {
  KvDwgR21FileSection* section = findSection(name);
  if (!section) return nullptr;
  if (withCrc)
    stream_ = KvStreamWithCrc16::createInstance(section);
  else
    stream_ = section;
  return section;
}

void KvDwgR21FileWriter::endSection(KvDwgR21FileSection* section) {
  section->truncateHere();
  stream_ = fileStream();
}

uint32_t KvDwgR21FileWriter::nextPageAddress() const { return uint32_t(fileLength()); }

void KvDwgR21FileWriter::writeSummaryInfoSection() {
  KvDwgR21FileSection* section = findSection(kSummaryInfo.name);
  if (!section) return;
  const std::vector<uint8_t> content = summaryInfoContent();
  // One page holds the whole record, so its address is the record's.
  section->setPageSize(kvdbSummaryInfoPageSize(content.size()));
  section->resetForWriting();
  plain_.summaryInfoAddress = nextPageAddress();
  stream_ = section;
  if (!content.empty()) stream_->writeBytes(content.data(), uint32_t(content.size()));
  endSection(section);
}

void KvDwgR21FileWriter::writePreviewSection() {
  KvDwgR21FileSection* section = beginSection(kPreview.name, true);
  if (!section) return;
  const uint32_t base = nextPageAddress();
  previewRecord().write(*stream_, base);
  plain_.previewAddress = base;
  endSection(section);
}

void KvDwgR21FileWriter::writeVbaProjectSection() {
  KvDwgR21FileSection* section = beginSection(kVbaProject.name, false);
  if (!section) return;
  plain_.vbaProjectAddress = nextPageAddress();
  kvdbWriteVbaProjectSection(*stream_,
                             std::vector<uint8_t>(vbaProjectData_.begin(), vbaProjectData_.end()));
  endSection(section);
}

void KvDwgR21FileWriter::writeAppInfo() {
  KvDwgR21FileSection* section = beginSection(kAppInfo.name, false);
  if (!section) return;
  appInfoRecord().write(*stream_, sectionTexts());
  endSection(section);
}

void KvDwgR21FileWriter::writeFileDepListSection() {
  KvDwgR21FileSection* section = beginSection(kFileDepList.name, false);
  if (!section) return;
  // The drawing's dependencies are made again from its objects when it is read; the section
  // carries the list of a drawing without any.
  KvDwgFileDepListRecord().write(*stream_, sectionTexts());
  endSection(section);
}

void KvDwgR21FileWriter::writeRevHistory() {
  KvDwgR21FileSection* section = beginSection("AcDb:RevHistory", false);
  if (!section) return;
  kvdbWriteRevHistorySection(*stream_, int32_t(KvDbFilerController::version_));
  endSection(section);
}

void KvDwgR21FileWriter::writeObjectsSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:AcDbObjects", true);
  if (!section) return;
  writePagedObjects();
  endSection(section);
}

void KvDwgR21FileWriter::writeObjFreeSpaceSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:ObjFreeSpace", false);
  if (!section) return;
  objFreeSpaceRecord().write(*stream_, int32_t(KvDbFilerController::version_));
  endSection(section);
}

void KvDwgR21FileWriter::writeTemplateSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:Template", false);
  if (!section) return;
  kvdbWriteTemplateSection(*stream_, int16_t(database_->fetchMEASUREMENT()));
  endSection(section);
}

void KvDwgR21FileWriter::writeHandlesSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:Handles", true);
  if (!section) return;
  writeObjectMap();
  endSection(section);
}

void KvDwgR21FileWriter::writeClassesSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:Classes", true);
  if (!section) return;
  KvDwgFileWriter::writeClassesSection();
  endSection(section);
}

void KvDwgR21FileWriter::writeAuxHeaderSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:AuxHeader", false);
  if (!section) return;
  auxHeaderRecord().write(*stream_);
  endSection(section);
}

void KvDwgR21FileWriter::writeHeaderSection() {
  KvDwgR21FileSection* section = beginSection("AcDb:Header", true);
  if (!section) return;
  KvDwgFileWriter::writeHeaderSection();
  endSection(section);
}

void KvDwgR21FileWriter::finishFile() {
  stream_ = fileStream();
  writeSectionMap();
  writePageMap();
  KvDwgR21FileController::writeFileHeader();
  const char* text = kvdbDwgVersionText(KvDbFilerController::version_);
  std::memcpy(plain_.versionString, text, sizeof plain_.versionString);
  plain_.versionNumber = int32_t(KvDbFilerController::version_);
  plain_.maintenanceRelease = maintenance_;
  plain_.codePage = uint16_t(database_->fetchDWGCODEPAGE());
  plain_.write(*fileStream());
}

KvDwgFileSplitStream& KvDwgR21FileWriter::beginRecordStream(bool objectRecord,
                                                            KvDbObjectId current) {
  return openWideRecordStream(recordStream_, objectRecord, current);
}
