#include "KvDwgFileWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHostAppServices.h"
#include "KvDbLibraryInfo.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbPreviewImage.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyObject.h"
#include "KvDbRawHeader.h"
#include "KvDbXDataApplications.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgSavedByMarker.h"
#include "KvError.h"
#include "KvGrDataSaver.h"
#include "KvHandleTree.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"
#include "KvRaise.h"

namespace fmt = KvDwgFileFormat;
using KvDb::DwgVersion;

namespace {

KvRxObjectPtr newWriter() { return KvDwgFileWriter::createInstance(); }

// The highest built-in number each target writes as it is; others go through the class list.
// Files of 2004 and later keep the limit of Release 2000 files on purpose, rather than writing
// 80 to 82 as they are: those classes head their class list (kvdbPutLeadingClassesFirst), and the
// later files other readers were checked with number their records through it.
uint16_t lastBuiltinNumber(DwgVersion version) { return version <= KvDb::kDwgAC1014 ? 76 : 79; }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgFileWriter, KvDwgFileController, newWriter)

KvSmartPtr<KvDwgFileWriter> KvDwgFileWriter::createInstance() {
  return KvSmartPtr<KvDwgFileWriter>(new KvRxObjectImpl<KvDwgFileWriter>(), kvAdopt);
}

void KvDwgFileWriter::writeZeros(uint64_t count) {
  static constexpr uint8_t kZeros[64] = {};
  while (count) {
    const uint32_t n = uint32_t(count < sizeof kZeros ? count : sizeof kZeros);
    stream_->writeBytes(kZeros, n);
    count -= n;
  }
}

uint32_t KvDwgFileWriter::locatorCount() const {
  uint32_t n = sectionAddress[fmt::kHeaderVariables] ? 1 : 0;
  for (int i = fmt::kClasses; i < fmt::kLocatorCount; ++i)
    if (sectionSize[i]) ++n;
  return n;
}

void KvDwgFileWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const DwgVersion version = version_;
  if (version != KvDb::kDwgAC1012 && version != KvDb::kDwgAC1014 && version != KvDb::kDwgAC1015)
    kvThrowError(eInvalidFileVersion);
  const SaveScope save(*this, database);
  stream_ = KvStreamWithCrc16::createInstance(save.file());

  // Placeholder sizes, so that the measured file header has as many records as the final one.
  for (int i = 0; i < fmt::kLocatorCount; ++i)
    sectionSize[i] = 1;
  if (version <= KvDb::kDwgAC1012) sectionSize[fmt::kAuxHeader] = 0;
  uint64_t headerBytes = 0;
  {
    KvStreamBufPtr crcStream = stream_;
    KvStaticRxObject<KvMeasurementIo> measure;
    stream_ = &measure;
    writeFileHeader();
    kvdbWriteLe16(*stream_, 0);
    headerBytes = measure.size();
    stream_ = crcStream;
  }
  writeZeros(headerBytes);
  stream_->writeBytes(fmt::kFileHeaderSentinel, fmt::kSentinelSize);
  if (version > KvDb::kDwgAC1012) writeAuxHeader();
  writePreview();
  writeHeaderSection();
  listClassesForSave();
  writeClassesSection();
  if (version > KvDb::kDwgAC1012) {
    writeZeros(uint64_t(fmt::kPaddingWords) * 4);
  } else {
    // The template's 4 bytes come out of the 512 bytes of padding, not 4 words of it (which
    // would leave 500 bytes in all): the records then begin 528 bytes after the classes end
    // sentinel, where the recovery's rebuild of a lost object map looks for the first of them.
    writeMeasurementSection();
    writeZeros(uint64_t(fmt::kPaddingWords) * 4 - sectionSize[fmt::kTemplate]);
  }
  writeObjects();
  writeObjectMap();
  writeObjFreeSpace(0);
  writeSecondHeader();
  if (version > KvDb::kDwgAC1012) writeMeasurementSection();
  const uint64_t end = position();

  stream_->moveTo(0, KvStreamBuf::kBegin);
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(stream_.get());
  crc->crc = fmt::kFileHeaderCrcSeed;
  writeFileHeader();
  kvdbWriteLe16(*stream_, uint16_t(crc->crc ^ fmt::fileHeaderCrcMask(locatorCount())));
  stream_->moveTo(int64_t(end), KvStreamBuf::kBegin);
}

KvDwgFileWriter::SaveScope::SaveScope(KvDwgFileWriter& writer, KvDbDatabase* database)
    : writer_(writer), file_(writer.stream_) {
  if (!file_) kvThrowError(eInvalidInput);
  // Starting the save takes the database's own version; the file is the writer's target, which
  // the writer has already checked it can write.
  const DwgVersion target = writer.version_;
  writer.startSave(database);
  writer.version_ = target;
  // The save writes the target's layout whatever the database was read from.
  writer.maintenance_ = kvdbMaintenanceReleaseOf(int32_t(writer.version_));
  writer.setVersion(writer.version_, writer.maintenance_);
  writer.objectStream_.setController(&writer);
  // Extended data is written with the handles of its applications' records.
  try {
    kvdbEnsureXDataApplications(database);
  } catch (...) {
    writer.finishSave();
    throw;
  }
}

KvDwgFileWriter::SaveScope::~SaveScope() {
  writer_.stream_ = file_;
  writer_.finishSave();
}

void KvDwgFileWriter::writeFileHeader() {
  KvStreamBuf& s = *stream_;
  const char* text = kvdbDwgVersionString(version_);
  s.writeBytes(text, uint32_t(fmt::kVersionTextLength));
  writeZeros(5);
  s.writeByte(uint8_t(maintenance_));
  s.writeByte(1);
  kvdbWriteLe32(s, imageSeeker);
  const bool r2000 = version_ > KvDb::kDwgAC1014;
  s.writeByte(r2000 ? fmt::kHeaderByte17 : 0);
  s.writeByte(r2000 ? fmt::kHeaderByte18 : 0);
  kvdbWriteLe16(s, uint16_t(database_->fetchDWGCODEPAGE()));
  kvdbWriteLe32(s, locatorCount());
  for (int i = 0; i < fmt::kLocatorCount; ++i) {
    if (!sectionSize[i]) continue;
    s.writeByte(uint8_t(i));
    kvdbWriteLe32(s, sectionAddress[i]);
    kvdbWriteLe32(s, sectionSize[i]);
  }
}

KvDwgAuxHeaderRecord KvDwgFileWriter::auxHeaderRecord() {
  const auto& h = kvdbRawHeader(database_).vars;
  KvDwgAuxHeaderRecord record;
  record.version = int16_t(version_);
  record.maintenanceRelease = maintenance_;
  KvDbSaveCounts& counts = kvdbSaveCounts(database_);
  // A count at its end stays there rather than wrapping to a negative one.
  if (counts.saves < INT32_MAX) ++counts.saves;
  if (counts.secondSaves < INT32_MAX) ++counts.secondSaves;
  record.saves = counts.saves;
  // The host of this program keeps no value of its own for the field: 0 unless the drawing's
  // file had one.
  record.hostValue = counts.keptHostValue;
  record.created = KvDwgJulianDate::of(h.TDUCREATE);
  record.updated = KvDwgJulianDate::of(h.TDUUPDATE);
  record.handseed = database_->nextHandleSeed().value();
  return record;
}

KvDwgObjFreeSpaceRecord KvDwgFileWriter::objFreeSpaceRecord() const {
  KvDwgObjFreeSpaceRecord record;
  record.objectCount = database_->handleTreeCount();
  // Files after Release 14 keep the local time here, older ones the universal time.
  const KvTimeStamp updated = version_ > KvDb::kDwgAC1014 ? database_->localUpdateTime()
                                                          : kvdbRawHeader(database_).vars.TDUUPDATE;
  record.updated = KvDwgJulianDate::of(updated);
  return record;
}

void KvDwgFileWriter::writeAuxHeader() {
  const uint64_t start = position();
  auxHeaderRecord().write(*stream_);
  sectionAddress[fmt::kAuxHeader] = uint32_t(start);
  sectionSize[fmt::kAuxHeader] = uint32_t(position() - start);
}

KvDwgPreviewRecord KvDwgFileWriter::previewRecord() const {
  KvDwgPreviewRecord record;
  const KvDbPreviewImage* holder = preview();
  if (!holder) return record;
  record.headerData.assign(holder->headerData.begin(), holder->headerData.end());
  record.bmp.assign(holder->bitmap.begin(), holder->bitmap.end());
  record.wmf.assign(holder->metafile.begin(), holder->metafile.end());
  record.png.assign(holder->png.begin(), holder->png.end());
  return record;
}

KvDwgSectionTexts KvDwgFileWriter::sectionTexts() const {
  return KvDwgSectionTexts(int32_t(version_), KvCodePage(database_->fetchDWGCODEPAGE()));
}

std::vector<uint8_t> KvDwgFileWriter::summaryInfoContent() const {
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
  const auto& h = kvdbRawHeader(database_).vars;
  record.created = KvDwgJulianDate::of(h.TDUCREATE);
  record.updated = KvDwgJulianDate::of(h.TDUUPDATE);
  for (int32_t k = 0; k < info->customInfoCount(); ++k) {
    KvString name, value;
    info->customInfoAt(k, name, value);
    record.customProperties.emplace_back(name, value);
  }
  constexpr uint32_t kMemoryPageSize = 2048;
  auto memory = KvMemoryStreamImpl<>::createNew();
  memory->setPageSize(kMemoryPageSize);
  record.write(*memory, sectionTexts());
  std::vector<uint8_t> content(static_cast<size_t>(memory->size()));
  memory->toStart();
  if (!content.empty()) memory->readBytes(content.data(), uint32_t(content.size()));
  return content;
}

KvDwgAppInfoRecord KvDwgFileWriter::appInfoRecord() const {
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
  return record;
}

KvDwgFileSplitStream& KvDwgFileWriter::openWideRecordStream(KvDwgR21FileSplitStream& stream,
                                                            bool objectRecord,
                                                            KvDbObjectId current) {
  stream.setCurrentObject(current);
  // Most records hold no text, and the stream would first size an empty buffer to 4096 zero
  // bytes. The string part takes only the bits written and keeps its length from one record to
  // the next, so only the first record finds it empty and gives it a short start.
  constexpr int32_t kStringBufferStart = 64;
  if (strings_.isEmpty()) strings_.resize(kStringBufferStart);
  // References of the header variables follow the string part, as in object records.
  stream.openSplitForWrite(data_, handles_, strings_);
  // The reader finds the string part back from the end of data this word gives.
  if (!objectRecord) stream.beginSizePlaceholder();
  return stream;
}

void KvDwgFileWriter::writePreview() {
  imageSeeker = uint32_t(position());
  // The output is the file itself: positions in it are already the images' file addresses.
  previewRecord().write(*stream_, 0);
}

void KvDwgFileWriter::writeFramed(int locator, int beginSentinel, const KvArray<uint8_t>& data,
                                  bool highSizeWord) {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  const uint64_t start = position();
  s.writeBytes(fmt::kSentinels[beginSentinel], fmt::kSentinelSize);
  crc->crc = fmt::kSectionCrcSeed;
  kvdbWriteLe32(s, uint32_t(data.length()));
  if (highSizeWord) kvdbWriteLe32(s, 0);
  if (!data.isEmpty()) s.writeBytes(data.data(), uint32_t(data.length()));
  kvdbWriteLe16(s, crc->crc);
  s.writeBytes(fmt::kSentinels[beginSentinel + 1], fmt::kSentinelSize);
  sectionAddress[locator] = uint32_t(start);
  sectionSize[locator] = uint32_t(position() - start);
}

void KvDwgFileWriter::writeHeaderSection() {
  KvDwgFileSplitStream& st = beginRecordStream(false, KvDbObjectId());
  database_->writeDwgHeader(st);
  // The trailer of Release 14 and later headers: four bit shorts -1; from 2004 on two bit longs
  // 0 and a bit 0 besides.
  if (version_ > KvDb::kDwgAC1012)
    for (int i = 0; i < 4; ++i)
      st.writeBS(-1);
  if (version_ > KvDb::kDwgAC1015) {
    st.writeBL(0);
    st.writeBL(0);
    st.writeB(false);
  }
  st.finishWrite();
  writeFramed(fmt::kHeaderVariables, fmt::kHeaderBegin, data_, wideSectionSize());
  const uint8_t engine[4] = {uint8_t(KvDbLibraryInfo::kMajorVersion),
                             uint8_t(KvDbLibraryInfo::kMinorVersion), 0, 0};
  kvdbWriteSavedByMarker(*stream_, kvdbSavedByChainStart(), engine,
                         std::string(kvdbLibraryInfo().productVersionText().toAnsi()));
}

void KvDwgFileWriter::queueHeaderReferences() {
  KvDwgFileSplitStream& st = beginRecordStream(false, KvDbObjectId());
  database_->writeDwgHeader(st);
  st.finishWrite();
}

void KvDwgFileWriter::writeClassesSection() {
  KvDwgFileSplitStream& st = beginRecordStream(false, KvDbObjectId());
  kvdbWriteDwgClassRecords(st);
  st.finishWrite();
  writeFramed(fmt::kClasses, fmt::kClassesBegin, data_, wideSectionSize());
  // 2004 and later classes sections close with 8 zero bytes of their own.
  if (version_ > KvDb::kDwgAC1015) {
    writeZeros(8);
    sectionSize[fmt::kClasses] += 8;
  }
}

// Later files of 2010 and every 2018 file give the size of the header and classes sections as
// two words; readers of 2018 files expect the second whatever the maintenance release.
bool KvDwgFileWriter::wideSectionSize() const {
  return (version_ > KvDb::kDwgAC1021 && maintenance_ > 3) || version_ == KvDb::kDwgAC1032;
}

void KvDwgFileWriter::writeMeasurementSection() {
  const uint64_t start = position();
  kvdbWriteLe16(*stream_, 0);
  kvdbWriteLe16(*stream_, uint16_t(database_->fetchMEASUREMENT()));
  sectionAddress[fmt::kTemplate] = uint32_t(start);
  sectionSize[fmt::kTemplate] = uint32_t(position() - start);
}

// --- objects ------------------------------------------------------------------------------------

bool KvDwgFileWriter::needsListing(const KvRxClass* c) const {
  if (!c || c == KvDbProxyObject::staticClass() || c == KvDbProxyEntity::staticClass())
    return false;
  if (KvDbDwgClassMap* map = kvdbDwgClassMap())
    for (uint16_t n = 1; n <= lastBuiltinNumber(version_); ++n)
      if (map->builtinClass(n) == c) return false;
  return true;
}

KvProxyStuff* KvDwgFileWriter::proxyStuffOf(const KvDbObject* object) {
  // The memo's proxy data is a KvProxyStuff's (the one kind of implementation that has any).
  return proxyTypes_.proxyDataOf(object) ? kvdbProxyStuffOf(object) : nullptr;
}

void KvDwgFileWriter::listClassesForSave() {
  // The classes section goes before the objects: every class that objects are numbered by
  // through the class list must be listed by then. The save's caller takes the list back to what
  // it was afterwards.
  const KvHandleTree* tree = kvdbHandleTree(database_);
  if (!tree) return;
  // Each class is settled once: listed now, or needing no listing. The few classes most objects
  // are of, met in turn, stay in slots by address, so the list is searched only for the others.
  std::vector<const KvRxClass*> settled;
  std::array<const KvRxClass*, 16> recent{};
  auto settle = [&](KvRxClass* c) {
    const KvRxClass*& slot = recent[(reinterpret_cast<uintptr_t>(c) >> 4) % recent.size()];
    if (slot == c) return;
    slot = c;
    if (std::find(settled.begin(), settled.end(), c) != settled.end()) return;
    settled.push_back(c);
    if (needsListing(c) && database_->drawingClassIndex(c->className()) < 0)
      database_->addDrawingClass(c, false);
  };
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next()) {
    KvDbStub* stub = it.current();
    if (!stub || stub->hasFlag(KvDbStubFlags::kErased | KvDbStubFlags::kGone)) continue;
    const KvDbObject* object = stub->object();
    if (!object) continue;
    settle(object->dynamicClass());
    if (const KvProxyStuff* proxy = proxyStuffOf(object)) settle(proxy->originalClass());
  }
  // Listed whether or not the drawing uses them, as every file of these versions lists them.
  if (version_ > KvDb::kDwgAC1014) kvdbPutLeadingClassesFirst(database_);
}

uint16_t KvDwgFileWriter::dwgClassNumber(const KvRxClass* c) const {
  if (!c) throw KvError_InvalidKey();
  if (c == KvDbProxyObject::staticClass()) return KvDbDwgTypeNumbers::kProxyObjectInRecords;
  if (c == KvDbProxyEntity::staticClass()) return KvDbDwgTypeNumbers::kProxyEntityInRecords;
  if (KvDbDwgClassMap* map = kvdbDwgClassMap()) {
    for (uint16_t n = 1; n <= KvDbDwgClassMap::kLastDirectNumber; ++n) {
      if (map->builtinClass(n) != c) continue;
      if (n <= lastBuiltinNumber(version_)) return n;
      break;
    }
  }
  return uint16_t(classNumber(c));
}

uint16_t KvDwgFileWriter::recordNumberOf(const KvRxClass* c) {
  std::pair<const KvRxClass*, uint16_t>& slot =
      recordNumbers_[(reinterpret_cast<uintptr_t>(c) >> 4) % recordNumbers_.size()];
  if (slot.first != c || !c) slot = {c, dwgClassNumber(c)};
  return slot.second;
}

void KvDwgFileWriter::writeObjects() {
  const uint64_t start = position();
  objectsAddress = uint32_t(start);
  // One entry for each object the drawing holds, as near as it is known before the objects.
  addresses_.reserve(1, database_->nextHandleSeed().value(),
                     size_t(std::max(database_->handleTreeCount(), 0)));
  // Records written before an object failed still name it. The pass's last step writes them
  // again with the reference null, which is all the paged formats need; the entities of Release
  // 13 to 2000 are chained through their records, and a chain cut at a rewritten record would
  // lose what follows, so there the objects are written again from their start without what was
  // left out. A pass that leaves out nothing new is the last; in the third an object that cannot
  // be written fails the save.
  constexpr int kMostPasses = 3;
  for (int pass = 1;; ++pass) {
    const size_t leftOutBefore = leftOutObjectCount();
    writeObjectsPass(pass < kMostPasses);
    if (leftOutObjectCount() == leftOutBefore || version_ > KvDb::kDwgAC1015) break;
    startObjectsAgain(start);
  }
  releaseRecordCopy();
}

void KvDwgFileWriter::releaseRecordCopy() { record_ = std::vector<uint8_t>(); }

void KvDwgFileWriter::beginRecordOutput() {
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(stream_.get());
  recordOutput_ = crc ? crc->wrapped() : stream_.get();
}

void KvDwgFileWriter::writeObjectsPass(bool leavesOut) {
  recordNumbers_.fill({nullptr, 0});
  beginRecordOutput();
  written_.clear(database_);
  struct NotesOff {
    KvDwgFileWriter& writer;
    ~NotesOff() {
      writer.notesReferences_ = false;
      writer.leavesOut_ = false;
      writer.written_.clear(writer.database_);
    }
  } notesOff{*this};
  notesReferences_ = true;
  leavesOut_ = leavesOut;
  if (version_ > KvDb::kDwgAC1015) {
    // The class section, written after the objects, counts the instances of each listed class
    // afresh.
    for (KvRxClass* c : database_->drawingClasses())
      if (const KvProxyClassPtr proxy = KvProxyClass::query(c)) proxy->setInstanceCount(0);
    instances_.assign(database_->drawingClasses().size(), 0);
  }
  KvDbTypedId next;
  while (takeQueuedReference(next))
    writeObjectRecordOf(next.id);
  rewriteRecordsNamingUnwritten();
}

void KvDwgFileWriter::startObjectsAgain(uint64_t start) {
  stream_->moveTo(int64_t(start), KvStreamBuf::kBegin);
  stream_->truncateHere();
  addresses_.clear();
  // A left-out entity that failed before its record took its chain links still holds them.
  for (KvDbStub* stub : leftOutStubs()) {
    KvDbObject* object = stub->object();
    if (object && object->isKindOf(KvDbEntity::staticClass()))
      KvDbEntityImpl::of(static_cast<KvDbEntity*>(object))->takeEntityLinks();
  }
  clearFilingMarks(database_);
  queueHeaderReferences();
}

void KvDwgFileWriter::rewriteRecordsNamingUnwritten() {
  std::vector<KvDbStub*> again = written_.objectsNamingUnwritten();
  // In handle order, as before: the rewritten records follow the others in a fixed order.
  std::sort(again.begin(), again.end(), [](const KvDbStub* a, const KvDbStub* b) {
    return a->handle().value() < b->handle().value();
  });
  again.erase(std::unique(again.begin(), again.end()), again.end());
  written_.final = true;
  for (KvDbStub* stub : again) writeObjectRecordOf(KvDbObjectId(stub));
}

void KvDwgFileWriter::writeObjectsOf(const std::vector<KvDbObjectId>& ids) {
  recordNumbers_.fill({nullptr, 0});
  beginRecordOutput();
  for (const KvDbObjectId& id : ids)
    writeObjectRecordOf(id);
}

bool KvDwgFileWriter::writtenInstances(int32_t number, uint32_t& count) const {
  const int64_t index = int64_t(number) - KvDbDwgTypeNumbers::kFirstDrawingClass;
  if (instances_.empty() || index < 0) return false;
  count = size_t(index) < instances_.size() ? instances_[size_t(index)] : 0;
  return true;
}

void KvDwgFileWriter::countInstance(uint16_t type, const KvProxyStuff* proxy) {
  // A proxy record counts for the class it stands for, when the list holds that class.
  int32_t index = -1;
  if (type >= KvDbDwgTypeNumbers::kFirstDrawingClass) {
    index = int32_t(type - KvDbDwgTypeNumbers::kFirstDrawingClass);
    if (const KvProxyClassPtr c = KvProxyClass::query(classEntryForType(type)))
      c->setInstanceCount(c->instanceCount() + 1);
  } else if ((type == KvDbDwgTypeNumbers::kProxyEntityInRecords ||
              type == KvDbDwgTypeNumbers::kProxyObjectInRecords) &&
             proxy && proxy->originalClass()) {
    index = database_->drawingClassIndex(proxy->originalClass()->className());
    if (index >= 0)
      if (const KvProxyClassPtr c = KvProxyClass::query(database_->drawingClasses()[size_t(index)]))
        c->setInstanceCount(c->instanceCount() + 1);
  }
  if (index < 0 || instances_.empty()) return;
  if (size_t(index) >= instances_.size()) instances_.resize(size_t(index) + 1, 0);
  ++instances_[size_t(index)];
}

void KvDwgFileWriter::writeObjectRecordOf(const KvDbObjectId& id) {
  KvSmartPtr<KvDbObject> object;
  if (id.openCore(object, KvDb::openForReading) != eOk || !object) return;
  if (object->isOpenForWrite()) {
    const KvRxClass* c = object->dynamicClass();
    throw KvError_WithId(eWasOpenForWrite, id, c ? c->className() : KvString());
  }
  // A proxy that no conversion step reached (one owned by another proxy, say) and whose data
  // this version cannot hold is passed over here, with the same word.
  KvProxyStuff* const proxy = proxyStuffOf(object.get());
  if (proxy && !proxy->writableTo(0, version_)) {
    if (kvdbLeftOutOfFile(id)) return;
    proxy->reportLeftOut(*object);
    // Marked without a second word, so that the records naming it are written again.
    if (KvDbStub* stub = id.stub()) markLeftOut(stub);
    return;
  }
  if (kvdbLeftOutOfFile(id)) return;
  const KvRxClass* objectClass = object->dynamicClass();
  uint16_t type = 0;
  try {
    type = writeObject(object.get(), proxy);
    const KvResult sized = kvdbObjectRecordSizeResult(int(version_), recordBytes());
    if (sized != eOk) kvThrowError(sized);
  } catch (const KvError& error) {
    if (!leavesOut_ || kvdbFailsTheWholeFile(error.resultCode()))
      kvdbRaiseNamingObject(error, id, objectClass->className());
    leaveOutObject(*object, KvString(u"it could not be written: ") + error.description());
    return;
  }
  if (version_ > KvDb::kDwgAC1015 && !written_.final) countInstance(type, proxy);
  const uint64_t address = position();
  addresses_.set(id.handle().value(), address);
  // Prefix, data and the CRC over both go out in one piece; a record far larger than the rest
  // (a block record listing a million entities, 4 MB) goes out in pieces, without a copy, its
  // handle part from its own buffer after the data.
  uint8_t prefix[20];
  const size_t prefixLength = recordPrefix(prefix);
  const bool apart = lastRecordStream_ && lastRecordStream_->handlesApart() != 0;
  // With the handle part apart, the data's last byte, where the handles begin, goes with them.
  const size_t dataLength =
      apart ? size_t(lastRecordStream_->writtenDataEnd() / 8) : size_t(data_.length());
  const size_t checked = prefixLength + dataLength;
  if (apart || checked + 2 > kKeptRecordBytes) {
    uint16_t crc = kvdbCrc16(fmt::kSectionCrcSeed, prefix, prefixLength);
    crc = kvdbCrc16(crc, data_.data(), dataLength);
    recordOutput_->writeBytes(prefix, uint32_t(prefixLength));
    recordOutput_->writeBytes(data_.data(), uint32_t(dataLength));
    if (apart) crc = writeHandlesApart(crc);
    const uint8_t tail[2] = {uint8_t(crc), uint8_t(crc >> 8)};
    recordOutput_->writeBytes(tail, 2);
  } else {
    record_.resize(checked + 2);
    std::memcpy(record_.data(), prefix, prefixLength);
    if (dataLength) std::memcpy(record_.data() + prefixLength, data_.data(), dataLength);
    const uint16_t crc = kvdbCrc16(fmt::kSectionCrcSeed, record_.data(), checked);
    record_[checked] = uint8_t(crc);
    record_[checked + 1] = uint8_t(crc >> 8);
    recordOutput_->writeBytes(record_.data(), uint32_t(record_.size()));
  }
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
  impl->setFileRecord(address, position() - address);
  id.stub()->setFlags(KvDbStubFlags::kVisitedByFiler);
  if (notesReferences_) written_.noteWritten(id.stub());
  shrinkRecordBuffers();
}

void KvDwgFileWriter::shrinkRecordBuffers() {
  constexpr int32_t kKept = int32_t(kKeptRecordBytes);
  // Reallocated in place, a buffer keeps its first bytes as they stand, which later records
  // take their unwritten bits from.
  for (KvArray<uint8_t>* buffer : {&data_, &strings_})
    if (buffer->physicalLength() > kKept && buffer->length() > 0 && buffer->length() <= kKept)
      buffer->setCapacity(kKept);
  // The handle part keeps the length of the longest record's handles, but goes out by its
  // count of whole bytes: nothing past them is read.
  if (handles_.physicalLength() > kKept && handles_.length() > 0) {
    if (handles_.length() > kKept) handles_.resize(kKept);
    handles_.setCapacity(kKept);
  }
}

KvDwgFileSplitStream& KvDwgFileWriter::beginRecordStream(bool objectRecord, KvDbObjectId current) {
  objectStream_.setCurrentObject(current);
  if (objectRecord)
    objectStream_.openSplitForWrite(data_, handles_);
  else
    objectStream_.openObjectForWrite(data_);
  return objectStream_;
}

size_t KvDwgFileWriter::recordPrefix(uint8_t* out) const {
  return kvdbEncodeModularShort(recordBytes(), out);
}

uint64_t KvDwgFileWriter::recordBytes() const {
  const uint64_t dataBytes = uint64_t(data_.length());
  return lastRecordStream_ ? lastRecordStream_->writtenRecordBytes(dataBytes) : dataBytes;
}

uint16_t KvDwgFileWriter::writeHandlesApart(uint16_t crc) {
  lastRecordStream_->joinHandlesApart(data_, [&](const uint8_t* bytes, uint32_t count) {
    crc = kvdbCrc16(crc, bytes, count);
    recordOutput_->writeBytes(bytes, count);
  });
  return crc;
}

uint16_t KvDwgFileWriter::writeObject(KvDbObject* object, KvProxyStuff* const proxy) {
  if (meter_) meter_->meterProgress();
  const KvDbObjectId id = object->id();
  KvDwgFileSplitStream& st = beginRecordStream(true, id);
  lastRecordStream_ = &st;
  st.setHandlesApartFrom(uint32_t(kKeptRecordBytes));
  struct Notes {
    KvDwgFileSplitStream& stream;
    ~Notes() { stream.setWrittenRecords(nullptr); }
  } notes{st};
  st.setWrittenRecords(notesReferences_ ? &written_ : nullptr);
  KvRxClass* c = object->dynamicClass();
  if (proxy) {
    proxy->canWriteAsOriginal(st);
    c = proxy->fileClass(c);
  }
  uint16_t type = 0;
  try {
    type = recordNumberOf(c);
  } catch (const KvError& e) {
    // Name the object whose class the drawing does not list.
    throw KvError_WithId(e.resultCode(), id, c ? c->className() : KvString());
  }
  st.writeObjectType(type);
  if (version_ > KvDb::kDwgAC1014 && recordsCarryDataEnd()) st.beginSizePlaceholder();
  st.writeHandle(id.handle());
  st.setHandleTarget(false);
  KvDbObjectImpl::of(object)->writeXDataDwg(st);
  st.setHandleTarget(true);
  // The class tells an entity without a search of the C++ type's bases for every record.
  if (object->isKindOf(KvDbEntity::staticClass())) {
    auto* entity = static_cast<KvDbEntity*>(object);
    KvArray<uint8_t> converted;
    // Proxies and entities of custom classes alike: graphics a later version recorded go out as
    // the target's graphics, not as records its readers do not know. An entity of a listed class
    // that keeps no graphics gets none made for it on purpose: its class, listed with its DXF
    // name, tells the target's readers what it is, and graphics for every such entity would grow
    // each file and change what every earlier save wrote.
    const KvArray<uint8_t>& graphics =
        type >= KvDbDwgTypeNumbers::kProxyEntityInRecords
            ? kvdbProxyGraphicsForSave(entity, version_, true, converted)
            : KvDbEntityImpl::of(entity)->graphicsData();
    if (type < KvDbDwgTypeNumbers::kProxyEntityInRecords || graphics.isEmpty()) {
      st.writeB(false);
    } else {
      st.writeB(true);
      if (version_ > KvDb::kDwgAC1021)
        st.writeBLL(int64_t(graphics.length()));
      else
        st.writeRL(uint32_t(graphics.length()));
      st.writeBytes(graphics.data(), uint32_t(graphics.length()));
    }
  }
  if (version_ <= KvDb::kDwgAC1014) st.beginSizePlaceholder();
  object->writeDwgFields(st);
  st.finishWrite();
  return type;
}

namespace {

// A stable sort by handle, eleven bits of it a pass and only as many passes as the largest
// handle needs: two for a drawing of a few hundred thousand objects, where a comparison sort
// of records in ownership order takes some twenty steps an entry.
void sortByHandle(std::vector<std::pair<uint64_t, uint64_t>>& entries) {
  constexpr unsigned kDigitBits = 11;
  constexpr uint64_t kDigitMask = (uint64_t(1) << kDigitBits) - 1;
  uint64_t allBits = 0;
  for (const auto& e : entries)
    allBits |= e.first;
  std::vector<std::pair<uint64_t, uint64_t>> other(entries.size());
  std::vector<size_t> starts(size_t(kDigitMask) + 1);
  for (unsigned shift = 0; shift < 64 && (allBits >> shift) != 0; shift += kDigitBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const auto& e : entries)
      ++starts[(e.first >> shift) & kDigitMask];
    size_t sum = 0;
    for (size_t& start : starts)
      sum += std::exchange(start, sum);
    for (const auto& e : entries)
      other[starts[(e.first >> shift) & kDigitMask]++] = e;
    entries.swap(other);
  }
}

}  // namespace

void KvDwgFileWriter::ObjectAddresses::clear() {
  entries_.clear();
  ordered_ = true;
  if (slotCount_) std::fill(slots_.get(), slots_.get() + slotCount_, 0);
}

void KvDwgFileWriter::ObjectAddresses::reserve(uint64_t low, uint64_t high, size_t count) {
  // A slot per handle costs a quarter of an entry of the list: worth it while at most four
  // handles of the range go without a record for each that has one.
  const uint64_t span = high >= low ? high - low + 1 : 0;
  if (entries_.empty() && !slotCount_ && span && span / 4 <= count) {
    slots_.reset(static_cast<uint32_t*>(std::calloc(size_t(span), sizeof(uint32_t))));
    if (!slots_) kvThrowError(eOutOfMemory);
    firstSlot_ = low;
    slotCount_ = size_t(span);
    return;
  }
  entries_.reserve(count);
}

void KvDwgFileWriter::ObjectAddresses::sortList() {
  if (ordered_) return;
  sortByHandle(entries_);
  // Of the entries of one handle the last set stays: the sort kept the order they were set in.
  size_t kept = 0;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (k + 1 < entries_.size() && entries_[k + 1].first == entries_[k].first) continue;
    entries_[kept++] = entries_[k];
  }
  entries_.resize(kept);
  ordered_ = true;
}

const std::vector<std::pair<uint64_t, uint64_t>>& KvDwgFileWriter::ObjectAddresses::byHandle() {
  if (!slotCount_) {
    sortList();
    return entries_;
  }
  std::vector<std::pair<uint64_t, uint64_t>> all;
  all.reserve(entries_.size() + size_t(std::count_if(slots_.get(), slots_.get() + slotCount_,
                                                     [](uint32_t s) { return s != 0; })));
  forEachByHandle([&all](uint64_t handle, uint64_t address) { all.emplace_back(handle, address); });
  entries_ = std::move(all);
  ordered_ = true;
  slots_.reset();
  slotCount_ = 0;
  firstSlot_ = 0;
  return entries_;
}

void KvDwgFileWriter::writeObjectMap() {
  const uint64_t start = position();
  KvDwgObjectMapWriter map(*stream_);
  // Handle 0 has no place in the map.
  addresses_.forEachByHandle([&map](uint64_t handle, uint64_t address) {
    if (handle != 0) map.add(handle, address);
  });
  map.finish();
  sectionAddress[fmt::kObjectMap] = uint32_t(start);
  sectionSize[fmt::kObjectMap] = uint32_t(position() - start);
}

void KvDwgFileWriter::writeObjFreeSpace(uint64_t first) {
  const uint64_t start = position();
  KvDwgObjFreeSpaceRecord record = objFreeSpaceRecord();
  record.abandonedBytes = first;
  record.objectsStart = int32_t(objectsAddress);
  record.write(*stream_, int32_t(version_));
  sectionAddress[fmt::kObjFreeSpace] = uint32_t(start);
  sectionSize[fmt::kObjFreeSpace] = uint32_t(position() - start);
}

void KvDwgFileWriter::writeSecondHeader() {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  const uint64_t start = position();
  KvStaticRxObject<KvDwgStream> bits;
  KvArray<uint8_t> buffer;
  bits.attachForWrite(buffer);
  bits.writeBL(int32_t(start));
  const char* text = kvdbDwgVersionString(version_);
  for (size_t i = 0; i < fmt::kVersionTextLength; ++i)
    bits.writeRC(uint8_t(text[i]));
  for (int i = 0; i < 5; ++i)
    bits.writeRC(0);
  bits.writeRC(uint8_t(maintenance_));
  bits.writeRC(1);
  bits.writeBS(fmt::kSecondHeaderMarker);
  bits.writeRS(uint16_t(database_->fetchDWGCODEPAGE()));
  bits.writeBL(int32_t(locatorCount()));
  for (int i = 0; i < fmt::kLocatorCount; ++i) {
    if (!sectionSize[i]) continue;
    bits.writeRC(uint8_t(i));
    bits.writeBL(int32_t(sectionAddress[i]));
    bits.writeBL(int32_t(sectionSize[i]));
  }
  bits.writeBS(fmt::kSecondHeaderHandleCount);
  const auto& ids = kvdbRawHeader(database_).ids;
  const KvDbObjectId tables[] = {
      ids.blockTable,      ids.layerTable, ids.textStyleTable,         ids.linetypeTable,
      ids.viewTable,       ids.ucsTable,   ids.viewportTable,          ids.regAppTable,
      ids.dimStyleTable,   ids.vxTable,    ids.namedObjectsDictionary, ids.mlineStyleDictionary,
      ids.groupDictionary,
  };
  std::vector<uint64_t> values{database_->nextHandleSeed().value()};
  for (const KvDbObjectId& id : tables)
    values.push_back(id.isNull() ? 0 : id.handle().value());
  for (size_t index = 0; index < values.size(); ++index) {
    uint8_t be[8];
    int n = 0;
    for (uint64_t v = values[index]; v; v >>= 8)
      ++n;
    for (int i = 0; i < n; ++i)
      be[i] = uint8_t(values[index] >> (8 * (n - 1 - i)));
    bits.writeRC(uint8_t(n));
    bits.writeRC(uint8_t(index));
    for (int i = 0; i < n; ++i)
      bits.writeRC(be[i]);
  }
  bits.finishWrite();
  s.writeBytes(fmt::kSentinels[fmt::kSecondHeaderBegin], fmt::kSentinelSize);
  crc->crc = fmt::kSectionCrcSeed;
  const uint32_t extra = version_ > KvDb::kDwgAC1012 ? 14 : 6;
  kvdbWriteLe32(s, uint32_t(buffer.length()) + extra);
  if (!buffer.isEmpty()) s.writeBytes(buffer.data(), uint32_t(buffer.length()));
  kvdbWriteLe16(s, crc->crc);
  if (version_ > KvDb::kDwgAC1012) writeZeros(8);
  s.writeBytes(fmt::kSentinels[fmt::kSecondHeaderEnd], fmt::kSentinelSize);
  (void)start;
}
