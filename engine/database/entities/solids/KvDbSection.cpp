#include "KvDbSection.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgRecords.h"
#include "KvDbVisualStyle.h"
#include "KvGiVisualStyleImpl.h"
#include "KvDbSectionManager.h"
#include "KvDbSubDMesh.h"
#include "KvDbSymbolTable.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewportIdSource.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbEntityImpl.h"
#include "KvError.h"
#include "KvGeCurveIntersectors.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeMatrix3d.h"
#include "KvGePolyline3d.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvTableFormat.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSection";
constexpr const KvChar* kSliceApplication = u"IsSlice";
constexpr const KvChar* kDepthApplication = u"ThicknessDepth";
KvRxClass* gClass = nullptr;

constexpr double kTolerance = 1e-10;
constexpr int32_t kLiveFlag = 1;
constexpr int32_t kBackOnNormalSideFlag = 4;
// Three bit-coded doubles take at least six bits.
constexpr int64_t kMinimumPointBits = 6;

bool isZero(const KvGeVector3d& v) {
  return std::fabs(v.x) <= kTolerance && std::fabs(v.y) <= kTolerance &&
         std::fabs(v.z) <= kTolerance;
}

// Parallel in either sense, for vectors that are not zero.
bool parallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  if (la <= 1e-300 || lb <= 1e-300) return false;
  return (a * (1.0 / la)).cross(b * (1.0 / lb)).length() <= kTolerance;
}

KvGeVector3d unitOrZero(const KvGeVector3d& v) {
  const double l = v.length();
  return l <= 1e-300 ? KvGeVector3d() : v * (1.0 / l);
}

class KvDbSectionImpl : public KvDbEntityImpl {
 public:
  int32_t state = KvDbSection::kPlane;
  KvString name;
  KvGeVector3d verticalDirection;
  KvCmColor indicatorFillColor;
  int32_t indicatorTransparency = 70;
  int32_t vertexCount = 0;
  KvArray<KvGePoint3d> vertices;
  double topHeight = 5.0;
  double bottomHeight = 5.0;
  KvDbObjectId settingsId;
  bool liveSectionEnabled = false;
  bool backOnNormalSide = true;
  KvSmartPtr<KvDbSectionSettings> transientSettings;
  bool isSlice = false;
  double thicknessDepth = 0.0;

  KvDbSectionImpl() { indicatorFillColor.setIndexColor(9); }

  // The section line as written: never more points than are stored.
  int32_t lineCount() const { return std::clamp(vertexCount, 0, vertices.length()); }

  int32_t flags() const {
    return (liveSectionEnabled ? kLiveFlag : 0) | (backOnNormalSide ? kBackOnNormalSideFlag : 0);
  }
  void setFlags(int32_t flags) {
    liveSectionEnabled = (flags & kLiveFlag) != 0;
    backOnNormalSide = (flags & kBackOnNormalSideFlag) != 0;
  }

  KvDbSectionCutterNode* cutterCache = nullptr;
  KvDbObjectId visualStyleId;

  ~KvDbSectionImpl() override { freeCutterCache(); }

  // Every node lets go of its body; the nodes stay for the next cut.
  void dropCachedBodies() {
    for (KvDbSectionCutterNode* node = cutterCache; node; node = node->next) {
      node->body = nullptr;
      node->lowerHeight = 0.0;
      node->upperHeight = 0.0;
    }
  }
  void freeCutterCache() {
    while (KvDbSectionCutterNode* node = cutterCache) {
      cutterCache = node->next;
      node->next = nullptr;
      kvdbReleaseCutterNode(node);
    }
  }

  KvGeVector3d planeNormal() const {
    const int32_t length = vertices.length();
    if (length < 2 || (state != KvDbSection::kPlane && !isSlice && length < 4))
      return KvGeVector3d();
    return lineNormal();
  }

  // The normal of the first segment's plane, whatever the state: the back line is built from
  // it, also for a boundary section that has no back line yet (whose plane normal is zero).
  KvGeVector3d lineNormal() const {
    if (vertices.length() < 2) return KvGeVector3d();
    const KvGeVector3d d = unitOrZero(vertices[1] - vertices[0]);
    if (d.length() <= kTolerance || parallel(d, verticalDirection)) return KvGeVector3d();
    return unitOrZero(verticalDirection.cross(d));
  }

  KvGeVector3d backDirection() const {
    const KvGeVector3d n = planeNormal();
    return backOnNormalSide ? n : -n;
  }

  bool selfIntersecting() const {
    KvArray<KvGePoint3d> points;
    if (state == KvDbSection::kPlane) {
      for (int32_t i = 0; i < lineCount(); ++i) points.append(vertices[i]);
    } else {
      if (vertices.isEmpty()) throw KvError(eInvalidIndex);
      points = vertices;
      points.append(vertices[0]);
    }
    if (points.length() < 3) return false;
    const KvGePolyline3d line(points);
    KvGeParamInterval interval;
    line.getInterval(interval);
    KvGeSelfIntersectionFinder finder;
    finder.setCurve(&line, interval.lowerBound, interval.upperBound);
    return finder.run() && !finder.results().isEmpty();
  }

  void computeBackLine() {
    int32_t length = vertices.length();
    int32_t n = vertexCount;
    if (length < 2) {
      vertices.append(KvGePoint3d());
      vertices.append(KvGePoint3d());
      vertexCount = length + 2;
      return;
    }
    if (length != n) {
      // A count beyond the points stored keeps them all as the section line.
      n = std::min(n, length);
      if (n < length) vertices.eraseRange(n, length);
      vertexCount = n;
      length = n;
    }
    if (n < 2) return;
    const KvGePoint3d first = vertices[0];
    KvGePoint3d end = vertices[n - 1];
    const KvGeVector3d normal = lineNormal();
    const KvGeVector3d back = backOnNormalSide ? normal : -normal;
    if (isZero(back)) {
      vertices.append(end);
      vertices.append(first);
      return;
    }
    const KvGeVector3d u = unitOrZero(vertices[1] - vertices[0]);
    double along = u.dotProduct(end - first);
    double depth = std::fabs(along);
    if (n > 2) {
      const double behind = back.dotProduct(vertices[2] - first);
      if (depth < behind) depth = 1.5 * behind;
    }
    if (along >= -kTolerance && along <= kTolerance) {
      vertices.append(first + back * depth);
      vertices.append(first + back * depth);
      return;
    }
    const KvGeVector3d last = end - vertices[n - 2];
    if (last.length() > kTolerance && parallel(last, back)) {
      // A last segment running backwards would lie on the back line's side: the line is
      // carried on a little along the first segment's direction unless that crosses it.
      const KvGePoint3d extended = end + u * (0.05 * along);
      KvArray<KvGePoint3d> head;
      for (int32_t i = 0; i < n - 1; ++i) head.append(vertices[i]);
      bool crosses = false;
      if (head.length() >= 2) {
        const KvGePolyline3d body(head);
        const KvGePolyline3d tail(KvArray<KvGePoint3d>{extended, end});
        KvGeCurvePairIntersector intersector;
        intersector.setCurve(0, &body, {-1e100, 1e100}, false);
        intersector.setCurve(1, &tail, {-1e100, 1e100}, false);
        crosses = intersector.run() && !intersector.results().isEmpty();
      }
      if (!crosses) {
        vertices.insertAtIndex(n, extended);
        vertexCount = n + 1;
        end = extended;
        along = u.dotProduct(extended - first);
      }
    }
    vertices.append(first + back * depth + u * along);
    vertices.append(first + back * depth);
  }

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    KvDbDatabase* database = self->owningDatabase();
    if (!database) return;
    self->requireOpenForWrite(false, true);
    database->ensureRegApp(KvString(kSliceApplication));
    database->ensureRegApp(KvString(kDepthApplication));
    const KvResBufPtr slice = KvResBuf::createWithString(1001, kSliceApplication);
    slice->linkNext(KvResBuf::createWithInt16(1070, isSlice ? 1 : 0).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    self->setXData(slice.get());
    const KvResBufPtr depth = KvResBuf::createWithString(1001, kDepthApplication);
    depth->linkNext(KvResBuf::createWithReal(1040, thicknessDepth).get());
    self->setXData(depth.get());
  }

  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::upgradeAfterLoad(self, format, version);
    if (!self->owningDatabase()) return;
    // The values come from the file: an item of another kind than the one written leaves the
    // value as it is rather than failing the load.
    if (const KvResBufPtr slice = self->xDataFor(KvString(kSliceApplication)))
      if (const KvResBufPtr value = slice->nextInChain(); value && value->groupCode() == 1070)
        isSlice = value->int16Value() != 0;
    if (const KvResBufPtr depth = self->xDataFor(KvString(kDepthApplication)))
      if (const KvResBufPtr value = depth->nextInChain(); value && value->groupCode() == 1040)
        thicknessDepth = value->doubleValue();
  }
};

KvDbSectionImpl* sectionOf(const KvDbSection* section) {
  return static_cast<KvDbSectionImpl*>(KvDbEntityImpl::of(section));
}

// What reading leaves: a back line made for a boundary or volume section that came without one.
void completeAfterRead(KvDbSectionImpl* impl) {
  if (impl->state != KvDbSection::kPlane && impl->vertices.length() == impl->vertexCount)
    impl->computeBackLine();
  impl->dropCachedBodies();
}

}  // namespace

KvRxClass* KvDbSection::staticClass() { return gClass; }

void KvDbSection::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbEntity::staticClass(),
                            &KvDbSection::pseudoConstructor);
}

void KvDbSection::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbSection::dynamicClass() const { return gClass; }

KvRxObject* KvDbSection::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbSection::pseudoConstructor() { return KvRxObjectPtr(new KvDbSection(), kvAdopt); }

KvSmartPtr<KvDbSection> KvDbSection::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gClass->newInstance();
  KvSmartPtr<KvDbSection> section = query(made.get());
  if (!section) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gClass);
  return section;
}

KvSmartPtr<KvDbSection> KvDbSection::createWithVertices(const KvArray<KvGePoint3d>& points,
                                                        const KvGeVector3d& verticalDirection) {
  KvSmartPtr<KvDbSection> section = createInstance();
  KvDbSectionImpl* impl = sectionOf(section.get());
  impl->vertices = points;
  impl->vertexCount = points.length();
  section->putVerticalDirection(verticalDirection);
  return section;
}

KvDbSection::KvDbSection() : KvDbEntity(new KvDbSectionImpl()) {}

int32_t KvDbSection::fetchState() const {
  requireOpenForRead();
  return sectionOf(this)->state;
}

void KvDbSection::putState(int32_t state) {
  requireOpenForWrite();
  KvDbSectionImpl* impl = sectionOf(this);
  impl->isSlice = false;
  if (state == impl->state) return;
  const int32_t old = impl->state;
  impl->state = state;
  if (old == kPlane && state != kPlane &&
      (impl->vertices.length() == impl->vertexCount || impl->selfIntersecting()))
    impl->computeBackLine();
  impl->dropCachedBodies();
}

KvString KvDbSection::fetchName() const {
  requireOpenForRead();
  return sectionOf(this)->name;
}

void KvDbSection::putName(const KvString& name) {
  requireOpenForWrite();
  sectionOf(this)->name = name;
}

KvCmColor KvDbSection::fetchIndicatorFillColor() const {
  requireOpenForRead();
  return sectionOf(this)->indicatorFillColor;
}

void KvDbSection::putIndicatorFillColor(const KvCmColor& color) {
  requireOpenForWrite();
  sectionOf(this)->indicatorFillColor = color;
}

int32_t KvDbSection::fetchIndicatorTransparency() const {
  requireOpenForRead();
  return sectionOf(this)->indicatorTransparency;
}

void KvDbSection::putIndicatorTransparency(int32_t percent) {
  requireOpenForWrite();
  sectionOf(this)->indicatorTransparency = int16_t(percent);
}

bool KvDbSection::isLiveSectionEnabled() const {
  requireOpenForRead();
  return sectionOf(this)->liveSectionEnabled;
}

void KvDbSection::putLiveSectionEnabled(bool enabled) {
  requireOpenForWrite();
  KvDbSectionImpl* impl = sectionOf(this);
  // The bodies a live section kept are of no use once it changes.
  if (impl->liveSectionEnabled != enabled) impl->freeCutterCache();
  impl->liveSectionEnabled = enabled;
}

bool KvDbSection::isBackOnNormalSide() const {
  requireOpenForRead();
  return sectionOf(this)->backOnNormalSide;
}

void KvDbSection::putBackOnNormalSide(bool onNormalSide) {
  requireOpenForWrite();
  sectionOf(this)->backOnNormalSide = onNormalSide;
}

double KvDbSection::fetchTopHeight() const {
  requireOpenForRead();
  return sectionOf(this)->topHeight;
}

KvResult KvDbSection::putTopHeight(double height) {
  requireOpenForWrite();
  if (!(height > kTolerance)) return eInvalidInput;
  sectionOf(this)->topHeight = height;
  sectionOf(this)->dropCachedBodies();
  return eOk;
}

double KvDbSection::fetchBottomHeight() const {
  requireOpenForRead();
  return sectionOf(this)->bottomHeight;
}

KvResult KvDbSection::putBottomHeight(double height) {
  requireOpenForWrite();
  if (!(height > kTolerance)) return eInvalidInput;
  sectionOf(this)->bottomHeight = height;
  sectionOf(this)->dropCachedBodies();
  return eOk;
}

KvGeVector3d KvDbSection::fetchVerticalDirection() const {
  requireOpenForRead();
  return sectionOf(this)->verticalDirection;
}

KvResult KvDbSection::putVerticalDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  KvDbSectionImpl* impl = sectionOf(this);
  if (!(direction.length() > kTolerance)) return eInvalidInput;
  if (impl->vertices.length() >= 2) {
    const KvGeVector3d d = impl->vertices[1] - impl->vertices[0];
    if (d.length() <= kTolerance || parallel(d, direction)) return eInvalidInput;
  }
  impl->verticalDirection = unitOrZero(direction);
  impl->dropCachedBodies();
  return eOk;
}

bool KvDbSection::isSlice() const {
  requireOpenForRead();
  return sectionOf(this)->isSlice;
}

void KvDbSection::putIsSlice(bool slice) {
  requireOpenForWrite();
  sectionOf(this)->isSlice = slice;
}

double KvDbSection::fetchThicknessDepth() const {
  requireOpenForRead();
  return sectionOf(this)->thicknessDepth;
}

void KvDbSection::putThicknessDepth(double depth) {
  requireOpenForWrite();
  sectionOf(this)->thicknessDepth = depth;
}

int32_t KvDbSection::numVertices() const {
  requireOpenForRead();
  const KvDbSectionImpl* impl = sectionOf(this);
  return impl->state == kPlane ? impl->vertexCount : impl->vertices.length();
}

KvResult KvDbSection::fetchVertex(int32_t index, KvGePoint3d& point) const {
  const int32_t count = numVertices();
  const KvDbSectionImpl* impl = sectionOf(this);
  if (index < 0 || index >= count || index >= impl->vertices.length()) return eInvalidInput;
  point = impl->vertices[index];
  return eOk;
}

// No pool lock on the points, nor on the settings and style ids below: they change only under
// write access, on the converting thread; only the cutter list is shared by cutting threads.
void KvDbSection::fetchVertices(KvArray<KvGePoint3d>& points) const {
  const int32_t count = numVertices();
  const KvDbSectionImpl* impl = sectionOf(this);
  const int32_t start = points.length();
  for (const KvGePoint3d& p : impl->vertices) points.append(p);
  if (points.length() > start + count) points.resize(start + std::max(count, 0));
}

int32_t KvDbSection::fetchSectionLineCount() const {
  requireOpenForRead();
  return sectionOf(this)->vertexCount;
}

const KvArray<KvGePoint3d>& KvDbSection::fetchAllPoints() const {
  requireOpenForRead();
  return sectionOf(this)->vertices;
}

void KvDbSection::putSectionLine(const KvArray<KvGePoint3d>& points) {
  requireOpenForWrite();
  KvDbSectionImpl* impl = sectionOf(this);
  impl->vertices = points;
  impl->vertexCount = points.length();
  impl->dropCachedBodies();
}

KvGeVector3d KvDbSection::fetchPlaneNormal() const {
  requireOpenForRead();
  return sectionOf(this)->planeNormal();
}

KvGeVector3d KvDbSection::fetchBackDirection() const {
  requireOpenForRead();
  return sectionOf(this)->backDirection();
}

KvDbObjectId KvDbSection::fetchSettingsId() {
  KvDbSectionImpl* impl = sectionOf(this);
  KvDbDatabase* database = owningDatabase();
  requireOpenForRead();
  if (impl->settingsId.isNull() && database && !id().isNull()) {
    // A query: the settings are made on first use whatever the access; open for write the
    // section records the change as well.
    if (isOpenForWrite()) requireOpenForWrite();
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    impl->settingsId = database->addObject(settings.get(), id());
  }
  return impl->settingsId;
}

KvDbObjectId KvDbSection::storedSettingsId() const {
  requireOpenForRead();
  return sectionOf(this)->settingsId;
}

KvSmartPtr<KvDbSectionSettings> KvDbSection::fetchSettings(KvDb::OpenMode mode) {
  KvDbSectionImpl* impl = sectionOf(this);
  if (impl->transientSettings) return impl->transientSettings;
  const KvDbObjectId settingsId = fetchSettingsId();
  if (settingsId.isNull()) return KvSmartPtr<KvDbSectionSettings>();
  KvDbObjectPtr object;
  if (settingsId.openCore(object, mode) != eOk || !object)
    return KvSmartPtr<KvDbSectionSettings>();
  KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::query(object.get());
  if (!settings) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSectionSettings::staticClass());
  return settings;
}

void KvDbSection::setSettingsObject(KvDbSectionSettings* settings) {
  requireOpenForWrite();
  KvDbSectionImpl* impl = sectionOf(this);
  impl->transientSettings = KvSmartPtr<KvDbSectionSettings>(settings);
  // Settings held in memory belong to the section's drawing, as owned ones would; settings
  // of a drawing already stay in theirs.
  if (settings && impl->database_) {
    KvDbObjectImpl* held = KvDbObjectImpl::of(settings);
    if (!held->database_) held->database_ = impl->database_;
  }
}

bool KvDbSection::isSelfIntersecting() const {
  requireOpenForRead();
  return sectionOf(this)->selfIntersecting();
}

void KvDbSection::computeBackLine() {
  requireOpenForWrite();
  sectionOf(this)->computeBackLine();
  sectionOf(this)->dropCachedBodies();
}

KvResult KvDbSection::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvGeVector3d x = matrix.axisX(), y = matrix.axisY(), z = matrix.axisZ();
  if (x.length() <= kTolerance || y.length() <= kTolerance || z.length() <= kTolerance ||
      parallel(x, y) || parallel(y, z) || parallel(x, z))
    return eOk;
  KvDbSectionImpl* impl = sectionOf(this);
  impl->dropCachedBodies();
  impl->verticalDirection.applyMatrix(matrix);
  for (KvGePoint3d* p = impl->vertices.beginWritable(); p != impl->vertices.endWritable(); ++p)
    *p = matrix * *p;
  transformXData(matrix);
  return eOk;
}

void KvDbSection::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbSectionImpl* impl = sectionOf(this);
  filer.writeInt32(impl->state);
  filer.writeInt32(impl->flags());
  filer.writeString(impl->name);
  filer.writeVector3d(impl->verticalDirection);
  filer.writeDouble(impl->topHeight);
  filer.writeDouble(impl->bottomHeight);
  filer.writeInt16(int16_t(impl->indicatorTransparency));
  impl->indicatorFillColor.writeDwgFullColor(filer);
  const int32_t n = impl->lineCount();
  filer.writeInt32(n);
  for (int32_t i = 0; i < n; ++i) filer.writePoint3d(impl->vertices[i]);
  filer.writeInt32(impl->vertices.length() - n);
  for (int32_t i = n; i < impl->vertices.length(); ++i) filer.writePoint3d(impl->vertices[i]);
  filer.writeHardOwnerRef(impl->settingsId);
}

void KvDbSection::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbSectionImpl* impl = sectionOf(this);
  impl->vertices.clear();
  impl->state = filer.readInt32();
  impl->setFlags(filer.readInt32());
  impl->name = filer.readString();
  impl->verticalDirection = filer.readVector3d();
  impl->topHeight = filer.readDouble();
  impl->bottomHeight = filer.readDouble();
  impl->indicatorTransparency = filer.readInt16();
  impl->indicatorFillColor.readDwgFullColor(filer);
  const int32_t n = filer.readInt32();
  kvdbRequireDwgRecords(filer, n, kMinimumPointBits);
  impl->vertexCount = n;
  impl->vertices.reserve(n);
  for (int32_t i = 0; i < n; ++i) impl->vertices.append(filer.readPoint3d());
  const int32_t m = filer.readInt32();
  kvdbRequireDwgRecords(filer, m, kMinimumPointBits);
  for (int32_t i = 0; i < m; ++i) impl->vertices.append(filer.readPoint3d());
  filer.readHardOwnerRef(impl->settingsId);
  completeAfterRead(impl);
}

void KvDbSection::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbSectionImpl* impl = sectionOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeInt32(90, impl->state);
  filer.writeInt32(91, impl->flags());
  filer.writeString(1, impl->name);
  filer.writeVector3d(10, impl->verticalDirection);
  filer.writeDouble(40, impl->topHeight);
  filer.writeDouble(41, impl->bottomHeight);
  filer.writeInt16(70, int16_t(impl->indicatorTransparency));
  impl->indicatorFillColor.writeDxfGroups(filer, 0);
  const int32_t n = impl->lineCount();
  filer.writeInt32(92, n);
  for (int32_t i = 0; i < n; ++i) filer.writePoint3d(11, impl->vertices[i]);
  filer.writeInt32(93, impl->vertices.length() - n);
  for (int32_t i = n; i < impl->vertices.length(); ++i) filer.writePoint3d(12, impl->vertices[i]);
  filer.writeObjectId(360, impl->settingsId);
}

KvResult KvDbSection::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbSectionImpl* impl = sectionOf(this);
  impl->vertices.clear();
  // Points follow their count as a run of one group code; the count never sizes anything.
  auto readPoints = [&](int32_t count, int code) {
    for (int32_t i = 0; i < count && !filer.atSubclassDataEnd(); ++i) {
      if (filer.nextGroupCode() != code) {
        filer.pushBackItem();
        return;
      }
      KvGePoint3d p;
      filer.readPoint3d(p);
      impl->vertices.append(p);
    }
  };
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        filer.readString(impl->name);
        break;
      case 10:
        filer.readVector3d(impl->verticalDirection);
        break;
      case 40:
        impl->topHeight = filer.readDouble();
        break;
      case 41:
        impl->bottomHeight = filer.readDouble();
        break;
      case 62:
        filer.pushBackItem();
        impl->indicatorFillColor.readDxfGroups(filer, 0);
        break;
      case 70:
        impl->indicatorTransparency = filer.readInt16();
        break;
      case 90:
        impl->state = filer.readInt32();
        break;
      case 91:
        impl->setFlags(filer.readInt32());
        break;
      case 92:
        impl->vertexCount = filer.readInt32();
        readPoints(impl->vertexCount, 11);
        break;
      case 93:
        readPoints(filer.readInt32(), 12);
        break;
      case 360:
        filer.readObjectId(impl->settingsId);
        break;
      default:
        break;
    }
  }
  completeAfterRead(impl);
  return eOk;
}

// --- cutting bodies -----------------------------------------------------------------------------

void kvdbReleaseCutterNode(KvDbSectionCutterNode* node) {
  while (node && node->references.decrement() == 0) {
    KvDbSectionCutterNode* next = node->next;
    delete node;
    node = next;
  }
}

namespace {

// Several threads may cut with one live section: the list is guarded by the drawing's pool lock
// on its own address, taken only while several threads run in a drawing kept multi-threaded.
void lockCutterList(const KvDbSectionImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(&impl->cutterCache, db->mutexPool_.get());
}

}  // namespace

KvDbSectionCutterNode* KvDbSection::takeCutterNode() {
  KvDbSectionImpl* impl = sectionOf(this);
  std::optional<KvMutexPoolLock> lock;
  lockCutterList(impl, lock);
  KvDbSectionCutterNode* node = impl->cutterCache;
  if (!node) return new KvDbSectionCutterNode();
  impl->cutterCache = node->next;
  node->next = nullptr;
  return node;
}

void KvDbSection::returnCutterNode(KvDbSectionCutterNode* node) {
  if (!node) return;
  KvDbSectionImpl* impl = sectionOf(this);
  std::optional<KvMutexPoolLock> lock;
  lockCutterList(impl, lock);
  node->references.increment();
  node->next = impl->cutterCache;
  impl->cutterCache = node;
}

const void* KvDbSection::cutterListLockKey() const { return &sectionOf(this)->cutterCache; }

int32_t KvDbSection::cachedCutterCount() const {
  int32_t count = 0;
  for (const KvDbSectionCutterNode* node = sectionOf(this)->cutterCache; node; node = node->next)
    ++count;
  return count;
}

// --- drawing ------------------------------------------------------------------------------------

namespace {

void drawLine(KvGiWorldDraw* draw, const KvGePoint3d& from, const KvGePoint3d& to,
              const KvGeVector3d& normal) {
  const KvGePoint3d points[2] = {from, to};
  draw->anyGeometry().emitPolyline(2, points, &normal, -1);
}

// The drawing's "Defpoints" layer when it has one; none is made for a drawing.
KvDbObjectId defpointsLayerOf(KvDbDatabase* database) {
  if (!database) return KvDbObjectId();
  const KvDbObjectPtr table = database->layerTableId().openOrThrow();
  const KvSmartPtr<KvDbSymbolTable> layers = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
  return layers ? layers->fetchRecordId(KvString(u"Defpoints")) : KvDbObjectId();
}

}  // namespace

bool KvDbSection::onDrawWorld(KvGiWorldDraw* draw) const {
  requireOpenForRead();
  const KvDbSectionImpl* impl = sectionOf(this);
  const KvArray<KvGePoint3d>& v = impl->vertices;
  const KvGeVector3d normal = impl->planeNormal();
  const int32_t length = v.length();
  const int32_t n = impl->lineCount();
  const KvGeVector3d top = impl->verticalDirection * impl->topHeight;
  const KvGeVector3d bottom = impl->verticalDirection * -impl->bottomHeight;
  KvGiSubEntityTraits& traits = draw->traits();
  intptr_t marker = 2;
  auto at = [&](int32_t i) -> const KvGePoint3d& {
    if (i < 0 || i >= length) throw KvError(eInvalidIndex);
    return v[i];
  };
  for (int32_t i = 1; i < n; ++i) {
    traits.assignSelectionMarker(marker++);
    drawLine(draw, at(i - 1), at(i), normal);
  }
  if (impl->state > kPlane) {
    KvDbDatabase* database = draw->drawContext() ? draw->drawContext()->database() : nullptr;
    const KvDbObjectId defpoints = defpointsLayerOf(database);
    if (!defpoints.isNull()) traits.assignLayer(defpoints.stub());
    for (int32_t i = n; i < length; ++i) {
      traits.assignSelectionMarker(marker++);
      drawLine(draw, at(i - 1), at(i), normal);
    }
    drawLine(draw, at(length - 1), at(0), normal);
  }
  if (impl->state >= kVolume) {
    for (const KvGeVector3d& offset : {top, bottom}) {
      for (int32_t i = 1; i < length; ++i) {
        traits.assignSelectionMarker(marker++);
        drawLine(draw, at(i - 1) + offset, at(i) + offset, normal);
      }
      traits.assignSelectionMarker(marker++);
      drawLine(draw, at(length - 1) + offset, at(0) + offset, normal);
    }
    traits.assignSelectionMarker(marker++);
    drawLine(draw, at(length - 1) + top, at(length - 1) + bottom, normal);
    traits.assignSelectionMarker(marker++);
    drawLine(draw, at(length - 2) + top, at(length - 2) + bottom, normal);
  }
  const int32_t kind = draw->regenKind();
  return !(kind == 2 || kind == 3 || kind == 4);
}

void KvDbSection::onDrawViewport(KvGiViewportDraw* draw) const {
  requireOpenForRead();
  const KvDbObjectId viewportId(kvgiViewportObjectId(draw->viewportInfo()));
  if (viewportId.isNull()) return;
  const KvDbObjectPtr viewport = viewportId.openOrThrow();
  const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::query(viewport.get());
  if (!data)
    kvrxThrowNotThatKindOfClass(viewport->dynamicClass(), KvDbAbstractViewportData::staticClass());
  if (data->fetchRenderMode(viewport.get()) <= 0) return;
  const KvDbSectionImpl* impl = sectionOf(this);
  KvGiSubEntityTraits& traits = draw->traits();
  traits.assignSelectionMarker(1);
  const KvCmEntityColor remembered = traits.getTrueColor();
  traits.assignTrueColor(impl->indicatorFillColor.entityColor());
  const int32_t opaque = std::clamp(100 - impl->indicatorTransparency, 0, 100);
  traits.assignTransparency(KvCmTransparency(
      (uint32_t(KvCmTransparency::kByAlpha) << 24) | uint32_t(std::lround(opaque * 0.01 * 255.0))));
  traits.assignVisualStyle(const_cast<KvDbSection*>(this)->fetchVisualStyleId(true).stub());
  const KvGeVector3d top = impl->verticalDirection * impl->topHeight;
  const KvGeVector3d bottom = impl->verticalDirection * -impl->bottomHeight;
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  for (int32_t i = 1; i < impl->lineCount(); ++i) {
    const KvGePoint3d band[4] = {impl->vertices[i - 1] + top, impl->vertices[i] + top,
                                 impl->vertices[i] + bottom, impl->vertices[i - 1] + bottom};
    draw->anyGeometry().emitShell(4, band, 5, faces, nullptr, nullptr, nullptr);
  }
  traits.assignVisualStyle(nullptr);
  traits.assignTrueColor(remembered);
}

// --- the close hook -----------------------------------------------------------------------------

void KvDbSection::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbSectionImpl* impl = sectionOf(this);
  KvDbDatabase* database = impl->database_;
  // Loading and the conversions of a load or save put nothing new into the drawing.
  if (!database || impl->id_.isNull() || database->isLoading() || database->isConverting())
    return;
  const bool isNew = impl->hasState(KvDbObjectState::kNew);
  if (!isNew && !impl->hasState(KvDbObjectState::kModified) && !eraseStateChangedSinceOpen())
    return;
  // A drawing without its named objects dictionary (one being built) has no place for the
  // manager.
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  if (namedId.isNull()) return;
  KvSmartPtr<KvDbSectionManager> manager;
  const KvDbObjectId managerId = database->sectionManagerId();
  if (!managerId.isNull()) {
    const KvDbObjectPtr object = managerId.openOrThrow(KvDb::openForWriting);
    manager = KvDbSectionManager::query(object.get());
    if (!manager)
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSectionManager::staticClass());
  } else {
    const KvSmartPtr<KvDbDictionary> named =
        KvSmartPtr<KvDbDictionary>::queryFrom(namedId.openOrThrow(KvDb::openForWriting).get());
    if (!named) return;
    manager = KvDbSectionManager::createInstance();
    named->store(KvString(u"ACAD_SECTION_MANAGER"), manager.get());
  }
  KvDbSectionManager::updateSection(manager.get(), this);
  if (isNew) {
    fetchSettingsId();
    fetchVisualStyleId(true);
  }
}

// --- the visual style of the indicator ----------------------------------------------------------

namespace {

KvCmColor indexColor(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

KvCmColor packedColor(uint32_t packed) {
  KvCmColor color;
  color.setPackedColor(packed);
  return color;
}

// The look of the indicator band: translucent faces by the section's transparency, white mono
// colour, and the edges of a conceptual style.
KvSmartPtr<KvDbVisualStyle> makeIndicatorStyle(int32_t transparency) {
  const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
  style->setType(10);
  KvGiFaceStyleImpl face;
  face.putLightingModel(2);
  face.putLightingQuality(2);
  face.putModifiers(0);
  face.putOpacity((100 - transparency) * 0.01, true);
  face.putSpecular(30.0, false);
  face.putColorMode(0);
  face.monoColor() = packedColor(0xC2FFFFFF);
  style->setFaceStyle(face);
  KvGiEdgeStyleImpl edge;
  edge.putEdgeModel(1);
  edge.putEdgeKinds(2);
  edge.putIntersectionColor(indexColor(7));
  edge.putObscuredColor(packedColor(0xC8000000));
  edge.putObscuredLinetype(1);
  edge.putCreaseAngle(1.0);
  edge.putModifiers(8);
  edge.putEdgeColor(indexColor(7));
  edge.putOpacity(1.0, false);
  edge.putWidth(1, false);
  edge.putOverhang(6, false);
  edge.putJitter(2, false);
  edge.putSilhouetteColor(indexColor(7));
  edge.putSilhouetteWidth(5);
  edge.putHaloGap(0, false);
  edge.putIsolineCount(0);
  edge.putHidePrecision(false);
  edge.putIntersectionLinetype(1);
  style->setEdgeStyle(edge);
  KvGiDisplayStyleImpl display;
  display.putSettings(1);
  display.putBrightness(0.0);
  display.putShadowKind(0);
  style->setDisplayStyle(display);
  style->setInternalUseOnly(true);
  return style;
}

}  // namespace

KvDbObjectId KvDbSection::fetchVisualStyleId(bool create) {
  requireOpenForRead();
  KvDbSectionImpl* impl = sectionOf(this);
  if (!impl->visualStyleId.isNull() || !impl->database_ || impl->id_.isNull())
    return impl->visualStyleId;
  const KvDbObjectId dictionaryId = impl->database_->visualStyleDictionaryId(create);
  if (dictionaryId.isNull()) return impl->visualStyleId;
  const KvDbObjectPtr object = dictionaryId.openOrThrow();
  KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  const KvString key = KvString(u"AcSection") + impl->id_.handle().toHexText();
  impl->visualStyleId = dictionary->idFor(key);
  if (impl->visualStyleId.isNull() && create) {
    const KvSmartPtr<KvDbVisualStyle> style = makeIndicatorStyle(impl->indicatorTransparency);
    dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        dictionaryId.openOrThrow(KvDb::openForWriting).get());
    impl->visualStyleId = dictionary->store(key, style.get());
  }
  return impl->visualStyleId;
}
