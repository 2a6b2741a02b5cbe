#include "KvDbPoint.h"

#include <cmath>
#include <typeinfo>
#include <numbers>

#include "KvDb2dEntityImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvDbSymbolTable.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

#include "KvGePlane.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbPointMarker(u"AcDbPoint");

class KvDbPointImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  // A point converts as every entity does.
  bool addsToConversions(const KvDbObject* self) const override;

  KvGePoint3d position_;
  double xAxisAngle_ = 0.0;
};

KvDbPointImpl* pointOf(const KvDbPoint* point) {
  return static_cast<KvDbPointImpl*>(KvDbEntityImpl::of(point));
}

KvGeMatrix3d ocsToWcs(const KvGeVector3d& normal) {
  return kvdbIsWorldNormal(normal) ? KvGeMatrix3d() : KvGeMatrix3d::ocsToWcsMatrix(normal);
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_IN_BLOCK(KvDbPoint, KvDbBuiltinType::kPoint, KvDbEntity, KvDbPointImpl)

KvDbPoint::KvDbPoint() : KvDbEntity(new KvDbPointImpl()) {}

bool KvDbPointImpl::addsToConversions(const KvDbObject* self) const {
  return typeid(*self) != typeid(KvDbPoint);
}

KvGePoint3d KvDbPoint::fetchPosition() const {
  requireOpenForRead();
  return pointOf(this)->position_;
}

void KvDbPoint::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  pointOf(this)->position_ = position;
}

double KvDbPoint::fetchThickness() const {
  requireOpenForRead();
  return pointOf(this)->thickness_;
}

void KvDbPoint::putThickness(double thickness) {
  requireOpenForWrite();
  pointOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbPoint::fetchNormal() const {
  requireOpenForRead();
  return pointOf(this)->normal_;
}

void KvDbPoint::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  pointOf(this)->setNormalChecked(normal);
}

double KvDbPoint::fetchXAxisAngle() const {
  requireOpenForRead();
  return pointOf(this)->xAxisAngle_;
}

void KvDbPoint::putXAxisAngle(double angle) {
  requireOpenForWrite();
  pointOf(this)->xAxisAngle_ = angle;
}

KvResult KvDbPoint::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbPointImpl* impl = pointOf(this);
  impl->position_.applyMatrix(matrix);
  KvGeVector3d direction(std::cos(impl->xAxisAngle_), std::sin(impl->xAxisAngle_), 0.0);
  direction.applyMatrix(ocsToWcs(impl->normal_));
  impl->KvDb2dEntityImpl::transformPlanarPart(matrix);
  direction.applyMatrix(matrix);
  direction.applyMatrix(ocsToWcs(impl->normal_).transposed());
  const double angle = std::atan2(direction.y, direction.x);
  impl->xAxisAngle_ = angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
  transformXData(matrix);
  return eOk;
}

void KvDbPoint::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  filer.writePoint3d(impl->position_);
  filer.writeThickness(impl->thickness_);
  filer.writeExtrusion(impl->normal_);
  filer.writeDouble(impl->xAxisAngle_);
}

void KvDbPoint::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbPointImpl* impl = pointOf(this);
  impl->position_ = filer.readPoint3d();
  impl->thickness_ = filer.readThickness();
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
  impl->xAxisAngle_ = filer.readDouble();
}

void KvDbPoint::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(kAcDbPointMarker);
  filer.writePoint3d(10, impl->position_);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (bag || !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
  if (bag || impl->xAxisAngle_ != 0.0) filer.writeAngle(50, impl->xAxisAngle_);
}

KvResult KvDbPoint::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kAcDbPointMarker)) return eOk;
  KvDbPointImpl* impl = pointOf(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(impl->position_);
        break;
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 50:
        impl->xAxisAngle_ = filer.readAngle();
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
  return eOk;
}

void KvDbPoint::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbPointImpl* impl = pointOf(this);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  filer.writePoint3d(10, impl->position_);
  if (impl->xAxisAngle_ != 0.0) filer.writeAngle(50, impl->xAxisAngle_);
  if (!kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbPoint::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbPointImpl* impl = pointOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = impl->position_;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (groups.take(filer, code)) continue;
    if (code == 50)
      impl->xAxisAngle_ = filer.readAngle();
    else
      impl->readDxfCommonGroup(filer, *this, code);
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  if (groups.elevationApplies() && !groups.hasZ[0]) groups.points[0].z = groups.elevation;
  impl->position_ = groups.points[0];
  return eOk;
}

namespace {

void drawLine(KvGiGeometry& geometry, const KvGePoint3d& from, const KvGePoint3d& to) {
  const KvGePoint3d points[2] = {from, to};
  const KvGeVector3d z(0.0, 0.0, 1.0);
  geometry.emitPolyline(2, points, &z, -1);
}

KvDbDatabase* drawingDatabase(const KvDbPointImpl* impl, const KvGiCommonDraw* draw) {
  if (impl->database_) return impl->database_;
  KvGiContext* context = draw ? draw->drawContext() : nullptr;
  return context ? context->database() : nullptr;
}

bool onDefpoints(const KvDbPoint& point) {
  return point.fetchLayerName().compareIgnoringCase(u"Defpoints") == 0;
}

// Half the given percentage of the viewport's height, measured in world units.
double relativePointSize(KvGiViewportDraw& viewportDraw, double percent) {
  KvGiSubEntityTraits& traits = viewportDraw.traits();
  const KvGiDrawFlagsRestorer restore(&traits);
  traits.assignDrawFlags(traits.getDrawFlags() | 2u);
  const KvGiViewport& viewport = viewportDraw.viewportInfo();
  KvGePoint2d lowerLeft, upperRight;
  viewport.viewportDcCorners(lowerLeft, upperRight);
  KvGeVector3d height(0.0, upperRight.y - lowerLeft.y, 0.0);
  height.applyMatrix(viewport.eyeToWorldTransform());
  return height.length() * percent / 100.0 * 0.5;
}

}  // namespace

void kvdbDrawPointSymbol(KvGiGeometry& geometry, const KvGePoint3d& position,
                         const KvGeVector3d& normal, double xAxisAngle, double size, int32_t mode) {
  const KvGeMatrix3d toWorld = ocsToWcs(normal);
  const KvGePoint3d ocsPosition = kvdbWcsToOcs(position, normal);
  KvGeMatrix3d transform = toWorld;
  transform.multiplyRight(KvGeMatrix3d::translationMatrix(ocsPosition.asVector()));
  transform.multiplyRight(KvGeMatrix3d::rotationMatrix(-xAxisAngle, KvGeVector3d(0, 0, 1)));
  geometry.pushTransformMatrix(transform);
  const double h = size / 2.0;
  if (mode >= 64) {
    const KvGePoint3d square[5] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}, {-h, -h, 0}};
    const KvGeVector3d z(0.0, 0.0, 1.0);
    geometry.emitPolyline(5, square, &z, -1);
    mode -= 64;
  }
  if (mode >= 32) {
    geometry.emitCircle(KvGePoint3d(0, 0, 0), h, KvGeVector3d(0, 0, 1));
    mode -= 32;
  }
  const double k = size * std::sqrt(2.0) / 2.0;
  switch (mode) {
    case 0:
      drawLine(geometry, KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0));
      break;
    case 2:
      drawLine(geometry, KvGePoint3d(-size, 0, 0), KvGePoint3d(size, 0, 0));
      drawLine(geometry, KvGePoint3d(0, -size, 0), KvGePoint3d(0, size, 0));
      break;
    case 3:
      drawLine(geometry, KvGePoint3d(-k, -k, 0), KvGePoint3d(k, k, 0));
      drawLine(geometry, KvGePoint3d(-k, k, 0), KvGePoint3d(k, -k, 0));
      break;
    case 4:
      drawLine(geometry, KvGePoint3d(0, 0, 0), KvGePoint3d(0, h, 0));
      break;
    default:
      break;
  }
  geometry.popTransform();
}

uint32_t KvDbPoint::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbEntity::applyTraitsDefault(traits);
  auto* sub = dynamic_cast<KvGiSubEntityTraits*>(traits);
  const KvDbDatabase* database = owningDatabase();
  if (!sub || !database || database->layerTableId().isNull()) return flags;
  const KvSmartPtr<KvDbSymbolTable> layers =
      KvDbSymbolTable::cast(database->layerTableId().open().get());
  if (!layers) return flags;
  const KvDbObjectId defpoints = layers->fetchRecordId(KvString(u"Defpoints"));
  if (defpoints.isNull() || defpoints != layerObjectId()) return flags;
  const KvDbObjectId zero = layers->fetchRecordId(KvString(u"0"));
  if (!zero.isNull()) sub->assignLayer(zero.stub());
  return flags;
}

bool KvDbPoint::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbPointImpl* impl = pointOf(this);
  const KvDbDatabase* database = drawingDatabase(impl, worldDraw);
  int32_t mode = 0;
  double size = 0.0;
  if (database) {
    // Only the screen display (not a plot) keeps a point on "Defpoints" on layer "0", where
    // its traits put it; every other drawing gives it back its own layer. The context's plot
    // bit is its output flag.
    bool ownLayer = true;
    if (worldDraw->regenKind() == kStandardDisplay) {
      const KvGiContext* context = worldDraw->drawContext();
      ownLayer = context && context->isPlotOutput();
    }
    mode = database->fetchPDMODE();
    if (mode != 0 || ownLayer) {
      if (onDefpoints(*this))
        mode = 0;
      else
        ownLayer = false;
    }
    size = database->fetchPDSIZE();
    if (ownLayer) worldDraw->traits().assignLayer(layerObjectId().stub());
  }
  worldDraw->traits().assignLineWeight(0);
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  const KvGePoint3d dot[2] = {impl->position_, impl->position_};
  switch (worldDraw->regenKind()) {
    case kStandardDisplay:
    case 3:
    case 4:
      if (mode > 1) return false;
      if (mode == 0) geometry.emitPolyline(2, dot, &impl->normal_, -1);
      return true;
    case kProxyGraphics:
      if (size > 0.0) {
        kvdbDrawPointSymbol(geometry, impl->position_, impl->normal_, impl->xAxisAngle_, size,
                            mode);
        return true;
      }
      geometry.emitPolyline(2, dot, &impl->normal_, -1);
      return true;
    case kExtents:
      geometry.emitPolyline(2, dot, &impl->normal_, -1);
      return true;
    default:
      return true;
  }
}

void KvDbPoint::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  const KvDbPointImpl* impl = pointOf(this);
  // The symbol is the one of the drawing the view shows; a view without one takes the point's.
  const KvGiContext* context = viewportDraw->drawContext();
  const KvDbDatabase* database =
      context && context->database() ? context->database() : impl->database_;
  const int32_t mode = database ? database->fetchPDMODE() : 0;
  double size = database ? database->fetchPDSIZE() : 0.0;
  // No size means 5 % of the viewport's height, and a negative size is a percentage of it; the
  // symbol then keeps its size on screen whatever the zoom.
  if (std::fabs(size) <= 1e-10) size = -5.0;
  if (size < 0.0) size = relativePointSize(*viewportDraw, -size);
  viewportDraw->traits().assignLineType(nullptr);
  kvdbDrawPointSymbol(viewportDraw->anyGeometry(), impl->position_, impl->normal_,
                      impl->xAxisAngle_, size, mode);
}

KvResult KvDbPoint::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvDbDatabase* database = owningDatabase();
  if (database && database->fetchPDMODE() == 1) {
    const KvDbObjectId owner = KvDbEntityImpl::of(this)->ownerId();
    const KvSmartPtr<KvDbBlockTableRecord> block =
        owner.isNull() ? KvSmartPtr<KvDbBlockTableRecord>()
                       : KvDbBlockTableRecord::query(owner.open().get());
    if (block && block->excludesHiddenFromExtents()) return eNullExtents;
  }
  return KvDbEntity::geometricExtents(extents);
}

KvResult KvDbPoint::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  plane.set(pointOf(this)->position_, pointOf(this)->normal_);
  planarity = 2;
  return eOk;
}
