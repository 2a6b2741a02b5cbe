#include "KvDwgR21FileWriter.h"

#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgR18Format.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvFileDependencyManager.h"
#include "KvRaise.h"

using namespace KvDwgR21;

namespace {

KvRxObjectPtr newR21Writer() { return KvDwgR21FileWriter::createInstance(); }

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
constexpr uint64_t kFileDepListPageUnit = 128;
constexpr uint64_t kAppInfoPageSize = 0x300;
constexpr uint64_t kRevHistoryPageSize = 0x1000;
constexpr uint64_t kTemplatePageSize = 0x400;
constexpr uint64_t kSmallRecordPageSize = 0x800;

constexpr SectionLayout kSecurity = {KvDwgR18::kSecuritySection, 0x4A0204EA, kLargePageSize,
                                    kNotEncrypted, false};
constexpr SectionLayout kFileDepList = {KvDwgR18::kFileDepListSection, 0x6C4205CA,
                                        kFileDepListPageSize, kUnencryptedList, false};
constexpr SectionLayout kVbaProject = {KvDwgR18::kVbaProjectSection, 0x586E0544, 0,
                                       kUnencryptedList, false};
constexpr SectionLayout kAppInfo = {KvDwgR18::kAppInfoSection, 0x3FA0043E, kAppInfoPageSize,
                                    kNotEncrypted, false};
constexpr SectionLayout kPreview = {KvDwgR18::kPreviewSection, 0x40AA0473, 0, kNotEncrypted, false};
constexpr SectionLayout kSummaryInfo = {KvDwgR18::kSummaryInfoSection, 0x717A060F, 0, kNotEncrypted,
                                        false};
// The sections every file has after those above, in this order.
constexpr SectionLayout kDrawingSections[] = {
    {KvDwgR18::kRevHistorySection, 0x60A205B3, kRevHistoryPageSize, kNotEncrypted, true},
    {KvDwgR18::kObjectsSection, 0x674C05A9, kLargePageSize, kNotEncrypted, true},
    {KvDwgR18::kObjFreeSpaceSection, 0x77E2061F, kLargePageSize, kNotEncrypted, true},
    {KvDwgR18::kTemplateSection, 0x4A1404CE, kTemplatePageSize, kNotEncrypted, true},
    {KvDwgR18::kHandlesSection, 0x3F6E0450, kLargePageSize, kNotEncrypted, true},
    {KvDwgR18::kClassesSection, 0x3F54045F, kLargePageSize, kNotEncrypted, true},
    {KvDwgR18::kAuxHeaderSection, 0x54F0050A, kSmallRecordPageSize, kNotEncrypted, true},
    {KvDwgR18::kHeaderSection, 0x32B803D9, kSmallRecordPageSize, kNotEncrypted, true},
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
  prepareSave(*database);
  listClassesForSave();
  buildSectionList();

  writeLeadingSections();
  writeRevHistory();
  writeSecuritySection();
  writeDrawingSections();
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
  // One and a half pages of 128 bytes for each file the drawing depends on.
  const uint64_t dependencies = uint64_t(kvdbFileDependencies(database_).entryCount());
  // prepareSave made the password's key current for a protected drawing.
  if (keyReady()) add(kSecurity, kSecurity.pageSize, true);
  add(kFileDepList,
      dependencies > 1 ? kFileDepListPageUnit * (dependencies + dependencies / 2)
                       : kFileDepList.pageSize,
      true);
  vbaProjectData_ = kvdbVbaProjectBytes(database_);
  if (!vbaProjectData_.isEmpty())
    add(kVbaProject, kvdbVbaProjectPageSize(uint64_t(vbaProjectData_.length())), true);
  add(kAppInfo, kAppInfo.pageSize, true);
  add(kPreview, kvdbPreviewPageSize(previewRecord()), true);
  if (kvdbHasSummaryInfo(database_)) add(kSummaryInfo, 0, false);
  for (const SectionLayout& layout : kDrawingSections)
    add(layout, layout.pageSize, true);
  header().sectionCountPlusOne = sections().size() + 1;
  markEncryptedSections();
}

void KvDwgR21FileWriter::markEncryptedSections() {
  if (!keyReady()) return;
  // The file dependencies and the VBA project stay readable without the password.
  auto mark = [this](const char* name) {
    if (KvDwgR21FileSection* section = findSection(name)) section->setEncrypted(kEncrypted);
  };
  if (encryptsData())
    for (const char* name : {KvDwgR18::kObjectsSection, KvDwgR18::kHandlesSection,
                             KvDwgR18::kClassesSection, KvDwgR18::kHeaderSection})
      mark(name);
  if (encryptsProperties())
    for (const char* name : {KvDwgR18::kPreviewSection, KvDwgR18::kSummaryInfoSection})
      mark(name);
}

void KvDwgR21FileWriter::writeSecuritySection() {
  if (!keyReady() || !beginNamedSection(KvDwgR18::kSecuritySection, false)) return;
  writeSecurityData(*stream_);
  endNamedSection();
}

// ---------------------------------------------------------------------------------------------
// Sections

KvStreamBuf* KvDwgR21FileWriter::findNamedSection(const char* name) { return findSection(name); }

void KvDwgR21FileWriter::resizeNamedSectionPages(const char* name, uint32_t pageSize) {
  KvDwgR21FileSection* section = findSection(name);
  section->setPageSize(pageSize);
  section->resetForWriting();
}

uint32_t KvDwgR21FileWriter::namedSectionAddress() const { return uint32_t(fileLength()); }

void KvDwgR21FileWriter::finishFile() {
  stream_ = fileStream();
  writeSectionMap();
  writePageMap();
  KvDwgR21FileController::writeFileHeader();
  const char* text = kvdbDwgVersionString(KvDbFilerController::version_);
  std::memcpy(plain_.versionString, text, sizeof plain_.versionString);
  plain_.versionNumber = int32_t(KvDbFilerController::version_);
  plain_.maintenanceRelease = maintenance_;
  plain_.codePage = uint16_t(database_->fetchDWGCODEPAGE());
  plain_.securityFlags = keyReady() ? securityFlags() : 0;
  plain_.write(*fileStream());
}

KvDwgFileSplitStream& KvDwgR21FileWriter::beginRecordStream(bool objectRecord,
                                                            KvDbObjectId current) {
  return openWideRecordStream(recordStream_, objectRecord, current);
}
