#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbHatch.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <typeinfo>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dEntityImpl.h"
#include "KvDbAnnotationScaleReference.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReferenceContextValues.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBindObject.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbRecordNameCache.h"
#include "KvDbSubentPath.h"
#include "KvDbObjectContextPE.h"
#include "KvDbResidentObject.h"
#include "KvDbSequenceEnd.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvGeScale3d.h"
#include "KvRaise.h"

namespace {

// Compared with every record read: constant strings, not ones built per record.
const KvStaticString kAcDbBlockReferenceMarker(u"AcDbBlockReference");
const KvStaticString kSequenceEndName(u"SEQEND");

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kMsgScaleHasZero = 749;
constexpr int32_t kMsgScaleNoZero = 750;
constexpr int32_t kMsgBlockRecordNamed = 747;
constexpr int32_t kMsgBlockRecordMissing = 748;
constexpr int32_t kMsgCharactersInName = 667;
constexpr int32_t kMsgSetTo = 553;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgUnErased = 568;
constexpr int32_t kMsgBlockRecordErased = 746;

KvString quoted(const KvString& text) { return KvString(u"\"") + text + KvString(u"\""); }

bool uniform(double x, double y, double z) {
  return std::fabs(std::fabs(x) - std::fabs(y)) <= 1e-10 &&
         std::fabs(std::fabs(y) - std::fabs(z)) <= 1e-10;
}

// The block record of the id, null when it does not open; another class raises.
KvSmartPtr<KvDbBlockTableRecord> openBlock(KvDbObjectId id, KvDb::OpenMode mode) {
  if (id.isNull()) return nullptr;
  const KvSmartPtr<KvDbObject> object = id.open(mode);
  if (!object) return nullptr;
  KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block) kvThrowError(eNotThatKindOfClass);
  return block;
}

// Normals along the z axis are filed as exactly (0, 0, 1) or (0, 0, -1); a zero z (a zero
// vector) is the world axis, as everywhere else in the drawing.
KvGeVector3d axisNormal(const KvGeVector3d& n) {
  if (n.x != 0.0 || n.y != 0.0) return n;
  return KvGeVector3d(0.0, 0.0, n.z < 0.0 ? -1.0 : 1.0);
}

bool perpendicular(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  if (la == 0.0 || lb == 0.0) return false;
  return std::fabs(a.dotProduct(b)) / (la * lb) <= kvgeDefaultTolerance.equalVector;
}

KvDbObjectId findBlock(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  const KvSmartPtr<KvDbObject> table = database->blockTableId().open();
  const KvSmartPtr<KvDbSymbolTable> blocks = KvDbSymbolTable::cast(table.get());
  return blocks ? blocks->fetchRecordId(name) : KvDbObjectId();
}

// The same search for a file being read, which names a few blocks over and over.
KvDbObjectId findBlock(KvDbDxfFiler& filer, const KvString& name) {
  KvDbDatabase* database = filer.database();
  if (!database || name.isEmpty()) return KvDbObjectId();
  return kvdbRecordByNameWhileReading(filer, database->blockTableId(), name);
}

}  // namespace

bool kvdbIsValidInsertScale(double factor) {
  const double a = std::fabs(factor);
  return a > 1e-15 && a < 1e99;
}

double kvdbNormalizeInsertAngle(double angle) {
  if (!std::isfinite(angle) || std::fabs(angle) > 1e15) return 0.0;
  if (angle > kTwoPi) return std::fmod(angle, kTwoPi);
  if (angle < 0.0) {
    const double r = std::fmod(angle, kTwoPi) + kTwoPi;
    return r >= kTwoPi ? r - kTwoPi : r;
  }
  return angle;
}

void kvdbWriteInsertScale(KvDbDwgFiler& filer, double x, double y, double z) {
  KvDbDwgCompactFields* stream =
      filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() >= KvDb::kDwgAC1015
          ? filer.compactFields()
          : nullptr;
  if (!stream) {
    filer.writeScale3d(KvGeScale3d(x, y, z));
    return;
  }
  if (x != 1.0) {
    const bool same = x == y && x == z;
    filer.writeBool(same);
    filer.writeBool(false);
    stream->writeRawDouble(x);
    if (!same) {
      stream->writeDoubleWithDefault(x, y);
      stream->writeDoubleWithDefault(x, z);
    }
    return;
  }
  const bool ones = y == 1.0 && z == 1.0;
  filer.writeBool(ones);
  filer.writeBool(true);
  if (!ones) {
    stream->writeDoubleWithDefault(1.0, y);
    stream->writeDoubleWithDefault(1.0, z);
  }
}

std::array<double, 3> kvdbReadInsertScale(KvDbDwgFiler& filer) {
  KvDbDwgCompactFields* stream =
      filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() >= KvDb::kDwgAC1015
          ? filer.compactFields()
          : nullptr;
  if (!stream) {
    const KvGeScale3d s = filer.readScale3d();
    return {s.sx, s.sy, s.sz};
  }
  const bool first = filer.readBool();
  const bool second = filer.readBool();
  if (first && second) return {1.0, 1.0, 1.0};
  if (second) {
    const double y = stream->readDoubleWithDefault(1.0);
    return {1.0, y, stream->readDoubleWithDefault(1.0)};
  }
  const double x = stream->readRawDouble();
  if (first) return {x, x, x};
  const double y = stream->readDoubleWithDefault(x);
  return {x, y, stream->readDoubleWithDefault(x)};
}

KvDbInsertDecomposition kvdbDecomposeBlockMatrix(const KvGeMatrix3d& matrix) {
  KvDbInsertDecomposition d;
  KvGeVector3d axes[3] = {matrix.axisX(), matrix.axisY(), matrix.axisZ()};
  for (int i = 0; i < 3; ++i)
    d.scale[i] = axes[i].length();
  if (matrix.determinant3x3() <= 0.0) d.scale[0] = -d.scale[0];
  for (int i = 0; i < 3; ++i)
    if (d.scale[i] != 0.0) axes[i] = axes[i] * (1.0 / d.scale[i]);
  d.position = KvGePoint3d::kOrigin + matrix.translationPart();
  d.normal = axes[2];
  KvGeVector3d u = axes[0];
  u.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(d.normal));
  d.rotation = std::atan2(u.y, u.x);
  if (d.rotation < 0.0) d.rotation += kTwoPi;
  return d;
}

// Implementation.

KvDbBlockReferenceImpl::KvDbBlockReferenceImpl() { createContextDataManager(); }
KvDbBlockReferenceImpl::~KvDbBlockReferenceImpl() = default;

KvDbBlockReferenceImpl* KvDbBlockReferenceImpl::of(const KvDbBlockReference* reference) {
  return static_cast<KvDbBlockReferenceImpl*>(KvDbEntityImpl::of(reference));
}

bool KvDbBlockReferenceImpl::isAllowedEntityClass(const KvRxClass* entityClass) const {
  const KvRxClass* attribute = kvdbBuiltinClass(KvDbBuiltinType::kAttribute);
  return attribute && entityClass && entityClass->derivesFrom(attribute);
}

bool KvDbBlockReferenceImpl::needsSequenceEnd() const {
  return !const_cast<KvDbBlockReferenceImpl*>(this)->firstEntityId().isNull();
}

void KvDbBlockReferenceImpl::putBlockRecordId(KvDbObjectId blockRecord) {
  if (blockRecord == blockRecordId_) return;
  if (!blockRecordId_.isNull() && !id_.isNull()) kvdbUnregisterBlockReference(blockRecordId_, id_);
  blockRecordId_ = blockRecord;
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecord, KvDb::openForWriting);
  if (block && !id_.isNull()) registered_ = block->addBlockReferenceId(id_);
}

void KvDbBlockReferenceImpl::repairScaleFactors(KvDbObject* self, KvDbAuditInfo* audit) {
  if (kvdbIsValidInsertScale(scale_[0]) && kvdbIsValidInsertScale(scale_[1]) &&
      kvdbIsValidInsertScale(scale_[2]))
    return;
  const KvString value = kvdbMessageText(self, kMsgScaleHasZero, scale_[0], scale_[1], scale_[2]);
  if (audit) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorText(kvdbObjectDescription(self), value,
                          kvdbMessageText(self, kMsgScaleNoZero), KvString(u"1.0"));
  } else if (database_) {
    if (KvDbHostAppServices* host = database_->hostServices())
      host->reportWarningText(kvdbObjectDescription(self) + KvString(u":\n") + value);
  }
  for (double& f : scale_)
    if (!kvdbIsValidInsertScale(f)) f = 1.0;
}

void KvDbBlockReferenceImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  KvDbAuditInfo* audit = dynamic_cast<KvDbAuditInfo*>(&info);
  // A chain read without its SEQEND (or with a broken one) gets a new one.
  if (!id_.isNull()) auditEntityList(audit);
  repairScaleFactors(self, audit);
  const bool fixing = info.isFixing();
  const int32_t found = auditBlockRecord(self, info);
  // The block's list is searched one entry at a time: a reference listed with an unchanged
  // block is left alone, so that auditing every reference of a block stays linear.
  if (fixing && !id_.isNull() && !blockRecordId_.isNull() && (found > 0 || !registered_))
    registered_ = kvdbRegisterBlockReference(blockRecordId_, id_);
  if (found > 0) {
    info.addErrorsFound(found);
    if (fixing) info.addErrorsFixed(found);
  }
  // Composed with and without fixing: the decomposed form is what an older version had to
  // store, not an error.
  if (kvdbFindDecompositionXData(self)) composeDecomposedReference(self);
}

void KvDbBlockReferenceImpl::composeDecomposedReference(KvDbObject* self) {
  KvSmartPtr<KvDbEntitiesModule> module;
  try {
    module = kvdbLoadEntitiesModule();
  } catch (const KvError_NotThatKindOfClass&) {
    throw;
  } catch (const KvError&) {
    module = nullptr;
  }
  if (module) {
    module->composeAnnotativeObject(self);
    return;
  }
  if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
    host->reportWarningText(
        KvString(u"VZ_DbFull module was not found to compose annotative object"));
}

int32_t KvDbBlockReferenceImpl::auditBlockRecord(KvDbObject* self, KvAuditInfo& info) {
  // A block record in memory is what the read open below would find, without its open and close
  // for each of a block's many references.
  if (const KvDbObject* resident = kvdbResidentObject(blockRecordId_))
    if (resident->isKindOf(KvDbBlockTableRecord::staticClass())) return 0;
  if (openBlock(blockRecordId_, KvDb::openForReading)) return 0;
  const bool fixing = info.isFixing();
  const KvString invalid = kvdbMessageText(self, kMsgInvalid);
  KvSmartPtr<KvDbObject> erased;
  if (!blockRecordId_.isNull()) {
    try {
      erased = blockRecordId_.open(KvDb::openForReading, true);
    } catch (const KvError&) {
      erased = nullptr;
    }
  }
  if (const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(erased.get())) {
    info.printErrorText(
        kvdbObjectDescription(self),
        kvdbMessageText(self, kMsgBlockRecordErased, kvdbObjectDescription(block.get()).c_str()),
        invalid, kvdbMessageText(self, kMsgUnErased));
    if (fixing) {
      block->upgradeToWrite();
      block->setErased(false);
    }
    return 1;
  }
  const KvString handle = blockRecordId_.handleText();
  info.printErrorText(kvdbObjectDescription(self),
                      kvdbMessageText(self, kMsgBlockRecordNamed, handle.c_str()), invalid,
                      kvdbMessageText(self, kMsgCreated));
  if (fixing && database_) createAuditBlockRecord();
  return 1;
}

// The record made for a reference whose block is gone: named for the stored id, so that a second
// audit finds it again instead of making another; a dangling id of the block table gets the
// record as its object, so that the reference keeps its id.
void KvDbBlockReferenceImpl::createAuditBlockRecord() {
  const KvString name = kvdbAuditGeneratedNameForId(blockRecordId_, database_->hostServices());
  const KvSmartPtr<KvDbObject> tableObject =
      database_->blockTableId().openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(tableObject.get());
  if (!table) kvThrowError(eNotThatKindOfClass);
  if (const KvDbSymbolTableRecordPtr existing = table->openRecord(name)) {
    blockRecordId_ = existing->id();
    return;
  }
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(name);
  if (!blockRecordId_.isNull() && blockRecordId_.database() == database_ &&
      table->containsId(blockRecordId_) && !blockRecordId_.stub()->objectField()) {
    kvdbBindNewObject(blockRecordId_, record.get(), table->id());
    KvDbSymbolTableImpl::of(table.get())->sorted_ = false;
    return;
  }
  blockRecordId_ = table->addRecord(record.get());
}

bool KvDbBlockReferenceImpl::addsToConversions(const KvDbObject* self) const {
  return typeid(*self) != typeid(KvDbBlockReference) || isUnresolved() || entryCount() != 0 ||
         !sequenceEnd_.isNull();
}

void KvDbBlockReferenceImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                              KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (database_ && !id_.isNull()) decomposeEntitiesForSave(self, format, version);
}

void KvDbBlockReferenceImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                              KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (database_ && !id_.isNull()) composeEntitiesForLoad(self, format, version);
  // Files without hatches keep them as block references that carry them; the host may ask to
  // keep those references as they are.
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (version < KvDb::kDwgAC1014 && database_ && !id_.isNull() &&
      (!host || host->fetchRestoreHatchFromBlkRef()))
    kvdbRestoreHatchFromBlockReference(static_cast<KvDbBlockReference*>(self));
}

void KvDbBlockReferenceImpl::composeForLoad(KvDbObject* self, int32_t format,
                                            KvDb::DwgVersion version, KvAuditInfo*) {
  upgradeAfterLoad(self, format, version);
  composeRepresentations(self, format, version);
  registerAfterLoad();
}

void KvDbBlockReferenceImpl::registerAfterLoad() {
  if (id_.isNull() || !database_) return;
  // A drawing still being read may have had its lists built already, when something asked for
  // one: the registration that looks before it adds keeps the reference from being listed twice
  // there. Undo is off while a drawing is read, so the undoable addition would record nothing.
  if (database_->filerController() || database_->isLoading()) {
    registered_ = kvdbRegisterBlockReference(blockRecordId_, id_);
    return;
  }
  if (registered_) return;
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecordId_, KvDb::openForWriting);
  if (block) registered_ = block->addBlockReferenceId(id_);
}

void KvDbBlockReferenceImpl::composeRepresentations(KvDbObject* self, int32_t format,
                                                    KvDb::DwgVersion version) {
  KvDbObjectContextDataManager* manager = contextDataManager();
  if (!manager || !database_) return;
  const KvString scales(kvdbAnnotationScalesCollection);
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecordId_, KvDb::openForReading);
  if (block && block->blockImpl()->isAnnotative(block.get())) {
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(self);
    if (!extension) return;
    const KvDbObjectContextDataPtr data = extension->defaultContextData(self, scales);
    if (data && !dynamic_cast<const KvDbBlockReferenceContextValues*>(data.get()))
      throw KvError_NotThatKindOfClass(data->dynamicClass(), nullptr);
    if (!data) {
      if (const KvDbObjectContextPtr current = database_->currentAnnotationScale())
        extension->attachContext(self, current.get());
    } else {
      fixDefaultContextData(self, format, version);
    }
    return;
  }
  const KvDbContextDataSubManager* sub = manager->subManager(scales);
  const KvDbObjectContextPtr current = sub ? database_->currentAnnotationScale() : nullptr;
  const KvDbObjectContextDataPtr data = current ? sub->dataForContext(current.get()) : nullptr;
  if (!data) return;
  if (!dynamic_cast<const KvDbBlockReferenceContextValues*>(data.get()))
    throw KvError_NotThatKindOfClass(data->dynamicClass(), nullptr);
  applyContextData(self, data.get());
}

void KvDbBlockReferenceImpl::applyContextData(KvDbObject* self, KvDbObjectContextData* data) {
  const auto* values = dynamic_cast<const KvDbBlockReferenceContextValues*>(data);
  if (!values) return;
  self->requireOpenForWrite(false);
  rotation_ = values->contextRotation();
  position_ = values->contextPosition();
  if (!normal_.equalsComponentwise(KvGeVector3d::kZAxis, 0.0)) {
    KvGeMatrix3d toWorld;
    position_ = toWorld.makeOcsToWcs(normal_) * position_;
  }
  scale_ = values->contextScaleFactors();
}

// Public class.

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbBlockReference, KvDbBuiltinType::kBlockReference, KvDbEntity)

KvDbBlockReference::KvDbBlockReference() : KvDbEntity(new KvDbBlockReferenceImpl()) {}
KvDbBlockReference::KvDbBlockReference(KvDbBlockReferenceImpl* impl) : KvDbEntity(impl) {}

KvDbBlockReferenceImpl* KvDbBlockReference::referenceImpl() const {
  return KvDbBlockReferenceImpl::of(this);
}

KvDbObjectId KvDbBlockReference::blockRecordId() const {
  requireOpenForRead();
  return referenceImpl()->blockRecordId_;
}

void KvDbBlockReference::putBlockRecordId(KvDbObjectId blockRecord) {
  requireOpenForWrite();
  referenceImpl()->putBlockRecordId(blockRecord);
}

namespace {

// The placement of the drawing's current annotation scale, when the reference has one.
KvDbBlockReferenceContextValues* contextValuesOf(const KvDbObjectContextDataPtr& data) {
  return dynamic_cast<KvDbBlockReferenceContextValues*>(data.get());
}

}  // namespace

KvGePoint3d KvDbBlockReference::fetchPosition() const {
  requireOpenForRead();
  const KvDbBlockReferenceImpl* impl = referenceImpl();
  // The default representation is what the reference's own fields hold.
  const KvDbObjectContextDataPtr current = impl->currentRepresentation();
  if (const KvDbBlockReferenceContextValues* values = contextValuesOf(current);
      values && !current->contextDataImpl()->isDefault)
    return kvdbOcsToWcs(values->contextPosition(), impl->normal_);
  return impl->position_;
}

void KvDbBlockReference::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const KvDbObjectContextDataPtr current = impl->currentRepresentation();
  if (KvDbBlockReferenceContextValues* values = contextValuesOf(current)) {
    values->putContextPosition(kvdbWcsToOcs(position, impl->normal_));
    if (current->contextDataImpl()->isDefault) impl->position_ = position;
    return;
  }
  impl->position_ = position;
}

std::array<double, 3> KvDbBlockReference::fetchScaleFactors() const {
  requireOpenForRead();
  return referenceImpl()->currentScaleFactors();
}

void KvDbBlockReference::putScaleFactors(double x, double y, double z) {
  requireOpenForWrite();
  if (!kvdbIsValidInsertScale(x) || !kvdbIsValidInsertScale(y) || !kvdbIsValidInsertScale(z))
    kvThrowError(eInvalidInput);
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const KvSmartPtr<KvDbBlockTableRecord> block =
      openBlock(impl->blockRecordId_, KvDb::openForReading);
  if (block && block->fetchBlockScaling() == 1 && !uniform(x, y, z))
    kvThrowError(eCannotScaleNonUniformly);
  impl->scale_ = {x, y, z};
  if (!block || !block->blockImpl()->isAnnotative(block.get())) return;
  // The factors given are those of the paper: each representation holds them divided by its
  // annotation scale, and the reference's own fields those of the default representation.
  const KvDbObjectContextDataManager* manager = impl->contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return;
  auto divided = [&](double by) {
    const double f = 1.0 / by;
    return std::array<double, 3>{x * f, y * f, z * f};
  };
  double value = 0.0;
  if (const KvDbObjectContextDataPtr fallback = scales->defaultData();
      fallback && fallback->getScale(value) == eOk && std::fabs(value) > 1e-10)
    impl->scale_ = divided(value);
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    KvDbBlockReferenceContextValues* values = contextValuesOf(entry.data);
    // A scale of 0 would leave infinite factors: such a representation keeps its own.
    if (values && entry.data->getScale(value) == eOk && std::fabs(value) > 1e-10)
      values->putContextScaleFactors(divided(value));
  }
}

double KvDbBlockReference::fetchRotation() const {
  requireOpenForRead();
  return referenceImpl()->rotation_;
}

void KvDbBlockReference::putRotation(double angle) {
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const double normalized = kvdbNormalizeInsertAngle(angle);
  const KvDbObjectContextDataPtr current = impl->currentRepresentation();
  if (KvDbBlockReferenceContextValues* values = contextValuesOf(current)) {
    values->putContextRotation(normalized);
    if (current->contextDataImpl()->isDefault) impl->rotation_ = normalized;
    return;
  }
  impl->rotation_ = normalized;
}

KvGeVector3d KvDbBlockReference::fetchNormal() const {
  requireOpenForRead();
  return referenceImpl()->normal_;
}

void KvDbBlockReference::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const KvGePoint3d ocs = kvdbWcsToOcs(impl->position_, impl->normal_);
  const KvGeVector3d unit = normal.unitCopy();
  if (!(unit.length() > 0.5)) kvThrowError(eInvalidInput);
  impl->normal_ = unit;
  impl->position_ = kvdbOcsToWcs(ocs, unit);
}

KvGeMatrix3d KvDbBlockReference::insertTransform() const {
  requireOpenForRead();
  // The placement the drawing's current annotation scale gives the reference.
  const KvDbBlockReferenceImpl* impl = referenceImpl();
  return impl->insertTransformFor(impl->currentRepresentation().get());
}

KvGeMatrix3d KvDbBlockReferenceImpl::insertTransformFor(
    const KvDbObjectContextData* representation) const {
  std::array<double, 3> scale = scale_;
  KvGePoint3d position = position_;
  double rotation = rotation_;
  // The default representation is what the reference's own fields hold.
  const auto* values = dynamic_cast<const KvDbBlockReferenceContextValues*>(representation);
  if (values && !representation->contextDataImpl()->isDefault) {
    scale = values->contextScaleFactors();
    position = kvdbOcsToWcs(values->contextPosition(), normal_);
    rotation = values->contextRotation();
  }
  KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(rotation, normal_);
  m.multiplyRight(KvGeMatrix3d::ocsToWcsMatrix(normal_));
  m.multiplyRight(KvGeMatrix3d::scaleMatrix(KvGeScale3d(scale[0], scale[1], scale[2])));
  m.setTranslationPart(position.asVector());
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecordId_, KvDb::openForReading);
  if (block) {
    const KvGePoint3d base = block->fetchOrigin();
    if (!base.isEqualTo(KvGePoint3d::kOrigin))
      m.multiplyRight(KvGeMatrix3d::translationMatrix(-base.asVector()));
  }
  return m;
}

std::vector<KvDbBlockReferenceImpl::MovedRepresentation>
KvDbBlockReferenceImpl::movedRepresentations(const KvGeMatrix3d& matrix) const {
  // The default representation counts with its own values too, so that it is moved once. The
  // base point is left out on both sides: a placement of the block's origin moves the same.
  std::vector<MovedRepresentation> moved;
  const KvDbObjectContextDataManager* manager = contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return moved;
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    if (!entry.data) continue;
    KvDbBlockReferenceContextValues* values = contextValuesOf(entry.data);
    if (!values) throw KvError_NotThatKindOfClass(entry.data->dynamicClass(), nullptr);
    const std::array<double, 3> f = values->contextScaleFactors();
    KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(values->contextRotation(), normal_);
    m.multiplyRight(KvGeMatrix3d::ocsToWcsMatrix(normal_));
    m.multiplyRight(KvGeMatrix3d::scaleMatrix(KvGeScale3d(f[0], f[1], f[2])));
    m.setTranslationPart(kvdbOcsToWcs(values->contextPosition(), normal_).asVector());
    moved.push_back({values, matrix * m});
  }
  return moved;
}

void KvDbBlockReferenceImpl::placeRepresentations(
    const std::vector<MovedRepresentation>& representations) {
  for (const MovedRepresentation& moved : representations) {
    const KvDbInsertDecomposition d = kvdbDecomposeBlockMatrix(moved.placement);
    moved.values->putContextPosition(kvdbWcsToOcs(d.position, d.normal));
    moved.values->putContextRotation(d.rotation);
    moved.values->putContextScaleFactors(d.scale);
  }
}

KvResult KvDbBlockReference::copyTransformed(const KvGeMatrix3d& matrix,
                                             KvSmartPtr<KvDbEntity>& copy) const {
  copy = nullptr;
  const KvGeVector3d x = matrix.axisX(), y = matrix.axisY(), z = matrix.axisZ();
  if (!perpendicular(x, y) || !perpendicular(y, z) || !perpendicular(x, z)) return eInvalidInput;
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForRead();
  return referenceImpl()->transformedCopyBody(this, matrix, copy);
}

KvResult KvDbBlockReference::compoundTransformDefault(KvGeMatrix3d& matrix) const {
  matrix = insertTransform();
  return eOk;
}

KvResult KvDbBlockReference::subentPathsAtMarkerDefault(
    int32_t type, intptr_t marker, const KvGePoint3d& pick, const KvGeMatrix3d& view,
    KvArray<KvDbFullSubentPath>& paths, const KvArray<KvDbObjectId>* insertStack) const {
  requireOpenForRead();
  if (!insertStack) return eInvalidInput;
  if (insertStack->isEmpty()) kvThrowError(eInvalidIndex);
  const KvDbObjectId first = (*insertStack)[0];
  if (first.isNull()) return eNullObjectId;
  const KvDbObjectPtr object = first.openOrThrow(KvDb::openForReading);
  if (KvDbBlockReference::query(object.get())) return eInvalidInput;
  const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
  if (!entity) return eIllegalEntityType;
  return entity->subentPathsAtMarker(type, marker, pick, view, paths, insertStack);
}

KvResult KvDbBlockReference::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                        KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (path.objectIds.isEmpty()) return eInvalidInput;
  const KvDbObjectId last = path.objectIds[path.objectIds.length() - 1];
  if (last.isNull()) return eNullObjectId;
  const KvDbObjectPtr object = last.openOrThrow(KvDb::openForReading);
  if (KvDbBlockReference::query(object.get())) {
    if (last != id() || path.subentId.type != 0) return eIllegalEntityType;
    markers.pushBack(path.subentId.index);
    return eOk;
  }
  const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
  if (!entity) return eIllegalEntityType;
  return entity->markersAtSubentPath(path, markers);
}

KvResult KvDbBlockReference::putInsertTransform(const KvGeMatrix3d& matrix) {
  const KvGeVector3d x = matrix.axisX(), y = matrix.axisY(), z = matrix.axisZ();
  if (!perpendicular(x, y) || !perpendicular(y, z) || !perpendicular(x, z)) return eInvalidInput;
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const KvSmartPtr<KvDbBlockTableRecord> block =
      openBlock(impl->blockRecordId_, KvDb::openForReading);
  KvGeMatrix3d m = matrix;
  if (block) {
    if (block->fetchBlockScaling() == 1 && !matrix.isUniformOrthogonal())
      return eCannotScaleNonUniformly;
    const KvGePoint3d base = block->fetchOrigin();
    if (!base.isEqualTo(KvGePoint3d::kOrigin))
      m.multiplyRight(KvGeMatrix3d::translationMatrix(base.asVector()));
  }
  const KvDbInsertDecomposition d = kvdbDecomposeBlockMatrix(m);
  impl->normal_ = d.normal;
  impl->position_ = d.position;
  impl->scale_ = d.scale;
  impl->rotation_ = d.rotation;
  return eOk;
}

KvResult KvDbBlockReference::transformBy(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  openBlock(impl->blockRecordId_, KvDb::openForReading);
  // Taken before the reference's own normal moves: each representation's point is held in the
  // coordinate system of that normal.
  const std::vector<KvDbBlockReferenceImpl::MovedRepresentation> representations =
      impl->movedRepresentations(matrix);
  const auto [sx, sy, sz] = impl->scale_;
  const double r = impl->rotation_;
  KvGeVector3d vx(sx, 0, 0), vy(0, sy, 0), vz(0, 0, sz);
  if (std::fabs(r) > 1e-10) vx = KvGeVector3d(sx * std::cos(r), sx * std::sin(r), 0.0);
  const bool px = sx > 0, py = sy > 0, pz = sz > 0;
  const KvGeMatrix3d k = matrix * KvGeMatrix3d::ocsToWcsMatrix(impl->normal_);
  vx.applyMatrix(k);
  vy.applyMatrix(k);
  vz.applyMatrix(k);
  auto snap = [](double v) { return std::fabs(v - 1.0) <= 1e-8 ? 1.0 : v; };
  double nx = snap(vx.length()), ny = snap(vy.length()), nz = snap(vz.length());
  if (!py) ny = -ny;
  if (!pz) nz = -nz;
  impl->position_.applyMatrix(matrix);
  KvGeVector3d n = impl->normal_;
  n.applyMatrix(matrix);
  n = n.unitCopy();
  if (!(n.length() > 0.5)) kvThrowError(eInvalidInput);
  impl->normal_ = n;
  vx.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(n));
  double rotation = std::atan2(vx.y, vx.x);
  const double d = matrix.determinant3x3();
  if ((px && d < 0) || (!px && d >= 0)) {
    rotation += std::numbers::pi;
    nx = -nx;
  }
  if (rotation < 0.0) rotation += kTwoPi;
  if (rotation >= kTwoPi) rotation -= kTwoPi;
  impl->rotation_ = rotation;
  impl->scale_ = {nx, ny, nz};
  // The attributes move with their reference; a mirror with MIRRTEXT off keeps them readable.
  const bool mirrorText = impl->database_ ? impl->database_->fetchMIRRTEXT() : false;
  KvDbObjectIteratorPtr it = impl->newIterator(true, false);
  for (; !it->done(); it->step(true, false)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForWriting, true);
    const KvSmartPtr<KvDbText> text = KvDbText::cast(object.get());
    if (!text) continue;
    text->requireOpenForWrite();
    if (text->textImpl()->transformStored(*text, matrix, mirrorText, false) == eOk)
      text->transformXData(matrix);
    text->downgradeToRead();
  }
  KvDbBlockReferenceImpl::placeRepresentations(representations);
  transformXData(matrix);
  return eOk;
}

KvSmartPtr<KvDbSequenceEnd> KvDbBlockReference::openSequenceEnd(KvDb::OpenMode mode) const {
  requireOpenForRead();
  return referenceImpl()->KvEntitySeqEndContainer::openSequenceEnd(mode);
}

KvDbObjectId KvDbBlockReference::appendAttribute(KvDbAttribute* attribute) {
  if (!attribute) kvThrowError(eNullObjectPointer);
  requireOpenForWrite();
  return referenceImpl()->appendEntity(attribute);
}

KvDbObjectIteratorPtr KvDbBlockReference::attributeIterator() const {
  requireOpenForRead();
  return referenceImpl()->newIterator(true, true);
}

void KvDbBlockReference::writeDxf(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxf(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  referenceImpl()->KvEntitySeqEndContainer::writeEntitiesDxf(filer);
}

KvResult KvDbBlockReference::readDxf(KvDbDxfFiler& filer) {
  const KvResult fields = KvDbEntity::readDxf(filer);
  if (fields != eOk || filer.filerKind() != KvDb::kFileFiler) return fields;
  KvDbFilerController* controller = filer.controller();
  if (!controller) return eOk;
  const KvRxClass* attributeClass = kvdbBuiltinClass(KvDbBuiltinType::kAttribute);
  KvDbBlockReferenceImpl* impl = referenceImpl();
  // Each pass reads one record; the file's remaining size bounds the chain.
  for (;;) {
    if (filer.nextGroupCode() != 0) kvThrowError(eBadDxfSequence);
    KvString name = filer.readStringValue();
    filer.pushBackItem();
    name.toUpper();
    const bool end = name == kSequenceEndName;
    // Every record but the sequence end must be of an attribute class, also for a controller
    // that is no loader (which knows no classes): a record of any other kind stays for the
    // caller instead of being taken as an attribute the list would refuse.
    if (!end) {
      const KvRxClass* c = controller->classForDxfName(name);
      if (!c || !attributeClass || !c->derivesFrom(attributeClass)) return eOk;
    }
    const KvSmartPtr<KvDbObject> object = controller->loadDxfObject(filer);
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
    if (!entity) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    KvDbStub* stub = KvDbObjectImpl::of(entity.get())->id_.stub();
    if (end) {
      impl->setSequenceEndId(KvDbObjectImpl::of(entity.get())->id_);
      if (stub) stub->setOwner(impl->id_);
      return eOk;
    }
    if (stub) stub->setOwner(KvDbObjectId());
    impl->appendEntity(entity.get());
  }
}

void KvDbBlockReference::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  if (!impl->hasState(KvDbObjectState::kOpenForWrite) ||
      !impl->hasState(KvDbObjectState::kModified | KvDbObjectState::kNew))
    return;
  // Attributes appended before the reference joined a database join it with the reference.
  if (!impl->holdsIds() && !impl->id_.isNull()) impl->moveToDatabase();
  if (hasAttributeList()) impl->ensureSequenceEnd();
  if (!impl->registered_ && !impl->id_.isNull()) {
    if (const KvSmartPtr<KvDbBlockTableRecord> block =
            openBlock(impl->blockRecordId_, KvDb::openForWriting))
      impl->registered_ = block->addBlockReferenceId(impl->id_);
  }
  impl->ensureCurrentRepresentation(this);
}

bool KvDbBlockReferenceImpl::isAnnotativeReference() const {
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecordId_, KvDb::openForReading);
  return block && block->blockImpl()->isAnnotative(block.get());
}

void KvDbBlockReferenceImpl::ensureCurrentRepresentation(KvDbBlockReference* self) {
  // A drawing being read gets its representations from the file and the after-load composition.
  if (!database_ || database_->isLoading() || !isAnnotativeReference()) return;
  KvDbObjectContextDataManager* manager = contextDataManager();
  if (!manager) {
    createContextDataManager();
    manager = contextDataManager();
  }
  const KvString name(kvdbAnnotationScalesCollection);
  KvDbContextDataSubManager* scales = manager->subManager(name);
  if (!scales) {
    auto made = std::make_unique<KvDbContextDataSubManager>(name);
    if (manager->addSubManager(made) != eOk) return;
    scales = manager->subManager(name);
  }
  if (!scales || !scales->entries().empty()) return;
  const KvDbObjectContextPtr current = database_->currentAnnotationScale();
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(self);
  if (current && extension) extension->attachContext(self, current.get());
}

void KvDbBlockReference::handOverHook(KvDbObject* newObject) {
  requireOpenForRead();
  KvDbEntity::handOverHook(newObject);
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const bool wasRegistered = std::exchange(impl->registered_, false);
  KvDbBlockReference* taker = KvDbBlockReference::query(newObject).get();
  KvDbBlockReferenceImpl* takerImpl = taker ? KvDbBlockReferenceImpl::of(taker) : nullptr;
  if (takerImpl && takerImpl->blockRecordId_ == impl->blockRecordId_) {
    takerImpl->registered_ = wasRegistered;
    return;
  }
  if (takerImpl) takerImpl->registered_ = false;
  if (!impl->blockRecordId_.isNull() && !impl->id_.isNull())
    kvdbUnregisterBlockReference(impl->blockRecordId_, impl->id_);
}

KvDbObjectId KvDbBlockReference::auditedBlockId() const { return referenceImpl()->blockRecordId_; }

bool KvDbBlockReference::hasAttributeList() const {
  KvDbBlockReferenceImpl* impl = referenceImpl();
  return !impl->firstEntityId().isNull() || !impl->sequenceEndId().isNull();
}

void KvDbBlockReference::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  KvDbBlockReferenceImpl* impl = referenceImpl();
  const KvGeVector3d normal = axisNormal(impl->normal_);
  filer.writePoint3d(kvdbWcsToOcs(impl->position_, normal));
  kvdbWriteInsertScale(filer, impl->scale_[0], impl->scale_[1], impl->scale_[2]);
  filer.writeDouble(impl->rotation_);
  filer.writeVector3d(normal);
  filer.writeHardPointerRef(impl->blockRecordId_);
  const bool attributes = hasAttributeList();
  filer.writeBool(attributes);
  if (attributes) impl->KvEntitySeqEndContainer::writeDwgEntityList(filer);
}

void KvDbBlockReference::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbBlockReferenceImpl* impl = referenceImpl();
  impl->position_ = filer.readPoint3d();
  impl->scale_ = kvdbReadInsertScale(filer);
  impl->repairScaleFactors(this, filer.auditInfo());
  impl->rotation_ = kvdbNormalizeInsertAngle(filer.readDouble());
  impl->normal_ =
      kvdbValidateNormal(axisNormal(filer.readVector3d()), filer.auditInfo(), impl->id_);
  KvDbObjectId block;
  filer.readHardPointerRef(block);
  if (!(block == impl->blockRecordId_)) {
    impl->blockRecordId_ = block;
    switch (filer.filerKind()) {
      case KvDb::kFileFiler:
      case KvDb::kIdScanFiler:
      case KvDb::kPurgeFiler:
        break;
      case KvDb::kCopyFiler:
      case KvDb::kDeepCloneFiler:
        impl->registered_ = false;
        break;
      case KvDb::kIdTranslationFiler: {
        const KvSmartPtr<KvDbBlockTableRecord> record = openBlock(block, KvDb::openForReading);
        if (record) {
          KvArray<KvDbObjectId> ids;
          record->blockReferenceIds(ids);
          bool listed = false;
          for (const KvDbObjectId& id : ids)
            listed = listed || id == impl->id_;
          if (!listed) impl->registered_ = false;
        }
        break;
      }
      default:
        impl->registered_ = !impl->id_.isNull();
        break;
    }
  }
  if (filer.readBool()) impl->KvEntitySeqEndContainer::readDwgEntityList(filer);
  impl->position_ = kvdbOcsToWcs(impl->position_, impl->normal_);
}

void KvDbBlockReference::writeDxfBlockName(KvDbDxfFiler& filer) const {
  const KvDbBlockReferenceImpl* impl = referenceImpl();
  KvString name;
  if (const KvSmartPtr<KvDbBlockTableRecord> block =
          openBlock(impl->blockRecordId_, KvDb::openForReading))
    name = block->fetchName();
  if (name.isEmpty() && filer.filerKind() == KvDb::kFileFiler)
    throw KvError_WithId(eEmptyRecordName, impl->id_, dynamicClass()->className());
  filer.writeString(2, name);
}

void KvDbBlockReference::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbBlockReferenceImpl* impl = referenceImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbBlockReference"));
  if (hasAttributeList()) filer.writeInt16(66, 1);
  writeDxfBlockName(filer);
  if (bag) {
    // The in-memory form carries the placement of the current annotation scale: the point in
    // the world (as the position accessors take it), the rest as that representation holds it.
    const KvDbObjectContextDataPtr current = impl->currentRepresentation();
    const KvDbBlockReferenceContextValues* values = contextValuesOf(current);
    filer.writePoint3d(10, values ? fetchPosition() : kvdbWcsToOcs(impl->position_, impl->normal_));
    const std::array<double, 3> scale = values ? values->contextScaleFactors() : impl->scale_;
    filer.writeDouble(41, scale[0]);
    filer.writeDouble(42, scale[1]);
    filer.writeDouble(43, scale[2]);
    filer.writeAngle(50, values ? values->contextRotation() : impl->rotation_);
    filer.writeInt16(70, 1);
    filer.writeInt16(71, 1);
    filer.writeDouble(44, 0.0);
    filer.writeDouble(45, 0.0);
    filer.writeVector3d(210, impl->normal_, 16);
    return;
  }
  filer.writePoint3d(10, kvdbWcsToOcs(impl->position_, impl->normal_));
  filer.writeDoubleIfNotDefault(41, impl->scale_[0], 1.0);
  filer.writeDoubleIfNotDefault(42, impl->scale_[1], 1.0);
  filer.writeDoubleIfNotDefault(43, impl->scale_[2], 1.0);
  filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  if (filer.includesDefaults() || !kvdbIsWorldNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbBlockReference::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kAcDbBlockReferenceMarker)) return eOk;
  KvDbBlockReferenceImpl* impl = referenceImpl();
  // An in-memory chain holds the placement of the current annotation scale, which goes back to
  // that representation. It is applied once the normal is known, which follows the point.
  const KvDbObjectContextDataPtr current =
      filer.filerKind() == KvDb::kBagFiler ? impl->currentRepresentation() : nullptr;
  KvDbBlockReferenceContextValues* values = contextValuesOf(current);
  std::array<double, 3> scale{1.0, 1.0, 1.0};
  KvGePoint3d contextPoint = values ? fetchPosition() : KvGePoint3d();
  double contextRotation = values ? values->contextRotation() : 0.0;
  bool pointRead = false;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 2: {
        KvString name;
        filer.readString(name);
        impl->putBlockRecordId(findBlock(filer, name));
        break;
      }
      case 10:
        if (values) {
          filer.readPoint3d(contextPoint);
        } else {
          filer.readPoint3d(impl->position_);
          pointRead = true;
        }
        break;
      case 41:
      case 42:
      case 43:
        scale[code - 41] = filer.readDouble();
        break;
      case 44:
      case 45:
        filer.readDouble();
        break;
      case 70:
      case 71:
      case 66:
        filer.readInt16();
        break;
      case 50:
        if (values)
          contextRotation = filer.readAngle();
        else
          impl->rotation_ = filer.readAngle();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (values) {
    for (double& f : scale)
      if (!kvdbIsValidInsertScale(f)) f = 1.0;
    const double rotation = kvdbNormalizeInsertAngle(contextRotation);
    values->putContextRotation(rotation);
    values->putContextScaleFactors(scale);
    values->putContextPosition(kvdbWcsToOcs(contextPoint, impl->normal_));
    // The default representation is the reference's own fields.
    if (current->contextDataImpl()->isDefault) {
      impl->position_ = contextPoint;
      impl->rotation_ = rotation;
      impl->scale_ = scale;
    }
    return eOk;
  }
  impl->scale_ = scale;
  impl->repairScaleFactors(this, filer.auditInfo());
  impl->rotation_ = kvdbNormalizeInsertAngle(impl->rotation_);
  // Only a point read from the record is in the object's coordinates; a position kept from
  // before is in the world already.
  if (pointRead) impl->position_ = kvdbOcsToWcs(impl->position_, impl->normal_);
  return eOk;
}

void KvDbBlockReference::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbBlockReferenceImpl* impl = referenceImpl();
  if (hasAttributeList()) filer.writeInt16(66, 1);
  writeDxfBlockName(filer);
  filer.writePoint3d(10, kvdbWcsToOcs(impl->position_, impl->normal_));
  filer.writeDoubleIfNotDefault(41, impl->scale_[0], 1.0);
  filer.writeDoubleIfNotDefault(42, impl->scale_[1], 1.0);
  filer.writeDoubleIfNotDefault(43, impl->scale_[2], 1.0);
  filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  writeR12GridGroups(filer);
  if (filer.includesDefaults() || !kvdbIsWorldNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_, 16);
}

void KvDbBlockReference::writeR12GridGroups(KvDbDxfFiler&) const {}

KvResult KvDbBlockReference::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbBlockReferenceImpl* impl = referenceImpl();
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = impl->position_;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (code != 11 && code != 12 && code != 13 && code != 21 && code != 22 && code != 23 &&
        code != 31 && code != 32 && code != 33 && groups.take(filer, code))
      continue;
    switch (code) {
      case 2: {
        KvString name;
        filer.readString(name);
        name = kvdbCleanR12BlockName(filer, name, this);
        const KvDbObjectId found = findBlock(impl->database_, name);
        if (!found.isNull()) {
          impl->putBlockRecordId(found);
        } else if (filer.controller() && filer.controller()->asDxfLoader()) {
          kvdbAddDxfLoadResolver(
              filer, BlockNameDxfLoadResolver::create(impl->id_, name, filer.auditInfo()));
        }
        break;
      }
      case 41:
      case 42:
      case 43:
        impl->scale_[code - 41] = filer.readDouble();
        break;
      case 44:
        impl->putColumnSpacing(filer.readDouble());
        break;
      case 45:
        impl->putRowSpacing(filer.readDouble());
        break;
      case 70:
        impl->putColumnCount(filer.readInt16());
        break;
      case 71:
        impl->putRowCount(filer.readInt16());
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  if (groups.elevationApplies() && !groups.hasZ[0]) groups.points[0].z = groups.elevation;
  impl->position_ = groups.points[0];
  impl->repairScaleFactors(this, filer.auditInfo());
  impl->rotation_ = kvdbNormalizeInsertAngle(impl->rotation_);
  impl->position_ = kvdbOcsToWcs(impl->position_, impl->normal_);
  return eOk;
}

KvString kvdbCleanR12BlockName(KvDbDxfFiler& filer, const KvString& name,
                               const KvDbBlockReference* reference) {
  KvDbAuditInfo* audit = filer.auditInfo();
  if (!audit || name.isEmpty()) return name;
  if (name[0] != u' ' && name[name.length() - 1] != u' ') return name;
  KvString trimmed = name;
  trimmed.trimLeadingSpace();
  trimmed.trimTrailingSpace();
  audit->printError(reference,
                    kvdbMessageText(reference, kMsgBlockRecordNamed, u" ") + quoted(name),
                    kvdbMessageText(reference, kMsgCharactersInName),
                    kvdbMessageText(reference, kMsgSetTo, u" ") + quoted(trimmed));
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
  return trimmed;
}

std::unique_ptr<DxfLoadResolver> BlockNameDxfLoadResolver::create(KvDbObjectId reference,
                                                                  const KvString& name,
                                                                  KvDbAuditInfo* audit) {
  return std::make_unique<BlockNameDxfLoadResolver>(reference, name, audit);
}

void BlockNameDxfLoadResolver::resolve(KvDbDatabase*) {
  if (reference_.isNull() || reference_.objectErased()) return;
  const KvSmartPtr<KvDbObject> object = reference_.openOrThrow(KvDb::openForWriting);
  const KvDbBlockReferencePtr reference = KvDbBlockReference::cast(object.get());
  if (!reference) kvThrowError(eNotThatKindOfClass);
  KvDbDatabase* database = reference->owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  KvDbObjectId block = findBlock(database, name_);
  if (block.isNull()) {
    const KvSmartPtr<KvDbObject> tableObject =
        database->blockTableId().openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(tableObject.get());
    if (!table) kvThrowError(eNotThatKindOfClass);
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    // An anonymous block is named again by its kind alone: "*" and the kind letter.
    record->putName(name_.length() > 2 && name_[0] == u'*' ? name_.substring(0, 2) : name_);
    block = table->addRecord(record.get());
    const KvString missing =
        kvdbMessageText(reference.get(), kMsgBlockRecordMissing, name_.wideText());
    const KvString created = kvdbMessageText(reference.get(), kMsgCreated);
    if (audit_) {
      audit_->printError(reference.get(), missing, kvdbMessageText(reference.get(), kMsgInvalid),
                         created);
      audit_->addErrorsFound(1);
      audit_->addErrorsFixed(1);
    } else if (KvDbHostAppServices* host = database->hostServices()) {
      host->reportWarningText(kvdbObjectDescription(reference.get()) + KvString(u": ") + missing +
                              KvString(u" - ") + created);
    }
  }
  reference->putBlockRecordId(block);
}
