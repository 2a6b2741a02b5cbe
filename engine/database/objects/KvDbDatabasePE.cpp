#include "KvDbDatabasePE.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvApLongTransactionManager.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayout.h"
#include "KvDbLayoutOperations.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbLayoutViews.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbPlotViewSetup.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextIteratorService.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUnitsFormatter.h"
#include "KvDbViewTableRecord.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiLinetype.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvGiPalettes.h"
#include "KvGsInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

namespace {

KvStaticRxObject<KvDbDatabasePE> gDatabasePE;

KvSmartPtr<KvDbDatabase> asDatabase(const KvRxObject* database) {
  return kvdbRequireArgument<KvDbDatabase>(database);
}

// The entities module, loaded when needed; null when it cannot be loaded (a field evaluation
// then answers an error instead of raising the linker's).
KvSmartPtr<KvDbEntitiesModule> entitiesModuleQuietly() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return nullptr;
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(kvdbEntitiesModuleName), true);
  return KvSmartPtr<KvDbEntitiesModule>(dynamic_cast<KvDbEntitiesModule*>(module.get()));
}

bool isOfType(const KvRxObject* object, uint16_t type) {
  return object && object->isKindOf(kvdbBuiltinClass(type));
}

// The typed cast by the class registered for a DWG type.
const KvDbObjectPtr& requireType(const KvDbObjectPtr& object, uint16_t type) {
  if (!isOfType(object.get(), type))
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr, kvdbBuiltinClass(type));
  return object;
}

KvDbObjectPtr openOrNull(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading, false) != eOk) return nullptr;
  return object;
}

KvDbObjectId layoutOfBlock(KvDbObjectId blockId) {
  const KvDbObjectPtr block =
      requireType(blockId.openOrThrow(), KvDbBuiltinType::kBlockTableRecord);
  return static_cast<KvDbBlockTableRecord*>(block.get())->owningLayoutId();
}

// A dictionary's iterator in the extensions' terms.
class DictionaryIteratorWrapper : public KvDbProtocolIterator {
 public:
  explicit DictionaryIteratorWrapper(KvSmartPtr<KvDbDictionaryIterator> iterator)
      : iterator_(std::move(iterator)) {}
  bool done() const override { return iterator_->atEnd(); }
  bool next() override {
    iterator_->advance();
    return !iterator_->atEnd();
  }
  KvRxObjectPtr object() const override {
    if (iterator_->atEnd()) return nullptr;
    return KvRxObjectPtr(iterator_->object().get());
  }

 private:
  KvSmartPtr<KvDbDictionaryIterator> iterator_;
};

// The first "Material_<n>" the dictionary does not hold, n counted from 1: the names a drawing
// gets do not depend on what was made in other drawings before it.
KvString nextMaterialName(const KvDbDictionary& dictionary) {
  for (int32_t n = 1;; ++n) {
    KvString name;
    name.setFormatted(u"Material_%d", n);
    if (dictionary.idFor(name).isNull()) return name;
  }
}

}  // namespace

// ---- plain database questions ------------------------------------------------------------------

KvRxObject* KvDbDatabasePE::hostServicesOf(const KvRxObject* database) const {
  return asDatabase(database)->hostServices();
}

KvString KvDbDatabasePE::fileNameOf(const KvRxObject* database) const {
  return asDatabase(database)->fileName();
}

void KvDbDatabasePE::startTransaction(KvRxObject* database) const {
  asDatabase(database)->startTransaction();
}

void KvDbDatabasePE::abortTransaction(KvRxObject* database) const {
  asDatabase(database)->abortTransaction();
}

int32_t KvDbDatabasePE::startUndoStep(KvRxObject* database) const {
  asDatabase(database)->startUndoStep();
  return 0;
}

KvResult KvDbDatabasePE::evaluateFields(KvRxObject* database, int32_t context) const {
  const KvSmartPtr<KvDbEntitiesModule> module = entitiesModuleQuietly();
  if (!module) return eTxError;
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  return module->evaluateFields(db.get(), context, nullptr, nullptr, KvString(), 1, nullptr,
                                nullptr);
}

int32_t KvDbDatabasePE::undo(KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  if (db->transactionDepth() > 0) return 0;
  db->undo();
  return 0;
}

KvSmartPtr<KvGiContext> KvDbDatabasePE::newGiContext(KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvSmartPtr<KvGiContextForDbDatabase> context =
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
  context->attachDatabase(db.get(), true);
  return KvSmartPtr<KvGiContext>(context.get());
}

KvRxObjectPtr KvDbDatabasePE::newTextIterator(const KvRxObject* database, const KvChar* text,
                                              int32_t length, bool raw,
                                              const KvGiTextStyle& style) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvSmartPtr<KvDbTextIteratorMaker> maker = kvdbTextIteratorMaker();
  if (!maker) return nullptr;
  return maker->newTextIterator(db.get(), text, length, raw, style);
}

KvSmartPtr<KvGsDevice> KvDbDatabasePE::setupActiveLayoutViews(KvGsDevice* device,
                                                              KvGiContext* context) const {
  return kvdbLoadEntitiesModule()->setupActiveLayoutViews(device, context);
}

KvSmartPtr<KvGsDevice> KvDbDatabasePE::setupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                                        KvGiContext* context) const {
  return kvdbLoadEntitiesModule()->setupLayoutViews(layoutId, device, context);
}

void KvDbDatabasePE::setupPlotView(KvGsDCRect& paper, KvGsDevice* helper, KvRxObject* database,
                                   uint32_t flags, uint32_t dotsPerInch) const {
  kvdbSetupPlotView(paper, helper, database, flags, dotsPerInch);
}

void KvDbDatabasePE::zoomToExtentsForOutput(const KvGsDCRect& deviceRect, KvGsDevice* helper,
                                            KvRxObject* database, KvGeExtents3d& extents,
                                            uint32_t flags) const {
  kvdbZoomToExtentsForOutput(deviceRect, helper, database, extents, flags);
}

void KvDbDatabasePE::loadPlotStyleTable(KvGiContext* context, KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  if (!context) throw KvError(eNullObjectPointer);
  auto* dbContext = dynamic_cast<KvGiContextForDbDatabase*>(context);
  if (!dbContext)
    kvrxThrowNotThatKindOfClass(context->dynamicClass(), KvGiContextForDbDatabase::staticClass());
  const KvDbObjectId layoutId = db->currentSpaceLayoutId();
  const KvDbObjectPtr object = requireType(layoutId.openOrThrow(), KvDbBuiltinType::kLayout);
  const auto* layout = static_cast<const KvDbLayout*>(object.get());
  if (!(layout->fetchLayoutFlags() & KvDbPlotLayoutFlags::kPlotStylesApplied) ||
      !dbContext->plotGenerationMode())
    return;
  const KvString name = layout->fetchStyleSheetName();
  KvDbHostAppServices* host = db->hostServices();
  if (name.isEmpty() || !host) return;
  const KvString path = host->findFile(name, db.get(), kvFindAnyFile);
  KvRxSystemServices* system = kvrxSystemServices();
  if (path.isEmpty() || !system) return;
  KvSmartPtr<KvStreamBuf> stream;
  try {
    // Read access, others may read and write, the file must exist.
    stream = system->createFile(path, 0x80000000u, 0x40, 3);
  } catch (const KvError&) {
    // A style sheet that does not open plots without plot styles.
  }
  if (stream) dbContext->loadPlotStyleTable(stream.get());
}

bool KvDbDatabasePE::applyLayoutPalette(KvGsDevice* device, KvGiContext* context,
                                        KvDbObjectId layoutId, uint32_t background) const {
  return kvdbSetupLayoutPalette(device, context, layoutId, background);
}

KvTimeStamp KvDbDatabasePE::creationDate(const KvRxObject* database) const {
  return asDatabase(database)->localCreationTime();
}

KvTimeStamp KvDbDatabasePE::updateDate(const KvRxObject* database) const {
  return asDatabase(database)->localUpdateTime();
}

KvString KvDbDatabasePE::fingerprintGuid(const KvRxObject* database) const {
  return asDatabase(database)->fetchFINGERPRINTGUID();
}

KvString KvDbDatabasePE::versionGuid(const KvRxObject* database) const {
  return asDatabase(database)->fetchVERSIONGUID();
}

int32_t KvDbDatabasePE::insertionUnits(const KvRxObject* database) const {
  return asDatabase(database)->fetchINSUNITS();
}

KvDbUnitsFormatter* KvDbDatabasePE::unitsFormatterOf(KvRxObject* database) const {
  return &asDatabase(database)->unitsFormatter();
}

int32_t KvDbDatabasePE::measurement(const KvRxObject* database) const {
  return asDatabase(database)->fetchMEASUREMENT();
}

int32_t KvDbDatabasePE::codePage(const KvRxObject* database) const {
  return asDatabase(database)->fetchDWGCODEPAGE();
}

KvDbObjectId KvDbDatabasePE::objectIdOf(const KvRxObject* object) const {
  const KvDbObjectPtr dbObject = KvSmartPtr<KvDbObject>::queryFrom(object);
  return dbObject ? dbObject->id() : KvDbObjectId();
}

KvDbObjectId KvDbDatabasePE::objectIdByHandle(const KvRxObject* database, uint64_t handle) const {
  return asDatabase(database)->getObjectIdByHandle(KvDbHandle(handle));
}

KvDbObjectId KvDbDatabasePE::modelSpaceBlockId(const KvRxObject* database) const {
  return asDatabase(database)->modelSpaceBlockId();
}

KvDbObjectId KvDbDatabasePE::paperSpaceBlockId(const KvRxObject* database) const {
  return asDatabase(database)->paperSpaceBlockId();
}

KvDbObjectId KvDbDatabasePE::currentLayoutId(const KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  return layoutOfBlock(db->fetchTILEMODE() ? db->modelSpaceBlockId() : db->paperSpaceBlockId());
}

KvDbObjectId KvDbDatabasePE::attachedObjectId(const KvRxObject* database) const {
  return asDatabase(database)->pendingLongTransactionId();
}

void KvDbDatabasePE::setMultiThreadedRender(KvRxObject* database, int32_t flag) const {
  if (!database) return;
  asDatabase(database)->setMultiThreadMode((flag & 0xFF) != 0 ? 2 : 0);
}

bool KvDbDatabasePE::trueQuery(const KvRxObject*) const { return true; }

bool KvDbDatabasePE::isProxy(const KvRxObject* object) const {
  const KvDbObjectPtr dbObject = KvSmartPtr<KvDbObject>::queryFrom(object);
  // Read as every query of an object reads: a closed object raises eNotOpenForRead.
  return dbObject && dbObject->requireOpenForRead()->hasState(KvDbObjectState::kProxy);
}

bool KvDbDatabasePE::annotationScalesOf(KvDbObjectId id, KvDbAnnotationScaleIds& scales) const {
  const KvRxObjectPtr opened = openObjectForRead(id);
  const KvDbObjectPtr object = KvSmartPtr<KvDbObject>::queryFrom(opened.get());
  if (!object) return false;
  const KvDbObjectContextDataManager* manager =
      KvDbObjectImpl::of(object.get())->contextDataManager();
  const KvDbContextDataSubManager* subManager =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!subManager) return false;
  std::vector<KvDbObjectId> ids;
  KvDbObjectId defaultId;
  bool defaultFound = false;
  for (const KvDbContextDataEntry& entry : subManager->entries()) {
    KvDbObjectContextDataPtr data = entry.data;
    if (!data) data = KvSmartPtr<KvDbObjectContextData>::queryFrom(openOrNull(entry.dataId).get());
    const KvDbObjectContext* context = data ? data->context() : nullptr;
    if (!context) continue;
    const KvDbObjectId scaleId = context->uniqueIdentifier();
    if (!defaultFound && data->isDefaultRepresentation()) {
      defaultId = scaleId;
      defaultFound = true;
    }
    ids.push_back(scaleId);
  }
  std::sort(ids.begin(), ids.end(), [](const KvDbObjectId& a, const KvDbObjectId& b) {
    return a.handle().value() < b.handle().value();
  });
  scales.scaleIds.clear();
  for (const KvDbObjectId& scaleId : ids)
    scales.scaleIds.pushBack(scaleId);
  scales.defaultScaleId = defaultId;
  return true;
}

KvDbObjectId KvDbDatabasePE::currentLongTransactionId(const KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = KvDbDatabase::query(database);
  if (!db) return KvDbObjectId();
  const KvSmartPtr<KvApLongTransactionManager> manager = kvapLongTransactionManager();
  return manager ? manager->currentLongTransactionFor(db.get()) : KvDbObjectId();
}

uint16_t KvDbDatabasePE::obscuredLineSettings(const KvRxObject* object, int16_t& color) const {
  const KvSmartPtr<KvDbDatabase> db = KvDbDatabase::query(object);
  if (!db) return 0;
  color = db->fetchOBSCUREDCOLOR();
  return uint16_t(db->fetchOBSCUREDLTYPE());
}

// ---- views and layouts -------------------------------------------------------------------------

void KvDbDatabasePE::namedViewsOfLayout(const KvRxObject* database, KvArray<KvString>& names,
                                        KvArray<KvGePoint3d>& corners,
                                        KvDbObjectId layoutId) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectPtr tableObject =
      requireType(db->viewTableId().openOrThrow(), KvDbBuiltinType::kViewTable);
  const KvSmartPtr<KvDbSymbolTableIterator> it =
      static_cast<KvDbSymbolTable*>(tableObject.get())->newIterator(true, true);
  const KvDbObjectId modelLayout = layoutOfBlock(db->modelSpaceBlockId());
  for (; !it->done(); it->step(true, true)) {
    const KvDbObjectPtr record = it->openRecord(KvDb::openForReading, false);
    if (!record) continue;
    requireType(record, KvDbBuiltinType::kViewTableRecord);
    const auto* view = static_cast<const KvDbViewTableRecord*>(record.get());
    const KvDbObjectId viewLayout = view->fetchViewInfoLinkId();
    const bool matches =
        viewLayout == layoutId || (!view->fetchPaperSpaceView() && layoutId == modelLayout);
    if (!matches) continue;
    names.append(view->fetchName());
    const KvSmartPtr<KvAbstractViewPE> pe = KvAbstractViewPE::cast(record.get());
    const KvGePoint3d centre = pe->fetchViewTarget(record.get());
    const double halfWidth = pe->fetchFieldWidth(record.get()) / 2.0;
    const double halfHeight = pe->fetchFieldHeight(record.get()) / 2.0;
    corners.append(KvGePoint3d(centre.x + halfWidth, centre.y + halfHeight, 0.0));
    corners.append(KvGePoint3d(centre.x - halfWidth, centre.y - halfHeight, 0.0));
  }
}

KvSmartPtr<KvRxIterator> KvDbDatabasePE::newLayerIterator(const KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(db->layerTableId().openOrThrow().get());
  return KvRxObjectImpl<SymbolTableIteratorWrapper>::createObject(table->newIterator(true, true));
}

KvSmartPtr<KvRxIterator> KvDbDatabasePE::newVisualStyleIterator(KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectPtr object =
      requireType(db->visualStyleDictionaryId(true).openOrThrow(), KvDbBuiltinType::kDictionary);
  return KvRxObjectImpl<DictionaryIteratorWrapper>::createObject(
      static_cast<KvDbDictionary*>(object.get())->createIterator());
}

KvDbObjectId KvDbDatabasePE::visualStyleIdByName(KvRxObject* database, const KvString& name) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectPtr object = openOrNull(db->visualStyleDictionaryId(false));
  if (!object) return KvDbObjectId();
  requireType(object, KvDbBuiltinType::kDictionary);
  return static_cast<KvDbDictionary*>(object.get())->idFor(name);
}

void KvDbDatabasePE::setCurrentLayoutByName(KvRxObject* database, const KvString& name) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectId layoutId = kvdbLayoutIdByName(db.get(), name);
  if (layoutId.isNull()) throw KvError(eSetFailed);
  kvdbSwitchCurrentLayout(db.get(), layoutId, currentLayoutId(db.get()));
}

KvSmartPtr<KvRxIterator> KvDbDatabasePE::newLayoutIterator(KvRxObject* database) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectPtr object =
      requireType(db->layoutDictionaryId(true).openOrThrow(), KvDbBuiltinType::kDictionary);
  std::vector<KvDbObjectPtr> layouts;
  for (KvSmartPtr<KvDbDictionaryIterator> it =
           static_cast<KvDbDictionary*>(object.get())->createIterator();
       !it->atEnd(); it->advance())
    layouts.push_back(requireType(it->id().openOrThrow(), KvDbBuiltinType::kLayout));
  std::sort(layouts.begin(), layouts.end(), [](const KvDbObjectPtr& a, const KvDbObjectPtr& b) {
    return static_cast<KvDbLayout*>(a.get())->fetchTabOrder() <
           static_cast<KvDbLayout*>(b.get())->fetchTabOrder();
  });
  return KvDbLayoutIterator::create(std::move(layouts));
}

KvRxObjectPtr KvDbDatabasePE::openLayoutByName(KvRxObject* database, const KvString& name) const {
  return openObjectForRead(layoutIdByName(database, name));
}

KvDbObjectId KvDbDatabasePE::layoutIdByName(KvRxObject* database, const KvString& name) const {
  return kvdbLayoutIdByName(asDatabase(database).get(), name);
}

KvDbObjectId KvDbDatabasePE::modelLayoutId(const KvRxObject* database) const {
  return layoutOfBlock(asDatabase(database)->modelSpaceBlockId());
}

KvDbObjectId KvDbDatabasePE::layoutOfViewportObject(const KvRxObject* database,
                                                    KvDbObjectId objectId) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  const KvDbObjectPtr object = openOrNull(objectId);
  KvDbObjectId blockId;
  if (isOfType(object.get(), KvDbBuiltinType::kViewportTableRecord))
    blockId = db->modelSpaceBlockId();
  else if (isOfType(object.get(), KvDbBuiltinType::kViewport))
    blockId = object->ownerObjectId();
  else
    return KvDbObjectId();
  const KvDbObjectId layoutId = layoutOfBlock(blockId);
  const KvDbObjectPtr layoutObject = openOrNull(layoutId);
  if (!layoutObject) return KvDbObjectId();
  requireType(layoutObject, KvDbBuiltinType::kLayout);
  const auto* layout = static_cast<const KvDbLayout*>(layoutObject.get());
  // A viewport of a paper layout other than its overall one shows model space.
  if (layout->spaceBlockId() != db->modelSpaceBlockId() && objectId != layout->paperViewportId())
    return layoutOfBlock(db->modelSpaceBlockId());
  return layoutId;
}

// ---- linetypes and text styles -----------------------------------------------------------------

bool KvDbDatabasePE::fillGiLinetype(const KvRxObject*, KvDbObjectId linetypeId,
                                    KvGiLinetype& linetype) const {
  const KvDbObjectPtr object = openOrNull(linetypeId);
  if (!object) {
    kvdbClearGiLinetype(linetype);
    linetype.setPatternFlags(linetype.patternFlags() & ~0x2u);
    return false;
  }
  requireType(object, KvDbBuiltinType::kLinetypeTableRecord);
  KvDbDatabase* db = object->owningDatabase();
  const bool byLayer = db && linetypeId == db->byLayerLinetypeId();
  const bool byBlock = db && linetypeId == db->byBlockLinetypeId();
  double scale = 1.0;
  if (db && !byLayer && !byBlock && db->fetchTILEMODE() && db->fetchMSLTSCALE()) {
    const KvDbObjectContextManagerPtr manager = db->contextManager();
    KvDbObjectContextCollection* scales =
        manager ? manager->contextCollection(KvString(kvdbAnnotationScalesCollection)) : nullptr;
    const KvDbObjectContextPtr current = scales ? scales->currentContext() : nullptr;
    double reported = 0.0;
    if (current && current->getScale(reported) == eOk)
      scale = std::fabs(reported) <= 1e-10 ? 1.0 : reported;
  }
  kvdbCopyLinetypeDashes(*KvDbLinetypeTableRecord::query(object.get()), scale, linetype);
  uint32_t flags = linetype.patternFlags() & ~0x3u;
  if (byLayer) flags |= 0x2;
  if (byBlock) flags |= 0x1;
  linetype.setPatternFlags(flags);
  return true;
}

bool KvDbDatabasePE::fillGiTextStyle(KvDbObjectId textStyleId, KvGiTextStyle& style) const {
  if (textStyleId.isNull()) return false;
  const KvDbObjectPtr object = openOrNull(textStyleId);
  if (!object) return false;
  requireType(object, KvDbBuiltinType::kTextStyleTableRecord);
  KvDbTextStyleTableRecord::fillGiTextStyle(
      static_cast<const KvDbTextStyleTableRecord*>(object.get()), style);
  return true;
}

// ---- reactors ----------------------------------------------------------------------------------

void KvDbGsXrefUnloadReactor::databaseGoingAway(const KvDbDatabase* database) {
  if (unloadReactor_) unloadReactor_->onDatabaseUnload(const_cast<KvDbDatabase*>(database));
}

KvSmartPtr<KvDbDatabaseReactor> KvDbDatabasePE::attachGsUnloadReactor(
    KvRxObject* database, KvDbDatabaseReactor* reactor,
    KvDbGsDatabaseUnloadReactor* unloadReactor) const {
  const KvSmartPtr<KvDbDatabase> db = asDatabase(database);
  KvSmartPtr<KvDbDatabaseReactor> result(reactor);
  if (!result) result = KvRxObjectImpl<KvDbGsXrefUnloadReactor>::createObject(unloadReactor);
  db->addReactor(result.get());
  return result;
}

void KvDbDatabasePE::detachReactor(KvRxObject* database, KvDbDatabaseReactor* reactor) const {
  asDatabase(database)->removeReactor(reactor);
}

// ---- materials ---------------------------------------------------------------------------------

KvResult KvDbDatabasePE::createMaterial(KvDbObjectId& id, KvRxObject*, KvRxObject* target,
                                        const KvGiMaterialTraitsTaker* taker, const KvGiMapper*,
                                        const KvCmEntityColor*) const {
  if (!target) throw KvError(eNullObjectPointer);
  const KvSmartPtr<KvDbDatabase> db = KvDbDatabase::query(target);
  if (!db) return eInvalidInput;
  // A face with no material whose mapping or colour needs a material of its own comes without a
  // taker: it gets a material of the defaults rather than none.
  const KvGiMaterialTraitsTaker defaults;
  const KvGiMaterialTraitsData& traits = (taker ? *taker : defaults).data();
  const KvDbObjectPtr object =
      requireType(db->materialDictionaryId(true).openOrThrow(KvDb::openForWriting),
                  KvDbBuiltinType::kDictionary);
  auto* dictionary = static_cast<KvDbDictionary*>(object.get());
  const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
  const KvString name = nextMaterialName(*dictionary);
  material->putName(name);
  material->putAmbient(traits.ambientColor);
  material->putDiffuse(traits.diffuseColor, traits.diffuseMap);
  material->putSpecular(traits.specularColor, traits.specularMap, traits.specularGloss);
  material->putReflection(traits.reflectionMap);
  material->putOpacity(traits.opacityPercentage, traits.opacityMap);
  material->putBump(traits.bumpMap);
  material->putRefraction(traits.refractionIndex, traits.refractionMap);
  material->putTranslucence(traits.translucence);
  material->putSelfIllumination(traits.selfIllumination);
  material->putReflectivity(traits.reflectivity);
  material->putIlluminationModel(traits.illuminationModel);
  material->putChannelFlags(int32_t(traits.channelFlags));
  material->putMode(traits.mode);
  material->putColorBleedScale(traits.colorBleedScale);
  material->putIndirectBumpScale(traits.indirectBumpScale);
  material->putReflectanceScale(traits.reflectanceScale);
  material->putTransmittanceScale(traits.transmittanceScale);
  material->putTwoSided(traits.twoSided);
  material->putLuminanceMode(traits.luminanceMode);
  material->putLuminance(traits.luminance);
  material->putNormalMap(traits.normalMap, traits.normalMapMethod, traits.normalMapStrength);
  material->putAnonymous(traits.anonymous);
  material->putGlobalIlluminationMode(traits.globalIllumination);
  material->putFinalGatherMode(traits.finalGather);
  id = dictionary->store(name, material.get());
  return eOk;
}

// ---- registration ------------------------------------------------------------------------------

void kvdbAttachDatabasePE() {
  KvDbDatabase::staticClass()->addExtension(KvDbBaseDatabasePE::staticClass(), &gDatabasePE);
}

void kvdbDetachDatabasePE() {
  if (KvRxClass* c = KvDbDatabase::staticClass())
    c->removeExtension(KvDbBaseDatabasePE::staticClass());
}
