#include "KvDbDimRecomputePEImpl.h"

#include <cmath>
#include <vector>

#include "KvAlignedDimRecomputor.h"
#include "KvAngularDimRecomputor.h"
#include "KvArcDimRecomputor.h"
#include "KvOrdinateDimRecomputor.h"
#include "KvRadialDimRecomputor.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbDimStyleConversion.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDimBreaker.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbEntity.h"
#include "KvDbField.h"
#include "KvDbHostAppServices.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbPoint.h"
#include "KvError.h"

namespace {

KvDbDimStyleTableRecordPtr effectiveStyle(const KvDbDimension* dimension) {
  KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
  dimension->fetchEffectiveStyle(*record);
  return record;
}

// Cuts the block's lines and arcs where the dimension's break data says; the pieces replace them.
void applyDimensionBreaks(const KvDbDimension* dimension, KvDbEntityArray& entities,
                          double dimscale) {
  const KvDbBreakDataPtr data = kvdbBreakDataOf(dimension);
  if (!data) return;
  double size = 0.125;
  const auto style = KvSmartPtr<KvDbDimStyleTableRecord>::queryFrom(
      dimension->fetchDimensionStyle().open().get());
  if (style) size = kvdbDstyleXdataDimbreak(style.get());
  KvDimBreaker breaker(size * dimscale);
  // The placement the new block will have once its transform is reset: the dimension's current
  // one may still hold the old block's insertion point, scale and rotation.
  const double elevation = KvDbDimensionImpl::of(dimension)->textPosition_.z;
  breaker.setUp(entities, kvdbDimPlaneToWorld(dimension->fetchNormal()) *
                              KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation)));
  breaker.applyBreaks(*data, dimension->id());
  entities = breaker.result;
}

// A representation's own values of the five variables it may override, and the DIMSCALE of its
// scale. A scale that cannot be had, or that is 0 or no number, leaves DIMSCALE 1: its inverse
// would put infinities into the block and the file.
void applyContextOverrides(const KvDbDimensionObjectContextData& context, KvDbDimVarSet& vars) {
  namespace Bit = KvDbDimensionContextOverride;
  if (context.isOverridden(Bit::kDimtofl)) vars.dimtofl = context.fetchDimtofl();
  if (context.isOverridden(Bit::kDimsoxd)) vars.dimsoxd = context.fetchDimsoxd();
  if (context.isOverridden(Bit::kDimatfit)) vars.dimatfit = context.fetchDimatfit();
  if (context.isOverridden(Bit::kDimtix)) vars.dimtix = context.fetchDimtix();
  if (context.isOverridden(Bit::kDimtmove)) vars.dimtmove = context.fetchDimtmove();
  double scale = 0.0;
  bool known = false;
  try {
    known = context.getScale(scale) == eOk;
  } catch (const KvError&) {
    // A scale id naming another kind of object: no scale either.
  }
  vars.dimscale = known && std::isfinite(scale) && std::fabs(scale) > 1e-10 ? 1.0 / scale : 1.0;
}

// The block a representation shows: its own when it loads as a block the dimension alone uses,
// else a new anonymous one in the drawing's block table that becomes the representation's.
KvSmartPtr<KvDbObject> contextBlock(KvDbDimension* dimension,
                                    KvDbDimensionObjectContextData& context) {
  const KvDbObjectId own = context.fetchBlockId();
  if (!own.isNull() && dimension->isDimBlockExclusive()) {
    KvSmartPtr<KvDbObject> existing;
    if (own.openCore(existing, KvDb::openForWriting, true) == eOk &&
        KvDbBlockTableRecord::query(existing.get())) {
      if (existing->isMarkedErased()) existing->setErased(false);
      return existing;
    }
  }
  KvDbDatabase* database = dimension->owningDatabase();
  const KvSmartPtr<KvDbObject> tableObject =
      database->blockTableId().openOrThrow(KvDb::openForWriting);
  const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(tableObject.get());
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*D"));
  table->addRecord(block.get());
  context.putBlockId(block->id());
  return KvSmartPtr<KvDbObject>(block.get());
}

// The dimension's "TEXT" field, shown by the block's text: a duplicate of it (children too) goes
// under "TEXT" of the text, its code the dimension's whole text with the field's code as the
// override. A dimension with fields but no "TEXT" field gives its text none; nothing of this
// fails the rebuild.
void passTextField(KvDbDimRecomputePEImpl& recompute, KvDbDimension* dimension,
                   const KvDbEntityArray& entities) {
  KvSmartPtr<KvDbMText> text;
  for (const KvSmartPtr<KvDbEntity>& entity : entities)
    if ((text = KvSmartPtr<KvDbMText>::queryFrom(entity.get()))) break;
  if (!text) return;
  try {
    const KvDbFieldPtr field =
        KvDbField::query(dimension->openField(KvString(u"TEXT"), KvDb::openForWriting).get());
    if (!field) throw KvError(eInvalidInput);
    text->removeFieldByKey(KvString(u"TEXT"));
    const KvDbFieldPtr copy = kvdbCloneTextFieldInto(field.get(), text.get());
    KvString whole;
    recompute.formatDimensionText(dimension, whole, dimension->fetchMeasurement(),
                                  copy->composeFieldCode(0));
    copy->putFieldCode(whole, KvDbFieldSetOption::keepChildren);
  } catch (const KvError&) {
    // No "TEXT" field, or one that cannot be duplicated: the text shows the plain measurement.
  }
}

void warn(const KvDbDimension* dimension, KvResult code) {
  KvDbDatabase* database = dimension->owningDatabase();
  if (database && database->hostServices())
    database->hostServices()->reportObjectWarning(code, dimension->id());
}

}  // namespace

std::unique_ptr<KvDimRecomputor> KvDbAlignedDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvAlignedDimRecomputor>();
}

std::unique_ptr<KvDimRecomputor> KvDbRotatedDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvRotatedDimRecomputor>();
}

std::unique_ptr<KvDimRecomputor> KvDb3PointAngularDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<Kv3PointAngularDimRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDb2LineAngularDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<Kv2LineAngularDimRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDbRadialDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvRadialDimRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDbDiametricDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvDiametricDimRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDbRadialDimLargeRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvRadialDimLargeRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDbArcDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvArcDimRecomputor>();
}
std::unique_ptr<KvDimRecomputor> KvDbOrdinateDimRecomputePEImpl::createRecomputor() const {
  return std::make_unique<KvOrdinateDimRecomputor>();
}

void KvDbDimRecomputePEImpl::updateMeasurement(KvDbDimension* dimension) {
  if (!dimension) return;
  const KvDbDimStyleTableRecordPtr record = effectiveStyle(dimension);
  const std::unique_ptr<KvDimRecomputor> recomputor = createRecomputor();
  recomputor->getDimParams(dimension, nullptr);
  recomputor->measurement = -1.0;
  recomputor->preprocessDimPoints(*record);
  recomputor->computeMeasurement(*record);
  dimension->putMeasurement(recomputor->measurement);
  recomputor->setDimParams(dimension, nullptr);
}

void KvDbDimRecomputePEImpl::formatDimensionText(KvDbDimension* dimension, KvString& text,
                                                 double value, const KvString& textOverride) {
  if (!dimension) return;
  const KvDbDimStyleTableRecordPtr record = effectiveStyle(dimension);
  const std::unique_ptr<KvDimRecomputor> recomputor = createRecomputor();
  recomputor->getDimParams(dimension, nullptr);
  recomputor->measurement = value;
  recomputor->textOverride = textOverride;
  recomputor->composeDimensionText(text, *record);
}

void kvRefillDimBlock(KvDbObject* blockObject, const KvDbEntityArray& entities) {
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecordPtr::fromObject(blockObject);
  std::vector<KvDbObjectId> old;
  if (!block->id().isNull())
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      if (!id.objectErased()) old.push_back(id);
    }
  size_t i = 0;
  for (; i < entities.size() && i < old.size(); ++i) {
    const KvSmartPtr<KvDbObject> previous = old[i].openOrThrow(KvDb::openForWriting);
    previous->passIdentityTo(entities[i].get(), false, false);
  }
  for (size_t k = i; k < entities.size(); ++k) block->addEntity(entities[k].get());
  for (size_t k = i; k < old.size(); ++k) old[k].openOrThrow(KvDb::openForWriting)->setErased(true);
}

void KvDbDimRecomputePEImpl::recomputeDimBlock(KvDbDimension* dimension,
                                               KvDbDimensionObjectContextData* contextData) {
  if (!dimension) return;
  // A representation's block lives in the drawing's block table: a dimension outside any
  // drawing has none to rebuild.
  if (contextData && dimension->id().isNull()) return;
  const KvDbDimStyleTableRecordPtr record = effectiveStyle(dimension);
  KvDbDimVarSet vars = record->storedDimVars();
  if (contextData) applyContextOverrides(*contextData, vars);
  if (std::fabs(vars.dimscale) <= 1e-10) vars.dimscale = 1.0;
  record->storeDimVars(vars);
  const std::unique_ptr<KvDimRecomputor> recomputor = createRecomputor();
  KvDbEntityArray entities;
  try {
    if (!dimension->id().isNull()) dimension->upgradeToWrite();
    const bool tagged = recomputor->needsEntityIndices(dimension);
    recomputor->getDimParams(dimension, contextData);
    recomputor->measurement = -1.0;
    recomputor->preprocessDimPoints(*record);
    recomputor->computeMeasurement(*record);
    recomputor->buildDimBlock(entities, *record);
    applyDimensionBreaks(dimension, entities, vars.dimscale);
    // The part indices served the static breaks alone: the block does not keep them. The
    // definition points, last in the block, were never tagged.
    if (tagged)
      for (const KvSmartPtr<KvDbEntity>& entity : entities) {
        if (KvSmartPtr<KvDbPoint>::queryFrom(entity.get())) break;
        KvDimRecomputor::removeIndexTag(entity.get());
      }
    if (record->storedDimVars().dimtxtdirection)
      for (const KvSmartPtr<KvDbEntity>& entity : entities)
        if (const auto text = KvSmartPtr<KvDbMText>::queryFrom(entity.get()))
          text->putDirection(-text->fetchDirection());
  } catch (const KvError& error) {
    // The text position and the measurement are written only after the breaks, so a failure
    // leaves the dimension as well as its block as they were, not half updated.
    warn(dimension, error.resultCode());
    return;
  }
  recomputor->setDimParams(dimension, contextData);
  dimension->putMeasurement(recomputor->measurement);

  const KvSmartPtr<KvDbObject> block =
      contextData ? contextBlock(dimension, *contextData) : dimension->fetchDimBlock(true);
  const KvDbObjectId layer = dimension->layerObjectId();
  if (!layer.isNull())
    for (const KvSmartPtr<KvDbEntity>& entity : entities)
      if (!KvSmartPtr<KvDbPoint>::queryFrom(entity.get())) entity->putLayerId(layer, true, true);
  const bool fields = dimension->hasFields();
  kvRefillDimBlock(block.get(), entities);
  if (fields) passTextField(*this, dimension, entities);
  dimension->resetBlockTransform();
}

KvDbEntityArray kvBuildDimBlockEntities(const KvDbDimension* dimension) {
  KvDbEntityArray entities;
  const KvSmartPtr<KvDbDimensionRecomputePE> found = KvDbDimensionRecomputePE::extensionOf(dimension);
  const auto* recompute = dynamic_cast<const KvDbDimRecomputePEImpl*>(found.get());
  if (!recompute) return entities;
  const KvDbDimStyleTableRecordPtr record = effectiveStyle(dimension);
  KvDbDimVarSet vars = record->storedDimVars();
  if (std::fabs(vars.dimscale) <= 1e-10) {
    vars.dimscale = 1.0;
    record->storeDimVars(vars);
  }
  const std::unique_ptr<KvDimRecomputor> recomputor = recompute->createRecomputor();
  recomputor->getDimParams(dimension, nullptr);
  recomputor->measurement = -1.0;
  recomputor->preprocessDimPoints(*record);
  recomputor->computeMeasurement(*record);
  recomputor->buildDimBlock(entities, *record);
  return entities;
}
