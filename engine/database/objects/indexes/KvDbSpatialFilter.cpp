#include "KvDbSpatialFilter.h"

#include <algorithm>
#include <optional>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFiler.h"
#include "KvDbInvertedClip.h"
#include "KvDbObjectImpl.h"
#include "KvDbSpatialIndex.h"
#include "KvError.h"
#include "KvGiClipBoundary.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gFilterClass = nullptr;
KvRxClass* gSpatialClass = nullptr;

const KvChar kFilterMarker[] = u"AcDbFilter";
const KvChar kSpatialMarker[] = u"AcDbSpatialFilter";
// Clipping distances that are off.
constexpr double kUnset = 1e300;
constexpr double kDegenerate = 1e-300;

class KvDbSpatialFilterImpl : public KvDbObjectImpl {
 public:
  KvGeVector3d normal;
  KvGePoint3d origin;
  KvArray<KvGePoint2d> points;
  KvGeMatrix3d clipSpace;
  KvGeMatrix3d inverseBlock;
  double front = kUnset;
  double back = kUnset;
  bool frontOn = false;
  bool backOn = false;
  bool inverted = false;
  // The outside polygon of an inverted filter as the in-memory filers carry it.
  KvArray<KvGePoint2d> invertedPolygon;
  bool enabled = true;
  // The boundary extents, kept until the definition changes.
  KvGeExtents3d extents;
  bool extentsValid = false;

  // Files hold an inverted filter's outside polygon as an ordinary boundary that every reader
  // clips to, and the inverted boundary in the round-trip record; loading puts them back.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

KvDbSpatialFilterImpl* implOf(const KvDbSpatialFilter* filter) {
  return static_cast<KvDbSpatialFilterImpl*>(KvDbObjectImpl::of(filter));
}

// Columns of zero length or two parallel ones cannot place anything.
KvGeMatrix3d usable(const KvGeMatrix3d& m) {
  const KvGeVector3d a(m.entry[0][0], m.entry[1][0], m.entry[2][0]);
  const KvGeVector3d b(m.entry[0][1], m.entry[1][1], m.entry[2][1]);
  const KvGeVector3d c(m.entry[0][2], m.entry[1][2], m.entry[2][2]);
  const bool degenerate = a.length() <= kDegenerate || b.length() <= kDegenerate ||
                          c.length() <= kDegenerate || a.cross(b).length() <= kDegenerate ||
                          b.cross(c).length() <= kDegenerate || a.cross(c).length() <= kDegenerate;
  return degenerate ? KvGeMatrix3d() : m;
}

void writeRows(KvDbDwgFiler& filer, const KvGeMatrix3d& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      filer.writeDouble(m.entry[r][c]);
}

KvGeMatrix3d readRows(KvDbDwgFiler& filer) {
  KvGeMatrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      m.entry[r][c] = filer.readDouble();
  return m;
}

void writeRows(KvDbDxfFiler& filer, const KvGeMatrix3d& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      filer.writeDouble(40, m.entry[r][c]);
}

void writePoints(KvDbDwgFiler& filer, const KvArray<KvGePoint2d>& points) {
  filer.writeInt16(int16_t(points.length()));
  for (int32_t i = 0; i < points.length(); ++i)
    filer.writePoint2d(points[i]);
}

// The count is read as 16 bits; each point is read before the array grows, so a count beyond
// the data fails at the data's end.
KvArray<KvGePoint2d> readPoints(KvDbDwgFiler& filer) {
  const int16_t count = filer.readInt16();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  KvArray<KvGePoint2d> points;
  for (int16_t i = 0; i < count; ++i)
    points.pushBack(filer.readPoint2d());
  return points;
}

}  // namespace

// --- the filter base -----------------------------------------------------------------------------

KvRxClass* KvDbFilter::staticClass() { return gFilterClass; }

void KvDbFilter::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbFilter");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gFilterClass, d);
}

void KvDbFilter::unregisterClass() { kvrxUnregisterClassFrom(gFilterClass); }

KvRxClass* KvDbFilter::dynamicClass() const { return gFilterClass; }

KvRxObject* KvDbFilter::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFilterClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbFilter::KvDbFilter(KvDbObjectImpl* impl) : KvDbObject(impl) {}

void KvDbFilter::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kFilterMarker));
}

KvResult KvDbFilter::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  // The base's own subclass holds nothing this system knows: whatever a file put there is
  // passed over, so that the derived class's marker is found after it.
  if (filer.atSubclassMarker(KvString(kFilterMarker)))
    while (!filer.atSubclassDataEnd())
      filer.nextGroupCode();
  return eOk;
}

// --- the spatial filter --------------------------------------------------------------------------

KvRxClass* KvDbSpatialFilter::staticClass() { return gSpatialClass; }

void KvDbSpatialFilter::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSpatialFilter");
  d.parent = KvDbFilter::staticClass();
  d.constructor = &KvDbSpatialFilter::pseudoConstructor;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"SPATIAL_FILTER");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gSpatialClass, d);
}

void KvDbSpatialFilter::unregisterClass() { kvrxUnregisterClassFrom(gSpatialClass); }

KvRxClass* KvDbSpatialFilter::dynamicClass() const { return gSpatialClass; }

KvRxObject* KvDbSpatialFilter::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gSpatialClass)) return own;
  return KvDbFilter::extensionFor(requested);
}

KvRxClass* KvDbSpatialFilter::indexClass() const { return KvDbSpatialIndex::staticClass(); }

KvRxObjectPtr KvDbSpatialFilter::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSpatialFilter(), kvAdopt);
}

KvSmartPtr<KvDbSpatialFilter> KvDbSpatialFilter::createInstance() {
  if (!gSpatialClass) kvThrowError(eNotInitializedYet);
  return KvSmartPtr<KvDbSpatialFilter>(new KvDbSpatialFilter(), kvAdopt);
}

KvDbSpatialFilter::KvDbSpatialFilter() : KvDbFilter(new KvDbSpatialFilterImpl()) {}

KvDbSpatialFilter::~KvDbSpatialFilter() = default;

void KvDbSpatialFilter::putDefinition(const KvArray<KvGePoint2d>& points,
                                      const KvGeVector3d& normal, const KvGePoint3d& origin,
                                      const double* frontClip, const double* backClip,
                                      bool enabled) {
  requireOpenForWrite();
  KvDbSpatialFilterImpl* impl = implOf(this);
  impl->points = points;
  impl->normal = normal;
  impl->origin = origin;
  impl->frontOn = frontClip != nullptr;
  impl->front = frontClip ? *frontClip : kUnset;
  impl->backOn = backClip != nullptr;
  impl->back = backClip ? *backClip : kUnset;
  impl->enabled = enabled;
  impl->extentsValid = false;
  impl->invertedPolygon.clear();
}

void KvDbSpatialFilter::putTransforms(const KvGeMatrix3d& inverseBlockTransform,
                                      const KvGeMatrix3d& clipSpaceTransform) {
  requireOpenForWrite();
  implOf(this)->inverseBlock = inverseBlockTransform;
  implOf(this)->clipSpace = clipSpaceTransform;
}

// The accessors take the database's pool lock for the filter while several threads run: drawing
// fills the extents and outside-polygon caches from every thread that draws the clipped
// reference.
void KvDbSpatialFilter::definition(KvArray<KvGePoint2d>& points, KvGeVector3d& normal,
                                   double& elevation, double& frontClip, double& backClip,
                                   bool& enabled) const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  const KvDbSpatialFilterImpl* impl = implOf(this);
  points = impl->points;
  normal = impl->normal;
  elevation = -impl->clipSpace.entry[2][3];
  frontClip = impl->front;
  backClip = impl->back;
  enabled = impl->enabled;
}

bool KvDbSpatialFilter::isEnabled() const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  return implOf(this)->enabled;
}

void KvDbSpatialFilter::putEnabled(bool enabled) {
  requireOpenForWrite();
  implOf(this)->enabled = enabled;
}

bool KvDbSpatialFilter::isInverted() const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  return implOf(this)->inverted;
}

void KvDbSpatialFilter::putInverted(bool inverted) {
  requireOpenForWrite();
  implOf(this)->inverted = inverted;
  implOf(this)->invertedPolygon.clear();
}

KvGeMatrix3d KvDbSpatialFilter::clipSpaceTransform() const {
  requireOpenForRead();
  return implOf(this)->clipSpace;
}

KvGeMatrix3d KvDbSpatialFilter::inverseBlockTransform() const {
  requireOpenForRead();
  return implOf(this)->inverseBlock;
}

void KvDbSpatialFilter::clipBoundary(KvGiClipBoundary& boundary, bool& enabled,
                                     bool forPlotting) const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  const KvDbSpatialFilterImpl* impl = implOf(this);
  boundary.normal = impl->normal;
  boundary.origin = impl->origin;
  boundary.points = impl->inverted ? invertedPolygon() : impl->points;
  boundary.clipSpaceTransform = usable(impl->clipSpace);
  boundary.inverseBlockTransform = usable(impl->inverseBlock);
  boundary.frontClipZ = impl->front;
  boundary.backClipZ = impl->back;
  boundary.clipFront = impl->frontOn;
  boundary.clipBack = impl->backOn;
  boundary.drawBoundary = false;
  if (KvDbDatabase* database = owningDatabase()) {
    const int16_t frame = database->fetchXCLIPFRAME();
    boundary.drawBoundary = forPlotting ? frame == 1 : frame != 0;
  }
  enabled = impl->enabled;
}

KvGeExtents3d KvDbSpatialFilter::boundaryExtents() const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  KvDbSpatialFilterImpl* impl = implOf(this);
  if (impl->extentsValid) return impl->extents;
  if (impl->points.length() < 2) kvThrowError(eNotInitializedYet);
  KvGeExtents3d box;
  for (int32_t i = 0; i < impl->points.length(); ++i)
    box.include(KvGePoint3d(impl->points[i].x, impl->points[i].y, 0.0));
  box.maxPoint.z = impl->frontOn ? impl->front : kUnset;
  box.minPoint.z = impl->backOn ? impl->back : -kUnset;
  impl->extents = box;
  impl->extentsValid = true;
  return box;
}

KvArray<KvGePoint2d> KvDbSpatialFilter::invertedPolygon() const {
  requireOpenForRead();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(KvDbObjectImpl::of(this), lock);
  KvDbSpatialFilterImpl* impl = implOf(this);
  if (!impl->invertedPolygon.isEmpty()) return impl->invertedPolygon;
  if (impl->points.length() < 2) return impl->points;
  // The filter sits in the "ACAD_FILTER" dictionary of the block reference's extension
  // dictionary.
  KvDbObjectPtr reference;
  const KvRxObjectPtr filters = ownerObjectId().open();
  if (const auto* dictionary = KvDbObject::cast(filters.get()).get())
    if (const KvDbObjectPtr extensions = dictionary->ownerObjectId().open())
      reference = extensions->ownerObjectId().open();
  const KvRxObjectPtr found = reference ? reference->dynamicClass()->getExtension(
                                              KvDbBaseBlockRefPE::staticClass())
                                        : KvRxObjectPtr();
  const auto* blockRef = static_cast<const KvDbBaseBlockRefPE*>(found.get());
  KvGeExtents3d box;
  bool valid = false;
  if (blockRef) {
    const bool enabled = impl->enabled, inverted = impl->inverted;
    impl->enabled = impl->inverted = false;
    try {
      valid = kvdbClippedContentExtents(KvDbEntity::cast(reference.get()).get(), box);
    } catch (...) {
      impl->enabled = enabled;
      impl->inverted = inverted;
      throw;
    }
    impl->enabled = enabled;
    impl->inverted = inverted;
    if (valid) {
      // Back into the block as it was when clipped, then into the boundary's plane.
      const KvGeMatrix3d placed = blockRef->blockTransform(reference.get()) * usable(impl->inverseBlock);
      KvGeExtents3d local;
      const KvGeMatrix3d toClip = usable(impl->clipSpace) * placed.inverted();
      for (int corner = 0; corner < 8; ++corner)
        local.include(toClip * KvGePoint3d((corner & 1) ? box.maxPoint.x : box.minPoint.x,
                                           (corner & 2) ? box.maxPoint.y : box.minPoint.y,
                                           (corner & 4) ? box.maxPoint.z : box.minPoint.z));
      box = local;
    }
  }
  if (!valid) {
    box = boundaryExtents();
    valid = box.isValidExtents();
  }
  if (valid &&
      kvdbInvertedClipPolygon(impl->points, KvGePoint2d(box.minPoint.x, box.minPoint.y),
                              KvGePoint2d(box.maxPoint.x, box.maxPoint.y), impl->invertedPolygon))
    return impl->invertedPolygon;
  impl->invertedPolygon = impl->points;
  return impl->points;
}

void KvDbSpatialFilterImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                             KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version <= KvDb::kDwgAC1009 || !inverted || !kvdbSaveRoundTrip(self)) return;
  auto* filter = static_cast<KvDbSpatialFilter*>(self);
  const KvArray<KvGePoint2d> outside = filter->invertedPolygon();
  if (outside.length() < 3 || points.length() < 2) return;
  // The write check records the state before the change, which the save gives back after the
  // file is written.
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->requireOpenForWrite();
  if (!kvdbSaveInvertedClipRoundTrip(self, version, points, outside)) return;
  points = outside;
  extentsValid = false;
}

void KvDbSpatialFilterImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                             KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if (self->extensionDictionaryId().isNull()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  KvArray<KvGePoint2d> restored;
  if (!kvdbRestoreInvertedClipRoundTrip(self, points, restored)) return;
  inverted = true;
  invertedPolygon = points;
  points = restored;
  extentsValid = false;
  bool same = invertedPolygon.length() == points.length();
  for (int32_t i = 0; same && i < points.length(); ++i)
    same = invertedPolygon[i].distanceTo(points[i]) <= 1e-10;
  if (same) invertedPolygon.clear();
}

void KvDbSpatialFilter::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbSpatialFilterImpl* impl = implOf(this);
  writePoints(filer, impl->points);
  filer.writeVector3d(impl->normal);
  filer.writePoint3d(impl->origin);
  filer.writeInt16(impl->enabled ? 1 : 0);
  filer.writeInt16(impl->frontOn ? 1 : 0);
  if (impl->frontOn) filer.writeDouble(impl->front);
  filer.writeInt16(impl->backOn ? 1 : 0);
  if (impl->backOn) filer.writeDouble(impl->back);
  writeRows(filer, impl->inverseBlock);
  writeRows(filer, impl->clipSpace);
  if (filer.filerKind() == KvDb::kFileFiler) return;
  filer.writeBool(impl->inverted);
  if (impl->inverted) writePoints(filer, invertedPolygon());
}

void KvDbSpatialFilter::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbSpatialFilterImpl* impl = implOf(this);
  impl->extentsValid = false;
  impl->invertedPolygon.clear();
  impl->points = readPoints(filer);
  impl->normal = filer.readVector3d();
  impl->origin = filer.readPoint3d();
  impl->enabled = filer.readInt16() != 0;
  impl->frontOn = filer.readInt16() != 0;
  impl->front = impl->frontOn ? filer.readDouble() : kUnset;
  impl->backOn = filer.readInt16() != 0;
  impl->back = impl->backOn ? filer.readDouble() : kUnset;
  impl->inverseBlock = readRows(filer);
  impl->clipSpace = readRows(filer);
  if (filer.filerKind() == KvDb::kFileFiler) return;
  impl->inverted = filer.readBool();
  impl->invertedPolygon = impl->inverted ? readPoints(filer) : KvArray<KvGePoint2d>();
}

void KvDbSpatialFilter::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbFilter::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSpatialMarker));
  const KvDbSpatialFilterImpl* impl = implOf(this);
  filer.writeInt16(70, int16_t(impl->points.length()));
  for (int32_t i = 0; i < impl->points.length(); ++i)
    filer.writePoint2d(10, impl->points[i]);
  filer.writeVector3d(210, impl->normal);
  filer.writePoint3d(11, impl->origin);
  filer.writeInt16(71, impl->enabled ? 1 : 0);
  filer.writeInt16(72, impl->frontOn ? 1 : 0);
  if (impl->frontOn) filer.writeDouble(40, impl->front);
  filer.writeInt16(73, impl->backOn ? 1 : 0);
  if (impl->backOn) filer.writeDouble(41, impl->back);
  writeRows(filer, impl->inverseBlock);
  writeRows(filer, impl->clipSpace);
  if (filer.filerKind() == KvDb::kFileFiler) return;
  filer.writeBool(290, impl->inverted);
  if (!impl->inverted) return;
  const KvArray<KvGePoint2d> outside = invertedPolygon();
  filer.writeInt16(170, int16_t(outside.length()));
  for (int32_t i = 0; i < outside.length(); ++i)
    filer.writePoint2d(12, outside[i]);
}

KvResult KvDbSpatialFilter::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbFilter::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSpatialMarker))) return eOk;
  KvDbSpatialFilterImpl* impl = implOf(this);
  impl->front = impl->back = kUnset;
  impl->extentsValid = false;
  impl->invertedPolygon.clear();
  // One running counter serves both point lists: each count restarts it.
  KvArray<KvGePoint2d>* filling = nullptr;
  int32_t at = 0;
  bool frontSeen = false, backFlagSeen = false;
  const auto sized = [&](KvArray<KvGePoint2d>& list) {
    const int16_t count = filer.readInt16();
    list.resize(std::max<int32_t>(count, 0));
    filling = &list;
    at = 0;
  };
  const auto store = [&](const KvGePoint2d& p) {
    // A point beyond the announced count, or before any count, is not the filter's. A point
    // goes to the list sized last, whether 10 or 12 carries it: files put each list's points
    // right after its count, and a 10 after 170 must not overwrite a clip point already read.
    if (!filling || at >= filling->length()) throw KvError_InvalidIndex();
    filling->writableAt(at++) = p;
  };
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        sized(impl->points);
        break;
      case 170:
        sized(impl->invertedPolygon);
        break;
      case 10:
      case 12: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        store(p);
        break;
      }
      case 11:
        filer.readPoint3d(impl->origin);
        break;
      case 210:
        filer.readVector3d(impl->normal);
        break;
      case 71:
        impl->enabled = filer.readInt16() != 0;
        break;
      case 72:
        impl->frontOn = filer.readInt16() != 0;
        break;
      case 73:
        impl->backOn = filer.readInt16() != 0;
        backFlagSeen = true;
        break;
      case 41:
        impl->back = filer.readDouble();
        break;
      case 290:
        impl->inverted = filer.readBool();
        break;
      case 40: {
        if (!frontSeen && !backFlagSeen) {
          impl->front = filer.readDouble();
          frontSeen = true;
          break;
        }
        // The two transforms, three rows each; a group of another code ends them early and is
        // left for the next round.
        double values[24] = {};
        values[0] = filer.readDouble();
        int32_t read = 1;
        for (; read < 24; ++read) {
          if (filer.atSubclassDataEnd()) break;
          if (filer.nextGroupCode() != 40) {
            filer.pushBackItem();
            break;
          }
          values[read] = filer.readDouble();
        }
        for (int32_t i = 0; i < 12; ++i) {
          impl->inverseBlock.entry[i / 4][i % 4] = values[i];
          impl->clipSpace.entry[i / 4][i % 4] = values[12 + i];
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}
