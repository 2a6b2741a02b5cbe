#include "KvDwgR18FileWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbFilerController.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvFileDependencyManager.h"
#include "KvRaise.h"

using namespace KvDwgR18;

namespace {

KvRxObjectPtr newR18Writer() { return KvDwgR18FileWriter::createInstance(); }

// Small stored sections get pages of this size.
constexpr uint32_t kSmallPageDataSize = 0x80;

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR18FileWriter, KvDwgFileWriter, newR18Writer)

KvSmartPtr<KvDwgR18FileWriter> KvDwgR18FileWriter::createInstance() {
  return KvSmartPtr<KvDwgR18FileWriter>(new KvRxObjectImpl<KvDwgR18FileWriter>(), kvAdopt);
}

void KvDwgR18FileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!writesVersion(version_)) kvThrowError(eInvalidFileVersion);
  if (incrementalSaveChosen(database) && writeFileIncrementally(database)) return;
  // A full save that does not finish may have written over the file the drawing keeps the
  // record of: the next save into it is a full one.
  KvDwgR18SaveFailureMark failure(kvdbKeptPagedFileInfo(database));
  plain_ = KvDwgR18PlainHeader();
  // A full save starts a page list of its own; nothing of an earlier save carries over.
  setFileInfo(std::make_shared<KvDwgR18FileInfo>());
  const SaveScope save(*this, database);
  KvStreamBuf& file = *save.file();
  setFileStream(&file);
  prepareSave(*database);
  listClassesForSave();
  buildSectionList();

  file.moveTo(0, KvStreamBuf::kBegin);
  file.writeBytes(fileInfo()->mask, kHeaderMaskSize);
  writeLeadingSections();
  writeDataStorage();
  writeRevHistory();
  writeSecuritySection();
  writeDrawingSections();
  writeSignatureSection(*database);

  writeSectionMap();
  writePageMap();
  KvDwgR18FileInfo& info = *fileInfo();
  info.gapNumberCounter = 0;
  info.pageMapNumber = info.maxPageNumber;
  info.sectionMapNumber = info.maxPageNumber - 2;
  std::memcpy(plain_.versionString, kvdbDwgVersionString(version_), sizeof plain_.versionString);
  plain_.versionNumber = int32_t(version_);
  plain_.maintenanceRelease = maintenance_;
  plain_.codePage = uint16_t(database->fetchDWGCODEPAGE());
  plain_.securityFlags = keyReady() ? securityFlags() : 0;
  finishFileHeader(plain_);
  // The file ends with the header block's copy; the output stands there. What an earlier file
  // in the stream held behind it goes.
  file.moveTo(int64_t(info.headerCopyAddress + kHeaderBlockSize), KvStreamBuf::kBegin);
  if (file.size() > file.position()) file.truncateHere();
  failure.disarm();
  keepFileInfoAfterFullSave(database);
}

void KvDwgR18FileWriter::buildSectionList() {
  KvDwgR18SectionList& list = fileInfo()->sections;
  list.clear();
  auto add = [&](const char* name, uint32_t pageDataSize, int32_t compression, bool reset) {
    KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(this);
    s->setName(name);
    s->setPageDataSize(pageDataSize);
    s->setCompression(compression);
    s->setEncryption(kNotEncrypted);
    s->setReserved(1);
    list.insert(name, s);
    if (reset) s->resetForWriting();
    return s.get();
  };
  add("", kCompressedPageDataSize, kCompressed, true);
  // prepareSave made the password's key current for a protected drawing.
  if (keyReady()) add(kSecuritySection, kCompressedPageDataSize, kStored, true);
  // A page of 0x80 bytes for each file the drawing depends on.
  const int32_t dependencies = kvdbFileDependencies(database_).entryCount();
  add(kFileDepListSection,
      dependencies > 1 ? kSmallPageDataSize * uint32_t(dependencies) : kSmallPageDataSize, kStored,
      true)
      ->setEncryption(kUnencryptedList);
  if (version_ > KvDb::kDwgAC1024 && hasDataStorage())
    add(kDataStorageSection, kCompressedPageDataSize, kCompressed, true);
  vbaProjectData_ = kvdbVbaProjectBytes(database_);
  if (!vbaProjectData_.isEmpty())
    add(kVbaProjectSection, kvdbVbaProjectPageSize(uint64_t(vbaProjectData_.length())), kStored,
        true)
        ->setEncryption(kUnencryptedList);
  add(kAppInfoSection, appInfoPageSize(), kStored, true);
  add(kPreviewSection, kvdbPreviewPageSize(previewRecord()), kStored, true);
  if (kvdbHasSummaryInfo(database_)) add(kSummaryInfoSection, 0, kStored, false);
  for (const char* name :
       {kRevHistorySection, kObjectsSection, kObjFreeSpaceSection, kTemplateSection,
        kHandlesSection, kClassesSection, kAuxHeaderSection, kHeaderSection})
    add(name, kCompressedPageDataSize, kCompressed, true);
  // The objects are written once, front to back: a stored page's data is not needed again
  // (read back, it loads from the file), and holding the whole section would double the save's
  // memory for a large drawing.
  findSection(kObjectsSection)->setReleaseAfterWrite(true);
  const int32_t count = int32_t(list.size());
  for (int32_t k = 0; k < count; ++k)
    list.at(size_t(k))->setSectionNumber(count - 1 - k);
  markEncryptedSections();
}

void KvDwgR18FileWriter::markEncryptedSections() {
  if (!keyReady()) return;
  // The file dependencies and the VBA project stay readable without the password.
  auto mark = [this](const char* name) {
    if (KvDwgR18FileSection* section = findSection(name)) section->setEncryption(kEncrypted);
  };
  if (encryptsData())
    for (const char* name : {kObjectsSection, kHandlesSection, kClassesSection, kHeaderSection})
      mark(name);
  if (encryptsProperties())
    for (const char* name : {kPreviewSection, kSummaryInfoSection})
      mark(name);
}

void KvDwgR18FileWriter::writeSignatureSection(KvDbDatabase& database) {
  // The writer serves every save: no record of an earlier one may carry over.
  clearSignature();
  const std::shared_ptr<const KvDwgSignatureRecord>& kept = kvdbKeptSignature(&database);
  if (!kept) return;
  keepSignature(*kept);
  KvDwgR18SectionList& list = fileInfo()->sections;
  KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(this);
  s->setName(kSignatureSection);
  s->setPageDataSize(kCompressedPageDataSize);
  s->setCompression(kStored);
  s->setEncryption(kNotEncrypted);
  s->setReserved(1);
  s->setSectionNumber(int32_t(list.size()));
  list.insert(kSignatureSection, s);
  s->resetForWriting();
  if (!beginNamedSection(kSignatureSection, false)) return;
  writeSignatureData(*stream_);
  endNamedSection();
}

void KvDwgR18FileWriter::writeSecuritySection() {
  if (!keyReady() || !beginNamedSection(kSecuritySection, false)) return;
  writeSecurityData(*stream_);
  endNamedSection();
}

// ---------------------------------------------------------------------------------------------
// Sections

KvStreamBuf* KvDwgR18FileWriter::findNamedSection(const char* name) { return findSection(name); }

void KvDwgR18FileWriter::resizeNamedSectionPages(const char* name, uint32_t pageSize) {
  KvDwgR18PagedStream* section = findSection(name);
  section->setPageDataSize(pageSize);
  section->resetForWriting();
}

uint32_t KvDwgR18FileWriter::namedSectionAddress() const {
  return uint32_t(roundUp32(fileStream()->position()) + kDataPageHeaderSize);
}

uint32_t KvDwgR18FileWriter::appInfoPageSize() const { return kSmallPageDataSize; }
