// The header round trip's driver and its after-load half. The database always holds the newest
// format's contents: after a load the round-tripped values go back into the header and every
// table converts its records once; before a save the database is prepared for the target (the
// before-save half) and marked with the target's version, which the writers then see.
#include <memory>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgVersion.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadSteps.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"

namespace {

using KvDb::DwgVersion;

bool keepsRoundTrip(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database->hostServices();
  return !host || host->fetchSAVEROUNDTRIP();
}

// A class already listed keeps its place; a class no module registers is not listed.
void addBuiltinClass(KvDbDatabase* database, uint16_t type) {
  if (KvRxClass* c = kvdbBuiltinClass(type)) database->addDrawingClass(c, false);
}

void addClassesForVersion(KvDbDatabase* database, DwgVersion version) {
  const bool on = keepsRoundTrip(database);
  switch (version) {
    case KvDb::kDwgAC1012:
      addBuiltinClass(database, KvDbBuiltinType::kXrecord);
      if (on)
        for (uint16_t type : {KvDbBuiltinType::kPolyline, KvDbBuiltinType::kHatch,
                              KvDbBuiltinType::kPlaceHolder, KvDbBuiltinType::kLayout})
          addBuiltinClass(database, type);
      break;
    case KvDb::kDwgAC1014:
      for (uint16_t type :
           {KvDbBuiltinType::kXrecord, KvDbBuiltinType::kPolyline, KvDbBuiltinType::kHatch})
        addBuiltinClass(database, type);
      if (on)
        for (uint16_t type : {KvDbBuiltinType::kPlaceHolder, KvDbBuiltinType::kLayout})
          addBuiltinClass(database, type);
      break;
    case KvDb::kDwgAC1015:
      addBuiltinClass(database, KvDbBuiltinType::kPlaceHolder);
      addBuiltinClass(database, KvDbBuiltinType::kLayout);
      break;
    default:
      break;
  }
  const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
  if (!named->idFor(KvString(u"ACAD_VBA")).isNull())
    addBuiltinClass(database, KvDbBuiltinType::kVbaProject);
}

// Ends the conversion meter however the conversion ends, so that the host gets its meter back.
class MeterRun {
 public:
  explicit MeterRun(KvDbDatabase* database) : database_(database) {
    if (!kvdbConversionMeter(database))
      kvdbInstallConversionMeter(database, std::make_unique<KvDbConversionMeter>());
    if (auto* meter = dynamic_cast<KvDbConversionMeter*>(kvdbConversionMeter(database)))
      meter->attach(database);
    kvdbStartConversionMeter(database);
  }
  ~MeterRun() { kvdbStopConversionMeter(database_); }
  MeterRun(const MeterRun&) = delete;
  MeterRun& operator=(const MeterRun&) = delete;

 private:
  KvDbDatabase* database_;
};

void upgradeTable(KvDbObjectId id, int32_t fileType, DwgVersion version) {
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::fromObject(id.openOrThrow(KvDb::openForWriting).get());
  table->upgradeOnce(fileType, version);
}

// The entities of every live block convert once each; an entity a loader converted already is
// left as it is.
void upgradeBlockEntities(KvDbDatabase* database, int32_t fileType, DwgVersion version) {
  const KvSmartPtr<KvDbSymbolTable> blocks = KvSmartPtr<KvDbSymbolTable>::fromObject(
      database->blockTableId().openOrThrow(KvDb::openForReading).get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(it->openRecord(KvDb::openForWriting).get());
    if (!block) continue;
    auto* impl = static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(block.get()));
    impl->entities().composeEntitiesForLoad(block.get(), fileType, version);
  }
}

}  // namespace

int32_t kvdbMaintenanceReleaseOf(int32_t version) {
  switch (version) {
    case KvDb::kDwgAC1014:
      return 9;
    case KvDb::kDwgAC1015:
      return 6;
    case KvDb::kDwgAC1021:
      return 25;
    case KvDb::kDwgAC1024:
      return 6;
    case KvDb::kDwgAC1027:
      return 105;
    case KvDb::kDwgAC1032:
      return 55;
    default:
      return 0;
  }
}

void kvdbConvertHeaderForVersion(KvDbDatabase* database, int32_t version, int32_t fileType,
                                 bool afterLoad) {
  if (!database) kvThrowError(eNoDatabase);
  const DwgVersion formatVersion = database->fileVersion();
  {
    const KvDbConversionScope converting(database);
    MeterRun meter(database);
    if (afterLoad)
      kvdbUpConvertHeader(database, formatVersion, fileType);
    else
      kvdbDownConvertHeader(database, version, fileType);
    if (version > KvDb::kDwgAC1009) addClassesForVersion(database, DwgVersion(version));
    kvdbSetFileVersion(database, DwgVersion(version));
    kvdbSetFileMaintenance(database, kvdbMaintenanceReleaseOf(version));
  }
}

void kvdbUpConvertHeader(KvDbDatabase* database, int32_t fileVersion, int32_t fileType) {
  if (!database) kvThrowError(eNoDatabase);
  const DwgVersion v = DwgVersion(fileVersion);
  KvDbHeaderVariables& header = kvdbRawHeader(database);
  // Direct stores: the file's values are what the older version implies, not edits. They come
  // before the round-trip records, which hold what a later version had and so overrule them.
  if (v < KvDb::kDwgAC1012) {
    header.dim.dimdec = header.vars.LUPREC;
    header.dim.dimtdec = header.vars.LUPREC;
  }
  if (v < KvDb::kDwgAC1015) header.dim.dimtmove = 2;
  if (v <= KvDb::kDwgAC1014) kvdbReadHeaderRoundTripXrecord(database);
  if (v <= KvDb::kDwgAC1015) kvdbReadVariableDictionary(database);
  const bool threaded = database->currentMultiThreadMode() != 0;
  if (!threaded) kvdbRunLoadStep(kvdbFixLayoutsAfterLoadStep, database, 0, 0);
  const KvDbObjectId styleId = header.vars.TEXTSTYLE;
  if (!styleId.isNull()) {
    // A damaged drawing may name an erased object or one of another class: the size stays as the
    // file gave it, and the header audit sets TEXTSTYLE right.
    KvDbObjectPtr opened;
    const KvResult open = styleId.openCore(opened, KvDb::openForReading);
    const KvSmartPtr<KvDbTextStyleTableRecord> style =
        open == eOk ? KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(opened.get()) : nullptr;
    if (style) {
      header.vars.TEXTSIZE = style->fetchPriorSize();
    } else if (KvDbHostAppServices* host = database->hostServices()) {
      host->reportWarningText(KvString(u"Header variable TEXTSTYLE names ") +
                              (opened ? kvdbObjectDescription(opened.get())
                                      : kvdbHandleInParentheses(styleId.handle())) +
                              KvString(u", no text style: TEXTSIZE is kept as the file gave it"));
    }
  }
  if (database->filerController()) return;

  const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  named->upgradeOnce(fileType, v);
  for (const KvDbObjectId id :
       {database->blockTableId(), database->layerTableId(), database->textStyleTableId(),
        database->linetypeTableId(), database->viewTableId(), database->ucsTableId(),
        database->viewportTableId(), database->regAppTableId()})
    upgradeTable(id, fileType, v);
  // A database without the entities module has no dimension style table.
  if (!database->dimStyleTableId().isNull()) upgradeTable(database->dimStyleTableId(), fileType, v);
  // No loader here converts the entities as it reads them, so the walk that a multi-threaded
  // load needs runs after every load.
  upgradeBlockEntities(database, fileType, v);
}
