// The save of a drawing: the save events, the down-conversion for the target and its rollback,
// and the writer of the file type and version.
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDxfWriter.h"
#include "KvDbHandleReclaim.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbHostAppServices.h"
#include "KvDbDwgReleases.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbIOModuleSteps.h"
#include "KvDbPreparePreview.h"
#include "KvDbPreviewImage.h"
#include "KvDbRawHeader.h"
#include "KvDbRecomposeData.h"
#include "KvDbUndoFiler.h"
#include "KvDbXDataApplications.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvRxEvent.h"
#include "KvStreamBuf.h"
#include "KvTimeStamp.h"

using KvDb::DwgVersion;
using namespace KvDbIOModuleSteps;

namespace {

// The records a save hands to the data-storage section of 2013-and-later files belong to that
// save: the drawing leaves it with the records it came with (thumbnails and the like read from
// its file), so that a later save neither loses those nor meets stale data of this one. Only the
// schema side built for the save goes with it.
class DataStorageScope {
 public:
  DataStorageScope(KvDbDatabase* database, DwgVersion version)
      : storage_(kvdsDatabaseStorageOf(database)), index_(storage_.records) {
    // The locators, not the bytes: records still in the loaded file stay there.
    for (int32_t schema : kSchemas)
      before_[schema] = index_.locators(schema);
    // Older files keep solid-model data in the entities' records, but thumbnails nowhere.
    const size_t thumbnails = index_.size(KvDsRecordIndex::kThumbnailSchema);
    KvDbHostAppServices* host = database->hostServices();
    if (version < KvDb::kDwgAC1027 && thumbnails > 0 && host) {
      const std::string digits = std::to_string(thumbnails);
      const std::u16string count(digits.begin(), digits.end());
      host->reportWarningText(KvString(u"left out: ") + KvString(count) +
                              u" thumbnails of the data storage: files before 2013 have no "
                              u"place for them");
    }
  }
  ~DataStorageScope() {
    storage_.clearSaveLists();
    index_.clear();
    for (int32_t schema : kSchemas)
      for (auto& [handle, locator] : before_[schema])
        index_.add(schema, KvDbHandle(handle), std::move(locator));
  }
  DataStorageScope(const DataStorageScope&) = delete;
  DataStorageScope& operator=(const DataStorageScope&) = delete;

 private:
  static constexpr int32_t kSchemas[2] = {KvDsRecordIndex::kThumbnailSchema,
                                          KvDsRecordIndex::kSolidSchema};
  KvDs::DatabaseStorage& storage_;
  KvDsRecordIndex& index_;
  KvDsRecordIndex::LocatorMap before_[2];
};

// The save events: the start is told on construction; unless finish() ran, every reactor told
// hears that the save was abandoned.
class SaveEventScope {
 public:
  SaveEventScope(KvDbDatabase* database, const KvString& fileName)
      : database_(database), fileName_(fileName), events_(eventObject()) {
    if (events_) events_->notifySaveStarting(database_, fileName_, told_);
  }
  ~SaveEventScope() {
    if (abandoned_ && events_) {
      try {
        events_->notifySaveAbandoned(database_, told_);
      } catch (const KvError&) {
        // The save's own error is on its way out; a reactor's complaint about the abandonment
        // adds nothing to it.
      }
    }
  }
  SaveEventScope(const SaveEventScope&) = delete;
  SaveEventScope& operator=(const SaveEventScope&) = delete;

  void finish() {
    abandoned_ = false;
    if (events_) events_->notifySaveFinished(database_, fileName_, told_);
  }

 private:
  KvDbDatabase* database_;
  KvString fileName_;
  KvSmartPtr<KvRxEventImpl> events_;
  KvArray<KvSmartPtr<KvRxEventReactor>> told_;
  bool abandoned_ = true;
};

void writeDwg(KvDbDatabase* database, KvStreamBuf* stream, DwgVersion version,
              KvDbPreviewImage* preview, const KvString& fileName) {
  const KvDbDwgRelease* release = kvdbDwgReleaseWriting(version);
  if (!release) {
    char text[64];
    std::snprintf(text, sizeof text, "No DWG format has the version number %d.", int(version));
    raiseForFile(eInvalidFileVersion, fileName, text);
  }
  char missing[64];
  std::snprintf(missing, sizeof missing, "DWG %s writing is not supported yet",
                kvdbDwgVersionString(version));
  const KvSmartPtr<KvDbFilerController> writer =
      createThroughClass(release->writer, fileName, missing);
  auto* drawingWriter = dynamic_cast<KvDwgDrawingWriter*>(writer.get());
  if (!drawingWriter)
    kvrxThrowNotThatKindOfClass(writer->dynamicClass(), KvDbFilerController::staticClass());
  int32_t maintenance = 0;
  database->fileVersion(&maintenance);
  writer->setVersion(version, maintenance);
  writer->setStreamAndPreview(stream, preview);
  drawingWriter->writeFile(database);
}

void writeDxf(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType, DwgVersion version,
              int32_t precision, KvDbPreviewImage* preview) {
  const KvSmartPtr<KvDbDxfFiler> filer = kvdbCreateDxfFilerForSave(fileType, precision);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  int32_t maintenance = 0;
  database->fileVersion(&maintenance);
  // The filer takes stream and version from its controller when it is given one.
  writer->setStreamAndPreview(stream, preview);
  writer->setVersion(version, maintenance);
  writer->setFiler(filer.get());
  struct DropFiler {
    KvDbDxfWriter* writer;
    ~DropFiler() { writer->setFiler(nullptr); }
  } drop{writer.get()};
  if (fileType == kFileTypeBinaryDxf) {
    auto* binary = dynamic_cast<KvDbBinaryDxfFilerImpl*>(filer.get());
    if (!binary) kvThrowError(eInvalidInput);
    binary->writeSentinel();
  }
  // The writer writes the version the database says it is saved as: the target, for this save
  // only.
  struct RestoreVersion {
    KvDbDatabase* database;
    DwgVersion version;
    ~RestoreVersion() { kvdbSetFileVersion(database, version); }
  } restore{database, database->fileVersion()};
  kvdbSetFileVersion(database, version);
  writer->writeFile(database);
}

// Puts back what a save's conversion changes outside the undo records: the version and
// maintenance release the database is marked with, the classes listed and ordered for the
// target, and the VX table and first VX record that the rebuild for Release 2000 and older files
// names in the header (the table and its records themselves come back through undo).
class SaveStateScope {
 public:
  explicit SaveStateScope(KvDbDatabase* database)
      : database_(database),
        version_(database->fileVersion(&maintenance_)),
        classes_(kvdbDrawingClassItems(database)),
        vxTable_(kvdbRawHeader(database).ids.vxTable),
        firstVXRecord_(kvdbRawHeader(database).ids.currentViewportEntity) {}
  ~SaveStateScope() {
    kvdbSetFileVersion(database_, version_);
    kvdbSetFileMaintenance(database_, maintenance_);
    kvdbRestoreDrawingClasses(database_, classes_);
    kvdbRawHeader(database_).ids.vxTable = vxTable_;
    kvdbRawHeader(database_).ids.currentViewportEntity = firstVXRecord_;
  }
  SaveStateScope(const SaveStateScope&) = delete;
  SaveStateScope& operator=(const SaveStateScope&) = delete;

 private:
  KvDbDatabase* database_;
  int32_t maintenance_ = 0;
  DwgVersion version_;
  KvRxClassesDictionaryImpl::Items classes_;
  KvDbObjectId vxTable_;
  KvDbObjectId firstVXRecord_;
};

// Replays the undo records of a save's conversion back to the mark, with recording suspended and
// the host's progress meter lent to the replay.
void rollBackSave(KvDbDatabase* database, int32_t mark) {
  KvDbUndoFiler* filer = kvdbExistingUndoFiler(database);
  if (!filer || !filer->hasData()) return;
  KvDbHostAppServices* host = database->hostServices();
  KvDbHostAppProgressMeter* meter = host ? host->progressMeter() : nullptr;
  struct Restore {
    KvDbDatabase* database;
    KvDbUndoFiler* filer;
    KvDbHostAppServices* host;
    KvDbHostAppProgressMeter* meter;
    ~Restore() {
      filer->setProgressMeter(nullptr);
      if (host && meter) host->releaseProgressMeter(meter);
      kvdbSetRevertingAfterSave(database, false);
      database->suspendUndoRecording(false);
    }
  } restore{database, filer, host, meter};
  database->suspendUndoRecording(true);
  kvdbSetRevertingAfterSave(database, true);
  filer->setProgressMeter(meter);
  filer->undoToMark(mark);
}

}  // namespace

void kvdbWriteDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                      DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) {
  if (!stream || !database) kvThrowError(eInvalidInput);
  if (fileType < kFileTypeDwg || fileType > kFileTypeBinaryDxf) kvThrowError(eInvalidInput);
  // DXF keeps every version a file may name; anything outside them is no version at all.
  if (fileType != kFileTypeDwg && (version < KvDb::kDwgAC1_2 || version > KvDb::kDwgAC1032))
    kvThrowError(eInvalidFileVersion);
  const KvString fileName = stream->sourceName();
  kvdbEnsureXDataApplications(database);
  // The mark the read clears as it starts (whether it met a dimension) concerns reads alone: a
  // save has nothing of it to clear.

  SaveEventScope events(database, fileName);

  warnOfMissingCodePage(database, version);
  database->completeLoading();
  // A preview drawn anew draws every object, so the drawing is whole first. A save that draws
  // no thumbnail still writes the preview the drawing was read with: it is the drawing's,
  // and converting a folder in place would otherwise strip every drawing of its picture.
  KvDbPreviewImage* preview = nullptr;
  if (kvdbSaveWantsThumbnail(saveThumbnail, fileType, version)) {
    KvDbPreviewImage& prepared = kvdbPrepareThumbnailForSave(database, fileType, version);
    if (prepared.hasImage()) preview = &prepared;
  } else {
    preview = kvdbReadPreviewForSave(database, fileType, version);
  }
  kvdbRawHeader(database).vars.TDUUPDATE = KvTimeStamp(KvTimeStamp::kUniversalNow);
  if (KvDbHostAppServices* host = database->hostServices())
    kvdbNoteLastSavedBy(database, host->userName(1));

  // The conversion marks the database with the target's version for the writers and lists the
  // target's classes; the database leaves the save with the version and classes it came with.
  const SaveStateScope saveState(database);
  // The conversion already hands the modeller entities' data to the index.
  const DataStorageScope dataStorage(database, version);
  // The down-conversion runs inside a transaction of its own, ended before the write so that
  // the writers meet every converted object closed; the undo records it left are replayed after
  // the write, success or not, so the database leaves the save as it came.
  const int32_t depth = database->transactionDepth();
  // Outside any transaction an undo step of its own marks where the rollback stops; inside one,
  // the conversion's step is the mark (the enclosing transaction's steps are not touched).
  const int32_t rollbackMark = depth == 0 ? 0 : depth + 1;
  // The conversion changes objects for the file and is taken back after the write: it changes
  // nothing the records of the drawing's own file hold, which an incremental save keeps.
  const std::vector<KvDbStub*> asStored =
      kvdbKeptPagedFileInfo(database) ? kvdbStubsMarkedAsStored(database) : std::vector<KvDbStub*>();
  // The objects the conversion makes are erased again by the rollback; outside a transaction
  // their handles are then handed out again, so that saves in a row leave the next free handle
  // (the HANDSEED of a later file) where it was. Inside one, the enclosing steps may still name
  // them.
  const KvDbHandle firstNewHandle = depth == 0 ? kvdbNextNewHandle(database) : KvDbHandle();
  database->startUndoStep();
  // The objects the conversion changed close when its transaction ends: their close hooks must
  // still see the conversion, so that a closing viewport makes no sun for the file.
  std::optional<KvDbConversionScope> converting(std::in_place, database);
  database->startTransaction();
  try {
    try {
      kvdbIOModuleSeam().convertHeader(database, version, fileType, false);
      if (version > KvDb::kDwgAC1015) kvdbWriteVariableDictionaryForSave(database);
      if (!database->namedObjectsDictionaryId().isNull()) kvdbStoreRecomposeData(database);
    } catch (const std::bad_alloc&) {
      throw KvError(eOutOfMemory);
    }
    database->endTransaction();
  } catch (...) {
    while (database->transactionDepth() > depth)
      database->abortTransaction();
    converting.reset();
    KvDbFilerController::clearFilingMarks(database);
    rollBackSave(database, rollbackMark);
    if (depth == 0) kvdbReclaimSaveHandles(database, firstNewHandle);
    throw;
  }
  converting.reset();
  kvdbMarkStubsAsStored(asStored);

  KvDbFilerController::clearFilingMarks(database);
  bool failed = false;
  KvError collected(eOk);
  try {
    try {
      if (fileType == kFileTypeDwg)
        writeDwg(database, stream, version, preview, fileName);
      else
        writeDxf(database, stream, fileType, version, dxfPrecision, preview);
    } catch (const std::bad_alloc&) {
      throw KvError(eOutOfMemory);
    }
  } catch (const KvError& e) {
    failed = true;
    collected = e;
  }
  if (failed) KvDbFilerController::clearFilingMarks(database);
  rollBackSave(database, rollbackMark);
  kvdbMarkStubsAsStored(asStored);
  if (depth == 0) kvdbReclaimSaveHandles(database, firstNewHandle);
  if (failed) throw collected;

  // The target's own maintenance release, on purpose, not the database's: every database read
  // is at the current one (55), which would misname a file saved for an older version.
  kvdbSetLastSavedVersion(database, version, kvdbMaintenanceReleaseOf(version));
  database->setFileName(fileName);
  events.finish();
}
