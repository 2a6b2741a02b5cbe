#include "KvDbUnderlayReference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleDxfLoadResolver.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHostAppServices.h"
#include "KvDbInvertedClip.h"
#include "KvDbMessageText.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbRasterImage.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUnderlayDefinition.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePolygonClip.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gReferenceClass = nullptr;

const KvChar kReferenceMarker[] = u"AcDbUnderlayReference";
const KvChar kNavisworksMarker[] = u"AcDbNavisworksModel";
const KvChar kLayerOverrides[] = u"AdeskUnderlayLayerOverrideData";
constexpr double kTolerance = 1e-10;
constexpr uint8_t kDefaultFlags = 0x0B;
// Message table entries of the audit.
constexpr int32_t kInvalidDefinitionId = 895;
constexpr int32_t kInvalid = 546;
constexpr int32_t kRemoved = 565;
// Points of a file come as two raw doubles each.
constexpr int64_t kPointBits = 128;
// Room reserved at a time for points whose count a file gives.
constexpr int32_t kGrowBy = 1024;

enum Kind { kDwf, kDgn, kPdf };

class KvDbUnderlayReferenceImpl : public KvDbEntityImpl {
 public:
  explicit KvDbUnderlayReferenceImpl(int k)
      : kind(k), contrast(k == kPdf ? 100 : 75), fade(k == kPdf ? 0 : 25) {}

  int kind;
  KvGeVector3d normal{0.0, 0.0, 1.0};
  KvGePoint3d position;
  double rotation = 0.0;
  KvGeScale3d scale;
  KvDbObjectId definition;
  uint8_t flags = kDefaultFlags;
  KvArray<KvGePoint2d> boundary;
  KvArray<KvGePoint2d> invertedPolygon;
  uint8_t contrast;
  uint8_t fade;

  uint8_t defaultContrast() const { return kind == kPdf ? 100 : 75; }
  uint8_t defaultFade() const { return kind == kPdf ? 0 : 25; }

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The shaded kinds (3 and 4) show no content, except PDF with PDFUNDERLAYSHADEDMODE.
  bool isDrawableInRegenKind(int32_t regenKind) const {
    if (kind == kPdf && database_ && database_->fetchPDFUNDERLAYSHADEDMODE()) return true;
    return regenKind != 3 && regenKind != 4;
  }
};

KvDbUnderlayReferenceImpl* implOf(const KvDbUnderlayReference* r) {
  return static_cast<KvDbUnderlayReferenceImpl*>(KvDbEntityImpl::of(r));
}

KvSmartPtr<KvDbUnderlayDefinition> openDefinition(const KvDbObjectId& id, KvDb::OpenMode mode) {
  if (id.isNull()) return {};
  KvDbObjectPtr object;
  if (id.openCore(object, mode) != eOk || !object) return {};
  const KvSmartPtr<KvDbUnderlayDefinition> definition = KvDbUnderlayDefinition::query(object.get());
  if (!definition) kvThrowError(eNotThatKindOfClass);
  return definition;
}

// The item of the loaded document a definition holds, for the queries that reach the document;
// without one, why not: no definition (eNullObjectId) or no document (eFileNotFound).
KvResult loadedItemOf(const KvDbObjectId& id, KvSmartPtr<KvDbUnderlayItem>& item) {
  const KvSmartPtr<KvDbUnderlayDefinition> definition = openDefinition(id, KvDb::openForWriting);
  if (!definition) return eNullObjectId;
  if (!definition->isLoaded()) return eFileNotFound;
  item = definition->underlayItem();
  return item ? eOk : eFileNotFound;
}

// A two-point boundary as its lower-left and upper-right corners.
KvArray<KvGePoint2d> normalised(const KvArray<KvGePoint2d>& points) {
  if (points.length() != 2) return points;
  KvArray<KvGePoint2d> out;
  out.pushBack(KvGePoint2d(std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y)));
  out.pushBack(KvGePoint2d(std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y)));
  return out;
}

// The frame: a rectangle of two corners as its five points, any other set closed, at z 0.
KvArray<KvGePoint3d> framePoints(const KvArray<KvGePoint2d>& points) {
  KvArray<KvGePoint3d> out;
  if (points.length() == 2) {
    const KvGePoint2d a = points[0], b = points[1];
    for (const KvGePoint2d& p : {a, KvGePoint2d(a.x, b.y), b, KvGePoint2d(b.x, a.y), a})
      out.pushBack(KvGePoint3d(p.x, p.y, 0.0));
    return out;
  }
  for (const KvGePoint2d& p : points)
    out.pushBack(KvGePoint3d(p.x, p.y, 0.0));
  if (points.length() > 1 && points[0].distanceTo(points.last()) > kTolerance)
    out.pushBack(out[0]);
  return out;
}

int32_t readCount(KvDbDwgFiler& filer, int32_t value) {
  // A file's count cannot exceed what the rest of its record holds.
  kvdbRequireDwgRecords(filer, value, kPointBits);
  return value;
}

void readPoints(KvDbDwgFiler& filer, int32_t count, KvArray<KvGePoint2d>& points) {
  points.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (i % kGrowBy == 0) points.reserve(std::min(count, i + kGrowBy));
    points.pushBack(filer.readPoint2d());
  }
}

}  // namespace

// --- registration -----------------------------------------------------------------------------

namespace {

void registerFromTable(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                       KvRxObjectPtr (*constructor)()) {
  kvdbRegisterEntitiesClass(slot, className, parent, constructor);
}

}  // namespace

KvRxClass* KvDbUnderlayReference::staticClass() { return gReferenceClass; }

void KvDbUnderlayReference::registerClass() {
  registerFromTable(gReferenceClass, u"AcDbUnderlayReference", KvDbEntity::staticClass(), nullptr);
}

void KvDbUnderlayReference::unregisterClass() { kvrxUnregisterClassFrom(gReferenceClass); }

KvRxClass* KvDbUnderlayReference::dynamicClass() const { return gReferenceClass; }

KvRxObject* KvDbUnderlayReference::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gReferenceClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvDbUnderlayReference::KvDbUnderlayReference(int kind)
    : KvDbEntity(new KvDbUnderlayReferenceImpl(kind)) {}

KvDbUnderlayReference::~KvDbUnderlayReference() = default;

#define KV_DEFINE_UNDERLAY_REFERENCE(ClassName, Name, KindValue)                                  \
  namespace {                                                                                     \
  KvRxClass* g##ClassName = nullptr;                                                              \
  }                                                                                               \
  KvRxClass* ClassName::staticClass() { return g##ClassName; }                                    \
  void ClassName::registerClass() {                                                               \
    registerFromTable(g##ClassName, Name, KvDbUnderlayReference::staticClass(),                   \
                      &ClassName::pseudoConstructor);                                             \
  }                                                                                               \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(g##ClassName); }                    \
  KvRxClass* ClassName::dynamicClass() const { return g##ClassName; }                             \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                         \
    if (!requested) return nullptr;                                                               \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, g##ClassName)) return own;            \
    return KvDbUnderlayReference::extensionFor(requested);                                        \
  }                                                                                               \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); } \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                             \
    if (!g##ClassName) kvThrowError(eNotInitializedYet);                                          \
    return KvSmartPtr<ClassName>(new ClassName(), kvAdopt);                                       \
  }                                                                                               \
  ClassName::ClassName() : KvDbUnderlayReference(KindValue) {}

KV_DEFINE_UNDERLAY_REFERENCE(KvDbDwfReference, u"AcDbDwfReference", kDwf)
KV_DEFINE_UNDERLAY_REFERENCE(KvDbDgnReference, u"AcDbDgnReference", kDgn)
KV_DEFINE_UNDERLAY_REFERENCE(KvDbPdfReference, u"AcDbPdfReference", kPdf)

// --- properties --------------------------------------------------------------------------------

KvGePoint3d KvDbUnderlayReference::position() const {
  requireOpenForRead();
  return implOf(this)->position;
}
void KvDbUnderlayReference::setPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  implOf(this)->position = position;
}
KvGeVector3d KvDbUnderlayReference::normal() const {
  requireOpenForRead();
  return implOf(this)->normal;
}
void KvDbUnderlayReference::setNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  implOf(this)->normal = normal;
}
double KvDbUnderlayReference::rotation() const {
  requireOpenForRead();
  return implOf(this)->rotation;
}
void KvDbUnderlayReference::setRotation(double radians) {
  requireOpenForWrite();
  implOf(this)->rotation = radians;
}
KvGeScale3d KvDbUnderlayReference::scaleFactors() const {
  requireOpenForRead();
  return implOf(this)->scale;
}
void KvDbUnderlayReference::setScaleFactors(const KvGeScale3d& scale) {
  requireOpenForWrite();
  implOf(this)->scale = scale;
}
KvDbObjectId KvDbUnderlayReference::definitionId() const {
  requireOpenForRead();
  return implOf(this)->definition;
}
void KvDbUnderlayReference::setDefinitionId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->definition = id;
  implOf(this)->invertedPolygon.clear();
}
uint8_t KvDbUnderlayReference::flags() const {
  requireOpenForRead();
  return implOf(this)->flags;
}
void KvDbUnderlayReference::setFlags(uint8_t flags) {
  requireOpenForWrite();
  implOf(this)->flags = flags;
}
bool KvDbUnderlayReference::isClipped() const { return (flags() & kClipped) != 0; }
bool KvDbUnderlayReference::isClipInverted() const { return (flags() & kClipInverted) != 0; }
uint8_t KvDbUnderlayReference::contrast() const {
  requireOpenForRead();
  return implOf(this)->contrast;
}
void KvDbUnderlayReference::setContrast(uint8_t value) {
  requireOpenForWrite();
  implOf(this)->contrast = value;
}
uint8_t KvDbUnderlayReference::fade() const {
  requireOpenForRead();
  return implOf(this)->fade;
}
void KvDbUnderlayReference::setFade(uint8_t value) {
  requireOpenForWrite();
  implOf(this)->fade = value;
}
KvArray<KvGePoint2d> KvDbUnderlayReference::clipBoundary() const {
  requireOpenForRead();
  return implOf(this)->boundary;
}
void KvDbUnderlayReference::setClipBoundary(const KvArray<KvGePoint2d>& points) {
  requireOpenForWrite();
  implOf(this)->boundary = points;
  implOf(this)->invertedPolygon.clear();
}

KvResult KvDbUnderlayReference::unsupportedQuery() const { return eNotApplicable; }

KvGeMatrix3d KvDbUnderlayReference::transform() const {
  requireOpenForRead();
  const KvDbUnderlayReferenceImpl* impl = implOf(this);
  return KvGeMatrix3d::ocsToWcsMatrix(impl->normal) *
         KvGeMatrix3d::translationMatrix(impl->position.asVector()) *
         KvGeMatrix3d::rotationMatrix(impl->rotation, KvGeVector3d(0, 0, 1)) *
         KvGeMatrix3d::scaleMatrix(impl->scale);
}

KvGeMatrix3d KvDbUnderlayReference::fetchEcsMatrix() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(implOf(this)->normal);
}

KvResult KvDbUnderlayReference::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvGeMatrix3d placed = matrix * transform();
  const KvGeVector3d x = placed.axisX(), y = placed.axisY(), z = placed.axisZ();
  const auto perpendicular = [](const KvGeVector3d& a, const KvGeVector3d& b) {
    return std::fabs(a.dotProduct(b)) <= kTolerance * std::max(1.0, a.length() * b.length());
  };
  if (!perpendicular(x, y) || !perpendicular(y, z) || !perpendicular(x, z) ||
      z.length() <= kTolerance)
    return eCannotScaleNonOrtho;
  KvDbUnderlayReferenceImpl* impl = implOf(this);
  impl->normal = z * (1.0 / z.length());
  const KvGeMatrix3d local = KvGeMatrix3d::wcsToOcsMatrix(impl->normal) * placed;
  KvGeScale3d scale(local.axisX().length(), local.axisY().length(), local.axisZ().length());
  KvGeVector3d along = local.axisX();
  // A mirrored placement keeps its x axis pointing the other way: the rotation is taken from
  // the axis that the negative x scale turns back, so that the placement is rebuilt exactly.
  if (local.determinant3x3() <= 0) {
    scale.sx = -scale.sx;
    along = -along;
  }
  double angle = std::atan2(along.y, along.x);
  if (angle < 0) angle += 2 * std::numbers::pi;
  impl->scale = scale;
  impl->rotation = angle;
  const KvGeVector3d t = local.translationPart();
  impl->position = KvGePoint3d(t.x, t.y, t.z);
  transformXData(matrix);
  return eOk;
}

bool KvDbUnderlayReference::isFrameVisible() const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  switch (implOf(this)->kind) {
    case kDwf:
      return database->fetchDWFFRAME() != 0;
    case kDgn:
      return database->fetchDGNFRAME() != 0;
    default:
      return database->fetchPDFFRAME() != 0;
  }
}

bool KvDbUnderlayReference::isFramePlottable() const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  switch (implOf(this)->kind) {
    case kDwf:
      return database->fetchDWFFRAME() == 1;
    case kDgn:
      return database->fetchDGNFRAME() == 1;
    default:
      return database->fetchPDFFRAME() == 1;
  }
}

KvArray<KvGePoint2d> KvDbUnderlayReference::effectiveInvertedPolygon() const {
  requireOpenForRead();
  KvDbUnderlayReferenceImpl* impl = implOf(this);
  if (!impl->invertedPolygon.isEmpty()) return impl->invertedPolygon;
  if (impl->boundary.length() < 2) return impl->boundary;
  const KvSmartPtr<KvDbUnderlayDefinition> definition =
      openDefinition(impl->definition, KvDb::openForReading);
  if (!definition || !definition->isLoaded()) return impl->boundary;
  const KvSmartPtr<KvDbUnderlayItem> item = definition->underlayItem();
  KvGePoint2d low, high;
  if (!item || !item->extents(low, high) || low.x > high.x || low.y > high.y)
    return impl->boundary;
  KvArray<KvGePoint2d> points = normalised(impl->boundary);
  KvGePoint2d boxLow = points[0], boxHigh = points[0];
  for (const KvGePoint2d& p : points) {
    boxLow = KvGePoint2d(std::min(boxLow.x, p.x), std::min(boxLow.y, p.y));
    boxHigh = KvGePoint2d(std::max(boxHigh.x, p.x), std::max(boxHigh.y, p.y));
  }
  const KvGePoint2d grownLow(std::min(low.x, boxLow.x), std::min(low.y, boxLow.y));
  const KvGePoint2d grownHigh(std::max(high.x, boxHigh.x), std::max(high.y, boxHigh.y));
  const bool same = std::fabs(grownLow.x - boxLow.x) <= kTolerance &&
                    std::fabs(grownLow.y - boxLow.y) <= kTolerance &&
                    std::fabs(grownHigh.x - boxHigh.x) <= kTolerance &&
                    std::fabs(grownHigh.y - boxHigh.y) <= kTolerance;
  if (!same) {
    // Points on the edge of the document would close the slit: they move inside.
    points = impl->boundary;
    for (int32_t i = 0; i < points.length(); ++i) {
      KvGePoint2d& p = points.writableAt(i);
      if (std::fabs(p.x - grownLow.x) <= kTolerance) p.x += 0.0004;
      if (std::fabs(p.y - grownLow.y) <= kTolerance) p.y += 0.0004;
      if (std::fabs(p.x - grownHigh.x) <= kTolerance) p.x -= 0.0004;
      if (std::fabs(p.y - grownHigh.y) <= kTolerance) p.y -= 0.0004;
    }
  }
  KvArray<KvGePoint2d> polygon;
  if (!kvdbInvertedClipPolygon(points, grownLow, grownHigh, polygon)) return impl->boundary;
  impl->invertedPolygon = polygon;
  return polygon;
}

uint32_t KvDbUnderlayReference::underlayLayerCount() const {
  requireOpenForRead();
  const KvSmartPtr<KvDbUnderlayDefinition> definition =
      openDefinition(implOf(this)->definition, KvDb::openForWriting);
  if (!definition || !definition->isLoaded()) return 0;
  const KvSmartPtr<KvDbUnderlayItem> item = definition->underlayItem();
  return item ? item->layerCount() : 0;
}

KvResult KvDbUnderlayReference::underlayLayer(uint32_t index, KvUnderlayLayer& layer) const {
  requireOpenForRead();
  KvSmartPtr<KvDbUnderlayItem> item;
  if (const KvResult found = loadedItemOf(implOf(this)->definition, item); found != eOk)
    return found;
  const KvResult result = item->layerAt(index, layer);
  if (result != eOk) return result;
  layer.state = 1;
  const KvResBufPtr overrides = xDataFor(KvString(kLayerOverrides));
  for (KvResBufPtr entry = overrides ? overrides->nextInChain() : nullptr; entry;
       entry = entry->nextInChain())
    if (entry->stringValue() == layer.name) {
      layer.state = 0;
      break;
    }
  return eOk;
}

bool KvDbUnderlayReference::isContentSnappableDefault() const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  const KvDbHostAppServices* host = database->hostServices();
  if (!host) return true;
  switch (implOf(this)->kind) {
    case kDwf:
      return host->fetchDWFOSNAP();
    case kDgn:
      return host->fetchDGNOSNAP();
    default:
      return host->fetchPDFOSNAP();
  }
}

KvResult KvDbUnderlayReference::snapPointsDefault(int32_t mode, intptr_t marker,
                                                  const KvGePoint3d& pick, const KvGePoint3d& last,
                                                  const KvGeMatrix3d& view,
                                                  KvArray<KvGePoint3d>& points,
                                                  const KvGeMatrix3d* insertion) const {
  if (kvdbGripPointsExtension(this))
    return KvDbEntity::snapPointsDefault(mode, marker, pick, last, view, points, insertion);
  requireOpenForRead();
  KvSmartPtr<KvDbUnderlayItem> item;
  if (const KvResult found = loadedItemOf(implOf(this)->definition, item); found != eOk)
    return found;
  const KvGeMatrix3d placement = insertion ? *insertion * transform() : transform();
  return item->getOsnapPoints(placement, mode, marker, pick, last, view, points);
}

// --- filing ------------------------------------------------------------------------------------

void KvDbUnderlayReference::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbUnderlayReferenceImpl* impl = implOf(this);
  filer.writeVector3d(impl->normal);
  filer.writePoint3d(impl->position);
  filer.writeDouble(impl->rotation);
  filer.writeDouble(impl->scale.sx);
  filer.writeDouble(impl->scale.sy);
  filer.writeDouble(impl->scale.sz);
  filer.writeHardPointerRef(impl->definition);
  filer.writeUInt8(impl->flags);
  filer.writeUInt8(impl->contrast);
  filer.writeUInt8(impl->fade);
  filer.writeInt32(impl->boundary.length());
  for (const KvGePoint2d& p : impl->boundary)
    filer.writePoint2d(p);
  if ((impl->flags & kClipInverted) && filer.filerKind() != KvDb::kFileFiler) {
    const KvArray<KvGePoint2d> polygon = effectiveInvertedPolygon();
    filer.writeInt16(int16_t(polygon.length()));
    for (const KvGePoint2d& p : polygon)
      filer.writePoint2d(p);
  }
}

void KvDbUnderlayReference::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbUnderlayReferenceImpl* impl = implOf(this);
  impl->normal = filer.readVector3d();
  impl->position = filer.readPoint3d();
  impl->rotation = filer.readDouble();
  impl->scale.sx = filer.readDouble();
  impl->scale.sy = filer.readDouble();
  impl->scale.sz = filer.readDouble();
  filer.readHardPointerRef(impl->definition);
  impl->flags = filer.readUInt8();
  impl->contrast = filer.readUInt8();
  impl->fade = filer.readUInt8();
  readPoints(filer, readCount(filer, filer.readInt32()), impl->boundary);
  impl->invertedPolygon.clear();
  if ((impl->flags & kClipInverted) && filer.filerKind() != KvDb::kFileFiler)
    readPoints(filer, readCount(filer, filer.readInt16()), impl->invertedPolygon);
}

void KvDbUnderlayReference::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbUnderlayReferenceImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kReferenceMarker));
  filer.writeObjectId(340, impl->definition);
  filer.writePoint3d(10, impl->position);
  filer.writeDoubleIfNotDefault(41, impl->scale.sx, 1.0);
  filer.writeDoubleIfNotDefault(42, impl->scale.sy, 1.0);
  filer.writeDoubleIfNotDefault(43, impl->scale.sz, 1.0);
  filer.writeAngleIfNotDefault(50, impl->rotation, 0.0);
  if (filer.filerKind() == KvDb::kBagFiler)
    filer.writeVector3d(210, impl->normal);
  else
    filer.writeVector3dIfNotDefault(210, impl->normal, KvGeVector3d(0, 0, 1));
  filer.writeUInt8IfNotDefault(280, impl->flags, kDefaultFlags);
  filer.writeUInt8IfNotDefault(281, impl->contrast, impl->defaultContrast());
  filer.writeUInt8IfNotDefault(282, impl->fade, impl->defaultFade());
  for (const KvGePoint2d& p : impl->boundary)
    filer.writePoint2d(11, p);
  if ((impl->flags & kClipInverted) && filer.filerKind() != KvDb::kFileFiler) {
    const KvArray<KvGePoint2d> polygon = effectiveInvertedPolygon();
    filer.writeInt16(170, int16_t(polygon.length()));
    for (const KvGePoint2d& p : polygon)
      filer.writePoint2d(12, p);
  }
}

KvResult KvDbUnderlayReference::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kReferenceMarker))) return eOk;
  KvDbUnderlayReferenceImpl* impl = implOf(this);
  impl->boundary.clear();
  impl->invertedPolygon.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(impl->position);
        break;
      case 11: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        impl->boundary.pushBack(p);
        break;
      }
      case 12: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        impl->invertedPolygon.pushBack(p);
        break;
      }
      case 41:
        impl->scale.sx = filer.readDouble();
        break;
      case 42:
        impl->scale.sy = filer.readDouble();
        break;
      case 43:
        impl->scale.sz = filer.readDouble();
        break;
      case 50:
        impl->rotation = filer.readAngle();
        break;
      case 170: {
        // A capacity only: the points themselves size the polygon, so a file cannot make it
        // reserve more than a step at a time.
        const int16_t capacity = filer.readInt16();
        if (capacity > impl->invertedPolygon.length())
          impl->invertedPolygon.reserve(std::min<int32_t>(capacity, kGrowBy));
        break;
      }
      case 210:
        filer.readVector3d(impl->normal);
        break;
      case 280:
        impl->flags = filer.readUInt8();
        break;
      case 281:
        impl->contrast = filer.readUInt8();
        break;
      case 282:
        impl->fade = filer.readUInt8();
        break;
      case 340:
        filer.readObjectId(impl->definition);
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- conversion and audit ------------------------------------------------------------------------

void KvDbUnderlayReferenceImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  // Release 12 has no underlays: its writer leaves the reference out and says so.
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (version <= KvDb::kDwgAC1009 || version > KvDb::kDwgAC1021) return;
  if (!(flags & KvDbUnderlayReference::kClipInverted) || !kvdbSaveRoundTrip(self)) return;
  const auto* reference = static_cast<const KvDbUnderlayReference*>(self);
  const KvArray<KvGePoint2d> polygon = reference->effectiveInvertedPolygon();
  if (boundary.length() < 2 || polygon.length() < 3) return;
  // The write check records the state before the change, which the save gives back after the
  // file is written.
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->requireOpenForWrite();
  if (!kvdbSaveInvertedClipRoundTrip(self, version, boundary, polygon)) return;
  boundary = polygon;
}

void KvDbUnderlayReferenceImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (self->extensionDictionaryId().isNull()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  KvArray<KvGePoint2d> restored;
  if (!kvdbRestoreInvertedClipRoundTrip(self, boundary, restored)) return;
  invertedPolygon = boundary;
  boundary = restored;
}

void KvDbUnderlayReferenceImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  bool valid = false;
  if (!definition.isNull()) {
    KvDbObjectPtr object;
    valid = definition.openCore(object, KvDb::openForReading) == eOk &&
            KvDbUnderlayDefinition::query(object.get());
  }
  if (valid) return;
  info.addErrorsFound(1);
  info.printError(self, kvdbMessageText(self, kInvalidDefinitionId), kvdbMessageText(self, kInvalid),
                  kvdbMessageText(self, kRemoved));
  if (!info.isFixing()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->setErased(true);
  info.addErrorsFixed(1);
}

// --- drawing ----------------------------------------------------------------------------------------

namespace {

// The draw flag by which the vectorizer knows underlay geometry.
void markUnderlayTraits(KvGiDrawableTraits* traits) {
  if (auto* sub = KvGiSubEntityTraits::query(traits).get())
    sub->assignDrawFlags(sub->getDrawFlags() | 0x4000000u);
}

}  // namespace

uint32_t KvDbUnderlayReference::onApplyTraits(KvGiDrawableTraits* traits) const {
  uint32_t result = applyTraitsDefault(traits);
  markUnderlayTraits(traits);
  if (implOf(this)->kind == kPdf) result |= 0x100u;
  return result;
}

namespace {

KvUnderlayDrawParams paramsOf(const KvDbUnderlayReferenceImpl* impl) {
  KvUnderlayDrawParams params;
  params.contrast = impl->contrast;
  params.fade = impl->fade;
  params.monochrome = (impl->flags & KvDbUnderlayReference::kMonochrome) != 0;
  params.adjustForBackground = (impl->flags & KvDbUnderlayReference::kAdjustForBackground) != 0;
  return params;
}

// The boundary the content is clipped to: the clip when it is on and has points, else the item's
// extents; null when neither.
bool boundaryPoints(const KvDbUnderlayReferenceImpl* impl, const KvDbUnderlayItem* item,
                    KvArray<KvGePoint2d>& points) {
  if ((impl->flags & KvDbUnderlayReference::kClipped) && !impl->boundary.isEmpty()) {
    points = normalised(impl->boundary);
    return true;
  }
  KvGePoint2d low, high;
  if (!item || !item->extents(low, high)) return false;
  points.clear();
  points.pushBack(low);
  points.pushBack(high);
  points = normalised(points);
  return true;
}

// Pushes the clip of the content when clipping is on; true when one was pushed.
bool pushContentClip(const KvDbUnderlayReference* self, const KvDbUnderlayReferenceImpl* impl,
                     KvGiGeometry& geometry, KvGiClipBoundary& record) {
  if (!(impl->flags & KvDbUnderlayReference::kClipped) || impl->boundary.isEmpty()) return false;
  record.points = normalised(impl->boundary);
  if (impl->flags & KvDbUnderlayReference::kClipInverted) {
    KvGiInvertedClipBoundary inverted(record.points);
    record.points = self->effectiveInvertedPolygon();
    geometry.pushClipRegionEx(&record, &inverted);
  } else {
    geometry.pushClipRegion(&record);
  }
  return true;
}

void fillRecord(const KvDbUnderlayReferenceImpl* impl, KvGiClipBoundary& record) {
  record.normal = impl->normal;
  record.origin = impl->position;
  record.clipFront = record.clipBack = false;
}

// The three lines that name a document the definition could not load.
void drawMissingText(const KvDbUnderlayReference* self, const KvDbUnderlayDefinition* definition,
                     KvGiWorldDraw* draw) {
  const int32_t kind = draw->regenKind();
  if (kind < 2 || kind > 4) return;
  KvGiGeometry& geometry = draw->worldGeometry();
  KvGiTransformScope placed(geometry, self->transform());
  KvGiTextStyle style;
  if (KvDbDatabase* database = self->owningDatabase())
    kvdbFillGiTextStyle(kvdbFirstTextStyleId(database), style);
  style.assignTextHeight(0.2);
  const KvString lines[3] = {KvString(u"Sheet: ") + definition->itemName(),
                             KvString(u"File: ") + definition->sourceFileName(),
                             KvString(u"Missing or invalid reference")};
  for (int i = 0; i < 3; ++i) {
    const KvString& text = lines[i];
    geometry.emitText(KvGePoint3d(0, i * 0.3333333333333333, 0), KvGeVector3d(0, 0, 1),
                      KvGeVector3d(1, 0, 0), text.wideText(), text.length(), false, &style);
  }
}

}  // namespace

namespace {

// The traits' capability bit that asks for the frame as a shell, and the draw flags of that shell.
constexpr uint32_t kShellFrameMode = 0x4;
constexpr uint32_t kShellFrameDrawFlags = 16;
// The regeneration kind of the extents calculators.
constexpr int32_t kRegenExtents = 7;

// The frame variable of the reference's kind decides; for plots its plot setting. A reference
// outside a database has no frame variable and shows no frame.
bool frameShows(const KvDbUnderlayReference* self, const KvGiContext* context) {
  if (!self->owningDatabase()) return false;
  return context && context->isPlotOutput() ? self->isFramePlottable() : self->isFrameVisible();
}

}  // namespace

namespace {

// The message of a view the item cannot be drawn in: an aligned text from the left to the right
// edge of the item's extents at its middle height, as high as that width makes it.
void drawShadedModeMessage(const KvDbUnderlayReference* self, const KvDbUnderlayItem* item,
                           KvGiViewportDraw* draw) {
  KvGePoint2d low, high;
  if (!item->extents(low, high)) return;
  const KvString message(u"Underlays can only be viewed in the 2D wireframe visual style.");
  KvDbDatabase* database = self->owningDatabase();
  const KvGePoint3d start(low.x, (low.y + high.y) / 2, 0);
  const KvGePoint3d end(high.x, start.y, 0);
  KvGiTextStyle style;
  double height = 0.0;
  if (database) {
    const KvDbObjectId textStyle = kvdbFirstTextStyleId(database);
    kvdbFillGiTextStyle(textStyle, style);
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->applyDatabaseDefaults(database);
    text->putTextString(message);
    text->putTextStyle(textStyle);
    text->putPosition(start);
    text->putAlignmentPoint(end);
    text->putHorizontalMode(3);
    text->putVerticalMode(2);
    text->adjustAlignment(database);
    height = text->fetchHeight();
  }
  if (height > 0) style.assignTextHeight(height);
  draw->traits().assignFillType(1);
  draw->viewportGeometry().emitText(start, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                    message.wideText(), message.length(), false, &style);
}

}  // namespace

bool KvDbUnderlayReference::onDrawWorld(KvGiWorldDraw* draw) const {
  const KvDbUnderlayReferenceImpl* impl = implOf(this);
  if (!(impl->flags & kShown)) return false;
  const KvSmartPtr<KvDbUnderlayDefinition> definition =
      openDefinition(impl->definition, KvDb::openForWriting);
  if (!definition) return true;
  if (!definition->isLoaded()) {
    // Only a document that a host module tried and failed to open is named by the texts.
    // Without a host module, or after the user unloaded it, nothing of the underlay shows.
    if (!definition->hasLoadFailed()) return false;
    drawMissingText(this, definition.get(), draw);
    return true;
  }
  const KvSmartPtr<KvDbUnderlayItem> item = definition->underlayItem();
  KvGiGeometry& geometry = draw->worldGeometry();
  KvGiTransformScope placed(geometry, transform());
  const bool shellFrame = (draw->traits().capabilityFlags() & kShellFrameMode) != 0;
  if (!shellFrame && draw->regenKind() != kRegenExtents && item) {
    KvGiClipBoundary record;
    fillRecord(impl, record);
    record.inverseBlockTransform = transform().inverted();
    const bool clipped = pushContentClip(this, impl, geometry, record);
    item->drawWorld(draw, paramsOf(impl));
    if (clipped) geometry.popClipRegion();
    return false;
  }
  // The extents pass and the shell-frame vectorizer take the frame from the world pass.
  KvArray<KvGePoint2d> points;
  if (!boundaryPoints(impl, item.get(), points)) return true;
  const KvArray<KvGePoint3d> frame = framePoints(points);
  if (shellFrame) {
    // The vectorizer wants the frame as a filled shell, whatever the frame settings say.
    KvArray<int32_t> faces;
    faces.pushBack(frame.length());
    for (int32_t i = 0; i < frame.length(); ++i)
      faces.pushBack(i);
    draw->traits().assignDrawFlags(kShellFrameDrawFlags);
    geometry.emitShell(frame.length(), frame.data(), faces.length(), faces.data(), nullptr, nullptr,
                       nullptr);
    draw->traits().assignDrawFlags(0);
    return true;
  }
  if (frameShows(this, draw->drawContext()))
    geometry.emitPolyline(frame.length(), frame.data(), nullptr, -1);
  return true;
}

void KvDbUnderlayReference::onDrawViewport(KvGiViewportDraw* draw) const {
  const KvDbUnderlayReferenceImpl* impl = implOf(this);
  const KvSmartPtr<KvDbUnderlayDefinition> definition =
      openDefinition(impl->definition, KvDb::openForWriting);
  if (!definition || !definition->isLoaded()) return;
  const KvSmartPtr<KvDbUnderlayItem> item = definition->underlayItem();
  KvUnderlayDrawParams params = paramsOf(impl);
  const uint32_t layers = underlayLayerCount();
  for (uint32_t i = 0; i < layers; ++i) {
    KvUnderlayLayer layer;
    underlayLayer(i, layer);
    params.layers.pushBack(layer);
  }
  KvGiGeometry& geometry = draw->viewportGeometry();
  KvGiTransformScope placed(geometry, transform());
  KvGiClipBoundary record;
  fillRecord(impl, record);
  KvArray<KvGePoint2d> points;
  const bool hasPoints = boundaryPoints(impl, item.get(), points);
  if ((impl->flags & kShown) && item) {
    const bool clipped = pushContentClip(this, impl, geometry, record);
    if (impl->isDrawableInRegenKind(draw->regenKind()))
      item->drawViewport(draw, params);
    else
      drawShadedModeMessage(this, item.get(), draw);
    if (clipped) geometry.popClipRegion();
  }
  if (!hasPoints) return;
  const bool visible = frameShows(this, draw->drawContext());
  const KvArray<KvGePoint3d> frame = framePoints(points);
  // The content may have left its own colours and fill on the traits.
  applyTraits(&draw->traits());
  kvdbDrawFrameOutline(this, geometry, draw->traits(), draw->regenKind(), frame.data(),
                       frame.length(), visible, -1);
}

// --- Navisworks reference ---------------------------------------------------------------------

namespace {

KvRxClass* gNavisworksReference = nullptr;

class KvDbNavisworksReferenceImpl : public KvDbEntityImpl {
 public:
  int16_t formatVersion = 0;
  KvDbObjectId definition;
  KvGeMatrix3d model;
  double unitScale = 1.0;
};

KvDbNavisworksReferenceImpl* navisOf(const KvDbNavisworksReference* r) {
  return static_cast<KvDbNavisworksReferenceImpl*>(KvDbEntityImpl::of(r));
}

}  // namespace

KvRxClass* KvDbNavisworksReference::staticClass() { return gNavisworksReference; }

void KvDbNavisworksReference::registerClass() {
  registerFromTable(gNavisworksReference, u"AcDbNavisworksModel", KvDbEntity::staticClass(),
                    &KvDbNavisworksReference::pseudoConstructor);
}

void KvDbNavisworksReference::unregisterClass() { kvrxUnregisterClassFrom(gNavisworksReference); }

KvRxClass* KvDbNavisworksReference::dynamicClass() const { return gNavisworksReference; }

KvRxObject* KvDbNavisworksReference::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gNavisworksReference)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbNavisworksReference::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbNavisworksReference(), kvAdopt);
}

KvSmartPtr<KvDbNavisworksReference> KvDbNavisworksReference::createInstance() {
  if (!gNavisworksReference) kvThrowError(eNotInitializedYet);
  return KvSmartPtr<KvDbNavisworksReference>(new KvDbNavisworksReference(), kvAdopt);
}

KvDbNavisworksReference::KvDbNavisworksReference()
    : KvDbEntity(new KvDbNavisworksReferenceImpl()) {}

KvDbObjectId KvDbNavisworksReference::definitionId() const {
  requireOpenForRead();
  return navisOf(this)->definition;
}
void KvDbNavisworksReference::setDefinitionId(KvDbObjectId id) {
  requireOpenForWrite();
  navisOf(this)->definition = id;
}
KvGeMatrix3d KvDbNavisworksReference::modelMatrix() const {
  requireOpenForRead();
  return navisOf(this)->model;
}
void KvDbNavisworksReference::setModelMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  navisOf(this)->model = matrix;
}
double KvDbNavisworksReference::unitScale() const {
  requireOpenForRead();
  return navisOf(this)->unitScale;
}
void KvDbNavisworksReference::setUnitScale(double scale) {
  requireOpenForWrite();
  navisOf(this)->unitScale = scale;
}
int16_t KvDbNavisworksReference::formatVersion() const {
  requireOpenForRead();
  return navisOf(this)->formatVersion;
}

KvResult KvDbNavisworksReference::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  navisOf(this)->model = navisOf(this)->model * matrix;
  return eOk;
}

void KvDbNavisworksReference::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbNavisworksReferenceImpl* impl = navisOf(this);
  filer.writeInt16(impl->formatVersion);
  filer.writeHardPointerRef(impl->definition);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      filer.writeDouble(impl->model.entry[r][c]);
  filer.writeDouble(impl->unitScale);
}

void KvDbNavisworksReference::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbNavisworksReferenceImpl* impl = navisOf(this);
  impl->formatVersion = filer.readInt16();
  filer.readHardPointerRef(impl->definition);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      impl->model.entry[r][c] = filer.readDouble();
  impl->unitScale = filer.readDouble();
}

void KvDbNavisworksReference::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbNavisworksReferenceImpl* impl = navisOf(this);
  filer.writeSubclassMarker(KvString(kNavisworksMarker));
  filer.writeInt16(70, impl->formatVersion);
  filer.writeObjectId(340, impl->definition);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      filer.writeDouble(40, impl->model.entry[r][c]);
  filer.writeDouble(40, impl->unitScale);
}

KvResult KvDbNavisworksReference::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kNavisworksMarker))) return eOk;
  KvDbNavisworksReferenceImpl* impl = navisOf(this);
  // The groups in exactly this order; anything else is kept by the loader as a proxy.
  const auto expect = [&](int code) {
    return !filer.atSubclassDataEnd() && filer.nextGroupCode() == code;
  };
  if (!expect(70)) return eMakeMeProxy;
  impl->formatVersion = filer.readInt16();
  if (!expect(340)) return eMakeMeProxy;
  filer.readObjectId(impl->definition);
  for (int i = 0; i < 16; ++i) {
    if (!expect(40)) return eMakeMeProxy;
    impl->model.entry[i / 4][i % 4] = filer.readDouble();
  }
  if (!expect(40)) return eMakeMeProxy;
  impl->unitScale = filer.readDouble();
  return eOk;
}

uint32_t KvDbNavisworksReference::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t result = applyTraitsDefault(traits);
  markUnderlayTraits(traits);
  return result;
}

bool KvDbNavisworksReference::onDrawWorld(KvGiWorldDraw* draw) const {
  const KvDbNavisworksReferenceImpl* impl = navisOf(this);
  if (impl->definition.isNull()) return true;
  KvDbObjectPtr object;
  if (impl->definition.openCore(object, KvDb::openForWriting) != eOk || !object) return true;
  const KvSmartPtr<KvDbNavisworksDefinition> definition =
      KvDbNavisworksDefinition::query(object.get());
  if (!definition) kvThrowError(eNotThatKindOfClass);
  if (!definition->frameVisible()) return true;
  KvGePoint3d low, high;
  definition->modelExtents(low, high);
  const KvGeMatrix3d m = impl->model * KvGeMatrix3d::uniformScaleMatrix(impl->unitScale);
  KvGeExtents3d box;
  for (int corner = 0; corner < 8; ++corner)
    box.include(m * KvGePoint3d((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                (corner & 4) ? high.z : low.z));
  const KvGePoint3d frame[4] = {KvGePoint3d(box.minPoint.x, box.minPoint.y, 0),
                                KvGePoint3d(box.maxPoint.x, box.minPoint.y, 0),
                                KvGePoint3d(box.maxPoint.x, box.maxPoint.y, 0),
                                KvGePoint3d(box.minPoint.x, box.maxPoint.y, 0)};
  draw->worldGeometry().emitPolygon(4, frame);
  draw->traits().assignSelectionGeom(false);
  return true;
}

// --- clip boundary from a polyline --------------------------------------------------------------

KvResult kvdbClipBoundaryFromPolyline(KvDbObjectId entity, KvArray<KvGePoint2d>& points,
                                      const KvGeMatrix3d& matrix,
                                      const KvArray<KvGePoint2d>& current) {
  KvDbObjectPtr object;
  if (entity.isNull() || entity.openCore(object, KvDb::openForReading) != eOk || !object)
    return eInvalidInput;
  points.clear();
  const auto append = [&](const KvGePoint3d& p) {
    const KvGePoint3d t = matrix * p;
    const KvGePoint2d q(t.x, t.y);
    if (points.isEmpty() || points.last().distanceTo(q) > kTolerance) points.pushBack(q);
  };
  if (const KvSmartPtr<KvDbPolyline> light = KvSmartPtr<KvDbPolyline>::queryFrom(object.get())) {
    const uint32_t count = light->vertexCount();
    if (count < 3) return eDegenerateGeometry;
    points.reserve(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
      append(light->fetchPoint3dAt(i));
  } else if (const KvSmartPtr<KvDb2dPolyline> old =
                 KvSmartPtr<KvDb2dPolyline>::queryFrom(object.get())) {
    const bool splined = old->fetchPolyType() == KvDb::k2dQuadSplinePoly ||
                         old->fetchPolyType() == KvDb::k2dCubicSplinePoly;
    for (KvDbObjectIteratorPtr it = old->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb2dVertex> vertex =
          KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get());
      if (!vertex) continue;
      if (splined && vertex->fetchVertexType() != KvDb::k2dSplineFitVertex) continue;
      append(vertex->fetchPosition());
    }
  } else {
    return eNotThatKindOfClass;
  }
  if (points.length() > 1 && points.last().distanceTo(points[0]) <= kTolerance)
    points.removeLast();
  if (points.length() < 3) return eDegenerateGeometry;
  if (!current.isEmpty()) {
    KvArray<KvGePoint2d> clipped;
    if (!kvgePolygonIntersect2d(points, current, clipped)) return eDegenerateGeometry;
    points = clipped;
  }
  if (kvgePolygonSelfIntersects2d(points.data(), points.length(), kTolerance))
    return eDegenerateGeometry;
  return eOk;
}
