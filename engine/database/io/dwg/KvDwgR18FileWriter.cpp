#include "KvDwgR18FileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgCrc.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"

using namespace KvDwgR18;

namespace {

KvRxObjectPtr newR18Writer() { return KvDwgR18FileWriter::createInstance(); }

// Small stored sections get pages of this size.
constexpr uint32_t kSmallPageDataSize = 0x80;
// The preview section's page when there is no image to size it by.
constexpr uint32_t kEmptyPreviewPageDataSize = 0x400;
// A preview page holds the images and this much more, rounded to the alignment.
constexpr uint64_t kPreviewPageSlack = 64;
// The preview record around its images: two sentinels, the size and the count; and each
// image's entry.
constexpr uint64_t kPreviewFraming = 16 + 4 + 1 + 16;
constexpr uint64_t kPreviewEntrySize = 9;
// The summary information goes into one page: its length rounded to the alignment plus this.
constexpr uint32_t kSummaryPageSlack = 32;
constexpr uint32_t kMemoryPageSize = 2048;
// The VBA project's page holds its bytes and this much more, rounded to the alignment.
constexpr uint64_t kVbaPageSlack = 128;
// The encryption value of the file-dependency list and the VBA project: marked apart, encrypted
// never.
constexpr int32_t kUnencryptedList = 2;

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

// One page holds the whole record: its images and room for the framing around them.
uint32_t previewPageDataSize(const KvDwgPreviewRecord& record) {
  uint64_t images = 0;
  uint64_t framing = kPreviewFraming;
  for (const std::vector<uint8_t>* image :
       {&record.headerData, &record.bmp, &record.wmf, &record.png}) {
    if (image->empty()) continue;
    images += image->size();
    framing += kPreviewEntrySize;
  }
  if (images == 0) return kEmptyPreviewPageDataSize;
  // With all four images the framing outgrows the usual slack; the record must still fit.
  const uint64_t size = roundUp32(images + std::max(kPreviewPageSlack, framing));
  if (size > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  return uint32_t(size);
}

std::vector<uint8_t> contentOf(KvStreamBuf& s) {
  std::vector<uint8_t> bytes(static_cast<size_t>(s.size()));
  s.toStart();
  if (!bytes.empty()) s.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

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
    add("AcDb:VBAProject", uint32_t(roundUp32(uint64_t(vbaProjectData_.length()) + kVbaPageSlack)),
        kStored, true)
        ->setEncryption(kUnencryptedList);
  add("AcDb:AppInfo", kSmallPageDataSize, kStored, false);
  add("AcDb:Preview", previewPageDataSize(previewRecord()), kStored, true);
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

KvDwgSectionTexts KvDwgR18FileWriter::sectionTexts() const {
  return KvDwgSectionTexts(int32_t(version_), KvCodePage(database_->fetchDWGCODEPAGE()));
}

void KvDwgR18FileWriter::writeSummaryInfoSection() {
  KvDwgR18PagedStream* section = findSection("AcDb:SummaryInfo");
  if (!section) return;
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database_);
  KvDwgSummaryInfoRecord record;
  record.title = info->title();
  record.subject = info->subject();
  record.author = info->author();
  record.keywords = info->keywords();
  record.comments = info->comments();
  record.lastSavedBy = info->lastSavedBy();
  record.revisionNumber = info->revisionNumber();
  record.hyperlinkBase = info->hyperlinkBase();
  const auto& h = KvDbDatabaseImpl::of(database_)->header_.vars;
  record.created = KvDwgJulianDate::of(h.TDUCREATE);
  record.updated = KvDwgJulianDate::of(h.TDUUPDATE);
  for (int32_t k = 0; k < info->customInfoCount(); ++k) {
    KvString name, value;
    info->customInfoAt(k, name, value);
    record.customProperties.emplace_back(name, value);
  }
  auto memory = KvMemoryStreamImpl<>::createNew();
  memory->setPageSize(kMemoryPageSize);
  record.write(*memory, sectionTexts());
  const std::vector<uint8_t> content = contentOf(*memory);
  // One page holds the whole record, so its address is the record's.
  section->setPageDataSize(uint32_t(roundUp32(content.size()) + kSummaryPageSlack));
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
  KvDbHostAppServices* host = database_->hostServices();
  const KvDbAppInfo info = host ? KvDbAppInfo::forSave(host->productName(), host->companyName())
                                : KvDbAppInfo::forSave(KvString(), KvString());
  KvDwgAppInfoRecord record;
  record.name = info.listName;
  record.classVersion = info.classVersion;
  record.versionWord = info.listVersion;
  record.versionText = info.kitVersion;
  record.comment = info.comment;
  record.productInformation = info.productInformation;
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
  KvDwgR18Bytes::write32(*stream_, kObjectsSectionStart);
  // The header section comes last in the file, but its references start the objects.
  queueHeaderReferences();
  writeObjects();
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
