// A block reference as a drawable: its block under the insertion matrix, clipped by its spatial
// filter, then its attributes; its extents measured from the block or by exploding it.
#include <cmath>
#include <numbers>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbXrefResolver.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntityExtensions.h"
#include "KvDbObjectImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbSpatialFilter.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

namespace {

constexpr uint32_t kBlockReferenceDrawable = 0x4;
constexpr uint32_t kHasAttributesDrawable = 0x20;
constexpr uint32_t kExternalReferenceDrawable = 0x2000;
constexpr int32_t kRegenForExplode = 5;
constexpr int32_t kRegenForExtents = 7;
// Fully transparent by alpha.
constexpr uint32_t kInvisibleFrame = 0x2000000;

KvSmartPtr<KvDbBlockTableRecord> openBlock(const KvDbBlockReference* reference) {
  return KvDbBlockTableRecord::query(reference->blockRecordId().open(KvDb::openForReading).get());
}

bool drawsFirstEntityOnly(int32_t regenKind) {
  return regenKind == 2 || regenKind == 3 || regenKind == 4 || regenKind == kRegenForExtents;
}

KvGeExtents3d transformedBox(const KvGeExtents3d& box, const KvGeMatrix3d& matrix) {
  KvGeExtents3d result;
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d corner((i & 1) ? box.maxPoint.x : box.minPoint.x,
                             (i & 2) ? box.maxPoint.y : box.minPoint.y,
                             (i & 4) ? box.maxPoint.z : box.minPoint.z);
    result.include(matrix * corner);
  }
  return result;
}

bool hasPaperOrientation(const KvDbBlockTableRecord* block) {
  const auto pe = KvSmartPtr<KvDbPaperOrientationPE>::queryFrom(block);
  return pe && pe->paperOrientation(block);
}

}  // namespace

KvGeMatrix3d kvdbPaperOrientationMatrix(const KvGiViewport* viewport,
                                        const KvGeMatrix3d& insertion) {
  const KvGeMatrix3d a = viewport ? viewport->modelToEyeTransform() * insertion : insertion;
  const KvGeVector3d x = KvGeVector3d(1.0, 0.0, 0.0).applyMatrix(a);
  KvGe::ErrorCondition status = KvGe::kOk;
  if (x.sameDirectionWithin(KvGeVector3d(0.0, 0.0, 1.0), kvgeDefaultTolerance, status))
    return KvGeMatrix3d();
  const KvGeVector3d z = insertion.axisZ();
  if (!viewport) {
    const KvGePoint3d q = a * KvGePoint3d::kOrigin;
    const double angle = x.angleInPlane(KvGePlane(KvGePoint3d::kOrigin, z));
    return KvGeMatrix3d::rotationMatrix(-angle, KvGeVector3d(0.0, 0.0, 1.0), q);
  }
  const KvGeVector3d y = insertion.axisY();
  const KvGePoint3d c = KvGePoint3d::kOrigin + insertion.translationPart();
  const KvGeVector3d view = viewport->viewDirection();
  const double d = z.dotProduct(view);
  const KvGeVector3d up = std::abs(d) > 1e-10 ? viewport->upVector().unitCopy() : -view;
  double angle = up.angleBetween(y);
  if (up.cross(y).dotProduct(z) < -1e-10) angle = 2.0 * std::numbers::pi - angle;
  if (angle > std::numbers::pi && std::abs(d) <= 1e-10) angle -= std::numbers::pi;
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(-angle, z, c);
  // Seen from behind, the block is also turned over about its insertion point.
  return d < -1e-10 ? KvGeMatrix3d::mirrorAboutPointMatrix(c) * turn : turn;
}

// --- drawing -----------------------------------------------------------------------------------

uint32_t KvDbBlockReference::onApplyTraits(KvGiDrawableTraits* traits) const {
  uint32_t flags = KvDbEntity::onApplyTraits(traits) | kBlockReferenceDrawable;
  if (const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(this)) {
    if (block->isExternalReference()) flags |= kExternalReferenceDrawable;
    if (!attributeIterator()->done()) flags |= kHasAttributesDrawable;
  }
  return flags;
}

bool KvDbBlockReference::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // A reference is annotative when its block is; such a reference is drawn per viewport, at the
  // viewport's scale. Drawn for explosion it stands where the current annotation scale places it,
  // as the reference's own explode puts the block's entities: an explode has no viewport whose
  // scale could choose, and would lose a reference that has no placement for the current scale.
  const int32_t regenKind = worldDraw->regenKind();
  if (regenKind < kRegenForExtents && regenKind != kRegenForExplode &&
      referenceImpl()->isAnnotativeReference())
    return false;
  referenceImpl()->drawBlock(this, worldDraw, worldDraw->worldGeometry(), nullptr);
  return true;
}

void KvDbBlockReference::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  referenceImpl()->drawBlock(this, viewportDraw, viewportDraw->viewportGeometry(), this);
}

void KvDbBlockReferenceImpl::drawBlock(const KvDbBlockReference* self, KvGiCommonDraw* draw,
                                       KvGiGeometry& geometry,
                                       const KvDbBlockReference* viewportMarker) const {
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(self);
  if (!block) return;
  // Per viewport, an annotative reference stands as it is placed for the viewport's scale.
  KvDbObjectContextDataPtr representation;
  if (viewportMarker) {
    const auto* viewportDraw = KvGiViewportDraw::query(draw).get();
    if (viewportDraw && !kvdbViewportAnnotationContext(self, viewportDraw, representation)) return;
  } else {
    // Outside a viewport (extents, explode) the current annotation scale's placement, which the
    // reference's insertion matrix and extents answer too.
    representation = currentRepresentation();
  }
  kvdbResolveXrefBeforeDraw(block.get());
  const KvGiContext* context = draw->drawContext();
  KvDbDatabase* database =
      context && context->database() ? context->database() : self->owningDatabase();

  KvGeMatrix3d m = insertTransformFor(representation.get());
  for (auto& row : m.entry)
    for (double& value : row)
      if (std::abs(value) <= 1e-20) value = 0.0;

  KvGeMatrix3d p;
  if (viewportMarker && database && hasPaperOrientation(block.get())) {
    const auto* viewportDraw = KvGiViewportDraw::query(draw).get();
    const KvGiViewport* viewport = viewportDraw && !kvdbRawHeader(database).vars.TILEMODE
                                       ? &viewportDraw->viewportInfo()
                                       : nullptr;
    p = kvdbPaperOrientationMatrix(viewport, m);
    m = p * m;
  }

  const KvDb::XrefStatus status = block->xrefStatus();
  const int32_t regenKind = draw->regenKind();
  {
    KvGiClipScope clip(geometry);
    {
      KvGiTransformScope placed(geometry, m);
      if (status == KvDb::kXrfNotAnXref || status == KvDb::kXrfResolved)
        clip.setPushed(applySpatialClip(self, draw, geometry));
      if (status < KvDb::kXrfFileNotFound)
        geometry.drawNested(block.get());
      else if (drawsFirstEntityOnly(regenKind))
        drawFirstEntity(block.get(), geometry);
    }
    if (regenKind == kRegenForExplode) return;
    KvGiTransformScope turned(geometry, p);
    KvDbObjectIteratorPtr it = self->attributeIterator();
    if (!it->done() && !viewportMarker) {
      if (auto* world = KvGiWorldGeometry::query(&geometry).get()) world->markAttributesSegment();
    }
    for (; !it->done(); it->step()) {
      if (draw->regenAborted()) break;
      const KvDbObjectPtr object = it->entity(KvDb::openForReading);
      if (!object) continue;
      // Per viewport, an attribute waits for the viewport pass as its reference does; the flag
      // goes again however the drawing ends, so that the attribute draws normally elsewhere.
      const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::query(object.get());
      struct PerViewport {
        const KvDbAttribute* attribute;
        PerViewport(const KvDbAttribute* a, bool on) : attribute(a) {
          if (attribute) attribute->putDrawnPerViewport(on);
        }
        ~PerViewport() {
          if (attribute) attribute->putDrawnPerViewport(false);
        }
      } perViewport(attribute.get(), viewportMarker != nullptr);
      geometry.drawNested(object.get());
    }
  }
}

KvSmartPtr<KvDbSpatialFilter> KvDbBlockReferenceImpl::activeSpatialFilter(
    const KvDbBlockReference* self) const {
  if (self->id().isNull()) return nullptr;
  const KvSmartPtr<KvDbDictionary> extensions =
      KvSmartPtr<KvDbDictionary>::queryFrom(self->extensionDictionaryId().open().get());
  if (!extensions) return nullptr;
  const KvDbObjectId filtersId = extensions->idFor(KvString(u"ACAD_FILTER"));
  const KvSmartPtr<KvDbDictionary> filters =
      KvSmartPtr<KvDbDictionary>::queryFrom(filtersId.open().get());
  if (!filters) return nullptr;
  const KvDbSpatialFilterPtr filter =
      KvDbSpatialFilter::query(filters->idFor(KvString(u"SPATIAL")).open().get());
  if (!filter || !filter->isEnabled()) return nullptr;
  return filter;
}

bool KvDbBlockReferenceImpl::applySpatialClip(const KvDbBlockReference* self, KvGiCommonDraw* draw,
                                              KvGiGeometry& geometry) const {
  const KvDbSpatialFilterPtr filter = activeSpatialFilter(self);
  if (!filter) return false;
  // An inverted filter hands out its outside polygon, which keeps the outside as a plain clip
  // for a pipeline that knows only inside clipping; the inverted boundary goes along with it.
  const KvGiContext* context = draw->drawContext();
  KvGiClipBoundary boundary;
  bool enabled = true;
  filter->clipBoundary(boundary, enabled, context && context->isPlotOutput());
  if (!enabled) return false;
  // A frame that is not to be seen is still handed over, drawn fully transparent as selection
  // geometry, so that the boundary stays pickable.
  KvGiSubEntityTraits& traits = draw->traits();
  const bool hideFrame = !boundary.drawBoundary && !traits.getSelectionGeom();
  const KvCmTransparency transparency = traits.getTransparency();
  if (hideFrame) {
    traits.assignTransparency(KvCmTransparency(kInvisibleFrame));
    traits.assignSelectionGeom(true);
    boundary.drawBoundary = true;
  }
  struct Restore {
    KvGiSubEntityTraits& traits;
    bool active;
    KvCmTransparency transparency;
    ~Restore() {
      if (!active) return;
      traits.assignTransparency(transparency);
      traits.assignSelectionGeom(false);
    }
  } restore{traits, hideFrame, transparency};
  if (!filter->isInverted()) {
    geometry.pushClipRegion(&boundary);
    return true;
  }
  try {
    KvArray<KvGePoint2d> points;
    KvGeVector3d normal;
    double elevation = 0.0, front = 0.0, back = 0.0;
    bool on = true;
    filter->definition(points, normal, elevation, front, back, on);
    KvGiInvertedClipBoundary inverted(points);
    geometry.pushClipRegionEx(&boundary, &inverted);
  } catch (const KvError&) {
    // Drawn unclipped rather than not at all.
    return false;
  }
  return true;
}

void KvDbBlockReferenceImpl::drawFirstEntity(const KvDbBlockTableRecord* block,
                                             KvGiGeometry& geometry) const {
  KvDbObjectIteratorPtr it = block->newEntityIterator(true, true, false);
  if (it->done()) return;
  if (const KvDbObjectPtr entity = it->entity(KvDb::openForReading))
    geometry.drawNested(entity.get());
}

// --- extents -----------------------------------------------------------------------------------

KvResult KvDbBlockReference::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(this);
  if (!block) return eInvalidExtents;
  if (block->xrefStatus() > KvDb::kXrfUnreferenced) return KvDbEntity::geometricExtents(extents);
  KvResult result = eInvalidExtents;
  KvGeExtents3d blockBox;
  if (block->geometricExtents(blockBox) == eOk) {
    const KvGeMatrix3d placed =
        insertTransform() * KvGeMatrix3d::translationMatrix(block->fetchOrigin().asVector());
    extents.includeExtents(transformedBox(blockBox, placed));
    result = eOk;
  }
  for (KvDbObjectIteratorPtr it = attributeIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity(KvDb::openForReading);
    const KvSmartPtr<KvDbEntity> attribute = KvDbEntity::cast(object.get());
    if (!attribute)
      throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                       KvDbEntity::staticClass());
    // An attribute flagged invisible stays out even where a setting shows it.
    const KvSmartPtr<KvDbAttribute> flagged = KvDbAttribute::query(attribute.get());
    if (attribute->fetchVisibility() == 1 || (flagged && flagged->isInvisible())) continue;
    KvGeExtents3d own;
    if (attribute->geometricExtents(own) != eOk) continue;
    extents.includeExtents(own);
    result = eOk;
  }
  return result;
}

KvResult KvDbBlockReference::explodedExtents(KvGeExtents3d& extents,
                                             const KvGeMatrix3d& matrix) const {
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(this);
  if (!block) return eInvalidExtents;
  if (block->xrefStatus() >= KvDb::kXrfFileNotFound) {
    KvGeExtents3d own;
    if (geometricExtents(own) != eOk) return eInvalidExtents;
    extents.includeExtents(own);
    return eOk;
  }
  // A block that is being measured already inserts itself: measuring it again adds nothing.
  if (block->exchangeMeasuringMark(true)) return eInvalidExtents;
  struct Mark {
    const KvDbBlockTableRecord* block;
    ~Mark() { block->exchangeMeasuringMark(false); }
  } mark{block.get()};

  KvArray<KvDbObjectPtr> pieces;
  if (explodeEntity(pieces) != eOk) return eInvalidExtents;
  bool added = false;
  for (const KvDbObjectPtr& piece : pieces) {
    if (const KvSmartPtr<KvDbBlockReference> nested =
            KvSmartPtr<KvDbBlockReference>::queryFrom(piece.get())) {
      added = nested->explodedExtents(extents, matrix) == eOk || added;
      continue;
    }
    const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(piece.get());
    if (!entity || KvSmartPtr<KvDbAttributeDefinition>::queryFrom(entity.get())) continue;
    KvGeExtents3d own;
    if (entity->geometricExtents(own) != eOk) continue;
    extents.includeExtents(transformedBox(own, matrix));
    added = true;
  }
  return added ? eOk : eInvalidExtents;
}
