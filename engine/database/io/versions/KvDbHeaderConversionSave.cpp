// The before-save half of the header round trip: what the target version cannot hold leaves the
// database or, with SAVEROUNDTRIP on, moves into round-trip records; then the tables and the
// named objects dictionary convert their members for the target.
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgVersion.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbLoadSteps.h"
#include "KvDbObjectContext.h"
#include "KvDbOlderVersionReport.h"
#include "KvDbRawHeader.h"
#include "KvDbRecomposeData.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDsDecomposedForm.h"
#include "KvError.h"

namespace {

using KvDb::DwgVersion;

const KvChar kVariableDictionaryKey[] = u"AcDbVariableDictionary";

bool keepsRoundTrip(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database->hostServices();
  // The host setting defaults to on; a database without host keeps the default.
  return !host || host->fetchSAVEROUNDTRIP();
}

KvSmartPtr<KvDbSymbolTable> openTable(KvDbObjectId id, KvDb::OpenMode mode) {
  return KvSmartPtr<KvDbSymbolTable>::fromObject(id.openOrThrow(mode).get());
}

KvSmartPtr<KvDbDictionary> openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
}

// The R14-and-older tables, in the order their dependent names are looked at.
std::vector<KvDbObjectId> namedTables(const KvDbDatabase* database) {
  return {database->blockTableId(),    database->layerTableId(),  database->textStyleTableId(),
          database->linetypeTableId(), database->viewTableId(),   database->ucsTableId(),
          database->viewportTableId(), database->regAppTableId(), database->dimStyleTableId()};
}

// Marks the external-reference blocks whose dependent records have names too long for R14 and
// older files, so that the records' save steps shorten them; the marked ids are returned for the
// marks to be taken off again once those steps ran.
// The mark goes on the block, not on each long record, on purpose: the block's name is the
// prefix every dependent name shares, so all of them must shorten it alike.
// Names are measured as stored: the older character set keeps one character for each (one it
// lacks becomes '_'), so the count is that of the converted name.
std::vector<KvDbObjectId> markLongXrefNames(const KvDbDatabase* database) {
  std::vector<KvDbObjectId> marked;
  for (const KvDbObjectId id : namedTables(database)) {
    // A database without the entities module has no dimension style table.
    if (id.isNull()) continue;
    kvdbCollectLongXrefNames(openTable(id, KvDb::openForReading).get(), marked);
  }
  return marked;
}

void clearLongXrefMarks(const std::vector<KvDbObjectId>& marked) {
  for (const KvDbObjectId id : marked)
    if (KvDbStub* stub = id.stub()) stub->clearFlags(KvDbRecordMarks::kLongXrefNames);
}

// Runs the save step of every symbol table; the tables convert their records.
void downgradeTables(KvDbDatabase* database, int32_t fileType, DwgVersion target) {
  struct Table {
    KvDbObjectId id;
    bool required;
  };
  const Table tables[] = {
      {database->blockTableId(), true},     {database->layerTableId(), true},
      {database->textStyleTableId(), true}, {database->linetypeTableId(), true},
      {database->viewTableId(), true},      {database->ucsTableId(), true},
      {database->viewportTableId(), true},  {database->dimStyleTableId(), false},
      {database->regAppTableId(), true},    {kvdbRawHeader(database).ids.vxTable, false},
  };
  for (const Table& t : tables) {
    KvSmartPtr<KvDbSymbolTable> table;
    if (t.required) {
      table = openTable(t.id, KvDb::openForWriting);
    } else {
      KvDbObjectPtr object;
      if (t.id.isNull() || t.id.openCore(object, KvDb::openForWriting) != eOk) continue;
      table = KvSmartPtr<KvDbSymbolTable>::fromObject(object.get());
    }
    KvDbObjectImpl::of(table.get())->downgradeForSave(table.get(), fileType, target);
    table->downgradeToRead();
  }
}

// The entities of every block convert for the target, those of the two spaces too when their
// records were erased for a Release 12 file (the writers still write their entities).
void downgradeBlockEntities(KvDbDatabase* database, int32_t fileType, DwgVersion target) {
  const KvDbObjectId modelSpace = database->modelSpaceBlockId();
  const KvDbObjectId paperSpace = database->paperSpaceBlockId();
  const KvSmartPtr<KvDbSymbolTable> blocks =
      openTable(database->blockTableId(), KvDb::openForReading);
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(true, false); !it->done();
       it->step(true, false)) {
    const KvDbObjectId id = it->recordId();
    const bool space = id == modelSpace || id == paperSpace;
    if (id.isNull() || (id.objectErased() && !space)) continue;
    // A record that does not open has no entities to give the writers either.
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, true) != eOk || !object) continue;
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(object.get());
    auto* impl = static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(block.get()));
    impl->entities().decomposeEntitiesForSave(block.get(), fileType, target);
  }
}

// The three variable-dictionary entries that the full writers treat apart, then the named
// objects dictionary's own save step.
void downgradeNamedObjects(KvDbDatabase* database, int32_t fileType, DwgVersion target,
                           bool roundTrip) {
  const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database, KvDb::openForWriting);
  {
    // Recorded like every other change of the save, so that its undo takes the entries back.
    KvSmartPtr<KvDbDictionary> variables = KvDbDictionary::cast(
        named->openFor(KvString(kVariableDictionaryKey), KvDb::openForWriting).get());
    if (database->contextManager() && (target >= KvDb::kDwgAC1018 || roundTrip)) {
      // The database's own scale on purpose, not that of the current viewport: read back, the
      // entry becomes the database's own, which a paper-space viewport's scale would replace.
      const KvSmartPtr<KvDbObjectContext> scale = database->storedAnnotationScale();
      kvdbPutDictionaryVarText(database, variables, KvString(u"CANNOSCALE"),
                               scale ? scale->fetchName() : KvString(), KvString());
    }
    if (target < KvDb::kDwgAC1021 && roundTrip)
      kvdbPutDictionaryVarBool(database, variables, KvString(u"MSLTSCALE"),
                               database->fetchMSLTSCALE(), false);
    if (target >= KvDb::kDwgAC1018Early && target <= KvDb::DwgVersion(28) &&
        database->fetchXCLIPFRAME() == 2 && roundTrip)
      kvdbPutDictionaryVarInt(database, variables, KvString(u"XCLIPFRAME"), 2, 0);
  }
  KvDbObjectImpl::of(named.get())->downgradeForSave(named.get(), fileType, target);
}

// From the tables' conversion to the end of the objects': the tables hold the names of an R14
// or older file, which the records the objects' conversion makes must find and get too.
// The header conversion under way: a block record converted meanwhile leaves its entities to
// the pass over every block's entities.
class ConvertingForSave {
 public:
  explicit ConvertingForSave(KvDbDatabase* database)
      : db_(KvDbDatabaseImpl::of(database)), was_(db_->convertingForSave_) {
    db_->convertingForSave_ = true;
  }
  ~ConvertingForSave() { db_->convertingForSave_ = was_; }
  ConvertingForSave(const ConvertingForSave&) = delete;
  ConvertingForSave& operator=(const ConvertingForSave&) = delete;

 private:
  KvDbDatabaseImpl* db_;
  bool was_;
};

class TablesConverted {
 public:
  TablesConverted(KvDbDatabase* database, int32_t fileType, DwgVersion target)
      : db_(target <= KvDb::kDwgAC1014 ? KvDbDatabaseImpl::of(database) : nullptr) {
    if (!db_) return;
    db_->tablesConvertedFor_ = target;
    db_->tablesConvertedFileType_ = fileType;
  }
  ~TablesConverted() {
    if (db_) db_->tablesConvertedFor_ = DwgVersion(0);
  }
  TablesConverted(const TablesConverted&) = delete;
  TablesConverted& operator=(const TablesConverted&) = delete;

 private:
  KvDbDatabaseImpl* db_;
};

void eraseEntry(KvDbDatabase* database, const KvChar* key) {
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (namedId.isNull()) return;
  const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database, KvDb::openForReading);
  if (named) kvdbEraseObjectById(named->idFor(KvString(key)));
}

}  // namespace

void kvdbEraseObjectById(KvDbObjectId id) {
  if (id.isNull()) return;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForWriting) != eOk || !object) return;
  object->setErased(true);
}

void kvdbDownConvertHeader(KvDbDatabase* database, int32_t targetVersion, int32_t fileType) {
  if (!database) kvThrowError(eNoDatabase);
  const DwgVersion t = DwgVersion(targetVersion);
  const bool on = keepsRoundTrip(database);
  // The save's file type is not kept in the database: every save step below is handed it.
  kvdbClearRecomposeIds(database);
  kvdbClearLeftOutForSave(database);

  if (t <= KvDb::kDwgAC1018 && !on) kvdbEraseObjectById(database->visualStyleDictionaryId(false));
  if (t <= KvDb::kDwgAC1015 && !on) {
    kvdbEraseObjectById(database->colorDictionaryId(false));
    kvdbEraseObjectById(database->materialDictionaryId(false));
    kvdbEraseObjectById(database->tableStyleDictionaryId(false));
    kvdbEraseObjectById(database->mleaderStyleDictionaryId(false));
  }
  if (t > KvDb::kDwgAC1009 && t <= KvDb::kDwgAC1014) {
    if (!on) {
      kvdbEraseObjectById(database->layoutDictionaryId(false));
      kvdbEraseObjectById(database->plotSettingsDictionaryId(false));
      eraseEntry(database, KvDbWellKnownDictionaries::kPlotStyleName.key);
    } else if (fileType != kFileTypeDwg) {
      // Taking the layouts out erases the other paper-space blocks with their entities.
      kvdbReportOtherPaperSpaces(database, t, fileType);
      // Layouts belong to the objects module; without it the drawing holds none to take out.
      kvdbRunLoadStep(kvdbDetachLayoutsForSaveStep, database, t, fileType);
    }
    if (fileType != kFileTypeDwg)
      eraseEntry(database, KvDbWellKnownDictionaries::kPlotStyleName.key);
    if (on &&
        (fileType == kFileTypeDwg || (fileType == kFileTypeAsciiDxf && t > KvDb::kDwgAC1012)))
      kvdbWriteHeaderRoundTripXrecord(database);
    if (fileType != kFileTypeDwg) kvdbEraseObjectById(database->tableStyleDictionaryId(false));
  }
  std::vector<KvDbObjectId> marked;
  KvDbRecordNameReport names;
  if (t <= KvDb::kDwgAC1014) {
    marked = markLongXrefNames(database);
    names.takeNames(database);
  }
  // Before the tables convert: the Release 12 DXF conversion erases the paper-space blocks.
  if (t <= KvDb::kDwgAC1009) kvdbReportOtherPaperSpaces(database, t, fileType);
  kvdbReportObjectsLeftOut(database, t, fileType);
  const ConvertingForSave converting(database);
  try {
    if (t < KvDb::kDwgAC1018) {
      if (on)
        kvdbWriteVariableDictionary(database);
      else
        kvdbRemoveVariableDictionaryEntries(database);
    }
    if (t >= KvDb::kDwgAC1010 && t <= KvDb::kDwgAC1015) kvdbWriteDwgPropsXrecord(database);
    // Layouts and viewports belong to the objects module; without it there are none to list.
    if (fileType == kFileTypeDwg && t <= KvDb::kDwgAC1015)
      kvdbRunLoadStep(kvdbRebuildVXTableStep, database, t, fileType);
    downgradeTables(database, fileType, t);
    TablesConverted converted(database, fileType, t);
    downgradeBlockEntities(database, fileType, t);
    if (t > KvDb::kDwgAC1009) downgradeNamedObjects(database, fileType, t, on);
  } catch (...) {
    clearLongXrefMarks(marked);
    kvdbClearLeftOutForSave(database);
    throw;
  }
  kvdbReportLeftOutForSave(database, t, fileType);
  if (t <= KvDb::kDwgAC1014) names.reportRenames(database, t, fileType);
  clearLongXrefMarks(marked);
  if (!database->namedObjectsDictionaryId().isNull()) kvdbStoreRecomposeData(database);
  if (t >= KvDb::kDwgAC1010 && t <= KvDb::kDwgAC1024) {
    kvdbDecomposeDataStorage(database);
    // These versions keep WIPEOUTFRAME in the wipeout variables object: a hidden frame makes
    // one, an existing one takes the value. Without the wipeout module's class the setting
    // stays in the header only, since making the object would fail the save.
    if (kvdbHasRegisteredClass(u"AcDbWipeoutVariables") &&
        !database->namedObjectsDictionaryId().isNull()) {
      const int16_t frame = database->fetchWIPEOUTFRAME();
      const KvSmartPtr<KvDbWipeoutVariables> variables = kvdbOpenWipeoutVariables(
          database, frame == 0 ? KvDb::openForWriting : KvDb::openForReading);
      if (variables) {
        variables->upgradeToWrite();
        // Deliberately without the header update: the flag holds only on or off, and storing
        // it back would turn a WIPEOUTFRAME of 2, already in the variable dictionary, into 1.
        variables->setDisplayFrame(frame != 0, false);
      }
    }
  }
}
