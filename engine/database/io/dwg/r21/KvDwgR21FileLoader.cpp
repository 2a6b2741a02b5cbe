#include "KvDwgR21FileLoader.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbXDataApplications.h"
#include "KvDwgCrc.h"
#include "KvDwgR18Format.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgReadPlace.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxObjectPtr newLoader() { return KvDwgR21FileLoader::createInstance(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR21FileLoader, KvDwgFileLoader, newLoader)

KvSmartPtr<KvDwgR21FileLoader> KvDwgR21FileLoader::createInstance() {
  return KvSmartPtr<KvDwgR21FileLoader>(new KvRxObjectImpl<KvDwgR21FileLoader>(), kvAdopt);
}

KvDwgR21FileLoader::KvDwgR21FileLoader() = default;

// The objects stream reads through the controller part: it goes first.
KvDwgR21FileLoader::~KvDwgR21FileLoader() { objects_ = nullptr; }

std::unique_ptr<KvDwgFileSplitStream> KvDwgR21FileLoader::newRecordStream() const {
  return std::make_unique<KvStaticRxObject<KvDwgR21FileSplitStream>>();
}

KvStreamBuf* KvDwgR21FileLoader::recordSource() const {
  return sectionWithData(KvDwgR18::kObjectsSection);
}

std::vector<uint64_t> KvDwgR21FileLoader::objectsPageStarts() const {
  std::vector<uint64_t> starts;
  if (const KvDwgR21FileSection* objects = sectionWithData(KvDwgR18::kObjectsSection))
    for (const auto& p : objects->pages())
      starts.push_back(p.offset);
  return starts;
}

void KvDwgR21FileLoader::dropObjectsPage(size_t page) {
  if (KvDwgR21FileSection* objects = sectionWithData(KvDwgR18::kObjectsSection))
    objects->releasePageData(page);
}

KvDwgR21FileSection* KvDwgR21FileLoader::sectionWithData(const char* name) const {
  KvDwgR21FileSection* section = findSection(name);
  return section && section->size() > 0 ? section : nullptr;
}

KvDwgR21FileSection* KvDwgR21FileLoader::requiredSection(const char* name) {
  KvDwgR21FileSection* section = sectionWithData(name);
  if (!section) {
    KvString text;
    text.setFormatted(u"File section \"%hs\" is missing or empty", name);
    raiseForFile(eDwgNeedsRecovery, text);
  }
  return section;
}

KvStreamBufPtr KvDwgR21FileLoader::checked(KvDwgR21FileSection* section) const {
  if (!checksSectionCrc()) return KvStreamBufPtr(section);
  return KvStreamBufPtr(KvStreamWithCrc16::createInstance(section).get());
}

void KvDwgR21FileLoader::readStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  // Extended data names its applications by their records: the drawing resolves them.
  kvdbEnsureXDataApplications(database_);
  readFileHeaders(file);
  readSections();
}

void KvDwgR21FileLoader::readFileHeaders(KvStreamBuf* file) {
  plain_ = openContainer(file);
  KvDbFilerController::setVersion(KvDb::DwgVersion(plain_.versionNumber),
                                  plain_.maintenanceRelease);
  plain_.giveTo(database_);
  readSecurity();
}

// Only what precedes the sections, and "AcDb:Header": no page of another section is read.
void KvDwgR21FileLoader::readHeaderStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  readFileHeaders(file);
  KvDwgR21FileSection* header = requiredSection(KvDwgR18::kHeaderSection);
  kvdbReadingDwgPart(KvDwgR18::kHeaderSection,
                     [&] { readHeaderFrom(*checked(header), header->size()); });
}

KvStreamBuf* KvDwgR21FileLoader::querySection(const char* name, uint32_t& codePage) {
  KvStreamBuf* file = plainStream();
  if (!file) kvThrowError(eInvalidInput);
  if (!opened_) {
    plain_ = openContainer(file);
    KvDbFilerController::setVersion(KvDb::DwgVersion(plain_.versionNumber),
                                    plain_.maintenanceRelease);
    opened_ = true;
  }
  codePage = plain_.codePage;
  return sectionWithData(name);
}

void KvDwgR21FileLoader::readSecurity() {
  setSecurityFlags(plain_.securityFlags);
  if (plain_.securityFlags != 0)
    if (KvDwgR21FileSection* security = sectionWithData(KvDwgR18::kSecuritySection))
      kvdbReadingDwgPart(KvDwgR18::kSecuritySection, [&] {
        readSecurityData(*security, database_->hostServices(), plainStream()->sourceName());
      });
  if (KvDwgR21FileSection* signature = sectionWithData(KvDwgR18::kSignatureSection))
    kvdbReadingDwgPart(KvDwgR18::kSignatureSection, [&] { readSignatureData(*signature); });
  copyToDatabase(*database_);
}

void KvDwgR21FileLoader::readSections() {
  // The save count goes on from the file's, as it does for the 2004 family.
  if (KvDwgR21FileSection* aux = sectionWithData(KvDwgR18::kAuxHeaderSection))
    kvdbReadingDwgPart(KvDwgR18::kAuxHeaderSection, [&] { readAuxHeaderFrom(*aux); });
  KvDwgR21FileSection* handles = requiredSection(KvDwgR18::kHandlesSection);
  // The map's pages would stay to the end of the load under the memory the drawing takes.
  kvdbReadingDwgPart(KvDwgR18::kHandlesSection, [&] {
    readObjectMapFrom(*checked(handles), handles->size(), [handles] {
      for (size_t page = 0; page < handles->pages().size(); ++page)
        handles->releasePageData(page);
    });
  });
  KvDwgR21FileSection* objects = requiredSection(KvDwgR18::kObjectsSection);
  objects_ = checked(objects);
  objectsSize_ = objects->size();
  // Required as in the 2004 family: without the class list the objects of custom classes could
  // not be read, so its absence is damage for recovery to report rather than a silent load.
  KvDwgR21FileSection* classes = requiredSection(KvDwgR18::kClassesSection);
  kvdbReadingDwgPart(KvDwgR18::kClassesSection,
                     [&] { readClassesFrom(*checked(classes), classes->size()); });
  KvDwgR21FileSection* header = requiredSection(KvDwgR18::kHeaderSection);
  kvdbReadingDwgPart(KvDwgR18::kHeaderSection,
                     [&] { readHeaderFrom(*checked(header), header->size()); });
  if (KvDwgR21FileSection* section = sectionWithData(KvDwgR18::kTemplateSection))
    kvdbReadingDwgPart(KvDwgR18::kTemplateSection, [&] { readTemplateFrom(*section); });
  // The preview's page is encrypted in a drawing whose properties are, so its record is read
  // through the section; the file's bytes at the address the plain header gives serve when the
  // section is missing or does not read.
  imageSeeker = plain_.previewAddress;
  KvDwgR21FileSection* preview = sectionWithData(KvDwgR18::kPreviewSection);
  if (!preview || !readPreviewFrom(*preview, plain_.previewAddress, kvdbPreviewImage(database_)))
    readThumbnailAt(&kvdbPreviewImage(database_));
  if (KvDwgR21FileSection* section = sectionWithData(KvDwgR18::kSummaryInfoSection))
    kvdbReadingDwgPart(KvDwgR18::kSummaryInfoSection,
                       [&] { readSummaryInfoFrom(*section, plain_.codePage); });
  if (KvDwgR21FileSection* section = sectionWithData(KvDwgR18::kFileDepListSection))
    kvdbReadingDwgPart(KvDwgR18::kFileDepListSection,
                       [&] { readFileDepListFrom(*section, plain_.codePage); });
  if (KvDwgR21FileSection* section = sectionWithData(KvDwgR18::kObjFreeSpaceSection))
    kvdbReadingDwgPart(KvDwgR18::kObjFreeSpaceSection, [&] { readObjFreeSpaceFrom(*section); });
}

void KvDwgR21FileLoader::readVbaProject(uint32_t count, KvArray<uint8_t>& data) {
  data.clear();
  if (count == 0) return;
  data = readVbaProjectFrom(*requiredSection(KvDwgR18::kVbaProjectSection), count);
}

KvSmartPtr<KvDbObject> KvDwgR21FileLoader::readObjectRecordEagerly(uint64_t offset) {
  // Ids are opened, and so loaded, long after the load itself: their errors name the file too.
  KvSmartPtr<KvDbObject> object;
  // 2007 records carry their end of data; the texts stand in the string part before it.
  namingFile([&] {
    kvdbReadingDwgPart(KvDwgR18::kObjectsSection,
                       [&] { object = loadSectionRecord(objects_.get(), objectsSize_, offset); });
  });
  meterRecordRead();
  return object;
}
