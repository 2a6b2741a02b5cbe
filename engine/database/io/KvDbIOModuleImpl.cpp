#include "KvDbIOModuleImpl.h"
#include "KvDsRecordIndex.h"
#include "KvDwgXDataApplications.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "KvAuditInfo.h"
#include "KvBagFiler.h"
#include "KvCodePageNames.h"
#include "KvCodePageTable.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadSteps.h"
#include "KvDbMessageText.h"
#include "KvDbPreviewImage.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyForSave.h"
#include "KvDbProxyObject.h"
#include "KvDbProxyWrapperClasses.h"
#include "KvDbRawHeader.h"
#include "KvDbRecomposeData.h"
#include "KvDbStandardStyles.h"
#include "KvDbUndoFiler.h"
#include "KvDwgFileClasses.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvTimeStamp.h"

namespace {

using KvDb::DwgVersion;

// Message numbers of the host's message table.
constexpr int32_t kAuditRecoveredMessage = 782;
constexpr int32_t kMissingCodePageTableMessage = 852;

// The read format the default contents ask about while a file loads.
constexpr int32_t kReadFormatDwg = 0;
constexpr int32_t kReadFormatDxf = 1;

// The version and maintenance release every database has once a DWG file of Release 13 or
// later is read: the objects are then held in the current form.
constexpr DwgVersion kCurrentVersion = KvDb::kDwgAC1032;
constexpr int32_t kCurrentMaintenance = 55;

[[noreturn]] void raiseForFile(KvResult code, const KvString& fileName, const char* text) {
  throw KvError_FileException(code, fileName, KvString(text));
}

KvRxClass* registeredClass(const char* name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  const KvRxObjectPtr entry = classes->lookup(KvString(name));
  return dynamic_cast<KvRxClass*>(entry.get());
}

// A new controller of the registered class; eNotImplementedYet naming the format when no module
// registers one yet.
template <class Controller>
KvSmartPtr<Controller> createRegistered(const char* className, const KvString& fileName,
                                        const char* missingText) {
  KvRxClass* c = registeredClass(className);
  if (!c) raiseForFile(eNotImplementedYet, fileName, missingText);
  const KvRxObjectPtr object = c->newInstance();
  auto* typed = dynamic_cast<Controller*>(object.get());
  if (!typed) kvrxThrowNotThatKindOfClass(c, KvDbFilerController::staticClass());
  return KvSmartPtr<Controller>(typed);
}

const char* formatName(KvDbDrawingFormat format) {
  switch (format) {
    case KvDbDrawingFormat::kDwgR12:
    case KvDbDrawingFormat::kDwgR13To2000:
    case KvDbDrawingFormat::kDwgR2004:
    case KvDbDrawingFormat::kDwgR2007:
    case KvDbDrawingFormat::kDwgR2010:
      return "DWG";
    case KvDbDrawingFormat::kBinaryDxf:
      return "binary DXF";
    default:
      return "DXF";
  }
}

// A code page the system cannot convert makes the texts of older files unreadable; it is a
// warning, not an error, since everything else of the drawing is still good.
void warnOfMissingCodePage(KvDbDatabase* database, DwgVersion version) {
  if (version >= KvDb::kDwgAC1021) return;
  const KvCodePage codePage = KvCodePage(database->fetchDWGCODEPAGE());
  if (kvrxIsCodePageAvailable(codePage)) return;
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return;
  const KvString name = kvCodePageName(codePage);
  services->reportWarning(
      kMissingCodePageTableMessage,
      kvdbDatabaseMessageText(database, kMissingCodePageTableMessage, name.c_str()));
}

// The records a save hands to the data-storage section of 2013-and-later files belong to that
// save: the drawing leaves it with the records it came with (thumbnails and the like read from
// its file), so that a later save neither loses those nor meets stale data of this one.
class DataStorageScope {
 public:
  explicit DataStorageScope(KvDbDatabase* database) : index_(kvdsRecordIndexOf(database)) {
    for (int32_t schema : kSchemas)
      before_[schema] = index_.records(schema);
  }
  ~DataStorageScope() {
    index_.clear();
    for (int32_t schema : kSchemas)
      for (auto& [handle, bytes] : before_[schema])
        index_.add(schema, KvDbHandle(handle), std::move(bytes));
  }
  DataStorageScope(const DataStorageScope&) = delete;
  DataStorageScope& operator=(const DataStorageScope&) = delete;

 private:
  static constexpr int32_t kSchemas[2] = {KvDsRecordIndex::kThumbnailSchema,
                                          KvDsRecordIndex::kSolidSchema};
  KvDsRecordIndex& index_;
  std::multimap<uint64_t, std::vector<uint8_t>> before_[2];
};

KvSmartPtr<KvRxEventImpl> eventObject() {
  const KvSmartPtr<KvRxEvent> events = kvrxEventService();
  return KvSmartPtr<KvRxEventImpl>(dynamic_cast<KvRxEventImpl*>(events.get()));
}

void removeDecomposeData(KvDbDatabase* database) {
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (namedId.isNull()) return;
  const KvSmartPtr<KvDbDictionary> named =
      KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForReading).get());
  const KvString key(u"AcDsDecomposeData");
  if (!named || !named->hasKey(key)) return;
  named->upgradeToWrite();
  named->removeKey(key);
}

// WIPEOUTFRAME of files up to AC1024 lives in the wipeout variables object; without one the
// frame is shown.
void restoreWipeoutFrame(KvDbDatabase* database) {
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (!namedId.isNull()) {
    const KvSmartPtr<KvDbDictionary> named =
        KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForReading).get());
    if (named && named->hasKey(KvString(u"ACAD_WIPEOUT_VARS"))) {
      const KvDbObjectPtr vars = named->openFor(KvString(u"ACAD_WIPEOUT_VARS"));
      const KvRxClass* c = vars ? vars->dynamicClass() : nullptr;
      // The object's own class carries its frame setting into the header when it loads.
      if (c && c->className() == KvString(u"AcDbWipeoutVariables")) return;
    }
  }
  database->assignWIPEOUTFRAME(1);
}

// The normal DWG loaders of Release 13 and later read the round-trip records once the header is
// in and before the objects: the objects then meet the header values the file's version could
// not hold. The recovering loader leaves them to the audit.
bool readsRoundTripAfterHeader(KvDbDrawingFormat format, bool recovering) {
  if (recovering) return false;
  switch (format) {
    case KvDbDrawingFormat::kDwgR13To2000:
    case KvDbDrawingFormat::kDwgR2004:
    case KvDbDrawingFormat::kDwgR2007:
    case KvDbDrawingFormat::kDwgR2010:
      return true;
    default:
      return false;
  }
}

void readRoundTrip(KvDbDatabase* database, DwgVersion version) {
  if (version <= KvDb::kDwgAC1014) kvdbReadHeaderRoundTripXrecord(database);
  if (version > KvDb::kDwgAC1015)
    kvdbReadVariableDictionary(database);
  else
    kvdbReadVariableDictionaryPre2004(database, kReadFormatDwg);
  if (version < KvDb::kDwgAC1021) kvdbReadR2007DimVars(database);
}

void auditRecovered(KvDbDatabase* database, KvDbAuditInfo* info) {
  if (!info) return;
  info->printInfo(kvdbDatabaseMessageText(database, kAuditRecoveredMessage));
  database->runAudit(info);
}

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
  const char* className = kvdbDwgWriterClassName(version);
  if (!className) {
    char text[64];
    std::snprintf(text, sizeof text, "No DWG format has the version number %d.", int(version));
    raiseForFile(eInvalidFileVersion, fileName, text);
  }
  if (version > KvDb::kDwgAC1015) {
    // The writer counts the objects of each listed class afresh.
    for (KvRxClass* c : database->drawingClasses())
      if (const KvProxyClassPtr proxy = KvProxyClass::query(c)) proxy->setInstanceCount(0);
  }
  char missing[64];
  std::snprintf(missing, sizeof missing, "DWG %s writing is not supported yet",
                kvdbDwgVersionText(version));
  const KvSmartPtr<KvDwgDrawingWriter> writer =
      createRegistered<KvDwgDrawingWriter>(className, fileName, missing);
  int32_t maintenance = 0;
  database->fileVersion(&maintenance);
  writer->setVersion(version, maintenance);
  writer->setStreamAndPreview(stream, preview);
  writer->writeFile(database);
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

}  // namespace

// -----------------------------------------------------------------------------------------------
// Dispatch tables

const char* kvdbDwgWriterClassName(DwgVersion version) {
  switch (version) {
    case KvDb::kDwgAC1009:
      return "KvDwgR12FileWriter";
    case KvDb::kDwgAC1012:
    case KvDb::kDwgAC1014:
    case KvDb::kDwgAC1015:
      return "KvDwgFileWriter";
    case KvDb::kDwgAC1018:
      return "KvDwgR18FileWriter";
    case KvDb::kDwgAC1021:
      return "KvDwgR21FileWriter";
    case KvDb::kDwgAC1024:
      return "KvDwgR24FileWriter";
    case KvDb::kDwgAC1027:
    case KvDb::kDwgAC1032:
      return "KvDwgR27FileWriter";
    default:
      return nullptr;
  }
}

const char* kvdbDwgVersionText(DwgVersion version) {
  return kvdbDwgWriterClassName(version) ? kvdbDwgVersionString(version) : nullptr;
}

bool kvdbSaveWantsThumbnail(bool asked, int32_t fileType, DwgVersion version) {
  if (!asked) return false;
  if (fileType == kFileTypeDwg) return version > KvDb::kDwgAC1009;
  return version > KvDb::kDwgAC1014;
}

KvSmartPtr<KvDbDxfFiler> kvdbCreateDxfFilerForSave(int32_t fileType, int32_t precision) {
  if (fileType == kFileTypeAsciiDxf) {
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setPrecision(precision);
    return KvSmartPtr<KvDbDxfFiler>(filer.get());
  }
  if (fileType == kFileTypeBinaryDxf)
    return KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get());
  kvThrowError(eInvalidInput);
}

bool kvdbFileLacksMsltscale(DwgVersion version, int32_t maintenance) {
  return version < KvDb::kDwgAC1021 || (version == KvDb::kDwgAC1021 && maintenance < 15);
}

// -----------------------------------------------------------------------------------------------
// Opening

KvDbOpenedLoader kvdbOpenDrawingLoader(KvStreamBuf* stream, bool recover) {
  if (!stream) kvThrowError(eInvalidInput);
  const KvString fileName = stream->sourceName();
  uint8_t head[kvdbDrawingSniffLength] = {};
  stream->moveTo(0, KvStreamBuf::kBegin);
  const uint64_t size = stream->size();
  const uint32_t count = uint32_t(std::min<uint64_t>(size, kvdbDrawingSniffLength));
  if (count) stream->readBytes(head, count);
  stream->moveTo(0, KvStreamBuf::kBegin);

  KvDbOpenedLoader result;
  result.sniff = kvdbSniffDrawing(head, count, recover);
  const KvDbDrawingSniff& sniff = result.sniff;
  switch (sniff.format) {
    case KvDbDrawingFormat::kUnknownDwgVersion: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown DWG version \"%s\".", sniff.versionText);
      raiseForFile(eInvalidFileVersion, fileName, text);
    }
    case KvDbDrawingFormat::kNotADrawing:
      raiseForFile(eUnknownFileType, fileName,
                   count ? "The file is neither a DWG nor a DXF file." : "The file is empty.");
    case KvDbDrawingFormat::kBinaryDxf:
    case KvDbDrawingFormat::kAsciiDxf: {
      const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
      KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
      if (sniff.format == KvDbDrawingFormat::kBinaryDxf)
        filer = KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbBinaryDxfFilerImpl::createInstance().get());
      else
        filer = KvSmartPtr<KvDbCommonDxfFilerImpl>(KvDbAsciiDxfFilerImpl::createInstance().get());
      loader->setStream(stream);
      loader->setFiler(filer.get());
      if (auto* binary = dynamic_cast<KvDbBinaryDxfFilerImpl*>(filer.get()))
        binary->startReading();  // past the sentinel, with the width of its group codes
      result.loader = KvSmartPtr<KvDbFilerController>(loader.get());
      return result;
    }
    default:
      break;
  }
  char missing[64];
  std::snprintf(missing, sizeof missing, "DWG %s reading is not supported yet", sniff.versionText);
  result.loader = createRegistered<KvDbFilerController>(sniff.loaderClass, fileName, missing);
  int32_t maintenance = 0;
  result.loader->version(&maintenance);
  result.loader->setVersion(sniff.version, maintenance);
  result.loader->setStream(stream);
  return result;
}

// -----------------------------------------------------------------------------------------------
// Reading

void kvdbReadDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                     KvAuditInfo* auditInfo, const KvString& password) {
  if (!database || !stream) kvThrowError(eInvalidInput);
  KvDbAuditInfo* recoverInfo = nullptr;
  if (auditInfo) {
    recoverInfo = dynamic_cast<KvDbAuditInfo*>(auditInfo);
    if (!recoverInfo) kvThrowError(eInvalidInput);
  }
  const bool recovering = recoverInfo != nullptr;
  // Extended data keeps layers by handle: without the registry that turns names into handles,
  // a DXF file's layer items (1003) would read back empty.
  kvdbEnsureXDataApplications(database);
  struct RecoveryScope {
    KvDbDatabase* database;
    ~RecoveryScope() { kvdbSetRecoverAuditInfo(database, nullptr); }
  } recoveryScope{database};
  kvdbSetRecoverAuditInfo(database, recoverInfo);

  kvdbSetLoading(database, true);
  const KvString fileName = stream->sourceName();
  database->setFileName(fileName);
  kvdbSetLoadedFileName(database, fileName);
  if (database->blockTableId().isNull()) {
    // An empty database takes the file's units and code page; until the header says otherwise
    // they are none and the system's.
    database->assignINSUNITS(0);
    kvdbRawHeader(database).vars.DWGCODEPAGE = int32_t(kvrxSystemCodePage());
  }

  KvDbOpenedLoader opened = kvdbOpenDrawingLoader(stream, recovering);
  const KvSmartPtr<KvDbFilerController> loader = opened.loader;
  const KvDbDrawingFormat format = opened.sniff.format;
  const bool fromDxf =
      format == KvDbDrawingFormat::kAsciiDxf || format == KvDbDrawingFormat::kBinaryDxf;
  loader->setAuditInfo(recoverInfo);
  loader->setPassword(password);

  const bool partial = partialLoad && loader->supportsPartialLoad() && !recovering;
  if (partial) {
    loader->setPartialLoad(true);
    if (const KvSmartPtr<KvRxEventImpl> events = eventObject())
      events->notifyPartialOpenStarting(database);
  }

  kvdbSetReadFormat(database, fromDxf ? kReadFormatDxf : kReadFormatDwg);
  loader->attachDatabase(database, nullptr);
  // A DXF file has no object map to read on demand: the whole file is read here, and what
  // completes the load below only resolves what it left.
  if (KvDbDxfLoader* dxf = loader->asDxfLoader()) dxf->loadDrawing();

  int32_t maintenance = 0;
  DwgVersion version = loader->version(&maintenance);
  if (loader->supportsPartialLoad() && kvdbFileLacksMsltscale(version, maintenance))
    database->assignMSLTSCALE(false);
  if (readsRoundTripAfterHeader(format, recovering)) readRoundTrip(database, version);
  if (!fromDxf) kvdbCollectRecomposeIds(database);

  if (!partial) {
    database->completeLoading();
    kvdbRunLoadStep(kvdbAddLayoutUpdaterStep, database, 0, 0);
  }

  // The DXF loader knows the version only once the header is read.
  version = loader->version(&maintenance);
  kvdbSetLoadingVersion(database, version);
  kvdbSetLoadingMaintenance(database, maintenance);
  warnOfMissingCodePage(database, version);
  kvdbRunLoadStep(kvdbCheckScaleListAfterLoadStep, database, 0, 0);

  switch (format) {
    case KvDbDrawingFormat::kDwgR13To2000:
    case KvDbDrawingFormat::kDwgR2004:
    case KvDbDrawingFormat::kDwgR2007:
    case KvDbDrawingFormat::kDwgR2010:
      auditRecovered(database, recoverInfo);
      kvdbSetFileVersion(database, kCurrentVersion);
      kvdbSetFileMaintenance(database, kCurrentMaintenance);
      kvdbRunLoadStep(kvdbFixLayoutsAfterLoadStep, database, 0, 0);
      break;
    case KvDbDrawingFormat::kAsciiDxf:
    case KvDbDrawingFormat::kBinaryDxf:
      database->suspendUndoRecording(true);
      try {
        kvdbCollectRecomposeIds(database);
        if (kvdbFileLacksMsltscale(version, maintenance)) database->assignMSLTSCALE(false);
        if (version > KvDb::kDwgAC1015) kvdbReadVariableDictionary(database);
        kvdbRunLoadStep(kvdbConvertHeaderForVersionStep, database, kCurrentVersion,
                        kvdbConvertFlagFromDxf | kvdbConvertFlagAfterLoad);
      } catch (...) {
        database->suspendUndoRecording(false);
        throw;
      }
      database->suspendUndoRecording(false);
      auditRecovered(database, recoverInfo);
      break;
    case KvDbDrawingFormat::kDwgR12:
      database->suspendUndoRecording(true);
      try {
        kvdbRunLoadStep(kvdbConvertHeaderForVersionStep, database, kCurrentVersion,
                        kvdbConvertFlagAfterLoad);
      } catch (...) {
        database->suspendUndoRecording(false);
        throw;
      }
      database->suspendUndoRecording(false);
      auditRecovered(database, recoverInfo);
      break;
    default:
      raiseForFile(eUnknownFileType, fileName, formatName(format));
  }

  if (!partial) {
    kvdbClearRecomposeIds(database);
    removeDecomposeData(database);
  }
  if (version <= KvDb::kDwgAC1024) restoreWipeoutFrame(database);
  // Every drawing holds the standard materials and visual styles, whatever its version.
  kvdbEnsureStandardStyles(database);

  if (const KvSmartPtr<KvRxEventImpl> events = eventObject()) events->notifyDatabaseRead(database);
  kvdbEndMultiThreadMode(database);
  kvdbSetLoading(database, false);
}

// -----------------------------------------------------------------------------------------------
// Writing

namespace {

// Puts back what a save's conversion changes outside the undo records: the version and
// maintenance release the database is marked with, and the classes listed for the target.
class SaveStateScope {
 public:
  explicit SaveStateScope(KvDbDatabase* database)
      : database_(database),
        version_(database->fileVersion(&maintenance_)),
        classCount_(kvdbDrawingClassCount(database)) {}
  ~SaveStateScope() {
    kvdbSetFileVersion(database_, version_);
    kvdbSetFileMaintenance(database_, maintenance_);
    kvdbTruncateDrawingClasses(database_, classCount_);
  }
  SaveStateScope(const SaveStateScope&) = delete;
  SaveStateScope& operator=(const SaveStateScope&) = delete;

 private:
  KvDbDatabase* database_;
  int32_t maintenance_ = 0;
  DwgVersion version_;
  int32_t classCount_;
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
      database->suspendUndoRecording(false);
    }
  } restore{database, filer, host, meter};
  database->suspendUndoRecording(true);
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

  SaveEventScope events(database, fileName);
  // This engine renders no preview: a save that asks for one writes the images the drawing was
  // read with, in the forms it has them.
  KvDbPreviewImage* const preview =
      kvdbSaveWantsThumbnail(saveThumbnail, fileType, version) &&
              kvdbPreviewImage(database).hasImage()
          ? &kvdbPreviewImage(database)
          : nullptr;

  warnOfMissingCodePage(database, version);
  database->completeLoading();
  kvdbRawHeader(database).vars.TDUUPDATE = KvTimeStamp(KvTimeStamp::kUniversalNow);

  // The conversion marks the database with the target's version for the writers and lists the
  // target's classes; the database leaves the save with the version and classes it came with.
  const SaveStateScope saveState(database);
  // The conversion already hands the modeller entities' data to the index.
  const DataStorageScope dataStorage(database);
  // The down-conversion runs inside a transaction of its own, ended before the write so that
  // the writers meet every converted object closed; the undo records it left are replayed after
  // the write, success or not, so the database leaves the save as it came.
  const int32_t depth = database->transactionDepth();
  // Outside any transaction an undo step of its own marks where the rollback stops; inside one,
  // the conversion's step is the mark (the enclosing transaction's steps are not touched).
  const int32_t rollbackMark = depth == 0 ? 0 : depth + 1;
  database->startUndoStep();
  // The objects the conversion changed close when its transaction ends: their close hooks must
  // still see the conversion, so that a closing viewport makes no sun for the file.
  std::optional<KvDbConversionScope> converting(std::in_place, database);
  database->startTransaction();
  try {
    try {
      kvdbRunLoadStep(kvdbConvertHeaderForVersionStep, database, version, fileType);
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
    throw;
  }
  converting.reset();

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
  if (failed) throw collected;

  kvdbSetLastSavedVersion(database, version, kvdbMaintenanceReleaseOf(version));
  database->setFileName(fileName);
  events.finish();
}

// -----------------------------------------------------------------------------------------------
// The module

void KvDbIOModuleImpl::onLoad() {
  if (loaded_) kvThrowError(eExtendedError);
  kvdbProvideHeaderConversionStep();
  try {
    kvdbRegisterDwgFileClasses();
  } catch (...) {
    kvdbWithdrawHeaderConversionStep();
    throw;
  }
  try {
    kvdbRegisterDxfFilerClasses();
    try {
      KvDbProxyObject::registerClass();
      try {
        KvDbProxyEntity::registerClass();
        try {
          kvdbRegisterProxyWrapperClasses();
        } catch (...) {
          KvDbProxyEntity::unregisterClass();
          throw;
        }
      } catch (...) {
        KvDbProxyObject::unregisterClass();
        throw;
      }
    } catch (...) {
      kvdbUnregisterDxfFilerClasses();
      throw;
    }
  } catch (...) {
    kvdbUnregisterDwgFileClasses();
    kvdbWithdrawHeaderConversionStep();
    throw;
  }
  loaded_ = true;
}

void KvDbIOModuleImpl::onUnload() {
  if (!loaded_) kvThrowError(eNotInitializedYet);
  loaded_ = false;
  kvdbUnregisterProxyWrapperClasses();
  KvDbProxyEntity::unregisterClass();
  KvDbProxyObject::unregisterClass();
  kvdbUnregisterDxfFilerClasses();
  kvdbUnregisterDwgFileClasses();
  kvdbWithdrawHeaderConversionStep();
}

void KvDbIOModuleImpl::readDrawing(KvDbDatabase* database, KvStreamBuf* stream, bool partialLoad,
                                   KvAuditInfo* auditInfo, const KvString& password, bool) {
  kvdbReadDrawing(database, stream, partialLoad, auditInfo, password);
}

void KvDbIOModuleImpl::writeDrawing(KvDbDatabase* database, KvStreamBuf* stream, int32_t fileType,
                                    DwgVersion version, bool saveThumbnail, int32_t dxfPrecision) {
  kvdbWriteDrawing(database, stream, fileType, version, saveThumbnail, dxfPrecision);
}

KvSmartPtr<KvDbFilerController> KvDbIOModuleImpl::openDrawingLoader(KvStreamBuf* stream,
                                                                    bool recover) {
  return kvdbOpenDrawingLoader(stream, recover).loader;
}

KvSmartPtr<KvDbObject> KvDbIOModuleImpl::makeProxyObjectForSave(KvDbObject* object,
                                                                DwgVersion version,
                                                                int32_t maintenance) {
  return kvdbMakeProxyObjectForSave(object, version, maintenance);
}

KvSmartPtr<KvDbObject> KvDbIOModuleImpl::makeProxyEntityForSave(KvDbEntity* entity,
                                                                DwgVersion version,
                                                                int32_t maintenance) {
  return kvdbMakeProxyEntityForSave(entity, version, maintenance);
}

KvSmartPtr<KvResBuf> KvDbIOModuleImpl::copyObjectThroughBagFiler(const KvDbObject* object,
                                                                  const KvString& applications) {
  return kvdbObjectToResBufChain(object, applications);
}

KvRxModule* kvdbIOModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbIOModuleImpl>::entry(name);
}
