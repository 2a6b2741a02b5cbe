// Saving a drawing back into the 2004-family file it was read from (or last saved to) by
// appending: object records that did not change stay where they are, the small sections, the
// header variables and the maps are written again, the pages they replace become gaps, and new
// pages go into gaps or behind the last page. The database keeps the container's record of the
// file between saves (kvdbKeptPagedFileInfo).
#include <algorithm>
#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbVbaProjectAccess.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvHandleTree.h"
#include "KvRaise.h"

using namespace KvDwgR18;

namespace {

uint64_t roundUp32(uint64_t n) { return (n + kPageAlignment - 1) & ~uint64_t(kPageAlignment - 1); }

constexpr uint32_t kErasedBits = KvDbStubFlags::kErased | KvDbStubFlags::kGone;

// Whether an owner up the chain is erased: the object then goes with it. The chain comes from the
// drawing, so the walk is bounded by the number of stubs. An owner made since the load (no stored
// record) does not drop its members: this save writes such an owner, and dropping a member still
// in the drawing would lose it from the file.
bool ownerChainErased(const KvDbStub* stub, int32_t bound) {
  KvDbObjectId owner = stub->owner();
  for (int32_t k = 0; k < bound && !owner.isNull(); ++k) {
    const KvDbStub* s = owner.stub();
    if (s->hasFlag(kErasedBits)) return true;
    owner = s->owner();
  }
  return false;
}

// A record added since the load does not yet read back byte for byte from an appended 2013 or
// later file: until it does, saves into those formats write the file whole.
bool appendsToFilesOf(int32_t version) { return version <= int32_t(KvDb::kDwgAC1024); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The loader's side: the record of the file goes to the database

void KvDwgR18FileLoader::keepFileInfoForSave() {
  // A recovered drawing comes from a damaged file: its next save rewrites it whole. A file no
  // save appends to needs no record either, which for a large drawing is megabytes held from the
  // load to the end.
  if (auditInfo() || recoveryMode() || !appendsToFilesOf(int32_t(version_))) return;
  std::shared_ptr<KvDwgR18FileInfo> info = fileInfo();
  std::vector<std::pair<uint64_t, uint64_t>> records;
  records.reserve(mapEntries().size());
  for (const auto& [id, offset] : mapEntries())
    records.emplace_back(id.handle().value(), offset);
  info->storedRecords.clear();
  kvdbSizeStoredRecords(*info, std::move(records), objectsSize_);
  info->sourceName = plainStream()->sourceName();
  info->fileVersion = int32_t(version_);
  info->classCount = kvdbDrawingClassCount(database_);
  info->abandonedObjectBytes = abandonedObjectBytes_;
  info->saveFailed = false;
  kvdbKeptPagedFileInfo(database_) = std::move(info);
}

void KvDwgR18FileLoader::releaseKeptPageBuffers() {
  const KvDwgR18SectionList& sections = fileInfo()->sections;
  for (size_t k = 0; k < sections.size(); ++k)
    sections.at(k)->releasePageBuffers();
}

// ---------------------------------------------------------------------------------------------
// Choosing

bool KvDwgR18FileWriter::fileStillDescribedBy(KvStreamBuf& file, const KvDwgR18FileInfo& kept) {
  if (file.size() < kFirstPageOffset) return false;
  // The header block of the file must be the one the record would write: after any other save
  // into the file (another version, another program, a save that failed) it is not.
  uint8_t expected[kHeaderBlockSize];
  KvDwgR18FileController probe;
  std::shared_ptr<KvDwgR18FileInfo> copy = std::make_shared<KvDwgR18FileInfo>();
  std::memcpy(copy->mask, kept.mask, sizeof copy->mask);
  copy->rootGap = kept.rootGap;
  copy->largestGap = kept.largestGap;
  copy->smallestGap = kept.smallestGap;
  copy->carriedWord = kept.carriedWord;
  copy->lastPageNumber = kept.lastPageNumber;
  copy->lastPageEnd = kept.lastPageEnd;
  copy->headerCopyAddress = kept.headerCopyAddress;
  copy->gapCount = kept.gapCount;
  copy->pageCount = kept.pageCount;
  copy->pageMapNumber = kept.pageMapNumber;
  copy->pageMapAddress = kept.pageMapAddress;
  copy->sectionMapNumber = kept.sectionMapNumber;
  copy->maxPageNumber = kept.maxPageNumber;
  copy->gapNumberCounter = kept.gapNumberCounter;
  probe.setFileInfo(copy);
  probe.writeFileHeader(expected);
  uint8_t found[kHeaderBlockSize];
  char version[6];
  const uint64_t position = file.position();
  file.moveTo(0, KvStreamBuf::kBegin);
  file.readBytes(version, sizeof version);
  file.moveTo(int64_t(kHeaderBlockOffset), KvStreamBuf::kBegin);
  file.readBytes(found, sizeof found);
  file.moveTo(int64_t(position), KvStreamBuf::kBegin);
  return std::memcmp(expected, found, sizeof found) == 0 &&
         std::memcmp(version, kvdbDwgVersionString(version_), sizeof version) == 0;
}

bool KvDwgR18FileWriter::incrementalSaveChosen(KvDbDatabase* database) {
  const std::shared_ptr<KvDwgR18FileInfo>& kept = kvdbKeptPagedFileInfo(database);
  KvStreamBuf* file = stream_.get();
  if (!kept || !file || kept->saveFailed || kept->fileVersion != int32_t(version_)) return false;
  if (!appendsToFilesOf(int32_t(version_))) return false;
  // The record describes one named file; a stream without a name, or of another name, is another
  // file, which a save writes whole.
  const KvString target = file->sourceName();
  if (kept->sourceName.isEmpty() || target != kept->sourceName) return false;
  // Protected drawings are encrypted with a key of their save, and a file that was protected
  // keeps encrypted pages: they are written whole.
  if (database->isProtected() || kept->sections.find(kSecuritySection)) return false;
  // The project's section is not written again: a drawing with one, or one that had one, is
  // saved whole.
  if (kept->sections.find(kVbaProjectSection) || !kvdbVbaProjectBytes(database).isEmpty())
    return false;
  KvDbHostAppServices* host = database->hostServices();
  const int32_t percent = host ? host->fetchISAVEPERCENT() : 0;
  if (percent <= 0) return false;
  const uint64_t length = file->size();
  if (length == 0) return false;
  const uint64_t wasted = kept->gaps.totalSize() + kept->abandonedObjectBytes;
  if (int64_t(double(wasted) * 100.0 / double(length)) > percent) return false;
  try {
    return fileStillDescribedBy(*file, *kept);
  } catch (const KvError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Sections

KvDwgR18FileSection* KvDwgR18FileWriter::registerSection(const char* name, uint32_t pageDataSize,
                                                         int32_t compression, bool reset) {
  KvDwgR18SectionList& list = fileInfo()->sections;
  KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(this);
  s->setName(name);
  s->setPageDataSize(pageDataSize);
  s->setCompression(compression);
  s->setEncryption(kNotEncrypted);
  s->setReserved(1);
  if (const KvDwgR18FileSection* old = list.find(name)) {
    s->setSectionNumber(old->sectionNumber());
  } else {
    // Numbers stay unique when sections were left out of the list (the empty-named one, a
    // dropped signature).
    int32_t next = 0;
    for (size_t k = 0; k < list.size(); ++k)
      next = std::max(next, list.at(k)->sectionNumber() + 1);
    s->setSectionNumber(next);
  }
  list.insert(name, s);
  if (reset) s->resetForWriting();
  return s.get();
}

void KvDwgR18FileWriter::releaseSectionPages(const char* name) {
  KvDwgR18FileSection* section = findSection(name);
  if (!section) return;
  section->setController(this);
  KvDwgR18FileInfo& info = *fileInfo();
  for (const auto& r : section->records()) {
    if (r.number == 0) continue;
    const auto found = info.pageIndex.find(r.number);
    if (found == info.pageIndex.end()) continue;
    info.protectedRanges.emplace_back((*found->second)->offset, (*found->second)->size);
  }
  section->freePages();
}

void KvDwgR18FileWriter::releaseSystemPage(int32_t number) {
  KvDwgR18FileInfo& info = *fileInfo();
  const auto found = info.pageIndex.find(number);
  if (found == info.pageIndex.end()) return;
  info.protectedRanges.emplace_back((*found->second)->offset, (*found->second)->size);
  freePage(number);
}

void KvDwgR18FileWriter::trimTrailingGaps() {
  KvDwgR18FileInfo& info = *fileInfo();
  // Gaps that hold pages the file in place still names are kept, so that nothing is appended
  // over them.
  while (!info.pages.empty() && info.pages.back()->isGap() &&
         !info.overlapsProtected(info.pages.back()->offset, info.pages.back()->size)) {
    auto& gap = static_cast<IncSaveNamespace::GapsMapEntry&>(*info.pages.back());
    info.gaps.remove(gap.node);
    info.pages.pop_back();
  }
}

void KvDwgR18FileWriter::setAppendPosition() {
  KvDwgR18FileInfo& info = *fileInfo();
  info.appendPosition =
      info.pages.empty() ? kFirstPageOffset : info.pages.back()->offset + info.pages.back()->size;
  moveToPagePosition(info.appendPosition);
}

void KvDwgR18FileWriter::moveToPagePosition(uint64_t at) {
  KvStreamBuf& file = *fileStream();
  const uint8_t* mask = fileInfo()->mask;
  file.moveTo(int64_t(std::min(at, file.size())), KvStreamBuf::kBegin);
  // Space behind the end of the stream is filled as padding is.
  while (file.position() < at)
    file.writeBytes(mask, uint32_t(std::min<uint64_t>(at - file.position(), kHeaderMaskSize)));
  kvdbPadToPageBoundary(file, mask);
}

void KvDwgR18FileWriter::placeStoredPage(uint32_t pageDataSize) {
  // A stored page takes its header and its data, rounded to the page boundary: the file header
  // must know where its data starts before the page exists.
  const uint32_t pageSize = uint32_t(roundUp32(uint64_t(kDataPageHeaderSize) + pageDataSize));
  KvDwgR18FileInfo& info = *fileInfo();
  uint64_t at = 0;
  IncSaveNamespace::GapsTreeNode* gap = nullptr;
  if (!findGapForPage(pageSize, at, gap)) at = info.appendPosition;
  moveToPagePosition(at);
}

// ---------------------------------------------------------------------------------------------
// The save

bool KvDwgR18FileWriter::writeFileIncrementally(KvDbDatabase* database) {
  const std::shared_ptr<KvDwgR18FileInfo> kept = kvdbKeptPagedFileInfo(database);
  const SaveScope save(*this, database);
  KvStreamBuf& file = *save.file();
  listClassesForSave();
  // New classes would number the objects anew and the classes section counts the instances of
  // every class; the data-storage section holds records other objects read from where they lie
  // in the file. Either is saved whole.
  if (kvdbDrawingClassCount(database) != kept->classCount || hasDataStorage()) return false;

  try {
    setFileInfo(kept);
    setFileStream(&file);
    KvDwgR18FileInfo& info = *kept;
    ObjectAddresses& addresses = objectAddresses();
    addresses.clear();

    // The walk: records that stay, objects to write again, records nothing uses any more.
    std::vector<KvDbObjectId> rewrite;
    std::vector<uint64_t> dropped;
    uint64_t changes = 0;
    uint64_t abandoned = info.abandonedObjectBytes;
    const int32_t bound = database->handleTreeCount() + 1;
    if (const KvHandleTree* tree = kvdbHandleTree(database)) {
      for (KvHandleTreeIterator it(*tree); !it.done(); it.next()) {
        KvDbStub* stub = it.current();
        if (!stub) continue;
        // Nothing is queued by the references the records written hold: the walk decides.
        stub->setFlags(KvDbFilingMarks::kQueued);
        const uint64_t handle = stub->handle().value();
        if (handle == 0) continue;
        const KvDwgR18StoredRecords::Record* stored = info.storedRecords.find(handle);
        const bool hasRecord = stored != nullptr;
        if (stub->hasFlag(kErasedBits) || ownerChainErased(stub, bound)) {
          if (hasRecord) {
            abandoned += stored->size;
            dropped.push_back(handle);
            ++changes;
          }
          continue;
        }
        const KvDbObject* object = stub->object();
        if (hasRecord) {
          addresses.set(handle, stored->offset);
          // An object never opened since its record was read is its record.
          if (!object) continue;
          if (!stub->hasFlag(KvDbStubFlags::kModifiedAnnounced) && !object->isOpenForWrite())
            continue;
          abandoned += stored->size;
          rewrite.push_back(KvDbObjectId(stub));
          continue;
        }
        // Made since the file was written: it has no record yet. Objects nothing owns are
        // left out, as a full save leaves them.
        if (object && !stub->owner().isNull()) {
          rewrite.push_back(KvDbObjectId(stub));
          ++changes;
        }
      }
    }
    info.objectsChanged = !rewrite.empty();
    info.handlesChanged = info.objectsChanged || changes > 0;

    info.incrementalMode = true;
    info.protectedRanges.clear();
    // The template goes with the header: its measurement is read after the header variables'.
    for (const char* name : {kSummaryInfoSection, kPreviewSection, kAppInfoSection,
                             kObjFreeSpaceSection, kTemplateSection, kAuxHeaderSection,
                             kHeaderSection})
      releaseSectionPages(name);
    if (info.handlesChanged) releaseSectionPages(kHandlesSection);
    // A signature covers the pages as they were; this save changes them.
    releaseSectionPages(kSignatureSection);
    info.sections.remove(kSignatureSection);
    releaseSystemPage(info.sectionMapNumber);
    releaseSystemPage(info.pageMapNumber);
    trimTrailingGaps();
    setAppendPosition();

    plain_ = KvDwgR18PlainHeader();
    if (kvdbHasSummaryInfo(database)) {
      registerSection(kSummaryInfoSection, 0, kStored, false);
      placeStoredPage(kvdbSummaryInfoPageSize(summaryInfoContent().size()));
      writeSummaryInfoSection();
    } else {
      // Its pages are gaps now: a description left behind would read them.
      info.sections.remove(kSummaryInfoSection);
    }
    const uint32_t previewPageSize = kvdbPreviewPageSize(previewRecord());
    registerSection(kPreviewSection, previewPageSize, kStored, true);
    placeStoredPage(previewPageSize);
    writePreviewSection();
    registerSection(kAppInfoSection, appInfoPageSize(), kStored, true);
    placeStoredPage(appInfoPageSize());
    writeAppInfo();

    uint64_t objectsDataSize = 0;
    std::vector<std::pair<uint64_t, uint64_t>> written;
    if (info.objectsChanged) {
      KvDwgR18FileSection* objects = findSection(kObjectsSection);
      if (!objects) kvThrowError(eDwgNeedsRecovery);
      objects->setController(this);
      objects->beginAppending();
      const std::vector<std::pair<uint64_t, uint64_t>> before = addresses.byHandle();
      beginNamedSection(kObjectsSection, true);
      writeObjectsOf(rewrite);
      endNamedSection();
      objectsDataSize = objects->dataSize();
      for (const auto& [handle, address] : addresses.byHandle()) {
        const auto old = std::lower_bound(before.begin(), before.end(), handle,
                                          [](const auto& e, uint64_t h) { return e.first < h; });
        if (old == before.end() || old->first != handle || old->second != address)
          written.emplace_back(handle, address);
      }
    }

    registerSection(kObjFreeSpaceSection, kCompressedPageDataSize, kCompressed, true);
    if (beginNamedSection(kObjFreeSpaceSection, false)) {
      KvDwgObjFreeSpaceRecord record = objFreeSpaceRecord();
      record.abandonedBytes = abandoned;
      record.write(*stream_, int32_t(version_));
      endNamedSection();
    }
    registerSection(kTemplateSection, kCompressedPageDataSize, kCompressed, true);
    writeTemplateSection();
    if (info.handlesChanged) {
      registerSection(kHandlesSection, kCompressedPageDataSize, kCompressed, true);
      writeHandlesSection();
    }
    registerSection(kAuxHeaderSection, kCompressedPageDataSize, kCompressed, true);
    writeAuxHeaderSection();
    registerSection(kHeaderSection, kCompressedPageDataSize, kCompressed, true);
    writeHeaderNamedSection();
    // The old signature went with the pages it covered; the record the drawing keeps comes back.
    writeSignatureSection(*database);

    writeSectionMap();
    moveToPagePosition(info.appendPosition);
    writePageMap();
    info.pageMapNumber = info.maxPageNumber;
    info.sectionMapNumber = info.maxPageNumber - 2;

    std::memcpy(plain_.versionString, kvdbDwgVersionString(version_), sizeof plain_.versionString);
    plain_.versionNumber = int32_t(version_);
    plain_.maintenanceRelease = maintenance_;
    plain_.codePage = uint16_t(database->fetchDWGCODEPAGE());
    // The header goes last: until it is written the file in place is the drawing as it was.
    finishFileHeader(plain_);

    info.incrementalMode = false;
    info.protectedRanges.clear();
    info.objectsChanged = info.handlesChanged = info.classesChanged = false;
    info.dataStorageChanged = false;
    info.abandonedObjectBytes = abandoned;
    info.storedRecords.erase(std::move(dropped));
    if (!written.empty()) {
      KvDwgR18FileInfo sized;
      kvdbSizeStoredRecords(sized, std::move(written), objectsDataSize);
      info.storedRecords.update(sized.storedRecords);
    }
    for (const KvDbObjectId& id : rewrite)
      id.stub()->clearFlags(KvDbStubFlags::kModifiedAnnounced);
  } catch (...) {
    kept->incrementalMode = false;
    kept->protectedRanges.clear();
    kept->saveFailed = true;
    throw;
  }
  return true;
}

void KvDwgR18FileWriter::keepFileInfoAfterFullSave(KvDbDatabase* database) {
  std::shared_ptr<KvDwgR18FileInfo> info = fileInfo();
  // The record of the file the drawing had is replaced: it goes before the new one is built,
  // and the addresses go into it, for a large drawing holds both records' hundreds of thousands
  // of entries otherwise.
  kvdbKeptPagedFileInfo(database) = nullptr;
  if (!appendsToFilesOf(int32_t(version_))) return;
  const KvDwgR18FileSection* objects = findSection(kObjectsSection);
  objectAddresses().byHandle();
  kvdbSizeStoredRecords(*info, objectAddresses().take(), objects ? objects->dataSize() : 0);
  info->sourceName = fileStream()->sourceName();
  info->fileVersion = int32_t(version_);
  info->classCount = kvdbDrawingClassCount(database);
  info->abandonedObjectBytes = 0;
  info->saveFailed = false;
  // Every record of the file is now the object's own. The tree and the records both go by
  // ascending handle, so one walk pairs them.
  if (const KvHandleTree* tree = kvdbHandleTree(database)) {
    const std::vector<KvDwgR18StoredRecords::Entry>& stored = info->storedRecords.entries();
    size_t next = 0;
    for (KvHandleTreeIterator it(*tree); !it.done() && next < stored.size(); it.next()) {
      KvDbStub* stub = it.current();
      if (!stub) continue;
      const uint64_t handle = stub->handle().value();
      while (next < stored.size() && stored[next].handle < handle)
        ++next;
      if (next < stored.size() && stored[next].handle == handle)
        stub->clearFlags(KvDbStubFlags::kModifiedAnnounced);
    }
  }
  // The sections hold the whole file's data written; the record needs their pages only.
  for (size_t k = 0; k < info->sections.size(); ++k)
    info->sections.at(k)->releasePageBuffers();
  kvdbKeptPagedFileInfo(database) = std::move(info);
}
