#include "KvDbWipeout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbRasterImageImpl.h"
#include "KvError.h"
#include "KvGePlanarity.h"
#include "KvGePolygonClip.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTriangulatePolygon.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbWipeout";

constexpr int32_t kRegenExtents = 7;
constexpr double kTolerance = 1e-10;
// A stored size below half a pixel is damage: the wipeout's square is one pixel.
constexpr double kSmallestSize = 0.5;
// Fill without edges, in the background, selectable by its inside.
constexpr uint32_t kFillDrawFlags = 0x2010090;

class KvDbWipeoutImpl : public KvDbRasterImageImpl {
 public:
  KvDbWipeoutImpl() { imageSize = KvGeVector2d(1.0, 1.0); }
  // The entity's conversion only (a wipeout has no inverted clip); Release 12 loses it.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (version > KvDb::kDwgAC1009) return;
    kvdbReportObjectLeftOut(database_, self, u"Release 12 files have no wipeouts");
    self->setErased(true);
  }
  void correctSize() {
    if (imageSize.x < kSmallestSize) imageSize.x = 1.0;
    if (imageSize.y < kSmallestSize) imageSize.y = 1.0;
  }
};

KvDbWipeoutImpl* implOf(const KvDbWipeout* wipeout) {
  return static_cast<KvDbWipeoutImpl*>(KvDbRasterImageImpl::of(wipeout));
}

void poolLock(const KvDbObjectImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl->id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl->id_.stub(), db->mutexPool_.get());
}

}  // namespace

KvRxClass* KvDbWipeout::staticClass() { return gClass; }

void KvDbWipeout::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbRasterImage::staticClass();
  d.constructor = &KvDbWipeout::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x807F;
  d.dxfClassName = KvString(u"WIPEOUT");
  d.applicationName = KvString(u"WipeOut|AutoCAD Express Tool|quillmark@example.invalid");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbWipeout::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbWipeout::dynamicClass() const { return gClass; }

KvRxObject* KvDbWipeout::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbRasterImage::extensionFor(requested);
}

KvRxObjectPtr KvDbWipeout::pseudoConstructor() { return KvRxObjectPtr(new KvDbWipeout(), kvAdopt); }

KvSmartPtr<KvDbWipeout> KvDbWipeout::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbWipeout::KvDbWipeout() : KvDbRasterImage(new KvDbWipeoutImpl()) {}

KvDbWipeout::~KvDbWipeout() = default;

void KvDbWipeout::putBoundaryPoints(const KvArray<KvGePoint3d>& points) {
  requireOpenForRead();
  KvGeVector3d normal;
  const KvGe::ErrorCondition status =
      kvgeNormalOfPoints(points.data(), points.length(), &normal, kvgeDefaultTolerance);
  if (status == KvGe::kNonCoplanarGeometry) kvThrowError(eNonCoplanarGeometry);
  if (status != KvGe::kOk) {
    KvGePoint3d origin;
    KvGeVector3d u;
    KvGeVector3d v;
    fetchPlacement(origin, u, v);
    normal = u.cross(v);
    if (normal.length() <= kTolerance) kvThrowError(eDegenerateGeometry);
    normal = normal.unitCopy();
  }
  if (std::fabs(normal.x) <= kTolerance && std::fabs(normal.y) <= kTolerance)
    normal = KvGeVector3d(0.0, 0.0, 1.0);
  const KvGeVector3d xAxis = normal.anyPerpendicular();
  const KvGeVector3d yAxis = normal.cross(xAxis);
  if (points.isEmpty()) kvrxThrowInvalidIndex();
  KvGeMatrix3d toWorld;
  toWorld.makeFromOriginAndAxes(points[0], xAxis, yAxis, normal);
  const KvGeMatrix3d toPlane = toWorld.inverted();
  double minX = std::numeric_limits<double>::max();
  double minY = minX;
  double maxX = -minX;
  double maxY = -minX;
  for (const KvGePoint3d& p : points) {
    const KvGePoint3d in = toPlane * p;
    minX = std::min(minX, in.x);
    minY = std::min(minY, in.y);
    maxX = std::max(maxX, in.x);
    maxY = std::max(maxY, in.y);
  }
  const KvGePoint3d origin = toWorld * KvGePoint3d(minX, minY, 0.0);
  double size = std::max(maxX - minX, maxY - minY);
  if (std::fabs(size) <= kTolerance) size = 1.0;
  requireOpenForWrite();
  putPlacement(origin, xAxis * size, yAxis * size);
  const KvGeMatrix3d toPixels = pixelToModelMatrix().inverted();
  KvArray<KvGePoint2d> outline;
  outline.reserve(points.length());
  for (const KvGePoint3d& p : points) {
    const KvGePoint3d pixel = toPixels * p;
    outline.pushBack(KvGePoint2d(pixel.x, pixel.y));
  }
  putClipOutline(outline);
}

KvResult KvDbWipeout::copyTransformed(const KvGeMatrix3d& matrix,
                                      KvSmartPtr<KvDbEntity>& copy) const {
  if (!matrix.isUniformOrthogonal(kvgeDefaultTolerance)) return eCannotScaleNonUniformly;
  return KvDbRasterImage::copyTransformed(matrix, copy);
}

void KvDbWipeout::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  readImageDwgFields(filer);
  implOf(this)->correctSize();
}

void KvDbWipeout::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  writeImageDxfGroups(filer);
}

KvResult KvDbWipeout::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  const KvResult result = readImageDxfGroups(filer);
  implOf(this)->correctSize();
  return result;
}

bool KvDbWipeout::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbWipeoutImpl* impl = implOf(this);
  const int32_t kind = worldDraw->regenKind();
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> shell;
  if (kind != kRegenExtents && impl->clipOutline.length() > 2) {
    std::optional<KvMutexPoolLock> lock;
    poolLock(impl, lock);
    const int32_t n = impl->clipOutline.length();
    if (n > 4 && kvgePolygonSelfIntersects2d(impl->clipOutline.data(), n - 1, kTolerance))
      kvgiTriangulatePolygon2d(impl->clipOutline.data(), n - 1, faces, shell,
                               impl->pixelToModelMatrix());
  }
  const KvGiContext* context = worldDraw->drawContext();
  KvDbDatabase* database = context ? context->database() : nullptr;
  bool visible = true;
  if (kind != kRegenExtents && database) {
    const int16_t frame = database->fetchWIPEOUTFRAME();
    visible = context->isPlotOutput() ? frame == 1 : frame != 0;
  }
  KvArray<KvGePoint3d> points;
  impl->collectOutline(this, points, true);
  KvGiSubEntityTraits& traits = worldDraw->traits();
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  if (kind != kRegenExtents && context) {
    const uint32_t oldFlags = traits.getDrawFlags();
    const bool changeFlags = (oldFlags & kFillDrawFlags) != kFillDrawFlags;
    if (changeFlags) traits.assignDrawFlags(oldFlags | kFillDrawFlags);
    const uint32_t background = context->paletteBackground();
    KvCmEntityColor fill;
    fill.assignRgb(uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16));
    traits.assignTrueColor(fill);
    traits.assignFillType(1);
    traits.assignSelectionFlags(1);
    if (faces.isEmpty()) {
      geometry.emitPolygon(std::max(0, points.length() - 1), points.data());
    } else {
      const int32_t triangles = faces.length() / 4;
      KvArray<uint8_t> hidden;
      hidden.reserve(3 * triangles);
      for (int32_t i = 0; i < 3 * triangles; ++i)
        hidden.pushBack(kvgiEdgeInvisible);
      KvGiEdgeData edges;
      edges.setVisibility(hidden.data());
      geometry.emitShell(shell.length(), shell.data(), faces.length(), faces.data(), &edges,
                         nullptr, nullptr);
    }
    traits.assignTrueColor(fetchEntityColor());
    traits.assignSelectionFlags(0);
    if (changeFlags) traits.assignDrawFlags(oldFlags);
  }
  kvdbDrawFrameOutline(this, geometry, traits, kind, points.data(), points.length(), visible, 1);
  return true;
}
