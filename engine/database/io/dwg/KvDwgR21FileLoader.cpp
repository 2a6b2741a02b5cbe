#include "KvDwgR21FileLoader.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassRecords.h"
#include "KvDwgCrc.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgXDataApplications.h"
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
  return KvStreamBufPtr(KvStreamWithCrc16::createInstance(section).get());
}

void KvDwgR21FileLoader::readStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  // Extended data names its applications by their records: the drawing resolves them.
  kvdbEnsureXDataApplications(database_);
  plain_ = openContainer(file);
  KvDbFilerController::setVersion(KvDb::DwgVersion(plain_.versionNumber),
                                  plain_.maintenanceRelease);
  KvDbDatabaseImpl* impl = KvDbDatabaseImpl::of(database_);
  impl->fileVersion_ = KvDb::DwgVersion(plain_.versionNumber);
  impl->fileMaintenance_ = plain_.maintenanceRelease;
  impl->header_.vars.DWGCODEPAGE = int32_t(plain_.codePage);
  readSecurity();
  readObjectMapSection();
  KvDwgR21FileSection* objects = requiredSection("AcDb:AcDbObjects");
  objects_ = checked(objects);
  objectsSize_ = objects->size();
  readClassesSection();
  readHeaderSection();
  readTemplateSection();
  readSummaryInfoSection();
  readObjFreeSpaceSection();
}

void KvDwgR21FileLoader::readSecurity() {
  // Sections of a protected drawing are encrypted with the password's key, which only the
  // platform's crypt service derives: there is none here.
  if (plain_.securityFlags == 0) return;
  KvDwgR21FileSection* security = sectionWithData("AcDb:Security");
  if (!security) return;
  KvDwgSecurityRecord record;
  security->moveTo(0, KvStreamBuf::kBegin);
  record.read(*security);
  raiseForFile(eDecryptionError,
               KvString(u"The drawing is password-protected; no crypt service can decrypt it"));
}

void KvDwgR21FileLoader::readObjectMapSection() {
  KvDwgR21FileSection* handles = requiredSection("AcDb:Handles");
  const KvStreamBufPtr s = checked(handles);
  s->moveTo(0, KvStreamBuf::kBegin);
  attachMapEntries(kvdbReadObjectMap(*s, handles->size(), false));
}

template <class Read>
void KvDwgR21FileLoader::readSectionData(const char* name, bool checkCrc, Read&& read) {
  KvDwgR21FileSection* section = requiredSection(name);
  const KvStreamBufPtr s = checked(section);
  const KvArray<uint8_t> data = readFramedAt(*s, 0, section->size(), checkCrc);
  const uint64_t bits = uint64_t(data.length()) * 8;
  // The data starts with its end in bits; the texts follow it.
  KvStaticRxObject<KvDwgR21FileSplitStream> stream;
  stream.setController(this);
  stream.openObjectForRead(data, bits);
  if (bits) stream.seekHandleStream();
  read(stream);
}

void KvDwgR21FileLoader::readClassesSection() {
  // The records run to the end of the data, and the class numbered with the stated maximum
  // stops them.
  readSectionData("AcDb:Classes", false, [this](KvDwgFileSplitStream& stream) {
    if (stream.endOfData() > 0) kvdbReadDwgClassRecords(*this, stream, int64_t(stream.endOfData()));
  });
}

void KvDwgR21FileLoader::readHeaderSection() {
  readSectionData("AcDb:Header", true,
                  [this](KvDwgFileSplitStream& stream) { readHeaderVariables(stream); });
}

void KvDwgR21FileLoader::readTemplateSection() {
  KvDwgR21FileSection* section = sectionWithData("AcDb:Template");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  if (kvdbReadTemplateSection(*section) == 1)
    KvDbDatabaseImpl::of(database_)->header_.vars.MEASUREMENT = 1;
}

void KvDwgR21FileLoader::readSummaryInfoSection() {
  KvDwgR21FileSection* section = sectionWithData("AcDb:SummaryInfo");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  KvDwgSummaryInfoRecord record;
  record.read(*section, KvDwgSectionTexts(plain_.versionNumber, KvCodePage(plain_.codePage)));
  putSummaryInfo(record);
}

void KvDwgR21FileLoader::readObjFreeSpaceSection() {
  KvDwgR21FileSection* section = sectionWithData("AcDb:ObjFreeSpace");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  KvDwgObjFreeSpaceRecord record;
  record.read(*section, plain_.versionNumber);
}

KvSmartPtr<KvDbObject> KvDwgR21FileLoader::readObjectRecordEagerly(uint64_t offset) {
  // Ids are opened, and so loaded, long after the load itself: their errors name the file too.
  KvSmartPtr<KvDbObject> object;
  namingFile([&] { object = readRecordAt(offset); });
  return object;
}

KvSmartPtr<KvDbObject> KvDwgR21FileLoader::readRecordAt(uint64_t offset) {
  if (!objects_ || offset >= objectsSize_) {
    KvString text;
    text.setFormatted(u"Object has invalid offset %08llX", static_cast<unsigned long long>(offset));
    warn(text);
    return KvSmartPtr<KvDbObject>();
  }
  uint64_t handleBits = 0;
  const KvArray<uint8_t> data = readRecordData(*objects_, offset, objectsSize_, handleBits);
  const uint64_t length = uint64_t(data.length());
  KvStaticRxObject<KvDwgR21FileSplitStream> stream;
  stream.setController(this);
  stream.openObjectForRead(data, length * 8);
  const LoadDepth depth(*this);
  return loadObject(stream, offset, objects_->position() - offset);
}
