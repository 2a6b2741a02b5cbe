// Drawing, extents and explode of the raster image.
#include <cmath>

#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbMTextImpl.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterImageImpl.h"
#include "KvDbRasterVariables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiRasterImage.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr int32_t kRegenStandard = 2;
constexpr int32_t kRegenExplode = 5;
constexpr int32_t kRegenProxy = 6;
constexpr int32_t kRegenExtents = 7;
// What an image asks of the traits beyond the entity's.
constexpr uint32_t kImageTraitFlags = 0x10000;
constexpr uint32_t kFullyTransparent = 0x02000000;
constexpr double kAxisTolerance = 1e-10;
const KvChar kImageVarsKey[] = u"ACAD_IMAGE_VARS";

KvDbRasterImageImpl* implOf(const KvDbRasterImage* image) { return KvDbRasterImageImpl::of(image); }

KvDbRasterImageDefPtr openDefinition(KvDbObjectId id) {
  if (id.isNull()) return KvDbRasterImageDefPtr();
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk || !object) return KvDbRasterImageDefPtr();
  KvDbRasterImageDefPtr def = KvDbRasterImageDef::query(object.get());
  if (!def) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbRasterImageDef::staticClass());
  return def;
}

KvDbDatabase* contextDatabase(const KvGiCommonDraw& draw) {
  const KvGiContext* context = draw.drawContext();
  return context ? context->database() : nullptr;
}

// Whether the vector lies along the axis, either way.
bool alongAxis(const KvGeVector3d& vector, int axis) {
  const double length = vector.length();
  if (length <= kAxisTolerance) return false;
  for (int i = 0; i < 3; ++i)
    if (i != axis && std::fabs(vector[i] / length) > kAxisTolerance) return false;
  return true;
}

}  // namespace

bool kvdbImageFrameVisible(KvDbDatabase* database, const KvGiContext* context, int32_t* frame) {
  int32_t value = 1;
  if (database && !database->namedObjectsDictionaryId().isNull()) {
    KvDbObjectPtr object;
    if (database->namedObjectsDictionaryId().openCore(object, KvDb::openForReading) == eOk) {
      const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(object.get());
      // Looked up, never made: drawing asks without changing the drawing.
      if (named && named->hasKey(KvString(kImageVarsKey))) {
        const KvDbObjectPtr entry = named->openFor(KvString(kImageVarsKey), KvDb::openForReading);
        const auto* variables = dynamic_cast<const KvDbRasterVariablesObject*>(entry.get());
        if (entry && !variables)
          kvrxThrowNotThatKindOfClass(entry->dynamicClass(),
                                      KvDbRasterVariablesObject::staticClass());
        if (variables) value = variables->fetchImageFrame();
      }
    }
  }
  if (frame) *frame = value;
  if (value == 3) return !(context && context->isPlotOutput());
  return value == 1 || value == 2;
}

void kvdbDrawFrameOutline(const KvDbEntity* entity, KvGiGeometry& geometry,
                          KvGiSubEntityTraits& traits, int32_t regenKind, const KvGePoint3d* points,
                          int32_t count, bool visible, intptr_t marker) {
  if (!visible && (regenKind == kRegenExplode || regenKind == kRegenProxy)) return;
  if (!visible) {
    traits.assignTransparency(KvCmTransparency(kFullyTransparent));
    traits.assignSelectionGeom(true);
  }
  const intptr_t base = marker > 0 ? marker + 1 : marker;
  for (int32_t i = 0; i + 1 < count; ++i)
    geometry.emitPolyline(2, points + i, nullptr, base);
  if (!visible) {
    traits.assignTransparency(KvCmTransparency(entity->fetchTransparency()));
    traits.assignSelectionGeom(false);
  }
}

uint32_t KvDbRasterImage::onApplyTraits(KvGiDrawableTraits* traits) const {
  return applyTraitsDefault(traits) | kImageTraitFlags;
}

bool KvDbRasterImage::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbRasterImageImpl* impl = implOf(this);
  if (!impl->definitionId.canLoad()) return true;
  const int32_t kind = worldDraw->regenKind();
  if (kind != kRegenExtents && kind != kRegenProxy && (impl->displayOptions & kShowImage) != 0)
    return false;
  KvDbDatabase* database = contextDatabase(*worldDraw);
  if (!database || kvdbImageFrameVisible(database, worldDraw->drawContext())) {
    KvArray<KvGePoint3d> points;
    impl->collectOutline(this, points, kind != kRegenProxy);
    worldDraw->worldGeometry().emitPolyline(points.length(), points.data(), nullptr, -1);
  }
  return true;
}

void KvDbRasterImage::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbRasterImageImpl* impl = implOf(this);
  KvDbDatabase* database = contextDatabase(*viewportDraw);
  int32_t frame = -1;
  bool visible = true;
  if (database) visible = kvdbImageFrameVisible(database, viewportDraw->drawContext(), &frame);
  KvArray<KvGePoint3d> points;
  impl->collectOutline(this, points, true);
  KvGiSubEntityTraits& traits = viewportDraw->traits();
  const int32_t kind = viewportDraw->regenKind();
  KvGiViewportGeometry& geometry = viewportDraw->viewportGeometry();
  if (frame == 2)
    kvdbDrawFrameOutline(this, geometry, traits, kind, points.data(), points.length(), visible, 1);
  if ((impl->displayOptions & kShowImage) != 0) {
    const KvDbRasterImageDefPtr def = openDefinition(impl->definitionId);
    if (def && def->isImageLoaded()) {
      traits.assignSelectionMarker(0);
      const KvSmartPtr<KvGiRasterImage> image = def->fetchImage(true);
      if (image) {
        bool aligned = true;
        if ((impl->displayOptions & kShowUnaligned) == 0) {
          const KvGeMatrix3d toEye = viewportDraw->viewportInfo().worldToEyeTransform();
          const KvGeVector3d eu = KvGeMatrix3d::transformVector(toEye, impl->u);
          const KvGeVector3d ev = KvGeMatrix3d::transformVector(toEye, impl->v);
          aligned =
              (alongAxis(eu, 0) && alongAxis(ev, 1)) || (alongAxis(ev, 0) && alongAxis(eu, 1));
        }
        if (aligned) {
          KvArray<KvGePoint2d> boundary;
          if ((impl->displayOptions & kUseClipOutline) != 0) {
            if (impl->clipInverted) {
              impl->buildInvertedClipOutline(impl->invertedClipOutline);
              boundary = impl->invertedClipOutline;
            } else {
              boundary = impl->clipOutline;
            }
          }
          geometry.emitImageDevice(impl->origin, impl->u, impl->v, image.get(), boundary.length(),
                                   boundary.data(), (impl->displayOptions & kTransparencyOn) != 0,
                                   double(impl->brightness), double(impl->contrast),
                                   double(impl->fade));
        }
      } else if (kind == kRegenStandard && database) {
        // The file is missing: its name stands in the image's place.
        const KvString name = def->fetchSourceFileName();
        if (!name.isEmpty()) {
          const KvGeVector3d fullU = impl->u * impl->imageSize.x;
          const KvGeVector3d fullV = impl->v * impl->imageSize.y;
          KvGiTextStyle style;
          kvdbFillGiTextStyle(KvDbMTextImpl::firstTextStyleOf(database), style);
          const double height = fullU.length() / double(name.length());
          style.assignTextHeight(height);
          KvGePoint3d low;
          KvGePoint3d high;
          if (const KvGiContext* context = viewportDraw->drawContext())
            const_cast<KvGiContext*>(context)->textBox(style, name.c_str(), name.length(), 0, low,
                                                       high, nullptr);
          const double half = (high.x - low.x) / 2.0;
          const KvGeVector3d d = impl->u.unitCopy();
          const KvGeVector3d n = impl->v.unitCopy();
          const KvGeVector3d normal = d.cross(n).unitCopy();
          const KvGePoint3d at =
              impl->origin + fullU * 0.5 + fullV * 0.5 - d * half - n * (height / 2.0);
          geometry.emitText(at, normal, d, name.c_str(), name.length(), false, &style);
        }
      }
    }
  }
  if (frame != 2)
    kvdbDrawFrameOutline(this, geometry, traits, kind, points.data(), points.length(), visible, 1);
}

KvResult KvDbRasterImage::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  KvArray<KvGePoint3d> points;
  collectOutlinePoints(points);
  if (points.length() < 2) return eDegenerateGeometry;
  const KvSmartPtr<KvRxModule> module = kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName));
  const auto* entities = dynamic_cast<const KvDbEntitiesModuleImpl*>(module.get());
  if (!entities) kvThrowError(module ? eNotThatKindOfClass : eNotInitializedYet);
  for (int32_t i = 0; i + 1 < points.length(); ++i) {
    const KvSmartPtr<KvDbLine> line = entities->createLine(points[i], points[i + 1]);
    // Like the pieces of every other explode, the outline stays on the image's layer, in its
    // colour and linetype, rather than falling to the defaults.
    line->copyPropertiesFrom(this);
    pieces.pushBack(KvDbObjectPtr(line.get()));
  }
  return eOk;
}

KvResult KvDbRasterImage::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvDbRasterImageImpl* impl = implOf(this);
  extents = KvGeExtents3d();
  if ((impl->displayOptions & kUseClipOutline) != 0) {
    KvArray<KvGePoint3d> points;
    collectOutlinePoints(points);
    for (const KvGePoint3d& p : points)
      extents.include(p);
    return eOk;
  }
  const KvGeVector3d fullU = impl->u * impl->imageSize.x;
  const KvGeVector3d fullV = impl->v * impl->imageSize.y;
  extents.include(impl->origin);
  extents.include(impl->origin + fullU);
  extents.include(impl->origin + fullV);
  extents.include(impl->origin + fullU + fullV);
  return eOk;
}
