#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimension.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"

namespace {

bool isIdentity(const KvGeMatrix3d& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(m.entry[r][c] - (r == c ? 1.0 : 0.0)) > 1e-10) return false;
  return true;
}

void drawBlockOf(const KvDbDimension& dimension, KvGiGeometry& geometry) {
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecord::query(dimension.fetchDimBlockId().open().get());
  if (!block) return;
  const KvGeMatrix3d placement = dimension.fetchBlockTransform();
  if (isIdentity(placement)) {
    geometry.drawNested(block.get());
    return;
  }
  KvGiTransformScope placed(geometry, placement);
  geometry.drawNested(block.get());
}

}  // namespace

bool KvDbDimension::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  if (isConstraintDimension()) {
    const KvGiContext* context = worldDraw->drawContext();
    if (context && context->isPlotOutput()) return true;
    const KvDbDatabase* database = owningDatabase();
    return !database || !database->fetchDYNCONSTRAINTDISPLAY();
  }
  drawBlockOf(*this, worldDraw->worldGeometry());
  return true;
}

void KvDbDimension::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  drawBlockOf(*this, viewportDraw->viewportGeometry());
}

KvResult KvDbDimension::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  if (isConstraintDimension()) return eInvalidInput;
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecord::query(fetchDimBlockId().open().get());
  if (!block) return eOk;
  const KvGeMatrix3d placement = fetchBlockTransform();
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(id.open().get());
    if (!entity) continue;
    KvSmartPtr<KvDbEntity> copy;
    const KvResult result = entity->transformedCopy(placement, copy);
    if (result != eOk) return result;
    if (copy) pieces.pushBack(KvDbObjectPtr(copy.get()));
  }
  return eOk;
}
