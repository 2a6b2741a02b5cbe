// A multiple insert draws its block once in every cell of its grid.
#include <algorithm>
#include <cstdint>

#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbMInsertBlock.h"
#include "KvDbXrefResolver.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

namespace {

constexpr int32_t kRegenForExplode = 5;
// Counts come from files: 32767 rows by 32767 columns would be a billion cells. Drawing stops
// after this many cells; the audit and the file keep the counts as they are.
constexpr int64_t kMaxDrawnCells = int64_t(1) << 16;

}  // namespace

bool KvDbMInsertBlock::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvDbObjectPtr object = blockRecordId().open(KvDb::openForReading);
  if (!object) return true;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());

  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  const KvGeMatrix3d m = insertTransform();
  // The scales of the representation for the current annotation scale, as the matrix has them.
  const std::array<double, 3> scale = referenceImpl()->currentScaleFactors();
  // Steps in block units: the insertion matrix scales them to the spacings.
  const double columnStep = scale[0] != 0.0 ? fetchColumnSpacing() / scale[0] : 0.0;
  const double rowStep = scale[1] != 0.0 ? fetchRowSpacing() / scale[1] : 0.0;
  const int64_t rows = std::max<int16_t>(fetchRowCount(), 1);
  const int64_t columns = std::max<int16_t>(fetchColumnCount(), 1);
  const int64_t cells = std::min(rows * columns, kMaxDrawnCells);
  kvdbResolveXrefBeforeDraw(block.get());
  const KvDb::XrefStatus status = block->xrefStatus();
  auto cellOffset = [&](int64_t cell) {
    return KvGeVector3d(double(cell % columns) * columnStep, double(cell / columns) * rowStep, 0.0);
  };

  {
    KvGiTransformScope placed(geometry, m);
    KvGiClipScope clip(geometry, referenceImpl()->applySpatialClip(this, worldDraw, geometry));
    for (int64_t cell = 0; cell < cells; ++cell) {
      if (worldDraw->regenAborted()) break;
      KvGiTransformScope shifted(geometry, KvGeMatrix3d::translationMatrix(cellOffset(cell)));
      if (status < KvDb::kXrfFileNotFound)
        geometry.drawNested(block.get());
      else
        referenceImpl()->drawFirstEntity(block.get(), geometry);
    }
  }

  if (worldDraw->regenKind() == kRegenForExplode || attributeIterator()->done()) return true;
  geometry.markAttributesSegment();
  const KvGeMatrix3d& axes = m;
  for (int64_t cell = 0; cell < cells; ++cell) {
    KvGiTransformScope shifted(geometry,
                           KvGeMatrix3d::translationMatrix(cellOffset(cell).applyMatrix(axes)));
    for (KvDbObjectIteratorPtr it = attributeIterator(); !it->done(); it->step()) {
      if (worldDraw->regenAborted()) return true;
      if (const KvDbObjectPtr attribute = it->entity(KvDb::openForReading))
        geometry.drawNested(attribute.get());
    }
  }
  return true;
}
