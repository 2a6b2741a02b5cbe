#include "KvDwgFileLoader.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbMessageText.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbPreviewImage.h"
#include "KvDbProxyData.h"
#include "KvDbProxyEntityData.h"
#include "KvDbProxyObject.h"
#include "KvDbXDataApplications.h"
#include "KvDwgReadPlace.h"
#include "KvProxyStuff.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFormatCheck.h"
#include "KvDwgLoadPlaceholder.h"
#include "KvObjLoadResolver.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgSavedByMarker.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"
#include "KvRxEvent.h"

namespace fmt = KvDwgFileFormat;

namespace {

// Types whose classes may make no instance: their records are passed over.
constexpr uint16_t kOptionalType1 = 54;
constexpr uint16_t kOptionalType2 = 55;
// On-demand loads nest when reading one object opens another; a file cannot make them nest
// deeper than this.
constexpr int32_t kMaxLoadDepth = 256;
// Messages of the host's table that the meter shows.
constexpr int32_t kMsgPreLoadingR14 = 865;   // "Pre-Loading R14 .dwg file..."
constexpr int32_t kMsgLoadingHandles = 866;  // "Loading Handles..."
constexpr int32_t kMsgLoadingDwg = 867;      // "Loading .dwg file..."

KvRxObjectPtr newLoader() { return KvDwgFileLoader::createInstance(); }

KvString hex32(uint64_t value) {
  KvString text;
  text.setFormatted(u"%08llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgFileLoader, KvDwgInController, newLoader)

KvSmartPtr<KvDwgFileLoader> KvDwgFileLoader::createInstance() {
  return KvSmartPtr<KvDwgFileLoader>(new KvRxObjectImpl<KvDwgFileLoader>(), kvAdopt);
}

KvDwgFileLoader::KvDwgFileLoader() : link_(std::make_shared<KvDwgLoaderLink>()) {
  link_->loader = this;
}

KvDwgFileLoader::~KvDwgFileLoader() { link_->loader = nullptr; }

void KvDwgFileLoader::setStream(KvStreamBuf* stream) {
  KvDbFilerController::setStream(stream);
  plainStream_ = stream;
}

void KvDwgFileLoader::raiseForFile(KvResult code, const KvString& text,
                                   const KvString& place) const {
  namedFile_ = true;
  const KvError_FileException error(code, plainStream_ ? plainStream_->sourceName() : KvString(),
                                    text);
  error.tellPlace(place);
  throw error;
}

void KvDwgFileLoader::warn(const KvString& text) {
  // Workers of the multi-threaded pass warn too.
  const std::lock_guard<std::mutex> hold(workerLock_);
  // A worker's read that would warn is refused here and read again on the main thread, which
  // counts the warning then.
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  ++warnings_;
  if (host) host->reportWarningText(text);
}

void KvDwgFileLoader::attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) {
  KvDbFilerController::attachDatabase(database, meter);
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  checksFormat_ = host && host->checksDwgFormat();
  crcChecks_ = !host || host->checksSectionCrc();
  recordPlaces_.clear();
  if (!database) return;
  namingFile([this] { readStructure(); });
  // The application hears of the open file once its structure is in, before any object.
  const KvSmartPtr<KvRxEvent> service = kvrxEventService();
  if (!service) return;
  auto* events = dynamic_cast<KvRxEventImpl*>(service.get());
  if (!events) kvrxThrowNotThatKindOfClass(service->dynamicClass(), KvRxEventImpl::staticClass());
  events->notifyDrawingFileOpened(database, database->fileName());
}

void KvDwgFileLoader::readStructure() {
  if (!plainStream_ || !database_) kvThrowError(eInvalidInput);
  fileSize_ = plainStream_->size();
  if (crcChecks_) stream_ = KvStreamWithCrc16::createInstance(plainStream_.get());
  // Extended data names its applications by their records: the drawing resolves them.
  kvdbEnsureXDataApplications(database_);
  kvdbReadingDwgPart("file header", [this] { readFileHeader(); });
  kvdbReadingDwgPart("object map", [this] { readObjectMap(); });
  kvdbReadingDwgPart("classes section", [this] { loadClasses(); });
  kvdbReadingDwgPart("header variables section", [this] { loadHeader(); });
  kvdbReadingDwgPart("template section", [this] { readTemplate(); });
  readThumbnailAt(&kvdbPreviewImage(database_));
}

void KvDwgFileLoader::readHeaderOnly(KvSmartPtr<KvDbDatabase>& database,
                                     KvDbHostAppServices* host) {
  database = nullptr;
  if (!host) kvThrowError(eNullPtr);
  if (!plainStream_) kvThrowError(eInvalidInput);
  const KvSmartPtr<KvDbDatabase> made = host->newDatabase(false);
  if (!made) kvThrowError(eNoDatabase);
  KvDbFilerController::attachDatabase(made.get(), nullptr);
  crcChecks_ = host->checksSectionCrc();
  // The database holds this loader only while its header is read: it has no objects to load
  // on demand.
  struct Detach {
    KvDwgFileLoader& loader;
    KvDbDatabase* database;
    ~Detach() {
      loader.headerOnly_ = false;
      if (database->filerController() == &loader) database->setFilerController(nullptr);
      loader.forgetDatabase();
    }
  } detach{*this, made.get()};
  headerOnly_ = true;
  namingFile([this] { readHeaderStructure(); });
  database = made;
}

void KvDwgFileLoader::readHeaderStructure() {
  if (!plainStream_ || !database_) kvThrowError(eInvalidInput);
  fileSize_ = plainStream_->size();
  if (crcChecks_) stream_ = KvStreamWithCrc16::createInstance(plainStream_.get());
  kvdbReadingDwgPart("file header", [this] { readFileHeader(); });
  kvdbReadingDwgPart("header variables section", [this] { loadHeader(); });
}


// --- file header --------------------------------------------------------------------------------

void KvDwgFileLoader::readFileHeader() {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  s.moveTo(0, KvStreamBuf::kBegin);
  if (crc) crc->crc = fmt::kFileHeaderCrcSeed;
  uint8_t head[fmt::kLocatorCountOffset];
  if (fileSize_ < sizeof head + 4) raiseForFile(eInvalidInput, KvString(u"File header cut short"));
  s.readBytes(head, sizeof head);
  const int32_t maintenance = head[fmt::kMaintenanceOffset];
  imageSeeker = uint32_t(head[13]) | uint32_t(head[14]) << 8 | uint32_t(head[15]) << 16 |
                uint32_t(head[16]) << 24;
  const int16_t codePage = int16_t(head[fmt::kCodePageOffset] | head[20] << 8);
  const uint32_t count = kvdbReadLe32(s);
  // Each locator record takes 9 bytes and the CRC 2 more: the count cannot promise more.
  if (uint64_t(count) * fmt::kLocatorRecordSize + 2 > fileSize_ - s.position())
    raiseForFile(eInvalidInput, KvString(u"File header locator count does not fit the file"));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[fmt::kLocatorRecordSize];
    s.readBytes(record, sizeof record);
    const uint8_t number = record[0];
    if (number >= fmt::kLocatorCount) continue;
    sectionAddress[number] = uint32_t(record[1]) | uint32_t(record[2]) << 8 |
                             uint32_t(record[3]) << 16 | uint32_t(record[4]) << 24;
    sectionSize[number] = uint32_t(record[5]) | uint32_t(record[6]) << 8 |
                          uint32_t(record[7]) << 16 | uint32_t(record[8]) << 24;
  }
  if (crc) {
    crc->crc ^= fmt::fileHeaderCrcMask(count);
    uint8_t stored[2];
    s.readBytes(stored, 2);
    if (crc->crc != 0) raiseForFile(eDwgCRCError, KvString(u"File header CRC does not match"));
  }
  // A file cut short loses its last sections first: every located section must lie inside it,
  // or the drawing would load without what they hold.
  for (int i = 0; i < fmt::kLocatorCount; ++i) {
    if (sectionSize[i] && uint64_t(sectionAddress[i]) + sectionSize[i] > fileSize_) {
      KvString text;
      text.setFormatted(u"Section %d at %08X (%u bytes) reaches beyond the end of the file", i,
                        sectionAddress[i], sectionSize[i]);
      raiseForFile(eDwgNeedsRecovery, text);
    }
  }
  // Bytes 17 and 18 are not kept: the writer stores them from the target version alone, so
  // nothing would read them back.
  setVersion(version_, maintenance);
  kvdbSetFileVersion(database_, version_);
  kvdbSetFileMaintenance(database_, maintenance);
  kvdbSetFileCodePage(database_, int32_t(codePage));
}

// --- object map ---------------------------------------------------------------------------------

void KvDwgFileLoader::readObjectMap() {
  const uint64_t address = sectionAddress[fmt::kObjectMap];
  if (address == fmt::kNoObjectMap || address >= fileSize_)
    raiseForFile(eDwgNeedsRecovery, KvString(u"Object map address ") + hex32(address) +
                                        KvString(u" lies outside the file"));
  stream_->moveTo(int64_t(address), KvStreamBuf::kBegin);
  // One step for every page's worth of entry bytes read.
  startProgress(database_, kvdbDatabaseMessageText(database_, kMsgLoadingHandles));
  KvDbHostAppProgressMeter* meter = progressMeter();
  if (meter) meter->setLimit(int32_t(sectionSize[fmt::kObjectMap] / fmt::kMapPageEntryBytes + 1));
  uint64_t read = 0;
  const auto onPage = [meter, &read](size_t bytes) {
    const uint64_t before = read / fmt::kMapPageEntryBytes;
    read += bytes;
    for (uint64_t k = before; k < read / fmt::kMapPageEntryBytes; ++k)
      meter->meterProgress();
  };
  // A page CRC that does not match is checked here, not passed over: handles taken from a damaged
  // map would load wrong objects, while recovery names the damage and rebuilds the map instead.
  const bool checkCrc = KvStreamWithCrc16::of(stream_.get()) != nullptr;
  attachMapEntries(meter ? kvdbReadObjectMap(*stream_, fileSize_, checkCrc, onPage)
                         : kvdbReadObjectMap(*stream_, fileSize_, checkCrc));
  if (meter) meter->stop();
}

void KvDwgFileLoader::attachMapEntries(const KvDwgMapEntries& entries) {
  // The map read says how many entries come (bounded by its section's bytes). Only a first map
  // sizes the list: reserving exactly on every call would make repeated calls quadratic.
  if (mapEntries_.empty()) {
    mapEntries_.reserve(entries.size());
    // The map's count is the first measure of the drawing's size: a small one keeps the plain
    // loop, decided before the resolvers below are made for one way or the other.
    if (isMultiThreaded() && int64_t(entries.size()) < threadedMinObjects()) setMultiThreaded(0);
  }
  // Every id holds its resolver until its object is read, so all of them are alive when the
  // object pass starts: only a pass on several threads needs the room its workers fill in, and
  // only a partial load names the id of a record that fails later.
  const bool workers = isMultiThreaded() || partialLoad();
  KvObjLoadResolverMaker maker(link_, entries.size());
  // The stubs come a slice at a time: lists as long as the map would be held beside it.
  constexpr size_t kSlice = 512;
  uint64_t handles[kSlice];
  KvDbStub* stubs[kSlice];
  for (size_t first = 0; first < entries.size(); first += kSlice) {
    const size_t count = std::min(kSlice, entries.size() - first);
    for (size_t i = 0; i < count; ++i)
      handles[i] = entries[first + i].handle;
    kvdbStubsForMapHandles(database_, handles, count, stubs);
    for (size_t i = 0; i < count; ++i) {
      KvDbStub* stub = stubs[i];
      if (!stub) continue;
      const uint64_t address = entries[first + i].address;
      // No worker of the load has started: the stubs are this thread's alone.
      if (workers) {
        stub->setPlaceholder(maker.makeForWorkers(stub, address));
        stub->setFlags(KvDbStubFlags::kUnread);
      } else {
        stub->adoptPlaceholderUnshared(maker.makeHeld(address), KvDbStubFlags::kUnread);
        ++plainResolvers_;
      }
      mapEntries_.emplace_back(KvDbObjectId(stub), address);
    }
  }
}

// --- framed sections ----------------------------------------------------------------------------

KvArray<uint8_t> KvDwgFileLoader::readFramedSection(int locator, bool checkCrc) {
  KvArray<uint8_t> data = readFramedAt(*stream_, sectionAddress[locator], fileSize_, checkCrc);
  // The locator's size is the frame's: both sentinels, the length, the data and the CRC.
  const uint64_t framed = 2 * uint64_t(fmt::kSentinelSize) + 4 + uint64_t(data.length()) + 2;
  if (checksFormat_ && sectionSize[locator] != framed) {
    KvString text;
    text.setFormatted(u"Section %d breaks the DWG format: its locator gives %llu bytes where its "
                      u"frame holds %llu",
                      locator, static_cast<unsigned long long>(sectionSize[locator]),
                      static_cast<unsigned long long>(framed));
    raiseForFile(eInvalidInput, text);
  }
  return data;
}

KvArray<uint8_t> KvDwgFileLoader::readFramedAt(KvStreamBuf& s, uint64_t address, uint64_t limit,
                                               bool checkCrc) {
  if (address > limit || limit - address < fmt::kSentinelSize + 4)
    raiseForFile(eInvalidInput, KvString(u"Section lies outside the file"));
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  s.moveTo(int64_t(address + fmt::kSentinelSize), KvStreamBuf::kBegin);
  if (crc) crc->crc = fmt::kSectionCrcSeed;
  const int32_t length = int32_t(kvdbReadLe32(s));
  int32_t maintenance = 0;
  version(&maintenance);
  // Files of 2010 and later made by later releases give the size a high word.
  if ((version_ > KvDb::kDwgAC1021 && maintenance > 3) || version_ == KvDb::kDwgAC1032) {
    if (limit - s.position() < 4) raiseForFile(eInvalidInput, KvString(u"Section cut short"));
    if (kvdbReadLe32(s) != 0)
      raiseForFile(eInvalidInput, KvString(u"Section length does not fit the file"));
  }
  const uint64_t at = s.position();
  if (length < 0 || at > limit || uint64_t(length) > limit - at)
    raiseForFile(eInvalidInput, KvString(u"Section length does not fit the file"));
  KvArray<uint8_t> data;
  data.resize(length);
  if (length) s.readBytes(data.writableData(), uint32_t(length));
  if (checkCrc && crc) {
    if (limit - s.position() < 2) raiseForFile(eInvalidInput, KvString(u"Section CRC cut short"));
    uint8_t stored[2];
    s.readBytes(stored, 2);
    if (crc->crc != 0) raiseForFile(eDwgCRCError, KvString(u"Section CRC does not match"));
  }
  return data;
}

void KvDwgFileLoader::loadClasses() {
  const KvArray<uint8_t> data = readFramedSection(fmt::kClasses, false);
  if (data.isEmpty()) return;
  KvStaticRxObject<KvDwgFileSplitStream> stream;
  stream.setController(this);
  const uint64_t bits = uint64_t(data.length()) * 8;
  stream.openObjectForRead(data, bits);
  // The records are read up to the end of the last whole record in the data: the bits after it
  // pad the data to whole bytes and are never taken for a record. (Real files put their last
  // record in the final byte of the stated length, so the data is not cut one byte short.)
  const uint64_t limit = bits;
  uint64_t end = 0;
  try {
    while (stream.bitPosition() < limit) {
      if (uint16_t(stream.readBS()) < KvDbDwgTypeNumbers::kFirstDrawingClass) break;
      stream.readBS();
      for (int i = 0; i < 3; ++i)
        stream.readString();
      stream.readB();
      stream.readBS();
      if (stream.bitPosition() > limit) break;
      end = stream.bitPosition();
    }
  } catch (const KvError&) {
    // Padding that does not decode ends the records as well.
  }
  stream.seek(0, KvDb::kSeekFromStart);
  kvdbReadDwgClassRecords(*this, stream, int64_t(end));
}

void KvDwgFileLoader::loadHeader() {
  const KvArray<uint8_t> data = readFramedSection(fmt::kHeaderVariables, true);
  readSavedByMarkerBefore(sectionAddress[fmt::kClasses]);
  KvStaticRxObject<KvDwgFileSplitStream> stream;
  stream.setController(this);
  stream.openObjectForRead(data, uint64_t(data.length()) * 8);
  stream.setMakesMissingIds(headerOnly_);
  readHeaderVariables(stream);
}

void KvDwgFileLoader::readSavedByMarkerBefore(uint64_t end) {
  // The marker has no length of its own: in these files it ends where the classes section,
  // which follows the header variables, begins. Past the CRC when no CRC stream read it, and
  // the closing sentinel.
  KvStreamBuf& s = *stream_;
  uint64_t skip = fmt::kSentinelSize;
  if (!KvStreamWithCrc16::of(&s)) skip += 2;
  const uint64_t at = s.position() + skip;
  // Name, version, filler and text: anything longer is not a marker of this engine.
  constexpr uint64_t kLongestMarker = kKvDwgSavedByNameSize + 4 + 3 + kKvDwgSavedByMaxText;
  KvDbSavedByMarker marker;
  if (end > at && end <= fileSize_ && end - at <= kLongestMarker) {
    KvArray<uint8_t> bytes;
    bytes.resize(int32_t(end - at));
    s.moveTo(int64_t(at), KvStreamBuf::kBegin);
    s.readBytes(bytes.writableData(), uint32_t(bytes.length()));
    const auto copy = KvMemoryStreamImpl<>::createNew();
    copy->writeBytes(bytes.data(), uint32_t(bytes.length()));
    copy->moveTo(0, KvStreamBuf::kBegin);
    marker = kvdbCheckSavedByMarker(*copy, kvdbSavedByChainStart());
  }
  kvdbSetFileSavedBy(database_, marker);
}

void KvDwgFileLoader::readHeaderVariables(KvDwgFileSplitStream& stream) {
  stream.clearDanglingHandle();
  kvdbReadDwgHeader(database_, stream, dimBlockNames_);
  if (checksFormat_ && !headerOnly_ && stream.danglingHandle() != 0) {
    KvString text;
    text.setFormatted(u"The header variables break the DWG format: they refer to the handle %llX, "
                      u"which no object of the file has",
                      static_cast<unsigned long long>(stream.danglingHandle()));
    raiseForFile(eDwgObjectImproperlyRead, text);
  }
  KvDbHeaderVariables& header = kvdbRawHeader(database_);
  // The header names the paper-space block only as filed; entities of paper space, block
  // begins among them, find their owner through the database's id while they load.
  if (header.ids.paperSpaceBlock.isNull())
    header.ids.paperSpaceBlock = header.dwg.paperSpaceBlockAsFiled;
  // The trailer that follows is read by nobody: its values carry nothing.
  // Without its objects a drawing has no blocks to resolve the arrow names to.
  if (version_ > KvDb::kDwgAC1014 || headerOnly_) return;
  startProgress(database_, kvdbDatabaseMessageText(database_, kMsgPreLoadingR14));
  resolveArrowBlockNames();
  if (KvDbHostAppProgressMeter* meter = progressMeter()) meter->stop();
}

void KvDwgFileLoader::readTemplate() {
  const uint64_t address = sectionAddress[fmt::kTemplate];
  const uint64_t size = sectionSize[fmt::kTemplate];
  if (!address || !size) return;
  // A section outside the file, or of one byte, holds no 16-bit value: MEASUREMENT stays as it
  // is rather than being read from bytes past the section.
  if (address > fileSize_ || size > fileSize_ - address || size < 2) return;
  stream_->moveTo(int64_t(address + (size > 2 ? size - 2 : 0)), KvStreamBuf::kBegin);
  if (kvdbReadLe16(*stream_) == 1) kvdbRawHeader(database_).vars.MEASUREMENT = 1;
}

// --- objects ------------------------------------------------------------------------------------

void KvDwgFileLoader::loadObjects() {
  // Every reference read from here on names a stub of the maps; a partial load reads the rest
  // later through the database's tree, after this index is gone.
  handleIndex_.build(mapEntries_);
  // A paged objects section decompressed whole is larger than the file: it was a tenth of a
  // large load's peak, held while the drawing grows. Its pages go as their records are read.
  if (!partialLoad() && !isMultiThreaded()) {
    countRecordStarts();
    // The map's list is a tenth of a large load's peak and a full pass on one thread needs it no
    // more: each unread stub's resolver keeps its record's address, and where the map lists its
    // handles strictly rising (as files do) the index walks them in the map's order, so the
    // records no owner reached are found and the order check passes as with the list.
    if (handlesStrictlyRise()) KvDwgMapIds().swap(mapEntries_);
  }
  struct DropIndex {
    KvDwgFileLoader& loader;
    ~DropIndex() {
      loader.handleIndex_.clear();
      loader.pageStarts_.clear();
      loader.unreadStarts_.clear();
    }
  } dropIndex{*this};
  // A full load shows its object pass with a step per record (meterRecordRead); a partial one
  // reads only what is asked for.
  if (!partialLoad()) startProgress(database_, kvdbDatabaseMessageText(database_, kMsgLoadingDwg));
  namingFile([this] {
    // Workers read what they may first; the loop below then loads the rest in the order of
    // ownership, as a load on one thread does, so the result does not depend on the threads.
    const bool threaded = !partialLoad() && runMultiThreadedPass();
    if (threaded) keepPagesLeftToThisThread();
    KvDbTypedId next;
    while (takeQueuedReference(next)) {
      if (threaded) prefetchPreparedAhead();
      KvDbStub* stub = next.id.stub();
      if (stub && stub->isUnread()) next.id.open();
    }
    dropPreparedObjects();
    if (!partialLoad()) warnOfUnreachedRecords();
    if (checksFormat_) checkRecordPlaces();
  });
  if (!partialLoad())
    if (KvDbHostAppProgressMeter* meter = progressMeter()) meter->stop();
}

std::vector<uint64_t> KvDwgFileLoader::objectsPageStarts() const { return {}; }

void KvDwgFileLoader::dropObjectsPage(size_t) {}

// The pass reads records in the order of ownership, which need not be the file's: a page stays
// while a record that starts on it, or on the page before, is unread. Workers of a
// multi-threaded pass share the pages under their locks and keep them.
void KvDwgFileLoader::countRecordStarts() {
  pageStarts_ = objectsPageStarts();
  unreadStarts_.assign(pageStarts_.size(), 0);
  pageHint_ = 0;
  if (pageStarts_.empty()) return;
  for (const auto& entry : mapEntries_) {
    const ptrdiff_t page = pageOf(entry.second);
    if (page >= 0) ++unreadStarts_[size_t(page)];
  }
}

ptrdiff_t KvDwgFileLoader::pageOf(uint64_t offset) const {
  // Records are met mostly in the order of the file: the page of the last one, or the next,
  // nearly always holds the offset, and the search is left for the others.
  const size_t count = pageStarts_.size();
  for (size_t q = pageHint_; q < count && q <= pageHint_ + 1; ++q) {
    if (offset < pageStarts_[q]) break;
    if (q + 1 == count || offset < pageStarts_[q + 1]) {
      pageHint_ = q;
      return ptrdiff_t(q);
    }
  }
  const auto after = std::upper_bound(pageStarts_.begin(), pageStarts_.end(), offset);
  const ptrdiff_t page = ptrdiff_t(after - pageStarts_.begin()) - 1;
  if (page >= 0) pageHint_ = size_t(page);
  return page;
}

void KvDwgFileLoader::keepPagesLeftToThisThread() {
  // The workers' objects wait whole in their resolvers: the decompressed pages they came from,
  // kept through the pass for every worker, were an eighth of what a conversion on four threads
  // held beyond one on a single thread. A page dropped too soon is only decompressed again.
  pageStarts_ = objectsPageStarts();
  unreadStarts_.assign(pageStarts_.size(), 0);
  pageHint_ = 0;
  if (pageStarts_.empty()) return;
  std::vector<bool> kept(pageStarts_.size(), false);
  for (const auto& [id, address] : mapEntries_) {
    KvDbStub* stub = id.stub();
    if (!stub || !stub->isUnread()) continue;
    const KvObjMTLoadResolver* resolver = KvObjMTLoadResolver::of(stub);
    if (resolver && resolver->prepared) continue;
    const ptrdiff_t first = pageOf(address);
    if (first < 0) continue;
    ++unreadStarts_[size_t(first)];
    // Where a worker measured the record, every page it runs on stays; else, as for any record,
    // its first page and the next.
    const uint64_t end = resolver && resolver->filled
                             ? resolver->dataPosition + resolver->dataLength + 2
                             : address + 1;
    const ptrdiff_t last = std::max(pageOf(end == 0 ? 0 : end - 1), first);
    for (ptrdiff_t q = first; q <= last && size_t(q) < kept.size(); ++q)
      kept[size_t(q)] = true;
  }
  for (size_t q = 0; q < kept.size(); ++q)
    if (!kept[q]) dropPageIfUnneeded(q);
}

bool KvDwgFileLoader::handlesStrictlyRise() const {
  for (size_t i = 1; i < mapEntries_.size(); ++i)
    if (mapEntries_[i].first.handle().value() <= mapEntries_[i - 1].first.handle().value())
      return false;
  return true;
}

void KvDwgFileLoader::dropPageIfUnneeded(size_t page) {
  if (unreadStarts_[page] == 0 && (page == 0 || unreadStarts_[page - 1] == 0))
    dropObjectsPage(page);
}

void KvDwgFileLoader::noteRecordRead(uint64_t offset, uint64_t end) {
  if (unreadStarts_.empty()) return;
  const ptrdiff_t found = pageOf(offset);
  if (found < 0) return;
  const size_t page = size_t(found);
  if (unreadStarts_[page] == 0) return;
  --unreadStarts_[page];
  // Every page the record ran over and the one after: those inside a long record went already
  // as it was read (readRecordBytes), and dropping one again does nothing.
  const size_t last = end > offset ? size_t(std::max(pageOf(end - 1), found)) : page;
  for (size_t q = page; q <= last + 1 && q < unreadStarts_.size(); ++q)
    dropPageIfUnneeded(q);
}

void KvDwgFileLoader::readRecordBytes(KvStreamBuf& s, uint8_t* to, uint64_t length) {
  // A record may run over many pages (a block's list of a million entities runs over a hundred
  // and thirty): they all stayed to the end of the pass, through the drawing's growth.
  if (unreadStarts_.empty() || workerRead_) {
    s.readBytes(to, uint32_t(length));
    return;
  }
  while (length > 0) {
    const uint64_t at = s.position();
    const ptrdiff_t page = pageOf(at);
    uint64_t n = length;
    if (page >= 0 && size_t(page) + 1 < pageStarts_.size())
      n = std::min(n, pageStarts_[size_t(page) + 1] - at);
    s.readBytes(to, uint32_t(n));
    to += n;
    length -= n;
    // The record's own first page counts it as unread, so that page and the next stay.
    if (page >= 0 && length > 0) dropPageIfUnneeded(size_t(page));
  }
}

void KvDwgFileLoader::warnOfUnreachedRecords() {
  std::map<KvString, int32_t> byClass;
  unreachedByClass_ = &byClass;
  struct Reset {
    std::map<KvString, int32_t>*& counting;
    ~Reset() { counting = nullptr; }
  } reset{unreachedByClass_};
  int32_t count = 0;
  const auto readUnreached = [&](uint64_t address) {
    ++count;
    try {
      readObjectRecordEagerly(address);
    } catch (const KvError&) {
      ++byClass[KvString(u"unreadable")];
    }
  };
  if (!mapEntries_.empty()) {
    for (const auto& [id, address] : mapEntries_)
      if (id.stub()->isUnread()) readUnreached(address);
  } else {
    // The list went when the pass began (loadObjects): the index holds the same stubs in the
    // same order, and an unread one its resolver with the record's address.
    handleIndex_.forEachStub([&](KvDbStub* stub) {
      if (!stub->isUnread()) return;
      if (const KvObjLoadResolver* resolver = KvObjLoadResolver::of(stub)) {
        readUnreached(resolver->address());
      } else {
        ++count;
        ++byClass[KvString(u"unreadable")];
      }
    });
  }
  if (count == 0) return;
  std::vector<std::pair<KvString, int32_t>> sorted(byClass.begin(), byClass.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  KvString text;
  text.setFormatted(u"%d records of the file belong to no owner and are left out:", int(count));
  for (size_t i = 0; i < sorted.size(); ++i) {
    KvString kind;
    kind.setFormatted(u"%ls %d %ls", i == 0 ? u"" : u",", int(sorted[i].second),
                      sorted[i].first.c_str());
    text += kind;
  }
  const std::lock_guard<std::mutex> hold(workerLock_);
  ++warnings_;
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host) return;
  if (sorted.empty()) host->reportWarningText(text);
  for (size_t i = 0; i < sorted.size(); ++i)
    host->reportLeftOut(sorted[i].first, sorted[i].second, i == 0 ? text : KvString());
}

void KvDwgFileLoader::loadObjectAt(int64_t offset) {
  if (offset < 0) kvThrowError(eInvalidInput);
  readObjectRecordEagerly(uint64_t(offset));
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::readObjectRecordEagerly(uint64_t offset) {
  if (offset >= sectionAddress[fmt::kObjectMap] || offset >= fileSize_) {
    warn(KvString(u"Object has invalid offset ") + hex32(offset));
    return KvSmartPtr<KvDbObject>();
  }
  RecordReader& reader = recordReader();
  KvArray<uint8_t>& data = reader.takeBuffer();
  uint64_t handleBits = 0;
  readRecordData(*stream_, offset, fileSize_, handleBits, data);
  KvDwgFileSplitStream& stream = *reader.stream;
  stream.openObjectForRead(data, uint64_t(data.length()) * 8);
  const LoadDepth depth(*this);
  KvSmartPtr<KvDbObject> object = kvdbReadingDwgPart("objects section", [&] {
    return loadObject(stream, offset, stream_->position() - offset);
  });
  meterRecordRead();
  return object;
}

void KvDwgFileLoader::meterRecordRead() {
  if (partialLoad() || deferIds() || workerRead_) return;
  if (KvDbHostAppProgressMeter* meter = progressMeter()) meter->meterProgress();
}

KvDwgFileLoader::RecordReader& KvDwgFileLoader::recordReader() {
  const size_t level = size_t(depth_);
  if (recordReaders_.size() <= level) recordReaders_.resize(level + 1);
  std::unique_ptr<RecordReader>& slot = recordReaders_[level];
  if (!slot) {
    slot = std::make_unique<RecordReader>();
    slot->stream = newRecordStream();
    // A reader's stream serves this loader alone: it is given it once, not for every record.
    slot->stream->setController(this);
  }
  // A record read before may have stopped anywhere; relative handles count from this one's.
  slot->stream->setCurrentObject(KvDbObjectId());
  return *slot;
}

KvArray<uint8_t> KvDwgFileLoader::readRecordData(KvStreamBuf& s, uint64_t offset, uint64_t limit,
                                                 uint64_t& handleBits) {
  KvArray<uint8_t> data;
  readRecordData(s, offset, limit, handleBits, data);
  return data;
}

void KvDwgFileLoader::readRecordData(KvStreamBuf& s, uint64_t offset, uint64_t limit,
                                     uint64_t& handleBits, KvArray<uint8_t>& data) {
  // Every record passes here, through a stream of the same type each time: the answer of the
  // search of its bases is kept by type (on the main thread; workers search).
  KvStreamWithCrc16* crc = nullptr;
  const std::type_info* type = &typeid(s);
  if (workerRead_ || (type != crcStreamType_ && type != plainStreamType_)) {
    crc = KvStreamWithCrc16::of(&s);
    if (!workerRead_) (crc ? crcStreamType_ : plainStreamType_) = type;
  } else if (type == crcStreamType_) {
    crc = static_cast<KvStreamWithCrc16*>(&s);
  }
  s.moveTo(int64_t(offset), KvStreamBuf::kBegin);
  if (crc) crc->crc = fmt::kSectionCrcSeed;
  if (&s == recordStreamOverPages_ && !workerRead_ &&
      readRecordInPage(offset, limit, crc, handleBits, data))
    return;
  const bool of2010 = version_ > KvDb::kDwgAC1021;
  const uint64_t length =
      kvdbReadModularShort(s, of2010 ? fmt::kMaxModularShortWords2010 : fmt::kMaxModularShortWords);
  handleBits = 0;
  if (of2010) kvdbReadUnsignedModularChar(s, handleBits);
  const uint64_t at = s.position();
  if (at > limit || length + 2 > limit - at || length > uint64_t(INT32_MAX) ||
      handleBits > length * 8) {
    KvString text;
    text.setFormatted(u"Object at address %08llX has invalid size %llu",
                      static_cast<unsigned long long>(offset),
                      static_cast<unsigned long long>(length));
    raiseForFile(eDwgNeedsRecovery, text);
  }
  reserveRecordBuffer(data, length);
  data.resize(int32_t(length));
  if (length) readRecordBytes(s, data.writableData(), length);
  uint8_t stored[2];
  s.readBytes(stored, 2);
  if (crc && crc->crc != 0) {
    raiseForFile(eDwgCRCError,
                 KvString(u"CRC of the object at address ") + hex32(offset) + u" does not match");
  }
}

void KvDwgFileLoader::reserveRecordBuffer(KvArray<uint8_t>& data, uint64_t length) {
  // The caller has checked the length against INT32_MAX; the slack is only asked for where it
  // fits too.
  if (length > uint64_t(INT32_MAX - KvDwgStream::kReadSlack)) return;
  const int32_t wanted = int32_t(length) + KvDwgStream::kReadSlack;
  if (data.physicalLength() < wanted) data.reserve(wanted);
}

KvDwgFileLoader::LoadDepth::LoadDepth(KvDwgFileLoader& l) : loader(l) {
  if (loader.depth_ >= kMaxLoadDepth)
    loader.raiseForFile(eDwgNeedsRecovery, KvString(u"Objects refer to each other too deeply"));
  ++loader.depth_;
}

KvDwgFileLoader::LoadDepth::~LoadDepth() { --loader.depth_; }

KvSmartPtr<KvDbObject> KvDwgFileLoader::loadObject(KvDwgFileSplitStream& stream, uint64_t offset,
                                                   uint64_t recordLength) {
  stream.clearDanglingHandle();
  stream.clearOwnedElsewhere();
  const uint16_t type = stream.readObjectType();
  if (version_ > KvDb::kDwgAC1014) stream.seekHandleStream();
  const KvDbHandle handle = stream.readHandle();
  KvDbStub* known = handleIndex_.find(handle.value());
  const KvDbObjectId id =
      known ? KvDbObjectId(known) : database_->getObjectIdByHandle(handle, false);
  if (id.isNull()) {
    warn(KvString(u"Null object Id: the record at ") + hex32(offset) + u" names handle " +
         handle.toHexText() + u", which the object map does not list");
    return KvSmartPtr<KvDbObject>();
  }
  KvDbStub* stub = id.stub();
  if (!stub->isUnread() && stub->objectField()) {
    warn(KvString(u"The record at ") + hex32(offset) + u" repeats the object " + id.handleText());
    return KvSmartPtr<KvDbObject>();
  }
  stream.setCurrentObject(id);
  KvRxClass* c = nullptr;
  try {
    c = classForType(type);
  } catch (const KvError& e) {
    KvString text;
    text.setFormatted(u"Object %ls has the type %d, which names no class", id.handleText().c_str(),
                      int(type));
    raiseForFile(e.resultCode(), text);
  }
  if (unreachedByClass_) {
    const KvString dxfName = c ? c->dxfClassName() : KvString();
    ++(*unreachedByClass_)[!dxfName.isEmpty() ? dxfName : c ? c->className() : KvString(u"?")];
    return KvSmartPtr<KvDbObject>();
  }
  KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  // Every record makes one: the new object's own reference passes on after a class test.
  KvSmartPtr<KvDbObject> object;
  if (made && made->isKindOf(KvDbObject::staticClass()))
    object = KvSmartPtr<KvDbObject>(static_cast<KvDbObject*>(made.detach()), kvAdopt);
  if (!object) {
    if (type == kOptionalType1 || type == kOptionalType2) return KvSmartPtr<KvDbObject>();
    KvString text;
    text.setFormatted(u"Objects of the class %ls (type %d) cannot be read yet: %ls",
                      c ? c->className().c_str() : u"?", int(type), id.handleText().c_str());
    raiseForFile(eDwgNeedsRecovery, text);
  }
  stub->setObject(object.get());
  KvDbObjectId& currentSlot = workerRead_ ? workerRead_->current : current_;
  const KvDbObjectId previous = std::exchange(currentSlot, id);
  struct Current {
    KvDbObjectId& current;
    KvDbObjectId previous;
    ~Current() { current = previous; }
  } restoreCurrent{currentSlot, previous};
  const int64_t dataPosition = stream.tell();
  const uint64_t handlePosition = stream.handleStream().bitPosition();
  const int64_t stringPosition = stream.stringPosition();
  // A proxy record names the class it stands for in its own data; a proxy made for a class the
  // drawing lists (or one that refused its record) knows its class already and stays a proxy.
  const KvDbProxyData* madeProxy =
      workerRead_ ? kvdbProxyDataOf(object.get()) : proxyTypes_.proxyDataOf(object.get());
  bool restorable = madeProxy && !madeProxy->originalClass();
  try {
    try {
      readObjectBody(stream, object.get());
    } catch (const KvError& e) {
      if (e.resultCode() != eMakeMeProxy) throw;
      // A worker leaves the proxy to the main thread, which reads the record again.
      if (workerRead_) {
        endLoading(object.get());
        throw KvError(eWrongObjectType);
      }
      restorable = false;
      // The class refuses what the record holds: a proxy of the same kind reads it instead.
      const bool entity = dynamic_cast<KvDbEntity*>(object.get()) != nullptr;
      const KvRxObjectPtr proxyMade =
          kvrxCreateInstanceByName(KvString(entity ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
      KvSmartPtr<KvDbObject> proxy = KvSmartPtr<KvDbObject>::queryFrom(proxyMade.get());
      KvDbProxyData* data = kvdbProxyDataOf(proxy.get());
      if (!proxy || !data) throw;
      data->setOriginalClass(object->dynamicClass());
      endLoading(object.get());
      object = nullptr;
      stub->releaseObject();
      stub->setObject(proxy.get());
      object = proxy;
      stream.seek(dataPosition, KvDb::kSeekFromStart);
      stream.handleStream().seek(int64_t(handlePosition), KvDb::kSeekFromStart);
      stream.seekStringPosition(stringPosition);
      readObjectBody(stream, object.get());
    }
  } catch (const KvError& e) {
    endLoading(object.get());
    if (e.resultCode() == eWrongObjectType && workerRead_) throw;
    const KvString className =
        object->dynamicClass() ? object->dynamicClass()->className() : KvString();
    raiseForFile(eDwgObjectImproperlyRead,
                 KvError_WithId(eDwgObjectImproperlyRead, id, className).description() + u" (" +
                     e.description() + u")");
  }
  const bool fullyRead = stream.bitPosition() == stream.endOfData() &&
                         stream.handleBitsLeft() < 8 && stream.stringsFullyRead();
  if (checksFormat_) checkRecordFormat(stream, object.get(), id, type, offset, recordLength, fullyRead);
  if (!fullyRead) {
    const KvString className =
        object->dynamicClass() ? object->dynamicClass()->className() : KvString();
    warn(KvError_WithId(eDwgObjectImproperlyRead, id, className).description());
  }
  if (workerRead_) {
    workerRead_->restorable = restorable;
    return object;
  }
  return finishLoadedObject(std::move(object), id, offset, recordLength, restorable, type);
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::finishLoadedObject(KvSmartPtr<KvDbObject> object,
                                                           const KvDbObjectId& id,
                                                           uint64_t offset, uint64_t recordLength,
                                                           bool restorable, uint16_t type) {
  KvDbStub* stub = id.stub();
  if (restorable) {
    object = restoreLoadedProxy(object, id);
    // A proxy that could not be restored and may not stay is out of the drawing, reported.
    if (!object) return object;
  }
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
  impl->setFileRecord(offset, recordLength);
  if (!stub->hasFlag(KvDbStubFlags::kErased))
    object->finishLoading(kFileTypeDwg, version_, auditInfo_);
  // The conversion may erase the object for good (an unnamed group without members): its stub
  // let it go, and handed back to an opener it would be bound to the stub again, not erased.
  if (!stub->object()) {
    endLoading(object.get());
    return KvSmartPtr<KvDbObject>();
  }
  // The conversion restores a proxy whose round-trip record (Release 14 and older files) names
  // a registered class: the id then holds the restored object, whose load ends here too.
  if (KvDbObject* now = stub->object(); now && now != object.get()) {
    endLoading(object.get());
    object = KvSmartPtr<KvDbObject>(now);
  }
  if (type >= KvDbDwgTypeNumbers::kFirstDrawingClass && !stub->hasFlag(KvDbStubFlags::kErased))
    applyKeptProxyMove(object.get(), id);
  endLoading(object.get());
  return object;
}

void KvDwgFileLoader::applyKeptProxyMove(KvDbObject* object, const KvDbObjectId& id) {
  if (!dynamic_cast<KvDbEntity*>(object)) return;
  // An object the conversion put in place came in closed: it is opened for the move, and closed
  // again before its load ends.
  KvSmartPtr<KvDbObject> open(object);
  if (!KvDbObjectImpl::of(object)->hasState(KvDbObjectState::kOpenForWrite)) {
    open = nullptr;
    if (id.openCore(open, KvDb::openForWriting, true) != eOk || open.get() != object) return;
  }
  auto* entity = static_cast<KvDbEntity*>(object);
  if (entity->extensionDictionaryId().isNull()) return;
  try {
    kvdbApplyProxyEntityData(entity);
  } catch (const KvError& e) {
    warn(KvString(u"The move kept for ") + kvdbObjectDescription(object) +
         u" while it was a proxy is not made: " + e.description());
  }
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::restoreLoadedProxy(const KvSmartPtr<KvDbObject>& proxy,
                                                           const KvDbObjectId& id) {
  const KvResult result = restoreProxy(proxy.get());
  // The proxy's loading state ends whether it stays, gives way or goes.
  endLoading(proxy.get());
  if (result == eObjectToBeDeleted) return KvSmartPtr<KvDbObject>();
  KvDbObject* now = id.stub() ? id.stub()->object() : nullptr;
  if (!now || now == proxy.get()) return proxy;
  // The restored object came in closed; its conversion after the load needs it open.
  KvSmartPtr<KvDbObject> restored;
  if (id.openCore(restored, KvDb::openForWriting, true) != eOk || !restored)
    return KvSmartPtr<KvDbObject>(now);
  return restored;
}

void KvDwgFileLoader::readObjectBody(KvDwgFileSplitStream& stream, KvDbObject* object) {
  KvDbObjectImpl::of(object)->readXDataDwg(stream, object);
  // The class tells an entity without a search of the C++ type's bases for every record.
  if (object->isKindOf(KvDbEntity::staticClass())) {
    auto* entity = static_cast<KvDbEntity*>(object);
    if (stream.readB()) {
      const int64_t stored = version_ > KvDb::kDwgAC1021 ? stream.readBLL() : stream.readRL();
      if (stored < 0 || stored > int64_t(UINT32_MAX)) kvThrowError(eDwgObjectImproperlyRead);
      const uint32_t size = uint32_t(stored);
      if (uint64_t(size) * 8 > stream.endOfData() - stream.bitPosition())
        kvThrowError(eDwgObjectImproperlyRead);
      uint8_t* bytes = KvDbEntityImpl::of(entity)->graphicsBuffer(size);
      if (size) stream.readBytes(bytes, size);
      if (checksFormat_) {
        const KvString breach = kvdbProxyGraphicsBreach(bytes, size, version_);
        if (!breach.isEmpty()) raiseFormatBreach(object->id(), object, breach);
      }
    }
  }
  if (version_ <= KvDb::kDwgAC1014) stream.seekHandleStream();
  object->readDwgFields(stream);
}

void KvDwgFileLoader::raiseFormatBreach(const KvDbObjectId& id, const KvDbObject* object,
                                        const KvString& rule) const {
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  KvString text;
  text.setFormatted(u"Object %ls of the class %ls breaks the DWG format: ",
                    id.handleText().c_str(), c ? c->className().c_str() : u"?");
  raiseForFile(eDwgObjectImproperlyRead, text + rule);
}

void KvDwgFileLoader::checkRecordFormat(KvDwgFileSplitStream& stream, KvDbObject* object,
                                        const KvDbObjectId& id, uint16_t type, uint64_t offset,
                                        uint64_t recordLength, bool fullyRead) {
  if (!fullyRead) {
    KvString rule;
    rule.setFormatted(u"its fields end at bit %llu of %llu, with %llu bits of handles unread",
                      static_cast<unsigned long long>(stream.bitPosition()),
                      static_cast<unsigned long long>(stream.endOfData()),
                      static_cast<unsigned long long>(stream.handleBitsLeft()));
    if (!stream.stringsFullyRead()) rule += u" and strings left in its string part";
    raiseFormatBreach(id, object, rule);
  }
  if (const uint64_t dangling = stream.danglingHandle()) {
    KvString rule;
    rule.setFormatted(u"it refers to the handle %llX, which no object of the file has",
                      static_cast<unsigned long long>(dangling));
    raiseFormatBreach(id, object, rule);
  }
  if (const uint64_t owned = stream.ownedElsewhere()) {
    KvString rule;
    rule.setFormatted(u"it owns the object %llX, which another object owns",
                      static_cast<unsigned long long>(owned));
    raiseFormatBreach(id, object, rule);
  }
  // A proxy made for a listed class holds its class's own record, which the class reads; a
  // proxy record holds DXF items where its header says so, and always in Release 13 and 14.
  if (type == KvDbDwgTypeNumbers::kProxyEntityInRecords ||
      type == KvDbDwgTypeNumbers::kProxyObjectInRecords) {
    if (KvProxyStuff* proxy = kvdbProxyStuffOf(object); proxy && proxy->dataIsDxf()) {
      const KvString breach = kvdbProxyItemsBreach(database_, *proxy);
      if (!breach.isEmpty()) raiseFormatBreach(id, object, breach);
    }
  }
  const std::lock_guard<std::mutex> hold(workerLock_);
  recordPlaces_.emplace_back(offset, recordLength);
}

void KvDwgFileLoader::checkRecordPlaces() {
  for (size_t i = 1; i < mapEntries_.size(); ++i) {
    if (mapEntries_[i].first.handle().value() > mapEntries_[i - 1].first.handle().value()) continue;
    raiseForFile(eDwgObjectImproperlyRead,
                 KvString(u"The object map lists the handle ") + mapEntries_[i].first.handleText() +
                     u" after " + mapEntries_[i - 1].first.handleText() +
                     u": its handles must ascend");
  }
  std::sort(recordPlaces_.begin(), recordPlaces_.end());
  const uint64_t limit =
      version_ <= KvDb::kDwgAC1015 ? recordAddressLimit() : std::numeric_limits<uint64_t>::max();
  for (size_t i = 0; i < recordPlaces_.size(); ++i) {
    const auto [offset, length] = recordPlaces_[i];
    if (offset + length > limit)
      raiseForFile(eDwgObjectImproperlyRead, KvString(u"The record at ") + hex32(offset) +
                                                 u" runs into the object map at " + hex32(limit));
    if (i + 1 < recordPlaces_.size() && recordPlaces_[i + 1].first < offset + length)
      raiseForFile(eDwgObjectImproperlyRead,
                   KvString(u"The records at ") + hex32(offset) + u" and " +
                       hex32(recordPlaces_[i + 1].first) + u" overlap");
  }
  recordPlaces_.clear();
}

void KvDwgFileLoader::endLoading(KvDbObject* object) {
  using namespace KvDbObjectState;
  KvDbObjectImpl::of(object)->clearState(kNew | kModified | kXDataModified | kGraphicsModified);
  if (KvDbStub* stub = KvDbObjectImpl::of(object)->id_.stub())
    stub->setFlags(KvDbStubFlags::kVisitedByFiler);
}
