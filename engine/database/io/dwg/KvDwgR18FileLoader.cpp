#include "KvDwgR18FileLoader.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgXDataApplications.h"
#include "KvError.h"
#include "KvRaise.h"

namespace fmt = KvDwgFileFormat;

namespace {

// The data-storage section of 2013 and later files (solid-model and thumbnail data).
constexpr const char* kDataStorageSection = "AcDb:AcDsPrototype_1b";

KvRxObjectPtr newLoader() { return KvDwgR18FileLoader::createInstance(); }

bool splitsStrings(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1018; }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR18FileLoader, KvDwgFileLoader, newLoader)

KvSmartPtr<KvDwgR18FileLoader> KvDwgR18FileLoader::createInstance() {
  return KvSmartPtr<KvDwgR18FileLoader>(new KvRxObjectImpl<KvDwgR18FileLoader>(), kvAdopt);
}

KvDwgR18FileLoader::KvDwgR18FileLoader() = default;

// The objects stream reads through the controller part: it goes first.
KvDwgR18FileLoader::~KvDwgR18FileLoader() { objects_ = nullptr; }

std::unique_ptr<KvDwgFileSplitStream> KvDwgR18FileLoader::newRecordStream() const {
  return std::make_unique<KvStaticRxObject<KvDwgFileSplitStream>>();
}

void KvDwgR18FileLoader::prepareRecordStream(KvDwgFileSplitStream&, uint64_t, uint64_t) const {}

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
  if (!checkCrc_) return KvStreamBufPtr(section);
  return KvStreamBufPtr(KvStreamWithCrc16::createInstance(section).get());
}

void KvDwgR18FileLoader::readStructure() {
  KvStreamBuf* file = plainStream();
  if (!file || !database_) kvThrowError(eInvalidInput);
  // Extended data names its applications by their records: the drawing resolves them.
  kvdbEnsureXDataApplications(database_);
  plain_ = openContainer(file);
  setVersion(KvDb::DwgVersion(plain_.versionNumber), plain_.maintenanceRelease);
  KvDbDatabaseImpl* impl = KvDbDatabaseImpl::of(database_);
  impl->fileVersion_ = version_;
  impl->fileMaintenance_ = plain_.maintenanceRelease;
  impl->header_.vars.DWGCODEPAGE = int32_t(plain_.codePage);
  readSecurity();
  readObjectMapSection();
  KvDwgR18FileSection* objects = requiredSection("AcDb:AcDbObjects");
  objects_ = checked(objects);
  objectsSize_ = objects->dataSize();
  readClassesSection();
  readHeaderSection();
  readTemplateSection();
  // The preview is read from the file at the address the plain header gives: its page holds
  // the whole record.
  imageSeeker = plain_.previewAddress;
  readThumbnailAt(&impl->preview_);
  readSummaryInfoSection();
  readObjFreeSpaceSection();
  if (sectionWithData(kDataStorageSection))
    warn(KvString(u"The solid-model and thumbnail data of \"AcDb:AcDsPrototype_1b\" is not "
                  u"read: 3D solids load without their shapes"));
}

void KvDwgR18FileLoader::readSecurity() {
  // Sections of a protected drawing are encrypted with the password's key, which only the
  // platform's crypt service derives: there is none here.
  if (plain_.securityFlags == 0) return;
  KvDwgR18FileSection* security = sectionWithData("AcDb:Security");
  if (!security) return;
  KvDwgSecurityRecord record;
  security->moveTo(0, KvStreamBuf::kBegin);
  record.read(*security);
  raiseForFile(eDecryptionError,
               KvString(u"The drawing is password-protected; no crypt service can decrypt it"));
}

void KvDwgR18FileLoader::readObjectMapSection() {
  KvDwgR18FileSection* handles = requiredSection("AcDb:Handles");
  const KvStreamBufPtr s = checked(handles);
  s->moveTo(0, KvStreamBuf::kBegin);
  attachMapEntries(kvdbReadObjectMap(*s, handles->dataSize(), false));
}

template <class Read>
void KvDwgR18FileLoader::readSectionData(const char* name, bool checkCrc, Read&& read) {
  KvDwgR18FileSection* section = requiredSection(name);
  const KvStreamBufPtr s = checked(section);
  const KvArray<uint8_t> data = readFramedAt(*s, 0, section->dataSize(), checkCrc);
  const uint64_t bits = uint64_t(data.length()) * 8;
  if (splitsStrings(version_)) {
    // From 2007 on the data starts with its end in bits; the texts follow it.
    KvStaticRxObject<KvDwgR21FileSplitStream> stream;
    stream.setController(this);
    stream.openObjectForRead(data, bits);
    if (bits) stream.seekHandleStream();
    read(stream);
    return;
  }
  KvStaticRxObject<KvDwgFileSplitStream> stream;
  stream.setController(this);
  stream.openObjectForRead(data, bits);
  read(stream);
}

void KvDwgR18FileLoader::readClassesSection() {
  // Real files end their last record in the final byte of the data: the records run to the
  // end, and the class numbered with the stated maximum stops them.
  readSectionData("AcDb:Classes", false, [this](KvDwgFileSplitStream& stream) {
    if (stream.endOfData() > 0) kvdbReadDwgClassRecords(*this, stream, int64_t(stream.endOfData()));
  });
}

void KvDwgR18FileLoader::readHeaderSection() {
  readSectionData("AcDb:Header", true,
                  [this](KvDwgFileSplitStream& stream) { readHeaderVariables(stream); });
}

void KvDwgR18FileLoader::readTemplateSection() {
  KvDwgR18FileSection* section = sectionWithData("AcDb:Template");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  if (kvdbReadTemplateSection(*section) == 1)
    KvDbDatabaseImpl::of(database_)->header_.vars.MEASUREMENT = 1;
}

void KvDwgR18FileLoader::readSummaryInfoSection() {
  KvDwgR18FileSection* section = sectionWithData("AcDb:SummaryInfo");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  KvDwgSummaryInfoRecord record;
  record.read(*section, KvDwgSectionTexts(version_, KvCodePage(plain_.codePage)));
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database_);
  info->setTitle(record.title);
  info->setSubject(record.subject);
  info->setAuthor(record.author);
  info->setKeywords(record.keywords);
  info->setComments(record.comments);
  info->setLastSavedBy(record.lastSavedBy);
  info->setRevisionNumber(record.revisionNumber);
  info->setHyperlinkBase(record.hyperlinkBase);
  for (const auto& [name, value] : record.customProperties)
    info->addCustomInfo(name, value);
  kvdbPutSummaryInfo(info.get());
}

void KvDwgR18FileLoader::readVbaProject(uint32_t count, KvArray<uint8_t>& data) {
  data.clear();
  if (count == 0) return;
  KvDwgR18FileSection* section = requiredSection("AcDb:VBAProject");
  section->moveTo(0, KvStreamBuf::kBegin);
  try {
    data = kvdbReadVbaProjectBytes(*section, count);
  } catch (const KvError&) {
    raiseForFile(eDwgNeedsRecovery,
                 KvString(u"File section \"AcDb:VBAProject\" is shorter than its project"));
  }
}

void KvDwgR18FileLoader::readObjFreeSpaceSection() {
  KvDwgR18FileSection* section = sectionWithData("AcDb:ObjFreeSpace");
  if (!section) return;
  section->moveTo(0, KvStreamBuf::kBegin);
  // Only a later save into the same file would use what it says; a damaged one still ends the
  // load, as the file cannot be trusted then.
  KvDwgObjFreeSpaceRecord record;
  record.read(*section, version_);
}

KvSmartPtr<KvDbObject> KvDwgR18FileLoader::readObjectRecordEagerly(uint64_t offset) {
  // Ids are opened, and so loaded, long after the load itself: their errors name the file too.
  KvSmartPtr<KvDbObject> object;
  namingFile([&] { object = readRecordAt(offset); });
  return object;
}

KvSmartPtr<KvDbObject> KvDwgR18FileLoader::readRecordAt(uint64_t offset) {
  if (!objects_ || offset >= objectsSize_) {
    KvString text;
    text.setFormatted(u"Object has invalid offset %08llX", static_cast<unsigned long long>(offset));
    warn(text);
    return KvSmartPtr<KvDbObject>();
  }
  uint64_t handleBits = 0;
  const KvArray<uint8_t> data = readRecordData(*objects_, offset, objectsSize_, handleBits);
  const uint64_t length = uint64_t(data.length());
  const std::unique_ptr<KvDwgFileSplitStream> stream = newRecordStream();
  stream->setController(this);
  stream->openObjectForRead(data, length * 8);
  prepareRecordStream(*stream, length * 8, handleBits);
  const LoadDepth depth(*this);
  return loadObject(*stream, offset, objects_->position() - offset);
}
