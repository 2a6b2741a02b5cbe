#include "KvDwgR18FileLoader.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbXDataApplications.h"
#include "KvDsDataStorageReader.h"
#include "KvDsFileController.h"
#include "KvDsRecordIndex.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgReadPlace.h"
#include "KvError.h"
#include "KvRaise.h"

namespace fmt = KvDwgFileFormat;

namespace {

KvRxObjectPtr newLoader() { return KvDwgR18FileLoader::createInstance(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR18FileLoader, KvDwgFileLoader, newLoader)

KvSmartPtr<KvDwgR18FileLoader> KvDwgR18FileLoader::createInstance() {
  return KvSmartPtr<KvDwgR18FileLoader>(new KvRxObjectImpl<KvDwgR18FileLoader>(), kvAdopt);
}

KvDwgR18FileLoader::KvDwgR18FileLoader() = default;

// The objects stream reads through the controller part: it goes first.
KvDwgR18FileLoader::~KvDwgR18FileLoader() {
  setRecordPages(nullptr, nullptr);
  objects_ = nullptr;
  releaseKeptPageBuffers();
}

std::vector<uint64_t> KvDwgR18FileLoader::objectsPageStarts() const {
  std::vector<uint64_t> starts;
  if (const KvDwgR18FileSection* objects = sectionWithData(KvDwgR18::kObjectsSection))
    for (const auto& r : objects->records())
      starts.push_back(r.start);
  return starts;
}

void KvDwgR18FileLoader::dropObjectsPage(size_t page) {
  if (KvDwgR18FileSection* objects = sectionWithData(KvDwgR18::kObjectsSection))
    objects->releasePageBuffer(page);
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgR18FileLoader::newRecordStream() const {
  return std::make_unique<KvStaticRxObject<KvDwgFileSplitStream>>();
}

void KvDwgR18FileLoader::prepareRecordStream(KvDwgFileSplitStream&, uint64_t, uint64_t) const {}

KvStreamBuf* KvDwgR18FileLoader::recordSource() const {
  return sectionWithData(KvDwgR18::kObjectsSection);
}

KvDwgR18FileSection* KvDwgR18FileLoader::sectionWithData(const char* name) const {
  KvDwgR18FileSection* section = findSection(name);
  return section && section->dataSize() > 0 ? section : nullptr;
}

KvDwgR18FileSection* KvDwgR18FileLoader::requiredSection(const char* name) {
  KvDwgR18FileSection* section = sectionWithData(name);
  if (!section) {
    KvString text;
    text.setFormatted(u"File section \"%hs\" is missing or empty", name);
    raiseForFile(eDwgNeedsRecovery, text);
  }
  return section;
}

KvStreamBufPtr KvDwgR18FileLoader::checked(KvDwgR18FileSection* section) const {
  if (!checksSectionCrc()) return KvStreamBufPtr(section);
  return KvStreamBufPtr(KvStreamWithCrc16::createInstance(section).get());
}

void KvDwgR18FileLoader::readStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  // Extended data names its applications by their records: the drawing resolves them.
  kvdbEnsureXDataApplications(database_);
  readFileHeaders(file);
  if (KvDwgR18FileSection* aux = sectionWithData(KvDwgR18::kAuxHeaderSection))
    kvdbReadingDwgPart(KvDwgR18::kAuxHeaderSection, [&] { readAuxHeaderFrom(*aux); });
  readObjectMapSection();
  KvDwgR18FileSection* objects = requiredSection(KvDwgR18::kObjectsSection);
  objects_ = checked(objects);
  setRecordPages(objects_.get(), objects);
  objectsSize_ = objects->dataSize();
  readClassesSection();
  readHeaderSection();
  readTemplateSection();
  // The preview's one page may be stored encrypted (a protected drawing's properties) or
  // compressed, so its record is read through the section; the file's bytes at the address the
  // plain header gives serve when the section is missing or does not read.
  imageSeeker = plain_.previewAddress;
  KvDwgR18FileSection* preview = sectionWithData(KvDwgR18::kPreviewSection);
  if (!preview || !readPreviewFrom(*preview, plain_.previewAddress, kvdbPreviewImage(database_)))
    readThumbnailAt(&kvdbPreviewImage(database_));
  readSummaryInfoSection();
  if (KvDwgR18FileSection* section = sectionWithData(KvDwgR18::kFileDepListSection))
    kvdbReadingDwgPart(KvDwgR18::kFileDepListSection,
                       [&] { readFileDepListFrom(*section, plain_.codePage); });
  readObjFreeSpaceSection();
  // The solid-model data and thumbnails of 2013-and-later files stand here. They stay in the
  // file, each read when its object wants it, instead of every solid held in memory from the
  // start; the section is opened again for them, so that nothing of this loader outlives the
  // load.
  if (sectionWithData(KvDwgR18::kDataStorageSection))
    kvdbReadingDwgPart(KvDwgR18::kDataStorageSection, [&] {
      KvDs::FileController::createObject(database_, file)->readLeavingRecordsInFile(file);
    });
  keepFileInfoForSave();
}

void KvDwgR18FileLoader::readFileHeaders(KvStreamBuf* file) {
  plain_ = openContainer(file);
  setVersion(KvDb::DwgVersion(plain_.versionNumber), plain_.maintenanceRelease);
  plain_.giveTo(database_);
  readSecurity();
}

// Only what precedes the sections, and "AcDb:Header": no page of another section is read.
void KvDwgR18FileLoader::readHeaderStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  readFileHeaders(file);
  readHeaderSection();
}

void KvDwgR18FileLoader::readSecurity() {
  setSecurityFlags(plain_.securityFlags);
  if (plain_.securityFlags != 0)
    if (KvDwgR18FileSection* security = sectionWithData(KvDwgR18::kSecuritySection))
      kvdbReadingDwgPart(KvDwgR18::kSecuritySection, [&] {
        readSecurityData(*security, database_->hostServices(), plainStream()->sourceName());
      });
  if (KvDwgR18FileSection* signature = sectionWithData(KvDwgR18::kSignatureSection))
    kvdbReadingDwgPart(KvDwgR18::kSignatureSection, [&] { readSignatureData(*signature); });
  copyToDatabase(*database_);
}

void KvDwgR18FileLoader::verifySignature(uint32_t& result) {
  KvStreamBuf* file = plainStream();
  if (!file) kvThrowError(eInvalidInput);
  plain_ = openContainer(file);
  KvDwgR18FileSection* signature = sectionWithData(KvDwgR18::kSignatureSection);
  if (!signature) {
    result = 1;
    return;
  }
  if (!readSignatureData(*signature))
    throw KvError(KvString(u"No service initialized to process digital signature!"));
  hashPagesForSignature(signature->sectionNumber(), [this](const uint8_t* data, size_t length) {
    addSignatureData(data, length);
  });
  KvDwgFileSecurity::verifySignature(result);
}

void KvDwgR18FileLoader::readObjectMapSection() {
  KvDwgR18FileSection* handles = requiredSection(KvDwgR18::kHandlesSection);
  // The map's pages, a hundredth of a large load's peak, would stay to the end of the load under
  // the memory the drawing takes.
  kvdbReadingDwgPart(KvDwgR18::kHandlesSection, [&] {
    readObjectMapFrom(*checked(handles), handles->dataSize(),
                      [handles] { handles->releasePageBuffers(); });
  });
}

void KvDwgR18FileLoader::readClassesSection() {
  KvDwgR18FileSection* classes = requiredSection(KvDwgR18::kClassesSection);
  kvdbReadingDwgPart(KvDwgR18::kClassesSection,
                     [&] { readClassesFrom(*checked(classes), classes->dataSize()); });
}

void KvDwgR18FileLoader::readHeaderSection() {
  KvDwgR18FileSection* header = requiredSection(KvDwgR18::kHeaderSection);
  kvdbReadingDwgPart(KvDwgR18::kHeaderSection,
                     [&] { readHeaderFrom(*checked(header), header->dataSize()); });
}

void KvDwgR18FileLoader::readTemplateSection() {
  if (KvDwgR18FileSection* section = sectionWithData(KvDwgR18::kTemplateSection))
    kvdbReadingDwgPart(KvDwgR18::kTemplateSection, [&] { readTemplateFrom(*section); });
}

void KvDwgR18FileLoader::readSummaryInfoSection() {
  if (KvDwgR18FileSection* section = sectionWithData(KvDwgR18::kSummaryInfoSection))
    kvdbReadingDwgPart(KvDwgR18::kSummaryInfoSection,
                       [&] { readSummaryInfoFrom(*section, plain_.codePage); });
}

KvStreamBuf* KvDwgR18FileLoader::querySection(const char* name, uint32_t& codePage) {
  KvStreamBuf* file = plainStream();
  if (!file) kvThrowError(eInvalidInput);
  if (!opened_) {
    plain_ = openContainer(file);
    setVersion(KvDb::DwgVersion(plain_.versionNumber), plain_.maintenanceRelease);
    opened_ = true;
  }
  codePage = plain_.codePage;
  return sectionWithData(name);
}

void KvDwgR18FileLoader::readVbaProject(uint32_t count, KvArray<uint8_t>& data) {
  data.clear();
  if (count == 0) return;
  data = readVbaProjectFrom(*requiredSection(KvDwgR18::kVbaProjectSection), count);
}

void KvDwgR18FileLoader::readObjFreeSpaceSection() {
  if (KvDwgR18FileSection* section = sectionWithData(KvDwgR18::kObjFreeSpaceSection))
    abandonedObjectBytes_ = kvdbReadingDwgPart(KvDwgR18::kObjFreeSpaceSection,
                                               [&] { return readObjFreeSpaceFrom(*section); });
}

KvSmartPtr<KvDbObject> KvDwgR18FileLoader::readObjectRecordEagerly(uint64_t offset) {
  // Ids are opened, and so loaded, long after the load itself: their errors name the file too.
  KvSmartPtr<KvDbObject> object;
  namingFile([&] {
    kvdbReadingDwgPart(KvDwgR18::kObjectsSection, [&] { object = readRecordAt(offset); });
  });
  meterRecordRead();
  return object;
}

KvSmartPtr<KvDbObject> KvDwgR18FileLoader::readRecordAt(uint64_t offset) {
  return loadSectionRecord(objects_.get(), objectsSize_, offset);
}
