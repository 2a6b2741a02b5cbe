#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

namespace {

// Drawings of this kind and above (extents and later) take an annotative dimension as it is.
constexpr int32_t kRegenForExtents = 7;
// The on-screen look of constraint dimensions: grey, text 12 pixels high in a stroke font.
constexpr uint8_t kConstraintGrey = 186;
constexpr double kConstraintTextPixels = 12.0;
constexpr const KvChar* kConstraintFont = u"\\Fsimplex.shx;";

bool isIdentity(const KvGeMatrix3d& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(m.entry[r][c] - (r == c ? 1.0 : 0.0)) > 1e-10) return false;
  return true;
}

void drawBlock(const KvDbObject* blockObject, const KvGeMatrix3d& placement,
               KvGiGeometry& geometry) {
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockObject);
  if (!block) return;
  if (isIdentity(placement)) {
    geometry.drawNested(block.get());
    return;
  }
  KvGiTransformScope placed(geometry, placement);
  geometry.drawNested(block.get());
}

// The block of the dimension or of one of its representations; a dimension open for write that
// has none yet is rebuilt first, so that it never vanishes from a view.
KvSmartPtr<KvDbObject> blockShown(const KvDbDimension& dimension,
                                  const KvDbDimensionObjectContextData* representation) {
  auto* self = const_cast<KvDbDimension*>(&dimension);
  return KvSmartPtr<KvDbObject>(
      KvDbDimensionImpl::of(self)->ensureDrawingBlock(self, true, representation).get());
}

void drawBlockOf(const KvDbDimension& dimension, KvGiGeometry& geometry,
                 const KvDbDimensionObjectContextData* representation = nullptr) {
  drawBlock(blockShown(dimension, representation).get(), dimension.fetchBlockTransform(), geometry);
}

bool isAnnotative(const KvDbDimension& dimension) {
  return KvDbObjectImpl::of(&dimension)->isAnnotativeByXData();
}

// The representation an annotative dimension shows when drawn or exploded whole: that of the
// current annotation scale unless it is the default one.
KvSmartPtr<KvDbDimensionObjectContextData> currentRepresentation(const KvDbDimension& dimension) {
  if (!isAnnotative(dimension)) return {};
  const KvDbObjectContextDataPtr current = KvDbEntityImpl::of(&dimension)->currentContextData();
  if (!current || current->isDefaultRepresentation()) return {};
  return KvDbDimensionObjectContextData::cast(current.get());
}

}  // namespace

bool KvDbDimension::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // An annotative dimension is drawn per viewport, at the viewport's scale.
  if (isAnnotative(*this) && worldDraw->regenKind() < kRegenForExtents) return false;
  if (isConstraintDimension()) {
    const KvGiContext* context = worldDraw->drawContext();
    if (context && context->isPlotOutput()) return true;
    const KvDbDatabase* database = owningDatabase();
    return !database || !database->fetchDYNCONSTRAINTDISPLAY();
  }
  // An annotative one drawn whole (extents and later kinds) stands as at the current scale.
  drawBlockOf(*this, worldDraw->worldGeometry(), currentRepresentation(*this).get());
  return true;
}

void KvDbDimension::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  if (isConstraintDimension()) {
    KvGePoint2d pixels;
    viewportDraw->viewportInfo().pixelsPerUnit(KvGePoint3d::kOrigin, pixels, false);
    const KvSmartPtr<KvDbDimension> look = constraintLookCopy(pixels.x);
    if (!look) return;
    viewportDraw->traits().assignTrueColor(look->colorValue().entityColor());
    drawBlock(look->fetchInMemoryBlock().get(), fetchBlockTransform(),
              viewportDraw->viewportGeometry());
    return;
  }
  KvDbObjectContextDataPtr representation;
  if (!kvdbViewportAnnotationContext(this, viewportDraw, representation)) return;
  if (!representation || representation->isDefaultRepresentation()) {
    drawBlockOf(*this, viewportDraw->viewportGeometry());
    return;
  }
  const KvSmartPtr<KvDbDimensionObjectContextData> scaled =
      KvDbDimensionObjectContextData::cast(representation.get());
  drawBlockOf(*this, viewportDraw->viewportGeometry(), scaled.get());
}

KvSmartPtr<KvDbDimension> KvDbDimension::constraintLookCopy(double pixelsPerUnit) const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database || !std::isfinite(pixelsPerUnit) || !(pixelsPerUnit > 0.0)) return {};
  const KvSmartPtr<KvDbDimension> copy = KvDbDimension::cast(duplicate().get());
  if (!copy) return {};
  const KvDbDimStyleTableRecordPtr look = KvDbDimStyleTableRecord::createInstance();
  // An override list holds colour indexes only: the grey goes on the copy, and its lines,
  // extension lines and text take it by block.
  KvCmColor grey;
  grey.assignRgb(kConstraintGrey, kConstraintGrey, kConstraintGrey);
  copy->setColorValue(grey);
  const KvCmColor byBlock(KvCmEntityColor::kByBlock);
  look->putDimclrd(byBlock);
  look->putDimclre(byBlock);
  look->putDimclrt(byBlock);
  look->putDimtad(1);
  look->putDimsah(false);
  look->putDimblk(kvdbGetArrowBlock(database, KvString(u"_ClosedBlank")));
  look->putDimatfit(2);
  const double height = look->fetchDimtxt();
  if (height > 0.0) look->putDimscale((kConstraintTextPixels / pixelsPerUnit) / height);
  kvdbWriteDimStyleOverrides(copy->fetchDimensionStyle(), *copy, *look);
  copy->useDefaultTextPosition();
  const KvString text = copy->fetchDimensionText();
  if (!text.isEmpty()) copy->putDimensionText(KvString(kConstraintFont) + text);
  // The copy is a constraint dimension too, which the ordinary rebuild passes over.
  if (const auto recompute = KvDbDimensionRecomputePE::extensionOf(copy.get()))
    recompute->recomputeDimBlock(copy.get(), nullptr);
  return copy;
}

KvResult KvDbDimension::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  if (isConstraintDimension()) return eInvalidInput;
  // What the dimension shows: an annotative one as at the current scale.
  const KvSmartPtr<KvDbObject> block = blockShown(*this, currentRepresentation(*this).get());
  if (!KvDbBlockTableRecord::query(block.get())) return eOk;
  KvGiDrawObjectForExplodeDimension engine;
  engine.setBlock(block.get(), fetchBlockTransform());
  return engine.collectEntities(this, pieces);
}
