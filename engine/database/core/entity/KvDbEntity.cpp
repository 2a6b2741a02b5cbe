#include "KvDbEntity.h"

#include <cmath>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntityImpl.h"
#include "KvDbEntityOverrules.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbPlotStyleNameText.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbUndoFiler.h"
#include "KvEntityContainer.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gEntityClass = nullptr;

// The undo step of the visibility setter.
constexpr int16_t kUndoVisibility = 2;

// Values of the lineweight indexes (hundredths of a millimetre). Indexes 24 to 27 are unused
// slots; 28 and 29 both stand for ByLayer.
constexpr int32_t kEntityLineWeights[32] = {0,   5,   9,  13, 15, 18, 20,  25,  30,  35,  40,
                                            50,  53,  60, 70, 80, 90, 100, 106, 120, 140, 158,
                                            200, 211, 0,  0,  0,  0,  -1,  -1,  -2,  -3};

KvDbHeaderVariables* headerOf(KvDbDatabase* database) {
  return database ? &database->databaseImpl()->header_ : nullptr;
}

// The database of the entity, or of its id when the entity is not resident yet.
KvDbDatabase* databaseOf(const KvDbEntityImpl* impl) { return impl->database_; }

KvDbObjectId recordIdIn(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull()) return KvDbObjectId();
  KvDbObjectPtr table;
  if (tableId.openCore(table, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> t = KvDbSymbolTable::cast(table.get());
  return t ? t->fetchRecordId(name) : KvDbObjectId();
}

bool isHiddenLayer(KvDbObjectId layer) {
  if (layer.isNull()) return false;
  const KvString name = kvdbRecordNameOf(layer);
  return !name.isEmpty() && name.c_str()[0] == u'*';
}

}  // namespace

// --- lineweights ---------------------------------------------------------------------------

int32_t kvdbEntityLineWeightFromIndex(uint8_t index) {
  return index < 32 ? kEntityLineWeights[index] : -1;
}

uint8_t kvdbEntityLineWeightIndex(int32_t lineWeight) {
  // Index 28 answers 0 in the search so that a weight of 0 finds index 0 first either way and
  // ByLayer finds 29.
  for (uint8_t i = 0; i < 32; ++i) {
    const int32_t v = i == 28 ? 0 : kEntityLineWeights[i];
    if (v == lineWeight) return i;
  }
  return 255;
}

// --- the implementation ----------------------------------------------------------------------

KvDbEntityImpl::KvDbEntityImpl() { setState(KvDbObjectState::kModified); }

KvDbEntityImpl::~KvDbEntityImpl() = default;

KvDbEntityRareFields::KvDbEntityRareFields() = default;

KvDbEntityRareFields::~KvDbEntityRareFields() = default;

KvDbEntityRareFields& KvDbEntityImpl::rareFields() {
  if (!rare_) rare_ = std::make_unique<KvDbEntityRareFields>();
  return *rare_;
}

void KvDbEntityImpl::dropRareFieldsIfDefault() {
  const KvDbEntityRareFields* r = rare_.get();
  if (!r || !r->plotStyleId.isNull() || !r->colorId.isNull() || !r->materialId.isNull() ||
      hasVisualStyle() || !hasNoLinks() || !r->graphics.isEmpty() || r->contextDataManager ||
      r->mapperCache)
    return;
  rare_.reset();
}

bool KvDbEntityImpl::hasVisualStyle() const {
  if (!rare_) return false;
  for (const KvDbObjectId& style : rare_->visualStyleIds)
    if (!style.isNull()) return true;
  return false;
}

const KvArray<uint8_t>& KvDbEntityImpl::graphicsData() const {
  static const KvArray<uint8_t> kNone;
  return rare_ ? rare_->graphics : kNone;
}

void KvDbEntityImpl::putGraphicsData(KvArray<uint8_t>&& bytes) {
  if (rare_ || !bytes.isEmpty()) rareFields().graphics = std::move(bytes);
}

const std::shared_ptr<const KvGiMapper>& KvDbEntityImpl::mapperCache() const {
  static const std::shared_ptr<const KvGiMapper> kNone;
  return rare_ ? rare_->mapperCache : kNone;
}

void KvDbEntityImpl::putMapperCache(std::shared_ptr<const KvGiMapper> mapper) {
  if (rare_ || mapper) rareFields().mapperCache = std::move(mapper);
}

void KvDbEntityImpl::createContextDataManager() {
  rareFields().contextDataManager = std::make_unique<KvDbObjectContextDataManager>();
}

void KvDbEntityImpl::resetContextDataManager() {
  if (contextDataManager()) createContextDataManager();
}

void KvDbEntityImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  // The colour object is the authority on a named colour's value.
  if (const KvDbObjectId colorObject = colorId(); !colorObject.isNull()) {
    KvDbObjectPtr object;
    if (colorObject.openCore(object, KvDb::openForReading) == eOk) {
      const KvDbColorHolder* holder = kvdbCastToColorObject(object.get());
      if (!holder) kvrxThrowNotThatKindOfClass(object->dynamicClass(), kvdbColorClass());
      color_ = holder->heldColor().entityColor();
    }
  }
  restoreRoundTripData(self);
  if (KvDbObjectContextDataManager* manager = contextDataManager())
    manager->loadFromExtensionDictionary(self);
  if (database_ && !id_.objectErased() && isAnnotative()) database_->lockAnnotativeDwg();
  // Taking back what an older version could not hold is no edit: closing the entity after the
  // load conversion announces no change to its reactors or the database.
  setModified(false);
}

KvDbEntityImpl* KvDbEntityImpl::of(const KvDbEntity* entity) {
  return static_cast<KvDbEntityImpl*>(KvDbObjectImpl::of(entity));
}

bool KvDbEntityImpl::readUnknownDxfGroup(KvDbDxfFiler&, int32_t) { return false; }

void KvDbEntityImpl::setGraphicsChanged(bool changed) {
  if (changed) {
    setState(KvDbObjectState::kGraphicsModified | KvDbObjectState::kModified);
    entityFlags_ &= uint8_t(~KvDbEntityFlags::kCacheBits);
  } else {
    clearState(KvDbObjectState::kGraphicsModified | KvDbObjectState::kModified);
  }
}

KvDbObjectId KvDbEntityImpl::effectiveLinetypeId() const {
  if (!linetypeId_.isNull()) return linetypeId_;
  const KvDbHeaderVariables* h = headerOf(databaseOf(this));
  return h ? h->ids.byLayerLinetype : KvDbObjectId();
}

KvDbObjectId KvDbEntityImpl::effectiveMaterialId() const {
  // Only the stored id: the standard material of the kind is put in by the public fetch, so that
  // round-trip data, audit and traits of an entity that names no material stay without one.
  return materialId();
}

void KvDbEntityImpl::setMaterialKind(uint8_t kind) {
  entityFlags_ = uint8_t((entityFlags_ & ~KvDbEntityFlags::kMaterialKindBits) |
                         ((kind & 3u) << KvDbEntityFlags::kMaterialKindShift));
}

void KvDbEntityImpl::putLinetypeId(KvDbObjectId id) {
  linetypeId_ = id;
  if (!database_ && !id.isNull()) database_ = id.database();
}

void KvDbEntityImpl::putMaterialId(KvDbObjectId id, bool subEntities) {
  putStoredMaterialId(id);
  setMaterialKind(id.isNull() ? 0 : 3);
  if (!database_ && !id.isNull()) database_ = id.database();
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr) c->propagateMaterial(id);
}

void KvDbEntityImpl::putLayerId(KvDbObjectId id, bool subEntities) {
  layerId_ = id;
  if (!database_ && !id.isNull()) database_ = id.database();
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr) c->propagateLayer(id);
}

void KvDbEntityImpl::putColorIndex(int16_t index, bool subEntities) {
  if (index < 0 || index > KvCmEntityColor::kIndexNone) kvThrowError(eInvalidInput);
  if (index != KvCmEntityColor::kIndexNone) setFlags_ |= KvDbEntitySetFlags::kColor;
  KvCmEntityColor c;
  c.assignColorIndex(index);
  color_ = c;
  putColorId(KvDbObjectId());
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr)
    c->propagateColorIndex(index);
}

void KvDbEntityImpl::putColorValue(KvCmEntityColor color, KvDbObjectId colorId, bool subEntities) {
  setFlags_ |= KvDbEntitySetFlags::kColor;
  color_ = color;
  putColorId(colorId);
  if (!subEntities) return;
  // The owned entities get the same packed colour and colour object.
  if (KvEntityContainer* c = subEntityContainer()) {
    KvCmColor value;
    value.setPackedColor(color.color());
    c->propagateColor(value);
    c->propagateColorId(colorId);
  }
}

void KvDbEntityImpl::putLinetypeScale(double scale, bool subEntities) {
  setFlags_ |= KvDbEntitySetFlags::kLinetypeScale;
  linetypeScale_ = scale;
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr)
    c->propagateLinetypeScale(scale);
}

void KvDbEntityImpl::putLineWeight(int32_t lineWeight, bool subEntities) {
  setFlags_ |= KvDbEntitySetFlags::kLineWeight;
  lineWeightIndex_ = kvdbEntityLineWeightIndex(lineWeight);
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr)
    c->propagateLineWeight(lineWeight);
}

void KvDbEntityImpl::putPlotStyleName(int8_t type, KvDbObjectId id, bool subEntities) {
  plotStyleType_ = type;
  putPlotStyleId(type == 3 ? id : KvDbObjectId());
  setFlags_ |= KvDbEntitySetFlags::kPlotStyle;
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr)
    c->propagatePlotStyleName(type, id);
}

void KvDbEntityImpl::putVisibility(bool invisible, bool subEntities) {
  if (invisible)
    entityFlags_ |= KvDbEntityFlags::kInvisible;
  else
    entityFlags_ &= uint8_t(~KvDbEntityFlags::kInvisible);
  if (KvEntityContainer* c = subEntities ? subEntityContainer() : nullptr)
    c->propagateVisibility(invisible ? 1 : 0);
}

void KvDbEntityImpl::copyCommonProperties(const KvDbEntityImpl& source) {
  if (source.database_) database_ = source.database_;
  setFlags_ = source.setFlags_;
  layerId_ = source.layerId_;
  color_ = source.color_;
  putColorId(source.colorId());
  transparency_ = source.transparency_;
  linetypeScale_ = source.linetypeScale_;
  lineWeightIndex_ = source.lineWeightIndex_;
  putLinetypeId(source.effectiveLinetypeId());
  putPlotStyleId(source.plotStyleId());
  plotStyleType_ = source.plotStyleType_ < 0 ? int8_t(0) : source.plotStyleType_;
  setFlags_ |= KvDbEntitySetFlags::kPlotStyle;
  entityFlags_ = uint8_t(source.entityFlags_ & 0x1F);
  putStoredMaterialId(source.materialId());
  putThickness(source.thickness());
}

uint8_t* KvDbEntityImpl::graphicsBuffer(size_t count) {
  if (!count && !rare_) return nullptr;
  KvArray<uint8_t>& graphics = rareFields().graphics;
  graphics.resize(int32_t(count));
  return count ? graphics.writableData() : nullptr;
}

void KvDbEntityImpl::putEntityLinks(const KvDbEntityLinks& links) {
  if (links.previous.isNull() && links.next.isNull()) {
    takeEntityLinks();
    return;
  }
  rareFields().links = links;
}

KvDbEntityLinks KvDbEntityImpl::takeEntityLinks() {
  if (!rare_) return KvDbEntityLinks();
  const KvDbEntityLinks taken = rare_->links;
  rare_->links = KvDbEntityLinks();
  dropRareFieldsIfDefault();
  return taken;
}

void KvDbEntity::handOverHook(KvDbObject* newObject) {
  KvDbObject::handOverHook(newObject);
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  if (KvEntityContainer* owned = impl->subEntityContainer(); owned && owned->isUnresolved())
    owned->resolveLinkedList();
  const KvDbEntityLinks links = impl->takeEntityLinks();
  if (KvDbEntity* taker = KvDbEntity::cast(newObject).get())
    KvDbEntityImpl::of(taker)->putEntityLinks(links);
  // A highlight shown for this object would stay on screen with nothing left to take it off.
  if (attachedGsNode()) highlightPath(nullptr, false);
}

void KvDbEntity::swapIdentityHook(KvDbObject* other) {
  // Both sides are open for write here; the exchange records itself for undo, and undoing it
  // swaps again, which gives the links back.
  KvDbObject::swapIdentityHook(other);
  KvDbEntity* partner = KvDbEntity::cast(other).get();
  if (!partner) kvrxThrowNotThatKindOfClass(other->dynamicClass(), staticClass());
  // An entity list still kept as stored links is walked while the links are where the file put
  // them; once the two entities exchange places the walk would follow the wrong pair.
  for (KvDbEntityImpl* side : {entityImpl(), partner->entityImpl()})
    if (KvEntityContainer* owned = side->subEntityContainer(); owned && owned->isUnresolved())
      owned->resolveLinkedList();
  const KvDbEntityLinks mine = entityImpl()->takeEntityLinks();
  entityImpl()->putEntityLinks(partner->entityImpl()->takeEntityLinks());
  partner->entityImpl()->putEntityLinks(mine);
}

bool KvDbEntity::addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) {
  const KvSmartPtr<KvDbEntity> ownerEntity = KvSmartPtr<KvDbEntity>::queryFrom(owner);
  KvEntityContainer* list =
      ownerEntity ? KvDbEntityImpl::of(ownerEntity.get())->subEntityContainer() : nullptr;
  if (!list || !list->isAllowedEntityClass(dynamicClass()))
    return KvDbObject::addCloneToOwner(pair, owner, map);
  requireOpenForWrite();
  if (!ownerEntity->isOpenForWrite()) ownerEntity->upgradeToWrite();
  ownerEntity->requireOpenForWrite();
  const KvDbObjectId ownerId = KvDbObjectImpl::of(ownerEntity.get())->id_;
  const KvDbObjectId self = impl()->id_;
  // An owner copied in this operation still names its sources until the references are
  // translated; the source's entry becomes this clone then.
  const bool copiedOwner =
      KvDbObjectImpl::of(ownerEntity.get())->hasState(KvDbObjectState::kUndoOff);
  if (list->listsEntityId(self) || (copiedOwner && list->listsEntityId(pair.key))) {
    assignOwnerId(ownerId);
    return true;
  }
  // The owner the clone carries is still its source's: the list would refuse it as another's.
  if (impl()->ownerId() != ownerId) assignOwnerId(KvDbObjectId());
  list->appendEntity(this);
  return true;
}

KvDbObjectId kvdbEntityNextLink(const KvDbEntity* entity) {
  if (!entity) return KvDbObjectId();
  const KvDbEntityLinks* links = KvDbEntityImpl::of(entity)->entityLinks();
  return links ? links->next : KvDbObjectId();
}

KvDbObjectId kvdbEntityPreviousLink(const KvDbEntity* entity) {
  if (!entity) return KvDbObjectId();
  const KvDbEntityLinks* links = KvDbEntityImpl::of(entity)->entityLinks();
  return links ? links->previous : KvDbObjectId();
}

// --- the class -------------------------------------------------------------------------------

KvRxClass* KvDbEntity::staticClass() { return gEntityClass; }

void KvDbEntity::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbEntity");
  d.parent = KvDbObject::staticClass();
  d.dwgVersion = 19;
  d.dxfClassName = KvString(u"AcDbEntity");
  kvrxRegisterClassInto(gEntityClass, d);
}

void KvDbEntity::unregisterClass() { kvrxUnregisterClassFrom(gEntityClass); }

KvRxClass* KvDbEntity::dynamicClass() const { return gEntityClass; }

KvRxObject* KvDbEntity::extensionFor(const KvRxClass* requested) const {
  return queryExtension(requested);
}

KvRxObject* KvDbEntity::queryExtension(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gEntityClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvResult KvDbEntity::eraseHook(bool erasing) {
  KvDbEntityImpl* impl = entityImpl();
  if (KvDbDatabase* database = impl->database_; database && impl->isAnnotative()) {
    if (erasing)
      database->unlockAnnotativeDwg();
    else
      database->lockAnnotativeDwg();
  }
  return KvDbObject::eraseHook(erasing);
}

KvDbEntity::KvDbEntity(KvDbEntityImpl* impl) : KvDbObject(impl) {}

KvDbEntity::KvDbEntity() : KvDbObject(new KvDbEntityImpl()) {}

KvDbEntityImpl* KvDbEntity::entityImpl() const { return KvDbEntityImpl::of(this); }

// --- colour ----------------------------------------------------------------------------------

KvCmColor KvDbEntityImpl::effectiveColor() const {
  // A colour object that cannot be opened (erased, or not in memory) leaves the packed colour.
  KvDbObjectPtr object;
  const KvDbObjectId colorObject = colorId();
  if (!colorObject.isNull() && colorObject.openCore(object, KvDb::openForReading) == eOk) {
    const KvDbColorHolder* holder = kvdbCastToColorObject(object.get());
    if (!holder) kvrxThrowNotThatKindOfClass(object->dynamicClass(), kvdbColorClass());
    return holder->heldColor();
  }
  KvCmColor c;
  c.setPackedColor(color_.color());
  return c;
}

KvCmColor KvDbEntity::colorValue() const {
  requireOpenForRead();
  return entityImpl()->effectiveColor();
}

KvCmEntityColor KvDbEntity::fetchEntityColor() const {
  requireOpenForRead();
  return entityImpl()->effectiveColor().entityColor();
}

int16_t KvDbEntity::fetchColorIndex() const {
  requireOpenForRead();
  return entityImpl()->color_.indexValue();
}

KvDbObjectId KvDbEntity::fetchColorId() const {
  requireOpenForRead();
  return entityImpl()->colorId();
}

KvResult KvDbEntity::propertyEditCheck(PropertyEdit) const { return eOk; }

bool KvDbEntity::isPlanar() const { return false; }

KvResult KvDbEntity::setColorValue(const KvCmColor& color, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditColor)) return refused;
  requireOpenForWrite();
  entityImpl()->putColorValue(color.entityColor(), KvDbObjectId(), false);
  // A colour-book colour is kept once, as a colour object the entity refers to.
  if (!color.colorNameValue().isEmpty() && entityImpl()->database_)
    kvdbColorIdForName(this, color.namedColorKey());
  if (KvEntityContainer* c = subEntities ? entityImpl()->subEntityContainer() : nullptr)
    c->propagateColor(color);
  entityImpl()->propertyEdited(this, KvDbEntityImpl::EditedProperty::kColor, subEntities);
  return eOk;
}

KvResult KvDbEntity::putColorIndex(int16_t index, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditColor)) return refused;
  if (index < 0 || index > KvCmEntityColor::kIndexNone) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  entityImpl()->putColorIndex(index, subEntities);
  entityImpl()->propertyEdited(this, KvDbEntityImpl::EditedProperty::kColor, subEntities);
  return eOk;
}

KvResult KvDbEntity::putColorId(KvDbObjectId colorId, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditColor)) return refused;
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  KvCmEntityColor packed = impl->color_;
  if (!colorId.isNull()) packed = kvdbColorOfObject(colorId).entityColor();
  impl->putColorValue(packed, colorId, false);
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateColorId(colorId);
  impl->propertyEdited(this, KvDbEntityImpl::EditedProperty::kColor, subEntities);
  return eOk;
}

uint32_t KvDbEntity::fetchTransparency() const {
  requireOpenForRead();
  return entityImpl()->transparency_;
}

void KvDbEntity::putTransparency(uint32_t transparency, bool subEntities) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  impl->setFlags_ |= KvDbEntitySetFlags::kTransparency;
  impl->transparency_ = transparency;
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateTransparency(transparency);
}

// --- layer and linetype ----------------------------------------------------------------------

KvDbObjectId KvDbEntity::layerObjectId() const {
  KvDbEntityImpl* impl = requireOpenForRead() ? entityImpl() : nullptr;
  if (!impl->layerId_.isNull() || !impl->database_) return impl->layerId_;
  const KvDbObjectId zero = recordIdIn(impl->database_->layerTableId(), KvString(u"0"));
  if (!zero.isNull() && zero.database() == impl->database_) impl->layerId_ = zero;
  return zero;
}

KvString KvDbEntity::fetchLayerName() const {
  const KvDbObjectId id = layerObjectId();
  return id.isNull() ? KvString() : kvdbRecordNameOf(id);
}

KvResult KvDbEntity::putLayerId(KvDbObjectId layer, bool subEntities, bool allowHidden) {
  if (const KvResult refused = propertyEditCheck(kEditLayer)) return refused;
  if (!allowHidden && (isHiddenLayer(layer) || isHiddenLayer(entityImpl()->layerId_)))
    return eHiddenLayerNotAllowed;
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  impl->putLayerId(layer, false);
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateLayer(layer);
  return eOk;
}

void kvdbPutLayerForFileForm(KvDbEntity* entity, KvDbObjectId layer) {
  entity->requireOpenForWrite();
  entity->entityImpl()->putLayerId(layer, false);
}

KvResult KvDbEntity::setLayerByName(const KvString& name, bool subEntities, bool allowHidden) {
  if (const KvResult refused = propertyEditCheck(kEditLayer)) return refused;
  KvDbDatabase* database = entityImpl()->database_;
  if (!database) return eNoDatabase;
  const KvDbObjectId layer = recordIdIn(database->layerTableId(), name);
  if (layer.isNull()) return eKeyNotFound;
  return putLayerId(layer, subEntities, allowHidden);
}

KvDbObjectId KvDbEntity::fetchLinetypeId() const {
  requireOpenForRead();
  KvDbEntityImpl* impl = entityImpl();
  const KvDbObjectId id = impl->effectiveLinetypeId();
  if (impl->linetypeId_.isNull() && !id.isNull() && id.database() == impl->database_)
    impl->linetypeId_ = id;
  return id;
}

KvString KvDbEntity::fetchLinetypeName() const {
  const KvDbObjectId id = fetchLinetypeId();
  return id.isNull() ? KvString() : kvdbRecordNameOf(id);
}

KvResult KvDbEntity::putLinetypeId(KvDbObjectId linetype, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditLinetype)) return refused;
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  impl->putLinetypeId(linetype);
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateLinetype(linetype);
  return eOk;
}

KvResult KvDbEntity::putLinetypeByName(const KvString& name, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditLinetype)) return refused;
  requireOpenForWrite();
  KvDbDatabase* database = entityImpl()->database_;
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId linetype = recordIdIn(database->linetypeTableId(), name);
  if (linetype.isNull()) kvThrowError(eInvalidSymbolTableName);
  return putLinetypeId(linetype, subEntities);
}

double KvDbEntity::fetchLinetypeScale() const {
  requireOpenForRead();
  return entityImpl()->linetypeScale_;
}

KvResult KvDbEntity::putLinetypeScale(double scale, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditLinetypeScale)) return refused;
  requireOpenForWrite();
  entityImpl()->putLinetypeScale(scale, subEntities);
  return eOk;
}

int32_t KvDbEntity::fetchLineWeight() const {
  requireOpenForRead();
  return kvdbEntityLineWeightFromIndex(entityImpl()->lineWeightIndex_);
}

KvResult KvDbEntity::putLineWeight(int32_t lineWeight, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditLineWeight)) return refused;
  requireOpenForWrite();
  entityImpl()->putLineWeight(lineWeight, subEntities);
  return eOk;
}

// --- plot style, material, visual styles -------------------------------------------------------

int8_t KvDbEntity::fetchPlotStyleNameType() const {
  requireOpenForRead();
  return entityImpl()->plotStyleType_;
}

KvDbObjectId KvDbEntityImpl::materialOfKind() const {
  const KvDbObjectId stored = materialId();
  if (!stored.isNull() || !database_) return stored;
  switch (materialKind()) {
    case 0: return database_->byLayerMaterialId();
    case 1: return database_->byBlockMaterialId();
    case 2: return database_->globalMaterialId();
    default: return stored;
  }
}

KvDbObjectId KvDbEntityImpl::effectivePlotStyleId() const {
  const KvDbObjectId stored = plotStyleId();
  if (!stored.isNull() || !database_) return stored;
  const KvDbObjectId dictionaryId = database_->plotStyleNameDictionaryId(false);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return stored;
  const KvSmartPtr<KvDbDictionaryWithDefault> dictionary =
      KvSmartPtr<KvDbDictionaryWithDefault>::queryFrom(object.get());
  return dictionary ? dictionary->defaultId() : KvDbObjectId();
}

KvDbObjectId KvDbEntity::fetchPlotStyleNameId() const {
  requireOpenForRead();
  KvDbEntityImpl* impl = entityImpl();
  const KvDbObjectId entry = impl->effectivePlotStyleId();
  if (impl->plotStyleId().isNull() && !entry.isNull() && entry.database() == impl->database_)
    impl->putPlotStyleId(entry);
  return entry;
}

KvResult KvDbEntity::assignPlotStyleName(int8_t type, KvDbObjectId id, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditPlotStyle)) return refused;
  const KvDbHeaderVariables* h = headerOf(entityImpl()->database_);
  if (h && h->vars.PSTYLEMODE) return ePlotStyleInColorDependentMode;
  requireOpenForWrite();
  entityImpl()->putPlotStyleName(type, id, subEntities);
  return eOk;
}

KvResult KvDbEntity::putPlotStyleNameByName(const KvString& name, bool subEntities) {
  KvDbDatabase* database = entityImpl()->database_;
  if (!database) kvThrowError(eNoDatabase);
  if (database->databaseImpl()->header_.vars.PSTYLEMODE) return ePlotStyleInColorDependentMode;
  const KvDbObjectId dictionaryId = database->plotStyleNameDictionaryId(true);
  KvDbObjectId entry;
  if (!dictionaryId.isNull()) {
    const KvDbDictionaryPtr dictionary =
        KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow(KvDb::openForReading).get());
    if (dictionary) entry = dictionary->idFor(name);
  }
  if (!entry.isNull()) return assignPlotStyleName(3, entry, subEntities);
  if (name.compareIgnoringCase(u"ByLayer") == 0)
    return assignPlotStyleName(0, KvDbObjectId(), subEntities);
  if (name.compareIgnoringCase(u"ByBlock") == 0)
    return assignPlotStyleName(1, KvDbObjectId(), subEntities);
  kvdbPlotStyleIdForName(database, name, entry);
  return assignPlotStyleName(3, entry, subEntities);
}

KvDbObjectId KvDbEntity::fetchMaterialId() const {
  requireOpenForRead();
  KvDbEntityImpl* impl = entityImpl();
  const KvDbObjectId material = impl->materialOfKind();
  if (impl->materialId().isNull() && !material.isNull() && material.database() == impl->database_)
    impl->putStoredMaterialId(material);
  return material;
}

KvResult KvDbEntity::putMaterialByName(const KvString& name, bool subEntities) {
  requireOpenForWrite();
  KvDbDatabase* database = entityImpl()->database_;
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId dictionaryId = database->materialDictionaryId(true);
  KvDbObjectId material;
  if (!dictionaryId.isNull()) {
    const KvDbDictionaryPtr dictionary =
        KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow(KvDb::openForReading).get());
    if (dictionary) material = dictionary->idFor(name);
  }
  if (material.isNull()) kvThrowError(eInvalidSymbolTableName);
  return putMaterialId(material, subEntities);
}

KvResult KvDbEntity::putMaterialId(KvDbObjectId material, bool subEntities) {
  if (const KvResult refused = propertyEditCheck(kEditMaterial)) return refused;
  requireOpenForWrite();
  entityImpl()->putMaterialId(material, subEntities);
  entityImpl()->propertyEdited(this, KvDbEntityImpl::EditedProperty::kMaterial, subEntities);
  return eOk;
}

KvDbObjectId KvDbEntity::fetchVisualStyleId(int32_t kind) const {
  requireOpenForRead();
  if (kind < 0 || kind > 2) kvThrowError(eInvalidIndex);
  return entityImpl()->entityVisualStyleId(kind);
}

KvResult KvDbEntity::putVisualStyleId(KvDbObjectId style, int32_t kind, bool subEntities) {
  if (kind < 0 || kind > 2) return eInvalidIndex;
  requireOpenForWrite();
  entityImpl()->putEntityVisualStyleId(kind, style);
  if (KvEntityContainer* c = subEntities ? entityImpl()->subEntityContainer() : nullptr)
    c->propagateVisualStyle(style, kind);
  return eOk;
}

// --- visibility and shadows --------------------------------------------------------------------

int32_t KvDbEntity::fetchVisibility() const {
  if (auto* o = kvdbEntityOverrule<KvDbVisibilityOverrule>(this, KvDbOverruleKind::kVisibility))
    return o->fetchVisibility(this);
  return fetchVisibilityDefault();
}

KvResult KvDbEntity::putVisibility(int32_t visibility, bool subEntities) {
  // Asked before any overrule, so that an overrule cannot make a refused entity visible.
  if (const KvResult refused = propertyEditCheck(kEditVisibility)) return refused;
  if (auto* o = kvdbEntityOverrule<KvDbVisibilityOverrule>(this, KvDbOverruleKind::kVisibility))
    o->putVisibility(this, visibility, subEntities);
  else
    putVisibilityDefault(visibility, subEntities);
  return eOk;
}

int32_t KvDbEntity::fetchVisibilityDefault() const {
  requireOpenForRead();
  return (entityImpl()->entityFlags_ & KvDbEntityFlags::kInvisible) ? 1 : 0;
}

void KvDbEntity::putVisibilityDefault(int32_t visibility, bool subEntities) {
  requireOpenForWrite(false);
  KvDbEntityImpl* impl = entityImpl();
  if (!impl->id_.isNull()) {
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoVisibility);
      recorder->writeInt16((impl->entityFlags_ & KvDbEntityFlags::kInvisible) ? 1 : 0);
      recorder->writeInt16(subEntities ? 1 : 0);
    }
  }
  impl->putVisibility(visibility == 1, subEntities);
}

void KvDbEntity::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  const int16_t kind = filer->readInt16();
  if (kind != kUndoVisibility) kvThrowError(eDwgObjectImproperlyRead);
  const bool invisible = filer->readInt16() != 0;
  const bool subEntities = filer->readInt16() != 0;
  // The stored state is put back by the default body, not the public setter: a visibility
  // overrule or an edit refusal must not keep undo from restoring what was there.
  putVisibilityDefault(invisible ? 1 : 0, subEntities);
}

KvResult KvDbEntity::openHook(KvDb::OpenMode mode) {
  if (const KvResult refused = KvDbObject::openHook(mode)) return refused;
  const KvDbEntityImpl* impl = entityImpl();
  if (mode == KvDb::openForReading || !impl->database_) return eOk;
  const KvDbHostAppServices* host = impl->database_->hostServices();
  if (!host || !host->fetchHonourLockedLayer()) return eOk;
  KvDbObjectId layer = impl->layerId_;
  if (layer.isNull()) layer = recordIdIn(impl->database_->layerTableId(), KvString(u"0"));
  KvDbObjectPtr object;
  if (layer.isNull() || layer.openCore(object, KvDb::openForReading) != eOk) return eOk;
  const KvSmartPtr<KvDbLayerTableRecord> record = KvDbLayerTableRecord::cast(object.get());
  return record && record->isLocked() ? eOnLockedLayer : eOk;
}

bool KvDbEntity::fetchCastsShadows() const {
  requireOpenForRead();
  return !(entityImpl()->entityFlags_ & KvDbEntityFlags::kNoCastShadows);
}

void KvDbEntity::putCastsShadows(bool casts) {
  requireOpenForWrite();
  uint8_t& f = entityImpl()->entityFlags_;
  f = casts ? uint8_t(f & ~KvDbEntityFlags::kNoCastShadows)
            : uint8_t(f | KvDbEntityFlags::kNoCastShadows);
}

bool KvDbEntity::fetchReceivesShadows() const {
  requireOpenForRead();
  return !(entityImpl()->entityFlags_ & KvDbEntityFlags::kNoReceiveShadows);
}

void KvDbEntity::putReceivesShadows(bool receives) {
  requireOpenForWrite();
  uint8_t& f = entityImpl()->entityFlags_;
  f = receives ? uint8_t(f & ~KvDbEntityFlags::kNoReceiveShadows)
               : uint8_t(f | KvDbEntityFlags::kNoReceiveShadows);
}

// --- defaults and copies -----------------------------------------------------------------------

KvResult KvDbEntity::applyDatabaseDefaults(KvDbDatabase* database, bool subEntities) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = entityImpl();
  KvDbDatabase* own = impl->database_;
  if (!own) own = database;
  if (!own) kvThrowError(eNoDatabase);
  if (database && database != own) kvThrowError(eWrongDatabase);
  impl->database_ = own;
  const KvDbHeader::Variables& v = own->databaseImpl()->header_.vars;
  if (impl->layerId_.isNull()) impl->putLayerId(v.CLAYER, false);
  if (impl->linetypeId_.isNull()) impl->putLinetypeId(v.CELTYPE);
  // An empty CMATERIAL leaves the material kind alone: storing its null id would turn an entity's
  // ByBlock or Global material into ByLayer.
  if (impl->materialId().isNull() && !v.CMATERIAL.isNull()) impl->putMaterialId(v.CMATERIAL, false);
  const uint8_t set = impl->setFlags_;
  if (!(set & KvDbEntitySetFlags::kColor)) setColorValue(v.CECOLOR, false);
  if (!(set & KvDbEntitySetFlags::kLinetypeScale)) impl->linetypeScale_ = v.CELTSCALE;
  if (!(set & KvDbEntitySetFlags::kLineWeight))
    impl->lineWeightIndex_ = kvdbEntityLineWeightIndex(v.CELWEIGHT);
  if (!(set & KvDbEntitySetFlags::kPlotStyle)) {
    impl->plotStyleType_ = int8_t(v.CEPSNTYPE);
    impl->setFlags_ |= KvDbEntitySetFlags::kPlotStyle;
  }
  if (impl->plotStyleId().isNull()) impl->putPlotStyleId(v.CEPSNID);
  impl->entityFlags_ =
      uint8_t((impl->entityFlags_ & ~(KvDbEntityFlags::kInvisible | KvDbEntityFlags::kShadowBits)) |
              (v.CSHADOW & KvDbEntityFlags::kShadowBits));
  if (!(set & KvDbEntitySetFlags::kThickness)) impl->putThickness(v.THICKNESS);
  if (!(set & KvDbEntitySetFlags::kTransparency))
    impl->transparency_ = v.CETRANSPARENCY.serializeOut();
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateDatabaseDefaults(own);
  return databaseDefaultsHook(own, subEntities);
}

KvResult KvDbEntity::databaseDefaultsHook(KvDbDatabase*, bool) { return eOk; }

void KvDbEntity::copyPropertiesFrom(const KvDbEntity* source, bool subEntities) {
  if (!source) kvThrowError(eNullEntityPointer);
  requireOpenForWrite();
  source->requireOpenForRead();
  KvDbEntityImpl* impl = entityImpl();
  impl->copyCommonProperties(*source->entityImpl());
  if (KvEntityContainer* c = subEntities ? impl->subEntityContainer() : nullptr)
    c->propagateProperties(source);
}

KvDbObjectId KvDbEntity::ownerBlockRecord() const {
  requireOpenForRead();
  const KvDbDatabase* database = entityImpl()->database_;
  if (!database) return KvDbObjectId();
  // The block table record class lives elsewhere; it is found by its built-in type. The walk is
  // bounded so that an owner cycle in a damaged drawing cannot hold it.
  KvDbObjectId current = ownerObjectId();
  for (int32_t step = 0; step < 64 && !current.isNull(); ++step) {
    if (kvdbDerivesFromBuiltin(current.objectClass(), KvDbBuiltinType::kBlockTableRecord))
      return current;
    KvDbObjectPtr owner;
    if (current.openCore(owner, KvDb::openForReading) != eOk) return KvDbObjectId();
    current = owner->ownerObjectId();
  }
  return KvDbObjectId();
}
