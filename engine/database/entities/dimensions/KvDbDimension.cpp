#include "KvDbDimension.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbEntityExtensions.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleRef.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbDimensionXData.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntityExtensions.h"
#include "KvDbField.h"
#include "KvDbIdMapping.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMessageText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectFields.h"
#include "KvDbProxyData.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvGePlane.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvTextConversion.h"

namespace {

constexpr double kAngleLimit = 1e10;
constexpr double kZero = 1e-10;

// Message texts of the host's table.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgBlockRotation = 698;
constexpr int32_t kMsgObliqueAngle = 699;
constexpr int32_t kMsgTextRotation = 700;
constexpr int32_t kMsgSetToZero = 770;
constexpr int32_t kMsgTextStyleNull = 701;
constexpr int32_t kMsgTextStyleRecord = 702;
constexpr int32_t kMsgSetToDefault = 563;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgBlockErased = 746;
constexpr int32_t kMsgBlockRecord = 747;
constexpr int32_t kMsgBlockMissing = 748;

const KvChar kConstraintLayer[] = u"*ADSK_CONSTRAINTS";

// The drawable flags a dimension adds to an entity's: the graphics system treats its contents as
// those of a block reference.
constexpr uint32_t kDimensionDrawableFlags = 0x85;

KvDbObjectId findRecord(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull() || name.isEmpty()) return KvDbObjectId();
  const KvSmartPtr<KvDbObject> object = tableId.open();
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

KvDbDimensionObjectContextDataPtr scaleContextOf(const KvDbDimension& dimension) {
  return kvdbDimensionScaleContext(dimension);
}

// A representation other than the default one holds its own placement; the default one shows
// the dimension's.
KvDbDimensionObjectContextDataPtr ownScaleContextOf(const KvDbDimension& dimension) {
  KvDbDimensionObjectContextDataPtr data = scaleContextOf(dimension);
  return data && !data->isDefaultRepresentation() ? data : KvDbDimensionObjectContextDataPtr();
}

}  // namespace

// --- implementation ---------------------------------------------------------------------------

KvDbDimensionImpl::KvDbDimensionImpl() { createContextDataManager(); }
KvDbDimensionImpl::~KvDbDimensionImpl() = default;

KvDbDimensionImpl* KvDbDimensionImpl::of(const KvDbDimension* dimension) {
  return static_cast<KvDbDimensionImpl*>(KvDbEntityImpl::of(dimension));
}

std::vector<KvDbDimensionObjectContextDataPtr> KvDbDimensionImpl::representations() const {
  std::vector<KvDbDimensionObjectContextDataPtr> found;
  const KvDbObjectContextDataManager* manager = contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
  if (!scales) return found;
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    if (!entry.data) continue;
    KvDbDimensionObjectContextDataPtr data =
        KvDbDimensionObjectContextData::query(entry.data.get());
    if (!data)
      throw KvError_NotThatKindOfClass(entry.data->dynamicClass(),
                                       KvDbDimensionObjectContextData::staticClass());
    found.push_back(std::move(data));
  }
  return found;
}

KvGeMatrix3d kvdbDimPlaneToWorld(const KvGeVector3d& normal) {
  if (normal.x == 0.0 && normal.y == 0.0 && normal.z > 0.0) return KvGeMatrix3d();
  return KvGeMatrix3d::ocsToWcsMatrix(normal);
}

KvGeMatrix3d kvdbDimWorldToPlane(const KvGeVector3d& normal) {
  if (normal.x == 0.0 && normal.y == 0.0 && normal.z > 0.0) return KvGeMatrix3d();
  return KvGeMatrix3d::wcsToOcsMatrix(normal);
}

int16_t KvDbDimensionImpl::dxfFlags() const {
  int16_t flags = dimensionTypeCode();
  if (blockExclusive_) flags |= 32;
  if (ordinateXType_) flags |= 64;
  if (userTextPosition_) flags |= 128;
  return flags;
}

KvGePoint3d KvDbDimensionImpl::blockInsertionWorldPoint() const {
  KvGePoint3d point(blockInsertionPoint_.x, blockInsertionPoint_.y, textPosition_.z);
  return point.applyMatrix(kvdbDimPlaneToWorld(normal_));
}

KvResult KvDbDimensionImpl::transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) {
  const KvGeMatrix3d oldToWorld = kvdbDimPlaneToWorld(normal_);
  KvGeVector3d normal = normal_;
  normal.applyMatrix(matrix);
  const double length = normal.length();
  if (!(length > kZero)) return eCannotScaleNonUniformly;
  normal_ = normal * (1.0 / length);
  const KvGeMatrix3d planeMap = kvdbDimWorldToPlane(normal_) * matrix * oldToWorld;
  const double oldElevation = textPosition_.z;
  definitionPoint_.applyMatrix(matrix);
  textPosition_.applyMatrix(planeMap);
  if (alsoHorizontalRotation) {
    KvGeVector3d h(std::cos(horizontalRotation_), std::sin(horizontalRotation_), 0.0);
    h.applyMatrix(planeMap);
    horizontalRotation_ = std::atan2(h.y, h.x);
  }
  KvGeVector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double scale[3];
  for (int i = 0; i < 3; ++i)
    scale[i] = axes[i].applyMatrix(matrix).length();
  if (id_.isNull()) {
    KvGePoint3d insertion(blockInsertionPoint_.x, blockInsertionPoint_.y, 0.0);
    insertion.applyMatrix(planeMap);
    blockInsertionPoint_ = KvGePoint2d(insertion.x, insertion.y);
    const double r = std::fabs(blockRotation_) > kAngleLimit ? 0.0 : blockRotation_;
    KvGeVector3d d(std::cos(r), std::sin(r), 0.0);
    d.applyMatrix(planeMap);
    blockRotation_ = std::atan2(d.y, d.x);
    blockScale_ = KvGeScale3d(blockScale_.sx * scale[0], blockScale_.sy * scale[1],
                              blockScale_.sz * scale[2]);
  }
  for (double s : scale) {
    if (std::fabs(s - 1.0) > kZero) {
      measurement_ = -1.0;
      break;
    }
  }
  // The representations at the annotation scales move with the dimension. Their text position
  // lies in the dimension's plane at its elevation, as the dimension's own does, so it takes the
  // map between the planes rather than the world transform its points take.
  for (const KvDbDimensionObjectContextDataPtr& data : representations()) {
    const KvGePoint2d text = data->fetchTextPosition();
    data->transformBy(matrix);
    KvGePoint3d moved(text.x, text.y, oldElevation);
    moved.applyMatrix(planeMap);
    data->putTextPosition(KvGePoint2d(moved.x, moved.y));
  }
  return eOk;
}

void KvDbDimensionImpl::applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                                       const KvGeMatrix3d& toWorld) {
  definitionPoint_.applyMatrix(toPlane);
  definitionPoint_.z = elevation;
  definitionPoint_.applyMatrix(toWorld);
  textPosition_.z = elevation;
}

void KvDbDimensionImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  // A style that is no dimension style gives way to the drawing's first one; the dimension
  // keeps its looks under it through overrides of the drawing's current values.
  const KvDbObjectId styleBefore = dimStyleId_;
  DimStyleRef<KvDbEntityImpl>::audit(self, info);
  if (info.isFixing() && dimStyleId_ != styleBefore && !dimStyleId_.isNull()) {
    static_cast<KvDbDimension*>(self)->keepLooksUnderStyle(dimStyleId_);
    kvdbDimensionFollowStyle(id_, styleBefore, false);
    kvdbDimensionFollowStyle(id_, dimStyleId_, true);
  }
  struct Checked {
    double* value;
    int32_t message;
  };
  const Checked checked[] = {{&blockRotation_, kMsgBlockRotation},
                             {&obliqueAngle_, kMsgObliqueAngle},
                             {&textRotation_, kMsgTextRotation}};
  int32_t errors = 0;
  for (const Checked& c : checked) {
    if (!(std::fabs(*c.value) > kAngleLimit)) continue;
    ++errors;
    info.printError(self, kvdbMessageText(self, c.message, *c.value),
                    kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToZero));
    if (info.isFixing()) *c.value = 0.0;
  }
  errors += auditTextStyle(self, info);
  info.addErrorsFound(errors);
  if (info.isFixing()) info.addErrorsFixed(errors);
  auditBlock(self, info);
}

void KvDbDimensionImpl::auditBlock(KvDbObject* self, KvAuditInfo& info) {
  // Without the recompute module there is nothing to build the block with, and the drawing
  // shows the dimension as it is.
  if (self->isMarkedErased() || !lacksBlock() ||
      !KvDbDimensionRecomputePE::extensionOf(static_cast<KvDbDimension*>(self)))
    return;
  const KvString handle = blockId_.handleText();
  const int32_t message = blockId_.isNull()          ? kMsgBlockMissing
                          : blockId_.objectErased() ? kMsgBlockErased
                                                    : kMsgBlockRecord;
  info.addErrorsFound(1);
  info.printError(self, kvdbMessageText(self, message, handle.c_str()),
                  kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgCreated));
  if (!info.isFixing()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  if (rebuildMissingBlock(static_cast<KvDbDimension*>(self))) info.addErrorsFixed(1);
}

// The text style the dimension draws with (its style's, or its own override) must be a text
// style record; when fixing, an override makes the dimension use the drawing's first one.
int32_t KvDbDimensionImpl::auditTextStyle(KvDbObject* self, KvAuditInfo& info) {
  auto* dimension = static_cast<KvDbDimension*>(self);
  if (!database_) return 0;
  const KvDbDimStyleTableRecordPtr effective = KvDbDimStyleTableRecord::createInstance();
  try {
    dimension->fetchEffectiveStyle(*effective);
  } catch (const KvError&) {
    // A style of another kind, left so by an audit that does not fix: already reported as the
    // style reference's finding, and nothing to read a text style from.
    return 0;
  }
  const KvDbObjectId textStyle = effective->fetchDimtxsty();
  int32_t message = 0;
  if (textStyle.isNull()) {
    message = kMsgTextStyleNull;
  } else {
    KvDbObjectPtr opened;
    if (textStyle.openCore(opened, KvDb::openForReading) != eOk ||
        !KvDbTextStyleTableRecord::query(opened.get()))
      message = kMsgTextStyleRecord;
  }
  if (!message) return 0;
  info.printError(self, kvdbMessageText(self, message), kvdbMessageText(self, kMsgInvalid),
                  kvdbMessageText(self, kMsgSetToDefault));
  if (info.isFixing()) {
    const KvDbObjectId first = KvDbMTextImpl::firstTextStyleOf(database_);
    effective->dimStyleImpl()->vars_.dimtxsty = first;
    // Overrides are kept against the style the values were read through: a dimension without a
    // style id reads the drawing's first style.
    const KvDbObjectId against = dimStyleId_.isNull() ? kvdbFirstDimStyleId(database_) : dimStyleId_;
    if (!against.isNull()) kvdbWriteDimStyleOverrides(against, *self, *effective);
  }
  return 1;
}

KvDbDimensionObjectContextDataPtr kvdbDimensionScaleContext(const KvDbDimension& dimension) {
  const KvDbObjectContextDataPtr current = KvDbEntityImpl::of(&dimension)->currentContextData();
  if (!current) return KvDbDimensionObjectContextDataPtr();
  KvDbDimensionObjectContextDataPtr data = KvDbDimensionObjectContextData::query(current.get());
  if (!data)
    throw KvError_NotThatKindOfClass(current->dynamicClass(),
                                     KvDbDimensionObjectContextData::staticClass());
  return data;
}

// --- public class -----------------------------------------------------------------------------

KvRxClass* KvDbDimension::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kDimension); }

KvRxClass* KvDbDimension::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbDimension::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

KvDbDimension::KvDbDimension(KvDbDimensionImpl* impl) : KvDbEntity(impl) {}

KvDbDimensionImpl* KvDbDimension::dimensionImpl() const { return KvDbDimensionImpl::of(this); }

KvResult KvDbDimension::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvDbDimensionImpl* impl = dimensionImpl();
  plane.set(impl->definitionPoint_, impl->normal_);
  planarity = 1;
  return eOk;
}

KvGeMatrix3d KvDbDimension::fetchEcsMatrix() const {
  requireOpenForRead();
  return kvdbDimPlaneToWorld(dimensionImpl()->normal_);
}

KvResult KvDbDimension::compoundTransformDefault(KvGeMatrix3d& matrix) const {
  matrix = fetchBlockTransform();
  return eOk;
}

uint32_t KvDbDimension::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return KvDbEntity::applyTraitsDefault(traits) | kDimensionDrawableFlags;
}

KvResult KvDbDimension::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk) return base;
  KvDbDatabase* own = owningDatabase();
  if (!own) own = database;
  if (!own) return eOk;
  KvDbDimensionImpl* impl = dimensionImpl();
  // A name the layer table lacks (or ".", none) leaves the dimension where it is.
  if (impl->layerId_ == own->fetchCLAYER()) {
    const KvString name = own->fetchDIMLAYER();
    if (!name.isEmpty() && name != KvString(u".")) (void)setLayerByName(name, subEntities);
  }
  if (impl->dimStyleId_.isNull()) putDimensionStyle(own->fetchDIMSTYLE());
  const KvDbObjectId style = impl->dimStyleId_;
  if (style.isNull()) return eOk;
  const KvDbDimStyleTableRecordPtr values = KvDbDimStyleTableRecord::createInstance();
  KvDbObjectId childStyle;
  own->dimVarsForDimensionClass(dynamicClass(), values.get(), childStyle);
  kvdbWriteDimStyleOverrides(style, *this, *values);
  return eOk;
}

KvSmartPtr<KvDbObject> KvDbDimension::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                           bool primary) {
  KvSmartPtr<KvDbObject> made = KvDbEntity::copyForOtherDatabase(owner, map, primary);
  const int32_t context = map.cloneContext();
  namespace C = KvDbCloneContext;
  if (!made || (context != C::kWholeDatabase && (context < C::kCopyObjects ||
                                                 context > C::kCopyObjectsToOtherDatabase)))
    return made;
  const KvDbDimensionPtr copy = KvDbDimension::query(made.get());
  if (!copy) throw KvError_NotThatKindOfClass(made->dynamicClass(), KvDbDimension::staticClass());
  KvDbDatabase* target = map.destinationDatabase();
  const KvDbObjectId blockId = dimensionImpl()->blockId_;
  if (!target || target == owningDatabase() || blockId.isNull()) return made;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockId.open().get());
  if (!block || block->isAnonymous()) return made;
  const KvSmartPtr<KvDbSymbolTable> blocks =
      KvDbSymbolTable::cast(target->blockTableId().open().get());
  if (!blocks || blocks->fetchRecordId(block->fetchName()).isNull()) return made;
  copy->putDimBlockId(KvDbObjectId(), true);
  return made;
}

KvSmartPtr<KvDbObject> KvDbDimension::copyDeep(KvDbObject* owner, KvDbIdMapping& map,
                                               bool primary) {
  KvSmartPtr<KvDbObject> made = KvDbEntity::copyDeep(owner, map, primary);
  if (!made) return made;
  const KvDbDimensionPtr copy = KvDbDimension::query(made.get());
  if (!copy) throw KvError_NotThatKindOfClass(made->dynamicClass(), KvDbDimension::staticClass());
  if (map.cloneContext() != KvDbCloneContext::kCopyObjects) return made;
  const KvDbDimensionImpl* copied = copy->dimensionImpl();
  KvDbCloneIdPair block{copied->blockId_, KvDbObjectId()};
  KvDbDimensionImpl* impl = dimensionImpl();
  if (!block.key.isNull() && map.lookup(block) && block.cloned && copied->blockExclusive_) {
    impl->blockExclusive_ = true;
    return made;
  }
  // A change of this dimension like any other (undo, then the notices of its closing, to its
  // owner too), the copy reading it while it is open for read.
  upgradeToWrite();
  if (isOpenForWrite()) requireOpenForWrite();
  impl->blockExclusive_ = false;
  impl->setState(KvDbObjectState::kGraphicsModified);
  return made;
}

KvDbObjectId KvDbDimension::fetchDimensionStyle() const {
  requireOpenForRead();
  return dimensionImpl()->dimStyleId_;
}

namespace {

// Whether the style record (open or not) says annotative; false for none.
bool styleIsAnnotative(KvDbObjectId style) {
  KvDbObjectPtr record;
  if (style.isNull() || style.openCore(record, KvDb::openForReading) != eOk || !record)
    return false;
  const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(record.get());
  return annotative && annotative->isAnnotative(record.get());
}

}  // namespace

void KvDbDimension::putDimensionStyle(KvDbObjectId style) {
  requireOpenForRead();
  KvDbDimensionImpl* impl = dimensionImpl();
  if (style == impl->dimStyleId_) return;
  // A new dimension joins its style's reactors when it closes, once it has an id for certain.
  const bool follows = !impl->hasState(KvDbObjectState::kNew) && !impl->id_.isNull();
  if (follows && !style.isNull()) {
    // Nothing is changed before a style of another class is refused. The old style is not
    // checked: a dimension that holds a wrong one must still be able to leave it.
    KvDbObjectPtr opened;
    if (style.openCore(opened, KvDb::openForReading, true) == eOk &&
        !KvDbDimStyleTableRecord::query(opened.get()))
      throw KvError_NotThatKindOfClass(opened->dynamicClass(),
                                       KvDbDimStyleTableRecord::staticClass());
  }
  requireOpenForWrite();
  if (follows) {
    kvdbDimensionFollowStyle(impl->id_, impl->dimStyleId_, false);
    kvdbDimensionFollowStyle(impl->id_, style, true);
  }
  // A dimension moved between an annotative and a plain style becomes what its new style is,
  // its sizes taken from the style it had.
  const bool wasAnnotative = styleIsAnnotative(impl->dimStyleId_);
  const bool becomesAnnotative = styleIsAnnotative(style);
  if (wasAnnotative != becomesAnnotative && impl->database_)
    if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
            KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(this))
      annotative->setAnnotative(this, becomesAnnotative);
  impl->dimStyleId_ = style;
}

void kvdbDimensionFollowStyle(KvDbObjectId dimension, KvDbObjectId style, bool follow) {
  if (dimension.isNull() || style.isNull()) return;
  KvDbObjectPtr opened;
  if (style.openCore(opened, KvDb::openForReading, true) != eOk) return;
  // Joining or leaving is no change of the style's variables, so the dimensions already
  // following it are told of the style's close but rebuild nothing.
  if (follow) {
    if (!KvDbDimStyleTableRecord::query(opened.get()) || opened->hasPersistentReactor(dimension))
      return;
  } else if (!opened->hasPersistentReactor(dimension)) {
    return;
  }
  opened = nullptr;
  if (style.openCore(opened, KvDb::openForWriting, true) != eOk) return;
  if (follow)
    opened->attachPersistentReactor(dimension);
  else
    opened->detachPersistentReactor(dimension);
}

int16_t KvDbDimension::fetchTextFill(KvCmColor& color) const {
  const int16_t fill = fetchDimtfill();
  color = fetchDimtfillclr();
  return fill;
}

bool KvDbDimension::isFixedExtLineOn() const { return fetchDimfxlon() != 0; }

double KvDbDimension::fetchFixedExtLineLength() const { return fetchDimfxl(); }

namespace {

using LinetypeGetter = KvDbObjectId (KvDbDimension::*)() const;
using StyleLinetypeGetter = KvDbObjectId (KvDbDimStyleTableRecord::*)() const;

KvDbObjectId effectiveLinetype(const KvDbDimension& d, LinetypeGetter own,
                               StyleLinetypeGetter held) {
  const KvDbObjectId id = (d.*own)();
  if (!id.isNull()) return id;
  const KvDbDimStyleTableRecordPtr style =
      KvDbDimStyleTableRecord::query(d.fetchDimensionStyle().open().get());
  return style ? (style.get()->*held)() : KvDbObjectId();
}

}  // namespace

KvDbObjectId KvDbDimension::fetchEffectiveDimLinetype() const {
  return effectiveLinetype(*this, &KvDbDimension::fetchDimltype,
                           &KvDbDimStyleTableRecord::peekDimltype);
}

KvDbObjectId KvDbDimension::fetchEffectiveExtLine1Linetype() const {
  return effectiveLinetype(*this, &KvDbDimension::fetchDimltex1,
                           &KvDbDimStyleTableRecord::peekDimltex1);
}

KvDbObjectId KvDbDimension::fetchEffectiveExtLine2Linetype() const {
  return effectiveLinetype(*this, &KvDbDimension::fetchDimltex2,
                           &KvDbDimStyleTableRecord::peekDimltex2);
}

bool KvDbDimension::hasAssocDependency() const {
  // No module implements the associative framework: its objects are proxies, whose original
  // class is known by name only.
  const KvString wanted(u"AcDbAssocDependency");
  for (const KvDbObjectId& id : persistentReactorIds()) {
    const KvDbObjectPtr object = id.open();
    if (!object) continue;
    const KvDbProxyData* proxy = kvdbProxyDataOf(object.get());
    const KvRxClass* c = proxy ? proxy->originalClass() : object->dynamicClass();
    if (c && c->className().compareCodeUnits(wanted) == 0) return true;
  }
  return false;
}

bool kvdbDimBreakDataEnabled() { return true; }

KvGeVector3d KvDbDimension::fetchNormal() const {
  requireOpenForRead();
  return dimensionImpl()->normal_;
}

void KvDbDimension::putNormal(const KvGeVector3d& normal) {
  const double length = normal.length();
  if (!(length > kZero)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  dimensionImpl()->normal_ = normal * (1.0 / length);
}

KvGePoint3d KvDbDimension::fetchTextPosition() const {
  requireOpenForRead();
  const KvDbDimensionImpl* impl = dimensionImpl();
  KvGePoint3d point = impl->textPosition_;
  // A representation keeps the text's place in the plane; the elevation is the dimension's.
  if (const KvDbDimensionObjectContextDataPtr data = ownScaleContextOf(*this)) {
    const KvGePoint2d at = data->fetchTextPosition();
    point = KvGePoint3d(at.x, at.y, impl->textPosition_.z);
  }
  return point.applyMatrix(kvdbDimPlaneToWorld(impl->normal_));
}

void KvDbDimension::putTextPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  KvGePoint3d point = position;
  point.applyMatrix(kvdbDimWorldToPlane(impl->normal_));
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) impl->textPosition_ = point;
  if (data) {
    data->putTextPosition(KvGePoint2d(point.x, point.y));
    impl->textPosition_.z = point.z;
  }
}

bool KvDbDimension::isUsingDefaultTextPosition() const {
  requireOpenForRead();
  if (const KvDbDimensionObjectContextDataPtr data = ownScaleContextOf(*this))
    return data->fetchDefaultTextPosition();
  return !dimensionImpl()->userTextPosition_;
}

void KvDbDimension::useSetTextPosition() {
  requireOpenForWrite();
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) dimensionImpl()->userTextPosition_ = true;
  if (data) data->putDefaultTextPosition(false);
}

void KvDbDimension::useDefaultTextPosition() {
  requireOpenForWrite();
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) dimensionImpl()->userTextPosition_ = false;
  if (data) data->putDefaultTextPosition(true);
}

KvString KvDbDimension::fetchDimensionText() const {
  requireOpenForRead();
  return dimensionImpl()->dimensionText_;
}

void KvDbDimension::putDimensionText(const KvString& text) {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  impl->dimensionText_ = kvrxDecodeCharEscapes(text);
  // A dimension not yet in a drawing holds its fields itself: they all go with the old text.
  if (impl->id_.isNull())
    if (const KvRxDictionaryPtr held = KvRxDictionaryPtr::queryFrom(impl->pendingFields()))
      held->removeByKey(KvString(kvdbFieldDictionaryKey));
  // The field codes of the text become its "TEXT" field, which the block's text shows; the
  // dimension keeps the codes, so that every rebuild evaluates them again.
  kvdbDropTextField(this);
  if (const KvDbFieldPtr field = kvdbCreateFieldFromText(impl->dimensionText_, owningDatabase())) {
    putField(KvString(u"TEXT"), field.get());
    impl->dimensionText_ = field->composeFieldCode(KvDbFieldCodeOption::wrapMarkers);
  }
}

double KvDbDimension::fetchTextRotation() const {
  requireOpenForRead();
  if (const KvDbDimensionObjectContextDataPtr data = ownScaleContextOf(*this))
    return data->fetchTextRotation();
  return dimensionImpl()->textRotation_;
}

void KvDbDimension::putTextRotation(double radians) {
  requireOpenForWrite();
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) dimensionImpl()->textRotation_ = radians;
  if (data) data->putTextRotation(radians);
}

double KvDbDimension::fetchHorizontalRotation() const {
  requireOpenForRead();
  return dimensionImpl()->horizontalRotation_;
}

void KvDbDimension::putHorizontalRotation(double radians) {
  requireOpenForWrite();
  dimensionImpl()->horizontalRotation_ = radians;
}

double KvDbDimension::fetchMeasurement() const {
  requireOpenForRead();
  KvDbDimensionImpl* impl = dimensionImpl();
  // A measurement not yet taken (negative, as files without group 42 leave it) is taken on
  // first asking, when the dimension is open to store it; a reader gets what is stored. Without
  // the recompute module nothing is measured, and an erased style waits for the next rebuild.
  if (impl->measurement_ < 0.0 && impl->hasState(KvDbObjectState::kOpenForWrite) &&
      !impl->hasState(KvDbObjectState::kBeingUndone))
    if (const KvSmartPtr<KvDbDimensionRecomputePE> recompute =
            KvDbDimensionRecomputePE::extensionOf(this)) {
      auto* self = const_cast<KvDbDimension*>(this);
      self->replaceErasedStyle();
      recompute->updateMeasurement(self);
    }
  return impl->measurement_;
}

void KvDbDimension::putMeasurement(double value) {
  requireOpenForWrite();
  dimensionImpl()->measurement_ = value;
}

KvDbObjectId KvDbDimension::fetchDimBlockId() const {
  requireOpenForRead();
  // Each representation, the default one too, shows a block of its own; one that has none yet
  // shows the dimension's.
  if (const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this))
    if (const KvDbObjectId own = data->fetchBlockId(); !own.isNull()) return own;
  return dimensionImpl()->blockId_;
}

void KvDbDimension::putDimBlockId(KvDbObjectId block, bool exclusive) {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  impl->blockId_ = block;
  impl->blockExclusive_ = exclusive;
  if (!block.isNull()) impl->inMemoryBlock_ = nullptr;
  if (const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this)) data->putBlockId(block);
}

bool KvDbDimension::isDimBlockExclusive() const {
  requireOpenForRead();
  return dimensionImpl()->blockExclusive_;
}

void KvDbDimension::putBlockInsertionPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  KvGePoint3d inPlane = point;
  inPlane.applyMatrix(kvdbDimWorldToPlane(impl->normal_));
  impl->blockInsertionPoint_ = KvGePoint2d(inPlane.x, inPlane.y);
}

KvGePoint2d KvDbDimension::fetchBlockInsertionPoint() const {
  requireOpenForRead();
  return dimensionImpl()->blockInsertionPoint_;
}

KvGeScale3d KvDbDimension::fetchBlockScale() const {
  requireOpenForRead();
  return dimensionImpl()->blockScale_;
}

double KvDbDimension::fetchBlockRotation() const {
  requireOpenForRead();
  return dimensionImpl()->blockRotation_;
}

void KvDbDimension::resetBlockTransform() {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  impl->blockInsertionPoint_ = KvGePoint2d();
  impl->blockScale_ = KvGeScale3d(1.0, 1.0, 1.0);
  impl->blockRotation_ = 0.0;
}

KvGeMatrix3d KvDbDimension::fetchBlockTransform() const {
  requireOpenForRead();
  const KvDbDimensionImpl* impl = dimensionImpl();
  const double rotation =
      std::fabs(impl->blockRotation_) > kAngleLimit ? 0.0 : impl->blockRotation_;
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(
      impl->blockInsertionPoint_.x, impl->blockInsertionPoint_.y, impl->textPosition_.z));
  const KvGeMatrix3d scale = KvGeMatrix3d::scaleMatrix(impl->blockScale_);
  KvGeMatrix3d turn;
  if (rotation != 0.0) turn = KvGeMatrix3d::rotationMatrix(rotation, KvGeVector3d(0.0, 0.0, 1.0));
  return kvdbDimPlaneToWorld(impl->normal_) * move * scale * turn;
}

int32_t KvDbDimension::fetchAttachmentPoint() const {
  requireOpenForRead();
  return dimensionImpl()->attachmentPoint_;
}

void KvDbDimension::putAttachmentPoint(int32_t point) {
  requireOpenForWrite();
  dimensionImpl()->attachmentPoint_ = point;
}

int32_t KvDbDimension::fetchLineSpacingStyle() const {
  requireOpenForRead();
  return dimensionImpl()->lineSpacingStyle_;
}

void KvDbDimension::putLineSpacingStyle(int32_t style) {
  requireOpenForWrite();
  dimensionImpl()->lineSpacingStyle_ = style;
}

double KvDbDimension::fetchLineSpacingFactor() const {
  requireOpenForRead();
  return dimensionImpl()->lineSpacingFactor_;
}

void KvDbDimension::putLineSpacingFactor(double factor) {
  requireOpenForWrite();
  dimensionImpl()->lineSpacingFactor_ = factor;
}

void KvDbDimension::fetchTextSize(double& width, double& height) const {
  requireOpenForRead();
  const KvDbDimensionImpl* impl = dimensionImpl();
  // Measured when asked, from the block as it is now: measuring on every read would lay out the
  // text of each dimension for a value no conversion reads, and a size kept from the read would
  // go stale at the first rebuild. A dimension without a block of its own (a copy before its
  // first build) answers the size it came with.
  width = impl->textWidth_;
  height = impl->textHeight_;
  if (impl->blockId_.isNull()) return;
  KvDbObjectPtr object;
  if (impl->blockId_.openCore(object, KvDb::openForReading) != eOk) return;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(object.get());
  if (!block) return;
  // The last multiline text of the block gives the size; a block without one has no text.
  width = height = 0.0;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    KvDbObjectPtr entity;
    if (it->objectId().openCore(entity, KvDb::openForReading) != eOk) continue;
    if (const KvSmartPtr<KvDbMText> text = KvDbMText::query(entity.get())) {
      width = text->fetchActualWidth();
      height = text->fetchActualHeight();
    }
  }
}

bool KvDbDimension::isArrowFirstFlipped() const {
  requireOpenForRead();
  if (const KvDbDimensionObjectContextDataPtr data = ownScaleContextOf(*this))
    return data->fetchFirstArrowFlipped();
  return dimensionImpl()->flipArrow1_;
}

bool KvDbDimension::isArrowSecondFlipped() const {
  requireOpenForRead();
  if (const KvDbDimensionObjectContextDataPtr data = ownScaleContextOf(*this))
    return data->fetchSecondArrowFlipped();
  return dimensionImpl()->flipArrow2_;
}

void KvDbDimension::putArrowFirstFlipped(bool flipped) {
  requireOpenForWrite();
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) dimensionImpl()->flipArrow1_ = flipped;
  if (data) data->putFirstArrowFlipped(flipped);
}

void KvDbDimension::putArrowSecondFlipped(bool flipped) {
  requireOpenForWrite();
  const KvDbDimensionObjectContextDataPtr data = scaleContextOf(*this);
  if (!data || data->isDefaultRepresentation()) dimensionImpl()->flipArrow2_ = flipped;
  if (data) data->putSecondArrowFlipped(flipped);
}

uint8_t KvDbDimension::fetchDimVersion() const {
  requireOpenForRead();
  return dimensionImpl()->dimVersion_;
}

bool KvDbDimension::isConstraintDimension() const {
  requireOpenForRead();
  const KvDbObjectId layer = dimensionImpl()->layerId_;
  if (layer.isNull()) return false;
  const KvSmartPtr<KvDbObject> object = layer.open();
  const KvSmartPtr<KvDbSymbolTableRecord> record = KvDbSymbolTableRecord::cast(object.get());
  return record && record->fetchName() == kConstraintLayer;
}

KvResult KvDbDimension::copyTransformed(const KvGeMatrix3d& matrix,
                                       KvSmartPtr<KvDbEntity>& copy) const {
  copy = KvSmartPtr<KvDbEntity>();
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  const KvRxObjectPtr duplicated = duplicate();
  const KvDbDimensionPtr dimension = KvDbDimension::cast(duplicated.get());
  if (!dimension)
    throw KvError_NotThatKindOfClass(duplicated ? duplicated->dynamicClass() : nullptr,
                                     KvDbDimension::staticClass());
  // A copy is a new dimension in the transformed place: its text's horizontal turns along.
  const KvResult moved = dimension->transformWith(matrix, true);
  if (moved != eOk) return moved;
  copy = dimension;
  return eOk;
}

KvResult KvDbDimension::transformBy(const KvGeMatrix3d& matrix) {
  // A dimension's measurement and text cannot follow a stretch or shear.
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  return transformWith(matrix, false);
}

KvResult KvDbDimension::transformWith(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) {
  requireOpenForWrite();
  const KvResult moved = dimensionImpl()->transformImpl(matrix, alsoHorizontalRotation);
  if (moved != eOk) return moved;
  if (xDataFor(KvString(u"ACAD_DSTYLE_DIMJAG_POSITION"))) {
    KvGePoint3d jog = kvdbDstyleXdataJogPosition(*this);
    kvdbPutDstyleXdataJogPosition(*this, jog.applyMatrix(matrix));
  }
  transformXData(matrix);
  // Static breaks are points of the drawing: they move with the dimension. Breaks made by other
  // objects follow those objects instead.
  const KvDbObjectId dictionaryId = extensionDictionaryId();
  if (!dictionaryId.isNull()) {
    const KvSmartPtr<KvDbDictionary> dictionary =
        KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryId.open().get());
    const KvDbBreakDataPtr breaks = KvDbBreakData::query(
        dictionary ? dictionary->openFor(KvString(u"ACAD_BREAKDATA"), KvDb::openForWriting).get()
                   : nullptr);
    if (breaks)
      for (const KvDbBreakPointRefPtr& ref : breaks->fetchPointRefs()) {
        if (ref->fetchRefType() != 2) continue;
        KvGePoint3d p1 = ref->fetchBreakPoint1(), p2 = ref->fetchBreakPoint2();
        ref->putPoint1(p1.applyMatrix(matrix));
        ref->putPoint2(p2.applyMatrix(matrix));
      }
  }
  return eOk;
}

// --- helpers ----------------------------------------------------------------------------------

KvDbObjectId kvdbFindBlockIdByName(const KvString& name, KvDbDatabase* database) {
  return database ? findRecord(database->blockTableId(), name) : KvDbObjectId();
}

KvDbObjectId kvdbFindDimStyleIdByName(const KvString& name, KvDbDatabase* database) {
  return database ? findRecord(database->dimStyleTableId(), name) : KvDbObjectId();
}

double kvdbTextCheckValue(const KvString& text) {
  double sum = 0.0;
  const std::u16string_view units = text.view();
  for (size_t i = 0; i < units.size(); ++i)
    sum += double(units[i]) * double(i + 1);
  return sum;
}
