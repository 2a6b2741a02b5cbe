// The standard contents of a new drawing, created in the order that gives them the handles the
// file formats expect (block table 1, layer table 2, text style table 3, linetype table 5, ...).

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDefaultLayouts.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDimVarHolder.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFilerController.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadSteps.h"
#include "KvDbRegAppTable.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbStandardStyles.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbVXTable.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXDataApplications.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvXDataStore.h"

namespace {

namespace dict = KvDbWellKnownDictionaries;

KvDbHandle nextHandleOf(KvDbDatabaseImpl* db) { return db->nextHandle(); }

// Gives away the next handle unused: the object the format puts there is not made by this
// program, and the objects after it keep the handles the format gives them.
// The dimension-block recompute module, known to the core by its name only.
constexpr const KvChar* kRecomputeDimBlockModule = u"RecomputeDimBlock";

void skipHandle(KvDbDatabaseImpl* db) {
  db->header_.handseed = KvDbHandle(nextHandleOf(db).value() + 1);
}

// Handles the format never gives to an object: when the next handle is that one, HANDSEED
// passes over it.
void passOverHandle(KvDbDatabaseImpl* db, uint64_t handle) {
  if (nextHandleOf(db).value() == handle) db->header_.handseed = KvDbHandle(handle + 1);
}

// A table whose class is registered under its DWG type number is made and added; until the
// class exists its handle is left unused, so that the tables after it keep their handles.
KvDbObjectId addTableOrSkip(KvDbDatabase* database, uint16_t number) {
  if (!kvdbBuiltinClass(number)) {
    skipHandle(KvDbDatabaseImpl::of(database));
    return KvDbObjectId();
  }
  const KvRxObjectPtr table = kvdbCreateBuiltinInstance(number);
  return database->addObject(KvDbObject::cast(table.get()).get());
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id) {
  return T::cast(id.openOrThrow(KvDb::openForWriting).get());
}

KvDbObjectId addRecord(KvDbObjectId tableId, KvDbSymbolTableRecord* record, const KvChar* name) {
  record->putName(KvString(name));
  return openAs<KvDbSymbolTable>(tableId)->addRecord(record);
}

// A new block record under the space name, renamed afterwards for the oldest versions.
KvDbObjectId addSpaceBlock(KvDbObjectId blockTableId, const KvChar* name, const KvChar* oldName) {
  if (blockTableId.isNull()) return KvDbObjectId();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  const KvDbObjectId id = addRecord(blockTableId, block.get(), name);
  if (oldName) block->putName(KvString(oldName));
  return id;
}

// The maker of the default layouts, or null while the layout classes are not loaded.
KvSmartPtr<KvDbDefaultLayouts> defaultLayoutsMaker() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr found =
      classes ? classes->lookup(KvString(kvdbDefaultLayoutsClass)) : nullptr;
  if (!found) return nullptr;
  const KvRxObjectPtr maker = static_cast<KvRxClass*>(found.get())->newInstance();
  return KvSmartPtr<KvDbDefaultLayouts>(dynamic_cast<KvDbDefaultLayouts*>(maker.get()));
}

// The layout of a space block takes the handle after the block's markers; without the layout
// classes that handle is left unused.
void addLayoutOrSkip(KvDbDatabase* database, KvDbDefaultLayouts* maker, KvDbObjectId block,
                     int32_t paperNumber) {
  if (!maker || block.isNull()) {
    skipHandle(KvDbDatabaseImpl::of(database));
    return;
  }
  if (paperNumber > 0)
    maker->createPaperLayout(database, block, paperNumber);
  else
    maker->createModelLayout(database, block);
}

KvDbObjectId storeNewDictionary(KvDbObjectId dictionaryId, const KvChar* key,
                                KvDbDictionary* entry) {
  return openAs<KvDbDictionary>(dictionaryId)->store(KvString(key), entry);
}

// The standard dimension style with the measurement's defaults and the text style, made through
// its registered class; null while the table or the record class is missing.
KvDbObjectId addStandardDimStyle(KvDbObjectId tableId, bool metric, KvDbObjectId textStyle) {
  if (tableId.isNull() || !kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord))
    return KvDbObjectId();
  const KvRxObjectPtr created = kvdbCreateBuiltinInstance(KvDbBuiltinType::kDimStyleTableRecord);
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::cast(created.get());
  KvDbDimVarSet vars;
  vars.setDefaults(metric ? 1 : 0);
  vars.dimtxsty = textStyle;
  if (KvDbDimVarHolder* holder = dynamic_cast<KvDbDimVarHolder*>(record.get()))
    holder->storeDimVars(vars);
  return addRecord(tableId, record.get(), metric ? u"ISO-25" : u"Standard");
}

}  // namespace

bool KvDbDatabase::ensureRegApp(const KvString& name) {
  const KvDbObjectId tableId = regAppTableId();
  if (tableId.isNull()) return false;
  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get());
  if (table->containsName(name)) return false;
  // A save for an older version may have given the application the short name its file holds.
  const KvString saved = kvdbSaveRecordName(this, name);
  if (saved != name && table->containsName(saved)) return false;
  table->upgradeToWrite();
  const KvSmartPtr<KvDbRegAppTableRecord> record = KvDbRegAppTableRecord::createInstance();
  record->putName(name);
  table->addRecord(record.get());
  // Extended data finds its application by the name it gives; the registry learns that name
  // before the record may take the one its file holds.
  if (KvXDataApplications* applications = kvdbXDataApplications(this))
    applications->registerApplication(name);
  kvdbConvertLateRecord(record.get());
  return true;
}

void KvDbDatabase::createDefaultObjects(int32_t measurement) {
  KvDbDatabaseImpl* db = dbImpl_;
  KvDbHeader::DatabaseIds& ids = db->header_.ids;
  const bool metric = measurement != 0;
  const bool loading = db->isLoadingFlag_;
  KvDb::DwgVersion version = KvDb::DwgVersion(33);
  bool loadingDwg = false;

  // The host supplies no undo controller, so there is none to attach.
  if (!loading) {
    // The dimension-block recompute needs the entities module, which also holds the dimension
    // style classes: it is loaded before the tables are made.
    kvdbLoadEntitiesModule();
    // The dimensions of a new drawing take their blocks from the recompute module, which only
    // a program that draws them links: without it they keep the blocks they are given.
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker())
      linker->openModule(KvString(kRecomputeDimBlockModule), true);
    db->setHeaderDefaults(measurement);
    db->fileName_ = KvString();
  } else {
    version = db->filerController_ ? db->filerController_->version() : db->loadingVersion_;
    loadingDwg = db->readFormat_ == 0;
    db->header_.vars.INSUNITS = 0;
  }
  KvRxSystemServices* services = kvrxSystemServices();
  db->header_.vars.DWGCODEPAGE = int32_t(services ? services->systemCodePage() : kvCodePageSystem);

  // The symbol tables, each resident without owner.
  ids.blockTable = addTableOrSkip(this, KvDbBuiltinType::kBlockTable);
  ids.layerTable = addObject(KvDbLayerTable::createInstance().get());
  ids.textStyleTable = addObject(KvDbTextStyleTable::createInstance().get());
  passOverHandle(db, 4);
  ids.linetypeTable = addObject(KvDbLinetypeTable::createInstance().get());
  ids.viewTable = addObject(KvDbViewTable::createInstance().get());
  ids.ucsTable = addObject(KvDbUCSTable::createInstance().get());
  ids.viewportTable = addObject(KvDbViewportTable::createInstance().get());
  ids.regAppTable = addObject(KvDbRegAppTable::createInstance().get());
  ids.dimStyleTable = addTableOrSkip(this, KvDbBuiltinType::kDimStyleTable);
  ids.vxTable = addObject(KvDbVXTable::createInstance().get());
  // A new drawing's extended data names its applications and layers through the tables from the
  // start (a read gives its drawing the registry before the first object); without it a layer
  // item set now would find no layer and be kept empty.
  if (!loading) kvdbEnsureXDataApplications(this);

  // The named objects dictionary and its standard entries.
  ids.namedObjectsDictionary = addObject(KvDbDictionary::createInstance().get());
  const auto storeWellKnown = [&ids](const KvDbWellKnownDictionary& which, KvDbDictionary* made) {
    ids.*which.cache = storeNewDictionary(ids.namedObjectsDictionary, which.key, made);
  };
  storeWellKnown(dict::kGroup, KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbDictionaryWithDefault> plotStyles =
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get());
  storeWellKnown(dict::kPlotStyleName, plotStyles.get());
  const KvRxObjectPtr normal = kvdbCreateBuiltinObject(
      kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), nullptr, "KvDbPlaceHolder");
  const KvDbObjectId normalId =
      plotStyles->store(KvString(u"Normal"), KvDbObject::cast(normal.get()).get());
  plotStyles->setDefaultId(normalId);

  KvDbObjectId zeroLayer, standardStyle;
  if (!loadingDwg) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putPlotStyleNameId(normalId);
    zeroLayer = addRecord(ids.layerTable, layer.get(), u"0");

    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->applyDefaults(metric);
    standardStyle = addRecord(ids.textStyleTable, style.get(), u"Standard");
    style->putFileName(KvString(u"txt"));

    ensureRegApp(KvString(u"ACAD"));
    passOverHandle(db, 0x13);
  }

  for (const KvChar* name : {u"ByBlock", u"ByLayer"})
    addRecord(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), name);
  if (!loadingDwg) {
    const KvSmartPtr<KvDbLinetypeTableRecord> continuous =
        KvDbLinetypeTableRecord::createInstance();
    continuous->putDescription(KvString(u"Solid line"));
    ids.continuousLinetype = addRecord(ids.linetypeTable, continuous.get(), u"Continuous");
  }

  const KvDbDictionaryPtr mlineStyles = KvDbDictionary::createInstance();
  storeWellKnown(dict::kMlineStyle, mlineStyles.get());
  // The multiline style "Standard" comes from the entities module; without its class the handle
  // is left unused, so that the objects after it keep theirs.
  KvDbObjectId standardMlineStyle;
  if (const KvDbObjectPtr style = kvdbCreateStandardMlineStyle(byLayerLinetypeId()))
    standardMlineStyle = mlineStyles->store(KvString(u"Standard"), style.get());
  else
    skipHandle(db);
  if (!standardMlineStyle.isNull()) assignCMLSTYLE(standardMlineStyle);
  storeWellKnown(dict::kPlotSettings, KvDbDictionary::createInstance().get());
  storeWellKnown(dict::kLayout, KvDbDictionary::createInstance().get());

  // The space blocks, each followed by its layout, which the layout updater (from the objects
  // module, with the layouts) keeps in step with the header from here on.
  const bool oldNames = version <= KvDb::DwgVersion(16);
  const KvSmartPtr<KvDbDefaultLayouts> layouts = defaultLayoutsMaker();
  ids.paperSpaceBlock =
      addSpaceBlock(ids.blockTable, u"*Paper_Space", oldNames ? u"$PAPER_SPACE" : nullptr);
  kvdbRunLoadStep(kvdbAddLayoutUpdaterStep, this, 0, 0);
  addLayoutOrSkip(this, layouts.get(), ids.paperSpaceBlock, 1);
  ids.modelSpaceBlock =
      addSpaceBlock(ids.blockTable, u"*Model_Space", oldNames ? u"$MODEL_SPACE" : nullptr);
  addLayoutOrSkip(this, layouts.get(), ids.modelSpaceBlock, 0);
  if (!loading) {
    const KvDbObjectId second = addSpaceBlock(ids.blockTable, u"*Paper_Space", nullptr);
    addLayoutOrSkip(this, layouts.get(), second, 2);
  }

  // The dimension style "Standard" or "ISO-25"; without its class its handle stays unused.
  const KvDbObjectId standardDimStyle =
      addStandardDimStyle(ids.dimStyleTable, metric, standardStyle);
  db->header_.handseed = KvDbHandle(nextHandleOf(db).value() + 1);

  if (!loading) {
    const KvSmartPtr<KvDbViewportTableRecord> active = KvDbViewportTableRecord::createInstance();
    KvDbViewportTableRecord::applyNewDrawingDefaults(active.get(), metric);
    addRecord(ids.viewportTable, active.get(), u"*Active");
    // The standard visual styles and then the materials come from the objects module when it
    // is loaded, in the order that gives them the format's handles; the default scale list
    // comes from the entities module.
    if (const KvSmartPtr<KvDbStandardStyleMaker> maker = kvdbStandardStyleMaker()) {
      maker->createDefaultVisualStyles(this);
      maker->createStandardMaterials(this);
    }
    scaleListDictionaryId(true);
    kvdbLoadEntitiesModule()->ensureCurrentMLeaderStyle(this, nullptr);
    // CTABLESTYLE is given its style now as well, after the handles of the format's order: a new
    // drawing would otherwise name no table style until tableStyleIdLoaded is first asked.
    kvdbLoadEntitiesModule()->ensureCurrentTableStyle(this);
  }

  if (!loadingDwg) {
    assignCLAYER(zeroLayer);
    assignTEXTSTYLE(standardStyle);
    assignDIMTXSTY(standardStyle);
  }
  db->header_.vars.CELTYPE = byLayerLinetypeId();
  db->header_.vars.DIMSTYLE = standardDimStyle;
  resetDrawingTimes();
  suspendUndoRecording(false);
  // No active space block is stored: the current space follows TILEMODE (currentSpaceBlockId),
  // which the header defaults leave on model space.
}
