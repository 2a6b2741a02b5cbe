#include "KvDwgR18FileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFilerController.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgCrc.h"
#include "KvDwgR18PagedStream.h"
#include "KvRaise.h"

using namespace KvDwgR18;

namespace {

KvRxObjectPtr newR18Writer() { return KvDwgR18FileWriter::createInstance(); }

// Small stored sections get pages of this size.
constexpr uint32_t kSmallPageDataSize = 0x80;
// The encryption value of the file-dependency list and the VBA project: marked apart, encrypted
// never.
constexpr int32_t kUnencryptedList = 2;

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR18FileWriter, KvDwgFileWriter, newR18Writer)

KvSmartPtr<KvDwgR18FileWriter> KvDwgR18FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR18FileWriter>(new KvRxObjectImpl<KvDwgR18FileWriter>(), kvAdopt);
}

void KvDwgR18FileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!writesVersion(version_)) kvThrowError(eInvalidFileVersion);
  plain_ = KvDwgR18PlainHeader();
  // A full save starts a page list of its own; nothing of an earlier save carries over.
  setFileInfo(std::make_shared<KvDwgR18FileInfo>());
  const SaveScope save(*this, database);
  KvStreamBuf& file = *save.file();
  setFileStream(&file);
  listClassesForSave();
  buildSectionList();

  file.moveTo(0, KvStreamBuf::kBegin);
  file.writeBytes(fileInfo()->mask, kHeaderMaskSize);
  writeSummaryInfoSection();
  writePreviewSection();
  writeVbaProjectSection();
  writeAppInfo();
  writeFileDepListSection();
  writeDataStorage();
  writeRevHistory();
  writeObjectsSection();
  writeObjFreeSpaceSection();
  writeTemplateSection();
  writeHandlesSection();
  writeClassesSection();
  writeAuxHeaderSection();
  writeHeaderSection();

  writeSectionMap();
  writePageMap();
  KvDwgR18FileInfo& info = *fileInfo();
  info.gapNumberCounter = 0;
  info.pageMapNumber = info.maxPageNumber;
  info.sectionMapNumber = info.maxPageNumber - 2;
  std::memcpy(plain_.versionString, kvdbDwgVersionText(version_), sizeof plain_.versionString);
  plain_.versionNumber = int32_t(version_);
  plain_.maintenanceRelease = maintenance_;
  plain_.codePage = uint16_t(database->fetchDWGCODEPAGE());
  finishFileHeader(plain_);
  // The file ends with the header block's copy; the output stands there.
  file.moveTo(0, KvStreamBuf::kEnd);
}

void KvDwgR18FileWriter::buildSectionList() {
  KvDwgR18SectionList& list = fileInfo()->sections;
  list.clear();
  auto add = [&](const char* name, uint32_t pageDataSize, int32_t compression, bool reset) {
    KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(this);
    s->setName(name);
    s->setPageDataSize(pageDataSize);
    s->setCompression(compression);
    s->setEncryption(0);
    s->setReserved(1);
    list.insert(name, s);
    if (reset) s->resetForWriting();
    return s.get();
  };
  add("", kCompressedPageDataSize, kCompressed, true);
  add("AcDb:FileDepList", kSmallPageDataSize, kStored, true)->setEncryption(kUnencryptedList);
  if (version_ > KvDb::kDwgAC1024 && hasDataStorage())
    add("AcDb:AcDsPrototype_1b", kCompressedPageDataSize, kCompressed, true);
  vbaProjectData_ = kvdbVbaProjectBytes(database_);
  if (!vbaProjectData_.isEmpty())
    add("AcDb:VBAProject", kvdbVbaProjectPageSize(uint64_t(vbaProjectData_.length())), kStored,
        true)
        ->setEncryption(kUnencryptedList);
  add("AcDb:AppInfo", kSmallPageDataSize, kStored, false);
  add("AcDb:Preview", kvdbPreviewPageSize(previewRecord()), kStored, true);
  if (KvDbDatabaseImpl::of(database_)->summaryInfo_) add("AcDb:SummaryInfo", 0, kStored, false);
  for (const char* name : {"AcDb:RevHistory", "AcDb:AcDbObjects", "AcDb:ObjFreeSpace",
                           "AcDb:Template", "AcDb:Handles", "AcDb:Classes", "AcDb:AuxHeader",
                           "AcDb:Header"})
    add(name, kCompressedPageDataSize, kCompressed, true);
  const int32_t count = int32_t(list.size());
  for (int32_t k = 0; k < count; ++k)
    list.at(size_t(k))->setSectionNumber(count - 1 - k);
}

// ---------------------------------------------------------------------------------------------
// Sections

KvDwgR18PagedStream* KvDwgR18FileWriter::beginSection(const char* name, bool withCrc) {
  KvDwgR18PagedStream* section = findSection(name);
  if (!section) return nullptr;
  if (withCrc)
    stream_ = KvStreamWithCrc16::createInstance(section);
  else
    stream_ = section;
  return section;
}

void KvDwgR18FileWriter::endSection(KvDwgR18PagedStream* section) {
  section->truncateHere();
  stream_ = fileStream();
}

uint32_t KvDwgR18FileWriter::nextPageDataAddress() const {
  return uint32_t(roundUp32(fileStream()->position()) + kDataPageHeaderSize);
}

void KvDwgR18FileWriter::writeSummaryInfoSection() {
  KvDwgR18PagedStream* section = findSection("AcDb:SummaryInfo");
  if (!section) return;
  const std::vector<uint8_t> content = summaryInfoContent();
  // One page holds the whole record, so its address is the record's.
  section->setPageDataSize(kvdbSummaryInfoPageSize(content.size()));
  section->resetForWriting();
  plain_.summaryInfoAddress = nextPageDataAddress();
  stream_ = section;
  if (!content.empty()) stream_->writeBytes(content.data(), uint32_t(content.size()));
  endSection(section);
}

void KvDwgR18FileWriter::writePreviewSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:Preview", true);
  if (!section) return;
  const uint32_t base = nextPageDataAddress();
  previewRecord().write(*stream_, base);
  plain_.previewAddress = base;
  endSection(section);
}

void KvDwgR18FileWriter::writeVbaProjectSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:VBAProject", false);
  if (!section) return;
  plain_.vbaProjectAddress = nextPageDataAddress();
  kvdbWriteVbaProjectSection(*stream_,
                             std::vector<uint8_t>(vbaProjectData_.begin(), vbaProjectData_.end()));
  endSection(section);
}

void KvDwgR18FileWriter::writeAppInfo() {
  KvDwgR18PagedStream* section = beginSection("AcDb:AppInfo", false);
  if (!section) return;
  section->resetForWriting();
  plain_.appInfoAddress = nextPageDataAddress();
  const KvDwgAppInfoRecord record = appInfoRecord();
  record.write(*stream_, sectionTexts());
  endSection(section);
}

void KvDwgR18FileWriter::writeFileDepListSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:FileDepList", false);
  if (!section) return;
  // The drawing's dependencies are made again from its objects when it is read; the section
  // carries the list of a drawing without any.
  KvDwgFileDepListRecord().write(*stream_, sectionTexts());
  endSection(section);
}

void KvDwgR18FileWriter::writeRevHistory() {
  KvDwgR18PagedStream* section = beginSection("AcDb:RevHistory", false);
  if (!section) return;
  kvdbWriteRevHistorySection(*stream_, int32_t(version_));
  endSection(section);
}

void KvDwgR18FileWriter::writeObjectsSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:AcDbObjects", true);
  if (!section) return;
  writePagedObjects();
  endSection(section);
}

void KvDwgR18FileWriter::writeObjFreeSpaceSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:ObjFreeSpace", false);
  if (!section) return;
  objFreeSpaceRecord().write(*stream_, int32_t(version_));
  endSection(section);
}

void KvDwgR18FileWriter::writeTemplateSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:Template", false);
  if (!section) return;
  kvdbWriteTemplateSection(*stream_, int16_t(database_->fetchMEASUREMENT()));
  endSection(section);
}

void KvDwgR18FileWriter::writeHandlesSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:Handles", true);
  if (!section) return;
  writeObjectMap();
  endSection(section);
}

void KvDwgR18FileWriter::writeClassesSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:Classes", true);
  if (!section) return;
  KvDwgFileWriter::writeClassesSection();
  endSection(section);
}

void KvDwgR18FileWriter::writeAuxHeaderSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:AuxHeader", false);
  if (!section) return;
  auxHeaderRecord().write(*stream_);
  endSection(section);
}

void KvDwgR18FileWriter::writeHeaderSection() {
  KvDwgR18PagedStream* section = beginSection("AcDb:Header", true);
  if (!section) return;
  KvDwgFileWriter::writeHeaderSection();
  endSection(section);
}
