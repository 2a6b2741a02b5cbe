#include "KvDbModelerGeometryImpl.h"

#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbModelerGeometry.h"
#include "KvDsRecordIndex.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvStreamBuf.h"

KvDbModelerGeometryImpl* KvDbModelerGeometryImpl::of(const KvDbEntity* entity) {
  return static_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(entity));
}

const KvModelerGeometryPtr& KvDbModelerGeometryImpl::modeler() const {
  if (!dataInFile_) return modeler_;
  dataInFile_ = false;
  if (!database_ || id_.isNull()) return modeler_;
  std::optional<std::vector<uint8_t>> bytes =
      kvdsRecordIndexOf(database_).take(KvDsRecordIndex::kSolidSchema, id_.handleValue());
  if (bytes)
    kvdbKeepModelerData(modeler_, bytes->data(), bytes->size(), kvdbAuditsAcisData(database_));
  return modeler_;
}

bool KvDbModelerGeometryImpl::hasModelerData() const {
  if (!dataInFile_) return kvdbModelerHoldsData(modeler_);
  // Data of 14 bytes or fewer keep nothing once read (KvDummyModelerGeometry::read).
  const KvDs::DataLocator* stored =
      database_ ? kvdsRecordIndexOf(database_).find(KvDsRecordIndex::kSolidSchema,
                                                    id_.handleValue())
                : nullptr;
  return stored && stored->size() > 14;
}

void KvDbModelerGeometryImpl::attachModelerData(const uint8_t* data, size_t size) {
  KvModelerGeometryPtr kept;
  if (size > 0) kvdbKeepModelerData(kept, data, size);
  attachModeler(std::move(kept));
}

void KvDbModelerGeometryImpl::attachModeler(KvModelerGeometryPtr modeler) {
  // Data still in the file would stand in for the new data at the next save.
  if (dataInFile_ && database_)
    kvdsRecordIndexOf(database_).discard(KvDsRecordIndex::kSolidSchema, id_.handleValue());
  dataInFile_ = false;
  modeler_ = std::move(modeler);
  // The on-demand modeller hands its real modeller to the member that holds it now.
  if (auto* onDemand = dynamic_cast<KvModelerGeometryOnDemand*>(modeler_.get()))
    onDemand->ownerSlot = &modeler_;
  invalidateCachedData();
  noteModification();
}

void KvDbModelerGeometryImpl::invalidateCachedData() {
  isolineCount_ = -1;
  wires_.clear();
  wireTransform_ = KvGeMatrix3d();
  wiresVerified_ = false;
  silhouettes_.clear();
  wireCurveSource_ = nullptr;
  wireCurves_ = KvArray<std::shared_ptr<KvGeCurve3d>>();
  hasWirePoint_ = false;
}

namespace {

// Whether the axes are one positive multiple of the unit axes: every direction stays as it was.
bool keepsDirections(const KvGeVector3d (&axes)[3]) {
  const double scale = axes[0].length();
  const KvGeVector3d units[3] = {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                 KvGeVector3d(0, 0, 1)};
  for (int i = 0; i < 3; ++i)
    if ((axes[i] - units[i] * scale).length() > 1e-10 * scale) return false;
  return true;
}

}  // namespace

KvResult KvDbModelerGeometryImpl::applyTransform(const KvGeMatrix3d& matrix) {
  if (!modeler()) return eOk;
  KvGePoint3d origin;
  KvGeVector3d axes[3];
  matrix.getOriginAndAxes(origin, axes[0], axes[1], axes[2]);
  const double tolerance = kvgeDefaultTolerance.equalPoint;
  for (int i = 0; i < 3; ++i) {
    if (axes[i].length() <= tolerance) return eGeneralModelingFailure;
    for (int j = i + 1; j < 3; ++j)
      if (axes[i].cross(axes[j]).length() <= tolerance * axes[i].length() * axes[j].length())
        return eGeneralModelingFailure;
  }
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  // Moving the shape means rewriting the data, which only a modeller can do: without one the
  // entity stays where it is and says so, rather than reporting a move that did not happen.
  const KvModelerGeometryPtr modeler = modeler_;
  if (!modeler->transform(matrix)) return eNotImplementedYet;
  // The cached wires go along with the shape, so a moved or scaled solid draws without the
  // modeller. A silhouette is the outline seen from its record's direction, which a turn or a
  // mirror changes: those records would be replayed for views they no longer fit, so they go,
  // and the modeller draws the new outline the next time.
  wireTransform_.multiplyLeft(matrix);
  if (keepsDirections(axes)) silhouettes_.transformBy(matrix);
  else silhouettes_.clear();
  noteModification();
  return eOk;
}

void KvDbModelerGeometryImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                               KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (version >= KvDb::DwgVersion(19) && version <= KvDb::DwgVersion(29))
    writeChangeGuidXData(self);
  // SAB data become the SAT text that older files hold through the modeller; where there is
  // none (no "ModelerGeometry" module) or it refuses them (the host asked for the audit of
  // solid-model data and the check found fault), the solid is left out of such a save, named
  // with the reason, rather than the save failing whole. The save's rollback brings it back.
  if (savesSatText(format, version) && hasModelerData() &&
      !hasSatTextFor(version)) {
    kvdbReportObjectLeftOut(database_, self, u"its SAB data could not be converted to SAT text");
    self->setErased(true);
    return;
  }
  if (version < KvDb::DwgVersion(30) || !database_ || id_.isNull()) return;
  // The common fields of the record tell readers whether a data-storage record belongs to it.
  // Empty data only clear the bit here: the writer raises KvEmptyAcisError (or names the entity
  // when the host allows empty data), and the data-storage writer needs no flag beyond the index.
  if (handDataToSave(version)) setState(KvDbObjectState::kDataStorage);
  else clearState(KvDbObjectState::kDataStorage);
}

void KvDbModelerGeometryImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                               KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (version < KvDb::DwgVersion(30)) readChangeGuidXData(self);
  // A DXF file of the 2013 format keeps the data in its ACDSDATA section, read after the
  // entities. Whatever the loader passes as format, a record the index still holds for the
  // handle is the entity's own data, so every load fills from it.
  if (version < KvDb::DwgVersion(30) || modeler_ || dataInFile_ || !database_ || id_.isNull())
    return;
  std::optional<std::vector<uint8_t>> bytes =
      kvdsRecordIndexOf(database_).take(KvDsRecordIndex::kSolidSchema, id_.handleValue());
  if (bytes)
    kvdbKeepModelerData(modeler_, bytes->data(), bytes->size(), kvdbAuditsAcisData(database_));
}

namespace {

const KvDbModelerGeometryImpl& modelerImplOf(const KvDbEntity& entity) {
  const auto* impl = dynamic_cast<const KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&entity));
  if (!impl) kvThrowError(eNotThatKindOfClass);
  return *impl;
}

}  // namespace

std::vector<uint8_t> kvdbModelerDataOf(const KvDbEntity& entity) {
  entity.requireOpenForRead();
  const KvDbModelerGeometryImpl& impl = modelerImplOf(entity);
  // A reference of its own: a real modeller may take the on-demand one's place meanwhile.
  const KvModelerGeometryPtr modeler = impl.modeler();
  return modeler ? modeler->heldBytes() : std::vector<uint8_t>();
}

KvResult kvdbWriteAcisData(const KvDbEntity& entity, KvStreamBuf* stream, int32_t version) {
  entity.requireOpenForRead();
  // The held modeller only: one made on demand here would leave an empty entity non-empty
  // after a call that only reads it, and would write nothing either.
  const KvModelerGeometryPtr modeler = modelerImplOf(entity).modeler();
  if (!modeler) return eOk;
  if (!stream) return eInvalidInput;
  std::vector<uint8_t> out;
  const KvResult written = modeler->writeAcis(out, version, 1);
  if (written != eOk) return written;
  if (!out.empty()) stream->writeBytes(out.data(), uint32_t(out.size()));
  return eOk;
}

int32_t kvdbModelerFormatOf(const KvDbEntity& entity) {
  entity.requireOpenForRead();
  const KvDbModelerGeometryImpl& impl = modelerImplOf(entity);
  const KvModelerGeometryPtr modeler = impl.modeler();
  return modeler ? modeler->heldWord() : -1;
}

void kvdbSetModelerData(KvDbEntity& entity, const std::vector<uint8_t>& bytes) {
  entity.requireOpenForWrite();
  auto& impl = const_cast<KvDbModelerGeometryImpl&>(modelerImplOf(entity));
  impl.attachModelerData(bytes.data(), bytes.size());
}

namespace {

// Why the Release 12 explode drew nothing of the entity. With a modeller loaded the data are what
// failed: the modeller's own error of their read, or a body that draws nothing.
KvString release12LeftOutReason(const KvDbEntity& entity, KvDbHostAppServices* host) {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator)
    return KvString(u"a solid model cannot be turned into older entities without a modeller");
  KvModelerGeometryPtr modeler;
  try {
    modeler = modelerImplOf(entity).modeler();
  } catch (const KvError& e) {
    return KvString(u"its solid model data could not be taken from the file (") +
           (host ? host->messageText(e.resultCode()) : KvString()) + KvString(u")");
  }
  // Data still only kept as bytes are data the modeller did not build a body from.
  const auto* kept = dynamic_cast<const KvDummyModelerGeometry*>(modeler.get());
  if (!modeler || (kept && kept->empty())) return KvString(u"it holds no solid model data");
  if (!kept) return KvString(u"its solid model draws nothing that older entities can hold");
  KvResult read = eGeneralModelingFailure;
  if (const KvModelerGeometryPtr probe = creator->createGeometry()) {
    int32_t word = 0;
    try {
      read = probe->readAcis(kept->bytes().data(), kept->bytes().size(), &word, 1);
    } catch (const KvError& e) {
      read = e.resultCode();
    }
  }
  if (read == eOk)
    return KvString(u"the modeller's check of its solid model data found fault with them");
  const KvString text = host ? host->messageText(read) : KvString();
  return KvString(u"the modeller cannot read its solid model data (") +
         (text.isEmpty() ? KvString(u"damaged data") : text) + KvString(u")");
}

}  // namespace

bool kvdbLeftOutOfRelease12(const KvDbEntity& entity, const KvDbDxfFiler& filer) {
  if (filer.dwgVersion() > KvDb::kDwgAC1009) return false;
  KvDbDatabase* owner = entity.owningDatabase() ? entity.owningDatabase() : filer.database();
  const KvString reason =
      release12LeftOutReason(entity, owner ? owner->hostServices() : nullptr);
  // A save counts them by class for its report; a filer outside a save names each one.
  KvDbFilerController* controller = filer.controller();
  if (controller && controller->countLeftOut(entity.dynamicClass()->dxfClassName(), reason))
    return true;
  KvDbDatabase* database = entity.owningDatabase() ? entity.owningDatabase() : filer.database();
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    host->reportLeftOut(entity.dynamicClass()->dxfClassName(), 1,
                        entity.dynamicClass()->dxfClassName() + KvString(u" ") +
                            entity.id().handleText() +
                            KvString(u" is left out of the Release 12 file: ") + reason);
  }
  return true;
}
