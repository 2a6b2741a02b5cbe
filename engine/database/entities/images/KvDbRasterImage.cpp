#include "KvDbRasterImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbInvertedClip.h"
#include "KvDbMessageText.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterImageImpl.h"
#include "KvDbRasterVariables.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGiRasterImage.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvReadAhead.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gImageClass = nullptr;
KvRxClass* gRasterImageClass = nullptr;

const KvChar kSubclassName[] = u"AcDbRasterImage";

// The first version whose records hold the inverted-clip flag (AC1024).
constexpr KvDb::DwgVersion kFirstWithInvertedFlag = KvDb::DwgVersion(28);
constexpr double kSizeTolerance = 1e-10;

// Message table entries of the audit.
constexpr int32_t kMsgNotAtLeast = 544;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgSetToDefault = 563;
constexpr int32_t kMsgClipPointCount = 631;
constexpr int32_t kMsgImageReactor = 632;

// A 2D point of the record: two raw doubles.
constexpr int64_t kBitsPerStoredPoint = 128;
// Points read per step while the room for them grows.
constexpr int32_t kReadBatch = 4096;
// The room a DXF 91 count may reserve at most: the count is outside data.
constexpr uint32_t kLargestReservation = 32767;

}  // namespace

KvDbRasterImageImpl* KvDbRasterImageImpl::of(const KvDbRasterImage* image) {
  return static_cast<KvDbRasterImageImpl*>(KvDbEntityImpl::of(image));
}

namespace {

KvDbRasterImageImpl* implOf(const KvDbRasterImage* image) { return KvDbRasterImageImpl::of(image); }

// The database's pool lock for the image, taken only while several threads run.
void poolLock(const KvDbObjectImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl->id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl->id_.stub(), db->mutexPool_.get());
}

// The definition opened in the mode; null without one or when it cannot be opened. An object of
// another class raises KvError_NotThatKindOfClass.
KvDbRasterImageDefPtr openDefinition(KvDbObjectId id, KvDb::OpenMode mode) {
  if (id.isNull()) return KvDbRasterImageDefPtr();
  KvDbObjectPtr object;
  if (id.openCore(object, mode) != eOk || !object) return KvDbRasterImageDefPtr();
  KvDbRasterImageDefPtr def = KvDbRasterImageDef::query(object.get());
  if (!def) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbRasterImageDef::staticClass());
  return def;
}

KvArray<KvGePoint2d> rectangleAsPolygon(const KvGePoint2d& p0, const KvGePoint2d& p1) {
  KvArray<KvGePoint2d> corners;
  corners.reserve(5);
  corners.pushBack(p0);
  corners.pushBack(KvGePoint2d(p0.x, p1.y));
  corners.pushBack(p1);
  corners.pushBack(KvGePoint2d(p1.x, p0.y));
  corners.pushBack(p0);
  return corners;
}

// The distance from the point to the unbounded line through a and b, and the foot of the
// perpendicular on it.
double distanceToLine(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b,
                      KvGePoint2d& foot) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  foot = KvGePoint2d(a.x + t * dx, a.y + t * dy);
  return std::hypot(p.x - foot.x, p.y - foot.y);
}

}  // namespace

// --- geometry of the implementation --------------------------------------------------------------

KvArray<KvGePoint2d> KvDbRasterImageImpl::clipPolygon() const {
  if (clipOutline.length() == 2) return rectangleAsPolygon(clipOutline[0], clipOutline[1]);
  return clipOutline;
}

void KvDbRasterImageImpl::buildInvertedClipOutline(KvArray<KvGePoint2d>& out) const {
  out.clear();
  if (clipOutline.length() < 2) return;
  const KvArray<KvGePoint2d> vertices = clipPolygon();
  const int32_t n = vertices.length();
  const double w = imageSize.x;
  const double h = imageSize.y;
  const KvGePoint2d corners[4] = {
      {-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}};
  double nearest = std::numeric_limits<double>::max();
  int32_t vertex = 0;
  int32_t edge = 0;
  KvGePoint2d foot;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t e = 0; e < 4; ++e) {
      KvGePoint2d at;
      const double d = distanceToLine(vertices[i], corners[e], corners[(e + 1) % 4], at);
      if (d < nearest) {
        nearest = d;
        vertex = i;
        edge = e;
        foot = at;
      }
    }
  }
  out.reserve(n + 7);
  for (int32_t i = 0; i <= vertex; ++i)
    out.pushBack(vertices[i]);
  out.pushBack(foot);
  out.pushBack(corners[edge]);
  out.pushBack(corners[(edge + 3) % 4]);
  out.pushBack(corners[(edge + 2) % 4]);
  out.pushBack(corners[(edge + 1) % 4]);
  out.pushBack(foot);
  for (int32_t i = vertex; i < n; ++i)
    out.pushBack(vertices[i]);
}

void KvDbRasterImageImpl::resetClipOutline() {
  clipOutline.clear();
  clipOutline.pushBack(KvGePoint2d(-0.5, -0.5));
  clipOutline.pushBack(KvGePoint2d(imageSize.x - 0.5, imageSize.y - 0.5));
  clipInverted = false;
}

KvGeMatrix3d KvDbRasterImageImpl::pixelToModelMatrix() const {
  const KvGePoint3d at = origin + u * 0.5 + v * (imageSize.y - 0.5);
  KvGeMatrix3d matrix;
  matrix.makeFromOriginAndAxes(at, u, -v, u.cross(v));
  return matrix;
}

void KvDbRasterImageImpl::refreshSizeFromDefinition() {
  if (const KvDbRasterImageDefPtr def = openDefinition(definitionId, KvDb::openForReading))
    imageSize = def->fetchSize();
}

void KvDbRasterImageImpl::collectOutline(const KvDbRasterImage* self, KvArray<KvGePoint3d>& points,
                                         bool refresh) {
  std::optional<KvMutexPoolLock> lock;
  poolLock(this, lock);
  if (const KvDbRasterImageDefPtr def = openDefinition(definitionId, KvDb::openForReading)) {
    if (def->isImageLoaded() && def->fetchImage(refresh)) {
      const KvGeVector2d size = def->fetchSize();
      if (std::fabs(size.x - imageSize.x) > kSizeTolerance ||
          std::fabs(size.y - imageSize.y) > kSizeTolerance) {
        imageSize = size;
        resetClipOutline();
      }
    }
  }
  (void)self;
  const KvGeMatrix3d toModel = pixelToModelMatrix();
  KvArray<KvGePoint2d> pixels;
  const bool clipped = clipping && clipOutline.length() >= 2 &&
                       (displayOptions & KvDbRasterImage::kUseClipOutline) != 0;
  if (clipped) {
    pixels = clipPolygon();
  } else {
    const double w = imageSize.x;
    const double h = imageSize.y;
    pixels = KvArray<KvGePoint2d>{
        {-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}, {-0.5, -0.5}, {-0.5, h - 0.5}};
  }
  points.reserve(points.length() + pixels.length());
  for (const KvGePoint2d& p : pixels)
    points.pushBack(toModel * KvGePoint3d(p.x, p.y, 0.0));
}

// --- conversion ----------------------------------------------------------------------------------

void KvDbRasterImageImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009) {
    kvdbReportObjectLeftOut(database_, self, u"Release 12 files have no raster images");
    self->setErased(true);
    return;
  }
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (version >= kFirstWithInvertedFlag || !clipInverted || !kvdbSaveRoundTrip(self)) return;
  // The save runs inside an undo step that is taken back after the write: the keyhole lives
  // only in the file, and the drawing keeps its inverted clip.
  if (invertedClipOutline.length() < 2) buildInvertedClipOutline(invertedClipOutline);
  if (invertedClipOutline.length() <= 1) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->requireOpenForWrite();
  const KvArray<KvGePoint2d> keyhole = invertedClipOutline;
  if (!kvdbSaveInvertedClipRoundTrip(self, version, clipPolygon(), keyhole)) return;
  clipOutline = keyhole;
  clipping = true;
  clipInverted = false;
}

void KvDbRasterImageImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (self->extensionDictionaryId().isNull()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  KvArray<KvGePoint2d> restored;
  if (!kvdbRestoreInvertedClipRoundTrip(self, clipOutline, restored,
                                        KvDbInvertedClipCompare::kRequired) ||
      restored.isEmpty())
    return;
  invertedClipOutline = clipOutline;
  clipOutline = restored;
  clipInverted = true;
}

// --- audit ---------------------------------------------------------------------------------------

void KvDbRasterImageImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  if (clipOutline.length() < 2) {
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgClipPointCount, int(clipOutline.length())),
                    kvdbMessageText(self, kMsgNotAtLeast, 2),
                    kvdbMessageText(self, kMsgSetToDefault));
    if (fixing) {
      self->requireOpenForWrite();
      resetClipOutline();
    }
  }
  if (!reactorId.isNull()) {
    KvDbObjectPtr reactor;
    if (reactorId.openCore(reactor, KvDb::openForReading) != eOk) reactor = nullptr;
    if (!reactor || !KvDbRasterImageDefReactor::query(reactor.get())) {
      ++errors;
      const KvString what = reactor ? kvdbObjectDescription(reactor.get()) : reactorId.handleText();
      info.printError(self, kvdbMessageText(self, kMsgImageReactor, what.c_str()),
                      kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToNull));
      if (fixing) {
        self->requireOpenForWrite();
        reactorId = KvDbObjectId();
      }
    }
  }
  if (errors == 0) return;
  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}

// --- classes -------------------------------------------------------------------------------------

KvRxClass* KvDbImage::staticClass() { return gImageClass; }

void KvDbImage::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbImage");
  d.parent = KvDbEntity::staticClass();
  kvrxRegisterClassInto(gImageClass, d);
}

void KvDbImage::unregisterClass() { kvrxUnregisterClassFrom(gImageClass); }

KvRxClass* KvDbImage::dynamicClass() const { return gImageClass; }

KvRxObject* KvDbImage::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gImageClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvDbImage::KvDbImage(KvDbEntityImpl* impl) : KvDbEntity(impl) {}

KvRxClass* KvDbRasterImage::staticClass() { return gRasterImageClass; }

void KvDbRasterImage::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbImage::staticClass();
  d.constructor = &KvDbRasterImage::pseudoConstructor;
  d.dwgVersion = 21;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x807F;
  d.dxfClassName = KvString(u"IMAGE");
  d.applicationName = KvString(u"ISM");
  d.customFlags = 387;
  kvrxRegisterClassInto(gRasterImageClass, d);
}

void KvDbRasterImage::unregisterClass() { kvrxUnregisterClassFrom(gRasterImageClass); }

KvRxClass* KvDbRasterImage::dynamicClass() const { return gRasterImageClass; }

KvRxObject* KvDbRasterImage::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gRasterImageClass)) return own;
  return KvDbImage::extensionFor(requested);
}

KvRxObjectPtr KvDbRasterImage::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRasterImage(), kvAdopt);
}

KvSmartPtr<KvDbRasterImage> KvDbRasterImage::createInstance() {
  if (!gRasterImageClass) kvThrowError(eNotInitializedYet);
  return cast(gRasterImageClass->newInstance().get());
}

KvDbRasterImage::KvDbRasterImage() : KvDbImage(new KvDbRasterImageImpl()) {}

KvDbRasterImage::KvDbRasterImage(KvDbRasterImageImpl* impl) : KvDbImage(impl) {}

KvDbRasterImage::~KvDbRasterImage() = default;

// --- accessors -----------------------------------------------------------------------------------

void KvDbRasterImage::putDefinitionId(KvDbObjectId definition) {
  requireOpenForWrite();
  implOf(this)->definitionId = definition;
  if (!definition.isNull()) fetchImageSize(false);
}

KvDbObjectId KvDbRasterImage::fetchDefinitionId() const {
  requireOpenForRead();
  return implOf(this)->definitionId;
}

void KvDbRasterImage::putReactorId(KvDbObjectId reactor) {
  requireOpenForWrite();
  implOf(this)->reactorId = reactor;
}

KvDbObjectId KvDbRasterImage::fetchReactorId() const {
  requireOpenForRead();
  return implOf(this)->reactorId;
}

void KvDbRasterImage::putClipOutline(const KvArray<KvGePoint2d>& points) {
  if (points.length() < 2) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  implOf(this)->clipOutline = points;
  implOf(this)->clipping = true;
}

KvArray<KvGePoint2d> KvDbRasterImage::fetchClipOutline() const {
  requireOpenForRead();
  {
    std::optional<KvMutexPoolLock> lock;
    poolLock(implOf(this), lock);
  }
  return implOf(this)->clipOutline;
}

KvDbRasterImage::ClipOutlineKind KvDbRasterImage::clipOutlineKind() const {
  requireOpenForRead();
  const int32_t n = implOf(this)->clipOutline.length();
  return n < 2 ? kNoOutline : (n == 2 ? kRectangleOutline : kPolygonOutline);
}

void KvDbRasterImage::collectOutlinePoints(KvArray<KvGePoint3d>& points) const {
  requireOpenForRead();
  implOf(this)->collectOutline(this, points, true);
}

void KvDbRasterImage::resetClipOutline() {
  requireOpenForWrite();
  implOf(this)->resetClipOutline();
}

KvGeMatrix3d KvDbRasterImage::pixelToModelMatrix() const {
  requireOpenForRead();
  return implOf(this)->pixelToModelMatrix();
}

namespace {
KvResult putPercent(KvDbRasterImage* image, uint8_t& field, uint8_t value) {
  if (value > 100) return eInvalidInput;
  image->requireOpenForWrite();
  field = value;
  return eOk;
}
}  // namespace

KvResult KvDbRasterImage::putBrightness(uint8_t value) {
  return putPercent(this, implOf(this)->brightness, value);
}

uint8_t KvDbRasterImage::fetchBrightness() const {
  requireOpenForRead();
  return implOf(this)->brightness;
}

KvResult KvDbRasterImage::putContrast(uint8_t value) {
  return putPercent(this, implOf(this)->contrast, value);
}

uint8_t KvDbRasterImage::fetchContrast() const {
  requireOpenForRead();
  return implOf(this)->contrast;
}

KvResult KvDbRasterImage::putFade(uint8_t value) {
  return putPercent(this, implOf(this)->fade, value);
}

uint8_t KvDbRasterImage::fetchFade() const {
  requireOpenForRead();
  return implOf(this)->fade;
}

void KvDbRasterImage::putDisplayOption(uint8_t options, bool on) {
  requireOpenForWrite();
  uint8_t& bits = implOf(this)->displayOptions;
  bits = on ? uint8_t(bits | options) : uint8_t(bits & ~options);
}

bool KvDbRasterImage::hasDisplayOption(uint8_t options) const {
  requireOpenForRead();
  return (implOf(this)->displayOptions & options) != 0;
}

bool KvDbRasterImage::fetchClipping() const {
  requireOpenForRead();
  return implOf(this)->clipping;
}

KvGeVector2d KvDbRasterImage::fetchImageSize(bool useCache) const {
  requireOpenForRead();
  if (!useCache) implOf(this)->refreshSizeFromDefinition();
  return implOf(this)->imageSize;
}

KvGeVector2d KvDbRasterImage::fetchScale() const {
  requireOpenForRead();
  const KvDbRasterImageImpl* impl = implOf(this);
  double width = impl->u.length() * impl->imageSize.x;
  double height = impl->v.length() * impl->imageSize.y;
  KvDbDatabase* database = impl->database_;
  if (!database) return KvGeVector2d(width, height);
  const KvSmartPtr<KvDbRasterVariables> variables =
      kvdbOpenRasterVariables(database, KvDb::openForReading);
  const auto* object = dynamic_cast<const KvDbRasterVariablesObject*>(variables.get());
  const int32_t units = object ? object->fetchUnits() : 0;
  if (units == 0) return KvGeVector2d(width, height);
  const KvDbRasterImageDefPtr def = openDefinition(impl->definitionId, KvDb::openForReading);
  if (!def) return KvGeVector2d(width, height);
  const KvGeVector2d pixel = def->fetchPixelSize();
  const KvGeVector2d size = def->fetchSize();
  if (std::fabs(pixel.x) > kSizeTolerance && std::fabs(pixel.y) > kSizeTolerance) {
    width /= pixel.x * size.x;
    height /= pixel.y * size.y;
  }
  const double millimetres = kvdbRasterUnitMillimetres(units);
  return KvGeVector2d(width * millimetres, height * millimetres);
}

bool KvDbRasterImage::putPlacement(const KvGePoint3d& origin, const KvGeVector3d& u,
                                   const KvGeVector3d& v) {
  requireOpenForRead();
  KvDbRasterImageImpl* impl = implOf(this);
  if (!impl->definitionId.isNull()) impl->refreshSizeFromDefinition();
  if (impl->imageSize.x < 1.0 || impl->imageSize.y < 1.0) return false;
  requireOpenForWrite();
  impl->origin = origin;
  impl->u = KvGeVector3d(u.x / impl->imageSize.x, u.y / impl->imageSize.x, u.z / impl->imageSize.x);
  impl->v = KvGeVector3d(v.x / impl->imageSize.y, v.y / impl->imageSize.y, v.z / impl->imageSize.y);
  return true;
}

void KvDbRasterImage::fetchPlacement(KvGePoint3d& origin, KvGeVector3d& u, KvGeVector3d& v) const {
  requireOpenForRead();
  const KvDbRasterImageImpl* impl = implOf(this);
  origin = impl->origin;
  u = impl->u * impl->imageSize.x;
  v = impl->v * impl->imageSize.y;
}

void KvDbRasterImage::putClipInverted(bool inverted) {
  requireOpenForWrite();
  implOf(this)->clipInverted = inverted;
}

bool KvDbRasterImage::fetchClipInverted() const {
  requireOpenForRead();
  return implOf(this)->clipInverted;
}

int32_t KvDbRasterImage::fetchClassVersion() const {
  requireOpenForRead();
  return implOf(this)->classVersion;
}

// --- life cycle ----------------------------------------------------------------------------------

void KvDbRasterImage::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbRasterImageImpl* impl = implOf(this);
  KvDbDatabase* database = impl->database_;
  const bool loading = database && database->isLoading();
  if (testState0x200() && database && !loading && !isMarkedErased()) {
    const KvDbRasterImageDefPtr def = openDefinition(impl->definitionId, KvDb::openForReading);
    if (def && impl->reactorId.isNull() && !impl->id_.isNull()) {
      const KvSmartPtr<KvDbRasterImageDefReactor> reactor =
          KvDbRasterImageDefReactor::createInstance();
      impl->reactorId = database->addObject(reactor.get(), impl->id_);
    }
    if (def && !impl->reactorId.isNull() && !def->hasPersistentReactor(impl->reactorId)) {
      def->upgradeToWrite();
      def->attachPersistentReactor(impl->reactorId);
    }
    if (impl->clipOutline.length() < 2) impl->resetClipOutline();
  }
  if (impl->clipInverted && testState0x20000Or0x80() && !loading) impl->invertedClipOutline.clear();
}

KvSmartPtr<KvDbObject> KvDbRasterImage::copyDeep(KvDbObject* owner, KvDbIdMapping& map,
                                                 bool primary) {
  KvSmartPtr<KvDbObject> copy = KvDbEntity::copyDeep(owner, map, primary);
  const KvDbRasterImagePtr image = copy ? query(copy.get()) : KvDbRasterImagePtr();
  if (!image) return copy;
  const KvDbRasterImageImpl* impl = implOf(image.get());
  if (impl->reactorId.isNull()) return copy;
  const KvDbObjectId reactor = kvdbCloneIdOf(map, implOf(this)->reactorId);
  if (reactor.isNull()) return copy;
  if (const KvDbRasterImageDefPtr def = openDefinition(impl->definitionId, KvDb::openForWriting))
    if (!def->hasPersistentReactor(reactor)) def->attachPersistentReactor(reactor);
  return copy;
}

KvResult KvDbRasterImage::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbRasterImageImpl* impl = implOf(this);
  impl->u = KvGeMatrix3d::transformVector(matrix, impl->u);
  impl->v = KvGeMatrix3d::transformVector(matrix, impl->v);
  impl->origin = matrix * impl->origin;
  transformXData(matrix);
  impl->setGraphicsChanged(true);
  return eOk;
}

// --- DWG -----------------------------------------------------------------------------------------

void KvDbRasterImage::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbRasterImageImpl* impl = implOf(this);
  filer.writeInt32(impl->classVersion);
  filer.writePoint3d(impl->origin);
  filer.writeVector3d(impl->u);
  filer.writeVector3d(impl->v);
  filer.writeVector2d(impl->imageSize);
  filer.writeInt16(impl->displayOptions);
  filer.writeBool(impl->clipping);
  filer.writeUInt8(impl->brightness);
  filer.writeUInt8(impl->contrast);
  filer.writeUInt8(impl->fade);
  if (filer.dwgVersion() >= kFirstWithInvertedFlag) filer.writeBool(impl->clipInverted);
  const int32_t n = impl->clipOutline.length();
  if (n < 2) {
    filer.writeInt16(kNoOutline);
  } else if (n == 2) {
    filer.writeInt16(kRectangleOutline);
    filer.writePoint2d(impl->clipOutline[0]);
    filer.writePoint2d(impl->clipOutline[1]);
  } else {
    filer.writeInt16(kPolygonOutline);
    filer.writeInt32(n - 1);
    for (int32_t i = 0; i < n - 1; ++i)
      filer.writePoint2d(impl->clipOutline[i]);
  }
  filer.writeHardPointerRef(impl->definitionId);
  filer.writeHardOwnerRef(impl->reactorId);
}

void KvDbRasterImage::readImageDwgFields(KvDbDwgFiler& filer) {
  KvDbRasterImageImpl* impl = implOf(this);
  impl->classVersion = filer.readInt32();
  impl->origin = filer.readPoint3d();
  impl->u = filer.readVector3d();
  impl->v = filer.readVector3d();
  impl->imageSize = filer.readVector2d();
  impl->displayOptions = uint8_t(filer.readInt16());
  impl->clipping = filer.readBool();
  impl->brightness = filer.readUInt8();
  impl->contrast = filer.readUInt8();
  impl->fade = filer.readUInt8();
  if (filer.dwgVersion() >= kFirstWithInvertedFlag) impl->clipInverted = filer.readBool();
  impl->clipOutline.clear();
  switch (filer.readInt16()) {
    case kRectangleOutline: {
      const KvGePoint2d p0 = filer.readPoint2d();
      const KvGePoint2d p1 = filer.readPoint2d();
      impl->clipOutline.pushBack(p0);
      impl->clipOutline.pushBack(p1);
      break;
    }
    case kPolygonOutline: {
      const int32_t count = filer.readInt32();
      if (count < 1) break;
      // The count is outside data: the record must have room for every point it announces.
      kvdbRequireDwgRecords(filer, count, kBitsPerStoredPoint);
      // One more than the count: the closing point goes in behind them.
      for (int32_t i = 0; i < count; ++i) {
        kvrxReserveReadAhead(impl->clipOutline, i, int64_t(count) + 1, kReadBatch);
        impl->clipOutline.pushBack(filer.readPoint2d());
      }
      impl->clipOutline.pushBack(impl->clipOutline[0]);
      break;
    }
    default:
      break;
  }
  filer.readSoftPointerRef(impl->definitionId);
  filer.readHardOwnerRef(impl->reactorId);
}

void KvDbRasterImage::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  readImageDwgFields(filer);
}

// --- DXF -----------------------------------------------------------------------------------------

void KvDbRasterImage::writeImageDxfGroups(KvDbDxfFiler& filer) const {
  const KvDbRasterImageImpl* impl = implOf(this);
  filer.writeInt32(90, impl->classVersion);
  filer.writePoint3d(10, impl->origin);
  filer.writeVector3d(11, impl->u, 16);
  filer.writeVector3d(12, impl->v, 16);
  filer.writeVector2d(13, impl->imageSize);
  filer.writeObjectId(340, impl->definitionId);
  filer.writeInt16(70, impl->displayOptions);
  filer.writeUInt8(280, impl->clipping ? 1 : 0);
  filer.writeUInt8(281, impl->brightness);
  filer.writeUInt8(282, impl->contrast);
  filer.writeUInt8(283, impl->fade);
  filer.writeObjectId(360, impl->reactorId);
  const int32_t n = impl->clipOutline.length();
  filer.writeInt16(71,
                   int16_t(n < 2 ? kNoOutline : (n == 2 ? kRectangleOutline : kPolygonOutline)));
  filer.writeInt32(91, n);
  for (const KvGePoint2d& p : impl->clipOutline)
    filer.writePoint2d(14, p);
  if (filer.dwgVersion() >= kFirstWithInvertedFlag) filer.writeBool(290, impl->clipInverted);
}

KvResult KvDbRasterImage::readImageDxfGroups(KvDbDxfFiler& filer) {
  KvDbRasterImageImpl* impl = implOf(this);
  impl->clipOutline.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(impl->origin);
        break;
      case 11:
        filer.readVector3d(impl->u);
        break;
      case 12:
        filer.readVector3d(impl->v);
        break;
      case 13:
        filer.readVector2d(impl->imageSize);
        break;
      case 14: {
        KvGePoint2d point;
        filer.readPoint2d(point);
        impl->clipOutline.pushBack(point);
        break;
      }
      case 70:
        impl->displayOptions = uint8_t(filer.readInt16());
        break;
      case 90:
        impl->classVersion = filer.readInt32();
        break;
      case 91: {
        // Only a hint for the room: the 14 groups are what counts.
        const uint32_t count = uint32_t(filer.readInt32());
        const int32_t room = int32_t(std::min(count, kLargestReservation));
        if (impl->clipOutline.physicalLength() < room) impl->clipOutline.reserve(room);
        break;
      }
      case 280:
        impl->clipping = filer.readInt16() != 0;
        break;
      case 281:
        impl->brightness = filer.readUInt8();
        break;
      case 282:
        impl->contrast = filer.readUInt8();
        break;
      case 283:
        impl->fade = filer.readUInt8();
        break;
      case 290:
        impl->clipInverted = filer.readBool();
        break;
      case 340:
        filer.readObjectId(impl->definitionId);
        break;
      case 360:
        filer.readObjectId(impl->reactorId);
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbRasterImage::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  writeImageDxfGroups(filer);
}

KvResult KvDbRasterImage::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  return readImageDxfGroups(filer);
}
