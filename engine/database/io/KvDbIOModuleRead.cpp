// The read of a drawing: the loader the dispatch picks, its load, and the steps every load
// takes after it.

#include <utility>

#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbFileType.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbHandleReclaim.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbIOModuleSteps.h"
#include "KvDbLoadSteps.h"
#include "KvDbMessageText.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRawHeader.h"
#include "KvDbRecomposeData.h"
#include "KvDbStandardStyles.h"
#include "KvDbUndoSuspended.h"
#include "KvDbXDataApplications.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvStreamBuf.h"

using KvDb::DwgVersion;
using namespace KvDbIOModuleSteps;

namespace {

// Message numbers of the host's message table.
constexpr int32_t kAuditRecoveredMessage = 782;
constexpr int32_t kResolvingRoundTripMessage = 875;  // "Resolving header round trip..."

// The read format the default contents ask about while a file loads.
constexpr int32_t kReadFormatDwg = 0;
constexpr int32_t kReadFormatDxf = 1;

// The version and maintenance release every database has once a DWG file of Release 13 or
// later is read: the objects are then held in the current form.
constexpr DwgVersion kCurrentVersion = KvDb::kDwgAC1032;
constexpr int32_t kCurrentMaintenance = 55;

const char* formatName(KvDbDrawingFormat format) {
  switch (format) {
    case KvDbDrawingFormat::kDwg:
      return "DWG";
    case KvDbDrawingFormat::kBinaryDxf:
      return "binary DXF";
    default:
      return "DXF";
  }
}

// DWG of Release 13 and later: its loaders hold the objects in the current form, while Release
// 12 and older files convert up with the header.
bool isR13OrLaterDwg(const KvDbDrawingSniff& sniff) {
  return sniff.isDwg() && sniff.version > KvDb::kDwgR12;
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
      // The object's own class carries its frame setting into the header when it loads.
      if (dynamic_cast<const KvDbWipeoutVariables*>(vars.get())) return;
    }
  }
  database->assignWIPEOUTFRAME(1);
}

// The normal DWG loaders of Release 13 and later read the round-trip records once the header is
// in and before the objects: the objects then meet the header values the file's version could
// not hold. The recovering loader leaves them to the audit.
bool readsRoundTripAfterHeader(const KvDbDrawingSniff& sniff, bool recovering) {
  return !recovering && isR13OrLaterDwg(sniff);
}

// The steps that complete a drawing once its loader is done, as an error raised in one names it:
// "Invalid input while converting the header".
template <class Step>
void completing(const char16_t* step, Step&& run) {
  kvRunTellingPlace([step] { return KvString(u"while ") + step; }, std::forward<Step>(run));
}

void runLoadStep(const char16_t* step, const KvChar* name, KvDbDatabase* database,
                 int32_t version = 0, int32_t flags = 0) {
  completing(step, [&] { kvdbRunLoadStep(name, database, version, flags); });
}

void readVariableDictionary(KvDbDatabase* database, DwgVersion version) {
  completing(u"reading the variable dictionary", [&] {
    if (version > KvDb::kDwgAC1015)
      kvdbReadR2004VariableDictionary(database);
    else
      kvdbReadVariableDictionary(database);
  });
}

void readRoundTrip(KvDbDatabase* database, DwgVersion version) {
  if (version <= KvDb::kDwgAC1014)
    completing(u"reading the header round trip", [&] { kvdbReadHeaderRoundTripXrecord(database); });
  readVariableDictionary(database, version);
  if (version < KvDb::kDwgAC1021)
    completing(u"reading the R2007 dimension variables", [&] { kvdbReadR2007DimVars(database); });
}

void auditRecovered(KvDbDatabase* database, KvDbAuditInfo* info) {
  if (!info) return;
  completing(u"auditing the recovered drawing", [&] {
    info->printInfo(kvdbDatabaseMessageText(database, kAuditRecoveredMessage));
    database->runAudit(info);
  });
}

// The composition is part of the load whichever loader ran, though the DXF loader has ended its
// loading state with its own work: nothing closed while objects are put together is rebuilt, or
// a dimension would take new *D blocks beside those of its file wherever the dimension-block
// module happens to be loaded already.
void composeAnnotativeObjects(KvDbDatabase* database) {
  struct LoadingScope {
    KvDbDatabase* database;
    bool before;
    ~LoadingScope() { kvdbSetLoading(database, before); }
  } scope{database, database->isLoading()};
  kvdbSetLoading(database, true);
  completing(u"recomposing the annotative objects",
             [&] { kvdbComposeAnnotativeObjects(database); });
}

void collectRecomposeIds(KvDbDatabase* database) {
  completing(u"collecting the annotative objects to recompose",
             [&] { kvdbCollectRecomposeIds(database); });
}

// fileType: the type read, DWG or (for any DXF) ASCII DXF.
void convertHeaderAfterLoad(KvDbDatabase* database, int32_t fileType) {
  completing(u"converting the header", [&] {
    kvdbIOModuleSeam().convertHeader(database, kCurrentVersion, fileType, true);
  });
}

// Dimensions that come without their block or their measurement (producers that write no "*D"
// blocks, no group 42) get both from the dimension-block recompute module, loaded by name while
// the host keeps its recompute setting on. Without the module the drawing stays as read. The
// module is loaded after the objects, not before the load, on purpose: its one service here is
// the step run then, and a partial load reads its dimensions on demand, later, as stored.
void recomputeDimensionBlocks(KvDbDatabase* database) {
  KvDbHostAppServices* host = database->hostServices();
  if (host && !host->fetchRecomputeDimBlocksRequired()) return;
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return;
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"RecomputeDimBlock"), true);
  if (!module) return;
  // The walk asks every entity of every block for its class; a drawing without dimensions has
  // nothing for it to find. The module stays open all the same: it serves the multileaders too.
  if (!kvdbReadMetDimension(database)) return;
  const KvDbUndoSuspended undoOff(database);
  runLoadStep(u"recomputing the dimension blocks", kvdbRecomputeDimBlocksAfterLoadStep, database);
}

}  // namespace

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
  kvdbClearDimensionRead(database);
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
  const KvDbDrawingSniff& sniff = opened.sniff;
  const bool fromDxf = sniff.format == KvDbDrawingFormat::kAsciiDxf ||
                       sniff.format == KvDbDrawingFormat::kBinaryDxf;
  loader->setAuditInfo(recoverInfo);
  loader->setPassword(password);
  // The block reference lists of DWG files from Release 2000 on are read; the others are built
  // from the references as they are converted, or at once when one is asked for.
  loader->setReferenceListsToBuild(fromDxf || sniff.version <= KvDb::kDwgAC1014);

  const bool partial = partialLoad && loader->supportsPartialLoad() && !recovering;
  if (partial) {
    loader->setPartialLoad(true);
    if (const KvSmartPtr<KvRxEventImpl> events = eventObject())
      events->notifyPartialOpenStarting(database);
  } else if (!recovering && loader->supportsMultiThreadedLoad()) {
    // The object pass spreads over the threads the host grants; one thread keeps the plain loop.
    // The database stays in its single-threaded mode: only classes whose records are safe to
    // read concurrently are read on workers, and their objects open nothing else.
    if (KvDbHostAppServices* host = database->hostServices())
      loader->setMultiThreaded(host->threadCount(1), host->threadedLoadMinObjects());
  }

  kvdbSetReadFormat(database, fromDxf ? kReadFormatDxf : kReadFormatDwg);
  loader->attachDatabase(database, nullptr);
  // A DXF file has no object map to read on demand: the whole file is read here, and what
  // completes the load below only resolves what it left.
  if (KvDbDxfLoader* dxf = loader->asDxfLoader()) dxf->loadDrawing();

  // A loader that reads objects on demand shows one meter from the round trip through the
  // object pass, measured against the objects its map holds; the others run their own. The
  // meter goes back to the host once the loader is done, also when it fails.
  struct MeterScope {
    KvDbFilerController* loader;
    ~MeterScope() {
      if (loader) loader->stopProgress();
    }
  } meterScope{nullptr};
  if (loader->supportsPartialLoad()) {
    meterScope.loader = loader.get();
    loader->startProgress(database,
                          kvdbDatabaseMessageText(database, kResolvingRoundTripMessage));
  }

  int32_t maintenance = 0;
  DwgVersion version = loader->version(&maintenance);
  if (loader->supportsPartialLoad() && kvdbFileLacksMsltscale(version, maintenance))
    database->assignMSLTSCALE(false);
  if (readsRoundTripAfterHeader(sniff, recovering)) readRoundTrip(database, version);
  if (!fromDxf) collectRecomposeIds(database);

  if (!partial) {
    // The loader's own errors name the place in the file they met; the step names the rest.
    completing(u"loading the objects", [&] { database->completeLoading(); });
    runLoadStep(u"adding the layout updater", kvdbAddLayoutUpdaterStep, database);
  }
  if (meterScope.loader) {
    meterScope.loader = nullptr;
    loader->stopProgress();
  }
  // The DXF loader knows the version only once the header is read.
  version = loader->version(&maintenance);
  kvdbSetLoadingVersion(database, version);
  kvdbSetLoadingMaintenance(database, maintenance);
  warnOfMissingCodePage(database, version);
  runLoadStep(u"checking the scale list", kvdbCheckScaleListAfterLoadStep, database);

  if (isR13OrLaterDwg(sniff)) {
    {
      const KvDbUndoSuspended undoOff(database);
      // A load on several threads takes no header conversion nor block table pass of its own
      // here, on purpose: its workers finish every object as the single loop does, so both
      // give the same drawing (and the same output), and those steps would make them differ.
      composeAnnotativeObjects(database);
      // Release 13 and 14 files have no plot settings or plot style names: the drawing takes
      // the dictionaries later versions hold, as a DXF read does, so that the audit finds
      // nothing missing in a file that never had them.
      if (version < KvDb::kDwgAC1015)
        completing(u"adding the plot dictionaries", [&] {
          database->plotSettingsDictionaryId(true);
          database->plotStyleNameDictionaryId(true);
        });
    }
    auditRecovered(database, recoverInfo);
    kvdbSetFileVersion(database, kCurrentVersion);
    kvdbSetFileMaintenance(database, kCurrentMaintenance);
    runLoadStep(u"repairing the layouts", kvdbFixLayoutsAfterLoadStep, database);
  } else if (fromDxf) {
    {
      const KvDbUndoSuspended undoOff(database);
      collectRecomposeIds(database);
      if (kvdbFileLacksMsltscale(version, maintenance)) database->assignMSLTSCALE(false);
      if (version > KvDb::kDwgAC1015) readVariableDictionary(database, version);
      convertHeaderAfterLoad(database, kFileTypeAsciiDxf);
      composeAnnotativeObjects(database);
    }
    auditRecovered(database, recoverInfo);
  } else if (sniff.isDwg()) {
    {
      const KvDbUndoSuspended undoOff(database);
      convertHeaderAfterLoad(database, kFileTypeDwg);
    }
    auditRecovered(database, recoverInfo);
  } else {
    raiseForFile(eUnknownFileType, fileName, formatName(sniff.format));
  }

  if (!partial) {
    // The database keeps no list of decomposed data beside the dictionary entry: removing the
    // entry is all there is to clear.
    kvdbClearRecomposeIds(database);
    completing(u"removing the decomposed data", [&] { removeDecomposeData(database); });
    // The objects a save made for an older file are erased by now; their handles are given
    // again, so that a drawing read and saved again keeps the handles of the file it was.
    completing(u"reclaiming the handles", [&] { kvdbReclaimLoadHandles(database); });
  }
  completing(u"recording the load baseline", [&] { kvdbRecordLoadBaseline(database); });
  if (version <= KvDb::kDwgAC1024)
    completing(u"restoring the wipeout frame", [&] { restoreWipeoutFrame(database); });
  // Every drawing holds the standard materials and visual styles, whatever its version.
  completing(u"making the standard styles", [&] { kvdbEnsureStandardStyles(database); });
  // The entities module's checks after a load are the load steps it provides (the scale list
  // above, the vertex caches below); no further style-dictionary check of it is defined, so
  // none runs here.
  if (!partial) recomputeDimensionBlocks(database);
  if (!partial)
    runLoadStep(u"building the polyline vertex caches", kvdbBuildVertexCachesAfterLoadStep,
                database);
  // What the read did to the objects it does again on every read of the file: for a later
  // incremental save into it, the file's records stand for the objects as read.
  if (kvdbKeptPagedFileInfo(database))
    completing(u"marking the objects as stored", [&] { kvdbMarkObjectsAsStored(database); });

  if (const KvSmartPtr<KvRxEventImpl> events = eventObject())
    completing(u"telling that the drawing is read", [&] { events->notifyDatabaseRead(database); });
  kvdbEndMultiThreadMode(database);
  kvdbSetLoading(database, false);
}
