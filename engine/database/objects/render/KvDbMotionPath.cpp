#include "KvDbMotionPath.h"

#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntity.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvGeLine3d.h"

namespace {

// The version every path class writes before its data; it is not kept in the objects.
constexpr int32_t kClassVersion = 1;
constexpr int32_t kDefaultCount = 30;

const KvChar kMotionMarker[] = u"AcDbMotionPath";
const KvChar kCurveMarker[] = u"AcDbCurvePath";
const KvChar kPointMarker[] = u"AcDbPointPath";
const KvChar kSceneApplication[] = u"SCENEOE";
constexpr uint32_t kSceneClassFlags = 384;

// A concrete scene class of DWG version 27 (Release 2010 on).
KvRxClassDescription sceneClass(const KvChar* name, KvRxClass* parent, KvPseudoConstructor make,
                                const KvChar* dxfName) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = make;
  d.dwgVersion = 27;
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(kSceneApplication);
  d.customFlags = kSceneClassFlags;
  return d;
}

KvRxClass* gMotionClass = nullptr;
KvRxClass* gNamedClass = nullptr;
KvRxClass* gCurveClass = nullptr;
KvRxClass* gPointClass = nullptr;

// Reads the class version of a DXF record; eOk when it is the one this program writes.
KvResult readDxfVersion(KvDbDxfFiler& filer) {
  if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 90) return eInvalidGroupCode;
  return filer.readInt32() == kClassVersion ? eOk : eMakeMeProxy;
}

}  // namespace

class KvDbMotionPathImpl : public KvDbObjectImpl {
 public:
  static KvDbMotionPathImpl* of(const KvDbMotionPath* path) {
    return static_cast<KvDbMotionPathImpl*>(KvDbObjectImpl::of(path));
  }
  std::array<KvDbObjectId, 3> linkedIds;
  int32_t firstCount = kDefaultCount;
  int32_t secondCount = kDefaultCount;
  bool optionFlag = false;
};

class KvDbNamedPathImpl : public KvDbObjectImpl {
 public:
  static KvDbNamedPathImpl* of(const KvDbNamedPath* path) {
    return static_cast<KvDbNamedPathImpl*>(KvDbObjectImpl::of(path));
  }
  virtual bool isPointPath() const = 0;
  virtual KvResult geometry(std::unique_ptr<KvGeCurve3d>& curve) const = 0;
  // The path's own field after the class version.
  virtual void readDwgData(KvDbDwgFiler& filer) = 0;
  virtual void writeDwgData(KvDbDwgFiler& filer) const = 0;
  // Takes one DXF group (its code just read) into the path's field; other codes are skipped.
  virtual void readDxfGroup(KvDbDxfFiler& filer, int code) = 0;
  virtual void writeDxfData(KvDbDxfFiler& filer) const = 0;
};

namespace {

class CurvePathImpl : public KvDbNamedPathImpl {
 public:
  bool isPointPath() const override { return false; }
  KvResult geometry(std::unique_ptr<KvGeCurve3d>& curve) const override {
    if (pathCurveId.isNull() || !kvdbIsPathCurveEntity(pathCurveId)) return eNotApplicable;
    const KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
    const KvDbEntityPtr entity = KvDbEntity::cast(pathCurveId.openOrThrow().get());
    return entities->entityToGeCurve(entity.get(), curve);
  }
  void readDwgData(KvDbDwgFiler& filer) override { filer.readSoftPointerRef(pathCurveId); }
  void writeDwgData(KvDbDwgFiler& filer) const override { filer.writeHardPointerRef(pathCurveId); }
  void readDxfGroup(KvDbDxfFiler& filer, int code) override {
    if (code == 340) filer.readObjectId(pathCurveId);
  }
  void writeDxfData(KvDbDxfFiler& filer) const override { filer.writeObjectId(340, pathCurveId); }
  KvDbObjectId pathCurveId;
};

class PointPathImpl : public KvDbNamedPathImpl {
 public:
  bool isPointPath() const override { return true; }
  KvResult geometry(std::unique_ptr<KvGeCurve3d>& curve) const override {
    curve = std::make_unique<KvGeLineSeg3d>(pathPoint, pathPoint);
    return eOk;
  }
  void readDwgData(KvDbDwgFiler& filer) override { pathPoint = filer.readPoint3d(); }
  void writeDwgData(KvDbDwgFiler& filer) const override { filer.writePoint3d(pathPoint); }
  void readDxfGroup(KvDbDxfFiler& filer, int code) override {
    if (code == 10) filer.readPoint3d(pathPoint);
  }
  void writeDxfData(KvDbDxfFiler& filer) const override { filer.writePoint3d(10, pathPoint); }
  KvGePoint3d pathPoint;
};

CurvePathImpl* curveOf(const KvDbCurvePath* path) {
  return static_cast<CurvePathImpl*>(KvDbNamedPathImpl::of(path));
}
PointPathImpl* pointOf(const KvDbPointPath* path) {
  return static_cast<PointPathImpl*>(KvDbNamedPathImpl::of(path));
}

}  // namespace

// --- motion path --------------------------------------------------------------------------------

KvRxClass* KvDbMotionPath::staticClass() { return gMotionClass; }

void KvDbMotionPath::registerClass() {
  kvrxRegisterClassInto(gMotionClass,
                        sceneClass(u"AcDbMotionPath", KvDbObject::staticClass(),
                                   &KvDbMotionPath::pseudoConstructor, u"ACDBMOTIONPATH"));
}

void KvDbMotionPath::unregisterClass() { kvrxUnregisterClassFrom(gMotionClass); }

KvRxClass* KvDbMotionPath::dynamicClass() const { return gMotionClass; }

KvRxObject* KvDbMotionPath::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gMotionClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbMotionPath::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMotionPath(), kvAdopt);
}

KvSmartPtr<KvDbMotionPath> KvDbMotionPath::createInstance() {
  if (!gMotionClass) kvThrowError(eNotInitializedYet);
  return cast(gMotionClass->newInstance().get());
}

KvDbMotionPath::KvDbMotionPath() : KvDbObject(new KvDbMotionPathImpl()) {}

KvDbMotionPath::~KvDbMotionPath() = default;

std::array<KvDbObjectId, 3> KvDbMotionPath::fetchLinkedIds() const {
  requireOpenForRead();
  return KvDbMotionPathImpl::of(this)->linkedIds;
}

void KvDbMotionPath::putLinkedIds(const std::array<KvDbObjectId, 3>& ids) {
  requireOpenForWrite();
  KvDbMotionPathImpl::of(this)->linkedIds = ids;
}

int32_t KvDbMotionPath::fetchFirstCount() const {
  requireOpenForRead();
  return KvDbMotionPathImpl::of(this)->firstCount;
}

void KvDbMotionPath::putFirstCount(int32_t count) {
  requireOpenForWrite();
  KvDbMotionPathImpl::of(this)->firstCount = count;
}

int32_t KvDbMotionPath::fetchSecondCount() const {
  requireOpenForRead();
  return KvDbMotionPathImpl::of(this)->secondCount;
}

void KvDbMotionPath::putSecondCount(int32_t count) {
  requireOpenForWrite();
  KvDbMotionPathImpl::of(this)->secondCount = count;
}

bool KvDbMotionPath::fetchOptionFlag() const {
  requireOpenForRead();
  return KvDbMotionPathImpl::of(this)->optionFlag;
}

void KvDbMotionPath::putOptionFlag(bool on) {
  requireOpenForWrite();
  KvDbMotionPathImpl::of(this)->optionFlag = on;
}

void KvDbMotionPath::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbMotionPathImpl* impl = KvDbMotionPathImpl::of(this);
  filer.writeInt32(kClassVersion);
  for (const KvDbObjectId& id : impl->linkedIds)
    filer.writeHardPointerRef(id);
  filer.writeInt32(impl->firstCount);
  filer.writeInt32(impl->secondCount);
  filer.writeBool(impl->optionFlag);
}

void KvDbMotionPath::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  if (filer.readInt32() != kClassVersion) throw KvError(eMakeMeProxy);
  KvDbMotionPathImpl* impl = KvDbMotionPathImpl::of(this);
  for (KvDbObjectId& id : impl->linkedIds)
    filer.readSoftPointerRef(id);
  impl->firstCount = filer.readInt32();
  impl->secondCount = filer.readInt32();
  impl->optionFlag = filer.readBool();
}

void KvDbMotionPath::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbMotionPathImpl* impl = KvDbMotionPathImpl::of(this);
  filer.writeSubclassMarker(KvString(kMotionMarker));
  filer.writeInt32(90, kClassVersion);
  for (const KvDbObjectId& id : impl->linkedIds)
    filer.writeObjectId(340, id);
  filer.writeInt32(90, impl->firstCount);
  filer.writeInt32(90, impl->secondCount);
  filer.writeBool(290, impl->optionFlag);
}

KvResult KvDbMotionPath::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kMotionMarker))) return eOk;
  if (const KvResult version = readDxfVersion(filer); version != eOk) return version;
  KvDbMotionPathImpl* impl = KvDbMotionPathImpl::of(this);
  size_t ids = 0, counts = 0;
  bool flagRead = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 340:
        if (ids < impl->linkedIds.size()) filer.readObjectId(impl->linkedIds[ids++]);
        break;
      case 90:
        if (counts == 0)
          impl->firstCount = filer.readInt32();
        else if (counts == 1)
          impl->secondCount = filer.readInt32();
        ++counts;
        break;
      case 290:
        if (!flagRead) impl->optionFlag = filer.readBool();
        flagRead = true;
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- named paths --------------------------------------------------------------------------------

KvRxClass* KvDbNamedPath::staticClass() { return gNamedClass; }

void KvDbNamedPath::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDbNamedPath");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gNamedClass, d);
}

void KvDbNamedPath::unregisterClass() { kvrxUnregisterClassFrom(gNamedClass); }

KvRxClass* KvDbNamedPath::dynamicClass() const { return gNamedClass; }

KvRxObject* KvDbNamedPath::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gNamedClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbNamedPath::KvDbNamedPath(KvDbNamedPathImpl* impl) : KvDbObject(impl) {}

KvDbNamedPath::~KvDbNamedPath() = default;

bool KvDbNamedPath::isPointPath() const {
  requireOpenForRead();
  return KvDbNamedPathImpl::of(this)->isPointPath();
}

KvResult KvDbNamedPath::geometry(std::unique_ptr<KvGeCurve3d>& curve) const {
  requireOpenForRead();
  return KvDbNamedPathImpl::of(this)->geometry(curve);
}

bool kvdbIsPathCurveEntity(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk || !object) return false;
  const KvDbEntityPtr entity = KvDbEntityPtr::queryFrom(object.get());
  if (!entity) return false;
  // Line, arc, circle, ellipse, lightweight polyline, 2D and 3D polyline, spline.
  for (const uint16_t type : {19, 17, 18, 35, 77, 15, 16, 36}) {
    const KvRxClass* curveClass = kvdbBuiltinClass(type);
    if (curveClass && entity->dynamicClass()->derivesFrom(curveClass)) return true;
  }
  return false;
}

void KvDbNamedPath::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  filer.writeInt32(kClassVersion);
  KvDbNamedPathImpl::of(this)->writeDwgData(filer);
}

void KvDbNamedPath::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  if (filer.readInt32() != kClassVersion) throw KvError(eMakeMeProxy);
  KvDbNamedPathImpl::of(this)->readDwgData(filer);
}

void KvDbNamedPath::writeDxfUnder(KvDbDxfFiler& filer, const KvChar* marker) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(marker));
  filer.writeInt32(90, kClassVersion);
  KvDbNamedPathImpl::of(this)->writeDxfData(filer);
}

KvResult KvDbNamedPath::readDxfUnder(KvDbDxfFiler& filer, const KvChar* marker) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(marker))) return eOk;
  if (const KvResult version = readDxfVersion(filer); version != eOk) return version;
  KvDbNamedPathImpl* impl = KvDbNamedPathImpl::of(this);
  while (!filer.atSubclassDataEnd())
    impl->readDxfGroup(filer, filer.nextGroupCode());
  return eOk;
}

// --- curve path ---------------------------------------------------------------------------------

KvRxClass* KvDbCurvePath::staticClass() { return gCurveClass; }

void KvDbCurvePath::registerClass() {
  kvrxRegisterClassInto(gCurveClass,
                        sceneClass(u"AcDbCurvePath", KvDbNamedPath::staticClass(),
                                   &KvDbCurvePath::pseudoConstructor, u"ACDBCURVEPATH"));
}

void KvDbCurvePath::unregisterClass() { kvrxUnregisterClassFrom(gCurveClass); }

KvRxClass* KvDbCurvePath::dynamicClass() const { return gCurveClass; }

KvRxObject* KvDbCurvePath::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gCurveClass)) return own;
  return KvDbNamedPath::extensionFor(requested);
}

KvRxObjectPtr KvDbCurvePath::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbCurvePath(), kvAdopt);
}

KvSmartPtr<KvDbCurvePath> KvDbCurvePath::createInstance() {
  if (!gCurveClass) kvThrowError(eNotInitializedYet);
  return cast(gCurveClass->newInstance().get());
}

KvDbCurvePath::KvDbCurvePath() : KvDbNamedPath(new CurvePathImpl()) {}

KvDbCurvePath::~KvDbCurvePath() = default;

KvDbObjectId KvDbCurvePath::fetchPathCurveId() const {
  requireOpenForRead();
  return curveOf(this)->pathCurveId;
}

void KvDbCurvePath::putPathCurveId(KvDbObjectId id) {
  requireOpenForWrite();
  curveOf(this)->pathCurveId = id;
}

void KvDbCurvePath::writeDxfFields(KvDbDxfFiler& filer) const {
  writeDxfUnder(filer, kCurveMarker);
}

KvResult KvDbCurvePath::readDxfFields(KvDbDxfFiler& filer) {
  return readDxfUnder(filer, kCurveMarker);
}

// --- point path ---------------------------------------------------------------------------------

KvRxClass* KvDbPointPath::staticClass() { return gPointClass; }

void KvDbPointPath::registerClass() {
  kvrxRegisterClassInto(gPointClass,
                        sceneClass(u"AcDbPointPath", KvDbNamedPath::staticClass(),
                                   &KvDbPointPath::pseudoConstructor, u"ACDBPOINTPATH"));
}

void KvDbPointPath::unregisterClass() { kvrxUnregisterClassFrom(gPointClass); }

KvRxClass* KvDbPointPath::dynamicClass() const { return gPointClass; }

KvRxObject* KvDbPointPath::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gPointClass)) return own;
  return KvDbNamedPath::extensionFor(requested);
}

KvRxObjectPtr KvDbPointPath::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbPointPath(), kvAdopt);
}

KvSmartPtr<KvDbPointPath> KvDbPointPath::createInstance() {
  if (!gPointClass) kvThrowError(eNotInitializedYet);
  return cast(gPointClass->newInstance().get());
}

KvDbPointPath::KvDbPointPath() : KvDbNamedPath(new PointPathImpl()) {}

KvDbPointPath::~KvDbPointPath() = default;

KvGePoint3d KvDbPointPath::fetchPathPoint() const {
  requireOpenForRead();
  return pointOf(this)->pathPoint;
}

void KvDbPointPath::putPathPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  pointOf(this)->pathPoint = point;
}

void KvDbPointPath::writeDxfFields(KvDbDxfFiler& filer) const {
  writeDxfUnder(filer, kPointMarker);
}

KvResult KvDbPointPath::readDxfFields(KvDbDxfFiler& filer) {
  return readDxfUnder(filer, kPointMarker);
}
